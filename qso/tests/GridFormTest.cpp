// The log grid window on a real generated 20,000-QSO log, its bulk
// operations on the selected QSOs, the call conditions and log query, the
// column layouts and the cell painting.
#include "qso/grid/GridColumns.h"
#include "Utils/station/ProgramServices.h"
#include "controls/VirtualKeys.h"
#include "qso/grid/GridForm.h"
#include "log/LogFields.h"
#include "qso/grid/CountryFlags.h"
#include "qso/grid/LogGridPaint.h"
#include "qso/grid/LogGridSql.h"
#include "qso/grid/AdvSForm.h"
#include "qso/grid/ExpandedSortForm.h"
#include "qso/grid/GridSettingsForm.h"
#include "qso/call/ActiveCall.h"
#include "qso/call/CallSignKey.h"
#include "log/LogTableModel.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/tests/SystemCountryFiles.h"
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QDateTime>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Several expectations are worked out from this number: 20000 rows over 50 calls give 400 QSOs per
// call, and four QSOs a day give 5000 days. Change it and the literal texts and record numbers in
// the tests must change with it.
constexpr int GridTestRows = 20000;

// The rows: call i cycles through 50 calls, dates one a day from 2000-01-01.
QString GridTestCall(int i) { return QStringLiteral("K%1AB").arg(i % 50); }

// The form works on the module that Log owns. Members are destroyed in reverse order, so Log is
// declared first and outlives the form, and TearDown drops the form explicitly before that. Tests
// may destroy or replace the form themselves.
struct GridFormFixture : ::testing::Test {
    TWorkedLog Log;
    std::unique_ptr<TGridForm> Form;
    // Day number of the first four QSOs. Row i falls on FirstDay + i / 4, so a test can turn a
    // date limit into a row count.
    double FirstDay = WorkedDay(2000, 1, 1);
    // Counts of the statistic rebuilds requested through the log hook, one counter per statistic
    // name. A test that checks them sets both to zero just before the step it measures.
    int Rebuilds = 0, DupeRebuilds = 0;

    void SetUp() override
    {
        InitLogFieldTable();
        TZrConnection& c = Log.C();
        // One transaction around the 20,000 inserts keeps the set-up quick, since the rows are
        // then committed together and not one at a time. The rows go in by rising i, and the tests
        // count on KeyField being i + 1, for example KeyField 77 for i = 76.
        c.BeginTrans();
        TZrQuery q(c);
        q.SetSQL(QStringLiteral("INSERT INTO Main (Call, DateQSO, TimeQSO, Mode, BandADIF, Name, Color) VALUES (:c, :d, :t, :m, '20M', 'N', 16777215)"));
        for (int i = 0; i < GridTestRows; ++i) {
            q.Bind(QStringLiteral("c"), GridTestCall(i));
            // The division is between integers, so four rows in a row share a day and the time
            // tells them apart. Row 5 gets FirstDay + 1 and the time 1 / 8 of a day, which is
            // 03:00; the four times are 00:00, 03:00, 06:00 and 09:00.
            q.Bind(QStringLiteral("d"), FirstDay + i / 4);
            q.Bind(QStringLiteral("t"), (i % 4) / 8.0);
            // Odd rows are CW and even rows SSB. As the calls repeat after 50 rows, an even
            // number, a call keeps one mode throughout: K11AB is CW in all its 400 rows. The
            // expanded sort test rests on this.
            q.Bind(QStringLiteral("m"), i % 2 ? QStringLiteral("CW") : QStringLiteral("SSB"));
            q.Exec();
        }
        c.CommitTrans();
        Log.Open();
        // The comparison yields 0 or 1, so a request raises the counter of its own name only.
        // Requests for other statistics are let through without being counted.
        LogHooks().RecalculateStatistic = [this](const QString& name) {
            Rebuilds += name == "CountryStatistic";
            DupeRebuilds += name == "DupeQSO";
        };
        Form = std::make_unique<TGridForm>(*Log.Module);
        // Replaces the form's question whether it is active, so that range marking does not depend
        // on which window the desktop has really activated. The shift-click test swaps this
        // function to play both answers.
        Form->IsActive = [] { return true; };
        Form->resize(900, 500);
        Form->show();
        QApplication::processEvents();
        // Messages recorded while the log was opened and the form built are dropped here, so a
        // test that counts messages sees its own.
        ClearRecordedMessages();
    }
    // The form goes while the log module it refers to is still open. After a test that has already
    // reset the form this does nothing.
    void TearDown() override { Form.reset(); }
    TZrDataSet& DS() { return *Log.Module->LogDataSet; }
    // Counts marked QSOs with a query on the table and not through the form, so it proves that a
    // mark was really written to the log.
    int Selected() { return Log.Rows(QStringLiteral("SelectField = True")); }
};

TEST_F(GridFormFixture, OpensOnTheLastRowAndScrollsByRecordNumber)
{
    EXPECT_EQ(Form->StatusText(0), QStringLiteral("QSO № 20000 / Total QSO: 20000"));
    EXPECT_EQ(Form->GridLog()->currentIndex().row(), GridTestRows - 1);
    // The scroll bar runs in record numbers, not in pixels or view rows. Its maximum is the record
    // count and its value the current record, so at opening both are 20000.
    EXPECT_EQ(Form->GridLogVScrollBar()->maximum(), GridTestRows);
    EXPECT_EQ(Form->GridLogVScrollBar()->value(), GridTestRows);
    // A drag of the thumb to the middle.
    Form->GridLogVScrollBar()->setSliderPosition(10000);
    // Sends the action a drag of the thumb raises, which is what moves the data set. The position
    // was set on the line before because a slider action carries no position of its own.
    Form->GridLogVScrollBar()->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(DS().RecNo(), 10000);
    EXPECT_EQ(Form->StatusText(0), QStringLiteral("QSO № 10000 / Total QSO: 20000"));
    const int call = ColumnOfField(*Form->GridLog(), QStringLiteral("Call"));
    const QModelIndex shown = Form->GridLog()->currentIndex();
    // Record numbers start at 1 and model rows at 0, so record 10000 is row 9999. Its call is
    // number 9999 % 50 = 49, that is K49AB.
    EXPECT_EQ(shown.row(), 9999);
    EXPECT_EQ(shown.siblingAtColumn(call).data().toString(), GridTestCall(9999));
    // Pending layout and scrolling must be finished before the row's rectangle is compared with
    // the viewport; the values streamed below help to tell a wrong scroll range from a wrong
    // position.
    QApplication::processEvents();
    EXPECT_TRUE(Form->GridLog()->viewport()->rect().intersects(Form->GridLog()->visualRect(shown)))
        << Form->GridLog()->verticalScrollBar()->value() << " " << Form->GridLog()->verticalScrollBar()->maximum() << " "
        << Form->GridLog()->visualRect(shown).y() << " " << Form->GridLog()->viewport()->height();
    Form->GridLogVScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(DS().RecNo(), 10001);
    // The lowest position lands on record 1, since there is no record 0.
    Form->GridLogVScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(DS().RecNo(), 1);
    // The model holds pages only, never the whole log.
    EXPECT_LE(Form->Model()->rowCount(), GridTestRows);
}

TEST_F(GridFormFixture, SelectAllUnderADateFilterMarksOnlyTheFilteredQSOs)
{
    TFilterData& f = Log.Module->Filter.MainFilter;
    f.FilterStr = QStringLiteral("DateQSO >= :BeginDateQSO");
    // The limit is day 4000, whose first QSO is row 4000 * 4 = 16000. Rows 16000 to 19999 pass the
    // filter, which leaves 20000 - 16000 = 4000 QSOs to mark.
    f.Params = {TFilterParamData(QStringLiteral("BeginDateQSO"), TFieldType::ftDate, FirstDay + 4000)};
    // Setting the filter fields changes nothing by itself; the data set has to be reopened for the
    // view to take them over.
    Log.Module->LogDataSetOpenAndSort(false);
    Form->SetSelectionForAll(true);
    // The count covers the whole table, so a mark set outside the filter would make it larger than
    // 4000. The form's own count must agree with it.
    EXPECT_EQ(Selected(), GridTestRows - 16000);
    EXPECT_EQ(Form->CountSelectedQSO(), GridTestRows - 16000);
    Form->SetSelectionForAll(false);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(GridFormFixture, ShiftRangeMarksBothEndsBackwardsAndOnlyWhileActive)
{
    const QTableView* grid = Form->GridLog();
    // Scrolls the row into view first, because a row outside the viewport has no point that could
    // be clicked. The press goes to the viewport, the widget in which a table view receives its
    // mouse events, and carries the modifiers that separate a plain click from a range click.
    auto click = [&](int row, Qt::KeyboardModifiers mods) {
        const_cast<QTableView*>(grid)->scrollTo(grid->model()->index(row, 1));
        const QPoint p = grid->visualRect(grid->model()->index(row, 1)).center();
        QMouseEvent e(QEvent::MouseButtonPress, p, grid->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(grid->viewport(), &e);
    };
    const int end = GridTestRows - 1;
    click(end, Qt::NoModifier);
    // A plain click stores the record number of the clicked row as the start of a later range: row
    // 19999 gives 20000.
    EXPECT_EQ(Log.Module->BeginSelRecNo, GridTestRows);
    Form->IsActive = [] { return false; };
    // While the form is not active a shift-click marks nothing. It must also leave the stored
    // start alone, because the same click is repeated below and still has to reach back to record
    // 20000.
    click(end - 5, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), 0);
    Form->IsActive = [] { return true; };
    click(end - 5, Qt::ShiftModifier);
    // The click on row 19994 is record 19995, so the range runs backwards from 20000 to 19995.
    // Both ends count, which makes 6 QSOs and not 5.
    EXPECT_EQ(Selected(), 6);
    // Checks the two ends by key, as a range shifted by one record would also have six marks.
    EXPECT_EQ(Log.Rows(QStringLiteral("SelectField = True AND KeyField IN (%1, %2)").arg(GridTestRows).arg(GridTestRows - 5)), 2);
}

TEST_F(GridFormFixture, ToggleMarksAndMovesOn)
{
    DS().SetRecNo(5);
    // Command 111 toggles the mark of the current QSO and then steps to the next one, so repeated
    // use marks a run of QSOs. From record 5 the cursor ends on 6.
    Form->HotKeys(111);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(DS().RecNo(), 6);
}

TEST_F(GridFormFixture, SecondTitleClickFlipsTheOrder)
{
    const int call = ColumnOfField(*Form->GridLog(), QStringLiteral("Call"));
    Form->TitleClick(call);
    // Date and time follow the clicked field as further sort fields, which gives the 400 QSOs of
    // one call a fixed order among themselves.
    EXPECT_EQ(Log.Module->Sort.Fields, QStringList({"Call", "DateQSO", "TimeQSO"}));
    EXPECT_TRUE(Log.Module->Sort.Ascending);
    DS().First();
    // Calls sort as text: K0AB comes first because 0 is the lowest character after the K. In the
    // descending order below K9AB leads, ahead of K49AB, since 9 is compared with 4 and the length
    // plays no part.
    EXPECT_EQ(DS().Value(QStringLiteral("Call")).toString(), QStringLiteral("K0AB"));
    Form->TitleClick(call);
    EXPECT_FALSE(Log.Module->Sort.Ascending);
    DS().First();
    EXPECT_EQ(DS().Value(QStringLiteral("Call")).toString(), QStringLiteral("K9AB"));
    EXPECT_EQ(Form->Columns()->SortColumn, call);
}

TEST_F(GridFormFixture, UpdateSelectedFieldBindsByTypeAndChecksTheName)
{
    // The three marked QSOs get a date first, so that the empty value in the first case has
    // something to clear.
    Log.C().Execute(QStringLiteral("UPDATE Main SET SelectField = True, DateQSO_Off = 40000 WHERE KeyField <= 3"));
    // Each case writes the text and then tests it with an SQL condition. An empty text becomes
    // NULL in a date field but an empty string in a text field, numbers are stored as numbers, and
    // the quote and semicolon arrive as plain characters because the value is bound and not pasted
    // into the statement.
    struct Case {
        const char* field;
        QString value;
        const char* check;
    } cases[] = {
        {"DateQSO_Off", "", "DateQSO_Off IS NULL"},
        {"Name", "", "Name = ''"},
        {"Name", "O'Brien; DROP TABLE x", "Name = 'O''Brien; DROP TABLE x'"},
        {"WAZ", "14", "WAZ = 14"},
        {"Freq", "14.025", "Freq = 14.025"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Form->UpdateSelectedField(QString::fromLatin1(c.field), c.value, false, true)) << c.field;
        // The updates build on each other: the marks stay, so the condition must hold for the same
        // three QSOs after every case.
        EXPECT_EQ(Log.Rows(QStringLiteral("SelectField = True AND ") + QString::fromLatin1(c.check)), 3) << c.field << " " << c.check;
    }
    // With the third argument true the value is added to the present content instead of replacing
    // it. The name left by the third case therefore ends in a plus sign.
    EXPECT_TRUE(Form->UpdateSelectedField(QStringLiteral("Name"), QStringLiteral("+"), true, true));
    EXPECT_EQ(Log.Rows(QStringLiteral("Name = 'O''Brien; DROP TABLE x+'")), 3);
    // Not a log field, or no value of the type: an error and nothing written.
    ClearRecordedMessages();
    // A field name cannot be bound as a parameter and has to stand in the statement itself, so it
    // is accepted only if it is a field of the log. The text in this call would otherwise change a
    // second field.
    EXPECT_FALSE(Form->UpdateSelectedField(QStringLiteral("Name = 'x', Call"), QStringLiteral("y"), false, false));
    EXPECT_FALSE(Form->UpdateSelectedField(QStringLiteral("WAZ"), QStringLiteral("1 OR 1=1"), false, false));
    // Each of the two refusals reports one message and returns false; the WAZ values written
    // earlier must still be there.
    EXPECT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(Log.Rows(QStringLiteral("WAZ = 14")), 3);
    // Statistics.
    Rebuilds = DupeRebuilds = 0;
    // A new mode affects the country statistic, and one bulk update asks for one rebuild, however
    // many QSOs are marked.
    EXPECT_TRUE(Form->UpdateSelectedField(QStringLiteral("Mode"), QStringLiteral("FT8"), false, true));
    EXPECT_EQ(Rebuilds, 1);
    ClearRecordedMessages();
    // The answer has to be queued before the update, which asks its question while it runs.
    // Answering No skips the recalculation of the call data, but the new call itself is still
    // written, as the count of DL1ABC shows.
    QueueMsgAnswer(IDNO);
    EXPECT_TRUE(Form->UpdateSelectedField(QStringLiteral("Call"), QStringLiteral("DL1ABC"), false, true));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Recalculate call data?")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Warning!"));
    // The counter was cleared before the mode update, so this one request is the total for both
    // updates.
    EXPECT_EQ(DupeRebuilds, 1);
    EXPECT_EQ(Log.Rows(QStringLiteral("Call = 'DL1ABC'")), 3);
    // A condition true for each row counts the whole log: bulk updates must neither add nor lose
    // QSOs.
    EXPECT_EQ(Log.Rows(QStringLiteral("1 = 1")), GridTestRows);
}

