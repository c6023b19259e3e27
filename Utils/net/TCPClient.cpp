/*
 * Runs one TCP connection on a thread of its own: Execute connects, then alternates between
 * sending queued commands and reading what arrived, until a stop, an end request or an error.
 * SendStr only fills the locked queue, so callers on other threads do not touch the socket, which
 * Execute creates and frees. The helpers record failures through SetLastError, and Execute tests
 * LastError after its steps to decide whether to go on. A stop by Terminate leaves the error at 0
 * and so is not reported as a failure.
 */
#include "TCPClient.h"
#include "Utils_Socket.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <exception>

// The locked command queue: open while the connection lives, at most
// SendQueueCapacity commands, the oldest pushed out (and counted) first.
class TTCPClient::TCommandQueue {
public:
    void Open()
    {
        QMutexLocker l(&FLock);
        // Commands left from an earlier run must not go out on the new connection.
        FItems.clear();
        FOpen = true;
    }
    void Close()
    {
        QMutexLocker l(&FLock);
        // Commands still waiting are discarded here without being counted as dropped.
        FItems.clear();
        FOpen = false;
    }
    // False when closed; `dropped` counts the commands pushed out.
    bool Add(TCommand command, int& dropped)
    {
        QMutexLocker l(&FLock);
        if (!FOpen)
            return false;
        while (static_cast<int>(FItems.size()) >= SendQueueCapacity) {
            FItems.pop_front();
            ++dropped;
        }
        FItems.push_back(std::move(command));
        return true;
    }
    // Does not wait: an empty queue gives false at once. The command leaves the queue before it is
    // sent, so one whose sending fails is not tried again.
    bool Take(TCommand& command)
    {
        QMutexLocker l(&FLock);
        if (FItems.empty())
            return false;
        command = std::move(FItems.front());
        FItems.pop_front();
        return true;
    }

private:
    QMutex FLock;
    std::deque<TCommand> FItems;
    bool FOpen = false;
};

TTCPClient::TTCPClient(const QString& ip, const QString& port)
    : FIP(ip), FPort(port), SendQueue(std::make_unique<TCommandQueue>())
{
}

TTCPClient::~TTCPClient() { StopThread(); }

// Terminate only sets a flag, which the loops of Execute, Connect, PauseFor and WriteNow test. The
// destructor comes through here so that the thread has ended before the members it uses are freed.
void TTCPClient::StopThread()
{
    Terminate();
    // On the main thread the wait keeps pending hand-offs of the client
    // thread running, so an event handler that synchronizes cannot deadlock.
    if (isRunning())
        WaitForHandle(this, INFINITE_WAIT);
    wait();
}

// True means queued, not sent: a full queue may still push the command out later. The timeout is
// the pause Execute makes before sending this command, not a limit on the sending.
bool TTCPClient::SendStr(const QByteArray& str, uint32_t timeout)
{
    int dropped = 0;
    bool queued = SendQueue->Add(TCommand(str, timeout), dropped);
    if (dropped)
        FDropped += dropped;
    return queued;
}

QString TTCPClient::LastErrorDesc() const
{
    QMutexLocker l(&FErrorLock);
    return FLastErrorDesc;
}

void TTCPClient::SetLastError(int code, const QString& text)
{
    QMutexLocker l(&FErrorLock);
    FLastError = code;
    FLastErrorDesc = text.isEmpty() ? SocketErrorDesc(code) : text;
}

// The short waits in WriteNow and Execute leave SocketTimeoutError behind when they merely run
// out, so that code says nothing about why the connection ended and is replaced, along with its
// text.
void TTCPClient::SetSocketError()
{
    QAbstractSocket::SocketError e = FSocket ? FSocket->error() : QAbstractSocket::UnknownSocketError;
    int code = SocketErrorCode(e);
    // A socket that simply went away reads as a reset by the peer.
    if (e == QAbstractSocket::UnknownSocketError || e == QAbstractSocket::SocketTimeoutError)
        code = SOCKET_ERROR_CONNRESET;
    QString text = SocketErrorDesc(code);
    if (FSocket && e != QAbstractSocket::UnknownSocketError && e != QAbstractSocket::SocketTimeoutError)
        text = FSocket->errorString();
    SetLastError(code, text);
}

