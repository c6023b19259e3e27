/*
 * Checks the rules a contest QSO passes through: the dupe look-up in the log file, the status and
 * panel text built on it, the exchange texts, the band change limits, and the storing of the QSO
 * with its multipliers and points. The dupe tests write rows into a real SQLite file and ask
 * IsDupeInLog by its path. Each asking thread has a connection of its own, which has to be closed
 * on that same thread. The status tests replace the data sources by lambdas, while the store test
 * runs a real log data module and resets the global hooks afterwards.
 */
#include "Utils/station/ProgramServices.h"
#include "contest/ContestQSOFlow.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "log/StatisticRebuild.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A contest log in a real SQLite file: the fields the contest reads and
// writes, without an index on Call (the dupe rule's index is added).
struct TFlowLog {
    // Members are destroyed in reverse order, so Connection closes before the folder with its file
    // is removed.
    QTemporaryDir Dir;
    QString File;
    std::unique_ptr<TZrConnection> Connection;

    TFlowLog()
    {
        File = Dir.filePath(QStringLiteral("Contest.kvr2"));
        QString error;
        CreateAccessDatabase(File, error);
        Connection = std::make_unique<TZrConnection>();
        Connection->Open(File);
        CreateTableWithCounterKeyOn(*Connection, QStringLiteral("Log"), QStringLiteral("KeyField"), QString(),
                                    QStringLiteral("Call VARCHAR (50), DateQSO DATE, TimeQSO TIME, BandADIF VARCHAR (10), "
                                                   "Mode VARCHAR (20), ContestNrReceive VARCHAR (30), "
                                                   "ContestMults VARCHAR (30), ContestPoints INTEGER"));
    }
    // The look-ups of this thread hold a second connection to the file. The destructor's body runs
    // before the members go, so that one is closed before the folder is removed too.
    ~TFlowLog() { CloseDupeConnectionOfThread(); }

    // Date and time go into two columns: a whole day number and a fraction of a day, so 0.5 is
    // 12:00.
    void Add(const QString& call, double date, double time, const QString& band, const QString& mode, const QString& nr = {})
    {
        Connection->Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO, BandADIF, Mode, ContestNrReceive) "
                                           "VALUES (:c, :d, :t, :b, :m, :n)"),
                            {{"c", call}, {"d", date}, {"t", time}, {"b", band}, {"m", mode}, {"n", nr}});
    }

    static TZrDataSetParts Parts()
    {
        TZrDataSetParts p;
        p.SelectText = QStringLiteral("SELECT KeyField, Call, DateQSO, TimeQSO, BandADIF, Mode, ContestNrReceive, ContestMults, "
                                      "ContestPoints FROM Log");
        p.OrderKeys = {{QStringLiteral("DateQSO"), true}, {QStringLiteral("TimeQSO"), true}};
        return p;
    }
};

namespace {

// The log field table, made before the log that needs it.
struct TFlowFieldTable {
    // TFlowModuleLog inherits from this because a base is built before the members, so the table
    // is filled before Worked is constructed.
    TFlowFieldTable() { InitLogFieldTable(); }
};

// A log data module on the log "Log" of a file of its own, as the contest
// window stores into it; its connection at hand.
struct TFlowModuleLog : TFlowFieldTable {
    TWorkedLog Worked;
    std::unique_ptr<TLogDataModule>& Module = Worked.Module;
    TZrConnection* Connection = nullptr;
    TFlowModuleLog()
    {
        Module->CreateTable(QStringLiteral("Log"));
        Module->SetLogName(QStringLiteral("Log"));
        Connection = &Module->LogConnection();
    }
    ~TFlowModuleLog()
    {
        // Both are global. They are set back to defaults so that no later test calls a lambda that
        // refers to locals of this one.
        StatisticRebuildHooks() = TStatisticRebuildHooks();
        ProgramServices() = TProgramServices();
    }
};

// Whether the log's Call handler runs: a change of Call in the row tells.
bool FlowCallHandlerRuns(TZrDataSet& d, const int& changes)
{
    // A field can be set only in a row being edited or inserted. A browsing row is therefore put
    // into edit and cancelled again, while a row being inserted is left open, as Cancel would
    // throw it away.
    const bool browsing = d.State() == TDataSetState::dsBrowse;
    if (browsing)
        d.Edit();
    const int before = changes;
    // Call gets its own value back, so the row keeps its content while an active handler still
    // raises the counter.
    d.SetValue("Call", d.Value("Call"));
    if (browsing)
        d.Cancel();
    return changes != before;
}

}  // namespace

