#pragma once
// The ADIF writer: the header, one record of a row of the log (fields by the
// log field table's ADIF names and flags), whole files, and single QSOs for
// the log network, the UDP broadcast and the real-time senders.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <vector>

struct TFieldTag;
class TZrConnection;
class TZrDataSet;
class TExportCursor;

// Whom a record is for (one bit set); ADIFDestMultiple is added for a batch
// upload to several services.
constexpr uint64_t ADIFDestInternal = 1;
constexpr uint64_t ADIFDestFile = 2;
constexpr uint64_t ADIFDestLoTW = 4;
constexpr uint64_t ADIFDesteQSL = 8;
constexpr uint64_t ADIFDestClublog = 16;
constexpr uint64_t ADIFDestHamlog = 32;
constexpr uint64_t ADIFDestHRDlog = 64;
constexpr uint64_t ADIFDestQRZCOM = 128;
constexpr uint64_t ADIFDestMultiple = 268435456;

QString GetServiceName(uint64_t destination);
QString GetServiceSentFieldName(uint64_t destination);

// YYYYMMDD; empty for a date before day 1 (an empty date).
QByteArray DateToADIF(double date);
// HHMMSS of the time of day.
QByteArray TimeToADIF(double time);

// A field of ADIF 3 by its name (upper case); APP_ fields are not.
bool IsADIFFieldName(const QByteArray& name);

// A field the header declares: <USERDEFn:len:T>NAME.
struct TADIFUserDef {
    QByteArray Name;
    char Type = 'S';  // S text, M memo, B Boolean, N number, D date, T time
};

// "ADIF Export from Kavro", "Logs generated on " + generatedOn, an empty
// line, PROGRAMID, PROGRAMVERSION, ADIF_VER, the USERDEF lines, "<EOH>",
// each line ending in CR LF; in the ANSI code page.
QByteArray GetADIFHeader(const QString& generatedOn, const QString& versionText, const std::vector<TADIFUserDef>& userDefs);
// The same with the local time in the program's format and the program's version.
QByteArray GetADIFHeader(const std::vector<TADIFUserDef>& userDefs);

// What a record needs besides the row. DefaultADIFWriterOptions fills it
// from the program (station data, QSL-service settings, area separators,
// country tables, mode tables).
struct TADIFWriterOptions {
    uint64_t Destination = ADIFDestInternal;
    // Text, integer and memo values in UTF-8 (else the ANSI code page).
    bool ConvertToUTF8 = false;
    QString QSLMsgTemplate;     // eQSL/QSLMSG, destination eQSL
    QString StationCallsign;    // written when a row has none
    QString MyCountry;          // the station data's country (main prefix)
    QString MyCountySeparator;  // the station data's county separator
    std::function<QString(const QString& mainPrefix)> AreaSeparator;
    std::function<int(const QString& mainPrefix)> ADIFCodeOfMainPrefix;
    std::function<void(const QString& mode, const QString& subMode, QString& adifMode, QString& adifSubMode)> ModeToADIF;
};
TADIFWriterOptions DefaultADIFWriterOptions(uint64_t destination, bool convertToUTF8);

// The value of log field entry `index` of the row; null when the row has none.
using TADIFValueOf = std::function<QVariant(int logField)>;

class TADIFWriter {
public:
    TADIFWriter(const TFieldTag* table, int count, TADIFWriterOptions options);

    // The row as one record: its fields, one blank after each, "<EOR>".
    void AppendRecord(const TADIFValueOf& valueOf, QByteArray& out) const;
    QByteArray GetADIFRecord(const TADIFValueOf& valueOf) const;
    // One field of the row ("<NAME:len>value "), empty when not written.
    QByteArray GetADIFField(int index, const TADIFValueOf& valueOf) const;
    // The written fields whose names are neither ADIF fields nor APP_.
    std::vector<TADIFUserDef> UserDefs() const;
    const TADIFWriterOptions& Options() const { return FOptions; }
    // A text went out in the ANSI code page that cannot hold it (a "?" for
    // each character it lacks).
    bool LostText() const { return FLostText; }

    // Reads a cursor's columns by log field index (map made once).
    TADIFValueOf CursorValues(const TExportCursor& rows) const;

private:
    struct TEntry {
        int Index;
        QByteArray Name;
        int Rule;
        int Kind;
    };
    struct TRowContext;
    TRowContext Context(const TADIFValueOf& valueOf) const;
    void AppendField(const TEntry& e, const TADIFValueOf& valueOf, const TRowContext& ctx, QByteArray& out) const;
    void AppendEncoded(const QString& text, bool asText, QByteArray& out) const;

    const TFieldTag* FTable;
    int FCount;
    TADIFWriterOptions FOptions;
    std::vector<TEntry> FEntries;
    int FMode = -1, FSubMode = -1, FCountry = -1, FState = -1, FName = -1, FBand = -1, FQSLRequest = -1, FMyState = -1;
    mutable bool FLostText = false;
};

// The account line of the eQSL upload format, added by the upload in memory
// and never written into a file: "<EQSL_USER:n>login <EQSL_PSWD:n>password"
// (lengths in bytes of the UTF-8 text).
QByteArray EQSLAccountLine(const QString& login, const QString& password);

// Writes every row to a new file (header, a blank line, one record per
// line). Texts go in UTF-8 with convertToUTF8, else in the ANSI code page;
// when a text does not fit that (or its ANSI bytes would read back as
// another UTF-8 text), the whole file is written in UTF-8 and the
// messages window gets one line saying so. Shows "Can not create file:" when the file cannot be made; for
// eQSL, with showMessages, an empty login or password ("Error eQSLUpload!")
// leaves an empty file and gives false. The account line is not written.
bool ExportLogToADIF(const QString& fileName, TExportCursor& rows, bool showMessages, uint64_t destination,
                     bool convertToUTF8 = false);
bool ExportLogToADIF(const QString& fileName, TZrDataSet& dataSet, bool showMessages, uint64_t destination,
                     bool convertToUTF8 = false);
// A forward-only query: selectText + "  " + condition + sortClause.
bool ExportQueryToADIF(const QString& fileName, TZrConnection& connection, const QString& selectText,
                       const QString& condition, const QString& sortClause, bool showMessages, uint64_t destination);
// One QSO of a log table by its key (bound), as text from the ANSI code
// page; empty when there is no such row.
QString GetQSOAsADIF(TZrConnection& connection, const QString& logTable, int64_t key, uint64_t destination);
