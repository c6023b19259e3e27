#include "ImportRun.h"
#include "exchange/adif/ADIFReader.h"
#include "ImportOptions.h"
#include "ImportRecord.h"
#include "exchange/qsl/Synchronize.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <utility>

namespace {

QString ImportDataFolder()
{
    return StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
}

int64_t PragmaValue(sqlite3* db, const QString& pragma)
{
    try {
        TSqliteStatement st(db, pragma);
        return st.Step() ? st.Int64(0) : 0;
    } catch (const EZrException&) {
        return 0;
    }
}

// For the run: the savepoints' journals in memory (each record's savepoint
// would write its pages to a temporary file) and a page cache that holds
// the indexes the import touches; both set back afterwards.
struct TImportPragmaGuard {
    sqlite3* Db;
    int64_t TempStore, CacheSize;
    explicit TImportPragmaGuard(sqlite3* db)
        : Db(db), TempStore(PragmaValue(db, QStringLiteral("PRAGMA temp_store"))),
          CacheSize(PragmaValue(db, QStringLiteral("PRAGMA cache_size")))
    {
        SqliteExecute(Db, "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-65536");
    }
    ~TImportPragmaGuard()
    {
        const QByteArray back = "PRAGMA temp_store=" + QByteArray::number(TempStore) +
                                "; PRAGMA cache_size=" + QByteArray::number(CacheSize);
        SqliteExecute(Db, back.constData());
    }
};

// The per-record savepoint statements of a synchronisation (a record there
// may take several writes), prepared once per run. A plain import's record
// is one write, atomic by itself (see ImportRecordToLog): a savepoint there
// would copy every page the record touches, index pages included, into its
// journal.
class TSavepointStatements {
public:
    explicit TSavepointStatements(sqlite3* db)
        : FBegin(db, QStringLiteral("SAVEPOINT ImportRecord")), FRelease(db, QStringLiteral("RELEASE ImportRecord")),
          FRollbackTo(db, QStringLiteral("ROLLBACK TO ImportRecord"))
    {
    }
    void Begin() { Run(FBegin); }
    void Release() { Run(FRelease); }
    void RollbackTo() { Run(FRollbackTo); }

private:
    static void Run(TSqliteStatement& s)
    {
        s.Step();  // throws on an error, with the statement reset
        s.Reset();
    }
    TSqliteStatement FBegin, FRelease, FRollbackTo;
};

// The bad-record device set for the run and taken back afterwards.
struct TBadRecordFileGuard {
    TImportWindowState& State;
    QFile File;
    bool Own = false;
    TBadRecordFileGuard(TImportWindowState& state, TImportType type) : State(state)
    {
        if (State.BadRecordFile)
            return;
        const QString name = ImportBadRecordFileName(type);
        if (name.isEmpty())
            return;
        QDir().mkpath(QFileInfo(name).absolutePath());
        File.setFileName(name);
        if (File.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            State.BadRecordFile = &File;
            Own = true;
        }
    }
    ~TBadRecordFileGuard()
    {
        if (Own)
            State.BadRecordFile = nullptr;
    }
};

TSynchronizeRecordProc& SynchronizeRecordProc()
{
    static TSynchronizeRecordProc proc;
    return proc;
}

}  // namespace

void SetSynchronizeRecord(TSynchronizeRecordProc proc)
{
    SynchronizeRecordProc() = std::move(proc);
}

bool SynchronizeRecordRegistered()
{
    return bool(SynchronizeRecordProc());
}

QString ImportBadRecordFileName(TImportType importType)
{
    const QString folder = ImportDataFolder();
    if (importType == TImportType::importADIF)
        return JoinPath(folder, QStringLiteral("Errors/ConvertFromADIF_BadRecords.adi"));
    static const std::pair<TImportType, const char*> synchs[] = {{TImportType::synchLoTW, "SynchLoTW"},
                                                                 {TImportType::synchClublog, "SynchClublog"},
                                                                 {TImportType::syncheQSL, "SyncheQSL"},
                                                                 {TImportType::synchHamlog, "SynchHamlog"}};
    for (const auto& [type, name] : synchs)
        if (type == importType)
            return JoinPath(folder, QStringLiteral("Downloads/NotFoundRecords_") + QLatin1String(name) + QStringLiteral(".adi"));
    return QString();
}

QString ImportReportText(const TImportWindowState& s)
{
    return QStringLiteral("Total records : %1\r\nImport records: %2\r\nDupe records  : %3\r\nBad records   : %4\r\nAdd records   : %5")
        .arg(s.TotalRecords)
        .arg(s.ImportRecords)
        .arg(s.DupeRecords)
        .arg(s.BadRecords)
        .arg(s.AddRecords);
}

