#include "LogTestTable.h"
#include "Utils/tests/support/TestSupport.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/SqliteStatement.h"
#include <QDate>
#include <QStringList>
#include <sqlite3.h>

namespace {

struct ZrDataSetFixture : ::testing::Test {
    TLogTestTable Log;
    TZrDataSet DataSet{*Log.Connection};
    QStringList Events;

    void Record()
    {
        auto note = [this](const char* name) { return [this, name](TZrDataSet&) { Events << QString::fromLatin1(name); }; };
        DataSet.OnNewRecord = note("OnNewRecord");
        DataSet.BeforePost = [this](TZrDataSet& d) { Events << QStringLiteral("BeforePost:%1").arg(int(d.State())); };
        DataSet.AfterPost = [this](TZrDataSet& d) { Events << QStringLiteral("AfterPost:%1").arg(int(d.State())); };
        DataSet.BeforeDelete = note("BeforeDelete");
        DataSet.AfterDelete = note("AfterDelete");
        DataSet.BeforeScroll = note("BeforeScroll");
        DataSet.AfterScroll = [this](TZrDataSet& d) { Events << QStringLiteral("AfterScroll:") + d.Value("Call").toString(); };
        DataSet.AfterOpen = note("AfterOpen");
        DataSet.SetFieldOnChange("Call", [this](TZrDataSet& d, int field) { Events << "Change:" + d.Value(field).toString(); });
    }
    QStringList Take()
    {
        QStringList out = Events;
        Events.clear();
        return out;
    }
    void RawExec(const char* sql) { ASSERT_TRUE(SqliteExecute(Log.Connection->Handle(), sql)) << sql; }
};

}  // namespace

