#pragma once
// Kavro3's wiring of the CW window and the macro button editor: the window
// class, its hooks into the QSO entry, contest and main windows, the slots
// and hooks of those windows that reach the CW window, the radio change.
#include "Utils/core/Utils_String.h"
#include <cstdint>
#include <functional>

class TMainForm;
enum class TAutoCQWindow : uint8_t;

// The log links' step (after the contest window's links, before the radios
// are made).
void InstallCWLink(TMainForm& form);

// The macro storage's modifier bits (Ctrl 1, Alt 8, Shift 64) of a key's shift state.
uint16_t KeyModifierBits(TShiftState shift);
// Answers StopAutoCQ's questions for one window and hands the others to
// what was installed before.
void ChainAutoCQWindow(TAutoCQWindow window, std::function<bool()> running, std::function<void()> switchOff);
