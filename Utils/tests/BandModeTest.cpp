/*
 * Checks the band plan and mode tables end to end on a real temporary database. Text files under
 * DATA are imported into a log's tables, LoadBandModeTables turns those into in-memory segments,
 * and the free lookup functions then answer from that shared state without being handed a
 * connection. The fixture repeats this whole chain before each test, so a test may reload or
 * replace the tables freely. Later tests swap in a second log, reload while another thread reads,
 * and load through the settings-driven loader.
 */
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/core/ZrException.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <semaphore>
#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE expands to a plain return. A failed write therefore marks the
// test as failed but only leaves this helper; the caller carries on.
void WriteText(const QString& path, const QByteArray& text)
{ ASSERT_TRUE(WriteTestFile(path, text)); }

// Columns are band number, ADIF band name, low and high edge in kHz, mode and radio mode. The rows
// are deliberately untidy: 14 lines give 12 table rows, and merging the three 40M CW rows leaves
// 10 loaded segments. Many expected values below depend on these exact edges.
const QByteArray BandPlan =
    "1.8;160M;1810;1838;CW;CW\r\n"
    "1,8;160M;1838;1843;RTTY;DIG_U\r\n"
    "3.5;80M;3500;3570;CW;CW\r\n"
    "3.5;80M;3560;3600;RTTY;DIG_U\r\n"   // overlaps: CW is clipped at 3560
    "3.5;80M;3620;3800;SSB;LSB\r\n"      // gap: RTTY reaches 3620
    "7;40M;7000;7040;CW;CW\r\n"
    "7;40M;7040;7060;CW;CW\r\n"          // same band and mode: merged
    "7;40M;7030;7050;CW;CW\r\n"
    "7;40M;7060;7200;SSB;LSB\r\n"
    "14;20M;14000;14070;CW;CW\r\n"
    "14;20M;14070;14100;FT8;DIG_U\r\n"
    "14;20M;14100;14350;SSB;USB\r\n"
    "bad line\r\n"
    "21;15M;x;21450;SSB;USB\r\n";

// Columns are mode, mode group and default report. The order matters, because the list functions
// are expected to return modes and groups in this sequence, for example SSB before AM within
// PHONE.
const QByteArray Modes = "CW;CW;599\r\nSSB;PHONE;59\r\nRTTY;RTTY;599\r\nFT8;DIGITAL;-10\r\nAM;PHONE;59\r\n";

struct BandModeFixture : ::testing::Test {
    // Declared first so that it is destroyed last: the connections and the ini file living inside
    // the folder are gone before the folder is removed.
    QTemporaryDir Dir;
    std::unique_ptr<TDataBaseModule> Module;
    TZrConnection Log;
    // The lookup code holds a raw pointer to this object, set in SetUp and reset in TearDown, so
    // it must outlive every call made in between.
    std::unique_ptr<TZrIniFile> LastFreq;

    QString LogPath(const char* name = "log.kvr2") const { return Dir.path() + "/Log/" + name; }

