/*
 * Runs an HTTP request on its own worker thread while the calling thread polls for progress and
 * reasons to break off. Start resets the shared state and launches THTTPMethodThread, whose
 * Execute drives a Qt network reply in a private event loop. The two threads meet in atomics (byte
 * counters, time stamps, the abort flag) and in result fields guarded by FResultLock. Wait watches
 * the counters and ends in Stop, which joins and deletes the worker, so results are read after
 * Wait. The blocking routines at the end fill in a THTTPSendThread and pass it to RunHTTPRequest.
 */
#include "HTTPSendThread.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>

namespace {
// Guards gHooks, which is set and read from different threads.
QMutex gHooksLock;
THTTPProgressHooks gHooks;

// Hands out a copy, so the callbacks run without the lock held and a hook may itself call
// SetHTTPProgressHooks without a deadlock.
THTTPProgressHooks hooks()
{
    QMutexLocker l(&gHooksLock);
    return gHooks;
}

// The steady clock does not jump when the system time is changed, so differences are reliable for
// time-outs; the value itself is no time of day.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// How often the request thread looks at FAbort; a break takes effect after about this many
// milliseconds.
constexpr int kAbortPollMs = 10;
// One slice of Wait: break conditions and progress are looked at between slices, so time-outs are
// only accurate to about 50 ms.
constexpr int kWaitStepMs = 50;
// Milliseconds of silence, not of total duration: a slow transfer that keeps moving is not cut
// off.
constexpr uint32_t kBlockingReadTimeout = 30000;

// Runs on the main thread.
void progressStep(THTTPProgressForm form, int64_t expectedDown, int64_t down, int64_t expectedUp, int64_t up, bool upMoved)
{
    const THTTPProgressHooks h = hooks();
    // A request for a web window reports there or nowhere; it does not fall back to the shared
    // wait window.
    if (form != hpfNone) {
        if (h.WebWindowDownload)
            h.WebWindowDownload(form, expectedDown, down);
        return;
    }
    if (!h.ShowWaitProgress)
        return;
    h.ShowWaitProgress(down, expectedDown, false);
    if (upMoved)
        h.ShowWaitProgress(up, expectedUp, true);
}

// Removes the address (in the forms a message may quote it) from a text.
QString maskAddresses(QString text, const QList<QUrl>& urls)
{
    for (const QUrl& u : urls) {
        if (u.isEmpty())
            continue;
        const QString masked = MaskedURL(u.toString());
        // Qt may quote an address percent-encoded, decoded or without its password, so each
        // spelling is replaced by the same masked text.
        for (const QString& form : {QString::fromUtf8(u.toEncoded()), u.toString(), u.toDisplayString()})
            if (!form.isEmpty())
                text.replace(form, masked);
    }
    return text;
}
}

void SetHTTPProgressHooks(THTTPProgressHooks h)
{
    QMutexLocker l(&gHooksLock);
    gHooks = std::move(h);
}

