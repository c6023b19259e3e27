/*
 * Holds an optional from/to pair of dates and turns it into an SQL condition, the parameters for
 * it, settings entries and a bracketed label. Changes go through the setters, which raise the
 * change event. The condition and its parameter map are built separately from the same fields, so
 * the period must not change between the two calls, and both must get the same suffix. The edit
 * format at the top is shared by the whole process and belongs to no single period.
 */
#include "DatePeriod.h"
#include "SelectPeriodForm.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include <QMutex>
#include <cmath>

namespace {

// Guards GEditFormat, because a QString may not be assigned in one thread while another copies it.
QMutex GFormatLock;
QString GEditFormat = QStringLiteral("dd.MM.yyyy");

const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString TwoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

// "DD MMM YYYY" with the fixed English month abbreviations.
QString DayMonthYear(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // The month runs from 1 to 12 and the array from 0. 5 March 2024 gives "05 Mar 2024".
    return TwoDigits(d) + u' ' + QLatin1String(MonthNames[m - 1]) + u' ' + QString::number(y);
}

// The local calendar day, not the UTC one.
TDateTime Today() { return QDateToDateTime(QDate::currentDate()); }

}  // namespace

void SetDatePeriodEditFormat(const QString& qtFormat)
{
    QMutexLocker lock(&GFormatLock);
    GEditFormat = qtFormat;
}

QString DatePeriodEditFormat()
{
    QMutexLocker lock(&GFormatLock);
    return GEditFormat;
}

// No handler can be attached yet, so construction raises no event.
TDatePeriod::TDatePeriod(bool useFrom, TDateTime fromDate, bool useTo, TDateTime toDate)
{
    SetPeriod(useFrom, fromDate, useTo, toDate);
}

void TDatePeriod::Changed()
{
    if (OnDatePeriodChanged)
        OnDatePeriodChanged(this);
}

void TDatePeriod::SetUseFrom(bool value)
{
    if (value == FUseFrom)
        return;
    FUseFrom = value;
    Changed();
}

// Raises the event even while the from limit is off, unlike SetPeriod, which stores the date of an
// unused limit silently.
void TDatePeriod::SetFromDate(TDateTime value)
{
    if (value == FFromDate)
        return;
    FFromDate = value;
    Changed();
}

void TDatePeriod::SetUseTo(bool value)
{
    if (value == FUseTo)
        return;
    FUseTo = value;
    Changed();
}

void TDatePeriod::SetToDate(TDateTime value)
{
    if (value == FToDate)
        return;
    FToDate = value;
    Changed();
}

void TDatePeriod::SetPeriod(bool cUseFrom, TDateTime cFromDate, bool cUseTo, TDateTime cToDate)
{
    // The comparisons must come before the assignments, which overwrite the old values.
    const bool flags = cUseFrom != FUseFrom || cUseTo != FUseTo;
    const bool fromMoved = cFromDate != FFromDate, toMoved = cToDate != FToDate;
    FUseFrom = cUseFrom;
    FFromDate = cFromDate;
    FUseTo = cUseTo;
    FToDate = cToDate;
    if (flags || (fromMoved && FUseFrom) || (toMoved && FUseTo))
        Changed();
}

// With both limits already off this only resets the dates, and no event follows.
void TDatePeriod::ClearPeriod() { SetPeriod(false, -1, false, -1); }

// Without any entries the result is a period with both limits off. All four values are read first
// and set together, so the event comes at most once.
void TDatePeriod::ReadDatePeriod(const TZrIniFile& iniFile, const QString& section)
{
    const TDateTime from = iniFile.ReadInteger(section, QStringLiteral("FromDate"), 46);
    const TDateTime to = iniFile.ReadInteger(section, QStringLiteral("ToDate"), int32_t(Today()));
    const bool useTo = iniFile.ReadBool(section, QStringLiteral("ToDatePeriod"), false);
    const bool useFrom = iniFile.ReadBool(section, QStringLiteral("FromDatePeriod"), false);
    SetPeriod(useFrom, from, useTo, to);
}

