#pragma once
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// Call-sign-to-country resolution from the country files (cty.dat and its
// companions), the call-sign shape tests, IOTA/RDA reference tests and the
// selected-calls list of the spot colouring.
//
// The tables are one immutable snapshot, published atomically: look-ups run
// on any thread without a lock, and a load builds a new snapshot aside and
// swaps it in, so readers never see a half-built table.

// Result of every look-up. An empty MainPref means "no country found".
struct TCountryData {
    QString MainPref;
    QString P150C;
    QString Prefix;     // prefix of the call itself (GetCountryDataForCall only)
    QString HomeCall;   // call without prefix part and suffixes (idem)
    QString Country;
    QString Continent;
    int32_t WAZ = 0;
    int32_t ITU = 0;
    double Lon = 0;     // degrees, east positive
    double Lat = 0;     // degrees, north positive
    double UTC = 0;     // hours, as the file writes it
    int32_t FlagNumer = 0;
    int32_t ADIFCode = 0;
    bool IsDistrictPref = false;
    QString State;
    int32_t BeginDate = 0;  // day numbers (days since 1899-12-30); 0 = open
    int32_t EndDate = 0;
};

// One entry of the prefix table or of the exact-call table.
struct TPrefix_Record {
    QString Pref;              // mask (prefix table) or whole call (exact table)
    int32_t LengthPrefix = 0;  // GetMaskLength(Pref)
    uint32_t CountryIndex = 0;
    uint16_t WAZ = 0;          // zone overrides; 0 = none
    uint16_t ITU = 0;
    bool ExactLength = false;
    bool IsDistrictPref = false;
    int32_t BeginDate = 0;
    int32_t EndDate = 0;
};

using TCountryData_Records_Array = std::vector<TCountryData>;
using TPrefix_Records_Array = std::vector<TPrefix_Record>;

// Result of ParseCallSign.
struct TCallData {
    bool Valid = false;
    bool ValidForDXCC = true;  // false for maritime and aeronautical mobile
    QString HomeCall;
    QString FlashCall;         // the prefix part written with a slash, or empty
    QChar DigitAfterFlash;     // area digit given as its own part ("/4"), or QChar(0)
};

// Load flags of LoadCountryFile.
constexpr uint32_t cfReplaceEqualName = 1;   // a country of equal name replaces the earlier record
constexpr uint32_t cfAcceptStarPrefix = 2;   // main prefixes beginning with "*" are taken ("*" removed)
constexpr uint32_t cfDistrict = 4;           // district layout and district entries
constexpr uint32_t cfDeleted = 8;            // deleted-country layout, into the deleted tables

// A problem met while loading: shown through MSG (without waiting) unless
// the caller collects them.
struct TCountryLoadMessage {
    QString Text;
    QString Caption;
};
using TCountryLoadMessages = std::vector<TCountryLoadMessage>;

class TZrIniFile;

// --- Loading -------------------------------------------------------------

// Reads one country file into the tables (or the deleted set). False when
// the file cannot be opened (nothing changes). A malformed line or token is
// reported and skipped; the rest of the file still loads. With `messages`
// the reports are collected there instead of being shown.
bool LoadCountryFile(const QString& fileName, uint32_t flags, TCountryLoadMessages* messages = nullptr);

// Loads cty.dat, country_district.dat, country_user.dat and
// country_deleted.dat of `folder` in that order, with their flags, as one
// new snapshot that replaces the current tables. False when cty.dat cannot
// be opened (the tables then stay as they were); the other three are
// optional.
bool LoadCountryFiles(const QString& folder, TCountryLoadMessages* messages = nullptr);

// Puts the system's cty.dat into `folder` when the folder has none, and an
// addon file with the ADIF entity codes of the system's cty.csv when the
// folder has no addon file. False when the folder has no cty.dat afterwards.
bool InstallDefaultCountryFiles(const QString& folder);
QString SystemCountryFilesFolder();  // /usr/share/hamradio-files

void ClearCountryTables();

// Mask length as the prefix table counts it: the length, the first group in
// braces counting as one character.
int32_t GetMaskLength(const QString& mask);

