/*
 * Draws the whole world as a rectangle twice as wide as high and shows it shifted by LeftSdvig and
 * TopSdvig. BuildWorldBitmap() sizes the bitmap from panel width and zoom, sets the projection,
 * then draws land, grid and night. A drag changes just the two shifts: PasteToCanvas() puts the
 * finished bitmap down again, side by side with itself where needed. SetProjection() keeps
 * Projection and the lookup tables in FEdges in step, and both BuildCallPath() and
 * PlanSelectedPaths() take their pixels from those tables.
 */
#include "MapForm.h"
#include "FlatPathPlan.h"
#include "WorldData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "controls/PanelZr.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {
QPointer<TMapForm> gMapForm;
}  // namespace

TMapForm* MapForm() { return gMapForm.data(); }

TMapForm::TMapForm(QWidget* owner, TZrIniFile* viewIni) : TVirtualMapForm(owner, QStringLiteral("MapForm"), viewIni, 5)
{
    setWindowTitle(QStringLiteral("World map"));
    resize(800, 440);
    gMapForm = this;
    // Creates FEdges, which the path methods dereference without a test, so it has to happen
    // before FinishCreate().
    SetProjection(TFlatProjection());
    FinishCreate();
}

TMapForm::~TMapForm()
{
    if (gMapForm == this)
        gMapForm = nullptr;
}

void TMapForm::ReadOwnSettings(const TZrIniFile& ini)
{
    // The two shifts count in opposite directions: LeftSdvig is the map column at the panel's left
    // edge, TopSdvig the panel row of the map's top edge.
    LeftSdvig = ini.ReadInteger(objectName(), QStringLiteral("LeftSdvig"), 0);
    TopSdvig = ini.ReadInteger(objectName(), QStringLiteral("TopSdvig"), 0);
}

void TMapForm::WriteOwnSettings(TZrIniFile& ini) const
{
    ini.WriteInteger(objectName(), QStringLiteral("LeftSdvig"), LeftSdvig);
    ini.WriteInteger(objectName(), QStringLiteral("TopSdvig"), TopSdvig);
}

bool TMapForm::Internal_LatLonToXY(double lat, double lon, int& x, int& y) const
{
    // The flat map has no far side, so a place has a pixel in each case and the answer is true.
    Projection.LatLonToXY(lon, lat, x, y);
    return true;
}

void TMapForm::PixelToLatLon(const QPoint& panelPos, double& lon, double& lat) const
{
    Projection.PixelToLatLon(panelPos.x(), panelPos.y(), LeftSdvig, TopSdvig, lon, lat);
}

QString TMapForm::ReadoutAt(const QPoint& panelPos) const
{
    // With Koef 0 the conversion would divide by 0, and its loops that fold the longitude would
    // not end on an infinite value.
    if (Projection.Koef == 0)
        return QString();
    double lon = 0, lat = 0;
    PixelToLatLon(panelPos, lon, lat);
    const TCoordinate home = MyData().HomeCoordinate;
    return MapReadoutText(GetAzimuth(home.Lat, home.Lon, lat, lon), GetDistanceKm(home.Lat, home.Lon, lat, lon), lon,
                          lat);
}

void TMapForm::NormalizeShift()
{
    const int w = WorldBitMap.width();
    // A width of 0 would keep the loops below running for ever. With w = 800 a shift of 1700 comes
    // down to 100.
    if (w > 0) {
        while (LeftSdvig > w)
            LeftSdvig -= w;
        while (LeftSdvig < -w)
            LeftSdvig += w;
    }
    const int half = PanelSize().height() / 2;
    // The map keeps touching the panel's middle row: with a panel 400 high and a map 600 high,
    // TopSdvig stays within -400..200.
    TopSdvig = std::clamp(TopSdvig, half - WorldBitMap.height(), half);
}

