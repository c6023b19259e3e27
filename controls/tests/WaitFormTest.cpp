/*
 * Tests the wait window, the start-up window and the functions that drive them. The fixture
 * replaces the clock by the number Now, so a test steps over the update interval by adding to it
 * instead of sleeping. Show and progress calls update one shared wait window and hand back whether
 * Break was pressed, while worker threads and web transfers read the same state through a flag or
 * hooks. Both windows and the clock are global, so they are reset after each fixture test. The
 * last test checks how the two windows give way to modal boxes.
 */
#include "controls/EditZr.h"
#include "Utils/net/HTTPSendThread.h"
#include "controls/Language.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/WaitForm.h"
#include "controls/ZagrForm.h"
#include "Utils/settings/ZrIniFile.h"
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// A clock the test moves by hand, so throttling is tested without waiting.
class WaitFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts far beyond the last update any earlier test made.
        static int64_t start = 0;
        // The time of the last update may survive from one test to the next. A jump this large
        // makes the first progress call of each test due, whatever an earlier test added to its
        // clock.
        start += 1'000'000'000;
        Now = start;
        // The lambda holds this fixture's address, so it must not stay installed once the fixture
        // is destroyed; TearDown puts an empty source in its place.
        SetWaitFormTickSource([this] { return Now; });
    }
    void TearDown() override
    {
        // Closing here also cleans up after a test that stopped at a failed ASSERT, so the next
        // one doesn't start with a window left open.
        CloseWaitForm();
        CloseZagrForm();
        SetWaitFormTickSource({});
    }
    int64_t Now = 0;
};
}  // namespace

TEST(WaitFormLayout, ThrottleAndProgressTexts)
{
    EXPECT_FALSE(WaitProgressDue(1300, 1000));
    EXPECT_FALSE(WaitProgressDue(1500, 1000));  // no more than 500 ms: not yet
    // The interval must be exceeded, not just reached: 1501 - 1000 = 501 is the first difference
    // that counts as due.
    EXPECT_TRUE(WaitProgressDue(1501, 1000));

    EXPECT_EQ(WaitProgressPercent(250, 125), 50);
    EXPECT_EQ(WaitProgressPercent(3, 2), 66);  // the integer part
    // A total of zero gives 0 percent, with no division by it.
    EXPECT_EQ(WaitProgressPercent(0, 10), 0);
    // Both numbers are beyond 32 bits, so the calculation needs 64-bit values; 99.99 percent is
    // still cut to 99.
    EXPECT_EQ(WaitProgressPercent(10'000'000'000LL, 9'999'999'999LL), 99);

    EXPECT_EQ(WaitProgressLabelText(250, 125, QStringLiteral("QSO"), QStringLiteral(",")), QStringLiteral("125 of 250 QSO"));
    // Without a positive total only the count is shown, grouped in threes by the given separator.
    // The space before the unit stays even when the unit is empty, as the next two checks show.
    EXPECT_EQ(WaitProgressLabelText(0, 1234567, QStringLiteral("bytes"), QStringLiteral(",")),
              QStringLiteral("1,234,567 bytes"));
    EXPECT_EQ(WaitProgressLabelText(-1, 999, QString(), QStringLiteral(".")), QStringLiteral("999 "));
    EXPECT_EQ(WaitProgressLabelText(0, 1000, QString(), QStringLiteral(".")), QStringLiteral("1.000 "));

    EXPECT_EQ(WaitFormWidthForText(323), 333);
    EXPECT_EQ(WaitFormWidthForText(324), 334);
    EXPECT_EQ(WaitFormWidthForText(400), 410);
    // Centred 5 pixels below a 316 x 341 start-up window at (100, 50).
    EXPECT_EQ(WaitFormPosBelow(QRect(100, 50, 316, 341), 333), QPoint(92, 396));
    EXPECT_EQ(WaitFormPosBelow(QRect(100, 50, 316, 341), 300), QPoint(108, 396));
}

