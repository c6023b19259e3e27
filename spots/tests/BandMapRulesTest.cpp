// The band maps' rules without a window: conversions, how the view follows
// the radio, zoom, ticks, label placement, list rows and band buttons.
#include "spots/bandmap/BandMapRules.h"
#include "spots/store/SpotStore.h"
#include "log/tests/WorkedTestSupport.h"
#include <gtest/gtest.h>

namespace {

TBandMapScale bmScale(uint64_t first, uint32_t h, int size, bool lowUp)
{
    TBandMapScale s;
    s.FirstFreq = first;
    s.HerzInPoint = h;
    s.Size = size;
    s.LowFreqUp = lowUp;
    return s;
}

}  // namespace

TEST(BandMapRules, ConversionsBothWays)
{
    const TBandMapScale up = bmScale(14000000, 100, 400, true);
    EXPECT_EQ(up.LastFreq(), 14040000u);
    EXPECT_EQ(up.FreqToPoint(14000000), 0);
    EXPECT_EQ(up.FreqToPoint(14020050), 200);
    EXPECT_EQ(up.FreqToPoint(14040000), 400);
    EXPECT_EQ(up.FreqToPoint(14040001), -1);
    EXPECT_EQ(up.FreqToPoint(13999999), -1);
    EXPECT_EQ(up.PointToFreq(200), 14020000u);
    const TBandMapScale down = bmScale(14040000, 100, 400, false);
    EXPECT_EQ(down.LastFreq(), 14000000u);
    EXPECT_EQ(down.LowEnd(), 14000000u);
    EXPECT_EQ(down.FreqToPoint(14030000), 100);
    EXPECT_EQ(down.PointToFreq(100), 14030000u);
    // Mirrored: each row maps back to its own frequency.
    for (int y : {0, 1, 137, 399})
        EXPECT_EQ(down.FreqToPoint(down.PointToFreq(y)), y) << y;
    // A mirrored scale near 0 Hz ends at 1 Hz, never wraps.
    EXPECT_EQ(bmScale(100000, 5000, 400, false).LastFreq(), 1u);
}

TEST(BandMapRules, FirstFreqRules)
{
    struct Case {
        const char* name;
        TBandMapScale scale;
        uint64_t rx;
        bool kavro;
        TBandMapFollow follow;
        uint64_t expected;
    };
    TBandMapFollow none;
    TBandMapFollow zoom;
    zoom.ChangeHerzInPoint = true;
    TBandMapFollow fwd;
    fwd.MoveForward = true;
    fwd.GridStepUp = 5000;
    TBandMapFollow back;
    back.MoveBack = true;
    back.GridStepDown = 5000;
    TBandMapFollow bigBack = back;
    bigBack.GridStepDown = 20000000;
    const Case cases[] = {
        {"kavro centres", bmScale(14000000, 100, 400, true), 14025000, true, none, 14005000},
        {"kavro centres mirrored", bmScale(14000000, 100, 400, false), 14025000, true, none, 14045000},
        {"zero centres in classic", bmScale(0, 100, 400, true), 14025000, false, none, 14005000},
        {"zoom centres in classic", bmScale(7000000, 100, 400, true), 14025000, false, zoom, 14005000},
        {"136 kHz at 5000 Hz/px: no wrap", bmScale(0, 5000, 1000, true), 136000, true, none, 1},
        {"scroll kept in kavro view", bmScale(14010000, 100, 400, true), 14025000, true, fwd, 14015000},
        {"scroll back", bmScale(14000000, 100, 400, true), 14025000, true, back, 13995000},
        {"scroll back past 0", bmScale(14000000, 100, 400, true), 14025000, true, bigBack, 1},
        {"mirrored scroll forward", bmScale(14000000, 100, 400, false), 14025000, true, fwd, 13995000},
        {"classic: radio in the middle stays", bmScale(14000000, 100, 400, true), 14020000, false, none, 14000000},
        {"classic: near the bottom", bmScale(14000000, 100, 400, true), 14037000, false, none, 14001000},
        {"classic: near the top", bmScale(14000000, 100, 400, true), 14002000, false, none, 13998000},
        {"classic: after a band change from 1 Hz", bmScale(1, 100, 400, true), 14025000, false, none, 13989000},
        {"classic mirrored: near the bottom", bmScale(14040000, 100, 400, false), 14003000, false, none, 14039000},
        {"classic at 136 kHz from 1 Hz", bmScale(1, 5000, 1000, true), 136000, false, none, 1},
        {"classic low up off near 0", bmScale(1, 5000, 1000, false), 136000, false, none, 136000 + 5000ull * 900},
    };
    for (const Case& c : cases) {
        TBandMapFollow f = c.follow;
        EXPECT_EQ(ChooseFirstFreq(c.scale, c.rx, c.kavro, f), c.expected) << c.name;
        EXPECT_FALSE(f.ChangeHerzInPoint) << c.name;
        EXPECT_EQ(f.MoveForward, c.follow.MoveForward) << c.name << ": the flags wait for the radio";
        EXPECT_EQ(f.GridStepUp, 0u) << c.name;
        EXPECT_EQ(f.GridStepDown, 0u) << c.name;
    }
}

