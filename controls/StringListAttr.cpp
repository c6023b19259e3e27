/*
 * Stores text as display lines of attributed characters and converts between caret coordinates and
 * one linear position. The conversions and the range copy share one count: 1 per character, 2 for
 * a hard break, nothing for a soft wrap, so a change to it must be made in all of them. Separate
 * helpers cut raw text into pieces and find where a row of cells wraps.
 */
#include "StringListAttr.h"
#include <QStringList>
#include <algorithm>

int TCharAttrArray::Width() const
{
    return WidthTo(Count());
}

int TCharAttrArray::WidthTo(int index) const
{
    int w = 0;
    const int n = std::clamp(index, 0, Count());
    for (int i = 0; i < n; ++i)
        w += FItems[size_t(i)].W;
    return w;
}

QString TCharAttrArray::Text() const
{
    QString s;
    s.reserve(Count());
    for (const auto& c : FItems)
        s.append(QChar(c.C));
    return s;
}

TStringListAttr::TStringListAttr()
{
    EnsureOneLine();
}

void TStringListAttr::EnsureOneLine()
{
    if (FArray.empty())
        FArray.emplace_back();
}

int TStringListAttr::GetLenthAtIndex(int index) const
{
    if (index < 0 || index >= Count())
        return 0;
    return FArray[size_t(index)].Count();
}

TCaretCoord TStringListAttr::TextPosToXY(int pos) const
{
    int y = 0;
    int rest = pos;
    while (y < Count() - 1 && GetLenthAtIndex(y) < rest) {
        rest -= GetLenthAtIndex(y) + (FArray[size_t(y)].LineBreak ? 2 : 0);
        ++y;
    }
    return {std::clamp(rest, 0, GetLenthAtIndex(y)), y};
}

int TStringListAttr::XYToTextPos(int x, int y) const
{
    // Needs at least one line, or the upper bound would be -1; EnsureOneLine provides it.
    y = std::clamp(y, 0, Count() - 1);
    int pos = 0;
    for (int i = 0; i < y; ++i)
        pos += GetLenthAtIndex(i) + (FArray[size_t(i)].LineBreak ? 2 : 0);
    return pos + std::clamp(x, 0, GetLenthAtIndex(y));
}

int TStringListAttr::TextLength() const
{
    return XYToTextPos(GetLenthAtIndex(Count() - 1), Count() - 1);
}

QString TStringListAttr::GetText() const
{
    QString s;
    for (const auto& line : FArray) {
        s += line.Text();
        if (line.LineBreak)
            s += QStringLiteral("\r\n");
    }
    return s;
}

QString TStringListAttr::GetStringFromPos(int startPos, int endPos) const
{
    if (endPos < startPos)
        std::swap(startPos, endPos);
    QString s;
    int pos = 0;
    for (const auto& line : FArray) {
        for (const auto& c : line.FItems) {
            if (pos >= startPos && pos < endPos)
                s.append(QChar(c.C));
            ++pos;
        }
        if (line.LineBreak) {
            // A break is copied whole or not at all, so a range ending between CR and LF leaves it
            // out.
            if (pos >= startPos && pos + 2 <= endPos)
                s += QStringLiteral("\r\n");
            pos += 2;
        }
        if (pos >= endPos)
            break;
    }
    return s;
}

int TStringListAttr::MaxWidth() const
{
    int w = 0;
    for (const auto& line : FArray)
        w = std::max(w, line.Width());
    return w;
}

int WrapPosition(const QString& chars, const std::vector<int>& widths, int width)
{
    const int n = int(std::min<size_t>(size_t(chars.size()), widths.size()));
    int sum = 0;
    int lastBlank = -1;
    for (int i = 0; i < n; ++i) {
        sum += widths[size_t(i)];
        if (sum > width) {
            int keep;
            // For "ab cd" with cells of 10 and width 35, the sum passes at "c", so 3 characters
            // stay, blank included. An overflowing blank starts the next line instead.
            if (chars[i] == QLatin1Char(' ') || lastBlank < 0)
                keep = i;
            else
                keep = lastBlank + 1;
            return std::max(keep, 1);
        }
        if (chars[i] == QLatin1Char(' '))
            lastBlank = i;
    }
    return n;
}

QStringList SplitLinesKeepEmpty(const QString& s)
{
    QStringList pieces;
    QString cur;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            pieces << cur;
            cur.clear();
            if (c == QLatin1Char('\r') && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            cur += c;
        }
    }
    pieces << cur;
    return pieces;
}
