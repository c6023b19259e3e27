// The filter window on a real log of 60 QSOs: window states against the
// QSOs the log then shows, free SQL that must not write or reach beyond
// the log, filter files and the interlocks of the window.
#include "GridOpsTestSupport.h"
#include "qso/grid/FindForm.h"
#include "controls/WaitForm.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/db/QSOValues.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>

namespace {

// In-memory twin of a log row. Expected results are computed from these in plain C++, so whatever
// a test changes in the database must be changed here too. Key equals KeyField because the rows
// are inserted in key order into an empty table.
struct TRow {
    int Key;
    QString Call, Band, Mode, Country, Continent, Info;
    int WAZ, ITU;
    bool QSLR, LoTWR;
    double Date;
};

// The checks compare two independent answers: Apply sets a window state and Shown reads the keys
// the log view then holds, while Where and LastOfGroups work out the same keys from Rows without
// SQL.
struct FindFormFixture : TGridOpsFixture {
    std::vector<TRow> Rows;
    std::unique_ptr<TFindForm> Find;

    void Fill() override
    {
        static const char* const calls[] = {"DL1ABC", "DL2XYZ", "F5XYZ", "G4AAA", "JA1ZZZ", "W1AW",
                                            "OH2BH",  "OK1XX",  "SP5ZZ", "EI'7A", "UA3AAA", "VK2ABC"};
        static const char* const countries[] = {"DL", "DL", "F", "G", "JA", "K", "OH", "OK", "SP", "EI", "UA", "VK"};
        static const char* const continents[] = {"EU", "EU", "EU", "EU", "AS", "NA", "EU", "EU", "EU", "EU", "EU", "OC"};
        static const char* const bands[] = {"20M", "40M", "15M"};
        static const char* const modes[] = {"CW", "SSB", "FT8", "CW"};
        for (int i = 1; i <= 60; ++i) {
            // 7 and 12 have no common factor, so the index visits the 12 calls in turn and each
            // comes up five times in 60 QSOs. QSO 1 gets index 7, OK1XX; QSOs with the same call
            // are 12 keys apart.
            const int c = (i * 7) % 12;
            // The values follow from the key, so a result can be traced by hand. Info is empty at
            // multiples of 5. WAZ is 5 for keys 4 and 44. ITU runs up to 51 for keys up to 50,
            // then jumps to 81 for key 51 and ends at 90 for key 60, which gives the cases beyond
            // 80 some rows. The date is Day plus the key.
            TRow r{i,
                   QLatin1String(calls[c]),
                   QLatin1String(bands[i % 3]),
                   QLatin1String(modes[i % 4]),
                   QLatin1String(countries[c]),
                   QLatin1String(continents[c]),
                   i % 5 == 0 ? QString() : QStringLiteral("note%1").arg(i),
                   i % 40 + 1,
                   i > 50 ? 30 + i : i % 80 + 1,
                   i % 3 == 0,
                   i % 4 == 0,
                   Day + i};
            // Qso stores the basic fields, and the UPDATE below adds the others. It finds the row
            // by the loop counter, which works only while the table numbers its rows from 1
            // without a gap.
            Log->Qso(r.Call, r.Country, r.Band, r.Mode, r.Date, r.QSLR);
            C().Execute("UPDATE Main SET Continent = :ct, Info = :in, WAZ = :waz, ITU = :itu, LoTWR = :l WHERE KeyField = :k",
                        {{"ct", r.Continent}, {"in", r.Info}, {"waz", r.WAZ}, {"itu", r.ITU}, {"l", r.LoTWR}, {"k", i}});
            Rows.push_back(r);
        }
    }
    // Called by the tests rather than during set-up, because some of them change the log or create
    // further databases before the window may open. Messages recorded up to here are dropped, so a
    // test counts only those its own steps cause.
    void MakeForm()
    {
        Find = std::make_unique<TFindForm>(*Log->Module);
        Find->show();
        QApplication::processEvents();
        ClearRecordedMessages();
    }
    // The window works on the log module by reference and so must go before the base class takes
    // the log down. The hooks are shared between tests and may hold lambdas that refer to locals
    // of a finished test, so they are set back to empty ones.
    void TearDown() override
    {
        Find.reset();
        FindFormHooks() = TFindFormHooks();
        TGridOpsFixture::TearDown();
    }
    // Walks the view itself, so it moves the current record. The keys are sorted because the
    // view's order depends on the sort in force, while the comparisons ask only which QSOs are
    // shown.
    std::vector<int> Shown()
    {
        std::vector<int> keys;
        for (DS().First(); !DS().Eof(); DS().Next())
            keys.push_back(DS().Value("KeyField").toInt());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Rows is in ascending key order, so the result is too and can be compared with Shown without
    // sorting.
    std::vector<int> Where(const std::function<bool(const TRow&)>& match)
    {
        std::vector<int> keys;
        for (const TRow& r : Rows) {
            if (match(r))
                keys.push_back(r.Key);
        }
        return keys;
    }
    // The last QSO of each group of the matching ones.
    std::vector<int> LastOfGroups(const std::function<bool(const TRow&)>& match, const std::function<QString(const TRow&)>& group)
    {
        std::map<QString, int> last;
        for (const TRow& r : Rows) {
            // A group seen for the first time starts at 0 in the map. Keys start at 1, so the
            // maximum always replaces that 0: keys 3 and 15 of one group leave 15.
            if (match(r))
                last[group(r)] = std::max(last[group(r)], r.Key);
        }
        std::vector<int> keys;
        for (const auto& [g, k] : last)
            keys.push_back(k);
        // The map yields its groups in the order of their texts, not of their keys.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Applies a state the way "Set filter" does.
    bool Apply(const TFindFilterState& state)
    {
        Find->SetState(state, false);
        return Find->FilterButtonClick();
    }
    // A fingerprint of the log file's bytes, to tell whether anything was written. qHash may be
    // seeded differently in each process, so the value is good only for comparison within one run.
    // An empty string means the file could not be opened.
    QString FileText() const
    {
        QFile f(Log->Path);
        return f.open(QIODevice::ReadOnly) ? QString::number(qHash(f.readAll())) : QString();
    }
};

// The neutral starting state. Both dates are filled in, but their boxes are not ticked, so they
// restrict nothing until a test ticks them.
TFindFilterState Today(double day)
{
    TFindFilterState s;
    s.FromDate = s.ToDate = day;
    return s;
}

TEST_F(FindFormFixture, WindowStatesShowTheMatchingQSOs)
{
    MakeForm();
    const auto all = [](const TRow&) { return true; };
    struct Case {
        const char* Name;
        std::function<void(TFindFilterState&)> Set;
        std::function<std::vector<int>()> Expected;
    };
    const double day = Day;
    // Some results by hand: the zones case leaves key 5 alone, since key 55 has ITU 85 but WAZ 16.
    // One QSO to call leaves keys 49 to 60, the last round of the 12 calls. Unique modes leave 57
    // (SSB), 58 (FT8) and 60 (CW). In the period case QSO n lies on day + n, so an end of day +
    // 20.7 still stops at key 20. A condition that is incomplete or not switched on must leave the
    // view at 60 QSOs, not empty it.
    const std::vector<Case> cases = {
        {"nothing: every QSO", [](TFindFilterState&) {}, [&] { return Where(all); }},
        {"call pattern", [](TFindFilterState& s) { s.Call = "DL*"; }, [&] { return Where([](const TRow& r) { return r.Call.startsWith("DL"); }); }},
        {"call pattern and band", [](TFindFilterState& s) { s.Call = "DL*"; s.Bands = {"20M"}; },
         [&] { return Where([](const TRow& r) { return r.Call.startsWith("DL") && r.Band == "20M"; }); }},
        {"call with an apostrophe", [](TFindFilterState& s) { s.Call = "EI'7A"; }, [&] { return Where([](const TRow& r) { return r.Call == "EI'7A"; }); }},
        {"calls list", [](TFindFilterState& s) { s.Calls = {"F5XYZ", "JA1ZZZ", "EI'7A"}; },
         [&] { return Where([](const TRow& r) { return r.Call == "F5XYZ" || r.Call == "JA1ZZZ" || r.Call == "EI'7A"; }); }},
        {"bands and modes", [](TFindFilterState& s) { s.Bands = {"20M", "15M"}; s.Modes = {"CW"}; },
         [&] { return Where([](const TRow& r) { return r.Band != "40M" && r.Mode == "CW"; }); }},
        {"zones, ITU beyond 80", [](TFindFilterState& s) { s.WAZ = {"5", "6"}; s.ITU = {"85", "6"}; },
         [&] { return Where([](const TRow& r) { return (r.WAZ == 5 || r.WAZ == 6) && (r.ITU == 85 || r.ITU == 6); }); }},
        {"ITU 81 to 90 alone", [](TFindFilterState& s) { s.ITU = {"81", "82", "83", "84", "85", "86", "87", "88", "89", "90"}; },
         [&] { return Where([](const TRow& r) { return r.ITU > 80; }); }},
        {"countries without their box: no condition", [](TFindFilterState& s) { s.Countries = {"DL"}; }, [&] { return Where(all); }},
        {"countries", [](TFindFilterState& s) { s.Countries = {"DL", "JA"}; s.Checks["UseCountryCheckBox"] = true; },
         [&] { return Where([](const TRow& r) { return r.Country == "DL" || r.Country == "JA"; }); }},
        {"continents", [](TFindFilterState& s) { s.Checks["UseASCheckBox"] = s.Checks["UseOCCheckBox"] = true; },
         [&] { return Where([](const TRow& r) { return r.Continent == "AS" || r.Continent == "OC"; }); }},
        {"QSL and LoTW received, AND", [](TFindFilterState& s) { s.Checks["QSLRCheckBox"] = s.Checks["LoTWQSLRCheckBox"] = true; },
         [&] { return Where([](const TRow& r) { return r.QSLR && r.LoTWR; }); }},
        {"QSL and LoTW received, OR",
         [](TFindFilterState& s) { s.Checks["QSLRCheckBox"] = s.Checks["LoTWQSLRCheckBox"] = s.Checks["OR_AND_CheckBox"] = true; },
         [&] { return Where([](const TRow& r) { return r.QSLR || r.LoTWR; }); }},
        {"QSL not received and a band",
         [](TFindFilterState& s) { s.Checks["Not_QSLRCheckBox"] = true; s.Bands = {"40M"}; },
         [&] { return Where([](const TRow& r) { return !r.QSLR && r.Band == "40M"; }); }},
        {"period", [day](TFindFilterState& s) { s.Checks["FromDateCheckBox"] = s.Checks["ToDateCheckBox"] = true; s.FromDate = day + 10; s.ToDate = day + 20.7; },
         [&] { return Where([](const TRow& r) { return r.Key >= 10 && r.Key <= 20; }); }},
        {"To before From: from the From date on",
         [day](TFindFilterState& s) { s.Checks["FromDateCheckBox"] = s.Checks["ToDateCheckBox"] = true; s.FromDate = day + 50; s.ToDate = day + 5; },
         [&] { return Where([](const TRow& r) { return r.Key >= 50; }); }},
        {"one QSO to call", [](TFindFilterState& s) { s.DupesIndex = 1; }, [&] { return LastOfGroups(all, [](const TRow& r) { return r.Call; }); }},
        {"one QSO to call on band, 20M only", [](TFindFilterState& s) { s.DupesIndex = 2; s.Bands = {"20M"}; },
         [&] { return LastOfGroups([](const TRow& r) { return r.Band == "20M"; }, [](const TRow& r) { return r.Call + r.Band; }); }},
        {"unique data alone", [](TFindFilterState& s) { s.Rows[0] = {true, true, false, false, false, "Mode", "", "", ""}; },
         [&] { return LastOfGroups(all, [](const TRow& r) { return r.Mode; }); }},
        {"unique data with one QSO to country", [](TFindFilterState& s) { s.DupesIndex = 5; s.Rows[2] = {true, true, false, false, false, "mode", "", "", ""}; },
         [&] { return LastOfGroups(all, [](const TRow& r) { return r.Country + '#' + r.Mode; }); }},
        {"value on a text field: LIKE", [](TFindFilterState& s) { s.Rows[0] = {true, false, false, false, false, "Info", "note1*", "", ""}; },
         [&] { return Where([](const TRow& r) { return r.Info.startsWith("note1"); }); }},
        {"value on a number field", [](TFindFilterState& s) { s.Rows[1] = {true, false, false, false, false, "WAZ", "7", "", ""}; },
         [&] { return Where([](const TRow& r) { return r.WAZ == 7; }); }},
        {"not empty and empty", [](TFindFilterState& s) { s.Rows[0] = {true, false, false, true, false, "Info", "", "", ""}; },
         [&] { return Where([](const TRow& r) { return !r.Info.isEmpty(); }); }},
        {"empty", [](TFindFilterState& s) { s.Rows[4] = {true, false, true, false, false, "Info", "", "", ""}; },
         [&] { return Where([](const TRow& r) { return r.Info.isEmpty(); }); }},
        {"a field that is no log field: nothing", [](TFindFilterState& s) { s.Rows[0] = {true, false, false, false, false, "NoSuchField", "1", "", ""}; },
         [&] { return Where(all); }},
        {"a row not in use: nothing", [](TFindFilterState& s) { s.Rows[0] = {false, false, false, false, false, "WAZ", "7", "", ""}; },
         [&] { return Where(all); }},
        {"custom WHERE with its GROUP BY",
         [](TFindFilterState& s) { s.Rows[3] = {true, false, false, false, true, "", "", "WAZ > 30 AND (Mode = 'CW' OR Mode = \"FT8\")", "call"}; },
         [&] { return LastOfGroups([](const TRow& r) { return r.WAZ > 30 && (r.Mode == "CW" || r.Mode == "FT8"); }, [](const TRow& r) { return r.Call; }); }},
        {"custom WHERE reading the log itself",
         [](TFindFilterState& s) { s.Rows[0] = {true, false, false, false, true, "", "", "Call IN (SELECT Call FROM Main WHERE Country = 'JA')", ""}; },
         [&] { return Where([](const TRow& r) { return r.Country == "JA"; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh state, so no condition leaks in from the case before; the
        // filter it replaces is still in force in the log.
        TFindFilterState s = Today(day);
        c.Set(s);
        ASSERT_TRUE(Apply(s));
        EXPECT_EQ(Shown(), c.Expected());
        // A row with only "Unique data" warns of its missing value, and groups.
        for (const TRecordedMsg& m : RecordedMessages())
            EXPECT_EQ(m.Caption, QStringLiteral("Warning!"));
        // Cleared per case, so a warning is checked under the trace name of the case that caused
        // it.
        ClearRecordedMessages();
    }
}

// A log of 3,000 QSOs over eight years, where a period of a third of them
// is too wide to be read through the date index: the window shows the
// rows of its state all the same, with a search of the call, the dupe
// reduction, one band or none that is there, and periods on their bounds.
struct FindFormWideLogFixture : FindFormFixture {
    // Replaces the 60 QSOs of the base fixture, so checks that count on 60 rows do not fit here.
    void Fill() override
    {
        // "20M" and "20m", like "CW" and "cw" below, are the same value in two spellings. The
        // filter has to find both, so the expected lists compare in upper case.
        static const char* const bands[] = {"20M", "40M", "15M", "20m", "80M"};
        static const char* const modes[] = {"CW", "SSB", "FT8", "cw"};
        // One transaction for the 3,000 inserts; committing them one by one would make the set-up
        // far slower.
        C().BeginTrans();
        for (int i = 1; i <= 3000; ++i) {
            // 1919 and 3000 have no common factor, so (i * 1919) % 3000 takes each value from 0 to
            // 2999 once. Each day from Day - 1500 to Day + 1499 therefore holds exactly one QSO,
            // with the dates scattered over the keys. A period of 1000 days is thus exactly a
            // third of the log.
            TRow r{i,
                   i % 3 ? QStringLiteral("UA%1").arg(i % 170) : QStringLiteral("DL%1").arg(i % 40),
                   QLatin1String(bands[i % 5]),
                   QLatin1String(modes[i % 4]),
                   i % 3 ? QStringLiteral("UA") : QStringLiteral("DL"),
                   QStringLiteral("EU"),
                   QString(),
                   i % 40 + 1,
                   i % 75 + 1,
                   i % 3 == 0,
                   false,
                   Day - 1500 + (i * 1919) % 3000};
            // KeyField is left to the database, which numbers the rows of the empty table from 1,
            // in step with the key kept in Rows.
            C().Execute("INSERT INTO Main (Call, Country, Continent, BandADIF, Mode, DateQSO, TimeQSO, QSLR, WAZ, ITU) "
                        "VALUES (:c, :k, :ct, :b, :m, :d, :t, :q, :waz, :itu)",
                        {{"c", r.Call}, {"k", r.Country}, {"ct", r.Continent}, {"b", r.Band}, {"m", r.Mode}, {"d", r.Date},
                         {"t", (i % 1440) / 1440.0}, {"q", r.QSLR}, {"waz", r.WAZ}, {"itu", r.ITU}});
            Rows.push_back(r);
        }
        C().CommitTrans();
    }
};

TEST_F(FindFormWideLogFixture, AWidePeriodShowsTheMatchingQSOs)
{
    MakeForm();
    // Both ends count, so this is 500 days before Day, Day itself and 499 days after it: 1000
    // days.
    const double from = Day - 500, to = Day + 499;
    // Ticks both boxes along with setting the dates, since a date without its box has no effect.
    auto period = [](TFindFilterState& s, double a, double b) {
        s.Checks["FromDateCheckBox"] = s.Checks["ToDateCheckBox"] = true;
        s.FromDate = a;
        s.ToDate = b;
    };
    auto in = [](const TRow& r, double a, double b) { return r.Date >= a && r.Date <= b; };
    auto band = [](const TRow& r) { return r.Band.toUpper(); };
    struct Case {
        const char* Name;
        std::function<void(TFindFilterState&)> Set;
        std::function<std::vector<int>()> Expected;
    };
    // The one-day case comes down to a single QSO: key 1253 gives 1253 * 1919 % 3000 = 1507, which
    // is Day + 7, and its band is stored as "20m". It is found only if the band is compared
    // without case and both bounds belong to the period. The band without QSOs must give an empty
    // view and still count as a filter that was set.
    const std::vector<Case> cases = {
        {"two bands, a mode, a third of the days",
         [&](TFindFilterState& s) { s.Bands = {"20M", "40M"}; s.Modes = {"CW"}; period(s, from, to); },
         [&] { return Where([&](const TRow& r) { return (band(r) == "20M" || band(r) == "40M") && r.Mode.toUpper() == "CW" && in(r, from, to); }); }},
        {"with a call pattern",
         [&](TFindFilterState& s) { s.Call = "UA1*"; s.Modes = {"CW", "SSB"}; period(s, from, to); },
         [&] { return Where([&](const TRow& r) { return r.Call.startsWith("UA1") && r.Mode.toUpper() != "FT8" && in(r, from, to); }); }},
        {"one QSO to call on band in the period",
         [&](TFindFilterState& s) { s.DupesIndex = 2; s.Bands = {"20M"}; period(s, from, to); },
         [&] {
             return LastOfGroups([&](const TRow& r) { return band(r) == "20M" && in(r, from, to); },
                                 [&](const TRow& r) { return r.Call + '#' + band(r); });
         }},
        {"one band, every day", [&](TFindFilterState& s) { s.Bands = {"15M"}; period(s, Day - 1500, Day + 1499); },
         [&] { return Where([&](const TRow& r) { return r.Band == "15M"; }); }},
        {"a band no QSO is on", [&](TFindFilterState& s) { s.Bands = {"6M"}; period(s, from, to); }, [&] { return std::vector<int>(); }},
        {"one day", [&](TFindFilterState& s) { s.Bands = {"20M", "40M", "80M"}; period(s, Day + 7, Day + 7); },
         [&] { return Where([&](const TRow& r) { return band(r) != "15M" && r.Date == Day + 7; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFindFilterState s = Today(Day);
        c.Set(s);
        ASSERT_TRUE(Apply(s));
        EXPECT_EQ(Shown(), c.Expected());
    }
}

// The dupe items group texts as the log compares them, without case, also
// where the grouping sorts rather than walks an index.
TEST_F(FindFormFixture, DupeItemsGroupCallsBandsAndModesWithoutCase)
{
    // Changes the log and Rows together. Lowering the mode splits spellings within a group: keys
    // 12 and 60 are the same call on the same band, but 12 now has "cw" and 60 "CW". They must
    // still count as one group, of which only 60 is shown.
    for (TRow& r : Rows) {
        if (r.Key % 3 == 0)
            r.Call = r.Call.toLower();
        if (r.Key % 4 == 1)
            r.Band = r.Band.toLower();
        if (r.Key % 5 == 2)
            r.Mode = r.Mode.toLower();
        C().Execute("UPDATE Main SET Call = :c, BandADIF = :b, Mode = :m WHERE KeyField = :k",
                    {{"c", r.Call}, {"b", r.Band}, {"m", r.Mode}, {"k", r.Key}});
    }
    MakeForm();
    const auto all = [](const TRow&) { return true; };
    // The numbers are positions in the list of dupe items. Items 1 and 5, to call and to country
    // alone, are covered with the window states above.
    const std::vector<std::pair<int, std::function<QString(const TRow&)>>> items = {
        {2, [](const TRow& r) { return r.Call + '#' + r.Band; }},
        {3, [](const TRow& r) { return r.Call + '#' + r.Mode; }},
        {4, [](const TRow& r) { return r.Call + '#' + r.Band + '#' + r.Mode; }},
        {6, [](const TRow& r) { return r.Country + '#' + r.Band; }},
        {7, [](const TRow& r) { return r.Country + '#' + r.Mode; }},
        {8, [](const TRow& r) { return r.Country + '#' + r.Band + '#' + r.Mode; }},
    };
    for (const auto& [index, group] : items) {
        SCOPED_TRACE(index);
        TFindFilterState s = Today(Day);
        s.DupesIndex = index;
        ASSERT_TRUE(Apply(s));
        // A name from a structured binding cannot be captured by a lambda in C++17, so the
        // function is copied into an ordinary variable first.
        const auto upper = group;
        // Upper-casing the whole group text stands in for the log's comparison without case.
        EXPECT_EQ(Shown(), LastOfGroups(all, [upper](const TRow& r) { return upper(r).toUpper(); }));
    }
}

// An incomplete row is skipped with a warning, not treated as an error: the filter is set from the
// rest of the state, here the call pattern. The three rows lack different things and so lead to
// different texts, recorded in row order.
TEST_F(FindFormFixture, RowsThatLackWhatTheyNeedWarnAndAddNothing)
{
    MakeForm();
    TFindFilterState s = Today(Day);
    s.Call = "DL*";
    s.Rows[0] = {true, false, false, true, false, "", "", "", ""};   // not empty, no name
    s.Rows[1] = {true, false, false, false, true, "", "", " ", ""};  // custom SQL, no WHERE
    s.Rows[2] = {true, false, false, false, false, "Info", "", "", ""};  // value row, no value
    ASSERT_TRUE(Apply(s));
    EXPECT_EQ(Shown(), Where([](const TRow& r) { return r.Call.startsWith("DL"); }));
    const auto m = RecordedMessages();
    // Stops here if the count differs, since the lines below index the messages.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(m[0].Text.endsWith("Field name for Custum field1 is empty!"));
    EXPECT_TRUE(m[1].Text.endsWith("Field name or/and custom WHERE value for Custum field1 is empty!"));
    EXPECT_TRUE(m[2].Text.endsWith("Field name or/and field value for Custum field1 is empty!"));
    EXPECT_EQ(m[2].Caption, QStringLiteral("Warning!"));
}

// The pattern for the refusal tests that follow: set a good filter, note what it shows, try a
// condition that must be refused, then check for one message, an unchanged view and an unchanged
// log.
TEST_F(FindFormFixture, FreeSQLThatWritesOrReachesBeyondTheLogIsRefusedAndTheFilterInForceStays)
{
    MakeForm();
    TFindFilterState good = Today(Day);
    good.Bands = {"15M"};
    ASSERT_TRUE(Apply(good));
    const std::vector<int> before = Shown();
    // This second database really exists, so the condition that reads from other.kvr2 cannot fail
    // merely because the file is absent.
    const QString other = Log->Dir.filePath("other.kvr2");
    QString error;
    CreateAccessDatabase(other, error);
    // Taken after the good filter is set and before the first refused one, so it covers just the
    // attempts below.
    const QString file = FileText();
    // Several kinds of text that must not pass: a second statement, parentheses closed that the
    // text never opened, comments, reads of the schema or of another file, extension loading, and
    // conditions that are simply wrong, such as an unknown field or an open quote. The last two
    // show that an ordinary typing error is handled the same way, without harm to the filter in
    // force.
    const char* const hostile[] = {
        "1=1; DELETE FROM Main",
        "1=1); DELETE FROM Main WHERE (1=1",
        "1) OR (1",
        "1=1) --",
        "1=1 /* x */",
        "1=1; ATTACH DATABASE 'evil.db' AS evil",
        "1=1; PRAGMA writable_schema = ON",
        "EXISTS (SELECT * FROM pragma_table_info('Main'))",
        "(SELECT COUNT(*) FROM sqlite_master) > 0",
        "Call IN (SELECT name FROM sqlite_master)",
        "KeyField IN (SELECT KeyField FROM Main IN 'other.kvr2')",
        "load_extension('libevil') IS NULL",
        "NoSuchField = 1",
        "Call = 'unclosed",
    };
    for (const char* where : hostile) {
        SCOPED_TRACE(where);
        TFindFilterState s = Today(Day);
        s.Rows[0] = {true, false, false, false, true, "", "", QLatin1String(where), ""};
        EXPECT_FALSE(Apply(s));
        const auto m = RecordedMessages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
        // A bad condition says nothing about the state of the log, so the message must not offer
        // to repair it.
        EXPECT_FALSE(m[0].Text.contains("Try correct log?"));
        ClearRecordedMessages();
        EXPECT_EQ(Shown(), before);
        // Counts the table itself, not the view: the view could look unchanged although rows were
        // deleted.
        EXPECT_EQ(Log->Rows("1 = 1"), 60);
    }
    // A GROUP BY takes field names only.
    TFindFilterState s = Today(Day);
    // The WHERE is harmless here, so the refusal can only come from the sub-select in the GROUP
    // BY.
    s.Rows[0] = {true, false, false, false, true, "", "", "1 = 1", "Call, (SELECT 1)"};
    EXPECT_FALSE(Apply(s));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("GROUP BY")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(Shown(), before);
    // ATTACH creates a missing database file once it is used. A relative name could land beside
    // the log or in the working directory, so both places are checked.
    EXPECT_FALSE(QFile::exists(Log->Dir.filePath("evil.db")));
    EXPECT_FALSE(QFile::exists("evil.db"));
    EXPECT_EQ(FileText(), file);
    // A value of the wrong type is reported, not run.
    ClearRecordedMessages();
    // WAZ is a number field, and "seven" cannot be turned into a number. The click fails as a
    // whole, unlike a row with an empty value, which only warns.
    s.Rows[0] = {true, false, false, false, false, "WAZ", "seven", "", ""};
    EXPECT_FALSE(Apply(s));
    EXPECT_EQ(Shown(), before);
}

// Presses Break once in the wait window as soon as it shows one.
struct TBreakPress {
    bool Pressed = false;
    QTimer Timer;
    // The timer fires only while events are processed, so the press can come about only if the
    // running filter keeps the event loop served. Create the object just before the run to be
    // stopped, as it presses Break in whatever wait window appears next.
    TBreakPress()
    {
        Timer.setInterval(50);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            // WaitForm() is null while no wait window exists, so it is tested before its button.
            // Pressed limits this to a single click even if the window stays up for further ticks.
            if (WaitForm() && WaitForm()->BreakButton && WaitForm()->BreakButton->isVisible() && !Pressed) {
                Pressed = true;
                WaitForm()->BreakButton->click();
            }
        });
        Timer.start();
    }
};

// Free SQL that the guard refuses, or that the run stops, leaves the filter
// in force as it was and offers nothing but "Set filter error!".
struct FreeSQLRefusal {
    const char* Kind;
    const char* Where;
};

// Expects no recorded messages on entry, a filter in force that shows the keys in before, and a
// log of exactly 60 QSOs. The condition goes into row 2 of the window. A failed ASSERT leaves only
// this function, so the calling test goes on with its next step.
void ExpectRefusedAndFilterKept(FindFormFixture& f, const std::vector<FreeSQLRefusal>& cases, const std::vector<int>& before)
{
    for (const FreeSQLRefusal& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + ": " + c.Where);
        TFindFilterState s = Today(f.Day);
        s.Rows[1] = {true, false, false, false, true, "", "", QLatin1String(c.Where), ""};
        EXPECT_FALSE(f.Apply(s));
        const auto m = RecordedMessages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
        EXPECT_FALSE(m[0].Text.contains("Try correct log?"));
        // Leaves the record empty for the next case and for the caller, both of which count
        // messages from zero.
        ClearRecordedMessages();
        EXPECT_EQ(f.Shown(), before);
        EXPECT_EQ(f.Log->Rows("1 = 1"), 60);
    }
}

TEST_F(FindFormFixture, FreeSQLCallsOnlyTheFunctionsOfAReadingCondition)
{
    MakeForm();
    TFindFilterState good = Today(Day);
    good.Bands = {"20M"};
    ASSERT_TRUE(Apply(good));
    const std::vector<int> before = Shown();
    // None of these conditions writes to the log; they are refused for the functions they call.
    // Some reach into the library or the connection, some give another answer at each run, and a
    // window or full-text function has no place in a condition on single QSOs.
    ExpectRefusedAndFilterKept(*this,
                               {
                                   {"full-text tokenizer registry", "fts3_tokenizer('simple', x'4141414141414141') IS NOT NULL"},
                                   {"full-text tokenizer registry", "fts3_tokenizer('simple') IS NOT NULL"},
                                   {"extension loading", "load_extension('libevil') IS NULL"},
                                   {"library state", "sqlite_version() <> ''"},
                                   {"library state", "sqlite_compileoption_used('ENABLE_FTS3_TOKENIZER') = 1"},
                                   {"library state", "sqlite_source_id() <> ''"},
                                   {"connection state", "last_insert_rowid() >= 0"},
                                   {"connection state", "changes() + total_changes() >= 0"},
                                   {"random bytes", "length(randomblob(8)) = 8"},
                                   {"random bytes", "length(zeroblob(1000000)) > 0"},
                                   {"random bytes", "random() <> 0"},
                                   {"window function", "KeyField IN (SELECT row_number() OVER () FROM Main)"},
                                   {"full-text auxiliary", "offsets(Call) <> ''"},
                               },
                               before);
    // What a reading condition needs still works: core text, number and
    // date functions, the Jet translations, JSON and sub-select aggregates.
    TFindFilterState s = Today(Day);
    // Most terms hold for any DL QSO, such as length(Call) >= 5 or CLng(WAZ) = abs(WAZ), and are
    // there to call their function. Only two select: the iif on the first two letters and the mode
    // list from json_each. The result is therefore the DL QSOs in CW or SSB, and a function that
    // is refused or gives a wrong value changes it.
    s.Rows[1] = {true, false, false, false, true, "", "",
                 "length(Call) >= 5 AND UCase(Call) = upper(Call) AND Format(WAZ, '00') <> '' AND CLng(WAZ) = abs(WAZ) AND "
                 "iif(Mid(Call, 1, 2) = 'DL', 1, 0) = 1 AND round(julianday('2024-01-01')) > 0 AND "
                 "json_extract('{\"a\":1}', '$.a') = 1 AND Mode IN (SELECT value FROM json_each('[\"CW\",\"SSB\"]')) AND "
                 "KeyField <= (SELECT max(KeyField) FROM Main)",
                 ""};
    // On failure the last message is printed, which tells which function was refused; the check
    // for an empty record keeps back() from being called on nothing.
    ASSERT_TRUE(Apply(s)) << (RecordedMessages().empty() ? std::string() : RecordedMessages().back().Text.toStdString());
    EXPECT_EQ(Shown(), Where([](const TRow& r) { return r.Call.startsWith("DL") && (r.Mode == "CW" || r.Mode == "SSB"); }));
}

TEST_F(FindFormFixture, FreeSQLThatFailsOnlyWhenRunIsRefusedWithoutARepairOffer)
{
    MakeForm();
    TFindFilterState good = Today(Day);
    good.Modes = {"CW"};
    ASSERT_TRUE(Apply(good));
    const std::vector<int> before = Shown();
    // These are well formed and fail through the values they meet: a call such as DL1ABC is no
    // number, and 1e300 does not fit a long integer. Jet day numbers end with the year 9999 at
    // 2958465, so 3000000 is past the last date. WAZ * 1e12 does the same with values read from
    // the log.
    ExpectRefusedAndFilterKept(*this,
                               {
                                   {"Jet conversion of a call", "CLng(Call) = 1"},
                                   {"malformed JSON", "json('x') IS NOT NULL"},
                                   {"overflow", "CLng(1e300) = 0"},
                                   // A number that is no date has no month to name.
                                   {"no date", "Format(3000000, 'mmm') <> ''"},
                                   {"no date", "Format(-1e300, 'mmm') <> ''"},
                                   {"no date of the log's own values", "Format(WAZ * 1e12, 'mmm') <> ''"},
                                   {"no date", "Year(1e300) > 0 OR Hour(-1e300) >= 0"},
                               },
                               before);
}

// Passes its trial while no QSO has a name (CLng of nothing is nothing);
// a QSO with a name that is no number makes it fail when run.
const char* const NameAsNumber = "(Name IS NULL OR CLng(Name) > 0) AND WAZ > 30";

// Cheap while no QSO has a name; a QSO with a name costs it some 30
// million steps (seconds), far past a bound of 300 ms.
const QString SlowForANamedQSO = QStringLiteral(
    "Name IS NULL OR EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000000) "
    "SELECT 1 FROM c WHERE x < 0)");

// While no QSO has a name, the first half of the condition holds for each row and WAZ > 30 alone
// decides, which gives keys 30 to 39. The first QSO with a name that is not a number turns the
// same text into a type error.
TFindFilterState NameAsNumberState(double day)
{
    TFindFilterState s = Today(day);
    s.Rows[0] = {true, false, false, false, true, "", "", QLatin1String(NameAsNumber), ""};
    return s;
}

// An order of the operator's, which a dropped filter leaves as it is.
void SortByCallDown(FindFormFixture& f)
{
    // Sets only the module's sort settings. The tests call this before Apply, and later check that
    // the order is still there after the filter is gone.
    f.Log->Module->Sort.Fields = QStringList{"Call"};
    f.Log->Module->Sort.Ascending = false;
}

// The filter in force failed when the log opened on it: "Set filter error!"
// once, no repair offer and nothing of the log deleted, the log open on
// every QSO without the filter and in its own order.
void ExpectOpenWithoutTheFilter(FindFormFixture& f, int qsos)
{
    const auto m = RecordedMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
    // The mask keeps the part of the flags that chooses the buttons. Plain MB_OK means the
    // operator was told something and not asked a question.
    EXPECT_EQ(m[0].Flags & MB_TYPEMASK, uint32_t(MB_OK));
    EXPECT_FALSE(m[0].Text.contains("Try correct log?"));
    EXPECT_TRUE(m[0].Text.contains("Data type mismatch")) << m[0].Text.toStdString();
    TLogDataModule& module = *f.Log->Module;
    EXPECT_TRUE(module.Filter.MainFilter.FilterStr.isEmpty());
    EXPECT_EQ(module.Sort.Fields, QStringList{"Call"});
    EXPECT_FALSE(module.Sort.Ascending);
    ASSERT_TRUE(f.DS().Active());
    // The two counts differ in meaning: this one shows that the view is no longer filtered, the
    // next that the table itself lost nothing.
    EXPECT_EQ(f.DS().RecordCount(), qsos);
    EXPECT_EQ(f.Log->Rows("1 = 1"), qsos);
}

TEST_F(FindFormFixture, AFilterThatNewDataBreaksIsDroppedWithoutARepairOffer)
{
    MakeForm();
    SortByCallDown(*this);
    ASSERT_TRUE(Apply(NameAsNumberState(Day)));
    EXPECT_EQ(Shown(), Where([](const TRow& r) { return r.WAZ > 30; }));
    EXPECT_TRUE(RecordedMessages().empty());
    // A QSO with a name comes in and the log is shown again.
    Log->Insert({{"Call", "RA3AA"}, {"Name", "Ivan"}, {"WAZ", 35}, {"DateQSO", Day + 61}, {"TimeQSO", 0.5}});
    // The refresh runs the stored condition again over 61 rows. It now meets the name "Ivan", CLng
    // fails on it, and the module has to drop the filter rather than leave the view closed.
    Log->Module->RefreshGridForm(false);
    ExpectOpenWithoutTheFilter(*this, 61);
}

// The same condition is fine on Main and fails on Other, where both QSOs have a name that is no
// number. Changing the log must still succeed: the new log opens without the filter, in the order
// set before.
TEST_F(FindFormFixture, AFilterKeptForTheNextLogThatFailsThereIsDroppedWithoutARepairOffer)
{
    Log->Module->CreateTable("Other");
    Log->Qso("UA9AAA", "UA9", "20M", "CW", Day, false, {}, "Other");
    Log->Qso("UA9BBB", "UA9", "40M", "CW", Day + 1, false, {}, "Other");
    C().Execute("UPDATE Other SET Name = 'Ivan', WAZ = 35");
    MakeForm();
    SortByCallDown(*this);
    ASSERT_TRUE(Apply(NameAsNumberState(Day)));
    // The filter stays in force for the next log the operator opens.
    Log->Module->SetLogName("Other");
    ASSERT_EQ(Log->Module->LogName(), "Other");
    const auto m = RecordedMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
    EXPECT_FALSE(m[0].Text.contains("Try correct log?"));
    EXPECT_TRUE(Log->Module->Filter.MainFilter.FilterStr.isEmpty());
    EXPECT_EQ(Log->Module->Sort.Fields, QStringList{"Call"});
    ASSERT_TRUE(DS().Active());
    EXPECT_EQ(DS().RecordCount(), 2);
    // Sorted by call downwards, UA9BBB comes before UA9AAA, so the first record shows that the
    // order was applied and not just kept in the settings.
    EXPECT_EQ(DS().Value("Call").toString(), "UA9BBB");
    EXPECT_EQ(C().ExecuteScalar("SELECT COUNT(*) FROM Other").toInt(), 2);
}

// A filter that fails on the log, or would run there for seconds, stops
// at the same bound as its trial, and the filter in force stays.
TEST_F(FindFormFixture, AFilterThatPassesItsTrialButFailsOnTheLogKeepsTheFilterInForce)
{
    MakeForm();
    SortByCallDown(*this);
    // Shortens the bound for this window, so the slow condition is stopped after 300 ms instead of
    // running for seconds.
    Find->FilterRunBound.TimeLimitMs = 300;
    TFindFilterState good = Today(Day);
    good.Bands = {"20M"};
    ASSERT_TRUE(Apply(good));
    const std::vector<int> before = Shown();
    // Each condition is paired with words its message must contain. That tells a type error from a
    // run cut off by the bound, so neither case can pass for the wrong reason.
    const std::pair<QString, const char*> cases[] = {{QLatin1String(NameAsNumber), "Data type mismatch"},
                                                     {SlowForANamedQSO, "did not end"}};
    for (const auto& [where, why] : cases) {
        SCOPED_TRACE(why);
        // A bulk write not committed yet: the log's connection sees the QSO
        // with a name, the trial's own connection does not.
        Log->Module->DisableLogFunction(true);
        // The new QSO is on 40M, outside the 20M filter in force, so the keys noted in before stay
        // the right answer although the log has grown.
        const qint64 named =
            Log->Insert({{"Call", "RA3AA"}, {"Name", "Ivan"}, {"WAZ", 35}, {"BandADIF", "40M"}, {"DateQSO", Day + 61}, {"TimeQSO", 0.5}});
        TFindFilterState s = Today(Day);
        s.Rows[0] = {true, false, false, false, true, "", "", where, ""};
        EXPECT_FALSE(Apply(s));
        // Ends the bulk write only after the filter was tried. Ending it earlier would let the
        // trial's own connection see the QSO with a name, and the condition would already fail
        // there.
        Log->Module->EnableLogFunction();
        const auto m = RecordedMessages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
        EXPECT_FALSE(m[0].Text.contains("Try correct log?"));
        EXPECT_TRUE(m[0].Text.contains(QLatin1String(why))) << m[0].Text.toStdString();
        ClearRecordedMessages();
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(Log->Module->Sort.Fields, QStringList{"Call"});
        // 61, not 60: the refused filter must not take the operator's pending insert with it.
        EXPECT_EQ(Log->Rows("1 = 1"), 61);
        // Removes the added QSO, so the next case again starts from a log in which no QSO has a
        // name.
        C().Execute("DELETE FROM Main WHERE KeyField = :k", {{"k", named}});
    }
}

TEST_F(FindFormFixture, FreeSQLThatNeverEndsIsStoppedAtItsBoundOrByBreak)
{
    MakeForm();
    TFindFilterState good = Today(Day);
    good.Bands = {"40M"};
    ASSERT_TRUE(Apply(good));
    const std::vector<int> before = Shown();
    Find->FilterRunBound.TimeLimitMs = 300;
    // The recursion has no end and its WHERE x < 0 is never met, so EXISTS goes on searching. The
    // self join has an end, but a distant one: 60 QSOs taken five at a time are 777,600,000
    // combinations, and a sum of positive zones is never below 0. The conditions that build one
    // huge value spend their cost inside a single function call rather than over many rows.
    ExpectRefusedAndFilterKept(
        *this,
        {
            {"endless recursion",
             "EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c WHERE x < 0)"},
            {"one huge value", "printf('%.*c', 900000000, 'x') <> ''"},
            // Jet's Format takes one or two arguments; more must not reach
            // SQLite's own format, which is printf.
            {"one huge value", "format('%.*c', 900000000, 'x') <> ''"},
            // Each hex doubles the text: 6 letters become 800 MB.
            {"one huge value", "length(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(hex(Call)))))))))))))))))))))))))))) > 0"},
            {"five-way self join",
             "EXISTS (SELECT 1 FROM Main a, Main b, Main c, Main d, Main e WHERE a.WAZ + b.WAZ + c.WAZ + d.WAZ + e.WAZ < 0)"},
        },
        before);
    // Without a time bound the wait window's Break stops it.
    Find->FilterRunBound.TimeLimitMs = 0;
    // Created only now, so the runs above are ended by their bound and not by a click.
    TBreakPress press;
    ExpectRefusedAndFilterKept(
        *this,
        {{"endless recursion, Break",
          "EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c WHERE x < 0)"}},
        before);
    // The helper checks only that the filter was refused. This shows that Break was really
    // pressed, and the next line that the wait window is gone afterwards.
    EXPECT_TRUE(press.Pressed);
    EXPECT_EQ(WaitForm(), nullptr);
}

// The counterpart of ExpectRefusedAndFilterKept for a filter that was already in force: nothing
// older is left to fall back on, so the log is shown unfiltered, with its sort kept. It clears the
// messages at the end and can therefore be called repeatedly in a loop.
void ExpectStoppedAndShownWithoutIt(FindFormFixture& f, const char* why, int qsos)
{
    const auto m = RecordedMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
    EXPECT_FALSE(m[0].Text.contains("Try correct log?"));
    EXPECT_TRUE(m[0].Text.contains(QLatin1String(why))) << m[0].Text.toStdString();
    EXPECT_TRUE(f.Log->Module->Filter.MainFilter.FilterStr.isEmpty());
    EXPECT_EQ(f.Log->Module->Sort.Fields, QStringList{"Call"});
    ASSERT_TRUE(f.DS().Active());
    EXPECT_EQ(f.DS().RecordCount(), qsos);
    ClearRecordedMessages();
}

// A filter set while it was cheap runs again at the next refresh, when a
// QSO with a name has come in: its keys, its groups, and a search of the
// call index that gives way to a scan are all under its bound and Break,
// and past them the log is shown without it.
TEST_F(FindFormFixture, ALaterRunOfAFilterIsStoppedAtItsBoundOrByBreak)
{
    MakeForm();
    SortByCallDown(*this);
    // Dupes is the position in the list of dupe items; 0 means no reduction.
    struct Case {
        const char* Kind;
        int Dupes;
        QString Where;
        std::function<std::vector<int>()> Expected;
    };
    const auto all = [](const TRow&) { return true; };
    const auto dl = [](const TRow& r) { return r.Call.startsWith("DL"); };
    // The slow text is wrapped in parentheses where it follows the LIKE. AND binds tighter than
    // OR, so without them the call pattern would restrict only the "Name IS NULL" part.
    const std::vector<Case> cases = {
        {"the view's keys", 0, SlowForANamedQSO, [&] { return Where(all); }},
        {"one QSO to call", 1, SlowForANamedQSO, [&] { return LastOfGroups(all, [](const TRow& r) { return r.Call; }); }},
        {"a search of the call index first", 0, "Call LIKE 'DL%' AND (" + SlowForANamedQSO + ')', [&] { return Where(dl); }},
    };
    Find->FilterRunBound.TimeLimitMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        TFindFilterState s = Today(Day);
        s.DupesIndex = c.Dupes;
        s.Rows[0] = {true, false, false, false, true, "", "", c.Where, ""};
        ASSERT_TRUE(Apply(s));
        EXPECT_EQ(Shown(), c.Expected());
        // The call begins with DL so that the case which searches the call index reaches this row
        // as well; its name is what makes the condition slow.
        const qint64 named = Log->Insert({{"Call", "DL7NEW"}, {"Name", "Ivan"}, {"DateQSO", Day + 61}, {"TimeQSO", 0.5}});
        Log->Module->RefreshGridForm(false);
        ExpectStoppedAndShownWithoutIt(*this, "did not end", 61);
        // Back to 60 QSOs without a name, so the next case can set its filter cheaply before the
        // same QSO comes in again.
        C().Execute("DELETE FROM Main WHERE KeyField = :k", {{"k", named}});
    }
    // Without a time bound the wait window's Break stops the refresh.
    Find->FilterRunBound.TimeLimitMs = 0;
    TFindFilterState s = Today(Day);
    s.Rows[0] = {true, false, false, false, true, "", "", SlowForANamedQSO, ""};
    ASSERT_TRUE(Apply(s));
    Log->Insert({{"Call", "DL7NEW"}, {"Name", "Ivan"}, {"DateQSO", Day + 61}, {"TimeQSO", 0.5}});
    // Comes after Apply, which has to succeed undisturbed, and before the refresh, which with no
    // time bound would run for seconds unless Break is pressed.
    TBreakPress press;
    Log->Module->RefreshGridForm(false);
    EXPECT_TRUE(press.Pressed);
    EXPECT_EQ(WaitForm(), nullptr);
    ExpectStoppedAndShownWithoutIt(*this, "Stopped by Break", 61);
}

// A QSO stored while a filter is in force that cannot tell within its
// bound whether the view shows it: the QSO is stored, left out of the
// view, and the messages window says so; one it can place is shown
// without a word.
TEST_F(FindFormFixture, AStoredQSOTheFilterCannotPlaceInTimeIsKeptAndTold)
{
    MakeForm();
    SortByCallDown(*this);
    Find->FilterRunBound.TimeLimitMs = 300;
    TFindFilterState s = Today(Day);
    s.Rows[0] = {true, false, false, false, true, "", "", SlowForANamedQSO, ""};
    ASSERT_TRUE(Apply(s));
    const std::vector<int> before = Shown();
    // Empties the shared messages queue, so what is read later can only come from the QSOs stored
    // below.
    MessagesQueue().GetTextAndDelete();
    TQSOValues named;
    named.Set(lfCall, QStringLiteral("RA3AA"));
    named.Set(lfName, QStringLiteral("Ivan"));
    named.Set(lfBandADIF, QStringLiteral("40M"));
    // The key comes back even though the view will not show the QSO: storing it and placing it in
    // the view are separate steps, and only the second one runs into the bound.
    const int64_t key = Log->Module->AppendQSO(named);
    EXPECT_EQ(Log->Rows("Call = 'RA3AA' AND Name = 'Ivan'"), 1);
    EXPECT_EQ(Shown(), before);
    EXPECT_FALSE(DS().Locate(qint64(key)));
    // Reading also empties the queue. The last check of this test depends on that when it expects
    // no text for the second QSO.
    const QString told = MessagesQueue().GetTextAndDelete();
    EXPECT_TRUE(told.contains("RA3AA") && told.contains("did not end")) << told.toStdString();
    EXPECT_TRUE(RecordedMessages().empty());
    TQSOValues plain;
    plain.Set(lfCall, QStringLiteral("RA3BB"));
    plain.Set(lfBandADIF, QStringLiteral("40M"));
    // An invalid QVariant stands for NULL. "Name IS NULL" then settles the condition at once, so
    // this QSO is placed within the bound.
    plain.Set(lfName, QVariant());  // no name: the condition is cheap
    const int64_t shown = Log->Module->AppendQSO(plain);
    EXPECT_EQ(int(Shown().size()), int(before.size()) + 1);
    EXPECT_TRUE(DS().Locate(qint64(shown)));
    EXPECT_EQ(MessagesQueue().GetTextAndDelete(), QString());
}

// "Only ONE QSO to Call on Band" keeps the QSOs its SQL keeps when calls
// hold NUL bytes: K1A<NUL>BC, K1A<NUL>BD and k1a<NUL>BE are one call.
TEST_F(FindFormFixture, OneQSOToCallOnBandGroupsCallsWithNULBytesAsItsSQLDoes)
{
    // The calls are written as hex and cast to TEXT, which gets the NUL byte into the column as
    // part of the value. A C string would end at that byte.
    for (const char* call : {"4B3141004243", "4B3141004244", "6B3161004245", "4B314100", "4B3141"})
        ASSERT_TRUE(SqliteExecute(C().Handle(),
                                  QStringLiteral("INSERT INTO Main (Call, BandADIF, Mode, DateQSO, TimeQSO) VALUES (CAST(X'%1' AS TEXT), "
                                                 "'20M', 'CW', %2, 0.5)")
                                      .arg(QLatin1String(call))
                                      .arg(Day + 61)
                                      .toUtf8()
                                      .constData()))
            << SqliteError(C().Handle()).toStdString();
    MakeForm();
    TFindFilterState s = Today(Day);
    s.DupesIndex = 2;
    ASSERT_TRUE(Apply(s));
    // Runs the window's own filter text as a plain query on the table, so the view is measured
    // against SQL and not against a rule written again in C++.
    std::vector<int> bySql;
    TZrQuery q(C());
    q.SetSQL("SELECT KeyField FROM Main WHERE " + Log->Module->Filter.MainFilter.FilterStr);
    q.Exec();
    while (q.Next())
        bySql.push_back(q.Value(0).toInt());
    std::sort(bySql.begin(), bySql.end());
    EXPECT_EQ(Shown(), bySql);
    // The five rows added above are the ones with keys over 60. Three of them differ only in what
    // follows the NUL byte or in case and fall into one group; the other two stand alone.
    EXPECT_EQ(std::count_if(bySql.begin(), bySql.end(), [](int k) { return k > 60; }), 3);  // K1A<NUL>B., K1A<NUL>, K1A
}

TEST_F(FindFormFixture, ASharedFilterFileWithHostileSQLSetsNothing)
{
    MakeForm();
    TFindFilterState good = Today(Day);
    good.Bands = {"15M"};
    ASSERT_TRUE(Apply(good));
    const std::vector<int> before = Shown();
    // Row 1 writes an address as a tokenizer, row 2 never ends.
    ASSERT_TRUE(Find->LoadFilterFromFile(QStringLiteral(KAVRO_TEST_DATA "/shared-filter-tokenizer.fl")));
    // Makes sure the file really filled the rows. If it had loaded nothing, the refusals below
    // would not be about its SQL.
    ASSERT_TRUE(Find->State().Rows[0].Where.startsWith("fts3_tokenizer("));
    ASSERT_TRUE(Find->State().Rows[1].Custom);
    Find->FilterRunBound.TimeLimitMs = 300;
    EXPECT_FALSE(Find->FilterButtonClick());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Set filter error!"));
    ClearRecordedMessages();
    EXPECT_EQ(Shown(), before);
    // Without the first row the second is stopped at its bound.
    TFindFilterState s = Find->State();
    // Takes the state back from the window and switches off only the first row, so the second one
    // is run as the file wrote it.
    s.Rows[0].Use = false;
    Find->SetState(s, false);
    EXPECT_FALSE(Find->FilterButtonClick());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("did not end")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(Shown(), before);
}

// The club's calls come from a separate database under DATA, looked up when the filter is set.
// OH2BH has keys 6, 18 and so on, EI'7A has 3, 15 and so on. These are multiples of 3 and so on
// 20M, which makes ten QSOs.
TEST_F(FindFormFixture, ClubMembersFromTheUserDatabase)
{
    const QString user = Log->Dir.filePath("DATA/UserDataBase.mdb");
    QDir().mkpath(Log->Dir.filePath("DATA"));
    QString error;
    CreateAccessDatabase(user, error);
    {
        TZrConnection c;
        c.Open(user);
        c.Execute("CREATE TABLE ClubMembers (Call VARCHAR(20), Club VARCHAR(50))");
        // The doubled apostrophe in the SQL text stores EI'7A, a member whose call would break a
        // condition built by simply joining texts.
        c.Execute("INSERT INTO ClubMembers VALUES ('OH2BH', 'Old Timers'), ('EI''7A', 'Old Timers'), ('W1AW', 'Other')");
    }
    MakeForm();
    TFindFilterState s = Today(Day);
    s.Club = "Old Timers";
    s.Bands = {"20M"};
    ASSERT_TRUE(Apply(s));
    EXPECT_EQ(Shown(), Where([](const TRow& r) { return (r.Call == "OH2BH" || r.Call == "EI'7A") && r.Band == "20M"; }));
    // A club file that is not there: reported, the filter in force stays.
    QFile::remove(user);
    // Noted while the filter for Old Timers is still in force, as that is what must stay after the
    // failed attempt.
    const std::vector<int> before = Shown();
    s.Club = "Other";
    // With the band gone the club is the only condition left. If the missing file were ignored,
    // the state would show the whole log, which the check below would notice.
    s.Bands.clear();
    EXPECT_FALSE(Apply(s));
    EXPECT_EQ(Shown(), before);
}

// Saves a state, empties the window, sets a different state and loads the file over it. Single
// values such as the call pattern take the file's value, while calls and bands are added to those
// already in their lists.
TEST_F(FindFormFixture, AFilterFileHoldsTheWholeWindowAndALoadAddsToTheLists)
{
    MakeForm();
    TFindFilterState s = Today(Day);
    s.Checks["FromDateCheckBox"] = s.Checks["Not_eQSLSCheckBox"] = s.Checks["UseEUCheckBox"] = true;
    s.FromDate = Day + 3;
    s.Call = "UA*";
    s.Calls = {"W1AW", "OH2BH"};
    s.Bands = {"40M"};
    s.ITU = {"88"};
    s.Club = "Old Timers";
    s.DupesIndex = 4;
    s.Rows[2] = {true, false, false, false, true, "", "", "WAZ > 3", "Call"};
    Find->SetState(s, false);
    const QString path = Log->Dir.filePath("Filters/test.fl");
    QDir().mkpath(Log->Dir.filePath("Filters"));
    ASSERT_TRUE(Find->SaveFilterToFile(path));
    {
        TZrIniFile file(path);
        // The keys are read with an empty section name because the file has no section line, which
        // the raw read further down confirms.
        EXPECT_EQ(file.ReadString("", "Not_eQSLSCheckBox", ""), "1");
        EXPECT_EQ(file.ReadString("", "QSLRCheckBox", ""), "0");
        // The date is stored as a whole day number, not as a formatted date, so it does not depend
        // on the language settings.
        EXPECT_EQ(file.ReadString("", "FromDateEdit", ""), QString::number(int(Day) + 3));
        // The dupe item is stored by its text, including the space at its end, and not by its
        // number. Changing the wording in the window would change what the file holds.
        EXPECT_EQ(file.ReadString("", "DupesQSOCheckComboBox", ""), "Only ONE QSO for Call on Band this Mode ");
        // For a list the key holds the number of its entries: 2 calls here, and 0 for the modes,
        // of which none was chosen.
        EXPECT_EQ(file.ReadString("", "CallsListBox", ""), "2");
        EXPECT_EQ(file.ReadString("", "ModeEdit", ""), "0");
        // Rows are numbered from 0 in the state but from 1 in the file, so Rows[2] is found under
        // _3.
        EXPECT_EQ(file.ReadString("", "CustomWHERECommandEditFindFrame_3", ""), "WAZ > 3");
        EXPECT_EQ(file.ReadString("", "CustomCommandCheckBoxFindFrame_3", ""), "1");
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("\n["));  // no section line
    raw.close();

    Find->ClearFormButtonClick();
    TFindFilterState other = Today(Day);
    other.Calls = {"SP5ZZ"};
    other.Bands = {"20M"};
    Find->SetState(other, false);
    ASSERT_TRUE(Find->LoadFilterFromFile(path));
    const TFindFilterState loaded = Find->State();
    EXPECT_EQ(loaded.Call, "UA*");
    QStringList calls = loaded.Calls;
    // Sorted before comparing, since only the contents of the merged list matter here and not the
    // order of its entries.
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"OH2BH", "SP5ZZ", "W1AW"}));
    QStringList bands = loaded.Bands;
    bands.sort();
    EXPECT_EQ(bands, (QStringList{"20M", "40M"}));
    EXPECT_EQ(loaded.ITU, QStringList{"88"});
    EXPECT_TRUE(loaded.Check("Not_eQSLSCheckBox"));
    EXPECT_TRUE(loaded.Check("FromDateCheckBox"));
    EXPECT_DOUBLE_EQ(loaded.FromDate, Day + 3);
    EXPECT_EQ(loaded.DupesIndex, 4);
    EXPECT_EQ(loaded.Club, "Old Timers");
    EXPECT_TRUE(loaded.Rows[2].Use && loaded.Rows[2].Custom);
    EXPECT_EQ(loaded.Rows[2].Where, "WAZ > 3");
    EXPECT_EQ(loaded.Rows[2].GroupBy, "Call");
    EXPECT_FALSE(loaded.Rows[0].Use);
}

TEST_F(FindFormFixture, InterlocksOfTheBoxesAndTheRows)
{
    MakeForm();
    // A box and its Not_ partner.
    for (const char* name : {"QSLRCheckBox", "LoTWQSLSCheckBox", "QSOVerifiedCheckBox", "HamlogRCheckBox"}) {
        SCOPED_TRACE(name);
        QCheckBox* yes = Find->Check(QLatin1String(name));
        QCheckBox* no = Find->Check(QStringLiteral("Not_") + QLatin1String(name));
        // Both boxes are found by name, and a misspelt one would give null; stop before clicking
        // it.
        ASSERT_TRUE(yes && no);
        // The two boxes exclude each other. Ticking the Not_ box must untick this one, and ticking
        // this one again must untick the Not_ box, so the pair never asks for both at once.
        yes->click();
        no->click();
        EXPECT_FALSE(yes->isChecked());
        yes->click();
        EXPECT_FALSE(no->isChecked());
    }
    Find->OR_AND_CheckBox->click();
    EXPECT_EQ(Find->OR_AND_Label->text(), "OR");
    EXPECT_FALSE(Find->FromDateEdit->isEnabled());
    Find->FromDateCheckBox->click();
    EXPECT_TRUE(Find->FromDateEdit->isEnabled());
    EXPECT_FALSE(Find->CountryEdit->isEnabled());
    Find->UseCountryCheckBox->click();
    EXPECT_TRUE(Find->CountryEdit->isEnabled());

    // A row: which of its controls are enabled after each click.
    TFindFrame* f = Find->FindFrame[1];
    // Writes the enabled state of the eight controls as a row of digits, in the order noted at
    // Step below. One comparison then covers the whole row, and a failure shows which control
    // differs.
    auto enabled = [f] {
        QString out;
        for (QWidget* w : std::initializer_list<QWidget*>{f->FieldNameComboBox, f->ValueEdit, f->UniqueCheckBox, f->EmptyCheckbox,
                                                          f->NotEmptyCheckbox, f->CustomCommandCheckBox, f->CustomWHERECommandEdit,
                                                          f->CustomORDERBYCommandEdit})
            out += w->isEnabled() ? u'1' : u'0';
        return out;
    };
    struct Step {
        QCheckBox* Box;
        const char* Enabled;  // name, value, unique, empty, not empty, custom, WHERE, GROUP BY
    };
    EXPECT_EQ(enabled(), "00000000");
    // The clicks build on one another. The custom SQL box switches off name and value and opens
    // WHERE and GROUP BY. Ticking "empty" takes the custom tick back and needs a name but no
    // value, hence 10111100. "Not empty" replaces "empty" with the same result. A second click on
    // it removes that tick, which frees the value again. Unticking the row disables all eight.
    const Step steps[] = {{f->CustomFieldCheckBox, "11111100"}, {f->CustomCommandCheckBox, "00111111"}, {f->EmptyCheckbox, "10111100"},
                          {f->NotEmptyCheckbox, "10111100"},    {f->NotEmptyCheckbox, "11111100"},      {f->CustomFieldCheckBox, "00000000"}};
    for (const Step& s : steps) {
        s.Box->click();
        EXPECT_EQ(enabled(), s.Enabled) << s.Box->objectName().toStdString();
    }
    // The boxes that took turns above must have unticked one another, not just changed what is
    // enabled.
    EXPECT_FALSE(f->EmptyCheckbox->isChecked() || f->NotEmptyCheckbox->isChecked() || f->CustomCommandCheckBox->isChecked());
    // Unticking "Use Custom field" keeps the row's ticks.
    f->CustomFieldCheckBox->click();
    f->UniqueCheckBox->click();
    f->CustomFieldCheckBox->click();
    EXPECT_TRUE(f->UniqueCheckBox->isChecked());
}

TEST_F(FindFormFixture, ClearFilterGoesThroughTheMainWindowAndClearFormEmptiesTheWindow)
{
    MakeForm();
    int cleared = 0, set = 0;
    // The window does not clear the log's filter itself but asks through this hook. The test plays
    // the main window: it empties the filter and reopens the view, without which the view would
    // not return to 60 QSOs.
    FindFormHooks().ClearFilter = [&] {
        ++cleared;
        Log->Module->Filter.ClearMainFilter();
        Log->Module->LogDataSetOpenAndSort(true);
    };
    // Counts the notices of a filter that was set; one successful click must give exactly one.
    FindFormHooks().FilterSet = [&] { ++set; };
    TFindFilterState s = Today(Day);
    s.Bands = {"40M"};
    s.Calls = {"W1AW"};
    s.Rows[0] = {true, true, false, false, false, "Mode", "", "", ""};
    ASSERT_TRUE(Apply(s));
    EXPECT_EQ(set, 1);
    Find->ClearFilterButton->click();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(Shown().size(), 60u);
    // Separate from clearing the filter: this empties the window's own fields, which the button
    // above left to the operator.
    Find->ClearFormButtonClick();
    const TFindFilterState empty = Find->State();
    EXPECT_TRUE(empty.Bands.isEmpty() && empty.Calls.isEmpty());
    EXPECT_FALSE(empty.Rows[0].Use || empty.Rows[0].Unique);
    EXPECT_TRUE(empty.Rows[0].FieldName.isEmpty());
    EXPECT_EQ(empty.DupesIndex, 0);
}

TEST_F(FindFormFixture, CallsFromAFileReplaceTheList)
{
    MakeForm();
    const QString path = Log->Dir.filePath("calls.txt");
    // One line has spaces around the call and ends in CR LF, one is blank and one repeats a call.
    // The list must end up with two calls, trimmed and without the blank or the repeat.
    ASSERT_TRUE(WriteTestFile(path, "  W1AW \r\nOH2BH\n\nW1AW\n"));
    // An entry from before the load. It must be gone afterwards, unlike with a filter file, whose
    // calls are added to the list.
    Find->CallsListBox->addItem("SP5ZZ");
    ASSERT_TRUE(Find->AddCallsFromFile(path));
    QStringList calls = Find->State().Calls;
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"OH2BH", "W1AW"}));
}

}  // namespace
