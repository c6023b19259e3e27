/*
 * Wraps Qt and POSIX file calls in free functions that copy, move, list, read, write and name
 * files, plus one class that owns a read-only mapping. Shell copy and move share shellOperation,
 * which expands the source mask and hands each entry to a rename or to copyTree, and that ends in
 * CopyFileTo for each file. Text is read through ReadFileToBytes and decodeWithDefault, and
 * written through encodeWithoutMark and WriteToFile. ForEachFileLine walks a TMappedFile instead
 * of loading the file. The free functions keep no state between calls; those on an open QFile move
 * its position.
 */
#include "Utils_Files.h"
#include "Utils_Msg.h"
#include "Utils_Path.h"
#include "Utils_Process.h"
#include "Utils_System.h"
#include "Utils_Thread.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Unlike RemoveTrailingBackslash, this leaves a lone "/" whole, so the root folder can still be
// tested for existence.
QString stripSlash(const QString& path)
{
    QString p = path;
    if (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}
}

int ForceFolder(const QString& path)
{
    // Testing first is what separates result 0 from 1, because mkpath also succeeds on a folder
    // that is already there.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return 0;
    return QDir().mkpath(path) ? 1 : 2;
}

bool FolderExists(const QString& path)
{
    const QString p = stripSlash(path);
    return !p.isEmpty() && QFileInfo(p).isDir();
}

bool PathExists(const QString& path, bool& isFolder)
{
    QFileInfo info(path);
    // isFolder is set on every call, also when the result is false.
    isFolder = info.isDir();
    return !path.isEmpty() && info.exists();
}