TEST_F(GridFormFixture, QSLLabelsCountPerCall)
{
    Log.C().Execute(QStringLiteral("UPDATE Main SET SelectField = True, Call = 'AA1A' WHERE KeyField <= 5"));
    Log.C().Execute(QStringLiteral("UPDATE Main SET SelectField = True, Call = 'BB1B' WHERE KeyField IN (6, 7)"));
    // Labels are counted for each call by itself and rounded up. With three QSOs to a label, the
    // five of AA1A need 2 and the two of BB1B need 1, together 3. With one QSO to a label the next
    // line gets 5 + 2 = 7.
    EXPECT_EQ(CountQSLLabelsOfSelected(Log.C(), QStringLiteral("Main"), 3), 3);
    EXPECT_EQ(CountQSLLabelsOfSelected(Log.C(), QStringLiteral("Main"), 1), 7);
    // The status text is checked with the menu item ticked, and the call that follows brings it up
    // to date after the marks were written directly to the table.
    Form->Action(QStringLiteral("NumberSelectedQSOMenu"))->setChecked(true);
    Form->ShowCountSelectedQSO();
    EXPECT_EQ(Form->StatusText(1), QStringLiteral("Selected 7 QSOs"));
}

// A cell is editable by the two permissions of the menu: every cell with
// "Allowed edit in table", only the Yes/No fields with "Allowed edit QSL
// status", none without either.
TEST_F(GridFormFixture, CellsAreEditableByTheMenusPermissions)
{
    QTableView& grid = *Form->GridLog();
    const QModelIndex call = grid.model()->index(0, ColumnOfField(grid, QStringLiteral("Call")));
    const QModelIndex select = grid.model()->index(0, ColumnOfField(grid, QStringLiteral("SelectField")));
    ASSERT_TRUE(call.isValid());
    ASSERT_TRUE(select.isValid());
    // The last case repeats the first, so that permissions already given are also seen to be
    // withdrawn. Call stands for an ordinary field and SelectField for a Yes/No field.
    const struct {
        bool table, qsl, callEditable, selectEditable;
    } cases[] = {{false, false, false, false}, {false, true, false, true}, {true, false, true, true}, {true, true, true, true},
                 {false, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << ", QSL status " << c.qsl);
        Form->Action(QStringLiteral("AllowedEditInTableMenu"))->setChecked(c.table);
        Form->Action(QStringLiteral("AllowedEditQSLStatusMenu"))->setChecked(c.qsl);
        // The flags are asked anew from the same index in each round. A change of the menu ticks
        // must therefore act at once, without a new model or a reopened log.
        EXPECT_EQ(bool(call.flags() & Qt::ItemIsEditable), c.callEditable);
        EXPECT_EQ(bool(select.flags() & Qt::ItemIsEditable), c.selectEditable);
    }
}

TEST_F(GridFormFixture, GotoAndToggleGoThroughTheLogDataSet)
{
    // A second data set on the same connection plays another window's grid. It holds the single
    // QSO 77, and the key of its current record is what the log grid is asked to find.
    TZrDataSet other(Log.C());
    TZrDataSetParts p;
    p.SelectText = QStringLiteral("SELECT KeyField, Call FROM Main");
    p.Where = QStringLiteral("KeyField = 77");
    other.Open(p);
    EXPECT_TRUE(GotoQSOInLogGrid(*Log.Module, QStringLiteral("Main"), other, false));
    EXPECT_EQ(DS().Value(QStringLiteral("KeyField")).toInt(), 77);
    // A QSO outside the view: false, and the cursor stays.
    Log.Module->Filter.MainFilter.FilterStr = QStringLiteral("KeyField > 100");
    Log.Module->LogDataSetOpenAndSort(false);
    // The bookmark is taken after the reopening, so the comparison shows that a failed search puts
    // the cursor back and does not leave it where the search ended.
    const QVariant before = DS().GetBookmark();
    EXPECT_FALSE(GotoQSOInLogGrid(*Log.Module, QStringLiteral("Main"), other, false));
    EXPECT_EQ(DS().GetBookmark(), before);
    int posts = 0;
    DS().AfterPost = [&](TZrDataSet&) { ++posts; };
    bool requeried = false;
    // QSO 77 is still filtered out of the log grid here. The flag has to be changed in the table
    // all the same, and the callback then tells the caller to read its own data again.
    ToggleQSOFlagInLog(*Log.Module, QStringLiteral("Main"), other, QStringLiteral("QSLR"), [&](bool) { requeried = true; });
    EXPECT_EQ(Log.Rows(QStringLiteral("KeyField = 77 AND QSLR = True")), 1);
    EXPECT_TRUE(requeried);
    // Toggling makes sense for a Yes/No field alone. A text field such as Name is refused with an
    // exception, and a null callback is accepted in the calls around this one.
    EXPECT_THROW(ToggleQSOFlagInLog(*Log.Module, QStringLiteral("Main"), other, QStringLiteral("Name"), nullptr), EZrException);
    Log.Module->Filter.MainFilter.FilterStr.clear();
    Log.Module->LogDataSetOpenAndSort(false);
    // With the filter cleared QSO 77 is in the view again, and this second toggle turns the flag
    // back to False. Of the two toggles just one may run the AfterPost handler.
    ToggleQSOFlagInLog(*Log.Module, QStringLiteral("Main"), other, QStringLiteral("QSLR"), nullptr);
    EXPECT_EQ(posts, 1);  // through the data set: its handlers ran
    EXPECT_EQ(Log.Rows(QStringLiteral("KeyField = 77 AND QSLR = True")), 0);
    // Toggling moves the cursor to QSO 77 for the write and must bring it back. The bookmark is
    // the key of the last QSO, 20000, where the reopened log stood.
    EXPECT_EQ(DS().GetBookmark(), QVariant(GridTestRows));
}

TEST_F(GridFormFixture, FindsByPrefixForwardAndBack)
{
    // The three matches lie far apart, near the start, in between and near the end. In the default
    // date order the record number equals the key, so the expected positions can be read off the
    // keys.
    Log.C().Execute(QStringLiteral("UPDATE Main SET Call = 'DL1A' WHERE KeyField IN (10, 500, 19000)"));
    Log.Module->LogDataSetOpenAndSort(false);
    // The search text is in lower case and the calls are in upper case, so the match ignores case.
    // This call also stores the search that the next and prior calls continue.
    ASSERT_TRUE(FindFirstByFilter(DS(), QStringLiteral("Call"), QStringLiteral("dl"), true));
    EXPECT_EQ(DS().RecNo(), 10);
    EXPECT_TRUE(FindNextByFilter(DS()));
    EXPECT_EQ(DS().RecNo(), 500);
    EXPECT_TRUE(FindNextByFilter(DS()));
    EXPECT_EQ(DS().RecNo(), 19000);
    // No match follows 19000. The search reports false and the cursor stays on the last match, so
    // a search backwards can go on from there to 500.
    EXPECT_FALSE(FindNextByFilter(DS()));
    EXPECT_EQ(DS().RecNo(), 19000);
    EXPECT_TRUE(FindPriorByFilter(DS()));
    EXPECT_EQ(DS().RecNo(), 500);
    // An unknown field name is an ordinary failure with the result false, not an exception.
    EXPECT_FALSE(FindFirstByFilter(DS(), QStringLiteral("NoSuchField"), QStringLiteral("x"), true));
}

// --- SQL texts ---------------------------------------------------------------

