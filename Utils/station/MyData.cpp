/*
 * Keeps the station's own data and the settings around it: the active profile, view folders, alarm
 * statuses with their colours and sounds, the frequency lock, map colours, broadcast settings and
 * IOTA lists. The rest of the program is reached through StationHooks and BroadcastReceiverHooks,
 * whose entries are tested before use, so an unset hook drops a feature or gives a default. Most
 * state sits in function-local statics handed out by reference. The alarm status tables differ: a
 * reader takes a shared pointer to a finished set, and a reload builds a new set and swaps it in
 * under a mutex.
 */
#include "MyData.h"
#include "Utils/db/BandModeFunction.h"
#include "FndCall.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAudioDevice>
#include <QAudioOutput>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <atomic>

namespace {

const QString kError = QStringLiteral("Error!");
const QString kMainSetup = QStringLiteral("MainSetup");

// Null while the hook is unset, or when the hook itself returns null, so callers test the result.
TZrIniFile* MainIni()
{
    const auto& h = StationHooks().MainIni;
    return h ? h() : nullptr;
}

QString MainText(const QString& key, const QString& def = QString())
{
    const TZrIniFile* ini = MainIni();
    return ini ? ini->ReadString(kMainSetup, key, def) : def;
}

QString DataFolder()
{
    // The hook takes precedence over GetDataFolderPath. The closing slash is assured here because
    // callers append relative paths directly.
    const auto& h = StationHooks().DataFolder;
    QString folder = h ? h() : GetDataFolderPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString GeneralViewsFolder() { return DataFolder() + QStringLiteral("INI/Views/GeneralViews/"); }

}  // namespace

TStationHooks& StationHooks()
{
    // Built on first use and returned by reference, so the program assigns its callbacks into this
    // one object.
    static TStationHooks hooks;
    return hooks;
}

// --- Station data -------------------------------------------------------------------

namespace {

// The field of the frequency profile in force, else the station's own.
QString Effective(const TMyData& d, const QString& own, QString TProfileForFreq::*field)
{
    // A negative index means no frequency profile is in force.
    if (d.BandProfileIndex < 0)
        return own;
    TProfileForFreq profile;
    if (!GetProfileForFreq(d.BandProfileIndex, profile))
        return own;  // the band plan was reloaded without that profile
    // The member pointer picks the field, so one function serves the getters below. An empty field
    // in the profile comes back empty; it does not fall back to `own`.
    return profile.*field;
}

}  // namespace

// The getters give the value in force at the present frequency, while the F fields hold the
// station's own. Code that needs what a setter stored must read the field, since a getter may
// answer from the frequency profile.
QString TMyData::GetAntenna() const { return Effective(*this, FAntenna, &TProfileForFreq::Antenna); }
QString TMyData::GetCallsign() const { return Effective(*this, FCallsign, &TProfileForFreq::Callsign); }
QString TMyData::GetOperator() const { return Effective(*this, FOperator, &TProfileForFreq::Operator); }
QString TMyData::GetCounty() const { return Effective(*this, FCounty, &TProfileForFreq::County); }
QString TMyData::GetIOTA() const { return Effective(*this, FIOTA, &TProfileForFreq::IOTA); }
QString TMyData::GetName() const { return Effective(*this, FName, &TProfileForFreq::Name); }
QString TMyData::GetPower() const { return Effective(*this, FPower, &TProfileForFreq::Power); }
QString TMyData::GetQTH() const { return Effective(*this, FQTH, &TProfileForFreq::QTH); }
QString TMyData::GetState() const { return Effective(*this, FState, &TProfileForFreq::State); }
QString TMyData::GetTrcvr() const { return Effective(*this, FTrcvr, &TProfileForFreq::Trcvr); }
QString TMyData::GetUser1() const { return Effective(*this, FUser1, &TProfileForFreq::User1); }
QString TMyData::GetUser2() const { return Effective(*this, FUser2, &TProfileForFreq::User2); }
QString TMyData::GetUser3() const { return Effective(*this, FUser3, &TProfileForFreq::User3); }
QString TMyData::GetWFF() const { return Effective(*this, FWFF, &TProfileForFreq::WFF); }

QString TMyData::GetLocator() const
{
    // A valid locator typed in the QSO entry field goes before both the frequency profile and the
    // station's own. It is returned as typed apart from the trimming; an invalid or half-typed one
    // is passed over.
    if (const auto& h = StationHooks().QSOEntryFieldText) {
        const QString typed = h(LogFieldMyLocator).trimmed();
        if (IsValidLocator(typed))
            return typed;
    }
    return Effective(*this, FLocator, &TProfileForFreq::Locator);
}

void TMyData::SetCallsign(const QString& value)
{
    FCallsign = value;
    // Sends the value just given, which can differ from GetCallsign when a frequency profile
    // supplies its own.
    if (const auto& h = StationHooks().SpotServerCommand)
        h(QStringLiteral("MYCALL=") + value);
}

void TMyData::SetPower(const QString& value)
{
    FPower = value;
    bool ok = false;
    // Takes the power in force, so a frequency profile's figure wins over `value`. Only a plain
    // positive whole number is passed on: "100" sends 100, while "100 W" or an empty text sends
    // nothing.
    const int watts = GetPower().trimmed().toInt(&ok);
    if (ok && watts > 0)
        if (const auto& h = StationHooks().HamCAPPower)
            h(watts);
}

// Sets FLocator and HomeCoordinate together, so assigning FLocator alone would leave the two out
// of step. A valid locator decides the position; an empty or invalid one is replaced by what the
// main settings' coordinates give.
void TMyData::SetLocator(const QString& value)
{
    FLocator = value;
    if (!value.isEmpty()) {
        double lat = 0;
        double lon = 0;
        // Uses the point near the cell's centre: KO85 gives about 55.52, 37.05 and not the corner
        // 55, 36.
        if (IsValidLocator(value) && LocatorToCoordinates(value, lat, lon, true)) {
            HomeCoordinate = {lat, lon};
            return;
        }
        MSG(QStringLiteral("Error MyLocator in Profile!"), kError, MB_OK | MB_ICONERROR, true);
        // Go on as without a locator: the home position comes from the main
        // settings rather than becoming 0, 0 for every later QSO.
    }
    // Reads one axis from three keys, such as LatitudeGr, LatitudeMin and LatitudeSec, each "0"
    // when missing. StrToDegrees sets 0 on failure, so after the message that axis goes on as 0.
    auto read = [](const char* prefix, bool isLongitude, const char* error) {
        const QString p = QLatin1String(prefix);
        double degrees = 0;
        if (!StrToDegrees(MainText(p + QStringLiteral("Gr"), QStringLiteral("0")),
                          MainText(p + QStringLiteral("Min"), QStringLiteral("0")),
                          MainText(p + QStringLiteral("Sec"), QStringLiteral("0")), degrees, isLongitude))
            MSG(QLatin1String(error), kError, MB_OK | MB_ICONERROR, true);
        return degrees;
    };
    HomeCoordinate.Lat = read("Latitude", false, "Error in home Latitude!");
    HomeCoordinate.Lon = read("Longitude", true, "Error in home Longitude!");
    if (HasHomePosition())
        CoordinatesToLocator(6, FLocator, HomeCoordinate.Lat, HomeCoordinate.Lon);
    else
        FLocator.clear();  // never JJ00AA for a station that gave no position
}

// Loads the station data from a named profile, or from the main settings when the name is empty.
// The order matters: later steps use the band index, the callsign and the country set by earlier
// ones.
void TMyData::ReadFromProfile(const QString& profile)
{
    const TStationHooks& h = StationHooks();
    // Set first because GetCallsign and GetPower, used further down, look through this index.
    // Without the frequency hook no frequency profile applies.
    BandProfileIndex = h.ActiveTxFreqMHz ? GetProfileIndexForFreq(h.ActiveTxFreqMHz()) : -1;
    if (!profile.isEmpty()) {
        FProfile = profile;
        const TZrIniFile* ini = h.ProfileIni ? h.ProfileIni() : nullptr;
        auto text = [&](const char* key) {
            return ini ? ini->ReadString(profile, QLatin1String(key), QString()) : QString();
        };
        SetCallsign(text("Callsign"));
        // Tests the callsign in force: the main settings' Call is used only when neither the
        // profile nor a frequency profile gives one.
        if (GetCallsign().isEmpty())
            SetCallsign(MainText(QStringLiteral("Call")));
        FOperator = text("Operator");
        FName = text("Name");
        FQTH = text("QTH");
        // Also sets the home position; an empty entry makes SetLocator fall back to the main
        // settings.
        SetLocator(text("Locator"));
        FState = text("State");
        FCounty = text("County");
        FIOTA = text("IOTA");
        FWFF = text("WFF");
        FTrcvr = text("Trcvr");
        FAntenna = text("Antenna");
        SetPower(text("Power"));
        FUser1 = text("User1");
        FUser2 = text("User2");
        FUser3 = text("User3");
        // Without a profile file both flags are false, and text() above gives empty strings.
        FUseGPS = ini && ini->ReadBool(profile, QStringLiteral("UseGPS"), false);
        FSelfView = ini && ini->ReadBool(profile, QStringLiteral("SelfView"), false);
    } else {
        FProfile.clear();
        SetCallsign(MainText(QStringLiteral("Call")));
        FOperator = GetCallsign();
        FName = MainText(QStringLiteral("Name"));
        FQTH = MainText(QStringLiteral("QTH"));
        // The empty value makes SetLocator take the position from the main settings and derive a
        // six-character locator from it.
        SetLocator(QString());
        FState = MainText(QStringLiteral("State"));
        FCounty = MainText(QStringLiteral("County"));
        FIOTA = MainText(QStringLiteral("IOTA"));
        FWFF = MainText(QStringLiteral("WFF"));
        FTrcvr = MainText(QStringLiteral("Trcvr"));
        FAntenna = MainText(QStringLiteral("Antenna"));
        FPower = MainText(QStringLiteral("Power"));
        FUser1.clear();
        FUser2.clear();
        FUser3.clear();
        FUseGPS = false;
        FSelfView = false;
    }
    FCountry = MainText(QStringLiteral("Country"));
    // A country entered in the settings wins. Otherwise it is looked up by callsign, which is why
    // this follows the callsign's assignment.
    if (FCountry.isEmpty()) {
        TCountryData country;
        GetCountryDataForCall(GetCallsign(), TodayDayNumber(), country);
        FCountry = country.MainPref;
    }
    FCountySeparator = h.AreaSeparator ? h.AreaSeparator(FCountry) : QString();
    // Called last, so a listener that reads MyData finds the callsign, position, country and
    // separator already updated.
    if (h.ProfileChanged)
        h.ProfileChanged();
}

TMyData& MyData()
{
    static TMyData data;
    return data;
}

// --- Views --------------------------------------------------------------------------

namespace {

// Folder (ending in "/") and location of a view name; names that would
// leave their folder give the default view.
void ViewFolder(const QString& viewName, QString& folder, QString& location)
{
    const QString d = DataFolder();
    // Tries one candidate folder and writes the outputs only when it accepts the name, so a
    // refused name lets the next candidate be tried. "Contest" under the general views gives the
    // location Views/GeneralViews/Contest and the same folder with a closing slash.
    auto inside = [&](const QString& sub, const QString& name) {
        if (name.isEmpty() || ConfineToFolder(d + QStringLiteral("INI/") + sub, name).isEmpty())
            return false;
        folder = d + QStringLiteral("INI/") + sub + name + QLatin1Char('/');
        location = sub + name;
        return true;
    };
    const TMyData& my = MyData();
    const TZrIniFile* ini = MainIni();
    if (inside(QStringLiteral("Views/GeneralViews/"), viewName))
        return;
    // No name, or one that would leave its folder: the default view.
    if (my.FSelfView && inside(QStringLiteral("Views/ProfileViews/"), my.FProfile))
        return;
    // The log's view comes after the profile's: it is reached only when FSelfView is off or the
    // profile name was refused.
    if (ini && ini->ReadBool(kMainSetup, QStringLiteral("UseSelfIniView"), false)) {
        const auto& log = StationHooks().CurrentLogName;
        if (inside(QStringLiteral("Views/LogViews/"), log ? log() : QString()))
            return;
    }
    // The last resort is the INI folder itself; its empty location tells it from a view in a
    // subfolder.
    folder = d + QStringLiteral("INI/");
    location.clear();
}

}  // namespace

void TView::SetName(const QString& value)
{
    // The name and paths are set before anything is created, so they stay in force even if the
    // folder or file cannot be made.
    FName = value;
    ViewFolder(value, FPath, Fkavro_view_location);
    Fkavro_view = FPath + QStringLiteral("kavro_view.ini");
    if (QFile::exists(Fkavro_view))
        return;
    // Result 2 is handled as failure to make the folder. An existing ini file has already returned
    // above, so a user's view is not overwritten.
    if (ForceFolder(FPath) == 2) {
        MSG(QStringLiteral("Error create file: ") + Fkavro_view, QStringLiteral("Set view error!"),
            MB_OK | MB_ICONERROR, true);
        return;
    }
    const QString templateFile = DataFolder() + QStringLiteral("INI/Views/kavro_view.ini");
    // Without a template no file is created, and Fkavro_view then names a file that does not exist
    // yet.
    if (QFile::exists(templateFile))
        CopyFileTo(templateFile, Fkavro_view);
}

QString TView::PathUseView(bool useView, const QString& addonPath) const
{
    // Both bases end in a slash, and an addon path gets one too, so callers can append a file name
    // directly.
    QString path = useView ? FPath : DataFolder() + QStringLiteral("INI/");
    if (!addonPath.isEmpty())
        path += addonPath + QLatin1Char('/');
    return path;
}

TView& CurrentView()
{
    static TView view;
    return view;
}

void GetViewsList(QStringList& list)
{
    list.clear();
    // This entry is a label, not a folder. ValidateViewName compares with folder names only, so
    // unless a folder is called this, the label comes back empty and leads to the default view.
    list << QStringLiteral("<Default view>");
    QStringList folders;
    GetFoldersList(folders, GeneralViewsFolder(), true);
    list += folders;
}

QString ValidateViewName(const QString& name)
{
    if (name.isEmpty())
        return QString();
    QStringList folders;
    GetFoldersList(folders, GeneralViewsFolder(), true);
    for (const QString& f : folders)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

// Works out the path without creating anything, unlike TView::SetName.
QString GetViewIniFileName(const QString& viewName)
{
    QString folder;
    QString location;
    ViewFolder(viewName, folder, location);
    return folder + QStringLiteral("kavro_view.ini");
}

// --- Statuses -----------------------------------------------------------------------

namespace {

// Indexed by TAlarmStatusIdent, so the rows must keep the enum's order. Each row holds the bit
// tested in a status mask, the name built into settings keys, the display text and the default
// colour. Changing a name cuts the link to the settings already stored under it.
const TAlarmStatusInfo kStatusInfo[AlarmStatusCount] = {
    {0x10000000, "ErrorCountry", "Error country", 0xC0C0C0},
    {0x20000000, "ErrorBandMode", "Error band/mode", 0xC0C0C0},
    {0x4000, "DupeQSO", "Dupe QSO (On this Band+Mode)", 0xC0C0C0},
    {0x8000, "DupeQSO2", "Dupe QSO (On this Band)", 0xC0C0C0},
    {0x10000, "DupeQSO3", "Dupe QSO (Any Band, any Mode)", 0xC0C0C0},
    {0x1, "NotNeed", "Country not need", 0xFFFFFF},
    {0x8, "NewCall", "New Call (Any Band, any Mode)", 0xFFFF},
    {0x4, "NewCall2", "New Call (On this Band)", 0xFFFF},
    {0x2, "NewCall3", "New Call (On this Band+Mode)", 0xFFFF},
    {0x20000, "SelectedCall", "Selected Call", 0xFF},
    {0x2000, "NewCountry", "New country", 0xFF},
    {0x1000, "NewBandMode", "New country for Band and Mode", 0x8000},
    {0x800, "NewBand", "New country for Band", 0xFF0000},
    {0x400, "NewMode", "New country for Mode", 0x8080},
    {0x200, "NewModeOnThisBand", "New country for Mode on this Band", 0x8080},
    {0x100, "NotCfm", "Contry not Cfm", 0xFF00FF},
    {0x80, "NotCfmBandMode", "Contry not Cfm for Band and Mode", 0xFF00FF},
    {0x40, "NotCfmBand", "Contry not Cfm for Band", 0xC0DCC0},
    {0x20, "NotCfmMode", "Contry not Cfm for Mode", 0x800080},
    {0x10, "NotCfmModeOnThisBand", "Contry not Cfm for Mode on this Band", 0x80},
};

// Statuses that move together when the user reorders priorities; Name is the exact text found in
// the Priority setting.
struct TPriorityGroup {
    const char* Name;
    std::vector<TAlarmStatusIdent> Statuses;
};

const std::vector<TPriorityGroup>& PriorityGroups()
{
    // The five groups hold 16 statuses. With the three fixed at the front and cfsiNotNeed at the
    // end they fill the 20 places of the highlight order, so adding or removing one here also
    // affects the array size and the slices copied from it.
    static const std::vector<TPriorityGroup> groups = {
        {"Dupes", {cfsiDupeQSO, cfsiDupeQSO2, cfsiDupeQSO3}},
        {"Selected call", {cfsiSelectedCall}},
        {"Country not cfm", {cfsiNotCfm}},
        {"Country new/not cfm Band/Mode",
         {cfsiNewBandMode, cfsiNewBand, cfsiNewMode, cfsiNewModeOnThisBand, cfsiNotCfmBandMode, cfsiNotCfmBand,
          cfsiNotCfmMode, cfsiNotCfmModeOnThisBand}},
        {"New call", {cfsiNewCall, cfsiNewCall2, cfsiNewCall3}},
    };
    return groups;
}

bool IsDupe(TAlarmStatusIdent id) { return id == cfsiDupeQSO || id == cfsiDupeQSO2 || id == cfsiDupeQSO3; }

// Guards the pointer in TablesSlot, not the tables: a published set is const and is read without
// the lock.
QMutex& TablesLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<const TAlarmStatusTables>& TablesSlot()
{
    // Starts with a default set, so readers get valid tables even before any settings are read.
    static std::shared_ptr<const TAlarmStatusTables> tables = std::make_shared<TAlarmStatusTables>();
    return tables;
}

}  // namespace

const QString DefaultStatusPriority =
    QStringLiteral("Dupes#Selected call#Country not cfm#Country new/not cfm Band/Mode#New call");

const TAlarmStatusInfo& AlarmStatusInfo(TAlarmStatusIdent id) { return kStatusInfo[id]; }

TAlarmStatus::TAlarmStatus()
{
    Font.SetColor(clBlack);
}

// Reads one status from three sections, with keys built around its identifier: for NewBand they
// include AlarmedSpotNewBandStatus, NewBandStatusColor and AlarmNewBand. Most missing entries give
// a fixed default, but the font falls back to the one already held.
void TAlarmStatus::Init(TAlarmStatusIdent id, const TZrIniFile& ini)
{
    const TAlarmStatusInfo& info = kStatusInfo[id];
    const QString i = QLatin1String(info.Identifier);
    const QString norwick = QStringLiteral("Norwick");
    const QString colours = QStringLiteral("ColorOfCountryStatus");
    AlarmedSpot = ini.ReadBool(norwick, QStringLiteral("AlarmedSpot") + i + QStringLiteral("Status"), false);
    UseHighlight = ini.ReadBool(colours, QStringLiteral("UseHighlight") + i + QStringLiteral("Status"), false);
    QFont font = Font.ToQFont();
    QColor fontColor = ColorToQColor(Font.Color());
    try {
        // Fills the local copies first; if it throws, Font has not been touched and the entries
        // after the try block are still read.
        ini.ReadFont(font, colours, i + QStringLiteral("StatusFont"), Font.ToQFont(), &fontColor,
                     ColorToQColor(Font.Color()));
        Font.BeginUpdate();
        Font.AssignQFont(font);
        Font.SetColor(QColorToColor(fontColor));
        Font.EndUpdate();
    } catch (const EZrException&) {
        // An unreadable font entry leaves the font as it was.
    }
    TransparentFont = ini.ReadBool(colours, QStringLiteral("Use") + i + QStringLiteral("StatusTransparent"), false);
    Color = QColorToColor(ini.ReadColor(colours, i + QStringLiteral("StatusColor"), ColorToQColor(info.DefaultColor)));
    AlarmSoundForSpot = ini.ReadBool(norwick, QStringLiteral("Alarm") + i, false);
    AlarmSoundForJT = ini.ReadBool(QStringLiteral("ActiveCallsWindow"), QStringLiteral("Alarm") + i, false);
    SoundFile = ini.ReadString(norwick, QStringLiteral("AlarmSound") + i, QString());
}

TAlarmStatusTables::TAlarmStatusTables()
{
    for (int i = 0; i < AlarmStatusCount; ++i)
        Statuses[size_t(i)].Color = kStatusInfo[i].DefaultColor;
    HighlightOrder = HighlightOrderFromPriority(DefaultStatusPriority);
    // Takes places 2 to 18 of the 20: the two error statuses in front and cfsiNotNeed at the end
    // never raise an alarm. The alarm order therefore starts with cfsiNewCountry.
    std::copy(HighlightOrder.begin() + 2, HighlightOrder.begin() + 19, AlarmOrder.begin());
}

std::array<TAlarmStatusIdent, 20> HighlightOrderFromPriority(const QString& priority)
{
    QStringList names = priority.split(QLatin1Char('#'));
    // Any other number of names discards the whole setting in favour of the default order.
    if (names.size() != 5)
        names = DefaultStatusPriority.split(QLatin1Char('#'));
    const auto& groups = PriorityGroups();
    std::vector<bool> placed(groups.size(), false);
    // These three come before the groups whatever the setting says.
    std::vector<TAlarmStatusIdent> order = {cfsiErrorCountry, cfsiErrorBandMode, cfsiNewCountry};
    // Adds a group once, so a repeated name cannot put its statuses in twice.
    auto place = [&](size_t g) {
        if (placed[g])
            return;
        placed[g] = true;
        order.insert(order.end(), groups[g].Statuses.begin(), groups[g].Statuses.end());
    };
    // Names must match exactly, including case. "New call" in first place puts its three statuses
    // directly after cfsiNewCountry.
    for (const QString& name : names)
        for (size_t g = 0; g < groups.size(); ++g)
            if (name == QLatin1String(groups[g].Name))
                place(g);
    for (size_t g = 0; g < groups.size(); ++g)  // unknown or repeated names leave groups out
        place(g);
    order.push_back(cfsiNotNeed);
    std::array<TAlarmStatusIdent, 20> result{};
    // The count must come to exactly 3 + 16 + 1 = 20, because std::copy does not check the end of
    // the array.
    std::copy(order.begin(), order.end(), result.begin());
    return result;
}

std::shared_ptr<const TAlarmStatusTables> AlarmStatusTables()
{
    QMutexLocker lock(&TablesLock());
    // Returns a copy of the pointer, so a reader's set stays alive and unchanged while a reload
    // publishes another.
    return TablesSlot();
}

void ReadAlarmStatusSettings(const TZrIniFile& ini)
{
    // A new set from the old one (a missing font entry keeps the font),
    // swapped in whole.
    auto tables = std::make_shared<TAlarmStatusTables>(*AlarmStatusTables());
    // Works on the private copy without the lock; readers go on with the old set meanwhile.
    for (int i = 0; i < AlarmStatusCount; ++i)
        tables->Statuses[size_t(i)].Init(TAlarmStatusIdent(i), ini);
    tables->HighlightOrder = HighlightOrderFromPriority(
        ini.ReadString(QStringLiteral("ColorOfCountryStatus"), QStringLiteral("Priority"), DefaultStatusPriority));
    // The same slice as in the TAlarmStatusTables constructor; the two must be changed together.
    std::copy(tables->HighlightOrder.begin() + 2, tables->HighlightOrder.begin() + 19, tables->AlarmOrder.begin());
    {
        QMutexLocker lock(&TablesLock());
        TablesSlot() = std::move(tables);
    }
    // Runs after the lock is released, so the hook may call AlarmStatusTables; inside the block
    // above that would deadlock, as QMutex is not recursive by default.
    if (const auto& h = StationHooks().StatusSettingsRead)
        h();
}

void ReadAlarmStatusSettings()
{
    if (const TZrIniFile* ini = MainIni())
        ReadAlarmStatusSettings(*ini);
}

TAlarmStatusIdent GetSpotAlarmStatus(const TAlarmStatusTables& tables, uint32_t bits)
{
    // The first status in priority order that is both marked for alarms and set in `bits` decides.
    // With DupeQSO and NewBand both marked, 0x4800 meets the dupe first in the default order and
    // gives cfsiNotNeed, silencing the new band. If DupeQSO is not marked, the same bits give
    // cfsiNewBand.
    for (TAlarmStatusIdent id : tables.AlarmOrder)
        if (tables.Statuses[id].AlarmedSpot && (bits & kStatusInfo[id].Bit))
            return IsDupe(id) ? cfsiNotNeed : id;
    return cfsiNotNeed;
}

// The temporary pointer keeps the tables alive until the inner call returns.
TAlarmStatusIdent GetSpotAlarmStatus(uint32_t bits) { return GetSpotAlarmStatus(*AlarmStatusTables(), bits); }

bool HasHighlightedNeedStatus(uint32_t bits)
{
    const auto tables = AlarmStatusTables();
    // Relies on the enum's order: errors, dupes and cfsiNotNeed come before cfsiNewCall and do not
    // count. It tests UseHighlight, not the AlarmedSpot flag used for alarms.
    for (int id = cfsiNewCall; id <= cfsiNotCfmModeOnThisBand; ++id)
        if (tables->Statuses[size_t(id)].UseHighlight && (bits & kStatusInfo[id].Bit))
            return true;
    return false;
}

// Either of the two bits is enough: 0x10 and 0x21 pass, 0x0F does not.
bool IsContestNeededStatus(uint8_t statusByte) { return (statusByte & 0x30) != 0; }

QString AlarmSoundFileFor(const TAlarmStatusTables& tables, uint32_t bits, int kind)
{
    const TAlarmStatusIdent id = GetSpotAlarmStatus(tables, bits);
    // The error and dupe statuses and cfsiNotNeed have no sound. Kind 0 uses the spot switch and
    // kind 1 the JT switch; any other kind gives an empty name, which callers take as silence.
    if (id <= cfsiNotNeed || (kind != 0 && kind != 1))
        return QString();
    const TAlarmStatus& s = tables.Statuses[id];
    if (!(kind == 0 ? s.AlarmSoundForSpot : s.AlarmSoundForJT))
        return QString();
    return s.SoundFile;
}

namespace {

// The program-wide player of alarm sounds. It lives on the main thread;
// other threads hand it the file.
class TAlarmPlayer {
public:
    bool Playing() const { return FPlaying.load(); }
    void Play(const QString& file, int deviceId)
    {
        // The exchange claims the player in one step, so of two threads asking at once only one
        // goes on. A request made while a sound plays is dropped, not queued. Each path that ends
        // without playing must clear the flag again, or later alarms stay silent.
        if (FPlaying.exchange(true))
            return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            FPlaying = false;
            return;
        }
        // Queued on the application object, so Start runs in its thread's event loop and the
        // caller does not wait. Capturing `this` works because the only player is a static object.
        QMetaObject::invokeMethod(app, [this, file, deviceId] { Start(file, deviceId); }, Qt::QueuedConnection);
    }

private:
    void Start(const QString& file, int deviceId)
    {
        const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
        QAudioDevice device;
        // An index into the present device list. With an empty list, 0 means the default output; a
        // negative or too large number leaves `device` null and ends in the message below.
        if (deviceId >= 0 && deviceId < devices.size())
            device = devices[deviceId];
        else if (deviceId == 0)
            device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            FPlaying = false;
            MSG(QStringLiteral("Can not set DeviceID!"), QStringLiteral("PlayerForCall error!"), MB_OK | MB_ICONERROR,
                false);
            return;
        }
        // Created at the first sound and reused, so the signals are connected once.
        if (!FPlayer) {
            // Owned by the application object, so they go before Qt does.
            FOutput = new QAudioOutput(QCoreApplication::instance());
            FPlayer = new QMediaPlayer(QCoreApplication::instance());
            FPlayer->setAudioOutput(FOutput);
            // Clears the flag at the end of a sound, which lets the next Play through.
            QObject::connect(FPlayer, &QMediaPlayer::playbackStateChanged, [this](QMediaPlayer::PlaybackState s) {
                if (s == QMediaPlayer::StoppedState)
                    FPlaying = false;
            });
            QObject::connect(FPlayer, &QMediaPlayer::errorOccurred,
                             [this](QMediaPlayer::Error, const QString&) { FPlaying = false; });
        }
        // Set for each sound, because the device number may have changed since the last one.
        FOutput->setDevice(device);
        FPlayer->setSource(QUrl::fromLocalFile(file));
        FPlayer->play();
        // A failure may leave the player in StoppedState throughout, with no state change to
        // signal, so the flag is cleared here as well.
        if (FPlayer->playbackState() == QMediaPlayer::StoppedState && FPlayer->error() != QMediaPlayer::NoError)
            FPlaying = false;
    }

    // Atomic because Play and Playing are called from other threads as well as the main one.
    std::atomic<bool> FPlaying{false};
    // QPointer turns null when the application object deletes its children, while this static
    // player lives on.
    QPointer<QAudioOutput> FOutput;
    QPointer<QMediaPlayer> FPlayer;
};

TAlarmPlayer& AlarmPlayer()
{
    static TAlarmPlayer player;
    return player;
}

}  // namespace

