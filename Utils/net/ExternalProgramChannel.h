#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class TIPCServerZr;

// The main program's link to a program it drives (Norwick, Brantor): the
// channel server is made first, named after the program's full path; then
// a stale process of that same program file is ended and waited for (only
// that path: a copy in another folder is left alone) and the program is
// started with `arguments`, each one argument, never through a shell.
// `server` holds the channel even when the start fails, so texts queued on
// it wait unread. With debugMode only the channel is made (the program is
// started by hand). Gives the channel name; a program that cannot be
// ended or started raises EZrException ("Unable to run " + the path).
QString ConnectToExternalProgram(const QString& programPath, const QStringList& arguments,
                                 std::unique_ptr<TIPCServerZr>& server, bool debugMode = false);

// The program file `fileName` of programFolder, links resolved when it
// exists: the path the system reports for the running program, which the
// channel name and the stale-copy match use.
QString DrivenProgramPath(const QString& programFolder, const QString& fileName);

// Asks the driven program to close and frees the channel (the reference is
// cleared first). A program that has not announced itself on the channel
// cannot get the close notice, and would run on alone: it is asked to end
// by its full path instead (SIGTERM, then SIGKILL after 5000 ms).
void DisconnectExternalProgram(std::unique_ptr<TIPCServerZr>& server, const QString& programPath);
