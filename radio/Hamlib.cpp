/*
 * Controls a radio through rigctld, either one on the network or a local one started here, with a
 * poll thread that owns the TCP connection. The thread cycles through the frequency, mode and PTT
 * queries, merges each reply into its own data and publishes a snapshot when something changed.
 * Setters only append text lines to a queue under a mutex; the thread sends them between queries,
 * so callers do not wait for the network. Init must fill the settings before it starts the thread,
 * which reads them without a lock, and the destructor stops the thread before it ends the process.
 */
#include "Hamlib.h"
#include "RigSetupDefaults.h"
#include "RadioHooks.h"
#include "TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {
const QString RigSetup = QStringLiteral("RIGSetup");

const char* const HamlibModeNames[] = {"USB",    "LSB",    "CW",    "CWR",     "RTTY",    "RTTYR", "AM",
                                       "FM",     "WFM",    "AMS",   "PKTLSB",  "PKTUSB",  "PKTFM", "ECSSUSB",
                                       "ECSSLSB", "FA",    "SAM",   "SAL",     "SAH",     "DSB"};

// Guards the mode field against stray lines, such as a number left from another reply. The table
// is wider than the one in ModeToInt: "SAM" is accepted here but maps to pmNone there.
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
    // Follows symbolic links, so a link such as one made by socat is recognised by its target. The
    // result is empty for a path that does not exist, hence the extra test on `port` itself.
    const QString target = QFileInfo(port).canonicalFilePath();
    return port.startsWith(QLatin1String("/dev/pts/")) || target.startsWith(QLatin1String("/dev/pts/")) ||
           target == QLatin1String("/dev/ptmx");
}
}  // namespace

// Merges one reply into `data` and returns true only if a field really changed, which lets the
// caller skip needless snapshots.
bool ApplyHamlibReply(THamlibPoll poll, const QStringList& lines, THamlibData& data)
{
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // An error reply ("RPRT ...") leaves the previous value in place.
        if (line.isEmpty() || line.contains(QLatin1String("RPRT")) || line.contains(QLatin1String("None")))
            continue;
        if (poll == hpMode) {
            // Only the first line can be the mode; `i` also counts skipped lines, so a later line
            // never moves into its place.
            if (i == 0 && IsHamlibModeName(line) && line != data.Mode) {
                data.Mode = line;
                data.ModeInt = THamlib::ModeToInt(line);
                changed = true;
            }
            // The second line is the passband.
        } else if (poll == hpPTT) {
            if (line == QLatin1String("0") || line == QLatin1String("1") || line == QLatin1String("2") ||
                line == QLatin1String("3")) {
                // 1, 2 and 3 all count as transmitting, so going from 1 to 2 is not a change.
                const uint32_t tx = line == QLatin1String("0") ? pmRx : pmTx;
                if (tx != data.Tx) {
                    data.Tx = tx;
                    changed = true;
                }
            }
        } else {
            bool ok = false;
            const uint64_t f = line.toULongLong(&ok);
            // The lower limit of 100 kHz also keeps out small numbers from other replies, such as
            // a passband of 2400 or a PTT state.
            if (ok && f > 100000 && f != data.Freq) {
                data.Freq = f;
                changed = true;
            }
        }
    }
    return changed;
}

// Tells Exchange how many lines to wait for; 0 means that the length is not known. Case matters:
// "f" asks for the frequency, while "F 14250000" sets it and gets one status line.
int HamlibReplyLines(const QByteArray& command)
{
    const QByteArray c = command.trimmed();
    if (c.isEmpty())
        return 1;
    if (c == "f" || c == "t")
        return 1;
    // Mode name and passband.
    if (c == "m")
        return 2;
    const char first = c[0];
    // Set commands are capital letters (and "b", send morse): one RPRT line.
    if ((first >= 'A' && first <= 'Z') || first == 'b')
        return 1;
    return 0;
}

