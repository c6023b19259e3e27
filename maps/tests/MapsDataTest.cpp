/*
 * Checks the store behind the maps: its bounded lists of spots, the selection read from a real log
 * with the paths drawn for it, and the colour routines that work on pixels. The log tests work on
 * shared state, the current log module and the store returned by ShowCallToCallOnMaps. They open a
 * log and make it current, insert rows, call AddSelectedCalls, and compare the resulting QSOs and
 * paths with values worked out in the test. They end by clearing the selection and unsetting the
 * log module, so the next test starts without either.
 */
#include "MapsTestSupport.h"
#include "maps/MapsData.h"
#include "maps/Utils_Graph.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/tests/SystemCountryFiles.h"
#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <tuple>

TEST(MapsStore, ListsDropTheOldest)
{
    LoadSystemCountryFilesOnce();
    TShowCallToCallOnMaps store;
    // One call more than the 30 the list holds: DL1ABC falls out at the front, so index 0 is
    // DL2ABC and the newest, DL31ABC, stands last at index 29.
    for (int i = 1; i <= 31; ++i)
        store.AddWhoSpotMy(QStringLiteral("DL%1ABC").arg(i));
    ASSERT_EQ(store.WhoSpotMy.Count(), 30);
    EXPECT_EQ(store.WhoSpotMy.GetValue(0).CallData.Call, QStringLiteral("DL2ABC"));
    EXPECT_EQ(store.WhoSpotMy.GetValue(29).CallData.Call, QStringLiteral("DL31ABC"));
    // The spots have a limit of their own, 50. The 51st pushes out JA1XYZ, which leaves JA2XYZ
    // first.
    for (int i = 1; i <= 51; ++i)
        store.AddSpots(QStringLiteral("JA%1XYZ").arg(i), QStringLiteral("W1AW"), 14025000, 45000);
    ASSERT_EQ(store.SpotCalls.Count(), 50);
    EXPECT_EQ(store.SpotCalls.GetValue(0).DX.Call, QStringLiteral("JA2XYZ"));
    EXPECT_EQ(store.SpotCalls.GetValue(49).Freq, 14025000u);
    store.ClearSpots();
    store.ClearWhoSpotMy();
    EXPECT_EQ(store.SpotCalls.Count(), 0);
    EXPECT_EQ(store.WhoSpotMy.Count(), 0);
}

namespace {
// A fresh log with the country files, the log the maps read.
void OpenAsTheLog(TWorkedLog& log)
{
    LoadSystemCountryFilesOnce();
    InitLogFieldTable();
    log.Open();
    // The module gets a plain pointer while the TWorkedLog keeps ownership, so a test must set it
    // back to nullptr before its local log is destroyed.
    SetLogModule(log.Module.get());
}
}  // namespace