void PlayAlarmSoundForStatus(uint32_t bits, int kind)
{
    const QString file = AlarmSoundFileFor(*AlarmStatusTables(), bits, kind);
    // An early way out that spares reading the settings; the exchange in Play still decides
    // between threads.
    if (file.isEmpty() || AlarmPlayer().Playing())
        return;
    const TZrIniFile* ini = MainIni();
    AlarmPlayer().Play(file, ini ? ini->ReadInteger(QStringLiteral("Norwick"), QStringLiteral("DeviceID"), 0) : 0);
}

const TFont& DefaultStatusFont()
{
    static const TFont font = [] {
        TFont f;
        f.SetColor(clBlack);
        return f;
    }();
    return font;
}

const std::array<TFont, 8>& ContestFonts()
{
    static const std::array<TFont, 8> fonts = [] {
        std::array<TFont, 8> f;
        // QGuiApplication::font needs a GUI application, so a console program or one without an
        // application object gets a plain QFont. The choice is made at the first call and kept.
        const QFont base = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font()
                                                                                        : QFont();
        const struct {
            TColor Color;
            TFontStyles Style;
        } kinds[8] = {{clSilver, TFontStyle::fsBold}, {clBlue, {}},
                      {clBlue, TFontStyle::fsBold},   {clBlue, TFontStyle::fsBold},
                      {clBlue, TFontStyle::fsBold},   {clRed, TFontStyle::fsBold},
                      {clRed, TFontStyle::fsBold},    {clSilver, TFontStyle::fsItalic}};
        // Row i of the table gives font i, so the order of rows is the meaning of the index.
        for (size_t i = 0; i < 8; ++i) {
            f[i].AssignQFont(base);
            f[i].SetStyle(kinds[i].Style);
            f[i].SetColor(kinds[i].Color);
        }
        return f;
    }();
    return fonts;
}

