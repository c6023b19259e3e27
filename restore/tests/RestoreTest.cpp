/*
 * Tests the path record parser, the archive reader and the restore window against zip files built
 * on the spot in temporary folders. Small archives are made from literal entries, large ones from
 * a generator of zeros, so sizes can be tried without big buffers. Archive tests call Extract
 * directly and then look at the files and the error text; window tests drive the form through its
 * file name, rows and buttons and compare the recorded messages. Some tests change process-wide
 * state, such as the free-space query, the file-size limit or an environment variable, and put it
 * back afterwards.
 */
#include "restore/BackupArchive.h"
#include "restore/window/MainForm.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <zip.h>

namespace {
// Writes a zip with the given entries (name, bytes) in this order.
void MakeZip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // libzip copies the data at close; keep the buffers alive until then.
        auto* copy = new QByteArray(bytes);
        // The final 0 tells libzip not to free the buffer, so the QByteArray stays its owner.
        zip_source_t* src = zip_source_buffer(z, copy->constData(), static_cast<zip_uint64_t>(copy->size()), 0);
        // The name is stored as given, which is how archives with names such as "../x" or
        // "INI\kavro.ini" come about.
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
        // Static, so that the buffers outlive both the loop and zip_close below; they are released
        // when the program ends.
        static std::vector<std::unique_ptr<QByteArray>> keep;
        keep.emplace_back(copy);
    }
    // Sources are read and compressed only at this point, so a source that fails shows up in this
    // result.
    ASSERT_EQ(zip_close(z), 0);
}

// Adds an entry of `size` zero bytes, produced as libzip asks for them, so
// that neither the test nor libzip holds the entry in memory.
void AddZeros(zip_t* z, const char* name, zip_uint64_t size)
{
    // State of one source: Size is the length promised to libzip, Pos the number of zeros handed
    // out so far. Pos never passes Size.
    struct TZeros {
        zip_uint64_t Size;
        zip_uint64_t Pos = 0;
    };
    // The lambda captures nothing, so it converts to the plain function pointer libzip takes; its
    // state arrives through the first argument.
    auto callback = [](void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto* zs = static_cast<TZeros*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Starting over on each open lets the source be read more than once, with the full
            // Size every time.
            zs->Pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // With 10 bytes left and len 8192, n is 10; the next call returns 0, which libzip
            // takes as the end of the data.
            const zip_uint64_t n = std::min(len, zs->Size - zs->Pos);
            std::memset(data, 0, n);
            zs->Pos += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zs->Size;
            st->mtime = 0;
            // zip_stat_init cleared the flags, so size and time count as known only because they
            // are flagged here.
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            // This command answers with the number of bytes filled in, not with 0 as open and
            // close do.
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_FREE:
            delete zs;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        default:
            return -1;
        }
    };
    // The source owns the TZeros from here on and deletes it through the FREE command, so nothing
    // else may delete it.
    zip_source_t* src = zip_source_function(z, callback, new TZeros{size});
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << name;
    // Level 1 still shrinks a run of zeros to a small fraction; the test with the 256 MiB entry
    // counts on an archive below 2 MiB.
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1), 0);  // fast
}

// Writes a zip holding `pathInfo` (when not empty) and one entry of zeros.
void MakeZerosZip(const QString& path, const QByteArray& pathInfo, const char* name, zip_uint64_t size)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    if (!pathInfo.isEmpty()) {
        // The bytes are not copied here. They belong to the caller and are still alive at
        // zip_close, since both happen within this call.
        zip_source_t* src = zip_source_buffer(z, pathInfo.constData(), static_cast<zip_uint64_t>(pathInfo.size()), 0);
        ASSERT_GE(zip_file_add(z, "PathInfo.ini", src, ZIP_FL_ENC_UTF_8), 0);
    }
    AddZeros(z, name, size);
    ASSERT_EQ(zip_close(z), 0);
}

// A value of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
int64_t StatusKiB(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // A line looks like "VmHWM:    1234 kB". Comparing with the colon keeps a key from matching a
    // longer one that starts the same; stoll skips the blanks and stops before the unit, giving
    // 1234.
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::stoll(line.substr(key.size() + 1));
    return -1;
}

// Returns "<missing>" for a file that cannot be opened, so that a comparison does not take an
// absent file for an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}

