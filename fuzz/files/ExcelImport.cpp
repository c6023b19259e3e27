// The Excel import of the import window: the first worksheet of an .xlsx
// workbook into the log by a column mapping, as "Import" with the Excel
// source runs it. An input that starts as a zip ("PK") is the workbook
// itself; any other is the text of its parts, separated by lines "--":
// the sheet, the shared strings, the workbook and its relationships (the
// later ones optional), put into a workbook of the usual layout here, so
// that the fuzzer reaches the XML behind the zip's checksums.
// Oracle (support/FuzzImport.h): the workbook reads twice to the same rows;
// the import stores, in order, each row after the titles as the record
// insert prepares it, and the same again when run again; a workbook that
// cannot be read to its end ends the import with nothing stored.
#include "fuzz/support/FuzzImport.h"
#include "exchange/imports/ImportExcel.h"
#include "exchange/imports/XlsxReader.h"
#include <zip.h>

namespace {

const QByteArray Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray Relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray Workbook(const QByteArray& input)
{
    if (input.startsWith("PK"))
        return input;
    const QList<QByteArray> parts = FuzzSplit(input, QByteArrayLiteral("\n--\n"), 4);
    const QByteArray sheet = parts[0];
    const QByteArray shared = parts.size() > 1 ? parts[1] : QByteArray("<sst xmlns=\"" + Main + "\"/>");
    const QByteArray workbook =
        parts.size() > 2 ? parts[2]
                         : "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Relations +
                               "\"><workbookPr/><sheets><sheet name=\"QSOs\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        parts.size() > 3 ? parts[3]
                         : "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" + Relations + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                           "<Relationship Id=\"rId2\" Type=\"" + Relations + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                           "</Relationships>";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    FUZZ_CHECK(zip);
    zip_source_keep(target);
    const std::pair<const char*, const QByteArray*> files[] = {{"xl/workbook.xml", &workbook},
                                                               {"xl/_rels/workbook.xml.rels", &rels},
                                                               {"xl/sharedStrings.xml", &shared},
                                                               {"xl/worksheets/sheet1.xml", &sheet}};
    for (const auto& [name, bytes] : files) {
        zip_source_t* s = zip_source_buffer(zip, bytes->constData(), zip_uint64_t(bytes->size()), 0);
        const zip_int64_t index = zip_file_add(zip, name, s, ZIP_FL_OVERWRITE);
        FUZZ_CHECK(index >= 0);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    FUZZ_CHECK(zip_close(zip) == 0);
    QByteArray out;
    FUZZ_CHECK(zip_source_open(target) == 0);
    zip_source_seek(target, 0, SEEK_END);
    out.resize(qsizetype(zip_source_tell(target)));
    zip_source_seek(target, 0, SEEK_SET);
    FUZZ_CHECK(zip_source_read(target, out.data(), zip_uint64_t(out.size())) == out.size());
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

const std::vector<TConvertFromExcelFields>& Mapping()
{
    static const std::vector<TConvertFromExcelFields> mapping = [] {
        const QString file = FuzzWriteFile(QStringLiteral("ConfigSaveToExcel.txt"),
                                           "DateQSO;1\r\nTimeQSO;2\r\nCall;3\r\nFreq;4\r\nMode;5\r\nName;6\r\nRSTS;7\r\n"
                                           "RSTR;8\r\nQTH;9\r\nInfo;10\r\nWWLoc;11\r\nQSLR;12\r\nWAZ;13\r\nNoSuchField;2\r\n");
        std::vector<TConvertFromExcelFields> m;
        QString error;
        FUZZ_CHECK_MSG(LoadExcelMapping(file, m, error), error);
        return m;
    }();
    return mapping;
}

// The rows of the sheet as text: row number, then the cells.
bool ReadSheet(const QString& file, QStringList& rows, std::vector<TFuzzRecordValues>* records)
{
    TXlsxReader sheet;
    QString error;
    if (!sheet.Open(file, error))
        return false;
    TADIFRecord record;
    return sheet.ReadRows(
        [&](int row, const TXlsxRow& cells, int percent) {
            FUZZ_CHECK(percent >= 0 && percent <= 100);
            QString text = QString::number(row);
            for (int c = 1; c <= cells.LastColumn(); ++c)
                text += u'\x1f' + QString::number(int(cells.Cell(c).Kind)) + u':' + TXlsxReader::CellText(cells.Cell(c));
            rows << text;
            if (records && row >= 2) {
                record.Clear();
                for (const TConvertFromExcelFields& m : Mapping()) {
                    const TXlsxCell& cell = cells.Cell(m.Column);
                    double serial = 0;
                    const bool date = m.FieldName == QLatin1String("DateQSO"), time = m.FieldName == QLatin1String("TimeQSO");
                    const QString value = !date && !time ? TXlsxReader::CellText(cell)
                                          : !sheet.CellDateTime(cell, serial) ? QString()
                                          : date ? sheet.SerialToDate(serial)
                                                 : TXlsxReader::SerialToTime(serial);
                    record.SetValueByFieldName(m.FieldName, value);
                }
                records->push_back(FuzzRecordValues(record));
            }
            return true;
        },
        error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLog& log = FuzzLog();
    Mapping();
    const QString file = FuzzWriteFile(QStringLiteral("log.xlsx"), Workbook(FuzzBytes(data, size)));
    QStringList rows, again;
    std::vector<TFuzzRecordValues> records;
    const bool read = ReadSheet(file, rows, &records);
    FUZZ_CHECK(ReadSheet(file, again, nullptr) == read && again == rows);
    const TImportOutcome outcome = FuzzCheckImport(
        log, [&](TImportWindowState& state) { return ImportFromExcel(*log.Module, file, Mapping(), state); }, records);
    FUZZ_CHECK_MSG(outcome.RolledBack == !read, outcome.Reason);
    return 0;
}
