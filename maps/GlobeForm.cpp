/*
 * Draws the Earth as a disc seen from outside and answers where places and call paths fall on it.
 * BuildWorldBitmap() stores centre, radius, tilt and turn in Projection before it draws; the
 * conversions, the readout and BuildCallPath() read that same Projection, so they agree with the
 * picture last rendered and not with angles changed since. Dragging, or a new DX target while
 * autorotation is on, changes Gradient_Alfa and Gradient_Beta and then calls RenderBase(). Land
 * outlines and night circles both go through VisibleOutline(), which replaces hidden stretches by
 * arcs along the rim.
 */
#include "GlobeForm.h"
#include "WorldData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/PanelZr.h"
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {
// A QPointer turns null by itself when the form is destroyed, so callers of GlobeForm() have to
// expect null.
QPointer<TGlobeForm> gGlobeForm;
}  // namespace

TGlobeForm* GlobeForm() { return gGlobeForm.data(); }

TGlobeForm::TGlobeForm(QWidget* owner, TZrIniFile* viewIni)
    : TVirtualMapForm(owner, QStringLiteral("GlobeForm"), viewIni, 3)
{
    ShowCallsMenu->setObjectName(QStringLiteral("ShowcallsMenu"));
    AutoRotateMenu = new TMapCheckAction(QStringLiteral("AutoRotateMenu"), QStringLiteral("Autorotate"), this);
    MainPopupMenu->addAction(AutoRotateMenu);
    resize(560, 600);
    gGlobeForm = this;
    // Runs last: AutoRotateMenu exists by now, and virtual calls reach this class's overrides,
    // which they would not from the base constructor.
    FinishCreate();
}

TGlobeForm::~TGlobeForm()
{
    // A newer form may have taken the global pointer over, so a form clears it only while it still
    // names that form.
    if (gGlobeForm == this)
        gGlobeForm = nullptr;
}

QStringList TGlobeForm::KeptProperties() const
{
    return TVirtualMapForm::KeptProperties() << QStringLiteral("AutoRotateMenu.Checked");
}

void TGlobeForm::ReadOwnSettings(const TZrIniFile& ini)
{
    // Stored numbers are forced into the ranges DragBy() keeps: a stored tilt of 120 is read as
    // 90.
    Gradient_Alfa = std::clamp(ini.ReadInteger(objectName(), QStringLiteral("Gradient_Alfa"), 0), -90, 90);
    Gradient_Beta = std::clamp(ini.ReadInteger(objectName(), QStringLiteral("Gradient_Beta"), 0), 0, 360);
}

void TGlobeForm::WriteOwnSettings(TZrIniFile& ini) const
{
    ini.WriteInteger(objectName(), QStringLiteral("Gradient_Alfa"), Gradient_Alfa);
    ini.WriteInteger(objectName(), QStringLiteral("Gradient_Beta"), Gradient_Beta);
}

bool TGlobeForm::Internal_LatLonToXY(double lat, double lon, int& x, int& y) const
{
    // The arguments change places here, as the projection takes the longitude first. False means
    // the far side of the globe; x and y are filled in even then.
    return Projection.ProjectPoint(lon, lat, x, y);
}

bool TGlobeForm::PixelToLatLon(const QPoint& panelPos, double& lon, double& lat) const
{
    // The offset leads from a panel pixel to a bitmap pixel, which is what the projection works
    // in. PasteOffsets() must hold at least one entry for front().
    const QPoint offset = PasteOffsets().front();
    return Projection.PixelToLatLon(panelPos.x() + offset.x(), panelPos.y() + offset.y(), lon, lat);
}

QString TGlobeForm::ReadoutAt(const QPoint& panelPos) const
{
    double lon = 0, lat = 0;
    if (!PixelToLatLon(panelPos, lon, lat))
        return QString();
    const TCoordinate home = MyData().HomeCoordinate;
    return MapReadoutText(GetAzimuth(home.Lat, home.Lon, lat, lon), GetDistanceKm(home.Lat, home.Lon, lat, lon), lon,
                          lat);
}

void TGlobeForm::DXTargetChanged(double lat, double lon)
{
    if (!isVisible())
        return;
    if (AutoRotateMenu->isChecked()) {
        // The target's meridian becomes the middle of the disc and the tilt stays. West longitudes
        // move up by 360 to stay within 0..360: -75.4 rounds to -75 and gives 285.
        Gradient_Beta = RoundInt(lon) + (lon < 0 ? 360 : 0);
        if (RenderBase())
            FormPanel->update();
        return;
    }
    TVirtualMapForm::DXTargetChanged(lat, lon);
}

