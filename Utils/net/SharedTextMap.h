#pragma once
#include "IPCServerZr.h"
#include <QString>
#include <cstdint>
#include <memory>

class TZrNamedMutex;

// One zero-terminated ANSI text of at most 255 characters in a 256-byte
// shared block named after a channel (channel + ".CWMap"), guarded by the
// global mutex channel + ".Mutex". Both programs open it by the same name,
// so either end may be first. A read or write that does not get the mutex
// within the wait fails and says so: the caller keeps its text and tries
// again, so nothing is lost or written over unseen.
class TSharedTextMap {
public:
    static constexpr uint32_t DefaultWaitMs = 10000;

    // Opens the mutex and the block (the block's own failures are shown as
    // "Can not open FileMapping!" / "Can not connest FileMapping!").
    explicit TSharedTextMap(const QString& channelName);
    ~TSharedTextMap();
    TSharedTextMap(const TSharedTextMap&) = delete;
    TSharedTextMap& operator=(const TSharedTextMap&) = delete;

    bool IsOpen() const { return FView != nullptr && FMutex; }
    // Writes text (cut to 255 characters) with its terminating zero. False
    // when the block is not open or the mutex was not had within waitMs.
    bool Write(const QString& text, uint32_t waitMs = DefaultWaitMs);
    // The text at the start of the block; false (text untouched) when the
    // block is not open or the mutex was not had within waitMs. An empty
    // text with true means the block is empty.
    bool Read(QString& text, uint32_t waitMs = DefaultWaitMs);
    // Read, and a text that is there emptied under the same hold, so the
    // reader that takes it is the only one and the writer sees it taken.
    bool Take(QString& text, uint32_t waitMs = DefaultWaitMs);
    // Waiting for the other end without polling: ChangeMark is the block's
    // first four bytes, seen without the mutex; WaitForChange sleeps while
    // they still hold `mark`, at most maxMs (every Write and Take, in either
    // program, wakes the sleepers). What changed is read under the mutex.
    uint32_t ChangeMark() const;
    void WaitForChange(uint32_t mark, int maxMs) const;

    static QString MapName(const QString& channelName) { return channelName + QStringLiteral(".CWMap"); }
    static QString MutexName(const QString& channelName) { return channelName + QStringLiteral(".Mutex"); }

private:
    bool ReadText(QString& text, uint32_t waitMs, bool empty);
    std::unique_ptr<TZrNamedMutex> FMutex;
    TIPCMapFile FMap;
    uint8_t* FView = nullptr;
};
