/*
 * Looks up a call at the HamQTH web service and turns its XML answer into memo text and QSO entry
 * values. A look-up logs in first, takes the session id from that answer and sends it with the
 * query for the call. The thread makes both requests and queues the decoded answer for
 * ShowHamQTHResult, while GetCallDataFromHamQTH takes the same two steps in its caller's thread
 * and returns the values through references. Both paths parse with HamQTHKeyValueLines and then
 * HamQTHValues, and both call WaitSearchInterval before the first request.
 */
#include "HamQTH.h"
#include "CallbookHost.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/core/Utils_DateTime.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSize>
#include <cmath>
#include <memory>

namespace {
const QString kSection = QStringLiteral("HamQTHForm");


// The login's entities are decoded before the URL encoding; in the other order the percent-encoded
// text would no longer contain an entity to decode.
QString loginURL(const QString& login, const QString& password)
{
    return HamQTHBase() + QStringLiteral("/xml.php?u=") + EncodeURLParam(DecodeHtmlEntities(login)) + QStringLiteral("&p=") +
           EncodeLookupPassword(password);
}

QString queryURL(const QString& id, const QString& call)
{
    return HamQTHBase() + QStringLiteral("/xml.php?id=") + EncodeURLParam(id) + QStringLiteral("&callsign=") +
           EncodeURLParam(call) + QStringLiteral("&prg=Kavro3");
}

// The body once as UTF-8, then its entities decoded.
QString decodedAnswer(const QByteArray& body) { return DecodeHtmlEntities(QString::fromUtf8(body)); }

// The opening tag is 12 characters long, hence both offsets: with the tag at 0 and the id "ab12",
// the closing tag is at 16 and 16 - 0 - 12 = 4 characters are taken. A missing tag gives an empty
// id, which both callers treat as a failed login.
QString sessionId(const QString& answer)
{
    const qsizetype b = answer.indexOf(QLatin1String("<session_id>"));
    if (b < 0)
        return {};
    const qsizetype e = answer.indexOf(QLatin1String("</session_id>"), b + 12);
    return e < 0 ? QString() : answer.mid(b + 12, e - b - 12).trimmed();
}

// The country is looked up for today's UTC date, passed as a whole day number.
QString mainPrefixOf(const QString& call)
{
    TCountryData data;
    GetCountryDataForCall(call, static_cast<int32_t>(QDateToDateTime(CallbookUTCNow().date())), data);
    return data.MainPref;
}

// The setting is in milliseconds and the text in seconds: 45000 / 1000.0 is shown as "45 s", and
// 1500 would be shown as "1.5 s".
QString deadlineText(const QString& call)
{
    return call + QStringLiteral(": no answer within %1 s").arg(CallbookInt(QStringLiteral("RequestDeadlineMs"), 45000) / 1000.0);
}
}

QString HamQTHBase() { return ServiceBaseURL(QStringLiteral("HamQTHURL"), QStringLiteral("https://www.hamqth.com")); }

// A nick element holding Petr loses its closing tag, then its opening bracket, and ends as "nick =
// Petr". An empty element ends as "nick = ", so it still matches its key.
QString XmlLineToKeyValue(const QString& line)
{
    QString s = line;
    const qsizetype end = s.indexOf(QLatin1String("</"));
    if (end >= 0)
        s.truncate(end);
    s.remove(QLatin1Char('<'));
    s.replace(QLatin1Char('>'), QLatin1String(" = "));
    return s;
}

// Expects one element per line: XmlLineToKeyValue cuts at the first closing tag, so a second
// element on the same line is lost. Without a closing search tag the rest of the answer is taken.
// Trimming comes before the conversion, as trimming afterwards would strip the space that
// HamQTHValues needs after the "=" of an empty value.
QStringList HamQTHKeyValueLines(const QString& answer)
{
    const qsizetype b = answer.indexOf(QLatin1String("<search>"));
    if (b < 0)
        return {};
    const qsizetype from = b + 8 + 1;  // the second character after the tag
    const qsizetype e = answer.indexOf(QLatin1String("</search>"), from);
    const QString part = answer.mid(from, e < 0 ? -1 : e - from);
    QStringList lines;
    for (const QString& raw : part.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines << XmlLineToKeyValue(line);
    }
    return lines;
}

