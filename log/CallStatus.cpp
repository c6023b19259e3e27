/*
 * Keeps two program-wide worked/confirmed stores and answers from them what a contact with a call
 * would mean for the log. CreateStatistics makes both stores and passes them the status settings.
 * AddQSOToStatistics feeds each stored QSO to both, and GetCallCountryStatus joins the country
 * store's bits with the call bits derived from the dupe store. The store pointers carry no lock,
 * so creation must come before the first status request and FreeStatistics after the last one.
 */
#include "CallStatus.h"
#include "Statistic.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include <QDate>
#include <QDateTime>
#include <atomic>
#include <ctime>
#include <memory>

namespace {

std::unique_ptr<TStatistic> GCountryStatistic, GDupeQSO;
std::atomic<bool> GDXCCMode{false}, GP150C{false};

// The computer's local date as a day number, worked out once a minute of the
// system clock: local midnight falls on a whole minute in the zones in use,
// and the zone look-up behind the local date costs more than a whole status.
int32_t LocalToday()
{
    // Minute and day share one 64-bit word, so a reader can't pair the minute of one store with
    // the day of another. The + 1 keeps a real minute from being 0, so the empty cache never
    // matches.
    static std::atomic<uint64_t> cache{0};  // (minute since 1970 + 1) << 32 | day number
    const int64_t secs = int64_t(std::time(nullptr));
    const uint64_t minute = uint64_t(secs / 60) + 1;
    const uint64_t c = cache.load(std::memory_order_relaxed);
    if ((c >> 32) == minute)
        return int32_t(uint32_t(c));
    const int32_t day = int32_t(QDateToDateTime(QDateTime::fromSecsSinceEpoch(secs).date()));
    cache.store((minute << 32) | uint32_t(day), std::memory_order_relaxed);
    return day;
}

}  // namespace

void CreateStatistics(const TZrIniFile* mainIni)
{
    if (GCountryStatistic)
        return;
    GCountryStatistic = std::make_unique<TStatistic>(1, QStringLiteral("CountryStatistic"), mainIni);
    if (mainIni)
        ReadStatisticStatusSettings(*mainIni);
    GDupeQSO = std::make_unique<TStatistic>(2, QStringLiteral("DupeQSO"), mainIni);
    // When the settings were read above, the dupe store did not exist yet and missed DXCCMode.
    // Passing the flags once more gives both stores the same mode.
    SetStatisticStatusFlags(GDXCCMode.load(), GP150C.load());
}

void FreeStatistics()
{
    GCountryStatistic.reset();
    GDupeQSO.reset();
}

TStatistic* CountryStatistic() { return GCountryStatistic.get(); }
TStatistic* DupeQSOStatistic() { return GDupeQSO.get(); }

TStatistic* StatisticByName(const QString& idStr)
{
    for (TStatistic* s : {CountryStatistic(), DupeQSOStatistic()})
        if (s && s->IDStr == idStr)
            return s;
    return nullptr;
}

void AddQSOToStatistics(const QString& country, const QString& p150c, const QString& call, const QString& band,
                        const QString& mode, bool isCfm, double date)
{
    if (TStatistic* s = CountryStatistic())
        s->Add(StatisticP150C() ? p150c : country, band, mode, isCfm, date);
    if (TStatistic* s = DupeQSOStatistic())
        s->Add(call, band, mode, false, date);
}

void ReadStatisticStatusSettings(const TZrIniFile& mainIni)
{
    const QString section = QStringLiteral("ColorOfCountryStatus");
    SetStatisticStatusFlags(mainIni.ReadBool(section, QStringLiteral("DXCCMode"), false),
                            mainIni.ReadBool(section, QStringLiteral("P150C"), false));
}

void SetStatisticStatusFlags(bool dxccMode, bool p150c)
{
    GDXCCMode = dxccMode;
    GP150C = p150c;
    for (TStatistic* s : {CountryStatistic(), DupeQSOStatistic()})
        if (s)
            s->DXCCMode = dxccMode;
}

bool StatisticDXCCMode() { return GDXCCMode.load(); }
bool StatisticP150C() { return GP150C.load(); }

uint32_t CallBitsFromDupeStatus(uint32_t s)
{
    // Example: a status with sbNewModeOnThisBand set but sbNewBand clear means the band was worked
    // in another mode. It gives sbDupeQSO2 and sbDupeQSO3, and sbNewCall3 is added because
    // sbDupeQSO is missing.
    uint32_t r = 0;
    if (!(s & sbNewModeOnThisBand))
        r |= sbDupeQSO | sbDupeQSO2 | sbDupeQSO3;
    else if (!(s & sbNewBand))
        r |= sbDupeQSO2 | sbDupeQSO3;
    else if (!(s & sbNewCountry))
        r |= sbDupeQSO3;
    if (!(r & sbDupeQSO3))
        r |= sbNewCall;
    if (!(r & sbDupeQSO2))
        r |= sbNewCall2;
    if (!(r & sbDupeQSO))
        r |= sbNewCall3;
    return r;
}

uint32_t GetCallCountryStatus(const QString& call, const QString& band, const QString& mode)
{
    // A band or mode that isn't known returns alone, before the country look-up, with no country
    // or call bits beside it.
    if (!IsADIFBand(band) || !IsKnownMode(mode, true, true))
        return sbErrorBandMode;
    TCountryData country;
    GetCountryDataForCall(call, LocalToday(), country);
    uint32_t r;
    if (country.MainPref.isEmpty())
        r = sbErrorCountry;
    else if (const TStatistic* s = CountryStatistic())
        r = s->GetStatus(StatisticP150C() ? country.P150C : country.MainPref, band, mode);
    else
        r = StatisticUnknownKeyStatus;
    const TStatistic* d = DupeQSOStatistic();
    r |= CallBitsFromDupeStatus(d ? d->GetStatus(call, band, mode) : StatisticUnknownKeyStatus);
    if (IsSelectedCall(call))
        r |= sbSelectedCall;
    return r;
}
