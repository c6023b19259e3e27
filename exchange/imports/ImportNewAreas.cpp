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

namespace {

// SQLite's NOCASE: only A to Z are folded.
QString NoCaseFold(const QString& text)
{
    QString folded = text;
    for (QChar& ch : folded)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    return folded;
}

// Names of one column that SQLite's NOCASE takes for one ("CW", "cw").
struct TNoCaseNames {
    QHash<QString, QString> ByFold;
    bool Mixed = false;
    void Add(const QString& name)
    {
        if (Mixed)
            return;
        const QString fold = NoCaseFold(name);
        auto it = ByFold.constFind(fold);
        if (it == ByFold.constEnd())
            ByFold.insert(fold, name);
        else if (*it != name)
            Mixed = true;
    }
};

int64_t TotalChanges(TZrConnection& connection)
{
    TSqliteStatement q(connection.Handle(), QStringLiteral("SELECT total_changes()"));
    return q.Step() ? q.Int64(0) : -1;
}

}  // namespace

// The states and counties of the log's QSOs that have one, by key, read
// from their indexes alone (State_ind, County_ind) when a country's states
// are first asked for, and kept as the import writes: its inserts and its
// other changes are reported (Inserted, Changed). A write nobody reported
// (the connection's count of changed rows tells) has them read again.
struct TNewAreaCheck::TRowAreas {
    struct TRow {
        qint64 Key;
        uint32_t State, County;  // ids in Names; 0: none
    };
    std::vector<TRow> Rows;  // by key
    QStringList Names{QString()};
    QHash<QString, uint32_t> Ids;
    std::vector<qint64> Pending;  // keys changed since
    int64_t Changes = 0;          // the connection's count of changed rows as they stand here

