// The zip backup of a data folder whose log holds 500,000 QSOs (a table of
// realistic width, about 250 MB), and its two halves: the online copy of
// the log and the whole archive.
#include "app/commands/ZipBackup.h"
#include "Utils/db/Utils_Access.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// Size of the main log only; the contest log and the user database get 2,000 and 100 rows of the
// same table.
constexpr int QsoCount = 500000;

// MakeLog puts the ID column in front of this list and names the same 38 columns in its INSERT. A
// column added here stays empty until it also gets a parameter and a Bind there.
const char* const Columns =
    "CALL VARCHAR(20), QSODATE DATETIME, TIMEON DATETIME, TIMEOFF DATETIME, FREQ DOUBLE, FREQ_RX DOUBLE, "
    "BAND VARCHAR(10), MODE VARCHAR(10), SUBMODE VARCHAR(10), RST_SENT VARCHAR(10), RST_RCVD VARCHAR(10), "
    "NAME VARCHAR(50), QTH VARCHAR(60), GRIDSQUARE VARCHAR(10), COUNTRY VARCHAR(50), DXCC INTEGER, CQZ INTEGER, "
    "ITUZ INTEGER, CONT VARCHAR(2), STATE VARCHAR(20), CNTY VARCHAR(40), IOTA VARCHAR(10), QSL_SENT VARCHAR(1), "
    "QSL_RCVD VARCHAR(1), LOTW_SENT VARCHAR(1), LOTW_RCVD VARCHAR(1), EQSL_SENT VARCHAR(1), EQSL_RCVD VARCHAR(1), "
    "QSL_VIA VARCHAR(40), OPERATOR VARCHAR(20), STATION_CALLSIGN VARCHAR(20), MY_GRIDSQUARE VARCHAR(10), "
    "TX_PWR INTEGER, ANTENNA VARCHAR(40), EMAIL VARCHAR(60), ADDRESS VARCHAR(120), COMMENT VARCHAR(120), "
    "NOTES MEMO";

// The text columns repeat these few words, so how far the log compresses, and with it zip_MB,
// depends on this list. The longest word has 8 letters: the 12 words of COMMENT take at most 12 *
// 8 + 11 = 107 of its 120 characters.
const char* const Words[] = {"good", "signal", "antenna", "dipole", "yagi", "vertical", "weather", "rain", "sunny",
                             "contest", "portable", "mobile", "QRP", "linear", "thanks", "QSO", "see", "you",
                             "again", "73", "best", "wishes", "from", "club", "station", "field", "day", "pileup",
                             "long", "path", "short", "skip", "fade", "noise", "qrm", "qsb", "first", "new", "one"};
const char* const Names[] = {"John", "Sergey", "Hans", "Pierre", "Akira", "Maria", "Giorgos", "Jan", "Luis", "Olga"};
const char* const Prefixes[] = {"DL", "UA", "K", "W", "JA", "G", "F", "I", "EA", "SP", "OK", "VK", "ZL", "PY", "LU"};
const char* const Modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4", "AM", "FM", "PSK"};
const char* const Bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};

// Draws the words with repetition, one draw each; a count of 0 gives an empty string.
QString Sentence(QRandomGenerator& rnd, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i)
            s += u' ';
        s += QLatin1String(Words[rnd.bounded(int(std::size(Words)))]);
    }
    return s;
}

// N comes from the array's type, so a list can grow without a count to keep in step; a plain
// pointer does not compile here. The cast to int settles which overload of bounded is meant.
template <size_t N>
QString Pick(QRandomGenerator& rnd, const char* const (&list)[N])
{
    return QLatin1String(list[rnd.bounded(int(N))]);
}

// One draw per letter, 0 to 25 added to 'A', so the result stays within A to Z.
QString Letters(QRandomGenerator& rnd, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'A' + rnd.bounded(26));
    return s;
}

