// The confirmation reports of LoTW, Club Log and eQSL synchronised end to
// end: ImportFromFile (silent, as the downloads run it) on a real log with
// the registered synchronisation, the not-found file, "Add non-existent QSO
// in log", and the silent run's progress with Break in the wait window.
#include "ImportTestSupport.h"
#include "exchange/imports/ImportForm.h"
#include "exchange/imports/ImportRun.h"
#include "exchange/qsl/QSLDownload.h"
#include "exchange/imports/Synchronize.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/WaitForm.h"
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets the base fixture's log plus its own Ini, which the test fills with options and
// hands to ImportFromFile. The synchronisation is registered globally, so TearDown has to take it
// back.
struct QSLSynchronizeFile : TImportTestLog {
    TZrIniFile Ini;
    void SetUp() override
    {
        TImportTestLog::SetUp();
        InstallSynchronizeRecord();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // Unregistered before the base class takes the log down, so nothing stays registered for a
        // later test.
        SetSynchronizeRecord(nullptr);
        TImportTestLog::TearDown();
    }
    // minutes counts from midnight and is stored as a fraction of a day: 12:10 is 730 / 1440,
    // about 0.507. The key returned is the highest in Main, which is the new row as long as keys
    // ascend.
    qlonglong Qso(const QString& call, double day, int minutes, const QString& band, const QString& mode)
    {
        Log->C().Execute(QStringLiteral("INSERT INTO Main (Call, BandADIF, Mode, DateQSO, TimeQSO, Country) "
                                        "VALUES (:c, :b, :m, :d, :t, 'K')"),
                         {{"c", call}, {"b", band}, {"m", mode}, {"d", day}, {"t", minutes / 1440.0}});
        return Log->C().ExecuteScalar(QStringLiteral("SELECT MAX(KeyField) FROM Main")).toLongLong();
    }
    // sent and received are column names spliced into the SQL, so pass only fixed names. "1/0"
    // reads as sent set, received not set.
    QString Flags(qlonglong key, const QString& sent, const QString& received)
    {
        return Log->C()
            .ExecuteScalar(QStringLiteral("SELECT (") + sent + QStringLiteral(" <> 0) || '/' || (") + received +
                               QStringLiteral(" <> 0) FROM Main WHERE KeyField = :k"),
                           {{"k", key}})
            .toString();
    }
    // A missing file gives "<no file>", which keeps it apart from a file that exists but is empty.
    // The second run below depends on that difference.
    QByteArray NotFound(TImportType type)
    {
        QFile f(ImportBadRecordFileName(type));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }
};

struct TSynchReport {
    TImportType Type;
    const char* Section;  // the import window's options
    QByteArray Report;
    QByteArray Unmatched;  // the raw record the log does not have
    // Column names of Main that go to Flags: the service's sent mark and its received mark.
    const char *Sent, *Received;
    bool SecondConfirmed;  // the second matched record confirms
};

// Club Log's list made ADIF the way its download does.
QByteArray SynchClubLogReport()
{
    // Bands come as bare numbers here, while the log rows hold 20M and 40M, so the conversion has
    // to bring them into the log's form for the match to succeed.
    return ClubLogMatchesToADIF("[[\"K1AB\",\"291\",\"2024-03-05 12:14:00\",\"20\",\"CW\"],"
                                "[\"K2AB\",\"291\",\"2024-03-06 08:05:00\",\"40\",\"SSB\"],"
                                "[\"N0NE\",\"291\",\"2024-03-07 10:00:00\",\"20\",\"CW\"]]")
        .ADIF;
}

// Held once and used both inside the report and as the expected content of the not-found file,
// because that comparison is byte for byte.
const QByteArray kSynchLoTWUnmatched = "<CALL:4>N0NE<BAND:3>20M<MODE:2>CW<QSO_DATE:8>20240307<TIME_ON:6>100000<QSL_RCVD:1>Y<EOR>";
const QByteArray kSyncheQSLUnmatched = "<CALL:4>N0NE<QSO_DATE:8>20240307<TIME_ON:4>1000<BAND:3>20M<MODE:2>CW<EOR>";

// All three reports carry the same contacts: K1AB and K2AB, which the log has, and N0NE, which it
// lacks. Their times are 12:14 and 08:05 against 12:10 and 08:00 in the log, so a match has to
// tolerate a few minutes.
std::vector<TSynchReport> SynchReports()
{
    // Needed twice: whole as the report, and cut from the N0NE record to the end as the expected
    // unmatched record. chopped(2) drops the two closing bytes, since the check appends its own CR
    // LF.
    const QByteArray clubLog = SynchClubLogReport();
    return {
        {TImportType::synchLoTW, "ConvertFromLoTW",
         "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<eoh>\n"
         "<CALL:4>K1AB<BAND:3>20M<MODE:2>CW<QSO_DATE:8>20240305<TIME_ON:6>121400<QSL_RCVD:1>Y<EOR>\n"
         "<CALL:4>K2AB<BAND:3>40M<MODE:3>SSB<QSO_DATE:8>20240306<TIME_ON:6>080500<QSL_RCVD:1>N<EOR>\n" +
             kSynchLoTWUnmatched + "\n",
         kSynchLoTWUnmatched, "LoTWS", "LoTWR", false},
        {TImportType::synchClublog, "ConvertFromClublog", clubLog, clubLog.mid(clubLog.indexOf("<CALL:4>N0NE")).chopped(2),
         "ClublogS", "ClublogR", true},
        {TImportType::syncheQSL, "ConvertFromeQSL",
         "eQSL inbox\r\n<PROGRAMID:4>eQSL<EOH>\r\n"
         "<CALL:4>K1AB<QSO_DATE:8>20240305<TIME_ON:4>1214<BAND:3>20M<MODE:2>CW<QSL_RCVD:1>Y<EOR>\r\n"
         "<CALL:4>K2AB<QSO_DATE:8>20240306<TIME_ON:4>0805<BAND:3>40M<MODE:3>SSB<QSL_RCVD:1>Y<EOR>\r\n" +
             kSyncheQSLUnmatched + "\r\n",
         kSyncheQSLUnmatched, "eQSLS", "eQSLR", true},
    };
}

}  // namespace

