/*
 * Runs the log data module against real database files in a temporary folder: creating, opening,
 * repairing and restoring them, then filtering, sorting and editing through the data set. Most
 * tests build a closed log with MakeLog, open it in the fixture's module and compare the data set
 * with what a separate SQL query finds. Message boxes are recorded and answered from a queue, so
 * an answer has to be queued before the call that asks. The last part starts a helper process to
 * check who owns a log and what remains when a writer is killed.
 */
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogHooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/PanelZr.h"
#include "controls/WaitForm.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sqlite3.h>

namespace {

// Gives empty bytes when the file can't be opened, so a missing file and an empty one look alike.
// Where that matters the tests check existence separately.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. The ASSERT leaves only this function, so a test goes on after a failed
// write, though it is already marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// How many boxes asked a question (Yes/No).
int Questions()
{
    // The mask leaves just the button kind of the flags, so a Yes/No box counts whatever icon it
    // carries.
    int n = 0;
    for (const TRecordedMsg& m : RecordedMessages())
        if ((m.Flags & MB_TYPEMASK) == MB_YESNO)
            ++n;
    return n;
}

// Looks for a part of the text in any recorded box, in whatever order they came.
bool SaidSomething(const QString& part)
{
    for (const TRecordedMsg& m : RecordedMessages())
        if (m.Text.contains(part))
            return true;
    return false;
}

// Gives each test its own data folder, with the log at Log/Main.kvr2 below it. The file itself
// does not exist yet: a test makes it with MakeLog or writes its own bytes there.
struct LogModuleFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<TLogDataModule> Module;
    std::function<QString()> SavedFolder;

    void SetUp() override
    {
        // The hooks are global, so the former folder function is kept and put back in TearDown.
        // The new one captures this fixture and must not outlive it.
        SavedFolder = StationHooks().DataFolder;
        StationHooks().DataFolder = [this] { return Dir.path() + "/"; };
        QDir().mkpath(Dir.path() + "/Log");
        Path = Dir.path() + "/Log/Main.kvr2";
        ClearRecordedMessages();
        Module = NewModule();
    }

    void TearDown() override
    {
        // The module goes first, while the hooks are still in place and before the temporary
        // folder that holds its files is removed.
        Module.reset();
        LogHooks() = TLogHooks();
        StationHooks().DataFolder = SavedFolder;
    }

    static std::unique_ptr<TLogDataModule> NewModule()
    {
        // A static maker, so that tests can have a second module beside the fixture's, as a second
        // run of the program would.
        auto m = std::make_unique<TLogDataModule>();
        m->BandPlanFolder = KAVRO_PROGRAM_DIR;
        return m;
    }

    // A new database file with the log "Main" and two QSOs.
    void MakeLog(const QString& path)
    {
        // Makes the file with a module of its own and closes it, leaving the fixture's module
        // unopened. The rows get the keys 1 (UA3AAA, day 45000 at noon) and 2 (DL1ABC, day 45001
        // at 6:00), and later tests rely on both keys and dates.
        QString error;
        CreateAccessDatabase(path, error);
        ASSERT_TRUE(error.isEmpty());
        auto m = NewModule();
        m->LogBase.OpenDataBase(path);
        ASSERT_TRUE(m->LogBase.FActive);
        m->CreateTable("Main");
        m->LogConnection().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO) VALUES ('UA3AAA', 45000, 0.5)");
        m->LogConnection().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO) VALUES ('DL1ABC', 45001, 0.25)");
        m->CloseForShutDown();
    }

    // Damages the declaration of Main in the file: its Name column asks for
    // a collating sequence no connection has, so any order or comparison on
    // Name fails, while rows are read and written and other orders work.
    static void DamageNameColumn(const QString& path)
    {
        // Uses SQLite directly, since the declaration is changed behind the program's back. Call
        // it before a module opens the file: a connection that has already read the schema would
        // go on with the old one.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* read = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Main'", -1, &read, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
        QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)));
        sqlite3_finalize(read);
        const QRegularExpression name(QStringLiteral("(\"Name\" VARCHAR\\(\\d+\\) COLLATE )NOCASE"));
        // Stops here if the column's declaration has changed its form. The replacement would then
        // change nothing and the repair test would run on a sound table.
        ASSERT_TRUE(sql.contains(name)) << sql.toStdString();
        sql.replace(name, QStringLiteral("\\1LOSTORDER"));
        // SQLite refuses an UPDATE of sqlite_master unless this is switched on for the connection.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* write = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = 'Main'", -1, &write, nullptr),
                  SQLITE_OK);
        const QByteArray text = sql.toUtf8();
        sqlite3_bind_text(write, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(write), SQLITE_DONE);
        sqlite3_finalize(write);
        sqlite3_close(db);
    }

    // Opens a connection of its own for each count, so it sees committed rows only. The bulk test
    // uses this to show what others can see during a transaction.
    static int Count(const QString& path, const QString& sql)
    {
        TZrConnection c;
        c.Open(path);
        return c.ExecuteScalar(sql).toInt();
    }
};

// Counts what the data set tells its controls.
struct TZrDataSetLinkCounter : TZrDataLink {
    // Registers itself with the data set and leaves it in the destructor, so the data set must
    // live longer than the counter.
    explicit TZrDataSetLinkCounter(TZrDataSet& dataSet) : DataSet(dataSet) { DataSet.AddLink(this); }
    ~TZrDataSetLinkCounter() override { DataSet.RemoveLink(this); }
    void DataSetReset() override { ++Resets; }
    void RowInserted(int64_t) override {}
    void RowRemoved(int64_t) override {}
    void RowChanged(int64_t) override {}
    void CurrentChanged(int64_t) override {}
    TZrDataSet& DataSet;
    int Resets = 0;
};

// Something no database engine reads.
const QByteArray Garbage = QByteArray(4096, '\x5a') + "damaged log";

}  // namespace

