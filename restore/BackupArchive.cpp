/*
 * Reads a zip backup and restores its entries below a chosen folder, one entry per call. Open must
 * succeed first: it parses the backup's folder lines and lists the other entry names, and the
 * free-space check and Extract then look those names up again in the same open archive. Extract
 * confines the target path, checks the space, walks down to the target folder by descriptor and
 * streams the data into a temporary that is renamed into place. Failures come back as false with
 * an error text, except from Open, which returns false alone. Close drops the archive handle and
 * everything read from it.
 */
#include "BackupArchive.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Path.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

// Takes the two lines by position and cuts their prefixes by length. "WorkDir=C:\Log", CR, LF,
// "Log=D:\x" gives end1 = 14, so the second line starts at 16 and yields "D:\x". CR LF, a lone CR
// and a lone LF each count as one line end; without a second line LogDir keeps its default.
TPathInfo ParsePathInfo(const QByteArray& bytes)
{
    TPathInfo info;
    const QString text = Utf8OrAnsiToString(bytes);  // UTF-8 where a folder is outside the code page
    auto lineEnd = [&](int from) {
        int i = from;
        while (i < text.size() && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            ++i;
        return i;
    };
    int end1 = lineEnd(0);
    info.WorkDir = text.mid(0, end1).mid(8);  // after "WorkDir="
    int next = end1;
    if (next < text.size()) {
        if (text[next] == QLatin1Char('\r') && next + 1 < text.size() && text[next + 1] == QLatin1Char('\n'))
            next += 2;
        else
            next += 1;
        if (next < text.size())
            info.LogDir = text.mid(next, lineEnd(next) - next).mid(4);  // after "Log="
    }
    // Set even for empty bytes: it tells that the entry was read, not that either folder is filled
    // in.
    info.Found = true;
    return info;
}

namespace {
// Holds the replaceable query behind FreeSpace. It starts empty, which selects the real file
// system; being a function-local static, it is constructed on first use.
TFreeSpaceQuery& freeSpaceQuery()
{
    static TFreeSpaceQuery query;
    return query;
}
}

void SetFreeSpaceQuery(TFreeSpaceQuery query) { freeSpaceQuery() = std::move(query); }

// Returns the bytes available at `folder`, or -1 when they cannot be determined. A query that has
// been set replaces the whole calculation.
int64_t FreeSpace(const QString& folder)
{
    if (freeSpaceQuery())
        return freeSpaceQuery()(folder);
    QString dir = QDir(folder).absolutePath();
    // statvfs needs an existing path, but the restore folder may not be created yet, so this
    // climbs to the nearest existing parent: with only /a present, /a/b/c is measured at /a. At
    // the root the parent equals the folder itself, which ends the loop.
    while (!QFileInfo(dir).isDir()) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            return -1;
        dir = up;
    }
    struct statvfs vfs;
    if (statvfs(QFile::encodeName(dir).constData(), &vfs) != 0)
        return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both are widened before multiplying, so a narrower type cannot overflow.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

TBackupArchive::~TBackupArchive() { Close(); }

void TBackupArchive::Close()
{
    if (FZip) {
        // Discarding frees the handle without writing anything back to the archive.
        zip_discard(FZip);
        FZip = nullptr;
    }
    FEntries.clear();
    FPathInfo = TPathInfo();
}

namespace {
constexpr size_t ExtractChunkSize = 256 * 1024;
// PathInfo.ini holds two folder lines; far more is not a backup of ours.
constexpr zip_uint64_t MaxPathInfoSize = 64 * 1024;

// A descriptor closed when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() { Reset(-1); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Takes ownership of `fd` and closes the one held before; a negative value means none is held.
    void Reset(int fd)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Moves `dirFd` down through the folders `parts`, creating the missing ones
// and never following a link, so that a link already present in the restore
// folder cannot lead a write out of it.
bool openFoldersNoFollow(TFd& dirFd, const QStringList& parts, QString& error)
{
    for (const QString& part : parts) {
        const QByteArray name = QFile::encodeName(part);
        // An existing name is accepted here; the openat below decides whether it really is a
        // folder.
        if (::mkdirat(dirFd.Get(), name.constData(), 0777) != 0 && errno != EEXIST) {
            error = QStringLiteral("The folder cannot be created: ") + systemError(errno);
            return false;
        }
        // Opening one name at a time relative to the parent's descriptor makes O_NOFOLLOW cover
        // each level; on a whole path it would guard only the last part.
        const int next = ::openat(dirFd.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat st;
            const bool isLink =
                ::fstatat(dirFd.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            error = isLink ? QStringLiteral("The entry would be written through a link in the restore folder")
                           : QStringLiteral("The folder cannot be created: ") + systemError(errno);
            return false;
        }
        // The parent is closed only now, since the child had to be opened relative to it.
        dirFd.Reset(next);
    }
    return true;
}

// write may take only part of the data: if 100000 of 262144 bytes go out, the loop goes on with
// the remaining 162144. An interrupted call is repeated.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes what `in` yields into `fileName` of the folder `dirFd`: into a
// temporary beside it, renamed over it when complete, so that a failed
// restore leaves no half file, and a link in the file's place is replaced
// rather than written through. The data goes in pieces, so memory stays
// small whatever the entry's size; an entry that yields more or less than
// its declared `size`, or a disk that fills, removes the temporary.
bool writeEntryFile(int dirFd, const QString& fileName, zip_file_t* in, zip_uint64_t size, QString& error)
{
    const QByteArray name = QFile::encodeName(fileName);
    const mode_t mode = 0666;  // less the umask
    struct stat old;
    // Only a regular file passes its permissions on to its replacement; a link or a missing file
    // leaves the default mode.
    const bool keepMode = ::fstatat(dirFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = name + '.';
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int i = 0; i < 6; ++i)
            temp += letters[QRandomGenerator::global()->bounded(62)];
        // O_EXCL makes a name already in use fail with EEXIST, which draws new letters, up to 100
        // times; any other error ends the attempts.
        fd = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = QStringLiteral("The file cannot be created: ") + systemError(errno);
        return false;
    }
    // The caller builds `why` before the body runs, so errno is read before close and unlinkat can
    // change it.
    auto fail = [&](const QString& why) {
        ::close(fd);
        ::unlinkat(dirFd, temp.constData(), 0);
        error = why;
        return false;
    };
    // fchmod ignores the umask, so a file that had mode 0640 gets exactly 0640 again.
    if (keepMode && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(QStringLiteral("The file cannot be written: ") + systemError(errno));
    std::vector<char> buffer(ExtractChunkSize);
    zip_uint64_t total = 0;
    zip_int64_t n;
    while ((n = zip_fread(in, buffer.data(), buffer.size())) > 0) {
        total += static_cast<zip_uint64_t>(n);
        // Checked before writing, so a surplus piece never reaches the disk; the leftover mismatch
        // of `total` and `size` then fails the test after the loop.
        if (total > size)
            break;
        if (!writeAll(fd, buffer.data(), static_cast<size_t>(n)))
            return fail(QStringLiteral("The file cannot be written: ") + systemError(errno));
    }
    if (n < 0 || total != size)
        return fail(QStringLiteral("The entry cannot be read"));
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("The file cannot be written: ") + systemError(errno));
    // Does not use `fail`, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlinkat(dirFd, temp.constData(), 0);
        error = QStringLiteral("The file cannot be written: ") + systemError(code);
        return false;
    }
    if (::renameat(dirFd, temp.constData(), dirFd, name.constData()) != 0) {
        const int code = errno;
        ::unlinkat(dirFd, temp.constData(), 0);
        error = QStringLiteral("The file cannot be written: ") + systemError(code);
        return false;
    }
    return true;
}

// Reads a small entry whole; one that declares or yields more than
// `maxSize` bytes is refused unread.
bool readSmallEntry(zip_t* z, zip_uint64_t index, zip_uint64_t maxSize, QByteArray& out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > maxSize)
        return false;
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    zip_int64_t n;
    // The size test stops an entry that yields more than it declared after at most one surplus
    // buffer; `n` is then still positive, so the result is false.
    while ((n = zip_fread(f, buf, sizeof buf)) > 0 && static_cast<zip_uint64_t>(out.size()) <= st.size)
        out.append(buf, static_cast<qsizetype>(n));
    zip_fclose(f);
    return n == 0 && static_cast<zip_uint64_t>(out.size()) == st.size;
}
}

