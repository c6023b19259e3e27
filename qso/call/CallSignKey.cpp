/*
 * Turns what is typed into an edit into the upper-case Latin letters, digits and few signs of a
 * call sign or similar field, going by the physical key and not by the keyboard layout in force.
 * The event filter finds the key of a press, records it with the shift state and mode in a state
 * shared by one window class, and has the character translated. A null result is swallowed, an
 * unchanged one goes on as the original event, and a changed one is sent to the edit as a new key
 * event. The key must be recorded before each translation, because a translated character uses it
 * up.
 */
#include "CallSignKey.h"
#include "controls/VirtualKeys.h"
#include <QCoreApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <memory>

namespace {
// Virtual-key codes the translation table knows besides letters and digits.
constexpr uint16_t vkBack = 8, vkTab = 9, vkReturn = 13, vkEscape = 27, vkSpace = 32, vkNumpad0 = 96,
                   vkMultiply = 106, vkAdd = 107, vkSubtract = 109, vkDecimal = 110, vkDivide = 111,
                   vkOemComma = 188, vkOemMinus = 189, vkOemPeriod = 190, vkOemSlash = 191, vkOem1 = 186,
                   vkOemPlus = 187, vkOem3 = 192, vkOem4 = 219, vkOem5 = 220, vkOem6 = 221, vkOem7 = 222,
                   vkOem102 = 226;

// The US layout by evdev code (the X11/Wayland scan code less 8).
uint16_t evdevToVirtualKey(uint32_t code)
{
    // Built once, on the first call, and only read after that. A code it lacks comes back as 0,
    // which TranslateCallSignKey takes as no key.
    static const QHash<uint32_t, uint16_t> table = [] {
        QHash<uint32_t, uint16_t> t;
        const char* row1 = "1234567890";
        // Neighbouring keys of a row have consecutive codes, so the first code is enough: 2 is '1'
        // and 2 + 9 = 11 is '0'.
        for (uint32_t i = 0; i < 10; ++i)
            t.insert(2 + i, uint16_t(row1[i]));
        const char* rowQ = "QWERTYUIOP";
        for (uint32_t i = 0; i < 10; ++i)
            t.insert(16 + i, uint16_t(rowQ[i]));
        const char* rowA = "ASDFGHJKL";
        for (uint32_t i = 0; i < 9; ++i)
            t.insert(30 + i, uint16_t(rowA[i]));
        const char* rowZ = "ZXCVBNM";
        for (uint32_t i = 0; i < 7; ++i)
            t.insert(44 + i, uint16_t(rowZ[i]));
        const std::pair<uint32_t, uint16_t> others[] = {
            {1, vkEscape},     {12, vkOemMinus},  {13, vkOemPlus},   {14, vkBack},     {15, vkTab},
            {26, vkOem4},      {27, vkOem6},      {28, vkReturn},    {39, vkOem1},     {40, vkOem7},
            {41, vkOem3},      {43, vkOem5},      {51, vkOemComma},  {52, vkOemPeriod}, {53, vkOemSlash},
            {55, vkMultiply},  {57, vkSpace},     {74, vkSubtract},  {78, vkAdd},      {83, vkDecimal},
            {86, vkOem102},    {96, vkReturn},    {98, vkDivide},
            // The number pad's digits.
            {82, vkNumpad0},   {79, vkNumpad0 + 1}, {80, vkNumpad0 + 2}, {81, vkNumpad0 + 3}, {75, vkNumpad0 + 4},
            {76, vkNumpad0 + 5}, {77, vkNumpad0 + 6}, {71, vkNumpad0 + 7}, {72, vkNumpad0 + 8}, {73, vkNumpad0 + 9},
        };
        for (const auto& [code, key] : others)
            t.insert(code, key);
        return t;
    }();
    return table.value(code, 0);
}

// Letters and digits are left out on purpose of the lists below: they go by the key, which turns
// 'a' into 'A' and a Cyrillic letter into the Latin one of the same key. Characters above 255 fail
// in every mode.
bool passesAsTyped(uint8_t mode, QChar c)
{
    const char16_t u = c.unicode();
    if (u > 255)
        return false;
    if (u == 8 || u == 10 || u == 13 || u == 27)
        return true;
    switch (mode) {
    case cskCall: return u == '%' || u == '*' || u == '-' || u == '/' || u == '?';
    case cskIOTA: return u == '-';
    case cskState: return u == '-' || u == '/' || u == '?';
    default: return false;
    }
}

// Letters come out in upper case with or without Shift. Shift+7 gives '/', where some national
// layouts have it. A key outside these cases gives the null character, so its character is
// dropped.
QChar translatedKey(uint16_t key, bool shift)
{
    if (key >= '0' && key <= '9')
        return key == '7' && shift ? QChar('/') : QChar(key);
    if (key >= 'A' && key <= 'Z')
        return QChar(key);
    if (key >= vkNumpad0 && key <= vkNumpad0 + 9)
        return QChar('0' + (key - vkNumpad0));
    switch (key) {
    case vkOemComma: return QChar(',');
    case vkOemMinus: return QChar('-');
    case vkOemPeriod: return QChar('.');
    case vkOemSlash: return shift ? QChar('?') : QChar('/');
    default: return QChar();
    }
}

// A text Qt's edits act on by the key instead of inserting it.
bool isControlText(const QString& text)
{
    return text.size() == 1 && (text.at(0).unicode() < 32 || text.at(0).unicode() == 127);
}
}  // namespace

