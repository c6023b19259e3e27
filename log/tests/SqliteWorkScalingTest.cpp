// The log's open, a grid page and a QSO appended as the outside programs'
// links append it (WSJT-X, the network logger) run the same SQLite work on
// a log of 2,000 and of 50,000 QSOs: while the worker builds the position
// index (the first view's pages at the end and the top) and once it is
// taken over (pages anywhere).
#include "SqliteWorkScaling.h"
#include "WorkedTestSupport.h"
#include "log/LogTableModel.h"
#include "Utils/db/QSOValues.h"
#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

bool WaitScalingIndex(TZrDataSet& dataSet)
{
    QDeadlineTimer deadline(30000);
    while (!dataSet.IndexReady() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return dataSet.IndexReady();
}

// Forty rows of the grid from `row` on, every column asked.
void ReadGridPage(TLogTableModel& model, int row)
{
    for (int r = row; r < row + 40 && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); c += 7)
            model.data(model.index(r, c));
}

int64_t AppendScalingQSO(TLogDataModule& m, int i)
{
    TQSOValues v;
    v.Set(lfCall, QStringLiteral("DL%1NEW").arg(i));
    v.Set(lfDateQSO, 46000.0 + i);
    v.Set(lfTimeQSO, 0.5);
    v.Set(lfBandADIF, QStringLiteral("20M"));
    v.Set(lfMode, QStringLiteral("FT8"));
    v.Set(lfFreq, 14.074);
    return m.AppendQSO(v, {});
}

}  // namespace

TEST(SqliteWorkScaling, LogOpenGridPageAndAppendedQSODoNotGrowWithTheLog)
{
    TWorkedLog log;
    struct TSide {
        TSqliteWorkCount::TWork Open, Page, Append, BuiltPage, BuiltAppend;
    } side[2];
    int n = 0;
    for (const int size : {SmallScalingLog, LargeScalingLog}) {
        GrowScalingLog(log.C(), QStringLiteral("Main"), size);
        TSide& s = side[n++];
        auto m = TWorkedLog::NewModule();
        m->LogBase.OpenDataBase(log.Path);
        sqlite3* db = m->LogConnection().Handle();
        s.Open = ScalingWorkOf(db, 1, [&] {
            m->SetLogName(QStringLiteral("Main"));
            m->LogDataSetOpenAndSort(false);
        });
        TZrDataSet& ds = *m->LogDataSet;
        ASSERT_TRUE(ds.Active());
        ASSERT_EQ(ds.RecordCount(), size);
        ASSERT_FALSE(ds.IndexReady());  // the worker builds the index
        TLogTableModel model(ds);
        // Before the index the grid shows the end of the log (the first
        // view) and its top; pages far from both wait for the index.
        s.Page = ScalingWorkOf(db, 3, [&] {
            ReadGridPage(model, size - 40);
            ReadGridPage(model, size - 120);
            ReadGridPage(model, 0);
        });
        s.Append = ScalingWorkOf(db, 5, [&] {
            for (int i = 0; i < 5; ++i)
                ASSERT_GT(AppendScalingQSO(*m, i), 0);
        });
        ASSERT_EQ(ds.RecordCount(), size + 5);
        ASSERT_TRUE(WaitScalingIndex(ds));
        ASSERT_EQ(ds.RecordCount(), size + 5);
        s.BuiltPage = ScalingWorkOf(db, 3, [&] {
            ReadGridPage(model, size / 3);
            ReadGridPage(model, size / 7);
            ReadGridPage(model, 100);
        });
        s.BuiltAppend = ScalingWorkOf(db, 5, [&] {
            for (int i = 5; i < 10; ++i)
                ASSERT_GT(AppendScalingQSO(*m, i), 0);
        });
        EXPECT_EQ(ds.RecNo(), ds.RecordCount());  // the last QSO, at the end of the date order
        m->CloseForShutDown();
        log.C().Execute(QStringLiteral("DELETE FROM Main WHERE Call LIKE 'DL%NEW'"));
    }
    ExpectScalingWorkKept("the log's open", side[0].Open, side[1].Open);
    ExpectScalingWorkKept("a grid page while the index is built", side[0].Page, side[1].Page);
    ExpectScalingWorkKept("an appended QSO while the index is built", side[0].Append, side[1].Append);
    ExpectScalingWorkKept("a grid page", side[0].BuiltPage, side[1].BuiltPage);
    ExpectScalingWorkKept("an appended QSO", side[0].BuiltAppend, side[1].BuiltAppend);
}