TEST_F(LogModuleFixture, CreateTableMakesTheLayoutAndTheLogOrderIndex)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    ASSERT_TRUE(Module->LogBase.FActive);
    TZrConnection& c = Module->LogConnection();
    const auto cols = GetFieldDefs(c, "Main");
    // The loop and the checks by index below need all 100 columns, so a different count ends the
    // test here.
    ASSERT_EQ(cols.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cols[i].Name, GetLogFieldName(i));
    EXPECT_EQ(cols[0].DataType, TFieldType::ftAutoInc);
    EXPECT_EQ(cols[1].Size, 50);
    EXPECT_EQ(cols[88].DataType, TFieldType::ftBoolean);
    QStringList indexes;
    TZrQuery q(c);
    // Indexes that SQLite makes by itself have no SQL text; the condition leaves them out of the
    // list.
    q.SetSQL("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Main' AND sql IS NOT NULL ORDER BY name");
    q.Exec();
    while (q.Next())
        indexes << q.Value(0).toString();
    EXPECT_EQ(indexes, QStringList({"Main.Call_ind", "Main.Country_ind", "Main.County_ind", "Main.DateTimeQSO_ind", "Main.IOTA_ind",
                                    "Main.ITU_ind", "Main.P150C_ind", "Main.Prefix_ind", "Main.State_ind", "Main.Statistic_ind",
                                    "Main.WAZ_ind", "Main.WFF_ind", "Main.WWLoc_ind"}));
    // Pages in log order walk that index: no sort, no scan.
    auto plan = [&](const QString& sql) {
        QStringList out;
        TZrQuery p(c);
        p.SetSQL("EXPLAIN QUERY PLAN " + sql);
        p.Exec();
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail. The steps are joined into one
        // text, so the checks can simply search it for words.
        while (p.Next())
            out << p.Value(3).toString();
        return out.join(" / ");
    };
    const QString first = plan("SELECT KeyField FROM Main ORDER BY DateQSO, TimeQSO, KeyField LIMIT 50");
    EXPECT_TRUE(first.contains("DateTimeQSO_ind")) << first.toStdString();
    EXPECT_FALSE(first.contains("TEMP B-TREE")) << first.toStdString();
    // Continues after the last row of a page, here day 45000 at noon with key 1. Comparing the
    // three columns as one value matches the index order, so SQLite can seek to that place instead
    // of reading from the start.
    const QString page = plan("SELECT KeyField FROM Main WHERE (DateQSO, TimeQSO, KeyField) > (45000, 0.5, 1) "
                              "ORDER BY DateQSO, TimeQSO, KeyField LIMIT 50");
    EXPECT_TRUE(page.contains("SEARCH") && page.contains("DateTimeQSO_ind")) << page.toStdString();
    EXPECT_FALSE(page.contains("TEMP B-TREE")) << page.toStdString();
    // A country's worked keys are read from the index alone.
    const QString country = plan("SELECT Call, Country, P150C, BandADIF, Mode, DateQSO, QSLR, LoTWR FROM Main WHERE Country = 'DL'");
    EXPECT_TRUE(country.contains("COVERING INDEX") && country.contains("Statistic_ind")) << country.toStdString();
    // A worked/confirmed frame's value is a search, the locator's square a range.
    for (const char* sql : {"SELECT BandADIF FROM Main WHERE P150C = 'DL'", "SELECT BandADIF FROM Main WHERE WAZ = 14",
                            "SELECT BandADIF FROM Main WHERE WWLoc >= 'JO01' AND WWLoc < 'JO02'"}) {
        const QString p = plan(sql);
        EXPECT_TRUE(p.contains("SEARCH") && p.contains("_ind")) << sql << ": " << p.toStdString();
    }
    // A log made before those indexes gets them when opened.
    c.Execute("DROP INDEX Statistic_ind ON Main");
    c.Execute("DROP INDEX WWLoc_ind ON Main");
    // Choosing the log is the step that checks its indexes, and it puts back the two dropped
    // above.
    Module->SetLogName("Main");
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Main.Statistic_ind'").toInt(), 1);
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Main.WWLoc_ind'").toInt(), 1);
    // A table that exists already, or a name Jet refuses: nothing is made.
    EXPECT_THROW(Module->CreateTable("main"), std::exception);
    EXPECT_THROW(Module->CreateTable("Bad.Name"), std::exception);
    // Neither refused call may touch the log that is there: it keeps its two rows.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    EXPECT_EQ(Module->GetLogTableNames(), QStringList({"Main"}));
}

TEST_F(LogModuleFixture, FreshLogGetsTheShippedBandsAndModes)
{
    MakeLog(Path);
    EXPECT_TRUE(RecordedMessages().empty());
    // Counts through a separate connection, so the bands and modes were really saved in the file
    // and are not just loaded in memory.
    EXPECT_GT(Count(Path, "SELECT COUNT(*) FROM Bands"), 30);
    EXPECT_GT(Count(Path, "SELECT COUNT(*) FROM Modes"), 30);
    Module->LogBase.OpenDataBase(Path);
    const std::pair<double, const char*> freqs[] = {{0.137, "2190M"}, {0.473, "630M"}, {1.81, "160M"}, {1.999, "160M"},
                                                    {3.55, "80M"},    {5.36, "60M"},   {7.074, "40M"},  {7.299, "40M"},
                                                    {10.136, "30M"},  {14.074, "20M"}, {14.3, "20M"},   {18.1, "17M"},
                                                    {21.3, "15M"},    {24.95, "12M"},  {29.6, "10M"},   {50.313, "6M"},
                                                    {70.2, "4M"},     {144.3, "2M"},   {432.2, "70CM"}, {1296.2, "23CM"}};
    for (const auto& [f, band] : freqs)
        EXPECT_EQ(GetADIFBandFromFreq(f), band) << f;
    // A frequency outside every band gives an empty name, not the nearest band.
    EXPECT_EQ(GetADIFBandFromFreq(14.5), "");
    EXPECT_EQ(GetModeGroup("FT8"), "DIGITAL");
    EXPECT_EQ(GetModeGroup("SSB"), "PHONE");
    EXPECT_EQ(GetDefaultReport("CW"), "599");
    QString mode;
    uint32_t trx = 0;
    // At 3.7 the band plan gives phone on the lower sideband, so the mode for the log is "SSB"
    // while the radio mode names the sideband.
    GetModeDataFromFreq(mode, trx, nullptr, 3.7);
    EXPECT_EQ(mode, "SSB");
    EXPECT_EQ(trx, PM_SSB_L);
}

TEST(ShippedDataFiles, LinesModesAndSegmentsAgree)
{
    // Reads one data file into its fields and checks on the way that each filled line ends in CR
    // LF. The empty piece after the last line break is skipped.
    auto lines = [](const char* name) {
        QFile f(QStringLiteral(KAVRO_PROGRAM_DIR) + "/DATA/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        QList<QStringList> out;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty()) {
                EXPECT_TRUE(l.endsWith('\r')) << name;
                out << QString::fromLatin1(l.trimmed()).split(';');
            }
        return out;
    };
    QSet<QString> modes;
    // Modes.txt comes first because the other two files refer to its names; the set built here is
    // what they are checked against.
    for (const QStringList& m : lines("Modes.txt")) {
        ASSERT_EQ(m.size(), 3) << m.join(';').toStdString();
        EXPECT_TRUE(m[1] == "CW" || m[1] == "PHONE" || m[1] == "DIGITAL") << m[0].toStdString();
        EXPECT_LE(m[0].size(), 15);
        modes << m[0];
    }
    for (const QStringList& s : lines("SubModes.txt")) {
        ASSERT_EQ(s.size(), 2);
        EXPECT_TRUE(modes.contains(s[1])) << s[1].toStdString();
        EXPECT_LE(s[0].size(), 20);
    }
    const QSet<QString> radioModes = {"CW", "CW_R", "USB", "LSB", "DIG_U", "DIG_L", "AM", "FM"};
    QString band;
    int high = 0;
    for (const QStringList& b : lines("BandPlan.txt")) {
        ASSERT_EQ(b.size(), 6) << b.join(';').toStdString();
        EXPECT_TRUE(modes.contains(b[4])) << b[4].toStdString();
        EXPECT_TRUE(radioModes.contains(b[5])) << b[5].toStdString();
        const int lo = b[2].toInt(), hi = b[3].toInt();
        EXPECT_LT(lo, hi) << b.join(';').toStdString();
        // Neighbouring lines of one band have to join without gap or overlap: after a segment from
        // 100 to 200 the next must start at 200. The first line of a band has nothing to compare
        // with, so a band's segments must stand together in the file.
        if (b[1] == band) {
            EXPECT_EQ(lo, high) << "segments of " << band.toStdString() << " touch";
        }
        band = b[1];
        high = hi;
    }
}

TEST_F(LogModuleFixture, OpeningTheOpenFileAgainKeepsEverything)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    ASSERT_TRUE(Module->LogBase.Owner);
    Module->SetLogName("Main");
    // Kept only to compare addresses. Another address after the second open would mean that the
    // lock had been given up and taken anew, and in between another process could have become the
    // owner.
    TZrNamedMutex* mutex = Module->LogBase.FUseBaseMutex.get();
    Module->LogBase.OpenDataBase(Path);
    EXPECT_TRUE(Module->LogBase.FActive);
    EXPECT_EQ(Module->LogBase.FUseBaseMutex.get(), mutex);
    EXPECT_EQ(Module->LogName(), "Main");
    EXPECT_EQ(Module->LogBase.GetBaseName(), "Main");
    // A bare name is a file of the data folder's Log/.
    Module->LogBase.CloseDataBase();
    Module->LogBase.OpenDataBase("Main.kvr2");
    EXPECT_TRUE(Module->LogBase.FActive);
    EXPECT_EQ(Module->LogBase.FileName(), Path);
}

