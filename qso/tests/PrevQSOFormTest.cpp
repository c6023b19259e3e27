// The previous-QSOs window on a real log with two log tables: the matching
// rules through the search of a frame, the search timing (short calls clear,
// the newest call wins, a terminated search stops), one frame per log, the
// web addresses and the band/mode lists' commands.
#include "qso/prevqso/PrevQSOForm.h"
#include "Utils/station/ProgramServices.h"
#include "controls/VirtualKeys.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "qso/call/ActiveCall.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/grid/LogGridPaint.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "qso/grid/LogGridSql.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/DatePeriod.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// One call for each way a rule can match or miss: UA3ABC alone, with a suffix, with a prefix, as
// the start of a longer call and inside one, next to the near miss RA3ABC and the bare UA3. Adding
// a call here changes the expected sets and counts in the tests below.
const char* const PrevQSOTestCalls[] = {"UA3ABC", "UA3ABC/MM", "3D2/UA3ABC", "RA3ABC", "UA3XYZ", "UA3", "DL1ABC", "UA3ABCD", "K1UA3ABC"};

// Main gets one 20M CW QSO for each test call, and Second gets a single 40M SSB QSO with UA3ABC.
// The current call and the hooks are global state, so they are set up afresh for each test and put
// back afterwards.
struct PrevQSOFixture : ::testing::Test {
    TWorkedLog Log;
    std::unique_ptr<TPrevQSOForm> Form;

    void SetUp() override
    {
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        InitLogFieldTable();
        Log.Module->CreateTable(QStringLiteral("Second"));
        double day = WorkedDay(2020, 1, 1);
        // Each call gets its own day: UA3ABC is on 1 January 2020, K1UA3ABC on the 9th, and the
        // QSO in Second on the 10th. The band/mode test counts on these dates.
        for (const char* call : PrevQSOTestCalls)
            Log.Qso(QString::fromLatin1(call), QStringLiteral("UA"), QStringLiteral("20M"), QStringLiteral("CW"), day++);
        Log.Qso(QStringLiteral("UA3ABC"), QStringLiteral("UA"), QStringLiteral("40M"), QStringLiteral("SSB"), day, false, {},
                QStringLiteral("Second"));
        Log.Open();
        CreateActiveCall();
        PrevQSOHooks() = TPrevQSOHooks();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The form goes first, while the hooks and the current call that it works with still
        // exist.
        Form.reset();
        PrevQSOHooks() = TPrevQSOHooks();
        FreeActiveCall();
    }
    // The calls a rule finds for a typed call, through the frame's search.
    QSet<QString> Found(const QString& call, uint8_t rule)
    {
        // Opens its own connection to the log file and runs the query there. The empty last
        // argument of the search means that nothing asks it to stop.
        TZrConnection c;
        c.Open(Log.Path);
        const std::vector<int64_t> keys =
            SearchPrevQSOKeys(c, OpenLogQuery(Log.Module.get(), QStringLiteral("Main"), call, rule, nullptr, false, QString()), {});
        QSet<QString> calls;
        // The search returns record keys only, so each one is looked up for its call. The set
        // makes the order of the hits irrelevant, and two QSOs with one call would count once.
        for (int64_t k : keys)
            calls << c.ExecuteScalar(QStringLiteral("SELECT Call FROM Main WHERE KeyField = :k"), {{"k", qint64(k)}}).toString();
        return calls;
    }
    void OpenForm(const QStringList& logs)
    {
        // The hook has to be in place before the form is built, since it says which logs get a
        // frame. The list is captured by value because the hook outlives this call.
        PrevQSOHooks().LogsForSearch = [logs] { return logs; };
        Form = std::make_unique<TPrevQSOForm>(*Log.Module);
        Form->resize(800, 600);
        Form->show();
        // Lets the pending show and layout events run, so the frames have their final heights.
        QApplication::processEvents();
    }
    // Types a call into the current call and starts the window's search.
    void Type(const QString& call)
    {
        // No events are processed here, so several calls typed in a row all arrive before the
        // search timer can fire.
        ActiveCall()->SetQSOEntryCall(call);
        Form->StartPrevQSOSearch();
    }
    bool WaitIdle(TPrevQSOFrame* f)
    {
        // Both conditions are needed: during the delay the timer is active but no search runs yet,
        // and during the search it is the other way round.
        return ProcessEventsUntil([f] { return !f->SearchTimer()->isActive() && !f->Searching(); }, 5000);
    }
    QSet<QString> ListedCalls(TPrevQSOFrame* f)
    {
        QSet<QString> calls;
        TZrDataSet& ds = f->PrevQSODataSet();
        // A closed list counts as empty, so a test that must tell the two apart checks Active
        // itself.
        if (!ds.Active())
            return calls;
        for (const TZrRecord& r : ds.ReadRecords(0, int(ds.RecordCount())))
            calls << r[ds.FieldIndex(QStringLiteral("Call"))].toString();
        return calls;
    }
};

