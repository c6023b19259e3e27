#include "RunThreadsQueue.h"
#include "Utils_Thread.h"
#include <QObject>
#include <QThread>
#include <QTimer>

TThreadQueue::TThreadQueue(QThread* thread, TRunThreadsQueue* owner, bool toQueue)
    : FOwner(owner), FThread(thread), FToQueue(toQueue), FContext(std::make_unique<QObject>())
{
    // The thread's own end handlers, connected before, run first.
    QObject::connect(thread, &QThread::finished, FContext.get(), [this] { OnThreadTerminate(FThread); },
                     Qt::QueuedConnection);
}

TThreadQueue::~TThreadQueue()
{
    FContext.reset();
    if (FThread) {
        // Freeing a thread asks it to end first; on the main thread the wait
        // keeps its hand-offs running, so a thread that synchronizes cannot
        // deadlock its owner.
        FThread->requestInterruption();
        if (FThread->isRunning())
            WaitForHandle(FThread, INFINITE_WAIT);
        FThread->wait();
        delete FThread;
    }
}

void TThreadQueue::OnThreadTerminate(QObject* /*sender*/)
{
    if (FTerminateHandled)
        return;
    FTerminateHandled = true;
    if (FToQueue && Started)
        FOwner->FQueueBusy = false;
}

TRunThreadsQueue::TRunThreadsQueue() : FStartThreadTimer(new QTimer)
{
    FStartThreadTimer->setInterval(10);
    QObject::connect(FStartThreadTimer, &QTimer::timeout, FStartThreadTimer, [this] { StartThreadTimerTimer(); });
}

TRunThreadsQueue::~TRunThreadsQueue()
{
    delete FStartThreadTimer;
    // All are asked to end before the first is waited for; the list is taken
    // out first, since events keep flowing while an entry waits.
    std::vector<std::unique_ptr<TThreadQueue>> entries;
    entries.swap(FThreadsList);
    for (auto& entry : entries)
        entry->FThread->requestInterruption();
    entries.clear();  // each entry waits for its thread
}

void TRunThreadsQueue::Add(QThread* thread, bool toQueue)
{
    if (!thread)
        return;
    FStartThreadTimer->stop();
    FThreadsList.push_back(std::make_unique<TThreadQueue>(thread, this, toQueue));
    FStartThreadTimer->start();
}

void TRunThreadsQueue::StartThreadTimerTimer()
{
    FStartThreadTimer->stop();
    for (auto it = FThreadsList.begin(); it != FThreadsList.end();) {
        TThreadQueue& entry = **it;
        if (entry.Started && entry.FThread->isFinished()) {
            // Its end notice may still be queued: what it does happens now.
            entry.OnThreadTerminate(entry.FThread);
            it = FThreadsList.erase(it);
        } else
            ++it;
    }
    // By index over the entries held now: the start event may add threads
    // (they start on a later tick) or clear the runner.
    const size_t count = FThreadsList.size();
    for (size_t i = 0; i < count && i < FThreadsList.size(); ++i) {
        TThreadQueue& entry = *FThreadsList[i];
        if (entry.Started || (entry.FToQueue && FQueueBusy))
            continue;
        entry.Started = true;
        if (entry.FToQueue)
            FQueueBusy = true;
        // The entry frees the thread: it must not free itself when it ends.
        QObject::disconnect(entry.FThread, &QThread::finished, entry.FThread, &QObject::deleteLater);
        entry.FThread->start();
        if (OnStartNextThread)
            OnStartNextThread(this);
    }
    if (!FThreadsList.empty())
        FStartThreadTimer->start();
    else if (OnEndWorkedThread)
        OnEndWorkedThread(this);
}

void TRunThreadsQueue::Clear()
{
    FStartThreadTimer->stop();
    for (auto it = FThreadsList.begin(); it != FThreadsList.end();) {
        TThreadQueue& entry = **it;
        if (!entry.Started || entry.FThread->isFinished()) {
            entry.OnThreadTerminate(entry.FThread);
            it = FThreadsList.erase(it);
        } else {
            entry.FThread->requestInterruption();
            ++it;
        }
    }
}
