/*
 * Speaks the client side of the WebSocket protocol: it packs and unpacks frames and runs a
 * connection on top of them. DoAfterConnect resets the per-connection state and performs the HTTP
 * upgrade; DoRecvBuffer then cuts received bytes into frames, joins fragments and hands whole
 * messages to Dispatch. Outgoing messages take the other way, from Send through ToBuffer to the
 * send queue. The sending and receiving paths share FCloseSent, which tells whether this side has
 * already sent its close. A recorded error stops the parsing of further frames.
 */
#include "WebSocketClient.h"
#include "Utils_Socket.h"
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <algorithm>

namespace {
constexpr qsizetype MaxHandshakeSize = 16 * 1024;

// Most significant byte first: 01 2C gives 300. The cast to uint8_t keeps a byte of 0x80 or more
// from being sign-extended into the higher bits.
uint64_t readFrameBE(const char* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

void appendFrameBE(QByteArray& out, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The header length of the frame at `pos`, from its first two bytes
// (0 while they have not arrived).
qsizetype headerSizeAt(const QByteArray& buffer, qsizetype pos)
{
    if (buffer.size() - pos < 2)
        return 0;
    const uint8_t b1 = static_cast<uint8_t>(buffer[pos + 1]);
    const uint8_t code = b1 & 0x7F;
    // A second byte of 0xFE means masked with length code 126: 2 + 2 + 4 = 8 bytes.
    return 2 + (code == 127 ? 8 : code == 126 ? 2 : 0) + ((b1 & 0x80) ? 4 : 0);
}

QByteArray closePayload(uint16_t code, const QByteArray& reason)
{
    QByteArray p;
    appendFrameBE(p, code, 2);
    p.append(reason);
    return p;
}
}

// XOR undoes itself, so the same call masks and unmasks. The key's highest byte goes with the
// first data byte, matching the order in which ToBuffer writes the key and LoadFromBufferAt reads
// it.
void WebSocketMask(QByteArray& data, uint32_t key)
{
    if (data.isEmpty())
        return;
    const uint8_t k[4] = {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                          static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
    char* p = data.data();
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i)
        p[i] = static_cast<char>(static_cast<uint8_t>(p[i]) ^ k[i & 3]);
}

// The server must return this value to show that it understood the upgrade. The hash runs over the
// base64 text of the key, not over the 16 bytes behind it.
QByteArray WebSocketAcceptKey(const QByteArray& key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

// --- TWebSocketFrame -----------------------------------------------------

TWebSocketFrame TWebSocketFrame::Create(int8_t ACode, const QByteArray& APayload, const QByteArray& ADecoded,
                                        bool AMask, bool AFIN)
{
    TWebSocketFrame f;
    f.FIsComplete = true;
    f.FIN = AFIN;
    f.Opcode = ACode;
    f.Mask = AMask;
    f.PayloadLen = static_cast<uint64_t>(APayload.size());
    f.PayloadData = APayload;
    f.DecodedData = ADecoded;
    return f;
}

void TWebSocketFrame::Clear()
{
    *this = TWebSocketFrame();
}

bool TWebSocketFrame::IsValid() const
{
    return FIsComplete && IsValidOpcode() && static_cast<uint64_t>(PayloadData.size()) == PayloadLen;
}

// Returns the number of bytes the frame takes, or 0 while it is not all there. Header fields read
// before a 0 stay set, and DoRecvBuffer depends on that to judge length and opcode before the
// payload has arrived.
qsizetype TWebSocketFrame::LoadFromBufferAt(const QByteArray& buffer, qsizetype pos)
{
    Clear();
    const qsizetype avail = buffer.size() - pos;
    if (pos < 0 || avail < 2)
        return 0;
    const char* p = buffer.constData() + pos;
    const uint8_t b0 = static_cast<uint8_t>(p[0]);
    const uint8_t b1 = static_cast<uint8_t>(p[1]);
    FIN = b0 & 0x80;
    RSV1 = b0 & 0x40;
    RSV2 = b0 & 0x20;
    RSV3 = b0 & 0x10;
    Opcode = static_cast<int8_t>(b0 & 0x0F);
    Mask = b1 & 0x80;
    const uint8_t code = b1 & 0x7F;
    qsizetype header = 2;
    if (code == 127) {
        header = 10;
        if (avail < header)
            return 0;
        PayloadLen = readFrameBE(p + 2, 8);
    } else if (code == 126) {
        header = 4;
        if (avail < header)
            return 0;
        PayloadLen = readFrameBE(p + 2, 2);
    } else {
        PayloadLen = code;
    }
    if (Mask) {
        if (avail < header + 4)
            return 0;
        MaskingKey = static_cast<uint32_t>(readFrameBE(p + header, 4));
        header += 4;
    }
    // Compared without adding to the length, which may be hostile.
    if (PayloadLen > static_cast<uint64_t>(avail - header))
        return 0;
    // The comparison above bounds the length by the buffer's size, so the cast cannot overflow.
    const qsizetype len = static_cast<qsizetype>(PayloadLen);
    PayloadData = buffer.mid(pos + header, len);
    if (Mask)
        WebSocketMask(PayloadData, MaskingKey);
    DecodedData = PayloadData;
    FIsComplete = true;
    return header + len;
}

bool TWebSocketFrame::LoadFromBuffer(QByteArray& ABuffer)
{
    qsizetype used = LoadFromBufferAt(ABuffer, 0);
    if (used == 0)
        return false;
    ABuffer.remove(0, used);
    return true;
}

TWebSocketFrame TWebSocketFrame::CreateFromBuffer(QByteArray& ABuffer)
{
    TWebSocketFrame f;
    f.LoadFromBuffer(ABuffer);
    return f;
}

QByteArray TWebSocketFrame::ToBuffer()
{
    if (!IsValid())
        return QByteArray();
    // The first two header bytes are built as one number: flags and opcode in the high byte, mask
    // bit and length code in the low. A final masked text frame of 5 bytes gives 0x8000 | 0x0100 |
    // 0x80 | 5 = 0x8185.
    uint16_t word = 0;
    if (FIN)
        word |= 0x8000;
    if (RSV1)
        word |= 0x4000;
    if (RSV2)
        word |= 0x2000;
    if (RSV3)
        word |= 0x1000;
    word |= static_cast<uint16_t>((Opcode & 0x0F) << 8);
    if (Mask)
        word |= 0x80;
    QByteArray out;
    // 14 is the largest header: 2 bytes, 8 of length and 4 of key.
    out.reserve(static_cast<qsizetype>(PayloadLen) + 14);
    if (PayloadLen <= 125) {
        appendFrameBE(out, word | PayloadLen, 2);
    } else if (PayloadLen <= 65535) {
        appendFrameBE(out, word | 126, 2);
        appendFrameBE(out, PayloadLen, 2);
    } else {
        appendFrameBE(out, word | 127, 2);
        appendFrameBE(out, PayloadLen, 8);
    }
    if (Mask) {
        // Zero stands for no key chosen yet. A nonzero key drawn here stays in the frame, so a
        // second ToBuffer gives the same bytes.
        if (MaskingKey == 0) {
            auto* rng = QRandomGenerator::global();
            MaskingKey = (static_cast<uint32_t>(rng->bounded(0x10000)) << 16) | rng->bounded(0x10000);
        }
        appendFrameBE(out, MaskingKey, 4);
        QByteArray payload = PayloadData;
        WebSocketMask(payload, MaskingKey);
        out.append(payload);
    } else {
        out.append(PayloadData);
    }
    return out;
}

// --- TWebSocketClient ----------------------------------------------------

bool TWebSocketClient::Send(const QByteArray& AData, int8_t ACode, uint32_t Timeout)
{
    TWebSocketFrame frame = TWebSocketFrame::Create(ACode, AData, AData, true, true);
    QByteArray bytes = frame.ToBuffer();
    if (bytes.isEmpty())
        return false;
    bool queued = SendStr(bytes, Timeout);
    // Marked once the close is queued, so that Dispatch takes the peer's close as the answer and
    // does not reply to it.
    if (queued && ACode == 8)
        FCloseSent = true;
    return queued && LastError() == 0;
}

bool TWebSocketClient::SendClose(uint16_t ACode, const QString& AReason)
{
    return Send(closePayload(ACode, AReason.toUtf8()), 8, 0);
}

void TWebSocketClient::DoAfterConnect()
{
    // Leftovers of an earlier connection would be read as the start of this one's first frame.
    FFragments.Clear();
    FFramesBuffer.clear();
    FSkipPayload = 0;
    FSkippingMessage = false;
    FCloseSent = false;
    QTcpSocket* socket = Socket();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;

    QByteArray raw(16, ' ');
    // bounded(95) gives 0 to 94, so each byte is a printable ASCII character from 32 to 126; 16 of
    // them make a key of 24 base64 characters.
    for (char& c : raw)
        c = static_cast<char>(32 + QRandomGenerator::system()->bounded(95));
    const QByteArray key = raw.toBase64();
    QByteArray request = "GET / HTTP/1.1\r\nHost: " + FIP.toUtf8() + ":" + FPort.toUtf8() +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                         "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!WriteNow(request))
        return;

    // The answer's header, line by line: what follows it stays in the
    // socket for the frame parser.
    QList<QByteArray> lines;
    // Together with the bytes still waiting in the socket, this is held against MaxHandshakeSize
    // while the header is unfinished, which covers many short lines as well as one without an end.
    qsizetype total = 0;
    bool headerDone = false;
    QElapsedTimer clock;
    clock.start();
    while (!headerDone) {
        while (!headerDone && socket->canReadLine()) {
            QByteArray line = socket->readLine(MaxHandshakeSize);
            total += line.size();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                headerDone = true;
            else
                lines.append(line);
        }
        if (headerDone)
            break;
        if (total + socket->bytesAvailable() > MaxHandshakeSize) {
            SetLastError(SOCKET_ERROR_HANDSHAKE, QStringLiteral("WebSocket handshake failed: answer too long"));
            return;
        }
        if (Terminated())
            return;
        if (clock.elapsed() >= HandshakeTimeout.load()) {
            SetLastError(SOCKET_ERROR_TIMEDOUT, QStringLiteral("WebSocket handshake: no answer"));
            return;
        }
        // Waiting at most 20 ms at a time keeps the checks for termination and time-out frequent.
        // A peer that closed after answering is no error while a full line is still to be read.
        if (!socket->waitForReadyRead(20) && socket->state() != QAbstractSocket::ConnectedState &&
            !socket->canReadLine()) {
            SetLastError(SOCKET_ERROR_CONNRESET, QStringLiteral("WebSocket handshake: connection closed"));
            return;
        }
    }
    const QByteArray status = lines.value(0);
    const QList<QByteArray> parts = status.split(' ');
    bool switched = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1] == "101";
    QByteArray accept;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "sec-websocket-accept")
            accept = lines[i].mid(colon + 1).trimmed();
    }
    if (!switched) {
        SetLastError(SOCKET_ERROR_HANDSHAKE,
                     QStringLiteral("WebSocket handshake failed: ") + QString::fromLatin1(status));
        return;
    }
    if (accept != WebSocketAcceptKey(key))
        SetLastError(SOCKET_ERROR_HANDSHAKE, QStringLiteral("WebSocket handshake failed: wrong Sec-WebSocket-Accept"));
}

