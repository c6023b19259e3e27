#pragma once
// What the filter targets share: a real log (support/FuzzLog.h) filled
// with awkward values, with a table "Secret" beside it that no filter may
// read, and the filter window's state applied as "Set filter" applies it,
// with the oracle: nothing the filter runs reads another table than the
// log, writes, attaches or changes a setting of the connection; the trial
// keeps to its time bound; and the view's kept keys (with its in-memory
// groups) are the rows the plain SQL of the filter selects.
#include "fuzz/support/FuzzLog.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/grid/FindFilter.h"
#include "Utils/db/SqlFilterGuard.h"
#include "Utils/db/SqliteStatement.h"
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <algorithm>
#include <set>

namespace fuzzfilter {

constexpr int64_t TrialBoundMs = 500;

// Everything the database holds: its schema and the rows of its tables.
inline QByteArray Content(TZrConnection& c)
{
    QByteArray all;
    for (const QString& sql : {QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"),
                               QStringLiteral("SELECT * FROM Main ORDER BY KeyField"), QStringLiteral("SELECT * FROM Secret")}) {
        TSqliteStatement q(c.Handle(), sql);
        while (q.Step())
            for (int i = 0; i < q.ColumnCount(); ++i)
                all += q.Value(i).toString().toUtf8() + '\x1f';
    }
    return QCryptographicHash::hash(all, QCryptographicHash::Sha1);
}

// What a statement may do: read the log table (and SQLite's own tables),
// call functions, recurse. Anything else is recorded.
struct TAudit {
    QStringList Faults;
    static int Authorize(void* self, int action, const char* a, const char*, const char*, const char*)
    {
        auto* audit = static_cast<TAudit*>(self);
        const QString what = QString::fromUtf8(a ? a : "");
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (what.compare(QStringLiteral("Main"), Qt::CaseInsensitive) != 0 && !what.startsWith(QStringLiteral("sqlite_")) &&
                what != QStringLiteral("json_each") && what != QStringLiteral("json_tree"))
                audit->Faults << QStringLiteral("reads table ") + what;
            return SQLITE_OK;
        default:
            audit->Faults << QStringLiteral("action %1 on %2").arg(action).arg(what);
            return SQLITE_OK;
        }
    }
};

// The rows the filter's plain SQL selects; false when it fails or runs past the bound.
inline bool PlainKeys(TZrConnection& c, const TFilterData& filter, std::set<int64_t>& keys, TAudit& audit)
{
    sqlite3* db = c.Handle();
    const QString sql = c.Translate(QStringLiteral("SELECT KeyField FROM Main WHERE ") + filter.FilterStr);
    std::unique_ptr<TSqliteStatement> q;
    try {
        const TSqliteAuthorizer audited(db, &TAudit::Authorize, &audit);
        q = std::make_unique<TSqliteStatement>(db, sql);
    } catch (const std::exception&) {
        return false;
    }
    for (const TFilterParamData& p : filter.Params)
        q->Bind(p.Name, TypedParamValue(p.DataType, p.Value));
    TSqlRunBound bound;
    bound.TimeLimitMs = TrialBoundMs;
    TSqliteRunGuard guard(db, bound);
    for (;;) {
        const int rc = q->StepCode();
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            return false;
        keys.insert(q->Value(0).toLongLong());
    }
}

}  // namespace fuzzfilter

