#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <cstdint>

class QTcpSocket;

// A small synchronous XML-RPC client for the servers of programs on this
// computer (flrig, fldigi). Texts are 8-bit in the program's ANSI code page.
// Stateless: each call opens its own connection, so threads may call at once.

// Calls MethodName on 127.0.0.1:Port with the ready params element
// (or none) and returns the value as text; empty when the call failed (no
// server, no complete answer within the time-out, or a fault answer).
QByteArray XmlRpcCall(int Port, const QByteArray& MethodName, const QByteArray& ParamsXml = QByteArray(),
                      int timeoutMs = 5000);
// The complete HTTP request.
QByteArray BuildXmlRpcRequest(int Port, const QByteArray& MethodName, const QByteArray& ParamsXml);
// Reads the answer from a connected socket until the length its header
// gives, or the end tag, has arrived within the time-out; empty otherwise.
QByteArray ReadXmlRpcResponse(QTcpSocket& Socket, int timeoutMs = 5000);
// Tells when an answer read piece by piece is complete: its
// "</methodResponse>" has come, or its body has the length its header gives.
// `data` is all read so far, grown since the last call; only the new bytes
// are searched (with the few before them a tag may straddle), so a long
// answer costs its length once, not once per read.
class TXmlRpcAnswerEnd {
public:
    bool Complete(const QByteArray& data);

private:
    qsizetype FSearched = 0;   // bytes searched for the tags
    qsizetype FBodyStart = -1;  // behind the header's blank line, once found
    qsizetype FLength = -1;     // the header's Content-length, -1 for none
};
// The value of an answer: the content of its first value element (nested
// values included), entities replaced, a string element unwrapped, a
// base64 element decoded to its bytes. Empty for a fault answer or when
// there is no value. `isBinary` tells a decoded base64 value. Empty too
// when `deadline` expires while a deeply nested answer is read.
QByteArray ParseXmlRpcValue(const QByteArray& Response, bool* isBinary = nullptr,
                            QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
// The integer of an "<i4>" (or "<int>") element; 0 when missing or not a number.
int32_t XmlRpcReadInt(const QByteArray& Value);
// The number of a "<double>" element, "." as the decimal point whatever
// the locale; 0 when missing or not a number.
double XmlRpcReadDouble(const QByteArray& Value);