    // Builds a log database holding only the given plan. It overwrites the shared BandPlan.txt,
    // while the modes come from whatever Modes.txt holds at that moment, so that file must be
    // written first. The log stays open in Log; tests that call this again close Log beforehand.
    // Nothing reaches the in-memory tables until a load follows.
    void MakeLog(const char* name, const QByteArray& plan)
    {
        WriteText(Dir.path() + "/DATA/BandPlan.txt", plan);
        QDir().mkpath(Dir.path() + "/Log");
        QString error;
        CreateAccessDatabase(LogPath(name), error);
        ASSERT_TRUE(error.isEmpty());
        ASSERT_TRUE(OpenADOConnection(Log, LogPath(name)));
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(Dir.path(), Log));
        ASSERT_TRUE(RebuildModesTableFromFile(Dir.path(), Log));
    }

    void SetUp() override
    {
        ClearRecordedMessages();
        // Must precede MakeLog, which imports this file into the new log.
        WriteText(Dir.path() + "/DATA/Modes.txt", Modes);
        Module = std::make_unique<TDataBaseModule>(Dir.path());
        auto& u = Module->UserDataBaseConnection;
        // One row per direction: log to ADIF, ADIF to log, and external program to log are
        // separate tables, so each conversion is tested from its own row.
        u.Execute("INSERT INTO LogModesToADIFModes (LogMode, LogSubMode, ADIFMode, ADIFSubMode) VALUES ('PSK31', '', 'PSK', 'PSK31')");
        u.Execute("INSERT INTO ADIFModesToLogModes (ADIFMode, ADIFSubMode, LogMode, LogSubMode) VALUES ('PSK', 'PSK31', 'PSK31', '')");
        u.Execute("INSERT INTO ExtProgModesToLogModes (ExtProgMode, LogMode, LogSubMode) VALUES ('FT8', 'FT8', '')");
        MakeLog("log.kvr2", BandPlan);
        // Done before the load, because the segments take their profile from this column. Only the
        // 20M SSB row gets one, which is why 14.2 has a profile and 14.05 has none.
        Log.Execute("UPDATE Bands SET Profile = 'Contest' WHERE BandADIF = '20M' AND Mode = 'SSB'");
        WriteText(Dir.path() + "/INI/profile.ini", "[Contest]\r\nCallsign=R3A\r\nUseGPS=True\r\n");
        // This reader ends with SetUp, yet the tests still expect its callsign, so the load has to
        // take the values over rather than read them later.
        TZrIniFile profile(Dir.path() + "/INI/profile.ini");
        LoadBandModeTables(Log, &u, &profile);
        LastFreq = std::make_unique<TZrIniFile>(Dir.path() + "/INI/LastFreq.ini");
        SetLastFreqIniFile(LastFreq.get());
    }
    // Runs before the fixture's members are destroyed, so the lookup code never keeps a pointer to
    // a deleted ini file.
    void TearDown() override { SetLastFreqIniFile(nullptr); }
};

}  // namespace

TEST_F(BandModeFixture, MergeAndClipOfThePlan)
{
    struct Seg {
        const char* Band;
        double Low, High;
        const char* Mode;
    };
    // Edges are in MHz, the plan's in kHz. 80M CW ends at 3.56 because RTTY starts there, RTTY is
    // stretched from 3.6 to 3.62 to meet SSB, and 40M CW becomes one piece from 7.0 to 7.06.
    const Seg expected[] = {
        {"160M", 1.81, 1.838, "CW"}, {"160M", 1.838, 1.843, "RTTY"}, {"80M", 3.5, 3.56, "CW"},   {"80M", 3.56, 3.62, "RTTY"},
        {"80M", 3.62, 3.8, "SSB"},   {"40M", 7.0, 7.06, "CW"},       {"40M", 7.06, 7.2, "SSB"},  {"20M", 14.0, 14.07, "CW"},
        {"20M", 14.07, 14.1, "FT8"}, {"20M", 14.1, 14.35, "SSB"},
    };
    const auto bands = BandTableCopy();
    ASSERT_EQ(bands.size(), std::size(expected));
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].ADIFBandName, expected[i].Band) << i;
        EXPECT_DOUBLE_EQ(bands[i].Low, expected[i].Low) << i;
        EXPECT_DOUBLE_EQ(bands[i].High, expected[i].High) << i;
        EXPECT_EQ(bands[i].Mode, expected[i].Mode) << i;
    }
    EXPECT_DOUBLE_EQ(bands[1].BandName, 1.8);  // either decimal separator
    EXPECT_EQ(bands[0].Color, 0x00FEFDD6);
    EXPECT_EQ(bands[8].Color, 0x00FFCDE4);
    EXPECT_EQ(bands[9].TrxMode, PM_SSB_U);
    EXPECT_EQ(Log.ExecuteScalar("SELECT COUNT(*) FROM Bands").toInt(), 12);  // the unreadable lines are skipped

    // Hidden rows are not loaded.
    Log.Execute("UPDATE Bands SET Visible = False WHERE BandADIF = '160M'");
    LoadBandModeTables(Log, nullptr, nullptr);
    // 160M has two segments, CW and RTTY, so hiding the band takes the count from 10 to 8.
    EXPECT_EQ(BandTableCopy().size(), std::size(expected) - 2);
}

