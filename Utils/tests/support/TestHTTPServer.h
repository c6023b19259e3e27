#pragma once
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSslSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 (port chosen by the system), plain
// or with TLS, answering by path (the part before "?") from routes. Every
// request is recorded. Knobs per route: a delay before the answer, a dropped
// connection, no answer at all, and a body trickled a few bytes at a time.
class TTestHTTPServer : public QTcpServer {
public:
    struct TRequest {
        QByteArray Method, Path, Body;
        std::map<QByteArray, QByteArray> Headers;  // lower-case names
    };
    struct TAnswer {
        QByteArray Status = "200 OK";
        QByteArray Body;
        QByteArray ContentType = "text/plain";
        int DelayMs = 0;         // wait before answering
        bool Drop = false;       // close the connection without an answer
        bool Silent = false;     // never answer
        int TrickleMs = 0;       // > 0: send TrickleBytes every TrickleMs
        int TrickleBytes = 1;
        qint64 ContentLength = -1;  // -1: the body's size
        bool Close = true;       // close after the body
        // Sent after the headers; the rest follows SecondPartDelayMs later.
        qsizetype FirstPart = -1;
        int SecondPartDelayMs = 0;
    };
    using THandler = std::function<TAnswer(const TRequest&)>;

    std::vector<TRequest> Requests;
    THandler Fallback;  // paths without a route; none: "404 Not Found"
    QSslCertificate Cert;
    QSslKey Key;

    bool Listen() { return listen(QHostAddress::LocalHost, 0); }
    // "http(s)://127.0.0.1:<port>" followed by the path.
    QString Url(const QString& path = QString()) const;
    void Route(const QByteArray& path, TAnswer answer);
    void Route(const QByteArray& path, THandler handler);
    // A route's body from a file under a folder of recorded answers.
    static QByteArray ReadFixture(const QString& path);
    // Requests whose path (before "?") is this.
    int CountRequests(const QByteArray& path) const;

protected:
    void incomingConnection(qintptr fd) override;

private:
    void onData(QSslSocket* s);
    void answer(QSslSocket* s, const TAnswer& a);
    std::map<QByteArray, THandler> FRoutes;
};

// A throw-away certificate authority and a server certificate for
// 127.0.0.1 it signed, made with openssl in a temporary folder.
struct TTestCertificates {
    QByteArray CAPem;
    QSslCertificate ServerCert;
    QSslKey ServerKey;
    QString Error;  // empty when made
};
TTestCertificates MakeTestCertificates();