bool TMapForm::BuildWorldBitmap()
{
    const int panelW = PanelSize().width();
    int w = RoundInt(panelW * FZoom);
    // The base stays within the cap (as the platform's 21600 did): the zoom
    // is lowered to fit.
    if (w > kMaxMapBitmapSide) {
        SetZoom(std::max(1.0, double(kMaxMapBitmapSide) / std::max(1, panelW)));
        // The zoom has changed, so the width is worked out again. The minimum is still needed:
        // rounding, or a panel wider than the cap at zoom 1, could exceed it.
        w = std::min(RoundInt(panelW * FZoom), kMaxMapBitmapSide);
    }
    const int h = RoundInt(w / 2.0);
    // An image of the right size is used again. At least 1 by 1 is made, since a null image cannot
    // be filled or painted on.
    if (WorldBitMap.size() != QSize(w, h))
        WorldBitMap = QImage(QSize(w, h).expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (w <= kMinMapBitmapSide || h <= kMinMapBitmapSide) {
        WorldBitMap.fill(MapQColor(MapColors().OutmapColor));
        // Puts Projection back to its default, so that no place is converted with the values of an
        // earlier, larger bitmap.
        SetProjection(TFlatProjection());
        return false;
    }
    SetProjection(TFlatProjection::ForWidth(w));
    MinutsPerPixel = Projection.MinutsPerPixel;
    WorldBitMap.fill(MapQColor(MapColors().Water));
    QPainter p(&WorldBitMap);
    DrawCoastlines(p);
    p.setPen(QPen(MapQColor(MapColors().Graticules), 0));
    for (int lat : {-45, 0, 45}) {
        int x = 0, y = 0;
        Projection.LatLonToXY(0, lat, x, y);
        p.drawLine(0, y, w, y);
    }
    p.drawLine(0, 0, 0, h);
    for (int lon = -135; lon <= 135; lon += 45) {
        int x = 0, y = 0;
        Projection.LatLonToXY(lon, 0, x, y);
        p.drawLine(x, 0, x, h);
    }
    if (DrawShadowMenu->isChecked()) {
        ComputeSun();
        Projection.LatLonToXY(Sun_Lon, Sun_Lat, X_Sun, Y_Sun);
        DrawSunStar(p);
        // The star is drawn before this, as p takes no more drawing once ended.
        p.end();
        for (const auto& [distance, amount] : {std::pair{10000.0, 48}, std::pair{11500.0, 64}}) {
            const TPixelList outline = NightOutline(distance);
            // The sun's own pixel tells the sides apart: when it lies inside the outline, day is
            // inside and night outside.
            ShadeNight(outline, PointInPolygon(outline, int(outline.size()) - 1, QPoint(X_Sun, Y_Sun)), amount);
        }
    }
    // The limits of both shifts depend on the bitmap's size, which may just have changed.
    NormalizeShift();
    return true;
}

void TMapForm::DrawCoastlines(QPainter& p)
{
    const int w = Projection.W, h = Projection.H, mpp = MinutsPerPixel;
    p.setPen(QPen(MapQColor(MapColors().Border), 0));
    p.setBrush(MapQColor(MapColors().Land));
    TPixelList list;
    for (const TPolygonPoints& polygon : WorldPolygons()) {
        const TMeridianCrossings crossings = CountMeridianCrossings(polygon);
        // Crossing the date line and coming back (Eurasia): longitudes go on
        // past ±180° and the shape is drawn at its place and one map width aside.
        const bool unwrap = crossings.Count > 0 && crossings.Net == 0;
        const TPolygonPoints& source = polygon;
        const TPolygonPoints unwrapped = unwrap ? UnwrapLongitudes(polygon) : TPolygonPoints();
        const TPolygonPoints& points = unwrap ? unwrapped : source;
        list.clear();
        TUsedPoints used(mpp);
        for (const QPoint& pt : points) {
            if (!used.Use(pt))
                continue;
            QPoint q;
            if (unwrap) {
                q = Projection.MinutesToXYUnclamped(pt.y(), pt.x());
                // The unclamped conversion lets x run past the sides on purpose, for the copies
                // below; y still has to stay on the map.
                q.setY(std::clamp(q.y(), 0, h));
            } else {
                Projection.MinutesToXY(pt.y(), pt.x(), q.rx(), q.ry());
                // A jump of a third of the width marks the step over the date line. The corner
                // points run from column 0 to column w, which suits an outline that leaves on the
                // left and returns on the right.
                if (!list.empty() && std::abs(q.x() - list.back().x()) >= w / 3) {
                    // Around a pole: closed along the bottom of the map.
                    list.emplace_back(0, q.y());
                    list.emplace_back(0, h);
                    list.emplace_back(w, h);
                    list.emplace_back(w, q.y());
                }
            }
            list.push_back(q);
        }
        // Without its last point a list of 3 would leave 2 points, which enclose nothing.
        if (list.size() <= 3)
            continue;
        const int n = int(list.size()) - 1;  // without its last point
        p.drawPolygon(list.data(), n);
        if (unwrap) {
            const auto [minIt, maxIt] =
                std::minmax_element(list.begin(), list.end(), [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); });
            // With w = 800, longitude 190 lies at column 822; the copy drawn 800 further left puts
            // it at 22, the column of -170. The second translate undoes the first.
            if (maxIt->x() > w) {
                p.translate(-w, 0);
                p.drawPolygon(list.data(), n);
                p.translate(w, 0);
            }
            if (minIt->x() < 0) {
                p.translate(w, 0);
                p.drawPolygon(list.data(), n);
                p.translate(-w, 0);
            }
        }
    }
}

