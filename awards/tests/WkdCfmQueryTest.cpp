// The worked/confirmed frame's query against a naive count, its conditions
// and the texts of its cells.
#include "AwardsTestSupport.h"
#include "awards/statistic/StatisticScan.h"
#include "awards/statistic/WkdCfmQuery.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/SqliteStatement.h"
#include <QTemporaryDir>
#include <limits>
#include <random>

namespace {

bool StatFoldEqual(const QString& a, const QString& b) { return StatisticFoldKey(a) == StatisticFoldKey(b); }

// What the frame must count: every QSO of the logs that matches by hand.
std::vector<TAwardCell> StatNaiveCells(const std::vector<std::vector<TTestQso>>& logs, const TWkdCfmStatisticDef& def,
                                       const QStringList& values, const QStringList& bands, const QStringList& modes,
                                       const TDatePeriod& period)
{
    // One flat array, band by band: band b and mode m stand at b * modes.size() + m, so with four
    // modes band 2, mode 1 is cell 9.
    std::vector<TAwardCell> cells(size_t(bands.size() * modes.size()));
    for (const auto& log : logs)
        for (const TTestQso& q : log) {
            // Reads a QSO's value by column name, since the statistic's definition names its
            // fields as text. A name not listed here gives an empty value.
            auto field = [&](const char* name) -> QString {
                const QString f = QLatin1String(name);
                if (f == "Country") return q.Country;
                if (f == "State") return q.State;
                if (f == "County") return q.County;
                if (f == "Call") return q.Call;
                if (f == "WWLoc") return q.WWLoc;
                // A zone is stored as a number but asked for as text, so 14 is compared as "14". A
                // null zone becomes an empty text rather than "0".
                if (f == "WAZ") return q.WAZ.isNull() ? QString() : QString::number(q.WAZ.toInt());
                return {};
            };
            const char* names[3] = {def.FirstField, def.SecondField, def.ThirdField};
            bool match = true;
            // A statistic has up to three fields; the first empty name ends the list. All the
            // fields it has must match.
            for (int i = 0; i < 3 && *names[i] && match; ++i) {
                const QString v = field(names[i]);
                // Locators are compared by their first four characters: "JO01AB" and "jo01" both
                // match "JO01", while "JO0" is too short to match any value.
                if (def.Left4)
                    match = v.size() >= 4 && StatFoldEqual(v.left(4), values[i]);
                else
                    match = StatFoldEqual(v, values[i]);
            }
            if (!match || (period.UseFrom() && q.DateQSO < period.FromDate()) || (period.UseTo() && q.DateQSO > period.ToDate()))
                continue;
            // A QSO on a band or in a mode the frame does not show stays at -1 and is dropped,
            // although it matched the condition.
            int b = -1, m = -1;
            for (int i = 0; i < bands.size(); ++i)
                if (StatFoldEqual(bands[i], q.BandADIF))
                    b = i;
            for (int i = 0; i < modes.size(); ++i)
                if (StatFoldEqual(modes[i], q.Mode))
                    m = i;
            if (b < 0 || m < 0)
                continue;
            TAwardCell& c = cells[size_t(b * modes.size() + m)];
            ++c.Qsos;
            // Each flag has its own counter, so a QSO with three flags set adds 1 to three of them
            // but only 1 to Qsos. The received flags start right above the sent ones.
            for (int i = 0; i < AwardSentFlagCount; ++i)
                c.Sent[size_t(i)] += (q.Flags >> i) & 1;
            for (int i = 0; i < AwardReceivedFlagCount; ++i)
                c.Received[size_t(i)] += (q.Flags >> (AwardSentFlagCount + i)) & 1;
        }
    return cells;
}

// The DXCC frame of "DL" over the log "Main" of `path`.
TWkdCfmQueryInput DlFrameInput(const QString& path, const QStringList& bands, const QStringList& modes)
{
    // Leaves the period, the flag choices and the cancel pointer at their defaults; callers set
    // the flags they want on the returned input.
    TWkdCfmQueryInput in;
    in.LogDatabaseFile = path;
    in.SelectedLogs = {"Main"};
    in.Statistic = FindWkdCfmStatistic("DXCC");
    in.Values = {"DL"};
    in.Bands = bands;
    in.Modes = modes;
    return in;
}

// The frames read together against each read alone, frame by frame; the
// number of frames alone that found a QSO.
int ExpectEachAsAlone(const std::vector<TWkdCfmQueryInput>& inputs, const std::vector<TWkdCfmQueryResult>& together,
                      const std::string& name)
{
    int filled = 0;
    EXPECT_EQ(together.size(), inputs.size()) << name;
    // The size check above does not stop the function, so the loop is bounded by both lists and a
    // difference in size cannot lead past the end of the shorter one. The loop over the cells does
    // the same.
    for (size_t i = 0; i < inputs.size() && i < together.size(); ++i) {
        const TWkdCfmQueryResult alone = RunWkdCfmQuery(inputs[i]);
        const TWkdCfmQueryResult& got = together[i];
        const std::string what = name + ", frame " + std::to_string(i) + " " +
                                 (inputs[i].Statistic ? inputs[i].Statistic->AwardName : "none");
        EXPECT_EQ(got.Any, alone.Any) << what;
        EXPECT_FALSE(got.Cancelled) << what;
        EXPECT_EQ(got.Bands, alone.Bands) << what;
        EXPECT_EQ(got.Modes, alone.Modes) << what;
        EXPECT_EQ(got.Cells.size(), alone.Cells.size()) << what;
        for (size_t k = 0; k < got.Cells.size() && k < alone.Cells.size(); ++k) {
            EXPECT_EQ(got.Cells[k].Qsos, alone.Cells[k].Qsos) << what << " cell " << k;
            EXPECT_EQ(got.Cells[k].Sent, alone.Cells[k].Sent) << what << " cell " << k;
            EXPECT_EQ(got.Cells[k].Received, alone.Cells[k].Received) << what << " cell " << k;
            EXPECT_EQ(got.Cells[k].Confirmed, alone.Cells[k].Confirmed) << what << " cell " << k;
        }
        // Counts the frames that found something. Callers demand a minimum, because two empty
        // results would agree without proving anything.
        filled += alone.Any;
    }
    return filled;
}

}  // namespace

