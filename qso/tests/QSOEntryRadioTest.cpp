/*
 * Drives the radio side of the QSO entry window without hardware: text in the call edit taken as a
 * tuning command, wheel steps, transverter offsets, hot keys, the panel's layout and the CW modes
 * dialog. The fixture makes one radio pair current through SetTrx, so the panel and the free
 * functions work on the same active radio. The hook tables are global and outlive a test, so a
 * test that puts a lambda there takes it out again. Settings are checked by reading the ini files
 * back.
 */
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/radio/BandModeSelectForm.h"
#include "qso/radio/QSOEntryRadio.h"
#include "qso/entry/QSOEntryRadioPanel.h"
#include "Utils/core/Utils_Messages.h"
#include "radio/drivers/RadioDriver.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "radio/tests/RadioTestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Radio points into Pair, so it is valid as long as the fixture. The destructor body runs before
// the members die, so SetTrx(nullptr) drops the global pointer while the pair still exists.
struct TEntryRadioFixture {
    TEntryRadioFixture()
    {
        SetTrx(&Pair);
        Radio = &Pair.Active();
        Radio->OpenRadio(catNoRadio);
        Radio->SetTrxFreqRx(14025000);
    }
    ~TEntryRadioFixture() { SetTrx(nullptr); }
    TRadioTestEnv Env;
    TTrx Pair;
    TTrxData* Radio;
};

