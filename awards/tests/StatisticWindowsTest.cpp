// The counts of the unique-calls, worked-calls and band/mode windows against
// naive counts, their tables, the unique calls' grid search and the state
// and county labels.
#include "AwardsTestSupport.h"
#include "awards/statistic/BandModeStatisticForm.h"
#include "awards/statistic/StateCountyStatisticForm.h"
#include "awards/statistic/StatisticCheckAction.h"
#include "awards/statistic/StatisticCounts.h"
#include "awards/statistic/StatisticHooks.h"
#include "awards/statistic/StatisticScan.h"
#include "awards/statistic/StatisticToolForm.h"
#include "awards/statistic/UniqueCallsForm.h"
#include "awards/statistic/WkdCallsForm.h"
#include "awards/statistic/WkdCfmFrame.h"
#include "controls/StringGridZr.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include "Utils/db/DataBaseModule.h"
#include "log/LogDataModule.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QTableView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <random>

namespace {

// One random log held twice: as rows of a database in a temporary directory, and as the same QSOs
// in Qsos, which the tests count by hand. The seed fixes the content, and taking plain remainders
// of the generator's output instead of a library distribution gives the same log on every
// platform. The database lives only as long as the object, because Dir removes its directory on
// destruction.
struct TStatLog {
    QTemporaryDir Dir;
    QString Path;
    std::vector<TTestQso> Qsos;
    explicit TStatLog(int count, uint32_t seed)
    {
        Path = Dir.filePath("Log.kvr2");
        MakeTestLogDatabase(Path, {"Main"});
        std::mt19937 rng(seed);
        // DL1ABC and dl1abc must fall together as one call, and O'NEIL puts a quote into the data.
        // The lower-case band and mode below serve the same end: "80m" has to match an asked
        // "80M".
        const QStringList calls{"DL1ABC", "dl1abc", "G4XYZ", "K1AR", "O'NEIL", "UA3AAA"};
        const QStringList bands{"20M", "40M", "2M", "80m"};
        const QStringList modes{"CW", "SSB", "FT8", "RTTY", "usb"};
        for (int i = 0; i < count; ++i) {
            TTestQso q;
            q.Call = calls[int(rng() % uint32_t(calls.size()))];
            q.BandADIF = bands[int(rng() % uint32_t(bands.size()))];
            q.Mode = modes[int(rng() % uint32_t(modes.size()))];
            q.DateQSO = 45000 + int(rng() % 10);
            // 22 random bits: the sent flags lie in the low AwardSentFlagCount bits, the received
            // flags directly above them.
            q.Flags = rng() & 0x3FFFFFu;
            Qsos.push_back(q);
        }
        AddTestQsos(Path, "Main", Qsos);
    }
    TStatisticCountsInput Input(const QStringList& bands, const QStringList& modes) const
    {
        TStatisticCountsInput in;
        in.LogDatabaseFile = Path;
        in.LogTable = "Main";
        in.Bands = bands;
        in.Modes = modes;
        in.ReceivedFlags = 0x3;  // paper and LoTW
        return in;
    }
};

// Index of the first entry equal to s once both are folded by StatisticFoldKey, or -1. Callers
// read -1 as "not asked for" and leave the QSO out of their count.
int StatIndexNoCase(const QStringList& list, const QString& s)
{
    for (int i = 0; i < list.size(); ++i)
        if (StatisticFoldKey(list[i]) == StatisticFoldKey(s))
            return i;
    return -1;
}

// Shifting the sent flags out leaves received flag 0 at bit 0, so the mask lines up with
// ReceivedFlags. One common bit is enough: with 0x3, a QSO holding either or both of the first two
// flags is confirmed once. A mask of 0 confirms nothing.
bool StatConfirmed(const TTestQso& q, uint32_t received) { return (q.Flags >> AwardSentFlagCount) & received; }

}  // namespace

