// Writing and reading back a 100,000-record table of 10 fields through a .zr file.
#include "tables/VolgaCursor.h"
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int RecordCount = 100000;

void Fill(Volga::TVolgaCursor& c)
{
    using enum Volga::TVolgaFieldType;
    // The order of these calls gives the numbers used with GetFieldInfo below: Nr is 0, Call 1,
    // Pwr 9. A field put in between shifts all after it.
    c.AddField("Nr", vftAutoInc);
    c.AddField("Call", vftSmallStr, 12);
    c.AddField("Freq", vftDouble);
    c.AddField("Mode", vftSmallStr, 8);
    c.AddField("QsoDate", vftDate);
    c.AddField("QsoTime", vftTime);
    c.AddField("Rst", vftSmallInt);
    c.AddField("Name", vftString, 40);
    c.AddField("Use", vftBoolean);
    c.AddField("Pwr", vftInteger);
    QString msg;
    for (int i = 0; i < RecordCount; ++i) {
        Volga::TVolgaRecBuf b = c.NewBuf();
        // Starts at field 1, since the loop leaves the autoincrement field Nr alone. The longest
        // call, "DL99999ABC", has 10 of 12 characters.
        c.SetBytes(*c.GetFieldInfo(1), b, "DL" + QByteArray::number(i) + "ABC");
        c.SetFloat(*c.GetFieldInfo(2), b, 14000.0 + i * 0.1);
        c.SetBytes(*c.GetFieldInfo(3), b, i % 2 ? "CW" : "SSB");
        c.SetInt(*c.GetFieldInfo(4), b, 738000 + i % 365);
        // Wraps after the milliseconds of a day: record 86,400 is 0 again. The largest product,
        // 99,999,000, fits an int.
        c.SetInt(*c.GetFieldInfo(5), b, (i * 1000) % 86400000);
        c.SetInt(*c.GetFieldInfo(6), b, 599);
        c.SetBytes(*c.GetFieldInfo(7), b, "Operator name " + QByteArray::number(i));
        c.SetInt(*c.GetFieldInfo(8), b, i % 3 == 0);
        c.SetInt(*c.GetFieldInfo(9), b, 100);
        c.SaveRecord(b, nullptr, msg);
    }
}

void BM_WriteTable(benchmark::State& state)
{
    QTemporaryDir dir;
    Volga::TVolgaCursor c;
    Fill(c);
    const QString path = dir.filePath("Bench.zr");
    // The passes write to one path, so from the second on a file is already there.
    for (auto _ : state)
        c.SaveToFile(path, Volga::TVolgaSaveOption::savAutoBackup);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

void BM_ReadTable(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bench.zr");
    {
        // The writing cursor is gone before the timing starts.
        Volga::TVolgaCursor c;
        Fill(c);
        c.SaveToFile(path, {});
    }
    for (auto _ : state) {
        // Opening and reading the file belong to the measured time, as does building a fresh
        // cursor.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        Volga::TVolgaCursor c;
        QString msg;
        // The count is compared too, so that a partial load cannot pass as a fast one.
        if (!c.LoadFromBytes(file.readAll(), msg) || c.RecordCount() != RecordCount)
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

}  // namespace

BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