TEST_F(LogModuleFixture, SetLogNameFindsTablesWithoutCaseAndBuildsItsTexts)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    // A name without a table leaves no log chosen, rather than the former one or a new one.
    Module->SetLogName("Nothing");
    EXPECT_EQ(Module->LogName(), "");
    Module->SetLogName("MAIN");
    // The module takes over the table's own spelling, not the one it was asked for.
    EXPECT_EQ(Module->LogName(), "Main");
    EXPECT_TRUE(Module->SelectString.startsWith("SELECT KeyField,Call,"));
    EXPECT_TRUE(Module->SelectString.endsWith(",User20 FROM [Main]"));
    EXPECT_TRUE(Module->InsertCommandText().startsWith("INSERT INTO [Main](Call,DateQSO,"));
    EXPECT_TRUE(Module->InsertCommandText().endsWith(",User20) VALUES(:Call,:DateQSO,:TimeQSO,") == false);
    EXPECT_TRUE(Module->InsertCommandText().endsWith(":User19,:User20)"));
    // This is the Jet form of the default order, used when no sort fields are set. Day and time
    // are sorted as numbers.
    EXPECT_EQ(Module->GetCommandText(), Module->SelectString + " ORDER BY CLng(DateQSO) ASC, CDbl(TimeQSO) ASC");
    // The insert runs as it stands.
    TZrQuery ins(Module->LogConnection());
    ins.SetSQL(Module->InsertCommandText());
    // Only Call is bound; the many other parameters of the text are left without a value, and the
    // insert still has to go through.
    ins.Bind("Call", "K1ABC");
    ins.Exec();
    EXPECT_EQ(Module->LogConnection().ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 3);
}

TEST_F(LogModuleFixture, StatisticRowsComeOutAsBytesAndGoBackUnchanged)
{
    MakeLog(Path);
    const QByteArray country = QByteArray("\x10\x00\x00\x00Ver.1.1\r\n[UA]\r\nALL=-1\r\n\xff\xfe", 33);
    {
        TZrConnection c;
        c.Open(Path);
        c.Execute("INSERT INTO Main (Call, Address) VALUES ('CountryStatistic', :A)", {{"A", country}});
        c.Execute("INSERT INTO Main (Call, Address) VALUES ('DXCC_Statistic', 'old')");
        // A second log in the same file, needed because switching to it is what makes the module
        // write back the statistics of the first.
        c.Execute("CREATE TABLE Second (KeyField COUNTER PRIMARY KEY, Call VARCHAR(50), Address MEMO, HamlogR YESNO)");
    }
    Module->LogBase.OpenDataBase(Path);
    Module->SetLogName("Main");
    TZrConnection& c = Module->LogConnection();
    // While the log is open its table holds no statistic rows.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main WHERE Call IN ('CountryStatistic', 'DupeQSO', 'DXCC_Statistic')").toInt(), 0);
    // The stored row has moved out of the table into memory. DupeQSO had no row, so nothing is
    // kept for it, and the switch below must not invent one.
    ASSERT_EQ(Module->KeptStatistics().count("CountryStatistic"), 1u);
    EXPECT_EQ(Module->KeptStatistics().at("CountryStatistic"), country);
    EXPECT_EQ(Module->KeptStatistics().count("DupeQSO"), 0u);
    // Switching logs writes them back, byte for byte, as a blob.
    Module->SetLogName("Second");
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main WHERE Call = 'DupeQSO'").toInt(), 0);
    // Text would not do here, since the bytes include zeros and values that are no valid UTF-8.
    EXPECT_EQ(c.ExecuteScalar("SELECT typeof(Address) FROM Main WHERE Call = 'CountryStatistic'").toString(), "blob");
    EXPECT_EQ(c.ExecuteScalar("SELECT Address FROM Main WHERE Call = 'CountryStatistic'").toByteArray(), country);
    // With the statistics hooks filled, they get the bytes and give the new ones.
    QByteArray given;
    LogHooks().LoadStatistic = [&](const QString& name, const QByteArray& b) {
        if (name == "CountryStatistic")
            given = b;
        return true;
    };
    // Gives each statistic its name plus a zero byte, so DupeQSO becomes 8 bytes. The last check
    // would fail if the value were cut at the zero.
    LogHooks().SaveStatistic = [](const QString& name) { return name.toLatin1() + QByteArray(1, '\0'); };
    Module->SetLogName("Main");
    EXPECT_EQ(given, country);
    // Closing saves the statistics too, not just switching logs. This time both rows are there,
    // because the hook gives bytes for DupeQSO as well.
    Module->CloseForShutDown();
    EXPECT_EQ(Count(Path, "SELECT COUNT(*) FROM Main WHERE Call IN ('CountryStatistic', 'DupeQSO')"), 2);
    TZrConnection check;
    check.Open(Path);
    EXPECT_EQ(check.ExecuteScalar("SELECT Address FROM Main WHERE Call = 'DupeQSO'").toByteArray(), QByteArray("DupeQSO\0", 8));
}

TEST_F(LogModuleFixture, RepairQuestionOnceNoZerosAndTheSecondFailureTakesTheNoPath)
{
    MakeLog(Path);
    {
        TZrConnection c;
        c.Open(Path);
        // Two stored rows of one statistic stay in the table (nothing loads them).
        c.Execute("INSERT INTO Main (Call, Address) VALUES ('CountryStatistic', 'a')");
        c.Execute("INSERT INTO Main (Call, Address) VALUES ('CountryStatistic', 'b')");
    }
    // A damaged table declaration the repair cannot mend: the order on Name
    // fails before and after the repair, the default order does not.
    DamageNameColumn(Path);
    Module->LogBase.OpenDataBase(Path);
    // Filters that work, each with its own part of the log.
    Module->Filter.MainFilter.FilterStr = "KeyField >= :Value";
    // Key 1 and above is the whole log, so the filter hides nothing and works by itself. Only the
    // order on Name makes the open fail.
    Module->Filter.MainFilter.Params = {{"Value", TFieldType::ftInteger, 1}};
    auto extra = std::make_unique<TFilterData>();
    extra->FilterStr = "Call <> ''";
    ASSERT_TRUE(Module->Filter.AddAdditionalFilters(extra));
    // This sort is what runs into the damaged column; it has to be set before SetLogName, which
    // opens the data set with it.
    Module->Sort.Fields = QStringList{"Name"};
    Module->Sort.Ascending = false;
    // The repair reads every row under the wait window's "Check record : ".
    struct TWaitTexts : QObject {
        QStringList Texts;
        QString Progress;  // the last progress line painted
        // The wait window exists only while SetLogName runs, so its texts are caught as they are
        // painted. Returning false lets the painting go on as usual.
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            const TWaitForm* w = WaitForm();
            if (e->type() != QEvent::Paint || !w)
                return false;
            if (watched == w->TextPanel && !Texts.contains(w->Text()))
                Texts << w->Text();
            if (watched == w->ProgressLabel)
                Progress = w->ProgressLabel->text();
            return false;
        }
    } seen;
    // The filter is a local object, so it is installed just for this call and taken out again
    // right after it.
    qApp->installEventFilter(&seen);
    // A clock that moves two intervals each time it is asked. The progress line is then due at
    // every row, however fast the repair runs, and "4 of 4" is certain to be painted.
    int64_t tick = int64_t(1) << 40;
    SetWaitFormTickSource([&tick] { return tick += 2 * WaitProgressInterval; });  // each row shown
    // One answer for one question. The second failure after the repair must not ask again but go
    // straight to the default order.
    QueueMsgAnswer(IDYES);
    Module->SetLogName("Main");
    qApp->removeEventFilter(&seen);
    SetWaitFormTickSource(nullptr);
    EXPECT_EQ(seen.Texts, QStringList{"Check record : "});
    // The count includes the two statistic rows, because the repair reads them before it leaves
    // them out.
    EXPECT_TRUE(seen.Progress.startsWith("4 of 4")) << seen.Progress.toStdString();  // two QSOs, two statistic rows
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_EQ(Questions(), 1);
    const auto first = RecordedMessages();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().Caption, "Error open log!");
    EXPECT_TRUE(first.front().Text.endsWith("Error open log: Main\r\nTry correct log?"));
    TZrConnection& c = Module->LogConnection();
    // The repair took the statistic rows out and kept every QSO.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    // Nulls stay nulls: no Distance of 0 km, no date 0.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main WHERE Distance IS NULL AND QSLR_Date IS NULL AND Freq IS NULL").toInt(), 2);
    // The No path: filters and sort cleared, the log open in the default
    // order on its last QSO.
    EXPECT_TRUE(Module->Filter.MainFilter.FilterStr.isEmpty());
    EXPECT_TRUE(Module->Filter.MainFilter.Params.empty());
    EXPECT_TRUE(Module->Filter.AdditionalFilters.empty());
    EXPECT_TRUE(Module->Sort.Ascending);
    EXPECT_EQ(Module->GetCommandText(), Module->SelectString + " ORDER BY CLng(DateQSO) ASC, CDbl(TimeQSO) ASC");
    TZrDataSet& ds = *Module->LogDataSet;
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 2);
    // An ascending order opens at its end: of the two QSOs, DL1ABC on day 45001 is the later one.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.Value("Call").toString(), "DL1ABC");

    // A log that fails whatever is done (its table went behind the
    // program's back): one question, the repair's own error, the default
    // open, then "Can not open log!".
    ClearRecordedMessages();
    {
        TZrConnection other;
        other.Open(Path);
        other.Execute("DROP TABLE Main");
    }
    // One answer more than the single question that is expected, so a repeated question would be
    // answered and counted.
    QueueMsgAnswer(IDYES);
    QueueMsgAnswer(IDYES);
    Module->LogDataSetOpenAndSort(false);
    EXPECT_EQ(Questions(), 1);
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(SaidSomething("Can not open log!"));
    const auto msgs = RecordedMessages();
    // In this order: the question, the error of the repair itself, and the final message after the
    // default open has failed too.
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1].Caption, "Error correct log Main!");  // the repair's error
    EXPECT_EQ(msgs.back().Caption, "Error correct log Main!");
    EXPECT_TRUE(msgs.back().Text.endsWith("Can not open log!"));
}

