#pragma once
#include <cstdint>

// The held modifier keys changed (the application timers' watch): the
// contest, CW, digital, voice and cluster windows, each when open, caption
// their macro buttons for them.
void CaptionMacroButtonsForShiftState(uint16_t modifiers);
