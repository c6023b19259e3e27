#pragma once
// The first worksheet of an Office Open XML workbook (.xlsx), read straight
// from the zip: cell values by row and column, shared and inline strings,
// and the workbook's date system. Formatting, formulas and other sheets are
// not read; a formula cell gives its cached value.
#include <QHash>
#include <QString>

struct TXlsxCell {
    enum TKind { kEmpty, kNumber, kText, kBoolean };
    TKind Kind = kEmpty;
    double Number = 0;  // also 0/1 for a Boolean
    QString Text;       // Text cells, error cells ("#N/A")
};

class TXlsxSheet {
public:
    // False with `error` set for a file that is not a readable workbook.
    bool Open(const QString& fileName, QString& error);

    // The extent of the data: the last row and column holding a cell
    // (1-based); 0 for an empty sheet.
    int LastRow() const { return FLastRow; }
    int LastColumn() const { return FLastColumn; }
    TXlsxCell Cell(int row, int column) const { return FCells.value(Key(row, column)); }
    bool Date1904() const { return FDate1904; }

    // A cell's value as text: numbers without a needless fraction
    // ("599", "14.025"), booleans as TRUE/FALSE.
    static QString CellText(const TXlsxCell& cell);
    // A cell's value as a date-time serial number: a Number as it is, a
    // Text in ISO form (yyyy-MM-dd, with an optional time), yyyyMMdd or
    // dd.MM.yyyy; false when it has no date-time value.
    bool CellDateTime(const TXlsxCell& cell, double& serial) const;
    // A serial number in the workbook's date system as "yyyyMMdd" and "HHmm"
    // (the time to the millisecond, then cut to the minute).
    QString SerialToDate(double serial) const;
    static QString SerialToTime(double serial);

private:
    static quint64 Key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    QHash<quint64, TXlsxCell> FCells;
    int FLastRow = 0, FLastColumn = 0;
    bool FDate1904 = false;
};
