/*
 * Looks up a call at a callbook that wants a session key, either on a thread that reports to the
 * search window or directly for a caller that needs the answer text. Both ways wait out the search
 * interval, get a key from SessionCallbookKey, send the query and let the Classify function of the
 * service judge the answer. A refused session is cleared from the shared state of the service, so
 * that the next pass of the loop logs in again. What differs between services comes from the
 * TSessionCallbook record, which must outlive the threads that refer to it.
 */
#include "SessionCallbook.h"
#include "QRZcom.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"

QString SessionCallbookKey(const TSessionCallbook& callbook, const QString& login, const QString& password,
                           const std::atomic<bool>* breakFlag, bool showError)
{
    // The state is kept per Kind, so a key obtained by the thread also serves the synchronous
    // look-up, and the other way round.
    TSearchServiceState& state = SearchServiceState(callbook.Kind);
    const QString cached = state.ValidSession(callbook.SessionMaxAgeDays);
    if (!cached.isEmpty())
        return cached;
    const TLookupAnswer a = LookupGet(callbook.LoginURL(login, password), breakFlag, showError);
    const QString body = QString::fromUtf8(a.Body);
    // No body means no login answer at all, so the stored state is left alone; an answer without a
    // key clears it further down.
    if (body.isEmpty())
        return {};
    QString key;
    XmlElementText(body, QString::fromLatin1(callbook.SessionElement), false, key);
    key = key.trimmed();
    if (key.isEmpty())
        state.ClearSession();
    else
        state.SetSession(key);
    return key;
}

// --- Thread -----------------------------------------------------------------------

TSessionLookupThread::TSessionLookupThread(const TSessionCallbook& callbook, const QString& inLogin, const QString& inPass,
                                           const QString& inCall, bool inShowError)
    : InputCall(inCall), Login(inLogin), Password(inPass), ShowError(inShowError), FCallbook(callbook)
{
    // Fills SearchCall and HomeCall before the thread can run. The lines after it read a menu of
    // the search window, so the object has to be built on the main thread.
    SearchCallForLookup(QString::fromLatin1(callbook.Section), inCall, SearchCall, HomeCall);
    TSearchInInternetForm* form = GetInternetSearchForm(callbook.Kind);
    LoadPhoto = form && LoadSavedSearchPhoto(form, SearchCall, form->AutoSavePicMenu && form->AutoSavePicMenu->isChecked());
}

// Stops and joins the thread while its members still exist, since Execute uses them up to its last
// line. The alive flag goes down first, so calls still in the queue do nothing.
TSessionLookupThread::~TSessionLookupThread()
{
    *FAlive = false;
    BreakSearch = true;
    Terminate();
    wait();
}

void TSessionLookupThread::HandOver(std::function<void()> call) const
{
    // The closure shares ownership of the flag, so the flag can still be tested after the thread
    // object is gone.
    QueueAsyncCall([alive = FAlive, call = std::move(call)](const QVariantList&) {
        if (*alive)
            call();
    }, {});
}

void TSessionLookupThread::LoadPicture(const QString& pictureBase)
{
    if (PhotoUrl.isEmpty() || AcceptedPictureExtension(PhotoUrl, pictureBase).isEmpty())
        return;
    // The setting is in KB and held between 1 and 1048576: the default 5120 gives a cap of 5242880
    // bytes, and 0 or a negative value gives 1024.
    const int64_t cap = int64_t(qBound(1, CallbookInt(QStringLiteral("MaxPictureKB"), 5120), 1 << 20)) * 1024;
    const TLookupAnswer picture = LookupGet(PhotoUrl, &BreakSearch, ShowError, cap);
    if (Stopped() || picture.Body.isEmpty())
        return;
    // Copied into locals so that the queued call holds its own data and does not read members of
    // the thread from the main thread.
    const uint8_t kind = FCallbook.Kind;
    const QString url = PhotoUrl, search = SearchCall;
    HandOver([kind, picture, url, search, pictureBase] { LoadSearchPhotoFromStream(kind, picture.Body, url, search, pictureBase); });
}