// The grid's selected QSOs from a real log: the locator's centre where
// there is one, else the country; the QSO's own locator, else home.
TEST(MapsStore, SelectedQsosFromTheLog)
{
    mapstest::TMapStation station;
    TWorkedLog log;
    OpenAsTheLog(log);
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    // Reading a log without rows is valid and gives an empty selection.
    store.AddSelectedCalls();
    EXPECT_TRUE(store.SelectedCalls.empty());  // nothing selected
    auto add = [&](const QString& call, const QString& country, const QString& loc, const QString& my, bool selected) {
        log.C().Execute(QStringLiteral("INSERT INTO Main (Call, Country, WWLoc, MyLocator, SelectField, DateQSO) "
                                       "VALUES (:c, :k, :w, :m, :s, 45000)"),
                        {{"c", call}, {"k", country}, {"w", loc}, {"m", my}, {"s", selected}});
    };
    // The rows cover the cases in turn: no locator at all, both locators given, a row not
    // selected, a locator that cannot be converted, and a repeat of the second row so that two
    // QSOs share one path.
    add(QStringLiteral("JA1XYZ"), QStringLiteral("JA"), QString(), QString(), true);
    add(QStringLiteral("W1AW"), QStringLiteral("K"), QStringLiteral("FN31pr"), QStringLiteral("JO62"), true);
    add(QStringLiteral("G4ABC"), QStringLiteral("G"), QStringLiteral("IO91"), QString(), false);
    add(QStringLiteral("XX1XX"), QStringLiteral("K"), QStringLiteral("ZZ99"), QString(), true);
    add(QStringLiteral("W1AW"), QStringLiteral("K"), QStringLiteral("FN31pr"), QStringLiteral("JO62"), true);
    store.AddSelectedCalls();
    // Five rows less G4ABC, which is not selected. The indexes below therefore follow the insert
    // order with that row left out.
    ASSERT_EQ(store.SelectedCalls.size(), 4u);
    TCountryData japan;
    GetCountryDataByMainPrefix(QStringLiteral("JA"), japan);
    const auto& ja = store.SelectedCalls[0];
    EXPECT_EQ(ja.DXCall.Call, QStringLiteral("JA1XYZ"));
    EXPECT_DOUBLE_EQ(ja.DXCall.Coord.Lat, japan.Lat);
    EXPECT_DOUBLE_EQ(ja.DXCall.Coord.Lon, japan.Lon);
    EXPECT_DOUBLE_EQ(ja.MyCoord.Lat, 52.52);  // home
    const auto& w = store.SelectedCalls[1];
    double lat = 0, lon = 0;
    // The expected values come from the same converter with the same last argument, so they can be
    // compared exactly.
    ASSERT_TRUE(LocatorToCoordinates(QStringLiteral("FN31pr"), lat, lon, true));
    EXPECT_DOUBLE_EQ(w.DXCall.Coord.Lat, lat);
    EXPECT_DOUBLE_EQ(w.DXCall.Coord.Lon, lon);
    ASSERT_TRUE(LocatorToCoordinates(QStringLiteral("JO62"), lat, lon, true));
    EXPECT_DOUBLE_EQ(w.MyCoord.Lat, lat);
    // XX1XX has a valid country, K, but a locator that is present and fails gives 0, 0 and does
    // not fall back to the country's place.
    const auto& bad = store.SelectedCalls[2];
    EXPECT_EQ(bad.DXCall.Coord.Lat, 0);  // a locator that cannot be converted
    EXPECT_EQ(bad.DXCall.Coord.Lon, 0);
    // Two QSOs on one path are drawn once, where the later one comes.
    const auto& paths = store.SelectedPaths();
    // W1AW stands at indexes 1 and 3 with the same two ends. Its path is kept at index 3, after
    // XX1XX, so the order is JA1XYZ, XX1XX, W1AW.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].To.Lat, ja.DXCall.Coord.Lat);
    EXPECT_EQ(paths[1].To.Lat, 0);
    EXPECT_EQ(paths[2].To.Lat, w.DXCall.Coord.Lat);
    EXPECT_EQ(paths[2].From.Lat, w.MyCoord.Lat);
    // A new read replaces the last selection wholly, and its paths.
    log.C().Execute(QStringLiteral("UPDATE Main SET SelectField = :s WHERE Call = :c"),
                    {{"s", false}, {"c", QStringLiteral("JA1XYZ")}});
    // Taken before the second read, which has to change the version.
    const uint64_t version = store.SelectedCallsVersion();
    store.AddSelectedCalls();
    EXPECT_NE(store.SelectedCallsVersion(), version);
    ASSERT_EQ(store.SelectedCalls.size(), 3u);
    EXPECT_EQ(store.SelectedCalls[0].DXCall.Call, QStringLiteral("W1AW"));
    EXPECT_EQ(store.SelectedCalls[1].DXCall.Call, QStringLiteral("XX1XX"));
    EXPECT_EQ(store.SelectedCalls[2].DXCall.Call, QStringLiteral("W1AW"));
    // W1AW, XX1XX, W1AW remain. The W1AW path is last used at index 2, so the XX1XX path at 0, 0
    // comes first.
    ASSERT_EQ(store.SelectedPaths().size(), 2u);
    EXPECT_EQ(store.SelectedPaths()[0].To.Lat, 0);
    EXPECT_EQ(store.SelectedPaths()[1].To.Lat, store.SelectedCalls[2].DXCall.Coord.Lat);
    store.ClearSelectedCalls();
    EXPECT_TRUE(store.SelectedCalls.empty());
    // Clearing the QSOs must empty the paths too, with no new read in between.
    EXPECT_TRUE(store.SelectedPaths().empty());
    SetLogModule(nullptr);
}

