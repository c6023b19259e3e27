/*
 * Rebuilds the worked and confirmed stores from log rows and ties them to the log's load and save
 * hooks. A full rebuild reads a log once, feeds its rows to fresh stores, and swaps these into the
 * live ones at the end, marked incomplete after a cancel or failure. Single keys are re-derived
 * through the same row reader. Requests made between the before and after steps are queued and run
 * together in the after step. The module pointer, step flag and queue have no lock, so the steps
 * must stay on the main thread.
 */
#include "StatisticRebuild.h"
#include "Utils/station/ProgramServices.h"
#include "CallStatus.h"
#include "LogDataModule.h"
#include "LogHooks.h"
#include "Utils/db/SqliteStatement.h"
#include "QSORecordOps.h"
#include "Statistic.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

std::atomic<bool> GDownloadInProgress{false};

// Texts that repeat from row to row (bands, modes, countries) made into
// QStrings once, with whether the country tables know them.
struct TStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct TCachedText {
    QString Text;
    bool Known = false;
};
class TTextCache {
public:
    explicit TTextCache(std::function<bool(const QString&)> known = {}) : FKnown(std::move(known)) {}
    // The text is converted and checked once, when it is first met; later calls return the stored
    // entry. The reference stays valid as further texts are added, because unordered_map does not
    // move its elements on a rehash.
    const TCachedText& Get(std::string_view bytes)
    {
        auto it = FMap.find(bytes);
        if (it == FMap.end()) {
            TCachedText t;
            t.Text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            // Empty text, which is also what a NULL column gives, counts as unknown, so callers
            // skip it. Without a check function any other text is known.
            t.Known = !t.Text.isEmpty() && (!FKnown || FKnown(t.Text));
            it = FMap.emplace(std::string(bytes), std::move(t)).first;
        }
        return it->second;
    }

private:
    std::function<bool(const QString&)> FKnown;
    std::unordered_map<std::string, TCachedText, TStringHash, std::equal_to<>> FMap;
};

// The view points into the statement's current row and is good only until the next Step; text that
// must outlive the row has to be copied.
std::string_view ColumnText(const TSqliteStatement& st, int column)
{
    const auto* p = reinterpret_cast<const char*>(st.Utf8(column));
    return p ? std::string_view(p, size_t(st.Bytes(column))) : std::string_view();
}

// The condition the store's period puts on DateQSO, as the query would.
bool InPeriod(const TDatePeriod& period, const TSqliteStatement& st, int column)
{
    if (!period.UseFrom() && !period.UseTo())
        return true;
    // A comparison with NULL is not true in SQL, so an undated row is out as soon as a bound is
    // set.
    if (st.ColumnType(column) == SQLITE_NULL)
        return false;
    const double d = st.Double(column);
    // Bounds in reverse order do not give an empty range: the upper one is ignored. With from 100
    // and to 50, `both` is false, the next test applies from alone, and a date of 120 is inside.
    const bool both = period.UseFrom() && period.UseTo() && period.ToDate() >= period.FromDate();
    if (both)
        return d >= period.FromDate() && d <= period.ToDate();
    if (period.UseFrom())
        return d >= period.FromDate();
    return d <= period.ToDate();
}

struct TTarget {
    TStatistic* Fresh = nullptr;
    bool Cancelled = false;
};

