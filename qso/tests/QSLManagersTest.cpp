/*
 * Exercises the QSLManagers table: the look-up of a manager by call and day, the widening of
 * stored periods, the text, mask and MDB imports, the ANSI export, and the manager window with its
 * grid. Tests mostly seed rows through the fixture, run one operation, then read the table back
 * with plain SQL, so the stored result is checked as well as the return value. Where a form is
 * involved, its messages are read from a recorded list and its questions are answered from a queue
 * filled beforehand.
 */
#include "qso/reference/ManagerForm.h"
#include "qso/reference/QSLManagers.h"
#include "qso/callbook/SetupImportForms.h"
#include "qso/callbook/SetupImportTXTForm.h"
#include "ReferenceTestSupport.h"
#include "qso/callbook/DataSetGridPane.h"
#include "qso/grid/GridColumns.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Gives a date without a time part, so a period read back as a double can be compared with
// EXPECT_EQ without a tolerance.
double Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// Row writes past TManagerPeriodWriter, so a test can store periods the writer might merge, such
// as reversed, null or second ones for the same pair.
struct QSLManagersFixture : TReferenceFixture {
    TZrConnection& U() { return Reference->UserDataBaseConnection; }
    void Row(const char* call, const char* manager, QVariant from, QVariant to, const char* info = nullptr)
    {
        // A null info stores NULL while "" stores an empty text; the export test needs both. The
        // values are bound, so a call with an apostrophe can be stored too.
        U().Execute("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate, Info) VALUES (:c, :m, :f, :t, :i)",
                    {{"c", call}, {"m", manager}, {"f", from}, {"t", to}, {"i", info ? QVariant(info) : QVariant()}});
    }
    int Count(const QString& where = QString())
    {
        // The condition is pasted into the SQL as it stands, so pass only literal conditions
        // written in the test.
        return U().ExecuteScalar("SELECT COUNT(*) FROM QSLManagers" + (where.isEmpty() ? QString() : " WHERE " + where)).toInt();
    }
    QString Find(const char* call, double day, int64_t* key = nullptr)
    {
        // A new query is made per call, so nothing carries over between cases; reuse of one query
        // has its own test below.
        auto q = CreateQSLManagersQuery(U());
        QString manager;
        // The day is cut to a whole number here, and the row's key is handed out only when the
        // caller asks for it.
        const int64_t k = FindQSLManager(*q, call, manager, int32_t(day));
        if (key)
            *key = k;
        return manager;
    }
};

TEST_F(QSLManagersFixture, FindQSLManagerChoosesThePeriodOfTheDayElseTheLatest)
{
    Row("VP8A", "A", Day(2001, 1, 1), Day(2003, 12, 31));
    Row("VP8A", "B", Day(2004, 1, 1), Day(2009, 12, 31));
    // A single row is returned for a day before it (1990) as well as after it (2020).
    Row("ONE", "SOLO", Day(2001, 1, 1), Day(2001, 12, 31));
    // A reversed period that leaves the day out is no fallback.
    Row("REV", "X", Day(2001, 1, 1), Day(2002, 1, 1));
    // R starts in 2010 and would be the latest by start, but it ends in 2003. For a day in 2005
    // neither row fits, and the fallback must be X.
    Row("REV", "R", Day(2010, 1, 1), Day(2003, 1, 1));
    // With day 0 the row without dates wins over the dated N2; for 2012, outside both, N2 is the
    // latest.
    Row("NULLS", "N1", QVariant(), QVariant());
    Row("NULLS", "N2", Day(2004, 1, 1), Day(2009, 12, 31));
    struct Case {
        const char* Call;
        double Day;
        const char* Manager;
    } cases[] = {
        {"VP8A", Day(2002, 6, 1), "A"},  {"VP8A", Day(2005, 6, 1), "B"}, {"VP8A", Day(2012, 6, 1), "B"},
        {"VP8A", Day(1999, 6, 1), "B"},  {"ONE", Day(1990, 1, 1), "SOLO"}, {"ONE", Day(2020, 1, 1), "SOLO"},
        {"REV", Day(2005, 6, 1), "X"},   {"NULLS", 0, "N1"},              {"NULLS", Day(2012, 1, 1), "N2"},
        {"NOBODY", Day(2005, 1, 1), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.Call, c.Day), c.Manager) << c.Call << ' ' << DateTimeToQDate(c.Day).toString().toStdString();
    // Starts at 0 so that the -1 expected for an unknown call can only come from the look-up.
    int64_t key = 0;
    Find("NOBODY", Day(2005, 1, 1), &key);
    EXPECT_EQ(key, -1);
    Find("VP8A", Day(2002, 6, 1), &key);
    EXPECT_EQ(key, U().ExecuteScalar("SELECT Id FROM QSLManagers WHERE Manager = 'A'").toLongLong());
}

