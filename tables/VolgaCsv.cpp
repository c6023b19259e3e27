#include "VolgaCsv.h"
#include "Utils_Ansi.h"
#include "Utils_DateTime.h"
#include "Utils_Files.h"
#include "VolgaDataset.h"
#include "VolgaExport.h"
#include <QDate>
#include <QFile>
#include <QLocale>
#include <cmath>

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

// Date and time masks ("YYYY", "YY", "MMMM", "MMM", "MM", "DD"; "hh", "mm", "ss").
QString DateByMask(const QString& pattern, TDateTime date)
{
    if (date <= 1.0)
        return QString();
    const QDate d = DateTimeToQDate(date);
    const QLocale c = QLocale::c();
    QString s = pattern.toUpper();
    s.replace(QLatin1String("YYYY"), QString::number(d.year()).rightJustified(4, QLatin1Char('0')));
    s.replace(QLatin1String("YY"), QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0')));
    s.replace(QLatin1String("MMMM"), c.monthName(d.month(), QLocale::LongFormat));
    s.replace(QLatin1String("MMM"), c.monthName(d.month(), QLocale::ShortFormat));
    s.replace(QLatin1String("MM"), QString::number(d.month()).rightJustified(2, QLatin1Char('0')));
    s.replace(QLatin1String("DD"), QString::number(d.day()).rightJustified(2, QLatin1Char('0')));
    return s;
}

QString TimeByMask(const QString& pattern, TDateTime time)
{
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(DateTimeToMSecs(time - std::floor(time)) % MSecsPerDay));
    QString s = pattern.toLower();
    s.replace(QLatin1String("hh"), QString::number(t.hour()).rightJustified(2, QLatin1Char('0')));
    s.replace(QLatin1String("mm"), QString::number(t.minute()).rightJustified(2, QLatin1Char('0')));
    s.replace(QLatin1String("ss"), QString::number(t.second()).rightJustified(2, QLatin1Char('0')));
    return s;
}

TDateTime DateFromMask(const QString& text, const QString& pattern)
{
    const QString p = pattern.toUpper();
    const QLocale c = QLocale::c();
    auto field = [&](const char* token, int length, bool& present) {
        const qsizetype at = p.indexOf(QLatin1String(token));
        present = at >= 0;
        return present ? text.mid(at, length).trimmed() : QString();
    };
    auto number = [](const QString& s) {
        bool ok = false;
        const int v = s.toInt(&ok);
        if (!ok)
            Fail(QStringLiteral("'%1' is not a valid date").arg(s));
        return v;
    };
    bool has = false;
    int year = 0;
    const QString y4 = field("YYYY", 4, has);
    if (has) {
        year = number(y4);
    } else {
        const QString y2 = field("YY", 2, has);
        if (!has)
            return 0;
        const int current = QDate::currentDate().year();
        year = current / 100 * 100 + number(y2);
        if (year > current)
            year -= 100;
    }
    int month = 1;
    const QString m3 = field("MMM", 3, has);
    if (has) {
        month = 0;
        for (int i = 1; i <= 12; ++i)
            if (c.monthName(i, QLocale::ShortFormat).compare(m3, Qt::CaseInsensitive) == 0)
                month = i;
    } else {
        const QString m2 = field("MM", 2, has);
        month = has ? number(m2) : 1;
    }
    if (month < 1 || month > 12)
        Fail(QStringLiteral("'%1' is not a valid date").arg(text));
    const QString dd = field("DD", 2, has);
    int day = has ? number(dd) : 1;
    day = std::clamp(day, 1, QDate(year, month, 1).daysInMonth());
    return QDateToDateTime(QDate(year, month, day));
}

TDateTime TimeFromMask(const QString& text, const QString& pattern)
{
    const QString p = pattern.toUpper();
    auto part = [&](const char* token) {
        const qsizetype at = p.indexOf(QLatin1String(token));
        if (at < 0)
            return 0;
        bool ok = false;
        const int v = text.mid(at, 2).trimmed().toInt(&ok);
        return ok ? v : -1;
    };
    const int h = part("HH"), m = part("MM"), s = part("SS");
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59)
        return 0;
    return (h * 3600 + m * 60 + s) / 86400.0;
}

bool NeedsQuotes(const QString& v, QChar delimiter)
{
    return v.contains(delimiter) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n'));
}

QString Quoted(const QString& v, QChar delimiter) { return NeedsQuotes(v, delimiter) ? QuoteDelimited(v) : v; }

QString NumberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

QString CsvText(const TZrField& f, const QString& dateFormat, const QString& timeFormat)
{
    switch (f.DataType) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint: return QString::number(f.AsLargeInt());
    case ftBoolean: return f.AsBoolean() ? QStringLiteral("-1") : QStringLiteral("0");
    case ftFloat:
    case ftCurrency: return NumberText(f.AsFloat());
    case ftDateTime: return f.IsNull() ? QString() : NumberText(f.AsDateTime());
    case ftDate:
        if (f.IsNull())
            return QString();
        return dateFormat.isEmpty() ? NumberText(f.AsDateTime()) : DateByMask(dateFormat, f.AsDateTime());
    case ftTime: return timeFormat.isEmpty() ? NumberText(f.AsDateTime()) : TimeByMask(timeFormat, f.AsDateTime());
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

void SetCsvValue(TZrField& f, const QString& text, const QString& dateFormat, const QString& timeFormat)
{
    if (text.isEmpty()) {
        f.Clear();
        return;
    }
    switch (f.DataType) {
    case ftDate:
        if (!dateFormat.isEmpty())
            f.SetAsDateTime(DateFromMask(text, dateFormat));
        else if (!SetDateNumber(f, text))
            f.SetAsString(text);
        return;
    case ftTime:
        if (!timeFormat.isEmpty())
            f.SetAsDateTime(TimeFromMask(text, timeFormat));
        else if (!SetDateNumber(f, text))
            f.SetAsString(text);
        return;
    case ftDateTime:
        if (!SetDateNumber(f, text))
            f.SetAsString(text);
        return;
    case ftBoolean: {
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
    QFile::remove(fileName);
    if (!text.isEmpty() && !WriteTextToFile(fileName, text, TTextEncoding::Ansi, false))
        Fail(QStringLiteral("Cannot create file %1").arg(fileName));
}

void ImportTableFromCsv(TVolgaDataset& table, const QString& fileName, QChar delimiter, const QString& dateFormat,
                        const QString& timeFormat, bool withHeader)
{
    const QString text = ReadTextFromFile(fileName, TTextEncoding::Ansi);
    const std::vector<QStringList> records = ReadDelimitedRecords(text, delimiter, true);
    std::vector<TZrField*> fields;
    size_t first = 0;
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
            for (size_t i = 0; i < fields.size() && int(i) < records[r].size(); ++i)
                SetCsvValue(*fields[i], records[r][int(i)], dateFormat, timeFormat);
            table.Post();
        } catch (...) {
            table.Cancel();
            throw;
        }
    }
}