TEST_F(BandModeFixture, FrequencyLookUpsAtTheEdges)
{
    struct Case {
        double F;
        double Band;
        const char* ADIF;
        const char* Mode;
        uint32_t Trx;
    };
    // A segment includes its lower edge and excludes its upper one: 14.07 is already FT8 and 14.35
    // belongs to nothing. A miss gives band 0, empty names and radio mode 1. Note that 1.8 still
    // resolves to 160M CW although the first segment starts at 1.81.
    const Case cases[] = {
        {14.0, 14, "20M", "CW", PM_CW_U},       {14.06999, 14, "20M", "CW", PM_CW_U}, {14.07, 14, "20M", "FT8", PM_DIG_U},
        {14.35, 0, "", "", 1},                  {1.8, 1.8, "160M", "CW", PM_CW_U},    {7.0, 7, "40M", "CW", PM_CW_U},
        {10.1, 0, "", "", 1},                   {3.56, 3.5, "80M", "RTTY", PM_DIG_U},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(GetBandFromFreq(c.F), c.Band) << c.F;
        EXPECT_EQ(GetADIFBandFromFreq(c.F), c.ADIF) << c.F;
        // Filled with values no case expects, so a call that leaves its outputs untouched on a
        // miss would fail.
        QString mode = "x";
        uint32_t trx = 0;
        GetModeDataFromFreq(mode, trx, nullptr, c.F);
        EXPECT_EQ(mode, c.Mode) << c.F;
        EXPECT_EQ(trx, c.Trx) << c.F;
    }
    EXPECT_EQ(GetTrxModeFromFreq("CW", 14.07), PM_CW_U);  // the upper edge counts here
    // No segment carries AM, so the answer is the same 1 that a miss gives.
    EXPECT_EQ(GetTrxModeFromFreq("AM", 14.07), 1u);
    EXPECT_EQ(GetBandColorFromFreq(14.2), 0x00C6FDFC);
    // The gap to 40M is 10.1 - 7.2 = 2.9 and to 20M it is 14.0 - 10.1 = 3.9, so 40M wins. Zero and
    // negative frequencies get no nearest band at all.
    EXPECT_EQ(GetBandNameFromFreq(10.1), "40M");  // between bands: the nearest
    EXPECT_EQ(GetBandNameFromFreq(14.35), "20M");
    EXPECT_EQ(GetBandNameFromFreq(0), "");
    EXPECT_EQ(GetBandNameFromFreq(-3), "");

    QString mode;
    uint32_t trx;
    // These lists are the modes a caller accepts. The segment's own mode is taken if listed, then
    // a listed mode of the same group, then the first entry.
    const QStringList phoneFirst = {"SSB", "FT8"}, digital = {"SSB", "RTTY"}, one = {"AM"};
    GetModeDataFromFreq(mode, trx, &phoneFirst, 14.02);  // CW not allowed, no CW in the list: the first
    EXPECT_EQ(mode, "SSB");
    EXPECT_EQ(trx, 1u);
    GetModeDataFromFreq(mode, trx, &phoneFirst, 14.08);  // FT8 is allowed
    EXPECT_EQ(mode, "FT8");
    GetModeDataFromFreq(mode, trx, &digital, 14.08);  // same group (DIGITAL) keeps the segment's radio mode
    EXPECT_EQ(mode, "RTTY");
    EXPECT_EQ(trx, PM_DIG_U);
    // The segment here is SSB; AM shares its PHONE group.
    GetModeDataFromFreq(mode, trx, &one, 7.1);
    EXPECT_EQ(mode, "AM");
    GetModeDataFromFreq(mode, trx, &digital, 10.1);  // no segment: the first entry
    EXPECT_EQ(mode, "SSB");

    // The result is an index into the profile table, with -1 for a frequency whose segment has no
    // profile.
    EXPECT_EQ(GetProfileIndexForFreq(14.2), 0);
    EXPECT_EQ(GetProfileIndexForFreq(14.05), -1);
    TProfileForFreq p;
    ASSERT_TRUE(GetProfileForFreq(0, p));
    EXPECT_EQ(p.Profile, "Contest");
    EXPECT_EQ(p.Callsign, "R3A");
    EXPECT_TRUE(p.UseGPS);
}

