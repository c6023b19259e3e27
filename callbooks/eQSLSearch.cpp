/*
 * Looks up a call on the eQSL member page and brings name, QTH, state, county and locator into a
 * window and the log. The thread waits for its turn, downloads and decodes the page and queues the
 * result; the result procedure then parses it, fills the memo and writes to the QSO entry. A
 * second, synchronous way does the same download and parsing for a caller that wants the values
 * directly. When the home call is searched in place of a call with additions, the location may not
 * fit the contact, so that case is tracked and the name alone is used. The memo is also storage:
 * the insert button reads the values back from its lines, so text and reader must keep the same
 * order.
 */
#include "eQSLSearch.h"
#include "CallbookHost.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSize>

namespace {
// One settings section serves both the thread and the synchronous look-up, so the home call option
// acts on both.
const QString keQSLSection = QStringLiteral("eQSLSearchForm");

// The call is the whole query, without a parameter name, and is encoded because it may hold a "/".
QString eqslPageURL(const QString& call) { return eQSLSearchBase() + QStringLiteral("/Member.cfm?") + EncodeURLParam(call); }

// The parser needs this prefix to decide whether the page's address has a state and a county.
QString eqslMainPrefix(const QString& call)
{
    TCountryData data;
    GetCountryDataForCall(call, static_cast<int32_t>(QDateToDateTime(CallbookUTCNow().date())), data);
    return data.MainPref;
}

// Expects the page before its entities are decoded, and the call spelled as it was searched.
bool eqslNotRegistered(const QString& rawPage, const QString& call)
{
    return rawPage.contains(call + QStringLiteral(" is not registered yet"));
}
}  // namespace

QString eQSLSearchBase() { return ServiceBaseURL(QStringLiteral("eQSLSearchURL"), QStringLiteral("https://www.eqsl.cc")); }

// Reads the decoded page from top to bottom: name, QTH, locator. Each part starts behind the one
// found before it, and a missing part leaves its value empty without stopping the rest.
TLookupValues ParseeQSLMemberPage(const QString& page, const QString& mainPrefix)
{
    TLookupValues v;
    qsizetype pos = 0;
    const qsizetype h2 = page.indexOf(QLatin1String("<H2>"));
    if (h2 >= 0) {
        const qsizetype end = page.indexOf(QLatin1String("</H2>"), h2 + 4);
        if (end >= 0) {
            v.Name = page.mid(h2 + 4, end - h2 - 4).trimmed();
            // The QTH is looked for behind the heading; without a complete heading the search
            // starts at the top of the page.
            pos = end + 5;
        }
    }
    const QString qthMarker = QStringLiteral("<TD CLASS=\"clsTD\" WIDTH=\"390\">");
    const qsizetype td = page.indexOf(qthMarker, pos);
    qsizetype afterQth = 0;
    if (td >= 0) {
        const qsizetype from = td + qthMarker.size();
        const qsizetype br = page.indexOf(QLatin1String("<BR>"), from);
        if (br >= 0) {
            QString qth = page.mid(from, br - from);
            afterQth = br + 4;
            const qsizetype comma = qth.indexOf(QLatin1Char(','));
            if (comma >= 0) {
                // For "Dallas, TX" the comma is at 6, so the state is the two characters from 8
                // on, "TX". The line up to the next break is the county. For other prefixes the
                // text behind the comma is dropped, and the QTH ends at the comma in both cases.
                if (mainPrefix == QLatin1String("K")) {
                    v.State = qth.mid(comma + 2, 2).trimmed();
                    const qsizetype next = page.indexOf(QLatin1String("<BR>"), afterQth);
                    if (next >= 0)
                        v.County = page.mid(afterQth, next - afterQth).trimmed();
                }
                qth.truncate(comma);
            }
            v.QTH = qth.trimmed();
        }
    }
    const QString gridMarker = QStringLiteral("Grid Square ");
    // `afterQth` is still 0 when no QTH was found, so the locator is then searched in the whole
    // page.
    const qsizetype grid = page.indexOf(gridMarker, afterQth);
    if (grid >= 0) {
        const qsizetype from = grid + gridMarker.size();
        // Without this closing text the end of the locator is unknown, and it stays empty.
        const qsizetype end = page.indexOf(QLatin1String(" (see map below)"), from);
        if (end >= 0)
            v.Locator = page.mid(from, end - from).trimmed();
    }
    return v;
}

// Five lines in a fixed order, each with a label and a colon. InsertInLogButtonClick takes the
// values by line number, so a line added or moved here must be changed there too.
QString eQSLMemoText(const TLookupValues& v)
{
    return QStringList{QStringLiteral("Name:   ") + v.Name, QStringLiteral("QTH:    ") + v.QTH,
                       QStringLiteral("State:  ") + v.State, QStringLiteral("County: ") + v.County,
                       QStringLiteral("WWLoc:  ") + v.Locator}
        .join(QStringLiteral("\r\n"));
}

// --- Thread ---------------------------------------------------------------------------

