// The spot server control object joined with the real main window,
// offscreen: its menu item and settings window, the view-close rule and
// the log and exchange hooks it fills.
#include "app/window/MainForm.h"
#include "Utils/station/ProgramServices.h"
#include "app/links/ProgramServicesLink.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/links/spots/ClusterLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/settings/SetupStatusPage.h"
#include "MainFormTestStart.h"
#include "log/CallStatus.h"
#include "log/LogHooks.h"
#include "log/LogListener.h"
#include "exchange/ExchangeHooks.h"
#include "spots/cluster/ClusterForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/NorwickHooks.h"
#include "spots/window/NorwickSettingsWindow.h"
#include "spots/norwick/ReadSpotThread.h"
#include "spots/norwick/SpotServerLink.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/Language.h"
#include <QPushButton>
#include "log/Statistic.h"
#include <QTabWidget>
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SpotsLinkFixture : public TMainFormFixture {
protected:
    void BeforeStart() override
    {
        InstallProgramServices();
        InstallSpotsLink();
    }
    void AfterStart() override { ASSERT_NE(NorwickForm(), nullptr); }
    // The reader as the connect timer starts it.
    TReadSpotThread* StartReader()
    {
        NorwickForm()->RequestToConnect();
        NorwickForm()->ConnectTimerTimer();
        return NorwickForm()->Reader();
    }
};

}  // namespace

// "Spot machine setup" opens the settings window; closing it unticks the
// item.
TEST_F(SpotsLinkFixture, MenuItemOpensTheSettingsWindow)
{
    QAction* item = MainMenu()->Item(QStringLiteral("SpotMachineSetupMenu"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->setCheckable(true);
    item->trigger();
    TNorwickSettingsWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<TNorwickSettingsWindow*>(w); s && s->isVisible())
            window = s;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Norwick");
    EXPECT_TRUE(item->isChecked());
    window->close();
    EXPECT_FALSE(item->isChecked());
}

// The settings window speaks the program's language when it opens, and
// takes a view's other language (English first, then the new file's).
TEST_F(SpotsLinkFixture, SettingsWindowTakesTheLanguage)
{
    QTemporaryDir languages;
    const QString german = languages.filePath("Deutsch.lng"), other = languages.filePath("Other.lng");
    ASSERT_TRUE(WriteTestFile(german, "Save=Sichern\r\nClose=Schliessen\r\n"));
    ASSERT_TRUE(WriteTestFile(other, "Save=Spara\r\n"));
    SetLanguageFilePath(german);
    MainMenu()->Item(QStringLiteral("SpotMachineSetupMenu"))->trigger();
    TNorwickSettingsWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<TNorwickSettingsWindow*>(w); s && s->isVisible())
            window = s;
    ASSERT_NE(window, nullptr);
    auto text = [window](const char* name) { return window->findChild<QPushButton*>(name)->text(); };
    EXPECT_EQ(text("SaveButton"), "Sichern");
    EXPECT_EQ(text("CloseButton"), "Schliessen");
    MainFormHooks().TranslateNorwickForm(other);
    EXPECT_EQ(text("SaveButton"), "Spara");
    EXPECT_EQ(text("CloseButton"), "Close");
    MainFormHooks().TranslateNorwickForm(QString());
    EXPECT_EQ(text("SaveButton"), "Save");
    window->close();
    ClearTranslationState();
    SetLanguageFilePath(QString());
}

// A view that closes: without "Link to Views" the reader only pauses, with
// it the connection goes.
TEST_F(SpotsLinkFixture, ViewCloseRule)
{
    TNorwickForm& spots = *NorwickForm();
    spots.SetLinkToViews(false);
    ASSERT_NE(StartReader(), nullptr);
    MainFormHooks().CloseViewSpots();
    ASSERT_NE(spots.Reader(), nullptr);
    EXPECT_TRUE(spots.Reader()->IsPaused());
    spots.SetLinkToViews(true);
    MainFormHooks().CloseViewSpots();
    EXPECT_EQ(spots.Reader(), nullptr);
    EXPECT_FALSE(spots.ConnectTimer.isActive());
    spots.SetLinkToViews(false);
}

