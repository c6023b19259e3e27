/*
 * Runs a TSpotFiles against a temporary directory and reads back what lands in its Temp folder,
 * either as raw bytes or as decoded records. A spot passes the filter of its source on its way to
 * the common spots file, while a spot of the own call also goes to a second file. Both kinds of
 * file, and the telnet text files, stop growing at a cap and count what was dropped. The later
 * tests check the named mutex that writers and the reader share, first between threads and then
 * between real processes.
 */
#include "SpotTestSupport.h"
#include "spotserver/SpotFiles.h"
#include "spotserver/SpotFilter.h"
#include "spotserver/SpotLine.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <map>
#include <thread>
#include <set>

namespace {

// A missing file and an empty one both give an empty array, so tests that care about the
// difference ask QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files keeps a pointer to Filters, so it is declared after it: members are destroyed in reverse
// order and Files goes first.
struct SpotFilesFixture : ::testing::Test {
    QTemporaryDir Dir;
    TSpotFilters Filters;
    std::unique_ptr<TSpotFiles> Files;
    void SetUp() override
    {
        LoadSpotTestTablesOnce();
        ClearRecordedMessages();
        ASSERT_TRUE(QDir().mkpath(Dir.path() + "/Temp"));
        Files = std::make_unique<TSpotFiles>(Dir.path(), SpotTestMutexName(Dir), &Filters);
    }
    // Builds a spot without the parser. Frequency, times and country stay at their defaults, and
    // source 1 makes the spot subject to the filter that OwnCallAndFilterRouting loads.
    TSpot SpotOf(const QString& call, uint8_t source = 1)
    {
        TSpot spot;
        spot.SetDXCall(call);
        spot.SetSpotterCall("W3LPL");
        spot.SetBandADIF("20M");
        spot.SetMode("CW");
        spot.SpotSource = source;
        return spot;
    }
    std::vector<TSpot> Records(const QString& path) { return ReadSpotRecordFile(path); }
};

}  // namespace

TEST_F(SpotFilesFixture, RecordBytesOfAParsedSpot)
{
    TSpotTestClock clock;
    clock.Set(46037.75);  // 2026-01-15 18:00 UTC
    TSpot spot;
    ASSERT_TRUE(ParseDXdeLine("DX de W3LPL-#:   14025.0  DL1ABC       CW 599 EU-005 QSL via M0XYZ           1200Z",
                              spot, TSpotModes{{"CW", "SSB"}, {}}));
    // The parser does not know the connection, so source and skimmer flag are set by hand before
    // storing.
    spot.SpotSource = 2;
    spot.Skimmer = true;
    ASSERT_TRUE(Files->StoreAcceptedSpot(spot));

    // Starts from zeros, so the comparison also demands that every byte not put below is zero,
    // such as the rest of each text array. The call at 0 and the country at 21 show a 21-byte
    // slot: 20 characters and a closing zero.
    QByteArray expected(277, '\0');
    auto put = [&](int at, const QByteArray& bytes) { expected.replace(at, bytes.size(), bytes); };
    put(0, "DL1ABC");
    put(21, "DL");
    put(42, "CW 599 EU-005 QSL via M0XYZ");
    put(143, "W3LPL-#");
    put(164, "20M");
    put(195, "CW");
    put(216, "EU-005");
    put(228, QByteArray::fromHex("00000000b07ae640"));  // 46037.5: 12:00 of that day
    put(236, QByteArray::fromHex("00000000b87ae640"));  // 46037.75: received 18:00
    // Numbers are stored low byte first: 14025000 is 0xD60128, hence 28 01 d6 and five zero bytes.
    put(244, QByteArray::fromHex("2801d60000000000"));  // 14,025,000 Hz
    put(252, QByteArray::fromHex("0000000000002c40"));  // band 14 MHz
    put(263, QByteArray::fromHex("02"));                // connection 2
    put(264, QByteArray::fromHex("00000010"));          // status not yet computed
    put(276, QByteArray::fromHex("01"));                // skimmer connection
    EXPECT_EQ(ReadAll(Files->SpotsFile()).toHex(), expected.toHex());
    EXPECT_FALSE(QFile::exists(Files->MyCallSpotsFile()));
}

