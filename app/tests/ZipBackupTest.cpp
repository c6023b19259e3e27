/*
 * Builds small data folders on disk, backs them up with WriteZipBackup or CreateZipBackup, and
 * checks the resulting archive. The helpers at the top write the logs and settings, then read the
 * archive back through libzip directly, so the writer is not judged by its own code. Log databases
 * are compared by their rows, settings and forms by their bytes. The last two tests pass the
 * archive on to TBackupArchive, the restore side, and compare what it extracts with the source.
 * Tests that depend on the ANSI code page set it through a guard object, because it is state
 * shared by the whole process.
 */
#include "app/commands/ZipBackup.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestSupport.h"
#include "restore/BackupArchive.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {
// Creates missing parent folders and replaces a file that exists. A failed ASSERT here leaves only
// this helper, and the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The marker text keeps a missing file apart from an empty one, which gives an empty array.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct TQso {
    QString Call;
    QString Name;
    int Freq;
};

// The order matters to callers: mid(0, 1) takes just the first contact and mid(1) the last two,
// which gives logs that can be told apart. The names use three scripts, so a wrong text conversion
// shows up in the rows.
const QList<TQso>& SampleQsos()
{
    static const QList<TQso> qsos = {
        {QStringLiteral("UA3ABC"), QStringLiteral("Сергей"), 14025},
        {QStringLiteral("SV1XYZ"), QStringLiteral("Γιώργος"), 7012},
        {QStringLiteral("JA1QRZ"), QStringLiteral("太郎"), 21074},
    };
    return qsos;
}

// A log database with one table "Log" through the database layer.
void MakeLog(const QString& path, const QList<TQso>& qsos)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    CreateAccessDatabase(path, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TZrConnection c;
    c.Open(path);
    // The counter numbers the rows as they are inserted, and LogRows sorts by it, so rows come
    // back in the order of the list.
    c.Execute(QStringLiteral("CREATE TABLE Log (ID COUNTER PRIMARY KEY, CALL VARCHAR(20), NAME VARCHAR(255), FREQ INTEGER)"));
    // One transaction around the inserts avoids a commit per row, which matters for the test that
    // writes 20000 of them.
    c.BeginTrans();
    for (const TQso& q : qsos)
        c.Execute(QStringLiteral("INSERT INTO Log (CALL, NAME, FREQ) VALUES (:C, :N, :F)"),
                  {{QStringLiteral("C"), q.Call}, {QStringLiteral("N"), q.Name}, {QStringLiteral("F"), q.Freq}});
    c.CommitTrans();
}

// Gives one text per contact, for example "UA3ABC|Сергей|14025". ExpectedRows builds the same form
// from the source list, so the two must change together.
QStringList LogRows(const QString& path)
{
    TZrConnection c;
    c.Open(path);
    TZrQuery q(c);
    q.SetSQL(QStringLiteral("SELECT CALL, NAME, FREQ FROM Log ORDER BY ID"));
    q.Exec();
    QStringList rows;
    while (q.Next())
        rows << q.Value(0).toString() + u'|' + q.Value(1).toString() + u'|' + q.Value(2).toString();
    return rows;
}

QStringList ExpectedRows(const QList<TQso>& qsos)
{
    QStringList rows;
    for (const TQso& q : qsos)
        rows << q.Call + u'|' + q.Name + u'|' + QString::number(q.Freq);
    return rows;
}

// Method is the compression method number as libzip reports it, to be compared with constants such
// as ZIP_CM_DEFLATE.
struct TRawEntry {
    QString Name;
    int Method;
};

// The archive as libzip reads it, names as stored.
std::vector<TRawEntry> RawEntries(const QString& zipPath)
{
    std::vector<TRawEntry> entries;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    // An archive that cannot be opened gives an empty list, so a comparison with expected names
    // fails instead of crashing.
    if (!z)
        return entries;
    // Reading by index keeps the order in which the archive lists its entries, which several tests
    // check.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        // The name belongs to the open archive, so it is copied into a QString before zip_discard
        // frees it.
        entries.push_back({QString::fromUtf8(st.name), st.comp_method});
    }
    zip_discard(z);
    return entries;
}

