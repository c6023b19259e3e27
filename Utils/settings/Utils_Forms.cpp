/*
 * Helpers for windows, layout, label drawing and window search. Both ways of putting a form on top
 * end in setOnTopFlag, which differs only in whether the form is activated. The layout routines
 * compute whole-pixel positions first and then apply them to widgets. The two searches share
 * childWindows for where to look and GetWindowTextByMessage for what text a widget has. Null
 * widgets are mostly answered with no action or a neutral result.
 */
#include "Utils_Forms.h"
#include "Utils_Props.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
// Sets the stay-on-top flag; a shown window is shown again where it was.
void setOnTopFlag(QWidget* form, bool onTop, bool activate)
{
    // Leaves early when nothing changes, which spares a shown window the hide and show below.
    if (form->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool shown = form->isVisible();
    const QRect geometry = form->geometry();
    const bool noActivate = form->testAttribute(Qt::WA_ShowWithoutActivating);
    // Qt hides a window when its flags change, so visibility and geometry had to be read before
    // this line.
    form->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) {
        // The attribute works only while show() runs, so it is set just before and put back to the
        // caller's value after.
        if (!activate)
            form->setAttribute(Qt::WA_ShowWithoutActivating, true);
        form->setGeometry(geometry);
        form->show();
        form->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
    }
}

QList<QWidget*> childWindows(QWidget* parent)
{
    // Direct children only; FindWindowRecursive does the descent itself.
    if (parent)
        return parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Widgets need a QApplication. Under a plain QCoreApplication, or with none, the list is
    // empty.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    return QApplication::topLevelWidgets();
}

const char* className(const QWidget* w) { return w->metaObject()->className(); }
}

void SetFormStyleSilently(QWidget* form, TFormStyle style)
{
    if (!form)
        return;
    // Forms that react to being shown look at this property to let the change pass.
    form->setProperty("FormStyleChanging", true);
    setOnTopFlag(form, style == TFormStyle::fsStayOnTop, true);
    // An invalid QVariant removes the dynamic property again instead of leaving it there as false.
    form->setProperty("FormStyleChanging", QVariant());
}

void SwitchFormOnTop(QWidget* form, QAction* menuItem)
{
    if (!form || !menuItem)
        return;
    // The new state is read from the window before anything changes, and the ticks follow it,
    // whatever state the item had.
    const bool onTop = !form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    menuItem->setCheckable(true);
    menuItem->setChecked(onTop);
    SetFormStyleSilently(form, onTop ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
    for (const char* name : {"OntopMenu", "OntopMenuCaptionPanel"})
        if (QAction* a = form->findChild<QAction*>(QLatin1String(name))) {
            a->setCheckable(true);
            a->setChecked(onTop);
        }
}

void RepaintAllWindows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // update() only schedules a paint, so the widgets are redrawn once control returns to the
    // event loop.
    for (QWidget* w : QApplication::allWidgets())
        w->update();
}

void SetWindowTopMost(QWidget* form, bool onTop)
{
    if (form)
        setOnTopFlag(form, onTop, false);
}

int GetMainMenuHeight(QWidget*, QMenuBar* menu)
{
    if (!menu)
        return 0;
    // Takes the lowest edge of the visible items, so a menu wrapped into two rows of 22 pixels
    // gives 44. QRect::bottom() is the last pixel inside, hence the + 1.
    int bottom = 0;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            bottom = std::max(bottom, menu->actionGeometry(a).bottom() + 1);
    return bottom;
}

QString GetCheckedItemsText(QListWidget* checkList, bool quote)
{
    return GetCheckedItemsTextA(checkList, QStringLiteral(","), quote);
}

bool HasWindowStyle(QWidget* handle, uint32_t style)
{
    // One shared bit is enough, so a combined value such as Qt::Dialog, which contains the
    // Qt::Window bit, also matches plain windows.
    return handle && (static_cast<uint32_t>(handle->windowFlags()) & style) != 0;
}

