#include "TestHTTPServer.h"
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

QString TTestHTTPServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(Cert.isNull() ? "http" : "https").arg(serverPort()).arg(path);
}

void TTestHTTPServer::Route(const QByteArray& path, TAnswer a)
{
    FRoutes[path] = [a](const TRequest&) { return a; };
}

void TTestHTTPServer::Route(const QByteArray& path, THandler handler) { FRoutes[path] = std::move(handler); }

QByteArray TTestHTTPServer::ReadFixture(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing fixture ") + path.toUtf8();
}

// The query is left out of the comparison, so a request for /a?x=1 counts for /a.
int TTestHTTPServer::CountRequests(const QByteArray& path) const
{
    int n = 0;
    for (const TRequest& r : Requests)
        if (r.Path.split('?').value(0) == path)
            ++n;
    return n;
}

void TTestHTTPServer::incomingConnection(qintptr fd)
{
    auto* s = new QSslSocket(this);
    s->setSocketDescriptor(fd);
    QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { onData(s); });
    QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    if (!Cert.isNull()) {
        s->setLocalCertificate(Cert);
        s->setPrivateKey(Key);
        s->startServerEncryption();
    }
}

void TTestHTTPServer::onData(QSslSocket* s)
{
    // A request may arrive in several pieces, so what came so far is kept on the socket itself and
    // each call starts again from the whole text.
    QByteArray buf = s->property("buf").toByteArray() + s->readAll();
    s->setProperty("buf", buf);
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    TRequest r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.Method = first.value(0);
    r.Path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype c = lines[i].indexOf(':');
        if (c > 0)
            r.Headers[lines[i].left(c).trimmed().toLower()] = lines[i].mid(c + 1).trimmed();
    }
    // No Content-Length means no body. With the blank line at 100 and a length of 5, the request
    // is whole at 109 bytes: 100, the 4 of the line ends, and 5.
    const qsizetype length = r.Headers.count("content-length") ? r.Headers["content-length"].toLongLong() : 0;
    if (buf.size() - end - 4 < length)
        return;
    r.Body = buf.mid(end + 4, length);
    s->setProperty("buf", QByteArray());
    // Recorded before the reply is chosen, so requests that get a 404, silence or a dropped
    // connection are counted too.
    Requests.push_back(r);
    const QByteArray path = r.Path.split('?').value(0);
    const auto route = FRoutes.find(path);
    TAnswer a;
    if (route == FRoutes.end() && Fallback) {
        a = Fallback(r);
    } else if (route == FRoutes.end()) {
        a.Status = "404 Not Found";
        a.Body = "<html>no such page</html>";
    } else {
        a = route->second(r);
    }
    if (a.Silent)
        return;
    if (a.DelayMs > 0) {
        // The client may hang up during the delay, and the socket then deletes itself; the
        // QPointer turns null and the reply is skipped.
        QPointer<QSslSocket> p(s);
        QTimer::singleShot(a.DelayMs, this, [this, p, a] {
            if (p)
                answer(p, a);
        });
        return;
    }
    answer(s, a);
}

void TTestHTTPServer::answer(QSslSocket* s, const TAnswer& a)
{
    if (a.Drop) {
        s->abort();
        return;
    }
    // A set ContentLength may differ from the body's size, which lets a test announce more or
    // fewer bytes than it sends.
    const qint64 length = a.ContentLength >= 0 ? a.ContentLength : a.Body.size();
    s->write("HTTP/1.1 " + a.Status + "\r\nContent-Type: " + a.ContentType + "\r\nContent-Length: " +
             QByteArray::number(length) + (a.Close ? "\r\nConnection: close" : "") + "\r\n\r\n");
    QPointer<QSslSocket> p(s);
    if (a.TrickleMs > 0) {
        auto* timer = new QTimer(s);
        // The count is shared because it must last from tick to tick. A body of 10 bytes with
        // TrickleBytes 4 goes out as 4, 4 and 2, and the fourth tick stops the timer and closes if
        // asked. The timer belongs to the socket and dies with it.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, s, [p, timer, sent, a] {
            if (!p)
                return;
            if (*sent >= a.Body.size()) {
                timer->stop();
                if (a.Close)
                    p->disconnectFromHost();
                return;
            }
            p->write(a.Body.mid(*sent, a.TrickleBytes));
            *sent += a.TrickleBytes;
        });
        timer->start(a.TrickleMs);
        return;
    }
    if (a.FirstPart >= 0) {
        s->write(a.Body.left(a.FirstPart));
        QTimer::singleShot(a.SecondPartDelayMs, s, [p, a] {
            if (!p)
                return;
            p->write(a.Body.mid(a.FirstPart));
            if (a.Close)
                p->disconnectFromHost();
        });
        return;
    }
    s->write(a.Body);
    if (a.Close)
        s->disconnectFromHost();
}

namespace {
bool runOpenssl(const QStringList& args, QString& error)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

TTestCertificates MakeTestCertificates()
{
    TTestCertificates c;
    QTemporaryDir dir;
    const auto f = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    // The -nodes option leaves the keys unencrypted, so QSslKey can read the server's key without
    // a passphrase.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!runOpenssl(QStringList{"req", "-x509"} + ec +
                        QStringList{"-days", "1", "-subj", "/CN=Kavro test CA", "-keyout", f("ca.key"), "-out", f("ca.pem")},
                    c.Error))
        return c;
    if (!runOpenssl(QStringList{"req"} + ec + QStringList{"-subj", "/CN=127.0.0.1", "-keyout", f("srv.key"), "-out", f("srv.csr")},
                    c.Error))
        return c;
    QFile ext(f("ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") <= 0) {
        c.Error = QStringLiteral("cannot write ext.cnf");
        return c;
    }
    // Closing flushes the buffered line to disk before openssl reads the file.
    ext.close();
    if (!runOpenssl({"x509", "-req", "-in", f("srv.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-CAcreateserial",
                     "-days", "1", "-extfile", f("ext.cnf"), "-out", f("srv.pem")},
                    c.Error))
        return c;
    c.CAPem = readAll(f("ca.pem"));
    c.ServerCert = QSslCertificate(readAll(f("srv.pem")), QSsl::Pem);
    c.ServerKey = QSslKey(readAll(f("srv.key")), QSsl::Ec, QSsl::Pem);
    if (c.ServerCert.isNull() || c.ServerKey.isNull())
        c.Error = QStringLiteral("certificate or key unreadable");
    return c;
}
