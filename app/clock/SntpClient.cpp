/*
 * Asks a time server for the time over UDP and reports how far the local clock is off.
 * SynchronizeTime starts one worker thread, whose Execute calls SntpExchange: it resolves the
 * server, sends SntpRequest and hands the answer to ParseSntpReply. The report text is then queued
 * for the handler given to SetSynchronizeTimeReport. The thread object is kept after it ends,
 * until the next start or FreeSynchronizeTimeThread.
 */
#include "SntpClient.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <QVariantList>
#include <cmath>
#include <memory>

namespace {
constexpr int64_t kNtpToUnixSeconds = 2208988800LL;  // 1900-01-01 to 1970-01-01
constexpr int64_t kEraSeconds = int64_t(1) << 32;

// Reads eight bytes, highest first. The caller makes sure that at + 8 lies within the packet.
uint64_t stampAt(const QByteArray& b, int at)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

std::function<void(const QString&)>& reportHandler()
{
    static std::function<void(const QString&)> h;
    return h;
}

// Owns the one thread object. No lock guards it, so starting, querying and freeing belong on the
// same thread.
std::unique_ptr<TSynchronizeTimeThread>& thread()
{
    static std::unique_ptr<TSynchronizeTimeThread> t;
    return t;
}
}  // namespace

uint64_t UnixMsToNtp(int64_t unixMs)
{
    const int64_t ms = unixMs + kNtpToUnixSeconds * 1000;
    // Rounds down for times before 1900 too, which keeps frac in 0..999: ms = -1 gives seconds -1
    // and frac 999.
    const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const int64_t frac = ms - seconds * 1000;
    // The 32-bit seconds wrap every era; the era itself is not sent.
    return (uint64_t(seconds) & 0xFFFFFFFFu) << 32 | (uint64_t(frac) << 32) / 1000;
}

int64_t NtpToUnixMs(uint64_t ntp, int64_t nearUnixMs)
{
    const int64_t seconds32 = int64_t(ntp >> 32);
    const int64_t fracMs = int64_t(((ntp & 0xFFFFFFFFu) * 1000) >> 32);
    const int64_t nearNtp = nearUnixMs / 1000 + kNtpToUnixSeconds;
    // The era that puts the stamp nearest the local clock.
    int64_t era = nearNtp / kEraSeconds;
    // Example: the local clock is 10 seconds before the end of era 0 and the stamp holds 5. Era 0
    // puts it almost a whole era away, era 1 only 15 seconds, so era 1 wins.
    int64_t best = era * kEraSeconds + seconds32;
    for (int64_t e : {era - 1, era + 1}) {
        const int64_t candidate = e * kEraSeconds + seconds32;
        if (std::llabs(candidate - nearNtp) < std::llabs(best - nearNtp))
            best = candidate;
    }
    return (best - kNtpToUnixSeconds) * 1000 + fracMs;
}

// Bytes not set here stay zero. The server copies the transmit stamp into the originate field of
// its reply, where ParseSntpReply looks for it.
QByteArray SntpRequest(uint64_t transmitStamp)
{
    QByteArray b(48, '\0');
    b[0] = char((0 << 6) | (4 << 3) | 3);  // no leap warning, version 4, client
    for (int i = 0; i < 8; ++i)
        b[40 + i] = char(transmitStamp >> (56 - 8 * i));
    return b;
}

TSntpResult ParseSntpReply(const QByteArray& reply, uint64_t originate, int64_t t1Ms, int64_t t4Ms)
{
    TSntpResult r;
    // Must come first: the reads below use fixed offsets up to byte 47.
    if (reply.size() < 48) {
        r.Error = QStringLiteral("short packet");
        return r;
    }
    const int mode = uint8_t(reply[0]) & 7;
    const int leap = uint8_t(reply[0]) >> 6;
    const int stratum = uint8_t(reply[1]);
    if (mode != 4) {
        r.Error = QStringLiteral("not a server reply");
        return r;
    }
    // Stratum 0 marks a refusal rather than a time, and leap 3 an unsynchronised clock.
    if (stratum == 0 || stratum > 15 || leap == 3) {
        r.Error = QStringLiteral("server not synchronised");
        return r;
    }
    // All 64 bits must match, so a late answer to an earlier request is not taken for this one.
    if (stampAt(reply, 24) != originate) {
        r.Error = QStringLiteral("reply to another request");
        return r;
    }
    const uint64_t receive = stampAt(reply, 32), transmit = stampAt(reply, 40);
    if (transmit == 0 || receive == 0) {
        r.Error = QStringLiteral("no server time");
        return r;
    }
    const double t2 = double(NtpToUnixMs(receive, t1Ms)), t3 = double(NtpToUnixMs(transmit, t4Ms));
    // The travel time cancels out when both ways take equally long. With t1 = 0, t2 = t3 = 5100
    // and t4 = 200 the sum is 5100 + 4900, which gives 5 seconds: the server is ahead.
    r.OffsetSeconds = ((t2 - double(t1Ms)) + (t3 - double(t4Ms))) / 2000.0;
    r.Ok = true;
    return r;
}

