/*
 * Drives a radio through the flrig program by XML-RPC calls to a port on this machine. The TFlrig
 * constructor reads the settings, finds or starts flrig if told to, and then starts TFlrigThread,
 * which polls the frequencies, the mode and the PTT state in turn and hands changes to
 * PublishData. The setters only queue a call in FCalls, under its lock; the poll thread sends the
 * queue between two polls. The destructor stops the thread first and may then close a flrig that
 * was started here.
 */
#include "Flrig.h"
#include "ReconnectBackOff.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/Utils_XmlRpc.h"
#include "Utils/settings/ZrIniFile.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <cmath>

// --- Pending calls -------------------------------------------------------------

QByteArray TFlrigCalls::Add(const QByteArray& method, const QByteArray& params)
{
    QMutexLocker lock(&FLock);
    // A method already waiting keeps its place and takes the new params, so tuning through twenty
    // frequencies before the next send leaves one rig.set_vfoA with the last of them.
    for (auto& call : FCalls)
        if (call.first == method) {
            call.second = params;
            return QByteArray();
        }
    QByteArray dropped;
    if (FCalls.size() >= MaxCalls) {
        // The oldest call other than rig.set_ptt makes room, so a change between transmit and
        // receive isn't lost to a full queue. Methods are unique in the list, so this looks at two
        // entries at most.
        for (qsizetype i = 0; i < FCalls.size(); ++i)
            if (FCalls[i].first != "rig.set_ptt") {
                dropped = FCalls[i].first;
                FCalls.removeAt(i);
                break;
            }
    }
    FCalls.append({method, params});
    return dropped;
}

bool TFlrigCalls::Take(QByteArray& method, QByteArray& params)
{
    QMutexLocker lock(&FLock);
    if (FCalls.isEmpty())
        return false;
    std::tie(method, params) = FCalls.takeFirst();
    return true;
}

int TFlrigCalls::Count() const
{
    QMutexLocker lock(&FLock);
    return int(FCalls.size());
}

// --- The poll thread -------------------------------------------------------------

class TFlrigThread : public TZrThread {
public:
    explicit TFlrigThread(TFlrig& owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    // One call; the value as text, empty when nothing was read.
    QByteArray Exchange(const QByteArray& method, const QByteArray& params);
    void SendQueued();
    bool EnsureConnected();
    void Sleep(int ms);

    TFlrig& FOwner;
    std::unique_ptr<QTcpSocket> FSocket;
    // The last values read; a poll is published only when it differs from these.
    TFlrigData FData;
    // After a connection that gave no answer (junk, or closed unanswered)
    // the next one waits; a good answer ends the wait.
    TReconnectBackOff FBackOff;
    int FWaitBeforeConnect = 0;
};

// Sleeps in slices of at most 20 ms so that Terminate is noticed soon: 50 ms is about 20, 20 and
// 10.
void TFlrigThread::Sleep(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!Terminated() && t.elapsed() < ms)
        msleep(qMin<qint64>(20, ms - t.elapsed()));
}

bool TFlrigThread::EnsureConnected()
{
    if (FSocket && FSocket->state() == QAbstractSocket::ConnectedState)
        return true;
    // A server that closed after its answer is met again at once, one that
    // answered wrongly after the back-off's wait; a failed connection waits
    // a little before the next try.
    if (FWaitBeforeConnect > 0) {
        Sleep(FWaitBeforeConnect);
        FWaitBeforeConnect = 0;
        if (Terminated())
            return false;
    }
    FSocket = std::make_unique<QTcpSocket>();
    FSocket->connectToHost(QStringLiteral("127.0.0.1"), quint16(FOwner.FPort));
    if (FSocket->waitForConnected(1000))
        return true;
    FSocket.reset();
    Sleep(100);
    return false;
}

