/*
 * Opens a SQLite log database, keeps one of its tables open as the current log and stores new QSOs
 * in it. LogBase.OpenDataBase opens the file or restores it from its backup; SetLogName then
 * chooses a table, loads its statistics and lets LogDataSetOpenAndSort open the data set with
 * filter and order. AppendQSO writes through that data set, so its events do the follow-up work.
 * The statistics live as rows of the log table itself: they are taken over when a log is selected
 * and must be written back before the name or the connection changes. The rest of the program is
 * reached through hooks and listeners, and an unset one is skipped.
 */
#include "LogDataModule.h"
#include "Utils/station/ProgramServices.h"
#include <QMutex>
#include <QMutexLocker>
#include "LogDataSetEvents.h"
#include "LogFields.h"
#include "LogHooks.h"
#include "LogListener.h"
#include "StatisticRebuild.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/ShowMessagesForm.h"
#include "controls/WaitForm.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString ViewSection = QStringLiteral("LogDataModule");

// Sort keys and their SQL forms come from the log field table.
TFieldType LogFieldTypeOf(const QString& fieldName) { return GetLogFieldType(fieldName); }

QString DataFolder()
{
    // The station hook decides the folder when it is set and gives a non-empty text; otherwise the
    // general data folder is used.
    const QString f = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    return f.isEmpty() ? GetDataFolderPath() : f;
}

QString LogFolder() { return JoinPath(DataFolder(), QStringLiteral("Log/")); }

// A re-derive of one country's worked keys reads these columns of its rows:
// covered by one index, the read is an index walk in key order instead of
// rows scattered over a whole log. The counted QSL flags beyond the usual
// ones (the user flags) fall back to the table rows.
QString StatisticIndexName() { return QStringLiteral("Statistic_ind"); }
QString StatisticIndexColumns()
{
    return QStringLiteral("(Country, BandADIF, Mode, DateQSO, Call, P150C, QSLR, LoTWR, eQSLR, ClublogR, HamlogR, QSOVerified)");
}

// The worked/confirmed frames look a value up in these columns; without an
// index each look-up would scan the whole log.
const QStringList& FrameIndexColumns()
{
    static const QStringList columns{QStringLiteral("P150C"), QStringLiteral("WAZ"),  QStringLiteral("ITU"),
                                     QStringLiteral("Prefix"), QStringLiteral("IOTA"), QStringLiteral("WFF"),
                                     QStringLiteral("WWLoc")};
    return columns;
}

// A raw copy of a file that SQLite may not read, with its write-ahead log.
void CopyDamagedFile(const QString& source, const QString& target)
{
    if (!QFile::copy(source, target))
        throw EZrException(QStringLiteral("Can not copy ") + source + QStringLiteral(" to ") + target);
    // The write-ahead log can hold committed changes that are not yet in the main file, so it goes
    // along under the copy's name. Only the copy of the main file decides whether this function
    // throws.
    const QString wal = source + QStringLiteral("-wal");
    if (QFileInfo(wal).isFile())
        QFile::copy(wal, target + QStringLiteral("-wal"));
}

}  // namespace

TLogHooks& LogHooks()
{
    // One set for the whole process, made at the first call. Callers get a reference and set or
    // read its functions in place.
    static TLogHooks hooks;
    return hooks;
}

