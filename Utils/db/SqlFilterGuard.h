#pragma once
// What an operator's condition on the log (the filter window's free SQL,
// also read from shared filter files) may use and how long it may run.
// The functions a reading condition needs are one table: the core SQL
// functions that read a value, the Jet translations and the JSON readers;
// anything else (extension loading, the full-text tokenizer registry, the
// library's and the connection's own state, random bytes, window
// functions) is refused when the condition is prepared. A run gets a time
// bound, a Break and a bound on the length of any value it makes.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <sqlite3.h>

class TSqliteProgressStop;

// True when a condition may call the function of that name (any case).
bool IsFilterFunction(const QString& name);
// The allowed names, for the tests and the messages.
QStringList FilterFunctionNames();

// The table-valued functions a condition may read (json_each), by name.
bool IsFilterTableFunction(const QString& name);
// Makes those tables known to the handle: the first use of one declares it,
// which an authorizer would take for a schema write. Call before setting
// the condition's authorizer; nothing runs.
void PrepareFilterTableFunctions(sqlite3* db);

struct TSqlRunBound {
    // Milliseconds a run may take (0 or less: no bound).
    int64_t TimeLimitMs = 20000;
    // Bytes of the longest text or blob a run may make (printf, replace,
    // group_concat ...): SQLite refuses a longer one.
    int MaxValueBytes = 16 * 1024 * 1024;
    // Asked about every 100 ms while a run goes on: true stops it (the
    // operator's Break). Empty: none.
    std::function<bool(int64_t elapsedMs)> Break;
    // Told when a run under the bound ends (what Break showed goes). Empty: none.
    std::function<void()> Ended;
};

// The bound on the handle while the object lives: the value limit set,
// a progress handler that interrupts the handle's statement once the time
// is up or Break answers true. When it goes the handle's value limit and
// progress handler are what they were before it.
class TSqliteRunGuard {
public:
    TSqliteRunGuard(sqlite3* db, const TSqlRunBound& bound);
    ~TSqliteRunGuard();
    TSqliteRunGuard(const TSqliteRunGuard&) = delete;
    TSqliteRunGuard& operator=(const TSqliteRunGuard&) = delete;

    // Why the run was interrupted; empty when it was not. For a step that
    // failed with `rc`, the text that tells the operator why (the bound,
    // the Break, the value limit or SQLite's own message).
    QString Failure(int rc) const;
    bool TimedOut() const { return FTimedOut; }
    bool Broken() const { return FBroken; }

private:
    static int Progress(void* self);
    sqlite3* FDb;
    TSqlRunBound FBound;
    std::unique_ptr<TSqliteProgressStop> FStop;
    int FOldLength = 0;
    QElapsedTimer FClock;
    int64_t FLastBreakAsk = 0;
    bool FTimedOut = false, FBroken = false;
};
