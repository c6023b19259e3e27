/*
 * Checks the look-up that gathers, for one call, the name, town, locator, dupe state and list of
 * similar calls from log tables and a callbook file. Each test fills a temporary log database,
 * describes it in a TFindDataForCallSources and runs the look-up directly, through FindDataRun or
 * in a TFindDataForCallThread. QSOs must be stored before the look-up starts, since the sources
 * carry the file's path and table names, not its rows. CompleteFindDataForCall runs after the
 * look-up and fills in what the databases left empty. A thread's result reaches the applier
 * registered for its owner index through the event loop.
 */
#include "qso/entry/FindDataForCall.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QTemporaryDir deletes its folder on destruction, so this object must outlive the look-ups that
// work on its Sources.
struct FindDataLogs {
    QTemporaryDir Dir;
    QString File;
    FindDataLogs()
    {
        File = Dir.filePath("Log/Main.kvr2");
        // Writing an empty file and removing it again leaves the Log folder behind, in which the
        // database can then be created.
        WriteTestFile(File, {});
        QFile::remove(File);
        QString error;
        CreateAccessDatabase(File, error);
        TZrConnection c;
        c.Open(File);
        for (const char* t : {"Main", "Old \"Log\""}) {
            // Within a quoted SQL name a double quote is written twice: Old "Log" goes in as Old
            // ""Log"".
            QString q = QString(t).replace('"', "\"\"");
            c.Execute("CREATE TABLE \"" + q + "\" (KeyField INTEGER PRIMARY KEY, Call VARCHAR(50) COLLATE NOCASE, BandADIF VARCHAR(10), Mode VARCHAR(20), Name VARCHAR(50), QTH VARCHAR(50), Via VARCHAR(50), State VARCHAR(50), County VARCHAR(50), WWLoc VARCHAR(10), DateQSO REAL, TimeQSO REAL)");
            c.Execute("CREATE INDEX Call_ind ON [" + QString(t) + "] (Call)");
        }
    }
    // Keys must be unique within a table but may run against the dates. The time is fixed at 0.5,
    // so the date alone decides which of two QSOs is newer. Via, State and County stay NULL.
    void Add(const QString& table, int key, const QString& call, const QString& band, const QString& mode, const QString& name,
             const QString& qth, double date, const QString& loc = {})
    {
        TZrConnection c;
        c.Open(File);
        QString q = table;
        q.replace('"', "\"\"");
        c.Execute("INSERT INTO \"" + q + "\" (KeyField, Call, BandADIF, Mode, Name, QTH, WWLoc, DateQSO, TimeQSO) VALUES (:k, :c, :b, :m, :n, :q, :l, :d, 0.5)",
                  {{"k", key}, {"c", call}, {"b", band}, {"m", mode}, {"n", name}, {"q", qth}, {"l", loc}, {"d", date}});
    }
    TFindDataForCallSources Sources(const QStringList& logs)
    {
        TFindDataForCallSources s;
        s.LogDatabaseFile = File;
        s.Logs = logs;
        s.CallBookFile = Dir.filePath("DATA/CallBook.mdb");  // not there
        s.Today = TodayDayNumber();
        return s;
    }
};

// Returns a copy, so the result stays valid after the data object made here is gone. The callback
// answers false whenever it is asked, and the look-up runs to its end.
TFindDataForCallDataClass FindDataRun(const QString& call, const QString& band, const QString& mode, bool list,
                                      const TFindDataForCallSources& s)
{
    auto d = TFindDataForCallDataClass::Create(1, call, band, mode, list);
    FindDataForCallInDatabases(*d, s, [] { return false; });
    return *d;
}

}  // namespace

