/*
 * Turns the lines of a Cabrillo log or a fixed-column text log into ADIF-form records and hands
 * them to the store that RunImport supplies. Both entry points build one field map and give
 * ImportLines a lambda that reads a single line; ImportLines keeps the file, the line count, the
 * Abort check and one record reused from line to line. The lambda answers 1 for a record to store,
 * 0 for a line to skip and -1 for an error that ends the import. A text log's first line is taken
 * as the column template, and the later lines depend on it.
 */
#include "ImportText.h"
#include "exchange/adif/ADIFReader.h"
#include "ImportRecord.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/core/ZrException.h"
#include <QFile>
#include <QStringList>

namespace {

// Writes by ADIF name through the field map's index; a name the map does not hold is dropped
// without an error.
void SetADIF(TADIFRecord& record, const TADIFFieldMap& fields, const char* adifName, const QByteArray& value)
{
    if (const TADIFFieldMap::TEntry* e = fields.Find(adifName, int(qstrlen(adifName))))
        record.SetBytes(e->Index, value);
}

// Share of the file read so far, by byte position: 500 of 2000 bytes give 25. An empty file counts
// as 100, which avoids dividing by zero.
int PercentOf(const QFile& file)
{
    const qint64 size = file.size();
    return size > 0 ? int(file.pos() * 100 / size) : 100;
}

// Stricter than a plain number conversion: empty text, a sign or a space fails, so "-5" and "+5"
// are both refused.
bool IsAllDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A signal report: readability 1-5, strength 1-9, and a tone 1-9 or the
// contest shorthand "N" for 9 ("59", "599", "5NN").
bool LooksLikeRST(const QByteArray& token)
{
    // Two characters are readability and strength, a third is the tone. "59" and "5NN" pass, while
    // "001" fails on its first digit and "1234" on its length.
    if (token.size() < 2 || token.size() > 3)
        return false;
    auto digit = [](char c, char low) { return c >= low && c <= '9'; };
    const bool nine = token[1] == 'N' || token[1] == 'n';
    if (!(token[0] >= '1' && token[0] <= '5') || !(digit(token[1], '1') || nine))
        return false;
    return token.size() == 2 || digit(token[2], '1') || token[2] == 'N' || token[2] == 'n';
}

// The field's text: from its first column to its last or the line's end;
// null when the first column lies beyond the line.
QByteArray FieldText(const QByteArray& line, const TTextTemplate::TSpan& span)
{
    // First is 0 for a letter the template lacks. The null result lets callers tell an absent
    // column from a blank one, which comes back as spaces.
    if (span.First <= 0 || span.First > line.size())
        return QByteArray();
    // The cut stops at the end of the line: columns 5 to 8 of a 6-character line become mid(4, 4),
    // which yields 2 characters.
    return line.mid(span.First - 1, span.Last - span.First + 1);
}

// Reads every line of `fileName` through `readLine` (false ends the run
// with an error); the open failure is told in the outcome.
template <typename TReadLine>
TImportOutcome ImportLines(TLogDataModule& module, const QString& fileName, TImportWindowState& state,
                           TImportType importType, TReadLine readLine)
{
    QFile file(fileName);
    // Opened before RunImport, so a file that cannot be opened ends here with its reason and no
    // run is begun.
    if (!file.open(QIODevice::ReadOnly)) {
        TImportOutcome out;
        out.Reason = file.errorString();
        return out;
    }
    return RunImport(module, state, importType, [&](const TImportStore& store) {
        // One record serves the whole run, so a line reader must empty it first or values of the
        // previous line would stay in it.
        TADIFRecord record;
        int lineNumber = 0;
        while (!file.atEnd()) {
            if (state.AbortPressed && state.AbortPressed())
                break;
            const QByteArray line = FileReadLnAnsi(file);
            // Skipped lines count too, so the number in an error message is the line's true place
            // in the file.
            ++lineNumber;
            QString error;
            const int got = readLine(line, record, error);
            if (got < 0)
                throw EZrException(QStringLiteral("Line %1: %2").arg(lineNumber).arg(error));
            if (got == 0)
                continue;
            record.Percent = PercentOf(file);
            if (!store(record))
                break;
        }
        return true;
    });
}

}  // namespace

