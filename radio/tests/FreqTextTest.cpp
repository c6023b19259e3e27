/*
 * Checks how a frequency in MHz becomes text and is read back, in the dotted, megahertz, kilohertz
 * and hertz formats. The table tests pass an explicit TFreqFormat and so do not depend on the
 * program's settings; the last test changes those settings, which the calls without a format use.
 * The two directions fail differently: a value that cannot be shown gives a fixed message, while
 * text without digits raises EConvertError. Showing rounds, so a value comes back unchanged only
 * if it fits the steps of its format.
 */
#include "Utils/core/Utils_String.h"
#include "radio/FreqText.h"
#include <QString>
#include <limits>
#include <gtest/gtest.h>

namespace {

// The default thousand separator is empty, which means no grouping.
TFreqFormat FtFormat(int32_t mult, int32_t digits, QChar decimal = QLatin1Char('.'), QString thousand = {})
{
    TFreqFormat f;
    f.Mult = mult;
    f.DigitPlace = digits;
    f.DecimalSeparator = decimal;
    f.ThousandSeparator = thousand;
    return f;
}

// Only the first character of Decimal is used, so it must not be empty; Thousand is taken whole
// and may be.
struct TFtShowCase {
    double Mhz;
    int32_t Mult, Digits;
    const char* Decimal;
    const char* Thousand;
    const char* Expected;
};

} // namespace

TEST(FreqText, ShowsEachFormat)
{
    // In the dotted format 14.2501 MHz is 1425010 steps of 10 Hz, cut into 14, 250 and 10. Below 1
    // kHz both leading groups are left out, so 500 Hz is ".50", while 500 kHz keeps its zero
    // megahertz: "0.500.00".
    const TFtShowCase cases[] = {
        // dotted: 10 Hz steps, literal full stops whatever the separators
        {14.2501, kFreqFormatDotted, 4, ",", " ", "14.250.10"},
        {14.2501, kFreqFormatDotted, 4, ".", ",", "14.250.10"},
        {0.0005, kFreqFormatDotted, 4, ".", ",", ".50"},
        {0.5, kFreqFormatDotted, 4, ".", ",", "0.500.00"},
        {0.0, kFreqFormatDotted, 4, ".", ",", ".00"},
        {1296.123456, kFreqFormatDotted, 4, ".", ",", "1296.123.46"},
        // halves of 10 Hz go to the even step
        {14.000025, kFreqFormatDotted, 4, ".", ",", "14.000.02"},
        {14.000035, kFreqFormatDotted, 4, ".", ",", "14.000.04"},
        // megahertz
        {14.2501, kFreqFormatMhz, 4, ".", ",", "14.2501"},
        {14.2501, kFreqFormatMhz, 4, ",", ".", "14,2501"},
        {14.2501, kFreqFormatMhz, 2, ".", ",", "14.25"},
        {3.573, kFreqFormatMhz, 0, ".", ",", "3.6"},
        {7.074, kFreqFormatMhz, 0, ".", ",", "7"},
        {1296.1, kFreqFormatMhz, 3, ".", ",", "1,296.100"},
        {1296.1, kFreqFormatMhz, 3, ".", "", "1296.100"},
        {10368.25, kFreqFormatMhz, 4, ",", " ", "10 368,2500"},
        // nine significant digits: the rest shown as zeros
        {24048.123456, kFreqFormatMhz, 4, ".", ",", "24,048.1235"},
        {123456.123456, kFreqFormatMhz, 4, ".", ",", "123,456.1230"},
        {99, kFreqFormatMhz, 9, ".", ",", "99.0000"},  // decimals kept to 0..4
        // kilohertz and hertz, grouped
        {14.2501, kFreqFormatKhz, 4, ".", ",", "14,250.1"},
        {14.2501, kFreqFormatKhz, 4, ",", ".", "14.250,1"},
        {0.1357, kFreqFormatKhz, 4, ".", ",", "135.7"},
        {14.2501, kFreqFormatHz, 4, ".", ",", "14,250,100"},
        {144.300125, kFreqFormatHz, 4, ",", "'", "144'300'125"},
        // an unknown unit counts as megahertz
        {14.2501, 7, 3, ".", ",", "14.250"},
    };
    for (const TFtShowCase& c : cases)
        EXPECT_EQ(FromFreqToVisibleStr(c.Mhz, FtFormat(c.Mult, c.Digits, QChar::fromLatin1(c.Decimal[0]),
                                                       QString::fromUtf8(c.Thousand))),
                  QString::fromUtf8(c.Expected))
            << c.Mhz << " mult " << c.Mult << " digits " << c.Digits;
}

