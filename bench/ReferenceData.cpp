// The reference tables of the user database against a generated log of a
// million QSOs (MASTER.SCP calls): FindQSLManager on 100,000 manager rows,
// "Find manager" for all stations, the qslmanager.txt import of 100,000
// pairs, a member list of 100,000 lines, and the worked/confirmed members
// of a 10,000-member club.
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "app/commands/LogMaintenance.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "qso/reference/ClubMembers.h"
#include "qso/reference/QSLManagers.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// KAVRO_BENCH_QSOS sets a different log size; unset, not a number, zero or negative falls back to
// a million.
int LogSize()
{
    const int n = qEnvironmentVariableIntValue("KAVRO_BENCH_QSOS");
    return n > 0 ? n : 1000000;
}

// These depend on one another: GPass works on GQuery, GQuery on the connection inside GReference,
// and the database files lie in GDir. Prepare builds them in that order and the clean-up in main
// takes them down in reverse.
QTemporaryDir* GDir = nullptr;
std::unique_ptr<TLogDataModule> GLog;
std::unique_ptr<TDataBaseModule> GReference;
std::vector<QString> GCalls;
std::unique_ptr<TQSLManagersQuery> GQuery;
std::unique_ptr<TQSLManagerPassCache> GPass;

// 100,000 manager rows: calls of the log with one to three periods each.
void FillManagers(TZrConnection& db)
{
    // One transaction for all rows, which spares a commit for each insert. The fixed seed gives
    // the same periods on every run with the same calls.
    db.BeginTrans();
    QRandomGenerator rng(7);
    int rows = 0;
    // The index wraps when the calls run out before the rows do; the inner loop repeats the row
    // check so that the total is exactly 100,000.
    for (size_t i = 0; rows < 100000; ++i) {
        const QString& call = GCalls[i % GCalls.size()];
        const int periods = 1 + int(rng.bounded(3));
        for (int p = 0; p < periods && rows < 100000; ++p, ++rows) {
            // Periods start in 1995, 2005 and 2015 and end 3650 days later, a few days short of
            // ten years, so those of one call do not overlap: the first ends on 29 December 2004.
            const double from = EncodeDate(1995 + 10 * p, 1, 1);
            db.Execute(QStringLiteral("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) VALUES (:c, :m, :f, :t)"),
                       {{"c", call}, {"m", GCalls[(i * 7 + size_t(p)) % GCalls.size()]}, {"f", from}, {"t", from + 3650}});
        }
    }
    db.CommitTrans();
}

// Builds the whole fixture once, before any benchmark runs. The data folder hook comes first, and
// the log is filled before it is named as the current one and published through SetLogModule.
void Prepare()
{
    GDir = new QTemporaryDir;
    StationHooks().DataFolder = [] { return GDir->path() + u'/'; };
    QDir().mkpath(GDir->path() + QStringLiteral("/Log"));
    const QString path = GDir->path() + QStringLiteral("/Log/Big.kvr2");
    QString error;
    CreateAccessDatabase(path, error);
    InitLogFieldTable();
    GLog = std::make_unique<TLogDataModule>();
    GLog->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GLog->LogBase.OpenDataBase(path);
    GLog->CreateTable(QStringLiteral("Big"));
    bool fromMasterScp = false;
    GCalls = LoadBenchCalls(&fromMasterScp);
    FillGeneratedModuleLog(*GLog, QStringLiteral("Big"), GCalls, LogSize());
    GLog->SetLogName(QStringLiteral("Big"));
    SetLogModule(GLog.get());
    GReference = std::make_unique<TDataBaseModule>(GDir->path());
    DataBaseModule = GReference.get();
    FillManagers(GReference->UserDataBaseConnection);
    GQuery = CreateQSLManagersQuery(GReference->UserDataBaseConnection);
    // As Kavro3 fills it: one prepared query, the user database held and
    // each call's rows read once over the pass.
    GPass = std::make_unique<TQSLManagerPassCache>(*GQuery);
    LogMaintenanceHooks().FindQSLManager = [](const QString& call, int32_t day) { return GPass->Find(call, day); };
    // The cache is emptied at both ends of a pass, so no pass answers from rows read in an earlier
    // one. Every call with true needs a later one with false, or the transaction stays open.
    LogMaintenanceHooks().ManagerRun = [](bool started) {
        TZrConnection& db = GReference->UserDataBaseConnection;
        GPass->Clear();
        if (started)
            db.BeginTrans();
        else
            db.CommitTrans();
    };
}

