#pragma once
// A scripted telnet cluster for tests: a QTcpServer on 127.0.0.1 (port chosen
// by the system) that greets with a prompt, answers received lines from a
// table, sends what the test gives it (in separate packets when asked), can
// refuse, drop and flood, and records everything it receives. It runs on
// the thread that made it; tests drive it with ProcessEventsUntil.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class TScriptedCluster : public QObject {
public:
    TScriptedCluster()
    {
        FServer.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    }

    // A port on 127.0.0.1 where nothing listens: connecting there is refused.
    static quint16 RefusingPort()
    {
        QTcpServer s;
        s.listen(QHostAddress(QHostAddress::LocalHost), 0);
        const quint16 port = s.serverPort();
        s.close();
        return port;
    }

    quint16 Port() const { return FServer.serverPort(); }
    bool Listening() const { return FServer.isListening(); }

    // Sent to each new connection.
    QByteArray Greeting = "login: ";
    // Received line (without CR LF) -> bytes sent back, each time it comes.
    QList<QPair<QByteArray, QByteArray>> Answers;

    // Everything received on all connections, and the lines of it.
    QByteArray Received() const { return FReceived; }
    QList<QByteArray> ReceivedLines() const { return FLines; }
    int Connections() const { return FConnections; }
    bool HasClient() const { return FClient && FClient->state() == QAbstractSocket::ConnectedState; }

    // Writes to the current client at once (one packet when small).
    void Send(const QByteArray& bytes)
    {
        if (FClient) {
            FClient->write(bytes);
            FClient->flush();
        }
    }
    // Closes the current client's connection.
    void Drop()
    {
        if (FClient)
            FClient->abort();
    }
    // Sends `total` bytes made by `fill` in pieces, each piece only once the
    // one before has left, so the fixture's memory stays small; `done` runs
    // when all of it went out.
    void Flood(qint64 total, std::function<QByteArray(qint64 offset, qint64 size)> fill, std::function<void()> done = {})
    {
        FFloodLeft = total;
        FFloodSent = 0;
        FFill = std::move(fill);
        FFloodDone = std::move(done);
        FloodStep();
    }
    bool Flooding() const { return FFloodLeft > 0; }

private:
    void Accept()
    {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            ++FConnections;
            if (FClient)
                FClient->deleteLater();
            FClient = s;
            FPending.clear();
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
                if (s == FClient && FFloodLeft > 0 && s->bytesToWrite() < 64 * 1024)
                    FloodStep();
            });
            if (!Greeting.isEmpty())
                Send(Greeting);
        }
    }
    void Read(QTcpSocket* s)
    {
        const QByteArray bytes = s->readAll();
        FReceived += bytes;
        FPending += bytes;
        qsizetype lf;
        while ((lf = FPending.indexOf('\n')) >= 0) {
            QByteArray line = FPending.left(lf);
            FPending.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            FLines << line;
            for (const auto& a : Answers)
                if (a.first == line && s == FClient)
                    Send(a.second);
        }
    }
    void FloodStep()
    {
        if (!FClient || FFloodLeft <= 0)
            return;
        const qint64 size = std::min<qint64>(FFloodLeft, 256 * 1024);
        FClient->write(FFill(FFloodSent, size));
        FFloodSent += size;
        FFloodLeft -= size;
        if (FFloodLeft == 0 && FFloodDone)
            FFloodDone();
    }

    QTcpServer FServer;
    QPointer<QTcpSocket> FClient;
    QByteArray FReceived;
    QByteArray FPending;
    QList<QByteArray> FLines;
    int FConnections = 0;
    qint64 FFloodLeft = 0;
    qint64 FFloodSent = 0;
    std::function<QByteArray(qint64, qint64)> FFill;
    std::function<void()> FFloodDone;
};
