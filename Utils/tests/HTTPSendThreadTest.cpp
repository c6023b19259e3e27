/*
 * Runs the HTTP client against a small local server whose routes answer normally, stay silent,
 * stall, drip or fail. Requests go either through the HTTPGet and HTTPPost functions, which return
 * the body and may report an error message, or through a THTTPSendThread that is configured,
 * started, waited for and then asked for its outcome. Options such as time-outs and limits are set
 * before Start, and results are read after Wait. The fixture builds a fresh server for each test
 * and clears the recorded messages, which are shared by the whole process.
 */
#include "Utils/net/HTTPSendThread.h"
#include "Utils/tests/support/TestHTTPServer.h"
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
// The routes these tests use: any path answers "hello world".
void addHTTPTestRoutes(TTestHTTPServer& server, const QByteArray& bigBody)
{
    using TAnswer = TTestHTTPServer::TAnswer;
    // Answers a path that has no route of its own, so a test can use an arbitrary address such as
    // "/hello/a b".
    server.Fallback = [](const TTestHTTPServer::TRequest&) {
        TAnswer a;
        a.Body = "hello world";
        return a;
    };
    TAnswer silent;
    silent.Silent = true;
    server.Route("/silent", silent);
    TAnswer stall;
    stall.Body = QByteArray(1000, 'a');
    // The announced length is a thousand times the body and the connection stays open, so the
    // client has reason to go on waiting for data that does not come.
    stall.ContentLength = 1000000;
    stall.Close = false;
    server.Route("/stall", stall);
    // Half now, half a moment later: the waiting caller sees progress.
    TAnswer big;
    big.Body = bigBody;
    big.FirstPart = bigBody.size() / 2;
    big.SecondPartDelayMs = 200;
    server.Route("/big", big);
    // Sends the request body back, so the answer shows exactly what arrived at the server.
    server.Route("/echo", [](const TTestHTTPServer::TRequest& r) {
        TAnswer a;
        a.Body = r.Body;
        return a;
    });
    TAnswer notFound;
    notFound.Status = "404 Not Found";
    notFound.Body = "<html>no such page</html>";
    server.Route("/404", notFound);
    TAnswer broken;
    broken.Status = "500 Internal Server Error";
    broken.Body = "<html>broken</html>";
    server.Route("/500", broken);
}

struct THTTPTest : ::testing::Test {
    TTestHTTPServer Server;
    QByteArray BigBody = QByteArray(2 * 1024 * 1024, 'z');
    void SetUp() override
    {
        addHTTPTestRoutes(Server, BigBody);
        ASSERT_TRUE(Server.Listen());
        ClearRecordedMessages();
    }
    // The hooks are global and the tests install lambdas that refer to their own local variables,
    // so they must be removed before another test makes a request.
    void TearDown() override { SetHTTPProgressHooks({}); }
};
}

