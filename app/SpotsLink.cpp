/*
 * Ties the spots window to the main window's life cycle: one hook makes it and points the skimmer,
 * broadcast and statistics callbacks at it, others connect and disconnect it, and the last clears
 * those callbacks and deletes it. The callbacks reach the window through a shared static pointer
 * read at each call, so they do nothing while it is null.
 */
#include "SpotsLink.h"
#include "BroadcastTargets.h"
#include "MainFormHooks.h"
#include "app/log/StatisticRebuild.h"
#include "spots/NorwickForm.h"
#include "spots/SpotServerLink.h"
#include "Utils/station/FndCall.h"

namespace {

TNorwickForm*& FormPointer()
{
    // Returned by reference, so the create and free hooks can change the pointer that the other
    // functions read.
    static TNorwickForm* form = nullptr;
    return form;
}

void SetShowSpots(bool show)
{
    if (TNorwickForm* form = FormPointer())
        form->SetShowSpotOnWindows(show);
}

void RecolourAll()
{
    if (TNorwickForm* form = FormPointer())
        form->RecalcColorForSpots(QString());
}

}  // namespace

TNorwickForm* NorwickForm()
{
    return FormPointer();
}

void InstallSpotsLink()
{
    TMainFormHooks& hooks = MainFormHooks();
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
        // The broadcast gives the frequency before spotter, info and source, while InsertToSpot()
        // takes source, info, spotter and then frequency, so the arguments are reordered by hand.
        if (TLogBroadcastTargets* targets = BroadcastTargets())
            targets->OnInsertToSpot = [](const QString& call, const QString& mode, uint64_t freqHz,
                                         const QString& spotterCall, const QString& info, uint8_t source) {
                if (TNorwickForm* f = FormPointer())
                    f->InsertToSpot(call, mode, source, info, spotterCall, freqHz);
            };
        StatisticRebuildHooks().SetShowSpotOnWindows = SetShowSpots;
        StatisticRebuildHooks().RecalcColorForSpots = RecolourAll;
        SetOnSelectedCallsReloaded(RecolourAll);
    };
    // At start-up the spots connect; on later view loads only when linked
    // to views.
    hooks.ConnectSpots = [] {
        // Freeing the window does not reset this flag, so a window made later in the same run
        // connects only when LinkToViews() is true.
        static bool started = false;
        TNorwickForm* form = FormPointer();
        if (!form)
            return;
        form->InitSpotsData();
        if (!started || form->LinkToViews())
            form->RequestToConnect();
        started = true;
        form->SetShowSpotOnWindows(true);
    };
    hooks.CloseSpotConnection = [] {
        if (TNorwickForm* form = FormPointer())
            form->CloseConnect();
    };
    hooks.FreeNorwickForm = [] {
        // The callbacks are cleared before the delete, because the shared pointer still holds the
        // window while its destructor runs and a call would reach it half destroyed.
        SetOnSelectedCallsReloaded({});
        StatisticRebuildHooks().SetShowSpotOnWindows = nullptr;
        StatisticRebuildHooks().RecalcColorForSpots = nullptr;
        SpotServerLinkHooks().StatusBarWrite = nullptr;
        SpotServerLinkHooks().SetSkimmerSpot = nullptr;
        SpotServerLinkHooks().ShowSkimmerMenu = nullptr;
        if (TLogBroadcastTargets* targets = BroadcastTargets())
            targets->OnInsertToSpot = nullptr;
        delete FormPointer();
        FormPointer() = nullptr;
    };
}