// Counts the same random log twice, through RunStatisticCounts and by a plain loop over Qsos, and
// compares every cell for each choice of received flags and each period.
TEST(StatisticCounts, PerCallAndBandEqualANaiveCount)
{
    TStatLog log(400, 11);
    const QStringList bands{"20M", "40M", "80M"}, modes{"CW", "FT8", "RTTY"};  // 2M, SSB and USB not counted
    // Two received flags (a column each) and twelve (one column of bits).
    for (const uint32_t received : {0x3u, 0xFFF0u}) {
        // The log's dates run from 45000 to 45009, so the second period keeps five of the ten
        // days. Both of its ends belong to it: the loop below drops only dates before the first or
        // after the last.
        for (const TDatePeriod& period : {TDatePeriod(), TDatePeriod(true, 45002, true, 45006)}) {
            TStatisticCountsInput in = log.Input(bands, modes);
            in.RowsByCall = true;
            in.DatePeriod = period;
            in.ReceivedFlags = received;
            const TStatisticCounts counts = RunStatisticCounts(in);
            // Keyed by folded call and index into bands, so both spellings of a call add to one
            // entry. A QSO left out makes no entry, hence a call worked only on 2M or only in SSB
            // is not expected as a row.
            std::map<std::pair<std::string, int>, TCountCell> naive;
            for (const TTestQso& q : log.Qsos) {
                const int b = StatIndexNoCase(bands, q.BandADIF);
                if (b < 0 || StatIndexNoCase(modes, q.Mode) < 0 || (period.UseFrom() && q.DateQSO < period.FromDate()) ||
                    (period.UseTo() && q.DateQSO > period.ToDate()))
                    continue;
                // The first access creates the cell with zero counts.
                TCountCell& c = naive[{StatisticFoldKey(q.Call), b}];
                ++c.Qsos;
                c.Confirmed += StatConfirmed(q, in.ReceivedFlags) ? 1 : 0;
            }
            std::set<std::string> calls;
            for (const auto& [k, c] : naive)
                calls.insert(k.first);
            // The count of rows is asserted first; the cell by cell comparison would tell little
            // over a different set of calls.
            ASSERT_EQ(size_t(counts.Rows.size()), calls.size());
            // Each call once, without regard to case, in ascending order.
            for (int r = 0; r < counts.Rows.size(); ++r) {
                if (r > 0) {
                    // Strictly less, so two spellings of one call in neighbouring rows fail as
                    // well as a wrong order.
                    EXPECT_LT(StatisticFoldKey(counts.Rows[r - 1]), StatisticFoldKey(counts.Rows[r]));
                }
                for (int b = 0; b < bands.size(); ++b) {
                    const TCountCell got = counts.Cell(r, b);
                    // A call with QSOs on one band has no entry for the others, and there the
                    // expected count is 0.
                    const auto it = naive.find({StatisticFoldKey(counts.Rows[r]), b});
                    EXPECT_EQ(got.Qsos, it == naive.end() ? 0 : it->second.Qsos) << counts.Rows[r].toStdString() << " " << b;
                    EXPECT_EQ(got.Confirmed, it == naive.end() ? 0 : it->second.Confirmed) << counts.Rows[r].toStdString();
                }
            }
        }
    }
}

TEST(StatisticCounts, BandModeTableEqualsANaiveCountWithModesAndGroups)
{
    LoadShippedBandModeTables();
    TStatLog log(400, 12);
    const QStringList bands{"20M", "40M", "2M"};
    // The log's "usb" QSOs match none of these modes and its "80m" QSOs none of the bands, so they
    // must be missing from the row totals and from the grand total too.
    const QStringList logModes{"CW", "SSB", "FT8", "RTTY"};
    TStatisticCountsInput in = log.Input(bands, logModes);
    in.ColumnsByMode = true;
    const TStatisticCounts counts = RunStatisticCounts(in);
    // The expected cell for one band and whatever modes the predicate accepts. The check against
    // logModes stands outside the predicate, so even one that accepts everything, as for the row
    // total, leaves out modes that were not asked for.
    auto naive = [&](const QString& band, const std::function<bool(const QString&)>& modeIn) {
        TCountCell c;
        for (const TTestQso& q : log.Qsos)
            if (StatisticFoldKey(q.BandADIF) == StatisticFoldKey(band) && StatIndexNoCase(logModes, q.Mode) >= 0 && modeIn(q.Mode)) {
                ++c.Qsos;
                c.Confirmed += StatConfirmed(q, in.ReceivedFlags) ? 1 : 0;
            }
        return c;
    };
    // Log modes: "w/c" per mode, the row total, rows by megahertz descending.
    const TBandModeTable t = BuildBandModeTable(counts, bands, logModes, logModes, false, 0);
    ASSERT_EQ(t.Rows.size(), 3u);
    EXPECT_EQ(t.Rows[0][0], "2M");
    EXPECT_EQ(t.Rows[1][0], "20M");
    EXPECT_EQ(t.Rows[2][0], "40M");
    for (const QStringList& row : t.Rows) {
        for (int m = 0; m < logModes.size(); ++m) {
            const TCountCell c = naive(row[0], [&](const QString& mode) { return StatisticFoldKey(mode) == StatisticFoldKey(logModes[m]); });
            // A mode without QSOs gives an empty text here, not "0/0". Column 0 holds the band, so
            // mode m stands at m + 1.
            EXPECT_EQ(row[m + 1], c.Qsos ? QString("%1/%2").arg(c.Qsos).arg(c.Confirmed) : QString()) << row[0].toStdString();
        }
        const TCountCell all = naive(row[0], [](const QString&) { return true; });
        EXPECT_EQ(row.last(), QString("%1/%2").arg(all.Qsos).arg(all.Confirmed));
    }
    // Groups: FT8 and RTTY are DIGITAL, SSB PHONE.
    const QStringList groups{"CW", "PHONE", "DIGITAL"};
    // Built from the same counts as the table by modes: the grouping happens when the table is
    // built and needs no second read of the log. The last argument picks the cell text: 0 gives
    // worked/confirmed, 1 worked only, 2 confirmed only.
    const TBandModeTable g = BuildBandModeTable(counts, bands, logModes, groups, true, 1);
    for (const QStringList& row : g.Rows)
        for (int m = 0; m < groups.size(); ++m) {
            const TCountCell c = naive(row[0], [&](const QString& mode) { return GetModeGroup(mode) == groups[m]; });
            EXPECT_EQ(row[m + 1], QString::number(c.Qsos)) << row[0].toStdString() << " " << groups[m].toStdString();
        }
    EXPECT_EQ(g.Header, QStringList({"Band", "CW", "PHONE", "DIGITAL", "Total"}));
    // The footer's last cell is the grand total, checked against a count that goes straight over
    // the QSOs rather than by adding up the cells of the table.
    EXPECT_EQ(g.Footer.last().toInt(), int(std::count_if(log.Qsos.begin(), log.Qsos.end(), [&](const TTestQso& q) {
                  return StatIndexNoCase(bands, q.BandADIF) >= 0 && StatIndexNoCase(logModes, q.Mode) >= 0;
              })));
}

