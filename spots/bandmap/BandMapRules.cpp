/*
 * Integer arithmetic behind the band maps, kept free of windows and of any state of its own. A
 * caller fills in a scale, lets ChooseFirstFreq settle its starting edge, then converts between
 * hertz and pixels with it and asks for ticks, segment rows and label positions. Several functions
 * write their results into the caller's objects: the follow state, label places, the list view's
 * top row and a button's remembered frequency. For the vertical map PlaceDownCalls must run before
 * PlaceUpCalls, because its result is the floor for the upper labels.
 */
#include "BandMapRules.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/core/Utils_String.h"
#include <algorithm>
#include <cmath>

// Compares before subtracting because the unsigned difference would wrap to a huge value; equal
// arguments also give 1.
uint64_t SubFloor1(uint64_t a, uint64_t b) { return a > b ? a - b : 1; }

// With FirstFreq 14,000,000, 100 Hz per pixel and 400 pixels this gives 14,040,000 with low
// frequencies up, else 13,960,000. A negative Size counts as 0.
uint64_t TBandMapScale::LastFreq() const
{
    const uint64_t span = uint64_t(std::max(Size, 0)) * HerzInPoint;
    return LowFreqUp ? FirstFreq + span : SubFloor1(FirstFreq, span);
}

uint64_t TBandMapScale::LowEnd() const { return std::min(FirstFreq, LastFreq()); }
uint64_t TBandMapScale::HighEnd() const { return std::max(FirstFreq, LastFreq()); }

// The far end is inside the range, so LastFreq itself maps to Size, one past the last pixel. The
// division truncates: 199 Hz from the edge at 100 Hz per pixel is point 1.
int TBandMapScale::FreqToPoint(uint64_t f) const
{
    if (f < LowEnd() || f > HighEnd() || HerzInPoint == 0)
        return -1;
    return int(FreqDistance(f, FirstFreq) / HerzInPoint);
}

// From 14,000,050 at 100 Hz per pixel, point 3 is 14,000,350 and snaps to 14,000,300. FreqToPoint
// turns that into 2, so a round trip can lose one pixel.
uint64_t TBandMapScale::PointToFreq(int point) const
{
    const uint64_t offset = uint64_t(std::max(point, 0)) * HerzInPoint;
    const uint64_t f = LowFreqUp ? FirstFreq + offset : (FirstFreq > offset ? FirstFreq - offset : 0);
    return HerzInPoint ? f / HerzInPoint * HerzInPoint : f;
}

// The cases are tried in order: recentre on the radio, scroll forward, scroll back, and last the
// margin rule that moves the view only when the radio nears an end.
uint64_t ChooseFirstFreq(const TBandMapScale& scale, uint64_t rx, bool kavroView, TBandMapFollow& follow)
{
    const bool up = scale.LowFreqUp;
    const uint64_t h = scale.HerzInPoint;
    const int size = std::max(scale.Size, 0);
    uint64_t first = scale.FirstFreq;
    if (follow.ChangeHerzInPoint || first == 0 || (kavroView && !follow.MoveForward && !follow.MoveBack)) {
        // For a radio at 14,020,000 with 400 pixels of 100 Hz, half is 20,000, so the edge becomes
        // 14,000,000 with low frequencies up, else 14,040,000.
        const uint64_t half = uint64_t(size / 2) * h;
        first = up ? SubFloor1(rx, half) : rx + half;
        follow.ChangeHerzInPoint = false;
    } else if (follow.MoveForward) {
        first = up ? first + follow.GridStepUp : (follow.GridStepUp < first ? first - follow.GridStepUp : 1);
        // Only the amount is cleared. MoveForward stays set, so later drawings add 0 and hold the
        // view until the caller resets the flag.
        follow.GridStepUp = 0;
    } else if (follow.MoveBack) {
        first = up ? (follow.GridStepDown < first ? first - follow.GridStepDown : 1) : first + follow.GridStepDown;
        follow.GridStepDown = 0;
    } else {
        // Keep the radio out of the outer tenth at each end (signed, so no
        // margin wraps near 0 Hz).
        const int64_t m = int64_t(size / 10) * int64_t(h);
        const int64_t last = int64_t(scale.LastFreq());
        const int64_t r = int64_t(rx);
        const int64_t f = int64_t(first);
        // Example with low up, edge 14,000,000, 400 pixels of 100 Hz: m is 4,000 and keep 36,000.
        // A radio at 14,037,000 passes 14,036,000, the edge moves to 14,001,000 and the radio
        // lands on point 360, right at the margin.
        const uint64_t keep = h * uint64_t(size - size / 10);
        if (up ? r > last - m : r < last + m)
            first = up ? SubFloor1(rx, keep) : rx + keep;
        else if (up ? r < f + m : r > f - m)
            first = up ? SubFloor1(rx, uint64_t(m)) : rx + uint64_t(m);
    }
    return first == 0 ? 1 : first;
}