// A number up to 1000 is kHz above the current MHz: "195" at 14025000 gives 14000000 + 195000 =
// 14195000. A larger one is the whole frequency in kHz, with comma or point as decimal sign:
// "14074,5" gives 14074500. Empty, zero, negative and call sign texts return false and leave the
// radio alone.
TEST(QSOEntryRadio, CallEditCommandTable)
{
    TEntryRadioFixture f;
    struct {
        const char* Text;
        uint64_t Start;
        bool Taken;
        uint64_t Freq;
        const char* Mode;
    } const cases[] = {
        {"195", 14025000, true, 14195000, nullptr},
        {"7074", 14025000, true, 7074000, nullptr},
        {"14074,5", 7000000, true, 14074500, nullptr},
        {"0.5", 14025000, true, 14000500, nullptr},
        {"1000", 14025000, true, 15000000, nullptr},  // 1000 kHz still replaces the part below the MHz
        {"CW", 14025000, true, 14025000, "CW"},
        {"", 14025000, false, 14025000, nullptr},
        {"DL1ABC", 14025000, false, 14025000, nullptr},
        {"-5", 14025000, false, 14025000, nullptr},
        {"0", 14025000, false, 14025000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The result depends on the MHz the radio stands on, so the start is set again for each
        // case and no earlier result leaks in.
        f.Radio->SetTrxFreqRx(c.Start);
        if (c.Mode)
            f.Radio->SetModeName("SSB", c.Start);
        EXPECT_EQ(QSOEntryCallEditCommand(c.Text, *f.Radio), c.Taken);
        EXPECT_EQ(f.Radio->TrxFreqRx(), c.Freq);
        if (c.Mode) {
            EXPECT_EQ(f.Radio->TrxMode(), pmCW_U);
        }
    }
}

TEST(QSOEntryRadio, EnterInTheCallEditTunesAndEmptiesIt)
{
    TEntryRadioFixture f;
    TQSOEntryForm form;
    TQSOEntryRadioPanel* panel = InstallQSOEntryRadio(form, f.Env.ViewIni.get());
    ASSERT_TRUE(QSOEntryHooks().CallEditCommand);
    int saved = 0;
    // Counts saves, to show that a text taken as a command does not also store a QSO.
    QSOEntryHooks().SaveQSO = [&] { return ++saved; };
    form.CallEdit->SetText("195");
    EXPECT_TRUE(QSOEntryHooks().CallEditCommand(form.CallEdit->Text()));
    EXPECT_EQ(f.Radio->TrxFreqRx(), 14195000u);
    EXPECT_TRUE(form.CallEdit->Text().isEmpty());
    EXPECT_EQ(saved, 0);
    // The labels are filled from the radio by this call, so it has to come before they are read.
    panel->GlobalCatProc();
    EXPECT_EQ(panel->FreqLabel->text(), "14.195");
    EXPECT_EQ(panel->BandLabel->text(), f.Radio->TrxBandTx());
    // The save lambda refers to the local counter, which would dangle if the global hook kept it.
    QSOEntryHooks().CallEditCommand = nullptr;
    QSOEntryHooks().SaveQSO = nullptr;
}

// A back end whose frequency command fails.
class TEntryFailingDriver : public TRadioDriver {
public:
    explicit TEntryFailingDriver(QObject* target) : TRadioDriver(target, 0x0400 + 501, 1) {}
    bool Active() const override { return true; }
    // The throw stands for a lost port: the caller must catch it and keep the old frequency.
    void SetFrequency(uint32_t, uint64_t) override { throw std::runtime_error("port gone"); }
    void SetMode(uint32_t) override {}
    void SetTx(bool) override {}
};

TEST(QSOEntryRadio, FailedWheelStepLeavesTheFrequency)
{
    TEntryRadioFixture f;
    EXPECT_TRUE(QSOEntryWheelStep(*f.Radio, true, 100));
    EXPECT_EQ(f.Radio->TrxFreqRx(), 14025100u);
    // 14025100 - 20000000 is below zero and would wrap to a huge value in unsigned arithmetic, so
    // the step is refused.
    EXPECT_FALSE(QSOEntryWheelStep(*f.Radio, false, 20000000));  // below 0 Hz
    EXPECT_EQ(f.Radio->TrxFreqRx(), 14025100u);

    // The factory hands out the failing driver for catCatZr and null for other types. It is needed
    // just while OpenRadio runs and is cleared right after.
    RadioHooks().CreateDriver = [](int type, TTrxData& trx, TZrIniFile&) -> std::unique_ptr<TRadioDriver> {
        if (type != catCatZr)
            return nullptr;
        return std::make_unique<TEntryFailingDriver>(trx.Handle());
    };
    TTrxData failing(1);
    failing.OpenRadio(catCatZr);
    RadioHooks().CreateDriver = nullptr;
    // Without this the checks below could pass on another back end that never throws.
    ASSERT_EQ(failing.CATType, catCatZr);
    const uint64_t before = failing.TrxFreqRx();
    ClearRecordedMessages();
    QSOEntryWheelStep(failing, true, 100);
    EXPECT_EQ(failing.TrxFreqRx(), before);
    // Rules out that both readings are equal merely because they are 0.
    EXPECT_NE(failing.TrxFreqRx(), 0u);
    failing.CloseRadio();
}

TEST(QSOEntryRadio, TransverterAndStep)
{
    TEntryRadioFixture f;
    SaveTransverterFreq(*f.Env.ViewIni, *f.Radio, false, 116000);
    // The default of -1 tells a stored 0 from a key that was not written.
    EXPECT_EQ(f.Env.ViewIni->ReadInteger("CATSetup", "TransverterFreq1", -1), 0);
    EXPECT_EQ(f.Radio->TransverterFreq, 0);
    SaveTransverterFreq(*f.Env.ViewIni, *f.Radio, true, 116000);
    EXPECT_EQ(f.Env.ViewIni->ReadInteger("CATSetup", "TransverterFreq1", -1), 116000);
    // The second radio has its own section and key, so the first radio's 116000 is not touched.
    TTrxData& radio2 = f.Pair.TrxData(2);
    SaveTransverterFreq(*f.Env.ViewIni, radio2, true, 0);
    EXPECT_EQ(f.Env.ViewIni->ReadInteger("CATSetup2", "TransverterFreq2", -1), 0);

    // The dialog: unticked writes 0 whatever the value.
    f.Radio->TransverterFreq = 0;
    // The ini still holds 116000 from the call above, so the 0 read after Ok proves that the
    // dialog wrote it.
    TBandModeSelectForm form(f.Pair, f.Env.ViewIni.get());
    form.Boxes[0].TransverterBox->setChecked(false);
    form.Boxes[0].TransverterEdit->setValue(28000);
    form.Boxes[0].ModeFromBox->setCurrentIndex(2);  // BandMap: the mode stays
    const uint32_t mode = f.Radio->TrxMode();
    form.Ok();
    EXPECT_EQ(f.Env.ViewIni->ReadInteger("CATSetup", "TransverterFreq1", -1), 0);
    EXPECT_EQ(f.Radio->TrxMode(), mode);

    f.Env.ViewIni->WriteInteger("QSOEntryForm", "StepFreq", 250);
    {
        // The step is read in the constructor and written back by the destructor, hence the inner
        // scope: the ini is read after the panel is gone.
        TQSOEntryRadioPanel panel(f.Env.ViewIni.get());
        EXPECT_EQ(panel.FStepFreq, 250);
        panel.FStepFreq = 500;
    }
    EXPECT_EQ(f.Env.ViewIni->ReadInteger("QSOEntryForm", "StepFreq", 0), 500);
}

TEST(QSOEntryRadio, HotKeysOnlyWithTheSetting)
{
    TEntryRadioFixture f;
    QWidget window;
    int focused = 0, keys = 0;
    // The first three callbacks are empty, so the test sends just keys that end in the last two.
    // The three presses on the shown window give one key call with 192 and two focus calls.
    TQSOEntryHotKeys hot(&window, {nullptr, nullptr, nullptr, [&](int k) { keys += k == 192; }, [&] { ++focused; }});
    hot.RegisterHotKeys(f.Env.MainIni.get());
    EXPECT_FALSE(hot.Registered());
    f.Env.MainIni->WriteBool("HotKeys", "UseHotKeysQSOEntry", true);
    hot.RegisterHotKeys(f.Env.MainIni.get());
    EXPECT_TRUE(hot.Registered());
    hot.HotKeyActivated(192);  // the window is hidden: nothing
    EXPECT_EQ(focused, 0);
    window.show();
    hot.HotKeyActivated(192);
    hot.HotKeyActivated(2);
    hot.HotKeyActivated(5);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(focused, 2);
    hot.UnRegisterHotKeys();
    EXPECT_FALSE(hot.Registered());
    EXPECT_TRUE(QSOEntryHotKeysHint().contains("Kavro window has the focus"));
}

TEST(QSOEntryRadio, PanelGeometry)
{
    // The frequency pair runs from the left: 3, then 3 + 30 + 2 = 35, ending at 85. The band pair
    // runs from the right: 400 - 3 - 40 = 357, then 357 - 2 - 36 = 319. The mode group, 68 wide,
    // is centred between 85 and 319 and starts at 168.
    const TRadioPanelGeometry g = RadioPanelGeometry(400, 30, 50, 36, 30, 0, 36, 40, 16);
    EXPECT_EQ(g.FreqCaptionX, 3);
    EXPECT_EQ(g.FreqX, 35);
    EXPECT_EQ(g.BandX, 357);
    EXPECT_EQ(g.BandCaptionX, 319);
    EXPECT_EQ(g.ModeCaptionX, 85 + (319 - 85 - 68) / 2);
    EXPECT_EQ(g.Height, 28);
    // A speed width of 40 instead of 0 widens the centred group, so its caption moves left.
    const TRadioPanelGeometry s = RadioPanelGeometry(400, 30, 50, 36, 30, 40, 36, 40, 16);
    EXPECT_EQ(s.SpeedX, s.ModeX + 32);
    EXPECT_LT(s.ModeCaptionX, g.ModeCaptionX);
}

}  // namespace