TEST(StatisticCounts, BandModeGroupsShowZerosAndOnlyCfmShowsZeroForUnconfirmed)
{
    LoadShippedBandModeTables();
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main"});
    TTestQso cw;
    cw.BandADIF = "20M";
    cw.Mode = "CW";
    AddTestQsos(path, "Main", {cw});
    TStatisticCountsInput in;
    in.LogDatabaseFile = path;
    in.LogTable = "Main";
    in.ColumnsByMode = true;
    in.Bands = {"20M", "40M"};
    in.Modes = {"CW", "SSB", "FT8"};
    in.ReceivedFlags = 1;
    const TStatisticCounts counts = RunStatisticCounts(in);
    const TBandModeTable groups = BuildBandModeTable(counts, in.Bands, in.Modes, {"CW", "PHONE", "DIGITAL"}, true, 0);
    ASSERT_EQ(groups.Rows.size(), 1u);  // 40M has no QSO
    // By groups, a worked band shows "0/0" for groups without a QSO. By modes, as the next table
    // shows, such cells stay empty.
    EXPECT_EQ(groups.Rows[0], QStringList({"20M", "1/0", "0/0", "0/0", "1/0"}));
    const TBandModeTable modes = BuildBandModeTable(counts, in.Bands, in.Modes, in.Modes, false, 2);
    // The one QSO is unconfirmed. Its CW cell reads "0", which tells it from the empty SSB and FT8
    // cells where nothing was worked; the footer shows 0 in each column either way.
    EXPECT_EQ(modes.Rows[0], QStringList({"20M", "0", "", "", "0"}));
    EXPECT_EQ(modes.Footer, QStringList({"", "0", "0", "0", "0"}));
}

