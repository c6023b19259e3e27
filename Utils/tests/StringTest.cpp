/*
 * Checks the text helpers by feeding them literal input and comparing the result with a literal
 * expectation, mostly through small tables of cases walked in a loop. Output parameters are often
 * loaded with an unlikely value first, so that a case can tell whether the helper wrote to them or
 * left them alone. The month names are state shared by the whole program: the tests that read or
 * write them as text put English ones in place for their own duration and restore the others
 * afterwards. The remaining tests depend on no order among themselves, but within a test some
 * variables carry on from one call to the next.
 */
#include "Utils/core/Utils_String.h"
#include <QDate>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include <cfloat>

namespace {
// Literals are read as UTF-8, which the accented and typographic characters below need. An empty
// literal equals QString() in a comparison, so the expectations do not tell a null string from an
// empty one.
QString Q(const char* s)
{
    return QString::fromUtf8(s);
}

// English month names for the duration of a test; the previous ones after.
class EnglishMonths {
public:
    // The names in force are copied before they are replaced; the other way round the destructor
    // would restore the English ones. Months count from 1, the lists from 0.
    EnglishMonths()
    {
        for (int m = 1; m <= 12; ++m) {
            FShort << ShortMonthName(m);
            FLong << LongMonthName(m);
        }
        SetMonthNames({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                      {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                       "November", "December"});
    }
    // Runs on each way out of the test, also when an ASSERT leaves it early, so the tests after it
    // find the names they had.
    ~EnglishMonths() { SetMonthNames(FShort, FLong); }

private:
    QStringList FShort, FLong;
};
} // namespace

TEST(StringDates, DateToStrByMask)
{
    // Must stand before the first conversion: "mmm" and "MMMM" take their text from the month
    // names of the program.
    EnglishMonths months;
    const TDateTime d = EncodeDate(1905, 3, 7);
    EXPECT_EQ(DateToStrByMask(Q("dd-mmm-yyyy"), d), Q("07-Mar-1905"));
    EXPECT_EQ(DateToStrByMask(Q("YYMMDD"), EncodeDate(2024, 11, 30)), Q("241130"));
    EXPECT_EQ(DateToStrByMask(Q("DD MMMM YYYY"), EncodeDate(2024, 5, 1)), Q("01 May 2024"));
    // Day numbers 0 and 1 stand for "no date" and give an empty text instead of a day near the
    // start of the calendar.
    EXPECT_EQ(DateToStrByMask(Q("DD.MM.YYYY"), 1.0), QString());
    EXPECT_EQ(DateToStrByMask(Q("DD.MM.YYYY"), 0.0), QString());
    // In a time mask MM is the minutes: the result has 05 from 23:05:09, not the 01 of January.
    EXPECT_EQ(TimeToStrByMask(Q("HH:MM:SS"), EncodeDate(2024, 1, 1) + EncodeTime(23, 5, 9, 0)), Q("23:05:09"));
}

TEST(StringDates, StrToDateByMaskTwoDigitYearPivot)
{
    EnglishMonths months;
    // Current year 2026: "26" stays in this century, "27" goes back one.
    EXPECT_EQ(StrToDateByMask(Q("26"), Q("YY"), false, 2026), EncodeDate(2026, 12, 31));
    // With 2026 as the current year the two digits cover 1927 to 2026: 00 to 26 fall in this
    // century, 27 to 99 in the last. With only a year in the mask and periodStart false, the
    // result is the last day of that year.
    EXPECT_EQ(StrToDateByMask(Q("00"), Q("YY"), false, 2026), EncodeDate(2000, 12, 31));
    EXPECT_EQ(StrToDateByMask(Q("27"), Q("YY"), false, 2026), EncodeDate(1927, 12, 31));
    // periodStart true gives the first day of the year instead, and the mask letters may be lower
    // case.
    EXPECT_EQ(StrToDateByMask(Q("99"), Q("yy"), true, 2026), EncodeDate(1999, 1, 1));
    // Without an explicit year, the current one (the test must hold any year).
    const int thisYear = QDate::currentDate().year();
    // The fixed width keeps the leading zero: in 2105 the remainder 5 must become "05" to fill
    // both places of the mask.
    EXPECT_EQ(StrToDateByMask(IntToStrFixedWidth(thisYear % 100, 2), Q("YY"), false), EncodeDate(thisYear, 12, 31));

    // y, m and d are the date expected. periodStart decides whether parts that the mask lacks
    // become the first or the last of their period.
    struct Case {
        const char* text;
        const char* pattern;
        bool periodStart;
        int y, m, d;
    };
    // A day past the end of its month is pulled back, so 31.04 becomes 30 April, and a blank may
    // stand for a leading zero. September is five characters longer than MMMM, so the year is read
    // at offset 12 instead of 7; May is one shorter and moves it back by one. The single D sets no
    // day: "7 September" gives the 1st.
    const Case cases[] = {
        {"15-mar-2024", "DD-MMM-YYYY", true, 2024, 3, 15},
        {"2024/02", "YYYY/MM", false, 2024, 2, 29},  // last day of a short month
        {"2023/02", "YYYY/MM", false, 2023, 2, 28},
        {"2023/02", "YYYY/MM", true, 2023, 2, 1},
        {"31.04.2024", "DD.MM.YYYY", true, 2024, 4, 30},
        {" 5. 6.2024", "DD.MM.YYYY", true, 2024, 6, 5},
        {"2024", "YYYY", false, 2024, 12, 31},
        {"7 September 2024", "D MMMM YYYY", true, 2024, 9, 1},  // long name: later fields move
        {"01 May 2024", "DD MMMM YYYY", true, 2024, 5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToDateByMask(Q(c.text), Q(c.pattern), c.periodStart, 2026), EncodeDate(c.y, c.m, c.d)) << c.text;

    EXPECT_EQ(StrToDateByMask(Q("15.03"), Q("DD.MM"), true), 0.0);  // no year
    // Unlike a day that is merely too large for its month, a month of 13, a day of 00, letters in
    // a number or an unknown month name raise an exception. Callers have to expect it for text
    // typed by a user.
    EXPECT_THROW(StrToDateByMask(Q("15.13.2024"), Q("DD.MM.YYYY"), true), EConvertError);
    EXPECT_THROW(StrToDateByMask(Q("15.xx.2024"), Q("DD.MM.YYYY"), true), EConvertError);
    EXPECT_THROW(StrToDateByMask(Q("15-Foo-2024"), Q("DD-MMM-YYYY"), true), EConvertError);
    EXPECT_THROW(StrToDateByMask(Q("2024"), Q("DD.MM.YYYY"), true), EConvertError);  // fields outside the text
    EXPECT_THROW(StrToDateByMask(Q("00.05.2024"), Q("DD.MM.YYYY"), true), EConvertError);

    // The time reader does not throw. Hours out of range and letters give 0.0, which is also
    // midnight, so the result alone does not show that the text was bad.
    EXPECT_DOUBLE_EQ(StrToTimeByMask(Q("1234"), Q("HHMM")), EncodeTime(12, 34, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTimeByMask(Q("12:34:56"), Q("HH:MM:SS")), EncodeTime(12, 34, 56, 0));
    EXPECT_DOUBLE_EQ(StrToTimeByMask(Q("25:00"), Q("HH:MM")), 0.0);
    EXPECT_DOUBLE_EQ(StrToTimeByMask(Q("ab:00"), Q("HH:MM")), 0.0);
    // The separator depends on the system's settings, so only the hour 15 and the absence of an
    // afternoon mark are checked.
    EXPECT_FALSE(TimeToStr24System(EncodeTime(15, 4, 0, 0)).contains(Q("PM"), Qt::CaseInsensitive));
    EXPECT_TRUE(TimeToStr24System(EncodeTime(15, 4, 0, 0)).contains(Q("15")));
}

TEST(StringHotKeys, TextAndKey)
{
    struct Case {
        const char* text;
        uint16_t key;
        TShiftState shift;
    };
    // Key names are found in any case, modifiers only in capitals. A single character stands for
    // its own code with its case kept, so 'x' is not turned into 'X'. An unknown key gives 0 and
    // clears the modifiers too.
    const Case cases[] = {
        {"CTRL+A", 'A', TShiftStateItem::ssCtrl},
        {"ALT+x", 'x', TShiftStateItem::ssAlt},
        {"CTRL+ALT+PageUp", 33, TShiftStateItem::ssCtrl | TShiftStateItem::ssAlt},
        {"SPACE", 32, {}},
        {"numpad7", 103, {}},
        {"NUMPAD/", 111, {}},
        {"ALT+NUMPAD.", 110, TShiftStateItem::ssAlt},
        {"F13", 0, {}},
        {"ctrl+A", 0, {}},  // modifiers only in upper case
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        // Neither start value is a result in the table. A reader that returned early on "F13"
        // without setting its outputs would leave 999 and ssShift and fail here.
        uint16_t key = 999;
        TShiftState shift = TShiftStateItem::ssShift;
        TextToHotKey(Q(c.text), key, shift);
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(shift, c.shift) << c.text;
    }
    // The way back knows only keys that have a name and writes it in capitals. A letter gives an
    // empty text, and so does 108, although its neighbour 109 has a name.
    EXPECT_EQ(HotKeyToText(34), Q("PAGEDOWN"));
    EXPECT_EQ(HotKeyToText(109), Q("NUMPAD-"));
    EXPECT_EQ(HotKeyToText('A'), QString());
    EXPECT_EQ(HotKeyToText(108), QString());
}

TEST(StringTags, ElementValues)
{
    // The sample has a tag whose name begins with another's, an attribute, a closing tag in
    // different case and a repeated element, each of which a simple text search would get wrong.
    const QString xml = Q("<Session><Key>abc</Key><Callsign><call>W1AW</call><name a=\"1\">Hiram &amp; co</NAME>"
                          "<call>K1A</call></Callsign></Session>");
    QString value;
    EXPECT_TRUE(GetTagValue(xml, Q("call"), false, value));
    EXPECT_EQ(value, Q("W1AW"));  // <Callsign> begins with "call" and is passed over
    // The third argument turns entity decoding on: "&amp;" comes back as "&" here and unchanged in
    // the next call.
    EXPECT_TRUE(GetTagValue(xml, Q("Name"), true, value));
    EXPECT_EQ(value, Q("Hiram & co"));
    EXPECT_TRUE(GetTagValue(xml, Q("name"), false, value));
    EXPECT_EQ(value, Q("Hiram &amp; co"));
    // A miss must also empty the value, which still holds the name found just before.
    EXPECT_FALSE(GetTagValue(xml, Q("qth"), false, value));
    EXPECT_TRUE(value.isEmpty());

    // After the call pos stands right behind "</Key>", so the ten characters from there are the
    // next opening tag.
    int pos = 0;
    EXPECT_TRUE(GetTagValueEx(xml, Q("key"), value, pos, false));
    EXPECT_EQ(xml.mid(pos, 10), Q("<Callsign>"));

    QStringList all;
    GetTagValues(xml, Q("call"), all, false);
    EXPECT_EQ(all, QStringList({"W1AW", "K1A"}));
    // A closing tag without its ">" yields no value, and the list is emptied first: it held two
    // entries from the call before.
    GetTagValues(Q("<a>1</a"), Q("a"), all, false);
    EXPECT_TRUE(all.isEmpty());

    // Tags have to go before entities are decoded. In the other order "&lt;150&gt;" would become
    // "<150>" and be removed as a tag.
    EXPECT_EQ(StripHtmlTags(Q("<p>Solar <b>flux</b> &lt;150&gt;&#33;&#x41;</p>")), Q("Solar flux <150>!A"));
    // A "<" followed by a blank opens no tag and stays in the text.
    EXPECT_EQ(StripHtmlTags(Q("<b>SFI</b> < 100")), Q("SFI < 100"));
    EXPECT_EQ(DecodeHtmlEntities(Q("a &unknown; b & c &#0; &#xD800;")), Q("a &unknown; b & c &#0; &#xD800;"));
}

TEST(StringTags, EntityCases)
{
    struct Case {
        const char* text;
        const char* decoded;
    };
    // What is not a complete, known entity comes back as it was. 1114111 is 0x10FFFF, the last
    // Unicode code point, so the number after it stays text. Names are matched in exact case,
    // while the x of a hexadecimal number may be either.
    const Case cases[] = {
        {"", ""},
        {"&", "&"},
        {"a&", "a&"},
        {"&;", "&;"},
        {"&amp", "&amp"},  // no ";": text
        {"&amp;", "&"},
        {"&amp;amp;", "&amp;"},  // each entity once
        {"&&amp;", "&&"},
        {"&amp &lt;", "&amp <"},  // the ";" of the next entity ends no name here
        {"&AMP;", "&AMP;"},
        {"&lt;&gt;&quot;&apos;&nbsp;&copy;&reg;&deg;", "<>\"'\u00A0\u00A9\u00AE\u00B0"},
        {"&laquo;&raquo;&middot;&ndash;&mdash;&hellip;&euro;", "\u00AB\u00BB\u00B7\u2013\u2014\u2026\u20AC"},
        {"&#65;&#x42;&#X43;&#x1F600;", "ABC\U0001F600"},
        {"&#1114111;", "\U0010FFFF"},
        {"&#1114112;", "&#1114112;"},
        {"&#;&#x;&#x-41;", "&#;&#x;&#x-41;"},
        // The longest name taken is 11 characters: "&" + 11 + ";".
        {"&#x000000041;", "A"},
        {"&#x0000000041;", "&#x0000000041;"},
        {"&#0000000065;", "A"},
        {"&#00000000065;", "&#00000000065;"},
        {"x&#0000000000;y", "x&#0000000000;y"},
        {"&&&&&&&&&&&&&amp;", "&&&&&&&&&&&&&"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHtmlEntities(Q(c.text)), Q(c.decoded)) << c.text;

    // A datagram-sized run of "&", with and without an entity at its end.
    const QString run(65536, QLatin1Char('&'));
    // Each "&" may begin an entity. A search for ";" to the end of the text from each of them
    // would take about 65536 * 65536 / 2, some 2.1 billion steps; a name of at most 11 characters
    // allows it to stop early.
    EXPECT_EQ(DecodeHtmlEntities(run), run);
    EXPECT_EQ(DecodeHtmlEntities(run + Q(";")), run + Q(";"));
    // Only the last "&" belongs to "lt;", so 65535 of them remain in front of the "<".
    EXPECT_EQ(DecodeHtmlEntities(run + Q("lt;")), run.left(65535) + Q("<"));
}

TEST(StringNumbers, Conversions)
{
    // This reader takes the number at the start and ignores what follows a blank, as in "14.025
    // MHz". Two different separators make the text ambiguous, and the default is returned.
    EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(Q("14,025"), -1), 14.025);
    EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(Q("14.025 MHz"), -1), 14.025);
    EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(Q("-3.5"), -1), -3.5);
    EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(Q("1.234,5"), -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(Q(""), 7), 7);

    // The Try variant is strict: digits with at most one separator and nothing else, so signs,
    // exponents and blanks are refused. "7." passes, but "." has no digit.
    double v = 0;
    EXPECT_TRUE(TryStrToFloatAnySeparator(Q("7,5"), v));
    EXPECT_DOUBLE_EQ(v, 7.5);
    EXPECT_TRUE(TryStrToFloatAnySeparator(Q("7."), v));
    EXPECT_DOUBLE_EQ(v, 7.0);
    for (const char* bad : {"", ".", "1.2.3", "1,2.3", "-1", "1e5", " 1", "1 "})
        EXPECT_FALSE(TryStrToFloatAnySeparator(Q(bad), v)) << bad;

    EXPECT_EQ(FloatToStrWithSeparator(14.025, '.'), Q("14.025"));
    // The sum is 0.30000000000000004 as a double; the text is rounded to fewer digits than that,
    // which hides the error.
    EXPECT_EQ(FloatToStrWithSeparator(0.1 + 0.2, ','), Q("0,3"));
    EXPECT_EQ(FloatToStrWithSeparator(14025, '.'), Q("14025"));
    EXPECT_EQ(FloatToStrWithSeparator(1e20, '.'), Q("100000000000000000000"));
    EXPECT_EQ(FloatToStrWithSeparator(-1.5e-5, '.'), Q("-0.000015"));
    // What it writes the any-separator reader reads back.
    for (double v : {1e20, -1.5e-5, 1.25e-7, 14.074, 7.0})
        EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(FloatToStrWithSeparator(v, ','), 0), v) << v;
    // Numbers whose rounding to the digits asked for is past the largest
    // double (a table's float field holds any bits): written in full, not
    // as "inf" (fuzz/corpus/ZrTable/float-rounds-past-largest-double.zr).
    for (double v : {DBL_MAX, -DBL_MAX, 1.7976931348623e308}) {
        const QString text = FloatToStrWithSeparator(v, '.');
        // The largest doubles are near 1.8e308 and have 309 digits before the point; a minus sign
        // makes it 310.
        EXPECT_EQ(text.size(), v < 0 ? 310 : 309) << text.toStdString();
        EXPECT_EQ(text.toDouble(), v) << text.toStdString();
    }

