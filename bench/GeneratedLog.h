#pragma once
// The generated log of the log benchmarks (see TBenchLogGenerator): calls
// from MASTER.SCP when hamradio-files is installed (else made up) with
// their countries from the real cty.dat, thirty years of dates, a real
// log's bands and modes and the fields an entered QSO carries.
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

inline std::vector<QString> LoadBenchCalls(bool* fromMasterScp)
{
    std::vector<QString> calls;
    QFile f(QStringLiteral("/usr/share/hamradio-files/MASTER.SCP"));
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                calls.push_back(QString::fromLatin1(line));
        }
    }
    *fromMasterScp = !calls.empty();
    if (calls.empty()) {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (int i = 0; i < 80000; ++i)
            calls.push_back(QStringLiteral("%1%2%3%4%5").arg(letters[i % 26]).arg(letters[(i / 26) % 26]).arg((i / 676) % 10)
                                .arg(letters[(i / 6760) % 26]).arg(letters[(i / 7) % 26]));
    }
    return calls;
}

// The process's resident memory in KiB (4 KiB pages), for the memory
// counters of the log benchmarks.
inline int64_t BenchResidentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * 4;
}

// Which generated log the benchmarks use: the realistic one, or with
// KAVRO_BENCH_LOG=one-country the earlier log of every QSO in one country
// (UA, WAZ 16, ITU 29, uniform calls, bands and modes), kept to compare
// figures with those taken on it.
enum class TBenchLogKind { Realistic, OneCountry };
inline TBenchLogKind BenchLogKind()
{
    return qEnvironmentVariable("KAVRO_BENCH_LOG") == QLatin1String("one-country") ? TBenchLogKind::OneCountry
                                                                                   : TBenchLogKind::Realistic;
}
inline const char* BenchLogName() { return BenchLogKind() == TBenchLogKind::OneCountry ? "one-country" : "realistic"; }

// The real cty.dat the program installs (hamradio-files), loaded once when
// no country file is loaded yet.
inline bool EnsureBenchCountries()
{
    TCountryData probe;
    GetCountryDataForCall(QStringLiteral("DL1ABC"), TodayDayNumber(), probe);
    if (!probe.MainPref.isEmpty())
        return true;
    static QTemporaryDir folder;  // the files stay for the process
    return InstallDefaultCountryFiles(folder.path()) && LoadCountryFiles(folder.path());
}

// One generated QSO: the fields an entered or imported QSO carries.
struct TGeneratedQSO {
    QString Call, Band, Mode, SubMode, RstS, RstR, Name, Qth, Country, P150C, Continent, Prefix, State, County, WWLoc, Station;
    double Day = 0, Time = 0, Freq = 0, Distance = 0;
    int WAZ = 0, ITU = 0;
    bool QslS = false, QslR = false, LotwR = false;
};

// The generated log. Realistic: calls of MASTER.SCP (made up without
// hamradio-files) in a skewed mix where some are worked again and again,
// each resolved with the real cty.dat to its country, zones, continent and
// prefix; thirty years of QSOs mostly in the order they were made (one in
// ten an older QSO added later); a real log's band mix and its modes over
// the years (CW, SSB, RTTY, PSK31; FT8 from 2017, FT4 from 2019 stored as
// MFSK with the submode FT4) with their frequencies and reports; states of
// the USA, Canada, Russia, Japan and Australia and US counties where a
// real log has them; locators (most digital QSOs carry one) near the
// country; QSL and LoTW confirmations; dupes (a QSO logged twice) and the
// same call again on other bands the same day. The same seed gives the
// same log. `count` spreads the dates (0: the order of the QSOs is not
// kept).
class TBenchLogGenerator {
public:
    TBenchLogGenerator(const std::vector<QString>& calls, int count, quint32 seed = 1999, TBenchLogKind kind = BenchLogKind())
        : FCalls(calls), FCount(count), FKind(kind), FRandom(seed)
    {
        if (FKind == TBenchLogKind::OneCountry)
            return;
        EnsureBenchCountries();
        FOrder.resize(FCalls.size());
        for (size_t i = 0; i < FOrder.size(); ++i)
            FOrder[i] = quint32(i);
        for (size_t i = FOrder.size(); i > 1; --i)  // the popular calls come from everywhere
            std::swap(FOrder[i - 1], FOrder[FRandom.bounded(quint32(i))]);
        FCountry.resize(FCalls.size());
        FResolved.assign(FCalls.size(), false);
    }

