/*
 * Draws a compass scale that slides past a fixed centre at two pixels per degree, with a heading
 * box and a course pointer as options. The setters store a value and ask for a repaint only when
 * it changed; paintEvent then has draw() work out the picture from the fields. DisplayedHeading
 * picks the angle for the centre, ScaleLabels places the labels around it, and draw() adds ticks,
 * box and pointer.
 */
#include "CompassDial.h"
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// Brings an angle into 0..360, both ends allowed: 725 gives 5, -10 gives 350, and 360 stays 360.
// Infinity must be caught first, as subtracting 360 from it would never end the loop.
double NormalizeAngle360(double v)
{
    if (!std::isfinite(v))
        return 0;
    while (v < 0)
        v += 360;
    while (v > 360)
        v -= 360;
    return v;
}

ThhAvComp::ThhAvComp(QWidget* parent) : QWidget(parent)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(12);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    resize(260, 73);
}

void ThhAvComp::changed()
{
    // update() only queues the paint, so Qt can merge several setter calls in a row into one.
    update();
}

void ThhAvComp::SetBearing(double value)
{
    value = NormalizeAngle360(value);
    if (value != FBearing) {
        FBearing = value;
        changed();
    }
}

void ThhAvComp::SetCourse(double value)
{
    value = NormalizeAngle360(value);
    if (value != FCourse) {
        FCourse = value;
        changed();
    }
}

void ThhAvComp::SetMagVar(double value)
{
    // A negative variation is stored as its positive equal, -5 as 355; DisplayedHeading normalises
    // again after using it.
    value = NormalizeAngle360(value);
    if (value != FMagVar) {
        FMagVar = value;
        changed();
    }
}

void ThhAvComp::SetOption(bool& option, bool value)
{
    if (option != value) {
        option = value;
        changed();
    }
}

void ThhAvComp::SetColor(QColor& color, const QColor& value)
{
    if (color != value) {
        color = value;
        changed();
    }
}

double ThhAvComp::DisplayedHeading() const
{
    double h;
    if (ShowMagnetic)
        h = IsMagnetic ? FBearing : FBearing + FMagVar;
    else
        h = IsMagnetic ? FBearing - FMagVar : FBearing;
    return NormalizeAngle360(h);
}

// Labels stand 30 degrees, or 60 pixels, apart. With h = 90 and width 260, x0 is 130 and k = 3
// gives x = 180 - (180 - 130) = 130, so "E" is in the centre.
QList<ThhAvComp::TLabel> ThhAvComp::ScaleLabels(double h, int width) const
{
    QList<TLabel> labels;
    const int x0 = width / 2;
    // The range goes past one full turn on both sides so the scale runs on across north: at h =
    // 350, k = 12 puts "N" 20 pixels right of the centre.
    for (int k = -8; k <= 24; ++k) {
        const int x = 60 * k - (int(std::lround(2 * h)) - x0);
        // The ticks of a label reach 50 pixels to its right, so one that starts just left of the
        // widget is still needed.
        if (x < -60 || x > width)
            continue;
        // A C++ remainder keeps the sign, hence the added 360: k = -1 gives -30, then 330, shown
        // as "33" or with FullBearing as "330".
        const int angle = ((30 * k) % 360 + 360) % 360;
        QString text;
        switch (angle) {
        case 0: text = QStringLiteral("N"); break;
        case 90: text = QStringLiteral("E"); break;
        case 180: text = QStringLiteral("S"); break;
        case 270: text = QStringLiteral("W"); break;
        default: text = QString::number(FullBearing ? angle : angle / 10);
        }
        labels.append({text, x});
    }
    return labels;
}

