/*
 * Tests the award window, the QSO list behind a cell, the CSV and workbook export, and the award
 * editor, working on real database files in temporary folders. A window test stores its award and
 * QSOs first, then opens the window, which computes its tables in the background. Tables are
 * counted as the window reports them, and each helper that starts a query processes events until
 * the count has grown and no query is running. Editor tests need no log, just an awards database
 * of their own. Message boxes are recorded for comparison, and answers to them are queued before
 * the call that asks.
 */
#include "AwardsTestSupport.h"
#include "awards/window/AwardExport.h"
#include "awards/window/AwardTable.h"
#include "awards/window/CreateAwardForm.h"
#include "awards/window/ShowAwardForm.h"
#include "exchange/imports/XlsxReader.h"
#include "log/LogDataModule.h"
#include "log/tests/WorkedTestSupport.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

// With Paper as the checked confirmation box, a QSO that carries this flag alone gives a cell
// reading "Snt", which counts as worked but not as confirmed.
constexpr uint32_t SentPaper = 1u << 0;
// A recorded box's own text, without the program name line before it.
QString Text(const TRecordedMsg& m)
{
    // MSG puts the program's path, ":" and an empty line before it.
    static const QRegularExpression head(QStringLiteral("^[^\r\n]*:\r?\n\r?\n"));
    // A copy, because remove() edits the string in place. The pattern is tied to the start, so
    // blank lines further down the message stay, and a text without the program line comes back
    // whole.
    QString text = m.Text;
    return text.remove(head);
}
// The received counterpart of bit 0, six places up, with the value 64.
// QuickClicksShowTheLastClicksTable makes another received mark the same way: 2u << 6 = 128.
constexpr uint32_t ReceivedPaper = 1u << 6;

// A data folder with a log database (log "Main"), its awards database and
// a view file; the award window on them.
struct AwardWindowFixture : ::testing::Test {
    // Owns the temporary folder that holds the other files of the fixture, so TearDown releases it
    // after the window and the awards database.
    std::unique_ptr<TWorkedLog> Log;
    std::unique_ptr<TZrIniFile> View, Main;
    std::unique_ptr<TAwardsBase> Awards;
    std::unique_ptr<TShowAwardForm> Form;
    // The hook found in SetUp, put back in TearDown so that the fixture's own does not outlive it.
    std::function<TZrIniFile*()> SavedView;
    // Number of tables the window has reported. Waits compare it with a value taken beforehand,
    // because a query that is not running may also be one that has not started yet.
    int Ready = 0;

    void SetUp() override
    {
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        // The folder has to exist before TAwardsBase is constructed below, since opening a
        // database file does not create its parent folders.
        QDir().mkpath(Log->Dir.path() + "/Awards");
        View = std::make_unique<TZrIniFile>(Log->Dir.path() + "/kavro_view.ini");
        Main = std::make_unique<TZrIniFile>(Log->Dir.path() + "/kavro.ini");
        SavedView = StationHooks().ViewIni;
        // The lambda captures this and hands out a pointer that View keeps owning, so the hook is
        // usable only while the fixture lives.
        StationHooks().ViewIni = [this] { return View.get(); };
        Awards = std::make_unique<TAwardsBase>(AwardsBaseFileName());
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The window goes first, because it was built on the log's module and the view file. The
        // awards database is closed before the log takes the folder away.
        Form.reset();
        // A test may have installed a hook that captures its local variables by reference. Those
        // are already gone when TearDown runs, so the hooks return to their defaults.
        AwardWindowHooks() = TAwardWindowHooks();
        StationHooks().ViewIni = SavedView;
        Awards.reset();
        Log.reset();
    }

    // Rows, when given, win over values. With both empty the award has no rows, which makes it a
    // free award. Storing a name again replaces the award, and
    // DoubleClickListsExactlyTheQSOsOfTheCell relies on that by reusing one name for its cases.
    void Store(const QString& name, const QString& first, const QStringList& values, const QString& second = {},
               const std::vector<TAwardRow>& rows = {})
    {
        TAwardDef d;
        d.AwardName = name;
        d.FirstField = first;
        d.SecondField = second;
        Awards->StoreAward(d, rows.empty() ? TestAwardRows(values) : rows);
    }
    void Qsos(const std::vector<TTestQso>& qsos) { AddTestQsos(Log->Path, "Main", qsos); }

    // The window shown, its first table built.
    void Open(const QString& award)
    {
        // The window takes its award from the view file, so the name is written before the window
        // is constructed.
        View->WriteString("ShowAwardForm", "ActiveAward", award);
        Form = std::make_unique<TShowAwardForm>(*Log->Module, Main.get(), View.get());
        // Set before show() and before events are processed, so that the first table is counted
        // too.
        Form->OnTableReady = [this] { ++Ready; };
        Form->show();
        // A failed ASSERT in a helper leaves just the helper; the calling test goes on with its
        // next line. The wait is limited to 20 seconds.
        ASSERT_TRUE(ProcessEventsUntil([this] { return Ready > 0 && !Form->QueryRunning(); }, 20000));
    }
    // A click and its table.
    void Click(QAbstractButton* box)
    {
        // Taken before the click, so that a table from an earlier action cannot satisfy the wait.
        // The second condition, no query running, keeps the test from reading a table that is
        // about to be replaced.
        const int before = Ready;
        box->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Ready > before && !Form->QueryRunning(); }, 20000));
    }
    // Checks the named items and unchecks the rest. A name that is not in the list is passed over
    // silently.
    static void Check(QListWidget* list, const QStringList& items)
    {
        for (int i = 0; i < list->count(); ++i) {
            // Without the block each changed item would signal the window, which could start a
            // query per item. The window therefore does not notice the new choice, and Rebuild has
            // to follow.
            const QSignalBlocker block(list);
            list->item(i)->setCheckState(items.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    void Rebuild()
    {
        const int before = Ready;
        // Recompute starts the query explicitly, for changes made without a click, such as those
        // of Check.
        Form->Recompute();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Ready > before && !Form->QueryRunning(); }, 20000));
    }
    // The grid's rows as "criteria | cell | cell ...".
    QStringList GridLines() const
    {
        QStringList out;
        // With no table on show the result is an empty list, so a comparison with expected rows
        // fails instead of reading old cells.
        if (!Form->TableShown())
            return out;
        const QAbstractItemModel* m = Form->AwardResultGrid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            // An empty cell leaves two blanks between the bars. DL confirmed on the second band of
            // two reads "DL |  | Cfm".
            out << cells.join(" | ");
        }
        return out;
    }
    // Joins the first row only, which is enough for the title and total grids under the main one.
    static QString Row(const QAbstractItemModel* m)
    {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(0, c).data().toString();
        return cells.join(" ");
    }
};