std::vector<std::pair<int, int>> ProportionalWidths(int width, const std::vector<int>& weights, int gap)
{
    std::vector<std::pair<int, int>> result;
    // Summed in 64 bits so that large weights can't overflow.
    int64_t sum = 0;
    for (int w : weights)
        sum += w;
    if (weights.empty() || sum <= 0)
        return result;
    // Width 320, weights 1 and 2, gap 10: (320 - 30) / 3 = 96.67 a unit, giving widths 96 and 193
    // at 10 and 116. Rounding down leaves a pixel over at the right.
    const double share = double(width - int64_t(gap) * int64_t(weights.size() + 1)) / double(sum);
    int left = gap;
    for (int w : weights) {
        // When the gaps alone exceed the width the share is negative; items then get width 0 but
        // still advance by the gap.
        const int itemWidth = std::max(0, int(std::floor(share * w)));
        result.emplace_back(left, itemWidth);
        left += itemWidth + gap;
    }
    return result;
}

void SetProportionalWidths(int width, const std::vector<TPosSize>& items, int gap)
{
    std::vector<int> weights;
    weights.reserve(items.size());
    for (const TPosSize& item : items)
        weights.push_back(item.Koef);
    const auto places = ProportionalWidths(width, weights, gap);
    // places is empty when the weights are unusable, and then nothing moves. An item without a
    // control still takes up its place in the row.
    for (size_t i = 0; i < places.size(); ++i)
        if (QWidget* control = items[i].WinControl)
            control->setGeometry(places[i].first, control->y(), places[i].second, control->height());
}

void FitGridColumnsToWidth(QTableView* grid)
{
    if (!grid || !grid->model())
        return;
    const int columns = grid->model()->columnCount();
    if (columns <= 0)
        return;
    int client = grid->contentsRect().width();
    if (grid->verticalHeader()->isVisible())
        client -= grid->verticalHeader()->width();
    if (grid->verticalScrollBar()->isVisible())
        client -= grid->verticalScrollBar()->width();
    const int lineWidth = grid->showGrid() ? 1 : 0;
    // One grid line is allowed for each column and one more for the edge. With 300 pixels and 3
    // columns 296 remain: w is 98, and the first column gets 98 + 2 = 100.
    const int available = client - lineWidth * (columns + 1);
    const int w = available / columns;
    QHeaderView* header = grid->horizontalHeader();
    // No column goes below 1 pixel, so in a very narrow grid the total can exceed the space.
    for (int c = 1; c < columns; ++c)
        header->resizeSection(c, std::max(1, w));
    header->resizeSection(0, std::max(1, w + available - w * columns));
}

void SetControlsEnabled(QWidget* control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    // Sets each descendant's own flag, so individual states are lost: enabling again also enables
    // controls that had been disabled separately.
    for (QWidget* w : control->findChildren<QWidget*>())
        w->setEnabled(enabled);
}

void AssignFontSilently(QWidget* target, const QWidget* source)
{
    if (!target || !source)
        return;
    // Keeps the palette change from emitting signals. The earlier blocking state is restored, so a
    // caller that had already blocked the target keeps it blocked.
    const bool blocked = target->blockSignals(true);
    QPalette p = target->palette();
    // Covers the roles that different widget kinds draw text with. setColor fills every colour
    // group, so the disabled look gets the same colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, source->palette().color(role));
    target->setPalette(p);
    target->blockSignals(blocked);
    target->setFont(source->font());  // the one change notification
}

int GetStatusPanelAtPos(const QList<int>& panelWidths, int barWidth, int x)
{
    int left = 0;
    for (int i = 0; i < panelWidths.size(); ++i) {
        const int right = i == panelWidths.size() - 1 ? barWidth : left + panelWidths[i];
        // Both edges are excluded. With widths 50, 80, 30 and a bar of 200, x = 60 gives 1, x = 50
        // gives -1, and x = 180 gives 2 because the last panel runs to 200.
        if (x > left && x < right)
            return i;
        left += panelWidths[i];
    }
    return -1;
}

