/*
 * Tests a message window fed through a queue that the whole process shares. AddMessageLine may be
 * called from a worker thread, but text reaches the window's edit only when the main thread runs
 * its events, so the tests add lines and then pump events until the expected text or visibility
 * appears. The fixture empties the queue around each test and gives each one its own temporary
 * settings files. The last tests cover the stored window place and the line cap under a burst.
 */
#include "ControlsTestHelpers.h"
#include "controls/EditZr.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/ZrIniFile.h"
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <memory>

namespace {

class MessagesWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue outlives a single test, so lines left by an earlier one would otherwise turn
        // up in this test's window.
        MessagesQueue().Clear();
        iniName = dir.filePath(QStringLiteral("Messages.ini"));
        mainSettings = std::make_unique<TZrIniFile>(dir.filePath(QStringLiteral("kavro.ini")));
    }
    void TearDown() override { MessagesQueue().Clear(); }

    // The form gets a plain pointer to mainSettings, which the fixture goes on owning. Each test
    // holds its form in a local, so the form is gone before the settings are.
    std::unique_ptr<TShowMessagesForm> NewForm()
    {
        return std::make_unique<TShowMessagesForm>(iniName, mainSettings.get());
    }

    // Members are destroyed in reverse order, so mainSettings goes first and dir removes its
    // folder last.
    QTemporaryDir dir;
    QString iniName;
    std::unique_ptr<TZrIniFile> mainSettings;
};

}  // namespace

TEST_F(MessagesWindow, LinesFromAWorkerArriveInOrderInOneDelivery)
{
    auto form = NewForm();
    std::unique_ptr<QThread> worker(QThread::create([] {
        AddMessageLine(QStringLiteral("eQSL: QSO uploaded"), false);
        AddMessageLine(QStringLiteral("Club Log: QSO uploaded"), false);
        AddMessageLine(QStringLiteral("HRDlog: error 500"), false);
    }));
    worker->start();
    // wait() blocks the main thread without running its events, so all three lines are queued
    // before a delivery can happen.
    ASSERT_TRUE(worker->wait(5000));
    // Nothing has reached the window before the main thread runs its events.
    EXPECT_EQ(form->MessagesEdit->Text(), QString());

    const QString all = QStringLiteral("eQSL: QSO uploaded\r\nClub Log: QSO uploaded\r\nHRDlog: error 500\r\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->MessagesEdit->Text() == all; }));
    // The other two posts find the queue empty and change nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->MessagesEdit->Text(), all);
    EXPECT_EQ(MessagesQueue().Count(), 0);
    EXPECT_TRUE(form->isHidden());
}

TEST_F(MessagesWindow, HiddenUntilALineAsksToBeShown)
{
    AddMessageLine(QStringLiteral("queued before the window"), true);  // no window yet: kept
    auto form = NewForm();
    AddMessageLine(QStringLiteral("first"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->MessagesEdit->Text().contains(QStringLiteral("first")); }));
    // The line queued before the window existed passed true, yet the window stays hidden: its text
    // is kept, its wish to be shown is not.
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(form->MessagesEdit->Text(), QStringLiteral("queued before the window\r\nfirst\r\n"));

    AddMessageLine(QStringLiteral("second"), true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->isVisible(); }));
    EXPECT_EQ(form->MessagesEdit->Text(), QStringLiteral("queued before the window\r\nfirst\r\nsecond\r\n"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Information and messages"));

    // Closing only hides it.
    form->close();
    EXPECT_TRUE(form->isHidden());
    AddMessageLine(QStringLiteral("third"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->MessagesEdit->Text().endsWith(QStringLiteral("third\r\n")); }));
    EXPECT_TRUE(form->isHidden());
}

TEST_F(MessagesWindow, SettingShowsTheWindowForEveryLine)
{
    // Set before the form is built and in the very object the form is given, so nothing has to be
    // saved to disk first.
    mainSettings->WriteBool(QStringLiteral("MainSetup"), QStringLiteral("ShowErrorWindow"), true);
    auto form = NewForm();
    AddMessageLine(QStringLiteral("Callbook: not found"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->isVisible(); }));
}

