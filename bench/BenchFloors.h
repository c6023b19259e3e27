#pragma once
// The floors of the hot paths: the least work SQLite (or a file write)
// does for the same data in the same run, against which a benchmark's time
// is judged (the counter "floor_ratio": the floor's time over the path's,
// 1 when the path costs no more than its floor). See bench/README.md.
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <vector>

// The CPU seconds of the calling thread (the benchmark's own CPU timer).
inline double BenchThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The wall seconds of `work`.
template <class F>
double BenchSeconds(F work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Rows of a log table read once and kept, every column but KeyField as its
// type (SQLITE_INTEGER ... SQLITE_NULL) and value, to be stored or looked
// up again as they are.
struct TStoredRows {
    QStringList Columns;
    QByteArray Bytes;
    int Rows = 0;
    void Read(sqlite3* db, const QString& table, qint64 afterKey)
    {
        TSqliteStatement q(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE KeyField > ") +
                                   QString::number(afterKey) + QStringLiteral(" ORDER BY KeyField"));
        Columns.clear();
        for (int k = 1; k < q.ColumnCount(); ++k)
            Columns << q.ColumnName(k);
        Bytes.clear();
        Rows = 0;
        while (q.Step()) {
            ++Rows;
            for (int k = 1; k < q.ColumnCount(); ++k) {
                const int type = q.ColumnType(k);
                Bytes += char(type);
                if (type == SQLITE_INTEGER) {
                    const int64_t v = q.Int64(k);
                    Bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
                } else if (type == SQLITE_FLOAT) {
                    const double v = q.Double(k);
                    Bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
                } else if (type != SQLITE_NULL) {
                    const char* text = reinterpret_cast<const char*>(q.Utf8(k));
                    const int n = q.Bytes(k);
                    Bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
                    Bytes.append(text, n);
                }
            }
        }
    }
    void Read(const QString& file, const QString& table, qint64 afterKey)
    {
        TZrConnection c;
        c.Open(file);
        Read(c.Handle(), table, afterKey);
    }
    // The INSERT of every column kept.
    QString InsertText(const QString& table) const
    {
        QStringList marks;
        for (int k = 0; k < Columns.size(); ++k)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + Columns.join(u',') + QStringLiteral(") VALUES (") +
               marks.join(u',') + u')';
    }
    // Each row's values bound to `st` in turn (column k to parameter
    // params[k], 0 none; no params: k + 1), then `each` called.
    template <class F>
    void ForEach(TSqliteStatement& st, const std::vector<int>& params, F each) const
    {
        const char* at = Bytes.constData();
        for (int r = 0; r < Rows; ++r) {
            for (int k = 0; k < Columns.size(); ++k) {
                const int type = *at++;
                const int index = params.empty() ? k + 1 : params[size_t(k)];
                if (type == SQLITE_INTEGER) {
                    int64_t v;
                    std::memcpy(&v, at, sizeof v);
                    if (index > 0)
                        st.BindInt64(index, v);
                    at += sizeof v;
                } else if (type == SQLITE_FLOAT) {
                    double v;
                    std::memcpy(&v, at, sizeof v);
                    if (index > 0)
                        st.BindDouble(index, v);
                    at += sizeof v;
                } else if (type == SQLITE_NULL) {
                    if (index > 0)
                        st.BindNull(index);
                } else {
                    int n;
                    std::memcpy(&n, at, sizeof n);
                    at += sizeof n;
                    if (index > 0)
                        st.BindUtf8Static(index, at, n);
                    at += n;
                }
            }
            each();
        }
    }
};

// One pass of a statement over its rows, each column of each row read as
// SQLite hands it out (as text when `asText`); the rows. The bytes of the
// texts are added to `bytes` when given.
inline int64_t BenchStepAll(sqlite3* db, const QString& sql, bool asText = false, int64_t* bytes = nullptr)
{
    TSqliteStatement q(db, sql);
    int64_t rows = 0, sum = 0;
    const int columns = q.ColumnCount();
    while (q.Step()) {
        ++rows;
        for (int k = 0; k < columns; ++k) {
            if (asText) {
                benchmark::DoNotOptimize(q.Utf8(k));
                sum += q.Bytes(k);
            } else {
                benchmark::DoNotOptimize(q.Value(k));
            }
        }
    }
    if (bytes)
        *bytes += sum;
    return rows;
}

// The floor of an export: the rows read as text and `size` bytes written
// with one buffered write to `path`, flushed as the export's file is
// closed. The seconds.
inline double BenchExportFloor(sqlite3* db, const QString& sql, const QString& path, qint64 size)
{
    return BenchSeconds([&] {
        benchmark::DoNotOptimize(BenchStepAll(db, sql, true));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray(size, 'x'));
    });
}
