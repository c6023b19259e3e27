/*
 * Turns WSJT-X datagrams into records and builds the datagrams sent back. Each message reader
 * walks one datagram with a TWSJTFieldReader, whose position and success flag carry over from
 * field to field, so a refused required field stops the rest of the walk. The record is filled in
 * place, and the returned field count and Complete flag tell how far it can be used. In the other
 * direction the Build functions append their fields to a common header in wire order. Nothing is
 * kept between calls.
 */
#include "WSJTMessages.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/Utils_QtDataStream.h"

namespace {
// Reads the fields of one message in order with the end checks.
class TWSJTFieldReader {
public:
    // Position 12 is the first byte after the magic, the schema and the type, which take four
    // bytes each.
    explicit TWSJTFieldReader(const QByteArray& datagram) : FData(datagram), FPos(12) {}

    // A required field: it must fit, and at least one byte must follow it.
    template <class T, class R>
    bool Required(R reader, T& value)
    {
        if (!FOk)
            return false;
        // The reader returns the position after its field, and one past the end when the field
        // does not fit. The strict comparison also refuses a field that ends exactly at the end:
        // in a datagram of 40 bytes a returned position of 39 passes and 40 fails.
        FPos = reader(FData, FPos, value);
        FOk = FPos < FData.size();
        if (FOk)
            ++FResult.Fields;
        return FOk;
    }
    // The last field of a list, or an optional one: taken while it fits.
    template <class T, class R>
    bool Last(R reader, T& value)
    {
        if (!FOk || FPos >= FData.size())
            return false;
        // The new position is held aside until the field is known to fit; ending exactly at the
        // end is allowed here. A field that does not fit leaves FOk, FPos and the count alone, so
        // the required part read before it still stands.
        const qsizetype next = reader(FData, FPos, value);
        if (next > FData.size())
            return false;
        FPos = next;
        ++FResult.Fields;
        return true;
    }
    // A frequency field: 0 (none) or a radio's; anything else refuses the
    // message like a field that does not fit.
    bool RequiredFreq(uint64_t& hz)
    {
        if (!Required(ReadQtUInt64, hz))
            return false;
        if (hz == 0 || IsRadioFrequencyHz(double(hz)))
            return true;
        // Required has already counted this field, so the count is taken back. The refused value
        // stays in the record, and the cleared FOk makes all later reads fail.
        --FResult.Fields;
        FOk = false;
        return false;
    }
    bool More() const { return FOk && FPos < FData.size(); }
    TWSJTReadResult& Result() { return FResult; }

private:
    // Held by reference: the datagram must outlive the reader.
    const QByteArray& FData;
    qsizetype FPos;
    bool FOk = true;
    TWSJTReadResult FResult;
};

// These wrappers give the field readers one shape, (bytes, position, value) returning the next
// position, which Required and Last call.
qsizetype readBytes(const QByteArray& b, qsizetype p, QByteArray& v) { return ReadQtByteArray(b, p, v); }
qsizetype readBool(const QByteArray& b, qsizetype p, bool& v) { return ReadQtBool(b, p, v); }
qsizetype readU8(const QByteArray& b, qsizetype p, uint8_t& v) { return ReadQtUInt8(b, p, v); }
qsizetype readU32(const QByteArray& b, qsizetype p, uint32_t& v) { return ReadQtUInt32(b, p, v); }
qsizetype readI32(const QByteArray& b, qsizetype p, int32_t& v) { return ReadQtInt32(b, p, v); }
qsizetype readU64(const QByteArray& b, qsizetype p, uint64_t& v) { return ReadQtUInt64(b, p, v); }
qsizetype readDouble(const QByteArray& b, qsizetype p, double& v) { return ReadQtInt64(b, p, v); }
qsizetype readDateTime(const QByteArray& b, qsizetype p, TDateTime& v) { return ReadQtDateTime(b, p, v); }
}  // namespace

int64_t WSJTMessageType(const QByteArray& datagram)
{
    if (datagram.size() < 12)
        return -1;
    uint32_t type = 0;
    ReadQtUInt32(datagram, 8, type);
    // The 64-bit result keeps -1 apart from every real type: 0xFFFFFFFF comes back as 4294967295.
    return type;
}

