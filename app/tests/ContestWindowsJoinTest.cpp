// The contest windows joined with the real main window, offscreen: the
// score window's keys reach the main window's key handler, and a call typed
// in the contest window stops an automatic CQ and reaches the outside
// program, as one typed in the QSO entry window does.
#include "app/window/MainForm.h"
#include "Utils/station/ProgramServices.h"
#include "controls/VirtualKeys.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "MainFormTestStart.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestScoreForm.h"
#include "digital/ExtProgData.h"
#include "digital/macros/DigitalAutoCQ.h"
#include "digital/macros/DigitalMacrosHost.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "radio/TrxData.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The digital-mode window as its automatic CQ sees it.
struct TAutoCQWindowStandIn : TDigitalMacrosHost {
    QWidget Form;
    QWidget* Window() override { return &Form; }
    void AddTextToTxWindow(const QString&, bool) override {}
    bool RadioTransmits() const override { return false; }
    uint64_t RxFreqHz() const override { return 14080000; }
    void SetCallBoxCall(const QString&) override {}
};

class ContestLinkFixture : public TMainFormFixture {
protected:
    void AfterStart() override
    {
        FPreviousTrx = Trx();
        FSavedEntryTools = EntryToolsHooks();
        FSavedActiveCall = ActiveCallHooks();
        FSavedServices = ProgramServices();
        // The shipped bands and modes, and a radio of our own in CW (no
        // CAT), for the automatic CQ's window.
        ASSERT_NO_FATAL_FAILURE(LoadShippedBandsAndModes(*Form));
        FPair = std::make_unique<TTrx>();
        FPair->TrxData(1).OpenRadio(catNoRadio);
        FPair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
        FPair->TrxData(1).SetModeName(QStringLiteral("CW"), 14025000);
        SetTrx(FPair.get());
    }
    void BeforeStop() override
    {
        FreeActiveExtProg();
        EntryToolsHooks() = FSavedEntryTools;
        ActiveCallHooks() = FSavedActiveCall;
        ProgramServices() = FSavedServices;
        SetTrx(FPreviousTrx);
        FPair.reset();
    }

    TTrx* FPreviousTrx = nullptr;
    std::unique_ptr<TTrx> FPair;
    TEntryToolsHooks FSavedEntryTools;
    TActiveCallHooks FSavedActiveCall;
    TProgramServices FSavedServices;
};

}  // namespace

// A key the main window takes (a hot key) is consumed there; the others
// stay with the score window.
TEST_F(ContestLinkFixture, ScoreWindowKeysReachTheMainWindow)
{
    QList<int> seen;
    ProgramServices().MainKeyDown = [&](QObject*, uint16_t& key, TShiftState) {
        const int qtKey = int(VirtualKeyToQtKey(key).key());
        seen << qtKey;
        return qtKey == Qt::Key_F5;
    };
    TContestScoreForm score;
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(&score, &f5);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&score, &a);
    EXPECT_EQ(seen, (QList<int>{Qt::Key_F5, Qt::Key_A}));
}

// Typing a call in the contest window stops the CW window's automatic CQ
// and hands the call to the linked outside program.
TEST_F(ContestLinkFixture, TypedContestCallStopsAutoCQAndReachesTheOutsideProgram)
{
    ASSERT_EQ(Trx()->Active().TrxDXCCMode(), QStringLiteral("CW"));
    QList<TAutoCQWindow> stopped;
    ActiveCallHooks().AutoCQRunning = [](TAutoCQWindow) { return true; };
    ActiveCallHooks().SwitchAutoCQOff = [&](TAutoCQWindow w) { stopped << w; };
    auto link = std::make_unique<TExtProgData>(epWSJT);
    TExtProgData* linked = link.get();
    SetActiveExtProg(std::move(link));
    ASSERT_TRUE(linked->RunExtProg());
    linked->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), true, QString());

    auto window = std::make_unique<TContestMainForm>();
    window->CallContestEdit->setText(QStringLiteral("DL1ABC"));
    window->CallContestEditChange();
    EXPECT_EQ(stopped, QList<TAutoCQWindow>{TAutoCQWindow::CW});
    EXPECT_EQ(linked->Call(), QStringLiteral("DL1ABC"));
    window.reset();
}

