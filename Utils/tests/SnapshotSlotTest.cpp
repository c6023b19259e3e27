/*
 * A slot hands out shared immutable values: Store replaces the current one, while a live TRead
 * keeps its thread on the value it first saw.
 */
#include "Utils/core/Utils_Snapshot.h"
#include <gtest/gtest.h>
#include <semaphore>
#include <thread>

TEST(SnapshotSlot, ReadsFollowStoresAndNestedReadsKeepTheirValue)
{
    TSnapshotSlot<int> slot{std::make_shared<const int>(1)};
    // This temporary read ends with its statement, so it pins nothing for the store that follows.
    EXPECT_EQ(*TSnapshotSlot<int>::TRead(slot), 1);
    slot.Store(std::make_shared<const int>(2));
    {
        const TSnapshotSlot<int>::TRead outer(slot);
        EXPECT_EQ(*outer, 2);
        slot.Store(std::make_shared<const int>(3));
        // The outer read pins 2: a nested read sees it too, and it stays alive.
        const TSnapshotSlot<int>::TRead inner(slot);
        EXPECT_EQ(*inner, 2);
        EXPECT_EQ(*outer, 2);
        // Load ignores the pin and gives the newest value, 3, while both reads still show 2.
        EXPECT_EQ(*slot.Load(), 3);
    }
    EXPECT_EQ(*TSnapshotSlot<int>::TRead(slot), 3);

    // Two slots of one type read inside each other each give their own value.
    TSnapshotSlot<int> other{std::make_shared<const int>(10)};
    const TSnapshotSlot<int>::TRead a(slot);
    const TSnapshotSlot<int>::TRead b(other);
    EXPECT_EQ(*a, 3);
    EXPECT_EQ(*b, 10);
}

TEST(SnapshotSlot, AnotherThreadSeesTheNewValueAtItsNextRead)
{
    TSnapshotSlot<int> slot{std::make_shared<const int>(1)};
    // The semaphores fix the order: first read, store, second read.
    std::binary_semaphore stored{0}, read{0};
    int first = 0, second = 0;
    std::thread reader([&] {
        first = *TSnapshotSlot<int>::TRead(slot);
        read.release();
        stored.acquire();
        second = *TSnapshotSlot<int>::TRead(slot);
    });
    read.acquire();
    slot.Store(std::make_shared<const int>(2));
    stored.release();
    // The join must precede the checks, as first and second are plain ints written by the other
    // thread.
    reader.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}
