#pragma once
// Checks that an operation's SQLite work does not grow with the log: the
// work of the same operations on a small and on a large log, compared.
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include <QString>
#include <gtest/gtest.h>
#include <functional>
#include <string>

constexpr int SmallScalingLog = 2000, LargeScalingLog = 50000;

// Rows appended to `table` up to `rows` in all, straight in SQLite:
// calls, dates over 25 years, times, bands and modes spread, no nulls.
inline void GrowScalingLog(TZrConnection& c, const QString& table, int rows)
{
    const int have = c.ExecuteScalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    if (have >= rows)
        return;
    const QByteArray sql =
        "WITH RECURSIVE n(i) AS (SELECT " + QByteArray::number(have + 1) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
        QByteArray::number(rows) + ") INSERT INTO " + table.toUtf8() +
        " (Call, DateQSO, TimeQSO, BandADIF, Mode, Freq, RSTS, RSTR, Country)"
        " SELECT 'K' || (i * 7919 % 40000) || 'X', 36000 + i * 7 % 9125, (i * 13 % 1440) / 1440.0,"
        " CASE i % 3 WHEN 0 THEN '20M' WHEN 1 THEN '40M' ELSE '15M' END, CASE i % 2 WHEN 0 THEN 'CW' ELSE 'SSB' END,"
        " CASE i % 3 WHEN 0 THEN 14.025 WHEN 1 THEN 7.025 ELSE 21.025 END, '599', '599', 'K' FROM n";
    ASSERT_TRUE(SqliteExecute(c.Handle(), "BEGIN")) << SqliteError(c.Handle()).toStdString();
    ASSERT_TRUE(SqliteExecute(c.Handle(), sql.constData())) << SqliteError(c.Handle()).toStdString();
    ASSERT_TRUE(SqliteExecute(c.Handle(), "COMMIT")) << SqliteError(c.Handle()).toStdString();
}

// The work of `operation` on the handle, divided by `times` (the number of
// operations it runs).
inline TSqliteWorkCount::TWork ScalingWorkOf(sqlite3* db, int times, const std::function<void()>& operation)
{
    TSqliteWorkCount count(db);
    operation();
    TSqliteWorkCount::TWork w = count.Work();
    w.VmSteps /= times;
    w.FullScanSteps /= times;
    w.Sorts /= times;
    w.Runs /= times;
    return w;
}

// The large log's work per operation may exceed the small one's only by a
// small constant: 25 times the rows would show as several times the steps.
inline void ExpectScalingWorkKept(const char* what, const TSqliteWorkCount::TWork& small, const TSqliteWorkCount::TWork& large)
{
    const std::string both = std::string(what) + ": VM steps " + std::to_string(small.VmSteps) + " on " +
                             std::to_string(SmallScalingLog) + " QSOs, " + std::to_string(large.VmSteps) + " on " +
                             std::to_string(LargeScalingLog) + "; full-scan steps " + std::to_string(small.FullScanSteps) + ", " +
                             std::to_string(large.FullScanSteps) + "; sorts " + std::to_string(small.Sorts) + ", " +
                             std::to_string(large.Sorts);
    EXPECT_GT(small.Runs, 0) << both;  // the operation ran statements on the counted handle
    EXPECT_LE(large.VmSteps, small.VmSteps + small.VmSteps / 4 + 500) << both;
    EXPECT_LE(large.FullScanSteps, small.FullScanSteps + 50) << both;
    EXPECT_LE(large.Sorts, small.Sorts + 1) << both;
}