TEST_F(LogModuleFixture, TheLogDataSetFollowsFilterAndSortAndKeepsItsQSO)
{
    MakeLog(Path);  // UA3AAA (key 1, day 45000), DL1ABC (2, 45001)
    {
        TZrConnection c;
        c.Open(Path);
        c.Execute("INSERT INTO Main (Call, DateQSO, TimeQSO) VALUES ('UA3BBB', 45002, 0.1)");
        // Added last but with the earliest day, so key order and log order differ: K1ABC has key 4
        // and stands first by date.
        c.Execute("INSERT INTO Main (Call, DateQSO, TimeQSO) VALUES ('K1ABC', 44999, 0.9)");
    }
    Module->LogBase.OpenDataBase(Path);
    Module->SetLogName("Main");
    TZrDataSet& ds = *Module->LogDataSet;
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldCount(), LogFieldCount() + 4);  // and the calculated fields
    // An ascending log opens on its last QSO.
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.Value("Call").toString(), "UA3BBB");

    // A parameter of each filter, a descending sort by call: the same
    // filter and sort as the Jet text says.
    Module->Filter.MainFilter.FilterStr = "Call LIKE :Call";
    Module->Filter.MainFilter.Params = {{"Call", TFieldType::ftWideString, "UA%"}};
    auto extra = std::make_unique<TFilterData>();
    extra->FilterStr = "DateQSO >= :BeginDateQSO";
    extra->Params = {{"BeginDateQSO", TFieldType::ftDate, 45000.7}};  // whole days: 45000
    ASSERT_TRUE(Module->Filter.AddAdditionalFilters(extra));
    Module->Sort.Fields = QStringList{"Call"};
    Module->Sort.Ascending = false;
    // The main filter and the additional one are joined by AND, and the parameters stay as names
    // in the text.
    EXPECT_EQ(Module->GetCommandText(),
              Module->SelectString + " WHERE Call LIKE :Call AND DateQSO >= :BeginDateQSO  ORDER BY Call DESC");
    ASSERT_TRUE(ds.Locate(qint64(1)));
    // A pending edit is posted before the data set opens again.
    ds.Edit();
    ds.SetValue("Name", "Ivan");
    // True keeps the current QSO. UA3BBB and UA3AAA pass both filters; in descending order UA3AAA
    // is second, so the data set has to stand on record 2 after reopening.
    Module->LogDataSetOpenAndSort(true);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.Value("Call").toString(), "UA3AAA");
    EXPECT_EQ(ds.Value("Name").toString(), "Ivan");
    EXPECT_EQ(Module->LogConnection().ExecuteScalar("SELECT Name FROM Main WHERE KeyField = 1").toString(), "Ivan");
    // Without the bookmark a descending order starts at its first QSO.
    Module->LogDataSetOpenAndSort(false);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.Value("Call").toString(), "UA3BBB");
    // A kept QSO the new filter leaves out: the order's own start.
    Module->Filter.MainFilter.Params = {{"Call", TFieldType::ftWideString, "UA3A%"}};
    // Stands on UA3BBB, which the pattern UA3A% no longer lets through, so there is no QSO to
    // return to.
    ASSERT_TRUE(ds.Locate(qint64(3)));
    Module->LogDataSetOpenAndSort(true);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.Value("Call").toString(), "UA3AAA");
    // Photo asks for QSOs with a picture; it is no sort key.
    Module->Filter.ClearMainFilter();
    Module->Filter.ClearAdditionalFilterStrings();
    Module->Sort.Fields = QStringList{"Photo", "DateQSO"};
    Module->Sort.Ascending = true;
    // Pictures go to DL1ABC (key 2) and K1ABC (key 4). Sorted by date K1ABC comes first, and the
    // ascending open ends on DL1ABC.
    Module->LogConnection().Execute("UPDATE Main SET Photo = :P WHERE KeyField IN (2, 4)", {{"P", QByteArray("\x89PNG", 4)}});
    Module->LogDataSetOpenAndSort(false);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.Value("Call").toString(), "DL1ABC");
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(LogModuleFixture, LogFieldsCarryTheModulesHandlersAndTheTableKnowsThem)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    // Every handler notes which field it ran for.
    QStringList ran;
    TLogDataSetHandlers& h = Module->DataSetHandlers;
    // Makes a handler that notes its own name and the field it ran for. The name is copied into
    // the handler, while the list is shared by all of them.
    auto change = [&ran](const char* name) {
        return [&ran, name](TZrDataSet& d, int field) { ran << QString(name) + ":" + d.Field(field).FieldName; };
    };
    auto text = [&ran](const char* name) {
        return [&ran, name](const TZrDataSet& d, const TZrRecord&, int field) {
            ran << QString(name) + ":" + d.Field(field).FieldName;
            return QString(name);
        };
    };
    h.LogDataSetCallChange = change("CallChange");
    h.LogDataSetOnQSLFieldChange = change("QSL");
    h.LogDataSetDateGetText = text("Date");
    h.LogDataSetTimeGetText = text("Time");
    h.LogDataSetFreqGetText = text("Freq");
    h.LogDataSetDistanceGetText = text("Distance");
    h.LogDataSetCountryGetText = text("Country");
    Module->SetLogName("Main");
    // Filled after the log opened: reached all the same.
    h.LogDataSetFreqSetText = [&ran](TZrDataSet& d, int field, const QString& t) {
        ran << "FreqSet:" + d.Field(field).FieldName;
        // The text is in kHz and the value in MHz: "14025" becomes 14.025.
        d.SetValue(field, t.toDouble() / 1000);
    };
    // Calculated values are written into the row that is handed in, not through SetValue, since
    // the row may be any one being read and not just the current one.
    h.LogDataSetCalcFields = [](const TZrDataSet& d, TZrRecord& row) {
        row[d.FieldIndex("QSL_R")] = "P";
        row[d.FieldIndex("Clubs")] = row[d.FieldIndex("Call")].toString().left(2);
    };

    TZrDataSet& ds = *Module->LogDataSet;
    ASSERT_TRUE(ds.Active());
    ASSERT_EQ(ds.FieldCount(), 104);
    const QStringList calculated = {"QSL_R", "QSL_S", "MemberOf", "Clubs"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ds.Field(100 + i).FieldName, calculated[i]);
        EXPECT_EQ(ds.Field(100 + i).Kind, TZrFieldKind::fkCalculated);
        EXPECT_EQ(ds.Field(100 + i).Size, 20);
    }
    // Display handlers by entry.
    ran.clear();
    // Asks for every field's display text in index order, so the list shows which fields have a
    // handler. P150C runs the country handler, and both dates, times and frequencies share theirs.
    for (int i = 0; i < ds.FieldCount(); ++i)
        (void)ds.DisplayText(i);
    EXPECT_EQ(ran, QStringList({"Date:DateQSO", "Time:TimeQSO", "Freq:Freq", "Distance:Distance", "Country:Country",
                                "Date:DateQSO_Off", "Time:TimeQSO_Off", "Freq:Freq_Rx", "Country:P150C"}));
    // Change handlers by entry; text entry of the two frequencies.
    ran.clear();
    ds.Edit();
    // Starts at 1 to leave the key alone and picks a value that suits each type. Blobs are passed
    // over.
    for (int i = 1; i < LogFieldCount(); ++i)
        if (ds.Field(i).DataType == TFieldType::ftBoolean)
            ds.SetValue(i, true);
        else if (ds.Field(i).DataType == TFieldType::ftWideString)
            ds.SetValue(i, "X");
        else if (!ds.Field(i).Blob)
            ds.SetValue(i, 1);
    // Of all the fields written, just Call and the six QSL fields tell anyone. The order is that
    // of the columns.
    EXPECT_EQ(ran, QStringList({"CallChange:Call", "QSL:QSLR", "QSL:QSLS", "QSL:QSLR_Date", "QSL:QSLS_Date", "QSL:QSLR_Legend",
                                "QSL:QSLS_Legend"}));
    ran.clear();
    // SetText goes through the text handlers, unlike SetValue above. Every float field gets the
    // same text, so the fields without a handler can be told apart by their value.
    for (int i = 0; i < LogFieldCount(); ++i)
        if (ds.Field(i).DataType == TFieldType::ftFloat)
            ds.SetText(i, "14025");
    EXPECT_EQ(ran, QStringList({"FreqSet:Freq", "FreqSet:Freq_Rx"}));
    EXPECT_DOUBLE_EQ(ds.Value("Freq").toDouble(), 14.025);
    EXPECT_DOUBLE_EQ(ds.Value("Distance").toDouble(), 14025);  // no handler: the text is the value
    ds.Cancel();

    // The table's DataBaseField is the main data set's field.
    TFieldTag* table = LogFieldTable();
    // Entry i of the table has to point at field i of this data set, because other code reaches
    // the current QSO through the table by number.
    for (int i = 0; i < LogFieldCount(); ++i) {
        ASSERT_EQ(table[i].DataBaseField.DataSet(), &ds) << i;
        EXPECT_EQ(table[i].DataBaseField.Index(), i);
    }
    EXPECT_EQ(table[1].DataBaseField.Value().toString(), ds.Value("Call").toString());
    EXPECT_EQ(table[2].DataBaseField.DisplayText(), "Date");
    ds.Edit();
    // Writes through the table's reference inside an edit of the data set; Post then stores it
    // like any other change.
    table[11].DataBaseField.SetValue("Olga");
    ds.Post();
    EXPECT_EQ(Module->LogConnection().ExecuteScalar("SELECT Name FROM Main WHERE KeyField = :K", {{"K", ds.Value("KeyField")}}).toString(),
              "Olga");
    // Calculated fields for the current record and for every row read.
    EXPECT_EQ(ds.Value("QSL_R").toString(), "P");
    const auto rows = ds.ReadRecords(0, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][ds.FieldIndex("Clubs")].toString(), "UA");
    EXPECT_EQ(rows[1][ds.FieldIndex("Clubs")].toString(), "DL");
    EXPECT_TRUE(rows[1][ds.FieldIndex("QSL_S")].isNull());

    // A second data set on the log gets the handlers, not the table's fields.
    TZrDataSet prev(Module->LogConnection());
    // The fields with their handlers have to exist before Open, which reads its rows into them.
    CreateLogFields(prev, *Module);
    prev.Open(LogDataSetParts(Module->SelectString, TFilter(), Module->Sort, GetLogFieldType));
    EXPECT_EQ(prev.FieldCount(), 104);
    ran.clear();
    EXPECT_EQ(prev.DisplayText(prev.FieldIndex("Distance")), "Distance");
    EXPECT_EQ(ran, QStringList({"Distance:Distance"}));
    // Making fields for a second data set must not turn the shared table away from the main one,
    // or edits through the table would land in the wrong place.
    EXPECT_EQ(table[1].DataBaseField.DataSet(), &ds);
    // An empty display handler gives the data set's own text.
    h.LogDataSetCountryGetText = nullptr;
    EXPECT_EQ(prev.DisplayText(prev.FieldIndex("Call")), prev.Value("Call").toString());
    EXPECT_EQ(prev.DisplayText(prev.FieldIndex("Country")), "");
    // Closed by hand, because it reads through the module's connection, which the next step shuts
    // down.
    prev.Close();
    // While the data set is closed its fields read as null and refuse writes.
    Module->CloseForShutDown();
    EXPECT_TRUE(table[1].DataBaseField.IsNull());
    EXPECT_THROW(table[1].DataBaseField.SetValue("K1ABC"), EZrDataSetError);
    // A reference that belongs to no data set refuses a write in the same way as one whose data
    // set is closed.
    EXPECT_THROW(TZrFieldRef().SetValue(1), EZrDataSetError);
}

