#pragma once
#include "SpotLine.h"
#include "SpotServerCommands.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/core/Utils_Thread.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;
class TSpotServer;
class TZrIniFile;
struct TSpot;

// The web cluster (spot source 4): one page fetched on a worker thread,
// cut between two markers into fixed-column lines, parsed and stored on the
// main thread. Topics: the cluster files (shared with Kavro3's setup
// window), the pure page rules, the fetch thread and the collector.

// --- Cluster files -----------------------------------------------------------
// WWWClusterSetup/ClusterName of the main settings file when it is missing.
// No file of that name ships, so a fresh install fetches nothing until the
// operator sets a cluster up.
QString DefaultWWWClusterName();
// The name of the selected cluster (the default when the key is missing).
QString SelectedWWWClusterName(const TZrIniFile& mainIni);

// A cluster file's keys (section with the empty name).
struct TWWWClusterSetup {
    QString Address;
    QString ParseBegin;
    QString ParseEnd;
    TWWWClusterColumns Columns;
};
// The values the collector uses for keys a file does not hold.
TWWWClusterSetup DefaultWWWClusterSetup();
TWWWClusterSetup ReadWWWClusterSetup(const TZrIniFile& file);
void WriteWWWClusterSetup(TZrIniFile& file, const TWWWClusterSetup& setup);
// data folder + "DATA/WWWClusterSetup/"
QString WWWClusterFolder(const QString& dataFolder);
// The cluster's file, or empty when the name would leave the folder.
QString WWWClusterSetupPath(const QString& dataFolder, const QString& name);

// --- Page rules (pure) -------------------------------------------------------
// The lines between the first `parseBegin` and the first `parseEnd` of the
// page, tags removed (a "<" without a ">" after it removes the rest) and
// entities decoded. False when the page has no `parseBegin`; a missing
// `parseEnd`, or one before `parseBegin`, gives no lines.
bool CutWWWClusterPage(const QString& page, const QString& parseBegin, const QString& parseEnd, QStringList& lines);
// Lines longer than this many characters are parsed.
constexpr int WWWClusterShortLineLength = 60;
// The spots of the page's lines: source 4, no skimmer; lines that do not
// parse are skipped.
std::vector<TSpot> ParseWWWClusterLines(const QStringList& lines, const TWWWClusterColumns& columns,
                                        const TSpotModes& modes, const TSpotClock& clock);
// Only http and https pages are fetched.
bool IsWebClusterAddress(const QString& address);

// --- Fetch thread ----------------------------------------------------------------
// Fetches one page into `target` (converted from 8-bit); a failure, a break,
// a body over `maxDownload` or an address other than http(s) leaves it empty.
class TWWWThread : public TZrThread {
public:
    TWWWThread(const QString& address, TThreadsafeString& target, bool showError, uint32_t deadlineMs,
               int64_t maxDownload);
    const QString FAddress;
    std::atomic<bool> DoBreakReceive{false};

protected:
    void Execute() override;

private:
    TThreadsafeString& FTarget;
    const bool FShowError;
    const uint32_t FDeadlineMs;
    const int64_t FMaxDownload;
};

// --- Collector ---------------------------------------------------------------------
struct TWebClusterIntervals {
    int FirstPollMs = 100;       // after CONNECT_WWW and after a fetch started
    int PollMs = 1000;           // while the fetch runs
    int MaxPolls = 29;           // polls above this give up
    int64_t MinuteMs = 60000;    // one minute of TimeInterval
    uint32_t FetchDeadlineMs = 35000;        // the whole request
    int64_t MaxDownload = 4 * 1024 * 1024;   // bytes of one page
};

// The web cluster collector of the spot server, on the main thread.
class TWebClusterCollector : public QObject, public TWebClusterControl {
public:
    explicit TWebClusterCollector(TSpotServer& server, TWebClusterIntervals intervals = {});
    ~TWebClusterCollector() override;

    void SetUse(bool use) override { FUse = use; }
    void SetLoadOnce(bool loadOnce) override { FLoadOnce = loadOnce; }
    void SetTimeInterval(int minutes) override { FTimeInterval = minutes; }
    void Connect() override { RestartWWWClusterTimer(); }
    void Disconnect() override;

    void RestartWWWClusterTimer();
    // Timer off; a running fetch is broken off and waited for.
    void StopWWWCluster();
    // The normal end of a cycle: the next one in TimeInterval minutes when
    // Use is on and LoadOnce off.
    void ResetWWWCluster();
    void WWWClusterTimerTimer();

    // The "WWWSpotCount:" lines; empty: the server's channel.
    std::function<void(const QString&)> OnStatusLine;

    bool TimerActive() const;
    int TimerInterval() const;
    bool Fetching() const { return FThread != nullptr; }
    int PollCounter() const { return FPollCounter; }

private:
    void Status(const QString& text, const QString& name);

    TSpotServer& FServer;
    TWebClusterIntervals FIntervals;
    QTimer* FTimer;
    TWWWThread* FThread = nullptr;
    TThreadsafeString FFetched;
    int FPollCounter = 0;
    bool FUse = false;
    bool FLoadOnce = false;
    int FTimeInterval = 0;
};