// One thread that lives through several jobs, as the spot reader does; each
// job runs on it and Run waits for its end.
class TFlowWorker {
public:
    TFlowWorker() : FThread([this] { Loop(); }) {}
    ~TFlowWorker()
    {
        // The dupe connection belongs to the worker thread, so a job has to close it there before
        // the stop flag ends the loop.
        Run([] { CloseDupeConnectionOfThread(); });
        {
            std::lock_guard<std::mutex> l(FLock);
            // Set under the lock, so the change cannot fall between the loop's test of the flag
            // and its going to sleep.
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    // Hands over the job and sleeps until Loop has emptied FJob, which marks its end. Caller and
    // worker share one condition variable, so each wait tests its own condition.
    void Run(const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> l(FLock);
        FJob = job;
        FWake.notify_all();
        FWake.wait(l, [this] { return !FJob; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> l(FLock);
        for (;;) {
            FWake.wait(l, [this] { return FStop || bool(FJob); });
            if (FStop)
                return;
            // The job runs with FLock held, so it must not call Run itself. An exception must not
            // leave it either, as it would leave the thread function and end the program.
            FJob();
            FJob = nullptr;
            FWake.notify_all();
        }
    }
    std::mutex FLock;
    std::condition_variable FWake;
    std::function<void()> FJob;
    bool FStop = false;
    // Declared last so that the lock, the condition, the job and the stop flag exist before the
    // thread starts in Loop.
    std::thread FThread;
};

constexpr double FlowDay = 46000;  // a whole day number
// A day is 1.0 and has 1440 minutes, so 720 * FlowMinute is 0.5, or 12:00.
constexpr double FlowMinute = 1.0 / 1440;

}  // namespace

TEST(ContestDupeRule, DupeAfterAtTheEdgeOfTheInterval)
{
    TFlowLog log;
    const double qso = 12 * 60 * FlowMinute;  // 12:00 UTC
    log.Add("DL1ABC", FlowDay, qso, "20M", "SSB", "14");
    struct TCase {
        int DupeAfter;
        int MinutesLater;
        uint32_t Status;
    };
    // With DupeAfter 0 there is no time limit: 100000 minutes later the QSO is still a dupe. With
    // 30, a gap of 29 minutes is a dupe but exactly 30 is not. Thirty minutes is no exact fraction
    // of a day in a double, so that case also shows that rounding does not tip the result.
    for (const TCase& c : {TCase{0, 29, CONTEST_STATUS_DUPE}, TCase{0, 30, CONTEST_STATUS_DUPE}, TCase{0, 100000, CONTEST_STATUS_DUPE},
                           TCase{30, 29, CONTEST_STATUS_DUPE}, TCase{30, 30, CONTEST_STATUS_NEW_CALL},
                           TCase{30, 31, CONTEST_STATUS_NEW_CALL}}) {
        const TDupeResult r = IsDupeInLog(log.File, "Log", "DL1ABC", "20M", "SSB", c.DupeAfter, FlowDay + qso + c.MinutesLater * FlowMinute);
        EXPECT_EQ(r.Status, c.Status) << c.DupeAfter << " " << c.MinutesLater;
        // The last exchange is given whatever the status, so a new call after the interval still
        // gets 14.
        EXPECT_EQ(r.LastNr, "14");
    }
    // Another band or mode is no dupe; the call must match exactly.
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "DL1ABC", "40M", "SSB", 0, FlowDay + 1).Status, CONTEST_STATUS_NEW_CALL);
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "DL1ABC", "20M", "CW", 0, FlowDay + 1).Status, CONTEST_STATUS_NEW_CALL);
    // DL1AB is only the beginning of the logged call; the empty exchange shows that no row was
    // matched by prefix.
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "DL1AB", "20M", "SSB", 0, FlowDay + 1).LastNr, "");
}

