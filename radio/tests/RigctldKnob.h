#pragma once
// A second client of a rigctld: the operator at the radio, or a test
// asking the rig what it was told.
#include "Utils/tests/support/TestSupport.h"
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <cstdint>

struct TRigctldKnob {
    explicit TRigctldKnob(uint16_t port) { Socket.connectToHost(QHostAddress::LocalHost, port); }
    bool Connected() { return Socket.waitForConnected(5000); }
    // Sends one command; the first line of its answer of `lines` lines.
    QByteArray Ask(const QByteArray& command, int lines = 1)
    {
        Socket.readAll();
        Socket.write(command + "\n");
        QByteArray answer;
        ProcessEventsUntil([&] {
            Socket.waitForReadyRead(10);
            answer += Socket.readAll();
            return answer.count('\n') >= lines;
        });
        return answer.split('\n').value(0);
    }
    QTcpSocket Socket;
};