// Many calls and countries, each met again and again in one read: every
// QSO keeps its own call and its country's place (the texts are looked up
// once each, in a table that grows meanwhile).
TEST(MapsStore, SelectedQsosOfManyCallsAndCountries)
{
    mapstest::TMapStation station;
    TWorkedLog log;
    OpenAsTheLog(log);
    const QStringList countries = {QStringLiteral("JA"), QStringLiteral("K"), QStringLiteral("DL"), QStringLiteral("G"),
                                   QStringLiteral("VK"), QStringLiteral("PY"), QStringLiteral("ZS")};
    // Holds the expected place of each country under its index in countries, so row i is checked
    // against places[i % 7].
    std::vector<TCoordinate> places;
    for (const QString& country : countries) {
        TCountryData data;
        GetCountryDataByMainPrefix(country, data);
        places.push_back(TCoordinate{data.Lat, data.Lon});
    }
    // 211 is odd, so i and i + 211 give the same number but differ in the /P: K0AB at 0, K0AB/P at
    // 211, K0AB again at 422. That makes 422 different calls, each used three or four times in
    // 1500 rows, and a repeat meets another country: row 0 has JA, row 422 has DL.
    auto call = [](int i) { return QStringLiteral("K%1AB").arg(i % 211) + (i % 2 ? QStringLiteral("/P") : QString()); };
    log.C().BeginTrans();
    for (int i = 0; i < 1500; ++i)
        log.C().Execute(QStringLiteral("INSERT INTO Main (Call, Country, SelectField, DateQSO) VALUES (:c, :k, True, 45000)"),
                        {{"c", call(i)}, {"k", countries[i % countries.size()]}});
    log.C().CommitTrans();
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    store.AddSelectedCalls();
    ASSERT_EQ(store.SelectedCalls.size(), 1500u);
    for (int i = 0; i < 1500; ++i) {
        const auto& q = store.SelectedCalls[size_t(i)];
        // No row has a locator, so the coordinates must be the country's. Comparing by i also
        // checks that the read keeps the insert order.
        ASSERT_EQ(q.DXCall.Call, call(i)) << i;
        ASSERT_EQ(q.DXCall.Coord.Lat, places[size_t(i) % places.size()].Lat) << i;
        ASSERT_EQ(q.DXCall.Coord.Lon, places[size_t(i) % places.size()].Lon) << i;
    }
    store.ClearSelectedCalls();
    SetLogModule(nullptr);
}

