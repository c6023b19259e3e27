/*
 * Exercises TStatistic, a store that keeps, for each key, the bands, modes and band#mode pairs
 * added to it and whether each is confirmed. Add feeds the entries, GetStatus turns them into a
 * bit mask for one key, band and mode, and AreaStatistic sums up the whole key. The stream tests
 * pin the exact saved bytes and compare reloaded stores with their source through Entries, Keys
 * and Count. The last tests load a stream aside while other threads query the store, and check
 * that those queries wait. Tests of non-ASCII keys set the program's ANSI code page first, because
 * their expected bytes depend on it.
 */
#include "log/Statistic.h"
#include "WorkedTestSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

struct TStatAdd {
    const char* Key;
    const char* Band;
    const char* Mode;
    bool Cfm;
};
// One table row: the Adds go into a new store in order, then a single query for Key, Band and Mode
// must give exactly the Expected mask.
struct TStatCase {
    const char* Name;
    std::vector<TStatAdd> Adds;
    const char* Key;
    const char* Band;
    const char* Mode;
    uint32_t Expected;
};

// The head of a saved store: a four-byte little-endian length, 7, then the seven characters of the
// version. The size 11 must be given, because the length holds NUL bytes at which a plain C string
// would end.
QByteArray StreamHead() { return QByteArray("\x07\x00\x00\x00Ver.1.1", 11); }

}  // namespace

// The masks read as two groups. Not worked yet: 0x2000 the key, 0x1000 neither band nor mode,
// 0x800 the band, 0x400 the mode, 0x200 the pair. Not confirmed yet: 0x100 the key, 0x80 neither
// band nor mode, 0x40 the band, 0x20 the mode, 0x10 the pair. 0x1 is set in each expected value.
// So 20M CW worked but unconfirmed gives 0x1F1, and asking for 40M CW then adds 0x800 and 0x200.
TEST(StatisticBits, TableOfAddsAndQueries)
{
    const TStatCase cases[] = {
        {"unknown key", {}, "DL", "20M", "CW", 0x3FF1},
        {"other key only", {{"F", "20M", "CW", true}}, "DL", "20M", "CW", 0x3FF1},
        {"same band and mode", {{"DL", "20M", "CW", false}}, "DL", "20M", "CW", 0x1F1},
        {"other band, same mode", {{"DL", "20M", "CW", false}}, "DL", "40M", "CW", 0x1F1 | 0x800 | 0x200},
        {"other band and mode", {{"DL", "20M", "CW", false}}, "DL", "40M", "SSB", 0x1F1 | 0x800 | 0x200 | 0x400 | 0x1000},
        {"same band, other mode", {{"DL", "20M", "CW", false}}, "DL", "20M", "SSB", 0x1F1 | 0x400 | 0x200},
        {"confirmed later", {{"DL", "20M", "CW", false}, {"DL", "20M", "CW", true}}, "DL", "20M", "CW", 0x1},
        {"confirmed never reverts", {{"DL", "20M", "CW", true}, {"DL", "20M", "CW", false}}, "DL", "20M", "CW", 0x1},
        // Confirmed on 20M CW: 40M CW keeps only the band bits of worked and confirmed.
        {"confirmed mode elsewhere", {{"DL", "20M", "CW", true}}, "DL", "40M", "CW", 0x1 | 0x800 | 0x200 | 0x40 | 0x10},
        {"band worked, band+mode confirmed elsewhere",
         {{"DL", "40M", "SSB", false}, {"DL", "20M", "CW", true}},
         "DL",
         "40M",
         "CW",
         0x1 | 0x200 | 0x40 | 0x10},
        {"empty band ignored", {{"DL", "", "CW", true}}, "DL", "20M", "CW", 0x3FF1},
        {"empty mode ignored", {{"DL", "20M", "", true}}, "DL", "20M", "CW", 0x3FF1},
    };
    for (const TStatCase& c : cases) {
        // A new store for each row, so that no entry of an earlier case can clear a bit in a later
        // one.
        TStatistic s(1, "CountryStatistic");
        for (const TStatAdd& a : c.Adds)
            s.Add(a.Key, a.Band, a.Mode, a.Cfm, WorkedDay(2021, 5, 1));
        EXPECT_EQ(s.GetStatus(c.Key, c.Band, c.Mode), c.Expected) << c.Name;
    }
}

