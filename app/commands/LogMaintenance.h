#pragma once
// Bulk corrections of the open log: one pattern for every command that
// rewrites fields of many QSOs (recalculated country data, rounded or shifted
// times, band and frequency, state and county, QSL managers, RDA districts,
// country of the selected QSOs, callbook and internet fills), the per-record
// rules as pure functions, and the commands the hot keys and menus call.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <vector>

class TZrConnection;
class TLogDataModule;
struct TCoordinate;
struct TChangeDataForCallValues;
struct TManualInetResult;

// --- The pattern ---------------------------------------------------------------

// One pass over a log table. The rows are read by KeyField in pages (no log
// is held whole), each row's values go through Change, and a row whose
// written fields changed is stored by one prepared
// "UPDATE <table> SET <changed fields> WHERE KeyField = :KeyField", committed in
// batches.
struct TBulkLogJob {
    QString Table;
    QStringList Read;   // the fields Change sees, in this order (KeyField is read besides)
    QStringList Write;  // those of Read the UPDATE writes
    // A condition on the rows (Jet, without WHERE; names bound from Params);
    // empty: every QSO. The statistic rows of the table are never visited.
    QString Condition;
    QVariantMap Params;
    bool OnlySelected = false;  // " AND SelectField = True"
    // true: a row whose UPDATE fails is left as it was and the pass goes
    // on; false: the failure ends the pass.
    bool SkipFailedWrites = false;
    // The new values from the old ones, in place (`values` in Read's order).
    std::function<void(std::vector<QVariant>& values)> Change;
    int PageSize = 2000;
    // A batch of writes is committed once it holds CommitRows rows or
    // CommitMs have passed (checked after each page), at a stop and at the
    // end; the write-ahead log is checkpointed after each batch but the last.
    // Each batch rewrites the index pages its rows moved, nearly all of a
    // big index when the rows are spread over it: fewer, longer batches
    // write them fewer times.
    int64_t CommitRows = 250000;
    int64_t CommitMs = 2000;
};

struct TBulkLogResult {
    int64_t Total = 0;    // rows the condition holds
    int64_t Visited = 0;  // rows read and handled
    int64_t Changed = 0;  // rows written
    int64_t Failed = 0;   // rows whose write failed and was skipped
    bool Broken = false;  // stopped by `step`
    QString Error;        // the failure that ended the pass; empty: none
};

// Runs the job. `start(total)` is called once with the row count, `step()`
// after every row; false from `step` stops after that row. Rows written
// before a stop or a failure stay written (their batch is committed); a
// failure is given in Error, never thrown.
TBulkLogResult RunBulkLogUpdate(TZrConnection& connection, const TBulkLogJob& job,
                                const std::function<void(int64_t total)>& start = {},
                                const std::function<bool()>& step = {});

// The command frame around RunBulkLogUpdate on the active log: a pending
// edit of the log data set is posted first; the wait window (shown first
// unless `waitThroughCountOnly`), the counted wait with Break and
// `stepText` per row; afterwards the wait window closes, a failure is
// reported ("Error!"), the grid is refreshed (RefreshGridForm(true)) and,
// with `rebuildCountryStatistic`, "CountryStatistic" is rebuilt. Without an
// open log nothing runs.
struct TBulkCommandFrame {
    TBulkCommandFrame(QString stepText, bool waitThroughCountOnly, bool rebuildCountryStatistic, bool reopenLog,
                      std::function<QString()> stepSuffix = {})
        : StepText(std::move(stepText)), WaitThroughCountOnly(waitThroughCountOnly), RebuildCountryStatistic(rebuildCountryStatistic),
          ReopenLog(reopenLog), StepSuffix(std::move(stepSuffix))
    {
    }
    QString StepText;
    bool WaitThroughCountOnly = false;
    bool RebuildCountryStatistic = false;
    // LogDataSetOpenAndSort(true) in place of the grid refresh: the view
    // stays on its QSO (managers, RDA, callbook and internet fills).
    bool ReopenLog = false;
    // Appended to StepText at each step (the call of the row); empty: none.
    std::function<QString()> StepSuffix;
};
TBulkLogResult RunBulkLogCommand(TLogDataModule& module, TBulkLogJob job, const TBulkCommandFrame& frame);

// --- Per-record rules (pure but for the loaded country and band tables) ---------

