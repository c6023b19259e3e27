/*
 * Checks how the country and call statistics are built from the log, stored in it and read back.
 * Both stores are reached through global functions and outlive a test, so the fixture resets them
 * and their hooks around each one. Most tests log QSOs, call RebuildBoth() and compare entries.
 * Those about storage close the module, alter the file through a second connection, then open it
 * with a new module. The order there is fixed: new module, hooks installed for it, database
 * opened, log opened.
 */
#include "log/CallStatus.h"
#include "Utils/station/ProgramServices.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "WorkedTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCoreApplication>

namespace {

struct RebuildFixture : ::testing::Test {
    std::unique_ptr<TWorkedLog> Log;
    void SetUp() override
    {
        // Without the country file the prefixes cannot be resolved, so the test is skipped.
        // GoogleTest still runs TearDown() after a skip here, with Log null, which reset()
        // accepts.
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        CreateStatistics(nullptr);
        SetStatisticStatusFlags(false, false);
        // Clear() is followed by ClearPeriod() so that a date period set in one test does not
        // filter the QSOs of the next.
        for (TStatistic* s : {CountryStatistic(), DupeQSOStatistic()}) {
            s->Clear();
            s->DatePeriod.ClearPeriod();
        }
        StatisticRebuildHooks() = TStatisticRebuildHooks();
        ProgramServices() = TProgramServices();
        ClearRecordedMessages();
        Log = std::make_unique<TWorkedLog>();
        InstallWorkedStatisticHooks(Log->Module.get());
    }
    void TearDown() override
    {
        // The hooks were given the module's pointer, so they are withdrawn before Log, which owns
        // the module, is destroyed.
        InstallWorkedStatisticHooks(nullptr);
        Log.reset();
        StatisticRebuildHooks() = TStatisticRebuildHooks();
        ProgramServices() = TProgramServices();
    }
    // One Before and After pair encloses both stores, which is why a rebuild of the two is
    // expected to pause and resume the spot windows just once.
    void RebuildBoth()
    {
        BeforeRecalculateStatistic();
        OnRecalculateStatistic(CountryStatistic());
        OnRecalculateStatistic(DupeQSOStatistic());
        AfterRecalculateStatistic();
    }
    // Reads through a connection of its own, so it works after the module has closed the log and
    // sees what is really in the file.
    QByteArray StoredRow(const QString& name)
    {
        TZrConnection c;
        c.Open(Log->Path);
        return c.ExecuteScalar("SELECT Address FROM Main WHERE Call = :c", {{"c", name}}).toByteArray();
    }
};

}  // namespace

TEST_F(RebuildFixture, OnePassFillsBothStoresAndHonoursThePeriod)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2019, 6, 1));
    Log->Qso("DL1ABC", "DL", "40M", "CW", WorkedDay(2020, 6, 1), true);
    Log->Qso("F5XYZ", "F", "20M", "SSB", WorkedDay(2021, 6, 1));
    Log->Qso("XX1XX", "NOCOUNTRY", "20M", "SSB", WorkedDay(2021, 6, 1));  // unknown main prefix: skipped
    // The period starts on 1 January 2020 and has no end. Of the two DL1ABC rows only the 40M one
    // of 2020 counts, giving DL four entries: all, band, mode, and band with mode. They are -1 as
    // that row was logged with the flag set; without it they would be 0, as in the test of one
    // key.
    CountryStatistic()->DatePeriod.SetPeriod(true, WorkedDay(2020, 1, 1), false, 0);
    int pauses = 0, resumes = 0, recolours = 0;
    ProgramServices().SetShowSpotOnWindows = [&](bool show) { show ? ++resumes : ++pauses; };
    StatisticRebuildHooks().RecalcColorForSpots = [&] { ++recolours; };
    RebuildBoth();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(recolours, 1);
    TStatistic& c = *CountryStatistic();
    EXPECT_EQ(c.Keys().size(), 2);
    EXPECT_EQ(c.Entries("DL"), QStringList({"ALL=-1", "40M=-1", "CW=-1", "40M#CW=-1"}));  // 2019 dropped
    EXPECT_TRUE(c.Complete());
    // The three calls include XX1XX: its unknown prefix keeps it out of the country store only.
    EXPECT_EQ(DupeQSOStatistic()->Keys().size(), 3);  // no period on the call store
    EXPECT_EQ(DupeQSOStatistic()->GetStatus("DL1ABC", "20M", "CW"), 0x1F1u);
    // Add honours the period as the rebuild did.
    c.Add("SP", "20M", "CW", false, WorkedDay(2019, 12, 31));
    // 31 December 2019 is one day before the period, so Add() leaves SP new.
    EXPECT_EQ(c.AreaStatistic("SP"), TAreaStatistic::asNew);
}

