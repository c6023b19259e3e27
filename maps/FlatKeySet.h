#pragma once
// A set of small plain keys in one open-addressed table, for the maps'
// de-duplication of up to millions of keys without a node per key. THash
// must give equal keys equal hashes; a key that is not equal to itself
// (a NaN) is added every time, as with the standard sets.
#include <cstddef>
#include <cstdint>
#include <vector>

template <class TKey, class THash>
class TFlatKeySet {
public:
    explicit TFlatKeySet(size_t expected)
    {
        size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        FKeys.resize(size);
        FUsed.assign(size, 0);
    }
    // True when the key was not in the set (it is now).
    bool Insert(const TKey& key)
    {
        if (2 * (FCount + 1) > FKeys.size())
            Grow();
        return Place(key);
    }

private:
    bool Place(const TKey& key)
    {
        const size_t mask = FKeys.size() - 1;
        for (size_t i = Mix(THash()(key)) & mask;; i = (i + 1) & mask) {
            if (!FUsed[i]) {
                FUsed[i] = 1;
                FKeys[i] = key;
                ++FCount;
                return true;
            }
            if (FKeys[i] == key)
                return false;
        }
    }
    void Grow()
    {
        std::vector<TKey> keys;
        std::vector<uint8_t> used;
        keys.swap(FKeys);
        used.swap(FUsed);
        FKeys.resize(keys.size() * 2);
        FUsed.assign(keys.size() * 2, 0);
        FCount = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (used[i])
                Place(keys[i]);
    }
    static size_t Mix(uint64_t h)
    {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return size_t(h);
    }

    std::vector<TKey> FKeys;
    std::vector<uint8_t> FUsed;
    size_t FCount = 0;
};