TEST_F(QSLManagersFixture, OneQueryServesManyLookUpsAndBindsTheCall)
{
    Row("O'BRIEN", "M1", Day(2001, 1, 1), Day(2003, 1, 1));
    // The one query is used for six look-ups, a hit and a miss in turn, so results left over from
    // the previous run would show up.
    auto q = CreateQSLManagersQuery(U());
    QString m;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(FindQSLManager(*q, "O'BRIEN", m, int32_t(Day(2002, 1, 1))), 0);
        EXPECT_EQ(m, "M1");
        // Pasted into the SQL this text would alter the condition; bound as a value it is just a
        // call that no row has.
        EXPECT_EQ(FindQSLManager(*q, "' OR 1=1 --", m, int32_t(Day(2002, 1, 1))), -1);
        // m still held "M1" from the hit before, so a miss has to empty the output and not merely
        // leave it alone.
        EXPECT_EQ(m, "");
    }
}

TEST_F(QSLManagersFixture, AddManagerPeriodAddsAPairOrWidensItsLatestRow)
{
    EnsureQSLManagersInfoColumn(U());
    TManagerPeriodWriter w(U());
    // The writer adds to these counters and does not reset them, so the expectations below are
    // running totals.
    int added = 0, edited = 0;
    w.AddManagerPeriod("P5A", "M", "", Day(2001, 1, 1), Day(2001, 12, 31), added, edited);
    // The pair's row now runs from 2000-01-01 to 2001-12-31: the start moved back and the later
    // end stayed.
    w.AddManagerPeriod("P5A", "M", "", Day(2000, 1, 1), Day(2000, 12, 31), added, edited);  // earlier start: widened
    EXPECT_EQ(added, 1);
    EXPECT_EQ(edited, 1);
    // Inserted after the other row but older by date. The writer must pick the latest row by its
    // period, not by the order of insertion.
    Row("P5A", "M", Day(1990, 1, 1), Day(1990, 12, 31));  // an older period of the pair
    w.AddManagerPeriod("P5A", "M", "inside", Day(2000, 6, 1), Day(2001, 6, 1), added, edited);  // inside: nothing, not even Info
    EXPECT_EQ(edited, 1);
    // The start lies inside the stored period and the end after it, so only ToDate moves, to
    // 2003-01-01. Because the row changes, Info is taken over this time.
    w.AddManagerPeriod("P5A", "M", "later", Day(2001, 6, 1), Day(2003, 1, 1), added, edited);
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(Count("DXCall = 'P5A'"), 2);
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE FromDate = :f", {{"f", Day(2000, 1, 1)}}).toDouble(), Day(2003, 1, 1));
    EXPECT_EQ(U().ExecuteScalar("SELECT Info FROM QSLManagers WHERE FromDate = :f", {{"f", Day(2000, 1, 1)}}).toString(), "later");
    // The 1990 row has the same call and manager, yet it must keep its own end.
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE FromDate = :f", {{"f", Day(1990, 1, 1)}}).toDouble(), Day(1990, 12, 31));
    // An empty call or an empty manager stores nothing and leaves the count of added rows at 1.
    w.AddManagerPeriod("", "M", "", 1, 2, added, edited);
    w.AddManagerPeriod("P5A", "", "", 1, 2, added, edited);
    EXPECT_EQ(added, 1);
}

