/*
 * Writes a backup archive of the working folder: the log databases, the user database, the
 * settings, filters and forms, and a small PathInfo.ini that records the folders. WriteZipBackup()
 * gathers everything and returns its messages without showing them; CreateZipBackup() runs it and
 * then shows them. Databases go through temporary copies and plain files through memory. A file
 * that cannot be read is reported and left out, while a failure of the archive itself ends the run
 * with Written false.
 */
#include "ZipBackup.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Props.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <list>
#include <memory>
#include <typeinfo>
#include <zip.h>

namespace {
const QString& zipFileCaption()
{
    static const QString caption = QStringLiteral("Error create ZIP-file");
    return caption;
}

// The folder, absolute and cleaned, ending in exactly one "/".
QString withTrailingSlash(const QString& folder)
{
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// Canonical paths resolve symbolic links, so two routes to one folder compare equal. They are
// empty for a path that does not exist, and then the cleaned absolute paths are compared as text.
bool sameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

// An archive being written. libzip reads the sources when the archive is
// closed, so the buffers and copies it is given live as long as it does;
// an archive not closed is discarded and leaves no file.
class TZipWriter {
public:
    explicit TZipWriter(const QString& fileName)
    {
        int err = 0;
        FZip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!FZip) {
            zip_error_t error;
            zip_error_init_with_code(&error, err);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw EZrException(QStringLiteral("Can not create ") + fileName + QStringLiteral(": ") + text);
        }
    }
    ~TZipWriter()
    {
        // Reached with the archive still open when an exception cuts the run short. This body runs
        // before FBuffers is destroyed, so libzip lets go of the buffers while they still exist.
        if (FZip)
            zip_discard(FZip);
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void AddBytes(const QString& entry, QByteArray bytes, const QDateTime& modified)
    {
        FBuffers.push_back(std::move(bytes));
        const QByteArray& kept = FBuffers.back();
        // The final 0 leaves the memory ours, so libzip does not free it. A std::list keeps its
        // elements in place as more are added.
        zip_source_t* source = zip_source_buffer(FZip, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
        if (!source)
            Fail(entry);
        Add(entry, source, modified);
    }

    void AddFile(const QString& entry, const QString& fileName, const QDateTime& modified)
    {
        // 0 and -1 ask for the file from its start to its end; it must stay in place until
        // Close().
        zip_source_t* source = zip_source_file(FZip, QFile::encodeName(fileName).constData(), 0, -1);
        if (!source)
            Fail(entry);
        Add(entry, source, modified);
    }

    // A failed zip_close() leaves the archive open, so FZip keeps its value and the destructor
    // discards it. After success libzip has freed the archive, so the pointer is cleared and the
    // buffers can go.
    void Close()
    {
        if (zip_close(FZip) != 0)
            Fail(QString());
        FZip = nullptr;
        FBuffers.clear();
    }

private:
    void Add(const QString& entry, zip_source_t* source, const QDateTime& modified)
    {
        const zip_int64_t index =
            zip_file_add(FZip, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // zip_file_add() takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            Fail(entry);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(FZip, i, ZIP_CM_DEFLATE, ZipBackupDeflateLevel) != 0)
            Fail(entry);
        if (modified.isValid())
            zip_file_set_mtime(FZip, i, static_cast<time_t>(modified.toSecsSinceEpoch()), 0);
    }

    [[noreturn]] void Fail(const QString& entry)
    {
        QString text = QString::fromUtf8(zip_strerror(FZip));
        if (!entry.isEmpty())
            text = entry + QStringLiteral(": ") + text;
        throw EZrException(text);
    }

    zip_t* FZip = nullptr;
    std::list<QByteArray> FBuffers;
};

void addMessage(TZipBackupResult& result, const QString& text, const QString& caption, uint32_t flags)
{
    result.Messages.append({text, caption, flags});
}

// An online copy of the database in `tempDir`, added as `entry`. A copy
// that fails is reported and the file left out.
void addDatabase(TZipWriter& zip, TZipBackupResult& result, QTemporaryDir& tempDir, const QString& entry,
                 const QString& fileName)
{
    // The copy is named after the number of entries so far, which grows with each file added, so
    // two copies in the archive never share a name. With no log outside Log/, PathInfo.ini is the
    // first entry and the first log is copied to 1.db.
    const QString copy = tempDir.filePath(QString::number(result.Entries.size()) + QStringLiteral(".db"));
    try {
        CopyDatabaseFile(fileName, copy);
    } catch (const std::exception& e) {
        addMessage(result,
                   QStringLiteral("Can not copy database file\r\n") + fileName + QStringLiteral("\r\n") +
                       ExceptionMessage(e),
                   zipFileCaption(), MB_ICONERROR);
        return;
    }
    // The time comes from the original, since the copy has only just been made.
    zip.AddFile(entry, copy, QFileInfo(fileName).lastModified());
    result.Entries << entry;
}

void addPlainFile(TZipWriter& zip, TZipBackupResult& result, const QString& entry, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        addMessage(result, QStringLiteral("Can not read file\r\n") + fileName + QStringLiteral("\r\n") + file.errorString(),
                   zipFileCaption(), MB_ICONERROR);
        return;
    }
    // Reading the whole file here brings a read error out now, as a message about this file; left
    // to Close(), it would cost the whole archive.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        addMessage(result, QStringLiteral("Can not read file\r\n") + fileName + QStringLiteral("\r\n") + file.errorString(),
                   zipFileCaption(), MB_ICONERROR);
        return;
    }
    zip.AddBytes(entry, std::move(bytes), QFileInfo(fileName).lastModified());
    result.Entries << entry;
}

void addFolderFiles(QStringList& entries, const QDir& workDir, const QString& folder, const QString& ext)
{
    QDir dir(folder);
    const QString mask = QStringLiteral("*.") + ext;  // QDir matches without regard to case
    for (const QFileInfo& f : dir.entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        entries << workDir.relativeFilePath(f.absoluteFilePath());
    // NoSymLinks keeps the recursion out of linked folders, which could lead back to a parent and
    // never end.
    const QFileInfoList subFolders = dir.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& d : subFolders)
        addFolderFiles(entries, workDir, d.absoluteFilePath(), ext);
}
}

