#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/ZrException.h"
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "Utils/core/Utils_Thread.h"
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {
// Puts the program in a given state for one test and back to working after.
struct StateGuard {
    ~StateGuard()
    {
        SetProgramStateWindow(nullptr);
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
};

class LambdaThread : public TZrThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread*)> body) : FBody(std::move(body)) {}

protected:
    void Execute() override { FBody(this); }

private:
    std::function<void(LambdaThread*)> FBody;
};
}

TEST(ProgramState, AcceptanceTable)
{
    StateGuard guard;
    QWidget window;
    SetProgramStateWindow(&window);
    struct Case {
        int from;  // reached through 0/1/2/4, which are always reachable
        int value;
        int expected;
    };
    const Case cases[] = {
        {0, 2, 0}, {0, 3, 0}, {0, 1, 1}, {1, 2, 2}, {1, 3, 3}, {2, 3, 3}, {3, 2, 2},
        {4, 3, 4}, {4, 2, 4}, {4, 1, 1}, {2, 4, 4}, {0, 4, 4}, {2, 7, 2}, {3, 5, 3}, {1, 255, 1},
    };
    for (const Case& c : cases) {
        SetProgramState(psStarting);
        if (c.from == 1 || c.from == 2 || c.from == 3)
            SetProgramState(psLoaded);
        if (c.from == 2 || c.from == 3)
            SetProgramState(c.from);
        if (c.from == 4)
            SetProgramState(psClosing);
        ASSERT_EQ(ProgramState(), c.from);
        SetProgramState(c.value);
        EXPECT_EQ(ProgramState(), c.expected) << "from " << c.from << " set " << c.value;
        EXPECT_EQ(window.isEnabled(), c.expected == psWorking);
    }
}

TEST(ProgramState, IgnoredValueStillSetsWindowFlag)
{
    StateGuard guard;
    QWidget window;
    SetProgramStateWindow(&window);
    window.setEnabled(false);
    SetProgramState(7);  // state stays 2, the window follows it
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_TRUE(window.isEnabled());
}

TEST(HandOff, SynchronizeRunsOnMainThreadWhileWorking)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> result{false};
    LambdaThread t([&](LambdaThread* self) {
        result = TThreadHelper::SynchronizeBool(self, [&] {
            ranOnMain = IsMainThread();
            return true;
        });
    });
    t.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return t.isFinished(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(result);
}

TEST(HandOff, GatedOutInBusyStateAndWhenTerminated)
{
    StateGuard guard;
    std::atomic<bool> ran{false};
    std::atomic<int> results{0};
    SetProgramState(psBusy);
    LambdaThread busy([&](LambdaThread* self) {
        if (!TThreadHelper::SynchronizeBool(self, [&] { ran = true; return true; }))
            ++results;
    });
    busy.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return busy.isFinished(); }));
    SetProgramState(psWorking);
    LambdaThread terminated([&](LambdaThread* self) {
        self->Terminate();
        if (!TThreadHelper::SynchronizeBool(self, [&] { ran = true; return true; }))
            ++results;
    });
    terminated.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return terminated.isFinished(); }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(results, 2);
}

TEST(HandOff, UngatedFormIgnoresState)
{
    StateGuard guard;
    SetHandOffGatedByState(false);
    SetProgramState(psBusy);
    std::atomic<bool> ran{false};
    LambdaThread t([&](LambdaThread* self) { self->Synchronize([&] { ran = true; }); });
    t.start();
    ProcessEventsUntil([&] { return t.isFinished(); });
    SetHandOffGatedByState(true);
    EXPECT_TRUE(ran);
}

TEST(QueuedCall, DroppedInBusyStateUnlessForced)
{
    StateGuard guard;
    SetProgramState(psBusy);
    std::atomic<int> plain{0}, forced{0};
    LambdaThread t([&](LambdaThread*) {
        QueueAsyncCall([&](const QVariantList&) { ++plain; }, {}, false);
        QueueAsyncCall([&](const QVariantList&) { ++forced; }, {}, true);
    });
    t.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return t.isFinished() && forced == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(forced, 1);
}

TEST(QueuedCall, ArgumentsOutliveTheCaller)
{
    QString received;
    LambdaThread t([&](LambdaThread*) {
        QString local = QStringLiteral("14025.0 DL1ABC");
        QueueAsyncCall([&](const QVariantList& a) { received = a.value(0).toString() + a.value(1).toString(); },
                       {local, 599}, false);
        local.fill(QLatin1Char('x'));  // the caller's text changes and goes away
    });
    t.start();
    t.wait();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringLiteral("14025.0 DL1ABC599"));
}

