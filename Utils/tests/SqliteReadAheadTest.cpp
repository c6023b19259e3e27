// The read-ahead file layer against plain reads of the same file, also
// while another connection changes it, and the functions of ours that a
// scan's SQL calls.
#include "Utils/tests/support/TestSupport.h"
#include "Utils/db/SqliteReadAhead.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A table whose pages lie between those of its index, as in a log that
// grew QSO by QSO: rows inserted in key order, the indexed value at
// random; some rows long enough for overflow pages.
QString MakeInterleavedTable(const QTemporaryDir& dir, int rows = 20000)
{
    const QString path = dir.filePath(QStringLiteral("ReadAhead%1.db").arg(rows));
    QString error;
    CreateAccessDatabase(path, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    TZrConnection c;
    c.Open(path);
    SqliteExecute(c.Handle(), "CREATE TABLE T (K INTEGER PRIMARY KEY, V INTEGER, S TEXT); CREATE INDEX T_V ON T (V);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                  QByteArray::number(rows) +
                                  ") INSERT INTO T SELECT i, (i * 7919) % 10007, "
                                  "CASE WHEN i % 997 = 0 THEN printf('%.9000c', char(65 + i % 26)) ELSE printf('row %d', i) END FROM n");
    return path;
}

void SeesEveryChange(const QString& path, int rows);

// Every row of `sql` (key, value, text) as one text each.
QStringList Rows(TZrConnection& c, const char* sql)
{
    QStringList out;
    TSqliteStatement s(c.Handle(), QString::fromLatin1(sql));
    while (s.Step())
        out << QStringLiteral("%1|%2|%3").arg(s.Int64(0)).arg(s.Int64(1)).arg(QString::fromUtf8(reinterpret_cast<const char*>(s.Utf8(2)), s.Bytes(2)));
    return out;
}

}  // namespace

TEST(SqliteReadAhead, ReadsWhatAPlainConnectionReadsAndWalksFromKeptBytes)
{
    QTemporaryDir dir;
    const QString path = MakeInterleavedTable(dir);
    TZrConnection plain, ahead;
    plain.Open(path);
    ahead.Open(path, TZrConnection::TReads::ReadAhead);
    TSqliteReadAheadCounts none;
    EXPECT_FALSE(SqliteReadAheadCountsOf(plain.Handle(), none));
    // A walk in key order, a walk of the index, look-ups at random, the
    // rows in pieces at the end of the file.
    for (const char* sql : {"SELECT K, V, S FROM T", "SELECT K, V, S FROM T ORDER BY V, K",
                            "SELECT K, V, S FROM T WHERE K IN (5, 19999, 7, 10000, 1, 997, 18943) ORDER BY K DESC",
                            "SELECT K, V, S FROM T WHERE K > 19000 AND K % 3 = 0"}) {
        const QStringList want = Rows(plain, sql);
        ASSERT_FALSE(want.isEmpty()) << sql;
        EXPECT_EQ(Rows(ahead, sql), want) << sql;
    }
    TSqliteReadAheadCounts counts;
    ASSERT_TRUE(SqliteReadAheadCountsOf(ahead.Handle(), counts));
    EXPECT_GT(counts.AheadReads, 0);
    // The walk's pages came mostly from bytes read ahead.
    EXPECT_GT(counts.FromKept, counts.Reads / 2) << counts.Reads;
}

// A change by another connection, checkpointed into the database file or
// still in its write-ahead log, is read by the next statement: nothing
// kept outlives the read transaction it was read in. A small file is kept
// whole, so that the next statement would find every page it asks among
// the bytes kept; in a large one the bytes kept are those of its end.
TEST(SqliteReadAhead, SeesWhatAnotherConnectionWroteSinceItsLastStatement)
{
    for (const int rows : {300, 20000}) {
        SCOPED_TRACE(rows);
        QTemporaryDir dir;
        const QString path = MakeInterleavedTable(dir, rows);
        SeesEveryChange(path, rows);
    }
}