TEST(FindDataForCall, NewestQSOWinsAndDupeIsBandAndMode)
{
    FindDataLogs logs;
    // Keys out of date order: the newest QSO has the lowest key.
    logs.Add("Main", 1, "DL1ABC", "40M", "SSB", "Hans", "", 45000);
    // The only QSO on 20M in CW: it alone makes the first look-up a dupe, though the 40M QSO is
    // newer.
    logs.Add("Main", 2, "DL1ABC", "20M", "CW", "Johann", "Bonn", 44000, "JO30");
    logs.Add("Old \"Log\"", 3, "DL1ABC", "20M", "SSB", "Old", "Köln", 43000);
    TFindDataForCallDataClass d = FindDataRun("DL1ABC", "20M", "CW", false, logs.Sources({"Main", "Old \"Log\""}));
    EXPECT_EQ(d.FName, "Hans");    // the newest non-empty
    EXPECT_EQ(d.FQTH, "Bonn");     // newest QSO has none: the next one's
    EXPECT_EQ(d.FWWLoc, "JO30");
    EXPECT_TRUE(d.FIsDupeQSO);
    EXPECT_FALSE(d.FHasCallsList);  // not asked for
    // 20M is worked in CW, but not in FT8, and the band alone makes no dupe.
    d = FindDataRun("DL1ABC", "20M", "FT8", false, logs.Sources({"Main"}));
    EXPECT_FALSE(d.FIsDupeQSO);
    EXPECT_EQ(d.FQTH, "Bonn");
    // A call with a quote is a value, not SQL.
    d = FindDataRun("DL1ABC' OR '1'='1", "20M", "CW", true, logs.Sources({"Main"}));
    EXPECT_TRUE(d.FName.isEmpty());
    EXPECT_FALSE(d.FIsDupeQSO);
    EXPECT_FALSE(d.FHasCallsList);
}

TEST(FindDataForCall, CallsListSortedOnceAndCallBookSkippedOrFirstOnly)
{
    FindDataLogs logs;
    logs.Add("Main", 1, "DL1ABD", "20M", "CW", "", "", 45000);
    logs.Add("Main", 2, "DL1ABC", "20M", "CW", "", "", 45000);
    logs.Add("Old \"Log\"", 3, "DL1ABC", "20M", "CW", "", "", 45000);
    logs.Add("Main", 4, "DL1AB_X", "20M", "CW", "", "", 45000);
    logs.Add("Main", 5, "DL1XYZ", "20M", "CW", "", "", 45000);
    TFindDataForCallSources s = logs.Sources({"Main", "Old \"Log\""});
    TFindDataForCallDataClass d = FindDataRun("DL1AB", "20M", "CW", true, s);
    ASSERT_TRUE(d.FHasCallsList);
    // DL1ABC is in both logs and listed once; DL1XYZ lacks the prefix. In ASCII "_" (95) sorts
    // after "C" (67) but before "c" (99), so this order needs a comparison that does not go by
    // upper-case codes.
    EXPECT_EQ(d.FCallsList, QStringList({"DL1AB_X", "DL1ABC", "DL1ABD"}));
    // "_" is no wildcard.
    d = FindDataRun("DL1AB_", "20M", "CW", true, s);
    EXPECT_EQ(d.FCallsList, QStringList({"DL1AB_X"}));
    // Two characters give no list.
    EXPECT_FALSE(FindDataRun("DL", "20M", "CW", true, s).FHasCallsList);

    // The internal callbook: values only where the logs gave none, its first matching call only.
    QString error;
    ASSERT_TRUE(WriteTestFile(s.CallBookFile, {}));
    QFile::remove(s.CallBookFile);
    CreateAccessDatabase(s.CallBookFile, error);
    {
        TZrConnection c;
        c.Open(s.CallBookFile);
        c.Execute("CREATE TABLE Calls (Key INTEGER PRIMARY KEY, Call VARCHAR(50) COLLATE NOCASE, Name VARCHAR(50), QTH VARCHAR(50), Via VARCHAR(50), State VARCHAR(50), County VARCHAR(50), WWLoc VARCHAR(10))");
        // DL1ABZ goes in first and gets the lowest key. The last check of this test relies on
        // that: DL1ABZ joins the list, while DL1ABY, which also begins with DL1AB, does not.
        c.Execute("INSERT INTO Calls (Call, Name, QTH) VALUES ('DL1ABZ', 'Zed', 'Ulm'), ('DL1ABY', 'Yan', 'Hof'), ('DL1ABC', 'Carl', 'Essen')");
    }
    d = FindDataRun("DL1ABC/P", "20M", "CW", true, s);
    EXPECT_EQ(d.FName, "Carl");  // the call without its portable ending
    EXPECT_EQ(d.FCallsList, QStringList());  // no log call begins with DL1ABC/P, nor a callbook call
    d = FindDataRun("DL1AB", "20M", "CW", true, s);
    EXPECT_EQ(d.FCallsList, QStringList({"DL1AB_X", "DL1ABC", "DL1ABD", "DL1ABZ"}));
}

