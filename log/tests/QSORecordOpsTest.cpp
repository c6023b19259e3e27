/*
 * Exercises the operations on single QSO records: which QSL fields count as received or sent,
 * setting one flag by key, decoding a contest number, merging duplicate QSOs and copying the
 * current one. The decoding and minute rules run as plain tables of cases without a database. The
 * other record tests open a TWorkedLog, write rows by SQL, run the operation and count rows by SQL
 * again, so the result is judged by the table itself.
 */
#include "log/LogListener.h"
#include "log/LogFields.h"
#include "log/QSORecordOps.h"
#include "WorkedTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/ZrIniFile.h"

TEST(QSLStatusSettings, CountedFieldsAndAllOffCountsAsAllOn)
{
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath("kavro.ini"));
    ReadQSLStatusSettings(ini);
    EXPECT_EQ(CountedReceivedQSLFields(), QStringList({"QSLR"}));
    EXPECT_EQ(CountedSentQSLFields(), QStringList({"QSLS"}));
    // PaperQSLR off with LoTWQSLR on leaves LoTWR as the one received field. PaperQSLS off leaves
    // no sent field on, the case that falls back to all of them.
    ini.WriteBool("QSLStatus", "PaperQSLR", false);
    ini.WriteBool("QSLStatus", "LoTWQSLR", true);
    ini.WriteBool("QSLStatus", "PaperQSLS", false);
    ReadQSLStatusSettings(ini);
    EXPECT_EQ(CountedReceivedQSLFields(), QStringList({"LoTWR"}));
    EXPECT_EQ(CountedSentQSLFields(), SentQSLFields());  // every sent key off: all count
    // QSLR is true but no longer counted, and the counted LoTWR is false, so the row is not
    // received. It is sent through eQSLS, which counts only because of the fallback.
    const QVariantMap row{{"QSLR", true}, {"LoTWR", false}, {"eQSLS", true}};
    auto field = [&](const QString& n) { return row.value(n); };
    EXPECT_FALSE(GetReseiveQSLStatus(field));
    EXPECT_TRUE(GetSentQSLStatus(field));
    // Default settings turn both answers round: QSLR counts again, and eQSLS no longer does. The
    // row has no QSLS, so its lookup yields an invalid QVariant, which reads as false.
    SetQSLStatusSettings(TQSLStatusSettings());
    EXPECT_TRUE(GetReseiveQSLStatus(field));
    EXPECT_FALSE(GetSentQSLStatus(field));
}

TEST(QSORecordOps, SetFieldForKeyFieldIsOneBoundUpdate)
{
    InitLogFieldTable();
    TWorkedLog log;
    log.Open();
    log.Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1));
    log.Qso("F5XYZ", "F", "20M", "CW", WorkedDay(2021, 1, 2));
    // The key is taken from the second row, so an update that ignored the key or hit the first row
    // would fail the two counts below.
    const qint64 second = log.C().ExecuteScalar("SELECT KeyField FROM Main WHERE Call = 'F5XYZ'").toLongLong();
    EXPECT_TRUE(SetFieldForKeyField(log.C(), "Main", second, "eQSLS"));
    EXPECT_EQ(log.Rows("eQSLS <> 0"), 1);
    EXPECT_EQ(log.Rows("eQSLS <> 0 AND Call = 'F5XYZ'"), 1);
    EXPECT_FALSE(SetFieldForKeyField(log.C(), "Main", 999999, "ClublogS"));  // no such QSO: nothing changes
    EXPECT_EQ(log.Rows("ClublogS <> 0"), 0);
    EXPECT_FALSE(SetFieldForKeyField(log.C(), "Main", second, "Call"));  // not a Boolean field
    // The name must match a field as a whole. This one starts with a valid Boolean field and
    // carries more SQL after it, and it is refused; the count below shows Call unchanged.
    EXPECT_FALSE(SetFieldForKeyField(log.C(), "Main", second, "eQSLS = -1, Call"));
    EXPECT_EQ(log.Rows("Call = 'F5XYZ'"), 1);
}

