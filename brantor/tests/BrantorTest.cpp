// Brantor's keying: the sequence of marks and spaces, the keying thread on
// a line that records its edges, and the core's commands and map protocol
// with fake ports and a fake map.
#include "Utils/tests/support/TestSupport.h"
#include "brantor/BrantorCore.h"
#include "brantor/Keyer.h"
#include "brantor/MorseSequencer.h"
#include "cwkey/ParallelPort.h"
#include <QStringList>
#include <atomic>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {
using namespace std::chrono;

// Every switch of the line with its time.
class TRecordingLine : public TKeyLine {
public:
    bool Key(bool down, QString& error) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        Edges.push_back({steady_clock::now(), down});
        if (Fail)
            error = "line refused";
        FChanged.notify_all();
        return !Fail;
    }
    struct TEdge {
        steady_clock::time_point At;
        bool Down;
    };
    std::vector<TEdge> Snapshot()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return Edges;
    }
    bool WaitForEdges(size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(FLock);
        return FChanged.wait_for(lock, milliseconds(ms), [&] { return Edges.size() >= count; });
    }
    bool IsDown()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return !Edges.empty() && Edges.back().Down;
    }
    bool Fail = false;

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TEdge> Edges;
};

// The ideal key-down and key-up times (ns from the first key-down) of a
// text written as elements: '.', '-', ' ' between letters, '/' between words.
std::vector<int64_t> IdealEdges(const char* elements, const TKeyTiming& t)
{
    const double dot = 6e9 / t.Speed;
    std::vector<int64_t> edges;
    double at = 0;
    for (const char* p = elements; *p; ++p) {
        if (*p == ' ') {
            at += dot * t.Letter / 100 - dot * t.DashDot / 100;
        } else if (*p == '/') {
            at += dot * t.Letter * 7 / 300 - dot * t.DashDot / 100;
        } else {
            edges.push_back(int64_t(at));
            at += *p == '-' ? dot * t.Dash / 100 : dot;
            edges.push_back(int64_t(at));
            at += dot * t.DashDot / 100;
        }
    }
    return edges;
}

TEST(BrantorSequencer, DurationsOfATiming)
{
    const TElementDurations d = ElementDurations({120, 300, 100, 300});
    EXPECT_EQ(d.Dot, 50000000);
    EXPECT_EQ(d.Dash, 150000000);
    EXPECT_EQ(d.ElementGap, 50000000);
    EXPECT_EQ(d.LetterGap, 150000000);
    EXPECT_EQ(d.WordGap, 350000000);
    // "PARIS " is 50 dots at the usual timing.
    TMorseSequencer s;
    s.SetTiming({120, 300, 100, 300});
    s.Feed("PARIS ");
    int64_t total = 0;
    for (TMorseSequencer::TStep step = s.Next(); step.Kind == TMorseSequencer::TStep::Key; step = s.Next())
        total += step.MarkNs + step.SpaceNs;
    EXPECT_EQ(total, 50 * d.Dot);
}

TEST(BrantorSequencer, SpeedCodesEndAndSkippedCharacters)
{
    TMorseSequencer s;
    s.SetTiming({100, 300, 100, 300});
    // Each "E" is one dot: its length shows the speed in force.
    s.Feed(QString("E<E>>E") + QChar(0x15) + "150E" + QChar(0x15) + "05E~E" + QChar(0x14) + "E");
    std::vector<int64_t> marks;
    TMorseSequencer::TStep step;
    while ((step = s.Next()).Kind == TMorseSequencer::TStep::Key)
        marks.push_back(step.MarkNs);
    EXPECT_EQ(step.Kind, TMorseSequencer::TStep::End);
    // 0x15 "05" followed by "E" reads "05E": a code cut short, E keyed at 150.
    EXPECT_EQ(marks, (std::vector<int64_t>{60000000, 50000000, 75000000, 40000000, 40000000, 40000000}));
    EXPECT_FALSE(s.WantsText());
    EXPECT_EQ(s.Next().Kind, TMorseSequencer::TStep::None);  // nothing after the end
}

TEST(BrantorSequencer, CyrillicLettersByTheLatinTable)
{
    // Ч is "OE" as one sign, Ъ keys nothing, lower case as upper.
    TMorseSequencer s;
    s.Feed(QString::fromUtf8("чЪа"));
    QString keyed;
    TMorseSequencer::TStep step;
    const TElementDurations d = ElementDurations(s.Timing());
    while ((step = s.Next()).Kind == TMorseSequencer::TStep::Key) {
        keyed += step.MarkNs == d.Dot ? u'.' : u'-';
        if (step.SpaceNs == d.LetterGap)
            keyed += u' ';
    }
    EXPECT_EQ(keyed, "---. .- ");
}

struct TKeyerCase {
    const char* Name;
    TKeyTiming Timing;
};