// Examples: 110 / 20 is 5.5 and rounds to 6, giving 120; 130 / 20 is 6.5 and also rounds to 6,
// giving 120.
uint32_t NormaliseHerzInPoint(int64_t value)
{
    const int64_t v = std::clamp<int64_t>(value, 10, 5000);
    const int64_t step = v > 1000 ? 200 : v <= 100 ? 2 : 20;
    const double q = std::nearbyint(double(v) / double(step));  // ties to even
    return uint32_t(std::clamp<int64_t>(int64_t(q) * step, 10, 5000));
}

// The limits are strict here and inclusive in ZoomOutValue, so the steps retrace each other: 1000
// goes in to 980 and out to 1200, and 1200 goes back in to 1000.
uint32_t ZoomInValue(uint32_t v)
{
    if (v <= 10)
        return v;
    return v > 1000 ? v - 200 : v > 100 ? v - 20 : v - 2;
}

uint32_t ZoomOutValue(uint32_t v)
{
    if (v >= 5000)
        return v;
    return v >= 1000 ? v + 200 : v >= 100 ? v + 20 : v + 2;
}

// A larger userGridStep means a larger scroll. Over a shown range of 40,000 Hz, 1 gives 404 Hz, 50
// gives 800 Hz and 99 the whole range.
uint64_t WheelScrollStep(uint64_t firstFreq, uint64_t lastFreq, int userGridStep)
{
    const int divisor = std::max(1, 100 - std::clamp(userGridStep, 1, 99));
    return uint64_t(std::llround(double(FreqDistance(lastFreq, firstFreq)) / divisor));
}

namespace {

// Here u is the hertz covered by five pixels. The minor step is at least u for zooms up to 5000,
// which keeps neighbouring ticks five or more pixels apart.
TTickSteps upperTickSteps(uint32_t u)
{
    if (u <= 2000)
        return {2000, 20000};
    if (u <= 5000)
        return {5000, 50000};
    if (u <= 10000)
        return {10000, 100000};
    if (u <= 20000)
        return {20000, 200000};
    return {50000, 500000};
}

}  // namespace

// At 100 Hz per pixel u is 500, which fails the strict test below 500 and gives steps of 1,000 and
// 10,000.
TTickSteps VerticalTickSteps(uint32_t herzInPoint)
{
    const uint32_t u = 5 * herzInPoint;
    if (u < 200)
        return {1000, 1000};
    if (u < 500)
        return {1000, 5000};
    if (u < 1000)
        return {1000, 10000};
    return upperTickSteps(u);
}

TTickSteps HorizontalTickSteps(uint32_t herzInPoint)
{
    // The value 50 is reached only at 10 Hz per pixel, the closest zoom; 12 Hz already gives 60
    // and the 1,000/5,000 steps.
    const uint32_t u = 5 * herzInPoint;
    if (u == 50)
        return {1000, 1000};
    if (u < 250)
        return {1000, 5000};
    if (u < 1000)
        return {1000, 10000};
    return upperTickSteps(u);
}

std::vector<TTick> ScaleTicks(uint64_t low, uint64_t high, const TTickSteps& steps)
{
    std::vector<TTick> ticks;
    // A zero step would divide by zero below, and an empty or reversed range has no ticks.
    if (steps.Minor == 0 || steps.Major == 0 || high <= low)
        return ticks;
    // Starts on the multiple at or below low, which the next test drops. From 14,000,500 to
    // 14,003,000 in steps of 1,000 the ticks are 14,001,000 and 14,002,000.
    for (uint64_t f = low / steps.Minor * steps.Minor; f < high; f += steps.Minor) {
        if (f <= low)
            continue;
        const uint64_t r = f % steps.Major;
        ticks.push_back({f, r == 0 ? tkMajor : (r * 2 == steps.Major ? tkHalf : tkMinor)});
    }
    return ticks;
}