    // Characters other than digits are skipped, and a minus counts only in first place: "-12a3" is
    // -123, "a-12" is 12. A number too large for the result gives 0, not a wrapped value.
    EXPECT_EQ(StrToIntDigitsOnly(Q("-12a3")), -123);
    EXPECT_EQ(StrToIntDigitsOnly(Q("a-12")), 12);
    EXPECT_EQ(StrToIntDigitsOnly(Q("-")), 0);
    EXPECT_EQ(StrToIntDigitsOnly(Q("")), 0);
    EXPECT_EQ(StrToIntDigitsOnly(Q("99999999999")), 0);

    // The whole text must be a number here. A leading blank is allowed, a trailing one is not; "$"
    // and "0x" announce hexadecimal, so $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(StrToIntDefSafe(Q("42"), -1), 42);
    EXPECT_EQ(StrToIntDefSafe(Q(" -42"), -1), -42);
    EXPECT_EQ(StrToIntDefSafe(Q("$1F"), -1), 31);
    EXPECT_EQ(StrToIntDefSafe(Q("0x10"), -1), 16);
    EXPECT_EQ(StrToIntDefSafe(Q("-2147483648"), -1), INT32_MIN);
    for (const char* bad : {"", "-", "4 2", "42 ", "2147483648", "1.0", "$"})
        EXPECT_EQ(StrToIntDefSafe(Q(bad), -7), -7) << bad;
    EXPECT_EQ(StrToInt64DefSafe(Q("9000000000"), 0), 9000000000LL);
    EXPECT_TRUE(IsIntegerStr(Q("-5")));
    EXPECT_FALSE(IsIntegerStr(Q("5x")));

