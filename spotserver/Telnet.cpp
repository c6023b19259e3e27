/*
 * Keeps one cluster connection going across three threads: the owner's, a connect thread that
 * walks the server list, and the thread of the current TCP client. Connect loads the login script
 * and starts the connect thread, which creates one client per server and polls FTelnetState until
 * ConnectSynch reports success. From then on DataAvailable turns packets into lines, spots and
 * script answers on the client's thread. When a live client ends, or the list is exhausted, a
 * timer calls Connect again. FSock is shared under FSockLock, and generation numbers tell the live
 * client's end from that of an older one.
 */
#include "Telnet.h"
#include "SpotLine.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/TCPClient.h"
#include "Utils/station/Spot.h"
#include "TelnetTables.h"
#include "tables/VolgaDataset.h"
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <cmath>

// One TCP client of a connection, with what belongs to that connection
// alone: its number, whether it got through, and which script entries have
// answered.
class TTelnetSocket : public TTCPClient {
public:
    TTelnetSocket(const QString& host, const QString& port, uint64_t generation)
        : TTCPClient(host, port), Generation(generation) {}
    // Stops the thread here and not in the base class, because Answered and Generation are
    // destroyed before the base destructor runs and the thread still uses Answered.
    ~TTelnetSocket() override { StopThread(); }
    using TTCPClient::EndConnection;
    const QString& Host() const { return FIP; }
    const QString& Port() const { return FPort; }
    // Identifies the client in queued notices, which may run after the client itself is gone.
    const uint64_t Generation;
    std::vector<bool> Answered;  // one flag per script entry
};

// Makes one pass over the server list. It ends when a client got through, the list is used up or
// it is told to stop; a connected client lives on in the owner's FSock.
class TTelnetConnectThread : public TZrThread {
public:
    explicit TTelnetConnectThread(TTelnet* owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    // Stays valid for the whole run, since the owner's destructor calls Disconnect, which waits
    // for this thread.
    TTelnet* FOwner;
};

namespace {

// Gives DataAvailable an empty snapshot to dereference when no SpotModes is set.
const TSpotModesPtr& NoSpotModes()
{
    static const TSpotModesPtr none = std::make_shared<const TSpotModes>();
    return none;
}

}  // namespace

// With CR gone, DataAvailable can split at LF alone, whether the server ends its lines with CR LF
// or LF.
QString CleanTelnetText(const QString& text)
{
    QString s = text;
    s.remove(QChar(7));
    s.remove(QChar(13));
    return DecodeHtmlEntities(s);
}

// A line with Clicked on "N0CALL" at 14025.5 gives "1:N0CALL:14025500": the tag, the call and the
// frequency in Hz.
QString SkimmerNoticeText(const QString& line, const TWindowUnderCursor& window)
{
    if (!line.startsWith(QLatin1String("To ALL de SKIMMER")))
        return QString();
    const QString clicked = QStringLiteral("Clicked on \"");
    const qsizetype start = line.indexOf(clicked);
    if (start < 0)
        return QString();
    const qsizetype callStart = start + clicked.size();
    const qsizetype close = line.indexOf(QLatin1Char('"'), callStart);
    if (close < 0 || close == callStart)
        return QString();
    const QString call = line.mid(callStart, close - callStart);
    const qsizetype at = line.indexOf(QLatin1String("at "), close);
    // A notice without a frequency gives the bare call, with neither tag nor colons.
    if (at < 0)
        return call;
    // The tag tells where the click fell: "1" by default, "2" over a TPanel, and over a
    // TQuickPanel the position, so that (120, 45) gives "120:45:N0CALL:14025500".
    QString tag = QStringLiteral("1");
    if (window.ClassName == QLatin1String("TPanel"))
        tag = QStringLiteral("2");
    else if (window.ClassName == QLatin1String("TQuickPanel"))
        tag = QString::number(window.Pos.x()) + QLatin1Char(':') + QString::number(window.Pos.y());
    bool ok = false;
    const double khz = line.mid(at + 3).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(khz) || khz < 0 || khz > 1e12)
        return QString();
    return tag + QLatin1Char(':') + call + QLatin1Char(':') + QString::number(qint64(std::llround(khz * 1000.0)));
}

