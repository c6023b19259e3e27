// The callbooks' heavy paths:
// - the RIC import of a generated 200,000-record DBF into the reference
//   database, first run (inserts) and second run (updates), with the
//   resident memory growth of each run;
// - Search and Locate of the last record's call over that DBF;
// - "Add all calls from Log" from a generated log of 1,000,000 QSOs;
// - the internal callbook window on 200,000 calls: opening it, and one
//   "Find call:" keystroke.
// KAVRO_CALLBOOK_BENCH_QSOS sets another log size.
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "Utils/db/SqliteStatement.h"
#include "qso/callbook/InternalCallbookForm.h"
#include "qso/callbook/RICTableForm.h"
#include "qso/save/QSOEntrySave.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/jbDBF.h"
#include "Utils/station/MyData.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

namespace {

// The DBF header, the record loop, the import check and the position expected of Search share this
// count, so the generated file and the checks change together. The benchmark names repeat it as
// 200k.
constexpr int RICRecords = 200000;
constexpr int CallbookCalls = 200000;
// Qt returns 0 for a variable that is unset or not a number, so these cases, like zero and
// negative values, fall back to 1,000,000. It is read once, while the program's globals are
// initialised.
const int LogQSOs = qEnvironmentVariableIntValue("KAVRO_CALLBOOK_BENCH_QSOS") > 0
                        ? qEnvironmentVariableIntValue("KAVRO_CALLBOOK_BENCH_QSOS")
                        : 1000000;

QTemporaryDir* GDir = nullptr;
QString GDbf, GLog;
std::unique_ptr<TDataBaseModule> GReference;

// Distinct for each non-negative i, as the digit keeps i % 10 and the base 36 suffix keeps i / 10,
// padded to five places. For 199,999 the parts are 9 and 19,999, giving R9A00FFJ, whose eight
// characters fit the ten of CALL_.
QString RICCall(int i) { return QStringLiteral("R%1A%2").arg(i % 10).arg(i / 10, 5, 36, QLatin1Char('0')).toUpper(); }

// A RIC table as its distributors write it: the fourteen fields, Cyrillic
// text in IBM 866, one record per call.
void WriteRICFile()
{
    // Len goes into one byte of the field descriptor and is also the width the value is padded to,
    // so both come from this one table.
    struct TField {
        const char* Name;
        int Len;
    };
    static const TField fields[] = {{"CALL_", 10}, {"FAM_", 20}, {"IM_", 15},    {"OTCH_", 15},  {"IND_", 6},
                                    {"REG_", 20},  {"GOR_", 20}, {"ULIC_", 30},  {"TEL_", 12},   {"PRIM_", 30},
                                    {"STRANA_", 12}, {"EMAIL_", 30}, {"URL_", 30}, {"RDA_", 6}};
    // The 1 is the deletion flag in front of each record. The fourteen widths add up to 256, so a
    // record takes 257 bytes.
    int recLen = 1;
    for (const TField& f : fields)
        recLen += f.Len;
    // A 32-byte file header, 32 bytes for each of the 14 fields and the closing 0x0D make 481, the
    // offset of the first record.
    const int headLen = 32 + 32 * int(std::size(fields)) + 1;
    QByteArray head(32, '\0');
    head[0] = 3;
    // DBF numbers are little-endian: 200,000 is 0x30D40 and is stored as 40 0D 03 00. The header
    // length and record length below are split the same way into two bytes.
    for (int b = 0; b < 4; ++b)
        head[4 + b] = char((RICRecords >> (8 * b)) & 0xFF);
    head[8] = char(headLen & 0xFF);
    head[9] = char(headLen >> 8);
    head[10] = char(recLen & 0xFF);
    head[11] = char(recLen >> 8);
    for (const TField& f : fields) {
        // The zero fill ends the name within its 11 bytes. Byte 11 holds the type, C for
        // character, and byte 16 the width. The replace swaps equal lengths, so the descriptor
        // stays 32 bytes long.
        QByteArray d(32, '\0');
        d.replace(0, int(qstrlen(f.Name)), f.Name);
        d[11] = 'C';
        d[16] = char(f.Len);
        head += d;
    }
    head += char(0x0D);
    QFile out(GDbf);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(head);
    // Петров, Иван, Иванович, Москва in IBM 866.
    const QByteArray fam("\x8f\xa5\xe2\xe0\xae\xa2"), im("\x88\xa2\xa0\xad"), otch("\x88\xa2\xa0\xad\xae\xa2\xa8\xe7"),
        gor("\x8c\xae\xe1\xaa\xa2\xa0");
    for (int i = 0; i < RICRecords; ++i) {
        // The values stand in the order of the fields table and must match it in number, since the
        // loop below pairs them by index.
        const QByteArray values[] = {RICCall(i).toLatin1(), fam, im, otch, "101000", gor, gor, "ul. 1", "1234567",
                                     "", "RUS", "call@example.ru", "", "MA-01"};
        // The leading space marks the record as not deleted. Each value is then padded or cut to
        // its exact width, because one byte too many or too few would shift every later record.
        QByteArray r(1, ' ');
        for (size_t f = 0; f < std::size(fields); ++f)
            r += values[f].leftJustified(fields[f].Len, ' ', true);
        out.write(r);
    }
    out.write(QByteArray(1, char(0x1A)));
}

// A log table of `count` QSOs with the columns the fill reads.
void WriteLog(int count)
{
    QString error;
    CreateAccessDatabase(GLog, error);
    TZrConnection c;
    c.Open(GLog);
    c.Execute(QStringLiteral("CREATE TABLE Main (KeyField INTEGER PRIMARY KEY, Call VARCHAR(20), Name VARCHAR(50), QTH VARCHAR(100), "
                             "Via VARCHAR(20), State VARCHAR(20), County VARCHAR(50), WWLoc VARCHAR(10))"));
    bool fromMasterScp = false;
    const std::vector<QString> calls = LoadBenchCalls(&fromMasterScp);
    // One transaction for all rows: SQLite would otherwise commit every insert on its own, which
    // would make preparing a million rows very slow.
    c.BeginTrans();
    TSqliteStatement insert(c.Handle(), QStringLiteral("INSERT INTO Main (Call, Name, QTH, WWLoc) VALUES (?1, ?2, ?3, ?4)"));
    const QString names[] = {QStringLiteral("Alex"), QString(), QStringLiteral("Hans")}, qths[] = {QStringLiteral("Moscow"), QString()};
    // Calls repeat once the list is used up, so a long log holds the same call many times. Names
    // cycle by three and towns by two, so six rows in turn cover each pairing, for example Alex
    // with Moscow at 0 and Alex with no town at 3.
    for (int i = 0; i < count; ++i) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset comes before the binds.
        insert.Reset();
        insert.BindAt(1, calls[size_t(i) % calls.size()]);
        insert.BindAt(2, names[i % 3]);
        insert.BindAt(3, qths[i % 2]);
        insert.BindAt(4, QStringLiteral("KO85"));
        insert.Step();
    }
    insert.Reset();
    c.CommitTrans();
}