TEST(QSLMngTxt, DatesMonthsAndWeekends)
{
    // Y, M and D are compared only when Ok is true; the refused texts carry zeros there.
    struct DateCase {
        const char* Text;
        bool Ok;
        int Y, M, D;
    } dates[] = {
        {"1-MAR-24", true, 2024, 3, 1},  {"01-mar-24", true, 2024, 3, 1}, {"15-JAN-98", true, 1998, 1, 15},
        {"31-DEC-95", true, 2095, 12, 31}, {"01-JAN-00", true, 2000, 1, 1}, {"1-MA-24", false, 0, 0, 0},
        {"01-XYZ-24", false, 0, 0, 0},    {"31-FEB-24", false, 0, 0, 0},
    };
    // Two-digit years fall in two centuries: 98 gives 1998, while 95 gives 2095 and 24 gives 2024.
    // The month matches in either case but needs three letters, and a day the month lacks, such as
    // 31 February, is refused.
    for (const DateCase& c : dates) {
        TDateTime d = 0;
        EXPECT_EQ(QSLMngDateToDay(c.Text, d), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(d, Day(c.Y, c.M, c.D)) << c.Text;
        }
    }
    // 2024-03-06 is a Wednesday: Friday 8th, Sunday 10th; a Sunday stays in its own week.
    TDateTime fri = 0, sun = 0;
    WeekendOfDay(Day(2024, 3, 6), fri, sun);
    EXPECT_EQ(fri, Day(2024, 3, 8));
    EXPECT_EQ(sun, Day(2024, 3, 10));
    // 3 March is a Sunday and 9 March the Saturday after it. Both lead to Friday the 8th, so the
    // days counted together run from Sunday to Saturday, while the Sunday handed out is the one
    // two days after that Friday.
    WeekendOfDay(Day(2024, 3, 3), fri, sun);
    EXPECT_EQ(fri, Day(2024, 3, 8));
    WeekendOfDay(Day(2024, 3, 9), fri, sun);
    EXPECT_EQ(fri, Day(2024, 3, 8));
    // The day has no leading zero and the year has four digits; the caption of the correction
    // prompt shows the last date in this same form.
    EXPECT_EQ(QSLMngDayText(Day(2024, 3, 1)), "1-MAR-2024");
}

