#pragma once
// The open contest's configuration: its modes, bands and multipliers as the
// plug-in declared them, and one worked table per multiplier recording on
// which bands and in which modes each value has been worked (".kvr" files
// in the contest's folder).
//
// Only the main thread changes the record; readers on other threads (the
// contest status of a spot) hold ContestMonitor(), which every operation
// here takes too.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class TContestPluginHost;
namespace ZrTbl {
class TZrTable;
}

struct TMults {
    QString MultName;
    QStringList MultsList;
    uint16_t MultType = 0;  // flag 1 per band, flag 2 per mode, 0 once
};

struct TModeContest {
    QString ModeName;
    uint16_t ModeNumber = 0;
};

struct TBandContest {
    QString BandName;
    uint16_t BandMask = 0;
    uint16_t BandNumber = 0;
};

// The 16-bit band mask tells at most this many bands apart.
constexpr int ContestMaxBands = 16;
// Width of a worked table's Mult field (characters of the ANSI code page).
constexpr int ContestMultFieldSize = 20;

struct TContestCfg {
    TContestCfg();
    ~TContestCfg();
    TContestCfg(const TContestCfg&) = delete;
    TContestCfg& operator=(const TContestCfg&) = delete;

    QString ContestName;
    QString UserExchange;
    std::vector<TMults> Mults;
    std::vector<std::unique_ptr<ZrTbl::TZrTable>> WkdMults;
    std::vector<TModeContest> Mode;
    std::vector<TBandContest> Band;

    // Fills the record from the declarations and makes one empty worked
    // table per multiplier. More than 16 bands is refused (false, with the
    // message in `error`) and leaves the record empty.
    bool Build(const QString& contestName, const QString& userExchange, const QStringList& modes,
               const QStringList& bands, const std::vector<TMults>& mults, QString& error);
    // Empties Mults, the worked tables, Mode and Band (names stay).
    void Clear();

    QString CheckBand(const QString& bandName) const;
    QString CheckMode(const QString& modeName) const;

    // Loads every worked table from `folder`; a damaged file is reported
    // ("Can not load mult table: ") and that multiplier starts empty.
    void RestoreMults(const QString& folder);
    // Writes every non-empty worked table; returns the files that could
    // not be written.
    QStringList SaveMults(const QString& folder) const;
};

// The one program-wide record.
TContestCfg& ContestCfg();
// The multipliers' names in the plug-in's order, read under the contest monitor.
QStringList ContestMultNames();

// Reads the declarations from the loaded plug-in in the opening's order
// (ContestName, GetModesName, `modesDeclared`, GetBandsName, GetMultsCount,
// GetMultsName and GetMultsList per multiplier) and builds ContestCfg().
// False with `error` when the contest cannot be used (more than 16 bands).
bool BuildContestCfgFromPlugin(TContestPluginHost& plugin, const QString& userExchange,
                               const std::function<void(const QStringList& modes)>& modesDeclared, QString& error);

void FillBandComboBox(QComboBox* box);
void FillModeComboBox(QComboBox* box);
int GetContestBandMask(const QString& bandName);    // -1: not a contest band
int GetContestBandNumber(const QString& bandName);  // -1: not a contest band
int GetContestModeNumber(const QString& modeName);  // -1: not a contest mode

// The value as a worked table stores it: converted to the ANSI code page
// and cut to the Mult field's 20 characters.
QString StoredMultValue(const QString& value);

// True when the value would be a new multiplier there ("-" and blanks never are).
bool IsNewMult(const QString& value, int multIndex, const QString& bandName, const QString& modeName);
// Records the value; 1 when it was new there, else 0. An error is shown
// ("Error AddWkdMult!") and gives 0.
int AddWkdMult(const QString& value, int multIndex, const QString& bandName, const QString& modeName);
