/*
 * Checks how the world outline file is parsed, written back and loaded, and how outlines that
 * cross the 180 degree meridian are counted and unwrapped. Small byte arrays built by Records pin
 * down the format: six bytes a record, holding a polygon number, a latitude and a longitude. A
 * further test compares the World.dat in the program directory with the source files it was built
 * from, so it needs both on the machine. The data file's path and the recorded messages are shared
 * state, which the loading test sets up and resets itself.
 */
#include "MapsTestSupport.h"
#include "maps/WorldData.h"
#include "maps/WorldShapes.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace {

// Writes each number as two bytes, low byte first, negative ones in two's complement: -60 becomes
// C4 FF.
QByteArray Records(std::initializer_list<std::array<int, 3>> records)
{
    QByteArray out;
    for (const auto& r : records)
        for (int v : r) {
            out.append(char(v & 0xFF));
            out.append(char((v >> 8) & 0xFF));
        }
    return out;
}

// Records of a .PNT file of Micro World Data Bank II.
qsizetype PntRecords(const QString& name, qsizetype& polygons)
{
    // Adds to the caller's polygon count without resetting it, so calls for two files give a
    // common total.
    QFile f(QStringLiteral("/usr/share/marble/data/mwdbii/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray b = f.readAll();
    // A record whose first number is above 5 counts as the start of a polygon. The casts to
    // uint8_t keep a byte of 0x80 or more from turning negative before the two are joined.
    for (qsizetype i = 0; i + 6 <= b.size(); i += 6)
        if ((uint8_t(b[i]) | uint8_t(b[i + 1]) << 8) > 5)
            ++polygons;
    return b.size() / 6;
}

}  // namespace

TEST(WorldDataFile, RecordsToPolygons)
{
    const QByteArray six = Records({{1, 60, 120}, {1, -60, 180}, {1, 0, -10800}, {2, 5400, 0}, {2, -5400, 1}, {2, 7, 10800}});
    // As the expected sizes show, a change of the number starts a new polygon, whether it rises or
    // falls. A file that does not begin with 1 gets an empty polygon in front, so 3, 1, 1, 3 gives
    // sizes 0, 1, 2, 1.
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        std::vector<size_t> Sizes;
    } cases[] = {
        {"two polygons of three", six, {3, 3}},
        {"bytes after the last record ignored", six + QByteArray("\x01\x02\x03\x04\x05", 5), {3, 3}},
        {"first number 7: empty first polygon", Records({{7, 1, 2}, {7, 3, 4}}), {0, 2}},
        {"numbers need not ascend", Records({{3, 1, 1}, {1, 2, 2}, {1, 3, 3}, {3, 4, 4}}), {0, 1, 2, 1}},
        {"no whole record", QByteArray("\x01\x00\x02", 3), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPolygonsArray p = ParseWorldData(c.Bytes);
        std::vector<size_t> sizes;
        for (const TPolygonPoints& points : p)
            sizes.push_back(points.size());
        EXPECT_EQ(sizes, c.Sizes);
    }
    const TPolygonsArray p = ParseWorldData(six);
    ASSERT_EQ(p.size(), 2u);
    // X is the longitude, Y the latitude; signed values.
    EXPECT_EQ(p[0][1], QPoint(180, -60));
    EXPECT_EQ(p[0][2], QPoint(-10800, 0));
    EXPECT_EQ(p[1][0], QPoint(0, 5400));
    // The round trip is exact because these records are already numbered 1, 2, as the writer
    // numbers them.
    EXPECT_EQ(WorldDataBytes(p), six);
}

TEST(WorldDataFile, LoadMessagesAndEmptyFile)
{
    QTemporaryDir dir;
    ClearRecordedMessages();
    FreeWorldData();
    SetWorldDataFile(dir.path() + QStringLiteral("/World.dat"));
    EXPECT_FALSE(LoadWorldData());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("World.dat file not found!")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));

    ClearRecordedMessages();
    ASSERT_TRUE(WriteTestFile(dir.path() + QStringLiteral("/World.dat"), QByteArray()));
    // An empty file fails as a missing one does, but without a message.
    EXPECT_FALSE(LoadWorldData());
    EXPECT_TRUE(RecordedMessages().empty());
    // Clears the path, which would otherwise still point into the temporary directory after it is
    // deleted.
    SetWorldDataFile(QString());
}