TEST_F(QSLSynchronizeFile, ReportsOfEachServiceMarkTheirQSOsAndKeepTheUnmatchedOnes)
{
    for (const TSynchReport& c : SynchReports()) {
        SCOPED_TRACE(c.Section);
        // The services share one log. Without this the N0NE QSO added in the previous round would
        // be matched in the next.
        Log->C().Execute(QStringLiteral("DELETE FROM Main"));
        const QString sent = QLatin1String(c.Sent), received = QLatin1String(c.Received);
        // The same call on another day, and a QSO the report does not have.
        const qlonglong first = Qso("K1AB", WorkedDay(2024, 3, 5), 12 * 60 + 10, "20M", "CW");
        const qlonglong otherDay = Qso("K1AB", WorkedDay(2024, 3, 4), 12 * 60 + 10, "20M", "CW");
        const qlonglong second = Qso("K2AB", WorkedDay(2024, 3, 6), 8 * 60, "40M", "SSB");
        const qlonglong absent = Qso("K3AB", WorkedDay(2024, 3, 5), 12 * 60, "20M", "CW");
        Ini.WriteBool(c.Section, "IgnoreDXCC", true);
        Ini.WriteBool(c.Section, "AddNonExistentQSO", false);
        const QString report = WriteImportFile("report.adi", c.Report);

        ImportFromFile(*Log->Module, &Ini, report, c.Type, false, false);
        EXPECT_EQ(Flags(first, sent, received), "1/1");
        EXPECT_EQ(Flags(otherDay, sent, received), "0/0");
        // The LoTW record for K2AB says QSL_RCVD N: the QSO is found and marked as sent, but not
        // as received, giving "1/0".
        EXPECT_EQ(Flags(second, sent, received), c.SecondConfirmed ? "1/1" : "1/0");
        EXPECT_EQ(Flags(absent, sent, received), "0/0");
        EXPECT_EQ(Log->Rows("1=1"), 4);
        EXPECT_EQ(NotFound(c.Type), c.Unmatched + "\r\n");  // the raw record, nothing else
        EXPECT_TRUE(RecordedMessages().empty());  // no report box for a synchronisation

        // "Add non-existent QSO in log": the unmatched record becomes a QSO.
        Ini.WriteBool(c.Section, "AddNonExistentQSO", true);
        // The same report again: K1AB and K2AB match existing rows, so only N0NE adds one and 4
        // rows become 5. The not-found file must exist and be empty, not keep the record of the
        // first run.
        ImportFromFile(*Log->Module, &Ini, report, c.Type, false, false);
        EXPECT_EQ(Log->Rows("1=1"), 5);
        EXPECT_EQ(Log->Rows("Call = 'N0NE' AND BandADIF = '20M' AND Mode = 'CW'"), 1);
        EXPECT_EQ(NotFound(c.Type), QByteArray());
        // Drops whatever the second run recorded, so the next service's check for no messages sees
        // its own run only.
        ClearRecordedMessages();
    }
}

TEST_F(QSLSynchronizeFile, SilentRunShowsItsProgressAndBreakStopsIt)
{
    Qso("K1AB", WorkedDay(2024, 3, 5), 12 * 60, "20M", "CW");
    QByteArray report = "<eoh>\n";
    // The run must last long enough for the timer to catch the wait window. A record line is 74
    // bytes, so the file is 14,800,000 bytes and the reserve of 80 per record covers it.
    const int records = 200000;
    report.reserve(records * 80);
    for (int i = 0; i < records; ++i)
        report += "<CALL:4>N0NE<QSO_DATE:8>20240307<TIME_ON:4>1000<BAND:3>20M<MODE:2>CW<EOR>\n";
    const QString file = WriteImportFile("big.adi", report);

    QString shown;
    QTimer watch;
    // ImportFromFile blocks this function, so the timeout arrives only while the import lets
    // events through. Once shown is filled the handler returns early, which keeps Break to a
    // single click.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TWaitForm* w = WaitForm();
        if (!w || !w->Text().startsWith(QLatin1String("Total/Synchronize records: ")) || !shown.isEmpty())
            return;
        shown = w->Text();
        EXPECT_TRUE(w->BreakButton->isVisibleTo(w));
        w->BreakButton->click();
    });
    watch.start(10);
    ImportFromFile(*Log->Module, &Ini, file, TImportType::synchLoTW, false, false);
    watch.stop();
    EXPECT_EQ(WaitForm(), nullptr);
    // The second number must be 0, as no N0NE record matches the log's only QSO, K1AB.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Total/Synchronize records: (\\d+)/0$")).match(shown);
    // Also fails when the progress text was never seen, because shown is then still empty.
    ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
    // Break ended the reading: only the records read by then went to the not-found file.
    const int notFound = int(NotFound(TImportType::synchLoTW).count("<CALL:4>N0NE"));
    // The text may lag behind the reading, so the file can hold more records than were shown, but
    // fewer than the whole report if Break worked.
    EXPECT_GE(notFound, m.captured(1).toInt());
    EXPECT_LT(notFound, records);
    EXPECT_EQ(Log->Rows("1=1"), 1);
}