TEST(ContestDupeRule, NewestExchangeOfAnyBandAndNewestQSOOnTheBandDecides)
{
    TFlowLog log;
    log.Add("OK1XY", FlowDay, 600 * FlowMinute, "20M", "CW", "15");
    log.Add("OK1XY", FlowDay, 700 * FlowMinute, "40M", "CW", "16");
    // Added last but older than the 40M QSO, so a result of 17 would mean that the order of entry
    // decided instead of the time.
    log.Add("OK1XY", FlowDay, 650 * FlowMinute, "20M", "CW", "17");
    // The question is asked for 11:10. On 20M the newest QSO is from 10:50, 20 minutes earlier and
    // within the 30. The exchange comes from the newest QSO on any band, even though 11:40 lies
    // after the time asked for.
    const TDupeResult r = IsDupeInLog(log.File, "Log", "OK1XY", "20M", "CW", 30, FlowDay + 670 * FlowMinute);
    EXPECT_EQ(r.Status, CONTEST_STATUS_DUPE);  // 20 minutes after 10:50
    EXPECT_EQ(r.LastNr, "16");                  // the 11:40 QSO, on 40M
}

TEST(ContestDupeRule, CallsWithQuotesAndPercentAreBoundAndWorkersGetTheirOwnConnection)
{
    TFlowLog log;
    log.Add("O'BRIEN", FlowDay, 0.5, "20M", "SSB");
    log.Add("DL%", FlowDay, 0.5, "20M", "SSB");
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "O'BRIEN", "20M", "SSB", 0, FlowDay + 1).Status, CONTEST_STATUS_DUPE);
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "DL%", "20M", "SSB", 0, FlowDay + 1).Status, CONTEST_STATUS_DUPE);
    // The logged DL% has to stand for itself; taken as a pattern it would match DL1ABC and give a
    // dupe.
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "DL1ABC", "20M", "SSB", 0, FlowDay + 1).Status, CONTEST_STATUS_NEW_CALL);
    uint32_t onWorker = 0, again = 0;
    // Two look-ups on one thread, so the second also covers asking again before the thread's
    // connection is closed.
    std::thread worker([&] {
        onWorker = IsDupeInLog(log.File, "Log", "O'BRIEN", "20M", "SSB", 0, FlowDay + 1).Status;
        again = IsDupeInLog(log.File, "Log", "DL%", "20M", "SSB", 0, FlowDay + 1).Status;
        CloseDupeConnectionOfThread();
    });
    worker.join();
    EXPECT_EQ(onWorker, CONTEST_STATUS_DUPE);
    EXPECT_EQ(again, CONTEST_STATUS_DUPE);
    // A table name with a quote is a name, not SQL.
    EXPECT_THROW(IsDupeInLog(log.File, "Log\" WHERE 1=1 --", "X", "20M", "SSB", 0, FlowDay), EZrException);
}

TEST(ContestDupeRule, WorkerConnectionFollowsTheCurrentLogFile)
{
    TFlowLog first, second;
    first.Add("DL1ABC", FlowDay, 0.5, "20M", "SSB");
    second.Add("OK1XYZ", FlowDay, 0.5, "20M", "SSB");
    // One thread makes all the look-ups, so a connection wrongly kept from an earlier log would
    // show in the results.
    TFlowWorker worker;
    auto statusOnWorker = [&](const QString& file, const QString& call, QString* connectedTo = nullptr) {
        uint32_t status = 0;
        worker.Run([&] {
            status = IsDupeInLog(file, "Log", call, "20M", "SSB", 0, FlowDay + 1).Status;
            if (connectedTo)
                *connectedTo = DupeConnectionFileOfThread();
        });
        return status;
    };
    QString connectedTo;
    EXPECT_EQ(statusOnWorker(first.File, "DL1ABC", &connectedTo), CONTEST_STATUS_DUPE);
    EXPECT_EQ(connectedTo, first.File);
    // Switched to the second log: the same thread reads it, and only it.
    DupeLogSwitched();
    EXPECT_EQ(statusOnWorker(second.File, "DL1ABC", &connectedTo), CONTEST_STATUS_NEW_CALL);
    EXPECT_EQ(statusOnWorker(second.File, "OK1XYZ"), CONTEST_STATUS_DUPE);
    EXPECT_EQ(connectedTo, second.File);
    // Back to the first path, then a new log made over that file (the file
    // and SQLite's own companions replaced): the old rows are gone for the
    // worker too.
    EXPECT_EQ(statusOnWorker(first.File, "DL1ABC"), CONTEST_STATUS_DUPE);
    // The test's own connection is closed before the file beneath it is replaced.
    first.Connection.reset();
    auto replaceFirst = [&](const QString& call) {
        TFlowLog fresh;
        fresh.Add(call, FlowDay, 0.5, "20M", "SSB");
        // Only the main file is copied below. SQLite moves rows still waiting in a -wal file into
        // it when the last connection closes, so this has to come before the copy.
        fresh.Connection.reset();
        // The old companions must go as well, since SQLite would take a -wal file left beside the
        // new database as part of it. The main file must go because QFile::copy does not
        // overwrite.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(first.File + suffix);
        ASSERT_TRUE(QFile::copy(fresh.File, first.File));
    };
    replaceFirst("OK1XYZ");
    DupeLogSwitched();
    EXPECT_EQ(statusOnWorker(first.File, "DL1ABC"), CONTEST_STATUS_NEW_CALL);
    EXPECT_EQ(statusOnWorker(first.File, "OK1XYZ"), CONTEST_STATUS_DUPE);
    // Replaced again without a switch being announced: the file itself tells.
    replaceFirst("DL1ABC");
    EXPECT_EQ(statusOnWorker(first.File, "DL1ABC"), CONTEST_STATUS_DUPE);
    EXPECT_EQ(statusOnWorker(first.File, "OK1XYZ"), CONTEST_STATUS_NEW_CALL);
    // A log that is gone is an error, not an empty log.
    ASSERT_TRUE(QFile::remove(first.File));
    // The exception is caught inside the job, as it must not leave the worker's thread function,
    // and the flag carries the outcome back.
    bool threw = false;
    worker.Run([&] {
        try {
            IsDupeInLog(first.File, "Log", "DL1ABC", "20M", "SSB", 0, FlowDay + 1);
        } catch (const EZrException&) {
            threw = true;
        }
    });
    EXPECT_TRUE(threw);
}

