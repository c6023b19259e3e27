#include "QRZcom.h"
#include "CallbookHost.h"
#include "Utils/core/RunThreadsQueue.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/Locator.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/StringGridZr.h"
#include "Utils/station/MyData.h"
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextCodec>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {
const QString kSection = QStringLiteral("QRZCOMForm");
// The window settings the view file keeps, in their order.
const QStringList kSavedProps = {"GetFullInfoMenu.Checked", "DataGrid.Width", "CallPanelMenu.Checked", "InfoPanelMenu.Checked",
                                 "DataGridMenu.Checked", "PhotoPanelMenu.Checked", "AutoShowHideMenu.Checked",
                                 "FindOnlyHomeCallMenu.Checked", "ShowRealSizeMenu.Checked", "AutoSavePicMenu.Checked",
                                 "FullNameCheckBox.Checked"};
TZrIniFile* viewFile()
{
    const auto& h = StationHooks().ViewIni;
    return h ? h() : nullptr;
}
constexpr double kSessionMaxAgeDays = 0.04;

const TQRZcomRow kRows[QRZcomAllRows] = {
    {"Call", "call"}, {"QSL Info", "qslmgr"}, {"Aliases", "aliases"}, {"DXCC", "dxcc"}, {"FName", "fname"},
    {"Name", "name"}, {"Addr1", "addr1"}, {"Addr2", "addr2"}, {"State", "state"}, {"County", "county"},
    {"ZIP", "zip"}, {"Country", "country"}, {"Grid", "grid"}, {"Ccode", "ccode"}, {"Lat", "lat"},
    {"Lon", "lon"}, {"Fips", "fips"}, {"Land", "land"}, {"Efdate", "efdate"}, {"Expdate", "expdate"},
    {"Prev Call", "p_call"}, {"Class", "class"}, {"Codes", "codes"}, {"E-mail", "email"}, {"URL", "url"},
    {"U_Views", "u_views"}, {"BioDate", "biodate"}, {"Image", "image"}, {"Serial", "serial"},
    {"ModDate", "moddate"}, {"MSA", "MSA"}, {"AreaCode", "AreaCode"}, {"TimeZone", "TimeZone"},
    {"GMTOffset", "GMTOffset"}, {"DST", "DST"}, {"CQzone", "cqzone"}, {"ITUzone", "ituzone"},
    {"Geoloc", "geoloc"}, {"Born", "born"},
};
}

QString QRZcomXmlBase() { return ServiceBaseURL(QStringLiteral("QRZCOMXmlURL"), QStringLiteral("https://xmldata.qrz.com")); }
QString QRZcomWebBase() { return ServiceBaseURL(QStringLiteral("QRZCOMWebURL"), QStringLiteral("https://www.qrz.com")); }
QString QRZcomPictureBase()
{
    return ServiceBaseURL(QStringLiteral("QRZCOMPictureURL"), QStringLiteral("https://cdn-xml.qrz.com"));
}

const TQRZcomRow* QRZcomRows() { return kRows; }

