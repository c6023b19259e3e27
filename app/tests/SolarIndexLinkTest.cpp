// The solar indices in the running main window: the start-up download and
// the menu item against a loopback https server, the cluster bulletins,
// a new QSO's fields and the propagation window from its menu item.
#include "app/links/log/LogHostLink.h"
#include "MainFormTestStart.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/online/PropagationForm.h"
#include "app/online/SolarIndex.h"
#include "log/LogDataModule.h"
#include "Utils/db/Utils_Access.h"
#include "spots/norwick/ClusterText.h"
#include "spots/norwick/NorwickHooks.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/tests/support/TrustedTLSServer.h"
#include <QAction>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the real main window against a local TLS server and follows the solar indices from their
// sources to where they are used. The record behind SolarIndex() is the shared state: downloads
// and cluster bulletins fill it, a new QSO and the propagation window take their values from it.
// Routes are set before Start(), which points the INI at the server and builds the window;
// DownloadDone() then waits for the download thread. The record and the hooks are global, so the
// fixture resets them around each test.
const QByteArray kBulletin = "Solar-terrestrial indices for 15 December follow.\n"
                             "Solar flux 152 and estimated planetary A-index 9.\n"
                             "The estimated planetary K-index at 1200 UTC on 16 December was 2.67.\n";

// Building the window is left to Start() and not done in SetUp, so that a test can set its routes
// before the start-up download asks for them.
class SolarIndexLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(Server.Error.isEmpty()) << Server.Error.toStdString();
        ClearRecordedMessages();
        // Starts from an unloaded record, so values left by an earlier test cannot pass for a
        // download.
        SolarIndex() = TSolarIndex();
        InstallLogHost();  // what the log asks: the program's answers
        MainFormHooks() = TMainFormHooks();
        MainFormHooks().OpenSecretStore = nullptr;
        MainFormHooks().SetupMenuClick = nullptr;
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the record it works with are still in place.
        Form.reset();
        MainFormHooks() = TMainFormHooks();
        SolarIndex() = TSolarIndex();
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    void Start()
    {
        const TStartOptions o = MainFormTestOptions(FDir.path());
        QDir().mkpath(o.DataFolder + QStringLiteral("INI"));
        {
            // The inner block closes the INI before the main form is built and reads the same
            // file.
            TZrIniFile ini(o.DataFolder + QStringLiteral("INI/kavro.ini"));
            // Both sources get the same base address; the server tells them apart by path,
            // /text/wwv.txt and /solarxml.php.
            ini.WriteString("SolarIndex", "NOAAURL", Server.Url());
            ini.WriteString("SolarIndex", "SolarDataURL", Server.Url());
            ini.WriteBool("MainSetup", "CheckNewVersion", false);
            ini.SaveAnyWay();
        }
        Form = std::make_unique<TMainForm>(o);
        ASSERT_FALSE(Form->Terminated());
        Form->show();
        // The test's program folder lacks some reference data: the start-up says so.
        ClearRecordedMessages();
    }
    // True if the thread has finished or if there is none. It says nothing about success, nor that
    // the results are already in the record.
    bool DownloadDone()
    {
        return ProcessEventsUntil([] { return !SolarIndexThread() || SolarIndexThread()->isFinished(); }, 20000);
    }
    TZrDataSet& Log() const { return *Form->LogDataModule->LogDataSet; }

    // The window is declared last, so it would be destroyed before the server and folder it uses.
    QTemporaryDir FDir;
    TTrustedTLSServer Server;
    std::unique_ptr<TMainForm> Form;
};

}  // namespace

TEST_F(SolarIndexLinkFixture, StartUpAndMenuFetchOneAtATime)
{
    // The delay keeps a download running long enough for the second menu click to fall into it.
    Server.Route("/text/wwv.txt", TTestHTTPServer::TAnswer{.Body = kBulletin, .DelayMs = 300});
    Server.Route("/solarxml.php", TTestHTTPServer::TAnswer{.Body = "<solar><sunspots>88</sunspots></solar>"});
    Start();
    ASSERT_TRUE(DownloadDone());
    // Waited for separately, as the thread can finish before its result is handled in the main
    // thread.
    ASSERT_TRUE(ProcessEventsUntil([] { return SolarIndex().FSSN == 88; }));
    EXPECT_EQ(SolarIndex().FSFI, 152);
    EXPECT_EQ(SolarIndex().FUpdatedBy, Server.Url(QStringLiteral("/text/wwv.txt")));
    EXPECT_EQ(Server.CountRequests("/text/wwv.txt"), 1);

    // Pressed twice while the server is slow: one request per source.
    QAction* item = MainMenu()->Item(QStringLiteral("GetSolarIndexMenu"));
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // The second click may come only after the first one's request has arrived; then the download
    // is surely in progress.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Server.CountRequests("/text/wwv.txt") == 2; }));
    item->trigger();
    ASSERT_TRUE(DownloadDone());
    // One request from the start-up and one from the menu. A third would mean that the second
    // click had started its own download.
    EXPECT_EQ(Server.CountRequests("/text/wwv.txt"), 2);
    EXPECT_EQ(Server.CountRequests("/solarxml.php"), 2);
    // No messages are expected; each one found fails the test with its text.
    for (const TRecordedMsg& m : RecordedMessages())
        ADD_FAILURE() << m.Caption.toStdString() << ": " << m.Text.toStdString();
}