TEST(WkdCfmQuery, CellsEqualANaiveCountOnRandomLogs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main", "Second"});
    std::mt19937 rng(60);
    // "DL" and "dl" must count as one country; the mixed case in the counties, locators, calls,
    // bands and modes below tests the same for every other column.
    const QStringList countries{"DL", "dl", "G", "K", "UA"};
    const QStringList states{"NW", "BY", "O'Brien"};
    const QStringList counties{"O'Brien", "Cook", "cook"};
    // Covers six characters, four characters in lower case, three characters and none at all. Only
    // the values with at least four can match a locator frame.
    const QStringList locators{"JO01AB", "jo01", "JO02", "JO0", "IO91WM", ""};
    const QStringList calls{"DL1ABC", "dl1abc", "G4XYZ", "K1AR"};
    const QStringList allBands{"20M", "40M", "80m", "2M"};
    const QStringList allModes{"CW", "SSB", "FT8", "rtty"};
    std::vector<std::vector<TTestQso>> logs(2);
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < 300; ++i) {
            TTestQso q;
            auto pick = [&](const QStringList& list) { return list[int(rng() % uint32_t(list.size()))]; };
            q.Country = pick(countries);
            q.State = pick(states);
            q.County = pick(counties);
            q.WWLoc = pick(locators);
            q.Call = pick(calls);
            q.WAZ = int(rng() % 4) + 13;
            q.BandADIF = pick(allBands);
            q.Mode = pick(allModes);
            q.DateQSO = 45000 + int(rng() % 20);
            q.Flags = rng() & 0x3FFFFFu;
            logs[size_t(l)].push_back(q);
        }
        AddTestQsos(path, l ? "Second" : "Main", logs[size_t(l)]);
    }
    struct TCase {
        const char* Statistic;
        QStringList Values;
    };
    const std::vector<TCase> cases = {
        {"DXCC", {"DL"}},           {"DXCC", {"ua"}},           {"State/Oblast", {"DL", "O'Brien"}},
        {"County/RDA", {"DL", "NW", "Cook"}}, {"County/RDA", {"K", "BY", "O'Brien"}}, {"WAZ", {"14"}},
        {"WWLocator", {"JO01"}},    {"WWLocator", {"io91"}},    {"Call Worked", {"DL1ABC"}},
    };
    // 80M has to find the log's "80m". 160M has no QSO in either log, so its row must come back
    // zero. The order of the modes differs from that in the log's list.
    const QStringList bands{"20M", "40M", "80M", "160M"};  // 2M is not shown
    const QStringList modes{"CW", "FT8", "RTTY", "SSB"};
    // The log's dates run from 45000 to 45019, and the second period keeps eight of those twenty
    // days, both ends included.
    for (const TDatePeriod& period : {TDatePeriod(), TDatePeriod(true, 45005, true, 45012)})
        for (const TCase& c : cases) {
            TWkdCfmQueryInput in;
            in.LogDatabaseFile = path;
            // The two logs are added together in one result, so the count by hand goes over both.
            in.SelectedLogs = {"Main", "Second"};
            in.Statistic = FindWkdCfmStatistic(QLatin1String(c.Statistic));
            ASSERT_NE(in.Statistic, nullptr) << c.Statistic;
            in.Values = c.Values;
            in.DatePeriod = period;
            in.Bands = bands;
            in.Modes = modes;
            const TWkdCfmQueryResult r = RunWkdCfmQuery(in);
            const std::vector<TAwardCell> want = StatNaiveCells(logs, *in.Statistic, c.Values, bands, modes, period);
            bool any = false;
            for (int b = 0; b < bands.size(); ++b)
                for (int m = 0; m < modes.size(); ++m) {
                    const TAwardCell& got = r.Cell(b, m);
                    const TAwardCell& exp = want[size_t(b * modes.size() + m)];
                    any = any || exp.Qsos > 0;
                    EXPECT_EQ(got.Qsos, exp.Qsos) << c.Statistic << " " << c.Values.join('/').toStdString() << " " << b << "/" << m;
                    EXPECT_EQ(got.Sent, exp.Sent) << c.Statistic;
                    EXPECT_EQ(got.Received, exp.Received) << c.Statistic;
                }
            EXPECT_EQ(r.Any, any) << c.Statistic;
            // Over the whole time each case must find QSOs, or it would compare nothing. Within
            // the period an empty result is allowed.
            EXPECT_TRUE(any || period.UseFrom()) << "the case finds nothing: " << c.Statistic;
        }
}

