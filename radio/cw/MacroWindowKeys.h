#pragma once
// The key handler of the macro windows, the CW window and the voice keyer:
// the modifiers held set the buttons' captions; F1 to F12 go to the contest
// window while one is open, else to the window's macro buttons; Esc stops;
// any other key goes to the main window's key handler.
#include <cstdint>
#include <functional>

class QKeyEvent;
class QObject;

// The virtual-key codes of the keys the handler takes itself.
constexpr uint16_t vkEscape = 0x1B, vkF1 = 0x70, vkF12 = 0x7B;

struct TMacroWindowKeys {
    std::function<void(uint16_t modifiers)> ShowCaptions;
    std::function<bool()> ContestWindowExists;  // empty: none is
    std::function<void(int number, uint16_t modifiers)> MacroKey;  // F1: 1
    std::function<void(uint16_t modifiers)> Escape;
};

// A key pressed in `window`; false when the window's base class takes it.
bool MacroWindowKeyPress(QObject* window, QKeyEvent* event, const TMacroWindowKeys& keys);