TEST_F(SolarIndexLinkFixture, ClusterBulletinAndNewQSO)
{
    Start();
    ASSERT_TRUE(DownloadDone());  // the start-up download finds no route: nothing set
    // -1 marks an index that has not been loaded.
    EXPECT_EQ(SolarIndex().FSFI, -1);

    // Before any indices a new QSO leaves the fields empty.
    Log().Insert();
    EXPECT_TRUE(Log().Value("SFIindex").isNull());
    // Drops the open record, so the next Insert() starts a new one after the indices have arrived.
    Log().Cancel();

    // The spot reader's own hand-over: the bulletin of connection 2.
    TClusterTextHooks hooks;
    hooks.SetSolarIndex = [](int sfi, int a, double k, const QString& text) {
        NorwickHooks().SetSolarIndex(sfi, a, k, text);
    };
    TClusterTextReader reader({}, hooks);
    // This line gives connection 2 its host name, so it must come before the bulletin; the source
    // is later shown without the port.
    reader.ReadTelnetBytes(2, "Connected: [dxc.example.org:7300]\r\n");
    reader.ReadTelnetBytes(2, "WWV de VE7CC <18>:   SFI=148, A=7, K=2.6 No Storms -> No Storms\r\n");
    EXPECT_EQ(SolarIndex().FSFI, 148);
    EXPECT_EQ(SolarIndex().FA, 7);
    EXPECT_DOUBLE_EQ(SolarIndex().FK, 2.6);
    EXPECT_EQ(SolarIndex().FUpdatedBy, QStringLiteral("Telnet: dxc.example.org"));

    Log().Insert();
    Log().SetValue("Call", QStringLiteral("DL1ABC"));
    Log().Post();
    TZrConnection& c = Form->LogDataModule->LogConnection();
    EXPECT_EQ(c.ExecuteScalar("SELECT Aindex FROM MyLog WHERE Call = 'DL1ABC'").toInt(), 7);
    // K=2.6 reads back as the integer 3: rounded, where cutting it off would give 2.
    EXPECT_EQ(c.ExecuteScalar("SELECT Kindex FROM MyLog WHERE Call = 'DL1ABC'").toInt(), 3);
    EXPECT_EQ(c.ExecuteScalar("SELECT SFIindex FROM MyLog WHERE Call = 'DL1ABC'").toInt(), 148);
}

TEST_F(SolarIndexLinkFixture, PropagationWindowFromItsMenuFollowsTheRecordAndLockWindows)
{
    Start();
    ASSERT_TRUE(DownloadDone());
    MainMenu()->RefreshItemStates();
    QAction* item = MainMenu()->Item(QStringLiteral("PropagationMenu"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TPropagationForm* form = PropagationForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->SunIndexLabel->text(), QStringLiteral("Solar indexes are not loaded!"));
    NorwickHooks().SetSolarIndex(120, 4, 1.33, QStringLiteral("Telnet: dxc.example.org"));
    // The open window follows the record without being reopened, and K keeps both decimals.
    EXPECT_EQ(form->SunIndexLabel->text(), QStringLiteral("SFI=120 A=4 K=1.33"));

    // A left-button drag moves the panel; with "Lock windows" it stays.
    auto drag = [form](QPoint by) {
        // Taken from the window's present place on each call, so a second drag does not start from
        // old coordinates.
        const QPoint from = form->mapToGlobal(QPoint(2, 2));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(form, &press);
        // Qt reports a move with no causing button and the left one among those held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2) + by, QPointF(from + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(form, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2) + by, QPointF(from + by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &release);
    };
    // Reference for both drags: locked, the window must still be here; unlocked, it must have
    // moved by exactly 30,20.
    const QPoint at = form->pos();
    MainMenu()->Item(QStringLiteral("LockWindowsMenu"))->setChecked(true);
    drag(QPoint(30, 20));
    EXPECT_EQ(form->pos(), at);
    MainMenu()->Item(QStringLiteral("LockWindowsMenu"))->setChecked(false);
    drag(QPoint(30, 20));
    EXPECT_EQ(form->pos(), at + QPoint(30, 20));

    form->CloseMenu->trigger();
    // The window goes away only once events are processed, so its global pointer is polled.
    ASSERT_TRUE(ProcessEventsUntil([] { return PropagationForm() == nullptr; }));
    // The menu's own reference must be cleared too, or it would still point to the destroyed
    // window.
    EXPECT_EQ(MainMenu()->FormReference(QStringLiteral("Propagation")).data(), nullptr);
}
