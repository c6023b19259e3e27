#include "LogViewKeys.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_JetSql.h"
#include <QHash>
#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Machine steps between two looks at the bound.
constexpr int StepsPerLook = 256;
// The least bound: a small table's search is never worth a second read.
constexpr int64_t LeastStepBound = 4096;
// The main page cache of a read of a condition's rows.
constexpr int OnePassCacheKib = 2048;

// How the plan of `sql` reads `table` in its own loops (not in a subquery
// of the condition): SQLite's words for each read ("SEARCH Log USING INDEX
// ..."), from EXPLAIN QUERY PLAN with the values bound, as the run plans.
QStringList TableReads(const TLogConditionRead& read, const QString& sql)
{
    TSqliteStatement plan(read.Db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    read.Bind(plan);
    struct TNode {
        int Parent = 0;
        QString Detail;
    };
    QHash<int, TNode> nodes;
    std::vector<int> order;
    while (plan.Step()) {
        const int id = plan.Int(0);
        nodes.insert(id, {plan.Int(1), plan.Value(3).toString()});
        order.push_back(id);
    }
    const QString search = QStringLiteral("SEARCH ") + read.Table + u' ', scan = QStringLiteral("SCAN ") + read.Table;
    QStringList reads;
    for (int id : order) {
        const QString& detail = nodes[id].Detail;
        if (!detail.startsWith(search, Qt::CaseInsensitive) && !detail.startsWith(scan, Qt::CaseInsensitive))
            continue;
        if (detail.startsWith(scan, Qt::CaseInsensitive) && detail.size() > scan.size() && detail.at(scan.size()) != u' ')
            continue;  // another table whose name begins with this one's
        bool own = true;  // the loop's parents are the query's own (an OR over several indexes), no subquery
        for (int p = nodes[id].Parent; own && p != 0 && nodes.contains(p); p = nodes[p].Parent)
            own = nodes[p].Detail.startsWith(QLatin1String("MULTI-INDEX OR")) || nodes[p].Detail.startsWith(QLatin1String("INDEX "));
        if (own)
            reads << detail;
    }
    return reads;
}

bool SearchesThroughTable(const TLogConditionRead& read, const QStringList& reads)
{
    const QString search = QStringLiteral("SEARCH ") + read.Table + QStringLiteral(" USING INDEX ");
    return std::any_of(reads.begin(), reads.end(), [&](const QString& r) { return r.startsWith(search, Qt::CaseInsensitive); });
}

bool OnlyCovering(const QStringList& reads)
{
    return !reads.isEmpty() &&
           std::all_of(reads.begin(), reads.end(), [](const QString& r) { return r.contains(QLatin1String(" USING COVERING INDEX ")); });
}

struct TStepBound {
    int64_t Looks = 0, MaxLooks = 0;
    bool Passed = false;
    static int Look(void* self)
    {
        auto* b = static_cast<TStepBound*>(self);
        if (++b->Looks < b->MaxLooks)
            return 0;
        b->Passed = true;
        return 1;
    }
};

// Runs the INSERT of the keys made of the condition, unbounded.
void InsertKeys(const TLogConditionRead& read, const QString& viewTable, const QString& selectWhere)
{
    TSqliteStatement q(read.Db, QStringLiteral("INSERT INTO temp.") + viewTable + QStringLiteral(" (k) ") + selectWhere +
                                    QStringLiteral(" ORDER BY 1"));
    read.Bind(q);
    q.Step();
}

// Steps the rows of a read to `onRow`; false when the bound of steps
// (none: 0) stopped it. Only a read is ever stopped: SQLite undoes an
// interrupted write with the whole transaction around it.
bool StepRows(const TLogConditionRead& read, const QString& sql, int64_t stepBound, const TLogRowReader& onRow)
{
    TSqliteStatement q(read.Db, sql);
    read.Bind(q);
    TStepBound bound;
    bound.MaxLooks = std::max<int64_t>(1, stepBound / StepsPerLook);
    std::optional<TSqliteProgressStop> stop;
    if (stepBound > 0)
        stop.emplace(read.Db, StepsPerLook, &TStepBound::Look, &bound);
    for (;;) {
        const int rc = q.StepCode();
        if (rc == SQLITE_ROW) {
            onRow(q);
            continue;
        }
        const QString error = rc == SQLITE_DONE ? QString() : SqliteError(read.Db);
        q.Rewind();
        if (rc == SQLITE_DONE)
            return true;
        if (rc == SQLITE_INTERRUPT && bound.Passed)
            return false;
        throw EZrException(error + QStringLiteral(" in SQL: ") + sql);
    }
}

// The table's full (not partial) indexes, fewest columns first.
QStringList IndexesNarrowFirst(sqlite3* db, const QString& table)
{
    std::vector<std::pair<int, QString>> indexes;
    TSqliteStatement list(db, QStringLiteral("SELECT name FROM pragma_index_list(?1) WHERE partial = 0"));
    list.BindAt(1, table);
    while (list.Step())
        indexes.emplace_back(0, list.Value(0).toString());
    for (auto& [columns, name] : indexes) {
        TSqliteStatement info(db, QStringLiteral("SELECT count(*) FROM pragma_index_info(?1)"));
        info.BindAt(1, name);
        columns = info.Step() ? info.Int(0) : 0;
    }
    std::stable_sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& [columns, name] : indexes)
        out << name;
    return out;
}

}  // namespace

