// Brantor's keying commands and the text map they key, as the keying
// server reads them: the input is lines, each a command of Kavro3 or, after
// "M:", a text of the map. Every line goes to Brantor's command handler
// (no port is handed over, so nothing keys), and the sequence of marks and
// spaces is made for the map's texts at the timing of the last STARTCW or
// SETSPEED that was read.
// Oracle: the keying time is bounded by the text: every character is at
// most its elements at the slowest speed a command or code may set (10
// characters a minute), each a dash of 10 dots and a gap of 20, then a
// letter gap of 20 dots (a word space 20 * 7/3); no step is negative; the
// end comes exactly when 0x14 is fed.
#include "fuzz/support/FuzzSupport.h"
#include "brantor/BrantorCore.h"
#include "brantor/MorseSequencer.h"
#include "cwkey/CWServerCommands.h"
#include "cwkey/MorseCode.h"
#include "cwkey/ParallelPort.h"

namespace {

TBrantorCore& Core()
{
    static TBrantorCore* core = [] {
        TBrantorEnvironment env;
        env.TakeMap = [](QString& text) {
            text.clear();
            return true;
        };
        env.WriteMap = [](const QString&) { return true; };
        env.OwnsDescriptor = [](int) { return false; };
        env.OpenParallel = [](const QString&, QString& error) {
            error = QStringLiteral("no parallel port here");
            return std::unique_ptr<TParallelPortIO>();
        };
        env.Report = [](const QString&) {};
        return new TBrantorCore(std::move(env));
    }();
    return *core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    TBrantorCore& core = Core();
    TMorseSequencer sequencer;
    constexpr int64_t slowestDotNs = 6000000000LL / MinKeySpeed;
    int64_t boundNs = 0, keyedNs = 0;
    int endsFed = 0, ends = 0;
    for (const QString& line : QString::fromUtf8(FuzzBytes(data, size)).split(u'\n')) {
        core.HandleCommand(line);
        const TCWServerCommand c = ParseCWServerCommand(line);
        if (c.Kind == TCWServerCommand::StartCW || c.Kind == TCWServerCommand::SetSpeed) {
            FUZZ_CHECK(c.Timing.Speed >= MinKeySpeed && c.Timing.Speed <= MaxKeySpeed);
            FUZZ_CHECK(c.Timing.Dash >= 0 && c.Timing.Dash <= 1000 && c.Timing.DashDot >= 0 && c.Timing.DashDot <= 2000 &&
                       c.Timing.Letter >= 0 && c.Timing.Letter <= 2000);
            sequencer.SetTiming(c.Timing);
        }
        if (!line.startsWith(QLatin1String("M:")))
            continue;
        const QString text = line.mid(2);
        qsizetype stepBound = 1;  // a step for each element or space, and the end
        if (!sequencer.EndFed())
            for (QChar ch : text) {
                if (ch.unicode() == 0x14) {
                    ++endsFed;
                    break;
                }
                const qsizetype elements = ch == u' ' ? 0 : MorseElements(ch).size();
                boundNs += ch == u' ' ? 47 * slowestDotNs : (elements * 30 + 20) * slowestDotNs;
                stepBound += std::max<qsizetype>(elements, 1);
            }
        sequencer.Feed(text);
        for (qsizetype steps = 0;; ++steps) {
            FUZZ_CHECK(steps <= stepBound);
            const TMorseSequencer::TStep step = sequencer.Next();
            if (step.Kind == TMorseSequencer::TStep::None)
                break;
            if (step.Kind == TMorseSequencer::TStep::End) {
                ++ends;
                break;
            }
            FUZZ_CHECK(step.MarkNs >= 0 && step.SpaceNs >= 0);
            keyedNs += step.MarkNs + step.SpaceNs;
            FUZZ_CHECK_MSG(keyedNs <= boundNs, QStringLiteral("keyed %1 ms, the text warrants %2 ms").arg(keyedNs / 1000000).arg(boundNs / 1000000));
        }
        if (sequencer.EndFed())
            break;
    }
    FUZZ_CHECK(ends == std::min(endsFed, 1));
    core.ReleaseAll();
    return 0;
}
