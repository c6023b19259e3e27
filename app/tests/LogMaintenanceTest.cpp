/*
 * Runs the log maintenance commands on a real log and checks the stored columns afterwards. The
 * fixture opens the log, puts its module behind the hooks and counts the statistic rebuilds. A
 * typical test inserts QSOs, queues the answer to the command's question, runs the numbered
 * command and reads the fields back by key, so the answer has to be queued before the run. Other
 * tests call the bulk update or the fill functions directly, with small pages, triggers or fake
 * lookups, to stop, fail or find nothing at a chosen record.
 */
#include "app/commands/LogMaintenance.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "log/tests/WorkedTestSupport.h"
#include "controls/WaitForm.h"
#include "qso/CountryCorrection.h"
#include "qso/manual/ManualEntryForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "exchange/StateCountyAreas.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Time of day as a fraction of a day, the form in which TimeQSO is stored: 12:00:00 is 43200 /
// 86400 = 0.5.
double LmTime(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }

// A real log with cty.dat and the shipped band plan; the commands run on
// its module through the hooks. Counts the statistic rebuilds.
struct LogMaintenanceFixture : ::testing::Test {
    TWorkedLog Log;
    int Rebuilds = 0;
    TCoordinate SavedHome;

    void SetUp() override
    {
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        LoadShippedBandModeTables();
        InitLogFieldTable();
        Log.Open();
        // The comparison adds 1 for the country statistic and 0 for another name, so a rebuild of
        // several statistics still counts once.
        LogHooks().RecalculateStatistic = [this](const QString& name) { Rebuilds += name == "CountryStatistic"; };
        // Starts from default hooks, so no handler set by an earlier test is left when the
        // commands are installed.
        LogMaintenanceHooks() = TLogMaintenanceHooks();
        SetLogModule(Log.Module.get());
        InstallLogMaintenance();
        SavedHome = MyData().HomeCoordinate;
        // A fixed home position makes the distances predictable; the recalculation test repeats
        // these two numbers in its expected value.
        MyData().HomeCoordinate = {55.75, 37.62};
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        LogMaintenanceHooks() = TLogMaintenanceHooks();
        // The module belongs to Log, which is destroyed after this method, so the shared pointer
        // to it is dropped first.
        SetLogModule(nullptr);
        MyData().HomeCoordinate = SavedHome;
    }
    // One QSO with the given columns; the key it got.
    qint64 Insert(const QVariantMap& values) { return Log.Insert(values); }
    // Command 25's pass over Main, in pages of `pageSize`.
    static TBulkLogJob FreqFromBandJob(int pageSize)
    {
        // Read names the columns handed to Change as a vector of values, which it edits in place;
        // Write names those that may be stored back.
        TBulkLogJob job;
        job.Table = "Main";
        job.Read = BandFreqFields();
        job.Write = {"Freq", "BandType"};
        job.Change = FreqFromADIFBand;
        job.PageSize = pageSize;
        return job;
    }
    QVariant Field(qint64 key, const QString& field)
    {
        // A column name cannot be a bound parameter, so it is joined into the text, while the key
        // is bound.
        return Log.C().ExecuteScalar("SELECT " + field + " FROM Main WHERE KeyField = :k", {{"k", key}});
    }
};

}  // namespace

TEST_F(LogMaintenanceFixture, RoundTimeCutsSecondsAndClearsEarlyQSLDates)
{
    struct TCase {
        double Time;
        QVariant QslR, QslS;
        double WantTime;
        bool WantQslRNull, WantQslSNull;
    };
    // A QSL date below 2.0 is cleared: 1.0 and 0.5 become null, 2.0 stays. In the second case
    // 59.9996 seconds round to 60.000, which carries the time to 10:16 before the seconds are cut.
    const TCase cases[] = {
        {LmTime(10, 15, 59), 1.0, 0.5, LmTime(10, 15, 0), true, true},
        {LmTime(10, 15, 59) + 0.9996 / 86400, 45000.0, QVariant(), LmTime(10, 16, 0), false, true},  // rounded to the ms first
        {LmTime(0, 0, 0), 2.0, 45001.0, LmTime(0, 0, 0), false, false},
    };
    std::vector<qint64> keys;
    for (const TCase& c : cases)
        keys.push_back(Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", c.Time}, {"QSLR_Date", c.QslR}, {"QSLS_Date", c.QslS}}));
    RunLogCommand16();  // asks nothing
    EXPECT_TRUE(RecordedMessages().empty());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_NEAR(Field(keys[i], "TimeQSO").toDouble(), cases[i].WantTime, 1e-9) << i;
        EXPECT_EQ(Field(keys[i], "QSLR_Date").isNull(), cases[i].WantQslRNull) << i;
        EXPECT_EQ(Field(keys[i], "QSLS_Date").isNull(), cases[i].WantQslSNull) << i;
        EXPECT_EQ(Field(keys[i], "DateQSO").toDouble(), 45000.0);
    }
    // Neither the time nor the QSL dates enter the country statistic, so this command leaves it
    // alone.
    EXPECT_EQ(Rebuilds, 0);
    EXPECT_EQ(WaitForm(), nullptr);
}