// Flags left out of the read count 0; those read count as with every flag
// read, whatever holes the choice has.
TEST(WkdCfmQuery, OnlyTheChosenFlagsCountAndEachAsWhenAllAreRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main"});
    std::mt19937 rng(61);
    std::vector<TTestQso> qsos;
    const QStringList bands{"20M", "40M"};
    const QStringList modes{"CW", "SSB"};
    for (int i = 0; i < 200; ++i) {
        TTestQso q;
        q.Country = "DL";
        q.BandADIF = bands[int(rng() % 2)];
        q.Mode = modes[int(rng() % 2)];
        q.Flags = rng() & 0x3FFFFFu;
        qsos.push_back(q);
    }
    AddTestQsos(path, "Main", qsos);
    // Runs the same frame over the same log with only the flag choice changed, so any difference
    // between two results comes from that choice.
    auto run = [&](uint32_t sent, uint32_t received) {
        TWkdCfmQueryInput in = DlFrameInput(path, bands, modes);
        in.SentFlags = sent;
        in.ReceivedFlags = received;
        return RunWkdCfmQuery(in);
    };
    const TWkdCfmQueryResult all = run(0x3Fu, 0xFFFFu);
    ASSERT_TRUE(all.Any);
    // Takes in no flags, single ones at either end, scattered ones and runs without their ends:
    // 0x29 picks sent flags 0, 3 and 5, and 0x8421 picks received flags 0, 5, 10 and 15. The last
    // choice repeats the full read.
    const std::vector<std::pair<uint32_t, uint32_t>> choices = {{0, 0}, {0x1u, 0}, {0, 0x8000u}, {0x29u, 0x8421u}, {0x3Eu, 0x7FFEu},
                                                                {0x20u, 0x1u}, {0x3Fu, 0xFFFFu}};
    for (const auto& [sent, received] : choices) {
        const TWkdCfmQueryResult r = run(sent, received);
        for (size_t c = 0; c < all.Cells.size(); ++c) {
            const TAwardCell& got = r.Cells[c];
            const TAwardCell& full = all.Cells[c];
            // The number of QSOs must not depend on the flags: with none chosen, the QSOs are
            // still counted.
            EXPECT_EQ(got.Qsos, full.Qsos);
            for (int i = 0; i < AwardSentFlagCount; ++i)
                EXPECT_EQ(got.Sent[size_t(i)], (sent >> i) & 1 ? full.Sent[size_t(i)] : 0) << std::hex << sent << " sent " << i;
            for (int i = 0; i < AwardReceivedFlagCount; ++i)
                EXPECT_EQ(got.Received[size_t(i)], (received >> i) & 1 ? full.Received[size_t(i)] : 0)
                    << std::hex << received << " received " << i;
        }
    }
}

// A flag counts when its column reads as a number other than 0, as
// sqlite3_column_int reads it: nulls, texts and reals of a log written by
// other programs included.
TEST(WkdCfmQuery, AFlagCountsWhenItsColumnReadsAsANumberOtherThanZero)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main"});
    // These are SQL literals and go into the statement as they stand. Binding them as texts would
    // lose the difference between 1 and '1', or between NULL and an empty text.
    const char* values[] = {"NULL", "0", "-1", "1", "2", "0.4", "1.5", "-0.9", "'1'", "'0'", "'x'", "' 1'", "'-1'", "''",
                            "4294967296", "4294967297", "X'01'", "9.9e99"};
    TZrConnection c;
    c.Open(path);
    for (const char* value : values) {
        // Each round leaves exactly one row, so every counter below is 0 or 1.
        SqliteExecute(c.Handle(), "DELETE FROM Main");
        // The same value goes into three columns that lie far apart among the flags: the first
        // sent flag and received flags 4 and 15.
        const QByteArray insert = QByteArray("INSERT INTO Main (Call, DateQSO, BandADIF, Mode, Country, QSLS, HamlogR, User20) "
                                             "VALUES ('DL1A', 45000, '20M', 'CW', 'DL', ") +
                                  value + ", " + value + ", " + value + ")";
        SqliteExecute(c.Handle(), insert.constData());
        TSqliteStatement read(c.Handle(), QStringLiteral("SELECT QSLS, HamlogR, User20 FROM Main"));
        ASSERT_EQ(read.StepCode(), SQLITE_ROW);
        // The expectation comes from SQLite's own conversion instead of a list written by hand.
        // 0.4 and -0.9 are cut to 0 and do not count, ' 1' reads as 1, and 4294967296 keeps only
        // its low 32 bits, which are 0, whereas 4294967297 reads as 1.
        const int expect[3] = {read.Int(0) != 0, read.Int(1) != 0, read.Int(2) != 0};
        // Every flag read (as one column of bits) and only these three (a
        // column each).
        for (const uint32_t received : {0xFFFFu, 0x8010u}) {
            // 0x8010 holds bits 4 and 15, which with sent bit 0 makes the three columns that were
            // written. Both ways of reading must agree on every value.
            TWkdCfmQueryInput in = DlFrameInput(path, {"20M"}, {"CW"});
            in.SentFlags = received == 0xFFFFu ? 0x3Fu : 0x1u;
            in.ReceivedFlags = received;
            const TWkdCfmQueryResult r = RunWkdCfmQuery(in);
            ASSERT_TRUE(r.Any) << value;
            EXPECT_EQ(r.Cell(0, 0).Sent[0], expect[0]) << value << " " << received;
            EXPECT_EQ(r.Cell(0, 0).Received[4], expect[1]) << value << " " << received;
            EXPECT_EQ(r.Cell(0, 0).Received[15], expect[2]) << value << " " << received;
            for (int i = 0; i < AwardReceivedFlagCount; ++i) {
                // The columns not written must stay 0, so a bit that ends up in the wrong place is
                // noticed.
                if (i != 4 && i != 15) {
                    EXPECT_EQ(r.Cell(0, 0).Received[size_t(i)], 0) << value << " " << i;
                }
            }
        }
    }
}

