#pragma once
#include <QMutex>
#include <QMutexLocker>
#include <cstdlib>
#include <deque>
#include <type_traits>
#include <vector>

// How a queue frees the items it still owns: objects are destroyed, records
// allocated one by one are disposed, raw memory blocks are released.
enum TCreateType { ctCreate, ctNew, ctGetMem };

// A bounded queue of pointers shared between threads. It owns its items
// until Get takes them out; when more than MaxCount (above 0) are held, the
// oldest are freed. Items are freed after the lock is released.
template <class T>
class TQueue {
    static_assert(std::is_pointer_v<T>, "TQueue holds pointers");

public:
    TQueue(int maxCount, TCreateType createType) : FMaxCount(maxCount), FCreateType(createType) {}
    ~TQueue() { Clear(); }
    TQueue(const TQueue&) = delete;
    TQueue& operator=(const TQueue&) = delete;

    void Add(T value)
    {
        std::vector<T> dropped;
        {
            QMutexLocker lock(&FLock);
            FItems.push_back(value);
            while (FMaxCount > 0 && static_cast<int>(FItems.size()) > FMaxCount) {
                dropped.push_back(FItems.front());
                FItems.pop_front();
            }
        }
        for (T item : dropped)
            FreeItem(item);
    }

    // The first item, now the caller's; nullptr when the queue is empty.
    T Get()
    {
        QMutexLocker lock(&FLock);
        if (FItems.empty())
            return nullptr;
        T item = FItems.front();
        FItems.pop_front();
        return item;
    }

    int Count()
    {
        QMutexLocker lock(&FLock);
        return static_cast<int>(FItems.size());
    }

    void Clear()
    {
        std::deque<T> items;
        {
            QMutexLocker lock(&FLock);
            items.swap(FItems);
        }
        for (T item : items)
            FreeItem(item);
    }

private:
    void FreeItem(T item)
    {
        if constexpr (std::is_void_v<std::remove_pointer_t<T>>)
            std::free(item);
        else if (FCreateType == ctGetMem)
            std::free(static_cast<void*>(item));
        else
            delete item;
    }

    QMutex FLock;
    std::deque<T> FItems;
    int FMaxCount;
    TCreateType FCreateType;
};