TEST_F(LogMaintenanceFixture, CorrectTimeMovesAcrossMidnightAndYesLimitsToSelected)
{
    const qint64 late = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", LmTime(23, 0, 0)}, {"SelectField", true}});
    const qint64 early = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", LmTime(0, 10, 0)}, {"SelectField", true}});
    const qint64 other = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", LmTime(23, 0, 0)}, {"SelectField", false}});
    double minutes = 90;
    // The variable is captured by reference, so assigning it later changes what the next run is
    // told.
    LogMaintenanceHooks().AskTimeCorrection = [&](double& m) { m = minutes; return true; };

    QueueMsgAnswer(IDYES);
    RunLogCommand19();
    // 23:00 plus 90 minutes is 24:30, stored as 00:30 with the date raised from 45000 to 45001.
    EXPECT_EQ(Field(late, "DateQSO").toDouble(), 45001.0);
    EXPECT_DOUBLE_EQ(Field(late, "TimeQSO").toDouble(), LmTime(0, 30, 0));
    EXPECT_DOUBLE_EQ(Field(early, "TimeQSO").toDouble(), LmTime(1, 40, 0));
    EXPECT_EQ(Field(other, "DateQSO").toDouble(), 45000.0);  // not selected
    EXPECT_DOUBLE_EQ(Field(other, "TimeQSO").toDouble(), LmTime(23, 0, 0));

    // Backwards over midnight; No takes every QSO.
    minutes = -100;
    QueueMsgAnswer(IDNO);
    RunLogCommand19();
    // 01:40 is exactly 100 minutes, so the result is 00:00 on the same date and not 24:00 of the
    // day before.
    EXPECT_EQ(Field(early, "DateQSO").toDouble(), 45000.0);
    EXPECT_DOUBLE_EQ(Field(early, "TimeQSO").toDouble(), LmTime(0, 0, 0));
    // 00:30 on day 45001 less 100 minutes falls to 22:50 on day 45000, so the date goes back with
    // the time.
    EXPECT_EQ(Field(late, "DateQSO").toDouble(), 45000.0);
    EXPECT_DOUBLE_EQ(Field(late, "TimeQSO").toDouble(), LmTime(22, 50, 0));
    EXPECT_DOUBLE_EQ(Field(other, "TimeQSO").toDouble(), LmTime(21, 20, 0));

    // Cancel, and a correction of 0, change nothing.
    QueueMsgAnswer(IDCANCEL);
    RunLogCommand19();
    minutes = 0;
    QueueMsgAnswer(IDNO);
    RunLogCommand19();
    // The cancelled run still had -100 minutes waiting, which would have moved this QSO to 19:40.
    EXPECT_DOUBLE_EQ(Field(other, "TimeQSO").toDouble(), LmTime(21, 20, 0));
}

