#pragma once
#include "Utils/core/Utils_DateTime.h"
#include <QString>
#include <QVariantMap>
#include <functional>

class TZrIniFile;
class TZrQuery;

// An optional from/to pair of dates that restricts a log query to the QSOs
// of a period: its SQL condition on DateQSO, the parameters of that
// condition, the settings entries and a short display text.
class TDatePeriod {
public:
    TDatePeriod() = default;
    TDatePeriod(bool useFrom, TDateTime fromDate, bool useTo, TDateTime toDate);

    bool UseFrom() const { return FUseFrom; }
    TDateTime FromDate() const { return FFromDate; }
    bool UseTo() const { return FUseTo; }
    TDateTime ToDate() const { return FToDate; }
    void SetUseFrom(bool value);
    void SetFromDate(TDateTime value);
    void SetUseTo(bool value);
    void SetToDate(TDateTime value);

    // Stores all four; the event fires once when a use flag changed or the
    // date of a limit in use changed.
    void SetPeriod(bool cUseFrom, TDateTime cFromDate, bool cUseTo, TDateTime cToDate);
    void ClearPeriod();

    void ReadDatePeriod(const TZrIniFile& iniFile, const QString& section);
    void WriteDatePeriod(TZrIniFile& iniFile, const QString& section) const;
    // The "Select Date period" dialog; on OK the period is set and written.
    bool SelectDatePeriod(TZrIniFile& iniFile, const QString& section);

    QString AddDatePeriodSQL(const QString& sqlOperator, const QString& paramSuffix) const;
    // The values of the parameters AddDatePeriodSQL put into its condition.
    QVariantMap DatePeriodParameters(const QString& paramSuffix) const;
    void SetDatePeriodParameters(TZrQuery& query, const QString& paramSuffix) const;
    QString GetString() const;

    std::function<void(TDatePeriod* sender)> OnDatePeriodChanged;

private:
    bool BothInOrder() const { return FUseFrom && FUseTo && FToDate >= FFromDate; }
    void Changed();

    bool FUseFrom = false;
    TDateTime FFromDate = 0;
    bool FUseTo = false;
    TDateTime FToDate = 0;
};

// The date format of the dialog's edits (Qt notation); the log module sets
// the log's own edit format.
// Seam. Empty: "dd.MM.yyyy".
void SetDatePeriodEditFormat(const QString& qtFormat);
QString DatePeriodEditFormat();
