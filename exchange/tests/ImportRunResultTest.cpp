// What an import run leaves behind (the rows with every column, their
// order, the counters, the bad-record file, the new-area rows and both
// worked stores) is the same as that of its records stored one by one
// through ImportRecordToLog, over a small log with dupes against it and
// inside the file, unknown countries and bad values.
#include "exchange/imports/ImportNewAreas.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include "exchange/adif/ADIFReader.h"
#include "ImportTestSupport.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include <QBuffer>
#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Qso(const char* call, const char* date, const char* time, const char* band, const char* mode,
               std::initializer_list<std::pair<const char*, QByteArray>> more = {})
{
    QByteArray out = Tag("CALL", call) + Tag("QSO_DATE", date) + Tag("TIME_ON", time) + Tag("BAND", band) + Tag("MODE", mode);
    for (const auto& [name, value] : more)
        out += Tag(name, value);
    return out + "<EOR>\r\n";
}

// The file: new QSOs of known and unknown countries, dupes of the log and
// of earlier records of the file, bad dates, times and values; after the
// first round the same records a year later each round.
QByteArray ImportRound(int round);
// Rounds from `firstYear` on, one year each.
QByteArray ImportRounds(int rounds, int firstYear = 2024)
{
    QByteArray r;
    for (int i = 0; i < rounds; ++i) {
        QByteArray one = ImportRound(i);
        one.replace("<QSO_DATE:8>2024", "<QSO_DATE:8>" + QByteArray::number(firstYear + i));
        r += one;
    }
    return r;
}
const char* const ImportHeader = "Exported log\r\n<ADIF_VER:5>3.1.4<EOH>\r\n";
QByteArray ImportFile(int rounds = 1)
{
    return ImportHeader + ImportRounds(rounds) + "<CALL:4>HALF<QSO_DATE:8>20240308";  // no <EOR>: not a record
}

QByteArray ImportRound(int)
{
    QByteArray r;
    r += Qso("DL1ABC", "20240305", "120000", "20M", "CW", {{"RST_SENT", "599"}, {"NAME", "Alex"}, {"QSL_RCVD", "Y"}});
    r += Qso("K1XYZ", "20240305", "1201", "40M", "SSB", {{"STATE", "MA"}, {"CNTY", "MA,Middlesex"}, {"FREQ", "7.150"}});
    r += Qso("F5ABC", "20240306", "0000", "", "FT8", {{"FREQ", "14.074"}, {"GRIDSQUARE", "JN18"}});
    r += Qso("OLD1", "20240101", "1200", "20M", "CW", {{"NAME", "Bob"}, {"QSL_RCVD", "Y"}});  // the log's QSO: a dupe
    r += Qso("OLD1", "20240101", "1200", "20M", "SSB");              // another mode: new
    r += Qso("OLD2", "20240102", "0615", "15M", "RTTY");             // the log's QSO at 06:15:30: a dupe
    r += Qso("DL1ABC", "20240305", "120059", "20M", "CW", {{"QTH", "Bonn"}});  // the file's first record: a dupe
    r += Qso("dl1abc", "20240305", "1200", "20M", "CW");             // the same in lower case
    r += Qso("DL1ABC", "20240305", "1201", "20M", "CW");             // the next minute: new
    r += Qso("QQ9QQQ", "20240305", "1300", "20M", "CW");             // no country
    r += Qso("QQ9QQQ", "20240305", "1300", "20M", "CW");             // and again
    r += Qso("DL2XX", "2024035", "1300", "20M", "CW");               // bad date
    r += Qso("DL3XX", "20240305", "99", "20M", "CW");                // bad time
    r += Qso("DL4XX", "20240305", "1400", "20M", "CW", {{"K_INDEX", "x"}, {"QSLRDATE", "2024"}});  // bad values
    r += Qso("DL4XX", "20240305", "1400", "20M", "CW", {{"K_INDEX", "y"}});  // its dupe
    r += Qso("JA1AAA", "20240307", "2359", "10M", "CW", {{"DXCC", "230"}, {"CQZ", "25"}});
    r += Qso("VK2ABC", "20240307", "0100", "6M", "SSB", {{"QSL_RCVD", "R"}, {"TIME_OFF", "0130"}});
    r += Qso("VK2ABC", "20240307", "0100", "6M", "SSB");
    return r;
}

