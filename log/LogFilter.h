#pragma once
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/Utils_Access.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDatePeriod;

// Filter and sort of the log: the WHERE and ORDER BY texts of the log's
// SELECT, and the same as parts for the log data set (bare sort columns:
// the data set orders by the column itself, which CLng and CDbl do not
// reorder, with KeyField last).

struct TFilterParamData {
    TFilterParamData() = default;
    TFilterParamData(const QString& name, TFieldType dataType, const QVariant& value) : Name(name), DataType(dataType), Value(value) {}
    QString Name;  // without ":"
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value;
};

struct TFilterData {
    QString FilterStr;  // a condition without WHERE, parameters as ":Name"
    std::vector<TFilterParamData> Params;
    // The group term of FilterStr (the last QSO of each group), when it has
    // one, for the log data set to work out in memory.
    TZrLastOfGroups LastOfGroups;
    // Set when FilterStr holds the operator's own SQL: the bound of every
    // run of it (TZrDataSetParts::RunBound).
    std::optional<TSqlRunBound> RunBound;
    // "BeginDateQSO" and/or "EndDateQSO" from the period's limits in use.
    void CreateFilterParamDataFromDatePeriod(const TDatePeriod& datePeriod);
};
using PFilterData = TFilterData*;

// The field type of a field of the log data set; ftUnknown when the name is
// not one of its fields.
using TLogFieldTypeOf = std::function<TFieldType(const QString& fieldName)>;

class TFilter {
public:
    TFilterData MainFilter;
    std::vector<std::unique_ptr<TFilterData>> AdditionalFilters;

    void ClearMainFilter();
    void ClearAdditionalFilterStrings();
    // Takes the record (and empties `value`) when its condition is not
    // empty; otherwise the caller keeps it. True when taken.
    bool AddAdditionalFilters(std::unique_ptr<TFilterData>& value);
    // " WHERE " + the conditions joined by " AND " + " ", or empty.
    QString TotalFilterString() const;
    // The parameters in binding order: the main filter's, then each
    // additional filter's.
    std::vector<TZrParam> Parameters() const;
};

class TSort {
public:
    QStringList Fields;
    bool Ascending = true;  // the view file's "SortASC"

    void AddSortField(const QString& field) { Fields << field; }
    void Clear() { Fields.clear(); }
    // The photo condition (if any) and " ORDER BY " with the sort keys.
    QString GetSortString(const TLogFieldTypeOf& fieldType, const QString& totalFilterString);
    // The first sort field, made valid (ValidSortFieldName) and stored.
    QString SortField(const TLogFieldTypeOf& fieldType);
    // The keys of GetSortString as bare columns, and whether "Photo" asks for
    // QSOs with a picture.
    std::vector<TZrOrderKey> OrderKeys(const TLogFieldTypeOf& fieldType, bool* photoCondition = nullptr);
};

// `fieldName` when it is not empty, not "TimeQSO" and a field; else "DateQSO".
QString ValidSortFieldName(const TLogFieldTypeOf& fieldType, const QString& fieldName);

// The log data set's parts for a select text, filter and sort.
TZrDataSetParts LogDataSetParts(const QString& selectString, const TFilter& filter, TSort& sort, const TLogFieldTypeOf& fieldType);

class TZrConnection;

// The filter as the keys its condition finds now, for the readers of the
// filtered log outside the data set (exports, copies to another log, bulk
// jobs, the selection): a filter with a RunBound (the operator's own SQL)
// is run once under it, with its Break, on a connection of its own to
// `connection`'s file (inside a transaction of `connection`, on it with
// the time bound alone), and comes back as "KeyField IN (the keys)" whose
// runs need no bound. A filter without a RunBound comes back as it is.
// Throws EZrDataSetRunStopped past the bound or on Break, EZrException when
// the condition fails.
TFilterData FilterAsKeys(TZrConnection& connection, const QString& table, const TFilterData& filter);
