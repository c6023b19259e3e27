/*
 * Draws a text as seven-segment digits and passes mouse input over it to callbacks. PaintLedDigits
 * walks the text, sizes each digit by FreqDigitWidths and has paintDigit fill its segments as
 * hexagons from segmentPath. TLedLabel holds the text and colours and paints through the same
 * function. Its press and wheel handlers report a plain x, so turning that into a digit is left to
 * whoever sets the callbacks.
 */
#include "LedLabel.h"
#include "FreqFormLayout.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

// Segments a b c d e f g of each digit, bit 0 = a.
const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// One segment as a hexagon between two points, `t` thick.
QPainterPath segmentPath(QPointF from, QPointF to, double t)
{
    QPainterPath p;
    // Both branches assume that `from` is left of or above `to`; the other way round the hexagon
    // would fold over itself.
    const bool horizontal = qAbs(from.y() - to.y()) < 0.5;
    const double h = t / 2;
    if (horizontal) {
        p.moveTo(from.x() + h, from.y());
        p.lineTo(from.x() + t, from.y() - h);
        p.lineTo(to.x() - t, to.y() - h);
        p.lineTo(to.x() - h, to.y());
        p.lineTo(to.x() - t, to.y() + h);
        p.lineTo(from.x() + t, from.y() + h);
    } else {
        p.moveTo(from.x(), from.y() + h);
        p.lineTo(from.x() + h, from.y() + t);
        p.lineTo(to.x() + h, to.y() - t);
        p.lineTo(to.x(), to.y() - h);
        p.lineTo(to.x() - h, to.y() - t);
        p.lineTo(from.x() - h, from.y() + t);
    }
    p.closeSubpath();
    return p;
}

void paintDigit(QPainter& painter, const QRectF& cell, int digit, const QColor& lit, const QColor& unlit,
                bool showUnlit)
{
    const double w = cell.width(), h = cell.height();
    const double t = qMax(1.0, qMin(w, h) * 0.12);
    const double left = cell.left() + w * 0.18, right = cell.right() - w * 0.18;
    const double top = cell.top() + t, bottom = cell.bottom() - t, middle = (top + bottom) / 2;
    // Entries follow the bit order of kSegments, a to g, because the loop below uses one index for
    // both.
    const QPointF pts[7][2] = {
        {{left, top}, {right, top}},        {{right, top}, {right, middle}},     {{right, middle}, {right, bottom}},
        {{left, bottom}, {right, bottom}},  {{left, middle}, {left, bottom}},    {{left, top}, {left, middle}},
        {{left, middle}, {right, middle}},
    };
    const uint8_t on = digit >= 0 && digit <= 9 ? kSegments[digit] : 0;
    for (int s = 0; s < 7; ++s) {
        const bool isOn = on & (1 << s);
        if (!isOn && !showUnlit)
            continue;
        painter.fillPath(segmentPath(pts[s][0], pts[s][1], t), isOn ? lit : unlit);
    }
}

}  // namespace

void PaintLedDigits(QPainter& painter, const QRect& rect, const QString& text, const QColor& lit,
                    const QColor& unlit, bool showUnlit)
{
    int digits = 0;
    for (QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    // FreqDigitAt sizes digits the same way, so a hit test with this width and digit count matches
    // the drawing.
    const TFreqDigitWidths w = FreqDigitWidths(rect.width(), digits);
    painter.setRenderHint(QPainter::Antialiasing, true);
    double x = rect.left();
    int index = 0;
    for (QChar c : text) {
        if (!c.isDigit()) {
            // A point sits on the border between two digits and takes no width; a space draws
            // nothing and takes none either.
            if (c == QLatin1Char('.')) {
                const double d = qMax(2.0, rect.height() * 0.08);
                painter.setBrush(lit);
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(QRectF(x - d / 2, rect.bottom() - d * 1.5, d, d));
            }
            continue;
        }
        const bool small = index >= digits - 3;
        const int cw = small ? w.Small : w.Large;
        // Small digits are 0.7 as high and share the bottom edge with the large ones.
        const double ch = small ? rect.height() * 0.7 : rect.height();
        paintDigit(painter, QRectF(x, rect.bottom() - ch, cw, ch), c.digitValue(), lit, unlit, showUnlit);
        x += cw;
        ++index;
    }
}

TLedLabel::TLedLabel(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves the background unpainted, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLedLabel::SetText(const QString& text)
{
    if (text == FText)
        return;
    FText = text;
    update();
}

int TLedLabel::DigitCount() const
{
    int n = 0;
    for (QChar c : FText)
        n += c.isDigit() ? 1 : 0;
    return n;
}

void TLedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackColor);
    PaintLedDigits(painter, rect().adjusted(0, 2, 0, -2), FText, VisibleColor, InvisibleColor, ShowInvisible);
}

void TLedLabel::mousePressEvent(QMouseEvent* event)
{
    // Without a callback the base class ignores the press, which lets it reach the parent widget.
    if (OnPress)
        OnPress(int(event->position().x()), event->button());
    else
        QWidget::mousePressEvent(event);
}

void TLedLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDoubleClick)
        OnDoubleClick();
    else
        QWidget::mouseDoubleClickEvent(event);
}

void TLedLabel::wheelEvent(QWheelEvent* event)
{
    if (!OnWheel)
        return QWidget::wheelEvent(event);
    OnWheel(int(event->position().x()), event->angleDelta().y());
    // Accepted, so the parent does not get the same wheel turn too.
    event->accept();
}