bool IsAccessDatabaseFile(const QString& filePath)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The test needs 20 bytes: four leading bytes, then one of two 15-character names. A shorter
    // file, or one that can't be opened, counts as no Access file and goes on to the SQLite checks
    // in OpenOnce.
    const QByteArray head = f.read(20);
    return head.size() == 20 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4)) &&
           (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

QString FreeBadCopyName(const QString& filePath)
{
    const QString plain = filePath + QStringLiteral("_bad");
    if (!QFileInfo::exists(plain))
        return plain;
    // The first copy of log.kvr2 is log.kvr2_bad. If that exists, a time stamp is added, and a
    // further copy within the same second ends in _2, then _3. The name is only chosen here; the
    // file is made later by the caller.
    const QString stamped = plain + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_HHmmss"));
    QString name = stamped;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stamped + QStringLiteral("_%1").arg(n);
    return name;
}

// --- TLogBase -------------------------------------------------------------------

TLogDataModule::TLogBase::TLogBase(TLogDataModule& owner) : FOwner(owner) {}

TLogDataModule::TLogBase::~TLogBase() = default;

QString TLogDataModule::TLogBase::GetBaseName() const { return QFileInfo(FFileName).completeBaseName(); }

// Tries to take the file's mutex with a wait of 0. Once Owner is true the mutex is not acquired
// again, so the one Release in CloseDataBase balances it. Without a mutex the answer is false.
bool TLogDataModule::TLogBase::CheckForOwner()
{
    if (!FUseBaseMutex)
        return Owner = false;
    if (!Owner)
        Owner = FUseBaseMutex->Acquire(0);
    return Owner;
}

// Gives up the claim on the file, not the connection: that stays open until OpenOnce opens another
// file on it or CloseForShutDown closes it.
void TLogDataModule::TLogBase::CloseDataBase()
{
    if (LogHooks().StopLastActivityTimer)
        LogHooks().StopLastActivityTimer();
    if (FUseBaseMutex) {
        // Release must come before the reset that destroys the mutex object, and only an owner may
        // release.
        if (Owner)
            FUseBaseMutex->Release();
        FUseBaseMutex.reset();
    }
    Owner = false;
    // A later open of the same file takes the mutex again.
    FFileName.clear();
}

void TLogDataModule::TLogBase::OpenDataBase(const QString& filePath)
{
    // Cleared first, so that each way out that does not reach a successful open leaves the base
    // inactive and the texts of an earlier failure gone.
    FActive = false;
    LastBadCopy.clear();
    LastOpenFailure.clear();
    // A bare file name is taken from the log folder; a name with any folder part is used as given.
    const QString path = QFileInfo(filePath).fileName() == filePath ? JoinPath(LogFolder(), filePath) : filePath;
    // Opening the file that is already open keeps the connection, the mutex and the selected log.
    // Only a file whose connection still stands takes this short way.
    if (!FFileName.isEmpty() && path == FFileName && FOwner.FLogConnection->Connected()) {
        FActive = true;
        FOwner.UpgradeBandsTable();
        return;
    }
    CloseDataBase();
    // The path becomes part of the mutex name, with backslash and colon replaced: C:\Log\a.kvr2
    // gives C__Log_a.kvr2. Processes that spell the path the same way therefore meet at the same
    // mutex.
    QString mutexName = path;
    mutexName.replace(u'\\', u'_').replace(u':', u'_');
    try {
        FUseBaseMutex = CreateGlobalMutex(mutexName + QStringLiteral(".ZrMutexLockLogBase"), false);
    } catch (const std::exception&) {
        FUseBaseMutex.reset();  // without a mutex this process never owns the file
    }
    CheckForOwner();
    if (LogHooks().SpotMachineryCloseConnection)
        LogHooks().SpotMachineryCloseConnection();
    if (OpenOnce(path, false))
        FOwner.UpgradeBandsTable();
}

// Returns true only when the connection has opened `path`. A false from UpgradeLogTable counts as
// damage: the file is copied aside, and if the user agrees the _bkp file replaces it and the
// function calls itself once more. That second call has afterRestore set, which ends the chain
// when the backup is damaged too. Most failures leave their text in LastOpenFailure for the
// caller; the others are shown here.
bool TLogDataModule::TLogBase::OpenOnce(const QString& path, bool afterRestore)
{
    const QString fileLine = QStringLiteral("Log database file ") + CRLF + path + CRLF;
    if (!QFileInfo(path).isFile()) {
        LastOpenFailure = fileLine + QStringLiteral("does not exist.");
        return false;
    }
    if (IsAccessDatabaseFile(path)) {
        MSG(QStringLiteral("Log database file ") + path + CRLF + QStringLiteral("is a Microsoft Access (Jet) database file.") + CRLF +
                QStringLiteral("This program can not open Access files; the file was left unchanged."),
            QStringLiteral("Error oprn log database!"), MB_ICONERROR, true);
        return false;
    }
    if (UpgradeLogTable(path)) {
        // The connection still stands on the old file here, so this is the last moment to write
        // the old log's statistics back. Clearing the name afterwards keeps SetLogName from saving
        // them into a table of the new file.
        if (!FOwner.FLogName.isEmpty()) {
            FOwner.SaveStatisticsForLog();
            FOwner.FLogName.clear();
            FOwner.PublishOpenLog();
        }
        try {
            FOwner.CloseLogDataSet();  // its statements belong to the connection's old file
            FOwner.FLogConnection->Open(path);
            RefreshJetCache(*FOwner.FLogConnection);
            // Set only after the open succeeded, so a file that could not be opened is not taken
            // for the current one by the next OpenDataBase.
            FFileName = path;
            FOwner.ReadBandModeTables();
        } catch (const std::exception& e) {
            LastOpenFailure = fileLine + QStringLiteral("can not be opened:") + CRLF + ExceptionMessage(e) + CRLF +
                              QStringLiteral("The file was left as it is.");
            return false;  // the caller reports the failed open
        }
        FActive = true;
        return true;
    }
    // Damaged: keep it aside, never over an older copy.
    const QString bad = FreeBadCopyName(path);
    try {
        CopyDamagedFile(path, bad);
        LastBadCopy = bad;
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error oprn log database!"), MB_ICONERROR, true);
    }
    const QString backup = path + QStringLiteral("_bkp");
    // LastBadCopy equals `bad` only when the copy above succeeded. After a failed copy it is still
    // empty, and the text mentions no copy.
    const QString kept = bad == LastBadCopy ? QStringLiteral("The file was left as it is; a copy of it was kept in") + CRLF + bad
                                            : QStringLiteral("The file was left as it is.");
    const QString damaged = fileLine + QStringLiteral("is damaged: it is no log database this program can read.") + CRLF + kept;
    if (afterRestore) {
        MSG(QStringLiteral("Automatic backup of log database ") + backup + QStringLiteral(" is damaged too!") + CRLF +
                QStringLiteral("Damaged database is saved in a file ") + bad,
            QStringLiteral("Error oprn log database!"), MB_ICONERROR, true);
        return false;
    }
    if (!QFileInfo(backup).isFile()) {
        LastOpenFailure = damaged + CRLF + QStringLiteral("There is no automatic backup (") + backup + QStringLiteral(") to restore it from.");
        return false;
    }
    const QString text = QStringLiteral("Log database file ") + CRLF + path + CRLF + QStringLiteral("is corrupt!") + CRLF +
                         QStringLiteral("Found automatic backup of log database.") + CRLF + QStringLiteral("Try recover database?") + CRLF +
                         QStringLiteral("Damaged database is saved in a file") + CRLF + bad + CRLF + QString(39, u'-') + CRLF +
                         QStringLiteral("Файл базы лога ") + CRLF + path + CRLF + QStringLiteral("поврежден!") + CRLF +
                         QStringLiteral("Найден автоматический бакап базы лога.") + CRLF + QStringLiteral("Попытаться восстановить базу?") +
                         CRLF + QStringLiteral("Поврежденная база сохранена в файле") + CRLF + bad + CRLF;
    if (MSG(text, QStringLiteral("Error oprn log database!"), MB_YESNO | MB_ICONERROR, true) != IDYES) {
        LastOpenFailure = damaged + CRLF + QStringLiteral("The automatic backup was not restored.");
        return false;
    }
    try {
        // An online copy: the damaged file's -wal and -shm go, so nothing of
        // the damaged file is laid over the restored one.
        CopyDatabaseFile(backup, path);
    } catch (const std::exception& e) {
        MSG(QStringLiteral("Automatic backup of log database ") + backup + QStringLiteral(" is damaged too!") + CRLF + ExceptionMessage(e),
            QStringLiteral("Error oprn log database!"), MB_ICONERROR, true);
        return false;
    }
    return OpenOnce(path, true);
}

// --- TLogDataModule ---------------------------------------------------------------

TZrDataSet::TDataSetEvent ForwardDataSetEvent(const TLogDataSetHandlers& handlers, TZrDataSet::TDataSetEvent TLogDataSetHandlers::*member)
{
    // The member is looked up at each event, not now, so a handler set or replaced later takes
    // effect without attaching again, and an empty one is skipped. The function holds a reference
    // to `handlers`, which must outlive the events that use it.
    return [&handlers, member](TZrDataSet& dataSet) {
        if (handlers.*member)
            (handlers.*member)(dataSet);
    };
}

TZrDataSet::TFieldEvent ForwardFieldEvent(const TLogDataSetHandlers& handlers, TZrDataSet::TFieldEvent TLogDataSetHandlers::*member)
{
    return [&handlers, member](TZrDataSet& dataSet, int field) {
        if (handlers.*member)
            (handlers.*member)(dataSet, field);
    };
}

TLogDataModule::TLogDataModule() : LogBase(*this), FLogConnection(std::make_unique<TZrConnection>())
{
    // Must run before the events are attached below, because AttachCallChange takes a field name
    // from this table.
    InitLogFieldTable();
    LogDataSet = std::make_unique<TZrDataSet>(*FLogConnection);
    // A new order shows its first page at once; its index comes from a worker.
    LogDataSet->SetBackgroundIndex(true);
    using H = TLogDataSetHandlers;
    TZrDataSet& ds = *LogDataSet;
    // These three events are set once and stay during bulk work. The ones in
    // AttachBulkDetachedEvents are taken off by DisableLogFunction and put back by
    // EnableLogFunction.
    ds.OnNewRecord = ForwardDataSetEvent(DataSetHandlers, &H::LogDataSetNewRecord);
    ds.BeforeDelete = ForwardDataSetEvent(DataSetHandlers, &H::LogDataSetBeforeDelete);
    ds.BeforeScroll = ForwardDataSetEvent(DataSetHandlers, &H::LogDataSetBeforeScroll);
    AttachBulkDetachedEvents(true);
}

// Detaching assigns empty functions to the data set and leaves DataSetHandlers alone, so attaching
// again needs no knowledge of which handlers were set.
void TLogDataModule::AttachBulkDetachedEvents(bool attach)
{
    using H = TLogDataSetHandlers;
    TZrDataSet& ds = *LogDataSet;
    auto forward = [&](TZrDataSet::TDataSetEvent H::*member) {
        return attach ? ForwardDataSetEvent(DataSetHandlers, member) : TZrDataSet::TDataSetEvent();
    };
    ds.AfterPost = forward(&H::LogDataSetAfterPost);
    ds.BeforePost = forward(&H::LogDataSetBeforePost);
    ds.AfterScroll = forward(&H::LogDataSetAfterScroll);
    ds.AfterDelete = forward(&H::LogDataSetAfterDelete);
    ds.AfterOpen = forward(&H::LogDataSetAfterOpen);
    AttachCallChange(attach);
}

void TLogDataModule::AttachCallChange(bool attach)
{
    LogDataSet->SetFieldOnChange(LogFieldTable()[1].FieldName,
                                 attach ? ForwardFieldEvent(DataSetHandlers, &TLogDataSetHandlers::LogDataSetCallChange)
                                        : TZrDataSet::TFieldEvent());
}

// Runs `body` with the call field's change handler off. The handler returns on both ways out, and
// an exception from `body` is passed on after that. Without a data set there is nothing to detach
// and `body` simply runs.
void TLogDataModule::WithoutCallChange(const std::function<void()>& body)
{
    if (!LogDataSet) {
        body();
        return;
    }
    AttachCallChange(false);
    try {
        body();
    } catch (...) {
        AttachCallChange(true);
        throw;
    }
    AttachCallChange(true);
}

// Writes the entries in their order, so where a field is set twice the later value stays.
// AppendQSO relies on this when it applies two sets in turn. A field that the data set does not
// have is skipped without an error.
void ApplyQSOValues(TZrDataSet& dataSet, const TQSOValues& values)
{
    const TFieldTag* table = LogFieldTable();
    for (const TQSOValues::TEntry& e : values.Entries()) {
        const int field = dataSet.FieldIndex(table[e.Field].FieldName);
        if (field < 0)
            continue;
        if (e.Text)
            dataSet.SetText(field, e.Value.toString());
        else
            dataSet.SetValue(field, e.Value);
    }
}

namespace {

// A frequency given without its band (in the later of the two value sets)
// and not 0 decides the band.
bool BandFollowsFreq(TZrDataSet& ds, const TQSOValues& first, const TQSOValues& values, int freq, int band)
{
    const bool given = values.Has(freq) || first.Has(freq);
    // A band from `first` counts only while `values` brings no frequency of its own. Example:
    // `first` holds 14.2 with 20M and `values` holds only 7.05; the band belongs to the replaced
    // frequency, so it is not taken as given and must follow 7.05.
    const bool bandGiven = values.Has(band) || (first.Has(band) && !values.Has(freq));
    if (!given || bandGiven)
        return false;
    const int f = ds.FieldIndex(LogFieldTable()[freq].FieldName), b = ds.FieldIndex(LogFieldTable()[band].FieldName);
    if (f < 0 || b < 0 || ds.Value(f).toDouble() == 0)
        return false;
    // The field is emptied before the caller derives the band, so the band that came with the
    // earlier frequency does not stay beside the new one.
    ds.SetValue(b, QStringLiteral(""));
    return true;
}

// Drops a pending insert while another error is on its way to the caller. An error from Cancel
// itself is swallowed, since it would replace the one that explains the failure.
void CancelQuietly(TZrDataSet& ds)
{
    try {
        if (ds.State() == TDataSetState::dsInsert)
            ds.Cancel();
    } catch (...) {
    }
}

}  // namespace

namespace {
// The received values as they may be stored (TAppendQSOSteps::Received).
TQSOValues ReceivedQSOValues(const TQSOValues& values)
{
    // Builds a new set and leaves the given one untouched. Values that aren't strings pass as they
    // are; strings go through ReceivedFieldText and keep their Text mark, which decides how
    // ApplyQSOValues writes them.
    TQSOValues out;
    for (const TQSOValues::TEntry& e : values.Entries()) {
        if (e.Value.typeId() != QMetaType::QString) {
            out.Set(e.Field, e.Value);
            continue;
        }
        const QString text = e.Value.toString();
        // A faulty call refuses the whole QSO. AppendQSO runs this check before it pauses the
        // spots or inserts a row, so the exception leaves nothing to undo.
        if (e.Field == lfCall)
            if (const QString fault = ReceivedCallFault(text); !fault.isEmpty())
                throw EReceivedQSORefused(QStringLiteral("Received QSO not stored: ") + fault);
        const QString clean = ReceivedFieldText(e.Field, text);
        if (e.Text)
            out.SetText(e.Field, clean);
        else
            out.Set(e.Field, clean);
    }
    return out;
}
}  // namespace

// Stores one QSO and returns its key. The values from steps.Fill go in first and the given ones
// after them, so the given ones win where both name a field. An error before the row is stored
// cancels the insert and is thrown on. An error after that arrives as ELogFollowUpError with the
// key, and steps.Stored is then not called.
int64_t TLogDataModule::AppendQSO(const TQSOValues& given, const TAppendQSOSteps& steps)
{
    if (!LogDataSet || !LogDataSet->Active())
        throw EZrException(QStringLiteral("No log is open."));
    std::optional<TQSOValues> received;
    if (steps.Received)
        received = ReceivedQSOValues(given);
    const TQSOValues& values = received ? *received : given;
    TZrDataSet& ds = *LogDataSet;
    // The spots resume however the write ends.
    struct TSpotPause {
        explicit TSpotPause(bool on) : FOn(on) { Show(false); }
        ~TSpotPause()
        {
            // The destructor also runs while an exception from the write unwinds, and a second
            // exception leaving it would end the program.
            try {
                Show(true);
            } catch (...) {
            }
        }
        void Show(bool show) const
        {
            if (const auto& f = ProgramServices().SetShowSpotOnWindows; FOn && f)
                f(show);
        }
        bool FOn;
    } pause(steps.PauseSpots);
    TQSOValues first;
    if (steps.Fill)
        steps.Fill(first);
    int64_t key = -1;
    WithoutCallChange([&] {
        ds.Insert();
        try {
            ApplyQSOValues(ds, first);
            ApplyQSOValues(ds, values);
            // A QSO without a date gets the present UTC, split from one reading so that date and
            // time can't fall on different sides of midnight. The whole part is the day and the
            // fraction the time: 45000.75 gives day 45000 and 0.75, which is 18:00. The time is
            // set together with the date, even if a time came alone.
            if (const int date = ds.FieldIndex(LogFieldTable()[lfDateQSO].FieldName); date >= 0 && ds.Value(date).isNull()) {
                const TDateTime now = UTCNow();
                ds.SetValue(date, std::floor(now));
                ds.SetValue(LogFieldTable()[lfTimeQSO].FieldName, now - std::floor(now));
            }
            if (BandFollowsFreq(ds, first, values, lfFreq, lfBandADIF))
                DeriveNewQSOBand(ds);
            if (BandFollowsFreq(ds, first, values, lfFreq_Rx, lfBandADIF_Rx))
                DeriveNewQSORxBand(ds);
        } catch (...) {
            CancelQuietly(ds);
            throw;
        }
        try {
            ds.Post();
        } catch (const std::exception& e) {
            // The state tells which side of the write failed. Still dsInsert means the row was not
            // stored, so it is cancelled and the error goes on. Any other state means that the row
            // is in the log and only the work after it failed, so the key is handed over with the
            // error.
            if (ds.State() == TDataSetState::dsInsert) {
                CancelQuietly(ds);
                throw;
            }
            throw ELogFollowUpError(ExceptionMessage(e), ds.Value(LogFieldTable()[0].FieldName).toLongLong());
        }
        key = ds.Value(LogFieldTable()[0].FieldName).toLongLong();
    });
    // Runs after the change handler is back and the row is stored. An exception from it reaches
    // the caller while the row stays in the log.
    if (steps.Stored)
        steps.Stored(key);
    return key;
}

namespace {
// The module the program works with. The pointer does not own it: whoever made the module destroys
// it.
TLogDataModule* GLogModule = nullptr;
}

namespace {
// Guards GOpenLog, which holds a copy of the open log's file and table name. Readers take a copy
// through PublishedOpenLog and need not touch the module or its connection.
QMutex GOpenLogLock;
TOpenLogRef GOpenLog;

void publishOpenLog(const TOpenLogRef& log)
{
    QMutexLocker lock(&GOpenLogLock);
    GOpenLog = log;
}
}  // namespace

TOpenLogRef PublishedOpenLog()
{
    QMutexLocker lock(&GOpenLogLock);
    return GOpenLog;
}

void TLogDataModule::PublishOpenLog() const
{
    // Only the module set by SetLogModule publishes, so a second module working on another file
    // does not change what the program sees as the open log. No log name publishes an empty
    // reference.
    if (LogModule() == this)
        publishOpenLog(FLogName.isEmpty() ? TOpenLogRef{} : TOpenLogRef{LogBase.FileName(), FLogName});
}

TLogDataModule* LogModule()
{
    return GLogModule;
}

void SetLogModule(TLogDataModule* module)
{
    // The pointer is set first because PublishOpenLog compares the module with LogModule() and
    // would otherwise do nothing. A null module clears the published log.
    GLogModule = module;
    if (module)
        module->PublishOpenLog();
    else
        publishOpenLog({});
}

TLogDataModule::~TLogDataModule()
{
    // The data set's statements go before the connection that made them.
    LogDataSet.reset();
}

void TLogDataModule::CloseLogDataSet()
{
    if (LogDataSet)
        LogDataSet->Close();
}

// Fills in the Bands and Modes tables only where they are missing, then loads them. An error while
// loading is shown and the open goes on; an error while building a table leaves this method, and
// OpenOnce reports a failed open.
void TLogDataModule::ReadBandModeTables()
{
    TZrConnection& c = *FLogConnection;
    const QString folder = BandPlanFolder.isEmpty() ? ProgramFolder() : BandPlanFolder;
    if (!TableExistsInConnection(c, QStringLiteral("Bands")))
        RebuildBandsTableFromBandPlan(folder, c);
    if (!TableExistsInConnection(c, QStringLiteral("Modes")))
        RebuildModesTableFromFile(folder, c);
    try {
        LoadBandModeTables(c, DataBaseModule ? &DataBaseModule->UserDataBaseConnection : nullptr,
                           StationHooks().ProfileIni ? StationHooks().ProfileIni() : nullptr);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR, true);
    }
}