TEST(HandOff, ExceptionsOfHandedOffCallsReachTheirHandlers)
{
    // Synchronized: the caller's own handler on the worker gets it.
    QString caught;
    LambdaThread t([&](LambdaThread* self) {
        try {
            self->Synchronize([] { throw EZrException(QStringLiteral("no such log")); });
        } catch (const EZrException& e) {
            caught = e.Message();
        }
    });
    t.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return t.isFinished(); }));
    EXPECT_EQ(caught, QStringLiteral("no such log"));

    // Queued: nobody waits for it, so it is reported as an exception box.
    ClearRecordedMessages();
    LambdaThread q([](LambdaThread*) {
        QueueAsyncCall([](const QVariantList&) { throw EZrException(QStringLiteral("bad spot")); }, {}, false);
    });
    q.start();
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Exception error!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("bad spot")));
    q.wait();
    ClearRecordedMessages();
}

TEST(QueuedCall, FromMainThreadRunsAtOnce)
{
    bool ran = false;
    QueueAsyncCall([&](const QVariantList&) { ran = true; }, {}, false);
    EXPECT_TRUE(ran);
}

TEST(MainThreadWait, TimersKeepFiringAndTimeoutIsReported)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    WaitMilliseconds(60);
    EXPECT_GE(ticks, 3);
    TZrEvent never;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WaitForHandle(never, 50), WAIT_TIMEOUT_RESULT);
    EXPECT_GE(clock.elapsed(), 45);
    TZrEvent already(true, true);
    EXPECT_EQ(WaitForHandle(already, 10000), WAIT_OBJECT_0);
    WaitMilliseconds(0);
}

TEST(MainThreadWait, EventSetByWorkerEndsTheWait)
{
    TZrEvent ev;
    LambdaThread t([&](LambdaThread*) {
        QThread::msleep(20);
        ev.Set();
    });
    t.start();
    EXPECT_EQ(WaitForHandle(ev, 5000), WAIT_OBJECT_0);
    t.wait();
    EXPECT_EQ(WaitForHandle(&t, 1000), WAIT_OBJECT_0);
}

TEST(MainThreadWait, PendingHandOffsStillRunWhileTheApplicationQuits)
{
    // A worker's hand-off that is already on its way is run by a wait even
    // while the application quits, so an owner that waits for its thread
    // there cannot deadlock with it; a wait with nothing pending ends with
    // the terminating result. Run in a child: quitting is for good.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WaitMilliseconds(1);
            std::atomic<bool> ran{false};
            LambdaThread worker([&](LambdaThread* self) { self->Synchronize([&] { ran = true; }); });
            int code = 1;
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] {
                worker.start();
                QElapsedTimer clock;
                clock.start();
                uint32_t r = WAIT_APP_TERMINATING;
                while (r != WAIT_OBJECT_0 && clock.elapsed() < 5000)
                    r = WaitForHandle(&worker, 1000);
                TZrEvent never;
                code = (r == WAIT_OBJECT_0 && ran ? 0 : 1) | (WaitForHandle(never, INFINITE_WAIT) == WAIT_APP_TERMINATING ? 0 : 2);
            });
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MainThreadWait, AWaitNestedInTheLoopOfAnEndingApplicationDoesNotSpin)
{
    // The main window's close ends the main loop with exit(); a wait that
    // starts after it, still nested in that loop (a modal window's caller
    // carrying on after a shut-down by a signal), can run no event loop
    // again. It ends with the terminating result, and WaitForCondition polls
    // asleep, a few times within its time, instead of spinning for good.
    // Run in a child: quitting is for good; the alarm ends a child that spins.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(15);
            int code = 1;
            QTimer::singleShot(0, QCoreApplication::instance(), [&] {
                QCoreApplication::exit(0);
                TZrEvent never;
                const bool ended = WaitForHandle(never, 2000) == WAIT_APP_TERMINATING;
                int polls = 0;
                const bool value = WaitForCondition(200, [&] {
                    ++polls;
                    return false;
                });
                WaitMilliseconds(20);
                code = (ended ? 0 : 2) | (!value && polls >= 2 && polls <= 10 ? 0 : 4);
            });
            QCoreApplication::exec();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MainThreadWait, WaitForConditionPollsUntilTrue)
{
    QElapsedTimer clock;
    clock.start();
    int polls = 0;
    EXPECT_TRUE(WaitForCondition(-1, [&] {
        ++polls;
        return clock.elapsed() >= 120;
    }));
    EXPECT_GE(polls, 3);
    EXPECT_LE(polls, 5);
    EXPECT_FALSE(WaitForCondition(60, [] { return false; }));
}

TEST(MainThreadWait, WorkerWaitForConditionStopsWhenTerminated)
{
    std::atomic<bool> value{true};
    LambdaThread t([&](LambdaThread* self) {
        self->Terminate();
        value = WaitForCondition(-1, [] { return false; });
    });
    t.start();
    ASSERT_TRUE(t.wait(2000));
    EXPECT_FALSE(value);
}

