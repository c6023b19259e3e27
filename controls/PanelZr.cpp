/*
 * Lets a handler take over the painting, else fills the panel with its background colour and draws
 * the normal frame; a resize is reported after the base class has handled it.
 */
#include "PanelZr.h"
#include <QPainter>

TPanelZr::TPanelZr(QWidget* parent, const QString& name) : QFrame(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    // The background is filled here only when no handler paints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void TPanelZr::paintEvent(QPaintEvent* e)
{
    if (!OnPaint) {
        {
            // This painter must end before QFrame opens its own on the same widget.
            QPainter p(this);
            p.fillRect(rect(), palette().color(backgroundRole()));
        }
        QFrame::paintEvent(e);
        return;
    }
    QPainter p(this);
    OnPaint(p);
}

void TPanelZr::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    if (OnResize)
        OnResize();
}
