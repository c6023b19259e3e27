/*
 * Renders a world map as a disc around a chosen centre and turns panel pixels into places and
 * back. Showing the form or clicking on the disc sets Center_Lat and Center_Lon; BuildWorldBitmap
 * copies them into Projection, then paints water, land, a scale or graticule, and night. The
 * readouts, clicks and call paths all go through that same Projection, so they match the last
 * rendered bitmap rather than a centre that has not been rendered yet. The Draw Azimuth check
 * changes the disc's radius as well as what is drawn, so toggling it needs a new render.
 */
#include "AzimuthForm.h"
#include "WorldData.h"
#include "Utils/station/MyData.h"
#include "controls/PanelZr.h"
#include "controls/Utils_Draw.h"
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace {
QPointer<TAzimuthForm> gAzimuthForm;
}  // namespace

TAzimuthForm* AzimuthForm() { return gAzimuthForm.data(); }

TAzimuthForm::TAzimuthForm(QWidget* owner, TZrIniFile* viewIni)
    : TVirtualMapForm(owner, QStringLiteral("AzimuthForm"), viewIni, 5)
{
    setWindowTitle(QStringLiteral("Azimith"));
    DrawAzimuthMenu = new TMapCheckAction(QStringLiteral("DrawAzimuthMenu"), QStringLiteral("Draw Azimuth"), this);
    MainPopupMenu->addAction(DrawAzimuthMenu);
    connect(DrawAzimuthMenu, &QAction::triggered, this, [this] {
        if (RenderBase())
            FormPanel->update();
    });
    resize(560, 600);
    gAzimuthForm = this;
    FinishCreate();
}

TAzimuthForm::~TAzimuthForm()
{
    // A form created later may have taken over the pointer; only its own entry is cleared.
    if (gAzimuthForm == this)
        gAzimuthForm = nullptr;
}

QStringList TAzimuthForm::KeptProperties() const
{
    return TVirtualMapForm::KeptProperties() << QStringLiteral("DrawAzimuthMenu.Checked");
}

void TAzimuthForm::AfterShow()
{
    // Each showing starts centred on home; the first resize came before it.
    const TCoordinate home = MyData().HomeCoordinate;
    const bool moved = Center_Lat != home.Lat || Center_Lon != home.Lon;
    Center_Lat = home.Lat;
    Center_Lon = home.Lon;
    // With no bitmap yet the new centre is only stored, and the first render picks it up.
    if (moved && !WorldBitMap.isNull() && RenderBase())
        FormPanel->update();
}

// The shorter side decides, as it limits the disc: 300 by 500 gives side 300 and a label every 15
// degrees, 560 by 600 gives every 10.
int TAzimuthForm::BearingLabelStep(int width, int height)
{
    const int side = std::min(width, height);
    if (side < 100)
        return 90;
    if (side < 150)
        return 45;
    if (side < 250)
        return 30;
    if (side < 400)
        return 15;
    return 10;
}

bool TAzimuthForm::Internal_LatLonToXY(double lat, double lon, int& x, int& y) const
{
    // ProjectPoint takes longitude first, the reverse of this method's own order.
    Projection.ProjectPoint(lon, lat, x, y);
    return true;
}

bool TAzimuthForm::PixelToLatLon(const QPoint& panelPos, double& bearing, double& distance, double& lon,
                                 double& lat) const
{
    // The bitmap is pasted shifted on the panel, so the offset turns panel pixels into the bitmap
    // pixels that Projection works in.
    const QPoint offset = PasteOffsets().front();
    return Projection.PixelToLatLon(panelPos.x() + offset.x(), panelPos.y() + offset.y(), bearing, distance, lon, lat);
}

QString TAzimuthForm::ReadoutAt(const QPoint& panelPos) const
{
    double bearing = 0, distance = 0, lon = 0, lat = 0;
    if (!PixelToLatLon(panelPos, bearing, distance, lon, lat))
        return QString();
    const TCoordinate home = MyData().HomeCoordinate;
    int hx = 0, hy = 0;
    Projection.ProjectPoint(home.Lon, home.Lat, hx, hy);
    // The projection measures bearing and distance from the map's centre. After a click has moved
    // the centre off home's pixel, both are worked out again from home, so the readout is about
    // home whatever the centre.
    if (hx != Projection.Cx || hy != Projection.Cy) {
        bearing = GetAzimuth(home.Lat, home.Lon, lat, lon);
        distance = GetDistanceKm(home.Lat, home.Lon, lat, lon);
    }
    return MapReadoutText(bearing, distance, lon, lat);
}

