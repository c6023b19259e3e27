/*
 * Tells other stations by UDP about new QSOs and log changes, and runs the receiver that listens
 * for theirs. Posts in the log reach SendLogNetworkMessage through the listener or the log hook;
 * each message gets its own thread, which works through a copy of the station list. The threads
 * share one record of failing stations, guarded by a mutex, so a station that stays down is
 * reported once. LoadLogNetwork starts by freeing what was there, so it also serves as a reload,
 * and FreeLogNetwork stops the receiver and waits for the senders.
 */
#include "LogNetwork.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "log/LogHooks.h"
#include "log/LogListener.h"
#include "exchange/network/LogNetReceiver.h"
#include "app/window/MainBlock.h"
#include "exchange/imports/ImportRecord.h"
#include "Utils/core/ZrException.h"
#include "Utils/core/Utils_Ansi.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/UDPServer.h"
#include "Utils/net/Utils_QtDataStream.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>

namespace {
const QString kNetwork = QStringLiteral("Network");

// Surrounding blanks and case do not matter, and 1 and 0 are accepted too. For other text, such as
// "yes", it returns false and leaves value untouched.
bool ReadBoolText(const QString& text, bool& value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
        value = false;
        return true;
    }
    return false;
}

QString StationName(const TLogNetworkClient& c)
{
    return (c.Address.isEmpty() ? QStringLiteral("255.255.255.255") : c.Address) + QLatin1Char(':') +
           QString::number(c.Port);
}
}  // namespace

// Stations whose last send failed, shared by the senders of one network.
struct TLogNetSendFailures {
    // Guards both members below, which are used by several sender threads and by the thread that
    // posts messages.
    QMutex Lock;
    QSet<QString> Failing;
    std::function<void(const QString&)> OnSendError;
};

// Sends one message to each station of its copy of the list.
class TLogNetSendThread : public TZrThread {
public:
    // Takes the list and text by value, because FreeLogNetwork clears the network's own list while
    // senders may still be running.
    TLogNetSendThread(TLogNetworkClients clients, uint8_t messageType, QByteArray text,
                      std::shared_ptr<TLogNetSendFailures> failures)
        : FClients(std::move(clients)), FType(messageType), FText(std::move(text)), FFailures(std::move(failures))
    {
    }

protected:
    void Execute() override
    {
        for (const TLogNetworkClient& c : FClients) {
            // A refresh concerns only stations that share the log database; the others get new
            // QSOs alone.
            if (FType == lnmRefresh && !c.CommonBase)
                continue;
            const QByteArray datagram = BuildLogNetDatagram(c.CommonBase ? 1 : 0, FType, FText);
            const QString station = StationName(c);
            // A station that cannot be reached does not keep the message
            // from the stations after it.
            QString error;
            try {
                SendUDPString(c.Address, uint16_t(c.Port), datagram);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            // Filled only on the change from working to failing: two failures, a success and
            // another failure give two reports. The handler is copied under the lock but called
            // after it is released, so a slow handler does not hold up other senders. It runs in
            // this sender thread.
            std::function<void(const QString&)> report;
            {
                QMutexLocker lock(&FFailures->Lock);
                if (error.isEmpty()) {
                    FFailures->Failing.remove(station);
                } else if (!FFailures->Failing.contains(station)) {
                    FFailures->Failing.insert(station);
                    report = FFailures->OnSendError;
                }
            }
            if (report)
                report(QStringLiteral("Log network: can not send to ") + station + QStringLiteral(": ") + error);
        }
    }

private:
    TLogNetworkClients FClients;
    int32_t FType;
    QByteArray FText;
    std::shared_ptr<TLogNetSendFailures> FFailures;
};

QString NetClientsFileName(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("DATA/NetClients.txt");
}

// Reads one station per line, as in "shack;3700;True". A line without exactly three fields, with a
// port that is no number or with an unknown flag is dropped, and so is the empty piece after the
// last line break. An empty address is kept, as it means broadcast.
TLogNetworkClients ParseNetClients(const QString& text)
{
    TLogNetworkClients clients;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList f = line.split(QLatin1Char(';'));
        if (f.size() != 3)
            continue;
        TLogNetworkClient c;
        bool ok = false;
        c.Address = f[0].trimmed();
        c.Port = f[1].trimmed().toInt(&ok);
        if (!ok || !ReadBoolText(f[2], c.CommonBase))
            continue;
        clients.push_back(c);
    }
    return clients;
}

