/*
 * Looks up calls at the qrz.ru service and turns the answers into log values and grid rows, using
 * the XML helpers of QRZcom.h. QRZruCallbook bundles address builders, classifier and result
 * procedures for the session code shared by the thread and the synchronous look-up. An answer is
 * parsed into a hash by element name, from which QRZruValues derives the log values. The state
 * element can hold state and county in one, so look-up and insert button both split it with
 * SplitQRZruState. The button reads grid cells by row number and so depends on the order of
 * kQRZruRows.
 */
#include "QRZru.h"
#include "CallbookHost.h"
#include "QRZcom.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/Locator.h"
#include "controls/StringGridZr.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kQRZruSection = QStringLiteral("QRZRUForm");
const QStringList kQRZruSavedProps = {"GetFullInfoMenu.Checked", "CallPanelMenu.Checked", "DataGridMenu.Checked",
                                      "PhotoPanelMenu.Checked", "DataGrid.Width", "AutoShowHideMenu.Checked",
                                      "FindOnlyHomeCallMenu.Checked", "ShowRealSizeMenu.Checked", "ENameCheckBox.Checked",
                                      "AutoSavePicMenu.Checked"};
// Russian for "limit exceeded"; it is looked for as a plain part of the answer, with exact case.
const QString kQRZruLimit = QStringLiteral("Превышен лимит");

// InsertInLogButtonClick reads these rows by index: 3 name, 6 ename, 8 city, 9 state, 10 qthloc. A
// row put in before them would send the wrong values to the log without any error.
const TQRZruRow kQRZruRows[QRZruAllRows] = {
    {"Call", "call"}, {"Othercall", "othercall"}, {"Surname", "surname"}, {"Name", "name"}, {"Name2", "name2"},
    {"Esurname", "esurname"}, {"Ename", "ename"}, {"Ename2", "ename2"}, {"City", "city"}, {"State", "state"},
    {"WWLoc", "qthloc"}, {"Latitude", "latitude"}, {"Longitude", "longitude"}, {"ITU", "itu_zone"},
    {"WAZ", "cq_zone"}, {"Class", "class"}, {"Use eQSL", "is_eqsl"}, {"Use LoTW", "is_lotw"},
    {"Use E_Mail QSL", "is_mailqsl"}, {"Birthday", "birthday"}, {"Dayofdeath", "dayofdeath"}, {"Zip", "zip"},
    {"Street", "street"}, {"Country", "country"}, {"Url", "url"}, {"Icq", "icq"}, {"Skype", "skype"},
    {"Phone", "phone"}, {"Created", "created"}, {"Lastedit", "lastedit"}, {"Lookup", "lookup"},
};

QString qrzruQueryURL(const QString& session, const QString& call)
{
    return QRZruApiBase() + QStringLiteral("/callsign?id=") + EncodeURLParam(session) + QStringLiteral("&callsign=") +
           EncodeURLParam(call);
}

// The opening tag alone decides, so an unclosed error element counts too. The classifier and the
// synchronous look-up share this test and must agree on it.
bool qrzruHasError(const QString& answer) { return answer.contains(QLatin1String("<error>"), Qt::CaseInsensitive); }
}  // namespace

QString QRZruApiBase() { return ServiceBaseURL(QStringLiteral("QRZRUApiURL"), QStringLiteral("https://api.qrz.ru")); }
QString QRZruWebBase() { return ServiceBaseURL(QStringLiteral("QRZRUWebURL"), QStringLiteral("https://www.qrz.ru")); }
QString QRZruPictureBase() { return ServiceBaseURL(QStringLiteral("QRZRUPictureURL"), QStringLiteral("https://www.qrz.ru")); }

const TQRZruRow* QRZruRows() { return kQRZruRows; }

TQRZruRecord ParseQRZruRecord(const QString& answer)
{
    // The whole answer is searched, without cutting out a section first. lat, lon and file have no
    // grid row; the first two feed the computed locator.
    return XmlRecord(answer, kQRZruRows, QRZruAllRows, {QStringLiteral("lat"), QStringLiteral("lon"), QStringLiteral("file")});
}

TQRZruAnswerKind ClassifyQRZruAnswer(const QString& answer)
{
    if (answer.trimmed().isEmpty())
        return TQRZruAnswerKind::Empty;
    // The codes are looked at only inside an error answer, so the same digits elsewhere in a
    // record mean nothing. An error with any code but 404 and 403 stays a plain Error.
    if (qrzruHasError(answer)) {
        if (answer.contains(QLatin1String("<errorcode>404</errorcode>"), Qt::CaseInsensitive))
            return TQRZruAnswerKind::NotFound;
        if (answer.contains(QLatin1String("<errorcode>403</errorcode>"), Qt::CaseInsensitive))
            return TQRZruAnswerKind::SessionRefused;
        return TQRZruAnswerKind::Error;
    }
    // Comes after the error test: an answer holding both an error element and the limit text is
    // classified by its error code.
    if (answer.contains(kQRZruLimit))
        return TQRZruAnswerKind::Limit;
    // Whatever has neither an error nor the limit text counts as a record; no call element is
    // asked for.
    return TQRZruAnswerKind::Record;
}