TEST_F(RebuildFixture, P150CModeSkipsRowsWithoutP150C)
{
    // The flag is set before the log opens, so that the open and the rebuild work under the same
    // mode. F5XYZ has no P150C value and adds no key.
    SetStatisticStatusFlags(false, true);
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1), false, "DL");
    Log->Qso("F5XYZ", "F", "20M", "CW", WorkedDay(2021, 1, 1));
    RebuildBoth();
    EXPECT_EQ(CountryStatistic()->Keys(), QStringList({"DL"}));
    SetStatisticStatusFlags(false, false);
}

TEST_F(RebuildFixture, StoredRowRoundTripAndTheOpenRemovesIt)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1), true);
    Log->Qso("F5XYZ", "F", "40M", "SSB", WorkedDay(2021, 1, 1));
    RebuildBoth();
    const QStringList dl = CountryStatistic()->Entries("DL");
    Log->Module->CloseForShutDown();
    EXPECT_TRUE(CountryStatistic()->IsEmpty());  // written back and cleared
    EXPECT_EQ(Log->Rows("Call = 'CountryStatistic'"), 1);
    EXPECT_EQ(Log->Rows("Call = 'DupeQSO'"), 1);
    // The length is given because the literal contains zero bytes; without it the array would end
    // at the first one. Four bytes and the seven characters of the version make 11.
    EXPECT_TRUE(StoredRow("CountryStatistic").startsWith(QByteArray("\x07\x00\x00\x00Ver.1.1", 11)));

    // Loading from the row: no rebuild (a QSO added meanwhile stays unseen).
    {
        TZrConnection c;
        c.Open(Log->Path);
        // SP1A goes in while the log is closed. Only a rebuild could find it, so SP staying new
        // after the open shows that the store came from the saved row.
        c.Execute("INSERT INTO Main (Call, Country, BandADIF, Mode, DateQSO) VALUES ('SP1A', 'SP', '20M', 'CW', 44000)");
    }
    Log->Module = TWorkedLog::NewModule();
    InstallWorkedStatisticHooks(Log->Module.get());
    Log->Module->LogBase.OpenDataBase(Log->Path);
    Log->Open();
    EXPECT_EQ(Log->Rows("Call = 'CountryStatistic'"), 0);
    EXPECT_EQ(CountryStatistic()->Entries("DL"), dl);
    EXPECT_EQ(CountryStatistic()->AreaStatistic("SP"), TAreaStatistic::asNew);
    EXPECT_EQ(DupeQSOStatistic()->Keys().size(), 2);
    // The rows' removal keeps the connection's secure delete as a fresh
    // connection has it.
    TZrConnection fresh;
    fresh.Open(Log->Path);
    // The expected value is read from a fresh connection because SQLite's default for
    // secure_delete depends on how the library was built.
    EXPECT_EQ(Log->C().ExecuteScalar("PRAGMA secure_delete").toInt(), fresh.ExecuteScalar("PRAGMA secure_delete").toInt());
}