TEST_F(LogMaintenanceFixture, RecalcDataForCallsKeepsHandSetCountryAndFillsTheRest)
{
    // Hand-set and valid: kept (upper-cased), its empty P150C/Continent filled, Spec stays.
    const qint64 hand = Insert({{"Call", "W1AW"}, {"DateQSO", 45000.0}, {"TimeQSO", 0.5}, {"Country", "dl"}, {"Spec", true},
                                {"Freq", 14.025}, {"BandType", 0.0}, {"WWLoc", "JO62"}, {"WAZ", 5}});
    // Hand-set but no country: replaced by the call's, Spec cleared.
    const qint64 bad = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", 0.25}, {"Country", "XX9Q"}, {"Spec", true},
                               {"Freq", 7.010}, {"BandADIF", "40M"}, {"BandType", 7.0}, {"Freq_Rx", 7.011}, {"BandADIF_Rx", "40M"},
                               {"DateQSO_Off", 45001.0}, {"TimeQSO_Off", 0.1}});
    // No locator and a call of no country: distance unknown.
    const qint64 none = Insert({{"Call", "QQ0QQQ"}, {"DateQSO", 45000.0}, {"Freq", 3.5}, {"WWLoc", "XYZ"}});

    QueueMsgAnswer(IDNO);
    RunLogCommand11();
    // The call is W1AW, so DL can only come from the hand-set value; it was entered as "dl" and is
    // stored upper-cased.
    EXPECT_EQ(Field(hand, "Country").toString(), "DL");
    EXPECT_NE(Field(hand, "Spec").toInt(), 0);
    EXPECT_EQ(Field(hand, "Continent").toString(), "EU");
    EXPECT_FALSE(Field(hand, "P150C").toString().isEmpty());
    EXPECT_EQ(Field(hand, "WAZ").toInt(), 5);  // the hand-set path leaves the zones
    EXPECT_EQ(Field(hand, "BandType").toDouble(), GetBandFromFreq(14.025));
    EXPECT_EQ(Field(hand, "BandADIF").toString(), "20M");
    double lat = 0, lon = 0;
    // Makes sure the four-character locator is accepted, since the distance below rests on it; the
    // coordinates themselves are not used further.
    ASSERT_TRUE(LocatorToCoordinates("JO62", lat, lon, true));
    EXPECT_NEAR(Field(hand, "Distance").toDouble(), GetDistanceToLocator("JO62", 0, 0, 55.75, 37.62), 1e-6);
    // Empty end and receive values from the QSO's own.
    EXPECT_EQ(Field(hand, "DateQSO_Off").toDouble(), 45000.0);
    EXPECT_EQ(Field(hand, "TimeQSO_Off").toDouble(), 0.5);
    EXPECT_EQ(Field(hand, "BandADIF_Rx").toString(), "20M");
    EXPECT_EQ(Field(hand, "Freq_Rx").toDouble(), 14.025);

    EXPECT_EQ(Field(bad, "Country").toString(), "DL");
    EXPECT_EQ(Field(bad, "Spec").toInt(), 0);
    EXPECT_EQ(Field(bad, "Continent").toString(), "EU");
    // Replacing the country writes the zones too, unlike the hand-set QSO above, which kept its 5.
    EXPECT_EQ(Field(bad, "WAZ").toInt(), 14);
    EXPECT_GT(Field(bad, "Distance").toDouble(), 0);  // from the country's position
    // Values present stay.
    EXPECT_EQ(Field(bad, "DateQSO_Off").toDouble(), 45001.0);
    EXPECT_EQ(Field(bad, "TimeQSO_Off").toDouble(), 0.1);
    EXPECT_EQ(Field(bad, "Freq_Rx").toDouble(), 7.011);

    // -1 stands for an unknown distance, which keeps it apart from a real distance of 0.
    EXPECT_EQ(Field(none, "Distance").toDouble(), -1.0);
    // The band depends on the frequency alone, so it is filled even though no country was found.
    EXPECT_EQ(Field(none, "BandADIF").toString(), "80M");
    // One rebuild for the whole run, not one for each changed QSO.
    EXPECT_EQ(Rebuilds, 1);
    EXPECT_EQ(WaitForm(), nullptr);

    // The statistic rows are never visited.
    Log.C().Execute("INSERT INTO Main (Call, Country) VALUES ('CountryStatistic', 'zz')");
    QueueMsgAnswer(IDNO);
    RunLogCommand11();
    // The lower-case country and the null end date would both have been changed by a visit, so the
    // row still matching shows it was skipped.
    EXPECT_EQ(Log.Rows("Call = 'CountryStatistic' AND Country = 'zz' AND DateQSO_Off IS NULL"), 1);
}

