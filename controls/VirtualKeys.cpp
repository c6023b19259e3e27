/*
 * Translates between Windows virtual-key codes and Qt keys. Digits, letters, pad digits and F1 to
 * F24 are computed by offset; the other keys are searched in two constant tables, of which only
 * the first serves both directions. A keypad flag keeps apart keys that share one Qt key on the
 * pad and the main keyboard. KeyEventToVirtualKey joins the key lookup with the conversion of the
 * modifiers. Nothing is stored between calls.
 */
#include "VirtualKeys.h"
#include <QKeyEvent>

namespace {

// Keypad belongs to the search key from Qt to code: Qt::Key_Minus gives 0x6D with it and 0xBD
// without.
struct TKeyPair {
    uint16_t VirtualKey;
    int QtKey;
    bool Keypad;
};

// Both ways: each code once, the first of a code being its Qt key.
constexpr TKeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace, false}, {0x09, Qt::Key_Tab, false},       {0x0C, Qt::Key_Clear, false},
    {0x0D, Qt::Key_Return, false},    {0x10, Qt::Key_Shift, false},     {0x11, Qt::Key_Control, false},
    {0x12, Qt::Key_Alt, false},       {0x13, Qt::Key_Pause, false},     {0x14, Qt::Key_CapsLock, false},
    {0x1B, Qt::Key_Escape, false},    {0x20, Qt::Key_Space, false},     {0x21, Qt::Key_PageUp, false},
    {0x22, Qt::Key_PageDown, false},  {0x23, Qt::Key_End, false},       {0x24, Qt::Key_Home, false},
    {0x25, Qt::Key_Left, false},      {0x26, Qt::Key_Up, false},        {0x27, Qt::Key_Right, false},
    {0x28, Qt::Key_Down, false},      {0x29, Qt::Key_Select, false},    {0x2C, Qt::Key_Print, false},
    {0x2B, Qt::Key_Execute, false},   {0x2D, Qt::Key_Insert, false},
    {0x2E, Qt::Key_Delete, false},    {0x2F, Qt::Key_Help, false},      {0x5B, Qt::Key_Super_L, false},
    {0x5C, Qt::Key_Super_R, false},   {0x5D, Qt::Key_Menu, false},      {0x5F, Qt::Key_Sleep, false},
    {0x6A, Qt::Key_Asterisk, true},   {0x6B, Qt::Key_Plus, true},
    {0x6D, Qt::Key_Minus, true},      {0x6E, Qt::Key_Period, true},     {0x6F, Qt::Key_Slash, true},
    {0x90, Qt::Key_NumLock, false},   {0x91, Qt::Key_ScrollLock, false}, {0xBA, Qt::Key_Semicolon, false},
    {0xBB, Qt::Key_Equal, false},     {0xBC, Qt::Key_Comma, false},     {0xBD, Qt::Key_Minus, false},
    {0xBE, Qt::Key_Period, false},    {0xBF, Qt::Key_Slash, false},     {0xC0, Qt::Key_QuoteLeft, false},
    {0xDB, Qt::Key_BracketLeft, false}, {0xDC, Qt::Key_Backslash, false}, {0xDD, Qt::Key_BracketRight, false},
    {0xDE, Qt::Key_Apostrophe, false},
};

// Qt to code only: other Qt names of a key, and the shifted characters of
// the US layout, which Qt reports in place of the key.
constexpr TKeyPair kMoreQtKeys[] = {
    {0x09, Qt::Key_Backtab, false},     {0x0D, Qt::Key_Enter, false},      {0x2C, Qt::Key_SysReq, false},
    {0x6E, Qt::Key_Comma, true},  // the decimal key of the pad on many layouts
   
    {0x12, Qt::Key_AltGr, false},       {0x5B, Qt::Key_Meta, false},       {0x31, Qt::Key_Exclam, false},
    {0x32, Qt::Key_At, false},          {0x33, Qt::Key_NumberSign, false}, {0x34, Qt::Key_Dollar, false},
    {0x35, Qt::Key_Percent, false},     {0x36, Qt::Key_AsciiCircum, false}, {0x37, Qt::Key_Ampersand, false},
    {0x38, Qt::Key_Asterisk, false},    {0x39, Qt::Key_ParenLeft, false},  {0x30, Qt::Key_ParenRight, false},
    {0xBA, Qt::Key_Colon, false},       {0xBB, Qt::Key_Plus, false},       {0xBC, Qt::Key_Less, false},
    {0xBD, Qt::Key_Underscore, false},  {0xBE, Qt::Key_Greater, false},    {0xBF, Qt::Key_Question, false},
    {0xC0, Qt::Key_AsciiTilde, false},  {0xDB, Qt::Key_BraceLeft, false},  {0xDC, Qt::Key_Bar, false},
    {0xDD, Qt::Key_BraceRight, false},  {0xDE, Qt::Key_QuoteDbl, false},
};

