#pragma once
#include "Utils/net/UDPServer.h"
#include "Utils/station/BroadcastDataServer.h"
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QHostAddress;

// The log network's receiving side: stations of one operator or club keep
// their logs in step by UDP. Each datagram, in Qt data-stream fields: the
// tag "Kavro" (byte array), the common-base flag (32-bit, 1: the sender
// works on the same database file), the type (32-bit: 2 refresh the log
// view, 3 one new QSO) and, for type 3, one ADIF record in the sender's ANSI
// code page (byte array).

enum TLogNetMessageType : int32_t {
    lnmRefresh = 2,
    lnmNewQSO = 3,
};

enum class TLogNetReadResult {
    lnrOk,
    lnrForeign,    // not "Kavro": ignored without a message
    lnrTruncated,  // a field runs past the end: ignored
};

struct TLogNetMessage {
    TLogNetReadResult Result = TLogNetReadResult::lnrForeign;
    int32_t CommonBase = 0;
    int32_t MessageType = 0;
    QByteArray Record;  // type 3 only
};

// Reads one datagram; never reads past its end. Bytes behind the last
// field are ignored.
TLogNetMessage ReadLogNetMessage(const QByteArray& datagram);

// The datagrams seen in the last WindowMs, to tell a repeated datagram (a
// station listed twice by the sender, a duplicate on the network) from a
// new one. Keeps digests, at most MaxCount.
class TRecentDatagrams {
public:
    explicit TRecentDatagrams(int64_t windowMs = 60000, int maxCount = 256)
        : FWindowMs(windowMs), FMaxCount(maxCount) {}
    bool IsRecent(const QByteArray& datagram, int64_t nowMs);
    void Add(const QByteArray& datagram, int64_t nowMs);

private:
    void Expire(int64_t nowMs);
    struct TSeen {
        int64_t AtMs;
        QByteArray Digest;
    };
    std::deque<TSeen> FSeen;
    int64_t FWindowMs;
    int FMaxCount;
};

// Receives the log network on a UDP port: only this computer (loopback)
// and the addresses of the station list are heard; other senders'
// datagrams are dropped on the receive thread. Datagrams are handled on
// the main thread one at a time.
//
// Until the log data set and the import land, what the receiver does with
// a datagram goes through the hooks below; each may be empty.
class TLogNetReceiver {
public:
    // stationAddresses: the addresses (or subnets) of the station list;
    // an entry that is neither admits nobody. Nothing is received before
    // Start().
    TLogNetReceiver(uint16_t port, TListenInterface listenInterface, const QStringList& stationAddresses);
    ~TLogNetReceiver();  // ends the receive thread
    TLogNetReceiver(const TLogNetReceiver&) = delete;
    TLogNetReceiver& operator=(const TLogNetReceiver&) = delete;

    void Start();
    // Bound and receiving; false before Start() and after a socket failure.
    bool IsReceiving() const { return BoundPort() != 0; }
    uint16_t BoundPort() const { return FServer ? FServer->BoundPort() : 0; }
    // Whether a datagram of this sender is heard.
    bool AcceptsSender(const QHostAddress& sender) const;

    // Handles one datagram (main thread).
    void ProcessLogNetworkMessages(const QByteArray& rawStr);
    // The receiver's error handler; shows its own box, without waiting.
    static void LogNetworkError(TUDPServer* sender, int errorId, const QString& errorMsg);

    // Stores one ADIF record as a new QSO of the active log (the ADIF
    // parser with the import's ImportRecordToLog). Empty: not stored.
    std::function<void(const QByteArray& record)> StoreRecord;
    // True when the record matches a QSO already in the log (the import's
    // dupe rule); such a record is not stored. Empty: no dupe check.
    std::function<bool(const QByteArray& record)> IsLoggedQSO;
    // Re-opens the log view without sending a refresh to the other
    // stations (RefreshGridForm(false)). Empty: nothing is refreshed.
    std::function<void()> RefreshGridForm;

    // How long (ms) a datagram carrying a QSO counts as recent: the same
    // bytes again within that time are dropped. 0: never dropped.
    void SetRepeatWindowMs(int64_t windowMs) { FRecent = TRecentDatagrams(windowMs); }

private:
    std::unique_ptr<TOnRecvBufferSynch> FSynch;
    std::unique_ptr<TUDPServer> FServer;
    std::shared_ptr<const TBroadcastAllowList> FAllowList;
    TRecentDatagrams FRecent;
    QElapsedTimer FClock;
};
