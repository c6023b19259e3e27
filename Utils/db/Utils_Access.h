#pragma once
#include "Utils/core/ZrException.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
class QThread;
class TSqliteStatementCache;
struct sqlite3;

// The program's one database layer: the Access/Jet databases of the log and
// the reference data are SQLite files (under their own names) reached
// through QtSql's QSQLITE driver. Callers write Jet SQL; TZrQuery and
// TZrConnection::Execute translate it (Utils_JetSql.h). Booleans are stored
// as Jet's -1 and 0, dates and times as TDateTime day numbers (REAL).
//
// A connection belongs to the thread that created it: every thread opens
// its own. Using it from another thread throws.

// Field types of a data set's field definitions, as the Jet type map knows
// them.
enum class TFieldType {
    ftUnknown, ftString, ftWideString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
    ftDate, ftTime, ftDateTime, ftAutoInc, ftBlob, ftGraphic, ftMemo, ftFmtMemo, ftLargeint, ftBCD
};

struct TZrFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;  // characters of a string field, else 0
};

class TZrConnection {
public:
    TZrConnection();
    ~TZrConnection();
    TZrConnection(const TZrConnection&) = delete;
    TZrConnection& operator=(const TZrConnection&) = delete;

    // How a connection reads its file: page by page, or with the read-ahead
    // of SqliteReadAhead.h, for a connection that walks large tables in key
    // order (a statistics scan).
    enum class TReads { Plain, ReadAhead };
    // Opens an existing database file; throws EZrException when it is
    // missing or is not a database. OpenADOConnection is the reporting form.
    void Open(const QString& filePath, TReads reads = TReads::Plain);
    void Close();
    bool Connected() const;
    const QString& FileName() const { return FFileName; }

    // Runs one Jet SQL statement with named parameters (":Name" in the
    // text, "Name" or ":Name" as the key); the number of rows changed.
    int Execute(const QString& jetSql, const QVariantMap& params = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant ExecuteScalar(const QString& jetSql, const QVariantMap& params = {});
    // Jet SQL as SQLite runs it here ("FROM t IN 'file'" attaches the file).
    QString Translate(const QString& jetSql);

    QStringList GetTableNames();
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return FInTransaction; }

    sqlite3* Handle() const;
    // Prepared statements kept for the connection's life: for statements
    // run again and again on it (a stored QSO read back after each save).
    // Finalised when the connection closes.
    TSqliteStatementCache& Statements();
    QString ConnectionName() const { return FName; }
    QSqlDatabase Database() const;  // for models that take a QSqlDatabase
    void CheckThread() const;

private:
    QString AttachSchema(const QString& filePath);
    QString FName;
    QString FFileName;
    QThread* FThread;
    bool FInTransaction = false;
    std::map<QString, QString> FAttached;  // canonical file path -> schema name
    std::unique_ptr<TSqliteStatementCache> FStatements;
};

// One statement on a connection: Jet SQL in, values bound by name, rows out.
class TZrQuery {
public:
    explicit TZrQuery(TZrConnection& connection);
    ~TZrQuery();
    TZrQuery(const TZrQuery&) = delete;
    TZrQuery& operator=(const TZrQuery&) = delete;

    void SetSQL(const QString& jetSql);  // translates and prepares; throws
    void Bind(const QString& name, const QVariant& value);
    void Bind(const QVariantMap& params);
    void Exec();  // throws EZrException with the database's message
    bool Next();
    QVariant Value(int column) const;
    QVariant Value(const QString& field) const;
    int FieldCount() const;
    QString FieldName(int column) const;
    int RowsAffected() const;
    void Close();
    QSqlQuery& Query() { return *FQuery; }

private:
    TZrConnection& FConnection;
    std::unique_ptr<QSqlQuery> FQuery;
    QString FSql;
};

// A value as the layer stores it: Booleans -1/0, dates and times as day
// numbers; anything else unchanged.
QVariant ToJetValue(const QVariant& value);

// --- Jet database routines -------------------------------------------------

QString GetJetConnectionString(const QString& filePath);
// The Data Source of a Jet connection string, or the text itself when it
// is a plain path.
QString JetConnectionStringFile(const QString& connectionString);