QByteArray JsonKeyList(const std::vector<int64_t>& sortedKeys)
{
    QByteArray json;
    json.reserve(qsizetype(sortedKeys.size()) * 8 + 2);
    json += '[';
    char digits[24];
    for (size_t i = 0; i < sortedKeys.size(); ++i) {
        if (i)
            json += ',';
        const auto end = std::to_chars(digits, digits + sizeof digits, sortedKeys[i]).ptr;
        json.append(digits, end - digits);
    }
    json += ']';
    return json;
}

void InsertLogViewKeys(sqlite3* db, const QString& viewTable, const std::vector<int64_t>& sortedKeys)
{
    const QByteArray json = JsonKeyList(sortedKeys);
    TSqliteStatement q(db, QStringLiteral("INSERT INTO temp.") + viewTable + QStringLiteral(" (k) SELECT value FROM json_each(?)"));
    q.BindUtf8Static(1, json.constData(), int(json.size()));
    const TSqliteUnstoppable write(db);
    q.Step();
}

void ClearLogViewKeys(sqlite3* db, const QString& viewTable)
{
    const TSqliteUnstoppable write(db);
    if (!SqliteExecute(db, (QStringLiteral("DELETE FROM temp.") + viewTable).toUtf8().constData()))
        throw EZrException(SqliteError(db));
}

namespace {

// The ways a condition can be read: the planner's, bounded when it is a
// search through an index that is not covering; the narrowest covering
// index; the table in key order.
struct TReadWays {
    int64_t StepBound = 0;  // 0: the planner's way is not a search of that kind
    QString Covered, Scan;
};

TReadWays WaysOf(const TLogConditionRead& read)
{
    TReadWays ways;
    // A hint goes right after the table's name.
    if (!read.SelectWhere.startsWith(read.Select) || !SearchesThroughTable(read, TableReads(read, read.SelectWhere)))
        return ways;
    const qsizetype at = read.Select.size();
    auto hinted = [&](const QString& hint) { return read.SelectWhere.left(at) + u' ' + hint + read.SelectWhere.mid(at); };
    for (const QString& index : IndexesNarrowFirst(read.Db, read.Table)) {
        const QString sql = hinted(QStringLiteral("INDEXED BY ") + QuoteSQLIdentifier(index));
        try {
            if (OnlyCovering(TableReads(read, sql))) {
                ways.Covered = sql;
                break;
            }
        } catch (const EZrException&) {
            // an index the planner cannot use for this condition
        }
    }
    ways.Scan = hinted(QStringLiteral("NOT INDEXED"));
    int64_t rows = 0;
    {
        TSqliteStatement last(read.Db, QStringLiteral("SELECT max(rowid) FROM ") + QuoteSQLIdentifier(read.Table));
        if (last.Step())
            rows = last.Int64(0);
    }
    // A search takes about a dozen steps a row it reads, and nearly every
    // row is a page read at random: by rows/16 steps it has read some
    // rows/200 pages, half a covering index of a hundred keys a page; by
    // rows/4 steps half the table of a score of rows a page.
    ways.StepBound = std::max(LeastStepBound, rows / (ways.Covered.isEmpty() ? 4 : 16));
    return ways;
}

TLogConditionWay ReadRows(const TLogConditionRead& read, const TReadWays& ways, const TLogRowReader& onRow,
                          const std::function<void()>& restart)
{
    // Every page of these reads is read once: a small cache recycles its
    // buffers, where a large one would take new memory for each page.
    const TSqliteCacheScope once(read.Db, OnePassCacheKib);
    if (StepRows(read, read.SelectWhere, ways.StepBound, onRow))
        return TLogConditionWay::Planned;
    restart();
    if (!ways.Covered.isEmpty()) {
        StepRows(read, ways.Covered, 0, onRow);
        return TLogConditionWay::Covering;
    }
    StepRows(read, ways.Scan, 0, onRow);
    return TLogConditionWay::Scan;
}

}  // namespace

TLogConditionWay ReadLogConditionRows(const TLogConditionRead& read, const TLogRowReader& onRow, const std::function<void()>& restart)
{
    return ReadRows(read, WaysOf(read), onRow, restart);
}

TLogConditionWay FillLogViewKeys(const TLogConditionRead& read, const QString& viewTable, sqlite3* viewDb)
{
    if (!viewDb)
        viewDb = read.Db;
    const TReadWays ways = WaysOf(read);
    if (ways.StepBound == 0 && viewDb == read.Db && !read.Interruptible) {
        ClearLogViewKeys(viewDb, viewTable);
        InsertKeys(read, viewTable, read.SelectWhere);
        return TLogConditionWay::Planned;
    }
    std::vector<int64_t> keys;
    const TLogConditionWay way = ReadRows(
        read, ways,
        [&](const TSqliteStatement& q) {
            if (q.ColumnType(0) != SQLITE_INTEGER)
                throw EZrException(QStringLiteral("The kept keys are integers: ") + read.SelectWhere);
            keys.push_back(q.Int64(0));
        },
        [&] { keys.clear(); });
    std::sort(keys.begin(), keys.end());
    ClearLogViewKeys(viewDb, viewTable);
    InsertLogViewKeys(viewDb, viewTable, keys);
    return way;
}