TEST_F(LogMaintenanceFixture, BandAndFrequencyCorrections)
{
    struct TCase {
        const char* Band;
        double Freq;
        const char* WantBand26;  // after "Correct ADIF Band from Freq"
    };
    // Command 25 sets the frequency from the band and command 26 the band from the frequency. The
    // rows therefore hold a contradiction, a missing frequency and a band that cannot be looked
    // up.
    const TCase cases[] = {
        {"20M", 7.02, "40M"},
        {"40M", 0.0, "40M"},    // no frequency: the band stays
        {"BOGUS", 14.2, "20M"}, // unknown band: the frequency stays for 25
    };
    std::vector<qint64> keys;
    for (const TCase& c : cases)
        keys.push_back(Insert({{"Call", "DL1ABC"}, {"BandADIF", c.Band}, {"Freq", c.Freq}, {"BandType", c.Freq}, {"SelectField", true}}));
    const qint64 unselected = Insert({{"Call", "DL1ABC"}, {"BandADIF", "20M"}, {"Freq", 7.02}, {"SelectField", false}});

    QueueMsgAnswer(IDYES);
    RunLogCommand25();
    EXPECT_EQ(Field(keys[0], "Freq").toDouble(), GetBandFromADIFBand("20M"));
    EXPECT_EQ(Field(keys[0], "BandType").toDouble(), GetBandFromADIFBand("20M"));
    EXPECT_EQ(Field(keys[1], "Freq").toDouble(), GetBandFromADIFBand("40M"));
    // "BOGUS" yields no frequency, so the old 14.2 is kept and command 26 can later turn it into
    // 20M.
    EXPECT_EQ(Field(keys[2], "Freq").toDouble(), 14.2);
    EXPECT_EQ(Field(unselected, "Freq").toDouble(), 7.02);
    EXPECT_EQ(Rebuilds, 1);

    // Command 25 has overwritten the frequencies, so the values from the table are put back before
    // command 26 is tried on them.
    Log.C().Execute("UPDATE Main SET Freq = :f WHERE KeyField = :k", {{"f", 7.02}, {"k", keys[0]}});
    Log.C().Execute("UPDATE Main SET Freq = 0 WHERE KeyField = :k", {{"k", keys[1]}});
    // Cancel leaves the band as it is and causes no rebuild, which is why the count at the end is
    // 2 and not 3.
    QueueMsgAnswer(IDCANCEL);
    RunLogCommand26();
    EXPECT_EQ(Field(keys[0], "BandADIF").toString(), "20M");
    QueueMsgAnswer(IDNO);
    RunLogCommand26();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(Field(keys[i], "BandADIF").toString(), cases[i].WantBand26) << i;
    // "No" takes in the unselected QSO as well, and its 7.02 turns 20M into 40M.
    EXPECT_EQ(Field(unselected, "BandADIF").toString(), "40M");
    EXPECT_EQ(Rebuilds, 2);
}

namespace {
// A reference database of the test's own with one separator entity.
struct LmAreaDataBase {
    // Declared before Module, whose database lies in this folder, so the module is destroyed
    // before the folder is removed.
    QTemporaryDir Dir;
    std::unique_ptr<TDataBaseModule> Module;
    // Takes the global pointer before the constructor body replaces it, so the destructor can put
    // it back.
    TDataBaseModule* Saved = DataBaseModule;
    LmAreaDataBase()
    {
        Module = std::make_unique<TDataBaseModule>(Dir.path());
        DataBaseModule = Module.get();
        // Reset here and again in the destructor, so that separators held for one database are not
        // applied to the other.
        ResetAreaSeparators();
        Module->DataBaseConnection.Execute(
            "INSERT INTO SecondaryArea (DXCC, PrimaryAdminCode, SecondaryAdminCode, Separator) VALUES ('K', 'WA', 'Spokane', ',')");
    }
    ~LmAreaDataBase()
    {
        ResetAreaSeparators();
        DataBaseModule = Saved;
    }
};
}  // namespace

TEST_F(LogMaintenanceFixture, CorrectRDASplitsCombinedStateCounty)
{
    LmAreaDataBase areas;
    const qint64 joined = Insert({{"Call", "W1AW"}, {"DateQSO", 45000.0}, {"Country", "K"}, {"State", "WA,Spokane"}, {"County", ""}});
    const qint64 inCounty = Insert({{"Call", "W1AW"}, {"DateQSO", 45000.0}, {"Country", "K"}, {"State", "NY"}, {"County", "WA,King"}});
    const qint64 plain = Insert({{"Call", "W1AW"}, {"DateQSO", 45000.0}, {"Country", "K"}, {"State", "WA"}, {"County", "Spokane"}});
    const qint64 noSep = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"Country", "DL"}, {"State", "A,B"}, {"County", ""}});
    QueueMsgAnswer(IDNO);
    // Only K has a separator here. "WA,Spokane" splits into WA and Spokane whichever of the two
    // columns holds the pair, while the QSO that is already split and the DL one stay as they are.
    RunLogCommand27();
    EXPECT_EQ(Field(joined, "State").toString(), "WA");
    EXPECT_EQ(Field(joined, "County").toString(), "Spokane");
    // The first part of the county text wins over a state that was already there: NY becomes WA.
    EXPECT_EQ(Field(inCounty, "State").toString(), "WA");
    EXPECT_EQ(Field(inCounty, "County").toString(), "King");
    EXPECT_EQ(Field(plain, "State").toString(), "WA");
    EXPECT_EQ(Field(plain, "County").toString(), "Spokane");
    EXPECT_EQ(Field(noSep, "State").toString(), "A,B");  // DL has no separator
    EXPECT_EQ(Rebuilds, 1);
}

