/*
 * Checks the conversions between locators, coordinates, distances, bearings and values in degrees,
 * minutes and seconds. Results come back mostly through reference arguments, and a failed
 * conversion is expected to reset them to zero or empty, so several tests fill them with other
 * values first. Expected values are worked out by formula, given as fixed numbers, or taken from a
 * second route to the same answer, such as text against bytes or a stepped walk against single
 * points. Only the last test needs country tables, which it loads and clears itself.
 */
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

TEST(Locator, Validity)
{
    struct Case {
        const char* locator;
        bool valid;
    };
    // Characters come in pairs: letters A to R, digits, letters A to X, digits, letters A to X.
    // Valid lengths are 4, 6, 8 and 10. So "SO62" fails on S, "JO62YM" on Y, and "JO62Q" on its
    // odd length.
    const Case cases[] = {
        {"JO62", true}, {"jo62qm", true}, {"JO62QM84", true}, {"JO62QM84AT", true}, {"RR99XX99XX", true},
        {"AA00AA00AA", true}, {"", false}, {"JO6", false}, {"JO62Q", false}, {"JO62QM8", false},
        {"SO62", false}, {"JS62", false}, {"JO6A", false}, {"JO62YM", false}, {"JO62QMA4", false},
        {"JO62QM84AY", false}, {"JO62QM84AT1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidLocator(c.locator), c.valid) << c.locator;
}

TEST(Locator, ToCoordinatesCornerAndCentre)
{
    // Start values that no result here equals, so an argument left unwritten is noticed.
    double lat = -1, lon = -1;
    // J counts as 9 and O as 14: the longitude is (9 * 10 + 6) * 2 - 180 = 12 and the latitude 14
    // * 10 + 2 - 90 = 52.
    ASSERT_TRUE(LocatorToCoordinates("JO62", lat, lon, false));
    EXPECT_DOUBLE_EQ(lat, 52.0);
    EXPECT_DOUBLE_EQ(lon, 12.0);
    // Centre: padded to JO62MM55MM, just north-east of the square's centre.
    ASSERT_TRUE(LocatorToCoordinates("jo62", lat, lon, true));
    // M counts as 12 and adds 12/24 of a degree, the digit 5 adds 5/240 and the last M 12/5760,
    // about 52.5229 in all. Longitude uses the same fractions, doubled.
    EXPECT_DOUBLE_EQ(lat, 12 / 24.0 + 142 + 5 / 240.0 + 12 / 5760.0 - 90);
    EXPECT_DOUBLE_EQ(lon, (12 / 24.0 + 96 + 5 / 240.0 + 12 / 5760.0) * 2 - 180);
    EXPECT_GT(lat, 52.5);
    EXPECT_GT(lon, 13.0);
    ASSERT_TRUE(LocatorToCoordinates("JO62QM", lat, lon, false));
    EXPECT_DOUBLE_EQ(lat, 52.5);
    EXPECT_DOUBLE_EQ(lon, (16 / 24.0 + 96) * 2 - 180);
    // An invalid locator clears both results, here left from the call before.
    EXPECT_FALSE(LocatorToCoordinates("JO62Q", lat, lon, true));
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
}

// The locator read from its UTF-8 bytes gives the text's answer and point,
// corner and centre, whatever the case, length or characters ("ı" is upper
// case "I", so "ıo62" is a locator; a fullwidth letter is not).
TEST(Locator, ToCoordinatesFromBytesAsFromText)
{
    // The escapes are UTF-8: a dotless i, a fullwidth J and an accented e, then two bytes that are
    // not valid UTF-8.
    const char* const cases[] = {
        "JO62", "jo62", "Jo62qM", "JO62QM84", "jo62qm84at", "RR99XX99XX", "AA00AA00AA", "", "J", "JO6", "JO62Q",
        "JO62QM8", "SO62", "JS62", "JO6A", "JO62YM", "JO62QMA4", "JO62QM84AY", "JO62QM84AT1", "JO62QM84AT12",
        "JO 62", "JO62\t", "\xc4\xb1o62", "\xc4\xb1o62qm", "\xef\xbc\xaaO62", "JO62\xc3\xa9", "\xff\xfe",
    };
    for (const char* text : cases)
        for (const bool centre : {false, true}) {
            double lat = -1, lon = -1, textLat = -1, textLon = -1;
            const bool valid = LocatorToCoordinates(text, qsizetype(std::strlen(text)), lat, lon, centre);
            // The text version serves as the reference, for the answer and, compared exactly, for
            // the point.
            EXPECT_EQ(valid, LocatorToCoordinates(QString::fromUtf8(text), textLat, textLon, centre)) << text;
            EXPECT_EQ(lat, textLat) << text;
            EXPECT_EQ(lon, textLon) << text;
        }
    double lat = 0, lon = 0;
    // The length is in bytes: the dotless i takes two, so four characters make 5.
    EXPECT_TRUE(LocatorToCoordinates("\xc4\xb1o62", 5, lat, lon, false));
    EXPECT_DOUBLE_EQ(lat, 52.0);
    EXPECT_DOUBLE_EQ(lon, -8.0);
}

TEST(Locator, FromCoordinates)
{
    QString loc;
    CoordinatesToLocator(10, loc, 52.52, 13.40);
    // For the latitude, 52.52 + 90 = 142.52 gives O and 2; 0.52 * 24 = 12.48 gives M, 0.48 * 10 =
    // 4.8 gives 4, and 0.8 * 24 = 19.2 gives T.
    EXPECT_EQ(loc, "JO62QM84AT");
    CoordinatesToLocator(6, loc, 52.52, 13.40);
    EXPECT_EQ(loc, "JO62QM");
    CoordinatesToLocator(8, loc, -33.9, 151.2);
    EXPECT_EQ(loc, "QF56OC44");
    CoordinatesToLocator(4, loc, 0, 0);
    EXPECT_EQ(loc, "JJ00");
    CoordinatesToLocator(4, loc, -90, -180);
    EXPECT_EQ(loc, "AA00");

    // A point just below a sub-square's upper edge stays in its cell
    // (the 8th and 10th characters would otherwise run past "9" and "X").
    CoordinatesToLocator(10, loc, 52 + 13 / 24.0 - 1e-5, 13.4);
    EXPECT_TRUE(IsValidLocator(loc)) << loc.toStdString();
    // Latitude fills positions 1, 3, 5, 7 and 9. M covers 12/24 to 13/24 of a degree, and a point
    // just below the top takes the highest digit and letter after it.
    EXPECT_EQ(loc.mid(5, 1), "M");
    EXPECT_EQ(loc.mid(7, 1), "9");
    EXPECT_EQ(loc.mid(9, 1), "X");

    // Round trip: the south-west corner of the cell that holds the point.
    const double points[][2] = {{52.52, 13.40}, {-33.9, 151.2}, {0.001, -0.001}, {-89.99, 179.99}, {45.1234, -93.5678}};
    // Cell height in degrees, indexed by locator length; the zeros fill lengths that are not used.
    // Cells are twice as wide in longitude.
    const double cellLat[] = {0, 0, 0, 0, 1.0, 0, 1 / 24.0, 0, 1 / 240.0, 0, 1 / 5760.0};
    for (const auto& p : points)
        for (int length : {4, 6, 8, 10}) {
            CoordinatesToLocator(length, loc, p[0], p[1]);
            double lat, lon;
            ASSERT_TRUE(LocatorToCoordinates(loc, lat, lon, false)) << loc.toStdString();
            // The corner may not lie beyond the point, apart from rounding, and the point may lie
            // at most about one cell away from it.
            EXPECT_LE(lat, p[0] + 1e-9) << loc.toStdString();
            EXPECT_LE(lon, p[1] + 1e-9) << loc.toStdString();
            EXPECT_LT(p[0] - lat, cellLat[length] + 1e-4) << loc.toStdString();
            EXPECT_LT(p[1] - lon, 2 * cellLat[length] + 1e-4) << loc.toStdString();
        }
}

// Outside +-90 and +-180 (or not finite) there is no point, so no locator.
TEST(Locator, NoLocatorForWhatIsNoCoordinate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double points[][2] = {{99999999999999999999.0, 13.4}, {52.5, -1e300}, {90.0001, 0}, {-90.0001, 0},
                                {0, 180.0001}, {0, -180.0001}, {inf, 0}, {0, -inf}, {std::nan(""), 0}};
    for (const auto& p : points)
        for (int length : {4, 6, 8, 10}) {
            // Starts with a valid locator, so a result left untouched would fail.
            QString loc = QStringLiteral("JO62");
            CoordinatesToLocator(length, loc, p[0], p[1]);
            EXPECT_EQ(loc, QString()) << p[0] << " " << p[1] << " " << length;
        }
    EXPECT_TRUE(IsCoordinate(90, 180));
    EXPECT_TRUE(IsCoordinate(-90, -180));
    // NaN compares false with every number, so a check for values outside the limits alone would
    // let it through.
    EXPECT_FALSE(IsCoordinate(std::nan(""), 0));
}

TEST(Locator, DistanceAndBearingGoldenValues)
{
    // Computed with the rounded conversion constants 0.017453 / 57.295781
    // and 111.1 km per degree.
    EXPECT_NEAR(GetDistanceKm(51, 10, 37.6, -91.87), 7575.34364082666, 1e-6);
    EXPECT_NEAR(GetAzimuth(51, 10, 37.6, -91.87), 303.3667237946029, 1e-9);
    EXPECT_NEAR(GetDistanceKm(52.5, 13.4, -33.9, 151.2), 16083.328269794696, 1e-6);
    EXPECT_NEAR(GetAzimuth(52.5, 13.4, -33.9, 151.2), 75.10937834264043, 1e-9);
    EXPECT_NEAR(GetAzimuth(0, 0, 0, 10), 90.0, 1e-5);
    EXPECT_NEAR(GetAzimuth(0, 10, 0, 0), 270.0, 1e-5);
    // Bearings count clockwise from north, which is 0, not 360.
    EXPECT_DOUBLE_EQ(GetAzimuth(0, 0, 10, 0), 0.0);

    // Between identical points there is no direction; the bearing is then 0.
    EXPECT_EQ(GetDistanceKm(51, 10, 51, 10), 0.0);
    EXPECT_EQ(GetAzimuth(51, 10, 51, 10), 0.0);
    // Nearly equal points: rounding must not turn the arc cosine into NaN.
    for (double delta : {1e-13, 1e-11, 1e-9, 1e-7}) {
        const double d = GetDistanceKm(51.123456, 10.654321, 51.123456 + delta, 10.654321 - delta);
        EXPECT_TRUE(std::isfinite(d)) << delta;
        EXPECT_GE(d, 0.0) << delta;
        EXPECT_LT(d, 0.1) << delta;
    }

    // Bearings up to 180 gain 180 and larger ones lose it, so 180 gives 360 while 200 gives 20.
    EXPECT_DOUBLE_EQ(LongPathAzimuth(180), 360.0);
    EXPECT_DOUBLE_EQ(LongPathAzimuth(0), 180.0);
    EXPECT_DOUBLE_EQ(LongPathAzimuth(200), 20.0);
    EXPECT_DOUBLE_EQ(LongPathAzimuth(359), 179.0);

    double lat, lon;
    GetPointAtDistance(lat, lon, 50, 10, 90, 1000);  // lands on bearing 270
    EXPECT_NEAR(lat, 49.166077152716866, 1e-9);
    EXPECT_NEAR(lon, -3.8409933634126676, 1e-9);
    GetPointAtDistance(lat, lon, 50, 10, 270, 1000);
    EXPECT_NEAR(lat, 49.16514934312143, 1e-9);
    EXPECT_NEAR(lon, 23.84038479375465, 1e-9);

    // A walk in fixed steps gives GetPointAtDistance's points to the bit,
    // up to and past half the circumference (where its table ends).
    const TGreatCircleSteps steps(100);
    for (const double bearing : {0.0, 37.5, 181.25, 300.0}) {
        std::vector<std::pair<double, double>> walked, expected;
        steps.Walk(TGreatCircleWalk(50, 10, bearing), 25000, [&](double la, double lo) { walked.emplace_back(la, lo); });
        // Gives 249 points, from 100 to 24900 km; the walk must likewise leave out its start and
        // its limit.
        for (double d = 100; d < 25000; d += 100) {
            GetPointAtDistance(lat, lon, 50, 10, bearing, d);
            expected.emplace_back(lat, lon);
        }
        EXPECT_EQ(walked, expected) << bearing;
    }

    // Locator centre when valid, else the fallback point.
    double locLat, locLon;
    LocatorToCoordinates("FN31", locLat, locLon, true);
    EXPECT_DOUBLE_EQ(GetDistanceToLocator("FN31", 0, 0, 51, 10), GetDistanceKm(51, 10, locLat, locLon));
    // "XX" is too short for a locator, so the given point is used.
    EXPECT_DOUBLE_EQ(GetDistanceToLocator("XX", 37.6, -91.87, 51, 10), GetDistanceKm(51, 10, 37.6, -91.87));
}

TEST(Locator, DegreesMinutesSeconds)
{
    TDegMinSec v;
    DegreesToCoordinate(-12.5, v);
    // The sign is held apart from the degrees, which stay positive.
    EXPECT_TRUE(v.Negative);
    EXPECT_EQ(v.Degrees, 12);
    EXPECT_EQ(v.Minutes, 30);
    EXPECT_NEAR(v.Seconds, 0, 1e-9);
    // 0.7625 * 60 = 45.75 minutes, and 0.75 * 60 = 45 seconds.
    DegreesToCoordinate(45.7625, v);
    EXPECT_FALSE(v.Negative);
    EXPECT_EQ(v.Degrees, 45);
    EXPECT_EQ(v.Minutes, 45);
    EXPECT_NEAR(v.Seconds, 45, 1e-9);
    EXPECT_NEAR(CoordinateToDegrees(v), 45.7625, 1e-12);

    struct Case {
        uint16_t d, m;
        double s;
        bool lon, valid;
    };
    // At the limit itself, 90 for latitude and 180 for longitude, minutes and seconds must be
    // zero. Minutes and seconds of 60 are refused.
    const Case cases[] = {
        {90, 0, 0, false, true},  {90, 0, 1, false, false}, {90, 1, 0, false, false}, {89, 59, 59.99, false, true},
        {91, 0, 0, true, true},   {180, 0, 0, true, true},  {180, 0, 0.5, true, false}, {181, 0, 0, true, false},
        {10, 60, 0, false, false}, {10, 0, 60, false, false},
    };
    for (const auto& c : cases) {
        TDegMinSec x{c.d, c.m, c.s, false};
        EXPECT_EQ(IsValidDegMinSec(x, c.lon), c.valid) << c.d << " " << c.m << " " << c.s;
    }

    QString d, m, s;
    // Every coordinate in range converts and shows, whatever the rounding of
    // its fraction.
    int failures = 0;
    // Whole thousandths are counted and divided afresh, so no rounding error builds up over the
    // 360001 values. Failures are summed to give one report instead of thousands.
    for (int i = -180000; i <= 180000; ++i) {
        DegreesToCoordinate(i / 1000.0, v);
        failures += !CoordinateToStr(v, true, d, m, s);
        if (i >= -90000 && i <= 90000)
            failures += !IsValidDegMinSec(v, false);
        failures += std::fabs(CoordinateToDegrees(v) - i / 1000.0) > 1e-9;
    }
    EXPECT_EQ(failures, 0);

    ASSERT_TRUE(CoordinateToStr({12, 30, 59.5, true}, false, d, m, s));
    EXPECT_EQ(d, "-12");
    EXPECT_EQ(m, "30");
    // The rounded 60 is shown as it is, without a carry into the minutes.
    EXPECT_EQ(s, "60");  // halves to the even neighbour
    ASSERT_TRUE(CoordinateToStr({12, 30, 58.5, false}, false, d, m, s));
    EXPECT_EQ(s, "58");
    EXPECT_FALSE(CoordinateToStr({95, 0, 0, false}, false, d, m, s));
    // A refused value empties the texts left by the call before.
    EXPECT_TRUE(d.isEmpty() && m.isEmpty() && s.isEmpty());

    ASSERT_TRUE(StrToCoordinate("-12", "30", "15", v, false));
    EXPECT_TRUE(v.Negative);
    EXPECT_EQ(v.Degrees, 12);
    EXPECT_EQ(v.Minutes, 30);
    EXPECT_EQ(v.Seconds, 15);
    EXPECT_FALSE(StrToCoordinate("91", "0", "0", v, false));
    EXPECT_TRUE(StrToCoordinate("91", "0", "0", v, true));
    EXPECT_FALSE(StrToCoordinate("12", "x", "0", v, false));
    double deg = 1;
    ASSERT_TRUE(StrToDegrees("-12", "30", "0", deg, false));
    // The sign applies to the whole value: 30 minutes lead away from zero, to -12.5 and not -11.5.
    EXPECT_DOUBLE_EQ(deg, -12.5);
    EXPECT_FALSE(StrToDegrees("100", "0", "0", deg, false));
    EXPECT_EQ(deg, 0);
}

TEST(Locator, CallCountryLocator)
{
    ASSERT_TRUE(LoadCountryFiles(KAVRO_TEST_DATA "/country"));
    QString loc;
    GetCallCountryLocator("DL1ABC", 4, loc);  // Germanland, 51 N 10 E
    // 190 / 20 gives J with 10 left, and 10 / 2 gives 5; 51 + 90 = 141 gives O and 1.
    EXPECT_EQ(loc, "JO51");
    GetCallCountryLocator("Q1ABC", 4, loc);
    EXPECT_TRUE(loc.isEmpty());
    // The tables are shared by the whole program, so later tests would still find them loaded.
    ClearCountryTables();
}