TTelnet::TTelnet(int connectType) : FConnectType(connectType)
{
    // Lives in the thread that creates this object, so the timer and all calls queued to it run
    // there.
    FContext = new QObject();
    FReconnectTimer = new QTimer(FContext);
    FReconnectTimer->setInterval(int(Intervals.RetryList));
    // The timer is not single-shot: it fires again until Disconnect, which Connect calls first,
    // stops it.
    QObject::connect(FReconnectTimer, &QTimer::timeout, FContext, [this] { Connect(); });
}

TTelnet::~TTelnet()
{
    // Comes first because the connect thread and the client's callbacks use this object and
    // FContext.
    Disconnect();
    delete FContext;  // the timer and any notice still queued go with it
}

bool TTelnet::ReconnectPending() const { return FReconnectTimer->isActive(); }
int TTelnet::ReconnectInterval() const { return FReconnectTimer->interval(); }

void TTelnet::Log(const QString& line)
{
    if (OnText)
        OnText(StringToAnsi(line) + '\n');
}

void TTelnet::Connect()
{
    if (FTelnetState.load() != tsClosed) {
        Log(QStringLiteral("Telnet%1 allready try Connected!").arg(FConnectType));
        return;
    }
    Disconnect();
    // Must come before the thread starts: the client's thread reads FScripts without a lock, so
    // the list may change only while no client runs.
    InitScript();
    FConnectThread = std::make_unique<TTelnetConnectThread>(this);
    FConnectThread->start();
}

void TTelnet::Disconnect()
{
    // Set before anything is stopped, so that ConnectSynch turns away a client getting through
    // just now and DisconnectNotice starts no reconnect.
    FTelnetState = tsDisconnect;
    FReconnectTimer->stop();
    // The connect thread goes before the client because it puts new clients into FSock; once it
    // has ended, the client taken below is the last one.
    if (FConnectThread) {
        FConnectThread->Terminate();
        if (FConnectThread->isRunning())
            WaitForHandle(FConnectThread.get(), INFINITE_WAIT);
        FConnectThread->wait();
        FConnectThread.reset();
    }
    // This extra reference keeps SetSocket from destroying the client while it holds FSockLock.
    // The destructor waits for the client's thread, which may itself need that lock in RunScript.
    std::shared_ptr<TTelnetSocket> sock = CurrentSocket();
    SetSocket(nullptr);
    // With the number back at 0, a notice still queued for this client no longer matches, so the
    // disconnect is logged once.
    const bool wasLive = FLiveGeneration.exchange(0) != 0;
    sock.reset();  // stops its thread, running its hand-offs meanwhile
    if (wasLive)
        Log(QStringLiteral("Disconnected from server [%1]").arg(FLiveHost));
    FTelnetState = tsClosed;
}

bool TTelnet::SendLine(const QByteArray& text)
{
    std::shared_ptr<TTelnetSocket> sock = CurrentSocket();
    if (!sock)
        return false;
    sock->SendStr(text + "\r\n");
    return true;
}

// Returns a counted reference, so the client stays alive while the caller uses it, even if FSock
// is replaced meanwhile.
std::shared_ptr<TTelnetSocket> TTelnet::CurrentSocket()
{
    QMutexLocker lock(&FSockLock);
    return FSock;
}

void TTelnet::SetSocket(std::shared_ptr<TTelnetSocket> sock)
{
    QMutexLocker lock(&FSockLock);
    FSock = std::move(sock);
}

// No file means no script. A file that cannot be read is deleted, and the connection goes on
// without answers.
void TTelnet::InitScript()
{
    FScripts.clear();
    const QString path = TelnetScriptsPath(DataFolder, FConnectType);
    if (!QFile::exists(path))
        return;
    Volga::TVolgaTable table;
    try {
        table.LoadFromFile(path);
    } catch (const std::exception&) {
        QFile::remove(path);
        return;
    }
    try {
        table.First();
        while (!table.Eof()) {
            FScripts.push_back({StringToAnsi(table.FieldByName(QStringLiteral("LoginPrompt"))->AsString()),
                                StringToAnsi(table.FieldByName(QStringLiteral("LoginPromptAnswer"))->AsString())});
            table.Next();
        }
    } catch (const std::exception&) {
        table.Close();
        QFile::remove(path);
        // Drops the entries read before the error too, so that half a script is not used.
        FScripts.clear();
        MSG(QStringLiteral("Error read script for Telnet%1").arg(FConnectType), QStringLiteral("Spot server error!"));
    }
}

