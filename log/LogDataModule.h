#pragma once
// The log data module: the log database file (open, ownership between
// processes, damaged-file handling), its log tables (create, switch, the
// statistic pseudo-rows) and the open of the active log's data set.
#include "LogFilter.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/QSOValues.h"
#include "Utils/station/FndCall.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class TZrConnection;
class TZrNamedMutex;
class TLogDataModule;

// The handlers of the log data set's events and fields (the follow-up of
// every stored, changed or deleted QSO). Each may stay empty: nothing runs;
// an empty display handler leaves the data set's own text, an empty text
// entry takes the text as the value. They are reached at each call, so
// they may be filled after the log opened.
struct TLogDataSetHandlers {
    TZrDataSet::TDataSetEvent LogDataSetNewRecord, LogDataSetBeforePost, LogDataSetAfterPost, LogDataSetBeforeDelete,
        LogDataSetAfterDelete, LogDataSetBeforeScroll, LogDataSetAfterScroll, LogDataSetAfterOpen;
    // Call; QSLR, QSLS, QSLR_Date, QSLS_Date, QSLR_Legend, QSLS_Legend.
    TZrDataSet::TFieldEvent LogDataSetCallChange, LogDataSetOnQSLFieldChange;
    // DateQSO and DateQSO_Off; TimeQSO and TimeQSO_Off; Freq and Freq_Rx;
    // Distance; Country and P150C.
    TZrDataSet::TGetTextEvent LogDataSetDateGetText, LogDataSetTimeGetText, LogDataSetFreqGetText, LogDataSetDistanceGetText,
        LogDataSetCountryGetText;
    TZrDataSet::TSetTextEvent LogDataSetFreqSetText;  // Freq and Freq_Rx
    TZrDataSet::TCalcEvent LogDataSetCalcFields;      // QSL_R, QSL_S, MemberOf, Clubs
};

// A handler that calls the module's handler of that member at each call;
// nothing while it is empty.
TZrDataSet::TDataSetEvent ForwardDataSetEvent(const TLogDataSetHandlers& handlers, TZrDataSet::TDataSetEvent TLogDataSetHandlers::*member);
TZrDataSet::TFieldEvent ForwardFieldEvent(const TLogDataSetHandlers& handlers, TZrDataSet::TFieldEvent TLogDataSetHandlers::*member);

// What a writer adds inside AppendQSO; each may stay empty.
struct TAppendQSOSteps {
    // The spot reader paused around the write (the writers whose QSO
    // arrives while spots stream in). A pause waits for the reader's next
    // turn, up to about a second, so the QSO entry's save does not ask.
    bool PauseSpots = false;
    // Runs once the spots are paused, before the row is made. What it gives
    // is written before AppendQSO's own values (the QSO entry window's
    // lines, read at the time of the write).
    std::function<void(TQSOValues& first)> Fill;
    // Runs once the row is stored, while the spots are still paused (the
    // QSO entry's call cleared, contest multipliers recorded).
    std::function<void(int64_t key)> Stored;
    // The values were handed in by another program (a contest logger, a
    // digital-mode program): they pass the received-value rules before
    // anything else happens. A call ReceivedCallFault refuses stores nothing
    // (EReceivedQSORefused); texts lose their control characters
    // (ReceivedFieldText). What Fill gives is this program's own.
    bool Received = false;
};

// AppendQSO refused a received QSO by the received-value rules; nothing
// was written. The message reads "Received QSO not stored: <why>".
class EReceivedQSORefused : public EZrException {
public:
    using EZrException::EZrException;
};

// AppendQSO stored the row, but the follow-up of the post failed.
class ELogFollowUpError : public EZrException {
public:
    ELogFollowUpError(const QString& message, int64_t key) : EZrException(message), Key(key) {}
    int64_t Key;  // the stored row's
};

// Writes the values into the data set's row in edit or insert, in their
// order: a text through the field's text entry, any other value as it is.
// Fields the data set lacks are skipped.
void ApplyQSOValues(TZrDataSet& dataSet, const TQSOValues& values);

class TLogDataModule {
public:
    // The open database file.
    class TLogBase {
    public:
        explicit TLogBase(TLogDataModule& owner);
        ~TLogBase();
        TLogBase(const TLogBase&) = delete;
        TLogBase& operator=(const TLogBase&) = delete;

