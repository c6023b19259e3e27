#pragma once
// The log SQL of the grids: the call condition of the five matching modes
// (values bound, never spliced), the previous-QSO query, finds by a find
// condition, sorting, and the bulk operations of the log grid on the
// selected QSOs (SelectField = True), each one statement.
#include "log/LogFilter.h"
#include "log/dataset/ZrDataSet.h"
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>

class TDatePeriod;
class TLogDataModule;
class TZrConnection;

// The condition on Call for a typed call in mode 0 to 4, with its values as
// parameters ("CallCond0".."CallCond3"); empty for an empty call. Modes 1
// and 2 take the home call of the call's country data at `dayNumber`;
// without a country, ParseCallSign's home call part.
TFilterData BuildCallCondition(const QString& call, uint8_t mode, int32_t dayNumber);
// The same at today's date (UTC).
TFilterData BuildCallCondition(const QString& call, uint8_t mode);

// A query text with its bound values.
struct TLogQueryText {
    QString Sql;
    QVariantMap Params;
    // Set when Sql holds the operator's own SQL (the main filter's): the
    // time and value bounds of every run of it, without Break (the query
    // runs on a worker, whose own stop is its Break).
    std::optional<TSqlRunBound> RunBound;
};
// The QSOs of a call in a log table. With useMainFilter on the module's own
// log and a main filter: its select string, the filter and the call
// condition (extra and period unused), with the filter's RunBound. Otherwise the log select template:
// with a condition, WHERE condition + extra + the period's condition (its
// parameters bound here too); with only extra, an ORDER clause is appended
// as it stands, anything else after WHERE.
TLogQueryText OpenLogQuery(TLogDataModule* module, const QString& logTableName, const QString& call, uint8_t mode,
                           const TDatePeriod* datePeriod, bool useMainFilter, const QString& extraSql);

// The find condition a data set keeps for the next and previous finds (the
// quick search sets it; the grid's Ctrl+Up/Down continue it). Fields joined
// by "-" make one text ("RDA": State-County).
struct TFindFilter {
    QStringList Fields;
    QString Value;
    bool Partial = true;
    bool Valid() const { return !Fields.isEmpty(); }
};
TFindFilter& DataSetFindFilter(const TZrDataSet& dataSet);
// Finds: true when found (the cursor moves), false when none or on any
// error (the cursor stays). A field name that is not one of the data set's
// fields finds nothing.
bool FindFirstByFilter(TZrDataSet& dataSet, const QString& fieldName, const QString& value, bool partial);
bool FindFirstByFilter(TZrDataSet& dataSet, const TFindFilter& filter);
bool FindNextByFilter(TZrDataSet& dataSet, const QString& fieldName, const QString& value, bool partial);
bool FindPriorByFilter(TZrDataSet& dataSet, const QString& fieldName, const QString& value, bool partial);
// Continue with the data set's kept find condition.
bool FindNextByFilter(TZrDataSet& dataSet);
bool FindPriorByFilter(TZrDataSet& dataSet);

// Re-opens a data set in the order of one field (DateQSO and TimeQSO
// together); the newest QSO becomes current either way.
void SortDataSetByField(TZrDataSet& dataSet, const QString& fieldName, bool ascending);

// Moves the log data set to the source's current KeyField. False when the
// table is not the current log, the data set is closed or the QSO is not in
// the view (the cursor then stays). With openEditor the manual editor opens
// (GridFormHooks().ShowManualEditor).
bool GotoQSOInLogGrid(TLogDataModule& module, const QString& logTableName, const TZrDataSet& source, bool openEditor);
// Flips a Boolean log field of the source's current QSO. On the current log
// it is an edit and post of the log data set (its handlers run: QSL dates,
// statistics), the cursor put back; on another table one bound UPDATE on a
// connection of its own. Then `frameRequery(isSelectField)` when given.
// Throws EZrException for a name that is no Boolean log field.
void ToggleQSOFlagInLog(TLogDataModule& module, const QString& logTableName, const TZrDataSet& source, const QString& fieldName,
                        const std::function<void(bool selectField)>& frameRequery);

// The value of typed text for a log field: empty text '' for text fields,
// NULL for others; numbers, yes/no and dates read from the text. Throws
// EZrException for text that is no value of the field's type.
QVariant LogFieldValueOfText(const QString& fieldName, const QString& text);
// One UPDATE of a log field over the selected QSOs; with addValue the text
// is appended to the current text (text fields only). The name must be a
// field of the log field table (not KeyField), the value is bound by the
// field's type. Gives the rows changed; throws EZrException.
int UpdateSelectedFieldInLog(TZrConnection& connection, const QString& logTableName, const QString& fieldName,
                             const QString& fieldValue, bool addValue);
// Selected QSOs: a COUNT, and the QSL labels for qsoOnQsl QSOs a label
// (per call ceil(n / qsoOnQsl)).
int64_t CountSelectedQSOInLog(TZrConnection& connection, const QString& logTableName);
int64_t CountQSLLabelsOfSelected(TZrConnection& connection, const QString& logTableName, int qsoOnQsl);
// SelectField of every QSO under the filter, one UPDATE with the filter's
// parameters bound; a main filter with a RunBound is read first under it
// (FilterAsKeys, which throws past it). Gives the rows changed.
int SetSelectionInLog(TZrConnection& connection, const QString& logTableName, const TFilter& filter, bool select);

// Copies the rows of `sourceSql` (with its values) into a table of another
// log file, one transaction on a connection of its own; every column but
// KeyField, TimeQSO cut to the minute, other date and time values NULL when
// not above 1. `step` is asked after each row (false stops; the rows so far
// are kept). Gives the rows copied; throws EZrException.
int64_t CopyQSOsToAnotherLog(TZrConnection& source, const QString& sourceSql, const QVariantMap& sourceParams,
                             const QString& targetFile, const QString& targetTable,
                             const std::function<bool(int64_t copied)>& step);
