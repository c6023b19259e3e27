// The settings dialog's page tools on the real dialog over a temporary data
// folder: the ADIF page (INI/ADIF.ini, its load/save items, the map applied
// at OK), the General page's country list and coordinate / locator edits,
// the Labels page's print-form boxes, the callbook page's buttons and the
// browser links (a stand-in xdg-open on PATH records what it is given).
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "app/settings/ServicePages.h"
#include "SetupPageTestSupport.h"
#include "log/LogFields.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include "qso/dialogs/ValueInput.h"
#include <memory>

namespace {

// A file that cannot be opened reads as empty, so a caller polling for output that is not written
// yet sees zero lines instead of an error.
QByteArray adifGeneralReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test its own data folder, settings files and field table. The tests drive the dialog
// built from Params, then look at Main, at the files in Data and at the field table to see what OK
// or Cancel left behind.
class SetupADIFGeneralFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + "/";
        ASSERT_TRUE(QDir().mkpath(Data + "INI"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro.ini", "[MainSetup]\r\nCall=R1ABC\r\n"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro_view.ini", "[Grid]\r\nWidth=100\r\n"));
        // The lower-case name shows that names are turned to upper case on reading. The Keep
        // section belongs to no log field and must survive a save.
        ASSERT_TRUE(WriteTestFile(Data + "INI/ADIF.ini",
                                  "[Call]\r\nFromADIFName=my_call\r\n[Keep]\r\nThis=1\r\n"));
        SavedDataFolder = StationHooks().DataFolder;
        // The hook captures this fixture, so TearDown has to put the former one back before the
        // object goes away.
        StationHooks().DataFolder = [this] { return Data; };
        // Must follow the hook change: the tests expect the table to hold MY_CALL from the
        // temporary ADIF.ini before any dialog has pressed OK.
        InitLogFieldTable();
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        RegisterProgramSetupPages();
        RegisterServiceSetupPages();
        Params = SetupTestParams(*Main, *View, Data);
        // Messages are recorded outside the fixture, and one test counts them exactly, so the list
        // starts empty.
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // Pages are registered through free functions, not in the fixture, so these are taken out
        // by name to keep them from the next test's dialog.
        for (const char* sheet : {"eQSLTabSheet", "CallbookTabSheet", "QSLStatusTabSheet", "BroadcastDataTabSheet",
                                  "LogCATTabSheet", "DigitalSetupTabSheet"})
            UnregisterSetupPage(sheet);
        // The choosers set by the tests capture local variables by reference, and those are
        // already gone when TearDown runs.
        SetupFileChooser() = nullptr;
        StationHooks().DataFolder = SavedDataFolder;
        // Rebuilt after the folder hook is restored, so a map that a test applied with OK does not
        // stay in the shared table.
        InitLogFieldTable();
    }

    // Finds a child by both type and object name. A miss is reported with the name, but EXPECT
    // does not stop the test and null is returned.
    template <typename W>
    W* widget(TSetupForm& form, const char* name)
    {
        W* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAbstractItemModel* adifModel(TSetupForm& form) { return widget<QTableView>(form, "ADIFGrid")->model(); }
    // Compares column 0 exactly, case included, and returns -1 when there is no such row. Rows are
    // sorted by name, so a row number is not an index into the field table.
    static int adifRow(QAbstractItemModel* m, const QString& field)
    {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == field)
                return r;
        return -1;
    }
    // Checks the whole request the dialog made to the file chooser: save or open, title, start
    // folder and filter. The title is added to the failure text to tell several requests in one
    // test apart.
    static void expectChoice(const TSetupFileChoice& c, bool save, const char* title, const QString& folder,
                             const char* filter)
    {
        EXPECT_EQ(c.Save, save) << title;
        EXPECT_EQ(c.Title, QString(title));
        EXPECT_EQ(c.Folder, folder) << title;
        EXPECT_EQ(c.Filter, QString(filter)) << title;
    }
    // Returns a reference into the live table, so each call shows the values of that moment. The
    // index is not checked, so the name must be a known field.
    static const TFieldTag& entry(const char* name) { return LogFieldTable()[IndexOfLogField(name)]; }

    // Declared first and therefore destroyed last, after the ini objects whose paths lie inside
    // it.
    QTemporaryDir Dir;
    // Ends with a slash, so file names are appended directly.
    QString Data;
    std::function<QString()> SavedDataFolder;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
};