// Rebuilds the callbook from a removed file, so rows of an earlier benchmark don't carry over. A
// count of 0 leaves it without calls from here, as the log fill needs.
void FillCallbook(int count)
{
    const QString file = InternalCallbookFile();
    QFile::remove(file);
    EnsureInternalCallbook(file);
    TZrConnection c;
    c.Open(file);
    c.BeginTrans();
    TSqliteStatement insert(c.Handle(), QStringLiteral("INSERT INTO Calls (Call, Name, QTH) VALUES (?1, 'Name', 'Town')"));
    for (int i = 0; i < count; ++i) {
        insert.Reset();
        insert.BindAt(1, RICCall(i));
        insert.Step();
    }
    insert.Reset();
    c.CommitTrans();
}

void Setup()
{
    GDir = new QTemporaryDir;
    StationHooks().DataFolder = [] { return GDir->path() + u'/'; };
    QDir().mkpath(GDir->path() + QStringLiteral("/DATA"));
    GDbf = GDir->filePath(QStringLiteral("ric.dbf"));
    GLog = GDir->filePath(QStringLiteral("log.kvr2"));
    WriteRICFile();
    GReference = std::make_unique<TDataBaseModule>(GDir->path());
    DataBaseModule = GReference.get();
}

void Finish()
{
    // The global pointer doesn't own the module, so it is cleared before the module is freed. The
    // folder goes last, after the module that was opened on it.
    DataBaseModule = nullptr;
    GReference.reset();
    delete GDir;
}

// Each pass starts from an empty RIC table. For the second run an untimed import fills it first,
// so the timed one meets every record already present.
void RunRICImport(benchmark::State& state, bool second)
{
    TZrConnection& c = GReference->DataBaseConnection;
    int64_t growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.Execute(QStringLiteral("DELETE FROM RIC"));
        if (second)
            ImportRICCallbook(c, GDbf, {});
        // Taken after the preparation, so the growth counts the timed import alone; the largest of
        // the passes is reported.
        const int64_t before = BenchResidentKb();
        state.ResumeTiming();
        const TRICImportResult r = ImportRICCallbook(c, GDbf, {});
        state.PauseTiming();
        growth = std::max(growth, BenchResidentKb() - before);
        if (!r.Completed || r.Records != RICRecords)
            state.SkipWithError("import incomplete");
        state.ResumeTiming();
    }
    // Gives 200,000 when each record has its one row, and more if a repeated import had added
    // rows.
    state.counters["rows"] = double(c.ExecuteScalar(QStringLiteral("SELECT count(*) FROM RIC")).toLongLong());
    state.counters["rss_growth_kb"] = double(growth);
}