struct TRunResult {
    std::vector<QStringList> Rows;
    QString Report;
    QByteArray Bad;
    std::vector<TNewAreaRow> Areas;
    QByteArray CountryStore, DupeStore;
};

// The option sets the import is run with.
struct TOptions {
    const char* Label;
    bool CheckDupes, AddInfo, IgnoreDXCC;
    int StopAfter = 0;  // Abort pressed before that record; 0: never
};

struct ImportRunResult : TImportTestLog {
    static void SetUpTestSuite()
    {
        TImportTestLog::SetUpTestSuite();
        CountryLoaded = LoadCountryFileWithCodes();
        CreateStatistics(nullptr);
    }
    void SetUp() override
    {
        if (!CountryLoaded)
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        TImportTestLog::SetUp();
        SetStatisticStatusFlags(false, false);
        Log->Qso("OLD1", "DL", "20M", "CW", WorkedDay(2024, 1, 1));
        Log->C().Execute("UPDATE Main SET TimeQSO = 0.5");
        Log->Insert({{"Call", "OLD2"}, {"BandADIF", "15M"}, {"Mode", "RTTY"}, {"DateQSO", WorkedDay(2024, 1, 2)},
                     {"TimeQSO", (6 * 3600 + 15 * 60 + 30) / 86400.0}, {"Name", ""}});
        Log->Qso("K1XYZ", "K", "40M", "SSB", WorkedDay(2023, 6, 1));
        Template = Log->Dir.filePath("Template.kvr2");
        Log->Module->CloseForShutDown();
        Log->Module.reset();
        QFile::copy(Log->Path, Template);
        File = WriteImportFile("import.adi", ImportFile());
        LongFile = WriteImportFile("long.adi", ImportFile(Rounds));
    }

