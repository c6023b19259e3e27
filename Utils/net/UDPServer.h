#pragma once
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QHostAddress;
class QUdpSocket;

// The address a receiver binds to.
enum TListenInterface {
    liAny,        // "0.0.0.0": all interfaces
    liLocalhost,  // "127.0.0.1": this computer only
    liEthernet,   // the address of the computer's own host name
};

// A UDP receive thread bound to one port, optionally joined to a multicast
// group. Created suspended: the owner sets the events and calls start().
// Events run on the receive thread. A bind or receive failure raises
// OnError and ends the thread (no retry); OnTerminate is its last action.
class TUDPServer : public TZrThread {
public:
    using TRecvBufferEvent = std::function<void(TUDPServer* sender, const QByteArray& readBuffer)>;
    using TErrorEvent = std::function<void(TUDPServer* sender, int errorId, const QString& errorMsg)>;
    using TNotifyEvent = std::function<void(TUDPServer* sender)>;

    TUDPServer(const QString& port, TListenInterface listenInterface = liAny, bool multicast = false,
               const QString& multicastIP = QString());
    ~TUDPServer() override;  // terminates the thread and waits for it

    // The port bound, once bound (useful with port "0"); 0 before and after a failure.
    uint16_t BoundPort() const { return FBoundPort.load(); }

    TRecvBufferEvent OnRecvBuffer;  // one call per datagram
    TErrorEvent OnError;
    TNotifyEvent OnRecvTimeout;     // nothing for RecvTimeout ms; repeated every pass
    TNotifyEvent OnTerminate;
    // Called on the receive thread with each datagram's sender before
    // OnRecvBuffer; a datagram it refuses is dropped. Unset: all are taken.
    std::function<bool(const QHostAddress& sender)> AcceptSender;
    // Called on the receive thread with each accepted datagram and the
    // address and port it came from, before OnRecvBuffer.
    std::function<void(TUDPServer* sender, const QByteArray& datagram, const QHostAddress& from, uint16_t fromPort)>
        OnRecvDatagram;

    // Queues a datagram for `address`:`port`, sent through the receiver's
    // own socket (so the peer sees the port it sends to) by the receive
    // thread within about 10 ms. Any thread. False while the receiver is
    // not bound; a failed send is reported through OnError.
    bool SendTo(const QHostAddress& address, uint16_t port, const QByteArray& datagram);

    std::atomic<uint32_t> RecvTimeout{0};  // ms; 0 switches the time-out off

protected:
    void Execute() override;

    QString FPort;
    TListenInterface FListenInterface;
    QByteArray FReadBuffer;  // the datagram received last
    bool FMulticast;
    QString FMulticastIP;

private:
    struct TOutgoing;
    void SendQueued(QUdpSocket& socket);
    std::atomic<uint16_t> FBoundPort{0};
    QMutex FSendLock;
    std::deque<std::unique_ptr<TOutgoing>> FSendQueue;
};

class TOnRecvBufferSynch;

// Delivers the datagrams of one TOnRecvBufferSynch to the main thread.
class TProcessMessagesThread : public TZrThread {
public:
    explicit TProcessMessagesThread(TOnRecvBufferSynch* owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    bool DeliverOne();
    TOnRecvBufferSynch* FOwner;
};

// Hands received datagrams to a handler on the main thread, one call per
// datagram, in arrival order, through the program-state gate of every
// hand-off (datagrams wait while the program is not running). The waiting
// queue is bounded: when full, the oldest datagram is dropped and counted.
class TOnRecvBufferSynch {
public:
    using TOnProcessMessages = std::function<void(const QByteArray& RawStr)>;

    TOnRecvBufferSynch();
    // Stops the delivery thread; datagrams not yet delivered are dropped.
    ~TOnRecvBufferSynch();
    TOnRecvBufferSynch(const TOnRecvBufferSynch&) = delete;
    TOnRecvBufferSynch& operator=(const TOnRecvBufferSynch&) = delete;

    // The shape of TUDPServer::OnRecvBuffer: queues the datagram and starts
    // the delivery thread on the first one.
    void OnRecvBuffer(TUDPServer* Sender, const QByteArray& ReadBuffer);
    // The receiver's OnRecvBuffer bound to this queue.
    TUDPServer::TRecvBufferEvent Receiver();

    void Add(const QByteArray& S);
    QByteArray Get();  // the oldest datagram, removed; empty when none waits
    int Count() const { return FCount.load(); }
    uint64_t DroppedCount() const { return FDropped.load(); }

    // Set on the main thread before datagrams arrive.
    TOnProcessMessages OnProcessMessages;
    // How a failure inside OnProcessMessages is reported (main thread); by
    // default an error box. Delivery goes on with the next datagram.
    std::function<void(const QString& message)> OnProcessError;
    std::atomic<int> MaxCount{1000};  // datagrams that may wait

private:
    friend class TProcessMessagesThread;
    mutable QMutex FLock;
    std::deque<QByteArray> FRsvdMessages;
    std::atomic<int> FCount{0};
    std::atomic<uint64_t> FDropped{0};
    TZrEvent FArrived;
    std::unique_ptr<TProcessMessagesThread> ProcessMessagesThread;
};

// Sends one datagram from the calling thread's sending socket: to `host`
// (name or address), or with an empty host as a broadcast to
// 255.255.255.255. Throws EZrException with the system's error text when
// the send failed.
void SendUDPDatagram(const QString& Host, uint16_t Port, const char* Buffer, qsizetype Size);
void SendUDPString(const QString& Host, uint16_t Port, const QByteArray& Data);
