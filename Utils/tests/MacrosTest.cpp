/*
 * Tests how macro texts, captions, colours and fonts are kept in an INI section, and how Qt's key
 * and button states become modifier bits. The two meet in the key names, where a suffix chosen
 * from the bits follows the macro's name, so each modifier has an entry of its own. Storage tests
 * write through one function, then check the raw string or read it back. Warnings are counted in
 * the shared list of recorded messages, which has to be cleared beforehand.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Counts since the list was last cleared, so a test that warns once goes on seeing 1 until it
// clears again.
int Warnings()
{
    int n = 0;
    for (const TRecordedMsg& m : RecordedMessages())
        if (m.Caption == "Warning!" && m.Text.endsWith("All text after macros [RX] was deleted!"))
            ++n;
    return n;
}

}  // namespace

TEST(MacroStorage, TextWithLineAndReceiveMarkers)
{
    ClearRecordedMessages();
    TZrIniFile ini;
    QStringList lines{"CQ TEST", "DE [RX]"};
    WriteMacroText(ini, "CW", "F1", lines, 0);
    EXPECT_EQ(ini.ReadString("CW", "F1", ""), "CQ TEST[LF]DE [RX]");
    // The caller's list is replaced by the text as stored, two lines becoming one.
    EXPECT_EQ(lines, QStringList({"CQ TEST[LF]DE [RX]"}));
    EXPECT_EQ(Warnings(), 0);

    lines = QStringList{"CQ [RX] TEST", "DE DL1ABC"};
    WriteMacroText(ini, "CW", "F2", lines, mkShift);
    // Everything after the marker is cut, the second line included, and that is one warning, not
    // one per line.
    EXPECT_EQ(ini.ReadString("CW", "F2SHIFT", ""), "CQ [RX]");
    EXPECT_EQ(Warnings(), 1);

    // Line breaks after the marker are no text: dropped without a warning.
    lines = QStringList{"DE [RX]", ""};
    WriteMacroText(ini, "CW", "F3", lines, 0);
    EXPECT_EQ(ini.ReadString("CW", "F3", ""), "DE [RX]");
    EXPECT_EQ(Warnings(), 1);

    QStringList read;
    ReadMacroTextToLines(ini, "CW", "F1", read, 0);
    EXPECT_EQ(read, QStringList({"CQ TEST", "DE [RX]"}));
    QString raw;
    ReadMacroText(ini, "CW", "F1", raw, 0);
    EXPECT_EQ(raw, "CQ TEST[LF]DE [RX]");
    ReadMacroTextToLines(ini, "CW", "Missing", read, 0);
    // A missing entry empties the list, which still held the lines of F1.
    EXPECT_TRUE(read.isEmpty());
}

TEST(MacroStorage, ReadingCutsTextAfterReceiveMarkerButLeavesTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("CWMachine.ini");
    ASSERT_TRUE(WriteToFile(name, QByteArray("[CW]\r\nF5CTRL=TU[LF]QRZ? [RX][LF]73 GL\r\n"), false, false));
    const QByteArray before = ReadFileToBytes(name);
    ClearRecordedMessages();
    {
        // The inner scope destroys the INI object before the file is compared, so a write on
        // destruction would be noticed.
        TZrIniFile ini(name);
        QStringList lines;
        ReadMacroTextToLines(ini, "CW", "F5", lines, mkCtrl | mkShift);  // Ctrl wins
        // The cut affects only the lines handed out; the stored string keeps its "73 GL".
        EXPECT_EQ(lines, QStringList({"TU", "QRZ? [RX]"}));
        EXPECT_EQ(Warnings(), 1);
        EXPECT_FALSE(ini.Changed());
        EXPECT_EQ(ini.ReadString("CW", "F5CTRL", ""), "TU[LF]QRZ? [RX][LF]73 GL");
    }
    EXPECT_EQ(ReadFileToBytes(name), before);
}

TEST(MacroStorage, CaptionColourAndFontPerModifier)
{
    TZrIniFile ini;
    QString caption;
    ReadMacroCaption(ini, "CW", "F1", caption, "CQ", mkAlt);
    EXPECT_EQ(caption, "CQ");
    WriteMacroCaption(ini, "CW", "F1", "Call", mkAlt | mkRightAlt);
    // Left and right keys share a suffix, so a caption written with the right Alt bit is found
    // with plain mkAlt.
    ReadMacroCaption(ini, "CW", "F1", caption, "CQ", mkAlt);
    EXPECT_EQ(caption, "Call");
    EXPECT_TRUE(ini.ReadString("CW", "F1CaptionALT", "").size() > 0);

    EXPECT_EQ(ReadMacroColor(ini, "CW", "F1", 0), ColorToQColor(clBtnFace));
    WriteMacroColor(ini, "CW", "F1", QColor(Qt::red), mkCtrl);
    EXPECT_EQ(ReadMacroColor(ini, "CW", "F1", mkCtrl), QColor(Qt::red));

    QFont font;
    // Starts as red to show that the default black is really written.
    QColor colour = Qt::red;
    ReadMacroFont(ini, "CW", "F1", font, 0, &colour);
    EXPECT_EQ(font.family(), "MS Sans Serif");
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(colour, QColor(Qt::black));
    QFont bold("DejaVu Sans", 11);
    bold.setBold(true);
    WriteMacroFont(ini, "CW", "F1", bold, mkShift, Qt::blue);
    ReadMacroFont(ini, "CW", "F1", font, mkShift, &colour);
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(colour, QColor(Qt::blue));
    ini.WriteString("CW", "F2FontSHIFT", "Arial,9,,0,notacolour,1");
    ReadMacroFont(ini, "CW", "F2", font, mkShift, &colour);
    // The value names size 9, but its colour cannot be read, so the default size 8 is used
    // instead.
    EXPECT_EQ(font.pointSize(), 8);
}

TEST(MacroStorage, ModifierBitsSuffixesAndShiftState)
{
    EXPECT_EQ(MacroModifierSuffix(0), "");
    // Only one suffix is used: Ctrl goes before Alt, and Alt before Shift.
    EXPECT_EQ(MacroModifierSuffix(mkCtrl | mkShift), "CTRL");
    EXPECT_EQ(MacroModifierSuffix(mkRightCtrl), "CTRL");
    EXPECT_EQ(MacroModifierSuffix(mkAlt | mkShift), "ALT");
    EXPECT_EQ(MacroModifierSuffix(mkLeftShift), "SHIFT");

    EXPECT_EQ(ModifierBitsFrom(Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton, false), mkCtrl | mkShift);
    // The last argument adds mkMouse, beside the bits of the buttons held.
    EXPECT_EQ(ModifierBitsFrom(Qt::NoModifier, Qt::LeftButton | Qt::MiddleButton, true),
              mkMouse | mkMouseLeft | mkMouseMiddle);
    const uint16_t altGr = ModifierBitsFrom(Qt::GroupSwitchModifier, Qt::NoButton, false);
    EXPECT_EQ(altGr, mkAlt | mkRightAlt);
    EXPECT_EQ(ShiftStateFromModifierBits(altGr), TShiftState(TShiftStateItem::ssAlt));
    // The mouse bit has no counterpart in the expected set and is dropped.
    EXPECT_EQ(ShiftStateFromModifierBits(mkCtrl | mkShift | mkMouse),
              TShiftStateItem::ssCtrl | TShiftStateItem::ssShift);
    EXPECT_EQ(GetModifierKeysState(true), 0);  // nothing held on the offscreen platform
}

TEST(MacroStorage, HeldBitsAfterModifierKeys)
{
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers before;
        bool repeat;
        uint16_t held;
    };
    // Press events carry the modifiers before the press on some platforms
    // and after it on others; either gives the same bits.
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, false, mkCtrl},
        {QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, false, mkCtrl},
        {QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier, false, mkCtrl | mkShift},
        {QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier, false, mkShift},
        {QEvent::KeyPress, Qt::Key_AltGr, Qt::GroupSwitchModifier, false, mkAlt},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, false, 0},
        {QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, true, 0xFFFF},
        {QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, false, 0xFFFF},
    };
    for (const Case& c : cases) {
        const QKeyEvent key(c.type, c.key, c.before, QString(), c.repeat);
        EXPECT_EQ(ModifierBitsAfterKey(key), c.held) << c.key << " " << int(c.before);
    }
}

TEST(MacroStorage, ModifierWatchReportsUntilItsOwnerGoes)
{
    QWidget target;
    QList<uint16_t> seen;
    auto* owner = new QObject;
    // The watch hears of keys sent to another object, here target, and goes when its owner is
    // deleted.
    new TModifierKeysWatch(owner, [&](uint16_t held) { seen << held; });
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    // sendEvent delivers before it returns, so no event loop is needed.
    QCoreApplication::sendEvent(&target, &ctrl);
    QCoreApplication::sendEvent(&target, &letter);
    QCoreApplication::sendEvent(&target, &up);
    // The letter in between adds no report, although Ctrl is held.
    EXPECT_EQ(seen, (QList<uint16_t>{mkCtrl, 0}));
    delete owner;
    QCoreApplication::sendEvent(&target, &ctrl);
    EXPECT_EQ(seen.size(), 2);
}