// With flags 0 the QSO has neither a sent nor a received mark, and its cell reads "Wkd".
TTestQso Qso(const QString& country, const QString& band, const QString& mode, uint32_t flags = 0)
{
    TTestQso q;
    q.Country = country;
    q.BandADIF = band;
    q.Mode = mode;
    q.Flags = flags;
    return q;
}

TEST_F(AwardWindowFixture, FiltersTotalsAndExclusiveBoxes)
{
    Store("Countries", "Country", {"DL", "F", "G", "I"});
    Qsos({Qso("DL", "20M", "CW", ReceivedPaper), Qso("F", "40M", "CW", SentPaper), Qso("G", "20M", "CW")});
    Open("Countries");
    // The columns come out as 40M, 20M whatever the order given here, because Check only sets
    // marks in the window's own list.
    Check(Form->BandCheckList, {"20M", "40M"});
    Rebuild();
    EXPECT_EQ(Form->windowTitle().left(17), "Award: Countries ");
    EXPECT_EQ(GridLines(), QStringList({"DL |  | Cfm", "F | Snt | ", "G |  | Wkd", "I |  | "}));
    // Rows, worked, confirmed: four countries, three with a QSO (DL, F, G), and one with a
    // received mark (DL). The "Snt" of F counts as worked.
    EXPECT_EQ(Form->TotalText->text(), "4/3/1");
    EXPECT_EQ(Row(Form->TitleWkdCfmGrid->model()), "Wkd/Cfm 40M 20M");
    // The total comes first, then the bands in column order: 3 countries, 1 on 40M (F), 2 on 20M
    // (DL and G). The confirmed grid below follows the same order with DL alone: 1, 0, 1.
    EXPECT_EQ(Row(Form->WkdGrid->model()), "3 1 2");
    EXPECT_EQ(Row(Form->CfmGrid->model()), "1 0 1");
    const QAbstractItemModel* side = Form->SideGrid->model();
    // Four rows: the heading, one for each of the two checked bands, and the total.
    ASSERT_EQ(side->rowCount(), 4);
    EXPECT_EQ(side->index(0, 0).data().toString(), "Band");
    EXPECT_EQ(side->index(3, 0).data().toString(), "Total");
    EXPECT_EQ(side->index(3, 1).data().toString(), "3");
    EXPECT_TRUE(Form->SaveToCSVMenu->isEnabled());

    struct Case {
        QAbstractButton* Box;
        QStringList Lines;
        QString Total;
    };
    // The cases share one window, so their order matters: each click starts with the box of the
    // case before still checked. "3 not Cfm" counts the rows left, including DL, whose only filled
    // cell was blanked; "at all" drops DL and leaves 2.
    const std::vector<Case> cases = {
        {Form->ShowOnlyNOTWkdQSOCheckBox, {"I |  | "}, "1 not Wkd"},
        // Checking another filter clears the one before.
        {Form->ShowOnlyCfmQSOCheckBox, {"DL |  | Cfm"}, "1 Cfm"},
        {Form->ShowOnlyWkdQSOCheckBox, {"DL |  | Cfm", "F | Snt | ", "G |  | Wkd"}, "3/3/1"},
        // The confirmed cell is emptied in the window's copy only.
        {Form->ShowOnlyNOTCfmQSOCheckBox, {"DL |  | ", "F | Snt | ", "G |  | Wkd"}, "3 not Cfm"},
        {Form->ShowOnlyNOTCfmQSOAtAllCheckBox, {"F | Snt | ", "G |  | Wkd"}, "2 not Cfm at all"},
    };
    for (const Case& c : cases) {
        Click(c.Box);
        SCOPED_TRACE(c.Box->text().toStdString());
        EXPECT_EQ(GridLines(), c.Lines);
        EXPECT_EQ(Form->TotalText->text(), c.Total);
        // Adds the five boxes up as 0 or 1. A sum of 1, together with the clicked box being
        // checked, proves that the other four are off.
        int checked = 0;
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(Form->ShowOnlyWkdQSOCheckBox),
                                   static_cast<QAbstractButton*>(Form->ShowOnlyCfmQSOCheckBox),
                                   static_cast<QAbstractButton*>(Form->ShowOnlyNOTWkdQSOCheckBox),
                                   static_cast<QAbstractButton*>(Form->ShowOnlyNOTCfmQSOCheckBox),
                                   static_cast<QAbstractButton*>(Form->ShowOnlyNOTCfmQSOAtAllCheckBox)})
            checked += b->isChecked();
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(c.Box->isChecked());
    }
    // Unchecking leaves all off.
    Click(Form->ShowOnlyNOTCfmQSOAtAllCheckBox);
    // With no filter left all four rows are back, including DL, so the filters did not alter the
    // query's result itself.
    EXPECT_EQ(Form->TotalText->text(), "4/3/1");
    EXPECT_EQ(View->ReadString("ShowAwardForm", "ActiveAward", QString()), "Countries");
}

