/*
 * Builds test logs in two steps: MakeTestLogDatabase creates the file and its tables, then
 * AddTestQsos inserts rows into one of them. Each opens its own local connection, so only the path
 * and the log name link the two calls. The confirmation flags depend on one shared order, that of
 * ConfirmationKinds, which gives both the bit positions in a QSO and the columns they are written
 * to.
 */
#pragma once
// What the award tests share: a log database with log tables of the real
// layout, QSOs written into them, and an awards database.
#include "log/LogFields.h"
#include "awards/AwardsBase.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <vector>

// One QSO of a test log; flags: bit i sent flag i (P L E C H R), bit 6 + i
// received flag i (P L E C H V U11 ... U20).
struct TTestQso {
    QString Call = QStringLiteral("K1ABC");
    QString Country, WWLoc, State, County, User1, P150C, Prefix;
    QVariant WAZ, ITU;  // null unless set
    QString BandADIF = QStringLiteral("20M");
    QString Mode = QStringLiteral("CW");
    QString Operator, PropagationMode, Continent;
    double DateQSO = 45000;
    // For example, 129 is bit 0 plus bit 7, which sets QSLS (sent, index 0) and LoTWR (received,
    // index 7 - 6 = 1).
    uint32_t Flags = 0;
};

// The position in this list is the bit number in TTestQso::Flags, so the sent fields must come
// before the received ones.
inline QStringList TestFlagFields()
{
    QStringList out;
    const TConfirmationKind* k = ConfirmationKinds();
    for (int i = 0; i < AwardSentFlagCount; ++i)
        out << QLatin1String(k[i].SentField);
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        out << QLatin1String(k[i].ReceivedField);
    return out;
}

// A log database file with the given log tables, the Bands and Modes tables
// beside them.
inline void MakeTestLogDatabase(const QString& path, const QStringList& logs)
{
    // Has to run before LogFieldTable is read for the column definitions below.
    InitLogFieldTable();
    QString error;
    CreateAccessDatabase(path, error);
    // A failed ASSERT returns only from this function, which must be void for it; the calling test
    // carries on unless it checks for a fatal failure.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TZrConnection c;
    c.Open(path);
    QStringList columns;
    const TFieldTag* t = LogFieldTable();
    // Starts at 1 because the key column is written by hand in the CREATE TABLE below. Name and
    // type are joined directly, so the type text has to bring its own separating blank.
    for (int i = 1; i < LogFieldCountConst; ++i)
        columns << t[i].FieldName + LogFieldJetType(t[i]);
    for (const QString& log : logs)
        c.Execute(QStringLiteral("CREATE TABLE ") + BracketJetName(log) + QStringLiteral(" (KeyField COUNTER PRIMARY KEY, ") +
                  columns.join(QStringLiteral(", ")) + QStringLiteral(")"));
    c.Execute(QStringLiteral("CREATE TABLE Bands (Id COUNTER PRIMARY KEY, BandADIF VARCHAR(10))"));
    c.Execute(QStringLiteral("CREATE TABLE Modes (Id COUNTER PRIMARY KEY, Mode VARCHAR(20))"));
}

inline void AddTestQsos(const QString& path, const QString& log, const std::vector<TTestQso>& qsos)
{
    TZrConnection c;
    c.Open(path);
    const QStringList flags = TestFlagFields();
    // One transaction covers all the rows, and the commit is reached only if every insert
    // succeeded.
    c.BeginTrans();
    TZrQuery q(c);
    // The flag names serve twice, as columns and as parameters with a colon in front, so both
    // lists keep the same order.
    q.SetSQL(QStringLiteral("INSERT INTO ") + BracketJetName(log) +
             QStringLiteral(" (Call, DateQSO, BandADIF, Mode, Country, WAZ, ITU, WWLoc, State, County, User1, Operator, "
                            "PropagationMode, Continent, P150C, Prefix, ") +
             flags.join(u',') + QStringLiteral(") VALUES (:Call, :DateQSO, :BandADIF, :Mode, :Country, :WAZ, :ITU, :WWLoc, :State, ") +
             QStringLiteral(":County, :User1, :Operator, :PropagationMode, :Continent, :P150C, :Prefix, :") + flags.join(QStringLiteral(", :")) +
             u')');
    // The statement is reused for each QSO, and every parameter is bound again, so no value
    // carries over from the previous row.
    for (const TTestQso& s : qsos) {
        q.Bind(QStringLiteral("Call"), s.Call);
        q.Bind(QStringLiteral("DateQSO"), s.DateQSO);
        q.Bind(QStringLiteral("BandADIF"), s.BandADIF);
        q.Bind(QStringLiteral("Mode"), s.Mode);
        q.Bind(QStringLiteral("Country"), s.Country);
        q.Bind(QStringLiteral("WAZ"), s.WAZ);
        q.Bind(QStringLiteral("ITU"), s.ITU);
        q.Bind(QStringLiteral("WWLoc"), s.WWLoc);
        q.Bind(QStringLiteral("State"), s.State);
        q.Bind(QStringLiteral("County"), s.County);
        q.Bind(QStringLiteral("User1"), s.User1);
        q.Bind(QStringLiteral("Operator"), s.Operator);
        q.Bind(QStringLiteral("PropagationMode"), s.PropagationMode);
        q.Bind(QStringLiteral("Continent"), s.Continent);
        q.Bind(QStringLiteral("P150C"), s.P150C);
        q.Bind(QStringLiteral("Prefix"), s.Prefix);
        for (int i = 0; i < flags.size(); ++i)
            q.Bind(flags[i], bool(s.Flags & (1u << i)));
        q.Exec();
    }
    q.Close();
    c.CommitTrans();
}

// Makes rows for an award with a single field: one per value, in the given order, with the other
// two criteria null.
inline std::vector<TAwardRow> TestAwardRows(const QStringList& firstValues)
{
    std::vector<TAwardRow> rows;
    for (const QString& v : firstValues)
        rows.push_back({v, QString(), QString()});
    return rows;
}
