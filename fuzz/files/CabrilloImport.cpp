// The Cabrillo import of the import window: the file's QSO lines into the
// log, as "Import" with the Cabrillo source runs it.
// Oracle (support/FuzzImport.h): the import counts the QSO lines the
// Cabrillo reader takes, stores each as the record insert prepares it, in
// order, and stores the same again when run again.
#include "fuzz/support/FuzzImport.h"
#include "exchange/imports/ImportText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLog& log = FuzzLog();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("log.cbr"), input);
    const TADIFFieldMap fields = TADIFFieldMap::Default();
    std::vector<TFuzzRecordValues> records;
    TADIFRecord record;
    for (const QByteArray& line : FuzzFileLines(input))
        if (ReadCabrilloQSO(line, fields, record))
            records.push_back(FuzzRecordValues(record));
    const TImportOutcome outcome =
        FuzzCheckImport(log, [&](TImportWindowState& state) { return ImportFromCabrillo(*log.Module, file, state); }, records);
    // Nothing in a Cabrillo file ends the import early.
    FUZZ_CHECK_MSG(!outcome.RolledBack, outcome.Reason);
    return 0;
}