    const TGeneratedQSO& Next(int i) { return FKind == TBenchLogKind::OneCountry ? OneCountry(i) : Realistic(i); }

private:
    const TGeneratedQSO& OneCountry(int i)
    {
        static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
        static const double mhz[] = {1.83, 3.55, 7.02, 10.12, 14.02, 18.08, 21.02, 24.9, 28.02, 50.1};
        static const char* const modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
        const double firstDay = 35000;  // 1995-10-28; thirty years of days follow
        TGeneratedQSO& q = FQSO;
        const int b = int(FRandom.bounded(10u));
        q.Call = FCalls[FRandom.bounded(quint32(FCalls.size()))];
        q.Day = firstDay + FRandom.bounded(30 * 365);
        q.Time = FRandom.bounded(1440) / 1440.0;
        q.Freq = mhz[b];
        q.Band = QString::fromLatin1(bands[b]);
        q.Mode = QString::fromLatin1(modes[i % 5]);
        q.RstS = q.RstR = QStringLiteral("599");
        q.Name = QStringLiteral("Alex");
        q.Qth = QStringLiteral("Moscow");
        q.QslR = i % 3 == 0;
        q.QslS = i % 2 == 0;
        q.Country = QStringLiteral("UA");
        q.WAZ = 16;
        q.ITU = 29;
        q.Continent = QStringLiteral("EU");
        q.Prefix = q.Call.left(3);
        q.Distance = double(FRandom.bounded(20000));
        q.Station = QStringLiteral("UA3DX");
        return q;
    }

    double Uniform() { return FRandom.generateDouble(); }
    template <size_t N>
    int Pick(const double (&weights)[N])
    {
        double total = 0;
        for (double w : weights)
            total += w;
        double u = Uniform() * total;
        for (size_t k = 0; k < N; ++k)
            if ((u -= weights[k]) < 0)
                return int(k);
        return int(N - 1);
    }
    // Half the QSOs with calls of a long-tailed mix (the rank r worked in
    // proportion to 1/(r+50)), half with any call.
    quint32 CallIndex()
    {
        const double n = double(FCalls.size());
        if (Uniform() < 0.5)
            return FRandom.bounded(quint32(FCalls.size()));
        const double rank = 50 * std::pow((n + 50) / 50, Uniform()) - 50;
        return FOrder[std::min(size_t(rank), FCalls.size() - 1)];
    }
    const TCountryData& CountryOf(quint32 call)
    {
        if (!FResolved[call]) {
            GetCountryDataForCall(FCalls[call], TodayDayNumber(), FCountry[call]);
            FResolved[call] = true;
        }
        return FCountry[call];
    }

