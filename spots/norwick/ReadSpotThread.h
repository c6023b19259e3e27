#pragma once
// The spot reader: about once a second it drains Norwick's files under the
// spot-file mutex, rates and files every spot, answers skimmers, sends new
// spots out, and carries out the refresh events on the main thread. And
// the short-lived thread that queues one local spot the same way.
#include "ClusterText.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/Spot.h"
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

class TNorwickForm;
class TZrNamedMutex;

// Which stores a rated spot enters.
struct TSpotStoreDecision {
    bool Alarm = false;
    bool General = false;
    bool operator==(const TSpotStoreDecision&) const = default;
};
// Alarm store: alarmed, and not a dupe unless dupes are kept there.
// General store: a local spot (source 5) always; else, unless it is a dupe
// that is hidden there, by the source's spot type.
TSpotStoreDecision DecideSpotStores(bool alarmed, bool colored, bool dupe, uint8_t source, TGetSpotType spotType,
                                    bool hideDupeAlarmSpots, bool hideDupeGeneralSpots);

class TReadSpotThread : public TZrThread {
public:
    // Starts at once.
    explicit TReadSpotThread(TNorwickForm& owner);
    // Terminates and waits for the thread (running its pending main-thread
    // steps meanwhile).
    ~TReadSpotThread() override;

    // Main thread: waits until the reader idles, polling every 50 ms, at
    // most 10000 ms; true when it does.
    bool PauseGetSpots();
    void ResumeGetSpots() { FPaused = false; }
    bool IsPaused() const { return FIsPaused; }
    // Asks the thread to end and wakes it.
    void Stop();

    // Passes run so far (tests watch the reader with it), and how long the
    // last pass held the spot-file mutex, in microseconds.
    int PassCount() const { return FPassCount; }
    int64_t LastMutexHoldMicroseconds() const { return FMutexHoldUs; }
    TClusterTextReader& ClusterText() { return FClusterText; }

protected:
    void Execute() override;

private:
    // -1 after the time-out, else the lowest signalled event.
    int WaitForEvents(uint32_t ms);
    void RunEventStep(int event);
    void Pass();
    void RecolourStep();
    // Maps the record file, runs perRecord for each whole record (in
    // FSpot), then deletes it; false when there is no file.
    bool DrainRecordFile(const QString& path, const std::function<void()>& perRecord);
    void ReadSpotFile();
    void ReadMyCallFile();
    void ProcessSpot();
    void SendSpotOut(bool alarmed);
    void ReportPassError(const std::exception& e);

    TNorwickForm& FOwner;
    TClusterTextReader FClusterText;
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FIsPaused{false};
    std::atomic<int> FPassCount{0};
    std::atomic<int64_t> FMutexHoldUs{0};
    bool ResetStopScrollSpots = false;
    TSpot FSpot;  // the record being processed; its main-thread steps read it
    QMutex FWakeLock;
    QWaitCondition FWake;
    bool FWoken = false;
    std::array<int, 3> FWakerTokens{};
};

class TInsertToSpotThread : public TZrThread {
public:
    // An empty mode becomes the band plan's mode of the frequency. Start()
    // runs it; it deletes itself on the main thread when done.
    TInsertToSpotThread(TZrNamedMutex* spotMutex, const QString& dataFolder, const QString& call, uint8_t spotSource,
                        const QString& info, const QString& spotterCall, const QString& mode, uint64_t freqHz);
    // Makes and starts one (any thread).
    static void Run(TZrNamedMutex* spotMutex, const QString& dataFolder, const QString& call, uint8_t spotSource,
                    const QString& info, const QString& spotterCall, const QString& mode, uint64_t freqHz);
    // The record it would queue (without the user marks' look-up).
    TSpot MakeRecord() const;

protected:
    void Execute() override;

private:
    TZrNamedMutex* FSpotMutex;
    QString FDataFolder;
    QString Call, SpotMode, SpotterCall, SpotInfo;
    uint64_t SpotFreq;
    uint8_t SpotSource;
};

// The service-user marks of a spot from the reference database module;
// nothing without one.
void FillSpotUserMarks(TSpot& spot);

// A new spot to the TCI panoramas of both radios through NorwickHooks()
// (main thread).
void SendSpotToTCI(const QString& call, const QString& mode, uint64_t hertz, uint32_t status, const QString& comment);
