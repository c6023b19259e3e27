/*
 * Checks the radio window's frequency display in two layers. The layout tests call plain functions
 * for the digit text, digit widths, tuning steps and button boxes, with no window and no radio.
 * The window tests build a form over a radio opened as catNoRadio, change that radio's state and
 * read the labels and frequencies back. After a change of the radio's state they call
 * GlobalCatProc by hand, so none of them waits for the form to refresh itself.
 */
#include "RadioTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/window/FreqForm.h"
#include "radio/window/LedLabel.h"
#include "radio/TrxData.h"
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(FreqFormLayout, LedText)
{
    // The second argument is the least number of digits: 14074000 has eight, so 9 adds one leading
    // zero and 10 adds two. Groups are counted from the right.
    EXPECT_EQ(FreqLedText(14074000, 9), "014 074.000");
    EXPECT_EQ(FreqLedText(14074000, 10), "0014 074.000");
    EXPECT_EQ(FreqLedText(14074000, 8), "14 074.000");
    EXPECT_EQ(FreqLedText(1296200000, 9), "1296 200.000");  // more digits than shown: all kept
    EXPECT_EQ(FreqLedText(0, 9), "000 000.000");
}

TEST(FreqFormLayout, DigitHitTest)
{
    // 9 digits over 204 px: 6 large and 3 small, 204 / 8.1 = 25.2 -> 25, small 18.
    const TFreqDigitWidths w = FreqDigitWidths(204, 9);
    EXPECT_EQ(w.Large, 25);
    EXPECT_EQ(w.Small, 18);
    // Positions count from 0 at the right, the 1 Hz digit. The large digits end at 6 * 25 = 150
    // and the small ones at 150 + 3 * 18 = 204, so x 149 is position 8 - 149 / 25 = 3 and x 204 is
    // already outside.
    struct {
        int X;
        int Position;
    } const cases[] = {{-1, -1}, {0, 8}, {24, 8}, {25, 7}, {149, 3}, {150, 2}, {167, 2},
                       {168, 1}, {203, 0}, {204, -1}, {500, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FreqDigitAt(c.X, 204, 9), c.Position) << "x " << c.X;
    EXPECT_EQ(FreqDigitStep(0), 1u);
    EXPECT_EQ(FreqDigitStep(3), 1000u);
    EXPECT_EQ(FreqDigitStep(8), 100000000u);
    EXPECT_EQ(SteppedFreq(14074000, 1000, true), std::optional<uint64_t>(14075000));
    EXPECT_EQ(SteppedFreq(14074000, 1000, false), std::optional<uint64_t>(14073000));
    EXPECT_EQ(SteppedFreq(14074000, 100000000, false), std::nullopt);  // not smaller than the frequency
    EXPECT_EQ(SteppedFreq(1000, 1000, false), std::nullopt);
}

TEST(FreqFormLayout, ButtonPanel)
{
    // Each height is 20 px a row plus 13 px a box: modes with one row take 33, bands with two 53,
    // macros with three 73. Modes and macros together give 33 + 73 = 106.
    struct {
        bool M, B, X;
        int Height, Row;
    } const cases[] = {{true, true, true, 159, 20}, {true, false, true, 106, 20}, {false, true, true, 126, 20},
                       {true, true, false, 86, 20}, {false, true, false, 53, 20}, {false, false, true, 73, 20}};
    for (const auto& c : cases) {
        const TFreqButtonLayout l = FreqButtonLayout(300, c.Height, c.M, c.B, c.X);
        EXPECT_EQ(l.RowHeight, c.Row) << c.M << c.B << c.X;
        // The boxes fill the panel, in order.
        const QRect last = c.X ? l.Macros : l.Bands;
        // QRect::bottom() is y + height - 1, hence the + 1.
        EXPECT_EQ(last.bottom() + 1, c.Height);
    }
    const TFreqButtonLayout all = FreqButtonLayout(301, 159, true, true, true);
    EXPECT_EQ(all.Modes, QRect(0, 0, 301, 33));
    EXPECT_EQ(all.Bands, QRect(0, 33, 301, 53));
    EXPECT_EQ(all.Macros, QRect(0, 86, 301, 73));
    EXPECT_EQ(all.ColumnWidths, QVector<int>({50, 50, 50, 50, 50, 49}));
    // The result is relative to its box, not to the panel: y is 13 + 2 * 20 = 53 although the box
    // starts at 86, and x is 5 * 50.
    EXPECT_EQ(FreqButtonRect(all, all.Macros, 3, 17), QRect(250, 53, 49, 20));
    EXPECT_FALSE(FreqButtonLayout(301, 159, false, false, false).Visible);
    EXPECT_EQ(FreqFormMinHeight(false, false, false), 80);
    EXPECT_EQ(FreqFormMinHeight(true, true, true), 140);
    EXPECT_EQ(FreqFormMinHeight(true, false, true), 120);
}

struct TFreqFormFixture {
    TFreqFormFixture()
    {
        Radio = &Pair.Active();
        SetTrx(&Pair);
        Radio->OpenRadio(catNoRadio);
        Radio->SetTrxFreqRx(14074000);
        Radio->SetTrxFreqTx(14074000);
        Form = std::make_unique<TFreqForm>(Env.ViewIni.get(), nullptr);
        Form->resize(300, 120);
        Form->show();
        Form->GlobalCatProc();
    }
    ~TFreqFormFixture()
    {
        // The form goes while the pair is still the current one, and the current pair is cleared
        // before Pair itself is destroyed. The lock is shared state and would otherwise reach the
        // next test.
        Form.reset();
        LockedFreq().SetLocked(false);
        SetTrx(nullptr);
    }
    TRadioTestEnv Env;
    TTrx Pair;
    TTrxData* Radio;
    std::unique_ptr<TFreqForm> Form;
};

TEST(FreqFormWindow, RowsFollowSplit)
{
    TFreqFormFixture f;
    EXPECT_EQ(f.Form->LedRowCount(), 1);
    EXPECT_EQ(f.Form->RXFreqLabel->Text(), "014 074.000");
    EXPECT_EQ(f.Form->TXFreqLabel, nullptr);
    // A split report: receive on VFO A, transmit on VFO B.
    f.Radio->FFreqA_Readable = f.Radio->FFreqB_Readable = true;
    // VFO A stays on 14074000, so only B, the split flag and the VFO pair differ between reports.
    auto report = [&](uint64_t b, uint32_t split, uint32_t vfo) {
        TRadioSnapshot s;
        s.Freq = s.FreqA = 14074000;
        s.FreqB = b;
        s.SplitOn = split;
        s.Vfo = vfo;
        s.ModeTrx = pmCW_U;
        f.Radio->LogDataChange(s, true);
        f.Form->GlobalCatProc();
    };
    report(14076000, pmSplitOn, pmVfoAB);
    ASSERT_EQ(f.Radio->TrxFreqTx(), 14076000u);
    EXPECT_EQ(f.Form->LedRowCount(), 2);
    EXPECT_EQ(f.Form->SplitLabel->text(), "Split on");
    ASSERT_NE(f.Form->TXFreqLabel, nullptr);
    EXPECT_EQ(f.Form->TXFreqLabel->Text(), "014 076.000");
    report(14074000, pmSplitOff, pmVfoAA);
    EXPECT_EQ(f.Form->LedRowCount(), 1);
    // The label pointer is null whenever there is one row, so it must be tested before use.
    EXPECT_EQ(f.Form->TXFreqLabel, nullptr);
    EXPECT_EQ(f.Form->SplitLabel->text(), "Split off");
}

TEST(FreqFormWindow, TuningAndTheLock)
{
    TFreqFormFixture f;
    const int width = f.Form->RXFreqLabel->width();
    const TFreqDigitWidths w = FreqDigitWidths(width, 9);
    // The middle of the sixth large digit. It is worked out from the label's real width, so the
    // form's size may change without breaking the test.
    const int kHzDigitX = 5 * w.Large + w.Large / 2;  // position 3: 1 kHz
    f.Form->TuneAt(false, kHzDigitX, true);
    EXPECT_EQ(f.Radio->TrxFreqRx(), 14075000u);
    f.Form->TuneAt(false, 1, false);  // 100 MHz down from 14 MHz: nothing
    EXPECT_EQ(f.Radio->TrxFreqRx(), 14075000u);

    f.Form->ToggleLock();
    ASSERT_TRUE(LockedFreq().Locked);
    EXPECT_EQ(LockedFreq().RigFreq, 14075000u);
    f.Form->TuneAt(false, kHzDigitX, false);
    EXPECT_EQ(LockedFreq().RigFreq, 14074000u);  // the lock moved with the radio
    EXPECT_EQ(f.Radio->TrxFreqRx(), 14074000u);
    f.Form->ToggleLock();
    EXPECT_FALSE(LockedFreq().Locked);
}

}  // namespace
