/*
 * Finds, starts, watches and ends processes of the current user, opens files and addresses with
 * the desktop and writes desktop entries. Look-ups by program name or path scan /proc through
 * ownProcesses. Code that ends a process makes a TProcessWatch before it sends the signal, so that
 * the wait afterwards is for that very process. Addresses go through StartOpener, which reports a
 * failure by callback from the event loop, while RunProgram shows its failures with MSG. Some
 * queries give a fixed answer.
 */
#include "Utils_Process.h"
#include "Utils_Msg.h"
#include "Utils_Path.h"
#include "Utils_System.h"
#include "Utils_Thread.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
struct TProcessEntry {
    int64_t Pid = 0;
    QString ExePath;
};

QString systemMessage(int err) { return QString::fromLocal8Bit(strerror(err)); }

// The processes of this user that can be read, in id order.
std::vector<TProcessEntry> ownProcesses()
{
    std::vector<TProcessEntry> list;
    DIR* dir = opendir("/proc");
    if (!dir)
        return list;
    const uid_t me = geteuid();
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = strtol(e->d_name, &end, 10);
        // Entries such as "self" or "12ab" are no process ids: the whole name has to be a positive
        // number.
        if (pid <= 0 || *end != '\0')
            continue;
        const QByteArray base = QByteArray("/proc/") + e->d_name;
        struct stat st {};
        // A process may end between readdir and here; then stat or readlink fails and it is left
        // out.
        if (stat(base.constData(), &st) != 0 || st.st_uid != me)
            continue;
        char buf[4096];
        const ssize_t n = readlink((base + "/exe").constData(), buf, sizeof(buf) - 1);
        if (n <= 0)
            continue;  // a kernel thread, a zombie, or not ours to read
        list.push_back({pid, QFile::decodeName(QByteArray(buf, static_cast<int>(n)))});
    }
    closedir(dir);
    // readdir promises no order; sorting makes the callers' first match the one with the lowest
    // id.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.Pid < b.Pid; });
    return list;
}

// The start time of a process (clock ticks since boot), and whether it still
// runs: a zombie has ended.
bool readProcessStat(int64_t pid, unsigned long long& startTime)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = f.readAll();
    // The command name stands in parentheses and may itself hold blanks and ")", as in "12 (a b) S
    // 1". Counting starts after the last ")" so that such a name cannot shift the fields.
    const int close = s.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // fields[0] is the state (field 3), fields[19] the start time (field 22).
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return false;
    startTime = fields[19].toULongLong();
    return true;
}

// Remembers a process by id and start time, because the system gives the id of an ended process to
// a new one. If the start time has changed, the watched process is over. An id that cannot be read
// at construction counts as ended from the start.
class TProcessWatch {
public:
    explicit TProcessWatch(int64_t pid) : FPid(pid) { FAlive = readProcessStat(pid, FStart); }
    bool Ended() const
    {
        unsigned long long start = 0;
        return !FAlive || !readProcessStat(FPid, start) || start != FStart;
    }
    // Waits with events flowing on the main thread; timeoutMs < 0: without limit.
    bool WaitEnded(int64_t timeoutMs) const { return WaitForCondition(timeoutMs, [this] { return Ended(); }); }

private:
    int64_t FPid;
    unsigned long long FStart = 0;
    bool FAlive = false;
};

bool isOwnProcess(int64_t pid)
{
    // kill takes 0 and negative numbers as process groups, so only positive ids pass; this process
    // itself is refused as well.
    if (pid <= 0 || pid == getpid())
        return false;
    struct stat st {};
    return stat(QByteArray("/proc/" + QByteArray::number(static_cast<qlonglong>(pid))).constData(), &st) == 0 &&
           st.st_uid == geteuid();
}

