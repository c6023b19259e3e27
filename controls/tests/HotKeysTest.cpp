/*
 * Checks how a hotkey moves between its forms: a virtual key code with a shift state, the stored
 * three-part text, the display text such as CTRL+ALT+R, and Qt keys and key events. The value
 * tests take the text conversions alone. The list tests then use them through THotKeysList, for
 * lookup, reassignment and an ini file that is loaded, saved and loaded again. The last tests map
 * virtual key codes to Qt keys and back, where the keypad modifier is part of a key's identity.
 */
#include "ControlsTestHelpers.h"
#include "controls/HotKeys.h"
#include "controls/VirtualKeys.h"
#include "Utils/settings/ZrIniFile.h"
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr TShiftState kNone;
const TShiftState kCtrl(TShiftStateItem::ssCtrl);
const TShiftState kAlt(TShiftStateItem::ssAlt);
const TShiftState kCtrlAlt = kCtrl | kAlt;

}  // namespace

TEST(HotKeyValue, ParsesTheStoredForm)
{
    struct Case {
        const char* value;
        bool ok;
        // Compared only when ok is true, so the zeros in the failing rows are fillers. The code
        // has 16 bits, which is why 70000, above 65535, must fail.
        uint16_t key;
        TShiftState shift;
    } cases[] = {
        {"49|C|*", true, 49, kCtrl},
        {"82|*|A", true, 82, kAlt},
        {"82|C|A", true, 82, kCtrlAlt},
        {"82|c|*", true, 82, kNone},  // the Ctrl mark is "C" only
        {"82|*|a", true, 82, kNone},
        {"0|*|*", true, 0, kNone},
        {"112", false, 0, kNone},     // one part
        {"112|C", false, 0, kNone},
        {"112|C|A|x", false, 0, kNone},
        {"x|C|*", false, 0, kNone},   // not a decimal code
        {"-1|C|*", false, 0, kNone},
        {" 82|C|*", false, 0, kNone},
        {"70000|C|*", false, 0, kNone},
        {"|C|*", false, 0, kNone},
    };
    for (const Case& c : cases) {
        // Start values that a failed parse must leave alone. No row uses key 7, so after "x|C|*"
        // the test still expects 7 and kAlt, while a successful parse has to replace both.
        uint16_t key = 7;
        TShiftState shift = kAlt;
        EXPECT_EQ(HotKeyFromIniValue(QString::fromLatin1(c.value), key, shift), c.ok) << c.value;
        EXPECT_EQ(key, c.ok ? c.key : 7) << c.value;
        EXPECT_EQ(shift, c.ok ? c.shift : kAlt) << c.value;
    }
    // A modifier that is not set is written as "*" and not left out, because the parser rejects
    // text with fewer than three parts.
    EXPECT_EQ(HotKeyToIniValue(49, kCtrl), QStringLiteral("49|C|*"));
    EXPECT_EQ(HotKeyToIniValue(82, kAlt), QStringLiteral("82|*|A"));
    EXPECT_EQ(HotKeyToIniValue(33, kCtrlAlt), QStringLiteral("33|C|A"));
    EXPECT_EQ(HotKeyToIniValue(0, kNone), QStringLiteral("0|*|*"));
}

TEST(HotKeyValue, DisplayText)
{
    // Letters and digits have virtual key codes equal to their ASCII codes, so 'R' is 82 and '1'
    // is 49.
    EXPECT_EQ(HotKeyDisplayText('R', kCtrlAlt), QStringLiteral("CTRL+ALT+R"));
    EXPECT_EQ(HotKeyDisplayText('1', kCtrl), QStringLiteral("CTRL+1"));
    EXPECT_EQ(HotKeyDisplayText(33, kAlt), QStringLiteral("ALT+PAGEUP"));
    // Here the plus is part of the key's name, not a separator before another key.
    EXPECT_EQ(HotKeyDisplayText(107, kNone), QStringLiteral("NUMPAD+"));
    EXPECT_EQ(HotKeyDisplayText(112, kNone), QString());  // F1 has no name
    EXPECT_EQ(HotKeyDisplayText(0, kNone), QString());
}

