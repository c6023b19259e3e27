#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

// TDateTime: days since 1899-12-30 with the time of day as the fraction,
// as stored in every file, stream and record of the system. Negative
// values before the epoch keep the time as a positive fraction of the day
// (the platform's rule: -1.25 is 1899-12-29 06:00).
using TDateTime = double;

constexpr int64_t MSecsPerDay = 86400000;

// True for a date: a finite value from 0001-01-01 00:00 (-693593) up to
// the end of 9999-12-31 (2958466, excluded).
bool IsValidDateTime(TDateTime value);

// Exact to the millisecond: the fraction is rounded to the nearest ms. A
// value that is no date (see IsValidDateTime) gives 0 ms, and an invalid
// QDateTime, QDate or QTime.
int64_t DateTimeToMSecs(TDateTime value);        // ms since 1899-12-30 00:00
TDateTime MSecsToDateTime(int64_t msecs);

QDateTime DateTimeToQDateTime(TDateTime value);  // UTC
TDateTime QDateTimeToDateTime(const QDateTime& value);  // taken as UTC wall time
TDateTime QDateToDateTime(const QDate& date);
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);

TDateTime EncodeDate(int year, int month, int day);    // throws EZrException on a bad date
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

TDateTime NowUTCDateTime();
