/*
 * Checks that a data set's record numbers, its pages and the table model over it agree with the
 * order SQLite itself gives for the same keys. The tests post, delete and move rows through the
 * data set, then compare against a plain ORDER BY query. They cover an index built within Open,
 * one built by a worker and taken over through the event loop, and the provisional positions used
 * until then. Others count the signals of the model and the statements run, so that an order that
 * is right but read wastefully also fails.
 */
#include "LogTestTable.h"
#include "log/LogTableModel.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <algorithm>
#include <sqlite3.h>

namespace {

// A log of several position segments, with equal dates (and null dates and
// times, or none until some are posted), checked against SQLite's own order
// after every change.
// Provisional: positions from queries throughout (the worker's index is
// never taken over, as no event loop runs).
struct LogTableModelAgreement : ::testing::TestWithParam<std::tuple<bool, bool, bool>> {
    // Members are destroyed in reverse order: the model goes before the data set it shows, and the
    // data set before the connection it reads from.
    TLogTestTable Log;
    TZrDataSet DataSet{*Log.Connection};
    std::unique_ptr<TLogTableModel> Model;
    // A fixed seed, so a failing row number comes back on the next run.
    QRandomGenerator Random{16};
    int KeyColumn = 0;

    bool Ascending() const { return std::get<0>(GetParam()); }
    bool WithNulls() const { return std::get<1>(GetParam()); }
    bool Provisional() const { return std::get<2>(GetParam()); }

    // With nulls, rows 0, 97, 194 and so on have no date (52 of 5000), rows 0, 89, 178 and so on
    // no time (57), and row 0 has neither. The rest share 200 dates, about 25 rows to a date, so
    // time and key decide often.
    void SetUp() override
    {
        Log.Connection->BeginTrans();
        for (int i = 0; i < 5000; ++i) {
            const QVariant date = WithNulls() && i % 97 == 0 ? QVariant() : QVariant(45000 + int(Random.bounded(200)));
            const QVariant time = WithNulls() && i % 89 == 0 ? QVariant() : QVariant(Random.bounded(1440) / 1440.0);
            Log.AddRow(QStringLiteral("R%1").arg(i), date, time);
        }
        Log.Connection->CommitTrans();
        // Set before Open, which is where the build of the index starts.
        DataSet.SetBackgroundIndex(Provisional());
        DataSet.Open(TLogTestTable::Parts({}, {}, Ascending()));
        Model = std::make_unique<TLogTableModel>(DataSet);
        // Field positions are known once the data set is open.
        KeyColumn = DataSet.FieldIndex("KeyField");
    }

    QVariant ModelKey(int row) const { return Model->data(Model->index(row, KeyColumn), Qt::EditRole); }

    // Compares the pages, the cells of the model and both lookups by key with SQLite's order.
    // Record numbers count from 1 and model rows from 0, hence the row + 1 throughout. It moves
    // the current record to the middle of the log, so a caller that needs a certain row has to go
    // there again afterwards. A failed ASSERT leaves just this helper, not the test.
    void ExpectAgreement()
    {
        const QVariantList order = Log.OrderedKeys({}, Ascending());
        ASSERT_EQ(Model->rowCount(), order.size());
        ASSERT_EQ(DataSet.RecordCount(), order.size());
        // Every row through pages that cross segment bounds.
        for (int64_t at = 0; at < order.size(); at += 700) {
            const auto rows = DataSet.ReadRecords(at, 700);
            for (size_t i = 0; i < rows.size(); ++i)
                ASSERT_EQ(rows[i][KeyColumn].toLongLong(), order[int(at + int64_t(i))].toLongLong()) << "row " << at + int64_t(i);
        }
        // Takes the first rows one by one, then strides: 0 to 10, then 141, 272 and so on. A
        // lookup for all 5000 rows would cost much more and the pages above have already compared
        // them.
        for (int row = 0; row < order.size(); row += row < 10 ? 1 : 131) {
            const QVariant key = order[row];
            ASSERT_EQ(ModelKey(row).toLongLong(), key.toLongLong()) << "row " << row;
            ASSERT_EQ(DataSet.RecNoOfKey(key), row + 1) << "row " << row;
            ASSERT_EQ(Model->RowOfKey(key), row);
        }
        const int last = int(order.size()) - 1;
        // Goes both ways between data set and model: Locate has to move the current row of the
        // model, and SetCurrentRow has to move the data set. With 5000 rows these are record 5000
        // and row 2499.
        ASSERT_TRUE(DataSet.Locate(order[last]));
        EXPECT_EQ(DataSet.RecNo(), last + 1);
        EXPECT_EQ(Model->CurrentRow(), last);
        Model->SetCurrentRow(last / 2);
        EXPECT_EQ(DataSet.Value("KeyField").toLongLong(), order[last / 2].toLongLong());
    }

    // Posts a row through the data set, so its position has to be worked out from the index kept
    // so far. A null date or time is allowed.
    void InsertAt(const QVariant& date, const QVariant& time, const QString& call)
    {
        DataSet.Insert();
        DataSet.SetValue("Call", call);
        DataSet.SetValue("DateQSO", date);
        DataSet.SetValue("TimeQSO", time);
        DataSet.Post();
    }
};

}  // namespace