TEST(LogGridSql, CallConditionsOfTheFiveModes)
{
    // Splitting a call such as W3/K1ABC/P needs the prefixes of the country file, so the test is
    // skipped on a system without it.
    if (!LoadSystemCountryFile())
        GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
    const QString call = QStringLiteral("K1ABC");
    struct Case {
        uint8_t mode;
        const char* text;
        QStringList values;
    } cases[] = {
        {0, "Call = :CallCond0", {"K1ABC"}},
        {1, "(Call = :CallCond0 OR Call LIKE :CallCond1 OR Call LIKE :CallCond2 OR Call LIKE :CallCond3)", {"K1ABC", "K1ABC/%", "%/K1ABC", "%/K1ABC/%"}},
        {2, "Call LIKE :CallCond0", {"%K1ABC%"}},
        {3, "Call LIKE :CallCond0", {"K1ABC%"}},
        {4, "Call LIKE :CallCond0", {"%K1ABC%"}},
    };
    for (const Case& c : cases) {
        // Modes 1 and 2 are given the full portable call and must reduce it to K1ABC, as their
        // expected values show. The other modes get K1ABC directly and use it as it is.
        const TFilterData d = BuildCallCondition(c.mode == 1 || c.mode == 2 ? QStringLiteral("W3/K1ABC/P") : call, c.mode, 45000);
        EXPECT_EQ(d.FilterStr, QString::fromLatin1(c.text)) << int(c.mode);
        QStringList values;
        for (const TFilterParamData& p : d.Params)
            values << p.Value.toString();
        // The values are compared in order, because parameter number n has to belong to the
        // placeholder CallCond n in the text.
        EXPECT_EQ(values, c.values) << int(c.mode);
    }
    // An empty call gives no condition in any of the five modes. Otherwise a pattern made of
    // wildcards alone would be added to the query.
    for (uint8_t m = 0; m <= 4; ++m)
        EXPECT_TRUE(BuildCallCondition(QString(), m).FilterStr.isEmpty());
    // No country for the call: the home call part of the parsed call.
    TCallData parsed;
    ParseCallSign(QStringLiteral("QQ9ZZ/P"), 45000, false, parsed);
    // The expected pattern comes from the parser's own result, so the test requires agreement
    // between the two functions without fixing what the home call is. The check after it rules out
    // an empty home call, for which the pattern would match every call.
    EXPECT_EQ(BuildCallCondition(QStringLiteral("QQ9ZZ/P"), 2, 45000).Params[0].Value.toString(), u'%' + parsed.HomeCall + u'%');
    EXPECT_FALSE(parsed.HomeCall.isEmpty());
}

TEST_F(GridFormFixture, ModeOneMatchesTheHomeCallOnly)
{
    // The first four calls have K1ABC as a whole part between slashes, the last two merely contain
    // it. The fixture's calls, K0AB to K49AB, contain it nowhere and cannot disturb the counts.
    for (const char* c : {"K1ABC", "W3/K1ABC", "K1ABC/P", "W3/K1ABC/P", "K1ABCD", "AK1ABC"})
        Log.Qso(QString::fromLatin1(c), QString(), QStringLiteral("20M"), QStringLiteral("CW"), 45000);
    // Runs the built query and counts the rows by stepping through them, so the text and its
    // parameters are tested together against a real database.
    auto rows = [&](uint8_t mode) {
        const TLogQueryText q = OpenLogQuery(nullptr, QStringLiteral("Main"), QStringLiteral("K1ABC"), mode, nullptr, false, QString());
        TZrQuery query(Log.C());
        query.SetSQL(q.Sql);
        query.Bind(q.Params);
        query.Exec();
        int n = 0;
        while (query.Next())
            ++n;
        return n;
    };
    // Mode 1 finds K1ABC, W3/K1ABC, K1ABC/P and W3/K1ABC/P. Mode 2 looks for the text anywhere and
    // adds K1ABCD and AK1ABC, which makes 6. Mode 0 wants the exact call and finds 1.
    EXPECT_EQ(rows(1), 4);
    EXPECT_EQ(rows(2), 6);
    EXPECT_EQ(rows(0), 1);
}

TEST(LogGridSql, OpenLogQueryWithOnlyAnOrderClause)
{
    InitLogFieldTable();
    // The expected statements are built from the same select text as the real ones, with the table
    // name in brackets, so the test does not depend on the field list.
    const QString base = QString(LogSelectText()).replace(QStringLiteral("%LOGNAME%"), QStringLiteral("[Main]"));
    // The last argument may hold a condition or start with ORDER BY. An order clause alone must
    // not get a WHERE in front of it, a condition needs one, and a call condition has to come
    // before the order clause. With nothing given the bare select text remains.
    EXPECT_EQ(OpenLogQuery(nullptr, QStringLiteral("Main"), QString(), 0, nullptr, false, QStringLiteral(" ORDER BY DateQSO")).Sql,
              base + QStringLiteral(" ORDER BY DateQSO"));
    EXPECT_EQ(OpenLogQuery(nullptr, QStringLiteral("Main"), QString(), 0, nullptr, false, QStringLiteral("QSLR = True")).Sql,
              base + QStringLiteral(" WHERE QSLR = True"));
    EXPECT_EQ(OpenLogQuery(nullptr, QStringLiteral("Main"), QStringLiteral("K1A"), 0, nullptr, false, QStringLiteral(" ORDER BY Call")).Sql,
              base + QStringLiteral(" WHERE Call = :CallCond0 ORDER BY Call"));
    EXPECT_EQ(OpenLogQuery(nullptr, QStringLiteral("Main"), QString(), 0, nullptr, false, QString()).Sql, base);
}

// --- Layouts -----------------------------------------------------------------

struct GridLayoutFixture : ::testing::Test {
    // The order of the members matters: the view is destroyed first, then the column model it
    // shows, then the source model under that.
    QStandardItemModel Source{2, 4};
    TGridColumnModel Columns;
    QTableView Grid;
    QTemporaryDir Dir;
    void SetUp() override
    {
        Source.setHorizontalHeaderLabels({"Call", "Name", "QTH", "Info"});
        Columns.setSourceModel(&Source);
        Grid.setModel(&Columns);
        Grid.setObjectName(QStringLiteral("TestGrid"));
        AddColumnsToGrid(Grid, true);
    }
    QStringList Order()
    {
        QStringList names;
        // The listed numbers are column numbers of the model in the order the user sees them.
        // Translating them into field names lets the tests compare orders without keeping track of
        // moved sections. Hidden columns are listed too, unless the grid leaves out their field
        // altogether.
        for (int c : ListedColumnsInOrder(Grid))
            names << Columns.Columns()[size_t(c)].FieldName;
        return names;
    }
};