TEST(PrevQSORules, SpotCallInAnEntryWindowTakesRuleZero)
{
    // Rule 0 replaces the menu's choice only when all three flags are set; with one of them off
    // the menu's rule stands. The last case shows that a menu value of 9 falls back to rule 3.
    struct Case {
        uint8_t menu;
        bool entry, spot, exact;
        uint8_t rule;
    } cases[] = {{3, true, true, true, 0},  {3, true, true, false, 3}, {4, true, false, true, 4},
                 {1, false, true, true, 1}, {2, true, true, true, 0},  {9, false, false, false, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(PrevQSOSearchRule(c.menu, c.entry, c.spot, c.exact), c.rule) << int(c.menu) << c.entry << c.spot << c.exact;
}

TEST(PrevQSORules, WebAddressesCarryTheCallEncoded)
{
    EXPECT_EQ(PrevQSOWebAddress(0, QStringLiteral("UA3ABC")), QStringLiteral("https://www.qrz.com/db/UA3ABC"));
    // The slash of a portable call becomes %2F, so the call stays one part of the path. For the
    // same reason "../admin" cannot climb to another page, and ?, & and # cannot start a query or
    // a fragment.
    EXPECT_EQ(PrevQSOWebAddress(1, QStringLiteral("3D2/UA3ABC")), QStringLiteral("https://www.qrz.ru/db/3D2%2FUA3ABC"));
    EXPECT_EQ(PrevQSOWebAddress(2, QStringLiteral("K1A?x=1&y#z")), QStringLiteral("https://www.hamqth.com/K1A%3Fx%3D1%26y%23z"));
    EXPECT_EQ(PrevQSOWebAddress(2, QStringLiteral("../admin")), QStringLiteral("https://www.hamqth.com/..%2Fadmin"));
}

TEST(PrevQSORules, BandModeCommandRenamesTheUsedPeriodParameters)
{
    // The log name stands here twice, once as a table and once inside a quoted string. Only the
    // first may be replaced; the string is data.
    const QString text = QStringLiteral("SELECT * FROM %LOGNAME% WHERE DateQSO >= :BeginDateQSO AND DateQSO <= :EndDateQSO AND Call <> '%LOGNAME%'");
    // The number 1 is appended to the parameter names, and the values are filed under the new
    // names, so text and parameters have to change together.
    const TBandModeCommand both = BandModeCommandText(text, 1, QStringLiteral("Second"), TDatePeriod(true, 40000, true, 41000));
    EXPECT_FALSE(both.WrongPeriod);
    EXPECT_EQ(both.Sql, QStringLiteral("SELECT * FROM [Second] WHERE DateQSO >= :BeginDateQSO1 AND DateQSO <= :EndDateQSO1 AND Call <> '%LOGNAME%'"));
    EXPECT_EQ(both.Params.value(QStringLiteral("BeginDateQSO1")).toDouble(), 40000);
    EXPECT_EQ(both.Params.value(QStringLiteral("EndDateQSO1")).toDouble(), 41000);

    // Only the start of the period is in use, so only its parameter is renamed. The space in
    // ":BeginDateQSO0 " and the word after ":EndDateQSO" make sure that the whole name was
    // compared.
    const TBandModeCommand from = BandModeCommandText(text, 0, QStringLiteral("Main"), TDatePeriod(true, 40000, false, 0));
    EXPECT_TRUE(from.Sql.contains(QStringLiteral(":BeginDateQSO0 ")));
    EXPECT_TRUE(from.Sql.contains(QStringLiteral(":EndDateQSO AND")));

    // The start 41000 lies after the end 40000: the flag is set, the names stay as they were and
    // no values are handed over.
    const TBandModeCommand wrong = BandModeCommandText(text, 2, QStringLiteral("Main"), TDatePeriod(true, 41000, true, 40000));
    EXPECT_TRUE(wrong.WrongPeriod);
    EXPECT_TRUE(wrong.Sql.contains(QStringLiteral(":BeginDateQSO AND")));
    EXPECT_TRUE(wrong.Params.isEmpty());
}

TEST_F(PrevQSOFixture, RulesFindTheirCalls)
{
    // Rule 3 ("From begin call"): UA3 and what begins with it, never RA3.
    EXPECT_EQ(Found(QStringLiteral("UA3"), 3),
              (QSet<QString>{"UA3ABC", "UA3ABC/MM", "UA3XYZ", "UA3", "UA3ABCD"}));
    // Rule 1: the home call of UA3ABC/P, with and between slashes.
    EXPECT_EQ(Found(QStringLiteral("UA3ABC/P"), 1), (QSet<QString>{"UA3ABC", "UA3ABC/MM", "3D2/UA3ABC"}));
    // Rule 0 takes the typed call as it is and wants an exact match, so UA3ABC/MM is left out.
    EXPECT_EQ(Found(QStringLiteral("UA3ABC"), 0), (QSet<QString>{"UA3ABC"}));
    // Rule 4 finds the typed text anywhere in a call, K1UA3ABC included.
    EXPECT_EQ(Found(QStringLiteral("UA3ABC"), 4), (QSet<QString>{"UA3ABC", "UA3ABC/MM", "3D2/UA3ABC", "UA3ABCD", "K1UA3ABC"}));
    // Rule 2 also looks anywhere, but for the home call: typed with /P it finds the same five as
    // rule 4 does for UA3ABC.
    EXPECT_EQ(Found(QStringLiteral("UA3ABC/P"), 2), (QSet<QString>{"UA3ABC", "UA3ABC/MM", "3D2/UA3ABC", "UA3ABCD", "K1UA3ABC"}));
    // Outside input stays a value: a quote or a wildcard-free injection finds nothing.
    EXPECT_TRUE(Found(QStringLiteral("UA3' OR '1'='1"), 0).isEmpty());
}

TEST_F(PrevQSOFixture, TerminatedSearchStops)
{
    TZrConnection& w = Log.C();
    // One transaction for all 3000 inserts, as a commit for each row would be slow. It must be
    // committed before the search, because another connection sees only committed rows.
    w.BeginTrans();
    TZrQuery q(w);
    q.SetSQL(QStringLiteral("INSERT INTO Main (Call, DateQSO) VALUES (:c, 40000)"));
    for (int i = 0; i < 3000; ++i) {
        q.Bind(QStringLiteral("c"), QStringLiteral("K%1XYZ").arg(i));
        q.Exec();
    }
    w.CommitTrans();
    TZrConnection c;
    c.Open(Log.Path);
    int asked = 0;
    // The callback counts its calls and answers yes from the first one on. The search must then
    // end with an exception and not return a partial list of keys.
    EXPECT_THROW(SearchPrevQSOKeys(c, OpenLogQuery(Log.Module.get(), QStringLiteral("Main"), QStringLiteral("ABC"), 4, nullptr, false, QString()),
                                   [&] { return ++asked > 0; }),
                 EZrException);
    EXPECT_GT(asked, 0);
}

TEST_F(PrevQSOFixture, TwoLogsGiveTwoFramesOfHalfTheHeight)
{
    OpenForm({QStringLiteral("Main"), QStringLiteral("Second")});
    ASSERT_EQ(Form->Frames().size(), 2u);
    // Integer division, so an odd panel height leaves one pixel over.
    const int half = Form->FormPanel()->height() / 2;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Form->Frames()[i]->height(), half);
        EXPECT_EQ(Form->Frames()[i]->objectName(), QStringLiteral("PrevQSOForm_%1").arg(i));
    }
    EXPECT_EQ(Form->Frames()[1]->ActiveLog(), QStringLiteral("Second"));
    // "Use filter" only in the frame of the active log.
    EXPECT_TRUE(Form->Frames()[0]->Action(QStringLiteral("UseFilterMenu"))->isVisible());
    EXPECT_FALSE(Form->Frames()[1]->Action(QStringLiteral("UseFilterMenu"))->isVisible());

    Type(QStringLiteral("UA3ABC"));
    for (TPrevQSOFrame* f : Form->Frames())
        ASSERT_TRUE(WaitIdle(f));
    // The window starts with rule 3, so 3D2/UA3ABC and K1UA3ABC, which only contain the call, are
    // missing.
    EXPECT_EQ(ListedCalls(Form->Frames()[0]), (QSet<QString>{"UA3ABC", "UA3ABC/MM", "UA3ABCD"}));
    EXPECT_EQ(ListedCalls(Form->Frames()[1]), (QSet<QString>{"UA3ABC"}));
    EXPECT_EQ(Form->Frames()[1]->PrevQSONamePanel()->text(), QStringLiteral("Log Second - QSOs (1 QSOs)"));
}

