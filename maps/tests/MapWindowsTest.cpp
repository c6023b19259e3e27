#include "MapsTestSupport.h"
#include "maps/AzimuthForm.h"
#include "maps/GlobeForm.h"
#include "maps/MapForm.h"
#include "maps/MapsData.h"
#include "controls/PanelZr.h"
#include "spots/store/SpotSettings.h"
#include "Utils/station/Locator.h"
#include "Utils/station/Sun.h"
#include "Utils/tests/SystemCountryFiles.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <tuple>

using namespace mapstest;

namespace {

const QRgb kBlue = qRgb(0, 0, 255);  // the end marker's fill

// The map windows on a fixed station with an empty view file; shown
// offscreen at a known size.
struct MapWindows : ::testing::Test {
    std::unique_ptr<TMapStation> Station;
    TZrIniFile View;

    void SetUp() override
    {
        Station = std::make_unique<TMapStation>();
        ShowCallToCallOnMaps().DX = TCallMapData{};
        ShowCallToCallOnMaps().SpotCalls.Clear();
        ShowCallToCallOnMaps().WhoSpotMy.Clear();
        ShowCallToCallOnMaps().SetSelectedCalls({});
    }
    void TearDown() override
    {
        ShowCallToCallOnMaps().DX = TCallMapData{};
        ShowCallToCallOnMaps().SpotCalls.Clear();
        Station.reset();
    }
    template <class TForm>
    std::unique_ptr<TForm> Open(int w, int h)
    {
        auto form = std::make_unique<TForm>(nullptr, &View);
        form->resize(w, h);
        form->show();
        EXPECT_TRUE(ProcessEventsUntil([&] { return form->FormPanel->isVisible() && !form->WorldBitMap.isNull() && form->WorldBitMap.width() > 49; }));
        return form;
    }
    static QImage Panel(TVirtualMapForm& form)
    {
        return form.FormPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static void Shadow(TVirtualMapForm& form, bool on)
    {
        if (form.DrawShadowMenu->isChecked() != on)
            form.DrawShadowMenu->trigger();
    }
};

QRgb Rgb(uint32_t color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// The pixel is one of the base colours (water, land, border and
// graticule), darkened by amount.
::testing::AssertionResult ShadedBy(const QImage& image, QPoint p, int amount)
{
    const QRgb got = image.pixel(p) & 0xFFFFFF;
    const TMapColors c;
    for (uint32_t base : {c.Water, c.Land, c.Border})
        if (got == (Darkened(base, amount) & 0xFFFFFF))
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << p.x() << "," << p.y() << " is " << std::hex << got
                                         << ", not a base colour darkened by " << std::dec << amount;
}

bool HasColourNear(const QImage& image, QPoint p, QRgb colour, int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && (image.pixel(q) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
    return false;
}

int CountColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct TLand {
    const char* Name;
    double Lat, Lon;
    bool Land;
};
const TLand kLandWater[] = {
    {"Cairo", 30.04, 31.24, true},        {"mid-Atlantic", 30, -40, false},   {"Denmark Strait", 66, -28, false},
    {"north Pacific", 45, -160, false},   {"Siberia", 62, 100, true},         {"Chukotka", 66, 172, true},
    {"Brazil", -10, -55, true},           {"Indian Ocean", -30, 80, false},   {"Antarctica", -80, 60, true},
};

}  // namespace

TEST_F(MapWindows, FlatMapTargetLandAndWater)
{
    auto map = Open<TMapForm>(1200, 700);
    const int w = map->WorldBitMap.width(), h = map->WorldBitMap.height();
    ASSERT_EQ(w, map->FormPanel->width());
    ASSERT_EQ(h, (w + 1) / 2);
    ShowDXCallOnMaps(QStringLiteral("W1AW"), 40.71, -74.01);
    QImage image = Panel(*map);
    const QPointF ny = Equirectangular(40.71, -74.01, w, h);
    EXPECT_TRUE(HasColourNear(image, QPoint(int(ny.x()), int(ny.y())), kBlue)) << ny.x() << "," << ny.y();
    EXPECT_TRUE(map->LastCaption.startsWith(QStringLiteral("Az.= ")));
    EXPECT_TRUE(map->LastCaption.endsWith(QStringLiteral(" WWLoc = FN20XR"))) << map->LastCaption.toStdString();
    ShowDXCallOnMaps(QString(), 0, 0);
    image = Panel(*map);
    // No land band across the map where Eurasia crosses the date line.
    for (const TLand& p : kLandWater) {
        const QPointF e = Equirectangular(p.Lat, p.Lon, w, h);
        EXPECT_EQ(image.pixel(int(e.x()), int(e.y())) & 0xFFFFFF, Rgb(p.Land ? TMapColors().Land : TMapColors().Water) & 0xFFFFFF)
            << p.Name;
    }
    for (int lon = -35; lon <= -26; ++lon) {
        const QPointF e = Equirectangular(66, lon, w, h);
        EXPECT_EQ(image.pixel(int(e.x()), int(e.y())) & 0xFFFFFF, Rgb(TMapColors().Water) & 0xFFFFFF) << lon;
    }
}

TEST_F(MapWindows, AzimuthalMapTargetLandAndWater)
{
    auto map = Open<TAzimuthForm>(620, 700);
    const TAzimuthalProjection& p = map->Projection;
    ASSERT_GT(p.R, 200);
    ShowDXCallOnMaps(QStringLiteral("JA1XYZ"), 35.68, 139.69);
    QImage image = Panel(*map);
    const QPointF tokyo = AzimuthalEquidistant(52.52, 13.40, 35.68, 139.69, p.Cx, p.Cy, p.R, kEarthRadiusKm, kAzimuthRimKm);
    EXPECT_TRUE(HasColourNear(image, QPoint(int(std::lround(tokyo.x())), int(std::lround(tokyo.y()))), kBlue));
    ShowDXCallOnMaps(QString(), 52.52, 13.40);
    image = Panel(*map);
    // Home and target on one pixel: nothing drawn, bearing and distance 0.
    QString locator;
    CoordinatesToLocator(6, locator, 52.52, 13.40);
    EXPECT_EQ(map->LastCaption, QStringLiteral("Az.= 0 °  Dist.= 0 km.  WWLoc = ") + locator);
    for (const TLand& l : {kLandWater[0], kLandWater[1], kLandWater[6], kLandWater[7]}) {
        const QPointF e = AzimuthalEquidistant(52.52, 13.40, l.Lat, l.Lon, p.Cx, p.Cy, p.R, kEarthRadiusKm, kAzimuthRimKm);
        EXPECT_EQ(image.pixel(int(std::lround(e.x())), int(std::lround(e.y()))) & 0xFFFFFF,
                  Rgb(l.Land ? TMapColors().Land : TMapColors().Water) & 0xFFFFFF)
            << l.Name;
    }
}

TEST_F(MapWindows, GlobeTurnsToTheTarget)
{
    auto globe = Open<TGlobeForm>(620, 700);
    globe->AutoRotateMenu->setChecked(true);
    ShowDXCallOnMaps(QStringLiteral("W1AW"), 40.71, -75.4);
    EXPECT_EQ(globe->Gradient_Beta, 285);
    const TGlobeProjection& p = globe->Projection;
    EXPECT_EQ(p.Beta, 285);
    QImage image = Panel(*globe);
    QPointF e;
    ASSERT_TRUE(Orthographic(0, 285, 40.71, -75.4, p.Cx, p.Cy, p.R, e));
    EXPECT_TRUE(HasColourNear(image, QPoint(int(std::lround(e.x())), int(std::lround(e.y()))), kBlue));
    // Turned to Egypt: land at the centre; Tokyo behind the globe gets no marker.
    ShowDXCallOnMaps(QStringLiteral("SU1AA"), 26, 29);
    EXPECT_EQ(globe->Gradient_Beta, 29);
    globe->AutoRotateMenu->setChecked(false);
    ShowDXCallOnMaps(QStringLiteral("JA1XYZ"), 35.68, 139.69);
    image = Panel(*globe);
    ASSERT_TRUE(Orthographic(0, 29, 26, 29, p.Cx, p.Cy, p.R, e));
    EXPECT_EQ(image.pixel(int(std::lround(e.x())), int(std::lround(e.y()))) & 0xFFFFFF, Rgb(TMapColors().Land) & 0xFFFFFF);
    EXPECT_EQ(CountColour(image, kBlue), 0);
}

TEST_F(MapWindows, GlobeDragTiltsAndTurns)
{
    auto globe = Open<TGlobeForm>(500, 560);
    QWidget* panel = globe->FormPanel;
    SendMouse(panel, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton);
    SendMouse(panel, QEvent::MouseMove, QPoint(200, 190), Qt::LeftButton);
    EXPECT_EQ(globe->Gradient_Alfa, 5);
    SendMouse(panel, QEvent::MouseMove, QPoint(197, 190), Qt::LeftButton);
    EXPECT_EQ(globe->Gradient_Beta, 1);
    EXPECT_EQ(globe->Projection.Alfa, 5);
    EXPECT_EQ(globe->Projection.Beta, 1);
    SendMouse(panel, QEvent::MouseButtonRelease, QPoint(197, 190), Qt::NoButton);
    SendMouse(panel, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(globe->Gradient_Beta, 1);
}

TEST_F(MapWindows, FlatMapDragWrapsWithoutRebuild)
{
    auto map = Open<TMapForm>(800, 500);
    const int w = map->WorldBitMap.width();
    const QImage base = map->WorldBitMap;
    QWidget* panel = map->FormPanel;
    auto dragLeft = [&](int by) {
        SendMouse(panel, QEvent::MouseButtonPress, QPoint(700, 100), Qt::LeftButton);
        SendMouse(panel, QEvent::MouseMove, QPoint(700 - by, 100), Qt::LeftButton);
        SendMouse(panel, QEvent::MouseButtonRelease, QPoint(700 - by, 100), Qt::NoButton);
        return Panel(*map);
    };
    const QImage half = dragLeft(w / 2);
    EXPECT_EQ(map->LeftSdvig, w / 2);
    map->LeftSdvig = 0;
    const QImage oneAndHalf = dragLeft(w + w / 2);
    EXPECT_EQ(oneAndHalf, half);
    EXPECT_EQ(map->WorldBitMap, base);  // dragging does not render the base again
    // Wrapped: the panel's left column shows the map's middle column.
    EXPECT_EQ(half.pixel(0, 120), base.pixel(w / 2, 120));
    EXPECT_EQ(half.pixel(w - w / 2, 120), base.pixel(0, 120));
}

TEST_F(MapWindows, ZoomIsCappedAtTheLongSide)
{
    auto map = Open<TMapForm>(2400, 800);
    map->ZoomScrollBar->setValue(50);
    EXPECT_LE(map->WorldBitMap.width(), kMaxMapBitmapSide);
    EXPECT_LT(map->FZoom, 5);
    EXPECT_GE(map->WorldBitMap.width(), kMaxMapBitmapSide - 1);
    auto az = Open<TAzimuthForm>(2000, 900);
    az->ZoomScrollBar->setValue(50);
    EXPECT_LE(std::max(az->WorldBitMap.width(), az->WorldBitMap.height()), kMaxMapBitmapSide);
    // The picture shown is the panel's size, whatever the base.
    EXPECT_EQ(Panel(*az).size(), az->FormPanel->size());
}

// Day and night against NOAA's sun: 3 degrees into the night darkened by
// 48, past the second circle by 48 + 64, the day untouched.
TEST_F(MapWindows, DayAndNightOnTheFlatMap)
{
    for (const TDateTime when : {Utc(2024, 3, 20, 12, 0), Utc(2024, 6, 21, 12, 0)}) {
        SCOPED_TRACE(DateTimeToQDateTime(when).toString(Qt::ISODate).toStdString());
        Station->SetNow(when);
        auto map = Open<TMapForm>(1440, 800);
        Shadow(*map, true);
        const int w = map->WorldBitMap.width(), h = map->WorldBitMap.height();
        const QImage image = Panel(*map);
        double sunLat = 0, sunLon = 0;
        NoaaSubSolarPoint(DateTimeToQDateTime(when), sunLat, sunLon);
        for (int bearing = 5; bearing < 360; bearing += 30) {
            for (const auto& [angle, amount] : {std::pair{84.0, 0}, std::pair{93.0, 48}, std::pair{125.0, 112}}) {
                double lat = 0, lon = 0;
                Destination(sunLat, sunLon, bearing, angle, lat, lon);
                const QPointF e = Equirectangular(lat, lon, w, h);
                EXPECT_TRUE(ShadedBy(image, QPoint(std::min(int(e.x()), w - 1), std::min(int(e.y()), h - 1)), amount))
                    << "bearing " << bearing << " angle " << angle;
            }
        }
        if (when == Utc(2024, 6, 21, 12, 0)) {
            for (int lon = -175; lon < 180; lon += 10) {
                const QPointF north = Equirectangular(80, lon, w, h), south = Equirectangular(-80, lon, w, h);
                EXPECT_TRUE(ShadedBy(image, north.toPoint(), 0)) << lon;
                EXPECT_TRUE(ShadedBy(image, south.toPoint(), 48) || ShadedBy(image, south.toPoint(), 112)) << lon;
            }
        }
    }
}

TEST_F(MapWindows, DayAndNightOnTheAzimuthalMapAndGlobe)
{
    const TDateTime when = Utc(2024, 3, 20, 12, 0);
    Station->SetNow(when);
    double sunLat = 0, sunLon = 0;
    NoaaSubSolarPoint(DateTimeToQDateTime(when), sunLat, sunLon);
    auto az = Open<TAzimuthForm>(700, 760);
    Shadow(*az, true);
    const QImage azImage = Panel(*az);
    auto globe = Open<TGlobeForm>(700, 760);
    globe->Gradient_Beta = 60;  // the terminator across the visible side
    Shadow(*globe, true);
    const QImage globeImage = Panel(*globe);
    const TAzimuthalProjection& a = az->Projection;
    const TGlobeProjection& g = globe->Projection;
    int globeChecked = 0;
    for (int bearing = 15; bearing < 360; bearing += 30) {
        for (const auto& [angle, amount] : {std::pair{84.0, 0}, std::pair{93.0, 48}, std::pair{125.0, 112}}) {
            SCOPED_TRACE("bearing " + std::to_string(bearing) + " angle " + std::to_string(angle));
            double lat = 0, lon = 0;
            Destination(sunLat, sunLon, bearing, angle, lat, lon);
            const QPointF e = AzimuthalEquidistant(52.52, 13.40, lat, lon, a.Cx, a.Cy, a.R, kEarthRadiusKm, kAzimuthRimKm);
            // The rim's last pixels hold the clipped coastlines.
            if (std::hypot(e.x() - a.Cx, e.y() - a.Cy) < a.R - 8) {
                EXPECT_TRUE(ShadedBy(azImage, e.toPoint(), amount));
            }
            QPointF o;
            if (Orthographic(0, 60, lat, lon, g.Cx, g.Cy, g.R, o) && std::hypot(o.x() - g.Cx, o.y() - g.Cy) < g.R - 4) {
                EXPECT_TRUE(ShadedBy(globeImage, o.toPoint(), amount));
                ++globeChecked;
            }
        }
    }
    EXPECT_GT(globeChecked, 10);
}

TEST_F(MapWindows, AzimuthalZoomShowsTheCentreAndClicksRecentre)
{
    auto az = Open<TAzimuthForm>(500, 560);
    const QSize panel = az->FormPanel->size();
    az->ZoomScrollBar->setValue(20);
    EXPECT_EQ(az->FZoom, 2);
    EXPECT_EQ(az->WorldBitMap.size(), panel * 2);
    // The panel's middle shows the base's middle: home.
    double bearing = 0, distance = 0, lon = 0, lat = 0;
    ASSERT_TRUE(az->PixelToLatLon(QPoint(panel.width() / 2, panel.height() / 2), bearing, distance, lon, lat));
    EXPECT_LT(AngularDistance(lat, lon, 52.52, 13.40), 0.5);
    // A click makes the pointed place the centre; the next showing goes home.
    const QPoint at(panel.width() / 2 + 100, panel.height() / 2);
    ASSERT_TRUE(az->PixelToLatLon(at, bearing, distance, lon, lat));
    EXPECT_NEAR(bearing, 90, 0.5);
    SendMouse(az->FormPanel, QEvent::MouseButtonPress, at, Qt::LeftButton);
    EXPECT_NEAR(az->Center_Lat, lat, 1e-9);
    EXPECT_NEAR(az->Center_Lon, lon, 1e-9);
    EXPECT_NEAR(az->Projection.CenterLon, lon, 1e-9);
    az->hide();
    az->show();
    EXPECT_EQ(az->Center_Lat, 52.52);
    EXPECT_EQ(az->Projection.CenterLat, 52.52);
}

// The sun at the middle of the visible side: the deep-night circle lies
// wholly behind the globe and darkens nothing; the day side is untouched.
TEST_F(MapWindows, GlobeFacingTheSunShowsNoDeepNight)
{
    const TDateTime when = Utc(2024, 3, 20, 12, 0);
    Station->SetNow(when);
    double sunLat = 0, sunLon = 0;
    CalcSubSolarPoint(sunLat, sunLon, when);
    View.WriteInteger(QStringLiteral("GlobeForm"), QStringLiteral("Gradient_Alfa"), -int(std::lround(sunLat)));
    View.WriteInteger(QStringLiteral("GlobeForm"), QStringLiteral("Gradient_Beta"), int(std::lround(sunLon)));
    auto globe = Open<TGlobeForm>(600, 660);
    Shadow(*globe, true);
    EXPECT_TRUE(globe->Sun_Visible);
    const QImage image = Panel(*globe);
    const TGlobeProjection& g = globe->Projection;
    int deep = 0, day = 0;
    for (int y = g.Cy - g.R + 6; y < g.Cy + g.R - 6; y += 7)
        for (int x = g.Cx - g.R + 6; x < g.Cx + g.R - 6; x += 7) {
            if (std::hypot(x - g.Cx, y - g.Cy) > g.R - 6)
                continue;
            deep += ShadedBy(image, QPoint(x, y), 112) ? 1 : 0;
            day += ShadedBy(image, QPoint(x, y), 0) ? 1 : 0;
        }
    EXPECT_EQ(deep, 0);
    EXPECT_GT(day, 1000);
}

TEST_F(MapWindows, SelectedQsosOnOnePixelPairShownAndReplaced)
{
    auto map = Open<TMapForm>(1200, 700);
    ShowDXCallOnMaps(QString(), 52.52, 13.40);  // no home path
    const QRgb red = qRgb(255, 0, 0);
    const int bare = CountColour(Panel(*map), red);
    TShowCallToCallOnMaps::TSelectedCallsData ny;
    ny.MyCoord = TCoordinate{52.52, 13.40};
    ny.DXCall = TCallMapData{QStringLiteral("W1AW"), TCoordinate{40.71, -74.01}};
    TShowCallToCallOnMaps::TSelectedCallsData nearby = ny;
    nearby.DXCall.Coord.Lat += 0.01;  // another coordinate, the same pixel
    ShowCallToCallOnMaps().SetSelectedCalls({ny, nearby});
    const QImage shown = Panel(*map);
    const int withPath = CountColour(shown, red);
    EXPECT_GT(withPath, bare + 200);
    const QPointF end = Equirectangular(40.71, -74.01, map->WorldBitMap.width(), map->WorldBitMap.height());
    EXPECT_TRUE(HasColourNear(shown, end.toPoint(), kBlue));
    // A new selection replaces the drawn one; none leaves the map bare.
    ny.DXCall.Coord = TCoordinate{-33.87, 151.21};
    ShowCallToCallOnMaps().SetSelectedCalls({ny});
    const QImage sydney = Panel(*map);
    EXPECT_FALSE(HasColourNear(sydney, end.toPoint(), kBlue));
    ShowCallToCallOnMaps().ClearSelectedCalls();
    EXPECT_EQ(CountColour(Panel(*map), red), bare);
}

// A map window whose paste offsets the test can read.
template <class TForm>
struct TOpenMap : TForm {
    using TForm::TForm;
    using TForm::PasteOffsets;
};

// A log of QSOs: most from home, some from two other places, some
// repeated, to places all round the world (across the date line, near the
// poles, on the far side of the globe).
std::vector<TShowCallToCallOnMaps::TSelectedCallsData> SelectedLog(int size)
{
    std::vector<TShowCallToCallOnMaps::TSelectedCallsData> log;
    const TCoordinate starts[] = {{52.52, 13.40}, {52.52, 13.40}, {52.52, 13.40}, {-33.9, 18.4}, {61.2, -149.9}};
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int i = 0; i < size; ++i) {
        TShowCallToCallOnMaps::TSelectedCallsData q;
        q.MyCoord = starts[next(5)];
        q.DXCall.Call = QStringLiteral("K%1AB").arg(i);
        q.DXCall.Coord = TCoordinate{next(1700) / 10.0 - 85, next(3600) / 10.0 - 180};
        log.push_back(q);
        if (i % 37 == 0)
            log.push_back(log[size_t(next(int(log.size())))]);
    }
    return log;
}

// The selected QSOs as the maps' picture has them, drawn by one painter
// over the bare map through the window's own DrawPoint and
// DrawCallToCallLine: at each paste offset every QSO in its order, with the
// pen of the selected QSOs, its start point, then its path and end marker;
// then the home point on top.
template <class TForm>
QImage InOrderSelection(TOpenMap<TForm>& form, const QImage& bare)
{
    QImage image = bare.convertToFormat(QImage::Format_RGB32);
    QPainter p(&image);
    for (const QPoint& offset : form.PasteOffsets()) {
        p.save();
        p.translate(-offset);
        for (const auto& qso : ShowCallToCallOnMaps().SelectedCalls) {
            form.SetMapPen(p, 1, kMapPointColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
            form.DrawPoint(p, qso.MyCoord);
            double distance = 0, azimuth = 0;
            form.DrawCallToCallLine(p, qso.MyCoord, qso.DXCall, false, distance, azimuth);
        }
        p.restore();
    }
    for (const QPoint& offset : form.PasteOffsets()) {
        p.save();
        p.translate(-offset);
        form.SetMapPen(p, 1, kMapPointColor, kMapPointColor, Qt::SolidLine, Qt::SolidPattern);
        form.DrawPoint(p, MyData().HomeCoordinate);
        p.restore();
    }
    return image;
}

int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

// The selection shown on the bare map (no home path) is, pixel for pixel,
// the in-order picture of it, which draws much over the bare map.
template <class TForm>
void ExpectSelectionDrawnInOrder(TOpenMap<TForm>& form,
                                 const std::vector<TShowCallToCallOnMaps::TSelectedCallsData>& selection)
{
    ShowDXCallOnMaps(QString(), 52.52, 13.40);
    ShowCallToCallOnMaps().SetSelectedCalls({});
    const QImage bare = form.DrawMap(false);
    ShowCallToCallOnMaps().SetSelectedCalls(selection);
    const QImage shown = form.DrawMap(false).convertToFormat(QImage::Format_RGB32);
    const QImage expected = InOrderSelection(form, bare);
    EXPECT_GT(DifferentPixels(bare, expected), 5000);
    EXPECT_EQ(DifferentPixels(shown, expected), 0);
    ShowCallToCallOnMaps().SetSelectedCalls({});
}

// The selected QSOs as the window draws them are the picture of one
// painter drawing them in order, pixel for pixel, on the three projections
// (the flat map panned so that it is pasted twice, the azimuthal map and
// the globe zoomed in): a few hundred, and enough that the work is shared
// among threads.
TEST_F(MapWindows, SelectedQsosArePixelForPixelOnePaintersPicture)
{
    auto checkSize = [&](auto& form, const char* name, int size) {
        SCOPED_TRACE(name);
        SCOPED_TRACE(size);
        ExpectSelectionDrawnInOrder(form, SelectedLog(size));
    };
    auto check = [&](auto& form, const char* name) {
        for (const int size : {400, 6000})
            checkSize(form, name, size);
    };
    {
        auto flat = Open<TOpenMap<TMapForm>>(900, 500);
        flat->LeftSdvig = 250;
        flat->TopSdvig = 20;
        ASSERT_EQ(flat->PasteOffsets().size(), 2u);
        check(*flat, "flat");
    }
    {
        auto azimuthal = Open<TOpenMap<TAzimuthForm>>(700, 600);
        check(*azimuthal, "azimuthal");
        azimuthal->SetZoom(2);
        azimuthal->RenderBase();
        check(*azimuthal, "azimuthal zoomed");
        azimuthal->DrawAzimuthMenu->setChecked(true);  // wide rays from the centre
        azimuthal->RenderBase();
        check(*azimuthal, "azimuthal rays");
    }
    {
        auto globe = Open<TOpenMap<TGlobeForm>>(600, 600);
        globe->Gradient_Beta = 200;
        globe->Gradient_Alfa = 20;
        globe->SetZoom(1.5);
        globe->RenderBase();
        check(*globe, "globe");
    }
}

// QSOs in dense fans, as a big log has them: from a few starts (far north
// and south, on the date line) to ends close together (neighbouring
// locator squares round distant places, and ends one hundredth of a degree
// of bearing apart), many on both sides of the date line or near a pole,
// some repeated, some with the start's own pixel, all in no order.
std::vector<TShowCallToCallOnMaps::TSelectedCallsData> FanLog()
{
    std::vector<TShowCallToCallOnMaps::TSelectedCallsData> log;
    const TCoordinate starts[] = {{52.52, 13.40}, {78.22, 15.65}, {-0.1, 179.95}, {-77.85, 166.67}};
    const TCoordinate targets[] = {{40.71, -74.01}, {35.68, 139.69}, {-33.87, 151.21}, {21.31, -157.86},
                                   {-54.8, -68.3},  {71.29, -156.79}, {-16.5, 179.9}};
    auto add = [&log](const TCoordinate& from, double lat, double lon) {
        TShowCallToCallOnMaps::TSelectedCallsData q;
        q.MyCoord = from;
        q.DXCall.Call = QStringLiteral("K%1AB").arg(log.size());
        q.DXCall.Coord = TCoordinate{lat, lon > 180 ? lon - 360 : lon};
        log.push_back(q);
    };
    for (const TCoordinate& from : starts) {
        for (const TCoordinate& to : targets)
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    add(from, to.Lat + i * 2.5 / 60, to.Lon + j * 5.0 / 60 - (to.Lon > 179 ? 0.2 : 0));
        for (const double bearing : {0.0, 37.0, 93.5, 181.0, 268.0})
            for (int k = 0; k < 60; ++k) {
                double lat = 0, lon = 0;
                GetPointAtDistance(lat, lon, from.Lat, from.Lon, 360 - (bearing + k * 0.01), 14000 + 40 * k);
                add(from, lat, lon);
            }
        add(from, from.Lat, from.Lon + 0.001);
    }
    for (size_t i = 0; i < log.size(); i += 23)
        log.push_back(log[i]);
    // In an order of their own: neither by start nor by bearing.
    uint32_t seed = 5;
    for (size_t i = log.size() - 1; i > 0; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(log[i], log[(seed >> 8) % (i + 1)]);
    }
    return log;
}

// The flat map's paths of dense fans, worked out together for the layer
// (neighbouring paths' points share pixels and segments), are pixel for
// pixel one painter's picture of them: the map pasted once and, panned,
// twice.
TEST_F(MapWindows, SelectedQsosInDenseFansArePixelForPixelOnePaintersPicture)
{
    const auto log = FanLog();
    auto check = [&](TOpenMap<TMapForm>& form, const char* name) {
        SCOPED_TRACE(name);
        ExpectSelectionDrawnInOrder(form, log);
    };
    {
        auto flat = Open<TOpenMap<TMapForm>>(1300, 700);
        check(*flat, "flat");
    }
    {
        auto flat = Open<TOpenMap<TMapForm>>(900, 500);
        flat->LeftSdvig = 400;
        flat->TopSdvig = 30;
        ASSERT_EQ(flat->PasteOffsets().size(), 2u);
        check(*flat, "flat panned");
    }
}

// QSOs that meet where the order of drawing shows: a path again after a
// longer one on the same bearing crossed its end marker; a path ending on
// another start, whose point comes again after it; two paths with the same
// start and end pixels but other coordinates, towards the antipode where
// such paths part; starts and ends on the date line (the flat map's seam)
// and near the poles. Each group in the order that matters, then QSOs of
// the groups again and again in no order, and (large) among as many other
// paths as make the layer's work shared among threads.
std::vector<TShowCallToCallOnMaps::TSelectedCallsData> DrawingOrderLog(bool large)
{
    std::vector<TShowCallToCallOnMaps::TSelectedCallsData> log;
    auto add = [&log](const TCoordinate& from, const TCoordinate& to) {
        TShowCallToCallOnMaps::TSelectedCallsData q;
        q.MyCoord = from;
        q.DXCall.Call = QStringLiteral("K%1AB").arg(log.size());
        q.DXCall.Coord = TCoordinate{to.Lat, std::remainder(to.Lon, 360.0)};
        log.push_back(q);
    };
    auto along = [](const TCoordinate& from, double bearing, double km) {
        TCoordinate c;
        GetPointAtDistance(c.Lat, c.Lon, from.Lat, from.Lon, 360 - bearing, km);
        return c;
    };
    const TCoordinate starts[] = {{52.52, 13.40}, {-33.9, 18.4},     {61.2, -149.9}, {-0.1, 179.95},
                                  {78.22, 15.65}, {-77.85, 166.67}, {10, -179.99}};
    const TCoordinate seamsAndPoles[] = {{10, 179.99}, {10, -179.99}, {-16.5, 179.9}, {0, 180},
                                         {89.9, 30},   {-89.9, -120}, {-60, -179.97}};
    const size_t count = std::size(starts);
    for (size_t i = 0; i < count; ++i) {
        const TCoordinate& s = starts[i];
        for (const double bearing : {20.0, 130.0, 250.0}) {
            add(s, along(s, bearing, 5000));
            add(s, along(s, bearing, 15000));
            add(s, along(s, bearing, 5000));
        }
        const TCoordinate& other = starts[(i + 1) % count];
        add(s, along(s, 60, 3000));
        add(other, s);
        add(s, along(s, 200, 7000));
        const TCoordinate antipode{-s.Lat + 0.3, s.Lon + 179.7};
        add(s, antipode);
        add(TCoordinate{s.Lat + 0.003, s.Lon + 0.003}, TCoordinate{antipode.Lat + 0.003, antipode.Lon - 0.003});
        for (const TCoordinate& end : seamsAndPoles)
            add(s, end);
    }
    uint32_t seed = 11;
    auto next = [&seed](size_t range) {
        seed = seed * 1103515245u + 12345u;
        return size_t((seed >> 8) % uint32_t(range));
    };
    const size_t groups = log.size();
    for (int k = 0; k < 400; ++k)
        log.push_back(log[next(groups)]);
    if (large)
        for (int k = 0; k < 9000; ++k) {
            if (k % 4 == 0)
                log.push_back(log[next(groups)]);
            else
                add(starts[next(count)], TCoordinate{next(1790) / 10.0 - 89.5, next(3600) / 10.0 - 180});
        }
    return log;
}

// The selected QSOs shown on the map are, pixel for pixel, the picture of
// drawing every one in its order, where the order shows.
TEST_F(MapWindows, SelectedQsosAreDrawnInTheirOrder)
{
    auto check = [&](auto& form, const char* name) {
        SCOPED_TRACE(name);
        for (const bool large : {false, true}) {
            SCOPED_TRACE(large);
            ExpectSelectionDrawnInOrder(form, DrawingOrderLog(large));
        }
    };
    {
        auto flat = Open<TOpenMap<TMapForm>>(1300, 700);
        check(*flat, "flat");
        flat->LeftSdvig = 500;
        flat->TopSdvig = 25;
        ASSERT_EQ(flat->PasteOffsets().size(), 2u);
        check(*flat, "flat panned");
    }
    {
        auto azimuthal = Open<TOpenMap<TAzimuthForm>>(700, 600);
        check(*azimuthal, "azimuthal");
        azimuthal->SetZoom(2);
        azimuthal->DrawAzimuthMenu->setChecked(true);
        azimuthal->RenderBase();
        check(*azimuthal, "azimuthal zoomed, rays");
    }
    {
        auto globe = Open<TOpenMap<TGlobeForm>>(600, 600);
        globe->Gradient_Beta = 170;
        globe->Gradient_Alfa = -30;
        globe->RenderBase();
        check(*globe, "globe");
    }
}

// The selected QSOs' layer is kept while the selection stays and the base
// is rendered again, and follows every change of the projection: after
// each change the map shows what a layer drawn afresh shows.
TEST_F(MapWindows, SelectedQsosFollowTheProjection)
{
    ShowDXCallOnMaps(QString(), 52.52, 13.40);
    const auto log = SelectedLog(400);
    auto sameAsAfresh = [&](TVirtualMapForm& form, const char* step) {
        SCOPED_TRACE(step);
        const QImage kept = form.DrawMap(false);
        ShowCallToCallOnMaps().SetSelectedCalls(log);  // the same QSOs, a new selection
        EXPECT_EQ(DifferentPixels(kept, form.DrawMap(false)), 0);
    };
    {
        auto flat = Open<TMapForm>(900, 500);
        ShowCallToCallOnMaps().SetSelectedCalls(log);
        const QImage first = flat->DrawMap(false);
        flat->RenderBase();
        EXPECT_EQ(DifferentPixels(first, flat->DrawMap(false)), 0);
        flat->SetZoom(2);
        flat->RenderBase();
        sameAsAfresh(*flat, "flat zoomed");
        flat->resize(flat->size() + QSize(150, 0));
        QCoreApplication::processEvents();
        sameAsAfresh(*flat, "flat wider");
    }
    {
        auto azimuthal = Open<TAzimuthForm>(700, 600);
        azimuthal->DrawMap(false);
        azimuthal->DrawAzimuthMenu->trigger();
        sameAsAfresh(*azimuthal, "azimuthal rays");
        azimuthal->Center_Lat = -30;
        azimuthal->Center_Lon = 100;
        azimuthal->RenderBase();
        sameAsAfresh(*azimuthal, "azimuthal centre");
    }
    {
        auto globe = Open<TGlobeForm>(600, 600);
        globe->DrawMap(false);
        globe->DragBy(-60, 20);
        sameAsAfresh(*globe, "globe turned");
    }
    ShowCallToCallOnMaps().SetSelectedCalls({});
}

TEST_F(MapWindows, SpotExactlyTheDeltaAwayIsDotted)
{
    LoadSystemCountryFilesOnce();
    CreateGlobalThreadSaveVariable();
    GlobalThreadSaveVariable()->SetFreqSpotDelta(1000);
    auto map = Open<TMapForm>(1200, 700);
    const QRgb nearColour = Rgb(kMapNearSpotColor), farColour = Rgb(kMapFarSpotColor);
    // No radio: its frequency counts as 0.
    // Germany to Japan: a path that stays clear of the date line.
    ShowCallToCallOnMaps().AddSpots(QStringLiteral("JA1XYZ"), QStringLiteral("DL1ABC-#"), 1000, 0);
    QImage image = Panel(*map);
    EXPECT_GT(CountColour(image, farColour), 20);
    EXPECT_EQ(CountColour(image, nearColour), 0);
    ShowCallToCallOnMaps().SpotCalls.Clear();
    ShowCallToCallOnMaps().AddSpots(QStringLiteral("JA1XYZ"), QStringLiteral("DL1ABC-#"), 999, 0);
    image = Panel(*map);
    EXPECT_EQ(CountColour(image, farColour), 0);
    EXPECT_GT(CountColour(image, nearColour), 20);
    // The spotter's coordinate comes from its leading call (the skimmer mark dropped).
    const TSpotCallsData spot = ShowCallToCallOnMaps().SpotCalls.GetValue(0);
    EXPECT_EQ(spot.Spotter.Call, QStringLiteral("DL1ABC-#"));
    EXPECT_NEAR(spot.Spotter.Coord.Lat, 51, 3);
    EXPECT_NEAR(spot.Spotter.Coord.Lon, 10, 3);
    EXPECT_NEAR(spot.DX.Coord.Lat, 36, 3);
}

TEST(MapReadout, PointInfoAndSunLine)
{
    TMapStation station(Utc(2024, 6, 21, 12, 0));
    struct {
        double Az, Dist, Lon, Lat;
        const char* Text;
    } cases[] = {
        {0, 0, 0, -0.4, "0°/180°/0 km.\r\n0° S.  0° E.\r\nJI09AO"},
        {359.6, 12345.4, -74.01, 40.71, "360°/180°/12345 km.\r\n41° N.  74° W.\r\nFN20XR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPointInfo(c.Az, c.Dist, c.Lon, c.Lat), QString::fromUtf8(c.Text));
    EXPECT_EQ(SunReadoutLine(80, 10), QStringLiteral("Sun up all day"));
    EXPECT_EQ(SunReadoutLine(-80, 10), QStringLiteral("Sun down all day"));
    EXPECT_TRUE(SunReadoutLine(52.4, 13.4).startsWith(QStringLiteral("Sunrise: ")));
    // Whole degrees: two places within one degree read alike.
    EXPECT_EQ(SunReadoutLine(52.4, 13.4), SunReadoutLine(51.6, 12.6));
}

TEST(MapDrawing, ThinPolylineIntoThePicture)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::red, 0));
    p.translate(2, 1);
    // Through the picture and out of it on the right: the visible part only.
    ASSERT_TRUE(DrawThinPolyline(p, {QPoint(0, 0), QPoint(4, 4), QPoint(30, 4)}));
    EXPECT_EQ(image.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(4, 3), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(6, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(19, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(6, 6), qRgb(255, 255, 255));
    // Dotted or wide pens are the painter's.
    p.setPen(QPen(Qt::red, 0, Qt::DotLine));
    EXPECT_FALSE(DrawThinPolyline(p, {QPoint(0, 0), QPoint(4, 4)}));
    p.setPen(QPen(Qt::red, 2));
    EXPECT_FALSE(DrawThinPolyline(p, {QPoint(0, 0), QPoint(4, 4)}));
}

// The end marker written straight into the picture is the painter's, at
// every position in and partly out of the picture, over a transparent
// layer and over a drawn one, translated or not.
TEST(MapDrawing, EndMarkerStampIsThePaintersMarker)
{
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
        for (const QPoint shift : {QPoint(0, 0), QPoint(-5, 3)}) {
            QImage base(23, 17, format);
            base.fill(format == QImage::Format_RGB32 ? QColor(Qt::white) : QColor(Qt::transparent));
            {
                QPainter p(&base);
                p.fillRect(QRect(0, 0, 9, 17), Qt::green);
            }
            for (int y = -5; y < 22; ++y)
                for (int x = -5; x < 28; ++x) {
                    QImage painted = base, stamped = base;
                    {
                        QPainter p(&painted);
                        p.translate(shift);
                        DrawEndMarker(p, QPoint(x, y));
                    }
                    {
                        QPainter p(&stamped);
                        p.translate(shift);
                        ASSERT_TRUE(StampEndMarker(p, QPoint(x, y)));
                    }
                    ASSERT_EQ(stamped, painted) << x << "," << y << " format " << format;
                }
        }
    // A clipped or antialiased painter draws the marker itself.
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter p(&image);
    p.setClipRect(QRect(0, 0, 5, 5));
    EXPECT_FALSE(StampEndMarker(p, QPoint(3, 3)));
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(StampEndMarker(p, QPoint(3, 3)));
}
