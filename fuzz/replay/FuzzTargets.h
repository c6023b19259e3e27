#pragma once
// The fuzz targets linked into the replay, in the order of
// fuzz/CMakeLists.txt (the table is generated there).
#include <cstddef>
#include <cstdint>
#include <vector>

struct TFuzzTarget {
    const char* Name;
    int (*TestOneInput)(const uint8_t* data, size_t size);
};
const std::vector<TFuzzTarget>& FuzzTargets();