// The shut-down writes the stores before its backups and closes the log
// after them: the close keeps the rows the first save wrote.
TEST_F(RebuildFixture, TheCloseAfterASaveKeepsTheStoredRows)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1), true);
    RebuildBoth();
    Log->Module->SaveStatisticsForLog();
    // Both rows are kept as bytes, so the comparison after the close would show any change to the
    // streams, not just a missing row.
    const QByteArray country = StoredRow("CountryStatistic"), calls = StoredRow("DupeQSO");
    Log->Module->CloseForShutDown();
    EXPECT_EQ(StoredRow("CountryStatistic"), country);
    EXPECT_EQ(StoredRow("DupeQSO"), calls);
    Log->Module = TWorkedLog::NewModule();
    InstallWorkedStatisticHooks(Log->Module.get());
    Log->Module->LogBase.OpenDataBase(Log->Path);
    Log->Open();
    EXPECT_EQ(CountryStatistic()->Keys(), QStringList({"DL"}));
    EXPECT_EQ(DupeQSOStatistic()->Keys(), QStringList({"DL1ABC"}));
}

TEST_F(RebuildFixture, TwoStoredRowsOrADamagedStreamRebuild)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1));
    Log->Module->CloseForShutDown();
    {
        TZrConnection c;
        c.Open(Log->Path);
        c.Execute("DELETE FROM Main WHERE Call IN ('CountryStatistic', 'DupeQSO')");
        // The stale stream has a valid header and a readable key, so if it were loaded, ZZ would
        // turn up among the keys.
        const QByteArray stale = QByteArray("\x07\x00\x00\x00Ver.1.1", 11) + "[ZZ]\r\nALL=0\r\n";
        for (int i = 0; i < 2; ++i)
            c.Execute("INSERT INTO Main (Call, Address) VALUES ('CountryStatistic', :a)", {{"a", stale}});
        c.Execute("INSERT INTO Main (Call, Address) VALUES ('DupeQSO', :a)", {{"a", QByteArray("\x33\x00\x00\x00junk", 8)}});
    }
    Log->Module = TWorkedLog::NewModule();
    InstallWorkedStatisticHooks(Log->Module.get());
    Log->Module->LogBase.OpenDataBase(Log->Path);
    Log->Open();
    EXPECT_EQ(CountryStatistic()->Keys(), QStringList({"DL"}));   // rebuilt, the stale rows not read
    EXPECT_EQ(DupeQSOStatistic()->Keys(), QStringList({"DL1ABC"}));  // damaged stream: rebuilt
    // The open rebuilds but leaves both stale rows in place; it is the next close that replaces
    // them with a single row holding the rebuilt DL.
    EXPECT_EQ(Log->Rows("Call = 'CountryStatistic'"), 2);
    Log->Module->CloseForShutDown();
    EXPECT_EQ(Log->Rows("Call = 'CountryStatistic'"), 1);
    EXPECT_TRUE(StoredRow("CountryStatistic").contains("[DL]"));
}

TEST_F(RebuildFixture, CancelledRebuildIsNeverStored)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1));
    // Returning false from the progress hook cancels the rebuild. Both stores then stay
    // incomplete, and the close writes no content for them.
    StatisticRebuildHooks().Progress = [](const QString& text, int64_t, int64_t rows) {
        EXPECT_TRUE(text.startsWith("Calculate "));
        EXPECT_GT(rows, 0);
        return false;  // Break
    };
    RebuildBoth();
    EXPECT_FALSE(CountryStatistic()->Complete());
    EXPECT_FALSE(DupeQSOStatistic()->Complete());
    Log->Module->CloseForShutDown();
    EXPECT_TRUE(StoredRow("CountryStatistic").isEmpty());
    // With the hook still in place, the rebuild during the next open would be cancelled too.
    StatisticRebuildHooks().Progress = nullptr;
    Log->Module = TWorkedLog::NewModule();
    InstallWorkedStatisticHooks(Log->Module.get());
    Log->Module->LogBase.OpenDataBase(Log->Path);
    Log->Open();  // the empty row makes the open rebuild
    EXPECT_EQ(CountryStatistic()->Keys(), QStringList({"DL"}));
    EXPECT_TRUE(CountryStatistic()->Complete());
}