// A key must be followed by " = " to match, so a longer key with the same beginning is not taken
// for it. The value starts three characters after the key: "grid = JO70" is cut at 4 + 3 = 7.
// Several keys share a target, such as oblast and us_state for the state.
TLookupValues HamQTHValues(const QStringList& lines, const QString& mainPrefix, bool normalizeArea)
{
    TLookupValues v;
    QString lat, lon;
    const std::pair<const char*, QString*> keys[] = {
        {"nick", &v.Name}, {"qth", &v.QTH}, {"grid", &v.Locator}, {"latitude", &lat}, {"longitude", &lon},
        {"oblast", &v.State}, {"us_state", &v.State}, {"district", &v.County}, {"us_county", &v.County},
        {"iota", &v.IOTA}, {"qsl_via", &v.QSLVia}, {"email", &v.EMail},
    };
    for (const QString& line : lines) {
        for (const auto& [key, target] : keys) {
            const QString k = QLatin1String(key);
            if (!line.startsWith(k + QStringLiteral(" = ")))
                continue;
            *target = line.mid(k.size() + 3);
            // Works on the state read so far, so a state line that comes after the district line
            // replaces the normalized state.
            if (normalizeArea && k == QLatin1String("district") && !target->isEmpty())
                NormalizeLookupStateCounty(mainPrefix, v.State, v.County);
        }
    }
    // A grid that is no locator is none; an unreadable number reads as NaN,
    // which like a point off the globe gives no locator.
    if (!IsValidLocator(v.Locator))
        v.Locator.clear();
    if (v.Locator.isEmpty() && !lat.isEmpty() && !lon.isEmpty())
        CoordinatesToLocator(6, v.Locator, StrToFloatAnySeparator(lat, std::nan("")), StrToFloatAnySeparator(lon, std::nan("")));
    return v;
}

// --- Thread ---------------------------------------------------------------------------

TGetCallDataFromHamQTHThread::TGetCallDataFromHamQTHThread(const QString& inLogin, const QString& inPass,
                                                           const QString& inCall, bool inShowError)
    : InputCall(inCall), Login(inLogin), Password(inPass), ShowError(inShowError)
{
    // SearchCall and HomeCall are settled here, before the thread runs; Execute only reads them.
    SearchCallForLookup(kSection, inCall, SearchCall, HomeCall);
}

// The order matters: hand-overs already queued are disabled first, then the running request and
// Execute are told to stop. The wait comes last because Execute uses the members until it returns.
TGetCallDataFromHamQTHThread::~TGetCallDataFromHamQTHThread()
{
    *FAlive = false;
    BreakSearch = true;
    Terminate();
    wait();
}

// Runs login and query in turn, testing for a stop after each request. A stopped search returns
// without reporting anything; the other early exits close the search with their own text, except
// that a call under three characters closes it with an empty one. Such a call also skips the
// interval wait, as its length is tested first.
void TGetCallDataFromHamQTHThread::Execute()
{
    const auto alive = FAlive;
    if (SearchCall.size() < 3 ||
        WaitSearchInterval(skHamQTH, CallbookInt(QStringLiteral("HamQTHSearchInterval")), [this] { return stopped(); })) {
        if (!stopped())
            CloseOrClearInternetSearch(skHamQTH, false, QString());
        return;
    }
    CloseOrClearInternetSearch(skHamQTH, true, QStringLiteral("Begin search ") + SearchCall);
    const TLookupAnswer login = LookupGet(loginURL(Login, Password), &BreakSearch, ShowError);
    if (stopped())
        return;
    // Tested before the body, so that a timeout is reported as such and not as empty info.
    if (login.DeadlinePassed) {
        CloseOrClearInternetSearch(skHamQTH, false, deadlineText(SearchCall));
        return;
    }
    const QString loginAnswer = decodedAnswer(login.Body);
    if (loginAnswer.trimmed().isEmpty()) {
        CloseOrClearInternetSearch(skHamQTH, false, SearchCall + QStringLiteral(": get empty info"));
        return;
    }
    // An error answer is kept in a file for the user to read, and goes through BlankPassword
    // before it is written.
    if (loginAnswer.contains(QLatin1String("<error>"))) {
        WriteLookupErrorFile(QStringLiteral("Error_HamQTH.txt"), BlankPassword(loginAnswer, Password));
        CloseOrClearInternetSearch(skHamQTH, false, QStringLiteral("Error. See Error_HamQTH.txt"));
        return;
    }
    const QString id = sessionId(loginAnswer);
    if (id.isEmpty()) {
        CloseOrClearInternetSearch(skHamQTH, false, QStringLiteral("Error session Id"));
        return;
    }
    const TLookupAnswer query = LookupGet(queryURL(id, SearchCall), &BreakSearch, ShowError);
    if (stopped())
        return;
    if (query.DeadlinePassed) {
        CloseOrClearInternetSearch(skHamQTH, false, deadlineText(SearchCall));
        return;
    }
    const QString answer = decodedAnswer(query.Body);
    // The lines are parsed here only to see whether there are any; ShowHamQTHResult parses the
    // text again.
    if (answer.trimmed().isEmpty() || answer.contains(QLatin1String("<error>")) || HamQTHKeyValueLines(answer).isEmpty()) {
        CloseOrClearInternetSearch(skHamQTH, false, SearchCall + QStringLiteral(": nothing"));
        return;
    }
    // Local copies, because the queued function may run after the thread object and its members
    // are gone. It captures the shared flag instead of this for the same reason.
    const QString input = InputCall, search = SearchCall;
    const bool home = HomeCall;
    QueueAsyncCall([alive, answer, input, search, home](const QVariantList&) {
        if (*alive)
            ShowHamQTHResult(answer, input, search, home);
    }, {});
}

