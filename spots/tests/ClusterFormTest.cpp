// The DX cluster window offscreen over a headless spot server control
// object: stores filled directly, the grids read from the rendered widget,
// clicks sent to the grid viewports, commands recorded.
#include "spots/cluster/ClusterForm.h"
#include "Utils/station/ProgramServices.h"
#include "spots/window/BandReviewForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/window/SetBandFilterForm.h"
#include "spots/window/SpotGridRules.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/EditZr.h"
#include "qso/call/HintWindow.h"
#include "tables/VolgaDataset.h"
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QAction>
#include <QSet>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>

// ClusterRulesTest.cpp: the shipped band plan (its header and the table
// engine's cannot meet in one source).
void ClusterTestLoadBandPlan();
// A false result makes the tests that need country data skip themselves, so a machine without the
// file can still run the rest.
bool ClusterTestLoadCountries();  // the system's cty.dat

namespace {

// Times here are counted in days, so one minute is 1/(24*60) of a day; FormSpot multiplies it by a
// number of minutes.
constexpr double FormMinute = 1.0 / 1440;

// Builds a CW spot in memory for a store. freq is in Hz, and status is a bit mask whose bits
// decide the cell colour. minutesAgo moves both time fields back together, so a larger value means
// an older spot and sorts earlier in ascending time; fractions of a minute work too.
TSpot FormSpot(const char* call, uint64_t freq, const char* band, uint32_t status, double minutesAgo = 1)
{
    TSpot s;
    s.ClearData();
    s.SetDXCall(call);
    s.Freq = freq;
    s.SetBandADIF(band);
    s.SetMode("CW");
    s.SetSpotterCall("DL1AAA");
    s.SetInfo("test");
    s.DateTimeOfGet = UTCNow() - minutesAgo * FormMinute;
    s.DateTimeSpot = s.DateTimeOfGet;
    // The division is done in whole numbers before the conversion, so 14025000 gives 14.0 and
    // 7025000 gives 7.0, never a fraction of a MHz.
    s.BandName = double(freq / 1000000);
    s.CountryStatus = status;
    s.SpotSource = 1;
    return s;
}

// Gives each test its own temporary folder, settings, control object and recorders. SetUp
// redirects process-wide hooks to this object and TearDown puts them back, so nothing carries over
// into the next test. The window is not made in SetUp: a test first fills the stores and settings
// it wants the window to find, then calls MakeForm.
struct ClusterFormFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Folder;
    // Main is handed out by pointer to the station hook, the control object and the window, and
    // View to the window, so both must outlive them. TearDown ends the window and the control
    // object while these members still exist.
    TZrIniFile Main, View;
    // Commands the control object would send out, in order; the recording function in SetUp
    // replaces the sending.
    QStringList Commands;
    std::unique_ptr<TZrNamedMutex> Mutex;
    std::unique_ptr<TNorwickForm> Norwick;
    TClusterForm* Form = nullptr;
    // One call of the InsertSpot service, which is how a test sees that a click took a spot and
    // whether it asked the radio to tune.
    struct TTaken {
        QString Call, Info, Mode;
        uint64_t Freq;
        bool GoToFreq;
    };
    std::vector<TTaken> Taken;
    QStringList Opened;
    // The station hooks as SetUp found them; they are shared by the whole test program, so
    // TearDown must give back exactly these.
    std::function<QString()> SavedFolder;
    std::function<TZrIniFile*()> SavedIni;

