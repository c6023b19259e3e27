/*
 * Keeps the one link to the CW server program: a command channel, a shared text map and the
 * passing of file descriptors. LoadCWServer brings the link up and DeinitCwServer takes it down;
 * with no link, commands are dropped and map reads and writes return false. Map calls work on
 * their own copy of the pointer taken under a lock, so they can run on the sender thread, while
 * the channel and the names have no lock.
 */
#include "CWServerLink.h"
#include "cwkey/CWServerCommands.h"
#include "Utils/core/ZrException.h"
#include "Utils/net/DescriptorPass.h"
#include "Utils/net/ExternalProgramChannel.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/net/SharedTextMap.h"
#include <QMutex>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {
struct TCWServerLinkState {
    QString ChannelName;
    QString ProgramPath;
    std::unique_ptr<TIPCServerZr> Channel;
    std::shared_ptr<TSharedTextMap> Map;
    QMutex MapLock;  // guards the Map pointer: the CW sender thread reads it
    std::atomic<uint32_t> MapWaitMs{TSharedTextMap::DefaultWaitMs};
    std::atomic<int64_t> ListenerWaitMs{10000};
    TBackEndFailureEvent OnFailure;  // main thread
};

// Never destroyed: a link left up by a fatal start must not be taken down
// after the application object is gone.
TCWServerLinkState& link()
{
    static auto* state = new TCWServerLinkState;
    return *state;
}

std::shared_ptr<TSharedTextMap> currentMap()
{
    TCWServerLinkState& s = link();
    // The lock is held only for the copy. The shared pointer then keeps the map alive through a
    // long wait, even if the link is taken down meanwhile.
    QMutexLocker lock(&s.MapLock);
    return s.Map;
}

}  // namespace

void CWServerReadEvent(TIPCCustomZr*, const QString& readStr)
{
    static const QString prefix = QStringLiteral("MESSAGE:");
    // Other texts are ignored. "MESSAGE:port busy" is reported as "CW server: port busy".
    if (readStr.startsWith(prefix))
        ReportBackEndFailure(link().OnFailure, TFailureKind::PeerReport,
                             QStringLiteral("CW server: ") + readStr.mid(prefix.size()));
}

QString LoadCWServer(const QString& programFolder, TBackEndFailureEvent onFailure)
{
    // An earlier link goes first, so a second call replaces it.
    DeinitCwServer();
    TCWServerLinkState& s = link();
    s.OnFailure = std::move(onFailure);
    s.ProgramPath = DrivenProgramPath(programFolder, QStringLiteral("Brantor"));
    QString error;
    try {
        s.ChannelName = ConnectToExternalProgram(s.ProgramPath, {}, s.Channel);
    } catch (const std::exception& e) {
        // A failed start still needs a channel name, as the map below is created under it either
        // way. The caller learns of the failure from the returned text, which is empty on success.
        s.ChannelName = IPCChannelName(s.ProgramPath);
        error = ExceptionMessage(e);
    }
    if (s.Channel)
        s.Channel->OnReadEvent = CWServerReadEvent;
    // Built before the lock is taken, so a sender waits only for the pointer to change.
    auto map = std::make_shared<TSharedTextMap>(s.ChannelName);
    QMutexLocker lock(&s.MapLock);
    s.Map = std::move(map);
    return error;
}

void DeinitCwServer()
{
    TCWServerLinkState& s = link();
    // Needs the path, so the strings are cleared last; an empty channel name then makes the
    // descriptor calls below return early.
    DisconnectExternalProgram(s.Channel, s.ProgramPath);
    {
        QMutexLocker lock(&s.MapLock);
        s.Map.reset();  // a sender still writing keeps its copy until it is done
    }
    s.ChannelName.clear();
    s.ProgramPath.clear();
}

void SendCommandToCWServer(const QString& command)
{
    if (TIPCServerZr* channel = link().Channel.get())
        channel->WriteString(command);
}

bool CWServerWriteToMapFile(const QString& s)
{
    const auto map = currentMap();
    return map && map->Write(s, link().MapWaitMs);
}

bool CWServerReadFromMapFile(QString& text)
{
    const auto map = currentMap();
    return map && map->Read(text, link().MapWaitMs);
}

uint32_t CWServerMapChangeMark()
{
    const auto map = currentMap();
    return map ? map->ChangeMark() : 0;
}

void CWServerWaitForMapChange(uint32_t mark, int maxMs)
{
    const auto map = currentMap();
    // Without a map the full time is slept, so a caller that loops on this does not spin.
    if (map)
        map->WaitForChange(mark, maxMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

void CWServerSetSpeed(int numberRadio, int dotLength, int dashLength, int dashDotDelay, int letterDelay)
{
    SendCommandToCWServer(CWServerSpeedCommand(numberRadio, dotLength, dashLength, dashDotDelay, letterDelay));
}

int CWServer_DuplicateHandle(int h, bool closeSourceHandle)
{
    const TCWServerLinkState& s = link();
    if (h < 0 || s.ChannelName.isEmpty())
        return -1;
    const int remote = SendDescriptorToPeer(s.ChannelName, s.ProgramPath, h, s.ListenerWaitMs);
    // The source is closed only after a successful transfer; on failure the caller still owns it.
    // The result is the descriptor's number in the other program, the one
    // CWServer_CloseDuplicateHandle expects.
    if (remote >= 0 && closeSourceHandle)
        ::close(h);
    return remote;
}

void CWServer_CloseDuplicateHandle(int h)
{
    const TCWServerLinkState& s = link();
    if (h < 0 || s.ChannelName.isEmpty())
        return;
    CloseDescriptorInPeer(s.ChannelName, s.ProgramPath, h, s.ListenerWaitMs);
}

TIPCServerZr* CWServerChannel() { return link().Channel.get(); }
QString CWServerChannelName() { return link().ChannelName; }
QString CWServerProgramPath() { return link().ProgramPath; }

void SetCWServerWaits(uint32_t mapMutexMs, int64_t listenerMs)
{
    link().MapWaitMs = mapMutexMs;
    link().ListenerWaitMs = listenerMs;
}
