/*
 * Builds and runs the SQL behind the QSO grids: call queries, finds, sorting, flag changes, bulk
 * updates and copies between logs. The query builders only return text with named parameters,
 * while the finds and the sort act on an open data set and the bulk operations write through a
 * connection. Values are bound as parameters, and table and field names written into the text go
 * through BracketJetName. The find functions share one remembered filter per data set, so a later
 * find without arguments repeats the last one. Field names for bulk updates and flag changes are
 * checked against the log's field list before any statement is built.
 */
#include "LogGridSql.h"
#include "GridForm.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogHooks.h"
#include "log/QSORecordOps.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/DatePeriod.h"
#include "Utils/station/FndCall.h"
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace {

// Reduces a call to its home call. The country data's answer is taken only when it holds both a
// main prefix and a home call; otherwise the call is parsed. If the parse yields no home call
// either, the call itself comes back, so a non-empty call never turns into an empty search
// pattern.
QString HomeCallOf(const QString& call, int32_t dayNumber)
{
    TCountryData data;
    GetCountryDataForCall(call, dayNumber, data);
    if (!data.MainPref.isEmpty() && !data.HomeCall.isEmpty())
        return data.HomeCall;
    TCallData parsed;
    ParseCallSign(call, dayNumber, false, parsed);
    return parsed.HomeCall.isEmpty() ? call : parsed.HomeCall;
}

TFilterParamData TextParam(int n, const QString& value)
{
    return TFilterParamData(QStringLiteral("CallCond%1").arg(n), TFieldType::ftWideString, value);
}

// Turns the parameter list into the name-to-value map a query takes. Each value is converted by
// its declared type, and a name that occurs twice keeps its last value.
QVariantMap ParamMap(const std::vector<TFilterParamData>& params)
{
    QVariantMap m;
    for (const TFilterParamData& p : params)
        m.insert(p.Name, TypedParamValue(p.DataType, p.Value));
    return m;
}



}  // namespace

// Builds the WHERE part for a call in five modes: 0 exact, 1 home call with its portable forms, 2
// home call anywhere in the call, 3 beginning with the text, 4 containing the text. An empty call
// or a mode above 4 gives an empty condition, which callers must treat as no restriction. The call
// is trimmed and upper-cased first; dayNumber matters only to modes 1 and 2, which look up the
// home call.
TFilterData BuildCallCondition(const QString& call, uint8_t mode, int32_t dayNumber)
{
    TFilterData r;
    const QString x = call.trimmed().toUpper();
    if (x.isEmpty() || mode > 4)
        return r;
    switch (mode) {
    case 0:
        r.FilterStr = QStringLiteral("Call = :CallCond0");
        r.Params = {TextParam(0, x)};
        break;
    case 1: {
        // For the home call K1ABC the four patterns are K1ABC, K1ABC/%, %/K1ABC and %/K1ABC/%. The
        // slashes keep longer calls such as K1ABCD out, which the plain %K1ABC% of mode 2 would
        // let in.
        const QString h = HomeCallOf(x, dayNumber);
        r.FilterStr = QStringLiteral("(Call = :CallCond0 OR Call LIKE :CallCond1 OR Call LIKE :CallCond2 OR Call LIKE :CallCond3)");
        r.Params = {TextParam(0, h), TextParam(1, h + QStringLiteral("/%")), TextParam(2, QStringLiteral("%/") + h),
                    TextParam(3, QStringLiteral("%/") + h + QStringLiteral("/%"))};
        break;
    }
    case 2:
        r.FilterStr = QStringLiteral("Call LIKE :CallCond0");
        r.Params = {TextParam(0, u'%' + HomeCallOf(x, dayNumber) + u'%')};
        break;
    case 3:
        r.FilterStr = QStringLiteral("Call LIKE :CallCond0");
        r.Params = {TextParam(0, x + u'%')};
        break;
    case 4:
        r.FilterStr = QStringLiteral("Call LIKE :CallCond0");
        r.Params = {TextParam(0, u'%' + x + u'%')};
        break;
    }
    return r;
}

TFilterData BuildCallCondition(const QString& call, uint8_t mode) { return BuildCallCondition(call, mode, TodayDayNumber()); }

