#include "Utils_DateTime.h"
#include "ZrException.h"
#include <cmath>

namespace {
// A function, not a global: callers that run during static initialisation
// (file-scope constants of other files) must see the right epoch.
QDate kEpoch() { return QDate(1899, 12, 30); }

// Whole days carry the sign; the fraction is always the time of day, here
// rounded to ms (up to a whole day). Only for a valid value: outside the
// dates the day count would not fit an integer.
void SplitDateTime(TDateTime value, int64_t& days, int64_t& ms)
{
    const double whole = std::trunc(value);
    ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * MSecsPerDay));
    days = static_cast<int64_t>(whole);
}
}  // namespace

bool IsValidDateTime(TDateTime value)
{
    // Before the epoch the fraction is added to the magnitude: -693593.5 is
    // 0001-01-01 12:00, so the whole first day lies above -693594.
    return std::isfinite(value) && value > -693594.0 && value < 2958466.0;
}

int64_t DateTimeToMSecs(TDateTime value)
{
    if (!IsValidDateTime(value))
        return 0;
    int64_t d, ms;
    SplitDateTime(value, d, ms);
    return d * MSecsPerDay + ms;
}

TDateTime MSecsToDateTime(int64_t msecs)
{
    int64_t d = msecs / MSecsPerDay;
    int64_t ms = msecs % MSecsPerDay;
    if (ms < 0) {
        ms += MSecsPerDay;
        d -= 1;
    }
    // Before the epoch the day part is negative and the time is added to its magnitude.
    if (d < 0)
        return static_cast<double>(d) - static_cast<double>(ms) / MSecsPerDay;
    return static_cast<double>(d) + static_cast<double>(ms) / MSecsPerDay;
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    if (!IsValidDateTime(value))
        return QDateTime();
    int64_t d, ms;
    SplitDateTime(value, d, ms);
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        d += (value < 0 ? -1 : 1);
    }
    QDate date = kEpoch().addDays(d);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    QDateTime utc = value.timeSpec() == Qt::UTC ? value : QDateTime(value.date(), value.time(), Qt::UTC);
    int64_t d = kEpoch().daysTo(utc.date());
    int64_t ms = utc.time().msecsSinceStartOfDay();
    if (d < 0)
        return static_cast<double>(d) - static_cast<double>(ms) / MSecsPerDay;
    return static_cast<double>(d) + static_cast<double>(ms) / MSecsPerDay;
}

TDateTime QDateToDateTime(const QDate& date)
{
    return static_cast<double>(kEpoch().daysTo(date));
}

QDate DateTimeToQDate(TDateTime value) { return DateTimeToQDateTime(value).date(); }
QTime DateTimeToQTime(TDateTime value) { return DateTimeToQDateTime(value).time(); }

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    result = QDateToDateTime(QDate(year, month, day));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EZrException(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EZrException(QStringLiteral("Invalid argument to time encode"));
    return r;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    QDate d = DateTimeToQDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    QTime t = DateTimeToQTime(value);
    hour = t.hour();
    minute = t.minute();
    second = t.second();
    msec = t.msec();
}

TDateTime NowUTCDateTime() { return QDateTimeToDateTime(QDateTime::currentDateTimeUtc()); }
