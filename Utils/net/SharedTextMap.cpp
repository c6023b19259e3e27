#include "SharedTextMap.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include <cstring>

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
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.size() > IPC_BLOCK_SIZE - 1)
        bytes.truncate(IPC_BLOCK_SIZE - 1);
    std::memcpy(FView, bytes.constData(), size_t(bytes.size()));
    FView[bytes.size()] = 0;
    FMutex->Release();
    return true;
}

bool TSharedTextMap::ReadText(QString& text, uint32_t waitMs, bool empty)
{
    if (!IsOpen() || !FMutex->Acquire(waitMs))
        return false;
    text = AnsiToString(reinterpret_cast<const char*>(FView), IPC_BLOCK_SIZE - 1);
    if (empty)
        FView[0] = 0;
    FMutex->Release();
    return true;
}

bool TSharedTextMap::Read(QString& text, uint32_t waitMs) { return ReadText(text, waitMs, false); }

bool TSharedTextMap::Take(QString& text, uint32_t waitMs) { return ReadText(text, waitMs, true); }