TEST_P(LogTableModelAgreement, RecNoLocateAndModelAgreeThroughInsertsDeletesAndMoves)
{
    ExpectAgreement();

    // All on one date with times 0, 0.025, 0.05 and so on, so the new rows land among existing
    // ones of that day.
    for (int i = 0; i < 40; ++i)
        InsertAt(45100, i / 40.0, QStringLiteral("N%1").arg(i));
    // Also posted in the cases that start without nulls, where these are the first nulls the index
    // meets.
    InsertAt(QVariant(), 0.5, "NULLDATE");
    InsertAt(45050, QVariant(), "NULLTIME");
    ExpectAgreement();

    // Read once before the deletes. The keys stay usable while positions shift, because no two
    // steps pick the same row: 1, 161, up to 4641 of 5042.
    const QVariantList order = Log.OrderedKeys({}, Ascending());
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(DataSet.Locate(order[1 + i * 160]));
        DataSet.Delete();
    }
    ExpectAgreement();

    // Edits that move rows across the log, and one that does not move.
    for (int i = 0; i < 20; ++i) {
        // Positions 1, 231, up to 4371 get dates from 45199 down to 45028, so rows travel in both
        // directions. The data set has to stay on the row it moved, with the new record number.
        DataSet.SetRecNo(1 + i * 230);
        DataSet.Edit();
        DataSet.SetValue("DateQSO", 45199 - i * 9);
        DataSet.Post();
        EXPECT_EQ(DataSet.RecNo(), DataSet.RecNoOfKey(DataSet.Value("KeyField")));
    }
    // Mode is not among the order keys, so the row keeps its place.
    DataSet.Edit();
    DataSet.SetValue("Mode", "RTTY");
    DataSet.Post();
    ExpectAgreement();

    // One segment grows past two lengths and splits.
    Log.Connection->BeginTrans();
    // With date and time equal, the key alone orders these rows, and they go in next to each
    // other.
    for (int i = 0; i < 2200; ++i)
        InsertAt(45120, 0.5, QStringLiteral("S%1").arg(i));
    Log.Connection->CommitTrans();
    ExpectAgreement();

    // Deleting the same segment back to nothing.
    DataSet.Locate(Log.OrderedKeys("DateQSO = 45120 AND TimeQSO = 0.5", Ascending()).at(0));
    const int64_t at = DataSet.RecNo();
    // After a delete the next row takes over the same record number, so the loop eats through the
    // block without moving. It ends at the first row with another date or time, or as soon as the
    // position changes. Rows from SetUp with the same date and time go too.
    while (DataSet.Value("DateQSO").toDouble() == 45120 && DataSet.Value("TimeQSO").toDouble() == 0.5 && DataSet.RecNo() == at)
        DataSet.Delete();
    ExpectAgreement();

    // A data set opened afresh agrees with the one that kept its index.
    TZrDataSet fresh(*Log.Connection);
    // Built from the table as it is now, so a position that drifted in the long-lived data set
    // during the changes shows up as a difference.
    fresh.Open(TLogTestTable::Parts({}, {}, Ascending()));
    for (int64_t r = 1; r <= fresh.RecordCount(); r += 113) {
        fresh.SetRecNo(r);
        EXPECT_EQ(DataSet.RecNoOfKey(fresh.Value("KeyField")), r);
    }
}

namespace {

// Google Test wants names of letters and digits, unique within a suite, so the three flags are
// spelled out, as in "DescendingWithoutNullsProvisional".
std::string AgreementName(const ::testing::TestParamInfo<std::tuple<bool, bool, bool>>& info)
{
    return std::string(std::get<0>(info.param) ? "Ascending" : "Descending") +
           (std::get<1>(info.param) ? "WithNulls" : "WithoutNulls") + (std::get<2>(info.param) ? "Provisional" : "");
}

}  // namespace

// Every order, with and without nulls, final and provisional: four suites
// (each one CTest entry, run as a process of its own) of two cases each, so
// that they run in parallel.
INSTANTIATE_TEST_SUITE_P(Ascending, LogTableModelAgreement,
                         ::testing::Combine(::testing::Values(true), ::testing::Bool(), ::testing::Values(false)), AgreementName);
// The values are combined in the order in which the fixture reads the tuple: ascending, with
// nulls, provisional.
INSTANTIATE_TEST_SUITE_P(AscendingProvisional, LogTableModelAgreement,
                         ::testing::Combine(::testing::Values(true), ::testing::Bool(), ::testing::Values(true)), AgreementName);
INSTANTIATE_TEST_SUITE_P(Descending, LogTableModelAgreement,
                         ::testing::Combine(::testing::Values(false), ::testing::Bool(), ::testing::Values(false)), AgreementName);
INSTANTIATE_TEST_SUITE_P(DescendingProvisional, LogTableModelAgreement,
                         ::testing::Combine(::testing::Values(false), ::testing::Bool(), ::testing::Values(true)), AgreementName);

namespace {

// Rows of the data set in order against SQLite's own order of the same keys.
void ExpectLogTableOrder(TZrDataSet& dataSet, TZrConnection& connection, const QString& orderBy)
{
    // The caller's orderBy has to name KeyField last, or rows with equal keys could come back from
    // SQLite in another order than the data set's.
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT KeyField FROM Log ORDER BY ") + orderBy);
    q.Exec();
    QVariantList order;
    while (q.Next())
        order << q.Value(0);
    ASSERT_EQ(dataSet.RecordCount(), order.size());
    const int key = dataSet.FieldIndex("KeyField");
    // Samples the start, the middle, the end and two places between, instead of reading
    // everything. The list needs at least 64 rows, or the third start would be negative.
    for (int64_t at : {int64_t(0), int64_t(order.size() / 2 - 5), int64_t(order.size() - 64), int64_t(1023), int64_t(4097)}) {
        const auto rows = dataSet.ReadRecords(at, 64);
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i][key].toLongLong(), order[int(at + int64_t(i))].toLongLong()) << "row " << at + int64_t(i);
    }
    // The reverse way for the first row, one at a third and the last: from the key to the record
    // number.
    for (int row : {0, int(order.size()) / 3, int(order.size()) - 1})
        ASSERT_EQ(dataSet.RecNoOfKey(order[row]), row + 1);
}

// The index is taken over by an event on this thread, so waiting has to process events; merely
// sleeping would not bring it. Gives up after 20 seconds and returns false, which the callers
// assert on.
bool WaitLogIndexReady(TZrDataSet& dataSet)
{
    QDeadlineTimer deadline(20000);
    while (!dataSet.IndexReady() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return dataSet.IndexReady();
}

}  // namespace

