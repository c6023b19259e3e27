#pragma once
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TZrNamedMutex;
class QTimer;

// The channel between the main program and a program it drives. Each end
// writes one text at a time into a 256-byte shared block (guarded by a
// named mutex) and posts a registered message to the other end's hidden
// window; the receiving end reads the block on the thread that created it
// and raises OnReadEvent there.

constexpr int IPC_BLOCK_SIZE = 256;

// The channel name of a program: its full path with every "\" and ":"
// made "_".
QString IPCChannelName(const QString& programPath);

// A shared block of IPC_BLOCK_SIZE bytes: a file of the runtime folder
// (mode 0600, the user's own) mapped read-write. A block that no other end
// holds open starts empty, as a new mapping of the platform does.
class TIPCMapFile {
public:
    TIPCMapFile() = default;
    ~TIPCMapFile();
    TIPCMapFile(const TIPCMapFile&) = delete;
    TIPCMapFile& operator=(const TIPCMapFile&) = delete;
    bool IsOpen() const { return FFd >= 0; }
    uint8_t* View() const { return FView; }

private:
    friend bool OpenOrCreateMapFile(TIPCMapFile& mapFile, uint8_t*& view, const QString& name);
    int FFd = -1;
    uint8_t* FView = nullptr;
};

// Opens the named block, or creates it; then maps it. Reports "Can not open
// FileMapping!" or "Can not connest FileMapping!" (waiting) and gives false
// with `view` empty when that fails.
bool OpenOrCreateMapFile(TIPCMapFile& mapFile, uint8_t*& view, const QString& name);

class TIPCCustomZr;

class TSendCommandsThread : public TZrThread {
public:
    explicit TSendCommandsThread(TIPCCustomZr* owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    TIPCCustomZr* FOwner;
};

class TIPCCustomZr {
public:
    using TReadEvent = std::function<void(TIPCCustomZr* sender, const QString& readStr)>;
    using TNotifyEvent = std::function<void(TIPCCustomZr* sender)>;

    virtual ~TIPCCustomZr();
    TIPCCustomZr(const TIPCCustomZr&) = delete;
    TIPCCustomZr& operator=(const TIPCCustomZr&) = delete;

    // Queues a text; never waits for the other end. Texts travel as UTF-8
    // (ASCII commands are the same bytes as the ANSI form). A text longer
    // than the block is sent in pieces that the receiving end joins again.
    void WriteString(const QString& s);
    // Asks the other end's program to close (its OnCloseOwnerApp runs).
    void CloseRemoteApp();

    // Raised on the creating thread for each received text; may be empty
    // (the reply to an announcement when nothing waited).
    TReadEvent OnReadEvent;
    TNotifyEvent OnCloseOwnerApp;

    uint8_t* FileRead() const { return FFileRead; }
    uint8_t* FileWrite() const { return FFileWrite; }
    HWNDZr Handle() const { return FHandle; }
    HWNDZr RemoteHandle() const { return FRemoteHandle; }
    // Texts still waiting to be sent.
    int PendingCount() { return SendCommands.Count(); }

protected:
    TIPCCustomZr();
    void OpenChannel(const QString& channelName, bool serverEnd);
    // The hidden window's procedure: every message of FHandle comes here.
    virtual intptr_t WindowProc(uint32_t msg, intptr_t wParam, intptr_t lParam);

    TZrMessageWindow* FWindow = nullptr;
    HWNDZr FHandle = 0;
    std::atomic<HWNDZr> FRemoteHandle{0};
    TIPCMapFile FMapFileRead;
    uint8_t* FFileRead = nullptr;
    TIPCMapFile FMapFileWrite;
    uint8_t* FFileWrite = nullptr;
    std::unique_ptr<TZrNamedMutex> FReadFileMutex;
    std::unique_ptr<TZrNamedMutex> FWriteFileMutex;
    uint32_t FReadMessage = 0;
    uint32_t FWriteMessage = 0;
    TThreadsafeStringList SendCommands;
    std::unique_ptr<TSendCommandsThread> SendCommandsThread;
    // The sender thread sleeps on this while nothing is queued (a channel
    // that says nothing costs nothing); WriteString and the end wake it.
    std::mutex FSendLock;
    std::condition_variable FSendWake;

private:
    friend class TSendCommandsThread;
    void ReadStep();
    bool TryRead(uint32_t waitMs);
    void Deliver(const QByteArray& text, bool moreFollows);

    QByteArray FReadPieces;        // the pieces of a long text received so far
    bool FDroppingText = false;    // the text being received is too long: its pieces are dropped
    QTimer* FReadRetry = nullptr;  // retries a read whose mutex was busy
    int64_t FReadRetryStart = 0;
    std::shared_ptr<bool> FAlive;
};

// The main program's end, created before the driven program starts.
class TIPCServerZr : public TIPCCustomZr {
public:
    explicit TIPCServerZr(const QString& channelName);
    ~TIPCServerZr() override;

private:
    TIPCMapFile FMapFileForServerHandle;
    uint8_t* FFileForServerHandle = nullptr;
};

// The driven program's end: finds the server's window (waiting up to
// 3000 ms for it) and announces itself.
class TIPCClientZr : public TIPCCustomZr {
public:
    explicit TIPCClientZr(const QString& channelName);
};
