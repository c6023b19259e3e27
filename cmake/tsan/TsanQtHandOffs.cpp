// Linked into every program of the ThreadSanitizer build (KAVRO_TSAN) only.
//
// Qt's own library is not built with the tool, so the hand-overs Qt makes
// inside it are invisible: the lock of its event queues and connections,
// the re-entrant mutex, the semaphore, the end of a thread that wait() and
// isFinished() report. The tool
// then takes everything handed over that way for a race. The calls our code
// makes into Qt for these hand-overs are routed through the wrappers below
// (the linker's --wrap, set beside this file's target), which tell the tool
// of the order Qt guarantees: release where the data is handed over, acquire
// where it is taken. Nothing else changes; without the tool none of this is
// built.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QRecursiveMutex>
#include <QSemaphore>
#include <QThread>
#include <sanitizer/tsan_interface.h>

namespace {
void Release(const void* key) { __tsan_release(const_cast<void*>(key)); }
void Acquire(const void* key) { __tsan_acquire(const_cast<void*>(key)); }

// A queued functor call, or a connection's slot: what the poster did before
// posting (or the connecting thread before connecting) reaches the call,
// and for a blocking call the call's effects reach the waiting caller (whose
// `back` key lives on its own stack, as the wrapper may be gone when it
// wakes).
class TTsanSlot : public QtPrivate::QSlotObjectBase {
public:
    TTsanSlot(QtPrivate::QSlotObjectBase* inner, const void* back)
        : QSlotObjectBase(&Impl), FInner(inner), FBack(back)
    {
    }

private:
    static void Impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<TTsanSlot*>(base);
        switch (which) {
        case Destroy:
            // A blocking call's caller frees the call once it has run.
            Acquire(self);
            if (self->FBack)
                Acquire(self->FBack);
            self->FInner->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            Acquire(self);
            const void* back = self->FBack;
            self->FInner->call(receiver, args);
            if (back)
                Release(back);
            // The last look at the wrapper, for whoever frees it (a disconnect
            // on another thread).
            Release(self);
            break;
        }
        case Compare:  // disconnect() and unique connections find the slot as before
            *ret = self->FInner->compare(args);
            break;
        }
    }

    QtPrivate::QSlotObjectBase* FInner;
    const void* FBack;
};

// A posted event (and a deferred delete) is taken where Qt delivers it.
bool OnEventNotify(void** data)
{
    Acquire(data[0]);  // the receiver: deleteLater()
    Acquire(data[1]);  // the event: postEvent()
    return false;      // delivered as usual
}

[[maybe_unused]] const bool gNotifyHooked = QInternal::registerCallback(QInternal::EventNotifyCallback, &OnEventNotify);
}  // namespace

// Each wrapper stands in for a member function, whose address code may take
// (connect(..., &QObject::deleteLater)): such an address must be even, as the
// odd ones mark virtual functions in a pointer to member.
#define KAVRO_MEMBER_ALIGNED __attribute__((aligned(16)))

extern "C" {
// QCoreApplication::postEvent(QObject*, QEvent*, int)
void __real__ZN16QCoreApplication9postEventEP7QObjectP6QEventi(QObject*, QEvent*, int);
KAVRO_MEMBER_ALIGNED void __wrap__ZN16QCoreApplication9postEventEP7QObjectP6QEventi(QObject* receiver, QEvent* event, int priority)
{
    Release(event);
    __real__ZN16QCoreApplication9postEventEP7QObjectP6QEventi(receiver, event, priority);
}

// QObject::deleteLater()
void __real__ZN7QObject11deleteLaterEv(QObject*);
KAVRO_MEMBER_ALIGNED void __wrap__ZN7QObject11deleteLaterEv(QObject* object)
{
    Release(object);
    __real__ZN7QObject11deleteLaterEv(object);
}

// QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)
bool __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
KAVRO_MEMBER_ALIGNED bool __wrap__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret)
{
    char back = 0;
    auto* wrapped = new TTsanSlot(slot, type == Qt::BlockingQueuedConnection ? &back : nullptr);
    Release(wrapped);
    const bool ok =
        __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
            object, wrapped, type, ret);
    if (type == Qt::BlockingQueuedConnection)
        Acquire(&back);
    return ok;
}

