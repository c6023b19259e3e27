#pragma once
#include "ZrException.h"
#include <QRecursiveMutex>
#include <QString>
#include <exception>
#include <utility>
#include <vector>

// An object's own re-entrant lock that never shows a message while it is
// held: reports made inside are queued and shown by MSG (waiting, style 0)
// once the outermost holder lets go. So a worker thread that reports an
// error never keeps other threads, or the main thread that shows the box,
// waiting on the lock.
class TZrMonitor {
public:
    TZrMonitor() = default;
    TZrMonitor(const TZrMonitor&) = delete;
    TZrMonitor& operator=(const TZrMonitor&) = delete;

    void Enter();
    void Leave();
    // Queued until the outermost Leave; shown at once when not entered.
    void Report(const QString& text, const QString& caption);

    // Runs `body` under the lock. An exception it throws is reported as
    // text() + CR LF + the exception's message, captioned `caption`, after
    // the lock is released; the result then says false.
    template <class Body, class Text>
    bool Guard(const QString& caption, Text&& text, Body&& body);

private:
    QRecursiveMutex FLock;
    int FDepth = 0;
    std::vector<std::pair<QString, QString>> FPending;
};

class TZrMonitorLock {
public:
    explicit TZrMonitorLock(TZrMonitor& monitor) : FMonitor(monitor) { FMonitor.Enter(); }
    ~TZrMonitorLock() { FMonitor.Leave(); }
    TZrMonitorLock(const TZrMonitorLock&) = delete;
    TZrMonitorLock& operator=(const TZrMonitorLock&) = delete;

private:
    TZrMonitor& FMonitor;
};

template <class Body, class Text>
bool TZrMonitor::Guard(const QString& caption, Text&& text, Body&& body)
{
    TZrMonitorLock lock(*this);
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        Report(text() + QStringLiteral("\r\n") + ExceptionMessage(e), caption);
    }
    return false;
}
