// A Qt program on X11 for the hot-key test: grabs the program's hot keys
// through the application's X display and native event filter, prints
// "READY" and then one line per hot key that reached it (its id), and
// "KEY <key>" for each key its own window got, "FOCUS IN" / "FOCUS OUT"
// when Qt sees its window take or lose the keyboard. Ends when its standard
// input closes.
#include "app/online/X11Compositor.h"
#include "app/window/GlobalHotKeys.h"
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSocketNotifier>
#include <QWindow>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {
class TKeyWindow : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Control || e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt || e->key() == Qt::Key_Meta)
            return;
        std::printf("KEY %s\n", QKeySequence(e->keyCombination()).toString().toUtf8().constData());
        std::fflush(stdout);
    }
};
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TKeyWindow window;
    window.setWindowTitle(QStringLiteral("Hot keys"));
    window.show();
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [](QWindow* w) {
        std::printf(w ? "FOCUS IN\n" : "FOCUS OUT\n");
        std::fflush(stdout);
    });
    InstallX11HotKeyFilter([](const QString& id) {
        std::printf("%s\n", id.toUtf8().constData());
        std::fflush(stdout);
    });
    QStringList ids = {QStringLiteral("27"), QStringLiteral("107")};
    for (int code = 112; code <= 123; ++code)
        ids << QString::number(code);
    for (const char* prefix : {"cVK_F", "aVK_F"})
        for (int n = 1; n <= 12; ++n)
            ids << QString::fromLatin1(prefix) + QString::number(n);
    const int grabbed = ApplicationX11HotKeys().Grab(ApplicationX11Display(), ids);
    std::printf("READY %d\n", grabbed);
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            ApplicationX11HotKeys().Release();
            app.quit();
        }
    });
    return app.exec();
}