bool OpenADOConnection(TZrConnection& connection, const QString& filePath);
std::unique_ptr<TZrConnection> CreateADOConnection(const QString& filePath);
// An empty database file; errorText empty on success.
void CreateAccessDatabase(const QString& filePath, QString& errorText);
// Writes what the connection holds in its write-ahead log into the file.
void RefreshJetCache(TZrConnection& connection);
// Compacts into a temporary file and renames it over the original; a file
// that another connection holds open is left alone. True when compacted.
bool CompactDatabase(const QString& filePath, TZrConnection* connection, bool reopen);
// True when a tenth or more of the database's pages lie on its free list,
// what a compaction gives back; false for a file with fewer free pages or
// one that cannot be read (the shut-down then skips the compaction). Asks
// the connection when it is open (it sees its own write-ahead log), else
// reads the file.
bool CompactionWorthwhile(const QString& filePath, TZrConnection* connection);

// Jet's "ALTER TABLE t ALTER COLUMN c type" (Execute runs it through here):
// the table made again with the column's new type, keeping rows, indexes
// and the counter. Throws EZrException; a failure changes nothing.
void AlterJetColumn(TZrConnection& connection, const QString& tableName, const QString& fieldName, const QString& jetType);
bool TableExistsInConnection(TZrConnection& connection, const QString& tableName);
bool TableExistsInFile(const QString& filePath, const QString& tableName);
// Creates table(key COUNTER PRIMARY KEY, fieldList) and its index
// statements (one per line) when the table does not exist. True when made.
bool CreateTableWithCounterKey(const QString& filePath, const QString& tableName, const QString& keyFieldName,
                               const QString& indexStatements, const QString& fieldList);
// The same statements on an open connection, in the caller's transaction;
// throws on a failure.
void CreateTableWithCounterKeyOn(TZrConnection& connection, const QString& tableName, const QString& keyFieldName,
                                 const QString& indexStatements, const QString& fieldList);
bool DropTable(const QString& filePath, const QString& tableName);
// Runs `body` in a transaction of its own, committed when body gives true
// and rolled back when it gives false or throws (the exception goes on);
// while the caller's transaction is open, in that one, which the caller
// ends. Gives body's result.
bool RunInTransaction(TZrConnection& connection, const std::function<bool()>& body);
// Renames a table and its own indexes (stored as "old.x", which become
// "new.x"), in one transaction (the caller's, when one is open). Names
// compare without case, as SQLite's do: a change of case alone is a rename
// too. Throws EZrException; a failure changes nothing.
void RenameJetTable(TZrConnection& connection, const QString& oldName, const QString& newName);
// Copies a table's definition, indexes and (with rows) its rows; nothing
// when the target table exists. True when copied.
bool CopyAccessTable(const QString& sourceFile, const QString& sourceTable, const QString& targetFile,
                     const QString& targetTable, bool withRows);
void KeepExistingTables(const QString& filePath, QStringList& tableNames);

// A consistent copy of a database file, open or not (SQLite's online
// backup, so the write-ahead log is included). Throws EZrException.
void CopyDatabaseFile(const QString& sourceFile, const QString& targetFile);

std::vector<TZrFieldDef> GetFieldDefs(TZrConnection& connection, const QString& tableName);
TZrFieldDef GetFieldDef(TZrConnection& connection, const QString& tableName, const QString& fieldName);
QString FieldDefToJetType(const TZrFieldDef& field);
TFieldType JetDeclaredTypeToFieldType(const QString& declaredType, int* size = nullptr);
QString FitTextToField(const TZrFieldDef& field, const QString& text);

// The blob field of one row (found by keyField = keyValue), streamed in
// 1 MiB pieces. Report failures by MSG as the routines of the Jet layer.
bool LoadFileToBlob(TZrConnection& connection, const QString& tableName, const QString& blobField,
                    const QString& keyField, const QVariant& keyValue, const QString& filePath);
bool SaveFileFromBlob(TZrConnection& connection, const QString& tableName, const QString& blobField,
                      const QString& keyField, const QVariant& keyValue, const QString& filePath);

// Test hook: runs between writing the compacted copy and renaming it over
// the original; an exception thrown there fails the compaction.
// Seam. Empty: nothing runs.
void SetCompactFaultHook(std::function<void()> hook);
