#pragma once
// Topics: the WinKeyer 2 keyer: its settings (INI/Winkey<n>.ini) with the
//         setup dialog's design values, the bytes of its host session, and
//         the driver TWinKey2 on a serial port.
#include "radio/drivers/BackEnd.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

class TZrIniFile;

// What INI/Winkey<n>.ini holds (section "WinKey2SetupForm", keys component
// name + "_" + property); a missing key has the dialog's design value.
struct TWinKey2Settings {
    QString COMPort = "COM1";
    QString KeyerMode = "Iambic A";
    int ToneFreqIndex = 0;  // 4000 / (index + 1) Hz
    bool PTTEnabled = false, SidetoneEnabled = false, PaddleOnlySidetone = false, SwitchPaddles = false,
         ContestWordspace = false, AutoSpaceOn = false, AnalogSpeedControl = false, DisablePaddleMemory = false;
    int DitDahWeight = 50;
    int PTTLeadDelay = 0, PTTTailDelay = 0;  // 10 ms units
    int SpeedPotMin = 15, SpeedPotMax = 30;  // WPM
    int FirstExtension = 0, KeyingCompensation = 0;
    int FarnsworthSpeed = 20;
    int PaddleSwitchpoint = 50;
    int DitDahRatio = 50;
    int WordspaceIndex = 0;
    int PaddleOperationIndex = 0;
    bool AutoCOMList = true;  // the dialog's "Auto COM-ports list"
};
QString WinKey2SetupSection();  // "WinKey2SetupForm"
TWinKey2Settings ReadWinKey2Settings(const TZrIniFile& file);
void WriteWinKey2Settings(TZrIniFile& file, const TWinKey2Settings& settings);
// "CWForm"/"SpeedEdit_Value", default 20.
uint16_t ReadWinKey2Speed(const TZrIniFile& file);
// INI/Winkey<radio>.ini of the data folder.
QString WinKey2SetupFileName(int numberRadio);

// The mode register: contest wordspace, auto space, serial echo, paddle
// swap, the keyer mode ("Iambic A" 01, "Uitimatic" 10, "Bug Mode" 11,
// any other text, "Iambic B" too, 00), paddle echo.
uint8_t WinKey2ModeByte(const TWinKey2Settings& s);
// The pin configuration: PTT, sidetone, key output 1, hang time, paddle
// priority.
uint8_t WinKey2PinConfig(const TWinKey2Settings& s);
// The 16-byte load-defaults command (0x0F and its 15 values).
QByteArray WinKey2LoadDefaults(const TWinKey2Settings& s, uint8_t speed);
// Everything after the echo test, in order: host open is apart (its reply
// is read); this is the defaults block, the pin configuration again and,
// with analogue speed control, the pot request. A disabled paddle memory
// sends nothing: 0x0C is Set HSCW Speed in the keyer's command table, no
// paddle-memory switch.
QByteArray WinKey2SetupBytes(const TWinKey2Settings& s, uint8_t speed);

// Status bytes the keyer sends by itself.
inline bool IsWinKey2Status(uint8_t b) { return (b & 0xC0) == 0xC0; }
inline bool IsWinKey2SpeedPot(uint8_t b) { return (b & 0xC0) == 0x80; }
constexpr uint8_t wkBreakIn = 0x02, wkBusy = 0x04;

// What a byte the keyer sends by itself tells the CW sender: the paddles
// broke in, the keyer went idle (its buffer sent) or is busy, the speed pot
// moved (to `Speed`, words per minute, from the pot's lowest speed and
// never beyond its highest), or a character it keyed came back (the serial
// echo).
struct TWinKey2Byte {
    enum TKind { Other, BreakIn, Idle, Busy, SpeedPot, Echo } Kind = Other;
    int Speed = 0;
};
TWinKey2Byte ReadWinKey2Byte(uint8_t b, uint16_t minSpeed, uint16_t maxSpeed);

// One radio's WinKeyer: opened by the constructor (1200 baud 8N1, DTR on,
// RTS off; a port without modem lines, a pseudo-terminal, is used as it
// is), found by the echo test, its host session opened and its defaults
// loaded. Its failures go to its failure event: "WinKey: Error open COM
// port!" CR LF and the port (cannot open), "WinKey not found!" (no echo in
// time: time-out), "Exception in WinKey setup!" (internal). Thread-safe:
// the CW sender thread writes text and reads the keyer's bytes while the
// main thread changes the speed or stops it.
class TWinKey2 : public TBackEnd {
public:
    explicit TWinKey2(int numberRadio, TBackEndFailureEvent onFailure = {});
    ~TWinKey2();  // stops sending, closes the host session and the port
    TWinKey2(const TWinKey2&) = delete;
    TWinKey2& operator=(const TWinKey2&) = delete;

    bool WinkeyConnected() const { return FFd >= 0; }
    uint16_t Speed() const { return FSpeed; }
    // A different speed (connected) is sent (0x02) and stored at once.
    void SetSpeed(uint16_t wpm);
    // Clears the keyer's buffer (0x0A) and then both of the port's.
    void StopSending();
    void Tune(bool on);
    void DelLastChar();
    // Both buffers empty: what was written has gone out, what came in is dropped.
    void ClearBuffers();
    void ClearInput();
    // Raw I/O for the sender thread; false when not connected or cut short.
    bool Write(const QByteArray& bytes);
    // The bytes waiting now (none: empty); waits at most `ms` for the first.
    QByteArray ReadWaiting(int ms);

    int NumberRadio() const { return FNumberRadio; }
    uint16_t MinSpeed = 15, MaxSpeed = 30;
    bool UsePTT = false, AnalogSpeedControl = false;

private:
    bool Open(const QString& port);
    bool ReadByte(uint8_t& b, int ms);
    void Close();
    int FNumberRadio;
    uint16_t FSpeed = 20;
    std::unique_ptr<TZrIniFile> WinkeySetupFile;
    int FFd = -1;
    std::mutex FWriteLock;
};
