// Writes the coastlines the maps draw: World.dat (records of polygon
// number, latitude and longitude in arc-minutes) and Maps/GreenMap.png, the
// worked-locator map's default picture (equirectangular, 180°W to 180°E
// left to right, 90°N to 90°S top to bottom), from the Micro World Data
// Bank II files PCOAST.PNT (continents) and PISLAND.PNT (islands).
// Usage: kavro_make_world_data <folder of the .PNT files> <program folder>
#include "maps/WorldShapes.h"
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cstdio>

namespace {
constexpr int kMapWidth = 2160;  // 10 arc-minutes per pixel
constexpr int kMapHeight = 1080;
constexpr int kWorldMinutes = 21600;

bool ReadFile(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kavro_make_world_data: cannot read %s\n", qPrintable(path));
        return false;
    }
    bytes = f.readAll();
    return true;
}

// A .PNT file: records of three little-endian 16-bit values (code,
// latitude, longitude); a code above 5 starts a polygon.
void AppendPntPolygons(const QByteArray& bytes, TPolygonsArray& polygons)
{
    for (qsizetype i = 0; i + 6 <= bytes.size(); i += 6) {
        auto value = [&](int at) {
            return int(int16_t(uint16_t(uint8_t(bytes[i + at])) | uint16_t(uint8_t(bytes[i + at + 1])) << 8));
        };
        const int code = int(uint16_t(value(0)));
        if (code > 5 || polygons.empty())
            polygons.emplace_back();
        polygons.back().emplace_back(value(4), value(2));
    }
}

QPointF ToPixel(const QPoint& p)
{
    return QPointF((p.x() + 10800) * double(kMapWidth) / kWorldMinutes, (5400 - p.y()) * double(kMapHeight) / 10800);
}

void RenderGreenMap(const TPolygonsArray& polygons, QImage& image)
{
    image.fill(QColor(168, 200, 232));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 100, 40), 0.6));
    painter.setBrush(QColor(96, 170, 80));
    for (const TPolygonPoints& polygon : polygons) {
        const TMeridianCrossings c = CountMeridianCrossings(polygon);
        TPolygonPoints points = UnwrapLongitudes(polygon);
        if (c.Net != 0 && !points.empty()) {
            // Around a pole: closed along the pole's edge of the map.
            long sum = 0;
            for (const QPoint& p : points)
                sum += p.y();
            const int pole = sum < 0 ? -5400 : 5400;
            points.emplace_back(points.back().x(), pole);
            points.emplace_back(points.front().x(), pole);
        }
        QPolygonF shape;
        shape.reserve(qsizetype(points.size()));
        for (const QPoint& p : points)
            shape << ToPixel(p);
        for (int shift : {-kMapWidth, 0, kMapWidth})
            painter.drawPolygon(shape.translated(shift, 0));
    }
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavro_make_world_data <PNT folder> <program folder>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    TPolygonsArray polygons;
    for (const char* name : {"PCOAST.PNT", "PISLAND.PNT"}) {
        QByteArray bytes;
        if (!ReadFile(source + u'/' + QLatin1String(name), bytes))
            return 1;
        AppendPntPolygons(bytes, polygons);
    }
    QDir().mkpath(target + QStringLiteral("/Maps"));
    QFile world(target + QStringLiteral("/World.dat"));
    if (!world.open(QIODevice::WriteOnly | QIODevice::Truncate) || world.write(WorldDataBytes(polygons)) < 0) {
        std::fprintf(stderr, "kavro_make_world_data: cannot write %s\n", qPrintable(world.fileName()));
        return 1;
    }
    world.close();
    QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
    RenderGreenMap(polygons, image);
    const QString png = target + QStringLiteral("/Maps/GreenMap.png");
    if (!image.save(png, "PNG")) {
        std::fprintf(stderr, "kavro_make_world_data: cannot write %s\n", qPrintable(png));
        return 1;
    }
    return 0;
}
