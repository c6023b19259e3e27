// The kept keys of a filtered view against the plain condition on a real
// SQLite log of 8,000 rows: conditions the planner reads through an index
// search, the ways taken past the step bound (a covering index, the table),
// and the rows they keep.
#include "LogTestTable.h"
#include "log/LogViewKeys.h"
#include "Utils/db/SqliteStatement.h"
#include <QStringList>
#include <sqlite3.h>

namespace {

constexpr int Rows = 8000;

struct LogViewKeysFixture : ::testing::Test {
    TLogTestTable Log;

    void SetUp() override
    {
        // Dates over 3,000 days out of key order (a few missing), bands and
        // modes in both cases, empty and missing, and WAZ, which no index
        // holds. As the log's statistic index does, the last index covers
        // the band, mode, period and call conditions behind a column they
        // leave open.
        Exec("ALTER TABLE Log ADD COLUMN Country TEXT COLLATE NOCASE");
        Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) "
             "INSERT INTO Log (Country, Call, DateQSO, TimeQSO, BandADIF, Mode, QSLR, WAZ) SELECT "
             "CASE WHEN i % 11 = 0 THEN NULL WHEN i % 3 = 0 THEN 'DL' ELSE 'UA' END, "
             "CASE WHEN i % 3 = 0 THEN 'DL' || (i % 50) ELSE 'UA' || (i % 300) END, "
             "CASE WHEN i % 97 = 0 THEN NULL ELSE 45000 + (i * 7919) % 3000 END, "
             "(i % 1440) / 1440.0, "
             "CASE i % 7 WHEN 0 THEN '20M' WHEN 1 THEN '40M' WHEN 2 THEN '20m' WHEN 3 THEN '15M' WHEN 4 THEN NULL WHEN 5 THEN '' "
             "ELSE '80M' END, "
             "CASE i % 5 WHEN 0 THEN 'CW' WHEN 1 THEN 'cw' WHEN 2 THEN 'SSB' WHEN 3 THEN 'FT8' ELSE NULL END, "
             "-(i % 2), i % 40 FROM n");
        Exec("CREATE INDEX Stat_ind ON Log (Country, BandADIF, Mode, DateQSO, Call, QSLR)");
        Exec("CREATE TEMP TABLE ViewKeys (k INTEGER PRIMARY KEY)");
    }
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(Log.Connection->Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    QList<qint64> Keys(const QString& sqliteSql, const QVariantMap& params)
    {
        TSqliteStatement q(Log.Connection->Handle(), sqliteSql);
        q.Bind(params);
        QList<qint64> out;
        while (q.Step())
            out << q.Int64(0);
        return out;
    }
    QString Select() { return QStringLiteral("SELECT [KeyField] FROM [Log]"); }
    QList<qint64> Plain(const QString& where, const QVariantMap& params)
    {
        return Keys(Log.Connection->Translate(Select() + " WHERE (" + where + ") ORDER BY 1"), params);
    }
    QList<qint64> Filled(const QString& where, const QVariantMap& params, TLogViewKeysRead& read)
    {
        Exec("DELETE FROM temp.ViewKeys");
        TLogViewKeysFill fill;
        fill.Db = Log.Connection->Handle();
        fill.ViewTable = "ViewKeys";
        fill.Table = "Log";
        fill.Select = Log.Connection->Translate(Select());
        fill.SelectWhere = Log.Connection->Translate(Select() + " WHERE (" + where + ')');
        fill.Bind = [&](TSqliteStatement& q) { q.Bind(params); };
        read = FillLogViewKeys(fill);
        return Keys("SELECT k FROM temp.ViewKeys ORDER BY k", {});
    }
};

QString List(const char* field, const char* param) { return QString::fromLatin1(field) + " IN (SELECT value FROM json_each(:" + param + "))"; }

const QString Period = QStringLiteral("(DateQSO >= :BeginDateQSO) AND (DateQSO <= :EndDateQSO)");

}  // namespace

