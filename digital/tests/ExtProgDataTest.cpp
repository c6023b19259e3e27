// The link base: the hand-over rules between the program and the QSO entry
// window, the radio-mode codes and the frequency rule; and a real helper
// program started, adopted and watched through ExePath.
#include "digital/ExtProgData.h"
#include "LinkTestStation.h"
#include "log/LogFields.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/tests/CountryLogFixture.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <dirent.h>
#include <unistd.h>

namespace {

// A started link of the base class with a QSO entry window and a radio.
struct EpdHandOverFixture : TCountryLogFixture, TLinkTestStation {
    // Not an owner: SetActiveExtProg takes the unique_ptr, so after FreeActiveExtProg this pointer
    // dangles until a test assigns the next link.
    TExtProgData* Link = nullptr;

    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        // A skip in the base SetUp only returns from that function; without this check the station
        // would be opened and the asserts run for a test already skipped.
        if (IsSkipped())
            return;
        OpenStation();
        auto link = std::make_unique<TExtProgData>(epWSJT);
        // The raw pointer is taken before the move, since the local unique_ptr is null afterwards.
        Link = link.get();
        SetActiveExtProg(std::move(link));
        ASSERT_TRUE(Link->RunExtProg());  // no settings: no ExePath, nothing watched
        // The sixth argument switches UseFreq on, so SetFreq retunes the radio; tests that want
        // the radio left alone start their link with false.
        Link->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), true, QString());
    }
    void TearDown() override { CloseStation(); }
    QString Entry(const char* field) { return Form->GetTextFromEditForLogField(IndexOfLogField(QLatin1String(field))); }
};

// One step of a hand-over script: who acts and with what.
enum class EpdActor { Program, ProgramAnyway, Operator, EntryWrite };
struct EpdStep {
    EpdActor Actor;
    const char* Value;
    // For EntryWrite this is still the edit, not the program's field: writing "Ann" to the program
    // expects "" here, because that direction leaves the edit alone.
    const char* EntryAfter;  // the QSO entry edit after the step
};
struct EpdScript {
    const char* Name;
    const char* Field;  // log field of the edit; "Call" is the call edit
    std::vector<EpdStep> Steps;
};

