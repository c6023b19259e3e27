/*
 * Starts a private pulseaudio process in a temporary folder and drives it through command-line
 * programs: pactl for control, parec and pacat for recording and playing, sox for measuring. The
 * singleton's constructor does the whole start: the daemon, a wait until it answers, the
 * listeners, the default devices, PULSE_SERVER, and last a check that Qt lists the devices. A step
 * that stops the start leaves its reason in FError and FStarted false. End stops the listeners,
 * then the daemon, then removes the folder. The functions for tones and samples work on files and
 * memory without the server.
 */
#include "TestSoundServer.h"
#include "Utils/media/WaveFile.h"
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/prctl.h>
#include <csignal>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        // Without an application object there is no event loop to run, and the wait only polls.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The nested quotes are for pulseaudio's own argument parser, which would otherwise split a
// description at its blanks. The result ends in sink_properties="device.description='Kavro Test
// Out A'" for sink A.
QString nullSinkModule(const QString& name, const QString& description)
{
    return QStringLiteral("module-null-sink sink_name=%1 sink_properties=\"device.description='%2'\"")
        .arg(name, description);
}

bool listsDescription(const QList<QAudioDevice>& devices, const char* description)
{
    for (const QAudioDevice& d : devices)
        if (d.description() == QLatin1String(description))
            return true;
    return false;
}

// A plain function, since both exit hooks take a pointer to a function without arguments.
void endServer() { TTestSoundServer::Instance().End(); }

}  // namespace

TTestSoundServer& TTestSoundServer::Instance()
{
    // Made once and never freed: the server ends in End(), when the
    // application object goes or the process exits.
    static TTestSoundServer* server = [] {
        // The constructor already runs Start, so the first caller waits for the server. Both hooks
        // can run in one process: the post routine when the application object goes, atexit also
        // where there was none. The later one finds FDaemon null and does nothing.
        auto* s = new TTestSoundServer;
        qAddPostRoutine(endServer);
        std::atexit(endServer);
        return s;
    }();
    return *server;
}

TTestSoundServer::TTestSoundServer() { Start(); }

QString TTestSoundServer::Address() const { return QStringLiteral("unix:") + FFolder + QStringLiteral("/native"); }

// Built anew from the present environment at each call. The address is put in explicitly because
// Start runs pactl, parec and pacat before it sets PULSE_SERVER for the process itself.
QProcessEnvironment TTestSoundServer::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), Address());
    return env;
}

