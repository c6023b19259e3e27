/*
 * Turns a dataset into delimited text and reads such text back. Export walks the rows from first
 * to last, picks a text for each value by its field type, quotes it if needed and gathers the
 * whole file in memory before writing. Import splits the file into records, settles which column
 * feeds which field, then appends and posts one row per record. The two value converters are a
 * pair: a change to how one writes a type needs the matching change in the other, and the same
 * masks and delimiter have to be passed both ways.
 */
#include "VolgaCsv.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_String.h"
#include "VolgaDataset.h"
#include "VolgaExport.h"
#include <QDate>
#include <QFile>
#include <QLocale>
#include <cmath>

namespace Volga {

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

bool NeedsQuotes(const QString& v, QChar delimiter)
{
    return v.contains(delimiter) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n'));
}

QString Quoted(const QString& v, QChar delimiter) { return NeedsQuotes(v, delimiter) ? QuoteDelimited(v) : v; }

// The shortest text that reads back as the same double, with a point as the separator whatever the
// user locale, so 0.1 gives 0.1 and not a long tail of digits.
QString NumberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

QString CsvText(const TZrField& f, const QString& dateFormat, const QString& timeFormat)
{
    switch (f.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: return QString::number(f.AsLargeInt());
    case TFieldType::ftBoolean: return f.AsBoolean() ? QStringLiteral("-1") : QStringLiteral("0");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return NumberText(f.AsFloat());
    // An empty text stands for null; SetCsvValue clears the field again when it meets one.
    case TFieldType::ftDateTime: return f.IsNull() ? QString() : NumberText(f.AsDateTime());
    case TFieldType::ftDate:
        if (f.IsNull())
            return QString();
        return dateFormat.isEmpty() ? NumberText(f.AsDateTime()) : DateToStrByMask(dateFormat, f.AsDateTime());
    case TFieldType::ftTime:
        return timeFormat.isEmpty() ? NumberText(f.AsDateTime()) : TimeToStrByMask(timeFormat, f.AsDateTime());
    default: return f.AsString();
    }
}

// A day number written by the export reads back as that number.
bool SetDateNumber(TZrField& f, const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok)
        f.SetAsDateTime(v);
    return ok;
}

// Reverse of CsvText. An empty text clears the field, so null and an empty string read back alike.
// For dates and times a mask, when given, is the only reading tried; without one a number is tried
// first and other text goes to the field's own string conversion.
void SetCsvValue(TZrField& f, const QString& text, const QString& dateFormat, const QString& timeFormat)
{
    if (text.isEmpty()) {
        f.Clear();
        return;
    }
    switch (f.DataType) {
    case TFieldType::ftDate:
        if (!dateFormat.isEmpty())
            f.SetAsDateTime(StrToDateByMask(text, dateFormat, true));
        else if (!SetDateNumber(f, text))
            f.SetAsString(text);
        return;
    case TFieldType::ftTime:
        if (!timeFormat.isEmpty())
            f.SetAsDateTime(StrToTimeByMask(text, timeFormat));
        else if (!SetDateNumber(f, text))
            f.SetAsString(text);
        return;
    case TFieldType::ftDateTime:
        if (!SetDateNumber(f, text))
            f.SetAsString(text);
        return;
    case TFieldType::ftBoolean: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok)
            f.SetAsBoolean(v != 0);  // "-1" and "0" as written
        else
            f.SetAsString(text);
        return;
    }
    default: f.SetAsString(text); return;
    }
}

}  // namespace

void ExportTableToCsv(TVolgaDataset& table, const QString& fileName, QChar delimiter, const QString& dateFormat,
                      const QString& timeFormat, bool withHeader)
{
    table.CheckBrowseMode();
    table.DisableControls();
    // Re-enables the controls on each way out, including an exception while a row is read.
    struct TEnable {
        TVolgaDataset& ds;
        ~TEnable() { ds.EnableControls(); }
    } enable{table};
    QString text;
    QStringList line;
    if (withHeader) {
        for (int i = 0; i < table.FieldCount(); ++i)
            line << Quoted(table.Fields(i)->FieldName, delimiter);
        text += line.join(delimiter) + QStringLiteral("\r\n");
    }
    for (table.First(); !table.Eof(); table.Next()) {
        line.clear();
        for (int i = 0; i < table.FieldCount(); ++i)
            line << Quoted(CsvText(*table.Fields(i), dateFormat, timeFormat), delimiter);
        text += line.join(delimiter) + QStringLiteral("\r\n");
    }
    table.First();
    // An empty export leaves no file; otherwise the old file is replaced only
    // once the new one is written whole, so a failed write keeps it.
    if (text.isEmpty()) {
        // Reached only without a header and without rows, since a header adds at least its line
        // end.
        QFile::remove(fileName);
        return;
    }
    if (!WriteTextToFile(fileName, text, TTextEncoding::Ansi, false))
        Fail(QStringLiteral("Cannot create file %1").arg(fileName));
}

void ImportTableFromCsv(TVolgaDataset& table, const QString& fileName, QChar delimiter, const QString& dateFormat,
                        const QString& timeFormat, bool withHeader)
{
    const QString text = ReadTextFromFile(fileName, TTextEncoding::Ansi);
    const std::vector<QStringList> records = ReadDelimitedRecords(text, delimiter, true);
    std::vector<TZrField*> fields;
    size_t first = 0;
    // The names are looked up before the first Append, so an unknown one raises its error while no
    // row has been added.
    if (withHeader && !records.empty()) {
        for (const QString& name : records.front())
            fields.push_back(table.FieldByName(name));
        first = 1;
    } else {
        for (int i = 0; i < table.FieldCount(); ++i)
            fields.push_back(table.Fields(i));
    }
    table.DisableControls();
    struct TEnable {
        TVolgaDataset& ds;
        ~TEnable() { ds.EnableControls(); }
    } enable{table};
    for (size_t r = first; r < records.size(); ++r) {
        table.Append();
        try {
            // A short record leaves its remaining fields as Append made them, and values past the
            // last field are ignored.
            for (size_t i = 0; i < fields.size() && int(i) < records[r].size(); ++i)
                SetCsvValue(*fields[i], records[r][int(i)], dateFormat, timeFormat);
            table.Post();
        } catch (...) {
            // Drops only the row in hand; rows posted earlier stay in the table.
            table.Cancel();
            throw;
        }
    }
}

}  // namespace Volga