// A data folder like a station's: the big log, a small second log, the user
// database and a few settings files.
class TDataFolder {
public:
    TDataFolder()
    {
        const QString data = Path();
        // QFile makes no folders, so they must exist before the files are written. mkpath creates
        // missing parents as well: this call also makes the data folder, and the last one makes
        // INI along with Views.
        QDir().mkpath(data + QStringLiteral("/Log"));
        QDir().mkpath(data + QStringLiteral("/DATA"));
        QDir().mkpath(data + QStringLiteral("/INI/Views"));
        MakeLog(LogPath(), QsoCount);
        MakeLog(data + QStringLiteral("/Log/Contest.kvr2"), 2000);
        MakeLog(data + QStringLiteral("/DATA/UserDataBase.mdb"), 100);
        for (const char* name : {"kavro.ini", "profile.ini", "LastFreq.ini", "Views/kavro_view.ini"}) {
            QFile f(data + QStringLiteral("/INI/") + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            // Each file gets 400 lines such as "Key2=Value of setting 14"; f is flushed and closed
            // when it goes out of scope at the end of each pass.
            for (int i = 0; i < 400; ++i)
                f.write("Key" + QByteArray::number(i) + "=Value of setting " + QByteArray::number(i * 7) + "\r\n");
        }
    }
    QString Path() const { return FDir.filePath(QStringLiteral("data")); }
    QString LogPath() const { return Path() + QStringLiteral("/Log/Main.kvr2"); }
    // The archive lies beside the data folder, not in it, so a backup never meets an older archive
    // among the files it is to pack.
    QString ArchivePath() const { return FDir.filePath(QStringLiteral("archive/Main_Backup.zip")); }

private:
    // Creates the database, its table and two indexes, then fills in the rows. Each call seeds its
    // generator alike, so the 100 rows of the smallest base equal the first 100 of the main log.
    static void MakeLog(const QString& path, int rows)
    {
        QString error;
        CreateAccessDatabase(path, error);
        TZrConnection c;
        c.Open(path);
        c.Execute(QStringLiteral("CREATE TABLE Log (ID COUNTER PRIMARY KEY, ") + QLatin1String(Columns) + u')');
        // The indexes exist before the rows do, so they are part of the file that is copied and
        // packed, and each insert has to keep them up to date.
        c.Execute(QStringLiteral("CREATE INDEX LogCall ON Log (CALL)"));
        c.Execute(QStringLiteral("CREATE INDEX LogDate ON Log (QSODATE)"));
        // The fixed seed gives each run the same values, which keeps sizes and times comparable. A
        // draw added or moved in the loop changes all values after it.
        QRandomGenerator rnd(17);
        // One transaction spans all inserts; the rows count only once CommitTrans after the loop
        // is reached.
        c.BeginTrans();
        // Declared after the connection, the query is destroyed before it.
        TZrQuery q(c);
        // The SQL is set once; each pass of the loop binds the 38 parameters by name, without the
        // colon, and executes it again.
        q.SetSQL(QStringLiteral(
            "INSERT INTO Log (CALL, QSODATE, TIMEON, TIMEOFF, FREQ, FREQ_RX, BAND, MODE, SUBMODE, RST_SENT, RST_RCVD, "
            "NAME, QTH, GRIDSQUARE, COUNTRY, DXCC, CQZ, ITUZ, CONT, STATE, CNTY, IOTA, QSL_SENT, QSL_RCVD, LOTW_SENT, "
            "LOTW_RCVD, EQSL_SENT, EQSL_RCVD, QSL_VIA, OPERATOR, STATION_CALLSIGN, MY_GRIDSQUARE, TX_PWR, ANTENNA, "
            "EMAIL, ADDRESS, COMMENT, NOTES) VALUES (:CALL, :D, :T1, :T2, :F, :FR, :BAND, :MODE, :SUB, :RS, :RR, "
            ":NAME, :QTH, :GRID, :COUNTRY, :DXCC, :CQZ, :ITUZ, :CONT, :STATE, :CNTY, :IOTA, :QS, :QR, :LS, :LR, :ES, "
            ":ER, :VIA, :OP, :SC, :MYGRID, :PWR, :ANT, :EMAIL, :ADDR, :COMMENT, :NOTES)"));
        for (int i = 0; i < rows; ++i) {
            // A prefix, a digit and one to three letters, for example "DL5AB". Calls may repeat,
            // which the index on CALL allows since it is not unique.
            const QString call = Pick(rnd, Prefixes) + QString::number(rnd.bounded(10)) + Letters(rnd, 1 + rnd.bounded(3));
            // Days with the time as fraction, 60 rows to a day or one every 24 minutes: row 90
            // gives 36001.5, noon. 500,000 rows span about 8,333 days.
            const double day = 36000.0 + i / 60.0;
            const QString yn[] = {QStringLiteral("Y"), QStringLiteral("N")};
            q.Bind(QStringLiteral("CALL"), call);
            // The cut to int drops the time, so row 90 has the date 36001 while its TIMEON stays
            // 36001.5.
            q.Bind(QStringLiteral("D"), double(int(day)));
            q.Bind(QStringLiteral("T1"), day);
            q.Bind(QStringLiteral("T2"), day + 0.001);
            // 1.8 to 51.799, drawn apart from BAND: the two need not agree, since the columns only
            // have to fill the row.
            q.Bind(QStringLiteral("F"), 1.8 + rnd.bounded(50000) / 1000.0);
            q.Bind(QStringLiteral("FR"), 1.8 + rnd.bounded(50000) / 1000.0);
            q.Bind(QStringLiteral("BAND"), Pick(rnd, Bands));
            q.Bind(QStringLiteral("MODE"), Pick(rnd, Modes));
            q.Bind(QStringLiteral("SUB"), QString());
            q.Bind(QStringLiteral("RS"), QStringLiteral("599"));
            q.Bind(QStringLiteral("RR"), QString::number(500 + rnd.bounded(100)));
            q.Bind(QStringLiteral("NAME"), Pick(rnd, Names));
            q.Bind(QStringLiteral("QTH"), Sentence(rnd, 2));
            // The number has no leading zero, so the text has 5 or 6 characters, as in "AB7cd" or
            // "AB42cd".
            q.Bind(QStringLiteral("GRID"), Letters(rnd, 2) + QString::number(rnd.bounded(100)) + Letters(rnd, 2).toLower());
            q.Bind(QStringLiteral("COUNTRY"), Sentence(rnd, 1));
            q.Bind(QStringLiteral("DXCC"), rnd.bounded(500));
            q.Bind(QStringLiteral("CQZ"), rnd.bounded(40));
            q.Bind(QStringLiteral("ITUZ"), rnd.bounded(90));
            q.Bind(QStringLiteral("CONT"), QStringLiteral("EU"));
            q.Bind(QStringLiteral("STATE"), Letters(rnd, 2));
            q.Bind(QStringLiteral("CNTY"), Sentence(rnd, 1));
            q.Bind(QStringLiteral("IOTA"), QString());
            q.Bind(QStringLiteral("QS"), yn[rnd.bounded(2)]);
            q.Bind(QStringLiteral("QR"), yn[rnd.bounded(2)]);
            q.Bind(QStringLiteral("LS"), yn[rnd.bounded(2)]);
            q.Bind(QStringLiteral("LR"), yn[rnd.bounded(2)]);
            q.Bind(QStringLiteral("ES"), yn[rnd.bounded(2)]);
            q.Bind(QStringLiteral("ER"), yn[rnd.bounded(2)]);
            q.Bind(QStringLiteral("VIA"), QStringLiteral("BUREAU"));
            q.Bind(QStringLiteral("OP"), QStringLiteral("UA3XYZ"));
            q.Bind(QStringLiteral("SC"), QStringLiteral("UA3XYZ"));
            q.Bind(QStringLiteral("MYGRID"), QStringLiteral("KO85sp"));
            q.Bind(QStringLiteral("PWR"), 100);
            q.Bind(QStringLiteral("ANT"), Sentence(rnd, 2));
            q.Bind(QStringLiteral("EMAIL"), call.toLower() + QStringLiteral("@example.org"));
            q.Bind(QStringLiteral("ADDR"), Sentence(rnd, 6) + u' ' + QString::number(rnd.bounded(1000)));
            q.Bind(QStringLiteral("COMMENT"), Sentence(rnd, 12));
            // 20 to 34 words, so the length of the memo varies from row to row.
            q.Bind(QStringLiteral("NOTES"), Sentence(rnd, 20 + rnd.bounded(15)));
            q.Exec();
        }
        c.CommitTrans();
    }

    // Deletes the folder with everything in it when the object is destroyed.
    QTemporaryDir FDir;
};

// Built at the first call and then shared, so the long filling happens once. Call it before the
// timed loop, or the filling is measured too. The static is destroyed after main returns, which
// removes the files.
TDataFolder& Folder()
{
    static TDataFolder folder;
    return folder;
}

void BM_OnlineCopyOfTheLog(benchmark::State& state)
{
    TDataFolder& f = Folder();
    const QString copy = f.Path() + QStringLiteral("/Temp/copy.kvr2");
    QDir().mkpath(f.Path() + QStringLiteral("/Temp"));
    for (auto _ : state)
        CopyDatabaseFile(f.LogPath(), copy);
    // Read after the loop and so not timed; a megabyte is 1,000,000 bytes here.
    state.counters["log_MB"] = QFileInfo(f.LogPath()).size() / 1e6;
    // The copy lies in the data folder that the archive benchmark works on; left there, it would
    // be a second big log in that folder.
    QFile::remove(copy);
}

void BM_ZipBackup500kQsos(benchmark::State& state)
{
    TDataFolder& f = Folder();
    TZipBackupParams p;
    p.ArchivePath = f.ArchivePath();
    p.WorkDir = f.Path();
    p.LogDatabasePath = f.LogPath();
    // Read after Folder() has built the logs, so their filling is not counted.
    const std::clock_t cpuBefore = std::clock();  // all threads of the process
    for (auto _ : state) {
        const TZipBackupResult r = WriteZipBackup(p);
        // A message counts as failure even when the archive was written. SkipWithError does not
        // leave the loop by itself, hence the break.
        if (!r.Written || !r.Messages.isEmpty()) {
            state.SkipWithError("backup failed");
            break;
        }
    }
    state.counters["log_MB"] = QFileInfo(f.LogPath()).size() / 1e6;
    state.counters["zip_MB"] = QFileInfo(f.ArchivePath()).size() / 1e6;
    // CPU seconds per pass: 30 s over 3 passes give 10, and with 4 s of real time per pass that
    // means 2.5 threads busy on average. The lower bound of 1 avoids a division by zero.
    state.counters["cpu_s_all_threads"] =
        double(std::clock() - cpuBefore) / CLOCKS_PER_SEC / double(std::max<int64_t>(1, state.iterations()));
}

}  // namespace

// The fixed count keeps the library from choosing its own. Real time is reported because the CPU
// time it takes by default leaves out work done in other threads.
BENCHMARK(BM_OnlineCopyOfTheLog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZipBackup500kQsos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Written out in place of BENCHMARK_MAIN() so that a QCoreApplication exists while the benchmarks
// run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