QString RemoveTrailingBackslash(const QString& path)
{
    QString p = path;
    // One separator goes, even if it is the whole path: "/" becomes "". AddDefaultFolder relies on
    // this, since "" + "/" + "a.txt" gives "/a.txt".
    if (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return p;
}

bool CopyFileTo(const QString& source, const QString& target)
{
    // A missing source or a folder is refused here, before anything at the target is touched.
    if (!QFileInfo(source).isFile())
        return false;
    // Copy beside the target first, so that a failed copy leaves the old target whole.
    const QString temp = target + QStringLiteral(".copy-tmp");
    // QFile::copy refuses an existing destination, so a temporary left by an interrupted copy
    // would block every later one.
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    // QFile::rename does not overwrite, so the old target has to go before the finished copy can
    // take its name.
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool MoveFileTo(const QString& source, const QString& target)
{
    // An existing target is never replaced here, in contrast to CopyFileTo.
    if (!QFileInfo::exists(source) || QFileInfo::exists(target))
        return false;
    if (QFile::rename(source, target))
        return true;
    // Across file systems: copy, then remove the source.
    if (QFileInfo(source).isFile() && QFile::copy(source, target)) {
        // The move counts only when the source is gone. If it cannot be removed, the new copy is
        // deleted again, so that the file does not end up in both places.
        if (QFile::remove(source))
            return true;
        QFile::remove(target);
    }
    return false;
}

bool RemoveFile(const QString& name) { return QFile::remove(name); }

namespace {
// Copies a file, or a folder by calling itself for each entry. A target folder that exists is
// merged into: files of the same name are replaced, others stay. The first failure ends the copy,
// and what was copied by then remains.
bool copyTree(const QString& source, const QString& target)
{
    QFileInfo info(source);
    if (info.isDir()) {
        if (!QDir().mkpath(target))
            return false;
        QDir dir(source);
        // Hidden brings in names that start with a dot. Without NoDotAndDotDot the recursion would
        // enter the folder itself and its parent.
        for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (!copyTree(e.filePath(), JoinPath(target, e.fileName())))
                return false;
        return true;
    }
    return CopyFileTo(source, target);
}

// The entries a shell source names: one path, or the matches of a mask.
QFileInfoList shellSources(const QString& source)
{
    QFileInfo info(source);
    // Only the last part of the path is searched for wildcards; a "*" in a folder name is taken
    // literally.
    const QString name = info.fileName();
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return info.exists() ? QFileInfoList{info} : QFileInfoList{};
    QDir dir(info.path());
    return dir.entryInfoList({name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool shellOperation(const QString& source, const QString& target, bool move)
{
    const QFileInfoList items = shellSources(source);
    // A mask without matches counts as a failure, like a missing single source.
    if (items.isEmpty())
        return false;
    // Two matches of "*.txt" go into target, which is created if need be. A single match with a
    // target that does not exist and has no final "/" is copied to exactly that name.
    const bool intoFolder = items.size() > 1 || QFileInfo(target).isDir() || target.endsWith(QLatin1Char('/'));
    if (intoFolder && !QDir().mkpath(target))
        return false;
    // Entries are handled one after another with no way back: if the third fails, the first two
    // stay copied or moved.
    for (const QFileInfo& item : items) {
        const QString to = intoFolder ? JoinPath(target, item.fileName()) : target;
        if (move) {
            // An old file would make the rename fail, so it is removed. A folder of that name is
            // kept: the rename then fails and copyTree merges into it.
            if (QFileInfo::exists(to) && !QFileInfo(to).isDir())
                QFile::remove(to);
            if (QFile::rename(item.filePath(), to))
                continue;
            // Reached when the rename was refused, for instance because the target folder already
            // exists.
            if (!copyTree(item.filePath(), to))
                return false;
            // The source is deleted only after its whole tree was copied, so a failed copy costs
            // no source data.
            if (item.isDir() ? !QDir(item.filePath()).removeRecursively() : !QFile::remove(item.filePath()))
                return false;
        } else if (!copyTree(item.filePath(), to)) {
            return false;
        }
    }
    return true;
}
}

bool ShellCopyFiles(const QString& source, const QString& target, uint32_t) { return shellOperation(source, target, false); }

bool ShellMoveFiles(const QString& source, const QString& target, uint32_t) { return shellOperation(source, target, true); }

bool ShellOpenFile(const QString& file, const QString& parameters, QObject*)
{
    QFileInfo info(file);
    // The execute permission decides, not the extension. The program starts detached, with its own
    // folder as the working folder.
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(info.absoluteFilePath(), SplitCommandLine(parameters), info.absolutePath());
    // A document is opened without the parameters, which serve program files only.
    return OpenWithDesktop(file);
}

bool ShowFileInExplorer(const QString& file)
{
    QFileInfo info(file);
    // A folder is opened itself, a file through its parent folder.
    return OpenWithDesktop(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

int64_t GetFileSize64(const QString& name)
{
    QFileInfo info(name);
    // A folder gives -1 too, while 0 is the true size of an empty file.
    return info.isFile() ? info.size() : -1;
}

bool GetFileSizeAndTime(const QString& name, int64_t& size, QDateTime& lastWrite)
{
    QFileInfo info(name);
    // On failure size and lastWrite keep whatever the caller had in them.
    if (!info.isFile())
        return false;
    size = info.size();
    lastWrite = info.lastModified().toUTC();
    return true;
}

TDateTime GetFileDateTime(const QString& name)
{
    QFileInfo info(name);
    // Folders are accepted here, unlike in GetFileSizeAndTime. As a TDateTime, -1 is 1899-12-29,
    // so it stands apart from ordinary file times.
    if (!info.exists())
        return -1;
    const QDateTime t = info.lastModified();
    if (!t.isValid())
        return -1;
    const QDateTime local = t.toLocalTime();
    // The local clock reading is labelled UTC so that its digits pass unchanged: a file written at
    // 12:00 UTC gives the fraction 0.625 (15:00) on a machine three hours ahead.
    return QDateTimeToDateTime(QDateTime(local.date(), local.time(), Qt::UTC));
}

QString FindFirstFileInFolder(const QString& folder, const QString& mask)
{
    QDir dir(folder);
    // Sorting by name makes the choice of the first match independent of the order in which the
    // file system lists entries.
    const QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return names.isEmpty() ? QString() : JoinPath(RemoveTrailingBackslash(folder), names.first());
}

void GetFilesList(QStringList& list, const QString& folder, const QString& name, const QString& ext,
                  bool onlyNonEmpty, bool withoutExt)
{
    QDir dir(folder);
    // Both parts may hold wildcards: "*" and "zip" give "*.zip". The dot is added here, so ext
    // comes without one.
    const QString mask = name + QLatin1Char('.') + ext;
    const QFileInfoList entries =
        dir.entryInfoList({mask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& e : entries) {
        // Only files are dropped for being empty; matching folders stay in the list.
        if (onlyNonEmpty && e.isFile() && e.size() == 0)
            continue;
        QString n = e.fileName();
        // The cut goes by the length of ext: "zip" takes 4 characters, turning "backup.zip" into
        // "backup". This needs an ext without wildcards.
        if (withoutExt)
            n.chop(std::min<int>(n.size(), ext.size() + 1));
        list << n;
    }
}

void GetFoldersList(QStringList& list, const QString& folder, bool withoutDots)
{
    QDir dir(folder);
    // For a missing folder the list stays as it was; otherwise names are added behind those
    // already in it.
    if (!dir.exists())
        return;
    QDir::Filters f = QDir::Dirs | QDir::Hidden | QDir::System;
    if (withoutDots)
        f |= QDir::NoDotAndDotDot;
    list << dir.entryList(f, QDir::Name | QDir::IgnoreCase);
}

bool WaitFileUnlocked(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    for (int i = 0; i < 10; ++i) {
        // The pause comes before every try but the first, so ten tries wait about 900 ms in total.
        if (i > 0)
            WaitMilliseconds(100);
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // A missing file ends the wait at once. Other errors, such as a denied access, use up
            // a try and are repeated.
            if (errno == ENOENT)
                return false;
            continue;
        }
        // LOCK_NB makes a held lock fail instead of blocking. flock is advisory, so only holders
        // that use it are noticed. Closing the descriptor drops the lock again: true means the
        // file was free at that moment, not that it is reserved.
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free)
            return true;
    }
    return false;
}

QString AddDefaultFolder(const QString& name, const QString& folder)
{
    // Any separator counts as a folder, so a relative "sub/a.txt" is returned unchanged too.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return name;
    return RemoveTrailingBackslash(folder) + QLatin1Char('/') + name;
}

QString AddDefaultExt(const QString& name, const QString& ext)
{
    // Whatever follows the last dot counts as an extension: "table.v2" gets none added. ext is
    // expected without its dot.
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + ext;
}

QString LogFileNameToStore(const QString& fileName, const QString& defaultFolder)
{
    if (fileName.isEmpty())
        return {};
    QFileInfo info(fileName);
    // Both folders are made absolute and cleaned, so "/a/b/" equals "/a/./b". The comparison is by
    // text: links are not resolved and letter case matters.
    const QString folder = QDir::cleanPath(info.absolutePath());
    const QString wanted = QDir::cleanPath(QDir(RemoveTrailingBackslash(defaultFolder)).absolutePath());
    return folder == wanted ? info.fileName() : fileName;
}

QString GetLogFileFolder(const QString& fileName)
{
    // "/var/log/a.log" gives "/var/log/"; a bare name gives an empty string.
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

namespace {
// QTemporaryFile's replacement for "XXXXXX": ASCII letters.
bool IsTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != 6)
        return false;
    // The ranges are spelled out because QChar::isLetter would also accept letters of other
    // alphabets.
    for (const QChar c : suffix)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}

bool ModifiedBefore(const struct stat& a, const struct stat& b)
{
    // Equal times give false, so a temporary as old as the file is treated like a newer one and
    // must pass the process check.
    return a.st_mtim.tv_sec < b.st_mtim.tv_sec
        || (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec < b.st_mtim.tv_nsec);
}

// Whether any process this user may inspect holds the file open: a save in
// progress keeps its temporary open until the rename.
bool HeldOpenByAProcess(const struct stat& file)
{
    // Numeric names under /proc are processes, and their fd folders hold one link per open file. A
    // process whose fd folder may not be read yields an empty list and so counts as not holding
    // the file.
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st;
            // stat follows the link to the open file. Device and inode are compared together,
            // since inode numbers repeat across file systems.
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && st.st_dev == file.st_dev
                && st.st_ino == file.st_ino)
                return true;
        }
    }
    return false;
}
}  // namespace

int RemoveStaleSaveTemporaries(const QString& fileName, const QString& ageReference)
{
    if (fileName.isEmpty())
        return 0;
    const QFileInfo target(fileName);
    struct stat targetStat;
    // targetStat holds the time of fileName or, failing that, of ageReference. With neither there
    // is no age to compare with, so nothing may be deleted.
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &targetStat) != 0 &&
        (ageReference.isEmpty() ||
         ::stat(QFile::encodeName(QFileInfo(ageReference).absoluteFilePath()).constData(), &targetStat) != 0))
        return 0;
    // For "data.db" the prefix is "data.db.", and "data.db.aBcDeF" qualifies while
    // "data.db.123456" does not.
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir folder = target.absoluteDir();
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || !IsTemporarySuffix(QStringView(name).mid(prefix.size())))
            continue;
        // Not following links: a link is never taken for a temporary file.
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // One newer than the file is a save killed after the last good one,
        // unless a process still writes it.
        if (!ModifiedBefore(st, targetStat) && HeldOpenByAProcess(st))
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

