// The log's one way in for a new QSO, on a real SQLite log: the spots
// paused around one post when asked, the Call handler off, the values after the new
// row's defaults, the band of a given frequency, and a failed write that
// leaves nothing.
#include "Utils/station/ProgramServices.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/StatisticRebuild.h"
#include "WorkedTestSupport.h"
#include "Utils/core/ZrException.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include <cmath>

namespace {

// Every test starts on a fresh, open log, and the handlers and hooks write into Events. Comparing
// that list with a literal one checks the order of the steps as well as their presence, so an
// added or moved call shows up as a failure.
struct AppendQSOFixture : ::testing::Test {
    std::unique_ptr<TWorkedLog> Log;
    QStringList Events;  // what the handlers and hooks saw, in order

    void SetUp() override
    {
        LoadShippedBandModeTables();
        InitLogFieldTable();
        // Messages are recorded outside the fixture. Without this, boxes from an earlier test
        // would count in the check that no message appeared.
        ClearRecordedMessages();
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        // The handlers are filled only after Open, so opening the log leaves no entries in Events.
        TLogDataSetHandlers& h = Log->Module->DataSetHandlers;
        // The new row's defaults as the radio gives them: 40 m.
        h.LogDataSetNewRecord = [this](TZrDataSet& d) {
            Events << "new record";
            // 7.01 is a value none of the tests passes in, so finding it in a stored row proves
            // that the default survived.
            d.SetValue("Freq", 7.01);
            d.SetValue("BandADIF", "40M");
            d.SetValue("BandType", 7.0);
            d.SetValue("Freq_Rx", 7.01);
            d.SetValue("BandADIF_Rx", "40M");
            d.SetValue("Mode", "CW");
        };
        h.LogDataSetCallChange = [this](TZrDataSet&, int) { Events << "call change"; };
        // The before-post handler's band rule, as the program's applies it.
        h.LogDataSetBeforePost = [this](TZrDataSet& d) {
            Events << "before post";
            DeriveNewQSOBand(d);
            DeriveNewQSORxBand(d);
        };
        h.LogDataSetAfterPost = [this](TZrDataSet&) { Events << "after post"; };
        // arg writes the bool as a number: "spots 0" is the pause and "spots 1" the release.
        ProgramServices().SetShowSpotOnWindows = [this](bool on) { Events << QStringLiteral("spots %1").arg(on); };
    }
    void TearDown() override
    {
        // These hooks are reached through global functions and outlive the fixture. The spot hook
        // captures this object, so leaving it set would let a later test call into a destroyed
        // one.
        StatisticRebuildHooks() = TStatisticRebuildHooks();
        ProgramServices() = TProgramServices();
        Log.reset();
    }
    TLogDataModule& M() { return *Log->Module; }
    // Reads the row by SQL instead of through the data set, so it shows what reached the table.
    // The field name is pasted into the text and has to be a real column; the key is bound.
    QVariant Stored(const char* field, int64_t key)
    {
        return Log->C().ExecuteScalar(QStringLiteral("SELECT ") + QLatin1String(field) + QStringLiteral(" FROM Main WHERE KeyField = :k"),
                                      {{"k", qlonglong(key)}});
    }
    // The Call handler runs again: a changed call in an edit tells.
    bool CallHandlerBack()
    {
        TZrDataSet& d = *M().LogDataSet;
        // Events already holds the steps of the test, so only growth of the count shows that the
        // handler ran for this edit.
        const qsizetype before = Events.count("call change");
        d.Edit();
        d.SetValue("Call", "X1X");
        // Drops the changed call again, so the probe leaves the stored row as it was.
        d.Cancel();
        return Events.count("call change") > before;
    }
};

}  // namespace

