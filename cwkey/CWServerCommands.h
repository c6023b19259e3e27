#pragma once
// Topics: the commands of the CW keying server Brantor as pure texts:
//         built by Kavro3, parsed by Brantor; the key timing they carry.
#include <QString>
#include <cstdint>

// Speed in characters per minute; dash, dash/dot delay and letter delay in
// hundredths of a dot (300 = 3 dots).
struct TKeyTiming {
    int Speed = 100;
    int Dash = 300;
    int DashDot = 100;
    int Letter = 300;
    bool operator==(const TKeyTiming&) const = default;
};

// The window's timing value (dots, 3.0) as the command's hundredths, halves
// to even (2.345 -> 234, 2.355 -> 236).
int TimingHundredths(double dots);

// "SETSPEED" + radio + "#" + the four values, each exactly four digits
// (zero-padded; a longer number keeps its first four digits, a negative
// one counts as 0).
QString CWServerSpeedCommand(int numberRadio, int dotLength, int dashLength, int dashDotDelay, int letterDelay);
// "SETUPCOMPORT#1#7#0": radio, descriptor as Brantor holds it, pin (0 RTS,
// 1 DTR, 2 none).
QString CWServerSetupComPortCommand(int radio, int remoteHandle, int pin);
// "SETUPLPT#1#LPT1#17".
QString CWServerSetupLptCommand(int radio, const QString& port, int pin);
// "SETUPOMNIRIG#1#2#0": OmniRig generation 1 or 2.
QString CWServerSetupOmniRigCommand(int radio, int generation, int pin);
QString CWServerClosePortCommand(int radio);  // "CLOSEPORT#1"
// "STARTCW1#" + the four SETSPEED fields + the priority, unpadded.
QString CWServerStartCommand(int radio, const TKeyTiming& timing, int priority);
QString CWServerStopCommand(int radio);            // "STOPCW1"
QString CWServerTuneCommand(int radio, bool on);   // "CW_ON1", "CW_OFF1"

// One command as Brantor reads it. Invalid for anything else: an unknown
// word, a radio other than 1 or 2, a field that is not a number, a speed
// outside 10..999 characters a minute, a dash over 10 dots (1000) or a gap
// over 20 dots (2000 hundredths).
struct TCWServerCommand {
    enum TKind { Invalid, SetupComPort, SetupLpt, SetupOmniRig, ClosePort, StartCW, SetSpeed, StopCW, TuneOn, TuneOff };
    TKind Kind = Invalid;
    int Radio = 0;
    int Handle = -1;       // SetupComPort
    int Pin = 0;           // the setup commands
    QString Port;          // SetupLpt
    int Generation = 0;    // SetupOmniRig
    TKeyTiming Timing;     // StartCW, SetSpeed
    int Priority = 0;      // StartCW
};
TCWServerCommand ParseCWServerCommand(const QString& text);
