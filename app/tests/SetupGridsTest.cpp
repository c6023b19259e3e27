/*
 * Drives the setup dialog's editable grids over real databases in a temporary folder and checks
 * both what a grid shows and what reaches its table. The tests find a grid by object name, change
 * it through its model, key events or menu actions, and often read the result over a second
 * connection. Questions to the user go through the shared SetupGridsHooks(), filled by the
 * fixtures and cleared after each test. Typed edits wait until the cursor leaves the row or OK is
 * pressed, while colours, profiles, deletes and moved rows are written at once, so the moment of
 * each check matters.
 */
#include "app/settings/SetupForm.h"
#include "app/settings/SetupGrids.h"
#include "app/settings/SetupPage.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/WaitForm.h"
#include "SetupPageTestSupport.h"
#include "ModalAnswer.h"
#include "app/commands/ProfileDialogs.h"
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

namespace {

// Sets up a log database with a filled Bands table, both ini files and hooks that answer for the
// user. The hooks and Params point into this object, so they are valid just as long as the fixture
// lives.
class SetupGridsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + "/";
        for (const char* sub : {"INI", "DATA", "Log"})
            QDir().mkpath(Data + sub);
        // Uses the band plan from the source tree, so the row counts in the tests follow that file
        // and are never written as fixed numbers.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/BandPlan.txt"), Data + "DATA/BandPlan.txt"));
        QString error;
        CreateAccessDatabase(Data + "Log/main.kvr2", error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Log.Open(Data + "Log/main.kvr2");
        // Fills the Bands table from the copied file, so the copy and the open connection must
        // both come first.
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(Data, Log));
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        RegisterProgramSetupPages();
        // The grids work on the fixture's own connection, which is what lets a test damage the
        // table through Log before it makes a form.
        SetupGridsHooks().LogConnection = [this] { return &Log; };
        // Answers yes to each delete and counts the questions, so a test can tell "refused" from
        // "never asked".
        SetupGridsHooks().ConfirmDelete = [this](QWidget*) {
            ++Asked;
            return true;
        };
        Params.MainIni = Main.get();
        Params.ViewIni = View.get();
        Params.DataFolder = Data;
        Params.ProgramFolder = Data;
        Params.CurrentPriorityClass = [] { return 3; };
        ClearRecordedMessages();
    }
    // The hooks are process-wide and capture this fixture and locals of a test. Resetting them
    // keeps a later test from calling into objects that no longer exist.
    void TearDown() override { SetupGridsHooks() = {}; }

    // Counts over a connection of its own, so it sees what has really been written and not what
    // the grid still holds. The condition is appended as it stands and must begin with a space.
    int bandRowsSeenElsewhere(const QString& where = {})
    {
        TZrConnection other;
        other.Open(Data + "Log/main.kvr2");
        return other.ExecuteScalar("SELECT COUNT(*) FROM Bands" + where).toInt();
    }
    // Makes the band page current first, so the grid is on the visible tab when the tests give it
    // focus and send it keys.
    TSetupGridView* bandGrid(TSetupForm& form)
    {
        form.PageControl()->setCurrentIndex(SetupPageIndex("BandSetupTabSheet"));
        auto* grid = form.findChild<TSetupGridView*>("BandGrid");
        EXPECT_NE(grid, nullptr);
        return grid;
    }
    // Looks a column up by its header text, so the tests don't depend on column order. An unknown
    // name gives -1.
    static int column(TSetupGridView* grid, const char* name)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(name))
                return c;
        return -1;
    }

    // Declared before the connection and the ini objects, so the folder is removed after they are
    // gone.
    QTemporaryDir Dir;
    QString Data;
    TZrConnection Log;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
    int Asked = 0;
};

TEST_F(SetupGridsFixture, EditedBandRowReachesTheDatabaseWhenTheCursorLeavesIt)
{
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    // The test edits rows 1 and 2, so the grid must have them.
    ASSERT_GT(grid->model()->rowCount(), 3);
    const int modeColumn = column(grid, "Mode");
    grid->setCurrentIndex(grid->model()->index(1, modeColumn));
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, modeColumn), "EDITED", Qt::EditRole));
    // Still on the row: nothing written yet.
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'EDITED'"), 0);
    // Moving to another row is what posts the edit. Moving within the row would not be enough, so
    // the row changes here while the column stays.
    grid->setCurrentIndex(grid->model()->index(2, modeColumn));
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'EDITED'"), 1);
    // A value with a quote is bound, not spliced into the statement.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(2, modeColumn), "O'Brien", Qt::EditRole));
    // The edit in row 2 is still pending at this point. Closing by reject has to drop it and must
    // not treat the close as leaving the row.
    form.reject();
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'O''Brien'"), 0);  // Cancel posts nothing more
}

