/*
 * Holds what the QSL senders and uploads have in common: settings lookup, service addresses, body
 * building, the HTTP calls and the judging of answers. Settings files are reached through the
 * station hooks, and a settings hook that is not installed gives defaults or empty strings instead
 * of an error. A caller builds a body, hands it with an address to one of the Service calls, and
 * passes the TServiceAnswer to ServiceAnswerAccepted. The HTTP calls share runServiceRequest,
 * which waits for the request to end, so they hold up the code that calls them.
 */
#include "QSLServices.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QRandomGenerator>
#include <QRegularExpression>

QString QSLDataFolder()
{
    QString f = StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

TZrIniFile* QSLWindowStateIni()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

TZrIniFile* QSLServiceIni()
{
    return StationHooks().QSLServiceIni ? StationHooks().QSLServiceIni() : nullptr;
}

QString ReadQSLString(const QString& section, const QString& ident, const QString& defaultValue)
{
    TZrIniFile* ini = QSLServiceIni();
    return ini ? ini->ReadString(section, ident, defaultValue) : defaultValue;
}

bool ReadQSLBool(const QString& section, const QString& ident, bool defaultValue)
{
    TZrIniFile* ini = QSLServiceIni();
    return ini ? ini->ReadBool(section, ident, defaultValue) : defaultValue;
}

void WriteQSLBool(const QString& section, const QString& ident, bool value)
{
    if (TZrIniFile* ini = QSLServiceIni())
        ini->WriteBool(section, ident, value);
}

QString ReadQSLSecret(const QString& section, const QString& ident)
{
    TZrIniFile* ini = QSLServiceIni();
    return ini ? ReadProtectedIniString(*ini, section, ident) : QString();
}

namespace {
TZrIniFile* qslMainIni()
{
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}
}  // namespace

QString QSLServiceBaseURL(TQSLService service)
{
    // Indexed by the numeric value of TQSLService, so the rows must keep the order of the enum:
    // eQSL is 1 and picks the second row. A new enumerator needs its row at the same place.
    static const struct {
        const char* Key;
        const char* Default;
    } table[] = {
        {"LoTWURL", "https://lotw.arrl.org"},     {"eQSLURL", "https://www.eqsl.cc"},
        {"ClubLogURL", "https://clublog.org"},    {"QRZCOMURL", "https://logbook.qrz.com"},
        {"HRDlogURL", "https://robot.hrdlog.net"}, {"HamlogURL", "https://hamlog.online"},
    };
    const auto& e = table[int(service)];
    TZrIniFile* ini = qslMainIni();
    QString url = ini ? ini->ReadString(QStringLiteral("QSLService"), QLatin1String(e.Key), QLatin1String(e.Default))
                      : QString::fromLatin1(e.Default);
    // Callers append paths that begin with "/"; the loop drops any number of trailing slashes so
    // that none is doubled.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString ClubLogApplicationKey()
{
    TZrIniFile* ini = qslMainIni();
    return ini ? ReadProtectedIniString(*ini, QStringLiteral("QSLService"), QStringLiteral("ClubLogAPIKey")).trimmed()
               : QString();
}

QString ClubLogKeyMissingText()
{
    return QStringLiteral("Set the Club Log application key (QSLService/ClubLogAPIKey)!");
}

QString EncodeURLElement(const QString& text)
{
    static const QByteArray reserved = "\"%<>[]\\^`{}|#&+/:;=?@";
    const QByteArray bytes = StringToAnsi(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = uint8_t(ch);
        // The blank is byte 32 and becomes "%20", a line feed becomes "%0A" through the zero fill,
        // and "+" becomes "%2B". Since "%" itself is in the reserved set, text that already looks
        // encoded is encoded again and decodes to what it was.
        if (b <= 32 || b >= 127 || reserved.contains(ch))
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(ch);
    }
    return out;
}

QString EQSLRealTimeBody(const QString& login, const QString& password, const QString& qthNickname,
                         const QString& record)
{
    QString r = record;
    // The length in the tag is the number of characters: the nickname "Home" puts
    // "<APP_EQSL_QTH_NICKNAME:4>Home " in front of the record. It is added before the encoding
    // below, so it is encoded along with the record.
    if (!qthNickname.isEmpty())
        r = QStringLiteral("<APP_EQSL_QTH_NICKNAME:") + QString::number(qthNickname.size()) + QStringLiteral(">") +
            qthNickname + QStringLiteral(" ") + r;
    QString account = QStringLiteral("&eQSL_User=<USER>&eQSL_Pswd=<PASS>&");
    account.replace(QStringLiteral("<USER>"), login);
    account.replace(QStringLiteral("<PASS>"), EncodeURLElement(password));
    return QStringLiteral("ADIFData=Kavro3\r\n<PROGRAMID:5>KAVRO<EOH>\r\n") + EncodeURLElement(r) + account;
}

QString QRZCOMBody(const QString& key, const QString& record)
{
    return QStringLiteral("KEY=") + key + QStringLiteral("&ACTION=INSERT&ADIF=") + EncodeURLElement(record);
}

QString HRDlogBody(const QString& login, const QString& code, const QString& record)
{
    QString body = QStringLiteral("Callsign=#1&Code=#2&ADIFData=");
    body.replace(QStringLiteral("#1"), login);
    body.replace(QStringLiteral("#2"), EncodeURLElement(code));
    return body + EncodeURLElement(record);
}

// The posts name this boundary in their Content-Type header and ClubLogMultipart writes it between
// the parts, so both must take it from here. The extern declaration in the header gives the
// constant external linkage.
const char ClubLogBoundary[] = "---------------------------288863258532720";

QByteArray ClubLogMultipart(const QString& email, const QString& password, const QString& call, const QString& apiKey,
                            const QString& fileName, const QByteArray& fileBytes, const QString& record)
{
    const QByteArray boundary = ClubLogBoundary;
    QByteArray out;
    // Writes one part: the boundary line with its leading "--", the header, a blank line, the
    // value and a line end. headerTail goes right behind the name, which is how the file part gets
    // its filename and Content-Type.
    auto part = [&](const QByteArray& name, const QByteArray& value, const QByteArray& headerTail) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + name + "\"" + headerTail + "\r\n\r\n";
        out += value + "\r\n";
    };
    part("email", StringToAnsi(email), {});
    part("password", StringToAnsi(EncodeURLElement(password)), {});
    part("callsign", StringToAnsi(call), {});
    part("api", StringToAnsi(apiKey), {});
    if (!fileName.isEmpty()) {
        QString safeName = fileName;
        // A line break would end the header early and a quote would close the filename, so the
        // breaks are removed and quotes become "%22".
        safeName.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).replace(QLatin1Char('"'), QLatin1String("%22"));
        part("file", fileBytes + "\r\n",
             "; filename=\"" + StringToAnsi(safeName) + "\"\r\nContent-Type: application/octet-stream");
    } else {
        part("adif", StringToAnsi(record), {});
    }
    part("submit", "Submit", {});
    out += "--" + boundary + "--\r\n\r\n";
    return out;
}