TEST_F(LogModuleFixture, BulkWorkDetachesTheFollowUpAndHoldsOneTransaction)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    QStringList ran;
    TLogDataSetHandlers& h = Module->DataSetHandlers;
    // Pointers to members let one loop fill the eight handlers of the same signature; the two that
    // also get a field number follow separately.
    const std::pair<TZrDataSet::TDataSetEvent TLogDataSetHandlers::*, const char*> events[] = {
        {&TLogDataSetHandlers::LogDataSetNewRecord, "NewRecord"},     {&TLogDataSetHandlers::LogDataSetBeforePost, "BeforePost"},
        {&TLogDataSetHandlers::LogDataSetAfterPost, "AfterPost"},     {&TLogDataSetHandlers::LogDataSetBeforeDelete, "BeforeDelete"},
        {&TLogDataSetHandlers::LogDataSetAfterDelete, "AfterDelete"}, {&TLogDataSetHandlers::LogDataSetBeforeScroll, "BeforeScroll"},
        {&TLogDataSetHandlers::LogDataSetAfterScroll, "AfterScroll"}, {&TLogDataSetHandlers::LogDataSetAfterOpen, "AfterOpen"}};
    for (const auto& [member, name] : events)
        h.*member = [&ran, name = QString(name)](TZrDataSet&) { ran << name; };
    h.LogDataSetCallChange = [&ran](TZrDataSet&, int) { ran << "CallChange"; };
    h.LogDataSetOnQSLFieldChange = [&ran](TZrDataSet&, int) { ran << "QSL"; };
    Module->SetLogName("Main");
    EXPECT_EQ(ran, QStringList({"AfterOpen", "AfterScroll", "BeforeScroll", "AfterScroll"}));  // open, then the last QSO
    TZrDataSet& ds = *Module->LogDataSet;
    TZrDataSetLinkCounter link(ds);
    // Day 45010 is later than both QSOs of MakeLog, and among equal days the newer key comes last.
    // So deleteLast always takes the row that was added most recently.
    auto addQSO = [&](const QString& call) {
        ds.Append();
        ds.SetValue("Call", call);
        ds.SetValue("QSLR", true);
        ds.SetValue("DateQSO", 45010);
        ds.Post();
    };
    auto deleteLast = [&] {
        ds.Last();
        ds.Delete();
    };
    ran.clear();
    addQSO("UA9XX");
    deleteLast();
    // The exact order for one append and one delete. It is compared again after the bulk work, so
    // a handler that was not attached again, or was attached twice, shows up.
    const QStringList attached = {"BeforeScroll", "NewRecord", "AfterScroll", "CallChange", "QSL", "BeforePost", "AfterPost",
                                  "BeforeScroll", "AfterScroll", "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"};
    EXPECT_EQ(ran, attached);

    // Bulk: only what the bulk work itself needs runs, in one transaction.
    Module->DisableLogFunction(true);
    EXPECT_TRUE(Module->LogConnection().InTransaction());
    EXPECT_TRUE(ds.ControlsDisabled());
    ran.clear();
    // Set to zero after the controls were disabled, so the count covers the bulk work alone.
    link.Resets = 0;
    for (int i = 0; i < 30; ++i)
        addQSO(QString("BULK%1").arg(i));
    deleteLast();
    EXPECT_EQ(ran.count("NewRecord"), 30);
    EXPECT_EQ(ran.count("QSL"), 30);
    EXPECT_EQ(ran.count("BeforeDelete"), 1);
    for (const char* detached : {"BeforePost", "AfterPost", "AfterScroll", "AfterDelete", "AfterOpen", "CallChange"})
        EXPECT_EQ(ran.count(detached), 0) << detached;
    // Even opening the data set again during the bulk work must keep AfterOpen and the controls
    // quiet.
    Module->LogDataSetOpenAndSort(false);
    EXPECT_EQ(ran.count("AfterOpen"), 0);
    EXPECT_EQ(link.Resets, 0);  // no control hears of it
    EXPECT_EQ(Count(Path, "SELECT COUNT(*) FROM Main"), 2);  // others see nothing yet
    Module->EnableLogFunction();
    EXPECT_FALSE(Module->LogConnection().InTransaction());
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_GE(link.Resets, 1);
    // 2 QSOs from MakeLog plus 30 added less 1 deleted makes 31, visible to another connection
    // once the transaction has ended.
    EXPECT_EQ(Count(Path, "SELECT COUNT(*) FROM Main"), 31);
    EXPECT_EQ(ds.RecordCount(), 31);
    // Attached again, in full.
    ran.clear();
    addQSO("UA9YY");
    deleteLast();
    EXPECT_EQ(ran, attached);
    EXPECT_EQ(ds.RecordCount(), 31);

    // Without stopTransactions every post commits by itself.
    Module->DisableLogFunction(false);
    EXPECT_FALSE(Module->LogConnection().InTransaction());
    addQSO("UA9ZZ");
    EXPECT_EQ(Count(Path, "SELECT COUNT(*) FROM Main"), 32);
    Module->EnableLogFunction();
    EXPECT_EQ(ds.RecordCount(), 32);
}

