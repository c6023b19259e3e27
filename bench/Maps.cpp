// The three maps at 1,920 x 1,080 (offscreen): the base render at zoom 1
// with the night shading, the globe dragged at 800 x 800, the composed
// picture with 500 spots from the cluster (the store keeps the last 50),
// 500 selected QSOs, 30 who-spotted-me points and the prefix labels, the
// repaint and peak memory at zoom 5; and on a generated 1,000,000-QSO log
// the worked-locator map, "select all" shown on the maps and its repaint.
#include "BenchFloors.h"
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "maps/AzimuthForm.h"
#include "maps/GlobeForm.h"
#include "maps/MapForm.h"
#include "maps/MapsData.h"
#include "maps/WWLocMapForm.h"
#include "maps/WorldData.h"
#include "controls/PanelZr.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

// This size also divides nothing in the results: the counters below report totals or per-iteration
// values, so changing it shifts the load and not the formulas.
constexpr int kLogSize = 1000000;
// Owned by hand and created by MakeLog. It stays null when no log benchmark is run, and main
// deletes it after the module whose database lies in it.
QTemporaryDir* GDir = nullptr;
std::unique_ptr<TLogDataModule> GModule;
// One settings object handed by pointer to the forms opened here. Being static, it outlives each
// of them.
TZrIniFile GView;

// Reads the kernel's high-water mark of resident memory. The mark covers the whole process since
// its start and does not fall when a form is freed, so a later benchmark sees the peak of the
// earlier ones too. Without a readable /proc the result is 0.
int64_t PeakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmHWM:   20480 kB" loses its six-character key, is trimmed to "20480 kB" and
    // split at the space, which gives 20480.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The form sized so that its drawing panel is w x h.
template <class TForm>
std::unique_ptr<TForm> OpenMap(int w, int h)
{
    auto form = std::make_unique<TForm>(nullptr, &GView);
    form->resize(w, h);
    form->show();
    QCoreApplication::processEvents();
    // Menus and borders take room from the panel, so the form grows by what the panel lacks: a
    // 1920 x 1040 panel adds 40 to the form's height. The layout settles only when events are
    // processed, hence the repeat, and three tries bound it if the panel never reaches the size.
    for (int i = 0; i < 3 && form->FormPanel->size() != QSize(w, h); ++i) {
        form->resize(form->size() + QSize(w, h) - form->FormPanel->size());
        QCoreApplication::processEvents();
    }
    return form;
}

// Puts the same overlay load into the shared store on each call. The spot lists are cleared first
// because a benchmark function may run more than once in a process, and the spots would otherwise
// pile up.
void FillOverlays()
{
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    static const char* const dx[] = {"JA1XYZ", "VK2ABC", "PY1AA", "ZS6AB", "W6ABC", "UA0ABC", "VU2XX", "LU1AA", "KH6AB", "ZL1AB"};
    static const char* const spotters[] = {"DL1ABC", "G4ABC", "W1AW", "UA3ABC", "JA1ABC", "K6ABC", "OH2AB", "I2ABC"};
    store.SpotCalls.Clear();
    // The indexes run modulo 10 and modulo 8, so the call pairs repeat after 40 spots, while the
    // frequency rises by 100 with each one, from 14000000 to 14049900.
    for (int i = 0; i < 500; ++i)
        store.AddSpots(QString::fromLatin1(dx[i % 10]), QString::fromLatin1(spotters[i % 8]) + QStringLiteral("-#"),
                       uint64_t(14000000 + i * 100), 45000);
    store.WhoSpotMy.Clear();
    // Thirty points come from eight calls, so each call is added three or four times.
    for (int i = 0; i < 30; ++i)
        store.AddWhoSpotMy(QString::fromLatin1(spotters[i % 8]));
    std::vector<TShowCallToCallOnMaps::TSelectedCallsData> selected;
    // The fixed seed gives the same points in each run, so timings of different runs compare the
    // same picture.
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) {
        TShowCallToCallOnMaps::TSelectedCallsData s;
        // Each path starts at the home coordinate that Prepare sets, so Prepare has to run before
        // this.
        s.MyCoord = MyData().HomeCoordinate;
        s.DXCall.Call = QStringLiteral("K%1AB").arg(i);
        // The remainder is cast to int before the subtraction, since an unsigned value would wrap
        // below zero. Latitudes fall in -80 to 79 and longitudes in -180 to 179.
        s.DXCall.Coord = TCoordinate{double(int(rng() % 160) - 80), double(int(rng() % 360) - 180)};
        selected.push_back(s);
    }
    store.SetSelectedCalls(std::move(selected));
    store.DX = TCallMapData{QStringLiteral("JA1XYZ"), TCoordinate{35.68, 139.69}};
}

