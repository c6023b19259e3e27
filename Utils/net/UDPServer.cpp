/*
 * Receives UDP datagrams on a worker thread, hands them on to the main thread, and sends
 * datagrams. Execute binds one socket, then alternates between emptying the send queue and
 * reading; SendTo only appends to that queue, so the socket stays with the receive thread. The
 * callback from Receiver() fills a bounded queue, which a second thread, started by the first
 * datagram, empties one item at a time through Synchronize. The free send functions at the end use
 * sockets of the calling thread and need no receiver.
 */
#include "UDPServer.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils_Socket.h"
#include "Utils/core/ZrException.h"
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>
#include <exception>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The first IPv4 address of a host name (an IPv6 one when there is none).
QHostAddress resolveHost(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host))
        return address;
    const QList<QHostAddress> found = QHostInfo::fromName(host).addresses();
    for (const QHostAddress& a : found)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    // A failed lookup gives a null address, which the callers test with isNull().
    return found.isEmpty() ? QHostAddress() : found.first();
}

void reportSocketError(TUDPServer* self, const TUDPServer::TErrorEvent& onError, const QUdpSocket& socket)
{
    if (onError)
        onError(self, SocketErrorCode(socket.error()), socket.errorString());
}
}

// --- TUDPServer ----------------------------------------------------------

struct TUDPServer::TOutgoing {
    QHostAddress Address;
    uint16_t Port = 0;
    QByteArray Data;
};

bool TUDPServer::SendTo(const QHostAddress& address, uint16_t port, const QByteArray& datagram)
{
    // A non-zero port is the sign that Execute has bound its socket. True means queued, not sent:
    // a later write failure shows up only in OnError.
    if (FBoundPort.load() == 0)
        return false;
    auto item = std::make_unique<TOutgoing>();
    item->Address = address;
    item->Port = port;
    item->Data = datagram;
    QMutexLocker l(&FSendLock);
    FSendQueue.push_back(std::move(item));
    return true;
}

void TUDPServer::SendQueued(QUdpSocket& socket)
{
    for (;;) {
        std::unique_ptr<TOutgoing> item;
        {
            // The lock covers only the removal. Writing and OnError run without it, so an error
            // handler may itself call SendTo without a deadlock on FSendLock.
            QMutexLocker l(&FSendLock);
            if (FSendQueue.empty())
                return;
            item = std::move(FSendQueue.front());
            FSendQueue.pop_front();
        }
        // The item has already left the queue, so a datagram that fails is reported once, not
        // retried, and the loop goes on with the next.
        if (socket.writeDatagram(item->Data, item->Address, item->Port) != item->Data.size())
            reportSocketError(this, OnError, socket);
    }
}

TUDPServer::TUDPServer(const QString& port, TListenInterface listenInterface, bool multicast, const QString& multicastIP)
    : FPort(port), FListenInterface(listenInterface), FMulticast(multicast), FMulticastIP(multicastIP)
{
}

TUDPServer::~TUDPServer()
{
    // Execute uses the callbacks, the queue and the lock of this object, so the thread must have
    // ended before the members are destroyed. It notices the request after at most one 10 ms wait,
    // unless a handler holds it up.
    Terminate();
    if (isRunning())
        WaitForHandle(this, INFINITE_WAIT);
    wait();
}

