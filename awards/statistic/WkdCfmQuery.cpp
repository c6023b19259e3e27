#include "WkdCfmQuery.h"
#include "StatisticScan.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_JetSql.h"
#include <algorithm>
#include <bit>
#include <exception>
#include <memory>
#include <thread>
#include <unordered_map>

const std::vector<TWkdCfmStatisticDef>& WkdCfmStatistics()
{
    static const std::vector<TWkdCfmStatisticDef> table = {
        {"DXCC", "Country", "", "", false, false},
        {"P150C", "P150C", "", "", false, false},
        {"State/Oblast", "Country", "State", "", false, false},
        {"County/RDA", "Country", "State", "County", false, false},
        {"IOTA", "IOTA", "", "", false, false},
        {"WWLocator", "WWLoc", "", "", false, true},
        {"WFF", "WFF", "", "", false, false},
        {"WAZ", "WAZ", "", "", true, false},
        {"ITU", "ITU", "", "", true, false},
        {"Call Worked", "Call", "", "", false, false},
        {"WPX", "Prefix", "", "", false, false},
    };
    return table;
}

const TWkdCfmStatisticDef* FindWkdCfmStatistic(const QString& awardName)
{
    for (const TWkdCfmStatisticDef& d : WkdCfmStatistics())
        if (awardName == QLatin1String(d.AwardName))
            return &d;
    return nullptr;
}

QStringList WkdCfmStatisticNames()
{
    QStringList names;
    for (const TWkdCfmStatisticDef& d : WkdCfmStatistics())
        names << QLatin1String(d.AwardName);
    return names;
}

QString WkdCfmFrameName(const QString& awardName) { return QStringLiteral("StatisticFrame_") + KeepWordChars(awardName); }

TWkdCfmCondition WkdCfmCondition(const TWkdCfmStatisticDef& statistic, const QStringList& values, const QString& paramTag)
{
    const QString value0 = QStringLiteral("StatValue") + paramTag + u'0';
    const QString valueEnd = QStringLiteral("StatValue") + paramTag + QStringLiteral("End");
    TWkdCfmCondition c;
    const char* fields[3] = {statistic.FirstField, statistic.SecondField, statistic.ThirdField};
    QStringList terms;
    for (int i = 0; i < 3 && *fields[i]; ++i) {
        const QString value = i < values.size() ? values[i].trimmed() : QString();
        if (value.isEmpty())
            return {};
        const QString field = QLatin1String(fields[i]);
        if (i == 0 && statistic.Numeric) {
            bool ok = false;
            const int zone = value.toInt(&ok);
            if (!ok || zone <= 0)
                return {};
            terms << field + QStringLiteral(" = :") + value0;
            c.Params.insert(value0, zone);
        } else if (i == 0 && statistic.Left4) {
            if (value.size() != 4)
                return {};
            // The squares that start with the four characters: from them up
            // to the next value of the fourth character.
            QString next = value.toUpper();
            next[3] = QChar(char16_t(next[3].unicode() + 1));
            terms << field + QStringLiteral(" >= :") + value0 + QStringLiteral(" AND ") + field + QStringLiteral(" < :") + valueEnd;
            c.Params.insert(value0, value.toUpper());
            c.Params.insert(valueEnd, next);
            c.Left4 = value;
        } else {
            const QString name = QStringLiteral("StatValue") + paramTag + QString::number(i);
            terms << field + QStringLiteral(" = :") + name;
            c.Params.insert(name, value);
        }
    }
    c.Sql = terms.join(QStringLiteral(" AND "));
    c.Valid = !terms.isEmpty();
    return c;
}

