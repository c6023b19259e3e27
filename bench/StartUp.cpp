// From the start of the main window's creation to the shown main window,
// on a data folder whose log holds 1,000,000 QSOs (made once, then reused
// from $TMPDIR/kavro-bench-startup). The shut-down is not timed.
#include "app/MainForm.h"
#include "app/log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
const int kQSOs = 1000000;

TStartOptions benchOptions()
{
    TStartOptions o;
    o.DataFolder = QDir::tempPath() + QStringLiteral("/kavro-bench-startup/");
    o.DataFolderGiven = true;
    o.Base = QStringLiteral("Main.kvr2");
    o.Table = QStringLiteral("Log");
    return o;
}

void makeLog(const TStartOptions& o)
{
    const QString log = o.DataFolder + QStringLiteral("Log/Main.kvr2");
    // A log over 104,857,600 bytes is taken as already made. Otherwise the whole data folder is
    // removed, so the inserts below start from an empty table.
    if (QFileInfo::exists(log) && QFileInfo(log).size() > 100 * 1024 * 1024)
        return;
    QDir(o.DataFolder).removeRecursively();
    delete new TMainForm(o);  // the folder tree and the empty log table
    TZrConnection c;
    c.Open(log);
    // One transaction holds all the inserts, as SQLite would otherwise commit each row by itself.
    c.BeginTrans();
    static const char* prefixes[] = {"UA3", "DL1", "JA1", "K1", "G4", "F5", "I2", "SP9", "OK1", "VK2"};
    // The day goes up by one every 91 QSOs, from 35000 to 45989. The suffix is i % 9973 in base
    // 36, so i = 35 gives F5Z at 35/1440 of day 35000. As 10 and 9973 share no factor, a call
    // comes back only after 99,730 QSOs.
    for (int i = 0; i < kQSOs; ++i)
        c.Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO, BandADIF, Mode) VALUES (:c, :d, :t, '20m', 'CW')"),
                  {{QStringLiteral("c"), QString::fromLatin1(prefixes[i % 10]) + QString::number(i % 9973, 36).toUpper()},
                   {QStringLiteral("d"), 35000 + i / 91},
                   {QStringLiteral("t"), double(i % 1440) / 1440.0}});
    c.CommitTrans();
}
}  // namespace

static void BM_StartToShownMainWindow(benchmark::State& state)
{
    const TStartOptions o = benchOptions();
    makeLog(o);
    for (auto _ : state) {
        auto* form = new TMainForm(o);
        benchmark::DoNotOptimize(form->isVisible());
        // The form is gone before the next round starts on the same data folder.
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToShownMainWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Qt reads this variable while QApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Messages are answered with IDOK at once, so the run waits for nobody.
    SetMsgPresenter([](const QString& text, const QString& caption, uint32_t) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return IDOK;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
