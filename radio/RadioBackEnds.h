#pragma once
// The back ends this library builds beyond no radio, the own CAT engine,
// Hamlib and flrig: OmniRig (CAT type 2) and TCI (CAT type 3).
#include <cstdint>
#include <memory>

class TRadioDriver;
class TTrxData;
class TZrIniFile;

// The driver of CAT type 2 or 3 for the radio, or null: OmniRig not
// installed or not connected (its failure reported and shown once), or
// another type.
std::unique_ptr<TRadioDriver> CreateBuiltInDriver(uint8_t catType, TTrxData& trx, TZrIniFile& catSetupFile);
