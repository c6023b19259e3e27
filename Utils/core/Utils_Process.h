#pragma once
#include "ZrException.h"
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

// Other processes: finding, closing and ending programs of this user,
// starting programs (always with an argument list, never through a shell),
// capturing a console program's output, rights, the browser and desktop
// shortcuts. Only the user's own processes are ever looked at or signalled.

// Every routine here acts as on the platform's NT family.
constexpr bool IsNTFamily = true;

// --- Processes ----------------------------------------------------------------

// The id of the first running process of this user (in id order) whose
// program file name, upper-cased, equals the file-name part of exeName
// upper-cased; with matchFullPath its full program path must also equal
// exeName (upper-cased). 0 when none. Processes of other users are never
// considered.
int64_t GetProcessIdByExeName(const QString& exeName, bool matchFullPath);
// No privileges to switch on this system: false, as an unprivileged token answers.
bool SetPrivilege(bool enable, const QString& name);
bool IsProgramRunning(const QString& exeName, bool matchFullPath = false);

// Windows: only this process's own top-level widgets are known; another
// process has none here (nullptr, nothing enumerated).
QWidget* GetMainWindowOfProcess(int64_t processId);
QWidget* FindMainWindowByExeName(const QString& exeName, bool matchFullPath = false);
void EnumProcessWindows(int64_t processId, const std::function<void(QWidget*)>& proc);

// Asks the process to close (SIGTERM), waits until it has ended or
// timeoutMs has passed, and then ends it (SIGKILL). True when it has ended.
// Never this process, never another user's.
bool CloseProcessWindows(int64_t processId, int timeoutMs = 5000);
// CloseProcessWindows of the first process whose program file is exactly
// exePath; false when that is this process.
bool CloseProgramByExeName(const QString& exePath, int timeoutMs = 5000);
// Ends (SIGKILL) the first process of this user whose program file is
// exactly exeName (a full path: a bare file name ends nothing), unless that
// is this process, and waits until it has ended; true when one was ended.
// `matchFullPath` is kept for callers and does not widen the match.
// Raises EZrException with the system's message when the signal fails.
bool KillProgramByExeName(const QString& exeName, bool matchFullPath = true);

// Show modes of the platform, accepted for callers.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Starts a program file with its parameters split like a command line (or a
// document through the desktop's opener) in `directory`; a bare program
// name that is no file here is looked up on PATH. A missing file
// shows "Can not find file to run:" and gives 0; a start failure shows the
// system's message and gives 0. With waitForEnd waits (events keep flowing
// on the main thread) at most waitTimeoutMs (< 0: without limit) for it to
// end and gives 0; otherwise the new process id. runAsAdmin cannot elevate
// here: the program runs with the user's rights. Input idle is not known
// here; waitInputIdle and inputIdleTimeoutMs are accepted and not needed.
int64_t RunProgram(const QString& fileName, const QString& parameters = QString(), bool waitForEnd = false,
                   const QString& directory = QString(), int showCmd = SW_SHOWNORMAL, bool runAsAdmin = false,
                   int inputIdleTimeoutMs = 0, bool waitInputIdle = false, int64_t waitTimeoutMs = -1);
// RunProgram, then waits at most timeoutMs until the process shows a main
// window; another process's windows are not visible here, so it waits for
// the process to be running. The process id, 0 when the start failed.
int64_t RunAndWaitMainWindowHandle(const QString& fileName, const QString& parameters, int timeoutMs,
                                   const QString& directory = QString());
// Runs command (a program file, or a program and its arguments) with
// parameters, hidden, standard output and error together; every 100 ms
// passes what arrived, in pieces of at most 2400 bytes decoded from the
// system's locale, to proc, until the program ends. False when it could not
// be started.
bool RunConsoleAndCapture(const QString& command, const QString& parameters,
                          const std::function<void(const QString&)>& proc);
// From the file exeName + ".manifest": 1 "requireAdministrator", 2
// "highestAvailable", 0 otherwise (program files carry no manifest here).
int GetManifestExecutionLevel(const QString& exeName);

// --- Rights and COM registration ----------------------------------------------

// 544 (Administrators): the effective user is root; 545 (Users): true;
// other groups: false.
bool IsUserInGroup(uint32_t rid);
bool IsUserAdmin();
// There are no COM servers here: as an unregistered system answers.
// Without administrator rights shows the platform's "run application as
// Administrator!" message; false in every case.
bool RegisterComServer(const QString& dllPath);
bool IsLocalServerRegistered(const QString& classId);  // false
// No registration exists: the result of RegisterComServer(dllPath).
bool CheckInprocServerRegistration(const QString& dllPath, const QString& classId);

// --- Browser ------------------------------------------------------------------

struct TBrowserInformation {
    QString Name;     // the opener's file name
    QString Path;     // its folder
    QString Version;  // empty: not known here
};
class EGetDefaultBrowser : public EZrException {
public:
    using EZrException::EZrException;
};
// The desktop's opener (xdg-open); raises EGetDefaultBrowser
// "Can't determine the executable." when it is not installed.
void GetDefaultBrowser(TBrowserInformation& info);
QString GetDefaultBrowserPath();
QString GetLongFolderPath(const QString& path);  // the canonical form, or path itself
// Starts `opener` with `target` as its one argument and calls `onFailure`
// on this thread, once, when it cannot start or ends with a non-zero code
// (the desktop's opener found no program for the target).
void StartOpener(const QString& opener, const QString& target, std::function<void()> onFailure);
// Opens the address through the desktop's opener, the address as one
// argument; when it cannot be started or no browser takes it, shows
// "Unable to open ...".
void OpenURLInDefaultBrowser(const QString& url);
// Starts the desktop's opener with one argument; true when it started.
bool OpenWithDesktop(const QString& target);
// The same, calling `onFailure` when there is no opener or no program
// opened the target.
void OpenWithDesktop(const QString& target, std::function<void()> onFailure);

// --- Shortcuts ----------------------------------------------------------------

// A desktop entry (.desktop file) that starts target with arguments; a link
// file named ".lnk" is written as ".desktop". Every value is escaped as the
// entry's string type wants; a target or arguments holding a control
// character (a line break) write nothing and give false.
bool CreateShortcut(const QString& target, const QString& linkFile, const QString& description,
                    const QString& arguments = QString());
bool CreateDesktopShortcut();       // on the user's desktop
bool CreateProgramsMenuShortcut();  // in the user's applications menu
