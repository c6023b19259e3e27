/*
 * Edits rows of measured, coloured characters and keeps the caret, selection, scroll offsets,
 * read-only prefix and soft wrapping in step with them. Typing, pasting and deleting end in
 * InsertString, which replaces a range, re-wraps the paragraphs touched and maps the saved
 * positions. A row without LineBreak runs on into the next; a hard break counts as two text
 * positions and a soft one as none, so text positions survive re-wrapping while line and column do
 * not. Changes run between BeginUpdate and EndUpdate, and the outermost EndUpdate applies the line
 * cap, raises the pending events and repaints. The array must hold at least one row.
 */
#include "EditZrText.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QPoint>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
bool IsWordDelimiter(char16_t c)
{
    // Tabs, dots and brackets are not in the set, so "a.b" counts as one word.
    return c == u' ' || c == u'"' || c == u'\'' || c == u',' || c == u';';
}
} // namespace

TEditZrText::TEditZrText() = default;

// --- update batches --------------------------------------------------------

void TEditZrText::BeginUpdate()
{
    // Batches nest by counting; each call needs its own EndUpdate, on early returns too, or events
    // and repaints stay held back.
    ++FText.FLockUpdate;
}

// Leaves the batch; the outermost call does the work that was put off, in a fixed order: line cap,
// selection event, first-line event, change event with scroll bars, repaint.
void TEditZrText::EndUpdate()
{
    if (FText.FLockUpdate > 0)
        --FText.FLockUpdate;
    if (FText.FLockUpdate > 0)
        return;
    if (FLinesChanged && FMaxCount > 0 && LineCount() > FMaxCount) {
        // The trim runs batches of its own. Holding the count above zero makes their EndUpdate
        // return early, so they neither raise events half way nor start the trim again.
        ++FText.FLockUpdate;
        TrimToMaxCount();
        --FText.FLockUpdate;
    }
    if (FSelChanged) {
        // Flags are cleared before their handler runs: the count is zero by now, so a handler that
        // edits the text starts a full batch of its own, which would otherwise report this change
        // a second time.
        FSelChanged = false;
        if (OnChangeSelect)
            OnChangeSelect();
    }
    if (FFirstVisibleChanged) {
        FFirstVisibleChanged = false;
        if (OnFirstVisibleLineChange)
            OnFirstVisibleLineChange();
    }
    if (FLinesChanged) {
        FLinesChanged = false;
        if (OnChange)
            OnChange();
        UpdateScrollBars();
    }
    Invalidate();
}

// Marks the text as changed for the end of the batch but reports the row at once. The handler
// therefore runs in the middle of an edit, before re-wrapping and before the caret is mapped,
// while the caller may still be walking the rows.
void TEditZrText::ChangeLine(int Index)
{
    FLinesChanged = true;
    if (OnChangeLine)
        OnChangeLine(Index);
}

// --- characters ------------------------------------------------------------

QSize TEditZrText::MeasureChar(QChar, TFontStyles) const
{
    // Fixed cell for use without a font; a descendant that paints overrides it with real sizes.
    return QSize(8, 16);
}

// Stores the cell size in the character, where wrapping, hit testing and scrolling read it. It has
// to run again whenever the character, its style or the font changes. A tab is simply two spaces
// wide (16 pixels with 8-pixel spaces) and does not align to tab stops.
void TEditZrText::Measure(TCharAttr& a) const
{
    if (a.C == u'\t') {
        const QSize s = MeasureChar(QLatin1Char(' '), a.FontStyles);
        a.W = s.width() * 2;
        a.H = uint32_t(s.height());
    } else {
        const QSize s = MeasureChar(QChar(a.C), a.FontStyles);
        a.W = s.width();
        a.H = uint32_t(s.height());
    }
}

TCharAttr TEditZrText::MakeChar(QChar c) const
{
    TCharAttr a;
    a.FontColor = FNewFontColor;
    a.FontStyles = FNewFontStyles;
    a.BkColor = FBkColor;
    a.C = c.unicode();
    Measure(a);
    return a;
}

// Callers convert before they cut to the length cap and count positions, because upper case can
// lengthen a text: "ß" becomes "SS".
QString TEditZrText::ConvertCase(const QString& S) const
{
    switch (FCharCase) {
    case TEditCharCase::ecUpperCase:
        return S.toUpper();
    case TEditCharCase::ecLowerCase:
        return S.toLower();
    default:
        return S;
    }
}

// Puts measured characters with the current new-text attributes into one row. It leaves LineBreak,
// wrapping, caret and events to the caller, and the text must already be split at its line breaks.
void TEditZrText::InsertChars(TCharAttrArray& line, int at, const QString& s)
{
    std::vector<TCharAttr> chars;
    chars.reserve(size_t(s.size()));
    for (QChar c : s)
        chars.push_back(MakeChar(c));
    at = std::clamp(at, 0, line.Count());
    // The characters are gathered first so that the rest of the row moves once, not once per
    // character.
    line.FItems.insert(line.FItems.begin() + at, chars.begin(), chars.end());
}

// Overwrites the colour and style of the existing characters as well as those for new text;
// backgrounds stay. Styles change the widths, hence the new measuring and wrapping.
void TEditZrText::ResetAttributes(TColor FontColor, TFontStyles Styles, int LineHeight)
{
    BeginUpdate();
    FNewFontColor = FontColor;
    FNewFontStyles = Styles;
    // At least 1, since the row height is used as a divisor in layout.
    FText.FFontHeight = std::max(1, LineHeight);
    for (auto& line : FText.FArray)
        for (auto& c : line.FItems) {
            c.FontColor = FontColor;
            c.FontStyles = Styles;
            Measure(c);
        }
    Rewrap();
    EndUpdate();
}

// Also replaces backgrounds set on single characters by ApplyAttr. Colours do not affect widths,
// so nothing is measured or wrapped again.
void TEditZrText::SetBackgroundColor(TColor Color)
{
    BeginUpdate();
    FBkColor = Color;
    for (auto& line : FText.FArray)
        for (auto& c : line.FItems)
            c.BkColor = Color;
    EndUpdate();
}

// Needed when MeasureChar starts to give other sizes for the same characters, since the cells keep
// the old ones.
void TEditZrText::RemeasureAll()
{
    BeginUpdate();
    for (auto& line : FText.FArray)
        for (auto& c : line.FItems)
            Measure(c);
    Rewrap();
    EndUpdate();
}

// --- positions -------------------------------------------------------------