// Every edge is keyed at its deadline, never before it; how late the
// system wakes the thread is the benchmark's measure (bench/Keying.cpp).
TEST(BrantorKeyer, ParisEdgesAtTheIdealDeadlines)
{
    const TKeyerCase cases[] = {
        {"300 cpm", {300, 300, 100, 300}},
        {"600 cpm", {600, 300, 100, 300}},
        {"240 cpm, long dash and letter space", {240, 350, 120, 400}},
    };
    const char* paris = ".--. .- .-. .. .../.--. .- .-. .. ...";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto line = std::make_shared<TRecordingLine>();
        TKeyer keyer;
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        std::vector<steady_clock::time_point> due;
        keyer.OnEdge = [&](bool, steady_clock::time_point at) { due.push_back(at); };
        keyer.OnFinished = [&](uint64_t) {
            std::lock_guard<std::mutex> lock(m);
            finished = true;
            cv.notify_all();
        };
        keyer.Start(line, c.Timing, 0);
        keyer.Feed(QString("PARIS PARIS") + QChar(0x14));
        {
            std::unique_lock<std::mutex> lock(m);
            ASSERT_TRUE(cv.wait_for(lock, seconds(10), [&] { return finished; }));
        }
        const std::vector<TRecordingLine::TEdge> edges = line->Snapshot();
        const std::vector<int64_t> ideal = IdealEdges(paris, c.Timing);
        ASSERT_EQ(edges.size(), ideal.size());
        ASSERT_EQ(due.size(), ideal.size());
        int spaces = 0, exactSpaces = 0;
        // Every mark lasts its ideal time; a space is never shorter (a
        // wake-up the loaded machine gave late moves the rest of the
        // schedule on rather than cutting an element short); no edge comes
        // before its deadline.
        for (size_t i = 0; i < edges.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(edges[i].Down, i % 2 == 0);
            EXPECT_GE(edges[i].At, due[i]);
            if (i == 0)
                continue;
            const int64_t step = duration_cast<nanoseconds>(due[i] - due[i - 1]).count();
            const int64_t idealStep = ideal[i] - ideal[i - 1];
            if (i % 2 == 1) {
                EXPECT_LT(std::abs(step - idealStep), 1000000) << "mark " << step << " ideal " << idealStep;
            } else {
                EXPECT_GT(step, idealStep - 1000000) << "space " << step << " ideal " << idealStep;
                spaces += 1;
                exactSpaces += std::abs(step - idealStep) < 1000000 ? 1 : 0;
            }
        }
        // A stall moves one space on; the lengths themselves are the
        // sequencer's (its own test).
        EXPECT_GE(exactSpaces, spaces - 2);
    }
}

TEST(BrantorKeyer, StopAndTuneKeyUpAtOnce)
{
    auto line = std::make_shared<TRecordingLine>();
    TKeyer keyer;
    keyer.Start(line, {60, 300, 100, 300}, 0);
    keyer.Feed("T");  // a 300 ms dash
    ASSERT_TRUE(line->WaitForEdges(1, 2000));
    const auto stopped = steady_clock::now();
    keyer.Stop();
    ASSERT_TRUE(line->WaitForEdges(2, 2000));
    EXPECT_LT(line->Snapshot()[1].At - stopped, milliseconds(50));
    EXPECT_FALSE(keyer.Transmitting());

    keyer.Tune(line, true);
    ASSERT_TRUE(line->WaitForEdges(3, 2000));
    EXPECT_TRUE(line->IsDown());
    keyer.Tune(line, false);
    ASSERT_TRUE(line->WaitForEdges(4, 2000));
    EXPECT_FALSE(line->IsDown());
}

// A fake map and fake ports around the core.
struct TCoreFixture {
    QString Map;
    QStringList Reports;
    std::vector<int> Owned{7};
    std::shared_ptr<TRecordingLine> Line = std::make_shared<TRecordingLine>();
    int LinePin = -1;
    QString OpenedDevice;
    std::mutex FinishLock;
    std::condition_variable Finished;
    std::vector<uint64_t> FinishedTransmissions;
    std::unique_ptr<TBrantorCore> Core;

