#pragma once
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;
class QTimer;
class TRunThreadsQueue;

// One entry of the runner: the thread (owned: freeing the entry waits for
// the thread to end and frees it) and whether it runs one at a time.
class TThreadQueue {
public:
    TThreadQueue(QThread* thread, TRunThreadsQueue* owner, bool toQueue);
    ~TThreadQueue();
    TThreadQueue(const TThreadQueue&) = delete;
    TThreadQueue& operator=(const TThreadQueue&) = delete;

    QThread* Thread() const { return FThread; }
    // Called on the main thread when the thread has ended: a one-at-a-time
    // entry lets the next one start. Runs once, however often it is called.
    void OnThreadTerminate(QObject* sender);

    bool Started = false;

private:
    friend class TRunThreadsQueue;
    TRunThreadsQueue* FOwner;
    QThread* FThread;
    bool FToQueue;
    bool FTerminateHandled = false;
    // Receiver of the thread's end on the main thread; dies with the entry,
    // so a notice still queued for a freed entry is dropped.
    std::unique_ptr<QObject> FContext;
};

// Starts worker threads from a 10 ms timer on the main thread: threads added
// without ToQueue start on the next tick, threads added with ToQueue start
// one after another in the order they were added, each once the previous one
// has ended. Used from the main thread only.
class TRunThreadsQueue {
public:
    TRunThreadsQueue();
    ~TRunThreadsQueue();
    TRunThreadsQueue(const TRunThreadsQueue&) = delete;
    TRunThreadsQueue& operator=(const TRunThreadsQueue&) = delete;

    // `thread` is created and not yet started; the runner owns it from now on.
    void Add(QThread* thread, bool toQueue);
    int ThreadsCount() const { return static_cast<int>(FThreadsList.size()); }
    // Frees entries never started or finished, asks running threads to
    // terminate (they stay listed); the timer stays off until the next Add.
    void Clear();

    std::function<void(TRunThreadsQueue* sender)> OnEndWorkedThread;
    std::function<void(TRunThreadsQueue* sender)> OnStartNextThread;

private:
    friend class TThreadQueue;
    void StartThreadTimerTimer();

    std::vector<std::unique_ptr<TThreadQueue>> FThreadsList;
    QTimer* FStartThreadTimer;
    bool FQueueBusy = false;
};