    const TGeneratedQSO& Realistic(int i)
    {
        static const double bandWeights[] = {3, 9, 19, 6, 28, 8, 12, 4, 9, 2};
        static const double lowEdge[] = {1.810, 3.500, 7.000, 10.100, 14.000, 18.068, 21.000, 24.890, 28.000, 50.000};
        static const double phone[] = {1.843, 3.700, 7.100, 0, 14.150, 18.120, 21.200, 24.940, 28.400, 50.150};
        static const double ft8[] = {1.840, 3.573, 7.074, 10.136, 14.074, 18.100, 21.074, 24.915, 28.074, 50.313};
        static const double ft4[] = {1.840, 3.575, 7.0475, 10.140, 14.080, 18.104, 21.140, 24.919, 28.180, 50.318};
        // CW, SSB, RTTY, PSK31, FT8, FT4: before FT8, before FT4, since.
        static const double early[] = {42, 46, 7, 5, 0, 0};
        static const double ft8Years[] = {24, 22, 3, 1, 50, 0};
        static const double ft4Years[] = {20, 18, 2, 1, 50, 9};
        static const char* const modes[] = {"CW", "SSB", "RTTY", "PSK", "FT8", "MFSK"};
        static const char* const usStates[] = {"CA", "TX", "FL", "NY", "PA", "OH", "IL", "MI", "NC", "VA", "WA", "GA", "MA", "NJ",
                                               "AZ", "CO", "MN", "WI", "TN", "MO", "IN", "OR", "MD", "KY", "AL", "SC", "LA", "CT",
                                               "IA", "OK", "KS", "UT", "NV", "NM", "NE", "ID", "AR", "MS", "WV", "NH", "ME", "MT",
                                               "RI", "DE", "SD", "ND", "VT", "AK", "HI", "WY"};
        static const char* const usCounties[] = {"Washington", "Jefferson", "Franklin", "Jackson", "Lincoln", "Madison",
                                                 "Clay", "Montgomery", "Marion", "Monroe", "Union", "Wayne", "Greene", "Warren",
                                                 "Grant", "Polk", "Douglas", "Lake", "Orange", "Los Angeles", "Middlesex",
                                                 "King", "Cook", "Harris", "Maricopa", "San Diego", "Dallas", "Travis"};
        static const char* const provinces[] = {"ON", "QC", "BC", "AB", "MB", "SK", "NS", "NB", "NL", "PE"};
        static const char* const oblasts[] = {"MA", "MO", "SP", "LO", "KR", "NS", "SV", "CB", "PM", "TA", "BA", "KK", "RO", "VG",
                                              "SA", "NN", "OM", "IR", "TO", "KN"};
        static const char* const vkStates[] = {"NSW", "VIC", "QLD", "WA", "SA", "TAS", "ACT", "NT"};
        static const char* const names[] = {"John", "Bob", "Mike", "Hans", "Peter", "Alex", "Yuri", "Taro", "Jose", "Luigi",
                                            "Tom", "Jan", "Paul", "Dave", "Sergey", "Ken", "Jim", "Bill", "Marco", "Andy"};
        static const char* const qths[] = {"Berlin", "London", "Tokyo", "Moscow", "Madrid", "Rome", "Paris", "Boston",
                                           "Dallas", "Sydney", "Prague", "Vienna", "Kyiv", "Oslo", "Lima", "Denver"};
        const double firstDay = 35000, days = 30 * 365;  // 1995-10-28 and thirty years on
        TGeneratedQSO& q = FQSO;
        const double u = Uniform();
        if (i > 0 && u < 0.005)
            return q;  // logged twice: a dupe
        if (i > 0 && u < 0.035) {
            // The same station again the same day, on another band.
            q.Time = std::min(q.Time + (1 + FRandom.bounded(30)) / 1440.0, 1439 / 1440.0);
            SetBand(q, Pick(bandWeights), lowEdge, phone, ft8, ft4);
            return q;
        }
        const quint32 call = CallIndex();
        const TCountryData& c = CountryOf(call);
        q.Call = FCalls[call];
        if (FCount > 0 && Uniform() >= 0.1)
            q.Day = std::floor(firstDay + days * (i + Uniform()) / FCount);
        else
            q.Day = firstDay + FRandom.bounded(int(days));
        q.Time = FRandom.bounded(1440) / 1440.0;
        q.Mode = QString::fromLatin1(modes[Pick(q.Day < 42917 ? early : q.Day < 43586 ? ft8Years : ft4Years)]);
        SetBand(q, Pick(bandWeights), lowEdge, phone, ft8, ft4);
        q.Country = c.MainPref;
        q.P150C = c.P150C;
        q.Continent = c.Continent;
        q.Prefix = c.Prefix;
        q.WAZ = c.WAZ;
        q.ITU = c.ITU;
        const bool digital = q.Mode == QLatin1String("FT8") || q.Mode == QLatin1String("MFSK");
        q.State.clear();
        q.County.clear();
        const double area = Uniform();
        if (c.MainPref == QLatin1String("K") && area < 0.7) {
            q.State = QString::fromLatin1(usStates[size_t(std::pow(Uniform(), 1.5) * 50)]);
            if (area < 0.3)
                q.County = QString::fromLatin1(usCounties[FRandom.bounded(quint32(std::size(usCounties)))]);
        } else if (c.MainPref == QLatin1String("VE") && area < 0.6) {
            q.State = QString::fromLatin1(provinces[FRandom.bounded(quint32(std::size(provinces)))]);
        } else if ((c.MainPref == QLatin1String("UA") || c.MainPref == QLatin1String("UA9")) && area < 0.5) {
            q.State = QString::fromLatin1(oblasts[FRandom.bounded(quint32(std::size(oblasts)))]);
        } else if (c.MainPref == QLatin1String("JA") && area < 0.4) {
            q.State = QStringLiteral("%1").arg(1 + FRandom.bounded(47), 2, 10, QLatin1Char('0'));
        } else if (c.MainPref == QLatin1String("VK") && area < 0.5) {
            q.State = QString::fromLatin1(vkStates[FRandom.bounded(quint32(std::size(vkStates)))]);
        }
        q.WWLoc.clear();
        if (!c.MainPref.isEmpty() && Uniform() < (digital ? 0.85 : 0.2))
            CoordinatesToLocator(digital ? 4 : 6, q.WWLoc, std::clamp(c.Lat + (Uniform() - 0.5) * 6, -89.0, 89.0),
                                 std::clamp(c.Lon + (Uniform() - 0.5) * 10, -179.0, 179.0));
        q.Distance = c.MainPref.isEmpty() ? 0 : std::round(GetDistanceKm(55.75, 37.62, c.Lat, c.Lon));
        q.Name = digital && Uniform() < 0.7 ? QString() : QString::fromLatin1(names[FRandom.bounded(20u)]);
        q.Qth = digital || Uniform() < 0.5 ? QString() : QString::fromLatin1(qths[FRandom.bounded(16u)]);
        q.QslS = Uniform() < 0.3;
        q.QslR = Uniform() < (q.Day < 42000 ? 0.35 : 0.1);
        q.LotwR = q.Day > 38000 && Uniform() < 0.4;
        q.Station = QStringLiteral("UA3DX");
        return q;
    }
    void SetBand(TGeneratedQSO& q, int b, const double* lowEdge, const double* phone, const double* ft8, const double* ft4)
    {
        static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
        const bool ssb = q.Mode == QLatin1String("SSB");
        if (ssb && b == 3)
            b = 4;  // no phone on 30 m
        q.Band = QString::fromLatin1(bands[b]);
        q.SubMode.clear();
        if (q.Mode == QLatin1String("FT8")) {
            q.Freq = ft8[b] + FRandom.bounded(3000) / 1e6;
            q.RstS = QString::number(int(FRandom.bounded(35)) - 24);
            q.RstR = QString::number(int(FRandom.bounded(35)) - 24);
        } else if (q.Mode == QLatin1String("MFSK")) {
            q.SubMode = QStringLiteral("FT4");
            q.Freq = ft4[b] + FRandom.bounded(3000) / 1e6;
            q.RstS = QString::number(int(FRandom.bounded(35)) - 24);
            q.RstR = QString::number(int(FRandom.bounded(35)) - 24);
        } else if (ssb) {
            q.Freq = phone[b] + FRandom.bounded(100) / 1e3;
            q.RstS = QStringLiteral("59");
            q.RstR = FRandom.bounded(4u) == 0 ? QStringLiteral("57") : QStringLiteral("59");
        } else {
            q.Freq = lowEdge[b] + (q.Mode == QLatin1String("CW") ? 0.005 + FRandom.bounded(40) / 1e3 : 0.070 + FRandom.bounded(20) / 1e3);
            q.RstS = QStringLiteral("599");
            q.RstR = FRandom.bounded(4u) == 0 ? QStringLiteral("579") : QStringLiteral("599");
        }
        q.Freq = std::round(q.Freq * 1e6) / 1e6;
        if (q.Mode == QLatin1String("PSK"))
            q.SubMode = QStringLiteral("PSK31");
    }

