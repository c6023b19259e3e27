/*
 * Joins two results of one award, by bands and by modes, into a single table of texts and
 * statuses, then writes it as text or as a workbook. BuildAwardExport pairs the rows, decodes each
 * cell once and counts worked and confirmed per column and per row. Both writers only read the
 * finished TAwardExport, so their figures agree. They rely on its layout: band criteria, bands,
 * mode criteria, modes in Rows, but only bands then modes in Status, Worked and Confirmed.
 */
#include "AwardExport.h"
#include "tables/VolgaXlsx.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/ZrException.h"
#include <QSaveFile>

TAwardExport BuildAwardExport(const TAwardQueryResult& byBands, const TAwardQueryResult& byModes, bool showMethod, uint32_t boxes)
{
    // Rows are paired by index, not looked up by criteria, so both results must have the same rows
    // in the same order; the loop below checks the criteria of each pair, ignoring case.
    if (byBands.Rows.size() != byModes.Rows.size())
        throw EZrException(QStringLiteral("The award's rows by bands and by modes differ!"));
    TAwardExport t;
    t.BandCriteria = byBands.InputCountFieldsParam;
    t.ModeCriteria = byModes.InputCountFieldsParam;
    t.Bands = int(byBands.PivotColumns.size());
    t.Modes = int(byModes.PivotColumns.size());
    t.Headers = byBands.FieldNames + byModes.FieldNames;
    t.Confirmed.assign(size_t(t.Bands + t.Modes), 0);
    t.Worked.assign(size_t(t.Bands + t.Modes), 0);
    t.Rows.reserve(byBands.Rows.size());
    t.Status.reserve(byBands.Rows.size());
    for (size_t r = 0; r < byBands.Rows.size(); ++r) {
        const TAwardResultRow& band = byBands.Rows[r];
        const TAwardResultRow& mode = byModes.Rows[r];
        if (band.Criteria.size() != mode.Criteria.size())
            throw EZrException(QStringLiteral("The award's rows by bands and by modes differ!"));
        for (qsizetype k = 0; k < band.Criteria.size(); ++k)
            if (band.Criteria[k].compare(mode.Criteria[k], Qt::CaseInsensitive) != 0)
                throw EZrException(QStringLiteral("The award's rows by bands and by modes differ!"));
        QStringList cells;
        std::vector<TCfmWkdType> status;
        bool rowWorked = false, rowConfirmed = false;
        // Runs on through both calls of add, so the bands must be added first: with 2 bands and 3
        // modes, the bands take counters 0 and 1 and the modes 2 to 4.
        int column = 0;
        auto add = [&](const TAwardQueryResult& result, const TAwardResultRow& row, bool bands) {
            cells << row.Criteria;
            for (const TAwardCell& cell : result.RowCells(row)) {
                const TCfmWkd d = GetCfmWkd(cell, result.Spec, showMethod, boxes);
                cells << d.CfmWkdValue;
                status.push_back(d.CfmWkdType);
                // A confirmed cell passes this test too, so Worked includes Confirmed and a total
                // such as 3/5 means 3 of the 5 worked.
                if (d.CfmWkdType != TCfmWkdType::cwNone) {
                    ++t.Worked[size_t(column)];
                    if (bands)
                        rowWorked = true;
                }
                if (d.CfmWkdType == TCfmWkdType::cwCfm) {
                    ++t.Confirmed[size_t(column)];
                    if (bands)
                        rowConfirmed = true;
                }
                ++column;
            }
        };
        add(byBands, band, true);
        add(byModes, mode, false);
        // A row adds at most one here, however many of its bands are worked; the mode cells don't
        // count, as they would repeat the same row.
        t.WorkedRows += rowWorked;
        t.ConfirmedRows += rowConfirmed;
        t.Rows.push_back(std::move(cells));
        t.Status.push_back(std::move(status));
    }
    return t;
}

namespace {

QString TotalsItem(int confirmed, int worked) { return QString::number(confirmed) + u'/' + QString::number(worked); }

}  // namespace

