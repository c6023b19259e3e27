#pragma once
// Topics: one radio (TTrxData: state, read path, commands, opening and
//         closing) and the radio pair (TTrx).
#include "radio/drivers/RigParam.h"
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TRadioDriver;
class TZrIniFile;
class TZrMessageWindow;
class THamlib;
class TFlrig;

class TTrxData;
using TOnTrxDataChange = std::function<void(TTrxData* sender, uint32_t changedData)>;

// The program's picture of one transceiver, the object the windows talk
// to. Everything runs on the main thread; the back end's thread only
// publishes its snapshot and posts its message to Handle. It shows boxes
// itself (MSG): a back end that does not open ("Radio<N>: Can not open
// <kind>!"), an exception while opening, a failed frequency or mode step.
// It subscribes to its back end's failures as it makes it
// (ShowingRadioFailures, radio/RadioFailure.h), so each is shown once, as
// that back end's view of its kind says. Writing a property sends a
// command; the stored value changes when the back end reports (CATType 0
// re-reads at once).
class TTrxData {
public:
    explicit TTrxData(int numberRadio);
    ~TTrxData();
    TTrxData(const TTrxData&) = delete;
    TTrxData& operator=(const TTrxData&) = delete;

    // --- Read side -------------------------------------------------------
    int NumberRadio() const { return FNumberRadio; }
    QString CATSection() const;
    TCWPTTPortType CWPortType() const { return FCWPortType; }
    TCWPTTPortType PTTPortType() const { return FPTTPortType; }
    uint64_t TrxFreqRx() const { return FFreqRx; }
    uint64_t TrxFreqTx() const { return FFreqTx; }
    QString TrxBandRx() const { return FBandRx; }
    QString TrxBandTx() const { return FBandTx; }
    uint32_t CarrierFreq() const { return FCarrierFreq; }
    int32_t DigitalFreqOffset() const { return FDigitalFreqOffset; }
    QString TrxModeName() const;
    uint32_t TrxMode() const { return FModeTrx; }
    QString TrxDXCCMode() const;
    bool RitOn() const { return FRitOn == pmRitOn; }
    bool XitOn() const { return FXitOn == pmXitOn; }
    bool SplitOn() const { return FSplitOn == pmSplitOn; }
    bool TxOn() const { return FTxOn == pmTx; }
    int32_t RitOffset() const { return FRitOffset; }
    int32_t XitOffset() const { return FXitOffset; }
    uint32_t Vfo() const { return FVfo; }
    bool Connected() const { return false; }  // only the own CAT engine with its port open
    TModeFrom ModeFrom() const { return FModeFrom; }
    bool Tune() const { return FTune; }
    void* Rotor() const { return FRotor; }
    // The rotor of this radio and its transmit band chosen again (through
    // RadioHooks().RotorFor), as after the rotors were loaded or freed.
    void ChooseRotor();
    bool LSB() const { return FModeTrx == pmCW_L || FModeTrx == pmSSB_L || FModeTrx == pmDIG_L; }
    bool CWReverse() const { return FModeName == QLatin1String("CW R"); }
    bool IsDigWinActive() const;
    bool PTTviaCAT() const { return FPTTPortType == cwpttPTTviaCAT; }
    bool CWPortOpened() const { return FCWPortOpened; }
    bool PTTPortOpened() const { return FPTTPortOpened; }

    // --- Commands --------------------------------------------------------
    void SetTrxFreqRx(uint64_t hz) { SetFreq(hz, false); }
    void SetTrxFreqTx(uint64_t hz) { SetFreq(hz, true); }
    void SetTrxMode(uint32_t modeBit);
    void SetVfo(uint32_t vfo);
    void SetSplitOn(bool on);
    void SetRitOn(bool on);
    void SetXitOn(bool on);
    void SetTxOn(bool on);
    void SetRitOffset(int32_t) {}
    void SetXitOffset(int32_t) {}
    void SetTune(bool on);
    void SetModeName(const QString& mode, uint64_t inFreq);
    void SetSplitFreq(int64_t freqSplit);
    void SendCustomCommand(const QByteArray& command, const QByteArray& deliver);
    void SetModeFrom(TModeFrom value);
    void SetCarrierFreq(uint32_t value);
    // The view's DigitalSetup/DigitalOffset taken again (settings dialog OK).
    void SetDigitalFreqOffset(int32_t hz) { FDigitalFreqOffset = hz; }

    // --- Read path -------------------------------------------------------
    void ReGetDataFromCAT();
    void RefreshWindows();
    void LogDataChange(uint64_t inFreq, uint64_t inFreqA, uint64_t inFreqB, uint32_t inModeTrx, uint32_t inTxOn,
                       uint32_t inRitOn, uint32_t inXitOn, uint32_t inSplitOn, uint32_t inVfo, int32_t inRitOffset,
                       int32_t inXitOffset, bool doItAnyway);
    void LogDataChange(const TRadioSnapshot& s, bool doItAnyway);