TGetCallDataFromeQSLSearchThread::TGetCallDataFromeQSLSearchThread(const QString& inCall, bool inShowError)
    : InputCall(inCall), ShowError(inShowError)
{
    // Sets SearchCall and HomeCall while the object is being built, so both are ready before
    // Execute runs.
    SearchCallForLookup(keQSLSection, inCall, SearchCall, HomeCall);
}

TGetCallDataFromeQSLSearchThread::~TGetCallDataFromeQSLSearchThread()
{
    *FAlive = false;
    // The flag is also handed to the download, so a running request can see it. The wait must come
    // last: Execute uses members of this object and has to be finished before they go.
    BreakSearch = true;
    Terminate();
    wait();
}

void TGetCallDataFromeQSLSearchThread::Execute()
{
    try {
        const auto alive = FAlive;
        // A call of fewer than three characters, or a wait that reports true, ends the search
        // here. The search is then closed with an empty message unless the thread was stopped.
        if (SearchCall.size() < 3 ||
            WaitSearchInterval(skeQSL, CallbookInt(QStringLiteral("eQSLSearchSearchInterval")), [this] { return stopped(); })) {
            if (!stopped())
                CloseOrClearInternetSearch(skeQSL, false, QString());
            return;
        }
        CloseOrClearInternetSearch(skeQSL, true, QStringLiteral("Begin search ") + SearchCall);
        const TLookupAnswer a = LookupGet(eqslPageURL(SearchCall), &BreakSearch, ShowError);
        // After a stop nothing more is reported, whatever the download brought.
        if (stopped())
            return;
        // The page is UTF-8: decoded once, then its entities.
        const QString raw = QString::fromUtf8(a.Body);
        if (raw.isEmpty()) {
            CloseOrClearInternetSearch(skeQSL, false, SearchCall + QStringLiteral(": get empty info"));
            return;
        }
        const QString page = DecodeHtmlEntities(raw);
        // The check comes before the queueing, so a page without a member never replaces the
        // window's contents or reaches the log entry.
        const QString notRegistered = SearchCall + QStringLiteral(" is not registered yet");
        if (page.contains(notRegistered)) {
            CloseOrClearInternetSearch(skeQSL, false, notRegistered);
            return;
        }
        // The queued call may run when this object is already gone, so it gets copies and not
        // members. `alive` is captured for the same reason and is checked before the result is
        // shown.
        const QString input = InputCall, search = SearchCall;
        const bool home = HomeCall;
        QueueAsyncCall([alive, page, input, search, home](const QVariantList&) {
            if (*alive)
                ShoweQSLSearchResult(page, input, search, home);
        }, {});
    } catch (...) {
        // The look-up ends without a message.
    }
}

// --- Synchronous look-up --------------------------------------------------------------------

void GetCallDataFromeQSLSearch(const QString& call, QString& name, QString& qth, QString& state, QString& county,
                               QString& locator)
{
    // Cleared first, so each early return leaves all five values empty and not with those of an
    // earlier call.
    for (QString* s : {&name, &qth, &state, &county, &locator})
        s->clear();
    if (call.size() < 3)
        return;
    // The empty stop function means that this wait can't be cut short by the caller, unlike the
    // one in the thread.
    WaitSearchInterval(skeQSL, CallbookInt(QStringLiteral("eQSLSearchSearchInterval")), {});
    QString searchCall = call;
    bool all = true;
    if (ViewBool(keQSLSection, QStringLiteral("FindOnlyHomeCallMenu_Checked"))) {
        TCountryData data;
        GetCountryDataForCall(call, static_cast<int32_t>(QDateToDateTime(CallbookUTCNow().date())), data);
        // With "F/N0CALL" and the home call "N0CALL", the page of "N0CALL" is fetched. `all` goes
        // false because its address is the home one and not the place in France, so only the name
        // is passed on.
        if (!data.HomeCall.isEmpty() && data.HomeCall != call) {
            searchCall = data.HomeCall;
            all = false;
        }
    }
    const QString raw = QString::fromUtf8(LookupGet(eqslPageURL(searchCall), nullptr, true).Body);
    // On an empty answer or an unregistered call the values stay empty; the caller gets no other
    // sign of it.
    if (raw.isEmpty() || eqslNotRegistered(raw, searchCall))
        return;
    const TLookupValues v = ParseeQSLMemberPage(DecodeHtmlEntities(raw), eqslMainPrefix(searchCall));
    name = v.Name;
    if (all) {
        qth = v.QTH;
        state = v.State;
        county = v.County;
        locator = v.Locator;
    }
}

// --- Result procedure -----------------------------------------------------------------------

