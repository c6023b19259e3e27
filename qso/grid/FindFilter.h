#pragma once
// The filter window's condition: its state as values, the main filter of
// the log built from it with every value a bound parameter and every field
// name checked against the log field table, and the guard that lets only a
// reading condition of the log through (filter files are shared, so their
// free SQL is outside input).
#include "log/LogFilter.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class TZrConnection;
class TZrIniFile;
struct TSqlRunBound;

// One custom-field row ("FindFrame_1" .. "FindFrame_5").
struct TFindFrameState {
    bool Use = false, Unique = false, Empty = false, NotEmpty = false, Custom = false;
    QString FieldName, Value, Where, GroupBy;
};

struct TFindFilterState {
    // The window's check boxes by component name (FromDateCheckBox,
    // UseEUCheckBox, QSLRCheckBox, Not_QSLRCheckBox, OR_AND_CheckBox, ...).
    QMap<QString, bool> Checks;
    double FromDate = 0, ToDate = 0;  // day numbers (a time part is dropped)
    QString Call;                     // "*" a wildcard
    QStringList Calls;
    // The ticked items of the check lists.
    QStringList Bands, Modes, WAZ, ITU, Countries;
    QString Club;
    int DupesIndex = 0;  // DupesQSOCheckComboBox
    std::array<TFindFrameState, 5> Rows;
    bool Check(const char* name) const { return Checks.value(QLatin1String(name), false); }
};

// The grouping fields of the dupe list's items 0..8 ("All QSO" has none).
const QStringList& DupesGroupFields(int index);
// The dupe list's item texts, in order.
const QStringList& DupesItemTexts();

struct TFindFilterResult {
    TFilterData Filter;      // the main filter (FilterStr empty: all QSOs)
    QStringList Warnings;    // rows that lacked what their kind needs
    QString Error;           // not empty: refused, nothing to apply
};

// Builds the main filter. `userDataBase` is the file of the club members;
// `checkWhere` vets each custom WHERE text (CheckCustomWhere on the log).
TFindFilterResult BuildFindFilter(const TFindFilterState& state, const QString& logTableName, const QString& userDataBase,
                                  const std::function<bool(const QString& where, QString& error)>& checkWhere);

// The log field of that name whatever its case; empty when none (or KeyField).
QString CanonicalLogFieldName(const QString& name);

// True when `where` compiles on its own as the condition of
// "SELECT KeyField FROM <log> WHERE (...)" and stays one closed expression
// there: one statement that only reads the log table (no write, ATTACH,
// PRAGMA, other table, further statement or comment), with no "IN 'file'".
// Nothing is run.
bool CheckCustomWhere(TZrConnection& connection, const QString& logTableName, const QString& where, QString& error);
// True when the filter compiles as the log's condition (its parameters by
// name). Nothing is run.
bool CheckFilterCompiles(TZrConnection& connection, const QString& logTableName, const TFilterData& filter, QString& error);

// Runs the filter once as the log's condition (a count of its QSOs) under
// the bound: false, with the reason, when it fails at run time, does not
// end within the time, is stopped by Break or makes a value beyond the
// bound. The count runs on `connection`, never on the log data set's own.
bool TryFilterRun(TZrConnection& connection, const QString& logTableName, const TFilterData& filter, const TSqlRunBound& bound,
                  QString& error);

// The window's check boxes, in the order of the filter file.
const QStringList& FindCheckBoxNames();
// Filter files (".fl", every entry in the section without a name): the
// whole state written; a read adds the stored calls and ticks to those of
// `state` and replaces everything else.
void WriteFindFilterFile(const TFindFilterState& state, TZrIniFile& file);
void ReadFindFilterFile(const TZrIniFile& file, TFindFilterState& state);