QString fileNamePart(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The first process of this user whose program file is exactly exePath
// (after resolving links); 0 when none, or when that is this process.
int64_t processOfExactPath(const QString& exePath)
{
    if (!QDir::isAbsolutePath(exePath))
        return 0;
    QString wanted = QFileInfo(exePath).canonicalFilePath();
    if (wanted.isEmpty())
        wanted = QDir::cleanPath(exePath);
    // The comparison is case-sensitive, unlike the one in GetProcessIdByExeName, since the callers
    // end the process that is found.
    for (const TProcessEntry& p : ownProcesses())
        if (p.ExePath == wanted)
            return p.Pid == getpid() ? 0 : p.Pid;
    return 0;
}

bool signalProcess(int64_t pid, int sig)
{
    if (::kill(static_cast<pid_t>(pid), sig) == 0)
        return true;
    return errno == ESRCH;  // gone already
}

QString resolveProgram(const QString& fileName)
{
    // Only a bare name that is no file in the current folder is looked for in PATH. A name not
    // found comes back unchanged, and RunProgram then reports it.
    if (!fileName.contains(QLatin1Char('/')) && !QFileInfo::exists(fileName)) {
        const QString found = QStandardPaths::findExecutable(fileName);
        if (!found.isEmpty())
            return found;
    }
    return fileName;
}
}

// --- Processes ----------------------------------------------------------------

int64_t GetProcessIdByExeName(const QString& exeName, bool matchFullPath)
{
    // The running program's path has its links resolved; so has the one asked for.
    const QString canonical = matchFullPath ? QFileInfo(exeName).canonicalFilePath() : QString();
    // A path that does not exist, or a search by name alone, goes by the text as given.
    const QString wanted = canonical.isEmpty() ? exeName : canonical;
    // Case is ignored: "/opt/App" matches "/usr/APP" by name, but not with matchFullPath.
    const QString name = fileNamePart(wanted).toUpper();
    const QString full = wanted.toUpper();
    if (name.isEmpty())
        return 0;
    for (const TProcessEntry& p : ownProcesses()) {
        if (fileNamePart(p.ExePath).toUpper() != name)
            continue;
        if (matchFullPath && p.ExePath.toUpper() != full)
            continue;
        return p.Pid;
    }
    return 0;
}

bool SetPrivilege(bool, const QString&) { return false; }

bool IsProgramRunning(const QString& exeName, bool matchFullPath) { return GetProcessIdByExeName(exeName, matchFullPath) != 0; }

QWidget* GetMainWindowOfProcess(int64_t processId)
{
    // Widgets of another process cannot be reached, so only this process's id can give a window; a
    // console application has none.
    if (processId == 0 || processId != getpid() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->parentWidget() && w->isWindow())
            return w;
    return nullptr;
}

QWidget* FindMainWindowByExeName(const QString& exeName, bool matchFullPath)
{
    return GetMainWindowOfProcess(GetProcessIdByExeName(exeName, matchFullPath));
}

void EnumProcessWindows(int64_t processId, const std::function<void(QWidget*)>& proc)
{
    if (processId == 0 || processId != getpid() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Hidden windows and dialogs are included here, unlike in GetMainWindowOfProcess.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        proc(w);
}

// Sends SIGTERM, waits up to timeoutMs and then sends SIGKILL, which a process cannot catch. A
// negative timeoutMs waits without limit, so the second step is not reached. False means that the
// id is no other process of this user, or that a signal was refused.
bool CloseProcessWindows(int64_t processId, int timeoutMs)
{
    if (!isOwnProcess(processId))
        return false;
    TProcessWatch watch(processId);
    if (watch.Ended())
        return true;
    if (!signalProcess(processId, SIGTERM))
        return false;
    if (watch.WaitEnded(timeoutMs))
        return true;
    if (!signalProcess(processId, SIGKILL))
        return false;
    return watch.WaitEnded(-1);
}

bool CloseProgramByExeName(const QString& exePath, int timeoutMs)
{
    const int64_t pid = processOfExactPath(exePath);
    return pid != 0 && CloseProcessWindows(pid, timeoutMs);
}

// Takes an absolute path and sends SIGKILL at once. False covers no such process and one that
// ended before the signal; any other error of kill is thrown.
bool KillProgramByExeName(const QString& exeName, bool)
{
    const int64_t pid = processOfExactPath(exeName);
    if (pid == 0)
        return false;
    TProcessWatch watch(pid);
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        if (errno == ESRCH)
            return false;
        throw EZrException(systemMessage(errno));
    }
    watch.WaitEnded(-1);
    return true;
}

