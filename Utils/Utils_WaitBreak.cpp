/*
 * Holds the process-wide break flag, atomic because threads share it.
 */
#include "Utils_WaitBreak.h"

std::atomic<bool> WaitFormBreak{false};