TEST_F(SpotFilesFixture, OwnCallAndFilterRouting)
{
    // Hides R3A for source 1 only, so the same call sent as source 2 still passes.
    WriteSpotTestFile(Dir.path() + "/INI/SpotServer/TelnetSpots.ini", "[HideCalls]\r\nCalls=1\r\nCalls0=R3A\r\n");
    Filters.ReloadSpotFilters(Dir.path() + "/INI/SpotServer");

    // MyCall empty: nothing goes to the own-call file.
    EXPECT_FALSE(Files->StoreAcceptedSpot(SpotOf("R3A")));
    EXPECT_TRUE(Files->StoreAcceptedSpot(SpotOf("DL1ABC")));
    EXPECT_FALSE(QFile::exists(Files->MyCallSpotsFile()));

    Files->SetMyCall("R3A");
    // A spotter of its own lets the checks below tell this record from the other R3A spots.
    TSpot rejected = SpotOf("R3A");
    rejected.SetSpotterCall("K1TTT");
    // The return value reports the filter's verdict, not whether anything was written: this spot
    // returns false and yet lands in the own-call file.
    EXPECT_FALSE(Files->StoreAcceptedSpot(rejected));  // rejected, still the own call
    EXPECT_TRUE(Files->StoreAcceptedSpot(SpotOf("R3A", 2)));  // source 2 has no filter: both files
    // Masks and the own call compare with case: "r3a" is neither hidden nor the own call.
    EXPECT_TRUE(Files->StoreAcceptedSpot(SpotOf("r3a")));

    std::vector<TSpot> all = Records(Files->SpotsFile());
    std::vector<TSpot> own = Records(Files->MyCallSpotsFile());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].GetDXCall(), "DL1ABC");
    EXPECT_EQ(all[1].GetDXCall(), "R3A");
    EXPECT_EQ(all[2].GetDXCall(), "r3a");
    // The two are the rejected spot and the one from source 2. The R3A spot stored before
    // SetMyCall is not added afterwards.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].GetSpotterCall(), "K1TTT");
    EXPECT_EQ(own[1].SpotSource, 2);
    // The filter was asked for the rejected own-call spot: its spotter is seen.
    EXPECT_TRUE(Filters.Filter(1)->ActiveSpotters().Items().contains("K1TTT"));
}

