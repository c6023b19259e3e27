/*
 * Checks how the user lists of LoTW, eQSL and Hamlog get from a download or text file into files
 * under DATA, from there into the data module's dictionary, and on to look-ups by call and the
 * list window. The list files and the dictionary are separate states: a changed file has no effect
 * on look-ups until a reload. The fixture replaces the process-wide station hooks and the global
 * module pointer with its own, backed by a temporary folder and a local server, and puts them back
 * after each test.
 */
#include "callbooks/ServiceUsers.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

struct ServiceUsers : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TDataBaseModule> Module;
    std::unique_ptr<TZrIniFile> MainIni;
    TTestHTTPServer Server;
    QStringList Messages;
    TStationHooks Saved;

    void SetUp() override
    {
        // The copy must be taken before the hooks are changed: the new ones capture this fixture
        // and must not outlive it.
        Saved = StationHooks();
        StationHooks().DataFolder = [this] { return Dir.path() + QStringLiteral("/"); };
        MainIni = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro.ini")));
        ASSERT_TRUE(Server.Listen());
        // The three services share one server, so only the request path tells them apart.
        for (const char* key : {"LoTWURL", "eQSLURL", "HamlogURL"})
            MainIni->WriteString(QStringLiteral("QSLService"), QLatin1String(key), Server.Url());
        StationHooks().MainIni = [this] { return MainIni.get(); };
        Module = std::make_unique<TDataBaseModule>(Dir.path());
        // The global only borrows the module; the fixture's unique_ptr owns it.
        DataBaseModule = Module.get();
        // The test program's recorder keeps the boxes (a presenter of our
        // own would leave the real dialog for the suites that follow).
        ClearRecordedMessages();
        SetProgramState(psWorking);
    }
    void TearDown() override
    {
        // The global is cleared before the module is destroyed, so it never points at a freed
        // object. The hooks go back last, so the module still ends under the fixture's own.
        DataBaseModule = nullptr;
        Module.reset();
        StationHooks() = Saved;
    }
    // A missing file and an empty one both give an empty array; tests that must tell them apart
    // ask QFile::exists(). Line ends come back as stored, since the file is not opened in text
    // mode.
    QByteArray Read(const QString& rel)
    {
        QFile f(Dir.filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folder if needed and replaces any earlier content. A failed assertion leaves
    // only this helper, not the test that called it.
    void Write(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(Dir.filePath(rel)).path());
        QFile f(Dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // IsUserOf() fills all three flags in one look-up, and the pointer to member picks the one the
    // test asks about.
    bool User(const char* call, bool TUserOf::*flag)
    {
        TUserOf u;
        Module->IsUserOf(QLatin1String(call), u.LoTW, u.eQSL, u.Hamlog);
        return u.*flag;
    }
};

// A list body of exactly `size` characters: calls and blanks.
QByteArray UsersBody(int size)
{
    // The two calls take 11 bytes, so a size of 50001 is filled up with 49990 letters Z, which
    // form one long last line.
    QByteArray b = "K1AB\nR1 AB\n";
    while (b.size() < size)
        b += 'Z';
    b.truncate(size);
    return b;
}

}  // namespace

TEST_F(ServiceUsers, BodiesNoLongerThanTheLimitAreRefused)
{
    // The limit itself is still too small: 700000 bytes are refused and 700001 stored, for Hamlog
    // 50000 and 50001. The raw body is what counts: without its one blank the 700001 bytes would
    // be back at 700000.
    struct {
        TUsersService Service;
        int Size;
        bool Stored;
    } cases[] = {
        {TUsersService::LoTW, 700000, false}, {TUsersService::LoTW, 700001, true},
        {TUsersService::eQSL, 700000, false}, {TUsersService::Hamlog, 50000, false},
        {TUsersService::Hamlog, 50001, true},
    };
    for (const auto& c : cases) {
        const TUsersListInfo& info = UsersListInfo(c.Service);
        // A list stored by an earlier case would otherwise make the existence check below pass or
        // fail wrongly.
        QFile::remove(Dir.filePath(info.ListFile));
        const TUsersStoreResult r = StoreUsersDownload(c.Service, UsersBody(c.Size));
        EXPECT_EQ(r.Stored, c.Stored) << info.Name.toStdString() << " " << c.Size;
        EXPECT_EQ(QFile::exists(Dir.filePath(info.ListFile)), c.Stored);
        if (!c.Stored) {
            EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Error get ") + info.Name +
                                             QStringLiteral("Users:\r\nToo small data received!\r\nSaved to file: \r\n")));
            // A refused body is kept in the error file at its full size, blanks included.
            EXPECT_EQ(Read(info.ErrorFile).size(), c.Size);
        } else {
            // Every blank removed: "R1 AB" is stored as "R1AB".
            EXPECT_TRUE(Read(info.ListFile).startsWith("K1AB\nR1AB\n"));
        }
    }
}

