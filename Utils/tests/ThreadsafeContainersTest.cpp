/*
 * Checks string, list, array and queue containers and a runner of worker threads, through what a
 * caller can see of them. The container cases change an object step by step, so each expectation
 * builds on the state the lines above it left behind. Failures inside the containers come back as
 * recorded messages rather than exceptions, which is why the record is cleared just before the
 * calls whose reports are counted. The runner cases use gate threads that share counters and a
 * release flag with the test, and they pump the main thread's events so that the runner can move
 * on.
 */
#include "Utils/core/Queue.h"
#include "Utils/core/RunThreadsQueue.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/ThreadsafeArray.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {
// Reads the list through separate Count and GetString calls, so the copy is a consistent picture
// only while no other thread changes the list.
QStringList Lines(TThreadsafeStringList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out.append(list.GetString(i));
    return out;
}

// Adds line by line, so a size limit or sorting takes effect at each Add, not once at the end.
TThreadsafeStringList& Fill(TThreadsafeStringList& list, const QStringList& lines)
{
    for (const QString& s : lines)
        list.Add(s);
    return list;
}

const QStringList kFive{"a", "b", "c", "d", "e"};
}  // namespace

TEST(ThreadsafeString, OperationsAndChangeEvent)
{
    TThreadsafeString s;
    QStringList seen;
    s.OnChange = [&](TThreadsafeString* sender, QString& str) {
        EXPECT_EQ(sender, &s);
        seen.append(str);
    };
    // Reading from an empty string gives the null character, and the removing calls have nothing
    // to take.
    EXPECT_EQ(s.GetFirstChar(), QChar(0));
    EXPECT_EQ(s.GetFirstCharInc(), QChar(0));
    s.DeleteFirstChar();
    EXPECT_TRUE(seen.isEmpty());  // nothing removed, no change
    s.SetStr("ab");
    s.Add("cd");
    // GetFirstCharInc returns the first character and removes it, so "abcd" becomes "bcd";
    // GetFirstChar below just looks.
    EXPECT_EQ(s.GetFirstCharInc(), QChar('a'));
    EXPECT_EQ(s.GetFirstChar(), QChar('b'));
    s.DeleteFirstChar();
    EXPECT_EQ(s.LengthStr(), 2);
    EXPECT_EQ(s.GetStrAndClear(), "cd");
    EXPECT_TRUE(s.IsEmpty());
    // Five changes give five entries: SetStr, Add, GetFirstCharInc, DeleteFirstChar and
    // GetStrAndClear. The reading calls in between add none.
    EXPECT_EQ(seen, QStringList({"ab", "abcd", "bcd", "cd", ""}));

    // A failing change handler is reported after the lock is let go.
    ClearRecordedMessages();
    s.OnChange = [](TThreadsafeString*, QString&) { throw EZrException("boom"); };
    s.SetStr("x");
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Caption, "Error in TThreadsafeString");
    // The report names the call with its argument, then the exception's own text on the next line.
    EXPECT_TRUE(msgs[0].Text.endsWith("SetStr(x)\r\nboom"));
    s.OnChange = nullptr;
    // The new value stays although the handler threw: a failing handler does not undo the change.
    EXPECT_EQ(s.GetStr(), "x");
}

TEST(ThreadsafeStringList, MaxCountTrimsTheOldest)
{
    TThreadsafeStringList list(3);
    // Five lines against a limit of three push out "a" and "b".
    Fill(list, kFive);
    EXPECT_EQ(Lines(list), QStringList({"c", "d", "e"}));

    TThreadsafeStringList unlimited;
    Fill(unlimited, kFive);
    // Lowering the limit trims at once, without waiting for the next Add.
    unlimited.SetMaxCount(2);
    EXPECT_EQ(Lines(unlimited), QStringList({"d", "e"}));
    // Zero lifts the limit, so the two lines left and five more make seven.
    unlimited.SetMaxCount(0);
    Fill(unlimited, kFive);
    EXPECT_EQ(unlimited.Count(), 7);

    // Insert, AddNew and AddStrings trim; SetText and SetString do not.
    TThreadsafeStringList small(2);
    // CRLF, LF and a lone CR all end a line, and the closing break adds no empty line. All four
    // lines stay despite the limit of two.
    small.SetText("1\r\n2\n3\r4\r\n");
    EXPECT_EQ(Lines(small), QStringList({"1", "2", "3", "4"}));
    small.SetString(0, "one");
    EXPECT_EQ(small.Count(), 4);
    // Trimming comes after the insert: "one", "x", "2", "3", "4" loses its first three, so the new
    // line itself goes too.
    small.Insert(1, "x");
    EXPECT_EQ(Lines(small), QStringList({"3", "4"}));
    EXPECT_TRUE(small.AddNew("y"));
    EXPECT_FALSE(small.AddNew("Y"));  // letter case ignored
    EXPECT_EQ(Lines(small), QStringList({"4", "y"}));
    // The lines are joined on before the trim: "4", "y", "p", "q", "r" is cut to the last two.
    small.AddStrings({"p", "q", "r"}, false);
    EXPECT_EQ(Lines(small), QStringList({"q", "r"}));
    EXPECT_EQ(small.GetText(), "q\r\nr\r\n");
}

