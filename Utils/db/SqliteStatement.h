#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <sqlite3.h>

class TZrConnection;

// The database layer's fast speed: prepared statements straight on a
// connection's SQLite handle, for the hot paths (the log data set and its
// position index, the grid's pages, bulk import, statistics and award
// scans), where QtSql's per-value wrapping would cost most of the time.
// Ordinary statements go through TZrConnection/TZrQuery (Utils_Access.h).
// Only this header and the layer's sources call sqlite3_* themselves: the
// column readers below are inline, so a scan reads as fast as with the bare
// handle. Texts are SQLite SQL; a cache (TSqliteStatementCache) takes Jet
// SQL and has the connection translate it.

// The value a column holds in SQLite: null, qint64, double, QString or
// QByteArray.
QVariant SqliteColumnValue(sqlite3_stmt* stmt, int column);

class TSqliteStatement {
public:
    TSqliteStatement(sqlite3* db, const QString& sqliteSql);
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Binds by name (":Name"); a name the statement does not use is
    // skipped. Values are stored as the database layer stores them
    // (Booleans -1/0, dates as day numbers, QByteArray as a BLOB).
    void Bind(const QString& name, const QVariant& value);
    void Bind(const QVariantMap& params);
    void BindAt(int index, const QVariant& value);  // 1-based, in the order the parameters appear
    // Typed binds for the hot paths; throw EZrException on an error. The
    // Static forms keep the caller's bytes without a copy: they must stay
    // unchanged until the statement is reset or bound again.
    void BindInt64(int index, int64_t value);
    void BindDouble(int index, double value);
    void BindUtf8(int index, const char* text, int bytes);  // copied
    void BindUtf8Static(int index, const char* text, int bytes);
    void BindTextStatic(int index, const QString& text);
    void BindNull(int index);
    // The 1-based index of a named parameter (":Name" with its colon); 0
    // when the statement has none of that name.
    int ParameterIndex(const char* name) const { return sqlite3_bind_parameter_index(FStmt, name); }
    // One step: true while a row is there. Throws EZrException on an error
    // (the statement is reset, so a failed write changes nothing).
    bool Step();
    // One step with SQLite's own result code (SQLITE_ROW, SQLITE_DONE or
    // the error; nothing is thrown or reset), for a scan that tells an
    // interruption from a failure itself.
    int StepCode() { return sqlite3_step(FStmt); }
    void Reset();  // ends the run and clears the bindings
    void Rewind() { sqlite3_reset(FStmt); }  // ends the run, the bindings kept
    QVariant Value(int column) const { return SqliteColumnValue(FStmt, column); }
    int ColumnCount() const { return sqlite3_column_count(FStmt); }
    QString ColumnName(int column) const;
    // The column of a name without case (the first of that name), -1 when
    // none. The names are read once, and again once SQLite has prepared the
    // statement anew (a step after a change of its table).
    int ColumnOfName(const QString& name) const;

    // The current row's columns as SQLite holds them, read in place (the
    // pointers stay valid until the next step, reset or read of the same
    // column in another form).
    int ColumnType(int column) const { return sqlite3_column_type(FStmt, column); }  // SQLITE_INTEGER ... SQLITE_NULL
    bool IsNull(int column) const { return ColumnType(column) == SQLITE_NULL; }
    int Int(int column) const { return sqlite3_column_int(FStmt, column); }
    int64_t Int64(int column) const { return sqlite3_column_int64(FStmt, column); }
    double Double(int column) const { return sqlite3_column_double(FStmt, column); }
    const unsigned char* Utf8(int column) const { return sqlite3_column_text(FStmt, column); }  // null for a null
    int Bytes(int column) const { return sqlite3_column_bytes(FStmt, column); }  // of Utf8() or Blob()
    const void* Blob(int column) const { return sqlite3_column_blob(FStmt, column); }
    const void* Utf16(int column) const { return sqlite3_column_text16(FStmt, column); }  // null for a null
    int Bytes16(int column) const { return sqlite3_column_bytes16(FStmt, column); }  // of Utf16()

    // The statement's handle, for the layer's own helpers and tests.
    sqlite3_stmt* Handle() const { return FStmt; }

private:
    void Check(int rc, int index) const;
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
    QString FSql;
    mutable QHash<QString, int> FColumnsByName;  // lower case
    mutable int FColumnsPrepared = -1;          // the prepare count they were read at
};

