#include "Utils/net/HTTPSendThread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {
// A small HTTP/1.1 server on loopback, plain or with TLS, answering by path.
class TTestHTTPServer : public QTcpServer {
public:
    struct TRequest {
        QByteArray Method, Path, Body;
        std::map<QByteArray, QByteArray> Headers;  // lower-case names
    };
    std::vector<TRequest> Requests;
    QByteArray BigBody = QByteArray(2 * 1024 * 1024, 'z');
    QSslCertificate Cert;
    QSslKey Key;

    bool Listen() { return listen(QHostAddress::LocalHost, 0); }
    QString Url(const QString& path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(Cert.isNull() ? "http" : "https").arg(serverPort()).arg(path);
    }

protected:
    void incomingConnection(qintptr fd) override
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

private:
    void onData(QSslSocket* s)
    {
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
        const qsizetype length = r.Headers.count("content-length") ? r.Headers["content-length"].toLongLong() : 0;
        if (buf.size() - end - 4 < length)
            return;
        r.Body = buf.mid(end + 4, length);
        s->setProperty("buf", QByteArray());
        Requests.push_back(r);
        const QByteArray path = r.Path.split('?').value(0);
        if (path == "/silent")
            return;
        if (path == "/stall") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(1000, 'a'));
            return;
        }
        if (path == "/big") {
            // Half now, half a moment later: the waiting caller sees progress.
            const qsizetype half = BigBody.size() / 2;
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(BigBody.size()) + "\r\n\r\n" + BigBody.left(half));
            QTimer::singleShot(200, s, [this, s, half] {
                s->write(BigBody.mid(half));
                s->disconnectFromHost();
            });
            return;
        }
        QByteArray status = "200 OK";
        QByteArray body = "hello world";
        if (path == "/echo")
            body = r.Body;
        else if (path == "/404")
            status = "404 Not Found", body = "<html>no such page</html>";
        else if (path == "/500")
            status = "500 Internal Server Error", body = "<html>broken</html>";
        s->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
};

struct THTTPTest : ::testing::Test {
    TTestHTTPServer Server;
    void SetUp() override
    {
        ASSERT_TRUE(Server.Listen());
        ClearRecordedMessages();
    }
    void TearDown() override { SetHTTPProgressHooks({}); }
};
}