// --- Synchronous look-up -------------------------------------------------------------------

void GetCallDataFromHamQTH(const QString& login, const QString& password, const QString& call, QString& name, QString& qth,
                           QString& state, QString& county, QString& locator, QString& iota, QString& qslVia,
                           QString& email)
{
    // Cleared before the first return: the function reports no error, so empty outputs are the
    // only sign of a failed look-up.
    for (QString* s : {&name, &qth, &state, &county, &locator, &iota, &qslVia, &email})
        s->clear();
    if (call.size() < 3)
        return;
    WaitSearchInterval(skHamQTH, CallbookInt(QStringLiteral("HamQTHSearchInterval")), {});
    QString searchCall = call;
    // Stays true when only-home-call searching is off: the call is then queried as given and its
    // address values are taken.
    bool all = true;
    if (ViewBool(kSection, QStringLiteral("FindOnlyHomeCallMenu_Checked"))) {
        bool home = true;
        SearchCallForLookup(kSection, call, searchCall, home);
        all = home;
    }
    const QString loginAnswer = decodedAnswer(LookupGet(loginURL(login, password), nullptr, true).Body);
    if (loginAnswer.trimmed().isEmpty() || loginAnswer.contains(QLatin1String("<error>")))
        return;
    const QString id = sessionId(loginAnswer);
    if (id.isEmpty())
        return;
    const QString answer = decodedAnswer(LookupGet(queryURL(id, searchCall), nullptr, true).Body);
    if (answer.trimmed().isEmpty() || answer.contains(QLatin1String("<error>")))
        return;
    // The locator fallback only when the address values are taken.
    QStringList lines = HamQTHKeyValueLines(answer);
    if (!all)
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.startsWith(QLatin1String("latitude")) ||
                                                                 l.startsWith(QLatin1String("longitude")); }),
                    lines.end());
    // No prefix and no normalization here, so state and county are returned as the service sent
    // them.
    const TLookupValues v = HamQTHValues(lines, QString(), false);
    name = v.Name;
    iota = v.IOTA;
    qslVia = v.QSLVia;
    email = v.EMail;
    // The address values are left empty when the call searched does not count as the home call;
    // name, IOTA, QSL route and e-mail are filled either way.
    if (all) {
        qth = v.QTH;
        state = v.State;
        county = v.County;
        locator = v.Locator;
    }
}

// --- Result procedure --------------------------------------------------------------------

void ShowHamQTHResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall)
{
    const QStringList lines = HamQTHKeyValueLines(answer);
    TLookupValues v = HamQTHValues(lines, mainPrefixOf(searchCall), true);
    // The answer was decoded once on the thread; values once more here.
    for (QString* s : {&v.Name, &v.QTH, &v.State, &v.County, &v.QSLVia, &v.EMail})
        *s = DecodeHtmlEntities(*s);
    // Without a window of this type the memo is skipped, but the values can still reach the QSO
    // entry. The memo shows the lines as parsed, without the second entity decoding.
    if (auto* form = qobject_cast<THamQTHForm*>(ShowResultWindow(skHamQTH))) {
        form->CallEdit->setText(inputCall);
        form->HomeCall = homeCall;
        form->HamQTHMemo->setPlainText(lines.join(QStringLiteral("\r\n")));
    }
    // An open contest window keeps the result out of the QSO entry.
    if (!CallbookHost().ContestWindowOpen())
        WriteLookupResultToQSOEntry(v, inputCall, homeCall, QStringLiteral("InsertDataFromHamQTH"));
}

// --- Window ---------------------------------------------------------------------------------

THamQTHForm::THamQTHForm(QWidget* parent) : TMemoLookupForm(skHamQTH, QStringLiteral("HamQTHMemo"), QSize(420, 320), parent)
{
    // Set here and not in the base constructor, where a virtual call would not yet reach this
    // class's ID().
    SetCaption(ID());
    HamQTHMemo = Memo;
    TopRow->addWidget(new QLabel(QStringLiteral("Call:"), TopPanel));
    // The base class declares no edit of its own making: its ClearForm uses CallEdit without a
    // null test, so it must be set here.
    CallEdit = NewUpperCaseCallEdit(TopPanel, QStringLiteral("CallEdit"));
    TopRow->addWidget(CallEdit);
    FindButton = new QPushButton(QStringLiteral("Find"), TopPanel);
    FindButton->setObjectName(QStringLiteral("FindButton"));
    TopRow->addWidget(FindButton);
    setTabOrder(FindButton, Memo);  // the row first, then the memo
    connect(FindButton, &QPushButton::clicked, this, [this] { StartSearch(); });
}

// Hands over two factories; no thread or window exists until they are called, and CreateThread
// returns its thread not yet started.
void RegisterHamQTHService()
{
    TSearchService s;
    s.Kind = skHamQTH;
    s.CreateThread = [](const QString& login, const QString& password, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromHamQTHThread(login, password, call, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new THamQTHForm(parent); };
    RegisterSearchService(s);
}

