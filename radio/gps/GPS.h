#pragma once
// Topics: the NMEA 0183 reader of a GPS receiver (TNmeaReader, pure: bytes
// in, fields and events out); TGPS, that reader on the program's serial
// port with the receiver-loss timer.
#include "radio/drivers/BackEnd.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TComPort;
class QTimer;

enum TGPSStrFormat { DDMMSS, DDMMmm, DDddd };
enum TGPSPosUnits { Deg, Min, Sec, Rad };
enum TGPSUnits { Nautical, Statute, Metric };

// "$" starts a sentence, CR hands it to Accepted, LF is ignored. Sentences
// of the talkers GP, GN (several systems), GL, GA and GB are read alike. A
// sentence longer than MaxSentence bytes is dropped up to the next "$".
class TNmeaReader {
public:
    static constexpr int MaxSentence = 120;  // a valid sentence has at most 82 bytes
    virtual ~TNmeaReader() = default;

    void Feed(const QByteArray& bytes);
    bool Accepted(const QString& sNmea);
    // "*" then the XOR of the body in two upper-case hex digits.
    static bool ChecksumOk(const QString& sentence);

    // Last values.
    QString NmeaSentence() const { return fNmeaSen; }
    QString Error() const { return fError; }
    bool FixValid() const { return fFixValid; }
    QDateTime UTCTime() const { return fDateTime; }
    double LatInDeg() const { return fLatInDeg; }
    double LonInDeg() const { return fLonInDeg; }
    double Latitude() const { return inUnits(fLatInDeg); }
    double Longitude() const { return inUnits(fLonInDeg); }
    QString LatAsStr() const { return positionText(fLatInDeg, true); }
    QString LonAsStr() const { return positionText(fLonInDeg, false); }
    double Speed() const;  // SOG in the chosen units
    double COG() const { return fCOG; }
    bool HasMagVar() const { return fHasMagVar; }
    double MagVar() const { return fMagVar; }
    double Altitude() const;
    QChar AltUnits() const { return fAltUnits; }
    bool HasGeoidDelta() const { return fHasGeoidDelta; }
    double GeoidDelta() const { return fGeoidDelta; }
    bool IsDGPS() const { return fIsDGPS; }
    double AgeDGPS() const { return fAgeDGPS; }
    int StnDGPS() const { return fStnDGPS; }
    QString FixMode() const { return fFixMode; }
    int FixSatCount() const { return fFixSatCount; }
    int FixQuality() const { return fFixQalIdx; }
    int FixProgress() const { return fFixProgIdx; }
    uint32_t FixSatSet() const { return fFixPrnSet; }
    void GDOP(double& hdop, double& vdop, double& pdop) const { hdop = fHDOP; vdop = fVDOP; pdop = fPDOP; }

    TGPSStrFormat StrFormat = DDMMSS;
    TGPSPosUnits PosUnits = Deg;
    TGPSUnits Units = Nautical;
    bool FixLossAlarm = false;
    bool ErrorBeep = false;

    std::function<void(TNmeaReader* sender, const QString& senId, const QStringList& fields)> OnSentence;
    std::function<void(TNmeaReader* sender, double lat, double lon, double sog, double cog)> OnValidFix;
    std::function<void(TNmeaReader* sender)> OnFixLoss;
    std::function<void(TNmeaReader* sender, const QString& progress, int fixD)> OnFixProgress;
    std::function<void(TNmeaReader* sender, const QString& quality, int fixQ)> OnFixQuality;
    std::function<void(TNmeaReader* sender, const QString& errMsg)> OnError;
    // Tones and the error beep; empty: the system's beep.
    std::function<void(int hz, int ms)> Tone;

protected:
    // A sentence was checked (good or bad): TGPS restarts its loss timer.
    virtual void SentenceSeen() {}

private:
    double inUnits(double degrees) const;
    QString positionText(double degrees, bool latitude) const;
    bool parseRMC();
    bool parseGGA();
    bool parseGSA();
    void beep(int hz, int ms);

    QByteArray fMsgBuffer;
    bool fOverflow = false;
    QString fNmeaSen, fError;
    QStringList A;
    bool fFixValid = false;
    double fLatInDeg = 0, fLonInDeg = 0;
    QDateTime fDateTime;
    double fSOG = 0, fCOG = 0;
    bool fHasMagVar = false;
    double fMagVar = 0;
    int fFixQalIdx = 0, fFixSatCount = 0, fFixProgIdx = 0;
    double fAltitude = 0;
    QChar fAltUnits = u'M';
    bool fHasGeoidDelta = false;
    double fGeoidDelta = 0;
    QChar fDeltaUnits = u'M';
    bool fIsDGPS = false;
    double fAgeDGPS = 0;
    int fStnDGPS = 0;
    QString fFixMode;
    double fPDOP = 99, fHDOP = 99, fVDOP = 99;
    uint32_t fFixPrnSet = 0;
};

// The reader on a serial port. ConnectComPort reports "GPS: Error open COM
// port!" to its failure event when the settings cannot be used (bad setup)
// or the port does not open (cannot open). OnComLoss fires once when no
// sentence came for ComTimeOut ms, again only after sentences resumed.
class TGPS : public TNmeaReader, public TBackEnd {
public:
    TGPS();
    ~TGPS() override;
    bool ConnectComPort(const QString& portName, int baudRate, int byteSize, int stopBits, int parity, int controlDTR,
                        int controlRTS);
    void DisconnectComPort();
    bool Connected() const;
    void SendStr(const QString& s);
    // Never sets the system clock (the system's time service keeps it): false.
    bool SetSysClock() { return false; }
    int ComTimeOut() const { return fTimeout; }
    void SetComTimeOut(int ms);
    QString COMPort() const;
    std::function<void(TGPS* sender)> OnComLoss;

protected:
    void SentenceSeen() override;

private:
    std::unique_ptr<TComPort> CPort;
    std::unique_ptr<QTimer> fTimer;
    int fTimeout = 5000;
};

// Baud rates of the setup dialog's list, by item index (110 ... 256000).
const QList<int32_t>& GPSBaudRates();
