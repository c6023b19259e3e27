#pragma once
// The store rules of the settings dialog that need no window: separators,
// the UTC offset, the backup-folder check, the skin mode, the Rotors.ini
// renumbering and the merge of a downloaded RDA list.
#include <QString>
#include <QStringList>
#include <functional>

class QDateTime;
class QObject;
class TZrIniFile;
class TZrConnection;

// MainSetup/DecimalSeparator: exactly one character is written and becomes
// the program's decimal separator; false (nothing written) otherwise.
bool StoreDecimalSeparator(TZrIniFile& mainIni, const QString& text);
// MainSetup/ThousandSeparator: one character is written and used; any
// other text writes an empty value (never a NUL) and the program groups
// no digits.
void StoreThousandSeparator(TZrIniFile& mainIni, const QString& text);
// The separator of the settings file; empty (or an older file's NUL) is none.
QString ReadThousandSeparator(const TZrIniFile& mainIni, const QString& defaultValue);

// TimeSetup/UTC as typed: a number with the program's decimal separator
// (a point is taken too). False for text that is no number.
bool ParseUTCOffset(const QString& text, double& hours);

// The text beside "System time zone:" for a moment of the system's zone:
// the zone's bias in hours (positive west of Greenwich), one less while
// daylight time is in force, a blank and "hour. (Summer time)" or
// "hour. (Winter time)" (translated).
QString SystemTimeZoneText(const QDateTime& moment);

// The backup folder is the log database's own folder (canonical paths, so a
// trailing "/" or a link does not hide it).
bool BackupFolderIsDatabaseFolder(const QString& backupFolder, const QString& databasePath);

// Skin/UseSkins and Style/UseStyles as one of three modes.
enum class TSkinMode { None, Skins, Styles };
TSkinMode ReadSkinMode(const TZrIniFile& mainIni);
void WriteSkinMode(TZrIniFile& mainIni, TSkinMode mode);

// Rotors.ini: erases section "Rotor<number>" and renames each following
// "Rotor<n>" to "Rotor<n-1>" while such a section exists.
void DeleteRotorSection(TZrIniFile& rotorsIni, int number);

// One line of the RDA list: "call=district", both trimmed; false for a line
// without "=" or with an empty call.
bool ParseRDALine(const QString& line, QString& call, QString& district);
// Merges the lines into the RDA table (Call, RDA) in one transaction: a
// listed call gets its district replaced, a new one is inserted. Returns
// the number of lines taken. Throws on a database failure (rolled back).
int MergeRDAList(TZrConnection& connection, const QStringList& lines);

// Fetches `url` on a worker thread; on the main thread `merge` runs with
// the lines only while `guard` still exists (the dialog), then `done` runs
// in any case (the wait window is closed there).
void StartRDADownload(const QString& url, QObject* guard, std::function<void(const QStringList& lines)> merge,
                      std::function<void()> done);
