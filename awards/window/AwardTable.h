#pragma once
// What the award window shows of a crosstab result: the rows it keeps (the
// continent and "At all" rules), the decoded cells (grouped by mode group
// when asked, "Only NOT cfm QSO" emptying the confirmed ones), the totals
// per column and per row, and the totals text.
#include "awards/AwardQuery.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <vector>

struct TAwardTableOptions {
    // "By Modes" with "DXCC mode": one column per entry of Groups, each the
    // sum of the pivot columns whose mode belongs to that group.
    bool Grouped = false;
    QStringList Groups;
    bool ShowMethod = false;  // "Show Cfm/Wkd method"
    uint32_t Boxes = 0;       // the checked confirmation boxes
    QStringList CheckedContinents;
    // The continent of a row's first value for the fields Country, P150C and
    // Call; empty when no country is found (the row then stays).
    std::function<QString(const QString& field, const QString& value)> ContinentOf;
};

struct TAwardTable {
    QStringList Headers;     // the visible criteria, then one per column
    int CriteriaColumns = 0; // the visible criteria
    int Columns = 0;         // pivot or group columns
    // Per column the pivot columns of the result it sums (one when not grouped).
    std::vector<std::vector<int>> ColumnPivots;
    std::vector<size_t> Rows;       // the result row of each grid row
    std::vector<TCfmWkd> Cells;     // grid rows x columns
    std::vector<int> Worked, Confirmed;  // per column
    int ResultRows = 0, WorkedRows = 0, ConfirmedRows = 0;
    QString TotalText;

    const TCfmWkd& Cell(size_t gridRow, int column) const { return Cells[gridRow * size_t(Columns) + size_t(column)]; }
};

// The first criteria fields whose rows the continent rule tests.
bool AwardContinentField(const QString& firstField);
// The visible criteria of a row (hidden criteria are the leading ones).
QStringList AwardVisibleCriteria(const TAwardQueryResult& result, const TAwardResultRow& row);

TAwardTable BuildAwardTable(const TAwardQueryResult& result, const TAwardTableOptions& options);


// --- The QSOs behind a cell --------------------------------------------------------

class TDatePeriod;

// Where the double click was and what the window had chosen.
struct TAwardQSOClick {
    int GridRow = -1;   // a data row of the result grid; -1: its header row or a bottom grid
    int Column = -1;    // a table column; -1: a criteria column or a bottom grid's first column
    bool ConfirmedGrid = false;
    bool ByBands = true;
    bool DXCCMode = false;
    QStringList CheckedBands;
    QStringList CheckedModes;  // mode groups with DXCCMode
    uint32_t Boxes = 0;
};

// The QSO list's command: the log select text with its condition, every
// value bound (a list as one JSON array); empty Sql when the click shows
// nothing (an empty cell, a row without QSOs), which closes the list.
struct TAwardQSOCommand {
    QString Sql;
    QVariantMap Params;
};
TAwardQSOCommand AwardQSOCommand(const TAwardQueryResult& result, const TAwardTable& table, const TAwardQSOClick& click,
                                 const TDatePeriod& period);