void TSessionLookupThread::Execute()
{
    const TSessionCallbook& c = FCallbook;
    const auto tell = [&c](const QString& text) { CloseOrClearInternetSearch(c.Kind, false, text); };
    // A call of one or two characters ends here without waiting, because the length is tested
    // first.
    if (SearchCall.size() < 3 ||
        WaitSearchInterval(c.Kind, CallbookInt(QString::fromLatin1(c.IntervalSetting)), [this] { return Stopped(); })) {
        if (!Stopped())
            tell(QString());
        return;
    }
    CloseOrClearInternetSearch(c.Kind, true, QStringLiteral("Begin search ") + SearchCall);
    for (int attempt = 1; attempt <= c.Logins; ++attempt) {
        const QString session = SessionCallbookKey(c, Login, Password, &BreakSearch, ShowErrorInternet());
        // Tested before the empty key, so that a look-up stopped during login ends silently
        // instead of showing a session error.
        if (Stopped())
            return;
        if (session.isEmpty()) {
            tell(QStringLiteral("Error get session key!"));
            return;
        }
        const TLookupAnswer a = LookupGet(c.QueryURL(session, SearchCall), &BreakSearch, ShowError);
        if (Stopped())
            return;
        if (a.DeadlinePassed) {
            tell(SearchCall + QStringLiteral(": no answer within %1 s").arg(CallbookInt(QStringLiteral("RequestDeadlineMs"), 45000) / 1000.0));
            return;
        }
        const QString answer = QString::fromUtf8(a.Body);
        const TSessionAnswerKind kind = c.Classify(answer);
        // With Logins 2 and no RefusedCaption, a first refusal clears the session and logs in
        // again, while a second one falls to the switch and is written as an error. With a caption
        // the second is cleared too, and the loop ends in the message box.
        if (kind == TSessionAnswerKind::SessionRefused && (attempt < c.Logins || c.RefusedCaption)) {
            SearchServiceState(c.Kind).ClearSession();
            continue;
        }
        const QString errorFile = QString::fromLatin1(c.ErrorFile);
        switch (kind) {
        case TSessionAnswerKind::Empty:
            tell(SearchCall + QStringLiteral(": get empty info"));
            return;
        case TSessionAnswerKind::NotFound:
            tell(SearchCall + QStringLiteral(": nothing"));
            return;
        case TSessionAnswerKind::Error:
        case TSessionAnswerKind::SessionRefused:
            // The session and the password are taken out before the answer goes to disk.
            WriteLookupErrorFile(errorFile, BlankPassword(c.WithoutSession(answer), Password));
            tell(QStringLiteral("Error. See ") + errorFile);
            return;
        case TSessionAnswerKind::Limit:
            tell(QString::fromUtf8(c.LimitText));
            return;
        case TSessionAnswerKind::Record:
            break;
        }
        const QString input = InputCall, search = SearchCall;
        const bool home = HomeCall;
        const auto show = c.ShowResult;
        // Queued before AfterRecord, which may spend time on further requests, so the record need
        // not wait for the picture.
        HandOver([show, answer, input, search, home] { show(answer, input, search, home); });
        if (c.AfterRecord)
            c.AfterRecord(*this, answer);
        return;
    }
    // Every login's session refused.
    tell(QString());
    const QString caption = QString::fromLatin1(c.RefusedCaption);
    // Queued directly and not through HandOver: it needs just the caption, so the box still
    // appears if the thread object is destroyed first.
    QueueAsyncCall([caption](const QVariantList&) { MSG(QStringLiteral("Can not get session key!"), caption, MB_ICONERROR, false); }, {});
}

// --- Synchronous look-up ------------------------------------------------------------

QString SessionLookUpAnswer(const TSessionCallbook& callbook, const QString& login, const QString& password, const QString& call,
                            bool& homeDiffers)
{
    homeDiffers = false;
    if (call.size() <= 2)
        return {};
    WaitSearchInterval(callbook.Kind, CallbookInt(QString::fromLatin1(callbook.IntervalSetting)), {});
    const QString section = QString::fromLatin1(callbook.Section);
    QString searchCall = call;
    // Without the tick the call is searched as given and homeDiffers stays false.
    if (ViewBool(section, QStringLiteral("FindOnlyHomeCallMenu_Checked"))) {
        bool home = true;
        SearchCallForLookup(section, call, searchCall, home);
        homeDiffers = !home;
    }
    QString answer;
    for (int attempt = 1; attempt <= callbook.Logins; ++attempt) {
        const QString session = SessionCallbookKey(callbook, login, password, nullptr, ShowErrorInternet());
        if (session.isEmpty())
            return {};
        answer = QString::fromUtf8(LookupGet(callbook.QueryURL(session, searchCall), nullptr, true).Body);
        // Follows the retry rule of the thread. If the last login is refused too, the refused
        // answer is still returned, so the caller has to judge the text itself.
        if (callbook.Classify(answer) != TSessionAnswerKind::SessionRefused || (attempt == callbook.Logins && !callbook.RefusedCaption))
            return answer;
        SearchServiceState(callbook.Kind).ClearSession();
    }
    return answer;
}

// When homeDiffers is set, the four place values are not cleared but keep what the caller had in
// them.
void TakeSessionLookUpValues(const TLookupValues& values, bool homeDiffers, QString& locator, QString& county, QString& state,
                             QString& qth, QString& name)
{
    name = values.Name;
    if (homeDiffers)
        return;
    qth = values.QTH;
    state = values.State;
    county = values.County;
    locator = values.Locator;
}