    void SetUp() override
    {
        ClusterTestLoadBandPlan();
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path() + "/";
        QDir().mkpath(Folder + "DATA");
        QDir().mkpath(Folder + "Temp");
        // Kept before the lines below overwrite the hooks; the other way round, the fixture's own
        // functions would be saved and put back.
        SavedFolder = StationHooks().DataFolder;
        SavedIni = StationHooks().MainIni;
        // The functions hold a pointer to this fixture, so they must not stay installed once the
        // test is over.
        StationHooks().DataFolder = [this] { return Folder; };
        StationHooks().MainIni = [this] { return &Main; };
        // The keys go in before ReadAlarmStatusSettings, which takes them over into settings
        // shared by the whole program. Without the two highlight keys the colour checks would not
        // have their red and silver cells to look at.
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", true);
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightDupeQSOStatus", true);
        Main.WriteBool("Norwick", "AlarmedSpotNewCountryStatus", true);  // new countries stay in the alarm store
        ReadAlarmStatusSettings(Main);
        // The random part keeps the name unique, so test programs running side by side do not wait
        // on each other's lock.
        Mutex = std::make_unique<TZrNamedMutex>("cluster-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        TNorwickOptions o;
        o.DataFolder = Folder;
        o.MainIni = &Main;
        // Only the raw pointer is passed on, so the mutex must live longer than the control
        // object; TearDown resets Norwick and leaves the mutex to the fixture's destructor.
        o.SpotMutex = Mutex.get();
        o.SendCommand = [this](const QString& c) { Commands << c; };
        Norwick = std::make_unique<TNorwickForm>(o);
        // The service passes the frequency before the mode, while TTaken has the three strings
        // first; the braces below reorder them.
        ProgramServices().InsertSpot = [this](const QString& call, const QString& info, uint64_t hz,
                                              const QString& mode, bool go) { Taken.push_back({call, info, mode, hz, go}); };
        ClusterHooks().OpenURL = [this](const QString& url) { Opened << url; };
        // The message recorder is shared between tests, and some of them index into it from the
        // start, so it has to begin empty.
        ClearRecordedMessages();
    }
    // The order matters: the window refers to the control object and goes first, then the control
    // object, and only then the hooks that either might still call. Deleting Form is harmless in
    // tests that never made a window, as it is still null.
    void TearDown() override
    {
        delete Form;
        Norwick.reset();
        ClusterHooks() = TClusterHooks();
        ProgramServices() = TProgramServices();
        // The radio frequency and frame width are global; left set, they could draw frames in a
        // later test's grid.
        SpotDrawSwitches() = TSpotDrawSwitches();
        StationHooks().DataFolder = SavedFolder;
        StationHooks().MainIni = SavedIni;
        // Reading an empty file puts the shared status settings back to their defaults.
        TZrIniFile empty;
        ReadAlarmStatusSettings(empty);
    }
    // Call it after the stores and settings are filled. It waits until the window is exposed
    // because the tests measure cells, grab pixels and click at real positions, which need a
    // finished layout.
    void MakeForm()
    {
        Form = new TClusterForm(*Norwick, nullptr, {&Main, &View});
        // The fixture deletes the window itself; with delete on close, closing it would free it
        // and TearDown would then delete it a second time.
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        Form->resize(900, 500);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    }
    // Reads column 0 through the model, so the result follows the grid's current filter and sort
    // order. With grouping on, the group title rows would be listed too, as their text also stands
    // in column 0.
    QStringList GridCalls(QTableView* grid)
    {
        QStringList calls;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            calls << grid->model()->index(r, 0).data().toString();
        return calls;
    }
    // Gives -1 when the call is not shown, which is no valid row for CellCentre or RenderedColour;
    // check the grid's contents first.
    int RowOf(QTableView* grid, const QString& call)
    {
        return int(GridCalls(grid).indexOf(call));
    }
    // Scrolls first, because visualRect depends on the scroll position. The point is in viewport
    // coordinates, so it must be used with grid->viewport(), not with the grid itself.
    QPoint CellCentre(QTableView* grid, int row, int column)
    {
        grid->scrollTo(grid->model()->index(row, column));
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    // Samples the painted cell rather than asking the model for a colour, so the drawing code is
    // tested as well. CellCentre has to run before the rectangle is read, since it may scroll the
    // grid.
    QColor RenderedColour(QTableView* grid, int row, int column)
    {
        const QPoint p = CellCentre(grid, row, column);
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        const QImage image = grid->viewport()->grab().toImage();
        // Right of the text, inside the frame.
        return image.pixelColor(cell.right() - 4, p.y());
    }
};

}  // namespace

// Follows three spots through colouring, filtering by button and deleting by button. Of the status
// bits, 0x2000 leads to red and 0x4000 to silver; the third spot has neither and serves to show
// the band filter at work.
TEST_F(ClusterFormFixture, StatusColoursBandButtonsAndCaption)
{
    Norwick->SpotsData.Append(FormSpot("K1NEW", 14025000, "20M", 0x2000 | 0x1), false);
    Norwick->SpotsData.Append(FormSpot("K1DUP", 14030000, "20M", 0x4000 | 0x1), false);
    Norwick->SpotsData.Append(FormSpot("W1FORTY", 7025000, "40M", 0x1), false);
    MakeForm();
    Form->RefreshSpotTable(true);
    QTableView* grid = Form->ClusterGrid;
    ASSERT_EQ(GridCalls(grid).size(), 3);
    EXPECT_EQ(RenderedColour(grid, RowOf(grid, "K1NEW"), 0), QColor(255, 0, 0));        // new country: red
    EXPECT_EQ(RenderedColour(grid, RowOf(grid, "K1DUP"), 0), QColor(0xC0, 0xC0, 0xC0));  // dupe: silver

    // "14" filters to 20 m and names it in the caption, the period after it.
    auto* button = Form->findChild<QToolButton*>("SpotButton_20M");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "14");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(GridCalls(grid).size(), 2);
    EXPECT_FALSE(GridCalls(grid).contains("W1FORTY"));
    EXPECT_TRUE(Form->windowTitle().startsWith("Spots(20M)")) << Form->windowTitle().toStdString();
    // The choice is written to the settings at once, with the band name between # signs.
    EXPECT_EQ(Main.ReadString("ClusterSetup", "SpotBandFilter", ""), "#20M#");
    EXPECT_TRUE(button->font().bold());
    // This button's filter is captioned in general words, where the 20 m button put the band's own
    // name.
    QTest::mouseClick(Form->findChild<QToolButton*>("SpotButton_VHF"), Qt::LeftButton);
    EXPECT_TRUE(Form->windowTitle().startsWith("Spots(filter on)"));
    QTest::mouseClick(Form->findChild<QToolButton*>("SpotButton_All"), Qt::LeftButton);
    EXPECT_EQ(GridCalls(grid).size(), 3);

    // A right click on "14" deletes the 20 m spots from the store; a left
    // click only filtered.
    QTest::mousePress(button, Qt::RightButton);
    // The store is read and not the grid, because a mere filter would make the rows vanish from
    // the grid as well.
    QStringList stored;
    for (const TSpot& s : Norwick->SpotsData.AllSpots())
        stored << s.GetDXCall();
    EXPECT_EQ(stored, QStringList{"W1FORTY"});
}

// The frame is drawn on top of the status colour and must not replace it, so one pixel is taken on
// the cell's left edge and one inside.
TEST_F(ClusterFormFixture, FrameAtTheRadioFrequencyIsBlueOnRed)
{
    Norwick->SpotsData.Append(FormSpot("K1NEW", 14025000, "20M", 0x2000 | 0x1), false);
    MakeForm();
    // The radio is 50 Hz above the spot at 14025000, inside the allowed 100 Hz, so the spot counts
    // as being on the radio's frequency. Both switches are set before the refresh that draws the
    // row.
    SpotDrawSwitches().RxFreq = 14025050;
    SpotDrawSwitches().FreqSpotDelta = 100;
    Form->RefreshSpotTable(true);
    QTableView* grid = Form->ClusterGrid;
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    const QImage image = grid->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(cell.left(), cell.center().y()), QColor(Qt::blue));
    // 20 pixels right of the middle is clear of the short call's text and still inside the frame,
    // so the status colour shows.
    EXPECT_EQ(image.pixelColor(cell.center().x() + 20, cell.center().y()), QColor(255, 0, 0));
}