TEST_F(LogMaintenanceFixture, BreakAfterNRecordsKeepsExactlyN)
{
    for (int i = 0; i < 25; ++i)
        Insert({{"Call", "DL1ABC"}, {"BandADIF", "20M"}, {"Freq", 7.0}});
    // With pages of 4 the stops fall inside the first page, exactly at its end, inside the second
    // page, and one record short of all 25.
    for (int n : {1, 4, 7, 24}) {
        // Every row gets a frequency that differs from its band's again, so each round has 25
        // records to change.
        Log.C().Execute("UPDATE Main SET Freq = 7");
        TBulkLogJob job = FreqFromBandJob(4);  // pages cross the stop
        int64_t total = 0;
        int steps = 0;
        // The last callback returns whether to go on. It is asked after a record has been written,
        // so answering false on the n-th call leaves n records changed; with n = 4 the fourth is
        // still stored.
        const TBulkLogResult r = RunBulkLogUpdate(Log.C(), job, [&](int64_t t) { total = t; }, [&] { return ++steps < n; });
        const int want = n;  // Break at the n-th step: n records written
        EXPECT_EQ(total, 25);
        EXPECT_TRUE(r.Broken);
        EXPECT_EQ(r.Changed, want) << n;
        EXPECT_EQ(Log.Rows("Freq <> 7"), want) << n;
        // A broken pass must end its transaction too, or the following statements would run inside
        // it.
        EXPECT_FALSE(Log.C().InTransaction());
    }
}

