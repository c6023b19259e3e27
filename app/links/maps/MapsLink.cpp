/*
 * Joins the map windows to the rest of the program by filling hooks and registering window classes
 * by name. The current call and the QSO entry hand their target to ShowDXCallOnMaps, and
 * ForwardDXCall carries a target on to DX Atlas and HamCAP. Spots, spotters and selected QSOs go
 * into the object behind ShowCallToCallOnMaps(), while repainting is a hook of its own. The window
 * makers keep a plain pointer to the main window, so it must outlive their use.
 */
#include "MapsLink.h"
#include "app/links/spots/SpotsLink.h"
#include "MapProgramLinks.h"
#include "app/settings/SetupStatusPage.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "maps/AzimuthForm.h"
#include "maps/GlobeForm.h"
#include "maps/MapForm.h"
#include "maps/MapsData.h"
#include "maps/WWLocMapForm.h"
#include "maps/WorldData.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/grid/GridForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/NorwickHooks.h"

namespace {
// Registers one function that makes the window and one that saves its state. The maker is a plain
// function pointer, so the lambdas passed for it cannot capture anything.
void registerMap(TMainForm* main, const char* className, TVirtualMapForm* (*make)(QWidget*, TZrIniFile*))
{
    RegisterFormClass(QString::fromLatin1(className), [main, make](QWidget* owner) -> QWidget* {
        // Without coastlines the window does not open.
        if (!LoadWorldData())
            return nullptr;
        // ViewIni is read when the window is made, not at installation, so a view file replaced in
        // between is the one used.
        return make(owner, main->ViewIni.get());
    });
    RegisterFormViewSave(QString::fromLatin1(className), [](QWidget* form) {
        if (auto* map = qobject_cast<TVirtualMapForm*>(form))
            map->SaveState();
    });
}
}  // namespace

void InstallMapsLink(TMainForm& form)
{
    TMainForm* main = &form;
    SetMapsProgramFolder(form.ProgramFolder());
    registerMap(main, "TAzimuthForm", [](QWidget* o, TZrIniFile* v) -> TVirtualMapForm* { return new TAzimuthForm(o, v); });
    registerMap(main, "TMapForm", [](QWidget* o, TZrIniFile* v) -> TVirtualMapForm* { return new TMapForm(o, v); });
    registerMap(main, "TGlobeForm", [](QWidget* o, TZrIniFile* v) -> TVirtualMapForm* { return new TGlobeForm(o, v); });
    // Unlike the other three maps, this one takes both settings files and is made without asking
    // LoadWorldData.
    RegisterFormClass(QStringLiteral("TWWLocMapForm"), [main](QWidget* owner) -> QWidget* {
        return new TWWLocMapForm(owner, main->MainIni.get(), main->ViewIni.get());
    });
    RegisterFormViewSave(QStringLiteral("TWWLocMapForm"), [](QWidget* w) {
        if (auto* f = qobject_cast<TWWLocMapForm*>(w))
            f->SaveState();
    });

    TMapsHooks& maps = MapsHooks();
    maps.ForwardDXCall = [](const QString& call, double lat, double lon) {
        // The hook gives latitude first and both receivers take longitude first, hence the swapped
        // order.
        DXAtlasShow(call, lon, lat);
        HamCAP_ChangeCall(call, lon, lat);
    };
    ActiveCallHooks().ShowDXCallOnMaps = ShowDXCallOnMaps;
    QSOEntryHooks().ShowDXCallOnMaps = ShowDXCallOnMaps;

    TClusterHooks& cluster = ClusterHooks();
    cluster.ClearSpotsOnMaps = [] { ShowCallToCallOnMaps().SpotCalls.Clear(); };
    cluster.AddSpotOnMaps = [](const QString& dx, const QString& spotter, TDateTime time, uint64_t hz) {
        ShowCallToCallOnMaps().AddSpots(dx, spotter, hz, time);
    };
    cluster.RepaintMaps = RepaintMaps;
    cluster.ClearWhoSpotMe = [] { ShowCallToCallOnMaps().ClearWhoSpotMy(); };
    // The spot server control object is made after the links (and again
    // when it is reloaded): the listener joins each one as it is made.
    TMainFormHooks& mainHooks = MainFormHooks();
    // The capture copies the earlier handler before the hook is overwritten. It must run first,
    // since a listener can only join a form that exists; when none was made, nothing is added.
    mainHooks.CreateNorwickForm = [create = mainHooks.CreateNorwickForm] {
        if (create)
            create();
        if (TNorwickForm* norwick = NorwickForm()) {
            TNorwickListener listener;
            listener.AddWhoSpotMy = [](const QString& spotter) { ShowCallToCallOnMaps().AddWhoSpotMy(spotter); };
            listener.RepaintMaps = RepaintMaps;
            norwick->AddListener(std::move(listener));
        }
    };
    SetupPagesHooks().MapsRedraw = MapsRedraw;
    GridFormHooks().ShowSelectedQSOsOnMaps = [](bool show) {
        // An exception ends here as a message box, so it does not travel into the grid code that
        // called the hook.
        try {
            show ? ShowCallToCallOnMaps().AddSelectedCalls() : ShowCallToCallOnMaps().ClearSelectedCalls();
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    };
}
