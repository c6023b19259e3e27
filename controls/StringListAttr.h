#pragma once
#include "Utils/settings/Utils_Font.h"
#include <QString>
#include <cstdint>
#include <vector>

// One attributed character: colours, style, measured cell and the code unit.
struct TCharAttr {
    TColor FontColor = clBlack;
    TFontStyles FontStyles;
    TColor BkColor = clWhite;
    int32_t W = 0;
    uint32_t H = 0;
    char16_t C = 0;
};

// A caret or text coordinate: character index within a display line and
// line index, both zero-based.
struct TCaretCoord {
    int32_t Char = 0;
    int32_t Line = 0;
    bool operator==(const TCaretCoord&) const = default;
    bool operator<(const TCaretCoord& o) const { return Line != o.Line ? Line < o.Line : Char < o.Char; }
};
inline TCaretCoord CaretCoord(int x, int y)
{
    return TCaretCoord{x, y};
}

// One display line.
class TCharAttrArray {
public:
    std::vector<TCharAttr> FItems;
    int FirstVisibleIndex = -1; // set by each draw
    int LastVisibleIndex = -1;
    // True when the line ends with a hard line break; false for the last line
    // and for a line that word wrap continues on the next one.
    bool LineBreak = false;

    int Count() const { return int(FItems.size()); }
    int Width() const;            // sum of the cell widths
    int WidthTo(int index) const; // cells before `index`
    QString Text() const;
};

// The text of the editor: never empty while in use (at least one line).
class TStringListAttr {
public:
    TStringListAttr();

    std::vector<TCharAttrArray> FArray;
    int FFontHeight = 16; // height of every display line
    int FLockUpdate = 0;

    int Count() const { return int(FArray.size()); }
    int GetLenthAtIndex(int index) const; // 0 out of range
    // Linear position: every character plus 2 for each hard break (CR LF).
    TCaretCoord TextPosToXY(int pos) const;
    int XYToTextPos(int x, int y) const;
    int TextLength() const; // linear position of the end of the text
    QString GetText() const;
    // Text between two linear positions, CR LF at hard breaks.
    QString GetStringFromPos(int startPos, int endPos) const;
    int MaxWidth() const; // widest line in pixels
    void EnsureOneLine();
};

// Wrap position of a line of cells: the count of characters that stay on
// the line when it is wider than `width`. Sums the widths until the sum
// exceeds the width; the line breaks before the overflowing character when
// that character is a blank or no blank came before it, otherwise after the
// last blank. Returns the whole count when the line fits; at least 1.
int WrapPosition(const QString& chars, const std::vector<int>& widths, int width);

// Splits text at CR LF, LF or CR; a trailing break gives an empty last piece.
QStringList SplitLinesKeepEmpty(const QString& s);