int GetStatusPanelAtPos(QStatusBar* statusBar, int x)
{
    if (!statusBar)
        return -1;
    QList<QWidget*> panels;
    for (QWidget* w : statusBar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            panels << w;
    // Child order need not be screen order, and the widths below only make sense from left to
    // right.
    std::sort(panels.begin(), panels.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QList<int> widths;
    int left = 0;
    for (QWidget* w : panels) {
        // Measured from the previous widget's right edge, so the space before a widget counts as
        // part of it and the running sum in the other overload meets the real edges.
        widths << w->geometry().right() + 1 - left;
        left = w->geometry().right() + 1;
    }
    return GetStatusPanelAtPos(widths, statusBar->width(), x);
}

QPoint GetTextCenterPos(const QRect& rect, const QFontMetrics& metrics, const QString& text)
{
    // Halves to the nearest whole pixel, ties to even, as the platform rounds.
    auto half = [](int v) { return static_cast<int>(std::nearbyint(v / 2.0)); };
    // Each half is rounded separately: widths 101 and 35 give 50 - 18 = 32, as 50.5 goes down to
    // 50 and 17.5 up to 18.
    return {rect.x() + half(rect.width()) - half(metrics.horizontalAdvance(text)),
            rect.y() + half(rect.height()) - half(metrics.height())};
}

std::vector<QRect> DrawNonOverlappingLabels(QPainter& painter, const std::vector<TLabelXY>& labels, int mode)
{
    std::vector<QRect> drawn;
    drawn.reserve(1000);
    for (const TLabelXY& label : labels) {
        if (!label.Visible)
            continue;
        if (label.Font)
            painter.setFont(*label.Font);
        const QFontMetrics fm = painter.fontMetrics();
        const int w = fm.horizontalAdvance(label.Caption);
        const int h = fm.height();  // the font's line height, which is the height of "X"
        // Any mode other than 0 acts as 1. In mode 0 a caption 41 wide at X = 100 starts at 80.
        const QRect r = mode == 0 ? QRect(label.X - w / 2, label.Y - h / 2, w, h) : QRect(label.X + 3, label.Y + 3, w, h);
        // Earlier labels take precedence, so the order of the input decides which survive. A
        // skipped label reserves no space.
        if (!drawn.empty() &&
            std::any_of(drawn.begin(), drawn.end(), [&](const QRect& d) { return RectsOverlap(d, r); }))
            continue;
        // drawText at a point expects the baseline, so the ascent moves it down from the top of
        // the rectangle.
        painter.drawText(r.x(), r.y() + fm.ascent(), label.Caption);
        drawn.push_back(r);
    }
    return drawn;
}

QString GetWindowTextByMessage(QWidget* handle)
{
    if (!handle)
        return {};
    // An existing text property wins even when it is empty; the title is used only for widgets
    // without one.
    const QVariant text = handle->property("text");
    if (text.isValid() && text.canConvert<QString>())
        return text.toString();
    return handle->windowTitle();
}

QWidget* FindChildWindowByText(QWidget* parent, const QString& cls, const QString& text, int matchMode)
{
    if (cls.isEmpty() && text.isEmpty())
        return nullptr;
    for (QWidget* w : childWindows(parent)) {
        if (cls.isEmpty()) {
            // Without a class the comparison is exact and matchMode is not used.
            if (GetWindowTextByMessage(w) == text)
                return w;
        } else if (QLatin1String(className(w)) == cls) {
            if (text.isEmpty() || MatchByMode(GetWindowTextByMessage(w), text, matchMode))
                return w;
        }
    }
    return nullptr;
}

QWidget* FindWindowRecursive(const QString& text, int matchMode, QWidget* parent, const QString& cls)
{
    for (QWidget* w : childWindows(parent)) {
        // A widget is tested before its descendants, and parent itself is not tested. The
        // recursive call always passes a real widget, so only the outermost call can start from
        // the top-level windows.
        if ((cls.isEmpty() || QLatin1String(className(w)) == cls) && MatchByMode(GetWindowTextByMessage(w), text, matchMode))
            return w;
        if (QWidget* found = FindWindowRecursive(text, matchMode, w, cls))
            return found;
    }
    return nullptr;
}
