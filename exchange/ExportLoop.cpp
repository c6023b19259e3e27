/*
 * Walks a cursor from its first row to its last, handing each row to a callback while a wait
 * window counts. The cursor is either a data set, whose own position moves, or an SQL statement
 * stepped directly. Callbacks do the writing; the loop owns the wait window and closes it on each
 * way out that it handles.
 */
#include "ExportLoop.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Thread.h"
#include <QIODevice>

void WriteAnsiLine(QIODevice& out, const QString& text, bool& failed)
{
    if (failed)
        return;
    const QByteArray bytes = StringToAnsi(text) + "\r\n";
    // A short write counts as a failure just like an error return of -1.
    failed = out.write(bytes) != bytes.size();
}

int64_t TDataSetExportCursor::RecordCount() { return FDataSet.RecordCount(); }

bool TDataSetExportCursor::First()
{
    FDataSet.First();
    return !FDataSet.Eof();
}

bool TDataSetExportCursor::Next()
{
    FDataSet.Next();
    return !FDataSet.Eof();
}

QVariant TDataSetExportCursor::Value(int column) const { return FDataSet.Value(column); }

int TDataSetExportCursor::ColumnIndex(const QString& fieldName) const { return FDataSet.FieldIndex(fieldName); }

TQueryExportCursor::TQueryExportCursor(TZrConnection& connection, const QString& commandText,
                                       const std::vector<TZrParam>& params, bool keep)
    : FConnection(connection), FCommandText(commandText)
{
    connection.CheckThread();
    for (const TZrParam& p : params)
        FParams.insert(p.Name, TypedParamValue(p.DataType, p.Value));
    if (keep) {
        // The connection owns a kept statement, so FOwned stays empty; the destructor and First
        // tell the two cases by what is set here.
        FQuery = &connection.Statements().Get(commandText);
    } else {
        FOwned = std::make_unique<TSqliteStatement>(connection.Handle(), connection.Translate(commandText));
        FQuery = FOwned.get();
    }
    FQuery->Bind(FParams);
}

TQueryExportCursor::~TQueryExportCursor()
{
    // A kept statement ends its read here, not at its next use.
    if (!FOwned)
        FQuery->Reset();
}

int64_t TQueryExportCursor::RecordCount()
{
    if (FCount < 0) {
        // Counted apart, so that the rows themselves are read once, forward.
        try {
            FCount = FConnection.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM (") + FCommandText + QStringLiteral(")"),
                                               FParams)
                         .toLongLong();
        } catch (const EZrException&) {
            // A text that can't be counted still exports; the 0 is remembered, so the count is not
            // tried again.
            FCount = 0;
        }
    }
    return FCount;
}

bool TQueryExportCursor::First()
{
    // The constructor has already bound the parameters, so only a repeated First has to rewind and
    // bind again.
    if (FStarted) {
        FQuery->Reset();
        FQuery->Bind(FParams);
    }
    FStarted = true;
    return FQuery->Step();
}

bool TQueryExportCursor::Next() { return FQuery->Step(); }

QVariant TQueryExportCursor::Value(int column) const { return FQuery->Value(column); }

int TQueryExportCursor::ColumnIndex(const QString& fieldName) const { return FQuery->ColumnOfName(fieldName); }

bool ExportDataSetRecords(const QString& fileName, TExportCursor& rows, const TExportPoc& recordProc, bool showReport,
                          const TExportPoc& headerProc, const TExportFinish& finish)
{
    bool result = true;
    StartWaitProgress(int32_t(rows.RecordCount()));
    try {
        // The header runs before First, so it may ask for columns but not for row values.
        if (headerProc)
            headerProc(rows);
        for (bool on = rows.First(); on; on = rows.Next()) {
            if (recordProc)
                recordProc(rows);
            // Break is looked at after the row has been handed over, so the current row is still
            // written.
            if (StepWaitProgress(QStringLiteral("Create ADIF file: Record convert "), true)) {
                result = false;
                break;
            }
        }
    } catch (...) {
        // The wait window must not outlive the loop when a callback or the cursor throws.
        CloseWaitForm();
        throw;
    }
    // finish also runs after Break, with false, so that it can deal with a partial file.
    if (finish && !finish(result)) {
        CloseWaitForm();
        return false;
    }
    if (showReport && IsProgramWorking())
        CloseWaitFormWithReport(QStringLiteral("Total records: "), QStringLiteral("Export records: "),
                                QStringLiteral("Export to file: ") + fileName);
    else
        CloseWaitForm();
    return result;
}