TPixelList TMapForm::NightOutline(double distanceKm) const
{
    const int w = Projection.W, h = Projection.H;
    const int halfW = RoundInt(w / 2.0), halfH = RoundInt(h / 2.0);
    TPixelList list;
    // A step of half the width or more means that the circle ran off one side and came back on the
    // other. With a map of 800 by 400, going from (795, 300) to (4, 302) adds (800, 302), (800,
    // 400), (0, 400) and (0, 302) before the new point, so the outline follows the bottom edge and
    // not a line across the map.
    auto edgeAppend = [&](const QPoint& q) {
        const QPoint last = list.back();
        if (std::abs(q.x() - last.x()) >= halfW) {
            const int e = q.y() > halfH ? h : 0;
            if (q.x() < last.x())
                list.insert(list.end(), {QPoint(w, q.y()), QPoint(w, e), QPoint(0, e), QPoint(0, q.y())});
            else
                list.insert(list.end(), {QPoint(0, q.y()), QPoint(0, e), QPoint(w, e), QPoint(w, q.y())});
        }
        list.push_back(q);
    };
    for (int i = 1; i <= 360; ++i) {
        double lat = 0, lon = 0;
        GetPointAtDistance(lat, lon, Sun_Lat, Sun_Lon, 360 - i, distanceKm);
        QPoint q;
        Projection.LatLonToXY(lon, lat, q.rx(), q.ry());
        if (list.empty())
            list.push_back(q);
        else if (q != list.back())
            edgeAppend(q);
    }
    if (!list.empty())
        edgeAppend(list.front());
    return list;
}

std::vector<QPoint> TMapForm::PasteOffsets() const
{
    std::vector<QPoint> offsets;
    const int w = WorldBitMap.width(), panelW = PanelSize().width();
    // Three copies are enough while LeftSdvig lies within one width of 0 and the map is at least
    // as wide as the panel. With both 800 wide and a shift of 100, copy 0 starts at column -100
    // and copy 1 at 700; copy -1 ends left of the panel and is left out.
    for (int k = -1; k <= 1; ++k) {
        const int x0 = k * w - LeftSdvig;  // the panel column of the map's column 0
        if (x0 < panelW && x0 + w > 0)
            offsets.emplace_back(-x0, -TopSdvig);
    }
    // Callers may take front() without a test, so copy 0 stands in when none is in sight.
    if (offsets.empty())
        offsets.emplace_back(LeftSdvig, -TopSdvig);
    return offsets;
}

