#pragma once
// The two line-oriented import formats: Cabrillo QSO lines and text logs in
// fixed columns laid out by a template in the first line. Each line becomes
// a record of ADIF-form values (dates YYYYMMDD, frequencies in MHz) handed
// to the same record insert as an ADIF import, so dupes, options, counters
// and country data work alike. No bad-record file is written.
#include "ImportRun.h"
#include <QByteArray>
#include <QString>

class TADIFFieldMap;
class TADIFRecord;

// The frequency column of a Cabrillo line in MHz: kHz, or a band from 6 m
// up ("50", "144", "432", "1.2G" ... "LIGHT") as the band's lower edge; 0
// for anything else.
double CabrilloFrequencyMHz(const QByteArray& token);
// One Cabrillo line into `record` (emptied first). False for a line that
// does not start with "QSO:" or whose frequency is not a whole number of kHz.
// The tokens after the time are split into a sent and a received half, so
// the worked call is found whatever the exchange's length.
bool ReadCabrilloQSO(const QByteArray& line, const TADIFFieldMap& fields, TADIFRecord& record);

// The column template of a text log: the first and last column (1-based,
// inclusive) of each field letter, 0 when the letter does not occur.
struct TTextTemplate {
    struct TSpan {
        int First = 0, Last = 0;
    };
    TSpan Columns[128];
    double FreqDivisor = 1;  // "f" columns hold kHz
    const TSpan& Of(char letter) const { return Columns[static_cast<unsigned char>(letter) & 0x7F]; }
};
TTextTemplate ReadTextTemplate(const QByteArray& line);

// One text line by the template into `record` (emptied first). False with
// `error` set when a day, month number, year or hour is not a number.
bool ReadTextQSO(const QByteArray& line, const TTextTemplate& layout, const TADIFFieldMap& fields,
                 TADIFRecord& record, QString& error);

// The imports of the import window; as ImportFromADIF: one transaction, a
// savepoint per record, anything that ends the import early (an unreadable
// date in a text line, a failing insert) rolls it back with the reason.
// FileRead is false for a file that cannot be opened.
TImportOutcome ImportFromCabrillo(TLogDataModule& module, const QString& fileName, TImportWindowState& state);
TImportOutcome ImportFromText(TLogDataModule& module, const QString& fileName, TImportWindowState& state);
