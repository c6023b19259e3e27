/*
 * Carries numbered messages to Qt objects, as events inside the process and as binary frames over
 * local sockets between processes of one user. PostMessageToHandle picks the route: a handle of
 * this process goes through the handle table to PostMessageZr, another through a cached connection
 * to the listening window, which posts the decoded frame to itself. Both routes end in
 * TZrMessageWindow::event and its OnMessage. Numbers of registered messages can differ between
 * processes, so a frame carries the name. The registry, the handle table and the connections are
 * process-wide, each behind its own mutex.
 */
#include "Utils_Messages.h"
#include "Utils_Sync.h"
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

QEvent::Type TZrMessageEvent::EventType()
{
    // The local static registers the number on the first call and keeps it; a second registration
    // would give a number that event() does not recognise.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessageZr(QObject* target, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (!target)
        return false;
    // postEvent takes ownership and deletes the event after delivery, hence new and not a stack
    // object.
    QCoreApplication::postEvent(target, new TZrMessageEvent(msg, wParam, lParam));
    return true;
}

// The event lives on the caller's stack in both branches, which works because neither returns
// before delivery is over. From another thread, the target's thread must be running its event
// loop, or the caller blocks.
intptr_t SendMessageZr(QObject* target, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (!target)
        return 0;
    TZrMessageEvent ev(msg, wParam, lParam);
    if (target->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(target, &ev);
        return ev.Result;
    }
    QPointer<QObject> guard(target);
    QMetaObject::invokeMethod(
        target, [&ev, guard] {
            if (guard)
                QCoreApplication::sendEvent(guard.data(), &ev);
        },
        Qt::BlockingQueuedConnection);
    return ev.Result;
}

namespace {
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// Ids and Names mirror each other: the name at index i of Names has the number 0xC000 + i, so
// entries are added in pairs and not removed.
struct TRegisteredMessages {
    QMutex Lock;
    QHash<QString, uint32_t> Ids;
    QList<QString> Names;
    int PeerNames = 0;  // registered first by a frame of another process
};
constexpr int kMostPeerNames = 256;

// The next number for a new name; the caller holds the lock.
uint32_t addLocked(TRegisteredMessages& r, const QString& name)
{
    const uint32_t id = kFirstRegisteredMessage + static_cast<uint32_t>(r.Names.size());
    r.Ids.insert(name, id);
    r.Names.append(name);
    return id;
}

TRegisteredMessages& registeredMessages()
{
    static TRegisteredMessages r;
    return r;
}
}

uint32_t RegisterWindowMessageZr(const QString& name)
{
    TRegisteredMessages& r = registeredMessages();
    QMutexLocker l(&r.Lock);
    if (auto it = r.Ids.constFind(name); it != r.Ids.constEnd())
        return it.value();
    return addLocked(r, name);
}

uint32_t RegisterPeerWindowMessageZr(const QString& name)
{
    TRegisteredMessages& r = registeredMessages();
    QMutexLocker l(&r.Lock);
    if (auto it = r.Ids.constFind(name); it != r.Ids.constEnd())
        return it.value();
    if (r.PeerNames >= kMostPeerNames)
        return 0;
    ++r.PeerNames;
    return addLocked(r, name);
}

QString RegisteredMessageName(uint32_t msg)
{
    TRegisteredMessages& r = registeredMessages();
    QMutexLocker l(&r.Lock);
    // The first test also keeps the subtraction from wrapping round: 0xC002 gives index 2, while
    // 0x0400 is turned away before it.
    if (msg < kFirstRegisteredMessage || msg - kFirstRegisteredMessage >= static_cast<uint32_t>(r.Names.size()))
        return {};
    return r.Names.at(static_cast<qsizetype>(msg - kFirstRegisteredMessage));
}