TEST(BandMapRules, ZoomLadder)
{
    EXPECT_EQ(ZoomInValue(10), 10u);
    EXPECT_EQ(ZoomInValue(12), 10u);
    EXPECT_EQ(ZoomInValue(100), 98u);
    EXPECT_EQ(ZoomInValue(120), 100u);
    EXPECT_EQ(ZoomInValue(1000), 980u);
    EXPECT_EQ(ZoomInValue(1200), 1000u);
    EXPECT_EQ(ZoomOutValue(5000), 5000u);
    EXPECT_EQ(ZoomOutValue(4800), 5000u);
    EXPECT_EQ(ZoomOutValue(98), 100u);
    EXPECT_EQ(ZoomOutValue(100), 120u);
    EXPECT_EQ(ZoomOutValue(1000), 1200u);
    const std::pair<int64_t, uint32_t> norm[] = {{0, 10},      {9, 10},     {11, 12},    {13, 12},   {15, 16},   {101, 100},
                                                 {110, 120},   {130, 120},  {1099, 1000}, {1100, 1200}, {1300, 1200},
                                                 {99999, 5000}, {-5, 10}};
    for (auto [in, out] : norm)
        EXPECT_EQ(NormaliseHerzInPoint(in), out) << in;
    // Walking the ladder out from 10 and back lands on the same steps.
    uint32_t v = 10;
    int steps = 0;
    while (v < 5000 && steps < 200) {
        v = ZoomOutValue(v);
        EXPECT_EQ(NormaliseHerzInPoint(v), v);
        ++steps;
    }
    EXPECT_EQ(v, 5000u);
    EXPECT_EQ(WheelScrollStep(14000000, 14040000, 1), 404u);
    EXPECT_EQ(WheelScrollStep(14040000, 14000000, 99), 40000u);
}

TEST(BandMapRules, TickTables)
{
    struct Case {
        uint32_t h;
        TTickSteps vertical, horizontal;
    };
    const Case cases[] = {
        {10, {1000, 1000}, {1000, 1000}},
        {12, {1000, 1000}, {1000, 5000}},
        {40, {1000, 5000}, {1000, 5000}},
        {50, {1000, 5000}, {1000, 10000}},
        {100, {1000, 10000}, {1000, 10000}},
        {200, {2000, 20000}, {2000, 20000}},
        {400, {2000, 20000}, {2000, 20000}},
        {1000, {5000, 50000}, {5000, 50000}},
        {2000, {10000, 100000}, {10000, 100000}},
        {4000, {20000, 200000}, {20000, 200000}},
        {5000, {50000, 500000}, {50000, 500000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VerticalTickSteps(c.h).Minor, c.vertical.Minor) << c.h;
        EXPECT_EQ(VerticalTickSteps(c.h).Major, c.vertical.Major) << c.h;
        EXPECT_EQ(HorizontalTickSteps(c.h).Minor, c.horizontal.Minor) << c.h;
        EXPECT_EQ(HorizontalTickSteps(c.h).Major, c.horizontal.Major) << c.h;
    }
    // None at the range ends; majors, halves and minors at 100 Hz/px.
    const auto ticks = ScaleTicks(14000000, 14040000, VerticalTickSteps(100));
    ASSERT_EQ(ticks.size(), 39u);
    EXPECT_EQ(ticks.front().Freq, 14001000u);
    EXPECT_EQ(ticks.back().Freq, 14039000u);
    auto kindAt = [&](uint64_t f) {
        for (const TTick& t : ticks)
            if (t.Freq == f)
                return int(t.Kind);
        return -1;
    };
    EXPECT_EQ(kindAt(14020000), tkMajor);
    EXPECT_EQ(kindAt(14025000), tkHalf);
    EXPECT_EQ(kindAt(14021000), tkMinor);
    // From an unaligned start.
    const auto odd = ScaleTicks(14000500, 14003000, {1000, 1000});
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].Freq, 14001000u);
}

