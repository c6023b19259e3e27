// Kavro3's contest link with a real main window: the score window's menu
// item follows whether a contest is open.
#include "app/ContestHostLink.h"
#include "app/MainMenu.h"
#include "app/tests/MainFormTestStart.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestPluginHost.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

TEST(ContestLink, ScoreItemIsEnabledOnlyWhileAContestIsOpen)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    InstallContestHostLink();  // as the program's start does: the score window's class
    auto form = std::make_unique<TMainForm>(MainFormTestOptions(dir.path()));
    ASSERT_FALSE(form->Terminated());
    if (ProgramState() != psWorking) {
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    ContestWindowHooks().ProgramFolder = [] { return QStringLiteral(KAVRO_PROGRAM_DIR); };
    ContestWindowHooks().SpotServerCommand = [](const QString&) {};
    QAction* score = MainMenu()->Item(QStringLiteral("ContestScoreMenu"));
    ASSERT_NE(score, nullptr);
    EXPECT_FALSE(score->isEnabled());
    MainMenu()->RefreshItemStates();  // the class is registered, but no contest is open
    EXPECT_FALSE(score->isEnabled());

    MainMenu()->Item(QStringLiteral("ContestMainMenu"))->trigger();  // opens the last contest (Greyvane)
    TContestMainForm* window = TContestMainForm::Instance();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsContestOpen()) << (RecordedMessages().empty() ? std::string() : RecordedMessages()[0].Text.toStdString());
    EXPECT_TRUE(score->isEnabled());
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(score->isEnabled());

    window->CloseContest();
    EXPECT_FALSE(score->isEnabled());
    MainMenu()->RefreshItemStates();
    EXPECT_FALSE(score->isEnabled());
    delete window;
    form.reset();
    EXPECT_FALSE(ContestPlugin().IsLoaded());
}
