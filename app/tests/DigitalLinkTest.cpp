// The digital-mode window in the real main window, offscreen: opened from
// its menu, its hooks and slots, the current call shared with the real QSO
// entry window, and the contest window's F-keys in the digital mode.
#include "app/links/log/LogHostLink.h"
#include "app/links/ProgramServicesLink.h"
#include "MainFormTestStart.h"
#include "Utils/station/ProgramServices.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "contest/ContestMacros.h"
#include "contest/ContestMainForm.h"
#include "controls/EditZr.h"
#include "digital/tests/DigitalWindowSupport.h"
#include "digital/window/DigitalStatusBar.h"
#include "log/LogHost.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DigitalLinkFixture : public TMainFormFixture {
protected:
    void BeforeStart() override
    {
        MainCommandHooks() = TMainCommandHooks();
        InstallProgramServices();  // as the program's start: the main key handler
        InstallLogHost();  // what the log asks: the program's answers
    }
    void AfterStart() override
    {
        FPreviousTrx = Trx();
        FPair = std::make_unique<TTrx>();
        for (int r = 1; r <= 2; ++r) {
            FPair->TrxData(r).OpenRadio(catNoRadio);
            FPair->TrxData(r).SetModeFrom(TModeFrom::mfManual);
            FPair->TrxData(r).SetModeName(QStringLiteral("USB"), 14070000);
        }
        SetTrx(FPair.get());
        // The program's current call, as Kavro3's start makes it.
        FOwnActiveCall = ActiveCall() == nullptr;
        if (FOwnActiveCall)
            CreateActiveCall();
        ClearRecordedMessages();
    }
    void BeforeStop() override
    {
        delete Contest.data();
        if (DigitalForm())
            delete DigitalForm();
        SetTrx(FPreviousTrx);
        FPair.reset();
    }
    void AfterStop() override
    {
        if (FOwnActiveCall)
            FreeActiveCall();
        MainCommandHooks() = TMainCommandHooks();
    }
    TDigitalForm* OpenDigital()
    {
        MainMenu()->RunWindowCommand(QStringLiteral("DigitalMenu"), true);
        QCoreApplication::processEvents();
        return DigitalForm();
    }
    // The window switched over to the fake engine.
    TDigitalForm* OpenWithFakeEngine()
    {
        TDigitalForm* w = OpenDigital();
        if (!w)
            return nullptr;
        w->EngineFactory = [this](TEngineType type, TDigitalEngineHost& host) -> std::unique_ptr<TDigitalEngine> {
            return std::make_unique<TFakeDigitalEngine>(type, host, Engine);
        };
        w->SetActiveDigital(true);
        return w;
    }

    TTrx* FPreviousTrx = nullptr;
    std::unique_ptr<TTrx> FPair;
    bool FOwnActiveCall = false;
    TFakeEngineLog Engine;
    QPointer<TContestMainForm> Contest;
};

