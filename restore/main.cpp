// Dunmere: restores the files of a Kavro3 zip backup.
#include "restore/window/MainForm.h"
#include "Utils/core/Utils_Thread.h"
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dunmere"));
    SetHandOffGatedByState(false);
    TMainForm form;
    // The form is a local of main, so closing it must not delete it; its destructor runs when main
    // returns, before that of app, which was declared first.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    if (QScreen* s = QGuiApplication::primaryScreen())
        form.move(s->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
