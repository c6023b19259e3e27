/*
 * Gives the application timer and the clock window the same synchronize function, which reads the
 * server name from the settings at each check. The result text comes back through the report
 * function and is shown as a hint at the main window. UninstallClockLink takes that report away
 * before it frees the time thread.
 */
#include "ClockLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "qso/call/HintWindow.h"
#include "app/clock/ClockForm.h"
#include "app/clock/SntpClient.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {
// Gives an empty name when there is no settings file or no entry.
QString timeServer()
{
    const auto& main = StationHooks().MainIni;
    TZrIniFile* ini = main ? main() : nullptr;
    return ini ? ini->ReadString(QStringLiteral("Time"), QStringLiteral("URLServer"), QString()) : QString();
}

void synchronize() { SynchronizeTime(timeServer()); }
}  // namespace

void InstallClockLink(TMainForm& mainForm)
{
    // The QPointer turns null when the window is destroyed, so a report that comes later is
    // dropped.
    QPointer<TMainForm> main(&mainForm);
    if (mainForm.Timers)
        mainForm.Timers->OnTimeSynch = synchronize;
    // Shown one pixel above the main window's top-left corner for 3 s.
    SetSynchronizeTimeReport([main](const QString& text) {
        if (main)
            ShowHintWindow(main, main->frameGeometry().topLeft() - QPoint(0, 1), text, 3000, hpRightAbove);
    });
    RegisterFormClass(QStringLiteral("TClockForm"), [](QWidget* owner) -> QWidget* {
        // An existing clock window is handed back instead of making a second one.
        if (TClockForm* f = ClockForm())
            return f;
        const auto& mainIni = StationHooks().MainIni;
        TZrIniFile* ini = mainIni ? mainIni() : nullptr;
        const QString skin = ini ? ini->ReadString(QStringLiteral("Clock"), QStringLiteral("Skin"), QStringLiteral("Default"))
                                 : QStringLiteral("Default");
        // The skin is a folder name of Skins/, never a path out of it.
        auto* form = new TClockForm(owner, QCoreApplication::applicationDirPath() + QStringLiteral("/Skins/") + QFileInfo(skin).fileName() + u'/',
                                    StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
        form->OnSynchronize = synchronize;
        // Asked from the menu at each call, so the clock follows the item's present state; a
        // missing menu or item counts as not locked.
        form->WindowsLocked = [] {
            const QAction* lock = MainMenu() ? MainMenu()->Item(QStringLiteral("LockWindowsMenu")) : nullptr;
            return lock && lock->isChecked();
        };
        return form;
    });
}

void UninstallClockLink()
{
    SetSynchronizeTimeReport({});
    FreeSynchronizeTimeThread();
}
