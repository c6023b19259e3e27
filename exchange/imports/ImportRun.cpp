#include "ImportRun.h"
#include "exchange/adif/ADIFReader.h"
#include "exchange/StateCountyAreas.h"
#include "ImportOptions.h"
#include "ImportRecord.h"
#include "Synchronize.h"
#include "controls/ShowMessagesForm.h"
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
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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


// The plain ADIF import in two stages: a worker prepares the next records
// (their date, bands, dupe key, values and country data: PrepareRecord)
// while this thread stores the ones before them, in the file's order,
// exactly as one by one. The records go over in batches of two buffers: one
// is prepared while the other is stored. A record the worker has not taken
// when its turn comes is stored here the plain way, and the worker leaves
// the records just ahead of the store, so it seldom holds the store up.
// While most records of a batch are dupes, the worker leaves their values
// out (the store works them out for a new one). A held record's bytes stay
// in the file's mapping until Finish (ParseADIFFile's end).
class TImportPipeline {
public:
    using TStore = std::function<bool(TADIFRecord& record, TImportPrepared* prepared)>;
    TImportPipeline(const TImportRecordInserter& inserter, TStore store) : FInserter(inserter), FStore(std::move(store))
    {
        // The separators are read from the reference database on first use:
        // on this thread, before the worker asks for them.
        (void)GetAreaSeparator(QString());
        for (TBatch& b : FBatches)
            b.Slots = std::make_unique<TSlot[]>(BatchSize);
        FWorker = std::thread([this] { Prepare(); });
    }
    ~TImportPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FQuit = true;
        }
        FWake.notify_all();
        FWorker.join();
    }
    TImportPipeline(const TImportPipeline&) = delete;
    TImportPipeline& operator=(const TImportPipeline&) = delete;

    // The reader's record: kept for the worker; false once the import stops.
    bool Submit(const TADIFRecord& record)
    {
        if (FStopped)
            return false;
        TBatch& b = FBatches[FHanded % 2];
        TSlot& slot = b.Slots[size_t(b.Used++)];
        slot.Record = record;
        slot.State.store(Waiting, std::memory_order_relaxed);
        if (b.Used == BatchSize) {
            Hand();
            if (FHanded - FStored == 2)
                StoreBatch();
        }
        return !FStopped;
    }
    // Stores the records still held.
    void Finish()
    {
        if (FBatches[FHanded % 2].Used > 0)
            Hand();
        while (FStored < FHanded)
            StoreBatch();
    }

private:
    static constexpr int BatchSize = 64;
    // How far ahead of the record being stored the worker starts one.
    static constexpr int Lead = 4;
    enum : int { Waiting, Preparing, Prepared, TakenHere };
    struct TSlot {
        TADIFRecord Record;
        TImportPrepared Prepared;
        std::atomic<int> State{Waiting};
    };
    struct TBatch {
        std::unique_ptr<TSlot[]> Slots;
        int Used = 0;
    };

    void Hand()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            ++FHanded;
        }
        FWake.notify_all();
    }
    // The oldest batch handed. A record that fails is dropped and the next
    // one stored, as the reader does. The buffer is filled again once the
    // worker has left it.
    void StoreBatch()
    {
        TBatch& b = FBatches[FStored % 2];
        for (int i = 0; i < b.Used && !FStopped; ++i) {
            TSlot& slot = b.Slots[size_t(i)];
            FStoring.store(FStored * BatchSize + i, std::memory_order_relaxed);
            int state = Waiting;
            const bool here = slot.State.compare_exchange_strong(state, TakenHere, std::memory_order_acquire);
            if (!here)
                while (slot.State.load(std::memory_order_acquire) != Prepared)
                    std::this_thread::yield();  // the worker is on this record now
            try {
                if (!FStore(slot.Record, here ? nullptr : &slot.Prepared))
                    FStopped = true;
            } catch (...) {
                // reported by the store (the bad-record file, the counters)
            }
        }
        // The worker works the values out while most records are new: a
        // dupe never uses them, and in a run of dupes the worker keeps ahead
        // of the store with the date, bands and dupe key alone.
        const int dupes = FInserter.DupesFound - FDupesBefore;
        FDupesBefore = FInserter.DupesFound;
        FPrepareValues.store(dupes * 2 < b.Used, std::memory_order_relaxed);
        // Records left after a stop: the worker skips them.
        for (int i = 0; i < b.Used; ++i) {
            int state = Waiting;
            b.Slots[size_t(i)].State.compare_exchange_strong(state, TakenHere, std::memory_order_relaxed);
        }
        {
            // A batch the worker has not begun is passed over for it: this
            // thread does not wait for the worker to be scheduled.
            std::unique_lock<std::mutex> lock(FLock);
            if (FPrepared == FStored && !FWorkerInBatch)
                ++FPrepared;
            FWake.wait(lock, [this] { return FPrepared > FStored; });
        }
        b.Used = 0;
        ++FStored;
    }
    void Prepare()
    {
        for (;;) {
            int next;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FWake.wait(lock, [this] { return FQuit || FPrepared < FHanded; });
                if (FQuit)
                    return;
                next = FPrepared;
                FWorkerInBatch = true;
            }
            TBatch& b = FBatches[next % 2];
            for (int i = 0; i < b.Used; ++i) {
                TSlot& slot = b.Slots[size_t(i)];
                if (next * BatchSize + i < FStoring.load(std::memory_order_relaxed) + Lead)
                    continue;
                int state = Waiting;
                if (!slot.State.compare_exchange_strong(state, Preparing, std::memory_order_acquire))
                    continue;
                FInserter.PrepareRecord(slot.Record, slot.Prepared, FPrepareValues.load(std::memory_order_relaxed));
                slot.State.store(Prepared, std::memory_order_release);
            }
            {
                std::lock_guard<std::mutex> lock(FLock);
                FWorkerInBatch = false;
                ++FPrepared;
            }
            FWake.notify_all();
        }
    }

    const TImportRecordInserter& FInserter;
    TStore FStore;
    TBatch FBatches[2];
    // Batches handed to the worker, prepared by it (or passed over) and
    // stored: counts. FHanded and FPrepared under FLock; FStored and the
    // rest on this thread.
    int FHanded = 0, FPrepared = 0, FStored = 0;
    bool FWorkerInBatch = false;  // under FLock: the worker is on batch FPrepared
    std::atomic<int> FStoring{0};  // the record being stored, counted from the first
    std::atomic<bool> FPrepareValues{true};
    int FDupesBefore = 0;  // the inserter's DupesFound when the batch began
    bool FQuit = false, FStopped = false;
    std::mutex FLock;
    std::condition_variable FWake;
    std::thread FWorker;
};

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

