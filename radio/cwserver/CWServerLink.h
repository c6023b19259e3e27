#pragma once
// Kavro3's end of the link to the CW keying server Brantor: starting it
// with its channel, its commands, the shared text map the CW sender writes
// the text to key into, and handing serial-port descriptors to it.
//
// Brantor's own end (the program in the program folder):
// - channel: TIPCClientZr(IPCChannelName(its own program path))
//   (Utils/net/IPCServerZr.h), commands arrive as OnReadEvent texts;
// - text map: TSharedTextMap(the same channel name) (Utils/net/SharedTextMap.h);
// - descriptors: a TDescriptorReceiver(the same channel name)
//   (Utils/net/DescriptorPass.h) made at start; the number given in
//   "SETUPCOMPORT#" is the descriptor as Brantor received it.
#include "cwkey/CWServerCommands.h"
#include "radio/drivers/BackEnd.h"
#include <QString>
#include <cstdint>

class TIPCCustomZr;
class TIPCServerZr;

// Makes the channel for the program folder's Brantor, ends a stale Brantor
// of that same path, starts it without arguments, and opens the text map
// and its mutex. A link that is up is taken down first. Gives the error to
// show ("Unable to run " + path), empty when Brantor started; the channel
// and the map exist either way (commands wait unread). Brantor's failures
// go to `onFailure` (see CWServerReadEvent).
QString LoadCWServer(const QString& programFolder, TBackEndFailureEvent onFailure = {});
// What Brantor tells: "MESSAGE:" + a failure it met (a descriptor it
// refused, a line it cannot set, a parallel port it cannot open) is the
// link's failure "CW server: " + that text (the peer's report); anything
// else is ignored. LoadCWServer hooks it to the channel.
void CWServerReadEvent(TIPCCustomZr* sender, const QString& readStr);
// Asks Brantor to close, frees the channel, the map and the mutex.
void DeinitCwServer();
// Queues the command on Brantor's channel; dropped when there is none.
void SendCommandToCWServer(const QString& command);

// The text map, from any thread. A write that cannot take the mutex within
// the wait (10 s) fails and writes nothing; a read that cannot gives false
// and leaves text as it was, so "failed" is never taken for "empty". Both
// fail while there is no map. A longer text is cut to 255 characters.
bool CWServerWriteToMapFile(const QString& s);
bool CWServerReadFromMapFile(QString& text);
// Waiting for Brantor to change the map (TSharedTextMap::ChangeMark and
// WaitForChange): a mark taken before a read, then a sleep until the map
// differs from it, at most maxMs. Without a map: 0, and a plain sleep.
uint32_t CWServerMapChangeMark();
void CWServerWaitForMapChange(uint32_t mark, int maxMs);

// Sends CWServerSpeedCommand (cwkey/CWServerCommands.h).
void CWServerSetSpeed(int numberRadio, int dotLength, int dashLength, int dashDotDelay, int letterDelay);

// Hands descriptor h to the running Brantor of the link: waits up to 10 s
// for its listener (a process of this user whose program file is the
// link's Brantor), sends h and gives its number in Brantor's process, or
// -1 when none answered, it was another program or it refused. With
// closeSourceHandle h is closed here once Brantor has it; after a failure
// h stays open here (the caller keeps its port).
int CWServer_DuplicateHandle(int h, bool closeSourceHandle);
// Closes a descriptor handed to Brantor (its number there); nothing for -1.
void CWServer_CloseDuplicateHandle(int h);

// The link's state; null or empty while there is no link.
TIPCServerZr* CWServerChannel();
QString CWServerChannelName();
QString CWServerProgramPath();

// The waits of the map's mutex (10000 ms) and of Brantor's listener
// (10000 ms); tests shorten them.
void SetCWServerWaits(uint32_t mapMutexMs, int64_t listenerMs);