// Projects the places in order and keeps the visible ones. When the line comes back after a hidden
// stretch, the points on both sides of the gap are moved out to the rim and joined by an arc. The
// list is empty when no place is visible.
TPixelList TGlobeForm::VisibleOutline(const std::vector<TCoordinate>& places) const
{
    TPixelList list;
    bool hidden = false;
    for (const TCoordinate& c : places) {
        QPoint q;
        if (!Projection.ProjectPoint(c.Lon, c.Lat, q.rx(), q.ry())) {
            hidden = true;
            continue;
        }
        if (!list.empty() && q == list.back())
            continue;
        if (hidden && !list.empty()) {
            const QPoint from = Projection.PushToRim(list.back());
            list.back() = from;
            q = Projection.PushToRim(q);
            Projection.AddRimArc(list, from, q);
        }
        hidden = false;
        list.push_back(q);
    }
    if (list.size() >= 2) {
        const QPoint first = list.front(), last = list.back();
        const int third = Projection.R / 3;
        // A closing arc is needed when the line ends hidden, or when its ends lie more than a
        // third of the radius apart on one axis, as they can when it began hidden. With R = 300,
        // ends 120 pixels apart get an arc; ends 40 apart are left to the polygon's own closing
        // line.
        if (hidden || std::abs(last.x() - first.x()) > third || std::abs(last.y() - first.y()) > third) {
            const QPoint from = Projection.PushToRim(last);
            list.back() = from;
            list.front() = Projection.PushToRim(first);
            Projection.AddRimArc(list, from, list.front());
        }
    }
    return list;
}

bool TGlobeForm::BuildWorldBitmap()
{
    if (!PrepareBitmap())
        return false;
    const int w = WorldBitMap.width(), h = WorldBitMap.height();
    TGlobeProjection& pr = Projection;
    pr.Cx = w / 2;
    pr.Cy = h / 2;
    // The disc fills the shorter side: a bitmap of 600 by 560 gives R = 280. Projection has to be
    // complete before the first VisibleOutline() or ProjectPoint() below.
    pr.R = h < w ? pr.Cy : pr.Cx;
    pr.Alfa = Gradient_Alfa;
    pr.Beta = Gradient_Beta;
    // The disc's width is set against the 21600 minutes of a full turn: R = 280 gives 21600 / 560,
    // rounded to 39.
    MinutsPerPixel = std::max(1, RoundInt(21600.0 / (2 * pr.R)));
    QPainter p(&WorldBitMap);
    p.setPen(MapQColor(MapColors().Water));
    p.setBrush(MapQColor(MapColors().Water));
    p.drawEllipse(QPoint(pr.Cx, pr.Cy), pr.R, pr.R);
    p.setPen(QPen(MapQColor(MapColors().Border), 0));
    p.setBrush(MapQColor(MapColors().Land));
    std::vector<TCoordinate> places;
    for (const TPolygonPoints& polygon : WorldPolygons()) {
        places.clear();
        TUsedPoints used(MinutsPerPixel);
        for (const QPoint& pt : polygon) {
            if (!used.Use(pt))
                continue;
            // Polygon points hold minutes, with the longitude in x and the latitude in y;
            // TCoordinate takes degrees, latitude first.
            places.push_back(TCoordinate{pt.y() / 60.0, pt.x() / 60.0});
        }
        const TPixelList list = VisibleOutline(places);
        // drawPolygon() joins its last point to the first by itself, so the list goes in without
        // its final point.
        if (list.size() >= 2)
            p.drawPolygon(list.data(), int(list.size()) - 1);
    }
    p.setPen(QPen(MapQColor(MapColors().Graticules), 0));
    p.setBrush(Qt::NoBrush);
    auto trace = [&](auto placeAt) {
        QPoint last;
        bool first = true;
        for (int v = 0; v <= 360; ++v) {
            double lon = 0, lat = 0;
            placeAt(v, lon, lat);
            QPoint q;
            const bool visible = pr.ProjectPoint(lon, lat, q.rx(), q.ry());
            // Hidden points update last too, since ProjectPoint() fills them in. A line that
            // reappears therefore starts from its neighbour one degree back, just behind the rim,
            // and not from where it vanished.
            if (visible && !first)
                p.drawLine(last, q);
            last = q;
            first = false;
        }
    };
    for (int lat = -80; lat <= 80; lat += 10)
        trace([lat](int v, double& lon, double& la) { lon = v; la = lat; });
    for (int lon = 0; lon <= 170; lon += 10)
        trace([lon](int v, double& lo, double& la) {
            // Latitude values 0..360 run over both poles: the meridian and
            // the one opposite as one great circle.
            lo = lon;
            la = v;
        });
    if (DrawShadowMenu->isChecked()) {
        ComputeSun();
        Sun_Visible = pr.ProjectPoint(Sun_Lon, Sun_Lat, X_Sun, Y_Sun);
        if (Sun_Visible)
            DrawSunStar(p);
        // Nothing can be drawn through p from here on; the sun and the grid are finished before
        // the shading starts.
        p.end();
        // 10000 km is about a quarter of the way round the Earth, where day ends; 11500 km lies
        // further into the night.
        for (const auto& [distance, amount] : {std::pair{10000.0, 48}, std::pair{11500.0, 64}}) {
            std::vector<TCoordinate> circle;
            for (int i = 1; i <= 360; ++i) {
                TCoordinate c;
                // GetPointAtDistance() counts its angle against the clock, so 360 - i walks the
                // bearings i = 1..360 clockwise.
                GetPointAtDistance(c.Lat, c.Lon, Sun_Lat, Sun_Lon, 360 - i, distance);
                circle.push_back(c);
            }
            const TPixelList outline = VisibleOutline(circle);
            // A point 0.8 R towards the sun (away from it when it is hidden).
            const int r = RoundInt(0.8 * pr.R);
            QPoint ref;
            // With the sun straight above or below the centre the slope would divide by 0, so the
            // rows decide.
            if (X_Sun == pr.Cx) {
                const bool above = Sun_Visible ? Y_Sun < pr.Cy : Y_Sun >= pr.Cy;
                ref = QPoint(pr.Cx, pr.Cy + (above ? -r : r));
            } else {
                const double t = std::atan(std::fabs(double(Y_Sun - pr.Cy)) / std::fabs(double(X_Sun - pr.Cx)));
                int sx = X_Sun > pr.Cx ? 1 : -1, sy = Y_Sun > pr.Cy ? 1 : (Y_Sun < pr.Cy ? -1 : 0);
                // A hidden sun projects opposite to the middle of the night, so both signs turn
                // round. With R = 280, a visible sun level with the centre on its right gives a
                // point 224 pixels to the right; a hidden one at the same pixel gives 224 to the
                // left.
                if (!Sun_Visible) {
                    sx = -sx;
                    sy = -sy;
                }
                ref = QPoint(pr.Cx + sx * RoundInt(r * std::cos(t)), pr.Cy + sy * RoundInt(r * std::sin(t)));
            }
            const bool inside = PointInPolygon(outline, int(outline.size()) - 1, ref);
            // Sun visible: the reference side is day; hidden: it is night.
            const bool outsideWhite = Sun_Visible ? inside : !inside;
            ShadeNight(outline, outsideWhite, amount);
        }
    }
    return true;
}