TEST(ContestDupeRule, CallIndexIsAddedOnce)
{
    TFlowLog log;
    auto indexes = [&] { return log.Connection->ExecuteScalar(QStringLiteral("SELECT count(*) FROM pragma_index_list('Log')")).toInt(); };
    const int before = indexes();
    // True means that the index was made now and false that it was there already; the count of
    // before + 1 confirms that the second call added nothing.
    EXPECT_TRUE(EnsureCallIndex(*log.Connection, "Log"));
    EXPECT_FALSE(EnsureCallIndex(*log.Connection, "Log"));
    EXPECT_EQ(indexes(), before + 1);
    log.Add("DL1ABC", FlowDay, 0.5, "20M", "SSB");
    EXPECT_EQ(IsDupeInLog(log.File, "Log", "DL1ABC", "20M", "SSB", 0, FlowDay + 1).Status, CONTEST_STATUS_DUPE);
}

TEST(ContestStatus, LastNrMultipliersDupeAndPanelTexts)
{
    // The macro gives way to the last exchange. With none, the spaces around the gap are trimmed
    // too, so "<LAST_NR> 14 " becomes "14", and a text without the macro stays as it is.
    EXPECT_EQ(ReplaceLastNr("<LAST_NR>", "599 14"), "599 14");
    EXPECT_EQ(ReplaceLastNr("<LAST_NR> 14 ", ""), "14");
    EXPECT_EQ(ReplaceLastNr("14", "15"), "14");

    std::map<QString, bool> worked;  // value -> worked on 20M SSB
    TContestStatusSource src;
    src.IsValidCall = [](const QString& c) { return c.size() >= 3 && c != "123"; };
    src.CheckBand = [](const QString& b) { return b == "20M" || b == "40M" ? b : QString(); };
    src.CheckMode = [](const QString& m) { return m == "SSB" ? m : QString(); };
    // Stands in for the plug-in: the result 3 is the points, and the multipliers come one per
    // line. The closing line break must not produce an empty third multiplier.
    src.GetFrom_Call = [](const QString&, const QString&, const QString&, QString& expected, QString& mults) {
        expected = "<LAST_NR> 14";
        mults = "14\nDL\n";
        return 3;
    };
    // On 20M a value is new until the map marks it as worked; on another band it is new
    // regardless, which is why the 40M look-up below gives a double multiplier again.
    src.IsNewMult = [&](const QString& v, int, const QString& b, const QString&) { return !(b == "20M" && worked[v]); };
    bool dupe = false;
    src.DupeRule = [&](const QString&, const QString&, const QString&) {
        return TDupeResult{dupe ? CONTEST_STATUS_DUPE : CONTEST_STATUS_NEW_CALL, QString()};
    };
    QString expected;
    int points = 0;
    QStringList mults;
    EXPECT_EQ(GetCountryStatusContest(src, "DL1ABC", "20M", "SSB", expected, points, mults), CONTEST_STATUS_DOUBLE_MULT);
    EXPECT_EQ(expected, "14");
    EXPECT_EQ(points, 3);
    EXPECT_EQ(mults, QStringList({"14", "DL"}));
    EXPECT_EQ(StatusPanelText(CONTEST_STATUS_DOUBLE_MULT, mults, "x"), "New Double Mult:  14 DL");
    worked["DL"] = true;
    // With DL worked, only 14 is still new, so the status falls from double to single and the
    // panel names 14 alone.
    EXPECT_EQ(GetCountryStatusContest(src, "DL2XYZ", "20M", "SSB", expected, points, mults), CONTEST_STATUS_NEW_MULT);
    EXPECT_EQ(StatusPanelText(CONTEST_STATUS_NEW_MULT, mults, "x"), "New Mult:  14");
    worked["14"] = true;
    EXPECT_EQ(GetCountryStatusContest(src, "DL2XYZ", "20M", "SSB", expected, points, mults), CONTEST_STATUS_NEW_CALL);
    EXPECT_EQ(StatusPanelText(CONTEST_STATUS_NEW_CALL, mults, "x"), "New call");
    EXPECT_EQ(GetCountryStatusContest(src, "DL2XYZ", "40M", "SSB", expected, points, mults), CONTEST_STATUS_DOUBLE_MULT);
    dupe = true;
    EXPECT_EQ(GetCountryStatusContest(src, "DL1ABC", "20M", "SSB", expected, points, mults), CONTEST_STATUS_DUPE);
    // Both values are worked on 20M by now and come back with a minus sign, and the panel text for
    // a dupe is empty.
    EXPECT_EQ(mults, QStringList({"-14", "-DL"}));
    EXPECT_EQ(StatusPanelText(CONTEST_STATUS_DUPE, mults, "x"), "");
    dupe = false;
    // One reason per case: a refused call, an empty band, a band the check does not know and a
    // mode it does not know.
    for (const auto& [call, band, mode] : {std::tuple{"123", "20M", "SSB"}, std::tuple{"DL1ABC", "", "SSB"},
                                           std::tuple{"DL1ABC", "80M", "SSB"}, std::tuple{"DL1ABC", "20M", "CW"}})
        EXPECT_EQ(GetCountryStatusContest(src, call, band, mode, expected, points, mults), CONTEST_STATUS_INVALID) << call << band << mode;
    // For an invalid entry the text passed in as the third argument is kept.
    EXPECT_EQ(StatusPanelText(CONTEST_STATUS_INVALID, mults, "kept"), "kept");
    // A source with no functions set gives the invalid status instead of calling an empty
    // function.
    EXPECT_EQ(GetCountryStatusContest(TContestStatusSource{}, "DL1ABC", "20M", "SSB", expected, points, mults),
              CONTEST_STATUS_INVALID);
}

