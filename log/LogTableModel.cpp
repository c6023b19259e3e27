/*
 * Serves the log grid from the data set through a cache of fixed-size pages. data() asks Record()
 * for a row, which maps the view's row to the data set's, finds its page in FPages and on a miss
 * reads that page with some after it. The data set calls back through the link when records
 * change; those calls drop the pages affected and pass the change on to the views. FRows is the
 * count the views have been told, so it moves only between the begin and end calls.
 */
#include "LogTableModel.h"
#include "controls/ShowMessagesForm.h"
#include <algorithm>
#include <iterator>

TLogTableModel::TLogTableModel(TZrDataSet& dataSet, QObject* parent) : TCellTableModel(parent), FDataSet(dataSet)
{
    FDataSet.AddLink(this);
    FRows = FDataSet.Active() ? FDataSet.RecordCount() : 0;
}

TLogTableModel::~TLogTableModel() { FDataSet.RemoveLink(this); }

int TLogTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FDataSet.Active())
        return 0;
    return int(FRows);
}

int TLogTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FDataSet.Active())
        return 0;
    return FDataSet.FieldCount();
}

int64_t TLogTableModel::SourceRow(int64_t row) const
{
    // With a row inserted at 5, the view's row 5 is already the data set's row 6. With row 5
    // removed, the view's 5 has no source (-1, painted blank) and its 6 is the data set's 5.
    if (FShift > 0 && row >= FShiftAt)
        return row + 1;
    if (FShift < 0 && row >= FShiftAt)
        return row == FShiftAt ? -1 : row - 1;
    return row;
}

const TZrRecord* TLogTableModel::Record(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return nullptr;
    const int64_t row = SourceRow(viewRow);
    if (row < 0)
        return nullptr;
    const int64_t page = row / PageRows;
    auto it = FPages.find(page);
    if (it == FPages.end()) {
        // Room is made for a full read ahead, by dropping everything: from 253 pages held on, the
        // next miss starts the cache afresh.
        if (FPages.size() + ReadAheadPages > MaxPages)
            FPages.clear();
        int want = ReadAheadPages;
        // Row 100 with a 40-row screen: page 6 starts at row 96, so (4 + 40 + 15) / 16 gives 3
        // pages, rows 96 to 143, enough for the screen's last row, 139.
        if (FScreenRows > 0 && !FPages.contains(page - 1))
            want = int(std::clamp<int64_t>((row - page * PageRows + FScreenRows + PageRows - 1) / PageRows, 1, ReadAheadPages));
        int pages = 1;
        while (pages < want && (page + pages) * PageRows < FRows && !FPages.contains(page + pages))
            ++pages;
        std::vector<TZrRecord> rows;
        try {
            rows = FDataSet.ReadRecords(page * PageRows, pages * PageRows);
        } catch (const std::exception& e) {
            // Asked while Qt paints: the rows stay blank, the failure is told
            // once (not at every paint) in the messages window.
            const QString why = QString::fromUtf8(e.what());
            if (why != FReadFailure)
                AddMessageLine(QStringLiteral("The log's rows could not be read: ") + why, true);
            FReadFailure = why;
            return nullptr;
        }
        FReadFailure.clear();
        // Backwards, so that the last insert is the page asked for and the iterator left in it is
        // valid. That page is stored even when empty; the others only with rows.
        for (int i = pages - 1; i >= 0; --i) {
            const size_t from = std::min(rows.size(), size_t(i) * PageRows), to = std::min(rows.size(), from + PageRows);
            if (i > 0 && from == to)
                continue;
            it = FPages.insert(page + i, std::vector<TZrRecord>(std::make_move_iterator(rows.begin() + qsizetype(from)),
                                                                 std::make_move_iterator(rows.begin() + qsizetype(to))));
        }
    }
    const size_t at = size_t(row - page * PageRows);
    // The pointer goes into the held page, so it must not be kept: a later Record() call or a
    // change in the data set may drop the page.
    return at < it->size() ? &(*it)[at] : nullptr;
}

QVariant TLogTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const TZrRecord* r = Record(index.row());
    if (!r || index.column() >= FDataSet.FieldCount())
        return QVariant();
    return role == Qt::DisplayRole ? QVariant(FDataSet.DisplayText(*r, index.column())) : (*r)[index.column()];
}

QVariant TLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= FDataSet.FieldCount())
        return QVariant();
    return FDataSet.Field(section).FieldName;
}

int TLogTableModel::CurrentRow() const
{
    const int64_t recNo = FDataSet.Active() ? FDataSet.RecNo() : 0;
    return recNo > 0 ? int(recNo - 1) : -1;
}

void TLogTableModel::SetCurrentRow(int row)
{
    if (row >= 0 && row != CurrentRow())
        FDataSet.SetRecNo(row + 1);
}

int TLogTableModel::RowOfKey(const QVariant& keyValue) const { return int(FDataSet.RecNoOfKey(keyValue) - 1); }

void TLogTableModel::DropPagesFrom(int64_t row)
{
    const int64_t first = row / PageRows;
    for (auto it = FPages.begin(); it != FPages.end();)
        it = it.key() >= first ? FPages.erase(it) : std::next(it);
}

void TLogTableModel::DataSetReset()
{
    beginResetModel();
    FPages.clear();
    FRows = FDataSet.Active() ? FDataSet.RecordCount() : 0;
    endResetModel();
}

void TLogTableModel::RowInserted(int64_t row)
{
    DropPagesFrom(row);
    // Set before beginInsertRows, whose signal can make views ask for rows under the old
    // numbering. The shift ends together with the new count, before endInsertRows lets them ask
    // again.
    FShiftAt = row;
    FShift = 1;
    beginInsertRows(QModelIndex(), int(row), int(row));
    ++FRows;
    FShift = 0;
    endInsertRows();
}

void TLogTableModel::RowRemoved(int64_t row)
{
    DropPagesFrom(row);
    FShiftAt = row;
    FShift = -1;
    beginRemoveRows(QModelIndex(), int(row), int(row));
    --FRows;
    FShift = 0;
    endRemoveRows();
}

void TLogTableModel::RowChanged(int64_t row)
{
    // Rows keep their places on an edit, so the other pages stay valid and one page is read again.
    FPages.remove(row / PageRows);
    emit dataChanged(index(int(row), 0), index(int(row), columnCount() - 1));
}

void TLogTableModel::CurrentChanged(int64_t row) { emit currentRowChanged(int(row)); }
