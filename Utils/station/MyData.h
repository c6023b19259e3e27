#pragma once
// Topics: station data and its profile; the current view and its folders;
//         the twenty call/spot statuses with highlight, alarm and sound; frequency lock;
//         map colours; broadcast settings; the IOTA list of a country.
#include "Locator.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TZrIniFile;

// Program-wide values nearly every window reads: the station data, the
// current view, the twenty call and spot statuses with their highlight,
// alarm and sound settings, the frequency lock, the map colours and the
// broadcast settings.

// --- What these values need of the rest of the program ---------------------------
// Set by the main window at start (any member may stay empty: the value it
// gives is then empty, 0 or false, and a notification is skipped).
struct TStationHooks {
    std::function<TZrIniFile*()> MainIni;      // INI/kavro.ini
    std::function<TZrIniFile*()> ProfileIni;   // INI/profile.ini
    std::function<TZrIniFile*()> DxccIotaIni;  // CountryData/DxccIota.txt, read-only
    std::function<QString()> DataFolder;       // ends in "/"; default GetDataFolderPath()
    std::function<double()> ActiveTxFreqMHz;   // the active radio's transmit frequency
    std::function<QString(int)> QSOEntryFieldText;  // text of the QSO entry line of a log field
    std::function<QString()> CurrentLogName;        // the open log table
    std::function<void(const QString&)> SpotServerCommand;  // "MYCALL=..." to the spot server
    std::function<void(int)> HamCAPPower;                   // the effective power, when above 0
    std::function<QString(const QString&)> AreaSeparator;   // state/county separator of a country
    std::function<void()> ProfileChanged;      // GPS on or off, maps redrawn, caption with the profile
    std::function<void()> StatusSettingsRead;  // the cluster window refreshes its spot tables
    std::function<void(bool)> FreqLockMark;    // the frequency window's lock mark. Empty: shown at its next refresh
    std::function<bool()> ContestOpen;         // the contest window exists with a contest open
    std::function<TZrIniFile*()> ViewIni;      // the current view's kavro_view.ini
    std::function<TZrIniFile*()> QSLServiceIni;  // the view file or the main file (QSLService/SaveInView)
    std::function<QString()> LogDatabaseFileName;  // the open log database file
};
TStationHooks& StationHooks();

// --- Station data -------------------------------------------------------------------

constexpr int LogFieldMyLocator = 42;  // the own locator's log field

// 0°N 0°E is no home position: it is what settings without one give.
inline bool HomePositionSet(const TCoordinate& home) { return home.Lat != 0 || home.Lon != 0; }

struct TMyData {
    QString FProfile;  // the station profile in use; empty for none
    QString FCallsign;
    QString FCountry;  // main prefix of the own country
    QString FOperator;
    QString FName;
    QString FQTH;
    QString FLocator;
    QString FState;
    QString FCounty;
    QString FCountySeparator;
    QString FIOTA;
    QString FWFF;
    QString FTrcvr;
    QString FAntenna;
    QString FPower;
    QString FUser1;
    QString FUser2;
    QString FUser3;
    bool FSelfView = false;
    bool FUseGPS = false;
    TCoordinate HomeCoordinate;  // 0, 0: no home position set
    int BandProfileIndex = -1;  // frequency profile covering the active radio's TX frequency

    // A home position is set: distances and bearings have a start.
    bool HasHomePosition() const { return HomePositionSet(HomeCoordinate); }

    // Getters: the frequency profile of BandProfileIndex wins over the
    // station data's own field (its own field when that profile is gone).
    // The locator typed in the QSO entry window, when valid, wins over both.
    QString GetAntenna() const;
    QString GetCallsign() const;
    QString GetOperator() const;
    QString GetCounty() const;
    QString GetIOTA() const;
    QString GetLocator() const;
    QString GetName() const;
    QString GetPower() const;
    QString GetQTH() const;
    QString GetState() const;
    QString GetTrcvr() const;
    QString GetUser1() const;
    QString GetUser2() const;
    QString GetUser3() const;
    QString GetWFF() const;

