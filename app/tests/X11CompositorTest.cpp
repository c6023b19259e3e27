// The compositor probe against an Xvfb of its own: no compositor at first,
// then a client that takes the compositing manager's selection.
#include "app/online/X11Compositor.h"
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <X11/Xlib.h>

TEST(X11Compositor, SelectionOwnerMeansACompositor)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(xvfb.isEmpty()) << "scripts/setup.sh installs xvfb";
    QProcess server;
    // -displayfd 1: the server picks a free display and writes its number.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    while (!number.endsWith('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    ASSERT_TRUE(number.endsWith('\n')) << "no display number";
    const QByteArray name = ":" + number.trimmed();

    Display* probe = XOpenDisplay(name.constData());
    Display* manager = XOpenDisplay(name.constData());
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(X11CompositorRuns(probe));
    EXPECT_FALSE(X11CompositorRuns(nullptr));

    const Window w = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), w, CurrentTime);
    XSync(manager, False);
    EXPECT_TRUE(X11CompositorRuns(probe));

    XCloseDisplay(manager);  // the owner goes: the selection is free again
    EXPECT_FALSE(X11CompositorRuns(probe));
    XCloseDisplay(probe);
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(10000));
}
