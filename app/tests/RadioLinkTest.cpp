#include "app/window/MainFormHooks.h"
#include "app/links/radio/RadioLink.h"
#include "app/links/log/LogHostLink.h"
#include "log/LogHost.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <gtest/gtest.h>

// The main window's radio steps reach the radio layer: the pair exists from
// the start-up step to the shut-down step, and the view steps run on it.
namespace {
TNewQSORadioData NewQSORadio()
{
    TNewQSORadioData d;
    LogHost().NewQSORadioData(d);
    return d;
}
}  // namespace

TEST(RadioLink, PairLivesFromStartUpToShutDown)
{
    InstallLogHost();
    InstallRadioLink();
    TMainFormHooks& hooks = MainFormHooks();
    ASSERT_TRUE(hooks.CreateTransceivers && hooks.RestoreRadio && hooks.StopTrx && hooks.FreeTransceivers);
    EXPECT_EQ(Trx(), nullptr);
    hooks.CreateTransceivers();
    ASSERT_NE(Trx(), nullptr);
    EXPECT_EQ(Trx()->ActiveNumber(), 1);

    // A new log row takes the active radio's side; a linked program that
    // supplies the mode gives its own.
    TTrxData& radio = Trx()->TrxData(1);
    radio.OpenRadio(catNoRadio);
    radio.SetModeFrom(TModeFrom::mfManual);
    radio.SetTrxFreqRx(14025000);
    radio.SetTrxFreqTx(14025000);
    radio.SetModeName(QStringLiteral("CW"), 14025000);
    TNewQSORadioData d;
    ASSERT_TRUE(LogHost().NewQSORadioData(d));
    EXPECT_EQ(d.RxHz, 14025000u);
    EXPECT_EQ(d.TxHz, 14025000u);
    EXPECT_EQ(d.Mode, QStringLiteral("CW"));
    RadioHooks().LinkedProgramMode = [](TLinkedProgramMode& m) {
        m.SuppliesMode = true;
        m.ModeName = QStringLiteral("FT8");
        return true;
    };
    EXPECT_EQ(NewQSORadio().Mode, QStringLiteral("FT8"));
    RadioHooks().LinkedProgramMode = nullptr;

    // The held Alt keys move the transmit frequency by the step, never to 0 or below.
    ASSERT_TRUE(hooks.TuneActiveTx);
    hooks.TuneActiveTx(-1000);
    EXPECT_EQ(radio.TrxFreqTx(), 14024000u);
    hooks.TuneActiveTx(1000);
    EXPECT_EQ(radio.TrxFreqTx(), 14025000u);
    hooks.TuneActiveTx(-14025000);
    EXPECT_EQ(radio.TrxFreqTx(), 14025000u);
    EXPECT_TRUE(hooks.SaveTrxData);
    radio.CloseRadio();
    hooks.RestoreRadio(1);
    hooks.RestoreRadio(2);
    hooks.StopTrx();
    hooks.FreeTransceivers();
    EXPECT_EQ(Trx(), nullptr);
    hooks.StopTrx();  // nothing to stop once freed
    hooks = TMainFormHooks();
    UninstallLogHost();
}
