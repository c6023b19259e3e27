#pragma once
// The log data module: the log database file (open, ownership between
// processes, damaged-file handling), its log tables (create, switch, the
// statistic pseudo-rows) and the open of the active log's data set.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class TZrConnection;
class TZrDataSet;
class TZrNamedMutex;
class TLogDataModule;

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

    private:
        bool OpenOnce(const QString& path, bool afterRestore);
        TLogDataModule& FOwner;
    };

    TLogDataModule();
    ~TLogDataModule();
    TLogDataModule(const TLogDataModule&) = delete;
    TLogDataModule& operator=(const TLogDataModule&) = delete;

    TZrConnection& LogConnection() { return *FLogConnection; }
    // The active log's data set; made by the data set's owner.
    std::shared_ptr<TZrDataSet> LogDataSet;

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
    // "INSERT INTO N(Call,...,User20) VALUES(:Call,...,:User20)".
    QString InsertCommandText() const { return FInsertCommandText; }
    QString GetCommandText() const;
    // (Re)opens the data set with the current filter and sort. On a failure
    // asks "Try correct log?"; Yes removes the statistic pseudo-rows and
    // tries once more; No, or a second failure, opens the log unfiltered in
    // the default order.
    void LogDataSetOpenAndSort(bool saveBookMark);
    void RefreshGridForm(bool sendMessage);
    // Bulk work: with stopTransactions a transaction on the log connection,
    // which EnableLogFunction commits.
    void DisableLogFunction(bool stopTransactions);
    void EnableLogFunction();
    // Adds Bands.TrxMode to a band table of an older version.
    void UpgradeBandsTable();
    // Writes both statistics of the open log back as rows of its table
    // ("CountryStatistic", then "DupeQSO").
    void SaveStatisticsForLog();
    // Writes the statistics back and closes the database (shut-down).
    void CloseForShutDown();

    TLogBase LogBase;
    int BeginSelRecNo = 0;
    int EndSelRecNo = 0;
    int DataSetState = 0;  // browse 1, edit 2, insert 3, inactive 0
    QString SelectString;
    QString LogDateFormat, LogEditDateFormat, LogTimeFormat, LogDateSeparator, LogTimeSeparator;
    // The folder whose DATA/ holds BandPlan.txt and Modes.txt; empty: the program folder.
    QString BandPlanFolder;

    // --- What the data set and the filter/sort bring (their owner fills these) ---
    // Filter.TotalFilterString + Sort.GetSortString. Empty: no filter, the
    // default order " ORDER BY DateQSO, TimeQSO, KeyField".
    std::function<QString()> FilterSortText;
    // Clears the main and additional filters and the sort (ascending).
    // Empty: nothing to clear.
    std::function<void()> ResetFilterSort;
    // Opens LogDataSet on a command text (binding the filters' parameters),
    // positioned on `keyField` when not 0, else on the last row; throws on a
    // failure. Closes it when `commandText` is empty. Empty: the text is
    // run as a plain query and its first row read, which finds the same
    // faults.
    std::function<void(const QString& commandText, int64_t keyField)> OpenDataSet;
    // The current KeyField of the open data set, 0 when none. Empty: 0.
    std::function<int64_t()> CurrentKeyField;

    // The statistic bytes kept while a log is open (without the statistics hooks).
    const std::map<QString, QByteArray>& KeptStatistics() const { return FStatistics; }

private:
    friend class TLogBase;
    void ReadBandModeTables();
    void LoadStatisticsForLog();
    void DeleteOldStatisticRows();
    void RepairLog();
    std::unique_ptr<TZrConnection> FLogConnection;
    QString FLogName;
    QString FInsertCommandText;
    std::map<QString, QByteArray> FStatistics;
};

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
