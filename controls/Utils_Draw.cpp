/*
 * Draws marker arrows, translucent fills and rotated text on a painter the caller owns, putting
 * back the state each routine changes. The arrow routines pass an outline to one shared fill, and
 * the polygon fill sets a clip and then hands over to the rectangle fill for the blending.
 */
#include "Utils_Draw.h"
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

namespace {
void FillArrow(QPainter& canvas, const QList<QPoint>& points, const QColor& color)
{
    const QPen pen = canvas.pen();
    const QBrush brush = canvas.brush();
    const bool aa = canvas.testRenderHint(QPainter::Antialiasing);
    // Without antialiasing the integer outline gets hard edges; pen and brush share the colour, so
    // border and inside look alike.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(color);
    canvas.setBrush(color);
    canvas.drawPolygon(QPolygon(points));
    canvas.setRenderHint(QPainter::Antialiasing, aa);
    canvas.setPen(pen);
    canvas.setBrush(brush);
}
} // namespace

QList<QPoint> ArrowRightPoints(int X, int Y)
{
    return {{X, Y}, {X - 5, Y - 5}, {X - 5, Y - 2}, {X - 10, Y - 2}, {X - 10, Y + 2}, {X - 5, Y + 2}, {X - 5, Y + 5}};
}

QList<QPoint> ArrowUpPoints(int X, int Y)
{
    return {{X, Y}, {X - 5, Y + 5}, {X - 2, Y + 5}, {X - 2, Y + 10}, {X + 2, Y + 10}, {X + 2, Y + 5}, {X + 5, Y + 5}};
}

void DrawArrowRight(QPainter& canvas, int X, int Y, const QColor& color)
{
    FillArrow(canvas, ArrowRightPoints(X, Y), color);
}

void DrawArrowUp(QPainter& canvas, int X, int Y, const QColor& color)
{
    FillArrow(canvas, ArrowUpPoints(X, Y), color);
}

void FillRectAlpha(QPainter& dc, QRect rect, const QColor& color, int alpha)
{
    rect = rect.normalized();
    // Only bounds the rectangle; the painter's own clip still cuts a non-rectangular shape
    // exactly.
    if (dc.hasClipping())
        rect = rect.intersected(dc.clipBoundingRect().toAlignedRect());
    if (rect.isEmpty())
        return;
    QColor c = color;
    // Replaces any alpha the colour already carried instead of multiplying with it.
    c.setAlpha(qBound(0, alpha, 255));
    const QPainter::CompositionMode mode = dc.compositionMode();
    dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc.fillRect(rect, c);
    dc.setCompositionMode(mode);
}

void PaintInClipBox(QPainter& dc, const QList<QPoint>& points, int lastIndex, int alpha, const QColor& color)
{
    // lastIndex is inclusive and is limited to the list; fewer than three points enclose no area.
    const int n = qBound(0, lastIndex + 1, int(points.size()));
    if (n < 3)
        return;
    const QPolygon polygon(points.mid(0, n));
    dc.save();
    // Intersecting keeps the fill inside a clip the caller has already set.
    dc.setClipRegion(QRegion(polygon, Qt::OddEvenFill), dc.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    FillRectAlpha(dc, dc.clipBoundingRect().toAlignedRect(), color, alpha);
    dc.restore();
}

void TextOutRotated(QPainter& canvas, double angle, int X, int Y, const QString& text)
{
    canvas.save();
    canvas.translate(X, Y);
    canvas.rotate(-angle); // the platform turns counter-clockwise on the screen
    // drawText places the baseline, so moving down by the ascent puts the text's top at the
    // origin, which is also the pivot.
    canvas.drawText(0, QFontMetrics(canvas.font()).ascent(), text);
    canvas.restore();
}
