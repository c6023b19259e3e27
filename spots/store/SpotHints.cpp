/*
 * Collects what is known about a spotted call and hands it to the country hint window, with small
 * helpers for the IOTA text and the user flags. The reference database is optional, and each
 * function tests for it before use.
 */
#include "SpotHints.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Utils_TimeZone.h"
#include "qso/call/HintWindow.h"
#include <QLocale>

void ShowSpotCallHint(QWidget* owner, const QPoint& screenPoint, int placement, const QString& call,
                      const QString& iota, const QString& info, const QString& time, const QString& spotter,
                      uint64_t freqHz, bool lotw, bool eqsl, bool hamlog)
{
    TCountryData data;
    // The country is looked up for the present UTC time; the spot's own time is only shown as
    // text.
    GetCountryDataForCall(call, int32_t(UTCNow()), data);
    TCountryHintExtras extras;
    extras.LoTWUser = lotw;
    extras.EQSLUser = eqsl;
    extras.HamlogUser = hamlog;
    extras.Info = info;
    extras.Extra1 = iota;
    extras.Extra2 = time;
    extras.Spotter = spotter;
    // The fixed English locale gives 14025130 as "14,025.1" whatever the system's language.
    extras.Freq = QLocale(QLocale::English).toString(double(freqHz) / 1000.0, 'f', 1);
    if (DataBaseModule)
        extras.Clubs = DataBaseModule->GetClubs(call);
    ShowCountryHint(owner, screenPoint, data, placement, extras);
}

QString IOTAHintText(const QString& iota)
{
    // Without the database the text ends at the colon.
    return iota + QLatin1Char(':') + (DataBaseModule ? DataBaseModule->GetIOTADescription(iota) : QString());
}

void SpotCallUserFlags(const QString& call, bool& lotw, bool& eqsl, bool& hamlog)
{
    lotw = eqsl = hamlog = false;
    if (DataBaseModule)
        DataBaseModule->IsUserOf(call, lotw, eqsl, hamlog);
}