TEST_F(DigitalLinkFixture, MenuOpensTheWindowAndAnEngineItDoesNotHaveLeavesItInactive)
{
    // A view naming an engine this program does not have.
    Form->ViewIni->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), 7);
    TDigitalForm* w = OpenDigital();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(MainMenu()->FormReference(QStringLiteral("Digital")).data(), w);
    EXPECT_EQ(HotKeyWindows().Digital.Open(), w);
    EXPECT_FALSE(w->ActiveDigital());
    EXPECT_EQ(w->StatusBar->Notice(), QStringLiteral("Digital engine 7 is unknown!"));
    EXPECT_FALSE(RadioHooks().IsDigWinActive());
    EXPECT_FALSE(ContestMacrosHooks().DigitalWindowActive());
    EXPECT_EQ(Trx()->Active().CarrierFreq(), 0u);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(DigitalLinkFixture, HooksAndSlotsReachTheActiveWindow)
{
    TDigitalForm* w = OpenWithFakeEngine();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->ActiveDigital());
    EXPECT_TRUE(RadioHooks().IsDigWinActive());
    EXPECT_TRUE(ContestMacrosHooks().DigitalWindowActive());
    EXPECT_EQ(Trx()->Active().TrxDXCCMode(), QStringLiteral("DIGITAL"));
    // A new QSO takes the window's mode and submode.
    TNewQSORadioData data;
    LogHost().NewQSORadioData(data);
    EXPECT_EQ(data.Mode, QStringLiteral("PSK"));
    EXPECT_EQ(data.SubMode, QStringLiteral("PSK31"));
    // Main-window text and the engine restart, directly and as settings steps.
    MainCommandHooks().AppendDigitalText(QStringLiteral("TNX 73"));
    EXPECT_EQ(w->TxText(), QStringLiteral("TNX 73"));
    Engine.Calls.clear();
    MainCommandHooks().RestartDigitalEngine();
    MainCommandHooks().SetupStep(QStringLiteral("DigitalEngineRestart"));
    EXPECT_EQ(Engine.Calls, QStringList({"Stop", "Start", "Stop", "Start"}));
    Form->ViewIni->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalOffset"), 250);
    MainCommandHooks().SetupStep(QStringLiteral("DigitalOffset"));
    EXPECT_EQ(Trx()->TrxData(1).DigitalFreqOffset(), 250);
    EXPECT_EQ(Trx()->TrxData(2).DigitalFreqOffset(), 250);
    // The radio switch stops the engine before and starts it after.
    Engine.Calls.clear();
    ActiveRadioChanging(true);
    EXPECT_FALSE(w->ActiveDigital());
    ActiveRadioChanging(false);
    EXPECT_TRUE(w->ActiveDigital());
    EXPECT_EQ(Engine.Calls, QStringList({"Stop", "Start"}));
    // Frequency and mode notifications.
    RadioWindowSlots().DigitalMode();
    EXPECT_EQ(Engine.Calls.last(), QStringLiteral("USB"));
    RadioWindowSlots().DigitalRxFreqChange();
    EXPECT_TRUE(w->windowTitle().startsWith(QLatin1String("DigitalZr / Rx freq: ")));
    // Hot key 200 by the window's slot.
    w->LastDecodeCall = QStringLiteral("DL1ABC");
    EXPECT_TRUE(HotKeyWindows().Digital.HotKeys(200));
    EXPECT_EQ(w->CallBox->text(), QStringLiteral("DL1ABC"));
    // Off: the radios leave the digital mode.
    w->SetActiveDigital(false);
    EXPECT_FALSE(RadioHooks().IsDigWinActive());
    TNewQSORadioData off;
    LogHost().NewQSORadioData(off);
    EXPECT_TRUE(off.SubMode.isEmpty());
}

TEST_F(DigitalLinkFixture, ACallTypedIntoTheBoxBecomesTheCurrentCallOfQSOEntry)
{
    MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
    TQSOEntryForm* entry = QSOEntryForm();
    ASSERT_NE(entry, nullptr);
    TDigitalForm* w = OpenWithFakeEngine();
    ASSERT_NE(w, nullptr);
    w->CallBox->setText(QStringLiteral("DL1ABC"));
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), QStringLiteral("DL1ABC"));
    EXPECT_EQ(entry->CallEdit->Text(), QStringLiteral("DL1ABC"));
    // The other boxes are mirrored into the entry's fields.
    w->NameBox->setText(QStringLiteral("Hans"));
    EXPECT_EQ(entry->GetTextFromEditForLogField(11), QStringLiteral("Hans"));
    // A double click on a call in the receive text fills the box the same way.
    w->RxDoubleClick(QStringLiteral(" UA3AAA "), false, false);
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), QStringLiteral("UA3AAA"));
    EXPECT_EQ(entry->CallEdit->Text(), QStringLiteral("UA3AAA"));
}