TEST_F(EpdHandOverFixture, HandOverRulesTable)
{
    // The second script traced: the program reads K1ABC and the edit shows it, the operator types
    // W1AW, then the program reports K1ABC again. That repeats its last read, so it is no news and
    // W1AW stays. Only a different call, such as DL1XYZ, or the anyway flag replaces the
    // operator's text.
    const EpdScript scripts[] = {
        {"a call read is taken, upper-cased", "Call",
         {{EpdActor::Program, "k1abc", "K1ABC"}}},
        {"the same call read again is not taken after the operator's edit", "Call",
         {{EpdActor::Program, "K1ABC", "K1ABC"}, {EpdActor::Operator, "W1AW", "W1AW"},
          {EpdActor::Program, "K1ABC", "W1AW"}}},
        {"SetAnyway takes it all the same", "Call",
         {{EpdActor::Program, "K1ABC", "K1ABC"}, {EpdActor::Operator, "W1AW", "W1AW"},
          {EpdActor::ProgramAnyway, "K1ABC", "K1ABC"}}},
        {"a new call read is taken over the operator's edit", "Call",
         {{EpdActor::Program, "K1ABC", "K1ABC"}, {EpdActor::Operator, "W1AW", "W1AW"},
          {EpdActor::Program, "DL1XYZ", "DL1XYZ"}}},
        {"a name read is taken; the same read again is not", "Name",
         {{EpdActor::Program, "Bob", "Bob"}, {EpdActor::Operator, "Tom", "Tom"}, {EpdActor::Program, "Bob", "Tom"}}},
        {"a read equal to what the entry wrote to the program leaves the edit", "Name",
         {{EpdActor::EntryWrite, "Ann", ""}, {EpdActor::Operator, "Eve", "Eve"}, {EpdActor::Program, "Ann", "Eve"},
          {EpdActor::Program, "Joe", "Joe"}}},
        {"RST sent, locator, QTH and info go to their edits", "RSTS",
         {{EpdActor::Program, "-07", "-07"}, {EpdActor::Program, "-07", "-07"}}},
        {"locator", "WWLoc", {{EpdActor::Program, "FN42", "FN42"}}},
        {"QTH", "QTH", {{EpdActor::Program, "Boston", "Boston"}}},
    };
    for (const EpdScript& script : scripts) {
        SCOPED_TRACE(script.Name);
        // Every script begins with a fresh link.
        FreeActiveExtProg();
        // The link remembers what it last read. With a link carried over from the script before, a
        // first read of K1ABC would count as a repeat and would not reach the edit.
        auto link = std::make_unique<TExtProgData>(epWSJT);
        Link = link.get();
        SetActiveExtProg(std::move(link));
        Link->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), false, QString());
        Form->SetQSOEntryCall(QString());
        // The edits belong to the form, which outlives the link, so their text has to be cleared
        // separately from the link's memory.
        for (const char* f : {"Name", "RSTS", "WWLoc", "QTH"})
            Form->SetTextForEditForLogField(IndexOfLogField(QLatin1String(f)), QString(), false, false);
        const QString field = QLatin1String(script.Field);
        // The call has an edit and setters of its own, while the other fields are reached through
        // their log field index; each actor below branches on this.
        const bool call = field == QLatin1String("Call");
        for (const EpdStep& step : script.Steps) {
            const QString value = QLatin1String(step.Value);
            switch (step.Actor) {
            case EpdActor::Program:
            case EpdActor::ProgramAnyway:
                // Only the call setter takes the anyway flag. ProgramAnyway on another field would
                // act like a plain Program step.
                if (call)
                    Link->SetCall_QSOEntry(value, step.Actor == EpdActor::ProgramAnyway);
                else if (field == QLatin1String("Name"))
                    Link->SetName_QSOEntry(value);
                else if (field == QLatin1String("RSTS"))
                    Link->SetRSTS_QSOEntry(value);
                else if (field == QLatin1String("WWLoc"))
                    Link->SetLocator_QSOEntry(value);
                else
                    Link->SetQTH_QSOEntry(value);
                break;
            case EpdActor::Operator:
                if (call)
                    Form->SetQSOEntryCall(value);
                else
                    Form->SetTextForEditForLogField(IndexOfLogField(field), value, false, false);
                break;
            case EpdActor::EntryWrite:
                // The opposite direction, from entry to program, which finds the link through the
                // active one and not through Link. After "Ann" is written this way, a read of
                // "Ann" is the program repeating it, so "Eve" stays, while "Joe" is new and is
                // taken.
                SetExtProgQSOField(field, value);
                break;
            }
            // Compared after each step and not just at the end, so a wrong intermediate text
            // cannot be hidden by a later step that overwrites it.
            const QString shown = call ? Form->CallEdit->Text() : Form->GetTextFromEditForLogField(IndexOfLogField(field));
            EXPECT_EQ(shown, QLatin1String(step.EntryAfter)) << "after " << step.Value;
        }
    }
    // Info has no edit in the default entry layout: the link keeps the value.
    Link->SetInfo_QSOEntry(QStringLiteral("tnx"));
    EXPECT_EQ(Link->Info(), QStringLiteral("tnx"));
}

