/*
 * Runs Jet-style SQL against SQLite files through Qt's SQL driver, and uses the SQLite C API
 * directly for whole-file copies, compaction and blobs. A connection is opened first; it
 * translates a statement, possibly attaching another file on the way, and a query then prepares,
 * binds, executes and steps through it. A connection belongs to the thread that made it, and its
 * transaction flag lets column changes, table renames and blob loading join a transaction the
 * caller has begun. The low-level helpers throw EZrException, while many file-level routines turn
 * a failure into a message or a false result.
 */
#include "Utils_Access.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils_JetSql.h"
#include "SqliteReadAhead.h"
#include "SqliteStatement.h"
#include "Utils/core/Utils_Msg.h"
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QTime>
#include <QRegularExpression>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <limits>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The full-text tokenizer registry is reachable from SQL: its two-argument
// form would take an address as a tokenizer. No connection of ours uses it.
void SwitchOffFts3Tokenizer(sqlite3* db) { sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr); }

// sqlite3_open_v2 for the layer's own handles, with the same switches.
int openSqlite(const char* path, sqlite3** db, int flags, const char* vfs)
{
    // SQLite may hand back a handle even when opening fails, so callers pass *db to
    // sqlite3_close_v2 on the error path too.
    const int rc = sqlite3_open_v2(path, db, flags, vfs);
    if (rc == SQLITE_OK)
        SwitchOffFts3Tokenizer(*db);
    return rc;
}

const QString CRLF = QStringLiteral("\r\n");
// 1,048,576 bytes: blobs move between file and database in pieces of this size, so a large one is
// not held in memory whole.
constexpr int BlobBufferSize = 1 << 20;
constexpr int BusyTimeoutMs = 5000;

// Atomic because connections may be constructed in several threads at once, while Qt's registry of
// connection names is shared by the process.
std::atomic<int> GConnectionCounter{0};
// Guards GCompactFaultHook, both when it is replaced and while it runs.
std::mutex GHookLock;
std::function<void()> GCompactFaultHook;

[[noreturn]] void ThrowSql(const QSqlError& error, const QString& sql)
{
    // The text from SQLite itself is preferred; Qt's combined text stands in when the failure did
    // not come from the database.
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    throw EZrException(text + QStringLiteral(" (") + sql + u')');
}

// Runs plain SQLite text (no translation) on a connection.
void RawExec(TZrConnection& c, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(c.Database());
    if (!q.prepare(sql))
        ThrowSql(q.lastError(), sql);
    // Values are bound by position, so their order must match the order of the ? marks in the
    // text.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        ThrowSql(q.lastError(), sql);
}

QVariantList RawColumn(TZrConnection& c, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(c.Database());
    // Rows are read once from first to last, so Qt need not cache them for moving backwards.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        ThrowSql(q.lastError(), sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        ThrowSql(q.lastError(), sql);
    // The result is drained into a list and the query dies on return, so no open read statement is
    // left to block a DROP or ALTER that follows. A query without rows gives an empty list, and
    // callers use value(0) to get an invalid QVariant from it.
    QVariantList out;
    while (q.next())
        out << q.value(0);
    return out;
}