QString FormatNetClients(const TLogNetworkClients& clients)
{
    QString text;
    for (const TLogNetworkClient& c : clients)
        text += c.Address + QLatin1Char(';') + QString::number(c.Port) + QLatin1Char(';') +
                (c.CommonBase ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral("\r\n");
    return text;
}

TLogNetworkClients ReadNetClientsFile(const QString& fileName)
{
    QFile f(fileName);
    // A missing file counts as an empty list, matching WriteNetClientsFile, which deletes the file
    // when no station is left.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ParseNetClients(AnsiToString(f.readAll()));
}

void WriteNetClientsFile(const QString& fileName, const TLogNetworkClients& clients)
{
    if (clients.empty()) {
        if (QFile::exists(fileName) && !QFile::remove(fileName))
            throw EZrException(QStringLiteral("Can not delete ") + fileName);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the old one only in commit, so a failed
    // write leaves the previous list intact.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(StringToAnsi(FormatNetClients(clients))) < 0 || !f.commit())
        throw EZrException(QStringLiteral("Can not write ") + fileName + QStringLiteral(": ") + f.errorString());
}

// The order is fixed: tag, common-base flag, message type, then the text. An empty text is left
// out altogether, so a refresh ends after its type.
QByteArray BuildLogNetDatagram(int32_t commonBase, int32_t messageType, const QByteArray& text)
{
    QByteArray d;
    WriteQtByteArray(d, QByteArrayLiteral("Kavro"));
    WriteQtInt32(d, commonBase);
    WriteQtInt32(d, messageType);
    if (!text.isEmpty())
        WriteQtByteArray(d, text);
    return d;
}

TLogNetListenSettings ReadLogNetListenSettings(const TZrIniFile& mainIni)
{
    TLogNetListenSettings s;
    s.GetMessages = mainIni.ReadBool(kNetwork, QStringLiteral("GetMessages"), false);
    s.GetPort = uint16_t(mainIni.ReadInteger(kNetwork, QStringLiteral("GetPort"), 3700));
    s.Interface = mainIni.ReadInteger(kNetwork, QStringLiteral("Interface"), 1);
    // Empty parts are skipped, so an unset entry gives no hosts instead of one with an empty name.
    s.AllowedHosts = mainIni.ReadString(kNetwork, QStringLiteral("AllowedHosts"), QString())
                         .split(QLatin1Char(','), Qt::SkipEmptyParts);
    return s;
}

TLogNetwork::TLogNetwork() : FFailures(std::make_shared<TLogNetSendFailures>())
{
    OnSendError = [](const QString& text) { MSG(text, QStringLiteral("UDP Error!"), MB_ICONERROR, false); };
}

TLogNetwork::~TLogNetwork()
{
    FreeLogNetwork();
}

void TLogNetwork::LoadLogNetwork(const TZrIniFile& mainIni, const QString& dataFolder, TLogDataModule* module)
{
    FreeLogNetwork();
    // Read before the GetMessages test, so a station that does not listen can still send.
    FClients = ReadNetClientsFile(NetClientsFileName(dataFolder));
    const TLogNetListenSettings s = ReadLogNetListenSettings(mainIni);
    if (!s.GetMessages)
        return;
    // Heard: this computer, the stations of the list and the allowed hosts.
    QStringList heard = s.AllowedHosts;
    for (const TLogNetworkClient& c : FClients) {
        if (c.Address.isEmpty())
            continue;
        if (!QHostAddress(c.Address).isNull()) {
            heard << c.Address;
            continue;
        }
        // A host name is turned into all its addresses; the lookup blocks until it is answered,
        // and a failed one adds nothing.
        for (const QHostAddress& a : QHostInfo::fromName(c.Address).addresses())
            heard << a.toString();
    }
    // Any value other than 0 or 2, including the default 1, listens on this computer only.
    const TListenInterface iface =
        s.Interface == 0 ? liAny : s.Interface == 2 ? liEthernet : liLocalhost;
    FReceiver = std::make_unique<TLogNetReceiver>(s.GetPort, iface, heard);
    // The callbacks are set before Start, so no message arrives without them. They hold the module
    // by plain pointer or reference, so the network must be freed before the module is destroyed.
    if (module) {
        InstallLogNetImport(*FReceiver, *module);
        FReceiver->RefreshGridForm = [module] { module->RefreshGridForm(false); };
    }
    FReceiver->Start();
}

void TLogNetwork::FreeLogNetwork()
{
    // The receiver goes first, so no more messages reach the log. With the list cleared, later
    // sends return at once, and then the running senders are waited for.
    FReceiver.reset();
    FClients.clear();
    WaitForSenders(5000);
    PurgeFinishedSenders();
}

bool TLogNetwork::WaitForSenders(int timeoutMs)
{
    bool all = true;
    // wait stands before "&& all" so that it is called for every thread even after one has timed
    // out. The limit applies per thread: three stuck senders with 5000 ms can take 15 seconds.
    for (auto& t : FSenders)
        all = t->wait(timeoutMs) && all;
    return all;
}

void TLogNetwork::PurgeFinishedSenders()
{
    // A thread still sending keeps its object; it is dropped at a later purge, once it has
    // finished.
    std::erase_if(FSenders, [](const std::unique_ptr<TLogNetSendThread>& t) { return t->isFinished(); });
}

// Returns without waiting for the network. Messages sent in quick succession run in separate
// threads, so their order of departure is not fixed.
void TLogNetwork::SendLogNetworkMessage(uint8_t messageType, const QByteArray& messageStr)
{
    PurgeFinishedSenders();
    if (FClients.empty())
        return;
    {
        // Earlier senders may be reading the handler at this moment, so it is replaced under their
        // lock; a changed OnSendError takes effect from the next message with stations to send to.
        QMutexLocker lock(&FFailures->Lock);
        FFailures->OnSendError = OnSendError;
    }
    FSenders.push_back(std::make_unique<TLogNetSendThread>(FClients, messageType, messageStr, FFailures));
    FSenders.back()->start();
}

TLogNetwork& LogNetwork()
{
    static TLogNetwork network;
    return network;
}

namespace {

// The log's message types: 3 for an inserted QSO with its ADIF record (as
// ANSI bytes); every other post (an edit, a deletion) and a refresh asked
// to send are a refresh.
void SendLogModuleMessage(int messageType, const QString& text)
{
    LogNetwork().SendLogNetworkMessage(messageType == lnmNewQSO ? lnmNewQSO : lnmRefresh,
                                       messageType == lnmNewQSO ? StringToAnsi(text) : QByteArray());
}

}  // namespace

TLogListener LogNetworkFollowUp()
{
    TLogListener l;
    l.Posted = [](const TLogPosted& p) {
        if (p.Kind != TLogPosted::TKind::Inserted)
            SendLogModuleMessage(p.State, QString());
        else if (!p.ADIF().isEmpty())
            SendLogModuleMessage(lnmNewQSO, p.ADIF());
    };
    return l;
}

void InstallLogNetworkLink()
{
    LogHooks().SendLogNetworkMessage = SendLogModuleMessage;
    MainFormHooks().StartLogNetwork = [] {
        // The cast gives null when there is no main window or it is of another type; without the
        // window or its settings the network is not started.
        auto* form = qobject_cast<TMainForm*>(MainWindow());
        if (!form || !form->MainIni)
            return;
        LogNetwork().LoadLogNetwork(*form->MainIni, form->DataFolder(), form->LogDataModule.get());
    };
    MainFormHooks().CloseLogNetwork = [] { LogNetwork().FreeLogNetwork(); };
}
