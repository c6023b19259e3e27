#include "SpotServer.h"
#include "Telnet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QDir>
#include <QFile>

namespace {

const char* const kExchangeFiles[] = {"Temp/Telnet1Str.tmp", "Temp/Telnet2Str.tmp", "Temp/Telnet3Str.tmp",
                                      "Temp/SpotsDataList.zr", "Temp/MyCallSpotsDataList.zr"};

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

// Holds the spot mutex for a scope (waiting without limit).
class TSpotServer::TSpotMutexLock {
public:
    explicit TSpotMutexLock(TZrNamedMutex* m) : FMutex(m) { FHeld = FMutex && FMutex->Acquire(INFINITE_WAIT); }
    ~TSpotMutexLock()
    {
        if (FHeld)
            FMutex->Release();
    }
    bool Held() const { return FHeld; }

private:
    TZrNamedMutex* FMutex;
    bool FHeld = false;
};

TSpotServer::TSpotServer(const QString& programPath, const QString& dataFolder)
    : FProgramPath(programPath), FDataFolder(WithSlash(dataFolder)), FBaseName(IPCChannelName(programPath)),
      FStoredWebCluster(std::make_unique<TStoredWebCluster>()), FCommands(*this),
      FContestModes(std::make_shared<const QStringList>())
{
}

TSpotServer::~TSpotServer() { Stop(); }

void TSpotServer::Start(bool withChannel)
{
    if (FStarted)
        return;
    FStarted = true;
    for (int n = 1; n <= 3; ++n) {
        auto t = std::make_unique<TTelnet>(n);
        TTelnet* raw = t.get();
        t->DataFolder = FDataFolder;
        t->OnText = [this, n](const QByteArray& text) { AppendTelnetText(n, text); };
        t->OnSpotLine = [this, n, raw](const QString& line) -> uint64_t {
            return OnTelnetSpotLine ? OnTelnetSpotLine(n, raw->Skimmer.load(), line) : 0;
        };
        t->OnSkimmerNotice = [this](const QString& notice) { SendCommandToSpotPipe(QStringLiteral("SKIMMER:") + notice); };
        FTelnets[size_t(n - 1)] = std::move(t);
    }
    QDir().mkpath(FDataFolder + QStringLiteral("Temp"));
    FSpotMutex = CreateGlobalMutex(FBaseName + QStringLiteral(".Mutex"), false);
    {
        TSpotMutexLock lock(FSpotMutex.get());
        DeleteExchangeFiles();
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
    }
    if (withChannel) {
        FClient = std::make_unique<TIPCClientZr>(FBaseName);
        FClient->OnReadEvent = [this](TIPCCustomZr*, const QString& text) { HandleCommand(text); };
        FClient->OnCloseOwnerApp = [this](TIPCCustomZr* sender) {
            sender->OnReadEvent = nullptr;  // no further command is handled
            if (OnCloseOwner)
                OnCloseOwner();
        };
    }
}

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
        TSpotMutexLock lock(FSpotMutex.get());
        if (lock.Held())
            DeleteExchangeFiles();
    }
    FSpotMutex.reset();
    FMainIni.reset();
    ClearCountryTables();
}

void TSpotServer::DeleteExchangeFiles()
{
    for (const char* name : kExchangeFiles)
        QFile::remove(FDataFolder + QLatin1String(name));
}

void TSpotServer::AppendTelnetText(int connection, const QByteArray& text)
{
    TSpotMutexLock lock(FSpotMutex.get());
    if (lock.Held())
        WriteToFile(FDataFolder + QStringLiteral("Temp/Telnet%1Str.tmp").arg(connection), text, false, true);
}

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
    if (!IsMainThread()) {
        QueueAsyncCall([this, text](const QVariantList&) { SendCommandToSpotPipe(text); }, {}, true);
        return;
    }
    if (FClient)
        FClient->WriteString(text);
}

QString TSpotServer::MyCall() const
{
    QMutexLocker lock(&FStateLock);
    return FMyCall;
}

std::shared_ptr<const QStringList> TSpotServer::ContestModes() const
{
    QMutexLocker lock(&FStateLock);
    return FContestModes;
}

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
    if (path == FINIPath)
        return;
    FINIPath = path;
    if (OnReloadSpotFilters)
        OnReloadSpotFilters(FilterFolder());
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

TWebClusterControl& TSpotServer::WebCluster() { return FWebCluster ? *FWebCluster : *FStoredWebCluster; }

void TSpotServer::ShowSetup()
{
    if (OnShowSetup)
        OnShowSetup();
}

void TSpotServer::ReloadGeneralSetupFile()
{
    TSpotMutexLock lock(FSpotMutex.get());
    FMainIni->ReloadIniFile();
    LoadBandModeListsFromLog();
}

void TSpotServer::LoadBandModeListsFromLog()
{
    QString name = FMainIni->ReadString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"), QString());
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!name.contains(QLatin1Char('/')))
        name = FDataFolder + QStringLiteral("Log/") + name;
    TZrConnection connection;
    connection.Open(name);
    // The tables are built aside and swapped in whole; a failed query
    // throws before that and keeps the old ones.
    LoadBandModeTables(connection, nullptr, nullptr);
}

void TSpotServer::SetTimeZoneInfo()
{
    TSpotMutexLock lock(FSpotMutex.get());
    ReadTimeSetup(*FMainIni);
}

void TSpotServer::ContestOn()
{
    TSpotMutexLock lock(FSpotMutex.get());
    FContestMode = true;
}

void TSpotServer::SetContestModes(const QStringList& modes)
{
    TSpotMutexLock lock(FSpotMutex.get());
    QMutexLocker state(&FStateLock);
    FContestModes = std::make_shared<const QStringList>(modes);
}

void TSpotServer::ContestOff()
{
    TSpotMutexLock lock(FSpotMutex.get());
    {
        QMutexLocker state(&FStateLock);
        FContestModes = std::make_shared<const QStringList>();
    }
    FContestMode = false;
}

void TSpotServer::SetMyCall(const QString& call)
{
    QMutexLocker lock(&FStateLock);
    FMyCall = call;
}