// Frames read together give, frame by frame, what each gives read alone:
// over two logs with dupes, several bands and modes, flags set and unset,
// frames on different logs, periods, bands, modes and flag choices, frames
// that make no condition among them.
TEST(WkdCfmQuery, FramesReadTogetherEqualEachFrameReadAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main", "Second"});
    std::mt19937 rng(62);
    struct TStation {
        const char *Call, *Country, *P150C, *Prefix;
        int WAZ, ITU;
        const char *State, *WWLoc;
    };
    // The stations overlap on purpose in some columns and part in others: K6XX shares its country
    // with K1AR but not its P150C entity or its zones, and VE1RGB shares a WAZ zone with K1AR but
    // not the ITU zone. Frames read together therefore pick different rows.
    const std::vector<TStation> stations = {
        {"K1AR", "K", "K", "K1", 5, 8, "MA", "FN42AB"},  {"k1ar", "k", "K", "K1", 5, 8, "MA", "FN42"},
        {"W1AW", "K", "K", "W1", 5, 8, "CT", "FN31PR"},  {"K6XX", "K", "KH", "K6", 3, 6, "CA", "CM97"},
        {"VE1RGB", "VE", "VE", "VE1", 5, 9, "NS", "FN74"}, {"DL1ABC", "DL", "DL", "DL1", 14, 28, "NW", "JO31"},
        {"DL2XY", "DL", "DL", "DL2", 14, 28, "BY", ""},  {"G4XYZ", "G", "G", "G4", 14, 27, "", "IO91WM"},
    };
    auto stationQso = [](const TStation& st) {
        TTestQso q;
        q.Call = st.Call;
        q.Country = st.Country;
        q.P150C = st.P150C;
        q.Prefix = st.Prefix;
        q.WAZ = st.WAZ;
        q.ITU = st.ITU;
        q.State = st.State;
        q.WWLoc = st.WWLoc;
        return q;
    };
    const QStringList bands{"20M", "40M", "80m", "2M"};
    const QStringList modes{"CW", "SSB", "FT8", "rtty"};
    for (const char* log : {"Main", "Second"}) {
        std::vector<TTestQso> qsos;
        // Main large enough that the call's rows are read by a walk over
        // its keys, Second small.
        const int count = QLatin1String(log) == QLatin1String("Main") ? 4400 : 400;
        for (int i = 0; i < count; ++i) {
            TTestQso q = stationQso(stations[rng() % stations.size()]);
            q.BandADIF = bands[int(rng() % uint32_t(bands.size()))];
            q.Mode = modes[int(rng() % uint32_t(modes.size()))];
            q.DateQSO = 45000 + int(rng() % 20);
            q.Flags = rng() % 3 == 0 ? 0 : rng() & 0x3FFFFFu;  // a third without any flag
            qsos.push_back(q);
            // Every seventh QSO is stored twice, and both copies count. For Main that makes 4400 +
            // 629 = 5029 rows.
            if (i % 7 == 0)
                qsos.push_back(q);  // a dupe
        }
        if (QLatin1String(log) != QLatin1String("Main")) {
            // More band and mode texts than a read tells apart as read: first
            // ones no frame shows, then the shown ones spelt in other cases,
            // each one QSO of every station.
            QStringList odd;
            for (int i = 0; i < 40; ++i)
                odd << QStringLiteral("X%1").arg(i);
            const QStringList bandSpellings{"20m", "40m", "80M", "160m", "160M", "2m"};
            const QStringList modeSpellings{"cw", "Cw", "ssb", "sSb", "ft8", "Ft8", "RTTY", "Rtty", "JT65"};
            // 40 odd bands, 40 odd modes and 6 * 9 respelt pairs make 134 texts, each given to all
            // eight stations: 1072 more QSOs for Second.
            std::vector<std::pair<QString, QString>> texts;
            for (const QString& o : odd)
                texts.emplace_back(o, modes[int(rng() % uint32_t(modes.size()))]);
            for (const QString& o : odd)
                texts.emplace_back(bands[int(rng() % uint32_t(bands.size()))], o);
            for (const QString& b : bandSpellings)
                for (const QString& m : modeSpellings)
                    texts.emplace_back(b, m);
            for (const auto& [band, mode] : texts)
                for (const TStation& st : stations) {
                    TTestQso q = stationQso(st);
                    q.BandADIF = band;
                    q.Mode = mode;
                    q.DateQSO = 45000 + int(rng() % 20);
                    q.Flags = rng() & 0x3FFFFFu;
                    qsos.push_back(q);
                }
            // Second is complete here and goes in with one insert; only Main goes on to be split
            // in two.
            AddTestQsos(path, log, qsos);
            continue;
        }
        // Main's keys jump from about 2500 to 20000 on: a log of that many
        // keys is read in parts by two threads, the first and the last part
        // holding QSOs, those between none.
        const size_t half = qsos.size() / 2;
        AddTestQsos(path, log, {qsos.begin(), qsos.begin() + ptrdiff_t(half)});
        {
            // The connection sits in its own block, so it is closed before AddTestQsos writes to
            // the same file again.
            TZrConnection c;
            c.Open(path);
            // A single row at key 20000 pushes up the keys given to the rows that follow, which
            // take the next key after the highest. No frame asks for its country, so it adds to no
            // count.
            SqliteExecute(c.Handle(), "INSERT INTO Main (KeyField, Call, Country) VALUES (20000, 'ZZ9ZZ', 'ZZ')");
        }
        AddTestQsos(path, log, {qsos.begin() + ptrdiff_t(half), qsos.end()});
    }
    // The members with defaults stand in the order in which the cases override them: a case writes
    // statistic and values, then as many of the others as it needs, and the rest mean Main, the
    // whole time and all flags.
    struct TFrame {
        const char* Statistic;
        QStringList Values;
        QStringList Logs = {"Main"};
        TDatePeriod Period = {};
        QStringList Bands = {"20M", "40M", "80M", "160M"};
        QStringList Modes = {"CW", "FT8", "RTTY", "SSB"};
        uint32_t Sent = 0x3Fu, Received = 0xFFFFu;
    };
    // The six frames a typed call starts.
    auto callFrames = [](const QStringList& v) {
        return std::vector<TFrame>{{"DXCC", {v[0]}}, {"P150C", {v[1]}}, {"WAZ", {v[2]}},
                                   {"ITU", {v[3]}},  {"Call Worked", {v[4]}}, {"WPX", {v[5]}}};
    };
    // Over dates 45000 to 45019, early keeps the first eight days and late, which has no end, the
    // last eight. The days between belong to neither.
    const TDatePeriod early(true, 45000, true, 45007), late(true, 45012, false, 0);
    struct TCase {
        const char* Name;
        std::vector<TFrame> Frames;
    };
    // Frames with an empty value, zone "0" or a three-character locator make no condition. They
    // stand among valid ones to show that results stay at the index of their input. The IOTA frame
    // does have a condition, but no station is given an island.
    std::vector<TCase> cases = {
        {"six call frames", callFrames({"K", "K", "5", "8", "K1AR", "K1"})},
        {"six call frames, no QSO of the call", callFrames({"K", "K", "5", "8", "N0CALL", "N0"})},
        {"flags, bands, modes, periods and logs differ",
         {{"DXCC", {"K"}, {"Main", "Second"}, early, {"40M", "20M"}, {"SSB", "CW", "JT65"}, 0x1u, 0x2u},
          {"P150C", {"k"}, {"Second"}, late, {"20M", "40M", "80M", "160M"}, {"CW", "FT8", "RTTY", "SSB"}, 0, 0x8421u},
          {"WAZ", {"5"}, {"Second", "Main"}, {}, {"80M"}, {"RTTY"}, 0x3Fu, 0},
          {"ITU", {"8"}, {"Main"}, early, {"20M", "40M", "80M", "160M"}, {"CW", "FT8", "RTTY", "SSB"}, 0x29u, 0x7FFEu},
          {"Call Worked", {"k1ar"}, {"Main", "Second"}, late, {"20M", "40M", "80M", "160M"}, {"CW", "FT8", "RTTY", "SSB"}, 0x20u, 0x1u},
          {"WPX", {"W1"}, {"Second"}, {}, {"20M", "40M", "80M", "160M"}, {"CW", "FT8", "RTTY", "SSB"}, 0, 0}}},
        {"frames of every kind, some without a condition",
         {{"DXCC", {"DL"}},
          {"State/Oblast", {"K", "MA"}, {"Main", "Second"}},
          {"County/RDA", {"K", "MA", ""}},
          {"WWLocator", {"FN42"}, {"Main", "Second"}, early},
          {"WWLocator", {"fn31"}},
          {"WWLocator", {"JO3"}},
          {"WAZ", {"0"}},
          {"IOTA", {"EU-005"}},
          {"Call Worked", {""}},
          {"DXCC", {"DL"}, {"Second"}, late, {"20M", "40M", "80M", "160M"}, {"CW", "FT8", "RTTY", "SSB"}, 0x3u, 0x3u}}},
        {"the same frame twice and a log twice",
         {{"DXCC", {"K"}}, {"DXCC", {"K"}}, {"WAZ", {"14"}, {"Main", "Main"}}, {"WAZ", {"14"}, {"Second"}}}},
        {"one frame", {{"ITU", {"28"}, {"Main", "Second"}}}},
        {"one frame of half the log, with a period", {{"DXCC", {"K"}, {"Main"}, late}}},
    };
    // More frames on a table than one statement takes.
    std::vector<TFrame> many;
    // Zones run through a range in which only some hold stations: i = 11 asks for WAZ 3 + 11 = 14,
    // which the German and English stations have, while i = 1 asks for WAZ 4, which none has.
    // Empty and filled frames thus alternate within one read.
    for (int i = 0; i < 70; ++i)
        many.push_back({i % 2 ? "WAZ" : "ITU", {QString::number(i % 2 ? 3 + i % 12 : 6 + i % 23)}, {"Main", "Second"}});
    cases.push_back({"seventy frames", many});

    int filled = 0;
    for (const TCase& c : cases) {
        std::vector<TWkdCfmQueryInput> inputs;
        for (const TFrame& f : c.Frames) {
            TWkdCfmQueryInput in;
            in.LogDatabaseFile = path;
            in.SelectedLogs = f.Logs;
            in.Statistic = FindWkdCfmStatistic(QLatin1String(f.Statistic));
            ASSERT_NE(in.Statistic, nullptr) << f.Statistic;
            in.Values = f.Values;
            in.DatePeriod = f.Period;
            in.Bands = f.Bands;
            in.Modes = f.Modes;
            in.SentFlags = f.Sent;
            in.ReceivedFlags = f.Received;
            inputs.push_back(in);
        }
        filled += ExpectEachAsAlone(inputs, RunWkdCfmQueries(inputs), c.Name);
    }
    // The cases hold 104 frames in all, many of them meant to find nothing, so at least 30 must
    // have found a QSO.
    EXPECT_GE(filled, 30) << "the cases find too little to compare";

    // A cancelled read gives no cells to any frame that had something to
    // read; a frame without a condition stays as alone.
    std::vector<TWkdCfmQueryInput> two(2);
    // The first frame asks for a country and has rows to read; the second asks for zone 0 and
    // makes no condition, so there is nothing in it to cancel.
    for (TWkdCfmQueryInput& in : two) {
        in.LogDatabaseFile = path;
        in.SelectedLogs = {"Main"};
        in.Bands = {"20M"};
        in.Modes = {"CW"};
    }
    two[0].Statistic = FindWkdCfmStatistic("DXCC");
    two[0].Values = {"K"};
    two[1].Statistic = FindWkdCfmStatistic("WAZ");
    two[1].Values = {"0"};
    // Set before the call, so the outcome does not hang on how far a read gets before it is
    // stopped.
    std::atomic<bool> cancel{true};
    const std::vector<TWkdCfmQueryResult> stopped = RunWkdCfmQueries(two, &cancel);
    EXPECT_TRUE(stopped[0].Cancelled);
    EXPECT_FALSE(stopped[0].Any);
    // The cells can still be asked for after a cancel and read as zero.
    EXPECT_EQ(stopped[0].Cell(0, 0).Qsos, 0);
    EXPECT_FALSE(stopped[1].Cancelled);
    // A log that is gone is a database error, as alone.
    two[0].SelectedLogs = {"Gone"};
    EXPECT_THROW(RunWkdCfmQueries(two), std::exception);
}

