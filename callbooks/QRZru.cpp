#include "QRZru.h"
#include "CallbookHost.h"
#include "QRZcom.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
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
constexpr double kQRZruSessionMaxAgeDays = 0.02;
const QString kQRZruLimit = QStringLiteral("Превышен лимит");

const TQRZruRow kQRZruRows[QRZruAllRows] = {
    {"Call", "call"}, {"Othercall", "othercall"}, {"Surname", "surname"}, {"Name", "name"}, {"Name2", "name2"},
    {"Esurname", "esurname"}, {"Ename", "ename"}, {"Ename2", "ename2"}, {"City", "city"}, {"State", "state"},
    {"WWLoc", "qthloc"}, {"Latitude", "latitude"}, {"Longitude", "longitude"}, {"ITU", "itu_zone"},
    {"WAZ", "cq_zone"}, {"Class", "class"}, {"Use eQSL", "is_eqsl"}, {"Use LoTW", "is_lotw"},
    {"Use E_Mail QSL", "is_mailqsl"}, {"Birthday", "birthday"}, {"Dayofdeath", "dayofdeath"}, {"Zip", "zip"},
    {"Street", "street"}, {"Country", "country"}, {"Url", "url"}, {"Icq", "icq"}, {"Skype", "skype"},
    {"Phone", "phone"}, {"Created", "created"}, {"Lastedit", "lastedit"}, {"Lookup", "lookup"},
};

TZrIniFile* qrzruViewFile()
{
    const auto& h = StationHooks().ViewIni;
    return h ? h() : nullptr;
}

QString qrzruQueryURL(const QString& session, const QString& call)
{
    return QRZruApiBase() + QStringLiteral("/callsign?id=") + EncodeURLParam(session) + QStringLiteral("&callsign=") +
           EncodeURLParam(call);
}

bool qrzruHasError(const QString& answer) { return answer.contains(QLatin1String("<error>"), Qt::CaseInsensitive); }
}  // namespace

QString QRZruApiBase() { return ServiceBaseURL(QStringLiteral("QRZRUApiURL"), QStringLiteral("https://api.qrz.ru")); }
QString QRZruWebBase() { return ServiceBaseURL(QStringLiteral("QRZRUWebURL"), QStringLiteral("https://www.qrz.ru")); }
QString QRZruPictureBase() { return ServiceBaseURL(QStringLiteral("QRZRUPictureURL"), QStringLiteral("https://www.qrz.ru")); }

const TQRZruRow* QRZruRows() { return kQRZruRows; }

TQRZruRecord ParseQRZruRecord(const QString& answer)
{
    TQRZruRecord record;
    QStringList names;
    for (const TQRZruRow& row : kQRZruRows)
        names << QLatin1String(row.Element);
    names << QStringLiteral("lat") << QStringLiteral("lon") << QStringLiteral("file");
    for (const QString& n : names) {
        QString v;
        if (XmlElementText(answer, n, true, v))
            record.insert(n, v.trimmed());
    }
    return record;
}

TQRZruAnswerKind ClassifyQRZruAnswer(const QString& answer)
{
    if (answer.trimmed().isEmpty())
        return TQRZruAnswerKind::Empty;
    if (qrzruHasError(answer)) {
        if (answer.contains(QLatin1String("<errorcode>404</errorcode>"), Qt::CaseInsensitive))
            return TQRZruAnswerKind::NotFound;
        if (answer.contains(QLatin1String("<errorcode>403</errorcode>"), Qt::CaseInsensitive))
            return TQRZruAnswerKind::SessionRefused;
        return TQRZruAnswerKind::Error;
    }
    if (answer.contains(kQRZruLimit))
        return TQRZruAnswerKind::Limit;
    return TQRZruAnswerKind::Record;
}