// Builds the rigctld command line from the RIGSetup section. Without a COM port the serial options
// are left out altogether.
QStringList HamlibLocalArguments(const TZrIniFile& ini, uint16_t port)
{
    QStringList args{QStringLiteral("-m"), ini.ReadString(RigSetup, QStringLiteral("Radio"), QStringLiteral("None"))};
    const QString comPort = ini.ReadString(RigSetup, QStringLiteral("COMPort"), QString());
    if (!comPort.isEmpty()) {
        static const char* const bauds[] = {"110",   "300",   "600",   "1200",  "2400",  "4800",  "9600",
                                            "14400", "19200", "38400", "56000", "57600", "115200"};
        static const char* const parities[] = {"None", "Odd", "Even", "Mark", "Space"};
        static const char* const stops[] = {"1", "1.5", "2"};
        // The stored numbers are indexes into the tables above, held within their bounds. The
        // default 6 picks 9600.
        const int baud = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("BaudRate"), 6, false), 12);
        const int bits = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("ByteSize"), 3, false), 3);
        const int parity = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("Parity"), 0, false), 4);
        const int stop = qBound(0, ini.ReadInteger(RigSetup, QStringLiteral("StopBits"), 0, false), 2);
        const QString rts = ini.ReadString(RigSetup, QStringLiteral("RTSControl"), QStringLiteral("Disable"));
        const QString dtr = ini.ReadString(RigSetup, QStringLiteral("DTRControl"), QStringLiteral("Disable"));
        // ByteSize 0 to 3 stands for 5 to 8 data bits, so the default 3 gives 8.
        QString keys = QStringLiteral("data_bits=%1,serial_parity=%2,stop_bits=%3")
                           .arg(bits + 5)
                           .arg(QLatin1String(parities[parity]))
                           .arg(QLatin1String(stops[stop]));
        // A pseudo-terminal has no RTS and DTR lines that could be set.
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

class THamlibThread : public TZrThread {
public:
    explicit THamlibThread(THamlib& owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    bool Connect(QTcpSocket& socket);
    // Sends one line; the reply's lines (an RPRT line ends any reply).
    bool Exchange(QTcpSocket& socket, const QByteArray& command, QStringList& reply);
    // Returns false on timeout, on termination or when the connection has gone.
    bool ReadLine(QTcpSocket& socket, int timeoutMs, QString& line);
    bool CommandWait(QTcpSocket& socket);
    bool SleepUnlessTerminated(int ms);
    void ReportLost();

    // The owner must outlive the thread; its destructor waits for the thread to end.
    THamlib& FOwner;
    // The last known state, used by this thread alone. It survives a reconnect, so replies that
    // repeat the old values publish nothing.
    THamlibData FData;
    // The connection has answered. Only such a connection counts as lost:
    // one the kernel completed for a rigctld going away (or that rigctld
    // dropped at once) is one more failed attempt of the same outage.
    bool FAnswered = false;
};

// Sleeps in slices of at most 50 ms so that Terminate() is noticed soon. Returns false if the
// thread has to end.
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
    // Drops unread data of the old connection, which would otherwise be taken for the answer to a
    // new command.
    socket.abort();
    socket.connectToHost(FOwner.FHost, FOwner.FPort);
    // The 2 second cap limits how long a waiting destructor can be held up here, whatever timeout
    // is set.
    return socket.waitForConnected(qMin(FOwner.FTimeout, 2000));
}

