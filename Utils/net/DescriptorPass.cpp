/*
 * Passes an open descriptor to another process over a Unix stream socket and can later ask that
 * process to close it. On the sending side withPeer retries connectChecked until a listener of the
 * right user and program file accepts, then request makes one five-byte exchange on that
 * connection. On the receiving side a QSocketNotifier runs serve on the event loop, which records
 * each accepted number in FReceived and closes on request just what is recorded there. If
 * descriptor 5 arrives as 12, the reply is 12; a later 'C' with 12 gives 0, and repeating it gives
 * -1.
 */
#include "DescriptorPass.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_Thread.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Used at both ends: the sender waits this long for reply bytes, the listener for a request.
constexpr int kReplyWaitMs = 2000;

bool fillAddress(const QString& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // sun_path has 108 bytes on Linux, so a path of 107 still leaves one zero from the memset as
    // terminator. A longer one is refused, not cut, since a cut path would name another socket.
    if (p.size() >= int(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    return true;
}

bool waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        // A hang-up or socket error also makes poll return 1, so true means that recv will not
        // block, not that data is there.
        return r > 0;
    }
}

// A stream may deliver the bytes in pieces, so this loops until size is reached. The time limit
// applies to each wait, not to the whole read; end of stream before the last byte counts as
// failure.
bool readAll(int fd, void* data, size_t size, int ms)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        if (!waitReadable(fd, ms))
            return false;
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The program file of a process, links resolved; empty when unreadable.
QString programOf(pid_t pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

// One connection to the listener, its peer checked. -1 when nobody
// listens or the listener is not programPath of this user.
int connectChecked(const QString& channelName, const QString& programPath)
{
    sockaddr_un addr;
    if (!fillAddress(DescriptorSocketPath(channelName), addr))
        return -1;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return -1;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // Both sides are compared as canonical paths, so a programPath given through a symbolic link
    // still matches. An empty result must be refused: an unreadable /proc entry is empty too, and
    // the two would compare equal.
    const QString expected = QFileInfo(programPath).canonicalFilePath();
    if (::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid() ||
        expected.isEmpty() || programOf(cred.pid) != expected) {
        ::close(s);
        return -1;
    }
    return s;
}

// One request: the op byte (with fd attached when fd >= 0) and a number;
// the reply, or -1.
int request(int s, char op, int32_t number, int fd)
{
    char buffer[5];
    // The number travels in host byte order, which suffices because both ends run on the same
    // machine.
    buffer[0] = op;
    std::memcpy(buffer + 1, &number, sizeof number);
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // The kernel reads this buffer as a cmsghdr, hence the alignment; CMSG_SPACE includes the
    // padding that CMSG_LEN leaves out.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
        std::memset(control, 0, sizeof control);
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t sent;
    // MSG_NOSIGNAL turns a listener that has gone away into an error return; without it SIGPIPE
    // could end the program.
    do
        sent = ::sendmsg(s, &msg, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof buffer))
        return -1;
    int32_t reply = -1;
    if (!readAll(s, &reply, sizeof reply, kReplyWaitMs))
        return -1;
    return reply;
}

// Tries every 50 ms until a checked listener answers or the wait is over.
int withPeer(const QString& channelName, const QString& programPath, int64_t waitMs,
             const std::function<int(int socket)>& body)
{
    int result = -1;
    bool answered = false;
    WaitForCondition(waitMs, [&] {
        const int s = connectChecked(channelName, programPath);
        if (s < 0)
            return false;
        result = body(s);
        ::close(s);
        // Set even when the request itself failed, so a checked listener gets the request once.
        // Trying again could hand over a second copy of the descriptor.
        answered = true;
        return true;
    });
    return answered ? result : -1;
}
}  // namespace