TEST(BandMapRules, SegmentRows)
{
    const TBandMapScale up = bmScale(14000000, 100, 400, true);
    auto s = SegmentRows(up, 14010000, 14020000);
    EXPECT_TRUE(s.Fill);
    EXPECT_EQ(s.From, 100);
    EXPECT_EQ(s.To, 200);
    EXPECT_EQ(s.EdgeLow, 100);
    EXPECT_EQ(s.EdgeHigh, 200);
    s = SegmentRows(up, 14030000, 14100000);  // runs off the bottom
    EXPECT_EQ(s.From, 300);
    EXPECT_EQ(s.To, 400);
    EXPECT_EQ(s.EdgeHigh, -1);
    s = SegmentRows(up, 13900000, 14010000);  // starts above the top
    EXPECT_EQ(s.From, 0);
    EXPECT_EQ(s.To, 100);
    EXPECT_EQ(s.EdgeLow, -1);
    s = SegmentRows(up, 13000000, 15000000);
    EXPECT_TRUE(s.Fill);
    EXPECT_EQ(s.To, 400);
    EXPECT_FALSE(SegmentRows(up, 7000000, 7100000).Fill);
    // Mirrored: the part beyond the drawing runs to the top.
    s = SegmentRows(bmScale(14040000, 100, 400, false), 14030000, 14100000);
    EXPECT_EQ(s.From, 100);
    EXPECT_EQ(s.To, 0);
}

TEST(BandMapRules, VerticalStacking)
{
    // Three lower labels 14 px high crowded at one row: pushed down; the
    // first that does not fit ends the list.
    std::vector<TLabelPlace> down(4);
    for (auto& l : down) {
        l.Natural = 60;
        l.Height = 14;
    }
    std::vector<TLabelPlace*> order;
    for (auto& l : down)
        order.push_back(&l);
    const int floor = PlaceDownCalls(order, 100);
    EXPECT_EQ(floor, 60);
    EXPECT_EQ(down[0].Top, 60);
    EXPECT_EQ(down[1].Top, 74);
    EXPECT_TRUE(down[1].Visible);
    EXPECT_FALSE(down[2].Visible);  // 88 + 14 > 100
    EXPECT_FALSE(down[3].Visible);
    // Upper labels never cover the first lower one; the first whose top
    // would be negative ends that list.
    std::vector<TLabelPlace> up(6);
    std::vector<TLabelPlace*> upOrder;
    for (auto& l : up) {
        l.Natural = 55;
        l.Height = 14;
        upOrder.push_back(&l);
    }
    PlaceUpCalls(upOrder, floor);
    EXPECT_EQ(up[0].Top, 46);
    EXPECT_EQ(up[1].Top, 32);
    EXPECT_EQ(up[3].Top, 4);
    EXPECT_FALSE(up[4].Visible);
    EXPECT_FALSE(up[5].Visible);
    // Without any lower label the first upper one ends at the bottom.
    std::vector<TLabelPlace> one(1);
    one[0].Natural = 95;
    one[0].Height = 14;
    std::vector<TLabelPlace*> oneOrder{&one[0]};
    PlaceUpCalls(oneOrder, PlaceDownCalls({}, 100));
    EXPECT_EQ(one[0].Top, 86);
    // A spot exactly at the radio is a lower label.
    EXPECT_FALSE(IsUpperLabel(14025000, 14025000, true));
    EXPECT_TRUE(IsUpperLabel(14024999, 14025000, true));
    EXPECT_TRUE(IsUpperLabel(14025001, 14025000, false));
}