TEST(StatisticBits, AreaStatisticAndClear)
{
    TStatistic s(1, "CountryStatistic");
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.AreaStatistic("DL"), TAreaStatistic::asNew);
    s.Add("DL", "20M", "CW", false, 0);
    EXPECT_EQ(s.AreaStatistic("DL"), TAreaStatistic::asWkd);
    // One confirmation on another band and mode is enough to lift the whole key from worked to
    // confirmed.
    s.Add("DL", "40M", "SSB", true, 0);
    EXPECT_EQ(s.AreaStatistic("DL"), TAreaStatistic::asCfm);
    EXPECT_FALSE(s.IsEmpty());
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetStatus("DL", "20M", "CW"), 0x3FF1u);
}

// With DXCCMode on, the phone modes share one entry, PHONE, so a contact in SSB also counts for
// FM. CW stays apart: its band is worked, but mode and pair are new, which adds 0x400 and 0x200.
TEST(StatisticBits, DXCCModeJoinsPhoneModes)
{
    // The store needs the mode tables to know which modes are phone.
    LoadShippedBandModeTables();
    TStatistic s(1, "CountryStatistic");
    s.DXCCMode = true;
    s.Add("DL", "20M", "SSB", false, 0);
    EXPECT_EQ(s.GetStatus("DL", "20M", "FM"), 0x1F1u);
    EXPECT_EQ(s.GetStatus("DL", "20M", "CW"), 0x1F1u | 0x400 | 0x200);
    EXPECT_EQ(s.Entries("DL"), QStringList({"ALL=0", "20M=0", "PHONE=0", "20M#PHONE=0"}));
    // The same tables but DXCCMode left off: SSB and FM are now separate modes, so the result
    // depends on the flag and not on the tables being loaded.
    TStatistic plain(1, "CountryStatistic");
    plain.Add("DL", "20M", "SSB", false, 0);
    EXPECT_EQ(plain.GetStatus("DL", "20M", "FM"), 0x1F1u | 0x400 | 0x200);
}

TEST(StatisticBits, DatePeriodSkipsEarlierQSOsButNotTheRebuildDate)
{
    TStatistic s(1, "CountryStatistic");
    // Only the start of the period is switched on. The first day itself counts: day 43830
    // (31.12.2019) is skipped and day 43831 (1.1.2020) is taken.
    s.DatePeriod.SetPeriod(true, WorkedDay(2020, 1, 1), false, 0);
    s.Add("DL", "20M", "CW", false, WorkedDay(2019, 12, 31));
    EXPECT_TRUE(s.IsEmpty());
    s.Add("DL", "20M", "CW", false, WorkedDay(2020, 1, 1));
    EXPECT_EQ(s.Count(), 1);
    // A date of -1 passes the period check, so a caller that uses it must leave out the unwanted
    // QSOs itself.
    s.Add("F", "20M", "CW", false, -1);  // the rebuild filters itself
    EXPECT_EQ(s.Count(), 2);
}

TEST(StatisticBits, ManyBandAndModeNamesBeyondTheBitSets)
{
    TStatistic s(2, "DupeQSO");
    // Makes 100 band and 100 mode names, more of each than a 64-bit word has bits. Even numbers
    // are confirmed and odd ones only worked, so neighbouring entries differ and a mix-up of
    // positions would show.
    for (int i = 0; i < 100; ++i)
        s.Add("K1ABC", QString("B%1").arg(i), QString("M%1").arg(i), i % 2 == 0, 0);
    EXPECT_EQ(s.GetStatus("K1ABC", "B98", "M98"), 0x1u);
    EXPECT_EQ(s.GetStatus("K1ABC", "B99", "M99"), 0xF1u);  // "ALL" confirmed by the even ones
    // Band B99 is worked only (0x40), mode M98 is confirmed, and the pair was never added (0x200
    // and 0x10).
    EXPECT_EQ(s.GetStatus("K1ABC", "B99", "M98"), 0x1u | 0x200 | 0x10 | 0x40);
    QByteArray bytes;
    s.SaveToStream(bytes);
    TStatistic t(2, "DupeQSO");
    ASSERT_TRUE(t.LoadFromStream(bytes));
    EXPECT_EQ(t.Entries("K1ABC"), s.Entries("K1ABC"));
}

