#pragma once
// The first worksheet of an Office Open XML workbook (.xlsx), read straight
// from the zip: rows streamed in file order with their cell values, shared
// and inline strings, and the workbook's date system. Formatting, formulas
// and other sheets are not read; a formula cell gives its cached value.
// What a hostile file can make us allocate is capped: each part's size,
// the shared strings, the columns of a row; the sheet itself is never held
// whole.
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

// The cells of one row by column (1-based); a column without a value is empty.
class TXlsxRow {
public:
    const TXlsxCell& Cell(int column) const;
    int LastColumn() const { return int(FCells.size()); }
    void Set(int column, TXlsxCell cell);
    void Clear() { FCells.clear(); }

private:
    std::vector<TXlsxCell> FCells;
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

    // The workbook, its relations and shared strings. False with `error`
    // for a file that is not a readable workbook; an old binary .xls (an
    // OLE2 compound file) is named as such.
    bool Open(const QString& fileName, QString& error);
    bool Date1904() const { return FDate1904; }

    // The first sheet's rows holding at least one value, in file order, with
    // the part of the sheet read so far in percent; `onRow` gives false to
    // stop. False with `error` when the sheet cannot be read to its end.
    bool ReadRows(const std::function<bool(int row, const TXlsxRow& cells, int percent)>& onRow, QString& error);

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
};
