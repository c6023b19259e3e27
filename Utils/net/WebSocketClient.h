#pragma once
#include "TCPClient.h"
#include <QByteArray>
#include <QString>
#include <cstdint>

// One WebSocket frame (RFC 6455), or an assembled message.
struct TWebSocketFrame {
    bool FIsComplete = false;
    bool FIN = true;
    bool RSV1 = false;
    bool RSV2 = false;
    bool RSV3 = false;
    int8_t Opcode = -1;  // 0 continuation, 1 text, 2 binary, 8 close, 9 ping, 10 pong; -1 none
    bool Mask = false;
    uint64_t PayloadLen = 0;
    uint32_t MaskingKey = 0;
    QByteArray PayloadData;  // as on the wire, unmasked when parsed
    QByteArray DecodedData;  // what the user gets

    // A complete frame with that opcode and payload (length from APayload).
    static TWebSocketFrame Create(int8_t ACode, const QByteArray& APayload, const QByteArray& ADecoded,
                                  bool AMask, bool AFIN);
    // Parses one frame from the front of ABuffer and removes it there;
    // an incomplete frame leaves the buffer as it is.
    static TWebSocketFrame CreateFromBuffer(QByteArray& ABuffer);
    bool LoadFromBuffer(QByteArray& ABuffer);
    // Parses one frame at `pos` without changing the buffer: the bytes the
    // frame takes, or 0 while it is incomplete (the header fields, the
    // length among them, are filled as far as they have arrived).
    qsizetype LoadFromBufferAt(const QByteArray& buffer, qsizetype pos);

    void Clear();
    void Assign(const TWebSocketFrame& A) { *this = A; }
    bool IsValid() const;
    bool IsValidOpcode() const { return Opcode >= 0 && Opcode <= 15; }
    bool IsIncomplete() const { return !FIsComplete; }
    bool IsDeflated() const { return RSV1; }
    void SetAsDeflated() { RSV1 = true; }
    void SetComplete(bool A)
    {
        FIsComplete = A;
        FIN = A;
    }
    // The frame on the wire; empty for an invalid frame. A masked frame with
    // a zero key gets a fresh random key first.
    QByteArray ToBuffer();
};

// XORs `data` in place with the 4-byte key, key bytes in big-endian order.
void WebSocketMask(QByteArray& data, uint32_t key);
// The Sec-WebSocket-Accept answer to a Sec-WebSocket-Key.
QByteArray WebSocketAcceptKey(const QByteArray& key);

// A WebSocket client (version 13) on the TCP client thread: the opening
// handshake in the after-connect hook, frames parsed from the received
// stream, fragmented messages assembled, pings answered and a close frame
// answered before the connection ends. Events run on the client thread.
class TWebSocketClient : public TTCPClient {
public:
    using TRecvBinaryEvent = std::function<void(TWebSocketClient* sender, const QByteArray& ABin)>;
    using TRecvTextEvent = std::function<void(TWebSocketClient* sender, const QString& AText)>;

    TWebSocketClient(const QString& ip, const QString& port) : TTCPClient(ip, port) {}
    ~TWebSocketClient() override { StopThread(); }

    // Queues one final, masked frame; true when it was queued on a live
    // connection (it leaves later, on the client thread).
    bool Send(const QByteArray& AData, int8_t ACode, uint32_t Timeout = 0);
    bool SendText(const QString& S, uint32_t Timeout = 0) { return Send(S.toUtf8(), 1, Timeout); }
    bool SendPing() { return DoSendPing(QByteArray(), 9); }
    bool SendClose(uint16_t ACode, const QString& AReason = QString());

    TRecvBinaryEvent OnRecvBinary;  // one call per complete binary message
    TRecvTextEvent OnRecvText;      // one call per complete text message

    // Largest frame payload and assembled message taken in; a longer one
    // ends the connection (close code 1009) instead of filling the memory.
    std::atomic<uint64_t> MaxMessageSize{64ull * 1024 * 1024};
    // Largest text message delivered; 0: only MaxMessageSize applies. A
    // longer one is passed over as its bytes arrive, without being kept,
    // and reported through OnSkippedText; the connection goes on.
    std::atomic<uint64_t> MaxTextMessageSize{0};
    std::function<void(TWebSocketClient* sender)> OnSkippedText;
    std::atomic<uint32_t> HandshakeTimeout{10000};  // ms

protected:
    void DoAfterConnect() override;
    void DoRecvBuffer(const QByteArray& buffer) override;
    virtual bool DoSendPing(const QByteArray& AData, int8_t ACode) { return Send(AData, ACode, 0); }
    virtual bool DoSendPong(const QByteArray& AData, int8_t ACode) { return Send(AData, ACode, 0); }
    virtual void DoPing(const QByteArray& AData) { DoSendPong(AData, 10); }
    virtual void DoPong(const QByteArray& AData) { (void)AData; }
    virtual void DoClose(uint16_t ACode, const QString& AReason)
    {
        (void)ACode;
        (void)AReason;
    }

private:
    void Dispatch(int8_t opcode, const QByteArray& data);
    void Fail(int code, const QString& text, uint16_t closeCode);

    // True when this data frame (its header parsed) is a text frame, or a
    // continuation of one, beyond MaxTextMessageSize.
    bool SkipsText(const TWebSocketFrame& frame) const;

    TWebSocketFrame FFragments;
    QByteArray FFramesBuffer;  // received bytes not yet parsed into whole frames
    uint64_t FSkipPayload = 0;       // bytes of a passed-over frame still to come
    bool FSkippingMessage = false;   // the passed-over text message has more fragments
    std::atomic<bool> FCloseSent{false};
};
