#pragma once
// The arithmetic of the frequency window: the LED text, which digit a
// point hits, the tuning step guard, the LED rows and the button panel.
#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

// The frequency in kHz by the last (digits + 2) characters of
// "0000 000.000": 14074000 Hz with 9 digits is "014 074.000". A frequency
// with more digits shows them all.
QString FreqLedText(uint64_t hz, int digits);

struct TFreqDigitWidths {
    int Large = 0, Small = 0;
};
// A large digit is width / (0.7 x 3 small + large digits) wide (rounded), a
// small one 0.7 of that (rounded); the last three digits are small.
TFreqDigitWidths FreqDigitWidths(int width, int digits);
// The digit position from the right (0 for the last) at x, or -1 outside
// the digits; its step is 10^position Hz.
int FreqDigitAt(int x, int width, int digits);
uint64_t FreqDigitStep(int position);
// The frequency after the step, or none: a downward step is taken only
// when it is smaller than the frequency it changes.
std::optional<uint64_t> SteppedFreq(uint64_t freq, uint64_t step, bool up);
// One LED row while receive and transmit are equal, two while they differ.
inline int FreqLedRows(uint64_t rx, uint64_t tx) { return rx == tx ? 1 : 2; }

// The button panel: the visible group boxes stacked (modes 1 row, bands 2,
// macros 3), 13 pixels above each box's first row, six columns.
struct TFreqButtonLayout {
    bool Visible = false;
    int RowHeight = 0;
    QRect Modes, Bands, Macros;  // empty when switched off
    QVector<int> ColumnLefts, ColumnWidths;
};
TFreqButtonLayout FreqButtonLayout(int clientWidth, int clientHeight, bool modes, bool bands, bool macros);
// The button of `index` (row-major, six a row) in a box of `rows` rows.
QRect FreqButtonRect(const TFreqButtonLayout& layout, const QRect& box, int rows, int index);
// Minimum height: 80, or with the panel 80 (100 with bands) + 10 (modes) + 30 (macros).
int FreqFormMinHeight(bool modes, bool bands, bool macros);
