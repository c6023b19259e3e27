/*
 * Extends a table widget with column and row sizes that can fill the client area, fixed leading
 * cells, a font that follows the row height and custom cell drawing. Free functions do the
 * arithmetic: requested sizes become percentage shares, and shares become pixels. The grid holds
 * requested sizes apart from those shown, in vectors that must match the table's column and row
 * counts. A change of counts or sizes updates the vectors first, then RecalcShares, then
 * FitToClient, which resizing and showing also run. The delegate asks the grid for its state each
 * time it paints a cell.
 */
#include "StringGridZr.h"
#include "Utils/core/Utils_Msg.h"
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numeric>

// --- layout arithmetic --------------------------------------------------------

namespace {
// A requested size of 0 means "not set" and stands for the default size.
int Requested(int v, int defaultSize)
{
    return v == 0 ? defaultSize : v;
}

// Spreads `rest` pixels one by one over sizes[from..] (one round per pass).
void SpreadRemainder(std::vector<int>& sizes, size_t from, int rest)
{
    // Each size gets rest / d and the first rest % d sizes one pixel more: 7 pixels over 3 sizes
    // add 3, 2 and 2. A rest of zero or less changes nothing, so sizes are never reduced here.
    const int d = int(sizes.size() - from);
    if (rest <= 0 || d <= 0)
        return;
    const int each = rest / d;
    int extra = rest % d;
    for (size_t i = from; i < sizes.size(); ++i) {
        sizes[i] += each;
        if (extra > 0) {
            ++sizes[i];
            --extra;
        }
    }
}
} // namespace

// Shares are percentages of the non-fixed columns' total; fixed columns keep 0. Requested {40, 0,
// 150} with one fixed column and default 50 sums to 200 and gives {0, 25, 75}. A total of zero
// leaves all shares 0.
std::vector<double> GridColumnShares(const std::vector<int>& requested, int fixedCount, int defaultSize)
{
    std::vector<double> shares(requested.size(), 0.0);
    double sum = 0;
    for (size_t i = size_t(std::max(0, fixedCount)); i < requested.size(); ++i)
        sum += Requested(requested[i], defaultSize);
    if (sum <= 0)
        return shares;
    for (size_t i = size_t(std::max(0, fixedCount)); i < requested.size(); ++i)
        shares[i] = 100.0 / sum * Requested(requested[i], defaultSize);
    return shares;
}

// No row is left out: fixed rows take part in the shares like the others, unlike fixed columns.
std::vector<double> GridRowShares(const std::vector<int>& requested, int defaultSize)
{
    return GridColumnShares(requested, 0, defaultSize);
}

// Fixed columns keep their requested width and the rest is divided by share, so shares needs an
// entry for each requested column. With requested {40, 0, 150}, shares {0, 25, 75}, one fixed
// column, client width 306 and line width 1, 262 pixels remain after 4 lines and the fixed 40.
// Truncation gives 65 and 196, and the missing pixel goes to the first of them: 66 and 196.
std::vector<int> FitGridColumns(const std::vector<int>& requested, const std::vector<double>& shares, int fixedCount,
                                int clientWidth, int gridLineWidth, int defaultSize)
{
    const size_t n = requested.size();
    const size_t fixed = size_t(std::clamp(fixedCount, 0, int(n)));
    std::vector<int> widths(n, 0);
    // Counts one line more than there are columns, while ApplyColWidth adds one line per column,
    // so fitted columns end one line short of the client width.
    int available = clientWidth - gridLineWidth * (int(n) + 1);
    for (size_t i = 0; i < fixed; ++i) {
        widths[i] = Requested(requested[i], defaultSize);
        available -= widths[i];
    }
    int used = 0;
    for (size_t i = fixed; i < n; ++i) {
        // When the fixed columns already exceed the client width, the available width is negative
        // and the other columns shrink to 0.
        widths[i] = std::max(0, int(shares[i] * available / 100.0));
        used += widths[i];
    }
    SpreadRemainder(widths, fixed, available - used);
    return widths;
}