// Gives the new process id, or 0 on failure. With waitForEnd the result is 0 as well, after a good
// end or a time-out, so it cannot tell success there. The unnamed parameters have no effect.
int64_t RunProgram(const QString& fileName, const QString& parameters, bool waitForEnd, const QString& directory,
                   int, bool, int, bool, int64_t waitTimeoutMs)
{
    const QString program = resolveProgram(fileName);
    QFileInfo info(program);
    if (program.isEmpty() || !info.exists()) {
        MSG(QStringLiteral("Can not find file to run:\r\n") + fileName, QStringLiteral("Error!"), MB_OK, true);
        return 0;
    }
    QProcess process;
    if (info.isFile() && info.isExecutable()) {
        // Made absolute before the working folder changes, so a relative name refers to the
        // caller's current folder, not to directory.
        process.setProgram(info.absoluteFilePath());
        process.setArguments(SplitCommandLine(parameters));
    } else {
        // A document: the desktop opens it with its program.
        process.setProgram(QStringLiteral("xdg-open"));
        // The id and the wait are then those of xdg-open, which may end before the program it
        // starts.
        process.setArguments({info.absoluteFilePath()});
    }
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        MSG(process.errorString(), QString(), MB_OK, true);
        return 0;
    }
    if (waitForEnd) {
        // A detached process is no child of this one, so its end is read from /proc.
        TProcessWatch(pid).WaitEnded(waitTimeoutMs);
        return 0;
    }
    return pid;
}

int64_t RunAndWaitMainWindowHandle(const QString& fileName, const QString& parameters, int timeoutMs,
                                   const QString& directory)
{
    const int64_t pid = RunProgram(fileName, parameters, false, directory, SW_SHOWNORMAL, false, timeoutMs, true);
    if (pid == 0)
        return 0;
    TProcessWatch watch(pid);
    WaitForCondition(timeoutMs, [&] { return GetMainWindowOfProcess(pid) != nullptr || !watch.Ended(); });
    return pid;
}

bool RunConsoleAndCapture(const QString& command, const QString& parameters,
                          const std::function<void(const QString&)>& proc)
{
    QString program = command;
    QStringList args = SplitCommandLine(parameters);
    // "ls -l" is no file, so it splits into the program "ls" and the argument "-l", which goes
    // before those of parameters. A path with blanks that names a file stays whole.
    if (!QFileInfo(command).isFile()) {
        QStringList tokens = SplitCommandLine(command);
        if (tokens.isEmpty())
            return false;
        program = tokens.takeFirst();
        args = tokens + args;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProgram(program);
    p.setArguments(args);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000))
        return false;
    // Stateful, so that a character split between two pieces comes out whole.
    QStringDecoder stateful(QStringDecoder::System);
    auto drain = [&] {
        for (;;) {
            const QByteArray piece = p.read(2400);
            if (piece.isEmpty())
                break;
            const QString text = stateful.decode(piece);
            if (proc && !text.isEmpty())
                proc(text);
        }
    };
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        drain();
        if (IsMainThread())
            QCoreApplication::processEvents();
    }
    // Takes what arrived between the last read and the end. True says that the program ran,
    // whatever its exit code.
    drain();
    return true;
}

