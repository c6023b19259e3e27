#pragma once
// A map of small plain keys to small values in one open-addressed table,
// for the maps' de-duplication of up to millions of keys without a node
// per key. THash must give equal keys equal hashes; a key that is not
// equal to itself (a NaN) is added every time, as with the standard maps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <class TKey, class TValue, class THash>
class TFlatKeyMap {
public:
    explicit TFlatKeyMap(size_t expected)
    {
        size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        Allocate(size);
    }
    // The key's value; a new key is added with a value-initialised one.
    TValue& operator[](const TKey& key)
    {
        if (2 * (FCount + 1) > FSize)
            Grow();
        return Place(key);
    }
    // f(key, value) for every key, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (size_t i = 0; i < FSize; ++i)
            if (FUsed[i])
                f(FEntries[i].Key, FEntries[i].Value);
    }

private:
    struct TEntry {
        TKey Key;
        TValue Value;
    };
    // The entries are left unset (plain data) until used: only the used
    // flags are cleared.
    void Allocate(size_t size)
    {
        FEntries = std::make_unique_for_overwrite<TEntry[]>(size);
        FUsed.assign(size, 0);
        FSize = size;
        FCount = 0;
    }
    TValue& Place(const TKey& key)
    {
        const size_t mask = FSize - 1;
        for (size_t i = Mix(THash()(key)) & mask;; i = (i + 1) & mask) {
            if (!FUsed[i]) {
                FUsed[i] = 1;
                FEntries[i] = TEntry{key, TValue()};
                ++FCount;
                return FEntries[i].Value;
            }
            if (FEntries[i].Key == key)
                return FEntries[i].Value;
        }
    }
    void Grow()
    {
        std::unique_ptr<TEntry[]> entries = std::move(FEntries);
        std::vector<uint8_t> used;
        used.swap(FUsed);
        const size_t size = FSize;
        Allocate(2 * size);
        for (size_t i = 0; i < size; ++i)
            if (used[i])
                Place(entries[i].Key) = entries[i].Value;
    }
    static size_t Mix(uint64_t h)
    {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return size_t(h);
    }

    std::unique_ptr<TEntry[]> FEntries;
    std::vector<uint8_t> FUsed;
    size_t FSize = 0;
    size_t FCount = 0;
};
