/*
 * Tests the tools around QSO entry: call queue, station profiles, my-station data, pick lists,
 * picture viewer, view templates, help and keyboard layout. Plain functions are checked with
 * tables of cases. Forms are built directly and driven with keys, clicks or their own handlers,
 * and the outcome is read from widgets, the dialog result, recorded messages, the log or files in
 * a temporary folder. Hooks, the active call, the current view and the chosen contest ID are
 * global, so tests that replace hooks reset them before they end.
 */
#include "qso/call/ActiveCall.h"
#include "qso/entry/CallsQueueForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/entrytools/KeyboardLayoutSwitch.h"
#include "qso/entrytools/MyDataForQSOForm.h"
#include "qso/entrytools/PickListForms.h"
#include "qso/entrytools/ProfileForm.h"
#include "qso/entrytools/ViewListForm.h"
#include "qso/entrytools/ViewPictureForm.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Creates missing parent folders first, then writes the bytes as given, line ends included. A
// failed ASSERT leaves just this helper; the calling test runs on.
void entryToolsWriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty string when nothing was recorded, since back() on an empty list is undefined.
QString entryToolsLastMessage()
{
    const auto m = RecordedMessages();
    return m.empty() ? QString() : m.back().Text;
}
}  // namespace

// --- Calls queue -------------------------------------------------------------------------

TEST(CallsQueue, TakeNextQueuedCall)
{
    struct TCase {
        QStringList Queue;
        const char* Current;
        const char* Want;
        QStringList Left;
    };
    // In the last case the current call DL1ABC is queued twice. One occurrence is removed, K1AA is
    // then the head and is handed out, and the second DL1ABC stays queued.
    const TCase cases[] = {
        {{}, "", "", {}},
        {{"DL1ABC", "G4XYZ"}, "", "DL1ABC", {"G4XYZ"}},
        // The entry window's current call leaves the queue first.
        {{"DL1ABC", "G4XYZ", "K1AA"}, "G4XYZ", "DL1ABC", {"K1AA"}},
        {{"G4XYZ"}, "G4XYZ", "", {}},
        // A call queued twice is handed out twice.
        {{"DL1ABC", "DL1ABC"}, "", "DL1ABC", {"DL1ABC"}},
        {{"DL1ABC", "K1AA", "DL1ABC"}, "DL1ABC", "K1AA", {"DL1ABC"}},
    };
    for (const TCase& c : cases) {
        // The function changes the queue it is given, so it works on a copy and the original stays
        // for the failure text.
        QStringList q = c.Queue;
        EXPECT_EQ(TakeNextQueuedCall(q, c.Current), QString(c.Want)) << c.Queue.join(',').toStdString();
        EXPECT_EQ(q, c.Left) << c.Queue.join(',').toStdString();
    }
}

TEST(CallsQueue, WindowInsertDeleteAndCtrlClick)
{
    // No entry window: the current call keeps what is handed over.
    CreateActiveCall();
    // The form lives on the heap because closing it deletes it through the event loop; the wait
    // further down checks that CallsQueueForm becomes null then.
    auto* form = new TCallsQueueForm;
    CallsQueueForm = form;
    form->show();
    // An empty edit adds nothing; Enter adds what was typed, upper-cased.
    form->InsertCallButtonClick();
    EXPECT_TRUE(form->Calls().isEmpty());
    QTest::keyClicks(form->CallEdit, "dl1abc");
    QTest::keyClick(form->CallEdit, Qt::Key_Return);
    QTest::keyClicks(form->CallEdit, "g4xyz");
    form->InsertCallButton->click();
    QTest::keyClicks(form->CallEdit, "DL1ABC");
    form->InsertCallButtonClick();
    EXPECT_EQ(form->Calls(), QStringList({"DL1ABC", "G4XYZ", "DL1ABC"}));
    EXPECT_TRUE(form->CallEdit->text().isEmpty());

    // A plain click hands nothing over; Ctrl+click the selected entry does, once.
    QListWidget* list = form->CallsQueueListBox;
    // Item rectangles are in viewport coordinates, which is why the clicks go to the viewport and
    // not to the list itself.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(ActiveCall()->QSOEntryCall(), "");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    EXPECT_EQ(ActiveCall()->QSOEntryCall(), "G4XYZ");
    // A call handed over from the queue is flagged in the same way as one taken from a spot.
    EXPECT_TRUE(ActiveCall()->QSOEntryCallFromSpot());
    // Handing a call over also takes it out of the queue, so the same entry cannot be used a
    // second time.
    EXPECT_EQ(form->Calls(), QStringList({"DL1ABC", "DL1ABC"}));

    // Delete removes the selected entry.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(form->Calls(), QStringList({"DL1ABC"}));

    EXPECT_EQ(TakeCallFromQueue(""), "DL1ABC");
    EXPECT_EQ(TakeCallFromQueue(""), "");
    form->close();
    EXPECT_TRUE(ProcessEventsUntil([] { return CallsQueueForm.isNull(); }));
    // With the window gone there is no queue, and asking for a call gives an empty string just as
    // an empty queue does.
    EXPECT_EQ(TakeCallFromQueue(""), "");
    EntryToolsHooks() = TEntryToolsHooks();
    FreeActiveCall();
}