TCaretCoord TEditZrText::ClampXY(TCaretCoord c) const
{
    c.Line = std::clamp(c.Line, 0, LineCount() - 1);
    c.Char = std::clamp(c.Char, 0, FText.GetLenthAtIndex(c.Line));
    return c;
}

// Sets the selection without touching the caret. The anchor may lie after the end, as when
// selecting backwards. The change is only flagged, so the caller must hold a batch for the event
// to be raised.
void TEditZrText::SetSelRaw(TCaretCoord anchor, TCaretCoord end)
{
    if (!(anchor == FSelStart) || !(end == FSelEnd)) {
        FSelStart = anchor;
        FSelEnd = end;
        FSelChanged = true;
    }
}

// Runs a change that moves rows about and puts caret and selection back on the same text
// positions. Example: a caret at column 12 of a 20-character row is position 12; once the row
// wraps after 10 characters it comes back as column 2 of the second row.
void TEditZrText::KeepPositions(const std::function<void()>& change)
{
    const int caret = TextPosition();
    const int anchor = FText.XYToTextPos(FSelStart.Char, FSelStart.Line);
    const int end = FText.XYToTextPos(FSelEnd.Char, FSelEnd.Line);
    change();
    FCaret = FText.TextPosToXY(caret);
    SetSelRaw(FText.TextPosToXY(anchor), FText.TextPosToXY(end));
    // Setting the same value again looks idle but clamps it, as the change may have left fewer
    // rows.
    SetFirstVisibleLine(FFirstVisibleLine);
}

// Moves the view by as little as shows the caret. It flags the first-line event without a batch of
// its own, so callers must be inside one.
void TEditZrText::ScrollCaretIntoView()
{
    const int vis = VisibleLineCount();
    int first = FFirstVisibleLine;
    if (FCaret.Line < first)
        first = FCaret.Line;
    else if (FCaret.Line > first + vis - 1)
        first = FCaret.Line - vis + 1;
    // Near the end of the text the view is pulled back so that no empty rows show below the last
    // line.
    if (LineCount() - first < vis)
        first = std::max(0, LineCount() - vis);
    if (first != FFirstVisibleLine) {
        FFirstVisibleLine = first;
        FFirstVisibleChanged = true;
    }

    const int textWidth = EditorTextRect().width();
    // FOffsetX is zero or negative: the pixels by which the text is shifted to the left. It goes
    // back to zero as soon as the widest row fits.
    if (FWordWrap || FText.MaxWidth() <= textWidth) {
        FOffsetX = 0;
        return;
    }
    const TCharAttrArray& line = FText.FArray[size_t(FCaret.Line)];
    const int cx = line.WidthTo(FCaret.Char);
    if (cx < -FOffsetX) {
        // Stops one character before the caret, so that the character to its left is visible too.
        FOffsetX = -line.WidthTo(FCaret.Char - 1);
        return;
    }
    // Past the last character there is no cell to show, so 2 pixels are kept for the caret itself.
    const int cellW = FCaret.Char < line.Count() ? line.FItems[size_t(FCaret.Char)].W : 2;
    const int right = cx + cellW;
    if (right > -FOffsetX + textWidth) {
        // Scrolls to a whole character. With 8-pixel cells, a width of 100 and the caret at the
        // end of 20 characters, right is 162 and left is 62; the first character starting at or
        // after that is number 8, so the offset is -64.
        const int left = right - textWidth;
        int k = 0;
        while (k < line.Count() && line.WidthTo(k) < left)
            ++k;
        FOffsetX = -line.WidthTo(k);
    }
}

// Moves the caret and drops the selection by setting both of its ends there. Out-of-range
// coordinates are clamped, which the arrow and page keys rely on.
void TEditZrText::SetCaretXY(TCaretCoord C)
{
    BeginUpdate();
    FCaret = ClampXY(C);
    ScrollCaretIntoView();
    SetSelRaw(FCaret, FCaret);
    EndUpdate();
}

// Moves the caret and the selection's free end while the anchor stays, so repeated calls can
// shrink the selection or turn it round.
void TEditZrText::SelectTo(TCaretCoord C)
{
    BeginUpdate();
    const TCaretCoord anchor = FSelStart;
    FCaret = ClampXY(C);
    ScrollCaretIntoView();
    SetSelRaw(anchor, FCaret);
    EndUpdate();
}

void TEditZrText::SetTextPosition(int Pos)
{
    SetCaretXY(FText.TextPosToXY(Pos));
}

int TEditZrText::SelStart() const
{
    const TCaretCoord c = SelStartXY();
    return FText.XYToTextPos(c.Char, c.Line);
}

int TEditZrText::SelEnd() const
{
    const TCaretCoord c = SelEndXY();
    return FText.XYToTextPos(c.Char, c.Line);
}

// Collapses the selection, so a program selecting a range must call this before SetSelLength.
void TEditZrText::SetSelStart(int Pos)
{
    SetTextPosition(Pos);
}

// Counts from the earlier end of the selection, in text positions: a hard line break inside the
// range takes up 2 of Len. Negative lengths count as 0, and the caret ends up at the far end.
void TEditZrText::SetSelLength(int Len)
{
    BeginUpdate();
    const TCaretCoord start = SelStartXY();
    const TCaretCoord end = FText.TextPosToXY(FText.XYToTextPos(start.Char, start.Line) + std::max(0, Len));
    FCaret = end;
    ScrollCaretIntoView();
    SetSelRaw(start, end);
    EndUpdate();
}

void TEditZrText::SetReadOnlyPos(int Pos)
{
    // Limited to the text present now; text added later at its end is not covered. The caret is
    // moved out of the prefix only when CursorAftertReadOnlyPos is set.
    FReadOnlyPos = std::clamp(Pos, 0, FText.TextLength());
    if (CursorAftertReadOnlyPos && TextPosition() < FReadOnlyPos)
        SetTextPosition(FReadOnlyPos);
}

void TEditZrText::SetFirstVisibleLine(int Line)
{
    // The largest value leaves the last row at the bottom of the view; when the rows all fit, that
    // is 0.
    const int first = std::clamp(Line, 0, std::max(0, LineCount() - VisibleLineCount()));
    if (first == FFirstVisibleLine)
        return;
    BeginUpdate();
    FFirstVisibleLine = first;
    FFirstVisibleChanged = true;
    EndUpdate();
}

void TEditZrText::SetOffsetX(int Offset)
{
    // Runs from -HScrollMax() for the far right end of the text to 0; wrapped text does not scroll
    // sideways.
    const int offset = FWordWrap ? 0 : std::clamp(Offset, -HScrollMax(), 0);
    if (offset == FOffsetX)
        return;
    BeginUpdate();
    FOffsetX = offset;
    EndUpdate();
}

