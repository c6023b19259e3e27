#pragma once
// Topics: what the QSO entry window does with the radio: the call-edit
// command (a mode or a frequency typed into the call edit), the mouse-wheel
// step, the transverter setting of the band/mode dialog, and the two
// application-wide hot keys.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QShortcut;
class QWidget;
class TTrxData;
class TZrIniFile;

// A number typed as kilohertz (either decimal separator): up to 1000 kHz
// it replaces the part below the megahertz of `rxHz`, else it is the whole
// frequency. None for a text that is no number or no positive frequency.
std::optional<uint64_t> CallEditFreq(const QString& text, uint64_t rxHz);
// Enter in the call edit: a known mode name sets the mode at the receive
// frequency, a number the receive frequency. True when the text was taken
// (the caller empties the call edit); nothing is saved.
bool QSOEntryCallEditCommand(const QString& text, TTrxData& radio);
// One wheel step of `stepHz` up or down. A step that cannot be taken (below
// 1 Hz) or fails leaves the frequency as it was; false then.
bool QSOEntryWheelStep(TTrxData& radio, bool up, int64_t stepHz);
// "TransverterFreq<N>" in the radio's CAT section of the view file: the
// value when ticked and above 0, else 0; the radio takes the same.
void SaveTransverterFreq(TZrIniFile& viewIni, TTrxData& radio, bool ticked, int32_t valueKHz);

// "HotKeys"/"UseHotKeysQSOEntry": the key of code 192 (the key left of 1)
// alone and with Ctrl. X11 and Wayland have no portable system-wide hot
// keys: these are application-wide shortcuts, active while a Kavro window
// has the focus.
QString QSOEntryHotKeysHint();
// What a hot key reaches; each may stay empty (no contest window, the key goes nowhere).
struct TQSOEntryHotKeyHooks {
    std::function<bool()> ContestWindowExists;
    std::function<bool()> ContestWindowVisible;
    std::function<void(int key)> ContestKeyDown;
    std::function<void(int key)> EntryKeyDown;    // the QSO entry window's FormKeyDown
    std::function<void()> SetFocusToQSOEntryForm;  // the contest or QSO entry call edit
};
class TQSOEntryHotKeys {
public:
    TQSOEntryHotKeys(QWidget* window, TQSOEntryHotKeyHooks hooks);
    ~TQSOEntryHotKeys();
    // Registers both keys when the setting is on; otherwise releases them.
    void RegisterHotKeys(const TZrIniFile* mainIni);
    void UnRegisterHotKeys();
    bool Registered() const { return FKey != nullptr; }
    // What a hot key does: id 192 the key alone, 2 with Ctrl.
    void HotKeyActivated(int id);

private:
    QWidget* FWindow;
    TQSOEntryHotKeyHooks FHooks;
    QShortcut* FKey = nullptr;
    QShortcut* FCtrlKey = nullptr;
};
