#pragma once
// Topics: the current call (TActiveCall), the interface of the windows that
//         can own it, the hooks to the windows and services that hear of it,
//         and StopAutoCQ.
#include "Utils/station/FndCall.h"
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

// The four kinds of window that can own the current call; each exists at
// most once.
enum class TActiveCallOwnerKind : uint8_t { QSOEntry, ContestEntry, Grid, ManualEditor };

// What a window that can own the current call gives the current-call
// object. The window registers itself (RegisterActiveCallOwner) once it is
// made and unregisters in its destructor; a window that is gone counts as
// not existing, whatever the current-call object last stored.
class TActiveCallOwner {
public:
    virtual ~TActiveCallOwner() = default;
    virtual TActiveCallOwnerKind OwnerKind() const = 0;
    // The window itself (tested for existence before every use).
    virtual QWidget* OwnerWindow() = 0;
    // QSO entry and contest entry: the call edit's text; grid: the log data
    // set's current record's Call; manual editor: its call box.
    virtual QString OwnerCall() const = 0;
    // Grid: the current record's BandADIF_Rx; manual editor: its receive-band
    // box. Not asked of the entry windows (the active radio serves).
    virtual QString OwnerBandADIF() const { return {}; }
    // Hz. Grid: the current record's Freq_Rx (MHz) x 1,000,000, rounded;
    // manual editor: its receive-frequency box read as MHz, the same way.
    virtual uint64_t OwnerFreq() const { return 0; }
    // Grid: the current record's Mode; manual editor: its mode box.
    virtual QString OwnerMode() const { return {}; }
    // Grid: a copy of the log data module's country data of the current
    // record; QSO entry: the window's country data (the call resolved for
    // today, coordinates from a valid locator line). Not asked of the
    // contest entry window or the manual editor (their call is resolved
    // for today by the current-call object).
    virtual TCountryData OwnerCountryData() const { return {}; }
    // Grid and manual editor: the log data set's current key field; -1 none.
    virtual int32_t OwnerKeyField() const { return -1; }
    // Entry windows: put the call into the call edit. Contest entry: caret
    // at the end, whole text selected. QSO entry: automatic insertion on,
    // caret at the end. The window's own change handler announces the call.
    virtual void SetOwnerCall(const QString& call) { (void)call; }
    // QSO entry: refresh its information labels (which also hand the call to
    // the maps); grid: fill its information panel.
    virtual void RefreshOwnerInformation() {}
    // QSO entry: clear its information labels; grid: clear its information panel.
    virtual void ClearOwnerInformation() {}
};

// Registration of the owner windows (main thread). A second window of a
// kind replaces the first; unregistering a window that is not registered
// does nothing.
// Seam. Empty: the kind has no owner; readers fall to the last column.
void RegisterActiveCallOwner(TActiveCallOwner* owner);
void UnregisterActiveCallOwner(TActiveCallOwner* owner);
// The registered window of a kind whose window still exists; null otherwise.
TActiveCallOwner* ActiveCallOwner(TActiveCallOwnerKind kind);

// The windows with an automatic CQ that StopAutoCQ stops.
enum class TAutoCQWindow : uint8_t { CW, Voice, Digital };

// What the current call reaches above qso/. Filled at start-up by the
// windows and services named; every member may stay empty: nothing is
// done, a question answers false.
struct TActiveCallHooks {
    // TTimersKavro's SearchInLocalBaseTimer and SearchInInternetBaseTimer
    // (app/): both disabled, both enabled (which restarts their intervals).
    std::function<void()> DisableLookupTimers;
    std::function<void()> EnableLookupTimers;
    // TTimersKavro.SearchInInternetBaseTimerTimer run once directly (app/).
    std::function<void()> RunInternetLookupNow;
    // ShowDXCallOnMaps (maps/): the call and the point to show.
    std::function<void(const QString& call, double lat, double lon)> ShowDXCallOnMaps;
    // The worked/confirmed window, when open (awards/): start the statistic
    // of a field name ("" repaints all its frames), stop all statistics.
    std::function<void(const QString& fieldName)> StartStatistic;
    std::function<void()> StopStatistics;
    // The previous-QSO window, when open (qso/): start its search.
    std::function<void()> StartPreviousQSOSearch;
    // The super-check-partial windows, when open (contest/): clear the
    // window; the plain window's log-search timer off and on again.
    std::function<void()> ClearSuperCheckPartial;
    std::function<void(bool enabled)> SetSuperCheckLogSearchTimer;
    // The contest plug-ins' notification (contest/): NotifyPluginEvent(code).
    std::function<void(int code)> NotifyPluginEvent;
    // The digital-mode window, when open and its call box differs from the
    // call (digital/): set the box without its change handler, run that
    // handler once as if the QSO entry window had changed it, attach it
    // again, set both report boxes to `defaultReport` and empty the name
    // and QTH boxes.
    std::function<void(const QString& call, const QString& defaultReport)> SetDigitalWindowCall;
    // The QSL-manager window, when open (callbooks/): its call box.
    std::function<void(const QString& call)> SetQSLManagerCall;
    // The active outside-program link (digital/): SetExtProgQSOField.
    std::function<void(const QString& field, const QString& value)> SetExtProgQSOField;
    // The active radio's rotor (radio/ rotors): connected with automatic
    // rotation to an entered call (forSpot false: AutoRotationCall) or to a
    // spot (forSpot true: AutoRotationSpot); turning it with a label.
    std::function<bool(bool forSpot)> RotorAutoRotation;
    std::function<void(const QString& label, int bearing)> TurnRotor;
    // StopAutoCQ's windows (radio/ CW window, voice keyer, digital/): the
    // window is open and its automatic CQ runs; switching it off.
    std::function<bool(TAutoCQWindow window)> AutoCQRunning;
    std::function<void(TAutoCQWindow window)> SwitchAutoCQOff;
};
TActiveCallHooks& ActiveCallHooks();

