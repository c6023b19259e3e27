// The grid's delete dialog and duplicate delete on a small real log with the
// worked stores: what the preview shows, what goes, and what the stores
// still count afterwards.
#include "GridOpsTestSupport.h"
#include "log/LogTableModel.h"
#include "qso/grid/DeleteQSOForm.h"
#include "Utils/core/Utils_Msg.h"
#include <QPushButton>
#include <QTableView>

namespace {

using DeleteQSOFixture = TGridOpsFixture;

// Keys 5 and 7 lie outside the filter, yet the preview must list them, because the delete works on
// the selection and not on the rows in view.
TEST_F(DeleteQSOFixture, PreviewCountsTheSelectionInLogOrderWhateverTheFilter)
{
    Select({2, 5, 7});
    OpenGrid();
    Log->Module->Sort.Fields = {"DateQSO", "TimeQSO"};
    Log->Module->Sort.Ascending = false;
    FilterUpToKey(4);
    TDeleteQSOForm form(*Log->Module, *Form);
    EXPECT_TRUE(form.DeletesSelected());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Delete selected QSO (3 QSO)"));
    TZrDataSet& preview = form.QSOForDeleteDataSet();
    std::vector<int> keys;
    for (preview.First(); !preview.Eof(); preview.Next())
        keys.push_back(preview.Value("KeyField").toInt());
    // The log is sorted by date and time, descending, so the preview gives 7, 5, 2 although the
    // keys were selected as 2, 5, 7.
    EXPECT_EQ(keys, (std::vector<int>{7, 5, 2}));
    // The preview paints the log's columns.
    EXPECT_GT(form.GridLog->model()->columnCount(), 10);
    EXPECT_EQ(form.GridLog->model()->rowCount(), 3);
}

TEST_F(DeleteQSOFixture, ACountryWhoseOnlyQSOGoesIsNoLongerWorkedWhateverTheAnswer)
{
    // Both answers must lead to the same stores: the deleted QSOs are taken out of them even when
    // the full recalculation is declined.
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        // The framework has already called SetUp once, so each pass tears that log down and builds
        // a fresh one. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        Select({2, 5, 7});
        OpenGrid();
        FilterUpToKey(4);  // 5 and 7 are hidden
        // JA and OH2BH must count as worked before the delete, or finding them new afterwards
        // would prove nothing.
        ASSERT_EQ(CountryStatistic()->AreaStatistic("JA"), TAreaStatistic::asWkd);
        ASSERT_TRUE((DupeQSOStatistic()->AreaStatistic("OH2BH") != TAreaStatistic::asNew));
        TDeleteQSOForm form(*Log->Module, *Form);
        // The answer has to be queued before the click, since the question is asked while the
        // click is being handled.
        QueueMsgAnswer(answer);
        form.DeleteButton->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // The log starts with 10 QSOs, so 7 remain after the three deletes.
        EXPECT_EQ(Log->Rows("1 = 1"), 7);
        EXPECT_EQ(Log->Rows("KeyField IN (2, 5, 7)"), 0);
        // Deleting a selection asks one question, the one about statistics; there is no "Are you
        // sure?" as there is for the current QSO.
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Recalculate all statistics?"));
        EXPECT_EQ(CountryStatistic()->AreaStatistic("JA"), TAreaStatistic::asNew);
        EXPECT_EQ(CountryStatistic()->AreaStatistic("OH"), TAreaStatistic::asNew);
        // DL keeps its other QSO; its 40M entry went with QSO 2.
        EXPECT_EQ(CountryStatistic()->AreaStatistic("DL"), TAreaStatistic::asWkd);
        EXPECT_FALSE(CountryStatistic()->Entries("DL").join(u',').contains("40M"));
        EXPECT_FALSE((DupeQSOStatistic()->AreaStatistic("OH2BH") != TAreaStatistic::asNew));
        EXPECT_TRUE((DupeQSOStatistic()->AreaStatistic("DL1ABC") != TAreaStatistic::asNew));
        // The list of deleted calls must not outlive the delete, or a later one would start with
        // calls left in it.
        EXPECT_TRUE(Log->Module->BulkDeletedCalls.isEmpty());
        // The filter up to key 4 is still on and key 2 is gone, which leaves three rows in view
        // although the log holds 7.
        EXPECT_EQ(Form->StatusText(0), QStringLiteral("QSO № 3 / Total QSO: 3"));
    }
}

