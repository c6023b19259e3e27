// The kept keys of a filtered view against the plain condition on a real
// SQLite log of 8,000 rows: conditions the planner reads through an index
// search, the ways taken past the step bound (a covering index, the table),
// and the rows they keep.
#include "LogTestTable.h"
#include "log/dataset/LogViewKeys.h"
#include "Utils/db/SqliteStatement.h"
#include <QStringList>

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
    void Exec(const char* sql) { ASSERT_TRUE(SqliteExecute(Log.Connection->Handle(), sql)) << sql; }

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
    QList<qint64> Filled(const QString& where, const QVariantMap& params, TLogConditionWay& read)
    {
        Exec("DELETE FROM temp.ViewKeys");
        read = FillLogViewKeys(Read(Select(), where, params), "ViewKeys");
        return Keys("SELECT k FROM temp.ViewKeys ORDER BY k", {});
    }
    TLogConditionRead Read(const QString& select, const QString& where, const QVariantMap& params)
    {
        TLogConditionRead read;
        read.Db = Log.Connection->Handle();
        read.Table = "Log";
        read.Select = Log.Connection->Translate(select);
        read.SelectWhere = Log.Connection->Translate(select + " WHERE (" + where + ')');
        read.Bind = [params](TSqliteStatement& q) { q.Bind(params); };
        return read;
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
        TLogConditionWay Read;
    };
    const Case cases[] = {
        {"two bands, a mode, a wide period", bands + " AND " + modes + " AND " + Period,
         with(wide, {{"FilterBands", R"(["20M","40M"])"}, {"FilterModes", R"(["CW"])"}}), TLogConditionWay::Covering},
        {"one band, the whole log's days", bands + " AND " + Period, with(whole, {{"FilterBands", R"(["20M"])"}}),
         TLogConditionWay::Covering},
        {"several bands and modes", bands + " AND " + modes + " AND " + Period,
         with(wide, {{"FilterBands", R"(["20M","40M","15M",""])"}, {"FilterModes", R"(["CW","SSB","FT8"])"}}), TLogConditionWay::Covering},
        {"nothing passes", bands + " AND " + Period, with(wide, {{"FilterBands", R"(["2M"])"}}), TLogConditionWay::Covering},
        {"with a search of the call", "(Call LIKE :c) AND " + modes + " AND " + Period,
         with(wide, {{"c", "UA%"}, {"FilterModes", R"(["CW"])"}}), TLogConditionWay::Covering},
        {"a subquery of the log", "Call IN (SELECT Call FROM Log WHERE WAZ = 7) AND " + Period, wide, TLogConditionWay::Covering},
        {"a column no index holds", List("WAZ", "FilterWAZ") + " AND " + Period, with(wide, {{"FilterWAZ", "[1,2,3,5,8,13,21,34]"}}),
         TLogConditionWay::Scan},
        {"every row, dates missing too, through an OR of two searches", "(DateQSO >= :BeginDateQSO OR DateQSO IS NULL) AND WAZ >= 0",
         whole, TLogConditionWay::Scan},
        {"one day: the search itself", bands + " AND " + Period, with(oneDay, {{"FilterBands", R"(["20M","40M"])"}}),
         TLogConditionWay::Planned},
        {"a covering read of the date index: as planned", Period, wide, TLogConditionWay::Planned},
        {"a covering search of the statistic index: as planned", List("Country", "FilterCountries") + " AND " + bands + " AND " + Period,
         with(wide, {{"FilterCountries", R"(["UA"])"}, {"FilterBands", R"(["20M","40M"])"}}), TLogConditionWay::Planned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QList<qint64> plain = Plain(c.Where, c.Params);
        TLogConditionWay read{};
        EXPECT_EQ(Filled(c.Where, c.Params, read), plain);
        EXPECT_EQ(int(read), int(c.Read));
    }
    // The cases reach their edges: empty, a few, most and all rows.
    EXPECT_TRUE(Plain(cases[3].Where, cases[3].Params).isEmpty());
    EXPECT_GT(Plain(cases[8].Where, cases[8].Params).size(), 0);
    EXPECT_LT(Plain(cases[8].Where, cases[8].Params).size(), 10);
    EXPECT_EQ(Plain(cases[7].Where, cases[7].Params).size(), Rows);
}

// A read of several columns takes the same ways and finds the same rows
// with the same values; a search that gives way starts its rows again.
TEST_F(LogViewKeysFixture, ARowReadOfSeveralColumnsFindsTheRowsOfThePlainCondition)
{
    const QString select = QStringLiteral("SELECT [KeyField], [Call], [BandADIF], [DateQSO] FROM [Log]");
    const QVariantMap wide{{"BeginDateQSO", 46000.0}, {"EndDateQSO", 46999.0}, {"FilterBands", R"(["20M","40M",""])"}};
    auto text = [](const TSqliteStatement& q) {
        QStringList values;
        for (int i = 0; i < q.ColumnCount(); ++i)
            values << (q.IsNull(i) ? QStringLiteral("null") : q.Value(i).toString());
        return values.join(u'|');
    };
    const struct {
        QString Where;
        TLogConditionWay Way;
        int AtLeast;
    } cases[] = {{List("BandADIF", "FilterBands") + " AND " + Period, TLogConditionWay::Covering, 500},
                 {"WAZ > 3 AND " + Period, TLogConditionWay::Scan, 500},
                 {Period, TLogConditionWay::Covering, 500},
                 {"DateQSO = 45908", TLogConditionWay::Planned, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Where.toStdString());
        QStringList plain;
        {
            TSqliteStatement q(Log.Connection->Handle(), Log.Connection->Translate(select + " WHERE (" + c.Where + ')'));
            q.Bind(wide);
            while (q.Step())
                plain << text(q);
        }
        QStringList rows;
        int restarts = 0;
        const TLogConditionWay way = ReadLogConditionRows(
            Read(select, c.Where, wide), [&](const TSqliteStatement& q) { rows << text(q); },
            [&] {
                rows.clear();
                ++restarts;
            });
        EXPECT_EQ(int(way), int(c.Way));
        EXPECT_EQ(restarts, c.Way == TLogConditionWay::Planned ? 0 : 1);
        plain.sort();
        rows.sort();
        EXPECT_EQ(rows, plain);
        EXPECT_GE(plain.size(), c.AtLeast);
    }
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
    TLogConditionWay read{};
    const QList<qint64> first = Filled(where, params, read);
    ASSERT_EQ(int(read), int(TLogConditionWay::Covering));
    EXPECT_TRUE(Log.Connection->InTransaction());
    EXPECT_EQ(first, Plain(where, params));
    EXPECT_TRUE(first.contains(Rows + 1));
    Log.Connection->CommitTrans();
    EXPECT_EQ(Log.CountRows(), Rows + 1);
    EXPECT_EQ(Filled(where, params, read), first);

    const QVariantMap bad{{"BeginDateQSO", 45000.0}, {"EndDateQSO", 47999.0}, {"FilterBands", "not a list"}};
    EXPECT_THROW(Filled(where, bad, read), EZrException);
}