TEST_F(PrevQSOFixture, TwoCharactersClearAndTheNewestCallWins)
{
    OpenForm({QStringLiteral("Main")});
    TPrevQSOFrame* f = Form->Frames()[0];
    Type(QStringLiteral("UA3"));
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_EQ(f->CompletedSearches(), 1);
    EXPECT_EQ(ListedCalls(f).size(), 5);

    // Two characters are too few: the list closes at once, no timer starts, and the count of
    // completed searches stays at 1.
    Type(QStringLiteral("UA"));
    EXPECT_FALSE(f->SearchTimer()->isActive());
    EXPECT_FALSE(f->PrevQSODataSet().Active());
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_EQ(f->CompletedSearches(), 1);

    // Fast typing: each character within the timer's 100 ms; one search runs to the end.
    for (const char* call : {"UA3", "UA3A", "UA3AB", "UA3ABC"})
        Type(QString::fromLatin1(call));
    ASSERT_TRUE(WaitIdle(f));
    // Four typed calls add one search to the count, from 1 to 2, because each new call restarts
    // the delay.
    EXPECT_EQ(f->CompletedSearches(), 2);
    EXPECT_EQ(ListedCalls(f), (QSet<QString>{"UA3ABC", "UA3ABC/MM", "UA3ABCD"}));

    // A call typed while a search runs ends that one: the last call fills the list.
    Type(QStringLiteral("UA3X"));
    // A search this short may be over before the test sees it running, so a third completed search
    // is accepted as well.
    ASSERT_TRUE(ProcessEventsUntil([f] { return f->Searching() || f->CompletedSearches() == 3; }, 5000));
    Type(QStringLiteral("DL1A"));
    ASSERT_TRUE(WaitIdle(f));
    // The count is not checked here, since it depends on whether the UA3X search got to its end;
    // the final list does not.
    EXPECT_EQ(ListedCalls(f), (QSet<QString>{"DL1ABC"}));
    EXPECT_TRUE(RecordedMessages().empty());
}