namespace {
// RunImport's frame; `read` gets the plain store and the one of a record
// prepared by the run's inserter (PrepareRecord).
// (null: the record is stored the plain way, as ImportRecordToLog).
using TImportStorePrepared = std::function<bool(TADIFRecord& record, TImportPrepared* prepared)>;
using TImportReadWith = std::function<bool(const TImportStore& store, const TImportStorePrepared& storePrepared,
                                           const TImportRecordInserter& inserter)>;

TImportOutcome RunImportWith(TLogDataModule& module, TImportWindowState& state, TImportType importType,
                             const TImportReadWith& read)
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
            auto storeRecord = [&](TADIFRecord& record, TImportPrepared* prepared) {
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
                        goOn = prepared ? inserter.StorePreparedRecord(record, *prepared) : inserter.ImportRecordToLog(record);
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
            };
            out.FileRead = read([&](TADIFRecord& record) { return storeRecord(record, nullptr); },
                                [&](TADIFRecord& record, TImportPrepared* prepared) { return storeRecord(record, prepared); },
                                inserter);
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

}  // namespace

TImportOutcome RunImport(TLogDataModule& module, TImportWindowState& state, TImportType importType,
                         const std::function<bool(const TImportStore& store)>& read)
{
    return RunImportWith(module, state, importType,
                         [&](const TImportStore& store, const TImportStorePrepared&, const TImportRecordInserter&) {
                             return read(store);
                         });
}

TImportOutcome ImportFromADIF(TLogDataModule& module, const QString& fileName, TImportWindowState& state,
                              TImportType importType)
{
    if (IsSynchronization(importType)) {
        if (!SynchronizeRecordRegistered())
            throw EZrException(QStringLiteral("This import source is not available yet!"));
        return RunImport(module, state, importType, [&](const TImportStore& store) {
            return ParseADIFFile(fileName, TADIFFieldMap::Default(), store);
        });
    }
    // A plain import: each record prepared on a worker ahead of its store.
    TADIFUnmappedFields unmapped;
    TImportOutcome out = RunImportWith(module, state, importType,
                                       [&](const TImportStore&, const TImportStorePrepared& storePrepared,
                                           const TImportRecordInserter& inserter) {
                                           TImportPipeline pipeline(inserter, storePrepared);
                                           return ParseADIFFile(
                                               fileName, TADIFFieldMap::Default(),
                                               [&](TADIFRecord& record) { return pipeline.Submit(record); }, {},
                                               [&] { pipeline.Finish(); }, &unmapped);
                                       });
    if (!out.RolledBack && !unmapped.IsEmpty()) {
        out.NotStored = unmapped.Text();
        AddMessageLine(QStringLiteral("Import of ") + fileName +
                           QStringLiteral(": ADIF fields not stored, no log field takes them (INI/ADIF.ini can map them): ") +
                           out.NotStored,
                       false);
    }
    return out;
}

QString ImportNotStoredText(const TImportOutcome& outcome)
{
    if (outcome.NotStored.isEmpty())
        return QString();
    return QStringLiteral("Not stored    : ") + outcome.NotStored +
           QStringLiteral("\r\n(ADIF fields that no log field takes; INI/ADIF.ini can map them)");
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