TEST_F(WaitFormFixture, ProgressIsThrottledAndBreakIsReportedLater)
{
    // The total comes before the count done here: 125 of 250 is 50 percent. The web transfer hook
    // further down takes the two the other way round.
    EXPECT_FALSE(ShowWaitProgress(QStringLiteral("Import"), true, QStringLiteral("QSO"), 250, 125));
    TWaitForm* form = WaitForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ProgressLabel->text(), QStringLiteral("125 of 250 QSO"));
    EXPECT_EQ(form->ProgressBar->value(), 50);
    EXPECT_EQ(form->PercentLabel->text(), QStringLiteral("50 %"));
    EXPECT_FALSE(form->BreakPanel->isHidden());
    EXPECT_EQ(form->height(), 117);

    form->BreakButton->click();
    Now += 300;
    // Only 300 ms have passed, so the call returns false although Break was clicked. A caller
    // hears of the click with its next update that is due.
    EXPECT_FALSE(ShowWaitProgress(QStringLiteral("Import"), true, QStringLiteral("QSO"), 250, 200));
    EXPECT_EQ(form->ProgressBar->value(), 50);  // nothing changed
    // 300 + 201 = 501 ms since the last update, the first moment past the limit.
    Now += 201;
    EXPECT_TRUE(ShowWaitProgress(QStringLiteral("Import"), true, QStringLiteral("QSO"), 250, 200));
    EXPECT_EQ(form->ProgressBar->value(), 80);

    // A plain show call also counts as an update.
    Now += 600;
    // A text of "-" leaves the present text alone, so "Import" stays. The result is true because
    // the earlier click is still remembered.
    EXPECT_TRUE(ShowWaitForm(QStringLiteral("-"), false));
    EXPECT_TRUE(form->ProgressPanel->isHidden());
    EXPECT_TRUE(form->BreakPanel->isHidden());
    EXPECT_EQ(form->Text(), QStringLiteral("Import"));
    Now += 100;
    // Only 100 ms have passed since the plain show call but 700 since the last progress update.
    // False therefore proves that the show call restarted the interval.
    EXPECT_FALSE(ShowWaitProgress(QStringLiteral("-"), false, QString(), 0, 5));

    CloseWaitForm();
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_FALSE(WaitFormBreak);  // cleared with the window
}

TEST_F(WaitFormFixture, CountWithoutTotalAndLongTexts)
{
    ShowWaitForm(QStringLiteral("Download: "), false);
    TWaitForm* form = WaitForm();
    ASSERT_NE(form, nullptr);
    // This short text gets the width 333, the least the window takes here; only longer texts widen
    // it.
    EXPECT_EQ(form->width(), 333);
    EXPECT_TRUE(form->ProgressPanel->isHidden());

    // The show call above counted as an update, so the clock has to pass the interval before
    // progress can appear.
    Now += 501;
    ShowWaitProgress(QStringLiteral("-"), false, QStringLiteral("bytes"), 0, 1234567);
    // The window takes its separator from the system locale, so the expected text is put together
    // from the same source.
    EXPECT_EQ(form->ProgressLabel->text(), QStringLiteral("1") + QLocale::system().groupSeparator() +
                                               QStringLiteral("234") + QLocale::system().groupSeparator() +
                                               QStringLiteral("567 bytes"));
    EXPECT_TRUE(form->ProgressBar->isHidden());
    EXPECT_TRUE(form->PercentLabel->isHidden());
    EXPECT_EQ(form->ProgressLabel->font().pointSize(), 16);

    const QString longText(40, QLatin1Char('W'));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(12);
    const int textWidth = QFontMetrics(tahoma).horizontalAdvance(longText);
    // From 324 on, text plus 10 pixels exceeds the standard 333. If the font found here were too
    // narrow, the width check below would not show any widening.
    ASSERT_GE(textWidth, 324);
    ShowWaitForm(longText, true);
    EXPECT_EQ(form->width(), textWidth + 10);
    // The Break button is measured only after events have run and it is visible, when the layout
    // has its final places.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->BreakButton->isVisible(); }));
    const QRect button = form->BreakButton->geometry();
    // Halving whole pixels may cut off a half on either side, so one pixel of difference is
    // allowed.
    EXPECT_LE(std::abs(button.center().x() - form->BreakPanel->width() / 2), 1);  // centred again
}

