#include "BackupArchive.h"
#include "Utils_Ansi.h"
#include "Utils_Path.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/statvfs.h>
#include <vector>
#include <zip.h>

TPathInfo ParsePathInfo(const QByteArray& bytes)
{
    TPathInfo info;
    const QString text = AnsiToString(bytes);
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
    info.Found = true;
    return info;
}

namespace {
TFreeSpaceQuery& freeSpaceQuery()
{
    static TFreeSpaceQuery query;
    return query;
}
}

void SetFreeSpaceQuery(TFreeSpaceQuery query) { freeSpaceQuery() = std::move(query); }

int64_t FreeSpace(const QString& folder)
{
    if (freeSpaceQuery())
        return freeSpaceQuery()(folder);
    QString dir = QDir(folder).absolutePath();
    while (!QFileInfo(dir).isDir()) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            return -1;
        dir = up;
    }
    struct statvfs vfs;
    if (statvfs(QFile::encodeName(dir).constData(), &vfs) != 0)
        return -1;
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

TBackupArchive::~TBackupArchive() { Close(); }

void TBackupArchive::Close()
{
    if (FZip) {
        zip_discard(FZip);
        FZip = nullptr;
    }
    FEntries.clear();
    FPathInfo = TPathInfo();
}

namespace {
constexpr size_t ExtractChunkSize = 256 * 1024;

bool readEntry(zip_t* z, zip_uint64_t index, QByteArray& out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<qsizetype>(n));
    zip_fclose(f);
    return n == 0 && static_cast<zip_uint64_t>(out.size()) == st.size;
}
}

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
            if (!readEntry(FZip, static_cast<zip_uint64_t>(i), bytes)) {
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
        need = st.size > UINT64_MAX - need ? UINT64_MAX : need + st.size;
    }
    const int64_t freeBytes = FreeSpace(folder);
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
    if (entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\')))
        return QDir().mkpath(target);  // a folder entry
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("The entry cannot be read");
        return false;
    }
    if (!CheckFreeSpace({entry}, folder, error))
        return false;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        error = QStringLiteral("The folder cannot be created");
        return false;
    }
    // Written aside and renamed, so a failed restore never leaves a half file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    zip_file_t* in = zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0);
    if (!in) {
        error = QStringLiteral("The entry cannot be read");
        return false;
    }
    // In pieces, so memory stays small whatever the entry's size; an entry
    // that yields more than it declares is refused as soon as it does.
    std::vector<char> buffer(ExtractChunkSize);
    zip_uint64_t total = 0;
    zip_int64_t n;
    while ((n = zip_fread(in, buffer.data(), buffer.size())) > 0) {
        total += static_cast<zip_uint64_t>(n);
        if (total > st.size)
            break;
        if (out.write(buffer.data(), n) != n) {
            error = out.errorString();
            zip_fclose(in);
            return false;  // QSaveFile removes its temporary
        }
    }
    zip_fclose(in);
    if (n < 0 || total != st.size) {
        error = QStringLiteral("The entry cannot be read");
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}
