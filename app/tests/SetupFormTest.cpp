// The settings dialog: the store rules, Rotors.ini renumbering, the RDA
// merge against a real HTTP server on loopback, and the real dialog over a
// fixture data folder (OK writes the pages, Cancel only the page index).
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "app/settings/SetupRules.h"
#include "app/settings/SetupStatusFrame.h"
#include "app/window/MainCommands.h"
#include "SetupPageTestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/Language.h"
#include <QPushButton>
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <memory>

namespace {

// Gives the raw bytes, so line ends and stray characters stay as the writer left them. A file that
// can't be opened gives the same empty array as an empty one.
QByteArray setupReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The two separators follow different rules. Text of exactly one character is stored for both, a
// space included, but anything else leaves the decimal separator as it was and turns the thousand
// separator into an empty value.
TEST(SetupStoreRules, Separators)
{
    TZrIniFile ini;
    struct {
        const char* text;
        bool decimalStored;
        const char* thousandValue;
    } cases[] = {{".", true, "."}, {"..", false, ""}, {"", false, ""}, {" ", true, " "}};
    for (const auto& c : cases) {
        // The marker is written anew for each row, so a refused text shows up as the marker still
        // being there. For ".." the store returns false and "#" must be read back, while "."
        // replaces it.
        ini.WriteString("MainSetup", "DecimalSeparator", "#");
        EXPECT_EQ(StoreDecimalSeparator(ini, c.text), c.decimalStored) << c.text;
        EXPECT_EQ(ini.ReadString("MainSetup", "DecimalSeparator", ""), c.decimalStored ? QString(c.text) : "#");
        StoreThousandSeparator(ini, c.text);
        const QString stored = ini.ReadString("MainSetup", "ThousandSeparator", "x");
        // An empty value, never a NUL character.
        EXPECT_FALSE(stored.contains(QChar(0))) << c.text;
        EXPECT_EQ(ini.ReadString("MainSetup", "ThousandSeparator", ""), QString(c.thousandValue)) << c.text;
        // Storing also changes the separator the running program uses, not just the ini value, and
        // the two must agree.
        EXPECT_EQ(ProgramThousandSeparator(), QString(c.thousandValue)) << c.text;
    }
    // An empty separator has to be written as a key with nothing after the equals sign. If the key
    // were dropped instead, the next read would fall back to the default and the user's choice of
    // no separator would be lost.
    StoreThousandSeparator(ini, "");
    EXPECT_TRUE(ini.ToText().contains("ThousandSeparator=\r\n") || ini.ToText().contains("ThousandSeparator=\n"))
        << ini.ToText().toStdString();
    // An older file's NUL reads as no separator.
    ini.WriteString("MainSetup", "ThousandSeparator", QString(QChar(0)));
    // A key that is present but unusable means no separator, so the default "," must not come back
    // here. The default counts only when the key is missing, as the delete below shows.
    EXPECT_EQ(ReadThousandSeparator(ini, ","), QString());
    ini.DeleteString("MainSetup", "ThousandSeparator");
    EXPECT_EQ(ReadThousandSeparator(ini, ","), QString(","));
    // The separator belongs to the whole process, so it is put back to a point for the tests that
    // run after this one.
    SetProgramDecimalSeparator(QLatin1Char('.'));
}

// The number is what must be added to local time to get UTC, so its sign is the reverse of the
// usual offset. Berlin in January is UTC+1 and gives "-1", New York in January is UTC-5 and gives
// "5", and Kolkata at UTC+5:30 gives "-5.5".
TEST(SetupStoreRules, SystemTimeZoneLine)
{
    struct {
        const char* zone;
        int month;
        const char* text;
    } cases[] = {{"Europe/Berlin", 1, "-1 hour. (Winter time)"}, {"Europe/Berlin", 7, "-2 hour. (Summer time)"},
                 {"America/New_York", 1, "5 hour. (Winter time)"}, {"America/New_York", 7, "4 hour. (Summer time)"},
                 {"Asia/Kolkata", 7, "-5.5 hour. (Winter time)"}, {"UTC", 7, "0 hour. (Winter time)"}};
    // The expected "-5.5" is written with a point, so the program's separator is fixed before any
    // text is made.
    SetProgramDecimalSeparator(QLatin1Char('.'));
    for (const auto& c : cases) {
        // The middle of January and of July lie far from the days when clocks change, so the
        // season of each row is beyond doubt. UTC and Kolkata have no summer time and read as
        // winter even in July.
        const QDateTime moment(QDate(2026, c.month, 15), QTime(12, 0), QTimeZone(QByteArray(c.zone)));
        EXPECT_EQ(SystemTimeZoneText(moment), QString::fromLatin1(c.text)) << c.zone << " " << c.month;
    }
}

// With a comma as the program's separator, both "-5,5" and "2.5" must parse, so a point is
// accepted whatever the setting. Empty text, letters and more than one separator are refused
// through the return value.
TEST(SetupStoreRules, UTCOffset)
{
    SetProgramDecimalSeparator(QLatin1Char(','));
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"3", true, 3}, {"-5,5", true, -5.5}, {"2.5", true, 2.5}, {"abc", false, 0}, {"", false, 0}, {"1,2,3", false, 0}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseUTCOffset(c.text, v), c.ok) << c.text;
        // The number is compared just for accepted texts. What a refused text leaves in v is not
        // part of the rule.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    SetProgramDecimalSeparator(QLatin1Char('.'));
}