// A new order is right from its first page, before the worker's index is
// there and after it is taken over; a second order asked for while the
// first is still being built wins, and the first build is never taken.
TEST(LogTableModel, BackgroundIndexKeepsTheOrderAndTheLastSortWins)
{
    TLogTestTable log;
    QRandomGenerator random(5);
    log.Connection->BeginTrans();
    for (int i = 0; i < 30000; ++i)
        log.AddRow(QStringLiteral("C%1").arg(random.bounded(3000)), i % 501 == 0 ? QVariant() : QVariant(45000 + int(random.bounded(900))),
                   random.bounded(1440) / 1440.0);
    log.Connection->CommitTrans();
    TZrDataSet dataSet(*log.Connection);
    dataSet.SetBackgroundIndex(true);
    // Counts how often an index is taken over, which is how a dropped build is told from one that
    // arrived.
    int ready = 0;
    dataSet.OnIndexReady = [&](TZrDataSet&) { ++ready; };
    TLogTableModel model(dataSet);

    TZrDataSetParts byDate = TLogTestTable::Parts();
    dataSet.Open(byDate);
    // No events are processed between Open and the checks, so the index can't be taken over yet,
    // however fast the worker is.
    EXPECT_TRUE(dataSet.IndexBuilding());
    EXPECT_FALSE(dataSet.IndexReady());
    // The current row kept by its key across the re-sort, as the grid does.
    dataSet.SetRecNo(12345);
    const QVariant current = dataSet.Value("KeyField");

    TZrDataSetParts byCall = byDate;
    // Call goes in front and date and time stay behind it to order the rows of one call, about 10
    // of them with 30000 rows over 3000 calls.
    byCall.OrderKeys.insert(byCall.OrderKeys.begin(), TZrOrderKey{QStringLiteral("Call"), true});
    // Opened while the build for the date order is still under way, which makes that build
    // outdated.
    dataSet.Open(byCall);
    ASSERT_TRUE(dataSet.Locate(current));
    // Found from provisional positions. The same number has to hold after the index is taken over,
    // or the grid would jump.
    const int64_t recNo = dataSet.RecNo();
    EXPECT_FALSE(dataSet.IndexReady());
    ExpectLogTableOrder(dataSet, *log.Connection, QStringLiteral("Call, DateQSO, TimeQSO, KeyField"));
    EXPECT_EQ(model.rowCount(), 30000);
    EXPECT_EQ(model.data(model.index(int(recNo - 1), dataSet.FieldIndex("KeyField")), Qt::EditRole), current);

    ASSERT_TRUE(WaitLogIndexReady(dataSet));
    // One more round of events, so that a late arrival of the first build would be counted before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 1);  // the date order's build was dropped
    EXPECT_EQ(dataSet.RecNo(), recNo);
    EXPECT_EQ(dataSet.Value("KeyField"), current);
    ExpectLogTableOrder(dataSet, *log.Connection, QStringLiteral("Call, DateQSO, TimeQSO, KeyField"));

    // Descending, with null dates: before and after the index.
    TZrDataSetParts descending = byCall;
    // Turns every key, as the index then has to be walked backwards with the null dates at the end
    // of each call.
    for (TZrOrderKey& k : descending.OrderKeys)
        k.Ascending = false;
    dataSet.Open(descending);
    ExpectLogTableOrder(dataSet, *log.Connection, QStringLiteral("Call DESC, DateQSO DESC, TimeQSO DESC, KeyField DESC"));
    // A post while the index is provisional moves the row; the build under
    // way takes the move over.
    dataSet.SetRecNo(100);
    dataSet.Edit();
    // The other calls begin with C, so in descending order ZZZZ goes from record 100 to record 1.
    dataSet.SetValue("Call", "ZZZZ");
    dataSet.Post();
    EXPECT_EQ(dataSet.RecNo(), 1);
    ExpectLogTableOrder(dataSet, *log.Connection, QStringLiteral("Call DESC, DateQSO DESC, TimeQSO DESC, KeyField DESC"));
    // The build began before the post. If it were taken over as it was read, the row would be back
    // near its old place.
    ASSERT_TRUE(WaitLogIndexReady(dataSet));
    ExpectLogTableOrder(dataSet, *log.Connection, QStringLiteral("Call DESC, DateQSO DESC, TimeQSO DESC, KeyField DESC"));
    EXPECT_EQ(dataSet.RecNo(), 1);
}

