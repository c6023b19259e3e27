/*
 * Unpacks a workbook's parts from the zip through libzip and feeds them to Qt's streaming XML
 * reader, one part at a time. Open must succeed first: it finds the first sheet's part, the date
 * system and the shared strings, and keeps them in the reader. ReadRows then walks the sheet,
 * turns each cell's type and value into a TXlsxCell, gathers these in one reused TXlsxRow and
 * hands that to the callback at the row's end. CellDateTime and SerialToDate depend on the date
 * system Open found, while CellText and SerialToTime need no workbook.
 */
#include "XlsxReader.h"
#include "Utils/core/Utils_String.h"
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <zip.h>

// Owns the libzip handle. zip_discard closes it without writing anything back, which suits an
// archive opened for reading only.
struct TXlsxReader::TZip {
    zip_t* Zip = nullptr;
    ~TZip()
    {
        if (Zip)
            zip_discard(Zip);
    }
};

namespace {

// One entry of the zip as a sequential device, so the XML reader pulls it
// piece by piece; reading stops at the entry's size or the cap. With a run
// limit it stops too where more bytes than that follow one another without
// a "<": the XML reader holds a text whole, so that bounds what it holds.
class TZipEntryDevice : public QIODevice {
public:
    // The device stays closed when the entry is missing, gives no size or is over the cap, so
    // callers test Found() before they parse. TooLarge() tells the last case from the others.
    TZipEntryDevice(zip_t* zip, const QString& name)
    {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // The size has to be known: readData stops at it and Percent() divides by it.
        if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return;
        FSize = qint64(st.size);
        if (FSize > TXlsxReader::MaxPartSize) {
            FTooLarge = true;
            return;
        }
        FFile = zip_fopen(zip, n.constData(), 0);
        if (FFile)
            open(QIODevice::ReadOnly);
    }
    ~TZipEntryDevice() override
    {
        if (FFile)
            zip_fclose(FFile);
    }
    bool isSequential() const override { return true; }
    bool Found() const { return FFile != nullptr; }
    bool TooLarge() const { return FTooLarge; }
    bool RunTooLong() const { return FRunTooLong; }
    // Counts the bytes handed to the XML reader, which buffers ahead, so the figure can be a
    // little beyond the row being reported. An empty entry counts as fully read.
    int Percent() const { return FSize > 0 ? int(FRead * 100 / FSize) : 100; }
    void SetRunLimit(qint64 bytes) { FRunLimit = bytes; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // After a run that was too long the XML reader just sees its input end and reports a
        // premature end. The caller therefore has to ask RunTooLong() for the real cause.
        if (!FFile || FRead >= FSize || FRunTooLong)
            return -1;
        // Pieces shorter than the run limit, so that a run is only ever
        // longer than it across pieces.
        if (FRunLimit > 0)
            maxSize = std::min(maxSize, FRunLimit);
        const zip_int64_t got = zip_fread(FFile, data, zip_uint64_t(std::min(maxSize, FSize - FRead)));
        if (got <= 0)
            return -1;
        FRead += got;
        if (FRunLimit > 0) {
            // Counts the bytes after the last "<" of this piece: with 10 bytes read and the "<" at
            // offset 3, the run is 10 - 1 - 3 = 6. Without a "<" the whole piece is added to the
            // run carried over from the pieces before.
            const void* open = memrchr(data, '<', size_t(got));
            FRun = open ? got - 1 - (static_cast<const char*>(open) - data) : FRun + got;
            if (FRun > FRunLimit) {
                FRunTooLong = true;
                return -1;
            }
        }
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* FFile = nullptr;
    qint64 FSize = 0, FRead = 0;
    qint64 FRunLimit = 0, FRun = 0;
    bool FTooLarge = false, FRunTooLong = false;
};

// "../x.xml" and "/xl/x.xml" style targets resolved against a folder.
QString ResolvePart(const QString& base, const QString& target)
{
    // Entry names in the zip have no leading slash, so an absolute target only loses its own. A
    // relative one is added to the base: "xl" with "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml", and "../x.xml" gives "x.xml". A ".." above the root is ignored.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts.append(p);
        }
    }
    return parts.join(u'/');
}