void TAzimuthForm::PanelMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    double bearing = 0, distance = 0, lon = 0, lat = 0;
    if (!PixelToLatLon(e->position().toPoint(), bearing, distance, lon, lat))
        return;
    Center_Lon = lon;
    Center_Lat = lat;
    if (RenderBase())
        FormPanel->update();
}

// A circle of distanceKm around the sun's point, one point per degree. Both 0 and 360 are walked,
// so the ring ends where it began.
TPixelList TAzimuthForm::NightOutline(double distanceKm) const
{
    TAzimuthOutline outline(Projection);
    for (int i = 0; i <= 360; ++i) {
        double lat = 0, lon = 0;
        GetPointAtDistance(lat, lon, Sun_Lat, Sun_Lon, 360 - i, distanceKm);
        int x = 0, y = 0;
        const int b = RoundInt(Projection.ProjectPoint(lon, lat, x, y));
        outline.Append(b, x, y);
    }
    return outline.Points;
}

bool TAzimuthForm::BuildWorldBitmap()
{
    if (!PrepareBitmap())
        return false;
    const int w = WorldBitMap.width(), h = WorldBitMap.height();
    TAzimuthalProjection& pr = Projection;
    pr.Cx = w / 2;
    pr.Cy = h / 2;
    // The disc fits the shorter side: 560 by 600 gives Cx 280, Cy 300 and R 280.
    pr.R = h < w ? pr.Cy : pr.Cx;
    pr.CenterLat = Center_Lat;
    pr.CenterLon = Center_Lon;
    const TMapColors& colours = MapColors();
    QPainter p(&WorldBitMap);
    QFont scaleFont(QStringLiteral("Arial"), 8);
    scaleFont.setBold(true);
    // Leaves room for the labels outside the rim. DrawBearingScale sets them at R plus the height
    // of the same font, so the two fonts must stay alike.
    if (DrawAzimuthMenu->isChecked())
        pr.R -= QFontMetrics(scaleFont).height() + 2;
    // A tiny bitmap can leave a radius of zero or less, and the next line divides by it.
    if (pr.R < 1)
        pr.R = 1;
    // The full 360 degrees, in minutes, over the disc's diameter: R 280 gives 21600 / 560, rounded
    // to 39. The land polygons are thinned by it.
    MinutsPerPixel = std::max(1, RoundInt(21600.0 / (2 * pr.R)));
    QPoint pole(pr.Cx, pr.Cy - pr.R);
    // With the centre at the south pole the north pole is spread over the whole rim and has no
    // single pixel, so the rim's top stands in.
    if (Center_Lat > -89)
        pr.ProjectPoint(0, 90, pole.rx(), pole.ry());

    p.setPen(MapQColor(colours.Water));
    p.setBrush(MapQColor(colours.Water));
    p.drawEllipse(QPoint(pr.Cx, pr.Cy), pr.R, pr.R);
    const QPen border(MapQColor(colours.Border), 0);
    for (const TPolygonPoints& polygon : WorldPolygons()) {
        TAzimuthOutline outline(pr);
        TUsedPoints used(MinutsPerPixel);
        for (const QPoint& pt : polygon) {
            if (!used.Use(pt))
                continue;
            int x = 0, y = 0;
            // Polygon points are in minutes, x the longitude and y the latitude.
            const int b = RoundInt(pr.ProjectPoint(pt.x() / 60.0, pt.y() / 60.0, x, y));
            outline.Append(b, x, y);
        }
        outline.Close();
        const TPixelList& pts = outline.Points;
        if (pts.empty())
            continue;
        // No polygon is expected to cover the north pole, so one whose outline encloses the pole's
        // pixel is taken as inverted.
        if (PointInPolygon(pts, int(pts.size()) - 1, pole)) {
            // Turned inside out by the projection: land is the disc outside it.
            QPainterPath path;
            // Pixels inside both the disc and the outline count twice and stay unfilled, so the
            // water already painted there shows through.
            path.setFillRule(Qt::OddEvenFill);
            path.addEllipse(QPointF(pr.Cx, pr.Cy), pr.R + 0.5, pr.R + 0.5);
            QPolygon shape(int(pts.size()));
            std::copy(pts.begin(), pts.end(), shape.begin());
            path.addPolygon(shape);
            p.setPen(Qt::NoPen);
            p.setBrush(MapQColor(colours.Land));
            p.drawPath(path);
            // The outline is stroked separately, without a brush, so the hole stays open and the
            // disc's rim gets no border.
            p.setPen(border);
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(pts.data(), int(pts.size()));
        } else {
            p.setPen(border);
            p.setBrush(MapQColor(colours.Land));
            p.drawPolygon(pts.data(), int(pts.size()));
        }
    }
    if (DrawAzimuthMenu->isChecked())
        DrawBearingScale(p);
    else
        DrawGraticule(p);
    if (DrawShadowMenu->isChecked()) {
        // Must come first: the star, both night outlines and the inside test use the sun's
        // position.
        ComputeSun();
        pr.ProjectPoint(Sun_Lon, Sun_Lat, X_Sun, Y_Sun);
        DrawSunStar(p);
        p.end();
        // About 10000 km from the sun's point is a quarter of the globe, where the sun is on the
        // horizon. A place 11000 km away lies beyond the first circle only, one 12000 km away
        // beyond both.
        for (const auto& [distance, amount] : {std::pair{10000.0, 48}, std::pair{11500.0, 64}}) {
            const TPixelList outline = NightOutline(distance);
            // The projected circle may enclose either the day or the night, depending on the map's
            // centre; the side holding the sun is day.
            const bool sunInside = PointInPolygon(outline, int(outline.size()) - 1, QPoint(X_Sun, Y_Sun));
            ShadeNight(outline, sunInside, amount);
        }
    }
    return true;
}