QString QRZruAnswerWithoutSession(const QString& answer)
{
    static const QRegularExpression re(QStringLiteral("(<session_id(\\s[^>]*)?>)(.*?)(</session_id\\s*>)"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString s = answer;
    return s.replace(re, QStringLiteral("\\1\\4"));
}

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
    v.Name = r.value(englishName ? QStringLiteral("ename") : QStringLiteral("name"));
    v.QTH = r.value(QStringLiteral("city"));
    SplitQRZruState(r.value(QStringLiteral("state")), v.State, v.County);
    // A locator that is none is not taken (the coordinates' one is).
    v.Locator = IsValidLocator(r.value(QStringLiteral("qthloc"))) ? r.value(QStringLiteral("qthloc")) : QString();
    const QString lat = r.value(QStringLiteral("lat")), lon = r.value(QStringLiteral("lon"));
    if (v.Locator.isEmpty() && !lat.isEmpty() && !lon.isEmpty())
        CoordinatesToLocator(6, v.Locator, StrToFloatAnySeparator(lat, std::nan("")), StrToFloatAnySeparator(lon, std::nan("")));
    return v;
}

QString GetQRZruSessionKey(const QString& login, const QString& password, const std::atomic<bool>* breakFlag, bool showError)
{
    TSearchServiceState& state = SearchServiceState(skQRZRU);
    const QString cached = state.ValidSession(kQRZruSessionMaxAgeDays);
    if (!cached.isEmpty())
        return cached;
    // Both values percent-encoded: a "&" or ";" in the login must not end it.
    const QString url = QRZruApiBase() + QStringLiteral("/login?u=") + EncodeURLParam(DecodeHtmlEntities(login)) +
                        QStringLiteral("&p=") + EncodeLookupPassword(password) + QStringLiteral("&agent=Kavro3");
    const TLookupAnswer a = LookupGet(url, breakFlag, showError);
    const QString body = QString::fromUtf8(a.Body);
    if (body.isEmpty())
        return {};
    QString key;
    XmlElementText(body, QStringLiteral("session_id"), false, key);
    key = key.trimmed();
    if (key.isEmpty())
        state.ClearSession();
    else
        state.SetSession(key);
    return key;
}

// --- Thread ---------------------------------------------------------------------------

TGetCallDataFromQRZruThread::TGetCallDataFromQRZruThread(const QString& inLogin, const QString& inPass, const QString& inCall,
                                                         bool inShowError)
    : InputCall(inCall), Login(inLogin), Password(inPass), ShowError(inShowError)
{
    SearchCallForLookup(kQRZruSection, inCall, SearchCall, HomeCall);
    TSearchInInternetForm* form = GetInternetSearchForm(skQRZRU);
    LoadPhoto = form && LoadSavedSearchPhoto(form, SearchCall, form->AutoSavePicMenu && form->AutoSavePicMenu->isChecked());
}

TGetCallDataFromQRZruThread::~TGetCallDataFromQRZruThread()
{
    *FAlive = false;
    BreakSearch = true;
    Terminate();
    wait();
}

void TGetCallDataFromQRZruThread::Execute()
{
    const auto alive = FAlive;
    if (SearchCall.size() < 3 ||
        WaitSearchInterval(skQRZRU, CallbookInt(QStringLiteral("QRZRUSearchInterval")), [this] { return stopped(); })) {
        if (!stopped())
            CloseOrClearInternetSearch(skQRZRU, false, QString());
        return;
    }
    CloseOrClearInternetSearch(skQRZRU, true, QStringLiteral("Begin search ") + SearchCall);
    TSearchServiceState& state = SearchServiceState(skQRZRU);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString session = GetQRZruSessionKey(Login, Password, &BreakSearch, ShowErrorInternet());
        if (stopped())
            return;
        if (session.isEmpty()) {
            CloseOrClearInternetSearch(skQRZRU, false, QStringLiteral("Error get session key!"));
            return;
        }
        const TLookupAnswer a = LookupGet(qrzruQueryURL(session, SearchCall), &BreakSearch, ShowError);
        if (stopped()) {
            return;
        }
        if (a.DeadlinePassed) {
            CloseOrClearInternetSearch(skQRZRU, false,
                                       SearchCall + QStringLiteral(": no answer within %1 s")
                                                        .arg(CallbookInt(QStringLiteral("RequestDeadlineMs"), 45000) / 1000.0));
            return;
        }
        const QString answer = QString::fromUtf8(a.Body);
        switch (ClassifyQRZruAnswer(answer)) {
        case TQRZruAnswerKind::Empty:
            CloseOrClearInternetSearch(skQRZRU, false, SearchCall + QStringLiteral(": get empty info"));
            return;
        case TQRZruAnswerKind::NotFound:
            CloseOrClearInternetSearch(skQRZRU, false, SearchCall + QStringLiteral(": nothing"));
            return;
        case TQRZruAnswerKind::SessionRefused:
            state.ClearSession();
            continue;
        case TQRZruAnswerKind::Error:
            WriteLookupErrorFile(QStringLiteral("Error_QRZRU.txt"), BlankPassword(QRZruAnswerWithoutSession(answer), Password));
            CloseOrClearInternetSearch(skQRZRU, false, QStringLiteral("Error. See Error_QRZRU.txt"));
            return;
        case TQRZruAnswerKind::Limit:
            CloseOrClearInternetSearch(skQRZRU, false, QStringLiteral("Превышен лимит запросов к серверу"));
            return;
        case TQRZruAnswerKind::Record:
            break;
        }
        const QString input = InputCall, search = SearchCall;
        const bool home = HomeCall;
        QueueAsyncCall([alive, answer, input, search, home](const QVariantList&) {
            if (*alive)
                ShowQRZruResult(answer, input, search, home);
        }, {});
        if (!LoadPhoto)
            return;
        XmlElementText(answer, QStringLiteral("file"), true, PhotoUrl);
        PhotoUrl = PhotoUrl.trimmed();
        const QString pictureBase = QRZruPictureBase();
        if (PhotoUrl.isEmpty() || AcceptedPictureExtension(PhotoUrl, pictureBase).isEmpty())
            return;
        const int64_t cap = int64_t(qBound(1, CallbookInt(QStringLiteral("MaxPictureKB"), 5120), 1 << 20)) * 1024;
        const TLookupAnswer picture = LookupGet(PhotoUrl, &BreakSearch, ShowError, cap);
        if (stopped() || picture.Body.isEmpty())
            return;
        const QString url = PhotoUrl;
        QueueAsyncCall([alive, picture, url, search, pictureBase](const QVariantList&) {
            if (*alive)
                LoadSearchPhotoFromStream(skQRZRU, picture.Body, url, search, pictureBase);
        }, {});
        return;
    }
    // Three refused sessions in a row.
    CloseOrClearInternetSearch(skQRZRU, false, QString());
    QueueAsyncCall([](const QVariantList&) { MSG(QStringLiteral("Can not get session key!"), QStringLiteral("QRZRU Error!"), MB_ICONERROR, false); },
                   {});
}