// Gives an older Bands table its TrxMode column and fills it from mode and frequency. A table that
// already has the column is left alone, so calling this at each open is cheap. Column and values
// go in as one transaction, and an error is shown, not thrown.
void TLogDataModule::UpgradeBandsTable()
{
    TZrConnection& c = *FLogConnection;
    try {
        if (!TableExistsInConnection(c, QStringLiteral("Bands")))
            return;
        for (const TZrFieldDef& f : GetFieldDefs(c, QStringLiteral("Bands")))
            if (f.Name.compare(u"TrxMode", Qt::CaseInsensitive) == 0)
                return;
        c.BeginTrans();
        c.Execute(QStringLiteral("ALTER TABLE Bands ADD COLUMN TrxMode VARCHAR(15)"));
        // The rows are collected first and the query ends with its block, so no read of Bands is
        // still running while the updates change the table.
        std::vector<std::pair<QVariant, QString>> rows;
        {
            TZrQuery q(c);
            q.SetSQL(QStringLiteral("SELECT Id, Mode, LowFreq FROM Bands"));
            q.Exec();
            while (q.Next()) {
                const QString mode = q.Value(1).toString();
                // The sideband follows LowFreq with the border at 10: SSB gives LSB at 7 and USB
                // at 14, and a mode such as FT8 gives DIG_L or DIG_U. A value of exactly 10 counts
                // as high.
                const bool low = q.Value(2).toDouble() < 10;
                QString trx;
                if (mode == u"CW" || mode == u"FM" || mode == u"AM")
                    trx = mode;
                else if (mode == u"SSB")
                    trx = low ? QStringLiteral("LSB") : QStringLiteral("USB");
                else
                    trx = low ? QStringLiteral("DIG_L") : QStringLiteral("DIG_U");
                rows.emplace_back(q.Value(0), trx);
            }
        }
        TZrQuery u(c);
        u.SetSQL(QStringLiteral("UPDATE Bands SET TrxMode = :TrxMode WHERE Id = :Id"));
        for (const auto& [id, trx] : rows) {
            u.Bind({{QStringLiteral("TrxMode"), trx}, {QStringLiteral("Id"), id}});
            u.Exec();
        }
        c.CommitTrans();
    } catch (const std::exception& e) {
        // The check is needed because the error may come before BeginTrans or from BeginTrans
        // itself, when there is nothing to roll back.
        if (c.InTransaction())
            c.RollbackTrans();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR, true);
    }
}

