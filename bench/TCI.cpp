// The TCI back end's parsing (pure, and from WebSocket frames as the client
// thread meets them), one frequency-window repaint, and one tuning step
// with the window open (announcement, radio update, window refresh and
// repaint): 100 of those a second is the tuning burst's share of a core.
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/WebSocketClient.h"
#include "Utils/settings/ZrIniFile.h"
#include "radio/window/FreqForm.h"
#include "radio/window/LedLabel.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Times message parsing, a repaint and a whole tuning step on one thread. The two parsing
// benchmarks share a made-up message list; one hands the strings straight to ParseTciMessage, the
// other first unpacks them from a single byte buffer of WebSocket frames. The two window
// benchmarks build TBenchFreqWindow before their loops, so opening the radio and showing the form
// stay out of the timing. In the tuning step a parsed frequency goes through a snapshot into the
// radio, and GlobalCatProc then refreshes the form before its label is drawn.
QStringList tciAnnouncements(int count)
{
    QStringList list;
    // With a count of 1000 each of the four forms comes up 250 times. The frequencies move with i:
    // i = 4 gives vfo 14000040, i = 5 gives dds 14000005.
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0: list << QStringLiteral("vfo:0,0,%1;").arg(14000000 + i * 10); break;
        case 1: list << QStringLiteral("dds:0,%1;").arg(14000000 + i); break;
        case 2: list << QStringLiteral("modulation:0,usb;"); break;
        default: list << QStringLiteral("vfo:1,0,%1;").arg(7000000 + i); break;  // another receiver
        }
    }
    return list;
}

void BM_TciParse(benchmark::State& state)
{
    const QStringList messages = tciAnnouncements(1000);
    TTCIData data;
    for (auto _ : state) {
        for (const QString& m : messages)
            benchmark::DoNotOptimize(ParseTciMessage(m, QStringLiteral("0"), data));
    }
    state.SetItemsProcessed(state.iterations() * messages.size());
}
BENCHMARK(BM_TciParse);

// Server frames (unmasked text) decoded, then parsed: the client thread's work.
void BM_TciFramesAndParse(benchmark::State& state)
{
    const QStringList messages = tciAnnouncements(1000);
    QByteArray wire;
    for (const QString& m : messages)
        wire += TWebSocketFrame::Create(1, m.toUtf8(), QByteArray(), false, true).ToBuffer();
    TTCIData data;
    for (auto _ : state) {
        qsizetype pos = 0;
        int n = 0;
        while (pos < wire.size()) {
            TWebSocketFrame frame;
            const qsizetype used = frame.LoadFromBufferAt(wire, pos);
            // A return of 0 leaves pos where it is, so without this exit the loop would never end.
            if (used == 0)
                break;
            pos += used;
            benchmark::DoNotOptimize(ParseTciMessage(QString::fromUtf8(frame.PayloadData), QStringLiteral("0"), data));
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * messages.size());
}
BENCHMARK(BM_TciFramesAndParse);

struct TBenchFreqWindow {
    TBenchFreqWindow()
    {
        SetTrx(&Pair);
        Pair.Active().OpenRadio(catNoRadio);
        Form = std::make_unique<TFreqForm>(nullptr, nullptr);
        Form->resize(420, 140);
        Form->show();
        QApplication::processEvents();
    }
    ~TBenchFreqWindow()
    {
        // The form goes while the pair is still registered and alive; SetTrx(nullptr) then drops
        // the global pointer before Pair itself is destroyed.
        Form.reset();
        SetTrx(nullptr);
    }
    TTrx Pair;
    std::unique_ptr<TFreqForm> Form;
};

void BM_FreqWindowRepaint(benchmark::State& state)
{
    TBenchFreqWindow w;
    QImage image(w.Form->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter lives for one pass only, since an image can have just one active painter at
        // a time.
        QPainter painter(&image);
        w.Form->render(&painter);
    }
}
BENCHMARK(BM_FreqWindowRepaint)->Unit(benchmark::kMicrosecond);

void BM_TuningStepWithWindowOpen(benchmark::State& state)
{
    TBenchFreqWindow w;
    TTrxData& radio = w.Pair.Active();
    w.Form->GlobalCatProc();
    QImage image(w.Form->RXFreqLabel->size(), QImage::Format_ARGB32_Premultiplied);
    TTCIData data;
    uint64_t hz = 14000000;
    for (auto _ : state) {
        // Each pass announces a new frequency, the first being 14000010, so the radio never gets
        // the same value twice running.
        hz += 10;
        ParseTciMessage(QStringLiteral("vfo:0,0,%1;").arg(hz), QStringLiteral("0"), data);
        TRadioSnapshot s;
        s.Freq = s.FreqA = s.FreqB = data.Vfo1;
        s.ModeTrx = pmSSB_U;
        radio.LogDataChange(s, false);
        w.Form->GlobalCatProc();
        QPainter painter(&image);
        w.Form->RXFreqLabel->render(&painter);
    }
}
BENCHMARK(BM_TuningStepWithWindowOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // This has to come before QApplication is constructed, because the platform plugin is chosen
    // there. It also replaces a value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