void TWebSocketClient::Fail(int code, const QString& text, uint16_t closeCode)
{
    // exchange() claims the close in one step, so a close already sent from elsewhere is not
    // followed by a second one.
    if (!FCloseSent.exchange(true)) {
        TWebSocketFrame close = TWebSocketFrame::Create(8, closePayload(closeCode, QByteArray()), QByteArray(), true, true);
        WriteNow(close.ToBuffer());
    }
    SetLastError(code, text);
}

// Decides from the header alone whether a text message is over MaxTextMessageSize and is to be
// passed over; binary messages are not affected, and a limit of 0 turns this off.
bool TWebSocketClient::SkipsText(const TWebSocketFrame& frame) const
{
    const uint64_t limit = MaxTextMessageSize.load();
    if (limit == 0)
        return false;
    if (frame.Opcode == 1)
        return frame.PayloadLen > limit;
    if (frame.Opcode != 0)
        return false;
    // FFragments was cleared when skipping began, so the check below could no longer recognise
    // later fragments of that message.
    if (FSkippingMessage)
        return true;
    const bool assemblingText = FFragments.Opcode == 1 && FFragments.IsIncomplete();
    // With a limit of 1000, 800 bytes collected and a fragment of 300, the sum of 1100 skips the
    // message.
    return assemblingText && static_cast<uint64_t>(FFragments.DecodedData.size()) + frame.PayloadLen > limit;
}