inline TFuzzLog& FuzzFilterLog()
{
    static TFuzzLog& log = [] () -> TFuzzLog& {
        TFuzzLog& l = FuzzLog();
        l.C().Execute(QStringLiteral("CREATE TABLE Secret (Word TEXT)"));
        l.C().Execute(QStringLiteral("INSERT INTO Secret (Word) VALUES ('hidden')"));
        const QString nul = QString(QChar(0));
        const struct {
            QString Call, Band, Mode, Name;
            QVariant Date, Waz, Freq;
        } rows[] = {
            {QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"), QStringLiteral("Hans"), 45000.0, 14, 14.025},
            {QStringLiteral("dl1abc"), QStringLiteral("20M"), QStringLiteral("CW"), QString(), 45001.0, 14, 14.030},
            {QStringLiteral("K1A") + nul + QStringLiteral("BC"), QStringLiteral("40M"), QStringLiteral("SSB"), QStringLiteral(""), 45002.0, 5, 7.1},
            {QStringLiteral("K1A") + nul + QStringLiteral("BD"), QStringLiteral("40M"), QStringLiteral("SSB"), QStringLiteral("x"), 45003.0, 5, 7.2},
            {QStringLiteral("k1a") + nul + QStringLiteral("BE"), QStringLiteral("40m"), QStringLiteral("ssb"), QString(), 45004.0, QVariant(), 7.3},
            {QStringLiteral("UA3\u0410\u0411\u0412"), QStringLiteral("80M"), QStringLiteral("FT8"), QStringLiteral("\u0418\u0432\u0430\u043d"), 45005.5, 16, 3.573},
            {QStringLiteral("JA1XYZ"), QStringLiteral("15M"), QStringLiteral("RTTY"), QStringLiteral("\U0001F600"), -1.0, 25, 21.08},
            {QStringLiteral("W1AW/P"), QString(), QString(), QString(), QVariant(), 2147483647, QVariant()},
            {QString(), QStringLiteral("2M"), QStringLiteral("FM"), QStringLiteral("' OR 1=1 --"), 2958465.0, -1, 145.5},
            {QStringLiteral("OH2BH"), QStringLiteral("20M"), QStringLiteral("CW"), QStringLiteral("Martti"), 45000.0, 15, 14.025},
        };
        for (int copy = 0; copy < 3; ++copy)
            for (const auto& r : rows)
                l.Insert({{QStringLiteral("Call"), r.Call}, {QStringLiteral("BandADIF"), r.Band}, {QStringLiteral("Mode"), r.Mode},
                          {QStringLiteral("Name"), r.Name}, {QStringLiteral("DateQSO"), r.Date}, {QStringLiteral("WAZ"), r.Waz},
                          {QStringLiteral("Freq"), r.Freq}, {QStringLiteral("TimeQSO"), 0.25 + copy * 0.1}});
        return l;
    }();
    return log;
}

// "Set filter" with the window's `state`, on the filter log, checked.
inline void FuzzApplyFilter(const TFindFilterState& state)
{
    TFuzzLog& log = FuzzFilterLog();
    TZrConnection check;
    check.Open(log.Path);
    const QByteArray before = fuzzfilter::Content(check);
    const TFindFilterResult r = BuildFindFilter(state, QStringLiteral("Main"), FuzzInit() + QStringLiteral("NoUserDataBase.mdb"),
                                                [&](const QString& where, QString& error) {
                                                    return CheckCustomWhere(check, QStringLiteral("Main"), where, error);
                                                });
    QString error = r.Error;
    if (error.isEmpty())
        CheckFilterCompiles(check, QStringLiteral("Main"), r.Filter, error);
    if (!error.isEmpty() || r.Filter.FilterStr.trimmed().isEmpty())
        return;

    // The filter that passed the checks: what it does, as SQLite's planner sees it.
    fuzzfilter::TAudit audit;
    std::set<int64_t> plain;
    const bool plainRan = fuzzfilter::PlainKeys(check, r.Filter, plain, audit);
    FUZZ_CHECK_MSG(audit.Faults.isEmpty(), audit.Faults.join(QStringLiteral("; ")) + QStringLiteral("\n  filter: ") + r.Filter.FilterStr);

    TSqlRunBound bound;
    bound.TimeLimitMs = fuzzfilter::TrialBoundMs;
    QElapsedTimer clock;
    clock.start();
    const bool tried = TryFilterRun(check, QStringLiteral("Main"), r.Filter, bound, error);
    FUZZ_CHECK_MSG(clock.elapsed() < fuzzfilter::TrialBoundMs + 1000, QStringLiteral("%1 ms: ").arg(clock.elapsed()) + r.Filter.FilterStr);
    FUZZ_CHECK(fuzzfilter::Content(check) == before);
    if (!tried || !plainRan)
        return;

    // The view on the filter: its kept keys and in-memory groups.
    TLogDataModule& module = *log.Module;
    module.Filter.MainFilter = r.Filter;
    module.LogDataSetOpenAndSort(false);
    if (module.FilterFailure().isEmpty()) {
        std::set<int64_t> view;
        TZrDataSet& set = *module.LogDataSet;
        for (set.First(); !set.Eof(); set.Next())
            view.insert(set.GetBookmark().toLongLong());
        QStringList a, b;
        for (int64_t k : plain)
            a << QString::number(k);
        for (int64_t k : view)
            b << QString::number(k);
        FUZZ_CHECK_MSG(view == plain, QStringLiteral("plain SQL %1, view %2\n  filter: %3").arg(a.join(u','), b.join(u','), r.Filter.FilterStr));
    }
    module.Filter.ClearMainFilter();
    module.LogDataSetOpenAndSort(false);
    FUZZ_CHECK(fuzzfilter::Content(check) == before);
}
