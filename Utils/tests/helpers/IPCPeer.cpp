// The driven program's end of the channel, for the channel tests: opens the
// client end named after its own path and answers every text with
// "ECHO:" + the text. "QUIT" asks the server's program to close and ends;
// a close notice from the server prints "CLOSED" and ends with code 3.
#include "Utils/net/IPCServerZr.h"
#include "Utils/core/Utils_Thread.h"
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetHandOffGatedByState(false);
    TIPCClientZr client(IPCChannelName(QCoreApplication::applicationFilePath()));
    client.OnReadEvent = [&](TIPCCustomZr* sender, const QString& text) {
        if (text.isEmpty())
            return;
        if (text == QLatin1String("QUIT")) {
            sender->CloseRemoteApp();
            QCoreApplication::exit(0);
            return;
        }
        sender->WriteString(QStringLiteral("ECHO:") + text);
    };
    client.OnCloseOwnerApp = [](TIPCCustomZr*) {
        std::printf("CLOSED\n");
        std::fflush(stdout);
        QCoreApplication::exit(3);
    };
    if (client.RemoteHandle() == 0)
        return 2;
    // Ends by itself when the test is gone.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
