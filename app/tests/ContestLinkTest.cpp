// Kavro3's contest link with a real main window: the score window's menu
// item follows whether a contest is open.
#include "app/links/ContestHostLink.h"
#include "app/window/MainMenu.h"
#include "app/links/RadioFanOut.h"
#include "MainFormTestStart.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestPluginHost.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A main window started as the program does, the contest plug-ins of the build.
void ContestLinkStart(const QTemporaryDir& dir, std::unique_ptr<TMainForm>& form)
{
    InstallContestHostLink();  // as the program's start does: the score window's class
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

TEST(ContestLink, ScoreItemIsEnabledOnlyWhileAContestIsOpen)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    std::unique_ptr<TMainForm> form;
    ASSERT_NO_FATAL_FAILURE(ContestLinkStart(dir, form));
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
