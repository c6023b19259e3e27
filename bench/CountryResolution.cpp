// Country resolution against the real cty.dat: one million calls of a
// realistic mix (plain, portable, exact-call entries, unknown), the load of
// the real file, and the load of growing synthetic files (must grow no faster than n log n).
#include "Utils/station/FndCall.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

// Counts every heap allocation of the process (Qt's texts come from
// malloc, not operator new), so the figures show what a resolution
// allocates.
static std::atomic<uint64_t> gAllocations{0};

extern "C" {
// These are glibc's own allocator entry points. The replacements below must forward to them,
// because calling malloc from inside malloc would recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size)
{
    // Relaxed order is enough, since only the total matters and no other data is published through
    // the counter.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    // Counted as one allocation even when the block is resized in place.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

QTemporaryDir& Folder()
{
    // Created on first use and deleted with its contents at program exit, so the real and the
    // synthetic country files share one temporary folder.
    static QTemporaryDir dir;
    return dir;
}

QString CountryFolder()
{
    // The initialiser runs once, so the files are installed a single time. A failure aborts, as no
    // figure would mean anything without them.
    static const QString folder = [] {
        const QString f = Folder().path() + "/CountryData";
        if (!InstallDefaultCountryFiles(f))
            std::abort();
        return f;
    }();
    return folder;
}

// The mix: 55 % plain, 20 % portable, 15 % exact-call entries, 10 % unknown.
const std::vector<QString>& Calls()
{
    static const std::vector<QString> calls = [] {
        std::vector<QString> out;
        // The fixed seed gives the same calls on each run with the same country file, which keeps
        // timings comparable.
        QRandomGenerator rng(4242);
        QStringList prefixes;
        FillMainPrefixList(prefixes, false);
        // Prefixes that hold a slash are dropped because the portable kinds below add their own.
        prefixes.removeIf([](const QString& p) { return p.contains(u'/'); });
        QStringList exact;
        QFile file(CountryFolder() + "/cty.dat");
        file.open(QIODevice::ReadOnly);
        const QString text = QString::fromLatin1(file.readAll());
        // Captures what follows "=" and stops at the first other character, so "=3B8XYZ(39)"
        // yields 3B8XYZ.
        static const QRegularExpression re(QStringLiteral("=([A-Z0-9/]+)"));
        for (auto it = re.globalMatch(text); it.hasNext();)
            exact << it.next().captured(1);
        auto letters = [&](int n) {
            QString s;
            for (int i = 0; i < n; ++i)
                s += QChar('A' + rng.bounded(26));
            return s;
        };
        auto plain = [&] {
            QString p = prefixes[rng.bounded(prefixes.size())];
            // A digit is added only where the prefix lacks a final one: DL may become DL7 and then
            // DL7AB, while 3B8 goes straight to 3B8X.
            if (!p.back().isDigit())
                p += QChar('0' + rng.bounded(10));
            return p + letters(1 + rng.bounded(3));
        };
        const QStringList portable = {"/P", "/M", "/MM", "/QRP", "/4", "/AM"};
        out.reserve(1000000);
        while (out.size() < 1000000) {
            // One draw from 0 to 99 is tested against cumulative limits: 55 to 64 appends a
            // suffix, 65 to 74 puts a second prefix in front, and together they make the 20 %
            // portable. A draw of 95 gives a call such as Q7ABC; no country is allotted prefixes
            // in Q.
            const int kind = rng.bounded(100);
            if (kind < 55)
                out.push_back(plain());
            else if (kind < 65)
                out.push_back(plain() + portable[rng.bounded(portable.size())]);
            else if (kind < 75)
                out.push_back(prefixes[rng.bounded(prefixes.size())] + "/" + plain());
            else if (kind < 90)
                out.push_back(exact[rng.bounded(exact.size())]);
            else
                out.push_back("Q" + QString::number(rng.bounded(10)) + letters(3));
        }
        return out;
    }();
    return calls;
}

void EnsureLoaded()
{
    static const bool loaded = LoadCountryFiles(CountryFolder());
    if (!loaded)
        std::abort();
}

void BM_ResolveMillionCalls(benchmark::State& state)
{
    EnsureLoaded();
    const auto& calls = Calls();
    // Read once, so the clock is not part of the timing and a run across midnight keeps one date.
    const int32_t today = TodayDayNumber();
    uint64_t found = 0;
    uint64_t allocations = 0, resultStrings = 0;
    TCountryData data;
    for (auto _ : state) {
        // The counter is sampled around the inner loop, which leaves the building of the call list
        // out of the figure.
        const uint64_t before = gAllocations.load();
        for (const QString& call : calls) {
            GetCountryDataForCall(call, today, data);
            found += !data.MainPref.isEmpty();
            // The result's own texts: Prefix, and HomeCall when it is not the whole call.
            resultStrings += !data.Prefix.isEmpty() + (!data.HomeCall.isEmpty() && data.HomeCall.size() != call.size());
            benchmark::DoNotOptimize(data);
        }
        allocations += gAllocations.load() - before;
    }
    const double n = static_cast<double>(state.iterations()) * calls.size();
    state.SetItemsProcessed(static_cast<int64_t>(n));
    // Rate and invert together give seconds per call: 1,000,000 calls in 0.5 s are reported as
    // 500n.
    state.counters["ns_per_call"] = benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = allocations / n;
    state.counters["result_strings_per_call"] = resultStrings / n;
    state.counters["found_share"] = found / n;
}
// Registered ahead of the load benchmarks, so it runs before they load the synthetic folders.
BENCHMARK(BM_ResolveMillionCalls)->Unit(benchmark::kMillisecond);

void BM_LoadRealFile(benchmark::State& state)
{
    const QString folder = CountryFolder();
    for (auto _ : state)
        if (!LoadCountryFiles(folder))
            state.SkipWithError("cty.dat not loaded");
}
BENCHMARK(BM_LoadRealFile)->Unit(benchmark::kMillisecond);

// A synthetic standard file of `countries` countries with 60 prefixes and
// 60 exact calls each.
QString SyntheticFolder(int countries)
{
    const QString folder = Folder().path() + "/Synthetic" + QString::number(countries);
    // The library may call the benchmark function several times while it settles the iteration
    // count; the file is written only the first time.
    if (QFile::exists(folder + "/cty.dat"))
        return folder;
    QDir().mkpath(folder);
    QFile file(folder + "/cty.dat");
    file.open(QIODevice::WriteOnly);
    for (int c = 0; c < countries; ++c) {
        // The number in base 36, padded to five places, keeps main prefixes unique and equally
        // long: 100 becomes X0002S. Appending 0 to 59 therefore cannot collide with another
        // country's entries.
        const QString main = QString("X%1").arg(c, 5, 36, QChar('0')).toUpper();
        file.write(QString("Land %1:  14:  28:  EU:  50.00:  -10.00:  -1.0:  %2:\n").arg(c).arg(main).toLatin1());
        QStringList tokens;
        for (int i = 0; i < 60; ++i) {
            tokens << main + QString::number(i);
            tokens << "=" + main + QString::number(i) + "ABC";
        }
        file.write(("    " + tokens.join(',') + ";\n").toLatin1());
    }
    return folder;
}

void BM_LoadScaled(benchmark::State& state)
{
    const QString folder = SyntheticFolder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        LoadCountryFiles(folder);
    // N is the number of entries, 60 prefixes plus 60 exact calls per country, so 100 countries
    // count as 12,000.
    state.SetComplexityN(state.range(0) * 120);
}
// The sizes run 100, 128, 256, 512, 1024 and 1600: the two limits and the powers of two between
// them.
BENCHMARK(BM_LoadScaled)
    ->RangeMultiplier(2)
    ->Range(100, 1600)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