// --- Whole files ------------------------------------------------------------

QByteArray ReadFileToBytes(const QString& name)
{
    QFile f(name);
    // A missing file is silent, an unreadable one is reported. Both return empty bytes, as an
    // empty file does, so the caller cannot tell them apart by the result.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Error read from file: ") + name + QStringLiteral("\r\n") + f.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR, true);
        return {};
    }
    QByteArray bytes = f.readAll();
    // readAll returns what it got before an error; that part is dropped so that no caller works on
    // a truncated file.
    if (f.error() != QFileDevice::NoError) {
        MSG(QStringLiteral("Error read from file: ") + name + QStringLiteral("\r\n") + f.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR, true);
        return {};
    }
    return bytes;
}

namespace {
QString decodeWithDefault(const QByteArray& bytes, TTextEncoding defaultEncoding)
{
    // A byte-order mark outranks defaultEncoding, which matters only for bytes without one.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return DecodeTextBytes(bytes);
    switch (defaultEncoding) {
    case TTextEncoding::Utf8Bom:
    case TTextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
        // Put the mark in front and let the one decoder read it.
        QByteArray marked = defaultEncoding == TTextEncoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        return DecodeTextBytes(marked + bytes);
    }
    case TTextEncoding::Ansi:
        break;
    }
    return AnsiToString(bytes);
}

