#pragma once
// What the exchange tests share: the log field table with its built-in ADIF
// names (no INI/ADIF.ini: the data folder is an empty temporary folder),
// and reading ADI bytes into plain maps of field name to text.
#include "app/log/LogFields.h"
#include "exchange/ADIFReader.h"
#include "Utils/station/MyData.h"
#include <QMap>
#include <QTemporaryDir>
#include <vector>

inline void InitBuiltInLogFields()
{
    static QTemporaryDir dir;
    StationHooks().DataFolder = [] { return dir.path() + QStringLiteral("/"); };
    InitLogFieldTable();
}

// One delivered record: FieldName -> text, with where it came from.
struct TReadRecord {
    QMap<QString, QString> Values;
    QByteArray Raw;
    int64_t Offset = 0;
    int Percent = 0;
};

struct TReadResult {
    std::vector<TReadRecord> Records;
    std::vector<TADIFIssue> Issues;
    bool Result = false;
};

inline TReadRecord ToReadRecord(const TADIFRecord& r)
{
    TReadRecord out;
    const TFieldTag* t = LogFieldTable();
    for (int i = 1; i < LogFieldCountConst; ++i)
        if (!r.IsEmpty(i))
            out.Values[t[i].FieldName] = r.Text(i);
    out.Raw = QByteArray(r.Raw, int(r.RawLength));
    out.Offset = r.Offset;
    out.Percent = r.Percent;
    return out;
}

inline TReadResult ReadADIF(const QByteArray& bytes, const TADIFFieldMap& map)
{
    TReadResult res;
    res.Result = ParseADIFBuffer(
        bytes.constData(), bytes.size(), map,
        [&](TADIFRecord& r) {
            res.Records.push_back(ToReadRecord(r));
            return true;
        },
        [&](const TADIFIssue& i) { res.Issues.push_back(i); });
    return res;
}

inline TReadResult ReadADIF(const QByteArray& bytes)
{
    InitBuiltInLogFields();
    return ReadADIF(bytes, TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst));
}
