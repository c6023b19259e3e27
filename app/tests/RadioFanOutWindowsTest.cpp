// The fan-out with the real windows it reads and tells: the QSO entry
// window's call-following items, its band re-evaluation, the decodes
// window, and the frequency format read again by the main window.
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/ProgramServices.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/links/RadioFanOutLink.h"
#include "log/tests/WorkedTestSupport.h"
#include "MainFormTestStart.h"
#include "RadioFanOutTestSupport.h"
#include "digital/links/JTActiveCalls.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/FreqText.h"
#include "radio/TrxData.h"
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// TFanOutEnv with a view file, radio 1 on the recording back end and the
// entry windows' part of the fan-out installed; the QSO entry window is
// made by the test.
struct TFanOutWindowsEnv {
    TFanOutEnv Env;
    std::unique_ptr<TZrIniFile> View;
    TFanOutDriver* Driver = nullptr;
    std::unique_ptr<TQSOEntryForm> Entry;
    TFanOutWindowsEnv()
    {
        View = std::make_unique<TZrIniFile>(Env.Dir.path() + "/kavro_view.ini");
        StationHooks().ViewIni = [this] { return View.get(); };
        Driver = FanOutOpenRecording(*Env.Pair);
        InstallFanOutEntryWindows();
        FanOutSpotStore().TuneValue = [](const QString&) { return uint64_t(300); };
    }
    ~TFanOutWindowsEnv()
    {
        Entry.reset();
        FocusTargets() = {};
        ProgramServices().SetFocusToQSOEntryForm = nullptr;
        QSOEntryHooks() = TQSOEntryHooks();
        StationHooks().ViewIni = nullptr;
    }
    TQSOEntryForm& MakeEntry()
    {
        Entry = std::make_unique<TQSOEntryForm>();
        Entry->resize(420, 360);
        Entry->show();
        return *Entry;
    }
    TTrxData& Radio() { return Env.Pair->TrxData(1); }
    bool TuneTo(uint64_t hz)
    {
        Radio().SetTrxFreqRx(hz);
        return ProcessEventsUntil([&] { return Radio().TrxFreqRx() == hz; });
    }
};

}  // namespace

// The window's own items decide: a retune past the tolerance clears the
// call only with "Auto clear call field" ticked, and a spot under the
// radio is taken only with "Auto insert spot" ticked; both ticks are kept
// in the view file like the window's other items.
TEST(RadioFanOutEntryWindow, ItsTicksClearTheCallAndTakeSpots)
{
    TFanOutWindowsEnv w;
    TQSOEntryForm& entry = w.MakeEntry();
    ASSERT_NE(entry.AutoClearCallFieldMenu, nullptr);
    ASSERT_NE(entry.AutoInsertSpotMenu, nullptr);
    EXPECT_EQ(entry.AutoClearCallFieldMenu->text(), "Auto clear call field");
    EXPECT_EQ(entry.AutoInsertSpotMenu->text(), "Auto insert spot");
    EXPECT_EQ(entry.AutoClearCallFieldMenu->parent(), entry.AutoInsertSpotMenu->parent());
    EXPECT_TRUE(entry.PopupMenu->actions().contains(entry.AutoClearCallFieldMenu));
    EXPECT_TRUE(entry.PopupMenu->actions().contains(entry.AutoInsertSpotMenu));
    EXPECT_FALSE(entry.AutoClearCallFieldMenu->isChecked());
    EXPECT_FALSE(entry.AutoInsertSpotMenu->isChecked());
    entry.AutoInsertCallToSpotMenu->setChecked(false);

    int storeAsked = 0;
    FanOutSpotStore().FindSpotsFromFreq = [&](uint64_t hz, uint64_t) {
        ++storeAsked;
        TSpot spot;
        spot.SetDXCall("UA9XYZ");
        spot.Freq = hz + 100;
        return spot;
    };
    ASSERT_TRUE(w.TuneTo(14025000));
    ActiveCall()->SetQSOEntryCallData("DL1ABC", 14025000, false, false);
    ASSERT_EQ(entry.CallEdit->Text(), "DL1ABC");

    // Unticked: 302 Hz away the call stays.
    ASSERT_TRUE(w.TuneTo(14025302));
    EXPECT_EQ(entry.CallEdit->Text(), "DL1ABC");
    ASSERT_TRUE(w.TuneTo(14025000));

    // Ticked: 301 Hz keeps it, 302 Hz clears it; the spot is not taken
    // while "Auto insert spot" is off.
    entry.AutoClearCallFieldMenu->trigger();
    ASSERT_TRUE(entry.AutoClearCallFieldMenu->isChecked());
    ASSERT_TRUE(w.TuneTo(14025301));
    EXPECT_EQ(entry.CallEdit->Text(), "DL1ABC");
    ASSERT_TRUE(w.TuneTo(14025302));
    EXPECT_EQ(entry.CallEdit->Text(), "");
    EXPECT_EQ(ActiveCall()->GetQSOEntryCall(), "");
    ASSERT_TRUE(w.TuneTo(14026000));
    EXPECT_EQ(entry.CallEdit->Text(), "");
    EXPECT_EQ(storeAsked, 0);

    // "Auto insert spot" ticked: the spot 100 Hz away comes into the window.
    entry.AutoInsertSpotMenu->trigger();
    ASSERT_TRUE(w.TuneTo(14027000));
    EXPECT_GT(storeAsked, 0);
    EXPECT_EQ(entry.CallEdit->Text(), "UA9XYZ");

    w.Entry.reset();
    EXPECT_TRUE(w.View->ReadBool("QSOEntryForm", "AutoClearCallFieldMenu_checked", false));
    EXPECT_TRUE(w.View->ReadBool("QSOEntryForm", "AutoInsertSpotMenu_checked", false));
    TQSOEntryForm& again = w.MakeEntry();
    EXPECT_TRUE(again.AutoClearCallFieldMenu->isChecked());
    EXPECT_TRUE(again.AutoInsertSpotMenu->isChecked());
}