        const QString& FileName() const { return FFileName; }
        // Writing the file name opens (or re-opens) that file: OpenDataBase.
        void SetFileName(const QString& filePath) { OpenDataBase(filePath); }
        // Opens a database file. Boxes: a file in the Access (Jet) format is
        // reported and left alone; a damaged file is kept as P + "_bad"
        // (never over an older one) and, when P + "_bkp" exists, the
        // restore question is asked; a backup that proves damaged too is
        // reported once. Afterwards FActive tells whether it worked and
        // Owner whether this process owns the file.
        void OpenDataBase(const QString& filePath);
        // Tries the file's mutex without waiting; true when this process owns it.
        bool CheckForOwner();
        // Releases the mutex; the log connection stays as it is.
        void CloseDataBase();
        QString GetBaseName() const;  // file name without folder and extension

        QString FFileName;
        std::unique_ptr<TZrNamedMutex> FUseBaseMutex;  // null: none
        bool FActive = false;
        bool Owner = false;
        // The "_bad" copy the last failed open made; empty when none.
        QString LastBadCopy;
        // What the last failed open did not say in a box of its own: what
        // happened and what was kept. Empty when it opened, or when a box
        // already told (an Access file, a damaged automatic backup).
        QString LastOpenFailure;

    private:
        bool OpenOnce(const QString& path, bool afterRestore);
        TLogDataModule& FOwner;
    };

    TLogDataModule();
    ~TLogDataModule();
    TLogDataModule(const TLogDataModule&) = delete;
    TLogDataModule& operator=(const TLogDataModule&) = delete;

    TZrConnection& LogConnection() { return *FLogConnection; }
    // The active log's data set on the log connection, opened by
    // LogDataSetOpenAndSort; closed while no log is open.
    std::unique_ptr<TZrDataSet> LogDataSet;
    // Seam. Empty: nothing runs; a display handler gives the data set's own text.
    TLogDataSetHandlers DataSetHandlers;

    const QString& LogName() const { return FLogName; }
    // Switches the active log; nothing happens when the table is not in the
    // open database (names compare without case, as SQLite's do).
    void SetLogName(const QString& logName);
    // The log tables of the open database: every table but Bands, Modes and
    // those whose name holds "_DXCCStat".
    QStringList GetLogTableNames();

    // Creates a log table, its four indexes of the log field table and the
    // index (DateQSO, TimeQSO) the log order pages by, in one transaction.
    // Throws EZrException; a failure leaves no part of the table.
    void CreateTable(const QString& tableName);
    // The covering index of the worked stores' re-derive, added to a log
    // table made without it.
    void EnsureStatisticIndex(const QString& tableName);
    // "INSERT INTO N(Call,...,User20) VALUES(:Call,...,:User20)".
    QString InsertCommandText() const { return FInsertCommandText; }
    // SelectString + Filter.TotalFilterString + Sort.GetSortString: the
    // log's SELECT as Jet writes it. The data set is opened on the same
    // filter and sort as parts (LogDataSetParts).
    QString GetCommandText();
    // (Re)opens LogDataSet with the current filter and sort: a pending edit
    // or insert is posted first (its failure is thrown, the data set stays
    // as it was); with saveBookMark it goes back to the current QSO, else to
    // the last QSO of an ascending order or the first of a descending one.
    // Boxes: when the filter in force is what fails (the log opens without
    // it, in the same order) "Set filter error!" and the log stays open
    // without that filter: no repair is offered for a filter. On any other
    // failure asks "Try correct log?"; Yes removes the statistic
    // pseudo-rows and tries once more; No, or a second failure, clears the
    // filters and the sort and opens the log in the default order ("Can not
    // open log!" when even that fails). When the filter window's filter goes
    // either way, the listeners' FilterDropped is told.
    void LogDataSetOpenAndSort(bool saveBookMark);
    // Why the last LogDataSetOpenAndSort opened the log without the filter
    // it found in force (that filter failed when run); empty when it did not.
    const QString& FilterFailure() const { return FFilterFailure; }
    // The sort of the log in the current view's file (StationHooks().ViewIni;
    // none: nothing is read or written): section "LogDataModule", list
    // "SortFields" and "SortASC" (default true).
    void RestoreFromViewFile();
    void SaveToViewFile();
    void RefreshGridForm(bool sendMessage);
    // Bulk work: disables the data set's controls (posts skip the position
    // work), detaches its BeforePost, AfterPost, AfterScroll, AfterDelete and
    // AfterOpen handlers and the Call field's OnChange, and with
    // stopTransactions begins a transaction on the log connection.
    void DisableLogFunction(bool stopTransactions);
    // Commits a pending transaction (a failed commit rolls back and is
    // thrown after the rest is done), enables the controls and attaches the
    // same handlers again.
    void EnableLogFunction();
    // Runs `body` with the data set's Call field change handler detached
    // (a write whose country data the before-post handler works out once)
    // and attaches it again however the body ends; an exception passes on.
    void WithoutCallChange(const std::function<void()>& body);
    // The one way a QSO enters the active log. With the spots paused when
    // steps ask (ProgramServices().SetShowSpotOnWindows) and the Call
    // field's change handler off, it inserts a row (the new row's defaults), writes
    // steps.Fill's values and then `values`, gives a row without DateQSO the
    // UTC date and time, lets a given frequency without a given band decide
    // the band (BandType, BandADIF; Freq_Rx: BandADIF_Rx) and posts once.
    // Throws EZrException when no log is open or the row could not be
    // written: the row is cancelled, nothing is stored. When the row is
    // stored but its follow-up failed it throws ELogFollowUpError with the
    // key. The spots resume and the handler comes back however it ends.
    // Returns the stored row's key.
    int64_t AppendQSO(const TQSOValues& values, const TAppendQSOSteps& steps = {});
    // Adds Bands.TrxMode to a band table of an older version.
    void UpgradeBandsTable();
    // Writes both statistics of the open log back as rows of its table
    // ("CountryStatistic", then "DupeQSO"), once per load of the log's
    // statistics: a further call before the next load writes nothing.
    void SaveStatisticsForLog();
    // Shut-down: detaches the data set's handlers (DisableLogFunction(false)),
    // writes the statistics back and closes the database.
    void CloseForShutDown();

