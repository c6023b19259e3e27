/*
 * Decides for each incoming spot whether the rules of its source let it through. TSpotFilters
 * picks the filter by source number; that filter notes the spotter, takes the current rule set and
 * tests the spot until one rule settles the result. Rule sets, read from an ini file or left at
 * their defaults, are published through SetRules, which compiles the masks first because Check
 * uses the compiled lists without testing the pointer. The rules and the spotter list have a lock
 * each, and neither is held while masks are matched.
 */
#include "SpotFilter.h"
#include "SpotLine.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include <QFileInfo>

namespace {

QStringList ReadUpperList(const TZrIniFile& ini, const QString& section, const QString& key)
{
    QStringList list;
    ini.ReadList(section, key, list);
    for (QString& s : list)
        s = s.toUpper();
    return list;
}

QStringList ReadPlainList(const TZrIniFile& ini, const QString& section, const QString& key)
{
    QStringList list;
    ini.ReadList(section, key, list);
    return list;
}

// Only the low six bits count, one for each continent, and zero or a negative number means no
// restriction. For example 67 becomes 67 & 63 = 3, which is EU and AS, while 64 becomes 0 and lets
// any continent pass.
uint32_t ReadContinents(const TZrIniFile& ini, const QString& key)
{
    const int32_t bits = ini.ReadInteger(QStringLiteral("Continents"), key, 0);
    return bits > 0 ? uint32_t(bits) & 63u : 0;
}

using TMasks = std::vector<TCompiledScanMask>;

TMasks CompileMasks(const QStringList& masks)
{
    TMasks out;
    for (const QString& m : masks)
        if (!m.isEmpty())
            out.emplace_back(m);
    return out;
}

bool AnyMaskMatches(const TMasks& masks, const QString& text)
{
    for (const TCompiledScanMask& mask : masks)
        if (ScanStringZr(text, mask) > 0)
            return true;
    return false;
}

// The continent bit of a call's country on that day; 0 when unknown.
uint32_t ContinentOfCall(const QString& call, int32_t& dayNumber)
{
    // The day goes back to the caller by reference, so when Check looks up both the spotter and
    // the DX call the clock is read once and both use the same date.
    if (dayNumber < 0)
        dayNumber = TSpotClock::Read().LocalDay;
    TCountryData data;
    GetCountryDataForCall(call, dayNumber, data);
    return data.MainPref.isEmpty() ? 0 : ContinentBit(data.Continent);
}

}  // namespace

// The position in the table gives the bit, so the order must stay as the filter files use it: AF
// at index 2 gives 1 << 2 = 4. The comparison is case-sensitive.
uint32_t ContinentBit(const QString& continent)
{
    static const char* const names[] = {"EU", "AS", "AF", "NA", "SA", "OC"};
    for (int i = 0; i < 6; ++i)
        if (continent == QLatin1String(names[i]))
            return 1u << i;
    return 0;
}

bool SpotMaskMatches(const QString& mask, const QString& text)
{
    return !mask.isEmpty() && ScanStringZr(text, mask) > 0;
}

struct TSpotFilterRules::TCompiled {
    TMasks AllowedSpotter, HideSpotter, AllowedCalls, HideCalls, ExceptedCalls;
};

// The compiled masks are a snapshot of the text lists: a list changed afterwards has no effect on
// them until this runs again.
void TSpotFilterRules::Compile()
{
    auto c = std::make_shared<TCompiled>();
    c->AllowedSpotter = CompileMasks(AllowedSpotter);
    c->HideSpotter = CompileMasks(HideSpotter);
    c->AllowedCalls = CompileMasks(AllowedCalls);
    c->HideCalls = CompileMasks(HideCalls);
    c->ExceptedCalls = CompileMasks(ExceptedCalls);
    Compiled = std::move(c);
}

TSpotFilterRules TSpotFilterRules::FromIni(const TZrIniFile& ini)
{
    TSpotFilterRules r;
    r.Bands = ReadUpperList(ini, QStringLiteral("Bands"), QStringLiteral("Band"));
    r.Modes = ReadUpperList(ini, QStringLiteral("Modes"), QStringLiteral("Mode"));
    r.SpotterContinents = ReadContinents(ini, QStringLiteral("Spotter"));
    r.DXContinents = ReadContinents(ini, QStringLiteral("DX"));
    r.AllowedSpotter = ReadPlainList(ini, QStringLiteral("AllowedSpotter"), QStringLiteral("Spotter"));
    r.HideSpotter = ReadPlainList(ini, QStringLiteral("HideSpotter"), QStringLiteral("Spotter"));
    r.AllowedCountry = ReadPlainList(ini, QStringLiteral("AllowedCountry"), QStringLiteral("Country"));
    r.HideCountry = ReadPlainList(ini, QStringLiteral("HideCountry"), QStringLiteral("Country"));
    r.AllowedCalls = ReadPlainList(ini, QStringLiteral("AllowedCalls"), QStringLiteral("Calls"));
    r.HideCalls = ReadPlainList(ini, QStringLiteral("HideCalls"), QStringLiteral("Calls"));
    r.ExceptedCountry = ReadPlainList(ini, QStringLiteral("ExceptedCountry"), QStringLiteral("Country"));
    r.ExceptedCalls = ReadPlainList(ini, QStringLiteral("ExceptedCalls"), QStringLiteral("Calls"));
    return r;
}

