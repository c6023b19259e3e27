// The e-mail window against a real SMTP server (python3-aiosmtpd) on
// 127.0.0.1: TLS from the start, STARTTLS, and a plain server where the
// login must not be sent; three recipients with a quoted comma; a refused
// recipient; the message read back by Python's email module.
#include "qso/logtools/SMTPForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSslCertificate>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test calls Start() first and Form() after it, because Form() hands the window the settings
// object that Start() creates. The server runs as a separate process and writes what it received
// to got.json in Dir; Got() and Data() read that file back, so the checks rest on what arrived and
// not on what the window believes it sent.
struct SMTPFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<QProcess> Server;
    int Port = 0;
    std::unique_ptr<TZrIniFile> Ini;

    void TearDown() override
    {
        // Start() may have stopped before the server was made, hence the null test. The wait lets
        // the process end while Dir, which holds its certificate and log, still exists.
        if (Server) {
            Server->kill();
            Server->waitForFinished(5000);
        }
    }
    // Must return void, since the ASSERT macros leave a function with a plain return.
    void Start(const QString& mode, bool fullTLS, bool autoTLS)
    {
        QProcess openssl;
        // A self-signed certificate for localhost, the same name as Host in the settings below, so
        // that the host name check passes. "-nodes" leaves the key without a passphrase, which
        // nobody could type here.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-addext",
                                  "subjectAltName=DNS:localhost", "-days", "2", "-keyout", Dir.filePath("key.pem"), "-out",
                                  Dir.filePath("cert.pem")});
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        Server = std::make_unique<QProcess>();
        Server->start(QStringLiteral(KAVRO_DEBIAN_PYTHON), {QStringLiteral(KAVRO_TEST_DATA "/smtp_server.py"), mode, Dir.filePath("got.json"),
                                                            Dir.filePath("cert.pem"), Dir.filePath("key.pem")});
        // The second condition ends the wait as soon as the server dies, for example on a missing
        // Python module, instead of after the full 30 seconds.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Server->canReadLine() || Server->state() == QProcess::NotRunning; }, 30000));
        const QByteArray line = Server->readLine().trimmed();
        // A server that died gives an empty line, which fails here and prints its error output as
        // the reason.
        ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString() << Server->readAllStandardError().toStdString();
        // Skips the five characters of "PORT ": "PORT 40123" gives 40123. The number is known only
        // now, so the settings file cannot be written earlier.
        Port = line.mid(5).toInt();
        ASSERT_TRUE(WriteTestFile(Dir.filePath("kavro.ini"),
                                  QString("[EmailSetup]\r\nHost=localhost\r\nPort=%1\r\nLogin=op\r\nPassword=secret\r\nMyEmail=r3a@example.org\r\n"
                                          "FullSSL_TLS=%2\r\nAutoSSL_TLS=%3\r\n")
                                      .arg(Port)
                                      .arg(fullTLS ? "True" : "False")
                                      .arg(autoTLS ? "True" : "False")
                                      .toUtf8()));
        Ini = std::make_unique<TZrIniFile>(Dir.filePath("kavro.ini"));
    }
    std::unique_ptr<TSMTPForm> Form()
    {
        auto form = std::make_unique<TSMTPForm>(Ini.get());
        // The unique_ptr owns the window; with delete-on-close left on, closing it would free it a
        // second time.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        // A self-signed certificate is its own issuer, so adding it as an extra CA is what lets
        // the handshake succeed.
        form->Sender().ExtraCaCertificates = QSslCertificate::fromPath(Dir.filePath("cert.pem"));
        form->Sender().TimeoutMs = 10000;
        return form;
    }
    // Reads the server's log anew on each call, one JSON object per line. The newline after the
    // last object leaves an empty piece, which is skipped. A file that does not exist yet gives an
    // empty list, so "nothing was received" needs no special case.
    std::vector<QJsonObject> Got()
    {
        std::vector<QJsonObject> got;
        QFile f(Dir.filePath("got.json"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    got.push_back(QJsonDocument::fromJson(line).object());
        return got;
    }
    // The first event that carries a letter, or an empty object when none got through; callers
    // test isEmpty() to tell the two apart.
    QJsonObject Data()
    {
        for (const QJsonObject& o : Got())
            if (o.contains("data"))
                return o;
        return {};
    }
};

}  // namespace

