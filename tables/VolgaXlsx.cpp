/*
 * Writes a one-sheet .xlsx workbook as XML text packed with libzip. Cell helpers return fragments
 * that a caller wraps in rows between XlsxSheetHead and XlsxSheetTail, and WriteXlsxPackage adds
 * the fixed parts and zips them. TXlsxCellSheet does all this itself: SetCell collects rows and
 * formats, and Save builds a matching style part. The helpers count rows from 1 and columns from
 * 0, and their style numbers are positions in the cell formats of whichever style part is packed.
 */
#include "VolgaXlsx.h"
#include "VolgaTypes.h"
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <zip.h>

namespace Volga {

namespace {

const char* const XmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

[[noreturn]] void FailExcel() { throw EVolgaError(QStringLiteral("Error when exporting data to Microsoft Excel")); }

// Built by appending: a sheet has a cell for every value of the log.
QString Cell(int row, int column, const QString& body)
{
    // Row 3 with column 1 gives the reference B3. The start tag is still open after the reference,
    // so body must begin with any further attributes and the closing bracket.
    return QLatin1String("<c r=\"") + XlsxColumnName(column) + QString::number(row) + QLatin1Char('"') + body + QLatin1String("</c>");
}

QByteArray StylesPart()
{
    // The style number of a cell is its position in cellXfs: 0 plain, 1 bold, 2 date, 3 date and
    // time, 4 time, 5 bold centred, 6 and 7 left-aligned, 8 to 10 left-aligned date, time, and
    // date and time. Add new formats at the end and raise the count, since inserting one would
    // shift the rest. Formats 14 and 22 are built into Excel, while 164 is declared here. The
    // first two fills are reserved by Excel and must stay.
    return QByteArray(XmlHead) + "<styleSheet xmlns=\"" + MainNs + "\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm:ss\"/></numFmts>"
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"11\">"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\"><alignment shrinkToFit=\"1\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\"><alignment shrinkToFit=\"1\"/></xf>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment shrinkToFit=\"1\"/></xf>"
        "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment shrinkToFit=\"1\"/></xf>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment shrinkToFit=\"1\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\"><alignment horizontal=\"left\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\"><alignment horizontal=\"left\"/></xf>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment horizontal=\"left\"/></xf>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment horizontal=\"left\"/></xf>"
        "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyAlignment=\"1\"><alignment horizontal=\"left\"/></xf>"
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

}  // namespace

QString XlsxColumnName(int column)
{
    QString name;
    // Base 26 without a zero digit, hence the minus 1 in both steps. Column 25 gives Z; column 26
    // starts with c = 27, yields A, continues with c = 1 and yields A again, so AA. Column 701 is
    // ZZ. A negative column gives an empty name.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString XlsxXmlText(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (const QChar c : v) {
        const ushort u = c.unicode();
        // XML 1.0 forbids these control characters even in escaped form, and a single one would
        // make the whole sheet unreadable, so they are dropped.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else
            out += c;
    }
    return out;
}

QString XlsxTextCell(int row, int column, const QString& text, int style)
{
    // Inline strings avoid a separate shared-strings part. The preserve attribute keeps leading
    // and trailing blanks. The text is escaped here, so callers pass it raw.
    return Cell(row, column,
                QLatin1String(" s=\"") + QString::number(style) + QLatin1String("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                    + XlsxXmlText(text) + QLatin1String("</t></is>"));
}

QString XlsxNumberCell(int row, int column, const QString& number, int style)
{
    // The number is inserted as it stands, so it must already be in the form XlsxNumberText
    // produces, with a point as decimal separator.
    return Cell(row, column, QLatin1String(" s=\"") + QString::number(style) + QLatin1String("\"><v>") + number + QLatin1String("</v>"));
}

QString XlsxBoolCell(int row, int column, bool value)
{
    // A boolean cell stores 1 or 0, and without a style number it takes format 0.
    return Cell(row, column, QStringLiteral(" t=\"b\"><v>%1</v>").arg(value ? 1 : 0));
}

// Gives the fewest digits that read back as the same double, so 0.1 is written as 0.1.
// QString::number ignores the user's locale, which keeps the decimal point.
QString XlsxNumberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

QByteArray XlsxSheetHead(const QString& cols)
{
    // Column definitions have to come before the sheet data, and the element may not be empty, so
    // it is left out altogether when there are none.
    return QByteArray(XmlHead) + "<worksheet xmlns=\"" + MainNs + "\">"
           + (cols.isEmpty() ? QByteArray() : ("<cols>" + cols.toUtf8() + "</cols>")) + "<sheetData>";
}

QByteArray XlsxSheetTail() { return "</sheetData></worksheet>"; }

QString XlsxSheetName(const QString& fileName)
{
    QString sheetName = QFileInfo(fileName).completeBaseName();
    // Excel rejects these characters and names over 31 characters. They are removed before the
    // cut, so only kept characters count towards the limit. "Log[1].old.xlsx" becomes "Log1.old",
    // as only the last suffix is taken off.
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        sheetName.remove(bad);
    sheetName = sheetName.left(31);
    return sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheetName;
}

void WriteXlsxPackage(const QString& fileName, const QString& sheetName, const QByteArray& sheet, const QString& sheetFile,
                      const QByteArray& stylesPart)
{
    const QByteArray workbook = QByteArray(XmlHead) + "<workbook xmlns=\"" + MainNs
                                + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                  "<sheets><sheet name=\"" + XlsxXmlText(sheetName).toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The part names here, the relationship targets below and the entry names in the parts table
    // must agree; rId1 in the workbook is resolved through workbookRels.
    const QByteArray types = QByteArray(XmlHead) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>";
    const QByteArray rels = QByteArray(XmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    const QByteArray workbookRels = QByteArray(XmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>";
    const QByteArray styles = stylesPart.isEmpty() ? StylesPart() : stylesPart;
    int error = 0;
    // Existing content is ignored, but libzip writes the result only in zip_close, so an earlier
    // failure leaves a file already at that path as it was.
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        FailExcel();
    const std::pair<const char*, const QByteArray*> parts[] = {{"[Content_Types].xml", &types},
                                                               {"_rels/.rels", &rels},
                                                               {"xl/workbook.xml", &workbook},
                                                               {"xl/_rels/workbook.xml.rels", &workbookRels},
                                                               {"xl/styles.xml", &styles},
                                                               {"xl/worksheets/sheet1.xml", &sheet}};
    for (const auto& [name, bytes] : parts) {
        // The parts outlive zip_close, so the sources need no copies.
        const bool fromFile = bytes == &sheet && !sheetFile.isEmpty();
        // With a sheetFile the sheet bytes are not used, and that file must remain until
        // zip_close, which is when sources are read. Length -1 means the whole file; the final 0
        // for a buffer tells libzip not to free it.
        zip_source_t* source = fromFile ? zip_source_file(zip, QFile::encodeName(sheetFile).constData(), 0, -1)
                                        : zip_source_buffer(zip, bytes->constData(), zip_uint64_t(bytes->size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        // The sheet is most of the work: the fastest deflate packs it well enough.
        if (index >= 0 && bytes == &sheet)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        if (index < 0) {
            // The archive owns a source only after a successful add, so on failure it has to be
            // freed here before the archive is discarded.
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            FailExcel();
        }
    }
    // The packing and writing happen here, so a full disk or an unreadable sheetFile shows up at
    // this point. A failed close leaves the handle open, hence the discard.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        FailExcel();
    }
}

// --- The cell-level sheet -----------------------------------------------------------

int TXlsxCellSheet::StyleOf(const TXlsxCellFormat& format)
{
    // Equal formats share one number: the first distinct format gets 1, the next 2, and repeating
    // the first returns 1 again. The numbers stay valid because FFormats only grows here.
    for (size_t i = 0; i < FFormats.size(); ++i)
        if (FFormats[i] == format)
            return int(i) + 1;  // xf 0 is the default
    FFormats.push_back(format);
    // A negative Fill means no colour. Distinct colours are stored once, however many formats use
    // them.
    if (format.Fill >= 0 && std::find(FFills.begin(), FFills.end(), format.Fill) == FFills.end())
        FFills.push_back(format.Fill);
    return int(FFormats.size());
}

void TXlsxCellSheet::SetCell(int row, int column, const QString& text, const TXlsxCellFormat& format)
{
    // A changed row number closes the open row and starts another. Rows should therefore arrive in
    // ascending order with their cells from left to right, since a finished row cannot be
    // reopened.
    if (row != FRow) {
        if (FRow > 0)
            FRows += "</row>";
        FRow = row;
        FRows += "<row r=\"" + QByteArray::number(row) + "\">";
    }
    // Columns count from 1 here but from 0 in the helper.
    FRows += XlsxTextCell(row, column - 1, text, StyleOf(format)).toUtf8();
}

QByteArray TXlsxCellSheet::StylesPart() const
{
    QByteArray fills = "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    // Padding keeps leading zeros of the colour: 0x00FF80 prints as ff80, becomes 00FF80, and with
    // the opaque alpha in front FF00FF80.
    for (int rgb : FFills)
        fills += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" + QByteArray::number(rgb, 16).rightJustified(6, '0').toUpper() +
                 "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    QByteArray xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (const TXlsxCellFormat& f : FFormats) {
        // The two reserved fills come first, so the first stored colour has number 2. The search
        // succeeds because StyleOf stored the colour of each format.
        const int fill = f.Fill < 0 ? 0 : int(std::find(FFills.begin(), FFills.end(), f.Fill) - FFills.begin()) + 2;
        // Written in FFormats order after the default entry, which is what makes the numbers from
        // StyleOf correct. Number format 49 is Excel's built-in text format.
        xfs += "<xf numFmtId=\"" + QByteArray(f.Text ? "49" : "0") + "\" fontId=\"" + QByteArray(f.Bold ? "1" : "0") + "\" fillId=\"" +
               QByteArray::number(fill) + "\" borderId=\"0\" xfId=\"0\"" + (f.Text ? " applyNumberFormat=\"1\"" : "") +
               (f.Bold ? " applyFont=\"1\"" : "") + (fill ? " applyFill=\"1\"" : "") +
               (f.Centred ? " applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>" : "/>");
    }
    return QByteArray(XmlHead) + "<styleSheet xmlns=\"" + MainNs + "\">"
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"" + QByteArray::number(FFills.size() + 2) + "\">" + fills + "</fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"" + QByteArray::number(FFormats.size() + 1) + "\">" + xfs + "</cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

void TXlsxCellSheet::Save(const QString& fileName)
{
    // The open row is closed in a copy, so FRows stays ready for more cells and a later Save.
    // Styles are built now because the formats are complete only after the last SetCell.
    const QByteArray rows = FRow > 0 ? FRows + "</row>" : FRows;
    WriteXlsxPackage(fileName, XlsxSheetName(fileName), XlsxSheetHead(QString()) + rows + XlsxSheetTail(), QString(), StylesPart());
}

}  // namespace Volga