bool ServiceAnswerAccepted(TQSLService service, const TServiceAnswer& answer)
{
    if (answer.Failed || answer.Status < 200 || answer.Status > 299)
        return false;
    const QByteArray& b = answer.Body;
    switch (service) {
    case TQSLService::LoTW:
        return b.contains("<!-- .UPL. accepted -->");
    case TQSLService::eQSL: {
        static const QRegularExpression re(QStringLiteral("Result:\\s*(\\d+)\\s+out\\s+of\\s+(\\d+)\\s+records\\s+added"),
                                           QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(b));
        // "Result: 0 out of 1 records added" matches the pattern but is still a refusal; the first
        // count must be at least 1.
        return m.hasMatch() && m.captured(1).toLongLong() > 0;
    }
    case TQSLService::QRZCOM:
        return b.contains("RESULT=OK");
    case TQSLService::HRDlog:
        return b.contains("<insert>1</insert>");
    case TQSLService::ClubLog:
        // Narrower than the check above: 202 passes as 2xx but is not accepted here.
        return answer.Status == 200;
    case TQSLService::Hamlog:
        return true;
    }
    return false;
}

QString LoTWUploadMessage(const QByteArray& body)
{
    const int at = body.indexOf(".UPLMESSAGE.");
    if (at < 0)
        return QString();
    // sizeof counts the terminating zero, hence the -1: the marker is 12 characters long. "<!--
    // .UPLMESSAGE. File queued -->" gives "File queued"; without a closing "-->" the rest of the
    // body is taken.
    const int start = at + int(sizeof(".UPLMESSAGE.") - 1);
    const int end = body.indexOf("-->", start);
    return AnsiToString(body.mid(start, end < 0 ? -1 : end - start)).trimmed();
}