TEST_F(QSLManagersFixture, QSLMngTxtFileStoresItsPairsWithTheirPeriods)
{
    // Three pair columns, an empty line, a short date corrected, a weekend.
    const QByteArray file = " 1-MAR-24\r\n"
                            "VP8ABC      G0ABC       ZS8Z         W1XYZ        3Y0J        LA5YJ\r\n"
                            "\r\n"
                            "P29NI       DL1NI\r\n"
                            " 6-MAR\r\n"
                            "WEEKEND\r\n"
                            "T32AB       K0AB\r\n";
    const QString path = Dir.filePath("qslmanager.txt");
    ASSERT_TRUE(WriteTestFile(path, file));
    QStringList asked;
    TQSLMngTxtReader reader;
    // Stands in for the user's correction: it notes the three texts it is given and answers with a
    // full date, which the import then uses in place of the short one.
    reader.Correct = [&](const QString& caption, const QString& prompt, const QString& start) {
        asked << caption << prompt << start;
        return QStringLiteral("06-MAR-24");
    };
    const TManagerImportResult r = ImportQSLMngTxt(U(), ReadAnsiLines(path), reader);
    EXPECT_EQ(r.Error, "");
    // Three pairs from the first line, one from P29NI and one from T32AB.
    EXPECT_EQ(r.Added, 5);
    // Exactly three texts mean one question. The caption holds the last good date, and the start
    // text is the bad line without its leading space.
    EXPECT_EQ(asked, QStringList({"Last date: 1-MAR-2024", "Correct value\r\n8 Chars!", "6-MAR"}));
    auto period = [this](const char* call) {
        return std::make_pair(U().ExecuteScalar("SELECT FromDate FROM QSLManagers WHERE DXCall = :c", {{"c", call}}).toDouble(),
                              U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE DXCall = :c", {{"c", call}}).toDouble());
    };
    EXPECT_EQ(period("VP8ABC"), std::make_pair(Day(2024, 3, 1), Day(2024, 3, 1)));
    EXPECT_EQ(period("3Y0J"), std::make_pair(Day(2024, 3, 1), Day(2024, 3, 1)));
    EXPECT_EQ(U().ExecuteScalar("SELECT Manager FROM QSLManagers WHERE DXCall = 'ZS8Z'").toString(), "W1XYZ");
    // The corrected 6 March is a Wednesday, and the WEEKEND line turns it into the period from
    // Friday the 8th to Sunday the 10th.
    EXPECT_EQ(period("T32AB"), std::make_pair(Day(2024, 3, 8), Day(2024, 3, 10)));
    EXPECT_EQ(Count("DXCall = 'P29NI'"), 1);  // only the first pair filled: one row

    // A second run adds nothing; a bad date ends the import, what was stored stays.
    EXPECT_EQ(ImportQSLMngTxt(U(), ReadAnsiLines(path), reader).Added, 0);
    // No Correct callback is set, so the bad date cannot be repaired. NEW1 stands before it and is
    // kept, NEW2 stands after it and is not reached.
    TQSLMngTxtReader strict;
    const TManagerImportResult bad = ImportQSLMngTxt(U(), {"NEW1        M1", " 99-XXX-24", "NEW2        M2"}, strict);
    EXPECT_FALSE(bad.Error.isEmpty());
    EXPECT_EQ(bad.Added, 1);
    EXPECT_EQ(Count("DXCall = 'NEW1'"), 1);
    EXPECT_EQ(Count("DXCall = 'NEW2'"), 0);
}

TEST_F(QSLManagersFixture, ExportWritesTheRowsAsAnsiLines)
{
    Row("ZS8Z", "W1XYZ", Day(2024, 3, 1), Day(2024, 3, 10), "Почта");
    Row("3Y0J", "LA5YJ", Day(2023, 1, 2), Day(2023, 2, 3));
    Row("3Y0J", "OLD", Day(2020, 1, 2), Day(2020, 2, 3), "");
    const QString path = Dir.filePath("managers.txt");
    EXPECT_EQ(ExportQSLManagers(U(), path, "dd.MM.yyyy"), 3);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Rows come out by call and then by start date: OLD (2020) precedes LA5YJ (2023) although it
    // was inserted later. The last comma appears only with a non-empty Info, so NULL and "" give
    // the same line ending. The Cyrillic Info takes one byte per letter.
    EXPECT_EQ(f.readAll(), QByteArray("3Y0J,OLD,02.01.2020,03.02.2020\r\n"
                                      "3Y0J,LA5YJ,02.01.2023,03.02.2023\r\n"
                                      "ZS8Z,W1XYZ,01.03.2024,10.03.2024,\xCF\xEE\xF7\xF2\xE0\r\n"));
    // A folder that cannot be written keeps nothing half-written and says so.
    EXPECT_THROW(ExportQSLManagers(U(), Dir.filePath("missing/x.txt"), "dd.MM.yyyy"), EZrException);
}

TEST_F(QSLManagersFixture, MaskImportTakesTheLinesTheMaskDescribes)
{
    TSetupImportTXTForm mask;
    mask.FormatTXTFileEdit->setText("<DXCall>;<Manager>;<FromDate>;<ToDate>;<Info>");
    mask.FromDateFormatEdit->setText("DD.MM.YYYY");
    mask.ToDateFormatEdit->setText("DD.MM.YYYY");
    // Must follow the edits above, since it works from the mask and date formats they hold.
    mask.CompileAndPreview();
    // The heading line does not fit the mask and is passed over without an error. The first FT5ZM
    // line adds a row, the second has the same pair and a later end and so widens it, and the A5A
    // line has no manager and stores nothing.
    const TManagerImportResult r = ImportQSLManagersByMask(
        U(), {"DXCall;Manager", "FT5ZM;K9EL;01.01.2014;31.12.2014;paper", "FT5ZM;K9EL;01.06.2014;31.12.2015;card", "A5A;;01.01.2014;01.01.2014;x"},
        mask);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Edited, 1);
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE DXCall = 'FT5ZM'").toDouble(), Day(2015, 12, 31));
    EXPECT_EQ(U().ExecuteScalar("SELECT Info FROM QSLManagers WHERE DXCall = 'FT5ZM'").toString(), "card");
}

