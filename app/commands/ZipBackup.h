#pragma once
// The zip backup of a station's logging: log databases, the user reference
// database and the settings, filter and layout files of the data folder,
// with the entry "PathInfo.ini" that tells the restore program where they
// belong. Window-free: the caller passes the data folder and the log
// database, and shows progress in its wait window through OnProgress.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Compression level of every entry (Deflate, method 8).
constexpr int ZipBackupDeflateLevel = 6;

struct TZipBackupParams {
    QString ArchivePath;
    QString WorkDir;          // the data folder
    QString LogDatabasePath;  // the open log database (the log data module's file); a bare name lies in Log/
    bool MoveOldAside = false;  // an existing archive of that name becomes name.old.ext first
    std::function<void(const QString& text)> OnProgress;  // wait-window text; may be empty
};

// A box the backup asks for: CreateZipBackup shows it through MSG.
struct TZipBackupMessage {
    QString Text;
    QString Caption;
    uint32_t Flags = 0;
};

struct TZipBackupResult {
    bool Written = false;       // the archive was written (perhaps without the files of Messages)
    QStringList Entries;        // entry names in archive order
    QList<TZipBackupMessage> Messages;
};

// The bytes of "PathInfo.ini": "WorkDir=" + workDir, and "\r\nLog=" + logDir
// when logDir is not empty; no line break at the end. In the ANSI code page,
// or in UTF-8 when a folder has characters the code page lacks.
QByteArray MakePathInfo(const QString& workDir, const QString& logDir);

// Appends, under their paths relative to workDir ("/" between folders),
// the files of workDir/folder and its sub-folders whose extension is `ext`
// (letter case ignored): a folder's own files first, by name, then its
// sub-folders, by name. Nothing when the folder does not exist.
void AddFolderFilesToZip(QStringList& entries, const QString& workDir, const QString& folder, const QString& ext);

// Writes the archive and returns what it did, showing nothing. Databases
// are archived from online copies made in workDir/Temp, so an open log
// goes in whole and consistent.
TZipBackupResult WriteZipBackup(const TZipBackupParams& params);

// WriteZipBackup, with each of its messages shown through MSG. True when
// the archive was written.
bool CreateZipBackup(const TZipBackupParams& params);

// The archive of a log's backup in `folder`: folder + "/" + logName +
// "_Backup.zip" without keepPrevious, else + "_" + YYYYMMDD_HHMMSS (with
// "_1", "_2" ... when taken) + ".zip".
QString ZipBackupArchivePath(const QString& folder, const QString& logName, bool keepPrevious);