// --- layout ----------------------------------------------------------------

void TEditZrText::SetTextRect(const QRect& R)
{
    FTextRect = R;
    BeginUpdate();
    Rewrap();
    EndUpdate();
}

// Counts whole rows: a height of 100 with 16-pixel rows gives 6. The result is never 0, which
// paging and the scroll limits depend on.
int TEditZrText::VisibleLineCount() const
{
    return std::max(1, EditorTextRect().height() / std::max(1, LineHeight()));
}

// Top of the first visible row. For 3 rows of 16 pixels in a height of 100 the block is 48 high
// and starts 52 pixels down when aligned to the bottom, 26 when centred.
int TEditZrText::BlockTop() const
{
    const QRect r = EditorTextRect();
    const int lines = std::min(VisibleLineCount(), LineCount() - FFirstVisibleLine);
    const int h = lines * LineHeight();
    switch (FVerticalAlignment) {
    case TZrVerticalAlignment::taAlignBottom:
        return r.top() + r.height() - h;
    case TZrVerticalAlignment::taVerticalCenter:
        return r.top() + (r.height() - h) / 2;
    default:
        return r.top();
    }
}

int TEditZrText::LineLeft(int Line) const
{
    const QRect r = EditorTextRect();
    // Left aligned (most editors): no line widths, which cost a pass over
    // the whole text for every line painted.
    if (FAlignment != TZrAlignment::taRightJustify && FAlignment != TZrAlignment::taCenter)
        return r.left() + FOffsetX;
    // Rows are aligned within the widest row once that exceeds the view, so they keep their places
    // relative to each other while scrolling. With a view of 200 and a widest row of 300, a
    // right-justified row of 100 starts at 200 plus the offset.
    const int m = std::max(FText.MaxWidth(), r.width());
    const int w = (Line >= 0 && Line < LineCount()) ? FText.FArray[size_t(Line)].Width() : 0;
    switch (FAlignment) {
    case TZrAlignment::taRightJustify:
        return r.left() + FOffsetX + m - w;
    case TZrAlignment::taCenter:
        return r.left() + FOffsetX + int(std::nearbyint(m / 2.0 - w / 2.0));
    default:
        return r.left() + FOffsetX;
    }
}

void TEditZrText::SetAlignment(TZrAlignment A)
{
    BeginUpdate();
    FAlignment = A;
    EndUpdate();
}

void TEditZrText::SetVerticalAlignment(TZrVerticalAlignment A)
{
    BeginUpdate();
    FVerticalAlignment = A;
    EndUpdate();
}

int TEditZrText::VScrollMax() const
{
    return std::max(0, LineCount() - VisibleLineCount());
}

bool TEditZrText::VScrollEnabled() const
{
    return LineCount() > VisibleLineCount();
}

int TEditZrText::HScrollMax() const
{
    if (FWordWrap)
        return 0;  // wrapped lines fit the width: nothing to scroll (and no pass over the text)
    const int excess = FText.MaxWidth() - EditorTextRect().width();
    // The extra pixel goes on top of the excess: a text of 130 pixels in a view of 100 scrolls by
    // up to 31.
    return excess > 0 ? excess + 1 : 0;
}

bool TEditZrText::HScrollEnabled() const
{
    return !FWordWrap && FText.MaxWidth() > EditorTextRect().width();
}

// Gives the caret position nearest to a point. In an 8-pixel cell starting at 40, X = 43 falls
// before the character and X = 44 after it. Points outside the text land on the nearest row, at
// its start or its end.
TCaretCoord TEditZrText::MouseToCursor(int X, int Y) const
{
    const int top = BlockTop();
    int line = 0;
    // The line whose band holds the point; above the block: line 0.
    if (Y >= top)
        line = (Y - top) / std::max(1, LineHeight()) + FFirstVisibleLine;
    line = std::clamp(line, 0, LineCount() - 1);
    const TCharAttrArray& l = FText.FArray[size_t(line)];
    int cx = LineLeft(line);
    for (int i = 0; i < l.Count(); ++i) {
        const int w = l.FItems[size_t(i)].W;
        if (X < cx + w)
            return {X >= cx + w / 2 && X >= cx ? i + 1 : i, line};
        cx += w;
    }
    return {l.Count(), line};
}

// Gives the top left corner of the caret position, which for rows scrolled out of view lies
// outside the text rectangle.
QPoint TEditZrText::CursorToMouse(int CursorX, int CursorY) const
{
    const TCaretCoord c = ClampXY({CursorX, CursorY});
    return QPoint(LineLeft(c.Line) + FText.FArray[size_t(c.Line)].WidthTo(c.Char),
                  BlockTop() + (c.Line - FFirstVisibleLine) * LineHeight());
}

// --- wrapping --------------------------------------------------------------

int TEditZrText::JoinParagraph(int line)
{
    auto& a = FText.FArray;
    int last = line;
    while (last < int(a.size()) - 1 && !a[size_t(last)].LineBreak)
        ++last;
    RebuildParagraphs(line, last, 0);
    return line;
}

// Splits one row into pieces that fit width and appends them to out; a width of 0 or less leaves
// it whole. Only the last piece inherits the hard break, which is what marks the others as
// continued.
void TEditZrText::WrapInto(TCharAttrArray line, int width, std::vector<TCharAttrArray>& out) const
{
    while (width > 0 && line.Width() > width) {
        std::vector<int> widths;
        widths.reserve(line.FItems.size());
        for (const auto& c : line.FItems)
            widths.push_back(c.W);
        // Number of characters that stay on this row. The loop advances only if that is at least
        // 1, since otherwise the rest would be as long as before; a value covering the whole row
        // ends it.
        const int keep = WrapPosition(line.Text(), widths, width);
        if (keep >= line.Count())
            break;
        TCharAttrArray rest;
        rest.FItems.assign(line.FItems.begin() + keep, line.FItems.end());
        rest.LineBreak = line.LineBreak;
        line.FItems.resize(size_t(keep));
        line.LineBreak = false;
        out.push_back(std::move(line));
        line = std::move(rest);
    }
    out.push_back(std::move(line));
}