TEST_F(BandModeFixture, BandAndModeConversions)
{
    EXPECT_EQ(GetADIFBandFromBand(14), "20M");
    // The band number has to match exactly; this is not a frequency lookup.
    EXPECT_EQ(GetADIFBandFromBand(14.1), "");
    // This conversion ignores letter case, while IsADIFBand below does not.
    EXPECT_DOUBLE_EQ(GetBandFromADIFBand("20m"), 14);
    EXPECT_DOUBLE_EQ(GetBandFromADIFBand("2M"), 0);
    EXPECT_TRUE(IsADIFBand("20M"));
    EXPECT_FALSE(IsADIFBand("20m"));
    double low, high;
    // The edges span all segments of the band, from the start of CW to the end of SSB. An unknown
    // band yields zeros.
    GetBandEdges("80M", low, high);
    EXPECT_DOUBLE_EQ(low, 3.5);
    EXPECT_DOUBLE_EQ(high, 3.8);
    GetBandEdges("6M", low, high);
    EXPECT_EQ(low + high, 0);
    uint64_t lowHz, highHz;
    GetBandEdgesHz("160M", lowHz, highHz);
    EXPECT_EQ(lowHz, 1810000u);
    EXPECT_EQ(highHz, 1843000u);
    EXPECT_DOUBLE_EQ(GetBandLowFreq("20M", "FT8"), 14.07);
    // An empty mode matches no segment; it does not mean the whole band.
    EXPECT_DOUBLE_EQ(GetBandLowFreq("20M", ""), 0);

    EXPECT_EQ(GetModeGroup("RTTY"), "DIGITAL");
    EXPECT_EQ(GetModeGroup("SSB"), "PHONE");
    EXPECT_EQ(GetModeGroup("CW"), "CW");
    EXPECT_EQ(GetModeGroup("FT8"), "DIGITAL");
    EXPECT_EQ(GetModeGroup(""), "");
    EXPECT_EQ(GetModeGroup("OLIVIA"), "");
    EXPECT_EQ(GetDefaultReport("???"), "599");
    EXPECT_EQ(GetDefaultReport(""), "599");
    EXPECT_EQ(GetDefaultReport("SSB"), "59");
    EXPECT_EQ(GetDefaultReport("FT8"), "-10");
    // The second argument also admits group names. The third asks for an exact match; without it
    // part of a name is enough, so RTT is found through RTTY.
    EXPECT_TRUE(IsKnownMode("PHONE", true, true));
    EXPECT_FALSE(IsKnownMode("PHONE", false, true));
    EXPECT_TRUE(IsKnownMode("RTTY", false, true));
    EXPECT_TRUE(IsKnownMode("RTT", false, false));
    // With true the modes come quoted and comma separated, ready for an SQL IN list; with false
    // there is one per line, each ended by a newline.
    EXPECT_EQ(GetModeGroupModeList("PHONE", true), "'SSB','AM'");
    EXPECT_EQ(GetModeGroupModeList("PHONE", false), "SSB\nAM\n");
    EXPECT_EQ(GetModesOfModeGroup("PHONE", ";", false), "SSB;AM");
    EXPECT_EQ(ConvertModeByType("RTTY", TModeType::mtDXCC, true), "'DIGITAL'");
    // An embedded quote is doubled, so the result stays a valid SQL literal.
    EXPECT_EQ(ConvertModeByType("O'X", TModeType::mtLog, true), "'O''X'");
    EXPECT_EQ(ConvertModeByType("PHONE", TModeType::mtLogModeFromDXCCMode, false), "SSB\nAM\n");
    // The old entry shows that passing true clears the list before filling it.
    QStringList list = {"old"};
    FillADIFBandList(list, true);
    EXPECT_EQ(list, QStringList({"160M", "80M", "40M", "20M"}));
    FillModeList(list, true);
    EXPECT_EQ(list, QStringList({"CW", "SSB", "RTTY", "FT8", "AM"}));
    FillModeGroupList(list, true);
    EXPECT_EQ(list, QStringList({"CW", "PHONE", "DIGITAL"}));
    FillBandNameList(list, true);
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.last(), "14");

    QString a, b;
    LogModeToADIFMode("PSK31", "", a, b);
    EXPECT_EQ(std::pair(a, b), std::pair(QString("PSK"), QString("PSK31")));
    // No row exists for this pair, so mode and submode pass through unchanged.
    LogModeToADIFMode("SSB", "USB", a, b);
    EXPECT_EQ(std::pair(a, b), std::pair(QString("SSB"), QString("USB")));
    a = b = "keep";
    EXPECT_TRUE(ADIFModeToLogMode("PSK", "PSK31", a, b));
    EXPECT_EQ(a, "PSK31");
    a = "keep";
    // A miss returns false and leaves the outputs as they were, so callers can preset a default.
    EXPECT_FALSE(ADIFModeToLogMode("PSK", "", a, b));
    EXPECT_EQ(a, "keep");
    EXPECT_TRUE(ExtProgModeToLogMode("FT8", a, b));
    EXPECT_EQ(a, "FT8");
    EXPECT_FALSE(ExtProgModeToLogMode("JT65", a, b));
    EXPECT_EQ(TrxModeTextToParam("CW_R"), PM_CW_L);
    EXPECT_EQ(TrxModeTextToParam("usb"), 1u);
    EXPECT_EQ(GetModeColor("RTTY"), 0x00D2FFD8);
    EXPECT_EQ(GetModeColor("PSK"), 0x00CEC8D4);
}