TEST(BandMapRules, HorizontalPlacement)
{
    int x = 0;
    // The edge shift, and a label too wide for the window.
    EXPECT_TRUE(HorizontalLabelX(5, 40, 500, x));
    EXPECT_EQ(x, 1);
    EXPECT_TRUE(HorizontalLabelX(495, 40, 500, x));
    EXPECT_EQ(x, 460);
    EXPECT_TRUE(HorizontalLabelX(250, 40, 500, x));
    EXPECT_EQ(x, 230);
    EXPECT_FALSE(HorizontalLabelX(30, 60, 60, x));
    // A window too low for one row.
    EXPECT_EQ(HorizontalLineCount(70, 60, 14), 0);
    EXPECT_EQ(HorizontalLineCount(109, 60, 14), 3);
    // Row choice.
    EXPECT_EQ(ChooseRightLine({10, -1, 5}, 500), 1);
    EXPECT_EQ(ChooseRightLine({10, 5, 5}, 500), 1);
    EXPECT_EQ(ChooseRightLine({600, 500, 50}, 500), 2);
    EXPECT_EQ(ChooseRightLine({600, 500}, 500), 0);
    EXPECT_EQ(ChooseLeftLine({10, 30, 30}), 1);
    EXPECT_EQ(ChooseLeftLine({10, -1}), 1);
    // One frequency twice on the same side: two rows; with one row side by
    // side with 3 pixels between them.
    std::vector<THLabelPlace> right(2), left;
    for (auto& l : right) {
        l.X = 100;
        l.Width = 40;
    }
    PlaceHorizontalRows(right, left, 2, 500);
    EXPECT_EQ(right[0].LineNr, 0);
    EXPECT_EQ(right[1].LineNr, 1);
    EXPECT_EQ(right[1].X, 100);
    for (auto& l : right) {
        l.X = 100;
        l.LineNr = -1;
        l.Visible = false;
    }
    PlaceHorizontalRows(right, left, 1, 500);
    EXPECT_EQ(right[1].X, 143);
    EXPECT_TRUE(right[1].Visible);
    // The right list ends at the first label that no longer fits; left
    // labels spread leftwards and stop below x 1.
    std::vector<THLabelPlace> r3(3), l3(3);
    for (auto& l : r3) {
        l.X = 400;
        l.Width = 40;
    }
    for (auto& l : l3) {
        l.X = 40;
        l.Width = 30;
    }
    PlaceHorizontalRows(r3, l3, 1, 500);
    EXPECT_TRUE(r3[0].Visible);
    EXPECT_TRUE(r3[1].Visible);  // 443..483
    EXPECT_FALSE(r3[2].Visible);  // 486 + 40 passes 500
    EXPECT_TRUE(l3[2].Visible);   // nearest the radio first, bounded by the row's first right label
    EXPECT_EQ(l3[2].X, 40);
    EXPECT_TRUE(l3[1].Visible);
    EXPECT_EQ(l3[1].X, 7);
    EXPECT_FALSE(l3[0].Visible);  // 7 - 33 is below 1
}

TEST(BandMapRules, ListViewRows)
{
    int top = 0;
    auto tops = ListViewRowTops({14, 14, 14}, 100, top);
    EXPECT_EQ(tops, (std::vector<int>{0, 14, 28}));
    EXPECT_EQ(top, 0);
    // Ten rows of 14 in 100 px: at most rows 3..9 can lead (the last seven fill it).
    top = 9;
    tops = ListViewRowTops(std::vector<int>(10, 14), 100, top);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(tops[2], -1);
    EXPECT_EQ(tops[3], 0);
    EXPECT_EQ(tops[9], 84);
    top = 1;
    tops = ListViewRowTops(std::vector<int>(10, 14), 100, top);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(tops[0], -1);
    EXPECT_EQ(tops[8], 98);  // the last row that starts inside
    EXPECT_EQ(tops[9], -1);
}

