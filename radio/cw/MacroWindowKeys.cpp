/*
 * Offers a key press to the callbacks in turn and stops at the first taker, after the captions
 * have followed the modifiers.
 */
#include "MacroWindowKeys.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/station/ProgramServices.h"
#include "controls/VirtualKeys.h"
#include <QKeyEvent>

bool MacroWindowKeyPress(QObject* window, QKeyEvent* event, const TMacroWindowKeys& keys)
{
    uint16_t vk = 0;
    TShiftState shift;
    KeyEventToVirtualKey(event, vk, shift);
    const uint16_t modifiers = ModifierBitsFrom(event->modifiers(), Qt::NoButton, false);
    keys.ShowCaptions(modifiers);
    if (vk >= vkF1 && vk <= vkF12) {
        // With no contest key handler set, the keys still reach the macro buttons.
        if (keys.ContestWindowExists && keys.ContestWindowExists() && ProgramServices().ContestKeyDown)
            ProgramServices().ContestKeyDown(vk, shift);
        else
            keys.MacroKey(vk - vkF1 + 1, modifiers);
        return true;
    }
    if (vk == vkEscape) {
        keys.Escape(modifiers);
        return true;
    }
    if (ProgramServices().MainKeyDown && vk != 0) {
        ProgramServices().MainKeyDown(window, vk, shift);
        // The handler can clear vk to mark the key as used; otherwise the base class gets it too.
        if (vk == 0)
            return true;
    }
    return false;
}
