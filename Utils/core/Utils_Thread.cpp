#include "Utils_Thread.h"
#include "Utils_Msg.h"
#include "Utils_Path.h"
#include "ZrException.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <exception>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {
std::atomic<TProgramState> gState{psStarting};
std::atomic<bool> gGated{true};
QPointer<QWidget> gStateWindow;
std::atomic<bool> gQuitting{false};

void watchQuit()
{
    static bool connected = false;
    auto app = QCoreApplication::instance();
    if (!connected && app && IsMainThread()) {
        connected = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { gQuitting = true; });
    }
}

bool threadTerminated(QThread* t) { return t && t->isInterruptionRequested(); }

bool gateOpen(QThread* thread)
{
    if (threadTerminated(thread))
        return false;
    return !gGated || IsProgramWorking();
}

// Runs `fn` on the main thread and waits. Without an application object
// there is no main loop: it runs on the caller.
void runOnMainBlocking(const std::function<void()>& fn)
{
    auto app = QCoreApplication::instance();
    if (!app || IsMainThread()) {
        fn();
        return;
    }
    // What the callable raises goes back to the caller, not into the main
    // thread's event loop.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}
}

TProgramState ProgramState() { return gState.load(); }

void SetProgramState(int value)
{
    TProgramState cur = gState.load();
    if (value == psStarting || value == psLoaded || value == psClosing)
        gState = static_cast<TProgramState>(value);
    else if ((value == psWorking || value == psBusy) && cur != psStarting && cur != psClosing)
        gState = static_cast<TProgramState>(value);
    if (gStateWindow)
        gStateWindow->setEnabled(gState.load() == psWorking);
}

bool IsProgramWorking() { return gState.load() == psWorking; }
void SetProgramStateWindow(QWidget* window) { gStateWindow = window; }
void SetHandOffGatedByState(bool gated) { gGated = gated; }
bool HandOffGatedByState() { return gGated; }

