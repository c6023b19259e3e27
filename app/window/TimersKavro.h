#pragma once
// The program's timers that belong to no single window. All are made
// disabled; StartTimers runs at the end of every view load, StopTimers when
// a view closes. Handlers whose work belongs to later parts call OnXxx.
#include <QTimer>
#include <cstdint>
#include <functional>

class TZrIniFile;

class TTimersKavro {
public:
    TTimersKavro();

    QTimer SearchInInternetBaseTimer, SearchInLocalBaseTimer, LastActivityTimer, TimeSynchTimer,
        GrabFocusOnChangeFreqTimer, ShiftStateTimer, TrxControlTimer, GetSolarIndexTimer, BackupTimer;
    int TrxControlStep = 1000;  // the tuning step in hertz (the timer's tag)

    void StartTimers(const TZrIniFile& mainIni, const TZrIniFile& viewIni);
    // Also frees the internet look-up queue (FreeSearchInetThreadsList).
    void StopTimers(TZrIniFile* viewIni);
    // The internet timer off, "Free queue internet search" in the start-up
    // or wait window, and the look-up queue freed with its threads.
    void FreeSearchInetThreadsList();

    // The last keyboard or mouse activity, in milliseconds of the clock.
    void SetLastActivityNow() { FLastActivity = FClock(); }
    int64_t LastActivity() const { return FLastActivity; }
    // A monotonic millisecond clock (tests give their own).
    void SetClock(std::function<int64_t()> clock) { FClock = std::move(clock); }

    // Handlers; empty: the step does nothing.
    std::function<void()> OnTimeSynch, OnSolarIndex, OnLocalSearch, OnInternetSearch, OnGrabFocus, OnShiftState;
    // Tuning by the Alt keys: the active radio's transmit frequency moves by
    // deltaHz (negative: down). Empty: nothing is tuned.
    std::function<void(int64_t deltaHz)> OnTuneTx;
    // The idle "_bkp" copy of the log database (the owner only) and the
    // take-over attempt of a program that does not own it.
    std::function<bool()> IsLogOwner, TryTakeLogOwnership;
    std::function<void()> MakeIdleCopy;
    std::function<void()> OnBackupTimer;

    // The modifier keys held (Ctrl, Alt and Shift bits of the macro files)
    // and what follows their change: the macro windows caption their
    // buttons for them. Empty reader: the keys held at the moment.
    std::function<uint16_t()> ReadShiftState;
    std::function<void(uint16_t modifiers)> OnShiftStateChanged;
    uint16_t LastShiftState() const { return FLastShiftState; }
    void ShiftStateTimerTimer();

    void LastActivityTimerTimer();
    void TrxControlTimerTimer();
    // Which Alt key is held, told apart by native scan codes (left 64,
    // right 108, as X11 and evdev number them); fed by the application's
    // event filter, so known only while this program has the keyboard.
    void KeyEvent(uint32_t nativeScanCode, bool pressed);
    void ForgetKeys() { FLeftAlt = FRightAlt = false; }

private:
    std::function<int64_t()> FClock;
    int64_t FLastActivity = 0;
    bool FLeftAlt = false, FRightAlt = false;
    uint16_t FLastShiftState = 0;  // none held: the captions windows show first
};