    // A fresh copy of the log, the window's part as the import window
    // sets it, and the import run by `import`.
    TRunResult Run(const TOptions& o, const std::function<void(TLogDataModule&, TImportWindowState&)>& import)
    {
        QFile::remove(Log->Path);
        QFile::remove(Log->Path + "-wal");
        QFile::remove(Log->Path + "-shm");
        EXPECT_TRUE(QFile::copy(Template, Log->Path));
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
        auto module = TWorkedLog::NewModule();
        module->LogBase.OpenDataBase(Log->Path);
        module->SetLogName(QStringLiteral("Main"));
        TImportWindowState state;
        state.CheckDupes = o.CheckDupes;
        state.AddInfoForDupeQSO = o.AddInfo;
        state.IgnoreDXCC = o.IgnoreDXCC;
        TNewAreaBoxes boxes;
        for (int i = 0; i < 3; ++i)
            boxes.Country[i] = boxes.State[i] = boxes.County[i] = true;
        TNewAreaCheck areas(module->LogConnection(), QStringLiteral("Main"), boxes);
        state.CheckForNew = [&](const TNewAreaQSO& q) { areas.CheckForNew(q); };
        state.Inserted = [&](const TNewAreaQSO& q) { areas.Inserted(q); };
        int refreshes = 0;
        state.Refresh = [&](int) { ++refreshes; };
        int asked = 0;
        if (o.StopAfter > 0)
            state.AbortPressed = [&, o] { return ++asked >= o.StopAfter; };
        import(*module, state);

        TRunResult r;
        r.Report = ImportReportText(state) + QStringLiteral(" refreshes %1").arg(refreshes);
        r.Areas = areas.Rows;
        CountryStatistic()->SaveToStream(r.CountryStore);
        DupeQSOStatistic()->SaveToStream(r.DupeStore);
        QFile bad(ImportBadRecordFileName(TImportType::importADIF));
        if (bad.open(QIODevice::ReadOnly))
            r.Bad = bad.readAll();
        TZrQuery q(module->LogConnection());
        q.SetSQL(QStringLiteral("SELECT * FROM Main ORDER BY KeyField"));
        q.Exec();
        while (q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QVariant v = q.Value(i);
                row << q.FieldName(i) + u'=' + QString::fromLatin1(v.typeName()) + u':' + v.toString();
            }
            r.Rows.push_back(row);
        }
        module->CloseForShutDown();
        return r;
    }

    // The records of `file` through ImportRecordToLog in one transaction.
    static std::function<void(TLogDataModule&, TImportWindowState&)> OneByOne(const QString& file)
    {
        return [file](TLogDataModule& m, TImportWindowState& s) {
            QFile badFile(ImportBadRecordFileName(TImportType::importADIF));
            ASSERT_TRUE(badFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            s.BadRecordFile = &badFile;
            TImportRecordInserter inserter(m);
            inserter.Window = &s;
            m.LogConnection().BeginTrans();
            ParseADIFFile(file, TADIFFieldMap::Default(), [&](TADIFRecord& r) { return inserter.ImportRecordToLog(r); });
            m.LogConnection().CommitTrans();
            s.BadRecordFile = nullptr;
        };
    }
    static void ExpectSame(const TRunResult& run, const TRunResult& one)
    {
        EXPECT_EQ(run.Report, one.Report);
        EXPECT_EQ(run.Bad, one.Bad);
        EXPECT_EQ(run.Areas, one.Areas);
        EXPECT_EQ(run.CountryStore, one.CountryStore);
        EXPECT_EQ(run.DupeStore, one.DupeStore);
        ASSERT_EQ(run.Rows.size(), one.Rows.size());
        for (size_t i = 0; i < run.Rows.size(); ++i)
            EXPECT_EQ(run.Rows[i], one.Rows[i]) << "row " << i;
    }

    static inline bool CountryLoaded = false;
    QString Template, File, LongFile;
    static constexpr int Rounds = 25;  // 450 records
};

}  // namespace

TEST_F(ImportRunResult, SameAsTheRecordsStoredOneByOne)
{
    const TOptions options[] = {
        {"dupes checked, as the benchmark", true, false, true},
        {"dupes completed", true, true, true},
        {"no dupe check, the call's country", false, false, false},
    };
    for (const TOptions& o : options) {
        SCOPED_TRACE(o.Label);
        const TRunResult run = Run(o, [&](TLogDataModule& m, TImportWindowState& s) {
            const TImportOutcome out = ImportFromADIF(m, File, s);
            EXPECT_TRUE(out.FileRead);
            EXPECT_FALSE(out.RolledBack);
        });
        const TRunResult one = Run(o, OneByOne(File));
        // The run is what it should be, not merely equal: seven dupes (the
        // lower-case call one of them), the second bad value only without
        // the dupe check.
        if (o.CheckDupes) {
            EXPECT_EQ(run.Report, "Total records : 18\r\nImport records: 9\r\nDupe records  : 7\r\nBad records   : 3\r\n"
                                  "Add records   : 9 refreshes 18");
            EXPECT_EQ(run.Rows.size(), 3u + 9u);
        } else {
            EXPECT_EQ(run.Report, "Total records : 18\r\nImport records: 16\r\nDupe records  : 0\r\nBad records   : 4\r\n"
                                  "Add records   : 16 refreshes 18");
            EXPECT_EQ(run.Rows.size(), 3u + 16u);
        }
        EXPECT_TRUE(run.Bad.contains("DateQSO Error:"));
        EXPECT_TRUE(run.Bad.contains("TimeQSO Error (except):"));
        EXPECT_TRUE(run.Bad.contains("<K_INDEX:1> x"));
        EXPECT_EQ(run.Bad.contains("<K_INDEX:1> y"), !o.CheckDupes);
        bool completed = false;
        for (const QStringList& row : run.Rows)
            completed = completed || (row.contains("Call=QString:OLD1") && row.contains("Name=QString:Bob"));
        EXPECT_EQ(completed, o.AddInfo || !o.CheckDupes);
        EXPECT_FALSE(run.Areas.empty());
        EXPECT_FALSE(run.CountryStore.isEmpty());

        ExpectSame(run, one);
    }
}

