/*
 * Builds a MIME message and delivers it over SMTP on a QSslSocket. Send gathers the fields and
 * attachments, BuildMailMessage turns them into bytes, and TSmtpDialogue exchanges command and
 * reply lines with the server. The calls look synchronous, but each wait runs a local event loop,
 * so other events are handled meanwhile. The order is fixed by the protocol: greeting, EHLO,
 * optional STARTTLS with a second EHLO, login, sender, recipients, data, QUIT. A failed step skips
 * the mail steps after it and leaves its reason in FLastError.
 */
#include "GMailSMTP.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUuid>

const QString DefaultSMTPHost = QStringLiteral("smtp.gmail.com");

// Splits at commas outside double quotes: "A, B" <x>, y gives two entries, the first with its
// quotes kept.
QStringList ParseRecipients(const QString& to)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    for (const QChar c : to) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            entries << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    entries << current.trimmed();
    // Empty entries come from input such as a,,b or a trailing comma; empty input gives an empty
    // list.
    entries.removeAll(QString());
    return entries;
}

QString MailAddressOf(const QString& entry)
{
    // The last pair of brackets counts, so a display name may contain some: "A <B>" <x> gives x.
    // Without a proper pair the whole trimmed entry is the address.
    const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = entry.lastIndexOf(QLatin1Char('>'));
    return open >= 0 && close > open ? entry.mid(open + 1, close - open - 1).trimmed() : entry.trimmed();
}

