#include "qso/call/CallSignKey.h"
#include "controls/EditZr.h"
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
// X11/Wayland scan codes (evdev + 8) of the US keys the cases press.
constexpr quint32 scQ = 24, scW = 25, scE = 26, sc5 = 14, sc7 = 16, sc8 = 17, scSlash = 61, scSemicolon = 47,
                  scKP3 = 89, scBackspace = 22, scMinus = 20, scComma = 59;

// Presses one key on the edit as the platform delivers it: key, modifiers,
// scan code and the layout's character in one event.
void callSignPress(QWidget* edit, int key, Qt::KeyboardModifiers mods, quint32 scan, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, scan, 0, 0, text);
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, scan, 0, 0, text);
    QCoreApplication::sendEvent(edit, &release);
}
}  // namespace

TEST(CallSignKey, TranslatesThePhysicalKeyAsATable)
{
    struct Case {
        uint8_t mode;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        const char16_t* typed;
        const char* expected;
    } cases[] = {
        {cskCall, 0x419, Qt::NoModifier, scQ, u"й", "Q"},  // Cyrillic layout
        {cskCall, 0x426, Qt::NoModifier, scW, u"ц", "W"},
        {cskCall, 0x423, Qt::ShiftModifier, scE, u"У", "E"},
        {cskCall, Qt::Key_Q, Qt::NoModifier, scQ, u"q", "Q"},  // Latin lower case
        // Shift+7 of the Russian layout types "?", which a call passes as typed.
        {cskCall, Qt::Key_Question, Qt::ShiftModifier, sc7, u"?", "?"},
        {cskLocator, Qt::Key_Question, Qt::ShiftModifier, sc7, u"?", "/"},
        {cskCall, Qt::Key_Ampersand, Qt::ShiftModifier, sc7, u"&", "/"},
        {cskCall, Qt::Key_Comma, Qt::ShiftModifier, scSlash, u",", "?"},  // Shift+slash key, Russian ","
        {cskCall, Qt::Key_Period, Qt::NoModifier, scSlash, u".", "/"},
        {cskCall, Qt::Key_Percent, Qt::ShiftModifier, sc5, u"%", "%"},
        {cskCall, Qt::Key_Asterisk, Qt::ShiftModifier, sc8, u"*", "*"},
        {cskLocator, Qt::Key_Percent, Qt::ShiftModifier, sc5, u"%", "5"},
        {cskLocator, Qt::Key_Asterisk, Qt::ShiftModifier, sc8, u"*", "8"},
        {cskLocator, Qt::Key_Slash, Qt::NoModifier, scSlash, u"/", "/"},  // translated, not passed
        {cskLocator, Qt::Key_Minus, Qt::NoModifier, scMinus, u"-", "-"},
        {cskIOTA, Qt::Key_Slash, Qt::ShiftModifier, scSlash, u"?", "?"},
        {cskState, Qt::Key_Comma, Qt::NoModifier, scComma, u"б", ","},
        {cskCall, Qt::Key_Q, Qt::AltModifier, scQ, u"q", ""},
        {cskCall, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, scQ, u"Q", ""},
        {cskCall, Qt::Key_3, Qt::KeypadModifier, scKP3, u"3", "3"},
        {cskCall, 0x416, Qt::NoModifier, scSemicolon, u"ж", ""},  // ";" gives nothing
        {cskCall, Qt::Key_Semicolon, Qt::NoModifier, scSemicolon, u";", ""},
        // No scan code (offscreen, some input methods): Latin letters and digits only.
        {cskCall, Qt::Key_A, Qt::NoModifier, 0, u"a", "A"},
        {cskCall, Qt::Key_7, Qt::NoModifier, 0, u"7", "7"},
        {cskCall, 0x419, Qt::NoModifier, 0, u"й", ""},
        {cskCall, Qt::Key_Slash, Qt::NoModifier, 0, u"/", ""},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        InstallCallSignKeyFilter(&edit, QStringLiteral("TCallSignKeyTestForm"), c.mode);
        callSignPress(&edit, c.key, c.mods, c.scan, QString::fromUtf16(c.typed));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.expected))
            << "mode " << int(c.mode) << " scan " << c.scan << " typed " << QString::fromUtf16(c.typed).toStdString();
    }
}

TEST(CallSignKey, ControlKeysReachTheEdit)
{
    QLineEdit edit;
    InstallCallSignKeyFilter(&edit, QStringLiteral("TCallSignKeyTestForm"), cskLocator);
    callSignPress(&edit, 0x419, Qt::NoModifier, scQ, QStringLiteral("й"));
    callSignPress(&edit, 0x426, Qt::NoModifier, scW, QStringLiteral("ц"));
    callSignPress(&edit, Qt::Key_Backspace, Qt::NoModifier, scBackspace, QStringLiteral("\b"));
    EXPECT_EQ(edit.text(), "Q");
    // Select all and a paste command are keys, not characters.
    callSignPress(&edit, Qt::Key_A, Qt::ControlModifier, 38, QStringLiteral("\x01"));
    EXPECT_EQ(edit.selectedText(), "Q");
    // Text composed by an input method has no key: dropped.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("ЖЖ"));
    QCoreApplication::sendEvent(&edit, &composed);
    EXPECT_EQ(edit.text(), "Q");
}

TEST(CallSignKey, OneStatePerWindowClass)
{
    TCallSignKeyState& a = CallSignKeyState(QStringLiteral("TCallSignKeyClassA"));
    EXPECT_EQ(&a, &CallSignKeyState(QStringLiteral("TCallSignKeyClassA")));
    EXPECT_NE(&a, &CallSignKeyState(QStringLiteral("TCallSignKeyClassB")));

    // A character without a recorded key is dropped; the key stays recorded
    // after an Alt drop, as the routine clears only the shift state there.
    TCallSignKeyState s;
    QChar c('q');
    TranslateCallSignKey(s, c);
    EXPECT_TRUE(c.isNull());
    s.LastKey = 'Q';
    s.LastShift = TShiftStateItem::ssAlt;
    c = QChar('q');
    TranslateCallSignKey(s, c);
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(s.LastKey, 'Q');
    EXPECT_FALSE(s.LastShift.testFlag(TShiftStateItem::ssAlt));
    c = QChar('q');
    TranslateCallSignKey(s, c);
    EXPECT_EQ(c, QChar('Q'));
    EXPECT_EQ(s.LastKey, 0);
    // Backspace, Enter and Escape pass in every mode.
    for (uint8_t mode : {cskCall, cskIOTA, cskState, cskLocator})
        for (char16_t u : {u'\b', u'\r', u'\n', u'\x1b'}) {
            s.LastKey = 'A';
            s.Mode = mode;
            c = QChar(u);
            TranslateCallSignKey(s, c);
            EXPECT_EQ(c, QChar(u));
        }
}

TEST(CallSignKey, WorksOnTheProgramsOwnEdit)
{
    TEditZr edit;
    InstallCallSignKeyFilter(&edit, QStringLiteral("TCallSignKeyTestForm"), cskCall);
    callSignPress(&edit, 0x419, Qt::NoModifier, scQ, QStringLiteral("й"));
    callSignPress(&edit, Qt::Key_Ampersand, Qt::ShiftModifier, sc7, QStringLiteral("&"));
    callSignPress(&edit, 0x426, Qt::NoModifier, scW, QStringLiteral("ц"));
    EXPECT_EQ(edit.Text(), "Q/W");
}
