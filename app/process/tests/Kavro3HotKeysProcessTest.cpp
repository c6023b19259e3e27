// Kavro3 on an X server of the test's own with "Use hot keys" set: while it
// runs, each of its program-wide keys is grabbed on the root window (the
// server refuses the same grab to another client); once it ended, the keys
// are free again.
#include "Kavro3ProcessSupport.h"
#include "app/tests/XvfbTestServer.h"
#include "app/window/GlobalHotKeys.h"
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <X11/Xlib.h>

namespace {

int gGrabErrors = 0;
int countGrabError(Display*, XErrorEvent* e)
{
    if (e->error_code == BadAccess)
        ++gGrabErrors;
    return 0;
}

// The hot-key ids of a view: Esc, the numeric-pad keys, Print, Scroll
// Lock, Pause, F1..F12 plain, with Ctrl and with Alt.
QStringList programHotKeys()
{
    return QStringLiteral("27 106 107 109 44 145 19 112 113 114 115 116 117 118 119 120 121 122 123 "
                          "cVK_F1 cVK_F2 cVK_F3 cVK_F4 cVK_F5 cVK_F6 cVK_F7 cVK_F8 cVK_F9 cVK_F10 cVK_F11 cVK_F12 "
                          "aVK_F1 aVK_F2 aVK_F3 aVK_F4 aVK_F5 aVK_F6 aVK_F7 aVK_F8 aVK_F9 aVK_F10 aVK_F11 aVK_F12")
        .split(u' ');
}

// The ids whose key another client of the display cannot grab (held by
// someone else); each grab that succeeds is let go again.
QStringList heldElsewhere(Display* display)
{
    QStringList held;
    const Window root = DefaultRootWindow(display);
    XErrorHandler previous = XSetErrorHandler(countGrabError);
    for (const QString& id : programHotKeys()) {
        unsigned long sym = 0;
        unsigned modifiers = 0;
        if (!X11KeyOfHotKeyId(id, sym, modifiers))
            continue;
        const int code = XKeysymToKeycode(display, KeySym(sym));
        if (code == 0)
            continue;
        gGrabErrors = 0;
        XGrabKey(display, code, modifiers, root, True, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        if (gGrabErrors > 0)
            held << id;
        else
            XUngrabKey(display, code, modifiers, root);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    return held;
}

TEST(Kavro3HotKeys, TheProgramWideKeysAreHeldWhileItRunsAndFreeAfterwards)
{
    TXvfbTestServer x;
    ASSERT_FALSE(x.Name().isEmpty()) << "scripts/setup.sh installs xvfb";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    const QString runtime = privateRuntimeFolder(dir.path());
    ASSERT_FALSE(runtime.isEmpty());
    auto stop = [](QProcess& kavro) {
        ::kill(pid_t(kavro.processId()), SIGTERM);
        if (!kavro.waitForFinished(60000)) {
            kavro.kill();
            kavro.waitForFinished(10000);
            return -1;
        }
        return kavro.exitCode();
    };
    ASSERT_TRUE(makeDataFolderWithLog(d, runtime));
    {
        TZrIniFile ini(d + QStringLiteral("/INI/kavro.ini"));
        ini.WriteBool(QStringLiteral("HotKeys"), QStringLiteral("UseHotKeys"), true);
        ASSERT_TRUE(ini.SaveAnyWay());
    }
    Display* display = XOpenDisplay(x.Name().constData());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(heldElsewhere(display).isEmpty());
    QFile::remove(d + QStringLiteral("/Debug/DebugLog.log"));
    QProcess kavro;
    startKavro3(kavro, x.Name(), runtime, {QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
    ASSERT_TRUE(kavro.waitForStarted(10000));
    const bool running = waitFor(kavro, [&] { return debugLogHas(d, "Step State2"); }, 60000);
    EXPECT_TRUE(running);
    if (running)
        EXPECT_EQ(heldElsewhere(display), programHotKeys());
    EXPECT_EQ(stop(kavro), 0);
    EXPECT_TRUE(heldElsewhere(display).isEmpty());
    XCloseDisplay(display);
}

}  // namespace