TEST_F(GridLayoutFixture, RoundTripWithMissingExtraAndTooManyPositions)
{
    TZrIniFile ini(Dir.filePath(QStringLiteral("layout.ini")));
    const QString s = QStringLiteral("TestGrid");
    // Saved by a grid with more columns: an unknown field and a missing one.
    const char* saved[] = {"Info", "Gone", "Call", "Extra1", "Extra2", "Extra3"};
    // Six saved positions for a grid of four columns. The width 40 + n shows later which saved
    // entry a column was restored from.
    for (int n = 0; n < 6; ++n) {
        ini.WriteString(s, QStringLiteral("Column%1_FieldName").arg(n), QString::fromLatin1(saved[n]));
        ini.WriteInteger(s, QStringLiteral("Column%1_Width").arg(n), 40 + n);
    }
    // Position 2 in the saved layout is Call, which is model column 0, so it is section 0 that
    // must end up hidden.
    ini.WriteBool(s, QStringLiteral("Column2_Visible"), false);
    ini.WriteString(s, QStringLiteral("Column0_Title"), QStringLiteral("Information"));
    ini.WriteInteger(s, QStringLiteral("Column0_Alignment"), 2);
    RestoreColumns(Grid, ini, s);
    // Restoring starts from Call, Name, QTH, Info. Info moves to position 0, Gone is passed over,
    // and Call moves to position 2. Name and QTH, which the file does not mention, fill the places
    // left, and the extra entries have no effect.
    EXPECT_EQ(Order(), QStringList({"Info", "Name", "Call", "QTH"}));
    // The header is asked by model column, not by position. Info is model column 3 wherever it
    // stands, so the width 40, the title and the alignment of saved entry 0 are found under 3.
    EXPECT_EQ(Grid.horizontalHeader()->sectionSize(3), 40);
    EXPECT_TRUE(Grid.horizontalHeader()->isSectionHidden(0));
    EXPECT_EQ(Columns.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Information"));
    EXPECT_EQ(Columns.Columns()[3].Alignment, 2);
    // Save and restore into a fresh grid gives the same.
    TZrIniFile out(Dir.filePath(QStringLiteral("out.ini")));
    SaveColumns(Grid, out, s);
    EXPECT_EQ(out.ReadString(s, QStringLiteral("Column0_FieldName"), QString()), QStringLiteral("Info"));
    EXPECT_FALSE(out.ReadBool(s, QStringLiteral("Column2_Visible"), true));
    // Saving writes one entry for each of the grid's four columns, numbered 0 to 3. An entry 4
    // does not exist, so the default given here comes back.
    EXPECT_EQ(out.ReadString(s, QStringLiteral("Column4_FieldName"), QStringLiteral("none")), QStringLiteral("none"));
    // Adding the columns again puts the grid back into the order of the source model. Without this
    // step the second restore would start from the result it has to produce.
    AddColumnsToGrid(Grid, true);
    EXPECT_EQ(Order(), QStringList({"Call", "Name", "QTH", "Info"}));
    RestoreColumns(Grid, out, s);
    EXPECT_EQ(Order(), QStringList({"Info", "Name", "Call", "QTH"}));
    // The name is found without regard to case, and the answer is the position on screen. Call is
    // model column 0 but stands at position 2 after the restore.
    EXPECT_EQ(FindColumnIndex(Grid, QStringLiteral("call"), 0), 2);
    EXPECT_EQ(FindColumnIndex(Grid, QStringLiteral("nothing"), 1), 0);
}

TEST_F(GridLayoutFixture, ForeignLayoutRestoresOnlyItsKnownFields)
{
    TZrIniFile ini(Dir.filePath(QStringLiteral("foreign.ini")));
    // A cluster grid's layout in the empty section of a saved file.
    const char* saved[] = {"Freq", "QTH", "Spotter", "Call"};
    for (int n = 0; n < 4; ++n)
        ini.WriteString(QString(), QStringLiteral("Column%1_FieldName").arg(n), QString::fromLatin1(saved[n]));
    RestoreColumns(Grid, ini, QString());
    // The known fields go to their saved numbers: QTH to position 1, then Call to position 3. That
    // takes the grid from Call, Name, QTH, Info through Call, QTH, Name, Info to the order
    // expected here; Freq and Spotter are passed over.
    EXPECT_EQ(Order(), QStringList({"QTH", "Name", "Info", "Call"}));
}

TEST(GridLayout, LogGridSkipsKeyBandTypeAndColor)
{
    InitLogFieldTable();
    QStandardItemModel source(1, 4);
    source.setHorizontalHeaderLabels({"KeyField", "Call", "BandType", "Color"});
    TGridColumnModel columns;
    columns.setSourceModel(&source);
    QTableView grid;
    grid.setModel(&columns);
    AddColumnsToGrid(grid, true);
    // Of the four source columns Call alone is listed, as model column 1. The others still exist
    // in the model, so column numbers do not shift; KeyField, for one, is merely a hidden section.
    ASSERT_EQ(ListedColumnsInOrder(grid), std::vector<int>({1}));
    EXPECT_TRUE(grid.horizontalHeader()->isSectionHidden(0));
}

// --- Painting ----------------------------------------------------------------

// 250 flag records, record r filled with palette entry r % 16 (flag n is
// record 250 - n).
QByteArray GridTestFlags()
{
    // A byte holds two pixels of four bits, so the palette entry is written into both halves.
    // Record 249 has entry 9 and consists of bytes 0x99. A test can then name the colour of any
    // flag from its record number.
    QByteArray bytes;
    for (int r = 0; r < 250; ++r)
        bytes += QByteArray(TFlagImages::RecordSize, char((r % 16) << 4 | (r % 16)));
    return bytes;
}

// The desktop flag set (famfamfam-flag-png) by DXCC entity.
TEST(CountryFlags, EntitiesMapToTheirFlagOrNone)
{
    // Several entities can share one flag, as 54, 15 and 126 do. An empty code means that there is
    // no flag to show, and numbers that belong to no entity, such as 0, -1 and 999, give the same
    // answer instead of an error.
    const struct {
        int Entity;
        const char* Flag;
    } cases[] = {
        {230, "de"},      {291, "us"},     {110, "us"},  // Hawaii flies the flag of its country
        {149, "pt"},      {223, "england"}, {279, "scotland"}, {294, "wales"}, {265, "gb"},
        {54, "ru"},       {15, "ru"},      {126, "ru"},  {339, "jp"},  {1, "ca"},  {520, "nl"},
        {246, ""},        {117, ""},       {289, ""},    {13, ""},     {247, ""},  // SMOM, ITU, UN, Antarctica, Spratly
        {0, ""},          {-1, ""},        {999, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlagCodeOfEntity(c.Entity), QLatin1String(c.Flag)) << c.Entity;
}

// Every flag the table names is in the flag set and reads as a picture.
TEST(CountryFlags, EveryNamedFlagIsInTheSet)
{
    TCountryFlags flags;
    ASSERT_TRUE(flags.Available()) << "scripts/setup.sh run installs famfamfam-flag-png";
    int named = 0;
    // The range is wider than the table needs, and entities without a flag are skipped. A code
    // whose picture is missing or cannot be read fails with its entity number and name.
    for (int entity = 0; entity < 600; ++entity) {
        const QString code = FlagCodeOfEntity(entity);
        if (code.isEmpty())
            continue;
        ++named;
        EXPECT_FALSE(flags.FlagOfEntity(entity).isNull()) << entity << " " << code.toStdString();
    }
    // Guards the loop above: if the table returned empty codes, every entity would be skipped and
    // nothing would have been checked.
    EXPECT_GT(named, 300);
    EXPECT_TRUE(flags.FlagOfEntity(246).isNull());
}

TEST(CountryFlags, MainPrefixThroughTheCountryTables)
{
    // A fatal check that fails inside the helper ends the helper alone. This wrapper ends the test
    // as well, so it does not go on without country tables.
    ASSERT_NO_FATAL_FAILURE(LoadSystemCountryFilesOnce());
    TCountryFlags flags;
    const QImage de(TCountryFlags::DefaultFolder() + QStringLiteral("/de.png"));
    // Images are equal only if their formats agree as well, so both sides are converted to the
    // same one first.
    EXPECT_EQ(flags.FlagOfMainPrefix(QStringLiteral("DL")).convertToFormat(QImage::Format_ARGB32),
              de.convertToFormat(QImage::Format_ARGB32));
    // A country without a flag and a prefix not in the tables both end in a null image, so a
    // caller has one case to handle.
    EXPECT_TRUE(flags.FlagOfMainPrefix(QStringLiteral("1A")).isNull());
    EXPECT_TRUE(flags.FlagOfMainPrefix(QStringLiteral("NOSUCH")).isNull());
    // With a folder that does not exist the set reports that it is not available and returns null
    // images, even for entity 230, which has a flag code.
    TCountryFlags missing(QStringLiteral("/nonexistent"));
    EXPECT_FALSE(missing.Available());
    EXPECT_TRUE(missing.FlagOfEntity(230).isNull());
}

TEST(LogGridPaint, FlagFileOrderAndRange)
{
    TFlagImages flags;
    flags.SetData(GridTestFlags());
    ASSERT_EQ(flags.Count(), 250);
    // Flag 1 is the last record (249: palette entry 9, red), flag 250 the
    // first (entry 0, black), flag 2 record 248 (entry 8, grey).
    EXPECT_EQ(flags.Flag(1).pixel(0, 0), QColor(255, 0, 0).rgb());
    EXPECT_EQ(flags.Flag(250).pixel(5, 5), QColor(0, 0, 0).rgb());
    EXPECT_EQ(flags.Flag(2).pixel(17, 11), QColor(128, 128, 128).rgb());
    // Numbers outside 1 to 250 fall back to flag 1, the red one. Both neighbours of the range, 0
    // and 251, are tried.
    EXPECT_EQ(flags.Flag(0).pixel(3, 3), QColor(255, 0, 0).rgb());
    EXPECT_EQ(flags.Flag(251).pixel(3, 3), QColor(255, 0, 0).rgb());
    TFlagImages none;
    // A file that cannot be opened is reported through the returned text. The set then stays
    // empty, and even the fallback to flag 1 has nothing to give but a null image.
    EXPECT_EQ(none.LoadFile(QStringLiteral("/nonexistent/flags.dll")), QStringLiteral("Error open flags.dll"));
    EXPECT_TRUE(none.Flag(1).isNull());
}

TEST(LogGridPaint, DecodesRowsBottomUpHighNibbleLeft)
{
    // The rest of the record stays zero, palette entry 0 or black, so the two bytes set below are
    // the only coloured ones.
    QByteArray record(TFlagImages::RecordSize, 0);
    record[0] = char(0x9C);  // first stored row = bottom row: red then blue
    // A row is 18 pixels, or 9 bytes, and the rows are stored from the bottom up. The last byte
    // therefore holds pixels 16 and 17 of the top row: the high half 0 is black on the left, the
    // low half 0xA is lime on the right.
    record[TFlagImages::RecordSize - 1] = char(0x0A);  // top row, last byte: black then lime
    const QImage img = TFlagImages::Decode(record.constData());
    EXPECT_EQ(img.pixel(0, 11), QColor(255, 0, 0).rgb());
    EXPECT_EQ(img.pixel(1, 11), QColor(0, 0, 255).rgb());
    EXPECT_EQ(img.pixel(16, 0), QColor(0, 0, 0).rgb());
    EXPECT_EQ(img.pixel(17, 0), QColor(0, 255, 0).rgb());
}

TEST(LogGridPaint, ColourPrecedence)
{
    InitLogFieldTable();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.kvr2"));
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    c.Execute(QStringLiteral("CREATE TABLE T (KeyField COUNTER PRIMARY KEY, Call VARCHAR(20), BandADIF VARCHAR(10), Mode VARCHAR(10), "
                             "SelectField YESNO, Color INTEGER, PrintQueue VARCHAR(1), QSLR YESNO, QSLS YESNO, QSLRequest YESNO)"));
    c.Execute(QStringLiteral("INSERT INTO T (Call) VALUES ('A')"));
    TZrDataSet ds(c);
    TZrDataSetParts p;
    p.SelectText = QStringLiteral("SELECT KeyField, Call, BandADIF, Mode, SelectField, Color, PrintQueue, QSLR, QSLS, QSLRequest FROM T");
    ds.Open(p);
    TLogCellFields f;
    // Looks up the positions of the fields by name once, so that the colour function can read a
    // record by index. The positions follow the select list above.
    f.Resolve(ds);
    // The settings are one object shared by the whole program. The test works on it directly
    // through this reference and puts the saved copy back, or later tests would paint with these
    // colours.
    TGridLookSettings& s = GridLookSettings();
    const TGridLookSettings saved = s;
    const QColor grid(255, 255, 255), column(10, 20, 30);
    auto row = [&](bool sel, int color, bool qslr, bool qsls, const char* pq, bool req) {
        // The values stand in the order of the select list, from KeyField to QSLRequest, because
        // the resolved positions refer to that order. The record is built by hand, so no row has
        // to be written for each case.
        TZrRecord r;
        r.Values = {1, "A", "20M", "CW", sel, color, pq, qslr, qsls, req};
        return r;
    };
    // The cases go down the order of precedence. A marked QSO wins over everything else here. With
    // zebra on, even records get the zebra colour and odd ones the plain grid colour, whatever the
    // QSO's own colour. Without zebra a colour other than white counts, stored with red in the low
    // byte, so 0x0000FF is red. The QSL rules are tried on white QSOs: N first, then both
    // directions, received, sent and requested.
    struct Case {
        bool zebra, qslColor, paperOnly, sel;
        int color;
        bool qslr, qsls;
        const char* pq;
        bool req;
        int64_t recNo;
        QColor expected;
    } cases[] = {
        {false, false, false, true, 0xFF, true, false, "", false, 1, s.SelectQSOColor},
        {true, true, true, true, 0xFF, true, false, "N", false, 2, s.SelectQSOColor},  // selection wins over zebra
        {true, true, true, false, 0xFF, true, true, "N", false, 2, s.ZebraColor},       // zebra hides QSL and QSO colours
        {true, true, true, false, 0xFF, true, true, "", false, 3, grid},
        {false, false, false, false, 0x0000FF, false, false, "", false, 1, QColor(255, 0, 0)},  // the QSO's colour (BGR)
        {false, false, false, false, 0xFFFFFF, false, false, "", false, 1, column},              // white: the column's
        {false, true, true, false, 0xFFFFFF, false, false, "N", false, 1, s.NColor},
        {false, true, true, false, 0xFFFFFF, true, true, "", false, 1, s.RSColor},
        {false, true, true, false, 0xFFFFFF, true, false, "", false, 1, s.RColor},
        {false, true, true, false, 0xFFFFFF, false, true, "", false, 1, s.SColor},
        {false, true, true, false, 0xFFFFFF, false, false, "", true, 1, s.SQSLRequestColor},
    };
    int i = 0;
    for (const Case& k : cases) {
        // Only the three switches change from case to case. The colours stay as they were when the
        // table of expected values was filled from them.
        s.Zebra = k.zebra;
        s.QSLColor = k.qslColor;
        s.OnlyPaperQSLColor = k.paperOnly;
        const TZrRecord r = row(k.sel, k.color, k.qslr, k.qsls, k.pq, k.req);
        EXPECT_EQ(GetLogGridCellParams(ds, f, &r, k.recNo, grid, column), k.expected) << "case " << i;
        ++i;
    }
    // A previous-QSO grid greys the same call on the band.
    s = saved;
    const TZrRecord r = row(true, 0xFFFFFF, false, false, "", false);
    // The last argument carries a call, a band and a mode to compare with. The same call on the
    // same band is greyed even though this QSO is marked, so here the grey comes before the
    // selection colour.
    EXPECT_EQ(GetLogGridCellParams(ds, f, &r, 1, grid, column, {"A", "20M", ""}), QColor(0xC0, 0xC0, 0xC0));
    // Without a band the call and mode alone do not grey the cell, although both match the record,
    // and the selection colour returns.
    EXPECT_EQ(GetLogGridCellParams(ds, f, &r, 1, grid, column, {"A", "", "CW"}), s.SelectQSOColor);
    s = saved;
}

TEST(LogGridPaint, ConfirmationBandsLoTWOnTop)
{
    TGridLookSettings& s = GridLookSettings();
    const TGridLookSettings saved = s;
    s.UseColorLoTW = s.UseColoreQSL = s.UseColorClublog = true;
    s.R_LoTW_Color = Qt::red;
    s.R_eQSL_Color = Qt::green;
    s.R_Clublog_Color = Qt::blue;
    TLogCellFields f;
    // The numbers are positions in the four values below, so the record needs nothing but the
    // confirmation fields.
    f.LoTWR = 0, f.eQSLR = 1, f.ClublogR = 2, f.HamlogR = 3;
    TZrRecord r;
    r.Values = {true, false, true, true};
    // The list runs from the top band down. LoTW and Clublog are confirmed and give red and blue;
    // eQSL is switched on but not confirmed and leaves no gap between them.
    EXPECT_EQ(CallCellBands(r, f), std::vector<QColor>({QColor(Qt::red), QColor(Qt::blue)}));
    s = saved;
}

TEST_F(GridFormFixture, FlagCellRendersTheFlag)
{
    // Flag column: FlagNumer is no log field; the log grid paints it where a
    // data set has it. Here the cell painter runs on a grid whose data set
    // has FlagNumer as a calculated field.
    TZrDataSet ds(Log.C());
    ds.AddCalculatedField(QStringLiteral("FlagNumer"), TFieldType::ftInteger);
    // The two rows get the flag numbers 0 and 251, just below and just above the valid range. Both
    // must therefore be painted with flag 1.
    ds.OnCalcFields = [](const TZrDataSet& d, TZrRecord& row) {
        row[d.FieldIndex(QStringLiteral("FlagNumer"))] = row[d.FieldIndex(QStringLiteral("KeyField"))].toInt() == 1 ? 0 : 251;
    };
    TZrDataSetParts p;
    p.SelectText = QStringLiteral("SELECT KeyField, Call, SelectField FROM Main");
    p.Where = QStringLiteral("KeyField <= 2");
    ds.Open(p);
    TLogTableModel model(ds);
    TGridColumnModel columns;
    columns.setSourceModel(&model);
    QTableView grid;
    grid.setModel(&columns);
    TLogGridDelegate delegate(model);
    grid.setItemDelegate(&delegate);
    AddColumnsToGrid(grid, true);
    // The select list has three columns, so the calculated field follows as column 3. At 40 pixels
    // it is wider than the 18-pixel flag, which leaves background visible around it.
    grid.horizontalHeader()->resizeSection(3, 40);
    grid.resize(400, 200);
    grid.show();
    FlagImages().SetData(GridTestFlags());
    // The delegate reads fields by position and has to look them up before the first painting,
    // which the next line lets happen.
    delegate.ResolveFields();
    QApplication::processEvents();
    for (int rowIndex = 0; rowIndex < 2; ++rowIndex) {
        const QRect cell = grid.visualRect(columns.index(rowIndex, 3));
        const QImage shot = grid.viewport()->grab(cell).toImage();
        // Flag 1 is record 249: palette entry 249 % 16 = 9 (red); outside it aqua.
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(255, 0, 0)) << rowIndex;
        // The corner pixel lies outside the centred flag and shows the background of the cell.
        EXPECT_EQ(shot.pixelColor(1, 1), QColor(0, 255, 255)) << rowIndex;
    }
    // The flag images are shared by the program. Emptying them keeps this test's colours out of
    // later tests.
    FlagImages().SetData({});
}

// The log grid over the first two QSOs with calculated FlagNumer and
// Country, shown with the log delegate; `cell` grabs a row's flag cell.
struct TFlagGrid {
    // The members form a chain in which each uses one declared before it: the model reads the data
    // set, the column model wraps the model, the view shows the column model. Destruction runs the
    // other way round, so nothing is left pointing to an object already gone.
    TZrDataSet DS;
    std::unique_ptr<TLogTableModel> Model;
    TGridColumnModel Columns;
    QTableView Grid;
    std::unique_ptr<TLogGridDelegate> Delegate;
    // The caller's function decides the flag number and the country for each key, which lets a
    // test pair a number with a country of its choice.
    TFlagGrid(TZrConnection& c, std::function<void(int key, QVariant& flag, QVariant& country)> values) : DS(c)
    {
        DS.AddCalculatedField(QStringLiteral("FlagNumer"), TFieldType::ftInteger);
        DS.AddCalculatedField(QStringLiteral("Country"), TFieldType::ftWideString);
        // The function is captured by value, because the handler is called after the constructor
        // has returned. It receives references into the row, so what it assigns is stored without
        // a further step.
        DS.OnCalcFields = [values](const TZrDataSet& d, TZrRecord& row) {
            values(row[d.FieldIndex(QStringLiteral("KeyField"))].toInt(), row[d.FieldIndex(QStringLiteral("FlagNumer"))],
                   row[d.FieldIndex(QStringLiteral("Country"))]);
        };
        TZrDataSetParts p;
        p.SelectText = QStringLiteral("SELECT KeyField, Call, SelectField FROM Main");
        p.Where = QStringLiteral("KeyField <= 2");
        DS.Open(p);
        Model = std::make_unique<TLogTableModel>(DS);
        Columns.setSourceModel(Model.get());
        Grid.setModel(&Columns);
        Delegate = std::make_unique<TLogGridDelegate>(*Model);
        Grid.setItemDelegate(Delegate.get());
        AddColumnsToGrid(Grid, true);
        // Columns 0 to 2 come from the select list and the calculated ones follow in the order
        // they were added: FlagNumer is 3, which is the column Cell grabs, and Country is 4.
        Grid.horizontalHeader()->resizeSection(3, 40);
        Grid.resize(400, 200);
        Grid.show();
        Delegate->ResolveFields();
        QApplication::processEvents();
    }
    QImage Cell(int row) { return Grid.viewport()->grab(Grid.visualRect(Columns.index(row, 3))).toImage(); }
};

// The flag column shows the flag of the QSO's country from the desktop's
// flag set (famfamfam-flag-png), whatever its flag number; a country
// without a flag shows none, only the cell's aqua.
TEST_F(GridFormFixture, FlagCellShowsTheCountrysFlagFromTheFlagSet)
{
    ASSERT_NO_FATAL_FAILURE(LoadSystemCountryFilesOnce());
    ASSERT_TRUE(CountryFlags().Available()) << "scripts/setup.sh run installs famfamfam-flag-png";
    const QImage germany(TCountryFlags::DefaultFolder() + QStringLiteral("/de.png"));
    ASSERT_FALSE(germany.isNull());
    // In this data flag number 1 is plain red. If the painter used the number instead of the
    // country, the pixels below would show it.
    FlagImages().SetData(GridTestFlags());  // flags.dll is not asked
    TFlagGrid grid(Log.C(), [](int key, QVariant& flag, QVariant& country) {
        flag = 1;
        // Both rows have the same flag number and differ in the country alone: DL has a picture in
        // the flag set and 1A has none.
        country = key == 1 ? QStringLiteral("DL") : QStringLiteral("1A");
    });
    const QImage shot = grid.Cell(0);
    // The top left corner of the centred flag. Each half is rounded down separately, as in the
    // cell; a different rounding could be one pixel off and compare the wrong points.
    const QPoint origin(shot.width() / 2 - germany.width() / 2, shot.height() / 2 - germany.height() / 2);
    // The three points lie one above the other, one in each stripe of the flag, so a picture
    // shifted or upside down does not pass.
    for (const QPoint& p : {QPoint(8, 1), QPoint(8, 5), QPoint(8, 9)})
        EXPECT_EQ(shot.pixelColor(origin + p), germany.pixelColor(p)) << p.y();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(0, 255, 255));
    const QImage none = grid.Cell(1);
    EXPECT_EQ(none.pixelColor(none.width() / 2, none.height() / 2), QColor(0, 255, 255));
    FlagImages().SetData({});
}

