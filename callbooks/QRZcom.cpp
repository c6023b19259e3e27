/*
 * Turns answers of the QRZ XML service into log values, grid rows and a biography. QRZcomCallbook
 * gives the shared session code the address builders, the classifier and the result procedures,
 * and both the look-up thread and the synchronous look-up run through that table. A record answer
 * becomes a hash keyed by lower-case element name, from which QRZcomValues derives name, QTH and
 * locator. After the record the thread also reads the call's web page for picture and biography.
 * The window's insert button works from the grid cells by row number instead, so it depends on the
 * order of kRows.
 */
#include "QRZcom.h"
#include "CallbookHost.h"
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
// The look-up code reads the full name setting from this section with ViewBool and not from the
// check box, so it needs no open window.
const QString kSection = QStringLiteral("QRZCOMForm");
// The window settings the view file keeps, in their order.
const QStringList kSavedProps = {"GetFullInfoMenu.Checked", "DataGrid.Width", "CallPanelMenu.Checked", "InfoPanelMenu.Checked",
                                 "DataGridMenu.Checked", "PhotoPanelMenu.Checked", "AutoShowHideMenu.Checked",
                                 "FindOnlyHomeCallMenu.Checked", "ShowRealSizeMenu.Checked", "AutoSavePicMenu.Checked",
                                 "FullNameCheckBox.Checked"};

// The row order is a contract: InsertInLogButtonClick reads cells by index (1 qslmgr, 4 fname, 6
// and 7 the address, 8 state, 9 county, 12 grid, 23 email), and the first 13 rows, Call to Grid,
// are the ones QRZcomShortRows counts. A row put in between shifts those after it.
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

