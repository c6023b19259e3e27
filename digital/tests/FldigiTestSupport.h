#pragma once
// What the tests with the real fldigi share.
#include <QHostAddress>
#include <QTcpServer>
#include <cstdint>

// A TCP port free on loopback for fldigi's XML-RPC server.
inline uint16_t FldigiFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