QString QRZruAnswerWithoutSession(const QString& answer) { return XmlWithoutElementText(answer, QStringLiteral("session_id")); }

// Only the first dash divides: "AB-12" gives "AB" and "12", "AB-12-3" gives "AB" and "12-3".
// Without a dash the whole value is the state and the county is emptied. Nothing is trimmed, and
// either part can be empty.
void SplitQRZruState(const QString& value, QString& state, QString& county)
{
    const qsizetype dash = value.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        state = value;
        county.clear();
        return;
    }
    state = value.left(dash);
    county = value.mid(dash + 1);
}

TLookupValues QRZruValues(const TQRZruRecord& r, bool englishName)
{
    TLookupValues v;
    // There is no fallback between the two names: with `englishName` set and no ename in the
    // answer, the name stays empty.
    v.Name = r.value(englishName ? QStringLiteral("ename") : QStringLiteral("name"));
    v.QTH = r.value(QStringLiteral("city"));
    SplitQRZruState(r.value(QStringLiteral("state")), v.State, v.County);
    // A locator that is none is not taken (the coordinates' one is).
    v.Locator = IsValidLocator(r.value(QStringLiteral("qthloc"))) ? r.value(QStringLiteral("qthloc")) : QString();
    const QString lat = r.value(QStringLiteral("lat")), lon = r.value(QStringLiteral("lon"));
    // Both coordinates are needed. A text that is no number becomes NaN, which gives no locator,
    // so bad input leaves the field empty and not at a false place.
    if (v.Locator.isEmpty() && !lat.isEmpty() && !lon.isEmpty())
        CoordinatesToLocator(6, v.Locator, StrToFloatAnySeparator(lat, std::nan("")), StrToFloatAnySeparator(lon, std::nan("")));
    return v;
}

namespace {
// Both values percent-encoded: a "&" or ";" in the login must not end it.
QString qrzruLoginURL(const QString& login, const QString& password)
{
    return QRZruApiBase() + QStringLiteral("/login?u=") + EncodeURLParam(DecodeHtmlEntities(login)) + QStringLiteral("&p=") +
           EncodeLookupPassword(password) + QStringLiteral("&agent=Kavro3");
}

// The picture the answer names.
void qrzruAfterRecord(TSessionLookupThread& thread, const QString& answer)
{
    // Without photo loading PhotoUrl is not touched.
    if (!thread.LoadPhoto)
        return;
    // The address stands in the answer itself, so no web page is read first. With no file element
    // PhotoUrl is emptied, which also removes an earlier address.
    XmlElementText(answer, QStringLiteral("file"), true, thread.PhotoUrl);
    thread.PhotoUrl = thread.PhotoUrl.trimmed();
    thread.LoadPicture(QRZruPictureBase());
}
}  // namespace

const TSessionCallbook& QRZruCallbook()
{
    // One table for the program's whole run, built on first use. 0.02 days is 28.8 minutes.
    // LimitText is set here because ClassifyQRZruAnswer can return Limit. Function pointers and
    // texts must stay in the order of the struct's members.
    static const TSessionCallbook callbook{.Kind = skQRZRU,
                                           .Section = "QRZRUForm",
                                           .IntervalSetting = "QRZRUSearchInterval",
                                           .ErrorFile = "Error_QRZRU.txt",
                                           .SessionMaxAgeDays = 0.02,
                                           .SessionElement = "session_id",
                                           .LoginURL = qrzruLoginURL,
                                           .QueryURL = qrzruQueryURL,
                                           .Classify = ClassifyQRZruAnswer,
                                           .WithoutSession = QRZruAnswerWithoutSession,
                                           .Logins = 3,
                                           .RefusedCaption = "QRZRU Error!",
                                           .LimitText = "Превышен лимит запросов к серверу",
                                           .ShowResult = ShowQRZruResult,
                                           .AfterRecord = qrzruAfterRecord};
    return callbook;
}

QString GetQRZruSessionKey(const QString& login, const QString& password, const std::atomic<bool>* breakFlag, bool showError)
{
    return SessionCallbookKey(QRZruCallbook(), login, password, breakFlag, showError);
}

// --- Synchronous look-up ------------------------------------------------------------