// Returns the unpacked content of one entry. The two marker texts tell an archive that did not
// open from an entry that is not there, and both differ from an empty entry.
QByteArray EntryBytes(const QString& zipPath, const QString& entry)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!z)
        return "<no archive>";
    QByteArray out("<no entry>");
    zip_stat_t st;
    if (zip_stat(z, entry.toUtf8().constData(), 0, &st) == 0) {
        // st.size is the unpacked size, so the buffer holds the whole entry and one read is
        // enough.
        out = QByteArray(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen(z, entry.toUtf8().constData(), 0);
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    // Closes the archive without writing anything back, which suits one that was only read.
    zip_discard(z);
    return out;
}

QStringList Names(const std::vector<TRawEntry>& entries)
{
    QStringList names;
    for (const TRawEntry& e : entries)
        names << e.Name;
    return names;
}

// A data folder with something of every kind the backup takes or leaves.
void MakeDataFolder(const QString& dir)
{
    // Main is made before Contest, yet the archive is expected to list Contest first, so the
    // expected order does not simply follow creation.
    MakeLog(dir + QStringLiteral("/Log/Main.kvr2"), SampleQsos());
    MakeLog(dir + QStringLiteral("/Log/Contest.kvr2"), SampleQsos().mid(0, 1));
    WriteBytes(dir + QStringLiteral("/Log/Empty.kvr2"), {});
    WriteBytes(dir + QStringLiteral("/Log/notes.txt"), "not a log");
    // A database with a table but no rows. Unlike the 0-byte Empty.kvr2 it is a real database
    // file, and it is expected in the archive.
    MakeLog(dir + QStringLiteral("/DATA/UserDataBase.mdb"), {});
    WriteBytes(dir + QStringLiteral("/DATA/DataBase.mdb"), "reference data, not archived");
    WriteBytes(dir + QStringLiteral("/INI/kavro.ini"), "[MainSetup]\r\nDataBaseName=Main.kvr2\r\n");
    WriteBytes(dir + QStringLiteral("/INI/profile.ini"), "[Profile]\r\n");
    WriteBytes(dir + QStringLiteral("/INI/Programs.lst"), "list");
    WriteBytes(dir + QStringLiteral("/INI/readme.txt"), "left out");
    WriteBytes(dir + QStringLiteral("/INI/CAT/Hamlib.ini"), "[Rig]\r\n");
    WriteBytes(dir + QStringLiteral("/INI/SpotServer/Filter.lst"), "f");
    WriteBytes(dir + QStringLiteral("/INI/Views/GeneralViews/Contest/kavro_view.ini"), "[View]\r\n");
    WriteBytes(dir + QStringLiteral("/Filters/Band.INI"), "upper-case extension");
    WriteBytes(dir + QStringLiteral("/Forms/ConvertToText.frm"), "form");
    // This also creates the Temp folder. Tests that look there for leftover copies list only
    // sub-folders, so this plain file does not disturb them.
    WriteBytes(dir + QStringLiteral("/Temp/leftover.ini"), "left out");
}

// Fills only the fields every backup here needs; a test sets OnProgress or MoveOldAside itself.
// The database may be a full path or a bare file name, which is looked for in Log/ of the data
// folder.
TZipBackupParams Params(const QString& archive, const QString& workDir, const QString& database)
{
    TZipBackupParams p;
    p.ArchivePath = archive;
    p.WorkDir = workDir;
    p.LogDatabasePath = database;
    return p;
}

// Joins the messages for failure output, so a failed check shows what the backup reported.
QString MessageTexts(const TZipBackupResult& r)
{
    QString s;
    for (const TZipBackupMessage& m : r.Messages)
        s += m.Caption + QStringLiteral(": ") + m.Text + u'\n';
    return s;
}

// Sets the ANSI code page for one test.
class TAnsiPage {
public:
    // The old page is saved in the initialiser, before the body sets the new one. The destructor
    // puts it back even when an ASSERT leaves the test early.
    explicit TAnsiPage(const QByteArray& page) : FOld(AnsiCodePage()) { SetAnsiCodePage(page); }
    ~TAnsiPage() { SetAnsiCodePage(FOld); }

private:
    QByteArray FOld;
};
}

