#pragma once
// Topics: Brantor's keying thread: one transmission at a time on one
//         keying line, every edge at an absolute monotonic deadline; the
//         tune carrier.
#include "MorseSequencer.h"
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A keying line (a modem line of a serial port, a parallel-port pin).
// Key is called on the keying thread; false with `error` when the line
// could not be switched.
class TKeyLine {
public:
    virtual ~TKeyLine() = default;
    virtual bool Key(bool down, QString& error) = 0;
};

class TKeyer {
public:
    TKeyer();
    ~TKeyer();  // keys up and ends the thread
    TKeyer(const TKeyer&) = delete;
    TKeyer& operator=(const TKeyer&) = delete;

    // A transmission on `line` at that timing; the thread's nice value
    // follows the priority (0 normal .. 3 highest). A transmission that
    // runs is ended first. Gives the transmission's number, which
    // OnFinished carries.
    uint64_t Start(std::shared_ptr<TKeyLine> line, const TKeyTiming& timing, int priority);
    void SetTiming(const TKeyTiming& timing);
    // Text of the map (characters and codes).
    void Feed(const QString& text);
    // A transmission runs and has nothing waiting beyond what is keyed.
    bool WantsText() const;
    bool Transmitting() const;
    // Ends the transmission at once: key up, waiting text dropped.
    void Stop();
    // The tune carrier: key down on `line` until it is switched off (a
    // transmission is ended first).
    void Tune(std::shared_ptr<TKeyLine> line, bool on);
    // The line goes (its port closes): a transmission or tune on it ends.
    void ForgetLine(const TKeyLine* line);

    // On the keying thread: 0x14 was reached after the last mark; a line
    // could not be switched (once per line given to Start or Tune); the
    // priority could not be had (once).
    std::function<void(uint64_t transmission)> OnFinished;
    // On the keying thread: the text of a transmission ran out (the
    // character being keyed was the last one waiting), so WantsText holds
    // again until more is fed.
    std::function<void()> OnWantsText;
    std::function<void(const QString& error)> OnLineError;
    std::function<void(const QString& error)> OnPriorityError;
    // On the keying thread after each edge of a transmission: the deadline
    // it was keyed at (the ideal time of that edge; the measure of how late
    // it came is the caller's).
    std::function<void(bool down, std::chrono::steady_clock::time_point due)> OnEdge;

private:
    using TClock = std::chrono::steady_clock;
    void Run();
    void KeyLine(std::unique_lock<std::mutex>& lock, bool down);
    // False when the wait ended early: stopped, or a new start or tune
    // (the generation moved on from `generation`).
    bool WaitUntil(std::unique_lock<std::mutex>& lock, TClock::time_point deadline, uint64_t generation);
    void ApplyPriority(int priority);
    void edge(std::unique_lock<std::mutex>& lock, bool down, TClock::time_point due);

    mutable std::mutex FLock;
    std::condition_variable FWake;
    TMorseSequencer FSequencer;
    std::shared_ptr<TKeyLine> FLine;
    bool FTransmitting = false;
    bool FTuning = false;
    bool FKeyDown = false;
    bool FLineErrorReported = false;
    bool FPriorityErrorReported = false;
    int FPriority = 0;
    int FAppliedPriority = 0;
    uint64_t FGeneration = 0;  // changes at every start, stop and tune
    bool FQuit = false;
    TClock::time_point FNextEdge;
    std::thread FThread;
};