TEST_F(WaitFormFixture, LockKeepsTheWindowAsItIs)
{
    ShowWaitForm(QStringLiteral("Backup"), false);
    LockWaitForm();
    WaitForm()->BreakButton->click();
    // The lock makes the call return false although Break was clicked just before, and neither
    // text nor panels change.
    EXPECT_FALSE(ShowWaitForm(QStringLiteral("Other"), true));
    EXPECT_EQ(WaitForm()->Text(), QStringLiteral("Backup"));
    // Well past the interval, so the refusal that follows comes from the lock and not from
    // throttling.
    Now += 1000;
    EXPECT_FALSE(ShowWaitProgress(QStringLiteral("Other"), false, QString(), 10, 5));
    EXPECT_TRUE(WaitForm()->ProgressPanel->isHidden());
    UnlockWaitForm();
    // True here shows that the click made under the lock was kept and is reported once the lock is
    // off.
    EXPECT_TRUE(ShowWaitForm(QStringLiteral("Other"), false));
    EXPECT_EQ(WaitForm()->Text(), QStringLiteral("Other"));
    CloseWaitForm();
    ShowWaitForm(QStringLiteral("New"), false);  // a new window starts unlocked, Break cleared
    EXPECT_FALSE(WaitForm()->Locked);
    EXPECT_FALSE(WaitFormBreak);
}

TEST_F(WaitFormFixture, BreakIsSeenByAWorkerThread)
{
    ShowWaitForm(QStringLiteral("Upload"), true);
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The worker reads the flag directly, with no call to a window function, so it needs no
        // event loop and is not throttled.
        while (!WaitFormBreak) {
            ++rounds;
            QThread::msleep(1);
        }
        done = true;
    }));
    worker->start();
    // Waits until the worker has polled at least once. Otherwise the check that it is not done
    // would also pass for a thread that never started.
    ASSERT_TRUE(ProcessEventsUntil([&] { return rounds > 0; }));
    EXPECT_FALSE(done);
    WaitForm()->BreakButton->click();
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    // done is set while the thread is still running, so the thread is given time to end before its
    // object and the captured locals go.
    worker->wait();
}

TEST_F(WaitFormFixture, OtherWindowsAreDisabledWhileWaiting)
{
    QWidget other;
    other.show();
    ShowWaitForm(QStringLiteral("Busy"), false);
    EXPECT_FALSE(other.isEnabled());
    EXPECT_TRUE(WaitForm()->isEnabled());
    // Closed inside the test because the check that the other window is enabled again needs both
    // the closing and a window that still exists.
    CloseWaitForm();
    EXPECT_TRUE(other.isEnabled());
}

TEST_F(WaitFormFixture, CountedProgressAndReport)
{
    // The recorded messages are shared too; emptied here, so that the size of 1 below counts only
    // this test's report.
    ClearRecordedMessages();
    StartWaitProgress(4);
    EXPECT_EQ(WaitForm()->Text(), QStringLiteral("Please wait!"));
    EXPECT_TRUE(WaitForm()->BreakPanel->isHidden());
    for (int i = 0; i < 3; ++i) {
        // Each step is moved past the interval, or the throttle would hold back the label and bar
        // checked after the loop.
        Now += 501;
        StepWaitProgress(QStringLiteral("Upload"), false);
    }
    EXPECT_EQ(WaitForm()->ProgressLabel->text(), QStringLiteral("3 of 4 "));
    EXPECT_EQ(WaitForm()->ProgressBar->value(), 75);
    // The total comes from StartWaitProgress and the sent number from the steps made: 4 and 3. The
    // call closes the window and records one message.
    CloseWaitFormWithReport(QStringLiteral("Total: "), QStringLiteral("Sent: "), QStringLiteral("LoTW"));
    EXPECT_EQ(WaitForm(), nullptr);
    const auto messages = RecordedMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Text.endsWith(QStringLiteral("Total: 4\r\nSent: 3")));
    EXPECT_EQ(messages[0].Caption, QStringLiteral("LoTW"));
}