// What a received number means depends on contest and country together. In the LZ contest BU from
// LZ is a state, while 28 from DL is an ITU zone. Length matters too: RDA splits MA12 into MA and
// 12, but MA1 gives nothing. An unlisted contest or an empty number leaves all three fields empty.
TEST(QSORecordOps, ReceivedContestNumberTable)
{
    struct Case {
        const char *Contest, *Country, *Nr, *State, *County, *ITU;
    } cases[] = {
        {"RDA Contest", "UA", "MA12", "MA", "12", ""},
        {"RDA Contest", "UA", "MA1", "", "", ""},
        {"Russian DX Contest", "UA9", "SV", "SV", "", ""},
        {"Russian DX Contest", "UA9", "SVX", "", "", ""},
        {"ARRL 10M", "DL", "MA", "", "", ""},
        {"ARRL 10M", "KH6", "HI", "HI", "", ""},
        {"CQ WW 160m (CW)", "VE", "ON", "ON", "", ""},
        {"IARU HF Championship", "DL", "28", "", "", "28"},
        {"IARU HF Championship", "DL", "DARC", "", "", ""},
        {"LZ DX Contest", "LZ", "BU", "BU", "", ""},
        {"LZ DX Contest", "DL", "28", "", "", "28"},
        {"PACC Contest", "PA", "NH", "NH", "", ""},
        {"Ukrainian DX Contest", "UR", "KO", "KO", "", ""},
        {"Some Contest", "UA", "MA", "", "", ""},
        {"RDA Contest", "UA", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const TContestNrInfo r = DecodeReceiveContestNr(c.Contest, c.Country, c.Nr);
        EXPECT_EQ(r.State, c.State) << c.Contest << " " << c.Nr;
        EXPECT_EQ(r.County, c.County) << c.Contest << " " << c.Nr;
        EXPECT_EQ(r.ITU, c.ITU) << c.Contest << " " << c.Nr;
    }
}

// Days are whole numbers and minutes count from midnight. Delta alone does not decide: 22:59 and
// 00:01 the next day are 62 minutes apart, within a delta of 120, yet no dupes, because their
// hours are not neighbours. A delta of 0 still accepts the same minute.
TEST(DeleteDupeQSO, MinuteRule)
{
    struct Case {
        int64_t DayA;
        int MinuteA;
        int64_t DayB;
        int MinuteB;
        int Delta;
        bool Dupe;
    } cases[] = {
        {100, 10 * 60 + 59, 100, 11 * 60, 2, true},   // 10:59 / 11:00
        {100, 23 * 60 + 59, 101, 1, 2, true},         // 23:59 / 00:01 next day
        {100, 10 * 60, 100, 12 * 60, 120, false},     // two hours apart: never
        {100, 10 * 60, 100, 10 * 60 + 3, 2, false},
        {100, 10 * 60 + 5, 100, 10 * 60 + 5, 0, true},
        {100, 23 * 60 + 59, 102, 1, 2, false},        // two days on
        {100, 22 * 60 + 59, 101, 1, 120, false},      // 22 to 0 is no neighbouring hour
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDupeQSOTime(c.DayA, c.MinuteA, c.DayB, c.MinuteB, c.Delta), c.Dupe)
            << c.MinuteA << " " << c.MinuteB << " " << c.Delta;
}

namespace {

// TimeQSO is stored as a fraction of a day, so 10:59 is 659 / 1440, about 0.458. Without a name
// the field is bound as null, which differs from the empty string one row passes on purpose.
void DupeRow(TWorkedLog& log, const QString& call, const QString& band, double day, int minuteOfDay, bool qslr = false,
             const QVariant& name = {})
{
    log.C().Execute("INSERT INTO Main (Call, BandADIF, Mode, DateQSO, TimeQSO, QSLR, Name) VALUES (:c, :b, 'CW', :d, :t, :q, :n)",
                    {{"c", call}, {"b", band}, {"d", day}, {"t", minuteOfDay / 1440.0}, {"q", qslr}, {"n", name}});
}

}  // namespace

TEST(DeleteDupeQSO, MergesIntoTheEarlierRowInOneTransaction)
{
    InitLogFieldTable();
    TWorkedLog log;
    log.Open();
    const double d = WorkedDay(2022, 3, 1);
    DupeRow(log, "DL1ABC", "20M", d, 10 * 60 + 59, false, "Hans");
    DupeRow(log, "DL1ABC", "20M", d, 11 * 60, true, "");  // QSLR kept, its empty name not copied
    for (int i = 0; i < 3; ++i)
        DupeRow(log, "F5XYZ", "40M", d, 12 * 60);  // three identical: two go
    DupeRow(log, "G4AAA", "20M", d, 9 * 60);
    DupeRow(log, "G4AAA", "40M", d, 9 * 60);  // another band between them in time
    DupeRow(log, "G4AAA", "20M", d, 9 * 60 + 1);
    DupeRow(log, "K1AA", "20M", d, 23 * 60 + 59);
    DupeRow(log, "K1AA", "20M", d + 1, 1);
    DupeRow(log, "JA1AA", "20M", d, 10 * 60);
    DupeRow(log, "JA1AA", "20M", d, 12 * 60);
    DupeRow(log, "DupeQSO", "", 0, 0);  // statistic rows are no QSOs
    DupeRow(log, "DupeQSO", "", 0, 0);

    int asked = 0;
    // The callback is told the total number of rows and returns true to go on. The total is 12 of
    // the 14 rows written, since the two DupeQSO rows are left out, and it is called once for each
    // of the 12.
    const TDeleteDupeResult r = DeleteDupeQSO(log.C(), "Main", 2, [&](int64_t, int64_t rows) {
        EXPECT_EQ(rows, 12);
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 12);
    EXPECT_FALSE(r.Cancelled);
    // One row goes for DL1ABC, two for F5XYZ, one for G4AAA and one for K1AA, which makes 5. JA1AA
    // loses none, its rows being two hours apart.
    EXPECT_EQ(r.Deleted, 5);
    EXPECT_EQ(log.Rows("Call = 'DL1ABC'"), 1);
    EXPECT_EQ(log.Rows("Call = 'DL1ABC' AND QSLR <> 0 AND Name = 'Hans'"), 1);
    EXPECT_EQ(log.Rows("Call = 'DL1ABC' AND abs(TimeQSO * 1440 - 660) < 0.01"), 1);  // the later row's time
    EXPECT_EQ(log.Rows("Call = 'F5XYZ'"), 1);
    EXPECT_EQ(log.Rows("Call = 'G4AAA'"), 2);
    EXPECT_EQ(log.Rows("Call = 'K1AA'"), 1);
    EXPECT_EQ(log.Rows("Call = 'JA1AA'"), 2);
    EXPECT_EQ(log.Rows("Call = 'DupeQSO'"), 2);

    // Nothing left to find; a stop at the first row changes nothing.
    EXPECT_EQ(DeleteDupeQSO(log.C(), "Main", 2).Deleted, 0);
    // Puts back one twin, so the stopped run has a pair it could have merged; the reporting run
    // further down then finds exactly this one.
    DupeRow(log, "F5XYZ", "40M", d, 12 * 60);
    const TDeleteDupeResult stopped = DeleteDupeQSO(log.C(), "Main", 2, [](int64_t, int64_t) { return false; });
    EXPECT_TRUE(stopped.Cancelled);
    EXPECT_EQ(stopped.Deleted, 0);
    EXPECT_EQ(log.Rows("Call = 'F5XYZ'"), 2);

    ClearRecordedMessages();
    EXPECT_EQ(DeleteDupeQSOAndReport(log.C(), "Main", 2), 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Check for dupe QSO");
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Delete records: 1"));
}

TEST(QSORecordOps, CopyCurrentQSOLeavesAnUnpostedCopy)
{
    InitLogFieldTable();
    TWorkedLog log;
    log.Open();
    TLogDataModule& m = *log.Module;
    ASSERT_TRUE(m.LogDataSet && m.LogDataSet->Active());
    EXPECT_FALSE(CopyCurrentQSO(m));  // an empty view has no current QSO
    const double day = WorkedDay(2023, 5, 6);
    // The time is 10:15:42, with seconds on purpose: the copy must come out at 10:15, minute 615
    // of the day.
    log.C().Execute("INSERT INTO Main (Call, BandADIF, Mode, Freq, DateQSO, TimeQSO, QSLR, QSLR_Date, Name) "
                    "VALUES ('DL1ABC', '20M', 'CW', 14.025, :d, :t, -1, :q, 'Hans')",
                    {{"d", day}, {"t", (10 * 3600 + 15 * 60 + 42) / 86400.0}, {"q", day + 30}});
    // The row went in by SQL past the data set, which shows it only after a refresh.
    m.LogDataSet->Refresh();
    m.LogDataSet->First();
    const QVariant sourceKey = m.LogDataSet->Value("KeyField");
    // The new-row defaults give DateQSO a value; QSLR_Date has none.
    m.DataSetHandlers.LogDataSetNewRecord = [](TZrDataSet& ds) { ds.SetValue("DateQSO", WorkedDay(2024, 1, 1)); };
    int shown = 0;
    TLogListener editor;
    editor.CopyAwaitsEditing = [&] { ++shown; };
    // Takes the listener out again on every way out of the test, a failed ASSERT included. The
    // listener holds a reference to the local counter and must not outlive it; declared after the
    // counter, this guard is destroyed first.
    struct TRemoveEditor {
        int Token;
        ~TRemoveEditor() { LogListeners().Remove(Token); }
    } removeEditor{LogListeners().Add(std::move(editor))};

    ASSERT_TRUE(CopyCurrentQSO(m));
    TZrDataSet& ds = *m.LogDataSet;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(ds.IsNull("KeyField"));
    EXPECT_EQ(ds.Value("Call").toString(), "DL1ABC");
    EXPECT_DOUBLE_EQ(ds.Value("Freq").toDouble(), 14.025);
    // The copied date wins over the 2024 date the new-record handler sets. QSLR_Date stays null
    // although the source has one, while the QSLR flag itself is copied.
    EXPECT_DOUBLE_EQ(ds.Value("DateQSO").toDouble(), day);
    EXPECT_NEAR(ds.Value("TimeQSO").toDouble() * 1440, 10 * 60 + 15, 1e-6);  // cut to the minute
    EXPECT_TRUE(ds.IsNull("QSLR_Date"));
    EXPECT_TRUE(ds.Value("QSLR").toBool());
    EXPECT_EQ(log.Rows("1 = 1"), 1);  // not posted
    ds.Post();
    EXPECT_EQ(log.Rows("Call = 'DL1ABC' AND Name = 'Hans'"), 2);
    EXPECT_NE(ds.Value("KeyField"), sourceKey);
}