TEST_F(AwardWindowFixture, TwelveNotConfirmedAndFreeAwardClearsItsBoxes)
{
    QStringList twelve;
    std::vector<TTestQso> qsos;
    for (int i = 0; i < 12; ++i) {
        // Padded to two digits, giving P00 to P11, so twelve distinct countries with one
        // unconfirmed QSO each.
        twelve << QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
        qsos.push_back(Qso(twelve.back(), "20M", "CW"));
    }
    Store("Twelve", "Country", twelve);
    Qsos(qsos);
    Open("Twelve");
    Click(Form->ShowOnlyNOTCfmQSOCheckBox);
    EXPECT_EQ(Form->TotalText->text(), "12 not Cfm");

    // A free award (no rows) clears "Only wkd/cfm QSO" when its table is built.
    // The main window's award menu calls SelectAward by name.
    Store("Free", "Country", {}, {}, {});
    Form->ShowOnlyWkdQSOCheckBox->setChecked(true);
    // Called by name as the menu does it. invokeMethod returns false if the method is renamed or
    // no longer known to Qt's meta-object system, which a direct call would not show.
    ASSERT_TRUE(QMetaObject::invokeMethod(Form.get(), "SelectAward", Q_ARG(QString, "Free")));
    EXPECT_EQ(View->ReadString("ShowAwardForm", "ActiveAward", QString()), "Free");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->QueryRunning() && Form->TableShown(); }, 20000));
    EXPECT_FALSE(Form->ShowOnlyWkdQSOCheckBox->isChecked());
    // The award has no rows of its own, so they come from the log: the twelve worked countries P00
    // to P11.
    EXPECT_EQ(Form->Table().Rows.size(), 12u);
}

TEST_F(AwardWindowFixture, DXCCModeGroupsModesIntoOneCell)
{
    Store("Countries", "Country", {"DL", "F"});
    Qsos({Qso("DL", "20M", "SSB", SentPaper), Qso("DL", "20M", "FM"), Qso("F", "20M", "CW", ReceivedPaper)});
    Open("Countries");
    // Index 1 puts modes in the columns instead of bands.
    Form->TransformGroup->SetItemIndex(1);
    // setChecked does not send clicked(), so this only fixes the starting state. The two real
    // clicks that follow then go off and on again, whatever the box's default was.
    Form->UseDXCCModeCheckBox->setChecked(true);
    Click(Form->UseDXCCModeCheckBox);  // off again
    Click(Form->UseDXCCModeCheckBox);  // on: the mode list holds the groups
    QStringList groups;
    for (int i = 0; i < Form->ModeCheckList->count(); ++i)
        groups << Form->ModeCheckList->item(i)->text();
    ASSERT_TRUE(groups.contains("PHONE")) << groups.join(",").toStdString();
    Check(Form->ModeCheckList, {"CW", "PHONE"});
    Rebuild();
    EXPECT_EQ(Form->Table().Headers, QStringList({"Country", "CW", "PHONE"}));
    // SSB sent and FM worked give one PHONE cell, not confirmed.
    EXPECT_EQ(GridLines(), QStringList({"DL |  | Snt", "F | Cfm | "}));
    // Total, CW, PHONE: two countries, F on CW and DL on PHONE. The two phone QSOs of DL count
    // once, because the totals count cells, not QSOs.
    EXPECT_EQ(Row(Form->WkdGrid->model()), "2 1 1");
    EXPECT_EQ(Row(Form->CfmGrid->model()), "1 1 0");
    EXPECT_EQ(Form->SideGrid->model()->index(0, 0).data().toString(), "Mode");
}

TEST_F(AwardWindowFixture, CellsPaintTheStatisticColours)
{
    // Red is the lowest byte in these values, the reverse of the usual RGB notation. So 0x0000FF
    // is red, and 0x00FFFF, red plus green, is yellow.
    StatColors().Stat_CfmColor = 0x0000FF;     // red
    StatColors().Stat_SentColor = 0x00FF00;    // green
    StatColors().Stat_WkdColor = 0xFF0000;     // blue
    StatColors().Stat_NoneQSOColor = 0x00FFFF; // yellow
    Store("Countries", "Country", {"DL", "F", "G", "I"});
    Qsos({Qso("DL", "20M", "CW", ReceivedPaper), Qso("F", "20M", "CW", SentPaper), Qso("G", "20M", "CW")});
    Open("Countries");
    Check(Form->BandCheckList, {"20M"});
    Rebuild();
    Form->resize(900, 600);
    // A selected or current cell may be painted with a highlight, which would hide the status
    // colour that is read below.
    Form->AwardResultGrid->clearSelection();
    Form->AwardResultGrid->setCurrentIndex({});
    QCoreApplication::processEvents();
    const QAbstractItemModel* m = Form->AwardResultGrid->model();
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int r = 0; r < 4; ++r) {
        const QRect cell = Form->AwardResultGrid->visualRect(m->index(r, 1));
        // The pixel is taken near the corner of the cell, where the background shows and not the
        // centred text. Column 1 is the only band column, as just 20M is checked.
        const QImage image = Form->AwardResultGrid->viewport()->grab(cell).toImage();
        EXPECT_EQ(QColor(image.pixel(2, 2)), expected[r]) << "row " << r;
    }
    // The criteria column stays silver even for DL, whose band cell in the same row is red.
    const QRect criteria = Form->AwardResultGrid->visualRect(m->index(0, 0));
    EXPECT_EQ(QColor(Form->AwardResultGrid->viewport()->grab(criteria).toImage().pixel(2, 2)), QColor(0xC0, 0xC0, 0xC0));
    // The colours are global, so they are set back to their defaults for the tests that follow.
    StatColors() = TStatColors();
}