QByteArray WSJTMessageId(const QByteArray& datagram)
{
    QByteArray id;
    // An Id that runs past the end is dropped whole, but one that ends exactly at the end is
    // accepted, unlike in the message readers.
    if (datagram.size() > 12 && ReadQtByteArray(datagram, 12, id) > datagram.size())
        id.clear();
    return id;
}

QString WSJTText(const QByteArray& bytes) { return Utf8OrAnsiToString(bytes); }

QByteArray WSJTBytes(const QString& text) { return text.toUtf8(); }

TWSJTReadResult ReadWSJTStatus(const QByteArray& datagram, TWSJTData_Status& s)
{
    TWSJTFieldReader r(datagram);
    // The order is the wire order, and && stops at the first refusal, so later members keep the
    // values they came in with. Fast_mode, the 17th field, needs a byte after it, which Tx_first
    // then takes.
    const bool ok = r.Required(readBytes, s.Id) && r.RequiredFreq(s.Dial_Frequency) &&
                    r.Required(readBytes, s.Mode) && r.Required(readBytes, s.DX_call) &&
                    r.Required(readBytes, s.Report) && r.Required(readBytes, s.Tx_Mode) &&
                    r.Required(readBool, s.Tx_Enabled) && r.Required(readBool, s.Transmitting) &&
                    r.Required(readBool, s.Decoding) && r.Required(readI32, s.Rx_DF) && r.Required(readI32, s.Tx_DF) &&
                    r.Required(readBytes, s.DE_call) && r.Required(readBytes, s.DE_grid) &&
                    r.Required(readBytes, s.DX_grid) && r.Required(readBool, s.Tx_Watchdog) &&
                    r.Required(readBytes, s.Sub_mode) && r.Required(readBool, s.Fast_mode);
    if (ok) {
        r.Last(readU8, s.Tx_first);
        r.Result().Complete = true;
    }
    return r.Result();
}

TWSJTReadResult ReadWSJTDecode(const QByteArray& datagram, TWSJTData_Decode& d)
{
    TWSJTFieldReader r(datagram);
    // Nine fields are required, and a datagram that ends right after Low_confidence is refused,
    // because Required wants one more byte.
    const bool ok = r.Required(readBytes, d.Id) && r.Required(readBool, d.New) && r.Required(readU32, d.Time) &&
                    r.Required(readI32, d.snr) && r.Required(readDouble, d.Delta_time) &&
                    r.Required(readU32, d.Delta_frequency) && r.Required(readBytes, d.Mode) &&
                    r.Required(readBytes, d.Message) && r.Required(readBool, d.Low_confidence);
    if (ok) {
        r.Last(readBool, d.Off_air);
        r.Result().Complete = true;
    }
    return r.Result();
}

TWSJTReadResult ReadWSJTQSOLogged(const QByteArray& datagram, TWSJTData_QSOLogged& q)
{
    TWSJTFieldReader r(datagram);
    // The frequency is read with plain Required, not RequiredFreq, so an impossible one does not
    // end the walk: the record is filled first and the exception comes at the end.
    const bool ok = r.Required(readBytes, q.Id) && r.Required(readDateTime, q.Date_Time_Off) &&
                    r.Required(readBytes, q.DX_call) && r.Required(readBytes, q.DX_grid) &&
                    r.Required(readU64, q.Dial_frequency) && r.Required(readBytes, q.Mode) &&
                    r.Required(readBytes, q.Report_send) && r.Required(readBytes, q.Report_received) &&
                    r.Required(readBytes, q.Tx_power) && r.Required(readBytes, q.Comments) &&
                    r.Required(readBytes, q.Name) && r.Required(readDateTime, q.Date_Time_On);
    if (ok) {
        // The texts can only be cut off from the end, so the first missing one ends the loop.
        // Those after it are not touched and are empty only when the caller passes a fresh record.
        for (QByteArray* optional : {&q.Operator_call, &q.My_call, &q.My_grid, &q.Exchange_sent, &q.Exchange_received,
                                     &q.ADIF_Propagation_mode}) {
            optional->clear();
            if (!r.Last(readBytes, *optional))
                break;
        }
        r.Result().Complete = true;
        // A QSO on a frequency no radio has is no QSO to store.
        if (q.Dial_frequency != 0 && !IsRadioFrequencyHz(double(q.Dial_frequency)))
            throw EZrException(QStringLiteral("QSO Logged: the frequency %1 Hz is no radio's").arg(q.Dial_frequency));
    }
    return r.Result();
}

