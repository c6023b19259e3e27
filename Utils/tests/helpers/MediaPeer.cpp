// A second process for the sound tests.
//   record <file> <device name> [max bytes]  records the device into the
//       file and prints "RECORDING" after the first block is in the file;
//       runs until it is killed (or 120 s have passed). With a size, files
//       may grow to that many bytes only (as a full disk): the recorder's
//       stop is printed as "STOPPED <reason>" and the peer ends.
//   mixer <device name>  selects an output mixer by name from a settings
//       file, as a window does, and prints what it got and every box shown;
//       the tests run it without a sound server.
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/media/WaveRecorder.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/ZrIniFile.h"
#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

int record(const QString& file, const QString& device, qint64 maxBytes)
{
    if (maxBytes > 0) {
        const rlimit limit{rlim_t(maxBytes), rlim_t(maxBytes)};
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    TWaveRecorder recorder;
    if (!recorder.SetDeviceByName(device)) {
        std::printf("NO DEVICE\n");
        return 2;
    }
    bool told = false;
    recorder.OnLevel = [&](int64_t positionMs, double) {
        if (!told && positionMs > 0) {
            told = true;
            std::printf("RECORDING\n");
            std::fflush(stdout);
        }
    };
    recorder.OnStop = [&] {
        std::printf("STOPPED %s\n", qPrintable(recorder.Error()));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    try {
        recorder.Record(file);
    } catch (const EZrException& e) {
        std::printf("FAILED %s\n", qPrintable(e.Message()));
        return 3;
    }
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return QCoreApplication::exec();
}

int mixer(const QString& device)
{
    SetMsgPresenter([](const QString& text, const QString& caption, uint32_t flags) {
        // The box's own text, without the program's name above it.
        std::printf("MSG %s|%s\n", qPrintable(text.section(QLatin1Char('\n'), -1)), qPrintable(caption));
        return DefaultButtonResult(flags);
    });
    QTemporaryDir folder;
    TZrIniFile ini(folder.filePath(QStringLiteral("view.ini")));
    ini.WriteString(QStringLiteral("VoiceForm"), QStringLiteral("TXSoundDevice"), device);
    QSlider bar;
    TZrMixer m(nullptr, sdOutput);
    m.SetVolumeTrackBar(&bar);
    const bool selected = SelectMixerFromIni(m, sdOutput, ini, QStringLiteral("VoiceForm"),
                                             QStringLiteral("TXSoundDevice"), device, QStringLiteral("TXLineDevice"));
    std::printf("SELECT %d ACTIVE %d ID %d BAR %d\n", selected, m.MixerActive(), m.MixerId(), bar.isEnabled());
    const bool byId = m.SetMixerId(0);
    std::printf("SETMIXERID %d ACTIVE %d VOLUME %d\n", byId, m.MixerActive(), m.GetVolume());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("record"))
        return record(args[2], args[3], args.value(4).toLongLong());
    if (args.size() == 3 && args[1] == QLatin1String("mixer"))
        return mixer(args[2]);
    std::printf("usage: record <file> <device> [max bytes] | mixer <device>\n");
    return 1;
}
