/*
 * Stores and reads the function-key macros in a settings file, and tells which modifier keys are
 * held. The storage functions get their entry names from Entry, so reader and writer agree on
 * them, and macro text also passes CutTextAfterRxMarker when it is written or read as lines. The
 * modifier functions turn Qt's keyboard and mouse state into the bits that select a macro variant.
 * TModifierKeysWatch listens to the key events of the application and reports those bits through
 * its callback.
 */
#include "Utils_Macros.h"
#include "Utils_Color.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "ZrIniFile.h"
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// Joins the lines on writing and splits them on reading, so changing it would leave macros already
// stored as one long line.
const QString kLF = QStringLiteral("[LF]");
const QString kRX = QStringLiteral("[RX]");

void WarnTextAfterRx()
{
    MSG(QStringLiteral("All text after macros [RX] was deleted!"), QStringLiteral("Warning!"),
        MB_OK | MB_ICONWARNING, true);
}

// Key "F1" with kind "Caption" and Ctrl gives "F1CaptionCTRL"; the macro text has an empty kind
// and gives "F1CTRL".
QString Entry(const QString& key, const char* kind, uint16_t modifiers)
{
    return key + QLatin1String(kind) + MacroModifierSuffix(modifiers);
}

}  // namespace

QString MacroModifierSuffix(uint16_t modifiers)
{
    // The order of the tests settles combinations: Ctrl with Alt (0x9) gives "CTRL". Mouse bits
    // alone give the empty suffix.
    if (modifiers & (mkCtrl | mkLeftCtrl | mkRightCtrl))
        return QStringLiteral("CTRL");
    if (modifiers & (mkAlt | mkLeftAlt | mkRightAlt))
        return QStringLiteral("ALT");
    if (modifiers & (mkShift | mkLeftShift | mkRightShift))
        return QStringLiteral("SHIFT");
    return QString();
}

bool CutTextAfterRxMarker(QString& text)
{
    const int at = int(text.indexOf(kRX));
    if (at < 0)
        return false;
    // The tail is copied out before truncate removes it from the text.
    QString rest = text.mid(at + kRX.size());
    text.truncate(at + kRX.size());
    // Separators do not count as lost text: "TEST[RX][LF][LF]" becomes "TEST[RX]" and returns
    // false, while "TEST[RX]73" returns true.
    rest.remove(kLF);
    rest.remove(QLatin1Char('\r'));
    rest.remove(QLatin1Char('\n'));
    return !rest.isEmpty();
}

void WriteMacroText(TZrIniFile& file, const QString& section, const QString& key, QStringList& lines,
                    uint16_t modifiers)
{
    // The cut works on the joined text, so a marker in one line also drops the lines below it:
    // "CQ[RX]" and "73" leave only "CQ[RX]".
    QString text = lines.join(kLF);
    if (CutTextAfterRxMarker(text))
        WarnTextAfterRx();
    // Splitting an empty text gives one empty line, so an empty list comes back with one element.
    lines = text.split(kLF);
    file.WriteStringsToString(lines, section, Entry(key, "", modifiers), kLF);
}

void WriteMacroCaption(TZrIniFile& file, const QString& section, const QString& key, const QString& caption,
                       uint16_t modifiers)
{
    file.WriteString(section, Entry(key, "Caption", modifiers), caption);
}

void WriteMacroColor(TZrIniFile& file, const QString& section, const QString& key, const QColor& color,
                     uint16_t modifiers)
{
    file.WriteColor(section, Entry(key, "Color", modifiers), color);
}

void WriteMacroFont(TZrIniFile& file, const QString& section, const QString& key, const QFont& font,
                    uint16_t modifiers, const QColor& fontColor)
{
    file.WriteFont(section, Entry(key, "Font", modifiers), font, fontColor);
}

void ReadMacroText(const TZrIniFile& file, const QString& section, const QString& key, QString& text,
                   uint16_t modifiers)
{
    text = file.ReadString(section, Entry(key, "", modifiers), QString());
}

void ReadMacroTextToLines(const TZrIniFile& file, const QString& section, const QString& key, QStringList& lines,
                          uint16_t modifiers)
{
    QString text;
    ReadMacroText(file, section, key, text, modifiers);
    if (CutTextAfterRxMarker(text))
        WarnTextAfterRx();
    // Unlike a plain split, a missing or empty entry gives no lines at all.
    lines = text.isEmpty() ? QStringList() : text.split(kLF);
}

void ReadMacroCaption(const TZrIniFile& file, const QString& section, const QString& key, QString& caption,
                      const QString& defaultCaption, uint16_t modifiers)
{
    caption = file.ReadString(section, Entry(key, "Caption", modifiers), defaultCaption);
}

