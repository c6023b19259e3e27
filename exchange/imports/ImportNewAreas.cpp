#include "ImportNewAreas.h"
#include "ImportRecord.h"
#include "exchange/StateCountyAreas.h"
#include "Utils/db/Utils_Access.h"

bool TNewAreaBoxes::Any() const
{
    for (int i = 0; i < 3; ++i)
        if (Country[i] || State[i] || County[i])
            return true;
    return false;
}

TNewAreaCheck::TNewAreaCheck(TZrConnection& connection, const QString& logTable, const TNewAreaBoxes& boxes,
                             const QString& confirmedSuffix)
    : FConnection(connection), FTable(QStringLiteral("[") + logTable + QStringLiteral("]")), FSuffix(confirmedSuffix),
      FBoxes(boxes)
{
}

QString TNewAreaCheck::Key(const QString& country, const QString& state, const QString& county, int depth)
{
    // One allocation: the check makes up to six keys per record.
    QString key;
    key.reserve(2 + country.size() + (depth >= 1 ? 1 + state.size() : 0) + (depth >= 2 ? 1 + county.size() : 0));
    key += QChar(u'0' + depth);
    key += QChar(1);
    key += country;
    if (depth >= 1) {
        key += QChar(1);
        key += state;
    }
    if (depth >= 2) {
        key += QChar(1);
        key += county;
    }
    return key;
}

void TNewAreaCheck::Load(const QString& country)
{
    if (FLoaded.contains(country))
        return;
    FLoaded.insert(country);
    TZrQuery q(FConnection);
    q.SetSQL(QStringLiteral("SELECT DISTINCT State, County, BandADIF, Mode FROM ") + FTable +
             QStringLiteral(" WHERE (Country=:Country)") + FSuffix);
    q.Bind(QStringLiteral(":Country"), country);
    q.Exec();
    while (q.Next()) {
        TNewAreaQSO qso;
        qso.Country = country;
        qso.State = q.Value(0).toString();
        qso.County = q.Value(1).toString();
        qso.Band = q.Value(2).toString();
        qso.Mode = q.Value(3).toString();
        Inserted(qso);
    }
}

void TNewAreaCheck::Inserted(const TNewAreaQSO& qso)
{
    if (!FLoaded.contains(qso.Country))
        return;  // read with the rest of the country when first asked
    auto note = [&](const QString& key) {
        TArea& a = FAreas[key];
        a.Bands.insert(qso.Band);
        a.Modes.insert(qso.Mode);
    };
    note(Key(qso.Country));
    if (!qso.State.isEmpty()) {
        note(Key(qso.Country, qso.State, QString(), 1));
        if (!qso.County.isEmpty())
            note(Key(qso.Country, qso.State, qso.County, 2));
    }
}

void TNewAreaCheck::Check(const TNewAreaQSO& qso, const QString& key, const bool boxes[3], const QString& ident,
                          const QString& name)
{
    bool newOne = true, newBand = true, newMode = true;
    if (auto it = FAreas.constFind(key); it != FAreas.constEnd()) {
        newOne = false;
        newBand = !it->Bands.contains(qso.Band);
        newMode = !it->Modes.contains(qso.Mode);
    }
    if ((newOne && boxes[0]) || (newBand && boxes[1]) || (newMode && boxes[2]))
        AddNewAreaEntry(qso, ident, name, newOne, newBand, newMode);
}

void TNewAreaCheck::CheckForNew(const TNewAreaQSO& qso)
{
    if (qso.Country.isEmpty() || !FBoxes.Any())
        return;
    Load(qso.Country);
    auto any = [](const bool b[3]) { return b[0] || b[1] || b[2]; };
    if (any(FBoxes.Country))
        Check(qso, Key(qso.Country), FBoxes.Country, QStringLiteral("Country"), qso.Country);
    if (any(FBoxes.State) && !qso.State.isEmpty())
        Check(qso, Key(qso.Country, qso.State, QString(), 1), FBoxes.State, QStringLiteral("State"), qso.State);
    if (any(FBoxes.County) && !qso.State.isEmpty() && !qso.County.isEmpty())
        Check(qso, Key(qso.Country, qso.State, qso.County, 2), FBoxes.County, QStringLiteral("County"),
              qso.State + GetAreaSeparator(qso.Country) + qso.County);
}

bool NewAreaEntryToAppend(const TNewAreaRow* firstOfArea, TNewAreaRow& candidate)
{
    if (!firstOfArea)
        return true;
    if (firstOfArea->Band == candidate.Band && firstOfArea->NewBand)
        candidate.NewBand = false;
    if (firstOfArea->Mode == candidate.Mode && firstOfArea->NewMode)
        candidate.NewMode = false;
    candidate.NewOne = false;
    return candidate.NewBand || candidate.NewMode;
}

void TNewAreaCheck::AddNewAreaEntry(const TNewAreaQSO& qso, const QString& ident, const QString& name, bool newOne,
                                    bool newBand, bool newMode)
{
    TNewAreaRow row{qso.ADIFCode, qso.Call, qso.Day, qso.Time, qso.Band, qso.Mode, ident, name, newOne, newBand, newMode};
    if (AddEntry) {
        AddEntry(row);
        return;
    }
    // The first row of the area in the index order: flags false before true.
    const TNewAreaRow* first = nullptr;
    auto order = [](const TNewAreaRow& r) { return (r.NewOne ? 4 : 0) + (r.NewBand ? 2 : 0) + (r.NewMode ? 1 : 0); };
    for (const TNewAreaRow& r : Rows)
        if (r.ADIFCode == qso.ADIFCode && r.NewAreaIdent == ident && r.NewAreaName == name && (!first || order(r) < order(*first)))
            first = &r;
    if (NewAreaEntryToAppend(first, row))
        Rows.push_back(row);
}