namespace {
// The band and mode lists of a frame as the index of each folded name.
struct TWkdCfmKeyIds {
    std::unordered_map<std::string, int> Bands, Modes;
    TWkdCfmKeyIds(const QStringList& bands, const QStringList& modes)
    {
        for (int i = 0; i < bands.size(); ++i)
            Bands.try_emplace(StatisticFoldKey(bands[i]), i);
        for (int i = 0; i < modes.size(); ++i)
            Modes.try_emplace(StatisticFoldKey(modes[i]), i);
    }
    // The cell index of a row's folded band and mode; -1 when not shown.
    int Cell(const std::string& band, const std::string& mode, int modeCount) const
    {
        const auto b = Bands.find(band);
        if (b == Bands.end())
            return -1;
        const auto m = Modes.find(mode);
        return m == Modes.end() ? -1 : b->second * modeCount + m->second;
    }
};

// One frame's share of a read: its condition, the flags it counts and its cells.
struct TWkdCfmTally {
    const TWkdCfmQueryInput* Input = nullptr;
    TWkdCfmQueryResult* Result = nullptr;
    TWkdCfmCondition Condition;
    std::string Left4;
    TStatisticFlagColumns Flags;
    const TWkdCfmKeyIds* Ids = nullptr;  // a read of several frames: their shared look-up
    size_t IdsIndex = 0;

    // The result as given and whether there is anything to read: false for
    // no statistic, no log, no cell or a value that makes no condition.
    bool Prepare(const TWkdCfmQueryInput& input, TWkdCfmQueryResult& result, const QString& paramTag)
    {
        Input = &input;
        Result = &result;
        result.Bands = input.Bands;
        result.Modes = input.Modes;
        result.Cells.resize(size_t(result.Bands.size()) * size_t(result.Modes.size()));
        if (!input.Statistic || input.SelectedLogs.isEmpty() || result.Cells.empty())
            return false;
        Condition = WkdCfmCondition(*input.Statistic, input.Values, paramTag);
        if (!Condition.Valid)
            return false;
        Left4 = StatisticFoldKey(Condition.Left4);
        Flags.Sent = input.SentFlags & 0x3Fu;
        Flags.Received = input.ReceivedFlags & 0xFFFFu;
        return true;
    }
    // A locator frame's row counts only when its WWLoc starts with the four characters.
    bool Wants(const TSqliteStatement& s, int locColumn) const
    {
        if (Left4.empty())
            return true;
        const auto* loc = s.Utf8(locColumn);
        return loc && s.Bytes(locColumn) >= 4 && StatisticFoldKey(loc, 4) == Left4;
    }
    void Add(TWkdCfmQueryResult& into, int cell, uint32_t flags) const
    {
        Flags.AddFlagsToCell(flags, 0xFFFFu, into.Cells[size_t(cell)]);
        into.Any = true;
    }
    void Cancel()
    {
        Result->Cancelled = true;
        Result->Cells.assign(Result->Cells.size(), TAwardCell());
        Result->Any = false;
    }
};

// A row's band and mode folded into reused buffers; false when one is null.
bool FoldBandMode(const TSqliteStatement& s, std::string& band, std::string& mode)
{
    const auto* b = s.Utf8(0);
    const auto* m = s.Utf8(1);
    if (!b || !m)
        return false;
    StatisticFoldKeyInto(b, s.Bytes(0), band);
    StatisticFoldKeyInto(m, s.Bytes(1), mode);
    return true;
}
}  // namespace

