#pragma once
// Handing an open descriptor (a serial port) from the main program to a
// program it drives, and taking it back. The driven program listens on a
// Unix socket of RuntimeFolder() named after the channel; the main program
// connects, makes sure the listener is a process of this user whose program
// file (/proc/<pid>/exe) is the expected path, and sends the descriptor
// with SCM_RIGHTS. The listener answers with the descriptor's number in its
// own process. Each request is one connection: a byte 'D' with the
// descriptor attached, or 'C' with a 32-bit number the listener received
// before; the answer is a 32-bit number (the new descriptor, 0 when
// closed, -1 when refused).
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class QSocketNotifier;

// The socket's path for a channel: RuntimeFolder() + "/fd-" + a digest of
// the channel name + ".sock" (a socket path has at most 107 bytes).
QString DescriptorSocketPath(const QString& channelName);

// Main program's side. From a worker thread a wait also ends when the
// thread is terminated.
// Sends fd to the listener of channelName whose program file is
// programPath, trying every 50 ms for up to waitMs. The number valid in the
// listener's process, or -1 when none answered in time, the listener is
// another program or user, or it refused. fd itself stays open.
int SendDescriptorToPeer(const QString& channelName, const QString& programPath, int fd, int64_t waitMs);
// Asks that listener to close a number it received; true when it did.
bool CloseDescriptorInPeer(const QString& channelName, const QString& programPath, int remoteFd,
                           int64_t waitMs);

// Driven program's side: listens on the channel's socket on the creating
// thread's event loop. Only connections of this user are served; only
// descriptors received here are ever closed on request.
class TDescriptorReceiver {
public:
    explicit TDescriptorReceiver(const QString& channelName);
    ~TDescriptorReceiver();  // closes every descriptor still held
    TDescriptorReceiver(const TDescriptorReceiver&) = delete;
    TDescriptorReceiver& operator=(const TDescriptorReceiver&) = delete;

    bool IsListening() const { return FListenFd >= 0; }
    // True while fd was received here and not closed since.
    bool Owns(int fd) const { return FReceived.count(fd) != 0; }
    // After a descriptor arrived; before one is closed on request.
    std::function<void(int fd)> OnReceived;
    std::function<void(int fd)> OnClosing;

private:
    void serve();
    QString FPath;
    int FListenFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::set<int> FReceived;
};