void TMapForm::PasteToCanvas(QImage& target) const
{
    QPainter p(&target);
    // An offset leads from panel to bitmap; its negative is where the bitmap's corner goes on the
    // panel.
    for (const QPoint& offset : PasteOffsets())
        p.drawImage(-offset, WorldBitMap);
}

void TMapForm::PanelMouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    FDragStart = e->position().toPoint();
    FDragLeft = LeftSdvig;
    FDragTop = TopSdvig;
}

bool TMapForm::PanelMouseMove(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return false;
    const QPoint pos = e->position().toPoint();
    // Both shifts are worked out from the values at the press, so the folding in NormalizeShift()
    // during a drag does not add up or make the map jump.
    LeftSdvig = FDragLeft + FDragStart.x() - pos.x();
    TopSdvig = FDragTop + pos.y() - FDragStart.y();
    NormalizeShift();
    // The bitmap itself is unchanged, so a repaint is enough and nothing is rendered again.
    FormPanel->update();
    return true;
}

void TMapForm::SetProjection(const TFlatProjection& projection)
{
    const TFlatProjection& p = projection;
    // Building the tables tests 10800 minutes of latitude and 21600 of longitude, so it is done
    // just when one of the four values they depend on has changed.
    if (!FEdges || FEdges->Projection().W != p.W || FEdges->Projection().H != p.H ||
        FEdges->Projection().Shift != p.Shift || FEdges->Projection().Koef != p.Koef)
        FEdges = std::make_unique<TFlatPixelEdges>(p);
    Projection = projection;
}

// Taken from the panel and not from the bitmap, so it does not grow with the zoom: a panel of 900
// gives 300.
int TMapForm::SplitWidth() const { return std::max(1, PanelSize().width() / 3); }

TCallPath TMapForm::BuildCallPath(const TCoordinate& from, const TCoordinate& to) const
{
    TCallPath path;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Projection.LatLonToXY(from.Lon, from.Lat, x1, y1);
    Projection.LatLonToXY(to.Lon, to.Lat, x2, y2);
    if (!path.Start(QPoint(x1, y1), QPoint(x2, y2), from, to))
        return path;
    const size_t points = size_t(path.Distance / 100) + 2;
    TPixelList line;
    line.reserve(points);
    const TGreatCircleWalk walk(from.Lat, from.Lon, 360 - path.Azimuth);
    const TFlatPixelWalk pixels(walk, *FEdges);
    WalkFlatPath(
        QPoint(x1, y1), QPoint(x2, y2), path.Distance, SplitWidth(),
        [&](size_t, double sinArc, double cosArc) { return pixels.PointAtArc(sinArc, cosArc); },
        [&](const QPoint& q, bool newLine) {
            // A break closes the current line and starts another. The test for an empty line keeps
            // a break at the very first point from storing a line without points.
            if (newLine && !line.empty()) {
                path.Lines.push_back(std::move(line));
                // A moved-from vector has no promised contents, so a fresh one takes its place.
                line = TPixelList();
                line.reserve(points);
                path.RedPen = true;
            }
            line.push_back(q);
        });
    path.Lines.push_back(std::move(line));
    return path;
}

bool TMapForm::PlanSelectedPaths(const std::vector<std::pair<TCoordinate, TCoordinate>>& paths, int threads,
                                 TPathPlan& plan) const
{
    return PlanFlatPaths(*FEdges, SplitWidth(), paths, threads, plan);
}

std::vector<double> TMapForm::PathProjection() const
{
    const TFlatProjection& p = Projection;
    // The panel width belongs here because SplitWidth() depends on it: the same projection on
    // another panel can break its lines elsewhere.
    return {double(p.W), double(p.H), double(p.Shift), double(p.Koef), double(PanelSize().width())};
}
