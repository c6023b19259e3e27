#pragma once
// The parts of an Office Open XML workbook of one sheet, shared by the
// data-set converter (TVolgaXLSConverter, which builds the sheet in memory)
// and the log's Excel export (which streams its rows to a file).
#include <QByteArray>
#include <QString>

namespace Volga {

// Cell styles of XlsxStylesPart.
enum TXlsxStyle {
    xsText = 0,         // shrink to fit
    xsBold = 1,         // bold, shrink to fit
    xsDate = 2,         // number format 14
    xsDateTime = 3,     // number format 22
    xsTime = 4,         // hh:mm:ss
    xsTitle = 5,        // bold, centred
    xsLeftText = 6,     // left-aligned text
    xsLeftNumber = 7,   // left-aligned number
    xsLeftDate = 8,     // left-aligned date
    xsLeftTime = 9,     // left-aligned time
    xsLeftDateTime = 10 // left-aligned date and time
};

QString XlsxColumnName(int column);  // 0 -> "A"
// Escaped for XML, without the control characters XML cannot hold.
QString XlsxXmlText(const QString& value);
// One cell of row `row` (1-based), column `column` (0-based).
QString XlsxTextCell(int row, int column, const QString& text, int style);
QString XlsxNumberCell(int row, int column, const QString& number, int style);
QString XlsxBoolCell(int row, int column, bool value);
// A number as the sheet writes it (shortest round-trip form).
QString XlsxNumberText(double value);

// The worksheet's opening up to <sheetData> (with <cols> when `cols` is
// not empty) and its closing.
QByteArray XlsxSheetHead(const QString& cols);
QByteArray XlsxSheetTail();
// The sheet name from a file name: its base name without []:*?/\, at most
// 31 characters, "Sheet1" when nothing is left.
QString XlsxSheetName(const QString& fileName);

// Writes the package to `fileName` with the sheet from memory or, when
// `sheetFile` is not empty, from that file. Throws EVolgaError.
void WriteXlsxPackage(const QString& fileName, const QString& sheetName, const QByteArray& sheet, const QString& sheetFile = {});

}  // namespace Volga
