// The grid's search panel driven by keys, its look items and bookmarks, on
// the real grid over a small log.
#include "GridOpsTestSupport.h"
#include "log/LogTableModel.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridSearchPanel.h"
#include "qso/grid/LogGridPaint.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace {

// Runs the search panel against ini files of its own, so that a test can read back what the grid
// stores and no setting leaks into the next test. Type, Key and Window drive the edits and then
// flush the search, and Shown reads the result from the data set.
struct GridSearchFixture : TGridOpsFixture {
    QTemporaryDir IniDir;
    // Declared after IniDir and so destroyed before it: both files are gone by the time the
    // temporary folder is removed.
    std::unique_ptr<TZrIniFile> MainFile, ViewFile;
    std::function<TZrIniFile*()> SavedMain, SavedView;
    TGridSearchPanel* Panel = nullptr;

    void SetUp() override
    {
        TGridOpsFixture::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here;
        // otherwise the grid would be opened without its log.
        if (IsSkipped())
            return;
        MainFile = std::make_unique<TZrIniFile>(IniDir.filePath("kavro.ini"));
        ViewFile = std::make_unique<TZrIniFile>(IniDir.filePath("kavro_view.ini"));
        SavedMain = StationHooks().MainIni;
        SavedView = StationHooks().ViewIni;
        // The hooks are replaced before OpenGrid, so whatever the grid reads while opening already
        // comes from the temporary files. The lambdas hold this fixture, which is why TearDown
        // must put the saved hooks back.
        StationHooks().MainIni = [this] { return MainFile.get(); };
        StationHooks().ViewIni = [this] { return ViewFile.get(); };
        OpenGrid();
        Panel = Form->SearchPanel();
    }
    void TearDown() override
    {
        // The base goes first, with the hooks still on the temporary files, so anything written
        // while the grid closes lands there.
        TGridOpsFixture::TearDown();
        StationHooks().MainIni = SavedMain;
        StationHooks().ViewIni = SavedView;
        // The look settings are shared by the whole process, and the colour test changes them.
        GridLookSettings() = TGridLookSettings();
    }
    // The keys the log data set shows, in order.
    std::vector<int> Shown()
    {
        std::vector<int> keys;
        // Moves the real cursor and leaves it at the end of the data set, so a test that depends
        // on the current QSO has to locate it again afterwards.
        for (DS().First(); !DS().Eof(); DS().Next())
            keys.push_back(DS().Value("KeyField").toInt());
        return keys;
    }
    // Adds to the text already in the edit, as a user would; clear the edit first for a fresh
    // search. The flush makes the result ready for the next check.
    void Type(const char* text)
    {
        Panel->SearchCallEdit->setFocus();
        QTest::keyClicks(Panel->SearchCallEdit, QLatin1String(text));
        Panel->FlushSearch();
    }
    void Key(Qt::Key key)
    {
        QTest::keyClick(Panel->SearchCallEdit, key);
        Panel->FlushSearch();
    }
    // The four edits change one after another, so From and To may be in the wrong order for a
    // moment. The flush comes once, after the last of them.
    void Window(const QDateTime& from, const QDateTime& to)
    {
        Panel->FromDateEdit->setDate(from.date());
        Panel->FromTimeEdit->setTime(from.time());
        Panel->ToDateEdit->setDate(to.date());
        Panel->ToTimeEdit->setTime(to.time());
        Panel->FlushSearch();
    }
    // Day numbers count from 30 December 1899, so At(2) is 1 January 1900, 00:00 UTC. A fraction
    // of a day is cut off.
    QDateTime At(double dayNumber) { return QDateTime(QDate(1899, 12, 30).addDays(qint64(dayNumber)), QTime(0, 0), Qt::UTC); }
};

