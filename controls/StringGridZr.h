#pragma once
#include <QRect>
#include <QTableWidget>
#include <functional>
#include <vector>

class QPainter;

// --- layout arithmetic (no window) ------------------------------------------

// Shares in percent: each non-fixed column's requested width over the sum of
// the non-fixed ones (fixed columns get 0); 0 counts as `defaultSize`.
std::vector<double> GridColumnShares(const std::vector<int>& requested, int fixedCount, int defaultSize);
// Every row's share, fixed rows included.
std::vector<double> GridRowShares(const std::vector<int>& requested, int defaultSize);
// Column widths that fill `clientWidth`: fixed columns keep their requested
// width, the others share what is left after the grid lines; the remainder
// of the integer division goes one pixel each to the first non-fixed columns.
std::vector<int> FitGridColumns(const std::vector<int>& requested, const std::vector<double>& shares, int fixedCount,
                                int clientWidth, int gridLineWidth, int defaultSize);
std::vector<int> FitGridRows(const std::vector<double>& shares, int clientHeight, int gridLineWidth);
// Cell font point size for a row height: s = height x 72 / pixels per inch;
// 1 up to s = 2, s - 2 up to 14, 12 at 15, s - 4 above; then bounded by the
// minimum and maximum where those are not -1.
int AutoFontPointSize(int rowHeight, int pixelsPerInch, int minHeight, int maxHeight);

enum class TGridDrawStateFlag : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// The program's string grid: fixed rows and columns as cells, columns and
// rows that can share the client area in fixed proportions, and a cell font
// that can follow the row height. Cells are addressed (column, row).
class TStringGridZr : public QTableWidget {
    Q_OBJECT
    Q_PROPERTY(bool ColAutoFit READ ColAutoFit WRITE SetColAutoFit)
    Q_PROPERTY(bool RowAutoFit READ RowAutoFit WRITE SetRowAutoFit)
    Q_PROPERTY(bool AutoFontHeight MEMBER AutoFontHeight)
    Q_PROPERTY(int MaxFontHeightForAutoHeight READ MaxFontHeightForAutoHeight WRITE SetMaxFontHeightForAutoHeight)
    Q_PROPERTY(int MinFontHeightForAutoHeight READ MinFontHeightForAutoHeight WRITE SetMinFontHeightForAutoHeight)
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(int GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
    Q_PROPERTY(bool DefaultDrawing MEMBER DefaultDrawing)
public:
    explicit TStringGridZr(QWidget* parent = nullptr, const QString& name = QString());

    // --- the string grid ---
    int ColCount() const { return columnCount(); }
    void SetColCount(int n);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int n);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int n);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int n);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int h);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int w); // 0 or 1
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString& S);
    int Row() const { return currentRow(); }
    void SetRow(int r);
    int Col() const { return currentColumn(); }
    bool DefaultDrawing = true;
    // Runs after (or, without default drawing, instead of) the cell's drawing.
    std::function<void(int ACol, int ARow, const QRect& Rect, QPainter& Canvas, TGridDrawState State)> OnDrawCell;
    // Runs first; return true when handled.
    std::function<bool(int Delta)> OnMouseWheel;

    // --- proportions and font ---
    bool ColAutoFit() const { return FColAutoFit; }
    void SetColAutoFit(bool v);
    bool RowAutoFit() const { return FRowAutoFit; }
    void SetRowAutoFit(bool v);
    bool AutoFontHeight = false;
    int MaxFontHeightForAutoHeight() const { return FMaxFontHeight; }
    void SetMaxFontHeightForAutoHeight(int v);
    int MinFontHeightForAutoHeight() const { return FMinFontHeight; }
    void SetMinFontHeightForAutoHeight(int v);

    int GetColWidths(int Index) const; // requested
    int GetRowHeights(int Index) const;
    int RealGetColWidths(int Index) const; // now used
    int RealGetRowHeights(int Index) const;
    // Both show "Column/Row index out of rage!" themselves for an index out of range.
    void SetColWidths(int Index, int Value);
    void SetRowHeights(int Index, int Value);
    void InsertRow(int ToIndex);
    void DeleteRow(int FromIndex);
    void InsertColumn(int ToIndex);
    void DeleteColumn(int FromIndex);
    void MoveRow(int FromIndex, int ToIndex);
    void MoveColumn(int FromIndex, int ToIndex);
    void _ShowEditor();
    void _HideEditor();

    // Lays the columns and rows out again for the client size.
    void FitToClient();
    int CellFontPointSize(int ARow) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    friend class TStringGridZrDelegate;
    void CountsChanged();
    void RecalcShares();
    void ApplyColWidth(int i, int w);
    void ApplyRowHeight(int i, int h);
    void FillBlankRow(int r);
    void FillBlankColumn(int c);
    void PostRelayout();
    bool IsFixed(int ACol, int ARow) const { return ACol < FFixedCols || ARow < FFixedRows; }

    std::vector<int> FReqColWidths, FReqRowHeights;
    std::vector<double> FColShares, FRowShares;
    int FFixedCols = 1, FFixedRows = 1;
    int FDefaultColWidth = 64, FDefaultRowHeight = 24, FGridLineWidth = 1;
    bool FColAutoFit = false, FRowAutoFit = false;
    int FMaxFontHeight = -1, FMinFontHeight = -1;
    bool FRelayoutPosted = false;
    int FWheelDelta = 0; // wheel steps not yet a whole notch
};
