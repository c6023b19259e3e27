/*
 * Runs prepared SQLite statements on a raw connection handle and wraps handle-wide settings in
 * objects that undo them when destroyed. A statement is compiled in its constructor, then goes
 * through bind, step, column reads and reset; the cache keeps such statements by their Jet text
 * and hands them out already reset. Errors in statements are thrown with SQLite's message, while
 * the free helper functions report by return value. The scopes for cache size, progress stops,
 * functions, authorizer and work counting register on the handle and call it again in their
 * destructors, so the handle must still be open then. Progress stops also share a mutex-guarded
 * map holding the newest stop of each handle.
 */
#include "SqliteStatement.h"
#include "Utils/core/ZrException.h"
#include "Utils_Access.h"
#include <QByteArray>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>

QVariant SqliteColumnValue(sqlite3_stmt* stmt, int column)
{
    // The type is asked before any value is read, because a converting read can change what
    // sqlite3_column_type reports. A null falls to the default case and gives an invalid QVariant.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const void* text = sqlite3_column_text16(stmt, column);
        // The byte count is asked after the UTF-16 read, so it measures that form; a text of 3
        // code units gives 6 bytes and a QString of length 3.
        const int bytes = sqlite3_column_bytes16(stmt, column);
        return QVariant(QString(static_cast<const QChar*>(text), bytes / 2));
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, column);
        const int bytes = sqlite3_column_bytes(stmt, column);
        return QVariant(QByteArray(static_cast<const char*>(data), bytes));
    }
    default:
        return QVariant();
    }
}

TSqliteStatement::TSqliteStatement(sqlite3* db, const QString& sqliteSql) : FDb(db), FSql(sqliteSql)
{
    if (!db)
        throw EZrException(QStringLiteral("No open database"));
    const QByteArray utf8 = sqliteSql.toUtf8();
    // The persistent flag tells SQLite the statement will be kept and reused for long.
    if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr) != SQLITE_OK) {
        // The message is copied before the finalize call, which can change the handle's error
        // state. The finalize is done here because a constructor that throws never reaches its
        // destructor.
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        throw EZrException(error + QStringLiteral(" in SQL: ") + sqliteSql);
    }
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStmt); }

void TSqliteStatement::Bind(const QString& name, const QVariant& value)
{
    // Names are accepted with or without the colon: "Id" and ":Id" both look up ":Id". Index 0
    // means the statement has no such parameter, so one map of values can serve statements that
    // use only some of them.
    const QByteArray key = (name.startsWith(u':') ? name : u':' + name).toUtf8();
    const int index = sqlite3_bind_parameter_index(FStmt, key.constData());
    if (index != 0)
        BindAt(index, value);
}

