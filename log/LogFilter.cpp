/*
 * Turns the log's filter and sort into SQL, either as text (TotalFilterString, GetSortString) or
 * as the parts of a data set (LogDataSetParts). Both roads join the same conditions, the main
 * filter first, and take a sort field named Photo as a condition instead of a sort key. The sort
 * methods write defaults or corrections back into the TSort they are called on. FilterAsKeys runs
 * a bounded filter once and puts a plain key list in its place.
 */
#include "LogFilter.h"
#include "log/dataset/LogViewKeys.h"
#include "Utils/db/SqlFilterGuard.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/DatePeriod.h"
#include <algorithm>

namespace {

const QString PhotoField = QStringLiteral("Photo");
// A row whose Photo is NULL fails this as well, since a comparison with NULL is not true in SQL.
const QString PhotoCondition = QStringLiteral("Photo <> ''");

// Changes the caller's sort: one without fields holds date and time from then on, not just for
// this call.
void DefaultSortFields(TSort& sort)
{
    if (sort.Fields.isEmpty())
        sort.Fields << QStringLiteral("DateQSO") << QStringLiteral("TimeQSO");
}

QString JoinedConditions(const TFilter& filter)
{
    QString out = filter.MainFilter.FilterStr;
    for (const auto& f : filter.AdditionalFilters) {
        // An empty condition would leave a dangling AND. With an empty main filter and the
        // additional "A=1" and "B=2" the result is "A=1 AND B=2".
        if (f->FilterStr.isEmpty())
            continue;
        out = out.isEmpty() ? f->FilterStr : out + QStringLiteral(" AND ") + f->FilterStr;
    }
    return out;
}

}  // namespace

void TFilterData::CreateFilterParamDataFromDatePeriod(const TDatePeriod& datePeriod)
{
    // Only the parameters are made anew. FilterStr stays as it is, so its text has to name the
    // same parameters.
    Params.clear();
    const QString begin = QStringLiteral("BeginDateQSO"), end = QStringLiteral("EndDateQSO");
    // Both limits are taken only when they are in order, and one equal day counts as in order.
    // From 10 May with To 1 May falls to the next branch, which keeps BeginDateQSO alone.
    if (datePeriod.UseFrom() && datePeriod.UseTo() && datePeriod.ToDate() >= datePeriod.FromDate()) {
        Params.emplace_back(begin, TFieldType::ftDate, datePeriod.FromDate());
        Params.emplace_back(end, TFieldType::ftDate, datePeriod.ToDate());
    } else if (datePeriod.UseFrom()) {
        Params.emplace_back(begin, TFieldType::ftDate, datePeriod.FromDate());
    } else if (datePeriod.UseTo()) {
        Params.emplace_back(end, TFieldType::ftDate, datePeriod.ToDate());
    }
}

void TFilter::ClearMainFilter()
{
    MainFilter.FilterStr.clear();
    MainFilter.Params.clear();
    // The group term and the bound belong to the old text; LogDataSetParts could otherwise hand
    // them on with the next one.
    MainFilter.LastOfGroups = {};
    MainFilter.RunBound.reset();
}

void TFilter::ClearAdditionalFilterStrings() { AdditionalFilters.clear(); }

bool TFilter::AddAdditionalFilters(std::unique_ptr<TFilterData>& value)
{
    if (!value || value->FilterStr.isEmpty())
        return false;
    AdditionalFilters.push_back(std::move(value));
    return true;
}

QString TFilter::TotalFilterString() const
{
    const QString conditions = JoinedConditions(*this);
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions + u' ';
}

std::vector<TZrParam> TFilter::Parameters() const
{
    std::vector<TZrParam> out;
    auto add = [&](const TFilterData& f) {
        for (const TFilterParamData& p : f.Params)
            out.push_back({p.Name, p.DataType, p.Value});
    };
    add(MainFilter);
    for (const auto& f : AdditionalFilters)
        add(*f);
    return out;
}

std::vector<TZrOrderKey> TSort::OrderKeys(const TLogFieldTypeOf& fieldType, bool* photoCondition)
{
    DefaultSortFields(*this);
    if (photoCondition)
        *photoCondition = false;
    std::vector<TZrOrderKey> keys;
    for (const QString& name : Fields) {
        // Tested before the type, so Photo never becomes a key even though it may be a field of
        // the data set.
        if (name == PhotoField) {
            if (photoCondition)
                *photoCondition = true;
            continue;
        }
        if (name.isEmpty() || fieldType(name) == TFieldType::ftUnknown)
            continue;
        keys.push_back({name, Ascending});
    }
    return keys;
}

