#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TZrConnection;
class TZrIniFile;

// One segment of the band plan.
struct TBand {
    double BandName = 0;   // the band in MHz (14 for 20 m)
    QString ADIFBandName;  // "20M"
    double Low = 0;        // MHz
    double High = 0;       // MHz, excluded
    QString Mode;          // sub-band mode (log mode)
    int32_t Color = 0;     // red in the low byte
    uint32_t TrxMode = 1;  // radio mode bit, TrxModeTextToParam
};

struct TMode {
    QString ModeName;
    QString ModeDXCC;  // CW, PHONE or DIGITAL
    QString Report;
};

struct TProfileForFreq {
    QString Profile;  // section of INI/profile.ini
    double Low = 0, High = 0, BandName = 0;
    QString Callsign, Operator, Name, QTH, Locator, State, County, IOTA, WFF, Trcvr, Antenna, Power, User1, User2, User3;
    bool UseGPS = false;
};

struct TLogModeToADIFMode {
    QString LogMode, LogSubMode, ADIFMode, ADIFSubMode;
};
struct TADIFModeToLogMode {
    QByteArray ADIFMode, ADIFSubMode;  // ANSI
    QString LogMode, LogSubMode;
};
struct TExtProgModeToLogmode {
    QString ExtProgMode, LogMode, LogSubMode;
};

enum class TModeType { mtLog, mtDXCC, mtLogModeFromDXCCMode };

// Radio mode bits (OmniRig's mode parameters).
constexpr uint32_t PM_CW_U = 0x00800000, PM_CW_L = 0x01000000, PM_SSB_U = 0x02000000, PM_SSB_L = 0x04000000,
                   PM_DIG_U = 0x08000000, PM_DIG_L = 0x10000000, PM_AM = 0x20000000, PM_FM = 0x40000000;
uint32_t TrxModeTextToParam(const QString& text);

// --- Loading -----------------------------------------------------------------
// Loads the band plan and the modes from the open log database, the mode
// maps from the user database (when given) and the profile ranges' station
// data from the profile settings (when given). The new tables are built
// aside and swapped in at once: a reader sees the old or the new ones.
// Throws EZrException when a query fails; the old tables then stay.
void LoadBandModeTables(TZrConnection& logConnection, TZrConnection* userDataBase, const TZrIniFile* profileIni);
// The spot server's loader: bands and modes of the log database that
// MainSetup/DataBaseName of the main settings names (a bare file name lies
// in the data folder's Log/), published as LoadBandModeTables does; the
// mode maps are left alone. Throws EZrException when
// the database cannot be opened or a query fails; the old tables then stay.
void LoadBandModeListsFromLog(const TZrIniFile& mainIni, const QString& dataFolder);
// INI/LastFreq.ini, guarded by the band lock; none: last frequencies are
// neither kept nor read.
// Seam. Empty: last frequencies are neither kept nor read.
void SetLastFreqIniFile(TZrIniFile* iniFile);
// Test and start-up helper: the tables as they are now.
std::vector<TBand> BandTableCopy();
std::vector<TProfileForFreq> ProfileTableCopy();

// Rebuilding the database tables from DATA/BandPlan.txt, DATA/Modes.txt and
// DATA/SubModes.txt under the data folder; each in one transaction, so a
// failure leaves the old table. LoadBandModeTables must run afterwards.
bool RebuildBandsTableFromBandPlan(const QString& dataFolder, TZrConnection& logConnection);
bool RebuildModesTableFromFile(const QString& dataFolder, TZrConnection& logConnection);
bool RebuildSubModesTableFromFile(const QString& dataFolder, TZrConnection& userDataBase);
// Adds the outside-program mode map the shipped tables give to
// ExtProgModesToLogModes of `db`: every mode of DATA/Modes.txt as itself,
// then every submode of DATA/SubModes.txt under its mode ("FT4" gives MFSK
// with the submode FT4). One transaction; false, with nothing written, when
// neither file is under `folder`. Throws EZrException when an insert fails.
bool FillExtProgModesFromFiles(const QString& folder, TZrConnection& db);

// A frequency in Hz that some radio may be on: above 0 and below 1 THz.
// A frequency a peer or a file gives outside it is refused where it is
// read (no sum or cast of it may overflow).
constexpr double RadioFrequencyLimitHz = 1e12;
bool IsRadioFrequencyHz(double hz);