// The text of a string item (<si> or <is>): its <t> pieces, rich-text runs
// included, phonetic runs (<rPh>) left out. The reader stands on its start.
// With `budget` the characters are counted off it as they are read: false,
// the item unfinished, once they would exceed it.
bool ReadStringItem(QXmlStreamReader& xml, QString& text, qint64* budget = nullptr)
{
    text.clear();
    // A copy, because the view name() returns does not outlive the next readNext().
    const QString end = xml.name().toString();
    // Both counts are needed, since a phonetic run has <t> elements of its own. Text counts only
    // inside a <t> and outside every <rPh>, so white space between the elements is left out too.
    int phonetic = 0, inText = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t"))
                ++inText;
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == QLatin1String("t"))
                --inText;
            else if (xml.name() == end)
                break;
        } else if ((xml.isCharacters() || xml.isEntityReference()) && inText > 0 && phonetic == 0) {
            const QStringView piece = xml.text();
            if (budget) {
                // Compared before it is subtracted, so the budget never goes below zero: with 5
                // left, a piece of 8 ends the item and leaves the 5.
                if (piece.size() > *budget)
                    return false;
                *budget -= piece.size();
            }
            // The common text of one piece is held in a block of its size.
            if (text.isEmpty())
                text = piece.toString();
            else
                text += piece;
        }
    }
    // Also reached when the XML breaks off inside the item. The caller learns of that from the
    // reader's hasError().
    return true;
}

// "BC12" to row 12, column 55; false for anything else.
bool ParseCellRef(QStringView ref, int& row, int& column)
{
    // The letters are digits of base 26 that run from 1 to 26: "BC" is 2 * 26 + 3 = 55, and "XFD"
    // is 24 * 676 + 6 * 26 + 4 = 16384. Testing the limit after each letter also keeps a long
    // string of letters from overflowing the column.
    int i = 0;
    column = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (column > TXlsxReader::MaxColumns)
            return false;
        ++i;
    }
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    // Letters and a row number are both required: "12", "BC" and "A0" all fail.
    return i > 0 && ok && row > 0;
}

// A part over the cap was never opened, so the XML reader's own message would hide the real
// reason.
QString PartError(const QString& fileName, const QString& part, const TZipEntryDevice& device, const QXmlStreamReader& xml)
{
    if (device.TooLarge())
        return fileName + QStringLiteral(": ") + part + QStringLiteral(" is larger than the import reads");
    return fileName + QStringLiteral(": ") + part + QStringLiteral(": ") + xml.errorString();
}

}  // namespace

// Gives a reference to the held cell, or to one shared empty cell for a column without a value.
// The caller must not keep it past the next Set, Order or Clear. Before Order() has run on a row
// written out of order, the search goes backwards through all cells.
const TXlsxCell& TXlsxRow::Cell(int column) const
{
    static const TXlsxCell empty;
    if (FOrdered) {
        const auto it = std::lower_bound(FCells.begin(), FCells.end(), column,
                                         [](const TEntry& e, int c) { return e.Column < c; });
        return it != FCells.end() && it->Column == column ? it->Cell : empty;
    }
    for (auto it = FCells.rbegin(); it != FCells.rend(); ++it)  // the last one set wins
        if (it->Column == column)
            return it->Cell;
    return empty;
}

// A column outside the sheet's range is dropped without a report. Columns 1, 3, 2 set in turn mark
// the row unordered at the 2, and the last column stays 3.
void TXlsxRow::Set(int column, TXlsxCell cell)
{
    if (column < 1 || column > TXlsxReader::MaxColumns)
        return;
    if (column <= FLastColumn)
        FOrdered = false;  // written out of order, or a column again
    FLastColumn = std::max(FLastColumn, column);
    FCells.push_back({column, std::move(cell)});
}

// The vector keeps its memory, so a row object reused for the whole sheet seldom has to allocate.
void TXlsxRow::Clear()
{
    FCells.clear();
    FLastColumn = 0;
    FOrdered = true;
}

