/*
 * Exercises ScanStringZr, which matches a text against a mask and returns how many characters it
 * took, or 0 when there is no match. Mask items hand what they matched to a list of pointers, one
 * slot after another, and the type of the slot takes part in the conversion. Flags let a match
 * stop early, let the text end before the mask, store what stars skipped, or silence conversion
 * errors. Those errors otherwise land in a list of recorded messages shared by the tests, so a
 * test that inspects the list clears it first.
 */
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/tests/support/TestSupport.h"
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <iterator>
#include <random>

namespace {
QString Q(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

TEST(ScanString, ClusterSpotLine)
{
    const QString line = Q("DX de W3LPL:     14025.0  DL1ABC       CQ                           1234Z");
    QString spotter, dx, comment;
    double freq = 0;
    int32_t hh = -1, mm = -1;
    // %s runs to the colon, %p skips blanks, %f takes 14025.0 and %w the call. With ssfStoreStars
    // the first star fills the comment slot, blanks included; the last star finds no slot left and
    // is matched without being stored.
    int r = ScanStringZr(line, Q("DX de %s:%p%f%p%w*%2d%2dZ*"), {&spotter, &freq, &dx, &comment, &hh, &mm}, '.', ssfStoreStars);
    EXPECT_EQ(r, line.size());
    EXPECT_EQ(spotter, Q("W3LPL"));
    EXPECT_DOUBLE_EQ(freq, 14025.0);
    EXPECT_EQ(dx, Q("DL1ABC"));
    EXPECT_EQ(comment, Q("       CQ                           "));
    EXPECT_EQ(hh, 12);
    EXPECT_EQ(mm, 34);

    // A locator after the time goes to the final "*"; digits inside the
    // comment do not end it early.
    const QString withLoc = Q("DX de OH2BH-#:   7005.5  JA1XYZ       599 TNX 1999  0507Z KP20");
    // Stopping at 1999 would give 19 and 99 but then a blank where Z is due, so the star has to
    // extend as far as 0507Z.
    r = ScanStringZr(withLoc, Q("DX de %s:%p%f%p%w*%2d%2dZ*"), {&spotter, &freq, &dx, &comment, &hh, &mm}, '.', ssfStoreStars);
    EXPECT_EQ(r, withLoc.size());
    EXPECT_EQ(spotter, Q("OH2BH-#"));
    EXPECT_DOUBLE_EQ(freq, 7005.5);
    EXPECT_EQ(comment.trimmed(), Q("599 TNX 1999"));
    EXPECT_EQ(hh, 5);
    EXPECT_EQ(mm, 7);

    // Not a spot line: nothing is written.
    QString untouched = Q("keep");
    // %s can already take W3LPL here and only %f fails, so the slots must be written after the
    // whole mask has matched, not item by item.
    EXPECT_EQ(ScanStringZr(Q("DX de W3LPL: no frequency here"), Q("DX de %s:%p%f%p%w*%2d%2dZ*"), {&untouched}, '.', ssfStoreStars), 0);
    EXPECT_EQ(untouched, Q("keep"));
}

TEST(ScanString, CompiledMaskScansAsItsText)
{
    const TCompiledScanMask mask(Q("DX de %s:%p%f%p%w*%2d%2dZ*"));
    ASSERT_TRUE(mask.Valid);
    // The second text has a broken time, 12x4Z, and does not match. Equal results and untouched
    // variables therefore cover failure as well as success.
    for (const char* text : {"DX de W3LPL:     14025.0  DL1ABC       CQ                           1234Z",
                             "DX de W3LPL: 14025.0 DL1ABC CQ 12x4Z", "DX de W3LPL-#: 7074.05 JA1X FT8 0001Z tail"}) {
        // There are fewer slots than items, so the comment and the time are matched but not
        // stored.
        QString a1, a2, b1, b2;
        double fa = 0, fb = 0;
        EXPECT_EQ(ScanStringZr(Q(text), mask, {&a1, &fa, &a2}, '.', ssfStoreStars),
                  ScanStringZr(Q(text), mask.Mask, {&b1, &fb, &b2}, '.', ssfStoreStars));
        EXPECT_EQ(a1, b1);
        EXPECT_EQ(fa, fb);
        EXPECT_EQ(a2, b2);
    }
    // The group is not closed. Such a mask can still be constructed, but Valid is false and
    // scanning with it gives 0.
    const TCompiledScanMask invalid(Q("%(a|b"));
    EXPECT_FALSE(invalid.Valid);
    EXPECT_EQ(ScanStringZr(Q("a"), invalid), 0);
}

TEST(ScanString, ShowDxAndCountryLines)
{
    const QString show = Q("  14025.0  DL1ABC      15-Mar-2024 1234Z  up 2         <W3LPL>");
    double f = 0;
    QString dx, month, comment, spotter;
    int32_t day = 0, year = 0, hh = 0, mm = 0;
    // Slots follow the order of the items in the mask: the star yields the comment, which
    // therefore stands between the minutes and the spotter. %p takes no slot.
    int r = ScanStringZr(show, Q("%p%f%p%w%p%d-%s-%d%p%2d%2dZ*<%s>"), {&f, &dx, &day, &month, &year, &hh, &mm, &comment, &spotter}, '.',
                         ssfStoreStars);
    EXPECT_EQ(r, show.size());
    EXPECT_EQ(dx, Q("DL1ABC"));
    EXPECT_EQ(day, 15);
    EXPECT_EQ(month, Q("Mar"));
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(comment.trimmed(), Q("up 2"));
    EXPECT_EQ(spotter, Q("W3LPL"));

    const QString cty = Q("Sov Mil Order of Malta:   15:  28:  EU:   41.90:   -12.43:    -1.0:  1A:");
    QString name, cont, pref;
    int32_t cq = 0, itu = 0;
    double lat = 0, lon = 0, utc = 0;
    // A %s with nothing behind it takes the rest of the text, so the last value keeps its colon.
    // The earlier ones stop at the literal that follows them.
    r = ScanStringZr(cty, Q("%s:%p%d:%p%d:%p%s:%p%f:%p%f:%p%f:%p%s"), {&name, &cq, &itu, &cont, &lat, &lon, &utc, &pref});
    EXPECT_EQ(r, cty.size());
    EXPECT_EQ(name, Q("Sov Mil Order of Malta"));
    EXPECT_EQ(cq, 15);
    EXPECT_EQ(itu, 28);
    EXPECT_EQ(cont, Q("EU"));
    EXPECT_DOUBLE_EQ(lat, 41.90);
    EXPECT_DOUBLE_EQ(lon, -12.43);
    EXPECT_DOUBLE_EQ(utc, -1.0);
    EXPECT_EQ(pref, Q("1A:"));

    // Trailing fields missing: accepted with flag 2, the rest untouched.
    const QString district = Q("Alaska:   1:  1:  NA:   61.40:   148.87:    -9.0:  KL:  12");
    int32_t flag = 0, adif = -1;
    QString state = Q("none");
    // The text ends after the ninth value, 12, while the mask wants two more. The result is simply
    // the text length, so only the preset values, -1 and "none", tell which fields were absent.
    r = ScanStringZr(district, Q("%s:%p%d:%p%d:%p%s:%p%f:%p%f:%p%f:%p%s:%p%d:%p%d:%p%s:%p%s"),
                     {&name, &cq, &itu, &cont, &lat, &lon, &utc, &pref, &flag, &adif, &state}, '.', ssfTextMayEnd);
    EXPECT_EQ(r, district.size());
    EXPECT_EQ(pref, Q("KL"));
    EXPECT_EQ(flag, 12);
    EXPECT_EQ(adif, -1);
    EXPECT_EQ(state, Q("none"));
    // Without ssfTextMayEnd the same text and mask do not match.
    EXPECT_EQ(ScanStringZr(district, Q("%s:%p%d:%p%d:%p%s:%p%f:%p%f:%p%f:%p%s:%p%d:%p%d:%p%s:%p%s")), 0);
}

TEST(ScanString, ConnectedAndSolarTexts)
{
    QString host;
    int32_t port = 0;
    const QString connected = Q("Connected: [dxc.example.org:7300]");
    // The mask itself contains one backslash before the bracket, since a bare [ would open a
    // character class. The closing ] needs no escape.
    EXPECT_EQ(ScanStringZr(connected, Q("Connected: \\[%s:%d]"), {&host, &port}), connected.size());
    EXPECT_EQ(host, Q("dxc.example.org"));
    EXPECT_EQ(port, 7300);

    int32_t sfi = 0, a = 0;
    double k = 0;
    const QString wwv = Q("WWV de VE7CC <18>:   SFI=148, A=7, K=2.33 No Storms");
    // %4S skips ahead to the four characters that follow it in the mask, "SFI=", and past them.
    // The stars use no slot without ssfStoreStars, and ssfMatchBeginning allows the leftover "No
    // Storms".
    EXPECT_GT(ScanStringZr(wwv, Q("%4SSFI=%d*A=%d*K=%f"), {&sfi, &a, &k}, '.', ssfMatchBeginning), 0);
    EXPECT_EQ(sfi, 148);
    EXPECT_EQ(a, 7);
    EXPECT_DOUBLE_EQ(k, 2.33);

    const QString solar = Q("Solar-terrestrial indices for 14 March follow. Solar flux 152 and estimated planetary A-index 9. "
                            "The estimated planetary K-index at 0300 UTC on 15 March was 2.67.");
    // The width 10 is the length of "Solar flux", so the search passes over "Solar-terrestrial".
    // %f takes 2.67 and leaves the full stop of the sentence to the literal that ends the mask.
    EXPECT_GT(ScanStringZr(solar, Q("%10SSolar flux%p%d*A-index%p%d.*was%p%f."), {&sfi, &a, &k}, '.', ssfMatchBeginning), 0);
    EXPECT_EQ(sfi, 152);
    EXPECT_EQ(a, 9);
    EXPECT_DOUBLE_EQ(k, 2.67);
}

TEST(ScanString, ItemTable)
{
    // The result counts the characters matched; 0 stands for no match and for an invalid mask
    // alike.
    struct Case {
        const char* text;
        const char* mask;
        int flags;
        int result;
    };
    // Some rows fix rules that are easy to break. "abcabc" with "*c" gives 6, because the star
    // must go past the first c to use up the text. "-12" with "%2d" gives 3, because the width
    // counts digits and not the sign, while "1x" has too few digits and fails. "abc" with
    // "%(a|ab)c" gives 0, because the first alternative that fits is kept and "ab" is not tried
    // afterwards. Square brackets want commas between entries, so "[ab]" is invalid, whereas
    // "{ab}" matches a character that is neither a nor b.
    const Case cases[] = {
        // literals and wildcards
        {"abc", "abc", 0, 3}, {"abC", "abc", 0, 0}, {"abcd", "abc", 0, 0}, {"abcd", "abc", ssfMatchBeginning, 3},
        {"ab", "abc", 0, 0}, {"ab", "abc", ssfTextMayEnd, 2}, {"a1Z", "?$@", 0, 3}, {"a1z", "?$@", 0, 0},
        {"xyz", "*", 0, 3}, {"xyz", "x**z", 0, 3}, {"abcabc", "*c", 0, 6}, {"abcab", "*c", 0, 0},
        // classes
        {"b", "[a-c]", 0, 1}, {"x", "[a-c]", 0, 0}, {"x", "[^0-9]", 0, 1}, {"5", "[^0-9]", 0, 0},
        {"c", "{ab}", 0, 1}, {"a", "{ab}", 0, 0}, {"q", "[a,q,z]", 0, 1}, {"b", "[a-c,^b]", 0, 1},
        // escapes
        {"[x]", "\\[x]", 0, 3}, {"{", "\\{", 0, 1}, {"%", "\\%", 0, 1}, {"a\\", "a\\", 0, 2}, {"ab", "a\\?", 0, 2},
        {"5%", "%d%", 0, 2}, {"a-b", "a%-b", 0, 3},
        // numbers
        {"-", "%d", 0, 0}, {"-7", "%d", 0, 2}, {"12ab", "%d", ssfMatchBeginning, 2}, {"12ab", "%d", 0, 0},
        {"-7", "%D", 0, 0}, {"123", "%2d", ssfMatchBeginning, 2}, {"1x", "%2d", 0, 0}, {"-12", "%2d", 0, 3},
        {"3.25", "%f", 0, 4}, {"-.5", "%f", 0, 3}, {"5.", "%f", 0, 2}, {"1.2.3", "%f.3", 0, 5}, {".", "%f", 0, 0},
        {"12.5", "%3f", ssfMatchBeginning, 3}, {"1.x", "%3f", 0, 0},
        // texts
        {"ab:cd", "%s:%s", 0, 5}, {"abcd", "%s:", 0, 0}, {"abcd", "%s:", ssfTextMayEnd, 4}, {"ab:c", "%2s:c", 0, 4},
        {"a::c", "%2s:c", 0, 0}, {"a@b", "%s[@]b", 0, 3}, {"a*b*", "%s[*]%s[*]", 0, 4}, {"ab", "%s[^a]", 0, 0}, {"ab cd", "%w %w", 0, 5}, {"ab cd", "%w", 0, 5}, {"abc de", "%3w de", 0, 6},
        {"aab9", "%y[a-b]9", 0, 4}, {"9", "%y[a-b]9", 0, 1}, {"abz", "%2y[a-b]z", 0, 3}, {"a", "%2y[a-b]", 0, 0},
        {"x", "%c", 0, 1}, {"   a", "%pa", 0, 4}, {"a", "%pa", 0, 1},
        // skipping
        {"abcdef", "%3zdef", 0, 6}, {"ab", "%3z", 0, 0}, {"xxSFI=1", "%4SSFI=%d", 0, 7}, {"xxSF", "%4SSFI=", 0, 0},
        {"a.b;c", "%S[.b;]c", 0, 5}, {"a-b", "%Cx-b", 0, 3}, {"ab", "%Cx-b", 0, 0},
        {"FM20x", "%(EM|FM|GM)20x", 0, 5}, {"HM20x", "%(EM|FM|GM)20x", 0, 0}, {"abc", "%(a|ab)c", 0, 0},
        // invalid masks
        {"a", "[a", 0, 0}, {"a", "{a", 0, 0}, {"a", "%(a", 0, 0}, {"a", "%S[a", 0, 0}, {"a", "%y[a", 0, 0},
        {"a", "[ab]", 0, 0}, {"a", "[a-]", 0, 0}, {"a", "[]", 0, 0}, {"a", "a%C", 0, 0}, {"a", "a%Cx", 0, 0},
        {"a", "%ya", 0, 0}, {"a", "%Sa", 0, 0},
        // widths far beyond any text do not overrun anything
        {"abc", "%99999999999s", 0, 0}, {"abc", "%300Sxyz", 0, 0}, {"abc", "%4000000000z", 0, 0},
    };
    // The slot list is empty, so only matching and lengths are tested here.
    for (const Case& c : cases)
        EXPECT_EQ(ScanStringZr(Q(c.text), Q(c.mask), {}, '.', c.flags), c.result) << c.text << " / " << c.mask << " / " << c.flags;
}

TEST(ScanString, ValuesAndSlots)
{
    // A wider %S than 256 characters and long alternatives are kept whole.
    const QString longText = QString(300, QLatin1Char('x'));
    // Two skipped characters, 300 searched for and one digit make 303.
    EXPECT_EQ(ScanStringZr(Q("ab") + longText + Q("9"), Q("%300S") + longText + Q("%d"), {}, '.', 0), 303);
    EXPECT_EQ(ScanStringZr(longText + Q("!"), Q("%(") + longText + Q("|y)!")), 301);

    // Items beyond the last slot are matched but store nothing.
    int32_t first = 0;
    EXPECT_EQ(ScanStringZr(Q("1 2 3"), Q("%d %d %d"), {&first}), 5);
    EXPECT_EQ(first, 1);

    // Numbers and characters into the fitting types; separator as given.
    int64_t big = 0;
    double f = 0;
    QChar c;
    QString asText;
    // %f accepts 3,5 because the comma is passed as separator. A QString slot takes the digits as
    // they stand, so 07 keeps its zero. The length is 10 + 1 + 3 + 1 + 1 + 1 + 2 = 19.
    EXPECT_EQ(ScanStringZr(Q("9000000000;3,5;Q;07"), Q("%l;%f;%c;%2d"), {&big, &f, &c, &asText}, ','), 19);
    EXPECT_EQ(big, 9000000000LL);
    EXPECT_DOUBLE_EQ(f, 3.5);
    EXPECT_EQ(c, QLatin1Char('Q'));
    EXPECT_EQ(asText, Q("07"));

    // Stars store what they skipped, each into the next slot.
    QString s1, s2, s3;
    int32_t n = 0;
    // Stars and %d draw from the same list of slots, so the number stands between the two strings.
    EXPECT_EQ(ScanStringZr(Q("ab=12;rest"), Q("*=%d;*"), {&s1, &n, &s2}, '.', ssfStoreStars), 10);
    EXPECT_EQ(s1, Q("ab"));
    EXPECT_EQ(n, 12);
    EXPECT_EQ(s2, Q("rest"));
    // $ matches a digit but uses no slot, so 1 and 2 are stored nowhere and the three stars fill
    // the three strings.
    EXPECT_EQ(ScanStringZr(Q("a1b2c"), Q("*$*$*"), {&s1, &s2, &s3}, '.', ssfStoreStars), 5);
    EXPECT_EQ(s1, Q("a"));
    EXPECT_EQ(s2, Q("b"));
    EXPECT_EQ(s3, Q("c"));
}

TEST(ScanString, ConversionErrorsReportAndGiveZero)
{
    ClearRecordedMessages();
    int32_t v = 5;
    // Eleven digits fit the mask but not 32 bits, so the match succeeds and the conversion fails.
    // The result is 0 and the variable keeps its 5.
    EXPECT_EQ(ScanStringZr(Q("99999999999"), Q("%d"), {&v}), 0);
    EXPECT_EQ(v, 5);
    auto msgs = RecordedMessages();
    // An ASSERT, because the lines below index the first message.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Caption, Q("ScanStringZr error!"));
    EXPECT_EQ(msgs[0].Flags & MB_ICONMASK, MB_ICONERROR);
    // The message ends with the text and the mask, which lets a reader find the failing call.
    EXPECT_TRUE(msgs[0].Text.endsWith(Q("\r\nScanString = 99999999999\r\nMask = %d"))) << msgs[0].Text.toStdString();

    // A text into a number variable is the caller's mistake, reported too.
    ClearRecordedMessages();
    EXPECT_EQ(ScanStringZr(Q("abc"), Q("%s"), {&v}), 0);
    EXPECT_EQ(RecordedMessages().size(), 1u);

    // Over 32 bits is fine for %l but not for %d even into a 64-bit slot.
    int64_t w = 0;
    EXPECT_EQ(ScanStringZr(Q("99999999999"), Q("%l"), {&w}), 11);
    EXPECT_EQ(w, 99999999999LL);
    EXPECT_EQ(ScanStringZr(Q("99999999999"), Q("%d"), {&w}), 0);
    // The failed %d just above recorded a message, which would spoil the check for an empty list
    // below.
    ClearRecordedMessages();

    // Asked for, a value that does not fit is no match and no box.
    EXPECT_EQ(ScanStringZr(Q("99999999999"), Q("%d"), {&v}, '.', ssfNoConvertError), 0);
    EXPECT_EQ(ScanStringZr(Q("abc"), Q("%s"), {&v}, '.', ssfNoConvertError), 0);
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(RecordedMessages().empty());
    // The flag affects only values that do not fit; one that does is still converted and stored.
    EXPECT_EQ(ScanStringZr(Q("42 rest"), Q("%d"), {&v}, '.', ssfNoConvertError | ssfMatchBeginning), 2);
    EXPECT_EQ(v, 42);
}

TEST(ScanString, ConversionErrorOnWorkerDoesNotBlock)
{
    ClearRecordedMessages();
    // Starts at -1, which no scan returns, so a later 0 proves that the worker delivered its
    // result.
    std::atomic<int> result{-1};
    QThread* worker = QThread::create([&] {
        int32_t v = 0;
        QString call;
        // The text fits the mask up to the number, so the scan gets as far as the conversion,
        // which fails because the value exceeds 32 bits.
        result = ScanStringZr(Q("DX de X: 99999999999"), Q("DX de %s: %d"), {&call, &v});
    });
    worker->start();
    // The worker returns without the main thread showing the box.
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_EQ(result.load(), 0);
    // The message may arrive only while the main thread handles events, so the list is polled with
    // event processing instead of being read at once.
    EXPECT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    // The successful wait above means the thread has ended; destroying a QThread that still runs
    // would abort the program.
    delete worker;
    ClearRecordedMessages();
}

TEST(ScanString, RandomMasksStayWithinTheText)
{
    // Masks and texts pieced together at random, including broken ones: the
    // result never exceeds the text, and nothing runs past a buffer.
    const char* maskPieces[] = {"%s", "%d", "%2d", "%l", "%D", "%f", "%3f", "%w", "%2w", "%y[a-c,x]", "%y[", "%c", "%p", "%z",
                                "%3z", "%S[ab]", "%2Sab", "%9999S", "%Cxy", "%C", "%(ab|c|)", "%(", "*", "**", "?", "@", "$",
                                "[a-c]", "[^0-9]", "[", "{ab}", "{", "\\", "\\[", "a", "b", " ", ":", "-", ".", "%", "%5", "%q"};
    // The eleven-digit piece is too large for %d, so conversion errors can occur here too.
    const char* textPieces[] = {"a", "b", "c", "x", " ", ":", "-", ".", "1", "23", "99999999999", "Z", "ab", "[", "]", "%"};
    // The fixed seed produces the same masks and texts on every run, so a failure can be repeated.
    std::mt19937 rng(20261215);
    int matches = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        QString mask, text;
        // A mask gets 0 to 6 pieces and a text 0 to 8, so empty ones occur as well.
        for (int i = 0, n = rng() % 7; i < n; ++i)
            mask += QString::fromLatin1(maskPieces[rng() % std::size(maskPieces)]);
        for (int i = 0, n = rng() % 9; i < n; ++i)
            text += QString::fromLatin1(textPieces[rng() % std::size(textPieces)]);
        QString s1, s2;
        int32_t i1;
        double d1;
        QChar c1;
        int64_t l1;
        // The last argument runs from 0 to 7, which covers every combination of the three lowest
        // flag bits.
        const int r = ScanStringZr(text, mask, {&s1, &i1, &d1, &c1, &l1, &s2}, '.', rng() % 8);
        ASSERT_GE(r, 0) << mask.toStdString();
        ASSERT_LE(r, text.size()) << mask.toStdString();
        matches += r > 0;
    }
    // Guards the test itself: if nearly every mask were rejected, the bounds checked above would
    // prove little.
    EXPECT_GT(matches, 100);
    // Failed conversions may have left messages that a later test would otherwise find.
    ClearRecordedMessages();
}