// "Use filter" with a main filter of the operator's own SQL: the search
// thread runs it under the filter's bound; one grown slow (a QSO got a
// name) stops there and the frame says why, one that answers lists its QSOs.
TEST_F(PrevQSOFixture, UseFilterRunsTheFiltersSQLUnderItsBound)
{
    // Name IS NULL is now false for this QSO alone, so only its row makes SQLite evaluate the
    // EXISTS part of the filter.
    Log.C().Execute(QStringLiteral("UPDATE Main SET Name = 'Ivan' WHERE Call = 'UA3XYZ'"));
    TFilterData& filter = Log.Module->Filter.MainFilter;
    // The recursion counts up from 1 to 30 million, and x < 0 is never true, so EXISTS finds no
    // early hit and must go through all of it. That takes far longer than the 300 ms allowed
    // below.
    filter.FilterStr = QStringLiteral(
        "Name IS NULL OR EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000000) "
        "SELECT 1 FROM c WHERE x < 0)");
    filter.RunBound = TSqlRunBound{};
    filter.RunBound->TimeLimitMs = 300;
    // Break belongs to the main thread. The search has to run without calling it, and the
    // exception would show up as another message than the expected one.
    filter.RunBound->Break = [](int64_t) -> bool { throw std::logic_error("the main thread's Break asked on a worker"); };
    OpenForm({QStringLiteral("Main")});
    TPrevQSOFrame* f = Form->Frames()[0];
    f->Action(QStringLiteral("UseFilterMenu"))->setChecked(true);
    // Cleared after the menu item is ticked, so that just the messages of the search are counted.
    ClearRecordedMessages();
    Type(QStringLiteral("UA3"));
    ASSERT_TRUE(WaitIdle(f));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("PrevQSO window error!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QLatin1String("did not end"))) << RecordedMessages()[0].Text.toStdString();
    // A search stopped by its time limit does not count as completed.
    EXPECT_EQ(f->CompletedSearches(), 0);

    ClearRecordedMessages();
    // The next search has to pick up the changed text, still under the same limit. UA3XYZ would
    // fail this filter, but it does not begin with UA3A anyway.
    filter.FilterStr = QStringLiteral("Name IS NULL");
    Type(QStringLiteral("UA3A"));
    ASSERT_TRUE(WaitIdle(f));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(ListedCalls(f), (QSet<QString>{"UA3ABC", "UA3ABC/MM", "UA3ABCD"}));
}

// A title click that cannot open the list again (its log table is gone
// under it) closes the list and says why; nothing reaches Qt.
TEST_F(PrevQSOFixture, ATitleClickThatCannotOpenTheListSaysWhy)
{
    OpenForm({QStringLiteral("Main")});
    TPrevQSOFrame* f = Form->Frames()[0];
    Type(QStringLiteral("UA3"));
    ASSERT_TRUE(WaitIdle(f));
    ASSERT_EQ(ListedCalls(f).size(), 5);
    // The list is open and filled at this point, so only the reopening that a new sort order needs
    // can fail.
    Log.C().Execute(QStringLiteral("ALTER TABLE Main RENAME TO Gone"));
    ClearRecordedMessages();
    // The column index is read while the list is still open, before the click closes it.
    EXPECT_NO_THROW(f->TitleClick(f->PrevQSODataSet().FieldIndex(QStringLiteral("Call"))));
    EXPECT_FALSE(f->PrevQSODataSet().Active());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("PrevQSO window error!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QLatin1String("Main"))) << RecordedMessages()[0].Text.toStdString();
    // Gives the table its name back, so the fixture ends with the log it started with.
    Log.C().Execute(QStringLiteral("ALTER TABLE Gone RENAME TO Main"));
}

TEST_F(PrevQSOFixture, BandModeListOpensEachLogAndReportsAWrongPeriod)
{
    Form = std::make_unique<TQSOForBandModeForm>(*Log.Module);
    // The two kinds of window are registered apart: a band/mode window must not be taken for the
    // previous-QSOs window.
    EXPECT_EQ(QSOForBandModeForm(), Form.get());
    EXPECT_EQ(PrevQSOForm(), nullptr);
    Form->CreateQSOForBandModeFrames({QStringLiteral("Main"), QStringLiteral("Second")},
                                     QStringLiteral("SELECT * FROM %LOGNAME% WHERE BandADIF = '20M' AND DateQSO >= :BeginDateQSO"),
                                     TDatePeriod(true, WorkedDay(2020, 1, 3), false, 0));
    ASSERT_EQ(Form->Frames().size(), 2u);
    // From 3 January on, 7 of the 9 QSOs in Main remain, as those of the 1st and 2nd fall out. The
    // one QSO in Second is on 40M and fails the band condition.
    EXPECT_EQ(Form->Frames()[0]->PrevQSODataSet().RecordCount(), 7);
    EXPECT_EQ(Form->Frames()[1]->PrevQSODataSet().RecordCount(), 0);
    EXPECT_FALSE(Form->Frames()[0]->Action(QStringLiteral("SelectLogsMenu"))->isVisible());
    // Band/mode lists never search by call.
    Type(QStringLiteral("UA3ABC"));
    EXPECT_FALSE(Form->Frames()[0]->SearchTimer()->isActive());

    ClearRecordedMessages();
    // The same form is filled a second time, now with a period whose start lies after its end.
    Form->CreateQSOForBandModeFrames({QStringLiteral("Main")}, QStringLiteral("SELECT * FROM %LOGNAME% WHERE DateQSO >= :BeginDateQSO"),
                                     TDatePeriod(true, 41000, true, 40000));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().front().Text.endsWith(QStringLiteral("FromDate > ToDate! Wrong time period!")));
    EXPECT_EQ(RecordedMessages().front().Caption, QStringLiteral("PrevQSO window error!"));
}

}  // namespace