TEST(StatisticStream, GoldenBytes)
{
    TStatistic s(1, "CountryStatistic");
    s.Add("DL", "20M", "CW", false, 0);
    // The second Add confirms the same contact, so each entry is written once, as -1 for true, and
    // not a second time.
    s.Add("DL", "20M", "CW", true, 0);
    QByteArray bytes;
    s.SaveToStream(bytes);
    EXPECT_EQ(bytes, StreamHead() + "[DL]\r\nALL=-1\r\n20M=-1\r\nCW=-1\r\n20M#CW=-1\r\n");
    TStatistic e(1, "CountryStatistic");
    // The array still holds the first store. SaveToStream replaces the content instead of
    // appending, so an empty store leaves just the head.
    e.SaveToStream(bytes);
    EXPECT_EQ(bytes, StreamHead());
}

TEST(StatisticStream, RefusedHeadersLeaveTheStoreEmpty)
{
    // A body that is valid in itself, so that a refusal can come only from the head in front of
    // it.
    const QByteArray body = "[DL]\r\nALL=-1\r\n";
    const QByteArray refused[] = {
        QByteArray("\x33\x00\x00\x00", 4) + QByteArray(51, 'x') + body,  // 51
        QByteArray("\x07\x00\x00\x00Ver.1.2", 11) + body,
        QByteArray("\x06\x00\x00\x00Ver.1.", 10) + body,
        QByteArray("\xff\xff\xff\xff", 4) + body,
        QByteArray("\x07\x00", 2),
        QByteArray("\x07\x00\x00\x00Ver", 7),
    };
    for (const QByteArray& r : refused) {
        TStatistic s(1, "CountryStatistic");
        // Filled beforehand to show that a refused load also drops what the store held before.
        s.Add("F", "20M", "CW", false, 0);
        EXPECT_FALSE(s.LoadFromStream(r)) << r.toHex().toStdString();
        EXPECT_TRUE(s.IsEmpty());
    }
    TStatistic s(1, "CountryStatistic");
    EXPECT_FALSE(s.LoadFromStream(QByteArray("\x32\x00\x00\x00", 4) + QByteArray(50, 'x')));  // 50 read, wrong header
}

TEST(StatisticStream, LoadRulesAndRoundTrip)
{
    // Merged duplicate keys, the first value of an entry kept, comments,
    // blank lines and lines without "=" skipped, spaces trimmed.
    const QByteArray text = StreamHead() +
                            "[ DL ]\r\n ALL = 0 \r\n20M=0\r\n; comment\r\n\r\nnothing here\r\n20M#CW=0\r\nCW=0\r\n"
                            "[F]\r\nALL=-1\r\n[DL]\r\n20M=-1\r\n40M=-1\r\n";
    TStatistic s(1, "CountryStatistic");
    ASSERT_TRUE(s.LoadFromStream(text));
    EXPECT_EQ(s.Count(), 2);
    // The second [DL] section adds 40M, but its 20M=-1 does not replace the earlier 20M=0. Entries
    // gives ALL first, then the single names in the order they were met, and the band#mode pairs
    // last.
    EXPECT_EQ(s.Entries("DL"), QStringList({"ALL=0", "20M=0", "CW=0", "40M=-1", "20M#CW=0"}));
    EXPECT_EQ(s.GetStatus("DL", "20M", "CW"), 0x1F1u);
    // 40M is confirmed, so 0x40 and 0x80 are clear. CW is worked but unconfirmed (0x20), as is the
    // key (0x100), and the pair 40M#CW is missing (0x200 and 0x10).
    EXPECT_EQ(s.GetStatus("DL", "40M", "CW"), 0x1u | 0x100 | 0x200 | 0x20 | 0x10);
    EXPECT_EQ(s.AreaStatistic("F"), TAreaStatistic::asCfm);
    // F has nothing but ALL=-1: the key is known and confirmed, which clears 0x2000 and 0x100,
    // while each band and mode bit stays set.
    EXPECT_EQ(s.GetStatus("F", "20M", "CW"), 0x1FF1u & ~0x100u);

    QByteArray saved;
    s.SaveToStream(saved);
    TStatistic t(1, "CountryStatistic");
    ASSERT_TRUE(t.LoadFromStream(saved));
    // The loop below goes only through the keys of s, so the sizes are compared first to catch
    // extra keys in t.
    EXPECT_EQ(t.Keys().size(), s.Keys().size());
    for (const QString& k : s.Keys())
        EXPECT_EQ(t.Entries(k), s.Entries(k)) << k.toStdString();

    // An entry value that is no Boolean fails the load; what was read stays.
    TStatistic bad(1, "CountryStatistic");
    EXPECT_FALSE(bad.LoadFromStream(StreamHead() + "[DL]\r\nALL=-1\r\n20M=maybe\r\n"));
    EXPECT_EQ(bad.Count(), 1);
    EXPECT_FALSE(bad.LoadFromStream(StreamHead() + "ALL=-1\r\n"));  // an entry before any key
}