// Statements by their Jet text, prepared once. Clear() finalises them all;
// it must run before the connection closes.
class TSqliteStatementCache {
public:
    explicit TSqliteStatementCache(TZrConnection& connection) : FConnection(connection) {}
    // The statement, reset and unbound, ready for new values.
    TSqliteStatement& Get(const QString& jetSql);
    void Clear() { FStatements.clear(); }
    TZrConnection& Connection() const { return FConnection; }
    sqlite3* Handle() const;

private:
    TZrConnection& FConnection;
    std::map<QString, std::unique_ptr<TSqliteStatement>> FStatements;
};

// A bigger page cache while one bulk write runs (a delete of many rows):
// the index pages it changes stay in memory instead of being spilled, half
// done, to the write-ahead log again and again. The size is set back when
// the scope ends.
class TSqliteCacheScope {
public:
    // schema: "main", or "temp" for the connection's temporary tables.
    TSqliteCacheScope(sqlite3* db, int kibibytes, const char* schema = "main");
    ~TSqliteCacheScope();
    TSqliteCacheScope(const TSqliteCacheScope&) = delete;
    TSqliteCacheScope& operator=(const TSqliteCacheScope&) = delete;

private:
    sqlite3* FDb;
    QByteArray FPragma;
    int64_t FOldSize = 0;
    bool FSet = false;
};

// The handle's state, for the statements' users.
inline bool SqliteAutocommit(sqlite3* db) { return sqlite3_get_autocommit(db) != 0; }  // no transaction open
bool SqliteFts3TokenizerRegistryOn(sqlite3* db);  // the two-argument fts3_tokenizer() allowed
inline int64_t SqliteChanges(sqlite3* db) { return sqlite3_changes64(db); }           // rows the last write changed
inline int64_t SqliteLastInsertKey(sqlite3* db) { return sqlite3_last_insert_rowid(db); }
QString SqliteError(sqlite3* db);  // the handle's last error message
// Runs SQLite SQL (several statements) without results; false on an error,
// with SqliteError() telling it.
bool SqliteExecute(sqlite3* db, const char* sqliteSql);
// SQLite's NOCASE comparison (ASCII letters without case) of n bytes.
inline int SqliteNoCaseCompare(const char* a, const char* b, int n) { return sqlite3_strnicmp(a, b, n); }

// A column's declared type, collation and key part (false when the table
// or column is not there).
bool SqliteColumnInfo(sqlite3* db, const QByteArray& table, const QByteArray& column, QString& type, QString& collation,
                      bool& primaryKey);

// Prepares SQLite text without running it: true when it is one statement
// that compiles. Otherwise error says why (SQLite's message, or "Only one
// statement is allowed" when text follows the first statement).
bool SqliteCompiles(sqlite3* db, const QString& sqliteSql, QString& error);

// Stops the handle's statements while it is set: every `steps` virtual
// machine steps SQLite calls stop(context), and a true answer interrupts
// the statement (its step returns SQLITE_INTERRUPT). Stops nest: the stops
// set before on the handle are asked too while this one is set (a run's
// time bound around a read that has a bound of its own), and when it goes
// the one before it is set again. A null stop sets nothing.
class TSqliteProgressStop {
public:
    TSqliteProgressStop(sqlite3* db, int steps, int (*stop)(void*), void* context);
    // The common case: stop when the flag is set (null: never).
    TSqliteProgressStop(sqlite3* db, int steps, const std::atomic<bool>* cancel);
    ~TSqliteProgressStop();
    TSqliteProgressStop(const TSqliteProgressStop&) = delete;
    TSqliteProgressStop& operator=(const TSqliteProgressStop&) = delete;

private:
    friend class TSqliteUnstoppable;
    struct TBlock {};
    TSqliteProgressStop(sqlite3* db, TBlock);
    static int Ask(void* self);
    void Push();
    void Install() const;
    sqlite3* FDb;
    int FSteps = 0;
    int (*FStop)(void*) = nullptr;
    void* FContext = nullptr;
    bool FSet = false;
    bool FBlocks = false;  // asks no stop at all, its own or those before it
    TSqliteProgressStop* FBefore = nullptr;
};