QStringList TLogDataModule::GetLogTableNames()
{
    // Counts every table as a log except Bands, Modes and those with _DXCCStat in the name. There
    // is no check of columns. Without a connection the list is empty.
    QStringList out;
    if (!FLogConnection->Connected())
        return out;
    for (const QString& n : FLogConnection->GetTableNames())
        if (n.compare(u"Bands", Qt::CaseInsensitive) != 0 && n.compare(u"Modes", Qt::CaseInsensitive) != 0 &&
            !n.contains(u"_DXCCStat"))
            out << n;
    return out;
}

void TLogDataModule::CreateTable(const QString& tableName)
{
    const QString name = BracketJetName(tableName);
    (void)QuoteJetName(tableName);  // refuses a name Jet would refuse
    QStringList columns;
    const TFieldTag* t = LogFieldTable();
    // Entry 0 is the key, which the statement below writes itself as KeyField COUNTER PRIMARY KEY.
    // A field without a known type is reported and left out, and the table is still made.
    for (int i = 1; i < LogFieldCountConst; ++i) {
        const QString type = LogFieldJetType(t[i]);
        if (type.isEmpty()) {
            MSG(QStringLiteral("Error field type!"), QStringLiteral("Error!"), MB_ICONERROR, true);
            continue;
        }
        columns << t[i].FieldName + type;
    }
    const QString create = QStringLiteral("CREATE TABLE ") + name + QStringLiteral("(KeyField COUNTER PRIMARY KEY, ") +
                           columns.join(QStringLiteral(", ")) + QStringLiteral(");");
    TZrConnection& c = *FLogConnection;
    // Table and indexes appear together or not at all. Inside a transaction of the caller nothing
    // is committed or rolled back here; the exception is passed on and the caller decides.
    const bool own = !c.InTransaction();
    if (own)
        c.BeginTrans();
    try {
        c.Execute(create);
        c.Execute(QStringLiteral("CREATE INDEX Call_ind ON ") + name + QStringLiteral(" (Call)"));
        c.Execute(QStringLiteral("CREATE INDEX Country_ind ON ") + name + QStringLiteral(" (Country)"));
        c.Execute(QStringLiteral("CREATE INDEX State_ind ON ") + name + QStringLiteral(" (State)"));
        c.Execute(QStringLiteral("CREATE INDEX County_ind ON ") + name + QStringLiteral(" (County)"));
        // The log order (DateQSO, TimeQSO, KeyField): the key is the row id,
        // which every index carries, so pages in log order are index walks.
        c.Execute(QStringLiteral("CREATE INDEX DateTimeQSO_ind ON ") + name + QStringLiteral(" (DateQSO, TimeQSO)"));
        c.Execute(QStringLiteral("CREATE INDEX ") + StatisticIndexName() + QStringLiteral(" ON ") + name + QStringLiteral(" ") +
                  StatisticIndexColumns());
        // The names made here, such as WAZ_ind, must match the ones EnsureStatisticIndex looks
        // for, or it would try to make them again.
        for (const QString& column : FrameIndexColumns())
            c.Execute(QStringLiteral("CREATE INDEX ") + column + QStringLiteral("_ind ON ") + name + QStringLiteral(" (") + column + u')');
        if (own)
            c.CommitTrans();
    } catch (...) {
        if (own && c.InTransaction())
            c.RollbackTrans();
        throw;
    }
}