TEST(BandMapRules, Buttons)
{
    LoadShippedBandModeTables();
    EXPECT_EQ(DefaultButtonBand(1), "160M");
    EXPECT_EQ(DefaultButtonBand(12), "70CM");
    EXPECT_EQ(DefaultButtonBand(13), "");
    // "14.0" up to 14.099999 MHz.
    for (uint64_t f : {14000000ull, 14050000ull, 14099999ull})
        EXPECT_EQ(FollowingButtonCaption(f), "14.0") << f;
    EXPECT_EQ(FollowingButtonCaption(14100000), "14.1");
    TFreqButtonData b;
    b.ButtonBand = "20M";
    EXPECT_EQ(FreqButtonCaption(b), "20M");
    b.LastButtonFreq = 14025000;
    EXPECT_EQ(FreqButtonCaption(b), "14.0");
    // A remembered frequency on another band goes to the band's nominal one;
    // a fixed frequency wins.
    b.LastButtonFreq = 7010000;
    EXPECT_EQ(ButtonClickTarget(b), 14000000u);
    EXPECT_EQ(b.LastButtonFreq, 14000000u);
    b.LastButtonFreq = 14074000;
    EXPECT_EQ(ButtonClickTarget(b), 14074000u);
    b.ButtonFreq = 14195000;
    EXPECT_EQ(ButtonClickTarget(b), 14195000u);
    EXPECT_EQ(b.LastButtonFreq, 14074000u);
    TFreqButtonData empty;
    EXPECT_EQ(ButtonClickTarget(empty), 0u);
    // Two buttons on one band: the nearer one is active, the lower number on a tie.
    std::vector<TFreqButtonData> buttons(4);
    buttons[0].ButtonBand = "40M";
    buttons[1].ButtonBand = "20M";
    buttons[1].LastButtonFreq = 14010000;
    buttons[2].ButtonBand = "20M";
    buttons[2].LastButtonFreq = 14200000;
    buttons[3].ButtonBand = "20M";
    buttons[3].LastButtonFreq = 14200000;
    EXPECT_EQ(SelectActiveFreqButton(buttons, "20M", 14030000), 1);
    EXPECT_EQ(SelectActiveFreqButton(buttons, "20M", 14180000), 2);
    buttons[2].Visible = false;
    EXPECT_EQ(SelectActiveFreqButton(buttons, "20M", 14180000), 3);
    EXPECT_EQ(SelectActiveFreqButton(buttons, "15M", 21000000), -1);
    EXPECT_EQ(SelectActiveFreqButton(buttons, "", 21000000), -1);
    // Layout and its limits: 19 buttons, 0 lines, 7 columns refused.
    EXPECT_TRUE(VerticalButtonVisible(6, 1, 6));
    EXPECT_FALSE(VerticalButtonVisible(7, 1, 6));
    EXPECT_TRUE(VerticalButtonVisible(8, 2, 2));
    EXPECT_FALSE(VerticalButtonVisible(9, 2, 2));
    EXPECT_FALSE(ValidButtonCount(19));
    EXPECT_TRUE(ValidButtonCount(18));
    EXPECT_FALSE(ValidButtonLines(0));
    EXPECT_FALSE(ValidButtonColumns(7));
}

// The locked range copy: only the spots in range and alive, in one hold.
TEST(BandMapRules, StoreRangeCopy)
{
    TSpotsCall store(500);
    const TDateTime now = 46000.5;
    store.SetClock([now] { return now; });
    auto add = [&](const char* call, uint64_t f, TDateTime got) {
        TSpot s;
        s.SetDXCall(call);
        s.Freq = f;
        s.DateTimeOfGet = got;
        s.CountryStatus = 0;
        store.Append(s, true);
    };
    add("K1AAA", 14010000, now);
    add("K1BBB", 14020000, now);
    add("K1OLD", 14021000, now - 1);
    add("K1CCC", 14050000, now);
    const auto spots = store.RangeSpots(14010000, 14030000, 30.0 / 1440, false);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0].GetDXCall(), "K1AAA");
    EXPECT_EQ(spots[1].GetDXCall(), "K1BBB");
    EXPECT_TRUE(store.RangeSpots(7000000, 7300000, 1, false).empty());
}
