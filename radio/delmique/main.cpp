// Delmique: records the sound input into a dated WAV file and plays the
// last recording, driven by Kavro3's recorder panel over the channel named
// after its own program path. Commands "REC", "PLAY", "STOP", "PAUSE";
// replies "RecorderActivate", "RecorderDeactivate", "PlayerActivate",
// "PlayerDeactivate". It ends at the channel's close request, when its
// owner's process is gone, or on SIGTERM.
//
// Arguments: --folder <recordings folder> (default: the current folder),
// --input <device name>, --output <device name> (default: the system's).
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/media/WavePlayer.h"
#include "Utils/media/WaveRecorder.h"
#include "Utils/net/DrivenProgram.h"
#include "Utils/net/IPCServerZr.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

namespace {
QString argument(const QStringList& args, const char* name)
{
    const qsizetype i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

void report(const QString& text)
{
    std::fprintf(stderr, "Delmique: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// The newest recording of the folder; empty when there is none.
QString newestRecording(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Delmique"));
    SetHandOffGatedByState(false);
    QuitOnTerminateSignals(app);
    const QStringList args = app.arguments();
    QString folder = argument(args, "--folder");
    if (folder.isEmpty())
        folder = QDir::currentPath();
    QDir().mkpath(folder);
    const QString input = argument(args, "--input"), output = argument(args, "--output");

    auto client = std::make_unique<TIPCClientZr>(IPCChannelName(QCoreApplication::applicationFilePath()));
    if (client->RemoteHandle() == 0)
        return 2;  // nobody to record for
    auto reply = [&client](const char* text) { client->WriteString(QLatin1String(text)); };

    TWavePlayer player;
    TWaveRecorder recorder;
    if (!input.isEmpty() && !recorder.SetDeviceByName(input))
        report(QStringLiteral("no input device ") + input);
    if (!output.isEmpty() && !player.SetDeviceByName(output))
        report(QStringLiteral("no output device ") + output);
    recorder.OnStart = [&] { reply("RecorderActivate"); };
    recorder.OnStop = [&] { reply("RecorderDeactivate"); };
    player.OnStart = [&] { reply("PlayerActivate"); };
    player.OnStop = [&] { reply("PlayerDeactivate"); };
    QString last;

    client->OnReadEvent = [&](TIPCCustomZr*, const QString& text) {
        const QString command = text.trimmed().toUpper();
        if (command == QLatin1String("REC")) {
            player.Stop();
            if (recorder.Recording())
                return;
            const QString name = QDir(folder).filePath(
                QStringLiteral("Rec_") + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyy_HHmmss")) +
                QStringLiteral(".wav"));
            try {
                recorder.Record(name);
                last = name;
            } catch (const std::exception& e) {
                report(ExceptionMessage(e));
                reply("RecorderDeactivate");
            }
        } else if (command == QLatin1String("PLAY")) {
            recorder.Stop();
            if (player.Playing())
                return;
            const QString file = !last.isEmpty() && QFileInfo::exists(last) ? last : newestRecording(folder);
            try {
                if (file.isEmpty())
                    throw EZrException(QStringLiteral("nothing recorded yet"));
                player.Play(file);
            } catch (const std::exception& e) {
                report(ExceptionMessage(e));
                reply("PlayerDeactivate");  // the panel switches transmit off again
            }
        } else if (command == QLatin1String("STOP")) {
            recorder.Stop();
            player.Stop();
        } else if (command == QLatin1String("PAUSE")) {
            for (TSoundStream* s : {static_cast<TSoundStream*>(&recorder), static_cast<TSoundStream*>(&player)})
                if (s->Active())
                    s->Paused() ? s->Resume() : s->Pause();
        }
    };
    client->OnCloseOwnerApp = [](TIPCCustomZr* sender) {
        sender->OnReadEvent = nullptr;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    QuitWhenProcessEnds(app, pid_t(WindowHandleProcessId(client->RemoteHandle())));
    const int result = app.exec();
    recorder.OnStop = nullptr;
    player.OnStop = nullptr;
    recorder.Stop();
    player.Stop();
    client.reset();
    return result;
}