QString CanonicalPath(const QString& path)
{
    // canonicalFilePath resolves symbolic links but is empty for a file that does not exist; the
    // absolute path then serves as the key.
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

bool SameFile(const QString& a, const QString& b) { return CanonicalPath(a) == CanonicalPath(b); }

// Where the table name of a stored CREATE TABLE text ends.
int CreateTableNameEnd(const QString& sql)
{
    // Walks past CREATE, TABLE and the name, quoted or bare, and returns the index just after it.
    // For CREATE TABLE "a""b" (x) the name starts at 13, the doubled quote is stepped over as part
    // of it, and the result is 19.
    int i = 0;
    auto skipSpace = [&] {
        while (i < sql.size() && sql[i].isSpace())
            ++i;
    };
    auto word = [&](const char* w) {
        // Matches a keyword without regard to case and moves past it; any other text throws, so
        // definitions of another shape are not cut at a wrong place.
        skipSpace();
        const QLatin1String l(w);
        if (sql.mid(i, l.size()).compare(l, Qt::CaseInsensitive) != 0)
            throw EZrException(QStringLiteral("Unexpected table definition: ") + sql);
        i += l.size();
    };
    word("CREATE");
    word("TABLE");
    skipSpace();
    if (i >= sql.size())
        throw EZrException(QStringLiteral("Unexpected table definition: ") + sql);
    const QChar q = sql[i];
    if (q == u'"' || q == u'`' || q == u'\'') {
        for (++i; i < sql.size(); ++i)
            if (sql[i] == q) {
                // A doubled quote inside a quoted name stands for one quote character and does not
                // end the name.
                if (i + 1 < sql.size() && sql[i + 1] == q)
                    ++i;
                else {
                    ++i;
                    break;
                }
            }
    } else if (q == u'[') {
        i = sql.indexOf(u']', i) + 1;
    } else {
        // A bare name ends at a space or directly at the parenthesis, as in CREATE TABLE T(x).
        while (i < sql.size() && !sql[i].isSpace() && sql[i] != u'(')
            ++i;
    }
    return i;
}

// The table name of a stored CREATE TABLE text replaced by `newName`.
QString RenameCreateTable(const QString& sql, const QString& newName)
{
    // Everything after the old name is kept as it stands: columns, constraints and trailing
    // clauses.
    return QStringLiteral("CREATE TABLE ") + QuoteJetName(newName) + sql.mid(CreateTableNameEnd(sql));
}

// The top-level comma-separated parts of "( ... )" starting at `from`;
// `end` is set after the closing parenthesis.
QStringList SplitDefinitions(const QString& sql, int from, int& end)
{
    // Cuts at commas of depth 1 only. From "(a INTEGER, b DECIMAL(10,2))" come "a INTEGER" and "b
    // DECIMAL(10,2)": the inner parenthesis raises the depth to 2, so the comma between 10 and 2
    // stays in the text.
    QStringList parts;
    int i = sql.indexOf(u'(', from);
    if (i < 0)
        throw EZrException(QStringLiteral("Unexpected table definition: ") + sql);
    int depth = 0;
    QString current;
    for (; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Quoted text is copied in one go, so commas and parentheses inside a name or a default
        // value do not count. A doubled quote is simply read as two quoted pieces in a row, which
        // puts the same text back together.
        if (c == u'"' || c == u'\'' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const int j = sql.indexOf(close, i + 1);
            if (j < 0)
                break;
            if (depth > 0)
                current += sql.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // The depth rises at every opening parenthesis, but the outermost one is not copied into a
        // part.
        if (c == u'(' && depth++ == 0)
            continue;
        // Back at depth 0 the list is complete. The caller can take whatever follows the table
        // body from `end` onwards.
        if (c == u')' && --depth == 0) {
            parts << current.trimmed();
            end = i + 1;
            return parts;
        }
        if (c == u',' && depth == 1) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // Reached when a quote or the outer parenthesis is never closed.
    throw EZrException(QStringLiteral("Unexpected table definition: ") + sql);
}

// The name a column definition begins with, unquoted.
QString DefinitionName(const QString& def)
{
    if (def.isEmpty())
        return {};
    const QChar q = def[0];
    if (q == u'"' || q == u'`' || q == u'[') {
        const int j = def.indexOf(q == u'[' ? QChar(u']') : q, 1);
        QString name = def.mid(1, j - 1);
        // Inside double quotes a quote character is stored doubled; it is made single again so
        // that the name compares equal to the caller's.
        if (q == u'"')
            name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return name;
    }
    int j = 0;
    while (j < def.size() && !def[j].isSpace())
        ++j;
    return def.left(j);
}

// Detaches the source file of CopyAccessTable on every way out of its scope. Queries declared
// after the guard are destroyed before it, so their statements no longer use the attached file
// when DETACH runs.
struct TAttachGuard {
    TZrConnection& C;
    bool Attached = false;
    ~TAttachGuard()
    {
        if (Attached) {
            // A destructor must not let an exception out, least of all while another one is
            // unwinding the stack.
            try {
                RawExec(C, QStringLiteral("DETACH DATABASE jet_copy_src"));
            } catch (const std::exception&) {
            }
        }
    }
};

}  // namespace

// --- TZrConnection ---------------------------------------------------------

TZrConnection::TZrConnection()
    : FName(QStringLiteral("kavro_db_%1").arg(++GConnectionCounter)), FThread(QThread::currentThread())
{
    // Registers the name with the driver only; no file is opened until Open. The thread stored
    // here is the one that must make all later calls.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
}

TZrConnection::~TZrConnection()
{
    // Close checks the thread and may throw, and an exception leaving a destructor would end the
    // program.
    try {
        Close();
    } catch (const std::exception&) {
        // destroyed by another thread than its own: only the name is released
    }
    // Needed again here because a Close that failed its thread check has not reached its own
    // reset.
    FStatements.reset();
    QSqlDatabase::removeDatabase(FName);
}

void TZrConnection::CheckThread() const
{
    // Qt allows a connection to be used only by the thread that created it, so a violation is
    // reported at once as an exception.
    if (QThread::currentThread() != FThread)
        throw EZrException(QStringLiteral("A database connection is used by another thread than its own"));
}

QSqlDatabase TZrConnection::Database() const
{
    CheckThread();
    // The false keeps Qt from opening a closed connection as a side effect of asking for it, which
    // matters to Connected and Close.
    return QSqlDatabase::database(FName, false);
}

sqlite3* TZrConnection::Handle() const
{
    // The driver gives its handle as a QVariant holding a sqlite3*. The type name is checked
    // before the cast, and null is returned if it is anything else.
    const QVariant v = Database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

bool TZrConnection::Connected() const { return Database().isOpen(); }

TSqliteStatementCache& TZrConnection::Statements()
{
    CheckThread();
    // Made at first use and dropped by Close, so a cache does not outlive the open file its
    // statements were prepared for.
    if (!FStatements)
        FStatements = std::make_unique<TSqliteStatementCache>(*this);
    return *FStatements;
}

void TZrConnection::Open(const QString& filePath, TReads reads)
{
    CheckThread();
    // Reopening is allowed: the previous file is closed first, and an open transaction on it is
    // rolled back.
    Close();
    if (!QFileInfo(filePath).isFile())
        throw EZrException(QStringLiteral("File not found: <") + filePath + u'>');
    QSqlDatabase db = Database();
    // mode=rw: a file that went missing is not created anew.
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw") +
                       (reads == TReads::ReadAhead ? QStringLiteral("&vfs=") + QLatin1String(SqliteReadAheadVfsName()) : QString()));
    // The URI option makes SQLite read the name as a URI; without it "?mode=rw" would be part of
    // the file name. It also lets the ATTACH statements of this connection use URIs.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open())
        ThrowSql(db.lastError(), filePath);
    try {
        // From here on the file is open, so any failure has to close it again before the exception
        // goes on.
        sqlite3* h = Handle();
        if (!h)
            throw EZrException(QStringLiteral("No SQLite handle"));
        // SQLite keeps functions and configuration switches per handle, so they are set up again
        // after each opening.
        RegisterJetFunctions(h);
        SwitchOffFts3Tokenizer(h);
        // A "name" that names nothing is an error, not a text.
        sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        // Shared access with waits for writers (the Jet share-deny-none and
        // row-locking settings); every commit reaches the disk (user commit
        // sync, no flush delay).
        RawExec(*this, QStringLiteral("PRAGMA journal_mode=WAL"));
        RawExec(*this, QStringLiteral("PRAGMA synchronous=FULL"));
        // Reads the schema now, while a file that can not be read as a database still makes Open
        // fail rather than some later query.
        RawExec(*this, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        db.close();
        throw;
    }
    // Set last, so the name is recorded only for a file that was opened completely.
    FFileName = filePath;
}

void TZrConnection::Close()
{
    CheckThread();
    // Cached statements belong to the handle and must be gone before it is closed.
    FStatements.reset();
    QSqlDatabase db = Database();
    if (db.isOpen()) {
        // The driver's rollback reports failure by its result, whereas RollbackTrans would throw
        // and skip the close below.
        if (FInTransaction)
            db.rollback();
        db.close();
    }
    FInTransaction = false;
    // Attached schemas vanish with the handle; a name kept here would make AttachSchema return a
    // schema the next opening does not have.
    FAttached.clear();
    FFileName.clear();
}

QString TZrConnection::AttachSchema(const QString& filePath)
{
    // The canonical path is the key, so two spellings of one file, or a link to it, share a
    // schema. The lookup comes before the transaction check, so a file attached earlier can still
    // be used inside a transaction.
    const QString key = CanonicalPath(filePath);
    if (auto it = FAttached.find(key); it != FAttached.end())
        return it->second;
    if (!QFileInfo(filePath).isFile())
        throw EZrException(QStringLiteral("File not found: <") + filePath + u'>');
    if (FInTransaction)
        throw EZrException(QStringLiteral("IN 'file' cannot attach a file inside a transaction"));
    // Entries leave the map only all together in Close, so size + 1 is a free number: jet_in_1,
    // jet_in_2 and so on.
    const QString schema = QStringLiteral("jet_in_%1").arg(FAttached.size() + 1);
    RawExec(*this, QStringLiteral("ATTACH DATABASE ? AS ") + schema,
            {QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw")});
    // Recorded after ATTACH has succeeded; a failed attempt leaves no entry and can be repeated.
    FAttached.emplace(key, schema);
    return schema;
}

QString TZrConnection::Translate(const QString& jetSql)
{
    // The translator calls back with the file it meets in the statement and gets the schema name
    // to put in its place. Translating can therefore attach a file to this connection.
    return TranslateJetSQL(jetSql, [this](const QString& file) { return AttachSchema(file); });
}

int TZrConnection::Execute(const QString& jetSql, const QVariantMap& params)
{
    // ALTER COLUMN has no SQLite counterpart and is caught before translation. "ALTER TABLE [My T]
    // ALTER COLUMN Price CURRENCY;" gives the captures [My T], Price and CURRENCY; the lazy last
    // group leaves the semicolon and outer spaces out.
    static const QRegularExpression alterColumn(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\[[^\\]]+\\]|\\S+)\\s+ALTER\\s+COLUMN\\s+(\\[[^\\]]+\\]|\\S+)\\s+(.+?)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = alterColumn.match(jetSql); m.hasMatch()) {
        // Takes off both brackets: [My T] has 6 characters, and 4 of them from position 1 give My
        // T.
        auto unbracket = [](QString n) { return n.startsWith(u'[') ? n.mid(1, n.size() - 2) : n; };
        AlterJetColumn(*this, unbracket(m.captured(1)), unbracket(m.captured(2)), m.captured(3));
        return 0;
    }
    TZrQuery q(*this);
    q.SetSQL(jetSql);
    q.Bind(params);
    q.Exec();
    return q.RowsAffected();
}

QVariant TZrConnection::ExecuteScalar(const QString& jetSql, const QVariantMap& params)
{
    TZrQuery q(*this);
    q.SetSQL(jetSql);
    q.Bind(params);
    q.Exec();
    // A query without rows gives an invalid QVariant. Further rows and columns are ignored.
    return q.Next() ? q.Value(0) : QVariant();
}

QStringList TZrConnection::GetTableNames()
{
    QStringList out;
    // The underscore is escaped because LIKE takes a bare one for any character, which would also
    // hide a user table such as sqliteXdata.
    for (const QVariant& v : RawColumn(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                                             "'sqlite\\_%' ESCAPE '\\' ORDER BY name")))
        out << v.toString();
    return out;
}

void TZrConnection::BeginTrans()
{
    if (FInTransaction)
        throw EZrException(QStringLiteral("A transaction is open already"));
    // IMMEDIATE takes the write lock at the start. Waiting for another writer then happens here,
    // under the busy timeout, and not halfway through the work at the first write.
    RawExec(*this, QStringLiteral("BEGIN IMMEDIATE"));
    FInTransaction = true;
}

void TZrConnection::CommitTrans()
{
    RawExec(*this, QStringLiteral("COMMIT"));
    // Cleared after COMMIT has succeeded: a commit that throws leaves the flag set, so the caller
    // can still roll back.
    FInTransaction = false;
}

void TZrConnection::RollbackTrans()
{
    // Cleared before the statement runs. SQLite ends a transaction by itself after some errors,
    // ROLLBACK then fails, and the connection must not count as being inside a transaction any
    // more.
    FInTransaction = false;
    RawExec(*this, QStringLiteral("ROLLBACK"));
}

// --- TZrQuery --------------------------------------------------------------

TZrQuery::TZrQuery(TZrConnection& connection) : FConnection(connection)
{
    // A query is tied to its connection's thread. SetSQL comes first, then Bind, then Exec, and
    // Next must succeed before a Value is read.
    FConnection.CheckThread();
    FQuery = std::make_unique<QSqlQuery>(FConnection.Database());
    // Results can only be stepped forwards, which saves Qt from caching the rows.
    FQuery->setForwardOnly(true);
}

TZrQuery::~TZrQuery() = default;

void TZrQuery::SetSQL(const QString& jetSql)
{
    FConnection.CheckThread();
    // The translated text is kept, so error messages show what SQLite was given and not the Jet
    // statement.
    FSql = FConnection.Translate(jetSql);
    // Releases the previous result before the same query object is prepared again.
    FQuery->finish();
    if (!FQuery->prepare(FSql))
        ThrowSql(FQuery->lastError(), FSql);
}

void TZrQuery::Bind(const QString& name, const QVariant& value)
{
    // Names are accepted with or without the colon: "id" and ":id" bind the same parameter. Values
    // go through ToJetValue, so callers may pass Qt dates and booleans.
    FQuery->bindValue(name.startsWith(u':') ? name : u':' + name, ToJetValue(value));
}

void TZrQuery::Bind(const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        Bind(it.key(), it.value());
}

void TZrQuery::Exec()
{
    FConnection.CheckThread();
    // The bound values stay with the prepared statement, so it can be run again after binding only
    // what changes.
    if (!FQuery->exec())
        ThrowSql(FQuery->lastError(), FSql);
}

bool TZrQuery::Next() { return FQuery->next(); }
QVariant TZrQuery::Value(int column) const { return FQuery->value(column); }
QVariant TZrQuery::Value(const QString& field) const { return FQuery->value(field); }
int TZrQuery::FieldCount() const { return FQuery->record().count(); }
QString TZrQuery::FieldName(int column) const { return FQuery->record().fieldName(column); }
int TZrQuery::RowsAffected() const { return FQuery->numRowsAffected(); }
void TZrQuery::Close() { FQuery->finish(); }

QVariant ToJetValue(const QVariant& value)
{
    // Nulls pass unchanged before the type is looked at; otherwise a null date would become a
    // number and be stored as a real value.
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Jet stores True as -1, so comparisons with True in Jet statements find these rows.
        return value.toBool() ? -1 : 0;
    case QMetaType::QDate:
        return QDateToDateTime(value.toDate());
    case QMetaType::QDateTime:
        return QDateTimeToDateTime(value.toDateTime());
    case QMetaType::QTime:
        // A time is a fraction of a day: 06:00 is a quarter of the milliseconds of a day and
        // becomes 0.25. The double keeps the division from being cut to an integer.
        return value.toTime().msecsSinceStartOfDay() / double(MSecsPerDay);
    default:
        return value;
    }
}