TEST(ContestStatus, ExchangeTextsAndBandNumbers)
{
    // Bit 0 of the mask drops the first part and bit 1 the second. Mask 1 keeps the line break, so
    // 14 stays on the second line, while mask 2 gives "599" without one.
    EXPECT_EQ(ReceivedExchangeForMask(0, "599", "14", true), "599\n14");
    EXPECT_EQ(ReceivedExchangeForMask(1, "599", "14", true), "\n14");
    EXPECT_EQ(ReceivedExchangeForMask(2, "599", "14", true), "599");
    EXPECT_EQ(ReceivedExchangeForMask(3, "599", "14", true), "");
    // With the last argument false there is a single part, so only bit 0 matters in these two
    // cases.
    EXPECT_EQ(ReceivedExchangeForMask(0, "14", "", false), "14");
    EXPECT_EQ(ReceivedExchangeForMask(1, "14", "", false), "");
    EXPECT_EQ(ContestNrReceiveText("599", "14", true), "599 14");
    EXPECT_EQ(ContestNrReceiveText("599", "", true), "599");
    EXPECT_EQ(ContestNrReceiveText("599", "14", false), "599");
    EXPECT_EQ(BandNumberText("160M"), "160");
    // The unit is dropped and the decimal comma stays; a band name without a number gives an empty
    // text.
    EXPECT_EQ(BandNumberText("2,3CM"), "2,3");
    EXPECT_EQ(BandNumberText("SUBMM"), "");
}

