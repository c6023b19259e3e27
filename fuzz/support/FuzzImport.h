#pragma once
// The oracle of the imports of the import window (Cabrillo, text, Excel)
// into the fuzz log: the import runs twice, as the operator would run it
// on the same file, and its records are read a second way by the target
// (the reader's own functions over the target's own reading of the file).
// An import that reports success has counted every record it read and
// stored, in order, exactly what the record insert prepares for each
// record (the bindings the insert keeps from one record to the next
// included); the second run stores the same again. An import that ends
// early stores nothing. The rows an import adds are taken out again.
#include "fuzz/support/FuzzLog.h"
#include "exchange/adif/ADIFReader.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include "Utils/db/SqliteStatement.h"
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

// A record's values by slot (a record points into buffers; this owns them).
using TFuzzRecordValues = std::vector<std::pair<int, QByteArray>>;

inline TFuzzRecordValues FuzzRecordValues(const TADIFRecord& record)
{
    TFuzzRecordValues out;
    for (int i = 1; i < TADIFRecord::SlotCount; ++i)
        if (!record.IsEmpty(i))
            out.emplace_back(i, record.Bytes(i));
    return out;
}

// The lines of a file as the line imports read them: up to each LF, CR
// bytes dropped, an empty piece after the last LF no line.
inline QList<QByteArray> FuzzFileLines(const QByteArray& input)
{
    QList<QByteArray> lines = input.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.replace('\r', QByteArray());
    return lines;
}

namespace fuzzimport {

inline int64_t LastKey(TZrConnection& c)
{
    TSqliteStatement q(c.Handle(), QStringLiteral("SELECT coalesce(max(KeyField), 0) FROM Main"));
    return q.Step() ? q.Value(0).toLongLong() : 0;
}

// The rows after `after`, each value by log field index (0 unused).
inline std::vector<std::vector<QVariant>> RowsAfter(TZrConnection& c, int64_t after)
{
    std::vector<std::vector<QVariant>> rows;
    TSqliteStatement q(c.Handle(), QStringLiteral("SELECT * FROM Main WHERE KeyField > :After ORDER BY KeyField"));
    q.Bind(QStringLiteral(":After"), QVariant::fromValue(after));
    std::vector<int> field;
    for (int i = 0; i < q.ColumnCount(); ++i)
        field.push_back(IndexOfLogField(q.ColumnName(i)));
    while (q.Step()) {
        std::vector<QVariant> row(static_cast<size_t>(LogFieldCountConst));
        for (int i = 0; i < q.ColumnCount(); ++i)
            if (field[size_t(i)] > 0 && field[size_t(i)] < LogFieldCountConst)
                row[size_t(field[size_t(i)])] = q.Value(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A prepared value against the stored one, as the insert binds it
// (Booleans -1/0, numbers as numbers, texts as UTF-8).
inline bool SameValue(const QVariant& prepared, const QVariant& stored)
{
    // SQLite keeps no NaN: it stores NULL.
    if (prepared.typeId() == QMetaType::Double && std::isnan(prepared.toDouble()))
        return stored.isNull();
    if (prepared.isNull() || stored.isNull())
        return prepared.isNull() == stored.isNull();
    switch (prepared.typeId()) {
    case QMetaType::Bool: return stored.toLongLong() == (prepared.toBool() ? -1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: {
        return prepared.toDouble() == stored.toDouble();
    }
    case QMetaType::QString:
        if (stored.typeId() == QMetaType::QString)
            return stored.toString() == prepared.toString();
        // A column of a number type keeps a number text as a number.
        return stored.toDouble() == prepared.toString().toDouble();
    default: return stored.toString() == prepared.toString();
    }
}

}  // namespace fuzzimport

// `import` runs the import of the window's state into the log; `records`
// is what the target read from the file itself. The first run's outcome.
inline TImportOutcome FuzzCheckImport(TFuzzLog& log, const std::function<TImportOutcome(TImportWindowState&)>& import,
                            const std::vector<TFuzzRecordValues>& records)
{
    using namespace fuzzimport;
    TZrConnection& c = log.C();
    const int64_t before = LastKey(c);
    TImportWindowState state;
    const TImportOutcome first = import(state);
    const std::vector<std::vector<QVariant>> rows = RowsAfter(c, before);
    FUZZ_CHECK(first.FileRead || first.RolledBack);
    if (first.RolledBack) {
        FUZZ_CHECK_MSG(rows.empty() && state.AddRecords == 0, first.Reason);
        return first;
    }
    FUZZ_CHECK_MSG(state.TotalRecords == int(records.size()),
                   QStringLiteral("counted %1 records, read %2").arg(state.TotalRecords).arg(records.size()));
    FUZZ_CHECK(state.AddRecords == int(rows.size()) && state.ImportRecords == state.AddRecords);

    // What the insert prepares for each record: the rows in order.
    TImportWindowState options;
    TImportRecordInserter inserter(*log.Module);
    inserter.Window = &options;
    size_t row = 0;
    for (const TFuzzRecordValues& values : records) {
        TADIFRecord record;
        for (const auto& [slot, bytes] : values)
            record.SetBytes(slot, bytes);
        TImportPrepared prepared;
        inserter.PrepareRecord(record, prepared);
        FUZZ_CHECK(!prepared.Failure);
        if (prepared.Refused)
            continue;
        FUZZ_CHECK_MSG(row < rows.size(), QStringLiteral("record %1 not stored").arg(row));
        for (int i = 1; i < LogFieldCountConst; ++i)
            FUZZ_CHECK_MSG(SameValue(prepared.Values[size_t(i)], rows[row][size_t(i)]),
                           QStringLiteral("row %1, %2: prepared \"%3\", stored \"%4\"")
                               .arg(row)
                               .arg(LogFieldTable()[i].FieldName)
                               .arg(prepared.Values[size_t(i)].toString(), rows[row][size_t(i)].toString()));
        ++row;
    }
    FUZZ_CHECK(row == rows.size());

    // Read twice, the same.
    TImportWindowState second;
    const TImportOutcome again = import(second);
    FUZZ_CHECK(!again.RolledBack && second.TotalRecords == state.TotalRecords && second.AddRecords == state.AddRecords);
    const std::vector<std::vector<QVariant>> all = RowsAfter(c, before);
    FUZZ_CHECK(all.size() == 2 * rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (int i = 1; i < LogFieldCountConst; ++i)
            if (LogFieldTable()[i].FieldName != QStringLiteral("KeyField"))
                FUZZ_CHECK(all[r][size_t(i)] == all[r + rows.size()][size_t(i)]);
    c.Execute(QStringLiteral("DELETE FROM Main WHERE KeyField > :After"), {{QStringLiteral("After"), QVariant::fromValue(before)}});
    return first;
}