// One pass over a log's rows, feeding every target. `where` (with its
// parameters) narrows the rows. False when cancelled.
bool FeedLog(TZrConnection& connection, const QString& log, const QString& where, const QVariantMap& params,
             const std::vector<TTarget*>& targets, const std::function<bool(const QString&, int64_t, int64_t)>& cancel)
{
    const bool anyCountry = std::any_of(targets.begin(), targets.end(), [](TTarget* t) { return t->Fresh->ID == 1; });
    const QStringList cfmFields = anyCountry ? CountedReceivedQSLFields() : QStringList();
    // The column order is fixed by the reads below: 0 call, 1 country, 2 P150C, 3 band, 4 mode, 5
    // date, and from 6 on the confirmation fields, which are selected only when a country store is
    // fed.
    QString jet = QStringLiteral("SELECT Call, Country, P150C, BandADIF, Mode, DateQSO");
    for (const QString& f : cfmFields)
        jet += QStringLiteral(", ") + f;
    jet += QStringLiteral(" FROM ") + BracketJetName(log) + where;
    TSqliteStatement st(connection.Handle(), connection.Translate(jet));
    st.Bind(params);
    const TSqliteStatement& h = st;
    const bool p150c = StatisticP150C();
    TTextCache bands, modes;
    TTextCache countries([](const QString& c) {
        TCountryData d;
        GetCountryDataByMainPrefix(c, d);
        return !d.MainPref.isEmpty();
    });
    TTextCache p150cs([](const QString& c) {
        TCountryData d;
        GetCountryDataByP150C(c, d);
        return !d.MainPref.isEmpty();
    });
    QString text = QStringLiteral("Calculate ") + targets.front()->Fresh->IDStr + QStringLiteral(" statistic: ");
    int64_t rows = -1;
    if (cancel)
        rows = connection.ExecuteScalar(QStringLiteral("SELECT count(*) FROM ") + BracketJetName(log) + where, params).toLongLong();
    int64_t row = 0;
    while (st.Step()) {
        // `row` advances only when there is a callback, which is then asked at rows 1, 4096, 8192
        // and so on. Rows already added stay in the targets, which are marked as cut short.
        if (cancel && (++row == 1 || (row & 4095) == 0) && cancel(text, row, rows)) {
            for (TTarget* t : targets)
                t->Cancelled = true;
            return false;
        }
        const TCachedText& band = bands.Get(ColumnText(h, 3));
        const TCachedText& mode = modes.Get(ColumnText(h, 4));
        if (!band.Known || !mode.Known)
            continue;
        for (TTarget* t : targets) {
            if (!InPeriod(t->Fresh->DatePeriod, h, 5))
                continue;
            if (t->Fresh->ID == 1) {
                const TCachedText& key = p150c ? p150cs.Get(ColumnText(h, 2)) : countries.Get(ColumnText(h, 1));
                if (!key.Known)
                    continue;
                bool cfm = false;
                for (int i = 0; i < cfmFields.size() && !cfm; ++i)
                    cfm = h.Int(6 + i) != 0;
                // The date of -1 makes Add skip its own period check, which InPeriod has already
                // made for this row.
                t->Fresh->Add(key.Text, band.Text, mode.Text, cfm, -1);
            } else {
                const std::string_view call = ColumnText(h, 0);
                if (!call.empty())
                    t->Fresh->Add(QString::fromUtf8(call.data(), qsizetype(call.size())), band.Text, mode.Text, false, -1);
            }
        }
    }
    return true;
}

// The rebuild steps' state on the main thread.
TLogDataModule* GModule = nullptr;
bool GInSteps = false;
std::vector<TStatistic*> GPending;

void RebuildNow(const std::vector<TStatistic*>& stores)
{
    if (!GModule || stores.empty())
        return;
    std::vector<TStatisticRebuildJob> jobs;
    for (TStatistic* s : stores)
        jobs.push_back({s, StatisticLogs(*s, GModule->LogName())});
    try {
        std::function<bool(const QString&, int64_t, int64_t)> cancel;
        // The hook answers true to go on while RebuildStatistics expects true to stop, hence the
        // negation. Without a hook `cancel` stays empty.
        if (auto progress = StatisticRebuildHooks().Progress)
            cancel = [progress](const QString& text, int64_t row, int64_t rows) { return !progress(text, row, rows); };
        RebuildStatistics(GModule->LogConnection(), jobs, cancel);
    } catch (const std::exception& e) {
        if (auto close = StatisticRebuildHooks().CloseProgress)
            close();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR, false);
        return;
    }
    if (auto close = StatisticRebuildHooks().CloseProgress)
        close();
}

}  // namespace

TStatisticRebuildHooks& StatisticRebuildHooks()
{
    static TStatisticRebuildHooks hooks;
    return hooks;
}

void SetStatisticDownloadInProgress(bool value) { GDownloadInProgress = value; }
bool StatisticDownloadInProgress() { return GDownloadInProgress.load(); }