void GetCallDataFromQRZru(const QString& login, const QString& password, const QString& call, QString& locator,
                          QString& county, QString& state, QString& qth, QString& name)
{
    // Emptied first, so that the early return below hands back empty strings and not the caller's
    // old values.
    for (QString* s : {&locator, &county, &state, &qth, &name})
        s->clear();
    bool differing = false;
    const QString answer = SessionLookUpAnswer(QRZruCallbook(), login, password, call, differing);
    // Any answer without an error (a limit answer too) gives its values.
    if (answer.trimmed().isEmpty() || qrzruHasError(answer))
        return;
    // The setting is read from the view file's section, so the choice of name works with no window
    // open.
    const TLookupValues v = QRZruValues(ParseQRZruRecord(answer), ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")));
    TakeSessionLookUpValues(v, differing, locator, county, state, qth, name);
}

// --- Result procedure -----------------------------------------------------------------

void ShowQRZruResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall)
{
    const TQRZruRecord record = ParseQRZruRecord(answer);
    const TLookupValues values = QRZruValues(record, ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")));
    // With no window of this class the grid is skipped, but the values are still passed on to the
    // QSO entry.
    if (auto* form = qobject_cast<TQRZRUForm*>(ShowResultWindow(skQRZRU)))
        form->ShowRecord(record, kQRZruRows, inputCall, searchCall, homeCall);
    WriteLookupResultToQSOEntry(values, inputCall, homeCall, QStringLiteral("InsertDataFromQRZRU"));
}

// --- Window ---------------------------------------------------------------------------

TQRZRUForm::TQRZRUForm(QWidget* parent) : TCallbookGridForm(skQRZRU, kQRZruRows, QRZruAllRows, QRZruShortRows, false, parent)
{
    SetCaption(ID());
    ENameCheckBox = AddViewCheckBox(kQRZruSection, QStringLiteral("ENameCheckBox"), QStringLiteral("Use \"English\" Name"));
    // Must follow AddViewCheckBox: ENameCheckBox is among the saved names and has to exist to get
    // its state back.
    RestoreView(kQRZruSavedProps);
}

TQRZRUForm::~TQRZRUForm() { SaveView(); }

QString TQRZRUForm::CallPageURL(const QString& call) const
{
    return QRZruWebBase() + QStringLiteral("/db/") + EncodeURLParam(call);
}

void TQRZRUForm::InsertInLogButtonClick()
{
    const QString call = CallEdit->text();
    // With an empty edit the comparisons below could match an entry window that has no call yet.
    if (call.isEmpty())
        return;
    const QString name = Cell(ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")) ? 6 : 3);
    QString state, county;
    SplitQRZruState(Cell(9), state, county);
    // Kept apart from `county` because a value such as "AB-" has a dash but an empty county, and
    // the two cases are written differently below.
    const bool split = Cell(9).contains(QLatin1Char('-'));
    TCallbookHost& host = CallbookHost();
    if (host.ManualEditorOpen() && host.ManualEditorCall() == call) {
        const auto empty = [&](const char* field) { return host.ManualEditorFieldText(QLatin1String(field)).isEmpty(); };
        if (!name.isEmpty() && empty("Name"))
            host.WriteManualEditorLogField(QStringLiteral("Name"), name);
        // From here on come the location values, which are written only with HomeCall set. The
        // return also leaves out the QSO entry window.
        if (!HomeCall)
            return;
        if (!Cell(8).isEmpty() && empty("QTH"))
            host.WriteManualEditorLogField(QStringLiteral("QTH"), Cell(8));
        // Without a dash the county is unknown, so only an empty State is filled.
        if (!split) {
            if (!state.isEmpty() && empty("State"))
                host.WriteManualEditorLogField(QStringLiteral("State"), state);
        } else if (empty("State") || empty("County")) {
            // State and county are written as a pair as soon as one of them is empty, so they
            // cannot come from two sources. A State already typed is replaced when County is
            // empty.
            host.WriteManualEditorLogField(QStringLiteral("State"), state);
            host.WriteManualEditorLogField(QStringLiteral("County"), county);
        }
        if (!Cell(10).isEmpty() && empty("WWLoc"))
            host.WriteManualEditorLogField(QStringLiteral("WWLoc"), Cell(10));
        // When the manual editor holds the call, the QSO entry window is left alone, even if it
        // shows the same call.
        return;
    }
    if (!host.QSOEntryExists() || host.QSOEntryCall() != call)
        return;
    // Unlike in the manual editor, a value already in the field is replaced here.
    if (!name.isEmpty())
        host.SetQSOEntryFieldText(lfName, name);
    if (!HomeCall || host.QSOEntryIsPortableCall())
        return;
    if (!Cell(8).isEmpty())
        host.SetQSOEntryFieldText(lfQTH, Cell(8));
    // The whole cell is tested and not `state`: "-12" writes an empty state together with county
    // "12".
    if (!Cell(9).isEmpty()) {
        host.SetQSOEntryFieldText(lfState, state);
        // Without a dash the county field keeps what it holds and is not emptied.
        if (split)
            host.SetQSOEntryFieldText(lfCounty, county);
    }
    if (!Cell(10).isEmpty())
        host.SetQSOEntryFieldText(lfWWLoc, Cell(10));
}

void RegisterQRZruService()
{
    // Makes the service known by its kind; thread and window are created later, when the lambdas
    // are called.
    TSearchService s;
    s.Kind = skQRZRU;
    s.CreateThread = [](const QString& login, const QString& password, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromQRZruThread(login, password, call, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new TQRZRUForm(parent); };
    RegisterSearchService(s);
}
