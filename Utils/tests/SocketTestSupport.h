#pragma once
#include "Utils/tests/support/TestSupport.h"
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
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

// The most bytes a client thread's socket held unread at once. Attached in
// the client's after-connect event (on the client thread), it looks each
// time Qt reads into the socket, also while the client waits for a write.
struct TBufferedPeak {
    std::atomic<qint64> peak{0};

    void Attach(QTcpSocket* socket)
    {
        QObject::connect(socket, &QIODevice::readyRead, [this, socket] {
            const qint64 n = socket->bytesAvailable();
            qint64 old = peak.load();
            while (n > old && !peak.compare_exchange_weak(old, n)) {
            }
        });
    }
    qint64 Peak() const { return peak.load(); }
};

// Makes a peer socket take nothing more in: Qt stops reading it, so what
// the client sends piles up in the kernel until the client must wait.
inline void StopReading(QTcpSocket* peer) { peer->setReadBufferSize(4096); }

// Writes `chunk` to `peer` until a megabyte waits in its write buffer, so a
// flooding peer keeps the line full without filling the test's own memory.
// The bytes queued.
inline qint64 Flood(QTcpSocket* peer, const QByteArray& chunk)
{
    qint64 queued = 0;
    while (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < (1 << 20)) {
        if (peer->write(chunk) < 0)
            break;
        queued += chunk.size();
    }
    return queued;
}

// Floods `peer` with `chunk` for a bounded look of `ms`, which ends early once
// the client holds more than `ceiling` bytes or the process grew by that
// much; the largest growth of resident memory seen.
inline qint64 FloodAndWatch(QTcpSocket* peer, const QByteArray& chunk, const TBufferedPeak& buffered,
                            qint64 ceiling, int ms)
{
    const qint64 before = ResidentBytes();
    qint64 peak = before;
    ProcessEventsUntil(
        [&] {
            Flood(peer, chunk);
            peak = std::max(peak, ResidentBytes());
            return buffered.Peak() > ceiling || peak - before > ceiling;
        },
        ms);
    return peak - before;
}
