#include "SpotTestSupport.h"
#include "spotserver/SpotLine.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr TDateTime Day = 46037;  // 2026-01-15

TDateTime At(double day, int hour, int minute) { return day + hour / 24.0 + minute / 1440.0; }

// A live spot line in the usual columns: frequency ending in column 24, call
// from 27, comment from 40, time from 71.
QString DXde(const QString& spotter, const QString& kHz, const QString& call, const QString& comment, const QString& time)
{
    QString head = "DX de " + spotter + ":";
    head += QString(std::max<qsizetype>(1, 24 - head.size() - kHz.size()), u' ') + kHz;
    head += "  " + call.leftJustified(13) + comment;
    head = head.leftJustified(70) + time + "Z";
    return head;
}

struct SpotLineFixture : ::testing::Test {
    TSpotTestClock Clock;
    TSpotModes Modes{{"CW", "SSB", "RTTY", "FT8", "FT4"}, {}};
    void SetUp() override
    {
        LoadSpotTestTablesOnce();
        Clock.Set(At(Day, 12, 40));
    }
};

}  // namespace

TEST_F(SpotLineFixture, LiveLinesToRecords)
{
    struct Case {
        QString Line;
        QString Spotter, Call, Info, Mode, Band, Country;
        uint64_t Hz;
        TDateTime Time;
    };
    const Case cases[] = {
        // The cluster's "-#" stays on the spotter; the comment names the mode.
        {DXde("W3LPL-#", "14025.0", "DL1ABC", "CW 24 dB 25 WPM CQ", "1234"), "W3LPL-#", "DL1ABC", "CW 24 dB 25 WPM CQ",
         "CW", "20M", "DL", 14025000, At(Day, 12, 34)},
        // 10 Hz rounding; the mode from the frequency when the comment names none.
        {DXde("OH2BH", "7074.05", "JA1XYZ", "tnx qso", "1230"), "OH2BH", "JA1XYZ", "tnx qso", "FT8", "40M", "JA",
         7074050, At(Day, 12, 30)},
        {DXde("OH2BH", "7074.057", "JA1XYZ", "", "1230"), "OH2BH", "JA1XYZ", "", "FT8", "40M", "JA", 7074060,
         At(Day, 12, 30)},
        // A comment beginning with FT8 wins over the CW segment it was heard in.
        {DXde("K1TTT", "14025.0", "VK9XX", "ft8 -12 dB", "1200"), "K1TTT", "VK9XX", "ft8 -12 dB", "FT8", "20M", "VK9X",
         14025000, At(Day, 12, 0)},
        // Outside the band plan: no band, no mode, band number 0.
        {DXde("K1TTT", "5357.0", "G4ABC", "", "1200"), "K1TTT", "G4ABC", "", "", "", "G", 5357000, At(Day, 12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        TSpot spot;
        ASSERT_EQ(ParseTelnetLine(c.Line, spot, Modes), TTelnetLineKind::Spot);
        EXPECT_EQ(spot.GetSpotterCall(), c.Spotter);
        EXPECT_EQ(spot.GetDXCall(), c.Call);
        EXPECT_EQ(spot.GetInfo(), c.Info);
        EXPECT_EQ(spot.GetMode(), c.Mode);
        EXPECT_EQ(spot.GetBandADIF(), c.Band);
        EXPECT_EQ(spot.GetCountry(), c.Country);
        EXPECT_EQ(spot.Freq, c.Hz);
        EXPECT_NEAR(spot.DateTimeSpot, c.Time, 1e-9);
        EXPECT_NEAR(spot.DateTimeOfGet, At(Day, 12, 40), 1e-9);
        EXPECT_EQ(spot.BandName, c.Band.isEmpty() ? 0.0 : GetBandFromADIFBand(c.Band));
        EXPECT_EQ(spot.SpotSource, 5);  // the connection sets its own number
        EXPECT_EQ(spot.CountryStatus, TSpot::CountryNotFound);
    }
}

TEST_F(SpotLineFixture, LengthAndShapeDecideWhatIsParsed)
{
    const QString ok = DXde("W3LPL", "14025.0", "DL1ABC", "CQ", "1234");
    ASSERT_EQ(ok.size(), 75);
    // 70 characters parse, 69 are ignored (the time field still complete).
    const QString at70 = "DX de W3LPL:     14025.0  DL1ABC       CQ TEST                   1234Z";
    const QString at69 = "DX de W3LPL:     14025.0  DL1ABC       CQ TEST                  1234Z";
    ASSERT_EQ(at70.size(), 70);
    ASSERT_EQ(at69.size(), 69);
    TSpot spot;
    EXPECT_EQ(ParseTelnetLine(at70, spot, Modes), TTelnetLineKind::Spot);
    EXPECT_EQ(ParseTelnetLine(at69, spot, Modes), TTelnetLineKind::Ignored);
    EXPECT_TRUE(ParseDXdeLine(at69, spot, Modes));  // the parser itself has no length rule

    const struct {
        QString Line;
        bool SpotLine;
    } shapes[] = {{"DX de ", false}, {"DX de W3", true}, {" 14025.0 x", true}, {"7074.0  x", true},
                  {"dx de W3LPL: x", false}, {"WWV de W0MU <18>:   SFI=150", false}};
    for (const auto& s : shapes)
        EXPECT_EQ(IsSpotLine(s.Line), s.SpotLine) << s.Line.toStdString();

    // No frequency, a negative one or one beyond 64 bits: no spot, a cleared record.
    for (const QString& kHz : {QString("-14025.0"), QString("99999999999999999999.0")}) {
        EXPECT_EQ(ParseTelnetLine(DXde("W3LPL", kHz, "DL1ABC", "CQ", "1234"), spot, Modes), TTelnetLineKind::Ignored)
            << kHz.toStdString();
        EXPECT_EQ(spot.ToBytes(), TSpot().ToBytes());
    }
    EXPECT_EQ(ParseTelnetLine(QString(ok).replace("1234Z", "12x4Z"), spot, Modes), TTelnetLineKind::Ignored);
}

TEST_F(SpotLineFixture, SpotTimeAcrossMidnight)
{
    const struct {
        TDateTime Now;
        int Hour, Minute;
        TDateTime Expected;
    } cases[] = {
        {At(Day, 0, 10), 23, 50, At(Day - 1, 23, 50)},  // received 20 minutes later: yesterday
        {At(Day, 0, 10), 0, 50, At(Day, 0, 50)},        // 40 minutes ahead, less than 0.042 day: today
        {At(Day, 0, 10), 1, 11, At(Day - 1, 1, 11)},    // 61 minutes ahead: yesterday
        {At(Day, 12, 0), 11, 59, At(Day, 11, 59)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SpotTimeFromHourMinute(c.Hour, c.Minute, c.Now), c.Expected, 1e-9);
        Clock.Set(c.Now);
        TSpot spot;
        const QString line =
            DXde("W3LPL", "14025.0", "DL1ABC", "CQ", QString("%1%2").arg(c.Hour, 2, 10, QChar('0')).arg(c.Minute, 2, 10, QChar('0')));
        ASSERT_TRUE(ParseDXdeLine(line, spot, Modes));
        EXPECT_NEAR(spot.DateTimeSpot, c.Expected, 1e-9);
        EXPECT_NEAR(spot.DateTimeOfGet, c.Now, 1e-9);
    }
}

TEST_F(SpotLineFixture, ListingLinesTakeTheEarlierTime)
{
    // SH/DX lines: the date is read and not used; both times become the
    // earlier of the stamp (today or yesterday by its time of day) and now.
    const struct {
        QString Line;
        TDateTime Expected;
    } cases[] = {
        {"  14025.0  DL1ABC      13-Jan-2026 1234Z  CQ TEST                     <W3LPL>", At(Day, 12, 34)},
        {"  14025.0  DL1ABC      13-Jan-2026 2350Z  CQ TEST                     <W3LPL>", At(Day - 1, 23, 50)},
        {"  14025.0  DL1ABC      15-Jan-2026 1310Z  CQ TEST                     <W3LPL>", At(Day, 12, 40)},  // ahead of now
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        TSpot spot;
        ASSERT_EQ(ParseTelnetLine(c.Line, spot, Modes), TTelnetLineKind::Spot);
        EXPECT_EQ(spot.GetDXCall(), "DL1ABC");
        EXPECT_EQ(spot.GetSpotterCall(), "W3LPL");
        EXPECT_EQ(spot.GetInfo(), "CQ TEST");
        EXPECT_EQ(spot.Freq, 14025000u);
        EXPECT_NEAR(spot.DateTimeSpot, c.Expected, 1e-9);
        EXPECT_EQ(spot.DateTimeOfGet, spot.DateTimeSpot);
    }
    TSpot spot;
    EXPECT_EQ(ParseTelnetLine("  14025.0  DL1ABC      13-Jan-2026 1234Z  CQ TEST                     <W3LPL", spot, Modes),
              TTelnetLineKind::Ignored);
}

TEST_F(SpotLineFixture, SkimmerProbeIsAnsweredNotStored)
{
    TSpot spot;
    const QString probe = DXde("SKIMMER", "455000.1", "XX9XXX", "status?", "1234");
    ASSERT_EQ(ParseTelnetLine(probe, spot, Modes), TTelnetLineKind::SkimmerProbe);
    EXPECT_EQ(SkimmerProbeReply(spot), QByteArray("SKIMMER/STATUS XX9XXX 455000.1 KAVRO\r\n"));
    // At exactly 455 MHz, or another call, it is a spot.
    EXPECT_EQ(ParseTelnetLine(DXde("SKIMMER", "455000.0", "XX9XXX", "", "1234"), spot, Modes), TTelnetLineKind::Spot);
    EXPECT_EQ(ParseTelnetLine(DXde("SKIMMER", "455000.1", "XX9XXY", "", "1234"), spot, Modes), TTelnetLineKind::Spot);
}

TEST_F(SpotLineFixture, ContestModesNarrowTheFrequencysMode)
{
    TSpotModesSource source;
    source.SetModeNames(Modes.ModeNames);
    const QString line = DXde("W3LPL", "14200.0", "DL1ABC", "tnx", "1234");
    TSpot spot;
    const TSpotModesPtr before = source.Snapshot();
    ASSERT_TRUE(ParseDXdeLine(line, spot, *before));
    EXPECT_EQ(spot.GetMode(), "SSB");
    source.SetContestModes({"CW", "RTTY"});
    ASSERT_TRUE(ParseDXdeLine(line, spot, *source.Snapshot()));
    EXPECT_EQ(spot.GetMode(), "CW");  // no mode of the phone group: the list's first
    // A snapshot taken earlier does not change under its reader.
    EXPECT_TRUE(before->ContestModes.isEmpty());
    ASSERT_TRUE(ParseDXdeLine(line, spot, *before));
    EXPECT_EQ(spot.GetMode(), "SSB");
    // The comment's mode is not narrowed.
    ASSERT_TRUE(ParseDXdeLine(DXde("W3LPL", "14200.0", "DL1ABC", "SSB cq", "1234"), spot, *source.Snapshot()));
    EXPECT_EQ(spot.GetMode(), "SSB");
}

TEST_F(SpotLineFixture, ReloadWhileParsingOnOtherThreads)
{
    // The command handler flips the contest modes while connections parse:
    // every spot sees one whole list, old or new.
    TSpotModesSource source;
    source.SetModeNames(Modes.ModeNames);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, parsed{0};
    const QString line = DXde("W3LPL", "14200.0", "DL1ABC", "tnx", "1234");
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            TSpot spot;
            while (!stop) {
                const TSpotModesPtr modes = source.Snapshot();
                if (!ParseDXdeLine(line, spot, *modes))
                    ++wrong;
                const QString expected = modes->ContestModes.isEmpty() ? "SSB" : modes->ContestModes.first();
                if (spot.GetMode() != expected)
                    ++wrong;
                ++parsed;
            }
        });
    for (int i = 0; parsed < 2000 && i < 10000000; ++i)
        source.SetContestModes(i % 2 ? QStringList{} : QStringList{"CW", "RTTY"});
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_GE(parsed, 2000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(SpotLineFixture, RecordTextsAreCutToTheirArrays)
{
    const QString comment = QString("X").repeated(150);
    TSpot spot;
    ASSERT_TRUE(ParseDXdeLine("DX de W3LPL: 14025.0 DL1ABC " + comment + " 1234Z", spot, Modes));
    EXPECT_EQ(spot.GetInfo(), QString("X").repeated(100));
    EXPECT_EQ(spot.arInfo.back(), 0);
    ASSERT_TRUE(ParseDXdeLine("DX de W3LPL: 14025.0 DL1ABC/ABCDEFGHIJKLMNOPQRSTUV CQ 1234Z", spot, Modes));
    EXPECT_EQ(spot.GetDXCall().size(), 20);
}

TEST_F(SpotLineFixture, IOTAFromTheComment)
{
    TSpot spot;
    ASSERT_TRUE(ParseDXdeLine(DXde("W3LPL", "14260.0", "IS0ABC", "EU-024 cq", "1234"), spot, Modes));
    EXPECT_EQ(spot.GetIOTA(), "EU-024");
    EXPECT_EQ(spot.GetMode(), "SSB");
}

TEST_F(SpotLineFixture, WebClusterColumns)
{
    //                  1        10        20        30        40        50
    const QString line = "W3LPL     DL1ABC    14025.5   CQ TEST   1234";
    TWWWClusterColumns c;
    c.SpotterBegin = 1, c.SpotterEnd = 10, c.DXCallBegin = 11, c.DXCallEnd = 20, c.FreqBegin = 21, c.FreqEnd = 30;
    c.InfoBegin = 31, c.InfoEnd = 40, c.HourBegin = 41, c.MinBegin = 43;
    ASSERT_EQ(line.size(), 44);
    TSpot spot;
    // HourBegin + 2 and MinBegin + 2 must fit: 45 characters.
    EXPECT_FALSE(ParseWWWClusterLine(line, spot, c, Modes));
    ASSERT_TRUE(ParseWWWClusterLine(line + " ", spot, c, Modes));
    EXPECT_EQ(spot.GetSpotterCall(), "W3LPL");
    EXPECT_EQ(spot.GetDXCall(), "DL1ABC");
    EXPECT_EQ(spot.Freq, 14025500u);
    EXPECT_EQ(spot.GetInfo(), "CQ TEST");
    EXPECT_NEAR(spot.DateTimeSpot, At(Day, 12, 34), 1e-9);
    EXPECT_EQ(spot.DateTimeOfGet, spot.DateTimeSpot);
    EXPECT_EQ(spot.GetBandADIF(), "20M");
    // A line of exactly InfoEnd characters, with the time columns inside it.
    TWWWClusterColumns early = c;
    early.HourBegin = 1, early.MinBegin = 3, early.InfoEnd = 40;
    ASSERT_TRUE(ParseWWWClusterLine("1234      DL1ABC    14025,5   CQ TEST   ", spot, early, Modes));
    EXPECT_EQ(spot.Freq, 14025500u);
    EXPECT_FALSE(ParseWWWClusterLine(QString(line).replace("1234", "xx34") + " ", spot, c, Modes));
    EXPECT_EQ(spot.ToBytes(), TSpot().ToBytes());
    // No spot without a call, nor off every radio's frequencies (0, 1 THz and beyond).
    for (const QString& bad : {QString(line).replace("DL1ABC", "      "), QString(line).replace("14025.5   ", "0         "),
                               QString(line).replace("14025.5   ", "1111111111")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(ParseWWWClusterLine(bad + " ", spot, c, Modes));
        EXPECT_EQ(spot.ToBytes(), TSpot().ToBytes());
    }
}

TEST_F(SpotLineFixture, NoSpotOffEveryRadiosFrequencies)
{
    TSpot spot;
    for (const char* kHz : {"0.0", "1000000000.0", "99999999999.9"}) {
        SCOPED_TRACE(kHz);
        EXPECT_FALSE(ParseDXdeLine(DXde("W3LPL", kHz, "DL1ABC", "CQ TEST", "1234"), spot, Modes));
        EXPECT_EQ(spot.ToBytes(), TSpot().ToBytes());
    }
    ASSERT_TRUE(ParseDXdeLine(DXde("W3LPL", "999999999.9", "DL1ABC", "CQ TEST", "1234"), spot, Modes));
    EXPECT_EQ(spot.Freq, 999999999900u);
}

TEST_F(SpotLineFixture, NoSpotWithoutACall)
{
    // A call that begins with a NUL is held as none by the record.
    const QString nul(QChar(0));
    const QString dxde = DXde("W3LPL", "14025.0", nul + "DL1ABC", "CQ TEST", "1234");
    const QString showDX = "  14025.0  " + nul + "DL1ABC     13-Jan-2026 1234Z  CQ TEST                     <W3LPL>";
    for (const QString& line : {dxde, showDX}) {
        TSpot spot;
        EXPECT_EQ(ParseTelnetLine(line, spot, Modes), TTelnetLineKind::Ignored);
        EXPECT_EQ(spot.ToBytes(), TSpot().ToBytes());
        EXPECT_TRUE(ParseTelnetLine(QString(line).remove(QChar(0)), spot, Modes) == TTelnetLineKind::Spot);
    }
}
