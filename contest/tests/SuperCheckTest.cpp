/*
 * Checks the search for calls that contain a typed part: importing call lists into the MasterDat
 * table of an Access database, searching them in memory together with the calls of a log, and
 * showing the answers in a window. The tests import first and then call Reload, which brings the
 * table into memory; a download does both. The windows' searches read program-wide state,
 * MasterDatCalls() and SuperCheckHooks(), so tests that fill it must empty it again. An SQL query
 * over the same data is the reference for the search in memory.
 */
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include "log/Statistic.h"
#include "contest/SuperCheckCalls.h"
#include "contest/SuperCheckForm.h"
#include "qso/call/ActiveCall.h"
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {
// Must be installed on the machine: the test that reads it fails, rather than skips, when it is
// absent.
const QString ScpRealFile = QStringLiteral("/usr/share/hamradio-files/MASTER.SCP");

// The search in SQL, the reference of the in-memory one: MasterDat united
// with the calls of `logTable` in `logFile` (attached by the database
// layer), the partial a bound parameter with "%", "_" and "\" escaped.
QString ScpContainsLikePattern(const QString& text)
{
    // "W_L" becomes "%W\_L%". Without the backslash, LIKE would take "_" for any one character and
    // find W3LPL.
    QString out = QStringLiteral("%");
    for (QChar c : text) {
        // The backslash is escaped too, since the queries name it as their ESCAPE character.
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'%';
    return out;
}

QStringList ScpFindCallsContainingSQL(TZrConnection& connection, const QString& logFile, const QString& logTable,
                                      const QString& partial)
{
    QString file = logFile;
    // The path stands inside a quoted SQL literal, so an apostrophe in it has to be doubled.
    file.replace(u'\'', QStringLiteral("''"));
    QString table = logTable;
    // The table name stands between brackets, and a bracket of its own would end it early. Such
    // names are refused, not escaped.
    if (table.contains(u']') || table.contains(u'['))
        throw EZrException(QStringLiteral("Invalid table name: ") + logTable);
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT Call FROM MasterDat WHERE Call LIKE :P1 ESCAPE '\\' UNION SELECT DISTINCT Call FROM [") +
             table + QStringLiteral("] IN '") + file + QStringLiteral("' WHERE Call LIKE :P2 ESCAPE '\\'"));
    // The same pattern twice, as each SELECT of the UNION has its own parameter.
    q.Bind(QStringLiteral("P1"), ScpContainsLikePattern(partial));
    q.Bind(QStringLiteral("P2"), ScpContainsLikePattern(partial));
    q.Exec();
    QStringList out;
    while (q.Next()) {
        // The log may hold lower-case calls such as "ve3lpl", while the search in memory answers
        // in upper case.
        const QString c = q.Value(0).toString().toUpper();
        if (!c.isEmpty())
            out << c;
    }
    // Sorted here so that the order does not depend on the database's collation and can be
    // compared with the answer from memory.
    std::sort(out.begin(), out.end());
    // Upper-casing may make rows equal that UNION kept apart. unique drops neighbouring repeats
    // only, so it relies on the sort above.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// An empty MasterDat.mdb in a temporary folder, open.
struct TScpMasterDat {
    // Declared first, so destroyed last: Connection is gone before the folder is removed.
    QTemporaryDir Dir;
    QString Path;
    TZrConnection Connection;
    TScpMasterDat()
    {
        Path = Dir.path() + QStringLiteral("/MasterDat.mdb");
        QString error;
        // The file must exist before its tables can be made, and both before the connection is
        // opened.
        CreateAccessDatabase(Path, error);
        TDataBaseModule::CreateMasterDatTables(Path);
        Connection.Open(Path);
    }
    // Reads the database itself, not the copy in memory. The query sets no order, so callers sort
    // the result or compare it as a set.
    QStringList StoredCalls()
    {
        QStringList out;
        TZrQuery q(Connection);
        q.SetSQL(QStringLiteral("SELECT Call FROM MasterDat"));
        q.Exec();
        while (q.Next())
            out << q.Value(0).toString();
        return out;
    }
};

// The program-wide calls from `lines` and an empty log store, for the
// windows' searches; both emptied again at the end.
struct TScpProgramCalls {
    TScpMasterDat Db;
    // The hook set in the constructor hands out a pointer to this member, so the store must live
    // as long as the hook is set.
    TStatistic EmptyLog{2, QStringLiteral("DupeQSO")};
    explicit TScpProgramCalls(const QByteArray& lines)
    {
        const QString file = Db.Dir.path() + QStringLiteral("/list.scp");
        WriteTestFile(file, lines);
        InsertCallsIntoMasterDat(Db.Connection, file, false);
        // The import wrote to the database. The windows' searches read the program-wide copy,
        // which this call fills from it.
        MasterDatCalls().Reload(Db.Connection);
        SuperCheckHooks().LogCallsStore = [this] { return &EmptyLog; };
    }
    ~TScpProgramCalls()
    {
        // Both hooks go before the members are destroyed, as the first points into this object.
        // The second is set by a test, not by the constructor, and is emptied here in case it is
        // still set.
        SuperCheckHooks().LogCallsStore = nullptr;
        SuperCheckHooks().ContestCallStatus = nullptr;
        MasterDatCalls().Clear();
    }
};

// What the real file should give: every distinct trimmed, upper-cased line
// without "#".
QSet<QString> ScpExpectedCalls(const QString& file)
{
    // Applies the import's rules a second time, independently of it. A file that can not be opened
    // gives an empty set, which the caller's check for more than 80000 calls catches.
    QSet<QString> calls;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return calls;
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        // A "#" anywhere drops the whole line, so "DL1ABC # comment" gives no call.
        if (line.contains(u'#'))
            continue;
        const QString c = line.trimmed().toUpper();
        if (!c.isEmpty())
            calls.insert(c);
    }
    return calls;
}

bool ScpHasNoRepeats(const TCallsArray& a)
{
    // The set keeps each call once, so a repeat makes it smaller than the array: A, B, A gives 2
    // against 3.
    QSet<QString> seen;
    for (const TCallsArrayEntry& e : a)
        seen.insert(e.S);
    return seen.size() == a.size();
}

// A QSO entry (or contest entry) window stand-in for the current call.
class TScpEntryOwner : public TActiveCallOwner {
public:
    // Registered for exactly as long as the object lives, so a test decides by scope which windows
    // exist.
    explicit TScpEntryOwner(TActiveCallOwnerKind kind) : FKind(kind) { RegisterActiveCallOwner(this); }
    ~TScpEntryOwner() override { UnregisterActiveCallOwner(this); }
    TActiveCallOwnerKind OwnerKind() const override { return FKind; }
    QWidget* OwnerWindow() override { return &Window; }
    QString OwnerCall() const override { return Call; }
    // Notes what the code under test enters. The tests write to Call directly to act as typing,
    // and that leaves SetCalls untouched.
    void SetOwnerCall(const QString& call) override
    {
        Call = call;
        SetCalls << call;
    }
    QWidget Window;
    QString Call;
    QStringList SetCalls;

private:
    TActiveCallOwnerKind FKind;
};
}  // namespace

// Up to 20 matches, all rows are shown. Beyond that the expected rows are the first twelve, then
// 11 plus multiples of N / 10 in whole numbers, eight at most. For 719 the step is 71: 82, 153 and
// so on to 579. For 21 the step is 2: 13, 15, 17, 19, and then the last row, 20, once, because 21
// would lie outside.
TEST(SuperCheckPartial, SampleOfLongAnswersNeverRepeatsARow)
{
    struct TCase {
        int N;
        QVector<int> Rows;
    };
    const QVector<int> first12 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const TCase cases[] = {
        {0, {}},
        {3, {0, 1, 2}},
        {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {21, first12 + QVector<int>{13, 15, 17, 19, 20}},
        {22, first12 + QVector<int>{13, 15, 17, 19, 21}},
        {100, first12 + QVector<int>{21, 31, 41, 51, 61, 71, 81, 91}},
        {719, first12 + QVector<int>{82, 153, 224, 295, 366, 437, 508, 579}},
    };
    for (const TCase& c : cases) {
        const QVector<int> rows = SampleMatchRows(c.N);
        EXPECT_EQ(rows, c.Rows) << "n=" << c.N;
        EXPECT_LE(rows.size(), 20);
        EXPECT_EQ(QSet<int>(rows.begin(), rows.end()).size(), rows.size()) << "n=" << c.N;
    }
}

TEST(SuperCheckPartial, RealMasterScpImportAndSearch)
{
    ASSERT_TRUE(QFile::exists(ScpRealFile));
    TScpMasterDat db;
    const TInsertCallsResult r = InsertCallsIntoMasterDat(db.Connection, ScpRealFile, false);
    const QSet<QString> expected = ScpExpectedCalls(ScpRealFile);
    // Guards the comparisons below, which would also hold between two empty lists.
    EXPECT_GT(expected.size(), 80000);
    EXPECT_EQ(r.CallsAdded, expected.size());
    EXPECT_TRUE(r.Errors.isEmpty());
    const QStringList stored = db.StoredCalls();
    // The count is compared as well as the set, because a set would hide a call stored twice.
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), expected);
    for (const QString& c : stored)
        ASSERT_FALSE(c.contains(u'#')) << c.toStdString();

    // A second import adds nothing.
    EXPECT_EQ(InsertCallsIntoMasterDat(db.Connection, ScpRealFile, false).CallsAdded, 0);

    TMasterDatCalls calls;
    calls.Reload(db.Connection);
    // An empty log buffer, so that the answers come from the imported list alone.
    const TCallsBuffer noLog;
    EXPECT_EQ(FindCallsContaining(*calls.Snapshot(), noLog, QStringLiteral("LPL")),
              (QStringList{QStringLiteral("W2LPL"), QStringLiteral("W3LPL"), QStringLiteral("W4LPL")}));
    EXPECT_EQ(FindCallsContaining(*calls.Snapshot(), noLog, QStringLiteral("lpl")).size(), 3);
    EXPECT_EQ(FindCallsContaining(*calls.Snapshot(), noLog, QStringLiteral("D0M")).size(), 21);
    EXPECT_EQ(FindCallsContaining(*calls.Snapshot(), noLog, QStringLiteral("VE3")).size(), 719);

    // The index answers as a plain scan of every call would.
    QStringList sortedExpected(expected.begin(), expected.end());
    // The search answers in sorted order, so the scan has to run over sorted calls to give an
    // equal list.
    sortedExpected.sort();
    for (const char* p : {"LPL", "VE3", "D0M", "K1A", "/P", "3LP", "ZZZ", "2E0", "W1AW", "/MM", "DL1AB", "0A", "E", "XQX"}) {
        QStringList scanned;
        for (const QString& c : sortedExpected)
            if (c.contains(QLatin1String(p)))
                scanned << c;
        EXPECT_EQ(FindCallsContaining(*calls.Snapshot(), noLog, QString::fromLatin1(p)), scanned) << p;
    }

    // The entries the windows get, through the program-wide lists.
    MasterDatCalls().Reload(db.Connection);
    // The hook below returns the address of this local, so it is emptied at the end of the test
    // before the store goes.
    TStatistic emptyLog(2, QStringLiteral("DupeQSO"));
    SuperCheckHooks().LogCallsStore = [&emptyLog] { return &emptyLog; };
    const TCallsArray d0m = SearchMasterDatCalls(QStringLiteral("D0M"), false, QStringLiteral("20M"), QStringLiteral("CW"));
    // 21 calls contain "D0M", and the sample of 21 rows has 12 + 5 = 17. The 719 matches for "VE3"
    // are cut to 20 in the same way.
    EXPECT_EQ(d0m.size(), 17);
    EXPECT_TRUE(ScpHasNoRepeats(d0m));
    const TCallsArray ve3 = SearchMasterDatCalls(QStringLiteral("VE3"), false, QStringLiteral("20M"), QStringLiteral("CW"));
    EXPECT_EQ(ve3.size(), 20);
    EXPECT_TRUE(ScpHasNoRepeats(ve3));
    const TCallsArray none = SearchMasterDatCalls(QStringLiteral("QQQQQ"), false, QString(), QString());
    // No match gives one entry with the text "Unique", not an empty array.
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].S, QStringLiteral("Unique"));
    SuperCheckHooks().LogCallsStore = nullptr;
    MasterDatCalls().Clear();
}