// A log switch closes the connection and empties the stores, then asks
// for the reconnect; recolours from the log's follow-up and pauses from the
// exchange.
TEST_F(SpotsLinkFixture, LogAndExchangeHooks)
{
    TNorwickForm& spots = *NorwickForm();
    ASSERT_NE(StartReader(), nullptr);
    TSpot s;
    s.ClearData();
    s.SetDXCall("K1ABC");
    s.SetBandADIF("20M");
    s.Freq = 14025000;
    spots.SpotsData.Append(s, false);
    spots.AlarmSpotsData.Append(s, false);
    ProgramServices().SetShowSpotOnWindows(false);
    EXPECT_TRUE(spots.Reader()->IsPaused());
    ProgramServices().SetShowSpotOnWindows(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spots.Reader()->IsPaused(); }, 3000));
    LogHooks().SpotMachineryCloseConnection();
    EXPECT_EQ(spots.Reader(), nullptr);
    EXPECT_EQ(spots.SpotsData.Count(), 0);
    EXPECT_EQ(spots.AlarmSpotsData.Count(), 0);
    LogHooks().SpotMachineryReconnect();
    EXPECT_TRUE(spots.ConnectTimer.isActive());
    spots.RecalcColorForCountries.Clear();
    TLogPosted deleted;  // a deleted QSO of K that still counted
    deleted.Kind = TLogPosted::TKind::Deleted;
    deleted.PreviousCountry = "K";
    SpotRecolouring().Posted(deleted);
    EXPECT_EQ(spots.RecalcColorForCountries.GetText(), "K\r\n");
    // The TCI panorama hooks are filled (no radio here: no panorama).
    ASSERT_TRUE(NorwickHooks().TciShowsSpots);
    TTciSpotColours colours;
    EXPECT_FALSE(NorwickHooks().TciShowsSpots(1, colours));
}

// The cluster window's "Spotter Collector" items send "SETUP" to Norwick
// (the test holds Norwick's end of the channel).
TEST_F(SpotsLinkFixture, SpotterCollectorSendsSetup)
{
    InstallClusterLink(*Form);
    ASSERT_TRUE(ClusterHooks().SpotterCollector);
    QTemporaryDir programs;
    LoadSpotServer(programs.path(), FDir.path() + "/data/");  // no Norwick there: the channel only
    TIPCClientZr norwick(SpotServerChannelName());
    QStringList received;
    norwick.OnReadEvent = [&](TIPCCustomZr*, const QString& text) {
        if (!text.isEmpty())
            received << text;
    };
    ASSERT_TRUE(ProcessEventsUntil([] { return SpotServerChannel()->RemoteHandle() != 0; }, 10000));
    ClusterHooks().SpotterCollector();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QStringList{"SETUP"});
    norwick.OnReadEvent = nullptr;
    DeinitSpotServer();
}

// A new date period of the country statistic (the settings dialog's
// statistic page) renews the open cluster window's caption; without the
// window nothing happens.
TEST_F(SpotsLinkFixture, NewStatisticPeriodRenewsTheClusterCaption)
{
    InstallClusterLink(*Form);
    ASSERT_TRUE(SetupPagesHooks().RenewClusterCaption);
    SetupPagesHooks().RenewClusterCaption();  // no cluster window
    QPointer<QWidget> ref;
    Form->CreateAndShowForm(ref, QStringLiteral("Cluster"), fcpTranslate | fcpCaptionPanel, caFree);
    TClusterForm* cluster = ClusterForm();
    ASSERT_NE(cluster, nullptr);
    ASSERT_NE(CountryStatistic(), nullptr);
    const TDatePeriod saved = CountryStatistic()->DatePeriod;
    CountryStatistic()->DatePeriod.SetPeriod(true, 45000, true, 45100);
    const QString period = CountryStatistic()->DatePeriod.GetString();
    ASSERT_FALSE(period.isEmpty());
    EXPECT_FALSE(cluster->Caption().endsWith(period));
    SetupPagesHooks().RenewClusterCaption();
    EXPECT_TRUE(cluster->Caption().endsWith(period)) << cluster->Caption().toStdString();
    EXPECT_TRUE(cluster->Caption().startsWith(cluster->PageControl->tabText(cluster->PageControl->currentIndex())));
    CountryStatistic()->DatePeriod = saved;
    delete cluster;
}
