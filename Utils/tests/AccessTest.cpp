/*
 * Checks the database layer, which takes Jet SQL and runs it on SQLite files: opening, creating,
 * copying, altering and compacting databases, translating SQL, and bounding long statements.
 * AccessFixture gives each test its own temporary folder and an empty list of recorded message
 * boxes, so a test can count exactly the boxes it caused. Databases come from NewDatabase, and
 * tables usually from CreateTableWithCounterKey. The two plain TEST cases work on text alone and
 * open no file.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/Utils_Msg.h"
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

// The text of a recorded box without the program path line.
QString BoxText(size_t i)
{
    // Composing an empty message yields just the prefix, and its length tells how much to cut from
    // the recorded text.
    const QString t = RecordedMessages().at(i).Text;
    return t.mid(ComposeMsgText(QString()).size());
}

// GoogleTest builds a new fixture for each test, so folders are not shared. Connections declared
// in a test body are destroyed before Dir, which lets their files be closed before the folder is
// removed.
struct AccessFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }
    QString NewDatabase(const QString& name)
    {
        QString error;
        CreateAccessDatabase(Path(name), error);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void;
        // the path is returned even after a failure.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return Path(name);
    }
    void SetUp() override { ClearRecordedMessages(); }
};

QStringList IndexNames(TZrConnection& c)
{
    QStringList out;
    TZrQuery q(c);
    // Indexes that SQLite makes by itself for constraints have no SQL text and are left out.
    // Sorting by name lets callers compare against a fixed list.
    q.SetSQL(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
    q.Exec();
    while (q.Next())
        out << q.Value(0).toString();
    return out;
}

}  // namespace

TEST_F(AccessFixture, OpeningReportsMissingAndBrokenFiles)
{
    TZrConnection c;
    const QString missing = Path("none.mdb");
    EXPECT_FALSE(OpenADOConnection(c, missing));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(BoxText(0), "OpenADOConnection error!\r\nFile not found: <" + missing + ">");
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error !");
    // SQLite's default open mode would create the missing file, so its absence is checked as well
    // as the error.
    EXPECT_FALSE(QFileInfo::exists(missing));

    QFile bad(Path("bad.mdb"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file exists but has no SQLite header, which must lead to the "Can not open" text instead
    // of "File not found".
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    EXPECT_FALSE(OpenADOConnection(c, bad.fileName()));
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(BoxText(1), "OpenADOConnection error!\r\nCan not open: <" + bad.fileName() + ">");
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(CreateADOConnection(bad.fileName()), nullptr);

    QString error;
    CreateAccessDatabase(bad.fileName(), error);
    EXPECT_FALSE(error.isEmpty());  // an existing file is not overwritten
    // The unchanged size shows that the refused creation did not truncate the file.
    EXPECT_EQ(QFileInfo(bad.fileName()).size(), 4096);
}

TEST(JetConnectionString, PathReplacesOnlyTheMarker)
{
    // The path itself contains #1#, which must reach the Data Source unchanged and be read back
    // whole.
    const QString s = GetJetConnectionString(QStringLiteral("/data/a#1#b.kvr2"));
    EXPECT_TRUE(s.startsWith("Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";User ID=Admin;Data Source=/data/a#1#b.kvr2;Mode=Share Deny None;"
                             "Extended Properties=\"\" ;Locale Identifier=1049;"));
    EXPECT_TRUE(s.endsWith("Jet OLEDB:Don't copy locale on compact=False;"));
    EXPECT_EQ(JetConnectionStringFile(s), "/data/a#1#b.kvr2");
    // Text that is a bare path, not a connection string, is returned as it is.
    EXPECT_EQ(JetConnectionStringFile("/plain/path.mdb"), "/plain/path.mdb");
}

// The log table's own Jet definition, taken as it is.
TEST_F(AccessFixture, JetLogTableBehavesAsInJet)
{
    const QString db = NewDatabase("log.kvr2");
    // Two index statements are passed in one text, separated by a line break; both must be run.
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Log", "KeyField",
                                          "CREATE INDEX Call ON Log(Call)\r\nCREATE INDEX DateTime ON Log (DateQSO, TimeQSO)",
                                          "Call VARCHAR(20), QTH VARCHAR (50), Comment MEMO, QSLS YESNO, QSLR YESNO, DateQSO DATE, "
                                          "TimeQSO TIME, Freq FLOAT, Power INTEGER"));
    auto c = CreateADOConnection(db);
    ASSERT_TRUE(c);
    // SQLite index names are unique per database, not per table, so the table name is put in
    // front.
    EXPECT_EQ(IndexNames(*c), QStringList({"Log.Call", "Log.DateTime"}));

    // The key is assigned, and @@IDENTITY gives it on this connection.
    const TDateTime day = EncodeDate(2024, 3, 15), time = EncodeTime(13, 5, 30, 0);
    for (int i = 0; i < 3; ++i) {
        c->Execute("INSERT INTO Log (Call, QTH, Comment, DateQSO, TimeQSO, QSLS) VALUES (:Call, :QTH, :Comment, :D, :T, :S)",
                   {{"Call", QString("UA%1").arg(i)}, {"QTH", "0012"}, {"Comment", "0012"}, {"D", day + i}, {"T", time}, {"S", i == 1}});
        // Keys start at 1, so the row of i = 0 has key 1 and call UA0. The later queries by
        // KeyField rely on this.
        EXPECT_EQ(c->ExecuteScalar("SELECT @@IDENTITY").toInt(), i + 1);
    }
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE KeyField IS NULL").toInt(), 0);

    // Text columns keep text.
    TZrQuery q(*c);
    q.SetSQL("SELECT QTH, Comment FROM Log WHERE KeyField = 1");
    q.Exec();
    ASSERT_TRUE(q.Next());
    // The leading zeros are the point of "0012": a column with numeric affinity would have stored
    // the number 12.
    EXPECT_EQ(q.Value(0).typeId(), QMetaType::QString);
    EXPECT_EQ(q.Value(0).toString(), "0012");
    EXPECT_EQ(q.Value(1).toString(), "0012");
    q.Close();

    // Booleans: a bound true, a literal -1 and True all mean Jet's true.
    c->Execute("UPDATE Log SET QSLR = -1 WHERE Call = 'UA2'");
    // Only the row of i = 1 was inserted with QSLS true.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE QSLS = True").toInt(), 1);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE QSLR = True").toInt(), 1);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE QSLR = -1").toInt(), 1);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE QSLS = False").toInt(), 2);  // never set: No
    // Two different rows match, UA1 by QSLS and UA2 by QSLR.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE (QSLS = True) OR (QSLR = True)").toInt(), 2);
    EXPECT_TRUE(c->ExecuteScalar("SELECT QSLS FROM Log WHERE KeyField = 2").toBool());

    // Case-insensitive text comparison, as Jet's.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE Call = 'ua1'").toInt(), 1);

    // Day numbers: CLng, sums, #date# literals, Hour and Minute.
    EXPECT_EQ(c->ExecuteScalar("SELECT CLng(DateQSO) FROM Log WHERE KeyField = 1").toLongLong(), 45366);
    // The day number is the whole part and 13:05:30 the fraction, so their sum is one date-time
    // value.
    EXPECT_DOUBLE_EQ(c->ExecuteScalar("SELECT DateQSO + TimeQSO FROM Log WHERE KeyField = 1").toDouble(), day + time);
    // Jet date literals put the month first: this is 16 March, and of the rows dated 15, 16 and 17
    // March two remain.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE DateQSO >= #3/16/2024#").toInt(), 2);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE DateQSO = 45366").toInt(), 1);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE Hour(TimeQSO) = 13 AND Minute(TimeQSO) = 5").toInt(), 3);
    // Bound QDate values must be compared as day numbers. Both ends of BETWEEN count, so 15 and 16
    // March give 2.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE DateQSO BETWEEN :A AND :B",
                               {{"A", QDate(2024, 3, 15)}, {"B", QDate(2024, 3, 16)}}).toInt(), 2);

    // The rest of the dialect.
    EXPECT_EQ(c->ExecuteScalar("SELECT TOP 1 Call FROM Log ORDER BY KeyField DESC").toString(), "UA2");
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE Call LIKE 'ua*'").toInt(), 3);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE Call LIKE 'UA?'").toInt(), 3);
    // The SQL wildcard % is accepted beside Jet's * and ?.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE Call LIKE 'UA%'").toInt(), 3);
    EXPECT_EQ(c->ExecuteScalar("SELECT [Call] FROM [Log] WHERE [KeyField] = 2").toString(), "UA1");
    // Str keeps a place for the sign: 3 becomes " 3" and -1 becomes "-1", which gives "UA 3-1".
    EXPECT_EQ(c->ExecuteScalar("SELECT LEFT(Call, 2) & Str(Len(Call)) & Str(-1) FROM Log WHERE KeyField = 1").toString(), "UA 3-1");
    // Characters, not bytes, beyond ASCII; numbers and Null as Jet has them.
    EXPECT_EQ(c->ExecuteScalar("SELECT LEFT('Äöü', 2) & Len('Äöü') & LEFT('AB', 5) & Len('') & LEFT('AB', 0) & '.'").toString(),
              QString::fromUtf8("Äö3AB0."));
    // Numbers are treated as their text: the first two characters "12" joined with the length 3
    // give "123".
    EXPECT_EQ(c->ExecuteScalar("SELECT LEFT(12345, 2) & Len(123)").toString(), "123");
    EXPECT_TRUE(c->ExecuteScalar("SELECT Len(NULL)").isNull());
    EXPECT_TRUE(c->ExecuteScalar("SELECT LEFT(NULL, 2)").isNull());
    // Minutes are written nn here, because mm stands for the month.
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(DateQSO + TimeQSO, 'dd mmm yyyy hh:nn') FROM Log WHERE KeyField = 1").toString(),
              "15 Mar 2024 13:05");
    // Format is Jet's with one or two arguments; SQLite's own format (its
    // printf) is not reached with more.
    EXPECT_THROW(c->ExecuteScalar("SELECT format('%.*c', 3, 'x')"), EZrException);
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(2.5, '0.00')").toString(), "2.50");
    // CLng rounds halves to the even number, so 2.5 gives 2 and 3.5 gives 4. Int goes down, not
    // towards zero, so -8.4 gives -9. Mid counts from 1.
    EXPECT_EQ(c->ExecuteScalar("SELECT CLng(2.5) & '/' & CLng(3.5) & '/' & Int(-8.4) & '/' & Mid('ABCDE', 2, 3)").toString(), "2/4/-9/BCD");
    // A number no whole number holds is Jet's overflow, never a wrapped value.
    for (const char* sql : {"SELECT CLng(1e300)", "SELECT CLng(-1e300)", "SELECT CInt('9.3e18')"})
        EXPECT_THROW(c->ExecuteScalar(sql), EZrException) << sql;
    // Still inside the signed 64-bit range, whose lower end is about -9.22e18, so it must not be
    // taken for an overflow.
    EXPECT_EQ(c->ExecuteScalar("SELECT CLng(-9.2e18)").toLongLong(), -9200000000000000000LL);
    EXPECT_EQ(c->ExecuteScalar("SELECT IIF(QSLS, 'Y', 'N') FROM Log WHERE KeyField = 2").toString(), "Y");
    // Double quotes enclose text in Jet, while in standard SQL they enclose a name.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log WHERE Call = \"UA0\"").toInt(), 1);
    // Execute returns the number of rows affected.
    EXPECT_EQ(c->Execute("DELETE * FROM Log WHERE KeyField = 3"), 1);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log").toInt(), 2);
}

TEST(JetSql, TranslationTable)
{
    struct Case {
        // Doubles as the failure message, so a failing row of the table can be told from the
        // others.
        const char* Jet;
        const char* Sqlite;
    };
    // Results are compared character by character, blanks included. TOP moves to the end of its
    // own SELECT as LIMIT, so a nested one stays inside its parentheses. In a pattern, [*] is a
    // literal star, while ? and # both become an underscore. #13:30:00# is 13.5 / 24 = 0.5625. Mod
    // is an operator only between two operands; as a column name it is kept. In tables, text
    // columns gain NOCASE and YESNO columns gain a default of 0.
    const Case cases[] = {
        {"DELETE * FROM Log", "DELETE FROM Log"},
        {"DELETE Log.* FROM Log WHERE a=1", "DELETE FROM Log WHERE a=1"},
        {"SELECT TOP 5 Call FROM Log ORDER BY Call", "SELECT Call FROM Log ORDER BY Call LIMIT 5"},
        {"SELECT DISTINCT TOP 2 a FROM (SELECT TOP 3 a FROM t) WHERE b", "SELECT DISTINCT a FROM (SELECT a FROM t LIMIT 3) WHERE b LIMIT 2"},
        {"SELECT @@IDENTITY", "SELECT last_insert_rowid()"},
        {"WHERE x = True AND y = False", "WHERE x = -1 AND y = 0"},
        {"WHERE [Call Sign] = 'a''b'", "WHERE \"Call Sign\" = 'a''b'"},
        {"WHERE c LIKE 'U[*]*?#' OR d LIKE \"x's\"", "WHERE c LIKE 'U*%__' OR d LIKE 'x''s'"},
        {"WHERE d >= #1/2/2024# AND t < #13:30:00#", "WHERE d >= 45293 AND t < 0.5625"},
        {"SELECT LEFT(a,2), RIGHT(a,1) FROM t LEFT JOIN u ON t.a = u.a", "SELECT jet_left(a,2), jet_right(a,1) FROM t LEFT JOIN u ON t.a = u.a"},
        {"SELECT a Mod 3 FROM t", "SELECT a % 3 FROM t"},
        {"SELECT Mod, (a) MOD b FROM t ORDER BY Mod", "SELECT Mod, (a) % b FROM t ORDER BY Mod"},
        {"CREATE INDEX BandName ON Bands(BandName)", "CREATE INDEX \"Bands.BandName\" ON \"Bands\" (\"BandName\")"},
        {"CREATE UNIQUE INDEX PK ON [My Table] (a, b DESC) WITH PRIMARY", "CREATE UNIQUE INDEX \"My Table.PK\" ON \"My Table\" (\"a\", \"b\" DESC)"},
        {"DROP INDEX Mode ON Modes", "DROP INDEX \"Modes.Mode\""},
        {"CREATE TABLE T (Id COUNTER PRIMARY KEY, A VARCHAR (10), B MEMO, C YESNO, D DATE)",
         "CREATE TABLE T (\"Id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"A\" VARCHAR(10) COLLATE NOCASE, \"B\" TEXT COLLATE NOCASE, "
         "\"C\" YESNO DEFAULT 0, \"D\" DATE)"},
        {"ALTER TABLE Log ADD COLUMN HamlogR YESNO", "ALTER TABLE \"Log\" ADD COLUMN \"HamlogR\" YESNO DEFAULT 0"},
    };
    // The bracketed name directly followed by a parenthesis and the closing semicolon must both
    // survive the translation.
    EXPECT_EQ(TranslateJetSQL("CREATE TABLE [Log]([KeyField] COUNTER PRIMARY KEY, Call VARCHAR(20));"),
              "CREATE TABLE \"Log\"(\"KeyField\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Call\" VARCHAR(20) COLLATE NOCASE);");
    for (const Case& c : cases)
        EXPECT_EQ(TranslateJetSQL(QString::fromUtf8(c.Jet)), QString::fromUtf8(c.Sqlite)) << c.Jet;
    EXPECT_THROW(TranslateJetSQL("SELECT * FROM t IN 'x.mdb'"), EZrException);  // needs a connection
    // A crosstab query is refused with an exception, not passed on half translated.
    EXPECT_THROW(TranslateJetSQL("TRANSFORM Sum(a) SELECT b FROM t GROUP BY b PIVOT c"), EZrException);
    // An impossible date must fail, not turn into some day number.
    EXPECT_THROW(TranslateJetSQL("WHERE d = #99/99/2024#"), EZrException);
    // The dot joins table and index in stored index names, and IsValidJetName rejects it in a name
    // too.
    EXPECT_THROW(TranslateJetSQL("SELECT * FROM [a.b]"), EZrException);
}

TEST_F(AccessFixture, QueryOfATableInAnotherFile)
{
    // The blank and the apostrophe in the file name test the quoting of the path inside the SQL
    // text.
    const QString ref = NewDatabase("ref it's.mdb");
    ASSERT_TRUE(CreateTableWithCounterKey(ref, "IOTA", "Id", "", "IOTA VARCHAR(6), Description VARCHAR(100)"));
    {
        // The inner scope closes this connection before the other database refers to the file.
        auto r = CreateADOConnection(ref);
        r->Execute("INSERT INTO IOTA (IOTA, Description) VALUES ('EU-001', 'Isle')");
    }
    const QString db = NewDatabase("main.mdb");
    auto c = CreateADOConnection(db);
    const QString sql = "SELECT Description FROM IOTA IN " + QuotedSQLText(ref) + " WHERE IOTA = 'EU-001'";
    EXPECT_EQ(c->ExecuteScalar(sql).toString(), "Isle");
    EXPECT_EQ(c->ExecuteScalar(sql).toString(), "Isle");  // attached once
    EXPECT_THROW(c->ExecuteScalar("SELECT * FROM IOTA IN '" + Path("missing.mdb") + "'"), EZrException);
    // Attaching a missing file in SQLite can create it, so the failed query must also leave no
    // file behind.
    EXPECT_FALSE(QFileInfo::exists(Path("missing.mdb")));
}

TEST_F(AccessFixture, FullTextTokenizerRegistryIsOffOnEveryConnection)
{
    auto c = CreateADOConnection(NewDatabase("main.mdb"));
    sqlite3* h = c->Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(SqliteFts3TokenizerRegistryOn(h));
    // The two-argument form would take an address from the SQL text as a tokenizer.
    EXPECT_FALSE(SqliteExecute(h, "SELECT fts3_tokenizer('kavro_probe', x'4141414141414141')"));
    // The error text shows that the call failed because the function is disabled, not for an
    // unrelated reason such as a typing error.
    EXPECT_TRUE(SqliteError(h).contains("disabled")) << SqliteError(h).toStdString();
}

TEST_F(AccessFixture, CreateTableOnAnExistingTableRunsNothing)
{
    const QString db = NewDatabase("a.mdb");
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Bands", "Id", "", "BandName FLOAT"));
    // Asks for another column and an index on the existing table; the checks below show that
    // neither was added.
    EXPECT_FALSE(CreateTableWithCounterKey(db, "Bands", "Id", "CREATE INDEX BandName ON Bands(BandName)", "Other FLOAT"));
    auto c = CreateADOConnection(db);
    EXPECT_TRUE(IndexNames(*c).isEmpty());
    // The key and BandName; a third field would mean that Other had been added.
    EXPECT_EQ(GetFieldDefs(*c, "Bands").size(), 2u);
    // An existing table is reported by the return value alone, without a message box.
    EXPECT_TRUE(RecordedMessages().empty());

    // A failing index statement leaves no half table behind.
    EXPECT_FALSE(CreateTableWithCounterKey(db, "Broken", "Id", "CREATE INDEX X ON Broken(NoSuchColumn)", "A FLOAT"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(BoxText(0), "Error CREATE TABLE: Broken");
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    // The mask takes only the icon out of the flags, so the choice of buttons does not affect the
    // check.
    EXPECT_EQ(RecordedMessages()[0].Flags & MB_ICONMASK, MB_ICONERROR);
    // Creating the table and its indexes succeeds or fails as one step, so a failed attempt can be
    // repeated under the same name.
    EXPECT_FALSE(TableExistsInConnection(*c, "Broken"));
}

TEST_F(AccessFixture, TableNamesWithBlanksAndQuotes)
{
    const QString db = NewDatabase("names.mdb");
    // The names hold a blank, both kinds of quote and a statement separator. Each would break or
    // change the SQL if it were put in unquoted.
    for (const QString& name : {QStringLiteral("My Log"), QStringLiteral("O'Hara \"log\""), QStringLiteral("x; DROP TABLE y")}) {
        ASSERT_TRUE(CreateTableWithCounterKey(db, name, "KeyField", "", "Call VARCHAR(20)")) << name.toStdString();
        EXPECT_TRUE(TableExistsInFile(db, name));
        // Source and target are the same file here, so the copy must work within one database.
        ASSERT_TRUE(CopyAccessTable(db, name, db, name + " copy", true));
        EXPECT_TRUE(TableExistsInFile(db, name + " copy"));
        EXPECT_TRUE(DropTable(db, name));
        EXPECT_FALSE(TableExistsInFile(db, name));
        // The second drop finds no table and returns false.
        EXPECT_FALSE(DropTable(db, name));
    }
    EXPECT_FALSE(IsValidJetName("a.b"));
    EXPECT_FALSE(IsValidJetName(" lead"));
    EXPECT_FALSE(IsValidJetName("a]b"));
    // The loop has dropped the originals and left the copies, so only "nope" has no table. The
    // remaining names keep their order.
    QStringList names = {"My Log copy", "nope", "x; DROP TABLE y copy"};
    KeepExistingTables(db, names);
    EXPECT_EQ(names, QStringList({"My Log copy", "x; DROP TABLE y copy"}));
}

TEST_F(AccessFixture, CopyTableKeepsRowsAndIndexes)
{
    const QString src = NewDatabase("src.mdb");
    ASSERT_TRUE(CreateTableWithCounterKey(src, "QSLManagers", "Id",
                                          "CREATE INDEX DXCall ON QSLManagers(DXCall)\n"
                                          "CREATE UNIQUE INDEX CallMgr ON QSLManagers (DXCall, Manager DESC)",
                                          "DXCall VARCHAR(20), Manager VARCHAR(20), FromDate DATE, Active YESNO"));
    {
        // The scope closes the source connection before the file is copied from.
        auto c = CreateADOConnection(src);
        for (int i = 0; i < 50; ++i)
            c->Execute("INSERT INTO QSLManagers (DXCall, Manager, FromDate, Active) VALUES (:C, :M, :D, :A)",
                       {{"C", QString("DX%1").arg(i)}, {"M", "0012"}, {"D", 45000 + i}, {"A", i % 2 == 0}});
    }
    const QString dst = NewDatabase("dst.mdb");
    ASSERT_TRUE(CopyAccessTable(src, "QSLManagers", dst, "QSLManagers", true));
    // With false as the last argument only the structure is copied: the fields and indexes are
    // checked below, and the rows must be absent.
    ASSERT_TRUE(CopyAccessTable(src, "QSLManagers", dst, "Empty", false));
    auto c = CreateADOConnection(dst);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM QSLManagers").toInt(), 50);
    // Every even i was inserted as active, which makes 25 of 50.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM QSLManagers WHERE Active = True").toInt(), 25);
    EXPECT_EQ(c->ExecuteScalar("SELECT Manager FROM QSLManagers WHERE DXCall = 'dx7'").toString(), "0012");
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Empty").toInt(), 0);
    // The copied indexes carry the target table's name, so two copies of one table can live in one
    // database.
    EXPECT_EQ(IndexNames(*c), QStringList({"Empty.CallMgr", "Empty.DXCall", "QSLManagers.CallMgr", "QSLManagers.DXCall"}));
    // The multi-column unique index is there, in its column order.
    EXPECT_THROW(c->Execute("INSERT INTO QSLManagers (DXCall, Manager) VALUES ('DX1', '0012')"), EZrException);
    // The same call with another manager is accepted, so uniqueness covers the pair and not DXCall
    // alone.
    c->Execute("INSERT INTO QSLManagers (DXCall, Manager) VALUES ('DX1', 'OTHER')");
    // The copy keeps the keys 1 to 50 and numbering continues after them.
    EXPECT_EQ(c->ExecuteScalar("SELECT @@IDENTITY").toInt(), 51);
    const auto defs = GetFieldDefs(*c, "Empty");
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_EQ(defs[0].DataType, TFieldType::ftAutoInc);
    // The field definition leads back to the Jet type the column was declared with, length
    // included.
    EXPECT_EQ(FieldDefToJetType(defs[1]), "VARCHAR(20)");
    EXPECT_EQ(FieldDefToJetType(defs[3]), "DATE");
    EXPECT_EQ(FieldDefToJetType(defs[4]), "YESNO");

    // An existing target is left alone, whatever its rows.
    c->Execute("DELETE * FROM QSLManagers");
    c->Close();
    EXPECT_FALSE(CopyAccessTable(src, "QSLManagers", dst, "QSLManagers", true));
    EXPECT_FALSE(CopyAccessTable(src, "NoSuchTable", dst, "Other", true));
    ASSERT_TRUE(OpenADOConnection(*c, dst));
    // The target was emptied before the refused copy, so any row here would have come from the
    // source.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM QSLManagers").toInt(), 0);
    // A missing source must not leave an empty target table.
    EXPECT_FALSE(TableExistsInConnection(*c, "Other"));
}

TEST_F(AccessFixture, CompactionIsWorthwhileOnlyWithATenthOfThePagesFree)
{
    const QString db = NewDatabase("log.kvr2");
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Log", "KeyField", "", "Call VARCHAR(20), Comment MEMO"));
    auto c = CreateADOConnection(db);
    // Long comments spread the rows over many pages, so that the share of free pages has a clear
    // meaning.
    for (int i = 0; i < 2000; ++i)
        c->Execute("INSERT INTO Log (Call, Comment) VALUES (:C, :M)", {{"C", QString::number(i)}, {"M", QString(200, u'x')}});
    EXPECT_FALSE(CompactionWorthwhile(db, c.get()));
    // A few deleted rows leave too little on the free list.
    c->Execute("DELETE FROM Log WHERE KeyField <= 100");
    // 100 of 2000 rows are about a twentieth of the data, below the tenth that is needed.
    EXPECT_FALSE(CompactionWorthwhile(db, c.get()));
    c->Execute("DELETE FROM Log WHERE KeyField > 1000");
    // Keys 101 to 1000 are left, so more than half of the data has been deleted.
    EXPECT_TRUE(CompactionWorthwhile(db, c.get()));
    // Read from the file when no connection is given: its write-ahead log too.
    EXPECT_TRUE(CompactionWorthwhile(db, nullptr));
    ASSERT_TRUE(CompactDatabase(db, c.get(), true));
    // The rebuilt file has dropped its free pages, so a second compaction would gain nothing.
    EXPECT_FALSE(CompactionWorthwhile(db, c.get()));
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log").toInt(), 900);

    // A missing file, and below it one that is no database, answer false without an exception.
    EXPECT_FALSE(CompactionWorthwhile(Path("missing.kvr2"), nullptr));
    QFile junk(Path("junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'j'));
    junk.close();
    EXPECT_FALSE(CompactionWorthwhile(Path("junk.mdb"), nullptr));
}

TEST_F(AccessFixture, CompactionKeepsTheOriginalOnFailure)
{
    const QString db = NewDatabase("log.kvr2");
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Log", "KeyField", "", "Call VARCHAR(20), Comment MEMO"));
    auto c = CreateADOConnection(db);
    for (int i = 0; i < 2000; ++i)
        c->Execute("INSERT INTO Log (Call, Comment) VALUES (:C, :M)", {{"C", QString::number(i)}, {"M", QString(200, u'x')}});
    // Ten rows remain of 2000, so a successful compaction must make the file visibly smaller.
    c->Execute("DELETE FROM Log WHERE KeyField > 10");

    // Another connection holding the file open keeps it from being compacted.
    {
        auto other = CreateADOConnection(db);
        EXPECT_FALSE(CompactDatabase(db, c.get(), true));
        // The refusal leaves the caller's own connection usable.
        EXPECT_TRUE(c->Connected());
    }

    // The hook throws in the middle of the compaction to imitate a failed copy.
    SetCompactFaultHook([] { throw EZrException("injected"); });
    EXPECT_FALSE(CompactDatabase(db, c.get(), false));
    // The hook outlives the call, so it is removed at once; otherwise the compaction below would
    // fail too.
    SetCompactFaultHook({});
    EXPECT_FALSE(c->Connected());
    // Exactly one box: the earlier refusal because of the second connection was silent.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error compact Database!");
    EXPECT_EQ(BoxText(0), "Can not copy file \r\n" + Path("log.temp.mdb") + "\r\nto file \r\n" + db);
    EXPECT_FALSE(QFileInfo::exists(Path("log.temp.mdb")));
    // The file is opened again to prove that the original still holds its rows after the failure.
    ASSERT_TRUE(OpenADOConnection(*c, db));
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log").toInt(), 10);

    // Both sizes are added, since the data may sit in the main file or in its write-ahead log. A
    // missing log counts as 0.
    const qint64 before = QFileInfo(db).size() + QFileInfo(db + "-wal").size();
    EXPECT_TRUE(CompactDatabase(db, c.get(), true));
    EXPECT_TRUE(c->Connected());
    EXPECT_LT(QFileInfo(db).size() + QFileInfo(db + "-wal").size(), before);
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM Log").toInt(), 10);
    c->Execute("INSERT INTO Log (Call) VALUES ('NEW')");
    // Keys 11 to 2000 were deleted before the rebuild, yet the next key is 2001 and not 11, so the
    // counter itself was carried over.
    EXPECT_EQ(c->ExecuteScalar("SELECT @@IDENTITY").toInt(), 2001);  // counters are not reused
}

TEST_F(AccessFixture, CopyOfAnOpenDatabaseIncludesItsLog)
{
    const QString db = NewDatabase("log.kvr2");
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Log", "KeyField", "", "Call VARCHAR(20)"));
    auto c = CreateADOConnection(db);
    for (int i = 0; i < 100; ++i)
        c->Execute("INSERT INTO Log (Call) VALUES ('X')");
    // A precondition of the test: were the log empty, copying the main file alone would pass as
    // well.
    ASSERT_GT(QFileInfo(db + "-wal").size(), 0);  // rows still in the write-ahead log
    CopyDatabaseFile(db, Path("log_bkp.kvr2"));
    auto copy = CreateADOConnection(Path("log_bkp.kvr2"));
    ASSERT_TRUE(copy);
    // The connection c is still open, so the 100 rows reached the copy without being moved out of
    // the log by a close.
    EXPECT_EQ(copy->ExecuteScalar("SELECT COUNT(*) FROM Log").toInt(), 100);
    EXPECT_THROW(CopyDatabaseFile(Path("none.kvr2"), Path("x.kvr2")), EZrException);
}

TEST_F(AccessFixture, BlobRoundTripOfThreeMebibytes)
{
    const QString db = NewDatabase("pics.mdb");
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Pictures", "Id", "", "Name VARCHAR(50), Picture LONGBINARY"));
    auto c = CreateADOConnection(db);
    c->Execute("INSERT INTO Pictures (Name) VALUES ('card')");
    // The odd 17 bytes make the last block a partial one if the data is moved in blocks of a round
    // size.
    QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (auto& b : data)
        b = char(QRandomGenerator::global()->generate());
    QFile in(Path("in.jpg"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(data);
    in.close();

    // The row exists but its picture is still Null: that gives false and a message, and no empty
    // file is written.
    EXPECT_FALSE(SaveFileFromBlob(*c, "Pictures", "Picture", "Id", 1, Path("out.jpg")));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(BoxText(0), "File for this field not found!");
    EXPECT_FALSE(QFileInfo::exists(Path("out.jpg")));

    ASSERT_TRUE(LoadFileToBlob(*c, "Pictures", "Picture", "Id", 1, in.fileName()));
    ASSERT_TRUE(SaveFileFromBlob(*c, "Pictures", "Picture", "Id", 1, Path("out.jpg")));
    QFile out(Path("out.jpg"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Compared as a bool, so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(out.readAll() == data);

    EXPECT_FALSE(LoadFileToBlob(*c, "Pictures", "Picture", "Id", 1, Path("missing.jpg")));
    EXPECT_EQ(BoxText(RecordedMessages().size() - 1), "Error LoadFileToBlob");
    // A load from a missing file must not clear the picture already stored.
    EXPECT_EQ(c->ExecuteScalar("SELECT length(Picture) FROM Pictures").toInt(), data.size());  // unchanged
}

TEST_F(AccessFixture, FitTextAndConnectionPerThread)
{
    // Twelve characters are cut to the field's ten, while a shorter text passes unchanged.
    EXPECT_EQ(FitTextToField({"Call", TFieldType::ftWideString, 10}, "123456789012"), "1234567890");
    EXPECT_EQ(FitTextToField({"Call", TFieldType::ftWideString, 10}, "12345"), "12345");
    // A memo field has size 0, which means no limit and not an empty text.
    EXPECT_EQ(FitTextToField({"Memo", TFieldType::ftMemo, 0}, QString(300, u'x')).size(), 300);

    const QString db = NewDatabase("t.mdb");
    auto c = CreateADOConnection(db);
    bool threw = false;
    // The exception is caught inside the thread, because one leaving the thread function would end
    // the program. The result comes out through the flag.
    std::unique_ptr<QThread> t(QThread::create([&] {
        try {
            c->Execute("SELECT 1");
        } catch (const EZrException&) {
            threw = true;
        }
    }));
    t->start();
    // Waiting for the thread's end also orders its write to the flag before the read below.
    t->wait();
    // A connection works only in the thread that opened it; use from another is refused with an
    // exception.
    EXPECT_TRUE(threw);
}

TEST_F(AccessFixture, AlterColumnKeepsRowsIndexesAndCounter)
{
    const QString db = NewDatabase("old.kvr2");
    // The blank in the table name makes the rebuild quote it in the table and index statements.
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Log 1", "KeyField", "CREATE INDEX Call ON [Log 1](Call, DateQSO)",
                                          "Call VARCHAR(30), DateQSO DATE, Note MEMO"));
    auto c = CreateADOConnection(db);
    for (int i = 0; i < 5; ++i)
        c->Execute("INSERT INTO [Log 1] (Call, DateQSO, Note) VALUES (:C, :D, '007')", {{"C", QString("UA%1").arg(i)}, {"D", 45000 + i}});
    // The highest key is deleted on purpose: a rebuild that restarted from the largest remaining
    // key, 4, would give 5 again.
    c->Execute("DELETE FROM [Log 1] WHERE KeyField = 5");
    c->Execute("ALTER TABLE [Log 1] ALTER COLUMN Call VARCHAR (50)");
    EXPECT_EQ(GetFieldDef(*c, "Log 1", "Call").Size, 50);
    EXPECT_EQ(GetFieldDefs(*c, "Log 1")[0].DataType, TFieldType::ftAutoInc);
    // One row answers for two things: the altered column still ignores case, and the note kept its
    // leading zeros.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM [Log 1] WHERE Call = 'ua3' AND Note = '007'").toInt(), 1);
    EXPECT_EQ(IndexNames(*c), QStringList({"Log 1.Call"}));
    c->Execute("INSERT INTO [Log 1] (Call) VALUES ('NEW')");
    EXPECT_EQ(c->ExecuteScalar("SELECT @@IDENTITY").toInt(), 6);  // the deleted key is not given again
    EXPECT_THROW(c->Execute("ALTER TABLE [Log 1] ALTER COLUMN NoSuch VARCHAR(5)"), EZrException);
    // Four rows were left after the delete and one was added; the failed change lost none of them.
    EXPECT_EQ(c->ExecuteScalar("SELECT COUNT(*) FROM [Log 1]").toInt(), 5);
}

// A number that is no date (past 9999, before year 1, not finite) has no
// date parts: every date part of every Jet function is Jet's overflow,
// never a part read out of range; the first and last dates still work.
TEST_F(AccessFixture, JetDatePartsOfANumberThatIsNoDateAreAnOverflow)
{
    auto c = CreateADOConnection(NewDatabase("dates.kvr2"));
    ASSERT_TRUE(c);
    const char* const parts[] = {"Year(%1)", "Month(%1)", "Day(%1)", "Hour(%1)", "Minute(%1)", "Second(%1)",
                                 "Format(%1, 'yyyy')", "Format(%1, 'yy')", "Format(%1, 'mmm')", "Format(%1, 'mm')",
                                 "Format(%1, 'dd')", "Format(%1, 'hh')", "Format(%1, 'nn')", "Format(%1, 'ss')",
                                 "Format(%1, 'x dd.mm')"};
    // Days run from -693593 (1 January of year 1) to 2958465 (31 December 9999), so 2958466 and
    // -693594 lie just outside. The products with 10 become infinite, and the two longest whole
    // numbers are the ends of the 64-bit range.
    const char* const noDates[] = {"3000000", "2958466", "-693594", "-1e300", "1e300", "9.3e18", "-9223372036854775808",
                                   "9223372036854775807", "1e308 * 10", "-1e308 * 10",
                                   // Texts are numbers to the date functions (Format gives a text back as it is).
                                   "'3000000'", "'inf'", "'-inf'", "'nan'"};
    for (const char* part : parts) {
        for (const char* value : noDates) {
            if (value[0] == '\'' && QLatin1String(part).startsWith(QLatin1String("Format")))
                continue;
            const QString sql = QStringLiteral("SELECT ") + QString::fromLatin1(part).arg(QLatin1String(value));
            SCOPED_TRACE(sql.toStdString());
            try {
                const QVariant v = c->ExecuteScalar(sql);
                // Returning any value at all is the failure, and the value is printed to show what
                // was read out of range.
                ADD_FAILURE() << "gave " << v.toString().toStdString();
            } catch (const EZrException& e) {
                // Either error is accepted, since a text such as 'nan' may be refused as no number
                // before its range is looked at.
                EXPECT_TRUE(e.Message().contains(QLatin1String("Overflow")) || e.Message().contains(QLatin1String("mismatch")))
                    << e.Message().toStdString();
            }
        }
    }
    // Nothing is still nothing; numbers without date parts format as before.
    EXPECT_TRUE(c->ExecuteScalar("SELECT Year(NULL)").isNull());
    EXPECT_TRUE(c->ExecuteScalar("SELECT Format(NULL, 'mmm')").isNull());
    // The same number that has no date parts is fine under a number pattern; only date codes need
    // a valid date.
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(3000000, '0.00')").toString(), "3000000.00");
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(1e300, 'x')").toString(), "x");
    // The slash is followed by year, month and day run together, each 1, hence 111.
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(-693593, 'yyyy-mm-dd mmm') || '/' || Year(-693593) || Month(-693593) || Day(-693593)").toString(),
              "0001-01-01 Jan/111");
    // The fraction 0.5 is 12:00 and 0.75 is 18:00, so the last valid day keeps its full time
    // range.
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(2958465.5, 'dd mmm yyyy hh:nn:ss') || '/' || Hour(2958465.75)").toString(),
              "31 Dec 9999 12:00:00/18");
    // Before day 0 the fraction still counts forward: -1.25 is day -1, which is 29 December 1899,
    // plus a quarter day, so 06:00 and not 18:00 of the day before.
    EXPECT_EQ(c->ExecuteScalar("SELECT Format(-1.25, 'dd.mm.yyyy hh:nn')").toString(), "29.12.1899 06:00");
    // A long pattern costs its length, not its length squared (one step of
    // a run that no time bound reaches).
    const QString longPattern = c->ExecuteScalar("SELECT length(Format(45000, hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex('dd')))))))))))))))))))").toString();
    // Each hex call doubles its text, so the two characters grow over 17 calls to 2 << 17 =
    // 262144, and the result is as long as the pattern.
    EXPECT_EQ(longPattern, QString::number(2 << 17));
}

// Stops on one handle nest: while an inner one is set the outer one is
// asked too, and when it goes the outer one is set again (a run's bound
// around a read with a bound of its own keeps its bound after it).
TEST_F(AccessFixture, ANestedProgressStopPutsBackTheOneBeforeIt)
{
    auto c = CreateADOConnection(NewDatabase("stops.kvr2"));
    ASSERT_TRUE(c);
    sqlite3* db = c->Handle();
    struct TCounter {
        // Asked counts up from 1, so a StopAt of -1 is never reached and such a counter only
        // counts.
        int Asked = 0, StopAt = -1;
        static int Ask(void* self)
        {
            auto* t = static_cast<TCounter*>(self);
            // Returning 1 tells SQLite to break off the running statement. It happens on exactly
            // one call, not on the later ones.
            return ++t->Asked == t->StopAt ? 1 : 0;
        }
    };
    // Needs no table, yet runs long enough for the handler to be called many times at the
    // intervals used here.
    const QString longRun = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) SELECT max(x) FROM c");
    auto run = [&] {
        TSqliteStatement q(db, longRun);
        // A single step runs the whole recursion, because max can give its row only at the end.
        // Completion shows as SQLITE_ROW, a stop as SQLITE_INTERRUPT.
        return q.StepCode();
    };
    TCounter outer, inner, innermost;
    {
        const TSqliteProgressStop outerStop(db, 1000, TCounter::Ask, &outer);
        {
            const TSqliteProgressStop innerStop(db, 500, TCounter::Ask, &inner);
            EXPECT_EQ(run(), SQLITE_ROW);
            EXPECT_GT(inner.Asked, 0);
            // The counts are equal although the intervals are 1000 and 500: while nested, the
            // outer one follows the inner one's interval.
            EXPECT_EQ(outer.Asked, inner.Asked);  // asked with each of the inner one's
            {
                // A write is never stopped, by none of them.
                const TSqliteUnstoppable write(db);
                // Both counters are added up, so one comparison shows that neither was asked
                // during the write.
                const int before = outer.Asked + inner.Asked;
                EXPECT_EQ(run(), SQLITE_ROW);
                EXPECT_EQ(outer.Asked + inner.Asked, before);
            }
            const int before = inner.Asked;
            EXPECT_EQ(run(), SQLITE_ROW);
            // Once the write guard has gone out of scope, the inner stop works again.
            EXPECT_GT(inner.Asked, before);
        }
        outer.Asked = 0;
        EXPECT_EQ(run(), SQLITE_ROW);
        EXPECT_GT(outer.Asked, 0);  // set again when the inner one went
        // The outer one stops a statement while an inner one is set.
        outer.Asked = 0;
        // The outer stop refuses on its third call, while the inner one has no limit of its own.
        outer.StopAt = 3;
        const TSqliteProgressStop innerStop(db, 700, TCounter::Ask, &innermost);
        EXPECT_EQ(run(), SQLITE_INTERRUPT);
        // Both were asked the same number of times up to the stop, so the outer one's answer
        // reached SQLite through the inner handler.
        EXPECT_EQ(innermost.Asked, 3);
    }
    // Nothing is left on the handle.
    outer = {};
    inner = {};
    EXPECT_EQ(run(), SQLITE_ROW);
    // The innermost counter was not reset and still holds its 3, so a sum of 3 means that the last
    // run asked none of them.
    EXPECT_EQ(outer.Asked + inner.Asked + innermost.Asked, 3);
}
