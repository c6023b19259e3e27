#pragma once
// Topics: the main hot-key command table (ids, default keys, names), its
//         registration (InitMainHotKeys), the commands the key hub's
//         MainHotKey does not run itself, and the router of Esc and F1..F12
//         (SendFunctionalKeyToForm).
// Windows that other owners bring (CW, voice, digital, contest, cluster,
// send-spot, rotor, the grid's search line, the look-up windows) are
// reached through one slot each in HotKeyWindows(); an empty slot, or one
// that answers no window, means "not open". Commands owned by other parts
// (the bulk log corrections, the spot insert) are slots too, filled where
// those parts are installed; the manager and internet fills run their menu
// items.
#include "Utils/core/Utils_String.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class QWidget;
class TMainForm;

struct TMainHotKeyDef {
    int Id;
    uint16_t Key;  // virtual-key code; 0: no default key
    TShiftState Shift;
    const char* Name;
};
// The 81 commands in registration order.
const std::vector<TMainHotKeyDef>& MainHotKeyTable();
// Registers the table into HotKeysList() (emptied first) and loads the
// saved keys of `hotKeysFile`, section "MainHotKeys".
void InitMainHotKeys(const QString& hotKeysFile);

// The macro number of F1..F12 (n, n + 12 with Ctrl, n + 24 with Alt, Ctrl
// winning); 0 for any other key.
int FunctionKeyMacroNumber(uint16_t key, TShiftState shift);

// A window that takes hot-key commands and keys.
struct TKeyWindowSlot {
    // The window while it is open; empty or null: not open.
    std::function<QWidget*()> Window;
    std::function<bool(int id)> HotKeys;
    std::function<void(QObject* sender, uint16_t& key, TShiftState shift)> KeyDown;
    QWidget* Open() const { return Window ? Window() : nullptr; }
};

struct TCWWindowSlot : TKeyWindowSlot {
    // Its transmit text field, its AutoSendMenu tick, and its sending.
    std::function<QWidget*()> TxWindow;
    std::function<bool()> AutoSend;
    std::function<void(bool on)> SetTxOn;
};

struct THotKeyWindows {
    TCWWindowSlot CW;
    TKeyWindowSlot Voice;
    TKeyWindowSlot Digital;
    // The contest window (exists, possibly hidden) and its F buttons.
    TKeyWindowSlot Contest;
    std::function<void(int n)> ContestFButtonClick;
    // The cluster window: open and active on telnet page 1..3 (0 otherwise),
    // the press of a telnet macro button by name, the only-coloured-spots option.
    std::function<int()> ClusterActiveTelnetPage;
    std::function<void(const QString& buttonName)> ClusterPressTelnetMacro;
    std::function<bool()> ClusterOnlyColouredSpots;
    // The send-spot window, just opened: its SendViaRadioGroup index.
    std::function<void(int choice)> SendSpotSetSendVia;
    // The active radio's rotor: connected, and turned ("XXX", bearing).
    std::function<bool()> RotorConnected;
    std::function<void(const QString& call, int bearing)> RotorRotate;
    // The grid's search line: placed above the status bar and shown when
    // hidden (its time check applied, call text selected), then focused.
    std::function<void()> GridShowSearchPanel;
    // The Search button of an open look-up window ("QRZCOM", "Search425",
    // "DXSummit"); nothing when that window is not open.
    std::function<void(const QString& window)> LookUpSearch;
    // The spot server control window exists (commands 90 and 91).
    std::function<bool()> SpotServerExists;
    // The next spot above (up) or below the frequency; false when none.
    std::function<bool(uint64_t freqHz, bool up, bool onlyColoured, QString& call, QString& comment, uint64_t& spotFreqHz,
                       QString& mode)>
        NextSpot;
    // The spot insert (InsertSpot of the radio fan-out). Empty: nothing.
    std::function<void(const QString& call, const QString& info, uint64_t freqHz, const QString& mode, bool goToFreq)>
        InsertSpot;
    // The bulk commands of the log maintenance (11, 16, 19, 25, 26, 27) by
    // id; 23 and 70..73 run their menu items. Empty: nothing.
    std::function<void(int id)> LogMaintenanceCommand;
    // The outside programs' macro sending (CwType, TrueTTY). Empty: nothing.
    std::function<void(uint8_t kind, int macro)> SendExtProgMacro;
};
THotKeyWindows& HotKeyWindows();

// The commands of MainHotKey beyond the openers and the CAT back ends;
// true when `id` is one of them, `result` then MainHotKey's answer.
bool RunMainHotKeyCommand(TMainForm& form, QObject* sender, int id, bool& result);
// Esc and F1..F12 of a window; may clear `key`.
void SendFunctionalKeyToForm(QObject* sender, uint16_t& key, TShiftState shift);
// "<base>/db/<call>" with the call URL-encoded.
QString QRZCOMCallPageURL(const QString& base, const QString& call);

// Fills MainCommandHooks() (MainHotKeyCommand, SendFunctionalKeyToForm) and
// the start-up step that registers the table; registers the hot-key setup
// window. From the main window's seams.
void InstallHotKeyCommands(TMainForm& form);
