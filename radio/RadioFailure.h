#pragma once
// Topics: how the operator sees a back end's failure: the owners' table of
//         boxes and messages-window lines (BackEndFailureView), showing one
//         (ShowBackEndFailure) and the handlers the owners subscribe with.
#include "radio/drivers/BackEnd.h"
#include <QString>
#include <cstdint>

// The back end a failure comes from: each has its own boxes.
enum class TBackEndSource {
    CatEngine,     // the own CAT engine (CAT type 1) and its serial port
    OmniRig,       // type 2
    TCI,           // type 3
    Hamlib,        // type 4, rigctld
    Flrig,         // type 5
    CatEmulation,  // the CAT emulation port (LogCAT)
    PttWatch,      // the PTT watch (LogPTT)
    KeyingPorts,   // the CW and PTT ports of a radio
    WinKeyer,      // a radio's WinKeyer 2
    CWServer,      // the link to the CW keying server Brantor
    Rotor,
    GPS,
};
// "CatEngine", "Hamlib", ...: the enumerator's name.
QString BackEndSourceName(TBackEndSource source);
// The source of a radio's back end of CAT type 1 to 5; CatEngine for any other.
TBackEndSource RadioBackEndSource(uint8_t catType);

// How the operator sees one failure: a box with its caption and style
// (Wait as MSG's: a box from a worker thread without it does not wait), or
// a line of the messages window.
struct TFailureView {
    bool MessagesWindow = false;
    QString Caption;
    uint32_t Flags = 0;
    bool Wait = true;
};
// The view of a failure of that kind from that back end; a pair the table
// does not have is an error box captioned "Error".
TFailureView BackEndFailureView(TBackEndSource source, TFailureKind kind);

// Shows the failure as its view says, from any thread: a box through MSG
// (at once on the main thread; MSG hands it there from a worker), a line
// through RadioHooks().ShowInMessagesWindow on the main thread (from a
// worker queued, dropped unless the program runs).
void ShowBackEndFailure(TBackEndSource source, const TBackEndFailure& failure);

// The handler an owner subscribes a back end of `source` with: each failure
// shown by ShowBackEndFailure.
TBackEndFailureEvent ShowingFailuresOf(TBackEndSource source);
// The radio's handler for its back end of `catType`: shown as above; a
// rigctld without a rig model also opens that radio's setup
// (RadioHooks().OpenRadioSetup) once the opening has ended.
TBackEndFailureEvent ShowingRadioFailures(uint8_t catType, int trxNumber);
