// The spot store: merge rules in both forms, the lifetime of "new", the full
// store, the searches, deletes, and a writer thread beside readers.
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStore.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace {

// Feeds hand-made spots to the spot store through Append and reads the outcome back as short texts
// in list order, as indexes or as single search results. The stores share the fixture's settings
// and a clock that stands still until a test moves it, so a spot's age follows from the minutes it
// was given. Append's second argument picks one of two merge forms. Its result says whether the
// spot counts as new, which is not whether it was stored: a replacing repeat is stored and still
// gives false. The last test gives up fixed results and checks only what must hold while two
// threads use one store.
constexpr TDateTime StoreT0 = 46000.5;
// TDateTime counts in days, so a minute is 1/1440 and the .5 in StoreT0 is noon.
constexpr double StoreMinute = 1.0 / 1440;

// Mode and Band come last because they have defaults: a 20M CW spot needs only call, frequency in
// Hz and minutes.
struct TStoreSpotIn {
    const char* Call;
    uint64_t Freq;
    double GotMinutes;  // DateTimeOfGet: StoreT0 + this many minutes
    const char* Mode = "CW";
    const char* Band = "20M";
};

// Both times get the same value, so a test that needs them to differ must change its copy
// afterwards.
TSpot StoreSpot(const TStoreSpotIn& in)
{
    TSpot s;
    s.ClearData();
    s.SetDXCall(in.Call);
    s.Freq = in.Freq;
    s.DateTimeOfGet = StoreT0 + in.GotMinutes * StoreMinute;
    s.DateTimeSpot = s.DateTimeOfGet;
    s.SetMode(in.Mode);
    s.SetBandADIF(in.Band);
    s.SetSpotterCall("DL1AAA");
    return s;
}

// Gives for example "K1ABC@14025050/CW". Times are left out, so tests of the reception time look
// at InsertedInBase or at which spot survived.
QString StoreText(const TSpot& s)
{
    return QString("%1@%2/%3").arg(s.GetDXCall()).arg(s.Freq).arg(s.GetMode());
}

QStringList StoreContents(TSpotsCall& store)
{
    QStringList out;
    for (const TSpot& s : store.AllSpots())
        out << StoreText(s);
    return out;
}

// Uses the store's own comparison on neighbours. Equal neighbours pass, and so does a list of no
// or one spot, because the loop starts at 1.
bool StoreSorted(const std::vector<TSpot>& spots)
{
    for (size_t i = 1; i < spots.size(); ++i)
        if (TSortFreqSpotsList::InternalCompare(spots[i - 1], spots[i]) > 0)
            return false;
    return true;
}

// A store on its own settings (an in-memory main settings file) and clock.
struct StoreFixture : ::testing::Test {
    static void SetUpTestSuite() { LoadShippedBandModeTables(); }
    // The settings get a callback to Ini, and both are fresh for each test, so a delta or mode
    // rule set in one test does not reach the next.
    void SetUp() override { Settings = std::make_unique<TGlobalThreadSaveVariable>([this] { return &Ini; }); }
    // The store keeps a pointer to Settings and a clock that captures the fixture, so it must not
    // outlive the test. The tests hold it in a local unique_ptr, which goes before the fixture
    // does.
    std::unique_ptr<TSpotsCall> MakeStore(int capacity)
    {
        auto store = std::make_unique<TSpotsCall>(capacity, Settings.get());
        store->SetClock([this] { return Clock; });
        return store;
    }
    // Ini stands before Settings because members are destroyed in reverse order: the callback's
    // target must outlast the object that calls it.
    TZrIniFile Ini;
    std::unique_ptr<TGlobalThreadSaveVariable> Settings;
    // One hour after StoreT0: a spot received at minute 50 is 10 minutes old, one at minute -200
    // is 260 minutes old.
    TDateTime Clock = StoreT0 + 60 * StoreMinute;
};

// ExpectNew is the result of the last Append alone; Expect is the whole store afterwards. A
// replaced spot and a dropped older repeat both give false, and only Expect tells them apart.
struct TMergeCase {
    const char* Name;
    bool OneSpotForMode;
    std::vector<TStoreSpotIn> Stored;
    TStoreSpotIn Added;
    bool ExpectNew;
    QStringList Expect;  // in list order
};

}  // namespace

