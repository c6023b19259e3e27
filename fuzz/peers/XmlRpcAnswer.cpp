// The XML-RPC answers of flrig and fldigi: the input is one HTTP answer as
// it comes from the socket. It is read piece by piece until the end of the
// answer is recognised (the first byte picks the piece size), its value
// taken, and read as flrig's poll thread and fldigi's link read numbers.
// Oracle: the end is found at the same piece whether the pieces are read one
// after another or the bytes up to there at once; a value written again as
// an answer reads to the same value (text and base64 alike); a frequency
// flrig's poll takes is one some radio may be on.
#include "fuzz/support/FuzzSupport.h"
#include "radio/drivers/Flrig.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/Utils_XmlRpc.h"

namespace {

QByteArray Answer(const QByteArray& valueXml)
{
    const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" + valueXml +
                            "</value>\r\n</param></params></methodResponse>\r\n";
    return "HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\nContent-Type: text/xml\r\nContent-length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray Escaped(QByteArray text)
{
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray input = FuzzBytes(data + 1, size - 1);

    TXmlRpcAnswerEnd end;
    QByteArray read;
    qsizetype completeAt = -1;
    while (read.size() < input.size()) {
        read += input.mid(read.size(), piece);
        if (end.Complete(read)) {
            completeAt = read.size();
            break;
        }
    }
    if (completeAt >= 0) {
        TXmlRpcAnswerEnd whole;
        FUZZ_CHECK(whole.Complete(input.left(completeAt)));
        if (completeAt > piece) {
            TXmlRpcAnswerEnd before;
            const qsizetype last = (completeAt - 1) / piece * piece;
            FUZZ_CHECK_MSG(!before.Complete(input.left(last)), QStringLiteral("complete at %1 already").arg(last));
        }
    }

    bool binary = false;
    const QByteArray value = ParseXmlRpcValue(input, &binary);
    bool binaryAgain = false;
    const QByteArray again = ParseXmlRpcValue(
        Answer(binary ? "<base64>" + value.toBase64() + "</base64>" : "<string>" + Escaped(value) + "</string>"),
        &binaryAgain);
    FUZZ_CHECK_MSG(again == value && binaryAgain == binary,
                   QStringLiteral("read \"%1\", again \"%2\"").arg(QString::fromLatin1(value), QString::fromLatin1(again)));

    XmlRpcReadInt(value);
    XmlRpcReadDouble(value);
    double number = 0;
    ReadFlrigNumber(value, number);
    uint64_t hz = 0;
    if (ReadFlrigFrequency(value, hz))
        FUZZ_CHECK_MSG(IsRadioFrequencyHz(double(hz)), QStringLiteral("%1 Hz from ").arg(hz) + QString::fromLatin1(value));
    return 0;
}