void TAzimuthForm::DrawBearingScale(QPainter& p)
{
    const TAzimuthalProjection& pr = Projection;
    QFont font(QStringLiteral("Arial"), 8);
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics fm(font);
    const double rt = pr.R + fm.height();
    const int step = BearingLabelStep(WorldBitMap.width(), WorldBitMap.height());
    p.setBrush(Qt::NoBrush);
    for (int a = 0; a < 360; a += step) {
        p.setPen(QPen(MapQColor(MapColors().Graticules), 0));
        p.drawLine(pr.Cx, pr.Cy, RoundInt(pr.Cx + std::cos(a * kDegToRad) * pr.R),
                   RoundInt(pr.Cy + std::sin(a * kDegToRad) * pr.R));
        // The angle a runs clockwise from the right, as y grows downwards, while bearings start at
        // the top: a 0 is bearing 90, a 270 is bearing 0.
        int b = a + 90;
        if (b >= 360)
            b -= 360;
        const QString text = QString::number(b) + QStringLiteral("°");
        // The angle the text takes up at the label radius; starting half of it earlier centres the
        // label on its ray.
        const double c = std::atan(fm.horizontalAdvance(text) / rt);
        p.setPen(MapQColor(clWhite));
        TextOutRotated(p, 360 - b, RoundInt(pr.Cx + std::cos(a * kDegToRad - c / 2) * rt),
                       RoundInt(pr.Cy + std::sin(a * kDegToRad - c / 2) * rt), text);
    }
    p.setPen(QPen(MapQColor(MapColors().Graticules), 0));
    const int q = RoundInt(pr.R / 6.0);
    // Rings lie a sixth of the radius apart: R 250 gives q 42 and five rings, as 6 * 42 is past
    // the rim. A q of 0 would never end the loop.
    for (int k = 1; q > 0 && k * q < pr.R; ++k)
        p.drawEllipse(QPoint(pr.Cx, pr.Cy), k * q, k * q);
}

void TAzimuthForm::DrawGraticule(QPainter& p)
{
    const TAzimuthalProjection& pr = Projection;
    p.setPen(QPen(MapQColor(MapColors().Graticules), 0));
    p.setBrush(Qt::NoBrush);
    auto trace = [&](auto pointAt, int from, int to) {
        TAzimuthOutline line(pr);
        for (int v = from; v <= to; ++v) {
            double lon = 0, lat = 0;
            pointAt(v, lon, lat);
            int x = 0, y = 0;
            const int b = RoundInt(pr.ProjectPoint(lon, lat, x, y));
            line.Append(b, x, y);
        }
        if (line.Points.size() > 1)
            p.drawPolyline(line.Points.data(), int(line.Points.size()));
    };
    for (int lat = -70; lat <= 70; lat += 20)
        trace([lat](int v, double& lon, double& la) { lon = v; la = lat; }, -180, 180);
    // Starts at -160 because -180 and 180 are the same meridian.
    for (int lon = -160; lon <= 180; lon += 20)
        trace([lon](int v, double& lo, double& la) { lo = lon; la = v; }, -90, 90);
}

