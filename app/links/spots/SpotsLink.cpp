/*
 * Owns the Norwick form and ties its life to the main form's hooks, which create it, connect it,
 * pause it and free it. Creating the form also fills the hooks through which the spot server link,
 * the log, the broadcasts and the menu commands act on it; freeing it empties them again. These
 * handlers go through FormPointer() and test it, so a call made without a form does nothing.
 * Separately, SpotRecolouring supplies a log listener that keeps the spot colours in step with
 * logged, changed and deleted contacts.
 */
#include "SpotsLink.h"
#include "app/links/program/BroadcastTargets.h"
#include "app/window/MainCommands.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "log/LogHooks.h"
#include "log/LogListener.h"
#include "log/StatisticRebuild.h"
#include "exchange/ExchangeHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/window/NorwickSettingsWindow.h"
#include "controls/Language.h"
#include "controls/SaveRestoreFormUnit.h"
#include "spots/norwick/SpotServerLink.h"
#include "spots/norwick/TciPanorama.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QPointer>

namespace {

// This is a plain pointer that does not clear itself, so whoever deletes the form must also set it
// to null, as FreeNorwickForm does.
TNorwickForm*& FormPointer()
{
    static TNorwickForm* form = nullptr;
    return form;
}

void RecolourAll()
{
    if (TNorwickForm* form = FormPointer())
        form->RecalcColorForSpots(QString());
}

void RecolourCountry(const QString& country)
{
    if (TNorwickForm* form = FormPointer())
        form->RecalcColorForSpots(country);
}

// The window deletes itself on closing, which turns this pointer null, and the next opening then
// builds a new one. While it is open, the same window is shown and raised again.
QPointer<TNorwickSettingsWindow>& SettingsWindow()
{
    static QPointer<TNorwickSettingsWindow> window;
    return window;
}

// "Spot machine setup": the settings window, modal, its item ticked while
// it is open.
void OpenSettingsWindow(QAction* item)
{
    TNorwickForm* form = FormPointer();
    if (!form)
        return;
    QPointer<TNorwickSettingsWindow>& window = SettingsWindow();
    if (!window) {
        window = new TNorwickSettingsWindow(*form);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowModality(Qt::ApplicationModal);
        // The item is held weakly, because the close handler may run after the menu item has gone.
        // The handler is set only when the window is built, so it unticks the item that opened it
        // then.
        QPointer<QAction> action(item);
        window->OnFormClose = [action] {
            if (action)
                action->setChecked(false);
        };
        // In the program's language, as the windows opened later are.
        if (!LanguageFilePath().isEmpty())
            TranslateComponent(window, LanguageFilePath(), true);
    }
    window->FormShow();
    // Without a place of its own it goes beside the program's windows, on
    // the screen (the window manager's choice ran off the screen's foot).
    if (!FormHasStoredPlace(window)) {
        // The item may be null or have a parent that is not a widget; PlaceNewForm then gets no
        // owner window.
        auto* owner = item ? qobject_cast<QWidget*>(item->parent()) : nullptr;
        PlaceNewForm(window, owner ? owner->window() : nullptr);
    }
    window->show();
    window->raise();
    // show() returns at once even for an application-modal window, so the tick is set while the
    // window is open and OnFormClose takes it off later.
    if (item && item->isCheckable())
        item->setChecked(true);
}

}  // namespace

void InsertLocalSpot(const QString& call, const QString& mode, uint64_t freqHz)
{
    // The text "Local spot" goes in the spotter's place and the info stays empty; compare the
    // argument order in OnInsertToSpot below.
    if (TNorwickForm* n = NorwickForm())
        n->InsertToSpot(call, mode, 5, QString(), QStringLiteral("Local spot"), freqHz);
}

TNorwickForm* NorwickForm()
{
    return FormPointer();
}

TLogListener SpotRecolouring()
{
    TLogListener l;
    l.Posted = [](const TLogPosted& p) {
        // The contest test comes first, so with a contest open even a deletion recolours by
        // RecolourAll instead of by country.
        if (StationHooks().ContestOpen && StationHooks().ContestOpen()) {
            RecolourAll();
        } else if (p.Kind == TLogPosted::TKind::Deleted) {
            RecolourCountry(p.PreviousCountry);
        } else {
            // A changed contact can affect two countries. If its country goes from A to B, B is
            // recoloured first and then A; if it stays A, the second pass is skipped, as it is
            // when there is no previous country.
            const QString country = p.Value(QStringLiteral("Country")).toString();
            RecolourCountry(country);
            if (!p.PreviousCountry.isEmpty() && p.PreviousCountry != country)
                RecolourCountry(p.PreviousCountry);
        }
    };
    return l;
}

