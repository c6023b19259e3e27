// The QSL-flag copy between two real log files: flags only ever set,
// texts only into empty fields, the minute match, a match with nothing to
// copy left alone, the other file untouched, a second run adding nothing,
// and the window's table list and errors.
#include "qso/logtools/SynhForm.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCryptographicHash>
#include <QFile>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// The time of day as a fraction of a day, as TimeQSO stores it: 7:09:00 is 25740 seconds, or about
// 0.29792. The divisor is a floating-point number, as whole-number division would always give 0.
double SynhTime(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }

struct SynhFixture : ::testing::Test {
    // Two separate database files: Own receives the changes, and Other is only read by the copy.
    TWorkedLog Own, Other;
    void SetUp() override
    {
        InitLogFieldTable();
        ClearRecordedMessages();
    }
    // All QSOs share one day, band and mode, so that only call and time decide a match. These
    // fixed fields replace any given in more; the frequency is the exception and can be set by the
    // caller.
    QVariantMap Qso(const char* call, int h, int m, int s, QVariantMap more = {})
    {
        more.insert("Call", call);
        more.insert("DateQSO", WorkedDay(2024, 3, 5));
        more.insert("TimeQSO", SynhTime(h, m, s));
        more.insert("BandADIF", "20M");
        more.insert("Mode", "CW");
        if (!more.contains("Freq"))
            more.insert("Freq", 14.025);
        return more;
    }
    QVariant OwnField(qint64 key, const QString& field)
    {
        // A column name cannot be bound, so it is spliced into the text; the key is bound.
        return Own.C().ExecuteScalar("SELECT " + field + " FROM Main WHERE KeyField = :k", {{"k", key}});
    }
    // A digest of the whole file, so any change to its bytes shows, even one in a table no test
    // looks at. An empty array means the file could not be opened.
    QByteArray OtherFileHash()
    {
        QFile f(Other.Path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }
    // Copies from Other into Own. The callback gets one line of text for each QSO added, and lines
    // may be null when a test does not need them.
    TSynhResult Run(std::vector<QString>* lines = nullptr)
    {
        return SynchronizeLogs(Own.C(), "Main", Other.Path, "Main", {}, [lines](const QString& l) {
            if (lines)
                lines->push_back(l);
        });
    }
};

}  // namespace

TEST_F(SynhFixture, FlagsAreSetNeverClearedAndTextsFillOnlyEmptyFields)
{
    // The pairs differ in their seconds only, 0 against 42 and 0 against 30, so both match by the
    // minute and nothing is added.
    const qint64 a = Own.Insert(Qso("DL1ABC", 7, 9, 0, {{"QSLR", false}, {"LoTWR", true}, {"Name", "Hans"}, {"Country", "DL"}}));
    const qint64 b = Own.Insert(Qso("OH1X", 8, 0, 0, {{"Name", ""}, {"PrintQueue", "A"}}));
    Other.Insert(Qso("DL1ABC", 7, 9, 42, {{"QSLR", true}, {"LoTWR", false}, {"Name", "Johann"}, {"QTH", "Berlin"}, {"Country", "DA"}}));
    Other.Insert(Qso("OH1X", 8, 0, 30, {{"Name", "Pekka"}, {"PrintQueue", "B"}, {"HamlogR", true}}));
    Own.C().Execute("UPDATE Main SET LoTWR = True WHERE KeyField = :k", {{"k", a}});

    const TSynhResult r = Run();
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Updated, 2);
    EXPECT_EQ(r.Added, 0);
    EXPECT_TRUE(OwnField(a, "QSLR").toBool());
    EXPECT_TRUE(OwnField(a, "LoTWR").toBool());           // false in the other log: never written
    EXPECT_EQ(OwnField(a, "Name").toString(), "Hans");    // ours kept
    EXPECT_EQ(OwnField(a, "QTH").toString(), "Berlin");   // filled
    EXPECT_EQ(OwnField(a, "Country").toString(), "DL");   // not overwritten
    // Ours was an empty string, not null, and counts as empty all the same.
    EXPECT_EQ(OwnField(b, "Name").toString(), "Pekka");
    EXPECT_EQ(OwnField(b, "PrintQueue").toString(), "A");
    EXPECT_FALSE(OwnField(b, "HamlogR").toBool());        // not a copied flag
    EXPECT_EQ(r.Conflicts, 3);                            // Name, Country, PrintQueue
}

