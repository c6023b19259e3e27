#pragma once
// The two CD-ROM callbooks (the QRZ callbook CD through QRZCall.dll and its
// index CALLBKC.IDX, the RAC callbook CD through raccd32a.dll) as a last
// local source of name and QTH. Both libraries are Windows libraries: on
// this system the installed provider has none, so InitCDCallbooks says so
// where it would load one, the settings stay, and nothing is found. A
// provider that can load them (tests install a fake) gets the calls and
// buffers the libraries define; their records are split by the pure
// functions below.
//
// Settings, CallBook section of the main settings file, read when used:
// InsertDataFromQRZCallbook (false), QRZPath ("C:\CALLBK"),
// InsertDataFromRACCallbook (false), RACPath ("E:").
// Main thread only.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// --- Records, pure -----------------------------------------------------------

constexpr int QRZCDRecordSize = 300;  // bytes of UTF-16 text
constexpr int RACAnswerSize = 501;    // single-byte text

struct TQRZCDRecord {
    QString LastName, FirstName, Street, City, Zip, ExCall;
    bool operator==(const TQRZCDRecord&) const = default;
};
// The record a QRZ CD look-up writes: UTF-16 LE text, fields separated by
// "," and ended by a zero character or the buffer's end. Field 2 holding a
// digit is an ex-call and ends the record.
TQRZCDRecord SplitQRZCDRecord(const QByteArray& buffer);

struct TRACAnswer {
    bool HasData = false;  // the answer holds a character with code 2
    QString Name;          // the first word of the text before the first ","
    QString QTH;           // the text after the second ",", trimmed
};
// A RAC CD answer in the ANSI code page: the data after the first code-2
// character up to the first control character after it (or the buffer's
// end, or a zero byte).
TRACAnswer SplitRACAnswer(const QByteArray& buffer);

// --- The libraries, behind a provider -----------------------------------------

class TQRZCallLibrary {
public:
    virtual ~TQRZCallLibrary() = default;
    // SearchCall: 1 when found, the record written into `buffer` (300
    // bytes, zero-filled by the caller).
    virtual int SearchCall(const QString& call, const QString& indexFolder, const QString& indexFile, QByteArray& buffer) = 0;
};

class TRACLibrary {
public:
    virtual ~TRACLibrary() = default;
    virtual uint16_t GetVersionNr() = 0;
    // Error and format both 0 when the CD in `folder` (ends in "\", at most
    // 80 bytes) suits the library.
    virtual void CheckDatabaseFormat(int16_t& error, uint16_t& format, const QByteArray& folder) = 0;
    // Status 0 when found, the answer in `buffer` (501 bytes, zero-filled).
    virtual uint16_t GetCallInfo(QByteArray& buffer, const QByteArray& call, const QByteArray& folder) = 0;
};

class TCDCallbookProvider {
public:
    virtual ~TCDCallbookProvider() = default;
    // False where such libraries cannot run at all (this system's provider).
    virtual bool LibrariesCanRun() const { return false; }
    // The loaded library, null when it cannot be loaded.
    virtual std::unique_ptr<TQRZCallLibrary> LoadQRZCall() { return nullptr; }
    virtual std::unique_ptr<TRACLibrary> LoadRAC() { return nullptr; }
};
// Not owned; null restores this system's provider (no libraries).
// Seam. Empty: this system's provider: the two CD-ROM libraries are Windows libraries, none loads.
void SetCDCallbookProvider(TCDCallbookProvider* provider);

// The message where a library would be loaded on this system.
QString WindowsLibraryText(const QString& library);

// --- Operations ------------------------------------------------------------------

// Loads the libraries the settings ask for (after FreeCDCallbooks); every
// failure is one waited box captioned "Error".
void InitCDCallbooks();
void FreeCDCallbooks();
bool QRZCallLoaded();
bool RACLoaded();
// Fills name and QTH where they are empty: the QRZ CD, then the RAC CD;
// an exception in either is swallowed.
void FindCallInCDCallbooks(const QString& call, QString& name, QString& qth);
// The QRZ CD record of the last look-up, shown by the result window.
struct TQRZCDDisplay {
    QString Call;  // the call, or "Not in base!"
    TQRZCDRecord Record;
};
const TQRZCDDisplay& LastQRZCDDisplay();
// The RAC CD test of the settings dialog ("Test RAC callbook"); shows its
// result and loads the library for this test only.
bool CheckRACDatabase(const QString& folder);