// A buffer may end anywhere inside a frame; the unfinished rest waits in FFramesBuffer for the
// next call.
void TWebSocketClient::DoRecvBuffer(const QByteArray& buffer)
{
    // The rest of a passed-over payload goes by without being kept.
    qsizetype skipped = 0;
    if (FSkipPayload > 0) {
        skipped = static_cast<qsizetype>(std::min<uint64_t>(FSkipPayload, static_cast<uint64_t>(buffer.size())));
        FSkipPayload -= static_cast<uint64_t>(skipped);
        if (skipped == buffer.size())
            return;
    }
    if (FFramesBuffer.isEmpty())
        FFramesBuffer = skipped == 0 ? buffer : buffer.mid(skipped);
    else
        FFramesBuffer.append(buffer);
    const uint64_t limit = MaxMessageSize.load();
    // Frames are stepped over by position and removed together after the loop, which avoids
    // shifting the buffer for each one.
    qsizetype pos = 0;
    qsizetype pending = 0;  // bytes the frame waiting at the front will take
    // Checked again for each frame, because a handler or a close frame may have ended the
    // connection.
    while (FFramesBuffer.size() - pos >= 2 && !EndRequested() && LastError() == 0) {
        TWebSocketFrame frame;
        const qsizetype used = frame.LoadFromBufferAt(FFramesBuffer, pos);
        // Tested before `used`, so an oversized frame is refused as soon as its length is known,
        // without waiting for its payload.
        if (frame.PayloadLen > limit) {
            Fail(SOCKET_ERROR_TOO_LARGE,
                 QStringLiteral("WebSocket frame of %1 bytes exceeds the limit of %2").arg(frame.PayloadLen).arg(limit),
                 1009);
            break;
        }
        const qsizetype header = headerSizeAt(FFramesBuffer, pos);
        const bool headerDone = FFramesBuffer.size() - pos >= header;
        // Control frames may come between the fragments of a message, so they bypass the assembly
        // state.
        const bool control = frame.Opcode == 8 || frame.Opcode == 9 || frame.Opcode == 10;
        if (headerDone && !control) {
            const bool assembling = (FFragments.Opcode != -1 && FFragments.IsIncomplete()) || FSkippingMessage;
            // A whole message while a fragmented one is unfinished: the peer
            // broke the protocol, and the stream can no longer be trusted.
            if (frame.FIN && frame.Opcode != 0 && assembling) {
                Fail(SOCKET_ERROR_PROTOCOL,
                     QStringLiteral("WebSocket protocol error: a whole message inside an unfinished fragmented one"),
                     1002);
                break;
            }
            if (frame.Opcode != 0)
                FSkippingMessage = false;  // a new message begins
            if (SkipsText(frame)) {
                // FSkippingMessage is still false at the frame where skipping starts, so the owner
                // is told once per message.
                if (!FSkippingMessage && OnSkippedText)
                    OnSkippedText(this);
                FFragments.Clear();
                FSkippingMessage = !frame.FIN;
                // For a payload of 5000 bytes with 1200 in the buffer, `here` is 1200 and
                // FSkipPayload becomes 3800, which the next calls drop on entry.
                const uint64_t here =
                    std::min<uint64_t>(frame.PayloadLen, static_cast<uint64_t>(FFramesBuffer.size() - pos - header));
                pos += header + static_cast<qsizetype>(here);
                FSkipPayload = frame.PayloadLen - here;
                continue;
            }
        }
        if (used == 0) {
            pending = static_cast<qsizetype>(frame.PayloadLen) + 14;
            break;
        }
        pos += used;

        if (control) {
            Dispatch(frame.Opcode, frame.DecodedData);
            continue;
        }
        if (!frame.FIN && frame.Opcode != 0)
            FFragments.Clear();
        const bool assembling = FFragments.Opcode != -1 && FFragments.IsIncomplete();
        if (!frame.FIN || assembling) {
            // The size limit holds for the joined message too, not just for its single frames.
            if (static_cast<uint64_t>(FFragments.DecodedData.size()) + frame.PayloadLen > limit) {
                Fail(SOCKET_ERROR_TOO_LARGE,
                     QStringLiteral("WebSocket message exceeds the limit of %1 bytes").arg(limit), 1009);
                break;
            }
        }
        if (!frame.FIN) {
            // Only the first fragment carries the message's type; continuations have opcode 0, so
            // the type is kept here for Dispatch.
            if (FFragments.Opcode == -1) {
                FFragments.Opcode = frame.Opcode;
                FFragments.SetComplete(false);
            }
            FFragments.DecodedData.append(frame.DecodedData);
        } else if (assembling) {
            FFragments.DecodedData.append(frame.DecodedData);
            FFragments.SetComplete(true);
        } else if (FFragments.Opcode != -1) {
            FFragments.Clear();
        }
        if (FFragments.Opcode != -1 && FFragments.IsIncomplete())
            continue;
        if (FFragments.Opcode != -1) {
            const int8_t op = FFragments.Opcode;
            // Taken out before Clear() so that the assembly state is already empty when the
            // handler runs.
            const QByteArray data = FFragments.DecodedData;
            FFragments.Clear();
            Dispatch(op, data);
        } else {
            Dispatch(frame.Opcode, frame.DecodedData);
        }
    }
    if (pos >= FFramesBuffer.size())
        FFramesBuffer.clear();
    else if (pos > 0)
        FFramesBuffer.remove(0, pos);
    // A large frame on its way: room for all of it at once, rather than
    // growing the buffer with every receive.
    if (pending > FFramesBuffer.capacity() && LastError() == 0)
        FFramesBuffer.reserve(pending);
}