TEST_F(AppendQSOFixture, OnePostInsideThePauseWithTheValuesAfterTheDefaults)
{
    TQSOValues v;
    v.Set(lfCall, "DL1ABC");
    v.Set(lfDateQSO, WorkedDay(2024, 3, 5));
    v.Set(lfName, "Hans");
    v.Set(lfName, "Fritz");  // given again: the newer value
    TAppendQSOSteps steps;
    steps.PauseSpots = true;
    // Fill supplies Name and QTH, and v supplies Name as well. Only QTH may keep Fill's value:
    // Name ends as "Fritz" because the caller's values win over those of the entry.
    steps.Fill = [this](TQSOValues& first) {
        Events << "fill";
        first.Set(lfName, "from the entry");
        first.Set(lfQTH, "Bonn");
    };
    int64_t storedKey = -1;
    steps.Stored = [&](int64_t key) {
        Events << "stored";
        storedKey = key;
    };
    const int64_t key = M().AppendQSO(v, steps);
    EXPECT_GT(key, 0);
    EXPECT_EQ(storedKey, key);
    // "call change" is missing although Call was set, so the handler was off during the append.
    // Fill runs before the new row exists, and Stored runs while the spots are still paused.
    EXPECT_EQ(Events, QStringList({"spots 0", "fill", "new record", "before post", "after post", "stored", "spots 1"}));
    EXPECT_EQ(Log->Rows("1 = 1"), 1);
    EXPECT_EQ(Stored("Call", key).toString(), "DL1ABC");
    EXPECT_EQ(Stored("Name", key).toString(), "Fritz");  // the writer's value after the entry's
    EXPECT_EQ(Stored("QTH", key).toString(), "Bonn");
    EXPECT_EQ(Stored("Mode", key).toString(), "CW");    // a default nobody replaced
    EXPECT_DOUBLE_EQ(Stored("DateQSO", key).toDouble(), WorkedDay(2024, 3, 5));
    // A data set left in insert or edit would carry an unfinished row into the next action.
    EXPECT_EQ(M().LogDataSet->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(CallHandlerBack());
}

TEST_F(AppendQSOFixture, AGivenFrequencyDecidesItsBand)
{
    // One row per case: the four optional inputs, then the expected columns. The sending and
    // receiving sides are independent: 14.025 alone gives 20M while the receive band stays at the
    // default 40M.
    struct {
        const char* what;
        QVariant freq, band, freqRx, bandRx;  // null: not given
        double storedFreq, storedBandType;
        const char *storedBand, *storedBandRx;
    } cases[] = {
        {"a frequency alone", 14.025, {}, {}, {}, 14.025, 14, "20M", "40M"},
        {"a frequency and its band", 14.025, "20M", {}, {}, 14.025, 14, "20M", "40M"},
        {"a receive frequency alone", {}, {}, 21.01, {}, 7.01, 7, "40M", "15M"},
        {"a receive frequency and its band", {}, {}, 21.01, "15M", 7.01, 7, "40M", "15M"},
        {"both frequencies", 3.55, {}, 28.4, {}, 3.55, 3.5, "80M", "10M"},
        {"a frequency of 0 keeps the default band", 0.0, {}, {}, {}, 7, 7, "40M", "40M"},
        {"nothing given: the defaults", {}, {}, {}, {}, 7.01, 7, "40M", "40M"},
    };
    for (const auto& c : cases) {
        TQSOValues v;
        v.Set(lfCall, "K1ABC");
        // Null means the field is not passed at all, which differs from passing 0. The 0.0 case is
        // not null, so it is set; the row then stores 7, not the default 7.01.
        if (!c.freq.isNull())
            v.Set(lfFreq, c.freq);
        if (!c.band.isNull())
            v.Set(lfBandADIF, c.band);
        if (!c.freqRx.isNull())
            v.Set(lfFreq_Rx, c.freqRx);
        if (!c.bandRx.isNull())
            v.Set(lfBandADIF_Rx, c.bandRx);
        // All cases go into the same log, so each one is read back by the key its own append
        // returned.
        const int64_t key = M().AppendQSO(v);
        EXPECT_DOUBLE_EQ(Stored("Freq", key).toDouble(), c.storedFreq) << c.what;
        EXPECT_DOUBLE_EQ(Stored("BandType", key).toDouble(), c.storedBandType) << c.what;
        EXPECT_EQ(Stored("BandADIF", key).toString(), QString::fromLatin1(c.storedBand)) << c.what;
        EXPECT_EQ(Stored("BandADIF_Rx", key).toString(), QString::fromLatin1(c.storedBandRx)) << c.what;
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(AppendQSOFixture, ARowWithoutDateGetsTheUTCDateAndTime)
{
    M().DataSetHandlers.LogDataSetNewRecord = nullptr;  // no defaults at all
    TQSOValues v;
    v.Set(lfCall, "K1ABC");
    // The clock is read on both sides of the append, so the stored moment has to lie between the
    // two readings.
    const double before = UTCNow();
    const int64_t key = M().AppendQSO(v);
    const double after = UTCNow();
    const double when = Stored("DateQSO", key).toDouble() + Stored("TimeQSO", key).toDouble();
    // The lower limit is cut to the whole second because the stored time may carry no fraction. If
    // before is 12:00:00.7 and the row says 12:00:00, it still passes. The values are days, so
    // 1e-6 is about 0.09 s.
    EXPECT_GE(when, std::floor(before * 86400) / 86400 - 1e-6);
    EXPECT_LE(when, after + 1e-6);
}

TEST_F(AppendQSOFixture, AFailedWriteCancelsStoresNothingAndThrows)
{
    // The trigger refuses this one call inside SQLite, so the failure comes after the before-post
    // handler has run. Other calls pass, which lets the same log take the next QSO below.
    Log->C().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Main WHEN NEW.Call = 'DL2REF' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TQSOValues v;
    v.Set(lfCall, "DL2REF");
    bool stored = false;
    TAppendQSOSteps steps;
    steps.PauseSpots = true;
    steps.Stored = [&](int64_t) { stored = true; };
    EXPECT_THROW(M().AppendQSO(v, steps), EZrException);
    EXPECT_FALSE(stored);
    EXPECT_EQ(Log->Rows("1 = 1"), 0);
    EXPECT_EQ(M().LogDataSet->State(), TDataSetState::dsBrowse);
    // Neither "after post" nor "stored" appears, yet the spots are released: the end of the pause
    // does not depend on success.
    EXPECT_EQ(Events, QStringList({"spots 0", "new record", "before post", "spots 1"}));
    // The next QSO goes in as usual; without a pause asked, none.
    v.Set(lfCall, "DL2OK");
    Events.clear();
    EXPECT_GT(M().AppendQSO(v), 0);
    EXPECT_EQ(Log->Rows("1 = 1"), 1);
    EXPECT_EQ(Events, QStringList({"new record", "before post", "after post"}));
    EXPECT_TRUE(CallHandlerBack());
}

TEST_F(AppendQSOFixture, AFailingFollowUpKeepsTheStoredRowAndSaysSo)
{
    // This handler runs when the row is already written, so the error must not look like a failed
    // write. It replaces the recording handler, and "after post" is therefore not noted here.
    M().DataSetHandlers.LogDataSetAfterPost = [](TZrDataSet&) { throw EZrException(QStringLiteral("statistics failed")); };
    TQSOValues v;
    v.Set(lfCall, "DL1ABC");
    bool stored = false;
    TAppendQSOSteps steps;
    steps.PauseSpots = true;
    steps.Stored = [&](int64_t) { stored = true; };
    // A try block instead of EXPECT_THROW, because the caught error's Key is needed to find the
    // row that was kept.
    try {
        M().AppendQSO(v, steps);
        ADD_FAILURE() << "no failure reported";
    } catch (const ELogFollowUpError& e) {
        EXPECT_EQ(e.Message(), "statistics failed");
        EXPECT_EQ(Stored("Call", e.Key).toString(), "DL1ABC");
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(Log->Rows("1 = 1"), 1);
    EXPECT_EQ(Events.last(), "spots 1");
    EXPECT_TRUE(CallHandlerBack());
}

TEST_F(AppendQSOFixture, NoOpenLogIsReportedAndPausesNothing)
{
    // With the data set closed the append has to fail before its first visible step: Events stays
    // empty, so there was no pause that would need a release.
    M().LogDataSet->Close();
    TQSOValues v;
    v.Set(lfCall, "DL1ABC");
    TAppendQSOSteps steps;
    steps.PauseSpots = true;
    EXPECT_THROW(M().AppendQSO(v, steps), EZrException);
    EXPECT_TRUE(Events.isEmpty());
}

TEST(QSOValues, FieldsKeepTheirFirstPlaceAndTheirNewestValue)
{
    TQSOValues v;
    EXPECT_TRUE(v.IsEmpty());
    v.Set(lfName, "A");
    v.SetText(lfFreq, "14.025");
    v.Set(lfName, "B");
    // Ids outside 1 to LogFieldCountConst - 1 are dropped without an error, so the list below has
    // two entries and not four.
    v.Set(0, 1);                   // the key is no value of a QSO
    v.Set(LogFieldCountConst, 1);  // past the table
    ASSERT_EQ(v.Entries().size(), 2u);
    EXPECT_EQ(v.Entries()[0].Field, int(lfName));
    EXPECT_EQ(v.Entries()[0].Value.toString(), "B");
    // Text tells the two ways in apart: Set leaves it false, SetText makes it true.
    EXPECT_FALSE(v.Entries()[0].Text);
    EXPECT_EQ(v.Entries()[1].Field, int(lfFreq));
    EXPECT_TRUE(v.Entries()[1].Text);
    EXPECT_TRUE(v.Has(lfFreq));
    EXPECT_FALSE(v.Has(lfCall));
    EXPECT_EQ(v.Find(lfCall), nullptr);
}

TEST(QSOValues, FieldIdsNameTheLogFieldTable)
{
    InitLogFieldTable();
    const struct {
        int id;
        const char* name;
    } ids[] = {
        {lfCall, "Call"},       {lfDateQSO, "DateQSO"},         {lfTimeQSO, "TimeQSO"},         {lfFreq, "Freq"},
        {lfBandADIF, "BandADIF"}, {lfBandType, "BandType"},     {lfMode, "Mode"},               {lfSubMode, "SubMode"},
        {lfRSTR, "RSTR"},       {lfRSTS, "RSTS"},               {lfName, "Name"},               {lfQTH, "QTH"},
        {lfInfo, "Info"},       {lfVia, "Via"},                 {lfWWLoc, "WWLoc"},             {lfIOTA, "IOTA"},
        {lfContestName, "ContestName"}, {lfContestNrSend, "ContestNrSend"}, {lfContestNrReceive, "ContestNrReceive"},
        {lfPropagationMode, "PropagationMode"}, {lfMyLocator, "MyLocator"}, {lfMyPower, "MyPower"},
        {lfState, "State"},     {lfCounty, "County"},           {lfContestMults, "ContestMults"},
        {lfContestPoints, "ContestPoints"}, {lfDateQSO_Off, "DateQSO_Off"}, {lfTimeQSO_Off, "TimeQSO_Off"},
        {lfFreq_Rx, "Freq_Rx"}, {lfBandADIF_Rx, "BandADIF_Rx"},
    };
    // The ids are constants and the names come from the table filled at run time; a column
    // inserted in only one of them would shift every later id onto the wrong field.
    for (const auto& i : ids)
        EXPECT_EQ(GetLogFieldName(i.id), QString::fromLatin1(i.name)) << i.name;
    EXPECT_EQ(LogFieldCount(), LogFieldCountConst);
}
