#pragma once
// The sender of one e-mail over SMTP (TGMailSMTP) and the pure parts of
// it: the recipient list, the MIME message and its encodings. The login is
// sent only inside TLS (implicit, or STARTTLS when offered); the server's
// certificate is verified.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QSslCertificate;

// The SMTP server of the settings' default.
extern const QString DefaultSMTPHost;

// The entries of a comma-separated recipient list: commas inside double
// quotes do not split, blanks are trimmed, empty entries are skipped.
QStringList ParseRecipients(const QString& to);
// The address of an entry: what stands in angle brackets, else the entry.
QString MailAddressOf(const QString& entry);
// Quoted-printable of UTF-8 text, lines of at most 76 characters, CR LF line ends.
QByteArray QuotedPrintable(const QString& text);
// An encoded word for a header when the text is not plain ASCII ("=?UTF-8?B?...?=").
QByteArray EncodedHeaderWord(const QString& text);
// Lines starting with "." get another "." (RFC 5321 transparency); line ends become CR LF.
QByteArray DotStuffed(const QByteArray& message);

struct TMailAttachment {
    QString FileName;  // without folder
    QByteArray Bytes;
};

struct TMailMessage {
    QString FromName, FromAddress;
    QStringList Recipients;  // entries as ParseRecipients gives them
    QString Subject;
    QString Text;
    bool TextAsHTML = false;
    QList<TMailAttachment> Attachments;
    QDateTime Date;     // invalid: now
    QString MessageId;  // empty: a new one
};
// The whole message (headers and body, CR LF): multipart/mixed with the
// text part ("Message text" / "HTML text", inline, quoted-printable,
// UTF-8) and one base64 part per attachment.
QByteArray BuildMailMessage(const TMailMessage& message);

class TGMailSMTP {
public:
    TGMailSMTP();
    ~TGMailSMTP();

    QString SenderName, SenderAddress;
    QString Login, Password;  // the password is never shown nor logged
    QString Host;
    int Port = 465;
    bool AutoTLS = true;  // STARTTLS when offered
    bool FullTLS = true;  // TLS from the start
    QStringList Recipients;   // as typed: each text may hold several, comma-separated
    QStringList Attachments;  // file paths
    int TimeoutMs = 30000;    // per server answer
    // Added to the system's trusted certificates (tests, a private CA).
    QList<QSslCertificate> ExtraCaCertificates;
    // Each step of the dialogue: its name and value (never the password).
    std::function<void(const QString& name, const QString& value)> OnStatus;

    // The text part (replaces an earlier one).
    void AddTextPart(const QString& text) { FText = text, FHTML = false; }
    void AddHTMLPart(const QString& text) { FText = text, FHTML = true; }

    // Sends the message; true only when the server accepted its data. The
    // text, attachments and recipients are cleared afterwards in every
    // case when `clear`. A failed login is "Can not login on SMTP-server!"
    // in LastError.
    bool Send(const QString& subject, bool clear);
    const QString& LastError() const { return FLastError; }

private:
    QString FText;
    bool FHTML = false;
    QString FLastError;
};