TEST_F(BandModeFixture, LastFrequencyAndStep)
{
    SaveLastFreqForBand("CW", 14025000);
    EXPECT_TRUE(LastFreq->Changed());
    ASSERT_TRUE(LastFreq->SaveIfChanged());
    // The change flag was reset by the save above, so it now shows whether this call wrote
    // anything.
    SaveLastFreqForBand("CW", 14025000);  // the same pair writes nothing
    EXPECT_FALSE(LastFreq->Changed());
    SaveLastFreqForBand("CW", 10120000);  // outside the plan: cached, not written
    EXPECT_FALSE(LastFreq->Changed());
    uint64_t hz;
    QString mode;
    GetLastFreqMode("20M", hz, mode, false);
    EXPECT_EQ(hz, 14025000u);
    EXPECT_EQ(mode, "CW");
    GetLastFreqMode("40M", hz, mode, false);
    EXPECT_EQ(hz, 0u);
    EXPECT_EQ(mode, "");
    // The last argument asks for a fallback: with nothing stored, the band's low edge of 7.0 MHz
    // is returned in Hz.
    GetLastFreqMode("40M", hz, mode, true);
    EXPECT_EQ(hz, 7000000u);

    struct Case {
        uint64_t Stored;
        uint64_t Read;
    };
    // Values are held between 10 and 5000: 7 reads back as 10 and 9000 as 5000. 250 comes last
    // because the raw ini value is checked after the loop.
    for (const Case c : {Case{7, 10}, Case{9000, 5000}, Case{250, 250}}) {
        WriteHerzInPoint("BandMap", c.Stored, "Trx1");
        EXPECT_EQ(ReadHerzInPoint("BandMap", "Trx1"), c.Read);
    }
    EXPECT_EQ(LastFreq->ReadString("BandMap", "Trx1_HerzInPoint", ""), "250");
    // A key that was never written gives the default of 100.
    EXPECT_EQ(ReadHerzInPoint("BandMap", "Missing"), 100u);

    // 14025.06 kHz is rounded to one decimal, which is kept even when it is zero. FloatToPointStr
    // instead rounds to four decimals and drops trailing zeros.
    EXPECT_EQ(FreqHzToKHzStr(14025060), "14025.1");
    EXPECT_EQ(FreqHzToKHzStr(7000000), "7000.0");
    EXPECT_EQ(FloatToPointStr(3.14159), "3.1416");
    EXPECT_EQ(FloatToPointStr(14), "14");
    EXPECT_EQ(FloatToPointStr(-2.25), "-2.25");
}