TEST_F(AwardWindowFixture, QuickClicksShowTheLastClicksTable)
{
    // 200,000 QSOs over 300 countries; twenty clicks while the queries run.
    QStringList countries;
    for (int i = 0; i < 300; ++i)
        countries << QStringLiteral("C%1").arg(i);
    std::vector<TTestQso> qsos;
    qsos.reserve(200000);
    const char* bands[] = {"20M", "40M", "80M"};
    // 7 and 300 share no factor, so every 300 QSOs in a row reach all the countries. The number of
    // a country also fixes its band and marks: those divisible by 5 get the Paper mark (60
    // countries) and those divisible by 3 the other one (100). Counting both marks would confirm
    // 140 countries, so a table from a wrong click differs plainly from the Paper-only one.
    for (int i = 0; i < 200000; ++i)
        qsos.push_back(Qso(countries[(i * 7) % 300], bands[i % 3], "CW", (i % 5 == 0 ? ReceivedPaper : 0) | (i % 3 == 0 ? 2u << 6 : 0)));
    Qsos(qsos);
    Store("Many", "Country", countries);
    Open("Many");
    const int before = Ready;
    // An even number of clicks returns the box to its starting state, so the last query has to
    // match the Paper-only input built below.
    for (int i = 0; i < 20; ++i)
        Form->QSLBoxes[1]->click();  // LoTW on, off, ...: ends off
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->QueryRunning() && Ready > before; }, 60000));
    // Superseded results were dropped: one table for the twenty clicks.
    EXPECT_EQ(Ready, before + 1);
    // The condition is never true, so this simply processes events for 50 ms. A superseded result
    // that arrives late would raise Ready in that time.
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(Ready, before + 1);
    // Equal to the table of the last click's choices computed directly.
    TAwardQueryInput in;
    in.AwardsBaseFile = AwardsBaseFileName();
    in.LogDatabaseFile = Log->Path;
    in.AwardName = "Many";
    in.SelectedLogs = {"Main"};
    // The items are taken from the window's own lists, so that both tables have the same columns
    // in the same order and can be compared cell by cell.
    for (int i = 0; i < Form->BandCheckList->count(); ++i)
        in.BandItems << Form->BandCheckList->item(i)->text();
    for (int i = 0; i < Form->ModeCheckList->count(); ++i)
        in.ModeItems << Form->ModeCheckList->item(i)->text();
    in.ConfirmationBoxes = 1;  // Paper only
    const TAwardQueryResult r = OpenAwardQuery(in);
    TAwardTableOptions o;
    // Has to agree with ConfirmationBoxes above: the query and the table builder each receive the
    // choice of boxes separately.
    o.Boxes = 1;
    const TAwardTable t = BuildAwardTable(r, o);
    ASSERT_EQ(Form->Table().Rows.size(), t.Rows.size());
    // The sizes must be equal before the loop, which uses one index for both arrays.
    ASSERT_EQ(Form->Table().Cells.size(), t.Cells.size());
    for (size_t i = 0; i < t.Cells.size(); ++i)
        ASSERT_EQ(Form->Table().Cells[i].CfmWkdValue, t.Cells[i].CfmWkdValue) << i;
    EXPECT_EQ(Form->TotalText->text(), t.TotalText);
}

// --- The QSOs behind a cell ---------------------------------------------------------------

struct QSOListCase {
    const char* Name;
    QString Field;
    QStringList Values;
    int GridRow;  // -1: header click
    // Counts data columns only, so 0 is the first band. CellDoubleClick counts the criteria column
    // as well, and there 0 is the criteria.
    int Column;   // -1: criteria
    // The naive filter over the test QSOs.
    std::function<bool(const TTestQso&, const QString& value)> Match;
};