TEST(ThreadsafeStringList, GetStringsAndTakingOut)
{
    TThreadsafeStringList list;
    Fill(list, kFive);
    QStringList out;
    // A range wholly past the end, 7 to 10 of five lines, yields the whole list instead of
    // nothing.
    list.GetStrings(out, false, 7, 10, 0);
    EXPECT_EQ(out, kFive);
    out.clear();
    // An end index of -1 means up to the last line.
    list.GetStrings(out, false, 2, -1, 0);
    EXPECT_EQ(out, QStringList({"c", "d", "e"}));
    out = QStringList{"old"};
    // The last argument caps the number of lines and keeps the end of the range: 3 out of 0 to 4
    // gives "c" to "e". What the output list held before is replaced.
    list.GetStrings(out, false, 0, 4, 3);
    EXPECT_EQ(out, QStringList({"c", "d", "e"}));
    out.clear();
    list.GetStrings(out, true, 1, 2, 0);
    EXPECT_EQ(out, QStringList({"b", "c"}));
    EXPECT_EQ(list.Count(), 0);

    Fill(list, {"a", "b", "c"});
    ClearRecordedMessages();
    // Bad indexes are quietly ignored by GetStringAndDelete, Delete and SetString; Insert further
    // down reports them.
    EXPECT_EQ(list.GetStringAndDelete(9), "");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetStringAndDelete(1), "b");
    list.Delete(9);
    list.SetString(-1, "x");
    EXPECT_EQ(Lines(list), QStringList({"a", "c"}));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(list.GetTextAndDelete(), "a\r\nc\r\n");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.ValidIndex(0));

    // An insert beyond the end is reported and changes nothing.
    list.Insert(5, "z");
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Caption, "Error in TThreadsafeStringList");
    EXPECT_TRUE(msgs[0].Text.contains("Insert(5, z)\r\n"));
    EXPECT_EQ(list.Count(), 0);
}

TEST(ThreadsafeStringList, SortedFindFilesAndSettings)
{
    TThreadsafeStringList list;
    Fill(list, {"delta", "Alpha", "charlie", "bravo"});
    EXPECT_EQ(list.IndexOf("CHARLIE"), 2);
    EXPECT_EQ(list.IndexOf("echo"), -1);
    list.SetSorted(true);
    EXPECT_TRUE(list.GetSorted());
    EXPECT_EQ(Lines(list), QStringList({"Alpha", "bravo", "charlie", "delta"}));
    int index = -1;
    EXPECT_TRUE(list.Find("BRAVO", index));
    EXPECT_EQ(index, 1);
    // A failed Find still sets the index, to the place where the line would belong: "c" goes
    // before "charlie", at 2.
    EXPECT_FALSE(list.Find("c", index));
    EXPECT_EQ(index, 2);
    // On a sorted list Add returns the place the line took, here between "Alpha" and "bravo".
    EXPECT_EQ(list.Add("Beta"), 1);
    EXPECT_EQ(list.Add("beta"), 1);  // a sorted list keeps one of equal lines
    EXPECT_EQ(list.Count(), 5);

    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    list.SaveToFile(path);
    QFile f(path);
    // Opened without text mode, so the CRLF bytes are compared exactly as they stand on disk.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Alpha\r\nBeta\r\nbravo\r\ncharlie\r\ndelta\r\n"));
    TThreadsafeStringList loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Count(), 5);
    ClearRecordedMessages();
    loaded.LoadFromFile(dir.filePath("missing.txt"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("LoadFromFile(" + dir.filePath("missing.txt") + ")"));
    // A failed load keeps the lines that were there before.
    EXPECT_EQ(loaded.Count(), 5);

    TZrIniFile ini;
    loaded.WriteToINIFile(&ini, "S", "L");
    // The count is stored under the key itself and each line under the key plus its index, so L4
    // is the fifth line.
    EXPECT_EQ(ini.ReadString("S", "L", ""), "5");
    EXPECT_EQ(ini.ReadString("S", "L4", ""), "delta");
    TThreadsafeStringList fromIni(2);
    fromIni.Add("first");
    fromIni.ReadFromINIFile(&ini, "S", "L");
    EXPECT_EQ(fromIni.Count(), 6);  // appended, not trimmed
    EXPECT_EQ(fromIni.GetString(0), "first");
}