// A selection of several thousand QSOs, read in batches while the QSOs are
// made from them: every selected row in the log's order with its own call
// (none, empty or a text), locator centre, country's place or home, and
// the paths those QSOs make, each where its last QSO is, those of the
// selection worked out afresh.
TEST(MapsStore, SelectedQsosOfALongReadInTheLogsOrder)
{
    mapstest::TMapStation station;
    TWorkedLog log;
    OpenAsTheLog(log);
    const QStringList countries = {QStringLiteral("JA"), QStringLiteral("K"), QStringLiteral("VK"), QStringLiteral("XQX")};
    const QStringList locators = {QStringLiteral("FN31pr"), QStringLiteral("JO62"), QStringLiteral("ZZ99"),
                                  QStringLiteral("RR99xx"), QStringLiteral("IO91wm")};
    const QStringList myLocators = {QStringLiteral("JO62qm"), QString(), QStringLiteral("KP20")};
    constexpr int kRows = 11000;
    // A null, an empty or a given call, locator and own locator.
    auto callOf = [](int i) {
        // Null and empty are separate cases here, as the store has to keep them apart.
        return i % 13 == 0   ? QVariant()
               : i % 13 == 1 ? QVariant(QStringLiteral(""))
                             : QVariant(QStringLiteral("K%1AB").arg(i % 300));
    };
    auto locatorOf = [&](int i) {
        // Every fifth row has a locator. The division by 5 steps through the list: row 0 takes
        // FN31pr, row 5 JO62, row 10 ZZ99. With plain i % 5 these rows would all take the first
        // one.
        return i % 5 == 0   ? QVariant(locators[(i / 5) % locators.size()])
               : i % 5 == 1 ? QVariant()
                            : QVariant(QStringLiteral(""));
    };
    // Home is reached in two ways: through a null variant when i % 4 is 3, and through the
    // QString() in the list when i % 3 is 1.
    auto myLocatorOf = [&](int i) { return i % 4 == 3 ? QVariant() : QVariant(myLocators[i % 3]); };
    log.C().BeginTrans();
    for (int i = 0; i < kRows; ++i)
        log.C().Execute(QStringLiteral("INSERT INTO Main (Call, Country, WWLoc, MyLocator, SelectField, DateQSO) "
                                       "VALUES (:c, :k, :w, :m, :s, 45000)"),
                        {{"c", callOf(i)}, {"k", countries[i % countries.size()]}, {"w", locatorOf(i)},
                         {"m", myLocatorOf(i)}, {"s", i % 7 != 3}});
    log.C().CommitTrans();
    // These two counts prove that the log stored null and empty calls as different values. Without
    // that, the isNull comparison below would test nothing.
    ASSERT_GT(log.C().ExecuteScalar(QStringLiteral("SELECT count(*) FROM Main WHERE Call IS NULL")).toInt(), 500);
    ASSERT_GT(log.C().ExecuteScalar(QStringLiteral("SELECT count(*) FROM Main WHERE Call = ''")).toInt(), 500);
    // After a failed conversion the coordinate is reset as a whole, so nothing the converter may
    // have written to it remains.
    auto place = [](const QString& locator, TCoordinate& c) {
        c = TCoordinate{};
        if (!LocatorToCoordinates(locator, c.Lat, c.Lon, true))
            c = TCoordinate{};
    };
    std::vector<TShowCallToCallOnMaps::TSelectedCallsData> expected;
    for (int i = 0; i < kRows; ++i) {
        // Must match the SelectField value of the insert above. It skips 1571 of the 11000 rows,
        // which leaves 9429 expected QSOs.
        if (i % 7 == 3)
            continue;
        TShowCallToCallOnMaps::TSelectedCallsData q;
        const QVariant call = callOf(i);
        // A null call leaves the QString null, while an empty one becomes an empty string that is
        // not null.
        if (!call.isNull()) {
            const QByteArray bytes = call.toString().toUtf8();
            q.DXCall.Call = QString::fromUtf8(bytes.constData(), bytes.size());
        }
        // toString turns a null variant into an empty string, so null and empty locators are
        // treated alike from here on, unlike calls.
        const QString locator = locatorOf(i).toString(), my = myLocatorOf(i).toString();
        if (!locator.isEmpty()) {
            place(locator, q.DXCall.Coord);
        } else {
            TCountryData data;
            // The result of the lookup is not checked: whatever it leaves in a fresh TCountryData
            // for the prefix is the expected place.
            GetCountryDataByMainPrefix(countries[i % countries.size()], data);
            q.DXCall.Coord = TCoordinate{data.Lat, data.Lon};
        }
        if (my.isEmpty())
            q.MyCoord = MyData().HomeCoordinate;
        else
            place(my, q.MyCoord);
        expected.push_back(q);
    }
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    store.AddSelectedCalls();
    ASSERT_EQ(store.SelectedCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto &got = store.SelectedCalls[i], &want = expected[i];
        ASSERT_EQ(got.DXCall.Call, want.DXCall.Call) << i;
        // Needed beside the comparison above, because QString's == treats a null and an empty
        // string as equal.
        ASSERT_EQ(got.DXCall.Call.isNull(), want.DXCall.Call.isNull()) << i;
        ASSERT_EQ(got.DXCall.Coord.Lat, want.DXCall.Coord.Lat) << i;
        ASSERT_EQ(got.DXCall.Coord.Lon, want.DXCall.Coord.Lon) << i;
        ASSERT_EQ(got.MyCoord.Lat, want.MyCoord.Lat) << i;
        ASSERT_EQ(got.MyCoord.Lon, want.MyCoord.Lon) << i;
    }
    // A copy, not a reference, since SetSelectedCalls replaces the selection these paths belong
    // to.
    const auto read = store.SelectedPaths();
    store.SetSelectedCalls(expected);
    const auto& afresh = store.SelectedPaths();
    // Guards against a selection with so few paths that the comparison below would say little.
    EXPECT_GT(afresh.size(), 20u);
    // Each path once, at its last QSO: the QSOs taken from the end, each
    // path the first time it is met, then turned round.
    std::vector<TShowCallToCallOnMaps::TSelectedPath> lastOnes;
    // The key is both ends of the path, compared exactly. For paths A, B, A, C the walk from the
    // end keeps C, A, B, and turning that round gives B, A, C.
    std::set<std::tuple<double, double, double, double>> met;
    for (auto q = expected.rbegin(); q != expected.rend(); ++q)
        if (met.insert({q->MyCoord.Lat, q->MyCoord.Lon, q->DXCall.Coord.Lat, q->DXCall.Coord.Lon}).second)
            lastOnes.push_back({q->MyCoord, q->DXCall.Coord});
    std::reverse(lastOnes.begin(), lastOnes.end());
    for (const auto* paths : {&read, &afresh}) {
        ASSERT_EQ(paths->size(), lastOnes.size());
        for (size_t i = 0; i < lastOnes.size(); ++i) {
            ASSERT_EQ((*paths)[i].From.Lat, lastOnes[i].From.Lat) << i;
            ASSERT_EQ((*paths)[i].From.Lon, lastOnes[i].From.Lon) << i;
            ASSERT_EQ((*paths)[i].To.Lat, lastOnes[i].To.Lat) << i;
            ASSERT_EQ((*paths)[i].To.Lon, lastOnes[i].To.Lon) << i;
        }
    }
    store.ClearSelectedCalls();
    SetLogModule(nullptr);
}

