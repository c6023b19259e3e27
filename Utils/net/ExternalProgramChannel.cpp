/*
 * Starts a driven program with its IPC server ready beforehand, and later closes the channel and
 * the program together.
 */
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
    // The old server is destroyed before a new one takes the same channel name.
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

QString DrivenProgramPath(const QString& programFolder, const QString& fileName)
{
    QString program = programFolder;
    if (!program.endsWith(u'/'))
        program += u'/';
    program += fileName;
    // canonicalFilePath is empty for a missing file, so the joined path is returned instead.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return canonical.isEmpty() ? program : canonical;
}

void DisconnectExternalProgram(std::unique_ptr<TIPCServerZr>& server, const QString& programPath)
{
    if (!server)
        return;
    // Read before the close request, so the later test reflects the state at entry.
    const bool announced = server->RemoteHandle() != 0;
    server->CloseRemoteApp();
    // Moving leaves the caller's pointer null before the server's destructor runs, so code reached
    // from there finds no half-destroyed object.
    std::unique_ptr<TIPCServerZr> channel = std::move(server);
    channel.reset();
    if (!announced && !programPath.isEmpty()) {
        try {
            CloseProgramByExeName(programPath);
        } catch (const std::exception&) {
            // One that cannot be signalled is left; the stop goes on.
        }
    }
}
