#pragma once
#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// Frequency-marker arrows of the band maps: 10 pixels long and 10 high, the
// tip at (X, Y). The painter's pen and brush are restored afterwards.
void DrawArrowRight(QPainter& canvas, int X, int Y, const QColor& color);
void DrawArrowUp(QPainter& canvas, int X, int Y, const QColor& color);
// The arrow outlines, as the routines above fill them.
QList<QPoint> ArrowRightPoints(int X, int Y);
QList<QPoint> ArrowUpPoints(int X, int Y);

// Blends `color` at opacity `alpha` (0..255) over the rectangle, within the
// painter's clip; a reversed rectangle is normalised first.
void FillRectAlpha(QPainter& dc, QRect rect, const QColor& color, int alpha);
// Fills the polygon points[0..lastIndex] (alternate fill rule) with `color`
// blended over what is drawn at opacity `alpha`.
void PaintInClipBox(QPainter& dc, const QList<QPoint>& points, int lastIndex, int alpha, const QColor& color);

// Writes `text` with its top-left corner at (X, Y), turned counter-clockwise
// on the screen by `angle` degrees.
void TextOutRotated(QPainter& canvas, double angle, int X, int Y, const QString& text);