TEST(HotKeysList, LooksUpInRegistrationOrder)
{
    THotKeysList list;
    list.Add(1, 'R', nullptr, QStringLiteral("Radio"), kAlt);
    list.Add(2, 'R', nullptr, QStringLiteral("Rotor"), kAlt);  // same key: the first wins
    list.Add(3, 112, nullptr, QStringLiteral("Help"));
    list.Add(4, 0, nullptr, QStringLiteral("Unassigned"));

    EXPECT_EQ(list.GetId('R', kAlt), 1);
    EXPECT_EQ(list.GetId('R', kAlt | TShiftStateItem::ssShift), -1);  // Shift never matches
    EXPECT_EQ(list.GetId('R', kNone), -1);
    // Lookup goes by code and shift state, so 112 is found although it has no display text.
    EXPECT_EQ(list.GetId(112, kNone), 3);
    EXPECT_TRUE(list.IsHotKeysBusy('R', kAlt));
    EXPECT_FALSE(list.IsHotKeysBusy('R', kCtrl));
    EXPECT_TRUE(list.IsHotKeysBusyStr(QStringLiteral("ALT+R")));
    EXPECT_FALSE(list.IsHotKeysBusyStr(QStringLiteral("CTRL+R")));

    EXPECT_EQ(list.GetKeysStr(1, true), QStringLiteral("(ALT+R)"));
    EXPECT_EQ(list.GetKeysStr(1, false), QStringLiteral("ALT+R"));
    EXPECT_EQ(list.GetKeysStr(3, true), QString());  // no key name: no empty brackets
    EXPECT_EQ(list.GetKeysStr(99, true), QString());

    // GetHotKeyData takes a zero-based position, not an id: position 1 holds id 2, and position 4
    // is just past the four entries.
    int32_t id = 0;
    QString info, keys;
    ASSERT_TRUE(list.GetHotKeyData(1, id, info, keys));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(info, QStringLiteral("Rotor"));
    EXPECT_EQ(keys, QStringLiteral("ALT+R"));
    EXPECT_FALSE(list.GetHotKeyData(4, id, info, keys));

    // The display text is parsed back into a code and shift state, here 34 with Ctrl and Alt.
    list.SetKeysForIdStr(2, QStringLiteral("CTRL+ALT+PAGEDOWN"));
    EXPECT_EQ(list.GetId(34, kCtrlAlt), 2);
    list.SetKeysForIdStr(2, QStringLiteral("None"));  // clears the key
    EXPECT_EQ(list.GetKeysStr(2, false), QString());
    list.SetKeysForId(99, 'X', kCtrl);               // no such id: nothing
    EXPECT_FALSE(list.IsHotKeysBusy('X', kCtrl));
}

TEST(HotKeysList, LoadsAndSavesTheFile)
{
    QTemporaryDir dir;
    const QString file = WriteTestFile(dir, QStringLiteral("HotKeys.ini"), "[MainHotKeys]\r\n"
                                        "Radio=82|*|A\r\n"
                                        "Rotor=82|c|*\r\n"
                                        "Help=112\r\n"
                                        "Log=x|C|*\r\n"
                                        "Unknown command=65|C|*\r\n");
    THotKeysList list;
    // Defaults differ from the file's values, so a loaded key can be told from a kept one. Entries
    // are matched to the file by their text, not by id.
    list.Add(1, 'Q', nullptr, QStringLiteral("Radio"), kCtrl);
    list.Add(2, 'T', nullptr, QStringLiteral("Rotor"), kCtrl);
    list.Add(3, 113, nullptr, QStringLiteral("Help"));
    list.Add(4, 'L', nullptr, QStringLiteral("Log"), kCtrl);
    list.Add(5, '5', nullptr, QStringLiteral("Spots"), kCtrl);  // not in the file
    list.LoadFromIni(file, QStringLiteral("MainHotKeys"));

    EXPECT_EQ(list.GetKeysStr(1, false), QStringLiteral("ALT+R"));
    // "82|c|*" is a valid value without Ctrl, so it replaces the whole default, modifier included:
    // R, not CTRL+R.
    EXPECT_EQ(list.GetKeysStr(2, false), QStringLiteral("R"));
    EXPECT_EQ(list.Item(2).Key, 113);  // one part: default kept
    EXPECT_EQ(list.GetKeysStr(4, false), QStringLiteral("CTRL+L"));
    EXPECT_EQ(list.GetKeysStr(5, false), QStringLiteral("CTRL+5"));
    EXPECT_EQ(list.GetId('A', kCtrl), -1);  // a file entry without command is ignored

    list.SetKeysForIdStr(5, QStringLiteral("CTRL+ALT+9"));
    list.SaveToIni(file, QStringLiteral("MainHotKeys"));
    TZrIniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("MainHotKeys"), QStringLiteral("Radio"), QString()), QStringLiteral("82|*|A"));
    // Saving writes the key in use, so the rejected "112" is replaced by the kept default 113 in
    // full form.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MainHotKeys"), QStringLiteral("Help"), QString()), QStringLiteral("113|*|*"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MainHotKeys"), QStringLiteral("Spots"), QString()), QStringLiteral("57|C|A"));

    // Starts with no key, so the match below can come only from the saved file.
    THotKeysList again;
    again.Add(5, 0, nullptr, QStringLiteral("Spots"));
    again.LoadFromIni(file, QStringLiteral("MainHotKeys"));
    EXPECT_EQ(again.GetId('9', kCtrlAlt), 5);
}