TEST_F(SMTPFixture, TLSFromTheStartThreeRecipientsAndAnAttachment)
{
    Start("tls", true, true);
    auto form = Form();
    // Five pieces if cut at each comma, but three recipients: the comma inside the quotes belongs
    // to a name, and the empty entry between the two commas is dropped.
    form->ToEdit->setText(QString::fromUtf8("\"Doe, John\" <john@example.org>, ann@example.org ,, bob@example.org"));
    form->SubjectEdit->setText(QString::fromUtf8("QSO 5 März"));
    // Each line tries something the encoding could spoil: letters outside ASCII, a dot at the
    // start of a line, which SMTP treats specially, and an equals sign, the escape character of
    // quoted-printable.
    form->MessageMemo->setPlainText(QString::fromUtf8("Привет!\n.a line with a dot\nTnx QSO = 73"));
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    ASSERT_TRUE(WriteTestFile(Dir.filePath("card.jpg"), QByteArray("\xFF\xD8 jpeg bytes \x00\x01", 16)));
    form->AskFileName = [&] { return Dir.filePath("card.jpg"); };
    form->AddFileClick();
    EXPECT_EQ(form->StatusBar->currentMessage(), QString("New file add to Message"));
    ASSERT_TRUE(form->SendClick()) << form->Sender().LastError().toStdString();
    EXPECT_EQ(form->StatusBar->currentMessage(), QString("Letter sussefully send!"));
    int rcpts = 0;
    bool auth = false;
    for (const QJsonObject& o : Got()) {
        // contains() adds 0 or 1, so this counts the recipient events.
        rcpts += o.contains("rcpt");
        auth = auth || o.value("auth").toString() == "PLAIN";
    }
    EXPECT_EQ(rcpts, 3);
    EXPECT_TRUE(auth);
    const QJsonObject d = Data();
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(d.value("from").toString(), "r3a@example.org");
    EXPECT_EQ(d.value("to").toArray().size(), 3);
    EXPECT_EQ(d.value("subject").toString(), QString::fromUtf8("QSO 5 März"));
    EXPECT_EQ(d.value("content_type").toString(), "multipart/mixed");
    EXPECT_TRUE(d.value("date").toBool());
    EXPECT_TRUE(d.value("message_id").toBool());
    const QJsonArray parts = d.value("parts").toArray();
    ASSERT_EQ(parts.size(), 2);
    const QJsonObject text = parts[0].toObject();
    EXPECT_EQ(text.value("type").toString(), "text/plain");
    EXPECT_EQ(text.value("charset").toString(), "utf-8");
    EXPECT_EQ(text.value("description").toString(), "Message text");
    EXPECT_EQ(text.value("disposition").toString(), "inline");
    // Mail lines end in CR LF while the memo's text uses LF alone, so the endings are made equal
    // first. The dot line must come back with its single dot.
    EXPECT_EQ(text.value("content").toString().replace("\r\n", "\n"), QString::fromUtf8("Привет!\n.a line with a dot\nTnx QSO = 73"));
    EXPECT_EQ(parts[1].toObject().value("filename").toString(), "card.jpg");
    EXPECT_EQ(parts[1].toObject().value("disposition").toString(), "attachment");
    // The sender clears its attachments: the list follows.
    EXPECT_EQ(form->FilesListBox->count(), 0);
    EXPECT_TRUE(form->Sender().Attachments.isEmpty());
}

TEST_F(SMTPFixture, StartTLSIsUsedWhenOffered)
{
    // Full TLS is off and automatic TLS on, so the connection begins in the clear and has to be
    // upgraded before the login.
    Start("starttls", false, true);
    auto form = Form();
    form->ToEdit->setText("ann@example.org");
    ASSERT_TRUE(form->SendClick()) << form->Sender().LastError().toStdString();
    bool auth = false;
    for (const QJsonObject& o : Got())
        auth = auth || o.contains("auth");
    EXPECT_TRUE(auth);
}

TEST_F(SMTPFixture, APlainServerNeverGetsTheLogin)
{
    // Same settings as for STARTTLS, but the server offers no encryption. The send must then fail
    // before the login, not fall back to sending the password in the clear.
    Start("none", false, true);
    auto form = Form();
    form->ToEdit->setText("ann@example.org");
    ClearRecordedMessages();
    EXPECT_FALSE(form->SendClick());
    EXPECT_EQ(form->StatusBar->currentMessage(), QString("Error send letter"));
    // Checked at the server, since a failed SendClick() alone would not show whether the password
    // had already gone out.
    for (const QJsonObject& o : Got()) {
        EXPECT_FALSE(o.contains("auth"));
        EXPECT_FALSE(o.contains("data"));
    }
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Can not login on SMTP-server!"));
}

