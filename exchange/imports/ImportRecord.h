#pragma once
// One parsed record (ADIF, Cabrillo, text or Excel) stored as a new row of
// the active log: date and time fallbacks, band and frequency, the dupe
// check with add-info, profile and overrides, country data, the field
// mapping, the insert and the country statistic. The import window's part
// (options, counters, bad-record file, abort) is optional: without it the
// record is stored with the defaults, and a record already in the log by
// the dupe key is not stored again (the log network and UDP rule).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include "log/LogFields.h"
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TADIFRecord;
class TLogDataModule;
class TLogNetReceiver;
class TSqliteStatement;
class TSqliteStatementCache;
class TZrConnection;
struct TCountryData;

// A record's values as they are stored, for the new-area check.
struct TNewAreaQSO {
    int ADIFCode = 0;
    QString Country;  // main prefix
    QString Call;
    double Day = 0, Time = 0;
    QString Band, Mode, State, County;
    qint64 Key = 0;  // the row's KeyField once stored
};

// What the import window gives the record insert, and its counters.
struct TImportWindowState {
    // Options ("Check dupes", "Add info if QSO exists", "Ignore DXCC ADIF
    // index", "Insert data from profile").
    bool CheckDupes = false;
    bool AddInfoForDupeQSO = false;
    bool IgnoreDXCC = true;
    bool InsertProfile = false;
    // "Add non-existent QSO in log" (synchronisations).
    bool AddNonExistentQSO = false;
    // Overrides; empty: the record's value.
    QString SetContestName, SetStationCallsign, SetOperator;
    // Day numbers; -1: no period.
    double SetDateFrom = -1, SetDateTo = -1;

    int TotalRecords = 0, AddRecords = 0, ImportRecords = 0, DupeRecords = 0, BadRecords = 0;
    // Counting happens only while the window is visible.
    bool Visible = true;
    // The bad-record file; null: none is kept.
    QIODevice* BadRecordFile = nullptr;

    // Abort was pressed: the reading stops before the next record. Empty: never.
    std::function<bool()> AbortPressed;
    // The new-area check of one record before it is inserted (only for a
    // country that was found), and each record once inserted (with its key;
    // Country empty when no country was found). Empty: none.
    std::function<void(const TNewAreaQSO& qso)> CheckForNew;
    std::function<void(const TNewAreaQSO& qso)> Inserted;
    // A QSO of the log the import changed otherwise: a dupe completed from
    // its record ("Add info if QSO exists"), or a row taken out again.
    // Empty: nothing.
    std::function<void(qint64 key)> Changed;
    // The whole import was rolled back: the window drops its new-area rows.
    // Empty: nothing.
    std::function<void()> RolledBack;
    // Called after each counted result with the percent done; the window
    // throttles its refresh (500 ms) itself. Empty: nothing.
    std::function<void(int percent)> Refresh;
};

// Kinds of CountImportResult.
enum TImportResultKind { irImported = 0, irDupe = 1, irBad = 2, irImportedAndBad = 3 };

// What a record's import works out from the record alone (its date, time
// and bands, and the values of its row with the country data): no write,
// no counter, no message.
struct TImportPrepared {
    struct TWork {
        double Day = -1, EndDay = -1;
        int Hour = 0, Minute = 0, EndHour = 0, EndMinute = 0;
        double Freq = 0, BandType = 0, FreqRx = 0;
        QString Band, BandRx;
        // The dupe check's texts as it binds them (UTF-8): the call and mode
        // cut to their fields, the band as read.
        QByteArray DupeCall, DupeBand, DupeMode;
    };
    TWork Work;
    // The bad-record message of a date or time that cannot be read; null: none.
    const char* Refused = nullptr;
    // The row's values (entry 0 unused), their bad-record messages in field
    // order, and the new-area check's part (for a country that was found).
    bool ValuesReady = false;
    std::array<QVariant, LogFieldCountConst> Values;
    // What each value is, for the insert's bindings kept from one record to
    // the next.
    enum TValueKind : uint8_t { vkNull, vkEmptyText, vkFalse, vkOther };
    std::array<TValueKind, LogFieldCountConst> Kinds{};
    // PrepareRecord's UTF-8 of each text value that is not empty, bound as
    // it is; empty: the value is bound from Values.
    std::array<QByteArray, LogFieldCountConst> Utf8;
    QStringList ValueErrors;
    bool HasCountry = false;
    TNewAreaQSO AreaQSO;
    // What went wrong while preparing, thrown where the record is stored.
    std::exception_ptr Failure;
};

// The record insert of one import (or one received buffer) on a log table:
// the insert and the dupe statement are prepared once and kept until the
// object goes, which must be before the connection closes.
class TImportRecordInserter {
public:
    // `insertCommandText`: the log data module's "INSERT INTO [N](...) VALUES(:...)".
    TImportRecordInserter(TZrConnection& connection, const QString& logTable, const QString& insertCommandText);
    explicit TImportRecordInserter(TLogDataModule& module);
    ~TImportRecordInserter();
    TImportRecordInserter(const TImportRecordInserter&) = delete;
    TImportRecordInserter& operator=(const TImportRecordInserter&) = delete;

