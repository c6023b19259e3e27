// Lisvarn: the editor of Kavro3's language files.
#include "translate/window/MainForm.h"
#include "Utils/core/Utils_Thread.h"
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

// Starts the Qt application, centres the one main window in the primary screen's available area
// and runs the event loop, whose result becomes the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lisvarn"));
    SetHandOffGatedByState(false);
    TMainForm form;
    if (QScreen* s = QGuiApplication::primaryScreen())
        form.move(s->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
