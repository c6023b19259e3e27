/*
 * Counts QSOs and confirmed QSOs while scanning the log, then packs them into a compact table
 * sorted by row and column. Bands, modes and calls become small numbers through maps keyed by
 * folded text, and the row callback adds to the cell which those numbers select. Cells live in a
 * flat array when columns are few, otherwise in a hash map. After the scan they go into one sorted
 * list, from which RowStart and Entries are filled; Cell() depends on that order for its binary
 * search.
 */
#include "StatisticCounts.h"
#include "StatisticScan.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_JetSql.h"
#include "log/QSORecordOps.h"
#include <algorithm>
#include <unordered_map>
#include <vector>

TCountCell TStatisticCounts::Cell(int row, int column) const
{
    // RowStart has one element more than there are rows: with 3 rows it holds 4, so row 3 is
    // refused. It is empty in a cancelled result, where any row gives an empty cell.
    if (row < 0 || row + 1 >= int(RowStart.size()))
        return {};
    const auto first = Entries.begin() + RowStart[size_t(row)];
    const auto last = Entries.begin() + RowStart[size_t(row) + 1];
    const auto it = std::lower_bound(first, last, uint32_t(column), [](const auto& e, uint32_t c) { return e.first < c; });
    return it != last && it->first == uint32_t(column) ? it->second : TCountCell();
}

uint32_t ProgramReceivedFlags()
{
    const QStringList counted = CountedReceivedQSLFields();
    const TConfirmationKind* kinds = ConfirmationKinds();
    uint32_t bits = 0;
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if (counted.contains(QLatin1String(kinds[i].ReceivedField), Qt::CaseInsensitive))
            bits |= 1u << i;
    // No flag switched on means that all 16 count, so the result is never 0.
    return bits ? bits : 0xFFFFu;
}