void InstallSpotsLink()
{
    TMainFormHooks& hooks = MainFormHooks();
    // A view's language: the open settings window takes its English texts
    // back, then the new file's.
    hooks.TranslateNorwickForm = [](const QString& file) {
        // The original texts must come back before the new file is applied, since the window may
        // already show another language. A window that is not open needs nothing here: it is
        // translated when it is built.
        if (TNorwickSettingsWindow* window = SettingsWindow()) {
            RestoreOriginalTexts(window);
            TranslateComponent(window, file, true);
        }
    };
    // The pointer is set before the hooks are filled, so they find the form from their first call.
    // An earlier form must have been freed before this runs again, because the pointer is simply
    // overwritten.
    hooks.CreateNorwickForm = [] {
        auto* form = new TNorwickForm();
        FormPointer() = form;
        TSpotServerLinkHooks& link = SpotServerLinkHooks();
        link.StatusBarWrite = [](const QString& text) {
            if (TNorwickForm* f = FormPointer())
                f->StatusBarWrite(text);
        };
        link.SetSkimmerSpot = [](const QString& call, int64_t freqHz) {
            if (TNorwickForm* f = FormPointer())
                f->SetSkimmerSpot(call, freqHz);
        };
        link.ShowSkimmerMenu = [](const QString& call, int x, int y) {
            if (TNorwickForm* f = FormPointer())
                f->ShowSkimmerMenu(call, x, y);
        };
        // The broadcast passes the spotter before the info, while InsertToSpot takes the info
        // before the spotter, so the two are swapped on the way. The handler is set only if the
        // broadcast targets already exist at this point.
        if (TLogBroadcastTargets* targets = BroadcastTargets())
            targets->OnInsertToSpot = [](const QString& call, const QString& mode, uint64_t freqHz,
                                         const QString& spotterCall, const QString& info, uint8_t source) {
                if (TNorwickForm* f = FormPointer())
                    f->InsertToSpot(call, mode, source, info, spotterCall, freqHz);
            };
        StatisticRebuildHooks().RecalcColorForSpots = RecolourAll;
        MainCommandHooks().RecolourAllSpots = RecolourAll;  // "Clear log"
        SetOnSelectedCallsReloaded(RecolourAll);
        // A log or database switch: the spots rated against the old log go.
        LogHooks().SpotMachineryCloseConnection = [] {
            // The connection is closed before the two lists are emptied. Connecting again is left
            // to SpotMachineryReconnect.
            if (TNorwickForm* f = FormPointer()) {
                f->CloseConnect();
                f->ClearSpots();
                f->ClearAlarmSpots();
            }
        };
        LogHooks().SpotMachineryReconnect = [] {
            if (TNorwickForm* f = FormPointer())
                f->RequestToConnect();
        };
        InstallTciSpotHooks();
    };
    RegisterMainMenuCommand(QStringLiteral("SpotMachineSetupMenu"), OpenSettingsWindow);
    // At start-up the spots connect; on later view loads only when linked
    // to views.
    hooks.ConnectSpots = [] {
        // The flag lasts for the whole run of the program and is not reset when the form is freed.
        // The first call with a form connects in any case; the second and later ones connect only
        // if LinkToViews() is true. A call without a form returns before the flag is set, so it
        // does not use up the start-up connection.
        static bool started = false;
        TNorwickForm* form = FormPointer();
        if (!form)
            return;
        form->InitSpotsData();
        if (!started || form->LinkToViews())
            form->RequestToConnect();
        started = true;
        // This also ends the pause that CloseViewSpots sets when the spots are not linked to
        // views.
        form->SetShowSpotOnWindows(true);
    };
    // A view closes: linked to views, the connection goes with it; else
    // the spots only pause until the next view connects them.
    hooks.CloseViewSpots = [] {
        if (TNorwickForm* form = FormPointer()) {
            if (form->LinkToViews())
                form->CloseConnect();
            else
                form->SetShowSpotOnWindows(false);
        }
    };
    // Unlike CloseViewSpots, this closes the connection whether or not the spots are linked to
    // views.
    hooks.CloseSpotConnection = [] {
        if (TNorwickForm* form = FormPointer())
            form->CloseConnect();
    };
    hooks.FreeNorwickForm = [] {
        // The settings window goes first because it was built on a reference to the form. The
        // hooks are emptied before the form is deleted, since FormPointer() still points to it
        // while its destructor runs and a handler would pass its null test. Deleting is harmless
        // when either pointer is null. A hook added to CreateNorwickForm needs its reset here too.
        delete SettingsWindow().data();
        RemoveTciSpotHooks();
        LogHooks().SpotMachineryCloseConnection = nullptr;
        LogHooks().SpotMachineryReconnect = nullptr;
        SetOnSelectedCallsReloaded({});
        StatisticRebuildHooks().RecalcColorForSpots = nullptr;
        MainCommandHooks().RecolourAllSpots = nullptr;
        SpotServerLinkHooks().StatusBarWrite = nullptr;
        SpotServerLinkHooks().SetSkimmerSpot = nullptr;
        SpotServerLinkHooks().ShowSkimmerMenu = nullptr;
        if (TLogBroadcastTargets* targets = BroadcastTargets())
            targets->OnInsertToSpot = nullptr;
        delete FormPointer();
        FormPointer() = nullptr;
    };
}
