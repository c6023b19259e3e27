// The writers fed hostile values through the received-QSO door: the input
// is an ADIF buffer as the log network, the UDP broadcast or DM780 deliver
// it (StoreReceivedADIF), stored in a real log and exported as Cabrillo,
// EDI and ADIF.
// Oracle: every Cabrillo QSO line is one line of at most its template's
// eleven fields; every EDI record one line of 15 fields; every ADIF record
// reads back to the texts the log stored.
// (A value of blanks only is an empty field: its column holds blanks.)
#include "fuzz/support/FuzzLog.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/adif/ADIFReader.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/exports/ContestLogWriters.h"
#include "exchange/ExportLoop.h"
#include "exchange/imports/ImportRecord.h"
#include "Utils/db/LogFieldIds.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/station/FndCall.h"
#include <QBuffer>
#include <QDir>
#include <map>

namespace {

TFuzzLog& Log()
{
    static TFuzzLog& log = [] () -> TFuzzLog& {
        // The system's country files: a received QSO gets its country.
        const QString folder = FuzzInit() + QStringLiteral("country");
        InstallDefaultCountryFiles(folder);
        TCountryLoadMessages messages;
        LoadCountryFiles(folder, &messages);
        return FuzzLog();
    }();
    return log;
}

const QString kSelect = QStringLiteral("SELECT * FROM Main ORDER BY KeyField");

QStringList Lines(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
}

// The text columns the ADIF writer writes as they are (no rule of its own
// makes their value), by log field entry.
bool PlainTextField(const TFieldTag& f)
{
    static const QStringList ruled = {"Mode", "SubMode", "Country", "County", "MyCounty", "QSLR_Legend", "QSLS_Legend",
                                      "Color", "StationCallsign", "QSLR"};
    return f.ExportToADIFFile && (f.DataType == TFieldType::ftWideString || f.DataType == TFieldType::ftString) &&
           !f.ToADIFName.isEmpty() && f.ToADIFName == f.FromADIFName && !ruled.contains(f.FieldName);
}

// A value as a line holds it: control characters and line separators
// are blanks, and the blanks about it go.
QString WrittenText(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            c = u' ';
    return text.trimmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLog& log = Log();
    log.C().Execute(QStringLiteral("DELETE FROM Main"));
    const int stored = StoreReceivedADIF(*log.Module, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    MessagesQueue().Clear();
    if (stored <= 0)
        return 0;

    QBuffer cabrillo;
    cabrillo.open(QIODevice::WriteOnly);
    TCabrilloWriter cw(cabrillo, QStringLiteral("R3A"));
    TCabrilloHeader header;
    header.Contest = QStringLiteral("RDXC");
    header.Callsign = QStringLiteral("R3A");
    cw.WriteHeader(header);
    {
        TQueryExportCursor rows(log.C(), kSelect, {});
        for (bool more = rows.First(); more; more = rows.Next())
            cw.WriteQSO(rows);
    }
    cw.WriteEnd();
    // The template's eleven fields: frequency, mode, date, time, sent call,
    // sent RST and exchange, call, received RST and exchange, transmitter;
    // the five of the QSO may be empty (their columns then hold blanks).
    std::vector<int> filled;
    {
        TQueryExportCursor rows(log.C(), kSelect, {});
        for (bool more = rows.First(); more; more = rows.Next()) {
            int n = 6;
            for (const char* name : {"RSTS", "ContestNrSend", "Call", "RSTR", "ContestNrReceive"})
                if (!WrittenText(rows.Value(rows.ColumnIndex(QLatin1String(name))).toString()).isEmpty())
                    ++n;
            filled.push_back(n);
        }
    }
    size_t qsoLines = 0;
    for (const QString& line : Lines(cabrillo.data())) {
        for (QChar c : line)
            FUZZ_CHECK_MSG(c.unicode() >= 0x20 && c.unicode() != 0x7F, line);
        if (!line.startsWith(QStringLiteral("QSO:")))
            continue;
        FUZZ_CHECK(qsoLines < filled.size());
        const qsizetype fields = line.split(u' ', Qt::SkipEmptyParts).size() - 1;
        FUZZ_CHECK_MSG(fields == filled[qsoLines], QStringLiteral("%1 fields, %2 filled: ").arg(fields).arg(filled[qsoLines]) + line);
        ++qsoLines;
    }
    FUZZ_CHECK(qsoLines == size_t(stored));

    QBuffer edi;
    edi.open(QIODevice::WriteOnly);
    TEDIWriter ew(edi, QStringLiteral("KO85UR"));
    ew.WriteHead({QStringLiteral("TName"), QStringLiteral("PCall")}, {QStringLiteral("Test"), QStringLiteral("R3A")}, {});
    ew.WriteCount(stored);
    {
        TQueryExportCursor rows(log.C(), kSelect, {});
        for (bool more = rows.First(); more; more = rows.Next())
            ew.WriteQSO(rows);
    }
    const QStringList ediLines = Lines(edi.data());
    const qsizetype records = ediLines.indexOf(QStringLiteral("[QSORecords;%1]").arg(stored));
    FUZZ_CHECK(records >= 0);
    int ediRecords = 0;
    for (qsizetype i = records + 1; i < ediLines.size(); ++i) {
        if (ediLines[i].isEmpty())
            continue;
        ++ediRecords;
        for (QChar c : ediLines[i])
            FUZZ_CHECK_MSG(c.unicode() >= 0x20 && c.unicode() != 0x7F, ediLines[i]);
        FUZZ_CHECK_MSG(ediLines[i].count(u';') == 14, ediLines[i]);
    }
    FUZZ_CHECK(ediRecords == stored);

    // ADIF: the file the export writes, read back, against the stored rows.
    const QString file = FuzzInit() + QStringLiteral("fuzz/export.adi");
    {
        TQueryExportCursor rows(log.C(), kSelect, {});
        FUZZ_CHECK(ExportLogToADIF(file, rows, false, ADIFDestFile));
    }
    std::vector<std::map<int, QString>> storedTexts;
    {
        TQueryExportCursor rows(log.C(), kSelect, {});
        const TFieldTag* t = LogFieldTable();
        for (bool more = rows.First(); more; more = rows.Next()) {
            std::map<int, QString> texts;
            for (int i = 1; i < LogFieldCountConst; ++i) {
                if (!PlainTextField(t[i]))
                    continue;
                const int column = rows.ColumnIndex(t[i].FieldName);
                if (column >= 0)
                    texts[i] = rows.Value(column).toString();
            }
            storedTexts.push_back(std::move(texts));
        }
    }
    std::vector<std::map<int, QString>> readTexts;
    const TADIFFieldMap map = TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    ParseADIFFile(file, map, [&](TADIFRecord& r) {
        std::map<int, QString> texts;
        for (const auto& [i, text] : storedTexts.empty() ? std::map<int, QString>() : storedTexts.front())
            texts[i] = r.Text(i);
        readTexts.push_back(std::move(texts));
        return true;
    });
    FUZZ_CHECK(readTexts.size() == storedTexts.size());
    for (size_t n = 0; n < storedTexts.size(); ++n)
        for (const auto& [i, text] : storedTexts[n])
            FUZZ_CHECK_MSG(readTexts[n][i] == text, QStringLiteral("%1: stored \"%2\", read back \"%3\"")
                                                        .arg(LogFieldTable()[i].FieldName, text, readTexts[n][i]));
    return 0;
}