// The built file keeps every point of the source in its polygons, and
// each polygon comes back to its first point.
TEST(WorldDataFile, BuiltFromEverySourcePoint)
{
    qsizetype sourcePolygons = 0;
    const qsizetype sourcePoints = PntRecords(QStringLiteral("PCOAST.PNT"), sourcePolygons) +
                                   PntRecords(QStringLiteral("PISLAND.PNT"), sourcePolygons);
    QFile f(QStringLiteral(KAVRO_PROGRAM_DIR "/World.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size() % 6, 0);
    // Source and result both use six bytes a record, so equal counts mean that no point was
    // dropped or added.
    EXPECT_EQ(bytes.size() / 6, sourcePoints);
    EXPECT_GT(sourcePoints, 100000);
    const TPolygonsArray polygons = ParseWorldData(bytes);
    EXPECT_EQ(qsizetype(polygons.size()), sourcePolygons);
    EXPECT_EQ(polygons.size(), 8u + 395u);
    for (size_t i = 0; i < polygons.size(); ++i) {
        ASSERT_GE(polygons[i].size(), 2u) << i;  // the smallest islands: one point and its repeat
        EXPECT_EQ(polygons[i].front(), polygons[i].back()) << i;
        for (const QPoint& p : polygons[i]) {
            // Coordinates are minutes of arc: 90 * 60 = 5400 for the latitude and 180 * 60 = 10800
            // for the longitude.
            ASSERT_LE(std::abs(p.y()), 5400) << i;
            ASSERT_LE(std::abs(p.x()), 10800) << i;
        }
    }
    // Numbered 1, 2, ... in the file.
    EXPECT_EQ(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8, 1);
    // The last record has to carry the number of polygons, 403, stored as 93 01.
    const qsizetype last = bytes.size() - 6;
    EXPECT_EQ(int(uint8_t(bytes[last]) | uint8_t(bytes[last + 1]) << 8), int(polygons.size()));
    EXPECT_TRUE(QFile::exists(QStringLiteral(KAVRO_PROGRAM_DIR "/Maps/GreenMap.png")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(KAVRO_PROGRAM_DIR "/World.dat.txt")));
}

TEST(WorldDataFile, MeridianCrossings)
{
    // Around a pole: once across; Eurasia-like: across and back.
    const TPolygonPoints pole{{10000, -4000}, {-10000, -4100}, {0, -4200}, {10000, -4000}};
    const TPolygonPoints back{{10000, 3000}, {-10500, 3100}, {-10600, 3200}, {10700, 3300}, {10000, 3000}};
    EXPECT_EQ(CountMeridianCrossings(pole).Count, 1);
    EXPECT_NE(CountMeridianCrossings(pole).Net, 0);
    EXPECT_EQ(CountMeridianCrossings(back).Count, 2);
    EXPECT_EQ(CountMeridianCrossings(back).Net, 0);
    const TPolygonPoints u = UnwrapLongitudes(back);
    // After the first crossing a full turn of 21600 is added until the outline crosses back. The
    // longitudes then run 10000, 11100, 11000, 10700 without a jump.
    EXPECT_EQ(u[1].x(), -10500 + 21600);
    EXPECT_EQ(u[2].x(), -10600 + 21600);
    EXPECT_EQ(u[3].x(), 10700);

    // An outline that winds round the world 100,000 times (a hostile file)
    // is no coastline: it stays as it is, its longitudes never overflow.
    TPolygonPoints winding;
    // Each lap crosses once in the same direction. Unwrapped, the last longitudes would come near
    // 100000 * 21600 = 2,160,000,000, above the largest 32-bit int of 2,147,483,647.
    for (int i = 0; i < 100000; ++i)
        winding.insert(winding.end(), {{10000, 100}, {-10000, 100}, {0, 100}});
    EXPECT_EQ(CountMeridianCrossings(winding).Count, 100000);
    EXPECT_EQ(UnwrapLongitudes(winding), winding);
}
