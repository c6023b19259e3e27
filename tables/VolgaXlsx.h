#pragma once
// The parts of an Office Open XML workbook of one sheet, shared by the
// data-set converter (TVolgaXLSConverter, which builds the sheet in memory),
// the log's Excel export (which streams its rows to a file) and the
// cell-level sheet (TXlsxCellSheet, formats per cell).
#include <QByteArray>
#include <QString>
#include <vector>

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
// `sheetFile` is not empty, from that file; `styles` replaces the styles
// part of TXlsxStyle when not empty. libzip writes a temporary file and
// renames it, so a failure leaves an old file whole. Throws EVolgaError.
void WriteXlsxPackage(const QString& fileName, const QString& sheetName, const QByteArray& sheet, const QString& sheetFile = {},
                      const QByteArray& styles = {});

// The cell-level form of the workbook writer: text cells, each with its
// own format, set row by row (rows and columns from 1, a row's cells left
// to right); the styles part holds one cell format per combination used.
struct TXlsxCellFormat {
    bool Bold = false;
    bool Centred = false;
    bool Text = false;  // number format "@"
    int Fill = -1;      // 0xRRGGBB solid fill; -1 none
    bool operator==(const TXlsxCellFormat&) const = default;
};
class TXlsxCellSheet {
public:
    void SetCell(int row, int column, const QString& text, const TXlsxCellFormat& format);
    void Save(const QString& fileName);

private:
    int StyleOf(const TXlsxCellFormat& format);
    QByteArray StylesPart() const;
    QByteArray FRows;  // UTF-8: a big award has close to a million cells
    int FRow = 0;
    std::vector<TXlsxCellFormat> FFormats;
    std::vector<int> FFills;
};

}  // namespace Volga
