/*
 * Writes a backup archive of the logs, the user database and the settings files. Each database is
 * copied into a temporary folder, deflated there by several threads and handed to libzip already
 * compressed; the other files are held in memory. libzip reads all this only when the archive is
 * closed, so the temporary folder and the buffers have to last until then. A file that cannot be
 * read is noted in the result and left out, while an error of the archive itself ends the backup.
 * WriteZipBackup collects the messages and CreateZipBackup shows them.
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
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cerrno>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace {
const QString& zipFileCaption()
{
    static const QString caption = QStringLiteral("Error create ZIP-file");
    return caption;
}

// The folder, absolute and cleaned, ending in exactly one "/".
QString withTrailingSlash(const QString& folder)
{
    // cleanPath drops a trailing "/" except for the root folder, where the test below keeps "/"
    // from becoming "//".
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

bool sameFolder(const QString& a, const QString& b)
{
    // canonicalFilePath resolves symbolic links, so two ways to one folder compare equal. It is
    // empty for a path that does not exist, and then the cleaned absolute paths are compared as
    // text.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

// A file deflated ahead of the archive (raw Deflate, as a zip entry holds
// it), with what its entry records.
struct TDeflatedFile {
    QString Path;
    zip_uint64_t Size = 0;
    zip_uint64_t CompressedSize = 0;
    uint32_t Crc = 0;
};

// Input bytes per piece, 1 MiB; a piece's length has to fit zlib's uInt counters.
constexpr int64_t DeflatePieceSize = 1 << 20;
// The longest distance a Deflate match can reach back, so a longer dictionary would gain nothing.
constexpr uInt DeflateWindow = 32768;

// One piece of the stream: its data deflated with the 32 KiB before it as
// dictionary, ending on a byte boundary (sync flush) unless it is the last,
// so the pieces joined in order are one Deflate stream.
bool deflatePiece(const char* data, int64_t begin, int64_t length, bool last, int level, QByteArray& out)
{
    z_stream s{};
    // Window bits of -15 ask zlib for a raw stream without header or checksum; a header at the
    // start of each piece would break the joined stream.
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    // An unpacker has these bytes in its window when it reaches the piece, so matches may point
    // back across the boundary. Piece 1 begins at 1048576 and gets bytes 1015808 to 1048575 as its
    // dictionary.
    if (begin > 0) {
        const uInt dictionary = static_cast<uInt>(std::min<int64_t>(DeflateWindow, begin));
        ok = deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(data + begin - dictionary), dictionary) == Z_OK;
    }
    // The 64 extra bytes leave room for the flush marker; if the estimate is still too small, the
    // loop doubles the buffer.
    out.resize(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(length)) + 64));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + begin));
    s.avail_in = static_cast<uInt>(length);
    int rc = Z_OK;
    while (ok) {
        if (s.total_out == static_cast<uLong>(out.size()))
            out.resize(out.size() * 2);
        // Set anew on each pass because resize may move the buffer; total_out is the number of
        // bytes already in it.
        s.next_out = reinterpret_cast<Bytef*>(out.data() + s.total_out);
        s.avail_out = static_cast<uInt>(out.size() - static_cast<qsizetype>(s.total_out));
        rc = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (rc == Z_STREAM_ERROR)
            ok = false;
        else if (last ? rc == Z_STREAM_END : s.avail_in == 0 && s.avail_out > 0)
            break;
    }
    out.resize(static_cast<qsizetype>(s.total_out));
    deflateEnd(&s);
    return ok;
}

// Deflates `source` into `target` in pieces on all cores. The workers run
// ahead of the writer by at most a few pieces a core, so memory stays small
// whatever the file's size; the pieces are written in order.
TDeflatedFile deflateFile(const QString& source, const QString& target, int level)
{
    TMappedFile map;
    map.MapFile(source);  // an empty file maps nothing and deflates to the empty stream
    const char* data = map.Content();
    const int64_t size = map.Size();
    // Rounds up: 2.5 MiB is 2621440 bytes and gives 3 pieces, the last of 524288. An empty file
    // still gets one piece, because the stream has to be closed even without data.
    const int64_t pieces = std::max<int64_t>(1, (size + DeflatePieceSize - 1) / DeflatePieceSize);
    const int threads = static_cast<int>(std::min<int64_t>(std::clamp(QThread::idealThreadCount(), 1, 16), pieces));
    // With 8 threads, 32 pieces may be claimed ahead of the writer.
    const int64_t ahead = static_cast<int64_t>(threads) * 4;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EZrException(QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString());

    struct TPiece {
        QByteArray Data;
        uLong Crc = 0;
        bool Done = false;
    };
    // Piece n uses slot n % ahead. Workers claim only pieces below written + ahead, so no two
    // pieces under way share a slot: with 32 slots, piece 32 waits until piece 0 has been taken.
    std::vector<TPiece> ring(static_cast<size_t>(ahead));
    // Guards the ring, next, written and stop; the deflating itself runs without it.
    std::mutex lock;
    std::condition_variable changed;
    int64_t next = 0;     // the next piece a worker takes
    int64_t written = 0;  // pieces the writer has taken
    bool stop = false;    // a piece failed, or the writer did
    auto work = [&] {
        for (;;) {
            int64_t piece;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return stop || next >= pieces || next < written + ahead; });
                if (stop || next >= pieces)
                    return;
                piece = next++;
            }
            const int64_t begin = piece * DeflatePieceSize;
            const int64_t length = std::min(DeflatePieceSize, size - begin);
            TPiece done;
            done.Crc = crc32(0, reinterpret_cast<const Bytef*>(data + begin), static_cast<uInt>(length));
            const bool ok = deflatePiece(data, begin, length, piece == pieces - 1, level, done.Data);
            std::lock_guard<std::mutex> l(lock);
            if (!ok)
                stop = true;
            done.Done = true;
            ring[static_cast<size_t>(piece % ahead)] = std::move(done);
            // Both the writer, waiting for its slot, and the workers, waiting for room, use this
            // one condition; notify_one could wake the wrong side.
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    // Has to run on both ways out, because destroying a std::thread that is still joinable
    // terminates the program. The lock is released before the joins, as a waiting worker needs it
    // to see stop.
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> l(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : pool)
            t.join();
        pool.clear();
    };

    TDeflatedFile result;
    result.Path = target;
    result.Size = static_cast<zip_uint64_t>(size);
    uLong crc = crc32(0, nullptr, 0);
    QString error;
    try {
        for (int64_t piece = 0; piece < pieces && error.isEmpty(); ++piece) {
            TPiece taken;
            {
                std::unique_lock<std::mutex> l(lock);
                TPiece& slot = ring[static_cast<size_t>(piece % ahead)];
                changed.wait(l, [&] { return stop || slot.Done; });
                if (!slot.Done) {
                    error = QStringLiteral("Can not compress ") + source;
                    break;
                }
                taken = std::move(slot);
                // The slot will be used again for piece + ahead; without the reset the writer
                // would take the old Done flag for that of the new piece.
                slot = TPiece();
                written = piece + 1;
            }
            changed.notify_all();
            if (out.write(taken.Data) != taken.Data.size())
                error = QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString();
            const int64_t length = std::min(DeflatePieceSize, size - piece * DeflatePieceSize);
            // The workers took each CRC over the uncompressed data of one piece. crc32_combine
            // joins them without reading the data again, and it needs the uncompressed length of
            // the appended piece, not its deflated size.
            crc = crc32_combine(crc, taken.Crc, static_cast<z_off_t>(length));
            result.CompressedSize += static_cast<zip_uint64_t>(taken.Data.size());
        }
    } catch (...) {
        finish();  // no worker outlives what it reads and writes
        throw;
    }
    finish();
    // QFile buffers its writes, so a full disk may show only here.
    if (error.isEmpty() && !out.flush())
        error = QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString();
    if (!error.isEmpty())
        throw EZrException(error);
    result.Crc = static_cast<uint32_t>(crc);
    return result;
}

// A libzip source that hands over a file deflated ahead as it is, so libzip
// stores it without compressing it again.
class TDeflatedSource {
public:
    TDeflatedSource(const TDeflatedFile& file, const QDateTime& modified) : FFile(file.Path), FInfo(file), FModified(modified)
    {
        zip_error_init(&FError);
    }
    ~TDeflatedSource() { zip_error_fini(&FError); }

    // libzip calls a plain function; the pointer given to zip_source_function comes back as self.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<TDeflatedSource*>(self)->Command(data, length, command);
    }

private:
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (!FFile.open(QIODevice::ReadOnly)) {
                zip_error_set(&FError, ZIP_ER_OPEN, EIO);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            // Zero tells libzip that the data have ended and a negative count reports an error, so
            // n is returned as it is.
            const qint64 n = FFile.read(static_cast<char*>(data), static_cast<qint64>(length));
            if (n < 0)
                zip_error_set(&FError, ZIP_ER_READ, EIO);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            FFile.close();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // libzip gets only the compressed bytes, so the original size and CRC have to come
            // from deflateFile. The method given here must agree with the one Add sets, or libzip
            // would not copy the bytes unchanged.
            st->size = FInfo.Size;
            st->comp_size = FInfo.CompressedSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = FInfo.Crc;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            if (FModified.isValid()) {
                st->mtime = static_cast<time_t>(FModified.toSecsSinceEpoch());
                st->valid |= ZIP_STAT_MTIME;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&FError, data, length);
        case ZIP_SOURCE_FREE:
            // The object was made with new in AddDeflated and belongs to libzip until this
            // command; no member may be touched afterwards.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The commands handled above, closed by -1. Seeking is not among them, so the file is
            // read from front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&FError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    QFile FFile;
    TDeflatedFile FInfo;
    QDateTime FModified;
    zip_error_t FError;
};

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
            // There is no archive handle to ask for the error, so the text is made from the code
            // zip_open returned.
            zip_error_t error;
            zip_error_init_with_code(&error, err);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw EZrException(QStringLiteral("Can not create ") + fileName + QStringLiteral(": ") + text);
        }
    }
    ~TZipWriter()
    {
        // The handle is still set only when Close was not reached or failed. This runs before
        // FBuffers is destroyed, so the sources do not outlive their bytes.
        if (FZip)
            zip_discard(FZip);
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void AddBytes(const QString& entry, QByteArray bytes, const QDateTime& modified)
    {
        FBuffers.push_back(std::move(bytes));
        const QByteArray& kept = FBuffers.back();
        // The final 0 tells libzip not to free the bytes, which stay in FBuffers; a std::list
        // leaves its elements in place as more are added.
        zip_source_t* source = zip_source_buffer(FZip, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
        if (!source)
            Fail(entry);
        Add(entry, source, modified);
    }

    void AddDeflated(const QString& entry, const TDeflatedFile& file, const QDateTime& modified)
    {
        auto* own = new TDeflatedSource(file, modified);
        zip_source_t* source = zip_source_function(FZip, &TDeflatedSource::Callback, own);
        if (!source) {
            // libzip takes over the object only when the call succeeds.
            delete own;
            Fail(entry);
        }
        Add(entry, source, modified);
    }

    void Close()
    {
        // On failure FZip stays set: Fail reads the error text from it and the destructor discards
        // it. After success the handle is no longer valid, hence the null.
        if (zip_close(FZip) != 0)
            Fail(QString());
        FZip = nullptr;
        FBuffers.clear();
    }

private:
    void Add(const QString& entry, zip_source_t* source, const QDateTime& modified)
    {
        // ZIP_FL_OVERWRITE replaces an entry of the same name. The archive owns the source only
        // after a successful add; otherwise it has to be freed here.
        const zip_int64_t index =
            zip_file_add(FZip, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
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

// An online copy of the database in `tempDir`, deflated there and added as
// `entry`. A copy that fails is reported and the file left out.
void addDatabase(TZipWriter& zip, TZipBackupResult& result, QTemporaryDir& tempDir, const QString& entry,
                 const QString& fileName)
{
    // Numbered by the entries added so far, such as 0.db. A failed database does not raise the
    // number, but its copy is removed and deflateFile truncates its target, so the name can be
    // used again.
    const QString copy = tempDir.filePath(QString::number(result.Entries.size()) + QStringLiteral(".db"));
    TDeflatedFile deflated;
    try {
        CopyDatabaseFile(fileName, copy);
        deflated = deflateFile(copy, copy + QStringLiteral(".deflate"), ZipBackupDeflateLevel);
        // Only the deflated file is needed from here on; the full copies would otherwise pile up
        // in the temporary folder.
        QFile::remove(copy);
    } catch (const std::exception& e) {
        QFile::remove(copy);
        addMessage(result,
                   QStringLiteral("Can not copy database file\r\n") + fileName + QStringLiteral("\r\n") +
                       ExceptionMessage(e),
                   zipFileCaption(), MB_ICONERROR);
        return;
    }
    // Outside the try block, so an archive error goes up to WriteZipBackup and ends the backup
    // instead of being noted as one bad database.
    zip.AddDeflated(entry, deflated, QFileInfo(fileName).lastModified());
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
    QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so only error() tells a short read from a
    // complete one.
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
    // Links to folders are not followed; one that points to a parent folder would make the
    // recursion endless.
    const QFileInfoList subFolders = dir.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& d : subFolders)
        addFolderFiles(entries, workDir, d.absoluteFilePath(), ext);
}
}

QByteArray MakePathInfo(const QString& workDir, const QString& logDir)
{
    QString text = QStringLiteral("WorkDir=") + workDir;
    if (!logDir.isEmpty())
        text += QStringLiteral("\r\nLog=") + logDir;
    // The ANSI bytes are used only if they turn back into the same text; one folder name with a
    // character they cannot hold makes the whole text UTF-8.
    const QByteArray ansi = StringToAnsi(text);
    return AnsiToString(ansi) == text ? ansi : text.toUtf8();
}

void AddFolderFilesToZip(QStringList& entries, const QString& workDir, const QString& folder, const QString& ext)
{
    // A missing folder adds nothing and is not reported. The entries are relative to workDir, such
    // as INI/kavro.ini.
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
        // A bare contest.kvr2 becomes Log/contest.kvr2 of the work folder, Old/a.kvr2 is taken
        // from the work folder itself, and an absolute path stays as it is.
        if (!database.contains(QLatin1Char('/')))
            database = JoinPath(logFolder, database);
        database = QDir::cleanPath(QDir(workDir).absoluteFilePath(database));
    }
    if (params.OnProgress)
        params.OnProgress(QStringLiteral("Begin create ZIP-file: ") + params.ArchivePath);

    try {
        // The database copies stay until the archive is closed.
        ForceFolder(workDir + QStringLiteral("Temp"));
        // Declared before the writer, so it is destroyed after it: the folder outlasts the sources
        // that read from it.
        QTemporaryDir tempDir(workDir + QStringLiteral("Temp/ZipBackup-XXXXXX"));
        if (!tempDir.isValid())
            throw EZrException(QStringLiteral("Can not create a folder in ") + workDir + QStringLiteral("Temp"));
        TZipWriter zip(params.ArchivePath);

        QStringList logFiles;
        const QFileInfoList logEntries =
            QDir(logFolder).entryInfoList({QStringLiteral("*.kvr2")}, QDir::Files | QDir::Hidden, QDir::Name);
        // Empty files are passed over without a message.
        for (const QFileInfo& f : logEntries)
            if (f.size() > 0)
                logFiles << f.fileName();

        // A log that is not one of the Log/*.kvr2 files goes in at the root,
        // with its folder in the path information.
        QString logDir;
        const QFileInfo databaseInfo(database);
        // Mirrors the *.kvr2 search above, so an open log already in that list is not packed a
        // second time at the root.
        const bool databaseInLog = databaseInfo.suffix().compare(QLatin1String("kvr2"), Qt::CaseInsensitive) == 0 &&
                                   sameFolder(databaseInfo.absolutePath(), logFolder);
        if (!database.isEmpty() && !databaseInLog) {
            logDir = withTrailingSlash(databaseInfo.absolutePath());
            // The entry takes the base name and the ending kvr2: /data/my.log.db is stored as
            // my.log.kvr2.
            addDatabase(zip, result, tempDir, databaseInfo.completeBaseName() + QStringLiteral(".kvr2"), database);
        }
        // Written only now because logDir is settled just above; it stays empty for a log inside
        // Log/.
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
        // Set only after Close, which reads the sources and produces the file.
        result.Written = true;
    } catch (const std::exception& e) {
        // The archive was not completed, so no entry may be reported as saved.
        result.Entries.clear();
        addMessage(result,
                   QStringLiteral("ClassName = ") + DemangledTypeName(typeid(e)) + QStringLiteral("\r\n") +
                       ExceptionMessage(e),
                   zipFileCaption(), MB_ICONERROR);
    }
    return result;
}

bool CreateZipBackup(const TZipBackupParams& params)
{
    const TZipBackupResult result = WriteZipBackup(params);
    for (const TZipBackupMessage& m : result.Messages)
        MSG(m.Text, m.Caption, m.Flags);
    // Messages and success are separate: when one file was left out but the archive was written,
    // the box appears and the result is still true.
    return result.Written;
}

QString ZipBackupArchivePath(const QString& folder, const QString& logName, bool keepPrevious)
{
    const QString prefix = JoinPath(folder, logName);
    // The fixed name, such as /backup/Log1_Backup.zip, is the same each time, so the next backup
    // aims at the path of the previous one.
    if (!keepPrevious)
        return prefix + QStringLiteral("_Backup.zip");
    return MakeDatedFileName(prefix + QStringLiteral("_"), QStringLiteral(".zip"), true) + QStringLiteral(".zip");
}
