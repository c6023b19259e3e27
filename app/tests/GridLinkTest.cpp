// The log grid's and the filter window's wiring in the running main window,
// offscreen: "Set filter" opens the filter window as a top-level window of
// usable size on the screen, its filter shows in the log and in the main
// window's button, "Clear filter" goes through the main window; the grid's
// items that are main-window commands are live, and the find-QSO key and
// Esc reach the grid's search panel.
#include "MainFormTestStart.h"
#include "app/links/Links.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/MainMessages.h"
#include "log/LogListener.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "qso/grid/FindForm.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/GridSearchPanel.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class GridLinkFixture : public TRunningMainFormFixture {
protected:
    void BeforeStart() override
    {
        TRunningMainFormFixture::BeforeStart();
        MainFormHooks().SetupMenuClick = [] {};  // no first-start setup dialog
    }
    void AfterStart() override
    {
        TRunningMainFormFixture::AfterStart();
        if (HasFatalFailure())
            return;
        TLogDataModule& m = *Form->LogDataModule;
        for (const auto& [call, band] : {std::pair{"DL1ABC", "20M"}, {"F5XYZ", "40M"}, {"W1AW", "20M"}, {"JA1ZZZ", "15M"}})
            m.LogConnection().Execute("INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO) VALUES (:c, :b, 'CW', 45000, 0.5)",
                                      {{"c", QLatin1String(call)}, {"b", QLatin1String(band)}});
        m.LogDataSetOpenAndSort(false);
    }
    int64_t Shown() const { return Form->LogDataModule->LogDataSet->RecordCount(); }
    // The "Set filter" menu check and tool button, which show whether a filter is in force.
    void ExpectFilterShown(bool on) const
    {
        QAction* a = MainMenu()->Item(QStringLiteral("SetfilterMenu"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->isChecked(), on);
        auto* button = qobject_cast<QToolButton*>(Form->MainToolBar->widgetForAction(a));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isChecked(), on);
    }
};

}  // namespace

TEST_F(GridLinkFixture, SetFilterOpensTheFilterWindowWhoseFilterTheMainWindowShowsAndClears)
{
    QAction* set = MainMenu()->Item(QStringLiteral("SetfilterMenu"));
    ASSERT_TRUE(set);
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(set->isEnabled());
    set->trigger();
    QCoreApplication::processEvents();
    auto* find = qobject_cast<TFindForm*>(MainMenu()->FormReference(QStringLiteral("Find")).data());
    ASSERT_TRUE(find);
    EXPECT_TRUE(find->isWindow());
    EXPECT_TRUE(find->isVisible());
    EXPECT_TRUE(find->isActiveWindow());
    const QRect frame = find->frameGeometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_GE(find->width(), find->minimumSizeHint().width());
    EXPECT_GE(find->height(), find->minimumSizeHint().height());
    EXPECT_GE(find->height(), 20 * find->fontMetrics().height());

    // The call edit takes its keys through the call-sign key filter, in upper case.
    find->CallEdit->setFocus();
    QTest::keyClicks(find->CallEdit, QStringLiteral("dl"));
    // "*" as a keyboard gives it: Shift with the key "8" (evdev 9, scan code 17).
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent star(type, Qt::Key_Asterisk, Qt::ShiftModifier, 17, 0, 0, QStringLiteral("*"));
        QApplication::sendEvent(find->CallEdit, &star);
    }
    QTest::keyRelease(find->CallEdit, Qt::Key_Shift);
    ASSERT_FALSE(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    EXPECT_EQ(find->CallEdit->text(), QStringLiteral("DL*"));
    set->setChecked(false);
    ClearRecordedMessages();
    find->FilterButton->click();
    EXPECT_EQ(Shown(), 1);
    EXPECT_TRUE(set->isChecked());
    for (const TRecordedMsg& m : RecordedMessages())
        EXPECT_NE(m.Caption, QStringLiteral("Set filter error!")) << m.Text.toStdString();

    // Closing only hides; the next "Set filter" shows the same state.
    find->close();
    EXPECT_TRUE(find->isHidden());
    EXPECT_EQ(Shown(), 1);
    set->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(MainMenu()->FormReference(QStringLiteral("Find")).data(), find);
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(find->State().Call, QStringLiteral("DL*"));

    find->ClearFilterButton->click();
    EXPECT_EQ(Shown(), 4);
    EXPECT_FALSE(set->isChecked());
}

