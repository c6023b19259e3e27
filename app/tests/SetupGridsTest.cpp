#include "app/settings/SetupForm.h"
#include "app/settings/SetupGrids.h"
#include "app/settings/SetupPage.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

namespace {

class SetupGridsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + "/";
        for (const char* sub : {"INI", "DATA", "Log"})
            QDir().mkpath(Data + sub);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/BandPlan.txt"), Data + "DATA/BandPlan.txt"));
        QString error;
        CreateAccessDatabase(Data + "Log/main.kvr2", error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        Log.Open(Data + "Log/main.kvr2");
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(Data, Log));
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        RegisterProgramSetupPages();
        SetupGridsHooks().LogConnection = [this] { return &Log; };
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
    void TearDown() override { SetupGridsHooks() = {}; }

    int bandRowsSeenElsewhere(const QString& where = {})
    {
        TZrConnection other;
        other.Open(Data + "Log/main.kvr2");
        return other.ExecuteScalar("SELECT COUNT(*) FROM Bands" + where).toInt();
    }
    TSetupGridView* bandGrid(TSetupForm& form)
    {
        form.PageControl()->setCurrentIndex(SetupPageIndex("BandSetupTabSheet"));
        auto* grid = form.findChild<TSetupGridView*>("BandGrid");
        EXPECT_NE(grid, nullptr);
        return grid;
    }
    static int column(TSetupGridView* grid, const char* name)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(name))
                return c;
        return -1;
    }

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
    ASSERT_GT(grid->model()->rowCount(), 3);
    const int modeColumn = column(grid, "Mode");
    grid->setCurrentIndex(grid->model()->index(1, modeColumn));
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, modeColumn), "EDITED", Qt::EditRole));
    // Still on the row: nothing written yet.
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'EDITED'"), 0);
    grid->setCurrentIndex(grid->model()->index(2, modeColumn));
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'EDITED'"), 1);
    // A value with a quote is bound, not spliced into the statement.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(2, modeColumn), "O'Brien", Qt::EditRole));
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
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, modeColumn), "O'Brien", Qt::EditRole));
    form.OKButtonClick();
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
    QApplication::processEvents();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(bandRowsSeenElsewhere(), before - 1);
    EXPECT_EQ(grid->model()->rowCount(), before - 1);

    // Refused: nothing deleted. Focus outside every grid: nothing asked.
    SetupGridsHooks().ConfirmDelete = [this](QWidget*) {
        ++Asked;
        return false;
    };
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(bandRowsSeenElsewhere(), before - 1);
    EXPECT_EQ(Asked, 2);
    form.PageControl()->setFocus();
    QApplication::processEvents();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(form.PageControl(), &again);
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(bandRowsSeenElsewhere(), before - 1);
}

TEST_F(SetupGridsFixture, ResetRestoresTheShippedBandPlan)
{
    const int shipped = bandRowsSeenElsewhere();
    Log.Execute("DELETE FROM Bands WHERE BandName < 10");
    Log.Execute("UPDATE Bands SET Mode = 'XX'");
    TSetupForm form(Params);
    form.show();
    TSetupGridView* grid = bandGrid(form);
    ASSERT_LT(grid->model()->rowCount(), shipped);
    auto* reset = grid->findChild<QAction*>("BandGridResetMenu");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QString("Reset BandPlan"));
    reset->trigger();
    EXPECT_EQ(grid->model()->rowCount(), shipped);
    EXPECT_EQ(bandRowsSeenElsewhere(), shipped);
    EXPECT_EQ(bandRowsSeenElsewhere(" WHERE Mode = 'XX'"), 0);
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

}  // namespace
