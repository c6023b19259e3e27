/*
 * Corrects and fills QSOs of the open log in bulk. A command builds a TBulkLogJob, with the fields
 * to read and write, a row condition and a change rule, and gives it to RunBulkLogCommand, which
 * posts a pending edit and calls RunBulkLogUpdate. That pass reads pages in key order, runs the
 * rule on a copy of the row and writes back the fields that differ. Rules address values by
 * position, so a rule's enum and its field list must keep the same order. InstallLogMaintenance
 * connects menu, hot keys and label printing.
 */
#include "LogMaintenance.h"
#include "LogMaintenanceDevices.h"
#include "app/window/MainCommands.h"  // AskOnlySelectedQSO
#include "app/window/HotKeyCommands.h"
#include "app/window/MainMenu.h"      // RegisterMainMenuCommand
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/WaitForm.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/exports/ExportForm.h"
#include "exchange/imports/ImportRun.h"  // RebuildCountryStatistic
#include "exchange/StateCountyAreas.h"
#include "qso/ChangeDataForCallForm.h"
#include "qso/CountryCorrection.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/manual/ManualEntryForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <map>
#include <cmath>

namespace {

// The number 0 is not empty here. Rules that take 0 as missing, as RecalcQSOData does for BandType
// and Freq_Rx, test the number themselves.
bool IsEmptyValue(const QVariant& v) { return v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); }

// Types that SameValue compares by number, whatever their width. Bool belongs here because a rule
// sets a C++ bool while the stored value is a number.
bool IsNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

double NumberOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;  // as Booleans are stored
    return v.toDouble();
}

// Whether a new value is the stored one (a read value against what the rule made of it).
bool SameValue(const QVariant& a, const QVariant& b)
{
    // Null equals null alone, so null against an empty string is a change and gets written. Beyond
    // this test both sides hold a value: Int 0 matches Double 0.0, but the text "5" and the number
    // 5 differ, because the last comparison wants equal types.
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn;
    if (IsNumeric(a) && IsNumeric(b))
        return NumberOf(a) == NumberOf(b);
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.typeId() == b.typeId() && a.toString() == b.toString();
}

// Keeps out the rows whose Call is one of the log's statistic names, which are not QSOs. The IS
// NULL part is needed because NOT IN on a null Call yields null, and WHERE would drop that row.
QString StatisticRowsCondition()
{
    return QStringLiteral("(Call IS NULL OR Call NOT IN ('") + LogStatisticNames().join(QStringLiteral("','")) + QStringLiteral("'))");
}

QString RowsCondition(const TBulkLogJob& job)
{
    // The job's condition goes into parentheses so that an OR inside it cannot reach past the AND.
    // Without them, "A OR B" would let in statistic rows or unselected rows that satisfy one side.
    QString c = StatisticRowsCondition();
    if (!job.Condition.isEmpty())
        c += QStringLiteral(" AND (") + job.Condition + u')';
    if (job.OnlySelected)
        c += QStringLiteral(" AND SelectField = True");
    return c;
}

// The whole day of a date number: 45123.75 gives 45123, and null gives 0.
int32_t DayOf(const QVariant& date) { return date.isNull() ? 0 : int32_t(std::floor(date.toDouble())); }

QString Text(const QVariant& v) { return v.toString(); }

// Where a rule keeps the country columns among its values.
struct TCountryColumns {
    // Filled by position in braces at the two places of use. The members are plain ints, so a
    // swapped order would compile and put values in the wrong columns.
    int Call, DateQSO, Country, P150C, Continent, WAZ, ITU, FlagNumer, Prefix;
};

// Resolves the call at the QSO's day and stores its country data.
TCountryData StoreCountryOfCall(std::vector<QVariant>& v, const TCountryColumns& c)
{
    // The seven country columns are overwritten with what the lookup left in d, old values
    // included. A rule that wants to keep hand-set data must not come here. The data is returned
    // because RecalcQSOData also needs its position.
    TCountryData d;
    GetCountryDataForCall(Text(v[size_t(c.Call)]), DayOf(v[size_t(c.DateQSO)]), d);
    v[size_t(c.Country)] = d.MainPref;
    v[size_t(c.P150C)] = d.P150C;
    v[size_t(c.Continent)] = d.Continent;
    v[size_t(c.WAZ)] = d.WAZ;
    v[size_t(c.ITU)] = d.ITU;
    v[size_t(c.FlagNumer)] = d.FlagNumer;
    v[size_t(c.Prefix)] = d.Prefix;
    return d;
}

}  // namespace

// --- The pattern ---------------------------------------------------------------

namespace {
// 65536 KiB, which is 64 MiB of page cache while a pass runs.
constexpr qint64 BulkCacheKiB = 65536;
}