// Puts CR LF, LF and a lone CR between the two lines. A break after the last line must not end up
// in the folder, a record without a Log line leaves LogDir empty, and a Windows folder keeps its
// backslashes.
TEST(PathInfo, OneAndTwoLinesWithEveryLineBreak)
{
    struct Case {
        QByteArray bytes;
        const char* work;
        const char* log;
    };
    const Case cases[] = {
        {"WorkDir=/home/op/Kavro/", "/home/op/Kavro/", ""},
        {"WorkDir=/home/op/Kavro/\r\n", "/home/op/Kavro/", ""},
        {"WorkDir=/d/\r\nLog=/logs/", "/d/", "/logs/"},
        {"WorkDir=/d/\nLog=/logs/\n", "/d/", "/logs/"},
        {"WorkDir=/d/\rLog=/logs/", "/d/", "/logs/"},
        {"WorkDir=C:\\Kavro\\\r\nLog=D:\\Logs\\", "C:\\Kavro\\", "D:\\Logs\\"},
    };
    for (const Case& c : cases) {
        TPathInfo p = ParsePathInfo(c.bytes);
        EXPECT_TRUE(p.Found);
        EXPECT_EQ(p.WorkDir, QString::fromLatin1(c.work)) << c.bytes.constData();
        EXPECT_EQ(p.LogDir, QString::fromLatin1(c.log)) << c.bytes.constData();
    }
}

TEST(PathInfo, Utf8WhenValidElseAnsiCodePage)
{
    // Folders outside the ANSI code page are written as UTF-8; the others,
    // Cyrillic under windows-1251 here, one byte a letter.
    struct Case {
        QByteArray bytes;
        const char* work;  // UTF-8 source text
        const char* log;
    };
    // In the second case C4 would open a two-byte UTF-8 sequence, but E0 cannot continue one. The
    // bytes are therefore not valid UTF-8 and are read as windows-1251, where C4 is "Д" and E0 is
    // "а". The last case is pure ASCII and reads the same either way.
    const Case cases[] = {
        {QByteArray("WorkDir=/home/\xCE\x9A\xCE\xAC\xCE\xB2\xCF\x81\xCE\xBF/\r\nLog=/mnt/\xE6\x97\xA5/"), "/home/Κάβρο/", "/mnt/日/"},
        {QByteArray("WorkDir=/home/\xC4\xE0\xED\xED\xFB\xE5/"), "/home/Данные/", ""},
        {QByteArray("WorkDir=/home/op/\r\nLog=/logs/"), "/home/op/", "/logs/"},
    };
    for (const Case& c : cases) {
        TPathInfo p = ParsePathInfo(c.bytes);
        EXPECT_EQ(p.WorkDir, QString::fromUtf8(c.work)) << c.work;
        EXPECT_EQ(p.LogDir, QString::fromUtf8(c.log)) << c.work;
    }
}

