/*
 * Parses, formats, cuts and searches text: dates and times by pattern, numbers, hot-key names,
 * tagged values, words and byte buffers. The decimal separator, the thousand separator and the
 * month names are program-wide state; they follow the system locale until a setter replaces them,
 * and an atomic or a mutex guards them between threads. Several functions are thin fronts over one
 * worker: the strict integer readers end in TryStrToInt64, the tag readers in GetTagValueEx, the
 * word functions in findWord. Unusable input usually gives false, a default or an empty value,
 * while StrToDateByMask throws EConvertError.
 */
#include "Utils_String.h"
#include "Utils_Ansi.h"
#include <QDate>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <charconv>
#include <limits>

// --- Program-wide format settings ----------------------------------------

namespace {

// 0 means "not set": ProgramDecimalSeparator then asks the system locale. Storing a null character
// therefore goes back to the locale.
std::atomic<char16_t> gDecimalSeparator{0};
QMutex gThousandLock;
QString gThousandSeparator;
// Kept apart from the string so that an empty separator can be set on purpose and is not mistaken
// for "not set".
bool gThousandSet = false;

struct TMonthNames {
    QStringList Short, Long;
};

// Guards the contents of monthNames(). Their first construction is already thread-safe in C++, but
// SetMonthNames replaces both lists later, while other threads may be reading.
QMutex gMonthLock;

// Hands out a reference to the shared lists, so a caller must hold gMonthLock for as long as it
// uses the reference. The locale is asked once, on first use.
TMonthNames& monthNames()
{
    static TMonthNames names = [] {
        TMonthNames n;
        const QLocale locale = QLocale::system();
        // QLocale counts months from 1, the lists from 0; readers index with month - 1.
        for (int m = 1; m <= 12; ++m) {
            n.Short << locale.monthName(m, QLocale::ShortFormat);
            n.Long << locale.monthName(m, QLocale::LongFormat);
        }
        return n;
    }();
    return names;
}

// ASCII digits only. QChar::isDigit also accepts the digits of other scripts, which the arithmetic
// on '0' further down cannot handle.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

QChar ProgramDecimalSeparator()
{
    char16_t c = gDecimalSeparator.load();
    if (c == 0) {
        const QString point = QLocale::system().decimalPoint();
        // The locale gives its decimal point as a string; one that is not exactly one UTF-16 unit
        // cannot be returned as a QChar, so a point stands in for it.
        c = point.size() == 1 ? point[0].unicode() : u'.';
    }
    return QChar(c);
}

void SetProgramDecimalSeparator(QChar separator)
{
    gDecimalSeparator.store(separator.unicode());
}

QString ProgramThousandSeparator()
{
    QMutexLocker lock(&gThousandLock);
    return gThousandSet ? gThousandSeparator : QLocale::system().groupSeparator();
}

void SetProgramThousandSeparator(const QString& separator)
{
    QMutexLocker lock(&gThousandLock);
    gThousandSeparator = separator;
    gThousandSet = true;
}

QString ShortMonthName(int month)
{
    QMutexLocker lock(&gMonthLock);
    // The range test comes before the index, so a month outside 1 to 12 gives an empty string. The
    // result is a copy and stays valid after the lock is released.
    return month >= 1 && month <= 12 ? monthNames().Short[month - 1] : QString();
}

QString LongMonthName(int month)
{
    QMutexLocker lock(&gMonthLock);
    return month >= 1 && month <= 12 ? monthNames().Long[month - 1] : QString();
}

bool SetMonthNames(const QStringList& shortNames, const QStringList& longNames)
{
    // Both lists are checked before anything is changed: twelve entries each are what keeps the
    // month - 1 index of the readers in range. On false the old names stay.
    if (shortNames.size() != 12 || longNames.size() != 12)
        return false;
    QMutexLocker lock(&gMonthLock);
    monthNames() = {shortNames, longNames};
    return true;
}

// --- Dates and times by pattern --------------------------------------------

QString DateToStrByMask(const QString& pattern, TDateTime date)
{
    // Day numbers up to and including 1.0 count as "no date" and give an empty text.
    if (date <= 1.0)
        return QString();
    int y, m, d;
    DecodeDate(date, y, m, d);
    // Upper-casing makes the tokens case-blind, but it also upper-cases any other letters in the
    // pattern.
    QString r = pattern.toUpper();
    const QString year = IntToStrZeroPad(y, 4);
    // Longer tokens go before the shorter ones they contain; with YY first, "YYYY" would become
    // the two-digit year twice. For 5 March 2024, "yyyy-mm-dd" gives "2024-03-05".
    r.replace(QLatin1String("YYYY"), year);
    r.replace(QLatin1String("YY"), year.mid(2, 2));
    r.replace(QLatin1String("MMMM"), LongMonthName(m));
    r.replace(QLatin1String("MMM"), ShortMonthName(m));
    r.replace(QLatin1String("MM"), IntToStrZeroPad(m, 2));
    r.replace(QLatin1String("DD"), IntToStrZeroPad(d, 2));
    return r;
}

QString TimeToStrByMask(const QString& pattern, TDateTime time)
{
    int h, mi, s, ms;
    DecodeTime(time, h, mi, s, ms);
    // Lower case here, with "mm" meaning minutes; in DateToStrByMask the same letters are the
    // month. Milliseconds are decoded but have no token.
    QString r = pattern.toLower();
    r.replace(QLatin1String("hh"), IntToStrZeroPad(h, 2));
    r.replace(QLatin1String("mm"), IntToStrZeroPad(mi, 2));
    r.replace(QLatin1String("ss"), IntToStrZeroPad(s, 2));
    return r;
}

namespace {

int fieldNumber(const QString& field)
{
    bool ok = false;
    const QString t = field.trimmed();
    int v = t.toInt(&ok);
    // toInt accepts a leading plus, so it is refused separately. Blanks around the number are
    // allowed: " 5" reads as 5. The message quotes the field as it was cut, untrimmed.
    if (!ok || t.startsWith(QLatin1Char('+')))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field));
    return v;
}

