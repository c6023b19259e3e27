/*
 * Two kinds of waitable object are built here on Qt and POSIX calls: an event for the threads of
 * one process, and a named mutex shared between processes. The event keeps its state under a
 * mutex, wakes blocked threads through a condition and tells event loops through registered
 * wakers. The named mutex turns its name into a file in the runtime folder and locks it in two
 * stages, first against threads sharing the object, then with flock against other holders.
 * Release() undoes these stages in reverse order.
 */
#include "Utils_Sync.h"
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString RuntimeFolder()
{
    // Worked out once, on the first call; a later change of the environment has no effect.
    static QString folder = [] {
        QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
        QString base;
        if (!xdg.isEmpty() && QFileInfo(QString::fromLocal8Bit(xdg)).isDir())
            base = QString::fromLocal8Bit(xdg) + QStringLiteral("/Kavro");
        else
            base = QStringLiteral("/tmp/kavro-%1").arg(getuid());
        QByteArray path = QFile::encodeName(base);
        if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return base;
        struct stat st {};
        // Refuse a folder that is a link or belongs to someone else.
        if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
            base = QDir::homePath() + QStringLiteral("/.cache/kavro-runtime");
            QDir().mkpath(base);
            path = QFile::encodeName(base);
        }
        // mkdir leaves an existing folder's mode alone, so the mode is set again here.
        chmod(path.constData(), 0700);
        return base;
    }();
    return folder;
}

QString SafeObjectName(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char(':'), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    constexpr qsizetype maxBytes = 200;
    if (QFile::encodeName(s).size() <= maxBytes)
        return s;
    // Hashed from the name as given, so long names that differ only in a replaced character still
    // get different files.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // The end of the name (the object's kind, the file name) stays readable.
    QString tail = s.right(maxBytes - hash.size() - 1);
    // The limit counts bytes, but right() counted UTF-16 units. 200 - 32 - 1 leaves 167 bytes; 167
    // two-byte letters take 334, so the front is cut until 83 remain (166 bytes). A low surrogate
    // left in front is dropped too, as half a pair cannot be encoded.
    while (QFile::encodeName(tail).size() > maxBytes - hash.size() - 1 || (!tail.isEmpty() && tail.front().isLowSurrogate()))
        tail.remove(0, 1);
    return hash + QLatin1Char('_') + tail;
}

TZrEvent::TZrEvent(bool manualReset, bool initialState) : FManualReset(manualReset), FState(initialState) {}

void TZrEvent::Set()
{
    // The wakers are copied and run after FLock is released, so one may call back into this event
    // without deadlock. A waker may therefore still run shortly after RemoveWaker() has returned.
    std::list<std::function<void()>> wakers;
    {
        QMutexLocker lock(&FLock);
        FState = true;
        if (FManualReset)
            FCond.wakeAll();
        else
            FCond.wakeOne();
        for (auto& w : FWakers)
            wakers.push_back(w.second);
    }
    for (auto& w : wakers)
        w();
}

void TZrEvent::Reset()
{
    QMutexLocker lock(&FLock);
    FState = false;
}

bool TZrEvent::WaitFor(uint32_t ms)
{
    QMutexLocker lock(&FLock);
    QDeadlineTimer deadline = ms == INFINITE_WAIT ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    // A wake-up alone proves nothing: another thread may have taken the signal first. The fixed
    // deadline keeps repeated waits from adding up.
    while (!FState) {
        if (!FCond.wait(&FLock, deadline))
            break;
    }
    if (!FState)
        return false;
    if (!FManualReset)
        FState = false;
    return true;
}

bool TZrEvent::TryAcquire()
{
    QMutexLocker lock(&FLock);
    if (!FState)
        return false;
    if (!FManualReset)
        FState = false;
    return true;
}

bool TZrEvent::IsSet() const
{
    QMutexLocker lock(&FLock);
    return FState;
}

int TZrEvent::AddWaker(std::function<void()> waker)
{
    QMutexLocker lock(&FLock);
    int t = FNextToken++;
    FWakers.emplace_back(t, std::move(waker));
    return t;
}

void TZrEvent::RemoveWaker(int token)
{
    QMutexLocker lock(&FLock);
    FWakers.remove_if([token](const auto& p) { return p.first == token; });
}

TZrNamedMutex::TZrNamedMutex(const QString& name)
    : FFileName(RuntimeFolder() + QLatin1Char('/') + SafeObjectName(name) + QStringLiteral(".lock"))
{
    openFile();
}

TZrNamedMutex::~TZrNamedMutex()
{
    if (FHeld) {
        // Destroyed while held (by any thread): let go of everything.
        FDepth = 1;
        FOwner = QThread::currentThreadId();
        Release();
    }
    if (FFd >= 0)
        ::close(FFd);
}

bool TZrNamedMutex::openFile()
{
    if (FFd >= 0)
        return true;
    QByteArray path = QFile::encodeName(FFileName);
    // O_EXCL lets just one opener create the file, which is what FCreatedNew records. O_CLOEXEC
    // keeps a started program from inheriting the descriptor, and with it the lock.
    FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd >= 0) {
        FCreatedNew = true;
        return true;
    }
    FFd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (FFd < 0) {
        FErrorText = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(FFd, &st) != 0 || st.st_uid != getuid()) {
        ::close(FFd);
        FFd = -1;
        FErrorText = QString::fromLocal8Bit(strerror(EACCES));
        return false;
    }
    FErrorText.clear();
    return true;
}

bool TZrNamedMutex::Acquire(uint32_t timeoutMs)
{
    // Only the thread itself can have stored its own id here, so this check needs no lock.
    if (FOwner.load() == QThread::currentThreadId()) {
        ++FDepth;
        return true;
    }
    QElapsedTimer timer;
    timer.start();
    auto remaining = [&]() -> int {
        if (timeoutMs == INFINITE_WAIT)
            return -1;
        qint64 left = static_cast<qint64>(timeoutMs) - timer.elapsed();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    // flock does not separate threads that share one descriptor, so they queue here first. The
    // same timer covers both stages.
    if (timeoutMs == INFINITE_WAIT)
        FThreadLock.lock();
    else if (!FThreadLock.tryLock(remaining()))
        return false;
    if (!openFile()) {
        FThreadLock.unlock();
        return false;
    }
    for (;;) {
        if (flock(FFd, LOCK_EX | LOCK_NB) == 0) {
            FHeld = true;
            FOwner = QThread::currentThreadId();
            FDepth = 1;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        int left = remaining();
        // Checked after the attempt, so a timeout of 0 still makes one try.
        if (left == 0)
            break;
        // flock has no timeout of its own, hence the polling: every 1 ms, or 0.2 ms when at most 2
        // ms remain.
        QThread::usleep(left < 0 || left > 2 ? 1000 : 200);
    }
    FThreadLock.unlock();
    return false;
}

void TZrNamedMutex::Release()
{
    if (!FHeld || FOwner != QThread::currentThreadId())
        return;
    if (--FDepth > 0)
        return;
    flock(FFd, LOCK_UN);
    // Cleared before the unlock; afterwards the next owner may already be writing these fields.
    FHeld = false;
    FOwner = nullptr;
    FThreadLock.unlock();
}