// --- Look-ups (each empties `data` first) ------------------------------

// Full resolution of a call at a day number.
void GetCountryDataForCall(const QString& call, int32_t dayNumber, TCountryData& data);
void GetCountryDataByMainPrefix(const QString& mainPrefix, TCountryData& data);  // "-..." searches deleted countries
void GetCountryDataByP150C(const QString& p150c, TCountryData& data);
void GetCountryDataByName(const QString& name, TCountryData& data);
void GetCountryDataByADIFCode(uint16_t adifCode, TCountryData& data);  // 0 gives ADIFCode 0, no match -1
bool IsCountryMainPrefix(const QString& mainPrefix);
void GetCountryDataByIndex(int32_t index, TCountryData& data);
int32_t GetLastCountryIndex();

// Empties the texts, zeroes the numbers, clears IsDistrictPref; leaves
// BeginDate and EndDate as they are.
void ClearCountryData(TCountryData& data);

// Today's day number (UTC).
int32_t TodayDayNumber();

// Prefix search and exact-call search on their own (used by the parser).
bool FindCountryByPrefix(const QString& text, int32_t dayNumber, TCountryData& data);
bool FindExactCall(const QString& call, int32_t dayNumber, TCountryData& data);

// --- Lists ---------------------------------------------------------------

void FillMainPrefixList(QStringList& list, bool withDeleted, const QString& continent = QString());
void FillP150CList(QStringList& list, const QString& continent = QString());

// One row per country record in table order, for an in-memory table with
// the fields CountryName, DXCC, P150C, WAZ, ITU, Continent; a district
// record only when its main prefix or P150C key was not added before.
struct TCountriesTableRow {
    QString CountryName;
    QString DXCC;
    QString P150C;
    int32_t WAZ = 0;
    int32_t ITU = 0;
    QString Continent;
};
void FillCountriesTable(const std::function<void(const TCountriesTableRow&)>& appendRow);

// --- Call sign routines -----------------------------------------------

void ParseCallSign(const QString& call, int32_t dayNumber, bool shapeTest, TCallData& callData);
// The call's own prefix and the text to look its country up by.
void BuildCallPrefix(const QString& text, QChar digitAfterFlash, QString& prefix, QString& lookupText);
bool MatchCallPattern(const QString& call, const QString& pattern);
bool IsValidCallSign(const QString& call, const QString& accepted = QString());
bool IsPossibleCallSign(const QString& call);
QString ExtractLeadingCall(const QString& text);
void RemoveCallSuffixes(QString& call);
bool IsPortableOrMobileCall(const QString& call);
QString GetQSLViaCall(const QString& text);
QString ReplaceLeadingText(const QString& text, const QString& oldBeginning, const QString& newBeginning);

// --- References ------------------------------------------------------

bool IsValidIOTA(const QString& reference);
bool FindIOTAInText(const QString& text, QString& reference);
bool IsValidRDA(const QString& reference);

// --- Selected calls ----------------------------------------------------

// Where the list is kept (ColorOfCountryStatus/SelectedCallsList of the main
// settings file or of the view) and who recolours the spots after a reload;
// set by the main window. Without a store the list lives in memory only.
struct TSelectedCallsStore {
    std::function<QString()> Read;
    std::function<void(const QString&)> Write;
};
// Seam. Empty: the list lives in memory only.
void SetSelectedCallsStore(TSelectedCallsStore store);
// The store of the settings: ColorOfCountryStatus/SelectedCallsList of the
// main settings file, or of the current view's file when the main file's
// ColorOfCountryStatus/SaveSelectedCallsInView is set. The functions give
// the files at the time of each read or write (null: no file).
TSelectedCallsStore SelectedCallsSettingsStore(std::function<TZrIniFile*()> mainIni,
                                               std::function<TZrIniFile*()> viewIni);
// Seam. Empty: no recolouring.
void SetOnSelectedCallsReloaded(std::function<void()> handler);

void LoadSelectedCallsList();
void SaveSelectedCallsList(const QStringList& list);
QStringList SelectedCallsList();
// True when an entry equals the call or matches it as a whole as a mask.
bool IsSelectedCall(const QString& call);