TEST_F(EpdHandOverFixture, ACallWrittenIntoTheProgramDoesNotComeBack)
{
    QStringList written;
    QString programCall = QStringLiteral("OLD1");
    // These two lambdas play the program: programCall is its call field, and other fields read as
    // empty. They capture locals of this test, so they may run only while it does.
    Link->ReadProgramField = [&](const QString& f) { return f == QLatin1String("Call") ? programCall : QString(); };
    Link->WriteProgramField = [&](const QString& f, const QString& v) {
        written << f + u'=' + v;
        if (f == QLatin1String("Call")) {
            programCall = v;
            // Called from inside the write, with the anyway flag set, which is the strongest form
            // of a read. Even so it must be dropped, or a half-finished write would put a foreign
            // call into the entry window.
            Link->SetCall_QSOEntry(QStringLiteral("ECHO1"), true);  // the program's read-back meanwhile
        }
    };
    SetExtProgQSOField(QStringLiteral("Call"), QStringLiteral("W1AW"));
    EXPECT_EQ(written, QStringList{QStringLiteral("Call=W1AW")});
    EXPECT_TRUE(Form->CallEdit->Text().isEmpty());
    EXPECT_FALSE(Link->IsCallSet);
    // The link records the call that was written, not the ECHO1 that arrived during the write.
    EXPECT_EQ(Link->Call(), QStringLiteral("W1AW"));
    // A value the program holds already is not written again.
    SetExtProgQSOField(QStringLiteral("Call"), QStringLiteral("W1AW"));
    // The write lambda stored W1AW in programCall, so the read hook now reports the value about to
    // be written and the count stays at 1.
    EXPECT_EQ(written.size(), 1);
    // Names are exact; the window-only fields do nothing here; "Mode" is the mode writer.
    SetExtProgQSOField(QStringLiteral("call"), QStringLiteral("K9ZZZ"));
    SetExtProgQSOField(QStringLiteral("State"), QStringLiteral("MA"));
    SetExtProgQSOField(QStringLiteral("Name"), QStringLiteral("Bob"));
    EXPECT_EQ(Link->Call(), QStringLiteral("W1AW"));
    // Name=Bob is written because the read hook gives an empty name, which differs from Bob.
    // Neither "call" nor "State" has left an entry.
    EXPECT_EQ(written, (QStringList{QStringLiteral("Call=W1AW"), QStringLiteral("Name=Bob")}));
    SetExtProgQSOField(QStringLiteral("Mode"), QStringLiteral("FT8"));
    EXPECT_EQ(Link->LastMode(), QStringLiteral("FT8"));
    EXPECT_EQ(Link->Mode(), QStringLiteral("FT8"));
    // Without a link nothing is written.
    FreeActiveExtProg();
    // Link dangles from here on, so nothing is read through it; the check is that the call returns
    // without an active link.
    SetExtProgQSOField(QStringLiteral("Call"), QStringLiteral("K2XX"));
}

TEST_F(EpdHandOverFixture, RadioModeCodesAndTheFrequencyRule)
{
    // The value 1 is the answer for a name without a code of its own. The match is case-sensitive,
    // so "usb" gets 1 although "USB" has a code.
    const std::pair<const char*, uint32_t> codes[] = {
        {"CW", 0x00800000u},     {"USB", 0x02000000u},    {"LSB", 0x04000000u},     {"DIGI_U", 0x08000000u},
        {"DIGI_L", 0x10000000u}, {"CUSTOM", 0x80000000u}, {"BANDMAP", 0x90000000u}, {"Not change", 1},
        {"usb", 1},              {"", 1},
    };
    for (const auto& [name, code] : codes)
        EXPECT_EQ(ExtProgRadioModeCode(QLatin1String(name)), code) << name;

    // UseFreq: dial + carrier in an upper-sideband mode, dial - carrier in a lower one.
    struct {
        // With dial 14074000 and carrier 1500, USB gives 14074000 + 1500 = 14075500 and LSB gives
        // 14074000 - 1500 = 14072500.
        const char* RadioMode;
        uint64_t Expected;
    } const cases[] = {{"USB", 14075500u}, {"LSB", 14072500u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.RadioMode);
        // The radio's mode decides the sign of the carrier, so it has to be in place before the
        // dial frequency arrives.
        Pair->TrxData(1).SetModeName(QLatin1String(c.RadioMode), 14000000);
        // Both cases end with the same dial value. Going through 0 makes 14074000 a change for the
        // second case too.
        Link->SetFreq(0);
        Link->SetCarrierFreq(1500);
        Link->SetFreq(14074000);
        EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), c.Expected);
    }
    // Without UseFreq the radio stays.
    FreeActiveExtProg();
    auto link = std::make_unique<TExtProgData>(epWSJT);
    Link = link.get();
    SetActiveExtProg(std::move(link));
    Link->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), false, QString());
    // A frequency far from the one set next, so that any retuning would show. The link must still
    // record 14074000 for itself.
    Pair->TrxData(1).SetTrxFreqRx(7074000);
    Link->SetFreq(14074000);
    EXPECT_EQ(Link->Freq(), 14074000u);
    EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), 7074000u);
}

// --- A real helper program through ExePath ------------------------------------

// The processes of this user whose program file is `path`.
std::vector<int64_t> epdProcessesOf(const QString& path)
{
    std::vector<int64_t> pids;
    DIR* dir = opendir("/proc");
    if (!dir)
        return pids;
    while (dirent* e = readdir(dir)) {
        // strtol sorts the process folders from the rest of /proc: "1234" is consumed up to its
        // terminator, "self" yields 0, and a name with trailing letters leaves end on the first of
        // them.
        char* end = nullptr;
        const long pid = strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // The exe link holds the resolved absolute path, so `path` must be absolute and free of
        // symbolic links to match. A link that may not be read has an empty target and drops out.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == path && ProcessAlive(pid))
            pids.push_back(pid);
    }
    closedir(dir);
    return pids;
}