// --- Band look-ups (frequencies in MHz) ------------------------------------------
double GetBandFromFreq(double f);
int32_t GetBandColorFromFreq(double f);
QString GetADIFBandFromFreq(double f);
QString GetBandNameFromFreq(double f);
QString GetADIFBandFromBand(double band);
double GetBandFromADIFBand(const QString& adifBand);
bool IsADIFBand(const QString& name);
void GetBandEdges(const QString& adifBand, double& low, double& high);
void GetBandEdgesHz(const QString& adifBand, uint64_t& lowHz, uint64_t& highHz);
double GetBandLowFreq(const QString& adifBand, const QString& mode);
uint32_t GetTrxModeFromFreq(const QString& mode, double f);
void GetModeDataFromFreq(QString& mode, uint32_t& trxMode, const QStringList* allowedModes, double f);
int GetProfileIndexForFreq(double f);
bool GetProfileForFreq(int index, TProfileForFreq& profile);

// --- Mode look-ups -------------------------------------------------------------------
QString GetModeGroup(const QString& mode);
QString GetDefaultReport(const QString& mode);
bool IsKnownMode(const QString& mode, bool asGroup, bool exact);
QString GetModeGroupModeList(const QString& group, bool quoted);
QString GetModesOfModeGroup(const QString& group, const QString& separator, bool quoted);
QString ConvertModeByType(const QString& mode, TModeType type, bool quoted);
void FillADIFBandList(QStringList& list, bool clear);
void FillBandNameList(QStringList& list, bool clear);
void FillModeList(QStringList& list, bool clear);
void FillModeGroupList(QStringList& list, bool clear);
void LogModeToADIFMode(const QString& logMode, const QString& logSubMode, QString& adifMode, QString& adifSubMode);
bool ADIFModeToLogMode(const QString& adifMode, const QString& adifSubMode, QString& logMode, QString& logSubMode);
bool ExtProgModeToLogMode(const QString& extProgMode, QString& logMode, QString& logSubMode);
// The log mode and submode of a mode an outside program reports: its row of
// the outside-program map; else, for a submode of the SubModes table (any
// case), its mode with the submode in upper case. False when neither knows
// it (the caller keeps the reported text as the mode).
bool ProgramModeToLogMode(const QString& programMode, QString& logMode, QString& logSubMode);
// The mode a submode of the SubModes table (the ADIF enumeration; any case,
// trimmed) belongs to: "MFSK" for "FT4"; empty when it lists none.
QString ModeOfSubMode(const QString& subMode);
// The log mode and submode of an ADIF MODE and SUBMODE: the ADIF-to-log
// table's row; else, for a MODE the SubModes table lists as a submode
// (older programs write FT4 so), its mode with the MODE as the submode
// unless the record gives one. False when neither knows the pair.
bool ADIFModeOrSubModeToLogMode(const QString& adifMode, const QString& adifSubMode, QString& logMode,
                                QString& logSubMode);
// The group a log mode counts in: GetModeGroup; for a mode it gives none
// that the SubModes table lists (FT4, USB), the group of that submode's mode.
QString GetLogModeGroup(const QString& mode);
int32_t GetModeColor(const QString& mode);

// --- Last frequency and step ------------------------------------------------------
void SaveLastFreqForBand(const QString& mode, uint64_t freqHz);
void GetLastFreqMode(const QString& adifBand, uint64_t& freqHz, QString& mode, bool lowEdge);
void WriteHerzInPoint(const QString& section, uint64_t value, const QString& prefix);
uint64_t ReadHerzInPoint(const QString& section, const QString& prefix);
// Another whole-number value of INI/LastFreq.ini under the band lock (the
// band maps' "BMV_FirstFreq"); `defaultValue` without the file or the key.
uint64_t ReadLastFreqValue(const QString& section, const QString& ident, uint64_t defaultValue);
void WriteLastFreqValue(const QString& section, const QString& ident, uint64_t value);

QString FreqHzToKHzStr(uint64_t freqHz);
// Rounded to `decimals` places (halves away from zero), general format of
// up to 15 digits, "." as the separator. Frequencies in MHz go out with 6
// (to the hertz).
QString FloatToPointStr(double value, int decimals = 4);
