/*
 * Counts nested entries, so the last Leave moves the queued reports into a local list under the
 * lock and shows them after unlocking.
 */
#include "ZrMonitor.h"
#include "Utils_Msg.h"

void TZrMonitor::Enter()
{
    FLock.lock();
    ++FDepth;
}

void TZrMonitor::Leave()
{
    std::vector<std::pair<QString, QString>> reports;
    if (--FDepth == 0)
        reports.swap(FPending);
    FLock.unlock();
    for (const auto& [text, caption] : reports)
        MSG(text, caption, MB_OK, true);
}

void TZrMonitor::Report(const QString& text, const QString& caption)
{
    TZrMonitorLock lock(*this);
    FPending.emplace_back(text, caption);
}
