/*
 * Drives a radio through Hamlib's rigctld, either started here as a child process or reached over
 * the network. Callers only append text commands to a locked queue; the poll thread owns the TCP
 * connection, sends "f", "m" and "t" in turn with the queued commands between them, and publishes
 * the values when one changed. Each reply is checked by its shape against the command just sent. A
 * mismatch, time-out or loss drops the connection, and a new one is made after a wait. The
 * settings must be read before the thread starts, and the thread must stop before the process is
 * ended.
 */
#include "Hamlib.h"
#include "ReconnectBackOff.h"
#include "RigSetupDefaults.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/settings/ZrIniFile.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {
const QString RigSetup = QStringLiteral("RIGSetup");

const char* const HamlibModeNames[] = {"USB",    "LSB",    "CW",    "CWR",     "RTTY",    "RTTYR", "AM",
                                       "FM",     "WFM",    "AMS",   "PKTLSB",  "PKTUSB",  "PKTFM", "ECSSUSB",
                                       "ECSSLSB", "FA",    "SAM",   "SAL",     "SAH",     "DSB"};

// Exact and case-sensitive, so a passband such as "2400" or an error text can never become the
// mode.
bool IsHamlibModeName(const QString& line)
{
    for (const char* name : HamlibModeNames)
        if (line == QLatin1String(name))
            return true;
    return false;
}

// A serial port that is a pseudo-terminal (socat pairs, virtual ports).
bool IsPseudoTerminal(const QString& port)
{
    // Resolves links: a port named "/tmp/radio" that points to "/dev/pts/4" counts as a
    // pseudo-terminal. For a path that does not exist this is empty, and only the name itself is
    // tested.
    const QString target = QFileInfo(port).canonicalFilePath();
    return port.startsWith(QLatin1String("/dev/pts/")) || target.startsWith(QLatin1String("/dev/pts/")) ||
           target == QLatin1String("/dev/ptmx");
}
}  // namespace

// Called by the poll thread after each good poll. The result decides whether the data is
// published, so an unchanged radio causes no traffic to the target. A line that cannot be used
// leaves the old value in place.
bool ApplyHamlibReply(THamlibPoll poll, const QStringList& lines, THamlibData& data)
{
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // An error line such as "RPRT -11" is a complete reply, yet holds no value; skipping it
        // keeps the last known one.
        if (line.isEmpty() || line.contains(QLatin1String("RPRT")) || line.contains(QLatin1String("None")))
            continue;
        if (poll == hpMode) {
            // The index matters: for the lines "USB", "2400" only the first may name the mode.
            if (i == 0 && IsHamlibModeName(line) && line != data.Mode) {
                data.Mode = line;
                data.ModeInt = THamlib::ModeToInt(line);
                changed = true;
            }
            // The second line is the passband.
        } else if (poll == hpPTT) {
            if (line == QLatin1String("0") || line == QLatin1String("1") || line == QLatin1String("2") ||
                line == QLatin1String("3")) {
                // 1, 2 and 3 all mean transmitting, so a step from "1" to "3" is no change.
                const uint32_t tx = line == QLatin1String("0") ? pmRx : pmTx;
                if (tx != data.Tx) {
                    data.Tx = tx;
                    changed = true;
                }
            }
        } else {
            bool ok = false;
            const uint64_t f = line.toULongLong(&ok);
            // toULongLong refuses signs and text through ok, so "-5" or "USB" never reaches the
            // range checks.
            if (ok && f > 100000 && IsRadioFrequencyHz(double(f)) && f != data.Freq) {
                data.Freq = f;
                changed = true;
            }
        }
    }
    return changed;
}

// Looks at the whole text for the polls but only at the first letter for set commands: "F
// 14074000" gives 1, "m" gives 2, "l STRENGTH" gives 0. Exchange uses the 0 to choose its pause
// rule, so a wrong count here makes it wait too long or end a reply too early.
int HamlibReplyLines(const QByteArray& command)
{
    const QByteArray c = command.trimmed();
    if (c.isEmpty())
        return 1;
    if (c == "f" || c == "t")
        return 1;
    if (c == "m")
        return 2;
    const char first = c[0];
    // Set commands are capital letters (and "b", send morse): one RPRT line.
    if ((first >= 'A' && first <= 'Z') || first == 'b')
        return 1;
    return 0;
}

