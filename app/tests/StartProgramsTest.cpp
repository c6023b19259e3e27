// The programs that start with the log, on a real Programs.lst.
#include "app/commands/StartPrograms.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// Program starting is tested with real files in temporary folders: a Programs.lst table for the
// programs that start with the log, and small shell scripts standing in for the desktop's opener
// and calculators. Started programs run on their own, so the tests judge them by the files the
// scripts leave behind and by the recorded message boxes, waiting with a time limit where a result
// comes later. The DataFolder hook, the view name and PATH are process-wide and must be set before
// the call under test.
void writeProgramsList(const QString& file, const QList<std::pair<QString, QString>>& rows)
{
    using enum Volga::TFieldType;
    Volga::TVolgaTable t;
    t.FieldDefs = {{"ProgramName", ftString, 100}, {"ProgramPath", ftString, 255}, {"ProgramParametrs", ftString, 200}};
    t.Open();
    for (const auto& [path, parameters] : rows) {
        t.Append();
        t.FieldByName("ProgramName")->SetAsString(QStringLiteral("p"));
        t.FieldByName("ProgramPath")->SetAsString(path);
        t.FieldByName("ProgramParametrs")->SetAsString(parameters);
        t.Post();
    }
    t.SaveToFile(file);
}

// A missing file and an empty one both give an empty string, so callers can poll with it while a
// script has yet to write.
QString readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

TEST(StartPrograms, FailingProgramMidListLeavesTheOthersAndArgumentsArriveWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + u'/';
    StationHooks().DataFolder = [d] { return d; };
    // With no view name set, the list is expected directly under INI in the data folder, where
    // this test writes it.
    CurrentView().SetName(QString());
    QDir().mkpath(d + QStringLiteral("INI"));
    // A program that writes its arguments, one a line, into the file its first argument names.
    const QString script = d + QStringLiteral("echo args.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The output is written to a .tmp file and then renamed, so a file that exists under its
        // final name is complete. Without the rename the wait below could end on a half-written
        // file.
        f.write("#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n");
        f.close();
        // The file is created without the execute bit, and the system refuses to start a script
        // that lacks it.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The failing row sits between two good ones, so a start that gave up at the first failure
    // would never produce third.txt. In the first row the quotes join "two words" into one
    // argument; the script shifts its file name away and records the two that remain.
    writeProgramsList(d + QStringLiteral("INI/Programs.lst"),
                      {{script, u'"' + d + QStringLiteral("first.txt\" \"two words\" plain")},
                       {d + QStringLiteral("missing-program"), QString()},
                       {script, u'"' + d + QStringLiteral("third.txt\" $HOME;rm")}});
    TZrIniFile mainIni(d + QStringLiteral("INI/kavro.ini"));
    ClearRecordedMessages();
    // Counts the programs that started: three rows less the missing one.
    EXPECT_EQ(StartProgramsOnLoad(mainIni), 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(d + "first.txt") && QFile::exists(d + "third.txt"); }, 10000));
    EXPECT_EQ(readAll(d + "first.txt"), QStringLiteral("two words\nplain\n"));
    EXPECT_EQ(readAll(d + "third.txt"), QStringLiteral("$HOME;rm\n"));  // no shell between
    // Exactly one box, which names the missing program; the two good rows must not report
    // anything.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("missing-program")));
    StationHooks().DataFolder = nullptr;
}

TEST(StartPrograms, MissingListStartsAndClosesNothing)
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    StationHooks().DataFolder = [d] { return d; };
    CurrentView().SetName(QString());
    TZrIniFile mainIni(d + QStringLiteral("INI/kavro.ini"));
    // Closing is switched on so that the call below is not skipped merely because of the setting;
    // it has to return normally with no list there.
    mainIni.WriteBool(QStringLiteral("ExternalProgs"), QStringLiteral("CloseOnExit"), true);
    EXPECT_EQ(StartProgramsOnLoad(mainIni), 0);
    CloseProgramsOnExit(mainIni);
    StationHooks().DataFolder = nullptr;
}

