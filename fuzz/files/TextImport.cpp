// The text import of the import window: a log in fixed columns laid out
// by the template of its first line, into the log, as "Import" with the
// text source runs it.
// Oracle (support/FuzzImport.h): the import counts the lines after the
// template, stores each as the record insert prepares it, in order, and
// stores the same again when run again; a line whose date or hour is no
// number ends the import with nothing stored, naming that line.
#include "fuzz/support/FuzzImport.h"
#include "exchange/imports/ImportText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLog& log = FuzzLog();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("log.txt"), input);
    const TADIFFieldMap fields = TADIFFieldMap::Default();
    const QList<QByteArray> lines = FuzzFileLines(input);
    std::vector<TFuzzRecordValues> records;
    int failing = 0;  // the first line that cannot be read, 1-based
    if (!lines.isEmpty()) {
        const TTextTemplate layout = ReadTextTemplate(lines.front());
        TADIFRecord record;
        for (qsizetype i = 1; i < lines.size() && !failing; ++i) {
            QString error;
            if (ReadTextQSO(lines[i], layout, fields, record, error))
                records.push_back(FuzzRecordValues(record));
            else
                failing = int(i + 1);
        }
    }
    const TImportOutcome outcome =
        FuzzCheckImport(log, [&](TImportWindowState& state) { return ImportFromText(*log.Module, file, state); }, records);
    if (failing)
        FUZZ_CHECK_MSG(outcome.RolledBack && outcome.Reason.startsWith(QStringLiteral("Line %1:").arg(failing)), outcome.Reason);
    else
        FUZZ_CHECK_MSG(!outcome.RolledBack, outcome.Reason);
    return 0;
}
