#pragma once
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/CellTableModel.h"
#include <QHash>
#include <algorithm>
#include <vector>

// The log grid's model: a window on the log data set. Rows come in pages
// through the data set's position index, so the grid shows a log of any size
// with the same record numbers as the data set; only the pages on screen
// are held. A post refreshes what it touches: an edited row, or the pages
// from an inserted or deleted row on.
class TLogTableModel : public TCellTableModel, public TZrDataLink {
    Q_OBJECT
public:
    // A page is read when a row of it is first asked, together with the
    // pages after it not held yet, up to ReadAheadPages, in one read: after
    // a jump a screen from the first row asked (its top) costs one read of
    // little more than the screen. With the screen's row count known
    // (SetScreenRows), a page whose page before is not held either (a jump)
    // is read with only the pages that screen reaches from the row asked;
    // scrolling on reads ReadAheadPages. The pages kept hold the same
    // thousand rows around it.
    static constexpr int PageRows = 16;
    static constexpr int ReadAheadPages = 4;
    static constexpr int MaxPages = 256;

    explicit TLogTableModel(TZrDataSet& dataSet, QObject* parent = nullptr);
    ~TLogTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the field's display text; EditRole: its value.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    TZrDataSet& DataSet() const { return FDataSet; }
    // The row of the data set's current record (-1 when none).
    int CurrentRow() const;
    // Makes a row the data set's current record (the grid's cursor moved).
    void SetCurrentRow(int row);
    // The row of the record with this key field value; -1 when not shown.
    int RowOfKey(const QVariant& keyValue) const;
    // A row of the view, calculated fields filled (for painters and tests).
    const TZrRecord* Record(int row) const;
    // The rows a screen of the view shows, a part row counted (0: not known).
    void SetScreenRows(int rows) { FScreenRows = std::max(0, rows); }

signals:
    void currentRowChanged(int row);

private:
    void DataSetReset() override;
    void RowInserted(int64_t row) override;
    void RowRemoved(int64_t row) override;
    void RowChanged(int64_t row) override;
    void CurrentChanged(int64_t row) override;
    void DropPagesFrom(int64_t row);

    TZrDataSet& FDataSet;
    mutable QHash<int64_t, std::vector<TZrRecord>> FPages;  // page number -> its rows
    mutable QString FReadFailure;  // the last failure told of reading rows; empty: none
    int64_t FRows = 0;  // the count the views know, changed inside the begin/end calls
    int FScreenRows = 0;
    // Between a begin and an end call the data set has changed already; the
    // views still ask for the rows as they were: a row inserted at FShiftAt
    // (FShift 1) or removed there (FShift -1) is kept out of their numbers.
    int64_t FShiftAt = -1;
    int FShift = 0;
    int64_t SourceRow(int64_t row) const;
};