std::vector<int> FitGridRows(const std::vector<double>& shares, int clientHeight, int gridLineWidth)
{
    std::vector<int> heights(shares.size(), 0);
    const int available = clientHeight - gridLineWidth * (int(shares.size()) + 1);
    int used = 0;
    for (size_t i = 0; i < shares.size(); ++i) {
        heights[i] = std::max(0, int(shares[i] * available / 100.0));
        used += heights[i];
    }
    SpreadRemainder(heights, 0, available - used);
    return heights;
}

int AutoFontPointSize(int rowHeight, int pixelsPerInch, int minHeight, int maxHeight)
{
    // Converts pixels to points, then leaves a margin: a 24-pixel row at 96 dpi is 18 points and
    // gives size 14. The case for 15 holds the size at 12 for 14, 15 and 16 points, joining the
    // two formulas without a step back.
    const int s = int(rowHeight * 72 / std::max(1, pixelsPerInch));
    int size;
    if (s <= 2)
        size = 1;
    else if (s <= 14)
        size = s - 2;
    else if (s == 15)
        size = 12;
    else
        size = s - 4;
    if (minHeight != -1)
        size = std::max(size, minHeight);
    // Applied after the minimum, so the maximum wins when the two conflict; -1 turns either limit
    // off.
    if (maxHeight != -1)
        size = std::min(size, maxHeight);
    return size;
}

// --- cell drawing ---------------------------------------------------------------

class TStringGridZrDelegate : public QStyledItemDelegate {
public:
    explicit TStringGridZrDelegate(TStringGridZr* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column(), row = index.row();
        TGridDrawState state;
        const bool fixed = FGrid->IsFixed(col, row);
        state.setFlag(TGridDrawStateFlag::gdFixed, fixed);
        // A fixed cell is never reported as selected, even when the view has selected it.
        state.setFlag(TGridDrawStateFlag::gdSelected, !fixed && option.state.testFlag(QStyle::State_Selected));
        state.setFlag(TGridDrawStateFlag::gdFocused, option.state.testFlag(QStyle::State_HasFocus));
        QStyleOptionViewItem opt = option;
        if (FGrid->AutoFontHeight)
            opt.font.setPointSize(FGrid->CellFontPointSize(row));
        if (FGrid->DefaultDrawing) {
            // Fixed cells bypass the base painting so that they keep the button colours and show
            // no selection highlight.
            if (fixed) {
                painter->fillRect(opt.rect, FGrid->palette().color(QPalette::Button));
                painter->setFont(opt.font);
                painter->setPen(FGrid->palette().color(QPalette::ButtonText));
                painter->drawText(opt.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                  index.data().toString());
            } else {
                QStyledItemDelegate::paint(painter, opt, index);
            }
        }
        // Runs after the default drawing, so the handler paints over it; with DefaultDrawing off
        // it paints the cell alone. The save and restore keep its painter changes out of the next
        // cell.
        if (FGrid->OnDrawCell) {
            painter->save();
            painter->setFont(opt.font);
            FGrid->OnDrawCell(col, row, opt.rect, *painter, state);
            painter->restore();
        }
    }

private:
    TStringGridZr* FGrid;
};

// --- the grid ---------------------------------------------------------------------

TStringGridZr::TStringGridZr(QWidget* parent, const QString& name) : QTableWidget(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Without a zero minimum the headers would enforce their own smallest section size, and narrow
    // fitted columns or rows would come out too large.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // User actions never open an editor; _ShowEditor opens one explicitly.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setItemDelegate(new TStringGridZrDelegate(this));
    setColumnCount(5);
    setRowCount(5);
    CountsChanged();
    resize(320, 120);
}

// Blank cells hold one space, not an empty string, so Cells returns " " for a cell not yet
// written. Existing items in the row are replaced.
void TStringGridZr::FillBlankRow(int r)
{
    for (int c = 0; c < columnCount(); ++c)
        setItem(r, c, new QTableWidgetItem(QStringLiteral(" ")));
}

void TStringGridZr::FillBlankColumn(int c)
{
    for (int r = 0; r < rowCount(); ++r)
        setItem(r, c, new QTableWidgetItem(QStringLiteral(" ")));
}

