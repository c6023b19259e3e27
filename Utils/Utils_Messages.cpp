/*
 * Carries numbered messages over Qt's events. Posting queues an event and returns at once; sending
 * waits for the receiver and hands back the Result left in the event, 0 if nobody set it.
 */
#include "Utils_Messages.h"
#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

QEvent::Type TZrMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessageZr(QObject* target, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (!target)
        return false;
    // On the heap because Qt's queue takes ownership and deletes it after delivery.
    QCoreApplication::postEvent(target, new TZrMessageEvent(msg, wParam, lParam));
    return true;
}

intptr_t SendMessageZr(QObject* target, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (!target)
        return 0;
    TZrMessageEvent ev(msg, wParam, lParam);
    // A blocking queued call to the caller's own thread would deadlock, so delivery is direct
    // here.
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

uint32_t RegisterWindowMessageZr(const QString& name)
{
    static QMutex lock;
    static QHash<QString, uint32_t> ids;
    QMutexLocker l(&lock);
    auto it = ids.constFind(name);
    if (it != ids.constEnd())
        return it.value();
    // Names are never removed, so the size is always a fresh number: 0xC000, then 0xC001.
    uint32_t id = 0xC000 + static_cast<uint32_t>(ids.size());
    ids.insert(name, id);
    return id;
}

bool TZrMessageWindow::event(QEvent* e)
{
    if (e->type() == TZrMessageEvent::EventType()) {
        auto* m = static_cast<TZrMessageEvent*>(e);
        if (OnMessage)
            m->Result = OnMessage(m->Msg, m->WParam, m->LParam);
        return true;
    }
    return QObject::event(e);
}