// --- Frequency lock --------------------------------------------------------------------

void TLockedFreq::LockRigFreq(uint64_t freq)
{
    // The frequency is stored before SetLocked, so the hook called there already sees it. The TCI
    // values are left as they were.
    RigFreq = freq;
    SetLocked(true);
}

void TLockedFreq::LockTCIFreq(int32_t receiver, uint64_t freq)
{
    TCIReceiver = receiver;
    TCIFreq = freq;
    SetLocked(true);
}

void TLockedFreq::SetLocked(bool value)
{
    // Both kinds of lock share this flag. Unlocking leaves the stored frequencies in place, so
    // they count only while Locked is true.
    Locked = value;
    if (const auto& h = StationHooks().FreqLockMark)
        h(value);
}

TLockedFreq& LockedFreq()
{
    static TLockedFreq lock;
    return lock;
}

// --- Map colours and broadcast settings --------------------------------------------------------

TMapColors& MapColors()
{
    static TMapColors colours;
    return colours;
}

void ReadMapColors()
{
    const TZrIniFile* ini = MainIni();
    // Without settings the colours in force are kept.
    if (!ini)
        return;
    TMapColors& c = MapColors();
    const QString s = QStringLiteral("MapColor");
    auto colour = [&](const char* key, TColor def) {
        return QColorToColor(ini->ReadColor(s, QLatin1String(key), ColorToQColor(def)));
    };
    c.Water = colour("Water", clAqua);
    c.Land = colour("Land", clLime);
    c.Border = colour("Border", clSilver);
    c.Graticules = colour("Graticules", clSilver);
    c.OutmapColor = colour("OutmapColor", clBlack);
    // Falls back to its present value, unlike the others, whose defaults are fixed colours.
    c.SelfSpotColor = colour("SelfSpotColor", c.SelfSpotColor);
}