namespace {

TFindForm* OpenFilterWindow()
{
    QAction* set = MainMenu()->Item(QStringLiteral("SetfilterMenu"));
    if (!set)
        return nullptr;
    MainMenu()->RefreshItemStates();
    set->trigger();
    QCoreApplication::processEvents();
    return qobject_cast<TFindForm*>(MainMenu()->FormReference(QStringLiteral("Find")).data());
}

}  // namespace

// Shared filter files whose SQL asks the month of a number that is no
// date: "Set filter" in the running window says why, and the filter in
// force stays in force and shown.
TEST_F(GridLinkFixture, ASharedFilterOfANumberThatIsNoDateIsRefusedAndTheFilterInForceStays)
{
    TFindForm* find = OpenFilterWindow();
    ASSERT_TRUE(find);
    find->CallEdit->setText(QStringLiteral("DL*"));
    find->FilterButton->click();
    ASSERT_EQ(Shown(), 1);
    ClearRecordedMessages();
    ASSERT_TRUE(find->LoadFilterFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/qso/tests/data/shared-filter-no-date.fl")));
    ASSERT_TRUE(find->State().Rows[0].Where.startsWith(QLatin1String("Format(3000000")));
    for (const bool firstRow : {true, false}) {
        SCOPED_TRACE(firstRow ? "a number" : "the log's own dates");
        TFindFilterState s = find->State();
        s.Rows[0].Use = firstRow;
        find->SetState(s, false);
        find->FilterButton->click();
        const auto m = RecordedMessages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].Caption, QStringLiteral("Set filter error!"));
        EXPECT_TRUE(m[0].Text.contains(QLatin1String("is no date"))) << m[0].Text.toStdString();
        ClearRecordedMessages();
        EXPECT_EQ(Shown(), 1);
        EXPECT_TRUE(MainMenu()->Item(QStringLiteral("SetfilterMenu"))->isChecked());
    }
}

// A shared filter that is cheap while no QSO has a name: set in the
// running window, it runs again when the log is opened anew after a QSO
// with a name came in, stops at its bound there, and the log is shown
// without it.
TEST_F(GridLinkFixture, ASharedFilterThatGrowsSlowIsStoppedAtALaterRefresh)
{
    TFindForm* find = OpenFilterWindow();
    ASSERT_TRUE(find);
    find->FilterRunBound.TimeLimitMs = 300;
    ASSERT_TRUE(find->LoadFilterFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/qso/tests/data/shared-filter-slow-for-a-name.fl")));
    ClearRecordedMessages();
    find->FilterButton->click();
    ASSERT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].Text.toStdString();
    ASSERT_EQ(Shown(), 4);
    ExpectFilterShown(true);
    TLogDataModule& m = *Form->LogDataModule;
    ASSERT_FALSE(m.Filter.MainFilter.FilterStr.isEmpty());
    m.LogConnection().Execute("INSERT INTO MyLog (Call, Name, BandADIF, Mode, DateQSO, TimeQSO) VALUES ('OH2BH', 'Martti', '20M', 'CW', 45001, 0.5)");
    m.RefreshGridForm(false);
    const auto boxes = RecordedMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Set filter error!"));
    EXPECT_TRUE(boxes[0].Text.contains(QLatin1String("did not end"))) << boxes[0].Text.toStdString();
    EXPECT_TRUE(m.Filter.MainFilter.FilterStr.isEmpty());
    EXPECT_EQ(Shown(), 5);
    // No filter is in force: the main window no longer shows one.
    ExpectFilterShown(false);
}

