#pragma once
// Topics: what the main program calls to make, load, stop and free the
//         radio pair, and the radio part of the broadcast receiver's targets.
#include "TrxData.h"
#include <QString>
#include <cstdint>

class TZrIniFile;

// Start-up: makes the pair, binds both radios' OnTrxDataChange to
// `globalCatProc` (the main window's GlobalCatProc), makes radio 1 active,
// installs it as Trx() and fills StationHooks().ActiveTxFreqMHz from the
// active radio. Radios stay unopened (CATType 255) until a view loads.
TTrx& CreateRadioPair(const TOnTrxDataChange& globalCatProc);
// Shut-down: both radios' CW/PTT ports and back ends closed, the pair freed,
// Trx() and the station hook emptied.
void FreeRadioPair();

// Loading a view: a radio never opened (or every radio while the program
// starts) opens with its stored back end, one with "Radio<N> Setup"/
// "LinkToViews" is reopened, any other just takes its reports again; then
// RestoreData. The active radio from "MainSetup"/"ActiveTrxData" of the
// view file (1 or 2).
void LoadViewRadios(TTrx& trx, bool programStarting);
// Closing a view ("Stop Trx"): both stop taking reports and go to receive,
// the active radio is stored in "MainSetup"/"ActiveTrxData", both SaveData;
// in program state 4 both are also closed.
void StopViewRadios(TTrx& trx);

// The radio members of TBroadcastDataTargets, over the active radio.
int64_t ActiveTrxTxFreq();
void SetActiveTrxTxFreq(int64_t hz);
void SetActiveTrxMode(const QString& mode, int64_t atFreqHz);
