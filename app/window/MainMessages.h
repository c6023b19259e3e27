#pragma once
// Topics: the main window's answers to window messages: the messages of
//         MMTTY and of the DXSoft programs ("CwType_Message", "AAL_CW"),
//         the global hot keys by id, "Lock windows" and dragging the tool
//         windows with the main window (Ctrl held).
// The activity time and "MyMessageToFlash" live in the main window's
// application filter and in main(). Qt sends wheel events to the widget
// under the pointer itself, so the wheel requests of a mouse hook have no
// counterpart here; nor has the clipboard viewer chain or the application
// window's hook (Qt has no application window).
#include "Utils/core/Utils_String.h"
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>

class QObject;
class QWidget;
class TZrMessageEvent;

// The DXSoft link and the digital window, filled by their owners.
struct TMainMessageHooks {
    // The current outside-program link exists. Empty: none.
    std::function<bool()> DXSoftLinkExists;
    // Reads the QSO data the program left (lParam); saves its QSO.
    // Empty: nothing is read or saved.
    std::function<void(intptr_t lParam)> GetDataFromDXSoft;
    std::function<void()> SaveQSOFromDXSoft;
    // The digital window's MMTTY handler; false when there is no window.
    std::function<bool(TZrMessageEvent& message)> MessageFromMMTTY;
    // The log grid is active with its search panel visible: Esc goes to its
    // search-call key handler. False when not.
    std::function<bool()> GridSearchEscape;
};
TMainMessageHooks& MainMessageHooks();

// What a "CwType_Message" code does.
struct TCwTypeAction {
    bool ReadData = false;
    bool SaveQSO = false;
    bool PostAALCW = false;
    bool Handled = false;
};
// Posted (the application hook): 0x80/0x81 save, 0x83 reads; every code posts AAL_CW.
TCwTypeAction CwTypeHookAction(intptr_t wParam);
// Sent to the main window: 0x81..0x84 read, then 0x80..0x82 save; codes
// from 0x80 post AAL_CW; lower codes pass untouched.
TCwTypeAction CwTypeWindowAction(intptr_t wParam);

// The registered messages (registered at first use).
uint32_t CwTypeMessage();
uint32_t AALCWMessage();
uint32_t MMTTYMessage();

// The application hook's part: true when handled. "AAL_CW" goes to this
// program's own top-level windows only.
bool MainAppMessage(QObject* target, TZrMessageEvent& message);
// The main window's own message handler (a message sent to it).
void MainWndProc(TZrMessageEvent& message);

// The global hot keys: the id of a registration ("27", "112", "cVK_F1",
// "aVK_F12"...), dispatched to FormKeyDown or DoKeyCommand. `commandText`
// reads [HotKeys] of the main settings ("PAUSE", "SNAPSHOT", "MULTIPLY",
// "ADD", "SUBTRACT", "SCROLL").
struct TGlobalHotKeyAction {
    enum { akKey, akCommand } Kind = akCommand;
    uint16_t Key = 0;
    TShiftState Shift;
    QString CommandKey;  // empty: DoKeyCommand("")
};
TGlobalHotKeyAction GlobalHotKeyAction(const QString& id);
void DispatchGlobalHotKey(const QString& id);

// The main window moved from `oldPos` (same size, program state 2, Ctrl
// held): every other visible open window moves by the same delta. A
// resize moves nothing. Returns the number of windows moved.
int MoveOpenFormsWithMainWindow(QWidget* mainWindow, QPoint oldPos, QSize oldSize, QPoint newPos, QSize newSize,
                                bool ctrlHeld);