TEST_F(PrevQSOFixture, DupeGreyingKeysAndPosition)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    // The hook hands out a local object by reference, so the form must be gone and the hook
    // cleared before this test returns.
    StationHooks().ViewIni = [&view] { return &view; };
    std::vector<int> forwarded;
    // Records each key that reaches the main window, turned back into a Qt key code. Returning
    // false says that the key was not used there.
    ProgramServices().MainKeyDown = [&forwarded](QObject*, uint16_t& key, TShiftState) {
        forwarded.push_back(int(VirtualKeyToQtKey(key).key()));
        return false;
    };
    OpenForm({QStringLiteral("Main")});
    TPrevQSOFrame* f = Form->Frames()[0];
    Type(QStringLiteral("UA3ABC"));
    ASSERT_TRUE(WaitIdle(f));

    // "Select dupe QSO" greys through the painter: the current call's rows.
    EXPECT_TRUE(f->GreyOut().Call.isEmpty());
    f->Action(QStringLiteral("SelectDupeQSOMenu"))->trigger();
    // The greying takes the call and the mode from the current call, not from the row under the
    // cursor.
    EXPECT_EQ(f->GreyOut().Call, QStringLiteral("UA3ABC"));
    EXPECT_EQ(f->GreyOut().Mode, ActiveCall()->Mode());
    Type(QStringLiteral("UA"));  // too short: nothing is greyed
    EXPECT_TRUE(f->GreyOut().Call.isEmpty());
    Type(QStringLiteral("UA3ABC"));
    ASSERT_TRUE(WaitIdle(f));
    // The menu item stayed ticked through the short call, so this second trigger switches it off.
    f->Action(QStringLiteral("SelectDupeQSOMenu"))->trigger();
    EXPECT_TRUE(f->GreyOut().Call.isEmpty());
    {
        TZrDataSet& ds = f->PrevQSODataSet();
        TLogCellFields fields;
        fields.Resolve(ds);
        const TCellGreyOut dupe{QStringLiteral("UA3ABC"), QStringLiteral("20M"), QStringLiteral("CW")};
        const QColor white(Qt::white);
        ASSERT_TRUE(ds.Locate(ds.Value(QStringLiteral("KeyField"))));
        // Paints the same cell with and without the grey-out values; white is given for both
        // colours, so a difference can come only from the greying.
        EXPECT_NE(GetLogGridCellParams(ds, fields, &ds.CurrentRecord(), 2, white, white, dupe),
                  GetLogGridCellParams(ds, fields, &ds.CurrentRecord(), 2, white, white, {}));
    }

    // Keys in the grid go to the main window; moving in the list stays.
    QTableView* grid = f->findChild<QTableView*>(QStringLiteral("PrevQSOGrid"));
    ASSERT_TRUE(grid);
    for (int key : {int(Qt::Key_F5), int(Qt::Key_Down), int(Qt::Key_A)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid, &press);
    }
    // Down is missing from the list because the grid uses it itself to move through the rows.
    EXPECT_EQ(forwarded, (std::vector<int>{Qt::Key_F5, Qt::Key_A}));

    // The window's place is kept through the form hook.
    Form->move(123, 45);
    // Destroying the form is what writes its position. The default of -1 in the reads below would
    // show up if nothing had been stored.
    Form.reset();
    EXPECT_EQ(view.ReadInteger(QStringLiteral("PrevQSOForm"), QStringLiteral("Left"), -1), 123);
    EXPECT_EQ(view.ReadInteger(QStringLiteral("PrevQSOForm"), QStringLiteral("Top"), -1), 45);
    ProgramServices().MainKeyDown = nullptr;
    StationHooks().ViewIni = nullptr;
}