// Rows posted, deleted and moved while the worker builds the index keep
// the provisional positions exact without a new count or a new build, and
// the index taken over afterwards holds them: in an order an index serves
// and in one kept as row lists.
TEST(LogTableModel, WritesWhileTheIndexIsBuiltAreLaidOverIt)
{
    TLogTestTable log;
    QRandomGenerator random(8);
    log.Connection->BeginTrans();
    for (int i = 0; i < 20000; ++i)
        log.Connection->Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO, Mode) VALUES (:c, :d, :t, :m)"),
                                {{QStringLiteral("c"), QStringLiteral("C%1").arg(random.bounded(2000))},
                                 {QStringLiteral("d"), i % 401 == 0 ? QVariant() : QVariant(45000 + int(random.bounded(900)))},
                                 {QStringLiteral("t"), random.bounded(1440) / 1440.0},
                                 {QStringLiteral("m"), i % 3 ? QStringLiteral("CW") : QStringLiteral("SSB")}});
    log.Connection->CommitTrans();
    struct TCase {
        const char* Name;
        std::vector<TZrOrderKey> Keys;
        QString OrderBy;
    };
    // The order keys leave out KeyField while the SQL text names it: the data set breaks ties by
    // the key itself, in the direction of the last keys. The second case runs on the rows the
    // first one left.
    const TCase cases[] = {
        {"date", {{QStringLiteral("DateQSO"), true}, {QStringLiteral("TimeQSO"), true}}, QStringLiteral("DateQSO, TimeQSO, KeyField")},
        {"mode desc, date",
         {{QStringLiteral("Mode"), false}, {QStringLiteral("DateQSO"), false}, {QStringLiteral("TimeQSO"), false}},
         QStringLiteral("Mode DESC, DateQSO DESC, TimeQSO DESC, KeyField DESC")}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZrDataSet dataSet(*log.Connection);
        dataSet.SetBackgroundIndex(true);
        int ready = 0;
        dataSet.OnIndexReady = [&](TZrDataSet&) { ++ready; };
        TZrDataSetParts parts = TLogTestTable::Parts();
        parts.OrderKeys = c.Keys;
        dataSet.Open(parts);
        // Makes sure the writes below really happen during a build; otherwise the test would prove
        // nothing about them.
        ASSERT_TRUE(dataSet.IndexBuilding());
        for (int i = 0; i < 25; ++i) {
            dataSet.Insert();
            dataSet.SetValue("Call", QStringLiteral("N%1").arg(i));
            // Every fifth date is null; the others run from 45913, past the last date of the log,
            // down to 45062. So rows go in at the end and in the middle, and the nulls among the
            // other nulls.
            dataSet.SetValue("DateQSO", i % 5 == 0 ? QVariant() : QVariant(45950 - i * 37));
            dataSet.SetValue("TimeQSO", 0.25);
            dataSet.SetValue("Mode", i % 2 ? QStringLiteral("CW") : QStringLiteral("FT8"));
            dataSet.Post();
            EXPECT_EQ(dataSet.RecNo(), dataSet.RecNoOfKey(dataSet.Value("KeyField")));
        }
        for (int i = 0; i < 15; ++i) {
            // Record numbers 1, 1302, up to 18215, spread over most of the log.
            dataSet.SetRecNo(1 + i * 1301);
            dataSet.Delete();
        }
        for (int i = 0; i < 15; ++i) {
            dataSet.SetRecNo(7 + i * 1201);
            dataSet.Edit();
            // Dates from 44990, before the first one of the log, up to 45844. Mode changes as
            // well, so the same edits also move rows in the order by Mode.
            dataSet.SetValue("DateQSO", 44990 + i * 61);
            dataSet.SetValue("Mode", i % 2 ? QStringLiteral("RTTY") : QStringLiteral("CW"));
            dataSet.Post();
            EXPECT_EQ(dataSet.RecNo(), dataSet.RecNoOfKey(dataSet.Value("KeyField")));
        }
        EXPECT_TRUE(dataSet.IndexBuilding());  // never restarted
        EXPECT_FALSE(dataSet.IndexReady());
        ExpectLogTableOrder(dataSet, *log.Connection, c.OrderBy);
        // Taken just before the index arrives and compared after it: the takeover must change
        // neither the current row nor its number.
        const QVariant current = dataSet.Value("KeyField");
        const int64_t recNo = dataSet.RecNo();

        ASSERT_TRUE(WaitLogIndexReady(dataSet));
        // One takeover for the whole case, although 55 rows were posted, deleted or moved
        // meanwhile.
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(dataSet.RecNo(), recNo);
        EXPECT_EQ(dataSet.Value("KeyField"), current);
        ExpectLogTableOrder(dataSet, *log.Connection, c.OrderBy);
        // The taken-over index goes on with further changes.
        dataSet.Insert();
        dataSet.SetValue("Call", "LAST");
        dataSet.SetValue("DateQSO", 46000);
        dataSet.SetValue("Mode", "CW");
        dataSet.Post();
        ExpectLogTableOrder(dataSet, *log.Connection, c.OrderBy);
    }
}

// A selection mark posted with the controls disabled moves no row: enabling
// them keeps the index and the current row (no rebuild per toggle).
TEST(LogTableModel, SelectionMarkWithControlsDisabledKeepsTheIndex)
{
    TLogTestTable log;
    // The test table has no such column, so it is added before the data set reads the table.
    log.Connection->Execute(QStringLiteral("ALTER TABLE Log ADD COLUMN SelectField YESNO"));
    log.Connection->BeginTrans();
    for (int i = 0; i < 3000; ++i)
        log.AddRow(QStringLiteral("C%1").arg(i), 45000 + i % 300, 0.5);
    log.Connection->CommitTrans();
    TZrDataSet dataSet(*log.Connection);
    TZrDataSetParts parts = TLogTestTable::Parts();
    parts.SelectText = QStringLiteral("SELECT KeyField, Call, DateQSO, TimeQSO, SelectField FROM Log");
    // Goes with the shorter select text above, which replaces the one the list was made for.
    parts.BlobFields.clear();
    dataSet.Open(parts);
    dataSet.SetRecNo(1500);
    const QVariant key = dataSet.Value("KeyField");
    dataSet.DisableControls();
    dataSet.Edit();
    dataSet.SetValue("SelectField", true);
    dataSet.Post();
    // The mark is not an order key, so the position is still known while the controls are off.
    EXPECT_EQ(dataSet.RecNo(), 1500);  // known without a rebuild
    // Moving on has to work from the kept position, too: 1500 becomes 1501.
    dataSet.Next();
    EXPECT_EQ(dataSet.RecNo(), 1501);
    dataSet.EnableControls();
    EXPECT_EQ(dataSet.RecNo(), 1501);
    EXPECT_EQ(dataSet.RecNoOfKey(key), 1500);

    // A filter on the mark: the same post takes the row out of the view.
    parts.Where = QStringLiteral("SelectField = False OR SelectField IS NULL");
    dataSet.Open(parts);
    dataSet.SetRecNo(10);
    const QVariant marked = dataSet.Value("KeyField");
    dataSet.DisableControls();
    dataSet.Edit();
    dataSet.SetValue("SelectField", true);
    dataSet.Post();
    dataSet.EnableControls();
    // A record number of 0 means that the key is not in the view.
    EXPECT_EQ(dataSet.RecNoOfKey(marked), 0);
    // 3000 rows less the one marked in the first part, which the filter leaves out on opening, and
    // the one marked here.
    EXPECT_EQ(dataSet.RecordCount(), 2998);
}

