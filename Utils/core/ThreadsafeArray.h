#pragma once
#include "ZrMonitor.h"
#include <QString>
#include <functional>
#include <vector>

enum TAddNewValue { fvFind, fvNewValue, fvReplaced };

template <class T>
using TFindProc = std::function<int(const T& item)>;
template <class T>
using TCompareValueProc = std::function<int(const T& value, const T& item)>;
template <class T>
using TAddNewValueProc = std::function<int(const T& value, const T& item, bool& replace)>;
template <class T>
using TForDoProc = std::function<void(T& item)>;

// A bounded array of records shared between threads: at most MaxSize items,
// in use from the front; a full array drops its oldest items to make room.
// Every operation holds the array's lock for its whole run, callables
// included. An error (an index outside the array among them) is reported
// ("Error in TThreadsafeArray<T>") once the lock is released.
template <class T>
class TThreadsafeArray {
public:
    explicit TThreadsafeArray(int maxSize) : FMaxSize(maxSize > 0 ? maxSize : 0)
    {
        FItems.reserve(static_cast<size_t>(FMaxSize));
    }

    int Count()
    {
        TZrMonitorLock lock(FMonitor);
        return Size();
    }
    int MaxSize() const { return FMaxSize; }
    void Clear()
    {
        TZrMonitorLock lock(FMonitor);
        FItems.clear();
    }

    void Add(const T& value)
    {
        Guard([] { return QStringLiteral("Add(var Value: T)"); }, [&] { AddLocked(value); });
    }

    T GetValue(int index)
    {
        T result{};
        Guard([&] { return QStringLiteral("GetValue(%1)").arg(index); }, [&] {
            CheckIndex(index);
            result = FItems[static_cast<size_t>(index)];
        });
        return result;
    }

    void SetValue(int index, const T& value)
    {
        Guard([&] { return QStringLiteral("SetValue(%1, Value)").arg(index); }, [&] {
            CheckIndex(index);
            FItems[static_cast<size_t>(index)] = value;
        });
    }

    void Delete(int index)
    {
        Guard([&] { return QStringLiteral("Delete(%1)").arg(index); }, [&] {
            CheckIndex(index);
            FItems.erase(FItems.begin() + index);
        });
    }

    T GetValueAndDelete(int index)
    {
        T result{};
        Guard([&] { return QStringLiteral("GetValueAndDelete(%1)").arg(index); }, [&] {
            CheckIndex(index);
            result = FItems[static_cast<size_t>(index)];
            FItems.erase(FItems.begin() + index);
        });
        return result;
    }

    // In front of the item at index (0 <= index < Count). A full array drops
    // its oldest item first; the new one still goes in front of the item
    // that stood at index (at the front when that one was dropped).
    void Insert(int index, const T& value)
    {
        Guard([&] { return QStringLiteral("Insert(%1, Value)").arg(index); }, [&] {
            CheckIndex(index);
            int at = index;
            if (Size() >= FMaxSize) {
                FItems.erase(FItems.begin());
                at = at > 0 ? at - 1 : 0;
            }
            FItems.insert(FItems.begin() + at, value);
        });
    }

    int Find(const TFindProc<T>& findProc)
    {
        int found = -1;
        Guard([] { return QStringLiteral("Find(FindProc)"); }, [&] {
            for (int i = 0; i < Size(); ++i)
                if (findProc(FItems[static_cast<size_t>(i)]) == 0) {
                    found = i;
                    return;
                }
        });
        return found;
    }

    void DeleteAll(const T& value, const TCompareValueProc<T>& compareValueProc)
    {
        Guard([] { return QStringLiteral("DeleteAll(var Value: T; CompareValueProc: TCompareValueProc<T>)"); }, [&] {
            for (int i = 0; i < Size();)
                if (compareValueProc(value, FItems[static_cast<size_t>(i)]) == 0)
                    FItems.erase(FItems.begin() + i);
                else
                    ++i;
        });
    }

    // fvFind when an item corresponds to value (nothing added); fvReplaced
    // when the items that correspond asked to be replaced (they are deleted
    // and value is added at the end); else fvNewValue (value added).
    TAddNewValue AddNew(const T& value, const TAddNewValueProc<T>& addNewValueProc)
    {
        TAddNewValue result = fvNewValue;
        Guard([] { return QStringLiteral("AddNew(var Value: T; AddNewValueProc: TAddNewValueProc<T>)"); }, [&] {
            for (int i = 0; i < Size();) {
                bool replace = false;
                if (addNewValueProc(value, FItems[static_cast<size_t>(i)], replace) != 0) {
                    ++i;
                } else if (!replace) {
                    result = fvFind;
                    ++i;
                } else {
                    FItems.erase(FItems.begin() + i);
                    if (result != fvFind)
                        result = fvReplaced;
                }
            }
            if (result != fvFind)
                AddLocked(value);
        });
        return result;
    }

    void ForDo(const TForDoProc<T>& forDoProc)
    {
        Guard([] { return QStringLiteral("ForDo"); }, [&] {
            for (T& item : FItems)
                forDoProc(item);
        });
    }

private:
    template <class Body, class Text>
    bool Guard(Text&& text, Body&& body)
    {
        return FMonitor.Guard(QStringLiteral("Error in TThreadsafeArray<T>"), std::forward<Text>(text),
                              std::forward<Body>(body));
    }
    int Size() const { return static_cast<int>(FItems.size()); }
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Size())
            throw EZrException(QStringLiteral("Index %1 out of bounds (0..%2)").arg(index).arg(Size() - 1));
    }
    void AddLocked(const T& value)
    {
        if (FMaxSize <= 0)
            throw EZrException(QStringLiteral("The array has no room"));
        while (Size() >= FMaxSize)
            FItems.erase(FItems.begin());
        FItems.push_back(value);
    }

    std::vector<T> FItems;  // the items in use, from the front; capacity FMaxSize
    int FMaxSize;
    TZrMonitor FMonitor;
};