// The style's own painting of an item with the log grid's row colour and
// lines: what the log grid showed for an ordinary cell before it drew the
// text itself.
class TStyleItemDelegate : public QStyledItemDelegate {
public:
    // The field positions are looked up once, at construction, so the data set must be open by
    // then and keep its columns while this delegate is in use.
    explicit TStyleItemDelegate(TLogTableModel& model) : FModel(model) { FFields.Resolve(model.DataSet()); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        // Fills in text, font and alignment from the model. The row colour has to be set after
        // this call, which takes the background from the model and would overwrite it.
        initStyleOption(&o, index);
        const QVariant columnColor = index.data(Qt::BackgroundRole);
        // Record numbers are one higher than rows, which decides which rows the zebra colours. A
        // column without a colour of its own passes an invalid one.
        o.backgroundBrush = GetLogGridCellParams(FModel.DataSet(), FFields, FModel.Record(index.row()), index.row() + 1,
                                                 option.widget->palette().color(QPalette::Base),
                                                 columnColor.isValid() ? columnColor.value<QColor>() : QColor());
        const QStyle* style = option.widget->style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, option.widget);
        painter->save();
        // The line colour is asked from the style in use, so the reference stays right for each
        // style the test sets. The lines are drawn after the cell, over its last pixel row and
        // column; save and restore keep the changed pen from reaching the next cell.
        painter->setPen(QColor::fromRgba(uint(style->styleHint(QStyle::SH_Table_GridLineColor, &option, option.widget))));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TLogTableModel& FModel;
    TLogCellFields FFields;
};

// The first pixel where two shots differ, as "x,y"; empty when they match.
QString FirstDifference(const QImage& a, const QImage& b)
{
    // Different sizes are reported first, because the loops below use the size of the first image
    // to read both.
    if (a.size() != b.size())
        return QStringLiteral("size");
    // The search goes row by row from the top, so the reported point is the topmost difference
    // and, within that row, the leftmost.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("%1,%2").arg(x).arg(y);
    return QString();
}