TEST(StatisticStream, NonAsciiKeyInTheAnsiPage)
{
    const QByteArray saved = AnsiCodePage();
    SetAnsiCodePage("windows-1251");
    TStatistic s(2, "DupeQSO");
    const QString key = QString::fromUtf8("ДЛ1Ж");
    s.Add(key, "20M", "CW", false, 0);
    QByteArray bytes;
    s.SaveToStream(bytes);
    // The digit 1 is written as \x31 because a plain 1 after \xCB would be read as one more digit
    // of that escape.
    EXPECT_EQ(bytes, StreamHead() + "[\xC4\xCB\x31\xC6]\r\nALL=0\r\n20M=0\r\nCW=0\r\n20M#CW=0\r\n");
    TStatistic t(2, "DupeQSO");
    ASSERT_TRUE(t.LoadFromStream(bytes));
    EXPECT_EQ(t.GetStatus(key, "20M", "CW"), 0x1F1u);

    // Non-ASCII mode names and a second key are written in the page as well.
    const QString mode = QString::fromUtf8("ТЛГ");
    s.Add("UA1A", "40M", mode, true, 0);
    s.SaveToStream(bytes);
    EXPECT_TRUE(bytes.contains("[UA1A]\r\nALL=-1\r\n40M=-1\r\n\xD2\xCB\xC3=-1\r\n40M#\xD2\xCB\xC3=-1\r\n"));
    // t still holds the first stream; loading again replaces its content.
    ASSERT_TRUE(t.LoadFromStream(bytes));
    EXPECT_EQ(t.GetStatus("UA1A", "40M", mode), 0x1u);
    SetAnsiCodePage(saved);
}

// Keys the ANSI page cannot hold (a CJK or Polish call in windows-1251)
// once came back as "?", so two of them merged into one key on reload.
TEST(StatisticStream, KeysOutsideTheAnsiPageSurviveAReload)
{
    const QByteArray saved = AnsiCodePage();
    SetAnsiCodePage("windows-1251");
    const QString keys[] = {QString::fromUtf8("JA1日本"), QString::fromUtf8("JA1本日"), QString::fromUtf8("SP9ŁÓD"),
                            QString::fromUtf8("ДЛ1Ж"), QStringLiteral("DL1ABC")};
    const QString mode = QString::fromUtf8("ТЛГ✓");  // an entry name outside the page too
    TStatistic s(2, "DupeQSO");
    for (const QString& k : keys)
        s.Add(k, "20M", "CW", false, 0);
    s.Add(keys[0], "40M", mode, true, 0);
    QByteArray bytes;
    s.SaveToStream(bytes);
    EXPECT_FALSE(bytes.contains('?'));
    TStatistic t(2, "DupeQSO");
    ASSERT_TRUE(t.LoadFromStream(bytes));
    EXPECT_EQ(t.Count(), 5);
    for (const QString& k : keys)
        EXPECT_EQ(t.Entries(k), s.Entries(k)) << k.toStdString();
    EXPECT_EQ(t.GetStatus(keys[0], "40M", mode), 0x1u);
    // Dropping the keys the page cannot hold gives the page's bytes again.
    TStatistic ansi(2, "DupeQSO");
    // A store whose names fit the page must keep the plain page form, byte for byte, so the other
    // form is used only when a name needs it.
    ansi.Add(keys[3], "20M", "CW", false, 0);
    ansi.SaveToStream(bytes);
    EXPECT_EQ(bytes, StreamHead() + "[\xC4\xCB\x31\xC6]\r\nALL=0\r\n20M=0\r\nCW=0\r\n20M#CW=0\r\n");
    SetAnsiCodePage(saved);
}

