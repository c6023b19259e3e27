#pragma once
// The ADIF import of the import window, without the window: the bad-record
// file, one transaction per import with one savepoint per record, and the
// report. Abort commits what was read; anything that ends the import early
// rolls the whole import back.
#include <QString>
#include <functional>

class TADIFRecord;

class TImportRecordInserter;
class TLogDataModule;
class TSynchronizer;
struct TImportWindowState;

enum class TImportType {
    importADIF,
    importCabrillo,
    importExcel,
    importText,
    synchLoTW,
    synchClublog,
    syncheQSL,
    synchHamlog,
};

// The bad-record file of a source under the data folder: Errors/
// ConvertFromADIF_BadRecords.adi, Downloads/NotFoundRecords_SynchLoTW.adi
// (SynchClublog, SyncheQSL, SynchHamlog); empty for the other sources.
QString ImportBadRecordFileName(TImportType importType);

// "Total records : N" ... "Add records   : N", CR LF between.
QString ImportReportText(const TImportWindowState& state);

struct TImportOutcome {
    bool FileRead = false;    // false: missing, empty or unreadable file
    bool RolledBack = false;  // the import ended early; the log is as before
    QString Reason;           // why it ended early
    // The ADIF fields of a plain ADIF import that no log field takes, with
    // how many values of each ("COMMENT 528, SOTA_REF 3"); empty: none.
    QString NotStored;
};
// The report's line of them (with what can be done), empty when none.
QString ImportNotStoredText(const TImportOutcome& outcome);

// Reads `fileName` into the module's active log through ImportRecordToLog
// with `state` as the window's part. The fields no log field takes are
// named in the outcome and in a messages-window line. The bad-record file is opened (an
// older one replaced) when `state` has none. On a roll-back the counters
// say nothing was added, `state.RolledBack` runs (the window drops its
// new-area rows) and the country statistic is rebuilt (LogHooks()).
// A synchronisation runs the registered SynchronizeRecord for each record.
// Throws when no log is open, or for a synchronisation when no
// SynchronizeRecord is registered (nothing is read then).
TImportOutcome ImportFromADIF(TLogDataModule& module, const QString& fileName, TImportWindowState& state,
                              TImportType importType = TImportType::importADIF);

// The frame every import runs in: the counters reset, the bad-record file
// of the source, bulk mode, one transaction; a synchronisation has one
// savepoint per record, a plain import's record is one write. `read` reads
// the source, calls `store` for each record and gives false when the
// source could not be read; `store` gives false when Abort was pressed and,
// for a failing record, undoes its writes and throws on (the reader
// decides whether that ends the import). An exception out of `read` or a
// transaction ended by the database rolls the import back.
using TImportStore = std::function<bool(TADIFRecord& record)>;
TImportOutcome RunImport(TLogDataModule& module, TImportWindowState& state, TImportType importType,
                         const std::function<bool(const TImportStore& store)>& read);

// The country statistic rebuilt through LogHooks() (before, rebuild,
// after); nothing when the rebuild hook is empty.
void RebuildCountryStatistic();
// The same for the statistic of that name ("CountryStatistic", "DupeQSO").
void RebuildStatisticByName(const QString& name);
// Both stores ("CountryStatistic", "DupeQSO") in one rebuild.
void RebuildWorkedStatistics();

// What a synchronisation's record procedure works with: the log, the
// window's part (options, counters, new-area check, not-found file as its
// BadRecordFile) and the record insert of this run, for a report record
// that is added as a new QSO ("Add non-existent QSO in log"), and the
// run's synchroniser (its query prepared once, finalised with the run).
struct TSynchronizeRun {
    TLogDataModule& Module;
    TImportWindowState& State;
    TImportType ImportType;
    TImportRecordInserter& Inserter;
    TSynchronizer& Synchronizer;
};
// SynchronizeRecord of the confirmation synchronisation: false stops the
// reading (Abort or Break); a failing record throws (its savepoint is
// rolled back and the reader reads on).
using TSynchronizeRecordProc = std::function<bool(TSynchronizeRun& run, TADIFRecord& record)>;
// Registered once at start-up by the code that synchronises the QSL
// services' reports; empty: the synchronisations are not available.
// Seam. Empty: a synchronisation says "This import source is not available yet!".
void SetSynchronizeRecord(TSynchronizeRecordProc proc);
bool SynchronizeRecordRegistered();