TEST_F(RebuildFixture, RederiveOneKeyAfterAnEdit)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1), true);
    Log->Qso("DL2ABC", "DL", "40M", "SSB", WorkedDay(2021, 1, 1));
    RebuildBoth();
    Log->C().Execute("DELETE FROM Main WHERE Call = 'DL1ABC'");
    RederiveStatisticKey(Log->C(), {"Main"}, *CountryStatistic(), "DL");
    // Only DL2ABC is left for DL, so the 20M and CW entries disappear and the rest drop from -1 to
    // 0. The call store has no row left for DL1ABC, so that call is new again.
    EXPECT_EQ(CountryStatistic()->Entries("DL"), QStringList({"ALL=0", "40M=0", "SSB=0", "40M#SSB=0"}));
    RederiveStatisticKey(Log->C(), {"Main"}, *DupeQSOStatistic(), "DL1ABC");
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("DL1ABC"), TAreaStatistic::asNew);
}

TEST_F(RebuildFixture, KeysOfRowsAboutToGoAreDistinctWithoutCase)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2019, 6, 1));
    Log->Qso("dl1abc", "dl", "40M", "CW", WorkedDay(2020, 6, 1));
    Log->Qso("F5XYZ", "F", "20M", "SSB", WorkedDay(2021, 6, 1));
    Log->Qso("JA1ZZZ", "JA", "15M", "SSB", WorkedDay(2021, 6, 2));
    Log->Qso("", "", "15M", "SSB", WorkedDay(2021, 6, 3));
    TZrConnection c;
    c.Open(Log->Path);
    // Selects the two spellings of DL1ABC, F5XYZ and the row without a call, but not JA1ZZZ. The
    // empty row is selected on purpose, to show that it adds no key.
    c.Execute("UPDATE Main SET SelectField = True WHERE BandADIF <> '15M' OR Call = ''");
    // Both lists start with an entry that must be gone afterwards: the function replaces their
    // content and does not append to it.
    QStringList countries{"stale"}, calls{"stale"};
    ReadStatisticKeysOfRows(c, "Main", "SelectField = True", countries, calls);
    EXPECT_EQ(countries, QStringList({"DL", "F"}));
    EXPECT_EQ(calls, QStringList({"DL1ABC", "F5XYZ"}));
}

// A stored stream with a sound header is read aside at the open; one whose
// lines turn out unreadable, or that holds no key, leaves an incomplete
// store that the main thread rebuilds from the log once it is free.
TEST_F(RebuildFixture, AStoredStreamFailingInItsLinesIsRebuiltAfterTheOpen)
{
    Log->Open();
    Log->Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1));
    Log->Module->CloseForShutDown();
    const QByteArray head("\x07\x00\x00\x00Ver.1.1", 11);
    TZrConnection stored;
    stored.Open(Log->Path);
    // The rows are updated in place, so there is still one of each and the open does not rebuild
    // for having two. The first stream has no key at all; the second has a key whose value cannot
    // be read.
    for (const auto& [name, stream] : {std::pair<QString, QByteArray>{"CountryStatistic", head + "; no key\r\n"},
                                       {"DupeQSO", head + "[ZZ1ZZ]\r\nALL=maybe\r\n"}})
        stored.Execute("UPDATE Main SET Address = :a WHERE Call = :c", {{"a", stream}, {"c", name}});
    ASSERT_EQ(stored.ExecuteScalar("SELECT count(*) FROM Main WHERE Call IN ('CountryStatistic', 'DupeQSO')").toInt(), 2);
    // Closes the helper connection before the new module opens the same file.
    stored.Close();
    Log->Module = TWorkedLog::NewModule();
    InstallWorkedStatisticHooks(Log->Module.get());
    Log->Module->LogBase.OpenDataBase(Log->Path);
    Log->Open();
    EXPECT_FALSE(CountryStatistic()->Complete());  // the read failed: never written back as it is
    EXPECT_FALSE(DupeQSOStatistic()->Complete());
    EXPECT_TRUE(DupeQSOStatistic()->IsEmpty());
    // The rebuild waits in the event loop. Until events are processed the stores stay incomplete,
    // as checked just above; afterwards both hold what the log itself contains.
    QCoreApplication::processEvents();
    EXPECT_EQ(CountryStatistic()->Keys(), QStringList({"DL"}));
    EXPECT_EQ(DupeQSOStatistic()->Keys(), QStringList({"DL1ABC"}));
    EXPECT_TRUE(CountryStatistic()->Complete());
    EXPECT_TRUE(DupeQSOStatistic()->Complete());
}
