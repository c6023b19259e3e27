#pragma once
// TModemControl: what the program uses of a sound-card modem. The digital
// window's engine, the beacon monitor, the receiver spectrum window and the
// extra receive channels talk to one through this class; a back end derives
// from it (TSoundFFTModem here: an FFT source only).
//
// The members keep the names of the modem's own interface. Each property
// is a getter and a `Set...` writer; the writers store the value and a back
// end overrides those whose change must reach its device. [n] is a channel
// 0 .. MaxChannels - 1, 0 the main channel; an index outside the range
// reads 0 (false, empty) and writes nothing.
//
// Events are std::function members set by the owner; a back end raises
// them on the main thread only.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TModemControl {
public:
    static constexpr int MaxChannels = 5;
    static constexpr int MaxNotches = 16;

    TModemControl() = default;
    virtual ~TModemControl() = default;
    TModemControl(const TModemControl&) = delete;
    TModemControl& operator=(const TModemControl&) = delete;

    // --- Switches ---------------------------------------------------------
    // The modem runs (its sound device open). A back end that cannot open
    // its device stays false and says why in StatusText().
    bool bActive() const { return FActive; }
    virtual void SetbActive(bool value) { FActive = value; }
    // Why the modem is not active (no device, the device failed); empty
    // while it runs.
    virtual QString StatusText() const { return QString(); }
    bool bTX() const { return FTX; }
    bool bReqRX() const { return FReqRX; }
    virtual void SetbReqRX(bool value) { FReqRX = value; }
    // The transmit carrier follows the receive carrier.
    bool bNET() const { return FNET; }
    virtual void SetbNET(bool value) { FNET = value; }
    bool bATC() const { return FATC; }
    virtual void SetbATC(bool value) { FATC = value; }
    bool bHPF() const { return FHPF; }
    virtual void SetbHPF(bool value) { FHPF = value; }
    bool bTreatCenterMFSK() const { return FTreatCenterMFSK; }
    virtual void SetbTreatCenterMFSK(bool value) { FTreatCenterMFSK = value; }
    bool bMetricSqMFSK() const { return FMetricSqMFSK; }
    virtual void SetbMetricSqMFSK(bool value) { FMetricSqMFSK = value; }
    bool bLoopExternal() const { return FLoopExternal; }
    virtual void SetbLoopExternal(bool value) { FLoopExternal = value; }
    bool bCOMFSK() const { return FCOMFSK; }
    virtual void SetbCOMFSK(bool value) { FCOMFSK = value; }
    bool bCOMFSKINV() const { return FCOMFSKINV; }
    virtual void SetbCOMFSKINV(bool value) { FCOMFSKINV = value; }
    bool bCustomFilter() const { return FCustomFilter; }
    bool bAFC(int n) const { return valid(n) && FChannels[size_t(n)].AFC; }
    virtual void SetbAFC(int n, bool value);
    bool bRxEnabled(int n) const { return valid(n) && FChannels[size_t(n)].RxEnabled; }
    virtual void SetbRxEnabled(int n, bool value);
    bool bPTTLines(int line) const { return line >= 0 && line < 3 && FPTTLines[size_t(line)]; }
    virtual void SetbPTTLines(int line, bool value);

    // --- Numbers ----------------------------------------------------------
    // Modes: strModeList(0 .. wModeMax - 1), chosen by index with SetwMode.
    int wModeMax() const { return int(FModeList.size()); }
    int wMode(int n) const { return valid(n) ? FChannels[size_t(n)].Mode : 0; }
    virtual void SetwMode(int n, int mode);
    double dblSpeed(int n) const { return valid(n) ? FChannels[size_t(n)].Speed : 0.0; }  // baud
    virtual void SetdblSpeed(int n, double baud);
    int wRxCarrier(int n) const { return valid(n) ? FChannels[size_t(n)].RxCarrier : 0; }  // Hz
    virtual void SetwRxCarrier(int n, int hz);
    int wTxCarrier() const { return FTxCarrier; }
    virtual void SetwTxCarrier(int hz) { FTxCarrier = hz; }
    int wRxCenter(int n) const { return valid(n) ? FChannels[size_t(n)].RxCenter : 0; }
    int wSQLevel(int n) const { return valid(n) ? FChannels[size_t(n)].SQLevel : 0; }
    virtual void SetwSQLevel(int n, int level);
    int wSN(int n) const { return valid(n) ? FChannels[size_t(n)].SN : 0; }
    int wCharset(int n) const { return valid(n) ? FChannels[size_t(n)].Charset : 0; }
    virtual void SetwCharset(int n, int charset);
    int dwATC() const { return FATCRange; }
    virtual void SetdwATC(int value) { FATCRange = value; }
    int wAFCLevel() const { return FAFCLevel; }
    virtual void SetwAFCLevel(int value) { FAFCLevel = value; }
    int wAFCWidth() const { return FAFCWidth; }
    virtual void SetwAFCWidth(int value) { FAFCWidth = value; }
    int wSoundRxFIFO() const { return FSoundRxFIFO; }
    virtual void SetwSoundRxFIFO(int value) { FSoundRxFIFO = value; }
    int wSoundTxFIFO() const { return FSoundTxFIFO; }
    virtual void SetwSoundTxFIFO(int value) { FSoundTxFIFO = value; }
    // Receive channel of the sound card: 0 mono (both mixed), 1 left, 2 right.
    int wSoundCH() const { return FSoundCH; }
    virtual void SetwSoundCH(int value) { FSoundCH = value; }
    int wModGain() const { return FModGain; }
    virtual void SetwModGain(int value) { FModGain = value; }
    int wCollectType() const { return FCollectType; }
    virtual void SetwCollectType(int value) { FCollectType = value; }
    double dblSampleFreq() const { return FSampleFreq; }
    virtual void SetdblSampleFreq(double hz) { FSampleFreq = hz; }
    double dblTxOffset() const { return FTxOffset; }
    virtual void SetdblTxOffset(double hz) { FTxOffset = hz; }
    int dwHandle() const { return 0; }
    int wNumNotches() const { return int(FNotches.size()); }
    int wNotches(int i) const { return i >= 0 && i < wNumNotches() ? FNotches[size_t(i)] : 0; }
    virtual void SetwNotches(int i, int hz);
    // The FFT read-out: a frequency f lies in bin
    // round(f * wFFTWidth / dblFFTSampleFreq). 0 while nothing is open.
    int wFFTWidth() const { return FFFTWidth; }
    double dblFFTSampleFreq() const { return FFFTSampleFreq; }

    // --- Texts ------------------------------------------------------------
    QString strModeList(int i) const { return i >= 0 && i < wModeMax() ? FModeList[i] : QString(); }
    // The mode in use on channel n (strModeList of wMode(n)).
    QString strMode(int n) const { return strModeList(wMode(n)); }
    // "receive device,send device": numbers of the devices in the lists
    // of the sound core (GetWaveInDeviceNames, GetWaveOutDeviceNames).
    QString strSoundID() const { return FSoundID; }
    virtual void SetstrSoundID(const QString& value) { FSoundID = value; }
    QString strPTTPort() const { return FPTTPort; }
    virtual void SetstrPTTPort(const QString& value) { FPTTPort = value; }

    // --- Methods ----------------------------------------------------------
    // 0 off, 1 on, 4 tone. False when the back end refuses (it cannot send).
    virtual bool SetTX(int state) = 0;
    virtual void SendText(const QString& text) = 0;
    // A notch at a frequency; false when no more notches fit.
    virtual bool AddNotchFreq(int hz);
    // Notch i, or every notch for -1.
    virtual void DeleteNotch(int i);
    virtual void CreateCustomFilterByKW(int nType, int nTaps, double dblFC1, double dblFC2, int wDB);
    virtual void DeleteCustomFilter() { FCustomFilter = false; }
    // Fills at most `count` amplitudes of the current spectrum, one per FFT
    // bin from bin 0; returns how many it filled (0: no spectrum).
    // Amplitudes: 0 silence, about 10900 for a full-scale tone.
    virtual int ReadFFT(int32_t* values, int count) = 0;

    // --- Events (main thread) ---------------------------------------------
    std::function<void()> OnDrawFFT;                        // a new spectrum is ready
    std::function<void(int& nChar)> OnGetTxChar;            // the next character to send (-1 none)
    std::function<void(int nState)> OnTxState;              // transmit state 0..3
    std::function<void(int n, double baud)> OnSpeed;
    std::function<void(int n, int timing)> OnTiming;
    std::function<void(int hz)> OnTxCarrier;
    std::function<void(int n, int hz)> OnRxCarrier;
    std::function<void(bool on)> OnNET;
    std::function<void(int n, int mode)> OnMode;
    std::function<void(int n, int nChar)> OnRxChar;         // one received character