// --- Jet database routines ---------------------------------------------------

QString GetJetConnectionString(const QString& filePath)
{
    QString s = QStringLiteral(
        "Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";User ID=Admin;Data Source=#1#;Mode=Share Deny None;"
        "Extended Properties=\"\" ;Locale Identifier=1049;Persist Security Info=True;Jet OLEDB:System database=\"\" ;"
        "Jet OLEDB:Registry Path=\"\" ;Jet OLEDB:Database Password=\"\" ;Jet OLEDB:Engine Type=5;"
        "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1;"
        "Jet OLEDB:New Database Password=\"\" ;Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
        "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False;Jet OLEDB:Don't copy locale on compact=False;");
    const int at = s.indexOf(QStringLiteral("#1#"));
    return s.replace(at, 3, filePath);  // the one marker of the template; the path is not searched again
}

QString JetConnectionStringFile(const QString& connectionString)
{
    static const QString key = QStringLiteral(";Data Source=");
    // The added semicolon lets the key match at the very start too, while a longer key that merely
    // ends in "Data Source" does not match.
    const QString s = u';' + connectionString;
    const int at = s.indexOf(key, 0, Qt::CaseInsensitive);
    // A string without the key is taken to be the file path itself.
    if (at < 0)
        return connectionString;
    const int from = at + key.size();
    // Looks for ";Mode=" first because a path may contain a semicolon: "Data
    // Source=a;b.mdb;Mode=Read" gives a;b.mdb. Without a Mode part the path ends at the next
    // semicolon.
    const int end = s.indexOf(QStringLiteral(";Mode="), from);
    return s.mid(from, (end < 0 ? s.indexOf(u';', from) : end) - from);
}

