// DBF tables of the RIC callbook: the file loaded into the reference
// database's table RIC as "Load RIC callbook" loads it, and read record by
// record and searched by call with the DBF class as the callbook windows
// read their tables.
// Oracle: the source file stays as it was; a table that opens yields, for
// every record, the bytes that lie at its place in the file (by the
// header's record length and the field's offset and width); the import
// stores every record, one row per call holding the last record's values
// of that call, decoded as the import decodes them; a search by call finds
// the first record of that call.
#include "fuzz/support/FuzzLog.h"
#include "qso/callbook/RICTableForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/jbDBF.h"
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <map>

namespace {

const char* const Columns[] = {"CALL", "FAM", "IM", "OTCH", "IND", "REG", "GOR", "ULIC", "TEL", "PRIM", "STRANA", "EMAIL", "URL", "RDA"};
// The columns of Cyrillic text in the DOS code page.
bool Oem(int i) { return i >= 1 && i <= 10; }

TZrConnection& Reference()
{
    static TZrConnection& connection = FuzzDatabase(QStringLiteral("DataBase.mdb"), &TDataBaseModule::CreateReferenceTables);
    return connection;
}

QByteArray Trimmed(QByteArray bytes)
{
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0'))
        bytes.chop(1);
    qsizetype from = 0;
    while (from < bytes.size() && (bytes[from] == ' ' || bytes[from] == '\0'))
        ++from;
    return bytes.mid(from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TZrConnection& c = Reference();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("RIC.dbf"), input);
    QFile::remove(FuzzInit() + QStringLiteral("fuzz/RIC.DBT"));
    c.Execute(QStringLiteral("DELETE FROM RIC"));

    // The records as the file holds them.
    TjbDBF table;
    table.ReadOnly = true;
    table.OnError = table.OnWarn = [](TjbDBF&, const QString&) {};
    table.SetFileName(file);
    const bool opened = table.Open();
    std::vector<std::vector<QByteArray>> records;
    bool hasColumns = opened;
    if (opened) {
        const int64_t headLen = qFromLittleEndian<uint16_t>(input.constData() + 8);
        const int64_t recLen = qFromLittleEndian<uint16_t>(input.constData() + 10);
        FUZZ_CHECK(table.RecordsCount() >= 0 && headLen + table.RecordsCount() * recLen <= input.size());
        std::vector<const TDBField*> fields;
        for (const char* column : Columns) {
            const TDBField* f = table.Explore(QLatin1String(column) + u'_');
            hasColumns = hasColumns && f;
            fields.push_back(f);
        }
        for (int32_t n = 0; n < table.RecordsCount(); ++n) {
            table.Seek(n);
            std::vector<QByteArray> values;
            for (int i = 0; i < table.FieldsCount(); ++i) {
                const TDBField& f = *table.GetField(i);
                FUZZ_CHECK(f.Offset >= 1 && f.Offset + f.Rec.len <= recLen);
                const QByteArray there = Trimmed(input.mid(headLen + n * recLen + f.Offset, f.Rec.len));
                FUZZ_CHECK_MSG(table.LoadBytes(f) == there, QStringLiteral("record %1, field %2").arg(n).arg(f.Name()));
            }
            if (hasColumns)
                for (const TDBField* f : fields)
                    values.push_back(table.LoadBytes(*f));
            records.push_back(std::move(values));
        }
        // The first record of a call, found by a search.
        if (hasColumns && !records.empty()) {
            const QString call = AnsiToString(records.back()[0]);
            int32_t first = -1;
            for (size_t n = 0; n < records.size() && first < 0; ++n)
                if (AnsiToString(records[n][0]).trimmed().compare(call.trimmed(), Qt::CaseInsensitive) == 0)
                    first = int32_t(n);
            FUZZ_CHECK(table.Find(QStringLiteral("CALL_"), call) == first);
        }
        table.Close();
    }

    const TRICImportResult result = ImportRICCallbook(c, file, {});
    QFile source(file);
    FUZZ_CHECK(source.open(QIODevice::ReadOnly) && source.readAll() == input);
    FUZZ_CHECK(result.Opened == hasColumns);
    if (!result.Opened) {
        FUZZ_CHECK(c.ExecuteScalar(QStringLiteral("SELECT count(*) FROM RIC")).toInt() == 0);
        return 0;
    }
    FUZZ_CHECK(result.Completed && result.Records == int64_t(records.size()));

    // One row per call as the table compares calls (the database's case-
    // blind collation, which reads a text up to its first NUL and its
    // length): the call of its first record, the values of its last.
    auto key = [](const QString& call) {
        QByteArray bytes = call.toUtf8();
        const qsizetype length = bytes.size(), nul = bytes.indexOf('\0');
        return QByteArray::number(length) + ':' + (nul < 0 ? bytes : bytes.left(nul)).toLower();
    };
    std::map<QByteArray, std::vector<QString>> byKey;
    for (const std::vector<QByteArray>& r : records) {
        std::vector<QString> values;
        for (int i = 0; i < 14; ++i)
            values.push_back(Oem(i) ? OemTextToUnicode(r[size_t(i)]) : AnsiToString(r[size_t(i)]));
        const auto [it, added] = byKey.emplace(key(values[0]), values);
        if (!added)
            std::copy(values.begin() + 1, values.end(), it->second.begin() + 1);
    }
    std::map<QString, std::vector<QString>> expected;
    for (const auto& [k, values] : byKey)
        expected[values[0]] = values;
    std::map<QString, std::vector<QString>> stored;
    TSqliteStatement q(c.Handle(), QStringLiteral("SELECT CALL, FAM, IM, OTCH, IND, REG, GOR, ULIC, TEL, PRIM, STRANA, EMAIL, URL, RDA FROM RIC"));
    while (q.Step()) {
        std::vector<QString> values;
        for (int i = 0; i < 14; ++i) {
            FUZZ_CHECK(!q.IsNull(i));
            values.push_back(q.Value(i).toString());
        }
        FUZZ_CHECK_MSG(stored.emplace(values[0], values).second, QStringLiteral("two rows of ") + values[0]);
    }
    auto text = [](const std::map<QString, std::vector<QString>>& rows) {
        QStringList out;
        for (const auto& [call, values] : rows) {
            QStringList v;
            for (const QString& s : values)
                v << QString::fromLatin1(s.toUtf8().toHex());
            out << v.join(u',');
        }
        return out.join(QStringLiteral("; "));
    };
    FUZZ_CHECK_MSG(stored == expected, QStringLiteral("stored %1\n  expected %2").arg(text(stored), text(expected)));
    return 0;
}