void TStringGridZr::SetColCount(int n)
{
    setColumnCount(std::max(0, n));
    CountsChanged();
}

void TStringGridZr::SetRowCount(int n)
{
    setRowCount(std::max(0, n));
    CountsChanged();
}

void TStringGridZr::SetFixedCols(int n)
{
    // At least one column stays non-fixed. The shares must be recalculated because a fixed column
    // has none.
    FFixedCols = std::clamp(n, 0, std::max(0, columnCount() - 1));
    RecalcShares();
    FitToClient();
    viewport()->update();
}

void TStringGridZr::SetFixedRows(int n)
{
    FFixedRows = std::clamp(n, 0, std::max(0, rowCount() - 1));
    viewport()->update();
}

void TStringGridZr::SetDefaultColWidth(int w)
{
    // Resizes the columns shown but leaves the requested widths alone, so with auto-fit on the fit
    // below works from the requests again and only unset columns follow the new default.
    FDefaultColWidth = std::max(0, w);
    for (int i = 0; i < columnCount(); ++i)
        ApplyColWidth(i, FDefaultColWidth);
    RecalcShares();
    FitToClient();
}

void TStringGridZr::SetDefaultRowHeight(int h)
{
    FDefaultRowHeight = std::max(0, h);
    for (int i = 0; i < rowCount(); ++i)
        ApplyRowHeight(i, FDefaultRowHeight);
    RecalcShares();
    FitToClient();
}

void TStringGridZr::SetGridLineWidth(int w)
{
    // The item view draws one-pixel lines; wider ones are drawn as one.
    std::vector<int> cols, rows;
    // The sizes are read before FGridLineWidth changes, because RealGetColWidths and
    // RealGetRowHeights subtract the current line width; read afterwards, they would be off by the
    // difference.
    for (int i = 0; i < columnCount(); ++i)
        cols.push_back(RealGetColWidths(i));
    for (int i = 0; i < rowCount(); ++i)
        rows.push_back(RealGetRowHeights(i));
    FGridLineWidth = std::clamp(w, 0, 1);
    setShowGrid(FGridLineWidth > 0);
    for (int i = 0; i < columnCount(); ++i)
        ApplyColWidth(i, cols[size_t(i)]);
    for (int i = 0; i < rowCount(); ++i)
        ApplyRowHeight(i, rows[size_t(i)]);
    FitToClient();
}

QString TStringGridZr::Cells(int ACol, int ARow) const
{
    const QTableWidgetItem* it = item(ARow, ACol);
    return it ? it->text() : QString();
}

void TStringGridZr::SetCells(int ACol, int ARow, const QString& S)
{
    if (ACol < 0 || ARow < 0 || ACol >= columnCount() || ARow >= rowCount())
        return;
    if (QTableWidgetItem* it = item(ARow, ACol))
        it->setText(S);
    else
        setItem(ARow, ACol, new QTableWidgetItem(S));
}

void TStringGridZr::SetRow(int r)
{
    // Keeps the current column but never lands in a fixed one; with no current cell the column is
    // -1 and the first non-fixed column is taken.
    setCurrentCell(std::clamp(r, 0, std::max(0, rowCount() - 1)), std::max(FFixedCols, currentColumn()));
}

// Column widths and row heights exclude the grid line, as the cell sizes of
// the platform's grid do; the view's sections include it.
void TStringGridZr::ApplyColWidth(int i, int w)
{
    setColumnWidth(i, std::max(0, w) + FGridLineWidth);
}

void TStringGridZr::ApplyRowHeight(int i, int h)
{
    setRowHeight(i, std::max(0, h) + FGridLineWidth);
}

int TStringGridZr::RealGetColWidths(int Index) const
{
    return std::max(0, columnWidth(Index) - FGridLineWidth);
}

int TStringGridZr::RealGetRowHeights(int Index) const
{
    return std::max(0, rowHeight(Index) - FGridLineWidth);
}

// Returns the requested width, not the one shown: 0 means the default is in use, or that the index
// is out of range.
int TStringGridZr::GetColWidths(int Index) const
{
    return Index >= 0 && Index < int(FReqColWidths.size()) ? FReqColWidths[size_t(Index)] : 0;
}

