// The new-version check in the running main window against a loopback
// https update folder: the start-up check and "Check new version" of the
// Help menu.
#include "MainFormTestStart.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "controls/WaitForm.h"
#include "app/online/NewVersionCheck.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/tests/support/TrustedTLSServer.h"
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs a real main window against a loopback TLS server whose update page links builds 310 and
// 315, with the program's own build faked as 312. Each test calls Start itself, because whether
// the ini holds an update address decides if the start-up check runs at all. The hooks and check
// settings are process-wide, so TearDown puts them back to their defaults.
class NewVersionLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(Server.Error.isEmpty()) << Server.Error.toStdString();
        Server.Route("/files/kavro/", TTestHTTPServer::TAnswer{
                                          .Body = "<a href=\"Kavro3Setup_build_310.exe\">a</a><a href=\"Kavro3Setup_build_315.exe\">b</a>",
                                          .ContentType = "text/html"});
        MainFormHooks() = TMainFormHooks();
        MainFormHooks().OpenSecretStore = nullptr;
        MainFormHooks().SetupMenuClick = nullptr;
        // 312 lies between the two linked builds: 310 is older and 315 newer, so a check that took
        // the first link on the page would find nothing new.
        NewVersionCheckSettings().OwnBuild = [] { return 312; };
    }
    void TearDown() override
    {
        // The window goes first, while the hooks it ran with are still in place; only then are
        // they reset.
        Form.reset();
        MainFormHooks() = TMainFormHooks();
        NewVersionCheckSettings() = TNewVersionCheckSettings();
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    void Start(bool withAddress)
    {
        const TStartOptions o = MainFormTestOptions(FDir.path());
        QDir().mkpath(o.DataFolder + QStringLiteral("INI"));
        {
            TZrIniFile ini(o.DataFolder + QStringLiteral("INI/kavro.ini"));
            // Points the solar addresses at the loopback server too, so a request made with them
            // stays on this machine.
            ini.WriteString("SolarIndex", "NOAAURL", Server.Url());
            ini.WriteString("SolarIndex", "SolarDataURL", Server.Url());
            if (withAddress)
                ini.WriteString("MainSetup", "UpdateFolderURL", Server.Url(QStringLiteral("/files/kavro/")));
            // Saved before the form below is built on the same data folder.
            ini.SaveAnyWay();
        }
        Form = std::make_unique<TMainForm>(o);
        ASSERT_FALSE(Form->Terminated());
        Form->show();
        // Drops what start-up recorded, so a test can count its own messages from zero.
        ClearRecordedMessages();
    }
    // Waits first for the checking thread (20 s), then for the wait window to go (5 s). A missing
    // thread counts as done, so true does not prove that a check ran; the callers show that by the
    // result window.
    bool CheckDone()
    {
        return ProcessEventsUntil([] { return !NewVersionThread() || NewVersionThread()->isFinished(); }, 20000) &&
               ProcessEventsUntil([] { return WaitForm() == nullptr; }, 5000);
    }

    QTemporaryDir FDir;
    TTrustedTLSServer Server;
    // Declared last, so it is destroyed before the server and the folder it uses.
    std::unique_ptr<TMainForm> Form;
};

}  // namespace

TEST_F(NewVersionLinkFixture, StartUpTellsOfANewerReleaseInAWindowOfItsOwn)
{
    Start(true);
    ASSERT_TRUE(CheckDone());
    // Awaited separately, because CheckDone covers the thread and the wait window but not the
    // result window.
    ASSERT_TRUE(ProcessEventsUntil([] { return CheckNewVersionForm() != nullptr; }));
    const TCheckNewVersionForm* form = CheckNewVersionForm();
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->InfoLabel->text(), QStringLiteral("New Release available"));
    EXPECT_EQ(form->ReleaseVersionLabel->text(), QStringLiteral("Last Release version: 315"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry includes title bar and borders, so the whole window must fit on the screen,
    // not just its contents.
    EXPECT_TRUE(screen.contains(form->frameGeometry()));
    EXPECT_GE(form->width(), form->minimumSizeHint().width());
    EXPECT_GE(form->height(), form->minimumSizeHint().height());
    EXPECT_EQ(Server.CountRequests("/files/kavro/"), 1);
    EXPECT_EQ(Server.CountRequests("/files/kavro/prerelease/"), 1);
}

TEST_F(NewVersionLinkFixture, TheHelpMenuItemChecksAndWithoutAnAddressSaysSo)
{
    Start(false);
    EXPECT_EQ(NewVersionThread(), nullptr) << "no address: the start-up checks nothing";
    QAction* item = MainMenu()->Item(QStringLiteral("CheckNewVersionMenu"));
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // The refusal is expected inside trigger itself, so no events are pumped before counting.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("No update address is set (MainSetup/UpdateFolderURL).")));
    EXPECT_EQ(CheckNewVersionForm(), nullptr);
    EXPECT_TRUE(Server.Requests.empty());

    // Goes into the ini object of the running window: the next click must see the address without
    // a restart.
    Form->MainIni->WriteString("MainSetup", "UpdateFolderURL", Server.Url(QStringLiteral("/files/kavro/")));
    // 400 is above the listed 315, so nothing is newer: the info label stays empty while the last
    // release is still shown.
    NewVersionCheckSettings().OwnBuild = [] { return 400; };
    item->trigger();
    ASSERT_NE(CheckNewVersionForm(), nullptr);
    ASSERT_TRUE(CheckDone());
    EXPECT_TRUE(ProcessEventsUntil([] { return CheckNewVersionForm()->isActiveWindow(); })) << "takes the keys";
    EXPECT_EQ(CheckNewVersionForm()->InfoLabel->text(), QString());
    EXPECT_EQ(CheckNewVersionForm()->ReleaseVersionLabel->text(), QStringLiteral("Last Release version: 315"));
}