// Follows a calls list from its text through ReadCallsList and the counts to the table of marks,
// where a call has at most one mark for a band and mode group however many QSOs lie behind it.
TEST(StatisticCounts, WorkedCallsOfAListMarkEachCellOnce)
{
    LoadShippedBandModeTables();
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main"});
    auto qso = [](const char* call, const char* band, const char* mode) {
        TTestQso q;
        q.Call = call;
        q.BandADIF = band;
        q.Mode = mode;
        return q;
    };
    AddTestQsos(path, "Main",
                {qso("DL1ABC", "20M", "FT8"), qso("dl1abc", "20M", "RTTY"), qso("DL1ABC", "20M", "FT8"), qso("O'NEIL", "40M", "CW"),
                 qso("K1AR", "40M", "CW"), qso("G4XYZ'); DROP TABLE Main; --", "20M", "CW")});
    // Repeats in any case once; blanks and control characters trimmed; a quote kept.
    const QStringList calls = ReadCallsList(" dl1abc\r\nDL1ABC\n\tO'NEIL \nW1AW\n\nK1AR\nG4XYZ'); DROP TABLE Main; --\n");
    // Sorted without regard to case, and the spelling met first stays: " dl1abc" comes before
    // "DL1ABC" in the text, so the lower-case form is kept.
    EXPECT_EQ(calls, QStringList({"dl1abc", "G4XYZ'); DROP TABLE Main; --", "K1AR", "O'NEIL", "W1AW"}));
    TStatisticCountsInput in;
    in.LogDatabaseFile = path;
    in.LogTable = "Main";
    in.RowsByCall = true;
    // Limits the count to the listed calls, yet a listed call without any QSO must still get its
    // row: W1AW is the last one in the table below.
    in.OnlyCalls = calls;
    in.ColumnsByMode = true;
    in.Bands = {"20M", "40M"};
    in.Modes = {"CW", "FT8", "RTTY"};
    const TStatisticCounts counts = RunStatisticCounts(in);
    const TWkdCallsTable t = BuildWkdCallsTable(counts, in.Bands, in.Modes, {"CW", "PHONE", "DIGITAL"}, true);
    ASSERT_EQ(t.Calls, calls);
    EXPECT_EQ(t.Columns, QStringList({"20M_CW", "20M_PHONE", "20M_DIGITAL", "40M_CW", "40M_PHONE", "40M_DIGITAL"}));
    // Three QSOs in two spellings and two modes lie behind this single mark.
    EXPECT_EQ(t.Marks[0], std::vector<uint8_t>({0, 0, 1, 0, 0, 0}));  // FT8 and RTTY: one DIGITAL cell
    EXPECT_EQ(t.Marks[1], std::vector<uint8_t>({1, 0, 0, 0, 0, 0}));  // the quote is a value, not SQL
    EXPECT_EQ(t.Marks[3], std::vector<uint8_t>({0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(t.Marks[4], std::vector<uint8_t>(6, 0));  // never worked: white
    // Calls marked in each column: one on 20M CW, one on 20M DIGITAL, and K1AR with O'NEIL on 40M
    // CW, which makes 4 marks in all.
    EXPECT_EQ(t.Footer, std::vector<int>({1, 0, 1, 2, 0, 0}));
    EXPECT_EQ(t.Total, 4);
    EXPECT_EQ(WkdCallsColumnTitle("20M_DIGITAL"), "20M\nDIG");
    EXPECT_EQ(WkdCallsColumnTitle("20M_PHONE"), "20M\nPH");
    // The log is untouched.
    TZrConnection c;
    c.Open(path);
    // All six inserted rows are still there, so the call that carries SQL text was never run as a
    // statement.
    EXPECT_EQ(c.ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(), 6);
}

TEST(StatisticCounts, UniqueCallsSearchTheGridOverTheWindowsPeriod)
{
    QDateTime from, to;
    // Without a period both ends come back invalid, which stands for no limit. As soon as one end
    // is set, the other is filled in.
    UniqueCallsSearchWindow(TDatePeriod(), from, to);
    EXPECT_FALSE(from.isValid());
    EXPECT_FALSE(to.isValid());
    // An open end searches from day 0 to today, the whole day.
    UniqueCallsSearchWindow(TDatePeriod(true, 45000, false, 0), from, to);
    EXPECT_EQ(from, DateTimeToQDateTime(45000));
    EXPECT_EQ(to.date(), QDateTime::currentDateTimeUtc().date());
    EXPECT_EQ(to.time().hour(), 23);
    // The end carries half a day as its fraction, but only its date is compared: 45010.5 ends on
    // day 45010.
    UniqueCallsSearchWindow(TDatePeriod(false, 0, true, 45010.5), from, to);
    EXPECT_EQ(from, DateTimeToQDateTime(0));
    EXPECT_EQ(to.date(), DateTimeToQDateTime(45010).date());
}

namespace {
// Gives the statistic windows the surroundings they reach through globals: an open log module, a
// view settings file in the log's temporary directory and an empty message record. Log and View
// are members, so they outlive any window a test deletes before it ends.
struct StatWindowFixture : ::testing::Test {
    TWorkedLog Log;
    std::unique_ptr<TZrIniFile> View;
    void SetUp() override
    {
        InitLogFieldTable();
        LoadShippedBandModeTables();
        Log.Open();
        SetLogModule(Log.Module.get());
        View = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro_view.ini"));
        // The hook captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed; otherwise a later caller would use a dangling pointer.
        StationHooks().ViewIni = [this] { return View.get(); };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        SetLogModule(nullptr);
        StationHooks().ViewIni = nullptr;
        // Tests install hooks that capture their own local variables. Resetting the whole set
        // keeps the next test from calling into a stack frame that is gone.
        StatisticHooks() = TStatisticHooks();
    }
    // Adds one CW QSO on day 45000 with no QSL column set, so it counts as worked but unconfirmed.
    // The values are bound, which is why a county such as O'Brien needs no escaping.
    void Add(const QString& call, const QString& country, const QString& state, const QString& county, const QString& band)
    {
        Log.C().Execute("INSERT INTO Main (Call, Country, State, County, BandADIF, Mode, DateQSO) VALUES (:a, :b, :c, :d, :e, 'CW', 45000)",
                        {{"a", call}, {"b", country}, {"c", state}, {"d", county}, {"e", band}});
    }
};
}  // namespace

TEST_F(StatWindowFixture, AreaLabelsTellWhatIsNeededAndCountiesMayHoldAnApostrophe)
{
    Add("K0ABC", "K", "IA", "O'Brien", "40M");
    // An empty county or band places no condition: this asks for the state on any band, the next
    // line for the county on any band, and the one after for the county on 20M, where nothing was
    // worked.
    EXPECT_TRUE(AreaWorked("K", "IA", QString(), QString()));
    EXPECT_TRUE(AreaWorked("K", "IA", "O'Brien", QString()));
    EXPECT_FALSE(AreaWorked("K", "IA", "O'Brien", "20M"));
    EXPECT_TRUE(AreaWorked("K", "IA", "o'brien", "40M"));
    EXPECT_FALSE(AreaWorked("K", "IA", "Cook", QString()));
    struct TCase {
        bool Listed, AtAll, OnBand;
        const char* Text;
        QColor Colour;
        bool Bold;
    };
    // The flags are looked at in order: an unlisted area gives the bare label, an area not worked
    // at all is red, one worked but not on this band is green, and one worked on the band is plain
    // black. Only the two needed states are bold.
    const std::vector<TCase> cases = {
        {false, false, false, "State:", Qt::black, false},  // a country without areas
        {true, false, false, "State: Need on any B/M", QColor(255, 0, 0), true},
        {true, true, false, "State: Need on 20M", QColor(0, 128, 0), true},
        {true, true, true, "State: Not need on 20M", Qt::black, false},
    };
    for (const TCase& c : cases) {
        const TAreaLabel l = AreaLabel("State:", c.Listed, c.AtAll, c.OnBand, "20M");
        EXPECT_EQ(l.Text, QLatin1String(c.Text));
        EXPECT_EQ(l.Colour, c.Colour) << c.Text;
        EXPECT_EQ(l.Bold, c.Bold) << c.Text;
    }
}

TEST_F(StatWindowFixture, UniqueCallsListsEachCallOnceAndAClickSearchesTheGrid)
{
    Add("DL1ABC", "DL", "", "", "20M");
    Add("dl1abc", "DL", "", "", "40M");
    Add("K1AR", "K", "", "", "2M");
    // Written before the window is created, so that the window starts with 2M switched off.
    View->WriteBool("UniqueCallsBandModeSetup", "2M", false);
    QString searched;
    QDateTime from;
    // Stands in for the log grid and records what a click asks it to search for.
    StatisticHooks().SearchInGrid = [&](const QString& call, const QDateTime& f, const QDateTime&) {
        searched = call;
        from = f;
    };
    auto* w = new TUniqueCallsForm();
    w->show();
    // The rows arrive through the event loop after show() has returned, so the model is polled
    // instead of being read at once.
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->CallsGrid->model()->rowCount() > 0; }));
    EXPECT_EQ(w->CallsGrid->model()->rowCount(), 1);  // K1AR was worked only on an unselected band
    EXPECT_TRUE(w->windowTitle().startsWith("Calls = 1 (")) << w->windowTitle().toStdString();
    // The bands start at column 1, hence the + 1 on the band's index.
    const int col20 = int(w->BandList.indexOf("20M")) + 1;
    EXPECT_EQ(w->CallsGrid->model()->index(0, col20).data().toString(), "W");
    // The visible text is only the letter; the counts travel in the user role. The two DL1ABC QSOs
    // lie on different bands, so 20M has one worked and none confirmed.
    EXPECT_EQ(w->CallsGrid->model()->index(0, col20).data(Qt::UserRole).toString(), "1/0");
    w->CallClicked(0);
    // Either spelling may stand for the row, so the comparison ignores case. The window has no
    // period set, therefore the search gets an invalid start, meaning no limit.
    EXPECT_EQ(searched.toUpper(), "DL1ABC");
    EXPECT_FALSE(from.isValid());
    delete w;
}

