#pragma once
// The first worksheet of an Office Open XML workbook (.xlsx), read straight
// from the zip: rows streamed in file order with their cell values, shared
// and inline strings, and the workbook's date system. Formatting, formulas
// and other sheets are not read; a formula cell gives its cached value.
// What a hostile file can make us allocate or do is capped: each part's
// size, the shared strings, the cells of the sheet; the sheet itself is
// never held whole.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TXlsxCell {
    enum TKind { kEmpty, kNumber, kText, kBoolean };
    TKind Kind = kEmpty;
    double Number = 0;  // also 0/1 for a Boolean
    QString Text;       // Text cells, error cells ("#N/A")
};

// The cells of one row by column (1-based); a column without a value is
// empty. Only the cells set are held, whatever their columns: a row with
// one cell in the last column costs one cell.
class TXlsxRow {
public:
    const TXlsxCell& Cell(int column) const;
    int LastColumn() const { return FLastColumn; }
    // The cells the row holds: those the file gave, whatever their columns.
    int CellsHeld() const { return int(FCells.size()); }
    // A column set again keeps its last value.
    void Set(int column, TXlsxCell cell);
    void Clear();
    // Puts the cells in column order (the last of a column kept), so that a
    // look-up is a binary search; the reader does it before it hands a row.
    void Order();

private:
    struct TEntry {
        int Column;
        TXlsxCell Cell;
    };
    std::vector<TEntry> FCells;
    int FLastColumn = 0;
    bool FOrdered = true;  // by column, each column once
};

class TXlsxReader {
public:
    TXlsxReader();
    ~TXlsxReader();
    TXlsxReader(const TXlsxReader&) = delete;
    TXlsxReader& operator=(const TXlsxReader&) = delete;

    static constexpr qint64 MaxPartSize = qint64(256) * 1024 * 1024;  // uncompressed
    static constexpr int MaxColumns = 16384;                          // XFD, the format's last column
    static constexpr int MaxRows = 1048576;                           // the format's last row
    // The shared strings a workbook may hold: twice the rows of a full
    // sheet, and their characters in all. Beyond either the workbook is
    // refused, so that a small file can not make us hold gigabytes. A text
    // is read whole before it is counted, so the shared strings may not run
    // longer without markup than a cell's text (32,767 characters, each
    // written with at most 10 bytes) can.
    static constexpr int MaxSharedStrings = 2 * MaxRows;
    static constexpr qint64 MaxSharedText = qint64(32) * 1024 * 1024;
    static constexpr qint64 MaxSharedRun = 32767 * 10;
    // The cells (<c> elements) of the first sheet the reader reads: a log of
    // a million QSOs in 16 columns. Past them "the workbook is too large".
    static constexpr qint64 MaxSheetCells = qint64(16) * 1024 * 1024;

    // The workbook, its relations and shared strings. False with `error`
    // for a file that is not a readable workbook; an old binary .xls (an
    // OLE2 compound file) is named as such.
    bool Open(const QString& fileName, QString& error);
    bool Date1904() const { return FDate1904; }

    // The first sheet's rows holding at least one value, in file order, with
    // the part of the sheet read so far in percent; `onRow` gives false to
    // stop. False with `error` when the sheet cannot be read to its end.
    bool ReadRows(const std::function<bool(int row, const TXlsxRow& cells, int percent)>& onRow, QString& error);
    // A smaller bound on the sheet's cells than MaxSheetCells (a test's).
    void SetCellLimit(qint64 cells) { FCellLimit = cells; }

    // A cell's value as text: numbers without a needless fraction
    // ("599", "14.025"), booleans as TRUE/FALSE.
    static QString CellText(const TXlsxCell& cell);
    // A cell's value as a date-time serial number: a Number as it is, a
    // Text in ISO form (yyyy-MM-dd, with an optional time), yyyyMMdd or
    // dd.MM.yyyy; false when it has no date-time value.
    bool CellDateTime(const TXlsxCell& cell, double& serial) const;
    // A serial number in the workbook's date system as "yyyyMMdd", and its
    // time as "HHmm" after rounding to the millisecond (13:00 stays 13:00).
    QString SerialToDate(double serial) const;
    static QString SerialToTime(double serial);

private:
    struct TZip;
    std::unique_ptr<TZip> FZip;
    QString FFileName;
    QString FSheetPart;
    QStringList FShared;
    bool FDate1904 = false;
    qint64 FCellLimit = MaxSheetCells;
};