namespace {
void SeesEveryChange(const QString& path, int rows)
{
    TZrConnection writer, ahead;
    writer.Open(path);
    ahead.Open(path, TZrConnection::TReads::ReadAhead);
    // The tail last: what is kept at a statement's end are bytes of the
    // table's end, which the tail's next read asks first.
    const char* walk = "SELECT K, V, S FROM T";
    const QByteArray tailSql = "SELECT K, V, S FROM T WHERE K > " + QByteArray::number(rows * 9 / 10);
    const char* tail = tailSql.constData();
    for (int round = 1; round <= 4; ++round) {
        const QStringList before = Rows(ahead, walk);
        const QStringList tailBefore = Rows(ahead, tail);
        // Every row changed and the file grown; in even rounds the change
        // written into the database file.
        const QByteArray change = QStringLiteral("UPDATE T SET V = V + %1, S = S || '%1'; "
                                                 "INSERT INTO T (V, S) SELECT V, 'added' FROM T WHERE K % 50 = %1;")
                                      .arg(round)
                                      .toUtf8();
        ASSERT_TRUE(SqliteExecute(writer.Handle(), change.constData())) << SqliteError(writer.Handle()).toStdString();
        if (round % 2 == 0) {
            ASSERT_TRUE(SqliteExecute(writer.Handle(), "PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        const QStringList wantTail = Rows(writer, tail);
        ASSERT_NE(wantTail, tailBefore) << round;
        EXPECT_EQ(Rows(ahead, tail), wantTail) << round;
        const QStringList want = Rows(writer, walk);
        ASSERT_NE(want, before) << round;
        EXPECT_EQ(Rows(ahead, walk), want) << round;
    }
    TSqliteReadAheadCounts counts;
    ASSERT_TRUE(SqliteReadAheadCountsOf(ahead.Handle(), counts));
    EXPECT_GT(counts.FromKept, 0);
}
}  // namespace

namespace {
int64_t TwiceOfFirst(void*, const TSqliteArgs& args) { return args.Int64(0) * 2; }
struct TSum {
    int64_t Total = 0, Rows = 0, Nulls = 0;
    QByteArray Texts;
};
void SumStep(void* context, const TSqliteArgs& args)
{
    auto* sum = static_cast<TSum*>(context);
    ++sum->Rows;
    if (args.IsNull(0)) {
        ++sum->Nulls;
        return;
    }
    sum->Total += args.Int64(0);
    const unsigned char* t = args.Utf8(1);
    sum->Texts += QByteArray(reinterpret_cast<const char*>(t), args.Bytes(1));
}
void FailingStep(void*, const TSqliteArgs&) { throw std::runtime_error("no room"); }
}  // namespace

// A function of ours lives as long as its scope; an aggregate sees every
// row; one that throws fails its statement with the message, not the
// program.
TEST(SqliteFunctionScope, CallsOursWhileItLivesAndFailsAStatementThatThrows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Functions.db");
    QString error;
    CreateAccessDatabase(path, error);
    TZrConnection c;
    c.Open(path);
    SqliteExecute(c.Handle(), "CREATE TABLE N (I INTEGER, T TEXT); INSERT INTO N VALUES (1, 'a'), (NULL, 'b'), (40, 'cd'), (-3, '')");
    {
        TSqliteFunctionScope twice(c.Handle(), "test_twice", 1, &TwiceOfFirst, nullptr);
        TSqliteStatement s(c.Handle(), QStringLiteral("SELECT sum(test_twice(I)) FROM N WHERE I IS NOT NULL"));
        ASSERT_TRUE(s.Step());
        EXPECT_EQ(s.Int64(0), 76);
    }
    QString message;
    EXPECT_FALSE(SqliteCompiles(c.Handle(), QStringLiteral("SELECT test_twice(1)"), message));
    TSum sum;
    {
        TSqliteFunctionScope step(c.Handle(), "test_sum", 2, &SumStep, &sum);
        TSqliteStatement s(c.Handle(), QStringLiteral("SELECT test_sum(I, T) FROM N"));
        ASSERT_TRUE(s.Step());
        EXPECT_TRUE(s.IsNull(0));
    }
    EXPECT_EQ(sum.Rows, 4);
    EXPECT_EQ(sum.Nulls, 1);
    EXPECT_EQ(sum.Total, 38);
    EXPECT_EQ(sum.Texts, QByteArray("acd"));
    TSqliteFunctionScope failing(c.Handle(), "test_fail", 1, &FailingStep, nullptr);
    TSqliteStatement s(c.Handle(), QStringLiteral("SELECT test_fail(I) FROM N"));
    EXPECT_THROW(s.Step(), EZrException);
    EXPECT_NE(SqliteError(c.Handle()).indexOf("no room"), -1) << SqliteError(c.Handle()).toStdString();
}