QByteArray TFlrigThread::Exchange(const QByteArray& method, const QByteArray& params)
{
    QByteArray value;
    if (EnsureConnected()) {
        FSocket->write(BuildXmlRpcRequest(FOwner.FPort, method, params));
        // write only fills the socket's buffer; without an event loop this wait is what sends it.
        if (FSocket->waitForBytesWritten(1000)) {
            const QByteArray response = ReadXmlRpcResponse(*FSocket, 5000);
            value = ParseXmlRpcValue(response);
            if (!response.contains("<methodResponse")) {
                // No answer (junk, cut, too long, none in time): this
                // connection is done with, the next one waits.
                FSocket.reset();
                FWaitBeforeConnect = FBackOff.Next();
            } else {
                FBackOff.Reset();
                // HTTP/1.0 closes after its answer unless agreed otherwise, as does Connection:
                // close. Dropping the socket now makes EnsureConnected open a new one rather than
                // write into a connection that is ending.
                if (response.contains("Connection: close") || response.contains("HTTP/1.0"))
                    FSocket->abort();
            }
        } else {
            FSocket.reset();
            FWaitBeforeConnect = FBackOff.Next();
        }
    }
    // A pause after each call, failed ones too, which limits the load on flrig: a round of five
    // polls takes at least 250 ms.
    Sleep(50);
    return value;
}

// Empties the queue in order and ignores the answers. A taken call is gone from the queue, so one
// that fails isn't repeated; later polls show what the radio has.
void TFlrigThread::SendQueued()
{
    QByteArray method, params;
    while (!Terminated() && FOwner.FCalls.Take(method, params))
        Exchange(method, params);
}

// Reads a tagged double, a tagged integer or bare text such as 14074000. Look at number only after
// true: bare text that is no number sets it to 0.
bool ReadFlrigNumber(const QByteArray& value, double& number)
{
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return false;
    if (v.startsWith("<double>")) {
        number = XmlRpcReadDouble(v);
        return true;
    }
    if (v.startsWith("<i4>") || v.startsWith("<int>")) {
        number = XmlRpcReadInt(v);
        return true;
    }
    bool ok = false;
    number = QString::fromLatin1(v).toDouble(&ok);
    return ok;
}

bool ReadFlrigFrequency(const QByteArray& value, uint64_t& hz)
{
    double f = 0;
    // The range is checked on the double, before the conversion to an unsigned number. 7074000.6
    // is then rounded to 7074001; on false hz keeps its value.
    if (!ReadFlrigNumber(value, f) || !IsRadioFrequencyHz(f))
        return false;
    hz = uint64_t(std::llround(f));
    return true;
}

void TFlrigThread::Execute()
{
    auto pollFreq = [this](const char* method, uint64_t& field) {
        uint64_t hz = 0;
        // A failed read leaves field alone, so the last frequency stands while flrig is silent.
        if (ReadFlrigFrequency(Exchange(method, QByteArray()), hz) && hz != field) {
            field = hz;
            FOwner.PublishData(FData);
        }
    };
    while (!Terminated()) {
        pollFreq("rig.get_vfo", FData.Freq);
        // Tested between the exchanges, as each can wait seconds for flrig.
        if (Terminated())
            break;
        // Sent after each poll rather than once a round, so a command waits for one poll, not
        // five.
        SendQueued();
        pollFreq("rig.get_vfoA", FData.FreqA);
        if (Terminated())
            break;
        SendQueued();
        pollFreq("rig.get_vfoB", FData.FreqB);
        if (Terminated())
            break;
        SendQueued();
        const QByteArray mode = Exchange("rig.get_mode", QByteArray()).trimmed();
        if (!mode.isEmpty() && QString::fromLatin1(mode) != FData.Mode) {
            FData.Mode = QString::fromLatin1(mode);
            FData.ModeInt = TFlrig::ModeToInt(FData.Mode);
            FOwner.PublishData(FData);
        }
        if (Terminated())
            break;
        SendQueued();
        double ptt = 0;
        if (ReadFlrigNumber(Exchange("rig.get_ptt", QByteArray()), ptt)) {
            const uint32_t tx = ptt == 0 ? pmRx : pmTx;
            if (tx != FData.Tx) {
                FData.Tx = tx;
                FOwner.PublishData(FData);
            }
        }
        if (Terminated())
            break;
        SendQueued();
    }
    // Deleted here, since a QTcpSocket belongs to the thread that made it.
    FSocket.reset();
}

// --- TFlrig --------------------------------------------------------------------------