TEST(FinishedThread, FreedOnlyWhenFinished)
{
    TZrEvent release;
    auto* t = new LambdaThread([&](LambdaThread*) { release.WaitFor(5000); });
    t->start();
    EXPECT_FALSE(FreeFinishedThread(t));
    EXPECT_NE(t, nullptr);
    release.Set();
    t->wait();
    EXPECT_TRUE(FreeFinishedThread(t));
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(FreeFinishedThread(t));
}

TEST(WorkerThread, EscapingExceptionsAreKeptAndReported)
{
    // Any exception that leaves the thread's body is reported, whatever its type.
    std::vector<QString> reported;
    LambdaThread plain([](LambdaThread*) { throw EZrException(QStringLiteral("socket lost")); });
    LambdaThread other([](LambdaThread*) { throw 42; });
    for (LambdaThread* t : {&plain, &other}) {
        t->OnFatalError = [&reported](TZrThread*, const QString& message) { reported.push_back(message); };
        t->start();
        ASSERT_TRUE(t->wait(5000));
    }
    EXPECT_EQ(plain.FatalError(), QStringLiteral("socket lost"));
    EXPECT_FALSE(other.FatalError().isEmpty());
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], other.FatalError());

    // Without a handler the report is a box that does not hold the thread.
    ClearRecordedMessages();
    LambdaThread unhandled([](LambdaThread*) { throw 7; });
    unhandled.start();
    ASSERT_TRUE(unhandled.wait(5000));
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Exception error!"));
    ClearRecordedMessages();
}

TEST(ObjectException, TextNamesTheObject)
{
    QObject obj;
    obj.setObjectName(QStringLiteral("SpotReader"));
    EXPECT_EQ(ObjectExceptionText(&obj, QStringLiteral("boom")),
              QStringLiteral("Class Type: QObject\r\nClass Name: SpotReader\r\nSender.ClassName:QObject\r\n\r\nboom"));
    ClearRecordedMessages();
    ReportObjectException(&obj, EZrException(QStringLiteral("boom")));
    auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Caption, QStringLiteral("Exception error!"));
    EXPECT_TRUE(msgs[0].Flags & MB_ICONERROR);
}

TEST(NamedMutex, ExcludesSecondHolderAndHonoursTimeout)
{
    const QString name = QStringLiteral("test-mutex-%1").arg(QCoreApplication::applicationPid());
    TZrNamedMutex a(name), b(name);
    ASSERT_TRUE(a.Acquire(0));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(b.Acquire(50));
    EXPECT_GE(clock.elapsed(), 45);
    a.Release();
    EXPECT_TRUE(b.Acquire(100));
    b.Release();
    QFile::remove(a.FileName());
}

TEST(SingleInstance, SecondStartIsDetectedAndShowsMessage)
{
    // This process holds the instance lock; a second lock on the same name is
    // what a second start would see.
    EXPECT_FALSE(IsAnotherInstanceRunning(2, false));
    TZrNamedMutex other(InstanceMutexName(ProgramFilePath()));
    EXPECT_FALSE(other.Acquire(0));
    ReleaseInstanceMutex();
    EXPECT_TRUE(other.Acquire(0));
    ClearRecordedMessages();
    EXPECT_TRUE(IsAnotherInstanceRunning(1, false));
    auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(msgs[0].Text.endsWith(QStringLiteral("Application allready running!")));
    EXPECT_EQ(msgs[0].Caption, QStringLiteral("Error"));
    other.Release();
    ReleaseInstanceMutex();
}

TEST(SingleInstance, LockThatCannotBeMadeIsNoOtherInstance)
{
    // A lock file that cannot be opened (here a dangling link; a path too
    // long for a file name does the same) says nothing about another
    // instance: the program starts. Run in a child of its own, whose
    // runtime folder is a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
            QDir(dir.path()).mkdir(QStringLiteral("Kavro"));
            ::chmod(QFile::encodeName(dir.path() + QStringLiteral("/Kavro")).constData(), 0700);
            int code = 3;
            if (RuntimeFolder() == dir.path() + QStringLiteral("/Kavro")) {
                QFile::link(dir.path() + QStringLiteral("/missing"),
                            RuntimeFolder() + QLatin1Char('/') + SafeObjectName(InstanceMutexName(ProgramFilePath())) +
                                QStringLiteral(".lock"));
                ClearRecordedMessages();
                const bool running = IsAnotherInstanceRunning(1, false);
                code = running ? 1 : RecordedMessages().empty() ? 0 : 2;
            }
            dir.remove();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
