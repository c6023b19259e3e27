#pragma once
// The rows of the fuzz log's table "Main" as texts by log field name, for
// the targets that compare what reached the log: every log field but the
// key, the value as text (an empty text for NULL).
#include "fuzz/support/FuzzLog.h"
#include "exchange/ExportLoop.h"
#include "log/LogFields.h"
#include "Utils/db/BandModeFunction.h"
#include <map>
#include <vector>

using TFuzzLogRow = std::map<QString, QString>;

inline std::vector<TFuzzLogRow> FuzzLogRows(TFuzzLog& log)
{
    std::vector<TFuzzLogRow> rows;
    TQueryExportCursor cursor(log.C(), QStringLiteral("SELECT * FROM Main ORDER BY KeyField"), {});
    const TFieldTag* t = LogFieldTable();
    for (bool more = cursor.First(); more; more = cursor.Next()) {
        TFuzzLogRow row;
        for (int i = 1; i < LogFieldCountConst; ++i) {
            const int column = cursor.ColumnIndex(t[i].FieldName);
            if (column >= 0 && t[i].FieldName.compare(QLatin1String("KeyField"), Qt::CaseInsensitive) != 0)
                row[t[i].FieldName] = cursor.Value(column).toString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The fields two rows hold apart, "name: a / b" each.
inline QString FuzzRowDifference(const TFuzzLogRow& a, const TFuzzLogRow& b)
{
    QStringList out;
    for (const auto& [name, value] : a) {
        const auto other = b.find(name);
        const QString v = other == b.end() ? QStringLiteral("(none)") : other->second;
        if (v != value)
            out << name + QStringLiteral(": ") + value + QStringLiteral(" / ") + v;
    }
    return out.join(QStringLiteral("; "));
}

// The row's frequencies (MHz) are none (no value, or 0 as the log stores
// none) or some radio's.
inline bool FuzzRowFrequenciesOk(const TFuzzLogRow& row)
{
    for (const char* name : {"Freq", "Freq_Rx"}) {
        const auto it = row.find(QLatin1String(name));
        if (it != row.end() && !it->second.isEmpty() && it->second.toDouble() != 0 &&
            !IsRadioFrequencyHz(it->second.toDouble() * 1e6))
            return false;
    }
    return true;
}

// The row's frequencies as a text for a message.
inline QString FuzzRowFrequencies(const TFuzzLogRow& row)
{
    const auto text = [&](const char* name) {
        const auto it = row.find(QLatin1String(name));
        return it == row.end() ? QString() : it->second;
    };
    return text("Freq") + QStringLiteral(" / ") + text("Freq_Rx") + QStringLiteral(" MHz");
}
