#pragma once
// The contest window's rules that need no window: the dupe rule on the log,
// the exchange to send, numbers as sent in CW, the multiplier status of a
// call, the texts shown for a status, the band-change rules and the storing
// of a QSO with its multipliers and score.
#include "Utils/core/Utils_DateTime.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class TLogDataModule;
class TQSOValues;
class TZrConnection;
class TZrDataSet;

// Contest status values of a call.
constexpr uint32_t CONTEST_STATUS_INVALID = 0x20000000;
constexpr uint32_t CONTEST_STATUS_DUPE = 0x4000;
constexpr uint32_t CONTEST_STATUS_NEW_CALL = 4;
constexpr uint32_t CONTEST_STATUS_NEW_MULT = 0x10;
constexpr uint32_t CONTEST_STATUS_DOUBLE_MULT = 0x20;

// --- Dupe rule ----------------------------------------------------------

struct TDupeResult {
    uint32_t Status = CONTEST_STATUS_NEW_CALL;  // CONTEST_STATUS_DUPE or CONTEST_STATUS_NEW_CALL
    QString LastNr;                             // ContestNrReceive of the station's newest QSO, any band
};

// The station's QSOs in `table` of the log file, newest first by DateQSO,
// TimeQSO: a dupe when one on the same band and mode (exact text) is younger
// than dupeAfterMinutes at nowToMinute (UTC, cut to the minute), or at any
// age when dupeAfterMinutes <= 0. The call is bound, the table name quoted.
// Each thread keeps one connection open for the next call, to the file it
// last read: a call on another path, on another file at the same path or
// after DupeLogSwitched closes it and opens the current one
// (CloseDupeConnectionOfThread ends it). Throws EZrException on a database
// error or a missing file.
TDupeResult IsDupeInLog(const QString& databaseFile, const QString& table, const QString& call, const QString& band,
                        const QString& mode, int dupeAfterMinutes, TDateTime nowToMinute);
void CloseDupeConnectionOfThread();
// The contest's log was switched: every thread's connection is reopened at
// its next dupe check.
void DupeLogSwitched();
// The file this thread's dupe connection reads; empty without one.
QString DupeConnectionFileOfThread();
// Adds an index on Call to the log table when none of its indexes starts
// with Call; true when one was made.
bool EnsureCallIndex(TZrConnection& connection, const QString& table);

// A log table's name as an SQL identifier ("" doubled inside quotes).
QString QuotedLogTableName(const QString& name);

// --- Expected exchange and multiplier list -------------------------------

// The lines of a list text (LF, CR or CR LF; a trailing break adds none).
QStringList SplitListText(const QString& text);

// One element per multiplier (1: the QSO's line counted as new by `counts`)
// and ContestMults' text: the counted values and "-" for the others, "/"
// between them.
struct TMultsDecision {
    std::vector<int> IsNew;
    QString Text;
};
TMultsDecision DecideContestMults(const QStringList& lines, int multCount,
                                  const std::function<bool(const QString& value, int index)>& counts);

// "<LAST_NR>" in an expected exchange or multiplier line: the last received
// exchange when there is one, else the text without it, trimmed.
QString ReplaceLastNr(const QString& text, const QString& lastNr);

// The multiplier status of a QSO: lines that are not new get "-" in front.
// isNew(value, index) answers for the contest band and mode already checked.
uint32_t MultiplierStatus(QStringList& mults, const std::function<bool(const QString&, int)>& isNew);

// What the contest status needs of the plug-in host and the multiplier
// tables. Each member is called under the contest monitor by its owner;
// empty members: no contest (every call is not assessable).
struct TContestStatusSource {
    // Points and, through the out texts, the expected exchange and the
    // multiplier lines (GetFrom_Call).
    std::function<int(const QString& call, const QString& band, const QString& mode, QString& expected, QString& mults)>
        GetFrom_Call;
    std::function<QString(const QString& band)> CheckBand;
    std::function<QString(const QString& mode)> CheckMode;
    std::function<bool(const QString& value, int index, const QString& band, const QString& mode)> IsNewMult;
    // Dupe rule on the contest's own log (IsDupeInLog with its settings).
    std::function<TDupeResult(const QString& call, const QString& band, const QString& mode)> DupeRule;
    // Whether the call is a valid call sign today.
    std::function<bool(const QString& call)> IsValidCall;
};