// QObject::connectImpl(sender, signal, receiver, slot, slotObject, type, types, senderMetaObject)
QMetaObject::Connection __real__ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
    const QObject*, void**, const QObject*, void**, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, const int*,
    const QMetaObject*);
KAVRO_MEMBER_ALIGNED QMetaObject::Connection
__wrap__ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
    const QObject* sender, void** signal, const QObject* receiver, void** slot, QtPrivate::QSlotObjectBase* slotObject,
    Qt::ConnectionType type, const int* types, const QMetaObject* senderMetaObject)
{
    if (!slotObject)
        return __real__ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
            sender, signal, receiver, slot, slotObject, type, types, senderMetaObject);
    auto* wrapped = new TTsanSlot(slotObject, nullptr);
    Release(wrapped);
    return __real__ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject(
        sender, signal, receiver, slot, wrapped, type, types, senderMetaObject);
}

// QRecursiveMutex::tryLock(int), which lock() calls, and unlock()
bool __real__ZN15QRecursiveMutex7tryLockEi(QRecursiveMutex*, int);
KAVRO_MEMBER_ALIGNED bool __wrap__ZN15QRecursiveMutex7tryLockEi(QRecursiveMutex* mutex, int timeout)
{
    const bool locked = __real__ZN15QRecursiveMutex7tryLockEi(mutex, timeout);
    if (locked)
        Acquire(mutex);
    return locked;
}
void __real__ZN15QRecursiveMutex6unlockEv(QRecursiveMutex*);
KAVRO_MEMBER_ALIGNED void __wrap__ZN15QRecursiveMutex6unlockEv(QRecursiveMutex* mutex)
{
    Release(mutex);
    __real__ZN15QRecursiveMutex6unlockEv(mutex);
}

// QSemaphore::release(int), acquire(int), tryAcquire(int) and tryAcquire(int, int)
void __real__ZN10QSemaphore7releaseEi(QSemaphore*, int);
KAVRO_MEMBER_ALIGNED void __wrap__ZN10QSemaphore7releaseEi(QSemaphore* semaphore, int n)
{
    Release(semaphore);
    __real__ZN10QSemaphore7releaseEi(semaphore, n);
}
void __real__ZN10QSemaphore7acquireEi(QSemaphore*, int);
KAVRO_MEMBER_ALIGNED void __wrap__ZN10QSemaphore7acquireEi(QSemaphore* semaphore, int n)
{
    __real__ZN10QSemaphore7acquireEi(semaphore, n);
    Acquire(semaphore);
}
bool __real__ZN10QSemaphore10tryAcquireEi(QSemaphore*, int);
KAVRO_MEMBER_ALIGNED bool __wrap__ZN10QSemaphore10tryAcquireEi(QSemaphore* semaphore, int n)
{
    const bool acquired = __real__ZN10QSemaphore10tryAcquireEi(semaphore, n);
    if (acquired)
        Acquire(semaphore);
    return acquired;
}
bool __real__ZN10QSemaphore10tryAcquireEii(QSemaphore*, int, int);
KAVRO_MEMBER_ALIGNED bool __wrap__ZN10QSemaphore10tryAcquireEii(QSemaphore* semaphore, int n, int timeout)
{
    const bool acquired = __real__ZN10QSemaphore10tryAcquireEii(semaphore, n, timeout);
    if (acquired)
        Acquire(semaphore);
    return acquired;
}

// QThread::wait(QDeadlineTimer) and QThread::isFinished(): a finished thread's
// work reaches the thread that saw it finish. The thread's own side is the
// release at the end of TZrThread::run().
bool __real__ZN7QThread4waitE14QDeadlineTimer(QThread*, QDeadlineTimer);
KAVRO_MEMBER_ALIGNED bool __wrap__ZN7QThread4waitE14QDeadlineTimer(QThread* thread, QDeadlineTimer deadline)
{
    const bool finished = __real__ZN7QThread4waitE14QDeadlineTimer(thread, deadline);
    if (finished)
        Acquire(thread);
    return finished;
}
bool __real__ZNK7QThread10isFinishedEv(const QThread*);
KAVRO_MEMBER_ALIGNED bool __wrap__ZNK7QThread10isFinishedEv(const QThread* thread)
{
    const bool finished = __real__ZNK7QThread10isFinishedEv(thread);
    if (finished)
        Acquire(thread);
    return finished;
}
}