QString EncodeURLParam(const QString& value)
{
    // The encoded form is pure ASCII, so Latin-1 loses nothing: "a b&c" becomes "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Names and values are encoded before joining, so a "&" or "=" inside them cannot split a pair:
// ("q", "a&b") gives "q=a%26b". Order and duplicates are kept.
QString BuildURLQuery(const QList<QPair<QString, QString>>& params)
{
    QStringList parts;
    for (const auto& p : params)
        parts << EncodeURLParam(p.first) + QLatin1Char('=') + EncodeURLParam(p.second);
    return parts.join(QLatin1Char('&'));
}

QString MaskedURL(const QString& url)
{
    const QUrl u(url, QUrl::TolerantMode);
    QString head;
    QString query;
    if (u.isValid() && !u.host().isEmpty()) {
        head = u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        // toString has already removed the login; the mark is put back after "://" only to show
        // that there was one.
        if (!u.userInfo().isEmpty()) {
            const qsizetype at = head.indexOf(QLatin1String("://"));
            if (at >= 0)
                head.insert(at + 3, QStringLiteral("***@"));
        }
        query = u.query(QUrl::FullyEncoded);
    } else {
        // Not an address Qt can read: cut what could be a login or query.
        head = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
        const qsizetype scheme = head.indexOf(QLatin1String("://"));
        // The search starts behind "://" when there is one. For "bob:pw@host/a" there is none, so
        // the text is cut from its start and gives "***@host/a".
        const qsizetype at = head.indexOf(QLatin1Char('@'), scheme < 0 ? 0 : scheme + 3);
        if (at >= 0)
            head = head.left(scheme < 0 ? 0 : scheme + 3) + QStringLiteral("***@") + head.mid(at + 1);
        const qsizetype q = url.indexOf(QLatin1Char('?'));
        if (q >= 0)
            query = url.mid(q + 1).section(QLatin1Char('#'), 0, 0);
    }
    if (query.isEmpty())
        return head;
    QStringList items;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // An item without "=" may itself be a value, so it is hidden whole.
        items << (eq < 0 ? QStringLiteral("***") : item.left(eq) + QStringLiteral("=***"));
    }
    return head + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

// --- Request thread -----------------------------------------------------------

void THTTPMethodThread::Execute()
{
    // The owner's settings are read here without a lock, so the caller must leave them alone until
    // the worker has been joined.
    THTTPSendThread* o = FOwner;
    // Created inside Execute so that it belongs to this thread; a manager and its replies must be
    // used in the thread they live in.
    QNetworkAccessManager nam;
    const QUrl url(o->FURL, QUrl::TolerantMode);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, o->UserAgent);
    req.setRawHeader("Connection", o->KeepAlive ? "keep-alive" : "close");
    for (const QString& line : o->Headers) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Skips a line with no name before the colon. A line break inside a value would start
        // another header, so such a line is dropped too.
        if (colon <= 0 || line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            continue;
        req.setRawHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
    }
    if (!o->CACertificatesPem.isEmpty()) {
        // Starts from the default configuration so that the given certificates add to the system's
        // instead of replacing them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromData(o->CACertificatesPem, QSsl::Pem));
        req.setSslConfiguration(ssl);
    }
    o->FDownloaded = 0;
    o->FUploaded = 0;
    o->FExpectedDownload = 0;
    o->FExpectedUpload = 0;
    QNetworkReply* reply = nullptr;
    if (o->Method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0) {
        reply = nam.get(req);
    } else {
        // Set after the extra headers, so MimeType wins over a Content-Type line in Headers. A GET
        // ignores both MimeType and Document.
        req.setHeader(QNetworkRequest::ContentTypeHeader, o->MimeType);
        reply = nam.sendCustomRequest(req, o->Method.toUpper().toLatin1(), o->Document);
    }
    // Every read counts as a sign of life; the body is taken as it comes
    // (the reply's own progress signal is held back for its first 100 ms).
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, [o, reply, &body] {
        const QByteArray piece = reply->readAll();
        body += piece;
        o->FStartGetTime = nowMs();
        o->FDownloaded += piece.size();
        const int64_t cap = o->MaxDownload.load();
        // The cap is checked on the bytes really received, since a server may send no length. The
        // handler only raises FAbort; the poll timer below does the abort.
        if (cap > 0 && body.size() > cap) {
            o->FTooLarge = true;
            o->FAbort = true;
            body.clear();
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, [o](qint64 sent, qint64 total) {
        if (sent != o->FUploaded.load())
            o->FStartGetTime = nowMs();  // a body still going out is no silent server
        o->FUploaded = sent;
        o->FExpectedUpload = total > 0 ? total : 0;
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [o, reply] {
        o->FStartGetTime = nowMs();
        // A missing length reads as 0, which stands for an unknown total. A declared length above
        // the cap stops the request before the body is collected.
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        o->FExpectedDownload = length > 0 ? length : 0;
        const int64_t cap = o->MaxDownload.load();
        if (cap > 0 && length > cap) {
            o->FTooLarge = true;
            o->FAbort = true;
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer abortPoll;
    // Another thread sets FAbort, but the reply may only be touched from its own, hence a timer in
    // this loop. abort() makes the reply emit finished, which ends the loop.
    QObject::connect(&abortPoll, &QTimer::timeout, [o, reply] {
        if (o->FAbort.load() && reply->isRunning())
            reply->abort();
    });
    abortPoll.start(kAbortPollMs);
    // If the reply had already finished, its signal would be gone and the loop would never quit.
    if (!reply->isFinished())
        loop.exec();
    abortPoll.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed and can no longer be read.
    if (reply->isOpen())
        body += reply->readAll();
    int code = 0;
    QString text;
    // The order matters. Qt has its own error number for a 404, but callers should get 404, so the
    // status goes first. The size cap comes before the general error because its abort would
    // otherwise show up as a plain cancellation.
    if (status >= 400) {
        code = status;
        text = QStringLiteral("HTTP status %1 %2")
                   .arg(status)
                   .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                   .trimmed();
    } else if (o->FTooLarge.load()) {
        code = static_cast<int>(QNetworkReply::OperationCanceledError);
        text = QStringLiteral("Answer longer than %1 bytes").arg(o->MaxDownload.load());
    } else if (reply->error() != QNetworkReply::NoError) {
        code = static_cast<int>(reply->error());
        // After a redirect the reply's address can differ from the requested one, so both are
        // masked.
        text = maskAddresses(reply->errorString(), {url, reply->url()});
    }
    // Deleted directly because no event loop runs here any more for deleteLater, and while the
    // manager and the body its handlers refer to still exist.
    delete reply;
    // The results are published together under the lock, so a reader cannot see a code without its
    // text. On an error the body is dropped, including a server's error page.
    QMutexLocker l(&o->FResultLock);
    o->FResultCode = status;
    o->FErrorCode = code;
    o->FErrorText = text;
    o->FResponse = code == 0 && !o->FTooLarge.load() ? body : QByteArray();
    o->FFinished = true;
}

// --- Client object ------------------------------------------------------------

THTTPSendThread::THTTPSendThread(THTTPProgressForm httpProgressForm, const std::atomic<bool>* doBreak)
    : FHTTPProgressForm(httpProgressForm), FDoBreak(doBreak)
{
}

// Aborts and joins a request still running, because the worker holds a pointer to this object.
THTTPSendThread::~THTTPSendThread() { Stop(); }

void THTTPSendThread::SetURL(const QString& url)
{
    FURL = url;
    FURL.replace(QLatin1Char(' '), QLatin1String("%20"));
}

QString THTTPSendThread::URL() const
{
    // A "%20" that was already in the address given to SetURL also comes back as a blank.
    QString s = FURL;
    return s.replace(QLatin1String("%20"), QLatin1String(" "));
}

void THTTPSendThread::Start()
{
    // Joins an earlier request first, so two workers never write the same result fields.
    Stop();
    {
        QMutexLocker l(&FResultLock);
        FResponse.clear();
        FResultCode = 0;
        FErrorCode = 0;
        FErrorText.clear();
        FFinished = false;
    }
    // These flags must be cleared before the thread starts, or a leftover FAbort would cancel the
    // new request at once. IsBreaking is cleared in Wait, not here.
    FAbort = false;
    FDeadlinePassed = false;
    FTooLarge = false;
    FStartGetTime = nowMs();
    FRequestStart = nowMs();
    FThread = new THTTPMethodThread(this);
    FThread->start();
}

// Tests the reasons to break off in turn; the first that applies decides. If silence and the
// deadline have both run out, the read time-out is taken and DeadlinePassed stays false. Sets
// IsBreaking but does not clear it.
bool THTTPSendThread::CheckTerminate()
{
    bool brk = false;
    const uint32_t timeout = ReadTimeout.load();
    const uint32_t deadline = Deadline.load();
    if (timeout != HTTP_NO_TIMEOUT && nowMs() - FStartGetTime.load() > static_cast<int64_t>(timeout))
        brk = true;
    else if (deadline != HTTP_NO_TIMEOUT && nowMs() - FRequestStart.load() > static_cast<int64_t>(deadline)) {
        FDeadlinePassed = true;
        brk = true;
    }
    else if (FDoBreak && FDoBreak->load())
        brk = true;
    else if (!IsMainThread() && QThread::currentThread()->isInterruptionRequested())
        brk = true;
    else if (IsMainThread()) {
        // The Break button is asked only on the main thread; a worker is stopped by its
        // interruption request instead.
        const THTTPProgressHooks h = hooks();
        brk = h.BreakPressed && h.BreakPressed();
    }
    if (brk)
        IsBreaking = true;
    return brk;
}

void THTTPSendThread::Wait()
{
    IsBreaking = false;
    // Silence is counted anew from here, while the deadline keeps running from Start.
    FStartGetTime = nowMs();
    int64_t lastDown = 0;
    int64_t lastUp = 0;
    while (FThread) {
        const uint32_t r = WaitForHandle(FThread, kWaitStepMs);
        if (r == WAIT_OBJECT_0)
            break;
        if (r == WAIT_APP_TERMINATING) {
            IsBreaking = true;
            break;
        }
        if (CheckTerminate())
            break;

        const int64_t down = FDownloaded.load();
        const int64_t up = FUploaded.load();
        // Reports only when a counter moved, so an idle request sends no progress calls.
        if (down != lastDown || up != lastUp) {
            const bool upMoved = up != lastUp;
            const THTTPProgressForm form = FHTTPProgressForm;
            const int64_t expDown = FExpectedDownload.load();
            const int64_t expUp = FExpectedUpload.load();
            // From a worker the step is queued for the main thread. The lambda holds copies of the
            // numbers and not this object, which may be gone when it runs.
            if (IsMainThread())
                progressStep(form, expDown, down, expUp, up, upMoved);
            else
                QueueAsyncCall([=](const QVariantList&) { progressStep(form, expDown, down, expUp, up, upMoved); }, {});
            lastDown = down;
            lastUp = up;
        }
    }
    // Reached after success as well as after a break; joining here makes the results final before
    // Wait returns.
    Stop();
}

// Does nothing without a thread, so it can be called repeatedly. Otherwise it blocks until Execute
// has returned; the thread object must not be deleted before that.
void THTTPSendThread::Stop()
{
    if (!FThread)
        return;
    if (IsBreaking || !FThread->isFinished())
        FAbort = true;  // nothing will read a request that is left running
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

QByteArray THTTPSendThread::GetString() const
{
    QMutexLocker l(&FResultLock);
    return FResponse;
}

// Also true before a request has finished, because FFinished is set only together with the
// results.
bool THTTPSendThread::Failed() const
{
    QMutexLocker l(&FResultLock);
    return IsBreaking || !FFinished || FErrorCode != 0 || FTooLarge.load();
}

int THTTPSendThread::ResultCode() const
{
    QMutexLocker l(&FResultLock);
    return FResultCode;
}

int THTTPSendThread::ErrorCode() const
{
    QMutexLocker l(&FResultLock);
    return FErrorCode;
}

QString THTTPSendThread::ErrorText() const
{
    QMutexLocker l(&FResultLock);
    return FErrorText;
}

// --- Blocking routines ----------------------------------------------------------

QByteArray RunHTTPRequest(THTTPSendThread& http, const QString& caption, bool showError, bool* ok)
{
    http.Start();
    http.Wait();
    // Preset so that both early returns below report failure.
    if (ok)
        *ok = false;
    // A break returns without a box even with showError. Time-outs and the deadline count as
    // breaks too, since CheckTerminate sets IsBreaking for them.
    if (http.IsBreaking)
        return {};
    if (http.Failed()) {
        if (showError)
            MSG(QStringLiteral("Error: ") + MaskedURL(http.URL()) + QStringLiteral("!\r\nError code: ") +
                    QString::number(http.ErrorCode()) + QStringLiteral("\r\nError message: ") + http.ErrorText(),
                caption, MB_ICONERROR, false);
        return {};
    }
    // An empty body can be a valid answer, so only this flag tells it from a failure.
    if (ok)
        *ok = true;
    return http.GetString();
}

namespace {

// A quote would end the quoted header value early and a line break would start a new header line:
// a"b becomes a%22b.
QString quotedHeaderValue(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('"'), QLatin1String("%22"));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}
}

QByteArray HTTPGet(const QString& URL, THTTPProgressForm httpProgressForm, const std::atomic<bool>* doBreak, bool showError)
{
    THTTPSendThread http(httpProgressForm, doBreak);
    http.SetURL(URL);
    http.ReadTimeout = kBlockingReadTimeout;
    return RunHTTPRequest(http, QStringLiteral("HTTPGet Error!"), showError, nullptr);
}

bool HTTPGetToStream(QByteArray& stream, const QString& URL, THTTPProgressForm httpProgressForm,
                     const std::atomic<bool>* doBreak, bool showError)
{
    THTTPSendThread http(httpProgressForm, doBreak);
    http.SetURL(URL);
    http.ReadTimeout = kBlockingReadTimeout;
    bool ok = false;
    // Assigned in every case, so earlier content of the stream does not survive a failure.
    stream = RunHTTPRequest(http, QStringLiteral("HTTPGet Error!"), showError, &ok);
    return ok;
}

QByteArray HTTPPostBytes(const QString& URL, const QString& headers, const QString& mimeType, const QByteArray& body,
                         THTTPProgressForm httpProgressForm, const std::atomic<bool>* doBreak, bool showError)
{
    THTTPSendThread http(httpProgressForm, doBreak);
    http.SetURL(URL);
    http.Method = QStringLiteral("POST");
    // Splits at runs of CR and LF, so "A: 1\r\nB: 2\r\n" gives two entries and blank lines vanish.
    http.Headers = headers.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    http.MimeType = mimeType;
    http.Document = body;
    http.ReadTimeout = kBlockingReadTimeout;
    return RunHTTPRequest(http, QStringLiteral("HTTPPost Error!"), showError, nullptr);
}

QByteArray HTTPPost(const QString& URL, const QString& headers, const QString& mimeType, const QString& body,
                    THTTPProgressForm httpProgressForm, const std::atomic<bool>* doBreak, bool showError)
{
    return HTTPPostBytes(URL, headers, mimeType, StringToAnsi(body), httpProgressForm, doBreak, showError);
}

// Builds opening delimiter, part headers, a blank line, the raw bytes and the closing delimiter.
// The boundary must not occur in the bytes; this is not checked here.
QByteArray MultipartFileDocument(const QString& boundary, const QString& fieldName, const QString& fileName,
                                 const QByteArray& stream, QString* contentType)
{
    const QByteArray b = boundary.toLatin1();
    QByteArray doc;
    doc += "--" + b + "\r\n";
    doc += "content-disposition: form-data; name=\"" + StringToAnsi(quotedHeaderValue(fieldName)) + "\"; filename=\"" +
           StringToAnsi(quotedHeaderValue(fileName)) + "\"\r\n";
    doc += "Content-Type: Application/octet-string\r\n\r\n";
    doc += stream;
    // The line break before the closing delimiter belongs to the delimiter, not to the file, so
    // the receiver gets the bytes unchanged.
    doc += "\r\n--" + b + "--\r\n";
    if (contentType)
        *contentType = QStringLiteral("multipart/form-data; boundary=") + boundary;
    return doc;
}

QByteArray HTTPPostFile(const QString& URL, const QString& fieldName, const QString& fileName, const QByteArray& stream,
                        THTTPProgressForm httpProgressForm, const std::atomic<bool>* doBreak, bool showError)
{
    // The random number is padded to eight hex digits, so 255 gives "000000FF" before the suffix.
    const QString boundary = QString::number(QRandomGenerator::global()->bounded(2147483647), 16).toUpper().rightJustified(8, QLatin1Char('0')) +
                             QStringLiteral("_Kavro_boundary");
    THTTPSendThread http(httpProgressForm, doBreak);
    http.SetURL(URL);
    http.Method = QStringLiteral("POST");
    // Also fills MimeType with the same boundary; the receiver could not split the document if the
    // two differed.
    http.Document = MultipartFileDocument(boundary, fieldName, fileName, stream, &http.MimeType);
    return RunHTTPRequest(http, QStringLiteral("HTTPPost Error!"), showError, nullptr);
}