TEST_F(StatWindowFixture, WorkedCallsWithoutAFileAndTheDialogCancelledSaysSo)
{
    auto* w = new TWkdCallsForm();
    // Replaces the file dialog, which would wait for an operator. An empty name means that the
    // operator cancelled.
    w->OpenDialog = [] { return QString(); };
    EXPECT_FALSE(w->Refresh());
    // Two messages in a fixed order: first the request to select a file, then, once the dialog is
    // cancelled, the error. SetUp cleared the record, so index 0 is the first message of this
    // test.
    ASSERT_GE(RecordedMessages().size(), 2);
    EXPECT_EQ(RecordedMessages()[0].Caption, QString::fromUtf8("Select calls list/Выберите список позывных!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("Select file with calls."));
    EXPECT_TRUE(RecordedMessages()[1].Text.contains("Error open Call list file!"));
    EXPECT_EQ(RecordedMessages()[1].Caption, "Error!");
    // A file chosen: its calls listed, the file kept for the next time.
    Add("DL1ABC", "DL", "", "", "20M");
    const QString file = Log.Dir.filePath("calls.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("DL1ABC\nW1AW\n");
    // Closing writes out what QFile still buffers; Refresh opens the file by its name and would
    // otherwise find it short.
    f.close();
    w->OpenDialog = [&] { return file; };
    EXPECT_TRUE(w->Refresh());
    EXPECT_EQ(w->Table.Calls, QStringList({"DL1ABC", "W1AW"}));
    EXPECT_EQ(View->ReadString("WkdCallsForm", "CallsList", ""), file);
    EXPECT_TRUE(w->windowTitle().startsWith("Wkd Calls"));
    // DL1ABC has one mark, for 20M CW. W1AW is listed but unworked and adds nothing.
    EXPECT_EQ(w->Table.Total, 1);
    delete w;
}

// The statistic windows show the modes the log holds, in the mode list's
// order, until the operator picks modes; then the pick holds.
TEST_F(StatWindowFixture, WindowsShowTheLogsModesUntilTheOperatorPicks)
{
    // FT8 comes twice and must still give one column.
    for (const char* mode : {"FT8", "CW", "FT8"})
        Log.C().Execute("INSERT INTO Main (Call, Country, BandADIF, Mode, DateQSO) VALUES ('DL1ABC', 'DL', '20M', :m, 45000)",
                        {{"m", QLatin1String(mode)}});
    QStringList all;
    FillModeList(all, true);
    ASSERT_GT(all.size(), 10);
    QStringList logModes{"CW", "FT8"};
    // The expected order is taken from the full mode list rather than written down, so the test
    // does not depend on where CW and FT8 stand in it.
    std::sort(logModes.begin(), logModes.end(), [&](const QString& a, const QString& b) { return all.indexOf(a) < all.indexOf(b); });

    auto* bandMode = new TBandModeStatisticForm();
    bandMode->show();
    QTableWidget* g = bandMode->BandModeStatisticGrid;
    ASSERT_TRUE(ProcessEventsUntil([&] { return g->columnCount() > 0; }));
    QStringList header;
    for (int c = 0; c < g->columnCount(); ++c)
        header << g->horizontalHeaderItem(c)->text();
    EXPECT_EQ(header, QStringList{"Band"} + logModes + QStringList{"Total"});
    // Sized to its table: every column whole, no wide empty space beside them.
    QCoreApplication::processEvents();
    int columns = 0;
    for (int c = 0; c < g->columnCount(); ++c)
        columns += g->columnWidth(c);
    EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0);
    // Up to 20 pixels of slack beyond the columns are allowed. Together with a scroll range of 0
    // this bounds the width from both sides.
    EXPECT_LE(g->viewport()->width(), columns + 20) << "window " << bandMode->width() << ", columns " << columns;
    delete bandMode;

    auto* unique = new TUniqueCallsForm();
    unique->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return unique->CallsGrid->model()->rowCount() > 0; }));
    EXPECT_EQ(unique->ModeList, logModes);
    EXPECT_TRUE(unique->windowTitle().contains("(" + logModes.join(',') + ")")) << unique->windowTitle().toStdString();
    delete unique;

    // The operator's pick: every mode switched off but SSB.
    for (const QString& m : all)
        View->WriteBool("UniqueCallsBandModeSetup", m, m == "SSB");
    QStringList modes = all;
    // The list goes in holding every mode and comes back cut to the pick. SSB stays although the
    // log has no SSB QSO: once modes are picked, what the log holds no longer decides.
    KeepStatisticModes(View.get(), "UniqueCallsBandModeSetup", false, modes);
    EXPECT_EQ(modes, QStringList{"SSB"});
}