// Composes the statement and its parameters without running it. With the main filter in use the
// module's own select text is the base; otherwise the general log select is filled in with the
// bracketed table name.
TLogQueryText OpenLogQuery(TLogDataModule* module, const QString& logTableName, const QString& call, uint8_t mode,
                           const TDatePeriod* datePeriod, bool useMainFilter, const QString& extraSql)
{
    const TFilterData c = BuildCallCondition(call, mode);
    TLogQueryText q;
    q.Params = ParamMap(c.Params);
    // The main filter belongs to the log the module has open, so it is applied only when that log
    // is the one asked for, compared without regard to case.
    if (useMainFilter && module && module->LogName().compare(logTableName, Qt::CaseInsensitive) == 0 &&
        !module->Filter.MainFilter.FilterStr.isEmpty()) {
        const TFilterData& main = module->Filter.MainFilter;
        q.Sql = module->SelectString + QStringLiteral(" WHERE ") + main.FilterStr;
        if (!c.FilterStr.isEmpty())
            q.Sql += QStringLiteral(" AND ") + c.FilterStr;
        // Both parameter sets end up in one map, so the main filter's names must differ from
        // CallCond0 to CallCond3; an equal name would replace the call's value.
        q.Params.insert(ParamMap(main.Params));
        if (main.RunBound) {
            // For a worker: its own stop is its Break, nothing of the main thread's.
            q.RunBound = *main.RunBound;
            q.RunBound->Break = nullptr;
            q.RunBound->Ended = nullptr;
        }
        return q;
    }
    const QString base = QString(LogSelectText()).replace(QStringLiteral("%LOGNAME%"), BracketJetName(logTableName));
    if (!c.FilterStr.isEmpty()) {
        q.Sql = base + QStringLiteral(" WHERE ") + c.FilterStr + extraSql;
        if (datePeriod) {
            q.Sql += datePeriod->AddDatePeriodSQL(QStringLiteral("AND"), QString());
            q.Params.insert(datePeriod->DatePeriodParameters(QString()));
        }
    } else if (!extraSql.isEmpty()) {
        // Without a call condition the extra text is either an ORDER clause, joined directly and
        // so in need of its own leading blank, or a bare condition that gets its WHERE here.
        // Trimming and upper-casing serve only this test; the text itself goes in unchanged.
        q.Sql = extraSql.trimmed().toUpper().startsWith(QStringLiteral("ORDER")) ? base + extraSql : base + QStringLiteral(" WHERE ") + extraSql;
    } else {
        q.Sql = base;
    }
    return q;
}

// --- Finds --------------------------------------------------------------

TFindFilter& DataSetFindFilter(const TZrDataSet& dataSet)
{
    // Keyed by the address of the data set; the first request for a data set creates a default
    // filter.
    static QHash<const TZrDataSet*, TFindFilter> filters;
    return filters[&dataSet];
}