TEST(BackupArchive, RefusesEntriesThatLeaveTheFolder)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
    MakeZip(zipPath, {{"../x", "evil"}, {"/etc/kavro-test", "evil"}, {"a/../../y", "evil"}, {"INI\\kavro.ini", "ok"}});
    TBackupArchive a;
    ASSERT_TRUE(a.Open(zipPath));
    // One level below the temporary folder, so that "../x" would appear as x in that folder, where
    // the check below looks for it.
    const QString target = dir.filePath(QStringLiteral("restore"));
    QString error;
    // The third name goes down one folder and up two, so it would end beside the target although
    // it starts inside it.
    for (const char* bad : {"../x", "/etc/kavro-test", "a/../../y"}) {
        EXPECT_FALSE(a.Extract(QString::fromLatin1(bad), target, error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/kavro-test")));
    // A backslash separates folders.
    EXPECT_TRUE(a.Extract(QStringLiteral("INI\\kavro.ini"), target, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(target + QStringLiteral("/INI/kavro.ini")), QByteArray("ok"));
}

TEST(BackupArchive, LargeEntryIsStreamedWithSmallPeakMemory)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("big.zip"));
    // 268,435,456 bytes, eight times the growth of 32 MiB allowed below, so holding the whole
    // entry in memory could not pass.
    const zip_uint64_t size = 256u << 20;
    MakeZerosZip(zipPath, {}, "Log/big.kvr2", size);
    ASSERT_LT(QFileInfo(zipPath).size(), 2 << 20);  // highly compressible
    TBackupArchive a;
    ASSERT_TRUE(a.Open(zipPath));
    const QString target = dir.filePath(QStringLiteral("restore"));
    // Reset the peak to the present resident size where the kernel allows it;
    // where not, the earlier peak of this small test program stands, which is
    // still far below the entry's size.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // VmHWM is a high-water mark: it keeps the peak even after memory is given back, so a second
    // reading after Extract still shows what was used in between.
    const int64_t before = StatusKiB("VmHWM");
    ASSERT_GT(before, 0);
    QString error;
    ASSERT_TRUE(a.Extract(QStringLiteral("Log/big.kvr2"), target, error)) << error.toStdString();
    const int64_t growth = StatusKiB("VmHWM") - before;
    EXPECT_LT(growth, 32 * 1024) << "peak grew by " << growth << " KiB";
    const QString file = target + QStringLiteral("/Log/big.kvr2");
    EXPECT_EQ(QFileInfo(file).size(), static_cast<qint64>(size));
    // Spot checks: the file holds zeros at its start, middle and end.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last offset, 268,431,360, leaves exactly 4096 bytes, so a file that ends early gives a
    // short read and fails the comparison.
    for (qint64 at : {qint64(0), qint64(size / 2), qint64(size - 4096)}) {
        ASSERT_TRUE(f.seek(at));
        EXPECT_EQ(f.read(4096), QByteArray(4096, '\0')) << at;
    }
}

// Lists every file and folder below `folder`, links included.
QStringList TreeOf(const QString& folder)
{
    QStringList found;
    // Hidden brings in names with a leading dot and System brings in dangling links, so leftovers
    // of either kind are seen. Links to folders are listed but not entered, which matters for a
    // link that points to its own parent.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order; sorting makes two listings comparable with ==.
    found.sort();
    return found;
}

TEST(BackupArchive, EntryThatOverrunsItsSizeOrTheDiskLeavesNoFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("restore"));
    QString error;
    {
        // An entry that declares 1000 bytes and inflates to 1 MiB.
        const QString zipPath = dir.filePath(QStringLiteral("liar.zip"));
        MakeZerosZip(zipPath, {}, "DATA/x.bin", 1 << 20);
        QFile f(zipPath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Overwrites the four size bytes in the first header with the given signature. The archive
        // has a single entry, so the first match is the header wanted. Replacing four bytes by
        // four keeps all other offsets valid.
        auto patchSize = [&](const QByteArray& signature, int sizeOffset) {
            const qsizetype at = bytes.indexOf(signature);
            ASSERT_GE(at, 0);
            const char declared[4] = {char(0xE8), char(0x03), 0, 0};  // 1000, little-endian
            bytes.replace(at + sizeOffset, 4, declared, 4);
        };
        // The uncompressed size lies at byte 22 of a local header and at byte 24 of a central one,
        // which has one more two-byte field in front. Both are patched, so the archive declares
        // 1000 bytes in either place.
        patchSize(QByteArray("PK\x03\x04", 4), 22);  // local header
        patchSize(QByteArray("PK\x01\x02", 4), 24);  // central directory
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(bytes), bytes.size());
        // Closing flushes the patched bytes to disk before the archive is opened from there.
        f.close();
        TBackupArchive a;
        ASSERT_TRUE(a.Open(zipPath));
        EXPECT_FALSE(a.Extract(QStringLiteral("DATA/x.bin"), target, error));
        EXPECT_FALSE(error.isEmpty());
        // The sub-folder made for the entry may stay, but neither the file nor a temporary one
        // beside it.
        EXPECT_EQ(TreeOf(target), QStringList{QStringLiteral("DATA")});
    }
    {
        // The disk fills while the entry is written: the file-size limit
        // makes the write fail as a full disk would.
        const QString zipPath = dir.filePath(QStringLiteral("big.zip"));
        MakeZerosZip(zipPath, {}, "Log/big.kvr2", 4 << 20);
        TBackupArchive a;
        ASSERT_TRUE(a.Open(zipPath));
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that Extract can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again without privileges. At
        // 1 MiB, the 4 MiB entry fails after a quarter of its data.
        small.rlim_cur = 1 << 20;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked later, so that limit and handler are back before a check
        // can write output.
        const bool ok = a.Extract(QStringLiteral("Log/big.kvr2"), target, error);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        // DATA is left from the first block, which used the same target.
        EXPECT_EQ(TreeOf(target), (QStringList{QStringLiteral("DATA"), QStringLiteral("Log")}));
    }
}

