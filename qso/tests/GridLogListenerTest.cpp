// The grid's log listener on a real log: the scroll bar, the totals and the
// selection's end follow the log data set's moves in the active grid; an
// opened log sends the caret to QSO entry unless the grid holds it; one
// listener however often it is installed.
#include "qso/grid/GridLogListener.h"
#include "qso/grid/GridForm.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/station/ProgramServices.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Runs the listener against a real 30-row log shown in a real grid window. A move of the log data
// set reaches the scroll bar, the status text and the module's EndSelRecNo, which the tests read
// back; the focus service is replaced by a counter, so a request for the caret shows as a number.
// SetUp installs the listener before the log opens and builds the form last, and TearDown undoes
// this from the form backwards.
struct GridLogListenerFixture : ::testing::Test {
    TWorkedLog Log;
    std::unique_ptr<TGridForm> Form;
    std::function<void()> SavedFocus;
    int Focused = 0;

    void SetUp() override
    {
        InitLogFieldTable();
        for (int i = 0; i < 30; ++i)
            Log.Insert({{"Call", QStringLiteral("K%1AB").arg(i)}, {"DateQSO", WorkedDay(2001, 1, 1) + i},
                        {"Mode", "CW"}, {"BandADIF", "20M"}, {"Color", 16777215}});
        // The service outlives the fixture and the counting lambda captures this, so the old
        // function is kept for TearDown to put back; otherwise a later call would write into a
        // destroyed fixture.
        SavedFocus = ProgramServices().SetFocusToQSOEntryForm;
        ProgramServices().SetFocusToQSOEntryForm = [this] { ++Focused; };
        InstallGridLogListener();
        InstallGridLogListener();
        Log.Open();
        InstallLogDataSetEvents(*Log.Module);
        Form = std::make_unique<TGridForm>(*Log.Module);
        Form->resize(900, 500);
        Form->show();
        QApplication::processEvents();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The form was built on the log module, so it goes while the module and its handlers are
        // still there.
        Form.reset();
        UninstallLogDataSetEvents(*Log.Module);
        ProgramServices().SetFocusToQSOEntryForm = SavedFocus;
    }
    TZrDataSet& DS() { return *Log.Module->LogDataSet; }
};

TEST_F(GridLogListenerFixture, TheScrollBarTotalsAndSelectionEndFollowTheLogDataSetInTheActiveGrid)
{
    // EndSelRecNo follows only in the active window, so activation must be processed before the
    // first move.
    Form->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(Form->isActiveWindow());
    DS().First();
    EXPECT_EQ(Form->GridLogVScrollBar()->minimum(), 1);
    EXPECT_EQ(Form->GridLogVScrollBar()->maximum(), 30);
    EXPECT_EQ(Form->GridLogVScrollBar()->value(), 1);
    EXPECT_EQ(Form->StatusText(0), QStringLiteral("QSO № 1 / Total QSO: 30"));
    EXPECT_EQ(Log.Module->EndSelRecNo, 1);
    // The step is relative: from record 1, 11 further is record 12.
    DS().MoveBy(11);
    EXPECT_EQ(Form->GridLogVScrollBar()->value(), 12);
    EXPECT_EQ(Form->StatusText(0), QStringLiteral("QSO № 12 / Total QSO: 30"));
    EXPECT_EQ(Log.Module->EndSelRecNo, 12);
    // Moves while another window is active leave the selection's end alone.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(Form->isActiveWindow());
    // The scroll bar and totals still go to 30, while EndSelRecNo keeps the 12 of the last move
    // made in the active window.
    DS().Last();
    EXPECT_EQ(Form->GridLogVScrollBar()->value(), 30);
    EXPECT_EQ(Form->StatusText(0), QStringLiteral("QSO № 30 / Total QSO: 30"));
    EXPECT_EQ(Log.Module->EndSelRecNo, 12);
}

TEST_F(GridLogListenerFixture, AnOpenedLogSendsTheCaretToQSOEntryOnceUnlessTheGridHoldsIt)
{
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &elsewhere);
    // Installed twice, told once.
    int before = Focused;
    // Compared with a count taken just before, since opening the log in SetUp may already have
    // raised it.
    Log.Module->LogDataSetOpenAndSort(false);
    EXPECT_EQ(Focused, before + 1);
    Form->activateWindow();
    Form->GridLog()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Form->isAncestorOf(QApplication::focusWidget()));
    before = Focused;
    Log.Module->LogDataSetOpenAndSort(false);
    EXPECT_EQ(Focused, before);
}

}  // namespace