    TLogBase LogBase;
    // The worked-store keys (country or P150C, and call) of the QSOs a bulk
    // delete removed, read before its DELETE: the after-delete handler
    // re-derives them unless it rebuilt the stores, and empties both.
    QStringList BulkDeletedCountryKeys, BulkDeletedCalls;
    int BeginSelRecNo = 0;
    int EndSelRecNo = 0;
    // The country data of the current log record; the data set's scroll
    // handler keeps it (empty until then).
    TCountryData CurrentRecCountryData;
    int DataSetState = 0;  // browse 1, edit 2, insert 3, inactive 0
    QString SelectString;
    QString LogDateFormat, LogEditDateFormat, LogTimeFormat, LogDateSeparator, LogTimeSeparator;
    TSort Sort;
    TFilter Filter;
    // The folder whose DATA/ holds BandPlan.txt and Modes.txt; empty: the program folder.
    QString BandPlanFolder;

    // Publishes the open file and log (PublishedOpenLog) when this is
    // LogModule(); the module calls it at each change.
    void PublishOpenLog() const;

    // The statistic bytes kept while a log is open (without the statistics hooks).
    const std::map<QString, QByteArray>& KeptStatistics() const { return FStatistics; }

    // The band and mode tables read again from the open database (the Bands
    // and Modes tables made from the shipped files when missing).
    void ReadBandModeTables();

private:
    friend class TLogBase;
    void LoadStatisticsForLog();
    void DeleteOldStatisticRows();
    void RepairLog();
    // After `failure` with a filter in force: opens the log without the main
    // filter, then without any filter. True, with "Set filter error!", when
    // one opened (that filter is gone); false, the filters as they were, when
    // the log fails without them too.
    bool OpenWithoutFailingFilter(const std::function<void()>& open, const std::function<void()>& close, const QString& failure);
    // The listeners told that the filter window's filter is no longer in force.
    void TellFilterDropped();
    void CloseLogDataSet();
    void AttachBulkDetachedEvents(bool attach);
    void AttachCallChange(bool attach);
    std::unique_ptr<TZrConnection> FLogConnection;
    QString FLogName;
    QString FInsertCommandText;
    std::map<QString, QByteArray> FStatistics;
    // The stores hold the open log's statistics, not written back yet.
    bool FStatisticsHeld = false;
    QString FFilterFailure;
};

// The program's log data module: set by the main window when it makes the
// module and cleared before the module goes (tests that need one set it
// and clear it the same way). Null outside that time.
TLogDataModule* LogModule();
// Seam. Empty: no log module; its users do nothing.
void SetLogModule(TLogDataModule* module);

// The open log of LogModule() as the main thread last published it (each
// open of a database file or switch of the log, and SetLogModule): for
// worker threads, which read this value and never the module itself. Empty
// while no log is open. Any thread.
struct TOpenLogRef {
    QString DatabaseFile;
    QString LogName;
};
TOpenLogRef PublishedOpenLog();

// The statistic pseudo-rows of a closed log table.
inline const QStringList& LogStatisticNames()
{
    static const QStringList names = {QStringLiteral("CountryStatistic"), QStringLiteral("DupeQSO")};
    return names;
}

// The first bytes of an Access (Jet or ACE) database file.
bool IsAccessDatabaseFile(const QString& filePath);
// The name the damaged copy of `filePath` gets: P + "_bad", or, when that
// exists, P + "_bad_" + date and time (+ "_" + number) that does not.
QString FreeBadCopyName(const QString& filePath);
