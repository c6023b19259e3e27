#pragma once
#include "Utils_Sync.h"
#include <QThread>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QWidget;

// --- Program state -------------------------------------------------------
using TProgramState = uint8_t;
constexpr TProgramState psStarting = 0;
constexpr TProgramState psLoaded = 1;
constexpr TProgramState psWorking = 2;
constexpr TProgramState psBusy = 3;
constexpr TProgramState psClosing = 4;

TProgramState ProgramState();
// 0, 1 and 4 are always stored; 2 and 3 only when the state is neither 0
// nor 4; 5 and above are ignored. The main window is then enabled exactly
// in state 2.
void SetProgramState(int value);
bool IsProgramWorking();
// The window whose enabled flag follows the state (the main window).
// Seam. Empty: no window follows the program state.
void SetProgramStateWindow(QWidget* window);

// Kavro3 gates every hand-off on the program state. The other deliverables
// (Norwick, Dunmere, the plug-ins, Lisvarn) carry the earlier form: a
// synchronized call runs whenever the calling thread is not terminated and a
// queued call always runs. They switch the gate off at start.
// Seam. Empty: gated on program state 2.
void SetHandOffGatedByState(bool gated);
bool HandOffGatedByState();

// --- Hand-off to the main thread ------------------------------------------
using TThreadProcedure = std::function<void()>;
using TThreadFunction = std::function<bool()>;

bool IsMainThread();

struct TThreadHelper {
    // Runs `proc` on the main thread while the caller waits, when the gate
    // allows it; otherwise drops it silently. Returns whether it ran.
    static bool SynchronizeIfWorking(QThread* thread, const TThreadProcedure& proc);
    static bool SynchronizeSelfIfWorking(const TThreadProcedure& proc);
    template <class T>
    static bool SynchronizeMethodIfWorking(QThread* thread, T* object, void (T::*method)())
    {
        return SynchronizeIfWorking(thread, [object, method] { (object->*method)(); });
    }
    template <class T>
    static bool SynchronizeSelfMethodIfWorking(T* object, void (T::*method)())
    {
        return SynchronizeSelfIfWorking([object, method] { (object->*method)(); });
    }
    // The function's result, or false when the call was skipped.
    static bool SynchronizeBool(QThread* thread, const TThreadFunction& func);
};

// One queued call: the procedure, a copy of its arguments and the force
// flag. It frees itself after its dispatch, whether the call ran or not.
using TAsyncProcedure = std::function<void(const QVariantList&)>;
class TAsyncClass {
public:
    static TAsyncClass* Create(TAsyncProcedure asyncProcedure, const QVariantList& params, bool forceSynch);
    void Invoke();
    void DoAsyncDispatch();

private:
    TAsyncClass(TAsyncProcedure p, QVariantList params, bool force);
    TAsyncProcedure FAsyncProcedure;
    QVariantList FParams;
    bool FForceSynch;
};

// Hands `proc` with a copy of `args` to the main thread without waiting; on
// the main thread it runs at once. Runs there only in state 2 unless forced.
void QueueAsyncCall(TAsyncProcedure proc, const QVariantList& args, bool forceSynch = false);

// --- Worker thread base ---------------------------------------------------
// Terminate() asks the thread to stop (QThread's interruption request, so
// the gates above see it for any QThread); Execute() is the thread's body.
// An exception that escapes Execute() is reported, never thrown into Qt.
class TZrThread : public QThread {
public:
    explicit TZrThread(QObject* parent = nullptr) : QThread(parent) {}
    void Terminate() { requestInterruption(); }
    bool Terminated() const { return isInterruptionRequested(); }
    bool Synchronize(const TThreadProcedure& proc) { return TThreadHelper::SynchronizeIfWorking(this, proc); }
    QString FatalError() const;
    std::function<void(TZrThread* sender, const QString& message)> OnFatalError;

protected:
    virtual void Execute() = 0;
    void run() final;

private:
    mutable QMutex FErrorLock;
    QString FFatalError;
};

// True when the variable is empty, or when its thread has finished (it is
// then freed and the variable emptied); false while the thread still runs.
template <class T>
bool FreeFinishedThread(T*& thread)
{
    if (!thread)
        return true;
    if (!thread->isFinished())
        return false;
    delete thread;
    thread = nullptr;
    return true;
}
template <class T>
bool FreeFinishedThread(std::unique_ptr<T>& thread)
{
    if (!thread)
        return true;
    if (!thread->isFinished())
        return false;
    thread.reset();
    return true;
}

// --- Waiting without freezing the main thread -----------------------------
// On the main thread these keep events, timers and pending hand-offs
// flowing; on other threads they are plain waits.
void WaitMilliseconds(uint32_t ms);
// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT_RESULT after the time, and on
// the main thread WAIT_APP_TERMINATING once the application is quitting.
uint32_t WaitForHandle(TZrEvent& handle, uint32_t ms);
uint32_t WaitForHandle(QThread* thread, uint32_t ms);  // signalled when the thread has finished
// Polls every 50 ms; timeoutMs < 0 waits without limit. Returns the last
// value of the condition (false if never evaluated).
bool WaitForCondition(int64_t timeoutMs, const TThreadFunction& condition);

// --- Single instance and exception reports --------------------------------
// Mode 0: bring the running instance forward (it gets OnAnotherInstance);
// 1: show "Application allready running!"; other: neither.
bool IsAnotherInstanceRunning(uint16_t mode, bool terminateIfRunning);
void ReleaseInstanceMutex();
// Called on the main thread of the running instance when a second start
// asks it to come forward ("MyMessageToFlash").
// Seam. Empty: a second start's request to come forward is ignored.
void SetAnotherInstanceHandler(std::function<void()> handler);
// The instance lock's name for a program path: "Global\" + path with ":",
// "\" and "/" replaced by "_".
QString InstanceMutexName(const QString& programPath);

void ReportObjectException(const QObject* sender, const std::exception& e);
void ReportObjectException(const char* typeName, const std::exception& e);
QString ObjectExceptionText(const QObject* sender, const QString& message);
