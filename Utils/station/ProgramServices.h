#pragma once
// The program-wide services that windows of many libraries ask of the main
// window: its key handler and hot keys, the spot insert, the spot pause,
// the focus into QSO entry, the contest window's keys and the value prompt.
// One instance, filled once at start-up by app/links/ProgramServicesLink.cpp;
// a caller reaches a service here and checks that it is set. Each member's
// comment says what empty means.
#include "Utils/core/Utils_String.h"
#include <QString>
#include <cstdint>
#include <functional>

class QObject;

// Seam. Empty: each service as its member says.
struct TProgramServices {
    // The main window's key handler (FormKeyDown) for a key that `sender`
    // (the window it was pressed in; may be null) does not handle itself:
    // true when the main window took the key. Empty: the key goes nowhere.
    std::function<bool(QObject* sender, uint16_t& key, TShiftState shift)> MainKeyDown;
    // The main window's hot-key command `id` (MainHotKey) from `sender`
    // (may be null). Empty: nothing runs.
    std::function<void(QObject* sender, int id)> MainHotKey;
    // Takes a spot into the QSO entry window and, with `goToFreq`, tunes the
    // active radio to it (app/links/radio/InsertSpot.h). Empty: nothing is taken.
    std::function<void(const QString& call, const QString& info, uint64_t freqHz, const QString& mode, bool goToFreq)>
        InsertSpot;
    // Pauses (false) and resumes (true) the spot reader's window updates,
    // around a write of the log. Empty: nothing is paused.
    std::function<void(bool show)> SetShowSpotOnWindows;
    // The caret into the visible contest window's call edit, else into the
    // QSO entry window's. Empty: the focus does not move.
    std::function<void()> SetFocusToQSOEntryForm;
    // A key of a keying window (CW, voice) while the contest window exists:
    // F1 to F12 press the contest window's F buttons (the key becomes 0).
    // Empty: the key stays with the keying window.
    std::function<void(uint16_t& key, TShiftState shift)> ContestKeyDown;
    // The program's whole-number prompt in min..max: `value` in, the chosen
    // value out; false when cancelled. Empty: the caller asks with a plain
    // input dialog.
    std::function<bool(const QString& caption, const QString& prompt, int minValue, int maxValue, int& value)>
        InputNumber;
};
TProgramServices& ProgramServices();
