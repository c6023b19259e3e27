#pragma once
// The one road from a radio change to the rest of Kavro3: GlobalCatProc
// (both radios' OnTrxDataChange), its narrower fan-outs for transmit, mode
// and band changes, and the windows' notification slots called in a fixed
// order. Main thread only.
//
// A window fills its slots when it opens and empties them when it goes; an
// empty slot means "not open".
#include "InsertSpot.h"
#include "Utils/station/Spot.h"
#include "radio/drivers/RigParam.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TTrxData;

// The call-following items of the QSO entry or contest window's menu.
struct TCallFollowOptions {
    bool AutoInsertCallToSpot = false;  // AutoInsertCallToSpotMenu
    bool AutoClearCallField = false;    // AutoClearCallFieldMenu
    bool AutoInsertSpot = false;        // AutoInsertSpotMenu (QSO entry only)
};

struct TRadioWindowSlots {
    // GlobalCatProc of the active radio's windows, called in this order.
    std::function<void()> FreqForm, ClusterForm, BandReview, MySpots, Beacons, Spectrum;
    // The contest window when it exists, else the QSO entry window.
    std::function<void()> ContestCatProc, QSOEntryCatProc;
    // A receive-frequency change of the active radio.
    std::function<void()> DigitalRxFreqChange;
    std::function<void(double khz)> SendSpotFreqKhz;
    // Band map and horizontal band map of radio 1 ([0]) and radio 2 ([1]).
    std::array<std::function<void()>, 2> BandMapCatProc, HorizontalBandMapCatProc;

    // Transmit, mode and band changes.
    std::function<void()> CWTxOnChange;
    std::function<void()> FreqFormMode, WorkedConfirmedBandMode, DigitalMode, ContestMode, QSOEntryMode,
        JTActiveCallsMode;
    std::function<void()> ContestBand, QSOEntryBand, ClusterBand, JTActiveCallsBand;
    std::array<std::function<void()>, 2> BandMapBand, HorizontalBandMapBand;
    std::function<void()> HamCAPChangeBand;

    // The contest and QSO entry windows' options; nullopt (or empty): that
    // window does not exist.
    std::function<std::optional<TCallFollowOptions>()> ContestOptions, QSOEntryOptions;
    // InsertSpot's log fields of the QSO entry window (13 Info, 14 Via, 20 IOTA).
    std::function<void(int logField, const QString& text)> QSOEntrySetLogField;

    // The active radio changes (TTrx::OnActiveChanging): before the switch
    // and after it, in this order.
    std::function<void(bool before)> DigitalActiveChanging, SpectrumActiveChanging, CWActiveChanging;
};
TRadioWindowSlots& RadioWindowSlots();

// The spot server control window's store and settings, installed by app/'s
// spot link; empty members: no spots, tolerance 300 Hz.
struct TFanOutSpotStore {
    // The tolerance (hertz) for an award mode class ("PHONE", "DIGITAL",
    // anything else CW).
    std::function<uint64_t(const QString& dxccMode)> TuneValue;
    // The nearest live spot strictly closer than `tolerance`; an empty
    // DXCall when none.
    std::function<TSpot(uint64_t freqHz, uint64_t tolerance)> FindSpotsFromFreq;
    // A local spot through Norwick.
    std::function<void(const QString& call, const QString& mode, uint8_t source, const QString& info,
                       const QString& spotter, uint64_t freqHz)>
        InsertToSpot;
};
TFanOutSpotStore& FanOutSpotStore();

// What the main window adds; empty members do nothing.
struct TRadioFanOutHooks {
    // GrabFocusOnChangeFreqTimer disabled and enabled again.
    std::function<void()> RestartGrabFocusTimer;
    // The view file's ClusterForm items (ClearSplitFreqSpotMenu_Checked,
    // InsertInfoFromSpotMenu_Checked). Empty: off.
    std::function<bool()> ClearSplitOnSpot, InsertInfoFromSpot;
    // The active radio's connected rotor's name; empty: none.
    std::function<QString()> ActiveRotorName;
    // The computer's name for "RadioInfo". Empty: GetLocalHostName.
    std::function<QString()> StationName;
    // A failed "RadioInfo" send (shown without waiting). Empty: MSG.
    std::function<void(const QString& text)> ReportSendError;
    // A pause inside InsertSpot. Empty: WaitMilliseconds (keeps messages flowing).
    std::function<void(uint32_t ms)> Wait;
};
TRadioFanOutHooks& RadioFanOutHooks();

struct TRadioFanOutState {
    bool BeforeInsertSpotChangeFreq = false;  // InsertSpot retunes the radio
    bool IsGrabFocusOnChangeFreq = false;     // set by the entry windows' grab-focus item
    bool SpotInsertBusy = false;              // one InsertSpot at a time
    bool RadioInfoFailed = false;             // reported; quiet until a send works again
};
TRadioFanOutState& RadioFanOutState();

void GlobalCatProc(TTrxData* sender, uint32_t changedData);
// TTrx::OnActiveChanging of the program's radio pair: the windows' active
// radio slots in their order.
void ActiveRadioChanging(bool before);
// `numberRadio` 1 or 2, or 0 for the active radio.
void GlobalTxOnChangeProc(int numberRadio);
void GlobalModeChangeProc(int numberRadio);
void GlobalBandChangeProc(int numberRadio);

// The tolerance of the active radio's award mode class.
uint64_t ActiveTuneValue();

// The "RadioInfo" datagram: UTF-8 as declared, values XML-escaped.
struct TRadioInfo {
    QString StationName;
    int RadioNr = 1;
    uint64_t FreqHz = 0, TxFreqHz = 0;
    QString Mode, OpCall, Antenna, Rotors;
};
QByteArray RadioInfoDatagram(const TRadioInfo& info);

// The caret into the contest window's call edit when that window is
// visible, else into the visible QSO entry window's; nothing otherwise.
// Filled by the windows (empty: not visible / not open).
struct TFocusTargets {
    std::function<bool()> ContestCallEditFocus, QSOEntryCallEditFocus;
};
TFocusTargets& FocusTargets();
void SetFocusToQSOEntryForm();