TEST_F(AwardWindowFixture, DoubleClickListsExactlyTheQSOsOfTheCell)
{
    std::vector<TTestQso> qsos;
    auto add = [&](const QString& call, const QString& loc, int waz, const QString& user1, const QString& band) {
        TTestQso q;
        q.Call = call;
        q.WWLoc = loc;
        q.WAZ = waz;
        q.User1 = user1;
        q.BandADIF = band;
        q.Country = "DL";
        qsos.push_back(q);
    };
    // The values are chosen to tell the rules apart: a locator in small letters, one of four
    // characters only, a neighbour sharing just its first two (JO63), and zones below ten, which
    // the award writes with a leading zero. One user value contains another: "a#b" must find A1
    // but not A4.
    add("A1", "JO62AA", 14, "a#b", "20M");
    add("A2", "jo62bb", 14, "a&b", "40M");
    add("A3", "JO63AA", 5, "O'Neil", "20M");
    add("A4", "KO85AA", 7, "a#b&c'", "20M");
    add("A5", "JO62", 40, "x", "20M");
    Qsos(qsos);

    // Runs a cell's command as a list would. BandModeCommandText builds the full statement around
    // the condition and has parameters of its own, so both sets are joined before binding.
    auto run = [&](const TAwardQSOCommand& cmd) {
        TBandModeCommand c = BandModeCommandText(cmd.Sql, 0, "Main", TDatePeriod());
        for (auto it = cmd.Params.cbegin(); it != cmd.Params.cend(); ++it)
            c.Params.insert(it.key(), it.value());
        TZrQuery q(Log->C());
        q.SetSQL(c.Sql);
        for (auto it = c.Params.cbegin(); it != c.Params.cend(); ++it)
            q.Bind(it.key(), it.value());
        q.Exec();
        // A set ignores order and repeats: the test is about which calls are found, not how often
        // a row is returned.
        std::set<QString> calls;
        while (q.Next())
            calls.insert(q.Value(QStringLiteral("Call")).toString());
        return calls;
    };
    // The expectations come from plain C++ filters, independent of the SQL. For JO62 on 20M they
    // give A1 and A5, as A2 is on 40M. The header click on zones 14, 05 and 07 gives A1 to A4 and
    // leaves out A5 in zone 40.
    const std::vector<QSOListCase> cases = {
        {"WAZ row compares the zone's number", "WAZ", {"14", "05"}, 1, -1,
         [](const TTestQso& q, const QString& v) { return q.WAZ.toInt() == v.toInt(); }},
        {"WAZ header click", "WAZ", {"14", "05", "07"}, -1, -1,
         [](const TTestQso& q, const QString&) { return QList<int>{14, 5, 7}.contains(q.WAZ.toInt()); }},
        {"WWLoc by four characters", "WWLoc", {"JO62", "KO85"}, 0, -1,
         [](const TTestQso& q, const QString& v) { return q.WWLoc.left(4).compare(v, Qt::CaseInsensitive) == 0; }},
        {"WWLoc cell on one band (20M)", "WWLoc", {"JO62"}, 0, 0,
         [](const TTestQso& q, const QString& v) { return q.WWLoc.left(4).compare(v, Qt::CaseInsensitive) == 0 && q.BandADIF == "20M"; }},
        {"BigWWLoc by two", "BigWWLoc", {"JO"}, 0, -1,
         [](const TTestQso& q, const QString& v) { return q.WWLoc.left(2).compare(v, Qt::CaseInsensitive) == 0; }},
        {"User value with # (20M)", "User1", {"a#b"}, 0, 0, [](const TTestQso& q, const QString& v) { return q.User1 == v && q.BandADIF == "20M"; }},
        {"User value with &", "User1", {"a&b"}, 0, -1, [](const TTestQso& q, const QString& v) { return q.User1 == v; }},
        {"User value with '", "User1", {"O'Neil"}, 0, -1, [](const TTestQso& q, const QString& v) { return q.User1 == v; }},
        {"User value with all three", "User1", {"a#b&c'"}, 0, -1, [](const TTestQso& q, const QString& v) { return q.User1 == v; }},
    };
    for (const QSOListCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store("List", c.Field, c.Values);
        TAwardQueryInput in;
        in.AwardsBaseFile = AwardsBaseFileName();
        in.LogDatabaseFile = Log->Path;
        in.AwardName = "List";
        in.SelectedLogs = {"Main"};
        // The columns follow this order, so column 0 in the cases is 20M, unlike in the window,
        // where 40M comes first.
        in.BandItems = {"20M", "40M"};
        in.ModeItems = {"CW"};
        const TAwardQueryResult r = OpenAwardQuery(in);
        const TAwardTable t = BuildAwardTable(r, {});
        TAwardQSOClick click;
        click.GridRow = c.GridRow;
        click.Column = c.Column;
        const TAwardQSOCommand cmd = AwardQSOCommand(r, t, click, TDatePeriod());
        // An empty command means there is nothing to list, so here it would be a failure.
        ASSERT_FALSE(cmd.Sql.isEmpty());
        EXPECT_FALSE(cmd.Sql.contains('\'')) << "values are bound: " << cmd.Sql.toStdString();
        std::set<QString> expected;
        // Goes through the table's row index to the query's rows, so the expected value fits the
        // clicked row whatever order the rows are in. A header click has no row; its filter
        // ignores the value.
        const QString value = c.GridRow >= 0 ? r.Rows[t.Rows[size_t(c.GridRow)]].Criteria[0] : QString();
        for (const TTestQso& q : qsos)
            if (c.Match(q, value))
                expected.insert(q.Call);
        EXPECT_EQ(run(cmd), expected);
    }

    // A header click on the 32,400-row WWLoc award: one bound list.
    Store("Squares", "WWLoc", AwardFirstCandidates("WWLoc", nullptr));
    TAwardQueryInput in;
    in.AwardsBaseFile = AwardsBaseFileName();
    in.LogDatabaseFile = Log->Path;
    in.AwardName = "Squares";
    in.SelectedLogs = {"Main"};
    in.BandItems = {"20M", "40M"};
    in.ModeItems = {"CW"};
    const TAwardQueryResult r = OpenAwardQuery(in);
    // All locator squares: 18 x 18 letter pairs times 10 x 10 digit pairs make 32,400. The default
    // click used next is a header click, and each test QSO lies in one of these squares.
    ASSERT_EQ(r.Rows.size(), 32400u);
    const TAwardTable t = BuildAwardTable(r, {});
    EXPECT_EQ(run(AwardQSOCommand(r, t, {}, TDatePeriod())), std::set<QString>({"A1", "A2", "A3", "A4", "A5"}));
    // An empty cell shows nothing.
    TAwardQSOClick empty;
    empty.GridRow = 0;  // AA00
    empty.Column = 0;
    EXPECT_TRUE(AwardQSOCommand(r, t, empty, TDatePeriod()).Sql.isEmpty());
}

TEST_F(AwardWindowFixture, DoubleClickOpensTheQSOList)
{
    Store("Countries", "Country", {"DL", "F"});
    Qsos({Qso("DL", "20M", "CW"), Qso("DL", "40M", "CW"), Qso("F", "20M", "CW")});
    std::unique_ptr<TQSOForBandModeForm> list;
    // The list is made when the window first asks for it, so a list that exists after the double
    // click proves that the hook was called. The test keeps ownership; the window receives a plain
    // pointer.
    AwardWindowHooks().ShowQSOForBandMode = [&]() -> TPrevQSOForm* {
        if (!list)
            list = std::make_unique<TQSOForBandModeForm>(*Log->Module);
        return list.get();
    };
    Open("Countries");
    Check(Form->BandCheckList, {"20M", "40M"});
    Rebuild();
    // Column 0 is the criteria and 1 is 40M, which makes 20M column 2.
    Form->CellDoubleClick(Form->AwardResultGrid, 0, 2);  // DL on 20M
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Frames().size(), 1u);
    EXPECT_EQ(list->Frames()[0]->PrevQSODataSet().RecordCount(), 1);
    EXPECT_TRUE(RecordedMessages().empty());
    Form->CellDoubleClick(Form->AwardResultGrid, 0, 0);  // DL on any band
    EXPECT_EQ(list->Frames()[0]->PrevQSODataSet().RecordCount(), 2);
    // The first cell of the total grid stands for all rows and bands. It shows 2 worked countries,
    // but the list holds their 3 QSOs.
    Form->CellDoubleClick(Form->WkdGrid, 0, 0);  // every row
    EXPECT_EQ(list->Frames()[0]->PrevQSODataSet().RecordCount(), 3);
    // Hints over the bottom grids.
    EXPECT_EQ(Form->CellHint(Form->WkdGrid, 0, 0), "Total Worked");
    // Column 0 is the total here, so 20M is column 2, after 40M.
    EXPECT_EQ(Form->CellHint(Form->CfmGrid, 0, 2), "20M Confirmed");
}

