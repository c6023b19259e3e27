#pragma once
// The coastline polygons of World.dat as values: the file's records read
// into polygons, and the longitude arithmetic of a polygon that crosses
// the ±180° meridian. Pure functions without Qt widgets, shared by the map
// windows and the build's World.dat generator.
#include <QByteArray>
#include <QPoint>
#include <vector>

// Points of one polygon: X = longitude, Y = latitude, in arc-minutes.
using TPolygonPoints = std::vector<QPoint>;
using TPolygonsArray = std::vector<TPolygonPoints>;

// World.dat: 6-byte little-endian records (polygon number, latitude,
// longitude); a change of the number starts a polygon. Records before the
// first change that carry another number than 1 give an empty first
// polygon; bytes after the last whole record are ignored.
TPolygonsArray ParseWorldData(const QByteArray& bytes);
// The records of the polygons, numbered 1, 2, ... in order.
QByteArray WorldDataBytes(const TPolygonsArray& polygons);

// How often the outline crosses the ±180° meridian (a step of more than
// half the world in longitude), and the net count (east to west minus west
// to east): a polygon around a pole crosses once more one way than the other.
struct TMeridianCrossings {
    int Count = 0;
    int Net = 0;
};
TMeridianCrossings CountMeridianCrossings(const TPolygonPoints& points);
// The longitudes continued past ±180° at each crossing, so the outline has
// no jump (a polygon that crosses and comes back: Eurasia, islands on the
// date line). An outline that winds round the world more than eight times
// comes back unchanged.
TPolygonPoints UnwrapLongitudes(const TPolygonPoints& points);
