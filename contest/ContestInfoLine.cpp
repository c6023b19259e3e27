/*
 * Works out the facts shown for the entered call on a background thread and puts them into the
 * contest window's info label and status panels. StartContestInfo keeps one lookup running and at
 * most one call waiting; the finished signal frees the thread and starts the waiting call. Execute
 * collects the data, BuildContestInfo turns it into texts, and ShowContestInfo receives them
 * through a queued call. FreeContestMainThread ends the cycle and waits for the thread.
 */
#include "ContestInfoLine.h"
#include "ContestMainForm.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Sun.h"
#include "qso/entry/FindDataForCall.h"
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>
#include <QStringList>
#include <QTimeZone>
#include <cmath>

namespace {

// Main thread only.
TContestMainThread* gRunning = nullptr;
// Holds a single call, so a newer one replaces it: if B and then C arrive while A is running, B is
// not looked up.
QString gPending;

// The hook, when set, replaces the system clock, which makes the times in the texts repeatable.
QDateTime infoUtcNow()
{
    return ContestInfoHooks().UtcNow ? ContestInfoHooks().UtcNow() : QDateTime::currentDateTimeUtc();
}

QString infoTime(const QDateTime& utc) { return TimeToStr24System(QDateTimeToDateTime(utc)); }

void startInfoThread(const QString& call);

// A thread that is no longer gRunning belongs to FreeContestMainThread, which deletes it itself;
// without this test it could be freed twice.
void freeOnTerminateThread(TContestMainThread* thread)
{
    if (thread != gRunning)
        return;
    gRunning = nullptr;
    thread->deleteLater();
    // gRunning is already null here, so the waiting call can take its place. The call is copied
    // before the slot is emptied.
    if (!gPending.isEmpty()) {
        const QString call = gPending;
        gPending.clear();
        startInfoThread(call);
    }
}

void startInfoThread(const QString& call)
{
    auto* thread = new TContestMainThread(call);
    gRunning = thread;
    // The thread object is the receiver and lives in the thread that created it, so the handler
    // runs there and not on the worker. That keeps the two globals on one thread.
    QObject::connect(thread, &QThread::finished, thread, [thread] { freeOnTerminateThread(thread); });
    thread->start();
}

}  // namespace

TContestInfoHooks& ContestInfoHooks()
{
    static TContestInfoHooks hooks;
    return hooks;
}

// Depends on its arguments and the default locale. Without a country prefix it fills in just the
// services and a local time and leaves the other texts empty.
TContestInfoTexts BuildContestInfo(const QString& call, bool lotw, bool eqsl, bool hamlog, const TCountryData& country,
                                   const TCoordinate& home, const QDateTime& nowUtc, int utcOffsetHours)
{
    TContestInfoTexts t;
    t.Call = call;
    const QString used = UserOfText(lotw, eqsl, hamlog);
    const QString services = used.isEmpty() ? QString() : QLatin1Char('(') + used + QLatin1Char(')');
    if (country.MainPref.isEmpty()) {
        t.Info = services;
        // One hour per 15 degrees of longitude, cut towards zero: 37.6 gives 2 hours.
        const int shift = int(country.Lon / 15);
        t.SunsetSunRise = QStringLiteral(", ") + infoTime(nowUtc.addSecs(qint64(shift) * 3600)) + QStringLiteral(" Loc.time");
        return t;
    }
    t.Info = country.MainPref + QStringLiteral(": ") + country.Country + QStringLiteral(" (") + country.Continent +
             QStringLiteral(") WAZ:") + QString::number(country.WAZ) + QStringLiteral("/ITU:") + QString::number(country.ITU) +
             services;
    // Rounded before the long path is derived from it, so both printed angles start from the same
    // whole degree.
    const double shortPath = std::round(GetAzimuth(home.Lat, home.Lon, country.Lat, country.Lon));
    const double longPath = std::round(LongPathAzimuth(shortPath));
    const double distance = std::round(GetDistanceKm(home.Lat, home.Lon, country.Lat, country.Lon));
    t.AzDist = QString::number(qint64(shortPath)) + QStringLiteral("°/") + QString::number(qint64(longPath)) +
               QStringLiteral("°, ") + QString::number(qint64(distance)) + QStringLiteral(" km.");
    const QLocale locale;
    // The letters are fixed and the sign tells the hemisphere: a latitude of -33.9 is shown with a
    // minus before °N.
    t.LatLon = locale.toString(country.Lat, 'f', 1) + QStringLiteral("°N  ") + locale.toString(country.Lon, 'f', 1) +
               QStringLiteral("°O");
    TSunriseSunsetResult sun;
    CalcSunriseSunset(int(country.Lat), int(country.Lon), -utcOffsetHours, QDateTimeToDateTime(nowUtc), sun);
    QString sunText;
    if (sun.Status == -1 || sun.Status == -2)
        sunText = QStringLiteral("Sun down all day");
    else if (sun.Status == 1 || sun.Status == 2)
        sunText = QStringLiteral("Sun up all day");
    else
        sunText = TimeToStr24System(sun.SunriseTime) + QLatin1Char('-') + TimeToStr24System(sun.SunsetTime);
    // country.UTC counts with the opposite sign of a normal offset: -5.5 adds 19800 seconds.
    // Rounding after the multiplication keeps half hours.
    const QDateTime local = nowUtc.addSecs(qint64(std::llround(-country.UTC * 3600)));
    t.SunsetSunRise = sunText + QStringLiteral(", ") + infoTime(local) + QStringLiteral(" Loc.time");
    return t;
}

