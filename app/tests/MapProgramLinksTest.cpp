// What the DX Atlas and HamCAP links would pass, through a fake of their servers.
#include "app/links/maps/MapProgramLinks.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Checks the labels and band numbers meant for the map programs, then sends paths through a fake
// that records them. The fake's Running flag answers for both programs, and its HamCAP calls do
// nothing.
struct TFakeMapServers : TMapProgramServers {
    bool Running = true;
    std::vector<TDXAtlasPath> Paths;
    bool DXAtlasRunning() const override { return Running; }
    bool HamCAPRunning() const override { return Running; }
    void DXAtlasShow(const TDXAtlasPath& path) override { Paths.push_back(path); }
    void HamCAPChangeCall(double, double, double, double) override {}
    void HamCAPSetBand(int) override {}
    void HamCAPSetTxPower(int) override {}
    bool HamCAPWindowPos(QPoint&) const override { return false; }
};
}  // namespace

TEST(MapProgramLinks, ValuesOfTheLinks)
{
    const TDXAtlasPath p = DXAtlasPathFor("R1AB", 55.75, 37.62, "JA1XYZ", 35.68, 139.69);
    // The expected label uses the same distance and azimuth functions, rounded to whole numbers,
    // so it tests rounding and wording; the 7000 km bound checks the distance separately.
    const long km = std::lround(GetDistanceKm(55.75, 37.62, 35.68, 139.69));
    const long az = std::lround(GetAzimuth(55.75, 37.62, 35.68, 139.69));
    EXPECT_GT(km, 7000);
    EXPECT_EQ(p.HomeLabel, QString("R1AB, Distance : %1km. Azimuth : %2 angle.").arg(km).arg(az));
    EXPECT_EQ(p.TargetLabel, "JA1XYZ");
    struct {
        const char* Band;
        int Index;
    } bands[] = {{"80M", 0}, {"40M", 1}, {"30M", 2}, {"20M", 3}, {"17M", 4}, {"15M", 5}, {"12M", 6}, {"10M", 7},
                 {"160M", -1}, {"6M", -1}, {"", -1}};
    for (const auto& b : bands)
        EXPECT_EQ(HamCAPBandIndex(b.Band), b.Index) << b.Band;

    TFakeMapServers fake;
    DXAtlasShow("JA1XYZ", 139.69, 35.68);  // no server: nothing
    SetMapProgramServers(&fake);
    // Longitude comes before latitude here, the reverse of DXAtlasPathFor, hence 139.69 is
    // expected in Lon.
    DXAtlasShow("JA1XYZ", 139.69, 35.68);
    fake.Running = false;
    DXAtlasShow("JA1XYZ", 139.69, 35.68);
    // Three calls leave one path: the first had no server set, the third found Running false.
    ASSERT_EQ(fake.Paths.size(), 1u);
    EXPECT_EQ(fake.Paths[0].Lon, 139.69);
    // The fake is a local, so the registered pointer must not outlive it.
    SetMapProgramServers(nullptr);
}
