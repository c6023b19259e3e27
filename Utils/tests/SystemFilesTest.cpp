/*
 * Runs the helpers for files, folders, command lines, locks and the program's version against the
 * real system and compares what they leave behind with plain Qt reads. Tests that need files work
 * in a temporary folder that disappears with its object. Errors that a helper reports are
 * collected in a list shared by the program, so a test clears it before counting. Changed
 * environment variables and month names are put back by the test that changed them. Lock names
 * carry a fresh unique part, so that runs side by side do not meet, and their lock files are
 * deleted by hand.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {
// An ASSERT here leaves only this helper; the test itself goes on with the failure noted. The file
// is closed on return, so its bytes are there for the next reader.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened looks like an empty one, so callers compare with contents that are
// not empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

TEST(CommandLine, SplitsLikeThePlatform)
{
    // The empty pair of quotes at the start adds nothing and opens no token of its own. Quotes in
    // the middle of a word only protect the blank between them: plain"quo ted"end is one token
    // without its quotes.
    const QStringList tokens =
        SplitCommandLine(QStringLiteral("\"\"/opt/kavro/Kavro3  -debug=1\t\"/D=/home/op/My Log\" plain\"quo ted\"end"));
    EXPECT_EQ(tokens, (QStringList{"/opt/kavro/Kavro3", "-debug=1", "/D=/home/op/My Log", "plainquo tedend"}));
    EXPECT_TRUE(SplitCommandLine(QStringLiteral("   ")).isEmpty());
}

TEST(CommandLine, OptionNamesInAnyCase)
{
    // Both "-" and "/" introduce an option, and its name ends at "=". The last token has neither,
    // so it is not found as an option.
    const QStringList tokens{"/usr/bin/Kavro3", "-DeBuG=1", "/d=/home/op/My Data", "-Base=Log.kvr2", "MyTable"};
    for (const char* name : {"Debug", "DEBUG", "debug"})
        EXPECT_EQ(GetCmdLineParamValue(QLatin1String(name), tokens), QStringLiteral("1")) << name;
    // The value keeps its case and its blanks.
    EXPECT_EQ(GetCmdLineParamValue(QStringLiteral("D"), tokens), QStringLiteral("/home/op/My Data"));
    EXPECT_EQ(GetCmdLineParamValue(QStringLiteral("base"), tokens), QStringLiteral("Log.kvr2"));
    // The name has to match in full: "Bas" must not find "Base".
    EXPECT_EQ(GetCmdLineParamValue(QStringLiteral("Bas"), tokens), QString());
    EXPECT_EQ(GetCmdLineParamValue(QStringLiteral("MyTable"), tokens), QString());
    // The program path takes part like any token.
    EXPECT_EQ(GetCmdLineParamValue(QStringLiteral("x"), QStringList{"-x=first", "-x=second"}), QStringLiteral("first"));
    EXPECT_EQ(GetCmdLineParamValue(QStringLiteral("KavroNoSuchOption")), QString());
}

TEST(Folders, DataFolderIsOptionDElseTheDataHome)
{
    QTemporaryDir home;
    // Null means the variable was not set, which differs from set but empty. The restoring code
    // below needs this to choose between removing it and writing it back.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString base = home.path() + QStringLiteral("/Kavro/");
    EXPECT_EQ(GetLocalAppDataFolder(), home.path() + QLatin1Char('/'));
    EXPECT_EQ(GetDataFolderPath(QStringList{"Kavro3"}), base);
    // A relative folder is placed under the usual data folder, an absolute one is used as it
    // stands. Both results end in one slash, whether or not the option had it.
    EXPECT_EQ(GetDataFolderPath(QStringList{"Kavro3", "-D=Contest"}), base + QStringLiteral("Contest/"));
    EXPECT_EQ(GetDataFolderPath(QStringList{"Kavro3", "/d=/srv/station log/"}), QStringLiteral("/srv/station log/"));
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
    // Without the variable the expansion falls back on Qt's temporary folder, so the expectation
    // has to follow the same choice to hold on any machine.
    const QString temp = qEnvironmentVariable("TEMP");
    EXPECT_EQ(ExpandEnvPaths(QStringLiteral("%TEMP%/x")), (temp.isEmpty() ? QDir::tempPath() : temp) + QStringLiteral("/x"));
    // The name between the percent signs counts in capitals only; in lower case the text stays as
    // it is.
    EXPECT_EQ(ExpandEnvPaths(QStringLiteral("%temp%/x")), QStringLiteral("%temp%/x"));
}

TEST(Files, ForceFolder)
{
    QTemporaryDir dir;
    // The result is 0 when there is nothing to do, 1 when the folder was made and 2 when it could
    // not be. An empty path counts as nothing to do.
    EXPECT_EQ(ForceFolder(dir.path()), 0);
    EXPECT_EQ(ForceFolder(QString()), 0);
    const QString nested = dir.path() + QStringLiteral("/a/b/c");
    // Missing parents are created on the way, and the second call on the same path returns 0.
    EXPECT_EQ(ForceFolder(nested), 1);
    EXPECT_TRUE(FolderExists(nested + QLatin1Char('/')));
    EXPECT_EQ(ForceFolder(nested), 0);
    // A plain file in the place of a parent folder is an obstacle that holds for root as well,
    // unlike missing permissions.
    writeFile(dir.path() + QStringLiteral("/file"), "x");
    EXPECT_EQ(ForceFolder(dir.path() + QStringLiteral("/file/sub")), 2);
    // Preset to the wrong answer, so that the check below shows it was really set.
    bool isFolder = true;
    EXPECT_TRUE(PathExists(dir.path() + QStringLiteral("/file"), isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_FALSE(FolderExists(dir.path() + QStringLiteral("/file")));
}

TEST(Files, RenameToOldKeepsTheExtensionLast)
{
    QTemporaryDir dir;
    const QString backup = dir.path() + QStringLiteral("/backup.zip");
    const QString old = dir.path() + QStringLiteral("/backup.old.zip");
    // An older copy is already there. A rename that refuses an existing target would fail here, so
    // the old copy has to give way first; "newer" in the result proves it did.
    writeFile(old, "older");
    writeFile(backup, "newer");
    EXPECT_TRUE(RenameToOld(backup));
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(readFile(old), QByteArray("newer"));

    // Without an extension ".old" simply goes to the end.
    const QString plain = dir.path() + QStringLiteral("/Notes");
    writeFile(plain, "n");
    EXPECT_TRUE(RenameToOld(plain));
    EXPECT_TRUE(QFileInfo::exists(plain + QStringLiteral(".old")));
    EXPECT_FALSE(RenameToOld(dir.path() + QStringLiteral("/missing.txt")));
}

TEST(Files, DatedFileNames)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A fixed time makes the name predictable: 5 March 2024, 07:08:09 gives 20240305_070809.
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QString plain = folder + QStringLiteral("20240305_070809");
    EXPECT_EQ(MakeDatedFileName(folder, QStringLiteral(".adi"), true, at), plain);
    // With the plain name and _1 both taken, the next free number is 2. The returned name has no
    // extension; the caller adds it.
    writeFile(plain + QStringLiteral(".adi"), "");
    writeFile(plain + QStringLiteral("_1.adi"), "");
    EXPECT_EQ(MakeDatedFileName(folder, QStringLiteral(".adi"), true, at), plain + QStringLiteral("_2"));
    // The extension may be given without its dot and must still find the same files.
    EXPECT_EQ(MakeDatedFileName(folder, QStringLiteral("adi"), true, at), plain + QStringLiteral("_2"));
    // With the flag false existing files are not looked at. In the next line the flag is true, but
    // no .zip of that name exists, so no number is needed.
    EXPECT_EQ(MakeDatedFileName(folder, QStringLiteral(".adi"), false, at), plain);
    EXPECT_EQ(MakeDatedFileName(folder, QStringLiteral(".zip"), true, at), plain);
}

TEST(Files, MappedFileAndLines)
{
    QTemporaryDir dir;
    const QString empty = dir.path() + QStringLiteral("/empty");
    writeFile(empty, "");
    // An empty file has a null Content and a Size of 0, the same as after UnMapFile, so readers
    // have to go by the size before they touch the pointer.
    TMappedFile mapped(empty);
    EXPECT_EQ(mapped.Size(), 0);
    EXPECT_EQ(mapped.Content(), nullptr);

    const QString text = dir.path() + QStringLiteral("/lines.txt");
    writeFile(text, "first\r\n\r\nsecond\rthird\n\n");
    EXPECT_TRUE(mapped.MapFile(text));
    // 5 + 4 for "first" and two CR LF, 6 + 1 for "second" and CR, 5 + 2 for "third" and two LF
    // make 23 bytes.
    ASSERT_EQ(mapped.Size(), 23);
    EXPECT_EQ(QByteArray(mapped.Content(), 5), QByteArray("first"));
    mapped.UnMapFile();
    EXPECT_EQ(mapped.Content(), nullptr);
    // Also shows that the object can be used again after UnMapFile and that a failed mapping is
    // told by the return value.
    EXPECT_FALSE(mapped.MapFile(dir.path() + QStringLiteral("/missing")));

    QList<QByteArray> lines;
    // The line arrives as a pointer and a length without its break, and is copied at once. CR, LF
    // and CR LF each end a line, and empty lines are passed over, so three lines come out of six
    // breaks.
    EXPECT_TRUE(ForEachFileLine(text, [&](const char* p, int64_t n) { lines << QByteArray(p, static_cast<int>(n)); }));
    EXPECT_EQ(lines, (QList<QByteArray>{"first", "second", "third"}));
    // An empty file is a success without a call; only a file that cannot be read gives false.
    EXPECT_TRUE(ForEachFileLine(empty, [&](const char*, int64_t) { ADD_FAILURE(); }));
    EXPECT_FALSE(ForEachFileLine(dir.path() + QStringLiteral("/missing"), [](const char*, int64_t) {}));
}

TEST(Files, SizesAndTimes)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/missing");
    // The date has -1 for "no file" just like the size; 0 would be a valid size.
    EXPECT_EQ(GetFileDateTime(missing), -1);
    EXPECT_EQ(GetFileSize64(missing), -1);
    int64_t size = 0;
    QDateTime when;
    EXPECT_FALSE(GetFileSizeAndTime(missing, size, when));

    const QString file = dir.path() + QStringLiteral("/f");
    writeFile(file, "12345");
    EXPECT_EQ(GetFileSize64(file), 5);
    EXPECT_TRUE(GetFileSizeAndTime(file, size, when));
    EXPECT_EQ(size, 5);
    const QDateTime local = QDateTime::currentDateTime();
    // TDateTime carries no time zone and holds local clock time here. The local date and time are
    // labelled UTC so that the conversion does not shift them.
    const TDateTime nowLocal = QDateTimeToDateTime(QDateTime(local.date(), local.time(), Qt::UTC));
    // TDateTime counts days, so 60.0 / 86400 is a tolerance of one minute.
    EXPECT_NEAR(GetFileDateTime(file), nowLocal, 60.0 / 86400);
}

TEST(Files, WholeFileWritesAndReads)
{
    QTemporaryDir dir;
    // The list may hold messages of earlier tests, and the counts below start from zero.
    ClearRecordedMessages();
    EXPECT_FALSE(WriteToFile(QString(), QByteArray("x"), false, false));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("WriteToFile: File name is empty!")));

    const QString f = dir.path() + QStringLiteral("/out.txt");
    // With both flags true the bytes are added at the end and followed by CR LF; with both false
    // they replace the contents as they are.
    EXPECT_TRUE(WriteToFile(f, QByteArray("one"), true, true));   // missing: created
    EXPECT_TRUE(WriteToFile(f, QByteArray("two"), true, true));   // appended
    EXPECT_EQ(readFile(f), QByteArray("one\r\ntwo\r\n"));
    EXPECT_TRUE(WriteToFile(f, QByteArray("new"), false, false));  // replaced
    EXPECT_EQ(readFile(f), QByteArray("new"));

    // A write that cannot happen reports it.
    EXPECT_FALSE(WriteToFile(dir.path() + QStringLiteral("/no/such/folder/f"), QByteArray("x"), false, false));
    // The message from the empty name is still in the list, so this one is the second. The ASSERT
    // protects the index in the next line.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[1].Text.contains(QStringLiteral("Error write to file: ")));
    ClearRecordedMessages();

    const QString none = dir.path() + QStringLiteral("/none.txt");
    // An empty text counts as written although no file appears, so success does not mean that the
    // file exists.
    EXPECT_TRUE(WriteTextToFile(none, QString()));
    EXPECT_FALSE(QFileInfo::exists(none));

    const QString cyr = QString::fromUtf8("Привет, UA3AAA");
    EXPECT_TRUE(WriteTextToFile(f, cyr));  // the ANSI code page
    EXPECT_EQ(readFile(f), StringToAnsi(cyr));
    EXPECT_EQ(ReadTextFromFile(f), cyr);
    EXPECT_TRUE(WriteTextToFile(f, cyr, TTextEncoding::Utf8Bom));
    EXPECT_EQ(readFile(f), cyr.toUtf8());  // no mark written
    EXPECT_EQ(ReadTextFromFile(f, TTextEncoding::Utf8Bom), cyr);
    // The three bytes are the UTF-8 mark. The reader, though asked for ANSI, decodes UTF-8 and
    // leaves the mark out of the text.
    writeFile(f, QByteArray("\xEF\xBB\xBF") + cyr.toUtf8());
    EXPECT_EQ(ReadTextFromFile(f, TTextEncoding::Ansi), cyr);  // the mark wins

    // A missing file is read as empty without a message, whereas one that exists but cannot be
    // opened, as below, is reported. Callers that must tell missing from empty have to ask
    // separately.
    EXPECT_TRUE(ReadFileToBytes(dir.path() + QStringLiteral("/missing")).isEmpty());
    EXPECT_TRUE(RecordedMessages().empty());
    writeFile(dir.path() + QStringLiteral("/locked"), "x");
    QFile::setPermissions(dir.path() + QStringLiteral("/locked"), QFileDevice::Permissions());
    if (geteuid() != 0) {  // root reads any file
        EXPECT_TRUE(ReadFileToBytes(dir.path() + QStringLiteral("/locked")).isEmpty());
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Error read from file: ")));
    }
}

TEST(Files, LineInputAndOutput)
{
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/lines"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(FileWriteLn(f, QString::fromUtf8("Ж first")));
    EXPECT_TRUE(FileWriteLnAnsi(f, QByteArray("second")));
    f.write("third");
    EXPECT_EQ(FileHandleSize(f), 22);
    EXPECT_TRUE(FileHandleEof(f));
    // The writes left the position at the end, which is why the end was reported just before.
    // Reading has to start from the front again.
    f.seek(0);
    EXPECT_EQ(FileReadLn(f), QString::fromUtf8("Ж first"));
    // Positions count bytes: two for the Cyrillic letter in UTF-8, six for " first" and one for
    // the break.
    EXPECT_EQ(FileHandlePosition(f), 9);
    EXPECT_EQ(FileReadLnAnsi(f), QByteArray("second"));
    // The last line has no break and still comes back whole.
    EXPECT_EQ(FileReadLnAnsi(f), QByteArray("third"));
    EXPECT_TRUE(FileHandleEof(f));
    // Reading past the end gives the same empty result as an empty line, so a loop has to ask
    // FileHandleEof.
    EXPECT_EQ(FileReadLnAnsi(f), QByteArray());
}

TEST(Files, ListsAndShellCopies)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + QStringLiteral("/b.ini"), "");
    writeFile(d + QStringLiteral("/a.ini"), "x");
    writeFile(d + QStringLiteral("/C.INI"), "x");
    writeFile(d + QStringLiteral("/d.txt"), "x");
    QDir().mkpath(d + QStringLiteral("/sub"));

    QStringList list;
    GetFilesList(list, d, QStringLiteral("*"), QStringLiteral("ini"), false, false);
    // The extension matches in any case and the order ignores case too; sorting by character codes
    // would put "C.INI" first.
    EXPECT_EQ(list, (QStringList{"a.ini", "b.ini", "C.INI"}));
    list.clear();
    GetFilesList(list, d + QLatin1Char('/'), QStringLiteral("*"), QStringLiteral("ini"), true, true);
    // With both flags true the names come without extension, and b.ini, the only empty file, is
    // left out. The trailing slash of the folder makes no difference.
    EXPECT_EQ(list, (QStringList{"a", "C"}));
    list.clear();
    GetFoldersList(list, d, true);
    EXPECT_EQ(list, QStringList{"sub"});
    EXPECT_EQ(FindFirstFileInFolder(d, QStringLiteral("*.txt")), d + QStringLiteral("/d.txt"));
    EXPECT_EQ(FindFirstFileInFolder(d, QStringLiteral("*.adi")), QString());

    // The pattern takes C.INI as well, as the listing of the target shows.
    EXPECT_TRUE(ShellCopyFiles(d + QStringLiteral("/*.ini"), d + QStringLiteral("/sub")));
    list.clear();
    GetFilesList(list, d + QStringLiteral("/sub"), QStringLiteral("*"), QStringLiteral("*"), false, false);
    EXPECT_EQ(list, (QStringList{"a.ini", "b.ini", "C.INI"}));
    // A whole folder moves under a new name with its files, and nothing is left at the old place.
    EXPECT_TRUE(ShellMoveFiles(d + QStringLiteral("/sub"), d + QStringLiteral("/moved")));
    EXPECT_TRUE(QFileInfo::exists(d + QStringLiteral("/moved/a.ini")));
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/sub")));
    // A pattern that finds no file is a failure, not a copy of nothing.
    EXPECT_FALSE(ShellCopyFiles(d + QStringLiteral("/*.none"), d + QStringLiteral("/x")));

    // Copying accepts an existing target, while moving refuses it. The refused move leaves a.ini
    // in place, which the move after it relies on.
    EXPECT_TRUE(CopyFileTo(d + QStringLiteral("/a.ini"), d + QStringLiteral("/d.txt")));
    EXPECT_EQ(readFile(d + QStringLiteral("/d.txt")), QByteArray("x"));
    EXPECT_FALSE(MoveFileTo(d + QStringLiteral("/a.ini"), d + QStringLiteral("/d.txt")));  // the target exists
    EXPECT_TRUE(MoveFileTo(d + QStringLiteral("/a.ini"), d + QStringLiteral("/e.txt")));
    EXPECT_TRUE(RemoveFile(d + QStringLiteral("/e.txt")));
    EXPECT_FALSE(RemoveFile(d + QStringLiteral("/e.txt")));
}

TEST(Files, NameHelpers)
{
    // Only a name without a path gets the folder; an absolute path stays, and an empty name stays
    // empty instead of becoming the folder.
    EXPECT_EQ(AddDefaultFolder(QStringLiteral("log.kvr2"), QStringLiteral("/data/Log/")), QStringLiteral("/data/Log/log.kvr2"));
    EXPECT_EQ(AddDefaultFolder(QStringLiteral("/x/log.kvr2"), QStringLiteral("/data/Log/")), QStringLiteral("/x/log.kvr2"));
    EXPECT_EQ(AddDefaultFolder(QString(), QStringLiteral("/data")), QString());
    EXPECT_EQ(AddDefaultExt(QStringLiteral("log"), QStringLiteral("kvr2")), QStringLiteral("log.kvr2"));
    // Any extension that is already there is kept, even a different one.
    EXPECT_EQ(AddDefaultExt(QStringLiteral("log.mdb"), QStringLiteral("kvr2")), QStringLiteral("log.mdb"));
    // The counterpart of AddDefaultFolder: a log inside the folder is stored by its bare name, one
    // elsewhere with its full path.
    EXPECT_EQ(LogFileNameToStore(QStringLiteral("/data/Log/a.kvr2"), QStringLiteral("/data/Log/")), QStringLiteral("a.kvr2"));
    EXPECT_EQ(LogFileNameToStore(QStringLiteral("/other/a.kvr2"), QStringLiteral("/data/Log")), QStringLiteral("/other/a.kvr2"));
    EXPECT_EQ(LogFileNameToStore(QString(), QStringLiteral("/data/Log")), QString());
    EXPECT_EQ(GetLogFileFolder(QStringLiteral("/data/Log/a.kvr2")), QStringLiteral("/data/Log/"));
    EXPECT_EQ(RemoveTrailingBackslash(QStringLiteral("/data/")), QStringLiteral("/data"));
}

TEST(Files, WaitFileUnlocked)
{
    QTemporaryDir dir;
    const QString f = dir.path() + QStringLiteral("/spots.zr");
    writeFile(f, "x");
    EXPECT_TRUE(WaitFileUnlocked(f));
    // A file that does not exist counts as a failure, not as unlocked.
    EXPECT_FALSE(WaitFileUnlocked(dir.path() + QStringLiteral("/missing")));
}

TEST(Network, IPv4Texts)
{
    const struct {
        // Four parts from 0 to 255 are required, without blanks. Leading zeros are accepted as
        // long as the text stays within 15 characters, the length of 255.255.255.255.
        const char* text;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true},     {"255.255.255.255", true}, {"0.0.0.0", true},
        {"256.1.1.1", false},    {"1.2.3", false},           {"1.2.3.4.5", false},
        {"1..3.4", false},       {"a.b.c.d", false},         {" 1.2.3.4", false},
        {"001.002.003.004", true},   // 15 characters
        {"0001.002.003.004", false}, // 16
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidIPv4(QLatin1String(c.text)), c.valid) << c.text;
    EXPECT_TRUE(IsValidIPv4(GetLocalIPAddress()));
    EXPECT_FALSE(GetLocalHostName().isEmpty());
}

TEST(Ports, FixedSerialList)
{
    // The entry already in the list must survive: the 30 names are appended, which makes 31 and
    // puts the first of them at index 1.
    QStringList list{"keep"};
    GetComPortsList(list, false);
    ASSERT_EQ(list.size(), 31);
    EXPECT_EQ(list[1], QStringLiteral("ttyS0"));
    EXPECT_TRUE(list.contains(QStringLiteral("ttyUSB0")));
    EXPECT_TRUE(list.contains(QStringLiteral("ttyACM9")));
    QStringList present;
    GetComPortsList(present, true);  // whatever the machine has; must not fail
    // The list may be empty on a machine without ports, so only the form is checked: bare names
    // without a leading folder.
    for (const QString& p : present)
        EXPECT_FALSE(p.startsWith(QLatin1Char('/')));
}

TEST(GlobalMutex, PerUserLockWithTimeOutsAndRecursion)
{
    const QString name = QStringLiteral("C:\\Kavro\\Norwick.exe.Mutex") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // With true the lock is taken at creation if it is free.
    auto first = CreateGlobalMutex(name, true);
    ASSERT_TRUE(first->IsHeld());
    // The colon and the backslashes cannot stay in a lock file's name and become underscores:
    // "C:\Kavro" is written as "C__Kavro".
    EXPECT_TRUE(QFileInfo(first->FileName()).fileName().startsWith(QStringLiteral("Global_C__Kavro_Norwick.exe.Mutex")));
    QFileInfo lock(first->FileName());
    EXPECT_EQ(lock.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup), 0);

    auto second = CreateGlobalMutex(name, true);  // exists and is held: not taken
    EXPECT_FALSE(second->IsHeld());
    EXPECT_FALSE(second->CreatedNew());
    // Preset to true, so that only an Acquire that really returned false passes. The join makes
    // the result visible before it is read.
    bool got = true;
    std::thread other([&] { got = second->Acquire(100); });
    other.join();
    EXPECT_FALSE(got);

    // The owner may take it again; it is free only after as many releases.
    EXPECT_TRUE(first->Acquire(0));
    // The lock was taken twice, at creation and by Acquire, so one release still leaves it held.
    first->Release();
    std::thread stillHeld([&] { got = second->Acquire(0); });
    stillHeld.join();
    EXPECT_FALSE(got);
    first->Release();
    // Taken and given back in the same thread, which leaves no owner behind when the thread ends.
    std::thread free([&] {
        got = second->Acquire(1000);
        second->Release();
    });
    free.join();
    EXPECT_TRUE(got);
    QFile::remove(first->FileName());
}

// The lock of a deep path: the file name stays within what a file system
// takes, and the same path always gives the same lock (another process
// finds it), a different one another.
TEST(GlobalMutex, LongNamesGiveAHashedLockFileOfTheirOwn)
{
    // 120 Cyrillic letters take 240 bytes in UTF-8. With the rest of the path this would pass the
    // 255 bytes that common Linux file systems allow for one name.
    const QString folder = QStringLiteral("/home/operator/") + QString(120, u'ж') + QStringLiteral("/Log/");
    const QString a = folder + QStringLiteral("Main.kvr2.ZrMutexLockLogBase");
    const QString b = folder + QStringLiteral("Main2.kvr2.ZrMutexLockLogBase");
    for (const QString& name : {a, b}) {
        // Measured in encoded bytes, not characters, because the file system's limit counts bytes.
        EXPECT_LE(QFile::encodeName(SafeObjectName(name)).size(), 200) << name.size();
        EXPECT_EQ(SafeObjectName(name), SafeObjectName(QString(name)));
        EXPECT_TRUE(SafeObjectName(name).endsWith(QStringLiteral("kvr2.ZrMutexLockLogBase")));
    }
    // The two paths differ only in "Main" and "Main2" and share the ending that is kept readable,
    // so the difference has to survive the shortening. If it were lost, two logs would block each
    // other.
    EXPECT_NE(SafeObjectName(a), SafeObjectName(b));
    // Short names stay as they were.
    EXPECT_EQ(SafeObjectName(QStringLiteral("C:\\Kavro/Log:x")), QStringLiteral("C__Kavro_Log_x"));

    const QString name = a + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto first = CreateGlobalMutex(name, true);
    ASSERT_TRUE(first->IsHeld()) << first->FileName().toStdString();
    // false creates the object without taking the lock. It still has to arrive at the same file
    // from the name alone.
    auto second = CreateGlobalMutex(name, false);
    EXPECT_EQ(second->FileName(), first->FileName());
    bool got = true;
    std::thread other([&] { got = second->Acquire(0); });
    other.join();
    EXPECT_FALSE(got);
    first->Release();
    QFile::remove(first->FileName());
}

TEST(GlobalMutex, HeldByAnotherProcessUntilItDies)
{
    const QString name = QStringLiteral("Kavro.Test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Created without being taken, since the other process must be able to get the lock first.
    auto mutex = CreateGlobalMutex(name, false);
    // Another process of this user takes the same lock file and holds it
    // (one process: the shell becomes sleep with the locked descriptor).
    QProcess holder;
    // The file name is passed as $0, so the shell does not interpret its characters. ">>" opens
    // the file without emptying it, and exec lets sleep keep both the process number and the
    // descriptor, so that kill ends the very process holding the lock.
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\" && flock 9 && exec sleep 600"), mutex->FileName()});
    ASSERT_TRUE(holder.waitForStarted(5000));
    // waitForStarted says only that the shell runs, not that it has the lock. A successful try
    // therefore gives the lock back at once; kept, it would make flock wait and the test would not
    // get on.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        if (!mutex->Acquire(0))
            return true;
        mutex->Release();
        return false;
    }));
    EXPECT_FALSE(mutex->Acquire(100));
    // The killed process cannot clean up. The system drops its lock when its last descriptor
    // closes, so a crashed program leaves no lock behind.
    holder.kill();
    holder.waitForFinished(5000);
    // The successful try leaves the lock held, hence the Release after it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return mutex->Acquire(0); }, 10000));
    mutex->Release();
    QFile::remove(mutex->FileName());
}

TEST(TimeAndRects, TruncationAndEdges)
{
    const TDateTime t = EncodeDate(2024, 1, 2) + EncodeTime(13, 45, 59, 999);
    // Seconds and milliseconds are cut, not rounded: 13:45:59.999 stays in minute 45.
    EXPECT_DOUBLE_EQ(TruncToMinutes(t), EncodeDate(2024, 1, 2) + EncodeTime(13, 45, 0, 0));
    // 13:45:59.9996 rounds to 13:46:00.000 first.
    EXPECT_DOUBLE_EQ(TruncToMinutes(EncodeDate(2024, 1, 2) + EncodeTime(13, 46, 0, 0) - 0.4 / MSecsPerDay),
                     EncodeDate(2024, 1, 2) + EncodeTime(13, 46, 0, 0));
    // QRect::right() would give 19 here. The helpers count position plus size and include that
    // edge, so rectangles that only touch at (20, 20) overlap.
    const QRect r(10, 10, 10, 10);  // right and bottom edges at 20
    EXPECT_TRUE(PointInsideRect(QPoint(20, 20), r));
    EXPECT_FALSE(PointInsideRect(QPoint(21, 15), r));
    EXPECT_TRUE(RectsOverlap(r, QRect(20, 20, 5, 5)));
    EXPECT_FALSE(RectsOverlap(r, QRect(21, 10, 5, 5)));
}

TEST(Version, TextOfTheProgram)
{
    const QString text = GetProgramVersionText();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ build \\d+ \\(\\d\\d-[A-Z][a-z]{2}-\\d{4}\\)$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(ProgramBuildDate()).hasMatch());
    EXPECT_GT(GetOwnBuildDateTime(), EncodeDate(2020, 1, 1));

    // The month is written with the program's month names.
    QStringList shortNames, longNames;
    // The current names are saved first, because the ones set below would otherwise stay for the
    // tests that follow.
    for (int m = 1; m <= 12; ++m) {
        shortNames << ShortMonthName(m);
        longNames << LongMonthName(m);
    }
    QStringList own;
    for (int m = 1; m <= 12; ++m)
        own << QStringLiteral("m%1").arg(m, 2, 10, QLatin1Char('0'));
    // The invented names m01 to m12 appear in no language, so finding one proves that the text is
    // built from the names in force.
    ASSERT_TRUE(SetMonthNames(own, longNames));
    const QString monthText = GetProgramVersionText();
    // Restored before the checks below, so that their outcome has no effect on other tests.
    SetMonthNames(shortNames, longNames);
    const QString build = ProgramBuildDate();
    // The build date is year-month-day and is cut by position: 2024-03-07 gives " (07-m03-2024)".
    EXPECT_TRUE(monthText.endsWith(QStringLiteral(" (%1-m%2-%3)").arg(build.mid(8, 2), build.mid(5, 2), build.left(4))))
        << monthText.toStdString();
}
