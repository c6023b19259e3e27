// Kavro3's contest link with a real main window: the score window's menu
// item, the received number and the contest's QSO flow.
#include "app/links/ProgramServicesLink.h"
#include "app/links/contest/ContestHostLink.h"
#include "app/window/MainMenu.h"
#include "app/links/radio/RadioFanOut.h"
#include "MainFormTestStart.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestPluginHost.h"
#include "contest/ContestQSOFlow.h"
#include "log/LogDataModule.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// A main window started as the program does, the contest plug-ins of the build.
void ContestLinkStart(const QTemporaryDir& dir, std::unique_ptr<TMainForm>& form)
{
    InstallProgramServices();  // as the program's start does: the services and
    InstallContestHostLink();  // the score window's class
    form = std::make_unique<TMainForm>(MainFormTestOptions(dir.path()));
    ASSERT_FALSE(form->Terminated());
    if (ProgramState() != psWorking) {
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    ContestWindowHooks().ProgramFolder = [] { return QStringLiteral(KAVRO_PROGRAM_DIR); };
    ContestWindowHooks().SpotServerCommand = [](const QString&) {};
}

}  // namespace

// The score window's item works as the other two contest sub-windows' do:
// enabled whether a contest is open or not (without the contest window it
// says so), and it opens the score window of an open contest.
TEST(ContestLink, ScoreItemIsEnabledWithAndWithoutAContest)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    std::unique_ptr<TMainForm> form;
    ASSERT_NO_FATAL_FAILURE(ContestLinkStart(dir, form));
    QAction* score = MainMenu()->Item(QStringLiteral("ContestScoreMenu"));
    ASSERT_NE(score, nullptr);
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(score->isEnabled());

    MainMenu()->Item(QStringLiteral("ContestMainMenu"))->trigger();  // opens the last contest (Greyvane)
    TContestMainForm* window = TContestMainForm::Instance();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsContestOpen()) << (RecordedMessages().empty() ? std::string() : RecordedMessages()[0].Text.toStdString());
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(score->isEnabled());
    score->trigger();
    EXPECT_TRUE(MainMenu()->FormReference(QStringLiteral("ContestScore")));
    EXPECT_TRUE(score->isChecked());

    window->CloseContest();
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(score->isEnabled());
    delete window;
    form.reset();
    EXPECT_FALSE(ContestPlugin().IsLoaded());
}

// A received number handed to the contest window activates it through the
// main window's focus routine, then takes the first received field.
TEST(ContestLink, ReceivedNumberActivatesTheWindowThroughTheFocusRoutine)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    std::unique_ptr<TMainForm> form;
    ASSERT_NO_FATAL_FAILURE(ContestLinkStart(dir, form));
    MainMenu()->Item(QStringLiteral("ContestMainMenu"))->trigger();
    TContestMainForm* window = TContestMainForm::Instance();
    ASSERT_NE(window, nullptr);
    int asked = 0;
    const TFocusTargets kept = FocusTargets();
    FocusTargets().ContestCallEditFocus = [&asked] {
        ++asked;
        return true;
    };
    window->SetReceivedNr(QStringLiteral("0815"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->RcvN1ContestEdit->text(), QStringLiteral("0815"));
    EXPECT_EQ(window->RcvN1ContestEdit->selectedText(), QStringLiteral("0815"));
    FocusTargets() = kept;
    delete window;
    form.reset();
}

// The main window switches log while the contest window is open: the dupe
// check, asked on a worker thread as the spot rating asks it, follows the
// open log, not the log the contest opened on.
TEST(ContestLink, DupeCheckFollowsTheLogTheMainWindowSwitchesTo)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    std::unique_ptr<TMainForm> form;
    ASSERT_NO_FATAL_FAILURE(ContestLinkStart(dir, form));
    TLogDataModule& module = *form->LogDataModule;
    module.CreateTable(QStringLiteral("Second"));
    const QString day = QString::number(int(std::floor(UTCNow())));
    module.LogConnection().Execute(QStringLiteral("INSERT INTO Second (Call, DateQSO, TimeQSO, BandADIF, Mode) VALUES "
                                                  "('DL1SEC', ") + day + QStringLiteral(", 0.5, '20M', 'CW')"));
    MainMenu()->Item(QStringLiteral("ContestMainMenu"))->trigger();
    TContestMainForm* window = TContestMainForm::Instance();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsContestOpen());
    auto statusOnAWorker = [](const QString& call) {
        uint32_t status = 0;
        std::thread worker([&] {
            QString expected;
            int points = 0;
            QStringList mults;
            status = GetCountryStatusContest(call, QStringLiteral("20M"), QStringLiteral("CW"), expected, points, mults);
            CloseDupeConnectionOfThread();
        });
        worker.join();
        return status;
    };
    EXPECT_EQ(statusOnAWorker(QStringLiteral("DL1SEC")) & CONTEST_STATUS_DUPE, 0u);  // not in the contest's log
    module.SetLogName(QStringLiteral("Second"));
    ASSERT_EQ(module.LogName(), QStringLiteral("Second"));
    EXPECT_EQ(statusOnAWorker(QStringLiteral("DL1SEC")) & CONTEST_STATUS_DUPE, CONTEST_STATUS_DUPE);
    window->CloseContest();
    EXPECT_EQ(statusOnAWorker(QStringLiteral("DL1SEC")) & CONTEST_STATUS_DUPE, 0u);  // no contest, no contest dupe
    delete window;
    form.reset();
}