TEST(FreqText, OutOfRangeNeverRaises)
{
    const QString big = QStringLiteral("Big digit... change freq format");
    EXPECT_EQ(FreqOutOfRangeText(), big);
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with every limit, so a plain "too large" comparison would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last row is below 1e9 but still does not fit: at nine significant digits 999999999.9
    // rounds up to 1000000000, which has ten digits.
    const struct {
        double Mhz;
        int32_t Mult;
    } cases[] = {
        {1e9, kFreqFormatMhz},      {1e9, kFreqFormatKhz},      {1e9, kFreqFormatHz},
        {1e15, kFreqFormatDotted},  {-1.0, kFreqFormatDotted},  {inf, kFreqFormatMhz},
        {nan, kFreqFormatDotted},   {nan, kFreqFormatKhz},      {999999999.9, kFreqFormatMhz},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromFreqToVisibleStr(c.Mhz, FtFormat(c.Mult, 4, '.', ",")), big) << c.Mhz << " " << c.Mult;
    // the largest values that still fit
    EXPECT_EQ(FromFreqToVisibleStr(999999999.0, FtFormat(kFreqFormatMhz, 4, '.', "")), "999999999.0000");
    // In hertz this is 15 digits; 1e9 MHz would need 16 and is refused above.
    EXPECT_EQ(FromFreqToVisibleStr(999999999.999, FtFormat(kFreqFormatHz, 0, '.', "")), "999999999999000");
}

TEST(FreqText, ReadsBackEachFormat)
{
    // Dotted text is read as a count of 10 Hz steps: "14.250.10" gives 1425010, thus 14.2501 MHz,
    // whatever the decimal separator. In the other formats the number is scaled by its unit, so
    // 14250.1 in kilohertz is 14.2501 MHz, and spaces and unit letters are skipped.
    const struct {
        const char* Text;
        int32_t Mult;
        const char* Decimal;
        double Mhz;
    } cases[] = {
        {"14.250.10", kFreqFormatDotted, ".", 14.2501},
        {"14.250.10", kFreqFormatDotted, ",", 14.2501},
        {"14.250.10", kFreqFormatDotted, "x", 14.2501},
        {".50", kFreqFormatDotted, ".", 0.0005},
        {"14.2501", kFreqFormatMhz, ".", 14.2501},
        {"14,2501 Mhz", kFreqFormatMhz, ",", 14.2501},
        {"1,296.100", kFreqFormatMhz, ".", 1296.1},
        {"1.296,100", kFreqFormatMhz, ",", 1296.1},
        {"14,250.1", kFreqFormatKhz, ".", 14.2501},
        {" 14 250,1 Khz", kFreqFormatKhz, ",", 14.2501},
        {"14,250,100", kFreqFormatHz, ".", 14.2501},
        // only the rightmost decimal separator stays
        {"1.2.3", kFreqFormatMhz, ".", 12.3},
    };
    for (const auto& c : cases) {
        // The thousand separator is a comma even in rows where the decimal one is too. "1.296,100"
        // still reads as 1296.1, because the decimal separator alone decides what is kept.
        const TFreqFormat f = FtFormat(c.Mult, 4, QChar::fromLatin1(c.Decimal[0]), ",");
        // 1e-9 MHz is 0.001 Hz, room for floating-point error but not for a wrong digit.
        EXPECT_NEAR(FromVisibleStrToFreq(QString::fromUtf8(c.Text), f), c.Mhz, 1e-9) << c.Text;
    }
    // a text shown reads back as the same frequency
    for (int32_t mult : {kFreqFormatMhz, kFreqFormatKhz, kFreqFormatHz, kFreqFormatDotted})
        for (const char* sep : {".", ","}) {
            const TFreqFormat f = FtFormat(mult, 4, QChar::fromLatin1(sep[0]), sep[0] == '.' ? "," : ".");
            // 7.0743 MHz is a whole number of 100 Hz, so none of the four formats rounds it; a
            // finer value would not survive the 10 Hz steps of the dotted one.
            EXPECT_NEAR(FromVisibleStrToFreq(FromFreqToVisibleStr(7.0743, f), f), 7.0743, 1e-9) << mult << sep;
        }
}