    uint32_t Id(const QString& name)
    {
        if (name.isEmpty())
            return 0;
        auto it = Ids.constFind(name);
        if (it != Ids.constEnd())
            return *it;
        Names << name;
        return Ids[name] = uint32_t(Names.size() - 1);
    }
    const TRow* Find(qint64 key) const
    {
        auto it = std::lower_bound(Rows.begin(), Rows.end(), key, [](const TRow& r, qint64 k) { return r.Key < k; });
        return it != Rows.end() && it->Key == key ? &*it : nullptr;
    }
    void Set(qint64 key, const QString& state, const QString& county)
    {
        const TRow row{key, Id(state), Id(county)};
        if (Rows.empty() || Rows.back().Key < key) {  // an insert: keys only grow
            if (row.State || row.County)
                Rows.push_back(row);
            return;
        }
        auto it = std::lower_bound(Rows.begin(), Rows.end(), key, [](const TRow& r, qint64 k) { return r.Key < k; });
        const bool found = it != Rows.end() && it->Key == key;
        if (!row.State && !row.County) {
            if (found)
                Rows.erase(it);
        } else if (found) {
            *it = row;
        } else {
            Rows.insert(it, row);
        }
    }
    void Read(TZrConnection& connection, const QString& table)
    {
        Rows.clear();
        Pending.clear();
        Changes = TotalChanges(connection);
        // Only the index of each column is read (it holds the key).
        auto read = [&](const char* column) {
            std::vector<std::pair<qint64, uint32_t>> keys;
            TSqliteStatement q(connection.Handle(),
                               connection.Translate(QStringLiteral("SELECT KeyField, ") + QLatin1String(column) +
                                                    QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE (") +
                                                    QLatin1String(column) + QStringLiteral(" > '')")));
            QByteArray last;
            uint32_t id = 0;
            while (q.Step()) {
                // In the index's order: a name's QSOs come together.
                const QByteArray bytes(reinterpret_cast<const char*>(q.Utf8(1)), q.Bytes(1));
                if (id == 0 || bytes != last) {
                    last = bytes;
                    id = Id(q.Value(1).toString());
                }
                keys.emplace_back(q.Int64(0), id);
            }
            std::sort(keys.begin(), keys.end());
            return keys;
        };
        const auto states = read("State"), counties = read("County");
        Rows.reserve(states.size() + counties.size() / 8);
        auto s = states.begin();
        auto c = counties.begin();
        while (s != states.end() || c != counties.end()) {
            if (c == counties.end() || (s != states.end() && s->first < c->first))
                Rows.push_back({s->first, (s++)->second, 0});
            else if (s == states.end() || c->first < s->first)
                Rows.push_back({c->first, 0, (c++)->second});
            else
                Rows.push_back({s->first, (s++)->second, (c++)->second});
        }
    }
    // Brought up to date before a country's states are taken from here;
    // true when they had to be read again.
    bool Refresh(TZrConnection& connection, const QString& table)
    {
        if (!Pending.empty()) {
            TSqliteStatement q(connection.Handle(),
                               connection.Translate(QStringLiteral("SELECT State, County FROM ") + table +
                                                    QStringLiteral(" WHERE (KeyField=:KeyField)")));
            for (const qint64 key : Pending) {
                q.Bind(QStringLiteral(":KeyField"), key);
                if (q.Step())
                    Set(key, q.Value(0).toString(), q.Value(1).toString());
                else
                    Set(key, QString(), QString());
                q.Reset();
            }
            Pending.clear();
        }
        if (TotalChanges(connection) == Changes)
            return false;
        Read(connection, table);
        return true;
    }
};

TNewAreaCheck::TNewAreaCheck(TZrConnection& connection, const QString& logTable, const TNewAreaBoxes& boxes,
                             const QString& confirmedSuffix)
    : FConnection(connection), FTable(QStringLiteral("[") + logTable + QStringLiteral("]")), FSuffix(confirmedSuffix),
      FBoxes(boxes)
{
}

TNewAreaCheck::~TNewAreaCheck() = default;

bool TNewAreaCheck::StatesWanted() const
{
    for (int i = 0; i < 3; ++i)
        if (FBoxes.State[i] || FBoxes.County[i])
            return true;
    return false;
}

uint32_t TNewAreaCheck::NameId(const QString& name)
{
    auto it = FNames.constFind(name);
    if (it != FNames.constEnd())
        return *it;
    const uint32_t id = uint32_t(FNames.size());
    FNames.insert(name, id);
    return id;
}

void TNewAreaCheck::Note(TCountryAreas& c, uint32_t band, uint32_t mode, const QString& state, const QString& county)
{
    c.Area.Note(band, mode);
    if (state.isEmpty() || !StatesWanted())
        return;
    TStateAreas& s = c.States[state];
    s.Area.Note(band, mode);
    if (!county.isEmpty())
        s.Counties[county].Note(band, mode);
}

TNewAreaCheck::TCountryAreas& TNewAreaCheck::Load(const QString& country)
{
    auto it = FCountries.find(country);
    if (it != FCountries.end())
        return *it;
    TCountryAreas& c = FCountries[country];
    if (!FSuffix.isEmpty() || !LoadFromIndexes(country, c))
        LoadRowByRow(country, c);
    return c;
}

// What the row-by-row read gives (its DISTINCT rows, each noted), from the
// indexes alone: Statistic_ind holds each QSO's country, band and mode with
// its key, State_ind and County_ind the state and county of a key. The
// DISTINCT compares without case: where two names of a column differ in
// case only, it keeps one of them, and the country is read row by row.
bool TNewAreaCheck::LoadFromIndexes(const QString& country, TCountryAreas& c)
{
    struct TQSO {
        qint64 Key;
        uint32_t Band, Mode;
    };
    std::vector<TQSO> qsos;
    TNoCaseNames bands, modes;
    {
        TSqliteStatement q(FConnection.Handle(),
                           FConnection.Translate(QStringLiteral("SELECT KeyField, BandADIF, Mode FROM ") + FTable +
                                                 QStringLiteral(" WHERE (Country=:Country)")));
        q.Bind(QStringLiteral(":Country"), country);
        // In the index's order a band's and a mode's QSOs come together:
        // a name is looked up when it changes.
        QByteArray lastBand, lastMode;
        bool lastBandNull = true, lastModeNull = true, first = true;
        uint32_t band = 0, mode = 0;
        auto changed = [&](int column, QByteArray& last, bool& lastNull) {
            const bool isNull = q.IsNull(column);
            const char* text = reinterpret_cast<const char*>(q.Utf8(column));
            const int bytes = q.Bytes(column);
            if (!first && isNull == lastNull && QByteArrayView(text, bytes) == QByteArrayView(last))
                return false;
            last = QByteArray(text, bytes);
            lastNull = isNull;
            return true;
        };
        while (q.Step()) {
            if (changed(1, lastBand, lastBandNull)) {
                const QString name = q.Value(1).toString();
                bands.Add(name);
                band = NameId(name);
            }
            if (changed(2, lastMode, lastModeNull)) {
                const QString name = q.Value(2).toString();
                modes.Add(name);
                mode = NameId(name);
            }
            first = false;
            qsos.push_back({q.Int64(0), band, mode});
        }
    }
    if (bands.Mixed || modes.Mixed)
        return false;
    if (!StatesWanted()) {
        for (const TQSO& q : qsos)
            c.Area.Note(q.Band, q.Mode);
        ++IndexReads;
        return true;
    }
    if (!FRows) {
        FRows = std::make_unique<TRowAreas>();
        FRows->Read(FConnection, FTable);
        ++StateReads;
    } else if (FRows->Refresh(FConnection, FTable)) {
        ++StateReads;
    }
    TNoCaseNames states, counties;
    for (const TQSO& q : qsos)
        if (const TRowAreas::TRow* r = FRows->Find(q.Key)) {
            if (r->State) {
                states.Add(FRows->Names[r->State]);
                if (r->County)
                    counties.Add(FRows->Names[r->County]);
            }
        }
    if (states.Mixed || counties.Mixed)
        return false;
    static const QString none;
    for (const TQSO& q : qsos) {
        const TRowAreas::TRow* r = FRows->Find(q.Key);
        Note(c, q.Band, q.Mode, r ? FRows->Names[r->State] : none, r ? FRows->Names[r->County] : none);
    }
    ++IndexReads;
    return true;
}

void TNewAreaCheck::LoadRowByRow(const QString& country, TCountryAreas& c)
{
    // Straight on SQLite: a large country's read is many thousands of rows.
    TSqliteStatement q(FConnection.Handle(),
                       FConnection.Translate(QStringLiteral("SELECT DISTINCT State, County, BandADIF, Mode FROM ") + FTable +
                                             QStringLiteral(" WHERE (Country=:Country)") + FSuffix));
    q.Bind(QStringLiteral(":Country"), country);
    while (q.Step())
        Note(c, NameId(q.Value(2).toString()), NameId(q.Value(3).toString()), q.Value(0).toString(),
             q.Value(1).toString());
    ++RowReads;
}

void TNewAreaCheck::Inserted(const TNewAreaQSO& qso)
{
    if (FRows) {
        ++FRows->Changes;
        if (qso.Key > 0 && (!qso.State.isEmpty() || !qso.County.isEmpty()))
            FRows->Set(qso.Key, qso.State, qso.County);
    }
    auto it = FCountries.find(qso.Country);
    if (it == FCountries.end())
        return;  // read with the rest of the country when first asked
    Note(*it, NameId(qso.Band), NameId(qso.Mode), qso.State, qso.County);
}

void TNewAreaCheck::Changed(qint64 key)
{
    if (!FRows)
        return;  // read afterwards, as the log is then
    ++FRows->Changes;
    FRows->Pending.push_back(key);
}

bool TNewAreaCheck::IsNew(const TArea* area, uint32_t band, uint32_t mode, const bool boxes[3], bool flags[3])
{
    flags[0] = !area;
    flags[1] = !area || !area->Bands.Has(band);
    flags[2] = !area || !area->Modes.Has(mode);
    return (flags[0] && boxes[0]) || (flags[1] && boxes[1]) || (flags[2] && boxes[2]);
}

void TNewAreaCheck::CheckForNew(const TNewAreaQSO& qso)
{
    if (qso.Country.isEmpty() || !FBoxes.Any())
        return;
    const TCountryAreas& c = Load(qso.Country);
    const uint32_t band = NameId(qso.Band), mode = NameId(qso.Mode);
    bool f[3];
    if (IsNew(c.Area.Noted ? &c.Area : nullptr, band, mode, FBoxes.Country, f))
        AddNewAreaEntry(qso, QStringLiteral("Country"), qso.Country, f[0], f[1], f[2]);
    if (qso.State.isEmpty())
        return;
    const auto state = c.States.constFind(qso.State);
    const TStateAreas* s = state == c.States.constEnd() ? nullptr : &*state;
    if (IsNew(s ? &s->Area : nullptr, band, mode, FBoxes.State, f))
        AddNewAreaEntry(qso, QStringLiteral("State"), qso.State, f[0], f[1], f[2]);
    if (qso.County.isEmpty())
        return;
    const TArea* county = nullptr;
    if (s)
        if (auto it = s->Counties.constFind(qso.County); it != s->Counties.constEnd())
            county = &*it;
    if (IsNew(county, band, mode, FBoxes.County, f))
        AddNewAreaEntry(qso, QStringLiteral("County"), qso.State + GetAreaSeparator(qso.Country) + qso.County, f[0], f[1],
                        f[2]);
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