TEST_F(DeleteQSOFixture, WithoutSelectionOnlyTheCurrentQSOGoesAfterTheQuestion)
{
    OpenGrid();
    ASSERT_TRUE(DS().Locate(4));
    TDeleteQSOForm form(*Log->Module, *Form);
    EXPECT_FALSE(form.DeletesSelected());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Delete current QSO"));
    EXPECT_EQ(form.QSOForDeleteDataSet().RecordCount(), 1);
    // Answers are used up in the order they are queued, so the confirmation comes before the
    // statistics question.
    QueueMsgAnswer(IDOK);   // "Are you sure?"
    QueueMsgAnswer(IDNO);   // the statistics question
    form.DeleteButton->click();
    ASSERT_GE(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Are you sure?"));
    EXPECT_EQ(Log->Rows("KeyField = 4"), 0);
    EXPECT_EQ(Log->Rows("1 = 1"), 9);
    // Key 4 was the one QSO with G, so the country falls back to new.
    EXPECT_EQ(CountryStatistic()->AreaStatistic("G"), TAreaStatistic::asNew);
}

TEST_F(DeleteQSOFixture, DeleteKeysAreRefusedWhileTheLogIsEdited)
{
    Select({1});
    OpenGrid();
    bool dialog = false;
    // The hook takes the place of the real dialog; the flag tells whether the menu item got past
    // the edit check.
    GridFormHooks().ShowDeleteQSOForm = [&] { dialog = true; };
    DS().Edit();
    DS().SetValue("Name", "X");
    Item("DeleteSelectedMenu")->trigger();
    Item("DeleteCurrentMenu")->trigger();
    EXPECT_FALSE(dialog);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Log in Edit State! Save/Cancel changes!"));
    DS().Cancel();
    Item("DeleteSelectedMenu")->trigger();
    EXPECT_TRUE(dialog);
    // Still 10 rows: the refused items deleted nothing, and the last one reached just the hook.
    EXPECT_EQ(Log->Rows("1 = 1"), 10);
}

// Times are fractions of a day, so 1.0 / 1440 is one minute, inside the 2 minutes passed to the
// delete. The copy alone carries QSLR = True, which makes the merge visible in the QSO that stays.
TEST_F(DeleteQSOFixture, DupeDeleteMergesWithinTheMinutesAndReopensOnTheQSO)
{
    // A second QSO with DL1ABC on 20M CW a minute after the first.
    C().Execute("INSERT INTO Main (Call, Country, BandADIF, Mode, DateQSO, TimeQSO, QSLR) "
                "SELECT Call, Country, BandADIF, Mode, DateQSO, TimeQSO + 1.0 / 1440, True FROM Main WHERE KeyField = 1");
    OpenGrid();
    // The cursor is put on a QSO that has no part in the merge, so that finding key 6 again
    // afterwards shows the position was restored.
    ASSERT_TRUE(DS().Locate(6));
    QueueMsgAnswer(IDOK);  // "Delete records: 1"
    QueueMsgAnswer(IDNO);
    EXPECT_TRUE(DeleteDupeQSOMinutes(*Log->Module, 2));
    EXPECT_EQ(Log->Rows("Call = 'DL1ABC' AND BandADIF = '20M'"), 1);
    EXPECT_EQ(Log->Rows("KeyField = 1 AND QSLR = True"), 1);  // the later QSO's flag survives
    EXPECT_EQ(DS().Value("KeyField").toInt(), 6);
    ASSERT_GE(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("Delete records: 1"));
}

}  // namespace
