/*
 * Checks that one thread can take the ContestMonitor() lock twice, and that a tryLock from another
 * thread fails while it is held.
 */
#include "contest/ContestMonitor.h"

#include <QMutexLocker>
#include <QRecursiveMutex>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ContestMonitorTest, IsRecursiveAndExcludesOtherThreads)
{
    QMutexLocker outer(&ContestMonitor());
    QMutexLocker inner(&ContestMonitor());
    std::atomic<bool> got{true};
    std::thread other([&] { got = ContestMonitor().tryLock(); if (got) ContestMonitor().unlock(); });
    other.join();
    EXPECT_FALSE(got);
}