TEST(VirtualKeys, EveryKnownCodeRoundTrips)
{
    int known = 0;
    for (int vk = 1; vk < 256; ++vk) {
        const QKeyCombination qt = VirtualKeyToQtKey(uint16_t(vk));
        // Codes without a Qt key are skipped, and the minimum count after the loop keeps the test
        // from passing on an empty mapping.
        if (qt.key() == Qt::Key_unknown)
            continue;
        ++known;
        // The modifiers must go back in too: 96 becomes Key_0 with the keypad modifier, and
        // without it Key_0 would give 48.
        EXPECT_EQ(QtKeyToVirtualKey(qt.key(), qt.keyboardModifiers()), vk) << vk;
    }
    EXPECT_GE(known, 100);
}

TEST(VirtualKeys, NumberPadAndOtherQtNames)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        // Several Qt keys may share one code: keypad period and comma both give 110. Control does
        // not affect the result, so keypad 9 with it is still 105.
        uint16_t vk;
    } cases[] = {
        {Qt::Key_0, Qt::NoModifier, 48},
        {Qt::Key_0, Qt::KeypadModifier, 96},
        {Qt::Key_9, Qt::KeypadModifier | Qt::ControlModifier, 105},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 106},
        {Qt::Key_Plus, Qt::KeypadModifier, 107},
        {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_Period, Qt::KeypadModifier, 110},
        {Qt::Key_Comma, Qt::KeypadModifier, 110},
        {Qt::Key_Slash, Qt::KeypadModifier, 111},
        {Qt::Key_Minus, Qt::NoModifier, 0xBD},
        {Qt::Key_Home, Qt::KeypadModifier, 36},   // Num Lock off
        {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_F1, Qt::NoModifier, 112},
        {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Print, Qt::NoModifier, 44},
        {Qt::Key_ScrollLock, Qt::NoModifier, 145},
        {Qt::Key_Pause, Qt::NoModifier, 19},
        {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Exclam, Qt::ShiftModifier, 49},
        {Qt::Key_AsciiTilde, Qt::ShiftModifier, 0xC0},
        {Qt::Key_QuoteLeft, Qt::NoModifier, 0xC0},
        {Qt::Key_R, Qt::AltModifier, 82},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtKeyToVirtualKey(c.qtKey, c.modifiers), c.vk) << std::hex << c.qtKey;

    EXPECT_EQ(VirtualKeyToQtKey(96), QKeyCombination(Qt::KeypadModifier, Qt::Key_0));
    EXPECT_EQ(VirtualKeyToQtKey(106), QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk));
    EXPECT_EQ(VirtualKeyToQtKey(48), QKeyCombination(Qt::Key_0));
    EXPECT_EQ(VirtualKeyToQtKey(0), QKeyCombination(Qt::Key_unknown));
}

TEST(VirtualKeys, KeyEventBecomesCodeAndShiftState)
{
    QKeyEvent ctrlAltR(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    uint16_t key = 0;
    TShiftState shift;
    KeyEventToVirtualKey(&ctrlAltR, key, shift);
    EXPECT_EQ(key, 82);
    EXPECT_EQ(shift, kCtrlAlt);

    QKeyEvent padPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    // Reuses key and shift from the first event, so this also shows that the old Ctrl+Alt is
    // replaced, not added to. The keypad modifier selects code 107 and does not appear in the
    // shift state.
    KeyEventToVirtualKey(&padPlus, key, shift);
    EXPECT_EQ(key, 107);
    EXPECT_EQ(shift, kNone);

    EXPECT_EQ(ShiftStateToQtModifiers(kCtrlAlt | TShiftStateItem::ssShift),
              Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // The keypad modifier is dropped here, so converting back to Qt modifiers cannot restore it.
    EXPECT_EQ(QtModifiersToShiftState(Qt::ShiftModifier | Qt::KeypadModifier), TShiftState(TShiftStateItem::ssShift));
}
