#pragma once
// The import's new-area check: which countries, states and counties (and
// their bands and modes) a record makes new in the log, answered from
// in-memory sets per country (read once from the log, updated on insert),
// and the rows of the new-areas window.
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

class TZrConnection;
struct TNewAreaQSO;

// The nine "Check for new..." boxes: per area kind New, Band, Mode.
struct TNewAreaBoxes {
    bool Country[3] = {false, false, false};
    bool State[3] = {false, false, false};
    bool County[3] = {false, false, false};
    bool Any() const;
};

// A row of NewAreaTable.
struct TNewAreaRow {
    int ADIFCode = 0;
    QString Call;
    double Date = 0, Time = 0;
    QString Band, Mode;
    QString NewAreaIdent;  // "Country", "State", "County"
    QString NewAreaName;   // main prefix; state; state, separator, county
    bool NewOne = false, NewBand = false, NewMode = false;
    bool operator==(const TNewAreaRow&) const = default;
};

// AddNewAreaEntry's rule. `firstOfArea`: the area's first row in the order
// ADIFCode, NewAreaIdent, NewAreaName, NewOne, NewBand, NewMode (flags
// false before true); null when the area has none. False: nothing to
// append; else `candidate` (with the three flags as found) is the row to
// append: a band or mode flag that row already shows is dropped, and a row
// for an area that has rows is no new area.
bool NewAreaEntryToAppend(const TNewAreaRow* firstOfArea, TNewAreaRow& candidate);

class TNewAreaCheck {
public:
    // `confirmedSuffix`: for a synchronisation the condition that makes a
    // QSO count (" AND (LoTWR=True)"), empty for an import.
    TNewAreaCheck(TZrConnection& connection, const QString& logTable, const TNewAreaBoxes& boxes,
                  const QString& confirmedSuffix = QString());

    // CheckForNew of one record (a county is named with the entity's
    // separator, GetAreaSeparator).
    void CheckForNew(const TNewAreaQSO& qso);
    // The record is in the log now.
    void Inserted(const TNewAreaQSO& qso);

    // AddNewAreaEntry: a row for a new area, or for a band or mode the
    // first row of that area (in index order) does not already show.
    void AddNewAreaEntry(const TNewAreaQSO& qso, const QString& ident, const QString& name, bool newOne, bool newBand,
                         bool newMode);

    // The rows when no window keeps them.
    std::vector<TNewAreaRow> Rows;
    void Clear()
    {
        Rows.clear();
        FFirstRow.clear();
        FIndexedRows = 0;
    }
    // The new-areas window's AddNewAreaEntry (TNewImportForm); when set, the
    // candidates go there instead of Rows.
    std::function<void(const TNewAreaRow& candidate)> AddEntry;

private:
    // An area's bands and modes: a dozen or so each, searched in a row
    // faster than hashed.
    struct TArea {
        std::vector<QString> Bands, Modes;
        static bool Has(const std::vector<QString>& names, const QString& name)
        {
            for (const QString& n : names)
                if (n == name)
                    return true;
            return false;
        }
        static void Note(std::vector<QString>& names, const QString& name)
        {
            if (!Has(names, name))
                names.push_back(name);
        }
    };
    void Load(const QString& country);
    static QString Key(const QString& country, const QString& state = QString(), const QString& county = QString(),
                       int depth = 0);
    void Check(const TNewAreaQSO& qso, const QString& key, const bool boxes[3], const QString& ident,
               const QString& name);
    // The first row of an area in Rows (the index order), found by a hash
    // of the rows instead of a walk of them all.
    const TNewAreaRow* FirstRowOfArea(int adifCode, const QString& ident, const QString& name);

    TZrConnection& FConnection;
    QString FTable, FSuffix;
    TNewAreaBoxes FBoxes;
    QSet<QString> FLoaded;         // countries read from the log
    QHash<QString, TArea> FAreas;  // by Key
    QHash<QString, size_t> FFirstRow;  // of each area of Rows, by ADIF code, ident and name
    size_t FIndexedRows = 0;           // the rows of Rows in FFirstRow
};