TEST(BackupArchive, LinksInTheRestoreFolderAreNotFollowedOut)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("restore"));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/INI")));
    ASSERT_TRUE(QDir().mkpath(outside));
    {
        QFile keep(outside + QStringLiteral("/kavro.ini"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("outside");
    }
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/DATA")));  // absolute
    // A relative link is resolved from the folder that holds it, so Log leads to the temporary
    // folder itself and Log/main.kvr2 would land there as main.kvr2.
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), target + QStringLiteral("/Log")));  // relative, to the parent
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/kavro.ini"), target + QStringLiteral("/INI/kavro.ini")));
    const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
    // The name with a trailing slash is a folder entry; it would have to be made inside
    // `elsewhere`, so folders are tested as well as files.
    MakeZip(zipPath, {{"DATA/DataBase.mdb", "db"}, {"DATA/sub/", ""}, {"Log/main.kvr2", "log"}, {"INI/kavro.ini", "ini"}});
    // Both listings are taken after the links and the zip exist, so a later difference can come
    // only from the extraction.
    const QStringList outsideBefore = TreeOf(outside);
    const QStringList allBefore = TreeOf(dir.path());
    TBackupArchive a;
    ASSERT_TRUE(a.Open(zipPath));
    QString error;
    for (const char* name : {"DATA/DataBase.mdb", "DATA/sub/", "Log/main.kvr2"}) {
        EXPECT_FALSE(a.Extract(QString::fromLatin1(name), target, error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    // A link in the place of the file itself is replaced, not written through.
    EXPECT_TRUE(a.Extract(QStringLiteral("INI/kavro.ini"), target, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(outside + QStringLiteral("/kavro.ini")), QByteArray("outside"));
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/INI/kavro.ini")).isSymLink());
    EXPECT_EQ(ReadFile(target + QStringLiteral("/INI/kavro.ini")), QByteArray("ini"));
    EXPECT_EQ(TreeOf(outside), outsideBefore);
    // The link INI/kavro.ini was already in the first listing, so the file that takes its place
    // under the same name does not change it.
    EXPECT_EQ(TreeOf(dir.path()), allBefore);  // nothing new anywhere
}

TEST(BackupArchive, ReplacedFileKeepsItsPermissions)
{
    // A settings file kept private stays private when the backup replaces it.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("restore"));
    const QString file = target + QStringLiteral("/INI/kavro.ini");
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/INI")));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Under a usual umask a newly created file is readable by others too, so a replacement that
    // lost the old mode would show.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
    MakeZip(zipPath, {{"INI/kavro.ini", "new"}});
    TBackupArchive a;
    ASSERT_TRUE(a.Open(zipPath));
    QString error;
    ASSERT_TRUE(a.Extract(QStringLiteral("INI/kavro.ini"), target, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(file), QByteArray("new"));
    // Qt reports the rights of the current user beside those of the owner; the test owns the file,
    // so both pairs are expected.
    EXPECT_EQ(QFile::permissions(file),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Also shows that no temporary file is left beside the replaced one.
    EXPECT_EQ(TreeOf(target), (QStringList{QStringLiteral("INI"), QStringLiteral("INI/kavro.ini")}));
}

// Gives each window test its own temporary folder and an empty message record. The record outlives
// a single test, so without the clearing the message counts would include those of earlier tests.
class DunmereTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRecordedMessages(); }
    QTemporaryDir FDir;
};

TEST_F(DunmereTest, RestoresTickedEntriesOnlyByteIdentical)
{
    const QString data = FDir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QByteArray big(300000, '\0');
    // 7919 is odd, so its multiples run through all 256 byte values before repeating: 0, 239, 222
    // and so on. Zero bytes, line ends and high bytes all occur, and a text conversion on the way
    // would show.
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) & 0xFF);
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"Log/main.kvr2", big},
                      {"PathInfo.ini", ("WorkDir=" + data).toUtf8()},
                      {"INI/kavro.ini", "[MainSetup]\r\n"},
                      {"DATA/DataBase.mdb", "db"}});
    TMainForm form;
    // Setting the text is enough to load the archive; the rows and folders are checked right after
    // it, with no button pressed.
    form.FileNameEdit->setText(zipPath);
    ASSERT_EQ(form.RowCount(), 3);
    EXPECT_EQ(form.RowName(0), QStringLiteral("Log/main.kvr2"));
    EXPECT_EQ(form.RowName(1), QStringLiteral("INI/kavro.ini"));
    EXPECT_EQ(form.WorkDir, data);
    EXPECT_TRUE(form.LogDir.isEmpty());
    EXPECT_EQ(form.RestorePathEdit->text(), data);  // one line: the working folder
    EXPECT_TRUE(form.RestoreButton->isEnabled());
    EXPECT_TRUE(RecordedMessages().empty());

    // Rows start ticked, so clearing this one leaves the other two to be restored.
    form.SetTicked(1, false);
    EXPECT_TRUE(form.RestoreTicked());
    EXPECT_EQ(ReadFile(data + QStringLiteral("Log/main.kvr2")), big);
    EXPECT_EQ(ReadFile(data + QStringLiteral("DATA/DataBase.mdb")), QByteArray("db"));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("INI/kavro.ini")));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // Only the end of the text is compared; what may stand before it is not fixed here.
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Archiv successfully restored")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Successfully!"));
}

