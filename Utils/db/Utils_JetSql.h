#pragma once
#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

// The Jet SQL dialect that the program's callers write, turned into SQLite
// once, here. A pure function of the text: what it accepts is listed in
// docs/architecture.md (Databases). Throws EZrException on what it cannot
// translate.
//
// `attach` resolves the file of a "FROM t IN 'file'" clause to the schema
// name under which the connection has attached it; without it such a
// clause is refused.
using TJetAttachResolver = std::function<QString(const QString& filePath)>;
QString TranslateJetSQL(const QString& jetSql, const TJetAttachResolver& attach = {});

// A Jet date-time literal's content ("3/15/2024 13:05:00", "2024-03-15")
// as a day number; false when it is not a date.
bool ParseJetDateLiteral(const QString& text, double& value);

// Declared SQLite type of a Jet column type ("VARCHAR", size 10 and the
// like); empty when the name is not a Jet type. Text types get TEXT
// affinity and Jet's case-insensitive comparison.
QString JetTypeToSQLite(const QString& jetType, int size, bool hasSize);

// Registers the Jet functions (CLng, CDbl, CInt, Int, Fix, Str, Val, Len,
// LEFT, RIGHT, Mid, UCase, LCase, Nz, Hour, Minute, Second, Year, Month,
// Day, Format, Now, Date) on a connection.
void RegisterJetFunctions(sqlite3* db);
// The names of the functions RegisterJetFunctions adds, once each.
QStringList JetFunctionNames();

// Validated identifier, quoted for SQLite: the name in double quotes with
// inner ones doubled. Throws EZrException on a name Jet would refuse
// (empty, leading blank, control characters, ".", "!", "`", "[", "]",
// longer than 64 characters).
QString QuoteJetName(const QString& name);
bool IsValidJetName(const QString& name);
// The same name in Jet's own brackets, for Jet SQL text.
QString BracketJetName(const QString& name);
// Any name in double quotes, inner ones doubled, without the Jet checks.
QString QuoteSQLIdentifier(const QString& name);
// The SQLite name of Jet index `index` of table `table`: Jet names indexes
// per table, SQLite per file.
inline QString JetIndexName(const QString& table, const QString& index) { return table + u'.' + index; }

// A text value as a quoted SQL literal (single quotes, inner ones doubled).
QString QuotedSQLText(const QString& value);
