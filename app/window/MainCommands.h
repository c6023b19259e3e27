#pragma once
// Topics: the main window's commands on the log database (log pop-up,
//         new database, clear log), the radios' CAT links (InitCAT,
//         DeinitCAT, ReInitCAT, ReopenCATWithProgress, SetRadioMenu), the
//         settings dialog's after-OK sequence, and the key hub
//         (FormKeyDown, DoKeyCommand, the start of MainHotKey).
// What later windows bring (CW and digital sending, the contest call edit,
// the settings dialog, the function-key router) is MainCommandHooks();
// every member may stay empty and says what empty means.
#include "Utils/core/Utils_String.h"
#include "radio/drivers/RigParam.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QWidget;
class TMainForm;

// The request bits the settings dialog leaves.
enum TSetupChangeFlag : unsigned { scExecutionLevel = 1, scReloadProgram = 2, scReloadView = 4 };

// The general settings dialog as the main window drives it; the settings
// issue's TSetupForm implements it.
class TSetupDialog {
public:
    enum TStartPage { spLastUsed, spStation, spRotor, spCluster };
    virtual ~TSetupDialog() = default;
    virtual void SetStartPage(TStartPage page) = 0;
    virtual void MoveToScreenTopLeft() = 0;
    // Modal; true on OK.
    virtual bool Exec() = 0;
    // TSetupChangeFlag bits, read after Exec.
    virtual unsigned ChangeFlags() const = 0;
};

struct TMainCommandHooks {
    // The settings dialog. Empty: "General setup" and "Rotor setup" are disabled.
    std::function<std::unique_ptr<TSetupDialog>()> CreateSetupDialog;
    // The cluster window is open and `sender` is one of its two setup items.
    // Empty: never.
    std::function<bool(QObject* sender)> IsClusterSetupItem;
    // The after-OK steps owned by other windows, by name ("ReloadBandModeTables",
    // "DigitalEngineRestart", "GridDecimalSeparator", "RecalcStatistics",
    // "RecolourSpots", "RefreshSpotLists", "QSOEntryHotKeys", "CDCallbooks",
    // "DigitalOffset", "FreqFormat", "WorkedConfirmedRebuild",
    // "GridSelectedCount", "ClusterSort"). Empty: skipped.
    std::function<void(const QString& step)> SetupStep;

    // The contest window's call edit while that window is visible. Empty: none.
    std::function<QWidget*()> ContestCallEdit;
    // Esc and F1..F12 of a window (SendFunctionalKeyToForm); may clear `key`.
    // Empty: the key is left.
    std::function<void(QObject* sender, uint16_t& key, TShiftState shift)> SendFunctionalKeyToForm;
    // The hot-key commands MainHotKey does not run itself (the key commands'
    // issue completes it). True when it ran `id`; `result` is MainHotKey's
    // answer. Empty: every other id answers true (consumed) and does nothing.
    std::function<bool(QObject* sender, int id, bool& result)> MainHotKeyCommand;
    // A key handed to the CW window (its Enter/Space step), cleared when it
    // acted. Empty: dropped.
    std::function<void(uint16_t& key, TShiftState shift)> CWKeyDown;
    // Text to send in CW, or to append to the digital window's transmit
    // text. Empty: dropped.
    std::function<void(const QString& text)> SendCWText;
    std::function<void(const QString& text)> AppendDigitalText;
    // A CAT macro of a key text ("[FREQ=...]") other than RX and TX. Empty: ignored.
    std::function<void(const QString& macro)> RunCATMacro;
    // The digital window exists: its engine off and on. Empty: no window.
    std::function<void()> RestartDigitalEngine;
    // "Clear log" follow-up: the spot store recolours all spots and the
    // state/county window recalculates. Empty: nothing.
    std::function<void()> RecolourAllSpots;
    std::function<void()> StateCountyRecalculate;
    // The QSO entry window's radio items (name, caption, tick) and its radio
    // label. Empty: nothing.
    std::function<void(const QString& item, const QString& caption, bool checked)> SetQSOEntryRadioItem;
    std::function<void(const QString& label, int activeRadio)> SetQSOEntryRadioLabel;
};
TMainCommandHooks& MainCommandHooks();

// The names of the back-end codes are radio/'s CATTypeToName.
// The radio and back end of hot-key commands 500..555; false for other ids.
bool CATCommandOfHotKey(int id, int& radio, int& code);
// A typing key (digits, letters, number pad, ", - . /").
bool IsTypingKey(uint16_t key);

// "Only selected QSO?" captioned "Recalc QSO data", Yes/No/Cancel: the MSG answer.
int AskOnlySelectedQSO();

// The window a typed key is redirected from: not one of the windows that
// take typing themselves, and its focused control no editable text field.
bool RedirectsTypingKeys(QWidget* senderWindow);

class TMainCommands {
public:
    explicit TMainCommands(TMainForm& form);
    ~TMainCommands();
    // The main window, also while it is still being made (start-up steps).
    TMainForm& Form() const { return FForm; }

    // --- Log and database ---
    // The log pop-up's names: the log tables of the open database.
    QStringList LogsPopupNames() const;
    void LogsPopupMenuOnClick(const QString& logName);
    void NewDataBaseMenuClick();
    void ClearLogMenuClick();

    // --- Radios ---
    void InitCAT(int radio, int code);
    void DeinitCAT(int radio);
    void ReInitCAT(int radio, int code);
    void ReopenCATWithProgress(int radio, int code);
    // Tag 1 or 2: a ticked item is unticked and the port opened, and back.
    void OpenCloseCWPTT(int radio);
    void SetRadioMenu();

    // --- Settings dialog ---
    // sender: the item it came from (RotorSetupMenu, a cluster item), or null.
    void SetupMenuClick(QObject* sender);
    // The restart after changes ("Reload.exe"): the main window closes and
    // the program starts again once this instance is gone.
    void RequestRestart();

    // --- Keys ---
    // The key hub; `key` is cleared when handled. Returns true when it was.
    bool FormKeyDown(QObject* sender, uint16_t& key, TShiftState shift);
    void DoKeyCommand(const QString& text);
    bool MainHotKey(QObject* sender, int idHotKey);

private:
    TMainForm& FForm;
    bool FRedirecting = false;
    bool FFirstRunDone = false;
};

TMainCommands* MainCommands();
// The program restarts after its shut-down (asked by the settings dialog
// or the country-file update): main() starts the program file again.
bool RestartRequested();
void SetRestartRequested(bool on);