// True after the full time, false when the thread is told to stop. The sleep is sliced to notice
// that soon: 50 ms is slept as about 20, 20 and 10.
bool TTCPClient::PauseFor(uint32_t ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!Terminated()) {
        qint64 left = static_cast<qint64>(ms) - clock.elapsed();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 20)));
    }
    return false;
}

bool TTCPClient::Connect()
{
    bool ok = false;
    uint port = FPort.trimmed().toUInt(&ok);
    // 65536 must be refused here, as the cast to quint16 below would turn it into 0.
    if (!ok || port == 0 || port > 65535) {
        SetLastError(SOCKET_ERROR_BAD_ADDRESS, QStringLiteral("Invalid port: ") + FPort);
        return false;
    }
    // A local event loop, so that the owner's terminate ends a long connect.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(FSocket.get(), &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(FSocket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Terminated() || clock.elapsed() >= ConnectTimeout.load())
            loop.quit();
    });
    poll.start();
    FSocket->connectToHost(FIP, static_cast<quint16>(port));
    // The attempt may be settled already, and a quit() given before exec() has no effect, so the
    // loop is entered only while the outcome is open.
    if (FSocket->state() != QAbstractSocket::ConnectedState && FSocket->state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    poll.stop();
    QObject::disconnect(FSocket.get(), nullptr, &loop, nullptr);
    if (FSocket->state() == QAbstractSocket::ConnectedState)
        return true;
    // Still between the two states means that the poll ended the loop, by a stop or the time
    // limit; an unconnected socket failed by itself and has its own error.
    if (FSocket->state() != QAbstractSocket::UnconnectedState) {
        FSocket->abort();
        // Asked to stop while connecting: no failure to report.
        if (!Terminated())
            SetLastError(SOCKET_ERROR_TIMEDOUT);
    } else {
        SetSocketError();
    }
    return false;
}

// False comes with an error set, except when the thread was told to stop.
bool TTCPClient::WriteNow(const QByteArray& bytes)
{
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState) {
        SetLastError(SOCKET_ERROR_NOTCONN);
        return false;
    }
    if (bytes.isEmpty())
        return true;
    // write() only puts the bytes into the socket's buffer; the loop below drives them out and
    // watches bytesToWrite() fall.
    if (FSocket->write(bytes) != bytes.size()) {
        SetSocketError();
        return false;
    }
    // The wait ends when the peer stops taking bytes: a peer that never
    // reads must not hold the client here for ever.
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 left = FSocket->bytesToWrite();
    while (left > 0) {
        if (!FSocket->waitForBytesWritten(20)) {
            if (FSocket->state() != QAbstractSocket::ConnectedState) {
                SetSocketError();
                return false;
            }
            if (Terminated())
                return false;
        }
        const qint64 now = FSocket->bytesToWrite();
        // Any progress restarts the clock, so WriteTimeout limits a standstill and not the whole
        // transfer: going from 1000 bytes left to 600 gives the peer the full time again.
        if (now < left) {
            left = now;
            sinceProgress.start();
        } else if (sinceProgress.elapsed() >= WriteTimeout.load()) {
            SetLastError(SOCKET_ERROR_TIMEDOUT,
                         QStringLiteral("Send timed out: the peer took no data for %1 ms").arg(WriteTimeout.load()));
            return false;
        }
    }
    return true;
}