// A log holding modes the mode table lacks: FT4 and MFSK/FT4 written by the
// real ADIF import (a MODE that the ADIF enumeration lists as a submode is
// stored as its mode and submode), and rows an older import left as FT4, or
// with a mode typed by hand. Every statistic counts every row.
namespace {
// Replaces the band and mode tables loaded by the base fixture with ones built from the source
// data directory, joined with the submodes of the user database, so that an import can turn a
// submode into its mode.
struct UnknownModesFixture : StatWindowFixture {
    std::unique_ptr<TDataBaseModule> Reference;
    QTemporaryDir Tables;
    std::unique_ptr<TZrConnection> BandModes;
    void SetUp() override
    {
        // The base comes first: it opens the log whose directory is used below, and it loads its
        // own tables, which the load at the end of this method has to replace.
        StatWindowFixture::SetUp();
        // The shipped band plan and modes with the user database's submodes.
        Reference = std::make_unique<TDataBaseModule>(Log.Dir.path(), QStringLiteral(KAVRO_SOURCE_DIR "/data"));
        QString error;
        CreateAccessDatabase(Tables.filePath("bm.kvr2"), error);
        BandModes = std::make_unique<TZrConnection>();
        BandModes->Open(Tables.filePath("bm.kvr2"));
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), *BandModes));
        ASSERT_TRUE(RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), *BandModes));
        // Both rebuild steps must have filled the database before this, since the tables are read
        // from it here.
        LoadBandModeTables(*BandModes, &Reference->UserDataBaseConnection, nullptr);
    }
    void TearDown() override
    {
        // The mode maps empty again, as the other tests have them.
        QTemporaryDir none;
        // A data module over an empty directory supplies no submodes. The reload runs before the
        // base's TearDown, while BandModes is still open, because the tables are global and
        // outlast this fixture.
        TDataBaseModule empty(none.path());
        LoadBandModeTables(*BandModes, &empty.UserDataBaseConnection, nullptr);
        StatWindowFixture::TearDown();
    }
    int Rows() { return Log.C().ExecuteScalar("SELECT COUNT(*) FROM Main").toInt(); }
};
// ADIF gives the length of the value in front of it, counted in bytes: CALL with DL1AA becomes
// <CALL:5>DL1AA.
QByteArray AdifTag(const char* name, const QByteArray& value)
{
    return "<" + QByteArray(name) + ":" + QByteArray::number(value.size()) + ">" + value;
}
// One ADIF record with a fixed date and time. Without a submode the SUBMODE tag is left out
// altogether rather than written empty.
QByteArray AdifQso(const char* call, const char* band, const char* mode, const char* subMode = nullptr)
{
    return AdifTag("CALL", call) + AdifTag("QSO_DATE", "20240305") + AdifTag("TIME_ON", "1200") + AdifTag("BAND", band) +
           AdifTag("MODE", mode) + (subMode ? AdifTag("SUBMODE", subMode) : QByteArray()) + "<EOR>\r\n";
}
}  // namespace