TEST(ZipBackup, EntriesInOrderDeflatedWithSlashSeparators)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    // The "backup" folder does not exist yet, so this run also needs the writer to create it.
    const QString archive = tmp.filePath(QStringLiteral("backup/Main_Backup.zip"));
    QStringList progress;
    TZipBackupParams p = Params(archive, data, data + QStringLiteral("/Log/Main.kvr2"));
    p.OnProgress = [&](const QString& text) { progress << text; };
    const TZipBackupResult r = WriteZipBackup(p);
    ASSERT_TRUE(r.Written) << MessageTexts(r).toStdString();
    EXPECT_TRUE(r.Messages.isEmpty()) << MessageTexts(r).toStdString();
    // Within INI the .ini files of the whole tree come before the .lst files, which is why
    // INI/CAT/Hamlib.ini stands ahead of INI/Programs.lst. DataBase.mdb, readme.txt and everything
    // in Temp must be absent.
    const QStringList expected = {
        QStringLiteral("PathInfo.ini"),
        QStringLiteral("Log/Contest.kvr2"),  // Empty.kvr2 (0 bytes) and notes.txt left out
        QStringLiteral("Log/Main.kvr2"),
        QStringLiteral("DATA/UserDataBase.mdb"),
        QStringLiteral("INI/kavro.ini"),  // a folder's own files first, then its sub-folders
        QStringLiteral("INI/profile.ini"),
        QStringLiteral("INI/CAT/Hamlib.ini"),
        QStringLiteral("INI/Views/GeneralViews/Contest/kavro_view.ini"),
        QStringLiteral("INI/Programs.lst"),
        QStringLiteral("INI/SpotServer/Filter.lst"),
        QStringLiteral("Filters/Band.INI"),
        QStringLiteral("Forms/ConvertToText.frm"),
    };
    const auto raw = RawEntries(archive);
    EXPECT_EQ(Names(raw), expected);
    // The reported list must agree with what libzip found in the file, in the same order.
    EXPECT_EQ(r.Entries, expected);
    for (const TRawEntry& e : raw)
        EXPECT_EQ(e.Method, ZIP_CM_DEFLATE) << e.Name.toStdString();
    // One line, the folder with one trailing "/", no line break.
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("PathInfo.ini")),
              QByteArray("WorkDir=") + QFile::encodeName(QDir(data).absolutePath()) + '/');
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("INI/kavro.ini")), ReadBytes(data + QStringLiteral("/INI/kavro.ini")));
    EXPECT_EQ(progress, QStringList{QStringLiteral("Begin create ZIP-file: ") + archive});
    // The online copies are gone with the archive written.
    EXPECT_TRUE(QDir(data + QStringLiteral("/Temp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ZipBackup, PathInfoBytesAnsiOrUtf8)
{
    // The expected bytes below hold only for this page, so it is set here instead of relying on
    // the machine's own.
    TAnsiPage page("windows-1251");
    struct Case {
        const char* work;  // UTF-8 source text
        const char* log;
        QByteArray bytes;  // the entry, written out by hand
    };
    // The lines are joined by CR LF with none at the end, and an empty log folder gives no "Log="
    // line. "Данные" has six letters: six bytes in windows-1251, but twelve in the last case,
    // where the other folder forces UTF-8.
    const Case cases[] = {
        {"/home/op/Kavro/", "", QByteArray("WorkDir=/home/op/Kavro/")},
        {"/home/op/Kavro/", "/mnt/logs/", QByteArray("WorkDir=/home/op/Kavro/\r\nLog=/mnt/logs/")},
        // Cyrillic is in windows-1251: one byte a letter.
        {"/home/op/Данные/", "", QByteArray("WorkDir=/home/op/\xC4\xE0\xED\xED\xFB\xE5/")},
        // Greek is not: the whole entry goes as UTF-8.
        {"/home/op/Κάβρο/", "", QByteArray("WorkDir=/home/op/\xCE\x9A\xCE\xAC\xCE\xB2\xCF\x81\xCE\xBF/")},
        // One folder outside the page makes both lines UTF-8.
        {"/home/op/Данные/", "/mnt/日誌/",
         QByteArray("WorkDir=/home/op/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5/\r\nLog=/mnt/\xE6\x97\xA5\xE8\xAA\x8C/")},
    };
    for (const Case& c : cases) {
        const QString work = QString::fromUtf8(c.work);
        const QString log = QString::fromUtf8(c.log);
        EXPECT_EQ(MakePathInfo(work, log), c.bytes) << c.work << " " << c.log;
        // The parser gets only the bytes and is not told their encoding, so it must recover both
        // folders from the content alone.
        const TPathInfo read = ParsePathInfo(c.bytes);
        EXPECT_EQ(read.WorkDir, work);
        EXPECT_EQ(read.LogDir, log);
    }
}

TEST(ZipBackup, LogOutsideTheLogFolderGoesAtTheRoot)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    struct Case {
        QString database;
        QString rootEntry;
        QString logDir;  // "Log=" line, empty for none
    };
    // The space in the path checks that it is stored as it is, without quoting or escaping.
    const QString elsewhere = tmp.filePath(QStringLiteral("other disk/Logs"));
    const Case cases[] = {
        {QStringLiteral("Main.kvr2"), QString(), QString()},  // a bare name lies in Log/
        {elsewhere + QStringLiteral("/Field Day.kvr2"), QStringLiteral("Field Day.kvr2"), elsewhere + u'/'},
        // Inside the data folder but not in Log/: it would be in no entry otherwise.
        {data + QStringLiteral("/Old/2019.kvr2"), QStringLiteral("2019.kvr2"), data + QStringLiteral("/Old/")},
        // In Log/ under another extension: stored with ".kvr2".
        {data + QStringLiteral("/Log/Club.mdb"), QStringLiteral("Club.kvr2"), data + QStringLiteral("/Log/")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The bare name refers to Main.kvr2, which MakeDataFolder has already made. Only the cases
        // with a full path need a log of their own.
        if (c.database.contains(u'/'))
            MakeLog(c.database, SampleQsos());
        const QString archive = tmp.filePath(QStringLiteral("b%1.zip").arg(++n));
        // The data folder is passed with a trailing slash here and without one in other tests.
        // Both must give exactly one slash in PathInfo.ini.
        const TZipBackupResult r = WriteZipBackup(Params(archive, data + u'/', c.database));
        ASSERT_TRUE(r.Written) << MessageTexts(r).toStdString();
        EXPECT_TRUE(r.Messages.isEmpty()) << MessageTexts(r).toStdString();
        QByteArray pathInfo = QByteArray("WorkDir=") + QFile::encodeName(data) + '/';
        if (!c.logDir.isEmpty())
            pathInfo += QByteArray("\r\nLog=") + QFile::encodeName(c.logDir);
        EXPECT_EQ(EntryBytes(archive, QStringLiteral("PathInfo.ini")), pathInfo) << c.database.toStdString();
        const QStringList names = Names(RawEntries(archive));
        if (c.rootEntry.isEmpty()) {
            EXPECT_EQ(names.value(0), QStringLiteral("PathInfo.ini"));
        } else {
            // A log stored at the root comes even before PathInfo.ini. Without such a log,
            // PathInfo.ini is the first entry.
            EXPECT_EQ(names.mid(0, 2), (QStringList{c.rootEntry, QStringLiteral("PathInfo.ini")}));
            EXPECT_EQ(names.count(c.rootEntry), 1);
        }
    }
}

TEST(ZipBackup, OpenLogIsArchivedFromAnOnlineCopy)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    const QString log = data + QStringLiteral("/Log/Main.kvr2");
    // Kavro3 holds the log open: committed rows still in the write-ahead
    // log, and a writer in the middle of a transaction.
    TZrConnection owner;
    // The connection stays open through the backup. SQLite normally folds the write-ahead log into
    // the main file when the last connection closes, and the case under test would vanish.
    owner.Open(log);
    owner.Execute(QStringLiteral("INSERT INTO Log (CALL, NAME, FREQ) VALUES ('DL1AAA', 'Jörg', 3510)"));
    // A non-empty "-wal" file shows that changes still lie outside the main file, where a plain
    // copy of Main.kvr2 could miss them.
    ASSERT_GT(QFileInfo(log + QStringLiteral("-wal")).size(), 0);
    TZrConnection writer;
    writer.Open(log);
    writer.BeginTrans();
    // Left uncommitted while the backup runs: the row must not reach the archive, and the open
    // transaction must not stop the copy.
    writer.Execute(QStringLiteral("INSERT INTO Log (CALL, NAME, FREQ) VALUES ('UNCOMMITTED', '', 0)"));

    const QString archive = tmp.filePath(QStringLiteral("b.zip"));
    const TZipBackupResult r = WriteZipBackup(Params(archive, data, log));
    // Ended before the checks, so a failing ASSERT does not leave the test with the transaction
    // still open.
    writer.RollbackTrans();
    ASSERT_TRUE(r.Written) << MessageTexts(r).toStdString();
    EXPECT_TRUE(r.Messages.isEmpty()) << MessageTexts(r).toStdString();

    const QString restored = tmp.filePath(QStringLiteral("restored.kvr2"));
    // Only the entry's bytes are written, with no "-wal" file beside them, so the archived copy
    // has to be complete by itself.
    WriteBytes(restored, EntryBytes(archive, QStringLiteral("Log/Main.kvr2")));
    QList<TQso> expected = SampleQsos();
    expected.append({QStringLiteral("DL1AAA"), QStringLiteral("Jörg"), 3510});
    EXPECT_EQ(LogRows(restored), ExpectedRows(expected));
}

TEST(ZipBackup, DamagedOrMissingDatabaseIsReportedAndTheRestWritten)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    // Not empty, so it is not passed over like Empty.kvr2, but its bytes are no database and the
    // copy must fail.
    WriteBytes(data + QStringLiteral("/Log/Broken.kvr2"), QByteArray(8192, 'x'));
    QFile::remove(data + QStringLiteral("/DATA/UserDataBase.mdb"));
    const QString archive = tmp.filePath(QStringLiteral("b.zip"));
    ClearRecordedMessages();
    // The result is still true with two databases left out: it tells that the archive was written,
    // while the losses are reported as messages.
    EXPECT_TRUE(CreateZipBackup(Params(archive, data, QStringLiteral("Main.kvr2"))));
    const auto shown = RecordedMessages();
    // Must stop the test on a mismatch, because the checks below index both messages.
    ASSERT_EQ(shown.size(), 2u);
    const QString copyError = QStringLiteral("Can not copy database file\r\n");
    // The messages follow the archive's order: the log folder first, then the user database.
    EXPECT_TRUE(shown[0].Text.contains(copyError + data + QStringLiteral("/Log/Broken.kvr2\r\n"))) << shown[0].Text.toStdString();
    EXPECT_TRUE(shown[1].Text.contains(copyError + data + QStringLiteral("/DATA/UserDataBase.mdb\r\n"))) << shown[1].Text.toStdString();
    for (const TRecordedMsg& m : shown) {
        EXPECT_EQ(m.Caption, QStringLiteral("Error create ZIP-file"));
        // The flags may carry other bits, such as the buttons, so only the icon part is compared.
        EXPECT_EQ(m.Flags & MB_ICONMASK, MB_ICONERROR);
    }
    const QStringList names = Names(RawEntries(archive));
    EXPECT_FALSE(names.contains(QStringLiteral("Log/Broken.kvr2")));
    EXPECT_FALSE(names.contains(QStringLiteral("DATA/UserDataBase.mdb")));
    EXPECT_TRUE(names.contains(QStringLiteral("Log/Main.kvr2")));
    EXPECT_TRUE(names.contains(QStringLiteral("Forms/ConvertToText.frm")));
}

TEST(ZipBackup, FailuresBeforeAndWhileWriting)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    // A file where the archive's folder should be.
    WriteBytes(tmp.filePath(QStringLiteral("blocked")), "file");
    // "blocked" is a plain file, so no folder can be made beneath it. The backup ends there with a
    // single message that names the folder.
    const QString blockedFolder = tmp.filePath(QStringLiteral("blocked/sub"));
    TZipBackupResult r = WriteZipBackup(Params(blockedFolder + QStringLiteral("/b.zip"), data, QStringLiteral("Main.kvr2")));
    EXPECT_FALSE(r.Written);
    ASSERT_EQ(r.Messages.size(), 1);
    EXPECT_EQ(r.Messages[0].Text, QStringLiteral("Can not create directory:\r\n") + blockedFolder);
    EXPECT_EQ(r.Messages[0].Caption, QStringLiteral("Error create ZIP-Archiv!"));

    // A folder in the archive's place: the archive cannot be written.
    const QString folderInPlace = tmp.filePath(QStringLiteral("taken.zip"));
    // The parent folder is fine this time, so the failure comes later, while writing, and is
    // reported as an exception with a different caption.
    QDir().mkpath(folderInPlace);
    r = WriteZipBackup(Params(folderInPlace, data, QStringLiteral("Main.kvr2")));
    EXPECT_FALSE(r.Written);
    ASSERT_EQ(r.Messages.size(), 1);
    EXPECT_TRUE(r.Messages[0].Text.startsWith(QStringLiteral("ClassName = EZrException\r\n"))) << r.Messages[0].Text.toStdString();
    EXPECT_EQ(r.Messages[0].Caption, QStringLiteral("Error create ZIP-file"));
    EXPECT_EQ(r.Messages[0].Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(QFileInfo(folderInPlace).isDir());
    // The temporary database copies must be cleared away after a failed write as well as after a
    // good one.
    EXPECT_TRUE(QDir(data + QStringLiteral("/Temp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ZipBackup, OldCopyRotation)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    const QString folder = tmp.filePath(QStringLiteral("archive"));
    const QString archive = ZipBackupArchivePath(folder, QStringLiteral("Main"), false);
    EXPECT_EQ(archive, folder + QStringLiteral("/Main_Backup.zip"));
    // Three exits with move-aside: the last archive and one ".old" copy of the one before.
    for (int run = 1; run <= 3; ++run) {
        // The run number in the settings file marks which run made an archive. Run 2 moves archive
        // 1 to ".old"; run 3 moves archive 2 there, replacing archive 1, and so "run 3" and "run
        // 2" remain.
        WriteBytes(data + QStringLiteral("/INI/kavro.ini"), QByteArray("run ") + QByteArray::number(run));
        TZipBackupParams p = Params(archive, data, QStringLiteral("Main.kvr2"));
        p.MoveOldAside = true;
        ASSERT_TRUE(WriteZipBackup(p).Written);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Main_Backup.old.zip"), QStringLiteral("Main_Backup.zip")}));
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("INI/kavro.ini")), QByteArray("run 3"));
    EXPECT_EQ(EntryBytes(folder + QStringLiteral("/Main_Backup.old.zip"), QStringLiteral("INI/kavro.ini")),
              QByteArray("run 2"));
    // Without it the archive is replaced and the ".old" copy left as it was.
    WriteBytes(data + QStringLiteral("/INI/kavro.ini"), "run 4");
    // Params leaves MoveOldAside at its default, so archive 3 is overwritten and not kept: ".old"
    // still holds run 2.
    ASSERT_TRUE(WriteZipBackup(Params(archive, data, QStringLiteral("Main.kvr2"))).Written);
    EXPECT_EQ(EntryBytes(archive, QStringLiteral("INI/kavro.ini")), QByteArray("run 4"));
    EXPECT_EQ(EntryBytes(folder + QStringLiteral("/Main_Backup.old.zip"), QStringLiteral("INI/kavro.ini")),
              QByteArray("run 2"));

    // Dated names: a taken name gets "_1".
    const QString dated = ZipBackupArchivePath(folder, QStringLiteral("Main"), true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/Main_\\d{8}_\\d{6}\\.zip$")).match(dated).hasMatch()) << dated.toStdString();
    // A file under the dated name is enough to make it count as taken; it need not be an archive.
    WriteBytes(dated, "taken");
    const QString next = ZipBackupArchivePath(folder, QStringLiteral("Main"), true);
    EXPECT_NE(next, dated);
    // The "_1" is optional because the clock may pass to the next second between the two calls,
    // and the new time stamp is then already a free name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/Main_\\d{8}_\\d{6}(_1)?\\.zip$")).match(next).hasMatch()) << next.toStdString();
}

TEST(ZipBackup, RoundTripThroughTheRestoreProgramWithNonLatinPaths)
{
    TAnsiPage page("windows-1251");
    struct Case {
        const char* dataName;
        const char* outsideName;
        // In the first case both folder names fit windows-1251. In the second, Greek and Japanese
        // letters do not, so the entry is expected in UTF-8.
        bool ansi;  // PathInfo.ini in the code page, else UTF-8
    };
    const Case cases[] = {
        {"Станция Кавро", "Внешний диск/Логи", true},
        {"Σταθμός Κάβρο", "外付け/日誌", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataName);
        QTemporaryDir tmp;
        const QString data = tmp.filePath(QString::fromUtf8(c.dataName));
        MakeDataFolder(data);
        const QString mainLog = data + QStringLiteral("/Log/Журнал.kvr2");
        MakeLog(mainLog, SampleQsos());
        // The settings are written in the code page in both cases, so their bytes must come
        // through unchanged whatever encoding PathInfo.ini uses.
        WriteBytes(data + QStringLiteral("/INI/kavro.ini"),
                   StringToAnsi(QStringLiteral("[MainSetup]\r\nDataBaseName=Журнал.kvr2\r\nMyName=Сергей\r\n")));
        WriteBytes(data + QStringLiteral("/INI/Views/GeneralViews/Вид/kavro_view.ini"), "[Grid]\r\nWidth=640\r\n");
        const QString outsideFolder = tmp.filePath(QString::fromUtf8(c.outsideName));
        const QString outsideLog = outsideFolder + QStringLiteral("/Поле.kvr2");
        // Holds only the last two contacts, so mixing it up with the main log, which has three,
        // would show in the rows.
        MakeLog(outsideLog, SampleQsos().mid(1));

        const QString archive = tmp.filePath(QStringLiteral("Архив/Журнал_Backup.zip"));
        const TZipBackupResult r = WriteZipBackup(Params(archive, data, outsideLog));
        ASSERT_TRUE(r.Written) << MessageTexts(r).toStdString();
        EXPECT_TRUE(r.Messages.isEmpty()) << MessageTexts(r).toStdString();
        const QByteArray pathInfo = EntryBytes(archive, QStringLiteral("PathInfo.ini"));
        const QString pathText = QStringLiteral("WorkDir=") + data + QStringLiteral("/\r\nLog=") + outsideFolder + u'/';
        EXPECT_EQ(pathInfo, c.ansi ? StringToAnsi(pathText) : pathText.toUtf8());

        TBackupArchive restore;
        ASSERT_TRUE(restore.Open(archive));
        EXPECT_EQ(restore.PathInfo().WorkDir, data + u'/');
        EXPECT_EQ(restore.PathInfo().LogDir, outsideFolder + u'/');
        // The restore side gives PathInfo.ini through PathInfo() and does not list it as an entry,
        // so it is taken out before the lists are compared.
        QStringList withoutPathInfo = r.Entries;
        withoutPathInfo.removeAll(QStringLiteral("PathInfo.ini"));
        EXPECT_EQ(restore.Entries(), withoutPathInfo);
        const QString target = tmp.filePath(QStringLiteral("Восстановлено"));
        for (const QString& entry : restore.Entries()) {
            QString error;
            EXPECT_TRUE(restore.Extract(entry, target, error)) << entry.toStdString() << ": " << error.toStdString();
        }
        // Databases are left out of the byte comparison, since an online copy need not match its
        // source byte for byte. The logs are compared by rows below.
        for (const QString& entry : restore.Entries()) {
            if (entry.startsWith(QLatin1String("INI/")) || entry.startsWith(QLatin1String("Forms/")) ||
                entry.startsWith(QLatin1String("Filters/"))) {
                EXPECT_EQ(ReadBytes(target + u'/' + entry), ReadBytes(data + u'/' + entry)) << entry.toStdString();
            }
        }
        EXPECT_TRUE(restore.Entries().contains(QStringLiteral("INI/Views/GeneralViews/Вид/kavro_view.ini")));
        EXPECT_EQ(LogRows(target + QStringLiteral("/Log/Журнал.kvr2")), ExpectedRows(SampleQsos()));
        // The outside log was stored at the archive's root, so it is extracted directly into the
        // target folder and not into Log/.
        EXPECT_EQ(LogRows(target + QStringLiteral("/Поле.kvr2")), ExpectedRows(SampleQsos().mid(1)));
    }
}

TEST(ZipBackup, LargeLogDeflatedInPiecesRestoresWhole)
{
    // Several 1 MiB pieces, each deflated on its own with the one before as
    // dictionary: the restore must read one stream with the right checksum.
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    MakeDataFolder(data);
    const QString log = data + QStringLiteral("/Log/Big.kvr2");
    QList<TQso> qsos;
    // The multiplication varies the names: i = 1 gives 7919, and i = 2 gives 15838 - 10007 = 5831.
    // "Имя 5831 " takes 12 bytes in UTF-8, so ten repeats make 120, and 20000 rows come to well
    // over 2 MiB.
    for (int i = 0; i < 20000; ++i)
        qsos.append({QStringLiteral("R%1QSO").arg(i), QStringLiteral("Имя %1 ").arg(i * 7919 % 10007).repeated(10),
                     1800 + i % 50000});
    MakeLog(log, qsos);
    // Guards the test's own premise: 2 * (1 << 20) is 2097152 bytes, and a smaller log would fit
    // in two pieces and check fewer joins.
    ASSERT_GT(QFileInfo(log).size(), 2 * (1 << 20));  // three pieces or more
    const QString archive = tmp.filePath(QStringLiteral("b.zip"));
    const TZipBackupResult r = WriteZipBackup(Params(archive, data, log));
    ASSERT_TRUE(r.Written) << MessageTexts(r).toStdString();
    TBackupArchive restore;
    ASSERT_TRUE(restore.Open(archive));
    QString error;
    const QString target = tmp.filePath(QStringLiteral("restore"));
    ASSERT_TRUE(restore.Extract(QStringLiteral("Log/Big.kvr2"), target, error)) << error.toStdString();
    EXPECT_EQ(LogRows(target + QStringLiteral("/Log/Big.kvr2")), ExpectedRows(qsos));
    // The names repeat heavily, so the whole archive, other entries included, must stay below half
    // the log's size. Data stored without compression would fail here.
    EXPECT_LT(QFileInfo(archive).size(), QFileInfo(log).size() / 2);
}