TImportOutcome RunImport(TLogDataModule& module, TImportWindowState& state, TImportType importType,
                         const std::function<bool(const TImportStore& store)>& read)
{
    TImportOutcome out;
    state.TotalRecords = state.AddRecords = state.ImportRecords = state.DupeRecords = state.BadRecords = 0;
    TBadRecordFileGuard bad(state, importType);
    TZrConnection& connection = module.LogConnection();
    QString fatal;
    {
        TImportRecordInserter inserter(module);  // throws when no log is open
        inserter.Window = &state;
        const TSynchronizeRecordProc synchronize = IsSynchronization(importType) ? SynchronizeRecordProc() : nullptr;
        // One synchroniser per run: its query is prepared once on the log.
        std::unique_ptr<TSynchronizer> synchronizer;
        if (synchronize)
            synchronizer = std::make_unique<TSynchronizer>(connection, module.LogName(), importType);
        sqlite3* db = connection.Handle();
        module.DisableLogFunction(false);
        TImportPragmaGuard pragmas(db);
        std::unique_ptr<TSavepointStatements> savepoint;
        try {
            if (synchronize)
                savepoint = std::make_unique<TSavepointStatements>(db);
            connection.BeginTrans();
            out.FileRead = read([&](TADIFRecord& record) {
                if (!fatal.isEmpty())
                    return false;
                if (savepoint)
                    savepoint->Begin();
                try {
                    bool goOn;
                    if (synchronize) {
                        TSynchronizeRun synch{module, state, importType, inserter, *synchronizer};
                        goOn = synchronize(synch, record);
                    } else {
                        goOn = inserter.ImportRecordToLog(record);
                    }
                    if (savepoint)
                        savepoint->Release();
                    return goOn;
                } catch (const std::exception& e) {
                    // SQLite rolls the whole transaction back on some errors
                    // (a full disk, an I/O error): then the import ends.
                    if (SqliteAutocommit(db)) {
                        fatal = QString::fromUtf8(e.what());
                    } else if (savepoint) {
                        try {
                            savepoint->RollbackTo();
                            savepoint->Release();
                        } catch (const std::exception& rollback) {
                            fatal = QString::fromUtf8(rollback.what());
                        }
                    }
                    throw;
                }
            });
            if (fatal.isEmpty())
                connection.CommitTrans();
        } catch (const std::exception& e) {
            if (fatal.isEmpty())
                fatal = QString::fromUtf8(e.what());
        }
        if (!fatal.isEmpty() && connection.InTransaction()) {
            try {
                connection.RollbackTrans();
            } catch (const std::exception&) {
                // already rolled back by the database
            }
        }
    }
    try {
        module.EnableLogFunction();
    } catch (const std::exception& e) {
        if (fatal.isEmpty())
            fatal = QString::fromUtf8(e.what());
    }
    if (!fatal.isEmpty()) {
        out.RolledBack = true;
        out.Reason = fatal;
        state.AddRecords = state.ImportRecords = 0;
        if (state.RolledBack)
            state.RolledBack();
        // The records added before the failure are in both stores.
        RebuildWorkedStatistics();
    }
    return out;
}

TImportOutcome ImportFromADIF(TLogDataModule& module, const QString& fileName, TImportWindowState& state,
                              TImportType importType)
{
    if (IsSynchronization(importType) && !SynchronizeRecordRegistered())
        throw EZrException(QStringLiteral("This import source is not available yet!"));
    return RunImport(module, state, importType, [&](const TImportStore& store) {
        return ParseADIFFile(fileName, TADIFFieldMap::Default(), store);
    });
}

namespace {
void RebuildStatistics(const QStringList& names)
{
    TLogHooks& h = LogHooks();
    if (!h.RecalculateStatistic)
        return;
    if (h.BeforeRecalculateStatistic)
        h.BeforeRecalculateStatistic();
    for (const QString& name : names)
        h.RecalculateStatistic(name);
    if (h.AfterRecalculateStatistic)
        h.AfterRecalculateStatistic();
}
}  // namespace

void RebuildCountryStatistic() { RebuildStatistics({QStringLiteral("CountryStatistic")}); }

void RebuildWorkedStatistics() { RebuildStatistics(LogStatisticNames()); }

void RebuildStatisticByName(const QString& name) { RebuildStatistics({name}); }