TWkdCfmQueryResult RunWkdCfmQuery(const TWkdCfmQueryInput& input)
{
    TWkdCfmQueryResult r;
    TWkdCfmTally tally;
    if (!tally.Prepare(input, r, {}))
        return r;
    const TWkdCfmCondition& condition = tally.Condition;
    const TWkdCfmKeyIds ids(r.Bands, r.Modes);
    const int modeCount = int(r.Modes.size());

    TStatisticScan scan(input.LogDatabaseFile, input.Cancel);
    const QString flagSql = tally.Flags.ReadSql(scan);
    std::string band, mode;
    for (int logIndex = 0; logIndex < input.SelectedLogs.size(); ++logIndex) {
        const QString suffix = QString::number(logIndex);
        const QString table = QuoteJetName(input.SelectedLogs[logIndex]);
        const QString where = condition.Sql + input.DatePeriod.AddDatePeriodSQL(QStringLiteral("AND"), suffix);
        // An index gives one value's keys in key order, so its rows come in
        // the table's own order. A range of values (the squares under a
        // locator's four characters) gives them value by value: those keys
        // are sorted first, so that no page is read at random.
        const QString rows = condition.Left4.isEmpty()
                                 ? where
                                 : QStringLiteral("KeyField IN (SELECT KeyField FROM ") + table + QStringLiteral(" WHERE ") + where + u')';
        const QString sql = QStringLiteral("SELECT BandADIF,Mode,") + (tally.Left4.empty() ? QStringLiteral("''") : QStringLiteral("WWLoc")) +
                            (flagSql.isEmpty() ? QString() : u',' + flagSql) + QStringLiteral(" FROM ") + table +
                            QStringLiteral(" WHERE ") + rows;
        QVariantMap params = condition.Params;
        params.insert(input.DatePeriod.DatePeriodParameters(suffix));
        const bool done = scan.Run(sql, {}, params, [&](const TSqliteStatement& s) {
            if (!FoldBandMode(s, band, mode) || !tally.Wants(s, 2))
                return true;
            const int cell = ids.Cell(band, mode, modeCount);
            if (cell >= 0)
                tally.Add(r, cell, tally.Flags.ReadFlags(s, 3));
            return true;
        });
        if (!done) {
            tally.Cancel();
            return r;
        }
    }
    return r;
}

namespace {
// The keys of a table a read takes, a byte a key from Low on.
struct TWkdCfmCandidates {
    int64_t Low = 0;
    std::vector<uint8_t> Marks;
    size_t Count() const { return size_t(std::count(Marks.begin(), Marks.end(), uint8_t(1))); }
    // The key below which about half the marked ones lie.
    int64_t Middle() const
    {
        const size_t half = Count() / 2;
        size_t seen = 0;
        for (size_t k = 0; k < Marks.size(); ++k)
            if (Marks[k] && ++seen > half)
                return Low + int64_t(k);
        return Low + int64_t(Marks.size());
    }
};

// stat_wkdcfm_row(key): 1 when the read's candidates (the function's user
// data) mark the key.
void FnWkdCfmRow(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* candidates = static_cast<const TWkdCfmCandidates*>(sqlite3_user_data(context));
    const int64_t k = sqlite3_value_int64(argv[0]) - candidates->Low;
    sqlite3_result_int(context, k >= 0 && k < int64_t(candidates->Marks.size()) && candidates->Marks[size_t(k)] != 0);
}

// One frame on one of its logs, a bit of a table's read.
struct TWkdCfmMember {
    const TWkdCfmTally* Tally;
    size_t Result;  // the frame's index among the results
};

// One statement over one log table for up to 62 members: the rows of any
// member's condition, each with the bits of the members whose condition it
// meets, computed by the very conditions (and periods) of those members'
// own queries.
struct TWkdCfmTableRead {
    QString File, Table;
    std::vector<TWkdCfmMember> Members;
    TStatisticFlagColumns Read;  // every flag a member counts
    bool AnyLeft4 = false;