    // --- Opening and closing ---------------------------------------------
    // 255: the back end stored in the settings.
    void OpenRadio(uint8_t catType);
    void CloseRadio();
    void OpenCwPtt();
    // The CW sender is stopped first.
    void CloseCwPtt();
    // The CW character sender of this radio (RadioHooks(); none without).
    void StartTXThread();
    void StopTXThread();
    void PauseTXThread();
    void CheckWorkWithExtProg();
    void RestoreData();
    void SaveData();

    TZrMessageWindow* Handle() const { return FHandle.get(); }
    TRadioDriver* Driver() const { return FDriver.get(); }
    THamlib* Hamlib() const;
    TFlrig* Flrig() const;
    TZrIniFile* CATSetupFile() const { return FCATSetupFile.get(); }
    TZrIniFile* TrxViewSetupFile() const { return FTrxViewSetupFile; }
    // The settings folder of this radio (INI/ or the current view's).
    QString SettingsFolder() const;

    TOnTrxDataChange OnTrxDataChange;
    QString ModeNameDigitalWindow, SubModeNameDigitalWindow;
    uint32_t ModeTrxDigitalWindow = pmNone;
    bool FWorkWithExtProg = false;
    bool OnePortCW_PTT = true;
    uint8_t CATType = catNotOpened;
    int32_t TransverterFreq = 0;  // kHz
    uint32_t UsedFREQ = pmFreq;
    bool Starting = false;
    TOnSpotClick OnSpotClick = TOnSpotClick::scModeFreq;
    // The local rigctld's port; 0: 4532 + radio number - 1.
    uint16_t HamlibLocalPort = 0;
    bool FFreq_Readable = false, FFreq_Writeable = false, FFreqA_Readable = false, FFreqA_Writeable = false,
         FFreqB_Readable = false, FFreqB_Writeable = false;
    bool FNotCheckRxTX = false;

private:
    void SetFreq(uint64_t hz, bool transmit);
    uint64_t DisplayedFreq(uint64_t raw) const;
    void AfterSimulatedCommand();
    bool DigitalCarrier() const;
    void SetModeAndWait(uint32_t modeBit);
    void SetFlagsFrom(uint32_t readable, uint32_t writeable);
    bool OpenBackEnd(uint8_t catType);
    void OpenSettingsFiles();
    TZrIniFile* ViewIni() const;

    int FNumberRadio;
    std::unique_ptr<TZrMessageWindow> FHandle;
    std::unique_ptr<TRadioDriver> FDriver;
    std::unique_ptr<TZrIniFile> FCATSetupFile;
    std::unique_ptr<TZrIniFile> FOwnTrxViewSetupFile;
    TZrIniFile* FTrxViewSetupFile = nullptr;
    TCWPTTPortType FCWPortType = cwpttNone, FPTTPortType = cwpttNone;
    bool FCWPortOpened = false, FPTTPortOpened = false;
    uint64_t FFreqRx = 0, FFreqTx = 0;
    int32_t FRitOffset = 0, FXitOffset = 0;
    uint32_t FCarrierFreq = 0;
    int32_t FDigitalFreqOffset = 0;
    QString FModeName;
    uint32_t FModeTrx = pmNone;
    QString FBandRx, FBandTx;
    uint32_t FRitOn = pmRitOff, FXitOn = pmXitOff, FSplitOn = pmSplitOff, FTxOn = pmRx, FVfo = pmNone;
    TModeFrom FModeFrom = TModeFrom::mfBandMap;
    bool FTune = false;
    bool FTuneBusy = false;
    void* FRotor = nullptr;
};

// The radio pair: radio 1 and radio 2, one of them active.
class TTrx {
public:
    TTrx();
    ~TTrx();
    // Radio 2 for 2, radio 1 for any other index.
    TTrxData& TrxData(int index) const;
    TTrxData& Active() const { return *FData[FActive]; }
    int ActiveNumber() const { return FActive + 1; }
    // None or any number but 2 means radio 1.
    void SetActive(int number);
    void ChangeActive() { SetActive(FActive == 0 ? 2 : 1); }
    // Given to both radios' OnTrxDataChange (the main window's GlobalCatProc).
    void SetOnTrxDataChange(const TOnTrxDataChange& handler);
    // The main window's "Use External program" item, and what setting the
    // active radio also tells the windows (digital window off and on, QSO
    // entry caption, spectrum, CW window, radio menu).
    std::function<bool()> UseExternalProgram;
    std::function<void(bool before)> OnActiveChanging;

private:
    std::array<std::unique_ptr<TTrxData>, 2> FData;
    int FActive = 0;
};

// The tune state shared by both radios as at the program's start: no tune
// ran, so opening the ports sends no tune-stop actions (tests that start
// afresh in one process).
void ResetTuneState();

// The program's radio pair; none until the start-up makes it.
TTrx* Trx();
// Seam. Empty: no radio pair.
void SetTrx(TTrx* trx);
