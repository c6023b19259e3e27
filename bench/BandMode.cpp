// Band and mode of a frequency over a band plan of about a hundred
// segments, and the service user look-up over a list of 200,000 calls.
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "QtBenchmarkMain.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Setup writes a band plan, a mode list and a user list as text files, builds the band and mode
// tables from them in a new database and loads those for the look-up functions. The look-up
// benchmarks then step through GFrequencies or GCalls and wrap round at the end, so their times
// are averages over the prepared inputs. The last benchmark reloads the user list itself.
QTemporaryDir* GDir = nullptr;
std::unique_ptr<TDataBaseModule> GModule;
std::vector<double> GFrequencies;
std::vector<QString> GCalls;

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Treats i as a number with mixed places: two letters, a digit and two letters, with steps of 1,
// 26, 676, 6760 and 175760. Call(0) is AA0AAA and Call(199) is RH0AAC. The last letter only adds
// variety; the first five characters already differ for every i from 0 to 4,569,759.
QByteArray Call(int i)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray c;
    c += letters[i % 26];
    c += letters[(i / 26) % 26];
    c += QByteArray::number((i / 676) % 10);
    c += letters[(i / 6760) % 26];
    c += letters[(i / 175760) % 26];
    c += letters[(i / 7) % 26];
    return c;
}

void Setup()
{
    GDir = new QTemporaryDir;
    const QString data = GDir->path();
    // Twelve bands of eight segments each, as a full band plan has.
    const double bands[] = {1.8, 3.5, 7, 10.1, 14, 18.068, 21, 24.89, 28, 50, 144, 432};
    const char* adif[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M", "2M", "70CM"};
    const char* modes[] = {"CW", "CW", "RTTY", "FT8", "FT4", "SSB", "SSB", "AM"};
    QByteArray plan;
    for (int b = 0; b < 12; ++b)
        for (int s = 0; s < 8; ++s) {
            // Segments are 25 kHz wide and adjoin. Band 1.8 with s = 2 gives 1850 to 1875 kHz.
            const int low = int(bands[b] * 1000) + s * 25, high = low + 25;
            plan += QByteArray::number(bands[b]) + ';' + adif[b] + ';' + QByteArray::number(low) + ';' + QByteArray::number(high) + ';' +
                    modes[s] + ";USB\r\n";
            // The middle of the segment in MHz, 1.8625 for that example, keeps clear of the limits
            // two segments share.
            GFrequencies.push_back((low + 12.5) / 1000.0);
        }
    GFrequencies.push_back(5.0);  // outside the plan: a full scan
    WriteFile(data + "/DATA/BandPlan.txt", plan);
    WriteFile(data + "/DATA/Modes.txt", "CW;CW;599\r\nSSB;PHONE;59\r\nRTTY;RTTY;599\r\nFT8;DIGITAL;-10\r\nFT4;DIGITAL;-10\r\nAM;PHONE;59\r\n");
    QByteArray users;
    for (int i = 0; i < 200000; ++i)
        users += Call(i) + "\r\n";
    WriteFile(data + "/DATA/LoTWUsers.txt", users);
    // Steps of 199 spread the calls over the list, up to index 198,801. Every third one is moved
    // up by 1,000,000, past the 200,000 listed, so 334 of the 1,000 look-ups are misses.
    for (int i = 0; i < 1000; ++i)
        GCalls.push_back(QString::fromLatin1(Call(i * 199 + (i % 3 == 0 ? 1000000 : 0))));

    // The text files have to exist by now, as the table rebuilds below take their data from this
    // folder.
    GModule = std::make_unique<TDataBaseModule>(data);
    QString error;
    CreateAccessDatabase(data + "/log.kvr2", error);
    auto log = CreateADOConnection(data + "/log.kvr2");
    RebuildBandsTableFromBandPlan(data, *log);
    RebuildModesTableFromFile(data, *log);
    LoadBandModeTables(*log, &GModule->UserDataBaseConnection, nullptr);
}

void BM_BandOfFrequency(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetBandFromFreq(GFrequencies[i]));
        i = (i + 1) % GFrequencies.size();
    }
}
BENCHMARK(BM_BandOfFrequency);

void BM_ModeOfFrequency(benchmark::State& state)
{
    size_t i = 0;
    QString mode;
    uint32_t trx;
    for (auto _ : state) {
        GetModeDataFromFreq(mode, trx, nullptr, GFrequencies[i]);
        benchmark::DoNotOptimize(trx);
        i = (i + 1) % GFrequencies.size();
    }
}
BENCHMARK(BM_ModeOfFrequency);

void BM_ADIFBandOfFrequency(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetADIFBandFromFreq(GFrequencies[i]));
        i = (i + 1) % GFrequencies.size();
    }
}
BENCHMARK(BM_ADIFBandOfFrequency);

void BM_IsUserOf(benchmark::State& state)
{
    size_t i = 0;
    bool l, e, h;
    for (auto _ : state) {
        GModule->IsUserOf(GCalls[i], l, e, h);
        benchmark::DoNotOptimize(l);
        i = (i + 1) % GCalls.size();
    }
}
BENCHMARK(BM_IsUserOf);

void BM_LoadUsersList200k(benchmark::State& state)
{
    for (auto _ : state)
        GModule->InitUsersList();
    state.counters["users"] = GModule->UsersCount();
}
BENCHMARK(BM_LoadUsersList200k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] {
        // The module goes first, since its data lies in the folder that is then deleted.
        GModule.reset();
        delete GDir;
    });
}