// The month name at `pos` of the text; its length in `len`. 0 when none.
int monthByName(const QString& text, int pos, bool longNames, int& len)
{
    // A short name takes exactly three characters, the width of its "MMM" token, so fields after
    // it keep their places.
    if (!longNames) {
        len = 3;
        const QString field = text.mid(pos, 3);
        for (int m = 1; m <= 12; ++m)
            if (field.compare(ShortMonthName(m), Qt::CaseInsensitive) == 0)
                return m;
        return 0;
    }
    // A long name is read as the run of letters at its place (names differ
    // in length), so the fields after it move by the difference.
    int end = pos;
    while (end < text.size() && text[end].isLetter())
        ++end;
    // Set even when no month matches, because the caller uses it to quote the wrong name in its
    // message.
    len = end - pos;
    const QString field = text.mid(pos, len);
    // A short name is accepted in a long-name field too; len then holds its real length, and the
    // caller's shift stays right.
    for (int m = 1; m <= 12; ++m)
        if (field.compare(LongMonthName(m), Qt::CaseInsensitive) == 0 || field.compare(ShortMonthName(m), Qt::CaseInsensitive) == 0)
            return m;
    return 0;
}

} // namespace

// Fields are read from the text at the places their tokens have in the pattern; the characters
// between them are not compared. Parts the pattern lacks are filled to the start or the end of the
// period, so one text can give both ends of a range.
TDateTime StrToDateByMask(const QString& text, const QString& pattern, bool periodStart, int currentYear)
{
    const QString p = pattern.toUpper();
    // A pattern without a year cannot name a date; 0 is returned and the text is not looked at.
    if (!p.contains(QLatin1String("YY")))
        return 0;
    // Looked for from the longest token down, since "MM" is also found inside "MMM" and "MMMM".
    int monthPos = p.indexOf(QLatin1String("MMMM"));
    const bool longMonth = monthPos >= 0;
    if (!longMonth)
        monthPos = p.indexOf(QLatin1String("MMM"));
    const bool nameMonth = monthPos >= 0;
    if (!nameMonth)
        monthPos = p.indexOf(QLatin1String("MM"));

    // Stands when the pattern has no month: January for the start of a period, December for its
    // end.
    int month = periodStart ? 1 : 12;
    int shift = 0;  // how far a long month name moves the fields after it
    if (nameMonth) {
        int len = 0;
        month = monthByName(text, monthPos, longMonth, len);
        // Quotes at least three characters, so that the message shows something even when no
        // letter stood at that place.
        if (month == 0)
            throw EConvertError(QStringLiteral("'%1' is not a valid month").arg(text.mid(monthPos, std::max(len, 3))));
        // The token is four characters wide. For "DD MMMM YYYY" and "05 May 2024" the name has 3
        // letters and the shift is -1: the year, at 8 in the pattern, is read from 7.
        if (longMonth)
            shift = len - 4;
    } else if (monthPos >= 0) {
        month = fieldNumber(text.mid(monthPos, 2));
    }
    // Maps a pattern place to a text place; fields in front of the month do not move.
    auto at = [&](int pos) { return monthPos >= 0 && pos > monthPos ? pos + shift : pos; };

    int year;
    int yearPos = p.indexOf(QLatin1String("YYYY"));
    if (yearPos >= 0) {
        year = fieldNumber(text.mid(at(yearPos), 4));
    } else {
        yearPos = p.indexOf(QLatin1String("YY"));
        const int yy = fieldNumber(text.mid(at(yearPos), 2));
        // A positive currentYear replaces today's year, which makes the reading of two-digit years
        // repeatable.
        const int thisYear = currentYear > 0 ? currentYear : QDate::currentDate().year();
        const int century = thisYear / 100 * 100;
        year = century + yy;
        // Two digits mean the latest such year that is not in the future: with 2024 as the current
        // year, "24" is 2024 and "25" is 1925.
        if (year > thisYear)
            year -= 100;
    }
    // Checked before QDate is asked for the month's length, which it can give only for a real
    // month.
    if (month < 1 || month > 12)
        throw EConvertError(QStringLiteral("%1 is not a valid month").arg(month));

    const int dayPos = p.indexOf(QLatin1String("DD"));
    int day = dayPos >= 0 ? fieldNumber(text.mid(at(dayPos), 2)) : (periodStart ? 1 : 31);
    const int last = QDate(year, month, 1).daysInMonth();
    // Cuts the default 31, and a typed day as well, to the month's length: "02.2024" by "MM.YYYY"
    // with periodStart false ends on 29 February.
    if (day > last)
        day = last;
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return result;
}

