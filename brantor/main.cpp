// Brantor: keys CW for Kavro3 on a line of a serial port handed over to it
// or on a parallel-port pin. No window: it takes Kavro3's commands on the
// channel named after its own program path and the text to key from the
// shared text map, and ends at the channel's close request, when Kavro3's
// process is gone, or on SIGTERM, every line let go first.
#include "BrantorCore.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/DescriptorPass.h"
#include "Utils/net/DrivenProgram.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/net/SharedTextMap.h"
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brantor"));
    SetHandOffGatedByState(false);
    QuitOnTerminateSignals(app);

    const QString channel = IPCChannelName(QCoreApplication::applicationFilePath());
    TSharedTextMap map(channel);
    // Listening before the channel announces: Kavro3 hands ports over at once.
    TDescriptorReceiver descriptors(channel);
    std::unique_ptr<TIPCClientZr> client;

    TBrantorEnvironment env;
    env.TakeMap = [&map](QString& text) { return map.Take(text, 1); };
    env.WriteMap = [&map](const QString& text) { return map.Write(text, 1); };
    env.OwnsDescriptor = [&descriptors](int fd) { return descriptors.Owns(fd); };
    env.Report = [&client](const QString& text) {
        std::fprintf(stderr, "Brantor: %s\n", qPrintable(text));
        std::fflush(stderr);
        if (client)
            client->WriteString(QStringLiteral("MESSAGE:") + text);
    };
    TBrantorCore core(env);
    descriptors.OnClosing = [&core](int fd) { core.DescriptorClosing(fd); };

    // The map is polled every millisecond while the keyer wants text (from
    // the start of a character that was the last one waiting until the
    // next is taken) and until "(R" is written, else not at all.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    auto followPolling = [&] {
        if (core.Polling() && !poll.isActive())
            poll.start();
        else if (!core.Polling() && poll.isActive())
            poll.stop();
    };
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        core.PollMap();
        followPolling();
    });
    core.OnFinishedFromKeyer = [&](uint64_t transmission) {
        QMetaObject::invokeMethod(
            &app,
            [&, transmission] {
                core.TransmissionFinished(transmission);
                followPolling();
            },
            Qt::QueuedConnection);
    };

    core.OnWantsTextFromKeyer = [&] { QMetaObject::invokeMethod(&app, followPolling, Qt::QueuedConnection); };

    client = std::make_unique<TIPCClientZr>(channel);
    if (client->RemoteHandle() == 0 || !map.IsOpen() || !descriptors.IsListening())
        return 2;  // no owner to key for (reported by the channel or the map)
    client->OnReadEvent = [&](TIPCCustomZr*, const QString& text) {
        core.HandleCommand(text);
        followPolling();
    };
    client->OnCloseOwnerApp = [](TIPCCustomZr* sender) {
        sender->OnReadEvent = nullptr;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    QuitWhenProcessEnds(app, pid_t(WindowHandleProcessId(client->RemoteHandle())));

    const int result = app.exec();
    poll.stop();
    core.ReleaseAll();
    client.reset();
    return result;
}