// "Set filter" of a filter that passes its trial but fails on the log (a
// bulk write not committed yet holds a QSO with a name, which the trial's
// own connection does not see): the filter in force before comes back, and
// the main window still shows a filter set.
TEST_F(GridLinkFixture, AFilterThatFailsOnTheLogGivesBackTheFilterInForceAndItsButton)
{
    TFindForm* find = OpenFilterWindow();
    ASSERT_TRUE(find);
    find->FilterRunBound.TimeLimitMs = 300;
    find->CallEdit->setText(QStringLiteral("DL*"));
    find->FilterButton->click();
    ASSERT_EQ(Shown(), 1);
    ExpectFilterShown(true);
    TLogDataModule& m = *Form->LogDataModule;
    const QString inForce = m.Filter.MainFilter.FilterStr;
    ASSERT_TRUE(find->LoadFilterFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/qso/tests/data/shared-filter-slow-for-a-name.fl")));
    TFindFilterState s = find->State();
    s.Call.clear();
    find->SetState(s, false);
    ClearRecordedMessages();
    m.DisableLogFunction(true);
    m.LogConnection().Execute("INSERT INTO MyLog (Call, Name, BandADIF, Mode, DateQSO, TimeQSO) VALUES ('OH2BH', 'Martti', '20M', 'CW', 45001, 0.5)");
    find->FilterButton->click();
    m.EnableLogFunction();
    const auto boxes = RecordedMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Set filter error!"));
    EXPECT_EQ(m.Filter.MainFilter.FilterStr, inForce);
    EXPECT_EQ(Shown(), 1);
    ExpectFilterShown(true);
}

TEST_F(GridLinkFixture, GridItemsOfTheMainWindowAndTheSearchPanelKeysAreWired)
{
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    TGridForm* grid = GridForm();
    ASSERT_TRUE(grid);
    // Items that run main-window commands or open its windows.
    for (const char* item : {"ChangeCountryCurrentMenu", "ChangeCountrySelectedMenu"}) {
        SCOPED_TRACE(item);
        QAction* a = grid->Action(QLatin1String(item));
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->isEnabled());
    }
    const TGridFormHooks& h = GridFormHooks();
    EXPECT_TRUE(h.RunMainMenuItem && h.ShowWindow && h.LastOpenPath && h.QSLLabelFormFile && h.CheckLabelProgram && h.StartLabelProgram);
    EXPECT_FALSE(h.RunMainMenuItem(QStringLiteral("NoSuchMenuItem")));
    EXPECT_TRUE(h.QSLLabelFormFile().endsWith(QStringLiteral("Labels/QSL_form.lxq")));

    // "QSL information" opens the main window's EditQSLInfo window, top-level.
    h.ShowWindow(QStringLiteral("EditQSLInfo"));
    QCoreApplication::processEvents();
    const QWidget* info = MainMenu()->FormReference(QStringLiteral("EditQSLInfo")).data();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isWindow() && info->isVisible());

    // The find-QSO key shows the panel; Esc of the main window reaches it while the grid is active.
    ASSERT_TRUE(HotKeyWindows().GridShowSearchPanel);
    HotKeyWindows().GridShowSearchPanel();
    EXPECT_TRUE(grid->SearchPanelVisible());
    grid->activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return grid->isActiveWindow(); }, 5000));
    ASSERT_TRUE(MainMessageHooks().GridSearchEscape);
    EXPECT_TRUE(MainMessageHooks().GridSearchEscape());
    EXPECT_FALSE(grid->SearchPanelVisible());
    EXPECT_FALSE(MainMessageHooks().GridSearchEscape());
    EXPECT_TRUE(LogListeners().Any(&TLogListener::LogSelected));
}

// The Log window opened from the main menu: each info-panel caption and
// value is as wide as its text ("Main prefix :", not "Main pre").
TEST_F(GridLinkFixture, InfoPanelLabelsAreAsWideAsTheirTextsInTheRunningWindow)
{
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    TGridForm* grid = GridForm();
    ASSERT_TRUE(grid);
    QCoreApplication::processEvents();
    TCountryData& c = Form->LogDataModule->CurrentRecCountryData;
    c.MainPref = QStringLiteral("VP8/S");
    c.Country = QStringLiteral("South Sandwich Islands");
    c.Continent = QStringLiteral("SA");
    c.UTC = 2.0;
    grid->SetInfoPanel();
    QCoreApplication::processEvents();
    QWidget* panel = grid->findChild<QWidget*>(QStringLiteral("InfoPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (!l->text().isEmpty()) {
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        }
}

namespace {
// The background of the first row's Call cell as drawn in the open Log window.
QColor firstRowBackground()
{
    TGridForm* grid = GridForm();
    if (!grid)
        return QColor();
    QTableView* view = grid->GridLog();
    const QModelIndex cell = view->model()->index(0, ColumnOfField(*view, QStringLiteral("Call")));
    const QImage shot = view->viewport()->grab(view->visualRect(cell)).toImage();
    return shot.isNull() ? QColor() : shot.pixelColor(shot.width() - 2, 2);
}
}  // namespace

// Rows other than the current one look the same after a restart as before.
TEST_F(GridLinkFixture, RowsKeepTheirColourAfterARestart)
{
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    ASSERT_TRUE(ProcessEventsUntil([] { return GridForm() && GridForm()->isVisible(); }));
    ASSERT_GT(Shown(), 1);
    const QColor before = firstRowBackground();
    ASSERT_TRUE(before.isValid());
    Form->close();
    Form.reset();
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    ASSERT_FALSE(Form->Terminated());
    Form->show();
    ASSERT_TRUE(ProcessEventsUntil([] { return GridForm() && GridForm()->isVisible(); }, 10000)) << "the view reopens the Log window";
    QCoreApplication::processEvents();
    EXPECT_EQ(firstRowBackground(), before);
}

// Setup > date and time formats: the grid shows the chosen format at once,
// without a scroll. What the screen holds of the first row's date and time
// cells is what a fresh paint of the grid gives.
TEST_F(GridLinkFixture, DateAndTimeFormatsShowInTheGridAtOnce)
{
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    ASSERT_TRUE(ProcessEventsUntil([] { return GridForm() && GridForm()->isVisible(); }));
    TGridForm* grid = GridForm();
    QTableView* view = grid->GridLog();
    auto cellsRect = [&] {
        const QModelIndex date = view->model()->index(0, ColumnOfField(*view, QStringLiteral("DateQSO")));
        const QModelIndex time = view->model()->index(0, ColumnOfField(*view, QStringLiteral("TimeQSO")));
        const QRect r = view->visualRect(date).united(view->visualRect(time));
        return QRect(view->viewport()->mapTo(grid, r.topLeft()), r.size());
    };
    // The window's pixels as the screen shows them (the window's backing store).
    auto onScreen = [&] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QRect r = cellsRect();
        return QGuiApplication::primaryScreen()->grabWindow(grid->winId(), r.x(), r.y(), r.width(), r.height()).toImage();
    };
    QImage previous = onScreen();
    ASSERT_FALSE(previous.isNull());
    QStringList items{DateViewItemName(4)};
    for (int tag = 0; tag < 6; ++tag)
        items << TimeFormatItemName((tag + 3) % 6);  // on from "10:15", the default
    for (const QString& name : items) {
        SCOPED_TRACE(name.toStdString());
        QAction* a = MainMenu()->Item(name);
        ASSERT_NE(a, nullptr);
        a->trigger();
        const QImage shown = onScreen();
        view->viewport()->repaint();
        const QImage fresh = onScreen();
        EXPECT_TRUE(shown == fresh) << "the screen keeps the old text";
        EXPECT_FALSE(fresh == previous) << "the format changed nothing";
        previous = fresh;
    }
}

