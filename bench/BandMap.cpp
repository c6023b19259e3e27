// The band maps drawing from a store of 500 spots, 200 of them in view, at
// 100 Hz per pixel: one PaintDataToMemory of a 400 x 1000 vertical map and
// of a 1900 x 160 horizontal one (offscreen), the store's locked range copy
// (the whole time the store's monitor is held for a drawing), the vertical
// drawing with 50 to 400 labels in view, and a radio that tunes: one
// frequency step through GlobalCatProc repainting both maps of radio 1
// (the panels' copies included).
//
// Optimised build, one core of a shared 8-core machine under heavy load
// (load average 19 to 21), CPU time per operation: vertical drawing
// 1.3-1.8 ms (aim 2.5), horizontal 2.3-3.2 ms (aim 2.5), the locked range
// copy 12-15 us (aim 100 us), 50/200/400 labels 0.9/1.8/2.5 ms, one
// tuning step with both maps 5.1-7.5 ms (aim 5). Labels are images made
// once per call and style: drawing the text per label had the vertical map
// at 3.8 ms and the horizontal at 6.3 ms.
#include "QtBenchmarkMain.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include "app/links/radio/RadioFanOut.h"
#include "controls/PanelZr.h"
#include "radio/TrxData.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/store/SpotSettings.h"
#include "spots/bandmap/BandMapForm.h"
#include "spots/bandmap/HorizontalBandMapForm.h"
#include <QLabel>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct TBandMapBench {
    QTemporaryDir Dir;
    TZrIniFile Main, View, LastFreq;
    std::unique_ptr<TZrNamedMutex> Mutex;
    std::unique_ptr<TNorwickForm> Norwick;
    std::unique_ptr<TTrx> Pair;
    std::unique_ptr<TBandMapForm> Vertical;
    std::unique_ptr<THorizontalBandMapForm> Horizontal;
};
std::unique_ptr<TBandMapBench> GBench;

// `inView` spots spread over 14,000.25 to 14,099.25 kHz, the rest of the 500 on 40 and 15 m.
void FillStore(TSpotsCall& store, int inView)
{
    store.ClearData();
    const TDateTime now = UTCNow();
    for (int i = 0; i < 500; ++i) {
        TSpot s;
        s.ClearData();
        s.SetDXCall(qPrintable(QStringLiteral("K%1ABC").arg(i)));
        s.Freq = i < inView ? 14000250 + uint64_t(i) * (99000 / uint64_t(inView)) : (i % 2 ? 7000000 : 21000000) + uint64_t(i) * 100;
        s.SetBandADIF(GetADIFBandFromFreq(s.Freq / 1e6));
        s.SetMode("CW");
        s.SetSpotterCall("DL1AA");
        s.SetInfo("CQ up 5");
        s.DateTimeOfGet = now - double(500 - i) / 86400.0;
        s.DateTimeSpot = s.DateTimeOfGet;
        s.CountryStatus = (i % 3) ? 0x2001 : 0x1;
        s.SpotSource = 1;
        store.Append(s, true);
    }
}

template <class Form>
std::unique_ptr<Form> MakeMap(QSize panel)
{
    TBandMapBench& b = *GBench;
    auto form = std::make_unique<Form>(b.Norwick.get(), nullptr, TBandMapOptions{&b.Main, &b.View});
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    RunUntil([&] { return form->PaintCount > 0; }, 5000);
    const QSize extra = form->size() - form->BandMapFormPanel->size();
    form->resize(panel + extra);
    RunUntil([&] { return form->BitMap.size() == panel; }, 5000);
    form->GlobalCatProc();
    return form;
}

