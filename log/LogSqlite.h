#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <map>
#include <memory>

class TZrConnection;
struct sqlite3;
struct sqlite3_stmt;

// Prepared statements straight on a connection's SQLite handle, for the log
// data set and its position index: a page of the log or a million posts
// would spend most of their time in QtSql's per-value wrapping. The text is
// Jet SQL, translated by the connection as every other statement is.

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
    // One step: true while a row is there. Throws EZrException on an error
    // (the statement is reset, so a failed write changes nothing).
    bool Step();
    void Reset();  // ends the run and clears the bindings
    QVariant Value(int column) const { return SqliteColumnValue(FStmt, column); }
    int ColumnCount() const;
    QString ColumnName(int column) const;
    sqlite3_stmt* Handle() const { return FStmt; }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
    QString FSql;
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