    void SetCallsign(const QString& value);  // also tells the spot server
    // A valid locator puts the home position at its square's centre. An
    // empty one takes the home coordinates of the main settings and stores
    // their 6-character locator; without coordinates there (0°N 0°E, as a
    // new settings file has) the locator stays empty. One that is not valid
    // is reported and treated as empty, so the home position stays the
    // station's own.
    void SetLocator(const QString& value);
    void SetPower(const QString& value);  // an integer power above 0 goes to HamCAP
    void SetOperator(const QString& value) { FOperator = value; }
    void SetName(const QString& value) { FName = value; }
    void SetQTH(const QString& value) { FQTH = value; }
    void SetState(const QString& value) { FState = value; }
    void SetCounty(const QString& value) { FCounty = value; }
    void SetIOTA(const QString& value) { FIOTA = value; }
    void SetWFF(const QString& value) { FWFF = value; }
    void SetTrcvr(const QString& value) { FTrcvr = value; }
    void SetAntenna(const QString& value) { FAntenna = value; }
    void SetUser1(const QString& value) { FUser1 = value; }
    void SetUser2(const QString& value) { FUser2 = value; }
    void SetUser3(const QString& value) { FUser3 = value; }
    void SetUseGPS(bool value) { FUseGPS = value; }

    // Fills the station data from a profile of INI/profile.ini, or from the
    // main settings without one.
    void ReadFromProfile(const QString& profile);
};

// The working copy of the station data.
TMyData& MyData();

// --- Views --------------------------------------------------------------------------

struct TView {
    QString FName;                  // empty for the default view
    QString FPath;                  // the view's folder, ending in "/"
    QString Fkavro_view;            // the view's settings file
    QString Fkavro_view_location;   // the folder relative to INI/; empty for the default

    // Sets the view and makes sure its settings file exists (a new one is a
    // copy of INI/Views/kavro_view.ini).
    void SetName(const QString& value);
    // With useView the view's folder, else the data folder's INI/; a
    // non-empty addonPath and "/" are appended.
    QString PathUseView(bool useView, const QString& addonPath) const;
};

TView& CurrentView();
void GetViewsList(QStringList& list);  // "<Default view>", then the folders under INI/Views/GeneralViews
// The name of the view folder (as it is written on disk) matching `name`
// without regard to case; empty when there is none.
QString ValidateViewName(const QString& name);
// The settings file SetName would use, without creating anything.
QString GetViewIniFileName(const QString& viewName);

// --- Statuses -----------------------------------------------------------------------

enum TAlarmStatusIdent {
    cfsiErrorCountry, cfsiErrorBandMode, cfsiDupeQSO, cfsiDupeQSO2, cfsiDupeQSO3, cfsiNotNeed, cfsiNewCall,
    cfsiNewCall2, cfsiNewCall3, cfsiSelectedCall, cfsiNewCountry, cfsiNewBandMode, cfsiNewBand, cfsiNewMode,
    cfsiNewModeOnThisBand, cfsiNotCfm, cfsiNotCfmBandMode, cfsiNotCfmBand, cfsiNotCfmMode,
    cfsiNotCfmModeOnThisBand
};
constexpr int AlarmStatusCount = 20;

struct TAlarmStatusInfo {
    uint32_t Bit;
    const char* Identifier;  // in settings keys
    const char* Caption;     // in the settings dialog
    TColor DefaultColor;
};
const TAlarmStatusInfo& AlarmStatusInfo(TAlarmStatusIdent id);

struct TAlarmStatus {
    bool AlarmedSpot = false;
    bool UseHighlight = false;
    TFont Font;  // MS Sans Serif 8, black, until read
    bool TransparentFont = false;
    TColor Color = clWhite;
    bool AlarmSoundForSpot = false;
    bool AlarmSoundForJT = false;
    QString SoundFile;

    TAlarmStatus();
    // Reads the settings of one status from the main settings file; a
    // missing font entry keeps the font as it is.
    void Init(TAlarmStatusIdent id, const TZrIniFile& mainIni);
};

// One consistent set of the status settings. Readers on any thread take
// the current set with AlarmStatusTables(); a rebuild makes a new set and
// swaps it in, so a reader never sees half of a rebuild.
struct TAlarmStatusTables {
    std::array<TAlarmStatus, AlarmStatusCount> Statuses;
    std::array<TAlarmStatusIdent, 20> HighlightOrder;
    std::array<TAlarmStatusIdent, 17> AlarmOrder;  // places 3 to 19 of the highlight order
    TAlarmStatusTables();
};
std::shared_ptr<const TAlarmStatusTables> AlarmStatusTables();

// The default of ColorOfCountryStatus/Priority.
extern const QString DefaultStatusPriority;
// The highlight order of a Priority text; five names, each adding its group
// once; groups the text leaves out follow in the default order.
std::array<TAlarmStatusIdent, 20> HighlightOrderFromPriority(const QString& priority);