// --- Window handles across processes -----------------------------------------
//
// A handle is (process id << 10) | slot. Its window listens on the local
// socket "hwnd-<handle>.sock" of the runtime folder (mode 0700, the user's
// own); a connection from a process of another user is closed unread. A
// frame is: 32-bit length of the rest, then message number, wParam,
// lParam (big-endian 32, 64, 64 bits) and the registered name's length
// (16 bits) and UTF-8 bytes.
namespace {
constexpr int kSlotBits = 10;
constexpr uint32_t kSlotCount = 1u << kSlotBits;
constexpr int kFrameHead = 4 + 8 + 8 + 2;
constexpr int kMaxNameBytes = 1024;

QString handleSocketPath(HWNDZr handle)
{
    return RuntimeFolder() + QStringLiteral("/hwnd-%1.sock").arg(handle);
}

// Asks the kernel for the credentials of the process at the other end; a failed query counts as a
// foreign user. Both the accepting and the connecting side use it.
bool peerIsOwnUser(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

struct THandleTable {
    QMutex Lock;
    QHash<HWNDZr, QPointer<TZrMessageWindow>> Windows;
    uint32_t NextSlot = 0;
};

THandleTable& handleTable()
{
    static THandleTable t;
    return t;
}

HWNDZr allocateHandle(TZrMessageWindow* window)
{
    THandleTable& t = handleTable();
    QMutexLocker l(&t.Lock);
    // Process 5000 with slot 3 gives 5000 * 1024 + 3 = 5120003, and shifting right by 10 bits
    // gives 5000 back.
    const uint32_t base = static_cast<uint32_t>(getpid()) << kSlotBits;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        // The search starts at NextSlot and tries each of the 1024 slots once; after slot 1023 it
        // goes on at 0. With all taken the result is 0, which callers read as no handle.
        const HWNDZr h = base | ((t.NextSlot + i) % kSlotCount);
        if (h != 0 && !t.Windows.contains(h)) {
            t.NextSlot = (t.NextSlot + i + 1) % kSlotCount;  // slots go round: a freed one is not reused at once
            t.Windows.insert(h, window);
            return h;
        }
    }
    return 0;
}

void freeHandle(HWNDZr handle)
{
    THandleTable& t = handleTable();
    QMutexLocker l(&t.Lock);
    t.Windows.remove(handle);
}

QPointer<TZrMessageWindow> localWindow(HWNDZr handle)
{
    THandleTable& t = handleTable();
    QMutexLocker l(&t.Lock);
    return t.Windows.value(handle);
}

// Posts under the table lock: a window's destructor frees its handle under
// the same lock, so the window cannot be deleted between look-up and post.
bool postToLocalWindow(HWNDZr handle, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    THandleTable& t = handleTable();
    QMutexLocker l(&t.Lock);
    TZrMessageWindow* w = t.Windows.value(handle).data();
    return w && PostMessageZr(w, msg, wParam, lParam);
}

QByteArray encodeFrame(uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    QByteArray name;
    if (msg >= kFirstRegisteredMessage)
        name = RegisteredMessageName(msg).toUtf8().left(kMaxNameBytes);
    // A name of 4 bytes gives 4 + 22 + 4 = 30 bytes in all, and the length field holds 26 because
    // it does not count itself.
    QByteArray f(4 + kFrameHead + name.size(), '\0');
    uchar* p = reinterpret_cast<uchar*>(f.data());
    qToBigEndian<quint32>(static_cast<quint32>(kFrameHead + name.size()), p);
    qToBigEndian<quint32>(msg, p + 4);
    qToBigEndian<qint64>(static_cast<qint64>(wParam), p + 8);
    qToBigEndian<qint64>(static_cast<qint64>(lParam), p + 16);
    qToBigEndian<quint16>(static_cast<quint16>(name.size()), p + 24);
    memcpy(p + 26, name.constData(), static_cast<size_t>(name.size()));
    return f;
}

// Connections of this process to other processes' windows, one per
// handle, shared by every thread (a frame is written whole under the lock,
// so the posts of one process reach a window in order).
struct TRemoteLinks {
    QMutex Lock;
    std::map<HWNDZr, int> Fds;
};

TRemoteLinks& remoteLinks()
{
    static TRemoteLinks r;
    return r;
}

int connectToHandle(HWNDZr handle)
{
    const QByteArray path = QFile::encodeName(handleSocketPath(handle));
    sockaddr_un addr {};
    // The path needs a terminating zero in sun_path, which the zeroed addr supplies only if at
    // least one byte is left over.
    if (path.size() >= static_cast<qsizetype>(sizeof(addr.sun_path)))
        return -1;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval tv {1, 0};  // a window that stops reading holds a poster 1 s at most
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    // The listener's user is checked too, so no frame is written to a socket that another user's
    // process serves.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || !peerIsOwnUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would end the
        // process. send may take part of the data, so done moves on by what was taken.
        ssize_t n = ::send(fd, data.constData() + done, static_cast<size_t>(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A time-out ends up here as well, perhaps with half a frame sent; the caller must then
        // close the socket, since the reader could no longer find the next frame's start.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
}

struct TZrMessageWindow::THandleListener {
    QLocalServer Server;  // its connections are its children, closed with it
};

TZrMessageWindow::TZrMessageWindow(QObject* parent) : QObject(parent) {}

TZrMessageWindow::~TZrMessageWindow() { ReleaseHandle(); }

HWNDZr TZrMessageWindow::Handle()
{
    if (FHandle)
        return FHandle;
    const HWNDZr h = allocateHandle(this);
    if (!h)
        return 0;
    auto listener = std::make_unique<THandleListener>();
    const QString path = handleSocketPath(h);
    // The handle's process id is ours, so a socket file of that name was
    // left by an ended process.
    QLocalServer::removeServer(path);
    listener->Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!listener->Server.listen(path)) {
        freeHandle(h);
        return 0;
    }
    QLocalServer* server = &listener->Server;
    // With this as context the handlers run on the window's thread and are disconnected when the
    // window goes.
    QObject::connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* s = server->nextPendingConnection()) {
            if (!peerIsOwnUser(static_cast<int>(s->socketDescriptor()))) {
                s->abort();
                s->deleteLater();
                continue;
            }
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // A read may end inside a frame or hold several; the unfinished tail of the last
                // read is kept on the socket and put before the new bytes.
                QByteArray buf = s->property("zrPending").toByteArray() + s->readAll();
                qsizetype pos = 0;
                while (buf.size() - pos >= 4) {
                    const uchar* p = reinterpret_cast<const uchar*>(buf.constData() + pos);
                    const quint32 len = qFromBigEndian<quint32>(p);
                    // Accepts 22 to 1046 only, so a wrong length cannot make the buffer wait for a
                    // huge frame.
                    if (len < static_cast<quint32>(kFrameHead) || len > static_cast<quint32>(kFrameHead + kMaxNameBytes)) {
                        s->abort();  // not one of our frames
                        return;
                    }
                    if (buf.size() - pos - 4 < static_cast<qsizetype>(len))
                        break;
                    p += 4;
                    uint32_t msg = qFromBigEndian<quint32>(p);
                    const qint64 w = qFromBigEndian<qint64>(p + 4);
                    const qint64 l = qFromBigEndian<qint64>(p + 12);
                    const quint16 nameLen = qFromBigEndian<quint16>(p + 20);
                    // Both lengths have to agree before the name is read, which keeps the read
                    // inside the frame: 26 in front needs a name of 4.
                    if (static_cast<quint32>(kFrameHead + nameLen) != len) {
                        s->abort();
                        return;
                    }
                    // The sender's number means nothing here, so a name replaces it with this
                    // process's own; 0 marks a refused name, and only that frame is skipped.
                    if (nameLen > 0)
                        msg = RegisterPeerWindowMessageZr(QString::fromUtf8(reinterpret_cast<const char*>(p + 22), nameLen));
                    if (msg != 0)
                        PostMessageZr(this, msg, static_cast<intptr_t>(w), static_cast<intptr_t>(l));
                    pos += 4 + len;
                }
                s->setProperty("zrPending", buf.mid(pos));
            });
        }
    });
    FListener = std::move(listener);
    FHandle = h;
    return h;
}