TEST_F(ZrDataSetFixture, EventsRunInTheOrderOfInsertEditDeleteAndScroll)
{
    Log.AddRow("AA1A", 45000, 0.5);
    Record();
    DataSet.Open(TLogTestTable::Parts());
    EXPECT_EQ(Take(), (QStringList{"AfterOpen", "AfterScroll:AA1A"}));

    DataSet.Insert();
    DataSet.SetValue("Call", "BB2B");
    DataSet.SetValue("DateQSO", 45001);
    DataSet.Post();
    EXPECT_EQ(Take(), (QStringList{"BeforeScroll", "OnNewRecord", "AfterScroll:", "Change:BB2B", "BeforePost:3", "AfterPost:1"}));
    EXPECT_EQ(DataSet.RecNo(), 2);

    DataSet.Edit();
    DataSet.SetValue("Call", "CC3C");
    DataSet.Post();
    EXPECT_EQ(Take(), (QStringList{"Change:CC3C", "BeforePost:2", "AfterPost:1"}));

    // A move while editing posts first; a move past the end does not scroll.
    DataSet.First();
    DataSet.Edit();
    DataSet.SetValue("Mode", "SSB");
    DataSet.Next();
    EXPECT_EQ(Take(), (QStringList{"BeforeScroll", "AfterScroll:AA1A", "BeforePost:2", "AfterPost:1", "BeforeScroll", "AfterScroll:CC3C"}));
    DataSet.Next();
    EXPECT_TRUE(DataSet.Eof());
    EXPECT_EQ(Take(), (QStringList{"BeforeScroll"}));

    // An insert given up scrolls back; an unchanged edit is cancelled by a move.
    DataSet.Insert();
    DataSet.Cancel();
    EXPECT_EQ(Take(), (QStringList{"BeforeScroll", "OnNewRecord", "AfterScroll:", "BeforeScroll", "AfterScroll:CC3C"}));
    EXPECT_EQ(DataSet.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(DataSet.RecNo(), 2);

    DataSet.Delete();
    EXPECT_EQ(Take(), (QStringList{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll:AA1A"}));
    EXPECT_EQ(DataSet.RecordCount(), 1);
    EXPECT_EQ(Log.CountRows(), 1);
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT Mode FROM Log").toString(), "SSB");
}

TEST_F(ZrDataSetFixture, ValuesAreTypedAndDatesHoldWholeDays)
{
    DataSet.Open(TLogTestTable::Parts());
    EXPECT_EQ(DataSet.RecNo(), 0);
    EXPECT_TRUE(DataSet.Eof() && DataSet.Bof());
    DataSet.Append();
    DataSet.SetValue("Call", "UA3AAA");
    DataSet.SetValue("DateQSO", 45000.75);
    DataSet.SetValue("TimeQSO", 0.25);
    DataSet.SetValue("QSLR", true);
    DataSet.SetValue("WAZ", 16);
    DataSet.Post();
    EXPECT_EQ(DataSet.Value("DateQSO").toDouble(), 45000.0);
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT DateQSO FROM Log").toDouble(), 45000.0);
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT QSLR FROM Log").toInt(), -1);

    DataSet.Edit();
    DataSet.SetValue("DateQSO", QDate(2024, 3, 15));
    DataSet.Post();

    TZrDataSet again(*Log.Connection);
    again.Open(TLogTestTable::Parts());
    EXPECT_EQ(again.Value("DateQSO").toDouble(), 45366.0);
    EXPECT_EQ(again.Value("TimeQSO").toDouble(), 0.25);
    EXPECT_EQ(again.Value("QSLR").typeId(), QMetaType::Bool);
    EXPECT_TRUE(again.Value("QSLR").toBool());
    EXPECT_EQ(again.Value("WAZ").toInt(), 16);
    EXPECT_TRUE(again.Value("Freq").isNull());
    EXPECT_EQ(again.GetBookmark().toLongLong(), 1);

    // A value that is not of the field's kind is refused, not stored as 0.
    again.Edit();
    EXPECT_THROW(again.SetValue("DateQSO", "15.03.2024"), EZrDataSetError);
    again.SetValue("WAZ", 16.5);
    EXPECT_EQ(again.Value("WAZ").toInt(), 16);
    again.SetValue("WAZ", "17.5");
    EXPECT_EQ(again.Value("WAZ").toInt(), 18);
    EXPECT_THROW(again.SetValue("WAZ", "zone"), EZrDataSetError);
    EXPECT_THROW(again.SetValue("Freq", "fast"), EZrDataSetError);
    again.SetValue("Freq", "14.025");
    EXPECT_EQ(again.Value("Freq").toDouble(), 14.025);
    again.Cancel();
    EXPECT_EQ(again.Value("DateQSO").toDouble(), 45366.0);

    // The key field is the database's; writes outside edit are refused.
    EXPECT_THROW(again.SetValue("Call", "X"), EZrDataSetError);
    again.Edit();
    EXPECT_THROW(again.SetValue("KeyField", 7), EZrDataSetError);
}

TEST_F(ZrDataSetFixture, BlobFieldsKeepEveryByte)
{
    const QByteArray bytes("\0A\0\xff\x01\0", 6);
    DataSet.Open(TLogTestTable::Parts());
    DataSet.Insert();
    DataSet.SetValue("Address", bytes);
    DataSet.SetValue("Photo", QByteArray());
    EXPECT_THROW(DataSet.SetValue("Address", QStringLiteral("text")), EZrDataSetError);
    DataSet.Post();

    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT typeof(Address) FROM Log").toString(), "blob");
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT length(Address) FROM Log").toInt(), 6);
    TZrDataSet again(*Log.Connection);
    again.Open(TLogTestTable::Parts());
    EXPECT_EQ(again.Value("Address").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(again.Value("Address").toByteArray(), bytes);
    EXPECT_EQ(again.ReadRecords(0, 1).at(0)[again.FieldIndex("Address")].toByteArray(), bytes);
}

// A text longer than its column is cut to the column as it is written (as
// every import cuts it), never refused: an insert and an edit are stored,
// and the record then holds what the table holds.
TEST_F(ZrDataSetFixture, TooLongTextIsCutToItsColumnAndStored)
{
    DataSet.Open(TLogTestTable::Parts());
    DataSet.Insert();
    DataSet.SetValue("Call", QString(51, u'W'));
    DataSet.SetValue("Mode", QString::fromUtf8("FT8") + QString(16, u'x') + QString::fromUtf8("😀"));  // 21 units, a pair at 20
    DataSet.Post();
    EXPECT_EQ(Log.CountRows(), 1);
    EXPECT_EQ(DataSet.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(DataSet.Value("Call").toString(), QString(50, u'W'));
    EXPECT_EQ(DataSet.Value("Mode").toString(), QStringLiteral("FT8") + QString(16, u'x'));  // the pair is not split
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT Call FROM Log").toString(), QString(50, u'W'));

    DataSet.Edit();
    DataSet.SetValue("BandADIF", QStringLiteral("20M-and-far-too-long"));
    DataSet.Post();
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT BandADIF FROM Log").toString(), QStringLiteral("20M-and-fa"));
}

TEST_F(ZrDataSetFixture, FailedPostRollsBackAndRaises)
{
    // A post whose statement fails after a trigger has written elsewhere.
    RawExec("CREATE TABLE Audit (Call TEXT)");
    RawExec("CREATE TRIGGER LogAudit AFTER INSERT ON Log BEGIN INSERT INTO Audit VALUES (NEW.Call); END");
    RawExec("CREATE TRIGGER LogRefuse AFTER INSERT ON Log WHEN NEW.Call = 'FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Log.AddRow("AA1A", 45000, 0.1);
    DataSet.Open(TLogTestTable::Parts());
    int afterPosts = 0;
    DataSet.AfterPost = [&](TZrDataSet&) { ++afterPosts; };

    DataSet.Insert();
    DataSet.SetValue("Call", "FAIL");
    EXPECT_THROW(DataSet.Post(), EZrDataSetError);
    EXPECT_EQ(DataSet.State(), TDataSetState::dsInsert);
    EXPECT_EQ(afterPosts, 0);
    EXPECT_EQ(Log.CountRows(), 1);
    EXPECT_EQ(Log.CountRows("Audit"), 1);
    EXPECT_EQ(DataSet.RecordCount(), 1);
    DataSet.Cancel();
    EXPECT_EQ(DataSet.Value("Call").toString(), "AA1A");

    // Inside the caller's transaction: the failed post is undone, the others stay.
    Log.Connection->BeginTrans();
    for (const char* call : {"BB1B", "FAIL", "CC1C"}) {
        DataSet.Insert();
        DataSet.SetValue("Call", call);
        DataSet.SetValue("DateQSO", 45001);
        try {
            DataSet.Post();
        } catch (const EZrDataSetError&) {
            DataSet.Cancel();
        }
    }
    Log.Connection->CommitTrans();
    EXPECT_EQ(Log.CountRows(), 3);
    EXPECT_EQ(Log.CountRows("Audit"), 3);
    EXPECT_EQ(DataSet.RecordCount(), 3);

    // An edit of a row another station deleted fails and says so.
    DataSet.Last();
    DataSet.Edit();
    DataSet.SetValue("Mode", "FT8");
    Log.Connection->Execute("DELETE FROM Log WHERE Call = 'CC1C'");
    EXPECT_THROW(DataSet.Post(), EZrDataSetError);
}

TEST_F(ZrDataSetFixture, PostIsDurableWhenItReturns)
{
    DataSet.Open(TLogTestTable::Parts());
    DataSet.Insert();
    DataSet.SetValue("Call", "DL1ABC");
    DataSet.Post();
    const QVariant key = DataSet.Value("KeyField");
    // Another connection (another process would do the same) sees it at once.
    TZrConnection other;
    other.Open(Log.File);
    EXPECT_EQ(other.ExecuteScalar("SELECT Call FROM Log WHERE KeyField = :k", {{"k", key}}).toString(), "DL1ABC");
}

TEST_F(ZrDataSetFixture, LocateBookmarksAndFindGoByKey)
{
    for (int i = 0; i < 10; ++i)
        Log.AddRow(QStringLiteral("UA%1AA").arg(i), 45000 + i % 3, 0.01 * i);
    DataSet.Open(TLogTestTable::Parts());
    const QVariantList order = Log.OrderedKeys();
    Record();
    ASSERT_TRUE(DataSet.Locate(order[7]));
    EXPECT_EQ(DataSet.RecNo(), 8);
    EXPECT_EQ(Take().size(), 2);
    const QVariant mark = DataSet.GetBookmark();
    EXPECT_FALSE(DataSet.Locate(12345));
    EXPECT_EQ(Take(), (QStringList{"BeforeScroll"}));
    EXPECT_EQ(DataSet.RecNo(), 8);
    DataSet.First();
    ASSERT_TRUE(DataSet.GotoBookmark(mark));
    EXPECT_EQ(DataSet.RecNo(), 8);

    DataSet.First();
    ASSERT_TRUE(DataSet.Find("Call LIKE :p", {{"p", TFieldType::ftWideString, "ua5%"}}, false));
    EXPECT_EQ(DataSet.Value("Call").toString(), "UA5AA");
    const std::vector<TZrParam> day{{"d", TFieldType::ftDate, 45001.9}};  // a date parameter is a whole day
    ASSERT_TRUE(DataSet.Find("DateQSO = :d", day, false));
    const int64_t at = DataSet.RecNo();
    EXPECT_EQ(DataSet.Value("DateQSO").toDouble(), 45001.0);
    ASSERT_TRUE(DataSet.Find("DateQSO = :d", day, true));
    EXPECT_EQ(DataSet.RecNo(), at + 1);
    ASSERT_TRUE(DataSet.Find("DateQSO = :d", day, true));
    EXPECT_FALSE(DataSet.Find("DateQSO = :d", day, true));
    EXPECT_EQ(DataSet.RecNo(), at + 2);

    const QVariant deleted = DataSet.GetBookmark();
    EXPECT_TRUE(DataSet.BookmarkValid(deleted));
    DataSet.Delete();
    EXPECT_FALSE(DataSet.BookmarkValid(deleted));
}

TEST_F(ZrDataSetFixture, WhereWithTypedParametersAndRowsOutsideIt)
{
    Log.AddRow("UA3AA", 45000, 0.1);
    Log.AddRow("DL1AA", 45000, 0.2);
    Log.AddRow("UA3BB", 45002, 0.3);
    DataSet.Open(TLogTestTable::Parts("Call LIKE :c AND DateQSO > :d", {{"c", TFieldType::ftWideString, "UA3%"},
                                                                         {"d", TFieldType::ftDate, QDate(2023, 3, 15)}}));
    EXPECT_EQ(DataSet.RecordCount(), 1);  // 15.03.2023 is day 45000
    DataSet.Open(TLogTestTable::Parts("Call LIKE :c AND DateQSO >= :d",
                                      {{"c", TFieldType::ftWideString, "UA3%"}, {"d", TFieldType::ftDate, 45000.6}}));
    EXPECT_EQ(DataSet.RecordCount(), 2);

    DataSet.Insert();
    DataSet.SetValue("Call", "DL2XX");
    DataSet.Post();
    EXPECT_EQ(DataSet.RecNo(), -1);
    EXPECT_EQ(DataSet.Value("Call").toString(), "DL2XX");
    EXPECT_EQ(DataSet.RecordCount(), 2);
    DataSet.Next();
    EXPECT_EQ(DataSet.RecNo(), 1);
}

TEST_F(ZrDataSetFixture, BulkPostsWithControlsDisabledFindPositionsAfterwards)
{
    DataSet.Open(TLogTestTable::Parts());
    DataSet.DisableControls();
    Log.Connection->BeginTrans();
    for (int i = 0; i < 3000; ++i) {
        DataSet.Append();
        DataSet.SetValue("Call", QStringLiteral("K%1").arg(i));
        DataSet.SetValue("DateQSO", 46000 - i);
        DataSet.SetValue("TimeQSO", 0.5);
        DataSet.Post();
    }
    Log.Connection->CommitTrans();
    DataSet.EnableControls();
    EXPECT_EQ(DataSet.RecordCount(), 3000);
    EXPECT_EQ(DataSet.RecNo(), 1);  // the last posted has the earliest date
    EXPECT_EQ(DataSet.Value("Call").toString(), "K2999");
    DataSet.Last();
    EXPECT_EQ(DataSet.Value("Call").toString(), "K0");
}

TEST_F(ZrDataSetFixture, CalculatedFieldsAndDisplayTexts)
{
    Log.AddRow("ZL1AA", 45000, 0.5);
    DataSet.AddCalculatedField("QSL_R");
    DataSet.OnCalcFields = [](const TZrDataSet& d, TZrRecord& row) {
        row[d.FieldIndex("QSL_R")] = row[d.FieldIndex("QSLR")].toBool() ? QStringLiteral("P") : QString();
    };
    DataSet.SetFieldOnGetText("Call", [](const TZrDataSet&, const TZrRecord& row, int field) { return "<" + row[field].toString() + ">"; });
    DataSet.Open(TLogTestTable::Parts());
    EXPECT_EQ(DataSet.DisplayText(DataSet.FieldIndex("Call")), "<ZL1AA>");
    EXPECT_EQ(DataSet.Value("QSL_R").toString(), "");
    DataSet.Edit();
    DataSet.SetValue("QSLR", true);
    DataSet.Post();
    EXPECT_EQ(DataSet.Value("QSL_R").toString(), "P");
    EXPECT_EQ(DataSet.ReadRecords(0, 1).at(0)[DataSet.FieldIndex("QSL_R")].toString(), "P");
    EXPECT_EQ(DataSet.DisplayText(DataSet.FieldIndex("DateQSO")), "15.03.2023");
}

namespace {

// Counts the rows a condition is asked about: "Seen(KeyField)" is true and
// counts each call.
int64_t CountingFunction(void* calls, const TSqliteArgs&)
{
    ++*static_cast<int*>(calls);
    return 1;
}

// Virtual-machine steps of every statement of the connection so far.
int64_t StepsOfConnection(sqlite3* db)
{
    int64_t steps = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        steps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0);
    return steps;
}

QVariantList KeysOfView(TZrDataSet& dataSet)
{
    QVariantList keys;
    for (const TZrRecord& r : dataSet.ReadRecords(0, int(dataSet.RecordCount())))
        keys << r[dataSet.FieldIndex("KeyField")].toLongLong();
    return keys;
}

// Opens the view of `around` ("%1" the group term of `fields` over the rows
// of `inner`) with the term worked out in memory, and expects the keys
// SQLite gives for the same condition; those keys.
QVariantList ExpectGroupTermAsItsSql(TZrDataSet& dataSet, TLogTestTable& log, const QStringList& fields, const QString& inner,
                                     const QString& around, const std::vector<TZrParam>& params, const QVariantMap& bound)
{
    QStringList terms;
    for (const QString& f : fields)
        terms << u'+' + f;
    const QString sql = "KeyField IN (SELECT MAX(KeyField) FROM Log" + (inner.isEmpty() ? QString() : " WHERE " + inner) + " GROUP BY " +
                        terms.join(", ") + ')';
    const QString where = around.arg(sql);
    const QVariantList expected = log.OrderedKeys(where, true, bound);
    TZrDataSetParts parts = TLogTestTable::Parts(where, params);
    parts.LastOfGroups = {sql, "Log", inner, fields};
    dataSet.Open(parts);
    EXPECT_EQ(KeysOfView(dataSet), expected);
    EXPECT_EQ(dataSet.RecordCount(), expected.size());
    return expected;
}

}  // namespace

TEST_F(ZrDataSetFixture, FilteredViewRunsItsConditionOnceForCountAndPages)
{
    for (int i = 0; i < 300; ++i)
        Log.AddRow(QStringLiteral("UA%1").arg(i % 40), 45000 + i % 7, i / 300.0);
    int calls = 0;
    const TSqliteFunctionScope seen(Log.Connection->Handle(), "Seen", 1, CountingFunction, &calls);
    DataSet.Open(TLogTestTable::Parts("Seen(KeyField) = 1 AND Call LIKE 'UA1%'"));
    const QVariantList expected = Log.OrderedKeys("Call LIKE 'UA1%'");
    ASSERT_EQ(DataSet.RecordCount(), expected.size());
    for (int64_t row = 0; row < DataSet.RecordCount(); row += 7)
        DataSet.ReadRecords(row, 7);
    DataSet.Last();
    DataSet.SetRecNo(DataSet.RecordCount() / 2);
    EXPECT_EQ(KeysOfView(DataSet), expected);
    EXPECT_EQ(calls, expected.size());  // once a row of the view, nothing more

    // A page of a wide view reads its own rows, not every kept key.
    Log.Connection->BeginTrans();
    for (int i = 300; i < 5000; ++i)
        Log.AddRow(QStringLiteral("UA%1").arg(i % 40), 45000 + i % 7, i / 5000.0);
    Log.Connection->CommitTrans();
    DataSet.Open(TLogTestTable::Parts("Call LIKE 'UA%' AND Seen(KeyField) = 1"));
    ASSERT_EQ(DataSet.RecordCount(), 5000);
    DataSet.ReadRecords(150, 10);
    const int64_t before = StepsOfConnection(Log.Connection->Handle());
    EXPECT_EQ(DataSet.ReadRecords(100, 20).size(), 20u);
    DataSet.SetRecNo(200);
    EXPECT_LT(StepsOfConnection(Log.Connection->Handle()) - before, 2500);
    DataSet.Close();  // its statements call Seen, which goes with the scope
}

TEST_F(ZrDataSetFixture, FilteredViewFollowsPostsRefreshAndGroupingConditions)
{
    for (int i = 0; i < 120; ++i)
        Log.AddRow(QStringLiteral("DL%1").arg(i % 9), 45000 + i % 5, (i % 13) / 13.0);
    // The filter window's "one QSO to call": the last entered of each group.
    const QString grouped = QStringLiteral("KeyField IN (SELECT MAX(KeyField) FROM Log WHERE DateQSO >= :d GROUP BY Call)");
    const std::vector<TZrParam> params{{"d", TFieldType::ftFloat, 45001.0}};
    const QVariantMap bound{{"d", 45001.0}};
    DataSet.Open(TLogTestTable::Parts(grouped, params));
    EXPECT_EQ(KeysOfView(DataSet), Log.OrderedKeys(grouped, true, bound));
    ASSERT_EQ(DataSet.RecordCount(), 9);

    // A new QSO of a new call joins; an edit that moves a row out of the
    // condition takes it out.
    DataSet.Insert();
    DataSet.SetValue("Call", "DL99");
    DataSet.SetValue("DateQSO", 45003);
    DataSet.Post();
    EXPECT_GT(DataSet.RecNo(), 0);
    EXPECT_EQ(DataSet.RecordCount(), 10);
    DataSet.First();
    DataSet.Edit();
    DataSet.SetValue("DateQSO", 44000);
    DataSet.Post();
    EXPECT_EQ(DataSet.RecNo(), -1);
    EXPECT_EQ(DataSet.RecordCount(), 9);

    // Rows written behind the data set are found at a refresh.
    RawExec("UPDATE Log SET Call = 'DL1' WHERE Call = 'DL2'");
    DataSet.Refresh();
    EXPECT_EQ(KeysOfView(DataSet), Log.OrderedKeys(grouped, true, bound));
    EXPECT_EQ(DataSet.RecordCount(), Log.OrderedKeys(grouped, true, bound).size());

    // Opened inside a transaction, and descending: the same rows.
    Log.Connection->BeginTrans();
    DataSet.Open(TLogTestTable::Parts(grouped, params, false));
    QVariantList descending = Log.OrderedKeys(grouped, false, bound);
    EXPECT_EQ(KeysOfView(DataSet), descending);
    Log.Connection->RollbackTrans();
    DataSet.Open(TLogTestTable::Parts(grouped, params, false));
    EXPECT_EQ(KeysOfView(DataSet), descending);
}

// A group term worked out in memory keeps the rows its SQL keeps: texts
// without case for ASCII letters only (NOCASE), numbers by value whatever
// their kind, nulls as one group, blobs apart from texts, a collation it
// does not know (RTRIM) left to SQLite, and the term inside a wider
// condition.
TEST_F(ZrDataSetFixture, FilteredViewWorksOutGroupTermsAsTheirSqlDoes)
{
    RawExec("ALTER TABLE Log ADD COLUMN Note TEXT COLLATE RTRIM");
    RawExec("ALTER TABLE Log ADD COLUMN Loose");  // no type: each value stays of its kind
    const char* calls[] = {"DL1ABC", "dl1abc", "Dl1AbC", "J\xc3\xbcrgen", "J\xc3\x9cRGEN", "", nullptr, "F5XYZ"};
    const char* bands[] = {"20M", "20m", nullptr, "40M", ""};
    const char* modes[] = {"CW", "FT8", "cw"};
    const char* notes[] = {"a", "a  ", "b", nullptr};
    for (int i = 0; i < 120; ++i) {
        QVariantMap v{{"c", calls[i % 8] ? QVariant(QString::fromUtf8(calls[i % 8])) : QVariant()},
                      {"b", bands[i % 5] ? QVariant(QString::fromLatin1(bands[i % 5])) : QVariant()},
                      {"m", QString::fromLatin1(modes[i % 3])},
                      {"n", notes[i % 4] ? QVariant(QString::fromLatin1(notes[i % 4])) : QVariant()},
                      {"d", 45000 + i % 6},
                      {"t", (i % 11) / 11.0}};
        Log.Connection->Execute("INSERT INTO Log (Call, BandADIF, Mode, Note, DateQSO, TimeQSO) VALUES (:c, :b, :m, :n, :d, :t)", v);
    }
    // Numbers, a text and a null in an integer column, exact and near
    // frequencies, blobs beside texts, and a column without a type where
    // 5 and 5.0 (and 0 and -0.0) are one group, the text '5' and the blob
    // of it two more.
    RawExec("UPDATE Log SET WAZ = CASE KeyField % 6 WHEN 0 THEN 5 WHEN 1 THEN 5.0 WHEN 2 THEN 5.5 WHEN 3 THEN 'x5' WHEN 4 THEN '5' END");
    RawExec("UPDATE Log SET Freq = CASE KeyField % 4 WHEN 0 THEN 14 WHEN 1 THEN 14.0 WHEN 2 THEN 14.000001 ELSE -0.0 END");
    RawExec("UPDATE Log SET Address = CASE KeyField % 5 WHEN 0 THEN X'41' WHEN 1 THEN 'A' WHEN 2 THEN 'a' WHEN 3 THEN X'61' END");
    RawExec("UPDATE Log SET Loose = CASE KeyField % 7 WHEN 0 THEN 5 WHEN 1 THEN 5.0 WHEN 2 THEN 5.5 WHEN 3 THEN '5' WHEN 4 THEN X'35' "
            "WHEN 5 THEN -0.0 END");
    struct Case {
        QStringList Fields;
        QString Inner;  // the condition of the grouped rows
        QString Around;  // the rest of the view's condition, "%1" the term
    };
    const Case cases[] = {
        {{"Call"}, "", "%1"},
        {{"Call", "BandADIF"}, "", "%1"},
        {{"Call", "BandADIF", "Mode"}, "DateQSO >= :d", "%1"},
        {{"WAZ"}, "", "%1"},
        {{"Loose"}, "", "%1"},
        {{"Loose", "Call"}, "", "%1"},
        {{"Freq", "Mode"}, "", "%1"},
        {{"Address"}, "", "%1"},
        {{"Note"}, "", "%1"},
        {{"Call", "Note"}, "Mode <> 'FT8'", "%1"},
        {{"Call", "BandADIF"}, "DateQSO >= :d", "Mode = 'CW' OR %1 AND TimeQSO > 0.3"},
        {{"Mode"}, "", "(%1) OR DateQSO < :d"},
    };
    const std::vector<TZrParam> params{{"d", TFieldType::ftFloat, 45002.0}};
    const QVariantMap bound{{"d", 45002.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Fields.join(',') + " / " + c.Around).toStdString());
        const QVariantList expected = ExpectGroupTermAsItsSql(DataSet, Log, c.Fields, c.Inner, c.Around, params, bound);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_LT(expected.size(), 120);
    }
}

// The groups of a term worked out in memory are SQLite's for any stored
// value: NOCASE compares texts up to their first NUL byte (and then by
// their lengths), BINARY every byte; case, letters beyond ASCII, empty
// texts, nulls, blobs and numbers in a text column as SQLite has them.
TEST_F(ZrDataSetFixture, GroupTermsOfTextsWithNULBytesGroupAsTheirSqlDoes)
{
    RawExec("ALTER TABLE Log ADD COLUMN Exact TEXT");  // BINARY
    // SQL values: texts with NULs as their bytes, blobs, numbers a text
    // column turns into texts.
    const char* const texts[] = {
        "CAST(X'4B314100424300' AS TEXT)",  // K1A NUL B C NUL
        "CAST(X'4B3141004243' AS TEXT)",    // K1A NUL BC: one group with the next two under NOCASE
        "CAST(X'4B3141004244' AS TEXT)",    // K1A NUL BD
        "CAST(X'6B3161004245' AS TEXT)",    // k1a NUL BE
        "CAST(X'4B314100424344' AS TEXT)",  // K1A NUL BCD: another length
        "CAST(X'4B314100' AS TEXT)", "CAST(X'6B316100' AS TEXT)", "'K1A'", "'k1a'",
        "CAST(X'00' AS TEXT)", "CAST(X'0041' AS TEXT)", "CAST(X'0061' AS TEXT)", "CAST(X'0000' AS TEXT)",
        "CAST(X'C384007A' AS TEXT)", "CAST(X'C3A4007A' AS TEXT)",  // Ä NUL z, ä NUL z: no case beyond ASCII
        "'JÃ¼rgen'", "'JÃRGEN'", "''", "NULL",
        "X'4B3141004243'", "X'6B3161004243'", "X''",  // blobs
        "1", "1.0", "'1'", "-0.0", "0",
    };
    const char* const bands[] = {"'20M'", "'20m'", "CAST(X'32304D0078' AS TEXT)", "CAST(X'32306D0079' AS TEXT)", "NULL", "''",
                                 "X'32304D'"};
    const int nt = int(std::size(texts)), nb = int(std::size(bands));
    Log.Connection->BeginTrans();
    for (int i = 0; i < 4 * nt; ++i)
        RawExec(QStringLiteral("INSERT INTO Log (Call, BandADIF, Exact, Mode, DateQSO, TimeQSO) VALUES (%1, %2, %3, '%4', %5, %6)")
                    .arg(QLatin1String(texts[i % nt]), QLatin1String(bands[i % nb]), QLatin1String(texts[(i * 7) % nt]),
                         i % 3 ? QStringLiteral("CW") : QStringLiteral("cw"))
                    .arg(45000 + i % 4)
                    .arg((i % 9) / 9.0)
                    .toUtf8()
                    .constData());
    Log.Connection->CommitTrans();
    struct Case {
        QStringList Fields;
        QString Inner;
    };
    const Case cases[] = {
        {{"Call"}, ""},
        {{"Call", "BandADIF"}, ""},
        {{"Call", "BandADIF", "Mode"}, "DateQSO >= :d"},
        {{"Exact"}, ""},
        {{"Exact", "Call"}, ""},
        {{"BandADIF", "Exact"}, "DateQSO >= :d"},
    };
    const std::vector<TZrParam> params{{"d", TFieldType::ftFloat, 45001.0}};
    const QVariantMap bound{{"d", 45001.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fields.join(',').toStdString());
        ExpectGroupTermAsItsSql(DataSet, Log, c.Fields, c.Inner, "%1", params, bound);
    }
    // K1A<NUL>BC, K1A<NUL>BD and k1a<NUL>BE: one group under NOCASE, three in BINARY.
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT COUNT(DISTINCT Call) FROM Log WHERE typeof(Call) = 'text' AND hex(Call) IN "
                                            "('4B3141004243', '4B3141004244', '6B3161004245')").toInt(),
              1);
    EXPECT_EQ(Log.Connection->ExecuteScalar("SELECT COUNT(DISTINCT Exact) FROM Log WHERE typeof(Exact) = 'text' AND hex(Exact) IN "
                                            "('4B3141004243', '4B3141004244', '6B3161004245')").toInt(),
              3);
}

// A view whose condition the planner would read through the date index at
// random (a wide period) keeps its keys by the other way; posts, edits, a
// delete and a refresh change it as they change a view of the plain
// condition, also with the dupe reduction in it.
TEST_F(ZrDataSetFixture, FilteredViewOfAWidePeriodFollowsPostsEditsAndDeletes)
{
    RawExec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
            "INSERT INTO Log (Call, DateQSO, TimeQSO, BandADIF, Mode) SELECT 'UA' || (i % 200), 45000 + (i * 7919) % 3000, "
            "(i % 1440) / 1440.0, CASE i % 4 WHEN 0 THEN '20M' WHEN 1 THEN '40m' WHEN 2 THEN '15M' ELSE NULL END, "
            "CASE i % 3 WHEN 0 THEN 'CW' WHEN 1 THEN 'SSB' ELSE 'cw' END FROM n");
    RawExec("CREATE INDEX Stat_ind ON Log (WAZ, BandADIF, Mode, DateQSO, Call)");
    const QString period = "BandADIF IN (SELECT value FROM json_each(:FilterBands)) AND Mode IN (SELECT value FROM json_each(:FilterModes)) "
                           "AND (DateQSO >= :BeginDateQSO) AND (DateQSO <= :EndDateQSO)";
    const QString grouped = "KeyField IN (SELECT MAX(KeyField) FROM Log WHERE DateQSO >= :BeginDateQSO GROUP BY Call, BandADIF)";
    const std::vector<TZrParam> params{{"FilterBands", TFieldType::ftWideString, R"(["20M","40M"])"},
                                       {"FilterModes", TFieldType::ftWideString, R"(["CW"])"},
                                       {"BeginDateQSO", TFieldType::ftDate, 46000.0},
                                       {"EndDateQSO", TFieldType::ftDate, 46999.0}};
    const QVariantMap bound{{"FilterBands", R"(["20M","40M"])"}, {"FilterModes", R"(["CW"])"}, {"BeginDateQSO", 46000.0},
                            {"EndDateQSO", 46999.0}};
    for (const QString& where : {period, grouped + " AND " + period}) {
        SCOPED_TRACE(where.toStdString());
        TZrDataSetParts parts = TLogTestTable::Parts(where, params);
        if (where.startsWith(grouped))
            parts.LastOfGroups = {grouped, "Log", "DateQSO >= :BeginDateQSO", {"Call", "BandADIF"}};
        auto same = [&](const char* step) {
            SCOPED_TRACE(step);
            const QVariantList expected = Log.OrderedKeys(where, true, bound);
            EXPECT_EQ(KeysOfView(DataSet), expected);
            EXPECT_EQ(DataSet.RecordCount(), expected.size());
        };
        DataSet.Open(parts);
        same("opened");
        ASSERT_GT(DataSet.RecordCount(), 20);

        // A new QSO that meets the condition joins at its place, one that
        // does not stays out.
        auto post = [&](const char* call, int date) {
            DataSet.Insert();
            DataSet.SetValue("Call", call);
            DataSet.SetValue("DateQSO", date);
            DataSet.SetValue("BandADIF", "20M");
            DataSet.SetValue("Mode", "CW");
            DataSet.Post();
        };
        const int64_t count = DataSet.RecordCount();
        post("RA9NEW", 46500);
        EXPECT_GT(DataSet.RecNo(), 0);
        EXPECT_EQ(DataSet.RecordCount(), count + 1);
        same("a new QSO that meets it");
        post("RA9OUT", 47500);
        EXPECT_EQ(DataSet.RecNo(), -1);
        same("one that does not");

        // An edit takes a kept row out and back in.
        DataSet.First();
        DataSet.Edit();
        DataSet.SetValue("Mode", "SSB");
        DataSet.Post();
        EXPECT_EQ(DataSet.RecNo(), -1);
        same("edited out");
        DataSet.Edit();
        DataSet.SetValue("Mode", "CW");
        DataSet.Post();
        EXPECT_EQ(DataSet.RecNo(), 1);
        same("edited back in");
        // A delete takes its row out and nothing more, as a shown query
        // does: a group's QSO before the deleted one shows at a refresh.
        DataSet.SetRecNo(DataSet.RecordCount() / 2);
        QVariantList left = KeysOfView(DataSet);
        left.removeOne(DataSet.Value("KeyField"));
        DataSet.Delete();
        EXPECT_EQ(KeysOfView(DataSet), left);
        EXPECT_EQ(DataSet.RecordCount(), left.size());

        // Rows written behind the data set are found at a refresh.
        RawExec("UPDATE Log SET Mode = 'CW' WHERE KeyField % 10 = 1");
        DataSet.Refresh();
        same("refreshed");
        RawExec("UPDATE Log SET Mode = 'SSB' WHERE KeyField % 10 = 1");
    }
}
