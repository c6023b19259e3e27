/*
 * Translates Qt's socket errors into the program's own error numbers, turns those numbers into
 * short English texts, and looks up in the kernel's TCP table whether a local port has a listener.
 * The two error functions chain: SocketErrorCode yields a number that can be stored and compared,
 * and SocketErrorDesc gives its wording later. None of the functions keeps state between calls.
 */
#include "Utils_Socket.h"
#include <QAbstractSocket>
#include <QFile>
#include <QList>

int SocketErrorCode(int qtSocketError)
{
    switch (static_cast<QAbstractSocket::SocketError>(qtSocketError)) {
    case QAbstractSocket::ConnectionRefusedError:
        return SOCKET_ERROR_CONNREFUSED;
    // Qt reports a peer's orderly close as an error too, so a normal close and a reset share one
    // number.
    case QAbstractSocket::RemoteHostClosedError:
        return SOCKET_ERROR_CONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return SOCKET_ERROR_HOSTNOTFOUND;
    case QAbstractSocket::SocketAccessError:
        return SOCKET_ERROR_ACCESS;
    case QAbstractSocket::SocketTimeoutError:
        return SOCKET_ERROR_TIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return SOCKET_ERROR_MSGSIZE;
    case QAbstractSocket::NetworkError:
        return SOCKET_ERROR_NETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return SOCKET_ERROR_ADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return SOCKET_ERROR_ADDRNOTAVAIL;
    case QAbstractSocket::OperationError:
        return SOCKET_ERROR_NOTCONN;
    default:
        return SOCKET_ERROR_OTHER;
    }
}

QString SocketErrorDesc(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("OK");
    case SOCKET_ERROR_ACCESS:
        return QStringLiteral("Permission denied");
    case SOCKET_ERROR_MSGSIZE:
        return QStringLiteral("Message too long");
    case SOCKET_ERROR_ADDRINUSE:
        return QStringLiteral("Address already in use");
    case SOCKET_ERROR_ADDRNOTAVAIL:
        return QStringLiteral("Cannot assign requested address");
    case SOCKET_ERROR_NETUNREACH:
        return QStringLiteral("Network is unreachable");
    case SOCKET_ERROR_CONNABORTED:
        return QStringLiteral("Software caused connection abort");
    case SOCKET_ERROR_CONNRESET:
        return QStringLiteral("Connection reset by peer");
    case SOCKET_ERROR_NOTCONN:
        return QStringLiteral("Socket is not connected");
    case SOCKET_ERROR_TIMEDOUT:
        return QStringLiteral("Connection timed out");
    case SOCKET_ERROR_CONNREFUSED:
        return QStringLiteral("Connection refused");
    case SOCKET_ERROR_HOSTUNREACH:
        return QStringLiteral("No route to host");
    case SOCKET_ERROR_HOSTNOTFOUND:
        return QStringLiteral("Host not found");
    case SOCKET_ERROR_COMMANDS_DROPPED:
        return QStringLiteral("Send queue full: commands dropped");
    case SOCKET_ERROR_BAD_ADDRESS:
        return QStringLiteral("Invalid address or port");
    case SOCKET_ERROR_HANDSHAKE:
        return QStringLiteral("WebSocket handshake failed");
    case SOCKET_ERROR_TOO_LARGE:
        return QStringLiteral("WebSocket frame too large");
    case SOCKET_ERROR_PROTOCOL:
        return QStringLiteral("WebSocket protocol error");
    // SOCKET_ERROR_OTHER has no text of its own and lands here, giving "Socket error 10000".
    default:
        return QStringLiteral("Socket error %1").arg(code);
    }
}

bool LoopbackPortListening(uint16_t port)
{
    // "sl local_address rem_address st ...": addresses as hex "0100007F:PORT"
    // (bytes of the address in the kernel's order), state 0A for LISTEN.
    QFile table(QStringLiteral("/proc/net/tcp"));
    // Where the table cannot be opened, as on a system without /proc, the answer is false, so
    // false does not prove that the port is free.
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table pads ports to four upper-case hex digits: 80 becomes ":0050" and 7362 becomes
    // ":1CC2".
    const QByteArray hexPort = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QByteArray loopback = "0100007F" + hexPort, any = "00000000" + hexPort;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // simplified() collapses the padding so that the fields fall at fixed places: f[1] is the
        // local address, f[3] the state. The empty piece behind the last newline has too few
        // fields and is passed over.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && (f[1] == loopback || f[1] == any) && f[3] == "0A")
            return true;
    }
    return false;
}