TEST_F(THTTPTest, GetPostAndMultipartReachTheServerAsSent)
{
    EXPECT_EQ(HTTPGet(Server.Url(QStringLiteral("/hello"))), QByteArray("hello world"));
    ASSERT_EQ(Server.Requests.size(), 1u);
    EXPECT_EQ(Server.Requests[0].Method, QByteArray("GET"));
    EXPECT_TRUE(Server.Requests[0].Headers["user-agent"].startsWith("Mozilla/5.0 (compatible; MSIE 6.0"));

    // The slash in the value is encoded, giving "call=DL%2FK1ABC&x=1"; the separators between the
    // fields stay as they are.
    const QString form = QStringLiteral("call=") + EncodeURLParam(QStringLiteral("DL/K1ABC")) + QStringLiteral("&x=1");
    EXPECT_EQ(HTTPPost(Server.Url(QStringLiteral("/echo")), QStringLiteral("X-Test: yes\r\n"),
                       QStringLiteral("application/x-www-form-urlencoded"), form),
              form.toLatin1());
    EXPECT_EQ(Server.Requests[1].Method, QByteArray("POST"));
    EXPECT_EQ(Server.Requests[1].Headers["content-type"], QByteArray("application/x-www-form-urlencoded"));
    // The header was sent as "X-Test"; the server keeps the names in lower case, so lookups have
    // to use lower case.
    EXPECT_EQ(Server.Requests[1].Headers["x-test"], QByteArray("yes"));

    // The explicit length carries the data past the zero byte inside it, where a plain C string
    // would end. The empty file checks that the parts around the contents stay complete.
    for (const QByteArray& file : {QByteArray("ADIF\0\x01\xFFrecord", 14), QByteArray()}) {
        HTTPPostFile(Server.Url(QStringLiteral("/echo")), QStringLiteral("upfile"), QStringLiteral("log.adi"), file);
        const auto& r = Server.Requests.back();
        const QByteArray type = r.Headers.at("content-type");
        ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.toStdString();
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        // Eight characters come before the fixed ending of 15. The boundary is taken from the
        // header because the body must use the same one.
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
    // The address reads back as it was set; the space becomes %20 in the request itself.
    EXPECT_EQ(http.URL(), Server.Url(QStringLiteral("/hello/a b")));
    http.Start();
    http.Wait();
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/hello/a%20b"));

    // A character outside ASCII is encoded byte by byte in UTF-8, so é becomes %C3%A9.
    EXPECT_EQ(EncodeURLParam(QStringLiteral("a b&c=d/é+#")), QStringLiteral("a%20b%26c%3Dd%2F%C3%A9%2B%23"));
    EXPECT_EQ(BuildURLQuery({{QStringLiteral("call"), QStringLiteral("K1 ABC")}, {QStringLiteral("pw"), QStringLiteral("a&b")}}),
              QStringLiteral("call=K1%20ABC&pw=a%26b"));
    // The login before the host and the values of the query are replaced, while the names of the
    // parameters stay readable. An address with neither is returned unchanged.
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
        // Dropping the slash from the path leaves the status number, "404" or "500".
        EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("Error code: ") + QLatin1String(path).mid(1)));
        // Starts with old contents to show that a failed request empties the stream instead of
        // leaving earlier data that could be taken for an answer.
        QByteArray stream = "old";
        EXPECT_FALSE(HTTPGetToStream(stream, Server.Url(QLatin1String(path)), hpfNone, nullptr, false));
        EXPECT_TRUE(stream.isEmpty());
    }
    // Listening on port 0 lets the system choose a free port; once closed, nothing accepts
    // connections there, so the request is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    ClearRecordedMessages();
    // The last argument turns off the error message: the request still fails, but nothing is
    // recorded.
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
    // A read time-out ends the transfer through the same breaking state as a break by the caller.
    EXPECT_TRUE(silent.IsBreaking);
    EXPECT_TRUE(silent.Failed());
    EXPECT_LT(clock.elapsed(), 3000);

    // The transfer is given the address of this flag, so it has to live until Wait returns.
    std::atomic<bool> doBreak{false};
    std::vector<std::pair<int64_t, int64_t>> shown;
    // This hook receives the bytes done before the total, and uploads as well; those are left out,
    // so the last entry belongs to the download.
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
    // The timer belongs to the waiting thread, so its having fired shows that Wait keeps
    // processing events.
    ASSERT_TRUE(sinceBreak.isValid());
    // The stalling server never completes, so returning at all proves the break;
    // the bound is loose so a loaded machine does not make it flaky.
    EXPECT_LT(sinceBreak.elapsed(), 2000);
    EXPECT_TRUE(stall.IsBreaking);
    // The 1000 bytes that did arrive are counted but not handed out, since the body is incomplete.
    EXPECT_TRUE(stall.GetString().isEmpty());
    EXPECT_EQ(stall.Downloaded(), 1000);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::make_pair(int64_t(1000), int64_t(1000000)));
}

TEST_F(THTTPTest, ProgressReachesTheWindowThatShowsIt)
{
    std::vector<int64_t> web;
    // The third hook gets the window that was named in the request, and its total comes before the
    // bytes done, the reverse of the second hook.
    SetHTTPProgressHooks({nullptr, nullptr, [&](THTTPProgressForm form, int64_t total, int64_t done) {
                              EXPECT_EQ(form, hpfDX425);
                              EXPECT_EQ(total, BigBody.size());
                              web.push_back(done);
                          }});
    EXPECT_EQ(HTTPGet(Server.Url(QStringLiteral("/big")), hpfDX425).size(), BigBody.size());
    ASSERT_FALSE(web.empty());
    // The values may repeat but must not go backwards.
    EXPECT_TRUE(std::is_sorted(web.begin(), web.end()));
}

