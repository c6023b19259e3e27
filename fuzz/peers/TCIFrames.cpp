// What a TCI server sends once the WebSocket handshake is done: the input's
// first byte tells where the stream is cut in two reads, the rest is the
// stream of frames. The client takes the frames as the TCI back end's
// client does (announcements beyond the TCI bound passed over), and each
// text message is read as an announcement for receiver 0.
// Oracle: the stream read in two pieces gives the messages and the error
// that one read gives; a message framed again (masked) reads back to its
// bytes; the frequencies an announcement leaves are 0 or some radio's, the
// CW speed within the speed box.
#include "fuzz/support/FuzzPieces.h"
#include "radio/drivers/TCI.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/WebSocketClient.h"

namespace {

class TFrameReader : public TWebSocketClient {
public:
    TFrameReader() : TWebSocketClient(QStringLiteral("127.0.0.1"), QStringLiteral("1"))
    {
        MaxTextMessageSize = uint64_t(MaxTciMessageLength);
        OnRecvText = [this](TWebSocketClient*, const QString& text) { Texts << text; };
        OnRecvBinary = [this](TWebSocketClient*, const QByteArray& bytes) { Texts << QStringLiteral("binary %1").arg(bytes.size()); };
        OnSkippedText = [this](TWebSocketClient*) { Texts << QStringLiteral("skipped"); };
    }
    void Read(const QByteArray& bytes) { DoRecvBuffer(bytes); }
    QStringList Texts;
};

bool RadioOrNone(uint64_t hz) { return hz == 0 || IsRadioFrequencyHz(double(hz)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    TFuzzPieces in;
    if (!FuzzPieces(data, size, in))
        return 0;
    const QByteArray& stream = in.Stream;

    TFrameReader whole;
    whole.Read(stream);
    TFrameReader pieces;
    pieces.Read(in.First());
    if (pieces.LastError() == 0)
        pieces.Read(in.Second());
    FUZZ_CHECK_MSG(whole.Texts == pieces.Texts, QStringLiteral("one read: ") + whole.Texts.join(u'|') +
                                                    QStringLiteral("\n  two reads: ") + pieces.Texts.join(u'|'));
    FUZZ_CHECK(whole.LastError() == pieces.LastError());

    TTCIData d;
    for (const QString& text : whole.Texts) {
        const QByteArray bytes = text.toUtf8();
        TWebSocketFrame frame = TWebSocketFrame::Create(1, bytes, bytes, true, true);
        TWebSocketFrame back;
        FUZZ_CHECK(back.LoadFromBufferAt(frame.ToBuffer(), 0) > 0 && back.DecodedData == bytes && back.Opcode == 1);

        const TTciEffects fx = ParseTciMessage(text, QStringLiteral("0"), d);
        FUZZ_CHECK_MSG(RadioOrNone(d.Vfo1) && RadioOrNone(d.Vfo2) && RadioOrNone(d.DDS),
                       QStringLiteral("VFO %1, %2, DDS %3 after ").arg(d.Vfo1).arg(d.Vfo2).arg(d.DDS) + text);
        FUZZ_CHECK_MSG(!fx.SpotClicked || IsRadioFrequencyHz(double(fx.SpotHz)),
                       QStringLiteral("spot at %1 Hz: ").arg(fx.SpotHz) + text);
        FUZZ_CHECK(d.CWMacrosSpeed >= 0 && d.CWMacrosSpeed <= MaxTciCWSpeed);
        FUZZ_CHECK(d.Mode.isEmpty() || TciModeToInt(d.Mode) == d.ModeInt);
    }
    return 0;
}
