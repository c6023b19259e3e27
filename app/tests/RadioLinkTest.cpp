#include "app/MainFormHooks.h"
#include "app/RadioLink.h"
#include "radio/TrxData.h"
#include <gtest/gtest.h>

// The main window's radio steps reach the radio layer: the pair exists from
// the start-up step to the shut-down step, and the view steps run on it.
TEST(RadioLink, PairLivesFromStartUpToShutDown)
{
    InstallRadioLink();
    TMainFormHooks& hooks = MainFormHooks();
    ASSERT_TRUE(hooks.CreateTransceivers && hooks.RestoreRadio && hooks.StopTrx && hooks.FreeTransceivers);
    EXPECT_EQ(Trx(), nullptr);
    hooks.CreateTransceivers();
    ASSERT_NE(Trx(), nullptr);
    EXPECT_EQ(Trx()->ActiveNumber(), 1);
    hooks.RestoreRadio(1);
    hooks.RestoreRadio(2);
    hooks.StopTrx();
    hooks.FreeTransceivers();
    EXPECT_EQ(Trx(), nullptr);
    hooks.StopTrx();  // nothing to stop once freed
    hooks = TMainFormHooks();
}
