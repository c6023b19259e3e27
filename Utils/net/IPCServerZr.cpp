#include "IPCServerZr.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Byte 255 of a block tells that the text in it is a piece of a longer
// one (1) or whole (0). A peer that knows nothing of it reads the pieces as
// separate texts, never more than the block.
constexpr int kMoreFlag = IPC_BLOCK_SIZE - 1;
constexpr int kWholeText = IPC_BLOCK_SIZE - 1;  // text bytes when the text ends in this block
constexpr int kPieceText = IPC_BLOCK_SIZE - 2;  // text bytes of a piece (its 0 before the flag)
constexpr uint32_t kWriteWaitMs = 1000;
constexpr uint32_t kReadWaitMs = 10000;
constexpr uint32_t kReadTryMs = 20;   // the main thread never waits longer for a busy mutex
constexpr int kReadRetryEveryMs = 50;
constexpr int kRenoticeMs = 1000;     // a text left in the block is announced again
constexpr int kIdleWaitMs = 1000;     // the longest sleep of an idle sender (it is woken for a text)
constexpr int kServerWaitMs = 3000;
constexpr qsizetype kMaxJoinedText = 1024 * 1024;

// Raises one of the channel's events: an exception of its handler is
// reported, never thrown into the event loop. The handler may have freed
// the channel, so nothing of it is used afterwards.
template <class Event>
void raiseEvent(Event&& event)
{
    try {
        event();
    } catch (const std::exception& e) {
        ReportObjectException("TIPCCustomZr", e);
    } catch (...) {
        ReportObjectException("TIPCCustomZr", EZrException(QStringLiteral("Unknown exception")));
    }
}

QString blockFileName(const QString& name)
{
    return RuntimeFolder() + QLatin1Char('/') + SafeObjectName(name) + QStringLiteral(".map");
}
}

QString IPCChannelName(const QString& programPath)
{
    QString s = programPath;
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    s.replace(QLatin1Char(':'), QLatin1Char('_'));
    return s;
}

TIPCMapFile::~TIPCMapFile()
{
    if (FView)
        munmap(FView, IPC_BLOCK_SIZE);
    if (FFd >= 0)
        ::close(FFd);  // drops the shared lock that marks the block as held
}