TEST_F(SMTPFixture, ARefusedRecipientEndsTheLetterAndClearsTheAttachments)
{
    Start("tls", true, true);
    auto form = Form();
    form->ToEdit->setText("ann@example.org, refused@example.org, bob@example.org");
    ASSERT_TRUE(WriteTestFile(Dir.filePath("a.txt"), "a"));
    ASSERT_TRUE(WriteTestFile(Dir.filePath("b.txt"), "b"));
    QString next = Dir.filePath("a.txt");
    // Captures next by reference, so changing the variable is enough to pick another file on the
    // second click.
    form->AskFileName = [&] { return next; };
    form->AddFileClick();
    next = Dir.filePath("b.txt");
    form->AddFileClick();
    // The first file can be removed like any other.
    form->FilesListBox->setCurrentRow(0);
    form->DeleteSelectedClick();
    EXPECT_EQ(form->StatusBar->currentMessage(), QString("File delete from Message"));
    // The list row and the sender's attachment go together: row 0 was a.txt, so only b.txt may be
    // left.
    ASSERT_EQ(form->Sender().Attachments, QStringList({Dir.filePath("b.txt")}));
    EXPECT_FALSE(form->SendClick());
    EXPECT_EQ(form->StatusBar->currentMessage(), QString("Error send letter"));
    EXPECT_TRUE(Data().isEmpty());
    int rcpts = 0;
    for (const QJsonObject& o : Got())
        rcpts += o.contains("rcpt");
    EXPECT_EQ(rcpts, 2);  // up to the refused one
    EXPECT_TRUE(form->Sender().Attachments.isEmpty());
    EXPECT_EQ(form->FilesListBox->count(), 0);
    // Unlike the attachments, the typed addresses stay after a failure.
    EXPECT_EQ(form->ToEdit->text(), "ann@example.org, refused@example.org, bob@example.org");
}

TEST(MailParts, RecipientsEncodingsAndDots)
{
    // The trailing comma must not give an empty fourth entry, and a quoted name keeps its quotes
    // and comma.
    EXPECT_EQ(ParseRecipients("\"Doe, John\" <j@x.org>, a@x.org ,, b@x.org,"),
              QStringList({"\"Doe, John\" <j@x.org>", "a@x.org", "b@x.org"}));
    EXPECT_EQ(MailAddressOf("\"Doe, John\" <j@x.org>"), "j@x.org");
    EXPECT_EQ(MailAddressOf(" a@x.org "), "a@x.org");
    // A line that begins with a dot gets one more, as a lone dot ends the letter in SMTP. A line
    // with two dots therefore gets three, and the receiver takes one off again.
    EXPECT_EQ(DotStuffed("a\r\n.b\r\n..c\r\n"), QByteArray("a\r\n..b\r\n...c\r\n"));
    EXPECT_EQ(EncodedHeaderWord("plain"), QByteArray("plain"));
    EXPECT_TRUE(EncodedHeaderWord(QString::fromUtf8("März")).startsWith("=?UTF-8?B?"));
    // One hundred letters exceed the 76 characters a quoted-printable line may hold, so the text
    // must be broken. The limit of 77 leaves room for a CR that stays behind when splitting at LF.
    const QByteArray qp = QuotedPrintable(QString(100, 'a') + " =\n");
    for (const QByteArray& line : qp.split('\n'))
        EXPECT_LE(line.size(), 77);
    EXPECT_TRUE(qp.contains("=3D"));
    TMailMessage m;
    m.FromAddress = "r3a@x.org";
    m.Recipients = {"a@x.org"};
    // A line break inside the subject must not start a header line of its own, or the text after
    // it would count as another header.
    m.Subject = "line\r\nBcc: evil@x.org";
    const QByteArray built = BuildMailMessage(m);
    EXPECT_FALSE(built.contains("\r\nBcc:"));
    EXPECT_TRUE(built.startsWith("From: r3a@x.org\r\n"));
}

TEST_F(SMTPFixture, AnUntrustedCertificateStopsBeforeTheLogin)
{
    Start("tls", true, true);
    auto form = Form();
    // Takes back what Form() added, so the server's certificate has no known issuer. The handshake
    // fails, and the server may see neither login nor recipient.
    form->Sender().ExtraCaCertificates.clear();
    form->ToEdit->setText("ann@example.org");
    EXPECT_FALSE(form->SendClick());
    for (const QJsonObject& o : Got())
        EXPECT_FALSE(o.contains("auth") || o.contains("rcpt"));
}