TEST(SuperCheckPartial, ImportUpperCasesSkipsRepeatsCommentsAndBreaksKeepingWhatWasRead)
{
    TScpMasterDat db;
    const QString file = db.Dir.path() + QStringLiteral("/small.scp");
    ASSERT_TRUE(WriteTestFile(file, "# header\n  w1aw \nW1AW\nk1abc\nK1ABC\n\nDL1ABC # comment\n  \nok1xyz\n"));
    const TInsertCallsResult r = InsertCallsIntoMasterDat(db.Connection, file, false);
    // Comments, blank lines and repeats count as read, and the final line break adds no tenth
    // line. Three distinct calls remain: W1AW, K1ABC and OK1XYZ.
    EXPECT_EQ(r.LinesRead, 9);
    EXPECT_EQ(r.CallsAdded, 3);
    QStringList stored = db.StoredCalls();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("K1ABC"), QStringLiteral("OK1XYZ"), QStringLiteral("W1AW")}));

    // Call-shaped only: a line of other characters is counted, not stored.
    const QString mixed = db.Dir.path() + QStringLiteral("/mixed.scp");
    ASSERT_TRUE(WriteTestFile(mixed, "N0CALL\n<p>oops</p>\nEA8/DL1ABC\nW1 AW\n"));
    const TInsertCallsResult m = InsertCallsIntoMasterDat(db.Connection, mixed, true);
    EXPECT_EQ(m.CallsAdded, 2);
    // The line with markup and "W1 AW" with its inner blank.
    EXPECT_EQ(m.Rejected, 2);

    // Break after the first 500 lines keeps them (one transaction, committed).
    const QString big = db.Dir.path() + QStringLiteral("/big.scp");
    QByteArray lines;
    for (int i = 0; i < 1200; ++i)
        lines += "ZZ" + QByteArray::number(i) + "\n";
    ASSERT_TRUE(WriteTestFile(big, lines));
    // The progress function answers false at its first call, which comes after 500 lines, and so
    // stops the import.
    const TInsertCallsResult b = InsertCallsIntoMasterDat(db.Connection, big, false, [](int, int) { return false; });
    EXPECT_TRUE(b.Broken);
    EXPECT_EQ(b.LinesRead, 500);
    EXPECT_EQ(b.CallsAdded, 500);
    // 3 calls from the small file, 2 from the mixed one and 500 from this one: a break undoes
    // nothing.
    EXPECT_EQ(db.StoredCalls().size(), 3 + 2 + 500);
    EXPECT_FALSE(db.Connection.InTransaction());

    EXPECT_THROW(InsertCallsIntoMasterDat(db.Connection, db.Dir.path() + QStringLiteral("/missing.scp"), false),
                 EZrException);
}