struct EpdHelperFixture : ::testing::Test {
    // Declared first and therefore destroyed last: the folder is removed only after the settings
    // object that uses a file in it is gone.
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> Main;
    std::vector<int64_t> Started;  // to end after the test

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Main = std::make_unique<TZrIniFile>(Dir.filePath("kavro.ini"));
        // The hook captures this fixture, so TearDown has to reset it before the fixture is
        // destroyed.
        StationHooks().MainIni = [this] { return Main.get(); };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The link goes first, while the settings and hooks still exist, and may close its own
        // program on the way. The loop then kills only what is still running.
        FreeActiveExtProg();
        for (int64_t pid : Started)
            if (ProcessAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        StationHooks().MainIni = nullptr;
        StationHooks().CurrentLogName = nullptr;
    }
    // A program file of our own, a copy of sleep(1) under a unique name.
    QString HelperExecutable()
    {
        const QString path = QFileInfo(Dir.filePath("kavro-epd-helper")).absoluteFilePath();
        // A second call within a test reuses the file, since QFile::copy does not overwrite an
        // existing one.
        if (!QFile::exists(path))
            QFile::copy(QStringLiteral("/bin/sleep"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    TExtProgData* NewLink()
    {
        auto link = std::make_unique<TExtProgData>(epWSJT);
        // The caller gets a borrowed pointer, valid until the active link is freed, which the link
        // can also do by itself when its program ends.
        TExtProgData* raw = link.get();
        SetActiveExtProg(std::move(link));
        return raw;
    }
};

TEST_F(EpdHelperFixture, StartsTheScriptWithItsArgumentsAndNoticesItsEnd)
{
    // The script writes its arguments and its working folder, then runs
    // until told to stop.
    const QString script = Dir.filePath("helper.sh");
    // The arguments go to args.tmp and are renamed at the end, so args.txt appears complete and
    // can be read as soon as it exists. The names are relative, so they land in the test folder
    // only if the script was started there.
    ASSERT_TRUE(WriteTestFile(script, "#!/bin/sh\n"
                                      "printf '%s\\n' \"$@\" > args.tmp\n"
                                      "pwd >> args.tmp\n"
                                      "mv args.tmp args.txt\n"
                                      "while [ ! -e stop ]; do sleep 0.05; done\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MyData().SetCallsign(QStringLiteral("DL1XYZ"));
    MyData().SetQTH(QStringLiteral("Bad Homburg"));
    // A name that a shell would cut at the semicolon and run as a second command; it has to arrive
    // as one plain argument.
    StationHooks().CurrentLogName = [] { return QStringLiteral("Main; rm -rf x"); };
    Main->WriteString("WSJT", "ExePath", script);
    Main->WriteString("WSJT", "ExeParam", "--rig \"my rig\" --call=[MYCALL] -q [MYQTH] --log [LOGNAME] $(id) \"a;b\"");
    Main->WriteBool("WSJT", "CheckAlreadyRun", false);
    TExtProgData* link = NewLink();
    ASSERT_TRUE(link->RunExtProg());
    ASSERT_NE(link->PID(), 0);
    // Noted before the next assertion, so a test that fails halfway still has its program ended in
    // TearDown.
    Started.push_back(link->PID());
    EXPECT_TRUE(link->CheckExtProgram());
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(Dir.filePath("args.txt")); }));
    QFile args(Dir.filePath("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // No shell: every argument arrives as written, placeholders replaced
    // inside it; a QTH with blanks stays one argument, without added quotes.
    EXPECT_EQ(lines, (QStringList{"--rig", "my rig", "--call=DL1XYZ", "-q", "Bad Homburg", "--log",
                                  "Main; rm -rf x", "$(id)", "a;b", QFileInfo(Dir.path()).canonicalFilePath()}));

    link->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), false, QString());
    // The timer is also the context object, so the connection ends with it and the lambda cannot
    // fire on a freed link.
    QObject::connect(link->WorkTimer, &QTimer::timeout, link->WorkTimer, [link] { link->CheckPID(); });
    link->WorkTimer->setInterval(20);
    link->WorkTimer->start();
    EXPECT_TRUE(link->CheckPID());
    // The script polls for this file every 0.05 s and leaves its loop once it exists.
    ASSERT_TRUE(WriteTestFile(Dir.filePath("stop"), ""));
    // The watch notices the end and the link frees itself after the tick's handler.
    EXPECT_TRUE(ProcessEventsUntil([] { return ActiveExtProg() == nullptr; }));
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(EpdHelperFixture, AdoptsTheRunningCopyOrStartsASecondOne)
{
    const QString helper = HelperExecutable();
    QProcess running;
    running.start(helper, {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted(5000));
    // Sets the baseline of one running copy that the later counts of 1 and 2 are measured against.
    ASSERT_TRUE(ProcessEventsUntil([&] { return epdProcessesOf(helper).size() == 1; }));

    // CheckAlreadyRun (the default): the running copy is the link's program.
    Main->WriteString("WSJT", "ExePath", helper);
    Main->WriteString("WSJT", "ExeParam", "60");
    TExtProgData* link = NewLink();
    ASSERT_TRUE(link->RunExtProg());
    EXPECT_EQ(link->PID(), running.processId());
    EXPECT_EQ(epdProcessesOf(helper).size(), 1u);
    FreeActiveExtProg();

    // Without it a second copy starts; AutoClose ends it with the link.
    Main->WriteBool("WSJT", "CheckAlreadyRun", false);
    Main->WriteBool("WSJT", "AutoClose", true);
    link = NewLink();
    ASSERT_TRUE(link->RunExtProg());
    // Copied out because the link is freed before the last check on this process.
    const int64_t second = link->PID();
    Started.push_back(second);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, running.processId());
    EXPECT_TRUE(ProcessEventsUntil([&] { return epdProcessesOf(helper).size() == 2; }));
    link->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), false, QString());
    FreeActiveExtProg();
    // Checked without waiting: the program must already be gone when FreeActiveExtProg returns.
    EXPECT_FALSE(ProcessAlive(second));
    EXPECT_EQ(running.state(), QProcess::Running);  // the adopted-only copy is not ours to close
    running.kill();
    running.waitForFinished(5000);
}

TEST_F(EpdHelperFixture, BareNamesComeFromPathAndAMissingFileIsReported)
{
    const QString helper = HelperExecutable();
    const QByteArray oldPath = qgetenv("PATH");
    // The test folder is put in front of the old search path, which stays usable behind it.
    qputenv("PATH", QFile::encodeName(Dir.path()) + ':' + oldPath);
    Main->WriteString("WSJT", "ExePath", QFileInfo(helper).fileName());
    Main->WriteString("WSJT", "ExeParam", "60");
    TExtProgData* link = NewLink();
    // Kept in a variable so that PATH is restored before the assertion can leave the test;
    // otherwise a failure would hand the changed PATH to later tests.
    const bool ran = link->RunExtProg();
    qputenv("PATH", oldPath);
    ASSERT_TRUE(ran);
    Started.push_back(link->PID());
    // The lookup compares full paths, so this also shows that the bare name led to the copy in the
    // test folder.
    EXPECT_TRUE(ProcessEventsUntil([&] { return epdProcessesOf(helper).size() == 1; }));
    FreeActiveExtProg();

    const QString missing = Dir.filePath("no-such-program");
    Main->WriteString("WSJT", "ExePath", missing);
    link = NewLink();
    EXPECT_FALSE(link->RunExtProg());
    const std::vector<TRecordedMsg> boxes = RecordedMessages();
    // One failed run gives two messages in a fixed order: first the missing file, then the program
    // that could not be run.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].Text.endsWith(QStringLiteral("File not exists: \r\n") + missing)) << boxes[0].Text.toStdString();
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Error!"));
    EXPECT_TRUE(boxes[1].Text.endsWith(QStringLiteral("Can't run WSJT"))) << boxes[1].Text.toStdString();
    EXPECT_EQ(boxes[1].Caption, QStringLiteral("Error run external program!"));

    // An empty ExePath starts nothing and watches nothing.
    Main->WriteString("WSJT", "ExePath", "");
    FreeActiveExtProg();
    link = NewLink();
    EXPECT_TRUE(link->RunExtProg());
    EXPECT_FALSE(link->CheckExtProgram());
    EXPECT_EQ(link->PID(), 0);
    link->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), false, QString());
    // With no program to watch, the answer is the same as for one still running, not the one for a
    // program that has ended.
    EXPECT_TRUE(link->CheckPID());
}

}  // namespace