bool RebuildStatistics(TZrConnection& connection, const std::vector<TStatisticRebuildJob>& jobs,
                       const std::function<bool(const QString&, int64_t, int64_t)>& cancel)
{
    std::vector<std::unique_ptr<TStatistic>> fresh;
    // Sized once and not grown afterwards, because the feed lists below hold pointers to its
    // elements.
    std::vector<TTarget> targets(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        fresh.push_back(jobs[i].Store->NewEmptyLike());
        targets[i].Fresh = fresh.back().get();
    }
    // The logs in the order they first appear; each read once for all the
    // jobs that cover it.
    QStringList logs;
    // With logs A, B for one job and b, C for another the list is A, B, C, and B feeds both jobs.
    for (const TStatisticRebuildJob& j : jobs)
        for (const QString& l : j.Logs)
            if (!logs.contains(l, Qt::CaseInsensitive))
                logs << l;
    bool failed = false;
    QString failure;
    for (const QString& log : logs) {
        std::vector<TTarget*> feed;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].Logs.contains(log, Qt::CaseInsensitive))
                feed.push_back(&targets[i]);
        try {
            // The result is not needed: a cancel is recorded in the targets. It ends this log
            // alone, and the next one is still read, but a target once marked stays incomplete.
            FeedLog(connection, log, {}, {}, feed, cancel);
        } catch (const std::exception& e) {
            // An error stops the whole pass, and `failed` then marks even the jobs that do not
            // cover this log as incomplete, since logs of theirs may not have been read.
            failed = true;
            failure = ExceptionMessage(e);
            for (TTarget* t : feed)
                t->Cancelled = true;
            break;
        }
    }
    bool complete = true;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const bool done = !targets[i].Cancelled && !failed;
        // The mark is set before the swap because SwapContents carries it over with the contents.
        fresh[i]->SetComplete(done);
        complete = complete && done;
        jobs[i].Store->SwapContents(*fresh[i]);
    }
    // Thrown only now, so that the live stores have already received their partial contents and
    // the incomplete mark.
    if (failed)
        throw EZrException(failure);
    return complete;
}

void RederiveStatisticKey(TZrConnection& connection, const QStringList& logs, TStatistic& store, const QString& key)
{
    if (key.isEmpty())
        return;
    // The rows are gathered aside and put in place by the last line, so an exception from a query
    // leaves the store's old entries untouched.
    auto fresh = store.NewEmptyLike();
    TTarget target{fresh.get()};
    QString where;
    QVariantMap params;
    if (store.ID == 1) {
        QString country = key;
        // The rows are looked up by country even for a P150C key. FeedLog still files them under
        // their own P150C codes, so `fresh` may hold neighbouring keys; ReplaceKey takes over just
        // the wanted one.
        if (StatisticP150C()) {
            TCountryData d;
            GetCountryDataByP150C(key, d);
            country = d.MainPref;
        }
        where = QStringLiteral(" WHERE Country = :K");
        params.insert(QStringLiteral("K"), country);
    } else {
        where = QStringLiteral(" WHERE Call = :K");
        params.insert(QStringLiteral("K"), key);
    }
    // A P150C code without a country gives an empty value: no log is read, `fresh` stays empty and
    // ReplaceKey removes the key.
    if (!params.value(QStringLiteral("K")).toString().isEmpty())
        for (const QString& log : logs)
            FeedLog(connection, log, where, params, {&target}, {});
    store.ReplaceKey(key, *fresh);
}