TEST_F(SpotFilesFixture, AFullFileDropsAndCountsUntilDrained)
{
    std::vector<QString> statusLines;
    Files->OnStatusLine = [&](const QString& line) { statusLines.push_back(line); };
    // The cap is 3 * 277 = 831 bytes, so of the five spots three are written and two are only
    // counted.
    Files->SetCapBytes(3 * TSpot::RecordSize);
    for (int i = 0; i < 5; ++i)
        Files->StoreAcceptedSpot(SpotOf(QString("DL%1ABC").arg(i)));
    EXPECT_EQ(ReadAll(Files->SpotsFile()).size(), 3 * TSpot::RecordSize);
    EXPECT_EQ(Files->DroppedCount(Files->SpotsFile()), 2);
    EXPECT_TRUE(statusLines.empty());

    // The main program drains: the next spot fits and the drops are told once.
    ASSERT_TRUE(QFile::remove(Files->SpotsFile()));
    // This spot finds room, which reports the two drops and sets the count back to 0. The next one
    // has nothing to report, so a single status line is expected.
    Files->StoreAcceptedSpot(SpotOf("F5ABC"));
    Files->StoreAcceptedSpot(SpotOf("F6ABC"));
    ASSERT_EQ(Records(Files->SpotsFile()).size(), 2u);
    EXPECT_EQ(Files->DroppedCount(Files->SpotsFile()), 0);
    const QString line = "Spot file full: 2 spots dropped [SpotsDataList.zr]";
    ASSERT_EQ(statusLines.size(), 1u);
    EXPECT_EQ(statusLines[0], line);
    EXPECT_EQ(ReadAll(Files->TelnetFile(1)), (line + "\n").toLatin1());

    // A packet that only partly fits keeps its first whole records.
    ASSERT_TRUE(QFile::remove(Files->SpotsFile()));
    // Five records meet room for three. The count starts again from 0 after the report above, so
    // it reaches 2 and not 4.
    Files->StoreAcceptedSpots({SpotOf("G1A"), SpotOf("G2A"), SpotOf("G3A"), SpotOf("G4A"), SpotOf("G5A")});
    const std::vector<TSpot> kept = Records(Files->SpotsFile());
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2].GetDXCall(), "G3A");
    EXPECT_EQ(ReadAll(Files->SpotsFile()).size() % TSpot::RecordSize, 0);
    EXPECT_EQ(Files->DroppedCount(Files->SpotsFile()), 2);

    // The text files stop at the cap too.
    Files->SetCapBytes(TSpot::RecordSize);
    // The cap is now 277 bytes: the first 200 fit, but 400 would not. The second text is refused
    // whole, and text files count dropped bytes, not lines, hence 200.
    const QString text = QString("x").repeated(200);
    EXPECT_TRUE(Files->AppendTextToFileLocked(Files->TelnetFile(2), text));
    EXPECT_FALSE(Files->AppendTextToFileLocked(Files->TelnetFile(2), text));
    EXPECT_EQ(Files->DroppedCount(Files->TelnetFile(2)), 200);

    // The setting is in KB and the result in bytes: 64 gives 65536. A missing key gives the
    // default, and a negative value is raised to 1 KB, so the cap cannot become zero or less.
    TZrIniFile ini;
    EXPECT_EQ(ReadSpotFileCapBytes(ini), int64_t(DefaultMaxSpotFileKB) * 1024);
    ini.WriteInteger("SpotServer", "MaxSpotFileKB", 64);
    EXPECT_EQ(ReadSpotFileCapBytes(ini), 64 * 1024);
    ini.WriteInteger("SpotServer", "MaxSpotFileKB", -5);
    EXPECT_EQ(ReadSpotFileCapBytes(ini), 1024);
}

TEST_F(SpotFilesFixture, TextLinesAndCleanUp)
{
    Files->AppendTelnetLog(3, "Connected: [127.0.0.1:7300]");
    // AppendTextToFileLocked writes the text as it is, so the newline is part of it, while
    // AppendTelnetLog adds its own. The 12 escaped UTF-8 bytes come out as 6, one per letter.
    Files->AppendTextToFileLocked(Files->TelnetFile(3), QString::fromUtf8("de UA3ABC: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"));
    // The ANSI code page (windows-1251 by default).
    EXPECT_EQ(ReadAll(Files->TelnetFile(3)), QByteArray("Connected: [127.0.0.1:7300]\nde UA3ABC: \xcf\xf0\xe8\xe2\xe5\xf2\n"));
    // Stored once before and once after SetMyCall, so that both the common and the own-call file
    // exist when the clean-up runs.
    Files->StoreAcceptedSpot(SpotOf("DL1ABC"));
    Files->SetMyCall("DL1ABC");
    Files->StoreAcceptedSpot(SpotOf("DL1ABC"));
    Files->AppendTelnetLog(1, "a");
    Files->AppendTelnetLog(2, "b");
    // Stands for a file of somebody else in the same folder, which the clean-up must leave alone.
    WriteSpotTestFile(Dir.path() + "/Temp/Other.tmp", "keep");
    Files->DeleteExchangeFiles();
    EXPECT_EQ(QDir(Dir.path() + "/Temp").entryList(QDir::Files), QStringList{"Other.tmp"});
}