TFlrig::TFlrig(TZrIniFile& ini, int trxNumber, QObject* target, TBackEndFailureEvent onFailure)
    : TRadioDriver(target, WM_FLRIG_DATA, trxNumber, std::move(onFailure))
{
    ResetToServerDefaults();
    const QString section;
    FPort = ini.ReadInteger(section, QStringLiteral("Port"), 12345, false);
    // The setup dialog writes these two as "True"/"False".
    const bool runFlrig = ini.ReadBool(section, QStringLiteral("RunFlrig"), true);
    // The program on this system; a bare name is looked up on PATH.
    QString path = ini.ReadString(section, QStringLiteral("Path"), QStringLiteral("flrig"));
    if (path == QLatin1String("flrig.exe"))
        path = QStringLiteral("flrig");
    // A flrig started for this radio ends with it unless the operator keeps it.
    FCloseFlrig = ini.ReadBool(section, QStringLiteral("CloseFlrig"), kCloseFlrigDefault);
    FDigMode = ini.ReadString(section, QStringLiteral("DigMode"), QStringLiteral("FSK"));
    FDigModeR = ini.ReadString(section, QStringLiteral("DigModeR"), QStringLiteral("FSK-R"));
    if (runFlrig) {
        // A path with a slash must itself be executable; a bare name such as flrig is searched for
        // on PATH.
        const QString program = QFileInfo(path).isAbsolute() || path.contains(QLatin1Char('/'))
                                    ? (QFileInfo(path).isExecutable() ? path : QString())
                                    : QStandardPaths::findExecutable(path);
        if (program.isEmpty()) {
            ReportFailure(TFailureKind::NotInstalled, QStringLiteral("Can not find file: ") + path);
            return;
        }
        // A flrig that already runs is used as it is; FProcessId isn't set then, so the destructor
        // leaves it open.
        if (IsProgramRunning(program, true)) {
            FActive = true;
        } else {
            qint64 pid = 0;
            if (!QProcess::startDetached(program, {}, QString(), &pid) || pid == 0) {
                ReportFailure(TFailureKind::CannotStart, QStringLiteral("Unable to run ") + program);
                return;
            }
            FProcessId = pid;
            FActive = true;
            // Ready once its port answers.
            WaitForCondition(10000, [this] {
                // Each try needs a fresh socket and waits at most 100 ms. The outcome isn't
                // checked: if flrig is still not ready, the thread keeps trying to connect.
                QTcpSocket probe;
                probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(FPort));
                return probe.waitForConnected(100);
            });
        }
    } else {
        FActive = true;
    }
    if (FActive) {
        // Started last, as Execute uses FPort and FCalls from its first round.
        FThread = std::make_unique<TFlrigThread>(*this);
        FThread->start();
    }
}

TFlrig::~TFlrig()
{
    if (FThread) {
        FThread->Terminate();
        // Terminate only asks; wait lasts until the running exchange returns. It must come before
        // the members the thread uses are destroyed.
        FThread->wait();
        FThread.reset();
    }
    if (FCloseFlrig && FProcessId != 0)
        CloseProcessWindows(FProcessId, 5000);
}

void TFlrig::PublishData(const TFlrigData& data)
{
    Publish([&data](TRadioSnapshot& s) {
        s.Freq = data.Freq;
        s.FreqA = data.FreqA;
        s.FreqB = data.FreqB;
        s.ModeTrx = data.ModeInt;
        s.TxOn = data.Tx;
    });
}

void TFlrig::AddCommandToFlrig(const QByteArray& command, const QByteArray& value)
{
    const QByteArray dropped = FCalls.Add(command, value);
    // Only the first drop is reported; a flrig that stays behind could otherwise raise a report
    // with every command.
    if (dropped.isEmpty() || FDropShown)
        return;
    FDropShown = true;
    ReportFailure(TFailureKind::Overrun, QStringLiteral("Radio%1: flrig does not keep up, call %2 dropped")
                                             .arg(TrxNumber())
                                             .arg(QString::fromLatin1(dropped)));
}

void TFlrig::GetCommandToFlrig(QByteArray& command, QByteArray& value)
{
    command.clear();
    value.clear();
    FCalls.Take(command, value);
}