TEST_F(PrevQSOFixture, HotKeySpaceTogglesSelectionInTheFramesLog)
{
    OpenForm({QStringLiteral("Main"), QStringLiteral("Second")});
    Type(QStringLiteral("UA3ABC"));
    for (TPrevQSOFrame* f : Form->Frames())
        ASSERT_TRUE(WaitIdle(f));
    TPrevQSOFrame* main = Form->Frames()[0];
    TPrevQSOFrame* second = Form->Frames()[1];
    QTableView* mainGrid = main->PrevQSOGrid();
    QTableView* secondGrid = second->PrevQSOGrid();
    // Asks the table itself and not the list, so the mark is seen only when it has really been
    // stored.
    auto selected = [this](const char* table, const QVariant& key) {
        return Log.C().ExecuteScalar(QStringLiteral("SELECT SelectField FROM %1 WHERE KeyField = :k").arg(QLatin1String(table)),
                                     {{"k", key}}).toBool();
    };

    // Not active: the window serves no hot key.
    {
        // Another window takes the focus, and the hot key is refused even though its sender lies
        // in a valid frame. The block closes that window again.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&other] { return other.isActiveWindow(); }, 2000));
        EXPECT_FALSE(PrevQSOHotKeys(secondGrid, 111));
    }
    Form->activateWindow();
    // Activation is up to the window system and arrives later as an event, hence the wait.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->isActiveWindow(); }, 2000));

    // Ids the frame has no command for are still served (the key is used);
    // senders outside its frames are not.
    struct TCase {
        const QObject* Sender;
        int Id;
        bool Served;
    };
    const QWidget outside;
    for (const TCase& c : {TCase{secondGrid, 101, true}, TCase{secondGrid, 110, true}, TCase{secondGrid, 115, true},
                           TCase{&outside, 111, false}, TCase{Form->FormPanel(), 111, false}})
        EXPECT_EQ(PrevQSOHotKeys(c.Sender, c.Id), c.Served) << c.Id;
    // The ids served above were swallowed without marking a QSO.
    EXPECT_EQ(Log.Rows("SelectField = True"), 0);

    // 111 in the second log's frame marks that log's QSO, with "Allowed edit
    // QSL status" unticked, and the list reloads.
    ASSERT_FALSE(second->Action(QStringLiteral("EditQSLStatusMenu"))->isChecked());
    // The key is taken before the hot key, because the reload may leave the list on another
    // record.
    const QVariant secondKey = second->PrevQSODataSet().Value(QStringLiteral("KeyField"));
    // Waiting for the count to pass this value shows that a reload took place; idleness alone
    // could be the state before it began.
    const int before = second->CompletedSearches();
    ClearRecordedMessages();
    // The sender is the grid's viewport, a child widget, so the frame has to be found through the
    // sender's parents.
    EXPECT_TRUE(PrevQSOHotKeys(secondGrid->viewport(), 111));
    EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].Text.toStdString();
    EXPECT_TRUE(selected("Second", secondKey));
    ASSERT_TRUE(ProcessEventsUntil([&] { return second->CompletedSearches() > before && !second->Searching(); }, 5000));
    EXPECT_EQ(Log.Rows("SelectField = True"), 0);  // the active log's table is untouched

    // In the active log's frame: the first row marked, then one row down;
    // again on that row marks the second QSO; on the first again unmarks it.
    main->PrevQSODataSet().First();
    const QVariant first = main->PrevQSODataSet().Value(QStringLiteral("KeyField"));
    int done = main->CompletedSearches();
    // The form passes the key to the frame that holds the sender; the call further down goes to
    // the frame directly.
    EXPECT_TRUE(Form->HotKeys(111, mainGrid));
    ASSERT_TRUE(ProcessEventsUntil([&] { return main->CompletedSearches() > done && !main->Searching(); }, 5000));
    EXPECT_TRUE(selected("Main", first));
    // Read after the reload, so it also shows that the move down survived the list being opened
    // again.
    const QVariant next = main->PrevQSODataSet().Value(QStringLiteral("KeyField"));
    EXPECT_NE(next, first);
    done = main->CompletedSearches();
    EXPECT_TRUE(main->HotKeys(111));
    ASSERT_TRUE(ProcessEventsUntil([&] { return main->CompletedSearches() > done && !main->Searching(); }, 5000));
    EXPECT_TRUE(selected("Main", next));
    // The cursor has moved on, so the first QSO is found again by its key before the mark is
    // toggled off.
    ASSERT_TRUE(main->PrevQSODataSet().Locate(first));
    main->HotKeys(111);
    EXPECT_FALSE(selected("Main", first));
    // Two QSOs were marked and one was unmarked, which leaves the second one.
    EXPECT_EQ(Log.Rows("SelectField = True"), 1);
}