void TLogDataModule::DeleteOldStatisticRows()
{
    // Statistics are stored as rows of the log table with the statistic's name in Call. These
    // three names are removed whenever a log is selected, so that such rows don't show up as QSOs.
    TZrQuery q(*FLogConnection);
    q.SetSQL(QStringLiteral("DELETE * FROM ") + BracketJetName(FLogName) + QStringLiteral(" WHERE Call = :Call"));
    for (const char* name : {"DXCC_Statistic", "DXCCStatisticList", "DupeQSOList"}) {
        q.Bind(QStringLiteral("Call"), QString::fromLatin1(name));
        q.Exec();
    }
}

// Takes each statistic out of the log table and gives it to its store. Exactly one stored row is
// deleted and its bytes handed over. With none or several, nothing is deleted and LoadStatistic
// gets empty bytes. Whatever was not loaded is then recalculated from the log, if that hook is
// set. SaveStatisticsForLog is the counterpart.
void TLogDataModule::LoadStatisticsForLog()
{
    const TLogHooks& h = LogHooks();
    FStatistics.clear();
    // Set before the first row leaves the table, so that SaveStatisticsForLog still writes rows
    // back after a load that stopped halfway.
    FStatisticsHeld = true;
    if (h.BeforeRecalculateStatistic)
        h.BeforeRecalculateStatistic();
    TZrConnection& c = *FLogConnection;
    const QString table = BracketJetName(FLogName);
    for (const QString& name : LogStatisticNames()) {
        // The key column is read but not used; the number of rows decides whether the bytes can be
        // taken. The query ends with its block, before the DELETE on the same table.
        std::vector<QByteArray> found;
        {
            TZrQuery q(c);
            q.SetSQL(QStringLiteral("SELECT KeyField, Address FROM ") + table + QStringLiteral(" WHERE Call = :Call"));
            q.Bind(QStringLiteral("Call"), name);
            q.Exec();
            while (q.Next())
                found.push_back(q.Value(1).toByteArray());
        }
        bool loaded = false;
        if (found.size() == 1) {
            // One stored row: taken out of the table while the log is open.
            // The row is written anew from the store at close; with SQLite's
            // secure delete on, its removal would write the whole stream
            // again as zeros and sync it. Its freed pages are left as they
            // are (the next write back reuses them); the setting comes back.
            struct TFastDelete {
                sqlite3* Db;
                int Old;
                // Puts the former setting back when the block is left, also after a failed DELETE:
                // 1 returns to ON, 2 to FAST and anything else to OFF.
                ~TFastDelete() { SqliteExecute(Db, Old == 1 ? "PRAGMA secure_delete=ON" : Old == 2 ? "PRAGMA secure_delete=FAST" : "PRAGMA secure_delete=OFF"); }
            } fast{c.Handle(), c.ExecuteScalar(QStringLiteral("PRAGMA secure_delete")).toInt()};
            // Only a full secure delete (1) is relaxed. With 0 or 2 the setting stays as it was.
            if (fast.Old == 1)
                SqliteExecute(fast.Db, "PRAGMA secure_delete=FAST");
            c.Execute(QStringLiteral("DELETE * FROM ") + table + QStringLiteral(" WHERE Call = :Call"), {{QStringLiteral("Call"), name}});
            // The hook is called even for an empty stream, but that does not count as loaded, so
            // the statistic is recalculated below.
            if (h.LoadStatistic)
                loaded = h.LoadStatistic(name, found.front()) && !found.front().isEmpty();
            else {
                // With no store to take them, the bytes are held here unchanged and
                // SaveStatisticsForLog writes them back as they were.
                FStatistics[name] = found.front();
                loaded = true;
            }
        } else if (h.LoadStatistic) {
            h.LoadStatistic(name, QByteArray());
        }
        if (!loaded && h.RecalculateStatistic)
            h.RecalculateStatistic(name);
    }
    if (h.AfterRecalculateStatistic)
        h.AfterRecalculateStatistic();
}