// 300 rows, C0 to C299 a day apart, open in a data set with a model over it.
struct TThreeHundredRows {
    TLogTestTable log;
    TZrDataSet dataSet{*log.Connection};
    std::unique_ptr<TLogTableModel> Model;
    // Dates rise with the keys, so model row i holds the call Ci. The tests below count on that.
    TThreeHundredRows()
    {
        for (int i = 0; i < 300; ++i)
            log.AddRow(QStringLiteral("C%1").arg(i), 45000 + i, 0.5);
        dataSet.Open(TLogTestTable::Parts());
        Model = std::make_unique<TLogTableModel>(dataSet);
    }
};

TEST(LogTableModel, SignalsFollowThePostsThatTouchRows)
{
    TThreeHundredRows rows;
    TZrDataSet& dataSet = rows.dataSet;
    TLogTableModel& model = *rows.Model;
    // Checks the model's rules at every signal and ends the process at the first breach, so counts
    // and signals that do not match are caught where they happen.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Read before the insert on purpose: the model now holds this row, and the insert has to push
    // it on, so that row 150 shows C149 afterwards.
    EXPECT_EQ(model.data(model.index(150, dataSet.FieldIndex("Call"))).toString(), "C150");
    dataSet.Insert();
    dataSet.SetValue("Call", "NEW");
    dataSet.SetValue("DateQSO", 45100);
    dataSet.SetValue("TimeQSO", 0.5);
    dataSet.Post();
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted and rowsRemoved is the first row concerned.
    EXPECT_EQ(inserted[0][1].toInt(), 101);  // after C100, which has the same date and time and a lower key
    EXPECT_EQ(model.data(model.index(101, dataSet.FieldIndex("Call"))).toString(), "NEW");
    EXPECT_EQ(model.data(model.index(150, dataSet.FieldIndex("Call"))).toString(), "C149");

    // The posted row is still the current one. Call is not an order key here, so one dataChanged
    // is enough and no row is inserted or removed.
    dataSet.Edit();
    dataSet.SetValue("Call", "NEWER");
    dataSet.Post();
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 101);
    EXPECT_EQ(model.data(model.index(101, dataSet.FieldIndex("Call"))).toString(), "NEWER");

    dataSet.Edit();
    dataSet.SetValue("DateQSO", 44000);  // moves to the top
    dataSet.Post();
    // A row that moves is reported as a removal at 101 followed by an insertion at 0, so a view
    // needs no handling of moves.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 101);
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 0);
    EXPECT_EQ(model.CurrentRow(), 0);

    dataSet.Delete();
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(model.rowCount(), 300);

    // Disabled controls hear nothing until they are enabled again.
    dataSet.DisableControls();
    // Until the controls are enabled the model keeps its old count of 300, so that a view does not
    // see rows it was not told about. Then a single reset brings the count to 301 and the current
    // row to the new last one.
    dataSet.Append();
    dataSet.SetValue("DateQSO", 46000);
    dataSet.Post();
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(model.rowCount(), 300);
    dataSet.EnableControls();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 301);
    EXPECT_EQ(model.CurrentRow(), 300);
}

// Rows that cannot be read while Qt paints (the table gone under the view)
// stay blank; nothing is thrown into Qt, and the messages window is told
// once, not at every paint.
TEST(LogTableModel, RowsThatCannotBeReadStayBlankAndAreToldOnce)
{
    TThreeHundredRows rows;
    TLogTableModel& model = *rows.Model;
    const int call = rows.dataSet.FieldIndex("Call");
    // Shows that reading works before the table goes away, and leaves row 250 still to be fetched.
    ASSERT_EQ(model.data(model.index(0, call)).toString(), "C0");
    {
        // A second connection to the same file renames the table, so the next read of the data set
        // fails inside SQLite. The block ends its life before the paints.
        TZrConnection other;
        other.Open(rows.log.File);
        other.Execute("ALTER TABLE Log RENAME TO Gone");
    }
    // Empties the queue, so that what is counted below comes from the paints.
    MessagesQueue().GetTextAndDelete();
    for (int paint = 0; paint < 3; ++paint) {
        QVariant v;
        // An exception must not travel through Qt's own code, so data() has to catch the error
        // itself and answer with an invalid value.
        EXPECT_NO_THROW(v = model.data(model.index(250, call)));
        EXPECT_FALSE(v.isValid());
    }
    const QStringList told = MessagesQueue().GetTextAndDelete().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains("no such table")) << told[0].toStdString();
}

TEST(LogTableModel, TextKeysOrderWithoutCaseAsSQLiteDoes)
{
    TLogTestTable log;
    QRandomGenerator random(3);
    log.Connection->BeginTrans();
    // 3000 rows over 400 calls in random case, about 7 to a call. Date and time are the same
    // everywhere, so within a call just the key orders the rows.
    for (int i = 0; i < 3000; ++i) {
        QString call = QStringLiteral("ua%1x").arg(random.bounded(400));
        for (QChar& c : call)
            if (random.bounded(2))
                c = c.toUpper();
        log.AddRow(call, 45000, 0.5);
    }
    log.Connection->CommitTrans();
    TZrDataSetParts parts = TLogTestTable::Parts();
    // Call alone; the order by KeyField behind it comes from the data set.
    parts.OrderKeys = {{"Call", true}};
    TZrDataSet dataSet(*log.Connection);
    dataSet.Open(parts);
    TLogTableModel model(dataSet);
    TZrQuery q(*log.Connection);
    q.SetSQL("SELECT KeyField FROM Log ORDER BY Call, KeyField");
    q.Exec();
    QVariantList order;
    while (q.Next())
        order << q.Value(0).toLongLong();
    ASSERT_EQ(model.rowCount(), order.size());
    const int key = dataSet.FieldIndex("KeyField");
    for (int row = 0; row < order.size(); row += 37) {
        ASSERT_EQ(model.data(model.index(row, key), Qt::EditRole).toLongLong(), order[row].toLongLong()) << row;
        ASSERT_EQ(dataSet.RecNoOfKey(order[row]), row + 1) << row;
    }
    dataSet.Insert();
    dataSet.SetValue("Call", "Ua200X");
    dataSet.Post();
    // The expected place counted by hand: the calls below ua200x, plus the same call in any case
    // with a lower key, plus 1. It works because the column compares without ASCII case, as the
    // index has to.
    EXPECT_EQ(dataSet.RecNo(), log.Connection->ExecuteScalar("SELECT count(*) FROM Log WHERE Call < 'ua200x' OR (Call = 'UA200X' AND KeyField < :k)",
                                                            {{"k", dataSet.Value("KeyField")}}).toLongLong() + 1);
}