TEST_F(BandModeFixture, ReloadsAndRebuilds)
{
    // A second log without profiles leaves none of the first.
    Log.Close();
    MakeLog("other.kvr2", "14;20M;14000;14350;SSB;USB\r\n");
    LoadBandModeTables(Log, nullptr, nullptr);
    EXPECT_EQ(BandTableCopy().size(), 1u);
    EXPECT_TRUE(ProfileTableCopy().empty());
    EXPECT_EQ(GetProfileIndexForFreq(14.2), -1);

    // Readers see the old or the new plan, never a part of one.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Works on the shared tables while the main thread reloads them. The one-segment and
    // ten-segment plans both place 14.2 in band 14, so a different count or band means a
    // half-replaced table was seen. Problems are only counted here and checked after the thread
    // has ended.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            const size_t n = BandTableCopy().size();
            if (n != 1 && n != 10)
                ++bad;
            if (GetBandFromFreq(14.2) != 14)
                ++bad;
        }
    }));
    reader->start();
    // The first log was closed, but its file still holds the full plan, so the loop can alternate
    // between both. Even passes load 10 segments, odd ones 1.
    auto first = CreateADOConnection(LogPath());
    for (int i = 0; i < 20; ++i)
        LoadBandModeTables(i % 2 ? Log : *first, nullptr, nullptr);
    stop = true;
    // The thread uses local variables by reference, so it must finish before they go out of scope.
    reader->wait();
    EXPECT_EQ(bad, 0);

    // Missing files: the message, and the tables stay.
    QFile::remove(Dir.path() + "/DATA/BandPlan.txt");
    ClearRecordedMessages();
    EXPECT_FALSE(RebuildBandsTableFromBandPlan(Dir.path(), Log));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // Cuts off whatever prefix ComposeMsgText adds to an empty text, leaving only the message
    // itself to compare.
    EXPECT_EQ(RecordedMessages()[0].Text.mid(ComposeMsgText(QString()).size()),
              "File " + Dir.path() + "/DATA/BandPlan.txt not found!");
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error");
    EXPECT_EQ(Log.ExecuteScalar("SELECT COUNT(*) FROM Bands").toInt(), 1);

    // Spaces around the names are trimmed, and the line without a separator is skipped.
    WriteText(Dir.path() + "/DATA/SubModes.txt", " FT4 ; MFSK \r\nJS8;MFSK\r\nbad\r\n");
    ASSERT_TRUE(RebuildSubModesTableFromFile(Dir.path(), Module->UserDataBaseConnection));
    EXPECT_EQ(Module->GetModeFromSubmode("FT4"), "MFSK");
    QStringList subs;
    Module->GetSubModesFromMode("MFSK", subs, true);
    EXPECT_EQ(subs, QStringList({"FT4", "JS8"}));
}