TEST_F(StoreFixture, MergeRulesInBothForms)
{
    // The default delta is 100 Hz: 14025100 still merges with 14025000, 14025101 does not. Under
    // the mode rule distance stops counting: 14010000 and 14070000 merge in the same band and
    // mode, while CW only 50 Hz from an earlier SSB spot stays beside it.
    const std::vector<TMergeCase> cases = {
        {"same call within the delta replaces", false, {{"K1ABC", 14025000, 0}}, {"K1ABC", 14025050, 1}, false,
         {"K1ABC@14025050/CW"}},
        {"the delta is inclusive", false, {{"K1ABC", 14025000, 0}}, {"K1ABC", 14025100, 1}, false,
         {"K1ABC@14025100/CW"}},
        {"outside the delta both stay", false, {{"K1ABC", 14025000, 0}}, {"K1ABC", 14025101, 1}, true,
         {"K1ABC@14025000/CW", "K1ABC@14025101/CW"}},
        {"another call within the delta stays beside", false, {{"K1ABC", 14025000, 0}}, {"W1AW", 14025010, 1}, true,
         {"K1ABC@14025000/CW", "W1AW@14025010/CW"}},
        {"an older repeat is dropped", false, {{"K1ABC", 14025000, 5}}, {"K1ABC", 14025020, 1}, false,
         {"K1ABC@14025000/CW"}},
        {"without the mode rule another mode replaces", false, {{"K1ABC", 14025000, 0}},
         {"K1ABC", 14025040, 1, "RTTY"}, false, {"K1ABC@14025040/RTTY"}},
        {"mode rule: same band and mode anywhere in the band", true, {{"K1ABC", 14010000, 0}}, {"K1ABC", 14070000, 1},
         false, {"K1ABC@14070000/CW"}},
        {"mode rule: another mode stays beside", true, {{"K1ABC", 14010000, 0}}, {"K1ABC", 14230000, 1, "SSB"}, true,
         {"K1ABC@14010000/CW", "K1ABC@14230000/SSB"}},
        {"mode rule: a later other-mode spot drops the new one", true, {{"K1ABC", 14230000, 9, "SSB"}},
         {"K1ABC", 14010000, 1}, false, {"K1ABC@14230000/SSB"}},
        {"mode rule: another band stays beside", true, {{"K1ABC", 14010000, 0}}, {"K1ABC", 7010000, 1, "CW", "40M"},
         true, {"K1ABC@7010000/CW", "K1ABC@14010000/CW"}},
        {"mode rule: two stored copies become one", true, {{"K1ABC", 14010000, 0}, {"K1ABC", 14050000, 1}},
         {"K1ABC", 14030000, 2}, false, {"K1ABC@14030000/CW"}},
        {"mode rule: the delta window does not count", true, {{"K1ABC", 14025000, 0, "SSB"}},
         {"K1ABC", 14025050, 1}, true, {"K1ABC@14025000/SSB", "K1ABC@14025050/CW"}},
    };
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // With the mode rule on, the copies at 14010000 and 14050000 would merge while being
        // stored and the ASSERT would fail. With it off they are 40 kHz apart, so both stay.
        Settings->SetOneSpotForMode(false);  // the stored spots go in as they are
        auto store = MakeStore(500);
        for (const TStoreSpotIn& in : c.Stored)
            ASSERT_TRUE(store->Append(StoreSpot(in), false));
        // The store already exists here, so it has to follow a setting that changes during its
        // life.
        Settings->SetOneSpotForMode(c.OneSpotForMode);
        EXPECT_EQ(store->Append(StoreSpot(c.Added), false), c.ExpectNew);
        EXPECT_EQ(StoreContents(*store), c.Expect);
        EXPECT_TRUE(StoreSorted(store->AllSpots()));
    }
}

TEST_F(StoreFixture, SpotAtOrBelowTheDeltaIsNeitherStoredNorNew)
{
    auto store = MakeStore(500);
    // The limit is the delta itself: with the default of 100 Hz, 100 is refused and 101 is stored.
    // The own-call form refuses 100 as well.
    EXPECT_FALSE(store->Append(StoreSpot({"K1ABC", 100, 0}), false));
    EXPECT_FALSE(store->Append(StoreSpot({"K1ABC", 0, 0}), false));
    EXPECT_FALSE(store->Append(StoreSpot({"K1ABC", 100, 0}), true));
    EXPECT_EQ(store->Count(), 0);
    EXPECT_TRUE(store->Append(StoreSpot({"K1ABC", 101, 0}), false));
    EXPECT_EQ(store->Count(), 1);
    // Raising the delta moves the limit for a store in use: 500 is now refused, and the spot
    // stored at 101 stays.
    Settings->SetFreqSpotDelta(500);
    EXPECT_FALSE(store->Append(StoreSpot({"W1AW", 500, 0}), false));
    EXPECT_EQ(store->Count(), 1);
}

