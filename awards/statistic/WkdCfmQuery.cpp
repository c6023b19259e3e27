#include "WkdCfmQuery.h"
#include "StatisticScan.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_JetSql.h"
#include <algorithm>
#include <bit>
#include <cstring>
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
// The keys of the rows of a table whose value condition a member meets
// (its period aside), ascending, each with the bits of those members.
struct TWkdCfmMarks {
    std::vector<int64_t> Keys;
    std::vector<uint64_t> Bits;
};

// The marks as one read asks them: where the last look-up ended (a walk
// asks in key order) and its answer (the walk's condition asks a row first,
// the row's count then).
struct TWkdCfmMarksCursor {
    const TWkdCfmMarks* Marks = nullptr;
    size_t Next = 0;
    int64_t LastKey = 0;
    uint64_t LastBits = 0;
    bool Asked = false;

    // The member bits the key is marked with, 0 when it is not marked.
    uint64_t Bits(int64_t key)
    {
        if (Asked && LastKey == key)
            return LastBits;
        const std::vector<int64_t>& keys = Marks->Keys;
        size_t& n = Next;
        if (n > 0 && keys[n - 1] >= key)
            n = size_t(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        while (n < keys.size() && keys[n] < key)
            ++n;
        LastKey = key;
        LastBits = n < keys.size() && keys[n] == key ? Marks->Bits[n++] : 0;
        Asked = true;
        return LastBits;
    }
};

// stat_wkdcfm_row(key): the member bits the key is marked with, 0 when it
// is not marked.
void FnWkdCfmRow(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* cursor = static_cast<TWkdCfmMarksCursor*>(sqlite3_user_data(context));
    sqlite3_result_int64(context, sqlite3_int64(cursor->Bits(sqlite3_value_int64(argv[0]))));
}

// The texts a read meets in one column, each numbered as it is first met,
// compared as read: a log holds few band and mode texts, and a known one
// costs neither a fold nor a hash a row. Find() gives -1 once Limit texts
// are known and the text is none of them.
struct TWkdCfmSeenTexts {
    static constexpr int Limit = 32;
    std::vector<std::string> Texts;
    int Find(const unsigned char* text, int bytes)
    {
        const size_t size = size_t(bytes > 0 ? bytes : 0);
        for (size_t i = 0; i < Texts.size(); ++i)
            if (Texts[i].size() == size && std::memcmp(Texts[i].data(), text, size) == 0)
                return int(i);
        if (Texts.size() >= size_t(Limit))
            return -1;
        Texts.emplace_back(reinterpret_cast<const char*>(text), size);
        return int(Texts.size()) - 1;
    }
};

// A table of at least this many keys is read by two threads at once, in
// parts of at least half as many keys, at most this many parts.
constexpr int64_t WkdCfmSplitKeys = 4000;
constexpr int64_t WkdCfmParts = 8;
// A walk over the table's keys serves when at least one key in this many
// is marked: a row looked up through an index costs several a walk passes.
constexpr int64_t WkdCfmWalkShare = 8;

// One frame on one of its logs, a bit of a table's read.
struct TWkdCfmMember {
    const TWkdCfmTally* Tally;
    size_t Result;  // the frame's index among the results
};

// One read of one log table for up to 62 members. The keys each member's
// value condition gives are marked first from the conditions' indexes
// alone; then one statement reads the marked rows, either through the
// indexes (the conditions joined by OR) or, when the marked keys are many,
// by one walk over the table's keys that takes the marked ones (each page
// once, no row looked up at random). A row counts for the members it is
// marked with whose period (the very condition of the member's own query)
// it meets.
struct TWkdCfmTableRead {
    QString File, Table;
    std::vector<TWkdCfmMember> Members;
    TStatisticFlagColumns Read;  // every flag a member counts
    bool AnyLeft4 = false;

    // Marks the keys of [from, to); false when cancelled.
    bool Mark(TStatisticScan& scan, int64_t from, int64_t to, TWkdCfmMarks& marks) const
    {
        // Each member's keys come ascending from its index (a locator's
        // range of squares value by value: sorted after); they are merged.
        std::vector<std::vector<int64_t>> keys(Members.size());
        size_t total = 0;
        for (size_t k = 0; k < Members.size(); ++k) {
            const TWkdCfmTally& t = *Members[k].Tally;
            const QString sql = QStringLiteral("SELECT KeyField FROM ") + QuoteJetName(Table) + QStringLiteral(" WHERE (") + t.Condition.Sql +
                                QStringLiteral(") AND KeyField >= :KeyFrom AND KeyField < :KeyTo");
            QVariantMap params = t.Condition.Params;
            params.insert(QStringLiteral("KeyFrom"), qlonglong(from));
            params.insert(QStringLiteral("KeyTo"), qlonglong(to));
            std::vector<int64_t>& mine = keys[k];
            if (!scan.Run(sql, {}, params, [&](const TSqliteStatement& s) {
                    mine.push_back(s.Int64(0));
                    return true;
                }))
                return false;
            if (!std::is_sorted(mine.begin(), mine.end()))
                std::sort(mine.begin(), mine.end());
            total += mine.size();
        }
        marks.Keys.reserve(total);
        marks.Bits.reserve(total);
        std::vector<size_t> next(Members.size(), 0);
        for (;;) {
            int64_t key = 0;
            bool any = false;
            for (size_t k = 0; k < keys.size(); ++k)
                if (next[k] < keys[k].size() && (!any || keys[k][next[k]] < key)) {
                    key = keys[k][next[k]];
                    any = true;
                }
            if (!any)
                break;
            uint64_t bits = 0;
            for (size_t k = 0; k < keys.size(); ++k)
                if (next[k] < keys[k].size() && keys[k][next[k]] == key) {
                    bits |= uint64_t(1) << k;
                    ++next[k];
                }
            marks.Keys.push_back(key);
            marks.Bits.push_back(bits);
        }
        return true;
    }