TEST_F(LogViewKeysFixture, EveryWayKeepsTheRowsOfThePlainCondition)
{
    const QString bands = List("BandADIF", "FilterBands"), modes = List("Mode", "FilterModes");
    // A third of the days, the whole log's days to the bound, one day.
    const QVariantMap wide{{"BeginDateQSO", 46000.0}, {"EndDateQSO", 46999.0}};
    const QVariantMap whole{{"BeginDateQSO", 45000.0}, {"EndDateQSO", 47999.0}};
    const QVariantMap oneDay{{"BeginDateQSO", 45908.0}, {"EndDateQSO", 45908.0}};
    auto with = [](QVariantMap m, const QVariantMap& more) {
        m.insert(more);
        return m;
    };
    struct Case {
        const char* Name;
        QString Where;
        QVariantMap Params;
        TLogViewKeysRead Read;
    };
    const Case cases[] = {
        {"two bands, a mode, a wide period", bands + " AND " + modes + " AND " + Period,
         with(wide, {{"FilterBands", R"(["20M","40M"])"}, {"FilterModes", R"(["CW"])"}}), TLogViewKeysRead::Covering},
        {"one band, the whole log's days", bands + " AND " + Period, with(whole, {{"FilterBands", R"(["20M"])"}}),
         TLogViewKeysRead::Covering},
        {"several bands and modes", bands + " AND " + modes + " AND " + Period,
         with(wide, {{"FilterBands", R"(["20M","40M","15M",""])"}, {"FilterModes", R"(["CW","SSB","FT8"])"}}), TLogViewKeysRead::Covering},
        {"nothing passes", bands + " AND " + Period, with(wide, {{"FilterBands", R"(["2M"])"}}), TLogViewKeysRead::Covering},
        {"with a search of the call", "(Call LIKE :c) AND " + modes + " AND " + Period,
         with(wide, {{"c", "UA%"}, {"FilterModes", R"(["CW"])"}}), TLogViewKeysRead::Covering},
        {"a subquery of the log", "Call IN (SELECT Call FROM Log WHERE WAZ = 7) AND " + Period, wide, TLogViewKeysRead::Covering},
        {"a column no index holds", List("WAZ", "FilterWAZ") + " AND " + Period, with(wide, {{"FilterWAZ", "[1,2,3,5,8,13,21,34]"}}),
         TLogViewKeysRead::Scan},
        {"every row, dates missing too, through an OR of two searches", "(DateQSO >= :BeginDateQSO OR DateQSO IS NULL) AND WAZ >= 0",
         whole, TLogViewKeysRead::Scan},
        {"one day: the search itself", bands + " AND " + Period, with(oneDay, {{"FilterBands", R"(["20M","40M"])"}}),
         TLogViewKeysRead::Planned},
        {"a covering read of the date index: as planned", Period, wide, TLogViewKeysRead::Planned},
        {"a covering search of the statistic index: as planned", List("Country", "FilterCountries") + " AND " + bands + " AND " + Period,
         with(wide, {{"FilterCountries", R"(["UA"])"}, {"FilterBands", R"(["20M","40M"])"}}), TLogViewKeysRead::Planned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QList<qint64> plain = Plain(c.Where, c.Params);
        TLogViewKeysRead read{};
        EXPECT_EQ(Filled(c.Where, c.Params, read), plain);
        EXPECT_EQ(int(read), int(c.Read));
    }
    // The cases reach their edges: empty, a few, most and all rows.
    EXPECT_TRUE(Plain(cases[3].Where, cases[3].Params).isEmpty());
    EXPECT_GT(Plain(cases[8].Where, cases[8].Params).size(), 0);
    EXPECT_LT(Plain(cases[8].Where, cases[8].Params).size(), 10);
    EXPECT_EQ(Plain(cases[7].Where, cases[7].Params).size(), Rows);
}

// The bound stops a read, never a write: SQLite would undo an interrupted
// write with the whole transaction it is in. Rows not yet committed are
// kept and found; a second fill finds the same; a failure of the condition
// is raised as before.
TEST_F(LogViewKeysFixture, TheBoundStopsAReadOnlyAndFailuresStayFailures)
{
    const QString where = List("BandADIF", "FilterBands") + " AND " + Period;
    const QVariantMap params{{"BeginDateQSO", 45000.0}, {"EndDateQSO", 47999.0}, {"FilterBands", R"(["20M"])"}};
    Log.Connection->BeginTrans();
    Log.Connection->Execute("INSERT INTO Log (Call, DateQSO, BandADIF) VALUES ('R1NEW', 46000, '20M')");
    TLogViewKeysRead read{};
    const QList<qint64> first = Filled(where, params, read);
    ASSERT_EQ(int(read), int(TLogViewKeysRead::Covering));
    EXPECT_TRUE(Log.Connection->InTransaction());
    EXPECT_EQ(first, Plain(where, params));
    EXPECT_TRUE(first.contains(Rows + 1));
    Log.Connection->CommitTrans();
    EXPECT_EQ(Log.CountRows(), Rows + 1);
    EXPECT_EQ(Filled(where, params, read), first);

    const QVariantMap bad{{"BeginDateQSO", 45000.0}, {"EndDateQSO", 47999.0}, {"FilterBands", "not a list"}};
    EXPECT_THROW(Filled(where, bad, read), EZrException);
}