void TLogDataModule::SaveStatisticsForLog()
{
    // Written once per load: a second save would come from stores the first
    // one cleared and overwrite the rows with empty ones.
    if (FLogName.isEmpty() || !FLogConnection->Connected() || !FStatisticsHeld)
        return;
    const TLogHooks& h = LogHooks();
    TZrConnection& c = *FLogConnection;
    const QString table = BracketJetName(FLogName);
    // Old rows are deleted and the new one inserted in a single transaction, so a failed insert
    // can't cost the stored statistic. The DELETE also removes duplicates that
    // LoadStatisticsForLog had left in place.
    const bool own = !c.InTransaction();
    try {
        if (own)
            c.BeginTrans();
        for (const QString& name : LogStatisticNames()) {
            QByteArray bytes;
            if (h.SaveStatistic)
                bytes = h.SaveStatistic(name);
            else if (auto it = FStatistics.find(name); it != FStatistics.end())
                bytes = it->second;
            else
                continue;  // nothing was read: rows left in the table stay as they are
            const QVariantMap call{{QStringLiteral("Call"), name}};
            c.Execute(QStringLiteral("DELETE * FROM ") + table + QStringLiteral(" WHERE Call = :Call"), call);
            c.Execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Call, Address) VALUES(:Call, :Address)"),
                      {{QStringLiteral("Call"), name}, {QStringLiteral("Address"), bytes}});
        }
        if (own)
            c.CommitTrans();
        // Let go only after the writes succeeded. After an error the statistics still count as
        // held, so the next call tries again.
        FStatistics.clear();
        FStatisticsHeld = false;
    } catch (const std::exception& e) {
        if (own && c.InTransaction())
            c.RollbackTrans();
        MSG(ExceptionMessage(e), QStringLiteral("Error save statistic for log ") + FLogName + u'!', MB_ICONERROR, true);
    }
}

void TLogDataModule::EnsureStatisticIndex(const QString& tableName)
{
    // Logs made before the indexes existed get them once, when first opened;
    // they only speed reads, so a file that cannot take them (read-only)
    // stays as it is.
    if (!FLogConnection || !FLogConnection->Connected())
        return;
    TZrConnection& c = *FLogConnection;
    auto missing = [&](const QString& indexName) {
        // Index names are unique in a whole SQLite file while each log table has the same set, so
        // the look-up uses the table name as prefix: Main.WAZ_ind. The comparison is exact, so
        // tableName must have its stored spelling, as SetLogName passes it.
        return c.ExecuteScalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = :n"),
                               {{QStringLiteral("n"), tableName + u'.' + indexName}})
                   .toInt() == 0;
    };
    try {
        if (missing(StatisticIndexName()))
            c.Execute(QStringLiteral("CREATE INDEX ") + StatisticIndexName() + QStringLiteral(" ON ") + BracketJetName(tableName) +
                      u' ' + StatisticIndexColumns());
        for (const QString& column : FrameIndexColumns())
            if (missing(column + QStringLiteral("_ind")))
                c.Execute(QStringLiteral("CREATE INDEX ") + column + QStringLiteral("_ind ON ") + BracketJetName(tableName) +
                          QStringLiteral(" (") + column + u')');
    } catch (const std::exception& e) {
        // A failure only adds a message line, and the log opens with the indexes it has. Indexes
        // made before the failure stay.
        AddMessageLine(QStringLiteral("The log ") + tableName + QStringLiteral(" keeps its old indexes: ") + QString::fromUtf8(e.what()), false);
    }
}