// Every entry whose prompt the text holds answers, in table order, but
// only once per connection: a cluster that quotes the prompt back (or
// repeats it after a wrong answer) never gets the answer again.
void TTelnet::RunScript(const QByteArray& text, std::vector<bool>& answered)
{
    // A new client starts with an empty vector, so the first packet sets every flag to false and
    // later calls change nothing. After a reconnect the whole script can answer again.
    answered.resize(FScripts.size(), false);
    for (size_t i = 0; i < FScripts.size(); ++i) {
        const TScript& s = FScripts[i];
        // An empty prompt has to be skipped explicitly, because contains() finds an empty string
        // in any text.
        if (answered[i] || s.Prompt.isEmpty() || s.Answer.isEmpty() || !text.contains(s.Prompt))
            continue;
        answered[i] = true;
        if (std::shared_ptr<TTelnetSocket> sock = CurrentSocket())
            sock->SendStr(s.Answer + "\r\n");
    }
}

// Returns the entries marked Use as "address:port". The failed flag separates an unreadable list,
// after which Execute gives up, from an empty one, which is tried again later.
QStringList TTelnet::ReadServerList(bool& failed)
{
    // Stays true until the whole table has been read, so each early return reports a failure.
    failed = true;
    const QString path = TelnetServersPath(DataFolder, FConnectType);
    if (!QFile::exists(path)) {
        Log(QStringLiteral("Telnet: Can not find Telnet servers list!"));
        return {};
    }
    QStringList servers;
    try {
        Volga::TVolgaTable table;
        table.LoadFromFile(path);
        if (!table.Active()) {
            Log(QStringLiteral("Telnet: Error load Telnet servers list!"));
            return {};
        }
        table.First();
        while (!table.Eof()) {
            if (table.FieldByName(QStringLiteral("Use"))->AsBoolean())
                servers << table.FieldByName(QStringLiteral("Address"))->AsString().trimmed() + QLatin1Char(':') +
                               table.FieldByName(QStringLiteral("Port"))->AsString().trimmed();
            table.Next();
        }
    } catch (const std::exception&) {
        Log(QStringLiteral("Telnet: Error load Telnet servers list!"));
        return {};
    }
    failed = false;
    return servers;
}

std::shared_ptr<TTelnetSocket> TTelnet::NewSocket(const QString& host, const QString& port)
{
    // The count is raised before use, so the first client gets 1 and 0 stays free to mean "none".
    auto sock = std::make_shared<TTelnetSocket>(host, port, ++FGeneration);
    sock->RecvTimeout = Intervals.RecvTimeout;
    // The server loop's own time-out comes first and names the server.
    sock->ConnectTimeout = Intervals.ConnectTimeout + 1000;
    // The callbacks hold a plain pointer: a shared one stored inside the client would keep it
    // alive for ever.
    TTelnetSocket* raw = sock.get();
    sock->OnAfterConnect = [this, raw](TTCPClient*) {
        TThreadHelper::SynchronizeIfWorking(raw, [this, raw] { ConnectSynch(raw); });
    };
    // Runs directly on the client's thread, unlike the connect event above, which is handed over.
    sock->OnRecvBuffer = [this, raw](TTCPClient*, const QByteArray& bytes) { DataAvailable(raw, bytes); };
    sock->OnError = [this, raw](TTCPClient*, int code, const QString& text) {
        Log(QStringLiteral("Error code: %1").arg(code));
        Log(text);
        Log(QStringLiteral("Error connect to %1").arg(raw->Host()));
    };
    sock->OnRecvTimeout = [this, raw](TTCPClient*) {
        Log(QStringLiteral("Timeout get gata from server [%1]").arg(raw->Host()));
        raw->EndConnection();
    };
    // The end of a client is noticed on the main thread without holding the
    // client thread: the owner may be waiting for that thread right then.
    const uint64_t generation = sock->Generation;
    sock->OnTerminate = [this, generation](TTCPClient*) {
        QMetaObject::invokeMethod(FContext, [this, generation] { DisconnectNotice(generation); }, Qt::QueuedConnection);
    };
    return sock;
}