// Called after each line that arrives. It tests only the last line, because the earlier ones have
// already passed when they were the last.
THamlibReplyFit HamlibReplyFit(const QByteArray& command, const QStringList& lines)
{
    static const QRegularExpression report(QStringLiteral("^RPRT -?\\d+$"));
    static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?$"));
    static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
    static const QRegularExpression digit(QStringLiteral("^\\d$"));
    static const QRegularExpression modeName(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]*$"));
    if (lines.isEmpty())
        return hrMore;
    const QByteArray c = command.trimmed();
    const int expected = HamlibReplyLines(c);
    const QString& last = lines.last();
    // Matches the whole line, with or without a minus: "RPRT 0" and "RPRT -11" are reports, "RPRT"
    // alone is not.
    const bool isReport = report.match(last).hasMatch();
    if (expected == 0)  // not known: an RPRT line ends it
        return isReport ? hrComplete : hrMore;
    // An RPRT line answers any command at once (a set command, or a value
    // the radio cannot give); inside a reply it is out of place.
    if (lines.size() == 1 && isReport)
        return hrComplete;
    if (c == "f")
        return number.match(last).hasMatch() ? hrComplete : hrOutOfStep;
    if (c == "t")
        return digit.match(last).hasMatch() ? hrComplete : hrOutOfStep;
    if (c == "m") {
        // For "m", "USB" asks for one more line and "2400" then completes the reply. A number in
        // first place means that the answer belongs to another command.
        if (lines.size() == 1)
            return modeName.match(last).hasMatch() ? hrMore : hrOutOfStep;
        return integer.match(last).hasMatch() ? hrComplete : hrOutOfStep;
    }
    return hrOutOfStep;  // a set command answers only with an RPRT line
}

// With a port named and no other serial setting, the port is opened at 9600 with
// "data_bits=8,serial_parity=None,stop_bits=1,rts_state=OFF,dtr_state=OFF,serial_handshake=None".
// The list goes to QProcess as separate arguments, so a port path with spaces needs no quoting.
QStringList HamlibLocalArguments(const TZrIniFile& ini, uint16_t port)
{
    QStringList args{QStringLiteral("-m"), ini.ReadString(RigSetup, QStringLiteral("Radio"), QStringLiteral("None"))};
    const QString comPort = ini.ReadString(RigSetup, QStringLiteral("COMPort"), QString());
    if (!comPort.isEmpty()) {
        static const char* const bauds[] = {"110",   "300",   "600",   "1200",  "2400",  "4800",  "9600",
                                            "14400", "19200", "38400", "56000", "57600", "115200"};
        static const char* const parities[] = {"None", "Odd", "Even", "Mark", "Space"};
        static const char* const stops[] = {"1", "1.5", "2"};
        // The settings hold list positions, not values; qBound keeps each inside its table, so a
        // stored 20 becomes 12, "115200". The bounds must change together with the tables.
        const int baud = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("BaudRate"), 6, false), 12);
        // A position from 0 to 3, to which 5 is added below: 3 means 8 data bits.
        const int bits = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("ByteSize"), 3, false), 3);
        const int parity = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("Parity"), 0, false), 4);
        const int stop = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("StopBits"), 0, false), 2);
        const QString rts = ini.ReadString(RigSetup, QStringLiteral("RTSControl"), QStringLiteral("Disable"));
        const QString dtr = ini.ReadString(RigSetup, QStringLiteral("DTRControl"), QStringLiteral("Disable"));
        QString keys = QStringLiteral("data_bits=%1,serial_parity=%2,stop_bits=%3")
                           .arg(bits + 5)
                           .arg(QLatin1String(parities[parity]))
                           .arg(QLatin1String(stops[stop]));
        if (!IsPseudoTerminal(comPort))
            keys += QStringLiteral(",rts_state=%1,dtr_state=%2")
                        .arg(rts == QLatin1String("Enable") ? "ON" : "OFF")
                        .arg(dtr == QLatin1String("Enable") ? "ON" : "OFF");
        keys += QStringLiteral(",serial_handshake=") +
                (rts == QLatin1String("Handshake") ? QStringLiteral("Hardware") : QStringLiteral("None"));
        args << QStringLiteral("-r") << comPort << QStringLiteral("-s") << QLatin1String(bauds[baud])
             << QStringLiteral("-C") << keys;
    }
    args << QStringLiteral("-T") << QStringLiteral("127.0.0.1") << QStringLiteral("-t") << QString::number(port)
         << QStringLiteral("-P") << QStringLiteral("RIG");
    return args;
}

