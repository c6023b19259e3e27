#pragma once
// Topics: the call-sign key translation (TranslateCallSignKey) with its
//         state per window class, the physical key of a Qt key event, and
//         the event filter that applies both to any edit.
#include "Utils/core/Utils_String.h"
#include <QChar>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

// Character classes of the filtered edits.
constexpr uint8_t cskCall = 0;     // call signs: "%", "*", "-", "/", "?" pass as typed
constexpr uint8_t cskIOTA = 1;     // IOTA references: "-"
constexpr uint8_t cskState = 2;    // states: "-", "/", "?"
constexpr uint8_t cskLocator = 3;  // locators: only the control characters

// The values one window class shares between all its filtered edits.
struct TCallSignKeyState {
    uint16_t LastKey = 0;  // virtual-key code of the last key-down; 0 none
    TShiftState LastShift;
    uint8_t Mode = cskCall;
};
// The state of a window class ("TQSOEntryForm"), made on first use; lives
// for the program's lifetime. Main thread only.
TCallSignKeyState& CallSignKeyState(const QString& windowClass);

// Replaces the typed character in place: the Latin letter, digit or sign of
// the recorded key, the character itself when it passes in the mode, or
// QChar() (drop).
void TranslateCallSignKey(TCallSignKeyState& state, QChar& key);

// The virtual-key code of a native scan code of X11 or Wayland (the evdev
// code + 8) on the US layout; 0 for a code the table does not hold.
uint16_t ScanCodeToVirtualKey(uint32_t nativeScanCode);
// The physical key of a key event: its scan code through the US table;
// without a scan code the Qt key when it is a Latin letter or a digit (the
// number pad's digits as the pad's keys); else 0.
uint16_t CallSignKeyOf(const QKeyEvent& event);
// The no-scan-code part of CallSignKeyOf.
uint16_t CallSignKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
// A key press and its character in one step (as Qt delivers them): records
// key and shift in the state, sets the mode and translates the character.
QChar TranslateTypedCallSignChar(TCallSignKeyState& state, uint8_t mode, uint16_t key, TShiftState shift, QChar typed);

// The event filter on one edit (QLineEdit, TEditZr, a grid's editor): a
// key press records its key and shift state in the window class's state,
// then its character is translated; a dropped character never reaches the
// edit, a replaced one reaches it as a key event with the new text. Keys
// without text and control characters (Backspace, Enter, Escape, Ctrl
// commands) reach the edit unchanged. Text from an input method (no key
// event) is dropped.
class TCallSignKeyFilter : public QObject {
public:
    TCallSignKeyFilter(QWidget* edit, TCallSignKeyState& state, uint8_t mode);
    uint8_t Mode() const { return FMode; }
    void SetMode(uint8_t mode) { FMode = mode; }
    // Keys the window handles itself (the QSO entry's call edit): true
    // leaves the key unrecorded and the event untouched. Empty: none.
    std::function<bool(const QKeyEvent& event)> HandledByWindow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCallSignKeyState& FState;
    uint8_t FMode;
    bool FResending = false;
};

// Installs the filter on an edit with the state of its window class; the
// filter is a child of the edit and goes with it.
TCallSignKeyFilter* InstallCallSignKeyFilter(QWidget* edit, const QString& windowClass, uint8_t mode);