template <class TForm>
void BaseRender(benchmark::State& state)
{
    // The form is opened and shown before the loop, so only RenderBase is timed.
    auto form = OpenMap<TForm>(1920, 1080);
    form->DrawShadowMenu->setChecked(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(form->RenderBase());
    // The width becomes a double before the multiplication, so a large picture cannot overflow
    // int.
    state.counters["base_px"] = double(form->WorldBitMap.width()) * form->WorldBitMap.height();
}
void BM_BaseRenderAzimuth(benchmark::State& state) { BaseRender<TAzimuthForm>(state); }
void BM_BaseRenderFlat(benchmark::State& state) { BaseRender<TMapForm>(state); }
void BM_BaseRenderGlobe(benchmark::State& state) { BaseRender<TGlobeForm>(state); }
BENCHMARK(BM_BaseRenderAzimuth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseRenderFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseRenderGlobe)->Unit(benchmark::kMillisecond);

// One drag step: turned, rendered again with the shading, repainted.
void BM_GlobeDragFrame(benchmark::State& state)
{
    auto globe = OpenMap<TGlobeForm>(800, 800);
    globe->DrawShadowMenu->setChecked(true);
    for (auto _ : state) {
        // Each pass moves the globe on by the same step, so the frames do not repeat one fixed
        // position.
        globe->DragBy(-4, 0);
        benchmark::DoNotOptimize(globe->DrawMap(false));
    }
    state.SetItemsProcessed(state.iterations());  // frames per second
}
BENCHMARK(BM_GlobeDragFrame)->Unit(benchmark::kMillisecond);

// Times the composed picture alone: overlays, form, zoom and base picture are all prepared before
// the loop. The overlays must be in the store before the map is drawn.
template <class TForm>
void Compose(benchmark::State& state, double zoom)
{
    FillOverlays();
    // Taken before the form exists, so the growth counter includes the form and its pictures. If
    // an earlier benchmark already reached a higher peak, the growth reads 0 though memory was
    // used.
    const int64_t before = PeakResidentKb();
    auto form = OpenMap<TForm>(1920, 1080);
    form->DrawShadowMenu->setChecked(true);
    form->ShowCallsMenu->setChecked(true);
    form->ShowAzimuthMenu->setChecked(true);
    form->SetZoom(zoom);
    form->RenderBase();
    for (auto _ : state)
        benchmark::DoNotOptimize(form->DrawMap(true));
    // Read back from the form, so the report shows the zoom it really holds and not the one asked
    // for.
    state.counters["zoom"] = form->FZoom;
    state.counters["peak_MB"] = double(PeakResidentKb()) / 1024;
    state.counters["peak_growth_MB"] = double(PeakResidentKb() - before) / 1024;
}
void BM_DrawMapAzimuth(benchmark::State& state) { Compose<TAzimuthForm>(state, 1); }
void BM_DrawMapFlat(benchmark::State& state) { Compose<TMapForm>(state, 1); }
void BM_DrawMapGlobe(benchmark::State& state) { Compose<TGlobeForm>(state, 1); }
void BM_DrawMapAzimuthZoom5(benchmark::State& state) { Compose<TAzimuthForm>(state, 5); }
void BM_DrawMapFlatZoom5(benchmark::State& state) { Compose<TMapForm>(state, 5); }
void BM_DrawMapGlobeZoom3(benchmark::State& state) { Compose<TGlobeForm>(state, 3); }
BENCHMARK(BM_DrawMapAzimuth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapGlobe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapAzimuthZoom5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapFlatZoom5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapGlobeZoom3)->Unit(benchmark::kMillisecond);

// The generated log of a million QSOs (GeneratedLog.h), a tenth with the
// QSO's own locator, all selected.
void MakeLog()
{
    if (GModule)
        return;
    GDir = new QTemporaryDir;
    // The folder is set before the module is created. The lambda reads GDir at each call, so it
    // may be used only while GDir lives.
    StationHooks().DataFolder = [] { return GDir->path() + u'/'; };
    InitLogFieldTable();
    QDir().mkpath(GDir->path() + QStringLiteral("/Log"));
    const QString path = GDir->path() + QStringLiteral("/Log/Big.kvr2");
    QString error;
    CreateAccessDatabase(path, error);
    GModule = std::make_unique<TLogDataModule>();
    GModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GModule->LogBase.OpenDataBase(path);
    GModule->CreateTable(QStringLiteral("Big"));
    bool fromMasterScp = false;
    TZrConnection& c = GModule->LogConnection();
    InsertGeneratedLog(c, QStringLiteral("Big"), LoadBenchCalls(&fromMasterScp), kLogSize);
    // Keys 10, 20, 30 and so on get the locator, the other nine tenths an empty one.
    c.Execute(QStringLiteral("UPDATE Big SET SelectField = True, MyLocator = CASE WHEN KeyField % 10 = 0 THEN 'JO62' ELSE '' END"));
    GModule->SetLogName(QStringLiteral("Big"));
    // Only a plain pointer is handed over; GModule remains the owner, so main withdraws the
    // pointer before freeing the module.
    SetLogModule(GModule.get());
}

void BM_WWLocMapOnMillionLog(benchmark::State& state)
{
    MakeLog();
    TZrIniFile mainIni;
    TWWLocMapForm form(nullptr, &mainIni, &GView);
    form.resize(1920, 1080);
    form.show();
    // Holds the time of all iterations together, not of one.
    const double seconds = BenchSeconds([&] {
        for (auto _ : state)
            form.Recompute();
    });
    state.counters["worked_fields"] = double(form.Worked.size());
    // The floor: the distinct fields of the log's locators in one pass of
    // SQLite over the locator index.
    double floor = 0;
    // The floor is repeated as often as the benchmark ran, so both totals cover equal counts and
    // their ratio needs no division. A floor of 0.3 s against 0.6 s gives 0.5, and a value near 1
    // means little is spent beyond the floor.
    for (int64_t r = 0; r < state.iterations(); ++r)
        floor += BenchSeconds([&] {
            BenchStepAll(GModule->LogConnection().Handle(),
                         QStringLiteral("SELECT DISTINCT upper(substr(WWLoc, 1, 2)) FROM Big WHERE length(WWLoc) >= 4"));
        });
    // Seconds per iteration turned into milliseconds: 0.6 s over 3 iterations gives 200.
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
}
// A fixed count keeps the library from searching for an iteration number on such a slow operation.
BENCHMARK(BM_WWLocMapOnMillionLog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SelectAllShownOnMaps(benchmark::State& state)
{
    MakeLog();
    auto map = OpenMap<TMapForm>(1920, 1080);
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            // The selection is read from the log again in each pass, so the time covers the whole
            // step from database to finished picture.
            ShowCallToCallOnMaps().AddSelectedCalls();
            map->RenderBase();
            benchmark::DoNotOptimize(map->DrawMap(false));
        }
    });
    // The floor: the log's scan alone, the same statement's rows stepped
    // and their columns read.
    double floor = 0;
    for (int64_t r = 0; r < state.iterations(); ++r)
        floor += BenchSeconds([&] {
            BenchStepAll(GModule->LogConnection().Handle(),
                         QStringLiteral("SELECT Call, Country, WWLoc, MyLocator FROM Big WHERE SelectField = -1"), true);
        });
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
    state.counters["selected"] = double(ShowCallToCallOnMaps().SelectedCalls.size());
    state.counters["paths"] = double(ShowCallToCallOnMaps().SelectedPaths().size());
}
BENCHMARK(BM_SelectAllShownOnMaps)->Unit(benchmark::kMillisecond)->Iterations(3);

