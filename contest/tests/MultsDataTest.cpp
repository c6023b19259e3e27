/*
 * Checks the tables of worked multipliers held by ContestCfg(): when IsNewMult calls a value new,
 * what AddWkdMult records and returns, and how the tables are saved, restored and named. The
 * configuration is one program-wide object, so the fixture builds a fresh contest before its tests
 * and clears it afterwards. In that contest the multiplier at index n also has kind n, so one
 * number serves as index into WkdMults and as kind. The plug-in test at the end works without the
 * fixture and builds the configuration from loaded plug-ins.
 */
#include "contest/ContestMonitor.h"
#include "contest/ContestPluginHost.h"
#include "contest/MultsData.h"
#include "Utils/db/ZrTable.h"
#include "Utils/tests/support/TestSupport.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRecursiveMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>

namespace {

const QString kCW = QStringLiteral("CW"), kSSB = QStringLiteral("SSB");
// The order given to Build sets the masks: 20M comes first and has 1, 40M second and has 2.
const QString k20 = QStringLiteral("20M"), k40 = QStringLiteral("40M");

// Kinds 0 to 3, one multiplier each, named after the kind.
void multsBuildFourKinds()
{
    std::vector<TMults> mults;
    for (uint16_t kind = 0; kind < 4; ++kind)
        mults.push_back({QStringLiteral("Kind%1").arg(kind), {}, kind});
    QString error;
    // The ASSERT macros need a function that returns void. A fatal failure here during SetUp keeps
    // gtest from running the test body.
    ASSERT_TRUE(ContestCfg().Build(QStringLiteral("Test"), QString(), {kCW, kSSB}, {k20, k40}, mults, error));
}

class MultsDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Messages outlast a single test, and some tests below expect none or an exact number of
        // them.
        ClearRecordedMessages();
        multsBuildFourKinds();
    }
    void TearDown() override { ContestCfg().Clear(); }
};

TEST_F(MultsDataTest, KindsDecideWhereAValueIsNew)
{
    struct TCase {
        int Kind;
        QString Band, Mode;
        bool New;
    };
    // Each kind has "DL" worked on 20M in CW.
    const std::vector<TCase> cases = {
        {0, k20, kCW, false}, {0, k40, kSSB, false},                         // once
        {1, k20, kCW, false}, {1, k20, kSSB, false}, {1, k40, kCW, true},    // per band
        {2, k20, kCW, false}, {2, k40, kCW, false},  {2, k20, kSSB, true},   // per mode
        {3, k20, kCW, false}, {3, k20, kSSB, true},  {3, k40, kCW, true},    // per band and mode
    };
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_TRUE(IsNewMult(QStringLiteral("DL"), kind, k20, kCW)) << kind;
        // The result tells whether something was recorded: 1 the first time, 0 for a repeat in the
        // same place.
        EXPECT_EQ(AddWkdMult(QStringLiteral("DL"), kind, k20, kCW), 1) << kind;
        EXPECT_EQ(AddWkdMult(QStringLiteral("DL"), kind, k20, kCW), 0) << kind;
    }
    // For kind 3 the loop above left mask 1 (20M) in the CW column. 40M in CW needs bit 2, which
    // is missing, and the SSB column lacks the 20M bit, so both are new.
    for (const TCase& c : cases)
        EXPECT_EQ(IsNewMult(QStringLiteral("DL"), c.Kind, c.Band, c.Mode), c.New)
            << c.Kind << " " << c.Band.toStdString() << " " << c.Mode.toStdString();
    // Flag 2 decides the columns: mode columns for 2 and 3, Bands for 1.
    EXPECT_NE(ContestCfg().WkdMults[3]->FieldByName(kSSB), nullptr);
    EXPECT_EQ(ContestCfg().WkdMults[3]->FieldByName(QStringLiteral("Bands")), nullptr);
    EXPECT_NE(ContestCfg().WkdMults[1]->FieldByName(QStringLiteral("Bands")), nullptr);
    // Kind 0 needs no column beside Mult: that the row exists is the whole record.
    EXPECT_EQ(ContestCfg().WkdMults[0]->Fields().Count(), 1);
    // Kind 3 records the band masks per mode; kind 2 a 1.
    EXPECT_EQ(AddWkdMult(QStringLiteral("DL"), 3, k40, kCW), 1);
    // Find places the table on the DL row, and the FieldByName call after it reads that row, hence
    // the ASSERT.
    ASSERT_TRUE(ContestCfg().WkdMults[3]->Find(QStringLiteral("Mult"), {QStringLiteral("DL")}, true));
    // 1 for 20M from the loop plus 2 for 40M just added.
    EXPECT_EQ(ContestCfg().WkdMults[3]->FieldByName(kCW)->AsInteger(), 3);
    ASSERT_TRUE(ContestCfg().WkdMults[2]->Find(QStringLiteral("Mult"), {QStringLiteral("DL")}, true));
    EXPECT_EQ(ContestCfg().WkdMults[2]->FieldByName(kCW)->AsInteger(), 1);
}