QByteArray QuotedPrintable(const QString& text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QByteArray out;
    const QList<QByteArray> lines = normal.toUtf8().split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray& line = lines[l];
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i == line.size() - 1;
            QByteArray piece;
            // A space or tab stays as it is except at the end of a line, where mail transport may
            // strip it; there it becomes =20 or =09. Other bytes outside printable ASCII, and the
            // equals sign itself, are written as hex: é is =C3=A9 in UTF-8.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            // Lines may have 76 characters, and one is kept for the "=" of a soft break. At column
            // 74 a three-character piece would reach 77, so it moves whole to the next line; an
            // escape is not split.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += int(piece.size());
        }
        // Real line breaks go between lines only, so text without a final newline does not gain
        // one.
        if (l + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

// Printable ASCII passes unchanged; anything else becomes one Base64 encoded word, so é gives
// =?UTF-8?B?w6k=?=.
QByteArray EncodedHeaderWord(const QString& text)
{
    bool plain = true;
    for (const QChar c : text)
        plain = plain && c.unicode() >= 32 && c.unicode() < 127;
    return plain ? text.toLatin1() : "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// A line holding a single dot ends the SMTP data, so a dot that starts a line is doubled and the
// server removes it again. Line ends become CRLF on the way: "a\n.b" turns into "a\r\n..b".
QByteArray DotStuffed(const QByteArray& message)
{
    QByteArray normal = message;
    normal.replace("\r\n", "\n");
    QByteArray out;
    for (const QByteArray& line : normal.split('\n')) {
        if (line.startsWith('.'))
            out += '.';
        out += line + "\r\n";
    }
    // Each line received a CRLF, the last one too; dropping that leaves the message ending as it
    // came.
    out.chop(2);
    return out;
}

namespace {

QByteArray Base64Lines(const QByteArray& bytes)
{
    const QByteArray b = bytes.toBase64();
    QByteArray out;
    // 76 characters of Base64 carry 57 bytes, the longest line MIME allows.
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// A quoted header parameter value, encoded when it is not plain ASCII.
QByteArray ParameterValue(const QString& value)
{
    QString v = value;
    // A quote would end the value early, and a line break would start a new header line.
    v.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return "\"" + EncodedHeaderWord(v) + "\"";
}

// Header text without line breaks (a typed subject cannot add headers).
QString OneLine(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

}  // namespace

QByteArray BuildMailMessage(const TMailMessage& m)
{
    const QDateTime date = m.Date.isValid() ? m.Date : QDateTime::currentDateTime();
    const QString domain = m.FromAddress.contains(QLatin1Char('@')) ? m.FromAddress.section(QLatin1Char('@'), -1) : QStringLiteral("localhost");
    const QString id = m.MessageId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domain : m.MessageId;
    // The "=_" start cannot occur in the encoded parts: quoted-printable follows "=" with hex
    // digits or a line break, and Base64 has "=" only as padding at its end.
    const QByteArray boundary = "=_kavro_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray out;
    // The name in quotes before the address, or the address alone.
    const QString name = OneLine(m.FromName).remove(QLatin1Char('"')).trimmed();
    const QByteArray address = OneLine(m.FromAddress).toUtf8();
    const QByteArray shownName = EncodedHeaderWord(name);
    // An encoded word is not recognised inside quotes, so only a plain name is quoted.
    out += "From: "
           + (name.isEmpty() ? address : (shownName.startsWith("=?") ? shownName : "\"" + shownName + "\"") + " <" + address + ">")
           + "\r\n";
    QStringList to;
    for (const QString& r : m.Recipients)
        to << OneLine(r);
    out += "To: " + to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    out += "Subject: " + EncodedHeaderWord(OneLine(m.Subject)) + "\r\n";
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Message-ID: <" + id.toUtf8() + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    // The second CRLF makes the empty line that ends the message headers; each part header below
    // ends the same way.
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + "\r\n";
    out += QByteArray("Content-Type: text/") + (m.TextAsHTML ? "html" : "plain") + "; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    out += QByteArray("Content-Description: ") + (m.TextAsHTML ? "HTML text" : "Message text") + "\r\n";
    out += "Content-Disposition: inline\r\n\r\n";
    // This CRLF counts as part of the boundary that follows, not of the text.
    out += QuotedPrintable(m.Text) + "\r\n";
    for (const TMailAttachment& a : m.Attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: application/octet-stream; name=" + ParameterValue(a.FileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=" + ParameterValue(a.FileName) + "\r\n\r\n";
        out += Base64Lines(a.Bytes);
    }
    // The two trailing dashes mark the last boundary; without them a reader would expect another
    // part.
    out += "--" + boundary + "--\r\n";
    return out;
}

// --- The dialogue -----------------------------------------------------------------

namespace {

// One SMTP connection. FBuffer holds received bytes not yet split into lines. FFailed is not
// reset, so after a socket or certificate error a wait succeeds only if its condition already
// holds.
class TSmtpDialogue {
public:
    TSmtpDialogue(TGMailSMTP& owner) : FOwner(owner) {}

    void Status(const QString& name, const QString& value)
    {
        if (FOwner.OnStatus)
            FOwner.OnStatus(name, value);
    }
    // Runs the event loop until `done` holds, the socket fails or the time runs out.
    bool WaitFor(const std::function<bool()>& done)
    {
        // The clock starts anew for each wait, so TimeoutMs limits a single step, not the whole
        // delivery.
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (FFailed || clock.elapsed() > FOwner.TimeoutMs)
                return false;
            // The loop is the receiver of these connections, so they vanish with it at the end of
            // each pass and do not pile up on the socket.
            QEventLoop loop;
            QTimer tick;
            tick.setSingleShot(true);
            QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&FSocket, &QSslSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&FSocket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
            QObject::connect(&FSocket, &QSslSocket::connected, &loop, &QEventLoop::quit);
            QObject::connect(&FSocket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
            QObject::connect(&FSocket, &QSslSocket::errorOccurred, &loop, [this, &loop](QAbstractSocket::SocketError) {
                FFailed = true;
                Status(QStringLiteral("Error"), FSocket.errorString());
                loop.quit();
            });
            QObject::connect(&FSocket, &QSslSocket::sslErrors, &loop, [this, &loop](const QList<QSslError>& errors) {
                FFailed = true;
                Status(QStringLiteral("SSL error"), errors.isEmpty() ? QString() : errors.first().errorString());
                loop.quit();
            });
            // Wakes the loop every 100 ms even when the socket is silent; otherwise the time limit
            // would not be checked.
            tick.start(100);
            loop.exec();
        }
        return true;
    }
    // One reply (its last line's code); its lines without the codes.
    bool Reply(int& code, QStringList* lines = nullptr)
    {
        for (;;) {
            const qsizetype end = FBuffer.indexOf("\r\n");
            if (end >= 0) {
                const QByteArray line = FBuffer.left(end);
                FBuffer.remove(0, end + 2);
                Status(QStringLiteral("Recv"), QString::fromUtf8(line));
                if (lines)
                    *lines << QString::fromUtf8(line.mid(4));
                // A dash after the code announces more lines: 250-SIZE 1000 continues, 250 HELP
                // ends the reply. A line too short to have a fourth character also ends it.
                if (line.size() < 4 || line[3] != '-') {
                    // Text that is not a number gives code 0, which matches none of the wanted
                    // codes.
                    code = line.left(3).toInt();
                    return true;
                }
                continue;
            }
            // A closed connection ends the wait as well; with no bytes left to read, the reply
            // then fails at once and does not wait for the time limit.
            if (!WaitFor([this] { return FSocket.bytesAvailable() > 0 || FSocket.state() == QAbstractSocket::UnconnectedState; }))
                return false;
            if (FSocket.bytesAvailable() == 0)
                return false;
            FBuffer += FSocket.readAll();
        }
    }
    // `shown` replaces the line in the status report, which keeps credentials out of it; the
    // socket still gets the real line.
    bool Command(const QByteArray& line, int& code, QStringList* lines = nullptr, const QString& shown = {})
    {
        Status(QStringLiteral("Send"), shown.isEmpty() ? QString::fromUtf8(line) : shown);
        FSocket.write(line + "\r\n");
        return Reply(code, lines);
    }
    bool Expect(const QByteArray& line, int wanted, QStringList* lines = nullptr, const QString& shown = {})
    {
        int code = 0;
        // Only the first digit has to agree: 251 satisfies a wanted 250, while 550 does not.
        return Command(line, code, lines, shown) && code / 100 == wanted / 100;
    }
    bool Ehlo(QStringList& caps)
    {
        // The list is filled again after STARTTLS, and Reply appends, so old entries must go
        // first. The first entry is the server's greeting text, not a capability.
        caps.clear();
        QString name = QHostInfo::localHostName();
        if (name.isEmpty())
            name = QStringLiteral("localhost");
        return Expect("EHLO " + name.toUtf8(), 250, &caps);
    }

    QSslSocket FSocket;
    QByteArray FBuffer;
    bool FFailed = false;

private:
    TGMailSMTP& FOwner;
};

bool HasCapability(const QStringList& caps, const QString& name)
{
    // Only the first word is compared, so SIZE 1000 matches SIZE.
    for (const QString& c : caps)
        if (c.section(QLatin1Char(' '), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString AuthMechanisms(const QStringList& caps)
{
    // Gives the text after AUTH in upper case, so "AUTH login plain" yields " LOGIN PLAIN"; empty
    // when the server offers no login.
    for (const QString& c : caps)
        if (c.startsWith(QLatin1String("AUTH"), Qt::CaseInsensitive))
            return c.mid(4).toUpper();
    return QString();
}

}  // namespace

TGMailSMTP::TGMailSMTP() = default;
TGMailSMTP::~TGMailSMTP() = default;

bool TGMailSMTP::Send(const QString& subject, bool clear)
{
    FLastError.clear();
    bool result = false;
    TMailMessage m;
    m.FromName = SenderName;
    m.FromAddress = SenderAddress;
    // One entry may itself hold several addresses separated by commas.
    for (const QString& text : Recipients)
        m.Recipients << ParseRecipients(text);
    m.Subject = subject;
    m.Text = FText;
    m.TextAsHTML = FHTML;
    for (const QString& path : Attachments) {
        QFile f(path);
        // One unreadable attachment stops the send before any connection is made, so no incomplete
        // message goes out.
        if (!f.open(QIODevice::ReadOnly)) {
            FLastError = QStringLiteral("Can not read file ") + path;
            break;
        }
        m.Attachments << TMailAttachment{QFileInfo(path).fileName(), f.readAll()};
    }
    if (FLastError.isEmpty() && m.Recipients.isEmpty())
        FLastError = QStringLiteral("No recipient");
    if (FLastError.isEmpty()) {
        const QByteArray data = BuildMailMessage(m);
        TSmtpDialogue d(*this);
        QSslConfiguration conf = d.FSocket.sslConfiguration();
        if (!ExtraCaCertificates.isEmpty()) {
            // setCaCertificates replaces the list, so the system's certificates are put in first
            // and the extra ones added.
            QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
            cas += ExtraCaCertificates;
            conf.setCaCertificates(cas);
        }
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        d.FSocket.setSslConfiguration(conf);
        d.FSocket.setPeerVerifyName(Host);
        // Without a set port, 465 serves TLS from the first byte and 25 a plain start.
        const quint16 port = quint16(Port > 0 ? Port : (FullTLS ? 465 : 25));
        d.Status(QStringLiteral("Connect"), Host + QLatin1Char(':') + QString::number(port));
        if (FullTLS)
            d.FSocket.connectToHostEncrypted(Host, port);
        else
            d.FSocket.connectToHost(Host, port);
        int code = 0;
        QStringList caps;
        // The server speaks first, so its 220 must be read before EHLO; with FullTLS the handshake
        // has to finish before that.
        bool ok = d.WaitFor([&] { return FullTLS ? d.FSocket.isEncrypted() : d.FSocket.state() == QAbstractSocket::ConnectedState; })
                  && d.Reply(code) && code == 220 && d.Ehlo(caps);
        if (ok && !d.FSocket.isEncrypted() && AutoTLS && HasCapability(caps, QStringLiteral("STARTTLS"))) {
            ok = d.Expect("STARTTLS", 220);
            if (ok) {
                d.FSocket.startClientEncryption();
                // What the server announced before encryption no longer counts, so EHLO is
                // repeated; login methods are often offered only now.
                ok = d.WaitFor([&] { return d.FSocket.isEncrypted(); }) && d.Ehlo(caps);
            }
        }
        if (ok && !Login.isEmpty()) {
            // The login goes only over an encrypted connection.
            const QString mechanisms = AuthMechanisms(caps);
            // Stays false when the connection is not encrypted or no known method is offered, so
            // with a Login set the mail is then not sent.
            bool loggedIn = false;
            if (d.FSocket.isEncrypted() && mechanisms.contains(QLatin1String("PLAIN"))) {
                // The token is an empty identity, the login and the password, separated by zero
                // bytes. These are added as one-byte arrays because a zero in a string literal
                // would end it.
                const QByteArray token = (QByteArray(1, '\0') + Login.toUtf8() + QByteArray(1, '\0') + Password.toUtf8()).toBase64();
                loggedIn = d.Expect("AUTH PLAIN " + token, 235, nullptr, QStringLiteral("AUTH PLAIN ****"));
            } else if (d.FSocket.isEncrypted() && mechanisms.contains(QLatin1String("LOGIN"))) {
                loggedIn = d.Expect("AUTH LOGIN", 334) && d.Expect(Login.toUtf8().toBase64(), 334)
                           && d.Expect(Password.toUtf8().toBase64(), 235, nullptr, QStringLiteral("****"));
            }
            if (!loggedIn) {
                FLastError = QStringLiteral("Can not login on SMTP-server!");
                ok = false;
            }
        }
        if (ok) {
            // The size is announced only to servers that list SIZE, so that they can refuse a
            // message that is too big before it is sent.
            const QByteArray size = HasCapability(caps, QStringLiteral("SIZE")) ? " SIZE=" + QByteArray::number(data.size()) : QByteArray();
            ok = d.Expect("MAIL FROM:<" + MailAddressOf(SenderAddress).toUtf8() + ">" + size, 250);
            // One refused recipient cancels the delivery for all of them, since DATA is not sent
            // then.
            for (const QString& r : m.Recipients) {
                if (!ok)
                    break;
                ok = d.Expect("RCPT TO:<" + MailAddressOf(r).toUtf8() + ">", 250);
                if (!ok)
                    FLastError = QStringLiteral("Recipient refused: ") + r;
            }
            if (ok && d.Expect("DATA", 354)) {
                d.Status(QStringLiteral("Send"), QStringLiteral("message, %1 bytes").arg(data.size()));
                QByteArray body = DotStuffed(data);
                if (!body.endsWith("\r\n"))
                    body += "\r\n";
                // The message must end with CRLF before the closing dot, or the dot would not
                // stand alone on its line and the server would keep waiting.
                d.FSocket.write(body + ".\r\n");
                int dataCode = 0;
                // Success is decided here by the reply after the data; an error during QUIT does
                // not change it.
                result = d.Reply(dataCode) && dataCode == 250;
            }
        }
        if (d.FSocket.state() == QAbstractSocket::ConnectedState) {
            int quit = 0;
            d.Command("QUIT", quit);
            d.FSocket.disconnectFromHost();
        }
        if (!result && FLastError.isEmpty())
            FLastError = d.FSocket.errorString();
    }
    // This also runs after a failed send, so a caller that passes clear must fill in text,
    // attachments and recipients again before another try.
    if (clear) {
        FText.clear();
        Attachments.clear();
        Recipients.clear();
    }
    return result;
}