// The same over keys far apart: a log of 40,000 keys in a row and 3,000
// more nine million keys on (its first parts too wide for an array of their
// keys, read by a walk and through the indexes; its last parts narrow), and
// a log whose keys reach both ends of the 64-bit range. Flags of other
// types than numbers, bands and modes in other cases, of more than eight
// letters and with a zero byte, nulls, periods and a locator frame among
// them; the log's indexes as a log has them.
TEST(WkdCfmQuery, FramesReadTogetherOverFarAndExtremeKeysEqualEachAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main", "Edges"});
    {
        TZrConnection c;
        c.Open(path);
        for (const char* log : {"Main", "Edges"})
            for (const char* column : {"Call", "Country", "P150C", "WAZ", "ITU", "Prefix", "WWLoc"})
                c.Execute(QStringLiteral("CREATE INDEX %1_ind ON %2 (%1)").arg(QLatin1String(column), QLatin1String(log)));
        // The row of number i: nine in ten of "K", calls and prefixes of a
        // few stations, five bands and modes (nulls among them), flags of
        // every kind of value.
        const QString columns = QStringLiteral(
            "Call, DateQSO, BandADIF, Mode, Country, P150C, WAZ, ITU, Prefix, WWLoc, QSLS, QSLR, LoTWR, eQSLS, QSOVerified, HamlogS, User11, "
            "User20");
        // All values follow from the row's number i, so the log is the same on each run. Row 30,
        // for example, is K1AR on 20M in CW on day 45010, country K, WAZ 5, ITU 6, with QSLS -1,
        // QSLR 0 and LoTWR the text '1'. Flags written as -(condition) are -1 when it holds and 0
        // otherwise.
        const QString values = QStringLiteral(
            "CASE i % 5 WHEN 0 THEN 'K1AR' WHEN 1 THEN 'k1ar' WHEN 2 THEN 'W1AW' WHEN 3 THEN 'K6XX' ELSE 'DL1ABC' END, "
            "45000 + i % 20, "
            "CASE (i * 7) % 6 WHEN 0 THEN '20M' WHEN 1 THEN '40m' WHEN 2 THEN '80M' WHEN 3 THEN '2M' WHEN 4 THEN NULL ELSE '160M' END, "
            "CASE (i * 11) % 10 WHEN 0 THEN 'CW' WHEN 1 THEN 'ssb' WHEN 2 THEN 'FT8' WHEN 3 THEN 'JT65' WHEN 4 THEN NULL "
            "WHEN 5 THEN 'Contestia' WHEN 6 THEN 'CONTESTI' WHEN 7 THEN 'ContestiaB' WHEN 8 THEN CAST(x'435700' AS TEXT) "
            "ELSE 'RTTY' END, "
            "CASE WHEN i % 10 = 9 THEN 'DL' ELSE 'K' END, CASE WHEN i % 10 = 9 THEN 'DL' WHEN i % 10 = 8 THEN 'KH' ELSE 'K' END, "
            "CASE WHEN i % 4 = 0 THEN 3 ELSE 5 END, CASE WHEN i % 3 = 0 THEN 6 ELSE 8 END, "
            "CASE i % 5 WHEN 0 THEN 'K1' WHEN 1 THEN 'K1' WHEN 2 THEN 'W1' WHEN 3 THEN 'K6' ELSE 'DL1' END, "
            "CASE i % 4 WHEN 0 THEN 'FN42AB' WHEN 1 THEN 'fn42' WHEN 2 THEN 'FN4' ELSE NULL END, "
            "-(i % 3 = 0), -(i % 4 = 1), CASE i % 6 WHEN 0 THEN '1' WHEN 1 THEN 0.5 WHEN 2 THEN 'x' WHEN 3 THEN 2 ELSE 0 END, "
            "-(i % 7 = 2), -(i % 9 = 0), -(i % 11 = 3), -(i % 2 = 0), -(i % 13 = 5)");
        // Inserts one row for each number i that the recursive query yields; keys is an expression
        // in i that gives the row's KeyField. One statement for thousands of rows spares building
        // them one by one in memory.
        auto rows = [&](const QString& log, const QString& keys, const QString& numbers) {
            SqliteExecute(c.Handle(), (QStringLiteral("WITH RECURSIVE n(i) AS (") + numbers + QStringLiteral(") INSERT INTO ") + log +
                                       QStringLiteral(" (KeyField, ") + columns + QStringLiteral(") SELECT ") + keys + QStringLiteral(", ") +
                                       values + QStringLiteral(" FROM n"))
                                          .toUtf8()
                                          .constData());
        };
        const QString upTo40000 = QStringLiteral("SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000");
        rows("Main", "i", upTo40000);
        // Every third key from 9000003 to 9009000, so these rows have gaps between them, unlike
        // the first 40,000.
        rows("Main", "9000000 + 3 * i", QStringLiteral("SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000"));
        // Both ends of the keys, both sides of zero and between.
        rows("Edges", "CASE WHEN i <= 300 THEN -9223372036854775807 - 1 + i - 1 WHEN i <= 600 THEN i - 450 "
                      "WHEN i <= 900 THEN 4611686018427387904 + i ELSE 9223372036854775807 - (1200 - i) END",
             QStringLiteral("SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200"));
        EXPECT_EQ(c.ExecuteScalar("SELECT count(*) FROM Main").toInt(), 43000);
        // Four runs of 300 rows: up from the lowest key, from -149 to 150 across zero, just above
        // 4611686018427387904, and up to the highest key.
        EXPECT_EQ(c.ExecuteScalar("SELECT count(*) FROM Edges").toInt(), 1200);
        // Row 1200 gets 9223372036854775807 - 0. No key lies beyond it, so a reader that steps to
        // "last key + 1" would overflow.
        EXPECT_EQ(c.ExecuteScalar("SELECT max(KeyField) FROM Edges").toLongLong(), std::numeric_limits<qint64>::max());
        // Row 1 gets -9223372036854775807 - 1 + 1 - 1, the lowest value a 64-bit key can hold.
        EXPECT_EQ(c.ExecuteScalar("SELECT min(KeyField) FROM Edges").toLongLong(), std::numeric_limits<qint64>::min());
    }
    // CONTESTIA has nine letters. The log also holds CONTESTI and ContestiaB, which agree with it
    // in the first eight, so only a comparison of the whole text counts the right rows. The log's
    // null bands and modes fall into no cell.
    const QStringList bands{"20M", "40M", "80M", "160M"}, modes{"CW", "SSB", "FT8", "RTTY", "CONTESTIA"};
    auto frame = [&](const char* statistic, const QString& value, const QStringList& logs, const TDatePeriod& period = {},
                     uint32_t sent = 0x3Fu, uint32_t received = 0xFFFFu) {
        TWkdCfmQueryInput in;
        in.LogDatabaseFile = path;
        in.SelectedLogs = logs;
        in.Statistic = FindWkdCfmStatistic(QLatin1String(statistic));
        in.Values = {value};
        in.DatePeriod = period;
        in.Bands = bands;
        in.Modes = modes;
        in.SentFlags = sent;
        in.ReceivedFlags = received;
        return in;
    };
    const TDatePeriod early(true, 45000, true, 45007);
    int filled = 0;
    // Each log alone and then both, with Edges first, so that narrow and extreme ranges of keys
    // meet in one result.
    for (const QStringList& logs : {QStringList{"Main"}, QStringList{"Edges"}, QStringList{"Edges", "Main"}}) {
        const std::string name = logs.join('+').toStdString();
        const std::vector<TWkdCfmQueryInput> six = {frame("DXCC", "K", logs),       frame("P150C", "K", logs),
                                                    frame("WAZ", "5", logs),        frame("ITU", "8", logs),
                                                    frame("Call Worked", "K1AR", logs), frame("WPX", "K1", logs)};
        filled += ExpectEachAsAlone(six, RunWkdCfmQueries(six), name + ", six call frames");
        // Each frame differs from the others in period, flags or kind of condition, so nothing
        // read for one may be taken over for another without a check.
        const std::vector<TWkdCfmQueryInput> mixed = {frame("DXCC", "K", logs, early, 0x1u, 0x8001u), frame("DXCC", "DL", logs),
                                                      frame("WWLocator", "FN42", logs, {}, 0, 0x3u), frame("P150C", "KH", logs, early),
                                                      frame("ITU", "6", logs, {}, 0x20u, 0)};
        filled += ExpectEachAsAlone(mixed, RunWkdCfmQueries(mixed), name + ", periods, flags and a locator");
    }
    // Three choices of logs with 6 + 5 frames each make 33 comparisons, so at most three of them
    // may be empty.
    EXPECT_GE(filled, 30) << "the cases find too little to compare";
}