// Does not throw: a field that is no number or a time out of range gives 0, the same value as
// midnight. "MM" means minutes here.
TDateTime StrToTimeByMask(const QString& text, const QString& pattern)
{
    const QString p = pattern.toUpper();
    try {
        auto part = [&](const char* token) {
            int pos = p.indexOf(QLatin1String(token));
            // A token missing from the pattern counts as 0, so "HH:MM" reads whole minutes.
            return pos < 0 ? 0 : fieldNumber(text.mid(pos, 2));
        };
        const int h = part("HH"), m = part("MM"), s = part("SS");
        TDateTime result;
        return TryEncodeTime(h, m, s, 0, result) ? result : 0;
    } catch (const EConvertError&) {
        return 0;
    }
}

QString TimeToStr24System(TDateTime time)
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Drop the AM/PM marker and the time zone; "h" then counts 24 hours.
    QString f;
    bool quoted = false;
    for (QChar c : format) {
        // Text between apostrophes is literal in a Qt time format, so the letters a, p and t are
        // kept there and dropped elsewhere.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && (c == QLatin1Char('A') || c == QLatin1Char('a') || c == QLatin1Char('P') || c == QLatin1Char('p') ||
                        c == QLatin1Char('t')))
            continue;
        f += c;
    }
    f = f.trimmed();
    // "H" is Qt's hour from 0 to 23, with or without an AM/PM marker.
    f.replace(QLatin1Char('h'), QLatin1Char('H'));
    return DateTimeToQTime(time).toString(f);
}

// --- Hot-key text ----------------------------------------------------------

namespace {
struct THotKeyName {
    const char* Name;
    uint16_t Key;
};
// Read in both directions, by name in TextToHotKey and by code in HotKeyToText; each name and each
// code must therefore stand here once, or the first entry wins.
constexpr THotKeyName kHotKeyNames[] = {
    {"SPACE", 32}, {"PAGEUP", 33}, {"PAGEDOWN", 34}, {"END", 35}, {"HOME", 36}, {"LEFT", 37},
    {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"INSERT", 45}, {"DELETE", 46},
    {"NUMPAD0", 96}, {"NUMPAD1", 97}, {"NUMPAD2", 98}, {"NUMPAD3", 99}, {"NUMPAD4", 100},
    {"NUMPAD5", 101}, {"NUMPAD6", 102}, {"NUMPAD7", 103}, {"NUMPAD8", 104}, {"NUMPAD9", 105},
    {"NUMPAD*", 106}, {"NUMPAD+", 107}, {"NUMPAD-", 109}, {"NUMPAD.", 110}, {"NUMPAD/", 111},
};
} // namespace

void TextToHotKey(const QString& text, uint16_t& key, TShiftState& shift)
{
    shift = {};
    QString rest = text;
    // The modifiers are cut out wherever they stand, so their order does not matter:
    // "CTRL+ALT+HOME" becomes "CTRL+HOME", then "HOME", and gives 36 with both flags. They are
    // matched in upper case, unlike the key names below.
    int pos = rest.indexOf(QLatin1String("ALT+"));
    if (pos >= 0) {
        rest.remove(pos, 4);
        shift |= TShiftStateItem::ssAlt;
    }
    pos = rest.indexOf(QLatin1String("CTRL+"));
    if (pos >= 0) {
        rest.remove(pos, 5);
        shift |= TShiftStateItem::ssCtrl;
    }
    // One remaining character is its own code: "A" gives 65. This comes before the table, whose
    // names are all longer.
    if (rest.size() == 1) {
        key = rest[0].unicode();
        return;
    }
    for (const THotKeyName& k : kHotKeyNames)
        if (rest.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) {
            key = k.Key;
            return;
        }
    // An unknown or empty name gives key 0, but the modifiers found stay in shift.
    key = 0;
}

// Gives the bare key name without modifiers. A code outside the table, such as 65 for "A", gives
// an empty string.
QString HotKeyToText(uint16_t key)
{
    for (const THotKeyName& k : kHotKeyNames)
        if (k.Key == key)
            return QLatin1String(k.Name);
    return QString();
}

// --- XML-like element values -----------------------------------------------