// With no filter text, descending order and the fields Photo and DateQSO (a date), this gives "
// WHERE Photo <> '' ORDER BY CLng(DateQSO) DESC".
QString TSort::GetSortString(const TLogFieldTypeOf& fieldType, const QString& totalFilterString)
{
    DefaultSortFields(*this);
    QString photo;
    QStringList keys;
    for (const QString& name : Fields) {
        if (name == PhotoField) {
            // A filter text that is not empty already has its WHERE, so the photo condition goes
            // on from it with AND.
            photo += (totalFilterString.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + PhotoCondition;
            continue;
        }
        if (name.isEmpty())
            continue;
        const TFieldType type = fieldType(name);
        // A name that is no field is left out, as it would make the whole statement fail; the
        // other keys still sort.
        if (type == TFieldType::ftUnknown)
            continue;
        QString key = name;
        if (type == TFieldType::ftFloat || type == TFieldType::ftTime)
            key = QStringLiteral("CDbl(") + name + u')';
        else if (type == TFieldType::ftDate)
            key = QStringLiteral("CLng(") + name + u')';
        keys << key + (Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    return keys.isEmpty() ? photo : photo + QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
}

// The correction stays in Fields[0] and the later fields are kept: "TimeQSO", "Call" becomes
// "DateQSO", "Call".
QString TSort::SortField(const TLogFieldTypeOf& fieldType)
{
    if (Fields.isEmpty())
        DefaultSortFields(*this);
    else
        Fields[0] = ValidSortFieldName(fieldType, Fields[0]);
    return Fields[0];
}

QString ValidSortFieldName(const TLogFieldTypeOf& fieldType, const QString& fieldName)
{
    if (!fieldName.isEmpty() && fieldName != QLatin1String("TimeQSO") && fieldType(fieldName) != TFieldType::ftUnknown)
        return fieldName;
    return QStringLiteral("DateQSO");
}

TZrDataSetParts LogDataSetParts(const QString& selectString, const TFilter& filter, TSort& sort, const TLogFieldTypeOf& fieldType)
{
    TZrDataSetParts parts;
    parts.SelectText = selectString;
    bool photo = false;
    // Has to come before the Where text is finished, because this call sets `photo`.
    parts.OrderKeys = sort.OrderKeys(fieldType, &photo);
    parts.Where = JoinedConditions(filter);
    if (photo)
        parts.Where = parts.Where.isEmpty() ? PhotoCondition : parts.Where + QStringLiteral(" AND ") + PhotoCondition;
    parts.Params = filter.Parameters();
    // A group term counts only while its SQL stands in the main filter's text.
    if (filter.MainFilter.FilterStr.contains(filter.MainFilter.LastOfGroups.Sql))
        parts.LastOfGroups = filter.MainFilter.LastOfGroups;
    if (!filter.MainFilter.FilterStr.trimmed().isEmpty())
        parts.RunBound = filter.MainFilter.RunBound;
    parts.BlobFields = QStringList{QStringLiteral("Address"), PhotoField};
    return parts;
}

TFilterData FilterAsKeys(TZrConnection& connection, const QString& table, const TFilterData& filter)
{
    if (!filter.RunBound || filter.FilterStr.trimmed().isEmpty())
        return filter;
    // Break lets the program's events run, which may use `connection`: it
    // is asked only of a run on a connection of its own.
    const bool own = !connection.FileName().isEmpty() && !connection.InTransaction();
    TZrConnection reader;
    if (own)
        reader.Open(connection.FileName());
    // A second connection would not see the uncommitted rows of an open transaction, so the run
    // then stays on `connection`.
    TZrConnection& on = own ? reader : connection;
    TSqlRunBound bound = *filter.RunBound;
    // Cleared in the local copy only; the filter keeps its own callbacks.
    if (!own) {
        bound.Break = nullptr;
        bound.Ended = nullptr;
    }
    QVariantMap params;
    for (const TFilterParamData& p : filter.Params)
        params.insert(p.Name, TypedParamValue(p.DataType, p.Value));
    std::vector<int64_t> keys;
    {
        TSqliteStatement q(on.Handle(), on.Translate(QStringLiteral("SELECT KeyField FROM ") + BracketJetName(table) +
                                                     QStringLiteral(" WHERE (") + filter.FilterStr + u')'));
        q.Bind(params);
        // Made before the first Step, so that all the stepping runs under the bound, and gone
        // before the statement it watches.
        TSqliteRunGuard guard(on.Handle(), bound);
        try {
            while (q.Step())
                keys.push_back(q.Int64(0));
        } catch (const std::exception&) {
            // A stopped run also arrives as an exception from Step. The guard tells it from a real
            // SQL error, which goes on to the caller unchanged; either way the keys read so far
            // are dropped.
            if (guard.TimedOut() || guard.Broken())
                throw EZrDataSetRunStopped(guard.Failure(SQLITE_INTERRUPT));
            throw;
        }
    }
    std::sort(keys.begin(), keys.end());
    TFilterData out;
    // The keys travel as one text parameter, so their number does not meet SQLite's limit on
    // parameters. Keys found as 12, 3, 7 are handed over as 3, 7, 12. The condition is there even
    // when no key was found, so a filter without a match does not turn into no filter. RunBound
    // and LastOfGroups stay unset in the new record.
    out.FilterStr = QStringLiteral("KeyField IN (SELECT value FROM json_each(:zFilterKeys))");
    out.Params = {TFilterParamData(QStringLiteral("zFilterKeys"), TFieldType::ftWideString, QString::fromLatin1(JsonKeyList(keys)))};
    return out;
}