// Command 11: Call, Country, WAZ, ITU, WWLoc, FlagNumer, BandType, BandADIF,
// Freq, Prefix, Distance, Spec, DateQSO, TimeQSO, DateQSO_Off, TimeQSO_Off,
// Freq_Rx, BandADIF_Rx, P150C, Continent.
const QStringList& RecalcQSODataFields();
void RecalcQSOData(std::vector<QVariant>& v, const TCoordinate& home);
// Commands 16 and 19: DateQSO, TimeQSO, QSLR_Date, QSLS_Date. QSL dates of
// at most 1 become null; 16 cuts the time to whole minutes, 19 moves date
// and time by `minutes`.
const QStringList& QSOTimeFields();
void RoundQSOTime(std::vector<QVariant>& v);
void ShiftQSOTime(std::vector<QVariant>& v, double minutes);
// Commands 25 and 26: BandADIF, Freq, BandType. A band the table does not
// know leaves Freq, a frequency of no band leaves BandADIF.
const QStringList& BandFreqFields();
void FreqFromADIFBand(std::vector<QVariant>& v);
void ADIFBandFromFreq(std::vector<QVariant>& v);
// Command 27: Call, DateQSO, Country, State, County.
const QStringList& CorrectRDAFields();
void CorrectStateCounty(std::vector<QVariant>& v);
// RDA fill: Call, State, County; only a QSO without County, and only a
// district `getRDA` gives that IsValidRDA accepts.
const QStringList& InsertRDAFields();
void InsertRDA(std::vector<QVariant>& v, const std::function<QString(const QString& call)>& getRDA);
// The countries of the RDA fill, bound as RDACountry0...: "(Country =
// :RDACountry0 OR ...)".
QString RDACountryCondition(QVariantMap& params);
// Managers: Call, DateQSO, Via.
const QStringList& ManagerFields();
void SetManager(std::vector<QVariant>& v, const std::function<QString(const QString& call, int32_t day)>& findManager);
// Country of the selected QSOs: Spec, Call, DateQSO, Country, P150C, WAZ,
// ITU, Prefix, Continent, FlagNumer.
const QStringList& CountryFields();
void SetCountryValues(std::vector<QVariant>& v, const TChangeDataForCallValues& values);
// Local callbook: Call, Name, QTH, Via, State, County, WWLoc; only empty
// fields take only non-empty callbook values.
const QStringList& CallbookFields();
void FillFromCallbook(std::vector<QVariant>& v, const QVariantMap& callbookRow);
// Internet look-ups by service (0 QRZ.COM, 1 QRZ.RU, 2 HamQTH, 3 eQSL):
// the log fields the service returns.
const QStringList& InetServiceFields(int service);
// Writes the returned value of each of `fields` (in `v`, same order):
// never an empty value; over a non-empty field only with `replaceInfo`.
void ApplyInetValues(std::vector<QVariant>& v, const QStringList& fields, const TManualInetResult& found, bool replaceInfo);

// --- Commands ------------------------------------------------------------------

// What the commands reach above this file; each empty member says what.
struct TLogMaintenanceHooks {
    // QSL manager of a call on a day (FindQSLManager of the user database);
    // empty: no manager is found.
    std::function<QString(const QString& call, int32_t day)> FindQSLManager;
    // Around a "Find manager" pass over many QSOs: true before its first
    // look-up, false after its last (the look-ups' database is held for the
    // pass). Empty: nothing.
    std::function<void(bool started)> ManagerRun;
    // The RDA district of a call (the reference database). Empty: DataBaseModule's GetRDA.
    std::function<QString(const QString& call)> GetRDA;
    // The country dialog ("ChangeDataForCall"), modal; false when cancelled.
    // Empty: the dialog of qso/.
    std::function<bool()> ShowChangeDataForCallDialog;
    // The QSO selection dialog ("Options:") with a caption; false on
    // Cancel, else the condition and its parameters. Empty: the export window.
    std::function<bool(const QString& caption, QString& condition, QVariantMap& params)> SelectQSOs;
    // The correction of command 19 in minutes; false when cancelled. Empty: the value prompt.
    std::function<bool(double& minutes)> AskTimeCorrection;
};
TLogMaintenanceHooks& LogMaintenanceHooks();
// The ADIF copy at exit: every QSO of the open log, in its current order,
// written to `fileName`. No report and no wait; "Can not create file:" is
// the one box. False without an open log or when the file was not written;
// throws EZrException when the log cannot be read.
bool WriteADIFBackup(const QString& fileName);
// Kavro3's wiring (one line in the main window); the commands run on
// LogModule() (null or no log open: no command runs).
void InstallLogMaintenance();

// The hot-key commands: confirmation ("Only selected QSO?"; Cancel does
// nothing) where the command asks it, then the pass.
void RunLogCommand11();  // "Recalc data for calls"
void RunLogCommand16();  // "Round time to sec"
void RunLogCommand19();  // "Correct Time for QSOs"
void RunLogCommand25();  // "Correct Freq from ADIF Band"
void RunLogCommand26();  // "Correct ADIF Band from Freq"
void RunLogCommand27();  // "Correct RDA"

// The same passes without questions (onlySelected as Yes/No would give).
TBulkLogResult RecalcDataForCalls(TLogDataModule& module, bool onlySelected);
TBulkLogResult RoundTimeToMinutes(TLogDataModule& module);
TBulkLogResult CorrectTimeForQSOs(TLogDataModule& module, bool onlySelected, double minutes);
TBulkLogResult CorrectFreqFromADIFBand(TLogDataModule& module, bool onlySelected);
TBulkLogResult CorrectADIFBandFromFreq(TLogDataModule& module, bool onlySelected);
TBulkLogResult CorrectRDA(TLogDataModule& module, bool onlySelected);

// Menu commands.
void ForCurrentManagerMenuClick();
// The box text after a "Find manager" (rda false) or "Find RDA" pass: what
// was found, or why nothing was.
QString BulkFindSummary(bool rda, bool onlySelected, const TBulkLogResult& result);
TBulkLogResult ForAllManager(TLogDataModule& module, bool onlySelected);
TBulkLogResult ForAllRDA(TLogDataModule& module, bool onlySelected);
void ChangeCountrySelectedQSOMenuClick();
TBulkLogResult ChangeCountrySelectedQSO(TLogDataModule& module, const TChangeDataForCallValues& values);
void FindLocalBaseMenuClick();
// The local callbook fill over the QSOs of `condition` from `callbookFile`
// (DATA/CallBook.mdb); the file cannot be opened: the error in the result.
TBulkLogResult FindInfoInLocalBase(TLogDataModule& module, const QString& callbookFile, const QString& condition,
                                   const QVariantMap& params);
// The internet fill: the selection dialog with the service's caption, the
// login check ("Error in Login or Password!"), CallBook/ReplaceInfo.
void FindInfoInInternet(int service);
TBulkLogResult FindInfoInInternetFor(TLogDataModule& module, int service, const QString& condition, const QVariantMap& params,
                                     bool replaceInfo,
                                     const std::function<bool(const QString& call, TManualInetResult& found)>& lookUp);