// A per-mode column written by another program (or an older one) may hold
// any number: recording and asking read it the same way, worked unless 0.
TEST_F(MultsDataTest, PerModeColumnReadOneWayForRecordingAndAsking)
{
    QTemporaryDir dir;
    {
        // Filled by hand, because the numbers needed in the CW column are not those AddWkdMult
        // writes for kind 2.
        TZrTable t;
        t.Fields().AddField(QStringLiteral("Mult"), ZrTbl::vftString, 20);
        t.Fields().AddField(kCW, ZrTbl::vftInteger, 0);
        t.Fields().AddField(kSSB, ZrTbl::vftInteger, 0);
        t.SetActive(true);
        // 2 would be missed by a test of the lowest bit, -1 by a test for more than zero. Only
        // "I", with 0, may count as not worked.
        const std::pair<const char*, int> rows[] = {{"DL", 2}, {"F", -1}, {"I", 0}, {"ON", 1}};
        for (const auto& [value, cw] : rows) {
            t.Insert();
            t.FieldByName(QStringLiteral("Mult"))->SetAsString(QString::fromLatin1(value));
            t.FieldByName(kCW)->SetAsInteger(cw);
            t.FieldByName(kSSB)->SetAsInteger(0);
            t.Post();
        }
        ASSERT_TRUE(t.SaveToFile(dir.filePath(QStringLiteral("Kind2.kvr"))));
    }
    // Only Kind2.kvr exists. The absent files of the other three multipliers must not raise a
    // message.
    ContestCfg().RestoreMults(dir.path());
    ASSERT_TRUE(RecordedMessages().empty());
    for (const char* value : {"DL", "F", "I", "ON"}) {
        const QString v = QString::fromLatin1(value);
        // Asked before recording, since AddWkdMult changes the answer.
        const bool isNew = IsNewMult(v, 2, k40, kCW);
        EXPECT_EQ(AddWkdMult(v, 2, k40, kCW), isNew ? 1 : 0) << value;
        EXPECT_FALSE(IsNewMult(v, 2, k40, kCW)) << value << " stays new after it was recorded";
        EXPECT_EQ(isNew, v == QLatin1String("I")) << value;
    }
}

TEST_F(MultsDataTest, DashesBlanksAndForeignBandsNeverCount)
{
    for (int kind = 0; kind < 4; ++kind) {
        // " - " is there to show that blanks around a dash do not turn it into a value.
        for (const QString& v : {QStringLiteral("-"), QStringLiteral("   "), QString(), QStringLiteral(" - ")}) {
            EXPECT_FALSE(IsNewMult(v, kind, k20, kCW));
            EXPECT_EQ(AddWkdMult(v, kind, k20, kCW), 0);
        }
        // A band or mode outside the contest's own lists answers "not new", although DL has not
        // been worked at all here.
        EXPECT_FALSE(IsNewMult(QStringLiteral("DL"), kind, QStringLiteral("20m"), kCW));  // case counts
        EXPECT_FALSE(IsNewMult(QStringLiteral("DL"), kind, k20, QStringLiteral("cw")));
        EXPECT_EQ(AddWkdMult(QStringLiteral("DL"), kind, QStringLiteral("80M"), kCW), 0);
        EXPECT_FALSE(IsNewMult(QStringLiteral("DL"), kind + 10, k20, kCW));  // no such multiplier
        // Refused values must not leave a row behind either.
        EXPECT_EQ(ContestCfg().WkdMults[size_t(kind)]->RecordCount(), 0);
    }
    // 40M is the second band, number 1, so its mask is 1 << 1 = 2. An unknown name gives the
    // number -1.
    EXPECT_EQ(GetContestBandMask(k40), 2);
    EXPECT_EQ(GetContestBandNumber(QStringLiteral("40m")), -1);
    EXPECT_EQ(GetContestModeNumber(kSSB), 1);
    EXPECT_EQ(ContestCfg().CheckBand(k20), k20);
    EXPECT_TRUE(ContestCfg().CheckMode(QStringLiteral("FM")).isEmpty());
    QComboBox box;
    // The old entry shows that filling replaces the contents: two entries are expected, not three.
    box.addItem(QStringLiteral("old"));
    FillBandComboBox(&box);
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(1), k40);
    EXPECT_EQ(box.currentIndex(), 0);
    FillModeComboBox(&box);
    EXPECT_EQ(box.currentText(), kCW);
}