// --- The poll thread ---------------------------------------------------------

namespace {
// A reply line longer than this is no rigctld answer (its longest are a
// few hundred characters): the connection is dropped past it.
constexpr qsizetype MaxHamlibLine = 4096;
// What the socket takes in ahead of the reader; the rest waits in the kernel.
constexpr qint64 HamlibReadBuffer = 64 * 1024;
}  // namespace

// The only user of the socket, of FData and of the back-off, so none of them needs a lock. What it
// shares with callers is the command queue, which THamlib guards, and the settings, which Init
// fills in before the start.
class THamlibThread : public TZrThread {
public:
    explicit THamlibThread(THamlib& owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    // Why a conversation ended; after any of them the connection is made
    // anew (after the back-off's wait), so that no late or unasked line is
    // ever read as an answer.
    enum TFault { fNone, fLost, fTimeOut, fOutOfStep, fLineTooLong };
    bool Connect(QTcpSocket& socket);
    // Sends one line; the reply's lines, each matched against the command.
    TFault Exchange(QTcpSocket& socket, const QByteArray& command, QStringList& reply);
    TFault ReadLine(QTcpSocket& socket, int timeoutMs, QString& line);
    // Drops what arrived unasked before a command is sent; false when more
    // keeps coming than any reply holds.
    bool Drain(QTcpSocket& socket);
    // Sends the queued commands; after a fault the connection is dropped.
    void CommandWait(QTcpSocket& socket);
    // Waits in short steps so that a stop request is noticed soon; false when the thread is to
    // end.
    bool SleepUnlessTerminated(int ms);
    void Drop(QTcpSocket& socket, TFault fault, const QByteArray& command, const QStringList& reply);
    // Once the connection is gone: the failure (once per kind of fault
    // until rigctld answers well again), then the back-off's wait.
    void AfterDrop();

    // The owner must outlive the thread, which is why ~THamlib waits for it before any member goes
    // away.
    THamlib& FOwner;
    // Kept across reconnects, so after an outage only values that really differ are published.
    THamlibData FData;
    // Bytes came on this connection. A connection closed before any (the
    // kernel completed it for a rigctld going away, or rigctld dropped it
    // at once) is one more failed attempt of the same outage, not a report.
    bool FAnswered = false;
    // A connection was made and has ended (with FFault).
    bool FDropped = false;
    TFault FFault = fNone;
    // Written by Drop, reported by AfterDrop, cleared before the next connection attempt.
    QString FLostReason;  // for the message once the connection is gone
    // Reset after each good exchange, so both the waits and the once-per-kind reports start afresh
    // when rigctld answers well.
    TReconnectBackOff FBackOff;
};

bool THamlibThread::SleepUnlessTerminated(int ms)
{
    QElapsedTimer t;
    t.start();
    while (!Terminated() && t.elapsed() < ms)
        msleep(qMin<qint64>(50, ms - t.elapsed()));
    return !Terminated();
}

bool THamlibThread::Connect(QTcpSocket& socket)
{
    // connectToHost needs an unconnected socket; abort() also throws away what was left unread
    // from the old connection.
    socket.abort();
    socket.setReadBufferSize(HamlibReadBuffer);
    socket.connectToHost(FOwner.FHost, FOwner.FPort);
    // At most 2 seconds even with a long reply time-out, because waitForConnected does not see a
    // stop request.
    return socket.waitForConnected(qMin(FOwner.FTimeout, 2000));
}

// Returns one line without its line end. The buffer is searched before the connection state is
// tested, so a line that came just before the other side closed is still delivered.
THamlibThread::TFault THamlibThread::ReadLine(QTcpSocket& socket, int timeoutMs, QString& line)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // peek leaves the bytes in place, so a half-received line stays whole until its '\n'
        // arrives.
        const qsizetype end = socket.peek(MaxHamlibLine + 1).indexOf('\n');
        if (end >= 0) {
            line = QString::fromLatin1(socket.read(end + 1)).trimmed();
            FAnswered = true;
            return fNone;
        }
        // This works only while HamlibReadBuffer is larger than MaxHamlibLine: with a smaller
        // buffer the count could never pass the limit, and an endless line would end as a
        // time-out.
        if (socket.bytesAvailable() > MaxHamlibLine) {
            FAnswered = true;  // it talks, but no rigctld talks so
            return fLineTooLong;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            return fLost;
        const int left = timeoutMs - int(t.elapsed());
        // A stop request also ends as fTimeOut. It is not reported, because Execute leaves its
        // loop before AfterDrop runs.
        if (left <= 0 || Terminated())
            return fTimeOut;
        // Waits at most 100 ms at a time so that Terminate() is seen during a long time-out.
        socket.waitForReadyRead(qMin(left, 100));
    }
}

