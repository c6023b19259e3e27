/*
 * Writes log rows as a QSL request list, a column text file or an Excel sheet, and reads the field
 * list that lays out the last two. The caller drives each writer: head or titles first, then one
 * call per row. On the first row a writer looks up its columns by name and keeps the indexes, so
 * one writer serves one cursor layout. A failed write sets a flag instead of throwing; the text
 * writers show it through Failed, while the Excel writer throws from Finish.
 */
#include "TextExports.h"
#include "exchange/ExportLoop.h"
#include "tables/VolgaXlsx.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>
#include <cmath>

namespace {

// A negative index stands for a column the cursor does not have; it reads as empty text.
QString Text(const TExportCursor& rows, int column)
{
    return column < 0 ? QString() : rows.Value(column).toString();
}

QString HoursMinutes(double time)
{
    if (!IsValidDateTime(time))
        return QString();
    int h, m, s, ms;
    // Taking off the floor leaves the time of day, so 0.75 and 45000.75 both give 18:00. Seconds
    // are decoded but not written.
    DecodeTime(time - std::floor(time), h, m, s, ms);
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString DateText(const QVariant& v, const QString& format)
{
    // The floor drops a time of day, so only the date reaches the mask.
    return v.isNull() ? QString() : DateToStrByMask(format, std::floor(v.toDouble()));
}

// A short write counts as a failure too, not only the -1 of an error.
bool WriteAll(QIODevice& out, const QByteArray& bytes) { return out.write(bytes) == bytes.size(); }

}  // namespace

bool ReadExportFields(const QByteArray& bytes, TExportFields& fields, QString& badLine)
{
    // Cleared at the start and again at a bad line, so the caller gets the whole list or none of
    // it.
    fields.clear();
    const QStringList lines = AnsiToString(bytes).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        // Splitting at the line feed leaves the carriage return of a CRLF file at the end of each
        // line, where it would make the line handed back in badLine end in a stray character.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(';'));
        // The flag first holds the count test, then the result of toInt. With a wrong count
        // parts[2] is not touched, which could lie outside the list.
        bool ok = parts.size() == 3;
        const int position = ok ? parts[2].trimmed().toInt(&ok) : 0;
        if (!ok || parts[0].trimmed().isEmpty()) {
            badLine = line;
            fields.clear();
            return false;
        }
        // "Call;Callsign;1" becomes field Call, title Callsign, column 1. The title is not
        // trimmed, so blanks around it are printed as given.
        fields.push_back({parts[0].trimmed(), parts[1], position});
    }
    return true;
}

// --- QSL request list -------------------------------------------------------------

void TQSLRequestWriter::Line(const QString& text) { WriteAnsiLine(FOut, text, FFailed); }

void TQSLRequestWriter::WriteHead(const QString& myCall)
{
    Line(QStringLiteral("Please CFM my QSOs:"));
    Line(QStringLiteral("-------------------"));
    Line(QStringLiteral("My call: ") + myCall);
    Line(QStringLiteral("-------------------"));
}

void TQSLRequestWriter::WriteQSO(const TExportCursor& rows)
{
    // The order of these names fixes what c[0] to c[5] mean in the line below.
    if (FColumns.empty())
        for (const char* n : {"Call", "DateQSO", "TimeQSO", "BandADIF", "Mode", "RSTS"})
            FColumns.push_back(rows.ColumnIndex(QString::fromLatin1(n)));
    const std::vector<int>& c = FColumns;
    const QChar blank(u' ');
    // leftJustified pads but does not cut: a call of 12 characters stays whole and moves the rest
    // of its line two places to the right.
    Line(Text(rows, c[0]).leftJustified(10, blank) + DateText(c[1] < 0 ? QVariant() : rows.Value(c[1]), QStringLiteral("DD-MMM-YYYY"))
         + blank + (c[2] < 0 ? QString() : HoursMinutes(rows.Value(c[2]).toDouble())) + blank
         + Text(rows, c[3]).leftJustified(5, blank) + blank + Text(rows, c[4]).leftJustified(5, blank) + blank + Text(rows, c[5]));
}

// --- Column text file -----------------------------------------------------------