// The check compares real folders, not spellings. A trailing slash, a ".." step and a symbolic
// link that all lead to the database's folder must count as the same one, while an empty backup
// folder never matches.
TEST(SetupStoreRules, BackupFolderAgainstDatabaseFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logFolder = dir.filePath("Log");
    ASSERT_TRUE(QDir().mkpath(logFolder));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Other")));
    const QString db = logFolder + "/main.kvr2";
    ASSERT_TRUE(WriteTestFile(db, "x"));
    // The link gives the log folder a second path with no text in common beyond the parent, so a
    // plain comparison of strings would miss it.
    ASSERT_TRUE(QFile::link(logFolder, dir.filePath("LogLink")));
    struct {
        QString folder;
        bool same;
    } cases[] = {{logFolder, true},           {logFolder + "/", true},       {dir.filePath("LogLink"), true},
                 {dir.filePath("LogLink/"), true}, {dir.filePath("Other"), false}, {dir.filePath("Log/../Log"), true},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(BackupFolderIsDatabaseFolder(c.folder, db), c.same) << c.folder.toStdString();
    // The folder passed in already ends with a slash, and the result keeps one too, so file names
    // can be appended directly.
    EXPECT_EQ(DefaultBackupFolder("/d/Kavro/"), QString("/d/Kavro/INI/"));
}

// One mode is kept as two flags in two sections. Both are written on each change: going from Skins
// to Styles must also set UseSkins to False, or the read would still answer Skins, which wins when
// both are set.
TEST(SetupStoreRules, SkinAndStyleBits)
{
    TZrIniFile ini;
    // A file without either flag reads as None.
    EXPECT_EQ(ReadSkinMode(ini), TSkinMode::None);
    struct {
        TSkinMode mode;
        const char* skins;
        const char* styles;
    } cases[] = {{TSkinMode::None, "False", "False"}, {TSkinMode::Skins, "True", "False"}, {TSkinMode::Styles, "False", "True"}};
    for (const auto& c : cases) {
        WriteSkinMode(ini, c.mode);
        EXPECT_EQ(ini.ReadString("Skin", "UseSkins", ""), QString(c.skins));
        EXPECT_EQ(ini.ReadString("Style", "UseStyles", ""), QString(c.styles));
        EXPECT_EQ(ReadSkinMode(ini), c.mode);
    }
    // Both set: skins win.
    ini.WriteBool("Skin", "UseSkins", true);
    ini.WriteBool("Style", "UseStyles", true);
    EXPECT_EQ(ReadSkinMode(ini), TSkinMode::Skins);
}

// Rotor sections are numbered from 1 without gaps. Deleting number 2 of 3 moves the content of
// Rotor3 into Rotor2 and removes Rotor3, so the next free number stays the count plus one.
TEST(SetupRotors, DeletingTheSecondOfThreeRenumbers)
{
    TZrIniFile ini;
    for (int n = 1; n <= 3; ++n)
        ini.WriteString("Rotor" + QString::number(n), "Type", "type" + QString::number(n));
    // This section's name starts like the numbered ones but is not a rotor. It must survive each
    // delete and never be taken for a list entry.
    ini.WriteString("Rotors", "LinkToViews", "True");
    DeleteRotorSection(ini, 2);
    EXPECT_EQ(ini.ReadString("Rotor1", "Type", ""), QString("type1"));
    EXPECT_EQ(ini.ReadString("Rotor2", "Type", ""), QString("type3"));
    EXPECT_FALSE(ini.SectionExists("Rotor3"));
    EXPECT_TRUE(ini.SectionExists("Rotors"));
    // Two rotors are left here, so deleting 2 removes the last one with nothing to move down, and
    // deleting 1 empties the list.
    DeleteRotorSection(ini, 2);
    DeleteRotorSection(ini, 1);
    EXPECT_FALSE(ini.SectionExists("Rotor1"));
    DeleteRotorSection(ini, 1);  // empty list: nothing
    EXPECT_TRUE(ini.SectionExists("Rotors"));
}

// The line is cut at its first equals sign and both halves are trimmed. A line with no sign or
// with an empty call is refused, and later signs belong to the district, so "R1A=A=B" gives "R1A"
// and "A=B".
TEST(SetupRDA, ParsedLines)
{
    QString call, district;
    EXPECT_TRUE(ParseRDALine("  UA1AAA  =  SP-01 ", call, district));
    EXPECT_EQ(call, QString("UA1AAA"));
    EXPECT_EQ(district, QString("SP-01"));
    EXPECT_FALSE(ParseRDALine("no separator", call, district));
    EXPECT_FALSE(ParseRDALine(" = MO-02", call, district));
    EXPECT_TRUE(ParseRDALine("R1A=A=B", call, district));
    EXPECT_EQ(district, QString("A=B"));
}

TEST(SetupRDA, MergeFromLoopbackServer)
{
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The list mixes line ends, outer spaces, a line without a sign and a blank line. Two of the
    // four lines are usable, which is where the expected merge count of 2 comes from.
    ASSERT_TRUE(WriteTestFile(dir.filePath("www/rda.txt"), "UA1AAA = SP-02\r\n  RA3BB=MO-11  \nbroken line\n\n"));
    QString error;
    CreateAccessDatabase(dir.filePath("UserDataBase.mdb"), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TZrConnection db;
    db.Open(dir.filePath("UserDataBase.mdb"));
    db.Execute("CREATE TABLE RDA (Id INTEGER PRIMARY KEY, Call TEXT, RDA TEXT)");
    // One call is already in the table with another district, so the merge has to replace one row
    // and add one.
    db.Execute("INSERT INTO RDA (Call, RDA) VALUES ('UA1AAA', 'SP-01')");
    SetupHttpServer server(dir.filePath("www"));
    const int port = server.Port();
    ASSERT_GT(port, 0);
    const QString url = QString("http://127.0.0.1:%1/rda.txt").arg(port);

    // The download is tied to this object's life, as it would be to the dialog's. Destroying it is
    // how the second half imitates a dialog closed too early.
    auto guard = std::make_unique<QObject>();
    bool done = false;
    // The value -1 can't be a merge count, so finding it afterwards means the merge callback never
    // ran.
    int merged = -1;
    StartRDADownload(url, guard.get(), [&](const QStringList& lines) { merged = MergeRDAList(db, lines); },
                     [&] { done = true; });
    // Events must be pumped for the reply to arrive. The wait is on the finishing callback, since
    // the merge callback may not run at all, and it gives up after 15 seconds.
    ASSERT_TRUE(ProcessEventsUntil([&] { return done; }, 15000));
    EXPECT_EQ(merged, 2);
    // UA1AAA was changed in place from SP-01 to SP-02 and RA3BB was added. A second row for UA1AAA
    // would make this 3.
    EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM RDA").toInt(), 2);
    EXPECT_EQ(db.ExecuteScalar("SELECT RDA FROM RDA WHERE Call = 'UA1AAA'").toString(), QString("SP-02"));
    EXPECT_EQ(db.ExecuteScalar("SELECT RDA FROM RDA WHERE Call = 'RA3BB'").toString(), QString("MO-11"));

    // The dialog gone first: the merge is skipped, the wait window still closed.
    ASSERT_TRUE(WriteTestFile(dir.filePath("www/rda.txt"), "UA1AAA=XX-99\n"));
    done = false;
    merged = -1;
    StartRDADownload(url, guard.get(), [&](const QStringList& lines) { merged = MergeRDAList(db, lines); },
                     [&] { done = true; });
    // The guard goes before the test pumps events again. The lambdas refer to locals of this test,
    // which stay alive until the wait below has ended.
    guard.reset();
    ASSERT_TRUE(ProcessEventsUntil([&] { return done; }, 15000));
    EXPECT_EQ(merged, -1);
    EXPECT_EQ(db.ExecuteScalar("SELECT RDA FROM RDA WHERE Call = 'UA1AAA'").toString(), QString("SP-02"));
}

// Builds a data folder with both ini files and the Params a TSetupForm needs. The form gets plain
// pointers to Main and View, so a test's form has to be gone before the fixture's files are.
class SetupFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Paths are made by appending to this string, so it must end with a slash.
        Data = Dir.path() + "/";
        ASSERT_TRUE(QDir().mkpath(Data + "INI"));
        ASSERT_TRUE(QDir().mkpath(Data + "Log"));
        // The content is no database. The file just has to exist so that the backup folder can be
        // compared with the one it lies in.
        ASSERT_TRUE(WriteTestFile(Data + "Log/main.kvr2", "x"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro.ini",
                                  "[MainSetup]\r\nCall=R1ABC\r\nDecimalSeparator=.\r\nThousandSeparator=,\r\n"
                                  "[BackupSetup]\r\nExitBackup=True\r\n[Other]\r\nKeep=1\r\n"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro_view.ini", "[Grid]\r\nWidth=100\r\n"));
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        // Saved once so both files hold the writer's own bytes.
        Main->SaveAnyWay();
        View->SaveAnyWay();
        // A form makes its pages from what is registered, so this has to come before the first
        // form.
        RegisterProgramSetupPages();
        Params.MainIni = Main.get();
        Params.ViewIni = View.get();
        Params.DataFolder = Data;
        Params.ProgramFolder = Data;
        Params.DatabasePath = Data + "Log/main.kvr2";
        Params.CurrentPriorityClass = [] { return 3; };
        // Recorded messages are shared by the whole process, so those of earlier tests are dropped
        // before this one looks at captions.
        ClearRecordedMessages();
    }
    // Pressing OK can change the program's separator, which would otherwise leak into later tests.
    void TearDown() override { SetProgramDecimalSeparator(QLatin1Char('.')); }

    template <typename W>
    W* widget(TSetupForm& form, const char* name)
    {
        W* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Each round cuts the text after its first line feed. When none is left, indexOf gives -1, the
    // cut starts at 0 and the text stays as it is, so a short file does no harm.
    static QString withoutHeader(const QByteArray& bytes)
    {
        // The first three lines are the writer's comment with the time.
        QString text = QString::fromLatin1(bytes);
        for (int i = 0; i < 3; ++i)
            text = text.mid(text.indexOf('\n') + 1);
        return text;
    }

    // Declared first and so destroyed last: the ini objects go before their folder is removed.
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
};

TEST_F(SetupFormFixture, OKStoresThePagesAndAColourActsAtOnce)
{
    TSetupForm form(Params);
    ASSERT_EQ(form.PageControl()->count(), SetupPageCount);
    EXPECT_EQ(form.PageControl()->tabText(5), QString("Color setup for country status"));
    form.show();
    EXPECT_EQ(widget<QLineEdit>(form, "CallEdit")->text(), QString("R1ABC"));
    widget<QLineEdit>(form, "CallEdit")->setText("UA9XYZ");
    // The four edits take different paths through the store: a new call and an empty thousand
    // separator are accepted, a two-character decimal separator is refused, and a backup folder
    // equal to the database's is kept but turns the copying off.
    widget<QLineEdit>(form, "ThousandSeparatorEdit")->setText("");
    widget<QLineEdit>(form, "DecimalSeparatorEdit")->setText(",,");
    widget<QLineEdit>(form, "DirDatabaseBackupEdit")->setText(Data + "Log/");
    // The "Color" button's choice is written at once.
    widget<TSetupForCountryStatusFrame>(form, "NewCountryFrame")->SetStatusColor(QColor("#102030"));
    form.PageControl()->setCurrentIndex(8);
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // OK has changed the ini objects in memory. Saving them here lets the checks below read the
    // files through new objects, which proves that the values reach the disk.
    Main->SaveIfChanged();
    View->SaveIfChanged();

    TZrIniFile main(Data + "INI/kavro.ini");
    EXPECT_EQ(main.ReadString("MainSetup", "Call", ""), QString("UA9XYZ"));
    // The default "x" tells a stored empty value from a missing key.
    EXPECT_EQ(main.ReadString("MainSetup", "ThousandSeparator", "x"), QString());
    // The refused ",," has left the old point in place, without stopping the other values from
    // being stored.
    EXPECT_EQ(main.ReadString("MainSetup", "DecimalSeparator", ""), QString("."));
    EXPECT_EQ(main.ReadString("BackupSetup", "DirDatabaseBackup", ""), Data + "Log/");
    // The backup folder is the log's own: both copy boxes unticked.
    EXPECT_FALSE(main.ReadBool("BackupSetup", "ExitBackup", true));
    EXPECT_EQ(main.ReadColor("ColorOfCountryStatus", "NewCountryStatusColor", Qt::black), QColor("#102030"));
    EXPECT_EQ(main.ReadInteger("Setup", "ActivePageIndex", -1), 8);
    // A section that no page knows must come through the save untouched.
    EXPECT_EQ(main.ReadString("Other", "Keep", ""), QString("1"));
    QStringList captions;
    for (const TRecordedMsg& m : RecordedMessages())
        captions << m.Caption;
    EXPECT_TRUE(captions.contains("Error Backup!"));
    EXPECT_TRUE(captions.contains("Error!"));  // the decimal separator
    EXPECT_FALSE(withoutHeader(setupReadFile(Data + "INI/kavro.ini")).contains(QChar(0)));
    // The view file holds nothing of these pages.
    TZrIniFile view(Data + "INI/kavro_view.ini");
    EXPECT_EQ(view.ReadString("Grid", "Width", ""), QString("100"));
}

TEST_F(SetupFormFixture, CancelWritesOnlyThePageIndex)
{
    // Both files are read before the form exists, so any write by its constructor would show up as
    // well.
    const QByteArray mainBefore = setupReadFile(Data + "INI/kavro.ini");
    const QByteArray viewBefore = setupReadFile(Data + "INI/kavro_view.ini");
    {
        TSetupForm form(Params);
        form.show();
        widget<QLineEdit>(form, "CallEdit")->setText("UA9XYZ");
        widget<QLineEdit>(form, "ThousandSeparatorEdit")->setText("");
        widget<QRadioButton>(form, "UseStylesRadioButton")->setChecked(true);
        form.PageControl()->setCurrentIndex(3);
        form.CancelButtonClick();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        // A cancelled dialog must not ask the program to reload or refresh anything, although a
        // style change was ticked.
        EXPECT_EQ(form.SetupChangeFlags(), 0u);
    }
    EXPECT_EQ(Main->ReadInteger("Setup", "ActivePageIndex", -1), 3);
    // The page index and the window's place are the two writes a cancel may make. Both are taken
    // out again, and then the files must equal their earlier state, which shows that nothing else
    // was written.
    Main->DeleteString("Setup", "ActivePageIndex");
    // The window's place goes to the view file on every close.
    EXPECT_TRUE(View->SectionExists("SetupForm"));
    View->EraseSection("SetupForm");
    Main->SaveIfChanged();
    View->SaveIfChanged();
    // The header holds the time of saving, so it is cut from both sides before they are compared.
    EXPECT_EQ(withoutHeader(setupReadFile(Data + "INI/kavro.ini")), withoutHeader(mainBefore));
    EXPECT_EQ(withoutHeader(setupReadFile(Data + "INI/kavro_view.ini")), withoutHeader(viewBefore));
}

TEST_F(SetupFormFixture, PlaceKeptInTheViewFileAndTextsTranslated)
{
    ASSERT_TRUE(WriteTestFile(Data + "Language/Test.lng",
                              QString("OK=Хорошо\r\nGeneral=Общие\r\nCallsign=Позывной\r\n"
                                      "Use hot keys=Горячие клавиши\r\n").toUtf8().prepend("\xEF\xBB\xBF")));
    // The language file has to be set before the form is made, since the texts are checked without
    // any later call to translate them.
    SetLanguageFilePath(Data + "Language/Test.lng");
    QPoint placed;
    {
        // First time: Qt places the dialog; the close keeps the place.
        TSetupForm form(Params);
        EXPECT_EQ(form.OKButton()->text(), QString("Хорошо"));
        // The language file has no entry for this word, so the source text is kept.
        EXPECT_EQ(form.CancelButton()->text(), QString("Cancel"));
        EXPECT_EQ(form.PageControl()->tabText(0), QString("Общие"));
        EXPECT_EQ(widget<QCheckBox>(form, "UseHotKeysCheckBox")->text(), QString("Горячие клавиши"));
        form.show();
        form.resize(1000, 900);
        form.move(40, 30);
        // The position is read back instead of assuming 40, 30, because the window system may put
        // the window elsewhere.
        placed = form.pos();
        form.CancelButtonClick();
    }
    // The translation is process-wide. It is dropped before the second form, whose button must
    // read "OK" again.
    SetLanguageFilePath(QString());
    ClearTranslationState();
    EXPECT_EQ(View->ReadInteger("SetupForm", "Width", 0), 1000);
    EXPECT_EQ(View->ReadInteger("SetupForm", "Height", 0), 900);
    EXPECT_EQ(View->ReadInteger("SetupForm", "Left", -1), placed.x());
    TSetupForm form(Params);
    // Size and position are checked without calling show, so the stored place has to be applied
    // while the form is being made.
    EXPECT_EQ(form.size(), QSize(1000, 900));
    EXPECT_EQ(form.pos(), placed);
    EXPECT_EQ(form.OKButton()->text(), QString("OK"));
}

TEST_F(SetupFormFixture, RestartRequestsAndTheStoredPage)
{
    Main->WriteInteger("Setup", "ActivePageIndex", 14);
    TSetupForm form(Params);
    form.show();
    EXPECT_EQ(form.PageControl()->currentIndex(), 14);
    widget<QRadioButton>(form, "UseStylesRadioButton")->setChecked(true);
    widget<QCheckBox>(form, "UseMouseWheelHookCheckBox")->setChecked(false);
    form.OKButtonClick();
    // The flags are a bit mask, so one bit is tested and others may be set beside it.
    EXPECT_TRUE(form.SetupChangeFlags() & scReloadProgram);
    EXPECT_EQ(ReadSkinMode(*Main), TSkinMode::Styles);
    EXPECT_FALSE(Main->ReadBool("MainSetup", "UseMouseWheelHook", true));
}

// A registered page (as the service pages come) is made, loaded and stored
// at its own step; a sheet without a page stays an empty tab.
class SetupProbePage : public TSetupPage {
public:
    // Static because the form makes and owns the page objects. The log is read after the form is
    // destroyed, when no page is left to ask.
    static inline QStringList Log;
    void Create(QWidget*, TSetupContext&) override { Log << "create"; }
    void Load(TSetupContext&) override { Log << "load"; }
    void AttachImmediate(TSetupContext&) override { Log << "attach"; }
    void Store(TSetupStoreStep step, TSetupContext& c) override
    {
        // Store is called with the step in progress, and a page acts on its own step alone.
        // Without this test the page would write again at other steps and "store" would show up
        // more than once.
        if (step == TSetupStoreStep::Callbooks) {
            Log << "store";
            c.MainIni().WriteString("CallBook", "Probe", "1");
        }
    }
    void Cancelled(TSetupContext&) override { Log << "cancel"; }
};

TEST_F(SetupFormFixture, RegisteredPagesFollowTheLifeCycle)
{
    // The form gets a factory and not a finished page, so each of the two forms below has a page
    // of its own.
    RegisterSetupPage("CallbookTabSheet", [] { return std::make_unique<SetupProbePage>(); });
    SetupProbePage::Log.clear();
    {
        TSetupForm form(Params);
        EXPECT_NE(form.Page("CallbookTabSheet"), nullptr);
        EXPECT_EQ(form.Page("LogCATTabSheet"), nullptr);
        form.show();
        form.OKButtonClick();
    }
    // The order matters to a page: widgets exist before values are loaded, and immediate handlers
    // are attached after loading, so filling in the values doesn't set them off.
    EXPECT_EQ(SetupProbePage::Log, QStringList({"create", "load", "attach", "store"}));
    EXPECT_EQ(Main->ReadString("CallBook", "Probe", ""), QString("1"));
    SetupProbePage::Log.clear();
    {
        TSetupForm form(Params);
        form.show();
        form.CancelButtonClick();
    }
    // A cancelled form ends with "cancel" in place of "store", so a page never sees both.
    EXPECT_EQ(SetupProbePage::Log, QStringList({"create", "load", "attach", "cancel"}));
    // The registration outlives this test, so it is removed to keep the probe out of forms made
    // later.
    UnregisterSetupPage("CallbookTabSheet");
}

}  // namespace