TCallSignKeyState& CallSignKeyState(const QString& windowClass)
{
    // The hash holds pointers because filters keep a reference to their state: the hash may move
    // its entries when it grows, but the states stay where they are.
    static QHash<QString, std::shared_ptr<TCallSignKeyState>> states;
    auto& state = states[windowClass];
    if (!state)
        state = std::make_shared<TCallSignKeyState>();
    return *state;
}

void TranslateCallSignKey(TCallSignKeyState& state, QChar& key)
{
    // Without a recorded key there is nothing to translate by, and with Alt or Ctrl held the press
    // is a command and not text; both drop the character.
    if (state.LastKey == 0 || state.LastShift.testFlag(TShiftStateItem::ssAlt) ||
        state.LastShift.testFlag(TShiftStateItem::ssCtrl)) {
        state.LastShift = {};
        key = QChar();
        return;
    }
    if (!passesAsTyped(state.Mode, key))
        key = translatedKey(state.LastKey, state.LastShift.testFlag(TShiftStateItem::ssShift));
    // One recorded key serves one character. A second call without a new key finds 0 and drops its
    // character.
    state.LastKey = 0;
    state.LastShift = {};
}

uint16_t ScanCodeToVirtualKey(uint32_t nativeScanCode)
{
    // The test keeps the unsigned subtraction from wrapping round. Scan code 38 becomes evdev code
    // 30, the 'A' key.
    return nativeScanCode > 8 ? evdevToVirtualKey(nativeScanCode - 8) : 0;
}

uint16_t CallSignKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return uint16_t('A' + (qtKey - Qt::Key_A));
    // The number pad's 7 becomes 96 + 7 = 103, while the 7 of the upper row becomes the code of
    // '7'.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return modifiers.testFlag(Qt::KeypadModifier) ? uint16_t(vkNumpad0 + (qtKey - Qt::Key_0))
                                                      : uint16_t('0' + (qtKey - Qt::Key_0));
    return 0;
}

uint16_t CallSignKeyOf(const QKeyEvent& event)
{
    // An event with a scan code is settled by the table alone: a code missing there gives 0 and
    // the Qt key is not tried.
    if (event.nativeScanCode() != 0)
        return ScanCodeToVirtualKey(event.nativeScanCode());
    return CallSignKeyOfQtKey(event.key(), event.modifiers());
}

QChar TranslateTypedCallSignChar(TCallSignKeyState& state, uint8_t mode, uint16_t key, TShiftState shift, QChar typed)
{
    state.LastKey = key;
    state.LastShift = shift;
    // Set on every press, since edits of one window class share the state but may differ in mode.
    state.Mode = mode;
    TranslateCallSignKey(state, typed);
    return typed;
}

TCallSignKeyFilter::TCallSignKeyFilter(QWidget* edit, TCallSignKeyState& state, uint8_t mode)
    : QObject(edit), FState(state), FMode(mode)
{
}

bool TCallSignKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::InputMethod) {
        // Composed text comes without a key: no physical key to type.
        const auto* im = static_cast<QInputMethodEvent*>(event);
        // An event with neither text passes, so the edit still learns that a composition has
        // ended.
        return !im->commitString().isEmpty() || !im->preeditString().isEmpty();
    }
    // The replacement sent below passes through this same filter; the flag lets it reach the edit
    // without being translated a second time.
    if (event->type() != QEvent::KeyPress || FResending)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (HandledByWindow && HandledByWindow(*key))
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;  // a key without a character
    if (isControlText(text)) {
        // Backspace, Enter, Escape and the Ctrl commands act on the key.
        FState.LastKey = 0;
        FState.LastShift = {};
        return false;
    }
    // One character per key press; a composed sequence goes by the key alone.
    QChar typed = text.size() == 1 ? text.at(0) : QChar(0xFFFF);
    // The 0xFFFF that stands in for a longer text lies above 255, so it never passes as typed and
    // the key decides.
    const QChar result =
        TranslateTypedCallSignChar(FState, FMode, CallSignKeyOf(*key), QtModifiersToShiftState(key->modifiers()), typed);
    if (result.isNull())
        return true;
    if (text.size() == 1 && result == text.at(0))
        return false;
    // Only the text differs from the original event; key, modifiers, scan code and repeat data are
    // carried over for handlers that look at them.
    QKeyEvent replacement(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                          key->nativeVirtualKey(), key->nativeModifiers(), QString(result), key->isAutoRepeat(),
                          quint16(key->count()));
    FResending = true;
    // Delivery is finished when sendEvent returns, so the event may live on the stack. The
    // original is then reported as handled, otherwise the edit would insert both characters.
    QCoreApplication::sendEvent(watched, &replacement);
    FResending = false;
    return true;
}

TCallSignKeyFilter* InstallCallSignKeyFilter(QWidget* edit, const QString& windowClass, uint8_t mode)
{
    auto* filter = new TCallSignKeyFilter(edit, CallSignKeyState(windowClass), mode);
    edit->installEventFilter(filter);
    return filter;
}