TEST_F(UnknownModesFixture, ImportStoresSubmodesUnderTheirModeAndEveryStatisticCountsEveryRow)
{
    const QString file = Log.Dir.filePath("ft4.adi");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("WSJT-X log\r\n<ADIF_VER:5>3.1.0<EOH>\r\n" + AdifQso("DL1AA", "40M", "FT4") + AdifQso("DL1AB", "40M", "MFSK", "FT4") +
            AdifQso("K1AA", "20M", "CW") + AdifQso("G4AA", "20M", "FT8") + AdifQso("UA3AA", "20M", "usb"));
    f.close();
    TImportWindowState state;
    const TImportOutcome o = ImportFromADIF(*Log.Module, file, state);
    ASSERT_TRUE(o.FileRead);
    ASSERT_FALSE(o.RolledBack);
    // Gives the stored pair as "mode/submode". A row without a submode ends in the slash, as in
    // "CW/", while a call that was not stored gives an empty text, so the two cannot be confused.
    auto modeOf = [&](const char* call) {
        TZrQuery q(Log.C());
        q.SetSQL(QStringLiteral("SELECT Mode, SubMode FROM Main WHERE Call = '%1'").arg(QLatin1String(call)));
        q.Exec();
        return q.Next() ? q.Value(0).toString() + "/" + q.Value(1).toString() : QString();
    };
    EXPECT_EQ(modeOf("DL1AA"), "MFSK/FT4");
    EXPECT_EQ(modeOf("DL1AB"), "MFSK/FT4");
    EXPECT_EQ(modeOf("K1AA"), "CW/");
    EXPECT_EQ(modeOf("G4AA"), "FT8/");
    // The file says only "usb": the import has to recognise it as a submode despite its case and
    // add the mode above it.
    EXPECT_EQ(modeOf("UA3AA"), "SSB/USB");
    // Rows of an older import and one typed by hand.
    for (const auto& [call, mode] : {std::pair{"W1OLD", "FT4"}, std::pair{"X1XYZ", "XYZ"}})
        Log.C().Execute("INSERT INTO Main (Call, BandADIF, Mode, DateQSO) VALUES (:c, '20M', :m, 45000)",
                        {{"c", QLatin1String(call)}, {"m", QLatin1String(mode)}});
    const int rows = Rows();
    // Five imported rows and two inserted ones, each with a different call.
    ASSERT_EQ(rows, 7);

    // Band/Mode statistic, log modes and mode groups: the grand total is the log's row count.
    for (const bool groups : {false, true}) {
        auto* w = new TBandModeStatisticForm();
        w->UseDXCCModesMenu->setChecked(groups);
        // Shows worked counts alone, so that a cell's text is a bare number that can be compared
        // with the row count.
        w->WkdMenu->setChecked(true);
        w->show();
        QTableWidget* g = w->BandModeStatisticGrid;
        ASSERT_TRUE(ProcessEventsUntil([&] { return g->rowCount() > 0; }));
        w->Refresh();
        QStringList header;
        for (int c = 0; c < g->columnCount(); ++c)
            header << g->horizontalHeaderItem(c)->text();
        const int last = g->rowCount() - 1;
        // The last row is the footer, and its last column the grand total. A row whose mode had
        // found no column would make it smaller than 7.
        EXPECT_EQ(g->item(last, g->columnCount() - 1)->text(), QString::number(rows)) << header.join(' ').toStdString();
        if (groups) {
            // A mode that belongs to no group keeps a column under its own name, placed before the
            // total.
            EXPECT_EQ(header, QStringList({"Band", "CW", "PHONE", "DIGITAL", "XYZ", "Total"}));
            EXPECT_EQ(g->item(last, int(header.indexOf("DIGITAL")))->text(), "4");  // FT8, FT4 and the two MFSK/FT4
        } else {
            for (const char* m : {"CW", "SSB", "FT8", "MFSK", "FT4", "XYZ"})
                EXPECT_TRUE(header.contains(QLatin1String(m))) << m << " " << header.join(' ').toStdString();
        }
        delete w;
    }

    // Unique calls: every row counted, the modes beyond the table named.
    auto* unique = new TUniqueCallsForm();
    unique->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return unique->CallsGrid->model()->rowCount() > 0; }));
    int counted = 0;
    for (const auto& e : unique->Counts.Entries)
        counted += e.second.Qsos;
    EXPECT_EQ(counted, rows);
    // Each of the seven rows has its own call, so the number of calls equals the number of rows.
    EXPECT_EQ(unique->Counts.Rows.size(), rows);
    EXPECT_TRUE(unique->ModeList.contains("FT4") && unique->ModeList.contains("XYZ")) << unique->ModeList.join(',').toStdString();
    delete unique;

    // Worked/Confirmed: the old FT4 row and the typed mode have their rows.
    for (const bool groups : {false, true}) {
        for (const auto& [call, mode] : {std::pair{"W1OLD", "FT4"}, std::pair{"X1XYZ", "XYZ"}}) {
            TWkdCfmFrame frame(nullptr, nullptr);
            frame.setObjectName("StatisticFrame_CallWorked");
            frame.InitAwardData("Call Worked");
            frame.UseDXCCModesMenu->setChecked(groups);
            frame.RestoreView();
            // FT4 falls under DIGITAL when groups are shown, while XYZ has no group and is looked
            // up under its own name in both views.
            const QString column = groups && QLatin1String(mode) == "FT4" ? QStringLiteral("DIGITAL") : QString(mode);
            ASSERT_TRUE(frame.ModeList.contains(column)) << frame.ModeList.join(',').toStdString();
            frame.PaintDXCCStatistic(call);
            // CellOf turns the indexes of band and mode into a grid position. The cell fills while
            // events are processed, so its text is polled for.
            const QPoint p = frame.CellOf(int(frame.BandList.indexOf("20M")), int(frame.ModeList.indexOf(column)));
            EXPECT_TRUE(ProcessEventsUntil([&] { return frame.WorkedConfirmedGrid->Cells(p.x(), p.y()) == "Wkd"; }))
                << call << " " << groups;
        }
    }
}
