#pragma once
#include "SpotServerCommands.h"
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TIPCClientZr;
class TTelnet;
class TZrIniFile;
class TZrNamedMutex;

// The spot server's program object (window-free): start-up and shut-down
// with the exchange files, the main settings copy, the three telnet
// connections, the channel to the main program and what its commands act
// on. Runs on the main thread; the telnet connections hand their lines on
// from their own threads through the seams below.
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
    // The contest modes as one snapshot (empty when none); any thread.
    std::shared_ptr<const QStringList> ContestModes() const;
    QString INIPath() const { return FINIPath; }
    // The folder of the spot filter files for the current INIPath.
    QString FilterFolder() const;
    TTelnet& Telnet(int connection) { return *FTelnets.at(size_t(connection - 1)); }
    TZrIniFile* MainIni() const { return FMainIni.get(); }

    // Runs one command from the main program and shows its error, if any.
    void HandleCommand(const QString& text);
    // Sends a reply line to the main program (any thread).
    void SendCommandToSpotPipe(const QString& text);

    // Seams the spot path fills (empty: nothing happens).
    // A telnet line that may be a spot, on the connection's TCP thread:
    // parse, filter and store it. Returns the probe frequency in Hz for the
    // skimmer status probe (then answered by the connection), else 0.
    std::function<uint64_t(int connection, bool skimmer, const QString& line)> OnTelnetSpotLine;
    // The filters are to be read from this folder.
    std::function<void(const QString& filterFolder)> OnReloadSpotFilters;
    // "SETUP" and the tray's Setup (the Spot Collector window).
    std::function<void()> OnShowSetup;
    // The main program closed its end: the program is to end.
    std::function<void()> OnCloseOwner;
    // The web cluster collector; empty keeps its settings only.
    void SetWebCluster(TWebClusterControl* control) { FWebCluster = control; }

    // Appends to Temp/Telnet<n>Str.tmp under the spot mutex (any thread).
    void AppendTelnetText(int connection, const QByteArray& text);
    // Reloads the band and mode tables from the log database the main
    // settings name; a failure is thrown and keeps the old tables.
    void LoadBandModeListsFromLog();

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
    class TSpotMutexLock;
    void DeleteExchangeFiles();

    QString FProgramPath;
    QString FDataFolder;
    QString FBaseName;
    bool FStarted = false;
    std::unique_ptr<TZrNamedMutex> FSpotMutex;
    std::array<std::unique_ptr<TTelnet>, 3> FTelnets;
    std::unique_ptr<TZrIniFile> FMainIni;
    std::unique_ptr<TIPCClientZr> FClient;
    std::unique_ptr<TStoredWebCluster> FStoredWebCluster;
    TWebClusterControl* FWebCluster = nullptr;
    TSpotServerCommands FCommands;
    mutable QMutex FStateLock;
    QString FMyCall;
    std::shared_ptr<const QStringList> FContestModes;
    std::atomic<bool> FContestMode{false};
    QString FINIPath = QStringLiteral(".");
};