// The pass tunes the connection for its batches (page cache, sync, checkpoints)
// and gives every setting back however it ends.
TEST_F(LogMaintenanceFixture, PassGivesBackTheConnectionSettings)
{
    std::vector<qint64> keys;
    for (int i = 0; i < 9; ++i)
        keys.push_back(Insert({{"Call", "DL1ABC"}, {"BandADIF", "20M"}, {"Freq", 7.0}}));
    // The three settings are joined into one text, so a single comparison before and after covers
    // them together.
    const auto lmSettings = [this] {
        QStringList s;
        for (const char* p : {"synchronous", "cache_size", "wal_autocheckpoint"})
            s << Log.C().ExecuteScalar(QStringLiteral("PRAGMA ") + QLatin1String(p)).toString();
        return s.join(u',');
    };
    const QString before = lmSettings();
    ASSERT_TRUE(before.startsWith(u'2')) << before.toStdString();  // FULL, as the log opens
    enum { lmEnd, lmBreak, lmError };
    for (int ending : {lmEnd, lmBreak, lmError}) {
        Log.C().Execute("UPDATE Main SET Freq = 7");
        TBulkLogJob job = FreqFromBandJob(2);
        job.CommitRows = 3;  // batches with checkpoints between them
        int steps = 0;
        // The trigger refuses the sixth key, so exactly five records can be written before the
        // error.
        if (ending == lmError)
            Log.C().Execute(QStringLiteral("CREATE TRIGGER LmRefuseSix BEFORE UPDATE ON Main WHEN NEW.KeyField = %1 "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(keys[5]));
        // Only the break round counts its steps, and it stops at the seventh; the other two are
        // always told to go on.
        const TBulkLogResult r = RunBulkLogUpdate(Log.C(), job, {}, [&] { return ending != lmBreak || ++steps < 7; });
        if (ending == lmError)
            Log.C().Execute("DROP TRIGGER LmRefuseSix");
        EXPECT_EQ(r.Broken, ending == lmBreak) << ending;
        EXPECT_EQ(r.Error.isEmpty(), ending != lmError) << ending;
        // All 9, then 7, then 5. With commits after 3 rows, rows four and five belong to the batch
        // that failed, and they are kept as well.
        EXPECT_EQ(Log.Rows("Freq = 14"), ending == lmEnd ? 9 : ending == lmBreak ? 7 : 5) << ending;
        EXPECT_EQ(lmSettings(), before) << ending;
        EXPECT_FALSE(Log.C().InTransaction()) << ending;
    }
}

TEST_F(LogMaintenanceFixture, ErrorMidWayKeepsEarlierRowsAndClosesTheWait)
{
    std::vector<qint64> keys;
    for (int i = 0; i < 6; ++i)
        keys.push_back(Insert({{"Call", "DL1ABC"}, {"BandADIF", "20M"}, {"Freq", 7.0}}));
    // The fourth of six keys is refused, which leaves three changed records before it and three
    // unchanged from it on.
    Log.C().Execute(QStringLiteral("CREATE TRIGGER LmRefuse BEFORE UPDATE ON Main WHEN NEW.KeyField = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END")
                        .arg(keys[3]));
    QueueMsgAnswer(IDNO);
    RunLogCommand25();
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_EQ(Log.Rows("Freq = 14"), 3);  // the rows before the failing one
    EXPECT_EQ(Log.Rows("Freq = 7"), 3);
    bool reported = false;
    // The list is searched instead of indexed, so other recorded boxes do not disturb the check.
    for (const TRecordedMsg& m : RecordedMessages())
        reported = reported || (m.Caption == "Error!" && m.Text.contains("refused by trigger"));
    EXPECT_TRUE(reported);
    EXPECT_FALSE(Log.C().InTransaction());
    EXPECT_EQ(Rebuilds, 1);  // what was changed still counts
}

TEST_F(LogMaintenanceFixture, RDAFillQueryAndSkips)
{
    QVariantMap params;
    // The condition holds placeholders only; the five country codes are added to params under the
    // same names and have to be bound with it.
    EXPECT_EQ(RDACountryCondition(params),
              "(Country = :RDACountry0 OR Country = :RDACountry1 OR Country = :RDACountry2 OR Country = :RDACountry3 OR "
              "Country = :RDACountry4)");
    EXPECT_EQ(params.value("RDACountry0").toString(), "UA");
    EXPECT_EQ(params.value("RDACountry4").toString(), "R1MV");

    // The QSOs differ in one respect each: an empty county to fill, a county already present, a
    // country outside the list, an RDA without its dash, and one that is not selected.
    const qint64 fill = Insert({{"Call", "RA3AA"}, {"Country", "UA"}, {"County", ""}});
    const qint64 hasCounty = Insert({{"Call", "RA3AA"}, {"Country", "UA9"}, {"State", "XX"}, {"County", "99"}});
    const qint64 otherCountry = Insert({{"Call", "RA3AA"}, {"Country", "DL"}});
    const qint64 badForm = Insert({{"Call", "RA3BAD"}, {"Country", "R1FJ"}});
    const qint64 unselected = Insert({{"Call", "RA3AA"}, {"Country", "UA2"}, {"SelectField", false}});
    // The other inserts leave the selection out, so it is set here for every row but the
    // unselected one.
    Log.C().Execute("UPDATE Main SET SelectField = True WHERE KeyField <> :k", {{"k", unselected}});
    LogMaintenanceHooks().GetRDA = [](const QString& call) { return call == "RA3BAD" ? QString("MO01") : QString("MO-22"); };
    // The flag limits the pass to selected QSOs. "MO-22" is split at the dash into state MO and
    // county 22, while "MO01" cannot be split and fills nothing.
    ForAllRDA(*Log.Module, true);
    EXPECT_EQ(Field(fill, "State").toString(), "MO");
    EXPECT_EQ(Field(fill, "County").toString(), "22");
    EXPECT_EQ(Field(hasCounty, "County").toString(), "99");
    EXPECT_TRUE(Field(otherCountry, "County").isNull());
    EXPECT_TRUE(Field(badForm, "County").isNull());
    EXPECT_TRUE(Field(unselected, "County").isNull());
    // Without the limit the QSO passed over before is filled too.
    ForAllRDA(*Log.Module, false);
    EXPECT_EQ(Field(unselected, "County").toString(), "22");
}

// "Find manager" and "Find RDA" end with what they found or why nothing.
TEST(BulkFind, SummarySaysWhatWasFoundOrWhyNothing)
{
    // A broken result counts half of its total as visited, so a total of 10 gives "Stopped after 5
    // of 10 QSOs".
    auto result = [](int64_t total, int64_t changed, bool broken = false) {
        TBulkLogResult r;
        r.Total = total;
        r.Visited = broken ? total / 2 : total;
        r.Changed = changed;
        r.Broken = broken;
        return r;
    };
    // A total of 0 is explained by what was searched, the whole log or the selection. A total with
    // no change gets the reason nothing was found, and otherwise the two counts are given, after a
    // sentence about the stop if there was one.
    const struct {
        bool Rda, Selected;
        TBulkLogResult Result;
        const char* Text;
    } cases[] = {
        {false, false, result(0, 0), "The log holds no QSO."},
        {false, true, result(0, 0), "No QSO is selected."},
        {true, false, result(0, 0), "The log holds no QSO with a station of Russia (UA, UA2, UA9, R1FJ, R1MV)."},
        {true, true, result(0, 0), "No selected QSO with a station of Russia (UA, UA2, UA9, R1FJ, R1MV)."},
        {false, false, result(7, 0), "No QSL manager found for the 7 QSOs: the QSL-manager table holds none of their calls for their dates."},
        {true, false, result(3, 0), "No RDA found for the 3 QSOs: their calls are not in the RDA list of the reference database."},
        {false, false, result(7, 2), "QSL managers found for 2 of 7 QSOs."},
        {true, true, result(4, 4), "RDA found for 4 of 4 QSOs."},
        {false, false, result(10, 1, true), "Stopped after 5 of 10 QSOs. QSL managers found for 1 of 10 QSOs."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BulkFindSummary(c.Rda, c.Selected, c.Result), QLatin1String(c.Text));
}

// "For current station" with no manager for the call says so.
TEST_F(LogMaintenanceFixture, ManagerForTheCurrentQSOSaysWhenThereIsNone)
{
    Insert({{"Call", "W1AW"}, {"DateQSO", 45000.0}});
    // The command works on the current record, so the log's data set has to be open before it is
    // called.
    Log.Module->LogDataSetOpenAndSort(false);
    LogMaintenanceHooks().FindQSLManager = [](const QString&, int32_t) { return QString(); };
    ClearRecordedMessages();
    ForCurrentManagerMenuClick();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("No QSL manager found for W1AW on the day of the QSO."))
        << RecordedMessages()[0].Text.toStdString();
}

TEST_F(LogMaintenanceFixture, ManagersCountryAndCallbookFills)
{
    const qint64 a = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"Via", "OLD"}, {"SelectField", true}});
    const qint64 b = Insert({{"Call", "W1AW"}, {"DateQSO", 45000.0}, {"SelectField", false}, {"Name", "Kept"}});
    // The manager depends on the call and the day, so the lookup answers only for DL1ABC on day
    // 45000.
    LogMaintenanceHooks().FindQSLManager = [](const QString& call, int32_t day) {
        return call == "DL1ABC" && day == 45000 ? QString("DL0MGR") : QString();
    };
    ForAllManager(*Log.Module, false);
    // A manager that is found replaces the old Via, unlike the callbook fill further down, which
    // writes only into empty fields.
    EXPECT_EQ(Field(a, "Via").toString(), "DL0MGR");
    EXPECT_TRUE(Field(b, "Via").isNull());  // none found: left alone

    // Country of the selected QSOs: manual values with Spec, then recomputed.
    ChangeCountrySelectedQSO(*Log.Module, ChangeDataForCallValuesFromEdits(true, "DL", "", "14", "28", "DA0", "EU"));
    // Exactly one row matches, the selected one; a Spec other than 0 marks its country as set by
    // hand.
    EXPECT_EQ(Log.Rows("Country = 'DL' AND Prefix = 'DA0' AND Spec <> 0"), 1);
    EXPECT_TRUE(Field(b, "Country").isNull());
    // Default values carry no manual country, so it is worked out from the call again. That gives
    // DL once more, and the cleared Spec is what shows the difference.
    TChangeDataForCallValues automatic;
    ChangeCountrySelectedQSO(*Log.Module, automatic);
    EXPECT_EQ(Log.Rows("Call = 'DL1ABC' AND Country = 'DL' AND Spec = 0"), 1);

    // Local callbook: only empty fields, only non-empty values.
    const QString book = Log.Dir.path() + "/CallBook.mdb";
    QString error;
    CreateAccessDatabase(book, error);
    {
        // The block closes this connection before the same file is opened by the fill below.
        TZrConnection c;
        c.Open(book);
        c.Execute("CREATE TABLE Calls (Key COUNTER, Call VARCHAR(20), Name VARCHAR(50), QTH VARCHAR(100), Via VARCHAR(20), "
                  "State VARCHAR(20), County VARCHAR(50), WWLoc VARCHAR(10))");
        // Via is an empty text on purpose: the QSO's Via has to stay null and not become empty.
        c.Execute("INSERT INTO Calls (Call, Name, QTH, Via, WWLoc) VALUES ('W1AW', 'Hiram', 'Newington', '', 'FN31')");
    }
    const TBulkLogResult r = FindInfoInLocalBase(*Log.Module, book, QString(), {});
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(Field(b, "Name").toString(), "Kept");
    EXPECT_EQ(Field(b, "QTH").toString(), "Newington");
    EXPECT_EQ(Field(b, "WWLoc").toString(), "FN31");
    EXPECT_TRUE(Field(b, "Via").isNull());
    EXPECT_FALSE(FindInfoInLocalBase(*Log.Module, Log.Dir.path() + "/none.mdb", QString(), {}).Error.isEmpty());
    // A callbook without its table, or a file of another program: an error, nothing thrown.
    const QString empty = Log.Dir.path() + "/Empty.mdb";
    CreateAccessDatabase(empty, error);
    const QString foreign = Log.Dir.path() + "/Foreign.mdb";
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop. The file exists and starts with a database name, but filler follows, so it fails
    // on its content.
    ASSERT_TRUE(WriteTestFile(foreign, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2048, '\x5a')));
    for (const QString& file : {empty, foreign}) {
        TBulkLogResult failed;
        // Declared outside the macro so that the result can still be checked after the call.
        EXPECT_NO_THROW(failed = FindInfoInLocalBase(*Log.Module, file, QString(), {})) << file.toStdString();
        EXPECT_FALSE(failed.Error.isEmpty()) << file.toStdString();
        EXPECT_EQ(failed.Changed, 0);
    }
    EXPECT_EQ(Field(b, "QTH").toString(), "Newington");
}