QString DescriptorSocketPath(const QString& channelName)
{
    // The first 32 of the 64 hex digits keep the path short for any channel name: 41 bytes follow
    // the folder, which leaves 66 for RuntimeFolder().
    const QByteArray digest =
        QCryptographicHash::hash(channelName.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return RuntimeFolder() + QStringLiteral("/fd-") + QString::fromLatin1(digest) + QStringLiteral(".sock");
}

int SendDescriptorToPeer(const QString& channelName, const QString& programPath, int fd, int64_t waitMs)
{
    // request() attaches a descriptor only when fd >= 0, so a negative one would go out as a 'D'
    // with nothing attached.
    if (fd < 0)
        return -1;
    return withPeer(channelName, programPath, waitMs, [fd](int s) { return request(s, 'D', 0, fd); });
}

bool CloseDescriptorInPeer(const QString& channelName, const QString& programPath, int remoteFd, int64_t waitMs)
{
    if (remoteFd < 0)
        return false;
    return withPeer(channelName, programPath, waitMs,
                    [remoteFd](int s) { return request(s, 'C', remoteFd, -1); }) == 0;
}

// --- Listener ------------------------------------------------------------------

TDescriptorReceiver::TDescriptorReceiver(const QString& channelName) : FPath(DescriptorSocketPath(channelName))
{
    sockaddr_un addr;
    if (!fillAddress(FPath, addr))
        return;
    // Non-blocking, so that the accept loop in serve() returns to the event loop once no
    // connection is waiting.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return;
    // A socket file left by a crashed run is replaced; anything else there is not.
    struct stat st {};
    const QByteArray path = QFile::encodeName(FPath);
    // lstat looks at a symbolic link itself, so a link with this name stays in place and bind then
    // fails.
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.constData());
    // Creates the socket file with mode 0600 at most, so other ordinary users cannot connect. The
    // mask belongs to the whole process and is put back right after bind.
    const mode_t old = ::umask(0177);
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::listen(s, 4) != 0) {
        ::close(s);
        return;
    }
    FListenFd = s;
    FNotifier = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { serve(); });
}

TDescriptorReceiver::~TDescriptorReceiver()
{
    // The notifier goes first, so that it does not watch a descriptor that is already closed.
    FNotifier.reset();
    if (FListenFd >= 0) {
        ::close(FListenFd);
        ::unlink(QFile::encodeName(FPath).constData());
    }
    for (int fd : FReceived)
        ::close(fd);
}

void TDescriptorReceiver::serve()
{
    for (;;) {
        const int c = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;  // nothing more waiting (the listener is non-blocking)
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            ::close(c);
            continue;
        }
        char buffer[5] = {};
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        int32_t reply = -1;
        ssize_t n = -1;
        // The accepted socket is blocking, so this wait keeps a silent client from holding the
        // event loop beyond the limit.
        if (waitReadable(c, kReplyWaitMs)) {
            do
                n = ::recvmsg(c, &msg, MSG_CMSG_CLOEXEC);
            while (n < 0 && errno == EINTR);
        }
        // Holds a received descriptor that nobody owns yet; whatever is still here after the
        // request is handled gets closed.
        int passed = -1;
        for (cmsghdr* h = n > 0 ? CMSG_FIRSTHDR(&msg) : nullptr; h; h = CMSG_NXTHDR(&msg, h))
            if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS && h->cmsg_len >= CMSG_LEN(sizeof(int)))
                std::memcpy(&passed, CMSG_DATA(h), sizeof passed);
        if (n == ssize_t(sizeof buffer) && buffer[0] == 'D' && passed >= 0) {
            // Recorded before OnReceived runs, so Owns() is already true inside the callback.
            FReceived.insert(passed);
            reply = passed;
            passed = -1;
            if (OnReceived)
                OnReceived(reply);
        } else if (n == ssize_t(sizeof buffer) && buffer[0] == 'C') {
            int32_t number = -1;
            std::memcpy(&number, buffer + 1, sizeof number);
            // A number not held here leaves the reply at -1. OnClosing runs while the descriptor
            // is still open, so its user can let go of it.
            if (FReceived.count(number)) {
                if (OnClosing)
                    OnClosing(number);
                // The system may reuse the number after close; left in the set, a later 'C' would
                // close an unrelated descriptor.
                FReceived.erase(number);
                ::close(number);
                reply = 0;
            }
        }
        if (passed >= 0)
            ::close(passed);  // a descriptor sent with any other request is not kept
        ::send(c, &reply, sizeof reply, MSG_NOSIGNAL);
        ::close(c);
    }
}