// Each grid deletes from the store it shows. The confirmation box is answered from a queue, so the
// answer has to be queued before the click that opens the box.
TEST_F(ClusterFormFixture, CtrlAltClickDeletesFromTheGridsStore)
{
    Norwick->SpotsData.Append(FormSpot("K1NEW", 14025000, "20M", 0x2000 | 0x1), false);
    Norwick->AlarmSpotsData.Append(FormSpot("K1ALM", 14026000, "20M", 0x2000 | 0x1), false);
    Norwick->AlarmSpotsData.Append(FormSpot("K2ALM", 14027000, "20M", 0x2000 | 0x1), false);
    MakeForm();
    Form->RefreshSpotTable(true);
    Form->RefreshAlarmSpotTable(true);
    QTableView* alarms = Form->AlarmSpotsGrid;
    ASSERT_EQ(GridCalls(alarms).size(), 2);
    // No: nothing goes.
    QueueMsgAnswer(IDNO);
    QTest::mouseClick(alarms->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier,
                      CellCentre(alarms, RowOf(alarms, "K1ALM"), 0));
    EXPECT_EQ(Norwick->AlarmSpotsData.Count(), 2);
    QueueMsgAnswer(IDYES);
    QTest::mouseClick(alarms->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier,
                      CellCentre(alarms, RowOf(alarms, "K1ALM"), 0));
    // Guards the back() calls below, which must not be made on an empty list.
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Delete spot of K1ALM?"));
    EXPECT_EQ(RecordedMessages().back().Caption, "Warning!");
    EXPECT_EQ(Norwick->AlarmSpotsData.Count(), 1);
    EXPECT_EQ(Norwick->SpotsData.Count(), 1);  // the general store is another grid's
    // The click with both modifiers must not also count as a plain click, which would send the
    // spot to QSO entry.
    EXPECT_TRUE(Taken.empty());
    QueueMsgAnswer(IDYES);
    QTest::mouseClick(Form->ClusterGrid->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier,
                      CellCentre(Form->ClusterGrid, 0, 0));
    EXPECT_EQ(Norwick->SpotsData.Count(), 0);
}

// Checks what a click does by its modifier and column: plain takes the spot, Ctrl keeps it as a
// favourite. Taken is never cleared here, so its size counts all spots taken so far.
TEST_F(ClusterFormFixture, ClicksTakeSpotsAndKeepFavourites)
{
    Norwick->SpotsData.Append(FormSpot("K1NEW", 14025000, "20M", 0x2000 | 0x1), false);
    Norwick->AlarmSpotsData.Append(FormSpot("K1ALM", 7026000, "40M", 0x2000 | 0x1), false);
    MakeForm();
    Form->RefreshSpotTable(true);
    Form->RefreshAlarmSpotTable(true);
    // A plain click takes the spot and tunes.
    QTest::mouseClick(Form->ClusterGrid->viewport(), Qt::LeftButton, {}, CellCentre(Form->ClusterGrid, 0, 2));
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Call, "K1NEW");
    EXPECT_EQ(Taken[0].Freq, 14025000u);
    EXPECT_TRUE(Taken[0].GoToFreq);
    // "Insert call without change freq": the DXCall cell does not tune.
    Form->Item("CallInsertOnlyMenu")->setChecked(true);
    // The same row as before, but column 0 in place of column 2; with the menu item ticked only
    // the tuning is dropped, and the call is still inserted.
    QTest::mouseClick(Form->ClusterGrid->viewport(), Qt::LeftButton, {}, CellCentre(Form->ClusterGrid, 0, 0));
    ASSERT_EQ(Taken.size(), 2u);
    EXPECT_FALSE(Taken[1].GoToFreq);

    // Ctrl+click in the alarm grid: a favourite with the alarm row's band,
    // in the file at once.
    QTest::mouseClick(Form->AlarmSpotsGrid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      CellCentre(Form->AlarmSpotsGrid, 0, 0));
    // Still 2: the Ctrl+click stored a favourite without taking the spot.
    EXPECT_EQ(Taken.size(), 2u);
    // A separate table loads the file from disk, which proves the favourite was written and is not
    // merely held in the control object's memory.
    Volga::TVolgaTable saved;
    saved.LoadFromFile(Folder + "DATA/FavoriteSpots.zr");
    ASSERT_EQ(saved.RecordCount(), 1);
    saved.First();
    EXPECT_EQ(saved.FieldByName("Call")->AsString(), "K1ALM");
    EXPECT_EQ(saved.FieldByName("Band")->AsString(), "40M");
    EXPECT_EQ(saved.FieldByName("Freq")->AsLargeInt(), 7026000);
    EXPECT_EQ(saved.FieldByName("Mode")->AsString(), "CW");
    // The favourites grid shows it; Ctrl+click there adds nothing.
    ASSERT_EQ(Form->FavoriteSpotsGrid->model()->rowCount(), 1);
    // The favourites grid is on its own page, so that page is made current before its cells are
    // measured and clicked.
    Form->PageControl->setCurrentIndex(TClusterForm::pgFavorites);
    QTest::mouseClick(Form->FavoriteSpotsGrid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      CellCentre(Form->FavoriteSpotsGrid, 0, 0));
    EXPECT_EQ(Norwick->FavoriteSpotsTable().RecordCount(), 1);
    // A plain click there takes it.
    QTest::mouseClick(Form->FavoriteSpotsGrid->viewport(), Qt::LeftButton, {}, CellCentre(Form->FavoriteSpotsGrid, 0, 0));
    ASSERT_EQ(Taken.size(), 3u);
    EXPECT_EQ(Taken[2].Call, "K1ALM");
    EXPECT_EQ(Taken[2].Freq, 7026000u);
}