// Joins the rows start to end into paragraphs and wraps each to width, or leaves it joined when
// width is 0. Row numbers at and after start are stale afterwards. start should begin a paragraph,
// or its text is wrapped apart from the rows before it.
void TEditZrText::RebuildParagraphs(int start, int end, int width)
{
    // Built aside and put back in one step: lines inserted or erased one at
    // a time would move every line after them each time.
    auto& a = FText.FArray;
    std::vector<TCharAttrArray> out;
    TCharAttrArray paragraph;
    for (int i = start; i <= end; ++i) {
        TCharAttrArray& l = a[size_t(i)];
        if (paragraph.FItems.empty())
            paragraph.FItems = std::move(l.FItems);
        else
            paragraph.FItems.insert(paragraph.FItems.end(), l.FItems.begin(), l.FItems.end());
        // The last row closes its paragraph even without a hard break, as the final row of the
        // text has none.
        if (l.LineBreak || i == end) {
            paragraph.LineBreak = l.LineBreak;
            WrapInto(std::move(paragraph), width, out);
            paragraph = TCharAttrArray();
        }
    }
    a.erase(a.begin() + start, a.begin() + end + 1);
    a.insert(a.begin() + start, std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
}

// Wraps a single row without joining it to its neighbours, which suits a row that is a whole
// paragraph.
void TEditZrText::WrapLine(int line, int width)
{
    std::vector<TCharAttrArray> out;
    WrapInto(std::move(FText.FArray[size_t(line)]), width, out);
    auto& a = FText.FArray;
    a.erase(a.begin() + line);
    a.insert(a.begin() + line, std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
}

void TEditZrText::WrapParagraphs(int firstLine, int lastLine)
{
    const int width = EditorTextRect().width();
    if (!FWordWrap || width <= 0)
        return;
    firstLine = std::clamp(firstLine, 0, LineCount() - 1);
    lastLine = std::clamp(lastLine, firstLine, LineCount() - 1);
    int start = firstLine;
    // Goes back to the first row of the paragraph: a change in a later row can alter the breaks of
    // the whole paragraph, and wrapping has to start from its beginning.
    while (start > 0 && !FText.FArray[size_t(start) - 1].LineBreak)
        --start;
    int end = lastLine;  // the end of lastLine's paragraph
    while (end < LineCount() - 1 && !FText.FArray[size_t(end)].LineBreak)
        ++end;
    RebuildParagraphs(start, end, width);
}

// Width 0 only joins, leaving one row per paragraph.
void TEditZrText::UnwrapAll() { RebuildParagraphs(0, LineCount() - 1, 0); }

void TEditZrText::Rewrap()
{
    BeginUpdate();
    KeepPositions([this] {
        // Joining comes first for the case where wrapping is off or the view has no width yet:
        // WrapParagraphs then returns at once and the paragraphs must stay whole.
        UnwrapAll();
        if (FWordWrap)
            WrapParagraphs(0, LineCount() - 1);
    });
    if (FWordWrap)
        FOffsetX = 0;
    // Re-wrapping changes no text: no change event, and the line cap is not
    // applied, so a narrower window loses nothing.
    EndUpdate();
}

// The flag is set before Rewrap, which reads it to choose between wrapping and joining.
void TEditZrText::SetWordWrap(bool Value)
{
    if (Value == FWordWrap)
        return;
    FWordWrap = Value;
    Rewrap();
}

// --- caps --------------------------------------------------------------------

void TEditZrText::TrimToMaxCount()
{
    // The first lines beyond the cap go in one cut of the text before the
    // first line kept (a line at a time costs a pass over the lines each).
    if (FMaxCount > 0 && LineCount() > FMaxCount)
        InsertString(QString(), 0, 0, 0, LineCount() - FMaxCount, false, false);
    while (FMaxCount > 0 && LineCount() > FMaxCount)
        DeleteLine(0);
}

void TEditZrText::SetMaxCount(int Value)
{
    // A positive value becomes the new cap and -1 applies the current one again; 0 and other
    // negative values are ignored.
    if (Value > 0)
        FMaxCount = Value;
    else if (Value != -1)
        return;
    BeginUpdate();
    TrimToMaxCount();
    EndUpdate();
}

// Splits rows that are too long instead of dropping text, and the new breaks are hard ones. With a
// limit of 10, a row of 25 becomes 10, 10 and 5, because the rest is inserted as the next row and
// examined on the next pass. FMaxLength must be above 0, or the rest would never get shorter.
void TEditZrText::ApplyMaxLength()
{
    auto& a = FText.FArray;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Count() <= FMaxLength)
            continue;
        TCharAttrArray rest;
        rest.FItems.assign(a[i].FItems.begin() + FMaxLength, a[i].FItems.end());
        rest.LineBreak = a[i].LineBreak;
        a[i].FItems.resize(size_t(FMaxLength));
        a[i].LineBreak = true;
        a.insert(a.begin() + long(i) + 1, std::move(rest));
        ChangeLine(int(i));
    }
}

void TEditZrText::SetMaxLength(int Value)
{
    if (Value < 0)
        return;
    FMaxLength = Value;
    // Zero means no limit, so existing rows stay as they are.
    if (Value == 0)
        return;
    BeginUpdate();
    ApplyMaxLength();
    // Clamped by row and column: a caret at column 15 of a row cut to 10 goes to column 10 of that
    // row, not into the piece split off.
    FCaret = ClampXY(FCaret);
    SetSelRaw(ClampXY(FSelStart), ClampXY(FSelEnd));
    EndUpdate();
}

// --- editing -----------------------------------------------------------------