// Tests WkdCfmCondition by itself, without a database: which values it accepts, what it binds for
// them and how it normalises them.
TEST(WkdCfmQuery, ConditionsBindTheirValuesAndRefuseMissingOnes)
{
    const TWkdCfmStatisticDef* county = FindWkdCfmStatistic("County/RDA");
    const TWkdCfmCondition c = WkdCfmCondition(*county, {"K", "IA", "O'Brien"});
    ASSERT_TRUE(c.Valid);
    // No quote in the SQL means that no value was written into its text; the county with the
    // apostrophe shows up only among the parameters.
    EXPECT_FALSE(c.Sql.contains('\'')) << c.Sql.toStdString();
    // The parameters are numbered from 0, so the county as the third value is StatValue2.
    EXPECT_EQ(c.Params.value("StatValue2").toString(), "O'Brien");
    // A value the statistic needs is empty: no condition, so no query.
    EXPECT_FALSE(WkdCfmCondition(*county, {"K", "", "Cook"}).Valid);
    // A list that ends before the last field is refused in the same way as an empty value in the
    // middle.
    EXPECT_FALSE(WkdCfmCondition(*county, {"K", "IA"}).Valid);
    // Zones are positive numbers; locators four characters (the frame cuts six).
    const TWkdCfmStatisticDef* waz = FindWkdCfmStatistic("WAZ");
    EXPECT_FALSE(WkdCfmCondition(*waz, {"0"}).Valid);
    EXPECT_FALSE(WkdCfmCondition(*waz, {"X"}).Valid);
    // The zone is bound as a number, not as the text that came in.
    EXPECT_EQ(WkdCfmCondition(*waz, {"14"}).Params.value("StatValue0").toInt(), 14);
    const TWkdCfmStatisticDef* loc = FindWkdCfmStatistic("WWLocator");
    EXPECT_FALSE(WkdCfmCondition(*loc, {"JO0"}).Valid);
    // Six characters are refused, not shortened: cutting a full locator down to its square is left
    // to the caller.
    EXPECT_FALSE(WkdCfmCondition(*loc, {"JO01AB"}).Valid);
    const TWkdCfmCondition square = WkdCfmCondition(*loc, {"jo09"});
    EXPECT_EQ(square.Params.value("StatValue0").toString(), "JO09");
    // The end is the value with its last character raised by one, and in ASCII ':' follows '9'.
    // Texts from "JO09" up to but not including "JO0:" are exactly those that begin with JO09, so
    // the square can be found as a range without a pattern.
    EXPECT_EQ(square.Params.value("StatValueEnd").toString(), "JO0:");
    // The slash and, in the next name, the space are dropped, which leaves a name that can serve
    // as an object name.
    EXPECT_EQ(WkdCfmFrameName("State/Oblast"), "StatisticFrame_StateOblast");
    EXPECT_EQ(WkdCfmFrameName("Call Worked"), "StatisticFrame_CallWorked");
    // The comparison covers the order as well as the names.
    EXPECT_EQ(WkdCfmStatisticNames(), QStringList({"DXCC", "P150C", "State/Oblast", "County/RDA", "IOTA", "WWLocator", "WFF", "WAZ",
                                                   "ITU", "Call Worked", "WPX"}));
}