TStatColors& StatColors()
{
    static TStatColors colours;
    return colours;
}

TBroadcastDataSetup& BroadcastDataSetup()
{
    static TBroadcastDataSetup setup;
    return setup;
}

TBroadcastReceiverHooks& BroadcastReceiverHooks()
{
    static TBroadcastReceiverHooks hooks;
    return hooks;
}

void FreeBroadcastDataServer()
{
    if (const auto& h = BroadcastReceiverHooks().Free)
        h();
}

// Stops the receiver, reads the settings afresh and starts it again if anything is to be received.
// Calling it after a settings change is enough to apply them.
void ReadBroadcastDataSetup()
{
    // Done first, so the old receiver is gone before a new one is started, possibly on the same
    // port.
    FreeBroadcastDataServer();
    const TZrIniFile* ini = MainIni();
    TBroadcastDataSetup b;
    if (ini) {
        const QString s = QStringLiteral("BroadcastData");
        auto flag = [&](const char* key) { return ini->ReadBool(s, QLatin1String(key), false); };
        // Addresses default to loopback, so nothing leaves this computer until an address is
        // entered.
        auto text = [&](const char* key) { return ini->ReadString(s, QLatin1String(key), QStringLiteral("127.0.0.1")); };
        auto number = [&](const char* key, int32_t def) { return ini->ReadInteger(s, QLatin1String(key), def); };
        b.Radio_Send_N1MM = flag("Radio_Send_N1MM");
        b.Contact_Send_N1MM = flag("Contact_Send_N1MM");
        b.Spot_Send_N1MM = flag("Spot_Send_N1MM");
        b.RadioAddress_Send_N1MM = text("RadioAddress_Send_N1MM");
        b.ContactAddress_Send_N1MM = text("ContactAddress_Send_N1MM");
        b.SpotAddress_Send_N1MM = text("SpotAddress_Send_N1MM");
        b.RadioPort_Send_N1MM = number("RadioPort_Send_N1MM", 12060);
        b.ContactPort_Send_N1MM = number("ContactPort_Send_N1MM", 12060);
        b.SpotPort_Send_N1MM = number("SpotPort_Send_N1MM", 12060);
        b.Radio_Receive_N1MM = flag("Radio_Receive_N1MM");
        b.Contact_Receive_N1MM = flag("Contact_Receive_N1MM");
        b.Spot_Receive_N1MM = flag("Spot_Receive_N1MM");
        b.Contact_Send_ADIF = flag("Contact_Send_ADIF");
        b.ContactAddress_Send_ADIF = text("ContactAddress_Send_ADIF");
        b.ContactPort_Send_ADIF = number("ContactPort_Send_ADIF", 2237);
        b.Contact_Receive_ADIF = flag("Contact_Receive_ADIF");
        b.Receive_Port = number("Receive_Port", 12060);
        // Loopback unless the user chose an interface (1: this computer only).
        b.Receive_ListenInterface = number("Receive_ListenInterface", 1);
    }
    // Stored before the start, so code run by the hook finds the new setup. Without settings the
    // structure's own defaults replace the old values.
    BroadcastDataSetup() = b;
    if (b.AnyReceive())
        if (const auto& h = BroadcastReceiverHooks().Start)
            h(b);
}

// --- IOTA ------------------------------------------------------------------------------------

void GetIOTAListForCall(const QString& call, QStringList& list)
{
    // Cleared first, so a missing file or an unknown country gives an empty list.
    list.clear();
    const auto& h = StationHooks().DxccIotaIni;
    const TZrIniFile* ini = h ? h() : nullptr;
    if (!ini)
        return;
    TCountryData country;
    GetCountryDataForCall(call, TodayDayNumber(), country);
    if (country.MainPref.isEmpty())
        return;
    // Country codes are padded to three digits: 54 looks up the key "054".
    const QString key = QStringLiteral("%1").arg(country.ADIFCode, 3, 10, QLatin1Char('0'));
    QString value = ini->ReadString(QString(), key, QString());
    // Removed before the split: "------,EU-005, EU-115" leaves the two references EU-005 and
    // EU-115, the space going in the trim below.
    value.remove(QStringLiteral("------,"));
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString ref = part.trimmed(); !ref.isEmpty())
            list << ref;
}
