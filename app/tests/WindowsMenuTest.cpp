// Every window the Windows menu and the tool bar open, in the running main
// window with the program's links, offscreen: each is a visible top-level
// window, at least as large as its layout needs, on the screen and clear
// of the main window's menu. The items come from the menu itself, so a
// window added there later is checked here too.
#include "MainFormTestStart.h"
#include "app/links/Links.h"
#include "app/links/RadioFanOut.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "controls/CaptionPanelZr.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <memory>

namespace {

// The window command items of a menu and its sub-menus, in menu order.
void collectWindowItems(const QMenu* menu, QStringList& items)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            collectWindowItems(a->menu(), items);
        else if (FindWindowCommand(a->objectName()) && !items.contains(a->objectName()))
            items << a->objectName();
    }
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class WindowsMenuFixture : public TRunningMainFormFixture {
protected:
    QStringList WindowItems() const
    {
        QStringList items;
        collectWindowItems(MainMenu()->Menu(QStringLiteral("WindowsMenu")), items);
        for (QAction* a : Form->MainToolBar->actions())
            if (FindWindowCommand(a->objectName()) && !items.contains(a->objectName()))
                items << a->objectName();
        return items;
    }
    // The main window's menu in screen coordinates: from the window's top
    // to the bottom of its menu (the menu bar, or the caption bar's copy of it).
    QRect MenuArea() const
    {
        QRect area = Form->frameGeometry();
        int bottom = area.top();
        for (const QWidget* bar : {static_cast<const QWidget*>(Form->menuBar()),
                                   static_cast<const QWidget*>(Form->findChild<QToolBar*>(QStringLiteral("CaptionPanelMenuToolBar")))})
            if (bar && bar->isVisible())
                bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height() - 1)).y());
        area.setBottom(bottom);
        return area;
    }
};

}  // namespace

TEST_F(WindowsMenuFixture, EveryWindowItemOpensAVisibleTopLevelWindowOfUsableSizeOnTheScreen)
{
    const QStringList items = WindowItems();
    ASSERT_TRUE(items.contains(QStringLiteral("GridMenu")) && items.contains(QStringLiteral("QSOEntryMenu")))
        << items.join(u' ').toStdString();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect menu = MenuArea();
    auto check = [&](const QWidget* w, bool takesFocus) {
        const QRect frame = w->frameGeometry();
        const std::string at = describe(frame).toStdString();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_TRUE(w->isWindow()) << "a child of " << (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : "");
        EXPECT_TRUE(w->isVisible());
        if (takesFocus) {
            EXPECT_TRUE(w->isActiveWindow()) << "does not take the keys";
        }
        EXPECT_GE(w->width(), least.width()) << at;
        EXPECT_GE(w->height(), least.height()) << at;
        // More than its caption bar: room for some lines of what it shows.
        // A borderless strip (the clock, the propagation panel) is small by design.
        if (!(w->windowFlags() & Qt::FramelessWindowHint)) {
            const auto* bar = w->findChild<const TCaptionPanelZr*>(QString(), Qt::FindDirectChildrenOnly);
            EXPECT_GE(w->height() - (bar ? bar->HeightTotal() : 0), 4 * w->fontMetrics().height()) << at;
            EXPECT_GE(w->width(), 160) << at;
        }
        EXPECT_TRUE(screen.contains(frame)) << at << " screen " << describe(screen).toStdString();
        EXPECT_FALSE(frame.intersects(menu)) << at << " menu " << describe(menu).toStdString();
    };
    QStringList opened;
    for (const QString& item : items) {
        QAction* a = MainMenu()->Item(item);
        MainMenu()->RefreshItemStates();
        if (!a->isEnabled())
            continue;  // its window is not built yet
        SCOPED_TRACE(item.toStdString());
        const TWindowCommand* c = FindWindowCommand(item);
        bool checked = false;
        if (c->Flags & fcpModal)  // seen while its own loop runs, then closed
            QTimer::singleShot(0, [&] {
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    check(d, true);
                    checked = true;
                    d->reject();
                }
            });
        a->trigger();
        if (!(c->Flags & fcpModal)) {
            QCoreApplication::processEvents();
            if (const QWidget* w = MainMenu()->FormReference(c->Name).data()) {
                check(w, !(c->Flags & fcpNoFocus));
                checked = true;
            }
        }
        EXPECT_TRUE(checked) << "no window";
        opened << item;
    }
    std::cout << "Windows opened: " << opened.join(u' ').toStdString() << "\n";
}

namespace {
// The field names of the columns the Log window shows, left to right.
QStringList shownGridFields()
{
    const TGridForm* grid = GridForm();
    if (!grid)
        return {QStringLiteral("<no Log window>")};
    const QHeaderView* h = grid->GridLog()->horizontalHeader();
    QStringList fields;
    for (const int c : ListedColumnsInOrder(*grid->GridLog()))
        if (!h->isSectionHidden(c))
            fields << grid->Columns()->Columns()[size_t(c)].FieldName;
    return fields;
}
}  // namespace

// A view without a column layout (a fresh data folder) gives the Log window
// the columns a new operator needs first; the operator's own layout is kept
// when the program ends and comes back at the next start.
TEST_F(WindowsMenuFixture, LogWindowOpensWithTheDefaultColumnsAndKeepsTheOperatorsLayout)
{
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    ASSERT_NE(GridForm(), nullptr);
    EXPECT_EQ(shownGridFields(), QStringList({"DateQSO", "TimeQSO", "Call", "BandADIF", "Mode", "RSTS", "RSTR", "Name",
                                              "QTH", "Country"}));
    // The operator shows the locator after the call and hides the name.
    QTableView& view = *GridForm()->GridLog();
    view.horizontalHeader()->setSectionHidden(ColumnOfField(view, QStringLiteral("WWLoc")), false);
    MoveListedColumn(view, ColumnOfField(view, QStringLiteral("WWLoc")), 3);
    view.horizontalHeader()->setSectionHidden(ColumnOfField(view, QStringLiteral("Name")), true);
    const QStringList own = {"DateQSO", "TimeQSO", "Call", "WWLoc", "BandADIF", "Mode", "RSTS", "RSTR", "QTH", "Country"};
    ASSERT_EQ(shownGridFields(), own);
    Form.reset();  // the program ends with the window open
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    ASSERT_FALSE(Form->Terminated());
    ASSERT_NE(GridForm(), nullptr) << "the view reopens the Log window";
    EXPECT_EQ(shownGridFields(), own);
}

// A frequency change arms the focus timer; when it runs the QSO entry
// window's call edit takes the keys again (its handler is bound while the
// main window starts, so the timers must exist by then).
TEST_F(WindowsMenuFixture, FocusTimerAfterAFrequencyChangeGivesTheKeysToQSOEntry)
{
    MainMenu()->Item(QStringLiteral("QSOEntryMenu"))->trigger();
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    TQSOEntryForm* entry = QSOEntryForm();
    ASSERT_TRUE(entry && GridForm());
    ASSERT_TRUE(ProcessEventsUntil([] { return GridForm()->isActiveWindow(); }, 5000));
    ASSERT_TRUE(RadioFanOutHooks().RestartGrabFocusTimer);
    RadioFanOutHooks().RestartGrabFocusTimer();
    EXPECT_TRUE(ProcessEventsUntil([&] { return entry->isActiveWindow() && entry->CallEdit->hasFocus(); }, 5000));
}
