/*
 * Runs the non-standard call table's window against a real log and checks which stored QSOs its Go
 * button rewrites. The fixture puts rows straight into Main; a test fills the grid through its
 * model, presses Go and reads the result back with SQL. Accepting the window saves the table to a
 * file, and a second window built later has to show the same row. Answers to message boxes are
 * queued before the call that asks.
 */
#include "qso/NonStandardCallForm.h"
#include "CountryLogFixture.h"
#include "Utils/core/Utils_Msg.h"
#include <QAbstractItemModel>
#include <QFile>
#include <QTableView>

namespace {

struct NonStandardCallFixture : TCountryLogFixture {
    void Qso(const QString& call, double day)
    {
        // Country G and Spec 0 are the untouched state, so a rewritten row can be told from one
        // that was passed over.
        Log.C().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO, BandADIF, Mode, Country, Continent, Prefix, Spec) "
                        "VALUES (:c, :d, 0.5, '20M', 'CW', 'G', 'EU', 'GB25', 0)",
                        {{"c", call}, {"d", day}});
    }
};

}  // namespace

TEST_F(NonStandardCallFixture, GoOnAOneYearPeriodAndTheTableFileKept)
{
    Qso("GB25XYZ", WorkedDay(2022, 6, 1));
    Qso("GB25ABC", WorkedDay(2021, 12, 31));  // before the period
    {
        // The block destroys this window before the next one is built, so the later checks rest on
        // the saved file and not on a live grid.
        TNonStandardCallForm f(*Log.Module);
        f.show();
        EXPECT_EQ(f.Grid->model()->rowCount(), 0);
        f.AppendRow();
        QAbstractItemModel* m = f.Grid->model();
        ASSERT_EQ(m->rowCount(), 1);
        EXPECT_TRUE(m->setData(m->index(0, 0), "GB25"));
        EXPECT_TRUE(m->setData(m->index(0, 1), "W2"));
        EXPECT_TRUE(m->setData(m->index(0, 2), QDate(2022, 1, 1)));
        EXPECT_TRUE(m->setData(m->index(0, 3), QDate(2022, 12, 31)));
        f.GoButtonClick();
        EXPECT_EQ(Rebuilds, 1);
        f.accept();  // saves the table file
    }
    // W2 in the second column gives country K and continent NA, while Prefix stays GB25.
    EXPECT_EQ(Log.Rows("Call = 'GB25XYZ' AND Country = 'K' AND Continent = 'NA' AND Prefix = 'GB25' AND Spec <> 0"), 1);
    EXPECT_EQ(Log.Rows("Call = 'GB25ABC' AND Country = 'G' AND Spec = 0"), 1);
    ASSERT_TRUE(QFile::exists(TNonStandardCallForm::TableFilePath()));

    TNonStandardCallForm again(*Log.Module);
    again.show();
    QAbstractItemModel* m = again.Grid->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, 0).data().toString(), "GB25");
    EXPECT_EQ(m->index(0, 3).data(Qt::EditRole).toDate(), QDate(2022, 12, 31));

    // Ctrl+Delete asks first; Cancel keeps the row, OK deletes it.
    again.Grid->setCurrentIndex(m->index(0, 0));
    QueueMsgAnswer(IDCANCEL);
    again.DeleteCurrentRow();
    EXPECT_EQ(again.Grid->model()->rowCount(), 1);
    QueueMsgAnswer(IDOK);
    again.DeleteCurrentRow();
    EXPECT_EQ(again.Grid->model()->rowCount(), 0);
}

TEST_F(NonStandardCallFixture, AnEmptyTableStillRebuilds)
{
    Qso("GB25XYZ", WorkedDay(2022, 6, 1));
    TNonStandardCallForm f(*Log.Module);
    f.show();
    f.GoButtonClick();
    // With no rows in the table Go still asks for one rebuild, and the QSO stays as it was.
    EXPECT_EQ(Rebuilds, 1);
    EXPECT_EQ(Log.Rows("Country = 'G' AND Spec = 0"), 1);
    EXPECT_TRUE(RecordedMessages().empty());
}
