/*
 * Runs a GoogleTest suite inside a QApplication and records message boxes instead of showing them.
 * The presenter installed in main, the recorded list, the queued answers and the observer share
 * gLock, so a box may come from another thread while a test reads the list. A second lock guards
 * the current test's name, which a listener writes and a detached watch thread reads shortly
 * before the deadline. The other functions are independent helpers for files, UDP ports, event
 * processing and memory figures from /proc.
 */
#include "TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <sys/prctl.h>
#include <unistd.h>
#include <deque>
#include <memory>
#include <gtest/gtest.h>

namespace {
QMutex gLock;
std::vector<TRecordedMsg> gMessages;
std::deque<int> gAnswers;
std::function<void(const TRecordedMsg&)> gObserver;
}

std::vector<TRecordedMsg> RecordedMessages()
{
    QMutexLocker l(&gLock);
    return gMessages;
}

// Unused answers go too, so that one left by a test cannot reach a box of the next; the observer
// stays installed.
void ClearRecordedMessages()
{
    QMutexLocker l(&gLock);
    gMessages.clear();
    gAnswers.clear();
}

void QueueMsgAnswer(int answer)
{
    QMutexLocker l(&gLock);
    gAnswers.push_back(answer);
}

void SetMsgObserver(std::function<void(const TRecordedMsg&)> observer)
{
    QMutexLocker l(&gLock);
    gObserver = std::move(observer);
}

bool WriteTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::vector<uint16_t> FreeLoopbackUdpPorts(int count)
{
    // Held open together, so that no two probes get the same port.
    std::vector<std::unique_ptr<QUdpSocket>> probes;
    std::vector<uint16_t> ports;
    for (int i = 0; i < count; ++i) {
        probes.push_back(std::make_unique<QUdpSocket>());
        probes.back()->bind(QHostAddress::LocalHost, 0);
        ports.push_back(probes.back()->localPort());
    }
    return ports;
}

bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Asked once more at the deadline, so a change another thread made since the loop's own
        // test still counts.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

namespace {
int64_t StatusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:    1234 kB" loses its key, is trimmed to "1234 kB" and yields 1234.
    // The key has to include the colon; -1 means that no line has it.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

qint64 ResidentBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return std::max<qint64>(StatusKiB("VmRSS:"), 0) * 1024;
#endif
}

int64_t PeakResidentGrowthKiB(const std::function<void()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    // QFile buffers the write, so the reset reaches the kernel at the latest here, which has to be
    // before the first reading.
    clear.close();
    const int64_t before = StatusKiB("VmHWM:");
    work();
    return StatusKiB("VmHWM:") - before;
}

namespace {
// A run that is about to be killed for its time tells where it stands: the
// test it is in, and every thread's stack (gdb), at the end of its output
// where a truncated report still shows it.
QMutex gCurrentLock;
std::string gCurrentTest;

class TCurrentTestListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        QMutexLocker l(&gCurrentLock);
        gCurrentTest = std::string(info.test_suite_name()) + "." + info.name();
    }
};

// With KAVRO_TEST_DEADLINE at 120 the report comes after 100 s, which leaves gdb 20 s. Unset, not
// a number, or 30 and less: no watch.
void StartTimeOutWatch()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KAVRO_TEST_DEADLINE", &ok);
    if (!ok || seconds <= 30)
        return;
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds - 20));
        // Copied out, so that the lock is not held during the slow gdb run, where OnTestStart
        // would block on it.
        std::string test;
        {
            QMutexLocker l(&gCurrentLock);
            test = gCurrentTest;
        }
        std::fprintf(stderr, "\n*** %d s of %d s gone, still in %s; the threads' stacks:\n", seconds - 20, seconds,
                     test.c_str());
        std::fflush(stderr);
        // gdb runs as a descendant of this process; kernels that let only ancestors trace need
        // this permission.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        // The order of the redirections matters: the stacks go to stderr first, and only then is
        // gdb's own stderr dropped.
        const std::string command = "gdb -p " + std::to_string(getpid()) +
                                    " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 40' 1>&2 2>/dev/null"
                                    " || echo 'gdb could not read the stacks' 1>&2";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "gdb could not run\n");
    }).detach();
}
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMsgPresenter([](const QString& text, const QString& caption, uint32_t flags) {
        const TRecordedMsg msg{text, caption, flags, IsMainThread()};
        std::function<void(const TRecordedMsg&)> observer;
        {
            // The observer is copied and called without the lock, because gLock is not recursive
            // and an observer may call RecordedMessages or QueueMsgAnswer. An answer it queues can
            // already serve this box, while the box itself joins the list only afterwards.
            QMutexLocker l(&gLock);
            observer = gObserver;
        }
        if (observer)
            observer(msg);
        QMutexLocker l(&gLock);
        gMessages.push_back(msg);
        if (!gAnswers.empty()) {
            int a = gAnswers.front();
            gAnswers.pop_front();
            return a;
        }
        return DefaultButtonResult(flags);
    });
    // Tests run as the working main program unless they set another state.
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TCurrentTestListener);
    StartTimeOutWatch();
    return RUN_ALL_TESTS();
}
