// Norwick: collects DX spots from telnet clusters for Kavro3. A tray icon
// where the desktop has a tray, else it runs headless; its one window is
// the Spot Collector.
#include "SpotServer.h"
#include "WebCluster.h"
#include "spotserver/collector/SpotterCollectorForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Thread.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Carries a termination signal from its handler to the event loop: [1] is written, [0] is watched.
// Both stay -1 when no pipe could be made, and then no handler is installed.
int gSignalPipe[2] = {-1, -1};

void OnTerminateSignal(int)
{
    // A signal handler may call only async-signal-safe functions; write() is one, a Qt quit is
    // not.
    const char c = 1;
    (void)!write(gSignalPipe[1], &c, 1);
}

// An exception that reaches the event loop is reported and the program
// goes on.
class TNorwickApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ReportObjectException(receiver, e);
        } catch (...) {
            ReportObjectException(receiver, std::runtime_error("Unknown exception"));
        }
        return false;
    }
};

bool HasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

QString DataFolderArgument(const QStringList& args)
{
    if (args.size() < 2 || args[1].isEmpty())
        return ProgramFolder();
    QString folder = args[1];
    // Takes off one pair of enclosing quotes, so "/data/spots" becomes /data/spots. A lone quote
    // mark would match both ends, but its size of 1 keeps it as it is.
    if (folder.size() >= 2 && folder.startsWith(QLatin1Char('"')) && folder.endsWith(QLatin1Char('"')))
        folder = folder.mid(1, folder.size() - 2);
    return folder;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plugin when constructed.
    // A QT_QPA_PLATFORM that is already set wins.
    if (!HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TNorwickApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norwick"));
    // Closing the Spot Collector must leave the collecting running; the program ends by Exit, a
    // signal or OnCloseOwner.
    QApplication::setQuitOnLastWindowClosed(false);
    SetHandOffGatedByState(false);
    const bool tray = HasDisplay() && QSystemTrayIcon::isSystemTrayAvailable();
    // Without a tray, on a desktop too, messages go to stderr and are answered at once with the
    // default button, so none waits for a click. Set before the instance check, which may already
    // have a message to give.
    if (!tray)
        SetMsgPresenter([](const QString& text, const QString& caption, uint32_t flags) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            std::fflush(stderr);
            return DefaultButtonResult(flags);
        });

    if (IsAnotherInstanceRunning(2, false)) {
        MSG(QStringLiteral("Another copy Norwick running!\r\nClose Norwick!"), QStringLiteral("Error!"));
        return 1;
    }

    // SIGTERM and SIGINT end the program the normal way, shut-down included.
    if (pipe(gSignalPipe) == 0) {
        struct sigaction sa = {};
        sa.sa_handler = OnTerminateSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    TSpotServer server(ProgramFilePath(), DataFolderArgument(QCoreApplication::arguments()));
    // Queued, so the quit runs from the event loop after the caller has returned, and a request
    // made before exec() is not lost.
    server.OnCloseOwner = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };

    // Declared after the server and so destroyed before it, which is why the server's pointer is
    // cleared at the end.
    TWebClusterCollector webCluster(server);
    server.SetWebCluster(&webCluster);
    // Without a display the window cannot be seen: a line says so.
    if (HasDisplay())
        server.OnShowSetup = [&server] { ShowSpotterCollectorForm(server); };
    else
        server.OnShowSetup = [] {
            std::fprintf(stderr, "Spot Collector: no display, the window is not shown\n");
            std::fflush(stderr);
        };

    std::unique_ptr<QSystemTrayIcon> icon;
    std::unique_ptr<QMenu> menu;
    if (tray) {
        icon = std::make_unique<QSystemTrayIcon>(app.style()->standardIcon(QStyle::SP_ComputerIcon));
        icon->setToolTip(QStringLiteral("Norwick"));
        menu = std::make_unique<QMenu>();
        QAction* setup = menu->addAction(QStringLiteral("Setup"));
        setup->setObjectName(QStringLiteral("SetupMenu"));
        menu->addSeparator();
        QAction* exitAction = menu->addAction(QStringLiteral("Exit"));
        exitAction->setObjectName(QStringLiteral("ExitMenu"));
        QObject::connect(setup, &QAction::triggered, [&server] { server.ShowSetup(); });
        QObject::connect(exitAction, &QAction::triggered, [] { QCoreApplication::quit(); });
        QObject::connect(icon.get(), &QSystemTrayIcon::activated, [&server](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick)
                server.ShowSetup();
        });
        icon->setContextMenu(menu.get());
        icon->show();
    }

    // Started only when the callbacks and the web cluster are in place.
    server.Start();
    const int result = app.exec();
    // The form holds a reference to the server and its timer reads the filters, so it goes before
    // the server stops. With no window open this deletes null, which does nothing.
    delete SpotterCollectorForm();
    server.Stop();
    server.SetWebCluster(nullptr);
    // setContextMenu does not take ownership, so the icon goes here while its menu still exists;
    // by declaration order the menu would be destroyed first.
    icon.reset();
    ReleaseInstanceMutex();
    return result;
}