// The call replaces %call% percent-encoded: & becomes %26 and / becomes %2F, so X&Y/P gives
// X%26Y%2FP. Left as it is, the slash would split the address into one more path part.
TEST_F(ClusterFormFixture, RightClickOpensTheEncodedAddress)
{
    Norwick->SpotsData.Append(FormSpot("X&Y/P", 14025000, "20M", 0x1), false);
    // Both keys are in the view before MakeForm, so that the window finds them when it is made.
    View.WriteString("ClusterForm", "RightClickAddress", "https://example.org/db/%call%");
    View.WriteBool("ClusterForm", "RightClickMenu_Checked", true);
    MakeForm();
    Form->RefreshSpotTable(true);
    QTest::mouseClick(Form->ClusterGrid->viewport(), Qt::RightButton, {}, CellCentre(Form->ClusterGrid, 0, 2));
    EXPECT_TRUE(Opened.isEmpty());  // not the DXCall cell
    // An open popup menu takes the mouse, so it is closed before the next click is sent to the
    // grid.
    Form->MainPopupMenu->close();
    QTest::mouseClick(Form->ClusterGrid->viewport(), Qt::RightButton, {}, CellCentre(Form->ClusterGrid, 0, 0));
    EXPECT_EQ(Opened, QStringList{"https://example.org/db/X%26Y%2FP"});
}

// Scrolling away from the newest spot holds the grid still while spots go on arriving in the
// store; returning to the bottom shows what was held back.
TEST_F(ClusterFormFixture, ScrollingAwayPausesUntilBack)
{
    // Spot 0 is 20 minutes old and spot 59 is 20 - 5.9 = 14.1 minutes old, so ascending time keeps
    // the order of the loop. Sixty rows are meant to overflow the viewport, which the check on the
    // scroll bar's maximum confirms.
    for (int i = 0; i < 60; ++i)
        Norwick->SpotsData.Append(FormSpot(qPrintable(QString("K%1AA").arg(i)), 14001000 + i * 1000, "20M", 0x1, 20 - i * 0.1), false);
    MakeForm();
    Form->RefreshSpotTable(true);
    QTableView* grid = Form->ClusterGrid;
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // ascending time: the newest at the bottom
    EXPECT_FALSE(Form->StopScrollSpots_All());
    bar->setValue(0);
    EXPECT_TRUE(Form->StopScrollSpots_All());
    EXPECT_EQ(Form->findChild<QLabel*>("SpotsStatusText")->text(), "*** Scrolling paused! ***");
    Norwick->SpotsData.Append(FormSpot("K1LATE", 14100000, "20M", 0x1, 0), false);
    // While paused, this refresh leaves the rows alone and only sets NewSpotsWaiting.
    Form->RefreshSpotTable(false);
    EXPECT_TRUE(Form->NewSpotsWaiting);
    EXPECT_FALSE(GridCalls(grid).contains("K1LATE"));
    // No refresh is called after this: reaching the bottom must itself end the pause, fill the
    // grid and clear the waiting mark.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(Form->StopScrollSpots_All());
    EXPECT_FALSE(Form->NewSpotsWaiting);
    EXPECT_TRUE(GridCalls(grid).contains("K1LATE"));
    EXPECT_EQ(Form->findChild<QLabel*>("SpotsStatusText")->text(), "");

    // Grouped by band: group rows, and scrolling never pauses.
    Form->Item("GroupByBandMenu")->trigger();
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Band: 14 Mhz. ");
    bar->setValue(0);
    // The same scroll to the top that paused the flat list above has no such effect here.
    EXPECT_FALSE(Form->StopScrollSpots_All());
}

// The spots are 3, 2 and 1 minutes old, so ascending time gives BBB, AAA, CCC, an order that
// differs from the alphabetical one and from its reverse. Each sort can therefore be told from the
// others.
TEST_F(ClusterFormFixture, TitleClicksSortAndReverse)
{
    Norwick->SpotsData.Append(FormSpot("BBB", 14025000, "20M", 0x1, 3), false);
    Norwick->SpotsData.Append(FormSpot("AAA", 14026000, "20M", 0x1, 2), false);
    Norwick->SpotsData.Append(FormSpot("CCC", 14024000, "20M", 0x1, 1), false);
    MakeForm();
    Form->RefreshSpotTable(true);
    QTableView* grid = Form->ClusterGrid;
    EXPECT_EQ(GridCalls(grid), (QStringList{"BBB", "AAA", "CCC"}));
    const auto title = [&](int column) {
        QHeaderView* h = grid->horizontalHeader();
        // The section's viewport position allows for a scrolled header, and 5 pixels in keeps the
        // click off the section's edge, where a drag would resize the column.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
    };
    title(1);  // Time again: reversed
    EXPECT_EQ(GridCalls(grid), (QStringList{"CCC", "AAA", "BBB"}));
    EXPECT_FALSE(Form->ClusterSortASC);
    // The direction is still descending from the click before, hence CCC first and not AAA.
    title(0);  // another column keeps the direction
    EXPECT_EQ(GridCalls(grid), (QStringList{"CCC", "BBB", "AAA"}));
    EXPECT_EQ(Form->ClusterSortField, "DXCall");
    EXPECT_TRUE(Form->Item("DXCallSortMenu")->isChecked());
}

