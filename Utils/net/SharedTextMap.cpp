/*
 * Hands one short text at a time from program to program through a mapped block and a named mutex.
 * Write and ReadText touch the text only under the mutex and wake the sleepers once it is free
 * again. A waiting end takes ChangeMark first, reads next and then passes that mark to
 * WaitForChange, so a first word altered in between ends the sleep at once.
 */
#include "SharedTextMap.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The block is page-aligned: its first four bytes are a futex word.
uint32_t* firstWord(uint8_t* view) { return reinterpret_cast<uint32_t*>(view); }

void wakeWaiters(uint8_t* view)
{
    // The plain, not process-private, futex call reaches sleepers in other programs too, and
    // INT32_MAX wakes all of them.
    syscall(SYS_futex, firstWord(view), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}
}  // namespace

TSharedTextMap::TSharedTextMap(const QString& channelName)
{
    try {
        FMutex = CreateGlobalMutex(MutexName(channelName), false);
    } catch (const std::exception&) {
        FMutex.reset();  // IsOpen() is false: every read and write fails
    }
    OpenOrCreateMapFile(FMap, FView, MapName(channelName));
}

TSharedTextMap::~TSharedTextMap() = default;

bool TSharedTextMap::Write(const QString& text, uint32_t waitMs)
{
    if (!IsOpen() || !FMutex->Acquire(waitMs))
        return false;
    QByteArray bytes = StringToAnsi(text);
    const int nul = bytes.indexOf('\0');
    // A reader stops at the first zero, so nothing behind one is stored.
    if (nul >= 0)
        bytes.truncate(nul);
    // 300 bytes are cut to 255, which puts the closing zero at index 255, the block's last byte.
    if (bytes.size() > IPC_BLOCK_SIZE - 1)
        bytes.truncate(IPC_BLOCK_SIZE - 1);
    std::memcpy(FView, bytes.constData(), size_t(bytes.size()));
    FView[bytes.size()] = 0;
    FMutex->Release();
    wakeWaiters(FView);
    return true;
}

bool TSharedTextMap::ReadText(QString& text, uint32_t waitMs, bool empty)
{
    if (!IsOpen() || !FMutex->Acquire(waitMs))
        return false;
    text = AnsiToString(reinterpret_cast<const char*>(FView), IPC_BLOCK_SIZE - 1);
    // One zero byte is enough to mark the block empty; the old bytes behind it stay.
    if (empty)
        FView[0] = 0;
    FMutex->Release();
    if (empty)
        wakeWaiters(FView);
    return true;
}

bool TSharedTextMap::Read(QString& text, uint32_t waitMs) { return ReadText(text, waitMs, false); }

bool TSharedTextMap::Take(QString& text, uint32_t waitMs) { return ReadText(text, waitMs, true); }

uint32_t TSharedTextMap::ChangeMark() const
{
    return FView ? std::atomic_ref<uint32_t>(*firstWord(FView)).load(std::memory_order_acquire) : 0;
}

void TSharedTextMap::WaitForChange(uint32_t mark, int maxMs) const
{
    if (maxMs <= 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns.
    const timespec timeout{maxMs / 1000, long(maxMs % 1000) * 1000000L};
    if (!FView) {
        nanosleep(&timeout, nullptr);
        return;
    }
    // A shared futex on the mapped block: it returns at once when the word
    // no longer holds `mark`, at a wake or at the time-out.
    syscall(SYS_futex, firstWord(FView), FUTEX_WAIT, mark, &timeout, nullptr, 0);
}