bool OpenADOConnection(TZrConnection& connection, const QString& filePath)
{
    // Checked before Open so that a missing file gets its own message and a connection already
    // open on another file is left as it is.
    if (!QFileInfo(filePath).isFile()) {
        MSG(QStringLiteral("OpenADOConnection error!") + CRLF + QStringLiteral("File not found: <") + filePath + u'>',
            QStringLiteral("Error !"), MB_OK, true);
        return false;
    }
    try {
        connection.Open(filePath);
        // Moves what an earlier session left in the log into the database file.
        RefreshJetCache(connection);
        return true;
    } catch (const std::exception&) {
        // Close can throw as well, for instance on the wrong thread; the caller is still to get
        // the message and false.
        try {
            connection.Close();
        } catch (const std::exception&) {
        }
        MSG(QStringLiteral("OpenADOConnection error!") + CRLF + QStringLiteral("Can not open: <") + filePath + u'>',
            QStringLiteral("Error !"), MB_OK, true);
        return false;
    }
}

std::unique_ptr<TZrConnection> CreateADOConnection(const QString& filePath)
{
    // The connection belongs to the calling thread. A null result means OpenADOConnection has
    // already shown its message.
    auto c = std::make_unique<TZrConnection>();
    if (!OpenADOConnection(*c, filePath))
        return nullptr;
    return c;
}