TEST(WkdCfmQuery, ACancelledQueryEndsWithoutCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log.kvr2");
    MakeTestLogDatabase(path, {"Main"});
    TTestQso q;
    q.Country = "DL";
    AddTestQsos(path, "Main", {q});
    // Already set when the query starts, so the cancelled result does not depend on timing.
    std::atomic<bool> cancel{true};
    TWkdCfmQueryInput in;
    in.LogDatabaseFile = path;
    in.SelectedLogs = {"Main"};
    in.Statistic = FindWkdCfmStatistic("DXCC");
    in.Values = {"DL"};
    in.Bands = {"20M"};
    in.Modes = {"CW"};
    // The input holds only a pointer, so the flag must outlive each run that uses it. The second
    // run takes the same input with the flag cleared.
    in.Cancel = &cancel;
    const TWkdCfmQueryResult stopped = RunWkdCfmQuery(in);
    EXPECT_TRUE(stopped.Cancelled);
    EXPECT_FALSE(stopped.Any);
    cancel = false;
    const TWkdCfmQueryResult r = RunWkdCfmQuery(in);
    EXPECT_FALSE(r.Cancelled);
    // The QSO was given only a country. That it is found in this cell rests on the band and mode a
    // TTestQso starts with, 20M and CW.
    EXPECT_EQ(r.Cell(0, 0).Qsos, 1);
    // A log that is gone is a database error, not an empty result.
    in.SelectedLogs = {"Gone"};
    EXPECT_THROW(RunWkdCfmQuery(in), std::exception);
}

