/*
 * Reads the first worksheet of an .xlsx workbook, a zip of XML parts, into a sparse table of typed
 * cells. Open follows the workbook to its first sheet, loads the shared strings and then walks the
 * sheet, because cells refer to those strings by index. Dates are plain numbers in the file, so
 * the table keeps them as numbers, and the caller chooses when to turn one into a date or time.
 * The epoch flag found by Open governs those date conversions, so Open has to come first.
 */
#include "XlsxReader.h"
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace {

// The bytes of one part of the zip; null when it is not there.
QByteArray ZipPart(zip_t* zip, const QString& name)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return QByteArray();
    // The size comes from the zip's directory and decides the allocation below, so a part above
    // 512 MB is treated as absent before any memory is taken.
    if (st.size > zip_uint64_t(512) * 1024 * 1024)
        return QByteArray();
    zip_file_t* f = zip_fopen(zip, n.constData(), 0);
    if (!f)
        return QByteArray();
    QByteArray data(qsizetype(st.size), '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // A part that unpacks to less than its stated size counts as absent rather than being parsed
    // half filled.
    if (got != zip_int64_t(st.size))
        return QByteArray();
    // Callers take null for "not there", so an empty part must come back as empty but not null.
    return data.isNull() ? QByteArray("") : data;
}

// "xl/worksheets/../x.xml" style paths resolved against the workbook's folder.
QString ResolvePart(const QString& base, const QString& target)
{
    // A leading slash means the path starts at the root of the zip, whose entry names carry no
    // slash: "/xl/a.xml" becomes "xl/a.xml", and with base "xl" a plain "a.xml" gives the same.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".."))
            parts.removeLast();
        else if (p != QLatin1String("."))
            parts.append(p);
    }
    return parts.join(u'/');
}

// The text of a string item (<si> or <is>): its <t> pieces, rich-text runs
// included, phonetic runs (<rPh>) left out. The reader stands on the start.
QString ReadStringItem(QXmlStreamReader& xml)
{
    QString text;
    // The caller's element may be <si> or <is>, so its name is remembered to recognise the
    // matching end.
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// "BC12" to row 12, column 55; false for anything else.
bool ParseCellRef(QStringView ref, int& row, int& column)
{
    int i = 0;
    column = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        // The letters are base 26 digits from 1 to 26 with no zero: for "BC", B gives 2, then 2 *
        // 26 + 3 = 55.
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // 16384 is column XFD, the last one in an .xlsx sheet; stopping here also keeps a long run
        // of letters from overflowing.
        if (column > 16384)
            return false;
        ++i;
    }
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    return i > 0 && ok && row > 0;
}

}  // namespace