namespace {
// A Log window over many QSOs whose cells an accessibility client (here:
// the accessibility interfaces Qt makes for a screen reader) has walked.
class GridAccessibilityFixture : public GridLinkFixture {
protected:
    void AfterStart() override
    {
        GridLinkFixture::AfterStart();
        if (HasFatalFailure())
            return;
        TLogDataModule& m = *Form->LogDataModule;
        m.LogConnection().Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO) SELECT 'DL' || i || 'AB', '20M', 'CW', 45000 + i, 0.5 FROM n");
        m.LogDataSetOpenAndSort(false);
    }
    void BeforeStop() override { QAccessible::setActive(false); }
    // Every cell of every row, as a screen reader walking the grid asks for them.
    int WalkCells()
    {
        QAccessible::setActive(true);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(GridForm()->GridLog());
        if (!table || !table->tableInterface())
            return 0;
        int cells = 0;
        for (int r = 0; r < table->tableInterface()->rowCount(); ++r)
            for (int c = 0; c < table->tableInterface()->columnCount(); ++c)
                cells += table->tableInterface()->cellAt(r, c) ? 1 : 0;
        return cells;
    }
    void OpenGrid()
    {
        if (!GridForm())
            MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
        ASSERT_TRUE(ProcessEventsUntil([] { return GridForm() && GridForm()->isVisible(); }));
    }
};
}  // namespace

// Closing the Log window, a view reload and the exit free the cells a
// screen reader has seen at once: each had taken minutes (the run of
// persistent indexes walked for each one freed), with the program at full
// load and deaf to SIGTERM. The bound only tells a hang from a close.
TEST_F(GridAccessibilityFixture, ClosingTheWalkedGridAViewReloadAndTheExitDoNotHang)
{
    constexpr qint64 kHangMs = 20000;
    QElapsedTimer t;
    ASSERT_NO_FATAL_FAILURE(OpenGrid());
    ASSERT_GT(WalkCells(), 30000);
    t.start();
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();  // closes it
    ASSERT_FALSE(GridForm());
    EXPECT_LT(t.elapsed(), kHangMs) << "closing the Log window";

    ASSERT_NO_FATAL_FAILURE(OpenGrid());
    ASSERT_GT(WalkCells(), 30000);
    t.restart();
    MainMenu()->Item(QStringLiteral("CreateBackupMenu"))->trigger();
    EXPECT_LT(t.elapsed(), kHangMs) << "the view reload of a backup";

    ASSERT_NO_FATAL_FAILURE(OpenGrid());
    ASSERT_GT(WalkCells(), 30000);
    t.restart();
    Form->close();
    Form.reset();
    EXPECT_LT(t.elapsed(), kHangMs) << "the exit";
}
