// Every window the Windows menu and the tool bar open, in the running main
// window with the program's links, offscreen: each is a visible top-level
// window, at least as large as its layout needs, on the screen and clear
// of the main window's menu. The items come from the menu itself, so a
// window added there later is checked here too.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/links/Links.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "contest/ContestMainForm.h"
#include "controls/CaptionPanelZr.h"
#include "exchange/imports/ImportForm.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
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
// The field names of the columns the Log window shows, left to right (the
// unlisted ones too, when shown), each with its width when asked.
QStringList shownGridFields(bool withWidths = false)
{
    const TGridForm* grid = GridForm();
    if (!grid)
        return {QStringLiteral("<no Log window>")};
    const QHeaderView* h = grid->GridLog()->horizontalHeader();
    QStringList fields;
    for (int v = 0; v < h->count(); ++v)
        if (const int c = h->logicalIndex(v); !h->isSectionHidden(c))
            fields << grid->Columns()->Columns()[size_t(c)].FieldName +
                          (withWidths ? u':' + QString::number(h->sectionSize(c)) : QString());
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

namespace {
// An ADIF file of `count` QSOs.
QString writeAdif(const QString& path, int count)
{
    QByteArray text = "Made for a test\n<EOH>\n";
    auto field = [](const char* name, const QByteArray& value) {
        return QByteArray("<") + name + ':' + QByteArray::number(value.size()) + '>' + value;
    };
    for (int i = 0; i < count; ++i)
        text += field("CALL", "DL" + QByteArray::number(i) + "AB") + field("QSO_DATE", "2025" + QByteArray::number(1012 + i % 15)) +
                field("TIME_ON", QByteArray::number(1000 + i % 50)) + field("BAND", "20m") + field("MODE", "CW") + "<EOR>\n";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() ? path : QString();
}
}  // namespace

// The operator's columns of the Log window (their order, widths, the hidden
// ones, KeyField never shown) stay as set through an ADIF import, a view
// reload (File > Create Backup) and a restart.
TEST_F(WindowsMenuFixture, LogWindowKeepsTheOperatorsColumnsThroughAnImportAViewReloadAndARestart)
{
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    ASSERT_NE(GridForm(), nullptr);
    QTableView& view = *GridForm()->GridLog();
    QHeaderView* h = view.horizontalHeader();
    MoveListedColumn(view, ColumnOfField(view, QStringLiteral("Call")), 0);
    h->resizeSection(ColumnOfField(view, QStringLiteral("Call")), 140);
    h->resizeSection(ColumnOfField(view, QStringLiteral("TimeQSO")), 61);
    h->setSectionHidden(ColumnOfField(view, QStringLiteral("Mode")), true);
    const QStringList own = shownGridFields(true);
    ASSERT_TRUE(own.first().startsWith(QStringLiteral("Call:140"))) << own.join(u' ').toStdString();
    ASSERT_FALSE(own.join(u' ').contains(QStringLiteral("KeyField")));

    const QString file = writeAdif(FDir.path() + QStringLiteral("/import.adi"), 300);
    ASSERT_FALSE(file.isEmpty());
    bool imported = false;
    WhenModalDialog<TImportForm>([&](TImportForm& form) {
        form.FilenameEdit->setText(file);
        form.ImportButton->click();
        imported = true;
    });
    MainMenu()->RefreshItemStates();
    MainMenu()->Item(QStringLiteral("ImportADIFMenu"))->trigger();
    ASSERT_TRUE(imported);
    ASSERT_EQ(Form->LogDataModule->LogDataSet->RecordCount(), 300);
    ASSERT_NE(GridForm(), nullptr);
    EXPECT_EQ(shownGridFields(true), own) << "after the import";

    MainMenu()->Item(QStringLiteral("CreateBackupMenu"))->trigger();
    ASSERT_NE(GridForm(), nullptr) << "the view reopens the Log window";
    EXPECT_EQ(shownGridFields(true), own) << "after the view reload";

    Form.reset();
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    ASSERT_FALSE(Form->Terminated());
    ASSERT_NE(GridForm(), nullptr) << "the view reopens the Log window";
    EXPECT_EQ(shownGridFields(true), own) << "after a restart";
}

// Windows > the three contest sub-windows alike: without the contest window
// each says so and is left unticked; with it each opens its window, ticked;
// a tick means an open window, also after a restart.
TEST_F(WindowsMenuFixture, ContestSubWindowTicksShowTheWindowsOpen)
{
    const QStringList subs = {"ContestMasterDat", "ContestScore", "ContestMult"};
    auto item = [](const QString& name) { return MainMenu()->Item(name + QStringLiteral("Menu")); };
    auto open = [](const QString& name) {
        const QWidget* w = MainMenu()->FormReference(name).data();
        return w && w->isVisible();
    };
    auto ticksAreWindows = [&](const char* when) {
        for (const QString& name : subs)
            EXPECT_EQ(item(name)->isChecked(), open(name)) << name.toStdString() << " " << when;
    };
    MainMenu()->RefreshItemStates();
    for (const QString& name : subs) {
        SCOPED_TRACE(name.toStdString());
        ClearRecordedMessages();
        ASSERT_TRUE(item(name)->isEnabled());
        item(name)->trigger();
        EXPECT_FALSE(open(name));
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_TRUE(RecordedMessages().back().Text.endsWith(QStringLiteral("Main Contest window not open!")));
    }
    ticksAreWindows("without the contest window");
    Form.reset();
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    ASSERT_FALSE(Form->Terminated());
    ticksAreWindows("after a restart");

    // The contest plug-ins of the build (the folder given back afterwards).
    struct TKeptFolder {
        std::function<QString()> Kept = ContestWindowHooks().ProgramFolder;
        ~TKeptFolder() { ContestWindowHooks().ProgramFolder = Kept; }
    } keptFolder;
    ContestWindowHooks().ProgramFolder = [] { return QStringLiteral(KAVRO_PROGRAM_DIR); };
    item(QStringLiteral("ContestMain"))->trigger();
    ASSERT_TRUE(MainMenu()->FormReference(QStringLiteral("ContestMain")));
    for (const QString& name : subs) {
        item(name)->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(open(name)) << name.toStdString();
    }
    ticksAreWindows("with the contest window");
    item(subs.first())->trigger();  // closed again
    QCoreApplication::processEvents();
    EXPECT_FALSE(open(subs.first()));
    ticksAreWindows("one closed");
}
