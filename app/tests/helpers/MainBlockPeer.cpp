// A main program for the main-block tests. Prints what a box would show
// ("MSG caption|text", CR LF as "\r\n"), "STARTED" once its window is made
// (and writes started-<pid> into the folder of its first argument),
// "FLASH" when a second start brought it forward. Reads commands from
// standard input: "QUIT" closes the window, "THROW" raises an exception in
// an event handler and prints "ALIVE" afterwards.
#include "app/window/MainBlock.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void onCommand(const QByteArray& command)
{
    if (command == "QUIT") {
        MainWindow()->close();
    } else if (command == "THROW") {
        QTimer::singleShot(0, [] { throw EZrException(QStringLiteral("handler failed")); });
        QTimer::singleShot(0, [] { say(QStringLiteral("ALIVE")); });
    }
}
}

int main(int argc, char** argv)
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    SetMsgPresenter([](const QString& text, const QString& caption, uint32_t) {
        QString t = text;
        say(QStringLiteral("MSG ") + caption + QLatin1Char('|') + t.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")));
        return IDOK;
    });
    TMainBlockHooks hooks;
    hooks.CreateMainWindow = [folder] {
        // A message before the window exists must not reach the hook.
        PostMessageZr(QCoreApplication::instance(), MyMessageToFlash, 0, 0);
        QCoreApplication::sendPostedEvents();
        auto* window = new QWidget;
        window->setWindowTitle(QStringLiteral("Kavro"));
        window->showMinimized();
        QFile mark(folder + QStringLiteral("/started-") + QString::number(QCoreApplication::applicationPid()));
        mark.open(QIODevice::WriteOnly);
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
        QObject::connect(input, &QSocketNotifier::activated, [input] {
            char line[64];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (n <= 0) {
                input->setEnabled(false);
                MainWindow()->close();  // the test has gone
                return;
            }
            for (const QByteArray& command : QByteArray(line, n).split('\n'))
                onCommand(command.trimmed());
        });
        say(QStringLiteral("STARTED minimized=%1").arg(window->isMinimized()));
        return window;
    };
    hooks.AppMessage = [](QObject*, TZrMessageEvent& message) {
        if (message.Msg != MyMessageToFlash)
            return false;
        say(QStringLiteral("FLASH minimized=%1").arg(MainWindow()->isMinimized()));
        return true;
    };
    return MainBlock(argc, argv, hooks);
}
