/*
 * Registers factories for the telnet, send-spot and own-spots windows, and connects the band
 * review windows and the modal spot server editors to the hooks that open them. These windows are
 * built on the Norwick form, so their openers first ask for it and do nothing, or return null,
 * without it. The factories for the send-spot and own-spots windows also store the new window in a
 * static pointer, and the radio slots and the hot key reach it from there.
 */
#include "SpotWindowsLink.h"
#include "app/links/radio/RadioFanOut.h"
#include "SpotsLink.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainForm.h"
#include "spots/window/BandReviewForm.h"
#include "spots/window/ClusterHooks.h"
#include "contest/ContestMainForm.h"
#include <QLineEdit>
#include "spots/window/MySpotsForm.h"
#include "app/window/MainFormHooks.h"
#include <QMenu>
#include "spots/norwick/NorwickForm.h"
#include "spots/window/SendSpotForm.h"
#include "spots/cluster/TelnetForm.h"
#include "spots/cluster/TelnetEditForms.h"
#include "spots/cluster/SetupWWWClusterForm.h"
#include "spots/norwick/NorwickHooks.h"
#include "spots/norwick/SpotServerLink.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include "app/window/MainMenu.h"
#include <QAction>
#include <QPointer>

namespace {

// A QPointer turns null when the window is destroyed, so the hooks below can test it without being
// told that the window has closed.
QPointer<TSendSpotForm>& SendSpotWindow()
{
    static QPointer<TSendSpotForm> window;
    return window;
}

QPointer<TMySpotsForm>& MySpotsWindow()
{
    static QPointer<TMySpotsForm> window;
    return window;
}

}  // namespace

void InstallSpotWindowsLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    // The menu is searched for on each call, not once here, and the result is null when the main
    // form has no such child.
    BandReviewMenuHost() = [main] { return main->findChild<QMenu*>(QStringLiteral("BandReviewMenu")); };
    // One more band review window each time: from the menu and at a view load.
    const auto openNew = [main] {
        if (TNorwickForm* norwick = NorwickForm())
            OpenBandReviewWindow(*norwick, main);
    };
    main->SetMenuHandler(QStringLiteral("OpenBandReviewMenu"), openNew);
    RegisterMainMenuCommand(QStringLiteral("OpenBandReviewMenu"), [openNew](QAction*) { openNew(); });
    TMainFormHooks& hooks = MainFormHooks();
    hooks.SaveBandReviewWindows = [] { SaveBandReviewWindows(nullptr); };
    hooks.RestoreBandReviewWindows = [main] {
        if (TNorwickForm* norwick = NorwickForm())
            RestoreBandReviewWindows(*norwick, main, nullptr);
    };
    hooks.CloseBandReviewWindows = [] { CloseBandReviewWindows(nullptr); };
    ClusterHooks().BandReviewFontChanged = BandReviewWindowsFontChanged;
    // The note is read from the edit box at the time of the call; without a contest window or its
    // note box the text is empty.
    ClusterHooks().ContestNote = [] {
        TContestMainForm* w = TContestMainForm::Instance();
        return w && w->NoteEditContest ? w->NoteEditContest->text() : QString();
    };
    RadioWindowSlots().BandReview = BandReviewWindowsGlobalCatProc;

    RegisterFormClass(QStringLiteral("TTelnetForm"), [](QWidget* owner) -> QWidget* {
        // The constructor takes the Norwick form by reference, so it must exist before the window
        // is made. The caller has to accept null from this factory.
        TNorwickForm* norwick = NorwickForm();
        if (!norwick)
            return nullptr;
        auto* form = new TTelnetForm(*norwick, owner);
        // The lock state is read from the menu item whenever the window asks, so a later change of
        // the tick counts at once. Without the menu or the item, the windows count as unlocked.
        form->WindowsLocked = [] {
            const QAction* lock = MainMenu() ? MainMenu()->Item(QStringLiteral("LockWindowsMenu")) : nullptr;
            return lock && lock->isChecked();
        };
        return form;
    });
    RegisterFormClass(QStringLiteral("TSendSpotForm"), [](QWidget* owner) -> QWidget* {
        TNorwickForm* norwick = NorwickForm();
        if (!norwick)
            return nullptr;
        // The assignment stores the new window and also gives the return value. The hooks below
        // act only on the window stored last.
        return SendSpotWindow() = new TSendSpotForm(*norwick, owner);
    });
    RegisterFormClass(QStringLiteral("TMySpotsForm"), [](QWidget* owner) -> QWidget* {
        TNorwickForm* norwick = NorwickForm();
        if (!norwick)
            return nullptr;
        return MySpotsWindow() = new TMySpotsForm(*norwick, owner);
    });
    // The spot server window's editors, modal, for one editing run each.
    NorwickHooks().ShowTelnetServers = [](int connection) {
        // The editor lives on the stack and exec() returns only after it is closed, so nothing is
        // left to free. The active window becomes its parent.
        if (TNorwickForm* norwick = NorwickForm()) {
            TTelnetAddressForm form(norwick->DataFolder(), connection, QApplication::activeWindow());
            form.exec();
        }
    };
    NorwickHooks().ShowTelnetScripts = [](int connection) {
        if (TNorwickForm* norwick = NorwickForm()) {
            TScriptTableForm form(norwick->DataFolder(), connection, [](const QString& c) { SendCommandToSpotServer(c); },
                                  QApplication::activeWindow());
            form.exec();
        }
    };
    NorwickHooks().ShowWebClusterSetup = [] {
        TNorwickForm* norwick = NorwickForm();
        // This main is the settings file and hides the main form pointer of the same name outside;
        // the lambda captures nothing, so it could not use that one anyway. The editor takes the
        // file by reference, hence the test for null before it is built.
        TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        if (!norwick || !main)
            return;
        TSetupWWWClusterForm form(norwick->DataFolder(), *main, [](const QString& c) { SendCommandToSpotServer(c); },
                                  QApplication::activeWindow());
        form.exec();
    };
    HotKeyWindows().SendSpotSetSendVia = [](int choice) {
        if (TSendSpotForm* f = SendSpotWindow()) {
            // expandedTo takes the larger value of each dimension, so the window grows if needed
            // but never shrinks. For example, 300 x 200 with a hint of 340 x 180 becomes 340 x
            // 200.
            f->SetSendVia(choice);
            // The new caption may need more room than the window was given.
            f->resize(f->size().expandedTo(f->minimumSizeHint()));
        }
    };
    TRadioWindowSlots& radio = RadioWindowSlots();
    radio.SendSpotFreqKhz = [](double khz) {
        if (TSendSpotForm* f = SendSpotWindow())
            f->SetFreqKhz(khz);
    };
    radio.MySpots = [] {
        if (TMySpotsForm* f = MySpotsWindow())
            f->GlobalCatProc();
    };
}