double CabrilloFrequencyMHz(const QByteArray& token)
{
    // From 6 m up a log may give the band instead of kHz: its lower edge.
    static const std::pair<const char*, double> bands[] = {
        {"50", 50},        {"70", 70},       {"144", 144},     {"222", 222},     {"432", 432},     {"902", 902},
        {"1.2G", 1240},    {"2.3G", 2300},   {"3.4G", 3300},   {"5.7G", 5650},   {"10G", 10000},   {"24G", 24000},
        {"47G", 47000},    {"75G", 75500},   {"122G", 119980}, {"134G", 134000}, {"241G", 241000}, {"LIGHT", 300000}};
    const QByteArray t = token.toUpper();
    // Band names are tried before numbers, since "50" and "144" would otherwise be read as kHz.
    // "14025" matches no name and becomes 14.025; "14025.5" is not a whole number and gives 0.
    for (const auto& [name, low] : bands)
        if (t == name)
            return low;
    bool ok = false;
    const qlonglong kHz = t.toLongLong(&ok);
    return ok && kHz > 0 ? double(kHz) / 1000.0 : 0.0;
}

bool ReadCabrilloQSO(const QByteArray& line, const TADIFFieldMap& fields, TADIFRecord& record)
{
    record.Clear();
    if (!line.startsWith("QSO:"))
        return false;
    QList<QByteArray> tokens;
    // Tabs count as spaces and empty pieces are dropped, so the reader depends on the order of the
    // tokens and not on their columns.
    for (const QByteArray& t : line.mid(4).replace('\t', ' ').split(' '))
        if (!t.isEmpty())
            tokens.append(t);
    // A short line yields empty tokens here instead of an index past the end of the list.
    auto token = [&](int i) { return i < tokens.size() ? tokens[i] : QByteArray(); };
    const double mhz = CabrilloFrequencyMHz(token(0));
    if (mhz <= 0)
        return false;
    SetADIF(record, fields, "FREQ", FloatToPointStr(mhz).toLatin1());
    QByteArray mode = token(1);
    if (mode == "PH")
        mode = "SSB";
    else if (mode == "RY")
        mode = "RTTY";
    else if (mode == "DG")
        mode = "DATA";
    SetADIF(record, fields, "MODE", mode);
    const QByteArray date = token(2);
    // Cuts by position, so "2024-05-18" becomes "20240518" whatever the separators are.
    SetADIF(record, fields, "QSO_DATE", date.mid(0, 4) + date.mid(5, 2) + date.mid(8, 2));
    SetADIF(record, fields, "TIME_ON", token(3).left(4));
    // After the time: the sent half, then the received half; an odd count
    // ends in the transmitter number of a multi-transmitter log. Six tokens
    // (seven with the transmitter) are call, RST and exchange each; other
    // counts are call, the RST when the next token looks like one, and the
    // rest of the half as the exchange (Sweepstakes, multi-token exchanges).
    QList<QByteArray> tail = tokens.mid(4);
    // Own call, 599, 001, worked call, 599, 014 and 0 make seven tokens; dropping the last leaves
    // two halves of three.
    if (tail.size() % 2 == 1)
        tail.removeLast();
    const int half = int(tail.size()) / 2;
    auto putHalf = [&](int first, const char* callName, const char* rstName, const char* exchangeName) {
        // Nothing follows the time, so tail is empty and tail[first] would be out of range.
        if (half == 0)
            return;
        SetADIF(record, fields, callName, tail[first]);
        int next = first + 1;
        const int end = first + half;
        // In a half of three the middle token is taken as the report without testing its shape, so
        // "-12" is kept. In a half of four, such as call, 599, 12, MA, the test finds 599 and the
        // exchange becomes "12 MA".
        if (next < end && (half == 3 || LooksLikeRST(tail[next])))
            SetADIF(record, fields, rstName, tail[next++]);
        QByteArray exchange;
        for (; next < end; ++next)
            exchange += (exchange.isEmpty() ? "" : " ") + tail[next];
        if (!exchange.isEmpty())
            SetADIF(record, fields, exchangeName, exchange);
    };
    // The sent half comes first, so its call is the logging station's own and goes to OPERATOR;
    // the worked call starts at index half.
    putHalf(0, "OPERATOR", "RST_SENT", "STX_STRING");
    putHalf(half, "CALL", "RST_RCVD", "SRX_STRING");
    return true;
}