// A built index of a Call order, with and without a filter, agrees with
// SQLite's order: text keys compared without ASCII case (other letters with
// theirs), null calls and dates placed as SQLite places them.
TEST(LogTableModel, CallOrderIndexAgreesWithMixedCaseNonAsciiAndNulls)
{
    TLogTestTable log;
    QRandomGenerator random(9);
    const QStringList stems = {QStringLiteral("ua"), QStringLiteral("Ua"), QStringLiteral("dl"), QStringLiteral("ÄB"), QStringLiteral("äb"),
                               QStringLiteral("9a"), QStringLiteral("_x")};
    log.Connection->BeginTrans();
    for (int i = 0; i < 6000; ++i) {
        // "ua" and "Ua" with the same number are one call to the column, while "ÄB" and "äb" are
        // two, since NOCASE folds ASCII letters alone. 29 of the 6000 calls are null.
        const QVariant call = i % 211 == 0 ? QVariant() : QVariant(stems[int(random.bounded(stems.size()))] + QString::number(random.bounded(30)));
        log.Connection->Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO, Mode) VALUES (:c, :d, :t, :m)"),
                                {{QStringLiteral("c"), call},
                                 {QStringLiteral("d"), i % 173 == 0 ? QVariant() : QVariant(45000 + int(random.bounded(50)))},
                                 {QStringLiteral("t"), random.bounded(1440) / 1440.0},
                                 {QStringLiteral("m"), i % 3 == 0 ? QStringLiteral("SSB") : QStringLiteral("CW")}});
    }
    log.Connection->CommitTrans();

    for (const bool ascending : {true, false}) {
        // The filter keeps the 4000 rows with CW, so the index also has to leave rows out without
        // losing count.
        for (const QString& where : {QString(), QStringLiteral("Mode = 'CW'")}) {
            TZrDataSetParts parts = TLogTestTable::Parts(where);
            parts.OrderKeys.insert(parts.OrderKeys.begin(), TZrOrderKey{QStringLiteral("Call"), true});
            for (TZrOrderKey& k : parts.OrderKeys)
                k.Ascending = ascending;
            TZrDataSet dataSet(*log.Connection);
            dataSet.Open(parts);  // built at once on this connection
            const QString dir = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
            TZrQuery q(*log.Connection);
            q.SetSQL(QStringLiteral("SELECT KeyField FROM Log") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                     QStringLiteral(" ORDER BY Call") + dir + QStringLiteral(", DateQSO") + dir + QStringLiteral(", TimeQSO") + dir +
                     QStringLiteral(", KeyField") + dir);
            q.Exec();
            QVariantList order;
            while (q.Next())
                order << q.Value(0).toLongLong();
            ASSERT_EQ(dataSet.RecordCount(), order.size());
            const int key = dataSet.FieldIndex("KeyField");
            // Pages of 500 cover every row; the lookups by key below take every 97th, as each one
            // is a search of its own.
            for (int64_t at = 0; at < order.size(); at += 500) {
                const auto rows = dataSet.ReadRecords(at, 500);
                for (size_t i = 0; i < rows.size(); ++i)
                    ASSERT_EQ(rows[i][key].toLongLong(), order[int(at + int64_t(i))].toLongLong()) << "row " << at + int64_t(i) << where.toStdString();
            }
            for (int row = 0; row < order.size(); row += 97)
                ASSERT_EQ(dataSet.RecNoOfKey(order[row]), row + 1) << row;
        }
    }
}

namespace {

// Sorts and full-scan steps of every statement run on a connection while it
// is watched.
struct TStatementWork {
    // Also the connection whose trace is taken off again in the destructor. SQLite holds a pointer
    // to this object meanwhile, so it must stay in place.
    sqlite3* Db;
    int Sorts = 0, FullScanSteps = 0;
    explicit TStatementWork(sqlite3* db) : Db(db)
    {
        // A connection has one trace callback, and setting another replaces it. Two of these
        // objects on one connection must therefore not overlap, which is why the test below keeps
        // them in separate scopes.
        sqlite3_trace_v2(
            db, SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* stmt, void*) {
                auto* work = static_cast<TStatementWork*>(self);
                // The last argument resets the counter, so a statement that is kept and run again
                // adds just its new work.
                work->Sorts += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_SORT, 1);
                work->FullScanSteps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
                return 0;
            },
            this);
    }
    ~TStatementWork() { sqlite3_trace_v2(Db, 0, nullptr, nullptr); }
};

}  // namespace