void ShoweQSLSearchResult(const QString& page, const QString& inputCall, const QString& searchCall, bool homeCall)
{
    // The prefix comes from the call that was searched, since the page describes that station and
    // not the call as typed.
    const TLookupValues v = ParseeQSLMemberPage(page, eqslMainPrefix(searchCall));
    // Without a window of this type the display is skipped, but the values still go to the QSO
    // entry below.
    if (auto* form = qobject_cast<TeQSLSearchForm*>(ShowResultWindow(skeQSL))) {
        // The call as typed goes in, not the searched one, because the insert button compares it
        // with the call in the log. HomeCall is kept beside it for the same later click.
        form->CallEdit->setText(inputCall);
        form->HomeCall = homeCall;
        form->eQSLSearchMemo->setPlainText(eQSLMemoText(v));
    }
    // While the contest window is open the result is only shown, and the entry isn't filled.
    if (CallbookHost().ContestWindowOpen())
        return;
    TLookupValues entry;
    entry.Name = v.Name;
    entry.QTH = v.QTH;
    entry.State = v.State;
    entry.County = v.County;
    entry.Locator = v.Locator;
    WriteLookupResultToQSOEntry(entry, inputCall, homeCall, QStringLiteral("InsertDataFromeQSLSearch"));
}

// --- Window ---------------------------------------------------------------------------------

TeQSLSearchForm::TeQSLSearchForm(QWidget* parent) : TMemoLookupForm(skeQSL, QStringLiteral("eQSLSearchMemo"), QSize(420, 260), parent)
{
    SetCaption(ID());
    // Another name for the base class's memo, not a second one.
    eQSLSearchMemo = Memo;
    // Read-only because the insert button reads the values back by line, and typing would shift
    // them.
    eQSLSearchMemo->setReadOnly(true);
    SearchButton = new QPushButton(QStringLiteral("Search"), TopPanel);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    TopRow->addWidget(SearchButton);
    TopRow->addWidget(new QLabel(QStringLiteral("Call"), TopPanel));
    CallEdit = NewUpperCaseCallEdit(TopPanel, QStringLiteral("CallEdit"));
    TopRow->addWidget(CallEdit);
    InsertInLogButton = new QPushButton(QStringLiteral("Insert in log"), TopPanel);
    InsertInLogButton->setObjectName(QStringLiteral("InsertInLogButton"));
    TopRow->addWidget(InsertInLogButton);
    setTabOrder(InsertInLogButton, Memo);  // the row first, then the memo
    connect(SearchButton, &QPushButton::clicked, this, [this] { StartSearch(); });
    connect(InsertInLogButton, &QPushButton::clicked, this, [this] { InsertInLogButtonClick(); });
}

// Puts the shown values into the manual editor and the QSO entry, each only if it holds the same
// call as the window. Both can be filled by one click.
void TeQSLSearchForm::InsertInLogButtonClick()
{
    const QString call = CallEdit->text();
    if (call.isEmpty())
        return;
    const QStringList lines = eQSLSearchMemo->toPlainText().split(QLatin1Char('\n'));
    // A memo without a result has fewer than five lines, so there is nothing to insert.
    if (lines.size() < 5)
        return;
    QStringList values;
    for (int i = 0; i < 5; ++i) {
        const QString& line = lines[i];
        // Only the first colon separates label and value, so a colon inside the value is kept:
        // "QTH:    A: B" gives "A: B".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        values << (colon < 0 ? QString() : line.mid(colon + 1).trimmed());
    }
    const QString &name = values[0], &qth = values[1], &state = values[2], &county = values[3], &locator = values[4];
    TCallbookHost& host = CallbookHost();
    if (host.ManualEditorOpen() && host.ManualEditorCall() == call) {
        // The manual editor gets a value only where its field is still empty, so text already
        // entered there stays.
        const auto put = [&](const char* field, const QString& value) {
            if (!value.isEmpty() && host.ManualEditorFieldText(QLatin1String(field)).isEmpty())
                host.WriteManualEditorLogField(QLatin1String(field), value);
        };
        put("Name", name);
        // The location fields are written only when HomeCall is set; the name goes in either way.
        if (HomeCall) {
            put("QTH", qth);
            put("State", state);
            put("County", county);
            put("WWLoc", locator);
        }
    }
    if (host.QSOEntryExists() && host.QSOEntryCall() == call) {
        // Here a found value replaces what the field holds, while an empty one leaves the field
        // alone.
        const auto put = [&](int field, const QString& value) {
            if (!value.isEmpty())
                host.SetQSOEntryFieldText(field, value);
        };
        put(lfName, name);
        // The entry has a check of its own: a portable call gets the name but not the home
        // location.
        if (HomeCall && !host.QSOEntryIsPortableCall()) {
            put(lfQTH, qth);
            put(lfState, state);
            put(lfCounty, county);
            put(lfWWLoc, locator);
        }
    }
}

void RegistereQSLSearchService()
{
    TSearchService s;
    s.Kind = skeQSL;
    // The first two arguments aren't used by this service; the thread needs only the call and
    // whether to show errors. It is created here but not started.
    s.CreateThread = [](const QString&, const QString&, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromeQSLSearchThread(call, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new TeQSLSearchForm(parent); };
    RegisterSearchService(s);
}
