#pragma once
// Topics: the rotor kinds and their commands (pure: bearing in, bytes out);
// TRotor, one rotor of Rotors.ini on its serial port, UDP, HTTP or outside
// program; the program's rotor list and the choice of a radio's rotor.
#include "radio/drivers/BackEnd.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QProcess;
class QTimer;
class TComPort;
class TZrIniFile;

enum TRotorType {
    trNone, trYaesu, trOrion, trRC2800x, trHyGain_DCU_1, trProSisTel_C, trProSisTel_D, trAlpha_Spid,
    trHarnet_ARS, trPstRotatorAZ, trCOMPort, trHTTP, trUDP
};
constexpr int RotorTypeCount = 13;

QString RotorTypeName(int kind);        // "None" when unknown
int RotorTypeByName(const QString& name);  // 0 when unknown

// Bytes sent when the port opened (kinds 1, 5, 6, 7), empty otherwise.
QByteArray RotorStartCommand(TRotorType kind);
// The stop command (kind 7: the 13-byte packet with command 0x0F).
QByteArray RotorStopCommand(TRotorType kind);
// The turn of a serial kind 1..7 to bearing 0..359 (kind 5 as one packet;
// TRotor writes it a byte a second).
QByteArray RotorTurnCommand(TRotorType kind, int bearing);
// A user template: the first "<Degree" up to the next ">" is replaced by
// the bearing, zero-padded to the width written between them (none: no
// padding). False for a width that is no number (nothing is sent).
bool FillRotorTemplate(const QString& templateText, int bearing, QString& out);
// PstRotatorAZ's datagram; the call is XML-escaped.
QByteArray PstRotatorTurnXml(int bearing, const QString& call, uint64_t freqHz, int radio);
// The bearing sent for a wanted one: correction added, into 0..359.
int RotorBearing(int degree, int correction);

// What a rotor needs of the QSO entry window and the radios; filled by
// app/. Empty: no call, no refresh.
struct TRotorHooks {
    std::function<QString()> QSOEntryCall;
    std::function<void()> QSOEntryRefresh;
    // The active radio's transmit frequency (Hz), sent to PstRotatorAZ.
    // Empty: 0 Hz.
    std::function<uint64_t()> ActiveTxFreq;
    // The active radio's number, sent with it. Empty: radio 1.
    std::function<int()> ActiveRadioNumber;
    // HTTP GET of the universal HTTP rotor (errors shown by it). Empty: HTTPGet.
    std::function<void(const QString& url)> HttpGet;
};
TRotorHooks& RotorHooks();

// One rotor. Its failures: "Rotor: error connect to " + the port (cannot
// open; lost when a write fails, once until one succeeds), "Can not set
// link to ARSWIN !" (cannot open), "Wrong rotor commands:" CR LF + the
// template (bad setup), a UDP send's error (internal).
class TRotor : public TBackEnd {
public:
    // Reads the section of the settings file and opens the rotor.
    TRotor(const QString& sectionName, const TZrIniFile& rotorsIni, TBackEndFailureEvent onFailure = {});
    ~TRotor();
    TRotor(const TRotor&) = delete;
    TRotor& operator=(const TRotor&) = delete;

    void Open();
    void Close();
    bool Connected() const;
    QString RotorName() const { return RotorTypeName(RotorType); }
    // Turns to degree unless the call is too short or the bearing moved by
    // less than RotationAfterDegree.
    void Rotate(const QString& call, int degree);
    void Stop();
    bool Serves(int radio, const QString& band) const;

    QString SectionName;
    TRotorType RotorType = trNone;
    bool AutoRotationSpot = true, AutoRotationCall = false;
    int AutoRotationCallAfter = 2, RotationAfterDegree = 0, Correction = 0;
    QStringList BandsList;
    int RadioNumber = 0;
    int PreviousBearing = -1;
    // Kind 5: bytes not written yet (a byte a second).
    QByteArray PendingBytes() const { return FPending; }

private:
    void write(const QByteArray& bytes);
    void writeNextPaced();
    void sendUserCommand(const QString& keyPrefix, int bearing);
    QString FComPort;
    int FBaud = 6, FByteSize = 3, FParity = 0, FStopBits = 0;
    bool FDTR = false, FRTS = false;
    QString FComDegree, FHttpDegree, FUdpDegree, FHttpAddr, FUdpAddr, FPstPath, FPstAddr;
    bool FComYaesu = false, FHttpYaesu = false, FUdpYaesu = false, FPstAutoClose = false;
    uint16_t FUdpPort = 0, FPstPort = 12040;
    std::unique_ptr<TComPort> FPort;
    std::unique_ptr<QProcess> FPstChild;  // PstRotatorAZ when this rotor started it
    bool FPstRunning = false;
    std::unique_ptr<QTimer> FPaceTimer;
    QByteArray FPending;
    bool FPortLost = false;  // a write failed: reported once until one succeeds
};

// The program's rotors in section order.
const std::vector<std::unique_ptr<TRotor>>& Rotors();
// Rotors.ini: the view folder's when Rotors/LinkToViews is set, else INI/.
QString RotorsIniFile(const TZrIniFile& mainIni, const QString& iniFolder, const QString& viewFolder);
// Frees the rotors and makes one per section "Rotor1", "Rotor2", ... until
// one is missing, each reporting to `onFailure`. A file that is there but
// cannot be read throws EZrException (no rotor then); a missing file gives
// no rotor.
void LoadRotors(const QString& rotorsIniFile, const TBackEndFailureEvent& onFailure = {});
void FreeRotors();
// The first connected rotor serving the radio (0 both, else 1 or 2) and
// the band (empty list: all; no case); null when none.
TRotor* RotorFor(int radio, const QString& band);