template <class TForm>
void SelectAllRepaint(benchmark::State& state)
{
    MakeLog();
    // Selection, base picture and a first repaint are done before timing, so work done only once
    // stays out of the repaint figure.
    ShowCallToCallOnMaps().AddSelectedCalls();
    auto form = OpenMap<TForm>(1920, 1080);
    form->RenderBase();
    form->DrawMap(false);
    const double seconds = BenchSeconds([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(form->DrawMap(false));
    });
    // The floor: one copy of the base picture into a picture of its size,
    // the least a repaint draws.
    QImage target(form->WorldBitMap.size(), form->WorldBitMap.format());
    const double floor = BenchSeconds([&] {
        for (int64_t r = 0; r < state.iterations(); ++r) {
            QPainter painter(&target);
            painter.drawImage(0, 0, form->WorldBitMap);
        }
    });
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
}
void BM_SelectAllRepaintAzimuth(benchmark::State& state) { SelectAllRepaint<TAzimuthForm>(state); }
void BM_SelectAllRepaintFlat(benchmark::State& state) { SelectAllRepaint<TMapForm>(state); }
void BM_SelectAllRepaintGlobe(benchmark::State& state) { SelectAllRepaint<TGlobeForm>(state); }
BENCHMARK(BM_SelectAllRepaintAzimuth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllRepaintFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllRepaintGlobe)->Unit(benchmark::kMillisecond);

void Prepare()
{
    // The program folder must be known before the world data is loaded. Without that data there is
    // no map to measure, so qFatal ends the run.
    SetMapsProgramFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/"));
    if (!LoadWorldData())
        qFatal("World.dat not found beside the benchmark");
    QTemporaryDir* cty = new QTemporaryDir;
    InstallDefaultCountryFiles(cty->path());
    LoadCountryFiles(cty->path());
    MyData().HomeCoordinate = TCoordinate{52.52, 13.40};
}

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, Prepare, [] {
        // The order matters: the shared pointer is withdrawn, then the module is freed, and only
        // then is the folder with its database removed. If MakeLog never ran, both globals are
        // null and these steps do nothing.
        SetLogModule(nullptr);
        GModule.reset();
        delete GDir;
    });
}