TEST_F(DigitalLinkFixture, ContestFKeyInTheDigitalModeLandsInTheTxPane)
{
    const QString data = Form->DataFolder();
    {
        TZrIniFile macros(data + QStringLiteral("INI/ContestMacros.ini"));
        macros.WriteString(QStringLiteral("DIGITALMacros"), QStringLiteral("F1"), QStringLiteral("CQ TEST "));
        macros.WriteString(QStringLiteral("DIGITALMacros"), QStringLiteral("F2"), QStringLiteral("599 001 "));
        macros.SaveAnyWay();
    }
    TDigitalForm* w = OpenWithFakeEngine();
    ASSERT_NE(w, nullptr);
    Contest = new TContestMainForm();
    Contest->CallContestEdit->setText(QStringLiteral("DL1ABC"));
    ASSERT_NE(ContestMacrosOf(Contest.data()), nullptr);
    ContestMacrosOf(Contest.data())->F_ButtonClick(1);
    EXPECT_EQ(w->TxText(), QStringLiteral("CQ TEST "));
    // F2 pressed in the digital window goes to the contest window's keys.
    EXPECT_TRUE(w->PreviewKey(Qt::Key_F2, Qt::NoModifier));
    EXPECT_EQ(w->TxText(), QStringLiteral("CQ TEST 599 001 "));
    // (The level bars' mixer may report that this machine has none.)
    for (const auto& m : RecordedMessages())
        EXPECT_FALSE(m.Text.contains(QLatin1String("open Digital window"))) << m.Text.toStdString();
}
}  // namespace

namespace {
// Typing in the TX window stays there; the main window's hot keys still act.
TEST_F(DigitalLinkFixture, TypingInTheTxWindowStaysThere)
{
    TDigitalForm* w = OpenWithFakeEngine();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    w->TxWindow->setFocus();
    QTest::keyClicks(w->TxWindow, QStringLiteral("CQ DE"));
    QTest::keyClick(w->TxWindow, Qt::Key_Backspace);
    QTest::keyClick(w->TxWindow, Qt::Key_Left);
    QTest::keyClicks(w->TxWindow, QStringLiteral("X"));
    QTest::keyClick(w->TxWindow, Qt::Key_Return);
    EXPECT_EQ(w->TxText(), QStringLiteral("CQ X\r\nD"));
    // Ctrl+W empties it.
    QTest::keyClick(w->TxWindow, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(w->TxText().isEmpty());
}
}  // namespace

namespace {
// "[RX:SF]" at the end of a text: once the engine is back in receive the
// QSO entry window stores the QSO (the QSO button) and takes the focus.
TEST_F(DigitalLinkFixture, AfterReceiveTheQSOButtonStoresThroughQSOEntry)
{
    MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
    ASSERT_NE(QSOEntryForm(), nullptr);
    TDigitalForm* w = OpenWithFakeEngine();
    ASSERT_NE(w, nullptr);
    const auto savedSave = QSOEntryHooks().SaveQSO;
    const auto savedFocus = ProgramServices().SetFocusToQSOEntryForm;
    int saves = 0, focus = 0;
    QSOEntryHooks().SaveQSO = [&] {
        ++saves;
        return 1;
    };
    ProgramServices().SetFocusToQSOEntryForm = [&] { ++focus; };
    w->AddTextToTxWindow(QStringLiteral("[TX]TU 73[RX:SF]"), false);
    ASSERT_EQ(w->EngineType, etMMVari);  // the view's default engine: receive after its 50 ms timer
    EXPECT_EQ(w->GetNextTxText(), QStringLiteral("TU 73"));
    w->ProcessTxCommands();
    EXPECT_TRUE(ProcessEventsUntil([&] { return saves > 0; }, 2000));
    EXPECT_EQ(saves, 1);
    EXPECT_GE(focus, 1);
    EXPECT_EQ(w->TxText(), QStringLiteral("TU 73[RX:SF]"));  // no C: the text stays
    QSOEntryHooks().SaveQSO = savedSave;
    ProgramServices().SetFocusToQSOEntryForm = savedFocus;
}
}  // namespace