int TStringGridZr::GetRowHeights(int Index) const
{
    return Index >= 0 && Index < int(FReqRowHeights.size()) ? FReqRowHeights[size_t(Index)] : 0;
}

void TStringGridZr::CountsChanged()
{
    // The old vector sizes tell which columns and rows are new; only those at the end get default
    // sizes and blank cells. A caller that inserts elsewhere must first insert into the vector
    // itself, or the last row or column would be taken for the new one and blanked.
    const size_t oldCols = FReqColWidths.size(), oldRows = FReqRowHeights.size();
    FReqColWidths.resize(size_t(columnCount()), 0);
    FReqRowHeights.resize(size_t(rowCount()), 0);
    for (int c = int(oldCols); c < columnCount(); ++c) {
        ApplyColWidth(c, FDefaultColWidth);
        FillBlankColumn(c);
    }
    for (int r = int(oldRows); r < rowCount(); ++r) {
        ApplyRowHeight(r, FDefaultRowHeight);
        FillBlankRow(r);
    }
    // The counts may have shrunk below the fixed ones, so the limits are applied again before the
    // shares use them.
    FFixedCols = std::clamp(FFixedCols, 0, std::max(0, columnCount() - 1));
    FFixedRows = std::clamp(FFixedRows, 0, std::max(0, rowCount() - 1));
    RecalcShares();
    FitToClient();
}

// With auto-fit on, shares come from the requested sizes, so that rounding in the fitted pixels
// does not feed back into them; with it off, they come from the sizes shown. Both request vectors
// must already match the counts.
void TStringGridZr::RecalcShares()
{
    std::vector<int> cols(static_cast<size_t>(columnCount())), rows(static_cast<size_t>(rowCount()));
    for (int i = 0; i < columnCount(); ++i)
        cols[size_t(i)] = FColAutoFit ? FReqColWidths[size_t(i)] : RealGetColWidths(i);
    for (int i = 0; i < rowCount(); ++i)
        rows[size_t(i)] = FRowAutoFit ? FReqRowHeights[size_t(i)] : RealGetRowHeights(i);
    FColShares = GridColumnShares(cols, FFixedCols, FDefaultColWidth);
    FRowShares = GridRowShares(rows, FDefaultRowHeight);
}

void TStringGridZr::FitToClient()
{
    FRelayoutPosted = false;
    // The shares can lag behind a change of counts until RecalcShares has run; fitting is skipped
    // then, since the loop below indexes the widths by column.
    if (FColAutoFit && FColShares.size() == size_t(columnCount())) {
        const auto widths = FitGridColumns(FReqColWidths, FColShares, FFixedCols, viewport()->width(), FGridLineWidth,
                                           FDefaultColWidth);
        for (int i = 0; i < columnCount(); ++i)
            ApplyColWidth(i, widths[size_t(i)]);
    }
    if (FRowAutoFit && FRowShares.size() == size_t(rowCount())) {
        const auto heights = FitGridRows(FRowShares, viewport()->height(), FGridLineWidth);
        for (int i = 0; i < rowCount(); ++i)
            ApplyRowHeight(i, heights[size_t(i)]);
    }
}

// Queues one fit for the next pass of the event loop; further calls before it runs add nothing.
// With the grid as the timer's context, the call is dropped if the grid is destroyed first.
void TStringGridZr::PostRelayout()
{
    if (FRelayoutPosted)
        return;
    FRelayoutPosted = true;
    QTimer::singleShot(0, this, [this] { FitToClient(); });
}

void TStringGridZr::SetColAutoFit(bool v)
{
    // Set first because RecalcShares and FitToClient both read it. Switching off returns each
    // column to its requested width, or the default where none is set.
    FColAutoFit = v;
    if (!v) {
        for (int i = 0; i < columnCount(); ++i)
            ApplyColWidth(i, Requested(FReqColWidths[size_t(i)], FDefaultColWidth));
        return;
    }
    RecalcShares();
    FitToClient();
}

