#pragma once
#include "Utils/core/Utils_String.h"
#include <QKeyCombination>
#include <cstdint>

class QKeyEvent;

// Keys are stored and compared as Windows virtual-key codes (the hot-key
// file, the key macros, the plug-ins keep them); this table maps them to Qt
// keys and back. The number pad is told apart by Qt's keypad modifier.

// The Qt key of a virtual-key code, with Qt::KeypadModifier for the keys of
// the number pad; Qt::Key_unknown for a code the table does not know.
QKeyCombination VirtualKeyToQtKey(uint16_t virtualKey);
// The virtual-key code of a Qt key; only Qt::KeypadModifier of `modifiers`
// counts. Shifted characters of the US layout give the code of their key
// ("!" gives "1"). 0 when the key has no code.
uint16_t QtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

TShiftState QtModifiersToShiftState(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers ShiftStateToQtModifiers(TShiftState shift);

// A key press as virtual-key code and shift state, as the key handlers of
// the windows pass it on.
void KeyEventToVirtualKey(const QKeyEvent* event, uint16_t& key, TShiftState& shift);