// Orders that no index serves (Mode, then Freq: built by the SQL pass; Mode,
// then date and time, as a title click sorts: built from the date index and
// Mode's values sorted in memory): once the index is built, pages,
// positions and posts read rows by their keys, never sorting or scanning
// the view again, and stay in SQLite's order through inserts, deletes,
// moving edits and a segment that splits.
TEST(LogTableModel, OrderWithoutAnIndexReadsItsPagesWithoutSorting)
{
    TLogTestTable log;
    QRandomGenerator random(21);
    // "rtty" and "RTTY" are both there, so the result depends on how the column compares case.
    const QStringList modes = {QStringLiteral("CW"), QStringLiteral("SSB"), QStringLiteral("FT8"), QStringLiteral("rtty"),
                               QStringLiteral("RTTY")};
    log.Connection->BeginTrans();
    // Few distinct values on purpose: 20 dates, 4 times, 40 frequencies and 5 modes give long runs
    // of equal keys, with 10 null modes and 20 null frequencies among them.
    for (int i = 0; i < 3000; ++i)
        log.Connection->Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode) VALUES (:c, :d, :t, :f, :b, :m)"),
                                {{QStringLiteral("c"), QStringLiteral("C%1").arg(i)},
                                 {QStringLiteral("d"), i % 211 == 0 ? QVariant() : QVariant(45000 + int(random.bounded(20)))},
                                 {QStringLiteral("t"), random.bounded(4) / 4.0},
                                 {QStringLiteral("f"), i % 157 == 0 ? QVariant() : QVariant(7.0 + random.bounded(40) / 1000.0)},
                                 {QStringLiteral("b"), i % 2 ? QStringLiteral("40M") : QStringLiteral("20M")},
                                 {QStringLiteral("m"), i % 301 == 0 ? QVariant() : QVariant(modes[int(random.bounded(modes.size()))])}});
    log.Connection->CommitTrans();

    const QStringList byFreq{QStringLiteral("Freq")}, byDate{QStringLiteral("DateQSO"), QStringLiteral("TimeQSO")};
    struct TCase {
        bool ModeAscending, RestAscending;
        QStringList Rest;
        QString Where;
        bool Split;
    };
    // Mode and the keys behind it also run against each other, as in Mode up and Freq down. The
    // cases share one log, so a later one starts with the rows the earlier ones left.
    const TCase cases[] = {{true, true, byFreq, {}, true},
                           {false, false, byFreq, {}, true},
                           {true, false, byFreq, {}, false},
                           {true, true, byFreq, QStringLiteral("BandADIF = '40M'"), false},
                           {true, true, byDate, {}, true},
                           {false, true, byDate, {}, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("Mode ") + (c.ModeAscending ? "asc" : "desc") + ", " + c.Rest.join(", ").toStdString() +
                     (c.RestAscending ? " asc" : " desc") + ", where " + c.Where.toStdString());
        TZrDataSetParts parts = TLogTestTable::Parts(c.Where);
        parts.OrderKeys = {{QStringLiteral("Mode"), c.ModeAscending}};
        QString orderBy = QStringLiteral("Mode") + (c.ModeAscending ? " ASC" : " DESC");
        // KeyField goes into the SQL text but not into the order keys, as the data set adds it in
        // the direction of the keys behind Mode. The second case gives "Mode DESC,Freq
        // DESC,KeyField DESC".
        for (const QString& k : c.Rest + QStringList{QStringLiteral("KeyField")}) {
            if (k != QLatin1String("KeyField"))
                parts.OrderKeys.push_back({k, c.RestAscending});
            orderBy += u',' + k + (c.RestAscending ? " ASC" : " DESC");
        }
        auto sqlOrder = [&] {
            TZrQuery q(*log.Connection);
            q.SetSQL(QStringLiteral("SELECT KeyField FROM Log") + (c.Where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.Where) +
                     QStringLiteral(" ORDER BY ") + orderBy);
            q.Exec();
            QVariantList order;
            while (q.Next())
                order << q.Value(0).toLongLong();
            return order;
        };
        TZrDataSet dataSet(*log.Connection);
        dataSet.Open(parts);  // built at once on this connection
        ASSERT_TRUE(dataSet.IndexReady());
        const int key = dataSet.FieldIndex("KeyField");
        auto expectAgreement = [&] {
            // Asked before the watch begins, because this query does sort and would be counted.
            const QVariantList order = sqlOrder();
            ASSERT_EQ(dataSet.RecordCount(), order.size());
            TStatementWork work(log.Connection->Handle());
            for (int64_t at = 0; at < order.size(); at += 300) {
                const auto rows = dataSet.ReadRecords(at, 300);
                // Only the last page may be short. Without this a page that came back empty would
                // pass, as the loop below would compare nothing.
                ASSERT_EQ(int64_t(rows.size()), std::min<int64_t>(300, order.size() - at));
                for (size_t i = 0; i < rows.size(); ++i)
                    ASSERT_EQ(rows[i][key].toLongLong(), order[int(at + int64_t(i))].toLongLong()) << "row " << at + int64_t(i);
            }
            for (int row = 0; row < order.size(); row += 83)
                ASSERT_EQ(dataSet.RecNoOfKey(order[row]), row + 1) << row;
            ASSERT_TRUE(dataSet.Locate(order.last()));
            EXPECT_EQ(dataSet.RecNo(), order.size());
            EXPECT_EQ(work.Sorts, 0);
            // Zero for both means that pages and lookups fetched their rows by key or through an
            // index, without walking the table.
            EXPECT_EQ(work.FullScanSteps, 0);
        };
        expectAgreement();

        {
            // Watches the changes themselves. Just the sorts are checked here, not the scan steps.
            TStatementWork work(log.Connection->Handle());
            for (int i = 0; i < 30; ++i) {
                dataSet.Insert();
                dataSet.SetValue("Call", QStringLiteral("N%1").arg(i));
                dataSet.SetValue("Mode", i % 10 == 0 ? QVariant() : QVariant(modes[i % modes.size()]));
                dataSet.SetValue("Freq", 7.0 + i / 1000.0);
                // Keeps the new rows inside the view of the case that is filtered by band.
                dataSet.SetValue("BandADIF", "40M");
                dataSet.Post();
            }
            for (int i = 0; i < 20; ++i) {
                dataSet.SetRecNo(1 + i * 97);
                dataSet.Edit();
                // Changes Mode alone, so a row goes to another run of modes, or stays when it
                // already had that one.
                dataSet.SetValue("Mode", modes[(i * 3) % modes.size()]);
                dataSet.Post();
                EXPECT_EQ(dataSet.RecNo(), dataSet.RecNoOfKey(dataSet.Value("KeyField")));
            }
            for (int i = 0; i < 25; ++i) {
                dataSet.SetRecNo(1 + i * 61);
                dataSet.Delete();
            }
            EXPECT_EQ(work.Sorts, 0);
        }
        expectAgreement();

        // Removes the added rows directly in the table, unknown to the data set. That is why the
        // cases that go on call Refresh first, and the others drop the data set.
        log.Connection->Execute(QStringLiteral("DELETE FROM Log WHERE Call LIKE 'N%'"));
        if (!c.Split)
            continue;
        dataSet.Refresh();
        // One segment grows past two lengths and splits, then empties.
        log.Connection->BeginTrans();
        for (int i = 0; i < 2200; ++i) {
            // Call is left unset, which is how these rows are found again below: the others all
            // have one.
            dataSet.Insert();
            dataSet.SetValue("Mode", "CW");
            dataSet.SetValue("Freq", 7.01);
            dataSet.SetValue("BandADIF", "40M");
            dataSet.Post();
        }
        log.Connection->CommitTrans();
        expectAgreement();
        TZrQuery added(*log.Connection);
        added.SetSQL(QStringLiteral("SELECT KeyField FROM Log WHERE Call IS NULL"));
        added.Exec();
        QVariantList addedKeys;
        while (added.Next())
            addedKeys << added.Value(0);
        // Proves that no other row is without a call, so the deletes below remove what this part
        // added and nothing else.
        ASSERT_EQ(addedKeys.size(), 2200);
        log.Connection->BeginTrans();
        for (const QVariant& k : addedKeys) {
            // Deletes by key in the order the query gave, not by position, so a wrong position
            // would show as a failed Locate or in the last comparison.
            ASSERT_TRUE(dataSet.Locate(k));
            dataSet.Delete();
        }
        log.Connection->CommitTrans();
        expectAgreement();
    }
}

