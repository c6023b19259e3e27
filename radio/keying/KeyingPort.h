#pragma once
// Topics: one keying port of a radio (TCWPTTData): opened by its kind, its
//         line or pin keyed, closed, handed to Brantor; its failures told
//         through the record's OnFailure, which the ports' owner
//         (CWPTTPorts.h) subscribes.
#include "radio/drivers/RigParam.h"
#include "radio/drivers/BackEnd.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TComPortLines;
class TParallelPortIO;
class TWinKey2;
class TTrxData;
class TCWServerEnd;

struct TCWPTTData {
    bool Opened = false;
    bool IsPTT = false;
    int NumberRadio = 1;
    TCWPTTPortType PortType = cwpttNone;
    int PortHandle = -1;  // the serial port's descriptor; -1 when closed
    QString PortName;
    uint16_t LPTBase = 0;
    int ControlPin = -1;  // 0 RTS, 1 DTR, 2 none; a pin number for LPT kinds
    QString Section;
    QString Ident;  // "PTT" or "CW"
    std::unique_ptr<TWinKey2> WinKey2;
    // RTS and DTR of PortHandle; Kavro3's PTT pin of an LPT kind.
    std::unique_ptr<TComPortLines> Lines;
    std::unique_ptr<TParallelPortIO> Lpt;
    bool OwnsHandle = false;  // PortHandle was opened here and closes here
    int RemoteHandle = -1;    // a CW port's descriptor as Brantor holds it
    bool LineErrorReported = false;
    // Where the port's failures go; set by the records' owner. Kept by
    // InitCWPTTData.
    TBackEndFailureEvent OnFailure;

    TCWPTTData();
    ~TCWPTTData();
    TCWPTTData(const TCWPTTData&) = delete;
    TCWPTTData& operator=(const TCWPTTData&) = delete;
};

// Kind none, name empty, pin -1, handle -1, base 0, no WinKeyer (what the
// record holds is let go first).
void InitCWPTTData(TCWPTTData& d);
// COM: the port opened for us alone, its lines off; LPT kinds: the
// parallel port's device (LPT1..3) opened and pin 1 and the pin off;
// OmniRig kinds: not here ("OmniRig not installed!"). A failure goes to
// the record's OnFailure and leaves kind none; true when the port is open.
bool OpenCWPTTPort(TCWPTTData& d);
void CloseCWPTTPort(TCWPTTData& d);
// Hands the serial descriptor `fd` to Brantor through `server` and sets
// its line up there; false (told) when Brantor did not take it. With
// `closeSource` the record's own descriptor is closed by the hand-over.
bool HandCWPTTPortToServer(TCWPTTData& d, int fd, bool closeSource, TCWServerEnd& server);
// Keys the line (COM, radio port) or pin (LPT kinds); other kinds nothing.
// A line that cannot be set is told once per opening (a COM line in the
// messages window, an LPT pin as "Internal error" and the error).
void SetCWPTTKeyState(TCWPTTData& d, bool on);
bool SetComLineState(TCWPTTData& d, bool on);
bool SetLPTPinState(TCWPTTData& d, int pin, bool on);
// A failure of the port, told to the record's OnFailure.
void ReportCWPTTFailure(const TCWPTTData& d, TFailureKind kind, const QString& text);
// The automation servers of another platform: none is registered here.
bool IsComServerRegistered(const QString& classId);

// What the port layer opens through and how it reaches Brantor; tests
// give fakes. Empty members take the real ones.
struct TKeyingPortOpeners {
    // Exclusive, raw; -1 with `error`.
    std::function<int(const QString& portName, QString& error)> OpenSerial;
    std::function<std::unique_ptr<TComPortLines>(int fd)> Lines;
    std::function<std::unique_ptr<TParallelPortIO>(const QString& device, QString& error)> OpenParallel;
    // The keyer of a radio, its failures told to `onFailure`.
    std::function<std::unique_ptr<TWinKey2>(int radio, TBackEndFailureEvent onFailure)> CreateWinKey2;
    // CWServer_DuplicateHandle and CWServer_CloseDuplicateHandle.
    std::function<int(int fd, bool closeSource)> HandToCWServer;
    std::function<void(int remoteFd)> CloseInCWServer;
    // The own CAT engine's port of a radio (name, descriptor; -1 none).
    // Empty: the engine's of the radio's driver (CWPTTPorts.cpp).
    std::function<int(TTrxData& trx, QString& portName)> RadioPort;
};
TKeyingPortOpeners& KeyingPortOpeners();