TEST(ThreadsafeStringList, ReportFromAWorkerNeverWaitsWithTheLockHeld)
{
    // The worker's report waits for the main thread, which meanwhile uses the
    // same list: that works only when the report is made outside the lock.
    TThreadsafeStringList list;
    // Sorting is switched on to make the Insert in the worker fail and so produce a report.
    list.SetSorted(true);
    ClearRecordedMessages();
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        list.Insert(0, "x");  // not allowed on a sorted list
        done = true;
    }));
    worker->start();
    // Pumping events lets the report reach the main thread. Were the lock held during that wait,
    // Count would block here, the report could not be delivered, and both threads would hang.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        list.Count();
        return done.load();
    }));
    // The flag is set just before the thread function returns, so the thread may still be running;
    // destroying a running QThread aborts the program.
    worker->wait();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].OnMainThread);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("Insert(0, x)"));
}

namespace {
// Counts living objects to show who freed what. A copy would not raise Alive but its destructor
// would lower it, so handle these through pointers.
struct TCounted {
    static inline std::atomic<int> Alive{0};
    explicit TCounted(int v) : Value(v) { ++Alive; }
    ~TCounted() { --Alive; }
    int Value;
};
}  // namespace

TEST(Queue, DropsItsOldestAndFreesWhatItOwns)
{
    {
        TQueue<TCounted*> queue(10, ctCreate);
        EXPECT_EQ(queue.Get(), nullptr);
        // The eleventh item pushes out number 0 and the queue deletes it, which leaves ten alive
        // with 1 as the oldest.
        for (int i = 0; i < 11; ++i)
            queue.Add(new TCounted(i));
        EXPECT_EQ(queue.Count(), 10);
        EXPECT_EQ(TCounted::Alive, 10);
        // Get passes ownership to the caller, so the queue must not free this item again; the
        // remaining nine are still the queue's.
        std::unique_ptr<TCounted> first(queue.Get());
        EXPECT_EQ(first->Value, 1);
        EXPECT_EQ(queue.Count(), 9);
    }
    EXPECT_EQ(TCounted::Alive, 0);  // the rest freed with the queue, the taken one by its taker

    // A limit of 0 means no limit. The blocks come from malloc, so the queue is told so by
    // ctGetMem instead of ctCreate.
    TQueue<void*> blocks(0, ctGetMem);
    for (int i = 0; i < 20; ++i)
        blocks.Add(std::malloc(16));
    EXPECT_EQ(blocks.Count(), 20);
    blocks.Clear();
    EXPECT_EQ(blocks.Count(), 0);
}

namespace {
struct TPoint {
    QString Name;
    int Value = 0;
};
QStringList Names(TThreadsafeArray<TPoint>& a)
{
    QStringList out;
    a.ForDo([&](TPoint& p) { out.append(p.Name); });
    return out;
}
}  // namespace