QString AnswerBodyText(const QString& answer)
{
    // The dot has to match line ends because a body can span several lines, and the greedy group
    // runs to the last closing tag.
    static const QRegularExpression re(QStringLiteral("<body[^>]*>(.*)</body>"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(answer);
    return m.hasMatch() ? m.captured(1).trimmed() : answer;
}

namespace {
// Runs a prepared request to its end. A broken or failed one returns with Failed still true and an
// empty Body, whatever its status says. A request with IsBreaking set gets no message box, even
// when errors are to be shown.
TServiceAnswer runServiceRequest(THTTPSendThread& http, bool showError, const QString& caption)
{
    http.ReadTimeout = 30000;
    http.Start();
    http.Wait();
    TServiceAnswer a;
    a.Status = http.ResultCode();
    if (http.IsBreaking || http.Failed()) {
        if (showError && !http.IsBreaking)
            MSG(QStringLiteral("Error: ") + MaskedURL(http.URL()) + QStringLiteral("!\r\nError code: ") +
                    QString::number(http.ErrorCode()) + QStringLiteral("\r\nError message: ") + http.ErrorText(),
                caption, MB_ICONERROR, false);
        return a;
    }
    a.Failed = false;
    a.Body = http.GetString();
    return a;
}
}  // namespace

TServiceAnswer ServicePost(const QString& url, const QString& mimeType, const QByteArray& body, bool showError)
{
    THTTPSendThread http;
    http.SetURL(url);
    http.Method = QStringLiteral("POST");
    http.MimeType = mimeType;
    http.Document = body;
    return runServiceRequest(http, showError, QStringLiteral("HTTPPost Error!"));
}

TServiceAnswer ServicePostFile(const QString& url, const QString& fieldName, const QString& fileName,
                               const QByteArray& bytes, bool showError)
{
    // The number stays below 2147483647, so it fits in eight hex digits and is padded to that
    // width: 255 gives "000000FF_Kavro_boundary".
    const QString boundary =
        QString::number(QRandomGenerator::global()->bounded(2147483647), 16).toUpper().rightJustified(8, QLatin1Char('0')) +
        QStringLiteral("_Kavro_boundary");
    THTTPSendThread http;
    http.SetURL(url);
    http.Method = QStringLiteral("POST");
    http.Document = MultipartFileDocument(boundary, fieldName, fileName, bytes, &http.MimeType);
    return runServiceRequest(http, showError, QStringLiteral("HTTPPost Error!"));
}

TServiceAnswer ServiceGet(const QString& url, bool showError)
{
    THTTPSendThread http;
    http.SetURL(url);
    return runServiceRequest(http, showError, QStringLiteral("HTTPGet Error!"));
}

TQSLServiceHooks& QSLServiceHooks()
{
    static TQSLServiceHooks hooks;
    return hooks;
}
