#pragma once
// The maps' work shared among threads: consecutive parts of a list, each
// worked out by a body that touches only its own part and what stays as
// it is meanwhile.
#include <cstddef>
#include <functional>
#include <utility>

// body(0) .. body(shares - 1): the first share on the calling thread, the
// others on worker threads at the same time; returns when all are done.
void RunMapShares(int shares, const std::function<void(int)>& body);
// The part [begin, end) of count items that share s of shares gets.
inline std::pair<size_t, size_t> MapShareRange(size_t count, int shares, int s)
{
    return {count * size_t(s) / size_t(shares), count * size_t(s + 1) / size_t(shares)};
}
