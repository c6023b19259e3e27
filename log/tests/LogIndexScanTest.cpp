#include "LogTestTable.h"
#include "log/dataset/LogIndexScan.h"
#include "log/dataset/LogPositionIndex.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include <QRandomGenerator>
#include <QStringList>
#include <atomic>

namespace {

void ScanTestExec(sqlite3* db, const char* sql) { ASSERT_TRUE(SqliteExecute(db, sql)) << SqliteError(db).toStdString(); }

// Each row's keys in SQLite's own ORDER BY against the scan made with one
// row per segment, so every position is compared. Sorted in memory (no
// index of the first key), each segment lists its row.
void ExpectScanMatchesSql(TZrConnection& connection, const QString& table, const std::vector<TLogKeyColumn>& keys,
                          bool sortedInMemory = false)
{
    TLogIndexImage image;
    bool cancelled = true;
    ASSERT_TRUE(ScanLogOrderFromIndexes(connection.Handle(), table, keys, 1, nullptr, image, cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(image.RowLists, sortedInMemory);
    QStringList columns, order;
    for (const TLogKeyColumn& k : keys) {
        columns << k.Name;
        order << k.Name + (k.Ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    const QString what = order.join(QStringLiteral(", "));
    TSqliteStatementCache statements(connection);
    TSqliteStatement& q = statements.Get(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table +
                                         QStringLiteral(" ORDER BY ") + what);
    std::vector<bool> hasNull(keys.size(), false);
    size_t row = 0;
    while (q.Step()) {
        ASSERT_LT(row, image.Segments.size()) << what.toStdString();
        ASSERT_EQ(image.Segments[row].Count, 1);
        for (int i = 0; i < int(keys.size()); ++i) {
            const QVariant v = q.Value(i);
            hasNull[size_t(i)] = hasNull[size_t(i)] || v.isNull();
            ASSERT_EQ(image.Segments[row].First.at(size_t(i)), v) << "row " << row << " key " << i << " of " << what.toStdString();
        }
        if (sortedInMemory) {
            ASSERT_EQ(image.Segments[row].Rows, std::vector<qint64>{image.Segments[row].First.back().toLongLong()}) << "row " << row;
        }
        ++row;
    }
    q.Reset();
    EXPECT_EQ(int64_t(row), image.Count);
    EXPECT_EQ(row, image.Segments.size());
    EXPECT_EQ(image.KeyHasNull, hasNull) << what.toStdString();
}

std::vector<TLogKeyColumn> ScanTestKeys(const QString& first, bool firstAscending, bool restAscending)
{
    return {{first, firstAscending, true},
            {QStringLiteral("DateQSO"), restAscending, false},
            {QStringLiteral("TimeQSO"), restAscending, false},
            {QStringLiteral("KeyField"), restAscending, false}};
}

}  // namespace

// The log's NOCASE Call: ASCII case runs, non-ASCII letters (compared with
// their case), nulls in the column and in the date keys, equal dates and
// times, in both directions and with the column's direction against the
// others'.
TEST(LogIndexScan, CallOrderFromTwoIndexesIsTheSqlOrder)
{
    TLogTestTable log;
    QRandomGenerator random(21);
    const QStringList stems = {QStringLiteral("ua"), QStringLiteral("Ua"), QStringLiteral("UA"), QStringLiteral("ÄB"), QStringLiteral("äb"),
                               QStringLiteral("Ω"),  QStringLiteral("ω"),  QStringLiteral(""),   QStringLiteral("_x"), QStringLiteral("9a")};
    log.Connection->BeginTrans();
    for (int i = 0; i < 4000; ++i) {
        const QVariant call = i % 37 == 0 ? QVariant() : QVariant(stems[int(random.bounded(stems.size()))] + QString::number(random.bounded(4)));
        const QVariant date = i % 53 == 0 ? QVariant() : QVariant(45000 + int(random.bounded(6)));
        const QVariant time = i % 41 == 0 ? QVariant() : QVariant(random.bounded(4) / 4.0);
        log.AddRow(call.isNull() ? QString() : call.toString(), date, time);
        if (call.isNull())
            log.Connection->Execute(QStringLiteral("UPDATE Log SET Call = NULL WHERE KeyField = (SELECT max(KeyField) FROM Log)"));
    }
    log.Connection->CommitTrans();
    for (const bool sorted : {false, true}) {
        if (sorted) {  // the same order with Call's values sorted in memory
            QString name;
            {
                TSqliteStatement index(log.Connection->Handle(),
                                       QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%Call%'"));
                ASSERT_TRUE(index.Step());
                name = index.Value(0).toString();
            }
            ScanTestExec(log.Connection->Handle(), ("DROP INDEX \"" + name + "\"").toUtf8().constData());
        }
        for (const bool firstAscending : {true, false})
            for (const bool restAscending : {true, false})
                ExpectScanMatchesSql(*log.Connection, QStringLiteral("Log"), ScanTestKeys(QStringLiteral("Call"), firstAscending, restAscending),
                                     sorted);
    }
}

// A BINARY column holding every storage class: integers and reals that are
// equal as numbers form one run, texts differing only in case do not,
// blobs and nulls sort in their places; the row ids are sparse.
TEST(LogIndexScan, BinaryColumnOfMixedStorageClassesIsTheSqlOrder)
{
    TLogTestTable log;
    sqlite3* db = log.Connection->Handle();
    ScanTestExec(db, "CREATE TABLE Mixed (KeyField INTEGER PRIMARY KEY, Name, DateQSO DATE, TimeQSO TIME)");
    ScanTestExec(db, "CREATE INDEX Mixed_name ON Mixed (Name)");
    ScanTestExec(db, "CREATE INDEX Mixed_when ON Mixed (DateQSO, TimeQSO)");
    {
        TSqliteStatement insert(db, QStringLiteral("INSERT INTO Mixed VALUES (?1, ?2, ?3, ?4)"));
        QRandomGenerator random(7);
        ScanTestExec(db, "BEGIN");
        for (int i = 0; i < 3000; ++i) {
            insert.BindInt64(1, int64_t(i) * 7919 + int64_t(random.bounded(7000)) - 100000);  // sparse, some negative
            switch (random.bounded(6)) {
            case 0: insert.BindNull(2); break;
            case 1: insert.BindInt64(2, random.bounded(5)); break;
            case 2: insert.BindDouble(2, random.bounded(5) / 2.0); break;  // 1.0 equals 1
            case 3: insert.BindUtf8Static(2, random.bounded(2) ? "abc" : "ABC", -1); break;
            case 4: insert.BindUtf8Static(2, random.bounded(2) ? "é" : "É", -1); break;
            default: insert.BindAt(2, QByteArray("ab\0c", int(random.bounded(1, 5)))); break;  // a BLOB
            }
            insert.BindInt64(3, 45000 + int(random.bounded(3)));
            insert.BindDouble(4, random.bounded(3) / 3.0);
            ASSERT_FALSE(insert.Step());
            insert.Rewind();
        }
        ScanTestExec(db, "COMMIT");
    }
    for (const bool sorted : {false, true}) {
        if (sorted)
            ScanTestExec(db, "DROP INDEX Mixed_name");
        for (const bool ascending : {true, false}) {
            auto keys = ScanTestKeys(QStringLiteral("Name"), ascending, ascending);
            keys[0].NoCase = false;
            ExpectScanMatchesSql(*log.Connection, QStringLiteral("Mixed"), keys, sorted);
        }
    }
}

// Orders the indexes cannot serve are left to the SQL pass; a first key
// without a usable index of its own is sorted in memory; a set cancel stops
// the scan, in either pass.
TEST(LogIndexScan, DeclinesWhatItsIndexesDoNotServeAndStopsWhenCancelled)
{
    TLogTestTable log;
    for (int i = 0; i < 50; ++i)
        log.AddRow(QStringLiteral("C%1").arg(i % 7), 45000 + i % 3, 0.25);
    sqlite3* db = log.Connection->Handle();
    ScanTestExec(db, "CREATE INDEX Mode_part ON Log (Mode) WHERE Mode IS NOT NULL");
    ScanTestExec(db, "CREATE INDEX Band_binary ON Log (BandADIF COLLATE BINARY)");
    const struct {
        std::vector<TLogKeyColumn> Keys;
        const char* Why;
    } declined[] = {
        {{{QStringLiteral("Call"), true, true}, {QStringLiteral("DateQSO"), true, false}, {QStringLiteral("KeyField"), true, false}},
         "no index on the other keys alone"},
        {{{QStringLiteral("Call"), true, true}, {QStringLiteral("KeyField"), true, false}}, "no other keys"},
        {{{QStringLiteral("Call"), true, true}, {QStringLiteral("DateQSO"), true, false}, {QStringLiteral("TimeQSO"), true, false},
          {QStringLiteral("Mode"), true, false}},
         "the last key is not the row id"},
    };
    for (const auto& c : declined) {
        TLogIndexImage image;
        bool cancelled = true;
        EXPECT_FALSE(ScanLogOrderFromIndexes(db, QStringLiteral("Log"), c.Keys, 1024, nullptr, image, cancelled)) << c.Why;
        EXPECT_FALSE(cancelled) << c.Why;
    }
    // Only a partial index, an index of another collation, no index.
    for (const char* first : {"Mode", "BandADIF", "WAZ"}) {
        SCOPED_TRACE(first);
        ExpectScanMatchesSql(*log.Connection, QStringLiteral("Log"), ScanTestKeys(QString::fromLatin1(first), true, true), true);
    }
    log.Connection->BeginTrans();
    for (int i = 0; i < 9000; ++i)
        log.AddRow(QStringLiteral("D%1").arg(i % 13), 45000 + i % 5, 0.5);
    log.Connection->CommitTrans();
    const std::atomic<bool> cancel{true};
    TLogIndexImage image;
    bool cancelled = false;
    for (const char* first : {"Call", "WAZ"}) {
        SCOPED_TRACE(first);
        cancelled = false;
        EXPECT_FALSE(ScanLogOrderFromIndexes(db, QStringLiteral("Log"), ScanTestKeys(QString::fromLatin1(first), true, true), 1024, &cancel,
                                             image, cancelled));
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(SqliteAutocommit(db));  // its read transaction ended
    }
}