TEST(SuperCheckPartial, InMemoryAnswerEqualsBoundSqlAndWildcardsAreLiteral)
{
    TScpMasterDat db;
    const QString file = db.Dir.path() + QStringLiteral("/list.scp");
    ASSERT_TRUE(WriteTestFile(file, "W1AW\nW3LPL\nK1LPL\nDL1ABC\nEA8/DL1ABC\nVE3ABC\nVE3XYZ/P\nJA1ZZZ\nOH2BH\n"));
    InsertCallsIntoMasterDat(db.Connection, file, false);
    // A log with its own calls (one also in the list) and a literal "W%1".
    const QString logPath = db.Dir.path() + QStringLiteral("/Log.kvr2");
    QString error;
    CreateAccessDatabase(logPath, error);
    ASSERT_TRUE(error.isEmpty());
    // Chosen for the edge cases: W3LPL is also in the list, "ve3lpl" is in lower case, G4ABC comes
    // twice.
    const QStringList logCalls = {QStringLiteral("W3LPL"), QStringLiteral("ve3lpl"), QStringLiteral("G4ABC"),
                                  QStringLiteral("K1LPL/MM"), QStringLiteral("G4ABC"), QStringLiteral("W%1")};
    TStatistic store(2, QStringLiteral("DupeQSO"));
    {
        // The inner scope ends this connection before the SQL reference opens the same file
        // through its IN clause.
        TZrConnection log;
        log.Open(logPath);
        log.Execute(QStringLiteral("CREATE TABLE Main (KeyField COUNTER, Call VARCHAR(20))"));
        for (const QString& c : logCalls) {
            log.Execute(QStringLiteral("INSERT INTO Main (Call) VALUES (:C)"), {{QStringLiteral("C"), c}});
            // The store gets the same calls as the table, so that the search in memory and the one
            // in SQL work on equal data.
            store.Add(c.toUpper(), QStringLiteral("20M"), QStringLiteral("CW"), false, 0);
        }
    }
    TMasterDatCalls master;
    master.Reload(db.Connection);
    TLogCallsCache cache;
    const std::shared_ptr<const TCallsBuffer> logBuffer = cache.Snapshot(&store);
    // Six calls were added, but G4ABC twice, which leaves five keys.
    EXPECT_EQ(logBuffer->Count(), 5);

    // Holds the wildcards of both LIKE dialects, brackets, the escape character and the quote.
    // Each must be taken as plain text by both searches.
    const QStringList partials = {"LPL", "lpl", "ABC", "DL1", "/", "VE3", "W", "1", "XYZ/P", "NOTHING",
                                  "%", "_", "*", "?", "#", "W_L", "W*", "[A]", "\\", "'", "W%", "W%1", "%1"};
    for (const QString& p : partials) {
        const QStringList memory = FindCallsContaining(*master.Snapshot(), *logBuffer, p);
        const QStringList sql = ScpFindCallsContainingSQL(db.Connection, logPath, QStringLiteral("Main"), p);
        EXPECT_EQ(memory, sql) << p.toStdString();
    }
    // Only the log's literal "W%1" holds a "%"; nothing holds the others.
    EXPECT_EQ(FindCallsContaining(*master.Snapshot(), *logBuffer, QStringLiteral("%")), QStringList{QStringLiteral("W%1")});
    for (const char* w : {"_", "*", "?", "W_L", "W*", "[A]", "L%L"})
        EXPECT_TRUE(FindCallsContaining(*master.Snapshot(), *logBuffer, QString::fromLatin1(w)).isEmpty()) << w;
    EXPECT_EQ(FindCallsContaining(*master.Snapshot(), *logBuffer, QStringLiteral("W%")), QStringList{QStringLiteral("W%1")});
    // W3LPL is in the list and in the log but must appear once. K1LPL and K1LPL/MM are different
    // calls.
    EXPECT_EQ(FindCallsContaining(*master.Snapshot(), *logBuffer, QStringLiteral("LPL")),
              (QStringList{QStringLiteral("K1LPL"), QStringLiteral("K1LPL/MM"), QStringLiteral("VE3LPL"), QStringLiteral("W3LPL")}));

    // A new call in the log reaches the copy with the renewal after an
    // answer (the key count changed), however young the copy is.
    store.Add(QStringLiteral("N9LPL"), QStringLiteral("20M"), QStringLiteral("CW"), false, 0);
    // Snapshot hands out the copy it has, even though the store has changed meanwhile.
    EXPECT_TRUE(FindCallsContaining(*master.Snapshot(), *cache.Snapshot(&store), QStringLiteral("9LP")).isEmpty());
    // The copy is far younger than 60000, so its age can not be the cause of this renewal. The
    // changed key count is.
    cache.RenewIfOlder(&store, 60000);
    EXPECT_EQ(FindCallsContaining(*master.Snapshot(), *cache.Snapshot(&store), QStringLiteral("9LP")),
              QStringList{QStringLiteral("N9LPL")});
    // An edited call keeps the count: the renewal after an answer takes it.
    store.RemoveKey(QStringLiteral("N9LPL"));
    store.Add(QStringLiteral("N8LPL"), QStringLiteral("20M"), QStringLiteral("CW"), false, 0);
    // One call removed and one added leave the count as it was, so only age can trigger the
    // renewal. The limit 0 makes any copy old enough.
    cache.RenewIfOlder(&store, 0);
    EXPECT_EQ(FindCallsContaining(*master.Snapshot(), *cache.Snapshot(&store), QStringLiteral("LPL")).count(QStringLiteral("N8LPL")), 1);
    EXPECT_TRUE(FindCallsContaining(*master.Snapshot(), *cache.Snapshot(&store), QStringLiteral("9LP")).isEmpty());
}