TEST_F(GridFormFixture, OrdinaryCellsMatchTheStylesItemPaintingPixelForPixel)
{
    // Texts short and too long for their column (elided), left, right and
    // centred, the grid's font and a column's own bold font and colour, a
    // column colour, a marked QSO (red), selected rows, the current cell
    // and a text outside ASCII.
    TZrQuery q(Log.C());
    q.SetSQL(QStringLiteral("UPDATE Main SET Name = :n, QTH = :q, Freq = :f, SelectField = :s WHERE KeyField = :k"));
    const struct {
        const char* name;
        const char* qth;
        double freq;
    } rows[] = {{"Al", "Wide Fields of the North", 14.074},  {"Bartholomew Montgomery", "Oslo ", 7.0},
                {"W", "  x", 144.3001},                      {"Ii ll Mm WW", "Zurich", 0.1357},
                {"Trailing ", "Lyon", 3.5},                  {"J\u00fcrgen \u00c5str\u00f6m", "\u041c\u043e\u0441\u043a\u0432\u0430", 28.0}};
    // Rewrites the first six QSOs, keys 1 to 6. The value for i = 3 marks the QSO with key 4, so
    // one row has the selection colour and the rest do not.
    for (int i = 0; i < 6; ++i) {
        q.Bind(QStringLiteral("n"), QString::fromUtf8(rows[i].name));
        q.Bind(QStringLiteral("q"), QString::fromUtf8(rows[i].qth));
        q.Bind(QStringLiteral("f"), rows[i].freq);
        q.Bind(QStringLiteral("s"), i == 3);
        q.Bind(QStringLiteral("k"), i + 1);
        q.Exec();
    }
    TZrDataSet ds(Log.C());
    TZrDataSetParts p;
    p.SelectText = QStringLiteral("SELECT KeyField, Call, Name, QTH, Freq, Mode, SelectField FROM Main");
    p.Where = QStringLiteral("KeyField <= 6");
    ds.Open(p);
    TLogTableModel model(ds);
    TGridColumnModel columns;
    columns.setSourceModel(&model);
    QTableView grid;
    // Without word wrap a long text is cut with an ellipsis on one line. With it the style would
    // break the text, and the two paintings would differ.
    grid.setWordWrap(false);  // as the log grid
    grid.setModel(&columns);
    TLogGridDelegate delegate(model);
    TStyleItemDelegate reference(model);
    AddColumnsToGrid(grid, true);
    auto column = [&](const char* name) { return ColumnOfField(grid, QLatin1String(name)); };
    // This is the model's own list, so the changes below take effect in place but raise no signal.
    // ColumnsChanged has to follow them to make the view read the new look.
    std::vector<TGridColumn>& look = columns.Columns();
    look[size_t(column("Name"))].Alignment = 0;
    look[size_t(column("QTH"))].Alignment = 2;
    look[size_t(column("Freq"))].Alignment = 1;
    look[size_t(column("Mode"))].Alignment = 1;
    look[size_t(column("Mode"))].OwnFont = true;
    look[size_t(column("Mode"))].Font = QFont(grid.font().family(), 11, QFont::Bold);
    look[size_t(column("Mode"))].FontColor = QColor(0, 0, 160);
    look[size_t(column("Call"))].Color = QColor(255, 255, 192);
    columns.ColumnsChanged();
    grid.horizontalHeader()->resizeSection(column("Name"), 70);
    grid.horizontalHeader()->resizeSection(column("QTH"), 61);
    grid.horizontalHeader()->resizeSection(column("Freq"), 45);
    grid.horizontalHeader()->resizeSection(column("Mode"), 33);
    grid.verticalHeader()->resizeSection(2, 27);
    grid.resize(700, 260);
    grid.show();
    // Setting the current cell also selects it. The rows 1 and 2 are then added to the selection
    // and do not replace it, so ordinary, selected and current cells are all in one picture.
    grid.setCurrentIndex(columns.index(4, column("Name")));
    grid.selectionModel()->select(QItemSelection(columns.index(1, 0), columns.index(2, columns.columnCount() - 1)),
                                  QItemSelectionModel::Select);
    QApplication::processEvents();
    // The application's style and the program's default one.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(windows);
    // The null pointer stands for the style the grid already has; the second round sets the
    // Windows style. The comparison thus does not rest on the margins and line colours of one
    // style.
    for (QStyle* style : {static_cast<QStyle*>(nullptr), windows.get()}) {
        if (style)
            grid.setStyle(style);
        for (const bool focus : {false, true}) {
            if (focus) {
                grid.activateWindow();
                grid.setFocus();
                QApplication::processEvents();
            }
            // Both pictures come from the same view with nothing but the delegate exchanged, so
            // size, scroll position, selection and focus cannot cause a difference.
            grid.setItemDelegate(&delegate);
            delegate.ResolveFields();
            const QImage drawn = grid.viewport()->grab().toImage();
            grid.setItemDelegate(&reference);
            const QImage styled = grid.viewport()->grab().toImage();
            EXPECT_EQ(FirstDifference(drawn, styled), QString()) << grid.style()->name().toStdString() << " focus " << focus;
        }
        // On a screen of two device pixels to one.
        auto rendered = [&](QAbstractItemDelegate* d) {
            grid.setItemDelegate(d);
            // Twice the pixels with a device pixel ratio of 2 keeps the logical size, so the view
            // paints itself as on a dense screen and half-pixel errors show up. The fill matters
            // because a new image has undefined content.
            QImage image(grid.viewport()->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::white);
            grid.viewport()->render(&image);
            return image;
        };
        const QImage drawn = rendered(&delegate);
        EXPECT_EQ(FirstDifference(drawn, rendered(&reference)), QString()) << grid.style()->name().toStdString() << " scaled";
    }
    // The delegates and the style are local objects declared after the grid and are destroyed
    // before it. A view owns neither, so it has to let go of them here.
    grid.setItemDelegate(nullptr);
    grid.setStyle(nullptr);
}

}  // namespace

namespace {

TEST(LogGridPaint, LookSettingsFromTheViewFile)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    const TGridLookSettings saved = GridLookSettings();
    // The file is still empty, so this reading yields the defaults, which the two checks after it
    // fix: the colour for a received QSL and zebra switched off.
    ReadGridLookSettings(view);
    EXPECT_EQ(GridLookSettings().RColor, QColor(0xA6, 0xCA, 0xF0));
    EXPECT_FALSE(GridLookSettings().Zebra);
    // A menu tick is kept under the name of the menu item with _Checked added, while a colour
    // stands under its own name. The settings follow on the next reading, not at the time of
    // writing.
    view.WriteBool(QStringLiteral("GridForm"), QStringLiteral("ZebraMenu_Checked"), true);
    view.WriteColor(QStringLiteral("GridForm"), QStringLiteral("NColor"), QColor(1, 2, 3));
    ReadGridLookSettings(view);
    EXPECT_TRUE(GridLookSettings().Zebra);
    EXPECT_EQ(GridLookSettings().NColor, QColor(1, 2, 3));
    GridLookSettings() = saved;
}

}  // namespace

namespace {

TEST(LogGridPaint, KeyTranslationModeByField)
{
    // Checked field by field because the mode cannot be derived from the name. Name, with -1, is
    // also the field whose editor has no key filter in the editor test below.
    const std::pair<const char*, int> cases[] = {{"Call", 0}, {"Mode", 0}, {"Operator", 0}, {"Via", 0}, {"Country", 0}, {"P150C", 0},
                                                 {"Prefix", 0}, {"WWLoc", 3}, {"IOTA", 1}, {"State", 2}, {"MyState", 2}, {"Name", -1}};
    for (const auto& [field, mode] : cases)
        EXPECT_EQ(GridFieldKeyMode(QString::fromLatin1(field)), mode) << field;
}

TEST_F(GridFormFixture, OwnsTheCurrentCallAsTheGrid)
{
    // The form registers itself while it is built, so the owner is found without any call to the
    // form.
    TActiveCallOwner* owner = ActiveCallOwner(TActiveCallOwnerKind::Grid);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->OwnerWindow(), Form.get());
    DS().SetRecNo(7);
    // Record 7 is row i = 6, hence call K6AB with key 7. The owner answers from the current record
    // at the time it is asked.
    EXPECT_EQ(owner->OwnerCall(), GridTestCall(6));
    EXPECT_EQ(owner->OwnerKeyField(), 7);
    // With the form destroyed the registration must be gone too. The pointer taken above is not to
    // be used after this line.
    Form.reset();
    EXPECT_EQ(ActiveCallOwner(TActiveCallOwnerKind::Grid), nullptr);
}

// The filter class has no meta-object of its own, so findChild cannot tell it.
bool GridTestHasKeyFilter(const QWidget& editor)
{
    // Searches the direct children of the editor, so the caller has to pass the widget that
    // carries the filter; for an editable combo box that is its line edit.
    for (QObject* child : editor.children())
        if (dynamic_cast<TCallSignKeyFilter*>(child))
            return true;
    return false;
}

TEST_F(GridFormFixture, CallCellEditorTranslatesKeys)
{
    // Command 110 switches on editing in the table. Without that permission the cells are
    // read-only.
    Form->HotKeys(110);
    const int call = ColumnOfField(*Form->GridLog(), QStringLiteral("Call"));
    const QModelIndex index = Form->GridLog()->model()->index(3, call);
    QStyleOptionViewItem option;
    // The editor has the viewport as its parent but is owned by this pointer. It is deleted at the
    // end of the test body, before TearDown destroys the form and its children.
    std::unique_ptr<QWidget> editor(Form->Delegate()->createEditor(Form->GridLog()->viewport(), option, index));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(GridTestHasKeyFilter(*editor));
    const QModelIndex name = index.siblingAtColumn(ColumnOfField(*Form->GridLog(), QStringLiteral("Name")));
    std::unique_ptr<QWidget> plain(Form->Delegate()->createEditor(Form->GridLog()->viewport(), option, name));
    EXPECT_FALSE(GridTestHasKeyFilter(*plain));
    // An edit in place is written at once.
    EXPECT_TRUE(Form->GridLog()->model()->setData(name, QStringLiteral("Ann")));
    EXPECT_EQ(Log.Rows(QStringLiteral("KeyField = 4 AND Name = 'Ann'")), 1);
}

}  // namespace

namespace {

TEST_F(GridLayoutFixture, SettingsDialogHidesNegativeTagsAndWritesEachEdit)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    // The dialog writes its edits to the program's view file, which is reached through this hook.
    // It is pointed at a temporary file and put back at the end, after the dialog has gone.
    const auto savedView = StationHooks().ViewIni;
    StationHooks().ViewIni = [&view] { return &view; };
    Columns.Columns()[1].Tag = -1;  // Name
    {
        // Opening the dialog is enough to hide the column with the negative tag and move it behind
        // the others. Its list therefore has three entries for four columns.
        TGridSettingsForm form(Grid, QStringLiteral("X"));
        EXPECT_EQ(Order(), QStringList({"Call", "QTH", "Info", "Name"}));
        EXPECT_TRUE(Grid.isColumnHidden(1));
        ASSERT_EQ(form.FieldsListBox()->count(), 3);
        // Entry 1 of the list is QTH, so the edits below land under Column1. The section name is
        // the grid's object name followed by the text given to the dialog, TestGridX.
        form.SelectItem(1);
        form.SetCaption(QStringLiteral("Town"));
        EXPECT_EQ(view.ReadString(QStringLiteral("TestGridX"), QStringLiteral("Column1_Title"), QString()), QStringLiteral("Town"));
        form.SetAlignment(1);
        EXPECT_EQ(view.ReadInteger(QStringLiteral("TestGridX"), QStringLiteral("Column1_Alignment"), 0), 1);
        // Dragging Info to the top moves the grid column.
        form.MoveItem(2, 0);
        EXPECT_EQ(Order(), QStringList({"Info", "Call", "QTH", "Name"}));
        // After the move entry 0 is Info. In the grid it keeps its model number 3, which is why
        // column 3 is the one asked about.
        form.FieldsListBox()->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(Grid.isColumnHidden(3));
        form.SetAllVisible(true);
        EXPECT_FALSE(Grid.isColumnHidden(3));
        EXPECT_TRUE(Grid.isColumnHidden(1));  // the negative tag stays hidden
        // Saved layouts live in the empty section.
        form.SaveToFile(dir.filePath(QStringLiteral("saved.ini")));
        EXPECT_EQ(TZrIniFile(dir.filePath(QStringLiteral("saved.ini"))).ReadString(QString(), QStringLiteral("Column0_FieldName"), QString()),
                  QStringLiteral("Info"));
    }
    StationHooks().ViewIni = savedView;
}