TEST_F(QSLManagersFixture, MdbImportMapsColumnsAndStopsWithoutThem)
{
    const QString source = Dir.filePath("source.mdb");
    QString error;
    CreateAccessDatabase(source, error);
    ASSERT_EQ(error, "");
    {
        // The connection lives only in this block, so it is gone before the form opens the same
        // file.
        TZrConnection c;
        c.Open(source);
        // Since is a real date column, but Till is text holding only a year, so the end date has
        // to be read through the format given in the form.
        c.Execute("CREATE TABLE Mgr (Id COUNTER PRIMARY KEY, Dx VARCHAR(20), Via VARCHAR(20), Since DATE, Till VARCHAR(20), Note VARCHAR(50))");
        c.Execute("INSERT INTO Mgr (Dx, Via, Since, Till, Note) VALUES ('9M0W', 'M0OXO', :d, '2019', 'OQRS')", {{"d", Day(2018, 5, 1)}});
        c.Execute("INSERT INTO Mgr (Dx, Via, Since, Till) VALUES ('E51D', 'ZL1UD', :d, '2020')", {{"d", Day(2017, 1, 1)}});
    }
    TManagerForm form;
    // Runs one import with the same form and mapping; withCall decides only whether the call
    // column is chosen. The messages are cleared just before the import, so the counts below
    // belong to that run alone.
    auto run = [&](bool withCall) {
        TSetupImportMDBForm columns;
        columns.SelectBaseName = source;
        columns.SelectTableName = "Mgr";
        EXPECT_TRUE(columns.OpenImportDataSet());
        if (withCall)
            columns.DXCallComboBox->setCurrentText("Dx");
        else
            columns.DXCallComboBox->setCurrentIndex(-1);
        columns.ManagerComboBox->setCurrentText("Via");
        columns.StartDateComboBox->setCurrentText("Since");
        columns.EndDateComboBox->setCurrentText("Till");
        columns.InfoComboBox->setCurrentText("Note");
        columns.EndDateFormatEdit->setText("YYYY");
        ClearRecordedMessages();
        form.LoadFromMdb(columns);
    };
    run(false);
    // Asserted, not just expected, because the next line reads the first message by index.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Error conver managers from MDB-file"));
    EXPECT_EQ(Count(), 0);
    run(true);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Convert:\r\nNew Rec  - 2\r\nEdit Rec - 0"));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Convert from MDB file");
    // A year alone as the end date means its last day: "2019" with the format YYYY becomes
    // 2019-12-31.
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE DXCall = '9M0W'").toDouble(), Day(2019, 12, 31));
    EXPECT_EQ(U().ExecuteScalar("SELECT FromDate FROM QSLManagers WHERE DXCall = '9M0W'").toDouble(), Day(2018, 5, 1));
    EXPECT_EQ(U().ExecuteScalar("SELECT Info FROM QSLManagers WHERE DXCall = '9M0W'").toString(), "OQRS");
}

