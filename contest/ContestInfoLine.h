#pragma once
// The contest window's information line: country, zones and online-QSL
// services of the call being typed (InfoLabel), and in the status bar's
// panels 1 to 3 bearing and distance, coordinates, sun times and local
// time. Gathered by one worker thread at a time; while it runs, only the
// newest call typed waits and is served next.
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/Locator.h"
#include <QDateTime>
#include <QString>
#include <functional>

struct TCountryData;

struct TContestInfoTexts {
    QString Call, Info, AzDist, LatLon, SunsetSunRise;
};

// The five texts from what the thread gathered. `nowUtc` is the clock,
// `utcOffsetHours` the computer's offset from UTC in whole hours.
TContestInfoTexts BuildContestInfo(const QString& call, bool lotw, bool eqsl, bool hamlog, const TCountryData& country,
                                   const TCoordinate& home, const QDateTime& nowUtc, int utcOffsetHours);

// Test seams. Empty: the real clock and no observer.
struct TContestInfoHooks {
    std::function<QDateTime()> UtcNow;
    // Runs on the worker thread as it starts its work for a call.
    std::function<void(const QString& call)> ThreadStarted;
};
TContestInfoHooks& ContestInfoHooks();

class TContestMainThread : public TZrThread {
public:
    explicit TContestMainThread(const QString& call);
    QString FCall, FInfo, FAzDist, FLatLon, FSunetSunRise;

protected:
    void Execute() override;
};

// From the call field's change, for calls of three or more characters.
void StartContestInfo(const QString& call);
// The main window's stop sequence: the pending call is forgotten and a
// running thread is stopped and waited for.
void FreeContestMainThread();
// Main thread: the texts reach the contest window while its call field
// still holds exactly that call.
void ShowContestInfo(const TContestInfoTexts& texts);
// A thread is running (main thread).
bool ContestInfoRunning();
