#include "StickyWindows.h"
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

namespace {
const char* const kStickyProperty = "KavroStickyWindow";

// One filter for every sticky window, made with the application.
class TStickyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && IsStickyWindow(w))
                snap(w);
        return QObject::eventFilter(watched, event);
    }

private:
    static int pull(int edge, int target)
    {
        return std::abs(edge - target) <= StickyWindowsDistance ? target - edge : 0;
    }
    static void snap(QWidget* w)
    {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QRect frame = w->frameGeometry();
        int dx = pull(frame.left(), area.left());
        if (dx == 0)
            dx = pull(frame.right(), area.right());
        int dy = pull(frame.top(), area.top());
        if (dy == 0)
            dy = pull(frame.bottom(), area.bottom());
        if (dx != 0 || dy != 0)
            w->move(w->pos() + QPoint(dx, dy));  // on the edge: the next move is a no-op
    }
};

TStickyFilter* stickyFilter()
{
    static QPointer<TStickyFilter> filter;
    if (!filter)
        filter = new TStickyFilter(qApp);
    return filter;
}
}  // namespace

void SetStickyWindow(QWidget* window, bool sticky)
{
    if (!window)
        return;
    window->setProperty(kStickyProperty, sticky);
    if (sticky)
        window->installEventFilter(stickyFilter());
    else if (TStickyFilter* f = stickyFilter())
        window->removeEventFilter(f);
}

bool IsStickyWindow(const QWidget* window)
{
    return window && window->property(kStickyProperty).toBool();
}
