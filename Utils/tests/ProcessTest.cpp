/*
 * Runs real child processes to check how programs are found, ended and started, how their output
 * is captured, and how the desktop's opener and desktop entries are used. The look-ups see the
 * running processes of the machine, so most children are copies of sleep under a name of their own
 * in a temporary folder. The opener is played by a small script placed first in PATH; those tests
 * change the environment of the test program and put PATH back at the end. Results that arrive
 * later are awaited with ProcessEventsUntil, which keeps events running.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Process.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A copy of sleep under a name no other test uses, so that look-ups by
// name find only this test's children.
QString copyOfSleep(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString path = JoinPath(folder, name);
    EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The system names a running program by its path with all links resolved, so a temporary
    // folder behind a link would not match otherwise.
    return QFileInfo(path).canonicalFilePath();
}

// Upper and lower case are mixed so that a look-up in small letters really differs. With 17
// characters the name is longer than the 15 that Linux keeps as a process's short name, so that
// alone cannot identify it.
QString uniqueName() { return QStringLiteral("SleepCopy") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper(); }

// Starts the program with the argument 600, seconds for sleep, which outlasts any test. The
// modifier runs in the child before the program is loaded, so it may only make simple system
// calls. A child still running is killed when its QProcess is destroyed.
std::unique_ptr<QProcess> startChild(const QString& program, std::function<void()> modifier = {})
{
    auto p = std::make_unique<QProcess>();
    if (modifier)
        p->setChildProcessModifier(modifier);
    p->start(program, {QStringLiteral("600")});
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
}

// The wait inside the routines keeps events flowing, so QProcess may have
// seen the end already.
bool finished(QProcess& p)
{
    // waitForFinished() returns false for a process whose end was already noticed, so the state is
    // polled instead.
    return ProcessEventsUntil([&] { return p.state() == QProcess::NotRunning; }, 5000);
}

// Signal 0 is not delivered; the call only checks that the process exists. A child that has ended
// but was not yet collected by its parent still counts as alive.
bool alive(int64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

// Ends a detached child this test started, whatever happens to the test.
struct TKillAtEnd {
    int64_t Pid = 0;
    ~TKillAtEnd()
    {
        // 0 means nothing to end. The check matters, as kill() with 0 would hit the whole process
        // group of the test program.
        if (Pid > 0)
            ::kill(static_cast<pid_t>(Pid), SIGKILL);
    }
};
}

TEST(Processes, FoundByFileNameInAnyCaseOrByFullPath)
{
    QTemporaryDir dir;
    const QString name = uniqueName();
    const QString first = copyOfSleep(dir.path() + QStringLiteral("/one"), name);
    const QString second = copyOfSleep(dir.path() + QStringLiteral("/two"), name);
    auto a = startChild(first);
    auto b = startChild(second);
    const int64_t pa = a->processId();
    const int64_t pb = b->processId();

    // Two processes fit the name; the lower process id is the answer.
    EXPECT_EQ(GetProcessIdByExeName(name.toLower(), false), std::min(pa, pb));
    EXPECT_TRUE(IsProgramRunning(name, false));
    EXPECT_EQ(GetProcessIdByExeName(first, true), pa);
    EXPECT_EQ(GetProcessIdByExeName(second, true), pb);
    // A copy started from another folder is not the program asked for.
    EXPECT_EQ(GetProcessIdByExeName(dir.path() + QStringLiteral("/three/") + name, true), 0);
    EXPECT_EQ(GetProcessIdByExeName(QStringLiteral("NoSuchProgram") + name, false), 0);
    EXPECT_EQ(GetMainWindowOfProcess(pa), nullptr);  // another process's windows are not visible here
    a->kill();
    b->kill();
    // Collects the ended child, so that the look-up after it cannot come across its remains.
    a->waitForFinished(5000);
    b->waitForFinished(5000);
    EXPECT_EQ(GetProcessIdByExeName(first, true), 0);
}

TEST(Processes, KillEndsOnlyTheProgramOfThatFullPath)
{
    QTemporaryDir dir;
    const QString name = uniqueName();
    const QString program = copyOfSleep(dir.path(), name);
    auto child = startChild(program);
    const int64_t pid = child->processId();

    EXPECT_FALSE(KillProgramByExeName(name, false));  // a bare name ends nothing
    EXPECT_TRUE(alive(pid));
    // The name fits but the folder does not, so the child must survive this call too.
    EXPECT_FALSE(KillProgramByExeName(dir.path() + QStringLiteral("/elsewhere/") + name, true));
    EXPECT_TRUE(alive(pid));

    EXPECT_TRUE(KillProgramByExeName(program, true));
    EXPECT_TRUE(finished(*child));
    // QProcess reports a program ended by a signal as CrashExit, which tells this end from sleep
    // running out by itself.
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(KillProgramByExeName(program, true));  // nothing left to end
}

// Run only inside a private copy of this test program (below): the copy is
// the one process of its program file, so it finds itself first.
TEST(Processes, OwnProgramHelper)
{
    // The variable is set only by the test below for its private copy; an ordinary run skips this
    // one.
    if (qgetenv("KAVRO_OWN_PROGRAM_HELPER") != "1")
        GTEST_SKIP() << "runs inside OwnProgramIsNeverEnded";
    EXPECT_EQ(GetProcessIdByExeName(ProgramFilePath(), true), getpid());
    EXPECT_FALSE(KillProgramByExeName(ProgramFilePath(), true));
    EXPECT_FALSE(CloseProgramByExeName(ProgramFilePath(), 100));
}

TEST(Processes, OwnProgramIsNeverEnded)
{
    // Ending "this program file" from the shared test program would end its
    // siblings running in parallel; a copy of it is alone with its path.
    QTemporaryDir dir;
    const QString copy = dir.path() + QLatin1Char('/') + uniqueName() + QStringLiteral("Tests");
    ASSERT_TRUE(QFile::copy(ProgramFilePath(), copy));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRO_OWN_PROGRAM_HELPER"), QStringLiteral("1"));
    // The copy has to run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(copy, {QStringLiteral("--gtest_filter=Processes.OwnProgramHelper")});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray output = p.readAll();
    // If the copy had ended itself, this would be a CrashExit. The output is attached because the
    // helper's own failures are visible only there.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(p.exitCode(), 0) << output.constData();
    // Exit code 0 is not enough: it also comes when the helper was skipped or the filter matched
    // nothing, and then no passed test is counted.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(Processes, CloseAsksFirstAndEndsARefusingProgramAfterTheWait)
{
    QTemporaryDir dir;
    const QString program = copyOfSleep(dir.path(), uniqueName());

    auto polite = startChild(program);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(CloseProgramByExeName(program, 5000));
    // The allowed wait is 5000 ms; staying below 4000 shows that the call returns as soon as the
    // program is gone.
    EXPECT_LT(clock.elapsed(), 4000);  // it went on the polite request
    EXPECT_TRUE(finished(*polite));

    // An ignored signal stays ignored when the new program is loaded, so this sleep does not react
    // to SIGTERM and has to be ended by force.
    auto stubborn = startChild(program, [] { ::signal(SIGTERM, SIG_IGN); });
    const int64_t pid = stubborn->processId();
    clock.restart();
    EXPECT_TRUE(CloseProcessWindows(pid, 300));
    // The program gets its full 300 ms before it is ended by force.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(finished(*stubborn));

    // The own process and process id 0 are refused, and nothing of that program is running any
    // more for the last call.
    EXPECT_FALSE(CloseProcessWindows(getpid(), 100));
    EXPECT_FALSE(CloseProcessWindows(0, 100));
    EXPECT_FALSE(CloseProgramByExeName(program, 100));
}

TEST(Processes, AnotherUsersProgramIsNeverTouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a program as another user";
    // Uses the system's sleep, because the other user could not reach a copy in a temporary folder
    // that only its owner may enter.
    auto foreign = startChild(QStringLiteral("/bin/sleep"), [] {
        // The group has to change first: once the user is no longer root, setgid would be refused.
        // _exit leaves the child without running the cleanup of the test program it was forked
        // from.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(1);
    });
    const int64_t pid = foreign->processId();
    ASSERT_TRUE(ProcessEventsUntil([&] {
        struct stat st {};
        // The folder of a process in /proc shows by its owner which user the process runs as. The
        // checks below mean something only once that is 65534.
        return ::stat(QByteArray("/proc/" + QByteArray::number(static_cast<qlonglong>(pid))).constData(), &st) == 0 &&
               st.st_uid == 65534;
    }));
    const QString path = QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
    // Not compared with 0, since the test's own user may have another sleep running, which would
    // be a correct answer.
    EXPECT_NE(GetProcessIdByExeName(path, true), pid);
    EXPECT_FALSE(CloseProcessWindows(pid, 100));
    EXPECT_TRUE(alive(pid));
    foreign->kill();
    foreign->waitForFinished(5000);
}

TEST(Processes, RunProgramTakesAnArgumentListNotAShellLine)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ClearRecordedMessages();
    // A missing file gives 0 and a box that names the path; nothing is started.
    EXPECT_EQ(RunProgram(d + QStringLiteral("/missing")), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Can not find file to run:\r\n") + d + QStringLiteral("/missing")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));

    // Four arguments: two in quotes, one holding a blank and one a shell command in brackets, then
    // one with a semicolon, and a bare name that must land in the working folder.
    const QString params = QStringLiteral("\"%1/a b\" %1/semi;colon \"%1/$(echo x)\" relative").arg(d);
    EXPECT_EQ(RunProgram(QStringLiteral("/usr/bin/touch"), params, true, d, SW_HIDE, false, 0, false, 10000), 0);
    for (const char* file : {"a b", "semi;colon", "$(echo x)", "relative"})
        EXPECT_TRUE(QFileInfo::exists(d + QLatin1Char('/') + QLatin1String(file))) << file;
    // Exactly four files: had a shell read the line, or had the quotes been ignored, there would
    // be other names or more of them.
    EXPECT_EQ(QDir(d).entryList(QDir::Files).size(), 4);
    // A program given without a folder is found through PATH.
    EXPECT_EQ(RunProgram(QStringLiteral("touch"), QStringLiteral("byname"), true, d, SW_HIDE, false, 0, false, 10000), 0);
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("/byname")));

    const QString program = copyOfSleep(d + QStringLiteral("/bin"), uniqueName());
    TKillAtEnd guard;
    QElapsedTimer clock;
    clock.start();
    // Sleeps 30 seconds but is waited for only 200 ms. The call returns after that and leaves the
    // program running, so its process id has to be looked up afterwards.
    EXPECT_EQ(RunProgram(program, QStringLiteral("30"), true, QString(), SW_SHOWNORMAL, false, 0, false, 200), 0);
    EXPECT_GE(clock.elapsed(), 200);
    guard.Pid = GetProcessIdByExeName(program, true);
    EXPECT_GT(guard.Pid, 0);
    EXPECT_TRUE(KillProgramByExeName(program, true));
    // Cleared after the kill, because the system may give the number to another process before
    // guard is destroyed.
    guard.Pid = 0;

    // sleep never opens a window, yet its process id comes back, which the look-up by path
    // confirms.
    guard.Pid = RunAndWaitMainWindowHandle(program, QStringLiteral("30"), 2000);
    ASSERT_GT(guard.Pid, 0);
    EXPECT_EQ(GetProcessIdByExeName(program, true), guard.Pid);
    EXPECT_TRUE(KillProgramByExeName(program, true));
    // The number alone proves nothing: it may live on for a moment or belong to someone else by
    // now. The check fails only if it is alive and still is this program.
    EXPECT_FALSE(alive(guard.Pid) && GetProcessIdByExeName(program, true) == guard.Pid);
    guard.Pid = 0;
}

TEST(Processes, ConsoleOutputIsCapturedWhole)
{
    QString out;
    EXPECT_TRUE(RunConsoleAndCapture(QStringLiteral("/bin/echo"), QStringLiteral("hello \"big world\""),
                                     [&](const QString& piece) { out += piece; }));
    // The quotes keep "big world" together as one argument and are not passed on, so echo prints
    // none.
    EXPECT_EQ(out, QStringLiteral("hello big world\n"));
    out.clear();
    QStringList pieces;
    // The first text may carry arguments as well; the second is added to them, which makes seq
    // count from 1 to 3000.
    EXPECT_TRUE(RunConsoleAndCapture(QStringLiteral("seq -s , 1"), QStringLiteral("3000"), [&](const QString& piece) {
        pieces << piece;
    }));
    QStringList numbers;
    for (int i = 1; i <= 3000; ++i)
        numbers << QString::number(i);
    // The text has 10893 digits, 2999 commas and a line end, 13893 characters in all. At 2400 per
    // piece it needs at least six pieces, and joined in order they must lose nothing.
    EXPECT_EQ(pieces.join(QString()), numbers.join(QLatin1Char(',')) + QLatin1Char('\n'));
    for (const QString& p : pieces)
        EXPECT_LE(p.size(), 2400);
    EXPECT_FALSE(RunConsoleAndCapture(QStringLiteral("/no/such/program"), QString(), [](const QString&) {}));
}

TEST(Processes, ManifestExecutionLevel)
{
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/Hestwick");
    // Without a manifest file the level is 0, and the program itself does not exist here either.
    EXPECT_EQ(GetManifestExecutionLevel(exe), 0);
    const struct {
        const char* level;
        int expected;
    } cases[] = {{"requireAdministrator", 1}, {"highestAvailable", 2}, {"asInvoker", 0}};
    for (const auto& c : cases) {
        // The manifest lies beside the program under its full name plus ".manifest". It is
        // rewritten for each case, so the level has to be read afresh on every call.
        QFile f(exe + QStringLiteral(".manifest"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("<requestedExecutionLevel level=\"") + c.level + "\" uiAccess=\"false\"/>");
        f.close();
        EXPECT_EQ(GetManifestExecutionLevel(exe), c.expected) << c.level;
    }
}

TEST(Rights, AdministratorIsTheEffectiveRootUserAndNothingIsRegistered)
{
    EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
    EXPECT_TRUE(IsUserInGroup(545));
    EXPECT_FALSE(IsLocalServerRegistered(QStringLiteral("{70EC5EAF-1988-4694-8925-E4CA782B50EF}")));
    ClearRecordedMessages();
    EXPECT_FALSE(CheckInprocServerRegistration(QStringLiteral("/opt/kavro/MMVARI.ocx"),
                                               QStringLiteral("{9C0D49DD-5C05-456D-916B-98C4CF63172F}")));
    // The result is false for either user. The difference is the box: it asks for Administrator
    // rights, so it comes only to a user who lacks them.
    if (IsUserAdmin()) {
        EXPECT_TRUE(RecordedMessages().empty());
    } else {
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral(" run application as Administrator!")));
        EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    }
    EXPECT_FALSE(SetPrivilege(true, QStringLiteral("SeDebugPrivilege")));
}

// A stand-in for the desktop's opener in `dir`: a shell script of `body`.
static QString writeOpener(const QTemporaryDir& dir, const QByteArray& body)
{
    // Carries the name the program searches for in PATH. An empty result means that the script
    // could not be written.
    const QString opener = dir.path() + QStringLiteral("/xdg-open");
    QFile f(opener);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("#!/bin/sh\n" + body);
    f.close();
    // Done after closing: Linux does not run a file that is still open for writing.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return opener;
}

TEST(Browser, TheAddressIsOneArgumentOfTheDesktopOpener)
{
    QTemporaryDir dir;
    // Writes the number of arguments and the first one to a temporary file and then renames it.
    // The test waits for the file to appear, so it must be complete at that moment.
    const QString opener = writeOpener(dir, "printf '%s\\n' \"$#\" \"$1\" > \"$KAVRO_OPENER_OUT.tmp\"\nmv \"$KAVRO_OPENER_OUT.tmp\" \"$KAVRO_OPENER_OUT\"\n");
    ASSERT_FALSE(opener.isEmpty());
    const QString out = dir.path() + QStringLiteral("/args");
    const QByteArray savedPath = qgetenv("PATH");
    // The test folder comes first, so its script is found before an installed opener. The old
    // folders stay because the script needs mv.
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + savedPath);
    qputenv("KAVRO_OPENER_OUT", QFile::encodeName(out));

    TBrowserInformation info;
    GetDefaultBrowser(info);
    EXPECT_EQ(info.Name, QStringLiteral("xdg-open"));
    EXPECT_EQ(GetDefaultBrowserPath(), QFileInfo(opener).canonicalFilePath());

    // Holds characters that a shell would act on: & and ; would cut the address, and the two id
    // forms would be replaced by their output.
    const QString url = QStringLiteral("https://www.example.org/q?call=UA3AAA&band=20m;touch x $(id) `id`");
    OpenURLInDefaultBrowser(url);
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(out); }, 10000));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The leading 1 is the argument count: the whole address arrives as a single argument,
    // unchanged.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), QStringLiteral("1\n") + url + QLatin1Char('\n'));

    // This folder does not exist, so no opener can be found at all.
    qputenv("PATH", QFile::encodeName(dir.path() + QStringLiteral("/empty")));
    EXPECT_THROW(GetDefaultBrowser(info), EGetDefaultBrowser);
    qputenv("PATH", savedPath);
    qunsetenv("KAVRO_OPENER_OUT");
}

// The desktop's opener finds no browser: it says so only on its exit code
// and stderr, so the operator gets the box; without any opener the
// caller's failure runs at once.
TEST(Browser, AnOpenerThatFindsNoBrowserGivesTheBox)
{
    QTemporaryDir dir;
    ASSERT_FALSE(writeOpener(dir, "echo 'xdg-open: no method available for opening' >&2\nexit 3\n").isEmpty());
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + savedPath);
    ClearRecordedMessages();
    const QString url = QStringLiteral("https://lotw.arrl.org/lotwuser/default");
    OpenURLInDefaultBrowser(url);
    // The call returns before the opener has ended; its exit code 3 arrives with the events, and
    // the box follows.
    EXPECT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }, 10000));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(
        QStringLiteral("Unable to open ") + url + QStringLiteral(". Make sure you have it properly set-up on your system.")))
        << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));

    int failures = 0;
    // With a callback of the caller's own, the failure goes there. The help file is never created,
    // as the script fails for any argument.
    OpenWithDesktop(dir.path() + QStringLiteral("/Kavro_Help.html"), [&failures] { ++failures; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return failures == 1; }, 10000));
    qputenv("PATH", QFile::encodeName(dir.path() + QStringLiteral("/empty")));
    OpenWithDesktop(dir.path() + QStringLiteral("/Kavro_Help.html"), [&failures] { ++failures; });
    // No events have run since the call, so the callback must have been called before
    // OpenWithDesktop returned.
    EXPECT_EQ(failures, 2);
    // No opener installed: the same box, no exception.
    ClearRecordedMessages();
    EXPECT_NO_THROW(OpenURLInDefaultBrowser(url));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Unable to open ") + url +
                                                    QStringLiteral(". Make sure you have it properly set-up on your system.")));
    qputenv("PATH", savedPath);
    ClearRecordedMessages();
}

TEST(Shortcuts, DesktopEntryQuotesTheProgramAndItsArguments)
{
    QTemporaryDir dir;
    EXPECT_TRUE(CreateShortcut(QStringLiteral("/opt/My Radio/Kavro3"), dir.path() + QStringLiteral("/Kavro3.lnk"),
                               QStringLiteral("Station log"), QStringLiteral("-D=/x \"a$b\" 100%")));
    // The shortcut was asked for with the ending .lnk but is written with .desktop.
    QFile f(dir.path() + QStringLiteral("/Kavro3.desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("[Desktop Entry]"));
    // The file itself holds two backslashes before the dollar sign: quoting an argument in Exec
    // adds one, and the string rules of desktop entries double it. A percent sign is doubled
    // because a single one begins a field code.
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"/opt/My Radio/Kavro3\" -D=/x \"a\\\\$b\" 100%%")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment=Station log")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Kavro3")));
}

// The program's icon beside it goes into the entry; without one there is no
// Icon line.
TEST(Shortcuts, DesktopEntryCarriesTheProgramsIcon)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/Kavro3");
    // Writes the entry anew and returns its lines. The folder "menu" does not exist at first, so
    // CreateShortcut has to create it; the second call replaces the entry. An unreadable file
    // gives an empty list, on which the later checks for contained lines fail.
    const auto entry = [&] {
        EXPECT_TRUE(CreateShortcut(program, dir.path() + QStringLiteral("/menu/Kavro3.desktop"), QStringLiteral("Station log")));
        QFile f(dir.path() + QStringLiteral("/menu/Kavro3.desktop"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')) : QStringList();
    };
    QStringList lines = entry();
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^Icon="))).isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("Categories=Network;HamRadio;")));
    ASSERT_TRUE(WriteTestFile(program + QStringLiteral(".svg"), "<svg/>"));
    lines = entry();
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=") + program + QStringLiteral(".svg")));
}

namespace {
// A desktop entry read back as a launcher reads it: the keys of its one
// group in order, the string escapes undone.
QList<QPair<QString, QString>> readDesktopEntry(const QString& file)
{
    QList<QPair<QString, QString>> keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so a value may contain further ones. Group headers and
        // lines without such a sign are left out.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('[')) || eq < 0)
            continue;
        QString value;
        const QString raw = line.mid(eq + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A backslash at the very end has nothing to escape and is kept as it is.
            if (raw.at(i) != QLatin1Char('\\') || i + 1 == raw.size()) {
                value += raw.at(i);
                continue;
            }
            const QChar e = raw.at(++i);
            // Any other character stands for itself, so a doubled backslash becomes one. The
            // quoting inside Exec is a second layer and stays untouched.
            value += e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('t') ? QChar(u'\t')
                   : e == QLatin1Char('r') ? QChar(u'\r') : e == QLatin1Char('s') ? QChar(u' ') : e;
        }
        keys.append({line.left(eq), value});
    }
    return keys;
}

QString validateDesktopEntry(const QString& file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")), {file});
    p.waitForFinished(10000);
    // An empty text means a valid entry. Otherwise the tool's complaints and its exit code are
    // returned, so that the failed comparison prints them.
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAll()) + QStringLiteral("(exit %1)").arg(p.exitCode());
}
}  // namespace

// "Create icon on desktop" from a program folder whose name holds line
// breaks: no entry is written (its Exec and an extra key would be the
// folder's); awkward names without a control character give one valid
// entry whose every value reads back as it was.
TEST(Shortcuts, ProgramFolderNamesCannotAddLinesToTheEntry)
{
    // The test fails without the tool instead of being skipped, since the legal cases below depend
    // on it.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        << "scripts/setup.sh installs desktop-file-utils";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Really creates the folder with the program in it. mkpath builds nested folders if the name
    // contains a slash, as the first hostile one does; the line breaks are still part of the
    // program's path.
    const auto programIn = [&](const QString& folder) {
        const QString path = dir.path() + QLatin1Char('/') + folder;
        EXPECT_TRUE(QDir().mkpath(path)) << folder.toStdString();
        const QString program = path + QStringLiteral("/Kavro3");
        EXPECT_TRUE(WriteTestFile(program, "#!/bin/sh\n"));
        return program;
    };
    // The third text is written in two parts because a hex escape takes in all hex digits that
    // follow, and the E of Exec would be one of them.
    for (const char* hostile : {"bin\nExec=sh -c 'touch /tmp/kavro-pwned'\nX-Y=", "bin\rExec=x", "bin\x0b" "Exec=x",
                                "bin\tTerminal=true"}) {
        const QString program = programIn(QString::fromLatin1(hostile));
        const QString entry = dir.path() + QStringLiteral("/menu/Kavro3.desktop");
        // Percent encoding makes the control characters visible in a failure message.
        EXPECT_FALSE(CreateShortcut(program, entry, QStringLiteral("Kavro3"))) << QByteArray(hostile).toPercentEncoding().constData();
        // The path is the same in every round, so an entry left behind by one name would also be
        // noticed in the next.
        EXPECT_FALSE(QFile::exists(entry)) << QByteArray(hostile).toPercentEncoding().constData();
        // Nor through the arguments.
        EXPECT_FALSE(CreateShortcut(QStringLiteral("/usr/bin/Kavro3"), entry, QStringLiteral("Kavro3"),
                                    QStringLiteral("-D=") + QString::fromLatin1(hostile)));
        EXPECT_FALSE(QFile::exists(entry));
    }
    // Blanks, backslashes, quotes, percent signs, shell characters and Cyrillic are all allowed in
    // a folder name. A description may even contain a line break and a tab, because they are
    // written as escapes within its one line.
    const struct {
        const char* Folder;
        const char* Description;
    } legal[] = {
        {"My Radio", "Station log"},
        {" leading blank", "Two\nlines and a tab\there"},
        {"back\\slash", "C:\\Kavro"},
        {"100% \"quoted\" $HOME `id` ;&|", "Kavro3"},
        {"Станция", "Аппаратный журнал"},
    };
    for (const auto& c : legal) {
        SCOPED_TRACE(c.Folder);
        const QString program = programIn(QString::fromUtf8(c.Folder));
        // The icon beside the program makes the Icon key appear, which the list of keys below
        // expects.
        ASSERT_TRUE(WriteTestFile(program + QStringLiteral(".svg"), "<svg/>"));
        const QString entry = dir.path() + QStringLiteral("/menu/Kavro3.desktop");
        ASSERT_TRUE(CreateShortcut(program, entry, QString::fromUtf8(c.Description)));
        EXPECT_EQ(validateDesktopEntry(entry), QString());
        const auto keys = readDesktopEntry(entry);
        QStringList names;
        for (const auto& k : keys)
            names << k.first;
        // Names and order are compared as a whole, so an extra key smuggled in by a value would
        // show.
        EXPECT_EQ(names, QStringList({"Type", "Name", "Comment", "Exec", "Path", "Terminal", "Icon", "Categories"}));
        const QString folder = QFileInfo(program).absolutePath();
        // The values are compared after the escapes are undone, with the real folder, icon path
        // and description, so both a missing and a doubled escape would be noticed.
        for (const auto& [key, value] : keys) {
            if (key == QLatin1String("Path")) {
                EXPECT_EQ(value, folder);
            } else if (key == QLatin1String("Icon")) {
                EXPECT_EQ(value, program + QStringLiteral(".svg"));
            } else if (key == QLatin1String("Comment")) {
                EXPECT_EQ(value, QString::fromUtf8(c.Description));
            }
        }
    }
}