void TTelnet::ConnectSynch(TTelnetSocket* sock)
{
    // Accepts only the client that is still current, and only while the state is tsClosed; one
    // that was replaced, or that gets through during Disconnect, is ignored.
    if (CurrentSocket().get() != sock || FTelnetState.load() != tsClosed)
        return;
    // This is what the connect thread polls for; it then leaves its loop and keeps the client.
    FTelnetState = tsConnected;
    FLiveHost = sock->Host();
    FLiveGeneration = sock->Generation;
    Log(QStringLiteral("Connected: [%1:%2]").arg(FLiveHost, sock->Port()));
    // The unfinished line of an earlier connection must not be joined to the first line of this
    // one.
    FLastReceiveStr.clear();
    FDroppingLine = false;
    if (AutoLogin && !ConnectCall.isEmpty()) {
        // ConnectCall "N0CALL" with the suffix "2" logs in as "N0CALL-2".
        QByteArray login = StringToAnsi(ConnectCall);
        if (!LoginSuffix.isEmpty())
            login += '-' + StringToAnsi(LoginSuffix);
        sock->SendStr(login + "\r\n");
    }
}

// Only a connection that got through reconnects after a drop; a failed
// attempt is the server loop's business, which goes on to the next server.
void TTelnet::DisconnectNotice(uint64_t generation)
{
    // Example: client 3 failed and client 4 is live. The late notice of 3 differs from the live
    // number 4 and is ignored.
    if (generation == 0 || FLiveGeneration.load() != generation)
        return;
    FLiveGeneration = 0;
    Log(QStringLiteral("Disconnected from server [%1]").arg(FLiveHost));
    // Disconnect is under way and sets tsClosed itself; a reconnect would undo it.
    if (FTelnetState.load() == tsDisconnect)
        return;
    FTelnetState = tsClosed;
    StartReconnect(Intervals.Reconnect);
    Log(QStringLiteral("Try reconnect telnet %1").arg(FConnectType));
}

void TTelnet::StartReconnect(uint32_t ms)
{
    FReconnectTimer->setInterval(int(ms));
    FReconnectTimer->start();
}

// A QTimer may be started only from the thread it lives in, so the connect thread comes here
// through Synchronize.
void TTelnet::ListExhausted()
{
    StartReconnect(Intervals.RetryList);
    Log(QStringLiteral("Try reconnect telnet %1 after 60 sec!").arg(FConnectType));
}

void TTelnet::DataAvailable(TTelnetSocket* sock, const QByteArray& bytes)
{
    // Passed on before any cleaning, so the text file gets the bytes as they were received.
    if (OnText)
        OnText(bytes);
    const QString decoded = CleanTelnetText(AnsiToString(bytes));
    QStringList lines = decoded.split(QLatin1Char('\n'));
    // What follows the last LF, empty when the packet ends with one. With "x" kept from before,
    // "ab", LF, "cd" gives the line "xab" and keeps "cd".
    const QString tail = lines.takeLast();
    if (lines.isEmpty()) {
        // No LF: all of it continues the unfinished line, up to the cap.
        if (!FDroppingLine) {
            FLastReceiveStr += tail;
            // Example: 4000 characters kept and 200 more arriving make 4200; the first 4096 stay
            // and the flag drops what follows up to the next LF.
            if (FLastReceiveStr.size() > TelnetMaxPartialLine) {
                FLastReceiveStr.truncate(TelnetMaxPartialLine);
                FDroppingLine = true;
            }
        }
    } else {
        // A line that outgrew the cap keeps its head; the rest up to its LF
        // is dropped.
        lines.first() = FDroppingLine ? FLastReceiveStr : FLastReceiveStr + lines.first();
        // The tail begins a new line, so both the kept text and the flag are set from it alone.
        FLastReceiveStr = tail.left(TelnetMaxPartialLine);
        FDroppingLine = tail.size() > TelnetMaxPartialLine;
    }
    if (!lines.isEmpty()) {
        // One clock reading and one snapshot of the modes for the packet.
        const TSpotClock clock = TSpotClock::Read();
        // Holding the pointer keeps this snapshot alive for the whole loop, even if the modes are
        // replaced meanwhile.
        const TSpotModesPtr modes = SpotModes ? SpotModes->Snapshot() : NoSpotModes();
        std::vector<TSpot> spots;
        TSpot spot;
        for (const QString& line : lines) {
            // Skimmer notices are not spot lines, so they are looked for among the lines turned
            // away here.
            if (!IsSpotLine(line)) {
                CheckForSkimmer(line);
                continue;
            }
            switch (ParseTelnetLine(line, spot, *modes, clock)) {
            case TTelnetLineKind::Spot:
                spot.SpotSource = uint8_t(FConnectType);
                spot.Skimmer = Skimmer.load();
                spots.push_back(spot);
                break;
            case TTelnetLineKind::SkimmerProbe:
                // Answers on the client that received the probe, which need not be the current one
                // any more.
                sock->SendStr(SkimmerProbeReply(spot));
                break;
            case TTelnetLineKind::Ignored:
                break;
            }
        }
        if (!spots.empty() && OnSpots)
            OnSpots(spots, clock);
    }
    // The script sees the whole packet, unfinished tail included, because a login prompt usually
    // waits for input without sending an LF.
    if (!decoded.isEmpty())
        RunScript(StringToAnsi(decoded), sock->Answered);
}

