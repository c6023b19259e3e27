#pragma once
#include "SpotFilter.h"
#include "SpotLine.h"
#include "SpotServerCommands.h"
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TIPCClientZr;
class TSpotFiles;
class TTelnet;
class TZrIniFile;
struct TSpot;

// The spot server's program object (window-free): start-up and shut-down
// with the exchange files, the main settings copy, the three telnet
// connections, the channel to the main program and what its commands act
// on. Runs on the main thread. The connections parse, filter and store
// their spots on their own threads: each packet's spots are completed from
// one snapshot of SpotModes(), checked by Filters() and appended by
// SpotFiles() in one hold of the spot mutex.
class TSpotServer : public TSpotServerCommandTarget {
public:
    // `programPath`: the program file the names derive from (channel, spot
    // mutex); `dataFolder`: the main program's data folder.
    TSpotServer(const QString& programPath, const QString& dataFolder);
    ~TSpotServer() override;

    // The start-up steps (exchange files deleted under the spot mutex,
    // country files, settings, channel). `withChannel` false leaves the
    // channel out (tests of the object alone).
    void Start(bool withChannel = true);
    // The shut-down steps; also run by the destructor.
    void Stop();

    // The data folder, ending with "/".
    const QString& DataFolder() const { return FDataFolder; }
    // The base of the object names: the program path with "\" and ":" made "_".
    const QString& BaseName() const { return FBaseName; }
    QString MyCall() const;
    bool ContestMode() const { return FContestMode.load(); }
    QString INIPath() const { return FINIPath; }
    // The folder of the spot filter files for the current INIPath.
    QString FilterFolder() const;
    TTelnet& Telnet(int connection) { return *FTelnets.at(size_t(connection - 1)); }
    TZrIniFile* MainIni() const { return FMainIni.get(); }
    TSpotFilters& Filters() { return FFilters; }
    // The mode names and contest modes spot completion reads (any thread).
    const TSpotModesSource& SpotModes() const { return FSpotModes; }
    TSpotFiles& SpotFiles() { return *FSpotFiles; }

    // Runs one command from the main program and shows its error, if any.
    void HandleCommand(const QString& text);
    // Sends a reply line to the main program (any thread).
    void SendCommandToSpotPipe(const QString& text);

    // "SETUP" and the tray's Setup (the Spot Collector window).
    std::function<void()> OnShowSetup;
    // The main program closed its end: the program is to end.
    std::function<void()> OnCloseOwner;
    // The web cluster collector (it takes the settings kept so far); empty
    // keeps the settings only.
    void SetWebCluster(TWebClusterControl* control);

    // Reads the four filters from FilterFolder() (also after the Spot
    // Collector window saved them).
    void ReloadSpotFilters();
    // A web-cluster page's spots (source 4, no skimmer), stored under one
    // hold of the spot mutex.
    void StoreWWWClusterSpots(std::vector<TSpot>& spots, const TSpotClock& clock);

    // The command actions.
    void SetINIPath(const QString& path) override;
    void SetTelnetAutoLogin(int connection, bool value) override;
    void SetTelnetLoginSuffix(int connection, const QString& value) override;
    void SetTelnetSkimmer(int connection, bool value) override;
    void ConnectTelnet(int connection, const QString& call) override;
    void DisconnectTelnet(int connection) override;
    bool TelnetCmd(int connection, const QString& line) override;
    TWebClusterControl& WebCluster() override;
    void ShowSetup() override;
    void ReloadGeneralSetupFile() override;
    void SetTimeZoneInfo() override;
    void ContestOn() override;
    void SetContestModes(const QStringList& modes) override;
    void ContestOff() override;
    void SetMyCall(const QString& call) override;

private:
    class TStoredWebCluster;

    QString FProgramPath;
    QString FDataFolder;
    QString FBaseName;
    bool FStarted = false;
    TSpotFilters FFilters;
    TSpotModesSource FSpotModes;
    std::unique_ptr<TSpotFiles> FSpotFiles;
    std::array<std::unique_ptr<TTelnet>, 3> FTelnets;
    std::unique_ptr<TZrIniFile> FMainIni;
    std::unique_ptr<TIPCClientZr> FClient;
    std::unique_ptr<TStoredWebCluster> FStoredWebCluster;
    TWebClusterControl* FWebCluster = nullptr;
    TSpotServerCommands FCommands;
    std::atomic<bool> FContestMode{false};
    QString FINIPath = QStringLiteral(".");
};
