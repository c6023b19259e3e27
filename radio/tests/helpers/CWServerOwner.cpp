// Kavro3's part for the Brantor tests that end its owner: starts the
// Brantor of the folder given through the CW server link, says "started"
// on stdout and waits (at most two minutes) to be killed.
#include "Utils/core/Utils_Thread.h"
#include "radio/cwserver/CWServerLink.h"
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetHandOffGatedByState(false);
    if (argc < 2 || !LoadCWServer(QString::fromLocal8Bit(argv[1])).isEmpty())
        return 2;
    std::printf("started\n");
    std::fflush(stdout);
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
