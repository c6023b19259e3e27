#pragma once
#include "Utils/core/Utils_String.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QColor;
class QFont;
class QKeyEvent;
class TZrIniFile;

// Storage of the function-key macros (CW, digital, voice) in their settings
// files. A macro is addressed by section and key name, with one variant per
// modifier. Entries, with K the key and M the modifier suffix:
//   K + M             the text, lines joined by "[LF]"
//   K + "Caption" + M the button caption
//   K + "Color" + M   the button colour (default: button face)
//   K + "Font" + M    the button font (default: MS Sans Serif 8, black)
// "[RX]" ends a macro's transmission: nothing may follow it.

// Modifier bits (GetModifierKeysState): any/left/right Ctrl 0x1/0x2/0x4,
// Alt 0x8/0x10/0x20, Shift 0x40/0x80/0x100, and with the mouse any/left/
// right/middle button 0x200/0x400/0x800/0x1000. Callers that store macros
// pass 1 (Ctrl), 8 (Alt), 64 (Shift) or 0.
constexpr uint16_t mkCtrl = 0x1, mkLeftCtrl = 0x2, mkRightCtrl = 0x4;
constexpr uint16_t mkAlt = 0x8, mkLeftAlt = 0x10, mkRightAlt = 0x20;
constexpr uint16_t mkShift = 0x40, mkLeftShift = 0x80, mkRightShift = 0x100;
constexpr uint16_t mkMouse = 0x200, mkMouseLeft = 0x400, mkMouseRight = 0x800, mkMouseMiddle = 0x1000;

// "CTRL", else "ALT", else "SHIFT", else empty.
QString MacroModifierSuffix(uint16_t modifiers);

// Cuts the text after the first "[RX]" and reports whether anything but
// line breaks was cut (line breaks and "[LF]" markers after it are dropped
// silently).
bool CutTextAfterRxMarker(QString& text);

// Stores the lines joined by "[LF]"; text after "[RX]" is cut off first
// with the warning "All text after macros [RX] was deleted!". Lines is left
// holding the stored text.
void WriteMacroText(TZrIniFile& file, const QString& section, const QString& key, QStringList& lines,
                    uint16_t modifiers);
void WriteMacroCaption(TZrIniFile& file, const QString& section, const QString& key, const QString& caption,
                       uint16_t modifiers);
void WriteMacroColor(TZrIniFile& file, const QString& section, const QString& key, const QColor& color,
                     uint16_t modifiers);
void WriteMacroFont(TZrIniFile& file, const QString& section, const QString& key, const QFont& font,
                    uint16_t modifiers, const QColor& fontColor);

// The stored text unchanged, with its "[LF]" markers.
void ReadMacroText(const TZrIniFile& file, const QString& section, const QString& key, QString& text,
                   uint16_t modifiers);
// The stored text as lines; text after "[RX]" is cut off (with the warning)
// in what is returned only, never in the file.
void ReadMacroTextToLines(const TZrIniFile& file, const QString& section, const QString& key, QStringList& lines,
                          uint16_t modifiers);
void ReadMacroCaption(const TZrIniFile& file, const QString& section, const QString& key, QString& caption,
                      const QString& defaultCaption, uint16_t modifiers);
QColor ReadMacroColor(const TZrIniFile& file, const QString& section, const QString& key, uint16_t modifiers);
// An unreadable entry gives the default font.
void ReadMacroFont(const TZrIniFile& file, const QString& section, const QString& key, QFont& font,
                   uint16_t modifiers, QColor* fontColor = nullptr);

// MS Sans Serif, 8 points, regular (its colour is black).
const QFont& DefaultMacroFont();

// The modifier keys (and, when asked, mouse buttons) held at the moment.
// The window system tells which modifiers are down but not which of the
// two keys: the left/right bits are never set, except right Alt for the
// AltGr key, which it reports apart.
uint16_t GetModifierKeysState(bool withMouse);
uint16_t ModifierBitsFrom(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons, bool withMouse);
// Shift when bit 0x40, Alt when 0x8, Ctrl when 0x1.
TShiftState GetCurrentShiftState();
TShiftState ShiftStateFromModifierBits(uint16_t bits);

// The held bits (Ctrl 1, Alt 8, Shift 64) after a press or release of Ctrl,
// Alt (AltGr counts as Alt) or Shift; 0xFFFF for any other key or a
// repeated press.
uint16_t ModifierBitsAfterKey(const QKeyEvent& key);

// Follows Ctrl, Alt and Shift through the application's key events and
// calls OnChange with the held bits at each press or release of one of
// them, for macro captions that change while a modifier is held. Made with
// an owner, it lives as long as the owner.
class TModifierKeysWatch : public QObject {
public:
    TModifierKeysWatch(QObject* owner, std::function<void(uint16_t held)> onChange);
    ~TModifierKeysWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(uint16_t)> FOnChange;
};
