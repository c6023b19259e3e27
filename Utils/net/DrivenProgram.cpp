/*
 * Ends the event loop of a program on SIGTERM or SIGINT, or when another process ends, by turning
 * each event into a readable descriptor or a timer tick.
 */
#include "DrivenProgram.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int gTerminatePipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    // Few calls are allowed in a signal handler; write is one, quit() is not, so the notifier on
    // the pipe's other end calls it.
    const char c = 1;
    (void)!write(gTerminatePipe[1], &c, 1);
}
}  // namespace

void QuitOnTerminateSignals(QCoreApplication& app)
{
    if (pipe(gTerminatePipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    auto* notifier = new QSocketNotifier(gTerminatePipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
}

void QuitWhenProcessEnds(QCoreApplication& app, pid_t pid)
{
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        return;
    }
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [pid] {
        // Signal 0 only tests for existence; an EPERM failure means the process still runs.
        if (kill(pid, 0) != 0 && errno == ESRCH)
            QCoreApplication::quit();
    });
    timer->start(1000);
}