void TTestSoundServer::Start()
{
    // mkdtemp replaces the X characters in place, so the same buffer holds the folder's real name
    // afterwards.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kavro-sound-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        FError = QStringLiteral("cannot make the server's runtime folder");
        return;
    }
    FFolder = QString::fromLocal8Bit(pattern);
    // The daemon gets its own folders in place of the user's and neither the display nor a server
    // address of the session, which keeps it apart from a desktop's sound server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* key : {"HOME", "XDG_RUNTIME_DIR"})
        env.insert(QLatin1String(key), FFolder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), FFolder + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), FFolder + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), FFolder + QStringLiteral("/state"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("PULSE_SERVER"));

    FDaemon = new QProcess;
    FDaemon->setProcessEnvironment(env);
    FDaemon->setWorkingDirectory(FFolder);
    // The daemon logs to stderr; merged, that log lands in server.log, from where the lambda below
    // fetches it for FError.
    FDaemon->setProcessChannelMode(QProcess::MergedChannels);
    FDaemon->setStandardOutputFile(FFolder + QStringLiteral("/server.log"));
    // The server goes with this process, whatever way it ends.
    FDaemon->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    const QString socket = FFolder + QStringLiteral("/native");
    // The modules load in the order given. The microphone names the monitor of SinkA as its master
    // and therefore has to follow that sink. An idle time of -1 keeps the daemon alive while no
    // client is connected.
    FDaemon->start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                    QStringLiteral("-L"), nullSinkModule(QLatin1String(SinkA), QLatin1String(SinkADescription)),
                    QStringLiteral("-L"), nullSinkModule(QLatin1String(SinkB), QLatin1String(SinkBDescription)),
                    QStringLiteral("-L"),
                    QStringLiteral("module-remap-source source_name=%1 master=%2.monitor "
                                   "source_properties=\"device.description='%3'\"")
                        .arg(QLatin1String(Mic), QLatin1String(SinkA), QLatin1String(MicDescription))});
    const auto log = [this] {
        QFile f(FFolder + QStringLiteral("/server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    };
    if (!FDaemon->waitForStarted(10000)) {
        FError = QStringLiteral("pulseaudio did not start: ") + FDaemon->errorString();
        return;
    }
    // The wait also ends when the daemon has exited, so its return value does not tell success;
    // only this flag does. pactl is not tried before the socket file exists.
    bool answered = false;
    waitFor(
        [&] {
            if (FDaemon->state() != QProcess::Running)
                return true;
            if (!QFileInfo::exists(socket))
                return false;
            Pactl({QStringLiteral("info")}, &answered);
            return answered;
        },
        10000);
    if (!answered) {
        // The log has to be read before End, which deletes the folder it lies in.
        FError = QStringLiteral("pulseaudio does not answer on ") + socket + QStringLiteral(":\n") + log();
        End();
        return;
    }
    if (!Listen({QLatin1String(SinkA), QLatin1String(SinkB)})) {
        FError += QStringLiteral("\n") + log();
        End();
        return;
    }
    Pactl({QStringLiteral("set-default-sink"), QLatin1String(SinkA)});
    Pactl({QStringLiteral("set-default-source"), QLatin1String(Mic)});
    // Child processes get the address from Environment(); this is for Qt Multimedia in this very
    // process, and so has to precede the QMediaDevices calls below.
    qputenv("PULSE_SERVER", Address().toLocal8Bit());
    const bool listed = waitFor(
        [] {
            return listsDescription(QMediaDevices::audioOutputs(), SinkADescription) &&
                   listsDescription(QMediaDevices::audioOutputs(), SinkBDescription) &&
                   listsDescription(QMediaDevices::audioInputs(), MicDescription);
        },
        10000);
    // The daemon keeps running in this case until End at exit; only FStarted stays false.
    if (!listed) {
        FError = QStringLiteral("Qt Multimedia does not list the test server's devices: it was used before the "
                                "server started (run each suite as a process of its own)");
        return;
    }
    FStarted = true;
}

namespace {
// Ends a child process of the tests by its id and frees it.
void endProcess(QProcess* p)
{
    // Takes ownership: the pointer is invalid afterwards. The child has five seconds to act on
    // SIGTERM before it is killed, so one call can block for about ten seconds.
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    delete p;
}
}  // namespace

// Starts a lasting listener and a short warm-up sound for each sink, all of them before waiting
// for the first, so that the sinks warm up side by side. The listeners stay in FListeners until
// End, also when this fails.
bool TTestSoundServer::Listen(const QStringList& sinks)
{
    const QString silence = FFolder + QStringLiteral("/warm-up.raw");
    QFile f(silence);
    // 44100 / 20 * 4 = 2205 * 4 = 8820 zero bytes, a twentieth of a second in pacat's default
    // format of 16-bit stereo at 44100 Hz. A file left by an earlier call is used again.
    if (!f.exists() && (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(44100 / 20 * 4, '\0')) < 0)) {
        FError = QStringLiteral("cannot write ") + silence;
        return false;
    }
    // Closing flushes the buffered bytes, which pacat is about to read from the file.
    f.close();
    std::vector<std::unique_ptr<QProcess>> warmUps;
    for (const QString& sink : sinks) {
        auto* listener = new QProcess;
        // Stored before it is started, so that End frees it whatever happens next.
        FListeners.push_back(listener);
        listener->setProcessEnvironment(Environment());
        listener->setStandardOutputFile(QProcess::nullDevice());
        listener->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        listener->start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                                                  QStringLiteral("--latency-msec=10")});
        // The sink may still sleep through the block it rendered before the
        // listener came: a short sound played to its end waits that out.
        auto& warmUp = warmUps.emplace_back(std::make_unique<QProcess>());
        warmUp->setProcessEnvironment(Environment());
        warmUp->setStandardInputFile(silence);
        warmUp->start(QStringLiteral("pacat"), {QStringLiteral("-d"), sink, QStringLiteral("--latency-msec=10")});
    }
    for (size_t i = 0; i < warmUps.size(); ++i) {
        // The listeners of this call are the last ones in the list. After the two of Start, a call
        // for one more sink has 3 - 1 + 0 = 2, the third entry.
        QProcess* listener = FListeners[FListeners.size() - warmUps.size() + i];
        // The two have opposite duties: pacat must have finished with exit code 0, while parec
        // must still be running, as it records until it is ended.
        if (!listener->waitForStarted(10000) || !warmUps[i]->waitForFinished(10000) || warmUps[i]->exitCode() != 0 ||
            listener->state() != QProcess::Running) {
            FError = QStringLiteral("the listener or the warm-up of ") + sinks[qsizetype(i)] +
                     QStringLiteral(" failed: ") +
                     QString::fromLocal8Bit(listener->readAllStandardError() + warmUps[i]->readAllStandardError());
            return false;
        }
    }
    return true;
}

