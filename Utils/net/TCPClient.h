#pragma once
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QTcpSocket;

// One queued send: the bytes (may be empty) and the pause the client
// thread takes before sending them.
class TCommand {
public:
    TCommand(const QByteArray& str, uint32_t timeout) : FBytes(str), FTimeout(timeout) {}
    explicit TCommand(uint32_t timeout) : FTimeout(timeout) {}
    uint32_t Timeout() const { return FTimeout; }

    QByteArray FBytes;

private:
    uint32_t FTimeout = 0;
};

// The program's TCP client: a worker thread that opens one connection,
// sends the byte strings other threads queue for it and raises an event for
// every received chunk. Created suspended: the owner sets the events (and
// RecvTimeout) and calls start(). All events run on the client thread; an
// owner that touches windows hands the data to the main thread itself.
// There is no reconnect: the owner frees an ended client and makes a new one.
class TTCPClient : public TZrThread {
public:
    using TRecvBufferEvent = std::function<void(TTCPClient* sender, const QByteArray& readBuffer)>;
    using TErrorEvent = std::function<void(TTCPClient* sender, int errorId, const QString& errorMsg)>;
    using TNotifyEvent = std::function<void(TTCPClient* sender)>;

    // At most this many commands wait; a further one pushes out the oldest,
    // which is reported through OnError (SOCKET_ERROR_COMMANDS_DROPPED).
    static constexpr int SendQueueCapacity = 10;
    // The socket takes in at most this many bytes ahead of the reader, also
    // while the client waits for a write: beyond it the kernel holds the
    // peer back, so a peer that floods cannot fill the memory.
    static constexpr qint64 ReadBufferSize = 256 * 1024;

    TTCPClient(const QString& ip, const QString& port);
    // Terminates the thread and waits for it.
    ~TTCPClient() override;
    // The same, for the destructor of a class that overrides the hooks: it
    // must stop the thread before its own members go.
    void StopThread();

    // Queues bytes to send after a pause of `timeout` ms. Any thread; never
    // blocks on the network. False (nothing queued) before the start and
    // after the connection has ended.
    bool SendStr(const QByteArray& str, uint32_t timeout = 0);

    // True from a successful connect (and after-connect hook) until the
    // connection has ended.
    bool Connected() const { return FConnected.load(); }
    // The error number of the last failed socket operation, 0 when none.
    int LastError() const { return FLastError.load(); }
    QString LastErrorDesc() const;
    // Commands pushed out of a full queue since the start.
    int DroppedCommands() const { return FDropped.load(); }

    // The socket; only for the client thread (the hooks), null outside the
    // thread's life.
    QTcpSocket* Socket() const { return FSocket.get(); }

    TRecvBufferEvent OnRecvBuffer;   // one call per received chunk
    TErrorEvent OnError;             // error number and its description
    TNotifyEvent OnRecvTimeout;      // nothing received for RecvTimeout ms; repeated every pass
    TNotifyEvent OnTerminate;        // the thread's last action
    TNotifyEvent OnAfterConnect;     // right after the connection is made

    std::atomic<uint32_t> RecvTimeout{0};  // ms; 0 switches the time-out off
    std::atomic<uint32_t> ConnectTimeout{20000};  // ms the connect may take
    // ms a send may wait without the peer taking a byte; then the connection
    // ends with SOCKET_ERROR_TIMEDOUT.
    std::atomic<uint32_t> WriteTimeout{20000};

protected:
    void Execute() override;
    // Called after the connect, also when it failed (Socket() then is not
    // connected). A failure is reported with SetLastError.
    virtual void DoAfterConnect() {}
    // Called for every received chunk before OnRecvBuffer.
    virtual void DoRecvBuffer(const QByteArray& buffer) { (void)buffer; }

    // For the hooks, on the client thread: writes at once and waits until
    // the bytes are sent; false (with the error set) when that failed or
    // the peer took nothing for WriteTimeout ms.
    bool WriteNow(const QByteArray& bytes);
    // Notes a failure; the connection then ends with OnError.
    void SetLastError(int code, const QString& text = QString());
    // Ends the connection after this pass without an error.
    void EndConnection() { FEndRequested = true; }
    bool EndRequested() const { return FEndRequested; }
    // Sleeps on the client thread; false when the thread was asked to stop.
    bool PauseFor(uint32_t ms);

    QString FIP;
    QString FPort;
    QByteArray FReadBuffer;  // the chunk received last

private:
    class TCommandQueue;
    bool Connect();
    void SetSocketError();
    void ReportDropped();

    std::unique_ptr<TCommandQueue> SendQueue;
    std::unique_ptr<QTcpSocket> FSocket;
    std::atomic<bool> FConnected{false};
    std::atomic<int> FLastError{0};
    std::atomic<int> FDropped{0};
    int FDroppedReported = 0;
    bool FEndRequested = false;
    mutable QMutex FErrorLock;
    QString FLastErrorDesc;
};
