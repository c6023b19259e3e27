#pragma once
// Topics: the log's plain outputs: the QSL request list, the column text
// file and the Excel workbook (.xlsx) laid out by a field list
// (Forms/ConvertToText.frm, Forms/ConvertToExcel.frm). Each writer reads
// the rows of an export cursor and writes to a device or a file; none knows
// windows or the database.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QTemporaryFile;
class TExportCursor;

// One output column: the log field, its title, its 1-based column in the
// text export (ignored by the Excel export).
struct TExportField {
    QString FieldName;
    QString HeaderName;
    int Position = 0;
};
using TExportFields = std::vector<TExportField>;

// A field list file: the first line skipped, empty lines skipped, every
// other line split at ";" into field name, title and column. False at the
// first line that does not give exactly three parts, or whose column is no
// number (`badLine` is that line).
bool ReadExportFields(const QByteArray& bytes, TExportFields& fields, QString& badLine);

// The QSL request list: WriteHead, then WriteQSO for each row.
class TQSLRequestWriter {
public:
    explicit TQSLRequestWriter(QIODevice& out) : FOut(out) {}
    void WriteHead(const QString& myCall);
    void WriteQSO(const TExportCursor& rows);
    bool Failed() const { return FFailed; }

private:
    void Line(const QString& text);
    QIODevice& FOut;
    std::vector<int> FColumns;
    bool FFailed = false;
};

// The column text file: WriteTitles, then WriteQSO for each row. Values go
// to their fields' columns on a line of blanks as wide as the last field's
// column plus its field size (`fieldSize`); a value reaching further
// lengthens the line. DateQSO by `dateFormat` (DD, MM, MMM, YY, YYYY in
// any case), TimeQSO as hours and minutes.
class TTextExportWriter {
public:
    TTextExportWriter(QIODevice& out, TExportFields fields, QString dateFormat, const std::function<int(const QString&)>& fieldSize);
    void WriteTitles();
    void WriteQSO(const TExportCursor& rows);
    bool Failed() const { return FFailed; }

private:
    void Line(const QString& text);
    QIODevice& FOut;
    TExportFields FFields;
    QString FDateFormat;
    int FWidth = 0;
    std::vector<int> FColumns;
    bool FFailed = false;
};

// How a log field's values go into a cell.
enum class TExcelCellKind { Text, Number, Date, Time, DateTime, Boolean };  // Boolean: "True" / "False"

// The Excel workbook: the titles bold and centred in row 1, then one row a
// QSO, left-aligned: numbers, dates and times typed, all else text. The
// sheet is streamed to a temporary file; Finish packs the workbook.
class TExcelExportWriter {
public:
    // `kindOf`: the cell kind of a log field; `countryName`: the text
    // written for the Country field (empty: the stored value).
    TExcelExportWriter(TExportFields fields, const std::function<TExcelCellKind(const QString&)>& kindOf,
                       std::function<QString(const QString& country)> countryName = {});
    ~TExcelExportWriter();
    void WriteTitles();
    void WriteQSO(const TExportCursor& rows);
    // Writes the workbook to `fileName` (throws EZrException; a failed
    // sheet write is reported here too).
    void Finish(const QString& fileName);

private:
    void Put(const QString& text);
    TExportFields FFields;
    std::vector<TExcelCellKind> FKinds;
    std::function<QString(const QString&)> FCountryName;
    std::unique_ptr<QTemporaryFile> FSheet;
    std::vector<int> FColumns;
    int FRow = 0;
    bool FFailed = false;
    QString FBuffer;
};
