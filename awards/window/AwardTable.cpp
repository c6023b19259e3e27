/*
 * Turns an award's crosstab result into the grid to show, and a double click on that grid back
 * into the select for the QSOs behind it. BuildAwardTable decodes the cells, applies the filters
 * and counts the totals, noting in Rows and ColumnPivots where each grid row and column came from.
 * AwardQSOCommand follows those indexes back into the result, so it must get the same, unchanged
 * result the table was built from. The values it compares are bound as parameters, with lists
 * packed into one JSON array each.
 */
#include "AwardTable.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/DatePeriod.h"
#include "log/LogFields.h"
#include <QSet>


bool AwardContinentField(const QString& firstField)
{
    for (const char* f : {"Country", "P150C", "Call"})
        if (firstField.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// With 3 criteria of which 2 are visible, hidden is 1 and the values at 1 and 2 are returned.
QStringList AwardVisibleCriteria(const TAwardQueryResult& result, const TAwardResultRow& row)
{
    const int hidden = result.InputCountFieldsParam - result.VisibleCountFieldsParam;
    return row.Criteria.mid(hidden, result.VisibleCountFieldsParam);
}

TAwardTable BuildAwardTable(const TAwardQueryResult& result, const TAwardTableOptions& options)
{
    TAwardTable t;
    const int pivots = int(result.PivotColumns.size());
    t.CriteriaColumns = result.VisibleCountFieldsParam;
    const int hidden = result.InputCountFieldsParam - result.VisibleCountFieldsParam;
    t.Headers = result.FieldNames.mid(hidden, t.CriteriaColumns);
    if (options.Grouped) {
        // Each group gets a column even when no pivot mode belongs to it, which keeps the columns
        // in step with the headers. A mode whose group isn't listed goes into no column.
        for (const QString& group : options.Groups) {
            std::vector<int> members;
            for (int p = 0; p < pivots; ++p)
                if (GetModeGroup(result.PivotColumns[p]).compare(group, Qt::CaseInsensitive) == 0)
                    members.push_back(p);
            t.ColumnPivots.push_back(std::move(members));
            t.Headers << group;
        }
    } else {
        for (int p = 0; p < pivots; ++p)
            t.ColumnPivots.push_back({p});
        t.Headers << result.PivotColumns;
    }
    t.Columns = int(t.ColumnPivots.size());
    t.Worked.assign(size_t(t.Columns), 0);
    t.Confirmed.assign(size_t(t.Columns), 0);
    // Taken before the row filters below, so it also counts the rows that they drop or hide.
    t.ResultRows = int(result.Rows.size());

    const bool atAll = result.Filter == TAwardFilter::afOnlyNotCfmAtAll;
    const bool notCfm = result.Filter == TAwardFilter::afOnlyNotCfm;
    const bool continents = !options.CheckedContinents.isEmpty() && options.ContinentOf &&
                            AwardContinentField(result.FirstField);
    // Decoded per pivot column even when grouped, because the confirmed tests work on single modes
    // and not on group sums.
    std::vector<TCfmWkd> pivotStatus(static_cast<size_t>(pivots), TCfmWkd());
    std::vector<TCfmWkd> rowCells(static_cast<size_t>(t.Columns), TCfmWkd());
    t.Cells.reserve(result.Rows.size() * size_t(t.Columns));
    for (size_t r = 0; r < result.Rows.size(); ++r) {
        const TAwardResultRow& row = result.Rows[r];
        const std::span<const TAwardCell> cells = result.RowCells(row);
        bool anyCfm = false;
        for (int p = 0; p < pivots; ++p) {
            pivotStatus[size_t(p)] = GetCfmWkd(cells[size_t(p)], result.Spec, options.ShowMethod, options.Boxes);
            // Looks at all pivot columns, including modes that no group column shows, so a
            // confirmation there also drops the row under "At all".
            anyCfm = anyCfm || pivotStatus[size_t(p)].CfmWkdType == TCfmWkdType::cwCfm;
        }
        if (atAll && anyCfm)
            continue;  // neither shown nor counted
        // The window's copy: "Only NOT cfm QSO" empties the confirmed cells.
        auto kept = [&](int p) {
            return !cells[size_t(p)].Empty() && !(notCfm && pivotStatus[size_t(p)].CfmWkdType == TCfmWkdType::cwCfm);
        };
        bool rowWorked = false, rowConfirmed = false;
        for (int c = 0; c < t.Columns; ++c) {
            const std::vector<int>& members = t.ColumnPivots[size_t(c)];
            TCfmWkd status;
            if (!options.Grouped) {
                if (kept(members.front()))
                    status = pivotStatus[size_t(members.front())];
            } else {
                // The raw cells are added up first and decoded once as a sum. With "Only NOT cfm
                // QSO", a group of one confirmed and one worked mode is thus decoded from the
                // worked mode alone.
                TAwardCell sum;
                for (int p : members)
                    if (kept(p))
                        AddCell(sum, cells[size_t(p)]);
                if (!sum.Empty())
                    status = GetCfmWkd(sum, result.Spec, options.ShowMethod, options.Boxes);
            }
            // Counts what is left after emptying, so confirmed cells removed by the filter are
            // missing from the worked totals too.
            if (status.CfmWkdType != TCfmWkdType::cwNone) {
                ++t.Worked[size_t(c)];
                rowWorked = true;
                if (status.CfmWkdType == TCfmWkdType::cwCfm) {
                    ++t.Confirmed[size_t(c)];
                    rowConfirmed = true;
                }
            }
            // The buffer is reused for each row; every column is assigned again here, so nothing
            // carries over from the row before.
            rowCells[size_t(c)] = std::move(status);
        }
        t.WorkedRows += rowWorked;
        t.ConfirmedRows += rowConfirmed;
        if (continents) {
            // This test has to come after the totals: the checked continents change which rows are
            // seen, not the award's score.
            const QString continent = options.ContinentOf(result.FirstField, row.Criteria.value(0));
            if (!continent.isEmpty() && !options.CheckedContinents.contains(continent, Qt::CaseInsensitive))
                continue;  // counted, not shown
        }
        // Rows and Cells must grow together, one index and Columns cells at a time, since Cell()
        // finds a cell by gridRow * Columns + column.
        t.Rows.push_back(r);
        for (TCfmWkd& c : rowCells)
            t.Cells.push_back(c);
    }

    // "At all" uses WorkedRows because ResultRows still includes the rows skipped above. Without a
    // filter the text is rows/worked/confirmed, for example 120/95/40.
    switch (result.Filter) {
    case TAwardFilter::afOnlyCfm: t.TotalText = QString::number(t.ResultRows) + QStringLiteral(" Cfm"); break;
    case TAwardFilter::afOnlyNotCfm: t.TotalText = QString::number(t.ResultRows) + QStringLiteral(" not Cfm"); break;
    case TAwardFilter::afOnlyNotWkd: t.TotalText = QString::number(t.ResultRows) + QStringLiteral(" not Wkd"); break;
    case TAwardFilter::afOnlyNotCfmAtAll: t.TotalText = QString::number(t.WorkedRows) + QStringLiteral(" not Cfm at all"); break;
    default:
        t.TotalText = QString::number(t.ResultRows) + u'/' + QString::number(t.WorkedRows) + u'/' + QString::number(t.ConfirmedRows);
        break;
    }
    return t;
}

// --- The QSOs behind a cell --------------------------------------------------------

namespace {

bool IntegerField(const QString& field)
{
    return field.compare(QLatin1String("WAZ"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("ITU"), Qt::CaseInsensitive) == 0;
}

// The criteria value as the log compares it: the zone's number for WAZ and
// ITU (a text that is no number matches nothing), locators in upper case.
QVariant CriteriaParam(const QString& field, bool locator, const QString& value)
{
    // " 14 " is bound as the number 14, while "abc" becomes an empty text.
    if (IntegerField(field)) {
        bool ok = false;
        const qlonglong n = value.trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant(QString());
    }
    return locator ? QVariant(value.toUpper()) : QVariant(value);
}

// Builds the array by hand: the values 14 and a"b give [14,"a\"b"]. An empty list gives [], for
// which IN matches no row.
QString JsonArray(const QVariantList& values)
{
    QStringList items;
    for (const QVariant& v : values) {
        // Numbers stay unquoted so that json_each returns integers, as the zone fields need;
        // quoted they would come back as text.
        if (v.typeId() == QMetaType::LongLong) {
            items << QString::number(v.toLongLong());
            continue;
        }
        QString s = v.toString();
        QString out = QStringLiteral("\"");
        for (QChar c : s) {
            if (c == u'"' || c == u'\\')
                out += u'\\';
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                continue;
            }
            out += c;
        }
        items << out + u'"';
    }
    return u'[' + items.join(u',') + u']';
}

// "expr IN (...)" of a list bound as one JSON array: a header click on a
// big award makes tens of thousands of values, past SQLite's bound limit.
QString InList(const QString& expr, const QVariantList& values, const QString& name, QVariantMap& params)
{
    // The map key has no colon, the SQL has one. A name may be used once per command, otherwise
    // the second list would replace the first.
    params.insert(name, JsonArray(values));
    return expr + QStringLiteral(" IN (SELECT value FROM json_each(:") + name + QStringLiteral("))");
}

// Each entry becomes a text variant, so JsonArray quotes it even if it looks like a number.
QVariantList Texts(const QStringList& list)
{
    QVariantList out;
    for (const QString& s : list)
        out << s;
    return out;
}

// The log stores modes, not groups, so each checked group is replaced by its modes, which the
// conversion returns one per line.
QStringList ModesOf(const QStringList& modes, bool groups)
{
    if (!groups)
        return modes;
    QStringList out;
    for (const QString& g : modes)
        out << ConvertModeByType(g, TModeType::mtLogModeFromDXCCMode, false).split(u'\n', Qt::SkipEmptyParts);
    return out;
}

}  // namespace

TAwardQSOCommand AwardQSOCommand(const TAwardQueryResult& result, const TAwardTable& table, const TAwardQSOClick& click,
                                 const TDatePeriod& period)
{
    TAwardQSOCommand cmd;
    const QStringList fields = QStringList{result.FirstField, result.SecondField, result.ThridField}.mid(0, result.InputCountFieldsParam);
    // The locator is cut to the length the award counts by, 2 characters for big squares and 4
    // otherwise, and put in upper case. CriteriaParam does the same to the case of the value, or
    // the two sides would not match.
    auto criteriaExpr = [&](int level) {
        if (level == 0 && result.FirstField.compare(QLatin1String("WWLoc"), Qt::CaseInsensitive) == 0)
            return result.BigWWLoc ? QStringLiteral("UCase(LEFT(WWLoc,2))") : QStringLiteral("UCase(LEFT(WWLoc,4))");
        return fields[level];
    };
    auto isLocator = [&](int level) {
        return level == 0 && result.FirstField.compare(QLatin1String("WWLoc"), Qt::CaseInsensitive) == 0;
    };
    QString where;
    if (click.GridRow >= 0) {
        if (size_t(click.GridRow) >= table.Rows.size())
            return cmd;
        // Filters may have left out rows, so the grid row is not the result row: if result row 0
        // was dropped, grid row 0 has index 1 in Rows.
        const TAwardResultRow& row = result.Rows[table.Rows[size_t(click.GridRow)]];
        if (click.Column >= 0) {
            if (table.Cell(size_t(click.GridRow), click.Column).CfmWkdType == TCfmWkdType::cwNone)
                return cmd;
        } else {
            // A click on a criteria column stands for the whole row, so one cell with a status is
            // enough to open the list.
            bool any = false;
            for (int c = 0; c < table.Columns && !any; ++c)
                any = table.Cell(size_t(click.GridRow), c).CfmWkdType != TCfmWkdType::cwNone;
            if (!any)
                return cmd;
        }
        for (int level = 0; level < fields.size(); ++level) {
            const QString name = QStringLiteral("C") + QString::number(level + 1);
            where += (level == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + criteriaExpr(level) + QStringLiteral(" = :") + name;
            cmd.Params.insert(name, CriteriaParam(fields[level], isLocator(level), row.Criteria.value(level)));
        }
    } else {
        // Without a data row, the condition covers the values of all result rows, including those
        // the grid leaves out.
        for (int level = 0; level < fields.size(); ++level) {
            QVariantList values;
            QSet<QString> seen;
            for (const TAwardResultRow& row : result.Rows) {
                const QVariant v = CriteriaParam(fields[level], isLocator(level), row.Criteria.value(level));
                // Duplicates are found by the text as bound, after conversion, so locators
                // differing only in case, or zones "5" and "05", give one entry.
                const QString key = v.toString();
                if (!seen.contains(key)) {
                    seen.insert(key);
                    values << v;
                }
            }
            where += (level == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                     InList(criteriaExpr(level), values, QStringLiteral("C") + QString::number(level + 1), cmd.Params);
        }
        if (click.ConfirmedGrid)
            where += GetCfmCondition(click.Boxes);
    }
    // No criteria means no WHERE has been started, and the parts below all continue one with AND.
    if (where.isEmpty())
        return cmd;

    const QStringList checkedModes = ModesOf(click.CheckedModes, click.DXCCMode);
    if (click.Column >= 0 && click.Column < table.Columns) {
        // A group column yields the modes it sums, not the group's name, because the log is
        // searched by mode.
        QStringList columnItems;
        for (int p : table.ColumnPivots[size_t(click.Column)])
            columnItems << result.PivotColumns[p];
        // The clicked column takes the place of the checks of its own kind: a mode column ignores
        // the checked modes and a band column the checked bands. The checks of the other kind
        // still apply, and an empty list sets no limit.
        if (!click.ByBands) {
            where += QStringLiteral(" AND ") + InList(QStringLiteral("Mode"), Texts(columnItems),
                                                      QStringLiteral("M"), cmd.Params);
            if (!click.CheckedBands.isEmpty())
                where += QStringLiteral(" AND ") + InList(QStringLiteral("BandADIF"), Texts(click.CheckedBands), QStringLiteral("B"), cmd.Params);
        } else {
            where += QStringLiteral(" AND BandADIF = :B");
            cmd.Params.insert(QStringLiteral("B"), columnItems.value(0));
            if (!checkedModes.isEmpty())
                where += QStringLiteral(" AND ") + InList(QStringLiteral("Mode"), Texts(checkedModes), QStringLiteral("M"), cmd.Params);
        }
    } else {
        if (!checkedModes.isEmpty())
            where += QStringLiteral(" AND ") + InList(QStringLiteral("Mode"), Texts(checkedModes), QStringLiteral("M"), cmd.Params);
        if (!click.CheckedBands.isEmpty())
            where += QStringLiteral(" AND ") + InList(QStringLiteral("BandADIF"), Texts(click.CheckedBands), QStringLiteral("B"), cmd.Params);
    }
    // The period comes last and is joined with AND, which is valid because where already holds a
    // WHERE by now.
    cmd.Sql = LogSelectText() + where + period.AddDatePeriodSQL(QStringLiteral("AND"), QString());
    return cmd;
}
