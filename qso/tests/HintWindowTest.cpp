/*
 * Checks how the hint window is placed, reused, timed and closed, and how country data becomes its
 * text. There is one current hint, reached through free functions: ShowHintWindow creates or
 * updates it, HintWindow returns it or null, and HideHintWindow removes it. Because that state
 * outlives a test, whoever shows a hint has to hide it at the end. The fixture supplies the cursor
 * position and the window under it, and the tests call the timer handler themselves, so nothing
 * waits for real time or the mouse.
 */
#include "qso/call/HintWindow.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QTimer>
#include <cmath>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// The cursor and the window under it, as the test sets them.
struct HintWindowFixture : ::testing::Test {
    // They need not be shown, as the lookup below simply returns one of them. Elsewhere owns no
    // hint and stands for a cursor that has left.
    QWidget OwnerA, OwnerB, Elsewhere;
    QWidget* Under = nullptr;

    void SetUp() override
    {
        Under = &OwnerA;
        THintWindowEnvironment env;
        env.CursorPos = [] { return QPoint(100, 100); };
        // Under is read at each call, so a test moves the cursor just by assigning it.
        env.TopLevelAt = [this](const QPoint&) { return Under; };
        SetHintWindowEnvironment(env);
    }
    void TearDown() override
    {
        // The hint goes while the fixture's environment is still set. The empty environment then
        // drops the lambda that holds this fixture.
        HideHintWindow();
        SetHintWindowEnvironment({});
    }
};
}  // namespace

// The gap counts on both axes and from the nearest corner. Left of the point x is 200 - 5 - 80 =
// 115 and above it y is 300 - 5 - 40 = 255; on the other sides 5 is just added.
TEST(HintWindowPlacement, FivePixelsFromThePoint)
{
    const QPoint p(200, 300);
    const QSize s(80, 40);
    EXPECT_EQ(HintPlacementRect(p, s, hpLeftAbove), QRect(115, 255, 80, 40));   // right 195, bottom 295
    EXPECT_EQ(HintPlacementRect(p, s, hpRightAbove), QRect(205, 255, 80, 40));
    EXPECT_EQ(HintPlacementRect(p, s, hpLeftBelow), QRect(115, 305, 80, 40));
    EXPECT_EQ(HintPlacementRect(p, s, hpRightBelow), QRect(205, 305, 80, 40));
}

TEST_F(HintWindowFixture, TheSameTextNeitherMovesNorRedraws)
{
    ShowHintWindow(&OwnerA, QPoint(10, 10), "one", HintFollowMode, hpRightBelow);
    THintWindowZr* hint = HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->windowFlags().testFlag(Qt::ToolTip));
    const QRect first = hint->geometry();
    ShowHintWindow(&OwnerA, QPoint(300, 300), "one", HintFollowMode, hpRightBelow);
    // The new point is ignored along with the text, so the hint stays where it first appeared.
    EXPECT_EQ(hint->ActivationCount(), 1);
    EXPECT_EQ(hint->geometry(), first);
    ShowHintWindow(&OwnerA, QPoint(300, 300), "two", HintFollowMode, hpRightBelow);
    // New text for the same owner reuses the window, counts one more activation and moves it to
    // 300 + 5 on both axes.
    EXPECT_EQ(HintWindow(), hint);
    EXPECT_EQ(hint->ActivationCount(), 2);
    EXPECT_EQ(hint->geometry().topLeft(), QPoint(305, 305));
    // Another owner gets a hint of its own.
    ShowHintWindow(&OwnerB, QPoint(300, 300), "two", HintFollowMode, hpRightBelow);
    EXPECT_NE(HintWindow(), nullptr);
    // The text is again "two", so the same-text rule holds per owner. The count of 1 shows a fresh
    // window, and the old pointer is not used from here on.
    EXPECT_EQ(HintWindow()->OwnerHandle(), &OwnerB);
    EXPECT_EQ(HintWindow()->ActivationCount(), 1);
}

TEST_F(HintWindowFixture, FollowModeEndsAtTheFirstTickAfterLeaving)
{
    ShowHintWindow(&OwnerA, QPoint(10, 10), "hint", HintFollowMode, hpRightBelow);
    ASSERT_NE(HintWindow(), nullptr);
    EXPECT_EQ(HintWindow()->CloseHintTimer()->interval(), 100);
    EXPECT_TRUE(HintWindow()->CloseHintTimer()->isActive());
    // Stands in for a tick of the 100 ms timer. The window is fetched anew after each tick,
    // because a tick may remove it.
    HintWindow()->CloseHintTimerTimer();
    ASSERT_NE(HintWindow(), nullptr);  // still over the owner
    Under = &Elsewhere;
    HintWindow()->CloseHintTimerTimer();
    EXPECT_EQ(HintWindow(), nullptr);
    // The remembered text must go with the window, or the next request for the same text would be
    // taken for a repeat and show nothing.
    EXPECT_TRUE(LastHintText().isEmpty());
    // The same text shows again after the hint went.
    Under = &OwnerA;
    ShowHintWindow(&OwnerA, QPoint(10, 10), "hint", HintFollowMode, hpRightBelow);
    ASSERT_NE(HintWindow(), nullptr);
    EXPECT_EQ(HintWindow()->ActivationCount(), 1);
}