void TSqliteStatement::BindAt(int index, const QVariant& value)
{
    // The null test and the type switch below work on the converted value, not on the type the
    // caller passed.
    const QVariant v = ToJetValue(value);
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(FStmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(FStmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
        // An unsigned 64-bit value may exceed the signed range of SQLite's integers, so it is
        // bound as a double, which holds every whole number exactly only up to 2^53.
        case QMetaType::ULongLong:
            rc = sqlite3_bind_double(FStmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local array is gone before
            // the statement is stepped. The text in the default case needs the copy for the same
            // reason.
            rc = sqlite3_bind_blob64(FStmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = v.toString();
            rc = sqlite3_bind_text16(FStmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    Check(rc, index);
}

// Reads the message from the handle, not from rc, so it has to run straight after the bind, before
// another call on the handle replaces the message.
void TSqliteStatement::Check(int rc, int index) const
{
    if (rc != SQLITE_OK)
        throw EZrException(QString::fromUtf8(sqlite3_errmsg(FDb)) + QStringLiteral(" binding parameter %1").arg(index));
}

void TSqliteStatement::BindInt64(int index, int64_t value) { Check(sqlite3_bind_int64(FStmt, index, value), index); }

void TSqliteStatement::BindDouble(int index, double value) { Check(sqlite3_bind_double(FStmt, index, value), index); }

void TSqliteStatement::BindUtf8(int index, const char* text, int bytes)
{
    Check(sqlite3_bind_text(FStmt, index, text, bytes, SQLITE_TRANSIENT), index);
}

void TSqliteStatement::BindUtf8Static(int index, const char* text, int bytes)
{
    Check(sqlite3_bind_text(FStmt, index, text, bytes, SQLITE_STATIC), index);
}

// SQLite keeps a pointer into the caller's string, so a temporary must not be passed: its buffer
// would be gone by the time of the step. The length is in bytes, two for each UTF-16 unit.
void TSqliteStatement::BindTextStatic(int index, const QString& text)
{
    Check(sqlite3_bind_text16(FStmt, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC), index);
}

void TSqliteStatement::BindNull(int index) { Check(sqlite3_bind_null(FStmt, index), index); }

void TSqliteStatement::Bind(const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        Bind(it.key(), it.value());
}

// After the last row the statement is left as it is. Call Reset() or Rewind() before binding
// again, since SQLite refuses binds on a statement that was stepped and not reset.
bool TSqliteStatement::Step()
{
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString error = QString::fromUtf8(sqlite3_errmsg(FDb));
    sqlite3_reset(FStmt);
    throw EZrException(error + QStringLiteral(" in SQL: ") + FSql);
}

// sqlite3_reset alone keeps the old values. Clearing them makes a parameter that the next run
// leaves unbound read as NULL instead of the previous run's value.
void TSqliteStatement::Reset()
{
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
}


QString TSqliteStatement::ColumnName(int column) const { return QString::fromUtf8(sqlite3_column_name(FStmt, column)); }

int TSqliteStatement::ColumnOfName(const QString& name) const
{
    // The final 0 reads the counter without zeroing it. It starts at 0 and FColumnsPrepared at -1,
    // so the first call always fills the map, and later calls refill it only after SQLite has
    // prepared the statement again.
    const int prepared = sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepared != FColumnsPrepared) {
        FColumnsByName.clear();
        const int n = ColumnCount();
        FColumnsByName.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QString lower = ColumnName(i).toLower();
            // With columns "Call" and "CALL" at 0 and 1, both become "call" and column 0 is kept.
            if (!FColumnsByName.contains(lower))
                FColumnsByName.insert(lower, i);
        }
        FColumnsPrepared = prepared;
    }
    return FColumnsByName.value(name.toLower(), -1);
}

sqlite3* TSqliteStatementCache::Handle() const { return FConnection.Handle(); }

// Translates and prepares only on a miss, and stores nothing if that throws. The reference stays
// good until Clear(), as the map holds pointers, but a second Get() with the same text returns the
// same object and ends a run still in progress on it.
TSqliteStatement& TSqliteStatementCache::Get(const QString& jetSql)
{
    FConnection.CheckThread();
    auto it = FStatements.find(jetSql);
    if (it == FStatements.end())
        it = FStatements.emplace(jetSql, std::make_unique<TSqliteStatement>(Handle(), FConnection.Translate(jetSql))).first;
    it->second->Reset();
    return *it->second;
}

TSqliteCacheScope::TSqliteCacheScope(sqlite3* db, int kibibytes, const char* schema)
    : FDb(db), FPragma(QByteArray("PRAGMA ") + schema + ".cache_size")
{
    sqlite3_stmt* st = nullptr;
    // The old size is read first and the reading statement finalised before the change. If either
    // the read or the change fails, FSet ends up false and the destructor leaves the size alone.
    if (sqlite3_prepare_v2(db, FPragma.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        FOldSize = sqlite3_column_int64(st, 0);
        FSet = true;
    }
    sqlite3_finalize(st);
    if (FSet)
        FSet = SqliteExecute(db, (FPragma + "=-" + QByteArray::number(kibibytes)).constData());
}

TSqliteCacheScope::~TSqliteCacheScope()
{
    if (FSet)
        SqliteExecute(FDb, (FPragma + '=' + QByteArray::number(qint64(FOldSize))).constData());
}

QString SqliteError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool SqliteExecute(sqlite3* db, const char* sqliteSql) { return sqlite3_exec(db, sqliteSql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool SqliteFts3TokenizerRegistryOn(sqlite3* db)
{
    int on = -1;  // a failed read counts as on
    // Passing -1 asks for the setting without changing it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &on);
    return on != 0;
}

bool SqliteColumnInfo(sqlite3* db, const QByteArray& table, const QByteArray& column, QString& type, QString& collation,
                      bool& primaryKey)
{
    const char* declType = nullptr;
    const char* collSeq = nullptr;
    int notNull = 0, pk = 0, autoInc = 0;
    // Only the main schema is searched, so a temporary table of the same name is not considered.
    // On failure the output arguments keep their values.
    if (sqlite3_table_column_metadata(db, "main", table.constData(), column.constData(), &declType, &collSeq, &notNull, &pk,
                                      &autoInc) != SQLITE_OK)
        return false;
    collation = QString::fromUtf8(collSeq ? collSeq : "BINARY");
    type = QString::fromUtf8(declType ? declType : "");
    primaryKey = pk != 0;
    return true;
}

bool SqliteCompiles(sqlite3* db, const QString& sqliteSql, QString& error)
{
    const QByteArray utf8 = sqliteSql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // The tail points into utf8 and must be examined while that array lives. "SELECT 1; " leaves
    // only a blank and passes; "SELECT 1; SELECT 2" leaves " SELECT 2" and is refused, as is a
    // trailing comment.
    const bool more = tail && !QByteArray(tail).trimmed().isEmpty();
    sqlite3_finalize(stmt);
    // Empty or comment-only text prepares with SQLITE_OK but yields no statement, so the null test
    // is needed besides rc.
    if (rc != SQLITE_OK || !stmt || more) {
        error = more ? QStringLiteral("Only one statement is allowed") : message;
        return false;
    }
    return true;
}

namespace {
// Relaxed order is enough because no other data is read on the strength of the flag.
int StopOnFlag(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0; }

// The stop set last on each handle: SQLite keeps one progress handler a
// connection and cannot tell which it has. Connections live on several
// threads, each used by one at a time.
std::mutex& StopsMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<sqlite3*, TSqliteProgressStop*>& LastStops()
{
    // Guarded by StopsMutex(). A handle has an entry only while at least one stop is set on it,
    // and the earlier stops are reached through FBefore.
    static std::unordered_map<sqlite3*, TSqliteProgressStop*> stops;
    return stops;
}
}  // namespace

TSqliteProgressStop::TSqliteProgressStop(sqlite3* db, int steps, int (*stop)(void*), void* context)
    : FDb(db), FSteps(steps), FStop(stop), FContext(context), FSet(db && stop)
{
    Push();
}

// A null flag becomes a null stop, which leaves FSet false, so the object never joins the chain.
TSqliteProgressStop::TSqliteProgressStop(sqlite3* db, int steps, const std::atomic<bool>* cancel)
    : TSqliteProgressStop(db, steps, cancel ? StopOnFlag : nullptr, const_cast<std::atomic<bool>*>(cancel))
{
}

TSqliteProgressStop::TSqliteProgressStop(sqlite3* db, TBlock) : FDb(db), FSet(db != nullptr), FBlocks(true)
{
    Push();
}

void TSqliteProgressStop::Push()
{
    if (!FSet)
        return;
    {
        // The lock covers only the map and the link. Installing touches just this handle, which
        // one thread uses at a time, so it is done outside.
        const std::lock_guard<std::mutex> lock(StopsMutex());
        TSqliteProgressStop*& last = LastStops()[FDb];
        FBefore = last;
        last = this;
    }
    Install();
}

void TSqliteProgressStop::Install() const
{
    // A step count of 0 with no handler switches SQLite's progress calls off, so stops set earlier
    // are not asked while the blocking one is newest.
    if (FBlocks)
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
    else
        sqlite3_progress_handler(FDb, FSteps, Ask, const_cast<TSqliteProgressStop*>(this));
}

int TSqliteProgressStop::Ask(void* self)
{
    // This stop, then those set before it, nearest first; a blocking one
    // ends the chain.
    for (auto* s = static_cast<TSqliteProgressStop*>(self); s && !s->FBlocks; s = s->FBefore)
        if (s->FStop(s->FContext))
            return 1;
    return 0;
}

TSqliteProgressStop::~TSqliteProgressStop()
{
    if (!FSet)
        return;
    const std::lock_guard<std::mutex> lock(StopsMutex());
    auto& stops = LastStops();
    const auto it = stops.find(FDb);
    if (it == stops.end())
        return;
    // With A, B and C set in that order, destroying C puts B back on the handle. Destroying B
    // first leaves C installed and links C to A, so Ask() never follows a pointer to a destroyed
    // stop.
    if (it->second == this) {
        if (FBefore) {
            it->second = FBefore;
            FBefore->Install();
        } else {
            stops.erase(it);
            sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        }
        return;
    }
    // Not the last one set (a stop that outlived a later one): taken out of the chain.
    for (TSqliteProgressStop* s = it->second; s; s = s->FBefore)
        if (s->FBefore == this) {
            s->FBefore = FBefore;
            break;
        }
}

// SQLite is given this object's address as the function's user data, which is why the scope cannot
// be copied and must outlive the statements that call the function.
TSqliteFunctionScope::TSqliteFunctionScope(sqlite3* db, const char* name, int argCount, TScalar scalar, void* context,
                                           bool deterministic)
    : FDb(db), FName(name), FArgCount(argCount), FScalar(scalar), FContext(context)
{
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY | (deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(db, name, argCount, flags, this, CallScalar, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EZrException(SqliteError(db));
}

TSqliteFunctionScope::TSqliteFunctionScope(sqlite3* db, const char* name, int argCount, TStep step, void* context)
    : FDb(db), FName(name), FArgCount(argCount), FStep(step), FContext(context)
{
    if (sqlite3_create_function_v2(db, name, argCount, SQLITE_UTF8 | SQLITE_DIRECTONLY, this, nullptr, CallStep, CallFinal,
                                   nullptr) != SQLITE_OK)
        throw EZrException(SqliteError(db));
}

TSqliteFunctionScope::~TSqliteFunctionScope()
{
    // Null callbacks with the same name, argument count and encoding delete the function. SQLite
    // refuses that while statements are running on the handle, so end them before the scope goes.
    sqlite3_create_function_v2(FDb, FName.constData(), FArgCount, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TSqliteFunctionScope::CallScalar(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* self = static_cast<const TSqliteFunctionScope*>(sqlite3_user_data(context));
    // An exception must not unwind through SQLite's C frames, so it is turned into an SQL error
    // here. SQLite copies the message, so e.what() need not outlive the handler.
    try {
        sqlite3_result_int64(context, self->FScalar(self->FContext, TSqliteArgs(argc, argv)));
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "failure in a function", -1);
    }
}

void TSqliteFunctionScope::CallStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* self = static_cast<const TSqliteFunctionScope*>(sqlite3_user_data(context));
    try {
        self->FStep(self->FContext, TSqliteArgs(argc, argv));
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "failure in a function", -1);
    }
}

// SQLite requires a final callback for an aggregate. The results were gathered in the caller's
// context during the steps, shared by all groups of a query, so there is nothing to return.
void TSqliteFunctionScope::CallFinal(sqlite3_context* context) { sqlite3_result_null(context); }

// A handle holds one authorizer: this replaces any set before, and the destructor leaves none
// rather than bringing the earlier one back.
TSqliteAuthorizer::TSqliteAuthorizer(sqlite3* db, TCallback callback, void* context) : FDb(db)
{
    sqlite3_set_authorizer(db, callback, context);
}

TSqliteAuthorizer::~TSqliteAuthorizer() { sqlite3_set_authorizer(FDb, nullptr, nullptr); }

TSqliteWorkCount::TSqliteWorkCount(sqlite3* db) : FDb(db)
{
    // Counters of earlier runs start from nothing.
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt)) {
        TWork none;
        Take(none, stmt);
    }
    // The profile event comes when a statement's run ends, with the statement as the third
    // argument; its counters are then added to FDone and the run is counted.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_PROFILE,
        [](unsigned, void* self, void* stmt, void*) {
            Take(static_cast<TSqliteWorkCount*>(self)->FDone, static_cast<sqlite3_stmt*>(stmt));
            ++static_cast<TSqliteWorkCount*>(self)->FDone.Runs;
            return 0;
        },
        this);
}

TSqliteWorkCount::~TSqliteWorkCount() { sqlite3_trace_v2(FDb, 0, nullptr, nullptr); }

void TSqliteWorkCount::Take(TWork& work, sqlite3_stmt* stmt)
{
    // The final 1 zeroes each counter as it is read, so no step is added twice.
    work.VmSteps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    work.FullScanSteps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
    work.Sorts += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1);
}

TSqliteWorkCount::TWork TSqliteWorkCount::Work()
{
    // Statements still running have not had their profile event yet. If 300 steps are taken here
    // and the run ends at 500, the event adds the other 200. Runs grows only at that end.
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(FDb, nullptr); stmt; stmt = sqlite3_next_stmt(FDb, stmt))
        if (sqlite3_stmt_busy(stmt))
            Take(FDone, stmt);
    return FDone;
}