// Only whole days are stored: 45000.75 is written as 45000. The date of an unused limit is written
// too, so it is back when the user turns that limit on again.
void TDatePeriod::WriteDatePeriod(TZrIniFile& iniFile, const QString& section) const
{
    iniFile.WriteBool(section, QStringLiteral("FromDatePeriod"), FUseFrom);
    iniFile.WriteInteger(section, QStringLiteral("FromDate"), int32_t(std::trunc(FFromDate)));
    iniFile.WriteBool(section, QStringLiteral("ToDatePeriod"), FUseTo);
    iniFile.WriteInteger(section, QStringLiteral("ToDate"), int32_t(std::trunc(FToDate)));
}

bool TDatePeriod::SelectDatePeriod(TZrIniFile& iniFile, const QString& section)
{
    TSelectPeriodForm form;
    form.Preset(FUseFrom, DateTimeToQDate(FFromDate), FUseTo, DateTimeToQDate(FToDate));
    if (form.exec() != QDialog::Accepted)
        return false;
    // The event fires here, before the settings are written, so a handler that reads the section
    // still finds the previous period. Cancel leaves both period and settings untouched.
    SetPeriod(form.UseFrom(), QDateToDateTime(form.FromDate()), form.UseTo(), QDateToDateTime(form.ToDate()));
    WriteDatePeriod(iniFile, section);
    return true;
}

// The suffix keeps parameter names apart when one query holds several periods: operator "AND" with
// suffix "1" and only a from date gives " AND (DateQSO >= :BeginDateQSO1)". If both limits are on
// but reversed, only the from limit is used. With no limit the result is empty, without the
// operator.
QString TDatePeriod::AddDatePeriodSQL(const QString& sqlOperator, const QString& paramSuffix) const
{
    const QString head = u' ' + sqlOperator;
    if (BothInOrder())
        return head + QStringLiteral(" (DateQSO >= :BeginDateQSO") + paramSuffix + QStringLiteral(") AND (DateQSO <= :EndDateQSO") +
               paramSuffix + QStringLiteral(") ");
    if (FUseFrom)
        return head + QStringLiteral(" (DateQSO >= :BeginDateQSO") + paramSuffix + u')';
    if (FUseTo)
        return head + QStringLiteral(" (DateQSO <= :EndDateQSO") + paramSuffix + u')';
    return {};
}

QVariantMap TDatePeriod::DatePeriodParameters(const QString& paramSuffix) const
{
    QVariantMap params;
    if (FUseFrom)
        params.insert(QStringLiteral("BeginDateQSO") + paramSuffix, FFromDate);
    // Mirrors the branches of AddDatePeriodSQL: for a reversed pair the condition has no
    // :EndDateQSO, so no value may be supplied for it.
    if (BothInOrder() || (FUseTo && !FUseFrom))
        params.insert(QStringLiteral("EndDateQSO") + paramSuffix, FToDate);
    return params;
}

void TDatePeriod::SetDatePeriodParameters(TZrQuery& query, const QString& paramSuffix) const
{
    query.Bind(DatePeriodParameters(paramSuffix));
}

QString TDatePeriod::GetString() const
{
    // Parts that both dates share are written once: "[28 Dec 2023-03 Jan 2024]", "[28 Feb-03 Mar
    // 2024]", "[05-09 Mar 2024]" and, for a single day, "[05 Mar 2024]".
    if (FUseFrom && FUseTo) {
        int y1, m1, d1, y2, m2, d2;
        DecodeDate(FFromDate, y1, m1, d1);
        DecodeDate(FToDate, y2, m2, d2);
        if (y1 != y2)
            return u'[' + DayMonthYear(FFromDate) + u'-' + DayMonthYear(FToDate) + u']';
        const QString year = QString::number(y1);
        if (m1 != m2)
            return u'[' + TwoDigits(d1) + u' ' + QLatin1String(MonthNames[m1 - 1]) + u'-' + TwoDigits(d2) + u' ' +
                   QLatin1String(MonthNames[m2 - 1]) + u' ' + year + u']';
        if (d1 == d2)
            return u'[' + DayMonthYear(FFromDate) + u']';
        return u'[' + TwoDigits(d1) + u'-' + TwoDigits(d2) + u' ' + QLatin1String(MonthNames[m1 - 1]) + u' ' + year + u']';
    }
    if (FUseFrom)
        return u'[' + DayMonthYear(FFromDate) + QStringLiteral("-..]");
    if (FUseTo)
        return QStringLiteral("[..-") + DayMonthYear(FToDate) + u']';
    return {};
}
