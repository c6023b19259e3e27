/*
 * Builds a log view's position index by walking existing indexes instead of sorting by the whole
 * ORDER BY. The first pass numbers the rows in the order of all keys but the first; the second
 * groups rows by the first key and orders equal values by that number. Without an index on the
 * first column, values and ranks are sorted in memory and the row ids are kept. Both passes and
 * the final read of segment keys share one snapshot, since ranks and counts must describe the same
 * rows. Tables, keys or collations it cannot handle are refused before the passes start.
 */
#include "LogIndexScan.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_JetSql.h"
#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <cstring>

namespace {

// A read of the whole table: both passes see the same rows.
class TScanSnapshot {
public:
    // SQLite has no nested BEGIN, so a transaction is opened only when none is active; otherwise
    // the caller's transaction supplies the snapshot and is left open.
    explicit TScanSnapshot(sqlite3* db) : FDb(db), FOwn(SqliteAutocommit(db))
    {
        if (FOwn && !SqliteExecute(db, "BEGIN"))
            throw EZrException(SqliteError(db));
    }
    ~TScanSnapshot()
    {
        // Autocommit is asked again because SQLite can end a transaction by itself after some
        // errors, and COMMIT would then fail.
        if (FOwn && !SqliteAutocommit(FDb))
            SqliteExecute(FDb, "COMMIT");  // read only; COMMIT leaves other reads of the connection running
    }
    TScanSnapshot(const TScanSnapshot&) = delete;
    TScanSnapshot& operator=(const TScanSnapshot&) = delete;

private:
    sqlite3* FDb;
    bool FOwn;
};

struct TScanIndex {
    QString Name;
    QStringList Columns;  // key columns in order
    QStringList Collations;
    bool HasRowId = false;  // the row id is the index's trailing column
};

std::vector<TScanIndex> ScanTableIndexes(sqlite3* db, const QString& table)
{
    std::vector<TScanIndex> out;
    TSqliteStatement list(db, QStringLiteral("SELECT name, partial FROM pragma_index_list(?1)"));
    list.BindAt(1, table);
    while (list.Step()) {
        if (list.Int(1) != 0)
            continue;  // a partial index misses rows
        TScanIndex index;
        index.Name = list.Value(0).toString();
        out.push_back(index);
    }
    for (TScanIndex& index : out) {
        TSqliteStatement info(db, QStringLiteral("SELECT cid, name, coll, key FROM pragma_index_xinfo(?1) ORDER BY seqno"));
        info.BindAt(1, index.Name);
        while (info.Step()) {
            if (info.Int(3) != 0) {
                // An expression has no column name. The empty entries keep the positions aligned,
                // and they match no key name.
                if (info.Int(0) < 0) {  // an expression
                    index.Columns << QString();
                    index.Collations << QString();
                } else {
                    index.Columns << info.Value(1).toString();
                    index.Collations << info.Value(2).toString();
                }
            } else if (info.Int(0) == -1) {
                // In a table without row ids the trailing columns are the primary key, so this
                // stays false and the index is not used.
                index.HasRowId = true;
            }
        }
    }
    return out;
}

bool ScanSameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The column's declared collation and type, or false when SQLite cannot tell.
bool ScanColumnInfo(sqlite3* db, const QString& table, const QString& column, QString& collation, QString& type, bool& primaryKey)
{
    return SqliteColumnInfo(db, table.toUtf8(), column.toUtf8(), type, collation, primaryKey);
}

// A value of the column pass as SQLite's comparison sees it.
struct TScanValue {
    int Class = 0;  // 0 null, 1 number, 2 text, 3 blob
    bool Integer = true;
    int64_t I = 0;
    double D = 0;
    std::string Bytes;