TEST_F(LogMaintenanceFixture, InternetFillFollowsReplaceInfo)
{
    const qint64 k = Insert({{"Call", "W1AW"}, {"Name", "Kept"}, {"QTH", ""}, {"IOTA", "NA-001"}});
    int asked = 0;
    // Returning false means that the call was not found; what is found goes into the structure
    // passed in.
    auto fake = [&](const QString& call, TManualInetResult& found) {
        ++asked;
        if (call != "W1AW")
            return false;
        found.Name = "Hiram";
        found.QTH = "Newington";
        found.IOTA = "";  // an empty value never clears
        found.EMail = "w1aw@example.org";
        return true;
    };
    // With replacing off only empty fields are filled: the name stays, while the place and the
    // e-mail are written.
    FindInfoInInternetFor(*Log.Module, 2, QString(), {}, false, fake);
    EXPECT_EQ(Field(k, "Name").toString(), "Kept");
    EXPECT_EQ(Field(k, "QTH").toString(), "Newington");
    EXPECT_EQ(Field(k, "IOTA").toString(), "NA-001");
    EXPECT_EQ(Field(k, "EMail").toString(), "w1aw@example.org");
    // With replacing on the name is overwritten, but the empty IOTA still leaves NA-001 in place.
    FindInfoInInternetFor(*Log.Module, 2, QString(), {}, true, fake);
    EXPECT_EQ(Field(k, "Name").toString(), "Hiram");
    EXPECT_EQ(Field(k, "IOTA").toString(), "NA-001");
    // The service is asked once for the QSO in each of the two passes.
    EXPECT_EQ(asked, 2);
    // QRZ.RU returns no e-mail or Via: those fields are not its own.
    EXPECT_FALSE(InetServiceFields(1).contains("EMail"));
    EXPECT_TRUE(InetServiceFields(2).contains("IOTA"));
}

