#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
class TSqliteStatement;

// The rows of a log table that meet a filter's condition, read in one
// pass whatever SQLite's plan, and the kept keys of a filtered view made
// of them.
//
// SQLite plans the condition without knowing how many rows a range or a
// list of values keeps (no sqlite_stat1, and even with it a range is a
// guess): a period of ten years in a log of thirty is read through the
// date index, a read of the table at random for each of a third of its
// rows. So a condition the planner reads through an index search that is
// not covering runs under a bound of machine steps, about what the other
// way costs; past it the rows are read in one pass instead: over the
// narrowest index that holds every column the read needs, else over the
// table in key order. Either way the same rows (in another order): only
// the way SQLite reads them differs. The bound stops a read, never a
// write (SQLite undoes an interrupted write with the whole transaction
// around it, and a bulk job may hold one open).
struct TLogConditionRead {
    sqlite3* Db = nullptr;
    QString Table;  // the table as the FROM names it
    // SQLite text "SELECT <columns> FROM <table>" and the same with the
    // condition after it (" WHERE (...)"), as translated.
    QString Select, SelectWhere;
    // Binds the condition's values on a statement made of SelectWhere.
    std::function<void(TSqliteStatement& q)> Bind;
    // A stop on Db (a run's bound) may interrupt the read: the condition
    // then never runs inside a write, whose interrupt would undo the whole
    // transaction around it.
    bool Interruptible = false;
};

// The way the rows were read: the planner's own, a covering index, the
// table in key order.
enum class TLogConditionWay { Planned, Covering, Scan };

using TLogRowReader = std::function<void(const TSqliteStatement& row)>;

// Each row of the read to `onRow`, in no given order; `restart` forgets
// the rows so far when a search gives way to the one pass.
TLogConditionWay ReadLogConditionRows(const TLogConditionRead& read, const TLogRowReader& onRow, const std::function<void()>& restart);

// The kept keys of a filtered view: the key field (the read's one column)
// of every row, in the temporary table `viewTable` (one INTEGER PRIMARY
// KEY column k) of `viewDb` (null: the read's Db), which it replaces, in
// key order. A read on another connection or an interruptible one is done
// before anything is written: when it fails the table keeps its keys.
TLogConditionWay FillLogViewKeys(const TLogConditionRead& read, const QString& viewTable, sqlite3* viewDb = nullptr);

// Ascending keys as a JSON list, for json_each.
QByteArray JsonKeyList(const std::vector<int64_t>& sortedKeys);
// Appends ascending keys to the view table.
void InsertLogViewKeys(sqlite3* db, const QString& viewTable, const std::vector<int64_t>& sortedKeys);
// Empties the view table.
void ClearLogViewKeys(sqlite3* db, const QString& viewTable);