// Closes the previous archive first, so a failed Open leaves none open and no entries.
// PathInfo.ini is parsed here and kept out of the entry list.
bool TBackupArchive::Open(const QString& fileName)
{
    Close();
    int err = 0;
    FZip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &err);
    if (!FZip)
        return false;
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(FZip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            Close();
            return false;
        }
        const QString name = QString::fromUtf8(raw);
        if (name == QLatin1String("PathInfo.ini")) {
            QByteArray bytes;
            if (!readSmallEntry(FZip, static_cast<zip_uint64_t>(i), MaxPathInfoSize, bytes)) {
                Close();
                return false;
            }
            FPathInfo = ParsePathInfo(bytes);
        } else {
            FEntries << name;
        }
    }
    return true;
}

QString TBackupArchive::TargetPath(const QString& entry, const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return ConfineToFolder(folder, entry);
}

// Adds up the declared unpacked sizes. Files about to be replaced earn no credit, because the
// temporary exists beside the old file until the rename.
bool TBackupArchive::CheckFreeSpace(const QStringList& entries, const QString& folder, QString& error) const
{
    error.clear();
    if (!FZip)
        return true;
    zip_uint64_t need = 0;
    for (const QString& entry : entries) {
        const zip_int64_t index = zip_name_locate(FZip, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS);
        zip_stat_t st;
        zip_stat_init(&st);
        if (index < 0 || zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE))
            continue;  // Extract reports it
        // Stops at the largest value instead of wrapping round to a small sum that would pass.
        need = st.size > UINT64_MAX - need ? UINT64_MAX : need + st.size;
    }
    const int64_t freeBytes = FreeSpace(folder);
    // Unknown free space (-1) lets the restore go on, and a full disk then shows up as a write
    // error. The sign is tested before the cast, which would turn -1 into a huge number.
    if (freeBytes < 0 || need <= static_cast<zip_uint64_t>(freeBytes))
        return true;
    error = QStringLiteral("Not enough free space in %1 to restore the backup: %2 bytes needed, %3 bytes free.")
                .arg(folder)
                .arg(need)
                .arg(freeBytes);
    return false;
}

