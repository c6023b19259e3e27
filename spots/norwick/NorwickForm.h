#pragma once
// The spot server control object: owner of the spot stores, the cluster
// text lists, the recolour queue and the three refresh events; it starts,
// pauses and frees the spot reader and sends Norwick its settings and the
// connect commands. Headless: windows register listeners with it, and the
// settings window (NorwickSettingsWindow.h) only shows and edits its
// settings.
#include "NorwickHooks.h"
#include "NorwickSettings.h"
#include "spots/store/SpotStore.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <map>
#include <memory>

class QMenu;
class TReadSpotThread;
namespace Volga {
class TVolgaTable;
}  // namespace Volga
class TZrIniFile;
class TZrNamedMutex;

enum TDoEvent { devRefresh = 0, devRefreshAlarmSpots = 1, devMyCallSpots = 2 };

struct TNorwickOptions {
    // The data folder ("/" at the end); empty: StationHooks().DataFolder,
    // else GetDataFolderPath().
    QString DataFolder;
    // The main settings file; null: StationHooks().MainIni.
    TZrIniFile* MainIni = nullptr;
    // The spot-file mutex; null: SpotServerMutex() of the spot-server link.
    TZrNamedMutex* SpotMutex = nullptr;
    // Where commands to Norwick go; empty: SendCommandToSpotServer.
    std::function<void(const QString& command)> SendCommand;
};

class TNorwickForm : public QObject {
public:
    explicit TNorwickForm(TNorwickOptions options = {}, QObject* parent = nullptr);  // FormCreate
    ~TNorwickForm() override;                                                         // FormDestroy

    TSpotsCall SpotsData{500};
    TSpotsCall AlarmSpotsData{100};
    TSpotsCall MyCallSpotsData{100};
    TThreadsafeStringList TelnetText{0}, Telnet2Text{0}, Telnet3Text{0};
    TThreadsafeStringList AnnounceText{0}, MessagesText{0};
    TThreadsafeStringList RecalcColorForCountries{0};
    // Index 1 to 4; 0 unused.
    std::array<TSpotSourceData, 5> SpotSourceData;
    QString SkimmerCall;
    int64_t SkimmerFreq = 0;
    // Tolerances (hertz) of the radio's distance from a spot.
    int64_t CWTuneValue = 300, PhoneTuneValue = 300, DigitalTuneValue = 300;

    QTimer ConnectTimer;       // 500 ms
    QTimer RefreshSpotsTimer;  // 60 s
    Volga::TVolgaTable& FavoriteSpotsTable() { return *FFavoriteSpotsTable; }

    // --- Operations ---
    // Any thread: a local spot through Norwick's queue file.
    void InsertToSpot(const QString& call, const QString& mode, uint8_t spotSource, const QString& info,
                      const QString& spotterCall, uint64_t freqHz);
    void DeleteFromSpots(const QString& call, uint64_t freqHz, TDateTime dateTimeSpot = 0);
    void DeleteFromAlarmSpots(const QString& call, uint64_t freqHz, TDateTime dateTimeSpot = 0);
    void DeleteBandSpots(const QString& band);
    void ClearSpots();
    void ClearAlarmSpots();
    // Any thread. Empty country: the whole queue becomes "*".
    void RecalcColorForSpots(const QString& country);
    // Any thread.
    void DoEvent(TDoEvent event);
    TZrEvent& Event(TDoEvent event) { return FEvents[size_t(event)]; }
    // True resumes the reader, false pauses it (waits up to 10 s for it).
    void SetShowSpotOnWindows(bool show);
    bool StopSpotsOnTX() const { return FStopSpotsOnTX; }
    void SetStopSpotsOnTX(bool value);
    bool LinkToViews() const { return FLinkToViews; }
    void SetLinkToViews(bool value);  // writes Norwick/LinkToViews
    void RequestToConnect();
    void CloseConnect();
    void InitSpotsData();
    void StatusBarWrite(const QString& text);
    void SendCommandToTelnet(const QString& text, int connection);
    void Connect(int source);
    void Disconnect(int source);
    std::unique_ptr<TZrIniFile> CreateMachineSetupFile() const;
    // Telnet text list of connection 1 to 3; null otherwise.
    TThreadsafeStringList* TelnetList(int n);

    // --- Window commands ---
    void ConnectTimerTimer();
    void RefreshSpotsTimerTimer();
    // "Connect/Reconnect" (after the window saved its settings).
    void Reconnect();
    // "Reload SpotServer": Norwick anew, then its settings and the connect.
    void ReloadSpotServer();
    // The skimmer menu (Norwick's reply with a screen position).
    void SetSkimmerSpot(const QString& call, int64_t freqHz);
    // Pops up SkimmerPopupMenu at the screen point, its first item
    // captioned with the call (the menu is made on first use).
    void ShowSkimmerMenu(const QString& call, int x, int y);
    void CallClick();
    void NameClick();
    void QTHMenuClick();
    // "Servers", "Scritps" (connection 1 to 3), web cluster "Setup".
    void EditTelnetServers(int connection);
    void EditTelnetScripts(int connection);
    void EditWebClusterSetup();

    // --- Listeners (main thread) ---
    int AddListener(TNorwickListener listener);
    void RemoveListener(int token);
    template <class F>
    void ForEachListener(F f)
    {
        const auto copy = FListeners;
        for (const auto& [token, listener] : copy)
            f(listener);
    }

    // The reader, null while none runs.
    TReadSpotThread* Reader() const { return FReader.get(); }
    const QString& DataFolder() const { return FDataFolder; }
    TZrNamedMutex* SpotMutex() const;
    void SendCommand(const QString& command);

private:
    void LoadFavoriteSpots();
    TZrIniFile* MainIni() const;

    TNorwickOptions FOptions;
    QString FDataFolder;
    std::array<TZrEvent, 3> FEvents{TZrEvent(true, false), TZrEvent(true, false), TZrEvent(true, false)};
    std::unique_ptr<TReadSpotThread> FReader;
    std::unique_ptr<Volga::TVolgaTable> FFavoriteSpotsTable;
    std::unique_ptr<QMenu> FSkimmerPopupMenu;
    std::map<int, TNorwickListener> FListeners;
    int FNextListener = 1;
    bool FStopSpotsOnTX = false;
    bool FLinkToViews = false;
};

// Deletes the exchange files of Temp/ (telnet texts, spot files) under the
// data folder.
void DeleteSpotExchangeFiles(const QString& dataFolder);
// The favourite spots table's fields: Call, Freq, Mode, Band, Visible.
void DesignFavoriteSpotsTable(Volga::TVolgaTable& table);