    // The value is copied because the statement's buffers change with the next Step. Just the
    // members of the value's class are set, others may be left from an earlier row, so Class and
    // then Integer must be checked first.
    void Read(const TSqliteStatement& stmt, int column)
    {
        switch (stmt.ColumnType(column)) {
        case SQLITE_NULL: Class = 0; break;
        case SQLITE_INTEGER:
            Class = 1;
            Integer = true;
            I = stmt.Int64(column);
            break;
        case SQLITE_FLOAT:
            Class = 1;
            Integer = false;
            D = stmt.Double(column);
            break;
        case SQLITE_TEXT: {
            Class = 2;
            const unsigned char* t = stmt.Utf8(column);
            Bytes.assign(reinterpret_cast<const char*>(t), size_t(stmt.Bytes(column)));
            break;
        }
        default: {
            Class = 3;
            const void* b = stmt.Blob(column);
            const int n = stmt.Bytes(column);
            Bytes.assign(n > 0 ? static_cast<const char*>(b) : "", size_t(n));
            break;
        }
        }
    }
};

// Whether the column's value in the current row equals `v` under the
// collation (true: NOCASE, false: BINARY), as SQLite's comparison decides.
bool ScanEqual(const TScanValue& v, const TSqliteStatement& stmt, int column, bool noCase)
{
    const int type = stmt.ColumnType(column);
    switch (v.Class) {
    case 0: return type == SQLITE_NULL;
    case 1: {
        if (type == SQLITE_INTEGER) {
            const int64_t i = stmt.Int64(column);
            // 3 and 3.0 are equal here, as in SQLite, so the storage types need not match.
            return v.Integer ? i == v.I : static_cast<long double>(i) == static_cast<long double>(v.D);
        }
        if (type == SQLITE_FLOAT) {
            const double d = stmt.Double(column);
            return v.Integer ? static_cast<long double>(v.I) == static_cast<long double>(d) : d == v.D;
        }
        return false;
    }
    case 2: {
        if (type != SQLITE_TEXT)
            return false;
        const char* t = reinterpret_cast<const char*>(stmt.Utf8(column));
        const size_t n = size_t(stmt.Bytes(column));
        // Folding ASCII letters does not change the byte length, so texts of different length
        // cannot be equal under either collation.
        if (n != v.Bytes.size())
            return false;
        // NOCASE compares ASCII letters without case over the shorter length, then the lengths.
        return noCase ? SqliteNoCaseCompare(t, v.Bytes.data(), int(n)) == 0 : std::memcmp(t, v.Bytes.data(), n) == 0;
    }
    default: {
        if (type != SQLITE_BLOB)
            return false;
        const size_t n = size_t(stmt.Bytes(column));
        return n == v.Bytes.size() && (n == 0 || std::memcmp(stmt.Blob(column), v.Bytes.data(), n) == 0);
    }
    }
}

// SQLite's order of two values of the column pass under BINARY (noCase
// false) or NOCASE: nulls, numbers as numbers, texts, blobs.
int ScanCompare(const TScanValue& a, const TScanValue& b, bool noCase)
{
    if (a.Class != b.Class)
        return a.Class < b.Class ? -1 : 1;
    switch (a.Class) {
    case 0: return 0;
    case 1: {
        // Two integers are compared as they are, because large ones could lose digits in a
        // floating type.
        if (a.Integer && b.Integer)
            return a.I < b.I ? -1 : (a.I > b.I ? 1 : 0);
        const long double x = a.Integer ? static_cast<long double>(a.I) : static_cast<long double>(a.D);
        const long double y = b.Integer ? static_cast<long double>(b.I) : static_cast<long double>(b.D);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: {
        // NOCASE compares ASCII letters without case over the shorter length, then the lengths.
        const size_t n = std::min(a.Bytes.size(), b.Bytes.size());
        const int c = a.Class == 2 && noCase ? SqliteNoCaseCompare(a.Bytes.data(), b.Bytes.data(), int(n))
                                             : (n == 0 ? 0 : std::memcmp(a.Bytes.data(), b.Bytes.data(), n));
        if (c != 0)
            return c < 0 ? -1 : 1;
        // With an equal common part the shorter value comes first: AB before ABC.
        return a.Bytes.size() == b.Bytes.size() ? 0 : (a.Bytes.size() < b.Bytes.size() ? -1 : 1);
    }
    }
}

// Row id to rank: an array over the key range when it is dense, else a
// sorted list.
class TScanRanks {
public:
    void Start(int64_t minKey, int64_t maxKey, int64_t count)
    {
        FMin = minKey;
        // The array may have up to four slots per row plus 65536. For 1000 rows the limit is
        // 69536: keys 1 to 50000 span 49999 and get the array, keys 1 to 100000 go to the list.
        // The test for a negative minimum comes first, which keeps the subtraction from
        // overflowing.
        FDense = count > 0 && minKey >= 0 && maxKey - minKey < 4 * count + 65536;
        if (FDense)
            FArray.assign(size_t(maxKey - minKey + 1), Missing);
    }
    void Add(int64_t key, uint32_t rank)
    {
        if (FDense)
            FArray[size_t(key - FMin)] = rank;
        else
            FList.emplace_back(key, rank);
    }
    void Finish()
    {
        if (!FDense)
            std::sort(FList.begin(), FList.end());
    }
    // In list form this is a binary search, so Finish must have run after the last Add.
    uint32_t Rank(int64_t key) const
    {
        if (FDense) {
            const int64_t at = key - FMin;
            return at >= 0 && size_t(at) < FArray.size() ? FArray[size_t(at)] : Missing;
        }
        const auto it = std::lower_bound(FList.begin(), FList.end(), std::make_pair(key, uint32_t(0)));
        return it != FList.end() && it->first == key ? it->second : Missing;
    }
    // Not usable as a rank; the scan refuses tables with that many rows.
    static constexpr uint32_t Missing = 0xFFFFFFFFu;

private:
    bool FDense = false;
    int64_t FMin = 0;
    std::vector<uint32_t> FArray;
    std::vector<std::pair<int64_t, uint32_t>> FList;
};

bool ScanCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

// False means that no index was built, either because the table does not fit this method or after
// a cancel, which `cancelled` tells apart. `segmentLength` must be above zero, as positions are
// divided by it.
bool ScanLogOrderFromIndexes(sqlite3* db, const QString& table, const std::vector<TLogKeyColumn>& keys, int64_t segmentLength,
                             const std::atomic<bool>* cancel, TLogIndexImage& image, bool& cancelled)
{
    cancelled = false;
    // (C, K1..Kn, key field), n >= 1.
    if (keys.size() < 3)
        return false;
    {
        TSqliteStatement encoding(db, QStringLiteral("PRAGMA encoding"));
        if (!encoding.Step() || encoding.Value(0).toString().compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0)
            return false;  // the collations compare the stored encoding
    }
    const QString first = keys.front().Name, keyField = keys.back().Name;
    QStringList rest;
    for (size_t i = 1; i + 1 < keys.size(); ++i)
        rest << keys[i].Name;
    // The key field must be the row id: an INTEGER primary key of its own.
    QString collation, type;
    bool pk = false;
    // The declared type must be exactly INTEGER: an INT primary key, for one, is an ordinary
    // column with its own index and not the row id.
    if (!ScanColumnInfo(db, table, keyField, collation, type, pk) || !pk || type.compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) != 0)
        return false;
    {
        // With a composite primary key no column stands for the row id, even an INTEGER one.
        TSqliteStatement pkCount(db, QStringLiteral("SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0"));
        pkCount.BindAt(1, table);
        if (!pkCount.Step() || pkCount.Int(0) != 1)
            return false;
    }
    QString firstCollation;
    if (!ScanColumnInfo(db, table, first, firstCollation, type, pk))
        return false;
    // ScanEqual and ScanCompare reproduce these two collations only. The other keys may have any,
    // because their order is read from an index.
    const bool noCase = firstCollation.compare(QStringLiteral("NOCASE"), Qt::CaseInsensitive) == 0;
    if (!noCase && firstCollation.compare(QStringLiteral("BINARY"), Qt::CaseInsensitive) != 0)
        return false;
    QStringList restCollations;
    for (const QString& r : rest) {
        QString c;
        if (!ScanColumnInfo(db, table, r, c, type, pk))
            return false;
        restCollations << c;
    }
    // An index of the first column with its collation, and one on exactly
    // the other keys with theirs (so each walks in ORDER BY's order).
    QString firstIndex, restIndex;
    for (const TScanIndex& index : ScanTableIndexes(db, table)) {
        if (!index.HasRowId || index.Columns.isEmpty())
            continue;
        // A leading column is enough here, since rows with equal first values are put in order by
        // rank afterwards.
        if (firstIndex.isEmpty() && ScanSameName(index.Columns[0], first) && ScanSameName(index.Collations[0], firstCollation))
            firstIndex = index.Name;
        // Extra index columns would come before the row id and so order ties differently from the
        // key field; the count must match exactly.
        if (restIndex.isEmpty() && index.Columns.size() == rest.size()) {
            bool same = true;
            for (int i = 0; i < rest.size() && same; ++i)
                same = ScanSameName(index.Columns[i], rest[i]) && ScanSameName(index.Collations[i], restCollations[i]);
            if (same)
                restIndex = index.Name;
        }
    }
    if (restIndex.isEmpty())
        return false;
    // Without an index of the first column its values are sorted in memory
    // with the ranks, and the image keeps row lists (no index serves pages).
    const bool sortFirst = firstIndex.isEmpty();

    // Declared ahead of the statements of both passes, so on every return they are finalized
    // before the snapshot is closed.
    const TScanSnapshot snapshot(db);
    const QString from = QStringLiteral(" FROM ") + BracketJetName(table);
    TScanRanks ranks;
    int64_t count = 0;
    {
        TSqliteStatement range(db, QStringLiteral("SELECT min(") + BracketJetName(keyField) + QStringLiteral("), max(") +
                                     BracketJetName(keyField) + QStringLiteral("), count(*)") + from);
        if (!range.Step())
            return false;
        count = range.Int64(2);
        if (count >= int64_t(TScanRanks::Missing))
            return false;
        ranks.Start(range.Int64(0), range.Int64(1), count);
    }
    TLogIndexImage out;
    out.KeyHasNull.assign(keys.size(), false);
    std::vector<int64_t> segmentKeys;
    // Pass 1: the rank of every row in the order of the other keys.
    {
        // The key field is column 0 and the other keys follow, so key i is read from column i. In
        // the ORDER BY the key field comes last, making the order of otherwise equal rows
        // definite.
        QStringList columns{BracketJetName(keyField)}, order;
        for (size_t i = 1; i < keys.size(); ++i) {
            if (i + 1 < keys.size())
                columns << BracketJetName(keys[i].Name);
            order << BracketJetName(keys[i].Name) + (keys[i].Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        }
        // INDEXED BY makes the statement fail if the index cannot be used, rather than fall back
        // to another plan; ORDER BY is still needed, as it sets the order and the directions.
        TSqliteStatement q(db, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + from + QStringLiteral(" INDEXED BY ") +
                                 QuoteSQLIdentifier(restIndex) + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")));
        uint32_t rank = 0;
        const int n = int(rest.size());
        while (q.Step()) {
            for (int i = 0; i < n; ++i)
                if (q.ColumnType(i + 1) == SQLITE_NULL)
                    out.KeyHasNull[size_t(i) + 1] = true;
            if (int64_t(rank) >= count)
                return false;  // the count changed under the snapshot: not expected
            // Ranks run from 0 without gaps in the order just described, with the directions of
            // those keys already applied.
            ranks.Add(q.Int64(0), rank++);
            if ((rank & 4095) == 0 && ScanCancelled(cancel)) {
                cancelled = true;
                return false;
            }
        }
        if (int64_t(rank) != count)
            return false;
        ranks.Finish();
    }
    // Pass 2, without an index of the first column: (value, rank) of every
    // row, sorted.
    if (sortFirst) {
        struct TSortRow {
            TScanValue Value;
            uint32_t Rank;
            int64_t Key;
        };
        std::vector<TSortRow> rows;
        rows.reserve(size_t(count));
        TSqliteStatement q(db, QStringLiteral("SELECT ") + BracketJetName(keyField) + QStringLiteral(", ") + BracketJetName(first) + from);
        while (q.Step()) {
            TSortRow r;
            r.Key = q.Int64(0);
            r.Rank = ranks.Rank(r.Key);
            if (r.Rank == TScanRanks::Missing || int64_t(rows.size()) >= count)
                return false;
            r.Value.Read(q, 1);
            if (r.Value.Class == 0)
                out.KeyHasNull[0] = true;
            rows.push_back(std::move(r));
            if ((rows.size() & 4095) == 0 && ScanCancelled(cancel)) {
                cancelled = true;
                return false;
            }
        }
        if (int64_t(rows.size()) != count)
            return false;
        const bool ascending = keys.front().Ascending;
        // Only the first key's direction is applied here, as the ranks contain the others. Values
        // A, B, A with ranks 5, 2, 1 give A1, A5, B2 ascending and B2, A1, A5 descending.
        std::sort(rows.begin(), rows.end(), [&](const TSortRow& a, const TSortRow& b) {
            const int c = ScanCompare(a.Value, b.Value, noCase);
            if (c != 0)
                return ascending ? c < 0 : c > 0;
            return a.Rank < b.Rank;
        });
        if (ScanCancelled(cancel)) {
            cancelled = true;
            return false;
        }
        int64_t position = 0;
        for (const TSortRow& r : rows) {
            // A segment starts at each multiple of the length: 2500 rows at a length of 1000 give
            // segments of 1000, 1000 and 500. The first row's id is noted so that its full key can
            // be read at the end.
            if (position % segmentLength == 0) {
                segmentKeys.push_back(r.Key);
                out.Segments.emplace_back();
            }
            ++out.Segments.back().Count;
            out.Segments.back().Rows.push_back(r.Key);
            ++position;
        }
        out.RowLists = true;
    }
    // Pass 2: the rows in runs of equal first keys, each run by rank.
    if (!sortFirst) {
        TSqliteStatement q(db, QStringLiteral("SELECT ") + BracketJetName(keyField) + QStringLiteral(", ") + BracketJetName(first) + from +
                                 QStringLiteral(" INDEXED BY ") + QuoteSQLIdentifier(firstIndex) + QStringLiteral(" ORDER BY ") +
                                 BracketJetName(first) + (keys.front().Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
        std::vector<std::pair<uint32_t, int64_t>> run;
        TScanValue runValue;
        int64_t position = 0;
        // Writes out one finished run. Sorting the pairs orders them by rank, which is unique, so
        // the row id does not decide. An empty run, as at the first row or in an empty table, adds
        // nothing.
        auto flush = [&] {
            std::sort(run.begin(), run.end());
            for (const auto& r : run) {
                if (position % segmentLength == 0) {
                    segmentKeys.push_back(r.second);
                    out.Segments.emplace_back();
                }
                ++out.Segments.back().Count;
                ++position;
            }
            run.clear();
        };
        int64_t rows = 0;
        while (q.Step()) {
            // The empty test covers the first row, when `runValue` has no value yet. Rows A with
            // rank 7, A with rank 3 and B with rank 5 become two runs, written as 3, 7 and then 5.
            if (run.empty() || !ScanEqual(runValue, q, 1, noCase)) {
                flush();
                runValue.Read(q, 1);
                if (runValue.Class == 0)
                    out.KeyHasNull[0] = true;
            }
            const int64_t key = q.Int64(0);
            const uint32_t rank = ranks.Rank(key);
            if (rank == TScanRanks::Missing)
                return false;
            run.emplace_back(rank, key);
            if ((++rows & 4095) == 0 && ScanCancelled(cancel)) {
                cancelled = true;
                return false;
            }
        }
        // The last run has no following value to trigger its output.
        flush();
        if (position != count)
            return false;
    }
    // Each segment's first key as the table stores it, in the same snapshot.
    {
        QStringList columns;
        for (const TLogKeyColumn& k : keys)
            columns << BracketJetName(k.Name);
        // Read by row id, so that the stored spelling comes back: under NOCASE the rows of a run
        // may differ in case.
        TSqliteStatement q(db, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + from + QStringLiteral(" WHERE ") +
                                 BracketJetName(keyField) + QStringLiteral(" = ?1"));
        for (size_t s = 0; s < segmentKeys.size(); ++s) {
            q.Reset();
            q.BindAt(1, qint64(segmentKeys[s]));
            if (!q.Step())
                return false;
            for (int i = 0; i < int(keys.size()); ++i)
                out.Segments[s].First.push_back(q.Value(i));
        }
    }
    out.Count = count;
    // Reached only after all checks, so a false return leaves the caller's image as it was.
    image = std::move(out);
    return true;
}
