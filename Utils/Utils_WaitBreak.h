#pragma once
#include <atomic>

// Set once the operator pressed Break in the wait window; cleared when a
// wait window is created and when it is freed. Long operations poll it
// (through the wait window's show calls on the main thread, or directly
// from a worker thread, as the web transfers do) and end their work.
extern std::atomic<bool> WaitFormBreak;
