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
#include "Utils/net/IPCServerZr.h"
#include "Utils/net/SharedTextMap.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int gSignalPipe[2] = {-1, -1};

void OnTerminateSignal(int)
{
    const char c = 1;
    (void)!write(gSignalPipe[1], &c, 1);
}

void watchSignals(QCoreApplication& app)
{
    if (pipe(gSignalPipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
}

// Ends the program when the process `pid` ends: a pidfd becomes readable
// then (nothing is polled); without pidfds, a check every second.
void watchOwner(QCoreApplication& app, pid_t pid)
{
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        return;
    }
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [pid] {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            QCoreApplication::quit();
    });
    timer->start(1000);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brantor"));
    SetHandOffGatedByState(false);
    watchSignals(app);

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
    watchOwner(app, pid_t(WindowHandleProcessId(client->RemoteHandle())));

    const int result = app.exec();
    poll.stop();
    core.ReleaseAll();
    client.reset();
    return result;
}