TStatisticCounts RunStatisticCounts(const TStatisticCountsInput& input)
{
    TStatisticCounts r;
    r.ModesPerBand = input.ColumnsByMode ? int(input.Modes.size()) : 1;
    r.ColumnCount = int(input.Bands.size()) * r.ModesPerBand;
    std::unordered_map<std::string, uint32_t> bandIds, modeIds, rowIds;
    // A band listed twice keeps its first number; the column of the repeat stays empty.
    for (int i = 0; i < input.Bands.size(); ++i)
        bandIds.try_emplace(StatisticFoldKey(input.Bands[i]), uint32_t(i));
    for (int i = 0; i < input.Modes.size(); ++i)
        modeIds.try_emplace(StatisticFoldKey(input.Modes[i]), uint32_t(i));
    QStringList rows;
    const bool listed = input.RowsByCall && !input.OnlyCalls.isEmpty();
    // The whole log is counted under one unnamed row, whose number is the 0 that rowId starts
    // with.
    if (!input.RowsByCall)
        rows << QString();
    if (listed)
        for (const QString& c : input.OnlyCalls) {
            const QString call = c.trimmed();
            // Blank and repeated calls are dropped before they get a number, so row numbers stay
            // without gaps. If nothing remains, no query runs and the result has no rows.
            if (!call.isEmpty() && rowIds.try_emplace(StatisticFoldKey(call), uint32_t(rows.size())).second)
                rows << call;
        }
    std::unordered_map<uint64_t, TCountCell> cells;
    // Few columns (no split by mode): a row's cells side by side, counted
    // in place; else only the cells met, by row and column.
    const bool dense = r.ColumnCount > 0 && r.ColumnCount <= 64;
    std::vector<TCountCell> denseCells;
    if (input.RowsByCall && !listed)
        rowIds.reserve(1 << 15);
    // Only the received flags that count are read.
    TStatisticFlagColumns flags;
    // With no sent fields selected, any flag value from column 3 on is a received one, which the
    // confirmation test below relies on.
    flags.Sent = 0;
    flags.Received = input.ReceivedFlags & 0xFFFFu;

    // Without bands or modes nothing can match, so the log is not opened; listed calls still come
    // out as rows with empty cells.
    if (r.ColumnCount > 0 && !input.Modes.isEmpty()) {
        TStatisticScan scan(input.LogDatabaseFile, input.Cancel);
        const QString flagSql = flags.ReadSql(scan);
        const QString select = QStringLiteral("SELECT Call,BandADIF,Mode") + (flagSql.isEmpty() ? QString() : u',' + flagSql) +
                               QStringLiteral(" FROM ") +
                               QuoteJetName(input.LogTable) + QStringLiteral(" WHERE ");
        const QString period = input.DatePeriod.AddDatePeriodSQL(QStringLiteral("AND"), QString());
        const QVariantMap dates = input.DatePeriod.DatePeriodParameters(QString());
        std::string key;
        auto row = [&](const TSqliteStatement& s) {
            const auto* band = s.Utf8(1);
            const auto* mode = s.Utf8(2);
            // Returning true skips just this QSO; false would end the scan.
            if (!band || !mode)
                return true;
            StatisticFoldKeyInto(band, s.Bytes(1), key);
            const auto b = bandIds.find(key);
            if (b == bandIds.end())
                return true;
            StatisticFoldKeyInto(mode, s.Bytes(2), key);
            const auto m = modeIds.find(key);
            if (m == modeIds.end())
                return true;
            uint32_t rowId = 0;
            if (input.RowsByCall) {
                const auto* call = s.Utf8(0);
                if (!call)
                    return true;
                StatisticFoldKeyInto(call, s.Bytes(0), key);
                if (key.empty())
                    return true;
                if (listed) {
                    const auto it = rowIds.find(key);
                    if (it == rowIds.end())
                        return true;
                    rowId = it->second;
                } else {
                    // The number is taken before the call is appended, so it equals the index in
                    // rows. The first spelling met becomes the title for later ones that differ in
                    // case.
                    const auto [it, added] = rowIds.try_emplace(key, uint32_t(rows.size()));
                    if (added)
                        rows << QString::fromUtf8(reinterpret_cast<const char*>(call), s.Bytes(0));
                    rowId = it->second;
                }
            }
            // With 3 modes per band, band 2 and mode 1 give column 2 * 3 + 1 = 7, the same formula
            // as TStatisticCounts::Column().
            const uint32_t column = b->second * uint32_t(r.ModesPerBand) + (input.ColumnsByMode ? m->second : 0);
            TCountCell* at;
            if (dense) {
                const size_t index = size_t(rowId) * size_t(r.ColumnCount) + column;
                // Doubling keeps the number of reallocations low as new calls appear. The pointer
                // is taken after the resize because that may move the array.
                if (index >= denseCells.size())
                    denseCells.resize(std::max(index + 1, denseCells.size() * 2));
                at = &denseCells[index];
            } else {
                // Row in the upper 32 bits and column in the lower 32, so that sorting by this key
                // orders by row first.
                at = &cells[(uint64_t(rowId) << 32) | column];
            }
            TCountCell& cell = *at;
            ++cell.Qsos;
            const int read = s.ColumnCount();
            // Stops at the first flag set, so a QSO with several confirmations counts once. With
            // no flag columns selected the loop does not run and Confirmed stays 0.
            for (int i = 3; i < read; ++i)
                if (s.Int(i) != 0) {
                    ++cell.Confirmed;
                    break;
                }
            return true;
        };
        bool done = true;
        if (listed) {
            // The Call index once per listed call: the calls are bound, never
            // written into the text.
            for (const QString& call : rows) {
                QVariantMap params = dates;
                params.insert(QStringLiteral("StatCall"), call);
                if (!(done = scan.Run(select + QStringLiteral("Call = :StatCall") + period, {}, params, row)))
                    break;
            }
        } else
            done = scan.Run(select + QStringLiteral("1") + period, {}, dates, row);
        // The partial counts are dropped: Rows, RowStart and Entries are still empty here.
        if (!done) {
            r.Cancelled = true;
            return r;
        }
    }

    // Rows in order; the cells of each row by column.
    std::vector<uint32_t> order(size_t(rows.size()));
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (input.RowsByCall && !listed) {
        // A call without QSOs in the counted bands and modes is not listed.
        std::vector<std::string> keys(order.size());
        for (const auto& [k, id] : rowIds)
            keys[id] = k;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    }
    // The inverse of order, from scan number to final row. Calls met as B, C, A give order {2, 0,
    // 1} and position {1, 2, 0}.
    std::vector<uint32_t> position(order.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        position[order[i]] = i;
    std::vector<std::pair<uint64_t, TCountCell>> sorted;
    sorted.reserve(cells.size());
    for (const auto& [k, cell] : cells)
        sorted.push_back({(uint64_t(position[size_t(k >> 32)]) << 32) | (k & 0xFFFFFFFFu), cell});
    for (size_t index = 0; index < denseCells.size(); ++index)
        if (denseCells[index].Qsos != 0)
            sorted.push_back({(uint64_t(position[index / size_t(r.ColumnCount)]) << 32) | (index % size_t(r.ColumnCount)),
                              denseCells[index]});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (uint32_t i : order)
        r.Rows << rows[int(i)];
    // Rows with 2, 0 and 3 cells give RowStart {0, 2, 2, 5}; a row without cells has equal start
    // and end.
    r.RowStart.assign(size_t(rows.size()) + 1, 0);
    r.Entries.reserve(sorted.size());
    size_t at = 0;
    for (uint32_t row = 0; row < uint32_t(rows.size()); ++row) {
        r.RowStart[row] = uint32_t(r.Entries.size());
        while (at < sorted.size() && (sorted[at].first >> 32) == row) {
            r.Entries.push_back({uint32_t(sorted[at].first & 0xFFFFFFFFu), sorted[at].second});
            ++at;
        }
    }
    r.RowStart[size_t(rows.size())] = uint32_t(r.Entries.size());
    return r;
}