void TZrMessageWindow::ReleaseHandle()
{
    if (!FHandle)
        return;
    // The table entry goes first, so posts from other threads of this process fail before the
    // listener closes.
    freeHandle(FHandle);
    FListener.reset();  // closes the listener and its connections, removes the socket file
    FHandle = 0;
}

bool PostMessageToHandle(HWNDZr handle, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (handle == 0)
        return false;
    if ((handle >> kSlotBits) == static_cast<uint32_t>(getpid()))
        return postToLocalWindow(handle, msg, wParam, lParam);
    const QByteArray frame = encodeFrame(msg, wParam, lParam);
    TRemoteLinks& r = remoteLinks();
    QMutexLocker l(&r.Lock);
    auto it = r.Fds.find(handle);
    if (it != r.Fds.end()) {
        // True means that the whole frame was handed to the socket, not that the window has
        // handled it.
        if (sendAll(it->second, frame))
            return true;
        ::close(it->second);  // the window went away (or stopped reading): try a new connection once
        r.Fds.erase(it);
    }
    int fd = connectToHandle(handle);
    if (fd < 0)
        return false;
    if (!sendAll(fd, frame)) {
        ::close(fd);
        return false;
    }
    r.Fds[handle] = fd;
    return true;
}

uint32_t WindowHandleProcessId(HWNDZr handle)
{
    return handle >> kSlotBits;
}

bool IsWindowZr(HWNDZr handle)
{
    if (handle == 0)
        return false;
    if ((handle >> kSlotBits) == static_cast<uint32_t>(getpid()))
        return !localWindow(handle).isNull();
    // A connection made and dropped at once is the test; the window gets no frame from it.
    int fd = connectToHandle(handle);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TZrMessageWindow::event(QEvent* e)
{
    if (e->type() == TZrMessageEvent::EventType()) {
        auto* m = static_cast<TZrMessageEvent*>(e);
        // Without a handler the message still counts as handled and Result stays 0. Result matters
        // to SendMessageZr, which reads it after delivery; for a posted message it is deleted with
        // the event.
        if (OnMessage)
            m->Result = OnMessage(m->Msg, m->WParam, m->LParam);
        return true;
    }
    return QObject::event(e);
}