namespace {

// In RTTY the contest window's call stops the digital window's automatic
// CQ, through the current call's stop that the program's links installed;
// without the window nothing answers.
TEST_F(ContestLinkFixture, TypedContestCallInRttyStopsTheDigitalAutoCQ)
{
    FPair->TrxData(1).SetModeName(QStringLiteral("RTTY"), 14080000);
    ASSERT_EQ(Trx()->Active().TrxDXCCMode(), QStringLiteral("DIGITAL"));
    ASSERT_TRUE(ActiveCallHooks().AutoCQRunning);
    EXPECT_FALSE(ActiveCallHooks().AutoCQRunning(TAutoCQWindow::Digital));
    TAutoCQWindowStandIn digital;
    TDigitalAutoCQ autoCQ(digital);
    autoCQ.SetAutoCQ(true);
    ASSERT_TRUE(autoCQ.AutoCQ());
    EXPECT_TRUE(ActiveCallHooks().AutoCQRunning(TAutoCQWindow::Digital));
    EXPECT_FALSE(ActiveCallHooks().AutoCQRunning(TAutoCQWindow::CW));

    auto window = std::make_unique<TContestMainForm>();
    window->CallContestEdit->setText(QStringLiteral("DL1ABC"));
    window->CallContestEditChange();
    EXPECT_FALSE(autoCQ.AutoCQ());
    window.reset();
}

}  // namespace

// The contest window takes QSO Entry's place; closing it brings QSO Entry
// back, where it was open before.
TEST_F(ContestLinkFixture, QSOEntryComesBackWhenTheContestWindowCloses)
{
    ASSERT_NE(MainMenu(), nullptr);
    if (!QSOEntryForm())  // the first view may have opened it
        MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
    ASSERT_NE(QSOEntryForm(), nullptr);
    ASSERT_TRUE(QSOEntryForm()->isVisible());
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);
    ASSERT_NE(TContestMainForm::Instance(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!QSOEntryForm() || !QSOEntryForm()->isVisible());
    // The item's tick follows the window the contest window closed.
    QAction* entryItem = MainMenu()->Item(QStringLiteral("QSOEntryMenu"));
    EXPECT_FALSE(entryItem->isChecked());
    ASSERT_TRUE(ProcessEventsUntil([] { return !QSOEntryForm(); }, 5000));  // freed
    EXPECT_FALSE(entryItem->isChecked());
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);  // closes it
    ASSERT_TRUE(ProcessEventsUntil([] { return TContestMainForm::Instance() == nullptr; }, 5000));
    ASSERT_TRUE(ProcessEventsUntil([] { return QSOEntryForm() && QSOEntryForm()->isVisible(); }, 5000));
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("QSOEntryMenu"))->isChecked());

    // Not open before: the contest window's close opens nothing.
    MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);  // closes it
    ASSERT_TRUE(ProcessEventsUntil([] { return !QSOEntryForm() || !QSOEntryForm()->isVisible(); }, 5000));
    EXPECT_FALSE(entryItem->isChecked());
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);
    ASSERT_TRUE(ProcessEventsUntil([] { return TContestMainForm::Instance() == nullptr; }, 5000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(!QSOEntryForm() || !QSOEntryForm()->isVisible());
    EXPECT_FALSE(entryItem->isChecked());
}

// A view kept while the contest window had QSO Entry's place (QSO Entry's
// item unticked) gives QSO Entry back when that view's contest window closes
// after the next start.
TEST_F(ContestLinkFixture, AViewKeptWithTheContestWindowGivesQSOEntryBack)
{
    ASSERT_NE(MainMenu(), nullptr);
    if (!QSOEntryForm())
        MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
    ASSERT_TRUE(QSOEntryForm() && QSOEntryForm()->isVisible());
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);
    ASSERT_TRUE(ProcessEventsUntil([] { return !QSOEntryForm(); }, 5000));
    // The program ends with the contest window open (its windows go,
    // nothing opens) and starts with the same view: the contest window
    // opens, QSO Entry not.
    SetProgramState(psStarting);
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);
    ASSERT_TRUE(ProcessEventsUntil([] { return TContestMainForm::Instance() == nullptr; }, 5000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(QSOEntryForm(), nullptr);
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);
    ASSERT_NE(TContestMainForm::Instance(), nullptr);
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    QCoreApplication::processEvents();
    EXPECT_EQ(QSOEntryForm(), nullptr);
    EXPECT_FALSE(MainMenu()->Item(QStringLiteral("QSOEntryMenu"))->isChecked());
    MainMenu()->RunWindowCommand(QStringLiteral("ContestMainMenu"), true);  // closes it
    ASSERT_TRUE(ProcessEventsUntil([] { return TContestMainForm::Instance() == nullptr; }, 5000));
    ASSERT_TRUE(ProcessEventsUntil([] { return QSOEntryForm() && QSOEntryForm()->isVisible(); }, 5000));
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("QSOEntryMenu"))->isChecked());
}
