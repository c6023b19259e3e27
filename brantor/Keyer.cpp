/*
 * Keys a line from its own thread, following the marks and spaces a TMorseSequencer makes of the
 * fed text. Start, Feed, Stop and Tune change the state under FLock and wake the thread, and Run
 * looks at that state afresh after each step. FGeneration rises with each start, stop, tune or
 * forgotten line, so a wait begun under an older number ends as stale. Lines and callbacks are
 * called with FLock released, so the state may have changed when they return.
 */
#include "Keyer.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// "Normal", "Normal+1", "Highest", "Critical" as nice values; never a
// real-time class.
int niceOfPriority(int priority)
{
    // A priority outside 0 to 3 takes the nearest end: 9 gives -10.
    static const int nice[] = {0, -1, -5, -10};
    return nice[std::clamp(priority, 0, 3)];
}
}  // namespace

TKeyer::TKeyer()
{
    FThread = std::thread([this] { Run(); });
}

TKeyer::~TKeyer()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Set under the lock so that the thread cannot miss it between its test and its wait. The
        // join keeps the members alive until Run has put the key up.
        FQuit = true;
    }
    FWake.notify_all();
    FThread.join();
}

// Replaces whatever was going on. The result is the number OnFinished later reports; a null line
// starts nothing.
uint64_t TKeyer::Start(std::shared_ptr<TKeyLine> line, const TKeyTiming& timing, int priority)
{
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FSequencer.Clear();
        FSequencer.SetTiming(timing);
        // Line errors are reported once per line, so only a different line gets a new report.
        if (FLine != line)
            FLineErrorReported = false;
        FLine = std::move(line);
        FTransmitting = FLine != nullptr;
        FTuning = false;
        FPriority = priority;
        // The first mark is due now, not after the space left over from the text before.
        FNextEdge = TClock::now();
        generation = ++FGeneration;
    }
    FWake.notify_all();
    return generation;
}

void TKeyer::SetTiming(const TKeyTiming& timing)
{
    std::lock_guard<std::mutex> lock(FLock);
    // No wake-up: the step being keyed keeps the times it was computed with.
    FSequencer.SetTiming(timing);
}

void TKeyer::Feed(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Text that comes after a stop is dropped, so it cannot leak into the next transmission.
        if (!FTransmitting)
            return;
        FSequencer.Feed(text);
    }
    FWake.notify_all();
}

bool TKeyer::WantsText() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FTransmitting && FSequencer.WantsText();
}

bool TKeyer::Transmitting() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FTransmitting;
}

void TKeyer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Returns without waiting for the key to go up; the thread does that once awake, for which
        // FLine stays set.
        FTransmitting = false;
        FTuning = false;
        FSequencer.Clear();
        ++FGeneration;
    }
    FWake.notify_all();
}

void TKeyer::Tune(std::shared_ptr<TKeyLine> line, bool on)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTransmitting = false;
        FSequencer.Clear();
        // Switching off leaves FLine in place, since the thread still needs it to put the key up.
        if (on) {
            if (FLine != line)
                FLineErrorReported = false;
            FLine = std::move(line);
        }
        FTuning = on && FLine;
        ++FGeneration;
    }
    FWake.notify_all();
}

void TKeyer::ForgetLine(const TKeyLine* line)
{
    std::unique_lock<std::mutex> lock(FLock);
    // A line the keyer no longer holds is no reason to disturb the transmission on another one.
    if (!line || FLine.get() != line)
        return;
    FTransmitting = FTuning = false;
    FSequencer.Clear();
    ++FGeneration;
    // Up before the port goes; the thread no longer keys it afterwards.
    if (FKeyDown)
        KeyLine(lock, false);
    FLine.reset();
    lock.unlock();
    FWake.notify_all();
}

// The lock is held on entry and again on return, but not in between, so callers must recheck the
// state afterwards. The local shared_ptr keeps the line alive should FLine be reset meanwhile.
void TKeyer::KeyLine(std::unique_lock<std::mutex>& lock, bool down)
{
    std::shared_ptr<TKeyLine> line = FLine;
    // Set before the call, so that ForgetLine sees a mark that is just being keyed.
    FKeyDown = down;
    if (!line)
        return;
    QString error;
    bool ok;
    {
        // The line's own call may wait a moment (a parallel port's claim).
        lock.unlock();
        ok = line->Key(down, error);
        lock.lock();
    }
    // The last test drops an error of a line that was replaced during the call.
    if (!ok && !FLineErrorReported && line == FLine) {
        FLineErrorReported = true;
        if (OnLineError) {
            lock.unlock();
            OnLineError(error);
            lock.lock();
        }
    }
}