bool THamlibThread::ReadLine(QTcpSocket& socket, int timeoutMs, QString& line)
{
    QElapsedTimer t;
    t.start();
    // Complete lines are tested for first, so one that is already buffered is still delivered
    // after the peer has closed.
    while (!socket.canReadLine()) {
        const int left = timeoutMs - int(t.elapsed());
        if (left <= 0 || Terminated() || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        // Short waits let the loop check for termination ten times a second, even with a long
        // timeout.
        socket.waitForReadyRead(qMin(left, 100));
    }
    line = QString::fromLatin1(socket.readLine()).trimmed();
    FAnswered = true;
    return true;
}

// Sends a command and collects its answer. False means that writing failed or the connection is
// gone; if the radio is merely slow to answer, the result is true with a short or empty reply, and
// the connection is kept.
bool THamlibThread::Exchange(QTcpSocket& socket, const QByteArray& command, QStringList& reply)
{
    reply.clear();
    if (socket.write(command + '\n') < 0 || !socket.waitForBytesWritten(FOwner.FTimeout))
        return false;
    const int expected = HamlibReplyLines(command);
    QString line;
    if (expected == 0) {
        // Unknown reply length: lines until an RPRT line or a pause.
        int timeout = FOwner.FTimeout;
        while (ReadLine(socket, timeout, line)) {
            reply << line;
            if (line.startsWith(QLatin1String("RPRT")))
                break;
            // The first line may take the full timeout; after it, 200 ms of silence counts as the
            // end of the reply.
            timeout = 200;
        }
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    while (reply.size() < expected) {
        if (!ReadLine(socket, FOwner.FTimeout, line))
            return socket.state() == QAbstractSocket::ConnectedState;
        reply << line;
        // A failed query answers with one RPRT line even where two lines were expected, as for
        // "m"; waiting for the second would cost a whole timeout.
        if (line.startsWith(QLatin1String("RPRT")))
            break;
    }
    return true;
}

// Serves as the pause between two status queries and sends queued commands meanwhile. Returns
// false only when an exchange failed and the caller has to reconnect.
bool THamlibThread::CommandWait(QTcpSocket& socket)
{
    QElapsedTimer t;
    t.start();
    QStringList reply;
    while (!Terminated() && t.elapsed() < FOwner.FStatusCommandPollInterval) {
        QByteArray command;
        bool any = false;
        // Empties the queue in one go, including commands added while earlier ones are being sent.
        while (!Terminated() && FOwner.TakeCommand(command)) {
            any = true;
            if (!Exchange(socket, command, reply))
                return false;
            if (FOwner.FSetCommandPollInterval > 0)
                SleepUnlessTerminated(FOwner.FSetCommandPollInterval);
        }
        // Leaving early cuts the pause short, so the next query follows the commands at once.
        if (any)
            return true;  // the poll starts again at "f"
        msleep(50);
    }
    return true;
}

void THamlibThread::ReportLost()
{
    const QString text = QStringLiteral("Radio%1: connection to rigctld %2:%3 lost, reconnecting")
                             .arg(FOwner.TrxNumber())
                             .arg(FOwner.FHost)
                             .arg(FOwner.FPort);
    // The text is complete before it is queued and travels as an argument. The lambda captures
    // nothing, so it does not depend on this thread or its owner still existing.
    QueueAsyncCall(
        [](const QVariantList& args) {
            if (RadioHooks().ShowInMessagesWindow)
                RadioHooks().ShowInMessagesWindow(args.value(0).toString());
        },
        {text});
}

// Each pass connects if needed, sends one status query and then handles queued commands. Failures
// abort the socket, which sends the next pass into the reconnect branch.
void THamlibThread::Execute()
{
    QTcpSocket socket;
    int state = hpFreq;
    QStringList reply;
    while (!Terminated()) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // Together with the reset below, this gives one message per outage: further failed
            // attempts find the flag cleared, and so does the very first connection.
            if (FAnswered)
                ReportLost();
            FAnswered = false;
            if (!Connect(socket)) {
                SleepUnlessTerminated(500);
                continue;
            }
            state = hpFreq;
        }
        if (!FOwner.FNoStatusCommands) {
            // Indexed by the THamlibPoll value; the empty entry fills index 0, so the enum and
            // this order must stay in step.
            static const char* const polls[] = {"", "f", "m", "t"};
            if (!Exchange(socket, polls[state], reply)) {
                socket.abort();
                continue;
            }
            if (ApplyHamlibReply(THamlibPoll(state), reply, FData))
                FOwner.PublishData(FData);
            // Frequency, mode, PTT, then frequency again; the state moves on even when the reply
            // was empty.
            state = state == hpPTT ? hpFreq : state + 1;
        }
        if (!CommandWait(socket)) {
            socket.abort();
            continue;
        }
    }
}

// --- THamlib -------------------------------------------------------------------

THamlib::THamlib(TZrIniFile& catSetupFile, int trxNumber, QObject* target, uint16_t localPort)
    : TRadioDriver(target, WM_HAMLIB_DATA, trxNumber), FCATSetupFile(catSetupFile), FPort(localPort)
{
    ResetToServerDefaults();
    // If Init fails, the object still exists, but without a poll thread.
    FActive = Init();
}

THamlib::~THamlib()
{
    if (FThread) {
        // The thread goes first: it uses members of this object, and it would report a lost
        // connection if rigctld ended under it.
        FThread->Terminate();
        FThread->wait();
        FThread.reset();
    }
    // Only the rigctld this object started is ended.
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        // Up to 3 seconds to end in good order, then the process is killed.
        if (!FProcess->waitForFinished(3000)) {
            FProcess->kill();
            FProcess->waitForFinished(3000);
        }
    }
}