// Reads all twenty statuses and the Priority text and swaps the new set in.
void ReadAlarmStatusSettings();
void ReadAlarmStatusSettings(const TZrIniFile& mainIni);

// The first status of the alarm order whose alarm is on and whose bit is in
// `bits`; cfsiNotNeed when none, or when that status is a dupe (a dupe spot
// never alarms).
TAlarmStatusIdent GetSpotAlarmStatus(uint32_t bits);
TAlarmStatusIdent GetSpotAlarmStatus(const TAlarmStatusTables& tables, uint32_t bits);
bool HasHighlightedNeedStatus(uint32_t bits);
bool IsContestNeededStatus(uint8_t statusByte);

// Kind 0 a spot, 1 a digital-mode decode. The file to play, or empty when
// nothing is to be played for these bits.
QString AlarmSoundFileFor(const TAlarmStatusTables& tables, uint32_t bits, int kind);
// Plays that file on the output device Norwick/DeviceID without waiting;
// nothing while the player still plays. Safe from any thread.
void PlayAlarmSoundForStatus(uint32_t bits, int kind);

// The default status font (MS Sans Serif 8, black) and the eight contest
// fonts in the platform's default face and size: silver bold, blue
// regular, blue bold (three), red bold (two), silver italic.
const TFont& DefaultStatusFont();
const std::array<TFont, 8>& ContestFonts();

// --- Frequency lock --------------------------------------------------------------------

struct TLockedFreq {
    uint64_t RigFreq = 0;  // hertz
    uint64_t TCIFreq = 0;
    int32_t TCIReceiver = 0;
    bool Locked = false;

    void LockRigFreq(uint64_t freq);
    void LockTCIFreq(int32_t receiver, uint64_t freq);
    void SetLocked(bool value);  // shows or hides the frequency window's lock mark
};
TLockedFreq& LockedFreq();

// --- Map colours ---------------------------------------------------------------------------

struct TMapColors {
    TColor Water = clAqua;
    TColor Land = clLime;
    TColor Border = clSilver;
    TColor Graticules = clSilver;
    TColor OutmapColor = clBlack;
    TColor SelfSpotColor = clBlack;
};
TMapColors& MapColors();
void ReadMapColors();

// The statistic cell colours of the view loaded last (view file, section
// StatisticForm), set by the main window at each view load and by its
// colour items; the award and statistics windows paint with them.
struct TStatColors {
    TColor Stat_CfmColor = 255, Stat_SentColor = 32768, Stat_WkdColor = 32768, Stat_NoneQSOColor = 16777215;
};
TStatColors& StatColors();

// --- Broadcast settings (section BroadcastData) --------------------------------------------

struct TBroadcastDataSetup {
    bool Radio_Send_N1MM = false;
    bool Contact_Send_N1MM = false;
    bool Spot_Send_N1MM = false;
    QString RadioAddress_Send_N1MM = QStringLiteral("127.0.0.1");
    QString ContactAddress_Send_N1MM = QStringLiteral("127.0.0.1");
    QString SpotAddress_Send_N1MM = QStringLiteral("127.0.0.1");
    int32_t RadioPort_Send_N1MM = 12060;
    int32_t ContactPort_Send_N1MM = 12060;
    int32_t SpotPort_Send_N1MM = 12060;
    bool Radio_Receive_N1MM = false;
    bool Contact_Receive_N1MM = false;
    bool Spot_Receive_N1MM = false;
    bool Contact_Send_ADIF = false;
    QString ContactAddress_Send_ADIF = QStringLiteral("127.0.0.1");
    int32_t ContactPort_Send_ADIF = 2237;
    bool Contact_Receive_ADIF = false;
    int32_t Receive_Port = 12060;
    int32_t Receive_ListenInterface = 0;

    bool AnyReceive() const
    {
        return Radio_Receive_N1MM || Contact_Receive_N1MM || Spot_Receive_N1MM || Contact_Receive_ADIF;
    }
};
TBroadcastDataSetup& BroadcastDataSetup();

// Who runs the broadcast receiver: started with the settings when any of
// the four receive keys is set, stopped before every re-read.
struct TBroadcastReceiverHooks {
    std::function<void(const TBroadcastDataSetup&)> Start;
    std::function<void()> Free;
};
TBroadcastReceiverHooks& BroadcastReceiverHooks();
void ReadBroadcastDataSetup();
void FreeBroadcastDataServer();

// --- IOTA ------------------------------------------------------------------------------------

// The IOTA references of the call's country (today), one per line.
void GetIOTAListForCall(const QString& call, QStringList& list);