    // `marked`: the rows are those of the keys stat_wkdcfm_row marks (a
    // superset), not found through the conditions' indexes.
    QString Sql(TStatisticScan& scan, bool marked, const QString& keyRange, QVariantMap& params) const
    {
        QStringList conditions, bits;
        for (size_t k = 0; k < Members.size(); ++k) {
            const TWkdCfmTally& t = *Members[k].Tally;
            const QString suffix = QStringLiteral("M%1").arg(k);
            const QString condition = u'(' + t.Condition.Sql + t.Input->DatePeriod.AddDatePeriodSQL(QStringLiteral("AND"), suffix) + u')';
            conditions << condition;
            bits << QStringLiteral("(CASE WHEN ") + condition + QStringLiteral(" THEN ") + QString::number(int64_t(1) << k) +
                        QStringLiteral(" ELSE 0 END)");
            params.insert(t.Condition.Params);
            params.insert(t.Input->DatePeriod.DatePeriodParameters(suffix));
        }
        const QString flagSql = Read.ReadSql(scan);
        return QStringLiteral("SELECT BandADIF,Mode,") + (AnyLeft4 ? QStringLiteral("WWLoc") : QStringLiteral("''")) + u',' +
               bits.join(u'+') + (flagSql.isEmpty() ? QString() : u',' + flagSql) + QStringLiteral(" FROM ") + QuoteJetName(Table) +
               QStringLiteral(" WHERE ") +
               (marked ? QStringLiteral("stat_wkdcfm_row(KeyField)") : u'(' + conditions.join(QStringLiteral(" OR ")) + u')') + keyRange;
    }

    // The keys of the rows any member's value condition holds (its period
    // aside), read from the conditions' indexes alone.
    void Mark(TStatisticScan& scan, TWkdCfmCandidates& candidates) const
    {
        for (const TWkdCfmMember& m : Members) {
            const TWkdCfmTally& t = *m.Tally;
            const QString sql = QStringLiteral("SELECT KeyField FROM ") + QuoteJetName(Table) + QStringLiteral(" WHERE ") + t.Condition.Sql;
            scan.Run(sql, {}, t.Condition.Params, [&](const TSqliteStatement& s) {
                const int64_t k = s.Int64(0) - candidates.Low;
                if (k >= 0 && k < int64_t(candidates.Marks.size()))
                    candidates.Marks[size_t(k)] = 1;
                return true;
            });
        }
    }

    // Reads the rows of keys [from, to) (all when from > to) into `into`;
    // false when cancelled.
    // `candidates`: the rows are read by a walk over the table's keys that
    // takes the marked ones, instead of through the conditions' indexes.
    bool Run(TStatisticScan& scan, int64_t from, int64_t to, const TWkdCfmCandidates* candidates, size_t keyIdCount,
             std::vector<TWkdCfmQueryResult>& into) const
    {
        QVariantMap params;
        QString range;
        if (from <= to) {
            range = QStringLiteral(" AND KeyField >= :KeyFrom AND KeyField < :KeyTo");
            params.insert(QStringLiteral("KeyFrom"), qlonglong(from));
            params.insert(QStringLiteral("KeyTo"), qlonglong(to));
        }
        if (candidates)
            sqlite3_create_function_v2(scan.Connection().Handle(), "stat_wkdcfm_row", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       const_cast<TWkdCfmCandidates*>(candidates), FnWkdCfmRow, nullptr, nullptr, nullptr);
        const QString sql = Sql(scan, candidates != nullptr, range, params);
        std::string band, mode;
        std::vector<int> cellOf(keyIdCount);
        std::vector<bool> cellKnown(keyIdCount);
        return scan.Run(sql, {}, params, [&](const TSqliteStatement& s) {
            uint64_t which = uint64_t(s.Int64(3));
            if (which == 0 || !FoldBandMode(s, band, mode))
                return true;
            const uint32_t flags = Read.ReadFlags(s, 4);
            std::fill(cellKnown.begin(), cellKnown.end(), false);
            for (; which; which &= which - 1) {
                const TWkdCfmMember& m = Members[size_t(std::countr_zero(which))];
                const TWkdCfmTally& t = *m.Tally;
                if (!t.Wants(s, 2))
                    continue;
                const size_t k = t.IdsIndex;
                if (!cellKnown[k]) {
                    cellOf[k] = t.Ids->Cell(band, mode, int(t.Result->Modes.size()));
                    cellKnown[k] = true;
                }
                if (cellOf[k] >= 0)
                    t.Add(into[m.Result], cellOf[k], flags);
            }
            return true;
        });
    }
};

// A table of at least this many keys is read in two halves at once.
constexpr int64_t WkdCfmSplitKeys = 20000;
// A walk over the table's keys serves when at least one key in this many
// is marked: a row looked up through an index costs several a walk passes.
constexpr size_t WkdCfmWalkShare = 8;
}  // namespace