// Makes a table of the open file the current log. The order matters: save the old statistics,
// change and publish the name, build the statements, tell hooks and listeners, take the new
// statistics out of the table, and only then open the data set. A name that the file doesn't have
// changes nothing.
void TLogDataModule::SetLogName(const QString& logName)
{
    QString name;
    // The search ignores case but keeps the spelling of the file: asking for main selects Main.
    // The name later goes into keys and index look-ups, where the spelling counts.
    for (const QString& n : GetLogTableNames())
        if (n.compare(logName, Qt::CaseInsensitive) == 0)
            name = n;
    if (name.isEmpty())
        return;
    const TLogHooks& h = LogHooks();
    if (h.SpotMachineryCloseConnection)
        h.SpotMachineryCloseConnection();
    // Must run while FLogName still names the old log, because the rows are written to the table
    // of that name.
    if (!FLogName.isEmpty())
        SaveStatisticsForLog();
    FLogName = name;
    PublishOpenLog();
    EnsureStatisticIndex(name);
    TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    // The profile is remembered per file and table: table Main in Main.kvr2 has the key Main_Main.
    // If nothing is stored, an empty name is passed on.
    if (mainIni)
        MyData().ReadFromProfile(mainIni->ReadString(QStringLiteral("ProfileForLog"), LogBase.GetBaseName() + u'_' + name, QString()));
    const QString table = BracketJetName(name);
    SelectString = LogSelectText();
    // 9 is the length of the mark %LOGNAME%. The bracketed name is put in by position and only
    // once, so LogSelectText must contain the mark.
    SelectString.replace(SelectString.indexOf(QStringLiteral("%LOGNAME%")), 9, table);
    QStringList names, params;
    // Both lists come from the same loop, so column and parameter stay in step. The key at entry 0
    // is left out, and the database assigns it.
    for (int i = 1; i < LogFieldCountConst; ++i) {
        names << LogFieldTable()[i].FieldName;
        params << u':' + LogFieldTable()[i].FieldName;
    }
    FInsertCommandText = QStringLiteral("INSERT INTO ") + table + u'(' + names.join(u',') + QStringLiteral(") VALUES(") + params.join(u',') + u')';
    CreateLogFields(*LogDataSet, *this);
    const TProgramState state = ProgramState();
    // In other program states the log is selected without changing the view, writing the ini file
    // or reconnecting the spots; listeners are then told false for both values.
    const bool running = state == psStarting || state == psWorking;
    if (running) {
        // Runs before the listeners because its result is passed to them, and before the data set
        // is opened, so that an order set with the view already applies.
        const bool reloaded = h.ChangeViewForLog ? h.ChangeViewForLog(name) : false;
        LogListeners().ForEach([reloaded](const TLogListener& l) {
            if (l.LogSelected)
                l.LogSelected(true, reloaded);
        });
        if (mainIni) {
            const bool contest = StationHooks().ContestOpen && StationHooks().ContestOpen();
            // Remembers this log in MainSetup. While a contest is open, a name already stored is
            // kept, so a log selected during the contest does not replace it.
            if (mainIni->ReadString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"), QString()).isEmpty() || !contest) {
                const QString relative = QDir(LogFolder()).relativeFilePath(LogBase.FileName());
                // A file inside the log folder is stored relative to it, Main.kvr2 for example, so
                // the entry survives a move of the data folder. A relative path that starts with
                // .. lies outside, and the full name is stored.
                mainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"),
                                     relative.startsWith(QStringLiteral("..")) ? LogBase.FileName() : relative);
                mainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("ActiveTableName"), name);
                mainIni->SaveAnyWay();
            }
        }
        if (h.SpotServerCommand)
            h.SpotServerCommand(QStringLiteral("RELOAD_GENERAL_SETUP_FILE"));
    } else {
        LogListeners().ForEach([](const TLogListener& l) {
            if (l.LogSelected)
                l.LogSelected(false, false);
        });
    }
    try {
        // Done before the data set opens, so that the rows taken over are no longer in the table
        // it reads. An error is shown and the log is opened all the same.
        DeleteOldStatisticRows();
        LoadStatisticsForLog();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error open log!"), MB_ICONERROR, true);
    }
    LogDataSetOpenAndSort(false);
    if (running) {
        if (h.SpotMachineryReconnect)
            h.SpotMachineryReconnect();
        if (ProgramServices().SetFocusToQSOEntryForm)
            ProgramServices().SetFocusToQSOEntryForm();
    }
}

// Joins the select text, the filter and the order into one statement. LogDataSetOpenAndSort does
// not use this text but gives the same three to LogDataSetParts, so a change to how they combine
// concerns both.
QString TLogDataModule::GetCommandText()
{
    const QString where = Filter.TotalFilterString();
    return SelectString + where + Sort.GetSortString(LogFieldTypeOf, where);
}

// Sets only the order; the data set keeps its rows until the next LogDataSetOpenAndSort. Without a
// view file the present order stays, and a file without the entry gives ascending.
void TLogDataModule::RestoreFromViewFile()
{
    TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    if (!view)
        return;
    view->ReadClearList(ViewSection, QStringLiteral("SortFields"), Sort.Fields);
    Sort.Ascending = view->ReadBool(ViewSection, QStringLiteral("SortASC"), true);
}

void TLogDataModule::SaveToViewFile()
{
    TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    if (!view)
        return;
    view->WriteList(ViewSection, QStringLiteral("SortFields"), Sort.Fields);
    view->WriteBool(ViewSection, QStringLiteral("SortASC"), Sort.Ascending);
}

void TLogDataModule::RepairLog()
{
    // Every row is read once, each column of it, stepping the wait window
    // (a row that cannot be read ends the repair with its own error); then
    // the statistic rows go. Only they can keep a log from opening here:
    // SQLite reads nulls, so no null is made 0 (a null Distance is no 0 km).
    TZrConnection& c = *FLogConnection;
    const QString table = BracketJetName(FLogName);
    const QString text = QStringLiteral("Check record : ");
    struct TWaitClosed {
        // Closes the wait window on every way out, also when a row can't be read and the exception
        // leaves the method.
        ~TWaitClosed() { CloseWaitForm(); }
    } waitClosed;
    ShowWaitForm(text, false);
    const int64_t total = c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    {
        TZrQuery rows(c);
        rows.SetSQL(QStringLiteral("SELECT * FROM ") + table);
        rows.Exec();
        const int columns = rows.FieldCount();
        for (int64_t n = 1; rows.Next(); ++n) {
            // The values are read only to make an unreadable one fail here; the results are
            // dropped.
            for (int i = 0; i < columns; ++i)
                rows.Value(i);
            ShowWaitProgress(text, false, QString(), total, n);
        }
    }
    const bool own = !c.InTransaction();
    if (own)
        c.BeginTrans();
    try {
        // The rows go together or not at all. The statistics already loaded are not touched and
        // are written back when the log closes.
        for (const QString& name : LogStatisticNames())
            c.Execute(QStringLiteral("DELETE * FROM ") + BracketJetName(FLogName) + QStringLiteral(" WHERE Call = :Call"),
                      {{QStringLiteral("Call"), name}});
        if (own)
            c.CommitTrans();
    } catch (...) {
        if (own && c.InTransaction())
            c.RollbackTrans();
        throw;
    }
}