// Looks for the level as plain text in the file beside the program, such as app.exe.manifest for
// app.exe: 1 for requireAdministrator, 2 for highestAvailable, 0 for neither or no file.
int GetManifestExecutionLevel(const QString& exeName)
{
    QFile f(exeName + QStringLiteral(".manifest"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    if (text.contains("requireAdministrator"))
        return 1;
    if (text.contains("highestAvailable"))
        return 2;
    return 0;
}

// --- Rights and COM registration ----------------------------------------------

bool IsUserInGroup(uint32_t rid)
{
    switch (rid) {
    case 544:
        return geteuid() == 0;
    case 545:
        return true;
    default:
        return false;
    }
}

bool IsUserAdmin() { return IsUserInGroup(544); }

// Registers nothing and gives false on each path; the message is shown only when the user is not
// root and no debugger is attached.
bool RegisterComServer(const QString& dllPath)
{
    if (IsUnderDebugger() || IsUserAdmin())
        return false;  // would register directly: nothing to register here
    const QString crlf = QStringLiteral("\r\n");
    MSG(QStringLiteral("To register ") + crlf + dllPath + crlf + QStringLiteral(" run application as Administrator!") +
            crlf + crlf + QString::fromUtf8("Для регистрации") + crlf + dllPath + crlf +
            QString::fromUtf8(" запустите программу от имени Администратора!"),
        QStringLiteral("Error!"), MB_OK, true);
    return false;
}

bool IsLocalServerRegistered(const QString&) { return false; }

bool CheckInprocServerRegistration(const QString& dllPath, const QString&) { return RegisterComServer(dllPath); }

// --- Browser ------------------------------------------------------------------

void GetDefaultBrowser(TBrowserInformation& info)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The desktop's opener stands in for the browser; a caller that must not meet this exception
    // looks for xdg-open first, as OpenURLInDefaultBrowser does.
    if (opener.isEmpty())
        throw EGetDefaultBrowser(QStringLiteral("Can't determine the executable."));
    QFileInfo fi(opener);
    info.Name = fi.fileName();
    info.Path = GetLongFolderPath(fi.absolutePath());
    info.Version.clear();
}

QString GetDefaultBrowserPath()
{
    TBrowserInformation info;
    GetDefaultBrowser(info);
    return info.Path + QLatin1Char('/') + info.Name;
}

QString GetLongFolderPath(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

void StartOpener(const QString& opener, const QString& target, std::function<void()> onFailure)
{
    // Not detached: the opener says on its exit code only (on stderr
    // otherwise) that no program took the address. Never deleted while it
    // runs, so that a browser it waits for outlives this program.
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The two handlers hold copies of fail; the shared flag keeps onFailure to one call.
    auto reported = std::make_shared<bool>(false);
    auto fail = [reported, onFailure] {
        if (*reported)
            return;
        *reported = true;
        if (onFailure)
            onFailure();
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        // finished is not emitted for a program that did not start, so the object is deleted here.
        // A crash emits both signals and is left to the handler below.
        if (error == QProcess::FailedToStart) {
            fail();
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, fail](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            fail();
        process->deleteLater();
    });
    // The target is one argument and passes through no shell. The calling thread needs a running
    // event loop for the end to be noticed.
    process->start(opener, {target});
}

void OpenURLInDefaultBrowser(const QString& url)
{
    // url is captured by value: the callback may run after this function has returned.
    const auto unable = [url] {
        MSG(QStringLiteral("Unable to open ") + url + QStringLiteral(". Make sure you have it properly set-up on your system."),
            QStringLiteral("Error!"), MB_ICONERROR, true);
    };
    // No desktop opener at all is the same failure for the operator.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        unable();
        return;
    }
    StartOpener(GetDefaultBrowserPath(), url, unable);
}

// True says that the opener was started, not that it found a program for the target; the overload
// with onFailure also hears of that.
bool OpenWithDesktop(const QString& target)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && QProcess::startDetached(opener, {target});
}