TEST(MapColours, RoutinesOfTheCases)
{
    // The routine swaps the lowest and the highest byte and leaves the middle one: 255 is 0x0000FF
    // and becomes 0xFF0000, which is 16711680.
    EXPECT_EQ(ColorToRGBValue(255), 16711680);
    EXPECT_EQ(ColorToRGBValue(0x00FF00), 0x00FF00);
    EXPECT_EQ(ColorToRGBValue(0xFF0000), 0x0000FF);
    uint8_t pixel[3] = {1, 2, 3};
    // Subtracts 48 from each part of the colour and stops at 0. The lowest byte goes to pixel[0]:
    // 200 gives 152, 100 gives 52, and 40 gives 0. The old contents 1, 2, 3 play no part in the
    // result.
    DarkenRGB(48, pixel, 40 << 16 | 100 << 8 | 200);
    EXPECT_EQ(pixel[0], 152);  // blue
    EXPECT_EQ(pixel[1], 52);
    EXPECT_EQ(pixel[2], 0);    // red: 48 is not smaller than 40
    // The values around the limit: 47 and 48 both give 0, and 49 is the first to leave something,
    // 1.
    DarkenRGB(48, pixel, 48 << 16 | 49 << 8 | 47);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 1);
    EXPECT_EQ(pixel[2], 0);

    // The formats differ in bytes per pixel and in channel order, so a routine that assumed one
    // layout would fail in another. In the 24-bit formats a row of 10 pixels takes 30 bytes, which
    // QImage pads to 32.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_BGR888}) {
        SCOPED_TRACE(int(format));
        QImage image(10, 10, format);
        image.fill(QColor(10, 20, 30));
        const QRect rect(2, 3, 4, 5);  // x 2..5, y 3..7
        // The last argument is the share of the picture that stays, in percent: 100 changes
        // nothing, 0 paints the plain colour. The colour has red in its lowest byte, so 255 is
        // red.
        BlendRectWithColor(image, rect, 255, 100);
        EXPECT_EQ(image.pixelColor(3, 4), QColor(10, 20, 30));
        BlendRectWithColor(image, rect, 255, 0);
        EXPECT_EQ(image.pixelColor(2, 3), QColor(255, 0, 0));
        EXPECT_EQ(image.pixelColor(5, 7), QColor(255, 0, 0));
        EXPECT_EQ(image.pixelColor(6, 7), QColor(10, 20, 30));  // Right and Bottom are outside
        EXPECT_EQ(image.pixelColor(5, 8), QColor(10, 20, 30));
        // Worked per channel: red 0.7 * 10 = 7, green 0.7 * 20 = 14, blue 0.3 * 200 + 0.7 * 30 =
        // 81.
        BlendRectWithColor(image, QRect(0, 0, 1, 1), RGBToColor(0, 0, 200), 70);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(7, 14, 81));  // 30 % colour, 70 % picture, rounded
    }
    // The pixels of this format are indexes into a colour table, so there is no colour in them to
    // blend. The call must leave both the index and the table as they were.
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorCount(1);
    indexed.setColor(0, qRgb(1, 2, 3));
    indexed.fill(0);
    BlendRectWithColor(indexed, indexed.rect(), 255, 0);
    EXPECT_EQ(indexed.pixelIndex(1, 1), 0);
    EXPECT_EQ(indexed.color(0), qRgb(1, 2, 3));
}
