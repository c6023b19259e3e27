// ADIF (ADI) read from a buffer and from a mapped file, as the import reads
// a file and the log network and the UDP receivers read a datagram.
// Oracle: both reads give the same records and issues; every record,
// written back as ADIF from the values read, reads to the same values.
#include "fuzz/support/FuzzSupport.h"
#include "exchange/adif/ADIFReader.h"
#include "log/LogFields.h"
#include "Utils/db/LogFieldIds.h"
#include <QStringList>
#include <vector>

namespace {

struct TRead {
    std::vector<std::vector<QByteArray>> Records;  // slot bytes
    std::vector<QString> Texts;                    // the values as text, one line per record
    std::vector<int64_t> Offsets;
    std::vector<QString> Issues;
    bool Result = false;
};

TRead Collect(const std::function<bool(const TADIFRecordCallback&, const TADIFIssueCallback&)>& read)
{
    TRead out;
    out.Result = read(
        [&](TADIFRecord& r) {
            std::vector<QByteArray> fields(TADIFRecord::SlotCount);
            QStringList texts;
            for (int i = 1; i < TADIFRecord::SlotCount; ++i) {
                fields[size_t(i)] = r.Bytes(i);
                texts << r.Text(i);
            }
            FUZZ_CHECK(r.Percent >= 0 && r.Percent <= 100);
            FUZZ_CHECK(r.RawLength >= 0);
            out.Records.push_back(std::move(fields));
            out.Texts.push_back(texts.join(u'|'));
            out.Offsets.push_back(r.Offset);
            return true;
        },
        [&](const TADIFIssue& i) {
            out.Issues.push_back(QStringLiteral("%1@%2:%3").arg(int(i.Kind)).arg(i.Offset).arg(i.Line));
            ADIFIssueText(i);
            ADIFBadRecordEntry(i);
        });
    return out;
}

const TADIFFieldMap& Map()
{
    static const TADIFFieldMap map = [] {
        InitLogFieldTable();
        return TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    }();
    return map;
}

// The fields that come back under their own ADIF name (a name two entries
// share fills the first).
bool WrittenBack(int slot)
{
    const QByteArray& name = LogFieldTable()[slot].FromADIFName;
    if (name.isEmpty())
        return false;
    const TADIFFieldMap::TEntry* e = Map().Find(name.constData(), int(name.size()));
    return e && e->Index == slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const TADIFFieldMap& map = Map();
    const QByteArray input = FuzzBytes(data, size);
    const TRead buffer = Collect([&](const TADIFRecordCallback& rec, const TADIFIssueCallback& issue) {
        return ParseADIFBuffer(input.constData(), input.size(), map, rec, issue);
    });
    if (size > 0) {
        const QString file = FuzzWriteFile(QStringLiteral("fuzz.adi"), input);
        const TRead mapped = Collect([&](const TADIFRecordCallback& rec, const TADIFIssueCallback& issue) {
            return ParseADIFFile(file, map, rec, issue);
        });
        FUZZ_CHECK(mapped.Result == buffer.Result);
        FUZZ_CHECK(mapped.Records == buffer.Records);
        FUZZ_CHECK(mapped.Texts == buffer.Texts);
        FUZZ_CHECK(mapped.Offsets == buffer.Offsets);
        FUZZ_CHECK(mapped.Issues == buffer.Issues);
    }

    // Written back: one tag per value, under the field's ADIF name.
    QByteArray written = "<EOH>\r\n";
    std::vector<std::vector<QByteArray>> expected;
    for (const std::vector<QByteArray>& fields : buffer.Records) {
        std::vector<QByteArray> kept(TADIFRecord::SlotCount);
        for (int i = 1; i < TADIFRecord::SlotCount; ++i) {
            if (fields[size_t(i)].isEmpty() || !WrittenBack(i))
                continue;
            kept[size_t(i)] = fields[size_t(i)];
            written += '<' + LogFieldTable()[i].FromADIFName + ':' + QByteArray::number(fields[size_t(i)].size()) + '>' +
                       fields[size_t(i)] + ' ';
        }
        written += "<EOR>\r\n";
        expected.push_back(std::move(kept));
    }
    const TRead again = Collect([&](const TADIFRecordCallback& rec, const TADIFIssueCallback& issue) {
        return ParseADIFBuffer(written.constData(), written.size(), map, rec, issue);
    });
    FUZZ_CHECK(again.Issues.empty());
    FUZZ_CHECK_MSG(again.Records == expected, QString::fromLatin1(written.left(2000)));
    return 0;
}