// The text is stored as ANSI when it survives the round trip, and otherwise as UTF-8, so that no
// character of a path is lost. An empty logDir leaves the Log line out.
QByteArray MakePathInfo(const QString& workDir, const QString& logDir)
{
    QString text = QStringLiteral("WorkDir=") + workDir;
    if (!logDir.isEmpty())
        text += QStringLiteral("\r\nLog=") + logDir;
    const QByteArray ansi = StringToAnsi(text);
    return AnsiToString(ansi) == text ? ansi : text.toUtf8();
}

void AddFolderFilesToZip(QStringList& entries, const QString& workDir, const QString& folder, const QString& ext)
{
    const QString path = JoinPath(workDir, folder);
    if (!QFileInfo(path).isDir())
        return;
    addFolderFiles(entries, QDir(workDir), path, ext);
}

TZipBackupResult WriteZipBackup(const TZipBackupParams& params)
{
    TZipBackupResult result;
    const QString workDir = withTrailingSlash(params.WorkDir);
    const QString archiveFolder = QFileInfo(params.ArchivePath).absolutePath();
    // Checked before the old archive is moved aside, so this early return leaves it under its
    // name.
    if (ForceFolder(archiveFolder) == 2) {
        addMessage(result, QStringLiteral("Can not create directory:\r\n") + archiveFolder,
                   QStringLiteral("Error create ZIP-Archiv!"), MB_OK);
        return result;
    }
    if (params.MoveOldAside)
        RenameToOld(params.ArchivePath);

    // The open log, which may lie anywhere; a bare name lies in Log/.
    const QString logFolder = workDir + QStringLiteral("Log");
    QString database = params.LogDatabasePath;
    if (!database.isEmpty()) {
        // A bare "my.kvr2" becomes Log/my.kvr2 under the working folder; a relative path with a
        // slash is resolved against the working folder itself, and an absolute one is kept.
        if (!database.contains(QLatin1Char('/')))
            database = JoinPath(logFolder, database);
        database = QDir::cleanPath(QDir(workDir).absoluteFilePath(database));
    }
    if (params.OnProgress)
        params.OnProgress(QStringLiteral("Begin create ZIP-file: ") + params.ArchivePath);

    try {
        // The database copies stay until the archive is closed.
        ForceFolder(workDir + QStringLiteral("Temp"));
        // Declared before the writer and so destroyed after it: the copies are still there when
        // the archive is closed or discarded.
        QTemporaryDir tempDir(workDir + QStringLiteral("Temp/ZipBackup-XXXXXX"));
        if (!tempDir.isValid())
            throw EZrException(QStringLiteral("Can not create a folder in ") + workDir + QStringLiteral("Temp"));
        TZipWriter zip(params.ArchivePath);

        QStringList logFiles;
        const QFileInfoList logEntries =
            QDir(logFolder).entryInfoList({QStringLiteral("*.kvr2")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& f : logEntries)
            if (f.size() > 0)
                logFiles << f.fileName();

        // A log that is not one of the Log/*.kvr2 files goes in at the root,
        // with its folder in the path information.
        QString logDir;
        // A log at /data/x.kvr2 is stored as x.kvr2 at the root, with logDir "/data/". One that
        // lies in Log/ with this extension is left to the folder scan above, so it is not stored
        // twice.
        const QFileInfo databaseInfo(database);
        const bool databaseInLog = databaseInfo.suffix().compare(QLatin1String("kvr2"), Qt::CaseInsensitive) == 0 &&
                                   sameFolder(databaseInfo.absolutePath(), logFolder);
        if (!database.isEmpty() && !databaseInLog) {
            logDir = withTrailingSlash(databaseInfo.absolutePath());
            addDatabase(zip, result, tempDir, databaseInfo.completeBaseName() + QStringLiteral(".kvr2"), database);
        }
        // Added after the outside log is dealt with, because logDir is set there.
        zip.AddBytes(QStringLiteral("PathInfo.ini"), MakePathInfo(workDir, logDir), QDateTime::currentDateTime());
        result.Entries << QStringLiteral("PathInfo.ini");

        for (const QString& name : logFiles)
            addDatabase(zip, result, tempDir, QStringLiteral("Log/") + name, JoinPath(logFolder, name));
        addDatabase(zip, result, tempDir, QStringLiteral("DATA/UserDataBase.mdb"),
                    workDir + QStringLiteral("DATA/UserDataBase.mdb"));

        QStringList files;
        AddFolderFilesToZip(files, workDir, QStringLiteral("INI"), QStringLiteral("ini"));
        AddFolderFilesToZip(files, workDir, QStringLiteral("INI"), QStringLiteral("lst"));
        AddFolderFilesToZip(files, workDir, QStringLiteral("Filters"), QStringLiteral("ini"));
        AddFolderFilesToZip(files, workDir, QStringLiteral("Forms"), QStringLiteral("frm"));
        for (const QString& entry : files)
            addPlainFile(zip, result, entry, workDir + entry);

        zip.Close();
        // Set only after Close() has succeeded, since libzip writes the archive there. Files left
        // out with a message do not change it.
        result.Written = true;
    } catch (const std::exception& e) {
        // No archive was written, so no entry may be reported; messages gathered earlier stay.
        result.Entries.clear();
        addMessage(result,
                   QStringLiteral("ClassName = ") + DemangledTypeName(typeid(e)) + QStringLiteral("\r\n") +
                       ExceptionMessage(e),
                   zipFileCaption(), MB_ICONERROR);
    }
    return result;
}

// The messages are shown once the archive is finished, so a dialog does not hold up the run. True
// can still come with messages about files left out.
bool CreateZipBackup(const TZipBackupParams& params)
{
    const TZipBackupResult result = WriteZipBackup(params);
    for (const TZipBackupMessage& m : result.Messages)
        MSG(m.Text, m.Caption, m.Flags);
    return result.Written;
}

// Without keepPrevious the name is the same each time, for example MyLog_Backup.zip for the log
// MyLog; otherwise it comes from the dated name helper.
QString ZipBackupArchivePath(const QString& folder, const QString& logName, bool keepPrevious)
{
    const QString prefix = JoinPath(folder, logName);
    if (!keepPrevious)
        return prefix + QStringLiteral("_Backup.zip");
    return MakeDatedFileName(prefix + QStringLiteral("_"), QStringLiteral(".zip"), true) + QStringLiteral(".zip");
}