void BM_RICImport200kFirstRun(benchmark::State& state) { RunRICImport(state, false); }
BENCHMARK(BM_RICImport200kFirstRun)->Unit(benchmark::kSecond)->Iterations(2);
void BM_RICImport200kSecondRun(benchmark::State& state) { RunRICImport(state, true); }
BENCHMARK(BM_RICImport200kSecondRun)->Unit(benchmark::kSecond)->Iterations(2);

// The last record is sought, and the expected result of 199,999 shows that records are numbered
// from zero.
void BM_DbfSearchLastOf200k(benchmark::State& state)
{
    TjbDBF table;
    table.ReadOnly = true;
    table.SetFileName(GDbf);
    table.Open();
    const QString last = RICCall(RICRecords - 1);
    for (auto _ : state)
        if (table.Search(QStringLiteral("CALL_"), last, 0) != RICRecords - 1)
            state.SkipWithError("not found");
}
BENCHMARK(BM_DbfSearchLastOf200k)->Unit(benchmark::kMillisecond);

void BM_DbfLocateLastOf200k(benchmark::State& state)
{
    TjbDBF table;
    table.ReadOnly = true;
    table.SetFileName(GDbf);
    table.Open();
    const QString last = RICCall(RICRecords - 1);
    for (auto _ : state) {
        // Puts every pass at the same starting position, as the pass before left the table on the
        // record it found. This move is part of the measured time.
        table.GotoStart();
        if (!table.Locate(QStringLiteral("CALL_"), last))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_DbfLocateLastOf200k)->Unit(benchmark::kMillisecond);

// The log is written once, outside the loop. Emptying the callbook and creating and freeing the
// form are untimed, and the form is gone before another pass could remove the callbook file.
void BM_AddAllCallsFromLogOf1M(benchmark::State& state)
{
    WriteLog(LogQSOs);
    for (auto _ : state) {
        state.PauseTiming();
        FillCallbook(0);
        auto form = std::make_unique<TInternalCallbookForm>();
        state.ResumeTiming();
        form->AddAllCallsFromLog(GLog, QStringLiteral("Main"));
        state.PauseTiming();
        state.counters["added"] = form->LastAdded;
        state.counters["edited"] = form->LastEdited;
        form.reset();
        state.ResumeTiming();
    }
    state.counters["qsos"] = LogQSOs;
}
BENCHMARK(BM_AddAllCallsFromLogOf1M)->Unit(benchmark::kSecond)->Iterations(1);

void BM_CallbookWindowOn200kOpens(benchmark::State& state)
{
    FillCallbook(CallbookCalls);
    for (auto _ : state) {
        auto* form = new TInternalCallbookForm;
        form->show();
        // Handles the events that showing the window has posted, so they count towards the opening
        // time.
        QCoreApplication::processEvents();
        state.PauseTiming();
        form->SaveState();
        // Freed without the compaction of a close: that is the close's cost.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        delete form;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CallbookWindowOn200kOpens)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CallbookFindCallKeystroke(benchmark::State& state)
{
    FillCallbook(CallbookCalls);
    TInternalCallbookForm form;
    form.show();
    QCoreApplication::processEvents();
    // A call near the end of the list, typed a key at a time, again and again.
    const QString call = RICCall(CallbookCalls - 7);
    // The number of characters typed so far. The call R3A00FFJ has eight, so the box is cleared,
    // untimed, before every ninth key.
    int at = 0;
    for (auto _ : state) {
        if (at == call.size()) {
            state.PauseTiming();
            form.FindCallEdit->clear();
            at = 0;
            state.ResumeTiming();
        }
        // Key_unknown names no particular key; the line edit takes the character from the event's
        // text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, call.mid(at++, 1));
        QCoreApplication::sendEvent(form.FindCallEdit, &press);
        QCoreApplication::processEvents();
    }
    // After 60 keys, seven full calls and four characters have been typed, so this checks that the
    // call shown begins with R3A0 and reports 1 or 0.
    state.counters["found"] = form.CallEdit->text() == call.left(at) || form.CallEdit->text().startsWith(call.left(at));
}
BENCHMARK(BM_CallbookFindCallKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) { return RunQtWidgetBenchmarks(argc, argv, Setup, Finish); }