TEST_F(SpotFilesFixture, APacketHoldsTheMutexOnce)
{
    // While a packet is stored the reader cannot take the file between two
    // of its records.
    auto reader = CreateGlobalMutex(SpotTestMutexName(Dir), false);
    {
        // The store below runs while this thread already holds the lock and must still complete,
        // so a caller can put several stores under one hold.
        TSpotFiles::TLock packet(*Files);
        ASSERT_TRUE(packet.Held());
        Files->StoreAcceptedSpots({SpotOf("DL1ABC"), SpotOf("F5ABC")});
        std::atomic<bool> taken{false};
        // The attempt comes from another thread because a mutex may let its own holder in again.
        // That thread also releases what it took, and it is joined before the lock's scope ends,
        // so the whole attempt falls inside the hold.
        std::thread other([&] { taken = reader->Acquire(50); if (taken) reader->Release(); });
        other.join();
        EXPECT_FALSE(taken);
    }
    EXPECT_TRUE(reader->Acquire(1000));
    EXPECT_EQ(Records(Files->SpotsFile()).size(), 2u);
    reader->Release();
}

// Two spot-server-like processes append while this one drains as the main
// program does: take the mutex, read the whole file, delete it.
TEST(SpotFilesProcesses, TwoWritersAndADrainerLoseNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Temp"));
    const QString mutexName = SpotTestMutexName(dir);
    const QString file = dir.path() + "/Temp/SpotsDataList.zr";
    constexpr int perWriter = 5000;
    auto drainer = CreateGlobalMutex(mutexName, false);

    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w].start(KAVRO_SPOT_APPENDER, {dir.path(), mutexName, QString::number(perWriter), QString("W%1").arg(w)});
        ASSERT_TRUE(writers[w].waitForStarted(10000));
    }
    // A record is recognised by its call and frequency, so each writer has its own call (W0, W1)
    // and must not repeat a frequency.
    std::map<QString, std::set<uint64_t>> seen;
    int records = 0, doubled = 0, partial = 0, passes = 0;
    // Reading and deleting happen under one hold. If the mutex were released in between, a record
    // appended there would be deleted unread. A pass that cannot get the mutex is skipped, as a
    // later one picks up the same data.
    auto drain = [&] {
        if (!drainer->Acquire(1000))
            return;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            f.close();
            QFile::remove(file);
            // Adds 1 when the size is no multiple of the record size, which means a torn record
            // was seen.
            partial += bytes.size() % TSpot::RecordSize != 0;
            std::vector<TSpot> spots;
            DecodeSpotRecords(bytes.constData(), bytes.size(), spots);
            for (const TSpot& s : spots) {
                ++records;
                // insert().second is false for a frequency already in the set, so each repeat adds
                // 1.
                doubled += !seen[s.GetDXCall()].insert(s.Freq).second;
            }
            ++passes;
        }
        drainer->Release();
    };
    QElapsedTimer timer;
    timer.start();
    while ((writers[0].state() != QProcess::NotRunning || writers[1].state() != QProcess::NotRunning) &&
           timer.elapsed() < 120000) {
        drain();
        // Besides pausing briefly, this lets QProcess notice the exit: no event loop runs here,
        // and without it state() would stay at Running until the time limit.
        for (QProcess& p : writers)
            p.waitForFinished(1);
    }
    // Takes what was appended between the last pass and the writers' exit; without it the total
    // could fall short of 10000.
    drain();
    for (QProcess& p : writers) {
        ASSERT_EQ(p.state(), QProcess::NotRunning);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), "DONE");
    }
    EXPECT_EQ(records, 2 * perWriter);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(seen["W0"].size(), size_t(perWriter));
    EXPECT_EQ(seen["W1"].size(), size_t(perWriter));
    EXPECT_GT(passes, 1);  // the drainer really ran between appends
}
