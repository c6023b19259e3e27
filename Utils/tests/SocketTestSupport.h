#pragma once
#include "Utils/tests/support/TestSupport.h"
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <utility>
#include <vector>

// Records the error, terminate and time-out events of a socket thread
// (TTCPClient, TWebSocketClient, TUDPServer); they run on that thread.
struct TSocketEvents {
    mutable QMutex lock;
    std::vector<std::pair<int, QString>> errors;
    int terminates = 0;
    int timeouts = 0;
    qint64 firstTimeoutAt = -1;  // ms after Attach
    QElapsedTimer sinceAttach;

    template <class TSocketThread>
    void Attach(TSocketThread& thread)
    {
        sinceAttach.start();
        thread.OnError = [this](auto*, int id, const QString& text) {
            QMutexLocker l(&lock);
            errors.emplace_back(id, text);
        };
        thread.OnTerminate = [this](auto*) {
            QMutexLocker l(&lock);
            ++terminates;
        };
        thread.OnRecvTimeout = [this](auto*) {
            QMutexLocker l(&lock);
            if (timeouts++ == 0)
                firstTimeoutAt = sinceAttach.elapsed();
        };
    }
    int Terminates() const
    {
        QMutexLocker l(&lock);
        return terminates;
    }
    int Timeouts() const
    {
        QMutexLocker l(&lock);
        return timeouts;
    }
    std::vector<std::pair<int, QString>> Errors() const
    {
        QMutexLocker l(&lock);
        return errors;
    }
    // Waits for the thread's end; then the error numbers it reported.
    std::vector<int> ErrorIdsAtEnd(int timeoutMs = 5000) const
    {
        ProcessEventsUntil([&] { return Terminates() > 0; }, timeoutMs);
        std::vector<int> ids;
        for (const auto& e : Errors())
            ids.push_back(e.first);
        return ids;
    }
};