// --- Export -------------------------------------------------------------------------------

TEST_F(AwardWindowFixture, CsvExportAgainstHandBytes)
{
    Store("Two", "Country", {"DL", "F"});
    Qsos({Qso("DL", "20M", "CW", ReceivedPaper), Qso("F", "40M", "SSB")});
    Open("Two");
    Check(Form->BandCheckList, {"20M", "40M"});
    Check(Form->ModeCheckList, {"CW", "SSB"});
    Rebuild();
    // The band plan lists 40M before 20M.
    const QByteArray expected = "Country;40M;20M;Country;CW;SSB;\r\n"
                                "DL;;Cfm;DL;Cfm;;\r\n"
                                "F;Wkd;;F;;Wkd;\r\n"
                                "1/2;0/1;1/1;1/1;0/1;\r\n";
    QTemporaryDir dir;
    // Uses EXPECT because a lambda that returns a value cannot contain ASSERT, which returns
    // without one.
    auto exported = [&](const QString& name) {
        const QString file = dir.filePath(name);
        EXPECT_TRUE(Form->ExportCsv(file));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    // The last line gives confirmed/worked: 1/2 overall, 0/1 on 40M, 1/1 on 20M, then 1/1 for CW
    // and 0/1 for SSB. It has no entry for the repeated criteria column, so it is one field
    // shorter than the lines above.
    EXPECT_EQ(exported("a.csv"), expected);
    // By modes in the window: bands still come first.
    Form->TransformGroup->SetItemIndex(1);
    Rebuild();
    EXPECT_EQ(exported("b.csv"), expected);
    // "At all" hides DL in the window, not in the export.
    Click(Form->ShowOnlyNOTCfmQSOAtAllCheckBox);
    EXPECT_EQ(Form->Table().Rows.size(), 1u);
    EXPECT_EQ(exported("c.csv"), expected);
    EXPECT_TRUE(RecordedMessages().empty());

    // Break: no file, and an old one stays whole.
    TAwardQueryInput in;
    in.AwardsBaseFile = AwardsBaseFileName();
    in.LogDatabaseFile = Log->Path;
    in.AwardName = "Two";
    in.SelectedLogs = {"Main"};
    in.BandItems = {"20M", "40M"};
    in.ModeItems = {"CW", "SSB"};
    const TAwardQueryResult bands = OpenAwardQuery(in);
    // The same input is run a second time by modes. The export sets both results side by side, so
    // their rows have to correspond.
    in.ByBands = false;
    const TAwardQueryResult modes = OpenAwardQuery(in);
    const TAwardExport table = BuildAwardExport(bands, modes, false, 1);
    // The callback says whether to go on: true while nothing is done, false from the first step.
    // The writers thus stop partway, return false and must leave no partial file behind.
    auto breakAt = [](int done, int) { return done < 1; };
    EXPECT_FALSE(WriteAwardCsv(table, dir.filePath("new.csv"), breakAt));
    EXPECT_FALSE(QFile::exists(dir.filePath("new.csv")));
    EXPECT_FALSE(WriteAwardCsv(table, dir.filePath("a.csv"), breakAt));
    QFile old(dir.filePath("a.csv"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), expected);
    EXPECT_FALSE(WriteAwardWorkbook(table, dir.filePath("new.xlsx"), {1, 2, 3}, breakAt));
    EXPECT_FALSE(QFile::exists(dir.filePath("new.xlsx")));
    // Rows that do not match one to one are refused.
    TAwardQueryResult shorter = modes;
    // Leaves one row by modes against two by bands. Joining them would put the modes of one
    // country next to the bands of another or run past the end, so an exception is expected.
    shorter.Rows.pop_back();
    EXPECT_THROW(BuildAwardExport(bands, shorter, false, 1), EZrException);
}

TEST_F(AwardWindowFixture, WorkbookReadBackWithFillsAndBold)
{
    StatColors().Stat_CfmColor = 0x0000FF;   // red
    StatColors().Stat_SentColor = 0x00FF00;  // green
    StatColors().Stat_WkdColor = 0xFF0000;   // blue
    Store("Two", "Country", {"DL", "F", "G"});
    Qsos({Qso("DL", "20M", "CW", ReceivedPaper), Qso("F", "40M", "SSB", SentPaper), Qso("G", "20M", "SSB")});
    Open("Two");
    Check(Form->BandCheckList, {"20M", "40M"});
    Check(Form->ModeCheckList, {"CW", "SSB"});
    Rebuild();
    QTemporaryDir dir;
    const QString book = dir.filePath("award.xlsx");
    ASSERT_TRUE(Form->ExportWorkbook(book));
    // The fills are in the file by now, so the global colours can go back to their defaults.
    StatColors() = TStatColors();

    TXlsxReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(book, error)) << error.toStdString();
    std::vector<QStringList> rows;
    // The callback returns true to go on to the next row. Cells are numbered from 1, so 1 to 6
    // cover both halves: criteria and two bands, criteria and two modes.
    ASSERT_TRUE(reader.ReadRows(
        [&](int, const TXlsxRow& cells, int) {
            QStringList r;
            for (int c = 1; c <= 6; ++c)
                r << TXlsxReader::CellText(cells.Cell(c));
            rows.push_back(r);
            return true;
        },
        error));
    // The header, three countries and the totals.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], QStringList({"Country", "40M", "20M", "Country", "CW", "SSB"}));
    EXPECT_EQ(rows[1], QStringList({"DL", "", "Cfm", "DL", "Cfm", ""}));
    EXPECT_EQ(rows[2], QStringList({"F", "Snt", "", "F", "", "Snt"}));
    // The totals under their columns; none under the modes' criteria.
    EXPECT_EQ(rows[4], QStringList({"1/3", "0/1", "1/2", "", "1/1", "0/2"}));

    // A second, independent reader checks the formatting, which the text comparison above does not
    // cover. C2 is DL confirmed on 20M, B3 is F sent on 40M, F4 is G worked in SSB, B2 is an empty
    // cell and A2 a criteria cell.
    const QString script =
        "import openpyxl, sys\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "def fill(c):\n"
        "    f = ws[c].fill\n"
        "    return f.fgColor.rgb if f.fill_type == 'solid' else 'none'\n"
        "print(ws['A1'].font.b, ws['A2'].font.b, ws['C2'].font.b, ws['A5'].font.b, ws['B5'].font.b)\n"
        "print(fill('C2'), fill('B3'), fill('F4'), fill('B2'), fill('A2'))\n"
        "print(ws['C2'].alignment.horizontal, ws['C2'].number_format)\n";
    QProcess python;
    // With -c the first argument after the script is sys.argv[1], so the path of the workbook
    // needs no quoting inside the script.
    python.start(QStringLiteral(KAVRO_DEBIAN_PYTHON), {"-c", script, book});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    // Makes sure that the three lines exist before they are indexed.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "True True False True True");
    // openpyxl gives the colour as alpha, red, green, blue. Red, set above as 0x0000FF, therefore
    // reads FFFF0000.
    EXPECT_EQ(lines[1], "FFFF0000 FF00FF00 FF0000FF none none");
    // "@" is the spreadsheet's text format, which keeps the cell's content as text.
    EXPECT_EQ(lines[2], "center @");
}

