#include "ExternalProgramChannel.h"
#include "IPCServerZr.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/ZrException.h"
#include <QFileInfo>
#include <QProcess>

QString ConnectToExternalProgram(const QString& programPath, const QStringList& arguments,
                                 std::unique_ptr<TIPCServerZr>& server, bool debugMode)
{
    const QString channelName = IPCChannelName(programPath);
    server.reset();
    server = std::make_unique<TIPCServerZr>(channelName);
    if (debugMode)
        return channelName;
    KillProgramByExeName(programPath, true);
    const QFileInfo info(programPath);
    qint64 pid = 0;
    if (!info.isFile() || !info.isExecutable() ||
        !QProcess::startDetached(programPath, arguments, info.absolutePath(), &pid) || pid <= 0)
        throw EZrException(QStringLiteral("Unable to run ") + programPath);
    return channelName;
}