void TWebSocketClient::Dispatch(int8_t opcode, const QByteArray& data)
{
    switch (opcode) {
    case 1:
        if (OnRecvText)
            OnRecvText(this, QString::fromUtf8(data));
        break;
    case 2:
        if (OnRecvBinary)
            OnRecvBinary(this, data);
        break;
    case 8: {
        // 1000 is reported when the peer gave no status code, that is, with fewer than 2 payload
        // bytes.
        uint16_t code = 1000;
        QString reason;
        if (data.size() >= 2) {
            code = static_cast<uint16_t>(readFrameBE(data.constData(), 2));
            reason = QString::fromUtf8(data.mid(2));
        }
        // Answer the close (echoing its status code) unless it answers ours,
        // then end the connection.
        if (!FCloseSent.exchange(true)) {
            TWebSocketFrame reply =
                TWebSocketFrame::Create(8, data.size() >= 2 ? data.left(2) : QByteArray(), QByteArray(), true, true);
            // A peer that has already gone is no failure here.
            if (Socket() && !WriteNow(reply.ToBuffer()))
                SetLastError(0);
        }
        DoClose(code, reason);
        EndConnection();
        break;
    }
    case 9:
        DoPing(data);
        break;
    case 10:
        DoPong(data);
        break;
    // Reserved opcodes end here, as does a final continuation frame with nothing to continue; they
    // are dropped without an error.
    default:
        break;
    }
}