// Handles a segment with its low end in view, with only its high end in view, or covering the
// whole view; otherwise Fill stays false. An end outside the view is cut at the drawing's end and
// gets no dotted edge.
TSegmentRows SegmentRows(const TBandMapScale& scale, uint64_t lo, uint64_t hi)
{
    TSegmentRows s;
    const uint64_t low = scale.LowEnd(), high = scale.HighEnd();
    const bool loIn = lo >= low && lo <= high;
    const bool hiIn = hi >= low && hi <= high;
    // The drawing's ends on the high- and low-frequency side.
    const int highSide = scale.LowFreqUp ? scale.Size : 0;
    const int lowSide = scale.LowFreqUp ? 0 : scale.Size;
    if (loIn) {
        s.Fill = true;
        s.From = scale.FreqToPoint(lo);
        s.To = hiIn ? scale.FreqToPoint(hi) : highSide;
        s.EdgeLow = s.From;
        s.EdgeHigh = hiIn ? s.To : -1;
    } else if (hiIn) {
        s.Fill = true;
        s.From = lowSide;
        s.To = scale.FreqToPoint(hi);
        s.EdgeHigh = s.To;
    } else if (lo < low && hi > high) {
        s.Fill = true;
        s.From = 0;
        s.To = scale.Size;
    }
    return s;
}

// A spot exactly on the radio's frequency counts as lower in both directions.
bool IsUpperLabel(uint64_t freq, uint64_t rx, bool lowFreqUp) { return lowFreqUp ? freq < rx : freq > rx; }

// Labels keep their natural row unless they overlap the one before. With height 14 and natural
// rows 100 and 105, the second goes to 114. Labels after the first that does not fit are left
// untouched, so the caller must have set Visible to false.
int PlaceDownCalls(const std::vector<TLabelPlace*>& order, int bitmapHeight)
{
    int floor = bitmapHeight;
    const TLabelPlace* previous = nullptr;
    for (TLabelPlace* label : order) {
        int top = label->Natural;
        if (previous)
            top = std::max(top, previous->Top + previous->Height);
        if (top + label->Height > bitmapHeight)
            break;
        label->Top = top;
        label->Visible = true;
        if (!previous)
            floor = top;
        previous = label;
    }
    return floor;
}

// Mirror of PlaceDownCalls: with floor 100, height 14 and natural row 95 the label moves up to 86.
// Placing stops at the first label that would start above row 0.
void PlaceUpCalls(const std::vector<TLabelPlace*>& order, int floor)
{
    const TLabelPlace* previous = nullptr;
    for (TLabelPlace* label : order) {
        int top = label->Natural;
        const int limit = previous ? previous->Top : floor;
        if (top + label->Height > limit)
            top = limit - label->Height;
        if (top < 0)
            break;
        label->Top = top;
        label->Visible = true;
        previous = label;
    }
}

// Centres the label on its column, then shifts it inside: width 40 at column 530 of 542 starts at
// 510, reaches too far right and moves to 502.
bool HorizontalLabelX(int column, int width, int bitmapWidth, int& x)
{
    x = column - int(std::lround(width / 2.0));
    if (x <= 0)
        x = 1;
    if (x + width >= bitmapWidth) {
        x = bitmapWidth - width;
        if (x <= 0)
            return false;
    }
    return true;
}

// An entry of -1 marks an empty row, which wins at once; otherwise the row that ends furthest left
// is taken. When all rows are full it returns 0, and the caller detects that from the row's end.
int ChooseRightLine(const std::vector<int>& rightEnds, int bitmapWidth)
{
    int best = -1;
    for (size_t i = 0; i < rightEnds.size(); ++i) {
        if (rightEnds[i] == -1)
            return int(i);
        if (rightEnds[i] >= bitmapWidth)
            continue;
        if (best < 0 || rightEnds[i] < rightEnds[size_t(best)])
            best = int(i);
    }
    return best < 0 ? 0 : best;
}

int ChooseLeftLine(const std::vector<int>& leftEnds)
{
    int best = 0;
    for (size_t i = 0; i < leftEnds.size(); ++i) {
        if (leftEnds[i] == -1)
            return int(i);
        if (leftEnds[i] > leftEnds[size_t(best)])
            best = int(i);
    }
    return best;
}

// Right labels go first because the first one in each row sets the boundary for the left labels
// there. Labels that are not placed keep the Visible and LineNr they came with.
void PlaceHorizontalRows(std::vector<THLabelPlace>& right, std::vector<THLabelPlace>& left, int lines, int bitmapWidth)
{
    if (lines <= 0)
        return;
    std::vector<int> re(size_t(lines), -1), le(size_t(lines), -1);
    for (THLabelPlace& label : right) {
        const int row = ChooseRightLine(re, bitmapWidth);
        int& end = re[size_t(row)];
        if (end == -1) {
            le[size_t(row)] = label.X;
        } else if (end >= bitmapWidth) {
            break;
        } else if (end >= label.X - 3) {
            // Keeps a gap of 3 pixels: a row ending at 100 pushes a label from 90 to 103.
            label.X = end + 3;
            if (label.X + label.Width > bitmapWidth)
                break;
        }
        end = label.X + label.Width;
        label.Visible = true;
        label.LineNr = row;
    }
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        THLabelPlace& label = *it;
        const int row = ChooseLeftLine(le);
        int& begin = le[size_t(row)];
        if (begin != -1) {
            if (begin < 1)
                break;
            if (label.X + label.Width + 3 >= begin) {
                // With begin 200 and width 40, a label at 170 would reach 213 including the gap,
                // so it moves to 157.
                label.X = begin - label.Width - 3;
                if (label.X < 1)
                    break;
            }
        }
        begin = label.X;
        label.Visible = true;
        label.LineNr = row;
    }
}

