/*
 * Turns a frequency into LED text, maps a mouse position to a digit and its step, and computes the
 * geometry of the button panel, all in functions without shared state. Tuning by mouse goes from
 * FreqDigitAt to FreqDigitStep to SteppedFreq, and the hit test takes its digit widths from
 * FreqDigitWidths. FreqButtonRect works on the layout, and on one of the boxes, that
 * FreqButtonLayout returns.
 */
#include "FreqFormLayout.h"
#include <QtMath>

QString FreqLedText(uint64_t hz, int digits)
{
    static const QString pattern = QStringLiteral("0000 000.000");
    digits = qBound(1, digits, 10);
    const QString format = pattern.right(digits + 2);
    QString number = QString::number(hz).rightJustified(digits, QLatin1Char('0'));
    QString text;
    // Fill the pattern's zeros from the right; extra leading digits stay.
    int n = int(number.size()) - 1;
    for (int i = int(format.size()) - 1; i >= 0; --i) {
        if (format[i] == QLatin1Char('0'))
            text.prepend(n >= 0 ? number[n--] : QLatin1Char('0'));
        else
            text.prepend(format[i]);
    }
    // With 9 digits, 12345678901 Hz fills the pattern as "345 678.901", and the unused "12" goes
    // in front: "12345 678.901".
    if (n >= 0)
        text.prepend(number.left(n + 1));
    return text;
}

TFreqDigitWidths FreqDigitWidths(int width, int digits)
{
    const int small = qMin(3, digits);
    const int large = digits - small;
    const double units = 0.7 * small + large;
    TFreqDigitWidths w;
    if (units <= 0)
        return w;
    // Width 300 with 9 digits gives 8.1 units, so large digits are 37 wide and small ones 26.
    w.Large = qRound(width / units);
    w.Small = qRound(0.7 * w.Large);
    return w;
}

int FreqDigitAt(int x, int width, int digits)
{
    if (x < 0 || digits <= 0)
        return -1;
    const TFreqDigitWidths w = FreqDigitWidths(width, digits);
    int left = 0;
    for (int i = 0; i < digits; ++i) {
        // At width 300 with 9 digits, x = 221 is in the sixth digit, position 3, and x = 222 in
        // the seventh, position 2.
        left += i < digits - 3 ? w.Large : w.Small;
        if (x < left)
            return digits - 1 - i;
    }
    return -1;
}

uint64_t FreqDigitStep(int position)
{
    uint64_t step = 1;
    for (int i = 0; i < position; ++i)
        step *= 10;
    return step;
}

std::optional<uint64_t> SteppedFreq(uint64_t freq, uint64_t step, bool up)
{
    if (up)
        return freq + step;
    // Strictly smaller, so the unsigned value neither wraps nor reaches 0: 1000 minus 1000 gives
    // none.
    if (step < freq)
        return freq - step;
    return std::nullopt;
}

TFreqButtonLayout FreqButtonLayout(int clientWidth, int clientHeight, bool modes, bool bands, bool macros)
{
    TFreqButtonLayout l;
    l.Visible = modes || bands || macros;
    if (!l.Visible)
        return l;
    const int h = clientHeight;
    // Each divisor is the visible row count, and 13 pixels per visible box come off first.
    if (modes && bands && macros)
        l.RowHeight = qRound((h - 39) / 6.0);
    else if (modes && macros)
        l.RowHeight = qRound((h - 26) / 4.0);
    else if (bands && macros)
        l.RowHeight = qRound((h - 26) / 5.0);
    else if (modes && bands)
        l.RowHeight = qRound((h - 26) / 3.0);
    else if (bands)
        l.RowHeight = (h - 13) / 2;
    else if (macros)
        l.RowHeight = (h - 13) / 3;
    else
        l.RowHeight = h - 13;
    // Boxes stacked; the last visible one takes the rest of the height.
    struct Box { bool on; int rows; QRect* rect; } boxes[] = {{modes, 1, &l.Modes}, {bands, 2, &l.Bands},
                                                              {macros, 3, &l.Macros}};
    int lastOn = 0;
    for (int i = 0; i < 3; ++i)
        if (boxes[i].on)
            lastOn = i;
    int top = 0;
    for (int i = 0; i < 3; ++i) {
        if (!boxes[i].on)
            continue;
        // The last box absorbs the rounding: for height 100 with all three on, rows are 10 high
        // and the boxes 23, 33 and 44.
        const int height = i == lastOn ? h - top : 13 + boxes[i].rows * l.RowHeight;
        *boxes[i].rect = QRect(0, top, clientWidth, height);
        top += height;
    }
    const int column = qRound(clientWidth / 6.0);
    for (int c = 0; c < 6; ++c) {
        l.ColumnLefts << c * column;
        l.ColumnWidths << (c < 5 ? column : clientWidth - 5 * column - 2);
    }
    return l;
}

QRect FreqButtonRect(const TFreqButtonLayout& layout, const QRect& box, int rows, int index)
{
    const int row = index / 6, column = index % 6;
    // A layout with no visible box has empty column lists, so this also keeps the indexing below
    // in range.
    if (row >= rows || layout.ColumnWidths.size() != 6)
        return QRect();
    const int top = 13 + row * layout.RowHeight;
    const int height = row == rows - 1 ? box.height() - top : layout.RowHeight;
    return QRect(layout.ColumnLefts[column], top, layout.ColumnWidths[column], height);
}

int FreqFormMinHeight(bool modes, bool bands, bool macros)
{
    if (!modes && !bands && !macros)
        return 80;
    return (bands ? 100 : 80) + (modes ? 10 : 0) + (macros ? 30 : 0);
}
