#pragma once
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

// HTTP requests on a worker thread while the caller waits with the user
// interface alive, with byte progress and break-off by flag, time-out, the
// wait window's Break button or the end of the calling worker.

// Which window shows the progress of a request.
enum THTTPProgressForm { hpfNone, hpfADXO, hpfDX425, hpfDXSummit, hpfVelmor, hpfSearch425, hpfSolarIndex };

// What the wait window and the web windows offer the HTTP worker; set by
// the program once those windows exist. Called on the main thread.
struct THTTPProgressHooks {
    std::function<bool()> BreakPressed;  // the wait window's Break button was pressed
    // The shared wait window, when it is open: bytes so far of the expected
    // total (0: unknown), for the download or the upload.
    std::function<bool(int64_t done, int64_t total, bool upload)> ShowWaitProgress;
    // A web window's HTTPSendDownload, when that window exists.
    // Empty: a request for a web window (a form other than hpfNone) shows no progress.
    std::function<void(THTTPProgressForm form, int64_t total, int64_t downloaded)> WebWindowDownload;
};
void SetHTTPProgressHooks(THTTPProgressHooks hooks);

constexpr uint32_t HTTP_NO_TIMEOUT = 0xFFFFFFFFu;

// A value for a URL query or a form body: every byte of its UTF-8 form
// except letters, digits and "-._~" is percent-encoded.
QString EncodeURLParam(const QString& value);
// "name=value&name=value" of encoded pairs.
QString BuildURLQuery(const QList<QPair<QString, QString>>& params);
// The address as it may be shown: a login before the host and every query
// value become "***".
QString MaskedURL(const QString& url);

class THTTPSendThread;

class THTTPMethodThread : public TZrThread {
public:
    explicit THTTPMethodThread(THTTPSendThread* owner) : FOwner(owner) {}

protected:
    void Execute() override;

private:
    THTTPSendThread* FOwner;
};

class THTTPSendThread {
public:
    THTTPSendThread(THTTPProgressForm httpProgressForm = hpfNone, const std::atomic<bool>* doBreak = nullptr);
    ~THTTPSendThread();
    THTTPSendThread(const THTTPSendThread&) = delete;
    THTTPSendThread& operator=(const THTTPSendThread&) = delete;

    // Setting replaces every blank by "%20"; reading turns them back.
    void SetURL(const QString& url);
    QString URL() const;

    void Start();
    void Wait();
    bool CheckTerminate();
    void Stop();

    // The response body, bytes unchanged.
    QByteArray GetString() const;
    // After Wait: the request failed (network, TLS, or an HTTP error status).
    bool Failed() const;
    int ResultCode() const;      // HTTP status, 0 without a response
    int ErrorCode() const;       // 0, the network error number, or the HTTP error status
    QString ErrorText() const;   // never carries a login or query values of the address
    int64_t Downloaded() const { return FDownloaded.load(); }
    int64_t Uploaded() const { return FUploaded.load(); }
    bool DeadlinePassed() const { return FDeadlinePassed.load(); }
    bool TooLarge() const { return FTooLarge.load(); }

    // Request settings (before Start).
    QString Method = QStringLiteral("GET");
    QString MimeType = QStringLiteral("application/x-www-form-urlencoded");
    QString UserAgent = QStringLiteral("Mozilla/5.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)");
    QStringList Headers;       // extra "Name: value" lines
    QByteArray Document;       // the request body
    bool KeepAlive = false;
    // PEM certificates trusted for this request besides the system's.
    QByteArray CACertificatesPem;
    std::atomic<uint32_t> ReadTimeout{HTTP_NO_TIMEOUT};  // ms without a sign of life
    // ms from Start for the whole request, however steadily bytes come in.
    std::atomic<uint32_t> Deadline{HTTP_NO_TIMEOUT};
    // A body longer than this (bytes; 0: no cap) stops the request, a failure.
    std::atomic<int64_t> MaxDownload{0};
    std::atomic<bool> IsBreaking{false};

private:
    friend class THTTPMethodThread;
    void ProgressStep();

    THTTPMethodThread* FThread = nullptr;
    THTTPProgressForm FHTTPProgressForm;
    const std::atomic<bool>* FDoBreak;
    std::atomic<int64_t> FDownloaded{0};
    std::atomic<int64_t> FUploaded{0};
    std::atomic<int64_t> FExpectedDownload{0};
    std::atomic<int64_t> FExpectedUpload{0};
    QString FURL;
    std::atomic<int64_t> FStartGetTime{0};
    std::atomic<bool> FAbort{false};
    std::atomic<int64_t> FRequestStart{0};
    std::atomic<bool> FDeadlinePassed{false};
    std::atomic<bool> FTooLarge{false};

    mutable QMutex FResultLock;
    QByteArray FResponse;
    int FResultCode = 0;
    int FErrorCode = 0;
    QString FErrorText;
    bool FFinished = false;
};

// Starts a request set up by the caller and waits for it: the body, or
// empty on a break or a failure (with `showError`, the box below, captioned
// `caption`); `ok` tells which.
QByteArray RunHTTPRequest(THTTPSendThread& http, const QString& caption, bool showError, bool* ok = nullptr);

// Blocking routines: one request each, from the main thread or a worker.
// A failure (also an HTTP error status) gives an empty result and, with
// `showError`, a box "Error: <address>!" with the code and message.
QByteArray HTTPGet(const QString& URL, THTTPProgressForm httpProgressForm = hpfNone,
                   const std::atomic<bool>* doBreak = nullptr, bool showError = true);
// The body into `stream`; false (and `stream` emptied) on break or error.
bool HTTPGetToStream(QByteArray& stream, const QString& URL, THTTPProgressForm httpProgressForm = hpfNone,
                     const std::atomic<bool>* doBreak = nullptr, bool showError = true);
// `body` in the ANSI code page as the request document.
QByteArray HTTPPost(const QString& URL, const QString& headers, const QString& mimeType, const QString& body,
                    THTTPProgressForm httpProgressForm = hpfNone, const std::atomic<bool>* doBreak = nullptr,
                    bool showError = true);
// The same with the document's bytes as they are (UTF-8 services).
QByteArray HTTPPostBytes(const QString& URL, const QString& headers, const QString& mimeType, const QByteArray& body,
                         THTTPProgressForm httpProgressForm = hpfNone, const std::atomic<bool>* doBreak = nullptr,
                         bool showError = true);
// One file as multipart form data; no read time-out.
QByteArray HTTPPostFile(const QString& URL, const QString& fieldName, const QString& fileName, const QByteArray& stream,
                        THTTPProgressForm httpProgressForm = hpfNone, const std::atomic<bool>* doBreak = nullptr,
                        bool showError = true);
// The multipart document and its content type, as HTTPPostFile sends them.
QByteArray MultipartFileDocument(const QString& boundary, const QString& fieldName, const QString& fileName,
                                 const QByteArray& stream, QString* contentType = nullptr);
