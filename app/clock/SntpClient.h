#pragma once
// Topics: one SNTP exchange (the packet, its checks and the clock offset as
// pure functions, the exchange on a UDP socket); the synchronisation
// thread, of which one runs at a time. The system clock is never set: the
// offset is reported, and the system's time service keeps the clock.
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// NTP timestamps: 32.32 fixed point seconds since 1900 (era 0), taken in
// the era nearest the local clock, so stamps after 2036 read right.
uint64_t UnixMsToNtp(int64_t unixMs);
int64_t NtpToUnixMs(uint64_t ntp, int64_t nearUnixMs);

// The 48-byte client request (version 4, mode 3) with its transmit stamp.
QByteArray SntpRequest(uint64_t transmitStamp);

struct TSntpResult {
    bool Ok = false;
    double OffsetSeconds = 0;  // server minus local clock
    QString Error;
};
// Checks a reply to the request stamped `originate`, received at local
// time t4Ms (t1Ms sent): at least 48 bytes, mode 4 (server), stratum 1 to
// 15, the originate stamp echoed, transmit time present.
TSntpResult ParseSntpReply(const QByteArray& reply, uint64_t originate, int64_t t1Ms, int64_t t4Ms);

// "host", "host:port", "[v6]:port"; port 123 when none. False when empty
// or the port is no number in 1..65535.
bool SplitTimeServer(const QString& server, QString& host, uint16_t& port);

// One exchange with the server (a datagram only from that address and
// port is taken), waiting at most timeoutMs for the answer.
TSntpResult SntpExchange(const QString& server, int timeoutMs = 3000);

// "Time synchronize via: \r\n" + server + "\r\nTime deviation was: " +
// offset (3 significant digits) + " sec.", or "Error synchronize time via:
// \r\n" + server.
QString SynchronizeReport(const QString& server, const TSntpResult& result);

class TSynchronizeTimeThread : public TZrThread {
public:
    explicit TSynchronizeTimeThread(const QString& timeServer) : FTimeServer(timeServer) {}
    TSntpResult Result() const { return FResult; }

protected:
    void Execute() override;

private:
    QString FTimeServer;
    TSntpResult FResult;
};

// Starts a thread for the server unless one still runs (then nothing);
// nothing for an empty server. The report goes to the main thread (program
// state 2) through the report handler. True when a thread was started.
bool SynchronizeTime(const QString& server);
// Where the report is shown (the hint window); empty: nowhere.
void SetSynchronizeTimeReport(std::function<void(const QString& text)> report);
// The running (or last) thread, for tests and the shut-down.
TSynchronizeTimeThread* SynchronizeTimeThread();
void FreeSynchronizeTimeThread();
