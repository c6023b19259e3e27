// Reading a generated 100 MB ADIF file of realistic records (about 15
// fields, UTF-8 names, notes holding "<") with an empty record procedure:
// bytes per second on one core, and how far resident memory grows while
// the file is read.
#include "log/LogFields.h"
#include "exchange/adif/ADIFReader.h"
#include "Utils/station/MyData.h"
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

// The input file is written to a temporary folder before timing starts, and each timed pass then
// parses all of it with a callback that counts records and now and then samples resident memory.
// The text comes from Field and Pick, fed by one seeded generator, so a rerun of the same build
// parses the same bytes. The data folder hook is set before the field table is initialised, and
// the table before the default field map is taken.
constexpr int64_t FileBytes = int64_t(100) << 20;

const char* const Names[] = {"John", "Сергей", "Hans", "Pierre", "Акира", "María", "Γιώργος", "Jan", "Luis", "Ольга"};
const char* const Calls[] = {"DL", "UA", "K", "W", "JA", "G", "F", "I", "EA", "SP", "OK", "VK", "ZL", "PY", "LU"};
const char* const Modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
const char* const Bands[] = {"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m"};
const char* const Notes[] = {"good signal <59+> on dipole", "worked via <long path>", "73 & tnx fer QSO",
                             "QRM <S9>, QSB", "first QSO, new one!", "portable <QRP 5W>"};

// The length is the byte count of the value, not its characters: "Hans" gives <NAME:4>, the six
// Cyrillic letters of "Сергей" give <NAME:12>. It also marks where a value ends when the text
// itself holds "<".
void Field(QByteArray& out, const char* name, const QByteArray& value)
{
    out += '<';
    out += name;
    out += ':';
    out += QByteArray::number(value.size());
    out += '>';
    out += value;
    out += ' ';
}

// N comes from the array itself, so a list can grow without touching its callers. The bound is
// exclusive, giving indexes 0 to N-1.
template <size_t N>
QByteArray Pick(QRandomGenerator& rnd, const char* const (&list)[N])
{
    return QByteArray(list[rnd.bounded(int(N))]);
}

QString MakeFile(const QString& folder)
{
    const QString path = folder + QStringLiteral("/big.adi");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("Generated for the benchmark\r\n<ADIF_VER:5>3.1.4\r\n<PROGRAMID:5>BENCH\r\n<EOH>\r\n");
    QRandomGenerator rnd(35);
    QByteArray chunk;
    int64_t written = 0;
    // Whole chunks of 2,000 records are added until the target is reached, so the file ends after
    // a complete record, somewhat past 100 MB.
    while (written < FileBytes) {
        chunk.clear();
        for (int i = 0; i < 2000; ++i) {
            Field(chunk, "CALL", Pick(rnd, Calls) + QByteArray::number(rnd.bounded(10)) + "ABC");
            Field(chunk, "QSO_DATE", QByteArray::number(20000101 + rnd.bounded(240000)));
            Field(chunk, "TIME_ON", QByteArray::number(100000 + rnd.bounded(130000)));
            Field(chunk, "BAND", Pick(rnd, Bands));
            Field(chunk, "FREQ", QByteArray::number(1.8 + rnd.bounded(500000) / 10000.0, 'f', 4));
            Field(chunk, "MODE", Pick(rnd, Modes));
            Field(chunk, "RST_SENT", "599");
            Field(chunk, "RST_RCVD", "579");
            Field(chunk, "NAME", Pick(rnd, Names));
            Field(chunk, "QTH", "Some town");
            Field(chunk, "GRIDSQUARE", "jo62qm");
            Field(chunk, "NOTES", Pick(rnd, Notes));
            Field(chunk, "QSL_SENT", "Y");
            Field(chunk, "APP_OTHER_ID", QByteArray::number(rnd.bounded(1000000)));
            Field(chunk, "STATION_CALLSIGN", "K1XYZ");
            chunk += "<EOR>\r\n";
        }
        f.write(chunk);
        written += chunk.size();
    }
    return path;
}

// The second number in statm counts resident pages, hence the page size factor. A file that can't
// be opened or read gives 0.
int64_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

void BM_ParseADIFFile100MB(benchmark::State& state)
{
    QTemporaryDir dir;
    StationHooks().DataFolder = [&dir] { return dir.path() + QStringLiteral("/"); };
    InitLogFieldTable();
    const TADIFFieldMap map = TADIFFieldMap::Default();
    const QString path = MakeFile(dir.path());
    const int64_t size = QFile(path).size();
    int64_t records = 0, growth = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        int64_t peak = before;
        int64_t n = 0;
        ParseADIFFile(path, map, [&](TADIFRecord&) {
            // One sample per 4,096 records (at 4096, 8192 and so on) keeps the cost of reading
            // /proc out of the parse time.
            if ((++n & 4095) == 0)
                peak = std::max(peak, ResidentBytes());
            return true;
        });
        records = n;
        growth = std::max(growth, peak - before);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = double(records);
    state.counters["rss_growth_MiB"] = double(growth) / (1 << 20);
}

}  // namespace

// The fixed count spares the library its trial calls to find one, each of which would write the
// big file again.
BENCHMARK(BM_ParseADIFFile100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
