/*
 * Derives UTC from the local clock plus an offset, and from UTC a station's local time and
 * greeting; it also picks status fonts and reads log choices and service logins. ReadTimeSetup
 * stores the time settings, and LocalNowAndOffset combines them with the clock for the public time
 * functions. The settings readers learn the current log, database and files through StationHooks.
 * Until ReadTimeSetup has run, the system zone is used.
 */
#include "Utils_TimeZone.h"
#include "FndCall.h"
#include "MyData.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QTimeZone>
#include <atomic>

namespace {

// Atomic, because ReadTimeSetup can store new values while other threads ask for the time.
std::atomic<bool> GUseTimeZone{true};
std::atomic<double> GFixedOffset{0};  // fraction of a day

QMutex& SourceLock()
{
    static QMutex lock;
    return lock;
}

std::function<TDateTime()>& LocalNowSource()
{
    static std::function<TDateTime()> source;
    return source;
}

// Relabelling the wall-clock digits as UTC keeps them as they are, leaving no zone shift to apply
// in the conversion.
TDateTime WallTime(const QDateTime& t)
{
    return QDateTimeToDateTime(QDateTime(t.date(), t.time(), Qt::UTC));
}

// Calling an empty std::function throws, so an unset hook yields a default value instead: false, a
// null pointer or an empty string.
template <class F>
auto Hook(const F& f) -> decltype(f())
{
    return f ? f() : decltype(f())();
}

}  // namespace

void ReadTimeSetup(const TZrIniFile& file)
{
    const QString s = QStringLiteral("TimeSetup");
    GUseTimeZone = file.ReadBool(s, QStringLiteral("UseTimeZone"), true);
    GFixedOffset = file.ReadFloat(s, QStringLiteral("UTC"), 0) / 24.0;
}

bool UseTimeZone() { return GUseTimeZone; }

double UTCOffsetAt(const QDateTime& local)
{
    if (!local.isValid())
        return 0;
    // Qt counts seconds east of Greenwich, so the sign is turned: at UTC+3, 10800 s becomes
    // -0.125, and 15:00 local gives 12:00 UTC.
    return -double(local.offsetFromUtc()) / 86400.0;
}

void SetLocalNowSource(std::function<TDateTime()> source)
{
    QMutexLocker lock(&SourceLock());
    LocalNowSource() = std::move(source);
}

namespace {

// The local wall time and the offset to add, from one reading of the clock.
void LocalNowAndOffset(TDateTime& local, double& offset)
{
    // The source is copied under the lock and called after its release, so a source that itself
    // calls SetLocalNowSource does not deadlock.
    std::function<TDateTime()> source;
    {
        QMutexLocker lock(&SourceLock());
        source = LocalNowSource();
    }
    const bool zone = GUseTimeZone;
    if (source) {
        local = source();
        // The offset is looked up for the replaced date, so a test date in summer gets summer time
        // even when run in winter.
        offset = zone ? UTCOffsetAt(QDateTime(DateTimeToQDateTime(local).date(), DateTimeToQDateTime(local).time(),
                                              QTimeZone::systemTimeZone()))
                      : GFixedOffset.load();
        return;
    }
    // Time and offset must come from the same reading; two readings around a daylight-time change
    // could make UTC an hour wrong.
    const QDateTime now = QDateTime::currentDateTime();
    local = WallTime(now);
    offset = zone ? UTCOffsetAt(now) : GFixedOffset.load();
}

}  // namespace

double GetUTCOffset()
{
    TDateTime local;
    double offset;
    LocalNowAndOffset(local, offset);
    return offset;
}

TDateTime UTCNow()
{
    TDateTime local;
    double offset;
    LocalNowAndOffset(local, offset);
    return local + offset;
}

TDateTime LocalNowDateTime()
{
    TDateTime local;
    double offset;
    LocalNowAndOffset(local, offset);
    return local;
}

TDateTime UTCNowToMinute() { return TruncToMinutes(UTCNow()); }

TDateTime GetLocalTimeForCall(const QString& call)
{
    const TDateTime utc = UTCNow();
    if (call.trimmed().isEmpty())
        return utc;
    TCountryData country;
    GetCountryDataForCall(call, TodayDayNumber(), country);
    // With country.UTC = 5, 12:00 UTC becomes 07:00; with -3 it becomes 15:00.
    return utc - country.UTC / 24.0;  // hours, positive west of Greenwich
}