    // The import window's part; null: none (the defaults apply).
    TImportWindowState* Window = nullptr;

    // The record procedure. False only when Abort was pressed. A failing
    // insert is counted as bad, logged and thrown on (the ADIF reader then
    // reports the record and reads on). A record is one write to the log:
    // one that fails after its insert takes its row out again before it
    // throws on, so it needs no savepoint of its own.
    bool ImportRecordToLog(TADIFRecord& record);
    // The log holds a QSO of the record's dupe key: Call, BandADIF, Mode,
    // the QSO day and the minute of TimeQSO (after the record's fallbacks).
    // False for a record whose date or time cannot be read.
    bool IsLoggedQSO(const TADIFRecord& record);

    // ImportRecordToLog in two steps. PrepareRecord reads the record, the
    // window's options, the station's data as the insert was made and the
    // country data and writes nothing, so it may run on another thread
    // ahead of the records being stored (one record per call; it may empty
    // a record's bad value);
    // StorePreparedRecord does the rest, in the file's order, on the log's
    // thread. Never throws: a failure is kept for StorePreparedRecord.
    // Without `values` only the date, time, bands and dupe key are read
    // (what a dupe needs); the store works the values out when it needs them.
    void PrepareRecord(TADIFRecord& record, TImportPrepared& out, bool values = true) const;
    bool StorePreparedRecord(TADIFRecord& record, TImportPrepared& prepared);

    // Without the window: records stored, and those not stored because the
    // log already held them.
    int Stored = 0;
    int Dupes = 0;
    // Records the dupe check found in the log, with the window or without.
    int DupesFound = 0;

private:
    using TWork = TImportPrepared::TWork;
    static const char* ReadDateTime(const TADIFRecord& record, TWork& w);
    // The bands and the dupe check's texts.
    void ReadBands(const TADIFRecord& record, TWork& w) const;
    void PrepareValues(TADIFRecord& record, TImportPrepared& out) const;
    qint64 FindDupe(const TWork& w);
    void AddInfoToDupe(const TADIFRecord& record, qint64 keyField);
    void CountImportResult(TImportResultKind kind, int percent);
    void LogBadRecord(const QString& message, const TADIFRecord& record);

    TZrConnection& FConnection;
    QString FTable;  // bracketed
    QString FInsertText;
    std::unique_ptr<TSqliteStatementCache> FStatements;
    // Taken from the cache on first use; the insert's parameter number per
    // log field (0: not in the insert), so no parameter is found by name
    // per record.
    TSqliteStatement* FInsert = nullptr;
    TSqliteStatement* FDupe = nullptr;
    std::vector<int> FInsertParam;
    // What each insert parameter holds since the last record (per log field).
    std::vector<TImportPrepared::TValueKind> FInsertBound;
    std::vector<int> FDupeParam;  // :Call, :BandADIF, :Mode, :DateQSO, :TimeFrom, :TimeTo
    std::vector<QVariant> FDefaults;  // per log field, the value of a field the record leaves out
    // The station's data as the insert was made: a record prepared on a
    // worker reads no program-wide state the main thread may change.
    struct TStation {
        QString Country, State, County, Locator, IOTA, WFF, Rig, Power, Antenna;
        bool HasHome = false;
        double HomeLat = 0, HomeLon = 0;
    };
    TStation FStation;
    TImportPrepared FPlain;  // ImportRecordToLog's, kept from one record to the next
};

// For the log network and the UDP receiver (no import window): the ADIF
// records of `buffer` stored in the module's active log, each with the
// dupe rule. A record whose call holds a control character or a blank is
// refused; the other texts are stored without control characters (each run
// becomes a blank; the address keeps its line ends). Errors of single
// records are given back, not shown (the texts of the first MaxErrorTexts,
// the count of all); a record not stored as a duplicate is told in the
// messages window.
struct TImportBufferResult {
    static constexpr int MaxErrorTexts = 10;
    int Stored = 0;
    int Dupes = 0;
    QStringList Errors;
    int ErrorCount = 0;
};
TImportBufferResult ImportADIFBufferToLog(TLogDataModule& module, const QByteArray& buffer);
// True when the buffer's first record matches a QSO of the active log by
// the dupe key (TLogNetReceiver::IsLoggedQSO).
bool IsADIFRecordLogged(TLogDataModule& module, const QByteArray& buffer);

// The received-record seams app/ fills at start-up.
// TBroadcastDataTargets::ImportADIFBuffer and TLogNetReceiver::StoreRecord:
// ImportADIFBufferToLog on the module's active log; its errors (no log
// open, a record that failed) go to the messages window as one line per
// buffer, however many there are. Never throws. The QSOs stored.
int StoreReceivedADIF(TLogDataModule& module, const QByteArray& buffer);
// Fills the receiver's StoreRecord (StoreReceivedADIF) and IsLoggedQSO
// (IsADIFRecordLogged; false when it cannot tell) over `module`, which
// outlives the receiver.
void InstallLogNetImport(TLogNetReceiver& receiver, TLogDataModule& module);