TEST(FreqText, UnreadableTextRaises)
{
    // None of these holds a digit. A separator alone is not read as zero.
    for (const char* text : {"", "Mhz", ",", " . "})
        EXPECT_THROW(FromVisibleStrToFreq(QString::fromUtf8(text), FtFormat(kFreqFormatMhz, 4, '.', ",")),
                     EConvertError)
            << text;
    EXPECT_THROW(FromVisibleStrToFreq(QStringLiteral(".."), FtFormat(kFreqFormatDotted, 4)), EConvertError);
    // a unit below 1 reads digits only and never divides by it
    EXPECT_DOUBLE_EQ(FromVisibleStrToFreq(QStringLiteral("7.074"), FtFormat(0, 4)), 7074.0);
}

TEST(FreqText, UnitCaptionAndProgramFormat)
{
    EXPECT_EQ(GetFreqMhzKhzHzStr(FtFormat(kFreqFormatMhz, 4)), "Mhz");
    EXPECT_EQ(GetFreqMhzKhzHzStr(FtFormat(kFreqFormatKhz, 4)), "Khz");
    EXPECT_EQ(GetFreqMhzKhzHzStr(FtFormat(kFreqFormatHz, 4)), "Hz");
    EXPECT_EQ(GetFreqMhzKhzHzStr(FtFormat(kFreqFormatDotted, 4)), "Mhz");

    // These settings are shared by the whole program, so they are saved here and put back at the
    // end. The checks between are EXPECT, which goes on after a failure; an ASSERT would return
    // early and leave the changed settings to later tests.
    const QChar oldDecimal = ProgramDecimalSeparator();
    const QString oldThousand = ProgramThousandSeparator();
    const TFreqFormat oldFormat = ProgramFreqFormat();
    SetProgramDecimalSeparator(QLatin1Char(','));
    SetProgramThousandSeparator(QStringLiteral("."));
    SetProgramFreqFormat(kFreqFormatKhz, 4);
    EXPECT_EQ(FromFreqToVisibleStr(14.2501), "14.250,1");
    // The same frequency given in whole hertz must show the same text as the value in MHz.
    EXPECT_EQ(FreqHzToVisibleStr(14250100), "14.250,1");
    EXPECT_EQ(GetFreqMhzKhzHzStr(), "Khz");
    EXPECT_NEAR(FromVisibleStrToFreq(QStringLiteral("14.250,1")), 14.2501, 1e-9);
    SetProgramFreqFormat(kFreqFormatDotted, 4);
    // whole hertz round exactly, halves to the even 10 Hz step
    EXPECT_EQ(FreqHzToVisibleStr(14250105), "14.250.10");
    // 14250115 Hz is 1425011.5 steps, and the even neighbour is 1425012. The line above has
    // 1425010.5 steps and goes down to 1425010.
    EXPECT_EQ(FreqHzToVisibleStr(14250115), "14.250.12");
    EXPECT_EQ(FreqHzToVisibleStr(14250106), "14.250.11");
    // Half a step goes to the even step 0.
    EXPECT_EQ(FreqHzToVisibleStr(5), ".00");
    SetProgramDecimalSeparator(oldDecimal);
    SetProgramThousandSeparator(oldThousand);
    SetProgramFreqFormat(oldFormat.Mult, oldFormat.DigitPlace);
}
