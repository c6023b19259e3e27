// The new-version check: the listing as a table, the folders on a loopback
// https server, and the start-up and menu checks with their window. After
// every case nothing new lies in the data folder and no process was started.
#include "app/online/NewVersionCheck.h"
#include "app/online/SolarIndex.h"
#include "controls/WaitForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/tests/support/TrustedTLSServer.h"
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Serves made-up folder listings over loopback https and follows a build number from page to
// window: parsing, fetching, the background check, then the form. A typical case sets routes and
// ini keys, starts a check from start-up or the menu, and pumps events until the thread has
// finished and its result step has run. The fixture reaches the check through global hooks and
// settings, which it sets before each case and resets after it. The own build is fixed at 312, so
// 315 counts as newer and 311 does not.
QByteArray listing(std::initializer_list<const char*> builds)
{
    QByteArray page = "<html><body><h1>Index of /files/kavro/</h1>\n";
    for (const char* b : builds)
        page += QByteArray("<a href=\"Kavro3Setup_build_") + b + ".exe\">Kavro3Setup_build_" + b + ".exe</a> 12-Dec-2026\n";
    return page + "<a href=\"prerelease/\">prerelease/</a></body></html>\n";
}

// The child processes of this process, from every thread's list.
QStringList childProcesses()
{
    QStringList all;
    // Linux lists a child under the thread that started it, so reading the main thread's file
    // alone would miss a process started by a worker.
    QDirIterator it(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile f(it.next() + QStringLiteral("/children"));
        // A thread can end between the listing and the open; its file then fails to open and is
        // passed over.
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromLatin1(f.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    all.sort();
    return all;
}

// Returns the paths of files and folders, hidden ones included, but not their contents: a key
// written into kavro.ini goes unnoticed, a file left beside it does not.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

}  // namespace

TEST(NewVersionListing, Table)
{
    // The result is the highest valid number, whatever its place, and 0 when no link gives one. A
    // number too large for 32 bits is skipped, not clipped: 2147483648 is one past the limit and
    // yields 0, and after the thirty digits 300 still counts. A sign also disqualifies, so 7 wins
    // over +401.
    struct TCase {
        const char* Name;
        QByteArray Page;
        int32_t Build;
    } cases[] = {
        {"three builds", listing({"310", "315", "312"}), 315},
        {"not a number, then a build", listing({"abc", "311"}), 311},
        {"thirty digits", listing({"123456789012345678901234567890", "300"}), 300},
        {"past the 32-bit range", listing({"2147483648"}), 0},
        {"the largest 32-bit build", listing({"2147483647", "5"}), 2147483647},
        {"signed", listing({"-400", "+401", "7"}), 7},
        {"no link", "<html>Kavro3Setup_build_999.exe</html>", 0},
        {"a link without .exe", "<a href=\"Kavro3Setup_build_400.zip\">", 0},
        {"empty", QByteArray(), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LatestBuildInListing(c.Page), c.Build);
    }
}

namespace {
class NewVersionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(Server.Error.isEmpty()) << Server.Error.toStdString();
        Data = FDir.path() + QStringLiteral("/data/");
        QDir().mkpath(Data + QStringLiteral("INI"));
        Main = std::make_unique<TZrIniFile>(Data + QStringLiteral("INI/kavro.ini"));
        Main->WriteString(QStringLiteral("MainSetup"), QStringLiteral("UpdateFolderURL"), Server.Url(QStringLiteral("/files/kavro/")));
        // Written to disk before the snapshots below, so that kavro.ini counts as already present.
        Main->SaveAnyWay();
        // Both lambdas hold this fixture's address, so TearDown must clear the hooks before the
        // fixture is destroyed. The check gets the very object the tests write to, so keys set
        // later need no save.
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().DataFolder = [this] { return Data; };
        NewVersionCheckSettings() = TNewVersionCheckSettings();
        NewVersionCheckSettings().OwnBuild = [] { return 312; };
        ClearRecordedMessages();
        FilesBefore = filesBelow(Data);
        ChildrenBefore = childProcesses();
    }
    void TearDown() override
    {
        // The thread goes first, while the window, hooks and settings it may use still exist.
        // Deleting a null form pointer does nothing, so cases without a window need no test here.
        FreeNewVersionThread();
        delete CheckNewVersionForm();
        CloseWaitForm();
        EXPECT_EQ(filesBelow(Data), FilesBefore) << "nothing new in the data folder";
        EXPECT_EQ(childProcesses(), ChildrenBefore) << "no process started";
        StationHooks().MainIni = nullptr;
        StationHooks().DataFolder = nullptr;
        NewVersionCheckSettings() = TNewVersionCheckSettings();
    }
    // Can be called again within a case to change what the next check finds. A path without a
    // route answers 404.
    void Folders(const QByteArray& releases, const QByteArray& pre)
    {
        Server.Route("/files/kavro/", TTestHTTPServer::TAnswer{.Body = releases, .ContentType = "text/html"});
        Server.Route("/files/kavro/prerelease/", TTestHTTPServer::TAnswer{.Body = pre, .ContentType = "text/html"});
    }
    // The running check to its end, its result step delivered.
    bool CheckDone()
    {
        // Gives false if no check is there or it has not finished within 20 s.
        TCheckNewVerThread* t = NewVersionThread();
        if (!t || !ProcessEventsUntil([t] { return t->isFinished(); }, 20000))
            return false;
        // A finished thread is not enough: its result step still waits as an event for the main
        // thread. The second pass picks up whatever the first may have posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return true;
    }

    QTemporaryDir FDir;
    QString Data;
    TTrustedTLSServer Server;
    std::unique_ptr<TZrIniFile> Main;
    QStringList FilesBefore, ChildrenBefore;
};
}  // namespace

