/*
 * Answers questions about states and counties from two reference tables and splits texts that hold
 * both. The split routines without "Of" in their names work on their arguments alone; the "Of"
 * versions fetch the separator, the known codes or the call's state and pass them in. Separators
 * are cached in one map shared by the callers, while code lists are queried afresh each time.
 * Without an open reference database the look-ups give empty results instead of failing.
 */
#include "StateCountyAreas.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QHash>
#include <optional>

namespace {

// The optional tells "not read yet" from "read, but no entity has a separator"; a plain empty map
// would be read again on each look-up.
std::optional<QHash<QString, QString>>& Separators()
{
    static std::optional<QHash<QString, QString>> map;
    return map;
}

TZrConnection* ReferenceConnection()
{
    if (!DataBaseModule || !DataBaseModule->DataBaseConnection.Connected())
        return nullptr;
    return &DataBaseModule->DataBaseConnection;
}

// With no reference connection the list is empty, so the IsKnown checks answer false for any code
// that is not empty.
QStringList FirstColumn(const QString& sql, const QVariantMap& params)
{
    QStringList out;
    TZrConnection* c = ReferenceConnection();
    if (!c)
        return out;
    TZrQuery q(*c);
    q.SetSQL(sql);
    q.Bind(params);
    q.Exec();
    while (q.Next())
        out << q.Value(0).toString();
    return out;
}

bool ContainsNoCase(const QStringList& list, const QString& value)
{
    for (const QString& s : list)
        if (s.compare(value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

const QString GPrimaryCodes = QStringLiteral("SELECT Code FROM PrimaryArea WHERE Country = :Country");
const QString GSecondaryCodes =
    QStringLiteral("SELECT SecondaryAdminCode FROM SecondaryArea WHERE DXCC = :DXCC AND PrimaryAdminCode = :State");

}  // namespace

QString GetAreaSeparator(const QString& entity)
{
    auto& map = Separators();
    if (!map) {
        TZrConnection* c = ReferenceConnection();
        // The map stays unset here, so a look-up made before the database is open does not block
        // later ones.
        if (!c)
            return QString();
        QHash<QString, QString> m;
        TZrQuery q(*c);
        q.SetSQL(QStringLiteral("SELECT DISTINCT Separator, DXCC FROM SecondaryArea WHERE (LEN(Separator) > 0) ORDER BY DXCC"));
        q.Exec();
        while (q.Next()) {
            const QString dxcc = q.Value(1).toString();
            // The first separator read for an entity wins; later rows with another one are
            // ignored.
            if (!m.contains(dxcc))
                m.insert(dxcc, q.Value(0).toString());
        }
        // Stored only once filled, so an exception while reading leaves the map unset and the next
        // call starts over.
        map = std::move(m);
    }
    return map->value(entity);
}

void ResetAreaSeparators() { Separators().reset(); }

void InstallAreaSeparatorHook()
{
    StationHooks().AreaSeparator = [](const QString& entity) { return GetAreaSeparator(entity); };
}

void FillAreaCountries(QStringList& list)
{
    list.clear();
    // The table holds prefixes, while the list gets names; a prefix for which the country data
    // gives no name is left out.
    for (const QString& prefix : FirstColumn(QStringLiteral("SELECT DISTINCT Country FROM PrimaryArea"), {})) {
        TCountryData d;
        GetCountryDataByMainPrefix(prefix, d);
        if (!d.Country.isEmpty())
            list << d.Country;
    }
}

void FillPrimaryAreaCodes(const QString& country, QStringList& list)
{
    list = FirstColumn(GPrimaryCodes, {{QStringLiteral("Country"), country}});
}

void FillSecondaryAreaCodes(const QString& entity, const QString& state, QStringList& list)
{
    list = FirstColumn(GSecondaryCodes, {{QStringLiteral("DXCC"), entity}, {QStringLiteral("State"), state}});
}

void OpenPrimaryAreas(const QString& country, TZrQuery& dataSet)
{
    // The caller's query may still be open on an earlier country, so it is closed before its text
    // changes.
    dataSet.Close();
    dataSet.SetSQL(QStringLiteral("SELECT * FROM PrimaryArea WHERE Country = :Country ORDER BY Code"));
    dataSet.Bind(QStringLiteral("Country"), country);
    dataSet.Exec();
}

void OpenSecondaryAreas(const QString& entity, const QString& state, TZrQuery& dataSet)
{
    dataSet.Close();
    dataSet.SetSQL(QStringLiteral("SELECT * FROM SecondaryArea WHERE DXCC = :DXCC AND PrimaryAdminCode = :State "
                                  "ORDER BY PrimaryAdminCode, SecondaryAdminCode"));
    dataSet.Bind(QStringLiteral("DXCC"), entity);
    dataSet.Bind(QStringLiteral("State"), state);
    dataSet.Exec();
}

bool IsKnownPrimaryArea(const QString& country, const QString& state)
{
    if (state.isEmpty())
        return true;
    return ContainsNoCase(FirstColumn(GPrimaryCodes, {{QStringLiteral("Country"), country}}), state);
}

bool IsKnownSecondaryArea(const QString& entity, const QString& state, const QString& county)
{
    if (county.isEmpty())
        return true;
    return ContainsNoCase(
        FirstColumn(GSecondaryCodes, {{QStringLiteral("DXCC"), entity}, {QStringLiteral("State"), state}}), county);
}

// Only the first character of the separator counts, and only its first place in the county. With
// "/", "TX/A/B" gives TX and "A/B", and the state found replaces the one passed in.
TStateCounty SeparateStateFromCounty(const QString& separator, const QString& state, const QString& county)
{
    TStateCounty r{state, county};
    if (county.isEmpty())
        return r;
    if (!separator.isEmpty()) {
        const int at = int(county.indexOf(separator.at(0)));
        if (at >= 0) {
            r.State = county.left(at);
            r.County = county.mid(at + 1);
        }
        // An entity with a separator never falls through to the prefix rule: with "/", state WA
        // and county "WASpokane" stay as they are.
        return r;
    }
    if (!state.isEmpty() && county.startsWith(state, Qt::CaseSensitive))
        r.County = county.mid(state.size());
    return r;
}

// The check is skipped when the state is empty, since there is nothing to check against. A pair it
// accepts is returned untouched, even if the county holds the separator. With an empty function
// only an empty state leads to a split.
TStateCounty NormalizeStateCounty(const QString& entity, const QString& separator, const QString& state,
                                  const QString& county,
                                  const std::function<bool(const QString& state, const QString& county)>& isKnownSecondaryArea)
{
    if (entity.isEmpty())
        return {state, county};
    if (state.isEmpty() || (isKnownSecondaryArea && !isKnownSecondaryArea(state, county)))
        return SeparateStateFromCounty(separator, state, county);
    return {state, county};
}

// Unlike SeparateStateFromCounty, this does not hand back its input when nothing is split: state
// "CA" and county "Kern" with "/" give two empty strings.
TStateCounty SplitStateCounty(const QString& separator, const QString& state, const QString& county,
                              const QString& callState)
{
    TStateCounty r;
    if ((!state.isEmpty() || !county.isEmpty()) && !separator.isEmpty()) {
        const QChar s = separator.at(0);
        int at = int(state.indexOf(s));
        if (at >= 0) {
            r.County = state.mid(at + 1);
            r.State = state.left(at);
        }
        // The county is looked at second and so overrides the state: "CA/Kern" as state and
        // "NV/Clark" as county give NV and Clark.
        at = int(county.indexOf(s));
        if (at >= 0) {
            r.State = county.left(at);
            r.County = county.mid(at + 1);
        }
    }
    // A state the country data does not know (empty) is no correction.
    if (!r.State.isEmpty() && !callState.isEmpty() && r.State.size() != callState.size())
        r.State = callState;
    return r;
}

TStateCounty SeparateStateFromCountyOf(const QString& entity, const QString& state, const QString& county)
{
    return SeparateStateFromCounty(GetAreaSeparator(entity), state, county);
}

TStateCounty NormalizeStateCountyOf(const QString& entity, const QString& state, const QString& county)
{
    // The lambda holds the entity by reference, which is enough because it is called only before
    // this function returns.
    return NormalizeStateCounty(entity, entity.isEmpty() ? QString() : GetAreaSeparator(entity), state, county,
                                [&](const QString& s, const QString& c) { return IsKnownSecondaryArea(entity, s, c); });
}

TStateCounty SplitStateCountyOf(const QString& entity, const QString& state, const QString& county, int dayNumber,
                                const QString& call)
{
    // Stays empty without a call, which switches the correction in SplitStateCounty off.
    QString callState;
    if (!call.isEmpty()) {
        TCountryData d;
        GetCountryDataForCall(call, dayNumber, d);
        callState = d.State;
    }
    return SplitStateCounty(GetAreaSeparator(entity), state, county, callState);
}
