#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
class TSqliteStatement;

// The kept keys of a filtered view: the key field of every row of a table
// that meets the view's condition, in a temporary table (one INTEGER
// PRIMARY KEY column k) filled in key order.
//
// SQLite plans the condition without knowing how many rows a range or a
// list of values keeps (no sqlite_stat1, and even with it a range is a
// guess): a period of ten years in a log of thirty is read through the
// date index, a read of the table at random for each of a third of its
// rows. So a condition the planner reads through an index search that is
// not covering runs under a bound of machine steps, about what the other
// way costs; past it the keys are found in one pass instead: over the
// narrowest index that holds every column the condition reads, the keys
// sorted in memory, else over the table in key order. Either way the same
// rows: only the way SQLite reads them differs. The bound stops a read of
// the keys, never the INSERT (SQLite undoes an interrupted write with the
// whole transaction around it, and a bulk job may hold one open).
struct TLogViewKeysFill {
    sqlite3* Db = nullptr;
    QString ViewTable;  // in the temp schema
    QString Table;      // the table as the condition's FROM names it
    // SQLite text "SELECT <key field> FROM <table>" and the same with the
    // view's condition after it (" WHERE (...)"), as translated.
    QString Select, SelectWhere;
    // Binds the condition's values on a statement made of SelectWhere.
    std::function<void(TSqliteStatement& q)> Bind;
};

// How the keys were read: the planner's own way, a covering index, the
// table in key order.
enum class TLogViewKeysRead { Planned, Covering, Scan };
TLogViewKeysRead FillLogViewKeys(const TLogViewKeysFill& fill);

// Ascending keys as a JSON list, for json_each.
QByteArray JsonKeyList(const std::vector<int64_t>& sortedKeys);
// Appends ascending keys to the view table.
void InsertLogViewKeys(sqlite3* db, const QString& viewTable, const std::vector<int64_t>& sortedKeys);