// A bitmap 109 high with a division of 60 and labels of 14 leaves 46 pixels, so 3 rows.
int HorizontalLineCount(int bitmapHeight, int positionLineDivision, int labelHeight)
{
    if (labelHeight <= 0)
        return 0;
    return (bitmapHeight - positionLineDivision - 3) / labelHeight;
}

std::vector<int> ListViewRowTops(const std::vector<int>& heights, int bitmapHeight, int& topListViewSpot)
{
    const int count = int(heights.size());
    std::vector<int> tops(heights.size(), -1);
    int total = 0;
    for (int h : heights)
        total += h;
    if (total > bitmapHeight) {
        int sum = 0;
        // Finds the last top row that still fills the bitmap. Ten rows of 20 in 100 pixels first
        // overflow at k 4, so the top is capped at 5 and rows 5 to 9 show.
        for (int k = count - 1; k >= 0; --k) {
            sum += heights[size_t(k)];
            if (sum > bitmapHeight) {
                topListViewSpot = std::min(topListViewSpot, k + 1);
                break;
            }
        }
        // A last row taller than the bitmap makes the cap equal to count, so it is brought back to
        // a valid index.
        topListViewSpot = std::clamp(topListViewSpot, 0, std::max(count - 1, 0));
    } else {
        topListViewSpot = 0;
    }
    int y = 0;
    for (int i = topListViewSpot; i < count && y < bitmapHeight; ++i) {
        tops[size_t(i)] = y;
        y += heights[size_t(i)];
    }
    return tops;
}

QString DefaultButtonBand(int number)
{
    static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M",
                                        "15M", "12M", "10M", "6M", "2M", "70CM"};
    return number >= 1 && number <= 12 ? QString::fromLatin1(bands[number - 1]) : QString();
}

QString FreqButtonCaption(const TFreqButtonData& button)
{
    if (button.ButtonFreq)
        return QString::number(button.ButtonFreq / 1e6, 'f', 1);
    if (button.LastButtonFreq)
        return QString::number(button.LastButtonFreq / 1e6, 'f', 1);
    return button.ButtonBand;
}

// Cuts where FreqButtonCaption rounds: 14,090,000 shows as 14.0 here and as 14.1 there.
QString FollowingButtonCaption(uint64_t freq) { return QString::number(double(freq / 100000) / 10.0, 'f', 1); }

uint64_t ButtonClickTarget(TFreqButtonData& button)
{
    if (button.ButtonBand.isEmpty())
        return 0;
    // Updates the remembered frequency even when a fixed ButtonFreq is then returned as the
    // target.
    if (button.LastButtonFreq == 0 ||
        GetADIFBandFromFreq(button.LastButtonFreq / 1e6).compare(button.ButtonBand, Qt::CaseInsensitive) != 0)
        button.LastButtonFreq = uint64_t(std::llround(GetBandFromADIFBand(button.ButtonBand) * 1000000));
    return button.ButtonFreq ? button.ButtonFreq : button.LastButtonFreq;
}

int SelectActiveFreqButton(const std::vector<TFreqButtonData>& buttons, const QString& txBand, uint64_t rxFreq)
{
    // Without this test an empty band would match the buttons that have no band.
    if (txBand.isEmpty())
        return -1;
    int best = -1;
    uint64_t bestDistance = 100000000000ull;  // only distances below 10^11 Hz count
    for (size_t i = 0; i < buttons.size(); ++i) {
        const TFreqButtonData& b = buttons[i];
        if (!b.Visible || b.ButtonBand.compare(txBand, Qt::CaseInsensitive) != 0)
            continue;
        const uint64_t d = FreqDistance(b.LastButtonFreq, rxFreq);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

// Buttons are numbered along rows of six, so button 8 is row 1, column 2, and needs at least two
// lines and two columns.
bool VerticalButtonVisible(int number, int lines, int columns)
{
    const int row = (number - 1) / 6, column = (number - 1) % 6 + 1;
    return column <= columns && row < lines;
}

bool ValidButtonLines(int lines) { return lines >= 1 && lines <= 3; }
bool ValidButtonColumns(int columns) { return columns >= 1 && columns <= 6; }
bool ValidButtonCount(int count) { return count >= 1 && count <= FreqButtonCount; }
