/*
 * Turns a frequency into display text and back for a chosen unit. Plain MHz, kHz and Hz texts
 * share one formatter that limits the significant digits; the dotted form is built from a whole
 * number of 10 Hz steps. Inside, an empty text means that the value does not fit, and the public
 * function replaces it with the out-of-range message. Reading back drops group marks and unit text
 * and divides by the unit. The overloads without a format build one from the shared settings on
 * each call.
 */
#include "FreqText.h"
#include "Utils/core/Utils_String.h"
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace {

// Two separate atomics: each is read whole, but a reader that overlaps SetProgramFreqFormat may
// see the new unit with the old decimals.
std::atomic<int32_t> gFreqMult{kFreqFormatMhz};
std::atomic<int32_t> gFreqDigitPlace{4};

// "." + three digits per thousand + "." + two digits: `tens` counts 10 Hz
// steps; below 1 kHz only the full stop and the two digits.
QString dottedText(uint64_t tens)
{
    // Filled from the end backwards. The largest uint64_t has 20 digits, which with two full stops
    // makes 22 characters.
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    auto put = [&p](uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            *--p = char('0' + v % 10);
            v /= 10;
        }
    };
    put(tens % 100, 2);
    *--p = '.';
    tens /= 100;
    if (tens != 0) {
        put(tens % 1000, 3);
        *--p = '.';
        tens /= 1000;
        // Runs at least once so that a digit stands before the first full stop: 5000 steps (50
        // kHz) give "0.050.00", and 1425010 steps give "14.250.10".
        do {
            *--p = char('0' + tens % 10);
            tens /= 10;
        } while (tens != 0);
    }
    return QString::fromLatin1(p, end - p);
}

// `value` with `decimals` decimals, rounded to no more than `precision`
// significant digits (the digits past them shown as zeros), the integer
// part in groups of three. Empty when the integer part alone has more
// digits than `precision`.
QString groupedText(double value, int decimals, int precision, const TFreqFormat& format)
{
    if (!std::isfinite(value))
        return {};
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return {};
    const char* digits = buf[0] == '-' ? buf + 1 : buf;
    const char* point = std::find(digits, static_cast<const char*>(r.ptr), '.');
    int intDigits = int(point - digits);
    // A lone leading zero is not a significant digit, so 0.5 keeps its full precision for the
    // decimals.
    if (intDigits == 1 && digits[0] == '0')
        intDigits = 0;
    if (intDigits > precision)
        return {};
    int padZeros = 0;
    // With 4 decimals and a precision of 9, 123456.7891 has 6 integer digits: 3 decimals are kept
    // and one zero is added, giving 123456.7890 before grouping. Formatting again from `value`
    // avoids rounding twice.
    if (intDigits + decimals > precision) {
        const int kept = precision - intDigits;
        padZeros = decimals - kept;
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, kept);
        digits = buf[0] == '-' ? buf + 1 : buf;
        point = std::find(digits, static_cast<const char*>(r.ptr), '.');
        // For example, 999999999.9 at precision 9 keeps no decimals and rounds to the ten-digit
        // 1000000000.
        if (point - digits > precision)  // the rounding carried into a new digit
            return {};
    }
    // Keeps a tiny negative value that rounds to zero from being shown as "-0.0000".
    bool allZero = true;
    for (const char* c = digits; c != r.ptr; ++c)
        if (*c >= '1' && *c <= '9')
            allZero = false;

    QString text;
    text.reserve(int(r.ptr - buf) + 8 + padZeros);
    if (buf[0] == '-' && !allZero)
        text += QLatin1Char('-');
    const int n = int(point - digits);
    for (int i = 0; i < n; ++i) {
        // A separator goes in wherever a multiple of three digits remains: 14250 is split after
        // "14".
        if (i > 0 && (n - i) % 3 == 0)
            text += format.ThousandSeparator;
        text += QLatin1Char(digits[i]);
    }
    if (decimals > 0) {
        text += format.DecimalSeparator;
        // With no decimals kept the buffer has no point, and all the decimals come from the
        // padding.
        if (point != r.ptr)
            text += QLatin1String(point + 1, r.ptr);
        for (int i = 0; i < padZeros; ++i)
            text += QLatin1Char('0');
    }
    return text;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

QString FreqOutOfRangeText()
{
    return QStringLiteral("Big digit... change freq format");
}