TContestMainThread::TContestMainThread(const QString& call) : FCall(call) {}

// Runs on the worker thread, so it must not touch widgets; the texts leave through QueueAsyncCall.
void TContestMainThread::Execute()
{
    if (ContestInfoHooks().ThreadStarted)
        ContestInfoHooks().ThreadStarted(FCall);
    bool lotw = false, eqsl = false, hamlog = false;
    if (DataBaseModule)
        DataBaseModule->IsUserOf(FCall, lotw, eqsl, hamlog);
    TCountryData country;
    GetCountryDataForCall(FCall, TodayDayNumber(), country);
    const QDateTime now = infoUtcNow();
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    const TContestInfoTexts t = BuildContestInfo(FCall, lotw, eqsl, hamlog, country, MyData().HomeCoordinate, now, offset);
    FInfo = t.Info;
    FAzDist = t.AzDist;
    FLatLon = t.LatLon;
    FSunetSunRise = t.SunsetSunRise;
    // The order of the list must match the members of TContestInfoTexts, with the call first,
    // since ShowContestInfo uses it to recognise late results.
    QueueAsyncCall(
        [](const QVariantList& a) {
            ShowContestInfo({a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(), a[4].toString()});
        },
        {FCall, FInfo, FAzDist, FLatLon, FSunetSunRise});
}

void StartContestInfo(const QString& call)
{
    if (gRunning) {
        gPending = call;
        gRunning->Terminate();
        return;
    }
    gPending.clear();
    startInfoThread(call);
}

// Emptying gPending and gRunning first prevents a follow-up lookup. The wait blocks the caller
// until Execute has returned, and only then is the delete allowed.
void FreeContestMainThread()
{
    gPending.clear();
    if (!gRunning)
        return;
    TContestMainThread* thread = gRunning;
    gRunning = nullptr;
    thread->Terminate();
    thread->wait();
    delete thread;
}

bool ContestInfoRunning() { return gRunning != nullptr; }

// Drops the result when the window is gone or the edit holds another call by now.
void ShowContestInfo(const TContestInfoTexts& texts)
{
    TContestMainForm* w = TContestMainForm::Instance();
    if (!w || w->CallContestEdit->text() != texts.Call)
        return;
    w->InfoLabel->setText(texts.Info);
    w->StatusPanels[1]->setText(texts.AzDist);
    w->StatusPanels[2]->setText(texts.LatLon);
    w->StatusPanels[3]->setText(texts.SunsetSunRise);
    // Panels 0 to 2 take the width of their texts.
    const int margins = w->BottomPanel->contentsMargins().left() + w->BottomPanel->contentsMargins().right();
    const QFontMetrics fm(w->BottomPanel->font());
    for (int i = 0; i < 3; ++i)
        w->StatusPanels[i]->setMinimumWidth(fm.horizontalAdvance(w->StatusPanels[i]->text()) + margins);
}
