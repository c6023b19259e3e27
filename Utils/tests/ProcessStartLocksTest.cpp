#include <QProcess>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>

// A thread that has started a process hands data to another thread under a
// lock as before. What this guards shows in the ThreadSanitizer build
// (scripts/sanitize tsan): there a race report here means the tool stopped
// seeing the starting thread's locks; elsewhere the test simply passes.
TEST(ProcessStartLocks, TheStartingThreadsLocksStillCount)
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);

    std::mutex lock;
    std::condition_variable changed;
    int value = 0;
    std::thread writer([&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            value = 1;
        }
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return value != 0; }));
        value = 2;
    }
    writer.join();
    EXPECT_EQ(value, 2);
}
