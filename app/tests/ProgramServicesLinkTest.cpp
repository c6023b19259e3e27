// The program services as app/links fills them: every service once, each
// reaching the main window's part that serves it when called.
#include "app/links/ProgramServicesLink.h"
#include "Utils/station/ProgramServices.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

TEST(ProgramServicesLink, FillsEveryServiceOnce)
{
    ProgramServices() = TProgramServices();
    InstallProgramServices();
    const TProgramServices& s = ProgramServices();
    const std::vector<std::pair<const char*, bool>> filled = {
        {"MainKeyDown", bool(s.MainKeyDown)},
        {"MainHotKey", bool(s.MainHotKey)},
        {"InsertSpot", bool(s.InsertSpot)},
        {"SetShowSpotOnWindows", bool(s.SetShowSpotOnWindows)},
        {"SetFocusToQSOEntryForm", bool(s.SetFocusToQSOEntryForm)},
        {"ContestKeyDown", bool(s.ContestKeyDown)},
        {"InputNumber", bool(s.InputNumber)},
    };
    for (const auto& [name, set] : filled)
        EXPECT_TRUE(set) << name;
    ProgramServices() = TProgramServices();
}

// Before the main window (no key hub, no spot controller) a key goes
// nowhere and nothing is paused; the contest window's F keys press its F
// buttons and only those.
TEST(ProgramServicesLink, ServicesReachTheirWindowsWhenCalled)
{
    ASSERT_EQ(MainCommands(), nullptr);
    ProgramServices() = TProgramServices();
    InstallProgramServices();
    const TProgramServices& s = ProgramServices();
    uint16_t f5 = 0x74;
    EXPECT_FALSE(s.MainKeyDown(nullptr, f5, {}));
    s.MainHotKey(nullptr, 12);
    s.SetShowSpotOnWindows(false);
    s.SetShowSpotOnWindows(true);
    std::vector<int> pressed;
    HotKeyWindows().ContestFButtonClick = [&pressed](int n) { pressed.push_back(n); };
    struct TKeyCase {
        uint16_t Key;
        uint16_t After;
    };
    for (const TKeyCase& c : {TKeyCase{0x70, 0}, TKeyCase{0x72, 0}, TKeyCase{0x7B, 0}, TKeyCase{0x6F, 0x6F}, TKeyCase{0x7C, 0x7C},
                              TKeyCase{'A', 'A'}}) {
        uint16_t key = c.Key;
        s.ContestKeyDown(key, {});
        EXPECT_EQ(key, c.After) << c.Key;
    }
    EXPECT_EQ(pressed, (std::vector<int>{1, 3, 12}));
    HotKeyWindows().ContestFButtonClick = nullptr;
    ProgramServices() = TProgramServices();
}