bool IsMainThread()
{
    auto app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool TThreadHelper::SynchronizeIfWorking(QThread* thread, const TThreadProcedure& proc)
{
    if (!gateOpen(thread))
        return false;
    runOnMainBlocking(proc);
    return true;
}

bool TThreadHelper::SynchronizeSelfIfWorking(const TThreadProcedure& proc)
{
    return SynchronizeIfWorking(QThread::currentThread(), proc);
}

bool TThreadHelper::SynchronizeBool(QThread* thread, const TThreadFunction& func)
{
    bool result = false;
    SynchronizeIfWorking(thread, [&] { result = func(); });
    return result;
}

TAsyncClass::TAsyncClass(TAsyncProcedure p, QVariantList params, bool force)
    : FAsyncProcedure(std::move(p)), FParams(std::move(params)), FForceSynch(force) {}

TAsyncClass* TAsyncClass::Create(TAsyncProcedure asyncProcedure, const QVariantList& params, bool forceSynch)
{
    return new TAsyncClass(std::move(asyncProcedure), params, forceSynch);
}

void TAsyncClass::Invoke()
{
    auto app = QCoreApplication::instance();
    if (!app || IsMainThread()) {
        DoAsyncDispatch();
        return;
    }
    // Nobody waits for a queued call: what it raises is reported, as the
    // application's exception handler would, and never reaches the event loop.
    QMetaObject::invokeMethod(
        app,
        [this] {
            try {
                DoAsyncDispatch();
            } catch (const std::exception& e) {
                ReportObjectException("TAsyncClass", e);
            } catch (...) {
                ReportObjectException("TAsyncClass", EZrException(QStringLiteral("Unknown exception")));
            }
        },
        Qt::QueuedConnection);
}

void TAsyncClass::DoAsyncDispatch()
{
    std::unique_ptr<TAsyncClass> self(this);
    if (FForceSynch || !gGated || IsProgramWorking())
        FAsyncProcedure(FParams);
}

void QueueAsyncCall(TAsyncProcedure proc, const QVariantList& args, bool forceSynch)
{
    QVariantList copy = args;
    copy.detach();
    if (!IsMainThread() && threadTerminated(QThread::currentThread()))
        return;
    TAsyncClass::Create(std::move(proc), copy, forceSynch)->Invoke();
}

void TZrThread::run()
{
#if defined(__SANITIZE_THREAD__)
    // The ThreadSanitizer build: Qt hands the thread's end to wait() and
    // isFinished() inside its own library, where the tool does not look;
    // cmake/tsan/TsanQtHandOffs.cpp takes it there.
    struct TEndOfRun {
        TZrThread* Thread;
        ~TEndOfRun() { __tsan_release(Thread); }
    } endOfRun{this};
#endif
    QString msg;
    try {
        Execute();
        return;
    } catch (const std::exception& e) {
        msg = ExceptionMessage(e);
    } catch (...) {
        msg = QStringLiteral("Unknown exception");
    }
    {
        QMutexLocker lock(&FErrorLock);
        FFatalError = msg;
    }
    if (OnFatalError)
        OnFatalError(this, msg);
    else
        MSG(ObjectExceptionText(this, msg), QStringLiteral("Exception error!"), MB_ICONERROR, false);
}

QString TZrThread::FatalError() const
{
    QMutexLocker lock(&FErrorLock);
    return FFatalError;
}

void WaitMilliseconds(uint32_t ms)
{
    if (ms == 0)
        return;
    if (!IsMainThread() || !QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    if (gQuitting) {
        // No event loop runs any more: hand-offs on their way run, then the
        // time passes asleep (a timer could not end the wait).
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QThread::msleep(ms);
        return;
    }
    TZrEvent ev(false, false);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&ev] { ev.Set(); });
    timer.start(static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
    WaitForHandle(ev, INFINITE_WAIT);
}

namespace {
// Main-thread wait: an event loop that runs until `done` says so or the
// time passes; every wake-up re-checks.
template <class Done>
uint32_t mainThreadWait(Done done, uint32_t ms, const std::function<int(std::function<void()>)>& addWaker,
                        const std::function<void(int)>& removeWaker)
{
    watchQuit();
    if (done())
        return WAIT_OBJECT_0;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    // Wakers run on the waking thread, where the loop may be gone at any
    // moment: the guard is looked at on the main thread only.
    int token = addWaker([guard] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard)
                    guard->quit();
            },
            Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    uint32_t result = WAIT_TIMEOUT_RESULT;
    for (;;) {
        if (done()) {
            result = WAIT_OBJECT_0;
            break;
        }
        if (gQuitting || QCoreApplication::closingDown()) {
            // Hand-offs already on their way still run first (the platform's
            // wait serves its synchronize event before messages), so an
            // owner waiting for its thread here cannot deadlock with it.
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            result = done() ? WAIT_OBJECT_0 : WAIT_APP_TERMINATING;
            break;
        }
        if (ms != INFINITE_WAIT) {
            qint64 left = static_cast<qint64>(ms) - clock.elapsed();
            if (left <= 0)
                break;
            timer.start(static_cast<int>(left));
        }
        // -1: the application was told to exit while this wait is nested in
        // its loops, and no loop of this thread runs again (each exec comes
        // back at once): the wait ends as at quitting instead of spinning.
        if (loop.exec(QEventLoop::AllEvents) == -1)
            gQuitting = true;
    }
    removeWaker(token);
    return result;
}
}