TEST(ContestSendNr, MacrosUserExchangeAndCWNumbers)
{
    TContestSendSettings s;
    s.WAZ = "14";
    s.ITU = "28";
    s.UserExchange = "A#B";
    // The macro pads to three digits, so 7 becomes 007, but 1234 is not cut. The # in the user
    // exchange takes the number unpadded, so 5 makes A5B.
    EXPECT_EQ(ExpandContestSendNr("599 <NUMBER_QSO>", s, 7), "599 007");
    EXPECT_EQ(ExpandContestSendNr("<NUMBER_QSO>", s, 1234), "1234");
    EXPECT_EQ(ExpandContestSendNr("<WAZ_ZONE>/<ITU_ZONE>/<USER_EXCHANGE>", s, 5), "14/28/A5B");
    EXPECT_EQ(ExpandContestSendNr("", s, 12), "A12B");  // nothing from the plug-in: the user exchange
    s.UseUserExchange = true;
    EXPECT_EQ(ExpandContestSendNr("599 <NUMBER_QSO>", s, 3), "A3B");
    s.UserExchange.clear();
    // With the user exchange switched on, the plug-in's text is not used as a fallback, even when
    // the user exchange is empty.
    EXPECT_EQ(ExpandContestSendNr("599 <NUMBER_QSO>", s, 3), "");

    const TNumberFormat cut{false, 1, 1, 2};
    // With this format the leading zero of 019 is dropped, 1 becomes A and 9 becomes N. The zeros
    // of 100 are not leading and become T. Another mode than CW leaves the number alone, and the
    // format with true keeps the leading zeros and turns them into O.
    EXPECT_EQ(SetNumberFormat("019", "CW", cut), "AN");
    EXPECT_EQ(SetNumberFormat("019", "SSB", cut), "019");
    EXPECT_EQ(SetNumberFormat("100", "CW", cut), "ATT");
    EXPECT_EQ(SetNumberFormat("009", "CW", TNumberFormat{true, 0, 0, 1}), "OO9");
    EXPECT_EQ(SetNumberFormat("019", "CW", TNumberFormat{}), "019");
}

TEST(ContestBandChange, TenMinuteAndTenChangesRules)
{
    const double t0 = FlowDay + 0.5;
    int asked = 0;
    bool answer = false;
    auto ask = [&](const QString&) { ++asked; return answer; };
    TBandChangeRule r;
    r.Reset("20M", "SSB");
    // With no earlier change there is nothing to compare with, so the timer is set without asking.
    r.Apply(1, t0, ask);
    EXPECT_EQ(asked, 0);
    EXPECT_DOUBLE_EQ(r.Last.TimeBandSet, t0);
    r.Apply(1, t0 + 5 * FlowMinute, ask);  // 5 minutes later: asked once, Cancel keeps the timer
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(r.Last.TimeBandSet, t0);
    answer = true;
    // Cancel left the timer at t0, so this is 6 minutes, still under ten, and asks again; OK then
    // moves the timer.
    r.Apply(1, t0 + 6 * FlowMinute, ask);
    EXPECT_DOUBLE_EQ(r.Last.TimeBandSet, t0 + 6 * FlowMinute);

    TBandChangeRule h;
    h.Reset("20M", "SSB");
    asked = 0;
    answer = true;
    h.Apply(2, t0, ask);  // first change: more than an hour since none
    EXPECT_EQ(h.Count, 0);
    // Changes at minutes 1 to 10 are counted without a question, which fills the allowance of ten.
    for (int i = 1; i <= 10; ++i)
        h.Apply(2, t0 + i * FlowMinute, ask);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(h.Count, 10);
    h.Apply(2, t0 + 11 * FlowMinute, ask);  // the 11th change asks
    EXPECT_EQ(asked, 1);
    h.Apply(2, t0 + 12 * FlowMinute, ask);  // after OK the hour does not ask again
    EXPECT_EQ(asked, 1);
    // The hour runs from the first change at t0, not from the OK at minute 11: 61 minutes are over
    // the hour, so the count starts again at 0.
    h.Apply(2, t0 + 61 * FlowMinute, ask);
    EXPECT_EQ(h.Count, 0);
    // Rule 0 sets no limit, so the number of questions stays at 1.
    r.Apply(0, t0, ask);
    EXPECT_EQ(asked, 1);
}