TEST_F(SetupADIFGeneralFixture, ADIFPageShowsTheMapAndOKWritesAndAppliesIt)
{
    TSetupForm form(Params);
    form.show();
    QAbstractItemModel* m = adifModel(form);
    // Expected row count, taken from the ADIFVisible flags. Entry 0 is not counted, so an extra
    // row for it would make the numbers differ.
    int inMap = 0;
    for (int i = 1; i < LogFieldCountConst; ++i)
        inMap += LogFieldTable()[i].ADIFVisible ? 1 : 0;
    ASSERT_EQ(m->rowCount(), inMap);
    // A strict "less than" between neighbours proves two things at once: the rows are sorted
    // without regard to case, and no name appears twice.
    for (int r = 1; r < m->rowCount(); ++r)
        EXPECT_LT(QString::compare(m->index(r - 1, 0).data().toString(), m->index(r, 0).data().toString(),
                                   Qt::CaseInsensitive),
                  0);
    const int call = adifRow(m, "Call");
    const int bandType = adifRow(m, "BandType");
    // Fatal checks, because a row of -1 would give invalid model indexes and make the cell checks
    // below meaningless.
    ASSERT_GE(call, 0);
    ASSERT_GE(bandType, 0);
    // Columns as the checks below use them: 0 field name, 1 FromADIFName, 2 ToADIFName, 3
    // ExportToADIFFile, 4 SendToServers.
    EXPECT_EQ(m->index(call, 1).data().toString(), QString("MY_CALL"));  // from the file, upper case
    EXPECT_EQ(m->index(call, 2).data().toString(), QString("CALL"));     // the entry's value
    EXPECT_EQ(m->index(bandType, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_FALSE(m->flags(m->index(call, 0)) & Qt::ItemIsEditable);  // the field name stays
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QString("Log Field Name"));

    // The blanks and lower case are deliberate: " call_x " must come out as "CALL_X" both in the
    // file and in the table.
    EXPECT_TRUE(m->setData(m->index(call, 2), " call_x ", Qt::EditRole));
    // The two boxes are set to opposite states, so both "True" and "False" are seen in the file
    // and a mix-up of the columns would show.
    EXPECT_TRUE(m->setData(m->index(bandType, 3), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_TRUE(m->setData(m->index(bandType, 4), int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_FALSE(m->setData(m->index(call, 0), "Other", Qt::EditRole));
    // Nothing reaches the file or the field table before OK.
    EXPECT_EQ(entry("Call").ToADIFName, QByteArray("CALL"));
    form.OKButtonClick();

    // Opened after OK as a separate object, so the values come from the stored file and not from
    // anything the dialog keeps.
    const TZrIniFile adif(Data + "INI/ADIF.ini");
    EXPECT_EQ(adif.ReadString("Call", "FromADIFName", ""), QString("MY_CALL"));
    EXPECT_EQ(adif.ReadString("Call", "ToADIFName", ""), QString("CALL_X"));
    EXPECT_EQ(adif.ReadString("BandType", "ExportToADIFFile", ""), QString("True"));
    EXPECT_EQ(adif.ReadString("BandType", "SendToServers", ""), QString("False"));
    EXPECT_EQ(adif.ReadString("Name", "ToADIFName", ""), QString("NAME"));  // every row written
    EXPECT_EQ(adif.ReadString("Keep", "This", ""), QString("1"));         // other sections stay
    EXPECT_FALSE(adif.SectionExists("KeyField"));                          // not in the map
    // Applied to the log field table at once.
    EXPECT_EQ(entry("Call").ToADIFName, QByteArray("CALL_X"));
    EXPECT_EQ(entry("Call").FromADIFName, QByteArray("MY_CALL"));
    EXPECT_TRUE(entry("BandType").ExportToADIFFile);
    EXPECT_FALSE(entry("BandType").SendToServers);
}

// The first dialog saves, cancels a load, loads and is then cancelled. The second one loads the
// same file and presses OK, so the two endings can be compared.
TEST_F(SetupADIFGeneralFixture, ADIFFileItemsAndCancel)
{
    // Kept as raw bytes, so even a rewrite of the file with the same values in another layout
    // would be noticed after Cancel.
    const QByteArray before = adifGeneralReadFile(Data + "INI/ADIF.ini");
    std::vector<TSetupFileChoice> asked;
    QString answer;
    // Stands in for the file box: it records the request and returns the current answer, where an
    // empty string means the user cancelled. Capturing by reference lets the test change the
    // answer between two triggers.
    SetupFileChooser() = [&](QWidget*, const TSetupFileChoice& c) {
        asked.push_back(c);
        return answer;
    };
    // Has no ToADIFName for Call and no section for most fields, so the load has to take those
    // values from the table entries.
    ASSERT_TRUE(WriteTestFile(Data + "other.ini", "[Call]\r\nFromADIFName=zzz\r\n[Name]\r\nSendToServers=False\r\n"));
    {
        TSetupForm form(Params);
        form.show();
        QAbstractItemModel* m = adifModel(form);
        const int call = adifRow(m, "Call");
        m->setData(m->index(call, 2), "edited", Qt::EditRole);
        // Save: a name without a suffix gets ".ini"; the edited row goes out.
        answer = Data + "exported";
        widget<QAction>(form, "SaveADIFMenu")->trigger();
        // The count is checked before asked[0] is read, since indexing an empty vector is
        // undefined.
        ASSERT_EQ(asked.size(), 1u);
        expectChoice(asked[0], true, "Save ADIF setup to file", Data + "INI", "ADIF setup file (*.ini)");
        const TZrIniFile exported(Data + "exported.ini");
        EXPECT_EQ(exported.ReadString("Call", "ToADIFName", ""), QString("EDITED"));
        // Cancel in the file box: nothing.
        answer.clear();
        widget<QAction>(form, "LoadADIFMenu")->trigger();
        EXPECT_EQ(m->index(call, 2).data().toString(), QString("EDITED"));
        // Load: the rows come from the file, the entries fill what it lacks.
        answer = Data + "other.ini";
        widget<QAction>(form, "LoadADIFMenu")->trigger();
        // Three requests: the save, the cancelled load and this load. The cancelled one was
        // recorded too.
        ASSERT_EQ(asked.size(), 3u);
        expectChoice(asked[2], false, "Load ADIF setup form file", Data + "INI", "ADIF setup file (*.ini)");
        EXPECT_EQ(m->index(call, 1).data().toString(), QString("ZZZ"));
        // The file lacks this key, so the table's CALL replaces the unsaved EDITED: a load
        // discards edits made in the grid.
        EXPECT_EQ(m->index(call, 2).data().toString(), QString("CALL"));
        EXPECT_EQ(m->index(adifRow(m, "Name"), 4).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        form.CancelButtonClick();
    }
    // Cancel: the map file and the field table as they were.
    EXPECT_EQ(adifGeneralReadFile(Data + "INI/ADIF.ini"), before);
    // MY_CALL was put there by SetUp's InitLogFieldTable. ZZZ here would mean the load had reached
    // the table without OK.
    EXPECT_EQ(entry("Call").FromADIFName, QByteArray("MY_CALL"));

    // The loaded rows are stored by the next OK.
    TSetupForm form(Params);
    form.show();
    answer = Data + "other.ini";
    widget<QAction>(form, "LoadADIFMenu")->trigger();
    form.OKButtonClick();
    EXPECT_EQ(TZrIniFile(Data + "INI/ADIF.ini").ReadString("Call", "FromADIFName", ""), QString("ZZZ"));
    EXPECT_EQ(entry("Call").FromADIFName, QByteArray("ZZZ"));
    EXPECT_FALSE(entry("Name").SendToServers);
}

// Coordinates and locator each rewrite the other, so both directions are tested, along with the
// guard that keeps a typed locator from being overwritten by its own result.
TEST_F(SetupADIFGeneralFixture, CoordinatesAndLocatorFollowEachOther)
{
    TSetupForm form(Params);
    form.show();
    // The order matters below: indexes 0 to 2 are latitude degrees, minutes and seconds, 3 to 5
    // the same for longitude.
    const char* names[6] = {"LatGrEdit", "LatMinEdit", "LatSecEdit", "LonGrEdit", "LonMinEdit", "LonSecEdit"};
    QLineEdit* c[6];
    for (int i = 0; i < 6; ++i)
        c[i] = widget<QLineEdit>(form, names[i]);
    QLineEdit* loc = widget<QLineEdit>(form, "LOCEdit");
    QComboBox* len = widget<QComboBox>(form, "LocLenCombobox");
    QLabel* wrong = widget<QLabel>(form, "WrongLabel");
    QLabel* wrongLoc = widget<QLabel>(form, "WrongLocatorLabel");
    // Loaded: all "0", the locator computed from them.
    EXPECT_EQ(loc->text(), QString("JJ00AA"));
    // Each setText is a change of its own, so the form also works through mixed old and new
    // values. What counts is the state after the sixth edit.
    auto setCoordinates = [&](const QStringList& v) {
        for (int i = 0; i < 6; ++i)
            c[i]->setText(v[i]);
    };

    struct {
        // Row one: 51 28 40 is 51.478, plus 90 gives 141.478, hence O, 1 and L. Minus 5 seconds
        // plus 180 gives 179.9986, hence I, 9 and X. If the sign of "-0" were lost, the result
        // would be JO01AL. In the southern row, minutes and seconds add to the size of the
        // negative degrees: -33 52 4 is -33.868.
        QStringList coordinates;
        // Index into the length box: 0, 1 and 2 give 6, 8 and 10 characters.
        int lengthIndex;
        const char* locator;  // nullptr: wrong coordinates, locator kept
    } cases[] = {
        {{"51", "28", "40", "-0", "0", "5"}, 0, "IO91XL"},          // west of Greenwich by the "-" on 0
        {{"51", "28", "40", "-0", "0", "5"}, 1, "IO91XL94"},
        {{"51", "28", "40", "-0", "0", "5"}, 2, "IO91XL94UQ"},
        {{"-33", "52", "4", "151", "12", "26"}, 0, "QF56OD"},       // south
        {{"95", "0", "0", "10", "0", "0"}, 0, nullptr},             // latitude out of range
        {{"10", "61", "0", "10", "0", "0"}, 0, nullptr},            // minutes out of range
        {{"10", "0", "0", "abc", "0", "0"}, 0, nullptr},            // no number
    };
    for (const auto& k : cases) {
        len->setCurrentIndex(k.lengthIndex);
        // The first three cases share their coordinates, and a line edit reports no change when
        // given the text it already holds. Passing through KO85 moves the coordinates away, so
        // setting them again is a real change.
        loc->setText("KO85");  // a known start
        setCoordinates(k.coordinates);
        if (k.locator) {
            EXPECT_EQ(loc->text(), QString(k.locator)) << k.coordinates.join(' ').toStdString();
            EXPECT_TRUE(wrong->isHidden());
            EXPECT_TRUE(wrongLoc->isHidden());
        } else {
            EXPECT_FALSE(wrong->isHidden()) << k.coordinates.join(' ').toStdString();
        }
    }
    // The length box sets the edit's limit and recomputes from the coordinates.
    setCoordinates({"51", "28", "40", "-0", "0", "5"});
    len->setCurrentIndex(2);
    EXPECT_EQ(loc->maxLength(), 10);
    EXPECT_EQ(loc->text(), QString("IO91XL94UQ"));
    // Going back to the shorter length shows that the limit and the text also shrink.
    len->setCurrentIndex(0);
    EXPECT_EQ(loc->maxLength(), 6);
    EXPECT_EQ(loc->text(), QString("IO91XL"));

    // A typed locator fills the coordinates with its centre and stays as typed.
    struct {
        const char* locator;
        const char* latDeg;
        const char* latMin;
        const char* lonDeg;
        const char* lonMin;
    } typed[] = {{"KO85ts", "55", "46", "37", "37"}, {"QF56OD", "-33", "51", "151", "12"}, {"IO91", "51", "31", "-0", "57"}};
    for (const auto& t : typed) {
        loc->setText(t.locator);
        // Filling the coordinates must not set off the calculation back into this edit, or
        // "KO85ts" would turn to upper case and "IO91" would grow to six characters.
        EXPECT_EQ(loc->text(), QString(t.locator));
        EXPECT_EQ(c[0]->text(), QString(t.latDeg)) << t.locator;
        EXPECT_EQ(c[1]->text(), QString(t.latMin)) << t.locator;
        EXPECT_EQ(c[3]->text(), QString(t.lonDeg)) << t.locator;
        EXPECT_EQ(c[4]->text(), QString(t.lonMin)) << t.locator;
        bool whole = false;
        // toInt fails on text such as "15.0", so this shows that the seconds are written as a
        // whole number.
        c[2]->text().toInt(&whole);
        EXPECT_TRUE(whole) << c[2]->text().toStdString();
        EXPECT_TRUE(wrongLoc->isHidden());
        // Recomputing from these coordinates gives the cell typed.
        TDegMinSec lat, lon;
        // The last argument is false for latitude and true for longitude.
        ASSERT_TRUE(StrToCoordinate(c[0]->text(), c[1]->text(), c[2]->text(), lat, false));
        ASSERT_TRUE(StrToCoordinate(c[3]->text(), c[4]->text(), c[5]->text(), lon, true));
        QString back;
        // The length of the typed text, 4 or 6, is passed on, so the result is compared at the
        // same precision. Being a centre, the point is well clear of the cell's edges.
        CoordinatesToLocator(int(qstrlen(t.locator)), back, CoordinateToDegrees(lat), CoordinateToDegrees(lon));
        EXPECT_EQ(back, QString(t.locator).toUpper());
    }
    const QString latBefore = c[0]->text();
    // The first pair of a locator runs from A to R, so Z is refused. The warning appears and the
    // coordinates keep their last good values.
    loc->setText("ZZ99");
    EXPECT_FALSE(wrongLoc->isHidden());
    EXPECT_EQ(c[0]->text(), latBefore);

    // OK stores the coordinates the locator gave; an emptied edit is "0".
    loc->setText("QF56OD");
    c[5]->setText("");
    len->setCurrentIndex(1);
    form.OKButtonClick();
    EXPECT_EQ(Main->ReadString("MainSetup", "LatitudeGr", ""), QString("-33"));
    EXPECT_EQ(Main->ReadString("MainSetup", "LongitudeMin", ""), QString("12"));
    EXPECT_EQ(Main->ReadString("MainSetup", "LongitudeSec", ""), QString("0"));
    // The box's index is stored, so 1 stands for eight characters.
    EXPECT_EQ(Main->ReadInteger("MainSetup", "LocatorLen", -1), 1);
}

TEST_F(SetupADIFGeneralFixture, CallAndLocatorKeysGiveLatinText)
{
    TSetupForm form(Params);
    form.show();
    QLineEdit* call = widget<QLineEdit>(form, "CallEdit");
    QLineEdit* loc = widget<QLineEdit>(form, "LOCEdit");
    // Both edits were filled when the dialog loaded, so they are emptied to leave just the typed
    // keys for the comparison.
    call->clear();
    loc->clear();
    // X11 scan codes (evdev + 8) of the US keys Q, W and 5; the Cyrillic layout types "й", "ц".
    struct {
        QLineEdit* edit;
        // 0x419 and 0x426 are the Unicode values of the two Cyrillic capitals, which say nothing
        // about a Latin letter. Just the scan code leads to Q and W.
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        const char16_t* typed;
    } keys[] = {{call, 0x419, Qt::NoModifier, 24, u"й"},
                {call, 0x426, Qt::NoModifier, 25, u"ц"},
                {call, Qt::Key_5, Qt::NoModifier, 14, u"5"},
                {loc, 0x419, Qt::NoModifier, 24, u"й"},
                {loc, Qt::Key_Percent, Qt::ShiftModifier, 14, u"%"}};
    for (const auto& k : keys) {
        // Carries both the layout's text and the scan code. An edit that used the text would
        // receive the Cyrillic letter or the percent sign.
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods, k.scan, 0, 0, QString::fromUtf16(k.typed));
        QApplication::sendEvent(k.edit, &press);
    }
    EXPECT_EQ(call->text(), QString("QW5"));
    // Shift+5 still gives 5 here, since the locator edit goes by the key and not by the "%" it
    // types.
    EXPECT_EQ(loc->text(), QString("Q5"));
}

TEST_F(SetupADIFGeneralFixture, CountryListAndTheCallsCountry)
{
    if (!QFile::exists(SystemCountryFilesFolder() + "/cty.dat"))
        GTEST_SKIP() << "hamradio-files is not installed";
    // Loads tables that outlive the dialog, which is why the test clears them at its end.
    ASSERT_TRUE(LoadCountryFiles(SystemCountryFilesFolder()));
    struct {
        const char* storedCall;
        const char* storedCountry;
        const char* shown;
    } cases[] = {{"DL1ABC", "", "DL"},   // empty: the call's country
                 {"DL1ABC", "F", "F"},   // stored: kept, the load changes nothing
                 {"", "", ""}};
    for (const auto& k : cases) {
        // Written before the form is built, because the dialog takes its values from the ini when
        // it opens.
        Main->WriteString("MainSetup", "Call", k.storedCall);
        Main->WriteString("MainSetup", "Country", k.storedCountry);
        TSetupForm form(Params);
        form.show();
        QComboBox* country = widget<QComboBox>(form, "CountryComboBox");
        EXPECT_EQ(country->currentText(), QString(k.shown)) << k.storedCall << "/" << k.storedCountry;
        // The list must be filled in every case, also with an empty call.
        EXPECT_GE(country->findText("JA"), 0);
        EXPECT_GE(country->findText("UA9"), 0);
        form.CancelButtonClick();
    }
    TSetupForm form(Params);
    form.show();
    // The last case left call and country empty, so JA can come just from this edit. Changing the
    // call sets the country, unlike loading a stored pair.
    widget<QLineEdit>(form, "CallEdit")->setText("JA1XYZ");
    EXPECT_EQ(widget<QComboBox>(form, "CountryComboBox")->currentText(), QString("JA"));
    form.OKButtonClick();
    EXPECT_EQ(Main->ReadString("MainSetup", "Country", ""), QString("JA"));
    ClearCountryTables();
}

TEST_F(SetupADIFGeneralFixture, PrintFormBoxes)
{
    std::vector<TSetupFileChoice> asked;
    QString answer;
    SetupFileChooser() = [&](QWidget*, const TSetupFileChoice& c) {
        asked.push_back(c);
        return answer;
    };
    TSetupForm form(Params);
    form.show();
    QLineEdit* log = widget<QLineEdit>(form, "LogFormEdit");
    QLineEdit* qsl = widget<QLineEdit>(form, "QSLFormEdit");
    // The settings hold no LabelSetup section, so this is the default path.
    EXPECT_EQ(log->text(), Data + "Labels/Log_form.lxq");

    // Browse: a form to save beside the edit's path; ".lxq" added when missing.
    answer = Data + "Labels/mine";
    widget<QPushButton>(form, "BrowseLogPrintButton")->click();
    ASSERT_EQ(asked.size(), 1u);
    expectChoice(asked[0], true, "Log print form", Data + "Labels", "Print form (*.lxq)");
    EXPECT_EQ(log->text(), Data + "Labels/mine.lxq");

    // A double click or Shift+D: a print form of the data folder's Label.
    answer = Data + "Label/qsl.prt";
    // Sent straight to the edit, so no real pointer position is needed, and the handler has
    // finished when sendEvent returns.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(qsl, &dbl);
    ASSERT_EQ(asked.size(), 2u);
    expectChoice(asked[1], false, "Select QSL print form file", Data + "Label", "print form (*.prt)");
    EXPECT_EQ(qsl->text(), Data + "Label/qsl.prt");
    answer.clear();  // Cancel keeps the text
    QKeyEvent shiftD(QEvent::KeyPress, Qt::Key_D, Qt::ShiftModifier, "D");
    QApplication::sendEvent(log, &shiftD);
    ASSERT_EQ(asked.size(), 3u);
    expectChoice(asked[2], false, "Select log print form file", Data + "Label", "print form (*.prt)");
    // Proves two things: the cancelled box changed nothing, and the Shift+D that opened it was not
    // typed as a letter.
    EXPECT_EQ(log->text(), Data + "Labels/mine.lxq");
    // A plain "d" is typed.
    log->setFocus();
    // Moves the cursor to the end without selecting, so the next key is appended instead of
    // replacing the path.
    log->end(false);
    QKeyEvent d(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
    QApplication::sendEvent(log, &d);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(log->text(), Data + "Labels/mine.lxqd");
    form.OKButtonClick();
    EXPECT_EQ(Main->ReadString("LabelSetup", "QSLForm", ""), Data + "Label/qsl.prt");
}

TEST_F(SetupADIFGeneralFixture, LinksOpenInTheBrowserAndTheRACTestSaysTheLibraryIsMissing)
{
    const QString opened = Data + "opened.txt";
    // Appends one line per call, so the number of lines tells how many links were opened and their
    // order is kept.
    ASSERT_TRUE(WriteTestFile(Data + "bin/xdg-open", ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n").toUtf8()));
    // The search along PATH passes over files that are not executable.
    ASSERT_TRUE(QFile::setPermissions(Data + "bin/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (Data + "bin:").toUtf8() + path);
    auto openedLines = [&] { return QString::fromUtf8(adifGeneralReadFile(opened)).split('\n', Qt::SkipEmptyParts); };
    {
        TSetupForm form(Params);
        form.show();
        // "Check": the default address with the locator; then the stored one.
        widget<QPushButton>(form, "CheckButton")->click();
        // The browser command runs as a process of its own, so its output is polled for up to ten
        // seconds. Waiting before the next click also keeps the lines in order.
        EXPECT_TRUE(ProcessEventsUntil([&] { return openedLines().size() == 1; }, 10000));
        // The right button edits the address, written at once.
        QString prompt;
        // Queued before the signal below, because that call does not return until the input window
        // is closed. The timer fires in the window's own event loop and answers it.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(ProcessEventsUntil([] { return ValueInputForm() && ValueInputForm()->isVisible(); }));
            prompt = ValueInputForm()->StringEdit->currentText();
            // Has the placeholder twice, to show that both are replaced by the locator.
            ValueInputForm()->StringEdit->setCurrentText("http://127.0.0.1/<WWLoc>?q=<WWLoc>");
            ValueInputForm()->OKButton->click();
        });
        emit widget<QPushButton>(form, "CheckButton")->customContextMenuRequested(QPoint(1, 1));
        EXPECT_EQ(prompt, QString("https://www.qrz.com/gridmapper?grid=<WWLoc>"));
        // Read while the dialog is still open, so the address was stored without OK.
        EXPECT_EQ(Main->ReadString("MainSetup", "LocatorCheck", ""), QString("http://127.0.0.1/<WWLoc>?q=<WWLoc>"));
        widget<QLineEdit>(form, "LOCEdit")->setText("KO85TS");
        widget<QPushButton>(form, "CheckButton")->click();
        EXPECT_TRUE(ProcessEventsUntil([&] { return openedLines().size() == 2; }, 10000));
        auto* help = widget<QLabel>(form, "QRZRUHelpLabel");
        ASSERT_NE(help, nullptr);
        emit help->linkActivated("https://www.qrz.ru/help/api/xml");
        EXPECT_TRUE(ProcessEventsUntil([&] { return openedLines().size() == 3; }, 10000));
        ClearRecordedMessages();
        widget<QPushButton>(form, "RACDataBaseButton")->click();
        ASSERT_EQ(RecordedMessages().size(), 1u) << RecordedMessages()[0].Text.toStdString();
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("raccd32a.dll is a Windows library and cannot be used on this system."))
            << RecordedMessages()[0].Text.toStdString();
        EXPECT_EQ(RecordedMessages()[0].Caption, QString("Error"));
        form.CancelButtonClick();
    }
    // Put back before the fatal size check, which would otherwise leave the test with the changed
    // PATH.
    qputenv("PATH", path);
    const QStringList lines = openedLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString("https://www.qrz.com/gridmapper?grid=JJ00AA"));
    EXPECT_EQ(lines[1], QString("http://127.0.0.1/KO85TS?q=KO85TS"));
    EXPECT_EQ(lines[2], QString("https://www.qrz.ru/help/api/xml"));
}

}  // namespace
