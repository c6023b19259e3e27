#pragma once
// An Xvfb of a test's own: the server picks a free display (-displayfd)
// and says its number; Name() is ":<number>", empty when it did not start.
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

class TXvfbTestServer {
public:
    explicit TXvfbTestServer(const QString& screen = QStringLiteral("320x240x24"))
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        FServer.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
        if (!FServer.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.endsWith('\n') && FServer.waitForReadyRead(10000))
            number += FServer.readAllStandardOutput();
        if (number.endsWith('\n'))
            FName = ":" + number.trimmed();
    }
    ~TXvfbTestServer() { Stop(); }
    const QByteArray& Name() const { return FName; }
    // Ends the server; true when it ended.
    bool Stop()
    {
        if (FServer.state() == QProcess::NotRunning)
            return true;
        FServer.terminate();
        return FServer.waitForFinished(10000);
    }

private:
    QProcess FServer;
    QByteArray FName;
};
