#pragma once
// Topics: the two contest-log formats the log exports to: Cabrillo 3.0
// (TCabrilloWriter) and EDI in the REG1TEST form (TEDIWriter). Both read
// the rows of an export cursor and write ANSI text with CR LF to a device;
// neither knows windows or the database.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QIODevice;
class TExportCursor;

// Places of a written file (header keys, QSOs) for one line of the
// messages window: the first ones in file order and how many more.
class TNamedPlaces {
public:
    void Add(const QString& where);
    bool Any() const { return FCount > 0; }
    // "a, b" and " (and N more)".
    QString List() const;

private:
    static constexpr int MaxNamed = 20;
    QStringList FPlaces;
    int FCount = 0;
};

// What a writer could not write in the ANSI code page (its letters became
// "?"): the header keys and QSOs, in file order, for one line of the
// messages window once the file is written.
class TLostLetters {
public:
    void Check(const QString& line, const QString& where);
    bool Any() const { return FPlaces.Any(); }
    // Empty when nothing was lost; else names the first places and how
    // many more there were.
    QString Message(const QString& fileKind, const QString& fileName) const;

private:
    TNamedPlaces FPlaces;
};

// The Cabrillo header values, as the setup dialog holds them.
struct TCabrilloHeader {
    QString Location, Contest, CreatedBy, Callsign;
    QString Assisted, Band, Mode, Operator, Power, Station, Time, Transmitter, Overlay;
    QString Operators, Club, Name;
    QStringList Address, Soapbox;
};

// The frequency column: kHz below 50 MHz (truncated), from 50 MHz the
// band designation ("50", "144", "432", "1.2G" ... "LIGHT"); "0" for none
// (0, below 0, not finite).
QString CabrilloFrequency(double mhz);
// CW, PH (SSB, AM and the other modes of the phone group), FM, RY (RTTY),
// DG (the digital group and modes the mode table does not know).
QString CabrilloMode(const QString& mode);
// The CREATED-BY value: "Kavro " and the program version.
QString CabrilloCreatedBy();

// Writes a whole Cabrillo log: WriteHeader, WriteQSO for each row, WriteEnd.
// Write errors are kept in Failed() (the device's error string in Error()).
// Whatever the log holds, a value never breaks its line: control characters
// and line separators become blanks. Nor does it divide the QSO line's
// fields, which blanks divide: a blank inside a value becomes "_", and the
// QSOs where that was done are named (JoinedBlanksMessage).
class TCabrilloWriter {
public:
    TCabrilloWriter(QIODevice& out, const QString& sentCall);
    void WriteHeader(const TCabrilloHeader& header);
    void WriteQSO(const TExportCursor& rows);  // the cursor's current row
    void WriteEnd();
    bool Failed() const { return FFailed; }
    QString Error() const;
    const TLostLetters& LostLetters() const { return FLost; }
    // Empty when no value had a blank inside; else names the QSOs (and the
    // fields) where "_" stands for one.
    QString JoinedBlanksMessage(const QString& fileName) const;

private:
    void Line(const QString& text, const QString& where = {});
    QIODevice& FOut;
    QString FSentCall;
    bool FSentCallJoined = false;  // until named
    TLostLetters FLost;
    TNamedPlaces FJoined;
    std::vector<int> FColumns;  // resolved at the first row
    QHash<QString, QString> FModes;  // log mode -> Cabrillo mode, as met
    bool FFailed = false;
};

// REG1TEST QSO points: the great-circle distance between the centres of
// two 6-character locators in km (111.2 km per degree), truncated, plus 1;
// 0 when either is no valid 6-character locator.
int EDIQSOPoints(const QString& fromLocator, const QString& toLocator);
// A contest number zero-padded to three digits ("7" -> "007"); a number
// that is not all digits, or is empty, is kept as it is.
QString EDINumber(const QString& number);
// The mode code of the record: SSB 1, CW 2, AM 5, FM 6, RTTY 7, SSTV 8,
// ATV 9; empty for any other mode.
QString EDIModeCode(const QString& mode);

// Writes an EDI log: WriteHead (the header keys in order with their values,
// then "[Remarks]" and its lines), WriteCount before the first record,
// WriteQSO for each row. Header lines are at most 75 characters: a longer
// header value is cut, a longer remark is wrapped; a record is never cut.
// Control characters and line separators become blanks, a ";" inside a
// record's field too (it would be a field of its own), and a remark line
// never starts with "[" (a reader would take it for the next section).
class TEDIWriter {
public:
    TEDIWriter(QIODevice& out, const QString& ownLocator);
    void WriteHead(const QStringList& keys, const QStringList& values, const QStringList& remarks);
    void WriteCount(int64_t count);
    void WriteQSO(const TExportCursor& rows);
    bool Failed() const { return FFailed; }
    QString Error() const;
    const TLostLetters& LostLetters() const { return FLost; }

private:
    void Line(const QString& text, const QString& where = {});
    void Record(const QString& text, const QString& where);
    QIODevice& FOut;
    QString FOwnLocator;
    TLostLetters FLost;
    std::vector<int> FColumns;
    bool FFailed = false;
};