// Drops the mark that EncodeTextBytes puts before these encodings, 3 bytes for UTF-8 and 2 for
// UTF-16; in appended text it would land in the middle of the file. Reading such a file back needs
// the same encoding passed as the default.
QByteArray encodeWithoutMark(const QString& text, TTextEncoding encoding)
{
    const QByteArray bytes = EncodeTextBytes(text, encoding);
    switch (encoding) {
    case TTextEncoding::Utf8Bom:
        return bytes.mid(3);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        return bytes.mid(2);
    case TTextEncoding::Utf8:
    case TTextEncoding::Ansi:
        break;
    }
    return bytes;
}
}

QString ReadTextFromFile(const QString& name, TTextEncoding defaultEncoding)
{
    return decodeWithDefault(ReadFileToBytes(name), defaultEncoding);
}

bool WriteToFile(const QString& name, const char* buffer, int64_t count, bool addLineBreak, bool append)
{
    if (name.isEmpty()) {
        MSG(QStringLiteral("WriteToFile: File name is empty!"), QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    // A replaced file is written beside it and renamed over it at the end,
    // so that a failed write leaves the old content whole.
    QFile appended(name);
    QSaveFile replaced(name);
    // Where no temporary can be created in the folder, QSaveFile then writes straight into the
    // target instead of failing.
    replaced.setDirectWriteFallback(true);
    // Appending to a missing file takes the replacing path, which creates it. Only the object
    // chosen here is ever opened.
    const bool appending = append && appended.exists();
    QFileDevice& f = appending ? static_cast<QFileDevice&>(appended) : static_cast<QFileDevice&>(replaced);
    bool ok = f.open(appending ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly);
    // With a count of 0 the write is skipped, yet the file is still created, or emptied when
    // replacing.
    if (ok && count > 0)
        ok = f.write(buffer, count) == count;
    if (ok && addLineBreak)
        ok = f.write("\r\n", 2) == 2;
    // Buffered data may fail only when it is pushed out, for example on a full disk, so flush
    // belongs to the result. For a replacement, commit is the step that renames the temporary over
    // the target.
    if (ok)
        ok = appending ? appended.flush() : replaced.commit();
    if (!ok) {
        MSG(QStringLiteral("Error write to file: ") + name + QStringLiteral("\r\n") + f.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR, true);
        if (!appending)
            replaced.cancelWriting();
        return false;
    }
    return true;
}

bool WriteToFile(const QString& name, const QByteArray& bytes, bool addLineBreak, bool append)
{
    return WriteToFile(name, bytes.constData(), bytes.size(), addLineBreak, append);
}

bool WriteTextToFile(const QString& name, const QString& text, TTextEncoding encoding, bool append)
{
    // An existing file keeps its content, so an empty text cannot be used to clear it.
    if (text.isEmpty())
        return true;
    return WriteToFile(name, encodeWithoutMark(text, encoding), false, append);
}

bool ForEachFileLine(const QString& name, const TFileLineProc& proc)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // An empty file has to be answered here: MapFile refuses size 0, which would turn a file
    // without lines into a failure.
    if (f.size() == 0)
        return true;
    // The mapping ends with this function, so proc must copy what it wants to keep. The text it
    // gets has no closing NUL; the length is the only limit.
    TMappedFile map(name);
    if (!map.Content())
        return false;
    const char* p = map.Content();
    const char* end = p + map.Size();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        if (p > start)
            proc(start, p - start);
        // A run of CR and LF is skipped as one, so "a\r\n\r\nb" gives two calls, "a" and "b". The
        // last line needs no line break.
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
    }
    return true;
}