// Statistic field name of an action code: 1 "Call", 2 "StateOblast",
// 3 "CountyRDA", 4 "IOTA", 5 "WWLocator", 6 "WFF", else "".
QString ActiveCallStatisticField(int code);

// The one program-wide object that tells which call is being worked, and
// on which frequency, band and mode. Main thread only.
class TActiveCall {
public:
    TActiveCall();

    // Readers, by owner: grid window and manual editor (while each exists
    // and owns the call) give their record or boxes; otherwise the entry
    // windows' call (GetQSOEntryCall) and the active radio.
    QString Call() const;
    QString BandADIF() const;
    uint64_t Freq() const;
    QString Mode() const;
    // The contest entry window's call edit, else the QSO entry window's,
    // else the call kept here.
    QString GetQSOEntryCall() const;
    TCountryData CountryData() const;
    // The owner is the QSO entry or the contest entry window (while it exists).
    bool IsQSOEntryForm() const;

    // Stores the owner (null: none); nothing else.
    void SetForm(TActiveCallOwner* form);
    // The owner stored last, when that window still exists and is still
    // registered; null otherwise.
    TActiveCallOwner* Form() const;
    // Reports an action (codes 0 to 6); nothing at all outside program state 2.
    void SetAction(int8_t code);
    int8_t Action() const { return FAction; }

    // The QSO entry call's write: into the contest or QSO entry window's
    // call edit, else kept here and announced.
    void SetQSOEntryCall(const QString& call);
    void SetQSOEntryCallData(const QString& call, uint64_t frequency, bool setFocus, bool fromSpot);

    // The QSO entry window's announcement of a typed call: the radio's
    // frequency at that moment and whether it came from a spot.
    void SetQSOEntryCallOrigin(uint64_t frequency, bool fromSpot)
    {
        FQSOEntryCallFreq = frequency;
        FQSOEntryCallFromSpot = fromSpot;
    }

    QString QSOEntryCall() const { return FQSOEntryCall; }
    uint64_t QSOEntryCallFreq() const { return FQSOEntryCallFreq; }
    bool QSOEntryCallFromSpot() const { return FQSOEntryCallFromSpot; }
    int32_t LastKeyField() const { return FLastKeyField; }
    QString LastCall() const { return FLastCall; }

private:
    bool FormIs(TActiveCallOwnerKind kind) const;
    void TurnRotorToCall(const QString& call) const;

    TActiveCallOwnerKind FFormKind = TActiveCallOwnerKind::QSOEntry;
    QPointer<QWidget> FForm;  // the owner's window; null: none
    bool FHasForm = false;
    int8_t FAction = 0;
    QString FQSOEntryCall;
    uint64_t FQSOEntryCallFreq = 0;
    bool FQSOEntryCallFromSpot = false;
    int32_t FLastKeyField = -1;
    QString FLastCall;
};

// The program's current-call object; null until the start-up makes it.
TActiveCall* ActiveCall();
void CreateActiveCall();
void FreeActiveCall();

// Stops the automatic CQ of the window the active radio's mode class
// belongs to (CW: the CW window; PHONE: the voice keyer; RTTY and DIGITAL:
// the digital-mode window), when it runs.
void StopAutoCQ();