bool SplitTimeServer(const QString& server, QString& host, uint16_t& port)
{
    const QString s = server.trimmed();
    port = 123;
    QString portText;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: [::1]:124
    // gives host ::1 and port 124.
    if (s.startsWith(u'[')) {
        const int close = s.indexOf(u']');
        if (close < 0)
            return false;
        host = s.mid(1, close - 1);
        if (close + 1 < s.size()) {
            if (s[close + 1] != u':')
                return false;
            portText = s.mid(close + 2);
        }
    } else if (s.count(u':') == 1) {
        host = s.section(u':', 0, 0);
        portText = s.section(u':', 1);
    } else {
        host = s;  // a bare name, or an IPv6 address without a port
    }
    // Null means that no port was written, and 123 stays.
    if (!portText.isNull()) {
        bool ok = false;
        const int p = portText.toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
        port = uint16_t(p);
    }
    return !host.isEmpty();
}

// Blocks the caller, and the name lookup is not covered by timeoutMs, so it belongs on a worker
// thread.
TSntpResult SntpExchange(const QString& server, int timeoutMs)
{
    TSntpResult r;
    QString host;
    uint16_t port = 0;
    if (!SplitTimeServer(server, host, port)) {
        r.Error = QStringLiteral("bad server");
        return r;
    }
    QHostAddress address(host);
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty()) {
            r.Error = QStringLiteral("unknown host");
            return r;
        }
        address = info.addresses().first();
    }
    QUdpSocket socket;
    if (!socket.bind(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
        r.Error = socket.errorString();
        return r;
    }
    // One reading serves twice: as t1 in the offset and, encoded, as the mark that identifies the
    // reply.
    const int64_t t1 = QDateTime::currentMSecsSinceEpoch();
    const uint64_t originate = UnixMsToNtp(t1);
    if (socket.writeDatagram(SntpRequest(originate), address, port) != 48) {
        r.Error = socket.errorString();
        return r;
    }
    QElapsedTimer clock;
    clock.start();
    // Stays in place when the loop ends by timeout or interruption.
    r.Error = QStringLiteral("no answer");
    while (clock.elapsed() < timeoutMs) {
        if (QThread::currentThread()->isInterruptionRequested())
            break;
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(std::min<int64_t>(100, timeoutMs - clock.elapsed()))))
            continue;
        while (socket.hasPendingDatagrams()) {
            QByteArray data(int(std::max<qint64>(socket.pendingDatagramSize(), 0)), '\0');
            QHostAddress from;
            quint16 fromPort = 0;
            socket.readDatagram(data.data(), data.size(), &from, &fromPort);
            // Read before the checks, so that their time does not enter the offset.
            const int64_t t4 = QDateTime::currentMSecsSinceEpoch();
            // Only the server we asked; another sender's datagram is dropped.
            if (fromPort != port || !from.isEqual(address, QHostAddress::TolerantConversion))
                continue;
            const TSntpResult got = ParseSntpReply(data, originate, t1, t4);
            if (got.Ok)
                return got;
            r = got;  // a bad reply from the server itself ends the exchange
            return r;
        }
    }
    return r;
}

// The reason in result.Error is not part of the text. Three significant digits turn 0.01234 into
// 0.0123.
QString SynchronizeReport(const QString& server, const TSntpResult& result)
{
    if (!result.Ok)
        return QStringLiteral("Error synchronize time via: \r\n") + server;
    return QStringLiteral("Time synchronize via: \r\n") + server + QStringLiteral("\r\nTime deviation was: ") +
           QString::number(result.OffsetSeconds, 'g', 3) + QStringLiteral(" sec.");
}

// FResult is written on the worker without a lock, so Result() is to be read after the thread has
// finished. An interrupted run stores its result but queues no report.
void TSynchronizeTimeThread::Execute()
{
    FResult = SntpExchange(FTimeServer);
    if (isInterruptionRequested())
        return;
    const QString text = SynchronizeReport(FTimeServer, FResult);
    // The lambda captures nothing of the thread and gets the text as an argument, so it does not
    // depend on the thread object still existing. The handler is looked up when the call runs.
    QueueAsyncCall(
        [](const QVariantList& args) {
            if (reportHandler())
                reportHandler()(args.value(0).toString());
        },
        {text});
}

bool SynchronizeTime(const QString& server)
{
    if (server.trimmed().isEmpty())
        return false;
    std::unique_ptr<TSynchronizeTimeThread>& t = thread();
    if (t && !t->isFinished())
        return false;  // one exchange at a time
    t.reset();
    t = std::make_unique<TSynchronizeTimeThread>(server.trimmed());
    t->start();
    return true;
}

void SetSynchronizeTimeReport(std::function<void(const QString&)> report) { reportHandler() = std::move(report); }

TSynchronizeTimeThread* SynchronizeTimeThread() { return thread().get(); }

// Blocks until Execute has returned. The wait must precede the reset, because Execute uses members
// of the object being freed.
void FreeSynchronizeTimeThread()
{
    if (std::unique_ptr<TSynchronizeTimeThread>& t = thread()) {
        t->Terminate();
        t->wait();
        t.reset();
    }
}