// Finds out whether the filter is what keeps the log from opening. It tries the additional filters
// without the main one, then no filter at all. True means the log is open with less filter and the
// user has been told. False means there was no filter or that dropping it didn't help; the filters
// are then as before, and the caller goes on to offer a repair.
bool TLogDataModule::OpenWithoutFailingFilter(const std::function<void()>& open, const std::function<void()>& close,
                                              const QString& failure)
{
    if (Filter.TotalFilterString().isEmpty())
        return false;
    auto opens = [&] {
        try {
            open();
            return true;
        } catch (const std::exception&) {
            close();
            return false;
        }
    };
    TFilterData main = Filter.MainFilter;
    // The additional filters are moved out, not copied, so Filter is empty from here on. They must
    // be moved back on each failing way.
    std::vector<std::unique_ptr<TFilterData>> additional = std::exchange(Filter.AdditionalFilters, {});
    Filter.ClearMainFilter();
    bool opened = false;
    // The main filter (the filter window's) first: the grid's search stays
    // when it is not at fault.
    if (!main.FilterStr.isEmpty() && !additional.empty()) {
        // The swap puts the additional filters back for the first try. If that fails, the second
        // swap takes them out again, so the next try runs with none.
        std::swap(Filter.AdditionalFilters, additional);
        opened = opens();
        if (!opened)
            std::swap(Filter.AdditionalFilters, additional);
    }
    if (!opened)
        opened = opens();
    if (!opened) {
        Filter.MainFilter = std::move(main);
        Filter.AdditionalFilters = std::move(additional);
        return false;
    }
    // Kept after the return so that it can still be read; the next LogDataSetOpenAndSort clears
    // it.
    FFilterFailure = failure.isEmpty() ? QStringLiteral("The filter failed") : failure;
    MSG(QStringLiteral("The filter is not set:\r\n") + FFilterFailure + CRLF + QStringLiteral("The log ") + FLogName +
            QStringLiteral(" is shown without it."),
        QStringLiteral("Set filter error!"), MB_OK | MB_ICONERROR, true);
    // Listeners hear of it only when a main filter was set and is now gone. Losing additional
    // filters alone sends nothing.
    if (!main.FilterStr.isEmpty())
        TellFilterDropped();
    return true;
}

void TLogDataModule::TellFilterDropped()
{
    LogListeners().ForEach([](const TLogListener& l) {
        if (l.FilterDropped)
            l.FilterDropped();
    });
}

// Opens the log anew with the current filter and order, giving up as little as needed: first as
// asked, then without the failing filter, then after one repair the user agrees to, and at last
// with no filter and the default order. Without a log name or connection it does nothing.
void TLogDataModule::LogDataSetOpenAndSort(bool saveBookMark)
{
    FFilterFailure.clear();
    if (FLogName.isEmpty() || !FLogConnection->Connected())
        return;
    RefreshJetCache(*FLogConnection);
    TZrDataSet& ds = *LogDataSet;
    QVariant bookmark;
    if (ds.Active()) {
        // A row being edited is posted before the close, or its changes would be lost. This stands
        // outside the error handling below, so a failed post reaches the caller and the data set
        // stays open.
        if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
            ds.Post();
        if (saveBookMark)
            bookmark = ds.GetBookmark();
        ds.Close();
    }
    auto open = [&] {
        ds.Open(LogDataSetParts(SelectString, Filter, Sort, LogFieldTypeOf));
        // The bookmark may name a row that the new filter hides. Then, as without a bookmark, the
        // cursor goes to the end of the order: the last row when ascending, the first when
        // descending.
        if (bookmark.isValid() && ds.Locate(bookmark))
            return;
        if (Sort.Ascending)
            ds.Last();
        else
            ds.First();
    };
    // Clears up after a failed open. An error from Close is ignored so that the next attempt can
    // still be made.
    auto close = [&] {
        try {
            ds.Close();
        } catch (const std::exception&) {
        }
    };
    const QString caption = QStringLiteral("Error correct log ") + FLogName + u'!';
    bool repaired = false;
    for (;;) {
        QString failure;
        try {
            open();
            return;
        } catch (const std::exception& e) {
            failure = ExceptionMessage(e);
            close();
        }
        // A filter that fails when run (new rows, another log) is no damage
        // of the log: no repair is offered for it.
        if (OpenWithoutFailingFilter(open, close, failure))
            return;
        // One repair at most: a second failure takes the default open.
        if (repaired || MSG(QStringLiteral("Error open log: ") + FLogName + CRLF + QStringLiteral("Try correct log?"),
                            QStringLiteral("Error open log!"), MB_YESNO | MB_ICONERROR, true) != IDYES)
            break;
        repaired = true;
        try {
            RepairLog();
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), caption, MB_ICONERROR, true);
        }
    }
    // Noted before the filter is cleared, since afterwards nothing shows whether listeners must be
    // told.
    const bool hadMainFilter = !Filter.MainFilter.FilterStr.isEmpty();
    Filter.ClearMainFilter();
    Filter.ClearAdditionalFilterStrings();
    Sort.Clear();
    Sort.Ascending = true;
    if (hadMainFilter)
        TellFilterDropped();
    try {
        open();
    } catch (const std::exception&) {
        close();
        MSG(QStringLiteral("Can not open log!"), caption, MB_ICONERROR, true);
    }
}

void TLogDataModule::RefreshGridForm(bool sendMessage)
{
    LogDataSetOpenAndSort(false);
    if (sendMessage && LogHooks().SendLogNetworkMessage)
        LogHooks().SendLogNetworkMessage(2, QString());
}

// Begins bulk work: the grid stops following and the follow-up events are off. With
// stopTransactions set, the writes share one transaction, begun here unless one is open already.
// Each call needs EnableLogFunction after it, also when the work failed.
void TLogDataModule::DisableLogFunction(bool stopTransactions)
{
    LogDataSet->DisableControls();
    AttachBulkDetachedEvents(false);
    if (stopTransactions && FLogConnection->Connected() && !FLogConnection->InTransaction())
        FLogConnection->BeginTrans();
}

void TLogDataModule::EnableLogFunction()
{
    std::exception_ptr failed;
    // Commits whatever transaction is open, including one that was begun before
    // DisableLogFunction.
    if (FLogConnection->Connected() && FLogConnection->InTransaction()) {
        try {
            FLogConnection->CommitTrans();
        } catch (...) {
            failed = std::current_exception();
            try {
                if (FLogConnection->InTransaction())
                    FLogConnection->RollbackTrans();
            } catch (const std::exception&) {
            }
        }
    }
    // Controls and events come back before the commit error is thrown on. Otherwise a failed
    // commit would leave the grid frozen and later QSOs without follow-up work.
    LogDataSet->EnableControls();
    AttachBulkDetachedEvents(true);
    if (failed)
        std::rethrow_exception(failed);
}

// Ends the work with the log for good; the events stay off. The statistics must be saved while the
// name is set and the connection open, so clearing the name, releasing the file's mutex and
// closing the connection come after that, in this order.
void TLogDataModule::CloseForShutDown()
{
    DisableLogFunction(false);  // no follow-up runs while the log closes
    CloseLogDataSet();
    SaveStatisticsForLog();
    FLogName.clear();
    PublishOpenLog();
    LogBase.CloseDataBase();
    if (FLogConnection->Connected())
        FLogConnection->Close();
}