bool GetTagValueEx(const QString& text, const QString& tag, QString& value, int& nextPos, bool decode)
{
    // Cleared first, so every failure leaves an empty value; nextPos is changed only on success.
    value.clear();
    if (tag.isEmpty())
        return false;
    const QString open = QLatin1Char('<') + tag;
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    qsizetype from = std::max(nextPos, 0);
    for (;;) {
        qsizetype k = text.indexOf(open, from, Qt::CaseInsensitive);
        if (k < 0)
            return false;
        qsizetype after = k + open.size();
        if (after >= text.size())
            return false;
        // The character after the name tells whether the whole name matched: ">" ends the tag and
        // a blank starts its attributes. Searching for "call" thus passes over "<calls>".
        const QChar c = text[after];
        qsizetype valueStart;
        if (c == QLatin1Char('>')) {
            valueStart = after + 1;
        } else if (c == QLatin1Char(' ')) {
            qsizetype gt = text.indexOf(QLatin1Char('>'), after);
            if (gt < 0)
                return false;
            valueStart = gt + 1;
        } else {
            from = after;  // a longer element name that begins with the tag
            continue;
        }
        // The value runs to the first closing tag of that name, so elements of the same name
        // cannot be nested.
        qsizetype end = text.indexOf(close, valueStart, Qt::CaseInsensitive);
        if (end < 0)
            return false;
        value = text.mid(valueStart, end - valueStart);
        // Decoded only after the value is cut out, so an encoded "&lt;" inside it cannot pass for
        // a tag.
        if (decode)
            value = DecodeHtmlEntities(value);
        // Points behind the closing tag, so passing it back in finds the next element.
        nextPos = static_cast<int>(end + close.size());
        return true;
    }
}

bool GetTagValue(const QString& text, const QString& tag, bool decode, QString& value)
{
    int pos = 0;
    return GetTagValueEx(text, tag, value, pos, decode);
}

void GetTagValues(const QString& text, const QString& tag, QStringList& list, bool decode)
{
    list.clear();
    int pos = 0;
    QString value;
    // Ends because each hit moves pos past a closing tag. Empty elements are listed as empty
    // strings.
    while (GetTagValueEx(text, tag, value, pos, decode))
        list << value;
}

QString StripHtmlTags(const QString& text)
{
    QString r;
    r.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('<')) {
            qsizetype gt = text.indexOf(QLatin1Char('>'), i + 1);
            if (gt < 0) {
                r += QStringView(text).mid(i);  // a lone "<" is text, not a tag
                break;
            }
            i = gt + 1;
            continue;
        }
        r += text[i++];
    }
    // Entities come last: "&lt;b&gt;" ends as the visible text "<b>", where decoding first would
    // have made it a tag and removed it.
    return DecodeHtmlEntities(r);
}

QString DecodeHtmlEntities(const QString& text)
{
    static const struct {
        const char* Name;
        char16_t Char;
    } kNames[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", 0xA0},
        {"copy", 0xA9}, {"reg", 0xAE}, {"deg", 0xB0}, {"laquo", 0xAB}, {"raquo", 0xBB}, {"middot", 0xB7},
        {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"euro", 0x20AC},
    };
    // The longest name taken between "&" and ";" ("#x" and nine digits, leading
    // zeros and all): the ";" is looked for no further, so that a long run of
    // "&" is read once.
    constexpr qsizetype kMaxName = 11;
    // Text without "&" is returned as it is, with no character loop.
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString r;
    r.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        qsizetype semi = -1;
        if (c == QLatin1Char('&')) {
            // The window is the longest name plus its ";", cut at the end of the text, because
            // sliced() must stay inside the string.
            const qsizetype ahead = std::min(kMaxName + 1, text.size() - i - 1);
            const qsizetype found = QStringView(text).sliced(i + 1, ahead).indexOf(u';');
            semi = found < 0 ? -1 : i + 1 + found;
        }
        // At least one character must stand between "&" and ";"; "&;" stays text.
        if (semi > i + 1) {
            const QString name = text.mid(i + 1, semi - i - 1);
            bool done = false;
            if (name.startsWith(QLatin1Char('#'))) {
                bool ok = false;
                uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
                // Zero, surrogate halves and codes past the end of Unicode are not characters;
                // such a reference stays in the text as written.
                if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                    const char32_t cp = code;
                    // Codes above 0xFFFF need two QChars; fromUcs4 makes the pair.
                    r += QString::fromUcs4(&cp, 1);
                    done = true;
                }
            } else {
                for (const auto& e : kNames)
                    if (name == QLatin1String(e.Name)) {
                        r += QChar(e.Char);
                        done = true;
                        break;
                    }
            }
            if (done) {
                // Goes on behind the ";", so the output is not decoded again: "&amp;lt;" gives
                // "&lt;", not "<".
                i = semi + 1;
                continue;
            }
        }
        // An unknown entity ends here: its "&" is copied, and the characters after it follow as
        // plain text.
        r += c;
        ++i;
    }
    return r;
}

// --- Numbers -----------------------------------------------------------------