TCallPath TGlobeForm::BuildCallPath(const TCoordinate& from, const TCoordinate& to) const
{
    TCallPath path;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool homeVisible = Projection.ProjectPoint(from.Lon, from.Lat, x1, y1);
    const bool endVisible = Projection.ProjectPoint(to.Lon, to.Lat, x2, y2);
    if (!path.Start(QPoint(x1, y1), QPoint(x2, y2), from, to))
        return path;
    // Start() has just set this to true, so the globe's own answer must be written after it.
    path.EndVisible = endVisible;
    TPixelList line;
    line.reserve(size_t(path.Distance / 100) + 2);
    if (homeVisible)
        line.emplace_back(x1, y1);
    const TGreatCircleWalk walk(from.Lat, from.Lon, 360 - path.Azimuth);
    // Half of a great circle lies on the near side and a path is no longer than half of one, so it
    // cannot vanish and come back: the visible points form one unbroken line.
    PathSteps().Walk(walk, path.Distance, [&](double lat, double lon) {
        QPoint q;
        if (Projection.ProjectPoint(lon, lat, q.rx(), q.ry()))
            line.push_back(q);
    });
    if (endVisible)
        line.emplace_back(x2, y2);
    path.Lines.push_back(std::move(line));
    return path;
}

bool TGlobeForm::DragBy(int dx, int dy)
{
    // Truncating halves: 10 pixels up tilt by 5°, 3 to the left turn by 1°.
    Gradient_Alfa = std::clamp(Gradient_Alfa + (-dy) / 2, -90, 90);
    Gradient_Beta += (-dx) / 2;
    // From a turn within 0..360 one correction is enough for steps of up to 720 pixels, which are
    // 360 degrees. 360 itself is kept.
    if (Gradient_Beta > 360)
        Gradient_Beta -= 360;
    if (Gradient_Beta < 0)
        Gradient_Beta += 360;
    return RenderBase();
}

void TGlobeForm::PanelMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    FDragging = true;
    FLast = e->position().toPoint();
}

void TGlobeForm::PanelMouseUp(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        FDragging = false;
}

bool TGlobeForm::PanelMouseMove(QMouseEvent* e)
{
    if (!FDragging)
        return false;
    const QPoint pos = e->position().toPoint();
    const int dx = pos.x() - FLast.x(), dy = pos.y() - FLast.y();
    // Moves on with the mouse, so DragBy() gets the step since the previous event, not since the
    // button went down.
    FLast = pos;
    if (DragBy(dx, dy))
        FormPanel->repaint();
    return true;
}

std::vector<double> TGlobeForm::PathProjection() const
{
    const TGlobeProjection& p = Projection;
    // The five values ProjectPoint() reads: equal lists put a place on the same pixel.
    return {double(p.Cx), double(p.Cy), double(p.R), double(p.Alfa), double(p.Beta)};
}