TEST(WkdCfmQuery, CellTextsRankAndLetterAsTheMenuSays)
{
    // Bits: sent P L E C H R; received P L E C H V U11..U20.
    auto cell = [](std::initializer_list<int> sent, std::initializer_list<int> received) {
        // Builds a cell of two QSOs in which every listed flag is set on one of them, so a flag
        // shows in the text without being set on every QSO.
        TAwardCell c;
        c.Qsos = 2;
        for (int i : sent)
            c.Sent[size_t(i)] = 1;
        for (int i : received)
            c.Received[size_t(i)] = 1;
        return c;
    };
    struct TCase {
        TAwardCell Cell;
        bool Split, ShowSent;
        uint32_t Sent, Received;
        const char* Text;
    };
    const TAwardCell none = cell({}, {});
    const TAwardCell paperSent = cell({0}, {});
    const TAwardCell lotwCfm = cell({0}, {1});
    // Received flag 6 is the first of the user fields, which have a number instead of a letter of
    // their own: the split text is "CU11".
    const TAwardCell user11 = cell({}, {6});
    // Confirmed outranks sent, and sent outranks worked. The masks are the flags checked in the
    // menu. In the split view the letters follow the order of the bits: received flags 0, 1 and 5
    // with mask 0x23 give "CPLV", and with 0x03, which leaves out bit 5, "CPL". A mask of 0 for
    // the received flags means all of them in the plain view but none in the split view.
    const std::vector<TCase> cases = {
        {TAwardCell(), false, true, 1, 1, ""},
        {none, false, true, 1, 1, "Wkd"},
        {paperSent, false, true, 1, 1, "Snt"},
        {paperSent, false, false, 1, 1, "Wkd"},  // "Show Sent QSL" off
        {lotwCfm, false, true, 1, 1, "Snt"},     // only paper counts as confirmed
        {lotwCfm, false, true, 1, 0, "Cfm"},     // no received flag checked: all count
        {lotwCfm, false, true, 1, 3, "Cfm"},
        {none, true, true, 1, 1, "W"},
        {paperSent, true, true, 1, 1, "SP"},
        {paperSent, true, false, 1, 1, "W"},
        {lotwCfm, true, true, 1, 3, "CL"},
        {lotwCfm, true, true, 1, 0, "SP"},  // no received flag checked: only sent letters
        {cell({0, 5}, {0, 1, 5}), true, true, 0x21, 0x23, "CPLV"},
        {cell({0, 5}, {0, 1, 5}), true, true, 0x21, 0x03, "CPL"},
        {cell({5}, {5}), true, true, 0x20, 0x20, "CV"},
        {cell({5}, {}), true, true, 0x20, 0x20, "SR"},
        {user11, true, true, 0, 1u << 6, "CU11"},
        {user11, false, true, 0, 1u << 6, "Cfm"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        EXPECT_EQ(WkdCfmCellText(c.Cell, c.Split, c.ShowSent, c.Sent, c.Received), QLatin1String(c.Text)) << "case " << i;
        // Reading only the flags the frame needs gives the same text.
        uint32_t sent = 0, received = 0;
        // Fills the two masks with the flags that have to be read for this view. They can be more
        // than those checked: with no received flag checked, the plain view still needs the LoTW
        // flag of lotwCfm to say "Cfm".
        WkdCfmReadFlags(c.Split, c.ShowSent, c.Sent, c.Received, sent, received);
        // A copy with every flag outside those masks cleared stands for a cell read with fewer
        // columns. If WkdCfmReadFlags left out a flag that matters, the text below would change,
        // for instance from "Cfm" to "Snt".
        TAwardCell read = c.Cell;
        for (int f = 0; f < AwardSentFlagCount; ++f)
            if (!(sent & (1u << f)))
                read.Sent[size_t(f)] = 0;
        for (int f = 0; f < AwardReceivedFlagCount; ++f)
            if (!(received & (1u << f)))
                read.Received[size_t(f)] = 0;
        EXPECT_EQ(WkdCfmCellText(read, c.Split, c.ShowSent, c.Sent, c.Received), QLatin1String(c.Text)) << "read, case " << i;
    }
}
