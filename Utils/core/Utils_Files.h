#pragma once
#include "Utils_Ansi.h"
#include "Utils_DateTime.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QFile;
class QObject;

// Files and folders. Folder arguments may end in "/" or not; routines
// report failure through their results, only the whole-file reader and
// writer show messages.

// 0 when the folder existed (or path is empty), 1 when it was created with
// all missing parents, 2 when creating it failed.
int ForceFolder(const QString& path);
bool FolderExists(const QString& path);  // a trailing "/" is ignored
bool PathExists(const QString& path, bool& isFolder);
QString RemoveTrailingBackslash(const QString& path);  // one trailing "/" (or "\") removed

bool CopyFileTo(const QString& source, const QString& target);  // overwrites
bool MoveFileTo(const QString& source, const QString& target);  // move or rename
bool RemoveFile(const QString& name);

// The shell's copy and move: `source` may hold wildcards ("*", "?") in its
// file name and may name folders (copied with their contents); into the
// folder `target` when it is one, else to `target` itself. `flags` (the
// platform's operation flags) are accepted and not needed here.
bool ShellCopyFiles(const QString& source, const QString& target, uint32_t flags = 0);
bool ShellMoveFiles(const QString& source, const QString& target, uint32_t flags = 0);
// Opens a document with its associated program through the desktop's
// opener (xdg-open), or starts a program file with `parameters` (split like
// a command line, never through a shell). True when it started.
bool ShellOpenFile(const QString& file, const QString& parameters = QString(), QObject* parent = nullptr);
// Opens the file manager on the folder of the file.
bool ShowFileInExplorer(const QString& file);

int64_t GetFileSize64(const QString& name);  // -1 when the file does not exist
bool GetFileSizeAndTime(const QString& name, int64_t& size, QDateTime& lastWrite);  // lastWrite in UTC
// The last-write time in local time; -1 when missing.
TDateTime GetFileDateTime(const QString& name);

// folder + "/" + the name of the first file (not folder) matching mask
// (letter case ignored, as the platform does); empty when none.
QString FindFirstFileInFolder(const QString& folder, const QString& mask);
// Adds the names of the entries matching name + "." + ext in folder (sorted
// by name); with onlyNonEmpty files of size 0 are left out; with
// withoutExt the extension and its dot are cut off.
void GetFilesList(QStringList& list, const QString& folder, const QString& name, const QString& ext,
                  bool onlyNonEmpty, bool withoutExt);
// Adds the names of the sub-folders; with withoutDots "." and ".." are left out.
void GetFoldersList(QStringList& list, const QString& folder, bool withoutDots);
// Tries up to 10 times, 100 ms apart, to hold the file for exclusive use
// (a lock no other holder has); true when it could.
bool WaitFileUnlocked(const QString& name);

QString AddDefaultFolder(const QString& name, const QString& folder);
QString AddDefaultExt(const QString& name, const QString& ext);
// The bare file name when the file lies in defaultFolder, else the full path.
QString LogFileNameToStore(const QString& fileName, const QString& defaultFolder);
QString GetLogFileFolder(const QString& fileName);  // with a trailing "/"

// A save through a temporary file (QSaveFile) that is killed mid-write may
// leave the copy, named fileName + "." + 6 letters, beside the file. Removes
// those that are regular files of this user and older than fileName itself,
// or newer but held open by no process (one held open is a save in
// progress); with fileName missing they are judged by ageReference (the
// table of a backup whose first save was killed), and with neither nothing
// is removed. Returns how many were removed.
int RemoveStaleSaveTemporaries(const QString& fileName, const QString& ageReference = QString());

// --- Whole files ------------------------------------------------------------

// Empty when missing; on a read error shows "Error read from file: ...".
QByteArray ReadFileToBytes(const QString& name);
// Decoded by its byte-order mark, else with defaultEncoding (Utf8Bom: UTF-8).
QString ReadTextFromFile(const QString& name, TTextEncoding defaultEncoding = TTextEncoding::Ansi);
// Appends when `append` and the file exists, else creates or replaces; with
// addLineBreak CR LF follows. False (after a message) on an empty name or a
// write error.
bool WriteToFile(const QString& name, const char* buffer, int64_t count, bool addLineBreak, bool append);
bool WriteToFile(const QString& name, const QByteArray& bytes, bool addLineBreak, bool append);
// Encodes the text (no byte-order mark) and writes it without a line
// break; an empty text writes nothing and creates no file.
bool WriteTextToFile(const QString& name, const QString& text, TTextEncoding encoding = TTextEncoding::Ansi,
                     bool append = false);

// Calls proc with the start and length of every non-empty line (lines end
// at CR or LF). False when the file cannot be opened or mapped.
using TFileLineProc = std::function<void(const char* start, int64_t length)>;
bool ForEachFileLine(const QString& name, const TFileLineProc& proc);

// --- Open files -------------------------------------------------------------

int64_t FileHandleSize(QFile& file);
int64_t FileHandlePosition(QFile& file);
bool FileHandleEof(QFile& file);
bool FileWriteLnAnsi(QFile& file, const QByteArray& text8);  // the bytes, then CR LF
bool FileWriteLn(QFile& file, const QString& text);          // in the ANSI code page
// Up to LF or the end; CR bytes are dropped, the LF is consumed.
QByteArray FileReadLnAnsi(QFile& file);
QString FileReadLn(QFile& file);

// --- Names ------------------------------------------------------------------

// "backup.zip" becomes "backup.old.zip" (replacing an older one); true when
// the file was renamed. A missing file gives false and changes nothing.
bool RenameToOld(const QString& name);
// folder + "YYYYMMDD_HHMMSS" of the current local time; with unique, "_1",
// "_2", ... is added while folder + name + suffix + ext exists. The result
// has no extension. `ext` may be given with or without its dot.
QString MakeDatedFileName(const QString& folder, const QString& ext, bool unique);
QString MakeDatedFileName(const QString& folder, const QString& ext, bool unique, const QDateTime& now);

// --- Read-only mapped file ----------------------------------------------------

class TMappedFile {
public:
    TMappedFile() = default;
    explicit TMappedFile(const QString& fileName);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // An empty file, or one that cannot be opened, gives Size 0 and no
    // Content; false then. A previous mapping is released first.
    bool MapFile(const QString& fileName);
    void UnMapFile();
    const char* Content() const { return FContent; }
    int64_t Size() const { return FSize; }

private:
    const char* FContent = nullptr;
    int64_t FSize = 0;
    size_t FMappedLength = 0;
};