TEST_F(MultsDataTest, LongValueIsFoundAgainInItsStoredForm)
{
    // The Mult column holds 20 characters. If the search used all 25, it would miss the stored row
    // and the value would count again at every contact.
    const QString longValue = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25 characters
    EXPECT_EQ(StoredMultValue(longValue), longValue.left(20));
    EXPECT_EQ(AddWkdMult(longValue, 1, k20, kCW), 1);
    EXPECT_FALSE(IsNewMult(longValue, 1, k20, kCW));
    EXPECT_EQ(AddWkdMult(longValue, 1, k20, kCW), 0);
    EXPECT_EQ(ContestCfg().WkdMults[1]->RecordCount(), 1);
}

TEST_F(MultsDataTest, MoreThanSixteenBandsAreRefused)
{
    QStringList bands;
    // A band mask has 16 bits: the sixteenth band takes 1 << 15 = 0x8000, and a seventeenth would
    // have no bit left.
    for (int i = 0; i < 17; ++i)
        bands << QStringLiteral("B%1").arg(i);
    QString error;
    EXPECT_FALSE(ContestCfg().Build(QStringLiteral("Wide"), QString(), {kCW}, bands, {{QStringLiteral("M"), {}, 1}}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("17 bands")));
    // A refused build also drops the contest that SetUp had built, so no half of either remains.
    EXPECT_TRUE(ContestCfg().Band.empty());
    EXPECT_TRUE(ContestCfg().Mults.empty());
    bands.removeLast();
    EXPECT_TRUE(ContestCfg().Build(QStringLiteral("Wide"), QString(), {kCW}, bands, {{QStringLiteral("M"), {}, 1}}, error));
    EXPECT_EQ(ContestCfg().Band.back().BandMask, 0x8000);
}

TEST_F(MultsDataTest, SaveAndRestore)
{
    QTemporaryDir dir;
    EXPECT_EQ(AddWkdMult(QStringLiteral("DL"), 1, k20, kCW), 1);
    EXPECT_EQ(AddWkdMult(QStringLiteral("F"), 3, k40, kSSB), 1);
    EXPECT_EQ(AddWkdMult(QStringLiteral("ON"), 3, k20, kCW), 1);
    EXPECT_TRUE(ContestCfg().SaveMults(dir.path()).isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Kind1.kvr"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Kind0.kvr"))));  // no rows, no file

    // Building again empties the tables, which the next check confirms. The answers after
    // RestoreMults can then come only from the files.
    multsBuildFourKinds();
    EXPECT_TRUE(IsNewMult(QStringLiteral("DL"), 1, k20, kCW));
    ContestCfg().RestoreMults(dir.path());
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_FALSE(IsNewMult(QStringLiteral("DL"), 1, k20, kCW));
    // The restored mask for DL holds 20M alone, so 40M is still new.
    EXPECT_TRUE(IsNewMult(QStringLiteral("DL"), 1, k40, kCW));
    EXPECT_FALSE(IsNewMult(QStringLiteral("F"), 3, k40, kSSB));
    EXPECT_TRUE(IsNewMult(QStringLiteral("F"), 3, k40, kCW));
    // Rows keep their order and new ones go in order.
    EXPECT_EQ(AddWkdMult(QStringLiteral("EA"), 3, k20, kCW), 1);
    TZrTable& t = *ContestCfg().WkdMults[3];
    QStringList order;
    // EA was added last, after the restored F and ON, yet must come first.
    for (t.First(); !t.Eof(); t.Next())
        order << t.FieldByName(QStringLiteral("Mult"))->AsString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("EA"), QStringLiteral("F"), QStringLiteral("ON")}));
}

