#pragma once
// Topics: the radio parameter bits; radio state as a back end reports it;
//         mode names of a bit; back-end and port-kind name tables.
#include <QString>
#include <QStringList>
#include <cstdint>

// Radio parameter bits (OmniRig's published numbers), the same in every
// back end, in the settings and in every window's change handler.
constexpr uint32_t pmNone = 0x1;  // VFO or mode not known
constexpr uint32_t pmFreq = 0x2, pmFreqA = 0x4, pmFreqB = 0x8, pmPitch = 0x10, pmRitOffset = 0x20, pmRit0 = 0x40;
constexpr uint32_t pmVfoAA = 0x80, pmVfoAB = 0x100, pmVfoBA = 0x200, pmVfoBB = 0x400, pmVfoA = 0x800,
                   pmVfoB = 0x1000, pmVfoEqual = 0x2000, pmVfoSwap = 0x4000;
constexpr uint32_t pmSplitOn = 0x8000, pmSplitOff = 0x10000, pmRitOn = 0x20000, pmRitOff = 0x40000,
                   pmXitOn = 0x80000, pmXitOff = 0x100000, pmRx = 0x200000, pmTx = 0x400000;
constexpr uint32_t pmCW_U = 0x800000, pmCW_L = 0x1000000, pmSSB_U = 0x2000000, pmSSB_L = 0x4000000,
                   pmDIG_U = 0x8000000, pmDIG_L = 0x10000000, pmAM = 0x20000000, pmFM = 0x40000000;

// Bits of the change mask given to OnTrxDataChange.
constexpr uint32_t cdFreqRx = 0x1, cdFreqTx = 0x2, cdRit = 0x4, cdXit = 0x8, cdSplit = 0x10, cdVfo = 0x20,
                   cdRitOffset = 0x40, cdXitOffset = 0x80, cdTx = 0x100, cdModeName = 0x200, cdBandTx = 0x400,
                   cdBandRx = 0x800, cdAll = 4095;

// What a back end reports: the raw values LogDataChange takes.
struct TRadioSnapshot {
    uint64_t Freq = 0, FreqA = 0, FreqB = 0;  // Hz
    uint32_t ModeTrx = pmNone;
    uint32_t TxOn = pmRx;
    uint32_t RitOn = pmRitOff, XitOn = pmXitOff, SplitOn = pmSplitOff;
    uint32_t Vfo = pmNone;
    int32_t RitOffset = 0, XitOffset = 0;
    bool operator==(const TRadioSnapshot&) const = default;
};

// "CW" for both CW bits, "SSB" for both SSB bits, "RTTY" for both digital
// bits, "AM", "FM"; empty for anything else.
QString MainModeNameOfBit(uint32_t bit);
// "CW_U", "CW_L", "SSB_U", "SSB_L", "RTTY_U", "RTTY_L", "AM", "FM"; else empty.
QString DetailedModeNameOfBit(uint32_t bit);
// Any bit other than pmRx counts as transmitting.
inline bool IsTransmitting(uint32_t txBit) { return txBit != pmRx; }

// Back ends: 0 no radio, 1 own CAT engine, 2 OmniRig, 3 TCI, 4 Hamlib, 5 flrig.
constexpr uint8_t catNoRadio = 0, catCatZr = 1, catOmniRig = 2, catTCI = 3, catHamlib = 4, catFlrig = 5,
                  catNotOpened = 255;
// The message each back end posts to its radio's window when its state
// changed (WM_USER+501 ... +505), and the radio's own deferred mode switch.
constexpr uint32_t WM_CATZR_DATA = 0x0400 + 501, WM_OMNIRIG_DATA = 0x0400 + 502, WM_TCI_DATA = 0x0400 + 503,
                   WM_HAMLIB_DATA = 0x0400 + 504, WM_FLRIG_DATA = 0x0400 + 505, WM_SET_TRX_MODE = 0x0400 + 510;
// 1 "CatZr", 2 "OmniRig", 3 "TCI", 4 "Hamlib", 5 "Flrig", any other "None".
QString CATTypeToName(int catType);
// The kind part of the back end's file name: "NoRadio", "Rig",
// "OmniRigSetup", "TCI", "Hamlib", "Flrig"; "NoRadio" for any other.
QString CATTypeFileKind(int catType);

enum class TModeFrom { mfManual = 0, mfRadio = 1, mfBandMap = 2 };
enum class TOnSpotClick { scFreq = 0, scModeFreq = 1, scFreqMode = 2, scModePauseFreq = 3, scFreqPauseMode = 4 };

// Kinds of a CW or PTT port, with the names the settings store.
enum TCWPTTPortType {
    cwpttNone = 0, cwpttCOMPort, cwpttLPTPort, cwpttLPTAlt, cwpttWinKey2, cwpttRadioPort, cwpttOmniRig,
    cwpttOmniRig_v2, cwpttPTTviaCAT, cwpttTCI, cwpttHamlib
};
// The stored name of a kind; kinds 9 and 10 are never stored (empty).
QString CWPTTPortTypeToName(TCWPTTPortType kind);
// Case-insensitive over kinds 0 to 8; any other name is cwpttNone.
TCWPTTPortType NameToCWPTTPortType(const QString& name);
// The names of the given kinds in order, optionally leaving out the last.
void FillCWPTTPortTypeNames(QStringList& list, const QList<TCWPTTPortType>& kinds, bool leaveOutLast);
