// The replies of an SMTP server to the mail sender: a server on loopback
// sends the input as its replies (all at once, then it stops sending) and
// reads what the sender writes; the sender sends one mail on a connection
// without TLS. The first byte's bits: STARTTLS taken when offered (1), a
// login set (2).
// Oracle: the mail counts as sent only after the server answered the
// greeting, EHLO, MAIL, RCPT, DATA and the data, each with a final reply
// line; the password never goes over the unencrypted connection nor into
// a status text.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/net/GMailSMTP.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <sys/socket.h>

namespace {

const QString kPassword = QStringLiteral("s3cret-Pass");

// Final reply lines (a line without "-" after its code) of the server's text.
int FinalReplies(const QByteArray& text)
{
    int n = 0;
    for (const QByteArray& line : text.split('\n'))
        if (text.indexOf(line + '\n') >= 0 && (line.size() < 4 || line[3] != '-'))
            ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    if (size == 0)
        return 0;
    const QByteArray replies(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    QByteArray received;
    std::unique_ptr<QTcpSocket> peer;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer.reset(server.nextPendingConnection());
        if (!peer)
            return;
        QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] { received += peer->readAll(); });
        peer->write(replies);
        peer->flush();
        ::shutdown(int(peer->socketDescriptor()), SHUT_WR);
    });

    TGMailSMTP smtp;
    smtp.Host = QStringLiteral("127.0.0.1");
    smtp.Port = server.serverPort();
    smtp.FullTLS = false;
    smtp.AutoTLS = data[0] & 1;
    smtp.TimeoutMs = 2000;
    smtp.SenderName = QStringLiteral("Operator");
    smtp.SenderAddress = QStringLiteral("op@example.org");
    if (data[0] & 2) {
        smtp.Login = QStringLiteral("op");
        smtp.Password = kPassword;
    }
    smtp.Recipients = {QStringLiteral("qsl@example.org")};
    QStringList statuses;
    smtp.OnStatus = [&](const QString& name, const QString& value) { statuses << name + u'=' + value; };
    smtp.AddTextPart(QStringLiteral("73"));
    const bool sent = smtp.Send(QStringLiteral("QSL"), true);
    if (peer)
        received += peer->readAll();

    FUZZ_CHECK(!sent || FinalReplies(replies) >= 6);
    FUZZ_CHECK(!received.contains(kPassword.toUtf8()) && !received.contains(kPassword.toUtf8().toBase64()));
    for (const QString& s : statuses)
        FUZZ_CHECK_MSG(!s.contains(kPassword), s);
    return 0;
}