uint32_t WaitForHandle(TZrEvent& handle, uint32_t ms)
{
    if (!IsMainThread() || !QCoreApplication::instance())
        return handle.WaitFor(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT_RESULT;
    return mainThreadWait([&] { return handle.TryAcquire(); }, ms,
                          [&](std::function<void()> w) { return handle.AddWaker(std::move(w)); },
                          [&](int t) { handle.RemoveWaker(t); });
}

uint32_t WaitForHandle(QThread* thread, uint32_t ms)
{
    if (!thread || thread->isFinished())
        return WAIT_OBJECT_0;
    if (!IsMainThread() || !QCoreApplication::instance()) {
        bool ok = ms == INFINITE_WAIT ? thread->wait() : thread->wait(QDeadlineTimer(ms));
        return ok ? WAIT_OBJECT_0 : WAIT_TIMEOUT_RESULT;
    }
    std::vector<QMetaObject::Connection> conns;
    return mainThreadWait([&] { return thread->isFinished(); }, ms,
                          [&](std::function<void()> w) {
                              conns.push_back(QObject::connect(thread, &QThread::finished, w));
                              return 0;
                          },
                          [&](int) {
                              for (auto& c : conns)
                                  QObject::disconnect(c);
                          });
}

bool WaitForCondition(int64_t timeoutMs, const TThreadFunction& condition)
{
    QElapsedTimer clock;
    clock.start();
    bool value = false;
    const bool worker = !IsMainThread();
    do {
        if (worker && threadTerminated(QThread::currentThread()))
            return value;
        value = condition();
        if (value)
            return true;
        WaitMilliseconds(50);
    } while (timeoutMs < 0 || clock.elapsed() < timeoutMs);
    return value;
}

// --- Single instance -------------------------------------------------------
namespace {
std::unique_ptr<TZrNamedMutex> gInstanceMutex;
QLocalServer* gInstanceServer = nullptr;
std::function<void()> gAnotherInstanceHandler;
const char kFlashMessage[] = "MyMessageToFlash";

QString instanceSocketPath(const QString& mutexName)
{
    return RuntimeFolder() + QLatin1Char('/') + SafeObjectName(mutexName) + QStringLiteral(".sock");
}
}

QString InstanceMutexName(const QString& programPath)
{
    return QStringLiteral("Global\\") + SafeObjectName(programPath);
}

void SetAnotherInstanceHandler(std::function<void()> handler) { gAnotherInstanceHandler = std::move(handler); }

bool IsAnotherInstanceRunning(uint16_t mode, bool terminateIfRunning)
{
    const QString name = InstanceMutexName(ProgramFilePath());
    if (!gInstanceMutex)
        gInstanceMutex = std::make_unique<TZrNamedMutex>(name);
    const bool held = gInstanceMutex->IsHeld() || gInstanceMutex->Acquire(0);
    // A lock file that cannot be made tells nothing of another instance:
    // the program starts, as when the system could not create the mutex.
    if (!held && !gInstanceMutex->IsOpen())
        return false;
    if (held) {
        // We are the one instance: listen for a later start asking us forward.
        if (!gInstanceServer && QCoreApplication::instance()) {
            const QString sock = instanceSocketPath(name);
            QLocalServer::removeServer(sock);
            gInstanceServer = new QLocalServer(QCoreApplication::instance());
            gInstanceServer->setSocketOptions(QLocalServer::UserAccessOption);
            if (gInstanceServer->listen(sock)) {
                QObject::connect(gInstanceServer, &QLocalServer::newConnection, [] {
                    while (QLocalSocket* s = gInstanceServer->nextPendingConnection()) {
                        QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                            if (s->readAll().contains(kFlashMessage) && gAnotherInstanceHandler)
                                gAnotherInstanceHandler();
                            s->disconnectFromServer();
                        });
                        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                    }
                });
            }
        }
        return false;
    }
    if (mode == 1) {
        MSG(QStringLiteral("Application allready running!"), QStringLiteral("Error"), MB_ICONERROR, true);
    } else if (mode == 0) {
        QLocalSocket s;
        s.connectToServer(instanceSocketPath(name));
        if (s.waitForConnected(1000)) {
            s.write(kFlashMessage);
            s.flush();
            s.waitForBytesWritten(1000);
            s.disconnectFromServer();
        }
    }
    if (terminateIfRunning) {
        gInstanceMutex.reset();
        if (auto app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return true;
}

void ReleaseInstanceMutex()
{
    if (gInstanceServer) {
        gInstanceServer->close();
        delete gInstanceServer;
        gInstanceServer = nullptr;
    }
    gInstanceMutex.reset();
}

QString ObjectExceptionText(const QObject* sender, const QString& message)
{
    if (!sender)
        return QStringLiteral("Class Type: \r\n\r\n") + message;
    // Every QObject has the "objectName" property: the Name property form.
    const QString type = QString::fromLatin1(sender->metaObject()->className());
    return QStringLiteral("Class Type: ") + type + QStringLiteral("\r\nClass Name: ") + sender->objectName() +
           QStringLiteral("\r\nSender.ClassName:") + type + QStringLiteral("\r\n\r\n") + message;
}

void ReportObjectException(const QObject* sender, const std::exception& e)
{
    MSG(ObjectExceptionText(sender, ExceptionMessage(e)), QStringLiteral("Exception error!"), MB_ICONERROR, true);
}

void ReportObjectException(const char* typeName, const std::exception& e)
{
    MSG(QStringLiteral("Class Type: ") + QString::fromLatin1(typeName) + QStringLiteral("\r\n\r\n") + ExceptionMessage(e),
        QStringLiteral("Exception error!"), MB_ICONERROR, true);
}
