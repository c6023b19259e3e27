#pragma once
// The generated log of the log benchmarks: calls from MASTER.SCP when
// hamradio-files is installed (else made up), thirty years of dates, ten
// bands, five modes and the fields an entered QSO carries.
#include "Utils/db/Utils_Access.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/ZrDataSet.h"
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <cstdint>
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

// Appends generated QSOs to an open data set whose columns include the
// fields below; the same seed gives the same log.
class TGeneratedQSOs {
public:
    TGeneratedQSOs(const TZrDataSet& dataSet, const std::vector<QString>& calls) : FCalls(calls)
    {
        for (const char* name : {"Call", "DateQSO", "TimeQSO", "Freq", "BandADIF", "BandType", "Mode", "RSTR", "RSTS", "Name", "QTH",
                                 "QSLR", "QSLS", "Country", "WAZ", "ITU", "Continent", "Prefix", "Distance", "StationCallsign"})
            FField.push_back(dataSet.FieldByName(QString::fromLatin1(name)));
    }

    void Append(TZrDataSet& dataSet, int i)
    {
        static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
        static const double mhz[] = {1.83, 3.55, 7.02, 10.12, 14.02, 18.08, 21.02, 24.9, 28.02, 50.1};
        static const char* const modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
        const double firstDay = 35000;  // 1995-10-28; thirty years of days follow
        const int b = int(FRandom.bounded(10u));
        const QString& call = FCalls[FRandom.bounded(quint32(FCalls.size()))];
        const QVariant values[] = {call,
                                   firstDay + FRandom.bounded(30 * 365),
                                   FRandom.bounded(1440) / 1440.0,
                                   mhz[b],
                                   QString::fromLatin1(bands[b]),
                                   mhz[b],
                                   QString::fromLatin1(modes[i % 5]),
                                   FRst,
                                   FRst,
                                   FName,
                                   FQth,
                                   i % 3 == 0,
                                   i % 2 == 0,
                                   FCountry,
                                   16,
                                   29,
                                   FContinent,
                                   call.left(3),
                                   double(FRandom.bounded(20000)),
                                   FStation};
        dataSet.Append();
        for (size_t f = 0; f < FField.size(); ++f)
            dataSet.SetValue(FField[f], values[f]);
        dataSet.Post();
    }

private:
    const std::vector<QString>& FCalls;
    std::vector<int> FField;
    QRandomGenerator FRandom{1999};
    const QString FStation = QStringLiteral("UA3DX"), FRst = QStringLiteral("599"), FName = QStringLiteral("Alex"),
                  FQth = QStringLiteral("Moscow"), FCountry = QStringLiteral("UA"), FContinent = QStringLiteral("EU");
};

// Fills the log table with `count` generated QSOs in one transaction, the
// data set's position work off.
inline void FillGeneratedLog(TZrConnection& connection, const QString& table, const std::vector<QString>& calls, int count)
{
    TZrDataSet dataSet(connection);
    TZrDataSetParts parts;
    parts.SelectText = QStringLiteral(
                           "SELECT KeyField, Call, DateQSO, TimeQSO, Freq, BandADIF, BandType, Mode, RSTR, RSTS, Name, QTH, QSLR, "
                           "QSLS, Country, WAZ, ITU, Continent, Prefix, Distance, StationCallsign FROM ") +
                       table;
    dataSet.Open(parts);
    TGeneratedQSOs qsos(dataSet, calls);
    dataSet.DisableControls();
    connection.BeginTrans();
    for (int i = 0; i < count; ++i)
        qsos.Append(dataSet, i);
    connection.CommitTrans();
    dataSet.Close();
}

// The same through a data set with every log field, opened as the log's
// own (its field definitions, date and time order), on the module's log.
inline void FillGeneratedModuleLog(TLogDataModule& module, const QString& table, const std::vector<QString>& calls, int count)
{
    TZrDataSet dataSet(module.LogConnection());
    CreateLogFields(dataSet, module);
    TZrDataSetParts parts;
    parts.SelectText = QString(LogSelectText()).replace(QStringLiteral("%LOGNAME%"), "[" + table + "]");
    parts.OrderKeys = {{QStringLiteral("DateQSO"), true}, {QStringLiteral("TimeQSO"), true}};
    parts.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
    dataSet.Open(parts);
    TGeneratedQSOs qsos(dataSet, calls);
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
    TGeneratedQSOs qsos(dataSet, calls);
    module.DisableLogFunction(true);
    for (int i = 0; i < count; ++i)
        qsos.Append(dataSet, i);
    module.EnableLogFunction();
}