QString FromFreqToVisibleStr(double freqMhz, const TFreqFormat& format)
{
    QString text;
    switch (format.Mult) {
    case kFreqFormatKhz:
        text = groupedText(freqMhz * 1000.0, 1, 12, format);
        break;
    case kFreqFormatHz:
        text = groupedText(freqMhz * 1000000.0, 0, 15, format);
        break;
    case kFreqFormatDotted: {
        // The default rounding mode rounds halves to even.
        const double tens = std::nearbyint(freqMhz * 100000.0);
        // The upper bound is 2^64, as converting a larger double to uint64_t is undefined. NaN
        // fails both comparisons and leaves the text empty.
        if (tens >= 0.0 && tens < 18446744073709551616.0)
            text = dottedText(uint64_t(tens));
        break;
    }
    default: {
        int decimals = std::clamp(format.DigitPlace, 0, 4);
        // Below 4 MHz at least one decimal is shown, so 1.8 does not turn into 2.
        if (decimals == 0 && freqMhz < 4.0)
            decimals = 1;
        text = groupedText(freqMhz, decimals, 9, format);
        break;
    }
    }
    return text.isEmpty() ? FreqOutOfRangeText() : text;
}

double FromVisibleStrToFreq(const QString& text, const TFreqFormat& format)
{
    QString number;
    number.reserve(text.size());
    // In the dotted form the digits together count 10 Hz steps: "14.250.10" becomes 1425010, and
    // dividing by 100000 gives 14.2501.
    if (format.Mult < 1 || format.Mult == kFreqFormatDotted) {
        for (QChar c : text)
            if (isAsciiDigit(c))
                number += c;
    } else {
        // Scanning from the end: the digits and the rightmost decimal
        // separator stay; groups, unit text and blanks go.
        bool separatorTaken = false;
        // Going backwards makes the last separator the decimal one: with '.' as separator,
        // "1.234.5" reads as 1234.5.
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            const QChar c = text.at(i);
            if (isAsciiDigit(c)) {
                number.prepend(c);
            } else if (c == format.DecimalSeparator && !separatorTaken) {
                number.prepend(QLatin1Char('.'));
                separatorTaken = true;
            }
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);  // C locale: '.' is the point
    if (number.isEmpty() || !ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid frequency").arg(text));
    return value / (format.Mult >= 1 ? format.Mult : 1);
}

QString GetFreqMhzKhzHzStr(const TFreqFormat& format)
{
    if (format.Mult == kFreqFormatKhz)
        return QStringLiteral("Khz");
    if (format.Mult == kFreqFormatHz)
        return QStringLiteral("Hz");
    return QStringLiteral("Mhz");
}

TFreqFormat ProgramFreqFormat()
{
    TFreqFormat format;
    format.Mult = gFreqMult.load(std::memory_order_relaxed);
    format.DigitPlace = gFreqDigitPlace.load(std::memory_order_relaxed);
    format.DecimalSeparator = ProgramDecimalSeparator();
    format.ThousandSeparator = ProgramThousandSeparator();
    return format;
}

void SetProgramFreqFormat(int32_t mult, int32_t digitPlace)
{
    gFreqMult.store(mult, std::memory_order_relaxed);
    gFreqDigitPlace.store(digitPlace, std::memory_order_relaxed);
}

QString FromFreqToVisibleStr(double freqMhz)
{
    return FromFreqToVisibleStr(freqMhz, ProgramFreqFormat());
}

double FromVisibleStrToFreq(const QString& text)
{
    return FromVisibleStrToFreq(text, ProgramFreqFormat());
}

QString GetFreqMhzKhzHzStr()
{
    return GetFreqMhzKhzHzStr(ProgramFreqFormat());
}

QString FreqHzToVisibleStr(uint64_t freqHz)
{
    // One copy of the format serves both the test and the formatting, so a change in between
    // cannot mix two units.
    const TFreqFormat format = ProgramFreqFormat();
    if (format.Mult != kFreqFormatDotted)
        return FromFreqToVisibleStr(double(freqHz) / 1000000.0, format);
    // Whole hertz: 10 Hz steps rounded exactly, halves to even.
    uint64_t tens = freqHz / 10;
    // 14250105 Hz leaves 5 over the even 1425010 and stays at "14.250.10"; 14250115 leaves 5 over
    // the odd 1425011 and goes up to "14.250.12".
    const uint64_t rest = freqHz % 10;
    if (rest > 5 || (rest == 5 && (tens & 1) != 0))
        ++tens;
    return dottedText(tens);
}