// May be called repeatedly. FDaemon is created only after FFolder is set, so the early return also
// keeps removeRecursively from an empty path, which QDir takes as the current directory. The
// folder goes last because the daemon's log and socket are in it.
void TTestSoundServer::End()
{
    for (QProcess* listener : FListeners)
        endProcess(listener);
    FListeners.clear();
    if (!FDaemon)
        return;
    QProcess* daemon = FDaemon;
    FDaemon = nullptr;
    FStarted = false;
    endProcess(daemon);
    QDir(FFolder).removeRecursively();
}

QString TTestSoundServer::Pactl(const QStringList& arguments, bool* ok) const
{
    // Blocks for up to ten seconds after the start; a pactl still running then is killed as p goes
    // out of scope. The exit code means something only after a normal exit, hence both checks.
    // Output is returned even on failure, so callers that depend on it look at ok.
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral("pactl"), arguments);
    const bool done = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

namespace {
int64_t firstChannelVolume(const QString& text)
{
    // In "Volume: front-left: 32768 /  50%" the first colon is followed by a letter and does not
    // match; the second gives 32768. The slash rules out other numbers after a colon.
    static const QRegularExpression re(QStringLiteral(":\\s*(\\d+)\\s*/"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}
}  // namespace

int64_t TTestSoundServer::SinkVolume(const QString& sink) const
{
    bool ok = false;
    const QString out = Pactl({QStringLiteral("get-sink-volume"), sink}, &ok);
    return ok ? firstChannelVolume(out) : -1;
}

int64_t TTestSoundServer::SourceVolume(const QString& source) const
{
    bool ok = false;
    const QString out = Pactl({QStringLiteral("get-source-volume"), source}, &ok);
    return ok ? firstChannelVolume(out) : -1;
}

int TTestSoundServer::LoadNullSink(const QString& name, const QString& description, bool forPlaying)
{
    bool ok = false;
    // The description's blanks stay inside its argument.
    const QString out =
        Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
               QStringLiteral("sink_properties=\"device.description='%1'\"").arg(description)},
              &ok);
    if (!ok)
        return -1;
    // pactl prints the new module's index, the number that UnloadModule takes.
    return !forPlaying || Listen({name}) ? out.toInt() : -1;
}

bool TTestSoundServer::UnloadModule(int index) const
{
    bool ok = false;
    Pactl({QStringLiteral("unload-module"), QString::number(index)}, &ok);
    return ok;
}

int TTestSoundServer::RecordStreamCount() const
{
    // Index, source, client, driver, format; the microphone's own stream on
    // the monitor belongs to no client ("-").
    const QString out = Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    // The client is the third tab-separated field, value(2). If pactl fails without output, the
    // count is 0.
    int count = 0;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.split(QLatin1Char('\t')).value(2) != QLatin1String("-"))
            ++count;
    return count;
}

TTestSoundServer::TMonitorRecording::TMonitorRecording() = default;

TTestSoundServer::TMonitorRecording::~TMonitorRecording() { Stop(); }

bool TTestSoundServer::TMonitorRecording::Start(const QString& sink, const QString& rawFile)
{
    // Ends an earlier recording, so one object can record several times in turn.
    Stop();
    const TTestSoundServer& server = Instance();
    // Taken before parec starts, as its stream is recognised by the count going up: with two
    // listeners open this is 2, and the wait below lasts until it is 3.
    const int before = server.RecordStreamCount();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessEnvironment(server.Environment());
    FProcess->setStandardOutputFile(rawFile);
    FProcess->start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--format=s16le"),
                     QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                     QStringLiteral("--latency-msec=10")});
    if (!FProcess->waitForStarted(10000)) {
        FError = QStringLiteral("parec did not start: ") + FProcess->errorString();
        return false;
    }
    // An early exit of parec ends the wait too, so the state is tested again to tell it from
    // success. After a failure FProcess stays set, and Stop or the destructor clears it up.
    if (!waitFor([&] { return server.RecordStreamCount() > before || FProcess->state() != QProcess::Running; },
                 10000) ||
        FProcess->state() != QProcess::Running) {
        FError = QStringLiteral("parec does not record: ") + QString::fromLocal8Bit(FProcess->readAllStandardError());
        return false;
    }
    return true;
}