void ThhAvComp::paintEvent(QPaintEvent*)
{
    // Drawn off-screen first and copied in one step.
    QPixmap buffer(size());
    {
        // This painter must end before the pixmap is copied, which the inner block ensures. A new
        // pixmap has undefined content, so draw() fills the whole area first.
        QPainter p(&buffer);
        draw(p);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void ThhAvComp::draw(QPainter& p)
{
    ++FDrawCount;
    p.setRenderHint(QPainter::Antialiasing, true);
    const int w = width(), hgt = height();
    const double h = DisplayedHeading();
    const int shift = BorderStyle == 1 ? 1 : 0;
    p.fillRect(rect(), BackColor);
    if (BorderStyle == 1) {
        p.setPen(QPen(ScaleColor, 1));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    const int lineY = hgt / 2 + (ShowBearing ? -10 : 5) + shift;
    const int x0 = w / 2;
    p.setPen(QPen(ScaleColor, 2));
    p.drawLine(shift, lineY, w, lineY);
    const QFontMetrics fm(font());
    // Six ticks 10 pixels apart fill the 30 degrees up to the next label: the tallest at the
    // label, the middle ones at 10 and 20 degrees.
    static const int tickHeights[] = {10, 5, 8, 5, 8, 5};
    for (const TLabel& l : ScaleLabels(h, w)) {
        const int x = l.X + shift;
        p.setPen(QPen(ScaleColor, 1));
        for (int i = 0; i < 6; ++i)
            p.drawLine(x + 10 * i, lineY, x + 10 * i, lineY - tickHeights[i]);
        const bool cardinal = l.Text == u"N" || l.Text == u"E" || l.Text == u"S" || l.Text == u"W";
        p.setPen(cardinal ? CardinalColor : palette().color(QPalette::WindowText));
        p.setFont(font());
        const int tw = fm.horizontalAdvance(l.Text);
        p.drawText(x - tw / 2, lineY - 12, l.Text);
    }
    if (ShowBearing) {
        QFont small = font();
        small.setPointSize(8);
        QFont big = font();
        big.setPointSize(12);
        const QFontMetrics sm(small), bm(big);
        const int neck = sm.horizontalAdvance(QStringLiteral("X")) + 10;
        const int box = bm.horizontalAdvance(QStringLiteral("000")) + 10;
        const int neckH = sm.height(), boxH = bm.height() + 2;
        const QPolygon outline({{x0 - neck / 2, 0}, {x0 + neck / 2, 0}, {x0 + neck / 2, neckH}, {x0 + box / 2, neckH},
                                {x0 + box / 2, neckH + boxH}, {x0 - box / 2, neckH + boxH}, {x0 - box / 2, neckH},
                                {x0 - neck / 2, neckH}});
        const int top = 0;  // hangs from the top centre
        p.save();
        p.translate(0, top);
        p.setPen(QPen(PointerColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(outline);
        p.setFont(small);
        p.setPen(CardinalColor);
        const QString mark = ShowMagnetic ? QStringLiteral("M") : QStringLiteral("T");
        p.drawText(x0 - sm.horizontalAdvance(mark) / 2, sm.ascent(), mark);
        p.setFont(big);
        p.setPen(palette().color(QPalette::WindowText));
        // Rounding can reach 360, which the remainder turns into "000"; 7.2 is shown as "007".
        const QString heading = QStringLiteral("%1").arg(int(std::lround(h)) % 360, 3, 10, QLatin1Char('0'));
        p.drawText(x0 - bm.horizontalAdvance(heading) / 2, neckH + bm.ascent(), heading);
        p.restore();
    } else if (ShowCourse) {
        p.setPen(Qt::NoPen);
        p.setBrush(PointerColor);
        p.drawPolygon(QPolygon({{x0 - 10, lineY + 12}, {x0 + 10, lineY + 12}, {x0, lineY + 2}}));
    }
    if (ShowCourse) {
        // The shorter way round, negative to the left: course 10 with bearing 350 gives -340, then
        // 20.
        double d = FCourse - FBearing;
        while (d > 180)
            d -= 360;
        while (d < -180)
            d += 360;
        FToFrom = std::fabs(d) < 90;
        if (std::fabs(d) >= 90)  // behind (exactly 90 counts as behind): mirrored
            d = d > 0 ? 180 - d : -d - 180;
        // Two pixels per degree as on the scale, held within the widget's half width. A course 170
        // degrees to the right was mirrored to 10 and stands 20 pixels right of the centre.
        const int px = x0 + std::clamp(int(std::lround(2 * d)), -x0, x0);
        const int dir = FToFrom ? -1 : 1;  // up when ahead
        // The shapes grow from base towards dir, so both directions stay below the scale line: the
        // arrow's tip ends 12 pixels under it when ahead and 14 when behind.
        const int base = lineY + (FToFrom ? 22 : 4);
        p.setBrush(CourseColor);
        p.setPen(QPen(CourseColor, 1));
        switch (CoursePointer) {
        case psArrow:
            p.drawPolygon(QPolygon({{px - 10, base}, {px + 10, base}, {px, base + dir * 10}}));
            p.drawRect(px - 2, base - (FToFrom ? 0 : 5), 5, 5);
            break;
        case psDelta:
            p.drawPolygon(QPolygon({{px - 10, base}, {px + 10, base}, {px, base + dir * 10}}));
            p.drawPolygon(QPolygon({{px - 7, base - dir * 6}, {px + 7, base - dir * 6}, {px, base + dir * 1}}));
            break;
        case psPlane:
            p.setPen(QPen(CourseColor, 5));
            p.drawLine(px, base - dir * 10, px, base + dir * 10);
            p.drawLine(px - 10, base, px + 10, base);
            p.drawLine(px - 5, base - dir * 8, px + 5, base - dir * 8);
            break;
        case psPtrLine:
            p.setPen(QPen(CourseColor, 3));
            p.drawLine(px, base, px, base + dir * fm.height());
            p.drawLine(px - 5, base, px + 5, base);
            break;
        }
    }
}
