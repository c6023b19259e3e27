#pragma once
// The back ends this library builds beyond no radio, Hamlib and flrig: the
// own CAT engine (CAT type 1), OmniRig (type 2) and TCI (type 3), each
// subscribed to by the radio: its failures shown (radio/RadioFailure.h),
// the engine's CAT test pieces in the CAT test window's log.
#include <cstdint>
#include <memory>

class TRadioDriver;
class TTrxData;
class TZrIniFile;
struct TRigEvents;

// The driver of CAT type 1, 2 or 3 for the radio, or null: OmniRig not
// installed or not connected (its failure reported and shown once), or
// another type.
std::unique_ptr<TRadioDriver> CreateBuiltInDriver(uint8_t catType, TTrxData& trx, TZrIniFile& catSetupFile);
// What the radio takes of its own CAT engine: the failures, shown as the
// radio's, and the CAT test pieces, written to the log of the open CAT test
// window (radio/window/CATTestWindow.h; none while none is open).
TRigEvents CATEngineEvents(int trxNumber);