TEST_F(ServiceUsers, DownloadReloadsTheDictionary)
{
    TTestHTTPServer::TAnswer list;
    // The long tail takes the body over Hamlog's limit of 50000 bytes, so that the download is
    // accepted.
    list.Body = "K1AB\r\nLONGHEADERLINE1\r\n" + QByteArray(60000, 'Z');
    Server.Route("/api/lists/callsign-all.txt", list);
    DownloadHamlogUsers(false);
    // The recorded texts are gathered first so that a failure prints what the boxes said; a
    // successful download shows none.
    for (const TRecordedMsg& m : RecordedMessages())
        Messages << m.Text;
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(User("K1AB", &TUserOf::Hamlog));
    EXPECT_FALSE(User("LONGHEADERLINE1", &TUserOf::Hamlog));  // 15 bytes: no call
    // With noReload the file changes but the dictionary does not.
    list.Body = "K2AB\r\n" + QByteArray(60000, 'Z');
    // The route is set again to serve the changed list.
    Server.Route("/api/lists/callsign-all.txt", list);
    DownloadHamlogUsers(true);
    EXPECT_FALSE(User("K2AB", &TUserOf::Hamlog));
    EXPECT_TRUE(Read(QStringLiteral("DATA/HamlogUsers.txt")).startsWith("K2AB"));
}

TEST_F(ServiceUsers, LinesAndFlagsOfTheThreeLists)
{
    // The three files also vary their line ends: CRLF here, a bare LF in the next, and a doubled
    // CR and an empty line in the third. None of that may become part of a call.
    Write(QStringLiteral("DATA/LoTWUsers.txt"), "K1AB\r\nABCDEFGHIJKLMN\r\nABCDEFGHIJKLMNO\r\n");
    Write(QStringLiteral("DATA/eQSLUsers.txt"), "K2AB\nK1AB\n");
    Write(QStringLiteral("DATA/HamlogUsers.txt"), "K2AB\r\r\n\n");
    ReloadUsersDictionary();
    EXPECT_TRUE(User("ABCDEFGHIJKLMN", &TUserOf::LoTW));    // 14 bytes
    EXPECT_FALSE(User("ABCDEFGHIJKLMNO", &TUserOf::LoTW));  // 15 bytes
    EXPECT_TRUE(User("K1AB", &TUserOf::LoTW));
    // K1AB stands in two files, and each list sets its own flag without touching the others.
    EXPECT_TRUE(User("K1AB", &TUserOf::eQSL));
    EXPECT_FALSE(User("K2AB", &TUserOf::LoTW));
    EXPECT_TRUE(User("K2AB", &TUserOf::eQSL));
    EXPECT_TRUE(User("K2AB", &TUserOf::Hamlog));
}