TEST(StatisticStore, ReplaceKeyAndSwap)
{
    TStatistic s(1, "CountryStatistic"), other(1, "CountryStatistic");
    s.Add("DL", "20M", "CW", false, 0);
    s.Add("F", "20M", "CW", false, 0);
    other.Add("DL", "40M", "SSB", true, 0);
    s.ReplaceKey("DL", other);
    EXPECT_EQ(s.Entries("DL"), other.Entries("DL"));
    // ReplaceKey makes the key equal to what the other store has for it, and that includes having
    // nothing.
    s.ReplaceKey("F", other);  // none there: the key goes
    EXPECT_EQ(s.AreaStatistic("F"), TAreaStatistic::asNew);
    // Gives the two stores different flags, so that the swap is seen to exchange completeness
    // along with the keys.
    other.SetComplete(false);
    s.SwapContents(other);
    EXPECT_FALSE(s.Complete());
    EXPECT_EQ(s.Keys(), QStringList({"DL"}));
    EXPECT_TRUE(other.Complete());
    EXPECT_EQ(other.Count(), 1);
}

// A store of ASCII bytes alone is read as bytes; one with a letter beyond
// ASCII (in the code page or as UTF-8) as text: both give the same store
// from the same lines, the odd ones (spaces, comments, "true", "+1", "ALL",
// a line refused after some were read) included.
TEST(StatisticStream, ByteAndTextReadingAgree)
{
    // Odd values read as Booleans: "true", "+1" and "2" become -1, "FALSE" becomes 0. The second
    // 20M#CW is ignored, "=0" is kept as an entry with an empty name, and tabs around "=" are
    // trimmed.
    const QByteArray lines = "[DL]\r\n20M=-1\r\n 40M = 0 \r\n20M#CW=0\r\n20M#CW=-1\r\n; note\r\n\r\nno entry\r\nALL=true\r\n"
                             "[K]\r\n15M#SSB=+1\r\nCW=FALSE\r\n6M=2\r\n=0\r\n[ F ]\r\n80M\t=\t-1\r\n";
    // Reading stops at "maybe": G keeps 20M, and 80M after the bad line is never reached.
    const QByteArray refused = "[G]\r\n20M=-1\r\n40M=maybe\r\n80M=-1\r\n";
    const QByteArray ansiLetter = "[\xC4]\r\n20M=0\r\n";  // a letter of the ANSI code page
    const QByteArray utf8Letter = "[\xC3\x84]\r\n20M=0\r\n";
    for (const QByteArray& tail : {QByteArray(), refused}) {
        SCOPED_TRACE(tail.isEmpty() ? "whole" : "refused line");
        TStatistic bytes(1, "CountryStatistic"), ansi(1, "CountryStatistic"), utf8(1, "CountryStatistic"),
            utf8Bytes(1, "CountryStatistic");
        const bool bytesOk = bytes.LoadFromStream(StreamHead() + lines + tail);
        EXPECT_EQ(ansi.LoadFromStream(StreamHead() + ansiLetter + lines + tail), bytesOk);
        EXPECT_EQ(utf8.LoadFromStream(StreamHead() + "\xEF\xBB\xBF" + utf8Letter + lines + tail), bytesOk);
        // A UTF-8 mark before lines of pure ASCII must change nothing either.
        EXPECT_EQ(utf8Bytes.LoadFromStream(StreamHead() + "\xEF\xBB\xBF" + lines + tail), bytesOk);
        EXPECT_EQ(bytesOk, tail.isEmpty());
        EXPECT_EQ(bytes.Count(), tail.isEmpty() ? 3 : 4);
        // One key more than the byte store, for the section with the letter beyond ASCII.
        EXPECT_EQ(ansi.Count(), bytes.Count() + 1);
        EXPECT_EQ(utf8.Count(), bytes.Count() + 1);
        for (const QString& k : bytes.Keys()) {
            EXPECT_EQ(ansi.Entries(k), bytes.Entries(k)) << k.toStdString();
            EXPECT_EQ(utf8.Entries(k), bytes.Entries(k)) << k.toStdString();
            EXPECT_EQ(utf8Bytes.Entries(k), bytes.Entries(k)) << k.toStdString();
        }
        EXPECT_EQ(bytes.Entries("DL"), QStringList({"ALL=-1", "20M=-1", "40M=0", "20M#CW=0"}));
        EXPECT_EQ(bytes.Entries("K"), QStringList({"CW=0", "6M=-1", "=0", "15M#SSB=-1"}));
        if (!tail.isEmpty()) {
            EXPECT_EQ(bytes.Entries("G"), QStringList({"20M=-1"}));
        }
    }
}

