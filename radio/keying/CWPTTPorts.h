#pragma once
// Topics: the keying ports and the CW sender of both radios, opened and
//         closed by the radio's setup; their failures shown as the radio's
//         ports' and WinKeyer's (radio/RadioFailure.h); the radio layer's
//         port and sender hooks filled from them. One port is KeyingPort.h.
#include "KeyingPort.h"

class TGetCharThread;
class TCWServerEnd;

// The records of a radio (1 or 2; any other number is radio 1).
TCWPTTData& CWPTTRecord(int radio, bool isPTT);
// The radio's CW sender; null when none runs.
TGetCharThread* CWSenderThread(int radio);

// Fills RadioHooks()' OpenPort, KeyPortLine, ClosePorts, TuneKeying,
// StartTXThread, StopTXThread and PauseTXThread; Brantor's commands and map
// through `server` (Brantor's own link unless tests give a fake).
void InstallKeyingPorts(TCWServerEnd* server = nullptr);
