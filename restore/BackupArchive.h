#pragma once
// Reading a zip backup of Kavro3 and restoring chosen entries from it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TPathInfo {
    bool Found = false;
    QString WorkDir;  // the data folder the backup was made from
    QString LogDir;   // a log folder outside it, or empty
};

// The entry "PathInfo.ini": first line "WorkDir=" + folder, optional second
// line "Log=" + folder; lines end at CR, LF or CR LF; UTF-8 when the bytes
// are valid UTF-8 (a folder outside the ANSI code page), else ANSI text.
TPathInfo ParsePathInfo(const QByteArray& bytes);

// Free bytes for new files in `folder` (or, while it does not exist yet, in
// its nearest existing parent); -1 when unknown. Replaceable, so that a test
// can simulate a full disk; an empty function restores the system query.
using TFreeSpaceQuery = std::function<int64_t(const QString& folder)>;
// Seam. Empty: the system's statvfs.
void SetFreeSpaceQuery(TFreeSpaceQuery query);
int64_t FreeSpace(const QString& folder);

class TBackupArchive {
public:
    TBackupArchive() = default;
    ~TBackupArchive();
    TBackupArchive(const TBackupArchive&) = delete;
    TBackupArchive& operator=(const TBackupArchive&) = delete;

    // Opens the archive and reads its entry names (archive order, without
    // "PathInfo.ini") and its path record. False on any failure.
    bool Open(const QString& fileName);
    void Close();
    const QStringList& Entries() const { return FEntries; }
    const TPathInfo& PathInfo() const { return FPathInfo; }

    // Extracts one entry into `folder`, creating its sub-folders ("\" in a
    // name separates folders too). An entry that is absolute, holds ".." or
    // would land outside `folder` is refused and nothing is written; so is
    // one whose way passes through a link already inside `folder`. False
    // with `error` set on failure (also when the entry does not fit in the
    // free space, or the disk fills while it is written).
    bool Extract(const QString& entry, const QString& folder, QString& error) const;
    // Checks that the named entries fit in the free space of `folder`, by
    // the uncompressed sizes the archive declares. False with `error` set to
    // the message for the operator when they do not.
    bool CheckFreeSpace(const QStringList& entries, const QString& folder, QString& error) const;
    // The file an entry would be written to, or empty when it is refused.
    static QString TargetPath(const QString& entry, const QString& folder);

private:
    struct zip* FZip = nullptr;
    QStringList FEntries;
    TPathInfo FPathInfo;
};
