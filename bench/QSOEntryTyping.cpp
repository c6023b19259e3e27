// The QSO entry window on a generated log of a million QSOs (calls from
// MASTER.SCP when hamradio-files is installed, 30 years of dates, the real
// cty.dat): the main-thread work of one typed character (the call change
// with the status colour and the information labels; the look-up thread is
// not started), and the local look-up's queries for a call (the earlier
// QSOs of the exact call through the Call index, the list of calls that
// begin with it through the NOCASE index).
//
// Optimised build, 8-core machine shared with other jobs (load about 7):
// one typed character 0.41 ms (99% of the calls coloured by a status, with
// a country line, the current call following); the look-up's queries
// 0.59 ms for a whole call, 0.56 ms for a 3-character prefix listing 86
// calls on average.
#include "QtBenchmarkMain.h"
#include "StatusLogBench.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int LogSize = 1000000;

TStatusLogBench GBench;
const std::vector<QString>& GCalls = GBench.Calls;

void Setup()
{
    GBench.Setup(LogSize, QStringLiteral("CW"), 14025000);
    CreateActiveCall();
}

void Finish()
{
    FreeActiveCall();
    GBench.Finish();
}

// One character typed into the call edit: the call change (field resets,
// default report, status colour, the current call), the labels and the
// events that follow (repaint). The look-up timer is stopped again, so no
// thread runs. Counters: the share of calls coloured by a status, of calls
// with a country line, of calls that became the current call.
void BM_TypedCharacter(benchmark::State& state)
{
    TQSOEntryForm form;
    form.ColorForCountryMenu->setChecked(true);
    form.resize(420, 360);
    form.show();
    QCoreApplication::processEvents();
    size_t i = 0;
    int coloured = 0, labelled = 0, current = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString& call = GCalls[(i++ * 7919) % GCalls.size()];
        form.CallEdit->SetText(call.left(int(call.size()) - 1));
        form.SearchInLocalBaseTimer->stop();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        form.CallEdit->SetText(call);  // the last character
        QCoreApplication::processEvents();
        state.PauseTiming();
        form.SearchInLocalBaseTimer->stop();
        coloured += form.CallEdit->Color() != QColor(0xC0, 0xDC, 0xC0);
        labelled += !form.CountryInfoLabel->text().isEmpty();
        current += ActiveCall()->Call() == call;
        state.ResumeTiming();
    }
    state.counters["coloured"] = benchmark::Counter(coloured, benchmark::Counter::kAvgIterations);
    state.counters["labelled"] = benchmark::Counter(labelled, benchmark::Counter::kAvgIterations);
    state.counters["current"] = benchmark::Counter(current, benchmark::Counter::kAvgIterations);
    state.counters["log_qsos"] = LogSize;
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMicrosecond);

// The look-up's database part for a call of the log (and a 3-character
// prefix, whose list is the longest): earlier QSOs and the calls list.
void BM_LookupQueries(benchmark::State& state)
{
    const TFindDataForCallSources sources = CurrentFindDataForCallSources();
    size_t i = 0;
    int64_t listed = 0;
    for (auto _ : state) {
        const QString& full = GCalls[(i++ * 104729) % GCalls.size()];
        const QString call = state.range(0) == 0 ? full : full.left(3);
        auto data = TFindDataForCallDataClass::Create(1, call, QStringLiteral("20M"), QStringLiteral("CW"), true);
        FindDataForCallInDatabases(*data, sources, [] { return false; });
        listed += data->FCallsList.size();
        benchmark::DoNotOptimize(data->FName);
    }
    state.counters["listed_calls"] = benchmark::Counter(double(listed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LookupQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, Setup, Finish);
}