// --- Synchronous look-up ------------------------------------------------------------

void GetCallDataFromQRZru(const QString& login, const QString& password, const QString& call, QString& locator,
                          QString& county, QString& state, QString& qth, QString& name)
{
    for (QString* s : {&locator, &county, &state, &qth, &name})
        s->clear();
    if (call.size() <= 2)
        return;
    WaitSearchInterval(skQRZRU, CallbookInt(QStringLiteral("QRZRUSearchInterval")), {});
    QString searchCall = call;
    bool differing = false;
    if (ViewBool(kQRZruSection, QStringLiteral("FindOnlyHomeCallMenu_Checked"))) {
        bool home = true;
        SearchCallForLookup(kQRZruSection, call, searchCall, home);
        differing = !home;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString session = GetQRZruSessionKey(login, password, nullptr, ShowErrorInternet());
        if (session.isEmpty())
            return;
        const QString answer = QString::fromUtf8(LookupGet(qrzruQueryURL(session, searchCall), nullptr, true).Body);
        if (!answer.trimmed().isEmpty() && !qrzruHasError(answer)) {
            const TLookupValues v =
                QRZruValues(ParseQRZruRecord(answer), ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")));
            name = v.Name;
            if (!differing) {
                qth = v.QTH;
                state = v.State;
                county = v.County;
                locator = v.Locator;
            }
            return;
        }
        if (!answer.contains(QLatin1String("<errorcode>403</errorcode>"), Qt::CaseInsensitive))
            return;
        SearchServiceState(skQRZRU).ClearSession();
    }
}

// --- Result procedure -----------------------------------------------------------------

void ShowQRZruResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall)
{
    const TQRZruRecord record = ParseQRZruRecord(answer);
    const TLookupValues values = QRZruValues(record, ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")));
    if (auto* form = qobject_cast<TQRZRUForm*>(ShowResultWindow(skQRZRU))) {
        form->CallEdit->setText(inputCall);
        form->HomeCall = homeCall;
        form->SetCaption(form->ID() + QStringLiteral(": ") + searchCall);
        form->FillGrid(record, kQRZruRows);
    }
    TLookupValues entry;
    entry.Name = values.Name;
    entry.QTH = values.QTH;
    entry.State = values.State;
    entry.County = values.County;
    entry.Locator = values.Locator;
    WriteLookupResultToQSOEntry(entry, inputCall, homeCall, QStringLiteral("InsertDataFromQRZRU"));
}

// --- Window ---------------------------------------------------------------------------

TQRZRUForm::TQRZRUForm(QWidget* parent) : TCallbookGridForm(skQRZRU, kQRZruRows, QRZruAllRows, QRZruShortRows, false, parent)
{
    SetCaption(ID());
    ENameCheckBox = new TCheckBoxZr(QStringLiteral("Use \"English\" Name"), CallPanel);
    ENameCheckBox->setObjectName(QStringLiteral("ENameCheckBox"));
    ENameCheckBox->setChecked(ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")));
    CallPanelLayout->addWidget(ENameCheckBox);
    connect(ENameCheckBox, &QCheckBox::toggled, this,
            [](bool on) { WriteViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked"), on); });
    if (TZrIniFile* view = qrzruViewFile())
        SaveRestoreForm(this, view, srfCreate, {}, kQRZruSavedProps);
    SetGridRow();
    ArrangePanels();
}

TQRZRUForm::~TQRZRUForm()
{
    if (TZrIniFile* view = qrzruViewFile())
        SaveRestoreForm(this, view, srfDestroy, {}, kQRZruSavedProps);
}

QString TQRZRUForm::CallPageURL(const QString& call) const
{
    return QRZruWebBase() + QStringLiteral("/db/") + EncodeURLParam(call);
}

void TQRZRUForm::InsertInLogButtonClick()
{
    const QString call = CallEdit->text();
    if (call.isEmpty())
        return;
    const QString name = Cell(ViewBool(kQRZruSection, QStringLiteral("ENameCheckBox_Checked")) ? 6 : 3);
    QString state, county;
    SplitQRZruState(Cell(9), state, county);
    const bool split = Cell(9).contains(QLatin1Char('-'));
    TCallbookHost& host = CallbookHost();
    if (host.ManualEditorOpen() && host.ManualEditorCall() == call) {
        const auto empty = [&](const char* field) { return host.ManualEditorFieldText(QLatin1String(field)).isEmpty(); };
        if (!name.isEmpty() && empty("Name"))
            host.WriteManualEditorLogField(QStringLiteral("Name"), name);
        if (!HomeCall)
            return;
        if (!Cell(8).isEmpty() && empty("QTH"))
            host.WriteManualEditorLogField(QStringLiteral("QTH"), Cell(8));
        if (!split) {
            if (!state.isEmpty() && empty("State"))
                host.WriteManualEditorLogField(QStringLiteral("State"), state);
        } else if (empty("State") || empty("County")) {
            host.WriteManualEditorLogField(QStringLiteral("State"), state);
            host.WriteManualEditorLogField(QStringLiteral("County"), county);
        }
        if (!Cell(10).isEmpty() && empty("WWLoc"))
            host.WriteManualEditorLogField(QStringLiteral("WWLoc"), Cell(10));
        return;
    }
    if (!host.QSOEntryExists() || host.QSOEntryCall() != call)
        return;
    if (!name.isEmpty())
        host.SetQSOEntryFieldText(lfName, name);
    if (!HomeCall || host.QSOEntryIsPortableCall())
        return;
    if (!Cell(8).isEmpty())
        host.SetQSOEntryFieldText(lfQTH, Cell(8));
    if (!Cell(9).isEmpty()) {
        host.SetQSOEntryFieldText(lfState, state);
        if (split)
            host.SetQSOEntryFieldText(lfCounty, county);
    }
    if (!Cell(10).isEmpty())
        host.SetQSOEntryFieldText(lfWWLoc, Cell(10));
}

void RegisterQRZruService()
{
    TSearchService s;
    s.Kind = skQRZRU;
    s.CreateThread = [](const QString& login, const QString& password, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromQRZruThread(login, password, call, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new TQRZRUForm(parent); };
    RegisterSearchService(s);
}