TEST_F(StoreFixture, RepeatIsNewAgainAfterTheOutsideProgramLifetime)
{
    // ExtProgSpotsSetup/TimeLifeSpots 30 minutes (the default) counts from
    // the first storing, not from the last repeat.
    auto store = MakeStore(500);
    EXPECT_TRUE(store->Append(StoreSpot({"K1ABC", 14025000, 0}), false));
    const TDateTime first = Clock;
    EXPECT_EQ(store->SortFreqSpotsList(0).InsertedInBase, first);
    // The repeat replaces the spot but keeps the first InsertedInBase. Were the time renewed here
    // or at minute 29, the repeat at minute 31 would be only a few minutes old and not new.
    Clock = first + 20 * StoreMinute;
    EXPECT_FALSE(store->Append(StoreSpot({"K1ABC", 14025000, 20}), false));
    EXPECT_EQ(store->SortFreqSpotsList(0).InsertedInBase, first);
    Clock = first + 29 * StoreMinute;
    EXPECT_FALSE(store->Append(StoreSpot({"K1ABC", 14025000, 29}), false));
    Clock = first + 31 * StoreMinute;
    EXPECT_TRUE(store->Append(StoreSpot({"K1ABC", 14025000, 31}), false));
    // Being new again restarts the count, so the repeat five minutes later is an ordinary one.
    EXPECT_EQ(store->SortFreqSpotsList(0).InsertedInBase, Clock);
    Clock += 5 * StoreMinute;
    EXPECT_FALSE(store->Append(StoreSpot({"K1ABC", 14025000, 36}), false));
    EXPECT_EQ(store->Count(), 1);
}

TEST_F(StoreFixture, OwnCallStoreKeepsEveryDifferentRepeat)
{
    auto store = MakeStore(100);
    TSpot s = StoreSpot({"DL1ME", 14025000, 0});
    s.SetInfo("cq test");
    EXPECT_TRUE(store->Append(s, true));
    EXPECT_FALSE(store->Append(s, true));  // exact repeat
    TSpot later = s;
    later.DateTimeOfGet += StoreMinute;  // reception time is not part of equality
    EXPECT_FALSE(store->Append(later, true));
    EXPECT_EQ(store->Count(), 1);
    // The changes to this copy add up: other text, then another spotter, then another spot time.
    // Each version differs from those stored before it, so four spots stand on one frequency,
    // where the other form would merge them by call.
    TSpot other = s;
    other.SetInfo("tnx qso");
    EXPECT_TRUE(store->Append(other, true));
    other.SetSpotterCall("W1AW");
    EXPECT_TRUE(store->Append(other, true));
    other.DateTimeSpot += StoreMinute;
    EXPECT_TRUE(store->Append(other, true));
    EXPECT_EQ(store->Count(), 4);
}

