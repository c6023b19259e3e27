/*
 * Runs ADIF imports against a real SQLite log and checks what is left behind. A test writes an
 * import file beside the log, hands it to ImportFromADIF with a window state, then compares the
 * outcome, the counters in that state and the rows of Main. Triggers and callbacks force a failure
 * or an abort at a chosen record: a refused record costs its own row, a failure that ends the
 * transaction costs the whole run. The scaling tests compare SQLite work per record on a small and
 * a large log, and the last test covers options kept per source in an ini file.
 */
#include "exchange/imports/ImportNewAreas.h"
#include "exchange/imports/ImportOptions.h"
#include "exchange/imports/ImportRun.h"
#include "exchange/imports/ImportRecord.h"
#include "ImportTestSupport.h"
#include "log/tests/SqliteWorkScaling.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <gtest/gtest.h>

namespace {

// Tag lengths are counted from the value's bytes, so DL1AA gets the length 5. The time goes in
// unchecked, which lets a test build a record the import refuses, as with "9".
QByteArray AdiQSO(const char* call, const char* time = "1200")
{
    auto tag = [](const char* name, const QByteArray& value) {
        return "<" + QByteArray(name) + ":" + QByteArray::number(value.size()) + ">" + value;
    };
    return tag("CALL", call) + tag("QSO_DATE", "20240305") + tag("TIME_ON", time) + tag("BAND", "20M") + tag("MODE", "CW") +
           "<EOR>\r\n";
}

struct ImportRun : TImportTestLog {
    // Each call overwrites the same import.adi, so a file has to be imported before the next one
    // is written.
    QString WriteAdi(const QByteArray& records)
    {
        return WriteImportFile("import.adi", "Exported log\r\n<ADIF_VER:5>3.1.4<EOH>\r\n" + records);
    }
    // Rows as another connection sees them: only what was committed.
    int CommittedRows() { return Log->Rows("1=1"); }
    QByteArray BadFile()
    {
        QFile f(ImportBadRecordFileName(TImportType::importADIF));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TImportWindowState State;
};

}  // namespace

TEST_F(ImportRun, BadRecordFileNamesPerSource)
{
    const QString folder = Log->Dir.path() + "/";
    EXPECT_EQ(ImportBadRecordFileName(TImportType::importADIF), folder + "Errors/ConvertFromADIF_BadRecords.adi");
    EXPECT_EQ(ImportBadRecordFileName(TImportType::synchLoTW), folder + "Downloads/NotFoundRecords_SynchLoTW.adi");
    EXPECT_EQ(ImportBadRecordFileName(TImportType::synchClublog), folder + "Downloads/NotFoundRecords_SynchClublog.adi");
    EXPECT_EQ(ImportBadRecordFileName(TImportType::syncheQSL), folder + "Downloads/NotFoundRecords_SyncheQSL.adi");
    EXPECT_EQ(ImportBadRecordFileName(TImportType::synchHamlog), folder + "Downloads/NotFoundRecords_SynchHamlog.adi");
    EXPECT_TRUE(ImportBadRecordFileName(TImportType::importCabrillo).isEmpty());
}

// Two records fail in different ways: the trigger refuses FAIL at the insert, and DL1AC has the
// one-digit time 9. Both are counted as bad and written out with their reason, so 4 read gives 2
// stored and 2 bad.
TEST_F(ImportRun, FailingRecordRollsBackItsSavepointOnlyAndIsInTheBadRecordFile)
{
    // RAISE(ABORT) undoes the one INSERT and leaves the transaction open, so the records around it
    // can still be committed.
    Log->C().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Main WHEN NEW.Call='FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const TImportOutcome o =
        ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL1AA") + AdiQSO("FAIL") + AdiQSO("DL1AB") + AdiQSO("DL1AC", "9")), State);
    EXPECT_TRUE(o.FileRead);
    EXPECT_FALSE(o.RolledBack);
    EXPECT_EQ(CommittedRows(), 2);
    EXPECT_EQ(ImportReportText(State), "Total records : 4\r\nImport records: 2\r\nDupe records  : 0\r\nBad records   : 2\r\n"
                                       "Add records   : 2");
    const QByteArray bad = BadFile();
    EXPECT_TRUE(bad.contains("refused"));
    EXPECT_TRUE(bad.contains("<CALL:4>FAIL"));
    EXPECT_TRUE(bad.contains("TimeQSO Error (except):"));

    // The next run replaces the file.
    ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL1AD")), State);
    EXPECT_TRUE(BadFile().isEmpty());
    EXPECT_EQ(CommittedRows(), 3);
}

// The insert keeps its bindings from one record to the next: a record
// stored after one refused by the database, or after one with other values,
// holds the same empty texts, falses and nulls as one stored before them.
TEST_F(ImportRun, RecordsAroundARefusedOneHoldTheSameValues)
{
    Log->C().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Main WHEN NEW.Call='FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The fields from NAME on are absent from the AdiQSO records, so a binding left over from this
    // one would show up as a difference in DL5AC.
    const QByteArray full = "<CALL:4>FAIL<QSO_DATE:8>20240305<TIME_ON:4>1201<BAND:3>20M<MODE:2>CW<NAME:3>Bob<QTH:4>Bonn"
                            "<QSL_RCVD:1>Y<QSL_SENT:1>Y<CQZ:2>14<K_INDEX:1>3<EOR>\r\n";
    QByteArray other = full;
    other.replace("<CALL:4>FAIL", "<CALL:5>DL5AB");
    other.replace("<TIME_ON:4>1201", "<TIME_ON:4>1202");
    ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL5AA") + full + other + AdiQSO("DL5AC", "1203")), State);
    EXPECT_EQ(CommittedRows(), 3);
    // Lists a row as name=type:text. The type is part of it because values of different types can
    // have the same text, as a null and an empty string do. The key, the call and the TimeQSO
    // columns are left out, since they differ between DL5AA and DL5AC anyway.
    auto row = [&](const char* call) {
        TZrQuery q(Log->C());
        q.SetSQL(QStringLiteral("SELECT * FROM Main WHERE Call='") + call + "'");
        q.Exec();
        QStringList out;
        if (q.Next())
            for (int i = 0; i < q.FieldCount(); ++i)
                if (q.FieldName(i) != "KeyField" && q.FieldName(i) != "Call" && !q.FieldName(i).startsWith("TimeQSO"))
                    out << q.FieldName(i) + '=' + q.Value(i).typeName() + ':' + q.Value(i).toString();
        return out;
    };
    const QStringList before = row("DL5AA"), after = row("DL5AC");
    // A call that is not found gives an empty list, and two empty lists would compare equal below.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before, after);
    EXPECT_TRUE(before.contains("Name=QString:")) << before.join(' ').toStdString();
    EXPECT_TRUE(row("DL5AB").contains("Name=QString:Bob"));
}

// A record's insert is its only write: a failure in what follows it (the
// window's count and refresh, the worked stores) takes the row out again,
// and the records around it are stored.
TEST_F(ImportRun, RecordFailingAfterItsInsertLeavesNoRow)
{
    // One refresh per stored record is assumed, which puts the second one in DL4AB.
    int refreshes = 0;
    State.Refresh = [&](int) {
        if (++refreshes == 2)
            throw EZrException(QStringLiteral("refresh failed"));
    };
    const TImportOutcome o =
        ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL4AA") + AdiQSO("DL4AB") + AdiQSO("DL4AC")), State);
    EXPECT_TRUE(o.FileRead);
    EXPECT_FALSE(o.RolledBack);
    EXPECT_EQ(CommittedRows(), 2);
    EXPECT_EQ(Log->Rows("Call='DL4AB'"), 0);
    EXPECT_EQ(Log->Rows("Call='DL4AA' OR Call='DL4AC'"), 2);
}

TEST_F(ImportRun, AbortCommitsExactlyWhatWasCounted)
{
    int asked = 0;
    // Answers false to the first three calls and true from the fourth on, so DL2AD is not stored.
    // An abort is a normal end: the outcome is not rolled back, and the counters match the rows.
    State.AbortPressed = [&] { return ++asked > 3; };
    const TImportOutcome o =
        ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL2AA") + AdiQSO("DL2AB") + AdiQSO("DL2AC") + AdiQSO("DL2AD")), State);
    EXPECT_FALSE(o.RolledBack);
    EXPECT_EQ(CommittedRows(), 3);
    EXPECT_EQ(State.ImportRecords, 3);
    EXPECT_EQ(State.AddRecords, 3);
}

TEST_F(ImportRun, DatabaseEndingTheTransactionRollsEverythingBack)
{
    // This row is committed before the run, so it has to survive the rollback and is the one row
    // counted afterwards.
    Log->Qso("OLD1", "DL", "20M", "CW", WorkedDay(2024, 1, 1));
    // RAISE(ROLLBACK) ends the whole transaction, as a full disk does.
    Log->C().Execute("CREATE TRIGGER crash BEFORE INSERT ON Main WHEN NEW.Call='CRASH' BEGIN SELECT RAISE(ROLLBACK, 'disk is full'); END");
    int rolledBack = 0, rebuilt = 0;
    State.RolledBack = [&] { ++rolledBack; };
    // LogHooks outlives the test, so TearDown has to reset it: this lambda refers to a local. The
    // comparison adds 1 for CountryStatistic and 0 for other names.
    LogHooks().RecalculateStatistic = [&](const QString& name) { rebuilt += name == "CountryStatistic"; };
    const TImportOutcome o =
        ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL3AA") + AdiQSO("DL3AB") + AdiQSO("CRASH") + AdiQSO("DL3AC")), State);
    EXPECT_TRUE(o.RolledBack);
    EXPECT_TRUE(o.Reason.contains("disk is full"));
    EXPECT_EQ(CommittedRows(), 1);
    EXPECT_EQ(State.ImportRecords, 0);
    EXPECT_EQ(State.AddRecords, 0);
    EXPECT_EQ(State.TotalRecords, 3);  // the reading stopped at the failure
    EXPECT_EQ(rolledBack, 1);
    EXPECT_EQ(rebuilt, 1);

    // The log works on: a later import is stored.
    Log->C().Execute("DROP TRIGGER crash");
    State = TImportWindowState();
    EXPECT_FALSE(ImportFromADIF(*Log->Module, WriteAdi(AdiQSO("DL3AD")), State).RolledBack);
    EXPECT_EQ(CommittedRows(), 2);
}

TEST_F(ImportRun, MissingFileGivesZeroCounters)
{
    // Starts from 7 so that the zero below shows a reset by the import and not an untouched start
    // value.
    State.TotalRecords = 7;
    const TImportOutcome o = ImportFromADIF(*Log->Module, Log->Dir.filePath("none.adi"), State);
    EXPECT_FALSE(o.FileRead);
    EXPECT_FALSE(o.RolledBack);
    EXPECT_EQ(State.TotalRecords, 0);
    EXPECT_EQ(CommittedRows(), 0);
}

namespace {
struct ImportRunScaling : ImportRun {};
}  // namespace

// An imported record (dupe check, insert, the run's own start and end
// shared out) runs the same SQLite work on a log of 2,000 and of 50,000
// QSOs, new and as a dupe on the second run.
TEST_F(ImportRunScaling, SQLiteWorkOfAnImportedRecordDoesNotGrowWithTheLog)
{
    constexpr int Records = 100;
    QByteArray records;
    // The calls run from DL0IMP to DL99IMP. The records share one time, so the call is what keeps
    // them from being dupes of each other.
    for (int i = 0; i < Records; ++i)
        records += AdiQSO(QByteArray("DL" + QByteArray::number(i) + "IMP").constData());
    const QString file = WriteAdi(records);
    State.CheckDupes = true;
    TSqliteWorkCount::TWork added[2], dupes[2];
    int n = 0;
    for (const int size : {SmallScalingLog, LargeScalingLog}) {
        GrowScalingLog(Log->C(), QStringLiteral("Main"), size);
        Log->Module->LogDataSetOpenAndSort(false);
        sqlite3* db = Log->C().Handle();
        added[n] = ScalingWorkOf(db, Records, [&] { ImportFromADIF(*Log->Module, file, State); });
        EXPECT_EQ(State.AddRecords, Records);
        // The same file again: its records are now in the log, so this run measures the dupe path
        // and adds no rows.
        dupes[n] = ScalingWorkOf(db, Records, [&] { ImportFromADIF(*Log->Module, file, State); });
        EXPECT_EQ(State.DupeRecords, Records);
        EXPECT_EQ(CommittedRows(), size + Records);
        // Takes the imported rows out, so that the next round's first run again finds no dupes.
        // The delete stays outside the measured calls.
        Log->C().Execute(QStringLiteral("DELETE FROM Main WHERE Call LIKE 'DL%IMP'"));
        ++n;
    }
    ExpectScalingWorkKept("an imported record", added[0], added[1]);
    ExpectScalingWorkKept("an imported dupe", dupes[0], dupes[1]);
}

// With every new-area box ticked and the dupe check on, a file that grows
// with the log (a twenty-fifth of it, as 2,000 into 50,000): each country
// is read from the log once per run, so a record's share of the SQLite
// work stays the same. Its rows of K, DL and F, with states and counties.
TEST_F(ImportRunScaling, SQLiteWorkOfARecordWithTheNewAreaCheckDoesNotGrowWhenTheFileGrowsWithTheLog)
{
    ASSERT_TRUE(LoadCountryFileWithCodes());
    // Builds the file from the index alone. Record 13 is DL3IMP13 on 20M in CW at 0013; record 9
    // is K9IMP9 with the state NY and the county NY,Middlesex.
    auto file = [&](int records) {
        static const char* const states[] = {"MA", "NY", "TX", "CA"};
        QByteArray out;
        for (int i = 0; i < records; ++i) {
            const char* country = i % 3 == 0 ? "K" : i % 3 == 1 ? "DL" : "F";
            const QByteArray call = country + QByteArray::number(i % 10) + "IMP" + QByteArray::number(i);
            // One record per minute: i = 1500 gives 20000102 and 0100. The remainder by 28 keeps
            // the date valid.
            const QByteArray day = QByteArray::number(20000101 + (i / 1440) % 28);
            const QByteArray time = QByteArray::number((i / 60) % 24).rightJustified(2, '0') +
                                    QByteArray::number(i % 60).rightJustified(2, '0');
            QByteArray area;
            if (i % 3 == 0)
                area = Tag("STATE", states[i % 4]) + (i % 2 ? Tag("CNTY", QByteArray(states[i % 4]) + ",Middlesex") : QByteArray());
            out += Tag("CALL", call) + Tag("QSO_DATE", day) + Tag("TIME_ON", time) + Tag("BAND", i % 2 ? "20M" : "40M") +
                   Tag("MODE", i % 5 ? "CW" : "SSB") + area + "<EOR>\r\n";
        }
        return WriteAdi(out);
    };
    State.CheckDupes = true;
    TNewAreaBoxes boxes;
    for (int i = 0; i < 3; ++i)
        boxes.Country[i] = boxes.State[i] = boxes.County[i] = true;
    TSqliteWorkCount::TWork work[2];
    size_t rows[2] = {0, 0};
    int n = 0;
    for (const int size : {SmallScalingLog, LargeScalingLog}) {
        const int records = size / 25;
        GrowScalingLog(Log->C(), QStringLiteral("Main"), size);
        Log->Module->LogDataSetOpenAndSort(false);
        const QString adi = file(records);
        // A new check per log size, so that nothing read from the smaller log is carried over. The
        // two callbacks refer to it and are set again each round; no import may run with them once
        // it is out of scope.
        TNewAreaCheck areas(Log->C(), QStringLiteral("Main"), boxes);
        State.CheckForNew = [&](const TNewAreaQSO& q) { areas.CheckForNew(q); };
        State.Inserted = [&](const TNewAreaQSO& q) { areas.Inserted(q); };
        work[n] = ScalingWorkOf(Log->C().Handle(), records, [&] { ImportFromADIF(*Log->Module, adi, State); });
        EXPECT_EQ(State.AddRecords, records);
        rows[n] = areas.Rows.size();
        Log->C().Execute(QStringLiteral("DELETE FROM Main WHERE Call LIKE '%IMP%'"));
        ++n;
    }
    // The log's only country is K: DL and F are new, on both bands and modes.
    EXPECT_GT(rows[0], 0u);
    // Country, state, county, band and mode repeat every 60 records, so the 80 records of the
    // small file already hold every combination found in the 2,000 of the large one.
    EXPECT_EQ(rows[0], rows[1]);
    ExpectScalingWorkKept("an imported record with the new-area check", work[0], work[1]);
}

TEST(ImportOptions, DefaultsPerSourceAndTheKeysSaved)
{
    TZrIniFile ini;
    TImportOptions o = ReadImportOptions(ini, TImportType::importCabrillo, "UA3XYZ", "R1AA");
    EXPECT_TRUE(o.IgnoreDXCC);
    EXPECT_TRUE(o.AddInfoForDupeQSO);
    EXPECT_FALSE(o.DoubleCheck);
    EXPECT_EQ(o.StationCallsign, "UA3XYZ");
    EXPECT_EQ(o.Operator, "R1AA");
    o = ReadImportOptions(ini, TImportType::syncheQSL, "UA3XYZ", "R1AA");
    EXPECT_FALSE(o.IgnoreDXCC);
    EXPECT_FALSE(o.AddInfoForDupeQSO);
    EXPECT_FALSE(o.AddNonExistentQSO);

    o.NewAreas.County[1] = true;
    o.AddNonExistentQSO = true;
    SaveImportOptions(ini, TImportType::syncheQSL, o);
    TImportOptions adif = ReadImportOptions(ini, TImportType::importADIF, "", "");
    adif.DoubleCheck = true;
    adif.Operator = "R2BB";
    SaveImportOptions(ini, TImportType::importADIF, adif);

    // Read after the ADIF options were saved, so this also shows that the second save left the
    // eQSL values alone.
    const TImportOptions back = ReadImportOptions(ini, TImportType::syncheQSL, "", "");
    EXPECT_TRUE(back.NewAreas.County[1]);
    EXPECT_FALSE(back.NewAreas.County[0]);
    EXPECT_TRUE(back.AddNonExistentQSO);
    // The text import reads what the ADIF import saved: the operator argument is empty, so R2BB
    // can only come from the ini.
    EXPECT_TRUE(ReadImportOptions(ini, TImportType::importText, "", "").DoubleCheck);
    EXPECT_EQ(ReadImportOptions(ini, TImportType::importText, "", "").Operator, "R2BB");
    const QString text = ini.ToText();
    EXPECT_TRUE(text.contains("[ConvertFromeQSL]"));
    EXPECT_TRUE(text.contains("CheckNewBandCounty=True")) << text.toStdString();
    EXPECT_FALSE(text.contains("AddNonExistentQSO=False"));  // only the synchronisation wrote it
    EXPECT_FALSE(ReadImportOptions(ini, TImportType::synchLoTW, "", "").NewAreas.County[1]);
    EXPECT_EQ(ImportOptionsSection(TImportType::synchHamlog), "ConvertFromHamLog");
}