    const std::vector<QString>& FCalls;
    const int FCount;
    const TBenchLogKind FKind;
    QRandomGenerator FRandom;
    std::vector<quint32> FOrder;
    std::vector<TCountryData> FCountry;
    std::vector<bool> FResolved;
    TGeneratedQSO FQSO;
};

// The log columns a generated QSO fills, in the order of BenchQSOValues.
inline const std::vector<const char*>& BenchQSOColumns()
{
    static const std::vector<const char*> columns = {
        "Call",  "DateQSO", "TimeQSO",   "Freq",   "BandADIF", "BandType", "Mode",     "SubMode", "RSTR",  "RSTS",
        "Name",  "QTH",     "QSLR",      "QSLS",   "LoTWR",    "Country",  "P150C",    "WAZ",     "ITU",   "Continent",
        "Prefix", "State",  "County",    "WWLoc",  "Distance", "StationCallsign"};
    return columns;
}
inline std::vector<QVariant> BenchQSOValues(const TGeneratedQSO& q)
{
    return {q.Call, q.Day,     q.Time,    q.Freq,      q.Band,   q.Freq,  q.Mode,   q.SubMode, q.RstR,
            q.RstS, q.Name,    q.Qth,     q.QslR,      q.QslS,   q.LotwR, q.Country, q.P150C,  q.WAZ,
            q.ITU,  q.Continent, q.Prefix, q.State,    q.County, q.WWLoc, q.Distance, q.Station};
}

// Appends generated QSOs to an open data set; the columns of
// BenchQSOColumns it lacks are left out.
class TGeneratedQSOs {
public:
    TGeneratedQSOs(const TZrDataSet& dataSet, const std::vector<QString>& calls, int count = 0) : FLog(calls, count)
    {
        for (const char* name : BenchQSOColumns())
            FField.push_back(dataSet.FieldIndex(QString::fromLatin1(name)));
    }

