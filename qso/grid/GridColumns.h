#pragma once
// Column layouts of the data grids: a QTableView over a TGridColumnModel
// (an identity proxy over any model) whose columns carry field name, title,
// fonts, alignment, colour and tag; order, width and visibility are the
// view's header. SaveColumns/RestoreColumns keep them in a settings-file
// section ("Column<n>_..." keys, n in display order of the listed columns).
#include <QColor>
#include <QFont>
#include <QIdentityProxyModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTableView;
class QScrollBar;
class TZrIniFile;
class TZrDataSet;

struct TGridColumn {
    QString FieldName;
    bool Calculated = false;
    // False for the columns a grid never lists (KeyField, BandType, Color,
    // calculated fields left out): hidden, last and not saved.
    bool Listed = true;
    int Tag = 0;  // negative: a column the user must not see
    QString Title;
    QFont Font, TitleFont;
    bool OwnFont = false, OwnTitleFont = false;
    QColor FontColor;         // invalid: the grid's text colour
    int Alignment = 0;        // 0 left, 1 right, 2 centre
    QColor Color;             // invalid: the grid colour
};

class TGridColumnModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit TGridColumnModel(QObject* parent = nullptr);
    // A field per source column (name, calculated); by default the source's
    // horizontal header texts, none calculated.
    struct TField {
        QString Name;
        bool Calculated = false;
    };
    void SetFields(std::vector<TField> fields) { FFields = std::move(fields); }
    std::vector<TField> Fields() const;
    // The data set whose controls a restore disables (none for other models).
    TZrDataSet* DataSet = nullptr;

    std::vector<TGridColumn>& Columns() { return FColumns; }
    const std::vector<TGridColumn>& Columns() const { return FColumns; }
    void ColumnsChanged();  // repaint titles and cells after a change of Columns()
    // The title marked by SetSortMarker (-1 none).
    int SortColumn = -1;
    // The row titles: the record number and/or a mark on the current row
    // (CurrentRow gives it; empty: none is marked).
    bool ShowRecordNumbers = true;
    bool ShowIndicator = false;
    std::function<int()> CurrentRow;
    // The text the source gives for a cell; the log grid's painter and the
    // width fit read it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // In-place editing: the flags added to every cell and the writer of an
    // edit (empty: nothing is editable).
    std::function<Qt::ItemFlags(const QModelIndex& index)> EditFlags;
    std::function<bool(const QModelIndex& index, const QVariant& value)> WriteCell;
    // The longest texts of a column for the width fit; an empty list leaves
    // the column as it is. Empty: the display texts of the model's rows
    // (all of them up to 5000 rows, else the first 5000).
    std::function<QStringList(int column)> LongestTexts;
    QStringList ColumnTexts(int column) const;

private:
    std::vector<TField> FFields;
    std::vector<TGridColumn> FColumns;
};

// The grid's column model; throws EZrException when the view has none.
TGridColumnModel& GridColumnModel(const QTableView& grid);
// The model columns of the listed columns in display order.
std::vector<int> ListedColumnsInOrder(const QTableView& grid);
// Moves a listed column (by model column) to display position `position`
// among the listed columns.
void MoveListedColumn(QTableView& grid, int modelColumn, int position);

int SaveColumns(QTableView& grid, TZrIniFile& iniFile, const QString& section);
int RestoreColumns(QTableView& grid, const TZrIniFile& iniFile, const QString& section);
void AddColumnsToGrid(QTableView& grid, bool includeCalculated);
// AddColumnsToGrid and RestoreColumns from the view file, section grid name
// + suffix; its two failures are reported by MSG. A section without a
// column layout gives a grid of QSOs the default layout.
void GridRestore(QTableView& grid, const QString& suffix);
// The columns a grid of QSOs shows when the view keeps no layout for it, in
// this order: date, time, call, band, mode, the reports, name, QTH, country.
const QStringList& DefaultLogGridFields();
// True when the section holds a column layout (a first column's field).
bool HasColumnLayout(const TZrIniFile& iniFile, const QString& section);
// Shows the listed columns of those fields in that order and hides the
// other listed columns; a grid with none of the fields stays as it is.
void ApplyDefaultColumns(QTableView& grid, const QStringList& fields);
void SetSortMarker(QTableView& grid, const QString& fieldName, bool ascending, bool noMarker);
// Display position among the listed columns; 0 when none matches. Mode 0
// compares the display label (the field name, without case), mode 1 the
// field name.
int FindColumnIndex(const QTableView& grid, const QString& text, int mode);
// The model column of a field; -1 when none.
int ColumnOfField(const QTableView& grid, const QString& fieldName);
bool IsFieldInDataSet(const TZrDataSet& dataSet, const QString& fieldName);

// Scroll codes of the grids' own scroll bar.
enum class TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
// Moves the data set by a scroll code; `position` becomes the record number
// (the bar's position is set to it).
void ScrollDataSetByScrollCode(QScrollBar* bar, TZrDataSet& dataSet, int gridRows, int& position, TScrollCode code);

void SelectGridFont(QTableView& grid);
void SelectGridColor(QTableView& grid);
// The zebra colour of a grid (kept by the grid look settings of the log grids).
void SelectGridEvenRowColor(QTableView& grid, QColor& evenRowColor);