// Arg 0: a single look-up (the window's); arg 1: inside a pass, the user
// database held in one transaction as "Find manager" holds it.
void BM_FindQSLManager(benchmark::State& state)
{
    // The same seed for both arguments makes them look up the same sequence of calls.
    QRandomGenerator rng(11);
    QString manager;
    int64_t found = 0;
    TZrConnection& db = GReference->UserDataBaseConnection;
    if (state.range(0))
        db.BeginTrans();
    for (auto _ : state) {
        const QString& call = GCalls[rng.bounded(quint32(GCalls.size()))];
        // The date lies in the second generated period, so a call given only one period has no row
        // covering it. Results of zero or more count as found.
        found += FindQSLManager(*GQuery, call, manager, int32_t(EncodeDate(2008, 6, 1))) >= 0;
    }
    if (state.range(0))
        db.CommitTrans();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_FindQSLManager)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FindManagerForAllStations(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Via is emptied with the clock stopped, so the pass starts from a log without managers.
        GLog->LogConnection().Execute(QStringLiteral("UPDATE [Big] SET Via = ''"));
        state.ResumeTiming();
        const TBulkLogResult r = ForAllManager(*GLog, false);
        state.counters["rows"] = double(r.Visited);
        state.counters["changed"] = double(r.Changed);
    }
}
BENCHMARK(BM_FindManagerForAllStations)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportQSLMngTxt100k(benchmark::State& state)
{
    // 100,000 pairs, three a line, a date line every 300 pairs.
    QStringList lines;
    // 33,334 lines of three pairs make 100,002 pairs, slightly more than the name says.
    for (int i = 0; i < 100000 / 3 + 1; ++i) {
        if (i % 100 == 0)
            lines << QStringLiteral(" %1-MAR-%2").arg(1 + i / 100 % 28, 2, 10, QChar(u'0')).arg(10 + i / 2800, 2, 10, QChar(u'0'));
        QString line;
        for (int p = 0; p < 3; ++p) {
            const int n = i * 3 + p;
            // Fixed columns: call and manager take 12 characters each in the outer pairs and 13 in
            // the middle one, 74 to a line. Padding never cuts, and the longest call, X100001,
            // fits.
            const int width = p == 1 ? 13 : 12;
            line += QStringLiteral("X%1").arg(n).leftJustified(width, u' ') + QStringLiteral("M%1").arg(n % 5000).leftJustified(width, u' ');
        }
        lines << line;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The generated calls all begin with X; they are removed untimed so that the second
        // iteration does not meet the rows of the first.
        GReference->UserDataBaseConnection.Execute(QStringLiteral("DELETE FROM QSLManagers WHERE DXCall LIKE 'X*'"));
        state.ResumeTiming();
        const TManagerImportResult r = ImportQSLMngTxt(GReference->UserDataBaseConnection, lines, TQSLMngTxtReader());
        state.counters["added"] = double(r.Added);
    }
}
BENCHMARK(BM_ImportQSLMngTxt100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// The file is written once, outside the timing, with a running number and a call on each line.
// Calls repeat if the list has fewer than 100,000.
void BM_ImportMemberList100k(benchmark::State& state)
{
    const QString file = GDir->path() + QStringLiteral("/BigClub.txt");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 100000; ++i)
            f.write(QStringLiteral("%1 %2\r\n").arg(i + 1).arg(GCalls[size_t(i) % GCalls.size()]).toLatin1());
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The club name here is the file's base name; renaming the file means changing this too,
        // or the rows of the previous iteration may stay.
        GReference->UserDataBaseConnection.Execute(QStringLiteral("DELETE FROM ClubMembers WHERE Club = 'BigClub'"));
        state.ResumeTiming();
        state.counters["inserted"] = double(ImportMemberList(GReference->UserDataBaseConnection, file, 1));
    }
}
BENCHMARK(BM_ImportMemberList100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// The member rows are set up before the loop and only read inside it, so the iterations need no
// reset. The delete lets the function run again, for instance with repetitions, without doubling
// the club.
void BM_ClubWkdCfm10kMembers(benchmark::State& state)
{
    TZrConnection& db = GReference->UserDataBaseConnection;
    db.Execute(QStringLiteral("DELETE FROM ClubMembers WHERE Club = 'Ten'"));
    db.BeginTrans();
    // Every third call becomes a member, wrapping at the end of the list: member 2 is entry 6.
    for (int i = 0; i < 10000; ++i)
        db.Execute(QStringLiteral("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES (:c, 'Ten', :n)"),
                   {{"c", GCalls[size_t(i * 3) % GCalls.size()]}, {"n", QString::number(i)}});
    db.CommitTrans();
    // The log is passed by file name beside the user database's connection, not through GLog's own
    // connection.
    const QString logFile = GLog->LogBase.FileName();
    for (auto _ : state) {
        const auto members = ClubMembersWorked(db, logFile, QStringLiteral("Big"), QStringLiteral("Ten"));
        state.counters["worked"] = double(members.size());
    }
}
BENCHMARK(BM_ClubWkdCfm10kMembers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The hooks go first because their lambdas use GPass and GReference, then the cache before its
    // query. The global module pointers are cleared before their owners are destroyed, and the
    // folder is deleted last, once the databases in it are released. None of this runs when the
    // arguments are rejected, since Prepare has not run then either.
    return RunQtWidgetBenchmarks(argc, argv, Prepare, [] {
        LogMaintenanceHooks().FindQSLManager = nullptr;
        LogMaintenanceHooks().ManagerRun = nullptr;
        GPass.reset();
        GQuery.reset();
        DataBaseModule = nullptr;
        SetLogModule(nullptr);
        GReference.reset();
        GLog.reset();
        delete GDir;
    });
}