// The whole text is built in memory first, so a stop from progress returns before any file is
// opened and an existing file stays as it was. With no rows, the headers and a totals line still
// get written.
bool WriteAwardCsv(const TAwardExport& table, const QString& fileName, const TAwardExportProgress& progress)
{
    static const QString crlf = QStringLiteral("\r\n");
    QString text;
    for (const QString& h : table.Headers)
        text += h + u';';
    text += crlf;
    const int count = int(table.Rows.size());
    for (int r = 0; r < count; ++r) {
        for (const QString& c : table.Rows[size_t(r)])
            text += c + u';';
        text += crlf;
        if (progress && !progress(r + 1, count))
            return false;
    }
    text += TotalsItem(table.ConfirmedRows, table.WorkedRows) + u';';
    for (size_t c = 0; c < table.Confirmed.size(); ++c)
        text += TotalsItem(table.Confirmed[c], table.Worked[c]) + u';';
    text += crlf;
    // Until commit succeeds the target is untouched; when open, write or commit fails, the
    // exception leaves the scope and QSaveFile drops its temporary file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(StringToAnsi(text)) < 0 || !file.commit())
        throw EZrException(QStringLiteral("Can't write file ") + fileName + QStringLiteral(": ") + file.errorString());
    return true;
}

bool WriteAwardWorkbook(const TAwardExport& table, const QString& fileName, const int (&statusFill)[3],
                        const TAwardExportProgress& progress)
{
    Volga::TXlsxCellSheet sheet;
    const Volga::TXlsxCellFormat bold{true, true, true, -1};
    for (int c = 0; c < table.Headers.size(); ++c)
        sheet.SetCell(1, c + 1, table.Headers[c], bold);
    const int count = int(table.Rows.size());
    // First column of the mode half, where the criteria are repeated.
    const int bandEnd = table.BandCriteria + table.Bands;
    for (int r = 0; r < count; ++r) {
        const QStringList& cells = table.Rows[size_t(r)];
        const std::vector<TCfmWkdType>& status = table.Status[size_t(r)];
        for (int c = 0; c < cells.size(); ++c) {
            const bool criteria = c < table.BandCriteria || (c >= bandEnd && c < bandEnd + table.ModeCriteria);
            if (criteria) {
                sheet.SetCell(r + 2, c + 1, cells[c], bold);
                continue;
            }
            // Status has no entries for criteria, so they are taken off the column: with 2 band
            // criteria, 3 bands and 2 mode criteria, column 4 is status 2 and column 7 is status
            // 3.
            const int pivot = c < bandEnd ? c - table.BandCriteria : c - table.ModeCriteria - table.BandCriteria;
            const TCfmWkdType type = status[size_t(pivot)];
            const int fill = type == TCfmWkdType::cwCfm ? statusFill[0]
                             : type == TCfmWkdType::cwSnt ? statusFill[1]
                             : type == TCfmWkdType::cwWkd ? statusFill[2]
                                                          : -1;
            sheet.SetCell(r + 2, c + 1, cells[c], {false, true, true, fill});
        }
        if (progress && !progress(r + 1, count))
            return false;
    }
    // Sheet rows count from 1 and the headers take row 1, so 10 data rows fill rows 2 to 11 and
    // the totals go to row 12.
    const int totals = count + 2;
    sheet.SetCell(totals, 1, TotalsItem(table.ConfirmedRows, table.WorkedRows), bold);
    for (int b = 0; b < table.Bands; ++b)
        sheet.SetCell(totals, table.BandCriteria + b + 1, TotalsItem(table.Confirmed[size_t(b)], table.Worked[size_t(b)]), bold);
    for (int m = 0; m < table.Modes; ++m)
        sheet.SetCell(totals, bandEnd + table.ModeCriteria + m + 1,
                      TotalsItem(table.Confirmed[size_t(table.Bands + m)], table.Worked[size_t(table.Bands + m)]), bold);
    // Saved only after the last row, so a stop in the loop above leaves no file.
    sheet.Save(fileName);
    return true;
}
