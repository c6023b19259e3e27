#include "ImportNewAreas.h"
#include "ImportRecord.h"
#include "exchange/StateCountyAreas.h"
#include "Utils/db/SqliteStatement.h"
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
    // Straight on SQLite: a large country's read is many thousands of rows.
    TSqliteStatement q(FConnection.Handle(),
                       FConnection.Translate(QStringLiteral("SELECT DISTINCT State, County, BandADIF, Mode FROM ") + FTable +
                                             QStringLiteral(" WHERE (Country=:Country)") + FSuffix));
    q.Bind(QStringLiteral(":Country"), country);
    TNewAreaQSO qso;
    qso.Country = country;
    while (q.Step()) {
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
        TArea::Note(a.Bands, qso.Band);
        TArea::Note(a.Modes, qso.Mode);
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
        newBand = !TArea::Has(it->Bands, qso.Band);
        newMode = !TArea::Has(it->Modes, qso.Mode);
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
    if (NewAreaEntryToAppend(FirstRowOfArea(qso.ADIFCode, ident, name), row))
        Rows.push_back(row);
}

namespace {
QString AreaRowKey(int adifCode, const QString& ident, const QString& name)
{
    return QString::number(adifCode) + QChar(1) + ident + QChar(1) + name;
}
// The index order within an area: flags false before true.
int AreaRowOrder(const TNewAreaRow& r) { return (r.NewOne ? 4 : 0) + (r.NewBand ? 2 : 0) + (r.NewMode ? 1 : 0); }
}  // namespace

const TNewAreaRow* TNewAreaCheck::FirstRowOfArea(int adifCode, const QString& ident, const QString& name)
{
    // Rows is the caller's too: rows taken away start the index again, rows
    // added are indexed here.
    if (FIndexedRows > Rows.size()) {
        FFirstRow.clear();
        FIndexedRows = 0;
    }
    for (; FIndexedRows < Rows.size(); ++FIndexedRows) {
        const TNewAreaRow& r = Rows[FIndexedRows];
        auto it = FFirstRow.find(AreaRowKey(r.ADIFCode, r.NewAreaIdent, r.NewAreaName));
        if (it == FFirstRow.end())
            FFirstRow.insert(AreaRowKey(r.ADIFCode, r.NewAreaIdent, r.NewAreaName), FIndexedRows);
        else if (AreaRowOrder(r) < AreaRowOrder(Rows[*it]))
            *it = FIndexedRows;
    }
    const auto it = FFirstRow.constFind(AreaRowKey(adifCode, ident, name));
    return it == FFirstRow.constEnd() ? nullptr : &Rows[*it];
}