TEST_F(WaitFormFixture, StartupStepCountIsUsedAtTheNextStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString iniPath = dir.filePath(QStringLiteral("kavro.ini"));
    {
        TZrIniFile ini(iniPath);
        ShowZagrForm(&ini);
        ASSERT_NE(ZagrForm(), nullptr);
        EXPECT_EQ(ZagrForm()->ProgressBar->maximum(), DefaultLoadingSteps);  // first start
        EXPECT_EQ(ZagrForm()->ProgramNameLabel->text(), QStringLiteral("Kavro3"));
        EXPECT_EQ(ZagrForm()->LoadingInfoEdit->FontColor(), QColor(Qt::green));  // green on black
        EXPECT_EQ(ZagrForm()->LoadingInfoEdit->Color(), QColor(Qt::black));
        EXPECT_TRUE(ZagrForm()->VersionLabel->text().startsWith(QStringLiteral("Version ")));
        for (int i = 1; i <= 23; ++i)
            AddLoadingInfo(QStringLiteral("Step %1").arg(i));
        // After 23 steps the bar stands at its maximum, while the list below still holds all 23
        // lines.
        EXPECT_EQ(ZagrForm()->ProgressBar->value(), DefaultLoadingSteps);  // stops at the old maximum
        EXPECT_EQ(ZagrForm()->LoadingInfoEdit->LineCount(), 23);
        EXPECT_EQ(ZagrForm()->LoadingInfoEdit->GetStrings(0), QStringLiteral("Step 1"));
        EXPECT_EQ(ZagrForm()->LoadingInfoEdit->GetStrings(22), QStringLiteral("Step 23"));
        EXPECT_EQ(LastLoadingInfo(), QStringLiteral("Step 23"));

        // A wait window during start-up sits below the start-up window.
        ShowWaitForm(QStringLiteral("Country files"), false);
        const QRect startup = ZagrForm()->frameGeometry();
        EXPECT_EQ(WaitForm()->pos(), WaitFormPosBelow(startup, WaitForm()->width()));
        CloseWaitForm();

        CloseZagrForm();
        EXPECT_EQ(ZagrForm(), nullptr);
        // Saving follows the closing of the window, so the step count is in the file when the
        // second TZrIniFile reads it below.
        ASSERT_TRUE(ini.SaveIfChanged());
    }
    TZrIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ZagrForm"), QStringLiteral("TotalCallsInformationForLoading"), 0), 23);
    ShowZagrForm(&ini);
    // The 23 steps counted at the first start become the length of the bar at this one, and the
    // count begins again at 0.
    EXPECT_EQ(ZagrForm()->ProgressBar->maximum(), 23);
    EXPECT_EQ(ZagrForm()->ProgressBar->value(), 0);
    CloseZagrForm();

    // Without a start-up window a step goes to the wait window.
    ShowWaitForm(QStringLiteral("Closing"), false);
    AddLoadingInfo(QStringLiteral("Save view"));
    EXPECT_EQ(WaitForm()->Text(), QStringLiteral("Save view"));
    EXPECT_EQ(LastLoadingInfo(), QStringLiteral("Save view"));
}