bool OpenOrCreateMapFile(TIPCMapFile& mapFile, uint8_t*& view, const QString& name)
{
    view = nullptr;
    const QByteArray path = QFile::encodeName(blockFileName(name));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        MSG(QStringLiteral("Can not open FileMapping!"), QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    if ((st.st_mode & 0777) != 0600)
        fchmod(fd, 0600);
    bool fresh = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        fresh = true;  // no other end holds it: it starts empty
    if (st.st_size < IPC_BLOCK_SIZE && ftruncate(fd, IPC_BLOCK_SIZE) != 0) {
        ::close(fd);
        MSG(QStringLiteral("Can not open FileMapping!"), QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    void* p = mmap(nullptr, IPC_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        MSG(QStringLiteral("Can not connest FileMapping!"), QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    if (fresh)
        memset(p, 0, IPC_BLOCK_SIZE);
    flock(fd, LOCK_SH);  // held for the block's life
    mapFile.FFd = fd;
    mapFile.FView = static_cast<uint8_t*>(p);
    view = mapFile.FView;
    return true;
}

// --- Common part ---------------------------------------------------------------

TIPCCustomZr::TIPCCustomZr() : FAlive(std::make_shared<bool>(true))
{
    FWindow = new TZrMessageWindow();
    FWindow->OnMessage = [this](uint32_t msg, intptr_t w, intptr_t l) { return WindowProc(msg, w, l); };
    FHandle = FWindow->Handle();
}

void TIPCCustomZr::OpenChannel(const QString& channelName, bool serverEnd)
{
    const QString readMutex = channelName + (serverEnd ? QStringLiteral(".ZrMutexRead") : QStringLiteral(".ZrMutexWrite"));
    const QString writeMutex = channelName + (serverEnd ? QStringLiteral(".ZrMutexWrite") : QStringLiteral(".ZrMutexRead"));
    FReadFileMutex = CreateGlobalMutex(readMutex, false);
    FWriteFileMutex = CreateGlobalMutex(writeMutex, false);
    FReadMessage = RegisterWindowMessageZr(channelName + (serverEnd ? QStringLiteral(".ZrReadMessage") : QStringLiteral(".ZrWriteMessage")));
    FWriteMessage = RegisterWindowMessageZr(channelName + (serverEnd ? QStringLiteral(".ZrWriteMessage") : QStringLiteral(".ZrReadMessage")));
    OpenOrCreateMapFile(FMapFileRead, FFileRead, channelName + (serverEnd ? QStringLiteral(".ZrReadMapFile") : QStringLiteral(".ZrWriteMapFile")));
    OpenOrCreateMapFile(FMapFileWrite, FFileWrite, channelName + (serverEnd ? QStringLiteral(".ZrWriteMapFile") : QStringLiteral(".ZrReadMapFile")));
}

TIPCCustomZr::~TIPCCustomZr()
{
    *FAlive = false;
    if (SendCommandsThread) {
        SendCommandsThread->Terminate();
        {
            std::lock_guard<std::mutex> lock(FSendLock);
        }
        FSendWake.notify_all();
        SendCommandsThread->wait();
        SendCommandsThread.reset();
    }
    // The window may be in the middle of its own event (a handler that
    // frees the channel): it stops listening now and goes when that is done.
    FWindow->OnMessage = nullptr;
    FWindow->ReleaseHandle();
    FWindow->deleteLater();
    FWindow = nullptr;
    if (FReadRetry) {
        FReadRetry->stop();
        FReadRetry->deleteLater();
        FReadRetry = nullptr;
    }
    // Blocks and mutexes close with their members (read before write).
}

void TIPCCustomZr::WriteString(const QString& s)
{
    SendCommands.Add(s);
    {
        std::lock_guard<std::mutex> lock(FSendLock);  // a sender about to sleep sees the text first
    }
    FSendWake.notify_all();
    if (FreeFinishedThread(SendCommandsThread)) {
        SendCommandsThread = std::make_unique<TSendCommandsThread>(this);
        SendCommandsThread->start();
    }
}

void TIPCCustomZr::CloseRemoteApp()
{
    PostMessageToHandle(FRemoteHandle, FWriteMessage, 2, static_cast<intptr_t>(FHandle));
}

intptr_t TIPCCustomZr::WindowProc(uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (msg != FReadMessage || FReadMessage == 0)
        return 0;
    switch (wParam) {
    case 1:
        FRemoteHandle = static_cast<HWNDZr>(lParam);
        PostMessageToHandle(FRemoteHandle, FWriteMessage, 0, 0);
        break;
    case 2:
        if (OnCloseOwnerApp)
            raiseEvent([this] { OnCloseOwnerApp(this); });  // may free this object
        break;
    default:
        if (OnReadEvent)
            ReadStep();
        break;
    }
    return 0;
}

void TIPCCustomZr::ReadStep()
{
    if (FReadRetry && FReadRetry->isActive())
        return;  // a read already waits for the mutex; it takes what is there
    if (TryRead(kReadTryMs))
        return;
    // The writer holds the mutex only to copy one text in; a mutex busy for
    // longer is waited for from the event loop, so the thread stays alive.
    if (!FReadRetry) {
        FReadRetry = new QTimer();
        FReadRetry->setInterval(kReadRetryEveryMs);
        QObject::connect(FReadRetry, &QTimer::timeout, [this] {
            if (!OnReadEvent) {
                FReadRetry->stop();  // without a handler the block is left as it is
                return;
            }
            std::weak_ptr<bool> alive = FAlive;
            if (TryRead(0)) {
                if (!alive.expired())
                    FReadRetry->stop();
                return;
            }
            QElapsedTimer now;
            now.start();
            if (now.msecsSinceReference() - FReadRetryStart >= kReadWaitMs) {
                FReadRetry->stop();
                if (OnReadEvent)  // as a timed-out read: empty; the text stays for the next notice
                    raiseEvent([this] { OnReadEvent(this, QString()); });
            }
        });
    }
    QElapsedTimer now;
    now.start();
    FReadRetryStart = now.msecsSinceReference();
    FReadRetry->start();
}

bool TIPCCustomZr::TryRead(uint32_t waitMs)
{
    if (!FFileRead) {
        Deliver(QByteArray(), false);
        return true;
    }
    if (!FReadFileMutex || !FReadFileMutex->Acquire(waitMs)) {
        if (FReadFileMutex)
            FReadFileMutex->Release();
        return false;
    }
    const char* p = reinterpret_cast<const char*>(FFileRead);
    const QByteArray text(p, static_cast<qsizetype>(strnlen(p, kWholeText)));
    const bool more = !text.isEmpty() && FFileRead[kMoreFlag] == 1;
    FFileRead[0] = 0;
    FFileRead[kMoreFlag] = 0;
    FReadFileMutex->Release();
    Deliver(text, more);
    return true;
}

void TIPCCustomZr::Deliver(const QByteArray& text, bool moreFollows)
{
    if (moreFollows) {
        if (!FDroppingText)
            FReadPieces += text;
        if (FReadPieces.size() > kMaxJoinedText) {
            // No command is this long: the whole text is dropped, up to its
            // last piece, rather than kept without end or cut short.
            FReadPieces.clear();
            FDroppingText = true;
        }
        return;
    }
    if (FDroppingText && !text.isEmpty()) {
        FDroppingText = false;
        return;
    }
    QByteArray whole = text;
    if (!text.isEmpty() && !FReadPieces.isEmpty()) {
        whole = FReadPieces + text;
        FReadPieces.clear();
    }
    if (OnReadEvent)
        raiseEvent([this, &whole] { OnReadEvent(this, Utf8OrAnsiToString(whole)); });
}

// --- Sender thread ----------------------------------------------------------

void TSendCommandsThread::Execute()
{
    TIPCCustomZr* o = FOwner;
    QByteArray rest;        // what is left of the text being sent
    bool sending = false;   // a text is taken from the queue (it may be empty)
    QElapsedTimer sinceNotice;
    sinceNotice.start();
    while (!Terminated()) {
        if (!sending) {
            if (o->SendCommands.Count() == 0) {
                std::unique_lock<std::mutex> lock(o->FSendLock);
                o->FSendWake.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs),
                                      [&] { return Terminated() || o->SendCommands.Count() != 0; });
                continue;
            }
            rest = o->SendCommands.GetString(0).toUtf8();
            sending = true;
        }
        uint8_t* block = o->FFileWrite;
        if (!block || block[0] != 0) {
            // The other end has not taken the last text yet. A notice that
            // was lost (a read that gave up, a window that came late) is
            // given again, so the channel cannot stall for good.
            if (block && sinceNotice.elapsed() >= kRenoticeMs) {
                PostMessageToHandle(o->FRemoteHandle, o->FWriteMessage, 0, 0);
                sinceNotice.restart();
            }
            msleep(1);
            continue;
        }
        if (o->FWriteFileMutex->Acquire(kWriteWaitMs)) {
            const bool more = rest.size() > kWholeText;
            const qsizetype n = more ? kPieceText : rest.size();
            std::copy_n(rest.constBegin(), n, reinterpret_cast<char*>(block));
            block[n] = 0;
            block[kMoreFlag] = more ? 1 : 0;
            rest.remove(0, n);
            if (!more) {
                o->SendCommands.Delete(0);
                sending = false;
            }
            if (o->FRemoteHandle != 0)
                PostMessageToHandle(o->FRemoteHandle, o->FWriteMessage, 0, 0);
            sinceNotice.restart();
        }
        o->FWriteFileMutex->Release();
    }
}

// --- Server end -------------------------------------------------------------

TIPCServerZr::TIPCServerZr(const QString& channelName)
{
    OpenChannel(channelName, true);
    if (OpenOrCreateMapFile(FMapFileForServerHandle, FFileForServerHandle, channelName + QStringLiteral(".ZrServerHandle"))) {
        const QByteArray text = QByteArray::number(FHandle);
        memset(FFileForServerHandle, 0, IPC_BLOCK_SIZE);
        memcpy(FFileForServerHandle, text.constData(), static_cast<size_t>(text.size()));
    }
}

TIPCServerZr::~TIPCServerZr()
{
    // The platform's block goes with its last holder; here the file stays,
    // so a handle that is no longer ours is taken out of it.
    if (FFileForServerHandle && QByteArray(reinterpret_cast<const char*>(FFileForServerHandle)) == QByteArray::number(FHandle))
        FFileForServerHandle[0] = 0;
}

// --- Client end -------------------------------------------------------------

TIPCClientZr::TIPCClientZr(const QString& channelName)
{
    OpenChannel(channelName, false);
    HWNDZr server = 0;
    {
        TIPCMapFile handleBlock;
        uint8_t* view = nullptr;
        if (OpenOrCreateMapFile(handleBlock, view, channelName + QStringLiteral(".ZrServerHandle"))) {
            QElapsedTimer clock;
            clock.start();
            for (;;) {
                const QByteArray text(reinterpret_cast<const char*>(view), static_cast<qsizetype>(strnlen(reinterpret_cast<const char*>(view), IPC_BLOCK_SIZE - 1)));
                bool ok = false;
                const uint32_t value = text.toUInt(&ok);
                // A handle left by a server that ended counts as none.
                if (ok && value != 0 && IsWindowZr(value)) {
                    server = value;
                    break;
                }
                if (clock.elapsed() >= kServerWaitMs)
                    break;
                WaitMilliseconds(100);
            }
        }
    }
    FRemoteHandle = server;
    if (server != 0)
        PostMessageToHandle(server, FWriteMessage, 1, static_cast<intptr_t>(FHandle));
    else
        MSG(QStringLiteral("Server Handle = 0!"), QStringLiteral("Error ") + channelName, MB_ICONERROR, true);
}
