/*
 * Draws a row of labelled panels and turns mouse presses into panel indexes. PanelRect holds the
 * whole layout and works it out from the current width on each call, so painting, hit testing and
 * the notice agree after a resize without stored geometry. The setters change the stored state and
 * ask for a repaint; paintEvent reads that state back.
 */
#include "DigitalStatusBar.h"
#include <QMouseEvent>
#include <QPainter>

namespace {
// Shares of the bar's width in per cent; the last panel keeps 50 pixels.
constexpr double kPanelShare[TDigitalStatusBar::PanelCount - 1] = {9.2, 13, 13, 10.7, 4, 6.7, 6.7, 6.7, 6.7, 6.7, 16.5};
constexpr int kLastPanelWidth = 50;
const char* const kDesignTexts[TDigitalStatusBar::PanelCount] = {"Time", "Mode", "Speed", "S/N", "Vol",    "dFreq",
                                                                  "RX",   "AFC",  "NET",   "ATC", "Active", ""};
}  // namespace

TDigitalStatusBar::TDigitalStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < PanelCount; ++i)
        FPanels[i].Text = QLatin1String(kDesignTexts[i]);
    setMinimumHeight(20);
    setMaximumHeight(31);
}

QSize TDigitalStatusBar::sizeHint() const { return QSize(980, 25); }

QString TDigitalStatusBar::PanelText(int panel) const
{
    return panel >= 0 && panel < PanelCount ? FPanels[panel].Text : QString();
}

void TDigitalStatusBar::SetPanelText(int panel, const QString& text)
{
    // An unchanged text returns early, so setting the same value repeatedly costs no repaint.
    if (panel < 0 || panel >= PanelCount || FPanels[panel].Text == text)
        return;
    FPanels[panel].Text = text;
    update();
}

void TDigitalStatusBar::SetPanelLook(int panel, bool bold, const QColor& background)
{
    if (panel < 0 || panel >= PanelCount)
        return;
    FPanels[panel].Bold = bold;
    FPanels[panel].Background = background;
    update();
}

void TDigitalStatusBar::SetNotice(const QString& text)
{
    FNotice = text;
    setToolTip(text);
    update();
}

// Each share is rounded on its own and the left edges are running sums of the rounded widths, so
// neighbours touch without gaps. At width 980, 930 pixels are shared: panel 0 gets 85.56, rounded
// to 86, and panel 1 starts at 86. An index outside the array gives a null rectangle.
QRect TDigitalStatusBar::PanelRect(int panel) const
{
    const int available = std::max(0, width() - kLastPanelWidth);
    int left = 0;
    for (int i = 0; i < PanelCount; ++i) {
        const int w = i < PanelCount - 1 ? int(available * kPanelShare[i] / 100.0 + 0.5) : kLastPanelWidth;
        if (i == panel)
            return QRect(left, 0, w, height());
        left += w;
    }
    return QRect();
}

int TDigitalStatusBar::PanelAt(int x) const
{
    for (int i = 0; i < PanelCount; ++i) {
        const QRect r = PanelRect(i);
        // QRect::right() is left + width - 1, hence the sum; a panel of zero width never matches.
        if (x >= r.left() && x < r.left() + r.width())
            return i;
    }
    return -1;
}

void TDigitalStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int i = 0; i < PanelCount; ++i) {
        const QRect r = PanelRect(i).adjusted(1, 1, -1, -1);
        const TPanel& panel = FPanels[i];
        if (panel.Background.isValid())
            p.fillRect(r, panel.Background);
        p.setPen(palette().mid().color());
        // With a thin pen drawRect reaches one pixel past the given size, so the frame is shrunk
        // to stay on the fill.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QFont f = font();
        f.setBold(panel.Bold);
        p.setFont(f);
        p.setPen(palette().windowText().color());
        if (i == 4) {  // the volume picture: a small speaker 5 pixels from the left
            const int cy = r.center().y();
            QPolygon speaker;
            speaker << QPoint(r.left() + 5, cy - 3) << QPoint(r.left() + 8, cy - 3) << QPoint(r.left() + 12, cy - 7)
                    << QPoint(r.left() + 12, cy + 7) << QPoint(r.left() + 8, cy + 3) << QPoint(r.left() + 5, cy + 3);
            p.setBrush(palette().windowText());
            p.drawPolygon(speaker);
            // Without this reset the next panel's drawRect would fill its frame with the text
            // colour.
            p.setBrush(Qt::NoBrush);
            continue;
        }
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, panel.Text);
    }
    if (!FNotice.isEmpty()) {
        const QRect first = PanelRect(1), last = PanelRect(9);
        const QRect r(first.left() + 1, 1, last.right() - first.left() - 1, height() - 2);
        p.fillRect(r, QColor(0xFF, 0xFF, 0xE1));
        p.setPen(Qt::black);
        // The painter still carries the last panel's font, which may be bold.
        p.setFont(font());
        // The 5 pixels taken off are the margins, 3 left and 2 right.
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(FNotice, Qt::ElideRight, r.width() - 5));
    }
}

void TDigitalStatusBar::mousePressEvent(QMouseEvent* event)
{
    const int panel = PanelAt(int(event->position().x()));
    if (panel >= 0 && OnPanelClick)
        OnPanelClick(panel, event->button());
}