// Walks the template in runs of one repeated character: "DDMMYY hhmm" gives D columns 1 to 2, M 3
// to 4, Y 5 to 6, h 8 to 9 and m 10 to 11. Characters outside the letter set are passed over, and
// a letter found in two separate runs keeps the later one.
TTextTemplate ReadTextTemplate(const QByteArray& line)
{
    static const QByteArray letters("DMYhmFfOSRCNQVsci+-");
    TTextTemplate t;
    for (int i = 0; i < line.size();) {
        const char c = line[i];
        int j = i;
        while (j + 1 < line.size() && line[j + 1] == c)
            ++j;
        if (letters.contains(c)) {
            TTextTemplate::TSpan& span = t.Columns[static_cast<unsigned char>(c) & 0x7F];
            span.First = i + 1;
            span.Last = j + 1;
            if (c == 'F')
                t.FreqDivisor = 1;
            else if (c == 'f')
                t.FreqDivisor = 1000;
        }
        i = j + 1;
    }
    return t;
}

bool ReadTextQSO(const QByteArray& line, const TTextTemplate& layout, const TADIFFieldMap& fields,
                 TADIFRecord& record, QString& error)
{
    record.Clear();
    auto field = [&](char letter) { return FieldText(line, layout.Of(letter)); };
    // An absent column, or a line that ends before it, gives the fallback and succeeds. A column
    // that is there but blank or not digits fails and sets the error.
    auto number = [&](char letter, const char* what, int fallback, int& value) {
        const QByteArray text = field(letter);
        if (text.isNull()) {
            value = fallback;
            return true;
        }
        const QByteArray trimmed = text.trimmed();
        if (!IsAllDigits(trimmed)) {
            error = QStringLiteral("the %1 \"%2\" is not a number").arg(QLatin1String(what), QString::fromLatin1(text));
            return false;
        }
        value = trimmed.toInt();
        return true;
    };

    int day = 1, year = 1980, month = 1;
    if (!number('D', "day", 1, day) || !number('Y', "year", 1980, year))
        return false;
    // Two-digit years turn at 80: 85 becomes 1985 and 24 becomes 2024, while values above 99 stand
    // as they are.
    if (!field('Y').isNull())
        year = year > 99 ? year : year >= 80 ? year + 1900 : year + 2000;
    const QByteArray monthText = field('M').trimmed();
    if (!field('M').isNull()) {
        if (IsAllDigits(monthText)) {
            month = monthText.toInt();
        } else {
            static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            // Names match in either case. A blank or unknown month stays at January, without the
            // error that a bad day or year raises.
            month = 1;
            for (int i = 0; i < 12; ++i)
                if (qstricmp(monthText.constData(), names[i]) == 0)
                    month = i + 1;
        }
    }
    SetADIF(record, fields, "QSO_DATE",
            QByteArray::number(year) + QByteArray::number(month).rightJustified(2, '0') +
                QByteArray::number(day).rightJustified(2, '0'));

    const QByteArray hour = field('h');
    if (!hour.isNull()) {
        // The hour is parsed just to refuse text that is not digits; what is stored below is the
        // text of the hour and minute columns joined. Columns "hhhh" holding 1230 thus give the
        // same time as "hhmm".
        int ignored = 0;
        if (!number('h', "hour", 0, ignored))
            return false;
    }
    const QByteArray time = hour.trimmed() + field('m').trimmed();
    if (!time.isEmpty())
        SetADIF(record, fields, "TIME_ON", time);

    const char freqLetter = layout.Of('F').First > 0 ? 'F' : 'f';
    const QByteArray freqText = field(freqLetter);
    if (!freqText.isNull()) {
        QString digits;
        bool separator = false;
        for (const char c : freqText) {
            if (c == '.' || c == ',') {
                // The first point or comma becomes the decimal point and later ones are dropped,
                // so "14.025.50" in an F column is read as 14.0255.
                if (!separator)
                    digits += u'.';
                separator = true;
            } else {
                digits += QLatin1Char(c);
            }
        }
        const double value = StrToFloatAnySeparator(digits.trimmed(), 0) / layout.FreqDivisor;
        SetADIF(record, fields, "FREQ", FloatToPointStr(value).toLatin1());
    }

    QByteArray mode = field('O').trimmed();
    // Sideband and phone names are folded into SSB in either case; other modes pass through as
    // written.
    for (const char* ssb : {"SB", "PH", "PHONE", "USB", "LSB"})
        if (qstricmp(mode.constData(), ssb) == 0)
            mode = "SSB";
    if (!mode.isEmpty())
        SetADIF(record, fields, "MODE", mode);

    // The case of a letter matters: S is the sent report but s the state, C the call but c the
    // county.
    static const std::pair<char, const char*> texts[] = {
        {'S', "RST_SENT"}, {'R', "RST_RCVD"}, {'C', "CALL"},  {'N', "NAME"}, {'Q', "QTH"},
        {'V', "QSL_VIA"},  {'s', "STATE"},    {'c', "CNTY"},  {'i', "NOTES"}};
    for (const auto& [letter, name] : texts) {
        const QByteArray value = field(letter).trimmed();
        if (!value.isEmpty())
            SetADIF(record, fields, name, value);
    }
    for (const auto& [letter, name] : {std::pair<char, const char*>{'+', "QSL_RCVD"}, {'-', "QSL_SENT"}}) {
        // The column is not trimmed and its first character decides, so a space there leaves the
        // field unset even if more text follows.
        const QByteArray value = field(letter).left(1);
        if (!value.isEmpty() && value != " ")
            SetADIF(record, fields, name, value);
    }
    return true;
}

TImportOutcome ImportFromCabrillo(TLogDataModule& module, const QString& fileName, TImportWindowState& state)
{
    const TADIFFieldMap fields = TADIFFieldMap::Default();
    return ImportLines(module, fileName, state, TImportType::importCabrillo,
                       [&](const QByteArray& line, TADIFRecord& record, QString&) {
                           // Header lines and others that do not parse as a QSO are skipped, so
                           // this format raises no line errors of its own.
                           return ReadCabrilloQSO(line, fields, record) ? 1 : 0;
                       });
}

TImportOutcome ImportFromText(TLogDataModule& module, const QString& fileName, TImportWindowState& state)
{
    const TADIFFieldMap fields = TADIFFieldMap::Default();
    // These live outside the lambda so that the layout read from the first line is still there for
    // the lines after it.
    bool first = true;
    TTextTemplate layout;
    return ImportLines(module, fileName, state, TImportType::importText,
                       [&](const QByteArray& line, TADIFRecord& record, QString& error) {
                           if (first) {
                               first = false;
                               layout = ReadTextTemplate(line);
                               return 0;
                           }
                           return ReadTextQSO(line, layout, fields, record, error) ? 1 : -1;
                       });
}