TEST(SuperCheckPartial, WindowClearsSearchesAndDropsStaleResults)
{
    CreateActiveCall();
    TScpProgramCalls calls("W2LPL\nW3LPL\nW4LPL\nDL1ABC\n");

    // The window takes the text to search for from this registered owner, so setting entry.Call
    // acts as typing.
    TScpEntryOwner entry(TActiveCallOwnerKind::QSOEntry);
    auto form = std::make_unique<TMasterDatForm>();
    form->resize(300, 100);
    EXPECT_EQ(MasterDatForm(), form.get());

    entry.Call = QStringLiteral("LPL");
    form->SetSearchTimer(true);
    // The answer arrives through the event loop, so the test has to run events until it is there.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CallsArray.size() == 3; }));
    EXPECT_EQ(form->CallsArray[0].S, QStringLiteral("W2LPL"));

    // Two characters clear the list.
    entry.Call = QStringLiteral("LP");
    form->SetSearchTimer(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CallsArray.isEmpty(); }));

    // Nothing found: "Unique".
    entry.Call = QStringLiteral("QQQ");
    form->SetSearchTimer(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CallsArray.size() == 1; }));
    EXPECT_EQ(form->CallsArray[0].S, QStringLiteral("Unique"));

    // A search whose call is no longer typed never reaches the panel.
    entry.Call = QStringLiteral("DL1");
    // Searches for "W3L" while the entry already holds "DL1", as happens when the user types on
    // during a search.
    auto stale = std::make_unique<TFindInMasterDatThread>(QStringLiteral("W3L"), form.get(), false, QString(), QString());
    stale->start();
    ASSERT_TRUE(stale->wait(5000));
    auto fresh = std::make_unique<TFindInMasterDatThread>(QStringLiteral("DL1"), form.get(), false, QString(), QString());
    fresh->start();
    // Both threads have finished before any event is processed, so the stale and the fresh answer
    // are judged against the same typed call.
    ASSERT_TRUE(fresh->wait(5000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CallsArray.size() == 1 && form->CallsArray[0].S == "DL1ABC"; }));
    // More rounds of events give a late stale answer the chance to show itself.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(form->CallsArray.size(), 1);
    EXPECT_EQ(form->CallsArray[0].S, QStringLiteral("DL1ABC"));
    // Handed over directly as well: the window compares the call searched for with the one typed
    // now, and refuses the old one.
    form->TakeResult(QStringLiteral("W3L"), {{QStringLiteral("W3LPL"), {}, 0}});
    EXPECT_EQ(form->CallsArray[0].S, QStringLiteral("DL1ABC"));

    form.reset();
    EXPECT_EQ(MasterDatForm(), nullptr);
}

