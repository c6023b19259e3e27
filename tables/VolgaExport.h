#pragma once
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QIODevice;

namespace Volga {

class TVolgaDataset;

using TExportCallbackEvent = std::function<void(int percent)>;

// Base of the writers: the data set they walk, forgotten when it goes.
class TVolgaConverter {
public:
    TVolgaConverter() = default;
    virtual ~TVolgaConverter();
    TVolgaConverter(const TVolgaConverter&) = delete;
    TVolgaConverter& operator=(const TVolgaConverter&) = delete;
    TVolgaDataset* Dataset() const { return FDataset; }
    void SetDataset(TVolgaDataset* dataset);
    TExportCallbackEvent OnCallback;

protected:
    // Opens a closed data set and goes to its first record; false without one.
    bool Prepare();
    void Progress(int percent);

private:
    TVolgaDataset* FDataset = nullptr;
    int FLastPercent = -1;
};

// The XML persistence format of recordsets (rowset schema), one element a
// line. The text is written in Encoding when the system knows it, else in
// the ANSI code page, and the declaration names what was written.
class TVolgaXMLConverter : public TVolgaConverter {
public:
    QString Origin = QStringLiteral("Table");
    QString Encoding = QStringLiteral("windows-1252");
    void XMLToFile(const QString& fileName);
    void XMLToStream(QIODevice* stream);

private:
    QByteArray Build();
};

// A dBASE III file without a memo file; texts in the OEM code page with ToOEM.
class TVolgaDBFConverter : public TVolgaConverter {
public:
    bool ToOEM = true;
    QByteArray Build();  // the whole file
    void DBFToFile(const QString& fileName);  // only for a ".dbf" name (any case)
    void DBFToStream(QIODevice* stream);
};

// An Office Open XML workbook (.xlsx): one sheet, a bold header row of the
// display labels, the values typed (numbers, dates, booleans, texts).
class TVolgaXLSConverter : public TVolgaConverter {
public:
    void XLSToFile(const QString& fileName);
};

// The language driver byte of a dBASE III header for code page numbers.
int DbfLanguageDriver(bool toOEM, int codePage);
// The program's ANSI code page as a number (1251), 0 when it has none; and
// the OEM code page that goes with it.
int AnsiCodePageNumber();
int OemCodePageFor(int ansiCodePage);

// Delimited text: a value in double quotes with inner quotes doubled.
QString QuoteDelimited(const QString& value);
// Reads delimited text into records of values. With quotes, a value that
// begins with a double quote runs to its closing quote (which may hold the
// delimiter and line breaks; doubled quotes stand for one) and loses the
// quotes. Lines end at CR LF, LF or CR; a last line break ends no record.
std::vector<QStringList> ReadDelimitedRecords(const QString& text, QChar delimiter, bool quotes);
// As above; with apostrophes an unquoted value in apostrophes also loses them.
std::vector<QStringList> ReadDelimitedRecords(const QString& text, QChar delimiter, bool quotes, bool apostrophes);

}  // namespace Volga
