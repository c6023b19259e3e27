// Plays MMTTY over the message layer for the engine tests. Argument: the
// window handle to post to. Prints "HANDLE <own handle>" first, then
// "MSG <wParam> <lParam>" for every "MMTTY" message it receives. Reads
// commands from stdin, one a line: "ANNOUNCE" posts $8000 with its own
// handle, "POST <wParam> <lParam>" posts that (numbers in C syntax).
// Ends when stdin closes.
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetHandOffGatedByState(false);
    if (argc < 2)
        return 2;
    const auto target = static_cast<HWNDZr>(QByteArray(argv[1]).toULong());
    const uint32_t mmtty = RegisterWindowMessageZr(QStringLiteral("MMTTY"));
    TZrMessageWindow window;
    window.OnMessage = [mmtty](uint32_t msg, intptr_t wParam, intptr_t lParam) -> intptr_t {
        if (msg == mmtty) {
            std::printf("MSG %lld %lld\n", static_cast<long long>(wParam), static_cast<long long>(lParam));
            std::fflush(stdout);
        }
        return 0;
    };
    const HWNDZr own = window.Handle();
    if (own == 0)
        return 3;
    std::printf("HANDLE %u\n", own);
    std::fflush(stdout);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buf, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "ANNOUNCE") {
                PostMessageToHandle(target, mmtty, 0x8000, static_cast<intptr_t>(own));
            } else if (words.value(0) == "POST" && words.size() == 3) {
                const long long w = words[1].toLongLong(nullptr, 0), l = words[2].toLongLong(nullptr, 0);
                PostMessageToHandle(target, mmtty, static_cast<intptr_t>(w), static_cast<intptr_t>(l));
            }
        }
    });
    // Ends by itself when the test is gone.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