QString GreetingForLocalTime(TDateTime localTime)
{
    // In whole milliseconds of the day, so that 04:48 is 04:48 whatever the date.
    int64_t ms = DateTimeToMSecs(localTime) % MSecsPerDay;
    // The C++ remainder keeps the sign of the dividend, so times before day 0 come out negative
    // and are shifted up by a day.
    if (ms < 0)
        ms += MSecsPerDay;
    constexpr int64_t morning = MSecsPerDay / 5;  // 04:48
    constexpr int64_t noon = MSecsPerDay / 2;
    constexpr int64_t evening = MSecsPerDay * 3 / 4;  // 18:00
    // Noon itself is still "GM"; one millisecond later it is "GD". "GE" covers both sides of
    // midnight.
    if (ms >= morning && ms <= noon)
        return QStringLiteral("GM");
    if (ms > noon && ms <= evening)
        return QStringLiteral("GD");
    return QStringLiteral("GE");
}

void GetGreetingForCall(const QString& call, QString& greeting)
{
    greeting = GreetingForLocalTime(GetLocalTimeForCall(call));
}

void GetContestStatusFont(uint32_t status, TFont& font)
{
    const auto& fonts = ContestFonts();
    size_t index = 7;
    // Bit 0x4000 wins whatever else is set. Without it the status must equal one listed value
    // exactly, so a combination such as 3 gets font 7.
    if (status & 0x4000)
        index = 0;
    else
        switch (status) {
        case 1: index = 1; break;
        case 2: index = 2; break;
        case 4: index = 3; break;
        case 8: index = 4; break;
        case 16: index = 5; break;
        case 32: index = 6; break;
        default: break;
        }
    font = fonts[index];
}

void GetStatusHighlight(uint32_t bits, TFont& font, const TFont& defaultFont, TColor defaultColor, TColor& color,
                        bool& transparent)
{
    if (Hook(StationHooks().ContestOpen)) {
        GetContestStatusFont(bits, font);
        transparent = true;
        return;
    }
    const auto tables = AlarmStatusTables();
    for (TAlarmStatusIdent id : tables->HighlightOrder) {
        const TAlarmStatus& s = tables->Statuses[id];
        // A status that is present but switched off is passed over, so a later one in the order
        // can still win.
        if (s.UseHighlight && (bits & AlarmStatusInfo(id).Bit)) {
            font = s.Font;
            transparent = s.TransparentFont;
            color = s.Color;
            return;
        }
    }
    font = defaultFont;
    transparent = true;
    color = defaultColor;
}

QString SelectedLogsKey()
{
    // Only the last extension is dropped: "my.log.kvr2" with current log "Main" gives
    // "Logs_my.log_Main".
    const TStationHooks& h = StationHooks();
    return QStringLiteral("Logs_") + QFileInfo(Hook(h.LogDatabaseFileName)).completeBaseName() + QLatin1Char('_') +
           Hook(h.CurrentLogName);
}

void ReadSelectedLogsList(const QString& section, QStringList& list)
{
    const TStationHooks& h = StationHooks();
    const QString database = Hook(h.LogDatabaseFileName);
    const QString current = Hook(h.CurrentLogName);
    list.clear();
    if (const TZrIniFile* view = Hook(h.ViewIni))
        view->ReadClearList(section, SelectedLogsKey(), list);
    // Without a database no stored name can be checked, so the whole choice is dropped.
    if (database.isEmpty())
        list.clear();
    else if (!list.isEmpty())
        KeepExistingTables(database, list);
    // The current log is added without a check that its table exists; with no current log the list
    // stays empty.
    if (list.isEmpty() && !current.isEmpty())
        list << current;
}

void KeepCheckedListItems(const TZrIniFile& iniFile, const QString& section, QStringList& list)
{
    QStringList kept;
    for (const QString& item : list)
        if (iniFile.ReadBool(section, item, true))
            kept << item;
    if (!kept.isEmpty())
        list = kept;
}

QString HtmlEncodeEntities(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the source text, so the ampersand of an inserted entity is not encoded again.
    // Apostrophes pass unchanged.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

bool GetServiceLoginPassword(const QString& section, QString& login, QString& password)
{
    // The main settings file is used only when the hook gives no QSL-service file, not when that
    // file lacks the entry.
    const TZrIniFile* file = Hook(StationHooks().QSLServiceIni);
    if (!file)
        file = Hook(StationHooks().MainIni);
    login = file ? HtmlEncodeEntities(file->ReadString(section, QStringLiteral("Login"), QString())) : QString();
    password = file ? HtmlEncodeEntities(ReadProtectedIniString(*file, section, QStringLiteral("Password"))) : QString();
    // Both outputs are already written here, so on false one of them may still hold a value.
    if (!login.isEmpty() && !password.isEmpty())
        return true;
    MSG(QStringLiteral("Login or password for ") + section + QStringLiteral(" is blank!\r\n") +
            QStringLiteral("Setup->Callbooks->Insert data from ") + section + QStringLiteral(" - unselect\r\n") +
            QStringLiteral("OR\r\n") + QStringLiteral("Setup->LotW/eQSL/..->Set login and password for ") + section +
            QLatin1Char('.'),
        QStringLiteral("Error!"), MB_OK | MB_ICONERROR, true);
    return false;
}