// Each telnet page has its own macro section and its own buttons: Button3_2 is the third button of
// page 2, while page 1's names carry no suffix. The handler is called directly with the modifier
// keys as an argument, so no real keys need to be held.
TEST_F(ClusterFormFixture, MacroButtonsAndCommandLine)
{
    TZrIniFile& ini = Main;
    QStringList lines{"SH/DX", "[CLEAR]DX/20"};
    WriteMacroText(ini, "TelnetMacros", "F1", lines, 0);
    lines = {"DX [KHZ] a[b"};
    WriteMacroText(ini, "Telnet2Macros", "F3", lines, mkCtrl);
    WriteMacroCaption(ini, "Telnet2Macros", "F3", "Ctrl three", mkCtrl);
    lines = {"[CONNECT]"};
    WriteMacroText(ini, "Telnet3Macros", "F2", lines, 0);
    MakeForm();
    Form->PageControl->setCurrentIndex(TClusterForm::pgTelnet);
    // Gives the pane something to lose, so that the empty text after the macro proves [CLEAR]
    // worked.
    Form->TelnetMemo[0]->SetText("old text\r\n");
    QPushButton* b1 = Form->findChild<QPushButton*>("Button1");
    ASSERT_NE(b1, nullptr);
    Form->Button1Click(b1, 0);
    // Each macro line becomes a command of its own, with the connection number on the first line
    // and the text on the second. [CLEAR] acts on the pane and is cut out, so only DX/20 is sent.
    EXPECT_EQ(Commands, (QStringList{"TELNETCMD=1\nSH/DX", "TELNETCMD=1\nDX/20"}));
    EXPECT_EQ(Form->TelnetMemo[0]->Text(), "");
    Commands.clear();
    // Ctrl+Shift reads the CTRL keys.
    Form->SetMacrosButtonCaption(mkCtrl | mkShift);
    QPushButton* b3 = Form->findChild<QPushButton*>("Button3_2");
    EXPECT_EQ(b3->text(), "Ctrl three");
    Form->Button1Click(b3, mkCtrl | mkShift);
    // [KHZ] is replaced, here by 0 as the test sets no frequency, while the single [ in a[b opens
    // no known word and is sent unchanged.
    EXPECT_EQ(Commands, (QStringList{"TELNETCMD=2\nDX 0 a[b"}));
    Commands.clear();
    Form->Button1Click(Form->findChild<QPushButton*>("Button2_3"), 0);
    ASSERT_EQ(Commands.size(), 1);
    // Only the start is compared; what follows the line break is left open by this test.
    EXPECT_TRUE(Commands[0].startsWith("CONNECT_TELNET=3\n"));
    Commands.clear();
    // The command line sends and empties.
    QLineEdit* edit = Form->findChild<QLineEdit*>("TelnetCommandEdit");
    edit->setText("SH/WWV");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Commands, QStringList{"TELNETCMD=1\nSH/WWV"});
    EXPECT_EQ(edit->text(), "");
    // The right button calls the macro editor hook.
    QString edited;
    // The function refers to the local string above, so it is good only during this test; TearDown
    // replaces the hooks.
    ClusterHooks().EditMacro = [&](QWidget*, const QString& section, const QString& ident, const QFont&) {
        edited = section + "/" + ident;
    };
    QTest::mousePress(Form->findChild<QPushButton*>("Button12_2"), Qt::RightButton);
    EXPECT_EQ(edited, "Telnet2Macros/F12");
}

// Takes one pane through colouring, pausing, resuming and reading the spot at the caret.
// Connections count from 1 and the arrays from 0, so connection 1 is TelnetMemo[0] and
// ScrollTelnetButton[0].
TEST_F(ClusterFormFixture, PanesPauseColourAndTakeSpotLines)
{
    MakeForm();
    Form->PageControl->setCurrentIndex(TClusterForm::pgTelnet);
    QStringList text;
    for (int i = 0; i < 200; ++i)
        text << QString("line %1").arg(i);
    // The call begins at column 26: 12 characters up to the colon, 5 spaces, 7 for the frequency
    // and 2 spaces. Padding to 70 puts the time at its fixed column, so the line has the layout of
    // a cluster spot.
    const QString spotLine = QString("DX de W3LPL:     14025.0  K1ABC        up 5").leftJustified(70) + "1234Z";
    text << spotLine;
    for (const QString& line : text)
        Norwick->TelnetText.Add(line);
    Form->RefreshTelnetText(1);
    TEditZr* pane = Form->TelnetMemo[0];
    ASSERT_GE(pane->LineCount(), 201);
    EXPECT_FALSE(Form->IsPanePaused(1));
    // The call columns of the spot line are bold red on yellow.
    const int spotIndex = 200;
    // Items count from 0, so 26 is the K of the call and 25 the blank before it, which must stay
    // uncoloured.
    EXPECT_EQ(pane->Strings().FArray[spotIndex].FItems[26].BkColor, clYellow);
    EXPECT_EQ(pane->Strings().FArray[spotIndex].FItems[26].FontColor, clRed);
    EXPECT_NE(pane->Strings().FArray[spotIndex].FItems[25].BkColor, clYellow);

    // Scrolled back: paused, not refilled, "Continue scroll" shown.
    pane->SetFirstVisibleLine(10);
    EXPECT_TRUE(Form->IsPanePaused(1));
    EXPECT_TRUE(Form->ScrollTelnetButton[0]->isVisible());
    Norwick->TelnetText.Add("new line");
    Form->RefreshTelnetText(1);
    // The line is in the control object's text but not in the pane, since refilling would move
    // what the user is reading.
    EXPECT_FALSE(pane->Text().contains("new line"));
    QTest::mouseClick(Form->ScrollTelnetButton[0], Qt::LeftButton);
    EXPECT_FALSE(Form->IsPanePaused(1));
    EXPECT_TRUE(pane->Text().contains("new line"));

    // The spot line at the caret goes to QSO entry; Ctrl keeps a favourite.
    pane->SetCaretXY(CaretCoord(3, spotIndex));
    // The frequency on the line is in kHz, and 14025.0 becomes 14025000 Hz. The line added
    // meanwhile stands after the spot, so spotIndex still points to it.
    Form->TakeSpotFromTelnetLine(*pane, {});
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Call, "K1ABC");
    EXPECT_EQ(Taken[0].Freq, 14025000u);
    EXPECT_TRUE(Taken[0].GoToFreq);
    pane->SetCaretXY(CaretCoord(3, 5));
    Form->TakeSpotFromTelnetLine(*pane, {});
    EXPECT_EQ(Taken.size(), 1u);
    pane->SetCaretXY(CaretCoord(3, spotIndex));
    Form->TakeSpotFromTelnetLine(*pane, Qt::ControlModifier);
    EXPECT_EQ(Norwick->FavoriteSpotsTable().RecordCount(), 1);
}