    TCoreFixture()
    {
        TBrantorEnvironment env;
        env.TakeMap = [this](QString& text) {
            text = Map;
            Map.clear();
            return true;
        };
        env.WriteMap = [this](const QString& text) {
            Map = text;
            return true;
        };
        env.OwnsDescriptor = [this](int fd) { return std::find(Owned.begin(), Owned.end(), fd) != Owned.end(); };
        env.SerialLine = [this](int, int pin) {
            LinePin = pin;
            return Line;
        };
        env.Report = [this](const QString& text) { Reports << text; };
        Core = std::make_unique<TBrantorCore>(env);
        Core->OnFinishedFromKeyer = [this](uint64_t t) {
            std::lock_guard<std::mutex> lock(FinishLock);
            FinishedTransmissions.push_back(t);
            Finished.notify_all();
        };
    }
    // Polls as the program does until the map is taken or the time passes.
    bool PollUntilTaken(int ms)
    {
        const auto end = steady_clock::now() + milliseconds(ms);
        while (!Map.isEmpty() && steady_clock::now() < end) {
            Core->PollMap();
            std::this_thread::sleep_for(milliseconds(1));
        }
        return Map.isEmpty();
    }
    bool WaitFinished(int ms)
    {
        std::unique_lock<std::mutex> lock(FinishLock);
        return Finished.wait_for(lock, milliseconds(ms), [&] { return !FinishedTransmissions.empty(); });
    }
};

TEST(BrantorCore, TransmissionThroughTheMapEndsWithR)
{
    TCoreFixture f;
    f.Core->HandleCommand("SETUPCOMPORT#1#7#1");
    EXPECT_EQ(f.LinePin, 1);
    f.Core->HandleCommand("STARTCW1#06000300010003000");
    ASSERT_TRUE(f.Core->Polling());
    // One character per map write, as the sender writes them.
    for (const char* chunk : {"E", "<", "I"}) {
        f.Map = chunk;
        ASSERT_TRUE(f.PollUntilTaken(2000)) << chunk;
    }
    f.Map = QString(QChar(0x14));
    ASSERT_TRUE(f.PollUntilTaken(2000));
    ASSERT_TRUE(f.WaitFinished(3000));
    f.Core->TransmissionFinished(f.FinishedTransmissions[0]);
    EXPECT_EQ(f.Map, "(R");
    EXPECT_FALSE(f.Core->Polling());
    EXPECT_EQ(f.Line->Snapshot().size(), 1u + 6u);  // up at setup, then E and I: three marks
    f.Core->HandleCommand("STOPCW1");
    EXPECT_TRUE(f.Reports.isEmpty()) << f.Reports.join("|").toStdString();
}

// The map is polled only while the keyer has no text waiting: from the
// start of the last character waiting until the next is taken.
TEST(BrantorCore, MapPolledOnlyWhileTheKeyerWantsText)
{
    TCoreFixture f;
    std::atomic<int> wants{0};
    f.Core->OnWantsTextFromKeyer = [&] { ++wants; };
    f.Core->HandleCommand("SETUPCOMPORT#1#7#0");
    f.Core->HandleCommand("STARTCW1#00300300010003000");  // 30 cpm: an E and its gap take 0.8 s
    EXPECT_TRUE(f.Core->Polling());
    f.Map = "EE";
    ASSERT_TRUE(f.PollUntilTaken(2000));
    EXPECT_FALSE(f.Core->Polling());  // the second E waits
    const auto end = steady_clock::now() + seconds(3);
    while (wants == 0 && steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(1));
    EXPECT_EQ(wants, 1);
    EXPECT_TRUE(f.Core->Polling());
    f.Core->HandleCommand("STOPCW1");
    EXPECT_FALSE(f.Core->Polling());
}

TEST(BrantorCore, StopBeforeTheEndWritesNoR)
{
    TCoreFixture f;
    f.Core->HandleCommand("SETUPCOMPORT#1#7#0");
    f.Core->HandleCommand("STARTCW1#00600300010003000");
    f.Map = QString("T") + QChar(0x14);
    ASSERT_TRUE(f.PollUntilTaken(2000));
    ASSERT_TRUE(f.Line->WaitForEdges(2, 2000));  // the dash began
    f.Core->HandleCommand("STOPCW1");
    ASSERT_TRUE(f.Line->WaitForEdges(3, 2000));
    EXPECT_FALSE(f.Line->IsDown());
    EXPECT_FALSE(f.Core->Polling());
    f.Core->TransmissionFinished(1);  // a late end of the stopped transmission
    EXPECT_TRUE(f.Map.isEmpty());
}

TEST(BrantorCore, TuneOnAndOff)
{
    TCoreFixture f;
    f.Core->HandleCommand("SETUPCOMPORT#2#7#0");
    f.Core->HandleCommand("CW_ON2");
    ASSERT_TRUE(f.Line->WaitForEdges(2, 2000));
    EXPECT_TRUE(f.Line->IsDown());
    f.Core->HandleCommand("CW_OFF2");
    ASSERT_TRUE(f.Line->WaitForEdges(3, 2000));
    EXPECT_FALSE(f.Line->IsDown());
}