TTextExportWriter::TTextExportWriter(QIODevice& out, TExportFields fields, QString dateFormat,
                                     const std::function<int(const QString&)>& fieldSize)
    : FOut(out), FFields(std::move(fields)), FDateFormat(std::move(dateFormat))
{
    // Read from FFields, as the parameter has already been moved from. A last field at column 41
    // with size 10 gives 40 + 10 = 50 characters. The last field in the list counts, not the one
    // furthest right.
    if (!FFields.empty())
        FWidth = std::max(0, FFields.back().Position - 1 + (fieldSize ? fieldSize(FFields.back().FieldName) : 0));
}

void TTextExportWriter::Line(const QString& text) { WriteAnsiLine(FOut, text, FFailed); }

namespace {

// Puts `value` into `line` from the 1-based column on, over the blanks.
void Place(QString& line, int column, const QString& value)
{
    // Column 5 is index 4; column 0 or below is taken as the left edge.
    const int at = std::max(0, column - 1);
    // The line has to reach the value's end before the replace: "AB" at column 5 of an empty line
    // first pads it to 6 characters, then fills the last two.
    if (line.size() < at + value.size())
        line = line.leftJustified(at + value.size(), QLatin1Char(' '));
    // As many characters are replaced as are put in, so fields further right keep their columns.
    // Where two values overlap, the one later in the field list wins.
    line.replace(at, value.size(), value);
}

}  // namespace

void TTextExportWriter::WriteTitles()
{
    int width = 0;
    // The width is the furthest end of a title, e.g. column 41 with a title of 4 characters gives
    // 44. The dashes below take the same width.
    for (const TExportField& f : FFields)
        width = std::max(width, f.Position - 1 + int(f.HeaderName.size()));
    QString titles(width, QLatin1Char(' '));
    for (const TExportField& f : FFields)
        Place(titles, f.Position, f.HeaderName);
    Line(titles);
    Line(QString(width, QLatin1Char('-')));
}

void TTextExportWriter::WriteQSO(const TExportCursor& rows)
{
    if (FColumns.empty())
        for (const TExportField& f : FFields)
            FColumns.push_back(rows.ColumnIndex(f.FieldName));
    QString line(FWidth, QLatin1Char(' '));
    for (size_t i = 0; i < FFields.size(); ++i) {
        const int c = FColumns[i];
        // A field the cursor lacks leaves its columns blank, and the other fields stay in place.
        if (c < 0)
            continue;
        const QVariant v = rows.Value(c);
        QString value;
        // Date and time are stored as day numbers and would print as such, so these two fields are
        // picked out by name.
        if (FFields[i].FieldName.compare(QLatin1String("DateQSO"), Qt::CaseInsensitive) == 0)
            value = DateText(v, FDateFormat);
        else if (FFields[i].FieldName.compare(QLatin1String("TimeQSO"), Qt::CaseInsensitive) == 0)
            value = v.isNull() ? QString() : HoursMinutes(v.toDouble());
        else
            value = v.toString();
        Place(line, FFields[i].Position, value);
    }
    Line(line);
}

// --- Excel workbook ---------------------------------------------------------------

TExcelExportWriter::TExcelExportWriter(TExportFields fields, const std::function<TExcelCellKind(const QString&)>& kindOf,
                                       std::function<QString(const QString&)> countryName)
    : FFields(std::move(fields)), FCountryName(std::move(countryName))
{
    // FKinds runs parallel to FFields; WriteQSO uses one index for both.
    for (const TExportField& f : FFields)
        FKinds.push_back(kindOf ? kindOf(f.FieldName) : TExcelCellKind::Text);
    // QTemporaryFile removes the file when the writer is destroyed, so an export given up halfway
    // leaves no sheet behind.
    FSheet = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kavro-sheet-XXXXXX.xml"));
    if (!FSheet->open())
        throw EZrException(QStringLiteral("Can not create file:\r\n") + FSheet->fileTemplate());
}

TExcelExportWriter::~TExcelExportWriter() = default;

void TExcelExportWriter::Put(const QString& text)
{
    FBuffer += text;
    // Rows are gathered to 524288 characters before they go to the file in one write. After a
    // failure the buffer is still emptied, so memory stays bounded while rows keep coming.
    if (FBuffer.size() >= (1 << 19)) {
        if (!FFailed && !WriteAll(*FSheet, FBuffer.toUtf8()))
            FFailed = true;
        FBuffer.clear();
    }
}

