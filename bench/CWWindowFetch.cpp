// The CW window's side of a fetch of the CW sender under a pasted text of
// 5,000 characters: what one character's fetch costs near the start (the
// 10th..29th) and near the end (the 4,980th..4,999th). The sent part is
// coloured by its new character only and the text is kept as it changes,
// so the two must cost the same: nothing re-colours or re-scans the sent
// part.
#include "QtBenchmarkMain.h"
#include "radio/cw/CWForm.h"
#include "radio/keying/GetCharThread.h"
#include "radio/tests/FakeBrantor.h"
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
constexpr int TextLength = 5000, Window = 20;

// One window and sender, the text pasted afresh and the sender brought to
// the first character of the measured stretch.
struct TFetchBench {
    TFakeBrantor Brantor;
    std::unique_ptr<TCWForm> Form;
    std::shared_ptr<TGetCharThread> Sender;
    void Reset(int from)
    {
        if (!Form)
            Form = std::make_unique<TCWForm>(nullptr, nullptr);
        Sender.reset();
        Form->SetTxPosition(0);
        QString text;
        for (int i = 0; text.size() < TextLength; ++i)
            text += QStringLiteral("CQ TEST DE N0CALL %1 ").arg(i % 1000);
        text.truncate(TextLength);
        Form->SetTxWindowText(text, 1);
        Sender = std::make_shared<TGetCharThread>(*Form, 1, Brantor, nullptr, 0);
        while (Form->SentPos() < from - 1)
            Sender->FetchTxChars();
    }
};

void BM_FetchAt(benchmark::State& state)
{
    const int from = int(state.range(0));
    TFetchBench bench;
    bench.Reset(from);
    int done = 0;
    for (auto _ : state) {
        if (done == Window) {
            state.PauseTiming();
            bench.Reset(from);
            done = 0;
            state.ResumeTiming();
        }
        bench.Sender->FetchTxChars();
        benchmark::DoNotOptimize(bench.Sender->CharsToSend);
        ++done;
    }
    state.counters["sent_pos"] = bench.Form->SentPos();
}
BENCHMARK(BM_FetchAt)->Arg(10)->Arg(4980)->Iterations(4000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) { return RunQtWidgetBenchmarks(argc, argv); }
