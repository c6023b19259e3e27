#pragma once
// The award as a table file: both crosstabs (by bands, then by modes) side
// by side with their totals, written as ";" text or as a workbook.
#include "awards/AwardQuery.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct TAwardExport {
    QStringList Headers;  // every criteria and band, then every criteria and mode
    int BandCriteria = 0, Bands = 0, ModeCriteria = 0, Modes = 0;
    std::vector<QStringList> Rows;  // the cells' texts, as Headers
    std::vector<std::vector<TCfmWkdType>> Status;  // per row, the band then mode cells
    std::vector<int> Confirmed, Worked;  // per band then mode column
    int ConfirmedRows = 0, WorkedRows = 0;  // over the band cells
};
// Throws EZrException when the rows of the two results do not match one to one.
TAwardExport BuildAwardExport(const TAwardQueryResult& byBands, const TAwardQueryResult& byModes, bool showMethod, uint32_t boxes);

// Called after each row with the rows done and the count; false stops the export.
using TAwardExportProgress = std::function<bool(int done, int count)>;

// The text file: each header and cell followed by ";", the totals line,
// CR LF, the program's ANSI code page. Written to a temporary file that
// replaces `fileName` only when complete: false (and no file) after a stop.
// Throws EZrException when the file cannot be written.
bool WriteAwardCsv(const TAwardExport& table, const QString& fileName, const TAwardExportProgress& progress);
// The workbook: headers bold, criteria bold, cells filled with the colour
// of their status (cfm, sent, wkd as 0xRRGGBB), the totals row bold; every
// cell text and centred. False (and no file) after a stop.
bool WriteAwardWorkbook(const TAwardExport& table, const QString& fileName, const int (&statusFill)[3],
                        const TAwardExportProgress& progress);