TEST_F(MultsDataTest, DamagedFileIsReportedAndStartsEmpty)
{
    QTemporaryDir dir;
    // The length is given because the text contains zero bytes: 1 + 3 + 7 = 11. Without it the
    // array would end at the first zero.
    ASSERT_TRUE(WriteTestFile(dir.filePath(QStringLiteral("Kind1.kvr")), QByteArray("\x40\0\0\0garbage", 11)));
    // A sound table of other columns (no Bands) is no worked table of kind 1 either.
    TZrTable other;
    other.Fields().AddField(QStringLiteral("Mult"), ZrTbl::vftString, 20);
    other.SetActive(true);
    other.Insert();
    other.FieldByName(QStringLiteral("Mult"))->SetAsString(QStringLiteral("DL"));
    other.Post();
    // Kind 3 needs the columns CW and SSB, which this readable table lacks.
    ASSERT_TRUE(other.SaveToFile(dir.filePath(QStringLiteral("Kind3.kvr"))));
    ContestCfg().RestoreMults(dir.path());
    // One message for each of the two files present, none for the absent Kind0 and Kind2.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Can not load mult table: \r\n") +
                                                    dir.filePath(QStringLiteral("Kind1.kvr"))));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    for (int kind : {1, 3}) {
        EXPECT_EQ(ContestCfg().WkdMults[size_t(kind)]->RecordCount(), 0);
        EXPECT_TRUE(IsNewMult(QStringLiteral("DL"), kind, k20, kCW));
        // The empty table left after a failed load must still take new values.
        EXPECT_EQ(AddWkdMult(QStringLiteral("DL"), kind, k20, kCW), 1);
    }
}

TEST_F(MultsDataTest, AddWkdMultWaitsForTheMonitor)
{
    // "held" reports that the monitor is taken, "release" lets the holder go on. Without the
    // first, the add could run before the lock.
    std::promise<void> held, release;
    std::thread holder([&] {
        ContestMonitor().lock();
        held.set_value();
        release.get_future().wait();
        ContestMonitor().unlock();
    });
    held.get_future().wait();
    // launch::async forces a thread of its own. A deferred call would not start, and wait_for
    // would not report a timeout.
    auto add = std::async(std::launch::async, [] { return AddWkdMult(QStringLiteral("DL"), 1, k20, kCW); });
    EXPECT_EQ(add.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    holder.join();
    EXPECT_EQ(add.get(), 1);
}

// The score table and the score window take the names from one place, in
// the declared order, and none once the contest is cleared.
TEST_F(MultsDataTest, MultNamesFollowTheDeclarations)
{
    EXPECT_EQ(ContestMultNames(), (QStringList{"Kind0", "Kind1", "Kind2", "Kind3"}));
    ContestCfg().Clear();
    EXPECT_TRUE(ContestMultNames().isEmpty());
}

// The delivered plug-ins' multiplier kinds and the tables made for them.
TEST(MultsDataPluginTest, RealPluginsDeclareTheirTables)
{
    struct TCase {
        QString Plugin;
        std::vector<uint16_t> Kinds;
        QStringList FirstColumns;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("Pelbrook"), {1, 1}, {QStringLiteral("Mult"), QStringLiteral("Bands")}},
        {QStringLiteral("Orlwin"), {3}, {QStringLiteral("Mult"), QStringLiteral("CW"), QStringLiteral("SSB")}},
        {QStringLiteral("Tamsett"), {0, 0}, {QStringLiteral("Mult")}},
    };
    QTemporaryDir base;
    QDir(base.path()).mkpath(QStringLiteral("Contests/Test"));
    for (const TCase& c : cases) {
        TContestPluginHost host;
        ASSERT_TRUE(host.Load(QStringLiteral(KAVRO_PROGRAM_DIR), c.Plugin));
        host.SetContestData(base.path() + QLatin1Char('/'), QStringLiteral("Test"), QString());
        QString error;
        ASSERT_TRUE(BuildContestCfgFromPlugin(host, QString(), {}, error)) << error.toStdString();
        // ASSERT rather than EXPECT, because the loop below indexes Mults by the expected count.
        ASSERT_EQ(ContestCfg().Mults.size(), c.Kinds.size()) << c.Plugin.toStdString();
        for (size_t i = 0; i < c.Kinds.size(); ++i) {
            EXPECT_EQ(ContestCfg().Mults[i].MultType, c.Kinds[i]) << c.Plugin.toStdString();
            QStringList columns;
            for (int f = 0; f < ContestCfg().WkdMults[i]->Fields().Count(); ++f)
                columns << ContestCfg().WkdMults[i]->Fields()[f]->FieldName();
            EXPECT_EQ(columns, c.FirstColumns) << c.Plugin.toStdString();
        }
        // Cleared while the host of this pass still exists, as it is destroyed at the end of the
        // loop body.
        ContestCfg().Clear();
    }
}

}  // namespace
