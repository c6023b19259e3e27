/*
 * Connects the contest window's F keys, macro file and multiplier window to the main program
 * through hooks that look the window up when called, and stops the contest information thread when
 * the application quits.
 */
#include "ContestToolsLink.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainForm.h"
#include "contest/ContestInfoLine.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestMults.h"
#include "Utils/settings/ZrIniFile.h"
#include <QApplication>

void InstallContestToolsLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    ContestMacrosHooks().CWMacrosFile = [main] { return main->CWMacrosIni.get(); };
    THotKeyWindows& keys = HotKeyWindows();
    keys.Contest.Window = []() -> QWidget* { return TContestMainForm::Instance(); };
    keys.ContestFButtonClick = [](int n) {
        if (TContestMacros* m = ContestMacrosOf(TContestMainForm::Instance()))
            m->F_ButtonClick(n);
    };
    RegisterFormClass(QStringLiteral("TContestMultForm"), [](QWidget* owner) -> QWidget* {
        // An existing window is handed back as it is, and the new owner is then ignored; the tool
        // flag is set just at creation.
        if (TContestMultForm* w = TContestMultForm::Instance())
            return w;
        auto* w = new TContestMultForm(owner);
        w->setWindowFlag(Qt::Tool);
        return w;
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FreeContestMainThread(); });
}