double StrToFloatAnySeparator(const QString& text, double defaultValue)
{
    const QChar own = ProgramDecimalSeparator();
    QString t;
    t.reserve(text.size());
    // Characters other than digits, minus and separators are dropped: "1 234,5 kHz" reads as
    // 1234.5. Two separators, as in "1,234.5", leave two points; the conversion then fails and the
    // default is returned.
    for (QChar c : text) {
        if (isDigit(c) || c == QLatin1Char('-'))
            t += c;
        else if (c == QLatin1Char(',') || c == QLatin1Char('.') || c == own)
            t += QLatin1Char('.');
    }
    bool ok = false;
    double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : defaultValue;
}

bool TryStrToFloatAnySeparator(const QString& text, double& value)
{
    if (text.isEmpty())
        return false;
    QString t = text;
    bool separator = false;
    // The strict counterpart: digits and at most one comma or point. A sign, a blank or an
    // exponent gives false, and value is left alone.
    for (QChar& c : t) {
        if (isDigit(c))
            continue;
        if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && !separator) {
            separator = true;
            c = QLatin1Char('.');
            continue;
        }
        return false;
    }
    if (t == QLatin1String("."))
        return false;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString FloatToStrWithSeparator(double value, QChar separator, int precision)
{
    // NaN and infinity have no positional form; they are returned in Qt's own spelling.
    if (!std::isfinite(value))
        return QString::number(value);
    // `precision` significant digits, always positional (ADIF numbers and
    // the any-separator reader know no exponent): 14.025, 0.3, 1E20 as
    // 100000000000000000000.
    precision = std::clamp(precision, 1, 17);
    // 'g' rounds to significant digits and drops trailing zeros, but turns to an exponent for very
    // large and very small values; only those are rebuilt below.
    QString s = QString::number(value, 'g', precision);
    if (s.contains(QLatin1Char('e'))) {
        // Near the largest double the rounded digits lie past it: the value
        // itself, in full.
        const double parsed = s.toDouble();
        const double rounded = std::isfinite(parsed) ? parsed : value;
        const int exp10 = rounded == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
        // exp10 is the place of the first digit, so this many decimals show the rest. 0.000012345
        // at precision 3 is rounded to 1.23e-05; exp10 is -5, decimals are 2 + 5 = 7, and the text
        // is "0.0000123".
        const int decimals = std::max(0, precision - 1 - exp10);
        // Large enough for both ends: the largest double has 309 digits before the point, and the
        // smallest needs 16 + 324 = 340 decimals plus "-0.".
        char buf[512];
        auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
        s = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
        // Zeros are cut only behind a point; in a whole number they carry its size.
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
    }
    if (separator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), separator);
    return s;
}

// Joins all digits, whatever stands between them: "12-34" gives 1234 and "14.025" gives 14025. A
// minus counts only as the very first character. No digits or a number past 32 bits gives 0.
int32_t StrToIntDigitsOnly(const QString& text)
{
    QString t;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isDigit(text[i]) || (i == 0 && text[i] == QLatin1Char('-')))
            t += text[i];
    bool ok = false;
    int32_t v = t.toInt(&ok);
    return ok ? v : 0;
}