// The name must be followed by white space or the closing bracket, so "name" does not match a
// name_fmt element. Group 1 holds the attributes, group 2 the content, which ends at the first
// closing tag and may span lines. An empty element counts as found: true with an empty value.
bool XmlElementText(const QString& xml, const QString& name, bool decode, QString& value)
{
    const QRegularExpression re(QStringLiteral("<") + QRegularExpression::escape(name) + QStringLiteral("(\\s[^>]*)?>(.*?)</") +
                                    QRegularExpression::escape(name) + QStringLiteral("\\s*>"),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(xml);
    if (!m.hasMatch()) {
        // Cleared so that the caller's old value cannot pass for a find.
        value.clear();
        return false;
    }
    value = decode ? DecodeHtmlEntities(m.captured(2)) : m.captured(2);
    return true;
}

// Each name is searched on its own over the whole text, so nesting is ignored and the first
// element of that name counts. The row element "MSA" is stored under "msa".
QHash<QString, QString> XmlRecord(const QString& xml, const TCallbookGridRow* rows, int rowCount, const QStringList& more)
{
    QStringList names;
    for (int i = 0; i < rowCount; ++i)
        names << QLatin1String(rows[i].Element);
    names << more;
    QHash<QString, QString> record;
    for (const QString& n : names) {
        QString v;
        if (XmlElementText(xml, n, true, v))
            record.insert(n.toLower(), v.trimmed());
    }
    return record;
}

QString XmlWithoutElementText(const QString& xml, const QString& name)
{
    const QRegularExpression re(QStringLiteral("(<") + QRegularExpression::escape(name) + QStringLiteral("(\\s[^>]*)?>)(.*?)(</") +
                                    QRegularExpression::escape(name) + QStringLiteral("\\s*>)"),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString s = xml;
    // Groups 1 and 4 are the opening and closing tags, so the element stays in the text as an
    // empty pair.
    return s.replace(re, QStringLiteral("\\1\\4"));
}

TQRZcomRecord ParseQRZcomRecord(const QString& answer)
{
    QString callSection;
    // Cut down to the Callsign part first, so that elements elsewhere in the answer cannot supply
    // a field. Entities stay undecoded here because XmlRecord decodes each field; decoding twice
    // would turn "&amp;lt;" into a bracket.
    if (!XmlElementText(answer, QStringLiteral("Callsign"), false, callSection))
        return {};
    // name_fmt has no grid row, but QRZcomValues needs it for the full name.
    return XmlRecord(callSection, kRows, QRZcomAllRows, {QStringLiteral("name_fmt")});
}

TQRZcomAnswerKind ClassifyQRZcomAnswer(const QString& answer)
{
    if (answer.trimmed().isEmpty())
        return TQRZcomAnswerKind::Empty;
    QString error;
    // The second test catches an Error element that is not closed, which the pattern cannot match.
    // `error` is then empty, so the answer ends as NotFound or Error.
    if (XmlElementText(answer, QStringLiteral("Error"), true, error) || answer.contains(QLatin1String("<Error>"))) {
        if (answer.contains(QLatin1String("<Error>Not found")))
            return TQRZcomAnswerKind::NotFound;
        // Here the session key was refused and not the call, so these texts must be told apart
        // from the other errors.
        if (error.contains(QLatin1String("Session Timeout"), Qt::CaseInsensitive) ||
            error.contains(QLatin1String("Invalid session key"), Qt::CaseInsensitive))
            return TQRZcomAnswerKind::SessionRefused;
        return TQRZcomAnswerKind::Error;
    }
    QString call;
    const TQRZcomRecord record = ParseQRZcomRecord(answer);
    // An answer without a Callsign part, or with no call in it, is an error and not an empty
    // record.
    return record.value(QStringLiteral("call")).isEmpty() ? TQRZcomAnswerKind::Error : TQRZcomAnswerKind::Record;
}

QString QRZcomAnswerWithoutKey(const QString& answer) { return XmlWithoutElementText(answer, QStringLiteral("Key")); }

QString QRZcomAddress(const QString& addr1, const QString& addr2)
{
    if (addr1.isEmpty())
        return addr2;
    return addr2.isEmpty() ? addr1 : addr1 + QStringLiteral(", ") + addr2;
}

TLookupValues QRZcomValues(const TQRZcomRecord& r, bool fullName, bool threadAddress)
{
    // An absent element reads as an empty string, the same as one that is present but empty.
    const auto v = [&r](const char* n) { return r.value(QLatin1String(n)); };
    TLookupValues out;
    if (fullName) {
        out.Name = v("name_fmt");
        // With fname empty and name "Smith" the join gives a leading space, which the trim
        // removes.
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
    // The coordinates count only when the grid gave nothing, so a valid grid is not replaced by a
    // computed one.
    if (out.Locator.isEmpty() && !v("lat").isEmpty() && !v("lon").isEmpty())
        CoordinatesToLocator(6, out.Locator, StrToFloatAnySeparator(v("lat"), std::nan("")),
                             StrToFloatAnySeparator(v("lon"), std::nan("")));
    // With addr1 "1 Main St" and addr2 "Boston", `threadAddress` gives "1 Main St, Boston",
    // otherwise just "Boston".
    out.QTH = threadAddress ? QRZcomAddress(v("addr1"), v("addr2")) : (v("addr2").isEmpty() ? v("addr1") : v("addr2"));
    return out;
}

QString DecodeWebPage(const QByteArray& page)
{
    // The charset is looked for in the page's own bytes; the HTTP header's is not consulted.
    QTextCodec* codec = QTextCodec::codecForHtml(page, QTextCodec::codecForName("UTF-8"));
    return codec->toUnicode(page);
}

QString QRZcomBiography(const QString& page)
{
    const QString begin = QStringLiteral("<!-- begin calldata -->");
    const QString end = QStringLiteral("<!-- end biodata -->");
    const qsizetype b = page.indexOf(begin);
    const qsizetype e = b < 0 ? -1 : page.indexOf(end, b + begin.size());
    // Both markers must be there, in this order; otherwise the result is empty even if the page
    // has paragraphs.
    if (b < 0 || e < 0)
        return {};
    const qsizetype p = page.indexOf(QLatin1String("<p>"));
    const qsizetype pe = p < 0 ? -1 : page.indexOf(QLatin1String("</p>"), p + 3);
    // With no complete paragraph the marked part is returned as it stands, tags included.
    if (p < 0 || pe < 0)
        return page.mid(b + begin.size(), e - b - begin.size());
    // Tags are stripped before entities are decoded, so an escaped bracket in the text is not
    // taken for a tag. With p = 100 and pe = 150, 47 characters from position 103 are taken.
    return DecodeHtmlEntities(StripHtmlTags(page.mid(p + 3, pe - p - 3)));
}

QString QRZcomPictureAddress(const QString& page, const QString& pictureBase)
{
    static const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*href\\s*=\\s*\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    auto it = anchor.globalMatch(page);
    while (it.hasNext()) {
        const QString href = it.next().captured(1);
        // The added slash keeps a longer host name that begins with the same text from matching;
        // `pictureBase` must therefore come without one at its end.
        if (href.startsWith(pictureBase + QLatin1Char('/'), Qt::CaseInsensitive))
            return href;
    }
    return {};
}

namespace {
QString loginURL(const QString& login, const QString& password)
{
    // The login is freed of HTML entities before it is encoded for the address: "a&amp;b" becomes
    // "a&b" and then "a%26b". The other order would encode the entity itself.
    return QRZcomXmlBase() + QStringLiteral("/xml/current/?username=") + EncodeURLParam(DecodeHtmlEntities(login)) +
           QStringLiteral(";password=") + EncodeLookupPassword(password) + QStringLiteral(";agent=q5.0");
}

QString queryURL(const QString& key, const QString& call)
{
    return QRZcomXmlBase() + QStringLiteral("/xml/current/?s=") + EncodeURLParam(key) + QStringLiteral(";callsign=") +
           EncodeURLParam(call);
}

// The call's page: the picture it links, then the biography.
void afterRecord(TSessionLookupThread& thread, const QString&)
{
    const TLookupAnswer pageAnswer =
        LookupGet(QRZcomWebBase() + QStringLiteral("/db/") + EncodeURLParam(thread.SearchCall), &thread.BreakSearch, thread.ShowError);
    // After a stop or an empty page neither picture nor biography follows.
    if (thread.Stopped() || pageAnswer.Body.isEmpty())
        return;
    const QString page = DecodeWebPage(pageAnswer.Body);
    if (thread.LoadPhoto) {
        const QString pictureBase = QRZcomPictureBase();
        thread.PhotoUrl = QRZcomPictureAddress(page, pictureBase);
        thread.LoadPicture(pictureBase);
    }
    // Asked again because a stop may have come while the picture was loading. Widgets belong to
    // the main thread, so the text is handed over, and the lambda keeps its own copy because
    // `page` ends with this function.
    if (!thread.Stopped())
        thread.HandOver([page] { ShowQRZcomBiography(page); });
}
}  // namespace

const TSessionCallbook& QRZcomCallbook()
{
    // Built once on first use and kept until the program ends, so threads may hold the reference.
    // 0.04 days is 57.6 minutes. LimitText can be null because ClassifyQRZcomAnswer never returns
    // Limit. The initialisers must keep the order of the struct's members.
    static const TSessionCallbook callbook{.Kind = skQRZCOM,
                                           .Section = "QRZCOMForm",
                                           .IntervalSetting = "QRZCOMSearchInterval",
                                           .ErrorFile = "Error_QRZCOM.txt",
                                           .SessionMaxAgeDays = 0.04,
                                           .SessionElement = "Key",
                                           .LoginURL = loginURL,
                                           .QueryURL = queryURL,
                                           .Classify = ClassifyQRZcomAnswer,
                                           .WithoutSession = QRZcomAnswerWithoutKey,
                                           .Logins = 2,
                                           .RefusedCaption = nullptr,
                                           .LimitText = nullptr,
                                           .ShowResult = ShowQRZcomResult,
                                           .AfterRecord = afterRecord};
    return callbook;
}

QString GetQRZcomSessionKey(const QString& login, const QString& password, const std::atomic<bool>* breakFlag, bool showError)
{
    return SessionCallbookKey(QRZcomCallbook(), login, password, breakFlag, showError);
}

// --- Synchronous look-up ------------------------------------------------------------

void GetCallDataFromQRZcom(const QString& login, const QString& password, const QString& call, QString& email,
                           QString& locator, QString& county, QString& state, QString& qslVia, QString& info,
                           QString& qth, QString& name)
{
    // Done before the early return, so a failed look-up leaves no old values behind. `info` is not
    // filled afterwards.
    for (QString* s : {&email, &locator, &county, &state, &qslVia, &info, &qth, &name})
        s->clear();
    bool differing = false;
    const QString answer = SessionLookUpAnswer(QRZcomCallbook(), login, password, call, differing);
    if (ClassifyQRZcomAnswer(answer) != TQRZcomAnswerKind::Record)
        return;
    // The last argument picks the short address: the QTH is addr2 here, while ShowQRZcomResult
    // asks for the joined one.
    const TLookupValues v = QRZcomValues(ParseQRZcomRecord(answer), ViewBool(kSection, QStringLiteral("FullNameCheckBox_Checked")), false);
    // QSL route and e-mail are taken whatever `differing` says; the other values go through
    // TakeSessionLookUpValues with that flag.
    qslVia = v.QSLVia;
    email = v.EMail;
    TakeSessionLookUpValues(v, differing, locator, county, state, qth, name);
}

// --- Result procedures -----------------------------------------------------------------

void ShowQRZcomResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall)
{
    const TQRZcomRecord record = ParseQRZcomRecord(answer);
    const TLookupValues values = QRZcomValues(record, ViewBool(kSection, QStringLiteral("FullNameCheckBox_Checked")), true);
    // The cast gives null when there is no window of this class; the values are still passed on to
    // the QSO entry below.
    if (auto* form = qobject_cast<TQRZCOMForm*>(ShowResultWindow(skQRZCOM)))
        form->ShowRecord(record, kRows, inputCall, searchCall, homeCall);
    WriteLookupResultToQSOEntry(values, inputCall, homeCall, QStringLiteral("InsertDataFromQRZCOM"));
}

void ShowQRZcomBiography(const QString& page)
{
    auto* form = qobject_cast<TQRZCOMForm*>(GetInternetSearchForm(skQRZCOM));
    // Visibility is asked relative to the form, so a memo in a hidden window is still filled, but
    // one that is itself hidden is not.
    if (!form || !form->InfoMemo->isVisibleTo(form))
        return;
    form->InfoMemo->setPlainText(QRZcomBiography(page));
}

// --- Window ---------------------------------------------------------------------------

TQRZCOMForm::TQRZCOMForm(QWidget* parent) : TCallbookGridForm(skQRZCOM, kRows, QRZcomAllRows, QRZcomShortRows, true, parent)
{
    // ID() is virtual and reaches this class's override from here on, not yet in the base
    // constructor.
    SetCaption(ID());
    FullNameCheckBox = AddViewCheckBox(kSection, QStringLiteral("FullNameCheckBox"), QStringLiteral("Use full name"));
    InfoMemo = new QPlainTextEdit(this);
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoMemo->setFixedHeight(79);
    InfoMemo->setFont(QFont(QStringLiteral("Courier New")));
    MainLayout->addWidget(InfoMemo);
    // Comes last because the saved names include FullNameCheckBox, which must exist before its
    // state can be put back.
    RestoreView(kSavedProps);
}

TQRZCOMForm::~TQRZCOMForm() { SaveView(); }

QString TQRZCOMForm::CallPageURL(const QString& call) const
{
    return QRZcomWebBase() + QStringLiteral("/db/") + EncodeURLParam(call);
}

void TQRZCOMForm::InsertInLogButtonClick()
{
    const QString call = CallEdit->text();
    // An empty edit could otherwise equal the empty call of an open entry window.
    if (call.isEmpty())
        return;
    const QString address = QRZcomAddress(Cell(6), Cell(7));
    TCallbookHost& host = CallbookHost();
    if (host.ManualEditorOpen() && host.ManualEditorCall() == call) {
        // In the manual editor a field that already holds text is left alone; only empty ones are
        // filled.
        const auto put = [&](const QString& field, const QString& value) {
            if (!value.isEmpty() && host.ManualEditorFieldText(field).isEmpty())
                host.WriteManualEditorLogField(field, value);
        };
        put(QStringLiteral("Name"), Cell(4));
        put(QStringLiteral("Via"), Cell(1));
        // Name and QSL route are written for any call, the address data only when HomeCall is set.
        if (HomeCall) {
            put(QStringLiteral("QTH"), address);
            put(QStringLiteral("State"), Cell(8));
            put(QStringLiteral("County"), Cell(9));
            put(QStringLiteral("WWLoc"), Cell(12));
            put(QStringLiteral("EMail"), Cell(23));
        }
    }
    // Not an else: one click can serve both windows when both hold the call. Here a non-empty cell
    // replaces what the field holds, and an empty cell leaves it.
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
    // The two lambdas are factories: registering neither starts a thread nor opens a window.
    TSearchService s;
    s.Kind = skQRZCOM;
    s.CreateThread = [](const QString& login, const QString& password, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromQRZcomThread(login, password, call, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new TQRZCOMForm(parent); };
    RegisterSearchService(s);
}
