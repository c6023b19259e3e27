/*
 * Checks the message box routine MSG from the main thread and from workers, reading back recorded
 * boxes in place of shown ones. A worker that asks to wait is held until the main thread has
 * handled its box; one that does not wait gets 0 at once and the box follows when events run. The
 * recorded list and the program state outlive a test, so a test that reads the list clears it
 * first, and one that sets psBusy goes back to psWorking.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Thread.h"
#include <atomic>
#include <gtest/gtest.h>

namespace {
class Worker : public TZrThread {
public:
    explicit Worker(std::function<void()> body) : FBody(std::move(body)) {}

protected:
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};
}

TEST(Msg, MainThreadBoxTextAndStyle)
{
    ClearRecordedMessages();
    EXPECT_EQ(MSG(QStringLiteral("Can not open log database!"), QStringLiteral("Error!"), 0, true), IDOK);
    auto m = RecordedMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Text, ProgramFilePath() + QStringLiteral(":\r\n\r\nCan not open log database!"));
    EXPECT_EQ(m[0].Caption, QStringLiteral("Error!"));
    // The type passed is 0, so these flags are all added by MSG. MB_SYSTEMMODAL goes with the
    // waiting call; a box that is not waited for lacks it.
    EXPECT_EQ(m[0].Flags, MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
    EXPECT_TRUE(m[0].OnMainThread);
}

TEST(Msg, EmptyTextKeepsPathLine)
{
    EXPECT_EQ(ComposeMsgText(QString()), ProgramFilePath() + QStringLiteral(":\r\n\r\n"));
}

TEST(Msg, AnswerOfQuestionIsReturned)
{
    ClearRecordedMessages();
    QueueMsgAnswer(IDNO);
    EXPECT_EQ(MSG(QStringLiteral("Delete?"), QStringLiteral("Warning!"), 36, true), IDNO);
    EXPECT_EQ(RecordedMessages()[0].Flags, 36u | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
}

TEST(Msg, WaitingWorkerGetsAnswerInState2AndZeroInState3)
{
    ClearRecordedMessages();
    std::atomic<int> r2{-1}, r3{-1};
    Worker w2([&] { r2 = MSG(QStringLiteral("a"), QStringLiteral("c"), MB_YESNO, true); });
    w2.start();
    // The worker is blocked in MSG until the main thread runs its events, so a plain wait() here
    // would never end.
    ASSERT_TRUE(ProcessEventsUntil([&] { return w2.isFinished(); }));
    EXPECT_EQ(r2, IDYES);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].OnMainThread);

    SetProgramState(psBusy);
    Worker w3([&] { r3 = MSG(QStringLiteral("b"), QStringLiteral("c"), 0, true); });
    w3.start();
    ProcessEventsUntil([&] { return w3.isFinished(); });
    SetProgramState(psWorking);
    EXPECT_EQ(r3, 0);
    EXPECT_EQ(RecordedMessages().size(), 1u);
}

TEST(Msg, NonWaitingWorkerReturnsAtOnceAndBoxComesLater)
{
    ClearRecordedMessages();
    std::atomic<int> r{-1};
    Worker w([&] { r = MSG(QStringLiteral("later"), QStringLiteral("Info"), MB_ICONINFORMATION, false); });
    w.start();
    w.wait();  // the worker finished without the main thread running anything
    EXPECT_EQ(r, 0);
    // Still empty because the box is only queued; no events have run on the main thread so far.
    EXPECT_TRUE(RecordedMessages().empty());
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    auto m = RecordedMessages()[0];
    EXPECT_TRUE(m.Text.endsWith(QStringLiteral("later")));
    EXPECT_EQ(m.Flags, MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);  // not system-modal
}

TEST(Msg, QueuedBoxDroppedOutsideState2)
{
    ClearRecordedMessages();
    SetProgramState(psBusy);
    Worker w([] { MSG(QStringLiteral("dropped"), QStringLiteral("x"), 0, false); });
    w.start();
    w.wait();
    QCoreApplication::processEvents();
    SetProgramState(psWorking);
    // This second round runs in psWorking again and shows that the box was discarded, not kept for
    // later.
    QCoreApplication::processEvents();
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST(Msg, DefaultButtons)
{
    EXPECT_EQ(DefaultButtonResult(MB_OK), IDOK);
    EXPECT_EQ(DefaultButtonResult(MB_YESNO), IDYES);
    EXPECT_EQ(DefaultButtonResult(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DefaultButtonResult(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
}