TEST_F(ServiceUsers, TextFileNeedsNinetyThousandLines)
{
    QByteArray lines;
    // One line short of the limit; the second file adds "K9 ZZ" to the same lines and so reaches
    // exactly 90000, which is enough.
    for (int i = 0; i < 89999; ++i)
        lines += "C" + QByteArray::number(i) + "\n";
    Write(QStringLiteral("short.txt"), lines);
    QString message;
    EXPECT_FALSE(LoadUsersFromTextFile(TUsersService::eQSL, Dir.filePath(QStringLiteral("short.txt")), message));
    EXPECT_EQ(message, QStringLiteral("Too small data!"));
    // A refused file must not leave a list behind.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("DATA/eQSLUsers.txt"))));
    Write(QStringLiteral("long.txt"), "\xEF\xBB\xBF" + lines + "K9 ZZ\n");  // a byte-order mark, then 90000 lines
    EXPECT_TRUE(LoadUsersFromTextFile(TUsersService::eQSL, Dir.filePath(QStringLiteral("long.txt")), message));
    const QByteArray stored = Read(QStringLiteral("DATA/eQSLUsers.txt"));
    // The byte-order mark is gone and each LF has become CRLF.
    EXPECT_TRUE(stored.startsWith("C0\r\nC1\r\n"));
    EXPECT_TRUE(stored.endsWith("K9 ZZ\r\n"));  // blanks stay in this path
    // No reload is called in this test, so loading the text file has to refresh the dictionary
    // itself.
    EXPECT_TRUE(User("C5", &TUserOf::eQSL));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("DATA/LoTWUsers.txt"))));
}

TEST_F(ServiceUsers, IsUserOfFromAnotherThreadDuringReloads)
{
    Write(QStringLiteral("DATA/LoTWUsers.txt"), "K1AB\r\n");
    // The list is loaded before the reader starts; otherwise look-ups ahead of the first reload
    // would count as missing.
    ReloadUsersDictionary();
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0}, missing{0};
    std::thread reader([&] {
        while (!stop) {
            bool l = false, e = false, h = false;
            Module->IsUserOf(QStringLiteral("K1AB"), l, e, h);
            (l ? seen : missing)++;
        }
    });
    // Reload at least 200 times and until the reader has looked up 200 times
    // (on a loaded machine it may not run at all during the first reloads).
    for (int i = 0; i < 200 || seen + missing < 200; ++i)
        ReloadUsersDictionary();
    // The reader uses this function's locals by reference, so it must be joined before they go out
    // of scope, and the counters are final only after that.
    stop = true;
    reader.join();
    // Reload holds the module's lock: a reader never sees a half-filled list.
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(missing.load(), 0);
}

TEST_F(ServiceUsers, WindowFindsTheCallInEveryList)
{
    Write(QStringLiteral("DATA/LoTWUsers.txt"), "K1AB\r\nK2AB\r\n");
    Write(QStringLiteral("DATA/eQSLUsers.txt"), "K2AB\r\n");
    auto* form = new TDownloadServiceUsersForm;
    form->show();
    // The title counts the entries of each list; Hamlog has no file here and shows 0.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("LoTW: 2/eQSL: 1/Hamlog: 0"));
    form->FindUser(QStringLiteral("k2ab"));  // without case
    // Stops the test here if nothing was found, as the next line dereferences the item.
    ASSERT_NE(form->LoTWListBox->currentItem(), nullptr);
    EXPECT_EQ(form->LoTWListBox->currentItem()->text(), QStringLiteral("K2AB"));
    EXPECT_EQ(form->eQSLListBox->currentItem()->text(), QStringLiteral("K2AB"));
    form->FindUser(QStringLiteral("K1AB"));
    // K1AB is only in the LoTW list. The eQSL list must drop its selection of K2AB from the search
    // before instead of keeping it.
    EXPECT_EQ(form->eQSLListBox->currentItem(), nullptr);
    EXPECT_EQ(DownloadServiceUsersForm(), form);

    // A download while the window is open makes it anew on the service's page.
    TTestHTTPServer::TAnswer list;
    // With its first line the body has 700007 bytes, above the limit for eQSL.
    list.Body = "K3AB\r\n" + QByteArray(700001, 'Z');
    Server.Route("/qslcard/DownloadedFiles/AGMemberList.txt", list);
    DownloadeQSLUsers(false);
    TDownloadServiceUsersForm* again = DownloadServiceUsersForm();
    ASSERT_NE(again, nullptr);
    // The old window is deleted later, so it still occupies its address and the comparison really
    // tells two windows apart.
    EXPECT_NE(again, form);
    EXPECT_EQ(again->UsersPageControl->currentIndex(), 1);
    EXPECT_TRUE(again->windowTitle().startsWith(QStringLiteral("LoTW: 2/eQSL: 2/")));
    delete again;
    // The event loop has to run once more so that the old window is gone before the fixture is
    // torn down.
    WaitMilliseconds(10);  // the old window's deferred delete
}