void TUDPServer::Execute()
{
    FReadBuffer.clear();
    std::exception_ptr failure;
    // Created inside Execute so that the socket belongs to the receive thread.
    QUdpSocket socket;
    bool ok = false;
    // Port 0 passes and lets the system choose a free port, which localPort() tells after the
    // bind. An empty text or "abc" clears ok, while 70000 parses and is refused by the range check
    // below.
    const uint port = FPort.trimmed().toUInt(&ok);
    QHostAddress address;
    switch (FListenInterface) {
    case liAny:
        address = QHostAddress(QHostAddress::AnyIPv4);
        break;
    case liLocalhost:
        address = QHostAddress(QHostAddress::LocalHost);
        break;
    case liEthernet:
        address = resolveHost(QHostInfo::localHostName());
        break;
    }
    if (!ok || port > 65535 || address.isNull()) {
        if (OnError)
            OnError(this, SOCKET_ERROR_BAD_ADDRESS,
                    !ok || port > 65535 ? QStringLiteral("Invalid port: ") + FPort
                                        : QStringLiteral("The host's own address is not known"));
    } else {
        // Sharing lets several multicast receivers on one computer bind the same port; without
        // multicast the port is claimed exclusively.
        const auto mode = FMulticast ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                                     : QAbstractSocket::DontShareAddress;
        bool bound = socket.bind(address, static_cast<quint16>(port), mode);
        // Joining needs a bound socket, hence the order. A failed join counts as a failed bind:
        // the receiver reports it and ends.
        if (bound && FMulticast && !socket.joinMulticastGroup(QHostAddress(FMulticastIP)))
            bound = false;
        if (!bound) {
            reportSocketError(this, OnError, socket);
        } else {
            // From here on SendTo accepts datagrams.
            FBoundPort = socket.localPort();
            // A handler's exception still ends the receiver as usual
            // (OnTerminate); it is raised again afterwards, so that the
            // thread reports it.
            try {
                QElapsedTimer lastReceipt;
                lastReceipt.start();
                while (!Terminated()) {
                    // Runs once per pass, so the 10 ms wait below also limits how long a queued
                    // datagram lies while nothing arrives.
                    SendQueued(socket);
                    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(10)) {
                        // waitForReadyRead returns false both for a plain time-out and for an
                        // error; only a socket that is no longer bound ends the loop.
                        if (socket.state() != QAbstractSocket::BoundState) {
                            reportSocketError(this, OnError, socket);
                            break;
                        }
                        // The timer is not restarted here. With RecvTimeout 500 the event comes on
                        // the first idle pass after 500 ms and then about every 10 ms, until a
                        // datagram is accepted.
                        if (RecvTimeout.load() != 0 && lastReceipt.elapsed() > RecvTimeout.load() && OnRecvTimeout)
                            OnRecvTimeout(this);
                        continue;
                    }
                    while (!Terminated() && socket.hasPendingDatagrams()) {
                        const QNetworkDatagram datagram = socket.receiveDatagram();
                        if (!datagram.isValid())
                            break;
                        // A refused datagram skips the timer restart below, so traffic from
                        // unwanted senders does not hold off OnRecvTimeout.
                        if (AcceptSender && !AcceptSender(datagram.senderAddress()))
                            continue;
                        FReadBuffer = datagram.data();
                        if (OnRecvDatagram)
                            OnRecvDatagram(this, FReadBuffer, datagram.senderAddress(),
                                           static_cast<uint16_t>(datagram.senderPort()));
                        if (OnRecvBuffer)
                            OnRecvBuffer(this, FReadBuffer);
                        // Restarted after the handlers, so the time they take does not count as
                        // silence.
                        lastReceipt.start();
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    // Cleared before the queue is emptied, so that SendTo refuses further datagrams; those still
    // waiting are discarded unsent.
    FBoundPort = 0;
    {
        QMutexLocker l(&FSendLock);
        FSendQueue.clear();
    }
    socket.close();
    if (OnTerminate)
        OnTerminate(this);
    if (failure)
        std::rethrow_exception(failure);
}

// --- TOnRecvBufferSynch --------------------------------------------------

TOnRecvBufferSynch::TOnRecvBufferSynch() : FArrived(false, false) {}

TOnRecvBufferSynch::~TOnRecvBufferSynch()
{
    // The pointer is taken out under the lock, but the wait happens without it: a delivery step in
    // progress calls Get(), which needs FLock, and would otherwise never finish.
    std::unique_ptr<TProcessMessagesThread> thread;
    {
        QMutexLocker l(&FLock);
        thread = std::move(ProcessMessagesThread);
    }
    if (thread) {
        thread->Terminate();
        // Wakes the thread from its wait, so that it sees the termination at once.
        FArrived.Set();
        // On the main thread the wait lets a delivery step already handed
        // over run (it sees the thread terminated and does nothing).
        if (thread->isRunning())
            WaitForHandle(thread.get(), INFINITE_WAIT);
        thread->wait();
    }
}

void TOnRecvBufferSynch::OnRecvBuffer(TUDPServer* Sender, const QByteArray& ReadBuffer)
{
    (void)Sender;
    // Add takes FLock itself, so it must run before the lock below. The check for an existing
    // thread is made under the lock so that two receivers feeding one queue start only one.
    Add(ReadBuffer);
    QMutexLocker l(&FLock);
    if (!ProcessMessagesThread) {
        ProcessMessagesThread = std::make_unique<TProcessMessagesThread>(this);
        ProcessMessagesThread->start();
    }
}

TUDPServer::TRecvBufferEvent TOnRecvBufferSynch::Receiver()
{
    // The callback holds a plain pointer to this object, so the receiver must have stopped calling
    // it before the object is destroyed.
    return [this](TUDPServer* sender, const QByteArray& buffer) { OnRecvBuffer(sender, buffer); };
}

void TOnRecvBufferSynch::Add(const QByteArray& S)
{
    {
        QMutexLocker l(&FLock);
        // A MaxCount of 0 or less works as 1, so the newest datagram always finds room.
        const int limit = std::max(1, MaxCount.load());
        // A loop, because MaxCount may be lowered while datagrams wait: with 1000 waiting and a
        // new limit of 10, the next Add drops 991 and then stores its own as the tenth.
        while (static_cast<int>(FRsvdMessages.size()) >= limit) {
            FRsvdMessages.pop_front();
            ++FDropped;
        }
        FRsvdMessages.push_back(S);
        // Follows the deque's size under the lock, so that Count() can be read from any thread
        // without locking.
        FCount = static_cast<int>(FRsvdMessages.size());
    }
    FArrived.Set();
}

QByteArray TOnRecvBufferSynch::Get()
{
    QMutexLocker l(&FLock);
    // An empty result can also be a datagram without content, so DeliverOne asks Count() first.
    if (FRsvdMessages.empty())
        return QByteArray();
    QByteArray s = std::move(FRsvdMessages.front());
    FRsvdMessages.pop_front();
    FCount = static_cast<int>(FRsvdMessages.size());
    return s;
}

// --- TProcessMessagesThread ----------------------------------------------

bool TProcessMessagesThread::DeliverOne()
{
    // Stays false when the step does not run or finds nothing it may deliver; Execute then pauses
    // instead of trying again at once.
    bool delivered = false;
    Synchronize([this, &delivered] {
        TOnRecvBufferSynch* owner = FOwner;
        // Tested on the main thread, right before the removal, because the state may have changed
        // since the step was handed over. Without a handler the datagram stays in the queue.
        if (Terminated() || !owner->OnProcessMessages || owner->Count() == 0)
            return;
        const QByteArray datagram = owner->Get();
        // Set before the handler runs: a datagram whose handler throws counts as delivered and is
        // not offered again.
        delivered = true;
        auto report = [owner](const QString& text) {
            if (owner->OnProcessError)
                owner->OnProcessError(text);
            else
                MSG(text, QStringLiteral("Error in TOnRecvBufferSynch!"), MB_ICONERROR, false);
        };
        try {
            owner->OnProcessMessages(datagram);
        } catch (const std::exception& e) {
            report(ExceptionMessage(e));
        } catch (...) {
            report(QStringLiteral("Unknown exception"));
        }
    });
    return delivered;
}

void TProcessMessagesThread::Execute()
{
    while (!Terminated()) {
        bool idle = true;
        while (!Terminated() && FOwner->Count() > 0) {
            if (!DeliverOne())
                break;  // the gate is closed or no handler yet: wait and try again
            idle = false;
        }
        // Waits when nothing was delivered or something is left over. After a pass that emptied
        // the queue it looks once more without a pause.
        if (idle || FOwner->Count() > 0)
            FOwner->FArrived.WaitFor(10);
    }
}

// --- Sending -------------------------------------------------------------

namespace {
// The thread's sending sockets, one per address family, kept open: a
// datagram sent after every save makes, binds and closes no socket. Not
// connected, so a peer's "port unreachable" never comes back as an error on
// a later send; broadcasts allowed, as for any UDP socket here.
class TSendSockets {
public:
    TSendSockets() = default;
    // A copy would hold the same descriptors and close them a second time.
    TSendSockets(const TSendSockets&) = delete;
    TSendSockets& operator=(const TSendSockets&) = delete;
    ~TSendSockets()
    {
        for (int fd : FFd)
            if (fd >= 0)
                ::close(fd);
    }
    // -1 with errno set when no socket could be made.
    int For(int family)
    {
        // A reference to the slot, so that the socket made below is kept for the next call.
        int& fd = FFd[family == AF_INET6 ? 1 : 0];
        if (fd < 0) {
            // Non-blocking: with a full send buffer sendto fails instead of holding up the caller.
            // Close-on-exec keeps the descriptor out of programs started from here.
            fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const int on = 1;
            if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
                // close may overwrite errno, which the caller turns into the error text.
                const int error = errno;
                ::close(fd);
                fd = -1;
                errno = error;
            }
        }
        return fd;
    }
    // After a failed send: the next one starts on a new socket.
    void Drop(int family)
    {
        int& fd = FFd[family == AF_INET6 ? 1 : 0];
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int FFd[2] = {-1, -1};
};

// One pair per thread, so no locking is needed; the destructor closes the sockets when the thread
// ends.
thread_local TSendSockets GSendSockets;
}  // namespace

void SendUDPDatagram(const QString& Host, uint16_t Port, const char* Buffer, qsizetype Size)
{
    QHostAddress address;
    if (Host.isEmpty()) {
        address = QHostAddress(QHostAddress::Broadcast);
    } else {
        address = resolveHost(Host);
        if (address.isNull())
            throw EZrException(SocketErrorDesc(SOCKET_ERROR_HOSTNOTFOUND) + QStringLiteral(": ") + Host);
    }
    // Large enough for either address family and zeroed, so fields not set below, such as the IPv6
    // flow label, are 0.
    sockaddr_storage to{};
    socklen_t toSize = 0;
    int family = AF_INET;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        family = AF_INET6;
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&to);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(Port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a6->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local IPv6 address needs its interface: the scope is either an index such as "3"
        // or a name such as "eth0", which is looked up.
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint id = scope.toUInt(&numeric);
            a6->sin6_scope_id = numeric ? id : ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        toSize = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&to);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(Port);
        a4->sin_addr.s_addr = htonl(address.toIPv4Address());
        toSize = sizeof(sockaddr_in);
    }
    const int fd = GSendSockets.For(family);
    if (fd < 0)
        throw EZrException(qt_error_string(errno));
    ssize_t sent;
    // A signal may interrupt the call before anything is sent; it is then simply repeated.
    do
        sent = ::sendto(fd, Buffer, size_t(Size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), toSize);
    while (sent < 0 && errno == EINTR);
    if (sent != Size) {
        // Saved before Drop, whose close may change errno. A short send sets no errno, so it is
        // reported as a message too long.
        const int error = sent < 0 ? errno : EMSGSIZE;
        GSendSockets.Drop(family);
        throw EZrException(qt_error_string(error));
    }
}

void SendUDPString(const QString& Host, uint16_t Port, const QByteArray& Data)
{
    // The size is passed along, so zero bytes inside the data are sent like any others.
    SendUDPDatagram(Host, Port, Data.constData(), Data.size());
}