TEST(ThreadsafeArray, BoundedOperations)
{
    TThreadsafeArray<TPoint> a(2);
    a.Add({"a", 1});
    a.Add({"b", 2});
    a.Add({"c", 3});
    EXPECT_EQ(Names(a), QStringList({"b", "c"}));

    // The index counts from before the drop: 1 points at "c", and once "b" is gone the new item
    // lands at 0.
    a.Insert(1, {"x", 9});  // full: "b" dropped, "x" in front of "c"
    EXPECT_EQ(Names(a), QStringList({"x", "c"}));
    a.Insert(0, {"y", 8});  // full: "x" dropped, "y" at the front
    EXPECT_EQ(Names(a), QStringList({"y", "c"}));
    EXPECT_EQ(a.GetValueAndDelete(0).Name, "y");
    // The callback works like a comparison: 0 means a match, anything else goes on to the next
    // item.
    EXPECT_EQ(a.Find([](const TPoint& p) { return p.Name == "c" ? 0 : 1; }), 0);
    EXPECT_EQ(a.Find([](const TPoint&) { return 1; }), -1);

    ClearRecordedMessages();
    EXPECT_EQ(a.GetValue(5).Name, "");
    a.SetValue(-1, {"z", 0});
    a.Delete(3);
    // One item is left, so index 1 equals the count and is still refused; appending is done with
    // Add.
    a.Insert(1, {"z", 0});
    const auto msgs = RecordedMessages();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].Caption, "Error in TThreadsafeArray<T>");
    EXPECT_TRUE(msgs[0].Text.contains("GetValue(5)"));
    EXPECT_TRUE(msgs[1].Text.contains("SetValue(-1, Value)"));
    EXPECT_TRUE(msgs[2].Text.contains("Delete(3)"));
    EXPECT_TRUE(msgs[3].Text.contains("Insert(1, Value)"));
    EXPECT_EQ(Names(a), QStringList({"c"}));
}

TEST(ThreadsafeArray, AddNewFindsReplacesOrAdds)
{
    TThreadsafeArray<TPoint> a(10);
    a.Add({"a", 1});
    a.Add({"b", 2});
    a.Add({"a", 3});
    // Builds a comparer whose third parameter tells AddNew whether to replace a match. The flag is
    // captured by value because the inner lambda outlives this call.
    const auto sameName = [](bool replace) {
        return [replace](const TPoint& v, const TPoint& item, bool& r) {
            r = replace;
            return v.Name == item.Name ? 0 : 1;
        };
    };
    EXPECT_EQ(a.AddNew({"a", 7}, sameName(false)), fvFind);
    EXPECT_EQ(a.Count(), 3);
    // Replacing removes both items named "a" and puts the new one at the end: a, b, a becomes b,
    // a.
    EXPECT_EQ(a.AddNew({"a", 7}, sameName(true)), fvReplaced);
    EXPECT_EQ(Names(a), QStringList({"b", "a"}));
    EXPECT_EQ(a.GetValue(1).Value, 7);
    EXPECT_EQ(a.AddNew({"c", 1}, sameName(true)), fvNewValue);
    EXPECT_EQ(a.Count(), 3);
    a.DeleteAll({"a", 0}, [](const TPoint& v, const TPoint& item) { return v.Name == item.Name ? 0 : 1; });
    EXPECT_EQ(Names(a), QStringList({"b", "c"}));
}

namespace {
// A worker that runs until released, recording how many ran at once.
class TGateThread : public TZrThread {
public:
    // References are kept, not copies, so the test's variables must outlive the thread; the tests
    // declare them ahead of the runner for this.
    TGateThread(int id, std::vector<int>& order, std::mutex& m, std::atomic<int>& running, std::atomic<int>& peak,
                std::atomic<bool>& release)
        : FId(id), FOrder(order), FM(m), FRunning(running), FPeak(peak), FRelease(release)
    {
    }

protected:
    void Execute() override
    {
        const int now = ++FRunning;
        int p = FPeak;
        // Raises the peak without a lock. A failed exchange reloads p, so the loop ends once the
        // stored peak is at least this thread's own count.
        while (now > p && !FPeak.compare_exchange_weak(p, now)) {
        }
        {
            // The lock is let go before the wait below; otherwise the next worker could not record
            // its start while this one stands at the gate.
            std::lock_guard<std::mutex> l(FM);
            FOrder.push_back(FId);
        }
        // Either the shared flag or a request to terminate opens the gate, so a test can end a
        // worker by one way alone.
        while (!FRelease && !Terminated())
            QThread::msleep(1);
        --FRunning;
    }

private:
    int FId;
    std::vector<int>& FOrder;
    std::mutex& FM;
    std::atomic<int>& FRunning;
    std::atomic<int>& FPeak;
    std::atomic<bool>& FRelease;
};
}  // namespace

