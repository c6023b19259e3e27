// The compositor probe against an Xvfb of its own: no compositor at first,
// then a client that takes the compositing manager's selection.
#include "app/online/X11Compositor.h"
#include "XvfbTestServer.h"
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <X11/Xlib.h>

TEST(X11Compositor, SelectionOwnerMeansACompositor)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "scripts/setup.sh installs xvfb";
    TXvfbTestServer server;
    ASSERT_FALSE(server.Name().isEmpty()) << "no display number";
    const QByteArray name = server.Name();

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
    EXPECT_TRUE(server.Stop());
}