bool XmlElementText(const QString& xml, const QString& name, bool decode, QString& value)
{
    const QRegularExpression re(QStringLiteral("<") + QRegularExpression::escape(name) + QStringLiteral("(\\s[^>]*)?>(.*?)</") +
                                    QRegularExpression::escape(name) + QStringLiteral("\\s*>"),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(xml);
    if (!m.hasMatch()) {
        value.clear();
        return false;
    }
    value = decode ? DecodeHtmlEntities(m.captured(2)) : m.captured(2);
    return true;
}

TQRZcomRecord ParseQRZcomRecord(const QString& answer)
{
    TQRZcomRecord record;
    QString callSection;
    if (!XmlElementText(answer, QStringLiteral("Callsign"), false, callSection))
        return record;
    QStringList names;
    for (const TQRZcomRow& row : kRows)
        names << QLatin1String(row.Element);
    names << QStringLiteral("name_fmt");
    for (const QString& n : names) {
        QString v;
        if (XmlElementText(callSection, n, true, v))
            record.insert(n.toLower(), v.trimmed());
    }
    return record;
}

TQRZcomAnswerKind ClassifyQRZcomAnswer(const QString& answer)
{
    if (answer.trimmed().isEmpty())
        return TQRZcomAnswerKind::Empty;
    QString error;
    if (XmlElementText(answer, QStringLiteral("Error"), true, error) || answer.contains(QLatin1String("<Error>"))) {
        if (answer.contains(QLatin1String("<Error>Not found")))
            return TQRZcomAnswerKind::NotFound;
        if (error.contains(QLatin1String("Session Timeout"), Qt::CaseInsensitive) ||
            error.contains(QLatin1String("Invalid session key"), Qt::CaseInsensitive))
            return TQRZcomAnswerKind::SessionRefused;
        return TQRZcomAnswerKind::Error;
    }
    QString call;
    const TQRZcomRecord record = ParseQRZcomRecord(answer);
    return record.value(QStringLiteral("call")).isEmpty() ? TQRZcomAnswerKind::Error : TQRZcomAnswerKind::Record;
}

QString QRZcomAnswerWithoutKey(const QString& answer)
{
    static const QRegularExpression re(QStringLiteral("(<Key(\\s[^>]*)?>)(.*?)(</Key\\s*>)"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString s = answer;
    return s.replace(re, QStringLiteral("\\1\\4"));
}

QString QRZcomAddress(const QString& addr1, const QString& addr2)
{
    if (addr1.isEmpty())
        return addr2;
    return addr2.isEmpty() ? addr1 : addr1 + QStringLiteral(", ") + addr2;
}

TLookupValues QRZcomValues(const TQRZcomRecord& r, bool fullName, bool threadAddress)
{
    const auto v = [&r](const char* n) { return r.value(QLatin1String(n)); };
    TLookupValues out;
    if (fullName) {
        out.Name = v("name_fmt");
        if (out.Name.isEmpty())
            out.Name = (v("fname") + QLatin1Char(' ') + v("name")).trimmed();
    } else {
        out.Name = v("fname").isEmpty() ? v("name") : v("fname");
    }
    out.QSLVia = v("qslmgr");
    out.EMail = v("email");
    out.State = v("state");
    out.County = v("county");
    // A grid that is no locator is none; an unreadable number reads as NaN,
    // which like a point off the globe gives no locator.
    out.Locator = IsValidLocator(v("grid")) ? v("grid") : QString();
    if (out.Locator.isEmpty() && !v("lat").isEmpty() && !v("lon").isEmpty())
        CoordinatesToLocator(6, out.Locator, StrToFloatAnySeparator(v("lat"), std::nan("")),
                             StrToFloatAnySeparator(v("lon"), std::nan("")));
    out.QTH = threadAddress ? QRZcomAddress(v("addr1"), v("addr2")) : (v("addr2").isEmpty() ? v("addr1") : v("addr2"));
    return out;
}

QString DecodeWebPage(const QByteArray& page)
{
    QTextCodec* codec = QTextCodec::codecForHtml(page, QTextCodec::codecForName("UTF-8"));
    return codec->toUnicode(page);
}

QString QRZcomBiography(const QString& page)
{
    const QString begin = QStringLiteral("<!-- begin calldata -->");
    const QString end = QStringLiteral("<!-- end biodata -->");
    const qsizetype b = page.indexOf(begin);
    const qsizetype e = b < 0 ? -1 : page.indexOf(end, b + begin.size());
    if (b < 0 || e < 0)
        return {};
    const qsizetype p = page.indexOf(QLatin1String("<p>"));
    const qsizetype pe = p < 0 ? -1 : page.indexOf(QLatin1String("</p>"), p + 3);
    if (p < 0 || pe < 0)
        return page.mid(b + begin.size(), e - b - begin.size());
    return DecodeHtmlEntities(StripHtmlTags(page.mid(p + 3, pe - p - 3)));
}

QString QRZcomPictureAddress(const QString& page, const QString& pictureBase)
{
    static const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*href\\s*=\\s*\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    auto it = anchor.globalMatch(page);
    while (it.hasNext()) {
        const QString href = it.next().captured(1);
        if (href.startsWith(pictureBase + QLatin1Char('/'), Qt::CaseInsensitive))
            return href;
    }
    return {};
}

QString GetQRZcomSessionKey(const QString& login, const QString& password, const std::atomic<bool>* breakFlag, bool showError)
{
    TSearchServiceState& state = SearchServiceState(skQRZCOM);
    const QString cached = state.ValidSession(kSessionMaxAgeDays);
    if (!cached.isEmpty())
        return cached;
    const QString url = QRZcomXmlBase() + QStringLiteral("/xml/current/?username=") +
                        EncodeURLParam(DecodeHtmlEntities(login)) + QStringLiteral(";password=") +
                        EncodeLookupPassword(password) + QStringLiteral(";agent=q5.0");
    const TLookupAnswer a = LookupGet(url, breakFlag, showError);
    const QString body = QString::fromUtf8(a.Body);
    if (body.isEmpty())
        return {};
    QString key;
    XmlElementText(body, QStringLiteral("Key"), false, key);
    key = key.trimmed();
    if (key.isEmpty())
        state.ClearSession();
    else
        state.SetSession(key);
    return key;
}

namespace {
QString queryURL(const QString& key, const QString& call)
{
    return QRZcomXmlBase() + QStringLiteral("/xml/current/?s=") + EncodeURLParam(key) + QStringLiteral(";callsign=") +
           EncodeURLParam(call);
}

QString deadlineText(const QString& call)
{
    return call + QStringLiteral(": no answer within %1 s").arg(CallbookInt(QStringLiteral("RequestDeadlineMs"), 45000) / 1000.0);
}


// A session the service refuses is dropped: one new login, one retry.
TLookupAnswer queryWithSession(const QString& login, const QString& password, const QString& call,
                               const std::atomic<bool>* breakFlag, bool showLoginError, bool showError, bool& noKey)
{
    noKey = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString key = GetQRZcomSessionKey(login, password, breakFlag, showLoginError);
        if (key.isEmpty()) {
            noKey = true;
            return {};
        }
        TLookupAnswer a = LookupGet(queryURL(key, call), breakFlag, showError);
        if (attempt == 0 && ClassifyQRZcomAnswer(QString::fromUtf8(a.Body)) == TQRZcomAnswerKind::SessionRefused) {
            SearchServiceState(skQRZCOM).ClearSession();
            continue;
        }
        return a;
    }
    return {};
}
}

// --- Thread -----------------------------------------------------------------------

TGetCallDataFromQRZcomThread::TGetCallDataFromQRZcomThread(const QString& inLogin, const QString& inPass,
                                                           const QString& inCall, bool inShowError)
    : InputCall(inCall), Login(inLogin), Password(inPass), ShowError(inShowError)
{
    SearchCallForLookup(kSection, inCall, SearchCall, HomeCall);
    TSearchInInternetForm* form = GetInternetSearchForm(skQRZCOM);
    LoadPhoto = form && LoadSavedSearchPhoto(form, SearchCall, form->AutoSavePicMenu && form->AutoSavePicMenu->isChecked());
}

TGetCallDataFromQRZcomThread::~TGetCallDataFromQRZcomThread()
{
    *FAlive = false;
    BreakSearch = true;
    Terminate();
    wait();
}

void TGetCallDataFromQRZcomThread::Execute()
{
    const auto alive = FAlive;
    const auto breakTest = [this] { return stopped(); };
    if (SearchCall.size() < 3 ||
        WaitSearchInterval(skQRZCOM, CallbookInt(QStringLiteral("QRZCOMSearchInterval")), breakTest)) {
        if (!stopped())
            CloseOrClearInternetSearch(skQRZCOM, false, QString());
        return;
    }
    CloseOrClearInternetSearch(skQRZCOM, true, QStringLiteral("Begin search ") + SearchCall);
    bool noKey = false;
    const TLookupAnswer a = queryWithSession(Login, Password, SearchCall, &BreakSearch, ShowErrorInternet(), ShowError, noKey);
    if (stopped())
        return;
    if (noKey) {
        CloseOrClearInternetSearch(skQRZCOM, false, QStringLiteral("Error get session key!"));
        return;
    }
    if (a.DeadlinePassed) {
        CloseOrClearInternetSearch(skQRZCOM, false, deadlineText(SearchCall));
        return;
    }
    const QString answer = QString::fromUtf8(a.Body);
    switch (ClassifyQRZcomAnswer(answer)) {
    case TQRZcomAnswerKind::Empty:
        CloseOrClearInternetSearch(skQRZCOM, false, SearchCall + QStringLiteral(": get empty info"));
        return;
    case TQRZcomAnswerKind::NotFound:
        CloseOrClearInternetSearch(skQRZCOM, false, SearchCall + QStringLiteral(": nothing"));
        return;
    case TQRZcomAnswerKind::Error:
    case TQRZcomAnswerKind::SessionRefused:
        WriteLookupErrorFile(QStringLiteral("Error_QRZCOM.txt"), BlankPassword(QRZcomAnswerWithoutKey(answer), Password));
        CloseOrClearInternetSearch(skQRZCOM, false, QStringLiteral("Error. See Error_QRZCOM.txt"));
        return;
    case TQRZcomAnswerKind::Record:
        break;
    }
    const QString input = InputCall, search = SearchCall;
    const bool home = HomeCall;
    QueueAsyncCall([alive, answer, input, search, home](const QVariantList&) {
        if (*alive)
            ShowQRZcomResult(answer, input, search, home);
    }, {});
    const TLookupAnswer pageAnswer = LookupGet(QRZcomWebBase() + QStringLiteral("/db/") + EncodeURLParam(SearchCall),
                                               &BreakSearch, ShowError);
    if (stopped() || pageAnswer.Body.isEmpty())
        return;
    const QString page = DecodeWebPage(pageAnswer.Body);
    if (LoadPhoto) {
        const QString pictureBase = QRZcomPictureBase();
        PhotoUrl = QRZcomPictureAddress(page, pictureBase);
        if (!PhotoUrl.isEmpty() && !AcceptedPictureExtension(PhotoUrl, pictureBase).isEmpty()) {
            const int64_t cap = int64_t(qBound(1, CallbookInt(QStringLiteral("MaxPictureKB"), 5120), 1 << 20)) * 1024;
            const TLookupAnswer picture = LookupGet(PhotoUrl, &BreakSearch, ShowError, cap);
            if (stopped())
                return;
            if (!picture.Body.isEmpty()) {
                const QString url = PhotoUrl;
                QueueAsyncCall([alive, picture, url, search, pictureBase](const QVariantList&) {
                    if (*alive)
                        LoadSearchPhotoFromStream(skQRZCOM, picture.Body, url, search, pictureBase);
                }, {});
            }
        }
    }
    if (!stopped())
        QueueAsyncCall([alive, page](const QVariantList&) {
            if (*alive)
                ShowQRZcomBiography(page);
        }, {});
}

// --- Synchronous look-up ------------------------------------------------------------

void GetCallDataFromQRZcom(const QString& login, const QString& password, const QString& call, QString& email,
                           QString& locator, QString& county, QString& state, QString& qslVia, QString& info,
                           QString& qth, QString& name)
{
    for (QString* s : {&email, &locator, &county, &state, &qslVia, &info, &qth, &name})
        s->clear();
    if (call.size() <= 2)
        return;
    WaitSearchInterval(skQRZCOM, CallbookInt(QStringLiteral("QRZCOMSearchInterval")), {});
    QString searchCall = call;
    bool differing = false;
    if (ViewBool(kSection, QStringLiteral("FindOnlyHomeCallMenu_Checked"))) {
        bool home = true;
        SearchCallForLookup(kSection, call, searchCall, home);
        differing = !home;
    }
    bool noKey = false;
    const TLookupAnswer a = queryWithSession(login, password, searchCall, nullptr, ShowErrorInternet(), true, noKey);
    const QString answer = QString::fromUtf8(a.Body);
    if (noKey || ClassifyQRZcomAnswer(answer) != TQRZcomAnswerKind::Record)
        return;
    const TLookupValues v = QRZcomValues(ParseQRZcomRecord(answer), ViewBool(kSection, QStringLiteral("FullNameCheckBox_Checked")), false);
    name = v.Name;
    qslVia = v.QSLVia;
    email = v.EMail;
    if (!differing) {
        qth = v.QTH;
        state = v.State;
        county = v.County;
        locator = v.Locator;
    }
}

// --- Result procedures -----------------------------------------------------------------

void ShowQRZcomResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall)
{
    const TQRZcomRecord record = ParseQRZcomRecord(answer);
    const TLookupValues values = QRZcomValues(record, ViewBool(kSection, QStringLiteral("FullNameCheckBox_Checked")), true);
    if (auto* form = qobject_cast<TQRZCOMForm*>(ShowResultWindow(skQRZCOM))) {
        form->CallEdit->setText(inputCall);
        form->HomeCall = homeCall;
        form->SetCaption(form->ID() + QStringLiteral(": ") + searchCall);
        form->FillGrid(record, kRows);
    }
    WriteLookupResultToQSOEntry(values, inputCall, homeCall, QStringLiteral("InsertDataFromQRZCOM"));
}

void ShowQRZcomBiography(const QString& page)
{
    auto* form = qobject_cast<TQRZCOMForm*>(GetInternetSearchForm(skQRZCOM));
    if (!form || !form->InfoMemo->isVisibleTo(form))
        return;
    form->InfoMemo->setPlainText(QRZcomBiography(page));
}

// --- Window ---------------------------------------------------------------------------

TQRZCOMForm::TQRZCOMForm(QWidget* parent) : TCallbookGridForm(skQRZCOM, kRows, QRZcomAllRows, QRZcomShortRows, true, parent)
{
    SetCaption(ID());
    FullNameCheckBox = new TCheckBoxZr(QStringLiteral("Use full name"), CallPanel);
    FullNameCheckBox->setObjectName(QStringLiteral("FullNameCheckBox"));
    FullNameCheckBox->setChecked(ViewBool(kSection, QStringLiteral("FullNameCheckBox_Checked")));
    CallPanelLayout->addWidget(FullNameCheckBox);
    InfoMemo = new QPlainTextEdit(this);
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoMemo->setFixedHeight(79);
    InfoMemo->setFont(QFont(QStringLiteral("Courier New")));
    MainLayout->addWidget(InfoMemo);
    connect(FullNameCheckBox, &QCheckBox::toggled, this,
            [](bool on) { WriteViewBool(kSection, QStringLiteral("FullNameCheckBox_Checked"), on); });
    if (TZrIniFile* view = viewFile())
        SaveRestoreForm(this, view, srfCreate, {}, kSavedProps);
    SetGridRow();
    ArrangePanels();
}

TQRZCOMForm::~TQRZCOMForm()
{
    if (TZrIniFile* view = viewFile())
        SaveRestoreForm(this, view, srfDestroy, {}, kSavedProps);
}

QString TQRZCOMForm::CallPageURL(const QString& call) const
{
    return QRZcomWebBase() + QStringLiteral("/db/") + EncodeURLParam(call);
}

void TQRZCOMForm::InsertInLogButtonClick()
{
    const QString call = CallEdit->text();
    if (call.isEmpty())
        return;
    const QString address = QRZcomAddress(Cell(6), Cell(7));
    TCallbookHost& host = CallbookHost();
    if (host.ManualEditorOpen() && host.ManualEditorCall() == call) {
        const auto put = [&](const QString& field, const QString& value) {
            if (!value.isEmpty() && host.ManualEditorFieldText(field).isEmpty())
                host.WriteManualEditorLogField(field, value);
        };
        put(QStringLiteral("Name"), Cell(4));
        put(QStringLiteral("Via"), Cell(1));
        if (HomeCall) {
            put(QStringLiteral("QTH"), address);
            put(QStringLiteral("State"), Cell(8));
            put(QStringLiteral("County"), Cell(9));
            put(QStringLiteral("WWLoc"), Cell(12));
            put(QStringLiteral("EMail"), Cell(23));
        }
    }
    if (host.QSOEntryExists() && host.QSOEntryCall() == call) {
        const auto put = [&](int field, const QString& value) {
            if (!value.isEmpty())
                host.SetQSOEntryFieldText(field, value);
        };
        put(lfName, Cell(4));
        put(lfVia, Cell(1));
        if (HomeCall && !host.QSOEntryIsPortableCall()) {
            put(lfQTH, address);
            put(lfState, Cell(8));
            put(lfCounty, Cell(9));
            put(lfWWLoc, Cell(12));
        }
    }
}

void RegisterQRZcomService()
{
    TSearchService s;
    s.Kind = skQRZCOM;
    s.CreateThread = [](const QString& login, const QString& password, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromQRZcomThread(login, password, call, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new TQRZCOMForm(parent); };
    RegisterSearchService(s);
}