TEST(BrantorCore, RefusalsAreReported)
{
    TCoreFixture f;
    f.Core->HandleCommand("SETUPCOMPORT#1#9#0");  // never handed over
    f.Core->HandleCommand("SETUPOMNIRIG#1#1#0");
    f.Core->HandleCommand("SETUPLPT#1#LPT7#17");
    f.Core->HandleCommand("STARTCW3#01000300010003000");
    f.Core->HandleCommand("NOSUCH");
    ASSERT_EQ(f.Reports.size(), 5);
    EXPECT_EQ(f.Reports[0], "Radio 1: CW port refused: descriptor 9 was not handed over");
    EXPECT_TRUE(f.Reports[1].contains("OmniRig"));
    EXPECT_TRUE(f.Reports[2].contains("LPT7"));
    EXPECT_EQ(f.Reports[3], "Command not understood: STARTCW3#01000300010003000");
    EXPECT_TRUE(f.Line->Snapshot().empty());  // no port was keyed

    // A transmission without a port runs its course, keying nothing, once told.
    f.Core->HandleCommand("STARTCW1#06000300010003000");
    f.Map = QString("E") + QChar(0x14);
    ASSERT_TRUE(f.PollUntilTaken(2000));
    ASSERT_TRUE(f.WaitFinished(3000));
    EXPECT_EQ(f.Reports.last(), "Radio 1: no CW port is set up: the text is not keyed");
}

TEST(BrantorCore, LineFailureReportedOnce)
{
    TCoreFixture f;
    f.Line->Fail = true;
    f.Core->HandleCommand("SETUPCOMPORT#1#7#0");
    f.Core->HandleCommand("STARTCW1#06000300010003000");
    f.Map = QString("EEE") + QChar(0x14);
    ASSERT_TRUE(f.PollUntilTaken(2000));
    ASSERT_TRUE(f.WaitFinished(3000));
    EXPECT_EQ(f.Reports, QStringList({"CW line: line refused"}));
}

TEST(BrantorCore, DescriptorClosingLetsThePortGo)
{
    TCoreFixture f;
    f.Core->HandleCommand("SETUPCOMPORT#1#7#0");
    f.Core->HandleCommand("CW_ON1");
    ASSERT_TRUE(f.Line->WaitForEdges(2, 2000));
    f.Core->DescriptorClosing(7);
    EXPECT_FALSE(f.Line->IsDown());
    const size_t edges = f.Line->Snapshot().size();
    f.Core->HandleCommand("CW_ON1");  // no port any more
    EXPECT_EQ(f.Line->Snapshot().size(), edges);
    // A setup of the closed descriptor that was still on its way is stale,
    // not refused; a number never handed over still is.
    f.Owned.erase(std::find(f.Owned.begin(), f.Owned.end(), 7));
    f.Core->HandleCommand("SETUPCOMPORT#1#7#0");
    EXPECT_TRUE(f.Reports.isEmpty()) << f.Reports.join('|').toStdString();
    f.Core->HandleCommand("SETUPCOMPORT#1#8#0");
    EXPECT_EQ(f.Reports, QStringList({"Radio 1: CW port refused: descriptor 8 was not handed over"}));
}

// A parallel port's registers, recording claims.
class TFakeParallel : public TParallelPortIO {
public:
    explicit TFakeParallel(std::atomic<uint8_t>* control) : FControl(control) {}
    bool SetPin(int pin, bool on, QString&) override
    {
        const TLptPinBit bit = LptPinBit(pin);
        if (bit.Valid && bit.Control)
            *FControl = LptRegisterWithPin(*FControl, bit, on);
        return true;
    }

private:
    std::atomic<uint8_t>* FControl;
};

TEST(BrantorCore, ParallelPortPinSeventeen)
{
    TCoreFixture f;
    std::atomic<uint8_t> control{0x04};  // pin 16 (Kavro3's PTT) on
    QString device;
    TBrantorEnvironment env;
    env.OpenParallel = [&](const QString& d, QString& error) -> std::unique_ptr<TParallelPortIO> {
        device = d;
        if (d.endsWith("0")) {
            error = d + ": No such file or directory";
            return nullptr;
        }
        return std::make_unique<TFakeParallel>(&control);
    };
    env.Report = [&](const QString& t) { f.Reports << t; };
    TBrantorCore core(env);
    core.HandleCommand("SETUPLPT#1#LPT1#17");
    EXPECT_EQ(device, "/dev/parport0");
    core.HandleCommand("SETUPLPT#1#LPT2#17");
    EXPECT_EQ(device, "/dev/parport1");
    EXPECT_EQ(control, 0x0C);  // pin 17 off is a 1 in control bit 3
    core.HandleCommand("CW_ON1");
    ASSERT_TRUE(ProcessEventsUntil([&] { return control == 0x04; }, 2000));  // on writes 0, PTT kept
    core.HandleCommand("CW_OFF1");
    ASSERT_TRUE(ProcessEventsUntil([&] { return control == 0x0C; }, 2000));
    EXPECT_EQ(f.Reports, QStringList({"Radio 1: CW port LPT1: /dev/parport0: No such file or directory"}));
}

}  // namespace