TEST_F(LogModuleFixture, WithoutCallChangeAttachesTheCallHandlerAgainHoweverTheBodyEnds)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    int changes = 0;
    Module->DataSetHandlers.LogDataSetCallChange = [&changes](TZrDataSet&, int) { ++changes; };
    Module->SetLogName("Main");
    TZrDataSet& ds = *Module->LogDataSet;
    // The row stays in insert through all the steps, so the same field can be changed with the
    // handler off and on.
    ds.Append();
    Module->WithoutCallChange([&] { ds.SetValue("Call", "K1ABC"); });
    EXPECT_EQ(changes, 0);
    ds.SetValue("Call", "K1ABD");
    EXPECT_EQ(changes, 1);
    // The body throws after it has changed the call. The error has to reach the caller, and the
    // handler has to be back afterwards, as the count of 2 below proves.
    EXPECT_THROW(Module->WithoutCallChange([&] {
        ds.SetValue("Call", "K1ABE");
        throw EZrException("Disk full");
    }),
                 EZrException);
    EXPECT_EQ(changes, 1);
    ds.SetValue("Call", "K1ABF");
    EXPECT_EQ(changes, 2);
    ds.Cancel();
}

TEST_F(LogModuleFixture, SortOfTheLogGoesToTheViewFileAndBack)
{
    TZrIniFile view(Dir.filePath("kavro_view.ini"));
    StationHooks().ViewIni = [&view] { return &view; };
    // Nothing stored: no fields, ascending.
    Module->Sort.Fields = QStringList{"Mode"};
    Module->Sort.Ascending = false;
    Module->RestoreFromViewFile();
    EXPECT_TRUE(Module->Sort.Fields.isEmpty());
    EXPECT_TRUE(Module->Sort.Ascending);

    Module->Sort.Fields = QStringList{"Call", "Freq"};
    Module->Sort.Ascending = false;
    Module->SaveToViewFile();
    ASSERT_TRUE(view.SaveAnyWay());
    // The default passed here is true, so false can only come from the stored value.
    EXPECT_FALSE(view.ReadBool("LogDataModule", "SortASC", true));
    // A second object on the same path reads what was saved to disk, not what the first one still
    // holds in memory.
    TZrIniFile reread(Dir.filePath("kavro_view.ini"));
    StationHooks().ViewIni = [&reread] { return &reread; };
    auto other = NewModule();
    other->RestoreFromViewFile();
    EXPECT_EQ(other->Sort.Fields, QStringList({"Call", "Freq"}));
    EXPECT_FALSE(other->Sort.Ascending);
    // TearDown does not reset this hook, and it refers to a local object, so it has to be cleared
    // before the test ends.
    StationHooks().ViewIni = nullptr;
    // Without a view file nothing is read.
    other->Sort.Clear();
    other->RestoreFromViewFile();
    EXPECT_TRUE(other->Sort.Fields.isEmpty());
}

