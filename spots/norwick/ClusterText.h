#pragma once
// The raw text of the three telnet connections that Norwick hands over in
// Temp/Telnet<n>Str.tmp: cut into lines for the telnet panes, with the
// announcements, propagation bulletins and talk messages picked out, the
// solar indices taken from the bulletins and the connections' host and
// port followed.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class TThreadsafeStringList;

// Lines kept per list after a reading.
constexpr int ClusterTextMaxLines = 50;

// The lists the reader fills; owned by the spot server control window.
struct TClusterTextLists {
    std::array<TThreadsafeStringList*, 3> Telnet{};  // connections 1 to 3
    TThreadsafeStringList* Announce = nullptr;
    TThreadsafeStringList* Messages = nullptr;
};

// Where the reader's results go. They run on the reader's thread; the owner
// passes them to the main thread. Empty: nothing happens.
struct TClusterTextHooks {
    // Host or port of connection n changed: the cluster window's caption.
    std::function<void(int n)> RefreshClusterWindowCaption;
    // The solar indices of a WWV or WCY bulletin, with the source text
    // "Telnet: " + host of the connection (set and shown by their owner).
    std::function<void(int sfi, int a, double k, const QString& sourceText)> SetSolarIndex;
    // A reading of connection n ended: the telnet panes.
    std::function<void(int n)> TextRead;
};

class TClusterTextReader {
public:
    TClusterTextReader(const TClusterTextLists& lists, TClusterTextHooks hooks = {});

    // Reads and deletes dataFolder + "Temp/Telnet" + n + "Str.tmp" (n 1 to
    // 3) and takes its bytes; nothing when it is missing or empty.
    void ReadTelnetText(int n, const QString& dataFolder);
    // Takes one text of connection n. Line terminators are BEL, LF and CR;
    // a run of them ends one line, at the start of a text too; bytes after
    // the last terminator are the unfinished line that the next text
    // continues. Byte b is the character b (no code page). A line keeps its
    // first TelnetMaxPartialLine characters, as Norwick's own side does: the
    // rest up to its line end is dropped.
    void ReadTelnetBytes(int n, const QByteArray& bytes);

    // One line of connection n: announcement, bulletin or talk message.
    void CheckForMessages(int n, const QString& line);

    // The unfinished flags are cleared (when the spot reader starts).
    void ResetUnfinished();
    bool Unfinished(int n) const;

    // The connection as last reported: host empty and port 0 when
    // disconnected.
    QString Host(int n) const;
    int32_t Port(int n) const;

private:
    void AddTelnetLine(int n, const QString& piece);
    void SetConnection(int n, const QString& host, int32_t port);

    TClusterTextLists FLists;
    TClusterTextHooks FHooks;
    std::array<bool, 3> FUnfinished{};
    mutable QMutex FConnectionLock;
    std::array<QString, 3> FHost;
    std::array<int32_t, 3> FPort{};
};