// --- Profiles ----------------------------------------------------------------------------

TEST(ProfileForm, NewNameCreatesSectionEmptyNameWritesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("profile.ini");
    entryToolsWriteFile(file, "[Home]\r\nCallsign=DL1ABC\r\nLocator=JO62QM\r\nUseGPS=1\r\n");
    TZrIniFile profiles(file);
    TZrIniFile mainIni(dir.filePath("kavro.ini"));
    // The main settings name the profile the form opens on, so the form starts filled from Home.
    mainIni.WriteString("MainSetup", "ProfileName", "Home");
    {
        TProfileForm form(profiles, &mainIni);
        EXPECT_EQ(form.Edit("Callsign")->text(), "DL1ABC");
        EXPECT_TRUE(form.UseGPSCheckBox->isChecked());
        // An unknown name clears everything; OK creates its section at once.
        form.ProfileNameEdit->setEditText("Portable");
        EXPECT_TRUE(form.Edit("Callsign")->text().isEmpty());
        EXPECT_FALSE(form.UseGPSCheckBox->isChecked());
        QTest::keyClicks(form.Edit("Callsign"), "dl1abc/p");
        // The edits upper-case and limit what is typed: eight characters of locator are cut to the
        // six of JO62QM, and eu-057xx becomes EU-057.
        QTest::keyClicks(form.Edit("Locator"), "jo62qmxx");
        QTest::keyClicks(form.Edit("IOTA"), "eu-057xx");
        form.SelfViewCheckBox->setChecked(true);
        form.OKButtonClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // Opening the file anew shows what reached the disk, independent of the object the form wrote
    // through.
    TZrIniFile onDisk(file);
    EXPECT_EQ(onDisk.ReadString("Portable", "Callsign", ""), "DL1ABC/P");
    EXPECT_EQ(onDisk.ReadString("Portable", "Locator", ""), "JO62QM");
    EXPECT_EQ(onDisk.ReadString("Portable", "IOTA", ""), "EU-057");
    EXPECT_EQ(onDisk.ReadString("Portable", "SelfView", ""), "1");
    // The box was checked for Home and cleared by the unknown name; the cleared state is written
    // out as 0 and not left out.
    EXPECT_EQ(onDisk.ReadString("Portable", "UseGPS", ""), "0");
    QStringList keys;
    onDisk.ReadSection("Portable", keys);
    EXPECT_EQ(keys.size(), 17);  // every key, also the empty ones
    // Creating Portable must leave the profile shown before it untouched.
    EXPECT_EQ(onDisk.ReadString("Home", "Callsign", ""), "DL1ABC");

    // The bytes are kept so that the next block can prove that OK with an empty name did not write
    // the file at all, not even with equal content.
    const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    {
        // Without main settings no profile is preselected, so the name stays empty.
        TProfileForm form(profiles, nullptr);
        EXPECT_TRUE(form.ProfileNameEdit->currentText().isEmpty());
        QTest::keyClicks(form.Edit("Name"), "Hans");
        form.OKButtonClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        form.FillProfileNames();
        // Home and Portable, with no blank entry from the nameless OK.
        EXPECT_EQ(form.ProfileNameEdit->count(), 2);
        EXPECT_EQ(form.ProfileNameEdit->itemText(0), "Home");
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The object in memory must not hold a nameless section either, or a later write would bring
    // it to disk.
    EXPECT_FALSE(profiles.SectionExists(""));
}

// --- My-station data of a QSO ------------------------------------------------------------

struct TMyDataForQSOFixture : ::testing::Test {
    TWorkedLog Log;
    int BeforePosts = 0;
    void SetUp() override
    {
        InitLogFieldTable();
        Log.Open();
        Log.C().Execute("INSERT INTO Main (Call, Country, BandADIF, Mode, DateQSO, TimeQSO, Name, MyState) "
                        "VALUES ('W1AW', 'K', '20M', 'CW', 45000, 0.5, 'Hiram', 'CT')");
        DataSet().Refresh();
        DataSet().First();
        // The counter takes the place of the data set's BeforePost handler, so it shows whether a
        // post ran through that handler.
        DataSet().BeforePost = [this](TZrDataSet&) { ++BeforePosts; };
    }
    TZrDataSet& DataSet() { return *Log.Module->LogDataSet; }
    // The texts follow the order of the form's edits. The fifth is left empty; the other seven are
    // checked by column in the save test.
    QStringList Values(const char* state)
    {
        return {state, "Hartford", "NA-001", "FN31PR", "", "IC-7300", "100", "Dipole"};
    }
};

TEST_F(TMyDataForQSOFixture, CancelKeepsAPendingEditMadeInTheGrid)
{
    TZrDataSet& ds = DataSet();
    ds.Edit();
    // The new name exists in the edit buffer alone; the stored row still says Hiram.
    ds.SetValue("Name", "Hiram Percy");  // typed into the grid, not posted
    {
        TMyDataForQSOForm form(ds);
        EXPECT_EQ(form.Edits[0]->text(), "CT");
        form.Edits[0]->setText("MA");
        form.CancelButtonClick();
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.Value("Name").toString(), "Hiram Percy");
    EXPECT_EQ(ds.Value("MyState").toString(), "CT");
    // The stored row shows that neither the grid's change nor the dialog's text was posted.
    EXPECT_EQ(Log.Rows("Name = 'Hiram' AND MyState = 'CT'"), 1);
}

// Saving has to put the grid's pending change aside, post the eight fields alone, and then bring
// the pending change back. Name shows both halves: the stored row keeps Hiram while the edit
// buffer still holds Hiram Percy.
TEST_F(TMyDataForQSOFixture, SaveWritesOnlyTheEightFields)
{
    TZrDataSet& ds = DataSet();
    ds.Edit();
    ds.SetValue("Name", "Hiram Percy");
    int gridCalls = 0;
    // The save reports back to the grid through this hook, once for the whole set of fields.
    EntryToolsHooks().GridFormToCurrentCall = [&] { ++gridCalls; };
    {
        TMyDataForQSOForm form(ds);
        const QStringList v = Values("MA");
        for (int i = 0; i < 8; ++i)
            form.Edits[size_t(i)]->setText(v[i]);
        form.SaveButtonClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // The hook captures a local counter by reference, so it is cleared as soon as the form is
    // done.
    EntryToolsHooks() = TEntryToolsHooks();
    EXPECT_EQ(gridCalls, 1);
    EXPECT_EQ(BeforePosts, 0);  // detached for that post, attached again
    EXPECT_EQ(Log.Rows("MyState = 'MA' AND MyCounty = 'Hartford' AND MyIOTA = 'NA-001' AND MyLocator = 'FN31PR' "
                       "AND MyRIG = 'IC-7300' AND MyPower = '100' AND MyAnt = 'Dipole' AND Name = 'Hiram'"),
              1);
    // The grid's change is still pending, on top of the stored values.
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.Value("Name").toString(), "Hiram Percy");
    EXPECT_EQ(ds.Value("MyState").toString(), "MA");
    // An ordinary post now runs through the handler again, and the name typed earlier reaches the
    // log together with the saved station data.
    ds.Post();
    EXPECT_EQ(BeforePosts, 1);
    EXPECT_EQ(Log.Rows("MyState = 'MA' AND Name = 'Hiram Percy'"), 1);

    // Nothing changed: nothing is posted.
    EXPECT_FALSE(PostMyDataForQSO(ds, Values("MA")));
    // Equal values must also not leave an edit open: the data set is back in browse state.
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

// --- Pick lists ---------------------------------------------------------------------------

TEST(ContestIDList, TrimmedLinesAndMissingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ContestADIF.dat");
    // Spaces and tabs around an identifier go, the blank line gives no entry, and the order of the
    // file is kept.
    entryToolsWriteFile(file, "  CQ-WW-CW \r\nARRL-DX-SSB\r\n\r\n\tIARU-HF\t\r\n");
    QStringList ids;
    ASSERT_TRUE(ReadContestIDs(file, ids));
    EXPECT_EQ(ids, QStringList({"CQ-WW-CW", "ARRL-DX-SSB", "IARU-HF"}));

    ClearRecordedMessages();
    // The choice is global and outlives the form, so it is emptied first; the value found later
    // must then come from this form.
    ChosenContestID().clear();
    {
        TContestIDForm form(nullptr, file);
        EXPECT_TRUE(RecordedMessages().empty());
        // Rows count from 0, so row 2 is IARU-HF.
        form.ContestIDGrid->setCurrentRow(2);
        QTest::keyClick(form.ContestIDGrid, Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(ChosenContestID(), "IARU-HF");
    }
    {
        TContestIDForm form(nullptr, dir.filePath("none.dat"));
        EXPECT_TRUE(entryToolsLastMessage().endsWith("\nFile ContestID.dat not found!")) << entryToolsLastMessage().toStdString();
        EXPECT_EQ(RecordedMessages().back().Caption, "Error!");
        EXPECT_EQ(form.ContestIDGrid->count(), 0);
        form.ChooseCurrent();  // nothing to choose: stays open, the last choice kept
        // A dialog's result is 0 until it is finished, so this shows that the choice on an empty
        // grid did not accept it.
        EXPECT_EQ(form.result(), 0);
        EXPECT_EQ(ChosenContestID(), "IARU-HF");
    }
    // The shipped file holds the ADIF identifiers.
    ASSERT_TRUE(ReadContestIDs(QStringLiteral(KAVRO_PROGRAM_DIR "/DATA/ContestADIF.dat"), ids));
    EXPECT_TRUE(ids.contains("CQ-WW-CW"));
    EXPECT_TRUE(ids.contains("ARRL-FIELD-DAY"));
}

TEST(StateCountyList, NothingWithoutCountryOrState)
{
    QString code = "WA";
    // States need a country and counties need a state as well. When one is missing the function
    // returns false and leaves the caller's code as it was.
    EXPECT_FALSE(SelectStateOrCounty("", "", code, StateCountyKindState));
    EXPECT_FALSE(SelectStateOrCounty("K", "", code, StateCountyKindCounty));
    EXPECT_EQ(code, "WA");
    // The list opens on the row of the current code.
    TStateCountyListForm form({{"NY", "New York"}, {"WA", "Washington"}}, "WA", StateCountyKindState);
    EXPECT_EQ(form.windowTitle(), "States/Oblast/etc.");
    EXPECT_EQ(form.ChosenCode(), "WA");
    TStateCountyListForm empty({}, "WA", StateCountyKindCounty);
    EXPECT_EQ(empty.windowTitle(), "County/RDA/etc.");
    // A current code that is not in the list is not handed back: with no row to stand on, the
    // choice is empty.
    EXPECT_EQ(empty.ChosenCode(), "");
}

TEST(ViewPicture, LetterboxFit)
{
    struct TCase {
        QSize Picture, Client;
        bool Resize;
        QRect Want;
    };
    // Scaling keeps the proportions: 400 x 200 fits 100 x 100 as 100 x 50, placed at (100 - 50) /
    // 2 = 25. With resize on, a small picture is enlarged too. With it off the picture keeps its
    // size and is centred: (100 - 25) / 2 is cut to 37, and a larger one gets a negative origin,
    // (100 - 400) / 2 = -150, so it is cropped evenly on both sides.
    const TCase cases[] = {
        // Wider than high in a square: full width, equal grey bands above and below.
        {{400, 200}, {100, 100}, true, {0, 25, 100, 50}},
        {{200, 400}, {100, 100}, true, {25, 0, 50, 100}},
        {{50, 25}, {100, 100}, true, {0, 25, 100, 50}},
        {{50, 25}, {100, 100}, false, {25, 37, 50, 25}},
        {{400, 200}, {100, 100}, false, {-150, -50, 400, 200}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PictureDrawRect(c.Picture, c.Client, c.Resize), c.Want);
}

TEST(ViewPicture, ViewerBoundsGrowToThePictureAndStayOnTheScreen)
{
    struct TCase {
        QSize Picture;
        QRect Window;
        QRect Want;
        bool WantResize;
    };
    const QRect screen(0, 0, 1920, 1080);
    // Growth is centred on the window: a width of 600 over 400 moves the left edge from 500 to
    // 400. A height of 700 over 300 would move the top from 50 to -150, so it is pushed back to 0.
    // A width of 3000 is held to the screen's 1920, and this is the case that asks for scaling.
    const TCase cases[] = {
        // Smaller than the window: the window's bounds.
        {{200, 150}, {500, 300, 400, 300}, {500, 300, 400, 300}, false},
        // Wider: widened to the picture, centred on the window.
        {{600, 150}, {500, 300, 400, 300}, {400, 300, 600, 300}, false},
        // Higher near the top: centred, then moved onto the screen.
        {{200, 700}, {500, 50, 400, 300}, {500, 0, 400, 700}, false},
        // Wider than the screen: the screen's width, scaled.
        {{3000, 200}, {500, 300, 400, 300}, {0, 300, 1920, 300}, true},
    };
    for (const TCase& c : cases) {
        // The function reports through this argument whether the picture must be scaled down to
        // fit the returned bounds.
        bool resize = false;
        EXPECT_EQ(PictureViewerBounds(c.Picture, c.Window, screen, resize), c.Want);
        EXPECT_EQ(resize, c.WantResize);
    }
}

// --- Views, help ------------------------------------------------------------------------------

TEST(ViewTemplates, DefaultViewEmptiesTheSettingAndUnsafeNamesAreRefused)
{
    QTemporaryDir dir;
    // The hook moves the data folder into the temporary directory, so that templates are created
    // and deleted there.
    StationHooks().DataFolder = [&] { return dir.path() + "/"; };
    QDir().mkpath(dir.filePath("INI/Views/GeneralViews"));
    TZrIniFile mainIni(dir.filePath("INI/kavro.ini"));
    mainIni.WriteString("MainSetup", "ViewSetupFile", "Contest");
    LoadViewTemplate(mainIni, "<Default view>");
    // The default "x" would come back if the key were missing, so an empty result means the key is
    // present with an empty value.
    EXPECT_EQ(mainIni.ReadString("MainSetup", "ViewSetupFile", "x"), "");
    LoadViewTemplate(mainIni, "Contest");
    EXPECT_EQ(mainIni.ReadString("MainSetup", "ViewSetupFile", ""), "Contest");

    // A template name becomes a folder name, so path separators, an empty name and two dots in a
    // row are refused, the dots even inside a name as in x..y. Spaces are fine.
    for (const char* name : {"../x", "a/b", "a\\b", "..", "x..y", ""})
        EXPECT_FALSE(IsValidViewTemplateName(name)) << name;
    EXPECT_TRUE(IsValidViewTemplateName("Contest 2"));

    int saves = 0;
    EntryToolsHooks().SaveCurrentView = [&] { return ++saves > 0; };
    ClearRecordedMessages();
    EXPECT_FALSE(SaveViewAsTemplate(mainIni, "../x"));
    // The name is checked before anything else happens: the current view was not saved and the
    // setting still names Contest.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(mainIni.ReadString("MainSetup", "ViewSetupFile", ""), "Contest");
    // Seen from the GeneralViews folder, ../x would have ended up here.
    EXPECT_FALSE(QFile::exists(dir.filePath("INI/Views/x/kavro_view.ini")));
    EXPECT_FALSE(RecordedMessages().empty());
    // This name leads back to the folder that holds the templates, which must still exist
    // afterwards.
    EXPECT_FALSE(DeleteViewTemplate("../GeneralViews"));
    EXPECT_TRUE(QDir(dir.filePath("INI/Views/GeneralViews")).exists());

    // A good name: the current view's file lands in the template's folder.
    const QString viewFile = dir.filePath("INI/Views/kavro_view.ini");
    // The save hook here just counts, so the file that a real save would produce is written by
    // hand.
    entryToolsWriteFile(viewFile, "[A]\r\nB=1\r\n");
    // The current view is global; the copy is put back at the end of the test.
    const TView saved = CurrentView();
    CurrentView().Fkavro_view = viewFile;
    EXPECT_TRUE(SaveViewAsTemplate(mainIni, "Contest"));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("INI/Views/GeneralViews/Contest/kavro_view.ini")));
    EXPECT_EQ(mainIni.ReadString("MainSetup", "ViewSetupFile", ""), "Contest");
    // A failed save empties the setting.
    EntryToolsHooks().SaveCurrentView = [] { return false; };
    EXPECT_FALSE(SaveViewAsTemplate(mainIni, "Other"));
    // Again the default "x" tells an emptied setting from a missing one.
    EXPECT_EQ(mainIni.ReadString("MainSetup", "ViewSetupFile", "x"), "");
    EXPECT_TRUE(DeleteViewTemplate("Contest"));
    EXPECT_FALSE(QDir(dir.filePath("INI/Views/GeneralViews/Contest")).exists());
    CurrentView() = saved;
    EntryToolsHooks() = TEntryToolsHooks();
    StationHooks().DataFolder = nullptr;
}

TEST(HotKeysHelp, MissingFileIsReportedWithItsPath)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("help.zr");
    ClearRecordedMessages();
    {
        THotKeysHelpForm form(nullptr, file);
        EXPECT_FALSE(form.LoadHelp());
        // The message must carry the full path, so that the user can see where the file was looked
        // for.
        EXPECT_TRUE(entryToolsLastMessage().contains(file)) << entryToolsLastMessage().toStdString();
    }
    entryToolsWriteFile(file, "F1 - help\r\n");
    THotKeysHelpForm form(nullptr, file);
    EXPECT_TRUE(form.LoadHelp());
    // The file's CRLF appears as a single line feed in the memo's text.
    EXPECT_EQ(form.HelpMemo->toPlainText(), "F1 - help\n");
}

TEST(AboutBox, MemoryText)
{
    EXPECT_EQ(PhysicalMemoryText(0), "0 KB");
    EXPECT_EQ(PhysicalMemoryText(999), "999 KB");
    EXPECT_EQ(PhysicalMemoryText(1000), "1,000 KB");
    EXPECT_EQ(PhysicalMemoryText(16305432), "16,305,432 KB");
    // The amount depends on the machine, so nothing more than a value above zero can be expected.
    EXPECT_GT(PhysicalMemoryKB(), 0u);
    // The handle is larger than 2147483647, the highest signed 32-bit value, so the label has to
    // print it as an unsigned number to show it unchanged.
    EntryToolsHooks().MainWindowHandle = [] { return HWNDZr(4000000123u); };
    TAboutForm about;
    EXPECT_EQ(about.HandleLabel->text(), "Main window handle : 4000000123");
    EntryToolsHooks() = TEntryToolsHooks();
}

// --- Keyboard layout switch --------------------------------------------------------------

TEST(KeyboardLayoutSwitch, Decision)
{
    using S = TKeyboardLayoutSwitch;
    // A switch on entry needs both flags and a matching first argument: UA, UA9 and UR qualify, DL
    // does not, and either flag set to false gives NoSwitch.
    EXPECT_EQ(LayoutSwitchOnEnter("UA", true, true), S::Russian);
    EXPECT_EQ(LayoutSwitchOnEnter("UA9", true, true), S::Russian);
    EXPECT_EQ(LayoutSwitchOnEnter("UR", true, true), S::Russian);
    EXPECT_EQ(LayoutSwitchOnEnter("UA", false, true), S::NoSwitch);
    EXPECT_EQ(LayoutSwitchOnEnter("UA", true, false), S::NoSwitch);
    EXPECT_EQ(LayoutSwitchOnEnter("DL", true, true), S::NoSwitch);
    // Leaving the field goes back to English when the flag is set, and otherwise leaves the layout
    // alone.
    EXPECT_EQ(LayoutSwitchOnExit(true), S::English);
    EXPECT_EQ(LayoutSwitchOnExit(false), S::NoSwitch);
    // The result is the zero-based position in the comma-separated list. A variant in parentheses
    // is ignored in the comparison, so ru(phonetic) still matches ru, and -1 means the layout is
    // not configured.
    EXPECT_EQ(KeyboardGroupOfLayout("us,ru", "ru"), 1);
    EXPECT_EQ(KeyboardGroupOfLayout("us,ru(phonetic)", "ru"), 1);
    EXPECT_EQ(KeyboardGroupOfLayout("de,us", "us"), 1);
    EXPECT_EQ(KeyboardGroupOfLayout("us", "ru"), -1);
    EXPECT_EQ(KeyboardGroupOfLayout("", ""), -1);
    // Offscreen is no X11: nothing is switched.
    EXPECT_FALSE(ApplyKeyboardLayoutSwitch(S::Russian));
    // NoSwitch also returns false, so a false result does not tell a failed switch from one that
    // was not wanted.
    EXPECT_FALSE(ApplyKeyboardLayoutSwitch(S::NoSwitch));
}
