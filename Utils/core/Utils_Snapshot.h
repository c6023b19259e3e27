#pragma once
// `TSnapshotSlot`: a value published whole by one writer and read from many
// threads (country tables, band and mode names, the selected calls). A
// reader pins its thread's copy of the current pointer and touches shared
// state only when a newer value was published, so readers on several
// threads never write a common cache line (an atomic shared_ptr's load takes
// a spin lock and a reference count on every call).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

template <class T>
class TSnapshotSlot {
    struct TThreadCopy {
        const TSnapshotSlot* Slot = nullptr;
        uint64_t Version = 0;
        std::shared_ptr<const T> Value;
        int Depth = 0;  // reads of this thread alive
    };
    static TThreadCopy& ThreadCopy()
    {
        thread_local TThreadCopy copy;
        return copy;
    }

public:
    explicit TSnapshotSlot(std::shared_ptr<const T> initial) : FValue(std::move(initial)) {}
    TSnapshotSlot(const TSnapshotSlot&) = delete;
    TSnapshotSlot& operator=(const TSnapshotSlot&) = delete;

    // The value current when the thread's outermost read began: a read
    // nested in another on the same thread sees the same value, so nothing
    // a caller holds is freed under it.
    class TRead {
    public:
        explicit TRead(const TSnapshotSlot& slot)
        {
            TThreadCopy& c = ThreadCopy();
            if (c.Slot == &slot || c.Depth == 0) {
                if (c.Depth == 0 && (c.Slot != &slot || c.Version != slot.FVersion.load(std::memory_order_acquire))) {
                    std::lock_guard<std::mutex> lock(slot.FLock);
                    c.Value = slot.FValue;
                    c.Version = slot.FVersion.load(std::memory_order_relaxed);
                    c.Slot = &slot;
                }
                ++c.Depth;
                FValue = c.Value.get();
            } else {
                FOwn = slot.Load();  // another slot of this type is pinned on this thread
                FValue = FOwn.get();
            }
        }
        ~TRead()
        {
            if (!FOwn)
                --ThreadCopy().Depth;
        }
        TRead(const TRead&) = delete;
        TRead& operator=(const TRead&) = delete;
        const T& operator*() const { return *FValue; }
        const T* operator->() const { return FValue; }

    private:
        const T* FValue = nullptr;
        std::shared_ptr<const T> FOwn;
    };

    std::shared_ptr<const T> Load() const
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FValue;
    }
    // `value` must not be null. The old value is freed once no thread holds it.
    void Store(std::shared_ptr<const T> value)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FValue.swap(value);
        FVersion.store(NextVersion(), std::memory_order_release);
        // `value` (the old one) is released after the lock
    }

private:
    static uint64_t NextVersion()
    {
        static std::atomic<uint64_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    mutable std::mutex FLock;
    std::shared_ptr<const T> FValue;
    std::atomic<uint64_t> FVersion{1};
};