bool TEditZrText::InsertString(const QString& S, int StartX, int StartY, int EndX, int EndY, bool CheckreadOnlyPos,
                               bool SetCursorPos)
{
    TCaretCoord a = ClampXY({StartX, StartY});
    TCaretCoord b = ClampXY({EndX, EndY});
    if (b < a)
        std::swap(a, b);
    const int startPos = FText.XYToTextPos(a.Char, a.Line);
    // The start of the range decides: the ends are in order by now, so no other part of the range
    // lies nearer to the prefix. A refused edit also drops the selection.
    if (CheckreadOnlyPos && IsPosReadOnly(startPos)) {
        BeginUpdate();
        SetSelRaw(FCaret, FCaret);
        EndUpdate();
        return false;
    }
    BeginUpdate();
    // Lengths and old positions are taken as text positions before any row changes, since
    // coordinates lose their meaning once rows are joined or wrapped.
    const int removed = FText.XYToTextPos(b.Char, b.Line) - startPos;
    const int oldCaret = TextPosition();
    const int oldAnchor = FText.XYToTextPos(FSelStart.Char, FSelStart.Line);
    const int oldEnd = FText.XYToTextPos(FSelEnd.Char, FSelEnd.Line);

    auto& lines = FText.FArray;
    // Delete the range, joining the lines across it.
    std::vector<TCharAttr> tail(lines[size_t(b.Line)].FItems.begin() + b.Char, lines[size_t(b.Line)].FItems.end());
    const bool tailBreak = lines[size_t(b.Line)].LineBreak;
    lines[size_t(a.Line)].FItems.resize(size_t(a.Char));
    lines.erase(lines.begin() + a.Line + 1, lines.begin() + b.Line + 1);

    const QStringList pieces = SplitLinesKeepEmpty(ConvertCase(S));
    // Cuts new text to the room left in its row and drops the excess: with a limit of 10 and 8
    // characters present, "abcde" adds only "ab". Existing characters are not removed.
    auto cut = [this](const QString& piece, int existing) {
        return FMaxLength > 0 ? piece.left(std::max(0, FMaxLength - existing)) : piece;
    };
    int inserted = 0;
    TCharAttrArray& first = lines[size_t(a.Line)];
    if (pieces.size() == 1) {
        // The row already ends at the insertion point here, so the kept tail must be counted as
        // well.
        const QString p = cut(pieces[0], first.Count() + int(tail.size()));
        InsertChars(first, a.Char, p);
        inserted = int(p.size());
        first.FItems.insert(first.FItems.end(), tail.begin(), tail.end());
        first.LineBreak = tailBreak;
    } else {
        const QString p0 = cut(pieces[0], first.Count());
        InsertChars(first, a.Char, p0);
        first.LineBreak = true;
        // A hard break adds 2 to the count, as in the position arithmetic elsewhere: "ab\r\ncde"
        // gives 2 + 2 + 3 = 7.
        inserted = int(p0.size()) + 2;
        std::vector<TCharAttrArray> added;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const bool last = i == pieces.size() - 1;
            // Only the last piece shares its row with the old tail.
            const QString p = cut(pieces[i], last ? int(tail.size()) : 0);
            TCharAttrArray line;
            InsertChars(line, 0, p);
            inserted += int(p.size()) + (last ? 0 : 2);
            if (last) {
                line.FItems.insert(line.FItems.end(), tail.begin(), tail.end());
                line.LineBreak = tailBreak;
            } else {
                line.LineBreak = true;
            }
            added.push_back(std::move(line));
        }
        // Inserting may move the rows in memory, so the reference first must not be used from here
        // on.
        lines.insert(lines.begin() + a.Line + 1, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    }
    // Row numbers from before wrapping; both the row events and the choice of paragraphs to wrap
    // need them.
    const int lastTouched = a.Line + int(pieces.size()) - 1;
    for (int i = a.Line; i <= lastTouched; ++i)
        ChangeLine(i);
    FLinesChanged = true;
    if (FWordWrap)
        WrapParagraphs(a.Line, lastTouched);

    const int endPos = startPos + inserted;
    // The read-only prefix keeps covering the same characters when the
    // program changes text before its end; text at its end stays writable.
    if (FReadOnlyPos > startPos)
        FReadOnlyPos = FReadOnlyPos >= startPos + removed ? FReadOnlyPos - removed + inserted : startPos;
    if (SetCursorPos) {
        SetCaretXY(FText.TextPosToXY(endPos));
    } else {
        // Keeps a position on its character: before the range it stays, behind it moves by the
        // change in length, inside it falls to the start. In a pure insertion a caret exactly at
        // the insertion point moves behind the new text. The view is not scrolled to the caret.
        auto map = [&](int p) {
            return p < startPos ? p : p >= startPos + removed ? p - removed + inserted : startPos;
        };
        FCaret = FText.TextPosToXY(map(oldCaret));
        SetSelRaw(FText.TextPosToXY(map(oldAnchor)), FText.TextPosToXY(map(oldEnd)));
        SetFirstVisibleLine(FFirstVisibleLine);
    }
    EndUpdate();
    return true;
}

bool TEditZrText::InsertStringPos(const QString& S, int StartPos, int EndPos, bool CheckreadOnlyPos, bool SetCursorPos)
{
    // Both ends are converted before the edit, as they refer to the text as it stands now.
    const TCaretCoord a = FText.TextPosToXY(StartPos);
    const TCaretCoord b = FText.TextPosToXY(EndPos);
    return InsertString(S, a.Char, a.Line, b.Char, b.Line, CheckreadOnlyPos, SetCursorPos);
}

// Appends at the end of the last row without starting a new one, and passes over the read-only
// check.
void TEditZrText::AddString(const QString& S, bool SetCursorPos)
{
    const int last = LineCount() - 1;
    const int len = FText.GetLenthAtIndex(last);
    InsertString(S, len, last, len, last, false, SetCursorPos);
}

void TEditZrText::AddString(const QString& S, TColor FontColor, TColor BkColor, TFontStyles FontStyles,
                            bool SetCursorPos)
{
    // The outer batch also puts off the line cap until the colours are set; a trim in between
    // would shift the positions before and after.
    BeginUpdate();
    const int before = FText.TextLength();
    AddString(S, SetCursorPos);
    // Measured, not worked out from the length of S, because the length cap may have dropped
    // characters.
    const int after = FText.TextLength();
    int start = before;
    if (SplitLinesKeepEmpty(S).size() > 1) {
        // Only the piece after the last break is coloured.
        int line = FText.TextPosToXY(after).Line;
        // Goes back over soft-wrapped rows to where the last piece begins.
        while (line > 0 && !FText.FArray[size_t(line) - 1].LineBreak)
            --line;
        start = std::max(before, FText.XYToTextPos(0, line));
    }
    ApplyAttr(start, after, FontColor, BkColor, FontStyles);
    EndUpdate();
}

