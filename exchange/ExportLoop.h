#pragma once
// The export loop every file export shares (ADIF, and the Cabrillo, EDI,
// text and Excel writers): rows from a forward cursor, a record procedure
// per row, the counted wait window with Break, and the closing report.
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/Utils_Access.h"
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TSqliteStatement;

// One line of an ANSI text export: the text in the program's ANSI code
// page and CR LF. After a failed write `failed` stays true and nothing
// more is written.
void WriteAnsiLine(QIODevice& out, const QString& text, bool& failed);

// Rows to export, read forward once.
class TExportCursor {
public:
    virtual ~TExportCursor() = default;
    virtual int64_t RecordCount() = 0;  // for the counted wait; 0 when not known
    virtual bool First() = 0;           // false when there is no row
    virtual bool Next() = 0;            // false past the last row
    virtual QVariant Value(int column) const = 0;
    virtual int ColumnIndex(const QString& fieldName) const = 0;  // without case; -1 when none
};

// The log data set (or any data set) as rows; its current record moves.
class TDataSetExportCursor : public TExportCursor {
public:
    explicit TDataSetExportCursor(TZrDataSet& dataSet) : FDataSet(dataSet) {}
    int64_t RecordCount() override;
    bool First() override;
    bool Next() override;
    QVariant Value(int column) const override;
    int ColumnIndex(const QString& fieldName) const override;
    TZrDataSet& DataSet() { return FDataSet; }

private:
    TZrDataSet& FDataSet;
};

// A forward-only query on a connection (rows are not kept): the command
// text in Jet SQL with ":Name" parameters bound by their types, stepped on
// the connection's SQLite handle so that only the columns read are
// converted. Free it before its connection closes.
class TQueryExportCursor : public TExportCursor {
public:
    // Prepares and runs the query; throws EZrException. With keep, the
    // statement is the one the connection keeps for the text (prepared on
    // its first use, reset when the cursor goes): for a query run after
    // every save. Only one such cursor of a text may be open at a time; ask
    // its columns after First() (a kept statement takes a change of the
    // table on its first step).
    TQueryExportCursor(TZrConnection& connection, const QString& commandText, const std::vector<TZrParam>& params,
                       bool keep = false);
    ~TQueryExportCursor() override;
    int64_t RecordCount() override;
    bool First() override;
    bool Next() override;
    QVariant Value(int column) const override;
    int ColumnIndex(const QString& fieldName) const override;
    const QString& CommandText() const { return FCommandText; }

private:
    TZrConnection& FConnection;
    QString FCommandText;
    QVariantMap FParams;
    std::unique_ptr<TSqliteStatement> FOwned;
    TSqliteStatement* FQuery = nullptr;
    bool FStarted = false;
    int64_t FCount = -1;
};

// Receives the cursor on the row to write (a header procedure: on no
// particular row).
using TExportPoc = std::function<void(TExportCursor& rows)>;

// Runs after the last row (complete: Break was not pressed) and before any
// report: puts the whole file in place and closes it. False when it could
// not (it has said so); no report is shown then.
using TExportFinish = std::function<bool(bool complete)>;

// Counted wait over the rows with "Create ADIF file: Record convert " and
// Break; false when Break was pressed or finish failed. With showReport, and
// the program working, the wait closes with "Total records: " /
// "Export records: " captioned "Export to file: " + fileName, once finish has
// put the file in place.
bool ExportDataSetRecords(const QString& fileName, TExportCursor& rows, const TExportPoc& recordProc, bool showReport,
                          const TExportPoc& headerProc, const TExportFinish& finish = {});
