#pragma once
// Real-time sending of single QSOs to eQSL, Club Log, the QRZ logbook and
// HRDlog, one worker per service. The record (for HRDlog the form body) is
// made on the main thread when the QSO is handed over; a QSO handed over
// while its service's sender is busy waits in that service's queue and is
// sent, in order, when the sender is free. Only an accepted answer marks
// eQSLS or ClublogS.
#include <QByteArray>
#include <cstdint>

// Starts (or queues) the send of the QSO with KeyField `key` to `service`
// (ADIFDesteQSL, ADIFDestClublog, ADIFDestQRZCOM, ADIFDestHRDlog); nothing
// for another service, without a network address other than loopback, or
// without the service's account (its message, when errors are shown).
void SendQSOToService(int64_t key, uint64_t service);

// Waits (events processed) until no sender runs and no QSO waits.
void WaitForSendThreads();

// QSOs of a service not yet finished (running and queued).
int PendingSends(uint64_t service);