// "Edit CW modes..": with nothing stored the dialog shows its own table of
// defaults (the report without the CW window's "<<<" and ">>>"); a stored
// template reads as stored.
TEST(QSOEntryRadio, EditCWModesDialogDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TZrIniFile file(dir.path() + "/CWMachine.ini");
    const std::pair<const char*, const char*> table[] = {
        {"DXpedtionMode_MYCALLEdit", "[TX][MYCALL][RX]"},
        {"DXpedtionMode_CQ_AND_MYCALLEdit", "[TX]CQ [MYCALL][RX]"},
        {"DXpedtionMode_RSTSEdit", "[TX][CALL] {[RSTS]}[RX]"},
        {"DXpedtionMode_TUEdit", "[TX]TU[RX]"},
        {"DXpedtionMode_CALLEdit", "[TX][CALL][RX]"},
        {"DXHunterMode_QSLEdit", "[TX]QSL UR <<<{[RSTS]}>>> TU[RX]"},
        {"DXHunterMode_MYCALLEdit", "[TX][MYCALL] [MYCALL][RX]"},
        {"DXHunterMode_DE_MYCALLEdit", "[TX]DE [MYCALL] [MYCALL][RX]"},
    };
    {
        // This form is gone before the file is changed; the second one has to read the stored text
        // anew.
        TEditCWModesForm form(file);
        for (const auto& [name, text] : table) {
            // The edits are found by object name, which is the ini section, an underscore, the key
            // and "Edit".
            auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
            ASSERT_NE(edit, nullptr) << name;
            EXPECT_EQ(edit->text(), QLatin1String(text)) << name;
        }
        EXPECT_TRUE(form.SaveBox->isChecked());
    }
    file.WriteString("DXpedtionMode", "RSTS", "[TX][CALL] {<<<[RSTS]>>>}[RX]");
    TEditCWModesForm form(file);
    EXPECT_EQ(form.findChild<QLineEdit*>("DXpedtionMode_RSTSEdit")->text(), "[TX][CALL] {<<<[RSTS]>>>}[RX]");
}
