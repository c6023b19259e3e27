// The statistics windows joined with the real main window, offscreen: each
// opens from its menu item as a top-level window of a usable size, and the
// hooks the link fills reach them.
#include "MainFormTestStart.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "awards/statistic/StatisticHooks.h"
#include "awards/statistic/WorkedConfirmedForm.h"
#include "controls/WaitForm.h"
#include "digital/ExtProgData.h"
#include "log/LogListener.h"
#include "log/LogHooks.h"
#include "log/StatisticRebuild.h"
#include "qso/call/ActiveCall.h"
#include "spots/window/ClusterHooks.h"
#include "spots/store/SpotSettings.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class StatisticsLinkFixture : public TMainFormFixture {};

}  // namespace

TEST_F(StatisticsLinkFixture, MenuItemsOpenTheStatisticsWindows)
{
    // The worked calls window reads its list from the file it was given last.
    const QString calls = FDir.filePath("calls.txt");
    QFile f(calls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("DL1ABC\nK1AR\n");
    f.close();
    Form->ViewIni->WriteString("WkdCallsForm", "CallsList", calls);
    for (const char* item : {"WorkedConfirmedMenu", "StateCountyStatisticMenu", "UniqueCallsMenu", "WkdCallsMenu", "BandModeStatisticMenu"}) {
        SCOPED_TRACE(item);
        QAction* a = MainMenu()->Item(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr);
        MainMenu()->RefreshItemStates();
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
        const TWindowCommand* c = FindWindowCommand(QString::fromLatin1(item));
        ASSERT_TRUE(ProcessEventsUntil([&] { return MainMenu()->FormReference(c->Name).data() != nullptr; }));
        QWidget* w = MainMenu()->FormReference(c->Name).data();
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->isVisible());
        EXPECT_GE(w->width(), 400);
        EXPECT_GE(w->height(), 250);
        EXPECT_TRUE(a->isChecked());
    }
    for (const TRecordedMsg& m : RecordedMessages())
        EXPECT_FALSE(m.Caption.contains("Error")) << m.Text.toStdString();
    // The view save keeps the windows open.
    ASSERT_NE(WorkedConfirmedForm(), nullptr);
    EXPECT_EQ(WorkedConfirmedForm()->StatisticFrame.size(), 1u);
}

TEST_F(StatisticsLinkFixture, TheLinkFillsTheHooks)
{
    EXPECT_TRUE(ActiveCallHooks().StartStatistic && ActiveCallHooks().StopStatistics);
    EXPECT_TRUE(RadioWindowSlots().WorkedConfirmedBandMode);
    EXPECT_TRUE(LogListeners().Any(&TLogListener::LogSelected));
    EXPECT_TRUE(LogsForSearchHooks().ReadStatisticLogs);
    EXPECT_TRUE(ClusterHooks().ShowWkdCfmHint && ClusterHooks().CloseWkdCfmHint);
    EXPECT_TRUE(ExtProgHooks().ShowWkdCfmHint && ExtProgHooks().CloseWkdCfmHint);
    EXPECT_TRUE(StatisticRebuildHooks().RecalculateStateCountyStatistic);
    EXPECT_TRUE(MainCommandHooks().StateCountyRecalculate);
    EXPECT_TRUE(StatisticHooks().ShowQSOList && StatisticHooks().SearchInGrid);
    // The setup step rebuilds an open window's frames.
    MainMenu()->RunWindowCommand("WorkedConfirmedMenu", true);
    ASSERT_NE(WorkedConfirmedForm(), nullptr);
    Form->ViewIni->WriteList("Statistics", TWorkedConfirmedForm::StatisticsKey(), {"WAZ", "DXCC"});
    MainCommandHooks().SetupStep("WorkedConfirmedRebuild");
    EXPECT_EQ(WorkedConfirmedForm()->StatisticsWindow, QStringList({"DXCC", "WAZ"}));
}

TEST_F(StatisticsLinkFixture, ARebuildCountsItsRowsInTheWaitWindowAndClosesIt)
{
    const TStatisticRebuildHooks& h = StatisticRebuildHooks();
    ASSERT_TRUE(h.Progress && h.CloseProgress);
    CloseWaitForm();
    int64_t now = int64_t(1) << 40;  // far after any update of the real clock
    SetWaitFormTickSource([&now] { return now; });
    // The first row opens the wait window with the store's text and Break.
    EXPECT_TRUE(h.Progress(QStringLiteral("Calculate CountryStatistic statistic: "), 1, 10));
    ASSERT_NE(WaitForm(), nullptr);
    EXPECT_EQ(WaitForm()->Text(), QStringLiteral("Calculate CountryStatistic statistic: "));
    EXPECT_TRUE(WaitForm()->BreakPanel->isVisibleTo(WaitForm()));
    // Break cancels that log (asked once the throttle lets the window update).
    WaitFormBreak = true;
    now += 2 * WaitProgressInterval;
    EXPECT_FALSE(h.Progress(QStringLiteral("-"), 4097, 10000));
    h.CloseProgress();
    SetWaitFormTickSource({});
    EXPECT_EQ(WaitForm(), nullptr);
    // A real rebuild of the open log leaves no wait window behind.
    ASSERT_TRUE(LogHooks().RecalculateStatistic);
    LogHooks().RecalculateStatistic(QStringLiteral("CountryStatistic"));
    EXPECT_EQ(WaitForm(), nullptr);
}