bool TXlsxSheet::Open(const QString& fileName, QString& error)
{
    // The old contents go first, so a failed Open does not leave the previous workbook's cells
    // behind.
    FCells.clear();
    FLastRow = FLastColumn = 0;
    FDate1904 = false;
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        error = QStringLiteral("Can not open the workbook ") + fileName;
        return false;
    }
    // Closes the archive on each return below; discard is enough because nothing was changed in
    // it.
    struct TCloser {
        zip_t* z;
        ~TCloser() { zip_discard(z); }
    } closer{zip};

    // The first sheet of the workbook, through its relationship.
    const QByteArray workbook = ZipPart(zip, QStringLiteral("xl/workbook.xml"));
    if (workbook.isNull()) {
        error = fileName + QStringLiteral(" is not an Excel workbook (.xlsx)");
        return false;
    }
    QString firstSheetId;
    {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                FDate1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
                // name() leaves out the namespace prefix, so "id" matches the r:id attribute that
                // names the relationship, whatever its prefix; sheetId is a different name and
                // does not match.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        firstSheetId = a.value().toString();
            }
        }
    }
    // These usual paths serve when the relationships are missing or do not name the part.
    QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
    const QByteArray rels = ZipPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!rels.isNull()) {
        QXmlStreamReader xml(rels);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const QString target = ResolvePart(QStringLiteral("xl"), a.value(QLatin1String("Target")).toString());
            if (!firstSheetId.isEmpty() && a.value(QLatin1String("Id")) == firstSheetId)
                sheetPart = target;
            else if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
                sharedPart = target;
        }
    }

    QStringList shared;
    const QByteArray sharedXml = ZipPart(zip, sharedPart);
    if (!sharedXml.isNull()) {
        QXmlStreamReader xml(sharedXml);
        // Each <si> adds one entry, even an empty one, because cells refer to the strings by their
        // position.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared.append(ReadStringItem(xml));
    }

    const QByteArray sheet = ZipPart(zip, sheetPart);
    if (sheet.isNull()) {
        error = fileName + QStringLiteral(": the first worksheet is missing");
        return false;
    }
    QXmlStreamReader xml(sheet);
    // Row and cell references are optional in the format. A row without one follows the row
    // before, so after row 5 comes 6, and a cell without one takes the next column, so after B3
    // comes column 3.
    int currentRow = 0, nextColumn = 1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            currentRow = ok ? r : currentRow + 1;
            nextColumn = 1;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        int row = currentRow, column = nextColumn;
        if (a.hasAttribute(QLatin1String("r")) && !ParseCellRef(a.value(QLatin1String("r")), row, column)) {
            // Skips the children too, so that the cell's contents are not met by the outer loop.
            xml.skipCurrentElement();
            continue;
        }
        // Advanced before the value is known, so that an empty cell still takes up its column.
        nextColumn = column + 1;
        const QString type = a.value(QLatin1String("t")).toString();
        TXlsxCell cell;
        QString value;
        bool hasValue = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                value = ReadStringItem(xml);
                hasValue = true;
            } else {
                // Other children, such as the formula <f>, are passed over; a formula cell yields
                // the result stored in its <v>.
                xml.skipCurrentElement();
            }
        }
        // A cell that has only formatting is not stored and does not extend the last row or
        // column.
        if (!hasValue)
            continue;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            // An index outside the shared strings drops the cell instead of reading past the list.
            if (!ok || index < 0 || index >= shared.size())
                continue;
            cell.Kind = TXlsxCell::kText;
            // Formula strings and error values such as #N/A end up as text too, in the branch
            // below.
            cell.Text = shared[index];
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str") || type == QLatin1String("e")) {
            cell.Kind = TXlsxCell::kText;
            cell.Text = value;
        } else if (type == QLatin1String("b")) {
            cell.Kind = TXlsxCell::kBoolean;
            cell.Number = value.trimmed() == QLatin1String("1") ? 1 : 0;
        } else {
            bool ok = false;
            cell.Number = value.trimmed().toDouble(&ok);
            // Content that is not a number leaves no cell, rather than one holding zero.
            if (!ok)
                continue;
            cell.Kind = TXlsxCell::kNumber;
        }
        FCells.insert(Key(row, column), cell);
        FLastRow = std::max(FLastRow, row);
        FLastColumn = std::max(FLastColumn, column);
    }
    // A broken sheet is noticed only when the reader stops, so the cells before the break are
    // already in the table when this returns false.
    if (xml.hasError()) {
        error = fileName + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    return true;
}

QString TXlsxSheet::CellText(const TXlsxCell& cell)
{
    switch (cell.Kind) {
    case TXlsxCell::kNumber:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is shown as 0.3. From 1e15
        // upwards the text turns to exponent form.
        return QString::number(cell.Number, 'g', 15);
    case TXlsxCell::kBoolean:
        return cell.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TXlsxCell::kText:
        return cell.Text;
    default:
        return QString();
    }
}

// A number is taken as a serial as it stands, whether or not it was meant as a date. Text is tried
// as ISO first, which keeps a time of day, then as the date-only formats, which mean midnight. A
// boolean or empty cell gives false and leaves `serial` alone.
bool TXlsxSheet::CellDateTime(const TXlsxCell& cell, double& serial) const
{
    if (cell.Kind == TXlsxCell::kNumber) {
        serial = cell.Number;
        return true;
    }
    if (cell.Kind != TXlsxCell::kText)
        return false;
    const QString text = cell.Text.trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        for (const char* format : {"yyyyMMdd", "dd.MM.yyyy", "yyyy-MM-dd"}) {
            const QDate d = QDate::fromString(text, QLatin1String(format));
            if (d.isValid()) {
                dt = QDateTime(d, QTime(0, 0));
                break;
            }
        }
    }
    if (!dt.isValid())
        return false;
    // Noon on 1 January 2024 gives 45292.5 from the 1899 base and 43830.5 from the 1904 one.
    const QDate base = FDate1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    serial = double(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

QString TXlsxSheet::SerialToDate(double serial) const
{
    // In the 1900 system serial 60 is the 29th of February 1900, a day that
    // never was; the serials before it count from the 31st of December 1899.
    const qint64 days = qint64(std::floor(serial));
    QDate date;
    if (FDate1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 61)
        date = QDate(1899, 12, 31).addDays(days);
    else
        date = QDate(1899, 12, 30).addDays(days);
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString TXlsxSheet::SerialToTime(double serial)
{
    const double fraction = serial - std::floor(serial);
    // Rounding to the millisecond matters because a time is rarely an exact fraction:
    // 0.520833333333 comes to just under 45000000 ms, and cutting it off would give 1229 instead
    // of 1230.
    qint64 ms = std::llround(fraction * 86400000.0);
    // A fraction just below 1 can round up to a full day, which QTime does not accept; it is held
    // at the last millisecond and gives 2359.
    if (ms >= 86400000)
        ms = 86400000 - 1;
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms));
    return t.toString(QStringLiteral("HHmm"));
}