bool TryStrToInt64(const QString& text, int64_t& value)
{
    qsizetype i = 0;
    // Blanks are allowed in front only; a trailing one fails the digit test below.
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    // Both hex prefixes may follow a sign: "$1F" and "0x1F" are 31, "-$10" is -16.
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    const QString digits = text.mid(i);
    if (digits.isEmpty())
        return false;
    // Checked here because toULongLong by itself tolerates more, such as surrounding blanks or a
    // second sign.
    for (QChar c : digits)
        if (!(isDigit(c) || (base == 16 && c.isLetter() && c.toLower().unicode() >= 'a' && c.toLower().unicode() <= 'f')))
            return false;
    bool ok = false;
    // Read without sign, since the size of the smallest int64_t, 2^63, does not fit in int64_t.
    const uint64_t magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (negative) {
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        // Unsigned subtraction wraps by definition, so even 2^63 turns into the smallest int64_t
        // with no signed overflow.
        value = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool TryStrToInt(const QString& text, int32_t& value)
{
    int64_t v;
    // Hex numbers are held to the same range: "$FFFFFFFF" is 4294967295 and refused, not read as
    // -1. On false, value is unchanged.
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryFloatToInt64(double value, int64_t& result, int64_t minValue, int64_t maxValue)
{
    // -2^63 and 2^63 are exact doubles; every whole double between them
    // (upper end excluded) converts exactly. NaN fails both comparisons.
    const double whole = std::trunc(value);
    if (!(whole >= -0x1p63 && whole < 0x1p63))
        return false;
    // Converting a double outside the target's range is undefined in C++, so this must follow the
    // range test. The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    const int64_t v = static_cast<int64_t>(whole);
    if (v < minValue || v > maxValue)
        return false;
    result = v;
    return true;
}

bool TryFloatToInt(double value, int32_t& result, int32_t minValue, int32_t maxValue)
{
    int64_t v = 0;
    if (!TryFloatToInt64(value, v, minValue, maxValue))
        return false;
    // Loses nothing: the limits passed above are 32-bit values, so v lies within int32_t.
    result = static_cast<int32_t>(v);
    return true;
}

int32_t StrToIntDefSafe(const QString& text, int32_t defaultValue)
{
    int32_t v;
    return TryStrToInt(text, v) ? v : defaultValue;
}

int64_t StrToInt64DefSafe(const QString& text, int64_t defaultValue)
{
    int64_t v;
    return TryStrToInt64(text, v) ? v : defaultValue;
}

bool IsIntegerStr(const QString& text)
{
    int32_t v;
    // True means that the text fits in 32 bits: "$FF" passes, "3000000000" does not.
    return TryStrToInt(text, v);
}

QString IntToStrZeroPad(int64_t value, int width)
{
    // The sign stays in front of the zeros: -5 at width 3 is "-005".
    const bool negative = value < 0;
    // The sign is removed from the text and not by negating the value, which would overflow for
    // the smallest int64_t.
    QString digits = QString::number(value);
    if (negative)
        digits.remove(0, 1);
    // The width counts digits without the sign; a longer number is not cut.
    if (digits.size() < width)
        digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
    return negative ? QLatin1Char('-') + digits : digits;
}

QString IntToStrFixedWidth(int64_t value, int width)
{
    // Cuts from the right: 12345 at width 3 is "123". The max is needed because left() returns the
    // whole string for a negative length.
    return IntToStrZeroPad(value, width).left(std::max(width, 0));
}

uint64_t FreqDistance(uint64_t a, uint64_t b)
{
    // The smaller is taken from the larger, since an unsigned difference below zero would wrap to
    // a huge number.
    return a > b ? a - b : b - a;
}

// --- Filling and case ----------------------------------------------------------

QString PadLeftSpaces(const QString& text, int width)
{
    // Text already longer than width comes back uncut.
    return text.rightJustified(width, QLatin1Char(' '));
}

QString PadRightSpaces(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

QString PadCenterSpaces(const QString& text, int width)
{
    const qsizetype missing = width - text.size();
    if (missing <= 0)
        return text;
    // An odd blank goes in front: "ab" at width 5 misses 3 and gets 2 before and 1 after.
    const qsizetype before = (missing + 1) / 2;
    return QString(before, QLatin1Char(' ')) + text + QString(missing - before, QLatin1Char(' '));
}

QString PutStrAtColumn(const QString& line, const QString& text, int column)
{
    // Columns count from 1, and smaller ones are taken as 1.
    const qsizetype start = std::max(column, 1) - 1;
    QString r = line;
    // The line is filled up first so that the text overwrites existing places and moves nothing:
    // "XY" at column 5 of "abc" pads to 6 characters and gives "abc XY".
    if (r.size() < start + text.size())
        r = r.leftJustified(start + text.size(), QLatin1Char(' '));
    r.replace(start, text.size(), text);
    return r;
}

QString CapitalizeFirstLetter(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString CapitalizeWords(const QString& text)
{
    QString r = text;
    for (qsizetype i = 0; i < r.size(); ++i) {
        // Only the first letter of a word is touched; capitals further on are not lowered.
        if (i == 0 || r[i - 1] == QLatin1Char(' ') || r[i - 1] == QLatin1Char(',') || r[i - 1] == QLatin1Char('.'))
            r[i] = r[i].toUpper();
    }
    return r;
}

QString KeepWordChars(const QString& text)
{
    QString r;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // 192 to 255 takes in the accented Latin-1 letters. Blanks, punctuation and letters of
        // other scripts are dropped.
        if (isDigit(c) || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 192 && u <= 255))
            r += c;
    }
    return r;
}

QString RemoveQuotes(const QString& text)
{
    auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    qsizetype b = 0, e = text.size();
    // Quotes of both kinds are removed from each end, however many there are and whether or not
    // they pair up.
    while (b < e && isQuote(text[b]))
        ++b;
    // "e > b" stops the second loop on a text made of quotes alone, which gives an empty string.
    while (e > b && isQuote(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString QuoteIfHasSpace(const QString& text)
{
    return text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

bool IsLineBreakingChar(QChar ch)
{
    // The control category also holds the tab, so a tab counts as breaking.
    const QChar::Category c = ch.category();
    return c == QChar::Other_Control || c == QChar::Separator_Line || c == QChar::Separator_Paragraph;
}

bool HasLineBreakingChar(const QString& text) { return std::any_of(text.begin(), text.end(), IsLineBreakingChar); }

QString LineBreaksToBlank(const QString& text, bool keepLineEnds)
{
    if (!HasLineBreakingChar(text))
        return text;
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar ch : text) {
        // A kept line end also closes a run: "a", CR, LF, tab, "b" gives "a b" without
        // keepLineEnds, and "a", CR, LF, blank, "b" with it.
        const bool breaking = IsLineBreakingChar(ch) && !(keepLineEnds && (ch == u'\r' || ch == u'\n'));
        if (!breaking)
            out += ch;
        else if (!inRun)
            out += QLatin1Char(' ');
        inRun = breaking;
    }
    return out;
}

// --- Lists, words and buffers ------------------------------------------------

void SplitByChar(const QString& text, QChar delimiter, bool skipEmpty, QStringList& list)
{
    list = text.split(delimiter, skipEmpty ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
}

// Reads the line at cursor and moves cursor to the start of the next. CR, LF and CR LF all end a
// line, but hadLineFeed is set only where an LF was there. A line end at the very end of the text
// adds no empty line.
bool ReadTextLine(const QString& text, int& cursor, bool& hadLineFeed, QString& line)
{
    hadLineFeed = false;
    if (cursor < 0 || cursor >= text.size()) {
        line.clear();
        return false;
    }
    qsizetype end = cursor;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
        ++end;
    line = text.mid(cursor, end - cursor);
    // CR is tested before LF so that the pair is consumed as one line end.
    if (end < text.size() && text[end] == QLatin1Char('\r'))
        ++end;
    if (end < text.size() && text[end] == QLatin1Char('\n')) {
        ++end;
        hadLineFeed = true;
    }
    cursor = static_cast<int>(end);
    return true;
}

void SplitLinesToArray(const QString& text, bool& hadLineFeed, int& count, QStringList& lines)
{
    lines.clear();
    hadLineFeed = false;
    int cursor = 0;
    bool lf = false;
    QString line;
    while (ReadTextLine(text, cursor, lf, line)) {
        lines << line;
        // Stays true once any line ended with an LF.
        hadLineFeed = hadLineFeed || lf;
    }
    count = static_cast<int>(lines.size());
}

QString QuoteSqlText(const QString& text)
{
    QString t = text;
    // An SQL string writes a quote inside it as two: it's becomes 'it''s'.
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString StringsToQuotedList(const QStringList& list)
{
    QStringList quoted;
    quoted.reserve(list.size());
    for (const QString& s : list)
        quoted << QuoteSqlText(s);
    return quoted.join(QLatin1Char(','));
}

namespace {
// Start and length of every word (runs outside the delimiters), up to `n`.
bool findWord(int n, const QString& text, const QString& delimiters, qsizetype& start, qsizetype& length)
{
    int count = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A run of delimiters separates like a single one, so empty words do not occur.
        while (i < text.size() && delimiters.contains(text[i]))
            ++i;
        if (i >= text.size())
            break;
        qsizetype b = i;
        while (i < text.size() && !delimiters.contains(text[i]))
            ++i;
        if (++count == n) {
            start = b;
            length = i - b;
            return true;
        }
    }
    start = count;  // the number of words when not found
    return false;
}
} // namespace

int CountWords(const QString& text, const QString& delimiters)
{
    qsizetype count = 0, len = 0;
    // Asks for a word number that is not reached, so the whole text is walked and findWord leaves
    // the word count in its start argument.
    findWord(std::numeric_limits<int>::max(), text, delimiters, count, len);
    return static_cast<int>(count);
}

int WordPosition(int n, const QString& text, const QString& delimiters)
{
    qsizetype start = 0, len = 0;
    // The result of findWord must be tested, because start holds a count when the word is missing.
    // Positions count from 1, leaving 0 for "not found".
    return n > 0 && findWord(n, text, delimiters, start, len) ? static_cast<int>(start + 1) : 0;
}

QString ExtractWord(int n, const QString& text, const QString& delimiters)
{
    qsizetype start = 0, len = 0;
    return n > 0 && findWord(n, text, delimiters, start, len) ? text.mid(start, len) : QString();
}

bool ExtractDelimited(const QString& text, int& pos, const QString& delimiters, QString& token)
{
    token.clear();
    if (pos < 0 || pos >= text.size())
        return false;
    qsizetype end = pos;
    while (end < text.size() && !delimiters.contains(text[end]))
        ++end;
    token = text.mid(pos, end - pos);
    // Skips exactly one delimiter, so neighbours give an empty token, unlike in ExtractWord:
    // "a,,b" yields "a", "" and "b". A delimiter at the very end yields no further token.
    pos = static_cast<int>(end < text.size() ? end + 1 : end);
    return true;
}

QString FormatInGroups(const QString& text, int n, int m)
{
    QString clean = text;
    clean.remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    if (n <= 0)
        return clean;
    QString r;
    // Characters per output line, widened before the multiplication so that n * m cannot overflow
    // an int.
    const qsizetype line = m > 0 ? static_cast<qsizetype>(n) * m : 0;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        r += clean[i];
        const qsizetype done = i + 1;
        if (done == clean.size())
            break;
        // Tested first, as a full line is always a full group too. With n = 2 and m = 2, "abcdef"
        // gives "ab cd ", a line break, then "ef".
        if (line > 0 && done % line == 0)
            r += QLatin1String(" \r\n");
        else if (done % n == 0)
            r += QLatin1Char(' ');
    }
    return r;
}

QByteArray StrWithCharCodesToBytes(const QString& text)
{
    QByteArray r;
    qsizetype i = 0;
    QString plain;
    // Encodes the text collected so far. It has to run before a code's byte is added, or the bytes
    // would come out of order.
    auto flush = [&] {
        r += StringToAnsi(plain);
        plain.clear();
    };
    while (i < text.size()) {
        if (text[i] == QLatin1Char('#')) {
            qsizetype j = i + 1;
            int value = 0, digits = 0;
            if (j < text.size() && text[j] == QLatin1Char('$')) {
                ++j;
                while (j < text.size() && digits < 2) {
                    const char16_t u = text[j].unicode();
                    // Hex codes take up to two digits, with letters in upper case only: "#$0D#10"
                    // gives the bytes 13 and 10.
                    int d = (u >= '0' && u <= '9') ? u - '0' : (u >= 'A' && u <= 'F') ? u - 'A' + 10 : -1;
                    if (d < 0)
                        break;
                    value = value * 16 + d;
                    ++digits;
                    ++j;
                }
            } else {
                // Up to three digits, as long as the code fits in a byte.
                while (j < text.size() && digits < 3 && isDigit(text[j]) && value * 10 + (text[j].unicode() - '0') <= 255) {
                    // For "#256" the value goes 2, 25 and stops, as 256 is too large: byte 25 is
                    // followed by the text "6".
                    value = value * 10 + (text[j].unicode() - '0');
                    ++digits;
                    ++j;
                }
            }
            // A "#" without digits is no code and falls through to the plain text.
            if (digits > 0) {
                flush();
                r += static_cast<char>(value);
                i = j;
                continue;
            }
        }
        plain += text[i++];
    }
    flush();
    return r;
}

QString BytesToHexDump(const char* buffer, int length)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString r;
    QByteArray chars;
    auto endLine = [&] {
        r += QLatin1Char(' ');
        r += AnsiToString(chars);
        r += QLatin1String("\r\n");
        chars.clear();
    };
    for (int i = 0; i < std::max(length, 0); ++i) {
        const auto b = static_cast<unsigned char>(buffer[i]);
        r += QLatin1Char(kHex[b >> 4]);
        r += QLatin1Char(kHex[b & 15]);
        r += QLatin1Char(' ');
        // Bytes below 25, among them tab, CR and LF, show as a point so that they do not break up
        // the line.
        chars += b < 25 ? '.' : static_cast<char>(b);
        if (chars.size() == 9)
            endLine();
    }
    if (!chars.isEmpty()) {
        // Each missing byte leaves three columns, two digits and a blank: after 7 bytes, 6 blanks
        // bring the text column into line.
        r += QString((9 - chars.size()) * 3, QLatin1Char(' '));
        endLine();
    }
    return r;
}

bool StrBeginsWith(const QString& prefix, const QString& text)
{
    return text.startsWith(prefix);
}

bool AnsiStrBeginsWith(const QByteArray& prefix, const QByteArray& text)
{
    return text.startsWith(prefix);
}

bool MatchByMode(const QString& text, const QString& pattern, int mode)
{
    // All modes compare case-sensitively; an unknown mode matches nothing.
    switch (mode) {
    case 0: return text == pattern;
    case 1: return text.startsWith(pattern);
    case 2: return text.contains(pattern);
    default: return false;
    }
}

namespace {
// Changes ASCII letters only, whatever the locale; other bytes have to be equal to match.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int posIn(const QByteArray& text, const char* buffer, int length, int start, bool caseless)
{
    const int t = static_cast<int>(text.size());
    // start counts from 0, while the result counts from 1 and from the beginning of the buffer,
    // with 0 for "not found": "ab" in "xxab" is at 3 whether start is 0 or 2. The last test also
    // covers a start past the end.
    if (!buffer || t == 0 || start < 0 || length - start < t)
        return 0;
    for (int i = start; i + t <= length; ++i) {
        int k = 0;
        while (k < t && (caseless ? asciiLower(buffer[i + k]) == asciiLower(text[k]) : buffer[i + k] == text[k]))
            ++k;
        if (k == t)
            return i + 1;
    }
    return 0;
}
} // namespace

int PosInBuf(const QByteArray& text, const char* buffer, int length, int start)
{
    return posIn(text, buffer, length, start, false);
}

int PosTextInBuf(const QByteArray& text, const char* buffer, int length, int start)
{
    return posIn(text, buffer, length, start, true);
}

bool SameTextBuf(const char* a, const char* b, int length)
{
    // Exactly length bytes are compared and a zero byte does not stop it, so both buffers must
    // hold that many. A length of 0 or less gives true.
    for (int i = 0; i < length; ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

QString CreateGuidHex()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString();
    // Id128 is the form without braces and hyphens: 32 hex digits.
    return id.toString(QUuid::Id128).toUpper();
}