TEST_F(THTTPTest, CallableFromAWorkerThread)
{
    QByteArray got;
    std::unique_ptr<QThread> worker(QThread::create([&] { got = HTTPGet(Server.Url(QStringLiteral("/hello"))); }));
    worker->start();
    // Waits by processing events, because the server was created in this thread; worker->wait()
    // would block this thread's event loop. The result is read once the worker has finished, so it
    // needs no lock.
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
    addHTTPTestRoutes(tls, {});
    tls.Cert = QSslCertificate(pem, QSsl::Pem);
    // The algorithm named here has to match the kind of key created above; a key that cannot be
    // read is null, which the next check catches.
    tls.Key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    ASSERT_FALSE(tls.Key.isNull());
    ASSERT_TRUE(tls.Listen());

    THTTPSendThread trusted;
    trusted.SetURL(tls.Url(QStringLiteral("/hello")));
    // A self-signed certificate is its own issuer, so giving it as the authority lets the
    // verification succeed for this one request.
    trusted.CACertificatesPem = pem;
    trusted.Start();
    trusted.Wait();
    EXPECT_FALSE(trusted.Failed()) << trusted.ErrorText().toStdString();
    EXPECT_EQ(trusted.GetString(), QByteArray("hello world"));

    // Not trusted by the system: refused.
    EXPECT_TRUE(HTTPGet(tls.Url(QStringLiteral("/hello")), hpfNone, nullptr, false).isEmpty());
    // The same request again through the thread object, which shows the error code that the
    // function above does not return.
    THTTPSendThread untrusted;
    untrusted.SetURL(tls.Url(QStringLiteral("/hello")));
    untrusted.Start();
    untrusted.Wait();
    EXPECT_TRUE(untrusted.Failed());
    EXPECT_NE(untrusted.ErrorCode(), 0);
}

TEST_F(THTTPTest, DeadlineEndsADrippingAnswerAndTheCapAnOverlongOne)
{
    // A byte every 300 ms keeps the read time-out from ever firing.
    TTestHTTPServer::TAnswer drip;
    // At 300 ms a byte the whole answer would take about 300 seconds, so the deadline of 1500 ms
    // is what ends it, after some five bytes.
    drip.Body = QByteArray(1000, 'd');
    drip.TrickleMs = 300;
    Server.Route("/drip", drip);
    THTTPSendThread http;
    http.SetURL(Server.Url(QStringLiteral("/drip")));
    http.ReadTimeout = 1000;
    http.Deadline = 1500;
    QElapsedTimer clock;
    clock.start();
    http.Start();
    http.Wait();
    EXPECT_TRUE(http.DeadlinePassed());
    EXPECT_TRUE(http.Failed());
    // The lower bound is slightly under the deadline to allow for timer inaccuracy, the upper one
    // is wide for a slow machine.
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_GT(http.Downloaded(), 0);

    // Over the cap: a failure without a body, whether the length is announced or not.
    for (const qint64 announced : {qint64(-1), qint64(0)}) {
        TTestHTTPServer::TAnswer big;
        big.Body = QByteArray(300000, 'b');
        // -1 leaves the length out, so the excess shows while data arrives; otherwise the true
        // 300000 is announced, three times the cap.
        big.ContentLength = announced < 0 ? -1 : big.Body.size();
        Server.Route("/large", big);
        THTTPSendThread capped;
        capped.SetURL(Server.Url(QStringLiteral("/large")));
        capped.MaxDownload = 100000;
        capped.Start();
        capped.Wait();
        EXPECT_TRUE(capped.TooLarge());
        EXPECT_TRUE(capped.Failed());
        EXPECT_TRUE(capped.GetString().isEmpty());
    }
    // The same cap with an answer of 11 bytes: a limit that is not reached must not affect the
    // result.
    THTTPSendThread fits;
    fits.SetURL(Server.Url(QStringLiteral("/hello")));
    fits.MaxDownload = 100000;
    fits.Start();
    fits.Wait();
    EXPECT_FALSE(fits.Failed());
    EXPECT_EQ(fits.GetString(), QByteArray("hello world"));
}