// Ticks live in the list until accept writes them to the settings; FormShow reads them back from
// there. FormShow is called directly in place of showing the dialog.
TEST_F(ClusterFormFixture, BandFilterDialogStoresOnOkOnly)
{
    TSetBandFilterForm dialog(nullptr, &Main);
    ASSERT_GT(dialog.BandBox->count(), 0);
    // The names stand in the same order as the rows of BandBox, so an index found here can be used
    // to tick a row.
    const QStringList items = BandFilterItems();
    EXPECT_EQ(items.size(), QSet<QString>(items.begin(), items.end()).size());  // each once
    EXPECT_TRUE(items.contains("20M"));
    EXPECT_TRUE(items.contains("CW"));
    EXPECT_LT(items.indexOf("20M"), items.indexOf("CW"));  // bands first
    EXPECT_TRUE(dialog.CheckedItems().isEmpty());          // no keys yet: unticked
    dialog.BandBox->item(items.indexOf("20M"))->setCheckState(Qt::Checked);
    dialog.reject();
    EXPECT_FALSE(Main.SectionExists("SetBandFilterForm_BandFilter"));
    // Loads the ticks from the settings again, so the 20M tick thrown away by reject must be gone.
    dialog.FormShow();
    EXPECT_TRUE(dialog.CheckedItems().isEmpty());
    dialog.BandBox->item(items.indexOf("20M"))->setCheckState(Qt::Checked);
    dialog.BandBox->item(items.indexOf("CW"))->setCheckState(Qt::Checked);
    dialog.accept();
    EXPECT_TRUE(Main.ReadBool("SetBandFilterForm_BandFilter", "20M", false));
    dialog.FormShow();
    EXPECT_EQ(dialog.CheckedItems(), (QStringList{"20M", "CW"}));
}

// A button filter and a dialog filter replace each other and do not add up. Two of the three
// favourites are on 20 m and two are SSB, but only K3ABC is both.
TEST_F(ClusterFormFixture, FavouritesFilterFromTheDialog)
{
    MakeForm();
    Form->AddFavoriteSpot("K1ABC", 14025000, "CW", "20M");
    Form->AddFavoriteSpot("K2ABC", 7025000, "SSB", "40M");
    Form->AddFavoriteSpot("K3ABC", 14200000, "SSB", "20M");
    EXPECT_EQ(Form->FavoriteSpotsGrid->model()->rowCount(), 3);
    QTest::mouseClick(Form->findChild<QToolButton*>("FavoriteSpotButton_20M"), Qt::LeftButton);
    EXPECT_EQ(Form->FavoriteSpotsGrid->model()->rowCount(), 2);
    // Loads the dialog's stored ticks before one is added, as opening it would.
    Form->BandFilterForm->FormShow();
    const QStringList items = BandFilterItems();
    Form->BandFilterForm->BandBox->item(items.indexOf("SSB"))->setCheckState(Qt::Checked);
    Form->SetFavoriteFilterFromDialog();
    EXPECT_EQ(Form->FavoriteSpotModeFilter(), "#SSB#");
    EXPECT_EQ(Form->FavoriteSpotBandFilter(), "");
    // Two rows, K2ABC and K3ABC, show that the 20 m button filter was dropped; kept together with
    // SSB it would have left one.
    EXPECT_EQ(Form->FavoriteSpotsGrid->model()->rowCount(), 2);
    EXPECT_EQ(Form->findChild<QToolButton*>("FavoriteSpotButton_All")->text(), "All*");
    Form->ClearFavoriteFilter();
    EXPECT_EQ(Form->FavoriteSpotsGrid->model()->rowCount(), 3);
    EXPECT_EQ(Form->findChild<QToolButton*>("FavoriteSpotButton_All")->text(), "All");
}