TEST_F(LogMaintenanceFixture, OnlyChangedFieldsAreWritten)
{
    // Right already but for the end time: Country (and its indexes) is not rewritten.
    QueueMsgAnswer(IDNO);
    const qint64 k = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", 0.5}, {"Freq", 7.01}});
    RunLogCommand11();  // everything derived filled once
    Log.C().Execute("UPDATE Main SET TimeQSO_Off = NULL");
    Log.C().Execute("CREATE TABLE LmFired (n INTEGER)");
    // SQLite fires this trigger whenever Country is named in the UPDATE, even with an unchanged
    // value. No fired row therefore proves that the column was left out of the statement.
    Log.C().Execute("CREATE TRIGGER LmCountryWritten AFTER UPDATE OF Country ON Main BEGIN INSERT INTO LmFired VALUES (1); END");
    QueueMsgAnswer(IDNO);
    RunLogCommand11();
    EXPECT_EQ(Field(k, "TimeQSO_Off").toDouble(), 0.5);
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT count(*) FROM LmFired").toInt(), 0);
    // A pass with nothing to change writes nothing at all.
    Log.C().Execute("CREATE TRIGGER LmAnyWritten AFTER UPDATE ON Main BEGIN INSERT INTO LmFired VALUES (2); END");
    TBulkLogJob job;
    job.Table = "Main";
    // The same columns are read and written, so any derived value that came out different would
    // show as a change.
    job.Read = RecalcQSODataFields();
    job.Write = RecalcQSODataFields();
    const TCoordinate home = MyData().HomeCoordinate;
    job.Change = [home](std::vector<QVariant>& v) { RecalcQSOData(v, home); };
    const TBulkLogResult r = RunBulkLogUpdate(Log.C(), job);
    // A record that was read counts as visited, while only one that was written counts as changed.
    EXPECT_EQ(r.Visited, 1);
    EXPECT_EQ(r.Changed, 0);
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT count(*) FROM LmFired").toInt(), 0);
}