void TXlsxRow::Order()
{
    if (FOrdered)
        return;
    // The sort must be stable: equal columns stay in the order they were set, so the last of each
    // group is the newest. Columns 3(a), 1(b), 3(c) sort to 1(b), 3(a), 3(c), and the pass below
    // leaves 1(b), 3(c).
    std::stable_sort(FCells.begin(), FCells.end(), [](const TEntry& a, const TEntry& b) { return a.Column < b.Column; });
    // Of each column the last one set stays.
    size_t out = 0;
    for (size_t i = 0; i < FCells.size(); ++i) {
        if (i + 1 < FCells.size() && FCells[i + 1].Column == FCells[i].Column)
            continue;
        // Skips moving an entry onto itself, which could lose its text.
        if (out != i)
            FCells[out] = std::move(FCells[i]);
        ++out;
    }
    FCells.resize(out);
    FOrdered = true;
}

// Constructor and destructor are defined here, not in the header, because the unique_ptr needs the
// complete TZip to delete it.
TXlsxReader::TXlsxReader() = default;
TXlsxReader::~TXlsxReader() = default;

bool TXlsxReader::Open(const QString& fileName, QString& error)
{
    // Everything from an earlier workbook goes first, so one reader can open several files in
    // turn.
    FZip.reset();
    FShared.clear();
    FDate1904 = false;
    FFileName = fileName;
    {
        // Done before libzip sees the file, so that an old workbook gets its own advice instead of
        // the general message. The block closes the probe before the zip is opened.
        QFile probe(fileName);
        if (probe.open(QIODevice::ReadOnly) && probe.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            error = fileName + QStringLiteral(" is an old Excel workbook (.xls), which this import does not read: "
                                              "open it in a spreadsheet program and save it as .xlsx");
            return false;
        }
    }
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        error = fileName + QStringLiteral(" is not an Excel workbook (.xlsx) or can not be read");
        return false;
    }
    FZip = std::make_unique<TZip>();
    // From here the handle has its owner, and the early returns below need not close it.
    FZip->Zip = zip;

    // The first sheet of the workbook, through its relationship.
    QString firstSheetId;
    {
        TZipEntryDevice device(zip, QStringLiteral("xl/workbook.xml"));
        if (!device.Found()) {
            error = fileName + QStringLiteral(" is not an Excel workbook (.xlsx)");
            return false;
        }
        QXmlStreamReader xml(&device);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                // The file may write a true boolean either way.
                FDate1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet") && firstSheetId.isEmpty()) {
                // The relationship id is matched by its local name, whatever namespace prefix the
                // file uses. The sheet's other number, sheetId, has a different local name and is
                // not picked up.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        firstSheetId = a.value().toString();
            }
        }
        if (xml.hasError()) {
            error = PartError(fileName, QStringLiteral("xl/workbook.xml"), device, xml);
            return false;
        }
    }
    // The usual part names, kept when the relationships are missing or name no other target.
    FSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    QString sharedPart = QStringLiteral("xl/sharedStrings.xml");
    {
        TZipEntryDevice device(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
        if (device.Found()) {
            QXmlStreamReader xml(&device);
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                const QString target = ResolvePart(QStringLiteral("xl"), a.value(QLatin1String("Target")).toString());
                if (!firstSheetId.isEmpty() && a.value(QLatin1String("Id")) == firstSheetId)
                    FSheetPart = target;
                else if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
                    sharedPart = target;
            }
        }
    }
    {
        // This part is optional: a workbook with only numbers and inline strings has none, and the
        // list then stays empty.
        TZipEntryDevice device(zip, sharedPart);
        if (device.TooLarge()) {
            error = fileName + QStringLiteral(": ") + sharedPart + QStringLiteral(" is larger than the import reads");
            return false;
        }
        if (device.Found()) {
            device.SetRunLimit(MaxSharedRun);
            QXmlStreamReader xml(&device);
            qint64 textLeft = MaxSharedText;
            QString text;
            bool beyondCaps = false;
            while (!xml.atEnd() && !beyondCaps) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
                    continue;
                // The count is tested before the item is read, so a full list refuses the next
                // <si> without reading its text.
                beyondCaps = FShared.size() >= MaxSharedStrings || !ReadStringItem(xml, text, &textLeft);
                // An empty item is appended as well: cells refer to strings by position, and
                // leaving one out would shift all that follow.
                if (!beyondCaps)
                    FShared.append(text);
            }
            // Tested before hasError(), because a run cut short also leaves an XML error, whose
            // text would not name the limit.
            if (beyondCaps || device.RunTooLong()) {
                FShared.clear();
                error = fileName + QStringLiteral(": ") + sharedPart +
                        QStringLiteral(" holds more shared strings than the import reads (at most %1 strings of %2 "
                                       "characters in all, none longer than a cell holds)")
                            .arg(MaxSharedStrings)
                            .arg(MaxSharedText);
                return false;
            }
            if (xml.hasError()) {
                error = PartError(fileName, sharedPart, device, xml);
                return false;
            }
        }
    }
    return true;
}