// The same keys act on whatever page is in front, so the page is set before each group of keys.
// The second half checks that stopping the display holds back even a refresh called with true.
TEST_F(ClusterFormFixture, KeysConnectAndStopDisplay)
{
    Norwick->SpotsData.Append(FormSpot("K1NEW", 14025000, "20M", 0x1), false);
    MakeForm();
    Form->PageControl->setCurrentIndex(TClusterForm::pgSpots);
    QTest::keyClick(Form, Qt::Key_C, Qt::AltModifier);  // the spots page: the web cluster
    Form->PageControl->setCurrentIndex(TClusterForm::pgTelnet2);
    QTest::keyClick(Form, Qt::Key_C, Qt::AltModifier);
    QTest::keyClick(Form, Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(Commands.size(), 3);
    EXPECT_EQ(Commands[0], "CONNECT_WWW");
    EXPECT_TRUE(Commands[1].startsWith("CONNECT_TELNET=2\n"));
    EXPECT_EQ(Commands[2], "DISCONNECT_TELNET=2");
    EXPECT_TRUE(Form->windowTitle().startsWith("Telnet 2 (Disconnected)"));
    Form->PageControl->setCurrentIndex(TClusterForm::pgSpots);

    // "Stop display spots": refreshes only mark waiting spots.
    Form->Item("StopDisplaySpotsMenu")->setChecked(true);
    Norwick->SpotsData.Append(FormSpot("K2NEW", 14026000, "20M", 0x1), false);
    Form->RefreshSpotTable(true);
    EXPECT_TRUE(Form->NewSpotsWaiting);
    // The store already holds two spots; the grid keeps its single old row until the display is
    // allowed again.
    EXPECT_EQ(Form->ClusterGrid->model()->rowCount(), 1);
    Form->Item("StopDisplaySpotsMenu")->setChecked(false);
    Form->RefreshSpotTable(false);
    EXPECT_EQ(Form->ClusterGrid->model()->rowCount(), 2);
    EXPECT_FALSE(Form->NewSpotsWaiting);
}

// "Send spot via Telnet" on a telnet page opens the send-spot window set to
// that page's connection: the main window's command 80 is the local spot,
// 81 to 83 the three telnet connections.
TEST_F(ClusterFormFixture, SendSpotViaTelnetNamesThePagesConnection)
{
    MakeForm();
    std::vector<int> commands;
    // The hook records the command number only, so no send-spot window is needed.
    ProgramServices().MainHotKey = [&commands](QObject*, int id) { commands.push_back(id); };
    for (int page : {TClusterForm::pgTelnet, TClusterForm::pgTelnet2, TClusterForm::pgTelnet3}) {
        Form->PageControl->setCurrentIndex(page);
        Form->Item("SendSpotViaTelnetMenu")->trigger();
    }
    // The hook refers to the local vector, so it is taken away before that vector goes out of
    // scope.
    ProgramServices().MainHotKey = nullptr;
    EXPECT_EQ(commands, (std::vector<int>{81, 82, 83}));
}

// Turning the option on asks first and writes only after Yes; a notice to reconnect by hand then
// follows, as the setting alone does not renew the connection.
TEST_F(ClusterFormFixture, SkimmerItemAsksAndWrites)
{
    MakeForm();
    const auto skimmer = [this] {
        // The setup file is obtained again for each reading, so the test sees what was stored and
        // not the state of the menu.
        return Norwick->CreateMachineSetupFile()->ReadBool("NorwickForm", "Telnet2_IsSkimmer", false);
    };
    QueueMsgAnswer(IDNO);
    Form->SetSkimmerMenu(2, true);
    EXPECT_FALSE(skimmer());
    QueueMsgAnswer(IDYES);
    Form->SetSkimmerMenu(2, true);
    EXPECT_TRUE(skimmer());
    const auto messages = RecordedMessages();
    // At least three are expected: the question answered No, the question answered Yes, and the
    // reconnect notice as the last one. The check also guards the index and back() below.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_TRUE(messages[0].Text.endsWith("Use only with LOCAL server!\r\nNot use for telnet server!"));
    EXPECT_TRUE(messages.back().Text.endsWith("Reconnect telnet 2 manually!"));
    Form->SetSkimmerMenu(2, false);
    EXPECT_FALSE(skimmer());
}

// Hints may come a little after the mouse move, so the test runs the event loop until the text
// appears, for at most two seconds. The frequency 14025000 Hz is shown in kHz as 14,025.0.
TEST_F(ClusterFormFixture, GridHintsOverCallAndIOTA)
{
    if (!ClusterTestLoadCountries())
        GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
    TSpot s = FormSpot("K1NEW", 14025000, "20M", 0x1);
    // The star is part of the stored value and is shown in the grid cell, but the hint text starts
    // without it.
    s.SetIOTA("*EU005");
    Norwick->SpotsData.Append(s, false);
    MakeForm();
    Form->RefreshSpotTable(true);
    QTableView* grid = Form->ClusterGrid;
    QTest::mouseMove(grid->viewport(), CellCentre(grid, 0, 0));
    ASSERT_TRUE(ProcessEventsUntil([] { return !LastHintText().isEmpty(); }, 2000));
    EXPECT_TRUE(LastHintText().contains("14,025.0")) << LastHintText().toStdString();
    EXPECT_TRUE(LastHintText().contains("DL1AAA"));
    QTest::mouseMove(grid->viewport(), CellCentre(grid, 0, 4));  // Info, with an IOTA
    // Waits for the new beginning and not just for any text, because the hint of the call cell is
    // still the last one until then.
    ASSERT_TRUE(ProcessEventsUntil([] { return LastHintText().startsWith("EU005:"); }, 2000))
        << LastHintText().toStdString();
    // Shown as "EU005" in bold red (not coloured row).
    EXPECT_EQ(grid->model()->index(0, 9).data().toString(), "*EU005");
    // Closed here so that no hint stays open after the test.
    HideHintWindow();
}

// Makes the window twice over the same view: the first one is changed and deleted, the second must
// come up with the same columns, sort field and ticked items.
TEST_F(ClusterFormFixture, ColumnLayoutsAndSortKeptInTheView)
{
    MakeForm();
    QTableView* grid = Form->ClusterGrid;
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), "Spotter");
    grid->setColumnHidden(10, true);  // Country
    Form->SortAndFillSpotGrid(grid, "Freq", true);
    Form->Item("DoubleClickMenu")->trigger();
    EXPECT_TRUE(View.ReadBool("ClusterForm", "DoubleClickMenu_Checked", false));  // at once
    // The sort field and the grid's section are looked for only after this, as the window saves
    // them by the time it is gone; the menu tick above was there at once.
    delete Form;
    // Keeps the pointer from dangling until MakeForm sets it again; a stale one would be deleted a
    // second time in TearDown.
    Form = nullptr;
    EXPECT_EQ(View.ReadString("ClusterForm", "ClusterSortField", ""), "Freq");
    EXPECT_TRUE(View.SectionExists("ClusterGrid"));
    MakeForm();
    EXPECT_TRUE(Form->ClusterGrid->isColumnHidden(10));
    // The neighbouring column is checked as well, so a layout restored one column off would not
    // pass.
    EXPECT_FALSE(Form->ClusterGrid->isColumnHidden(9));
    EXPECT_EQ(Form->ClusterSortField, "Freq");
    EXPECT_TRUE(Form->Item("DoubleClickMenu")->isChecked());
    EXPECT_TRUE(Form->Item("FreqSortMenu")->isChecked());
}