// Hundreds of records (the run holds some while it stores others), and
// Abort pressed in the middle of them.
TEST_F(ImportRunResult, LongFileSameAsTheRecordsStoredOneByOne)
{
    const TOptions options[] = {
        {"dupes checked", true, false, true},
        {"no dupe check", false, false, false},
        {"stopped at record 150", true, false, true, 150},
        {"stopped at record 1", true, false, true, 1},
    };
    for (const TOptions& o : options) {
        SCOPED_TRACE(o.Label);
        const TRunResult run = Run(o, [&](TLogDataModule& m, TImportWindowState& s) {
            EXPECT_FALSE(ImportFromADIF(m, LongFile, s).RolledBack);
        });
        const TRunResult one = Run(o, OneByOne(LongFile));
        const int total = o.StopAfter > 0 ? o.StopAfter - 1 : Rounds * 18;
        EXPECT_TRUE(run.Report.startsWith(QStringLiteral("Total records : %1\r\n").arg(total))) << run.Report.toStdString();
        EXPECT_GE(run.Rows.size(), size_t(3 + total / 2));
        ExpectSame(run, one);
    }
}

// New records, then all of them again (hundreds of dupes in a row), then
// new ones: the records are prepared ahead while most are new and stored
// the plain way while most are dupes, with the same result.
TEST_F(ImportRunResult, RunOfDupesBetweenNewRecordsSameAsOneByOne)
{
    const QString file = WriteImportFile("dupes.adi", ImportHeader + ImportRounds(Rounds) + ImportRounds(Rounds) +
                                                          ImportRounds(Rounds, 2100));
    const TOptions o{"dupes checked", true, false, true};
    const TRunResult run = Run(o, [&](TLogDataModule& m, TImportWindowState& s) {
        EXPECT_FALSE(ImportFromADIF(m, file, s).RolledBack);
    });
    const TRunResult one = Run(o, OneByOne(file));
    EXPECT_TRUE(run.Report.startsWith(QStringLiteral("Total records : %1\r\n").arg(3 * Rounds * 18))) << run.Report.toStdString();
    ExpectSame(run, one);
}

// A record whose only bytes that are not UTF-8 are a bad value: the value
// is emptied while the record is read, and the record then reads as UTF-8.
// Its call is taken for the dupe check as it was read before, whether the
// record was prepared ahead or stored the plain way, so the copy after it
// is the dupe in both.
TEST_F(ImportRunResult, DupeOfARecordWhoseBadValueWasNotUtf8SameAsOneByOne)
{
    QByteArray body = ImportHeader;
    for (int i = 0; i < 200; ++i) {
        const QByteArray day = QDate(2030, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")).toLatin1();
        body += Qso("DL1ABC", day.constData(), "1200", "20M", "CW");
        if (i % 10 == 9)
            for (int copy = 0; copy < 2; ++copy)
                body += Qso("\xC3\x84" "A1B", day.constData(), "1300", "20M", "CW", {{"K_INDEX", "\xFF"}});
    }
    const QString file = WriteImportFile("utf8.adi", body);
    const TOptions o{"dupes checked", true, false, true};
    const TRunResult run = Run(o, [&](TLogDataModule& m, TImportWindowState& s) {
        EXPECT_FALSE(ImportFromADIF(m, file, s).RolledBack);
    });
    const TRunResult one = Run(o, OneByOne(file));
    EXPECT_TRUE(run.Report.contains(QStringLiteral("Dupe records  : 20\r\n"))) << run.Report.toStdString();
    ExpectSame(run, one);
}