void CreateAccessDatabase(const QString& filePath, QString& errorText)
{
    // An empty errorText on return means success; this function reports in no other way.
    errorText.clear();
    if (QFileInfo::exists(filePath)) {
        errorText = QStringLiteral("Database already exists: ") + filePath;
        return;
    }
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(filePath);
    int rc = openSqlite(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    // SQLite leaves a new file empty until the first write, so these statements make it a real
    // database in WAL mode before it is closed.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA user_version=0; VACUUM;", nullptr, nullptr, nullptr);
    // The message belongs to the handle and has to be copied before the handle is closed. The
    // handle may be null if SQLite could not allocate it.
    if (rc != SQLITE_OK)
        errorText = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    // A half-made file left behind would make the next attempt report that the database exists
    // already.
    if (rc != SQLITE_OK)
        QFile::remove(filePath);
}

void RefreshJetCache(TZrConnection& connection)
{
    if (!connection.Connected())
        return;
    // A passive checkpoint copies what it can from the log without waiting for readers or writers.
    // Whatever it can not move stays in the log for a later checkpoint, so the result is not
    // needed.
    sqlite3_wal_checkpoint_v2(connection.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void SetCompactFaultHook(std::function<void()> hook)
{
    // CompactDatabase runs the hook with this same lock held, so a hook must not call this
    // function. An empty function switches the hook off.
    std::lock_guard<std::mutex> lock(GHookLock);
    GCompactFaultHook = std::move(hook);
}

bool CompactDatabase(const QString& filePath, TZrConnection* connection, bool reopen)
{
    const QFileInfo fi(filePath);
    // The copy lies in the same folder because rename works only within one file system. For
    // data.mdb it is data.temp.mdb.
    const QString tempPath = fi.absolutePath() + u'/' + fi.completeBaseName() + QStringLiteral(".temp.mdb");
    if (connection && connection->Connected()) {
        RefreshJetCache(*connection);
        // The caller's own connection would otherwise keep the exclusive lock below from being
        // taken.
        connection->Close();
    }
    bool compacted = false;
    if (fi.isFile()) {
        // VACUUM INTO refuses a target that already has content, such as a copy left by an
        // interrupted run.
        QFile::remove(tempPath);
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(filePath);
        QString failure;
        int rc = openSqlite(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            // Exclusive use: another connection holding the file open keeps
            // it from being compacted (10 tries, 100 ms apart).
            sqlite3_busy_timeout(db, 1000);
            // With the exclusive locking mode the lock taken by BEGIN EXCLUSIVE is kept after
            // COMMIT. Nobody else can write between the copying and the rename, so no change is
            // lost with the old file.
            rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) {
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            const QByteArray temp = QFile::encodeName(tempPath);
            // Writes a new file without the free pages and leaves the source unchanged. The path
            // is bound as a value, so quotes in it need no escaping.
            rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &st, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(st, 1, temp.constData(), int(temp.size()), SQLITE_TRANSIENT);
                rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
            }
            sqlite3_finalize(st);
            try {
                if (rc != SQLITE_OK)
                    throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
                // The copy reaches the disk before it replaces the original.
                const int fd = ::open(temp.constData(), O_RDONLY);
                if (fd < 0 || ::fsync(fd) != 0) {
                    if (fd >= 0)
                        ::close(fd);
                    throw EZrException(QStringLiteral("Can not write ") + tempPath);
                }
                ::close(fd);
                {
                    std::lock_guard<std::mutex> lock(GHookLock);
                    // Runs at the point where the copy is complete but the original is still in
                    // place. A std::exception thrown by the hook takes the same way as a failed
                    // rename: the copy is deleted and the original stays.
                    if (GCompactFaultHook)
                        GCompactFaultHook();
                }
                // Replaces the original in one step, so the path names either the complete old
                // file or the complete new one.
                if (std::rename(temp.constData(), path.constData()) != 0)
                    throw EZrException(QStringLiteral("rename failed"));
                compacted = true;
            } catch (const std::exception& e) {
                failure = ExceptionMessage(e);
            }
        }
        sqlite3_close_v2(db);
        if (compacted) {
            // The old file's log and shared-memory index do not belong to the new one.
            QFile::remove(filePath + QStringLiteral("-wal"));
            QFile::remove(filePath + QStringLiteral("-shm"));
        } else {
            QFile::remove(tempPath);
        }
        // The text is set only by failures after the lock was obtained. A file that can not be
        // opened or locked gives no message, just the result false.
        if (!failure.isEmpty())
            MSG(QStringLiteral("Can not copy file ") + CRLF + tempPath + CRLF + QStringLiteral("to file ") + CRLF + filePath,
                QStringLiteral("Error compact Database!"), MB_ICONERROR, true);
    }
    // Done whether or not the file was compacted, so the caller gets a working connection back
    // after a failure too. It is opened even if it was closed on entry.
    if (connection && reopen)
        OpenADOConnection(*connection, filePath);
    return compacted;
}

namespace {
int64_t pragmaNumber(sqlite3* db, const char* pragma)
{
    sqlite3_stmt* st = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
}
}  // namespace

bool CompactionWorthwhile(const QString& filePath, TZrConnection* connection)
{
    sqlite3* own = nullptr;
    // An open connection is asked directly; a read-only handle of our own is opened only when
    // there is none.
    sqlite3* db = connection && connection->Connected() ? connection->Handle() : nullptr;
    if (!db) {
        if (!QFileInfo(filePath).isFile() ||
            openSqlite(QFile::encodeName(filePath).constData(), &own, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // Closing a null handle does nothing, so this serves both the missing file and the
            // failed opening.
            sqlite3_close_v2(own);
            return false;
        }
        db = own;
    }
    const int64_t pages = pragmaNumber(db, "PRAGMA page_count");
    const int64_t freePages = pragmaNumber(db, "PRAGMA freelist_count");
    if (own)
        sqlite3_close_v2(own);
    // True when at least a tenth of the pages is free: with 1000 pages, 100 free ones give 1000 >=
    // 1000 and are enough, while 99 give 990 and are not.
    return pages > 0 && freePages > 0 && freePages * 10 >= pages;
}

void AlterJetColumn(TZrConnection& connection, const QString& tableName, const QString& fieldName, const QString& jetType)
{
    // SQLite has no ALTER COLUMN: the table is made again with the new
    // column type, its rows, indexes and counter kept, in one transaction.
    const QString probe = TranslateJetSQL(QStringLiteral("CREATE TABLE x (") + BracketJetName(fieldName) + u' ' + jetType + u')');
    int end = 0;
    // The translator turns a one-column table into SQLite text and the single part between its
    // parentheses is the new column definition. This way the type is mapped just as in a normal
    // CREATE TABLE.
    const QString newDefinition = SplitDefinitions(probe, CreateTableNameEnd(probe), end).value(0);
    const QString sql = RawColumn(connection, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                                  {tableName}).value(0).toString();
    if (sql.isEmpty())
        throw EZrException(QStringLiteral("No table ") + tableName);
    // The spelling stored in the database, needed because the later look-ups by tbl_name and in
    // sqlite_sequence compare case.
    const QString name = RawColumn(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                                   {tableName}).value(0).toString();
    const int nameEnd = CreateTableNameEnd(sql);
    QStringList defs = SplitDefinitions(sql, nameEnd, end);
    bool found = false;
    for (QString& d : defs)
        if (DefinitionName(d).compare(fieldName, Qt::CaseInsensitive) == 0) {
            // The whole definition is exchanged, so a constraint such as NOT NULL on this column
            // remains only if jetType states it. The other columns keep their text.
            d = newDefinition;
            found = true;
            break;
        }
    if (!found)
        throw EZrException(QStringLiteral("No field ") + fieldName + QStringLiteral(" in ") + tableName);
    const QString temp = name + QStringLiteral("_kavro_alter");
    // `end` now points behind the column list of the real table, so clauses after it, such as
    // WITHOUT ROWID, are carried over.
    const QString created = QStringLiteral("CREATE TABLE ") + QuoteJetName(temp) + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) +
                            u')' + sql.mid(end);
    // Read before the table is dropped, since its indexes go with it. Those without SQL text were
    // made by SQLite for constraints and come back with the table definition.
    const QVariantList indexes = RawColumn(
        connection, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"), {name});
    // Inside a caller's transaction nothing is committed or rolled back here; after an exception
    // the caller has to undo the work.
    const bool own = !connection.InTransaction();
    if (own)
        connection.BeginTrans();
    try {
        // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so reading it in a
        // database that has none would be an error.
        const bool counters = !RawColumn(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'")).isEmpty();
        const QVariant seq = counters ? RawColumn(connection, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {name}).value(0)
                                      : QVariant();
        RawExec(connection, created);
        // Copies by position, which is right because the order and number of the columns have not
        // changed.
        RawExec(connection, QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(QuoteJetName(temp), QuoteSQLIdentifier(name)));
        // The old table has to go before the new one can take its name.
        RawExec(connection, QStringLiteral("DROP TABLE ") + QuoteSQLIdentifier(name));
        RawExec(connection, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteJetName(temp), QuoteSQLIdentifier(name)));
        for (const QVariant& ix : indexes)
            RawExec(connection, ix.toString());
        // Copying sets the counter to the highest number still present. If the counter stood at
        // 120 and the last remaining row is 100, this puts 120 back, so the numbers of deleted
        // rows are not given out again.
        if (seq.isValid())
            RawExec(connection, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {seq, name});
        if (own)
            connection.CommitTrans();
    } catch (...) {
        if (own)
            connection.RollbackTrans();
        throw;
    }
}

bool TableExistsInConnection(TZrConnection& connection, const QString& tableName)
{
    return connection.GetTableNames().contains(tableName, Qt::CaseInsensitive);
}

bool TableExistsInFile(const QString& filePath, const QString& tableName)
{
    auto c = CreateADOConnection(filePath);
    // False also when the file can not be opened; OpenADOConnection has then shown its message.
    return c && TableExistsInConnection(*c, tableName);
}

void CreateTableWithCounterKeyOn(TZrConnection& connection, const QString& tableName, const QString& keyFieldName,
                                 const QString& indexStatements, const QString& fieldList)
{
    // fieldList follows a comma, so it must name at least one field. No transaction is begun here;
    // the caller provides one if table and indexes are to appear together.
    connection.Execute(QStringLiteral("CREATE TABLE ") + BracketJetName(tableName) + u'(' + BracketJetName(keyFieldName) +
                       QStringLiteral(" COUNTER PRIMARY KEY, ") + fieldList + QStringLiteral(");"));
    // One statement per line: a statement must not be spread over several lines, as each line is
    // executed by itself.
    for (const QString& line : indexStatements.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            connection.Execute(line);
}

bool CreateTableWithCounterKey(const QString& filePath, const QString& tableName, const QString& keyFieldName,
                               const QString& indexStatements, const QString& fieldList)
{
    auto c = CreateADOConnection(filePath);
    if (!c)
        return false;
    try {
        // An existing table is left alone and gives false without a message.
        if (TableExistsInConnection(*c, tableName))
            return false;
        c->BeginTrans();
        CreateTableWithCounterKeyOn(*c, tableName, keyFieldName, indexStatements, fieldList);
        c->CommitTrans();
        return true;
    } catch (const std::exception&) {
        // The failure may have come from BeginTrans itself, in which case there is nothing to roll
        // back.
        if (c->InTransaction())
            c->RollbackTrans();
        MSG(QStringLiteral("Error CREATE TABLE: ") + tableName, QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
}

bool DropTable(const QString& filePath, const QString& tableName)
{
    auto c = CreateADOConnection(filePath);
    if (!c)
        return false;
    try {
        // A missing table, like a failed DROP, gives false without a message.
        if (!TableExistsInConnection(*c, tableName))
            return false;
        c->Execute(QStringLiteral("DROP TABLE ") + BracketJetName(tableName));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool RunInTransaction(TZrConnection& connection, const std::function<bool()>& body)
{
    // Joins the transaction already open. A false result or an exception then undoes nothing by
    // itself; the owner of the outer transaction decides.
    if (connection.InTransaction())
        return body();
    connection.BeginTrans();
    bool result = false;
    try {
        result = body();
    } catch (...) {
        // The body may have ended the transaction itself before it threw.
        if (connection.InTransaction())
            connection.RollbackTrans();
        throw;
    }
    // A body returning false asks for a rollback without being an error.
    if (result)
        connection.CommitTrans();
    else
        connection.RollbackTrans();
    return result;
}

void RenameJetTable(TZrConnection& connection, const QString& oldName, const QString& newName)
{
    const QString from = QuoteJetName(oldName);
    const QString to = QuoteJetName(newName);
    if (oldName == newName)
        return;
    RunInTransaction(connection, [&] {
        // Indexes are named after their table, as in Orders.ByDate. Renaming Orders to Sales
        // removes the 7 characters of "Orders." and makes Sales.ByDate; indexes without the prefix
        // keep their names.
        const QString prefix = oldName + u'.';
        QStringList indexes;
        // Collected before the rename, because afterwards no index is listed under the old table
        // name.
        for (const QVariant& v : RawColumn(connection,
                                           QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                          "tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL"),
                                           {oldName}))
            if (v.toString().startsWith(prefix, Qt::CaseInsensitive))
                indexes << v.toString();
        if (oldName.compare(newName, Qt::CaseInsensitive) == 0) {
            // SQLite refuses a new name that differs in case only: by way of a free name.
            QString step = QStringLiteral("kavro_rename_") + newName;
            while (TableExistsInConnection(connection, step))
                step += u'_';
            RawExec(connection, QStringLiteral("ALTER TABLE ") + from + QStringLiteral(" RENAME TO ") + QuoteJetName(step));
            RawExec(connection, QStringLiteral("ALTER TABLE ") + QuoteJetName(step) + QStringLiteral(" RENAME TO ") + to);
        } else {
            RawExec(connection, QStringLiteral("ALTER TABLE ") + from + QStringLiteral(" RENAME TO ") + to);
        }
        // The rename has pointed the indexes at the new table; each is made
        // again under its new name from its own definition.
        for (const QString& index : indexes) {
            const QVariantList sql =
                RawColumn(connection, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"), {index});
            const QString oldQuoted = QuoteSQLIdentifier(index);
            const QString newQuoted = QuoteSQLIdentifier(newName + u'.' + index.mid(prefix.size()));
            QString definition = sql.isEmpty() ? QString() : sql.first().toString();
            // Only the first occurrence is replaced: the index name stands ahead of the table and
            // its columns in the definition.
            const qsizetype at = definition.indexOf(oldQuoted);
            // The exception makes RunInTransaction undo the table rename too, unless the caller
            // owns the transaction.
            if (at < 0)
                throw EZrException(QStringLiteral("Can not rename index ") + index);
            definition.replace(at, oldQuoted.size(), newQuoted);
            // Dropped before it is made again, because SQLite takes two index names differing in
            // case only for the same name.
            RawExec(connection, QStringLiteral("DROP INDEX ") + oldQuoted);
            RawExec(connection, definition);
        }
        return true;
    });
}

bool CopyAccessTable(const QString& sourceFile, const QString& sourceTable, const QString& targetFile,
                     const QString& targetTable, bool withRows)
{
    auto target = CreateADOConnection(targetFile);
    if (!target)
        return false;
    try {
        if (TableExistsInConnection(*target, targetTable))
            return false;
        if (!QFileInfo(sourceFile).isFile())
            throw EZrException(QStringLiteral("File not found: <") + sourceFile + u'>');
        // Created before any query on the source, so that it is destroyed after them.
        TAttachGuard guard{*target};
        QString schema = QStringLiteral("main");
        // Within one file the source is simply the main schema. Otherwise the source is attached
        // read-only, so copying can not change it.
        if (!SameFile(sourceFile, targetFile)) {
            RawExec(*target, QStringLiteral("ATTACH DATABASE ? AS jet_copy_src"),
                    {QUrl::fromLocalFile(QFileInfo(sourceFile).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                     QStringLiteral("?mode=ro")});
            // Set after ATTACH has succeeded, so a failed one is not followed by a DETACH.
            guard.Attached = true;
            schema = QStringLiteral("jet_copy_src");
        }
        const QVariantList def = RawColumn(
            *target, QStringLiteral("SELECT sql, name FROM %1.sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE").arg(schema),
            {sourceTable});
        if (def.isEmpty())
            throw EZrException(QStringLiteral("No table ") + sourceTable + QStringLiteral(" in ") + sourceFile);
        const QString sourceName = RawColumn(*target,
                                             QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name = ? "
                                                            "COLLATE NOCASE").arg(schema),
                                             {sourceTable}).value(0).toString();
        // Indexes made by CREATE INDEX, with their columns in order.
        QStringList indexes;
        QSqlQuery list(target->Database());
        if (!list.exec(QStringLiteral("PRAGMA %1.index_list(%2)").arg(schema, QuoteSQLIdentifier(sourceName))))
            ThrowSql(list.lastError(), QStringLiteral("index_list"));
        // The names are gathered first so that the listing is finished before each index is
        // queried in turn.
        std::vector<std::pair<QString, bool>> found;
        while (list.next())
            if (list.value(QStringLiteral("origin")).toString() == u"c")
                found.emplace_back(list.value(QStringLiteral("name")).toString(), list.value(QStringLiteral("unique")).toInt() != 0);
        list.finish();
        for (const auto& [name, unique] : found) {
            QSqlQuery info(target->Database());
            if (!info.exec(QStringLiteral("PRAGMA %1.index_xinfo(%2)").arg(schema, QuoteSQLIdentifier(name))))
                ThrowSql(info.lastError(), QStringLiteral("index_xinfo"));
            QStringList columns;
            while (info.next()) {
                // index_xinfo also lists columns that SQLite adds for finding the row, such as the
                // rowid; they are not part of the key.
                if (info.value(QStringLiteral("key")).toInt() == 0)
                    continue;
                QString col = QuoteSQLIdentifier(info.value(QStringLiteral("name")).toString());
                const QString coll = info.value(QStringLiteral("coll")).toString();
                // BINARY is SQLite's default and is left out. A NOCASE column in descending order
                // becomes its quoted name followed by COLLATE NOCASE DESC.
                if (!coll.isEmpty() && coll.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
                    col += QStringLiteral(" COLLATE ") + coll;
                if (info.value(QStringLiteral("desc")).toInt())
                    col += QStringLiteral(" DESC");
                columns << col;
            }
            const QString prefix = sourceName + u'.';
            // Takes the old table name off the index name so that JetIndexName can build the new
            // one from targetTable and the rest.
            const QString shortName = name.startsWith(prefix, Qt::CaseInsensitive) ? name.mid(prefix.size()) : name;
            indexes << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                           .arg(unique ? QStringLiteral("UNIQUE ") : QString(), QuoteSQLIdentifier(JetIndexName(targetTable, shortName)),
                                QuoteJetName(targetTable), columns.join(u','));
        }
        target->BeginTrans();
        try {
            RawExec(*target, RenameCreateTable(def.value(0).toString(), targetTable));
            if (withRows)
                RawExec(*target, QStringLiteral("INSERT INTO main.%1 SELECT * FROM %2.%3")
                                     .arg(QuoteJetName(targetTable), schema, QuoteSQLIdentifier(sourceName)));
            // Made after the rows are in, so each index is built once over the finished table. A
            // failure here takes back the table as well.
            for (const QString& ix : indexes)
                RawExec(*target, ix);
            target->CommitTrans();
        } catch (...) {
            target->RollbackTrans();
            throw;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void KeepExistingTables(const QString& filePath, QStringList& tableNames)
{
    auto c = CreateADOConnection(filePath);
    // If the file can not be opened, nothing counts as present and the caller's list ends up
    // empty.
    const QStringList present = c ? c->GetTableNames() : QStringList();
    // Runs backwards so that removing an entry does not shift those still to be checked.
    for (int i = tableNames.size() - 1; i >= 0; --i)
        if (!present.contains(tableNames[i], Qt::CaseInsensitive))
            tableNames.removeAt(i);
}

void CopyDatabaseFile(const QString& sourceFile, const QString& targetFile)
{
    if (!QFileInfo(sourceFile).isFile())
        throw EZrException(QStringLiteral("File not found: <") + sourceFile + u'>');
    // The copy grows under another name, so a failure during copying leaves an existing target as
    // it was.
    const QString temp = targetFile + QStringLiteral(".part");
    QFile::remove(temp);
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    QString error;
    int rc = openSqlite(QFile::encodeName(sourceFile).constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = openSqlite(QFile::encodeName(temp).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(src, BusyTimeoutMs);
        // The backup API reads through SQLite and so includes changes that are still in the
        // source's log, which copying the bare file would miss.
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b)
            rc = sqlite3_errcode(dst);
        else {
            do {
                // Copies up to 256 pages per call: OK means more are left, DONE ends the loop, and
                // a busy or locked database is tried again after 20 ms.
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(20);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            // backup_finish comes first in the condition because it must run after a failed step
            // too, to release the backup object.
            rc = sqlite3_backup_finish(b) == SQLITE_OK && rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(dst);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(dst, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    }
    // The messages live in the handles, so they are copied before these are closed.
    if (rc != SQLITE_OK)
        error = QString::fromUtf8(dst ? sqlite3_errmsg(dst) : src ? sqlite3_errmsg(src) : sqlite3_errstr(rc));
    sqlite3_close_v2(dst);
    sqlite3_close_v2(src);
    if (error.isEmpty()) {
        // The log and index of the former target must not be applied to the new contents.
        QFile::remove(targetFile + QStringLiteral("-wal"));
        QFile::remove(targetFile + QStringLiteral("-shm"));
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(targetFile).constData()) != 0)
            error = QStringLiteral("Can not write ") + targetFile;
    }
    if (!error.isEmpty()) {
        QFile::remove(temp);
        throw EZrException(error);
    }
}

TFieldType JetDeclaredTypeToFieldType(const QString& declaredType, int* size)
{
    const QString u = declaredType.trimmed().toUpper();
    // The size is set on every path: 0 for all types but VARCHAR. A null pointer means the caller
    // does not want it.
    if (size)
        *size = 0;
    if (u.startsWith(QLatin1String("VARCHAR"))) {
        if (size) {
            // For VARCHAR(50) the parentheses are at 7 and 10, and the 2 characters from position
            // 8 give 50. Without a length it is 255.
            const int a = u.indexOf(u'('), b = u.indexOf(u')');
            *size = (a > 0 && b > a) ? u.mid(a + 1, b - a - 1).trimmed().toInt() : 255;
        }
        return TFieldType::ftWideString;
    }
    if (u.startsWith(QLatin1String("TEXT")) || u.startsWith(QLatin1String("MEMO")))
        return TFieldType::ftMemo;
    if (u.startsWith(QLatin1String("YESNO")))
        return TFieldType::ftBoolean;
    // From here on the whole text must match. By prefix, DATE would also catch DATETIME.
    if (u == u"SMALLINT" || u == u"TINYINT")
        return TFieldType::ftSmallint;
    if (u == u"WORDINT")
        return TFieldType::ftWord;
    if (u == u"INTEGER")
        return TFieldType::ftInteger;
    if (u == u"FLOAT" || u == u"REAL" || u == u"DOUBLE")
        return TFieldType::ftFloat;
    if (u == u"CURRENCY")
        return TFieldType::ftCurrency;
    if (u == u"DECIMAL")
        return TFieldType::ftBCD;
    if (u == u"DATE")
        return TFieldType::ftDate;
    if (u == u"TIME")
        return TFieldType::ftTime;
    if (u == u"DATETIME")
        return TFieldType::ftDateTime;
    if (u == u"BLOB")
        return TFieldType::ftBlob;
    return TFieldType::ftUnknown;
}

std::vector<TZrFieldDef> GetFieldDefs(TZrConnection& connection, const QString& tableName)
{
    // The table's own text is needed because table_info does not tell whether a key is
    // AUTOINCREMENT.
    const QString sql = RawColumn(connection, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                                  {tableName}).value(0).toString();
    QSqlQuery q(connection.Database());
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteJetName(tableName))))
        ThrowSql(q.lastError(), QStringLiteral("table_info"));
    std::vector<TZrFieldDef> out;
    while (q.next()) {
        TZrFieldDef f;
        f.Name = q.value(QStringLiteral("name")).toString();
        const QString type = q.value(QStringLiteral("type")).toString();
        f.DataType = JetDeclaredTypeToFieldType(type, &f.Size);
        // pk is the column's place in the key counted from 1, and 0 outside it. SQLite permits
        // AUTOINCREMENT just on a single INTEGER key, so the word in the text can only concern
        // this column.
        if (q.value(QStringLiteral("pk")).toInt() == 1 && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 &&
            sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
            f.DataType = TFieldType::ftAutoInc;
        out.push_back(f);
    }
    return out;
}

TZrFieldDef GetFieldDef(TZrConnection& connection, const QString& tableName, const QString& fieldName)
{
    for (const TZrFieldDef& f : GetFieldDefs(connection, tableName))
        if (f.Name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    // Unlike GetFieldDefs, a missing table or field is an exception here.
    throw EZrException(QStringLiteral("No field ") + fieldName + QStringLiteral(" in ") + tableName);
}

QString FieldDefToJetType(const TZrFieldDef& field)
{
    static const std::pair<TFieldType, const char*> names[] = {
        {TFieldType::ftSmallint, "SMALLINT"}, {TFieldType::ftInteger, "INTEGER"},   {TFieldType::ftWord, "WORD"},
        {TFieldType::ftBoolean, "YESNO"},     {TFieldType::ftFloat, "FLOAT"},       {TFieldType::ftCurrency, "CURRENCY"},
        {TFieldType::ftDate, "DATE"},         {TFieldType::ftTime, "TIME"},         {TFieldType::ftDateTime, "DATETIME"},
        {TFieldType::ftAutoInc, "COUNTER"},   {TFieldType::ftBlob, "LONGBINARY"},   {TFieldType::ftGraphic, "LONGBINARY"},
    };
    // Both text types carry their length into the declaration: Size 50 gives VARCHAR(50).
    if (field.DataType == TFieldType::ftString || field.DataType == TFieldType::ftWideString)
        return QStringLiteral("VARCHAR(%1)").arg(field.Size);
    for (const auto& [type, name] : names)
        if (type == field.DataType)
            return QString::fromLatin1(name);
    // Types not in the list, ftMemo among them, are declared as MEMO.
    return QStringLiteral("MEMO");
}

QString FitTextToField(const TZrFieldDef& field, const QString& text)
{
    // Size 0 means no limit. With Size 3, "abcd" is cut to "abc"; the count is in QString's UTF-16
    // units.
    if (field.Size > 0 && text.size() > field.Size)
        return text.left(field.Size);
    return text;
}

namespace {

// rowid of the row keyField = keyValue, or -1.
int64_t RowIdOf(TZrConnection& c, const QString& table, const QString& keyField, const QVariant& keyValue)
{
    const QVariantList ids =
        RawColumn(c, QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(QuoteJetName(table), QuoteJetName(keyField)),
                  {ToJetValue(keyValue)});
    // No match and several matches both throw, so callers go on only with the rowid of one
    // definite row.
    if (ids.size() != 1)
        throw EZrException(QStringLiteral("No single row with ") + keyField + QStringLiteral(" = ") + keyValue.toString());
    return ids[0].toLongLong();
}

}  // namespace

bool LoadFileToBlob(TZrConnection& connection, const QString& tableName, const QString& blobField, const QString& keyField,
                    const QVariant& keyValue, const QString& filePath)
{
    sqlite3_blob* blob = nullptr;
    bool began = false;
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw EZrException(file.errorString());
        const qint64 size = file.size();
        // The blob functions take sizes and offsets as int, which limits a blob to 2,147,483,647
        // bytes here.
        if (size > std::numeric_limits<int>::max())
            throw EZrException(QStringLiteral("File too large for a blob"));
        const int64_t rowid = RowIdOf(connection, tableName, keyField, keyValue);
        // Keeps resizing and filling together: if reading fails, the rollback restores the
        // previous blob. In a caller's transaction that is left to the caller.
        if (!connection.InTransaction()) {
            connection.BeginTrans();
            began = true;
        }
        // Incremental writing can not change a blob's length, so it is first set to the file's
        // size with zeros. This has to precede opening the blob, since updating the row would
        // invalidate an open handle.
        RawExec(connection, QStringLiteral("UPDATE %1 SET %2 = zeroblob(?) WHERE rowid = ?").arg(QuoteJetName(tableName), QuoteJetName(blobField)),
                {size, qint64(rowid)});
        sqlite3* db = connection.Handle();
        if (sqlite3_blob_open(db, "main", tableName.toUtf8().constData(), blobField.toUtf8().constData(), rowid, 1, &blob) != SQLITE_OK)
            throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
        QByteArray buffer;
        qint64 offset = 0;
        // An empty file skips the loop and leaves a blob of length 0, which SaveFileFromBlob later
        // reports as no file.
        while (offset < size) {
            buffer = file.read(BlobBufferSize);
            // Nothing read before the announced size is reached means a read error or a file that
            // has become shorter; the blob would otherwise end in zeros.
            if (buffer.isEmpty())
                throw EZrException(QStringLiteral("Read error: ") + filePath);
            if (sqlite3_blob_write(blob, buffer.constData(), int(buffer.size()), int(offset)) != SQLITE_OK)
                throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
            offset += buffer.size();
        }
        // Closed before the commit and set to null so that the catch block does not close it a
        // second time.
        sqlite3_blob_close(blob);
        blob = nullptr;
        if (began)
            connection.CommitTrans();
        return true;
    } catch (const std::exception&) {
        if (blob)
            sqlite3_blob_close(blob);
        if (began && connection.InTransaction())
            connection.RollbackTrans();
        MSG(QStringLiteral("Error LoadFileToBlob"), QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
}

bool SaveFileFromBlob(TZrConnection& connection, const QString& tableName, const QString& blobField, const QString& keyField,
                      const QVariant& keyValue, const QString& filePath)
{
    sqlite3_blob* blob = nullptr;
    try {
        const int64_t rowid = RowIdOf(connection, tableName, keyField, keyValue);
        const QVariant length =
            RawColumn(connection, QStringLiteral("SELECT length(%1) FROM %2 WHERE rowid = ?").arg(QuoteJetName(blobField), QuoteJetName(tableName)),
                      {qint64(rowid)}).value(0);
        // NULL and a blob of length 0 are treated alike: there is no file to save, and the target
        // path is not touched.
        if (length.isNull() || length.toLongLong() == 0) {
            MSG(QStringLiteral("File for this field not found!"), QStringLiteral("Error!"), MB_ICONERROR, true);
            return false;
        }
        sqlite3* db = connection.Handle();
        if (sqlite3_blob_open(db, "main", tableName.toUtf8().constData(), blobField.toUtf8().constData(), rowid, 0, &blob) != SQLITE_OK)
            throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
        const int size = sqlite3_blob_bytes(blob);
        // QSaveFile writes to a temporary file and puts it in place at commit. On any earlier exit
        // an existing file at filePath keeps its contents.
        QSaveFile out(filePath);
        if (!out.open(QIODevice::WriteOnly))
            throw EZrException(out.errorString());
        QByteArray buffer(BlobBufferSize, Qt::Uninitialized);
        for (int offset = 0; offset < size;) {
            // The last piece is shorter: 2,500,000 bytes are read as two pieces of 1,048,576 and
            // one of 402,848.
            const int n = std::min(BlobBufferSize, size - offset);
            if (sqlite3_blob_read(blob, buffer.data(), n, offset) != SQLITE_OK)
                throw EZrException(QString::fromUtf8(sqlite3_errmsg(db)));
            if (out.write(buffer.constData(), n) != n)
                throw EZrException(out.errorString());
            offset += n;
        }
        sqlite3_blob_close(blob);
        blob = nullptr;
        // Errors held back during writing show up here, so success is reported only after the file
        // is in place.
        if (!out.commit())
            throw EZrException(out.errorString());
        return true;
    } catch (const std::exception&) {
        if (blob)
            sqlite3_blob_close(blob);
        MSG(QStringLiteral("Error SaveFileFromBlob"), QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
}