TEST_F(SetupGridsFixture, OKPostsTheRowStillBeingEdited)
{
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    const int modeColumn = column(grid, "Mode");
    grid->setCurrentIndex(grid->model()->index(0, modeColumn));
    // The cursor stays on this row until the end, so OK alone has to post the edit.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, modeColumn), "O'Brien", Qt::EditRole));
    form.OKButtonClick();
    // The doubled quote is SQL's way to write a single one inside a literal, so this looks for
    // O'Brien exactly as typed.
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'O''Brien'"), 1);
}

TEST_F(SetupGridsFixture, CtrlDeleteRemovesExactlyOneRowOfTheFocusedGrid)
{
    const int before = bandRowsSeenElsewhere();
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    grid->setFocus();
    // Lets the focus change take effect. The key acts on the grid that has the focus, so sending
    // it too early could miss the grid.
    QApplication::processEvents();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(Asked, 1);
    // The row must be gone from the database and from the view by exactly one, without waiting for
    // OK.
    EXPECT_EQ(bandRowsSeenElsewhere(), before - 1);
    EXPECT_EQ(grid->model()->rowCount(), before - 1);

    // Refused: nothing deleted. Focus outside every grid: nothing asked.
    SetupGridsHooks().ConfirmDelete = [this](QWidget*) {
        ++Asked;
        return false;
    };
    // sendEvent works at once and doesn't take the event over, so the same object on the stack can
    // be sent a second time.
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(bandRowsSeenElsewhere(), before - 1);
    EXPECT_EQ(Asked, 2);
    form.PageControl()->setFocus();
    QApplication::processEvents();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(form.PageControl(), &again);
    // One question was accepted and one refused, which makes 2. The key sent to the tab control
    // must not add a third.
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(bandRowsSeenElsewhere(), before - 1);
}

TEST_F(SetupGridsFixture, ResetRestoresTheShippedBandPlan)
{
    const int shipped = bandRowsSeenElsewhere();
    // The table is damaged in two ways, with rows missing and values changed. A reset that just
    // filled in missing rows would leave 'XX' behind, and one that just updated rows would leave
    // the count short.
    Log.Execute("DELETE FROM Bands WHERE BandName < 10");
    Log.Execute("UPDATE Bands SET Mode = 'XX'");
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    // Proves that the grid was loaded from the damaged table, without which the checks after the
    // reset would mean little.
    ASSERT_LT(grid->model()->rowCount(), shipped);
    auto* reset = grid->findChild<QAction*>("BandGridResetMenu");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QString("Reset BandPlan"));
    reset->trigger();
    EXPECT_EQ(grid->model()->rowCount(), shipped);
    EXPECT_EQ(bandRowsSeenElsewhere(), shipped);
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'XX'"), 0);
    // The old current row may not exist in the rebuilt table, so the cursor goes back to the first
    // one.
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(SetupGridsFixture, BandGridPickListsAndTheColourCell)
{
    // The section names of this file, not its keys, become the Profile pick list. It is written
    // before the form is made so that the list can be read from it.
    ASSERT_TRUE(WriteTestFile(Data + "INI/profile.ini", "[Contest]\r\nA=1\r\n[Home]\r\nB=2\r\n"));
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    EXPECT_EQ(grid->PickList("TrxMode"),
              QStringList({"CW", "CW_R", "USB", "LSB", "DIG_U", "DIG_L", "FM", "AM"}));
    EXPECT_EQ(grid->PickList("Profile"), QStringList({"Contest", "Home"}));
    // The editor of a pick-list cell is the drop-down with the list, on the cell's value.
    const int trx = column(grid, "TrxMode");
    auto* delegate = grid->itemDelegateForColumn(trx);
    ASSERT_NE(delegate, nullptr);
    // The editor is made by hand as the view would make it. It is a child of the viewport but is
    // owned here, and goes first because it is destroyed before the form.
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid->viewport(), {}, grid->model()->index(0, trx)));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 8);
    box->setCurrentText("FM");
    // This is the step a view runs when an editor is finished. Choosing a text in the box alone
    // doesn't touch the cell.
    delegate->setModelData(box, grid->model(), grid->model()->index(0, trx));
    EXPECT_EQ(grid->model()->index(0, trx).data().toString(), QString("FM"));

    // The colour cell shows its colour, not the number; the box starts on it.
    const int colour = column(grid, "Color");
    const QModelIndex cell = grid->model()->index(1, colour);
    const int stored = cell.data(Qt::EditRole).toInt();
    // An invalid display value keeps the number from being painted over the colour. The number
    // itself stays available through the edit role.
    EXPECT_FALSE(cell.data(Qt::DisplayRole).isValid());
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), ColorToQColor(stored));
    QColor started;
    QColor answer;  // invalid: the box cancelled
    // The hook captures answer by reference, so changing that variable later changes the next
    // reply without setting the hook again.
    SetupGridsHooks().ChooseColor = [&](QWidget*, const QColor& start) {
        started = start;
        return answer;
    };
    grid->setCurrentIndex(cell);
    grid->setFocus();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(grid, &f2);
    EXPECT_EQ(started, ColorToQColor(stored));
    // An invalid colour means the box was cancelled, and the stored number must stay.
    EXPECT_EQ(cell.data(Qt::EditRole).toInt(), stored);
    answer = QColor(1, 2, 3);
    QApplication::sendEvent(grid, &f2);
    // Set and posted at once, still on the row.
    const TColor chosen = QColorToColor(QColor(1, 2, 3));
    EXPECT_EQ(cell.data(Qt::EditRole).toInt(), chosen);
    // Unlike a typed edit, the colour is in the database while the cursor is still on the row.
    EXPECT_EQ(bandRowsSeenElsewhere(QString(" WHERE Color = %1").arg(chosen)), 1);
}

