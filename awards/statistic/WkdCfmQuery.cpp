#include "WkdCfmQuery.h"
#include "StatisticScan.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_JetSql.h"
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

TWkdCfmCondition WkdCfmCondition(const TWkdCfmStatisticDef& statistic, const QStringList& values)
{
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
            terms << field + QStringLiteral(" = :StatValue0");
            c.Params.insert(QStringLiteral("StatValue0"), zone);
        } else if (i == 0 && statistic.Left4) {
            if (value.size() != 4)
                return {};
            // The squares that start with the four characters: from them up
            // to the next value of the fourth character.
            QString next = value.toUpper();
            next[3] = QChar(char16_t(next[3].unicode() + 1));
            terms << field + QStringLiteral(" >= :StatValue0 AND ") + field + QStringLiteral(" < :StatValueEnd");
            c.Params.insert(QStringLiteral("StatValue0"), value.toUpper());
            c.Params.insert(QStringLiteral("StatValueEnd"), next);
            c.Left4 = value;
        } else {
            const QString name = QStringLiteral("StatValue") + QString::number(i);
            terms << field + QStringLiteral(" = :") + name;
            c.Params.insert(name, value);
        }
    }
    c.Sql = terms.join(QStringLiteral(" AND "));
    c.Valid = !terms.isEmpty();
    return c;
}

TWkdCfmQueryResult RunWkdCfmQuery(const TWkdCfmQueryInput& input)
{
    TWkdCfmQueryResult r;
    r.Bands = input.Bands;
    r.Modes = input.Modes;
    r.Cells.resize(size_t(r.Bands.size()) * size_t(r.Modes.size()));
    if (!input.Statistic || input.SelectedLogs.isEmpty() || r.Cells.empty())
        return r;
    const TWkdCfmCondition condition = WkdCfmCondition(*input.Statistic, input.Values);
    if (!condition.Valid)
        return r;
    std::unordered_map<std::string, int> bandIds, modeIds;
    for (int i = 0; i < r.Bands.size(); ++i)
        bandIds.try_emplace(StatisticFoldKey(r.Bands[i]), i);
    for (int i = 0; i < r.Modes.size(); ++i)
        modeIds.try_emplace(StatisticFoldKey(r.Modes[i]), i);
    const std::string left4 = StatisticFoldKey(condition.Left4);
    TStatisticFlagColumns flags;
    flags.Sent = input.SentFlags & 0x3Fu;
    flags.Received = input.ReceivedFlags & 0xFFFFu;

    TStatisticScan scan(input.LogDatabaseFile, input.Cancel);
    const QString flagSql = flags.ReadSql(scan);
    std::string key;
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
        const QString sql = QStringLiteral("SELECT BandADIF,Mode,") + (left4.empty() ? QStringLiteral("''") : QStringLiteral("WWLoc")) +
                            (flagSql.isEmpty() ? QString() : u',' + flagSql) + QStringLiteral(" FROM ") + table +
                            QStringLiteral(" WHERE ") + rows;
        QVariantMap params = condition.Params;
        params.insert(input.DatePeriod.DatePeriodParameters(suffix));
        const bool done = scan.Run(sql, {}, params, [&](const TSqliteStatement& s) {
            const auto* band = s.Utf8(0);
            const auto* mode = s.Utf8(1);
            if (!band || !mode)
                return true;
            if (!left4.empty()) {
                const auto* loc = s.Utf8(2);
                if (!loc || s.Bytes(2) < 4 || StatisticFoldKey(loc, 4) != left4)
                    return true;
            }
            StatisticFoldKeyInto(band, s.Bytes(0), key);
            const auto b = bandIds.find(key);
            if (b == bandIds.end())
                return true;
            StatisticFoldKeyInto(mode, s.Bytes(1), key);
            const auto m = modeIds.find(key);
            if (m == modeIds.end())
                return true;
            flags.AddQSOToCell(s, 3, 0xFFFFu, r.Cells[size_t(b->second) * size_t(r.Modes.size()) + size_t(m->second)]);
            r.Any = true;
            return true;
        });
        if (!done) {
            r.Cancelled = true;
            r.Cells.assign(r.Cells.size(), TAwardCell());
            r.Any = false;
            return r;
        }
    }
    return r;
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