// Without this, a late "14074000" still in the buffer would be read as the answer to the next "f".
// waitForReadyRead(0) fetches what the kernel already holds without waiting for more.
bool THamlibThread::Drain(QTcpSocket& socket)
{
    qint64 dropped = 0;
    do {
        dropped += socket.skip(socket.bytesAvailable());
        if (dropped > HamlibReadBuffer) {
            FAnswered = true;
            return false;
        }
    } while (socket.waitForReadyRead(0));
    return true;
}

// One command and its whole reply; the caller must Drop the connection after anything but fNone,
// since the rest of a broken reply may still arrive. The time-out applies to each line, not to the
// whole reply.
THamlibThread::TFault THamlibThread::Exchange(QTcpSocket& socket, const QByteArray& command, QStringList& reply)
{
    reply.clear();
    if (!Drain(socket))
        return fOutOfStep;
    if (socket.write(command + '\n') < 0 || !socket.waitForBytesWritten(FOwner.FTimeout))
        return socket.state() == QAbstractSocket::ConnectedState ? fTimeOut : fLost;
    // A reply of unknown length ends with an RPRT line or a pause.
    const bool known = HamlibReplyLines(command) != 0;
    int timeout = FOwner.FTimeout;
    for (;;) {
        QString line;
        const TFault fault = ReadLine(socket, timeout, line);
        // For a reply of unknown length, silence after at least one line is its normal end;
        // silence before the first line is still a time-out.
        if (fault == fTimeOut && !known && !reply.isEmpty())
            return fNone;
        if (fault != fNone)
            return fault;
        reply << line;
        switch (HamlibReplyFit(command, reply)) {
        case hrComplete: return fNone;
        case hrOutOfStep: return fOutOfStep;
        case hrMore: break;
        }
        if (!known)
            timeout = 200;
    }
}

// Spends the pause between two polls looking for queued commands, and returns early once it has
// sent some.
void THamlibThread::CommandWait(QTcpSocket& socket)
{
    QElapsedTimer t;
    t.start();
    QStringList reply;
    while (!Terminated() && t.elapsed() < FOwner.FStatusCommandPollInterval) {
        QByteArray command;
        bool any = false;
        // A command leaves the queue before it is sent, so one whose exchange fails is not
        // repeated. Those behind it wait for the next connection.
        while (!Terminated() && FOwner.TakeCommand(command)) {
            any = true;
            const TFault fault = Exchange(socket, command, reply);
            if (fault != fNone) {
                Drop(socket, fault, command, reply);
                return;
            }
            FBackOff.Reset();
            if (FOwner.FSetCommandPollInterval > 0)
                SleepUnlessTerminated(FOwner.FSetCommandPollInterval);
        }
        if (any)
            return;  // the poll starts again at "f"
        msleep(50);
    }
}