TEST_F(SetupGridsFixture, BandProfileCellOpensTheProfileChooserOnTheRowsProfile)
{
    ASSERT_TRUE(WriteTestFile(Data + "INI/profile.ini", "[Contest]\r\nA=1\r\n[Home]\r\nB=2\r\n"));
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    const int profile = column(grid, "Profile");
    const QModelIndex cell = grid->model()->index(1, profile);
    ASSERT_TRUE(cell.data(Qt::EditRole).toString().isEmpty());
    grid->setCurrentIndex(cell);
    grid->setFocus();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // Arms the answer first and then sends F2. The key opens a modal dialog inside sendEvent, so
    // nothing placed after that call could answer it.
    const auto answer = [&](const char* pick, bool ok, QString& caption, QString& preset) {
        WhenModalDialog<TSelectProfileForm>([=, &caption, &preset](TSelectProfileForm& d) {
            caption = d.windowTitle();
            // The preselected item is noted before another one is chosen, since it shows which
            // profile the row had when the dialog opened.
            preset = d.ProfilesList->currentItem()->text();
            d.ProfilesList->setCurrentItem(d.ProfilesList->findItems(QLatin1String(pick), Qt::MatchExactly).value(0));
            (ok ? d.OKButton : d.CancelButton)->click();
        });
        QApplication::sendEvent(grid, &f2);
    };
    QString caption, preset;
    answer("Home", true, caption, preset);
    // The caption is a fixed text followed by the profile's name, so without a profile it ends in
    // a space.
    EXPECT_EQ(caption, QString("Active Profile "));
    EXPECT_EQ(preset, QString("<none>"));
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), QString("Home"));
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Profile = 'Home'"), 1);  // posted at once

    answer("Contest", false, caption, preset);  // Cancel leaves the row alone
    EXPECT_EQ(caption, QString("Active Profile Home"));
    EXPECT_EQ(preset, QString("Home"));
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), QString("Home"));

    answer("<none>", true, caption, preset);
    EXPECT_TRUE(cell.data(Qt::EditRole).toString().isEmpty());
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Profile = 'Home'"), 0);
}

