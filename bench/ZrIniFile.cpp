// Settings file with 10,000 entries: load, save and single reads.
#include "Utils/settings/ZrIniFile.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSections = 100;
constexpr int kKeysPerSection = 100;

QString SectionName(int s) { return QStringLiteral("Window%1Form").arg(s); }
QString KeyName(int k) { return QStringLiteral("Component%1_Property").arg(k); }

// A file of 10,000 entries written in shuffled order, so that loading has to sort.
QString MakeFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("bench.ini");
    QByteArray bytes;
    for (int s = 0; s < kSections; ++s) {
        // 37 and 100 share no factor, so each section comes exactly once: 0, 37, 74, 11 and so on.
        // A section count divisible by 37 would repeat names.
        const int section = (s * 37) % kSections;
        bytes += "[" + SectionName(section).toLatin1() + "]\r\n";
        for (int k = 0; k < kKeysPerSection; ++k) {
            // The same with 53: 0, 53, 6, 59. Section 37, key 53 holds "value of 37053".
            const int key = (k * 53) % kKeysPerSection;
            bytes += KeyName(key).toLatin1() + "=value of " + QByteArray::number(section * 1000 + key) + "\r\n";
        }
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

void BM_Load(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeFile(dir);
    for (auto _ : state) {
        TZrIniFile ini(path);
        benchmark::DoNotOptimize(ini.Count());
        // Set before the object dies at the end of the pass, to keep a save out of the load time;
        // its destruction is timed as well.
        ini.SaveWhenExit = false;
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    QTemporaryDir dir;
    TZrIniFile ini(MakeFile(dir));
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.SaveAnyWay());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_ReadString(benchmark::State& state)
{
    QTemporaryDir dir;
    TZrIniFile ini(MakeFile(dir));
    // Both numbers are below 100, so the entry exists and each read is a hit. The names are built
    // outside the timed loop.
    const QString section = SectionName(57);
    const QString key = KeyName(42);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString(section, key, QString()));
}
BENCHMARK(BM_ReadString)->Unit(benchmark::kNanosecond);

void BM_WriteStringNew(benchmark::State& state)
{
    TZrIniFile ini;
    int i = 0;
    for (auto _ : state)
        ini.WriteString(QStringLiteral("S"), QString::number(i++), QStringLiteral("v"));
}
// Each pass adds a new key, so the cost may depend on how many are there already. The fixed count
// makes each run grow from 0 to 10,000 entries.
BENCHMARK(BM_WriteStringNew)->Iterations(10000)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