// Only notes the fault and closes the socket. Execute then finds the socket unconnected and calls
// AfterDrop, so reporting and waiting happen in one place for polls and commands alike.
void THamlibThread::Drop(QTcpSocket& socket, TFault fault, const QByteArray& command, const QStringList& reply)
{
    const QString peer = QStringLiteral("rigctld %1:%2").arg(FOwner.FHost).arg(FOwner.FPort);
    switch (fault) {
    case fTimeOut:
        FLostReason = QStringLiteral("%1 did not answer \"%2\" within %3 ms")
                          .arg(peer, QString::fromLatin1(command))
                          .arg(FOwner.FTimeout);
        break;
    case fOutOfStep:
        // The reply's lines are joined with "|" and cut to 80 characters to keep the message
        // short.
        FLostReason = QStringLiteral("%1 answered \"%2\" out of step (\"%3\")")
                          .arg(peer, QString::fromLatin1(command), reply.join(QLatin1Char('|')).left(80));
        break;
    case fLineTooLong:
        FLostReason = QStringLiteral("%1 sent a reply line longer than %2 bytes").arg(peer).arg(MaxHamlibLine);
        break;
    default:
        FLostReason = QStringLiteral("connection to %1 lost").arg(peer);
        break;
    }
    FDropped = true;
    FFault = fault;
    socket.abort();
}

void THamlibThread::AfterDrop()
{
    if (!FDropped)
        return;
    // A connection that never sent a byte is not reported, but still waits below, so a rigctld
    // that accepts and closes at once is not called in a tight loop.
    if (FAnswered && FBackOff.FirstOfKind(FFault)) {
        const TFailureKind kind = FFault == fTimeOut ? TFailureKind::TimeOut
                                  : FFault == fOutOfStep || FFault == fLineTooLong ? TFailureKind::BadReply
                                                                                  : TFailureKind::Lost;
        FOwner.ReportFailure(kind, QStringLiteral("Radio%1: %2, reconnecting").arg(FOwner.TrxNumber()).arg(FLostReason));
    }
    FDropped = false;
    SleepUnlessTerminated(FBackOff.Next());
}

// Each round makes sure of a connection, sends one poll and then gives CommandWait its turn. With
// a poll interval of 500 ms and no commands, frequency, mode and transmit state are each read
// about every 1.5 seconds.
void THamlibThread::Execute()
{
    QTcpSocket socket;
    int state = hpFreq;
    QStringList reply;
    bool connected = false;
    while (!Terminated()) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // The connection ended without a Drop; it is noted as lost here so that AfterDrop
            // treats it like the other faults.
            if (connected && !FDropped)
                Drop(socket, fLost, QByteArray(), reply);
            AfterDrop();
            connected = false;
            // Must follow AfterDrop, which still needs the old connection's flag and reason.
            FAnswered = false;
            FLostReason.clear();
            if (Terminated())
                break;
            if (!Connect(socket)) {
                SleepUnlessTerminated(500);  // refused: the plain retry
                continue;
            }
            connected = true;
            state = hpFreq;
        }
        // With status commands switched off the thread polls nothing and publishes nothing; it
        // only sends queued commands.
        if (!FOwner.FNoStatusCommands) {
            // The first entry is a filler, because THamlibPoll starts at 1.
            static const char* const polls[] = {"", "f", "m", "t"};
            const TFault fault = Exchange(socket, polls[state], reply);
            if (fault != fNone) {
                Drop(socket, fault, polls[state], reply);
                continue;
            }
            FBackOff.Reset();
            if (ApplyHamlibReply(THamlibPoll(state), reply, FData))
                FOwner.PublishData(FData);
            // 1, 2, 3 and back to 1. After a fault the step is skipped, and the new connection
            // begins at "f".
            state = state == hpPTT ? hpFreq : state + 1;
        }
        CommandWait(socket);
    }
}

// --- THamlib -------------------------------------------------------------------

THamlib::THamlib(TZrIniFile& catSetupFile, int trxNumber, QObject* target, uint16_t localPort,
                 TBackEndFailureEvent onFailure)
    : TRadioDriver(target, WM_HAMLIB_DATA, trxNumber, std::move(onFailure)), FCATSetupFile(catSetupFile),
      FPort(localPort)
{
    ResetToServerDefaults();
    // Comes last because Init starts the poll thread, which may publish at once.
    FActive = Init();
}