TEST_F(GridLayoutFixture, WidthFitCapsKeepsWiderAndBreakChangesNothing)
{
    // Two hundred wide letters need far more than the limit of 300, while the short text next to
    // them needs far less. The model takes over the items created here.
    Source.setItem(0, 0, new QStandardItem(QString(200, u'W')));
    Source.setItem(0, 1, new QStandardItem(QStringLiteral("Al")));
    QHeaderView* h = Grid.horizontalHeader();
    h->resizeSection(0, 30);
    h->resizeSection(1, 30);
    h->resizeSection(2, 500);
    int steps = 0;
    // The callback is asked again as the work goes on and stops it at its second call, when steps
    // is 2. The function returns false and both widths are still 30, so widths are not changed
    // column by column during measuring.
    EXPECT_FALSE(AutoFitColumnWidths(Grid, 300, [&] { return ++steps < 2; }));
    EXPECT_EQ(h->sectionSize(0), 30);
    EXPECT_EQ(h->sectionSize(1), 30);
    // Without a callback the fitting runs to its end. A column can grow up to the limit but is
    // never made narrower: 500 stays although it exceeds 300.
    EXPECT_TRUE(AutoFitColumnWidths(Grid, 300, nullptr));
    EXPECT_EQ(h->sectionSize(0), 300);  // capped
    EXPECT_GE(h->sectionSize(1), 30);
    EXPECT_LT(h->sectionSize(1), 300);
    EXPECT_EQ(h->sectionSize(2), 500);  // wider already: kept
}

TEST_F(GridFormFixture, QuickSearchFollowsTypingAndMovesOn)
{
    Log.C().Execute(QStringLiteral("UPDATE Main SET Call = 'DL1A' WHERE KeyField IN (10, 500)"));
    Log.Module->LogDataSetOpenAndSort(false);
    TAdvSForm form(*Log.Module);
    // Two changes of the text stand for two typed letters. The search runs on each change, and no
    // key or button is needed to reach record 10.
    form.StringSearchEdit()->setText(QStringLiteral("D"));
    form.StringSearchEdit()->setText(QStringLiteral("DL"));
    EXPECT_EQ(DS().RecNo(), 10);
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::sendEvent(&form, &next);
    EXPECT_EQ(DS().RecNo(), 500);
    ClearRecordedMessages();
    // A third match does not exist. The cursor stays on 500 and one message is shown, where the
    // first two steps were silent.
    QApplication::sendEvent(&form, &next);
    EXPECT_EQ(DS().RecNo(), 500);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Record not found!")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    // The grid continues the search.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
    // The grid keeps using the search made in the dialog: Ctrl+Up, sent to the grid itself, goes
    // back to the match before 500.
    QApplication::sendEvent(Form->GridLog(), &up);
    EXPECT_EQ(DS().RecNo(), 10);
    // The first argument names a kind of search and not a field. It can stand for a field with
    // another name, or for two fields at once, as RDA does with State and County.
    EXPECT_EQ(QuickSearchFilter(QStringLiteral("LOC"), QStringLiteral("KN")).Fields, QStringList({"WWLoc"}));
    EXPECT_EQ(QuickSearchFilter(QStringLiteral("RDA"), QStringLiteral("MA-01")).Fields, QStringList({"State", "County"}));
}

TEST_F(GridFormFixture, ExpandedSortByModeThenCall)
{
    TExpandedSortForm form(*Log.Module, Form->GridLog());
    ASSERT_GT(form.AvailableFieldsList()->count(), 10);
    ClearRecordedMessages();
    // With no field chosen there is nothing to sort by; the form says so in one message and
    // returns false.
    EXPECT_FALSE(form.Sort());
    EXPECT_EQ(RecordedMessages().size(), 1u);
    for (const char* f : {"Mode", "Call"}) {
        // The row is looked up again for each field, since a row number taken before MoveToOrder
        // might not fit the list after it.
        form.AvailableFieldsList()->setCurrentRow(form.AvailableFieldsList()->row(
            form.AvailableFieldsList()->findItems(QString::fromLatin1(f), Qt::MatchExactly).front()));
        form.MoveToOrder();
    }
    EXPECT_TRUE(form.Sort());
    EXPECT_EQ(Log.Module->Sort.Fields, QStringList({"Mode", "Call"}));
    DS().First();
    EXPECT_EQ(DS().Value(QStringLiteral("Mode")).toString(), QStringLiteral("CW"));
    // CW sorts before SSB, and the CW rows have the odd call numbers. As text K11AB is the lowest
    // of them, because after K1 the digit 1 comes before the letter A of K1AB.
    EXPECT_EQ(DS().Value(QStringLiteral("Call")).toString(), QStringLiteral("K11AB"));
    // The grid can mark one column as sorted, and that is the first of the chosen fields.
    EXPECT_EQ(Form->Columns()->SortColumn, ColumnOfField(*Form->GridLog(), QStringLiteral("Mode")));
}

}  // namespace

namespace {

TEST_F(GridFormFixture, CopyToAnotherLogBindsByTypeInOneTransaction)
{
    const QString target = Log.Dir.filePath(QStringLiteral("Log/Other.kvr2"));
    {
        // The target log is created in a block of its own, so its module is gone before the
        // copying opens the same file.
        TLogDataModule other;
        QString error;
        CreateAccessDatabase(target, error);
        other.LogBase.OpenDataBase(target);
        other.CreateTable(QStringLiteral("Copy"));
    }
    // Two awkward values go into the first two rows: a time of 10:15:42, and 0.5 in a date field,
    // which is half a day with no day number. The quote in the name is there for the binding.
    Log.C().Execute(QStringLiteral("UPDATE Main SET TimeQSO = :t, DateQSO_Off = 0.5, Name = 'O''Brien' WHERE KeyField <= 2"),
                    {{QStringLiteral("t"), (10 * 60 + 15 + 42 / 60.0) / 1440.0}});
    int steps = 0;
    // The callback is asked after a row has been copied: the first time steps is 1 and it goes on,
    // the second time it returns false. The rows copied so far are kept, as the count in the
    // target file shows.
    const int64_t copied = CopyQSOsToAnotherLog(Log.C(), QStringLiteral("SELECT * FROM Main WHERE KeyField <= 3 ORDER BY KeyField"), {},
                                                target, QStringLiteral("Copy"), [&](int64_t) { return ++steps < 2; });
    EXPECT_EQ(copied, 2);  // stopped after the second row
    TZrConnection c;
    c.Open(target);
    EXPECT_EQ(c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM Copy")).toInt(), 2);
    // The date with no day number arrives as NULL and not as day zero, and the quoted name arrives
    // unchanged, in both rows.
    EXPECT_EQ(c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM Copy WHERE DateQSO_Off IS NULL AND Name = 'O''Brien'")).toInt(), 2);
    // The seconds are dropped: 10:15:42 is 615.7 minutes and is stored as 615, without rounding up
    // to 616. The tolerance covers the fraction of a day in which the time is kept.
    EXPECT_NEAR(c.ExecuteScalar(QStringLiteral("SELECT TimeQSO FROM Copy")).toDouble() * 1440.0, 615.0, 1e-6);
    EXPECT_EQ(c.ExecuteScalar(QStringLiteral("SELECT DateQSO FROM Copy")).toDouble(), FirstDay);
}

TEST_F(GridFormFixture, AttachmentsGoThroughTheBlobRoutines)
{
    const QString file = Log.Dir.filePath(QStringLiteral("card.jpg"));
    // The length is given because the content is binary: two bytes above 127, a space and four
    // letters make 7. The space also ends the hex escape, which would otherwise swallow the letter
    // c.
    ASSERT_TRUE(WriteTestFile(file, QByteArray("\xFF\xD8 card", 7)));
    DS().SetRecNo(3);
    EXPECT_TRUE(Form->LoadFileForQSO(file));
    // Loading a file writes to the QSO but must leave the grid on it, since the next call saves
    // from whatever record is current.
    EXPECT_EQ(DS().RecNo(), 3);
    const QString out = Log.Dir.filePath(QStringLiteral("out.jpg"));
    EXPECT_TRUE(Form->SaveFileFromQSO(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xFF\xD8 card", 7));
    Form->DeleteFileFromQSO();
    // Either NULL or an empty blob counts as no attachment.
    EXPECT_EQ(Log.Rows(QStringLiteral("KeyField = 3 AND (Photo IS NULL OR length(Photo) = 0)")), 1);
}

TEST(LogGridPaint, MissingFlagFileIsNoBox)
{
    ClearRecordedMessages();
    // Unlike LoadFile, which returns an error text, this call treats a missing file as normal: no
    // message is recorded and the set is empty.
    LoadFlagsFile(QStringLiteral("/nonexistent-folder"));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(FlagImages().Count(), 0);
}

}  // namespace

namespace {

TEST_F(GridFormFixture, DateTitleFlipsTheDefaultOrderAndCalculatedColumnsRefuse)
{
    // The log opens sorted by date in rising order, so a first click on this title already counts
    // as the second one and turns the order round. DateQSO is not repeated among the sort fields.
    Form->TitleClick(ColumnOfField(*Form->GridLog(), QStringLiteral("DateQSO")));
    EXPECT_FALSE(Log.Module->Sort.Ascending);
    EXPECT_EQ(Log.Module->Sort.Fields, QStringList({"DateQSO", "TimeQSO"}));
    ClearRecordedMessages();
    // A calculated field has no column in the table, so the database cannot order by it. The click
    // ends with a message.
    Form->TitleClick(ColumnOfField(*Form->GridLog(), QStringLiteral("QSL_R")));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Can not sort by Calculate field!")));
}

}  // namespace

namespace {

TEST_F(GridFormFixture, InfoPanelShowsTheCurrentCountryAndItsFonts)
{
    TCountryData& c = Log.Module->CurrentRecCountryData;
    c.MainPref = QStringLiteral("DL");
    c.Country = QStringLiteral("Fed. Rep. of Germany");
    c.Continent = QStringLiteral("EU");
    c.Lat = 51.0;
    c.Lon = 10.0;
    // The sign runs against the usual one: -1 means one hour ahead of UTC, which is why the
    // expected time below adds 3600 seconds.
    c.UTC = -1.0;
    Form->SetInfoPanel();
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("MainPrefL"))->text(), QStringLiteral("DL"));
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("CountryL"))->text(), QStringLiteral("Fed. Rep. of Germany"));
    // Hours and minutes are compared, and the rest is taken from the label itself, because the
    // seconds may move on between the two readings of the clock.
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("LocalTimeL"))->text(),
              QDateTime::currentDateTimeUtc().addSecs(3600).time().toString(QStringLiteral("HH:mm:ss")).left(5) +
                  Form->findChild<QLabel*>(QStringLiteral("LocalTimeL"))->text().mid(5));
    QFont big;
    big.setPixelSize(30);
    // The index selects one label of the panel. Index 3 changes the country name, and the prefix
    // label has to keep its font.
    Form->SetInfoPanelFont(3, big, true);
    EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("CountryL"))->font().pixelSize(), 30);
    EXPECT_NE(Form->findChild<QLabel*>(QStringLiteral("MainPrefL"))->font().pixelSize(), 30);
    // The reference leads to the module's own data, so an empty record here stands for a QSO
    // without a country. The labels must then be cleared and not keep the last country.
    c = TCountryData();
    Form->SetInfoPanel();
    EXPECT_TRUE(Form->findChild<QLabel*>(QStringLiteral("MainPrefL"))->text().isEmpty());
}

}  // namespace