std::vector<TWkdCfmQueryResult> RunWkdCfmQueries(const std::vector<TWkdCfmQueryInput>& inputs, const std::atomic<bool>* cancel)
{
    std::vector<TWkdCfmQueryResult> results(inputs.size());
    std::vector<TWkdCfmTally> tallies;
    std::vector<size_t> resultOf;
    tallies.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        TWkdCfmTally t;
        if (t.Prepare(inputs[i], results[i], QStringLiteral("F%1_").arg(i))) {
            tallies.push_back(std::move(t));
            resultOf.push_back(i);
        }
    }
    if (tallies.empty())
        return results;
    // Frames with the same bands and modes share their look-up of a row's cell.
    std::vector<std::unique_ptr<TWkdCfmKeyIds>> keyIds;
    std::vector<const TWkdCfmTally*> keyOwners;
    for (TWkdCfmTally& t : tallies) {
        for (size_t k = 0; k < keyIds.size() && !t.Ids; ++k)
            if (keyOwners[k]->Result->Bands == t.Result->Bands && keyOwners[k]->Result->Modes == t.Result->Modes) {
                t.Ids = keyIds[k].get();
                t.IdsIndex = k;
            }
        if (!t.Ids) {
            t.IdsIndex = keyIds.size();
            keyIds.push_back(std::make_unique<TWkdCfmKeyIds>(t.Result->Bands, t.Result->Modes));
            keyOwners.push_back(&t);
            t.Ids = keyIds.back().get();
        }
    }
    std::vector<TWkdCfmTableRead> tables;
    for (size_t n = 0; n < tallies.size(); ++n) {
        const TWkdCfmTally& t = tallies[n];
        for (const QString& name : t.Input->SelectedLogs) {
            const QString& file = t.Input->LogDatabaseFile;
            auto it = std::find_if(tables.begin(), tables.end(), [&](const TWkdCfmTableRead& e) {
                return e.File == file && e.Table == name && e.Members.size() < 62;
            });
            if (it == tables.end()) {
                it = tables.insert(tables.end(), TWkdCfmTableRead());
                it->File = file;
                it->Table = name;
                it->Read.Sent = it->Read.Received = 0;
            }
            it->Members.push_back({&t, resultOf[n]});
            it->Read.Sent |= t.Flags.Sent;
            it->Read.Received |= t.Flags.Received;
            it->AnyLeft4 = it->AnyLeft4 || !t.Left4.empty();
        }
    }
    // The tables of one file one after the other, on one connection.
    std::stable_sort(tables.begin(), tables.end(), [](const TWkdCfmTableRead& a, const TWkdCfmTableRead& b) { return a.File < b.File; });

    auto cancelAll = [&] {
        for (TWkdCfmTally& t : tallies)
            t.Cancel();
        return results;
    };
    std::unique_ptr<TStatisticScan> scan;
    QString scanFile;
    for (const TWkdCfmTableRead& table : tables) {
        if (!scan || scanFile != table.File) {
            scan.reset();
            scan = std::make_unique<TStatisticScan>(table.File, cancel);
            scanFile = table.File;
        }
        int64_t low = 0, high = -1;
        {
            TSqliteStatement keys(scan->Connection().Handle(),
                                  QStringLiteral("SELECT min(KeyField), max(KeyField) FROM ") + QuoteJetName(table.Table));
            if (keys.StepCode() == SQLITE_ROW && !keys.IsNull(0)) {
                low = keys.Int64(0);
                high = keys.Int64(1);
            }
        }
        if (high - low < WkdCfmSplitKeys) {
            if (!table.Run(*scan, 1, 0, nullptr, keyIds.size(), results))
                return cancelAll();
            continue;
        }
        // A large table: the keys the frames' indexes give are marked first.
        // When they are many, the rows are read by one walk over the table in
        // key order that takes the marked ones (each page once, no row looked
        // up twice); else through the indexes as for a small table. Either
        // way in two halves of the marked keys at once, each row once; the
        // upper half counts into cells of its own, added after.
        TWkdCfmCandidates candidates;
        candidates.Low = low;
        candidates.Marks.assign(size_t(high - low + 1), 0);
        table.Mark(*scan, candidates);
        if (scan->Cancelled())
            return cancelAll();
        const size_t marked = candidates.Count();
        if (marked == 0)
            continue;
        const TWkdCfmCandidates* walk = marked * WkdCfmWalkShare >= candidates.Marks.size() ? &candidates : nullptr;
        const int64_t middle = candidates.Middle();
        std::vector<TWkdCfmQueryResult> upper(results.size());
        for (size_t i = 0; i < results.size(); ++i)
            upper[i].Cells.resize(results[i].Cells.size());
        bool upperDone = false;
        std::exception_ptr upperError;
        // A connection belongs to its thread: the worker opens its own.
        std::thread worker([&] {
            try {
                TStatisticScan upperScan(table.File, cancel);
                upperDone = table.Run(upperScan, middle, high + 1, walk, keyIds.size(), upper);
            } catch (...) {
                upperError = std::current_exception();
            }
        });
        bool lowerDone = false;
        std::exception_ptr lowerError;
        try {
            lowerDone = table.Run(*scan, low, middle, walk, keyIds.size(), results);
        } catch (...) {
            lowerError = std::current_exception();
        }
        worker.join();
        if (lowerError)
            std::rethrow_exception(lowerError);
        if (upperError)
            std::rethrow_exception(upperError);
        if (!lowerDone || !upperDone)
            return cancelAll();
        for (size_t i = 0; i < results.size(); ++i) {
            for (size_t k = 0; k < upper[i].Cells.size(); ++k)
                AddCell(results[i].Cells[k], upper[i].Cells[k]);
            results[i].Any = results[i].Any || upper[i].Any;
        }
    }
    return results;
}