void TFlrig::SetFrequency(uint32_t param, uint64_t hz)
{
    // pmFreq goes to VFO A like pmFreqA; only pmFreqB picks the other. The value is whole hertz,
    // written as 14074000 inside the double tag.
    AddCommandToFlrig(param == pmFreqB ? "rig.set_vfoB" : "rig.set_vfoA",
                      "<params><param><value><double>" + QByteArray::number(qulonglong(hz)) +
                          "</double></value></param></params>");
}

void TFlrig::SetMode(uint32_t modeBit)
{
    AddCommandToFlrig("rig.set_mode",
                      "<params><param><value>" + IntToMode(modeBit).toLatin1() + "</value></param></params>");
}

void TFlrig::SetTx(bool on)
{
    AddCommandToFlrig("rig.set_ptt", on ? "<params><param><value><i4>1</i4></value></param></params>"
                                        : "<params><param><value><i4>0</i4></value></param></params>");
}

// The digital names come from the settings. With the defaults they survive the way back: FSK reads
// as pmDIG_U and FSK-R as pmDIG_L; a name missing from ModeToInt's table reads as pmNone.
QString TFlrig::IntToMode(uint32_t modeBit) const
{
    switch (modeBit) {
    case pmCW_U: return QStringLiteral("CW");
    case pmCW_L: return QStringLiteral("CW-L");
    case pmSSB_U: return QStringLiteral("USB");
    case pmSSB_L: return QStringLiteral("LSB");
    case pmDIG_U: return FDigMode;
    case pmDIG_L: return FDigModeR;
    case pmAM: return QStringLiteral("AM");
    case pmFM: return QStringLiteral("FM");
    default: return QStringLiteral("???");
    }
}

// Exact match, case included. Several names share a bit, as radios name their modes differently:
// CW-R and CW-L both give pmCW_L, which IntToMode sends as CW-L.
uint32_t TFlrig::ModeToInt(const QString& mode)
{
    static const std::pair<const char*, uint32_t> modes[] = {
        {"USB", pmSSB_U},
        {"LSB", pmSSB_L},
        {"USB-D", pmDIG_U}, {"USB-D1", pmDIG_U}, {"USB-D2", pmDIG_U}, {"USB-D3", pmDIG_U}, {"DATA-USB", pmDIG_U}, {"D-USB", pmDIG_U}, {"DATA-U", pmDIG_U}, {"PKT", pmDIG_U}, {"PKT-U", pmDIG_U}, {"PKT(U)", pmDIG_U}, {"FSK", pmDIG_U}, {"PSK", pmDIG_U}, {"PSK-U", pmDIG_U}, {"RTTY", pmDIG_U}, {"RTTY-U", pmDIG_U}, {"RTTY-R", pmDIG_U}, {"RTTY(U)", pmDIG_U}, {"RTTY(R)", pmDIG_U},
        {"LSB-D", pmDIG_L}, {"LSB-D1", pmDIG_L}, {"LSB-D2", pmDIG_L}, {"LSB-D3", pmDIG_L}, {"DATA-LSB", pmDIG_L}, {"D-LSB", pmDIG_L}, {"DATA-L", pmDIG_L}, {"DATA-R", pmDIG_L}, {"PKT-L", pmDIG_L}, {"PKT(L)", pmDIG_L}, {"FSK-R", pmDIG_L}, {"PSK-R", pmDIG_L}, {"PSK-L", pmDIG_L}, {"RTTY-L", pmDIG_L},
        {"AM", pmAM}, {"AM-D", pmAM},
        {"FM", pmFM}, {"FM-D", pmFM}, {"FMN", pmFM}, {"FM-N", pmFM}, {"FMW", pmFM}, {"WFM", pmFM}, {"W-FM", pmFM},
        {"CW", pmCW_U}, {"CWU", pmCW_U}, {"CW-USB", pmCW_U}, {"CW-U", pmCW_U},
        {"CW-LSB", pmCW_L}, {"CW-L", pmCW_L}, {"CW-R", pmCW_L}, {"CWL", pmCW_L},
    };
    for (const auto& [name, bit] : modes)
        if (mode == QLatin1String(name))
            return bit;
    return pmNone;
}
