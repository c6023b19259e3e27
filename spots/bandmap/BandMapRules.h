#pragma once
// The band maps' rules without a window: the frequency scale and its
// conversions, how the view follows the radio, zoom, the tick tables, the
// placement of the spot labels (vertical stacking, horizontal rows), the
// list view's rows and the band buttons. Frequencies are hertz.
#include <QString>
#include <cstdint>
#include <vector>

// a - b, but 1 where the difference would reach or pass 0 (the view's edge
// frequencies are unsigned and 0 means "not set").
uint64_t SubFloor1(uint64_t a, uint64_t b);

// One map's scale: FirstFreq at the top (left) edge, Size pixels along the
// scale. Low frequencies up: FirstFreq is the lowest frequency shown;
// otherwise the highest. The horizontal map is always "low up" (low left).
struct TBandMapScale {
    uint64_t FirstFreq = 0;
    uint32_t HerzInPoint = 100;
    int Size = 0;
    bool LowFreqUp = true;

    uint64_t LastFreq() const;
    uint64_t LowEnd() const;
    uint64_t HighEnd() const;
    // -1 outside the closed range LowEnd..HighEnd.
    int FreqToPoint(uint64_t f) const;
    // Snapped down to a multiple of HerzInPoint; never below 0 Hz.
    uint64_t PointToFreq(int point) const;
};

// The view state that steers where the next drawing puts FirstFreq.
// Forward: wheel down or drag up in the vertical map (FMoveEventUp,
// GridStepUp), to the left in the horizontal map (FMoveEventLeft).
struct TBandMapFollow {
    bool ChangeHerzInPoint = false;
    bool MoveForward = false;
    bool MoveBack = false;
    uint64_t GridStepUp = 0;
    uint64_t GridStepDown = 0;
};
// The new FirstFreq for a drawing with the radio at `rx`; the pending
// scroll amounts and the zoom flag are consumed. Never 0, never wrapped.
uint64_t ChooseFirstFreq(const TBandMapScale& scale, uint64_t rx, bool kavroView, TBandMapFollow& follow);

// --- Zoom ---
// Clamped to 10..5000 and rounded to a multiple of 200 above 1000, of 2 at
// or below 100, else of 20 (ties to the even multiple).
uint32_t NormaliseHerzInPoint(int64_t value);
// The numeric-pad plus (in) and minus (out) steps; the value itself at the ends.
uint32_t ZoomInValue(uint32_t value);
uint32_t ZoomOutValue(uint32_t value);
// One wheel notch of scrolling: Round(shown range / (100 - userGridStep)).
uint64_t WheelScrollStep(uint64_t firstFreq, uint64_t lastFreq, int userGridStep);

// --- Ticks ---
struct TTickSteps {
    uint64_t Minor = 1000;
    uint64_t Major = 1000;
};
TTickSteps VerticalTickSteps(uint32_t herzInPoint);
TTickSteps HorizontalTickSteps(uint32_t herzInPoint);
enum TTickKind { tkMajor, tkHalf, tkMinor };
struct TTick {
    uint64_t Freq = 0;
    TTickKind Kind = tkMinor;
};
// Every multiple of the minor step strictly between `low` and `high`.
std::vector<TTick> ScaleTicks(uint64_t low, uint64_t high, const TTickSteps& steps);

// --- Band-plan segments ---
// How one segment [lo, hi] shows on the scale: the filled rows (From..To,
// ascending or not) and the rows of its dotted edges (-1: not shown).
struct TSegmentRows {
    bool Fill = false;
    int From = 0, To = 0;
    int EdgeLow = -1, EdgeHigh = -1;
};
TSegmentRows SegmentRows(const TBandMapScale& scale, uint64_t lo, uint64_t hi);

// --- Vertical labels ---
// A spot at `freq` is an upper label (placed away from the radio upwards).
bool IsUpperLabel(uint64_t freq, uint64_t rx, bool lowFreqUp);
struct TLabelPlace {
    int Natural = 0;  // the row of its frequency less half its height
    int Height = 0;
    int Top = 0;
    bool Visible = false;
};
// The lower list in placing order (downwards); returns the floor for the
// upper labels: the top of the first placed label, else the bitmap height.
int PlaceDownCalls(const std::vector<TLabelPlace*>& order, int bitmapHeight);
// The upper list from the label nearest the radio upwards.
void PlaceUpCalls(const std::vector<TLabelPlace*>& order, int floor);

// --- Horizontal labels ---
// The label's left edge for a spot in `column`; false when it cannot be
// shown (wider than the window).
bool HorizontalLabelX(int column, int width, int bitmapWidth, int& x);
struct THLabelPlace {
    int X = 0;
    int Width = 0;
    int LineNr = -1;
    bool Visible = false;
};
int ChooseRightLine(const std::vector<int>& rightEnds, int bitmapWidth);
int ChooseLeftLine(const std::vector<int>& leftEnds);
// `right` in ascending frequency, `left` in ascending frequency (walked from
// the radio outwards, i.e. descending); `lines` rows.
void PlaceHorizontalRows(std::vector<THLabelPlace>& right, std::vector<THLabelPlace>& left, int lines, int bitmapWidth);
// Rows of labels that fit above the scale strip (0 or less: none).
int HorizontalLineCount(int bitmapHeight, int positionLineDivision, int labelHeight);

// --- List view ---
// The tops of the rows (-1: hidden), rows stacked from y 0 starting at
// `topListViewSpot`, which is capped so that the last rows fill the bitmap.
std::vector<int> ListViewRowTops(const std::vector<int>& heights, int bitmapHeight, int& topListViewSpot);

// --- Band buttons ---
constexpr int FreqButtonCount = 18;
struct TFreqButtonData {
    QString ButtonBand;
    uint64_t ButtonFreq = 0;
    uint64_t LastButtonFreq = 0;
    bool Visible = true;
};
// The default band of button 1 to 18.
QString DefaultButtonBand(int number);
// At loading: the fixed frequency in MHz (one decimal), else the last one,
// else the band name.
QString FreqButtonCaption(const TFreqButtonData& button);
// The caption of the button that follows the radio: cut down to 100 kHz.
QString FollowingButtonCaption(uint64_t freq);
// A click: the remembered frequency moves to the band's nominal frequency
// when it is not on the button's band; the target is the fixed frequency,
// else the remembered one (0: nothing to do, also for an empty band).
uint64_t ButtonClickTarget(TFreqButtonData& button);
// The index (0-based) of the active button among `buttons` for a radio on
// `txBand` at `rxFreq`: visible, on that band, the nearest remembered
// frequency, the lowest number on a tie; -1 when none.
int SelectActiveFreqButton(const std::vector<TFreqButtonData>& buttons, const QString& txBand, uint64_t rxFreq);
// Vertical map: button n (1..18) is shown in `lines` rows and `columns` columns.
bool VerticalButtonVisible(int number, int lines, int columns);
bool ValidButtonLines(int lines);
bool ValidButtonColumns(int columns);
bool ValidButtonCount(int count);