namespace {

// Gives the SQL expression a find compares with its value. A single field stands alone; several
// are joined with a hyphen, so Call and Band are searched with a value like K1ABC-20M. Nz keeps an
// empty field from differing from the empty text RowMatches sees. An unknown field, or one that is
// not a stored data field, yields an empty expression, and the find then reports nothing found.
QString FindExpression(const TZrDataSet& dataSet, const TFindFilter& filter)
{
    QStringList parts;
    for (const QString& f : filter.Fields) {
        if (dataSet.FieldIndex(f) < 0 || dataSet.Field(dataSet.FieldIndex(f)).Kind != TZrFieldKind::fkData)
            return QString();
        parts << (filter.Fields.size() > 1 ? QStringLiteral("Nz(%1,'')").arg(BracketJetName(f)) : BracketJetName(f));
    }
    return parts.join(QStringLiteral(" & '-' & "));
}

std::vector<TZrParam> FindParams(const TFindFilter& filter)
{
    return {{QStringLiteral("FindValue"), TFieldType::ftWideString, filter.Partial ? filter.Value + u'%' : filter.Value}};
}

QString FindCondition(const QString& expression, const TFindFilter& filter)
{
    return expression + (filter.Partial ? QStringLiteral(" LIKE :FindValue") : QStringLiteral(" = :FindValue"));
}

// Makes the same comparison as the SQL condition, but on a row already read, for the backward
// search. Fields must exist in the data set, which FindExpression has checked before this is
// reached.
bool RowMatches(const TZrDataSet& dataSet, const TZrRecord& row, const TFindFilter& filter)
{
    QStringList parts;
    for (const QString& f : filter.Fields)
        parts << row[dataSet.FieldIndex(f)].toString();
    const QString text = parts.join(u'-');
    return filter.Partial ? text.startsWith(filter.Value, Qt::CaseInsensitive) : text.compare(filter.Value, Qt::CaseInsensitive) == 0;
}

// The direction is 0 for the first match, positive for the next and negative for the previous one.
// An inactive data set, an invalid filter and an exception during the search all give false, so a
// caller cannot tell an error from no match.
bool FindByFilter(TZrDataSet& dataSet, const TFindFilter& filter, int direction)
{
    try {
        if (!dataSet.Active() || !filter.Valid())
            return false;
        const QString expression = FindExpression(dataSet, filter);
        if (expression.isEmpty())
            return false;
        if (direction >= 0)
            return dataSet.Find(FindCondition(expression, filter), FindParams(filter), direction > 0);
        // Backwards: the rows before the current one, a page at a time.
        constexpr int page = 512;
        // ReadRecords counts from 0 and RecNo from 1. At record 1000 the first page is read from
        // 487 and covers records 488 to 999, so the current row is left out; a match at index i of
        // the page is record from + i + 1. Each page is scanned from its end so that the nearest
        // earlier match wins. On record 1 the loop does not run.
        for (int64_t end = dataSet.RecNo() - 1; end > 0; end -= page) {
            const int64_t from = std::max<int64_t>(end - page, 0);
            const std::vector<TZrRecord> rows = dataSet.ReadRecords(from, int(end - from));
            for (int64_t i = int64_t(rows.size()) - 1; i >= 0; --i)
                if (RowMatches(dataSet, rows[size_t(i)], filter)) {
                    dataSet.SetRecNo(from + i + 1);
                    return true;
                }
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool FindFirstByFilter(TZrDataSet& dataSet, const TFindFilter& filter)
{
    // The filter is stored before searching, so the next and prior finds without arguments
    // continue with it even when this search finds nothing.
    DataSetFindFilter(dataSet) = filter;
    return FindByFilter(dataSet, filter, 0);
}

bool FindFirstByFilter(TZrDataSet& dataSet, const QString& fieldName, const QString& value, bool partial)
{
    return FindFirstByFilter(dataSet, TFindFilter{{fieldName}, value, partial});
}

bool FindNextByFilter(TZrDataSet& dataSet, const QString& fieldName, const QString& value, bool partial)
{
    DataSetFindFilter(dataSet) = TFindFilter{{fieldName}, value, partial};
    return FindByFilter(dataSet, DataSetFindFilter(dataSet), 1);
}

bool FindPriorByFilter(TZrDataSet& dataSet, const QString& fieldName, const QString& value, bool partial)
{
    DataSetFindFilter(dataSet) = TFindFilter{{fieldName}, value, partial};
    return FindByFilter(dataSet, DataSetFindFilter(dataSet), -1);
}

bool FindNextByFilter(TZrDataSet& dataSet) { return FindByFilter(dataSet, DataSetFindFilter(dataSet), 1); }
bool FindPriorByFilter(TZrDataSet& dataSet) { return FindByFilter(dataSet, DataSetFindFilter(dataSet), -1); }

// Reopens the data set with new order keys, so the former position is not kept: ascending order
// ends on the last row and descending order on the first.
void SortDataSetByField(TZrDataSet& dataSet, const QString& fieldName, bool ascending)
{
    // A pending edit is posted first, because the data set is closed below.
    if (dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert)
        dataSet.Post();
    TZrDataSetParts parts = dataSet.Parts();
    // Date and time sort as a pair whichever of the two was chosen; by time alone, QSOs of
    // different days would be mixed.
    if (fieldName == QLatin1String("DateQSO") || fieldName == QLatin1String("TimeQSO"))
        parts.OrderKeys = {{QStringLiteral("DateQSO"), ascending}, {QStringLiteral("TimeQSO"), ascending}};
    else
        parts.OrderKeys = {{fieldName, ascending}};
    dataSet.DisableControls();
    try {
        dataSet.Close();
        dataSet.Open(parts);
        if (ascending)
            dataSet.Last();
        else
            dataSet.First();
    } catch (...) {
        // Controls must be enabled again on failure too, to balance DisableControls; the exception
        // then goes on to the caller.
        dataSet.EnableControls();
        throw;
    }
    dataSet.EnableControls();
}

// --- One QSO from a foreign data set ---------------------------------------

bool GotoQSOInLogGrid(TLogDataModule& module, const QString& logTableName, const TZrDataSet& source, bool openEditor)
{
    // Only the open data set of the same log can be moved to the QSO; for another log the answer
    // is false and nothing changes.
    if (module.LogName().compare(logTableName, Qt::CaseInsensitive) != 0 || !module.LogDataSet || !module.LogDataSet->Active())
        return false;
    TZrDataSet& ds = *module.LogDataSet;
    const int keyField = source.FieldIndex(QStringLiteral("KeyField"));
    if (keyField < 0 || !source.Active())
        return false;
    // The scroll handler is taken off while Locate moves the cursor and is put back on both paths,
    // including when Locate throws. It is then called once by hand, and only when the QSO was
    // found.
    const auto afterScroll = std::move(ds.AfterScroll);
    ds.AfterScroll = nullptr;
    bool found = false;
    try {
        found = ds.Locate(source.Value(keyField));
    } catch (...) {
        ds.AfterScroll = afterScroll;
        throw;
    }
    ds.AfterScroll = afterScroll;
    if (!found)
        return false;
    if (ds.AfterScroll)
        ds.AfterScroll(ds);
    if (openEditor && GridFormHooks().ShowManualEditor)
        GridFormHooks().ShowManualEditor();
    return true;
}

namespace {

// Requires a yes/no field with an index of at least 1 and throws otherwise. The toggle relies on
// this, since it negates the value and puts the name into SQL.
void CheckBooleanLogField(const QString& fieldName)
{
    if (IndexOfLogField(fieldName) < 1 || GetLogFieldType(fieldName) != TFieldType::ftBoolean)
        throw EZrException(QStringLiteral("Field ") + fieldName + QStringLiteral(" is not a yes/no field of the log"));
}

// Stops a name that is unknown to the log or not valid in Jet before it can reach a statement.
int CheckedLogField(const QString& fieldName)
{
    const int index = IndexOfLogField(fieldName);
    if (index < 1 || !IsValidJetName(fieldName))
        throw EZrException(QStringLiteral("Field ") + fieldName + QStringLiteral(" is not a field of the log"));
    return index;
}

}  // namespace

// Flips a yes/no field of the source's current QSO in one of three ways: through the open log data
// set, by a direct write when that data set does not contain the row, or through a connection of
// its own when the log is not the one open in the module. Afterwards frameRequery is told whether
// the flag was SelectField.
void ToggleQSOFlagInLog(TLogDataModule& module, const QString& logTableName, const TZrDataSet& source, const QString& fieldName,
                        const std::function<void(bool selectField)>& frameRequery)
{
    CheckBooleanLogField(fieldName);
    const QVariant key = source.Value(QStringLiteral("KeyField"));
    TZrDataSet* ds = module.LogName().compare(logTableName, Qt::CaseInsensitive) == 0 && module.LogDataSet && module.LogDataSet->Active()
                         ? module.LogDataSet.get()
                         : nullptr;
    // The position is taken before Locate moves the cursor, so the grid can return to its row
    // after the post.
    const QVariant back = ds ? ds->GetBookmark() : QVariant();
    if (ds && ds->Locate(key)) {
        ds->Edit();
        ds->SetValue(fieldName, !ds->Value(fieldName).toBool());
        ds->Post();
        if (back.isValid())
            ds->Locate(back);
    } else if (ds) {
        // Outside the view (the log's filter): one bound write on the log connection.
        TZrConnection& c = module.LogConnection();
        const QVariant now = c.ExecuteScalar(QStringLiteral("SELECT %1 FROM %2 WHERE KeyField = :Key").arg(BracketJetName(fieldName), BracketJetName(logTableName)),
                                             {{QStringLiteral("Key"), key}});
        SetFieldForKeyField(c, logTableName, key.toLongLong(), fieldName, !now.toBool());
    } else {
        // The log is not open as a data set here, so the statement flips the value itself. Jet
        // stores yes as -1 and no as 0, hence the IIF from one to the other.
        TZrConnection c;
        c.Open(module.LogConnection().FileName());
        const QString f = BracketJetName(fieldName);
        c.Execute(QStringLiteral("UPDATE %1 SET %2 = IIF(%2, 0, -1) WHERE KeyField = :Key").arg(BracketJetName(logTableName), f),
                  {{QStringLiteral("Key"), key}});
    }
    if (frameRequery)
        frameRequery(fieldName.compare(QLatin1String("SelectField"), Qt::CaseInsensitive) == 0);
}

// --- Bulk operations on the selected QSOs ----------------------------------

QVariant LogFieldValueOfText(const QString& fieldName, const QString& text)
{
    CheckedLogField(fieldName);
    const TFieldType type = GetLogFieldType(fieldName);
    const QString t = text.trimmed();
    auto wrong = [&] {
        return EZrException(QStringLiteral("Wrong value \"") + text + QStringLiteral("\" for field ") + fieldName);
    };
    bool ok = true;
    switch (type) {
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftString: return text;
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: {
        if (t.isEmpty())
            return QVariant();
        const int v = t.toInt(&ok);
        if (!ok)
            throw wrong();
        return v;
    }
    case TFieldType::ftFloat: {
        if (t.isEmpty())
            return QVariant();
        // Three readings are tried in turn: with a decimal point, by the user's locale, and with
        // commas turned into points.
        double v = t.toDouble(&ok);
        if (!ok)
            v = QLocale().toDouble(t, &ok);
        if (!ok)
            v = QString(t).replace(u',', u'.').toDouble(&ok);
        if (!ok)
            throw wrong();
        return v;
    }
    case TFieldType::ftBoolean: {
        const QString u = t.toUpper();
        if (u == QLatin1String("TRUE") || u == QLatin1String("-1") || u == QLatin1String("1") || u == QLatin1String("YES"))
            return true;
        if (u.isEmpty() || u == QLatin1String("FALSE") || u == QLatin1String("0") || u == QLatin1String("NO"))
            return false;
        throw wrong();
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        if (t.isEmpty())
            return QVariant();
        // Dates and times are day numbers counted from 30 December 1899, with the time as the
        // fraction. A plain number is taken as such, and a date field drops its fraction: 45000.75
        // becomes 45000. The ISO date 1900-01-01 gives 2, and the time 06:00 gives 0.25.
        const double v = t.toDouble(&ok);
        if (ok)
            return type == TFieldType::ftDate ? std::floor(v) : v;
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid() && type != TFieldType::ftTime)
            return double(QDate(1899, 12, 30).daysTo(d));
        const QTime tm = QTime::fromString(t, t.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        if (tm.isValid() && type == TFieldType::ftTime)
            return tm.msecsSinceStartOfDay() / 86400000.0;
        throw wrong();
    }
    default: throw wrong();
    }
}

// Writes one value into all QSOs marked by SelectField, or appends it to their present text when
// addValue is set. The conversion comes first because it also checks the field name, so a wrong
// name or value throws before anything is written.
int UpdateSelectedFieldInLog(TZrConnection& connection, const QString& logTableName, const QString& fieldName,
                             const QString& fieldValue, bool addValue)
{
    const QVariant value = LogFieldValueOfText(fieldName, fieldValue);
    const QString table = BracketJetName(logTableName), field = BracketJetName(fieldName);
    const TFieldType type = GetLogFieldType(fieldName);
    if (addValue) {
        if (type != TFieldType::ftWideString && type != TFieldType::ftMemo && type != TFieldType::ftString)
            throw EZrException(QStringLiteral("Field ") + fieldName + QStringLiteral(" holds no text to add to"));
        // Nz lets a field without a value start from empty text, so the addition becomes its whole
        // content.
        return connection.Execute(QStringLiteral("UPDATE %1 SET %2 = Nz(%2, '') & :Value WHERE SelectField = True").arg(table, field),
                                  {{QStringLiteral("Value"), value}});
    }
    return connection.Execute(QStringLiteral("UPDATE %1 SET %2 = :Value WHERE SelectField = True").arg(table, field),
                              {{QStringLiteral("Value"), value.isNull() ? QVariant() : ToJetValue(value)}});
}

int64_t CountSelectedQSOInLog(TZrConnection& connection, const QString& logTableName)
{
    return connection.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SelectField = True").arg(BracketJetName(logTableName)))
        .toLongLong();
}

// Counts labels per call, since QSOs with different calls do not share one. The division rounds
// up: with 3 QSOs to a label, 7 QSOs need (7 + 2) / 3 = 3 labels, and another call with 1 QSO adds
// one more. A qsoOnQsl below 1 counts as 1, which also avoids dividing by zero.
int64_t CountQSLLabelsOfSelected(TZrConnection& connection, const QString& logTableName, int qsoOnQsl)
{
    const int64_t per = std::max(qsoOnQsl, 1);
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT Call, COUNT(*) FROM %1 WHERE SelectField = True GROUP BY Call").arg(BracketJetName(logTableName)));
    q.Exec();
    int64_t labels = 0;
    while (q.Next())
        labels += (q.Value(1).toLongLong() + per - 1) / per;
    return labels;
}

int SetSelectionInLog(TZrConnection& connection, const QString& logTableName, const TFilter& filter, bool select)
{
    // The operator's own SQL is read first under its bound: the write then
    // runs none (a write is never interrupted).
    TFilter under;
    under.MainFilter = FilterAsKeys(connection, logTableName, filter.MainFilter);
    // The additional filters are held by pointer, so each is copied into the new filter and the
    // caller's filter stays as it was.
    for (const auto& f : filter.AdditionalFilters)
        under.AdditionalFilters.push_back(std::make_unique<TFilterData>(*f));
    QVariantMap params;
    for (const TZrParam& p : under.Parameters())
        params.insert(p.Name, TypedParamValue(p.DataType, p.Value));
    // TotalFilterString is joined directly to the new value, so it has to bring its own WHERE and
    // leading blank.
    return connection.Execute(QStringLiteral("UPDATE ") + BracketJetName(logTableName) + QStringLiteral(" SET SelectField = ") +
                                  (select ? QStringLiteral("True") : QStringLiteral("False")) + under.TotalFilterString(),
                              params);
}

// Copies the rows of a query into a table of another file inside one transaction and returns the
// number of rows inserted. The callback is asked after each row and ends the copy by returning
// false.
int64_t CopyQSOsToAnotherLog(TZrConnection& source, const QString& sourceSql, const QVariantMap& sourceParams,
                             const QString& targetFile, const QString& targetTable, const std::function<bool(int64_t copied)>& step)
{
    TZrQuery rows(source);
    rows.SetSQL(sourceSql);
    rows.Bind(sourceParams);
    rows.Exec();
    QStringList names, holders;
    std::vector<int> columns;
    std::vector<TFieldType> types;
    for (int c = 0; c < rows.FieldCount(); ++c) {
        const QString name = rows.FieldName(c);
        // KeyField is left out so that the source's keys are not carried into the target table,
        // and columns the log does not know are skipped. The lists names, holders, columns and
        // types grow together and must stay in step, as one index serves them all below.
        if (name.compare(QLatin1String("KeyField"), Qt::CaseInsensitive) == 0 || IndexOfLogField(name) < 1)
            continue;
        names << BracketJetName(name);
        holders << u':' + name;
        columns.push_back(c);
        types.push_back(GetLogFieldType(name));
    }
    TZrConnection target;
    target.Open(targetFile);
    TZrQuery insert(target);
    int64_t copied = 0;
    RunInTransaction(target, [&] {
        insert.SetSQL(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(BracketJetName(targetTable), names.join(u','), holders.join(u',')));
        while (rows.Next()) {
            for (size_t i = 0; i < columns.size(); ++i) {
                const QString name = holders[qsizetype(i)].mid(1);
                QVariant v = rows.Value(columns[i]);
                const TFieldType t = types[i];
                if (t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime) {
                    // TimeQSO is cut to the whole minute: 12:34:56 is 754.93 minutes of the day
                    // and becomes 754 / 1440, that is 12:34. The small addition keeps an exact
                    // minute from falling to the one before through rounding in the fraction.
                    if (name == QLatin1String("TimeQSO"))
                        v = v.isNull() ? QVariant() : QVariant(std::floor(v.toDouble() * 1440.0 + 1e-7) / 1440.0);
                    else
                        v = !v.isNull() && v.toDouble() > 1 ? v : QVariant();
                }
                insert.Bind(name, v);
            }
            insert.Exec();
            ++copied;
            // The row just inserted is already counted, and the block still returns true after a
            // stop, just as it does after a full run.
            if (step && !step(copied))
                break;
        }
        return true;
    });
    return copied;
}