TEST(RunThreadsQueue, QueuedThreadsRunOneAtATime)
{
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> running{0}, peak{0};
    std::atomic<bool> release{true};
    int started = 0, ended = 0;
    TRunThreadsQueue runner;
    runner.OnStartNextThread = [&](TRunThreadsQueue*) { ++started; };
    runner.OnEndWorkedThread = [&](TRunThreadsQueue*) { ++ended; };
    for (int i = 1; i <= 3; ++i) {
        auto* thread = new TGateThread(i, order, m, running, peak, release);
        if (i == 3)  // one that would free itself: the runner frees it
            QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        runner.Add(thread, true);
    }
    // The end event comes once for the whole batch of three, while the start event comes for each
    // thread.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ended == 1; }));
    EXPECT_EQ(peak, 1);
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
    EXPECT_EQ(started, 3);
    EXPECT_EQ(runner.ThreadsCount(), 0);

    // Threads added without ToQueue start together on the next tick.
    release = false;
    peak = 0;
    runner.Add(new TGateThread(4, order, m, running, peak, release), false);
    runner.Add(new TGateThread(5, order, m, running, peak, release), false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return running == 2; }));
    release = true;
    EXPECT_TRUE(ProcessEventsUntil([&] { return ended == 2; }));
    EXPECT_EQ(peak, 2);
}

TEST(RunThreadsQueue, ClearTerminatesTheRunningThread)
{
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> running{0}, peak{0};
    std::atomic<bool> release{false};
    TRunThreadsQueue runner;
    auto* first = new TGateThread(1, order, m, running, peak, release);
    runner.Add(first, true);
    runner.Add(new TGateThread(2, order, m, running, peak, release), true);
    // The first thread must be running before Clear, or it would be dropped as a waiting one.
    EXPECT_TRUE(ProcessEventsUntil([&] { return running == 1; }));
    runner.Clear();
    EXPECT_EQ(runner.ThreadsCount(), 1);  // the running one stays, the waiting one is gone
    // No events are pumped here, so the runner has not yet noticed the end and the pointer is
    // still valid.
    EXPECT_TRUE(first->wait(5000));  // it ends only when asked to terminate
    EXPECT_EQ(runner.ThreadsCount(), 1);  // until the runner is used again
    EXPECT_EQ(order, std::vector<int>({1}));

    release = true;
    // Using the runner again lets it drop the ended entry and start 3. Thread 2 stays absent from
    // the order because Clear removed it.
    runner.Add(new TGateThread(3, order, m, running, peak, release), true);
    EXPECT_TRUE(ProcessEventsUntil([&] { return runner.ThreadsCount() == 0; }));
    EXPECT_EQ(order, std::vector<int>({1, 3}));
}

TEST(RunThreadsQueue, DestructionAsksRunningThreadsToEnd)
{
    // Freeing an entry frees its thread, which first asks it to terminate:
    // a worker that runs until told to stop must not hang the owner.
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> running{0}, peak{0};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    // Ends the workers after a while should the runner never ask them to.
    std::thread watchdog([&] {
        // A thousand steps of 10 ms make about ten seconds, so a runner that asks nobody to stop
        // fails the time check below instead of hanging.
        for (int i = 0; i < 1000 && !done; ++i)
            QThread::msleep(10);
        release = true;
    });
    QElapsedTimer clock;
    clock.start();
    {
        // The inner block makes the runner's destructor run before the clock is read.
        TRunThreadsQueue runner;
        runner.Add(new TGateThread(1, order, m, running, peak, release), true);
        runner.Add(new TGateThread(2, order, m, running, peak, release), false);
        EXPECT_TRUE(ProcessEventsUntil([&] { return running == 2; }));
    }
    const qint64 elapsed = clock.elapsed();
    done = true;
    watchdog.join();
    // The watchdog needs about ten seconds, so less than five shows that the workers ended by
    // request.
    EXPECT_LT(elapsed, 5000);
    EXPECT_EQ(running, 0);
}

TEST(RunThreadsQueue, ThreadsMayBeAddedFromTheStartEvent)
{
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> running{0}, peak{0};
    std::atomic<bool> release{true};
    int ended = 0;
    int next = 10;
    TRunThreadsQueue runner;
    runner.OnStartNextThread = [&](TRunThreadsQueue* sender) {
        // Each start adds one more thread until numbers 10 to 15 are used: six plus the first two
        // make eight. They may overlap, so their number is checked and not their order.
        if (next < 16)
            sender->Add(new TGateThread(next++, order, m, running, peak, release), false);
    };
    runner.OnEndWorkedThread = [&](TRunThreadsQueue*) { ++ended; };
    runner.Add(new TGateThread(1, order, m, running, peak, release), false);
    runner.Add(new TGateThread(2, order, m, running, peak, release), false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return ended == 1; }));
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(order.size(), 8u);
    EXPECT_EQ(runner.ThreadsCount(), 0);
}
