#pragma once
// Russian QRZ callbook: the login with its cached session, the answer's
// elements and derived values, the look-up thread, the synchronous look-up
// and the window TQRZRUForm.
#include "CallbookGridForm.h"
#include "SessionCallbook.h"
#include <QHash>

class QMenu;
class QPushButton;
class QCheckBox;
class QSplitter;
class TStringGridZr;

// Addresses (settings of CallBook): scheme and host.
QString QRZruApiBase();      // QRZRUApiURL, default "https://api.qrz.ru"
QString QRZruWebBase();      // QRZRUWebURL, default "https://www.qrz.ru"
QString QRZruPictureBase();  // QRZRUPictureURL, default "https://www.qrz.ru"

using TQRZruRow = TCallbookGridRow;
const TQRZruRow* QRZruRows();  // 31 entries
constexpr int QRZruShortRows = 11;
constexpr int QRZruAllRows = 31;

// The elements of a call answer by element name (entities decoded, trimmed).
using TQRZruRecord = QHash<QString, QString>;
TQRZruRecord ParseQRZruRecord(const QString& answer);
using TQRZruAnswerKind = TSessionAnswerKind;
TQRZruAnswerKind ClassifyQRZruAnswer(const QString& answer);
// The answer as it is saved under Errors\: without the content of session_id.
QString QRZruAnswerWithoutSession(const QString& answer);
// Name (ename with "Use "English" Name"), QTH, state and county (split at
// the first "-"), locator (qthloc, else 6 characters from lat and lon).
TLookupValues QRZruValues(const TQRZruRecord& record, bool englishName);
// Region-district: the state before the first "-", the county after it.
void SplitQRZruState(const QString& value, QString& state, QString& county);

// The cached session, else a login; "" when none was obtained.
QString GetQRZruSessionKey(const QString& login, const QString& password, const std::atomic<bool>* breakFlag, bool showError);

// Three logins at most, each refused session dropped; the picture the
// answer names.
const TSessionCallbook& QRZruCallbook();
class TGetCallDataFromQRZruThread : public TSessionLookupThread {
public:
    TGetCallDataFromQRZruThread(const QString& inLogin, const QString& inPass, const QString& inCall, bool inShowError)
        : TSessionLookupThread(QRZruCallbook(), inLogin, inPass, inCall, inShowError)
    {
    }
};

// Synchronous, main thread: every output cleared first.
void GetCallDataFromQRZru(const QString& login, const QString& password, const QString& call, QString& locator,
                          QString& county, QString& state, QString& qth, QString& name);

void ShowQRZruResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall);

class TQRZRUForm : public TCallbookGridForm {
    Q_OBJECT
public:
    explicit TQRZRUForm(QWidget* parent = nullptr);
    ~TQRZRUForm() override;
    QString ID() const override { return QStringLiteral("QRZRU"); }
    void InsertInLogButtonClick() override;
    QString CallPageURL(const QString& call) const override;

    QCheckBox* ENameCheckBox = nullptr;
};

void RegisterQRZruService();