TEST_F(THTTPTest, GetPostAndMultipartReachTheServerAsSent)
{
    EXPECT_EQ(HTTPGet(Server.Url(QStringLiteral("/hello"))), QByteArray("hello world"));
    ASSERT_EQ(Server.Requests.size(), 1u);
    EXPECT_EQ(Server.Requests[0].Method, QByteArray("GET"));
    EXPECT_TRUE(Server.Requests[0].Headers["user-agent"].startsWith("Mozilla/5.0 (compatible; MSIE 6.0"));

    const QString form = QStringLiteral("call=") + EncodeURLParam(QStringLiteral("DL/K1ABC")) + QStringLiteral("&x=1");
    EXPECT_EQ(HTTPPost(Server.Url(QStringLiteral("/echo")), QStringLiteral("X-Test: yes\r\n"),
                       QStringLiteral("application/x-www-form-urlencoded"), form),
              form.toLatin1());
    EXPECT_EQ(Server.Requests[1].Method, QByteArray("POST"));
    EXPECT_EQ(Server.Requests[1].Headers["content-type"], QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(Server.Requests[1].Headers["x-test"], QByteArray("yes"));

    for (const QByteArray& file : {QByteArray("ADIF\0\x01\xFFrecord", 14), QByteArray()}) {
        HTTPPostFile(Server.Url(QStringLiteral("/echo")), QStringLiteral("upfile"), QStringLiteral("log.adi"), file);
        const auto& r = Server.Requests.back();
        const QByteArray type = r.Headers.at("content-type");
        ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.toStdString();
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        EXPECT_EQ(boundary.size(), 8 + 15);
        EXPECT_TRUE(boundary.endsWith("_Kavro_boundary"));
        EXPECT_EQ(r.Body, "--" + boundary + "\r\ncontent-disposition: form-data; name=\"upfile\"; filename=\"log.adi\"\r\n"
                                            "Content-Type: Application/octet-string\r\n\r\n" +
                              file + "\r\n--" + boundary + "--\r\n");
    }
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(THTTPTest, AddressesAreEncodedAndMaskedInMessages)
{
    THTTPSendThread http;
    http.SetURL(Server.Url(QStringLiteral("/hello/a b")));
    EXPECT_EQ(http.URL(), Server.Url(QStringLiteral("/hello/a b")));
    http.Start();
    http.Wait();
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/hello/a%20b"));

    EXPECT_EQ(EncodeURLParam(QStringLiteral("a b&c=d/é+#")), QStringLiteral("a%20b%26c%3Dd%2F%C3%A9%2B%23"));
    EXPECT_EQ(BuildURLQuery({{QStringLiteral("call"), QStringLiteral("K1 ABC")}, {QStringLiteral("pw"), QStringLiteral("a&b")}}),
              QStringLiteral("call=K1%20ABC&pw=a%26b"));
    EXPECT_EQ(MaskedURL(QStringLiteral("https://me:pw@host.example/x.php?user=K1ABC&password=secret")),
              QStringLiteral("https://***@host.example/x.php?user=***&password=***"));
    EXPECT_EQ(MaskedURL(QStringLiteral("http://host/plain")), QStringLiteral("http://host/plain"));

    // An error status is a failure, shown without the login or query values.
    const QString url = QStringLiteral("http://me:pw@127.0.0.1:%1/404?user=K1ABC&password=secret").arg(Server.serverPort());
    EXPECT_TRUE(HTTPGet(url).isEmpty());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const TRecordedMsg m = RecordedMessages()[0];
    EXPECT_EQ(m.Caption, QStringLiteral("HTTPGet Error!"));
    EXPECT_TRUE(m.Text.contains(QStringLiteral("Error: http://***@127.0.0.1:%1/404?user=***&password=***!\r\nError code: 404\r\n")
                                    .arg(Server.serverPort())))
        << m.Text.toStdString();
    EXPECT_FALSE(m.Text.contains(QLatin1String("secret")));
    EXPECT_FALSE(m.Text.contains(QLatin1String("K1ABC")));
    EXPECT_FALSE(m.Text.contains(QLatin1String("pw@")));
}

TEST_F(THTTPTest, ErrorStatusesAndRefusedConnectionsAreFailures)
{
    for (const char* path : {"/404", "/500"}) {
        ClearRecordedMessages();
        EXPECT_TRUE(HTTPPost(Server.Url(QLatin1String(path)), {}, QStringLiteral("text/plain"), QStringLiteral("x")).isEmpty());
        ASSERT_EQ(RecordedMessages().size(), 1u) << path;
        EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("HTTPPost Error!"));
        EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Error code: ") + QLatin1String(path).mid(1)));
        QByteArray stream = "old";
        EXPECT_FALSE(HTTPGetToStream(stream, Server.Url(QLatin1String(path)), hpfNone, nullptr, false));
        EXPECT_TRUE(stream.isEmpty());
    }
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    ClearRecordedMessages();
    EXPECT_TRUE(HTTPGet(QStringLiteral("http://127.0.0.1:%1/").arg(port), hpfNone, nullptr, false).isEmpty());
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(THTTPTest, SilentServerTimesOutAndBreakEndsTheWaitAtOnce)
{
    THTTPSendThread silent;
    silent.SetURL(Server.Url(QStringLiteral("/silent")));
    silent.ReadTimeout = 300;
    QElapsedTimer clock;
    clock.start();
    silent.Start();
    silent.Wait();
    EXPECT_TRUE(silent.IsBreaking);
    EXPECT_TRUE(silent.Failed());
    EXPECT_LT(clock.elapsed(), 3000);

    std::atomic<bool> doBreak{false};
    std::vector<std::pair<int64_t, int64_t>> shown;
    SetHTTPProgressHooks({nullptr, [&](int64_t done, int64_t total, bool upload) {
                              if (!upload)
                                  shown.emplace_back(done, total);
                              return true;
                          }, nullptr});
    THTTPSendThread stall(hpfNone, &doBreak);
    stall.SetURL(Server.Url(QStringLiteral("/stall")));
    QElapsedTimer sinceBreak;
    QTimer::singleShot(300, [&] {
        doBreak = true;
        sinceBreak.start();
    });
    stall.Start();
    stall.Wait();
    ASSERT_TRUE(sinceBreak.isValid());
    // The stalling server never completes, so returning at all proves the break;
    // the bound is loose so a loaded machine does not make it flaky.
    EXPECT_LT(sinceBreak.elapsed(), 2000);
    EXPECT_TRUE(stall.IsBreaking);
    EXPECT_TRUE(stall.GetString().isEmpty());
    EXPECT_EQ(stall.Downloaded(), 1000);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::make_pair(int64_t(1000), int64_t(1000000)));
}

TEST_F(THTTPTest, ProgressReachesTheWindowThatShowsIt)
{
    std::vector<int64_t> web;
    SetHTTPProgressHooks({nullptr, nullptr, [&](THTTPProgressForm form, int64_t total, int64_t done) {
                              EXPECT_EQ(form, hpfDX425);
                              EXPECT_EQ(total, Server.BigBody.size());
                              web.push_back(done);
                          }});
    EXPECT_EQ(HTTPGet(Server.Url(QStringLiteral("/big")), hpfDX425).size(), Server.BigBody.size());
    ASSERT_FALSE(web.empty());
    EXPECT_TRUE(std::is_sorted(web.begin(), web.end()));
}

TEST_F(THTTPTest, CallableFromAWorkerThread)
{
    QByteArray got;
    std::unique_ptr<QThread> worker(QThread::create([&] { got = HTTPGet(Server.Url(QStringLiteral("/hello"))); }));
    worker->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 10000));
    EXPECT_EQ(got, QByteArray("hello world"));
}

TEST_F(THTTPTest, TlsCertificatesAreVerified)
{
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"),
                   "-out", dir.filePath("cert.pem")});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QByteArray pem = certFile.readAll();
    TTestHTTPServer tls;
    tls.Cert = QSslCertificate(pem, QSsl::Pem);
    tls.Key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    ASSERT_FALSE(tls.Key.isNull());
    ASSERT_TRUE(tls.Listen());

    THTTPSendThread trusted;
    trusted.SetURL(tls.Url(QStringLiteral("/hello")));
    trusted.CACertificatesPem = pem;
    trusted.Start();
    trusted.Wait();
    EXPECT_FALSE(trusted.Failed()) << trusted.ErrorText().toStdString();
    EXPECT_EQ(trusted.GetString(), QByteArray("hello world"));

    // Not trusted by the system: refused.
    EXPECT_TRUE(HTTPGet(tls.Url(QStringLiteral("/hello")), hpfNone, nullptr, false).isEmpty());
    THTTPSendThread untrusted;
    untrusted.SetURL(tls.Url(QStringLiteral("/hello")));
    untrusted.Start();
    untrusted.Wait();
    EXPECT_TRUE(untrusted.Failed());
    EXPECT_NE(untrusted.ErrorCode(), 0);
}
