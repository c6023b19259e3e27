#pragma once
// Topics: UTC now, the DX station's local time and greeting;
//         status and contest fonts for drawing a call; logs chosen for a purpose;
//         online-service logins and passwords from the QSL-service file.
#include "Utils/settings/Utils_Color.h"
#include "Utils/core/Utils_DateTime.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QDateTime;
class TFont;
class TZrIniFile;

// The current time in UTC from the local clock, the DX station's local
// time and greeting, and four settings readers several windows share.
// The time routines may be called from any thread.

// TimeSetup/UseTimeZone (default true) and TimeSetup/UTC (hours, default
// 0). Called at start and after the settings dialog.
void ReadTimeSetup(const TZrIniFile& file);
bool UseTimeZone();

// What to add to the local time to get UTC, as a fraction of a day: with
// UseTimeZone the system zone's offset at this moment, by the zone's own
// daylight-time rules; else the fixed TimeSetup/UTC.
double GetUTCOffset();
// The same for the zone of `local` at that moment.
double UTCOffsetAt(const QDateTime& local);
TDateTime UTCNow();
// The local wall-clock time (the source below, else the system clock).
TDateTime LocalNowDateTime();
// UTCNow in whole milliseconds, cut (never rounded up) to the minute.
TDateTime UTCNowToMinute();
// The local wall-clock time the routines above start from; tests replace
// it (empty: the system clock).
// Seam. Empty: the system clock.
void SetLocalNowSource(std::function<TDateTime()> source);

// The current time at the call's country (UTC for an empty or unknown call).
TDateTime GetLocalTimeForCall(const QString& call);
// "GM" from 04:48 to 12:00, "GD" after 12:00 up to 18:00, else "GE".
QString GreetingForLocalTime(TDateTime localTime);
void GetGreetingForCall(const QString& call, QString& greeting);

// How to draw a call of these status bits: while a contest is open the
// contest font of the status, transparent, the colour left as it is;
// otherwise the first status of the highlight order that is switched on
// and present (its font, transparency and colour), else the defaults and
// transparent.
void GetStatusHighlight(uint32_t bits, TFont& font, const TFont& defaultFont, TColor defaultColor, TColor& color,
                        bool& transparent);
void GetContestStatusFont(uint32_t status, TFont& font);

// The logs chosen for a purpose (Section: "AwardLogs", "PrevQSOLogs", ...)
// from the current view's file, only those that are tables of the log
// database; the current log when none remains.
void ReadSelectedLogsList(const QString& section, QStringList& list);
// The key the choice is stored under: "Logs_" + the log database's file
// name without folder and extension + "_" + the current log.
QString SelectedLogsKey();
// Keeps the items whose switch (their text as key in Section, missing =
// on) is on; when none would remain the list stays as it was.
void KeepCheckedListItems(const TZrIniFile& iniFile, const QString& section, QStringList& list);
// Login and password of an online service from the QSL-service file, both
// HTML-encoded; false (after a message naming the service, never the
// values) when either is blank.
bool GetServiceLoginPassword(const QString& section, QString& login, QString& password);

// & < > " as entities.
QString HtmlEncodeEntities(const QString& text);