TEST_F(SetupGridsFixture, InsertAppendsARowWrittenOnlyWhenChanged)
{
    const int before = bandRowsSeenElsewhere();
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    grid->setFocus();
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(grid, &insert);
    ASSERT_EQ(grid->model()->rowCount(), before + 1);
    // Rows count from 0, so with "before" old rows the new one has the index "before", which is
    // the end of the list.
    EXPECT_EQ(grid->currentIndex().row(), before);
    // Left untouched: never written.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    EXPECT_EQ(bandRowsSeenElsewhere(), before);

    QApplication::sendEvent(grid, &insert);
    // Taken from the model's current count, so it is the new row whether or not the untouched one
    // is still listed.
    const int row = grid->model()->rowCount() - 1;
    const int name = column(grid, "BandName"), mode = column(grid, "Mode");
    grid->model()->setData(grid->model()->index(row, name), "99", Qt::EditRole);
    grid->model()->setData(grid->model()->index(row, mode), "O'Brien", Qt::EditRole);
    // Both fields belong to one pending row, and leaving it writes them together as a single
    // insert.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    EXPECT_EQ(bandRowsSeenElsewhere(), before + 1);
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE BandName = '99' AND Mode = 'O''Brien'"), 1);
    // Posted again: the same row changes, no second insert.
    grid->setCurrentIndex(grid->model()->index(row, mode));
    grid->model()->setData(grid->model()->index(row, mode), "SSB2", Qt::EditRole);
    form.OKButtonClick();
    // Once inserted, the row has to be treated as an existing one. If the grid still took it for
    // new, this second post would add a row and the count would be before + 2.
    EXPECT_EQ(bandRowsSeenElsewhere(), before + 1);
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE BandName = '99' AND Mode = 'SSB2'"), 1);
}

TEST_F(SetupGridsFixture, DraggedModeRowsKeepTheirNewPlaceInIdOrder)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/Modes.txt"), Data + "DATA/Modes.txt"));
    ASSERT_TRUE(RebuildModesTableFromFile(Data, Log));
    // Reads the order back over a separate connection. The order of the Ids is the order of the
    // list, so a moved row has to show up here without any extra sort field.
    auto stored = [this] {
        TZrConnection other;
        other.Open(Data + "Log/main.kvr2");
        TZrQuery q(other);
        q.SetSQL("SELECT Mode FROM Modes ORDER BY Id");
        q.Exec();
        QStringList modes;
        while (q.Next())
            modes << q.Value(0).toString();
        return modes;
    };
    const QStringList before = stored();
    // The moves below use row 3, so at least four modes are needed.
    ASSERT_GE(before.size(), 4);
    TSetupForm form(Params);
    form.show();
    form.PageControl()->setCurrentIndex(SetupPageIndex("ModeSetupTabSheet"));
    auto* grid = form.findChild<TSetupGridView*>("ModesGrid");
    ASSERT_NE(grid, nullptr);
    auto shown = [grid] {
        QStringList modes;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            modes << grid->model()->index(r, 0).data().toString();
        return modes;
    };
    EXPECT_EQ(shown(), before);
    // Each move takes the row out and puts it in at its target index. Starting from A B C D, 0 to
    // 2 gives B C A D, then 3 to 1 gives B D C A, and 1 to 1 changes nothing.
    struct {
        int from, to;
    } moves[] = {{0, 2}, {3, 1}, {1, 1}};
    QStringList expected = before;
    for (const auto& m : moves) {
        grid->verticalHeader()->moveSection(m.from, m.to);
        expected.move(m.from, m.to);
        EXPECT_EQ(shown(), expected) << m.from << "->" << m.to;
        EXPECT_EQ(stored(), expected) << m.from << "->" << m.to;  // written at once
        // The move is carried out in the data and the header is set back to its natural order. If
        // the header kept its own shuffle, the rows would appear moved twice and the next drag
        // would start from wrong indexes.
        EXPECT_EQ(grid->verticalHeader()->visualIndex(m.from), m.from);
    }
    // Moves are written at once, so a cancel doesn't take them back.
    form.reject();
    EXPECT_EQ(stored(), expected);
}

