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

// How the plan of `sql` reads `table` in its own loops (not in a subquery
// of the condition): SQLite's words for each read ("SEARCH Log USING INDEX
// ..."), from EXPLAIN QUERY PLAN with the values bound, as the run plans.
QStringList TableReads(const TLogViewKeysFill& fill, const QString& sql)
{
    TSqliteStatement plan(fill.Db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    fill.Bind(plan);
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
    const QString search = QStringLiteral("SEARCH ") + fill.Table + u' ', scan = QStringLiteral("SCAN ") + fill.Table;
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

bool SearchesThroughTable(const TLogViewKeysFill& fill, const QStringList& reads)
{
    const QString search = QStringLiteral("SEARCH ") + fill.Table + QStringLiteral(" USING INDEX ");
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

// Runs the INSERT made of the condition, unbounded.
void InsertKeys(const TLogViewKeysFill& fill, const QString& selectWhere)
{
    TSqliteStatement q(fill.Db, QStringLiteral("INSERT INTO temp.") + fill.ViewTable + QStringLiteral(" (k) ") + selectWhere +
                                    QStringLiteral(" ORDER BY 1"));
    fill.Bind(q);
    q.Step();
}

// The keys a read finds, sorted; false when the bound of steps (none: 0)
// stopped it. Only a read is ever stopped: SQLite undoes an interrupted
// write with the whole transaction around it.
bool ReadKeys(const TLogViewKeysFill& fill, const QString& sql, int64_t stepBound, std::vector<int64_t>& keys)
{
    TSqliteStatement q(fill.Db, sql);
    fill.Bind(q);
    keys.clear();
    TStepBound bound;
    bound.MaxLooks = std::max<int64_t>(1, stepBound / StepsPerLook);
    std::optional<TSqliteProgressStop> stop;
    if (stepBound > 0)
        stop.emplace(fill.Db, StepsPerLook, &TStepBound::Look, &bound);
    for (;;) {
        const int rc = q.StepCode();
        if (rc == SQLITE_ROW) {
            if (q.ColumnType(0) != SQLITE_INTEGER)
                throw EZrException(QStringLiteral("The kept keys are integers: ") + sql);
            keys.push_back(q.Int64(0));
            continue;
        }
        const QString error = rc == SQLITE_DONE ? QString() : SqliteError(fill.Db);
        q.Rewind();
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_INTERRUPT && bound.Passed)
            return false;
        throw EZrException(error + QStringLiteral(" in SQL: ") + sql);
    }
    std::sort(keys.begin(), keys.end());
    return true;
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
    q.Step();
}

TLogViewKeysRead FillLogViewKeys(const TLogViewKeysFill& fill)
{
    // A hint goes right after the table's name.
    if (!fill.SelectWhere.startsWith(fill.Select) || !SearchesThroughTable(fill, TableReads(fill, fill.SelectWhere))) {
        InsertKeys(fill, fill.SelectWhere);
        return TLogViewKeysRead::Planned;
    }
    const qsizetype at = fill.Select.size();
    auto hinted = [&](const QString& hint) { return fill.SelectWhere.left(at) + u' ' + hint + fill.SelectWhere.mid(at); };
    QString covered;
    for (const QString& index : IndexesNarrowFirst(fill.Db, fill.Table)) {
        const QString sql = hinted(QStringLiteral("INDEXED BY ") + QuoteSQLIdentifier(index));
        try {
            if (OnlyCovering(TableReads(fill, sql))) {
                covered = sql;
                break;
            }
        } catch (const EZrException&) {
            // an index the planner cannot use for this condition
        }
    }
    int64_t rows = 0;
    {
        TSqliteStatement last(fill.Db, QStringLiteral("SELECT max(rowid) FROM ") + QuoteSQLIdentifier(fill.Table));
        if (last.Step())
            rows = last.Int64(0);
    }
    // A search takes about a dozen steps a row it reads, and nearly every
    // row is a page read at random: by rows/16 steps it has read some
    // rows/200 pages, half a covering index of a hundred keys a page; by
    // rows/4 steps half the table of a score of rows a page.
    std::vector<int64_t> keys;
    if (ReadKeys(fill, fill.SelectWhere, std::max(LeastStepBound, rows / (covered.isEmpty() ? 4 : 16)), keys)) {
        InsertLogViewKeys(fill.Db, fill.ViewTable, keys);
        return TLogViewKeysRead::Planned;
    }
    if (!covered.isEmpty()) {
        ReadKeys(fill, covered, 0, keys);
        InsertLogViewKeys(fill.Db, fill.ViewTable, keys);
        return TLogViewKeysRead::Covering;
    }
    InsertKeys(fill, hinted(QStringLiteral("NOT INDEXED")));
    return TLogViewKeysRead::Scan;
}