// Runs the job over its rows and returns the counts, with a failure of the pass as text in Error.
// Batches committed before a stop or a failure stay in the log. Inside a caller's transaction the
// pass neither begins nor commits, so the caller decides what is kept.
TBulkLogResult RunBulkLogUpdate(TZrConnection& connection, const TBulkLogJob& job, const std::function<void(int64_t)>& start,
                                const std::function<bool()>& step)
{
    TBulkLogResult result;
    std::vector<int> writeIndex;
    // Translates the written fields to their places in Read, the order in which a rule sees its
    // values. Read {BandADIF, Freq, BandType} with Write {Freq, BandType} gives {1, 2}. A written
    // field that is not read is refused before the database is touched, as there would be no old
    // value to compare.
    for (const QString& f : job.Write) {
        const int i = int(job.Read.indexOf(f));
        if (i < 0) {
            result.Error = QStringLiteral("Field not read: ") + f;
            return result;
        }
        writeIndex.push_back(i);
    }
    const QString from = QStringLiteral(" FROM ") + BracketJetName(job.Table);
    const QString where = RowsCondition(job);
    // The changed fields of a row are kept as bits of one uint64_t, so 64 is the limit.
    if (writeIndex.size() > 64) {
        result.Error = QStringLiteral("Too many fields to write");
        return result;
    }
    bool ownTransaction = false;
    // A larger page cache for the pass: the indexes a correction moves stay
    // in memory between commits. Bounded, and given back afterwards.
    qint64 savedCache = 0;
    {
        TSqliteStatement cache(connection.Handle(), QStringLiteral("PRAGMA cache_size"));
        if (cache.Step())
            savedCache = cache.Value(0).toLongLong();
    }
    // SQLite takes a negative cache_size as KiB and a positive one as a number of pages. The saved
    // value is given back with its sign, so its unit survives.
    const auto setCache = [&connection](qint64 size) {
        TSqliteStatement set(connection.Handle(), QStringLiteral("PRAGMA cache_size = ") + QString::number(size));
        set.Step();
    };
    // A KiB setting larger than ours is kept: -2000 becomes -65536, while -100000 stays. A page
    // count cannot be compared with KiB, so it counts as 0 and ours is used.
    setCache(-std::max<qint64>(BulkCacheKiB, savedCache < 0 ? -savedCache : 0));
    // Checkpoints are run after the batches by the pass itself, so the
    // commit at a stop only appends to the write-ahead log and returns.
    qint64 savedAutoCheckpoint = 1000;
    {
        TSqliteStatement ac(connection.Handle(), QStringLiteral("PRAGMA wal_autocheckpoint"));
        if (ac.Step())
            savedAutoCheckpoint = ac.Value(0).toLongLong();
    }
    const auto pragma = [&connection](const QString& text) {
        TSqliteStatement st(connection.Handle(), text);
        while (st.Step()) {
        }
    };
    pragma(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    // The commits of the pass skip the sync: the checkpoint after each
    // batch, the last one too, syncs the write-ahead log before it copies
    // it. A commit at a stop or a failure is synced by the log's next sync.
    // A crash leaves the log whole, at a committed batch. Inside the
    // caller's transaction the setting stays (SQLite refuses to change it).
    qint64 savedSync = 2;
    {
        TSqliteStatement sync(connection.Handle(), QStringLiteral("PRAGMA synchronous"));
        if (sync.Step())
            savedSync = sync.Value(0).toLongLong();
    }
    const auto setSync = [&pragma](qint64 level) { pragma(QStringLiteral("PRAGMA synchronous = ") + QString::number(level)); };
    bool ownSync = !connection.InTransaction();
    try {
        // Lowers FULL (2) to NORMAL (1) and leaves OFF (0) alone, so the pass does not raise a
        // setting that was already lower.
        if (ownSync)
            setSync(std::min<qint64>(savedSync, 1));
    } catch (const std::exception&) {
        ownSync = false;  // a transaction of SQLite's own is open
    }
    try {
        // Counted with the same WHERE as the pages, so the progress total matches the rows to be
        // visited.
        result.Total = connection.ExecuteScalar(QStringLiteral("SELECT count(*)") + from + QStringLiteral(" WHERE ") + where, job.Params)
                           .toLongLong();
        if (start)
            start(result.Total);

        const QString fields = job.Read.isEmpty() ? QString() : QStringLiteral(", ") + job.Read.join(QStringLiteral(", "));
        // Pages continue after the last key seen instead of using OFFSET. A rule may change a
        // column that the condition tests, and rows leaving the result would then shift an offset
        // and cause others to be skipped. The caller's parameters share this statement, so none
        // may be called BulkAfterKey.
        TSqliteStatement page(connection.Handle(),
                              connection.Translate(QStringLiteral("SELECT KeyField") + fields + from + QStringLiteral(" WHERE KeyField > :BulkAfterKey AND ") +
                                                   where + QStringLiteral(" ORDER BY KeyField LIMIT ") +
                                                   QString::number(std::max(1, job.PageSize))));
        // One UPDATE per set of changed fields: a field written with its own
        // value would still move its index entries.
        std::map<uint64_t, std::unique_ptr<TSqliteStatement>> updates;
        // Statements are built at first need and kept by mask. With Write {Freq, BandType}, mask 1
        // sets Freq from BulkValue0, mask 2 sets BandType from BulkValue1, and mask 3 sets both. A
        // mask of 0 would leave SET empty, so callers must not ask for it.
        const auto updateFor = [&](uint64_t mask) -> TSqliteStatement& {
            std::unique_ptr<TSqliteStatement>& st = updates[mask];
            if (!st) {
                QString set;
                for (size_t w = 0; w < writeIndex.size(); ++w)
                    if (mask & (uint64_t(1) << w))
                        set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + BracketJetName(job.Write[qsizetype(w)]) +
                               QStringLiteral(" = :BulkValue") + QString::number(w);
                st = std::make_unique<TSqliteStatement>(
                    connection.Handle(), connection.Translate(QStringLiteral("UPDATE ") + BracketJetName(job.Table) + QStringLiteral(" SET ") +
                                                              set + QStringLiteral(" WHERE KeyField = :KeyField")));
            }
            return *st;
        };

        const int n = int(job.Read.size());
        std::vector<qint64> keys;
        std::vector<std::vector<QVariant>> rows;
        // Starts at the lowest possible number, so rows with negative keys are visited as well.
        qint64 afterKey = std::numeric_limits<qint64>::min();
        bool more = true;
        QElapsedTimer batch;
        int64_t batchRows = 0;
        while (more && !result.Broken) {
            // One page read whole before it is written, so no read runs over changing rows.
            keys.clear();
            rows.clear();
            page.Reset();
            page.Bind(job.Params);
            page.Bind(QStringLiteral("BulkAfterKey"), afterKey);
            while (page.Step()) {
                keys.push_back(page.Value(0).toLongLong());
                std::vector<QVariant> row(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    row[size_t(i)] = page.Value(i + 1);
                rows.push_back(std::move(row));
            }
            // Ends the read before the updates begin. An open read statement would still hold its
            // snapshot while the rows under it change.
            page.Reset();
            // A page that came back short was the last. With a page size of 100 and 200 rows, the
            // second page is full, so a third, empty one ends the loop through the break below.
            more = int(keys.size()) >= std::max(1, job.PageSize);
            if (keys.empty())
                break;
            afterKey = keys.back();

            // A transaction already open here is either our own batch still running or the
            // caller's. Only one begun here sets ownTransaction, and the clock and row count start
            // anew with it.
            if (!connection.InTransaction()) {
                connection.BeginTrans();
                ownTransaction = true;
                batch.start();
                batchRows = 0;
            }
            for (size_t r = 0; r < keys.size(); ++r) {
                // The rule works on a copy, so rows[r] keeps the values as read for the
                // comparison. Fields a rule changes without listing them in Write are ignored.
                std::vector<QVariant> values = rows[r];
                if (job.Change)
                    job.Change(values);
                uint64_t mask = 0;
                for (size_t w = 0; w < writeIndex.size(); ++w)
                    if (!SameValue(rows[r][size_t(writeIndex[w])], values[size_t(writeIndex[w])]))
                        mask |= uint64_t(1) << w;
                // A row the rule left as it was costs no write and is not counted as changed.
                if (mask != 0) {
                    TSqliteStatement& update = updateFor(mask);
                    update.Reset();
                    // Values are bound by place, not by name, in the same order in which updateFor
                    // wrote them, with the key last. For mask 2 the single value goes to place 1
                    // and the key to place 2.
                    int at = 0;
                    for (size_t w = 0; w < writeIndex.size(); ++w)
                        if (mask & (uint64_t(1) << w))
                            update.BindAt(++at, values[size_t(writeIndex[w])]);
                    update.BindAt(++at, keys[r]);
                    try {
                        update.Step();
                        ++result.Changed;
                        ++batchRows;
                    } catch (const EZrException&) {
                        if (!job.SkipFailedWrites)
                            throw;
                        ++result.Failed;
                    }
                }
                ++result.Visited;
                // Asked after the row is done, so a stop keeps this row and Visited includes it.
                if (step && !step()) {
                    result.Broken = true;
                    break;
                }
            }
            // Committed about every two seconds, at a stop and at the end.
            if (ownTransaction && (result.Broken || !more || batchRows >= job.CommitRows || batch.elapsed() >= job.CommitMs)) {
                ownTransaction = false;
                connection.CommitTrans();
                if (!result.Broken)
                    pragma(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            }
        }
        // Reached with an open batch when the last full page was followed by an empty one, since
        // the break skips the commit inside the loop.
        if (ownTransaction) {
            ownTransaction = false;
            connection.CommitTrans();
            pragma(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
        // The rows of this batch written before the failure stay: the
        // failed statement alone was undone.
        if (ownTransaction) {
            // A commit that fails here is followed by a rollback, so the connection is not left
            // inside our transaction. Neither failure may escape, because result.Error already
            // holds the first cause.
            try {
                connection.CommitTrans();
            } catch (...) {
                try {
                    connection.RollbackTrans();
                } catch (...) {
                }
            }
        }
    }
    // The settings belong to the connection and outlast the pass, so they are put back after
    // success and failure alike. An error here is swallowed so that the counts still reach the
    // caller.
    try {
        setCache(savedCache);
        if (ownSync)
            setSync(savedSync);
        pragma(QStringLiteral("PRAGMA wal_autocheckpoint = ") + QString::number(savedAutoCheckpoint));
    } catch (...) {
    }
    return result;
}

// Wraps a pass for the operator. Without an open log it returns an empty result with no Error. The
// job is taken by value because Table is filled in here, so callers leave it unset.
TBulkLogResult RunBulkLogCommand(TLogDataModule& module, TBulkLogJob job, const TBulkCommandFrame& frame)
{
    TBulkLogResult result;
    if (!module.LogDataSet || module.LogName().isEmpty())
        return result;
    job.Table = module.LogName();
    try {
        // The pass reads the table, not the grid's buffer, so a half-made edit is posted first. If
        // it cannot be posted, nothing is run.
        TZrDataSet& ds = *module.LogDataSet;
        if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
            ds.Post();
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        result.Error = QString::fromUtf8(e.what());
        return result;
    }
    if (!frame.WaitThroughCountOnly)
        ShowWaitForm(QStringLiteral("Please wait!"), true);
    // The progress bar counts in 32 bits, so a larger total is capped for display only.
    // WaitFormBreak is read after the wait form was stepped, and a break ends the pass after the
    // current row.
    result = RunBulkLogUpdate(
        module.LogConnection(), job, [](int64_t total) { StartWaitProgress(int32_t(std::min<int64_t>(total, INT32_MAX))); },
        [&frame] {
            StepWaitProgress(frame.StepSuffix ? frame.StepText + frame.StepSuffix() : frame.StepText, true);
            return !WaitFormBreak.load();
        });
    // The wait form is closed before an error is shown, so it does not stay beside the message.
    CloseWaitForm();
    if (!result.Error.isEmpty())
        MSG(result.Error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR, false);
    // Done after errors and breaks too, because batches committed before them have already changed
    // the log.
    if (frame.ReopenLog) {
        module.LogDataSetOpenAndSort(true);
    } else {
        module.RefreshGridForm(true);
    }
    if (frame.RebuildCountryStatistic)
        RebuildCountryStatistic();
    return result;
}

// --- Per-record rules ------------------------------------------------------------

namespace {
// Places in RecalcQSODataFields, name for name. A field added or moved in one must be added or
// moved in the other.
enum {
    r11Call, r11Country, r11WAZ, r11ITU, r11WWLoc, r11FlagNumer, r11BandType, r11BandADIF, r11Freq, r11Prefix, r11Distance, r11Spec,
    r11DateQSO, r11TimeQSO, r11DateQSO_Off, r11TimeQSO_Off, r11Freq_Rx, r11BandADIF_Rx, r11P150C, r11Continent
};
}

const QStringList& RecalcQSODataFields()
{
    static const QStringList f = {"Call",     "Country",   "WAZ",     "ITU",         "WWLoc",       "FlagNumer", "BandType",
                                  "BandADIF", "Freq",      "Prefix",  "Distance",    "Spec",        "DateQSO",   "TimeQSO",
                                  "DateQSO_Off", "TimeQSO_Off", "Freq_Rx", "BandADIF_Rx", "P150C", "Continent"};
    return f;
}

// Recomputes what follows from the call, day, frequency and locator. Country data comes first,
// because the distance below needs the position it finds. The transmit band is filled before its
// receive copy, or an empty band would be copied.
void RecalcQSOData(std::vector<QVariant>& v, const TCoordinate& home)
{
    TCountryData d;
    const QString country = Text(v[r11Country]).toUpper();
    // Spec marks a hand-set country, but counts only with a known main prefix. A marked QSO with
    // an unknown prefix goes to the other branch, loses the mark and gets its country from the
    // call. In this branch just P150C and Continent are filled, and only where empty.
    if (v[r11Spec].toBool() && IsCountryMainPrefix(country)) {
        // The country was set by hand: kept, its missing zone data filled.
        v[r11Country] = country;
        GetCountryDataByMainPrefix(country, d);
        if (IsEmptyValue(v[r11P150C]))
            v[r11P150C] = d.P150C;
        if (IsEmptyValue(v[r11Continent]))
            v[r11Continent] = d.Continent;
    } else {
        v[r11Spec] = false;
        d = StoreCountryOfCall(v, {r11Call, r11DateQSO, r11Country, r11P150C, r11Continent, r11WAZ, r11ITU, r11FlagNumer, r11Prefix});
    }
    const double freq = v[r11Freq].toDouble();
    // The band is derived only when none is stored, so a band that was entered wins over the
    // frequency.
    if (v[r11BandType].toDouble() == 0)
        v[r11BandType] = GetBandFromFreq(freq);
    if (IsEmptyValue(v[r11BandADIF]))
        v[r11BandADIF] = GetADIFBandFromFreq(freq);
    // Unknown (-1) when neither the locator nor a country gives a position,
    // or no home position is set.
    const QString loc = Text(v[r11WWLoc]);
    // d comes from either branch above, so a hand-set country also gives its position when the
    // locator is not valid. The stored distance is replaced in any case, with -1 too.
    v[r11Distance] = (!IsValidLocator(loc) && d.MainPref.isEmpty()) || !HomePositionSet(home)
                         ? -1.0
                         : GetDistanceToLocator(loc, d.Lat, d.Lon, home.Lat, home.Lon);
    // From here on missing end and receive values are copied from the start and transmit ones.
    // Values that are present stay.
    if (v[r11DateQSO_Off].isNull())
        v[r11DateQSO_Off] = v[r11DateQSO];
    if (v[r11TimeQSO_Off].isNull())
        v[r11TimeQSO_Off] = v[r11TimeQSO];
    if (IsEmptyValue(v[r11BandADIF_Rx]))
        v[r11BandADIF_Rx] = v[r11BandADIF];
    if (v[r11Freq_Rx].toDouble() == 0)
        v[r11Freq_Rx] = v[r11Freq];
}

namespace {
// Places in QSOTimeFields, used by both time rules and ClearEarlyQSLDates.
enum { rtDateQSO, rtTimeQSO, rtQSLR_Date, rtQSLS_Date };

// Turns QSL date numbers of 1 or less into null: 0 and 1 are cleared, 45000 stays. Both time rules
// call it first, so it also applies to a QSO that has no date to shift.
void ClearEarlyQSLDates(std::vector<QVariant>& v)
{
    for (int i : {rtQSLR_Date, rtQSLS_Date})
        if (!v[size_t(i)].isNull() && v[size_t(i)].toDouble() <= 1)
            v[size_t(i)] = QVariant();
}

// Takes floor, not truncation, so the result stays from 0 up to but not including 1 for negative
// input too: -0.25 gives 0.75.
double TimeOfDay(double t) { return t - std::floor(t); }
}  // namespace

const QStringList& QSOTimeFields()
{
    static const QStringList f = {"DateQSO", "TimeQSO", "QSLR_Date", "QSLS_Date"};
    return f;
}

// Separates day and time again before rounding: a date of 45000.75 becomes 45000, and a time of
// 1.5 becomes 0.5 and is then cut to minutes. Null values stay null.
void RoundQSOTime(std::vector<QVariant>& v)
{
    ClearEarlyQSLDates(v);
    if (!v[rtDateQSO].isNull())
        v[rtDateQSO] = std::floor(v[rtDateQSO].toDouble());
    if (!v[rtTimeQSO].isNull())
        v[rtTimeQSO] = TruncToMinutes(TimeOfDay(v[rtTimeQSO].toDouble()));
}

// Moves date and time together. A null time counts as midnight and gets a value.
void ShiftQSOTime(std::vector<QVariant>& v, double minutes)
{
    ClearEarlyQSLDates(v);
    if (v[rtDateQSO].isNull())
        return;  // no day to move from
    // In whole milliseconds, so 23:00 + 90 minutes is 00:30 exactly.
    const double t = std::floor(v[rtDateQSO].toDouble()) + TimeOfDay(v[rtTimeQSO].toDouble()) + minutes / 1440.0;
    const double ms = std::round(t * 86400000.0);
    // floor also carries backwards. Day 45000 at 00:10 with -30 minutes lies 1200000 ms before
    // that day, so day is 44999 and the rest is 85200000 ms, which is 23:40.
    const double day = std::floor(ms / 86400000.0);
    v[rtDateQSO] = day;
    v[rtTimeQSO] = (ms - day * 86400000.0) / 86400000.0;
}

namespace {
// Places in BandFreqFields, shared by the two rules that convert in opposite directions.
enum { rbBandADIF, rbFreq, rbBandType };
}

const QStringList& BandFreqFields()
{
    static const QStringList f = {"BandADIF", "Freq", "BandType"};
    return f;
}

void FreqFromADIFBand(std::vector<QVariant>& v)
{
    // A band the table does not know gives no frequency: the QSO keeps its own.
    const double f = GetBandFromADIFBand(Text(v[rbBandADIF]));
    if (f <= 0)
        return;
    // BandType holds the same number as the band's frequency, so both are set together and cannot
    // disagree.
    v[rbFreq] = f;
    v[rbBandType] = f;
}

void ADIFBandFromFreq(std::vector<QVariant>& v)
{
    // No frequency (or none near a band) gives no band: the QSO keeps its own.
    const QString band = GetBandNameFromFreq(v[rbFreq].toDouble());
    if (!band.isEmpty())
        v[rbBandADIF] = band;
}

namespace {
// Places in CorrectRDAFields. Call, DateQSO and Country are read for the lookup, and the command
// writes just State and County.
enum { rsCall, rsDateQSO, rsCountry, rsState, rsCounty };
}

const QStringList& CorrectRDAFields()
{
    static const QStringList f = {"Call", "DateQSO", "Country", "State", "County"};
    return f;
}

// With a state present, state and county are split again by the rules of the country and day.
// Without one, the state is taken from the call's country data and the county is left alone.
void CorrectStateCounty(std::vector<QVariant>& v)
{
    const QString state = Text(v[rsState]), county = Text(v[rsCounty]);
    if (!state.isEmpty()) {
        const TStateCounty split = SplitStateCountyOf(Text(v[rsCountry]), state, county, DayOf(v[rsDateQSO]), Text(v[rsCall]));
        if (split.State == state && split.County == county)
            return;
        // An empty part of the split does not erase what is stored; a part that was found replaces
        // it.
        if (!split.State.isEmpty())
            v[rsState] = split.State;
        if (!split.County.isEmpty())
            v[rsCounty] = split.County;
        return;
    }
    TCountryData d;
    GetCountryDataForCall(Text(v[rsCall]), DayOf(v[rsDateQSO]), d);
    if (!d.State.isEmpty())
        v[rsState] = d.State;
}

namespace {
// Places in InsertRDAFields.
enum { rrCall, rrState, rrCounty };
}

const QStringList& InsertRDAFields()
{
    static const QStringList f = {"Call", "State", "County"};
    return f;
}

// Works on QSOs without a county and leaves a filled one alone. An answer that is not a valid RDA
// changes nothing.
void InsertRDA(std::vector<QVariant>& v, const std::function<QString(const QString&)>& getRDA)
{
    if (!IsEmptyValue(v[rrCounty]) || !getRDA)
        return;
    const QString rda = getRDA(Text(v[rrCall]));
    if (!IsValidRDA(rda))
        return;
    // Takes two characters, skips the separator and takes two more: "MO-12" gives state "MO" and
    // county "12". A state already stored is replaced, so that both come from the same RDA.
    v[rrState] = rda.left(2);
    v[rrCounty] = rda.mid(3, 2);
}

QString RDACountryCondition(QVariantMap& params)
{
    // Builds (Country = :RDACountry0 OR Country = :RDACountry1 ...) up to number 4 and puts the
    // values in params under the same names. The caller must pass both on, or the parameters stay
    // unbound.
    static const char* const countries[] = {"UA", "UA2", "UA9", "R1FJ", "R1MV"};
    QString c;
    int i = 0;
    for (const char* country : countries) {
        const QString name = QStringLiteral("RDACountry") + QString::number(i++);
        params.insert(name, QString::fromLatin1(country));
        c += (c.isEmpty() ? QStringLiteral("(") : QStringLiteral(" OR ")) + QStringLiteral("Country = :") + name;
    }
    return c + u')';
}

namespace {
// Places in ManagerFields.
enum { rmCall, rmDateQSO, rmVia };
}

const QStringList& ManagerFields()
{
    static const QStringList f = {"Call", "DateQSO", "Via"};
    return f;
}

// The lookup gets the day of the QSO as well as the call, since a manager may hold for certain
// dates. A manager that was found replaces the stored Via, and an empty answer keeps it.
void SetManager(std::vector<QVariant>& v, const std::function<QString(const QString&, int32_t)>& findManager)
{
    if (!findManager)
        return;
    const QString manager = findManager(Text(v[rmCall]), DayOf(v[rmDateQSO]));
    if (!manager.isEmpty())
        v[rmVia] = manager;
}

namespace {
// Places in CountryFields.
enum { rcSpec, rcCall, rcDateQSO, rcCountry, rcP150C, rcWAZ, rcITU, rcPrefix, rcContinent, rcFlagNumer };
}

const QStringList& CountryFields()
{
    static const QStringList f = {"Spec", "Call", "DateQSO", "Country", "P150C", "WAZ", "ITU", "Prefix", "Continent", "FlagNumer"};
    return f;
}

// Spec is set in both cases. True makes a later RecalcQSOData keep the hand-set country, provided
// its prefix is known; false lets it resolve the call again.
void SetCountryValues(std::vector<QVariant>& v, const TChangeDataForCallValues& values)
{
    v[rcSpec] = values.Manual;
    if (values.Manual) {
        v[rcCountry] = values.Country;
        v[rcP150C] = values.P150C;
        v[rcWAZ] = values.WAZ;
        v[rcITU] = values.ITU;
        v[rcPrefix] = values.Prefix;
        v[rcContinent] = values.Continent;
        v[rcFlagNumer] = values.FlagNumer;
        return;
    }
    // Without a manual choice the country values of the dialog are ignored, and the country is
    // resolved for the row's own call and day.
    StoreCountryOfCall(v, {rcCall, rcDateQSO, rcCountry, rcP150C, rcContinent, rcWAZ, rcITU, rcFlagNumer, rcPrefix});
}

// The names serve twice, as log columns and as keys into the callbook row, so they must match the
// columns of the Calls table. Call stays first, because FillFromCallbook and FindInfoInLocalBase
// rely on place 0.
const QStringList& CallbookFields()
{
    static const QStringList f = {"Call", "Name", "QTH", "Via", "State", "County", "WWLoc"};
    return f;
}

void FillFromCallbook(std::vector<QVariant>& v, const QVariantMap& callbookRow)
{
    const QStringList& f = CallbookFields();
    // Starts at 1 to leave the call alone. A column the callbook lacks reads as empty and is
    // skipped, and a filled log field is not replaced.
    for (int i = 1; i < f.size(); ++i) {
        const QString value = callbookRow.value(f[i]).toString();
        if (IsEmptyValue(v[size_t(i)]) && !value.isEmpty())
            v[size_t(i)] = value;
    }
}

// Services 1 and 3 fill the same fields. An unknown number gives an empty list, on which
// FindInfoInInternetFor returns without running.
const QStringList& InetServiceFields(int service)
{
    static const QStringList qrzcom = {"Name", "QTH", "Via", "State", "County", "WWLoc", "EMail"};
    static const QStringList qrzru = {"Name", "QTH", "State", "County", "WWLoc"};
    static const QStringList hamqth = {"Name", "QTH", "Via", "State", "County", "WWLoc", "IOTA", "EMail"};
    static const QStringList none;
    switch (service) {
    case 0:
        return qrzcom;
    case 1:
    case 3:
        return qrzru;
    case 2:
        return hamqth;
    default:
        return none;
    }
}

// v must match fields place for place and must not contain the call, which the caller removes
// beforehand. A field name without a case gives an empty value and changes nothing.
void ApplyInetValues(std::vector<QVariant>& v, const QStringList& fields, const TManualInetResult& found, bool replaceInfo)
{
    for (int i = 0; i < fields.size(); ++i) {
        const QString& f = fields[i];
        const QString value = f == u"Name"     ? found.Name
                              : f == u"QTH"    ? found.QTH
                              : f == u"Via"    ? found.Via
                              : f == u"State"  ? found.State
                              : f == u"County" ? found.County
                              : f == u"WWLoc"  ? found.WWLoc
                              : f == u"IOTA"   ? found.IOTA
                              : f == u"EMail"  ? found.EMail
                                               : QString();
        // An empty answer does not erase a stored value, even with replaceInfo. Without
        // replaceInfo, just the empty fields are filled.
        if (!value.isEmpty() && (replaceInfo || IsEmptyValue(v[size_t(i)])))
            v[size_t(i)] = value;
    }
}

// --- Commands ------------------------------------------------------------------

TLogMaintenanceHooks& LogMaintenanceHooks()
{
    // One shared set of hooks. Several commands test a hook before use and fall back to the real
    // dialog or lookup, while the manager searches do nothing without theirs.
    static TLogMaintenanceHooks hooks;
    return hooks;
}

namespace {
TLogDataModule* ActiveModule();
TExportLogSource ExportSource(TLogDataModule& module)
{
    // Holds pointers into the module, so it is to be used while the log stays open. No sort clause
    // is set here.
    TExportLogSource source;
    source.Connection = &module.LogConnection();
    source.SelectText = module.SelectString;
    source.MainFilter = &module.Filter.MainFilter;
    return source;
}
}  // namespace

// Writes the log's own SELECT in the grid's sort order, without the filter window. Without an open
// log it returns false and creates nothing.
bool WriteADIFBackup(const QString& fileName)
{
    TLogDataModule* m = ActiveModule();
    return m && ExportQueryToADIF(fileName, m->LogConnection(), m->SelectString, QString(),
                                  m->Sort.GetSortString(GetLogFieldType, QString()), false, ADIFDestInternal);
}

void InstallLogMaintenance()
{
    // The hot-key commands of the log corrections.
    HotKeyWindows().LogMaintenanceCommand = [](int id) {
        // An id without a case is ignored, so a hot key for another command does no harm here.
        switch (id) {
        case 11: RunLogCommand11(); break;
        case 16: RunLogCommand16(); break;
        case 19: RunLogCommand19(); break;
        case 25: RunLogCommand25(); break;
        case 26: RunLogCommand26(); break;
        case 27: RunLogCommand27(); break;
        default: break;
        }
    };
    struct TItem {
        const char* Name;
        std::function<void()> Run;
    };
    // The "Find manager" and "Find RDA" passes end with what they found.
    const auto findOnModule = [](TBulkLogResult (*run)(TLogDataModule&, bool), bool onlySelected, bool rda) {
        // The log is looked up when the item is chosen, not when the menu is built. The summary is
        // left out after an error, because RunBulkLogCommand has already shown it.
        return [run, onlySelected, rda] {
            if (TLogDataModule* m = ActiveModule()) {
                const TBulkLogResult result = run(*m, onlySelected);
                if (result.Error.isEmpty())
                    MSG(BulkFindSummary(rda, onlySelected, result), rda ? QStringLiteral("Find RDA") : QStringLiteral("Find manager"),
                        MB_OK | MB_ICONINFORMATION);
            }
        };
    };
    // The names must match the items of the main menu. The internet items pass the service number
    // that FindInfoInInternet uses to index its tables.
    const TItem items[] = {
        {"ChangeCountrySelectedQSOMenu", ChangeCountrySelectedQSOMenuClick},
        {"ForCurrentManagerMenu", ForCurrentManagerMenuClick},
        {"ForAllManagerMenu", findOnModule(ForAllManager, false, false)},
        {"ForSelectedManagerMenu", findOnModule(ForAllManager, true, false)},
        {"ForAllRDAMenu", findOnModule(ForAllRDA, false, true)},
        {"ForSelectedRDAMenu", findOnModule(ForAllRDA, true, true)},
        {"FromLocalDatabaseMenu", FindLocalBaseMenuClick},
        {"FindQRZCOMMenu", [] { FindInfoInInternet(0); }},
        {"FindQRZRUMenu", [] { FindInfoInInternet(1); }},
        {"FindHamQTHMenu", [] { FindInfoInInternet(2); }},
        {"FindeQSLMenu", [] { FindInfoInInternet(3); }},
        {"PrintLogMenu", [] { PrintLabelsMenuClick(false); }},
        {"PrintQSLMenu", [] { PrintLabelsMenuClick(true); }},
        {"ShowQSLDesignMenu", ShowDesignMenuClick},
    };
    // A menu command is an operation's boundary: a failure is shown, never thrown into Qt.
    const auto guarded = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    };
    for (const TItem& item : items)
        RegisterMainMenuCommand(QString::fromLatin1(item.Name), [guarded, run = item.Run](QAction*) { guarded(run); });
    RegisterMainMenuCommand(QStringLiteral("StartGPSMenu"), [guarded](QAction* action) {
        // guarded returns after a failure too, so the item's text is then set from what GPSRunning
        // says and not from what the click intended.
        guarded(StartGPSMenuClick);
        if (action)
            action->setText(GPSRunning() ? QStringLiteral("Stop GPS") : QStringLiteral("Start GPS"));
    });
    // The label program prints the QSOs chosen in the export window (kind 1).
    LabelHooks().SelectAndExport = [](const QString& adiFile) {
        TLogDataModule* m = ActiveModule();
        return m && SelectAndExportToADIF(adiFile, true, 1, ExportSource(*m));
    };
}

namespace {

// The log must have a dataset and a name. Commands rely on this and use LogDataSet without testing
// it again.
TLogDataModule* ActiveModule()
{
    TLogDataModule* m = LogModule();
    return m && m->LogDataSet && !m->LogName().isEmpty() ? m : nullptr;
}

// Yes: selected only, No: all; false on Cancel.
bool AskSelection(bool& onlySelected)
{
    // Closing the question in some other way counts as Cancel and leaves onlySelected untouched.
    const int answer = AskOnlySelectedQSO();
    if (answer != IDYES && answer != IDNO)
        return false;
    onlySelected = answer == IDYES;
    return true;
}

TBulkLogJob Job(const QStringList& read, const QStringList& write, bool onlySelected, std::function<void(std::vector<QVariant>&)> change)
{
    TBulkLogJob job;
    job.Read = read;
    job.Write = write;
    job.OnlySelected = onlySelected;
    job.Change = std::move(change);
    return job;
}

// The list is taken by value, so the shared static field list of the caller is not altered.
QStringList Without(QStringList fields, const QStringList& readOnly)
{
    for (const QString& f : readOnly)
        fields.removeAll(f);
    return fields;
}

const QString& WorkedText()
{
    static const QString t = QStringLiteral("Worked : ");
    return t;
}

// Fits commands that take the "only selected" choice. RoundTimeToMinutes takes no such choice, so
// RunLogCommand16 calls it directly.
void RunAsked(TBulkLogResult (*run)(TLogDataModule&, bool))
{
    TLogDataModule* m = ActiveModule();
    bool onlySelected = false;
    if (m && AskSelection(onlySelected))
        run(*m, onlySelected);
}

}  // namespace

// Of the 20 fields read, 15 are written; call, locator, frequency and start time serve as input.
// The home position is read once, so the distances of one pass share the same origin.
TBulkLogResult RecalcDataForCalls(TLogDataModule& module, bool onlySelected)
{
    const TCoordinate home = MyData().HomeCoordinate;
    return RunBulkLogCommand(module,
                             Job(RecalcQSODataFields(), Without(RecalcQSODataFields(), {"Call", "WWLoc", "Freq", "DateQSO", "TimeQSO"}),
                                 onlySelected, [home](std::vector<QVariant>& v) { RecalcQSOData(v, home); }),
                             {QStringLiteral("Record "), true, true, false});
}

TBulkLogResult RoundTimeToMinutes(TLogDataModule& module)
{
    return RunBulkLogCommand(module, Job(QSOTimeFields(), QSOTimeFields(), false, RoundQSOTime), {WorkedText(), false, false, false});
}

TBulkLogResult CorrectTimeForQSOs(TLogDataModule& module, bool onlySelected, double minutes)
{
    // A shift of 0 is turned away here, or the rule would still clear early QSL dates and rewrite
    // times rounded to milliseconds.
    if (minutes == 0)
        return {};
    return RunBulkLogCommand(module,
                             Job(QSOTimeFields(), QSOTimeFields(), onlySelected, [minutes](std::vector<QVariant>& v) { ShiftQSOTime(v, minutes); }),
                             {WorkedText(), false, false, false});
}

// Writes Freq and BandType from BandADIF, which stays as it is. CorrectADIFBandFromFreq goes the
// other way, so running one after the other can replace an exact frequency with the band's number.
TBulkLogResult CorrectFreqFromADIFBand(TLogDataModule& module, bool onlySelected)
{
    return RunBulkLogCommand(module, Job(BandFreqFields(), {"Freq", "BandType"}, onlySelected, FreqFromADIFBand),
                             {WorkedText(), false, true, false});
}

TBulkLogResult CorrectADIFBandFromFreq(TLogDataModule& module, bool onlySelected)
{
    return RunBulkLogCommand(module, Job(BandFreqFields(), {"BandADIF"}, onlySelected, ADIFBandFromFreq), {WorkedText(), false, true, false});
}

TBulkLogResult CorrectRDA(TLogDataModule& module, bool onlySelected)
{
    return RunBulkLogCommand(module, Job(CorrectRDAFields(), {"State", "County"}, onlySelected, CorrectStateCounty),
                             {WorkedText(), false, true, false});
}

void RunLogCommand11() { RunAsked(RecalcDataForCalls); }

void RunLogCommand16()
{
    if (TLogDataModule* m = ActiveModule())
        RoundTimeToMinutes(*m);
}

void RunLogCommand19()
{
    // The choice of QSOs comes before the minutes, and Cancel in either dialog ends the command
    // with nothing changed. The input accepts from -1e6 to 1e6 minutes.
    TLogDataModule* m = ActiveModule();
    bool onlySelected = false;
    if (!m || !AskSelection(onlySelected))
        return;
    double minutes = 0;
    const auto& ask = LogMaintenanceHooks().AskTimeCorrection;
    const bool ok = ask ? ask(minutes)
                        : InputFloatValue(QStringLiteral("Correct Time for QSOs"), QStringLiteral("Enter correction\r\nin Minutes +/-"), 0,
                                          -1e6, 1e6, 1, 0, 0, minutes) == QDialog::Accepted;
    if (ok && minutes != 0)
        CorrectTimeForQSOs(*m, onlySelected, minutes);
}

void RunLogCommand25() { RunAsked(CorrectFreqFromADIFBand); }
void RunLogCommand26() { RunAsked(CorrectADIFBandFromFreq); }
void RunLogCommand27() { RunAsked(CorrectRDA); }

// --- Managers, RDA, country --------------------------------------------------------

QString BulkFindSummary(bool rda, bool onlySelected, const TBulkLogResult& r)
{
    const QString russia = QStringLiteral("a station of Russia (UA, UA2, UA9, R1FJ, R1MV)");
    QString text;
    // The cases are tested in this order because Total 0 also means Changed 0. Without the first
    // test, an empty choice would read as a search without success.
    if (r.Total == 0)
        text = onlySelected ? (rda ? QStringLiteral("No selected QSO with ") + russia + QLatin1Char('.') : QStringLiteral("No QSO is selected."))
                            : (rda ? QStringLiteral("The log holds no QSO with ") + russia + QLatin1Char('.') : QStringLiteral("The log holds no QSO."));
    else if (r.Changed == 0)
        text = rda ? QStringLiteral("No RDA found for the %1 QSOs: their calls are not in the RDA list of the reference database.").arg(r.Total)
                   : QStringLiteral("No QSL manager found for the %1 QSOs: the QSL-manager table holds none of their calls for their dates.").arg(r.Total);
    else
        text = (rda ? QStringLiteral("RDA found for %1 of %2 QSOs.") : QStringLiteral("QSL managers found for %1 of %2 QSOs."))
                   .arg(r.Changed)
                   .arg(r.Total);
    // Put in front of the finished text, with its own numbers: Visited 50, Total 200, Changed 7
    // gives "Stopped after 50 of 200 QSOs. RDA found for 7 of 200 QSOs."
    if (r.Broken)
        text = QStringLiteral("Stopped after %1 of %2 QSOs. ").arg(r.Visited).arg(r.Total) + text;
    return text;
}

// Sets the manager of the grid's current QSO through the dataset, not by a bulk pass, so the
// grid's own editing state is respected.
void ForCurrentManagerMenuClick()
{
    TLogDataModule* m = ActiveModule();
    const auto& find = LogMaintenanceHooks().FindQSLManager;
    if (!m || !find)
        return;
    TZrDataSet& ds = *m->LogDataSet;
    if (ds.IsEmpty()) {
        MSG(QStringLiteral("The log holds no QSO."), QStringLiteral("Find manager"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    try {
        const QString call = ds.Value(QStringLiteral("Call")).toString();
        const QString manager = find(call, DayOf(ds.Value(QStringLiteral("DateQSO"))));
        if (manager.isEmpty()) {
            MSG(QStringLiteral("No QSL manager found for ") + call + QStringLiteral(" on the day of the QSO."),
                QStringLiteral("Find manager"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        // An edit already under way is continued, so the operator's other pending changes are
        // posted together with the manager.
        if (ds.State() != TDataSetState::dsEdit && ds.State() != TDataSetState::dsInsert)
            ds.Edit();
        ds.SetValue(QStringLiteral("Via"), manager);
        ds.Post();
    } catch (const std::exception& e) {
        // A post that failed leaves the record in edit mode. It is cancelled so that the grid does
        // not stay on a record it cannot save.
        if (ds.State() == TDataSetState::dsEdit)
            ds.Cancel();
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

TBulkLogResult ForAllManager(TLogDataModule& module, bool onlySelected)
{
    // The hooks are copied, so the rule owns its lookup for the length of the pass. ManagerRun,
    // when set, is told true before the pass and false after it, and the two calls must stay
    // paired around it.
    const auto find = LogMaintenanceHooks().FindQSLManager;
    if (!find)
        return {};
    const auto run = LogMaintenanceHooks().ManagerRun;
    if (run)
        run(true);
    TBulkLogResult result = RunBulkLogCommand(
        module, Job(ManagerFields(), {"Via"}, onlySelected, [find](std::vector<QVariant>& v) { SetManager(v, find); }),
        {QStringLiteral("Search managers"), false, false, true});
    if (run)
        run(false);
    return result;
}

TBulkLogResult ForAllRDA(TLogDataModule& module, bool onlySelected)
{
    // The hook wins over the reference database. Without an open database the fallback gives an
    // empty RDA, which InsertRDA refuses, so the rows stay as they were.
    std::function<QString(const QString&)> getRDA = LogMaintenanceHooks().GetRDA;
    if (!getRDA)
        getRDA = [](const QString& call) { return DataBaseModule ? DataBaseModule->GetRDA(call) : QString(); };
    TBulkLogJob job = Job(InsertRDAFields(), {"State", "County"}, onlySelected, [getRDA](std::vector<QVariant>& v) { InsertRDA(v, getRDA); });
    // Limits the pass to the Russian prefixes, so Total and the summary count just those QSOs.
    job.Condition = RDACountryCondition(job.Params);
    job.SkipFailedWrites = true;  // a refused row is left and the pass goes on
    return RunBulkLogCommand(module, std::move(job), {QStringLiteral("Insert RDA : "), false, false, true});
}

TBulkLogResult ChangeCountrySelectedQSO(TLogDataModule& module, const TChangeDataForCallValues& values)
{
    // Copied for the rule, so the pass does not depend on the caller's values. The true passed to
    // Job limits the change to selected QSOs.
    const TChangeDataForCallValues kept = values;
    return RunBulkLogCommand(module,
                             Job(CountryFields(), Without(CountryFields(), {"Call", "DateQSO"}), true,
                                 [kept](std::vector<QVariant>& v) { SetCountryValues(v, kept); }),
                             {QStringLiteral("Convert record : "), false, true, false});
}

void ChangeCountrySelectedQSOMenuClick()
{
    TLogDataModule* m = ActiveModule();
    if (!m)
        return;
    const auto& show = LogMaintenanceHooks().ShowChangeDataForCallDialog;
    bool ok = false;
    if (show) {
        ok = show();
    } else {
        TChangeDataForCallForm form(*m);
        ok = form.exec() == QDialog::Accepted;
    }
    // The values are fetched after the dialog was accepted, from where it left them. A hook that
    // replaces the dialog must therefore set them in the same place.
    if (ok)
        ChangeCountrySelectedQSO(*m, ChangeDataForCallValues());
}

// --- Callbook and internet fills ---------------------------------------------------------

namespace {

// Lets the operator choose QSOs and returns the choice as a condition with its named parameters.
// The two belong together, and the caller has to put both into the job.
bool SelectQSOs(TLogDataModule& module, const QString& caption, QString& condition, QVariantMap& params)
{
    const auto& select = LogMaintenanceHooks().SelectQSOs;
    if (select)
        return select(caption, condition, params);
    TExportForm form(ExportSource(module));
    form.setWindowTitle(caption);
    if (form.exec() != QDialog::Accepted)
        return false;
    // A log filter of the operator's SQL stands there as the keys it gave.
    const TExportCondition& c = form.Condition();
    condition = c.Condition;
    for (const TZrParam& p : c.Params)
        params.insert(p.Name, p.Value);
    return true;
}

}  // namespace

// Fills empty fields from a callbook database. A missing file or one that cannot be queried is
// returned in Error before the log is touched, and no message is shown here.
TBulkLogResult FindInfoInLocalBase(TLogDataModule& module, const QString& callbookFile, const QString& condition, const QVariantMap& params)
{
    TBulkLogResult failed;
    if (!QFileInfo::exists(callbookFile)) {
        failed.Error = QStringLiteral("File not found: ") + callbookFile;
        return failed;
    }
    // Connection and query are shared pointers because the rule is a std::function, which must be
    // copyable. The query refers to the connection, so the connection has to outlive it.
    auto callbook = std::make_shared<TZrConnection>();
    std::shared_ptr<TSqliteStatement> query;
    try {
        callbook->Open(callbookFile);
        // A file without the Calls table, or not a database at all, fails here.
        query = std::make_shared<TSqliteStatement>(callbook->Handle(),
                                                   callbook->Translate(QStringLiteral("SELECT * FROM Calls WHERE Call = :Call")));
    } catch (const std::exception& e) {
        failed.Error = QString::fromUtf8(e.what());
        return failed;
    }
    // Shared between the rule, which stores the call it works on, and the progress text, which
    // reads it. The rule runs before the step, so the wait form shows the call just handled.
    auto call = std::make_shared<QString>();
    TBulkLogJob job = Job(CallbookFields(), Without(CallbookFields(), {"Call"}), false, [query, call](std::vector<QVariant>& v) {
        *call = v[0].toString();
        // The one prepared query serves for the whole pass and has to be reset before it takes a
        // new call. A call that is not found leaves the row unchanged.
        query->Reset();
        query->Bind(QStringLiteral("Call"), v[0].toString());
        if (!query->Step())
            return;
        // The row is copied into a map by column name, so the order of columns in the callbook
        // does not matter. The query is then reset so that it holds no read open.
        QVariantMap row;
        for (int i = 0; i < query->ColumnCount(); ++i)
            row.insert(query->ColumnName(i), query->Value(i));
        query->Reset();
        FillFromCallbook(v, row);
    });
    job.Condition = condition;
    job.Params = params;
    TBulkLogResult result =
        RunBulkLogCommand(module, std::move(job), {QStringLiteral("Finding info for "), false, false, true, [call] { return *call; }});
    query.reset();  // finalised before its connection closes
    return result;
}

void FindLocalBaseMenuClick()
{
    TLogDataModule* m = ActiveModule();
    QString condition;
    QVariantMap params;
    if (!m || !SelectQSOs(*m, QStringLiteral("Options:"), condition, params))
        return;
    const QString file = StationHooks().DataFolder ? StationHooks().DataFolder() + QStringLiteral("DATA/CallBook.mdb") : QString();
    const TBulkLogResult r = FindInfoInLocalBase(*m, file, condition, params);
    // A callbook that could not be opened comes back with zero counts and has not been shown yet.
    // An error after rows were counted was already shown by RunBulkLogCommand.
    if (!r.Error.isEmpty() && r.Visited == 0 && r.Total == 0)
        MSG(r.Error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

// Asks lookUp for each call of the choice and stores what it found. An unknown service or a
// missing lookup returns an empty result before the wait form appears.
TBulkLogResult FindInfoInInternetFor(TLogDataModule& module, int service, const QString& condition, const QVariantMap& params, bool replaceInfo,
                                     const std::function<bool(const QString&, TManualInetResult&)>& lookUp)
{
    const QStringList fields = InetServiceFields(service);
    if (fields.isEmpty() || !lookUp)
        return {};
    QStringList read = fields;
    // The call is read at place 0 but is not among the written fields, so it cannot be changed by
    // an answer.
    read.prepend(QStringLiteral("Call"));
    auto call = std::make_shared<QString>();
    TBulkLogJob job = Job(read, fields, false, [fields, replaceInfo, lookUp, call](std::vector<QVariant>& v) {
        *call = v[0].toString();
        TManualInetResult found;
        if (!lookUp(v[0].toString(), found))
            return;
        // ApplyInetValues expects values in step with fields, so the call is cut off first and the
        // result is copied back one place further on.
        std::vector<QVariant> values(v.begin() + 1, v.end());
        ApplyInetValues(values, fields, found, replaceInfo);
        std::copy(values.begin(), values.end(), v.begin() + 1);
    });
    job.Condition = condition;
    job.Params = params;
    return RunBulkLogCommand(module, std::move(job), {QStringLiteral("Finding info for "), false, false, true, [call] { return *call; }});
}

// The service number, 0 to 3, indexes captions, sections and lookUps alike, so the three tables
// must keep one order. A number outside that range is refused before it is used.
void FindInfoInInternet(int service)
{
    static const char* const captions[] = {"QRZ.COM Option", "QRZ.RU Option", "HamQTH Option", "eQSL Option"};
    static const char* const sections[] = {"QRZCOM", "QRZRU", "HamQTH", ""};
    if (service < 0 || service > 3)
        return;
    TLogDataModule* m = ActiveModule();
    QString condition;
    QVariantMap params;
    if (!m || !SelectQSOs(*m, QString::fromLatin1(captions[service]), condition, params))
        return;
    QString login, password;
    // Service 3 works without a login, so its entry in sections is not read. For the others a
    // missing login or password ends the command before a lookup is made.
    if (service != 3) {
        GetServiceLoginPassword(QString::fromLatin1(sections[service]), login, password);
        if (login.isEmpty() || password.isEmpty()) {
            MSG(QStringLiteral("Error in Login or Password!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            return;
        }
    }
    TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    const bool replaceInfo = ini && ini->ReadBool(QStringLiteral("CallBook"), QStringLiteral("ReplaceInfo"), false);
    const TManualEntryHooks& h = ManualEntryHooks();
    // Points at the hooks in service order. A service without a hook leaves lookUp empty, and
    // FindInfoInInternetFor then returns without a pass.
    const TManualEntryHooks::TInetSearch* lookUps[] = {&h.QRZCOMSearch, &h.QRZRUSearch, &h.HamQTHSearch, &h.eQSLSearch};
    const TManualEntryHooks::TInetSearch& search = *lookUps[service];
    std::function<bool(const QString&, TManualInetResult&)> lookUp;
    // The lambda refers to the hook itself and not to a copy, so the hook must not be replaced
    // while the pass runs. Login and password are copied into it.
    if (search)
        lookUp = [&search, login, password](const QString& call, TManualInetResult& result) {
            return search(call, login, password, result);
        };
    FindInfoInInternetFor(*m, service, condition, params, replaceInfo, lookUp);
}
