#pragma once
// The import's new-area check: which countries, states and counties (and
// their bands and modes) a record makes new in the log, answered from
// in-memory sets per country (read once from the log, updated on insert),
// and the rows of the new-areas window.
#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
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
    ~TNewAreaCheck();

    // CheckForNew of one record (a county is named with the entity's
    // separator, GetAreaSeparator).
    void CheckForNew(const TNewAreaQSO& qso);
    // The record is in the log now (its Key set; Country empty when no
    // country was found).
    void Inserted(const TNewAreaQSO& qso);
    // The import changed a QSO of the log otherwise: completed a dupe from
    // its record, or took a row out again.
    void Changed(qint64 key);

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

    // How the countries were read, for the tests: from the indexes alone, or
    // row by row (a synchronisation, or names that differ in case only); and
    // how often the states and counties of the whole log were read (once,
    // unless someone wrote to the log without telling).
    int IndexReads = 0, RowReads = 0, StateReads = 0;

private:
    // The bands and modes of an area, by the ids of their names (FNames).
    struct TNameSet {
        uint64_t Low = 0;  // ids below 64
        std::vector<uint32_t> High;
        bool Has(uint32_t id) const
        {
            if (id < 64)
                return (Low >> id) & 1;
            return std::find(High.begin(), High.end(), id) != High.end();
        }
        void Note(uint32_t id)
        {
            if (id < 64)
                Low |= uint64_t(1) << id;
            else if (!Has(id))
                High.push_back(id);
        }
    };
    struct TArea {
        TNameSet Bands, Modes;
        bool Noted = false;  // a QSO of the area is in the log
        void Note(uint32_t band, uint32_t mode)
        {
            Bands.Note(band);
            Modes.Note(mode);
            Noted = true;
        }
    };
    struct TStateAreas {
        TArea Area;
        QHash<QString, TArea> Counties;
    };
    // A country as the record names it, read from the log when first asked.
    struct TCountryAreas {
        TArea Area;
        QHash<QString, TStateAreas> States;
    };
    struct TRowAreas;  // the states and counties of the log's QSOs by key

    uint32_t NameId(const QString& name);
    void Note(TCountryAreas& c, uint32_t band, uint32_t mode, const QString& state, const QString& county);
    TCountryAreas& Load(const QString& country);
    bool LoadFromIndexes(const QString& country, TCountryAreas& c);
    void LoadRowByRow(const QString& country, TCountryAreas& c);
    bool StatesWanted() const;
    // New area, band and mode of a record in `area` (null: none in the log);
    // true when the boxes want an entry of them.
    static bool IsNew(const TArea* area, uint32_t band, uint32_t mode, const bool boxes[3], bool flags[3]);
    // The first row of an area in Rows (the index order), found by a hash
    // of the rows instead of a walk of them all.
    const TNewAreaRow* FirstRowOfArea(int adifCode, const QString& ident, const QString& name);

    TZrConnection& FConnection;
    QString FTable, FSuffix;
    TNewAreaBoxes FBoxes;
    QHash<QString, TCountryAreas> FCountries;  // the countries read from the log
    QHash<QString, uint32_t> FNames;           // band and mode names
    std::unique_ptr<TRowAreas> FRows;
    QHash<QString, size_t> FFirstRow;  // of each area of Rows, by ADIF code, ident and name
    size_t FIndexedRows = 0;           // the rows of Rows in FFirstRow
};