// --- Open files -------------------------------------------------------------

int64_t FileHandleSize(QFile& file) { return file.size(); }
int64_t FileHandlePosition(QFile& file) { return file.pos(); }
// The comparison is >= because a seek may put the position beyond the end.
bool FileHandleEof(QFile& file) { return file.pos() >= file.size(); }

bool FileWriteLnAnsi(QFile& file, const QByteArray& text8)
{
    // The count includes the line break: "abc" must report 5 bytes.
    return file.write(text8 + "\r\n") == text8.size() + 2;
}

bool FileWriteLn(QFile& file, const QString& text) { return FileWriteLnAnsi(file, StringToAnsi(text)); }

// An empty line and the end of the file both give an empty result, so a reading loop has to ask
// FileHandleEof.
QByteArray FileReadLnAnsi(QFile& file)
{
    QByteArray line;
    char c;
    while (file.getChar(&c)) {
        if (c == '\n')
            break;
        if (c != '\r')
            line += c;
    }
    return line;
}

QString FileReadLn(QFile& file) { return AnsiToString(FileReadLnAnsi(file)); }

// --- Names ------------------------------------------------------------------

bool RenameToOld(const QString& name)
{
    QFileInfo info(name);
    if (!info.isFile())
        return false;
    const QString suffix = info.suffix();
    // Only the last extension is split off: "a.b.zip" becomes "a.b.old.zip", and "backup" becomes
    // "backup.old".
    const QString base = JoinPath(info.path(), info.completeBaseName());
    const QString old = suffix.isEmpty() ? base + QStringLiteral(".old")
                                         : base + QStringLiteral(".old.") + suffix;
    // The earlier old file must go because QFile::rename does not overwrite. If it cannot be
    // removed, the current file keeps its name.
    if (QFileInfo::exists(old) && !QFile::remove(old))
        return false;
    return QFile::rename(name, old);
}

QString MakeDatedFileName(const QString& folder, const QString& ext, bool unique)
{
    return MakeDatedFileName(folder, ext, unique, QDateTime::currentDateTime());
}

QString MakeDatedFileName(const QString& folder, const QString& ext, bool unique, const QDateTime& now)
{
    // The folder is put in front as it stands, so it has to end in "/".
    const QString name = folder + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    if (!unique)
        return name;
    QString dotExt = ext;
    if (!dotExt.isEmpty() && !dotExt.startsWith(QLatin1Char('.')))
        dotExt.prepend(QLatin1Char('.'));
    QString suffix;
    // With name.zip and name_1.zip present the result is name_2. Nothing is created here, so the
    // name stays free only until someone takes it.
    for (int i = 1; QFileInfo::exists(name + suffix + dotExt); ++i)
        suffix = QStringLiteral("_%1").arg(i);
    return name + suffix;
}

// --- Read-only mapped file ----------------------------------------------------

TMappedFile::TMappedFile(const QString& fileName) { MapFile(fileName); }

TMappedFile::~TMappedFile() { UnMapFile(); }

bool TMappedFile::MapFile(const QString& fileName)
{
    UnMapFile();
    const QByteArray path = QFile::encodeName(fileName);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // mmap refuses a length of 0, and only regular files are taken.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        return false;
    }
    // MAP_SHARED lets later changes to the file show through. The file must not shrink while
    // mapped: reading a page beyond the new end raises SIGBUS.
    void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    // The mapping keeps the file open.
    ::close(fd);
    if (view == MAP_FAILED)
        return false;
    // The fields are set together and only on success; after a failure the object stays empty, as
    // UnMapFile left it.
    FContent = static_cast<const char*>(view);
    FMappedLength = static_cast<size_t>(st.st_size);
    FSize = st.st_size;
    return true;
}

void TMappedFile::UnMapFile()
{
    // Clearing the fields afterwards makes a second call do nothing, as when the destructor
    // follows an explicit UnMapFile. Pointers taken from Content() are invalid from here on.
    if (FContent)
        munmap(const_cast<char*>(FContent), FMappedLength);
    FContent = nullptr;
    FMappedLength = 0;
    FSize = 0;
}