TEST(SuperCheckPartial, LayoutInColumnsAndClickFillsTheContestWindowFirst)
{
    CreateActiveCall();
    TScpEntryOwner entry(TActiveCallOwnerKind::QSOEntry);
    TMasterDatForm form;
    // Two digits with a leading zero, K00ABC to K19ABC, keep the texts equally long.
    for (int i = 0; i < 20; ++i)
        form.CallsArray.push_back({QStringLiteral("K%1ABC").arg(i, 2, 10, QChar(u'0')), {}, 0});
    // Measured from the panel's own font at 10 points, so the expected positions follow the fonts
    // of the machine.
    const int lineHeight = QFontMetrics([&] {
                               QFont f = form.MasterDatPanel->font();
                               f.setPointSize(10);
                               return f;
                           }()).height();
    // With line height h the tops are 1, 1 + h, 1 + 2h and 1 + 3h. A fifth line at 1 + 4h would
    // end at 1 + 5h, below the panel's 5h, so it opens a new column.
    const QSize panel(400, lineHeight * 5);
    const int laid = form.LayoutCalls(panel);
    // The checks below read entry 4, the first of the second column.
    ASSERT_GT(laid, 4);
    // Four rows fit (the next top plus a line must stay a line above the
    // bottom), then a new column at y 0, 15 pixels right of the widest.
    EXPECT_EQ(form.CallsArray[0].R.topLeft(), QPoint(1, 1));
    EXPECT_EQ(form.CallsArray[1].R.top(), 1 + lineHeight);
    EXPECT_EQ(form.CallsArray[3].R.top(), 1 + 3 * lineHeight);
    EXPECT_EQ(form.CallsArray[4].R.top(), 0);
    EXPECT_EQ(form.CallsArray[4].R.left(), 1 + form.CallsArray[0].R.width() + 15);
    for (int i = 0; i < laid; ++i)
        EXPECT_LE(form.CallsArray[i].R.right(), panel.width());
    // Calls that found no room have an empty rectangle, so no click can hit them.
    for (int i = laid; i < form.CallsArray.size(); ++i)
        EXPECT_TRUE(form.CallsArray[i].R.isEmpty());

    form.MasterDatPanelClick(form.CallsArray[1].R.center());
    EXPECT_EQ(entry.SetCalls, QStringList{QStringLiteral("K01ABC")});
    {
        // With both kinds of window registered, the click must go to the contest entry alone. At
        // the end of this scope it is unregistered again.
        TScpEntryOwner contest(TActiveCallOwnerKind::ContestEntry);
        form.MasterDatPanelClick(form.CallsArray[4].R.center());
        EXPECT_EQ(contest.SetCalls, QStringList{QStringLiteral("K04ABC")});
        EXPECT_EQ(entry.SetCalls.size(), 1);
    }
    // The corner holds no call, so nothing may be entered.
    form.MasterDatPanelClick(QPoint(panel.width() - 1, panel.height() - 1));
    EXPECT_EQ(entry.SetCalls.size(), 1);

    // Painted: white with black calls; "Unique" alone in red.
    form.MasterDatPanel->resize(panel);
    auto countPixels = [&](const std::function<bool(QColor)>& test) {
        // Painted into an image, so that the colours can be counted without a look at the screen.
        const QImage image = form.MasterDatPanel->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += test(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // Wide limits, because smoothed letter edges mix the text colour with the background.
    auto reddish = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    auto dark = [](QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; };
    EXPECT_GT(countPixels(dark), 0);
    EXPECT_EQ(countPixels(reddish), 0);
    form.CallsArray = {{QStringLiteral("Unique"), {}, 0}};
    EXPECT_GT(countPixels(reddish), 20);
    // "Unique" is a message, not a call, and must not be entered by a click.
    form.MasterDatPanelClick(QPoint(5, 5));
    EXPECT_EQ(entry.SetCalls.size(), 1);
}

TEST(SuperCheckPartial, ContestVariantTakesTheContestStatus)
{
    TScpProgramCalls calls("W2LPL\nW3LPL\n");
    // Two different values show that each call gets its own status, not one shared by the whole
    // answer.
    SuperCheckHooks().ContestCallStatus = [](const QString& call) { return call == "W3LPL" ? 0x4000u : 0x10u; };
    const TCallsArray contest = SearchMasterDatCalls(QStringLiteral("LPL"), true, QString(), QString());
    ASSERT_EQ(contest.size(), 2);
    EXPECT_EQ(contest[0].CallStatus, 0x10u);
    EXPECT_EQ(contest[1].CallStatus, 0x4000u);
    // The plain window never asks the contest window.
    const TCallsArray plain = SearchMasterDatCalls(QStringLiteral("LPL"), false, QString(), QString());
    ASSERT_EQ(plain.size(), 2);
    EXPECT_NE(plain[1].CallStatus, 0x4000u);
    SuperCheckHooks().ContestCallStatus = nullptr;
    // No contest open: the contest variant falls back to the plain status.
    EXPECT_EQ(SearchMasterDatCalls(QStringLiteral("LPL"), true, QString(), QString())[1].CallStatus, plain[1].CallStatus);
}

TEST(SuperCheckPartial, DownloadImportsACallListAndNothingFromErrorsOrPages)
{
    QTemporaryDir dataFolder;
    ASSERT_TRUE(QDir().mkpath(dataFolder.path() + QStringLiteral("/DATA")));
    TDataBaseModule module(dataFolder.path());
    // DataBaseModule is a global pointer, here turned to a local object, so the old value is kept
    // and put back at the end.
    TDataBaseModule* before = DataBaseModule;
    DataBaseModule = &module;
    TTestHTTPServer server;
    ASSERT_TRUE(server.Listen());
    TTestHTTPServer::TAnswer list;
    // Three calls are expected: W1AW without its inner blank, K1ABC once, and VE3/DL1ABC. The last
    // line is the one reported as not added.
    list.Body = "# Release test\n W1 AW \nk1abc\nK1ABC\nVE3/DL1ABC\nnot a call!\n";
    server.Route("/good/MASTER.SCP", list);
    TTestHTTPServer::TAnswer page;
    // The word on its own line consists of letters only and might pass for a call if the page were
    // read as a list.
    page.Body = "<!DOCTYPE html>\n<html><body>\nMAINTENANCE\n</body></html>\n";
    page.ContentType = "text/html";
    server.Route("/page/MASTER.SCP", page);

    ClearRecordedMessages();
    EXPECT_EQ(DownloadMasterScp(server.Url(QStringLiteral("/good/"))), 3);
    EXPECT_TRUE(QFile::exists(dataFolder.path() + QStringLiteral("/DATA/Master.dat")));
    const QStringList stored = module.ListOnOwnConnection(module.MasterDatPath(), QStringLiteral("SELECT Call FROM MasterDat"), {});
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()),
              (QSet<QString>{QStringLiteral("W1AW"), QStringLiteral("K1ABC"), QStringLiteral("VE3/DL1ABC")}));
    bool counted = false;
    // Looks through all the messages, so the check does not depend on how many there are or in
    // what order they come.
    for (const TRecordedMsg& m : RecordedMessages())
        counted = counted || m.Text.contains(QStringLiteral("not added: 1"));
    EXPECT_TRUE(counted);
    // The calls in memory follow the import.
    EXPECT_EQ(MasterDatCalls().Snapshot()->Count(), 3);

    ClearRecordedMessages();
    // -1 marks a failed download, as distinct from 0 for one that adds nothing.
    EXPECT_EQ(DownloadMasterScp(server.Url(QStringLiteral("/missing"))), -1);
    EXPECT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(DownloadMasterScp(server.Url(QStringLiteral("/page"))), -1);
    // Neither failure may touch the three calls stored before.
    EXPECT_EQ(module.ListOnOwnConnection(module.MasterDatPath(), QStringLiteral("SELECT Call FROM MasterDat"), {}).size(), 3);

    ClearMasterDatCalls();
    // Clearing must reach both places, the copy in memory and the table. Otherwise the next Reload
    // would bring the calls back.
    EXPECT_EQ(MasterDatCalls().Snapshot()->Count(), 0);
    EXPECT_TRUE(module.ListOnOwnConnection(module.MasterDatPath(), QStringLiteral("SELECT Call FROM MasterDat"), {}).isEmpty());
    DataBaseModule = before;
}