// True only when the deadline passed undisturbed. Fed text also wakes the thread, but the
// condition sends it back to sleep, so a mark keeps its length.
bool TKeyer::WaitUntil(std::unique_lock<std::mutex>& lock, TClock::time_point deadline, uint64_t generation)
{
    FWake.wait_until(lock, deadline, [&] { return FQuit || FGeneration != generation; });
    return !FQuit && FGeneration == generation;
}

void TKeyer::ApplyPriority(int priority)
{
    if (priority == FAppliedPriority)
        return;
    // Stored before the attempt, so a refused priority is not tried again at each step. Linux
    // applies the nice value to the single thread named by gettid, hence the call from the keying
    // thread.
    FAppliedPriority = priority;
    if (setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceOfPriority(priority)) == 0 ||
        FPriorityErrorReported)
        return;
    FPriorityErrorReported = true;
    if (OnPriorityError)
        OnPriorityError(QStringLiteral("CW priority %1 is not allowed here (%2): keying at normal priority")
                            .arg(priority)
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// Hands over the planned time, not the moment the line really changed.
void TKeyer::edge(std::unique_lock<std::mutex>& lock, bool down, TClock::time_point due)
{
    if (!OnEdge)
        return;
    lock.unlock();
    OnEdge(down, due);
    lock.lock();
}

void TKeyer::Run()
{
    // Wake-ups as close to the deadline as the system gives.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::unique_lock<std::mutex> lock(FLock);
    while (!FQuit) {
        // Keying a line lets the lock go: the state is looked at again after it.
        if (FTuning) {
            if (!FKeyDown) {
                KeyLine(lock, true);
                continue;
            }
            // Read under the lock that the wait releases, so no change between here and the wait
            // is lost.
            const uint64_t generation = FGeneration;
            FWake.wait(lock, [&] { return FQuit || FGeneration != generation; });
            continue;
        }
        // The key is still down after tuning or a stop: it goes up before anything else is done.
        if (FKeyDown) {
            KeyLine(lock, false);
            continue;
        }
        if (!FTransmitting) {
            const uint64_t generation = FGeneration;
            FWake.wait(lock, [&] { return FQuit || FGeneration != generation; });
            continue;
        }
        if (FPriority != FAppliedPriority) {
            const int priority = FPriority;
            lock.unlock();
            ApplyPriority(priority);
            lock.lock();
            continue;
        }
        const bool hungryBefore = FSequencer.WantsText();
        const TMorseSequencer::TStep step = FSequencer.Next();
        // Raised only when this step made the sequencer hungry, not while it stays so.
        if (!hungryBefore && FSequencer.WantsText() && OnWantsText) {
            const uint64_t generation = FGeneration;
            lock.unlock();
            OnWantsText();
            lock.lock();
            if (generation != FGeneration)
                continue;  // stopped or started anew meanwhile: the step is of the old one
        }
        if (step.Kind == TMorseSequencer::TStep::None) {
            // Waiting for text: the next mark starts when it comes.
            const uint64_t generation = FGeneration;
            FWake.wait(lock, [&] { return FQuit || FGeneration != generation || !FSequencer.WantsText(); });
            continue;
        }
        if (step.Kind == TMorseSequencer::TStep::End) {
            // Cleared before the callback, so Transmitting() is already false in it. The
            // generation does not rise here and still equals what Start returned.
            FTransmitting = false;
            const uint64_t generation = FGeneration;
            if (OnFinished) {
                lock.unlock();
                OnFinished(generation);
                lock.lock();
            }
            continue;
        }
        // Marks follow the planned times, so small delays do not add up. With FNextEdge at 100 ms
        // and now 100.05 ms the start is still 100 ms; after a pause until 350 ms it is 349.8 ms.
        TClock::time_point start = std::max(FNextEdge, TClock::now() - std::chrono::microseconds(200));
        if (step.MarkNs > 0) {
            const uint64_t generation = FGeneration;
            if (!WaitUntil(lock, start, generation))
                continue;
            KeyLine(lock, true);
            edge(lock, true, start);
            // Counted from the planned start, so a slow keying call shortens this mark but does
            // not shift the next.
            const TClock::time_point up = start + std::chrono::nanoseconds(step.MarkNs);
            const bool whole = WaitUntil(lock, up, generation);  // stopped early: up at once
            KeyLine(lock, false);
            if (!whole)
                continue;
            edge(lock, false, up);
            start = up;
        }
        // The space is not waited out here: it only sets when the next mark may start. A mark of
        // 60 ms from 0 with a space of 60 ms gives 120 ms.
        FNextEdge = start + std::chrono::nanoseconds(step.SpaceNs);
    }
    // Reached with the key down when the keyer is destroyed while tuning.
    if (FKeyDown)
        KeyLine(lock, false);
}