protected:
    struct TChannel {
        bool AFC = false, RxEnabled = false;
        int Mode = 0;
        double Speed = 31.25;
        int RxCarrier = 1000, RxCenter = 1000, SQLevel = 300, SN = 0, Charset = 0;
    };
    static bool valid(int n) { return n >= 0 && n < MaxChannels; }
    void SetModeList(const QStringList& modes) { FModeList = modes; }
    void SetTXState(bool on) { FTX = on; }
    void SetFFTGeometry(int width, double sampleFreq)
    {
        FFFTWidth = width;
        FFFTSampleFreq = sampleFreq;
    }
    TChannel& Channel(int n) { return FChannels[size_t(n)]; }

    std::array<TChannel, MaxChannels> FChannels{};
    std::vector<int> FNotches;

private:
    bool FActive = false, FTX = false, FReqRX = false, FNET = false, FATC = false, FHPF = false,
         FTreatCenterMFSK = false, FMetricSqMFSK = false, FLoopExternal = false, FCOMFSK = false, FCOMFSKINV = false,
         FCustomFilter = false;
    std::array<bool, 3> FPTTLines{};
    QStringList FModeList;
    int FTxCarrier = 1000, FATCRange = 15000, FAFCLevel = 12, FAFCWidth = 50, FSoundRxFIFO = 12, FSoundTxFIFO = 6,
        FSoundCH = 0, FModGain = 16384, FCollectType = 0;
    double FSampleFreq = 11025.0, FTxOffset = 0.0;
    int FFFTWidth = 0;
    double FFFTSampleFreq = 0.0;
    QString FSoundID = QStringLiteral("0,0"), FPTTPort;
};
