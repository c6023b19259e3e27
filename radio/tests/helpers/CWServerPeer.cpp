// Brantor's end of the link, for the link tests: the channel named after
// its own program path (or, with "--as PATH", after another program's, as
// an impostor would), the text map and the descriptor listener. Answers:
// "MAP?" -> "MAP:" + the map's text (or "MAP-FAILED"); "MAPW:" + t writes
// t -> "MAPW:OK"/"MAPW:FAILED"; "HOLD:" + ms takes the map's mutex for that
// long -> "HELD" once taken; "WRITEFD#n#text" writes text to descriptor n
// when it was handed over -> "WROTE#n", else "REFUSED#n"; any other text
// -> "GOT:" + text. A close notice ends it with code 3.
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/DescriptorPass.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/net/SharedTextMap.h"
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetHandOffGatedByState(false);
    QString program = QCoreApplication::applicationFilePath();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--as"))
        program = args[2];
    const QString channel = IPCChannelName(program);
    TSharedTextMap map(channel);
    TDescriptorReceiver receiver(channel);
    auto mutex = CreateGlobalMutex(TSharedTextMap::MutexName(channel), false);
    TIPCClientZr client(channel);
    client.OnReadEvent = [&](TIPCCustomZr* sender, const QString& text) {
        if (text.isEmpty())
            return;
        if (text == QLatin1String("MAP?")) {
            QString t;
            sender->WriteString(map.Read(t, 1000) ? QStringLiteral("MAP:") + t : QStringLiteral("MAP-FAILED"));
        } else if (text.startsWith(QLatin1String("MAPW:"))) {
            sender->WriteString(map.Write(text.mid(5), 1000) ? QStringLiteral("MAPW:OK") : QStringLiteral("MAPW:FAILED"));
        } else if (text.startsWith(QLatin1String("HOLD:"))) {
            if (mutex->Acquire(1000)) {
                sender->WriteString(QStringLiteral("HELD"));
                QTimer::singleShot(text.mid(5).toInt(), [&] { mutex->Release(); });
            }
        } else if (text.startsWith(QLatin1String("WRITEFD#"))) {
            const QStringList f = text.split(u'#');
            const int fd = f.value(1).toInt();
            const QByteArray bytes = f.value(2).toLatin1();
            const bool ok = receiver.Owns(fd) && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
            sender->WriteString((ok ? QStringLiteral("WROTE#") : QStringLiteral("REFUSED#")) + f.value(1));
        } else {
            sender->WriteString(QStringLiteral("GOT:") + text);
        }
    };
    client.OnCloseOwnerApp = [](TIPCCustomZr*) { QCoreApplication::exit(3); };
    if (!receiver.IsListening() || !map.IsOpen())
        return 2;
    // Ends by itself when the test is gone.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
