/*
 * Ties the parts of the spot server together and runs them between Start and Stop. Text and spots
 * from the three telnet connections go through callbacks into the spot files, which are given the
 * filters; commands from the owner's channel go through HandleCommand to FCommands. Notices to the
 * owner leave through SendCommandToSpotPipe on the main thread. The methods that read the main ini
 * or change the contest state hold the file lock, and those that read the ini need Start to have
 * run, since the object exists only until Stop.
 */
#include "SpotServer.h"
#include "SpotFiles.h"
#include "Telnet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QDir>

namespace {

// An empty folder comes out as a lone slash, so callers must rule that out first, as SetINIPath
// does for the path that FilterFolder uses.
QString WithSlash(const QString& folder)
{
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

}  // namespace

// Keeps the web-cluster settings until the collector exists.
class TSpotServer::TStoredWebCluster : public TWebClusterControl {
public:
    void SetUse(bool v) override { Use = v; }
    void SetLoadOnce(bool v) override { LoadOnce = v; }
    void SetTimeInterval(int m) override { Minutes = m; }
    void Connect() override {}
    void Disconnect() override {}
    bool Use = false, LoadOnce = false;
    int Minutes = 0;
};

// FSpotFiles is built from FDataFolder and FBaseName, so the class must declare those two before
// it: members are initialised in order of declaration.
TSpotServer::TSpotServer(const QString& programPath, const QString& dataFolder)
    : FProgramPath(programPath), FDataFolder(WithSlash(dataFolder)), FBaseName(IPCChannelName(programPath)),
      FSpotFiles(std::make_unique<TSpotFiles>(FDataFolder, FBaseName + QStringLiteral(".Mutex"), &FFilters)),
      FStoredWebCluster(std::make_unique<TStoredWebCluster>()), FCommands(*this)
{
}

TSpotServer::~TSpotServer() { Stop(); }

// A second call does nothing until Stop has run. Without the channel, texts for the owner are
// dropped in SendCommandToSpotPipe.
void TSpotServer::Start(bool withChannel)
{
    if (FStarted)
        return;
    FStarted = true;
    for (int n = 1; n <= 3; ++n) {
        auto t = std::make_unique<TTelnet>(n);
        t->DataFolder = FDataFolder;
        // The connections share this one source, so a change of the contest modes reaches all
        // three.
        t->SpotModes = &FSpotModes;
        const QString textFile = FSpotFiles->TelnetFile(n);
        t->OnText = [this, textFile](const QByteArray& text) { FSpotFiles->AppendTextToFileLocked(textFile, text); };
        t->OnSpots = [this](const std::vector<TSpot>& spots, const TSpotClock& clock) {
            FSpotFiles->StoreAcceptedSpots(spots, &clock);
        };
        t->OnSkimmerNotice = [this](const QString& notice) { SendCommandToSpotPipe(QStringLiteral("SKIMMER:") + notice); };
        FTelnets[size_t(n - 1)] = std::move(t);
    }
    QDir().mkpath(FDataFolder + QStringLiteral("Temp"));
    {
        TSpotFiles::TLock lock(*FSpotFiles);
        FSpotFiles->DeleteExchangeFiles();
        // The country files are the main program's, in the data folder (the
        // program folder has none on this system).
        try {
            LoadCountryFiles(FDataFolder + QStringLiteral("CountryData/"));
        } catch (const std::exception&) {
            MSG(QStringLiteral("Norwick: Error not load country data file!"), QStringLiteral("Error!"));
        }
        FMainIni = std::make_unique<TZrIniFile>(FDataFolder + QStringLiteral("INI/kavro.ini"));
        FMainIni->SaveWhenExit = false;
        ReadTimeSetup(*FMainIni);
        FSpotFiles->SetCapBytes(ReadSpotFileCapBytes(*FMainIni));
    }
    if (withChannel) {
        // Created last, because a command may use the connections and FMainIni, which must exist
        // by then.
        FClient = std::make_unique<TIPCClientZr>(FBaseName);
        FClient->OnReadEvent = [this](TIPCCustomZr*, const QString& text) { HandleCommand(text); };
        FClient->OnCloseOwnerApp = [this](TIPCCustomZr* sender) {
            sender->OnReadEvent = nullptr;  // no further command is handled
            if (OnCloseOwner)
                OnCloseOwner();
        };
    }
}

// The order matters: the channel goes first so that no command reaches parts that are being taken
// down, then the web cluster and the connections, whose callbacks write through FSpotFiles, and
// only then the exchange files and the ini. Start can be called again afterwards.
void TSpotServer::Stop()
{
    if (!FStarted)
        return;
    FStarted = false;
    FClient.reset();
    if (FWebCluster)
        FWebCluster->Disconnect();
    for (auto& t : FTelnets)
        t.reset();
    {
        TSpotFiles::TLock lock(*FSpotFiles);
        // The files are left alone if the lock could not be obtained.
        if (lock.Held())
            FSpotFiles->DeleteExchangeFiles();
    }
    FMainIni.reset();
    ClearCountryTables();
}

void TSpotServer::ReloadSpotFilters() { FFilters.ReloadSpotFilters(FilterFolder()); }

void TSpotServer::StoreWWWClusterSpots(std::vector<TSpot>& spots, const TSpotClock& clock)
{
    // Source 4 must be set before storing, as that number stands for the web cluster's filter.
    for (TSpot& spot : spots) {
        spot.SpotSource = 4;
        spot.Skimmer = false;
    }
    TSpotFiles::TLock lock(*FSpotFiles);
    FSpotFiles->StoreAcceptedSpots(spots, &clock);
}

// An error text and a std::exception both end here as a report, so a failed command does not break
// out of the channel's read event.
void TSpotServer::HandleCommand(const QString& text)
{
    try {
        const QString error = FCommands.Handle(text);
        if (!error.isEmpty())
            MSG(error, QStringLiteral("Error!"));
    } catch (const std::exception& e) {
        ReportObjectException("TSpotServer", e);
    }
}

void TSpotServer::SendCommandToSpotPipe(const QString& text)
{
    // A call from another thread queues itself with its own copy of the text, so FClient is
    // written to on the main thread only.
    if (!IsMainThread()) {
        QueueAsyncCall([this, text](const QVariantList&) { SendCommandToSpotPipe(text); }, {}, true);
        return;
    }
    if (FClient)
        FClient->WriteString(text);
}

QString TSpotServer::MyCall() const { return FSpotFiles->MyCall(); }

QString TSpotServer::FilterFolder() const
{
    if (FINIPath.isEmpty())
        return FDataFolder + QStringLiteral("INI/SpotServer/");
    return WithSlash(ConfineToFolder(FDataFolder + QStringLiteral("INI"), FINIPath)) + QStringLiteral("SpotServer/");
}

// The folder comes from the other program: one that would leave INI/ is
// refused, so the filters are never read from elsewhere.
void TSpotServer::SetINIPath(const QString& path)
{
    if (!path.isEmpty() && ConfineToFolder(FDataFolder + QStringLiteral("INI"), path).isEmpty()) {
        MSG(QStringLiteral("Wrong INIPATH! (Values[0])"), QStringLiteral("Error!"));
        return;
    }
    // An unchanged path ends here without reading anything; files edited in the same folder need a
    // call of ReloadSpotFilters.
    if (path == FINIPath)
        return;
    FINIPath = path;
    ReloadSpotFilters();
}

void TSpotServer::SetTelnetAutoLogin(int connection, bool value) { Telnet(connection).AutoLogin = value; }
void TSpotServer::SetTelnetLoginSuffix(int connection, const QString& value) { Telnet(connection).LoginSuffix = value; }
void TSpotServer::SetTelnetSkimmer(int connection, bool value) { Telnet(connection).Skimmer = value; }

void TSpotServer::ConnectTelnet(int connection, const QString& call)
{
    Telnet(connection).ConnectCall = call;
    Telnet(connection).Connect();
}

void TSpotServer::DisconnectTelnet(int connection) { Telnet(connection).Disconnect(); }

bool TSpotServer::TelnetCmd(int connection, const QString& line) { return Telnet(connection).SendLine(StringToAnsi(line)); }

// Settings received before the control existed are handed over here. Null switches back to the
// stored object, and must be passed if the control goes away first, because Stop and WebCluster
// use the pointer.
void TSpotServer::SetWebCluster(TWebClusterControl* control)
{
    FWebCluster = control;
    if (control) {
        control->SetUse(FStoredWebCluster->Use);
        control->SetLoadOnce(FStoredWebCluster->LoadOnce);
        control->SetTimeInterval(FStoredWebCluster->Minutes);
    }
}

// There is always an object to call; on the stored one Connect and Disconnect do nothing.
TWebClusterControl& TSpotServer::WebCluster() { return FWebCluster ? *FWebCluster : *FStoredWebCluster; }

void TSpotServer::ShowSetup()
{
    if (OnShowSetup)
        OnShowSetup();
}

void TSpotServer::ReloadGeneralSetupFile()
{
    TSpotFiles::TLock lock(*FSpotFiles);
    // The ini is read again first, because the size cap and the band and mode tables are loaded
    // with it.
    FMainIni->ReloadIniFile();
    FSpotFiles->SetCapBytes(ReadSpotFileCapBytes(*FMainIni));
    // The tables are built aside and swapped in whole; a failed open or
    // query throws before that and keeps the old ones (and mode names).
    LoadBandModeListsFromLog(*FMainIni, FDataFolder);
    // Must follow the table load, since the names are taken from the tables just swapped in.
    FSpotModes.ReloadModeNames();
}

void TSpotServer::SetTimeZoneInfo()
{
    TSpotFiles::TLock lock(*FSpotFiles);
    ReadTimeSetup(*FMainIni);
}

// Sets only the flag; the modes come separately through SetContestModes.
void TSpotServer::ContestOn()
{
    TSpotFiles::TLock lock(*FSpotFiles);
    FContestMode = true;
}

void TSpotServer::SetContestModes(const QStringList& modes)
{
    TSpotFiles::TLock lock(*FSpotFiles);
    FSpotModes.SetContestModes(modes);
}

// Undoes both ContestOn and SetContestModes. Lines parsed with a snapshot taken earlier are still
// narrowed to the old modes.
void TSpotServer::ContestOff()
{
    TSpotFiles::TLock lock(*FSpotFiles);
    FSpotModes.SetContestModes({});
    FContestMode = false;
}

void TSpotServer::SetMyCall(const QString& call) { FSpotFiles->SetMyCall(call); }