// GetCallStatus: 0x20000000 when the band or mode is not the contest's.
uint32_t GetCallStatus(const TContestStatusSource& source, const QString& call, const QString& band, const QString& mode,
                       QStringList& mults);
// The contest status of a call, safe on any thread (touches no window).
uint32_t GetCountryStatusContest(const TContestStatusSource& source, const QString& call, const QString& band,
                                 const QString& mode, QString& expected, int& points, QStringList& mults);

// Status panel 0's text for a status ("New call", "New Mult:  DL", ...);
// keepText for 0x20000000 (the panel keeps what it shows).
QString StatusPanelText(uint32_t status, const QStringList& mults, const QString& keepText);
// The received exchange handed to GetFrom_Call_Nr for a CheckNr mask.
QString ReceivedExchangeForMask(int mask, const QString& first, const QString& second, bool secondShown);
// ContestNrReceive: the first field, then a blank and the second when shown
// and not empty.
QString ContestNrReceiveText(const QString& first, const QString& second, bool secondShown);
// BandNumberText: the leading digits, "," and "." of a band name.
QString BandNumberText(const QString& band);

// --- Exchange to send and CW numbers ------------------------------------

struct TContestSendSettings {
    QString UserExchange;  // StationSetup/SendNumber
    bool UseUserExchange = false;
    QString WAZ, ITU, WWLoc, State, County;
};
// GetContestSendNr after the plug-in's GetSendNr text.
QString ExpandContestSendNr(const QString& pluginText, const TContestSendSettings& settings, int qsoNumber);

struct TNumberFormat {
    bool SendLeadingZero = true;
    int Send1As = 0, Send9As = 0, Send0As = 0;
};
QString SetNumberFormat(const QString& text, const QString& modeName, const TNumberFormat& format);

// --- Band-change rules ---------------------------------------------------

struct TLastBand {
    QString BandName;
    QString ModeName;
    TDateTime TimeBandSet = -1;
};
class TBandChangeRule {
public:
    // Rule 1 or 2 after a counted band change at `now` (local); ask shows the
    // question and answers OK. Rule 0 does nothing.
    void Apply(int rule, TDateTime now, const std::function<bool(const QString& question)>& ask);
    void Reset(const QString& band, const QString& mode);
    TLastBand Last;
    int Count = 0;
};

// --- Storing a QSO ---------------------------------------------------------

// What storing asks of the contest around the log's AppendQSO. Empty
// members: nothing runs.
struct TContestStoreSteps {
    std::function<int()> MultsCount;
    std::function<bool(const QString& value, int index)> IsNewMult;   // on the stored band and mode
    std::function<bool(const QString& value, int index)> AddWkdMult;  // records it; true when new
    std::function<void(int points, const std::vector<int>& mults)> AddToScoreTable;
};
// Stores the QSO (Call, bands, frequencies, reports, exchanges, Info)
// through the module's AppendQSO, with ContestMults and ContestPoints from
// the QSO's multiplier lines and points. Multipliers are recorded and scored
// only once the QSO is stored. Throws what AppendQSO throws. Returns the
// ContestMults text.
QString AppendContestQSO(TLogDataModule& module, TQSOValues qso, const QStringList& qsoMults, int points,
                         const TContestStoreSteps& steps);

// Recalculation takes only tables the database itself lists (names compared
// without case, as the log module does); the stored spelling is returned.
QStringList ExistingLogTables(const QStringList& wanted, const QStringList& databaseTables);