void TTestSoundServer::TMonitorRecording::Stop()
{
    if (!FProcess)
        return;
    // endProcess deletes the object, so ownership has to be given up here; a further Stop then
    // finds FProcess empty.
    endProcess(FProcess.release());
}

double TTestSoundServer::SoxRms(const QString& file, bool raw)
{
    QStringList args;
    // A raw file has no header, so sox must be told the format, the same one
    // TMonitorRecording::Start asks of parec.
    if (raw)
        args << QStringLiteral("-t") << QStringLiteral("raw") << QStringLiteral("-r") << QStringLiteral("44100")
             << QStringLiteral("-e") << QStringLiteral("signed") << QStringLiteral("-b") << QStringLiteral("16")
             << QStringLiteral("-c") << QStringLiteral("1");
    args << file << QStringLiteral("-n") << QStringLiteral("stat");
    QProcess sox;
    sox.start(QStringLiteral("sox"), args);
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return -1;
    static const QRegularExpression re(QStringLiteral("RMS\\s+amplitude:\\s+([0-9.]+)"));
    // The stat effect reports on stderr, not on standard output. A line "RMS     amplitude:
    // 0.353553" gives 0.353553.
    const QRegularExpressionMatch m = re.match(QString::fromLocal8Bit(sox.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

std::vector<int16_t> TTestSoundServer::RawSamples(const QString& rawFile)
{
    QFile f(rawFile);
    std::vector<int16_t> samples;
    if (!f.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray bytes = f.readAll();
    // An odd last byte is dropped: 5 bytes make 2 samples. A file that cannot be opened gives an
    // empty vector, just as an empty file does.
    samples.resize(size_t(bytes.size() / 2));
    // Put together from little-endian bytes whatever the machine's own order: 0x34 0x12 becomes
    // 0x1234. The casts to uint8_t keep a low byte of 0x80 or more from spreading its sign into
    // the high one.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[qsizetype(2 * i)]) | (uint8_t(bytes[qsizetype(2 * i + 1)]) << 8));
    return samples;
}

int64_t TTestSoundServer::LoudMs(const std::vector<int16_t>& samples, double threshold)
{
    // 441 samples are 10 ms at 44100 Hz. An incomplete last block is left out: of 1000 samples two
    // blocks count, at most 20 ms.
    constexpr size_t block = 441;
    int64_t loud = 0;
    for (size_t i = 0; i + block <= samples.size(); i += block) {
        int peak = 0;
        for (size_t j = i; j < i + block; ++j)
            peak = std::max(peak, std::abs(int(samples[j])));
        // With a threshold of 0.1 the limit is 3276.8, so a peak of 3277 makes the block loud.
        // Loud blocks add up over the whole recording and need not be adjacent.
        if (peak > threshold * 32768)
            loud += 10;
    }
    return loud;
}

bool TTestSoundServer::WriteTone(const QString& file, double hertz, int64_t ms, double amplitude, uint16_t formatTag,
                                 uint16_t bits, uint32_t rate, uint16_t channels)
{
    const TWaveFormat format{formatTag, channels, rate, bits};
    // 250 ms at 44100 Hz are 11025 frames; a fraction of a frame is cut off.
    const int64_t frames = ms * rate / 1000;
    QByteArray data;
    data.reserve(qsizetype(frames * format.BytesPerFrame()));
    for (int64_t i = 0; i < frames; ++i) {
        // The phase comes from the frame number rather than a running sum, so rounding errors do
        // not build up in long tones.
        const double v = amplitude * std::sin(2 * M_PI * hertz * double(i) / rate);
        for (int c = 0; c < channels; ++c) {
            // Float samples take four bytes whatever bits says, so a caller with this tag passes
            // 32.
            if (formatTag == WAVE_FORMAT_IEEE_FLOAT) {
                const float f = float(v);
                char b[4];
                std::memcpy(b, &f, 4);
                data.append(b, 4);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned around 128: 1 becomes 255, 0 becomes 128, -1
                // becomes 1. The amplitude has to stay within 0 to 1 for integer formats, since a
                // larger value would not fit the sample.
                data.append(char(uint8_t(std::lround(128 + 127 * v))));
            } else {
                // Every other case is written as 16-bit little-endian; 0.5 becomes 16384.
                const int16_t x = int16_t(std::lround(32767 * v));
                data.append(char(x & 0xFF)).append(char((x >> 8) & 0xFF));
            }
        }
    }
    // An exception from the writer turns into false, so callers have one kind of failure to check.
    try {
        TWaveWriter writer;
        writer.Open(file, format);
        return writer.Write(data.constData(), data.size());
    } catch (...) {
        return false;
    }
}