QColor ReadMacroColor(const TZrIniFile& file, const QString& section, const QString& key, uint16_t modifiers)
{
    return file.ReadColor(section, Entry(key, "Color", modifiers), ColorToQColor(clBtnFace));
}

void ReadMacroFont(const TZrIniFile& file, const QString& section, const QString& key, QFont& font,
                   uint16_t modifiers, QColor* fontColor)
{
    // On failure font and colour are both reset, so the caller never gets one from the file and
    // the other from the defaults.
    try {
        file.ReadFont(font, section, Entry(key, "Font", modifiers), DefaultMacroFont(), fontColor, Qt::black);
    } catch (const EZrException&) {
        font = DefaultMacroFont();
        if (fontColor)
            *fontColor = Qt::black;
    }
}

const QFont& DefaultMacroFont()
{
    // Built once, on the first call, because a QFont needs the application object; the returned
    // reference stays valid from then on.
    static const QFont font = [] {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSize(8);
        return f;
    }();
    return font;
}

uint16_t ModifierBitsFrom(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons, bool withMouse)
{
    uint16_t bits = 0;
    if (keys & Qt::ControlModifier)
        bits |= mkCtrl;
    if (keys & Qt::AltModifier)
        bits |= mkAlt;
    if (keys & Qt::GroupSwitchModifier)  // AltGr: the right Alt key
        bits |= mkAlt | mkRightAlt;
    if (keys & Qt::ShiftModifier)
        bits |= mkShift;
    if (withMouse && buttons != Qt::NoButton) {
        // Any button sets mkMouse, and the three known ones add their own bit: Ctrl with the left
        // button gives 0x601.
        bits |= mkMouse;
        if (buttons & Qt::LeftButton)
            bits |= mkMouseLeft;
        if (buttons & Qt::RightButton)
            bits |= mkMouseRight;
        if (buttons & Qt::MiddleButton)
            bits |= mkMouseMiddle;
    }
    return bits;
}

uint16_t GetModifierKeysState(bool withMouse)
{
    // Without a GUI application there is no window system to ask, so nothing counts as held.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    // Asks for the keyboard state of this moment, not the state at the last event Qt delivered.
    return ModifierBitsFrom(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons(), withMouse);
}

TShiftState ShiftStateFromModifierBits(uint16_t bits)
{
    TShiftState state;
    if (bits & mkShift)
        state |= TShiftStateItem::ssShift;
    if (bits & mkAlt)
        state |= TShiftStateItem::ssAlt;
    if (bits & mkCtrl)
        state |= TShiftStateItem::ssCtrl;
    return state;
}

TShiftState GetCurrentShiftState() { return ShiftStateFromModifierBits(GetModifierKeysState(false)); }

uint16_t ModifierBitsAfterKey(const QKeyEvent& key)
{
    uint16_t bit = 0;
    switch (key.key()) {
    case Qt::Key_Control:
        bit = mkCtrl;
        break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        bit = mkAlt;
        break;
    case Qt::Key_Shift:
        bit = mkShift;
        break;
    default:
        return 0xFFFF;
    }
    // 0xFFFF cannot be mistaken for a result, which holds only the bits 0x1, 0x8 and 0x40.
    if (key.isAutoRepeat())
        return 0xFFFF;
    // Only the three bits the macro storage knows.
    const uint16_t held = ModifierBitsFrom(key.modifiers(), Qt::NoButton, false) & (mkCtrl | mkAlt | mkShift);
    // The key's own bit follows the event type, whatever modifiers() says of it: with Shift held
    // (64), pressing Ctrl gives 65 and releasing it gives 64.
    return key.type() == QEvent::KeyPress ? uint16_t(held | bit) : uint16_t(held & ~bit);
}

TModifierKeysWatch::TModifierKeysWatch(QObject* owner, std::function<void(uint16_t held)> onChange)
    : QObject(owner), FOnChange(std::move(onChange))
{
    // A filter on the application object sees the events of its other objects too, whichever has
    // the focus. Without an application the watch does nothing.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TModifierKeysWatch::~TModifierKeysWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TModifierKeysWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only these two event types may be cast to QKeyEvent here.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const uint16_t held = ModifierBitsAfterKey(*static_cast<QKeyEvent*>(event));
        if (held != 0xFFFF && FOnChange)
            FOnChange(held);
    }
    // The event goes on to its receiver. One key press can pass here several times, for the window
    // and then for its widgets, so the callback must accept the same bits repeatedly.
    return QObject::eventFilter(watched, event);
}