// The sheet's entry is opened anew on each call, so the rows can be read more than once after one
// Open. Rows are handed out while the sheet is being parsed: when this returns false with an
// error, the callback may already have had the rows before the fault.
bool TXlsxReader::ReadRows(const std::function<bool(int row, const TXlsxRow& cells, int percent)>& onRow, QString& error)
{
    if (!FZip) {
        error = QStringLiteral("No workbook is open");
        return false;
    }
    TZipEntryDevice device(FZip->Zip, FSheetPart);
    if (!device.Found()) {
        error = device.TooLarge() ? FFileName + QStringLiteral(": the first worksheet is larger than the import reads")
                                  : FFileName + QStringLiteral(": the first worksheet is missing");
        return false;
    }
    QXmlStreamReader xml(&device);
    TXlsxRow cells;
    int currentRow = 0, nextColumn = 1;
    bool inRow = false;
    qint64 cellsRead = 0;
    // A row without values is not reported. The row object is cleared after the callback, so the
    // callback must copy what it wants to keep.
    auto endRow = [&] {
        inRow = false;
        if (cells.LastColumn() == 0)
            return true;
        cells.Order();
        const bool goOn = onRow(currentRow, cells, device.Percent());
        cells.Clear();
        return goOn;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
            // A stop asked for by the callback is not an error.
            if (!endRow())
                return true;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            // The number the row gives, else the one after the last row.
            // Digits that are no row of a sheet make the sheet malformed.
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView r = attributes.value(QLatin1String("r")).trimmed();
            // Without a usable number a row follows the one before: after row 7 comes 8. An
            // attribute with anything but digits also falls back to this count, while "0" or
            // 1048577 is refused below.
            qint64 number = qint64(currentRow) + 1;
            if (!r.isEmpty() && std::all_of(r.begin(), r.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
                bool ok = false;
                number = r.toLongLong(&ok);
                if (!ok)
                    number = 0;  // more digits than any integer holds
            }
            if (number < 1 || number > MaxRows) {
                error = FFileName + QStringLiteral(": ") + FSheetPart +
                        QStringLiteral(": a row number outside 1 to %1, the rows of a worksheet").arg(MaxRows);
                return false;
            }
            currentRow = int(number);
            nextColumn = 1;
            inRow = true;
            continue;
        }
        if (xml.name() != QLatin1String("c") || !inRow)
            continue;
        // Counts cells before looking into them, so those without a value or with a bad reference
        // use up the limit too. Exactly FCellLimit cells are still read.
        if (++cellsRead > FCellLimit) {
            error = FFileName + QStringLiteral(": ") + FSheetPart +
                    QStringLiteral(": the workbook is too large: its first worksheet holds more cells than the import "
                                   "reads (at most %1)")
                        .arg(FCellLimit);
            return false;
        }
        const QXmlStreamAttributes a = xml.attributes();
        // A cell without a reference takes the column after the previous one: after B2 comes
        // column 3. The row in a reference only has to be well formed; the callback gets the
        // number from the <row> element.
        int row = currentRow, column = nextColumn;
        if (a.hasAttribute(QLatin1String("r")) && !ParseCellRef(a.value(QLatin1String("r")), row, column)) {
            // Skips the whole cell with its children and leaves nextColumn as it was.
            xml.skipCurrentElement();
            continue;
        }
        nextColumn = column + 1;
        const QString type = a.value(QLatin1String("t")).toString();
        QString value;
        bool hasValue = false;
        // Runs to the cell's own end tag. Other children, such as a formula, are skipped whole, so
        // nothing inside them is taken for a value.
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
                ReadStringItem(xml, value);
                hasValue = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        if (!hasValue)
            continue;
        TXlsxCell cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            // A shared-string cell holds a position in the list, counted from 0. One that points
            // outside it leaves the column empty and does not stop the import.
            if (!ok || index < 0 || index >= FShared.size())
                continue;
            cell.Kind = TXlsxCell::kText;
            cell.Text = FShared[index];
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str") || type == QLatin1String("e")) {
            cell.Kind = TXlsxCell::kText;
            cell.Text = value;
        } else if (type == QLatin1String("b")) {
            cell.Kind = TXlsxCell::kBoolean;
            cell.Number = value.trimmed() == QLatin1String("1") ? 1 : 0;
        } else {
            // A cell with no type, or any other type, is read as a number, with a decimal point
            // whatever the system's locale. Text that is no number leaves the column empty.
            bool ok = false;
            cell.Number = value.trimmed().toDouble(&ok);
            if (!ok)
                continue;
            cell.Kind = TXlsxCell::kNumber;
        }
        cells.Set(column, std::move(cell));
    }
    if (xml.hasError()) {
        error = PartError(FFileName, FSheetPart, device, xml);
        return false;
    }
    return true;
}