TEST_F(MessagesWindow, KeepsItsPlaceInItsOwnSettingsFile)
{
    {
        TZrIniFile ini(iniName);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Left"), 30);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Top"), 40);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Width"), 300);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Height"), 200);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("FormStyle"), 0);
        // The form is given only the path of this file, so the values must be on disk before it is
        // built.
        ASSERT_TRUE(ini.SaveAnyWay());
    }
    {
        auto form = NewForm();
        EXPECT_EQ(form->pos(), QPoint(30, 40));
        EXPECT_EQ(form->size(), QSize(300, 200));
        EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // as designed until shown
        form->show();
        EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(form->isVisible());
        form->move(50, 60);
    }
    // The form was destroyed with the block above, so a fresh reader sees what it left in the
    // file. The default of -1 differs from each expected value, so a missing key fails the check
    // too.
    TZrIniFile ini(iniName);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Left"), -1), 50);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Top"), -1), 60);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Width"), -1), 300);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("State"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("FormStyle"), -1), 0);
}

TEST_F(MessagesWindow, AStoredPlaceBeyondTheScreenEdgeIsPulledBack)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // With a second screen the area past this edge could belong to it, and the stored place might
    // then be valid.
    if (QGuiApplication::screens().size() != 1)
        GTEST_SKIP() << "needs a single screen";
    const QSize s = screen->geometry().size();
    {
        TZrIniFile ini(iniName);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Left"), s.width() - 20);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Width"), 200);
        ini.WriteInteger(QStringLiteral("ShowMessagesForm"), QStringLiteral("Height"), 100);
        ASSERT_TRUE(ini.SaveAnyWay());
    }
    auto form = NewForm();
    // On a screen 800 wide the stored left is 780 and a window 200 wide would reach 980. Without a
    // frame it must move to 800 - 200 = 600.
    EXPECT_EQ(form->pos().x(), s.width() - form->frameGeometry().width());
    EXPECT_EQ(form->pos().y(), 0);
}

// A burst of lines (a flood of bad datagrams, each reported) costs the main
// thread one delivery, not one per line, and the window and its queue keep
// only the newest MessagesLineCap lines.
TEST_F(MessagesWindow, ABurstIsOneDeliveryAndTheLinesAreCapped)
{
    auto form = NewForm();
    struct TCounter : QObject {
        int Deliveries = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Only the queue's own event type is counted. Returning false lets the form still
            // handle the event.
            if (e->type() == TZrMessageEvent::EventType())
                ++Deliveries;
            return false;
        }
    } counter;
    form->installEventFilter(&counter);
    const int lines = 3 * MessagesLineCap;
    std::unique_ptr<QThread> worker(QThread::create([lines] {
        for (int i = 0; i < lines; ++i)
            AddMessageLine(QStringLiteral("Received QSO not stored: %1").arg(i), i == 7);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_EQ(MessagesQueue().Count(), MessagesLineCap);  // the oldest gave way already
    const QString last = QStringLiteral("Received QSO not stored: %1\r\n").arg(lines - 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->MessagesEdit->Text().endsWith(last); }, 60000));
    EXPECT_EQ(counter.Deliveries, 1);
    EXPECT_LE(form->MessagesEdit->LineCount(), MessagesLineCap + 1);  // the last break opens an empty line
    // This is the newest line that must be gone: with a cap of 100, 300 lines are sent, 200 to 299
    // stay and 199 is looked for. The line break in the pattern keeps a longer number from
    // matching.
    EXPECT_FALSE(form->MessagesEdit->Text().contains(QStringLiteral("not stored: %1\r\n").arg(lines - MessagesLineCap - 1)));
    EXPECT_TRUE(form->isVisible());  // one line of the burst asked for it

    // The next line after that delivery is delivered by a post of its own.
    AddMessageLine(QStringLiteral("after"), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->MessagesEdit->Text().endsWith(QStringLiteral("after\r\n")); }));
    EXPECT_EQ(counter.Deliveries, 2);
    EXPECT_LE(form->MessagesEdit->LineCount(), MessagesLineCap + 1);
    // counter is declared after form and so is destroyed before it; the filter is taken off first.
    form->removeEventFilter(&counter);
}
