#pragma once
// What the exchange tests share: the log field table with its built-in ADIF
// names (no INI/ADIF.ini: the data folder is an empty temporary folder),
// and reading ADI bytes into plain maps of field name to text.
#include "log/LogFields.h"
#include "exchange/adif/ADIFReader.h"
#include "exchange/imports/XlsxReader.h"
#include <gtest/gtest.h>
#include <map>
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

#include "Utils/db/Utils_Access.h"
#include <QVariantMap>
#include <memory>

// A log database in a temporary folder with one full log table "Log" (every
// column of the log field table).
struct TFullLogFile {
    QTemporaryDir Dir;
    QString File;
    std::unique_ptr<TZrConnection> Connection;

    TFullLogFile()
    {
        InitBuiltInLogFields();
        File = Dir.filePath(QStringLiteral("Test.kvr2"));
        QString error;
        CreateAccessDatabase(File, error);
        Connection = std::make_unique<TZrConnection>();
        Connection->Open(File);
        QStringList columns;
        const TFieldTag* t = LogFieldTable();
        for (int i = 1; i < LogFieldCountConst; ++i)
            columns << t[i].FieldName + LogFieldJetType(t[i]);
        CreateTableWithCounterKeyOn(*Connection, QStringLiteral("Log"), QStringLiteral("KeyField"), QString(),
                                    columns.join(QStringLiteral(", ")));
    }

    // One row by field name; the key it got.
    qlonglong AddRow(const QVariantMap& values)
    {
        QStringList names, marks;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            marks << QStringLiteral(":") + it.key();
        }
        Connection->Execute(QStringLiteral("INSERT INTO Log (") + names.join(u',') + QStringLiteral(") VALUES (") +
                                marks.join(u',') + QStringLiteral(")"),
                            values);
        return Connection->ExecuteScalar(QStringLiteral("SELECT MAX(KeyField) FROM Log")).toLongLong();
    }
};

// Every row of a workbook's first sheet by row number.
inline std::map<int, TXlsxRow> ReadAllRows(TXlsxReader& reader)
{
    std::map<int, TXlsxRow> rows;
    QString error;
    EXPECT_TRUE(reader.ReadRows([&](int row, const TXlsxRow& cells, int) {
        rows[row] = cells;
        return true;
    }, error)) << error.toStdString();
    return rows;
}
