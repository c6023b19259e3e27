#pragma once
#include "Utils_DateTime.h"
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TZrNamedMutex;

// The system: command line, special folders, ports and network, the
// program-wide named mutex and the program's own version.

// --- Command line and environment -----------------------------------------

// Splits a command-line text into tokens: runs of characters above the
// blank, where a double-quoted part may hold blanks and loses its quotes;
// leading pairs of double quotes ("") are skipped.
QStringList SplitCommandLine(const QString& text);

// The value of option NAME: the first token that begins, without regard to
// case, with "/" + NAME + "=" or "-" + NAME + "=" gives the rest of the
// token as written; empty when there is none. The program path (the first
// token) takes part like every other token. Without `tokens` the process's
// own arguments are searched.
QString GetCmdLineParamValue(const QString& name);
QString GetCmdLineParamValue(const QString& name, const QStringList& tokens);

// Replaces "%APPDATA%", "%TEMP%", "%USERPROFILE%" and the other variables
// of the platform's list (in exactly that case) by their values: the
// environment variable when it is set, else the nearest folder of this
// system (data home, temporary folder, home, user name), else empty.
QString ExpandEnvPaths(const QString& path);

// Folders end in "/".
QString GetTempFolder();
// Where programs are installed ("/usr/").
QString GetProgramFilesFolder();
// The user's data home: $XDG_DATA_HOME, else ~/.local/share.
QString GetLocalAppDataFolder();
// The program's data folder: option D (a relative value lies under the
// default), else the default GetLocalAppDataFolder() + "Kavro/". Absolute,
// ends in "/".
QString GetDataFolderPath();
QString GetDataFolderPath(const QStringList& tokens);

bool IsWow64();          // never: no 32-bit layer on this system
bool IsUnderDebugger();  // a tracer is attached (TracerPid in /proc/self/status)
// The platform's version code; this system counts as "a later major
// version" (100).
int GetWindowsVersionCode();
// True when the user's keyboard or interface languages include the language
// with that primary identifier of the platform (9 English, 25 Russian, ...).
bool IsKeyboardLayoutInstalled(uint16_t primaryLangId);

// --- Ports and network ------------------------------------------------------

// Adds serial port names (as QSerialPort takes them, "ttyUSB0"). From the
// system: the ports present, by name. Otherwise thirty fixed names:
// ttyS0-9, ttyUSB0-9, ttyACM0-9.
void GetComPortsList(QStringList& list, bool fromRegistry);
// Adds those of parport0 .. parport9 that can be opened for reading and
// writing.
void GetLptPortsList(QStringList& list);

// Fewer than 16 characters forming four numbers 0 to 255 joined by ".".
bool IsValidIPv4(const QString& text);
QString GetLocalHostName();
// The first IPv4 address of an interface that is up and not a loopback;
// "127.0.0.1" when there is none.
QString GetLocalIPAddress();
bool HasNetworkAddress();

// --- Synchronisation and time ---------------------------------------------

// Creates or opens the named mutex "Global\" + name (":" and "\" made "_"),
// taken at once when `owned` and free. The mutex is the user's own (a lock
// file in the runtime folder, released when its holder dies): other users
// cannot open it. Raises EZrException "Error CreateMutex: <reason>" when
// the lock file cannot be opened. CreatedNew() tells a new mutex.
std::unique_ptr<TZrNamedMutex> CreateGlobalMutex(const QString& name, bool owned);

// Rounded to whole milliseconds, then cut to whole minutes.
TDateTime TruncToMinutes(TDateTime value);
// Rectangles in the platform's form: right and bottom are
// x() + width() and y() + height(); edges count as inside / overlapping.
bool PointInsideRect(const QPoint& point, const QRect& rect);
bool RectsOverlap(const QRect& a, const QRect& b);

// --- Program version --------------------------------------------------------

// The program file's last write time, in UTC (the link time).
// Raises EZrException when the program file cannot be read.
TDateTime GetOwnBuildDateTime();
int ProgramMajorVersion();
int ProgramMinorVersion();
int ProgramBuildNumber();
QString ProgramBuildDate();  // the link date, "YYYY-MM-DD"
// "3.0 build 0 (15-Dec-2026)"
QString GetProgramVersionText();