void OpenWithDesktop(const QString& target, std::function<void()> onFailure)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (onFailure)
            onFailure();
        return;
    }
    StartOpener(opener, target, std::move(onFailure));
}

// --- Shortcuts ----------------------------------------------------------------

namespace {
// One argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, then escaped as the key's string type wants.
QString execArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString a = arg;
    bool quote = a.isEmpty();
    for (QChar c : a)
        if (reserved.contains(c))
            quote = true;
    // The argument $5 becomes "\$5" here and "\\$5" below, since a reader undoes the string escape
    // first and the quoting second. Swapping the two steps would break that.
    if (quote) {
        QString q;
        for (QChar c : a) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                q += QLatin1Char('\\');
            q += c;
        }
        a = QLatin1Char('"') + q + QLatin1Char('"');
    }
    // A single % starts a field code such as %f, so a literal one is doubled.
    a.replace(QLatin1Char('%'), QStringLiteral("%%"));
    a.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return a;
}

// A value of a desktop entry's string type: a backslash, tab, CR and LF as
// their escapes, a leading blank as \s, so that every value stays on its
// one line.
QString desktopValue(const QString& s)
{
    QString r;
    r.reserve(s.size());
    // A text of blank, a, backslash, b is written as \sa\\b; blanks further on stay as they are.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\'))
            r += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            r += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            r += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            r += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            r += QStringLiteral("\\s");
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            r += c;  // other control characters have no escape: left out
    }
    return r;
}

// A control character in the program's path or its arguments would need an
// escape inside Exec's quoting that launchers do not agree on: such an
// entry is not written.
bool hasControlChar(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}
}

bool CreateShortcut(const QString& target, const QString& linkFile, const QString& description, const QString& arguments)
{
    QString file = linkFile;
    // "Radio.LNK" becomes "Radio.desktop", and a name without either ending gets .desktop added.
    if (file.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        file.chop(4);
    if (!file.endsWith(QStringLiteral(".desktop")))
        file += QStringLiteral(".desktop");
    if (hasControlChar(target) || hasControlChar(arguments))
        return false;
    QStringList exec{execArgument(target)};
    for (const QString& a : SplitCommandLine(arguments))
        exec << execArgument(a);
    QFileInfo t(target);
    // The texts go in with one call of arg, which replaces in a single pass; chained calls would
    // fill a "%2" inside a name or description.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=%3\nPath=%4\nTerminal=false\n")
                       .arg(desktopValue(t.completeBaseName()), desktopValue(description), exec.join(QLatin1Char(' ')),
                            desktopValue(t.absolutePath()));
    // The program's icon beside it (Kavro3.svg for Kavro3), and the menu's
    // category of the radio programs.
    for (const char* extension : {".svg", ".png"}) {
        const QString icon = JoinPath(t.absolutePath(), t.completeBaseName() + QLatin1String(extension));
        if (QFileInfo(icon).isFile()) {
            text += QStringLiteral("Icon=") + desktopValue(icon) + QLatin1Char('\n');
            break;
        }
    }
    text += QStringLiteral("Categories=Network;HamRadio;\n");
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size())
        return false;
    f.close();
    // Desktops may refuse to launch an entry without the executable bit. If setting it fails the
    // result is false although the file is written.
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

namespace {
bool shortcutIn(QStandardPaths::StandardLocation where)
{
    const QString folder = QStandardPaths::writableLocation(where);
    if (folder.isEmpty())
        return false;
    const QString program = ProgramFilePath();
    const QString name = QFileInfo(program).completeBaseName();
    // The entry is named after the program and replaces an earlier one of that name; the name
    // serves as its comment too.
    return CreateShortcut(program, JoinPath(folder, name + QStringLiteral(".desktop")), name);
}
}

bool CreateDesktopShortcut() { return shortcutIn(QStandardPaths::DesktopLocation); }

bool CreateProgramsMenuShortcut() { return shortcutIn(QStandardPaths::ApplicationsLocation); }