void TStringGridZr::SetRowAutoFit(bool v)
{
    FRowAutoFit = v;
    if (!v) {
        for (int i = 0; i < rowCount(); ++i)
            ApplyRowHeight(i, Requested(FReqRowHeights[size_t(i)], FDefaultRowHeight));
        return;
    }
    RecalcShares();
    FitToClient();
}

void TStringGridZr::SetMaxFontHeightForAutoHeight(int v)
{
    // A maximum below 8 is raised to 8, while -1 removes the limit.
    FMaxFontHeight = v == -1 ? -1 : std::max(v, 8);
    viewport()->update();
}

void TStringGridZr::SetMinFontHeightForAutoHeight(int v)
{
    FMinFontHeight = v == -1 ? -1 : std::max(v, 1);
    viewport()->update();
}

int TStringGridZr::CellFontPointSize(int ARow) const
{
    return AutoFontPointSize(RealGetRowHeights(ARow), logicalDpiY(), FMinFontHeight, FMaxFontHeight);
}

void TStringGridZr::SetColWidths(int Index, int Value)
{
    if (Index < 0 || Index >= columnCount()) {
        MSG(QStringLiteral("Column index out of rage!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    FReqColWidths[size_t(Index)] = Value;
    // The first non-fixed column counts too: its share must follow the
    // requested width like the others'.
    if (FColAutoFit && Index >= FFixedCols) {
        RecalcShares();
        FitToClient();
    } else {
        // A fixed column has no share, so its width is applied directly; the relayout posted below
        // then divides what is left among the others.
        ApplyColWidth(Index, Requested(Value, FDefaultColWidth));
    }
    PostRelayout();
}

void TStringGridZr::SetRowHeights(int Index, int Value)
{
    if (Index < 0 || Index >= rowCount()) {
        MSG(QStringLiteral("Row index out of rage!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    FReqRowHeights[size_t(Index)] = Value;
    if (FRowAutoFit) {
        RecalcShares();
        FitToClient();
    } else {
        ApplyRowHeight(Index, Requested(Value, FDefaultRowHeight));
    }
}

void TStringGridZr::InsertRow(int ToIndex)
{
    if (ToIndex < 0 || ToIndex > rowCount()) {
        QApplication::beep();
        return;
    }
    insertRow(ToIndex);
    // Must precede CountsChanged: after inserting at 2 in a grid of 5 rows, vector and table both
    // hold 6, so CountsChanged finds no new row at the end to blank.
    FReqRowHeights.insert(FReqRowHeights.begin() + ToIndex, 0);
    ApplyRowHeight(ToIndex, FDefaultRowHeight);
    FillBlankRow(ToIndex);
    CountsChanged();
}

void TStringGridZr::DeleteRow(int FromIndex)
{
    if (FromIndex < 0 || FromIndex >= rowCount()) {
        QApplication::beep();
        return;
    }
    removeRow(FromIndex);
    // Removes the entry of the deleted row itself; left to CountsChanged, the resize would cut off
    // the last entry and shift the others' heights.
    FReqRowHeights.erase(FReqRowHeights.begin() + FromIndex);
    CountsChanged();
}

void TStringGridZr::InsertColumn(int ToIndex)
{
    if (ToIndex < 0 || ToIndex > columnCount()) {
        QApplication::beep();
        return;
    }
    insertColumn(ToIndex);
    FReqColWidths.insert(FReqColWidths.begin() + ToIndex, 0);
    ApplyColWidth(ToIndex, FDefaultColWidth);
    FillBlankColumn(ToIndex);
    CountsChanged();
}

void TStringGridZr::DeleteColumn(int FromIndex)
{
    if (FromIndex < 0 || FromIndex >= columnCount()) {
        QApplication::beep();
        return;
    }
    removeColumn(FromIndex);
    // As in DeleteRow, the vector must lose this very entry before CountsChanged compares sizes.
    FReqColWidths.erase(FReqColWidths.begin() + FromIndex);
    CountsChanged();
}

void TStringGridZr::MoveRow(int FromIndex, int ToIndex)
{
    if (FromIndex < 0 || FromIndex >= rowCount() || ToIndex < 0 || ToIndex >= rowCount()) {
        QApplication::beep();
        return;
    }
    if (FromIndex == ToIndex)
        return;
    // The items are taken out first because removing a row deletes the items still in it. ToIndex
    // is the row's final position: moving 1 to 3 turns A B C D E into A C D B E.
    std::vector<QTableWidgetItem*> items;
    for (int c = 0; c < columnCount(); ++c)
        items.push_back(takeItem(FromIndex, c));
    const int h = rowHeight(FromIndex);
    const int req = FReqRowHeights[size_t(FromIndex)];
    removeRow(FromIndex);
    insertRow(ToIndex);
    for (int c = 0; c < columnCount(); ++c)
        setItem(ToIndex, c, items[size_t(c)]);
    // The saved height already includes the grid line, so it is set directly; ApplyRowHeight would
    // add the line again.
    setRowHeight(ToIndex, h);
    FReqRowHeights.erase(FReqRowHeights.begin() + FromIndex);
    FReqRowHeights.insert(FReqRowHeights.begin() + ToIndex, req);
    RecalcShares();
}

void TStringGridZr::MoveColumn(int FromIndex, int ToIndex)
{
    if (FromIndex < 0 || FromIndex >= columnCount() || ToIndex < 0 || ToIndex >= columnCount()) {
        QApplication::beep();
        return;
    }
    if (FromIndex == ToIndex)
        return;
    std::vector<QTableWidgetItem*> items;
    for (int r = 0; r < rowCount(); ++r)
        items.push_back(takeItem(r, FromIndex));
    // The section width with its grid line, put back below by setColumnWidth for the same reason
    // as in MoveRow.
    const int w = columnWidth(FromIndex);
    const int req = FReqColWidths[size_t(FromIndex)];
    removeColumn(FromIndex);
    insertColumn(ToIndex);
    for (int r = 0; r < rowCount(); ++r)
        setItem(r, ToIndex, items[size_t(r)]);
    setColumnWidth(ToIndex, w);
    FReqColWidths.erase(FReqColWidths.begin() + FromIndex);
    FReqColWidths.insert(FReqColWidths.begin() + ToIndex, req);
    RecalcShares();
}

void TStringGridZr::_ShowEditor()
{
    if (QTableWidgetItem* it = currentItem()) {
        // The view refuses to edit an item without this flag; the item keeps it afterwards.
        it->setFlags(it->flags() | Qt::ItemIsEditable);
        editItem(it);
    }
}

void TStringGridZr::_HideEditor()
{
    if (QTableWidgetItem* it = currentItem()) {
        // The open editor of the cell, if any: its text is kept.
        if (QWidget* editor = indexWidget(indexFromItem(it))) {
            // Committed before closing, since closing with NoHint does not write the text back to
            // the cell.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

void TStringGridZr::resizeEvent(QResizeEvent* e)
{
    QTableWidget::resizeEvent(e);
    FitToClient();
}

void TStringGridZr::showEvent(QShowEvent* e)
{
    QTableWidget::showEvent(e);
    // With auto-fit off, this takes the shares from the sizes shown at this moment.
    RecalcShares();
    FitToClient();
}

void TStringGridZr::wheelEvent(QWheelEvent* e)
{
    // Accepted in every case, so the wheel does not pass on to a parent widget. A handler that
    // returns true ends the matter, and its delta is not added to the sum.
    e->accept();
    const int delta = e->angleDelta().y();
    if (OnMouseWheel && OnMouseWheel(delta))
        return;
    // One row a notch; a touch pad's small steps add up to whole notches.
    FWheelDelta += delta;
    // Steps of 50 reach 150 at the third event, which moves up one row and keeps 30 for later. A
    // notch that cannot move, at the last row or the first non-fixed one, is still used up.
    while (std::abs(FWheelDelta) >= 120) {
        const bool down = FWheelDelta < 0;
        FWheelDelta += down ? 120 : -120;
        const int row = currentRow();
        const int col = std::max(FFixedCols, currentColumn());
        if (down && row >= FFixedRows && row < rowCount() - 1)
            setCurrentCell(row + 1, col);
        else if (!down && row > FFixedRows)
            setCurrentCell(row - 1, col);
    }
}