    void Append(TZrDataSet& dataSet, int i)
    {
        const std::vector<QVariant> values = BenchQSOValues(FLog.Next(i));
        dataSet.Append();
        for (size_t f = 0; f < FField.size(); ++f)
            if (FField[f] >= 0)
                dataSet.SetValue(FField[f], values[f]);
        dataSet.Post();
    }

private:
    TBenchLogGenerator FLog;
    std::vector<int> FField;
};

// Inserts `count` generated QSOs straight into a log table in one
// transaction (for the logs the data set's follow-up does not matter to);
// the columns of BenchQSOColumns the table lacks are left out.
inline void InsertGeneratedLog(TZrConnection& connection, const QString& table, const std::vector<QString>& calls, int count,
                               quint32 seed = 1999)
{
    QStringList has;
    {
        TSqliteStatement info(connection.Handle(), QStringLiteral("PRAGMA table_info(") + table + u')');
        while (info.Step())
            has << info.Value(1).toString().toLower();
    }
    QStringList columns, marks;
    std::vector<int> param;  // of each generated value, 0 when left out
    for (const char* name : BenchQSOColumns()) {
        if (!has.contains(QString::fromLatin1(name).toLower())) {
            param.push_back(0);
            continue;
        }
        columns << QString::fromLatin1(name);
        marks << QStringLiteral("?");
        param.push_back(int(columns.size()));
    }
    TSqliteStatement insert(connection.Handle(), QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                                     columns.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') +
                                                     QStringLiteral(")"));
    TBenchLogGenerator log(calls, count, seed);
    connection.BeginTrans();
    for (int i = 0; i < count; ++i) {
        const std::vector<QVariant> values = BenchQSOValues(log.Next(i));
        for (size_t k = 0; k < values.size(); ++k) {
            const QVariant& v = values[k];
            if (!param[k])
                continue;
            if (v.typeId() == QMetaType::Bool)
                insert.BindInt64(param[k], v.toBool() ? -1 : 0);
            else
                insert.BindAt(param[k], v);
        }
        insert.Step();
        insert.Reset();
    }
    connection.CommitTrans();
}

// Fills the log table with `count` generated QSOs in one transaction, the
// data set's position work off.
inline void FillGeneratedLog(TZrConnection& connection, const QString& table, const std::vector<QString>& calls, int count)
{
    TZrDataSet dataSet(connection);
    TZrDataSetParts parts;
    parts.SelectText = QStringLiteral(
                           "SELECT KeyField, Call, DateQSO, TimeQSO, Freq, BandADIF, BandType, Mode, SubMode, RSTR, RSTS, Name, "
                           "QTH, QSLR, QSLS, LoTWR, Country, P150C, WAZ, ITU, Continent, Prefix, State, County, WWLoc, Distance, "
                           "StationCallsign FROM ") +
                       table;
    dataSet.Open(parts);
    TGeneratedQSOs qsos(dataSet, calls, count);
    dataSet.DisableControls();
    connection.BeginTrans();
    for (int i = 0; i < count; ++i)
        qsos.Append(dataSet, i);
    connection.CommitTrans();
    dataSet.Close();
}

// The same through a data set with every log field, opened as the log's
// own (its field definitions, date and time order), on the module's log.
// `spread`: the size of the log whose dates the QSOs take (0: count), so
// that a small log can hold the first QSOs of a larger one.
inline void FillGeneratedModuleLog(TLogDataModule& module, const QString& table, const std::vector<QString>& calls, int count,
                                   int spread = 0)
{
    TZrDataSet dataSet(module.LogConnection());
    CreateLogFields(dataSet, module);
    TZrDataSetParts parts;
    parts.SelectText = QString(LogSelectText()).replace(QStringLiteral("%LOGNAME%"), "[" + table + "]");
    parts.OrderKeys = {{QStringLiteral("DateQSO"), true}, {QStringLiteral("TimeQSO"), true}};
    parts.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
    dataSet.Open(parts);
    TGeneratedQSOs qsos(dataSet, calls, spread > 0 ? spread : count);
    dataSet.DisableControls();
    module.LogConnection().BeginTrans();
    for (int i = 0; i < count; ++i)
        qsos.Append(dataSet, i);
    module.LogConnection().CommitTrans();
    dataSet.Close();
}

// Appends `count` generated QSOs through the module's own log data set, its
// log functions off meanwhile (one transaction, as a bulk import does).
inline void AppendGeneratedQSOsToModule(TLogDataModule& module, const std::vector<QString>& calls, int count)
{
    TZrDataSet& dataSet = *module.LogDataSet;
    TGeneratedQSOs qsos(dataSet, calls, count);
    module.DisableLogFunction(true);
    for (int i = 0; i < count; ++i)
        qsos.Append(dataSet, i);
    module.EnableLogFunction();
}
