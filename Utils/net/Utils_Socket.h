#pragma once
#include <QString>
#include <cstdint>

// Error numbers of the socket layer. Socket failures keep the platform's
// socket error numbers, which owners compare and show; failures of the
// layer itself have negative numbers.
constexpr int SOCKET_ERROR_ACCESS = 10013;          // permission denied
constexpr int SOCKET_ERROR_MSGSIZE = 10040;         // datagram too large
constexpr int SOCKET_ERROR_ADDRINUSE = 10048;       // address already in use
constexpr int SOCKET_ERROR_ADDRNOTAVAIL = 10049;    // address not available
constexpr int SOCKET_ERROR_NETUNREACH = 10051;      // network unreachable
constexpr int SOCKET_ERROR_CONNABORTED = 10053;     // connection aborted
constexpr int SOCKET_ERROR_CONNRESET = 10054;       // connection reset or closed by the peer
constexpr int SOCKET_ERROR_NOTCONN = 10057;         // not connected
constexpr int SOCKET_ERROR_TIMEDOUT = 10060;        // time-out; a receive that found nothing
constexpr int SOCKET_ERROR_CONNREFUSED = 10061;     // connection refused
constexpr int SOCKET_ERROR_HOSTUNREACH = 10065;     // host unreachable
constexpr int SOCKET_ERROR_HOSTNOTFOUND = 11001;    // host not found
constexpr int SOCKET_ERROR_OTHER = 10000;           // any other failure of the socket

constexpr int SOCKET_ERROR_COMMANDS_DROPPED = -1;   // the send queue was full
constexpr int SOCKET_ERROR_BAD_ADDRESS = -2;        // port or address not usable
constexpr int SOCKET_ERROR_HANDSHAKE = -3;          // the WebSocket server refused the upgrade
constexpr int SOCKET_ERROR_TOO_LARGE = -4;          // frame or message beyond the size limit
constexpr int SOCKET_ERROR_PROTOCOL = -5;           // the peer broke the protocol

// The number for one of Qt's socket errors (QAbstractSocket::SocketError).
int SocketErrorCode(int qtSocketError);
// A short English description of an error number ("Connection refused").
QString SocketErrorDesc(int code);

// True when a TCP socket of this network namespace listens on
// 127.0.0.1:port (or on any IPv4 address), read from /proc/net/tcp: no
// connection is made, which a server starting up might take for a client.
bool LoopbackPortListening(uint16_t port);