// With Num Lock off the number pad sends the cursor keys; their codes are
// those of the cursor keys, as on the platform.

template <size_t N>
uint16_t FindVirtualKey(const TKeyPair (&table)[N], int qtKey, bool keypad)
{
    // The flag must match as well as the key, so a main key does not pick up a pad entry.
    for (const TKeyPair& k : table)
        if (k.Keypad == keypad && k.QtKey == qtKey)
            return k.VirtualKey;
    // Neither table holds the code 0, so callers can test the result directly.
    return 0;
}

}  // namespace

QKeyCombination VirtualKeyToQtKey(uint16_t vk)
{
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        return QKeyCombination(Qt::Key(vk));  // Qt's digit and letter keys are their ASCII codes
    // 0x65 is offset 5, hence Qt::Key_5 with the keypad modifier.
    if (vk >= 0x60 && vk <= 0x69)
        return QKeyCombination(Qt::KeypadModifier, Qt::Key(Qt::Key_0 + (vk - 0x60)));
    // The 24 codes run in step with Qt's function keys: 0x7B is offset 11, which is F12.
    if (vk >= 0x70 && vk <= 0x87)
        return QKeyCombination(Qt::Key(Qt::Key_F1 + (vk - 0x70)));
    // kMoreQtKeys is left out here because it gives further Qt keys for codes already covered.
    // Thus Qt::Key_Enter becomes 0x0D, but 0x0D comes back as Qt::Key_Return.
    for (const TKeyPair& k : kKeys)
        if (k.VirtualKey == vk)
            return k.Keypad ? QKeyCombination(Qt::KeypadModifier, Qt::Key(k.QtKey)) : QKeyCombination(Qt::Key(k.QtKey));
    return QKeyCombination(Qt::Key_unknown);
}

uint16_t QtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Shift, Alt and Ctrl play no part in the lookup.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Qt::Key_0 is 0x30, so a main digit is already its code; a pad 7 becomes 0x60 + 7 = 0x67.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return uint16_t(keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return uint16_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(0x70 + (qtKey - Qt::Key_F1));
    // A keypad key first among the keypad entries, then as any key.
    if (keypad) {
        // Searched before the plain entries, or the pad's minus would end as 0xBD.
        if (uint16_t vk = FindVirtualKey(kKeys, qtKey, true))
            return vk;
        if (uint16_t vk = FindVirtualKey(kMoreQtKeys, qtKey, true))
            return vk;
    }
    // Pad keys without an entry of their own arrive here too: the pad's Enter ends as 0x0D, and
    // Home with Num Lock off as 0x24.
    if (uint16_t vk = FindVirtualKey(kKeys, qtKey, false))
        return vk;
    return FindVirtualKey(kMoreQtKeys, qtKey, false);
}

// Carries over Shift, Alt and Ctrl only; the keypad and Meta modifiers are dropped, so a round
// trip loses them.
TShiftState QtModifiersToShiftState(Qt::KeyboardModifiers modifiers)
{
    TShiftState shift;
    if (modifiers.testFlag(Qt::ShiftModifier))
        shift |= TShiftStateItem::ssShift;
    if (modifiers.testFlag(Qt::AltModifier))
        shift |= TShiftStateItem::ssAlt;
    if (modifiers.testFlag(Qt::ControlModifier))
        shift |= TShiftStateItem::ssCtrl;
    return shift;
}

Qt::KeyboardModifiers ShiftStateToQtModifiers(TShiftState shift)
{
    Qt::KeyboardModifiers modifiers;
    if (shift.testFlag(TShiftStateItem::ssShift))
        modifiers |= Qt::ShiftModifier;
    if (shift.testFlag(TShiftStateItem::ssAlt))
        modifiers |= Qt::AltModifier;
    if (shift.testFlag(TShiftStateItem::ssCtrl))
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

// Both outputs are written on each call; key is 0 for a key without a code. The event must not be
// null.
void KeyEventToVirtualKey(const QKeyEvent* event, uint16_t& key, TShiftState& shift)
{
    // Gets the full modifiers, since the keypad flag is no longer present in the shift state.
    key = QtKeyToVirtualKey(event->key(), event->modifiers());
    shift = QtModifiersToShiftState(event->modifiers());
}
