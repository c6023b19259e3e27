/*
 * Exports the QSOs waiting to be printed and moves their print state on with bound SQL statements.
 * The export reads the log's own select text through a wrapper cursor that notes the key of each
 * row the writer reaches. Those keys, joined into one JSON array, then limit the UPDATE that turns
 * Q into P. The caller owns the key list and can pass it back to undo the move, while marking
 * cards as sent goes by the state P alone.
 */
#include "PrintQueue.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/ExportLoop.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include <QStringList>

namespace {

// The rows of another cursor, each KeyField written noted on the way; a
// restart from the first row (the writer's switch to UTF-8) starts over.
class TKeyRecordingCursor : public TExportCursor {
public:
    TKeyRecordingCursor(TExportCursor& rows, std::vector<int64_t>& keys) : FRows(rows), FKeys(keys), FKey(rows.ColumnIndex(QStringLiteral("KeyField")))
    {
        // Refused before the first row is read: without the keys the exported rows could not be
        // marked as printed afterwards.
        if (FKey < 0)
            throw EZrException(QStringLiteral("The print queue export has no KeyField"));
    }
    int64_t RecordCount() override { return FRows.RecordCount(); }
    bool First() override
    {
        // A restart must forget the broken-off pass, or stopping after two rows and starting over
        // would leave 1,2,1,2,3 in place of 1,2,3.
        FKeys.clear();
        return Note(FRows.First());
    }
    bool Next() override { return Note(FRows.Next()); }
    QVariant Value(int column) const override { return FRows.Value(column); }
    int ColumnIndex(const QString& fieldName) const override { return FRows.ColumnIndex(fieldName); }

private:
    // Passes the result of a cursor move through unchanged; at the end of the rows nothing is
    // noted.
    bool Note(bool on)
    {
        if (on)
            FKeys.push_back(FRows.Value(FKey).toLongLong());
        return on;
    }
    TExportCursor& FRows;
    std::vector<int64_t>& FKeys;
    int FKey;
};

}  // namespace

QString KeysAsJsonArray(const std::vector<int64_t>& keys)
{
    QString text;
    // Room for seven digits and a comma a key plus the brackets; longer keys just make the text
    // grow. No keys give "[]".
    text.reserve(qsizetype(keys.size()) * 8 + 2);
    text += u'[';
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            text += u',';
        text += QString::number(keys[i]);
    }
    text += u']';
    return text;
}

int MovePrintQueueOfKeys(TZrConnection& connection, const QString& logTableName, const std::vector<int64_t>& keys,
                         const QString& from, const QString& to)
{
    if (keys.empty())
        return 0;
    // The test on the old state spares rows changed since the keys were gathered: with keys 1, 2,
    // 3 and row 2 now at N, a move from Q to P returns 2.
    return connection.Execute(QStringLiteral("UPDATE ") + BracketJetName(logTableName) +
                                  QStringLiteral(" SET PrintQueue = :ToState WHERE PrintQueue = :FromState"
                                                 " AND KeyField IN (SELECT value FROM json_each(:Keys))"),
                              {{QStringLiteral("ToState"), to}, {QStringLiteral("FromState"), from}, {QStringLiteral("Keys"), KeysAsJsonArray(keys)}});
}

bool ExportPrintQueueOfLog(TLogDataModule& module, const QString& fileName, std::vector<int64_t>& keys)
{
    keys.clear();
    const QString condition = QStringLiteral(" WHERE PrintQueue = 'Q' ");
    TZrDataSet& ds = *module.LogDataSet;
    const QString sort = module.Sort.GetSortString([&ds](const QString& name) { return ds.FieldType(name); }, condition);
    TQueryExportCursor rows(module.LogConnection(), module.SelectString + QStringLiteral("  ") + condition + sort, {});
    TKeyRecordingCursor recorded(rows, keys);
    // Marking waits for the writer's success, so a failed export leaves the rows at Q, though the
    // key list may already hold the rows read until then.
    if (!ExportLogToADIF(fileName, recorded, true, ADIFDestInternal))
        return false;
    MovePrintQueueOfKeys(module.LogConnection(), module.LogName(), keys, QStringLiteral("Q"), QStringLiteral("P"));
    return true;
}

int SetPrintedQSLAsSentInLog(TZrConnection& connection, const QString& logTableName, int32_t dayNumber)
{
    const QString table = BracketJetName(logTableName);
    int changed = 0;
    RunInTransaction(connection, [&] {
        // This has to come first: it finds its rows by the state P, which the next statement takes
        // away.
        changed = connection.Execute(QStringLiteral("UPDATE ") + table +
                                         QStringLiteral(" SET QSLS = True, QSLS_Date = :Day WHERE PrintQueue = 'P'"),
                                     {{QStringLiteral("Day"), double(dayNumber)}});
        connection.Execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET PrintQueue = '' WHERE PrintQueue = 'P'"));
        return true;
    });
    return changed;
}

int SetQSLForCallInLog(TZrConnection& connection, const QString& logTableName, const QString& call)
{
    // Call is compared as a whole, so the same call with a suffix such as /P is another value and
    // keeps its flags.
    return connection.Execute(QStringLiteral("UPDATE ") + BracketJetName(logTableName) +
                                  QStringLiteral(" SET QSLR = True, QSLS = True WHERE Call = :Call"),
                              {{QStringLiteral("Call"), call}});
}