TEST_F(SynhFixture, MinuteMatchAndANewQSOIsAddedOnce)
{
    // 7:09:05 and 7:09:59 are both in minute 429 of the day and match, though 54 seconds apart.
    // 7:10:00 is in minute 430 and becomes a new QSO, though only one second after the row before
    // it.
    Own.Insert(Qso("DL1ABC", 7, 9, 5));
    Other.Insert(Qso("DL1ABC", 7, 9, 59, {{"QSLS", true}}));                      // same minute
    Other.Insert(Qso("DL1ABC", 7, 10, 0, {{"Freq", 14.0261}, {"Name", "Jörg"}}));  // one minute on: a new QSO
    // A statistic row, not a contact: it must be neither added nor counted.
    Other.Insert(Qso("CountryStatistic", 0, 0, 0));
    const QByteArray before = OtherFileHash();
    std::vector<QString> lines;
    TSynhResult r = Run(&lines);
    EXPECT_EQ(r.Updated, 1);
    EXPECT_EQ(r.Added, 1);
    // Only the added QSO is reported, not the matched one.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QString::fromUtf8("05-Mar-2024 0710  DL1ABC          14.0261 Mhz   CW  "));
    EXPECT_EQ(Own.C().ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    EXPECT_EQ(Own.C().ExecuteScalar("SELECT Name FROM Main WHERE Freq = 14.0261").toString(), QString::fromUtf8("Jörg"));
    EXPECT_EQ(Own.C().ExecuteScalar("SELECT COUNT(*) FROM Main WHERE Call = 'CountryStatistic'").toInt(), 0);
    // The second run adds nothing.
    r = Run();
    EXPECT_EQ(r.Added, 0);
    // The QSO added by the first run now matches its source, so both count. Updated is the number
    // of matches, whether or not a field changed.
    EXPECT_EQ(r.Updated, 2);
    EXPECT_EQ(Own.C().ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 2);
    EXPECT_EQ(OtherFileHash(), before);
}

TEST_F(SynhFixture, AMatchWithNothingToCopyKeepsOurFrequency)
{
    // The frequencies differ by 6 kHz and the QSOs still match, so the frequency is no part of the
    // match. Updated is 1 although nothing is written.
    const qint64 a = Own.Insert(Qso("DL1ABC", 7, 9, 0, {{"Freq", 14.025}}));
    Other.Insert(Qso("DL1ABC", 7, 9, 0, {{"Freq", 14.031}}));
    const TSynhResult r = Run();
    EXPECT_EQ(r.Updated, 1);
    EXPECT_DOUBLE_EQ(OwnField(a, "Freq").toDouble(), 14.025);
}

TEST_F(SynhFixture, AnUnknownTableOrFileChangesNothing)
{
    Other.Insert(Qso("DL1ABC", 7, 9, 0));
    // The text is not the name of any table in the other file, so it must end in an error before
    // it becomes part of a statement. Both row counts below show that neither log was touched.
    TSynhResult r = SynchronizeLogs(Own.C(), "Main", Other.Path, "Main; DROP TABLE Main", {}, {});
    EXPECT_FALSE(r.Error.isEmpty());
    r = SynchronizeLogs(Own.C(), "Main", Other.Path + ".missing", "Main", {}, {});
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_EQ(Own.C().ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 0);
    EXPECT_EQ(Other.C().ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 1);
}

TEST_F(SynhFixture, TheWindowListsLogsAndCopies)
{
    Other.Insert(Qso("DL1ABC", 7, 9, 0));
    TSynhForm form(Own.C(), "Main");
    EXPECT_EQ(form.windowTitle(), QString("Synhronize"));
    // Takes the place of the file dialog, which would wait for a user.
    form.AskFileName = [this] { return Other.Path; };
    form.BrowseButtonClick();
    QStringList tables;
    for (int i = 0; i < form.TablesListBox->count(); ++i)
        tables << form.TablesListBox->item(i)->text();
    EXPECT_TRUE(tables.contains("Main"));
    // Only logs are offered; the database's own tables of modes and bands are left out.
    EXPECT_FALSE(tables.contains("Modes") || tables.contains("Bands"));
    int after = 0;
    form.AfterRun = [&] { ++after; };
    // The browse filled the list, and the copy takes its source table from the selected row.
    form.TablesListBox->setCurrentRow(int(tables.indexOf("Main")));
    form.SinhronizeButtonClick();
    EXPECT_EQ(after, 1);
    EXPECT_EQ(form.LastResult().Added, 1);
    // The report is a separate window reached through a global function. It is closed below,
    // before the second half of the test.
    ASSERT_NE(MemoOutputForm(), nullptr);
    EXPECT_EQ(MemoOutputForm()->windowTitle(), QString("New QSOs:"));
    EXPECT_TRUE(MemoOutputForm()->OutputMemo->toPlainText().endsWith(QString(54, '-') + "\nTotal QSO Add: 1"));
    MemoOutputForm()->close();

    // Not a database: the box, and the list keeps what it had.
    const QString bad = Other.Dir.filePath("bad.kvr2");
    ASSERT_TRUE(WriteTestFile(bad, "not a database"));
    form.AskFileName = [bad] { return bad; };
    form.BrowseButtonClick();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().Caption, "Error!");
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Error open DataBase!"));
    // The file is tested before the list is emptied, so a failed browse leaves the former choice
    // usable.
    EXPECT_EQ(form.TablesListBox->count(), tables.size());
}