TEST_F(QSLManagersFixture, WindowLooksUpTheCallAndWritesTheManagerIntoTheQSO)
{
    Row("VP8A", "A", Day(2001, 1, 1), Day(2003, 12, 31));
    Row("VP8A", "B", Day(2004, 1, 1), Day(2009, 12, 31));
    // The QSO's date in 2002 falls in A's period; a look-up by the latest row would give B.
    Log.Insert({{"Call", "VP8A"}, {"DateQSO", Day(2002, 5, 5)}, {"TimeQSO", 0.5}});
    Log.Module->LogDataSetOpenAndSort(false);
    TManagerForm form;
    form.show();
    // The date shown is the latest ToDate in the table, here that of B.
    EXPECT_TRUE(form.windowTitle().startsWith("Managers (Last Date: 31.12.2009)"));
    form.DXCallEdit->setText("VP8A");  // no QSO entry window: the log's QSO date, 2002
    EXPECT_EQ(form.ManagerEdit->text(), "A");
    // The look-up also moves the data set to the row it found, so the grid and the edit show the
    // same manager.
    EXPECT_EQ(form.DataSet()->Value("Manager").toString(), "A");
    form.InsertManagerButtonClick();
    // The manager goes into the log's own database, which is a different connection from the one
    // holding QSLManagers.
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT Via FROM Main WHERE Call = 'VP8A'").toString(), "A");
    form.DXCallEdit->setText("NOBODY");
    EXPECT_EQ(form.ManagerEdit->text(), "");
    // A call that is not found empties the edit and puts the data set back on the first record.
    EXPECT_EQ(form.DataSet()->RecNo(), 1);

    // Two imports later the caption still has one suffix.
    const QString path = Dir.filePath("q.txt");
    ASSERT_TRUE(WriteTestFile(path, " 1-MAR-24\r\nT32AB       K0AB\r\n"));
    form.LoadFromQSLMngTxt(path);
    form.LoadFromQSLMngTxt(path);
    EXPECT_EQ(form.windowTitle(), "Managers (Last Date: 01.03.2024)");
    ASSERT_GE(RecordedMessages().size(), 2u);
    // The last message belongs to the second import, which finds the T32AB pair already stored
    // with the same period and so counts nothing.
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Convert:\r\nNew Rec  - 0\r\nEdit Rec - 0"));

    // Clearing asks twice; a No keeps every row.
    QueueMsgAnswer(IDYES);
    // Answers are queued before the click, because the questions are asked while it runs.
    QueueMsgAnswer(IDNO);
    form.ClearManagerDatabaseMenuClick();
    // The two rows inserted above plus T32AB from the import.
    EXPECT_EQ(Count(), 3);
    QueueMsgAnswer(IDYES);
    QueueMsgAnswer(IDYES);
    form.ClearManagerDatabaseMenuClick();
    EXPECT_EQ(Count(), 0);
}

TEST_F(QSLManagersFixture, WindowNamesTheMissingListAddress)
{
    TManagerForm form;
    form.show();
    // With no list address set up in this test, the download item names the missing key in its
    // text and the item that opens the address stays disabled.
    EXPECT_TRUE(form.LoadFromQSLMngTxtMenu->text().contains("QSLManagerListURL"));
    EXPECT_FALSE(form.OpenQSLMngURLMenu->isEnabled());
}

}  // namespace

namespace {

TEST_F(QSLManagersFixture, GridCellEditsArePostedAndABadDateIsRefused)
{
    Row("VP8A", "A", Day(2001, 1, 1), Day(2003, 12, 31));
    TManagerForm form;
    form.show();
    // The reference points into the form's pane, so it is valid only while the form lives.
    TGridColumnModel& columns = *form.GridPane->Columns;
    const int manager = form.DataSet()->FieldIndex("Manager"), to = form.DataSet()->FieldIndex("ToDate");
    // Field indexes serve as column numbers here. Going through setData follows the path of a cell
    // edit, and the SQL below shows that the value was posted without a further step.
    EXPECT_TRUE(columns.setData(columns.index(0, manager), "G0ABC"));
    EXPECT_TRUE(columns.setData(columns.index(0, to), "31.12.2004"));
    EXPECT_EQ(U().ExecuteScalar("SELECT Manager FROM QSLManagers").toString(), "G0ABC");
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers").toDouble(), Day(2004, 12, 31));
    // There is no month 13: setData returns false, the stored date stays at 31.12.2004 and one
    // message is recorded.
    EXPECT_FALSE(columns.setData(columns.index(0, to), "31.13.2004"));
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers").toDouble(), Day(2004, 12, 31));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    // The refused edit must be dropped as well, leaving the data set in browse state and not in an
    // open edit.
    EXPECT_EQ(form.DataSet()->State(), TDataSetState::dsBrowse);
}

}  // namespace