// --- The editor -------------------------------------------------------------------------------

struct AwardEditorFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString AwardsFile;
    std::unique_ptr<TCreateAwardForm> Form;

    void SetUp() override
    {
        AwardsFile = Dir.path() + "/AwardsBase.mdb";
        // The form gets no parent, so the fixture is its only owner.
        Form = std::make_unique<TCreateAwardForm>(nullptr, AwardsFile);
        ClearRecordedMessages();
    }
    // Releases the form, and the awards database it works on, before the temporary folder is
    // removed along with Dir.
    void TearDown() override { Form.reset(); }
    void ChooseField(int level, const QString& field)
    {
        QComboBox* box = Form->Levels[level].FieldBox;
        // A text that is not in the box gives -1, which clears the choice. FieldChanged is called
        // explicitly, so the test does not depend on which signal of the box the form listens to.
        box->setCurrentIndex(box->findText(field));
        Form->FieldChanged(level);
    }
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        // Opened without the Text flag, so CR LF is written exactly as given. The file is closed
        // when f goes out of scope, before the caller loads it.
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString LastMessage() const
    {
        // A copy of the list, which is empty if no box was shown since the last clear; the result
        // is then an empty string.
        const auto m = RecordedMessages();
        return m.empty() ? QString() : Text(m.back());
    }
};

TEST_F(AwardEditorFixture, SaveChecksInOrder)
{
    struct Step {
        std::function<void()> Do;
        const char* Message;
    };
    // The steps build on one another in the same form. Each one repairs what the message before
    // complained about and so reaches the next check, which makes their order part of the test.
    const std::vector<Step> steps = {
        {[] {}, "First criteria not presend!"},
        {[&] {
             ChooseField(0, "WAZ");
         },
         "Select value for first criteria!"},
        {[&] {
             Form->SetAllUsed(0, true);
             Form->UseSecondCheckBox->setChecked(true);
             Form->UseSecondChanged();
         },
         "Second criteria not presend!"},
        {[&] {
             ChooseField(1, "User1");
             Form->LoadLevelFromFile(1, WriteFile("second.txt", "01,a\r\n"));
         },
         "Select value for second criteria!"},
        {[&] {
             Form->SetAllUsed(1, true);
             Form->UseThridCheckBox->setChecked(true);
             Form->UseThridChanged();
         },
         "Thrid criteria not presend!"},
        {[&] {
             ChooseField(2, "User2");
             Form->LoadLevelFromFile(2, WriteFile("third.txt", "01,a,b\r\n"));
         },
         "Select value for thrid criteria!"},
        {[&] { Form->SetAllUsed(2, true); }, "Name of award not presend!"},
    };
    for (const Step& s : steps) {
        s.Do();
        // Cleared after the step, so that LastMessage can only find a box shown by SaveAwardData.
        ClearRecordedMessages();
        EXPECT_FALSE(Form->SaveAwardData());
        EXPECT_EQ(LastMessage(), s.Message);
    }
    Form->AwardNameEdit->setText("Zones");
    ClearRecordedMessages();
    EXPECT_TRUE(Form->SaveAwardData()) << LastMessage().toStdString();
    // All offered zones are marked as used, but only 01 has entries on the second and third
    // levels. The stored award is therefore the single complete row 01, a, b.
    TAwardDef def;
    ASSERT_TRUE(Form->Awards().ReadAward("Zones", def));
    EXPECT_EQ(def.ThridField, "User2");
    EXPECT_EQ(Form->Awards().ReadAwardRows("Zones"), std::vector<TAwardRow>({{"01", "a", "b"}}));
    // The second level field State needs Country first.
    ChooseField(1, "State");
    EXPECT_EQ(LastMessage(), "First criteria must be COUNTRY!");
    // The choice is refused because the first level is still WAZ, and the box goes back to its
    // first entry.
    EXPECT_EQ(Form->Levels[1].FieldBox->currentIndex(), 0);
}