void ReadStatisticKeysOfRows(TZrConnection& connection, const QString& table, const QString& condition, QStringList& countryKeys,
                             QStringList& calls)
{
    // One pass over the rows of the condition for both columns: a DISTINCT
    // of each would walk that column's index and read the table row of
    // every QSO at random. Keys compare as the text columns do, without
    // ASCII case; the first spelling met is kept.
    countryKeys.clear();
    calls.clear();
    const QString countryField = StatisticP150C() ? QStringLiteral("P150C") : QStringLiteral("Country");
    TSqliteStatement q(connection.Handle(), connection.Translate(QStringLiteral("SELECT ") + countryField + QStringLiteral(", Call FROM ") +
                                                                 BracketJetName(table) + QStringLiteral(" WHERE ") + condition));
    std::unordered_set<std::string> seen[2];
    QStringList* lists[2] = {&countryKeys, &calls};
    std::string folded;
    while (q.Step())
        for (int column = 0; column < 2; ++column) {
            const unsigned char* text = q.Utf8(column);
            const int bytes = text ? q.Bytes(column) : 0;
            if (bytes == 0)
                continue;
            // The folded copy serves comparison only: ab1 and AB1 both fold to AB1, so the second
            // is not listed, while the list keeps the bytes as first read.
            folded.assign(reinterpret_cast<const char*>(text), size_t(bytes));
            for (char& c : folded)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 32);
            if (seen[column].insert(folded).second)
                *lists[column] << QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
        }
    for (QStringList* list : lists)
        std::sort(list->begin(), list->end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

QStringList StatisticLogs(const TStatistic& store, const QString& activeLog)
{
    QStringList list;
    ReadSelectedLogsList(store.IDStr + QStringLiteral("Logs"), list);
    if (list.isEmpty() && !activeLog.isEmpty())
        list << activeLog;
    return list;
}

void BeforeRecalculateStatistic()
{
    // A second call inside the steps must not clear requests that are already queued.
    if (GInSteps)
        return;
    GInSteps = true;
    GPending.clear();
    if (const auto& pause = ProgramServices().SetShowSpotOnWindows)
        pause(false);
}

void OnRecalculateStatistic(TStatistic* statistic)
{
    if (!statistic || StatisticDownloadInProgress())
        return;
    // Outside the steps there is no later call to wait for, so the store is rebuilt at once,
    // without pausing the spot windows.
    if (!GInSteps) {
        RebuildNow({statistic});
        return;
    }
    if (std::find(GPending.begin(), GPending.end(), statistic) == GPending.end())
        GPending.push_back(statistic);
}

void AfterRecalculateStatistic()
{
    if (!GInSteps)
        return;
    const std::vector<TStatistic*> pending = std::move(GPending);
    GPending.clear();
    RebuildNow(pending);  // both stores in one pass over each log
    // Reached after a failed rebuild too, as RebuildNow catches the error; otherwise the spot
    // windows would stay paused.
    GInSteps = false;
    const TStatisticRebuildHooks& h = StatisticRebuildHooks();
    if (const auto& resume = ProgramServices().SetShowSpotOnWindows)
        resume(true);
    if (h.RecalcColorForSpots)
        h.RecalcColorForSpots();
    if (h.RecalculateStateCountyStatistic)
        h.RecalculateStateCountyStatistic();
}

namespace {

// A store whose stored stream could not be read aside: rebuilt, unless a
// rebuild or another log's read has filled it since.
void RebuildAfterFailedRead(const QString& name)
{
    // Looked up again by name because this runs later from the event loop. Complete waits for a
    // read in progress, and a store that is complete or holds keys is left alone.
    TStatistic* s = StatisticByName(name);
    if (!s || !GModule || s->Complete() || !s->IsEmpty())
        return;
    BeforeRecalculateStatistic();
    OnRecalculateStatistic(s);
    AfterRecalculateStatistic();
}

}  // namespace

void InstallWorkedStatisticHooks(TLogDataModule* module)
{
    GModule = module;
    TLogHooks& h = LogHooks();
    if (!module) {
        h.BeforeRecalculateStatistic = nullptr;
        h.AfterRecalculateStatistic = nullptr;
        h.LoadStatistic = nullptr;
        h.SaveStatistic = nullptr;
        h.RecalculateStatistic = nullptr;
        return;
    }
    h.BeforeRecalculateStatistic = [] { BeforeRecalculateStatistic(); };
    h.AfterRecalculateStatistic = [] { AfterRecalculateStatistic(); };
    h.LoadStatistic = [](const QString& name, const QByteArray& stream) {
        TStatistic* s = StatisticByName(name);
        if (!s)
            return true;
        if (stream.isEmpty()) {
            s->Clear();
            return true;
        }
        if (!TStatistic::HasStreamHeader(stream)) {
            s->Clear();
            return false;
        }
        // Read on a worker while the start-up goes on: every user of the
        // store waits for the read. A stream that turns out unreadable or
        // empty leaves the store empty and incomplete, and is rebuilt from
        // the log on the main thread as soon as it is free.
        s->LoadFromStreamAside(stream, [name] {
            // This runs on the worker, which must not use the store, so the rebuild is posted to
            // the application's thread. Without an application object nothing is posted.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [name] { RebuildAfterFailedRead(name); }, Qt::QueuedConnection);
        });
        return true;
    };
    h.SaveStatistic = [](const QString& name) {
        QByteArray bytes;
        if (TStatistic* s = StatisticByName(name)) {
            // An incomplete store (cancelled or failed rebuild) leaves an
            // empty row, which the next open rebuilds.
            if (s->Complete())
                s->SaveToStream(bytes);
            s->Clear();
        }
        return bytes;
    };
    h.RecalculateStatistic = [](const QString& name) { OnRecalculateStatistic(StatisticByName(name)); };
}