TEST_F(GridSearchFixture, TypedCallsByMaskMode)
{
    Form->ShowSearchPanel();
    ASSERT_TRUE(Form->SearchPanelVisible());
    EXPECT_TRUE(Panel->UseMaskCheckBox->isChecked());
    // isVisibleTo asks about the row's own state inside the panel, whether or not the panel itself
    // is on screen.
    EXPECT_FALSE(Panel->DateRow->isVisibleTo(Panel));
    struct Case {
        const char* text;
        int mode;  // 4 anywhere, 3 at the beginning, 0 exact
        std::vector<int> keys;
    } const cases[] = {
        {"dl", 4, {1, 2}},       {"1", 4, {1, 2, 5, 6, 8}}, {"1", 3, {}}, {"F5", 3, {3, 10}},
        {"F5XYZ", 0, {3, 10}},   {"F5", 0, {}},             {"ZZ", 4, {5, 9}},
    };
    for (const Case& c : cases) {
        // Mode 0 is both boxes off. The modes differ on the same text: "F5" at the beginning finds
        // 3 and 10, but as an exact call finds nothing, while "1" is found anywhere in five QSOs
        // and at the beginning of none.
        Panel->UseMaskCheckBox->setChecked(c.mode == 4);
        Panel->CallAtBeginCheckBox->setChecked(c.mode == 3);
        Panel->SearchCallEdit->clear();
        Type(c.text);
        EXPECT_EQ(Panel->SearchCallEdit->text(), QString::fromLatin1(c.text).toUpper());
        EXPECT_EQ(Shown(), c.keys) << c.text << " mode " << c.mode;
    }
    // The two mask boxes exclude each other.
    Panel->CallAtBeginCheckBox->setChecked(true);
    EXPECT_FALSE(Panel->UseMaskCheckBox->isChecked());
    Panel->UseMaskCheckBox->setChecked(true);
    EXPECT_FALSE(Panel->CallAtBeginCheckBox->isChecked());
    // The main filter stays in force under the search.
    Panel->SearchCallEdit->clear();
    // Without this filter "F5" would find 3 and 10; key 10 is outside the main filter, so only 3
    // may remain.
    FilterUpToKey(4);
    Type("F5");
    EXPECT_EQ(Shown(), (std::vector<int>{3}));
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(GridSearchFixture, TimeWindowEscTwiceAndFromAfterTo)
{
    Form->ShowSearchPanel();
    // "Time" with an empty call changes nothing.
    Panel->TimeCheckBox->setChecked(true);
    Panel->FlushSearch();
    EXPECT_TRUE(Panel->DateRow->isVisibleTo(Panel));
    EXPECT_TRUE(Log->Module->Filter.AdditionalFilters.empty());
    EXPECT_EQ(DS().RecordCount(), 10);
    Window(At(Day + 2), At(Day + 5));
    // The window alone still filters nothing, because no call has been typed since "Time" was
    // ticked.
    EXPECT_EQ(DS().RecordCount(), 10);
    // Typing applies call and window.
    Type("F5");
    EXPECT_EQ(Shown(), (std::vector<int>{3}));
    // First Esc: the call goes, the window stays.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Panel->SearchCallEdit->text().isEmpty());
    EXPECT_TRUE(Form->SearchPanelVisible());
    // The empty call does not drop the window this time, as it was already applied together with a
    // call. To is midnight at the start of Day + 5, so three days remain, with keys 3, 4 and 5.
    EXPECT_EQ(Shown(), (std::vector<int>{3, 4, 5}));
    // From after To: nothing.
    Type("F5");
    Window(At(Day + 5), At(Day + 2));
    EXPECT_EQ(DS().RecordCount(), 0);
    Key(Qt::Key_Escape);
    // Clearing the call brings nothing back: the reversed window is still in force by itself.
    EXPECT_EQ(DS().RecordCount(), 0);
    // Second Esc: the panel closes, its window goes too.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Form->SearchPanelVisible());
    EXPECT_TRUE(Log->Module->Filter.AdditionalFilters.empty());
    EXPECT_EQ(DS().RecordCount(), 10);
    // The edits start at UTC now.
    Form->hide();
    // Showing the form again is what refills the edits, replacing the dates set above. The two
    // minutes allow for the time between filling them and reading the clock.
    Form->show();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_LE(std::abs(Panel->FromUtc().secsTo(now)), 120);
    EXPECT_EQ(Panel->ToDateEdit->date(), now.date());
}

TEST_F(GridSearchFixture, GraveKeyEmptiesAndTheWindowKeysReachThePanel)
{
    Form->ShowSearchPanel();
    Type("OK");
    EXPECT_EQ(Shown(), (std::vector<int>{8}));
    Key(Qt::Key_QuoteLeft);
    EXPECT_TRUE(Panel->SearchCallEdit->text().isEmpty());
    EXPECT_EQ(DS().RecordCount(), 10);
    // Written while the panel is open and effective at the next key, so the setting must not be
    // remembered from the opening.
    MainFile->WriteBool("HotKeys", "TildaClearQSOEntry", false);
    Type("OK");
    QKeyEvent grave(QEvent::KeyPress, Qt::Key_QuoteLeft, Qt::NoModifier);
    // The handler is called directly to see its result: false means that it did not take the key.
    EXPECT_FALSE(Panel->SearchCallEditKeyDown(&grave));
    // Esc in the grid goes to the panel first.
    QTest::keyClick(Form->GridLog(), Qt::Key_Escape);
    Panel->FlushSearch();
    EXPECT_TRUE(Panel->SearchCallEdit->text().isEmpty());
    QTest::keyClick(Form->GridLog(), Qt::Key_Escape);
    EXPECT_FALSE(Form->SearchPanelVisible());
}

TEST_F(GridSearchFixture, SearchForOneCallInAPeriod)
{
    // The call is given in lower case and still matches. F5XYZ is in the log twice, as 3 and 10,
    // and the period leaves only 10.
    Form->SearchFor("f5xyz", At(Day + 9), At(Day + 10));
    EXPECT_TRUE(Form->SearchPanelVisible());
    EXPECT_TRUE(Panel->TimeCheckBox->isChecked());
    EXPECT_EQ(Shown(), (std::vector<int>{10}));
    // Null times mean no period: the "Time" box is cleared and both QSOs return.
    Form->SearchFor("F5XYZ", QDateTime(), QDateTime());
    EXPECT_FALSE(Panel->TimeCheckBox->isChecked());
    EXPECT_EQ(Shown(), (std::vector<int>{3, 10}));
}

TEST_F(GridSearchFixture, BookmarksAfterADeleteAndALogSwitch)
{
    ASSERT_TRUE(DS().Locate(5));
    // The menu item stores the key of the current QSO, so Locate has to come first.
    Item("BookMark3Menu")->trigger();
    ASSERT_TRUE(DS().Locate(2));
    Item("BookMark4Menu")->trigger();
    EXPECT_EQ(MainFile->ReadInteger("BookMarks", "BookMark3", -1), 5);
    DS().First();
    // Hot key 103 goes to bookmark 3 and 104 to bookmark 4. The cursor was moved to the first QSO
    // so that the jump can be seen.
    Form->HotKeys(103);
    EXPECT_EQ(DS().Value("KeyField").toInt(), 5);
    EXPECT_TRUE(RecordedMessages().empty());
    // Never set.
    Form->HotKeys(107);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Wrong BookMark!"));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    // Its QSO deleted: the cursor stays.
    C().Execute("DELETE FROM Main WHERE KeyField = 5");
    // The delete went past the data set, which has to be reopened to lose the row.
    Log->Module->LogDataSetOpenAndSort(false);
    ASSERT_TRUE(DS().Locate(7));
    ClearRecordedMessages();
    Form->HotKeys(103);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(DS().Value("KeyField").toInt(), 7);
    // Another log with a QSO of the same key: not this bookmark's QSO.
    Log->Module->CreateTable("Other");
    Log->Qso("UA3DX", "UA", "20M", "CW", Day, false, {}, "Other");
    Log->Qso("UA9XX", "UA9", "20M", "CW", Day, false, {}, "Other");
    Log->Module->SetLogName("Other");
    ClearRecordedMessages();
    // Bookmark 4 holds key 2, and a lookup by key alone would stop at a QSO of "Other". The
    // message shows that the log counts as well.
    Form->HotKeys(104);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    Log->Module->SetLogName("Main");
    ClearRecordedMessages();
    // The failed jump did not erase the bookmark; back in "Main" it works again.
    Form->HotKeys(104);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(DS().Value("KeyField").toInt(), 2);
}

TEST_F(GridSearchFixture, ANewSelectedColourIsPaintedAndWrittenAtOnce)
{
    // QSO 1 is selected but not current, so the colour read below comes from the selection and not
    // from the cursor.
    Select({1});
    Log->Module->LogDataSetOpenAndSort(false);  // the current QSO is the last one
    const QColor blue(0, 0, 255);
    // Takes the place of the colour dialog: it gets the current colour by reference, changes it
    // and returns true to accept.
    Form->PickColor = [&](QColor& c) {
        EXPECT_EQ(c, QColor(255, 0, 0));  // preset with the current colour
        c = blue;
        return true;
    };
    Item("SelectedQSOColorMenu")->trigger();
    EXPECT_EQ(GridLookSettings().SelectQSOColor, blue);
    EXPECT_EQ(ViewFile->ReadColor("GridForm", "SelectQSOColor", QColor()), blue);
    QTableView* grid = Form->GridLog();
    const int call = ColumnOfField(*grid, "Call");
    const int row = Form->Model()->RowOfKey(1);
    ASSERT_GE(row, 0);
    // A cell scrolled out of view would not be in the grabbed image.
    grid->scrollTo(grid->model()->index(row, call));
    QApplication::processEvents();
    const QRect cell = grid->visualRect(grid->model()->index(row, call));
    const QImage image = grid->viewport()->grab().toImage();
    // The cell rectangle and the image share the viewport's coordinates. Three pixels in from the
    // right edge, the point is meant to hit background, not the cell border or the call.
    EXPECT_EQ(QColor(image.pixel(cell.right() - 3, cell.center().y())), blue);
    // A switch flips its flag and its key.
    Item("ZebraMenu")->trigger();
    EXPECT_TRUE(GridLookSettings().Zebra);
    // The default is false, so true can only come from the key that was written.
    EXPECT_TRUE(ViewFile->ReadBool("GridForm", "ZebraMenu_Checked", false));
}

}  // namespace