TEST_F(HintWindowFixture, ATimedHintStaysTimed)
{
    ShowHintWindow(&OwnerA, QPoint(10, 10), "level 50", 2000, hpRightBelow);
    // Asks for follow mode on a hint that is already timed: the request does not replace the 2000
    // ms.
    ShowHintWindow(&OwnerA, QPoint(10, 10), "level 60", HintFollowMode, hpRightBelow);
    THintWindowZr* hint = HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->TimeOut(), 2000);
    EXPECT_EQ(hint->CloseHintTimer()->interval(), 2000);
    Under = &Elsewhere;  // a timed hint does not follow the cursor
    hint->CloseHintTimerTimer();
    // A timed hint that runs out is only hidden and its object stays, unlike in follow mode, where
    // it is removed.
    EXPECT_EQ(HintWindow(), hint);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(hint->CloseHintTimer()->isActive());
    // Shown again with the same text, it comes back with its time again.
    ShowHintWindow(&OwnerA, QPoint(10, 10), "level 60", 2000, hpRightBelow);
    // The text is unchanged, yet the hint must be shown, since the same-text rule may not hold
    // back a hidden one.
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->CloseHintTimer()->isActive());
}

TEST(HintWindowCountry, TextLinesAndNotFound)
{
    // Azimuth and distance are measured from this shared home position, which is reset at the end
    // for the tests that follow.
    MyData().HomeCoordinate = {55.75, 37.62};
    TCountryData data;
    EXPECT_EQ(CountryHintText(data), "Country not found!");
    data.MainPref = QStringLiteral("JA");
    data.Country = QStringLiteral("Japan");
    data.P150C = QStringLiteral("JA");
    data.Continent = QStringLiteral("AS");
    data.Lat = 36.4;
    data.Lon = 138.38;
    data.WAZ = 25;
    data.ITU = 45;
    // The expected numbers come from the same station functions, so this checks rounding and
    // layout and not the geometry.
    auto hintWhole = [](double v) { return QString::number(qint64(std::nearbyint(v))); };
    const QString az = hintWhole(GetAzimuth(55.75, 37.62, 36.4, 138.38));
    const QString lp = hintWhole(LongPathAzimuth(GetAzimuth(55.75, 37.62, 36.4, 138.38)));
    const QString km = hintWhole(GetDistanceKm(55.75, 37.62, 36.4, 138.38));
    EXPECT_EQ(CountryHintText(data), "JA: Japan\r\nP150C: JA\r\nAS: " + az + "°/" + lp + "°/" + km +
                                         " km.\r\nWAZ: 25/ITU: 45");
    TCountryHintExtras extras;
    extras.P150C = QStringLiteral("JA1");
    extras.LoTWUser = extras.HamlogUser = true;
    extras.Info = QStringLiteral("i");
    extras.Freq = QStringLiteral("14025.0");
    extras.Extra1 = QStringLiteral("first");
    extras.Clubs = QStringLiteral("CWops");
    extras.Spotter = QStringLiteral("DL1ABC");
    extras.Extra2 = QStringLiteral("second");
    const QStringList lines = CountryHintText(data, extras).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.mid(4), QStringList({"LoTW user", "Hamlog user", "Info: i", "Freq: 14025.0", "first",
                                         "Clubs: CWops", "Spotter: DL1ABC", "second"}));
    // The P150C of the extras takes the place of the country's own "JA".
    EXPECT_EQ(lines[1], "P150C: JA1");
    MyData().HomeCoordinate = {};
}

TEST(HintWindowCountry, ShownInFollowMode)
{
    QWidget owner;
    TCountryData data;
    ShowCountryHint(&owner, QPoint(5, 5), data, hpLeftAbove);
    ASSERT_NE(HintWindow(), nullptr);
    EXPECT_EQ(HintWindow()->TimeOut(), HintFollowMode);
    EXPECT_EQ(LastHintText(), "Country not found!");
    // This test has no fixture to clean up, and the hint has to go before its local owner is
    // destroyed.
    HideHintWindow();
    EXPECT_EQ(HintWindow(), nullptr);
}