TEST_F(StoreFixture, FullStoreOverwritesTheEarliestReceivedAnywhere)
{
    auto store = MakeStore(500);
    // 500 spots, reception times shuffled against the frequencies; the
    // earliest lies in the middle of the frequency order.
    std::vector<int> order(500);
    for (int i = 0; i < 500; ++i)
        order[size_t(i)] = i + 1;
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    // Whatever the shuffle gives, the swap puts minute 1 at index 250, which is 14000000 + 250 *
    // 1000 = 14250000. Only a search through the whole list finds it; taking the first or last
    // spot would fail.
    const auto mid = std::find(order.begin(), order.end(), 1);
    std::iter_swap(mid, order.begin() + 250);
    // The 1000 Hz steps are wider than the delta, so 500 spots of one call do not merge.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(store->Append(StoreSpot({"K1ABC", uint64_t(14000000 + i * 1000), double(order[size_t(i)])}), false));
    ASSERT_EQ(store->Count(), 500);
    EXPECT_EQ(store->SortFreqSpotsList(250).Freq, 14250000u);

    EXPECT_TRUE(store->Append(StoreSpot({"W1AW", 7010000, 600, "CW", "40M"}), false));
    const std::vector<TSpot> spots = store->AllSpots();
    ASSERT_EQ(spots.size(), 500u);
    EXPECT_TRUE(StoreSorted(spots));
    EXPECT_EQ(StoreText(spots.front()), "W1AW@7010000/CW");
    EXPECT_TRUE(std::none_of(spots.begin(), spots.end(), [](const TSpot& s) { return s.Freq == 14250000; }));

    // Several share the earliest time: the first of them in list order goes.
    auto small = MakeStore(3);
    ASSERT_TRUE(small->Append(StoreSpot({"AA1A", 14001000, 5}), false));
    ASSERT_TRUE(small->Append(StoreSpot({"BB1B", 14002000, 1}), false));
    ASSERT_TRUE(small->Append(StoreSpot({"CC1C", 14003000, 1}), false));
    EXPECT_TRUE(small->Append(StoreSpot({"DD1D", 14000500, 9}), false));
    EXPECT_EQ(StoreContents(*small), (QStringList{"DD1D@14000500/CW", "AA1A@14001000/CW", "CC1C@14003000/CW"}));
}

TEST_F(StoreFixture, OrderIsFrequencyThenReceptionThenCall)
{
    // Added out of order on purpose. AA1A leads by 1 Hz although it was received last, ZZ9Z
    // follows by its earlier time, and K1ABC and W1AW tie on both and go by call.
    auto store = MakeStore(10);
    ASSERT_TRUE(store->Append(StoreSpot({"W1AW", 14025000, 2}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"K1ABC", 14025000, 2}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"ZZ9Z", 14025000, 1}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"AA1A", 14024999, 3}), false));
    EXPECT_EQ(StoreContents(*store),
              (QStringList{"AA1A@14024999/CW", "ZZ9Z@14025000/CW", "K1ABC@14025000/CW", "W1AW@14025000/CW"}));
}

TEST_F(StoreFixture, SearchesByFrequency)
{
    auto store = MakeStore(500);
    ASSERT_TRUE(store->Append(StoreSpot({"K1ABC", 14025000, 50}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"W1AW", 14026000, 50}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"OLD1", 14030000, -200}), false));  // older than 30 minutes
    const double life = 30 * StoreMinute;
    // One result object serves all the searches, so a miss must overwrite the call that an earlier
    // hit left in it.
    TSpot r;
    r.SetDXCall("stale");

    struct TFind { uint64_t Freq; uint64_t Tune; const char* Expect; };
    // The window is open at both ends: with a tune of 300, 299 Hz away hits and 300 does not. At
    // 14025600 with 600, K1ABC is exactly 600 away and out, W1AW is 400 away and found. In the
    // last row the frequency is smaller than the tune, so the window would start below zero.
    const std::vector<TFind> finds = {
        {14025299, 300, "K1ABC"}, {14025300, 300, ""},  {14024701, 300, "K1ABC"}, {14024700, 300, ""},
        {14025500, 600, "K1ABC"},  // 500 below and 500 above: the tie goes to the lower
        {14025600, 600, "W1AW"},  {14030000, 300, ""},  // only a dead spot there
        {200, 300, ""},
    };
    for (const TFind& f : finds) {
        SCOPED_TRACE(QString("%1 %2").arg(f.Freq).arg(f.Tune).toStdString());
        store->FindSpotsFromFreq(f.Freq, f.Tune, life, false, r);
        EXPECT_EQ(r.GetDXCall(), QString(f.Expect));
    }

    // Up and down are strict and skip dead spots (band-map lifetime 30 min).
    store->GetUpSpot(14025000, false, r);
    EXPECT_EQ(r.GetDXCall(), "W1AW");
    store->GetUpSpot(14026000, false, r);
    EXPECT_EQ(r.GetDXCall(), "");
    store->GetDownSpot(14026000, false, r);
    EXPECT_EQ(r.GetDXCall(), "K1ABC");
    store->GetDownSpot(14025000, false, r);
    EXPECT_EQ(r.GetDXCall(), "");
    // The nearest spot below is OLD1 at 14030000; it is too old, so the search goes on to W1AW.
    store->GetDownSpot(14040000, false, r);
    EXPECT_EQ(r.GetDXCall(), "W1AW");
    // Frequency zero finds nothing, although live spots lie above it.
    store->GetUpSpot(0, false, r);
    EXPECT_EQ(r.GetDXCall(), "");

    int up = 0, down = 0;
    // The upper bound comes first and both bounds count. The results are list indexes, here 0 for
    // K1ABC and 1 for W1AW; a range without spots sets both to -1.
    store->GetFreqIndex(14026000, 14025000, up, down);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(up, 1);
    store->GetFreqIndex(14025999, 14025001, up, down);
    EXPECT_EQ(up, -1);
    EXPECT_EQ(down, -1);
    // Index 2 is OLD1, still in the list but past its lifetime. Index 3 is one past the end and
    // throws.
    EXPECT_TRUE(store->CheckFilter(0, life, false));
    EXPECT_FALSE(store->CheckFilter(2, life, false));
    EXPECT_THROW(store->CheckFilter(3, life, false), EZrException);
    EXPECT_THROW(store->SortFreqSpotsList(-1), EZrException);
}