THamlib::~THamlib()
{
    // The thread goes first: it uses this object and its queue, and it would take the end of
    // rigctld for a lost connection.
    if (FThread) {
        FThread->Terminate();
        FThread->wait();
        FThread.reset();
    }
    // Only the rigctld this object started is ended.
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        // Asks politely first and kills only after 3 seconds, so rigctld has time to close the
        // serial port.
        FProcess->terminate();
        if (!FProcess->waitForFinished(3000)) {
            FProcess->kill();
            FProcess->waitForFinished(3000);
        }
    }
}

// False leaves the object inactive and without a thread, after the failure has been reported. For
// a local radio it can block for several seconds while rigctld starts.
bool THamlib::Init()
{
    FUseNetwork = FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("NetworkRadio"), 0, false) == 1;
    FSetCommandPollInterval = FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("SetCommandPollInterval"),
                                                     HamlibPollDefaults.SetCommandPollInterval, false);
    FStatusCommandPollInterval =
        FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("StatusCommandPollInterval"),
                                                HamlibPollDefaults.StatusCommandPollInterval, false);
    // At least 100 ms, so a setting of 0 or below cannot make every exchange time out at once.
    FTimeout = qMax(100, FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("Timeout"), HamlibPollDefaults.Timeout, false));
    if (FUseNetwork) {
        FHost = FCATSetupFile.ReadString(RigSetup, QStringLiteral("NetAddress"), QStringLiteral("127.0.0.1"));
        // Replaces the port given to the constructor, which serves only a locally started rigctld.
        FPort = uint16_t(FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("NetPort"), 4532, false));
    } else {
        FHost = QStringLiteral("127.0.0.1");
        // Without a rig model rigctld has nothing to drive.
        const QString model = FCATSetupFile.ReadString(RigSetup, QStringLiteral("Radio"), QString()).trimmed();
        if (model.isEmpty() || model == QLatin1String("None") || model == QLatin1String("0")) {
            ReportFailure(TFailureKind::NotSetUp,
                          QStringLiteral("Radio%1: no Hamlib rig model is chosen!\r\nChoose the radio's model in the radio setup.")
                              .arg(TrxNumber()));
            return false;
        }
        const QString program = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessChannelMode(QProcess::SeparateChannels);
        // Standard output is never read here, so it is discarded; standard error stays readable
        // for the failure message.
        FProcess->setStandardOutputFile(QProcess::nullDevice());
        if (!program.isEmpty())
            FProcess->start(program, HamlibLocalArguments(FCATSetupFile, FPort));
        if (program.isEmpty() || !FProcess->waitForStarted(5000)) {
            ReportFailure(TFailureKind::CannotStart, QStringLiteral("Unable to run rigctld"));
            FProcess.reset();
            return false;
        }
        // Ready once it listens, seen without connecting: rigctld 4.5 may
        // drop the next client when a probe's connection has just closed.
        // One that ends first is reported with its last error line.
        const bool listening = WaitForCondition(5000, [this] {
            return FProcess->state() == QProcess::NotRunning || LoopbackPortListening(FPort);
        });
        // The wait also succeeds when the process has ended, so its state has to be tested again.
        if (!listening || FProcess->state() == QProcess::NotRunning) {
            // Lets a process that is just ending finish, so that its last error line can be read.
            FProcess->waitForFinished(1000);
            const QStringList lines =
                QString::fromLocal8Bit(FProcess->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QString error = lines.isEmpty() ? QStringLiteral("no answer on port %1").arg(FPort) : lines.last().trimmed();
            ReportFailure(TFailureKind::CannotStart, QStringLiteral("Unable to run rigctld: ") + error);
            // Still running but not listening: it is ended here so that it does not keep the
            // serial port.
            if (FProcess->state() != QProcess::NotRunning) {
                FProcess->kill();
                FProcess->waitForFinished(3000);
            }
            FProcess.reset();
            return false;
        }
    }
    FNoStatusCommands = FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("NoStatusCommands"), 0, false) == 1;
    FCWviaHamlib = FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("CWviaHamlib"), 0, false) == 1;
    // The thread reads the settings without a lock, so all of them must be set before this point.
    FThread = std::make_unique<THamlibThread>(*this);
    FThread->start();
    return true;
}