    // The width counts digits without the sign, so -5 becomes four characters. Zero padding leaves
    // a longer number whole, whereas the fixed width keeps its first digits: 12345 gives "123".
    EXPECT_EQ(IntToStrZeroPad(7, 3), Q("007"));
    EXPECT_EQ(IntToStrZeroPad(12345, 3), Q("12345"));
    EXPECT_EQ(IntToStrZeroPad(-5, 3), Q("-005"));
    EXPECT_EQ(IntToStrFixedWidth(12345, 3), Q("123"));
    EXPECT_EQ(IntToStrFixedWidth(5, 3), Q("005"));
    // The arguments are unsigned, so a plain difference would wrap when the first is the smaller:
    // 14025000 - 14026500 has to give 1500.
    EXPECT_EQ(FreqDistance(14025000, 14026500), 1500u);
    EXPECT_EQ(FreqDistance(UINT64_MAX, 0), UINT64_MAX);
}

// Numbers from outside that must become whole numbers: what fits is
// truncated toward zero, what does not is refused (no wrapped value).
TEST(StringNumbers, FloatToIntegerInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        bool fits;
        int64_t whole;
    };
    // -2^63 is exact as a double and fits. INT64_MAX is not: converted to double it becomes 2^63,
    // so a check written as value <= INT64_MAX would let 2^63 through and the conversion would be
    // undefined.
    const Case cases[] = {{0, true, 0},
                          {-0.9, true, 0},
                          {2.9, true, 2},
                          {-2.9, true, -2},
                          {-0x1p63, true, INT64_MIN},
                          {0x1p63 - 1024, true, INT64_MAX - 1023},  // the last double below 2^63
                          {0x1p63, false, 0},
                          {-0x1p63 - 2048, false, 0},
                          {1e300, false, 0},
                          {-1e308, false, 0},
                          {inf, false, 0},
                          {-inf, false, 0},
                          {std::nan(""), false, 0}};
    for (const Case& c : cases) {
        // A refused value must leave the variable untouched, hence the 77.
        int64_t v = 77;
        EXPECT_EQ(TryFloatToInt64(c.value, v), c.fits) << c.value;
        EXPECT_EQ(v, c.fits ? c.whole : 77) << c.value;
    }
    int64_t v = 0;
    // The limits apply after truncation: 1048576.5 becomes 1048576 and is accepted, 0.5 becomes 0
    // and falls below 1.
    EXPECT_TRUE(TryFloatToInt64(1048576.5, v, 1, 1048576));
    EXPECT_EQ(v, 1048576);
    EXPECT_FALSE(TryFloatToInt64(1048577, v, 1, 1048576));
    EXPECT_FALSE(TryFloatToInt64(0.5, v, 1, 1048576));

    int32_t i = 5;
    EXPECT_TRUE(TryFloatToInt(-2147483648.0, i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(TryFloatToInt(2147483647.9, i));
    EXPECT_EQ(i, INT32_MAX);
    for (double bad : {2147483648.0, -2147483649.0, 1e20, inf, std::nan("")})
        EXPECT_FALSE(TryFloatToInt(bad, i)) << bad;
    // Still the value of the last success; none of the refusals wrote to it.
    EXPECT_EQ(i, INT32_MAX);
    EXPECT_FALSE(TryFloatToInt(91, i, -90, 90));
}

TEST(StringFill, PaddingCaseAndQuotes)
{
    EXPECT_EQ(PadLeftSpaces(Q("ab"), 4), Q("  ab"));
    EXPECT_EQ(PadRightSpaces(Q("ab"), 4), Q("ab  "));
    EXPECT_EQ(PadRightSpaces(Q("abcdef"), 4), Q("abcdef"));
    // Three blanks cannot be shared evenly, and the odd one goes to the left.
    EXPECT_EQ(PadCenterSpaces(Q("ab"), 5), Q("  ab "));
    EXPECT_EQ(PadCenterSpaces(Q("ab"), 4), Q(" ab "));
    // Columns count from 1 and the text is overwritten, not pushed aside. A column past the end is
    // reached with blanks, and column 0 is taken as 1.
    EXPECT_EQ(PutStrAtColumn(Q("abc"), Q("XY"), 2), Q("aXY"));
    EXPECT_EQ(PutStrAtColumn(Q("ab"), Q("XY"), 5), Q("ab  XY"));
    EXPECT_EQ(PutStrAtColumn(Q("abcdef"), Q("XY"), 0), Q("XYcdef"));
    EXPECT_EQ(CapitalizeFirstLetter(Q("élan")), Q("Élan"));
    EXPECT_EQ(CapitalizeWords(Q("new york,usa.ok")), Q("New York,Usa.Ok"));
    EXPECT_EQ(KeepWordChars(Q("a-b_9 À!")), Q("ab_9À"));
    // Both layers of surrounding quotes go; a quote inside the text stays.
    EXPECT_EQ(RemoveQuotes(Q("\"'abc'\"")), Q("abc"));
    EXPECT_EQ(RemoveQuotes(Q("a\"b")), Q("a\"b"));
    EXPECT_EQ(QuoteIfHasSpace(Q("C:/My Files")), Q("\"C:/My Files\""));
    EXPECT_EQ(QuoteIfHasSpace(Q("plain")), Q("plain"));
}

TEST(StringLists, WordsLinesAndBuffers)
{
    QStringList parts;
    SplitByChar(Q("a;;b;"), ';', false, parts);
    EXPECT_EQ(parts, QStringList({"a", "", "b", ""}));
    // The list still holds four entries from the call before, so this also shows that it is
    // replaced.
    SplitByChar(Q("a;;b;"), ';', true, parts);
    EXPECT_EQ(parts, QStringList({"a", "b"}));

    QString text = Q("one\r\ntwo\rthree\n\nlast");
    int cursor = 0;
    bool lf = false;
    QString line;
    // cursor carries the position from call to call. lf tells how the line just read ended: true
    // for CR LF, false for the lone CR after "two".
    ASSERT_TRUE(ReadTextLine(text, cursor, lf, line));
    EXPECT_EQ(line, Q("one"));
    EXPECT_TRUE(lf);
    ASSERT_TRUE(ReadTextLine(text, cursor, lf, line));
    EXPECT_EQ(line, Q("two"));
    EXPECT_FALSE(lf);
    int count = 0;
    SplitLinesToArray(text, lf, count, parts);
    EXPECT_EQ(parts, QStringList({"one", "two", "three", "", "last"}));
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(lf);
    SplitLinesToArray(Q("a\rb"), lf, count, parts);
    EXPECT_FALSE(lf);
    EXPECT_EQ(count, 2);

    EXPECT_EQ(StringsToQuotedList({"DL", "O'Neil"}), Q("'DL','O''Neil'"));
    EXPECT_EQ(StringsToQuotedList({}), QString());

    const QString words = Q("  CQ  DX,TEST ");
    // A run of separators counts as one, so empty words do not arise. Words and positions count
    // from 1: "DX" starts at the seventh character, and 0 means there is no such word.
    EXPECT_EQ(CountWords(words, Q(" ,")), 3);
    EXPECT_EQ(WordPosition(2, words, Q(" ,")), 7);
    EXPECT_EQ(WordPosition(4, words, Q(" ,")), 0);
    EXPECT_EQ(ExtractWord(3, words, Q(" ,")), Q("TEST"));
    EXPECT_EQ(ExtractWord(0, words, Q(" ,")), QString());

    // Here each separator ends a token, so ";;" gives an empty one. The return value is what tells
    // an empty token from the end of the text.
    int pos = 0;
    QString token;
    ASSERT_TRUE(ExtractDelimited(Q("a,b;;c"), pos, Q(",;"), token));
    EXPECT_EQ(token, Q("a"));
    ASSERT_TRUE(ExtractDelimited(Q("a,b;;c"), pos, Q(",;"), token));
    EXPECT_EQ(token, Q("b"));
    ASSERT_TRUE(ExtractDelimited(Q("a,b;;c"), pos, Q(",;"), token));
    EXPECT_EQ(token, QString());
    ASSERT_TRUE(ExtractDelimited(Q("a,b;;c"), pos, Q(",;"), token));
    EXPECT_EQ(token, Q("c"));
    EXPECT_FALSE(ExtractDelimited(Q("a,b;;c"), pos, Q(",;"), token));

    // Blanks and line breaks of the input are dropped before the letters are regrouped. A blank
    // follows each group except the last, also in front of a line break.
    EXPECT_EQ(FormatInGroups(Q("ABCD EF\r\nGHIJ"), 2, 2), Q("AB CD \r\nEF GH \r\nIJ"));
    EXPECT_EQ(FormatInGroups(Q("ABCD"), 2, 2), Q("AB CD"));

    // "#300" gives byte 30 (0x1E) and a plain "0", and an incomplete code stays text. The expected
    // literal is split in two because C++ would otherwise read \x1E0 as one escape.
    EXPECT_EQ(StrWithCharCodesToBytes(Q("A#13#10#$1B#$fz#300#")), QByteArray("A\r\n\x1B#$fz\x1E" "0#"));

    const char bytes[] = {'K', 'a', 'v', 'r', 'o', 1, 2, 3, 4, 'x'};
    // A row holds nine bytes. The short row is filled with 26 blanks after "78", so that its text
    // column stands under the one above.
    EXPECT_EQ(BytesToHexDump(bytes, 10), Q("4B 61 76 72 6F 01 02 03 04  Kavro....\r\n"
                                           "78                          x\r\n"));

    // The beginning comes first and the text second, the reverse of MatchByMode below, whose modes
    // are 0 for equal, 1 for begins with and 2 for contains.
    EXPECT_TRUE(StrBeginsWith(Q("DX"), Q("DX de")));
    EXPECT_FALSE(StrBeginsWith(Q("dx"), Q("DX de")));
    EXPECT_TRUE(AnsiStrBeginsWith("DX", "DX de"));
    EXPECT_TRUE(MatchByMode(Q("DL1ABC"), Q("DL1ABC"), 0));
    EXPECT_FALSE(MatchByMode(Q("DL1ABC"), Q("DL1"), 0));
    EXPECT_TRUE(MatchByMode(Q("DL1ABC"), Q("DL1"), 1));
    EXPECT_TRUE(MatchByMode(Q("DL1ABC"), Q("1AB"), 2));
    EXPECT_FALSE(MatchByMode(Q("DL1ABC"), Q("1AB"), 1));

    const QByteArray buf("xxDX de DX DE");
    // The start is an offset from 0, the result a position from 1, and 0 means not found. Starting
    // at offset 3 skips the first "DX", which begins at offset 2, and finds the one at position 9.
    EXPECT_EQ(PosInBuf("DX", buf.constData(), buf.size(), 0), 3);
    EXPECT_EQ(PosInBuf("DX", buf.constData(), buf.size(), 3), 9);
    EXPECT_EQ(PosInBuf("DE", buf.constData(), buf.size(), 0), 12);
    EXPECT_EQ(PosTextInBuf("de", buf.constData(), buf.size(), 6), 12);
    EXPECT_EQ(PosInBuf("DE", buf.constData(), 12, 0), 0);  // the length bounds the search
    EXPECT_EQ(PosInBuf("DX", buf.constData(), buf.size(), 100), 0);
    EXPECT_EQ(PosInBuf("DX", buf.constData(), buf.size(), -1), 0);
    EXPECT_TRUE(SameTextBuf("DX de", "dx DE", 5));
    EXPECT_FALSE(SameTextBuf("DX de", "dx DF", 5));

    const QString guid = CreateGuidHex();
    EXPECT_EQ(guid.size(), 32);
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_NE(guid, CreateGuidHex());
}
