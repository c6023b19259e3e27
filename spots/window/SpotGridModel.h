#pragma once
// The model of a spot grid: the rows of a spot table, already sorted,
// copied in one reset (no per-row inserts), and with grouping by band one
// group row ("Band: 14 Mhz. ") before the spots of each band. The grid's
// delegate draws each cell by SpotCellStyle.
#include "SpotGridRules.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/CellTableModel.h"
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

namespace Volga {
class TVolgaDataset;
}  // namespace Volga

struct TSpotGridRow {
    bool Group = false;
    QString GroupText;
    QString DXCall, SpotterCall, Info, Country, BandADIF, Mode, IOTA;
    TDateTime DateTimeSpot = 0, DateTimeOfGet = 0;
    uint64_t Freq = 0;
    uint32_t CountryStatus = 0;
    bool LoTWUser = false, eQSLUser = false, HamlogUser = false;
    double BandName = 0;
};

struct TSpotGridColumnDef {
    QString Field;
    QString Title;
};
// Columns of the spots grid, and of the alarm grid (Mode before L, E, H).
std::vector<TSpotGridColumnDef> ClusterGridColumns();
std::vector<TSpotGridColumnDef> AlarmGridColumns();

// Role of a cell's whole row (a const TSpotGridRow*).
constexpr int SpotRowRole = Qt::UserRole + 1;
// Role of a column's field name.
constexpr int SpotFieldRole = Qt::UserRole + 2;

class TSpotGridModel : public TCellTableModel {
    Q_OBJECT
public:
    explicit TSpotGridModel(std::vector<TSpotGridColumnDef> columns, QObject* parent = nullptr);

    // Copies the table's rows in its current order; grouped: the group rows
    // by BandName, groups in ascending band order.
    void ResetFromTable(Volga::TVolgaDataset& table, bool groupByBand);
    void ResetRows(std::vector<TSpotGridRow> rows, bool groupByBand);
    const std::vector<TSpotGridRow>& Rows() const { return FRows; }
    const TSpotGridRow* RowAt(int row) const;
    bool IsGroupRow(int row) const;
    const std::vector<TSpotGridColumnDef>& ColumnDefs() const { return FColumns; }

    // Display texts of the time and of the country (name for a prefix
    // when set). Empty: built-in texts; the frequency is the program's
    // frequency text.
    std::function<QString(TDateTime)> TimeText;
    std::function<QString(const QString& prefix)> CountryText;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The display text of a field of a row.
    QString FieldText(const TSpotGridRow& row, const QString& field) const;

private:
    std::vector<TSpotGridColumnDef> FColumns;
    std::vector<TSpotGridRow> FRows;
};

// Draws a spot cell by SpotCellStyle with the program's drawing switches,
// and a group row as one caption.
class TSpotGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QColor EvenRowColor;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
