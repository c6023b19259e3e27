#include "Utils_XmlRpc.h"
#include "Utils/core/Utils_Ansi.h"
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>

namespace {
constexpr char EndTag[] = "</methodResponse>";

// The text between the first `open` and the `close` behind it.
bool between(const QByteArray& text, const char* open, const char* close, QByteArray& result)
{
    const qsizetype a = text.indexOf(open);
    if (a < 0)
        return false;
    const qsizetype start = a + static_cast<qsizetype>(qstrlen(open));
    const qsizetype b = text.indexOf(close, start);
    if (b < 0)
        return false;
    result = text.mid(start, b - start);
    return true;
}

// The body's length from the header, -1 when the header does not give it.
qsizetype contentLength(const QByteArray& header)
{
    for (const QByteArray& line : header.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
            bool ok = false;
            const qsizetype n = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok && n >= 0 ? n : -1;
        }
    }
    return -1;
}
}  // namespace

bool TXmlRpcAnswerEnd::Complete(const QByteArray& data)
{
    // A tag may straddle two reads: the search steps back by its length less one.
    constexpr qsizetype endTagLength = sizeof(EndTag) - 1;
    if (data.indexOf(EndTag, std::max<qsizetype>(0, FSearched - (endTagLength - 1))) >= 0)
        return true;
    if (FBodyStart < 0) {
        const qsizetype headerEnd = data.indexOf("\r\n\r\n", std::max<qsizetype>(0, FSearched - 3));
        if (headerEnd >= 0) {
            FBodyStart = headerEnd + 4;
            FLength = contentLength(data.left(headerEnd));
        }
    }
    FSearched = data.size();
    return FBodyStart >= 0 && FLength >= 0 && data.size() - FBodyStart >= FLength;
}

QByteArray BuildXmlRpcRequest(int Port, const QByteArray& MethodName, const QByteArray& ParamsXml)
{
    QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + MethodName + "</methodName>\r\n";
    if (!ParamsXml.isEmpty())
        body += AnsiToString(ParamsXml).toUtf8();
    body += "</methodCall>\r\n";
    QByteArray header = "POST /RPC2 HTTP/1.1\r\nUser-Agent: XMLRPC++ 0.8\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                        "\r\nContent-type: text/xml\r\nContent-length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return header + body;
}

// Radio programs answer in a few kilobytes; a peer that sends more than this
// is not answering a call and is cut off.
constexpr qsizetype kMaxXmlRpcResponse = 16 * 1024 * 1024;

QByteArray ReadXmlRpcResponse(QTcpSocket& Socket, int timeoutMs)
{
    QByteArray data;
    TXmlRpcAnswerEnd end;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        data += Socket.readAll();
        if (data.size() > kMaxXmlRpcResponse)
            return QByteArray();
        if (end.Complete(data))
            return data;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || Socket.state() != QAbstractSocket::ConnectedState)
            break;
        if (!Socket.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 1000))) &&
            Socket.state() != QAbstractSocket::ConnectedState) {
            data += Socket.readAll();
            return data.size() <= kMaxXmlRpcResponse && end.Complete(data) ? data : QByteArray();
        }
    }
    return QByteArray();
}

QByteArray ParseXmlRpcValue(const QByteArray& Response, bool* isBinary, QDeadlineTimer deadline)
{
    if (isBinary)
        *isBinary = false;
    if (Response.contains("<fault>"))
        return QByteArray();
    static const QByteArray open = "<value>";
    static const QByteArray close = "</value>";
    const qsizetype first = Response.indexOf(open);
    if (first < 0)
        return QByteArray();
    // The closing tag that matches the first opening one, so that values
    // nested in it are taken whole. Each search goes on from the tag it
    // found last, so the answer is read once however deep it nests.
    const qsizetype start = first + open.size();
    qsizetype nextOpen = Response.indexOf(open, start);
    qsizetype nextClose = Response.indexOf(close, start);
    int depth = 1;
    qsizetype end = -1;
    for (uint32_t tags = 1; depth > 0; ++tags) {
        if (nextClose < 0)
            return QByteArray();
        if (tags % 4096 == 0 && deadline.hasExpired())
            return QByteArray();
        if (nextOpen >= 0 && nextOpen < nextClose) {
            ++depth;
            nextOpen = Response.indexOf(open, nextOpen + open.size());
        } else {
            --depth;
            end = nextClose;
            nextClose = Response.indexOf(close, nextClose + close.size());
        }
    }
    QByteArray value = Response.mid(start, end - start);
    if (value.isEmpty())
        return QByteArray();
    // "<string>" and an untyped value are the same to XML-RPC.
    if (value.startsWith("<string>") && value.endsWith("</string>"))
        value = value.mid(8, value.size() - 8 - 9);
    value.replace("&lt;", "<").replace("&gt;", ">").replace("&apos;", "'").replace("&quot;", "\"").replace("&amp;", "&");
    QByteArray encoded;
    if (between(value, "<base64>", "</base64>", encoded)) {
        if (isBinary)
            *isBinary = true;
        return QByteArray::fromBase64(encoded);
    }
    return value;
}

int32_t XmlRpcReadInt(const QByteArray& Value)
{
    QByteArray text;
    if (!between(Value, "<i4>", "</i4>", text) && !between(Value, "<int>", "</int>", text))
        return 0;
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

double XmlRpcReadDouble(const QByteArray& Value)
{
    QByteArray text;
    if (!between(Value, "<double>", "</double>", text))
        return 0;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);  // C locale: "." is the point
    return ok ? d : 0;
}

QByteArray XmlRpcCall(int Port, const QByteArray& MethodName, const QByteArray& ParamsXml, int timeoutMs)
{
    if (Port <= 0 || Port > 65535)
        return QByteArray();
    // One time-out for the whole call: connecting, sending, reading and parsing.
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&] {
        return deadline.isForever() ? -1 : static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
    };
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(Port));
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    const QByteArray request = BuildXmlRpcRequest(Port, MethodName, ParamsXml);
    socket.write(request);
    while (socket.bytesToWrite() > 0)
        if (deadline.hasExpired() || !socket.waitForBytesWritten(left()))
            return QByteArray();
    const QByteArray response = ReadXmlRpcResponse(socket, left());
    socket.abort();
    bool binary = false;
    const QByteArray value = ParseXmlRpcValue(response, &binary, deadline);
    return binary ? value : StringToAnsi(QString::fromUtf8(value));
}