TCallPath TAzimuthForm::BuildCallPath(const TCoordinate& from, const TCoordinate& to) const
{
    TCallPath path;
    const TAzimuthalProjection& pr = Projection;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    pr.ProjectPoint(from.Lon, from.Lat, x1, y1);
    pr.ProjectPoint(to.Lon, to.Lat, x2, y2);
    if (!path.Start(QPoint(x1, y1), QPoint(x2, y2), from, to))
        return path;
    // Great circles through the centre are straight on this projection, so one line is exact; any
    // other path is traced point by point.
    if (x1 == pr.Cx && y1 == pr.Cy) {
        // With the scale shown the ray runs on to the rim, whatever the distance, so its bearing
        // can be read there. 90 minus the azimuth turns a compass bearing into an angle from the
        // right: azimuth 0 points straight up.
        if (DrawAzimuthMenu->isChecked()) {
            path.PenWidth = 3;
            path.Lines.push_back({QPoint(x1, y1),
                                  QPoint(pr.Cx + int(std::trunc(std::cos((90 - path.Azimuth) * kDegToRad) * pr.R)),
                                         pr.Cy - int(std::trunc(std::sin((90 - path.Azimuth) * kDegToRad) * pr.R)))});
        } else {
            path.PenWidth = 1;
            path.Lines.push_back({QPoint(x1, y1), QPoint(x2, y2)});
        }
        return path;
    }
    TPixelList line;
    line.reserve(size_t(path.Distance / 100) + 2);
    line.emplace_back(x1, y1);
    // Clockwise angle from the top, 0 to 360. The second call passes the previous point's radius
    // for q, so the ratio can exceed 1 and is clamped, or acos would give NaN.
    auto rimAngle = [&](const QPoint& q, double m) {
        double a = std::acos(std::clamp((pr.Cy - q.y()) / m, -1.0, 1.0)) * kRadToDeg;
        if (q.x() < pr.Cx)
            a = 360 - a;
        return RoundInt(a);
    };
    // The walk counts its bearing the other way round from the azimuth.
    const TGreatCircleWalk walk(from.Lat, from.Lon, 360 - path.Azimuth);
    PathSteps().Walk(walk, path.Distance, [&](double lat, double lon) {
        QPoint q;
        pr.ProjectPoint(lon, lat, q.rx(), q.ry());
        const QPoint prev = line.back();
        // Near the centre a 100 km step is only a pixel or two at R 280, so a longer jump is taken
        // as crossing the rim.
        if (RoundInt(std::hypot(double(q.x() - prev.x()), double(q.y() - prev.y()))) > 20) {
            // Across the far side of the map: round the circle of the previous point.
            const double m = std::hypot(double(prev.x() - pr.Cx), double(prev.y() - pr.Cy));
            if (m > 0) {
                const int a1 = rimAngle(prev, m), a2 = rimAngle(q, m);
                int diff = a2 - a1;
                // Takes the shorter way round: from 350 to 10 the difference is -340, so it goes
                // up 20 steps, through 351 to 369. The loop stops one short of q, which is added
                // below.
                const bool up = (diff > 0 && diff <= 180) || diff < -180;
                const int steps = up ? ((a2 - a1) % 360 + 360) % 360 : ((a1 - a2) % 360 + 360) % 360;
                for (int i = 1; i < steps; ++i) {
                    const int a = up ? a1 + i : a1 - i;
                    line.push_back(pr.RimPoint(a, RoundInt(m)));
                }
            }
        }
        line.push_back(q);
    });
    if (line.back() != QPoint(x2, y2))
        line.emplace_back(x2, y2);
    path.Lines.push_back(std::move(line));
    return path;
}

// The values BuildCallPath's lines depend on. The check is among them because it changes the rays
// from the centre.
std::vector<double> TAzimuthForm::PathProjection() const
{
    const TAzimuthalProjection& p = Projection;
    return {double(p.Cx), double(p.Cy), double(p.R), p.CenterLat, p.CenterLon, DrawAzimuthMenu->isChecked() ? 1.0 : 0.0};
}