TEST_F(LogModuleFixture, AnAccessFileIsReportedAndLeftAlone)
{
    // The length is given because the first byte is zero and would end the text at once. With the
    // filling below the file has 2048 bytes.
    QByteArray jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    jet += QByteArray(2028, '\x01');
    WriteFile(Path, jet);
    // A backup lies ready, so the missing question shows that an Access file is not treated as a
    // damaged log that could be restored.
    WriteFile(Path + "_bkp", Garbage);
    Module->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(Module->LogBase.FActive);
    EXPECT_EQ(ReadFile(Path), jet);
    EXPECT_FALSE(QFileInfo::exists(Path + "_bad"));
    EXPECT_EQ(Questions(), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(SaidSomething("is a Microsoft Access (Jet) database file."));
    EXPECT_TRUE(IsAccessDatabaseFile(Path));
    EXPECT_FALSE(IsAccessDatabaseFile(Path + "_bkp"));
}

TEST_F(LogModuleFixture, GarbageIsKeptAsBadWithoutOverwritingAnOlderOne)
{
    WriteFile(Path, Garbage);
    WriteFile(Path + "-wal", "wal of the damaged file");
    Module->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(Module->LogBase.FActive);
    EXPECT_EQ(Module->LogBase.LastBadCopy, Path + "_bad");
    EXPECT_EQ(ReadFile(Path + "_bad"), Garbage);
    // The write-ahead log is kept along with its database, under the matching name, since it may
    // hold rows that never reached the main file.
    EXPECT_EQ(ReadFile(Path + "_bad-wal"), "wal of the damaged file");
    EXPECT_EQ(Questions(), 0);  // no backup, no question

    // Damaged once more: the first copy stays as it is.
    const QByteArray second = Garbage + "again";
    WriteFile(Path, second);
    // A new module stands for a later start of the program, which knows nothing of the first copy
    // except that the file exists.
    auto other = NewModule();
    other->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(other->LogBase.FActive);
    EXPECT_EQ(ReadFile(Path + "_bad"), Garbage);
    const QString kept = other->LogBase.LastBadCopy;
    EXPECT_TRUE(kept.startsWith(Path + "_bad_")) << kept.toStdString();
    EXPECT_EQ(ReadFile(kept), second);
    // The damaged file is copied and not moved: the original is still at its place after the
    // failed open.
    EXPECT_EQ(ReadFile(Path), second);
}

TEST_F(LogModuleFixture, AnEmptyFileIsDamagedNotANewLog)
{
    // SQLite takes an empty file for a new database without complaint, so the module has to notice
    // this case by itself.
    WriteFile(Path, QByteArray());
    Module->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(Module->LogBase.FActive);
    EXPECT_TRUE(QFileInfo::exists(Path + "_bad"));
    // Still empty: the refused open must not have written a fresh database into it.
    EXPECT_EQ(QFileInfo(Path).size(), 0);
}

TEST_F(LogModuleFixture, YesRestoresTheBackupWithoutTheDamagedFilesWal)
{
    MakeLog(Path + "_bkp");
    // A write-ahead log that would apply to the backup: a copy of the
    // backup with one more QSO, caught before it reached the file.
    const QString donor = Dir.path() + "/donor.kvr2";
    ASSERT_TRUE(QFile::copy(Path + "_bkp", donor));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(donor).constData(), &db), SQLITE_OK);
        // Without automatic checkpoints the inserted row stays in the -wal file and does not reach
        // the donor itself.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                   "INSERT INTO Main (Call) VALUES ('FROMWAL');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The copy is made while the connection is open. Closing the last connection would move
        // the row into the database and delete the -wal file.
        ASSERT_TRUE(QFile::copy(donor + "-wal", Path + "-wal"));
        sqlite3_close(db);
    }
    WriteFile(Path, Garbage);
    QueueMsgAnswer(IDYES);
    Module->LogBase.OpenDataBase(Path);
    ASSERT_TRUE(Module->LogBase.FActive);
    EXPECT_EQ(Questions(), 1);
    const auto msgs = RecordedMessages();
    EXPECT_EQ(msgs[0].Caption, "Error oprn log database!");
    EXPECT_TRUE(msgs[0].Text.contains("\r\nis corrupt!\r\nFound automatic backup of log database.\r\nTry recover database?\r\n"
                                      "Damaged database is saved in a file\r\n" + Path + "_bad\r\n" + QString(39, '-') + "\r\n"));
    EXPECT_EQ(ReadFile(Path + "_bad"), Garbage);
    Module->SetLogName("Main");
    TZrConnection& c = Module->LogConnection();
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    // The foreign QSO would appear here if the old -wal file were still beside the restored
    // backup, as SQLite would apply it on opening.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main WHERE Call = 'FROMWAL'").toInt(), 0);
    EXPECT_EQ(c.ExecuteScalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(LogModuleFixture, ADamagedBackupIsReportedOnce)
{
    WriteFile(Path, Garbage);
    WriteFile(Path + "_bkp", Garbage + "bkp");
    // Two answers are queued although one question is expected. A second attempt to restore would
    // use the other one and show in the count.
    QueueMsgAnswer(IDYES);
    QueueMsgAnswer(IDYES);
    Module->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(Module->LogBase.FActive);
    EXPECT_EQ(Questions(), 1);
    // The question and the report that the backup is damaged too, with nothing repeated.
    EXPECT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(SaidSomething("is damaged too!"));
    EXPECT_EQ(ReadFile(Path + "_bkp"), Garbage + "bkp");

    // No keeps the damaged file as it is.
    ClearRecordedMessages();
    WriteFile(Path, Garbage);
    QueueMsgAnswer(IDNO);
    auto other = NewModule();
    other->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(other->LogBase.FActive);
    EXPECT_EQ(Questions(), 1);
    // After No there is just the question: no report follows, and the file keeps its bytes.
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(ReadFile(Path), Garbage);
}

TEST_F(LogModuleFixture, ABackupThatFailsInItsTurnEndsWithoutAskingAgain)
{
    // A backup the engine reads but whose log cannot be upgraded.
    QString error;
    CreateAccessDatabase(Path + "_bkp", error);
    {
        TZrConnection c;
        c.Open(Path + "_bkp");
        // Two columns only, so opening it as a log calls for an upgrade, while SQLite itself has
        // no trouble reading the file.
        c.Execute("CREATE TABLE Main (KeyField COUNTER PRIMARY KEY, Call VARCHAR(30))");
        c.Execute("CREATE VIEW MainCalls AS SELECT Call FROM Main");
    }
    WriteFile(Path, Garbage);
    QueueMsgAnswer(IDYES);
    QueueMsgAnswer(IDYES);
    Module->LogBase.OpenDataBase(Path);
    EXPECT_FALSE(Module->LogBase.FActive);
    EXPECT_EQ(Questions(), 1);
    EXPECT_TRUE(SaidSomething("is damaged too!"));
    EXPECT_EQ(ReadFile(Path + "_bad"), Garbage);  // the first damaged file is kept
    EXPECT_TRUE(QFileInfo::exists(Module->LogBase.LastBadCopy));
    // Two files failed in turn, the log and then its backup, and each gets a copy of its own, so
    // the second must not replace the first.
    EXPECT_NE(Module->LogBase.LastBadCopy, Path + "_bad");
}

TEST_F(LogModuleFixture, UpgradeBandsTableAddsTheRadioMode)
{
    MakeLog(Path);
    {
        TZrConnection c;
        c.Open(Path);
        c.Execute("DROP TABLE Bands");
        // The older layout of the table, which has no TrxMode column; opening the database has to
        // add and fill it.
        c.Execute("CREATE TABLE Bands (Id COUNTER PRIMARY KEY, BandName FLOAT, BandADIF VARCHAR(10), LowFreq FLOAT, HighFreq FLOAT, "
                  "Mode VARCHAR(15), Color INTEGER, Visible YESNO, Profile VARCHAR(255))");
        const char* rows[] = {"3.5, '80M', 3.5, 3.6, 'CW'",   "3.5, '80M', 3.6, 3.8, 'SSB'", "3.5, '80M', 3.8, 3.9, 'RTTY'",
                              "14, '20M', 14.1, 14.3, 'SSB'", "14, '20M', 14.07, 14.1, 'FT8'", "28, '10M', 29, 29.7, 'FM'"};
        for (const char* r : rows)
            c.Execute(QString("INSERT INTO Bands (BandName, BandADIF, LowFreq, HighFreq, Mode, Visible) VALUES (%1, True)").arg(r));
    }
    Module->LogBase.OpenDataBase(Path);
    ASSERT_TRUE(Module->LogBase.FActive);
    TZrQuery q(Module->LogConnection());
    q.SetSQL("SELECT TrxMode FROM Bands ORDER BY Id");
    q.Exec();
    QStringList got;
    while (q.Next())
        got << q.Value(0).toString();
    // The radio mode follows from mode and band: SSB gives LSB on 80M and USB on 20M, RTTY on 80M
    // gives DIG_L and FT8 on 20M gives DIG_U. CW and FM stay as they are.
    EXPECT_EQ(got, QStringList({"CW", "LSB", "DIG_L", "USB", "DIG_U", "FM"}));
}

// --- Between processes ---------------------------------------------------------------

namespace {

// Runs the helper program as a second user of the log. Out holds what has been read from it but
// not yet used; the destructor kills a helper that is still running, so a failed test leaves no
// process holding the file.
struct TPeer {
    QProcess Process;
    QByteArray Out;

    void Start(const QStringList& args)
    {
        Process.setProgram(KAVRO_LOG_PEER);
        Process.setArguments(args);
        Process.start();
        ASSERT_TRUE(Process.waitForStarted(5000));
    }
    // The next line that starts with `prefix`, waiting at most 10 s.
    QByteArray NextLine(const QByteArray& prefix)
    {
        QByteArray line;
        ProcessEventsUntil(
            [&] {
                // Output arrives in pieces, so an unfinished line stays in Out until its end
                // comes. Complete lines with another prefix are dropped, and on a timeout the
                // result is empty.
                Out += Process.readAllStandardOutput();
                int at;
                while ((at = Out.indexOf('\n')) >= 0) {
                    QByteArray l = Out.left(at);
                    Out.remove(0, at + 1);
                    if (l.startsWith(prefix)) {
                        line = l;
                        return true;
                    }
                }
                return false;
            },
            10000);
        return line;
    }
    ~TPeer()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
};

}  // namespace

using LogDataModuleProcess = LogModuleFixture;

TEST_F(LogDataModuleProcess, SecondProcessOwnsTheFileOnlyAfterTheFirstClosesIt)
{
    MakeLog(Path);
    Module->LogBase.OpenDataBase(Path);
    ASSERT_TRUE(Module->LogBase.FActive);
    ASSERT_TRUE(Module->LogBase.Owner);
    TPeer peer;
    peer.Start({"own", Path});
    EXPECT_EQ(peer.NextLine("OWNER"), "OWNER 0");
    // The helper tries again on request. Being told 0 a second time shows that asking does not
    // take the file away from its owner.
    peer.Process.write("check\n");
    EXPECT_EQ(peer.NextLine("OWNER"), "OWNER 0");
    Module->LogBase.CloseDataBase();
    EXPECT_FALSE(Module->LogBase.Owner);
    peer.Process.write("check\n");
    EXPECT_EQ(peer.NextLine("OWNER"), "OWNER 1");
    // Now this process is the second one.
    Module->LogBase.OpenDataBase(Path);
    EXPECT_TRUE(Module->LogBase.FActive);
    // The file opens for the second process as well; only the ownership stays with the first.
    EXPECT_FALSE(Module->LogBase.Owner);
    // The holder dies: the system lets go of its lock.
    peer.Process.kill();
    ASSERT_TRUE(peer.Process.waitForFinished(5000));
    // After the holder was killed nobody has released the lock in the normal way, and still this
    // process can take over without opening the file again.
    EXPECT_TRUE(Module->LogBase.CheckForOwner());
}

// A log deep in the folder tree (its lock's name would be longer than a
// file name may be): this process owns it and a second one on the same path
// finds the same lock.
TEST_F(LogDataModuleProcess, ALongLogPathHasOneOwnerToo)
{
    QString folder = Dir.path() + "/Log";
    // The length is counted in characters, but each Cyrillic letter takes two bytes in UTF-8, so
    // the encoded path is longer still. No single folder name gets near the limit for a name.
    while (folder.size() < 260)
        folder += "/Аппаратный_журнал_станции";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/Main.kvr2";
    ASSERT_GT(QFile::encodeName(path).size(), 220);
    MakeLog(path);
    Module->LogBase.OpenDataBase(path);
    ASSERT_TRUE(Module->LogBase.FActive);
    EXPECT_TRUE(Module->LogBase.Owner);
    TPeer peer;
    peer.Start({"own", path});
    EXPECT_EQ(peer.NextLine("OWNER"), "OWNER 0");
    Module->LogBase.CloseDataBase();
    peer.Process.write("check\n");
    EXPECT_EQ(peer.NextLine("OWNER"), "OWNER 1");
}

using LogDurability = LogModuleFixture;

namespace {

// Kills a peer that posts QSOs into the log "Main" of `path` (peer mode
// `mode`) at random moments, eight times: after each kill the log opens as
// the program opens it, passes the integrity check and holds every QSO
// the peer reported stored; every bulk transaction is there whole or not
// at all.
void KillWhilePosting(const QString& path, const QString& mode)
{
    // Kept through all eight rounds, so a key reported in the first round must still be there
    // after the last kill.
    QSet<qlonglong> printed;
    QSet<qlonglong> committed, begun;
    int killedInBulk = 0;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 8; ++round) {
        TPeer peer;
        peer.Start({mode, path, "Main"});
        // Kill after a random number of reported lines: inside a single
        // insert, between two, or inside a bulk transaction.
        // Every other round kills inside a bulk transaction, once its first
        // rows are in.
        const int lines = 1 + int(random.bounded(40));
        // Rounds 1, 3, 5 and 7 wait for lines starting with R, the others for a number of lines of
        // whatever kind.
        const bool atBulk = round % 2 == 1;
        int seen = 0;
        ProcessEventsUntil(
            [&] {
                peer.Out += peer.Process.readAllStandardOutput();
                // lines % 3 is 0, 1 or 2, so the kill comes after 1, 11 or 21 reported bulk rows,
                // well before the 200 of a whole transaction.
                return atBulk ? peer.Out.count("R ") >= 1 + 10 * (lines % 3) : peer.Out.count('\n') >= lines;
            },
            10000);
        ::kill(pid_t(peer.Process.processId()), SIGKILL);
        ASSERT_TRUE(peer.Process.waitForFinished(5000));
        // What the helper wrote before it died may still be in the pipe. Those lines are reports
        // too and have to be honoured.
        peer.Out += peer.Process.readAllStandardOutput();
        for (const QByteArray& l : peer.Out.split('\n')) {
            const QList<QByteArray> parts = l.split(' ');
            if (parts.size() != 2)
                continue;
            ++seen;
            // Bulk numbers can repeat from one round to the next, so the round is added in front:
            // number 7 of round 3 becomes 3000007. Keys are stored as they are, since they belong
            // to the log.
            const qlonglong n = parts[1].toLongLong();
            if (parts[0] == "K")
                printed << n;
            else if (parts[0] == "B")
                begun << n + round * 1000000LL;
            else if (parts[0] == "C")
                committed << n + round * 1000000LL;
        }
        EXPECT_GE(seen, atBulk ? 1 : lines);
        const QList<QByteArray> all = peer.Out.trimmed().split('\n');
        // A last line of B or R without a C after it means that the helper died inside a
        // transaction.
        if (all.last().startsWith("B ") || all.last().startsWith("R "))
            ++killedInBulk;
        // The log opens as the program opens it, and holds what was reported.
        auto module = LogModuleFixture::NewModule();
        module->LogBase.OpenDataBase(path);
        ASSERT_TRUE(module->LogBase.FActive) << "round " << round;
        TZrConnection& c = module->LogConnection();
        ASSERT_EQ(c.ExecuteScalar("PRAGMA integrity_check").toString(), "ok") << "round " << round;
        QSet<qlonglong> present;
        TZrQuery q(c);
        q.SetSQL("SELECT KeyField FROM Main");
        q.Exec();
        while (q.Next())
            present << q.Value(0).toLongLong();
        for (qlonglong k : printed)
            ASSERT_TRUE(present.contains(k)) << "key " << k << " reported but lost, round " << round;
        // Every bulk transaction is there whole or not at all; a committed one is there.
        TZrQuery bulk(c);
        bulk.SetSQL("SELECT Call, COUNT(*) FROM Main WHERE Call LIKE 'BULK*' GROUP BY Call");
        bulk.Exec();
        QMap<QString, int> counts;
        while (bulk.Next())
            counts[bulk.Value(0).toString()] = bulk.Value(1).toInt();
        // A transaction has 200 rows. The remainder is checked and not the exact count, because
        // several rounds may have used the same number: 400 rows are two whole ones, 137 would be
        // a torn one.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            EXPECT_EQ(it.value() % 200, 0) << it.key().toStdString() << " has " << it.value() << " rows";
        // Only this round's numbers are looked at; dividing by 1000000 gives the round and the
        // remainder the number in the call.
        for (qlonglong id : committed)
            if (id / 1000000LL == round) {
                EXPECT_GE(counts.value(QString("BULK%1").arg(id % 1000000LL)), 200) << id;
            }
        // Closed before the next round, where a new helper opens the same log and adds to it.
        module->CloseForShutDown();
    }
    // Guards against an empty success: if no key was reported, or no kill hit a transaction, the
    // checks above would have proved nothing.
    EXPECT_FALSE(printed.isEmpty());
    EXPECT_FALSE(begun.isEmpty());
    EXPECT_GE(killedInBulk, 1);
}

}  // namespace

TEST_F(LogDurability, KilledWhilePostingLosesNoReportedQSOAndNoHalfBulk)
{
    MakeLog(Path);
    // In this mode the helper posts without the module's data set, so a loss here points to the
    // database layer below it.
    KillWhilePosting(Path, "post");
}

// The same through the log data module: its data set's Post, and bulk
// work between DisableLogFunction(true) and EnableLogFunction.
TEST_F(LogDurability, KilledWhilePostingThroughTheLogDataSetLosesNothingReported)
{
    MakeLog(Path);
    KillWhilePosting(Path, "modulepost");
}
