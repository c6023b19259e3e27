#pragma once
// States (primary areas) and counties (secondary areas) of a country, from
// the reference database's PrimaryArea and SecondaryArea tables: the
// state/county separator of an entity, the code lists, the checks, and the
// pure routines that split a combined state and county.
#include <QString>
#include <QStringList>
#include <functional>

class TZrQuery;

// The separator of an entity (a country's main prefix, exact): read once
// from the reference database (DataBaseModule) into a map; empty when the
// entity has none or no reference database is open.
QString GetAreaSeparator(const QString& entity);
// Forgets the map; the next look-up reads it again.
void ResetAreaSeparators();
// Points StationHooks().AreaSeparator at GetAreaSeparator (start-up).
void InstallAreaSeparatorHook();

// The lists and data sets; values are bound, never quoted into the text.
void FillAreaCountries(QStringList& list);  // the country names of PrimaryArea's countries
void FillPrimaryAreaCodes(const QString& country, QStringList& list);
void FillSecondaryAreaCodes(const QString& entity, const QString& state, QStringList& list);
void OpenPrimaryAreas(const QString& country, TZrQuery& dataSet);
void OpenSecondaryAreas(const QString& entity, const QString& state, TZrQuery& dataSet);
// True for an empty state (no query) or one of the country's codes, without case.
bool IsKnownPrimaryArea(const QString& country, const QString& state);
// True for an empty county or one of the codes of that entity and state, without case.
bool IsKnownSecondaryArea(const QString& entity, const QString& state, const QString& county);

struct TStateCounty {
    QString State;
    QString County;
    bool operator==(const TStateCounty&) const = default;
};

// Pure: a county that carries its state. With a separator, "CA,Los Angeles"
// gives CA and Los Angeles; without, a county beginning with the state
// (case counts) loses it ("WASpokane" with WA gives Spokane).
TStateCounty SeparateStateFromCounty(const QString& separator, const QString& state, const QString& county);
// Pure: for a given entity, replaces the pair by SeparateStateFromCounty
// when the state is empty or `isKnownSecondaryArea`(state, county) is false.
TStateCounty NormalizeStateCounty(const QString& entity, const QString& separator, const QString& state,
                                  const QString& county,
                                  const std::function<bool(const QString& state, const QString& county)>& isKnownSecondaryArea);
// Pure: both results empty unless state or county holds the separator; the
// state result is then corrected by `callState`, the state the call's
// country data gives, when that is known and its length differs.
TStateCounty SplitStateCounty(const QString& separator, const QString& state, const QString& county,
                              const QString& callState);

// The same with the entity's separator, the reference database and, for
// the split, the country data of `call` at `dayNumber` (no call: no
// correction).
TStateCounty SeparateStateFromCountyOf(const QString& entity, const QString& state, const QString& county);
TStateCounty NormalizeStateCountyOf(const QString& entity, const QString& state, const QString& county);
TStateCounty SplitStateCountyOf(const QString& entity, const QString& state, const QString& county, int dayNumber,
                                const QString& call);