// Adds a user database with a small RDA table to the base fixture. The base SetUp must run first,
// since it makes the DATA folder and sets Data.
class SetupGridToolsFixture : public SetupGridsFixture {
protected:
    void SetUp() override
    {
        SetupGridsFixture::SetUp();
        QString error;
        CreateAccessDatabase(Data + "DATA/UserDataBase.mdb", error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        User.Open(Data + "DATA/UserDataBase.mdb");
        User.Execute("CREATE TABLE RDA (Id INTEGER PRIMARY KEY, Call TEXT, RDA TEXT)");
        // The rows are inserted out of order on purpose: the grid lists them by call, so RA1DD
        // comes before UA9CC and row numbers in the tests follow that order.
        for (const char* row : {"('R1AA', 'SP-01')", "('R3BB', 'MO-02')", "('UA9CC', 'SV-03')", "('RA1DD', 'SP-04')"})
            User.Execute(QString("INSERT INTO RDA (Call, RDA) VALUES ") + row);
        SetupGridsHooks().UserDataBase = [this] { return &User; };
    }
    TSetupGridView* rdaGrid(TSetupForm& form)
    {
        form.PageControl()->setCurrentIndex(SetupPageIndex("RDABaseTabSheet"));
        auto* grid = form.findChild<TSetupGridView*>("RDAGrid");
        EXPECT_NE(grid, nullptr);
        return grid;
    }
    TZrConnection User;
};

TEST_F(SetupGridToolsFixture, FindGoesToTheNextMatchingRow)
{
    TSetupForm form(Params);
    form.show();
    ClearRecordedMessages();
    TSetupGridView* grid = rdaGrid(form);
    ASSERT_EQ(grid->model()->rowCount(), 4);  // R1AA, R3BB, RA1DD, UA9CC
    QString typed;
    int asked = 0;
    // Counts the questions and hands back whatever "typed" holds at that moment, so each step just
    // sets that variable before the key is sent.
    SetupGridsHooks().AskFindText = [&](QWidget*, QString& text) {
        ++asked;
        text = typed;
        return true;
    };
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(3, 0));  // the search starts after this row
    QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    // The search ignores case, looks at both columns, starts after the current row and wraps at
    // the end. From row 3 "sp-" wraps to 0, then skips MO-02 and stops at 2, then passes 3 and
    // wraps to 0 again; "ua9" is found in the call column at 3, and "R3bb" wraps to 1.
    struct {
        const char* text;
        int row;  // expected current row afterwards
    } steps[] = {{"sp-", 0}, {"sp-", 2}, {"sp-", 0}, {"ua9", 3}, {"R3bb", 1}};
    for (const auto& st : steps) {
        typed = st.text;
        QApplication::sendEvent(grid, &find);
        EXPECT_EQ(grid->currentIndex().row(), st.row) << st.text;
    }
    EXPECT_TRUE(RecordedMessages().empty());
    typed = "nowhere";
    QApplication::sendEvent(grid, &find);
    // With no match the cursor stays on the row of the last hit, and the user gets one message.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    // Five steps and the failed search make six questions. The band grid must leave this count as
    // it is.
    EXPECT_EQ(asked, 6);
    // The band grid has no find.
    TSetupGridView* bands = bandGrid(form);
    bands->setFocus();
    QApplication::sendEvent(bands, &find);
    EXPECT_EQ(asked, 6);
}

TEST_F(SetupGridToolsFixture, UpdateFromMergesTheListIntoTheGrid)
{
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    {
        // No address: the item is there, disabled.
        TSetupForm form(Params);
        form.show();
        auto* update = rdaGrid(form)->findChild<QAction*>("UpdateFromMenu");
        ASSERT_NE(update, nullptr);
        EXPECT_FALSE(update->isEnabled());
        form.reject();
    }
    // One line changes a call that is already listed and one adds a new call, so the four rows
    // become five.
    ASSERT_TRUE(WriteTestFile(Data + "www/rda.txt", " R1AA = SP-09 \r\nRZ0ZZ=KK-01\n"));
    SetupHttpServer server(Data + "www");
    const int port = server.Port();
    ASSERT_GT(port, 0);
    const QString url = QString("http://127.0.0.1:%1/rda.txt").arg(port);
    // The menu item takes its text and its enabled state from this key, so the address is stored
    // before the second form is made.
    Main->WriteString(RDAUpdateURLSection, RDAUpdateURLKey, url);
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = rdaGrid(form);
    auto* update = grid->findChild<QAction*>("UpdateFromMenu");
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->isEnabled());
    EXPECT_EQ(update->text(), "Update from " + url);
    update->trigger();
    EXPECT_NE(WaitForm(), nullptr);
    // The wait window closes when the download has ended, so its absence is the signal that the
    // merge can be checked.
    ASSERT_TRUE(ProcessEventsUntil([&] { return WaitForm() == nullptr; }, 15000));
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(User.ExecuteScalar("SELECT RDA FROM RDA WHERE Call = 'R1AA'").toString(), QString("SP-09"));
    EXPECT_EQ(User.ExecuteScalar("SELECT RDA FROM RDA WHERE Call = 'RZ0ZZ'").toString(), QString("KK-01"));
    // A grid left with updates switched off would hold the right rows but no longer repaint.
    EXPECT_TRUE(grid->updatesEnabled());
}

}  // namespace