TEST_F(NewVersionFixture, FoldersOverHttpsAndTheirFailures)
{
    Folders(listing({"310", "315", "312"}), listing({"320"}));
    EXPECT_EQ(GetLatestBuildNumber(Server.Url(QStringLiteral("/files/kavro/"))), 315);
    EXPECT_EQ(GetLatestBuildNumber(Server.Url(QStringLiteral("/files/kavro/prerelease/"))), 320);
    EXPECT_EQ(GetLatestBuildNumber(Server.Url(QStringLiteral("/missing/"))), 0) << "404";
    // Binding to port 0 gets a free port from the system; closing the socket again leaves a port
    // where nobody listens, so the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_EQ(GetLatestBuildNumber(QStringLiteral("https://127.0.0.1:%1/files/kavro/").arg(port)), 0) << "unreachable";
    // A listing over the cap is no listing.
    NewVersionCheckSettings().MaxBytes = 4096;
    // The link to 999 sits well inside the first 4096 bytes, so a reader that merely cut the page
    // off at the cap would return 999. The expected 0 shows that the whole page is rejected.
    Server.Route("/big/", TTestHTTPServer::TAnswer{.Body = listing({"999"}) + QByteArray(8192, ' ')});
    EXPECT_EQ(GetLatestBuildNumber(Server.Url(QStringLiteral("/big/"))), 0);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(NewVersionFixture, StartUpShowsTheWindowOnlyForABuildNotDeclined)
{
    Folders(listing({"310", "315"}), listing({"330"}));
    // 315 is both the newest release and the declined one. Build 330 is above 312 too, but
    // pre-releases are not switched on yet, so no window opens; both numbers are still kept.
    Main->WriteInteger(QStringLiteral("MainSetup"), QStringLiteral("NotReminderRelease"), 315);
    StartNewVersionCheckAtStartup(nullptr);
    ASSERT_TRUE(CheckDone());
    EXPECT_EQ(CheckNewVersionForm(), nullptr) << "declined, pre-releases off";
    EXPECT_EQ(LastReleaseBuild(), 315);
    EXPECT_EQ(LastPreReleaseBuild(), 330);

    // Pre-releases on: the newer pre-release opens the window, which names
    // the newest thing above the own build, here the declined release.
    Main->WriteBool(QStringLiteral("MainSetup"), QStringLiteral("CheckNewPrereleaseVersion"), true);
    StartNewVersionCheckAtStartup(nullptr);
    ASSERT_TRUE(CheckDone());
    ASSERT_NE(CheckNewVersionForm(), nullptr);
    EXPECT_EQ(CheckNewVersionForm()->InfoLabel->text(), QStringLiteral("New Release available"));
    // Removed so that the next check has to open a window of its own.
    delete CheckNewVersionForm();

    // Only the pre-release is newer: blue.
    Folders(listing({"310"}), listing({"330"}));
    StartNewVersionCheckAtStartup(nullptr);
    ASSERT_TRUE(CheckDone());
    TCheckNewVersionForm* form = CheckNewVersionForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("New PreRelease available"));
    EXPECT_EQ(form->InfoLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Check new version - available!"));
    EXPECT_EQ(form->PrereleaseVersionLabel->text(), QStringLiteral("Last Prerelease version: 330"));
    EXPECT_EQ(form->PrereleaseFolderLabel->property("URL").toString(), Server.Url(QStringLiteral("/files/kavro/prerelease/")));
    // Three start-up checks ran, each asking the release folder once; requests for the pre-release
    // folder are not in this count.
    EXPECT_EQ(Server.CountRequests("/files/kavro/"), 3);
}

TEST_F(NewVersionFixture, AReleaseOutranksAPreReleaseAndDontRemindWritesItsKey)
{
    Folders(listing({"315"}), listing({"320"}));
    Main->WriteBool(QStringLiteral("MainSetup"), QStringLiteral("CheckNewPrereleaseVersion"), true);
    StartNewVersionCheckAtStartup(nullptr);
    ASSERT_TRUE(CheckDone());
    TCheckNewVersionForm* form = CheckNewVersionForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("New Release available"));
    EXPECT_EQ(form->InfoLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form->ReleaseVersionLabel->text(), QStringLiteral("Last Release version: 315"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->findChildren<QPushButton*>().size() == 1) << "no download buttons";

    form->NotRemindReleaseCheckBox->setChecked(true);
    form->CloseButton->click();
    // The form pointer is dangling once this wait succeeds, so the later checks fetch the window
    // anew.
    ASSERT_TRUE(ProcessEventsUntil([] { return CheckNewVersionForm() == nullptr; }));
    EXPECT_EQ(Main->ReadInteger(QStringLiteral("MainSetup"), QStringLiteral("NotReminderRelease"), 0), 315);
    // Declining applies to the ticked kind alone: pre-release 320 is not declined, which is why
    // the next start-up opens a window again.
    EXPECT_EQ(Main->ReadInteger(QStringLiteral("MainSetup"), QStringLiteral("NotReminderPreRelease"), 0), 0);

    // Declined: the next start-up stays quiet about 315, but tells of the pre-release.
    StartNewVersionCheckAtStartup(nullptr);
    ASSERT_TRUE(CheckDone());
    ASSERT_NE(CheckNewVersionForm(), nullptr);
    EXPECT_EQ(CheckNewVersionForm()->InfoLabel->text(), QStringLiteral("New Release available"))
        << "the window, once shown, still names the newer release";
}

TEST_F(NewVersionFixture, TheMenuAlwaysShowsTheWindowAndClosesItsWaitWindow)
{
    // Neither build is above 312, and an equal one is not news either, so the label stays empty
    // and the title does not say available.
    Folders(listing({"312"}), listing({"311"}));
    StartCheckNewVersion(nullptr);
    TCheckNewVersionForm* form = CheckNewVersionForm();
    ASSERT_NE(form, nullptr) << "shown before the result";
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(WaitForm(), nullptr);
    ASSERT_TRUE(CheckDone());
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_EQ(form->InfoLabel->text(), QString());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Check new version"));
    EXPECT_EQ(form->ReleaseVersionLabel->text(), QStringLiteral("Last Release version: 312"));
}

TEST_F(NewVersionFixture, ASilentServerStillClosesTheWaitWindowAtTheDeadline)
{
    NewVersionCheckSettings().DeadlineMs = 700;
    TTestHTTPServer::TAnswer silent;
    silent.Silent = true;
    Server.Route("/files/kavro/", silent);
    Server.Route("/files/kavro/prerelease/", silent);
    StartCheckNewVersion(nullptr);
    ASSERT_NE(WaitForm(), nullptr);
    // Pressed again while the first runs: one check only.
    StartCheckNewVersion(nullptr);
    ASSERT_TRUE(ProcessEventsUntil([] { return WaitForm() == nullptr; }, 10000));
    EXPECT_EQ(Server.CountRequests("/files/kavro/"), 1);
    ASSERT_NE(CheckNewVersionForm(), nullptr);
    // A fetch that ran into the deadline counts as build 0, and the window still shows it.
    EXPECT_EQ(CheckNewVersionForm()->ReleaseVersionLabel->text(), QStringLiteral("Last Release version: 0"));
}

TEST_F(NewVersionFixture, TheWaitWindowClosesWhenTheResultStepIsDropped)
{
    Folders(listing({"400"}), listing({}));
    StartCheckNewVersion(nullptr);
    ASSERT_NE(WaitForm(), nullptr);
    SetProgramState(psBusy);  // the hand-over is dropped
    ASSERT_TRUE(ProcessEventsUntil([] { return NewVersionThread()->isFinished(); }, 20000));
    // The program state is global, so it is put back before going on. The wait window must then
    // close within 5 s without help from the result step.
    SetProgramState(psWorking);
    ASSERT_TRUE(ProcessEventsUntil([] { return WaitForm() == nullptr; }, 5000));
}

TEST_F(NewVersionFixture, WithoutAnAddressNothingIsAsked)
{
    for (const char* address : {"", "http://127.0.0.1/files/kavro/", "ftp://example.org/"}) {
        SCOPED_TRACE(address);
        // Cleared on each pass, so the single message counted below comes from the menu check of
        // this address.
        ClearRecordedMessages();
        Main->WriteString(QStringLiteral("MainSetup"), QStringLiteral("UpdateFolderURL"), QString::fromLatin1(address));
        StartNewVersionCheckAtStartup(nullptr);
        EXPECT_EQ(NewVersionThread(), nullptr);
        EXPECT_TRUE(RecordedMessages().empty()) << "start-up says nothing";
        StartCheckNewVersion(nullptr);
        EXPECT_EQ(NewVersionThread(), nullptr);
        EXPECT_EQ(CheckNewVersionForm(), nullptr);
        EXPECT_EQ(WaitForm(), nullptr);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(*address ? QStringLiteral("The update address must begin with https:// (MainSetup/UpdateFolderURL).")
                                                       : QStringLiteral("No update address is set (MainSetup/UpdateFolderURL).")))
            << RecordedMessages()[0].Text.toStdString();
    }
    // Covers all three passes: none of the refused addresses led to a request.
    EXPECT_TRUE(Server.Requests.empty());
}