// A spotter already listed keeps its place and its first spelling, and the changed flag is left
// alone. Both lists must be appended and trimmed together, since an index in one stands for the
// same spotter in the other; the 101st entry pushes out the first.
bool TActiveSpotters::Add(const QString& spotter)
{
    const QString key = spotter.toUpper();
    std::lock_guard<std::mutex> lock(FLock);
    if (FKeys.contains(key))
        return false;
    FItems.append(spotter);
    FKeys.append(key);
    while (FItems.size() > MaxCount) {
        FItems.removeFirst();
        FKeys.removeFirst();
    }
    FChanged = true;
    return true;
}

QStringList TActiveSpotters::Items() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FItems;
}

bool TActiveSpotters::Changed() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FChanged;
}

void TActiveSpotters::SetChanged(bool value)
{
    std::lock_guard<std::mutex> lock(FLock);
    FChanged = value;
}

TSpotFilter::TSpotFilter(uint8_t source) : FSource(source)
{
    SetRules({});
}

void TSpotFilter::Init(uint8_t source)
{
    FSource = source;
    SetRules({});
}

void TSpotFilter::LoadFromIni(const TZrIniFile& iniFile)
{
    SetRules(TSpotFilterRules::FromIni(iniFile));
}

// Compiling happens before the lock is taken, so checks on other threads wait only for the pointer
// swap.
void TSpotFilter::SetRules(TSpotFilterRules rules)
{
    rules.Compile();
    auto next = std::make_shared<const TSpotFilterRules>(std::move(rules));
    std::lock_guard<std::mutex> lock(FLock);
    FRules = std::move(next);
}

std::shared_ptr<const TSpotFilterRules> TSpotFilter::Rules() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FRules;
}

bool TSpotFilter::Check(const QString& dxCall, const QString& spotter, const QString& band, const QString& mode,
                        const QString& country, int32_t dayNumber)
{
    FActiveSpotters.Add(spotter);
    // Holding the pointer keeps this rule set alive to the end of the check even if SetRules
    // replaces it meanwhile.
    const std::shared_ptr<const TSpotFilterRules> held = Rules();
    const TSpotFilterRules& r = *held;
    const TSpotFilterRules::TCompiled& masks = *r.Compiled;

    if (r.ExceptedCountry.contains(country))
        return true;
    if (AnyMaskMatches(masks.ExceptedCalls, dxCall))
        return true;
    if (!r.Bands.isEmpty() && !r.Bands.contains(band.toUpper()))
        return false;
    if (!r.Modes.isEmpty() && !r.Modes.contains(mode.toUpper()))
        return false;
    // A call without a known country has bit 0 and is rejected once a rule is set. With a rule of
    // 9 (EU and NA), a spotter in AS gives 2 & 9 = 0 and the spot is dropped.
    if (r.SpotterContinents != 0 && (ContinentOfCall(ExtractLeadingCall(spotter), dayNumber) & r.SpotterContinents) == 0)
        return false;
    if (r.DXContinents != 0 && (ContinentOfCall(dxCall, dayNumber) & r.DXContinents) == 0)
        return false;
    // A filled allow list replaces its hide list, which is then not consulted; the countries and
    // calls below work the same way.
    if (!r.AllowedSpotter.isEmpty()) {
        if (!AnyMaskMatches(masks.AllowedSpotter, spotter))
            return false;
    } else if (AnyMaskMatches(masks.HideSpotter, spotter)) {
        return false;
    }
    if (!r.AllowedCountry.isEmpty()) {
        if (!r.AllowedCountry.contains(country))
            return false;
    } else if (r.HideCountry.contains(country)) {
        return false;
    }
    if (!r.AllowedCalls.isEmpty())
        return AnyMaskMatches(masks.AllowedCalls, dxCall);
    return !AnyMaskMatches(masks.HideCalls, dxCall);
}

TSpotFilters::TSpotFilters()
{
    for (uint8_t i = 0; i < 4; ++i)
        FFilters[i].Init(uint8_t(i + 1));
}

QString TSpotFilters::FilterFileName(uint8_t source)
{
    switch (source) {
    case 1: return QStringLiteral("TelnetSpots.ini");
    case 2: return QStringLiteral("Telnet2Spots.ini");
    case 3: return QStringLiteral("Telnet3Spots.ini");
    case 4: return QStringLiteral("WWWSpots.ini");
    default: return {};
    }
}

void TSpotFilters::ReloadSpotFilters(const QString& folder)
{
    for (uint8_t source = 1; source <= 4; ++source) {
        const QString path = JoinPath(folder, FilterFileName(source));
        if (!QFileInfo::exists(path)) {
            // Default rules replace whatever was loaded before, so removing a filter file and
            // reloading lifts its restrictions.
            FFilters[source - 1].SetRules({});
            continue;
        }
        TZrIniFile ini(path);
        FFilters[source - 1].LoadFromIni(ini);
    }
}

TSpotFilter* TSpotFilters::Filter(uint8_t source)
{
    return source >= 1 && source <= 4 ? &FFilters[source - 1] : nullptr;
}

bool TSpotFilters::IsSpotAccepted(const QString& dxCall, const QString& spotter, const QString& band, const QString& mode,
                                  const QString& country, uint8_t source, int32_t dayNumber)
{
    TSpotFilter* filter = Filter(source);
    return !filter || filter->Check(dxCall, spotter, band, mode, country, dayNumber);
}