    // Marks and reads the rows of keys [from, to) into `into`; false when cancelled.
    bool MarkAndRun(TStatisticScan& scan, int64_t from, int64_t to, size_t keyIdCount, std::vector<TWkdCfmQueryResult>& into) const
    {
        TWkdCfmMarks marks;
        if (!Mark(scan, from, to, marks))
            return false;
        if (marks.Keys.empty())
            return true;
        const bool walk = int64_t(marks.Keys.size()) * WkdCfmWalkShare >= to - from;
        return Run(scan, marks, walk, from, to, keyIdCount, into);
    }

    // Reads the marked rows of keys [from, to) into `into`; false when
    // cancelled. `walk`: by a walk over the keys.
    bool Run(TStatisticScan& scan, const TWkdCfmMarks& marks, bool walk, int64_t from, int64_t to, size_t keyIdCount,
             std::vector<TWkdCfmQueryResult>& into) const
    {
        TWkdCfmMarksCursor cursor;
        cursor.Marks = &marks;
        // The function reads the cursor only while this read runs: it is
        // dropped again however the read ends.
        struct TRowFunction {
            sqlite3* Db;
            TRowFunction(sqlite3* db, TWkdCfmMarksCursor* cursor) : Db(db)
            {
                sqlite3_create_function_v2(Db, "stat_wkdcfm_row", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, cursor, FnWkdCfmRow, nullptr,
                                           nullptr, nullptr);
            }
            ~TRowFunction()
            {
                sqlite3_create_function_v2(Db, "stat_wkdcfm_row", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        } rowFunction(scan.Connection().Handle(), &cursor);
        QVariantMap params;
        QStringList conditions, periods;
        uint64_t withPeriod = 0;
        for (size_t k = 0; k < Members.size(); ++k) {
            const TWkdCfmTally& t = *Members[k].Tally;
            conditions << u'(' + t.Condition.Sql + u')';
            params.insert(t.Condition.Params);
            const QString suffix = QStringLiteral("M%1").arg(k);
            const QString period = t.Input->DatePeriod.AddDatePeriodSQL(QString(), suffix);
            if (period.trimmed().isEmpty())
                continue;
            withPeriod |= uint64_t(1) << k;
            periods << QStringLiteral("(CASE WHEN ") + period + QStringLiteral(" THEN ") + QString::number(int64_t(1) << k) +
                           QStringLiteral(" ELSE 0 END)");
            params.insert(t.Input->DatePeriod.DatePeriodParameters(suffix));
        }
        const QString range = QStringLiteral(" AND KeyField >= :KeyFrom AND KeyField < :KeyTo");
        params.insert(QStringLiteral("KeyFrom"), qlonglong(from));
        params.insert(QStringLiteral("KeyTo"), qlonglong(to));
        const QString flagSql = Read.ReadSql(scan);
        const QString sql = QStringLiteral("SELECT BandADIF,Mode,") + (AnyLeft4 ? QStringLiteral("WWLoc") : QStringLiteral("''")) +
                            QStringLiteral(",KeyField,") + (periods.isEmpty() ? QStringLiteral("0") : periods.join(u'+')) +
                            (flagSql.isEmpty() ? QString() : u',' + flagSql) + QStringLiteral(" FROM ") + QuoteJetName(Table) +
                            QStringLiteral(" WHERE ") +
                            (walk ? QStringLiteral("stat_wkdcfm_row(KeyField) != 0")
                                  : u'(' + conditions.join(QStringLiteral(" OR ")) + u')') +
                            range;
        std::string band, mode;
        std::vector<int> cellOf(keyIdCount);
        std::vector<bool> cellKnown(keyIdCount);
        // The cell of each look-up for a pair of seen band and mode texts,
        // -2 until asked.
        TWkdCfmSeenTexts seenBands, seenModes;
        constexpr size_t seen = size_t(TWkdCfmSeenTexts::Limit);
        std::vector<int> seenCell(seen * seen * keyIdCount, -2);
        const bool flagsAsBits = Read.ReadAsBits();
        return scan.Run(sql, {}, params, [&](const TSqliteStatement& s) {
            const uint64_t marked = cursor.Bits(s.Int64(3));
            uint64_t which = marked & (~withPeriod | uint64_t(s.Int64(4)));
            if (which == 0)
                return true;
            const unsigned char* bandText = s.Utf8(0);
            const unsigned char* modeText = s.Utf8(1);
            if (!bandText || !modeText)
                return true;
            const int bandBytes = s.Bytes(0), modeBytes = s.Bytes(1);
            const int seenBand = seenBands.Find(bandText, bandBytes), seenMode = seenModes.Find(modeText, modeBytes);
            const bool seenPair = seenBand >= 0 && seenMode >= 0;
            const uint32_t flags = Read.ReadFlags(s, 5, flagsAsBits);
            if (!seenPair) {
                StatisticFoldKeyInto(bandText, bandBytes, band);
                StatisticFoldKeyInto(modeText, modeBytes, mode);
                std::fill(cellKnown.begin(), cellKnown.end(), false);
            }
            for (; which; which &= which - 1) {
                const TWkdCfmMember& m = Members[size_t(std::countr_zero(which))];
                const TWkdCfmTally& t = *m.Tally;
                if (!t.Wants(s, 2))
                    continue;
                const size_t k = t.IdsIndex;
                int cell;
                if (seenPair) {
                    int& known = seenCell[(size_t(seenBand) * seen + size_t(seenMode)) * keyIdCount + k];
                    if (known == -2) {
                        StatisticFoldKeyInto(bandText, bandBytes, band);
                        StatisticFoldKeyInto(modeText, modeBytes, mode);
                        known = t.Ids->Cell(band, mode, int(t.Result->Modes.size()));
                    }
                    cell = known;
                } else {
                    if (!cellKnown[k]) {
                        cellOf[k] = t.Ids->Cell(band, mode, int(t.Result->Modes.size()));
                        cellKnown[k] = true;
                    }
                    cell = cellOf[k];
                }
                if (cell >= 0)
                    t.Add(into[m.Result], cell, flags);
            }
            return true;
        });
    }
};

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
        // Each bound a query of its own: min() and max() in one query scan
        // the whole table, alone each is one look-up at an end of the keys.
        const QString quoted = QuoteJetName(table.Table);
        if (!scan->Run(QStringLiteral("SELECT (SELECT min(KeyField) FROM ") + quoted + QStringLiteral("), (SELECT max(KeyField) FROM ") +
                           quoted + u')',
                       {}, {},
                       [&](const TSqliteStatement& s) {
                           if (!s.IsNull(0)) {
                               low = s.Int64(0);
                               high = s.Int64(1);
                           }
                           return true;
                       }))
            return cancelAll();
        if (high < low)
            continue;  // no row
        if (high - low + 1 < WkdCfmSplitKeys) {
            if (!table.MarkAndRun(*scan, low, high + 1, keyIds.size(), results))
                return cancelAll();
            continue;
        }
        // A large table: its keys in parts, read by two threads at once,
        // each row still read once. A thread done with a part takes the next
        // one left, so that a core slowed by other work does not hold the
        // read up. The second thread counts into cells of its own, added
        // after.
        const int64_t parts = std::min(WkdCfmParts, (high - low + 1) / (WkdCfmSplitKeys / 2));
        const int64_t step = (high - low + 1) / parts;
        std::atomic<int64_t> nextPart{0};
        std::atomic<bool> stop{false};
        // False when cancelled or when the other thread stopped.
        auto readParts = [&](TStatisticScan& partScan, std::vector<TWkdCfmQueryResult>& into) {
            for (int64_t part; (part = nextPart.fetch_add(1)) < parts;) {
                if (stop.load())
                    return false;
                const int64_t from = low + step * part;
                const int64_t to = part == parts - 1 ? high + 1 : from + step;  // the last part to the end
                if (!table.MarkAndRun(partScan, from, to, keyIds.size(), into)) {
                    stop = true;
                    return false;
                }
            }
            return !stop.load();
        };
        std::vector<TWkdCfmQueryResult> second(results.size());
        for (size_t i = 0; i < results.size(); ++i)
            second[i].Cells.resize(results[i].Cells.size());
        bool secondDone = false;
        std::exception_ptr secondError;
        // A connection belongs to its thread: the worker opens its own.
        std::thread worker([&] {
            try {
                TStatisticScan secondScan(table.File, cancel);
                secondDone = readParts(secondScan, second);
            } catch (...) {
                stop = true;
                secondError = std::current_exception();
            }
        });
        bool firstDone = false;
        std::exception_ptr firstError;
        try {
            firstDone = readParts(*scan, results);
        } catch (...) {
            stop = true;
            firstError = std::current_exception();
        }
        worker.join();
        if (firstError)
            std::rethrow_exception(firstError);
        if (secondError)
            std::rethrow_exception(secondError);
        if (!firstDone || !secondDone)
            return cancelAll();
        for (size_t i = 0; i < results.size(); ++i) {
            for (size_t k = 0; k < second[i].Cells.size(); ++k)
                AddCell(results[i].Cells[k], second[i].Cells[k]);
            results[i].Any = results[i].Any || second[i].Any;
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