// Inserts whole lines in front of row LineIndex, or after the last row if the index is the row
// count or more. The read-only prefix does not prevent it.
void TEditZrText::InsertLine(int LineIndex, const QString& S)
{
    BeginUpdate();
    const int index = std::clamp(LineIndex, 0, LineCount());
    const int at = index < LineCount() ? FText.XYToTextPos(0, index) : FText.TextLength();
    // Taken before the break is added below, so that the 2 positions of that break are part of the
    // shift of the prefix.
    const int lengthBefore = FText.TextLength();
    // The row before may be the last one or a soft-wrapped one; without a hard break the new line
    // would run on from it.
    if (index > 0)
        FText.FArray[size_t(index) - 1].LineBreak = true;
    const int before = LineCount();
    std::vector<TCharAttrArray> added;
    for (const QString& piece : SplitLinesKeepEmpty(ConvertCase(S))) {
        TCharAttrArray line;
        InsertChars(line, 0, FMaxLength > 0 ? piece.left(FMaxLength) : piece);
        line.LineBreak = true;
        added.push_back(std::move(line));
    }
    const int count = int(added.size());
    FText.FArray.insert(FText.FArray.begin() + index, std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
    // New rows all carry a break, but the last row of the text has none.
    FText.FArray.back().LineBreak = false;
    // The read-only prefix keeps covering the same characters; lines at its
    // end stay writable.
    if (FReadOnlyPos > at)
        FReadOnlyPos += FText.TextLength() - lengthBefore;
    for (int i = index; i < index + count; ++i)
        ChangeLine(i);
    FLinesChanged = true;
    if (FWordWrap) {
        // Whole paragraphs were added: their wrapping moves no other line.
        int line = index;
        for (int i = 0; i < count; ++i) {
            const int n = LineCount();
            WrapLine(line, EditorTextRect().width() > 0 ? EditorTextRect().width() : INT32_MAX);
            // Steps over the rows the line was split into: one that wraps into 3 raises the row
            // count by 2, so the next line is 3 further on.
            line += 1 + LineCount() - n;
        }
    }
    // Counted after wrapping, so positions below move past the extra rows too.
    const int delta = LineCount() - before;
    auto shift = [&](TCaretCoord c) {
        if (c.Line >= index && index < before)
            c.Line += delta;
        return ClampXY(c);
    };
    FCaret = shift(FCaret);
    SetSelRaw(shift(FSelStart), shift(FSelEnd));
    EndUpdate();
}

void TEditZrText::AddLine(const QString& S)
{
    InsertLine(LineCount(), S);
}

// Removes one row, which with word wrap may be only part of a paragraph. Indexes out of range are
// ignored.
void TEditZrText::DeleteLine(int LineIndex)
{
    if (LineIndex < 0 || LineIndex >= LineCount())
        return;
    BeginUpdate();
    // The text must keep a row, so deleting the last remaining one empties it.
    if (LineCount() == 1) {
        ClearAll();
        EndUpdate();
        return;
    }
    const int lineStart = FText.XYToTextPos(0, LineIndex);
    const int lineLength = FText.GetLenthAtIndex(LineIndex) + (FText.FArray[size_t(LineIndex)].LineBreak ? 2 : 0);
    const bool wasLast = LineIndex == LineCount() - 1;
    FText.FArray.erase(FText.FArray.begin() + LineIndex);
    // The new last row gives up its break, as nothing follows it.
    if (wasLast)
        FText.FArray.back().LineBreak = false;

    // Positions on the deleted row go to the end of the row before, or of the new first row when
    // row 0 was deleted; those below move up by one.
    auto move = [&](TCaretCoord c, bool* onLine) {
        if (c.Line == LineIndex) {
            if (onLine)
                *onLine = true;
            const int prev = std::max(0, LineIndex - 1);
            return TCaretCoord{FText.GetLenthAtIndex(prev), prev};
        }
        if (c.Line > LineIndex)
            --c.Line;
        return ClampXY(c);
    };
    bool caretOnLine = false;
    FCaret = move(FCaret, &caretOnLine);
    const TCaretCoord anchor = move(FSelStart, nullptr);
    const TCaretCoord end = move(FSelEnd, nullptr);
    // If the caret was on the deleted row the selection is dropped; otherwise its ends are mapped
    // one by one.
    if (caretOnLine)
        SetSelRaw(FCaret, FCaret);
    else
        SetSelRaw(anchor, end);
    // The read-only prefix keeps covering the same characters.
    if (lineStart < FReadOnlyPos)
        FReadOnlyPos = std::max(lineStart, FReadOnlyPos - lineLength);
    // Deleting the last row also takes the break in front of it, which lineLength does not count,
    // so the prefix could otherwise end beyond the text.
    FReadOnlyPos = std::min(FReadOnlyPos, FText.TextLength());
    SetFirstVisibleLine(FFirstVisibleLine);
    FLinesChanged = true;
    EndUpdate();
}

// Removes the read-only prefix along with the text, then restores the single empty row that
// clamping and scrolling need.
void TEditZrText::ClearAll()
{
    BeginUpdate();
    FText.FArray.clear();
    FText.EnsureOneLine();
    FCaret = {};
    SetSelRaw({}, {});
    FReadOnlyPos = 0;
    FOffsetX = 0;
    if (FFirstVisibleLine != 0) {
        FFirstVisibleLine = 0;
        FFirstVisibleChanged = true;
    }
    FLinesChanged = true;
    EndUpdate();
}

void TEditZrText::SelectAll()
{
    BeginUpdate();
    const int last = LineCount() - 1;
    FCaret = {FText.GetLenthAtIndex(last), last};
    ScrollCaretIntoView();
    SetSelRaw({0, 0}, FCaret);
    EndUpdate();
}

void TEditZrText::ClearSelection()
{
    BeginUpdate();
    SetSelRaw(FCaret, FCaret);
    EndUpdate();
}

// Sets colours and style for the text positions from startPos up to but not including endPos. The
// rows touched count as changed, so OnChange follows for colours alone too.
void TEditZrText::ApplyAttr(int startPos, int endPos, TColor FontColor, TColor BkColor, TFontStyles FontStyles)
{
    if (endPos <= startPos)
        return;
    BeginUpdate();
    int pos = 0;
    int firstTouched = -1, lastTouched = -1;
    bool widthChanged = false;
    for (int y = 0; y < LineCount() && pos < endPos; ++y) {
        TCharAttrArray& line = FText.FArray[size_t(y)];
        const int lineLength = line.Count() + (line.LineBreak ? 2 : 0);
        // Skips rows without looking at their characters. With rows "abc" and "def" and the range
        // 4 to 7, the first is skipped (3 <= 4), "d" is at 5 after the break, and "d" and "e" are
        // set while "f" at 7 is not.
        if (pos + line.Count() <= startPos) { // wholly before the range
            pos += lineLength;
            continue;
        }
        bool touched = false;
        for (auto& c : line.FItems) {
            if (pos >= startPos && pos < endPos) {
                c.FontColor = FontColor;
                c.BkColor = BkColor;
                // Only a change of style can alter a width, so recolouring causes no measuring and
                // no wrapping.
                if (c.FontStyles != FontStyles) {
                    c.FontStyles = FontStyles;
                    const int w = c.W;
                    Measure(c);
                    widthChanged = widthChanged || w != c.W;
                }
                touched = true;
            }
            ++pos;
        }
        if (line.LineBreak)
            pos += 2;
        if (touched) {
            if (firstTouched < 0)
                firstTouched = y;
            lastTouched = y;
            ChangeLine(y);
        }
    }
    // Put off until the walk is over, because wrapping replaces the rows being walked.
    if (widthChanged && FWordWrap && firstTouched >= 0)
        KeepPositions([&] { WrapParagraphs(firstTouched, lastTouched); });
    EndUpdate();
}

void TEditZrText::SetFontXY(int XBegin, int YBegin, int XEnd, int YEnd, TColor FontColor, TColor BkColor,
                            TFontStyles FontStyles)
{
    const TCaretCoord b = ClampXY({XBegin, YBegin});
    const int endLine = std::clamp(YEnd, 0, LineCount() - 1);
    const int len = FText.GetLenthAtIndex(endLine);
    // XEnd names the last character included, hence the + 1: columns 2 to 4 cover three
    // characters. At or past the end of the row there is no character to add, and one more would
    // reach into the break.
    const int endPos =
        XEnd >= len ? FText.XYToTextPos(len, endLine) : FText.XYToTextPos(std::max(0, XEnd), endLine) + 1;
    ApplyAttr(FText.XYToTextPos(b.Char, b.Line), endPos, FontColor, BkColor, FontStyles);
}

void TEditZrText::SetFontForLine(int Line, TColor FontColor, TColor BkColor, TFontStyles FontStyles)
{
    if (Line < 0 || Line >= LineCount())
        return;
    ApplyAttr(FText.XYToTextPos(0, Line), FText.XYToTextPos(FText.GetLenthAtIndex(Line), Line), FontColor, BkColor,
              FontStyles);
}

// Finds the word around a column, within one row; First and Last are both inclusive. In "foo bar",
// X = 5 gives 4, 6 and "bar". On a delimiter or an empty row Last is First - 1 and the word is
// empty, in which case Select changes nothing.
QString TEditZrText::WordAtXY(int X, int Y, bool Select, int* First, int* Last)
{
    const int y = std::clamp(Y, 0, LineCount() - 1);
    const TCharAttrArray& line = FText.FArray[size_t(y)];
    const int len = line.Count();
    int first = std::clamp(X, 0, std::max(0, len - 1));
    int last = first - 1;
    if (len > 0 && !IsWordDelimiter(line.FItems[size_t(first)].C)) {
        last = first;
        while (first > 0 && !IsWordDelimiter(line.FItems[size_t(first) - 1].C))
            --first;
        while (last < len - 1 && !IsWordDelimiter(line.FItems[size_t(last) + 1].C))
            ++last;
    }
    if (First)
        *First = first;
    if (Last)
        *Last = last;
    const QString word = line.Text().mid(first, last - first + 1);
    if (Select && !word.isEmpty()) {
        BeginUpdate();
        FCaret = {last + 1, y};
        ScrollCaretIntoView();
        SetSelRaw({first, y}, FCaret);
        EndUpdate();
    }
    return word;
}

void TEditZrText::ScrollToBottom()
{
    // Scrolls by moving the caret, so the selection is lost and the column is cut to the length of
    // the target row.
    SetCaretXY({FCaret.Char, LineCount() - 1});
}

void TEditZrText::ScrollToTop()
{
    SetCaretXY({FCaret.Char, 0});
}

void TEditZrText::ScrollToLeft()
{
    SetCaretXY({0, FCaret.Line});
}

void TEditZrText::ScrollToRight()
{
    SetCaretXY({FText.GetLenthAtIndex(FCaret.Line), FCaret.Line});
}

// Without a selection the clipboard keeps its contents.
void TEditZrText::CopyToClipboard()
{
    const QString s = SelText();
    if (!s.isEmpty())
        QGuiApplication::clipboard()->setText(s);
}

void TEditZrText::PasteFromClipboard()
{
    const QString s = QGuiApplication::clipboard()->text();
    // A handler takes over the paste completely: the text is not inserted here, and the read-only
    // check is left to it.
    if (OnPasteFromClipboard) {
        OnPasteFromClipboard(s);
        return;
    }
    const TCaretCoord a = SelStartXY(), b = SelEndXY();
    InsertString(s, a.Char, a.Line, b.Char, b.Line, true, true);
}

void TEditZrText::CutToClipboard()
{
    if (!HasSelection())
        return;
    // Copied before the deletion removes the selection. If the read-only prefix refuses the
    // deletion, the copy has still been made.
    CopyToClipboard();
    const TCaretCoord a = SelStartXY(), b = SelEndXY();
    InsertString(QString(), a.Char, a.Line, b.Char, b.Line, true, true);
}

QString TEditZrText::GetStrings(int Index) const
{
    if (Index < 0 || Index >= LineCount())
        return QString();
    return FText.FArray[size_t(Index)].Text();
}

void TEditZrText::SetStrings(int Index, const QString& S)
{
    if (Index < 0 || Index >= LineCount())
        return;
    BeginUpdate();
    KeepPositions([&] {
        // The row keeps its LineBreak, so the paragraph structure does not change. The reference
        // is stale once WrapParagraphs has rebuilt the rows.
        TCharAttrArray& line = FText.FArray[size_t(Index)];
        line.FItems.clear();
        const QString s = ConvertCase(S);
        InsertChars(line, 0, FMaxLength > 0 ? s.left(FMaxLength) : s);
        ChangeLine(Index);
        WrapParagraphs(Index, Index);
    });
    FReadOnlyPos = std::min(FReadOnlyPos, FText.TextLength());
    EndUpdate();
}

// One batch for clearing and inserting, so OnChange comes once. The read-only prefix is gone
// afterwards and the caret stands at the end of the text.
void TEditZrText::SetText(const QString& S)
{
    BeginUpdate();
    ClearAll();
    InsertString(S, 0, 0, 0, 0, false, true);
    EndUpdate();
}

// --- input -------------------------------------------------------------------

bool TEditZrText::KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    int key = Key;
    if (OnKeyDown) {
        OnKeyDown(key, Shift);
        if (key == 0)
            return true;
    }
    const bool shift = Shift.testFlag(Qt::ShiftModifier);
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    // Read after the handler, which may have moved the caret or changed the text.
    const TCaretCoord c = FCaret;
    const int last = LineCount() - 1;
    auto move = [&](TCaretCoord to) {
        if (shift)
            SelectTo(to);
        else
            SetCaretXY(to);
        return true;
    };
    auto replace = [&](TCaretCoord a, TCaretCoord b, const QString& s) {
        InsertString(s, a.Char, a.Line, b.Char, b.Line, true, true);
        return true;
    };
    switch (key) {
    case Qt::Key_Left:
        if (c.Char > 0)
            return move({c.Char - 1, c.Line});
        // At the very start the caret is moved to where it is, which still drops the selection
        // when Shift is not held.
        return move(c.Line > 0 ? TCaretCoord{FText.GetLenthAtIndex(c.Line - 1), c.Line - 1} : c);
    case Qt::Key_Right:
        if (c.Char < FText.GetLenthAtIndex(c.Line))
            return move({c.Char + 1, c.Line});
        return move(c.Line < last ? TCaretCoord{0, c.Line + 1} : c);
    case Qt::Key_Up:
        // Row -1 and rows past the end are clamped by the move. The column is not remembered:
        // going from column 20 over a row of 5 characters continues in column 5.
        return move({c.Char, c.Line - 1});
    case Qt::Key_Down:
        return move({c.Char, c.Line + 1});
    case Qt::Key_PageUp:
        return move({c.Char, c.Line - VisibleLineCount()});
    case Qt::Key_PageDown:
        return move({c.Char, c.Line + VisibleLineCount()});
    case Qt::Key_Home:
        return move(ctrl ? TCaretCoord{0, 0} : TCaretCoord{0, c.Line});
    case Qt::Key_End:
        return move(ctrl ? TCaretCoord{FText.GetLenthAtIndex(last), last}
                         : TCaretCoord{FText.GetLenthAtIndex(c.Line), c.Line});
    case Qt::Key_Backspace:
        if (HasSelection())
            return replace(SelStartXY(), SelEndXY(), QString());
        if (c.Char > 0)
            return replace({c.Char - 1, c.Line}, c, QString());
        if (c.Line > 0) {
            const int prevLen = FText.GetLenthAtIndex(c.Line - 1);
            // A hard break is removed by a range from the end of one row to the start of the next.
            // Between soft-wrapped rows there is nothing to remove, so the last character of the
            // row before goes.
            if (FText.FArray[size_t(c.Line) - 1].LineBreak)
                return replace({prevLen, c.Line - 1}, c, QString());
            if (prevLen > 0)
                return replace({prevLen - 1, c.Line - 1}, {prevLen, c.Line - 1}, QString());
        }
        return true;
    case Qt::Key_Delete:
        if (shift && !ctrl) {
            CutToClipboard();
            return true;
        }
        if (HasSelection())
            return replace(SelStartXY(), SelEndXY(), QString());
        if (c.Char < FText.GetLenthAtIndex(c.Line))
            return replace(c, {c.Char + 1, c.Line}, QString());
        if (c.Line < last) {
            if (FText.FArray[size_t(c.Line)].LineBreak)
                return replace(c, {0, c.Line + 1}, QString());
            // The rows are joined only by wrapping, so the next character is the first one of the
            // following row.
            return replace({0, c.Line + 1}, {1, c.Line + 1}, QString());
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // False leaves the key to the caller.
        if (!FWantReturns)
            return false;
        return replace(SelStartXY(), SelEndXY(), QStringLiteral("\r\n"));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return FWantTabs;
    case Qt::Key_Insert:
        if (ctrl)
            CopyToClipboard();
        else if (shift)
            PasteFromClipboard();
        return ctrl || shift;
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_A:
        // Without Ctrl these are letters to be typed, so they are reported as not handled.
        if (!ctrl)
            return false;
        if (key == Qt::Key_C)
            CopyToClipboard();
        else if (key == Qt::Key_V)
            PasteFromClipboard();
        else if (key == Qt::Key_X)
            CutToClipboard();
        else
            SelectAll();
        return true;
    default:
        return false;
    }
}

// Inserts typed text over the selection. Returns true once there was something printable, even if
// the read-only prefix then refused it.
bool TEditZrText::KeyPress(const QString& Chars)
{
    QString printable;
    for (QChar ch : Chars) {
        QChar key = ch;
        if (OnKeyPress) {
            OnKeyPress(key);
            if (key.unicode() == 0)
                continue;
        }
        // Tested after the handler, so a control character it puts in is dropped as well.
        if (key.unicode() < 32 || key.unicode() == 127)
            continue;
        printable += key;
    }
    if (printable.isEmpty())
        return false;
    const TCaretCoord a = SelStartXY(), b = SelEndXY();
    InsertString(printable, a.Char, a.Line, b.Char, b.Line, true, true);
    return true;
}

void TEditZrText::MouseDown(Qt::MouseButton Button, int X, int Y, bool DoubleClick)
{
    const TCaretCoord c = MouseToCursor(X, Y);
    if (DoubleClick) {
        // The character whose cell holds the point, not the caret position
        // nearest to it (that is the next character in a cell's right half).
        int cell = c.Char;
        if (cell > 0 && X < CursorToMouse(c.Char, c.Line).x())
            --cell;
        // A double click past the end of the row takes its last character, and with it the last
        // word.
        WordAtXY(std::min(cell, std::max(0, FText.GetLenthAtIndex(c.Line) - 1)), c.Line, true);
        return;
    }
    // A right click on the selection, both ends included, keeps it; anywhere else it moves the
    // caret like a left click.
    if (Button == Qt::RightButton && HasSelection()) {
        const int pos = FText.XYToTextPos(c.Char, c.Line);
        if (pos >= SelStart() && pos <= SelEnd())
            return;
    }
    SetCaretXY(c);
    FMouseSelecting = Button == Qt::LeftButton;
}

void TEditZrText::MouseMove(Qt::MouseButtons Buttons, int X, int Y)
{
    // The button is checked as well as the flag, so a release that was not reported here does not
    // leave the selection following the mouse.
    if (FMouseSelecting && Buttons.testFlag(Qt::LeftButton))
        SelectTo(MouseToCursor(X, Y));
}

void TEditZrText::MouseUp(Qt::MouseButton Button)
{
    FMouseSelecting = false;
    // Also copies a word selected by double click, since it only asks whether there is a
    // selection.
    if (FCopyAfterSelect && Button == Qt::LeftButton && HasSelection())
        CopyToClipboard();
}

void TEditZrText::MouseWheel(int Notches)
{
    // Three rows a notch; positive values go towards the start, and the limits come from
    // SetFirstVisibleLine.
    SetFirstVisibleLine(FFirstVisibleLine - 3 * Notches);
}

void TEditZrText::FocusOut()
{
    // Ends a drag in progress, so that later mouse moves do not select again.
    FMouseSelecting = false;
    ClearSelection();
}