// While it lives no stop set before on the handle interrupts its
// statements: around a write, which an interrupt would undo with the whole
// transaction around it.
class TSqliteUnstoppable {
public:
    explicit TSqliteUnstoppable(sqlite3* db) : FStop(db, TSqliteProgressStop::TBlock{}) {}

private:
    TSqliteProgressStop FStop;
};

// The arguments of one call of a function of ours (TSqliteFunctionScope),
// read in place as the column readers of TSqliteStatement read a row.
class TSqliteArgs {
public:
    TSqliteArgs(int count, sqlite3_value** values) : FCount(count), FValues(values) {}
    int Count() const { return FCount; }
    bool IsNull(int i) const { return sqlite3_value_type(FValues[i]) == SQLITE_NULL; }
    int Int(int i) const { return sqlite3_value_int(FValues[i]); }
    int64_t Int64(int i) const { return sqlite3_value_int64(FValues[i]); }
    const unsigned char* Utf8(int i) const { return sqlite3_value_text(FValues[i]); }  // null for a null
    int Bytes(int i) const { return sqlite3_value_bytes(FValues[i]); }                 // of Utf8()

private:
    int FCount;
    sqlite3_value** FValues;
};

// A function of C++ that the handle's SQL calls by `name` while the object
// lives (only from top-level statements, not from views, triggers or the
// schema); taken off again when it goes. A scalar gives an integer a call;
// an aggregate hands each of its rows to `step` and gives null, so that a
// scan counts its rows where SQLite reads them instead of returning each.
// The calls must not throw: an exception ends the statement with an error.
// Replacing a function expires the handle's prepared statements: make the
// scope before preparing the statements that call it.
class TSqliteFunctionScope {
public:
    using TScalar = int64_t (*)(void* context, const TSqliteArgs& args);
    using TStep = void (*)(void* context, const TSqliteArgs& args);
    // `argCount` -1: any number. `deterministic`: the same arguments always
    // give the same integer (SQLite may then work a call out once).
    TSqliteFunctionScope(sqlite3* db, const char* name, int argCount, TScalar scalar, void* context, bool deterministic = false);
    TSqliteFunctionScope(sqlite3* db, const char* name, int argCount, TStep step, void* context);
    ~TSqliteFunctionScope();
    TSqliteFunctionScope(const TSqliteFunctionScope&) = delete;
    TSqliteFunctionScope& operator=(const TSqliteFunctionScope&) = delete;

private:
    static void CallScalar(sqlite3_context* context, int argc, sqlite3_value** argv);
    static void CallStep(sqlite3_context* context, int argc, sqlite3_value** argv);
    static void CallFinal(sqlite3_context* context);
    sqlite3* FDb;
    QByteArray FName;
    int FArgCount;
    TScalar FScalar = nullptr;
    TStep FStep = nullptr;
    void* FContext;
};

// An authorizer on the handle while the object lives (SQLite's callback:
// action code and up to four names; SQLITE_OK, SQLITE_DENY or
// SQLITE_IGNORE). Statements prepared meanwhile are checked by it.
class TSqliteAuthorizer {
public:
    using TCallback = int (*)(void* context, int action, const char*, const char*, const char*, const char*);
    TSqliteAuthorizer(sqlite3* db, TCallback callback, void* context);
    ~TSqliteAuthorizer();
    TSqliteAuthorizer(const TSqliteAuthorizer&) = delete;
    TSqliteAuthorizer& operator=(const TSqliteAuthorizer&) = delete;

private:
    sqlite3* FDb;
};

// The SQLite work of every statement run on a handle while the object
// lives (the layer's statements and QtSql's alike): virtual machine steps,
// steps of full table scans, sorts and the runs counted. For checks that an
// operation's cost does not grow with the table it works on. Work on other
// connections (a worker's) is not counted. Takes the handle's trace
// callback while it lives.
class TSqliteWorkCount {
public:
    struct TWork {
        int64_t VmSteps = 0, FullScanSteps = 0, Sorts = 0, Runs = 0;
    };
    explicit TSqliteWorkCount(sqlite3* db);
    ~TSqliteWorkCount();
    TSqliteWorkCount(const TSqliteWorkCount&) = delete;
    TSqliteWorkCount& operator=(const TSqliteWorkCount&) = delete;
    // What ran so far, statements still running included.
    TWork Work();

private:
    static void Take(TWork& work, sqlite3_stmt* stmt);
    sqlite3* FDb;
    TWork FDone;
};