TEST_F(AwardEditorFixture, LoadFromTextFileCommaRules)
{
    // Level 0 takes the whole trimmed line as its value, level 1 splits at the first comma and
    // level 2 at the first two. "UA,16, 05" thus becomes "UA,16, 05", then UA with "16, 05", then
    // UA, 16, 05. The blank line adds nothing.
    const QByteArray lines = " DL \r\n,lead\r\nUA , 16\r\nUA,16, 05 \r\n\r\n";
    const QString file = WriteFile("level.txt", lines);
    Form->LoadLevelFromFile(0, file);
    Form->LoadLevelFromFile(1, file);
    Form->LoadLevelFromFile(2, file);
    auto texts = [&](int level) {
        QStringList out;
        // Written as first|second|value, with "+" if the row is used. No expected text has a "+",
        // so loaded rows start out unused.
        for (const auto& r : Form->LevelRows(level))
            out << r.First + "|" + r.Second + "|" + r.Value + (r.Use ? "+" : "");
        // Sorted so that the order of loading does not matter. "|" sorts after capital letters,
        // which is why the rows starting with UA are expected first.
        out.sort();
        return out;
    };
    EXPECT_EQ(texts(0), QStringList({"||,lead", "||DL", "||UA , 16", "||UA,16, 05"}));
    // A "," at the first character does not split.
    EXPECT_EQ(texts(1), QStringList({"UA||16", "UA||16, 05", "||,lead", "||DL"}));
    EXPECT_EQ(texts(2), QStringList({"UA|16|05", "UA||16", "||,lead", "||DL"}));
}

TEST_F(AwardEditorFixture, ThreeLevelRoundTripPadsTheDistrict)
{
    // The first line names the fields of the levels. Without a name inside, the award is called
    // after the file, UAC. The county 5 has one digit, to show that it is padded to 05.
    const QString file = WriteFile("UAC.txt", "Country;State;County\r\nUA;16;5\r\nUA;16\r\nUA;17;12\r\n");
    Form->LoadAward(true, file);
    // The row without its county is reported and skipped; the next still loads.
    const auto messages = RecordedMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Text(messages[0]), "Error in GetCriteria:\r\nUA;16");
    EXPECT_EQ(messages[0].Caption, "Error");
    EXPECT_EQ(Form->AwardNameEdit->text(), "UAC");
    EXPECT_TRUE(Form->UseSecondCheckBox->isChecked());
    EXPECT_TRUE(Form->UseThridCheckBox->isChecked());
    EXPECT_EQ(Form->UsedRows(), std::vector<TAwardRow>({{"UA", "16", "05"}, {"UA", "17", "12"}}));
    ClearRecordedMessages();
    ASSERT_TRUE(Form->SaveAwardData()) << LastMessage().toStdString();
    EXPECT_EQ(Form->Awards().ReadAwardRows("UAC"), std::vector<TAwardRow>({{"UA", "16", "05"}, {"UA", "17", "12"}}));
    // Exported, the file has the header and the rows, CR LF.
    ASSERT_TRUE(Form->ExportAward(Dir.filePath("out.txt")));
    QFile out(Dir.filePath("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The export is made from the stored award, so the padded 05 appears and the row that was
    // skipped does not.
    EXPECT_EQ(out.readAll(), "Country;State;County\r\nUA;16;05\r\nUA;17;12\r\n");
    // Read back from the list.
    Form->AwardsList->setCurrentRow(Form->AwardsList->row(Form->AwardsList->findItems("UAC", Qt::MatchExactly).value(0)));
    Form->LoadAward(false);
    EXPECT_EQ(Form->UsedRows(), std::vector<TAwardRow>({{"UA", "16", "05"}, {"UA", "17", "12"}}));
}

TEST_F(AwardEditorFixture, RewriteCancelAndFailingStoreKeepTheOldAward)
{
    TAwardDef old;
    old.AwardName = "Zones";
    old.FirstField = "WAZ";
    Form->Awards().StoreAward(old, TestAwardRows({"01", "02"}));
    // The award was stored directly in the database, past the form, so its list has to be filled
    // again.
    Form->RefillAwardList();
    ChooseField(0, "WAZ");
    Form->SetAllUsed(0, true);
    Form->AwardNameEdit->setText("Zones");
    // The name already exists, so saving asks before it overwrites. The answer must be queued
    // before the call, which waits for it.
    QueueMsgAnswer(IDCANCEL);
    EXPECT_FALSE(Form->SaveAwardData());
    EXPECT_EQ(LastMessage(), "Can't make award!");
    EXPECT_EQ(Form->Awards().AwardRowCount("Zones"), 2);

    // A store failing midway (the list row is refused) keeps the old award.
    Form->Awards().Connection().Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON AwardsList BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ClearRecordedMessages();
    // This time the question is answered with OK, so the save goes on until the trigger aborts its
    // insert into AwardsList.
    QueueMsgAnswer(IDOK);
    EXPECT_FALSE(Form->SaveAwardData());
    const auto messages = RecordedMessages();
    // At least the question, the database error and the final message; this also keeps the index
    // size() - 2 in range.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_TRUE(Text(messages[messages.size() - 2]).startsWith("FirstCriteriaTable error!"));
    EXPECT_EQ(Text(messages.back()), "Can't make award!");
    // The old rows 01 and 02 are still complete, although the failure came after the replacement
    // had been agreed to.
    EXPECT_EQ(Form->Awards().ReadAwardRows("Zones"), TestAwardRows({"01", "02"}));
}

TEST_F(AwardEditorFixture, DashTypedInTheNameBecomesUnderscore)
{
    Form->AwardNameEdit->setFocus();
    // Sends real key events one character at a time, so the edit's handling of typed keys takes
    // part, which setText would bypass.
    QTest::keyClicks(Form->AwardNameEdit, "RDA-2");
    EXPECT_EQ(Form->AwardNameEdit->text(), "RDA_2");
}

}  // namespace