int64_t THamlib::LocalProcessId() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning ? FProcess->processId() : 0;
}

void THamlib::PublishData(const THamlibData& data)
{
    Publish([&data](TRadioSnapshot& s) {
        // "f" gives a single frequency, so both VFO fields follow it.
        s.Freq = s.FreqA = s.FreqB = data.Freq;
        s.ModeTrx = data.ModeInt;
        s.TxOn = data.Tx;
    });
}

// The lock covers only the removal, not the exchange, so a slow radio never holds up a caller that
// adds a command.
bool THamlib::TakeCommand(QByteArray& command)
{
    QMutexLocker lock(&FCommandsLock);
    if (FHamlibCommands.isEmpty())
        return false;
    command = FHamlibCommands.takeFirst();
    return true;
}

QList<QByteArray> THamlib::PendingCommands()
{
    QMutexLocker lock(&FCommandsLock);
    // Returns a copy made under the lock; the thread may already have sent some of it when the
    // caller looks.
    return FHamlibCommands;
}

// Keeps the order and merges nothing: two frequency changes in a row are both sent.
void THamlib::AddCommandToHamlib(const QByteArray& command)
{
    QMutexLocker lock(&FCommandsLock);
    FHamlibCommands << command;
}

// "TEST[RX]QRZ" queues "b TEST" and then "T 0"; what follows the mark is not sent.
void THamlib::CWMacros(const QString& text)
{
    const qsizetype rx = text.indexOf(QLatin1String("[RX]"));
    if (rx >= 0) {
        AddCommandToHamlib("b " + text.left(rx).toLatin1());
        AddCommandToHamlib("T 0");
    } else {
        AddCommandToHamlib("b " + text.toLatin1());
    }
}

// Like the other set calls, it only queues a line, here "F 14074000" for 14074000 Hz. The
// published frequency changes once a later "f" poll reads it back.
void THamlib::SetFrequency(uint32_t, uint64_t hz)
{
    AddCommandToHamlib("F " + QByteArray::number(qulonglong(hz)));
}

void THamlib::SetMode(uint32_t modeBit)
{
    // Gives "M PKTUSB 0" for pmDIG_U; passband 0 leaves the width to Hamlib's normal one for the
    // mode.
    AddCommandToHamlib("M " + IntToMode(modeBit).toLatin1() + " 0");
}

void THamlib::SetTx(bool on)
{
    AddCommandToHamlib(on ? "T 1" : "T 0");
}

// The text is sent as it is and its reply is read only to keep the connection in step, then
// discarded.
void THamlib::SendCustomCommand(const QByteArray& command)
{
    AddCommandToHamlib(command);
}

QString THamlib::IntToMode(uint32_t modeBit)
{
    switch (modeBit) {
    case pmCW_U: return QStringLiteral("CW");
    case pmCW_L: return QStringLiteral("CWR");
    case pmSSB_U: return QStringLiteral("USB");
    case pmSSB_L: return QStringLiteral("LSB");
    // The radio's data modes, as an FT8 or PSK station runs them.
    case pmDIG_U: return QStringLiteral("PKTUSB");
    case pmDIG_L: return QStringLiteral("PKTLSB");
    case pmAM: return QStringLiteral("AM");
    case pmFM: return QStringLiteral("FM");
    default: return QStringLiteral("???");
    }
}

// Not the exact reverse of IntToMode: "RTTY" reads as pmDIG_L, which is set again as "PKTLSB".
// Names that rigctld may send but that have no bit here, such as "AMS", give pmNone.
uint32_t THamlib::ModeToInt(const QString& mode)
{
    static const std::pair<const char*, uint32_t> modes[] = {
        {"CW", pmCW_U},       {"CWR", pmCW_L},      {"USB", pmSSB_U},     {"LSB", pmSSB_L},
        {"RTTYR", pmDIG_U},   {"RTTY", pmDIG_L},    {"PKTUSB", pmDIG_U},  {"PKTLSB", pmDIG_L},
        {"AM", pmAM},         {"FM", pmFM},         {"PKTFM", pmFM},
    };
    for (const auto& [name, bit] : modes)
        if (mode == QLatin1String(name))
            return bit;
    return pmNone;
}