TEST(FindDataForCall, MissingCallBookIsSkippedAndTheRestCompletes)
{
    FindDataLogs logs;
    logs.Add("Main", 1, "DL1ABC", "20M", "CW", "Hans", "", 45000);
    TFindDataForCallSources s = logs.Sources({"Main"});
    ASSERT_FALSE(QFile::exists(s.CallBookFile));
    s.UserLocator = [](const QString& call) { return call == "DL1ABC" ? QString("JO31") : QString(); };
    s.InsertDataFromRICCallbook = true;
    // The three texts come in by reference with what is known so far, and only empty ones are
    // filled. That is why Hans survives while the town becomes Moskva.
    s.RICInfo = [](const QString&, QString& name, QString& town, QString& email) {
        if (name.isEmpty()) name = "ric";
        if (town.isEmpty()) town = "Moskva";
        if (email.isEmpty()) email = "a@b";
    };
    s.UserOf = [](const QString&) { return UserOfText(true, false, true); };
    auto d = TFindDataForCallDataClass::Create(1, "DL1ABC", "20M", "CW", false);
    FindDataForCallInDatabases(*d, s, [] { return false; });
    // Must follow the look-up: the locator JO31 is taken from UserLocator because the log's QSO
    // has none.
    CompleteFindDataForCall(*d, s);
    EXPECT_EQ(d->FName, "Hans");
    EXPECT_EQ(d->FQTH, "Moskva");
    EXPECT_EQ(d->FEMail, "a@b");
    EXPECT_EQ(d->FWWLoc, "JO31");
    EXPECT_EQ(d->FUserOf, "LoTW, Hamlog");
    EXPECT_EQ(UserOfText(false, false, false), "");
    EXPECT_EQ(UserOfText(true, true, true), "LoTW, eQSL, Hamlog");

    // A log that is not there is a database error: the thread ends without a result.
    TFindDataForCallSources bad = logs.Sources({"NoSuchLog"});
    auto e = TFindDataForCallDataClass::Create(1, "DL1ABC", "20M", "CW", false);
    EXPECT_THROW(FindDataForCallInDatabases(*e, bad, [] { return false; }), EZrException);
}

TEST(FindDataForCall, ThreadHandsOneResultToTheOwner)
{
    FindDataLogs logs;
    logs.Add("Main", 1, "DL1ABC", "20M", "CW", "Hans", "Bonn", 45000);
    std::vector<TFindDataForCallDataClass> seen;
    // The applier is registered under index 2, the same owner index the threads below are given.
    SetFindDataForCallApplier(2, [&seen](const TFindDataForCallDataClass& d) { seen.push_back(d); });
    {
        TFindDataForCallThread t(2, "DL1ABC", "20M", "CW", false, logs.Sources({"Main"}));
        t.start();
        // The hand-over needs this thread's events to be processed; merely waiting for the worker
        // to finish would leave the vector empty.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !seen.empty(); }));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].FOwnerFormIndex, 2);
    EXPECT_EQ(seen[0].FName, "Hans");
    // A failing look-up hands nothing over.
    {
        TFindDataForCallThread t(2, "DL1ABC", "20M", "CW", false, logs.Sources({"NoSuchLog"}));
        t.start();
        // Waiting first means that anything the worker had posted would already be queued, so the
        // processEvents below would deliver it and the count would show it.
        t.wait();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(seen.size(), 1u);
    // The applier holds a reference to the local vector, so it is taken away before the vector
    // dies.
    SetFindDataForCallApplier(2, {});
}
