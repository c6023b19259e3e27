// The .zr tables (TZrTable's stream block): the input is loaded, every
// value of every record read, saved and loaded again.
// Oracle: what a load accepts saves to bytes that load to the same values
// and save to the same bytes again.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/ZrTable.h"
#include <QStringList>

namespace {

QStringList ValuesOf(TZrTable& table)
{
    QStringList out;
    for (int i = 0; i < table.Fields().Count(); ++i) {
        const ZrTbl::TZrField* f = table.Fields()[i];
        out << f->FieldName() + QLatin1Char(':') + QString::number(int(f->DataType())) + QLatin1Char(':') +
                   QString::number(f->Size());
    }
    table.SetActive(true);
    for (table.First(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.Fields().Count(); ++i) {
            const ZrTbl::TZrField* f = table.Fields()[i];
            out << f->AsString();
            out << QString::fromLatin1(f->AsBytes().toHex());
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray input = FuzzBytes(data, size);
    TZrTable table;
    int64_t consumed = 0;
    if (!table.LoadFromBytes(input, &consumed)) {
        FUZZ_CHECK(!table.LastError().isEmpty());
        return 0;
    }
    FUZZ_CHECK(consumed <= int64_t(size));
    const QStringList values = ValuesOf(table);
    const QByteArray saved = table.SaveToBytes();

    TZrTable again;
    FUZZ_CHECK_MSG(again.LoadFromBytes(saved), again.LastError());
    FUZZ_CHECK_MSG(ValuesOf(again) == values, QStringLiteral("loaded: %1\nagain: %2").arg(values.join(u'|'), ValuesOf(again).join(u'|')));
    FUZZ_CHECK(again.SaveToBytes() == saved);

    // The key search and sort over whatever the fields hold.
    if (table.Fields().Count() > 0) {
        const QString first = table.Fields()[0]->FieldName();
        try {
            table.Find(first, {values.value(values.size() - 1)}, true);
            QStringList found;
            table.FindAtBegin(first, {QStringLiteral("A")}, true, found);
            table.Sort(first, true);
        } catch (const EZrException&) {
            // A field that takes no key says so by throwing.
        }
    }
    return 0;
}