TEST_F(DunmereTest, LogFolderLineSetsTheRestoreFolder)
{
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    // Neither folder has to exist, as nothing is restored. With both lines present, the log folder
    // is the one offered.
    MakeZip(zipPath, {{"PathInfo.ini", "WorkDir=/data/\r\nLog=/logs/"}, {"main.kvr2", "x"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    EXPECT_EQ(form.LogDir, QStringLiteral("/logs/"));
    EXPECT_EQ(form.RestorePathEdit->text(), QStringLiteral("/logs/"));
}

TEST_F(DunmereTest, NoPathInfoDisablesRestore)
{
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"a.txt", "a"}, {"b.txt", "b"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    EXPECT_EQ(form.RowCount(), 2);
    EXPECT_TRUE(form.RestorePathEdit->text().isEmpty());
    EXPECT_FALSE(form.RestoreButton->isEnabled());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(
        QStringLiteral("PathInfo not found in archiv!\r\nCan not auto-restore backup!")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    // Flags can hold button and other bits as well, so the icon is masked out before comparing.
    EXPECT_EQ(RecordedMessages()[0].Flags & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(DunmereTest, MissingFileEmptiesListAndKeepsButton)
{
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"PathInfo.ini", "WorkDir=/data/"}, {"a.txt", "a"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    ASSERT_TRUE(form.RestoreButton->isEnabled());
    form.FileNameEdit->setText(FDir.filePath(QStringLiteral("nothing.zip")));
    EXPECT_EQ(form.RowCount(), 0);
    EXPECT_TRUE(form.RestorePathEdit->text().isEmpty());
    // A name with no file behind it clears the rows and the folder without a message, while the
    // button keeps the state the first archive gave it.
    EXPECT_TRUE(form.RestoreButton->isEnabled());
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(DunmereTest, CorruptArchiveAndRefusedEntryAreReported)
{
    const QString bad = FDir.filePath(QStringLiteral("bad.zip"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and begins with a zip signature but has no central directory, so opening it
    // fails with a message, unlike a missing file.
    f.write("PK\x03\x04 this is not a zip file");
    f.close();
    TMainForm form;
    form.FileNameEdit->setText(bad);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error open archiv:\r\n") + bad));

    // Without this the message about bad.zip would be counted with the one from the restore below.
    ClearRecordedMessages();
    const QString data = FDir.filePath(QStringLiteral("data"));
    const QString zipPath = FDir.filePath(QStringLiteral("evil.zip"));
    // Entries are restored in archive order, so the refused one stands between one that is written
    // and one that must not be reached. It would land beside `data`, in the temporary folder.
    MakeZip(zipPath, {{"PathInfo.ini", ("WorkDir=" + data).toUtf8()}, {"ok.txt", "1"}, {"../escape.txt", "2"}, {"later.txt", "3"}});
    form.FileNameEdit->setText(zipPath);
    EXPECT_FALSE(form.RestoreTicked());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/ok.txt")));  // entries before the failure stay
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/later.txt")));  // the walk stops
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error restore file:\r\n../escape.txt")));
}

TEST_F(DunmereTest, ArchiveLargerThanTheFreeSpaceIsRefusedWithNothingWritten)
{
    const QString data = FDir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZerosZip(zipPath, ("WorkDir=" + data).toUtf8(), "Log/main.kvr2", 1 << 20);
    // The system query answers for a folder not made yet from its parent.
    EXPECT_GT(FreeSpace(data + QStringLiteral("Log/new")), 0);
    const int64_t freeBytes = 512 * 1024;
    QStringList asked;
    SetFreeSpaceQuery([&](const QString& folder) {
        asked << folder;
        return freeBytes;
    });
    // The query holds references to `asked` and `freeBytes`. This guard is declared after them and
    // so destroyed before them, removing the query even when an ASSERT leaves the test early.
    struct TRestoreQuery {
        ~TRestoreQuery() { SetFreeSpaceQuery({}); }
    } restoreQuery;
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    ASSERT_EQ(form.RowCount(), 1);
    EXPECT_FALSE(form.RestoreTicked());
    // Not even the restore folder is made: the space check comes before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(data));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral(
        "Not enough free space in %1 to restore the backup: 1048576 bytes needed, 524288 bytes free.").arg(data)))
        << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    EXPECT_EQ(RecordedMessages()[0].Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(asked.contains(data));

    // The entry alone is refused the same way, before anything is written.
    TBackupArchive a;
    ASSERT_TRUE(a.Open(zipPath));
    QString error;
    EXPECT_FALSE(a.Extract(QStringLiteral("Log/main.kvr2"), data, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Not enough free space in "))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data));

    // With room enough (exactly its size) it restores.
    SetFreeSpaceQuery([](const QString&) { return int64_t(1 << 20); });
    ClearRecordedMessages();
    // The refused attempt left the form's archive and ticks in place, so the restore can be
    // repeated without loading again.
    EXPECT_TRUE(form.RestoreTicked());
    EXPECT_EQ(QFileInfo(data + QStringLiteral("Log/main.kvr2")).size(), 1 << 20);
}

TEST_F(DunmereTest, OversizedPathInfoIsRefusedWithoutReadingIt)
{
    // Two short lines at most; a huge one is not read into memory.
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // 64 MiB is twice the growth allowed below, so reading the record whole would fail the check.
    AddZeros(z, "PathInfo.ini", 64u << 20);
    ASSERT_EQ(zip_close(z), 0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const int64_t before = StatusKiB("VmHWM");
    // Built after the first reading, so the memory of the window itself counts toward the limit
    // too.
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    const int64_t growth = StatusKiB("VmHWM") - before;
    EXPECT_LT(growth, 32 * 1024) << "peak grew by " << growth << " KiB";
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error open archiv:\r\n") + zipPath));
}

TEST_F(DunmereTest, UntickedEverythingRestoresNothingAndSucceeds)
{
    const QString data = FDir.filePath(QStringLiteral("data"));
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"PathInfo.ini", ("WorkDir=" + data).toUtf8()}, {"a.txt", "a"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    // Row 0 is a.txt, since the path record has no row; nothing is left ticked, and that still
    // counts as success.
    form.SetTicked(0, false);
    EXPECT_TRUE(form.RestoreTicked());
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/a.txt")));
}

TEST_F(DunmereTest, WindowShowsItsCaptions)
{
    TMainForm form;
    form.OnChooseFile = [](const QString&) { return QString(); };
    form.show();
    QImage shot = form.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kavro: Restore backup"));
    EXPECT_EQ(form.RestoreButton->text(), QStringLiteral("Restore"));
    EXPECT_EQ(form.ExitButton->text(), QStringLiteral("Exit"));
    // No archive has been read yet, so there is nothing to restore.
    EXPECT_FALSE(form.RestoreButton->isEnabled());
}

// "Open" starts where Kavro3 writes its zip backups: the archive folder of
// Kavro3's data folder (its default the data folder's INI), before any
// archive was read; never the current folder.
TEST_F(DunmereTest, OpenStartsInTheFolderKavro3WritesItsBackupsTo)
{
    const QString home = FDir.filePath(QStringLiteral("share"));
    // A null result means the variable was not set, which differs from set but empty; the end of
    // the test needs this to unset it or write it back.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.toUtf8());
    TMainForm form;
    QStringList starts;
    // An empty answer means no file was chosen, so no archive is loaded and the second click
    // starts from the same state.
    form.OnChooseFile = [&](const QString& start) {
        starts << QDir::cleanPath(start);
        return QString();
    };
    form.OpenButton->click();
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Kavro/INI")));
    {
        TZrIniFile ini(home + QStringLiteral("/Kavro/INI/kavro.ini"));
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), FDir.filePath(QStringLiteral("Архив")));
        ini.SaveAnyWay();
    }
    // The form was built before the settings file existed, so the second start folder shows that
    // the setting is read at the click.
    form.OpenButton->click();
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(starts, (QStringList{home + QStringLiteral("/Kavro/INI"), FDir.filePath(QStringLiteral("Архив"))}));
}