TEST(ContestStore, MultipliersAndScoreOnlyAfterThePost)
{
    TFlowModuleLog log;
    TZrDataSet& ds = *log.Module->LogDataSet;
    std::vector<QString> calls;
    std::vector<std::pair<QString, int>> recorded;
    std::vector<std::vector<int>> scored;
    std::vector<bool> handler, reader;
    TContestStoreSteps steps;
    // The log's spot pause; the Call handler is seen off while the row is
    // made and on again once the spots resume.
    int callChanges = 0;
    log.Module->DataSetHandlers.LogDataSetCallChange = [&](TZrDataSet&, int) { ++callChanges; };
    // Called while the new row is being made, at which point the Call handler must be off.
    log.Module->DataSetHandlers.LogDataSetNewRecord = [&](TZrDataSet& d) { handler.push_back(FlowCallHandlerRuns(d, callChanges)); };
    // Notes each pause and resume of the spots; on resume it also probes the Call handler, which
    // has to be on again by then.
    ProgramServices().SetShowSpotOnWindows = [&](bool on) {
        reader.push_back(on);
        if (on)
            handler.push_back(FlowCallHandlerRuns(ds, callChanges));
    };
    QString call = "DL1ABC";
    const auto qso = [&] {
        TQSOValues v;
        v.Set(lfCall, call);
        v.Set(lfDateQSO, FlowDay);
        v.Set(lfBandADIF, "20M");
        v.Set(lfMode, "SSB");
        return v;
    };
    steps.MultsCount = [] { return 2; };
    steps.IsNewMult = [&](const QString& v, int) { return v != "14"; };
    steps.AddWkdMult = [&](const QString& v, int j) { recorded.emplace_back(v, j); return true; };
    steps.AddToScoreTable = [&](int points, const std::vector<int>& m) { scored.push_back(m); EXPECT_EQ(points, 3); };

    // 14 is not new and is stored as "-", DL is new and keeps its text, joined as "-/DL". Only DL
    // is recorded, with its index 1, and the score gets 0 and 1.
    EXPECT_EQ(AppendContestQSO(*log.Module, qso(), {"14", "DL"}, 3, steps), "-/DL");
    EXPECT_EQ(log.Connection->ExecuteScalar("SELECT ContestMults FROM Log").toString(), "-/DL");
    EXPECT_EQ(log.Connection->ExecuteScalar("SELECT ContestPoints FROM Log").toInt(), 3);
    EXPECT_EQ(recorded, (std::vector<std::pair<QString, int>>{{"DL", 1}}));
    EXPECT_EQ(scored, (std::vector<std::vector<int>>{{0, 1}}));
    EXPECT_EQ(reader, (std::vector<bool>{false, true}));
    EXPECT_EQ(handler, (std::vector<bool>{false, true}));

    // A post that fails (the table refuses the row) counts nothing and
    // leaves the data set browsing, the handler and the reader back.
    log.Connection->Execute("CREATE TRIGGER refuse BEFORE INSERT ON Log WHEN NEW.Call = 'DL2REF' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    call = "DL2REF";
    recorded.clear();
    scored.clear();
    reader.clear();
    handler.clear();
    // Both values would count as new here, so the empty lists show that multipliers and score wait
    // until the row is posted.
    EXPECT_THROW(AppendContestQSO(*log.Module, qso(), {"15", "OK"}, 3, steps), EZrException);
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(scored.empty());
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(reader, (std::vector<bool>{false, true}));
    EXPECT_EQ(handler, (std::vector<bool>{false, true}));
    EXPECT_EQ(log.Connection->ExecuteScalar("SELECT count(*) FROM Log").toInt(), 1);
    ds.Close();
}

TEST(ContestStore, RecalculationTakesOnlyTheDatabasesOwnTables)
{
    // "log" matches regardless of case and comes back in the database's spelling. The later "Log"
    // is then a duplicate, and the text with SQL in it names no existing table.
    EXPECT_EQ(ExistingLogTables({"log", "Missing", "Log; DROP TABLE Log", "Log"}, {"Log", "Other"}), QStringList({"Log"}));
    // Spaces around a name are trimmed, and the result follows the order of the request, not that
    // of the database.
    EXPECT_EQ(ExistingLogTables({"other", " Log "}, {"Log", "Other"}), QStringList({"Other", "Log"}));
}