void TExcelExportWriter::WriteTitles()
{
    QString cols;
    // %1 stands twice and takes the same number. A title of 4 characters gives 8, raised to 10;
    // one of 12 gives 16.
    for (size_t k = 0; k < FFields.size(); ++k)
        cols += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                    .arg(k + 1)
                    .arg(std::max<qsizetype>(10, FFields[k].HeaderName.size() + 4));
    // The head goes straight to the file while rows wait in the buffer, so it has to be written
    // before the first Put.
    if (!WriteAll(*FSheet, Volga::XlsxSheetHead(cols)))
        FFailed = true;
    // A row number above 0 also tells Finish that the titles are written.
    FRow = 1;
    QString row = QStringLiteral("<row r=\"1\">");
    for (size_t k = 0; k < FFields.size(); ++k)
        row += Volga::XlsxTextCell(1, int(k), FFields[k].HeaderName, Volga::xsTitle);
    Put(row + QStringLiteral("</row>"));
}

void TExcelExportWriter::WriteQSO(const TExportCursor& rows)
{
    if (FColumns.empty())
        for (const TExportField& f : FFields)
            FColumns.push_back(rows.ColumnIndex(f.FieldName));
    ++FRow;
    QString row = QStringLiteral("<row r=\"%1\">").arg(FRow);
    for (size_t k = 0; k < FFields.size(); ++k) {
        // Missing columns and nulls write no cell. Each cell is given its own row and column, so
        // those after a gap do not slide left.
        if (FColumns[k] < 0)
            continue;
        const QVariant v = rows.Value(FColumns[k]);
        if (v.isNull())
            continue;
        const int col = int(k);
        switch (FKinds[k]) {
        case TExcelCellKind::Number: row += Volga::XlsxNumberCell(FRow, col, Volga::XlsxNumberText(v.toDouble()), Volga::xsLeftNumber); break;
        case TExcelCellKind::Date:
            // The day number goes in as it is, split by kind: 45000.75 becomes 45000 as a date and
            // 0.75 as a time.
            row += Volga::XlsxNumberCell(FRow, col, Volga::XlsxNumberText(std::floor(v.toDouble())), Volga::xsLeftDate);
            break;
        case TExcelCellKind::Time: {
            const double t = v.toDouble();
            row += Volga::XlsxNumberCell(FRow, col, Volga::XlsxNumberText(t - std::floor(t)), Volga::xsLeftTime);
            break;
        }
        case TExcelCellKind::DateTime: row += Volga::XlsxNumberCell(FRow, col, Volga::XlsxNumberText(v.toDouble()), Volga::xsLeftDateTime); break;
        case TExcelCellKind::Boolean:
            row += Volga::XlsxTextCell(FRow, col, v.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False"), Volga::xsLeftText);
            break;
        case TExcelCellKind::Text: {
            QString text = v.toString();
            // Names are looked up in the Text case only, so Country needs that kind. An empty
            // answer keeps the stored value.
            if (FCountryName && FFields[k].FieldName.compare(QLatin1String("Country"), Qt::CaseInsensitive) == 0) {
                const QString name = FCountryName(text);
                if (!name.isEmpty())
                    text = name;
            }
            row += Volga::XlsxTextCell(FRow, col, text, Volga::xsLeftText);
            break;
        }
        }
    }
    Put(row + QStringLiteral("</row>"));
}

void TExcelExportWriter::Finish(const QString& fileName)
{
    // Without a call to WriteTitles the sheet would have no head, so it is made up for here.
    if (FRow == 0)
        WriteTitles();
    if (!FFailed && !WriteAll(*FSheet, FBuffer.toUtf8() + Volga::XlsxSheetTail()))
        FFailed = true;
    FBuffer.clear();
    // The package step reads the sheet by its file name, so buffered bytes must reach the file
    // first. A failed sheet throws here, before fileName is touched.
    if (FFailed || !FSheet->flush())
        throw EZrException(QStringLiteral("Error when exporting data to Microsoft Excel: ") + FSheet->errorString());
    Volga::WriteXlsxPackage(fileName, Volga::XlsxSheetName(fileName), QByteArray(), FSheet->fileName());
}