bool TBackupArchive::Extract(const QString& entry, const QString& folder, QString& error) const
{
    error.clear();
    if (!FZip) {
        error = QStringLiteral("No archive is open");
        return false;
    }
    const QString target = TargetPath(entry, folder);
    if (target.isEmpty()) {
        error = QStringLiteral("The entry would be written outside the restore folder");
        return false;
    }
    const zip_int64_t index = zip_name_locate(FZip, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        error = QStringLiteral("The entry is not in the archive");
        return false;
    }
    // A trailing slash or backslash marks a folder entry; it needs no size and no space check,
    // only its folders created.
    const bool isFolder = entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'));
    zip_stat_t st;
    zip_stat_init(&st);
    if (!isFolder) {
        if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            error = QStringLiteral("The entry cannot be read");
            return false;
        }
        if (!CheckFreeSpace({entry}, folder, error))
            return false;
    }
    // The restore folder itself is the operator's choice and may be reached
    // through a link; below it every folder is opened without following one.
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    if (!QDir().mkpath(base)) {
        error = QStringLiteral("The folder cannot be created");
        return false;
    }
    TFd dirFd(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0) {
        error = QStringLiteral("The folder cannot be created");
        return false;
    }
    // For base /r and target /r/a/b.txt the parts are "a" and "b.txt"; the last becomes the file
    // name and the rest are the folders to open. A folder entry keeps all its parts.
    QStringList parts = QDir(base).relativeFilePath(target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString fileName = isFolder || parts.isEmpty() ? QString() : parts.takeLast();
    if (!openFoldersNoFollow(dirFd, parts, error))
        return false;
    if (isFolder)
        return true;
    zip_file_t* in = zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0);
    if (!in) {
        error = QStringLiteral("The entry cannot be read");
        return false;
    }
    // `st.size` was filled in above, since only file entries get this far. The descriptor is only
    // lent; dirFd closes it on return.
    const bool written = writeEntryFile(dirFd.Get(), fileName, in, st.size, error);
    zip_fclose(in);
    return written;
}