bool THamlib::Init()
{
    FUseNetwork = FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("NetworkRadio"), 0, false) == 1;
    FSetCommandPollInterval = FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("SetCommandPollInterval"),
                                                     HamlibPollDefaults.SetCommandPollInterval, false);
    FStatusCommandPollInterval =
        FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("StatusCommandPollInterval"),
                                                HamlibPollDefaults.StatusCommandPollInterval, false);
    // At least 100 ms, so a zero or negative setting cannot make each read fail at once.
    FTimeout = qMax(100, FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("Timeout"), HamlibPollDefaults.Timeout, false));
    if (FUseNetwork) {
        FHost = FCATSetupFile.ReadString(RigSetup, QStringLiteral("NetAddress"), QStringLiteral("127.0.0.1"));
        // Replaces the local port passed to the constructor.
        FPort = uint16_t(FCATSetupFile.ReadInteger(RigSetup, QStringLiteral("NetPort"), 4532, false));
    } else {
        FHost = QStringLiteral("127.0.0.1");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessChannelMode(QProcess::SeparateChannels);
        // Standard output is thrown away; standard error stays readable because its last line goes
        // into the error message below.
        FProcess->setStandardOutputFile(QProcess::nullDevice());
        if (!program.isEmpty())
            FProcess->start(program, HamlibLocalArguments(FCATSetupFile, FPort));
        if (program.isEmpty() || !FProcess->waitForStarted(5000)) {
            MSG(QStringLiteral("Unable to run rigctld"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            FProcess.reset();
            return false;
        }
        // Ready once it listens; one that ends first is reported with its
        // last error line.
        const bool listening = WaitForCondition(5000, [this] {
            if (FProcess->state() == QProcess::NotRunning)
                return true;
            QTcpSocket probe;
            probe.connectToHost(FHost, FPort);
            return probe.waitForConnected(100);
        });
        if (!listening || FProcess->state() == QProcess::NotRunning) {
            // Gives an ending process time to finish, so that its error output is complete before
            // it is read.
            FProcess->waitForFinished(1000);
            const QStringList lines =
                QString::fromLocal8Bit(FProcess->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QString error = lines.isEmpty() ? QStringLiteral("no answer on port %1").arg(FPort) : lines.last().trimmed();
            MSG(QStringLiteral("Unable to run rigctld: ") + error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            // Reached with a live process when rigctld runs but does not listen; it must be
            // stopped before the QProcess object is deleted.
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
    // Started last, after the settings the thread reads have been filled in.
    FThread = std::make_unique<THamlibThread>(*this);
    FThread->start();
    return true;
}

// 0 for a network radio and after the local process has ended.
int64_t THamlib::LocalProcessId() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning ? FProcess->processId() : 0;
}

void THamlib::PublishData(const THamlibData& data)
{
    Publish([&data](TRadioSnapshot& s) {
        // Only one frequency is polled, so both VFO fields receive the same value.
        s.Freq = s.FreqA = s.FreqB = data.Freq;
        s.ModeTrx = data.ModeInt;
        s.TxOn = data.Tx;
    });
}

// Takes the oldest command. The lock is held only for the removal, not while the command is sent.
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
    // A copy, so the caller can look through it without the lock.
    return FHamlibCommands;
}

void THamlib::AddCommandToHamlib(const QByteArray& command)
{
    QMutexLocker lock(&FCommandsLock);
    FHamlibCommands << command;
}

// Sends the text as Morse. "CQ TEST[RX]" queues "b CQ TEST" and then "T 0" to go back to receive;
// anything after the marker is dropped.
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

// The first argument is ignored; the frequency goes out in whole hertz.
void THamlib::SetFrequency(uint32_t, uint64_t hz)
{
    AddCommandToHamlib("F " + QByteArray::number(qulonglong(hz)));
}

void THamlib::SetMode(uint32_t modeBit)
{
    // The trailing 0 asks for the normal passband of the mode.
    AddCommandToHamlib("M " + IntToMode(modeBit).toLatin1() + " 0");
}

void THamlib::SetTx(bool on)
{
    AddCommandToHamlib(on ? "T 1" : "T 0");
}

void THamlib::SendCustomCommand(const QByteArray& command)
{
    // Goes out unchanged. If HamlibReplyLines does not know it, the reply is read up to an RPRT
    // line or a pause.
    AddCommandToHamlib(command);
}

// Not an exact inverse of ModeToInt: "PKTUSB" is read as pmDIG_U, and pmDIG_U is sent as "RTTYR".
QString THamlib::IntToMode(uint32_t modeBit)
{
    switch (modeBit) {
    case pmCW_U: return QStringLiteral("CW");
    case pmSSB_U: return QStringLiteral("USB");
    case pmSSB_L: return QStringLiteral("LSB");
    case pmDIG_U: return QStringLiteral("RTTYR");
    case pmDIG_L: return QStringLiteral("RTTY");
    case pmAM: return QStringLiteral("AM");
    case pmFM: return QStringLiteral("FM");
    default: return QStringLiteral("???");
    }
}

// Several names share a bit, as "FM" and "PKTFM" do. The match is exact, and a name outside the
// table gives pmNone.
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
