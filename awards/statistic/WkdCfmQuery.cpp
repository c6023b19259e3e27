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
#include <mutex>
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
        return WantsLoc(loc, s.Bytes(locColumn));
    }
    // The same for the WWLoc text as read (null for a null) and its bytes.
    bool WantsLoc(const unsigned char* loc, int bytes) const
    {
        return Left4.empty() || (loc && bytes >= 4 && StatisticFoldKey(loc, 4) == Left4);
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
// The keys of the rows of one part of a table whose value condition a
// member meets (its period aside), each with the bits of those members: an
// array over the part's keys when the part spans few enough of them, else
// the marked keys ascending with their bits.
struct TWkdCfmMarks {
    int64_t From = 0;             // the part's first key
    std::vector<uint64_t> Dense;  // the bits of key From + i; empty: the sorted form
    std::vector<int64_t> Keys;    // the sorted form
    std::vector<uint64_t> Bits;
    uint64_t Count = 0;  // keys marked
};

// The marks as one read asks them. The sorted form keeps where the last
// look-up ended (a walk asks in key order) and its answer (the walk's
// condition asks a row first, the row's count then).
struct TWkdCfmMarksCursor {
    const TWkdCfmMarks* Marks = nullptr;
    size_t Next = 0;
    int64_t LastKey = 0;
    uint64_t LastBits = 0;
    bool Asked = false;

    void Reset(const TWkdCfmMarks* marks)
    {
        Marks = marks;
        Next = 0;
        Asked = false;
    }
    // The member bits the key is marked with, 0 when it is not marked.
    uint64_t Bits(int64_t key)
    {
        if (!Marks->Dense.empty()) {
            const uint64_t i = uint64_t(key) - uint64_t(Marks->From);
            return i < Marks->Dense.size() ? Marks->Dense[size_t(i)] : 0;
        }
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

// The texts a read meets in one column, each numbered as it is first met,
// compared as read: a log holds few band and mode texts, and a known one
// costs neither a fold nor a hash a row. Find() gives -1 once Limit texts
// are known and the text is none of them.
// A text of at most eight bytes is compared as one number of its bytes.
struct TWkdCfmSeenTexts {
    static constexpr int Limit = 32;
    std::vector<std::string> Texts;
    uint64_t Packed[Limit] = {};  // the bytes of Texts[i] when it has at most eight
    int Find(const unsigned char* text, int bytes)
    {
        const size_t size = size_t(bytes > 0 ? bytes : 0);
        uint64_t packed = 0;
        if (size <= 8) {
            for (size_t j = 0; j < size; ++j)
                packed |= uint64_t(text[j]) << (8 * j);
            for (size_t i = 0; i < Texts.size(); ++i)
                if (Packed[i] == packed && Texts[i].size() == size)
                    return int(i);
        } else {
            for (size_t i = 0; i < Texts.size(); ++i)
                if (Texts[i].size() == size && std::memcmp(Texts[i].data(), text, size) == 0)
                    return int(i);
        }
        if (Texts.size() >= size_t(Limit))
            return -1;
        Packed[Texts.size()] = packed;
        Texts.emplace_back(reinterpret_cast<const char*>(text), size);
        return int(Texts.size()) - 1;
    }
};

// A table of at least this many keys is read by two threads at once, in
// parts of at least half as many keys.
constexpr int64_t WkdCfmSplitKeys = 4000;
// A part of at most this many keys marks them in an array over its keys.
constexpr uint64_t WkdCfmDenseKeys = uint64_t(1) << 18;
// A walk over the table's keys serves when at least one key in this many
// is marked: a row looked up through an index costs several a walk passes.
constexpr int64_t WkdCfmWalkShare = 8;

// The parts of a table's keys [low, high], handed to the threads one at a
// time. A part spans at most an eighth of the keys (at most WkdCfmDenseKeys
// while that makes no more than 32 such parts); the parts shrink toward the
// end, a quarter of the keys left each, down to a sixty-fourth of the keys,
// so that the two threads end close together. Counted without overflow for
// any keys.
class TWkdCfmParts {
public:
    TWkdCfmParts(int64_t low, int64_t high) : FLow(uint64_t(low)), FSpanLess1(uint64_t(high) - uint64_t(low))
    {
        FLeast = std::max<uint64_t>(WkdCfmSplitKeys / 2, FSpanLess1 / 64);
        FMost = std::max(std::clamp<uint64_t>(WkdCfmDenseKeys, FSpanLess1 / 32, FSpanLess1 / 8), FLeast);
    }
    // The next part's first and last key; false when none is left.
    bool Next(int64_t& from, int64_t& last)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (FDone)
            return false;
        const uint64_t leftLess1 = FSpanLess1 - FTaken;
        const uint64_t keys = std::min(std::max(leftLess1 / 4, FLeast), FMost);
        from = int64_t(FLow + FTaken);
        if (keys > leftLess1) {
            last = int64_t(FLow + FSpanLess1);
            FDone = true;
        } else {
            last = int64_t(FLow + FTaken + (keys - 1));
            FTaken += keys;
        }
        return true;
    }

private:
    std::mutex FMutex;
    const uint64_t FLow, FSpanLess1;
    uint64_t FLeast, FMost, FTaken = 0;
    bool FDone = false;
};

// One frame on one of its logs, a bit of a table's read.
struct TWkdCfmMember {
    const TWkdCfmTally* Tally;
    size_t Result;  // the frame's index among the results
};

// One read of one log table for up to 62 members.
struct TWkdCfmTableRead {
    QString File, Table;
    std::vector<TWkdCfmMember> Members;
    TStatisticFlagColumns Read;  // every flag a member counts
    bool AnyLeft4 = false;
};

// One thread's read of parts of a table, on the thread's own connection.
// The keys each member's value condition gives in the part are marked
// first from the conditions' indexes alone; then one statement reads the
// marked rows, either through the indexes (the conditions joined by OR) or,
// when the marked keys are many, by one walk over the part's keys that
// takes the marked ones (each page once, no row looked up at random). A row
// counts for the members it is marked with whose period (the very condition
// of the member's own query) it meets. Both statements hand their rows to
// functions of ours as SQLite reads them, instead of returning each row.
class TWkdCfmPartReader {
public:
    TWkdCfmPartReader(const TWkdCfmTableRead& table, TStatisticScan& scan, size_t keyIdCount, std::vector<TWkdCfmQueryResult>& into)
        : FTable(table), FScan(scan), FKeyIdCount(keyIdCount), FInto(into), FMemberKeys(table.Members.size()),
          FCellOf(keyIdCount), FCellKnown(keyIdCount),
          FSeenCell(size_t(TWkdCfmSeenTexts::Limit) * size_t(TWkdCfmSeenTexts::Limit) * keyIdCount, -2),
          FMarkFunction(scan.Connection().Handle(), "stat_wkdcfm_mark", 1, &TWkdCfmPartReader::MarkStep, this),
          FRowFunction(scan.Connection().Handle(), "stat_wkdcfm_row", 1, &TWkdCfmPartReader::RowBits, this),
          FAddFunction(scan.Connection().Handle(), "stat_wkdcfm_add", -1, &TWkdCfmPartReader::AddStep, this)
    {
        const QString quoted = QuoteJetName(table.Table);
        const QString range = QStringLiteral(" AND KeyField >= :KeyFrom AND KeyField <= :KeyLast");
        QStringList conditions, periods;
        for (size_t k = 0; k < table.Members.size(); ++k) {
            const TWkdCfmTally& t = *table.Members[k].Tally;
            FMarkSql << QStringLiteral("SELECT stat_wkdcfm_mark(KeyField) FROM ") + quoted + QStringLiteral(" WHERE (") +
                            t.Condition.Sql + u')' + range;
            conditions << u'(' + t.Condition.Sql + u')';
            FRunParams.insert(t.Condition.Params);
            const QString suffix = QStringLiteral("M%1").arg(k);
            const QString period = t.Input->DatePeriod.AddDatePeriodSQL(QString(), suffix);
            if (period.trimmed().isEmpty())
                continue;
            FWithPeriod |= uint64_t(1) << k;
            periods << QStringLiteral("(CASE WHEN ") + period + QStringLiteral(" THEN ") + QString::number(int64_t(1) << k) +
                           QStringLiteral(" ELSE 0 END)");
            FRunParams.insert(t.Input->DatePeriod.DatePeriodParameters(suffix));
        }
        // The flags as plain columns in the order of Read.Sql(), each not 0
        // as sqlite3_column_int reads it: the flag word's bit of each.
        for (int i = 0; i < AwardSentFlagCount; ++i)
            if (table.Read.Sent & (1u << i))
                FFlagBits.push_back(1u << i);
        for (int i = 0; i < AwardReceivedFlagCount; ++i)
            if (table.Read.Received & (1u << i))
                FFlagBits.push_back(1u << (AwardSentFlagCount + i));
        const QString flagSql = table.Read.Sql();
        const QString select = QStringLiteral("SELECT stat_wkdcfm_add(KeyField,") +
                               (periods.isEmpty() ? QStringLiteral("0") : periods.join(u'+')) + QStringLiteral(",BandADIF,Mode,") +
                               (table.AnyLeft4 ? QStringLiteral("WWLoc") : QStringLiteral("''")) +
                               (flagSql.isEmpty() ? QString() : u',' + flagSql) + QStringLiteral(") FROM ") + quoted +
                               QStringLiteral(" WHERE ");
        FWalkSql = select + QStringLiteral("stat_wkdcfm_row(KeyField) != 0") + range;
        FIndexSql = select + u'(' + conditions.join(QStringLiteral(" OR ")) + u')' + range;
    }

    // Marks and reads the rows of keys [from, last]; false when cancelled.
    bool Read(int64_t from, int64_t last)
    {
        if (!Mark(from, last))
            return false;
        if (FMarks.Count == 0)
            return true;
        const bool walk = FMarks.Count > (uint64_t(last) - uint64_t(from)) / uint64_t(WkdCfmWalkShare);
        FCursor.Reset(&FMarks);
        QVariantMap params = FRunParams;
        params.insert(QStringLiteral("KeyFrom"), qlonglong(from));
        params.insert(QStringLiteral("KeyLast"), qlonglong(last));
        return FScan.Run(walk ? FWalkSql : FIndexSql, {}, params, [](const TSqliteStatement&) { return true; });
    }

private:
    // Marks the keys of [from, last]; false when cancelled.
    bool Mark(int64_t from, int64_t last)
    {
        const uint64_t spanLess1 = uint64_t(last) - uint64_t(from);
        const bool dense = spanLess1 < WkdCfmDenseKeys;
        FMarks.From = from;
        FMarks.Count = 0;
        FMarks.Keys.clear();
        FMarks.Bits.clear();
        if (dense)
            FMarks.Dense.assign(size_t(spanLess1) + 1, 0);
        else
            FMarks.Dense.clear();
        size_t total = 0;
        for (size_t k = 0; k < FTable.Members.size(); ++k) {
            const TWkdCfmTally& t = *FTable.Members[k].Tally;
            QVariantMap params = t.Condition.Params;
            params.insert(QStringLiteral("KeyFrom"), qlonglong(from));
            params.insert(QStringLiteral("KeyLast"), qlonglong(last));
            FMarkBit = uint64_t(1) << k;
            std::vector<int64_t>& mine = FMemberKeys[k];
            mine.clear();
            FMarkSink = dense ? nullptr : &mine;
            if (!FScan.Run(FMarkSql[qsizetype(k)], {}, params, [](const TSqliteStatement&) { return true; }))
                return false;
            // Each member's keys come ascending from its index (a locator's
            // range of squares value by value: sorted after).
            if (!std::is_sorted(mine.begin(), mine.end()))
                std::sort(mine.begin(), mine.end());
            total += mine.size();
        }
        if (dense)
            return true;
        // The sorted form: the members' keys merged.
        FMarks.Keys.reserve(total);
        FMarks.Bits.reserve(total);
        const std::vector<std::vector<int64_t>>& keys = FMemberKeys;
        std::vector<size_t> next(keys.size(), 0);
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
            FMarks.Keys.push_back(key);
            FMarks.Bits.push_back(bits);
        }
        FMarks.Count = FMarks.Keys.size();
        return true;
    }

    // stat_wkdcfm_mark(key): the key marked with the member of the
    // statement that runs.
    static void MarkStep(void* self, const TSqliteArgs& args)
    {
        auto* r = static_cast<TWkdCfmPartReader*>(self);
        const int64_t key = args.Int64(0);
        if (r->FMarkSink) {
            r->FMarkSink->push_back(key);
            return;
        }
        const uint64_t i = uint64_t(key) - uint64_t(r->FMarks.From);
        if (i >= r->FMarks.Dense.size())
            return;  // outside the part: the statement asks none
        uint64_t& bits = r->FMarks.Dense[size_t(i)];
        r->FMarks.Count += bits == 0;
        bits |= r->FMarkBit;
    }
    // stat_wkdcfm_row(key): the member bits the key is marked with, 0 when
    // it is not marked.
    static int64_t RowBits(void* self, const TSqliteArgs& args)
    {
        return int64_t(static_cast<TWkdCfmPartReader*>(self)->FCursor.Bits(args.Int64(0)));
    }
    // stat_wkdcfm_add(key, periods met, band, mode, WWLoc, flags...): one
    // marked row counted in the cells of its members.
    static void AddStep(void* self, const TSqliteArgs& args) { static_cast<TWkdCfmPartReader*>(self)->Add(args); }

    void Add(const TSqliteArgs& a)
    {
        const uint64_t marked = FCursor.Bits(a.Int64(0));
        uint64_t which = FWithPeriod ? marked & (~FWithPeriod | uint64_t(a.Int64(1))) : marked;
        if (which == 0)
            return;
        const unsigned char* bandText = a.Utf8(2);
        const unsigned char* modeText = a.Utf8(3);
        if (!bandText || !modeText)
            return;
        const int bandBytes = a.Bytes(2), modeBytes = a.Bytes(3);
        const int seenBand = FSeenBands.Find(bandText, bandBytes), seenMode = FSeenModes.Find(modeText, modeBytes);
        const bool seenPair = seenBand >= 0 && seenMode >= 0;
        uint32_t flags = 0;
        for (size_t j = 0; j < FFlagBits.size(); ++j)
            if (a.Int(5 + int(j)) != 0)
                flags |= FFlagBits[j];
        if (!seenPair) {
            StatisticFoldKeyInto(bandText, bandBytes, FBand);
            StatisticFoldKeyInto(modeText, modeBytes, FMode);
            std::fill(FCellKnown.begin(), FCellKnown.end(), false);
        }
        constexpr size_t seen = size_t(TWkdCfmSeenTexts::Limit);
        for (; which; which &= which - 1) {
            const TWkdCfmMember& m = FTable.Members[size_t(std::countr_zero(which))];
            const TWkdCfmTally& t = *m.Tally;
            if (!t.Left4.empty()) {
                const unsigned char* loc = a.Utf8(4);
                if (!t.WantsLoc(loc, a.Bytes(4)))
                    continue;
            }
            const size_t k = t.IdsIndex;
            int cell;
            if (seenPair) {
                int& known = FSeenCell[(size_t(seenBand) * seen + size_t(seenMode)) * FKeyIdCount + k];
                if (known == -2) {
                    StatisticFoldKeyInto(bandText, bandBytes, FBand);
                    StatisticFoldKeyInto(modeText, modeBytes, FMode);
                    known = t.Ids->Cell(FBand, FMode, int(t.Result->Modes.size()));
                }
                cell = known;
            } else {
                if (!FCellKnown[k]) {
                    FCellOf[k] = t.Ids->Cell(FBand, FMode, int(t.Result->Modes.size()));
                    FCellKnown[k] = true;
                }
                cell = FCellOf[k];
            }
            if (cell >= 0)
                t.Add(FInto[m.Result], cell, flags);
        }
    }

    const TWkdCfmTableRead& FTable;
    TStatisticScan& FScan;
    const size_t FKeyIdCount;
    std::vector<TWkdCfmQueryResult>& FInto;
    QStringList FMarkSql;
    QString FWalkSql, FIndexSql;
    QVariantMap FRunParams;
    uint64_t FWithPeriod = 0;
    std::vector<uint32_t> FFlagBits;  // the flag word's bit of each flag column read
    TWkdCfmMarks FMarks;
    TWkdCfmMarksCursor FCursor;
    std::vector<std::vector<int64_t>> FMemberKeys;
    uint64_t FMarkBit = 0;
    std::vector<int64_t>* FMarkSink = nullptr;  // the sorted form's keys of the member, null: dense
    std::string FBand, FMode;
    // The cell of each look-up for the row's band and mode when the pair is
    // not among the seen texts, and whether it is known yet for the row.
    std::vector<int> FCellOf;
    std::vector<bool> FCellKnown;
    // The cell of each look-up for a pair of seen band and mode texts, -2
    // until asked.
    TWkdCfmSeenTexts FSeenBands, FSeenModes;
    std::vector<int> FSeenCell;
    TSqliteFunctionScope FMarkFunction, FRowFunction, FAddFunction;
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
    // The reads walk whole tables in key order: their connections read ahead.
    constexpr bool readAhead = true;
    std::unique_ptr<TStatisticScan> scan;
    QString scanFile;
    for (const TWkdCfmTableRead& table : tables) {
        if (!scan || scanFile != table.File) {
            scan.reset();
            scan = std::make_unique<TStatisticScan>(table.File, cancel, readAhead);
            scanFile = table.File;
        }
        int64_t low = 0, high = 0;
        bool anyRow = false;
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
                               anyRow = true;
                           }
                           return true;
                       }))
            return cancelAll();
        if (!anyRow)
            continue;
        if (uint64_t(high) - uint64_t(low) < uint64_t(WkdCfmSplitKeys)) {
            TWkdCfmPartReader reader(table, *scan, keyIds.size(), results);
            if (!reader.Read(low, high))
                return cancelAll();
            continue;
        }
        // A large table: its keys in parts, read by two threads at once,
        // each row still read once. A thread done with a part takes the next
        // one left, so that a core slowed by other work does not hold the
        // read up. The second thread counts into cells of its own, added
        // after.
        TWkdCfmParts parts(low, high);
        std::atomic<bool> stop{false};
        // False when cancelled or when the other thread stopped.
        auto readParts = [&](TStatisticScan& partScan, std::vector<TWkdCfmQueryResult>& into) {
            TWkdCfmPartReader reader(table, partScan, keyIds.size(), into);
            int64_t from = 0, last = 0;
            while (parts.Next(from, last)) {
                if (stop.load())
                    return false;
                if (!reader.Read(from, last)) {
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
                TStatisticScan secondScan(table.File, cancel, readAhead);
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