TEST_F(BandModeFixture, ExactLookUpsFollowAReloadOnEveryThread)
{
    // A mode listed after one its name contains keeps the earlier one's group,
    // as the scan of the table gives it.
    WriteText(Dir.path() + "/DATA/Modes.txt", "PSK;DIGITAL;599\r\nPSK31;XPSK;599\r\nCW;CW;599\r\n");
    ASSERT_TRUE(RebuildModesTableFromFile(Dir.path(), Log));
    LoadBandModeTables(Log, nullptr, nullptr);
    // PSK31 has its own row with group XPSK, but PSK stands earlier in the table and is contained
    // in the name, so its group is returned.
    EXPECT_EQ(GetModeGroup("PSK31"), "DIGITAL");
    EXPECT_EQ(GetModeGroup("PSK3"), "DIGITAL");  // not listed: the scan
    EXPECT_TRUE(IsKnownMode("XPSK", true, true));
    EXPECT_FALSE(IsKnownMode("XPSK", false, true));
    EXPECT_FALSE(IsKnownMode("SSB", true, true));

    // These force the order: first lookup, reload, second lookup. The reader has thus already been
    // answered from the old tables when the new ones arrive, and must not repeat that answer.
    std::binary_semaphore asked{0}, reloaded{0};
    // Each starts as the opposite of its expected value, so a lookup that never ran cannot pass.
    bool before = false, after = true, modeAfter = true;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        before = IsADIFBand("40M");
        asked.release();
        reloaded.acquire();
        after = IsADIFBand("40M");
        modeAfter = IsKnownMode("PSK31", false, true);
    }));
    reader->start();
    asked.acquire();
    Log.Close();
    MakeLog("other.kvr2", "14;20M;14000;14350;SSB;USB\r\n");
    // MakeLog has just imported the PSK list still on disk, so the standard modes are written and
    // imported again before the load.
    WriteText(Dir.path() + "/DATA/Modes.txt", Modes);
    ASSERT_TRUE(RebuildModesTableFromFile(Dir.path(), Log));
    LoadBandModeTables(Log, nullptr, nullptr);
    reloaded.release();
    reader->wait();
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_FALSE(modeAfter);
    EXPECT_FALSE(IsADIFBand("40M"));
    EXPECT_TRUE(IsADIFBand("20M"));
    // The standard list has no PSK entry, so neither a row nor the scan can give a group.
    EXPECT_EQ(GetModeGroup("PSK31"), "");
}

TEST_F(BandModeFixture, SpotServerLoaderFromTheNamedLog)
{
    // The fixture's plan merges rows of one band and mode and closes the
    // gap before the next mode (80 m RTTY reaches 3620 kHz).
    TZrIniFile mainIni;
    mainIni.WriteString("MainSetup", "DataBaseName", "other.kvr2");
    // Closed before and after building the log, since the loader under test opens the database by
    // itself from the settings.
    Log.Close();
    MakeLog("other.kvr2", "14;20M;14000;14070;CW;CW\r\n14;20M;14100;14350;SSB;USB\r\n14;20M;14350;14360;SSB;USB\r\n");
    Log.Close();
    // Still the fixture's 10 segments; comparing against it shows that the loader replaced the
    // tables.
    const size_t before = BandTableCopy().size();
    LoadBandModeListsFromLog(mainIni, Dir.path());  // a bare name: the data folder's Log/
    const auto bands = BandTableCopy();
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_NE(before, bands.size());
    EXPECT_DOUBLE_EQ(bands[0].High, 14.1);   // the gap closed up to the next segment
    EXPECT_DOUBLE_EQ(bands[1].High, 14.36);  // same band and mode: merged

    // A database that cannot be opened, or one without the tables: an
    // exception, and the tables stay.
    mainIni.WriteString("MainSetup", "DataBaseName", "missing.kvr2");
    EXPECT_THROW(LoadBandModeListsFromLog(mainIni, Dir.path()), EZrException);
    QString error;
    CreateAccessDatabase(Dir.path() + "/Log/empty.kvr2", error);
    ASSERT_TRUE(error.isEmpty());
    // A full path, written with backslashes, in place of the bare name used above.
    mainIni.WriteString("MainSetup", "DataBaseName", Dir.path() + "\\Log\\empty.kvr2");
    EXPECT_THROW(LoadBandModeListsFromLog(mainIni, Dir.path()), EZrException);
    // Both failed loads must leave the two segments of the last good one in place.
    EXPECT_EQ(BandTableCopy().size(), 2u);
}
