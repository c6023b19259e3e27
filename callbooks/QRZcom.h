#pragma once
// QRZ XML callbook: the answer's elements and derived values, the login
// with its cached session key, the look-up thread, the synchronous look-up
// and the window TQRZCOMForm.
#include "CallbookGridForm.h"
#include "SessionCallbook.h"
#include <QHash>

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QSplitter;
class TStringGridZr;

// Addresses (settings of CallBook): scheme and host.
QString QRZcomXmlBase();      // QRZCOMXmlURL, default "https://xmldata.qrz.com"
QString QRZcomWebBase();      // QRZCOMWebURL, default "https://www.qrz.com"
QString QRZcomPictureBase();  // QRZCOMPictureURL, default "https://cdn-xml.qrz.com"

// The content of the first element of that name (case ignored, attributes
// allowed); entities decoded when asked. False when there is none.
bool XmlElementText(const QString& xml, const QString& name, bool decode, QString& value);
// The elements of a record by name, lower case (entities decoded, trimmed):
// those of `rows` and `more`; an element not there is left out.
QHash<QString, QString> XmlRecord(const QString& xml, const TCallbookGridRow* rows, int rowCount, const QStringList& more);
// The text with the content of every element of that name taken out.
QString XmlWithoutElementText(const QString& xml, const QString& name);

// The 39 grid rows: caption and element.
using TQRZcomRow = TCallbookGridRow;
const TQRZcomRow* QRZcomRows();  // 39 entries
constexpr int QRZcomShortRows = 13;
constexpr int QRZcomAllRows = 39;

// The elements of a call answer, by element name (lower case).
using TQRZcomRecord = QHash<QString, QString>;
TQRZcomRecord ParseQRZcomRecord(const QString& answer);
// What an answer is: a record, "not found", or another error answer (also
// one holding neither <Error> nor a call record).
using TQRZcomAnswerKind = TSessionAnswerKind;  // never Limit
TQRZcomAnswerKind ClassifyQRZcomAnswer(const QString& answer);
// The answer as it is saved under Errors\: without the content of its Key.
QString QRZcomAnswerWithoutKey(const QString& answer);

// Derived values: name (full name rule), QSL route, e-mail, state, county,
// locator (grid, else 6 characters from lat and lon), QTH. `threadAddress`:
// addr1 + ", " + addr2 (only addr1 when addr2 is empty), else addr2;
// otherwise addr2, else addr1.
TLookupValues QRZcomValues(const TQRZcomRecord& record, bool fullName, bool threadAddress);
// Grid's address rule of "Insert in log": row 6 + ", " + row 7, or row 7.
QString QRZcomAddress(const QString& addr1, const QString& addr2);
// The biography: text of the page between the markers, or its first paragraph.
QString QRZcomBiography(const QString& page);
// The page bytes as text, by the charset the page declares (UTF-8 without one).
QString DecodeWebPage(const QByteArray& page);
// The first anchor of the page whose href begins with the picture server.
QString QRZcomPictureAddress(const QString& page, const QString& pictureBase);

// The cached session key, else a login ("" when none was obtained). A
// refused key is dropped with ClearSession.
QString GetQRZcomSessionKey(const QString& login, const QString& password, const std::atomic<bool>* breakFlag, bool showError);

// Two logins at most; after the record the call's page for the picture
// and the biography.
const TSessionCallbook& QRZcomCallbook();
class TGetCallDataFromQRZcomThread : public TSessionLookupThread {
public:
    TGetCallDataFromQRZcomThread(const QString& inLogin, const QString& inPass, const QString& inCall, bool inShowError)
        : TSessionLookupThread(QRZcomCallbook(), inLogin, inPass, inCall, inShowError)
    {
    }
};

// Synchronous, main thread: every output cleared first.
void GetCallDataFromQRZcom(const QString& login, const QString& password, const QString& call, QString& email,
                           QString& locator, QString& county, QString& state, QString& qslVia, QString& info,
                           QString& qth, QString& name);

// Main thread: the result procedure and the biography.
void ShowQRZcomResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall);
void ShowQRZcomBiography(const QString& page);

class TQRZCOMForm : public TCallbookGridForm {
    Q_OBJECT
public:
    explicit TQRZCOMForm(QWidget* parent = nullptr);
    ~TQRZCOMForm() override;
    QString ID() const override { return QStringLiteral("QRZCOM"); }
    void InsertInLogButtonClick() override;
    QString CallPageURL(const QString& call) const override;

    QCheckBox* FullNameCheckBox = nullptr;
};

void RegisterQRZcomService();
