#pragma once
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>

// Stand-ins for the platform's kernel objects.

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT_RESULT = 258;
constexpr uint32_t WAIT_APP_TERMINATING = 2;

// The per-user runtime folder ($XDG_RUNTIME_DIR/Kavro, else
// /tmp/kavro-<uid>), mode 0700, owned by the user. Locks, channels and
// mappings between the user's own processes live here, never where another
// user could open them.
QString RuntimeFolder();

// A kernel object name made into a file name: every ":", "\" and "/" becomes
// "_". A name longer than a file name may be (a deep path: more than 200
// bytes, leaving room for the file's suffix) becomes a hash of the whole
// name followed by its end, so every process derives the same file.
QString SafeObjectName(const QString& name);

// A waitable event, manual- or auto-reset.
class TZrEvent {
public:
    explicit TZrEvent(bool manualReset = false, bool initialState = false);
    void Set();
    void Reset();
    // Plain wait on the calling thread (no message processing): true when signalled.
    bool WaitFor(uint32_t ms);
    // Takes the signal without waiting (an auto-reset event is reset).
    bool TryAcquire();
    bool IsSet() const;
    // Called (on the setting thread) whenever the event is set; returns a token for removal.
    int AddWaker(std::function<void()> waker);
    void RemoveWaker(int token);

private:
    mutable QMutex FLock;
    QWaitCondition FCond;
    bool FManualReset;
    bool FState;
    int FNextToken = 1;
    std::list<std::pair<int, std::function<void()>>> FWakers;
};

// A named mutex between the user's own processes: a lock file in the
// runtime folder held with flock, released by the system when its holder
// dies. Threads of one process are serialised too; the owning thread may
// take it again (each Acquire needs its Release), as the platform's mutex.
class TZrNamedMutex {
public:
    explicit TZrNamedMutex(const QString& name);
    ~TZrNamedMutex();
    TZrNamedMutex(const TZrNamedMutex&) = delete;
    TZrNamedMutex& operator=(const TZrNamedMutex&) = delete;

    // Waits at most `timeoutMs` (INFINITE_WAIT: without limit); true when taken.
    bool Acquire(uint32_t timeoutMs);
    void Release();
    bool IsHeld() const { return FHeld; }
    const QString& FileName() const { return FFileName; }
    // True when the lock file did not exist before this object opened it.
    bool CreatedNew() const { return FCreatedNew; }
    // True when the lock file could be opened; else ErrorText() says why.
    bool IsOpen() const { return FFd >= 0; }
    QString ErrorText() const { return FErrorText; }

private:
    bool openFile();
    QString FFileName;
    QString FErrorText;
    QMutex FThreadLock;
    int FFd = -1;
    bool FHeld = false;
    bool FCreatedNew = false;
    std::atomic<Qt::HANDLE> FOwner{nullptr};
    int FDepth = 0;
};
