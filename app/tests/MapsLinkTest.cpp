// The maps joined with the real main window, offscreen: the four map
// windows open from their menu items, the spot server object made after
// the links hands who-spotted-me points to the maps, and the grid's, the
// cluster's and the settings dialog's hooks are filled.
#include "MainFormTestStart.h"
#include "app/links/spots/SpotsLink.h"
#include "app/settings/SetupStatusPage.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "maps/MapsData.h"
#include "maps/VirtualMapForm.h"
#include "qso/grid/GridForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MapsLinkFixture : public TMainFormFixture {
protected:
    void BeforeStart() override { InstallSpotsLink(); }
    void AfterStart() override { ASSERT_NE(NorwickForm(), nullptr); }
    void AfterStop() override { ShowCallToCallOnMaps().WhoSpotMy.Clear(); }
};

}  // namespace

TEST_F(MapsLinkFixture, MenuItemsOpenTheMapWindows)
{
    for (const char* item : {"AzimuthMenu", "MapMenu", "GlobeMenu", "WWLocMapMenu"}) {
        SCOPED_TRACE(item);
        QAction* a = MainMenu()->Item(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr);
        MainMenu()->RefreshItemStates();
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
        const TWindowCommand* c = FindWindowCommand(QString::fromLatin1(item));
        ASSERT_TRUE(ProcessEventsUntil([&] { return MainMenu()->FormReference(c->Name).data() != nullptr; }));
        const QWidget* w = MainMenu()->FormReference(c->Name).data();
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->isVisible());
        EXPECT_GE(w->width(), 400);
        EXPECT_GE(w->height(), 300);
    }
    EXPECT_EQ(OpenMapForms().size(), 3u);
    // World.dat and the locator map's picture come from the program folder.
    for (const TRecordedMsg& m : RecordedMessages()) {
        EXPECT_FALSE(m.Text.contains(QStringLiteral("World.dat"))) << m.Text.toStdString();
        EXPECT_FALSE(m.Text.contains(QStringLiteral("not exists"))) << m.Text.toStdString();
    }
}

TEST_F(MapsLinkFixture, SpotServerAndHooksReachTheMaps)
{
    int got = 0;
    NorwickForm()->ForEachListener([&](const TNorwickListener& l) {
        if (l.AddWhoSpotMy) {
            l.AddWhoSpotMy(QStringLiteral("DL1ABC"));
            ++got;
        }
    });
    EXPECT_EQ(got, 1);
    EXPECT_EQ(ShowCallToCallOnMaps().WhoSpotMy.Count(), 1);
    EXPECT_TRUE(ClusterHooks().ClearWhoSpotMe);
    ClusterHooks().ClearWhoSpotMe();
    EXPECT_EQ(ShowCallToCallOnMaps().WhoSpotMy.Count(), 0);
    EXPECT_TRUE(ClusterHooks().AddSpotOnMaps && ClusterHooks().ClearSpotsOnMaps && ClusterHooks().RepaintMaps);
    EXPECT_TRUE(GridFormHooks().ShowSelectedQSOsOnMaps);
    EXPECT_TRUE(SetupPagesHooks().MapsRedraw);
    EXPECT_TRUE(MapsHooks().ForwardDXCall);
}