namespace {

TEST_F(GridFormFixture, BandAndModeCellsEditFromPickLists)
{
    LoadShippedBandModeTables();
    // The pick lists are built from the band and mode tables, so the tables have to be loaded
    // first and the editors created after this call.
    Form->CreateFieldsPickupList();
    Form->HotKeys(110);
    const QModelIndex band = Form->GridLog()->model()->index(0, ColumnOfField(*Form->GridLog(), QStringLiteral("BandADIF")));
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(Form->Delegate()->createEditor(Form->GridLog()->viewport(), option, band));
    auto* box = dynamic_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->findText(QStringLiteral("20M")), 0);
    const QModelIndex mode = band.siblingAtColumn(ColumnOfField(*Form->GridLog(), QStringLiteral("Mode")));
    std::unique_ptr<QWidget> modeEditor(Form->Delegate()->createEditor(Form->GridLog()->viewport(), option, mode));
    auto* modeBox = dynamic_cast<QComboBox*>(modeEditor.get());
    ASSERT_NE(modeBox, nullptr);
    EXPECT_GE(modeBox->findText(QStringLiteral("FT8")), 0);
    // Mode has a list and key translation together. The filter sits on the line edit inside the
    // combo box, where the keys arrive.
    EXPECT_TRUE(GridTestHasKeyFilter(*modeBox->lineEdit()));
}

}  // namespace

#include "controls/HotKeys.h"
#include "qso/dialogs/ColorQSOForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QMenu>
#include <QValidator>

namespace {

// Reads one pixel of a cell as it is really painted. Negative coordinates count from the right and
// bottom edge, so -1 is the last pixel, where the grid lines run. The repaint comes first so that
// a changed option is already visible in the picture.
QColor GridViewPixel(TGridForm& form, const QModelIndex& index, int x, int y)
{
    form.GridLog()->viewport()->repaint();
    const QImage shot = form.GridLog()->viewport()->grab(form.GridLog()->visualRect(index)).toImage();
    return shot.pixelColor(x < 0 ? shot.width() + x : x, y < 0 ? shot.height() + y : y);
}

// Setting the tick from code does not trigger the action as a click would, so the options are
// applied explicitly afterwards. An unknown name ends this helper with a failure before the null
// pointer is used.
void GridViewCheck(TGridForm& form, const char* name, bool on)
{
    QAction* a = form.Action(QLatin1String(name));
    ASSERT_NE(a, nullptr) << name;
    a->setChecked(on);
    form.ApplyViewOptions();
}

// The view items change what the grid shows: row titles with the record
// number and the current-row mark, row and column lines each on its own,
// the selection while the grid has no focus; their ticks are window state.
TEST_F(GridFormFixture, ViewItemsChangeTheGridAndAreKeptAsWindowState)
{
    QHeaderView* rows = Form->GridLog()->verticalHeader();
    QAbstractItemModel* m = Form->GridLog()->model();
    GridViewCheck(*Form, "ShowQSONumberMenu", true);
    GridViewCheck(*Form, "ShowIndicatorMenu", false);
    EXPECT_FALSE(rows->isHidden());
    // Section 41 is the 42nd record. The current-row mark is a separate item, so with both on the
    // current row shows mark and number, and with the number off the other rows have an empty
    // title.
    EXPECT_EQ(m->headerData(41, Qt::Vertical).toString(), QStringLiteral("42"));
    GridViewCheck(*Form, "ShowIndicatorMenu", true);
    EXPECT_EQ(m->headerData(GridTestRows - 1, Qt::Vertical).toString(), QStringLiteral("\u25B6 20000"));
    GridViewCheck(*Form, "ShowQSONumberMenu", false);
    EXPECT_EQ(m->headerData(41, Qt::Vertical).toString(), QString());
    EXPECT_EQ(m->headerData(GridTestRows - 1, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    GridViewCheck(*Form, "ShowIndicatorMenu", false);
    // With neither item on the row titles have nothing to show, and the whole header is hidden.
    EXPECT_TRUE(rows->isHidden());

    // Lines: the last pixel row and column of a cell not on the current row.
    DS().SetRecNo(GridTestRows);
    QApplication::processEvents();
    // Takes the row at the top of the visible part. The cursor stands on the last record, so this
    // row has no highlight that could disturb the comparison of colours.
    const QModelIndex cell = m->index(Form->GridLog()->rowAt(5), ColumnOfField(*Form->GridLog(), QStringLiteral("Call")));
    ASSERT_FALSE(Form->GridLog()->visualRect(cell).isEmpty());
    ASSERT_NE(cell.row(), GridTestRows - 1);
    GridViewCheck(*Form, "RowLinesMenu", false);
    GridViewCheck(*Form, "ColumnLinesMenu", false);
    // With both kinds of lines off this inner pixel gives the background colour. An edge pixel
    // equal to it means no line, a different one means a line, and the two directions are switched
    // on one after the other to show that they do not depend on each other.
    const QColor inside = GridViewPixel(*Form, cell, 3, 3);
    EXPECT_EQ(GridViewPixel(*Form, cell, 3, -1), inside);
    EXPECT_EQ(GridViewPixel(*Form, cell, -1, 3), inside);
    GridViewCheck(*Form, "RowLinesMenu", true);
    EXPECT_NE(GridViewPixel(*Form, cell, 3, -1), inside);
    EXPECT_EQ(GridViewPixel(*Form, cell, -1, 3), inside);
    GridViewCheck(*Form, "ColumnLinesMenu", true);
    EXPECT_NE(GridViewPixel(*Form, cell, -1, 3), inside);

    // The current row without focus: highlighted only with "Always show selection".
    const QModelIndex current = m->index(GridTestRows - 1, cell.column());
    Form->GridLog()->clearFocus();
    GridViewCheck(*Form, "AlwaysShowSelectionMenu", true);
    const QColor shown = GridViewPixel(*Form, current, 1, 1);
    GridViewCheck(*Form, "AlwaysShowSelectionMenu", false);
    const QColor hidden = GridViewPixel(*Form, current, 1, 1);
    EXPECT_NE(shown, hidden);
    // Without the highlight the current row must look like any other row, not merely different
    // from before.
    EXPECT_EQ(hidden, inside);

    GridViewCheck(*Form, "CountryNameMenu", true);
    EXPECT_TRUE(Form->ShowsCountryNames());

    // Kept by the form state hook in the view file.
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("View.ini")));
    const auto savedView = StationHooks().ViewIni;
    StationHooks().ViewIni = [&view] { return &view; };
    // The new form is constructed before the assignment destroys the old one, so it starts from a
    // view file that is still empty and shows the default, although the old form had country names
    // on.
    Form = std::make_unique<TGridForm>(*Log.Module);
    EXPECT_FALSE(Form->ShowsCountryNames());  // the default
    GridViewCheck(*Form, "CountryNameMenu", true);
    GridViewCheck(*Form, "ShowQSONumberMenu", true);
    // The form has to be gone before the next one is built. A plain assignment would let the new
    // form read the view file before the old one is closed.
    Form.reset();
    Form = std::make_unique<TGridForm>(*Log.Module);
    // The view file is local to this test, while the form lives on until TearDown. The hook is put
    // back now so that the form cannot reach the file after it is gone.
    StationHooks().ViewIni = savedView;
    EXPECT_TRUE(Form->ShowsCountryNames());
    EXPECT_TRUE(Form->Action(QStringLiteral("ShowQSONumberMenu"))->isChecked());
    EXPECT_FALSE(Form->GridLog()->verticalHeader()->isHidden());
}

// Keys the grid leaves go to the main window's handler; its own moves and
// the cell editor's typing do not. Captions show the hot keys.
TEST_F(GridFormFixture, ForwardsUnusedKeysAndShowsHotKeysInCaptions)
{
    std::vector<int> forwarded;
    // The handler notes the key translated back from its virtual key code. It refers to a local
    // list, so it is removed again before the test ends.
    ProgramServices().MainKeyDown = [&](QObject*, uint16_t& key, TShiftState) {
        forwarded.push_back(int(VirtualKeyToQtKey(key).key()));
        return true;
    };
    // Down moves the grid's own cursor and is missing from the expected list; F5 and Escape mean
    // nothing to the grid here and are passed on.
    for (int key : {int(Qt::Key_F5), int(Qt::Key_Down), int(Qt::Key_Escape)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Form->GridLog(), &press);
    }
    EXPECT_EQ(forwarded, (std::vector<int>{Qt::Key_F5, Qt::Key_Escape}));
    Form->HotKeys(110);  // editing in the table: typing belongs to the editor
    forwarded.clear();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(Form->GridLog(), &typed);
    EXPECT_TRUE(forwarded.empty());
    ProgramServices().MainKeyDown = nullptr;

    // Command 111 is the one that toggles the mark. Its key is appended to the menu text as
    // CTRL+S.
    HotKeysList().Add(111, 'S', {}, QStringLiteral("Select/unselect QSO"), TShiftState(TShiftStateItem::ssCtrl));
    Form->SetHotKeyCaptions();
    EXPECT_EQ(Form->Action(QStringLiteral("SelectQSOMenu"))->text(), QStringLiteral("Select/unselect QSO CTRL+S"));
    // The caption is built afresh from the plain text each time. A removed key therefore leaves no
    // trace, and repeated calls do not pile up keys.
    HotKeysList().SetKeysForIdStr(111, QStringLiteral("None"));
    Form->SetHotKeyCaptions();
    EXPECT_EQ(Form->Action(QStringLiteral("SelectQSOMenu"))->text(), QStringLiteral("Select/unselect QSO"));
    HotKeysList().Clear();
}

// Freq takes digits and the locale's decimal separator only; "QSO color"
// of the selected QSOs writes through the grid's bulk update.
TEST_F(GridFormFixture, FrequencyEditorAndSelectedQSOColour)
{
    Form->HotKeys(110);
    const QModelIndex freq = Form->GridLog()->model()->index(0, ColumnOfField(*Form->GridLog(), QStringLiteral("Freq")));
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(Form->Delegate()->createEditor(Form->GridLog()->viewport(), option, freq));
    QLineEdit* line = qobject_cast<QLineEdit*>(editor.get());
    // The cell editor may be a plain line edit or a combo box with one inside; the validator is
    // looked for on the line edit in both cases.
    if (!line)
        if (auto* box = qobject_cast<QComboBox*>(editor.get()))
            line = box->lineEdit();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->validator(), nullptr);
    int pos = 0;
    // The separator comes from the locale, so the same test passes where 14,025 is the valid form.
    // Named strings are needed because the validator may change the text it is given.
    QString good = QStringLiteral("14") + QLocale().decimalPoint() + QStringLiteral("025");
    QString bad = QStringLiteral("14a");
    EXPECT_EQ(line->validator()->validate(good, pos), QValidator::Acceptable);
    // A letter must be refused outright. An intermediate result would still let it be typed.
    EXPECT_EQ(line->validator()->validate(bad, pos), QValidator::Invalid);
    editor.reset();  // a child of the grid, before the grid goes

    Log.C().Execute(QStringLiteral("UPDATE Main SET SelectField = True WHERE KeyField <= 3"));
    // The form has put its bulk update into this hook, so the colour window can write to the
    // marked QSOs without knowing the grid. The colour travels as text and is converted for the
    // field, as in the bulk update test.
    ASSERT_TRUE(ColorQSOHooks().UpdateSelectedField);
    ColorQSOHooks().UpdateSelectedField(QStringLiteral("Color"), QStringLiteral("255"));
    EXPECT_EQ(Log.Rows(QStringLiteral("Color = 255")), 3);
    EXPECT_TRUE(Form->Action(QStringLiteral("QSOColorMenu"))->isEnabled());
    EXPECT_TRUE(Form->Action(QStringLiteral("LoadFileMenu"))->isEnabled());
    Form.reset();
    // The form takes its function out of the hook when it is destroyed; otherwise a later call
    // would run on a form that is gone.
    EXPECT_FALSE(ColorQSOHooks().UpdateSelectedField);
}

}  // namespace