// After a jump the rows of a screen from the row asked come in one read of
// the pages that screen reaches, and not more; scrolling on from there reads
// ahead as before. The rows are those of SQLite's order throughout.
TEST(LogTableModel, AJumpReadsTheScreenFromTheRowAskedInOneRead)
{
    TLogTestTable log;
    QRandomGenerator random(8);
    log.Connection->BeginTrans();
    for (int i = 0; i < 5000; ++i)
        log.AddRow(QStringLiteral("J%1").arg(i), 45000 + int(random.bounded(300)), random.bounded(1440) / 1440.0);
    log.Connection->CommitTrans();
    TZrDataSet dataSet(*log.Connection);
    // Builds the index within Open, so no worker can add statements to the counts below.
    dataSet.SetBackgroundIndex(false);
    dataSet.Open(TLogTestTable::Parts());
    const QVariantList order = log.OrderedKeys({});
    const int key = dataSet.FieldIndex("KeyField");
    constexpr int Page = TLogTableModel::PageRows;
    const struct {
        // Rows at the start and at the end of a page, screens that fit their pages and larger
        // ones, a row near the top and one whose screen runs past the end of the log.
        int Screen, Row;
    } cases[] = {{20, 1600}, {20, 1615}, {33, 2047}, {48, 3008}, {49, 3023}, {60, 4001}, {60, 4015}, {1, 17}, {25, 4980}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.Screen << ", row " << c.Row);
        // A new model for each case, so nothing is held from the one before.
        TLogTableModel model(dataSet);
        // Set before the first cell is asked for, since the size of that read depends on it.
        model.SetScreenRows(c.Screen);
        auto keyAt = [&](int row) { return model.data(model.index(row, key), Qt::EditRole).toLongLong(); };
        // Cut off at the end of the log: 25 rows from 4980 end at 5000, not 5005.
        const int shownEnd = std::min<int>(c.Row + c.Screen, int(order.size()));
        // How far the row stands into its page. Reads start at the page's first row, so this many
        // rows before the screen are read along. If a page held 16 rows, row 1615 with a screen of
        // 20 would be 15 into its page, and (15 + 20 + 15) / 16 = 3 pages from 1600 would be read.
        const int at = c.Row % Page;
        // The pages the screen reaches, the last of the log's rows at most.
        const int readEnd = std::min<int>(c.Row - at + std::min(TLogTableModel::ReadAheadPages * Page, (at + c.Screen + Page - 1) / Page * Page),
                                          int(order.size()));
        TSqliteWorkCount work(log.Connection->Handle());
        for (int row = c.Row; row < shownEnd; ++row)
            ASSERT_EQ(keyAt(row), order[row].toLongLong()) << "row " << row;
        // One read when it reaches the end of the screen. ReadAheadPages caps a read, and a screen
        // that goes beyond the cap needs a second one.
        EXPECT_EQ(work.Work().Runs, readEnd >= shownEnd ? 1 : 2);
        // The first row behind the pages must cost another read; if it did not, the jump would
        // have read more than the screen needs. At the end of the log there is no such row.
        if (readEnd < int(order.size()) && readEnd >= shownEnd) {
            const int64_t before = work.Work().Runs;
            ASSERT_EQ(keyAt(readEnd), order[readEnd].toLongLong());
            EXPECT_EQ(work.Work().Runs, before + 1) << "the row after the pages read was held";
        }
        // Scrolling on: each read takes the pages ahead in one go.
        const int64_t before = work.Work().Runs;
        // Four full read-ahead lengths, or less near the end of the log.
        const int scrollEnd = std::min<int>(shownEnd + 4 * TLogTableModel::ReadAheadPages * Page, int(order.size()));
        for (int row = shownEnd; row < scrollEnd; ++row)
            ASSERT_EQ(keyAt(row), order[row].toLongLong()) << "row " << row;
        // Four reads for the four lengths, and one more because the scrolling may begin in the
        // middle of what is held.
        EXPECT_LE(work.Work().Runs - before, 5);
    }
}
