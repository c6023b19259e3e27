/*
 * Carries spot server control from a request to a running reader. RequestToConnect only starts
 * ConnectTimer; a later tick sends the connect commands, creates the reader and starts the minute
 * refresh, and CloseConnect undoes this in reverse. Commands leave as text through SendCommand,
 * while changes to the spot stores are announced through the refresh events. Clearing the stores
 * brackets the work with a pause and a resume of the reader. Windows learn of results through
 * listener callbacks, and what the object needs from the rest of the program comes from its
 * options first and global hooks second.
 */
#include "NorwickForm.h"
#include "Utils/station/ProgramServices.h"
#include "ReadSpotThread.h"
#include "SpotServerLink.h"
#include "spots/store/SpotSettings.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "tables/VolgaDataset.h"
#include <QCoreApplication>
#include <QAction>
#include <QFile>
#include <QMenu>

namespace {

// Section of the main settings file. The per-source "_Use" switches are read from the machine
// setup file under kNorwickFormSection instead.
const QString kNorwickSection = QStringLiteral("Norwick");

// The result ends in "/", because users of FDataFolder append "Temp/..." or "DATA/..." directly:
// "D:/Log" becomes "D:/Log/".
QString OptionDataFolder(const QString& given)
{
    QString folder = given;
    if (folder.isEmpty())
        folder = StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

}  // namespace

// One shared instance, made on the first call and returned by reference, so a hook assigned
// through it is seen by later callers.
TNorwickHooks& NorwickHooks()
{
    static TNorwickHooks hooks;
    return hooks;
}

// The folder must already end in "/". A file that does not exist is no error: the result of the
// removal is ignored.
void DeleteSpotExchangeFiles(const QString& dataFolder)
{
    for (const char* name : {"Telnet1Str.tmp", "Telnet2Str.tmp", "Telnet3Str.tmp", "SpotsDataList.zr",
                             "MyCallSpotsDataList.zr"})
        QFile::remove(dataFolder + QStringLiteral("Temp/") + QString::fromLatin1(name));
}

void DesignFavoriteSpotsTable(Volga::TVolgaTable& table)
{
    using enum Volga::TFieldType;
    table.FieldDefs = {{QStringLiteral("Call"), ftString, 20},
                       {QStringLiteral("Freq"), ftLargeint, 0},
                       {QStringLiteral("Mode"), ftString, 20},
                       {QStringLiteral("Band"), ftString, 20},
                       {QStringLiteral("Visible"), ftBoolean, 0}};
}

// FDataFolder is computed from FOptions, not from the parameter, which has been moved from by
// then. This relies on FOptions being declared before FDataFolder in the class.
TNorwickForm::TNorwickForm(TNorwickOptions options, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FDataFolder(OptionDataFolder(FOptions.DataFolder)),
      FFavoriteSpotsTable(std::make_unique<Volga::TVolgaTable>())
{
    setObjectName(QStringLiteral("NorwickForm"));
    // Done before any reader can exist, so texts and spots left by an earlier run are not taken
    // for new ones.
    DeleteSpotExchangeFiles(FDataFolder);
    for (int n = 1; n <= 4; ++n)
        SpotSourceData[size_t(n)].FIdent = TSpotSourceData::IdentOf(n);
    // Without a settings file the member initialisers stay in force; they equal the defaults given
    // here (300 and false).
    if (const TZrIniFile* ini = MainIni()) {
        CWTuneValue = ini->ReadInteger(kNorwickSection, QStringLiteral("CWTuneValue"), 300);
        PhoneTuneValue = ini->ReadInteger(kNorwickSection, QStringLiteral("PhoneTuneValue"), 300);
        DigitalTuneValue = ini->ReadInteger(kNorwickSection, QStringLiteral("DigitalTuneValue"), 300);
        FStopSpotsOnTX = ini->ReadBool(kNorwickSection, QStringLiteral("StopSpotsOnTX"), false);
        FLinkToViews = ini->ReadBool(kNorwickSection, QStringLiteral("LinkToViews"), false);
    }
    LoadFavoriteSpots();
    // Only the intervals are set here. RequestToConnect starts the first timer, and the tick that
    // creates the reader starts the second.
    ConnectTimer.setInterval(500);
    RefreshSpotsTimer.setInterval(60000);
    connect(&ConnectTimer, &QTimer::timeout, this, [this] { ConnectTimerTimer(); });
    connect(&RefreshSpotsTimer, &QTimer::timeout, this, [this] { RefreshSpotsTimerTimer(); });
}

TNorwickForm::~TNorwickForm()
{
    // Timers go first, so no tick can create another reader during the teardown.
    RefreshSpotsTimer.stop();
    ConnectTimer.stop();
    // The main window's stop sequence frees the reader first; a reader still
    // here is ended before the stores it fills go.
    FReader.reset();
    // An exception leaving a destructor would end the program, so a failed save is reported here
    // instead.
    try {
        FFavoriteSpotsTable->SaveToFile(FDataFolder + QStringLiteral("DATA/FavoriteSpots.zr"));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// Ends with the table open in the normal case: filled from the favourites file, or empty with the
// designed fields when there is no such file.
void TNorwickForm::LoadFavoriteSpots()
{
    Volga::TVolgaTable& table = *FFavoriteSpotsTable;
    DesignFavoriteSpotsTable(table);
    const QString data = FDataFolder + QStringLiteral("DATA/");
    const QString file = data + QStringLiteral("FavoriteSpots.zr");
    const QString templateFile = data + QStringLiteral("TemplateFavoriteSpots.zr");
    try {
        if (QFile::exists(file)) {
            // The empty table is saved as the template before the real file is tried, so the
            // fallback below has something to load.
            table.Open();
            table.SaveToFile(templateFile);
            table.Close();
            try {
                table.LoadFromFile(file);
            } catch (const std::exception&) {
                // An unreadable favourites file gives way to the empty template.
                QFile::remove(file);
                // Drops whatever the failed load left behind, so that the fields come from the
                // template alone.
                table.Close();
                table.FieldDefs.clear();
                table.LoadFromFile(templateFile);
            }
        }
        // Reached with a closed table when no favourites file exists; it then opens empty.
        if (!table.Active())
            table.Open();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// May return null, so each caller tests the result before reading or writing.
TZrIniFile* TNorwickForm::MainIni() const
{
    if (FOptions.MainIni)
        return FOptions.MainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrNamedMutex* TNorwickForm::SpotMutex() const
{
    return FOptions.SpotMutex ? FOptions.SpotMutex : SpotServerMutex();
}

void TNorwickForm::SendCommand(const QString& command)
{
    if (FOptions.SendCommand)
        FOptions.SendCommand(command);
    else
        SendCommandToSpotServer(command);
}

// The leading "::" is needed: without it the lookup would stop at this member, which takes no
// argument.
std::unique_ptr<TZrIniFile> TNorwickForm::CreateMachineSetupFile() const
{
    return ::CreateMachineSetupFile(FLinkToViews);
}

// The pointer refers to a member of this object and must not be kept beyond its life.
TThreadsafeStringList* TNorwickForm::TelnetList(int n)
{
    switch (n) {
    case 1: return &TelnetText;
    case 2: return &Telnet2Text;
    case 3: return &Telnet3Text;
    default: return nullptr;
    }
}

// --- Operations ------------------------------------------------------------------

void TNorwickForm::InsertToSpot(const QString& call, const QString& mode, uint8_t spotSource, const QString& info,
                                const QString& spotterCall, uint64_t freqHz)
{
    // The thread takes its arguments in another order than this method: mode comes after the
    // spotter's call.
    TInsertToSpotThread::Run(SpotMutex(), FDataFolder, call, spotSource, info, spotterCall, mode, freqHz);
}

// Removes the spot from both stores. Each event is set after its store has changed, so whoever it
// wakes finds the spot gone.
void TNorwickForm::DeleteFromSpots(const QString& call, uint64_t freqHz, TDateTime)
{
    if (call.isEmpty())
        return;
    SpotsData.DeleteSpot(call, freqHz);
    DoEvent(devRefresh);
    AlarmSpotsData.DeleteSpot(call, freqHz);
    DoEvent(devRefreshAlarmSpots);
}

void TNorwickForm::DeleteFromAlarmSpots(const QString& call, uint64_t freqHz, TDateTime)
{
    if (call.isEmpty())
        return;
    AlarmSpotsData.DeleteSpot(call, freqHz);
    DoEvent(devRefreshAlarmSpots);
}

// Alarm spots of the band stay; only SpotsData is touched.
void TNorwickForm::DeleteBandSpots(const QString& band)
{
    if (band.isEmpty())
        return;
    SpotsData.DeleteBandSpots(band);
    DoEvent(devRefresh);
}

void TNorwickForm::ClearSpots()
{
    // The reader is paused while stores, windows and telnet texts are emptied, so it does not
    // refill one while another is still being cleared.
    SetShowSpotOnWindows(false);
    SpotsData.ClearData();
    ForEachListener([](const TNorwickListener& l) {
        if (l.ClearSpots)
            l.ClearSpots();
    });
    TelnetText.Clear();
    Telnet2Text.Clear();
    Telnet3Text.Clear();
    SetShowSpotOnWindows(true);
    DoEvent(devRefresh);
}

void TNorwickForm::ClearAlarmSpots()
{
    SetShowSpotOnWindows(false);
    AlarmSpotsData.ClearData();
    ForEachListener([](const TNorwickListener& l) {
        if (l.ClearAlarmSpots)
            l.ClearAlarmSpots();
    });
    SetShowSpotOnWindows(true);
}

void TNorwickForm::RecalcColorForSpots(const QString& country)
{
    if (country.isEmpty())
        RecalcColorForCountries.SetText(QStringLiteral("*"));
    else
        RecalcColorForCountries.Add(country);
}

void TNorwickForm::DoEvent(TDoEvent event)
{
    // The event value is the index into the three FEvents slots, so a number outside 0 to 2 is
    // ignored. Event() has no such check.
    if (event >= devRefresh && event <= devMyCallSpots)
        FEvents[size_t(event)].Set();
}

void TNorwickForm::SetShowSpotOnWindows(bool show)
{
    // Lets callers bracket their work with false and true without asking whether a reader runs.
    if (!FReader)
        return;
    if (show)
        FReader->ResumeGetSpots();
    else
        FReader->PauseGetSpots();
}

void TNorwickForm::SetStopSpotsOnTX(bool value)
{
    FStopSpotsOnTX = value;
    if (TZrIniFile* ini = MainIni())
        ini->WriteBool(kNorwickSection, QStringLiteral("StopSpotsOnTX"), value);
}

void TNorwickForm::SetLinkToViews(bool value)
{
    // The flag takes effect at the next CreateMachineSetupFile or InitSpotsData; nothing is sent
    // from here.
    FLinkToViews = value;
    if (TZrIniFile* ini = MainIni())
        ini->WriteBool(kNorwickSection, QStringLiteral("LinkToViews"), value);
}

void TNorwickForm::RequestToConnect()
{
    // Starting a running timer restarts its interval, so repeated requests lead to one connect,
    // 500 ms after the last.
    ConnectTimer.start();
    RefreshSpotsTimer.stop();
}

void TNorwickForm::CloseConnect()
{
    // The timer stops before the reader is freed; a later tick would find no reader and connect
    // again.
    ConnectTimer.stop();
    RefreshSpotsTimer.stop();
    FReader.reset();
    for (int source : {4, 1, 2, 3})
        Disconnect(source);
}

void TNorwickForm::InitSpotsData()
{
    const auto file = CreateMachineSetupFile();
    for (int n = 1; n <= 4; ++n) {
        // Host and port follow Norwick's reports, not the file.
        const QString host = SpotSourceData[size_t(n)].Host;
        const int port = SpotSourceData[size_t(n)].Port;
        // Init would overwrite the reported host and port, hence the copies taken before it and
        // put back after it.
        SpotSourceData[size_t(n)].Init(n, *file);
        SpotSourceData[size_t(n)].Host = host;
        SpotSourceData[size_t(n)].Port = port;
    }
    for (const QString& command : InitSpotsDataCommands(*file, FLinkToViews, CurrentView().Fkavro_view_location))
        SendCommand(command);
}

void TNorwickForm::StatusBarWrite(const QString& text)
{
    ForEachListener([&text](const TNorwickListener& l) {
        if (l.StatusBarWrite)
            l.StatusBarWrite(text);
    });
}

void TNorwickForm::SendCommandToTelnet(const QString& text, int connection)
{
    // Command and text are split by a line feed: "sh/dx" for connection 2 is sent as
    // "TELNETCMD=2", a line feed and "sh/dx".
    SendCommand(QStringLiteral("TELNETCMD=") + QString::number(connection) + u'\n' + text);
}

// Sources 1 to 3 are the telnet connections, which also get the station's callsign on a second
// line; 4 is the web cluster. Other numbers send nothing.
void TNorwickForm::Connect(int source)
{
    if (source >= 1 && source <= 3)
        SendCommand(QStringLiteral("CONNECT_TELNET=") + QString::number(source) + u'\n' + MyData().GetCallsign());
    else if (source == 4)
        SendCommand(QStringLiteral("CONNECT_WWW"));
}

void TNorwickForm::Disconnect(int source)
{
    if (source >= 1 && source <= 3)
        SendCommand(QStringLiteral("DISCONNECT_TELNET=") + QString::number(source));
    else if (source == 4)
        SendCommand(QStringLiteral("DISCONNECT_WWW"));
}

// --- Timers and window commands ------------------------------------------------------

void TNorwickForm::ConnectTimerTimer()
{
    // Three outcomes: with no reader left and the program working, it connects; with a reader
    // still held, the timer stops without connecting; otherwise the timer runs on and the next
    // tick tries again.
    if (FreeFinishedThread(FReader) && ProgramState() == psWorking) {
        ConnectTimer.stop();
        {
            // The inner block frees the setup file before the reader is created. A source whose
            // "_Use" key is absent counts as off.
            const auto file = CreateMachineSetupFile();
            if (file->ReadBool(kNorwickFormSection, QStringLiteral("WWWCluster_Use"), false))
                Connect(4);
            for (int n = 1; n <= 3; ++n)
                if (file->ReadBool(kNorwickFormSection, TSpotSourceData::IdentOf(n) + QStringLiteral("_Use"), false))
                    Connect(n);
        }
        FReader = std::make_unique<TReadSpotThread>(*this);
        RefreshSpotsTimer.start();
    } else if (FReader) {
        ConnectTimer.stop();
    }
}

void TNorwickForm::RefreshSpotsTimerTimer()
{
    // All three events are set each minute, so the views are renewed even when no spot arrives.
    DoEvent(devRefresh);
    DoEvent(devRefreshAlarmSpots);
    DoEvent(devMyCallSpots);
}

void TNorwickForm::Reconnect()
{
    // Pauses the reader before CloseConnect frees it. No settings are sent here, unlike in
    // ReloadSpotServer.
    SetShowSpotOnWindows(false);
    CloseConnect();
    RequestToConnect();
    SetShowSpotOnWindows(true);
}

void TNorwickForm::ReloadSpotServer()
{
    const TNorwickHooks& hooks = NorwickHooks();
    if (hooks.DeinitSpotServer)
        hooks.DeinitSpotServer();
    else
        ::DeinitSpotServer();
    // Pending events are handled between unloading and loading, so handlers, this object's timers
    // included, can run at this point.
    QCoreApplication::processEvents();
    if (hooks.LoadSpotServer) {
        hooks.LoadSpotServer();
    } else {
        // An empty text means success. After an error the steps below still run.
        const QString error = ::LoadSpotServer(QCoreApplication::applicationDirPath(), FDataFolder);
        if (!error.isEmpty())
            MSG(error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // The new Norwick gets its settings and connects: the earlier reader
    // would otherwise make the connect timer stop without connecting.
    CloseConnect();
    // Settings go out before the connect commands, which follow only from a later tick of
    // ConnectTimer.
    InitSpotsData();
    RequestToConnect();
    SetShowSpotOnWindows(true);
}

void TNorwickForm::SetSkimmerSpot(const QString& call, int64_t freqHz)
{
    // The menu handlers use these two values, not the caption given to ShowSkimmerMenu, so they
    // must be set before an item is clicked.
    SkimmerCall = call;
    SkimmerFreq = freqHz;
}

void TNorwickForm::ShowSkimmerMenu(const QString& call, int x, int y)
{
    if (!FSkimmerPopupMenu) {
        FSkimmerPopupMenu = std::make_unique<QMenu>();
        FSkimmerPopupMenu->setObjectName(QStringLiteral("SkimmerPopupMenu"));
        auto add = [this](const char* name, const QString& caption, void (TNorwickForm::*click)()) {
            QAction* a = FSkimmerPopupMenu->addAction(caption);
            a->setObjectName(QString::fromLatin1(name));
            // The inner lambda copies the member pointer, because it runs long after this helper
            // has returned.
            if (click)
                QObject::connect(a, &QAction::triggered, this, [this, click] { (this->*click)(); });
        };
        add("CopyTextMenu", QString(), nullptr);  // only closes the menu
        add("Call", QStringLiteral("Call"), &TNorwickForm::CallClick);
        add("Name", QStringLiteral("Name"), &TNorwickForm::NameClick);
        add("QTHMenu", QStringLiteral("QTH"), &TNorwickForm::QTHMenuClick);
    }
    // Relies on "CopyTextMenu" being added first; an item put before it would get the call as its
    // caption.
    FSkimmerPopupMenu->actions().value(0)->setText(call);
    FSkimmerPopupMenu->popup(QPoint(x, y));
}

void TNorwickForm::CallClick()
{
    // The test for a positive frequency also guards the cast: -1 would turn into
    // 18446744073709551615.
    if (const auto& insert = ProgramServices().InsertSpot; insert && SkimmerFreq > 0)
        insert(SkimmerCall, QString(), uint64_t(SkimmerFreq), QString(), true);
}

void TNorwickForm::NameClick()
{
    if (NorwickHooks().SetQSOEntryLogField)
        NorwickHooks().SetQSOEntryLogField(11, SkimmerCall);
}

void TNorwickForm::QTHMenuClick()
{
    if (NorwickHooks().SetQSOEntryLogField)
        NorwickHooks().SetQSOEntryLogField(12, SkimmerCall);
}

void TNorwickForm::EditTelnetServers(int connection)
{
    // The hook is called with 1 to 3 only; other connection numbers are dropped.
    if (NorwickHooks().ShowTelnetServers && connection >= 1 && connection <= 3)
        NorwickHooks().ShowTelnetServers(connection);
}

void TNorwickForm::EditTelnetScripts(int connection)
{
    if (NorwickHooks().ShowTelnetScripts && connection >= 1 && connection <= 3)
        NorwickHooks().ShowTelnetScripts(connection);
}

void TNorwickForm::EditWebClusterSetup()
{
    if (NorwickHooks().ShowWebClusterSetup)
        NorwickHooks().ShowWebClusterSetup();
}

int TNorwickForm::AddListener(TNorwickListener listener)
{
    // Tokens start at 1 and count up, so 0 can stand for "not registered". The map is sorted by
    // token, so listeners are called in the order they were added.
    const int token = FNextListener++;
    FListeners.emplace(token, std::move(listener));
    return token;
}

void TNorwickForm::RemoveListener(int token)
{
    // An unknown token does nothing. ForEachListener walks a copy, so a listener removed during a
    // round can still be called once in it; what its callbacks refer to must live that long.
    FListeners.erase(token);
}