// FDropped is a running total raised by SendStr on the caller's thread, while OnError is raised
// here on the client thread. With 5 dropped in total and 3 already reported, the handler is told
// 2.
void TTCPClient::ReportDropped()
{
    int dropped = FDropped.load();
    if (dropped == FDroppedReported)
        return;
    int n = dropped - FDroppedReported;
    // Stored before the handler runs, so a handler that throws does not get the same drops
    // reported again.
    FDroppedReported = dropped;
    if (OnError)
        OnError(this, SOCKET_ERROR_COMMANDS_DROPPED,
                QStringLiteral("Send queue full: %1 command(s) dropped unsent").arg(n));
}

void TTCPClient::Execute()
{
    FReadBuffer.clear();
    FEndRequested = false;
    SetLastError(0);
    // Opened before connecting, so commands given meanwhile wait for the connection; if it fails,
    // Close discards them.
    SendQueue->Open();
    FSocket = std::make_unique<QTcpSocket>();
    FSocket->setReadBufferSize(ReadBufferSize);

    // An exception of a hook or handler still ends the connection as
    // usual (queue closed, socket closed, OnTerminate); it is raised again
    // afterwards, so that the thread reports it.
    std::exception_ptr failure;
    try {
        bool connected = Connect();
        if (connected && OnAfterConnect)
            OnAfterConnect(this);
        // Runs after a failed Connect as well; the LastError test that follows catches both that
        // failure and an error set by the hooks.
        DoAfterConnect();
        if (LastError() != 0) {
            if (OnError)
                OnError(this, LastError(), LastErrorDesc());
        } else if (!Terminated()) {
            FConnected = true;
            QElapsedTimer lastReceipt;
            lastReceipt.start();
            while (!Terminated() && !FEndRequested) {
                QThread::yieldCurrentThread();
                ReportDropped();
                TCommand command(0);
                // The queue is emptied before anything is read, so pauses and slow sends also
                // delay receiving.
                while (!Terminated() && SendQueue->Take(command)) {
                    if (command.Timeout() != 0 && !PauseFor(command.Timeout()))
                        break;
                    if (!command.FBytes.isEmpty() && !WriteNow(command.FBytes))
                        break;
                }
                if (LastError() != 0 || Terminated())
                    break;
                // The wait is kept short because a newly queued command is not sent until it ends.
                if (FSocket->bytesAvailable() == 0)
                    FSocket->waitForReadyRead(10);
                FReadBuffer = FSocket->readAll();
                // The state counts only when nothing was read, so bytes that arrived before the
                // peer closed are still delivered.
                if (FReadBuffer.isEmpty() && FSocket->state() != QAbstractSocket::ConnectedState) {
                    SetSocketError();
                    break;
                }
                if (!FReadBuffer.isEmpty()) {
                    DoRecvBuffer(FReadBuffer);
                    if (LastError() != 0)
                        break;
                    if (OnRecvBuffer)
                        OnRecvBuffer(this, FReadBuffer);
                    // Only received bytes restart this clock. Past RecvTimeout the event is
                    // therefore raised on every empty pass, and the connection stays open; a
                    // RecvTimeout of 0 turns the event off.
                    lastReceipt.start();
                } else if (RecvTimeout.load() != 0 && lastReceipt.elapsed() > RecvTimeout.load()) {
                    if (OnRecvTimeout)
                        OnRecvTimeout(this);
                }
            }
            if (LastError() != 0 && OnError)
                OnError(this, LastError(), LastErrorDesc());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed before the last report: SendStr is refused from here on, so no later command can add
    // to the drops.
    SendQueue->Close();
    ReportDropped();
    FConnected = false;
    // The socket belongs to this thread: it is closed and freed here, so
    // the peer sees the end at once.
    FSocket->disconnectFromHost();
    // disconnectFromHost() lets a socket with unsent bytes linger until they are written; abort()
    // discards them and closes at once.
    FSocket->abort();
    FSocket.reset();
    if (OnTerminate)
        OnTerminate(this);
    if (failure)
        std::rethrow_exception(failure);
}
