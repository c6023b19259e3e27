#pragma once
// The award crosstab: the cell spec (which flags a cell sums and how it is
// written), the cell and its decoding, and OpenAwardQuery, which counts the
// QSOs of the chosen logs per award value combination and per band or mode.
#include "Utils/station/DatePeriod.h"
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

// --- Cells -------------------------------------------------------------------------

// What a cell counts and how it is written: kind 0 per method (all 22
// sums), 1 worked/confirmed count, 2 sent/received sums of the chosen
// flags. Sent bit i is sent flag i (P L E C H R), received bit i received
// flag i (P L E C H V U11 ... U20), as ConfirmationKinds() orders them.
struct TAwardCellSpec {
    uint8_t Kind = 2;
    uint32_t Sent = 0;
    uint32_t Received = 0;
};

// The cell spec of a kind and flags; no sent flag set means all six, no
// received flag set all sixteen.
TAwardCellSpec BuildTransformClause(uint32_t sentFlags, uint32_t receivedFlags, uint8_t kind);
// The flags the sixteen confirmation boxes (bit i: box i of
// ConfirmationKinds()) stand for: box i sets received flag i and, for the
// first six boxes, sent flag i.
void ConfirmationBoxesToFlags(uint32_t boxes, uint32_t& sentFlags, uint32_t& receivedFlags);

// One cell: the QSOs of a value combination on one band or mode.
struct TAwardCell {
    int32_t Qsos = 0;  // 0: no QSO (the cell is empty)
    std::array<int32_t, 6> Sent{};       // QSOs with each sent flag set
    std::array<int32_t, 16> Received{};  // QSOs with each received flag set
    int32_t Confirmed = 0;  // QSOs with at least one of the cell spec's received flags
    bool Empty() const { return Qsos == 0; }
};
// The sum of two cells (one cell over several modes, logs or grouped columns).
void AddCell(TAwardCell& into, const TAwardCell& cell);

// The cell's text as the crosstab writes it: every number as Jet's Str
// writes it (a leading blank unless negative), a flag counted -1 per QSO.
// Kind 0 "S1_..._S6/R1_..._R16", kind 1 "count/confirmed", kind 2 "sent
// sum/received sum" of the cell spec's flags. Empty for an empty cell.
QString AwardCellText(const TAwardCell& cell, const TAwardCellSpec& spec);

enum class TCfmWkdType { cwCfm, cwSnt, cwWkd, cwNone };
struct TCfmWkd {
    TCfmWkdType CfmWkdType = TCfmWkdType::cwNone;
    QString CfmWkdValue;
};
// Decodes a cell text: with `showMethod` (kind 0) the letters of the
// checked boxes (bit i: box i) whose received items are not zero (cwCfm),
// else those of the sent items (cwSnt), else "Wkd"; without it (kind 2)
// "Cfm", "Snt" or "Wkd". An empty text is cwNone.
TCfmWkd GetCfmWkd(const QString& cellText, bool showMethod, uint32_t checkedBoxes);
// The same decoded from the cell, as its text would decode.
TCfmWkd GetCfmWkd(const TAwardCell& cell, const TAwardCellSpec& spec, bool showMethod, uint32_t checkedBoxes);
// "QSLR=TRUE OR ..." of the checked boxes, wrapped as " AND (...)"; empty
// when none is checked.
QString GetCfmCondition(uint32_t checkedBoxes);

// --- The query ------------------------------------------------------------------------

// The five "Only" boxes of the award window (at most one is checked).
enum class TAwardFilter { afNone, afOnlyWkdCfm, afOnlyCfm, afOnlyNotWkd, afOnlyNotCfm, afOnlyNotCfmAtAll };

// The award window's inputs.
struct TAwardQueryInput {
    QString AwardsBaseFile;   // Awards/AwardsBase.mdb
    QString LogDatabaseFile;  // the open log database
    QString AwardName;
    QStringList SelectedLogs;  // log tables, at least one
    TDatePeriod DatePeriod;
    QStringList BandItems, CheckedBands;  // none checked: all items
    QStringList ModeItems, CheckedModes;  // modes, or mode groups with DXCCMode
    bool DXCCMode = false;
    QStringList Operators;
    QStringList CheckedPropagationModes;
    QStringList CheckedContinents;
    uint32_t ConfirmationBoxes = 0;  // bit i: box i of ConfirmationKinds()
    bool ShowCfmWkdMethod = false;   // cell kind 0, else 2
    TAwardFilter Filter = TAwardFilter::afNone;
    bool ByBands = true;
    // The sort group as the window holds it; with SortChanged the items and
    // the choice are kept, else rebuilt with the first item chosen.
    QStringList SortItems;
    int SortIndex = 0;
    bool SortChanged = false;
    // Set from any thread to stop the query; it then ends with Cancelled.
    const std::atomic<bool>* Cancel = nullptr;
};

struct TAwardResultRow {
    QStringList Criteria;  // one value per criteria, hidden ones too
    size_t FirstCell = 0;  // its cells in TAwardQueryResult::Cells
};

// The result and the window state OpenAwardQuery sets.
struct TAwardQueryResult {
    QString FirstField, SecondField, ThridField;  // BigWWLoc stands as WWLoc
    int InputCountFieldsParam = 0;
    int VisibleCountFieldsParam = 0;
    bool FirstFieldVisible = true;
    bool BigWWLoc = false;
    QString ContinentSelected;  // the checked continents, quoted, comma-joined
    QStringList SortItems;
    int SortIndex = 0;
    bool SortVisible = false;
    bool SortChanged = false;  // cleared
    TAwardFilter Filter = TAwardFilter::afNone;  // a free award clears four of the boxes
    bool FreeAward = false;
    TAwardCellSpec Spec;
    QStringList FieldNames;    // the criteria names, then the pivot columns
    QStringList PivotColumns;  // the band or mode list, in its order
    std::vector<TAwardResultRow> Rows;
    // The cells of the rows, one per pivot column each; rows without QSOs
    // share one block of empty cells.
    std::vector<TAwardCell> Cells;
    std::span<const TAwardCell> RowCells(const TAwardResultRow& row) const
    {
        return {Cells.data() + row.FirstCell, size_t(PivotColumns.size())};
    }
    bool Cancelled = false;    // stopped by the cancel flag; no rows
};

// Reads the award, counts the QSOs of the chosen logs in one pass on its
// own connections (any thread) and builds the crosstab. A free award lists
// every combination of non-empty values of the logs; a listed award every
// award row (only the worked ones with the Only wkd/cfm, Only cfm and Only
// NOT cfm boxes; only the unworked with Only NOT wkd). Throws EZrException
// when an award, a log or a field is missing.
TAwardQueryResult OpenAwardQuery(const TAwardQueryInput& input);