// A skimmer notice names a call for the radio: only a connection marked
// Skimmer may give one, else any user of a cluster could retune the radio.
void TTelnet::CheckForSkimmer(const QString& line)
{
    if (!Skimmer.load() || !line.startsWith(QLatin1String("To ALL de SKIMMER")))
        return;
    const TWindowUnderCursor window = WindowUnderCursor ? WindowUnderCursor() : TWindowUnderCursor{QStringLiteral("none"), {}};
    const QString notice = SkimmerNoticeText(line, window);
    if (notice.isEmpty())
        return;
    // Queued, so the TCP thread does not wait for the handler; the text is copied into the call.
    QMetaObject::invokeMethod(FContext, [this, notice] {
        if (OnSkimmerNotice)
            OnSkimmerNotice(notice);
    }, Qt::QueuedConnection);
}

void TTelnetConnectThread::Execute()
{
    TTelnet* t = FOwner;
    bool failed = false;
    const QStringList servers = t->ReadServerList(failed);
    // Without a readable list there is nothing to retry, so the pass ends without starting the
    // reconnect timer.
    if (failed) {
        t->FTelnetState = tsClosed;
        return;
    }
    for (const QString& entry : servers) {
        if (Terminated())
            break;
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const QString host = entry.left(colon);
        const QString port = entry.mid(colon + 1);
        std::shared_ptr<TTelnetSocket> sock = t->NewSocket(host, port);
        // Must come before start(), since ConnectSynch accepts only the client that is in FSock.
        t->SetSocket(sock);
        t->Log(QStringLiteral("Try connect to [%1:%2]").arg(host, port));
        sock->start();
        QElapsedTimer started;
        started.start();
        bool failedAttempt = false;
        while (!Terminated() && t->FTelnetState.load() != tsConnected) {
            // A client that ended by itself, such as after a refused connection, moves on to the
            // next server without waiting for the time-out.
            if (sock->isFinished()) {
                failedAttempt = true;
                break;
            }
            if (started.elapsed() >= qint64(t->Intervals.ConnectTimeout)) {
                t->Log(QStringLiteral("Timeout connect to :%1:%2").arg(host, port));
                t->FTelnetState = tsClosed;
                failedAttempt = true;
                break;
            }
            // Also limits how long a stop request goes unnoticed here: about 50 ms by default.
            QThread::msleep(t->Intervals.ConnectPoll);
        }
        if (t->FTelnetState.load() == tsConnected && !failedAttempt)
            return;  // the client stays
        // FSock lets go first, so that the reset below normally destroys the client outside
        // FSockLock, where waiting for its thread blocks nobody else.
        t->SetSocket(nullptr);
        sock.reset();
        if (!failedAttempt)
            break;  // told to stop
    }
    t->Log(QStringLiteral("Can not find working server!"));
    // A pass that was told to stop must not start the timer again, since Disconnect has just
    // stopped it.
    if (!Terminated())
        Synchronize([t] { t->ListExhausted(); });
}