TEST_F(StoreFixture, Deletes)
{
    auto store = MakeStore(500);
    ASSERT_TRUE(store->Append(StoreSpot({"K1ABC", 14025000, 0}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"W1AW", 14025000, 0}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"K1ABC", 7025000, 0, "CW", "40M"}), false));
    ASSERT_TRUE(store->Append(StoreSpot({"N1XX", 3525000, 0, "CW", "80M"}), false));
    // Deleting needs the exact frequency; the merge delta does not apply, so 1 Hz off removes
    // nothing. The call must match too, which is why W1AW on the same frequency survives.
    store->DeleteSpot("K1ABC", 14025001);  // not at exactly that frequency
    EXPECT_EQ(store->Count(), 4);
    store->DeleteSpot("K1ABC", 14025000);
    EXPECT_EQ(StoreContents(*store), (QStringList{"N1XX@3525000/CW", "K1ABC@7025000/CW", "W1AW@14025000/CW"}));
    store->DeleteBandSpots("40M");
    EXPECT_EQ(StoreContents(*store), (QStringList{"N1XX@3525000/CW", "W1AW@14025000/CW"}));
    store->DeleteSpots([](const TSpot*) { return true; });
    EXPECT_EQ(store->Count(), 0);
}

TEST_F(StoreFixture, ReaderThreadAppendsWhileTheMainThreadDeletesAndReads)
{
    auto store = MakeStore(100);
    std::atomic<bool> done{false};
    // No ASSERT may stand between here and the join: it would return from the test, and destroying
    // a thread that was not joined ends the program.
    std::thread writer([&] {
        for (int i = 0; i < 4000; ++i) {
            const QString call = QString("K%1ABC").arg(i % 37);
            // 7919 shares no factor with 300000, so the 4000 frequencies are all different and
            // jump about the list: i = 38 gives 300922 % 300000 = 922. The temporary behind
            // constData() lives until the whole Append statement ends.
            store->Append(StoreSpot({call.toLatin1().constData(), uint64_t(14000000 + (i * 7919) % 300000), double(i)}),
                          false);
        }
        done = true;
    });
    int reads = 0;
    // Gathered in flags and checked after the join, so a broken order is reported once and not in
    // every round.
    bool sorted = true, bounded = true;
    TSpot r;
    // At least ten rounds run even if the writer finishes first.
    while (!done || reads < 10) {
        const std::vector<TSpot> spots = store->AllSpots();
        sorted = sorted && StoreSorted(spots);
        bounded = bounded && spots.size() <= 100;
        store->DeleteSpots([](const TSpot* s) { return s->Freq % 3 == 0; });
        // A lifetime of 1e9 days lets no spot count as too old.
        store->FindSpotsFromFreq(14150000, 3000, 1e9, false, r);
        int up = -1, down = -1;
        store->GetFreqIndex(14200000, 14100000, up, down);
        if (up >= 0) {
            try {
                (void)store->SortFreqSpotsList(up);  // the range may be stale: a range error, never a crash
            } catch (const EZrException&) {
            }
        }
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(sorted);
    EXPECT_TRUE(bounded);
    EXPECT_TRUE(StoreSorted(store->AllSpots()));
    EXPECT_LE(store->Count(), 100);
}
