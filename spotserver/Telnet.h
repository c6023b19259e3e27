#pragma once
#include <QByteArray>
#include <QMutex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QTimer;
class TSpotModesSource;
class TTelnetConnectThread;
class TTelnetSocket;
struct TSpot;
struct TSpotClock;

// One telnet cluster connection of the spot server (connection 1, 2 or 3):
// tries the servers of its list, logs in, answers the login script, splits
// the received text into lines, answers the skimmer status probe and
// reports skimmer clicks. Connect and Disconnect run on the main thread;
// received text is parsed on the TCP client's thread, one packet at a time.

enum TTelnetState { tsClosed, tsConnect, tsConnected, tsDisconnect };

struct TScript {
    QByteArray Prompt;
    QByteArray Answer;
};
using TScripts = std::vector<TScript>;

// The waits of a connection, in ms; tests shorten them.
struct TTelnetIntervals {
    uint32_t ConnectPoll = 50;         // the server loop checks the state this often
    uint32_t ConnectTimeout = 30000;   // one server may take this long to connect
    uint32_t RetryList = 60000;        // after the whole list failed
    uint32_t Reconnect = 1000;         // after a live connection dropped
    uint32_t RecvTimeout = 300000;     // no data for this long ends the connection
};

// What lies under the mouse: the window class name and the screen position.
struct TWindowUnderCursor {
    QString ClassName;
    QPoint Pos;
};

// The longest unfinished line kept for the next packet; the rest of a
// longer line, up to its LF, is dropped.
constexpr int TelnetMaxPartialLine = 4096;

// The text after "SKIMMER:" for a cluster line, or empty when the line is
// no skimmer notice (or its frequency cannot be read).
QString SkimmerNoticeText(const QString& line, const TWindowUnderCursor& window);
// Removes BEL and CR and decodes HTML character references.
QString CleanTelnetText(const QString& text);

class TTelnet {
public:
    explicit TTelnet(int connectType);
    ~TTelnet();
    TTelnet(const TTelnet&) = delete;
    TTelnet& operator=(const TTelnet&) = delete;

    void Connect();
    void Disconnect();
    // Queues text + CR LF on the TCP client; false when there is none. A
    // client still starting or already ending drops the text silently.
    bool SendLine(const QByteArray& text);

    int ConnectType() const { return FConnectType; }
    TTelnetState TelnetState() const { return FTelnetState.load(); }
    bool ReconnectPending() const;
    int ReconnectInterval() const;

    // The data folder (ends with "/"); the server list and script are read
    // from its DATA/ folder.
    QString DataFolder;
    QString ConnectCall;
    bool AutoLogin = false;
    QString LoginSuffix;
    std::atomic<bool> Skimmer{false};
    TTelnetIntervals Intervals;

    // Bytes for the connection's text file (any thread): the received text
    // as it came, and the status lines, each followed by LF.
    std::function<void(const QByteArray& text)> OnText;
    // The mode names and contest modes the packet's lines are completed
    // with, one snapshot per packet; null: none.
    const TSpotModesSource* SpotModes = nullptr;
    // The spots of one packet, SpotSource and Skimmer set, with the
    // packet's reading of the clock (TCP thread). The skimmer status probe
    // is answered here and is not among them.
    std::function<void(const std::vector<TSpot>& spots, const TSpotClock& clock)> OnSpots;
    // A skimmer click notice, the text after "SKIMMER:" (main thread).
    std::function<void(const QString& notice)> OnSkimmerNotice;
    // The window under the mouse; empty (the default) counts as class
    // "none", which gives the tag "1".
    std::function<TWindowUnderCursor()> WindowUnderCursor;

    // For the connect thread and the TCP client's events.
    void Log(const QString& line);

private:
    friend class TTelnetConnectThread;
    void InitScript();
    void RunScript(const QByteArray& text, std::vector<bool>& answered);
    void DataAvailable(TTelnetSocket* sock, const QByteArray& bytes);
    void ConnectSynch(TTelnetSocket* sock);
    void DisconnectNotice(uint64_t generation);
    void ListExhausted();
    void StartReconnect(uint32_t ms);
    std::shared_ptr<TTelnetSocket> NewSocket(const QString& host, const QString& port);
    std::shared_ptr<TTelnetSocket> CurrentSocket();
    void SetSocket(std::shared_ptr<TTelnetSocket> sock);
    void CheckForSkimmer(const QString& line);
    QStringList ReadServerList(bool& failed);

    const int FConnectType;
    std::atomic<TTelnetState> FTelnetState{tsClosed};
    QObject* FContext = nullptr;   // main-thread target of queued notices
    QTimer* FReconnectTimer = nullptr;
    std::unique_ptr<TTelnetConnectThread> FConnectThread;
    QMutex FSockLock;
    std::shared_ptr<TTelnetSocket> FSock;
    std::atomic<uint64_t> FGeneration{0};  // numbers the TCP clients
    std::atomic<uint64_t> FLiveGeneration{0};  // the client that connected, 0 none
    QString FLiveHost;
    TScripts FScripts;
    // Unfinished last line; only the TCP thread touches these while a
    // client runs.
    QString FLastReceiveStr;
    bool FDroppingLine = false;
};