void WkdCfmReadFlags(bool splitCfmType, bool showSentQSL, uint32_t sentChecked, uint32_t receivedChecked, uint32_t& sent,
                     uint32_t& received)
{
    if (splitCfmType) {
        sent = showSentQSL ? sentChecked & 0x3Fu : 0;
        received = receivedChecked & 0xFFFFu;
        return;
    }
    const TAwardCellSpec spec = BuildTransformClause(sentChecked, receivedChecked, 2);
    sent = showSentQSL ? spec.Sent : 0;
    received = spec.Received;
}

QString WkdCfmCellText(const TAwardCell& cell, bool splitCfmType, bool showSentQSL, uint32_t sentChecked,
                       uint32_t receivedChecked)
{
    if (cell.Empty())
        return {};
    if (!splitCfmType) {
        const TCfmWkd status = GetCfmWkd(cell, BuildTransformClause(sentChecked, receivedChecked, 2), false, 0);
        if (status.CfmWkdType == TCfmWkdType::cwSnt && !showSentQSL)
            return QStringLiteral("Wkd");
        return status.CfmWkdValue;
    }
    const TConfirmationKind* kinds = ConfirmationKinds();
    QString letters;
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if ((receivedChecked & (1u << i)) && cell.Received[size_t(i)] != 0)
            letters += QLatin1String(kinds[i].ReceivedLetter);
    if (!letters.isEmpty())
        return u'C' + letters;
    if (showSentQSL) {
        for (int i = 0; i < AwardSentFlagCount; ++i)
            if ((sentChecked & (1u << i)) && cell.Sent[size_t(i)] != 0)
                letters += QLatin1String(kinds[i].SentLetter);
        if (!letters.isEmpty())
            return u'S' + letters;
    }
    return QStringLiteral("W");
}