TEST_F(WaitFormFixture, StartupWindowIsTranslated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString languageFile = dir.filePath(QStringLiteral("Test.lng"));
    QFile file(languageFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Version=Versija\r\nRun as Administrator=Administratorius\r\n");
    file.close();
    // The language must be set before the window opens, since the labels are checked straight
    // after ShowZagrForm.
    SetLanguageFilePath(languageFile);
    ShowZagrForm(nullptr);
    EXPECT_TRUE(ZagrForm()->VersionLabel->text().startsWith(QStringLiteral("Versija ")));
    EXPECT_EQ(ZagrForm()->AdminLabel->text(), QStringLiteral("Administratorius"));
    EXPECT_EQ(ZagrForm()->ProgressBar->maximum(), DefaultLoadingSteps);  // no settings: the default
    CloseZagrForm();
    // The translation state is global; without this reset later tests would meet the Lithuanian
    // texts instead of the English ones.
    SetLanguageFilePath(QString());
    ClearTranslationState();
}

TEST_F(WaitFormFixture, WebTransfersShowBytesAndSeeBreak)
{
    const THTTPProgressHooks hooks = WaitFormHTTPProgressHooks();
    EXPECT_FALSE(hooks.ShowWaitProgress(10, 100, false));  // no wait window: none is opened
    EXPECT_EQ(WaitForm(), nullptr);
    ShowWaitForm(QStringLiteral("Download: "), false);
    Now += 501;
    // The hook takes the amount done first and the total second, so this is 500 of 1000. It also
    // brings up the Break panel on a window opened without it.
    hooks.ShowWaitProgress(500, 1000, false);
    EXPECT_EQ(WaitForm()->ProgressLabel->text(), QStringLiteral("500 of 1000 bytes"));
    EXPECT_EQ(WaitForm()->Text(), QStringLiteral("Download: "));
    EXPECT_FALSE(WaitForm()->BreakPanel->isHidden());
    EXPECT_FALSE(hooks.BreakPressed());
    WaitForm()->BreakButton->click();
    // The clock has not moved since the last update, yet the click is seen: this hook does not
    // wait for the interval.
    EXPECT_TRUE(hooks.BreakPressed());
}

// A box shown while the start-up or wait window is up comes above it: the
// busy window hides while the box asks and comes back once the last one went.
TEST_F(WaitFormFixture, BusyWindowsStepAsideWhileABoxAsks)
{
    ShowZagrForm(nullptr);
    ShowWaitForm(QStringLiteral("Opening CAT: Hamlib"), false);
    ASSERT_TRUE(ZagrForm()->isVisible());
    ASSERT_TRUE(WaitForm()->isVisible());
    // All three start as false, so a timer that never ran fails the checks as well.
    bool asideDuringBox = false, asideDuringFileDialog = false, boxOnTop = false;
    QDialog second;
    second.setWindowTitle(QStringLiteral("New DataBase"));
    // box.exec() blocks this function, so the look at the windows has to come from a timer that
    // fires inside the box's own event loop. It also closes the box; without that exec() would not
    // return.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                asideDuringBox = !ZagrForm()->isVisible() && !WaitForm()->isVisible();
                // The flag is read from the native window, which exists only once the box has been
                // created on screen, hence the check for null first.
                boxOnTop = box->windowHandle() && box->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
                box->accept();
            }
    });
    QMessageBox box(QMessageBox::Question, QStringLiteral("Create or select database."), QStringLiteral("Enter new name"),
                    QMessageBox::Ok);
    box.exec();
    // The next dialog follows at once: the busy windows stay aside.
    QTimer::singleShot(0, [&] {
        asideDuringFileDialog = !ZagrForm()->isVisible() && !WaitForm()->isVisible();
        second.accept();
    });
    second.exec();
    EXPECT_TRUE(asideDuringBox);
    EXPECT_TRUE(boxOnTop);
    EXPECT_TRUE(asideDuringFileDialog);
    EXPECT_TRUE(BoxIsShown() == false);
    // The busy windows come back only through the event loop. That is why the second dialog,
    // opened before events ran, still found them aside.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ZagrForm()->isVisible());
    EXPECT_TRUE(WaitForm()->isVisible());
    // A window that is not modal is no box: nothing steps aside.
    QWidget tool;
    tool.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ZagrForm()->isVisible());
    // A modal tool window is a box (its type's bits hold a pop-up's).
    QDialog modalTool(nullptr, Qt::Tool);
    bool asideDuringModalTool = false;
    QTimer::singleShot(0, [&] {
        asideDuringModalTool = !ZagrForm()->isVisible() && !WaitForm()->isVisible();
        modalTool.accept();
    });
    modalTool.exec();
    EXPECT_TRUE(asideDuringModalTool);
}
