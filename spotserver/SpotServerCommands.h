#pragma once
#include <QString>
#include <QStringList>

// The commands the main program sends to the spot server over the channel:
// a name, "=", then values one per line. TSpotServerCommands parses a
// command, checks its values and calls the matching action of its target;
// it shows nothing itself (the caller reports the error text it returns).

// The web cluster's part of the commands; the spot server passes them on to
// the web cluster collector.
class TWebClusterControl {
public:
    virtual ~TWebClusterControl() = default;
    virtual void SetUse(bool use) = 0;
    virtual void SetLoadOnce(bool loadOnce) = 0;
    virtual void SetTimeInterval(int minutes) = 0;
    virtual void Connect() = 0;     // "CONNECT_WWW"
    virtual void Disconnect() = 0;  // "DISCONNECT_WWW"
};

// What the commands act on. Connection numbers reach it only in 1 to 3.
class TSpotServerCommandTarget {
public:
    virtual ~TSpotServerCommandTarget() = default;
    virtual void SetINIPath(const QString& path) = 0;
    virtual void SetTelnetAutoLogin(int connection, bool value) = 0;
    virtual void SetTelnetLoginSuffix(int connection, const QString& value) = 0;
    virtual void SetTelnetSkimmer(int connection, bool value) = 0;
    virtual void ConnectTelnet(int connection, const QString& call) = 0;
    virtual void DisconnectTelnet(int connection) = 0;
    // Queues the line on the connection's client; false when it has none.
    virtual bool TelnetCmd(int connection, const QString& line) = 0;
    virtual TWebClusterControl& WebCluster() = 0;
    virtual void ShowSetup() = 0;                // "SETUP"
    virtual void ReloadGeneralSetupFile() = 0;   // under the spot mutex
    virtual void SetTimeZoneInfo() = 0;          // under the spot mutex
    virtual void ContestOn() = 0;                // under the spot mutex
    virtual void SetContestModes(const QStringList& modes) = 0;  // under the spot mutex
    virtual void ContestOff() = 0;               // under the spot mutex
    virtual void SetMyCall(const QString& call) = 0;
};

// The name (text before the first "=", or all of it) and the value lines.
struct TSpotServerCommand {
    QString Name;
    QStringList Values;
};
TSpotServerCommand SplitSpotServerCommand(const QString& text);

// "-1"/"0", any integer (0 false), "True"/"False".
bool ParseCommandBoolean(const QString& text, bool& value);

class TSpotServerCommands {
public:
    explicit TSpotServerCommands(TSpotServerCommandTarget& target) : FTarget(target) {}
    // Runs one command; returns the error message ("Wrong ...", shown
    // captioned "Error!"), empty when there is none. Unknown names are
    // ignored.
    QString Handle(const QString& text);

private:
    TSpotServerCommandTarget& FTarget;
};