TWSJTQSOFreqs WSJTQSOFreqs(uint64_t loggedTxHz, uint64_t statusDialHz, int32_t txDF, int32_t rxDF)
{
    TWSJTQSOFreqs f;
    // The dial and its offset, when both make a radio's frequency (the
    // reader refuses a dial beyond any radio, so the sum cannot overflow).
    auto offset = [statusDialHz](int32_t df) -> uint64_t {
        if (!IsRadioFrequencyHz(double(statusDialHz)))
            return 0;
        // Signed arithmetic, because the offset may be negative; the sum is checked before it is
        // turned back into an unsigned value.
        const int64_t hz = int64_t(statusDialHz) + df;
        return IsRadioFrequencyHz(double(hz)) ? uint64_t(hz) : 0;
    };
    const uint64_t statusTx = offset(txDF);
    const uint64_t statusRx = offset(rxDF);
    f.TxHz = loggedTxHz ? loggedTxHz : statusTx;
    // The Status counts as the QSO's own only when its Tx frequency matches to the hertz. With
    // dial 14074000, Tx offset 1500 and Rx offset 1200, a logged 14075500 gives Rx 14075200, while
    // a logged 7075500 gives Rx 7075500. The test for 0 keeps a usable Rx offset from giving a
    // receive frequency without a transmit one.
    f.RxHz = f.TxHz != 0 && f.TxHz == statusTx ? statusRx : f.TxHz;
    return f;
}

QString FormatReport(const QString& report)
{
    bool ok = false;
    const int value = report.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("???");
    // The magnitude in 64 bits: the lowest int has none in 32.
    const qint64 magnitude = value < 0 ? -qint64(value) : qint64(value);
    // The sign is put in front separately so that the padding counts digits only: -5 gives "05"
    // and then "-05", while 599 stays "+599".
    return (value < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QStringLiteral("%1").arg(magnitude, 2, 10, QChar(u'0'));
}

QByteArray WSJTHeader(uint32_t type)
{
    // Three 32-bit values make 12 bytes, so the Id written next starts where the readers expect
    // it.
    QByteArray b;
    WriteQtUInt32(b, WSJTMagic);
    WriteQtUInt32(b, WSJTSchemaSent);
    WriteQtUInt32(b, type);
    return b;
}

QByteArray BuildWSJTHeartbeat(const QByteArray& id)
{
    QByteArray b = WSJTHeader(wsjtHeartbeat);
    WriteQtByteArray(b, id);
    WriteQtUInt32(b, 2);
    return b;
}

QByteArray BuildWSJTReply(const QByteArray& id, const TWSJTReplyData& reply)
{
    // The fields follow the order in which ReadWSJTDecode takes them, without New and Off_air.
    QByteArray b = WSJTHeader(wsjtReply);
    WriteQtByteArray(b, id);
    WriteQtUInt32(b, reply.Time);
    WriteQtInt32(b, reply.snr);
    WriteQtDouble(b, reply.Delta_time);
    WriteQtUInt32(b, reply.Delta_frequency);
    WriteQtByteArray(b, reply.Mode);
    WriteQtByteArray(b, reply.Message);
    WriteQtBool(b, reply.Low_confidence);
    return b;
}

QByteArray BuildWSJTHaltTx(const QByteArray& id)
{
    QByteArray b = WSJTHeader(wsjtHaltTx);
    WriteQtByteArray(b, id);
    // This flag is the protocol's "auto Tx only"; false asks for transmission to stop at once.
    WriteQtBool(b, false);
    return b;
}