namespace {
// A folder on PATH holding shell scripts that record their arguments.
struct TFakePrograms {
    // Dir must stay the first member, because Bin and Folder are built from its path and members
    // are initialised in the order of declaration.
    QTemporaryDir Dir;
    // Taken before the constructor's body replaces PATH, so the destructor can put the original
    // back.
    QByteArray SavedPath = qgetenv("PATH");
    QString Bin = Dir.path() + QStringLiteral("/bin");
    QString Folder = Dir.path() + QStringLiteral("/program/");  // the program folder
    TFakePrograms()
    {
        QDir().mkpath(Bin);
        QDir().mkpath(Folder);
        // PATH holds this one folder and nothing else, so programs installed on the test machine
        // cannot be found. The scripts still run because they name /bin/sh in full and use only
        // shell built-ins.
        qputenv("PATH", QFile::encodeName(Bin));
        ClearRecordedMessages();
    }
    ~TFakePrograms()
    {
        qputenv("PATH", SavedPath);
        ClearRecordedMessages();
    }
    // `name` in bin/ writes its first argument to <Dir>/<name>.ran and exits with `code`.
    void Add(const QString& name, int code = 0)
    {
        // A second call with the same name replaces the script, which is how a test turns a
        // working opener into a failing one.
        const QString file = Bin + u'/' + name;
        // The echo adds a line end, so the record of a program started without arguments is one
        // empty line, not an empty file.
        ASSERT_TRUE(WriteTestFile(file, "#!/bin/sh\necho \"$1\" > '" + QFile::encodeName(Dir.path()) + "/" +
                                            name.toUtf8() + ".ran'\nexit " + QByteArray::number(code) + "\n"));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Ran(const QString& name) const { return readAll(Dir.path() + u'/' + name + QStringLiteral(".ran")); }
};
}  // namespace

// Help > "Kavro Help": the shipped HTML page goes to the desktop's opener;
// no page, no opener or an opener that finds no browser: the box.
TEST(ProgramHelp, ShippedPageOpensInTheBrowserOrTheBoxSaysSo)
{
    TFakePrograms fake;
    // The folder ends in a slash, so file names are appended to it directly.
    const QString folder = fake.Folder;
    OpenProgramHelp(folder);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // The box names the file the program ships and what is missing.
    const QString noBrowser = QStringLiteral("Unable to open Kavro_Help.html!\r\nNo web browser is installed to show it");
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Unable to open Kavro_Help.html!\r\nFile not found: ") + folder +
                                                    "Kavro_Help.html"))
        << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error"));

    ASSERT_TRUE(WriteTestFile(folder + "Kavro_Help.html", "<html></html>"));
    ClearRecordedMessages();
    OpenProgramHelp(folder);  // no opener on PATH
    // A missing opener is known as soon as the start fails, so this box is there without waiting,
    // unlike the one for a bad exit code further down.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(noBrowser)) << RecordedMessages()[0].Text.toStdString();

    fake.Add(QStringLiteral("xdg-open"));
    ClearRecordedMessages();
    OpenProgramHelp(folder);
    // Waits for content and not just for the file, since the shell creates the file before echo
    // fills it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !fake.Ran("xdg-open").isEmpty(); }, 10000));
    EXPECT_EQ(fake.Ran("xdg-open"), folder + QStringLiteral("Kavro_Help.html\n"));
    EXPECT_TRUE(RecordedMessages().empty());

    fake.Add(QStringLiteral("xdg-open"), 3);  // "no method available"
    OpenProgramHelp(folder);
    // The opener starts well here and only its exit code 3 tells of the failure, so the box comes
    // after the process has ended. The message list was found empty just above, so the first entry
    // belongs to this call.
    EXPECT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }, 10000));
    EXPECT_TRUE(RecordedMessages().at(0).Text.contains(noBrowser));
}

// The help the program folder ships covers what an operator meets first.
TEST(ProgramHelp, ShippedPageHasEveryTopic)
{
    const QString page = readAll(QStringLiteral(KAVRO_SOURCE_DIR "/data/Kavro_Help.html"));
    // Stops here when the page cannot be read; otherwise the loops below would report every topic
    // as missing.
    ASSERT_FALSE(page.isEmpty());
    for (const char* id : {"first-start", "qso-entry", "log-window", "radios", "cluster", "contest", "import-export",
                           "backup"})
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))) << id;
    for (const char* word : {"Norwick", "Dunmere", "F1"})
        EXPECT_TRUE(page.contains(QLatin1String(word))) << word;
}

// Programs > Calculator: the program folder's own first, else the desktop's;
// none installed: the Part's message and what to install.
TEST(Calculator, OwnThenDesktopCalculatorElseWhatToInstall)
{
    TFakePrograms fake;
    const QString folder = fake.Folder;
    EXPECT_TRUE(CalculatorProgram(folder).isEmpty());
    StartCalculator(folder);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Unable to open Calculator.exe\r\nInstall a calculator")))
        << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));

    // Both calculators are on PATH, and galculator has to win although xcalc was added first.
    fake.Add(QStringLiteral("xcalc"));
    fake.Add(QStringLiteral("galculator"));
    EXPECT_EQ(CalculatorProgram(folder), fake.Bin + QStringLiteral("/galculator"));  // the list's order
    ClearRecordedMessages();
    StartCalculator(folder);
    // Only the fact that it ran matters, so the file's existence is enough and its content is not
    // read.
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(fake.Dir.path() + "/galculator.ran"); }, 10000));
    EXPECT_TRUE(RecordedMessages().empty());

    // The desktop's galculator is still on PATH, so this shows that the program folder takes
    // precedence. The file is only looked up, not started.
    ASSERT_TRUE(WriteTestFile(folder + "Calculator", "#!/bin/sh\n"));
    QFile::setPermissions(folder + "Calculator", QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(CalculatorProgram(folder), folder + QStringLiteral("Calculator"));
}

// Programs > "Countrylist editor": Brenlock lies outside the system.
TEST(CountryListEditor, MissingBrenlockSaysWhatToInstall)
{
    // The replaced PATH and the empty program folder make the editor missing whatever the test
    // machine has installed.
    TFakePrograms fake;
    const QString folder = fake.Folder;
    StartCountryListEditor(folder);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // The box gives the full path that was tried, so the operator can see which folder the program
    // belongs in.
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Can not find file to run:\r\n") + folder + "Brenlock\r\n"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("install it in the program folder")));
}