// The hint and the click work from a mouse position, not from the caret, so each is tried on the
// spot line and on a plain line, where nothing may happen.
TEST_F(ClusterFormFixture, PaneLineHintAndClick)
{
    if (!ClusterTestLoadCountries())
        GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
    MakeForm();
    Form->PageControl->setCurrentIndex(TClusterForm::pgTelnet);
    Norwick->TelnetText.Add("Hello N0CALL");
    Norwick->TelnetText.Add(QString("DX de W3LPL:     14025.0  JA1XYZ       up 5").leftJustified(70) + "1234Z");
    Form->RefreshTelnetText(1);
    TEditZr* pane = Form->TelnetMemo[0];
    const QPoint onSpot = pane->CursorToMouse(30, 1) + QPoint(2, 2);
    Form->ShowTelnetLineHint(*pane, onSpot, true);
    EXPECT_TRUE(LastHintText().contains("14,025.0")) << LastHintText().toStdString();
    EXPECT_TRUE(LastHintText().contains("W3LPL"));
    Form->ShowTelnetLineHint(*pane, pane->CursorToMouse(2, 0) + QPoint(2, 2), true);
    EXPECT_EQ(LastHintText(), "");
    // A click on the spot line takes it.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, onSpot);
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Call, "JA1XYZ");
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->CursorToMouse(2, 0) + QPoint(2, 2));
    EXPECT_EQ(Taken.size(), 1u);
}

// --- Band review windows ------------------------------------------------------------

namespace {
// Reads the rows straight from the review window's model, in their order; no review window has to
// be shown for this.
QStringList ReviewCalls(TBandReviewForm& w)
{
    QStringList calls;
    for (const TSpotGridRow& r : w.Model->Rows())
        calls << r.DXCall;
    return calls;
}
}  // namespace

// ALL and ALL show what the cluster window's "All" shows; a band and mode
// narrow it, with the caption; a mask with "*" keeps its calls.
TEST_F(ClusterFormFixture, BandReviewFiltersAndCaption)
{
    Norwick->SpotsData.Append(FormSpot("K1NEW", 14025000, "20M", 0x1), false);
    Norwick->SpotsData.Append(FormSpot("K1DUP", 14030000, "20M", 0x1), false);
    Norwick->SpotsData.Append(FormSpot("W1FORTY", 7025000, "40M", 0x1), false);
    MakeForm();
    TBandReviewForm review(*Norwick, nullptr, &Main, &View);
    // The window is a local variable, so closing it must never delete it.
    review.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(review.objectName(), "BandReview0");
    EXPECT_EQ(review.BandComboBox->itemText(0), "ALL");
    // The two windows may sort differently, so both lists are sorted below and only their contents
    // are compared.
    QStringList all = ReviewCalls(review), cluster = GridCalls(Form->ClusterGrid);
    all.sort();
    cluster.sort();
    EXPECT_EQ(all, cluster);
    EXPECT_EQ(all.size(), 3);
    review.BandComboBox->setCurrentText("20M");
    review.ModeComboBox->setCurrentText("CW");
    EXPECT_EQ(review.windowTitle(), "Band: 20M / Mode:CW");
    EXPECT_EQ(ReviewCalls(review), (QStringList{"K1NEW", "K1DUP"}));
    review.SetStopScrollSpots(true);
    EXPECT_EQ(review.TopPanel->text(), "*** Scrolling paused! ***");
    // The mask is typed in small letters and still matches K1NEW; K1DUP falls out at its third
    // letter. Changing the mask also ends the pause set above.
    review.DXCallEdit->setText("k1n*");
    EXPECT_FALSE(review.StopScrollSpots());
    EXPECT_EQ(ReviewCalls(review), QStringList{"K1NEW"});
    // Empties the shared list of open review windows, so that no entry for this local one is left
    // in it.
    BandReviewWindows().clear();
}

// Closing the middle one of three: the later one takes index 1 with its
// settings; section 2 goes. A view with sections 0 and 2 restores one.
TEST_F(ClusterFormFixture, BandReviewIndexesFollowTheOpenWindows)
{
    // Plain pointers, as these windows delete themselves when closed. After the close below, w[1]
    // must not be used again.
    std::vector<TBandReviewForm*> w;
    for (int i = 0; i < 3; ++i)
        w.push_back(new TBandReviewForm(*Norwick, nullptr, &Main, &View));
    w[2]->DXCallEdit->setText("DL*");
    SaveBandReviewWindows(&View);
    ASSERT_TRUE(View.SectionExists("BandReview2"));
    w[1]->close();
    // Closing only schedules the deletion, and no event loop is running to carry it out, so it is
    // forced here; the list and the indexes are checked once the window is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(BandReviewWindows().size(), 2u);
    EXPECT_EQ(w[2]->objectName(), "BandReview1");
    EXPECT_TRUE(View.SectionExists("BandReview1"));
    EXPECT_FALSE(View.SectionExists("BandReview2"));
    // The mask was typed in the third window, so finding it under index 1 shows that the settings
    // moved along with the window's new number.
    EXPECT_EQ(View.ReadString("BandReview1", "DXCallEdit.Text", ""), "DL*");
    CloseBandReviewWindows(&View);
    EXPECT_TRUE(BandReviewWindows().empty());
    EXPECT_EQ(View.ReadString("BandReview1", "DXCallEdit.Text", ""), "DL*");  // written again as they went

    TZrIniFile view;
    view.WriteString("BandReview0", "Band", "20M");
    view.WriteString("BandReview2", "Band", "40M");
    RestoreBandReviewWindows(*Norwick, nullptr, &view);
    // Restoring counts up from 0 and stops at the first missing section, so the 40M window under
    // index 2 is not opened.
    ASSERT_EQ(BandReviewWindows().size(), 1u);
    EXPECT_EQ(BandReviewWindows()[0]->BandComboBox->currentText(), "20M");
    CloseBandReviewWindows(&view);
}