// A store read aside: users on other threads and on this one that come
// while the stream is still being read wait for it and meet the whole
// store, never the old or a half-read one.
TEST(StatisticStore, UsersMeetingAStoreStillBeingReadGetTheWholeStore)
{
    TStatistic source(2, "DupeQSO");
    // Large enough to make it likely that the users below arrive while the stream is still being
    // read.
    constexpr int keys = 150000;
    for (int i = 0; i < keys; ++i) {
        const QString call = QStringLiteral("K%1X").arg(i);
        source.Add(call, i % 2 ? "20M" : "40M", i % 3 ? "CW" : "FT8", false, 0);
        source.Add(call, "15M", "SSB", false, 0);
    }
    QByteArray stream;
    source.SaveToStream(stream);
    // The last key written, so a half-read store would most likely lack it. Its number 149999 is
    // odd and leaves 2 when divided by 3, so it was added on 20M in CW, the pair asked for below.
    const QString last = QStringLiteral("K%1X").arg(keys - 1);
    const uint32_t lastStatus = source.GetStatus(last, "20M", "CW");
    // Without this the later comparisons would prove nothing: an empty store would give the same
    // status.
    ASSERT_NE(lastStatus, StatisticUnknownKeyStatus);

    TStatistic reference(2, "DupeQSO");  // the same stream read in place
    ASSERT_TRUE(reference.LoadFromStream(stream));
    TStatistic s(2, "DupeQSO");
    // Old content that must no longer be visible once the load aside has been started.
    s.Add("OLD1A", "20M", "CW", false, 0);
    s.LoadFromStreamAside(stream, [] { ADD_FAILURE() << "a whole stream is read"; });
    std::vector<int> counts(4);
    std::vector<uint32_t> statuses(4);
    std::vector<std::thread> users;
    for (size_t i = 0; i < counts.size(); ++i)
        users.emplace_back([&, i] {
            statuses[i] = s.GetStatus(last, "20M", "CW");
            counts[i] = s.Count();
        });
    EXPECT_EQ(s.AreaStatistic("OLD1A"), TAreaStatistic::asNew);
    EXPECT_EQ(s.Entries(last), reference.Entries(last));
    for (std::thread& t : users)
        t.join();
    for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i], keys) << i;
        EXPECT_EQ(statuses[i], lastStatus) << i;
    }
    EXPECT_TRUE(s.Complete());
    QByteArray again, expected;
    s.SaveToStream(again);
    reference.SaveToStream(expected);
    // Equal bytes also show that reading aside keeps the same order of keys and entries as reading
    // in place.
    EXPECT_EQ(again, expected);
}

// A stream found unreadable (or empty) only while read aside: the store is
// empty and incomplete, and every user waits until its failure step is done.
TEST(StatisticStore, AStreamFailingAsideLeavesAnIncompleteStoreAfterItsFailureStep)
{
    // Both bodies follow a valid head, so the failure lies in the lines. Unlike LoadFromStream,
    // which keeps the entries read before a bad value, the load aside must end with an empty
    // store.
    for (const QByteArray& body : {QByteArray("[DL]\r\n20M=-1\r\n40M=maybe\r\n"), QByteArray("; no key\r\n")}) {
        SCOPED_TRACE(body.toStdString());
        TStatistic s(1, "CountryStatistic");
        s.Add("F", "20M", "CW", false, 0);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> failed{false}, stepDone{false};
        // The step blocks until the test releases it, which holds the store in its failing state
        // for as long as the test wants. It uses local variables by reference, so it must be
        // finished before they go out of scope.
        s.LoadFromStreamAside(StreamHead() + body, [&] {
            failed = true;
            released.wait();
            stepDone = true;
        });
        bool userSawStepDone = false;
        int userCount = -1;
        std::thread user([&] {
            // Count comes first on purpose: stepDone is read after it returns, so it is true only
            // if Count waited for the whole step.
            userCount = s.Count();
            userSawStepDone = stepDone.load();
        });
        // If the user thread starts later than this, the checks still hold; the pause only makes
        // the overlap likely.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the user come while the step runs
        // Must come before the join: the user waits for the step and the step waits for this
        // value, so the other order would never end.
        release.set_value();
        user.join();
        EXPECT_TRUE(failed.load());
        EXPECT_TRUE(userSawStepDone);
        // The variable started at -1, so 0 is what Count really returned.
        EXPECT_EQ(userCount, 0);
        EXPECT_FALSE(s.Complete());
        EXPECT_TRUE(s.IsEmpty());
    }
}