QString TXlsxReader::CellText(const TXlsxCell& cell)
{
    switch (cell.Kind) {
    case TXlsxCell::kNumber:
        // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 gives "0.3" and
        // 599.0 gives "599". From 1e15 upwards the text takes an exponent.
        return QString::number(cell.Number, 'g', 15);
    case TXlsxCell::kBoolean:
        return cell.Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TXlsxCell::kText:
        return cell.Text;
    default:
        return QString();
    }
}

bool TXlsxReader::CellDateTime(const TXlsxCell& cell, double& serial) const
{
    if (cell.Kind == TXlsxCell::kNumber) {
        serial = cell.Number;
        return true;
    }
    // Booleans and empty cells have no date.
    if (cell.Kind != TXlsxCell::kText)
        return false;
    const QString text = cell.Text.trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        for (const char* format : {"yyyyMMdd", "dd.MM.yyyy"}) {
            const QDate d = QDate::fromString(text, QLatin1String(format));
            if (d.isValid()) {
                dt = QDateTime(d, QTime(0, 0));
                break;
            }
        }
    }
    if (!dt.isValid())
        return false;
    // Whole days from the base plus the time as a fraction of a day: noon on 1 January 2000 is
    // 36526.5 in the 1900 system and 35064.5 in the 1904 system.
    const QDate base = FDate1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    serial = double(base.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

QString TXlsxReader::SerialToDate(double serial) const
{
    // In the 1900 system serial 60 is the 29th of February 1900, a day that
    // never was; the serials before it count from the 31st of December 1899.
    // A serial beyond any integer is no date; nor is a year of five digits.
    int64_t days = 0;
    // Rounding down drops the time of day and leaves the day it belongs to.
    if (!TryFloatToInt64(std::floor(serial), days))
        return QString();
    // In the 1900 system serial 59 gives 28 February 1900, and 60 and 61 both give 1 March 1900.
    // From 61 on the base is a day earlier, which takes out the day that never was.
    QDate date;
    if (FDate1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 61)
        date = QDate(1899, 12, 31).addDays(days);
    else
        date = QDate(1899, 12, 30).addDays(days);
    return date.isValid() && date.year() >= 1 && date.year() <= 9999 ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString TXlsxReader::SerialToTime(double serial)
{
    // Infinity and NaN have no fraction of a day, and rounding them to an integer has no defined
    // result.
    if (!std::isfinite(serial))
        return QString();
    // Only the part after the whole days counts. The product for 13:00 can come out just below
    // 46800000, and cutting it off instead of rounding would give "1259".
    const double fraction = serial - std::floor(serial);
    qint64 ms = std::llround(fraction * 86400000.0);
    // A fraction that rounds up to a full day is held at the last millisecond and gives "2359".
    // SerialToDate still gives the old day for it, so "0000" would put the time a day too early.
    if (ms >= 86400000)
        ms = 86400000 - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HHmm"));
}