// A band change of the active radio re-evaluates the entry window's call
// (an empty call starts the CW mode over) and empties the decodes window;
// a retune within the band and another radio's band change do neither.
TEST(RadioFanOutEntryWindow, BandChangeReachesTheEntryAndDecodesWindows)
{
    LoadShippedBandModeTables();
    TFanOutWindowsEnv w;
    w.MakeEntry();
    std::unique_ptr<TJTActiveCallsForm> jt(CreateJTActiveCallsForm());
    ASSERT_EQ(JTActiveCallsForm(), jt.get());
    int reEvaluated = 0;
    QSOEntryHooks().CWModeStartOver = [&reEvaluated] { ++reEvaluated; };
    auto decode = [&] {
        TJTCallRow row;
        row.Call = "JA1AAA";
        jt->Model->Append(row);
    };
    ASSERT_TRUE(w.TuneTo(14025000));
    reEvaluated = 0;
    decode();

    const QString band20 = w.Radio().TrxBandRx();
    ASSERT_FALSE(band20.isEmpty());
    ASSERT_TRUE(w.TuneTo(14030000));
    EXPECT_EQ(reEvaluated, 0);
    EXPECT_EQ(jt->Model->rowCount(), 1);

    ASSERT_TRUE(w.TuneTo(7010000));
    EXPECT_NE(w.Radio().TrxBandRx(), band20);
    EXPECT_EQ(reEvaluated, 1);
    EXPECT_EQ(jt->Model->rowCount(), 0);

    // Radio 2 is not the active one; 0 means the active radio.
    decode();
    GlobalBandChangeProc(2);
    EXPECT_EQ(reEvaluated, 1);
    EXPECT_EQ(jt->Model->rowCount(), 1);
    GlobalBandChangeProc(0);
    EXPECT_EQ(reEvaluated, 2);
    EXPECT_EQ(jt->Model->rowCount(), 0);
    // A mode change re-evaluates the call too (its status is per band and mode).
    GlobalModeChangeProc(0);
    EXPECT_EQ(reEvaluated, 3);
    GlobalModeChangeProc(2);
    EXPECT_EQ(reEvaluated, 3);
    jt.reset();
    EXPECT_EQ(JTActiveCallsForm(), nullptr);
}

namespace {

struct FanOutFreqFormatFixture : TMainFormFixture {
    void AfterStart() override
    {
        ASSERT_NE(Form->MainIni, nullptr);
        // The radio pair as the radio link makes it.
        if (!Trx()) {
            Pair = std::make_unique<TTrx>();
            SetTrx(Pair.get());
            Pair->SetOnTrxDataChange(GlobalCatProc);
        }
    }
    void AfterStop() override
    {
        if (Pair) {
            SetTrx(nullptr);
            Pair.reset();
        }
        MainCommandHooks().SetupStep = nullptr;
        RadioWindowSlots() = {};
        SetProgramFreqFormat(kFreqFormatMhz, 4);
    }
    void WriteFormat(int mult, int digits)
    {
        Form->MainIni->WriteInteger("MainSetup", "FreqFormatMult", mult);
        Form->MainIni->WriteInteger("MainSetup", "FreqFormatMult_DigitPlace", digits);
    }
    std::unique_ptr<TTrx> Pair;
};

}  // namespace

// The settings dialog's "FreqFormat" step and a view load read the format
// again and bring both radios' windows up to date.
TEST_F(FanOutFreqFormatFixture, ReadAgainAfterSettingsAndViewChange)
{
    EXPECT_EQ(ProgramFreqFormat().Mult, kFreqFormatMhz);
    int freqForm = 0;
    RadioWindowSlots().FreqForm = [&freqForm] { ++freqForm; };

    WriteFormat(kFreqFormatKhz, 4);
    ASSERT_TRUE(MainCommandHooks().SetupStep);
    MainCommandHooks().SetupStep("FreqFormat");
    EXPECT_EQ(ProgramFreqFormat().Mult, kFreqFormatKhz);
    EXPECT_EQ(GetFreqMhzKhzHzStr(), "Khz");
    EXPECT_GT(freqForm, 0);
    // Another step leaves the format alone.
    WriteFormat(kFreqFormatHz, 4);
    MainCommandHooks().SetupStep("GridSelectedCount");
    EXPECT_EQ(ProgramFreqFormat().Mult, kFreqFormatKhz);

    WriteFormat(kFreqFormatDotted, 2);
    freqForm = 0;
    ASSERT_TRUE(Form->ChangeView(true, false));
    EXPECT_EQ(ProgramFreqFormat().Mult, kFreqFormatDotted);
    EXPECT_EQ(ProgramFreqFormat().DigitPlace, 2);
    EXPECT_EQ(FromFreqToVisibleStr(14.2501), "14.250.10");
    EXPECT_GT(freqForm, 0);
}
