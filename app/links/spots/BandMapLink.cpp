/*
 * Keeps a table of the open band maps, by orientation and radio, through which the radio slots and
 * the settings pages reach them. The factories registered by RegisterMap fill the table when a
 * window is created, and the hooks read it back through BandMapWindow or ForEachMap each time they
 * run. A destroyed map turns its entry null, so the hooks simply skip a window that is not there.
 * The main form is held as a plain pointer and must outlive the reopen hook.
 */
#include "BandMapLink.h"
#include "ClusterLink.h"
#include "app/links/radio/RadioFanOut.h"
#include "SpotsLink.h"
#include "app/settings/SetupStatusPage.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "Utils/settings/Utils_Macros.h"
#include "controls/VirtualKeys.h"
#include "spots/cluster/ClusterForm.h"
#include "spots/bandmap/BandMapForm.h"
#include "spots/bandmap/BandMapHooks.h"
#include "spots/bandmap/HorizontalBandMapForm.h"
#include <QAction>
#include <QPointer>
#include <array>

namespace {

// [horizontal][radio - 1]
std::array<std::array<QPointer<TBandMapWindow>, 2>, 2>& Maps()
{
    // A QPointer clears itself when its window is destroyed, so a closing map needs no step to
    // take it out of the table. The bool serves as the first index: the horizontal map of radio 2
    // is at [1][1], the other map of radio 1 at [0][0].
    static std::array<std::array<QPointer<TBandMapWindow>, 2>, 2> maps;
    return maps;
}

template <class F>
void ForEachMap(F f)
{
    for (auto& kind : Maps())
        for (QPointer<TBandMapWindow>& map : kind)
            if (map)
                f(map.data());
}

template <class Form>
void RegisterMap(const QString& className, bool horizontal, int radio)
{
    // The factory does not look for an open map first. The entry holds the window made last, and
    // the hooks act on that one.
    RegisterFormClass(className, [horizontal, radio](QWidget* owner) -> QWidget* {
        auto* form = new Form(NorwickForm(), owner);
        Maps()[horizontal][size_t(radio - 1)] = form;
        return form;
    });
    RegisterFormViewSave(className, [](QWidget* form) {
        if (auto* w = qobject_cast<TBandMapWindow*>(form))
            w->SaveViewSettings();
    });
}

// The menu items that open the maps and the cluster window.
const char* const SpotWindowItems[] = {"ClusterMenu", "BandmapMenu", "Bandmap2Menu", "HorizontalBandmapMenu",
                                       "HorizontalBandmap2Menu"};

}  // namespace

TBandMapWindow* BandMapWindow(int radio, bool horizontal)
{
    // A radio number other than 2 gives the map of radio 1, which keeps the index within the
    // table.
    return Maps()[horizontal][radio == 2 ? 1 : 0];
}

void InstallBandMapLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    RegisterMap<TBandMapForm>(QStringLiteral("TBandMapForm"), false, 1);
    RegisterMap<TBandMap2Form>(QStringLiteral("TBandMap2Form"), false, 2);
    RegisterMap<THorizontalBandMapForm>(QStringLiteral("THorizontalBandMapForm"), true, 1);
    RegisterMap<THorizontalBandMap2Form>(QStringLiteral("THorizontalBandMap2Form"), true, 2);

    TRadioWindowSlots& windows = RadioWindowSlots();
    for (int radio : {1, 2}) {
        const size_t i = size_t(radio - 1);
        // The radio number is captured by value, so each slot keeps its own after the loop ends.
        // The window is looked up when the slot is called, because maps open and close after this
        // wiring is done.
        windows.BandMapCatProc[i] = [radio] {
            if (TBandMapWindow* w = BandMapWindow(radio, false))
                w->GlobalCatProc();
        };
        windows.HorizontalBandMapCatProc[i] = [radio] {
            if (TBandMapWindow* w = BandMapWindow(radio, true))
                w->GlobalCatProc();
        };
        windows.BandMapBand[i] = [radio] {
            if (TBandMapWindow* w = BandMapWindow(radio, false))
                w->BandChangeProc();
        };
        windows.HorizontalBandMapBand[i] = [radio] {
            if (TBandMapWindow* w = BandMapWindow(radio, true))
                w->BandChangeProc();
        };
    }

    TSetupPagesHooks& pages = SetupPagesHooks();
    pages.PositionLineDivisionChanged = [](int division) {
        ForEachMap([division](TBandMapWindow* w) {
            if (w->isVisible())
                w->SetPositionLineDivision(division);
        });
    };
    pages.RefreshSpotWindows = [] {
        ForEachMap([](TBandMapWindow* w) { w->PaintData(); });
        if (TClusterForm* cluster = ClusterForm()) {
            cluster->RefreshSpotTable(false);
            cluster->RefreshAlarmSpotTable(false);
        }
    };
    pages.ReopenSpotWindows = [main] {
        // Freed at once (each saves its settings), then opened again from its item.
        QStringList reopen;
        // The windows found open are deleted before the first one is reopened, and only their item
        // names are kept. A plain delete, not a deferred one, makes the map table read null by the
        // time an item is triggered. The names choose the map: "HorizontalBandmap2Menu" contains a
        // 2 and starts with "Horizontal", so it means the horizontal map of radio 2. Windows that
        // were not open are not in the list and stay closed.
        for (const char* item : SpotWindowItems) {
            const QString name = QString::fromLatin1(item);
            QWidget* window = nullptr;
            if (name == QLatin1String("ClusterMenu"))
                window = ClusterForm();
            else
                window = BandMapWindow(name.contains(u'2') ? 2 : 1, name.startsWith(QLatin1String("Horizontal")));
            if (!window)
                continue;
            delete window;
            reopen << name;
        }
        for (const QString& name : reopen)
            if (auto* item = main->findChild<QAction*>(name))
                item->trigger();
    };

    TBandMapHooks& h = BandMapHooks();
    h.ShowSetup = [](QWidget* sender) {
        if (TMainCommands* commands = MainCommands())
            commands->SetupMenuClick(sender);
    };
}