void PrepareBandMapBench()
{
    SetHandOffGatedByState(true);
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    GBench = std::make_unique<TBandMapBench>();
    TBandMapBench& b = *GBench;
    const QString file = b.Dir.filePath(QStringLiteral("bm.kvr2"));
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
    RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
    LoadBandModeTables(c, nullptr, nullptr);
    SetLastFreqIniFile(&b.LastFreq);
    b.Main.WriteBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", true);
    ReadAlarmStatusSettings(b.Main);
    b.Mutex = std::make_unique<TZrNamedMutex>("bandmap-bench-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    TNorwickOptions o;
    o.DataFolder = b.Dir.path() + "/";
    o.MainIni = &b.Main;
    o.SpotMutex = b.Mutex.get();
    o.SendCommand = [](const QString&) {};
    b.Norwick = std::make_unique<TNorwickForm>(o);
    FillStore(b.Norwick->SpotsData, 200);
    b.Pair = std::make_unique<TTrx>();
    b.Pair->TrxData(1).OpenRadio(catNoRadio);
    b.Pair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
    SetTrx(b.Pair.get());
    b.Pair->TrxData(1).SetTrxFreqRx(14050000);
    b.Pair->TrxData(1).SetTrxFreqTx(14050000);
    RunUntil([&] { return b.Pair->TrxData(1).TrxFreqRx() == 14050000; }, 5000);
    b.Vertical = MakeMap<TBandMapForm>(QSize(400, 1000));
    b.Horizontal = MakeMap<THorizontalBandMapForm>(QSize(1900, 160));
}

void BandMapVerticalPaint(benchmark::State& state)
{
    TBandMapForm& m = *GBench->Vertical;
    for (auto _ : state)
        m.PaintDataToMemory();
    state.counters["labels"] = double(m.CallsVisibleDown.size() + m.CallsVisibleUp.size());
    state.counters["height"] = m.BitMap.height();
}
BENCHMARK(BandMapVerticalPaint)->Unit(benchmark::kMillisecond);

void BandMapHorizontalPaint(benchmark::State& state)
{
    THorizontalBandMapForm& m = *GBench->Horizontal;
    for (auto _ : state)
        m.PaintDataToMemory();
    int shown = 0;
    for (const auto* list : {&m.CallsVisibleLeft, &m.CallsVisibleRight})
        for (const TCall& c : *list)
            shown += c.Visible;
    state.counters["labels"] = shown;
    state.counters["width"] = m.BitMap.width();
}
BENCHMARK(BandMapHorizontalPaint)->Unit(benchmark::kMillisecond);

// The store's monitor is held for exactly this copy.
void BandMapStoreRangeCopy(benchmark::State& state)
{
    TBandMapForm& m = *GBench->Vertical;
    const TBandMapScale sc = m.Scale();
    size_t n = 0;
    for (auto _ : state)
        n = GBench->Norwick->SpotsData.RangeSpots(sc.LowEnd(), sc.HighEnd(), 1.0, false).size();
    state.counters["spots"] = double(n);
}
BENCHMARK(BandMapStoreRangeCopy)->Unit(benchmark::kMicrosecond);

// The vertical drawing by labels in view (all in one 100 kHz view).
void BandMapVerticalLabels(benchmark::State& state)
{
    FillStore(GBench->Norwick->SpotsData, int(state.range(0)));
    TBandMapForm& m = *GBench->Vertical;
    for (auto _ : state)
        m.PaintDataToMemory();
    state.counters["labels"] = double(m.CallsVisibleDown.size() + m.CallsVisibleUp.size());
    FillStore(GBench->Norwick->SpotsData, 200);
}
BENCHMARK(BandMapVerticalLabels)->Arg(50)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// One step of a tuning radio: the radio's report, GlobalCatProc, both maps
// drawn and copied to their panels.
void BandMapFollowRadio(benchmark::State& state)
{
    TBandMapBench& b = *GBench;
    TTrxData& radio = b.Pair->TrxData(1);
    b.Pair->SetOnTrxDataChange(GlobalCatProc);
    RadioWindowSlots().BandMapCatProc[0] = [&b] { b.Vertical->GlobalCatProc(); };
    RadioWindowSlots().HorizontalBandMapCatProc[0] = [&b] { b.Horizontal->GlobalCatProc(); };
    uint64_t f = 14050000;
    for (auto _ : state) {
        f = f == 14050000 ? 14050010 : 14050000;
        radio.SetTrxFreqRx(f);
        RunUntil([&] { return radio.TrxFreqRx() == f; }, 5000);
        QCoreApplication::processEvents();  // the panels copy their images
    }
    RadioWindowSlots() = {};
    b.Pair->SetOnTrxDataChange({});
    state.counters["drawings"] = double(b.Vertical->PaintCount);
}
BENCHMARK(BandMapFollowRadio)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarksInApp<QApplication>(argc, argv, PrepareBandMapBench, [] {
        GBench->Vertical.reset();
        GBench->Horizontal.reset();
        SetTrx(nullptr);
        SetLastFreqIniFile(nullptr);
        GBench.reset();
    });
}
