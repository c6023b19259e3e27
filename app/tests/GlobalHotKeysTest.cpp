// The program-wide hot keys against an Xvfb of its own: while another
// client's window has the keyboard, the grabbed keys (as xdotool types them
// through the server's input) reach the grabbing connection on the root
// window with their ids; once released they go to the focused window again.
#include "app/window/GlobalHotKeys.h"
#include "XvfbTestServer.h"
#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <functional>

namespace {

// Opens two connections to one private X server: Ours grabs the keys, Other owns the focused
// window. Keys are typed by a third client, so each press has to pass through the server, which
// decides who receives it.
class X11HotKeysFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "scripts/setup.sh installs xvfb";
        FXdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(FXdotool.isEmpty()) << "scripts/setup.sh installs xdotool";
        // The server is a member and was started before SetUp; an empty name means there is no
        // display to connect to.
        ASSERT_FALSE(FServer.Name().isEmpty()) << "Xvfb did not start";
        FName = FServer.Name();
        Ours = XOpenDisplay(FName.constData());
        Other = XOpenDisplay(FName.constData());
        ASSERT_NE(Ours, nullptr);
        ASSERT_NE(Other, nullptr);
        // The other program's window, which has the keyboard.
        OtherWindow = XCreateSimpleWindow(Other, DefaultRootWindow(Other), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(Other, OtherWindow, KeyPressMask);
        XMapWindow(Other, OtherWindow);
        // XSetInputFocus is an error on a window that is not viewable, so the mapping is completed
        // first. The second XSync makes sure the focus is set before another client types.
        XSync(Other, False);
        XSetInputFocus(Other, OtherWindow, RevertToParent, CurrentTime);
        XSync(Other, False);
    }
    // Also runs when an ASSERT ended SetUp early, hence the null checks. The order matters: the
    // grabs are released while their connection is open, and both connections are closed before
    // the server stops, since Xlib ends the program when it loses a server in use.
    void TearDown() override
    {
        Keys.Release();
        if (Other)
            XCloseDisplay(Other);
        if (Ours)
            XCloseDisplay(Ours);
        FServer.Stop();
    }
    // Returns after xdotool has exited, so successive calls keep their order. It returns void
    // because ASSERT needs that; a failure here is recorded but does not stop the calling test.
    void Type(const char* keys)
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces the inherited DISPLAY, so the keys go to the test server and not to the desktop
        // the tests run from.
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(FName));
        xdotool.setProcessEnvironment(env);
        xdotool.start(FXdotool, {QStringLiteral("key"), QString::fromLatin1(keys)});
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }
    // Every event of a connection for waitMs milliseconds.
    static void Drain(Display* display, int waitMs, const std::function<void(XEvent&)>& take)
    {
        // Flushes our requests and waits for the server to handle them; False keeps the events
        // already queued.
        XSync(display, False);
        QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            // XNextEvent blocks on an empty queue, so XPending is asked first. The loop always
            // uses the full waitMs, which is what lets a caller conclude that no key came.
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                take(e);
            }
            QThread::msleep(10);
        }
    }
    // The ids of the key presses our connection got on the root window.
    QStringList OurPresses(int waitMs)
    {
        QStringList ids;
        Drain(Ours, waitMs, [&](XEvent& e) {
            // Grabbed keys are reported on the root window; presses on other windows are left out.
            if (e.type == KeyPress && e.xkey.window == DefaultRootWindow(Ours))
                ids << Keys.IdOfKeyPress(e.xkey.keycode, e.xkey.state);
        });
        return ids;
    }
    // The key symbols the focused window got (Ctrl, Alt and the like aside).
    QList<KeySym> OtherPresses(int waitMs)
    {
        QList<KeySym> syms;
        Drain(Other, waitMs, [&](XEvent& e) {
            // Index 0 takes the symbol without Shift. Modifiers are dropped because "ctrl+F3" also
            // presses Ctrl, which is not grabbed and may reach the focused window.
            if (e.type == KeyPress)
                if (const KeySym sym = XLookupKeysym(&e.xkey, 0); !IsModifierKey(sym))
                    syms << sym;
        });
        return syms;
    }

    TXvfbTestServer FServer;
    QString FXdotool;
    QByteArray FName;
    Display* Ours = nullptr;
    Display* Other = nullptr;
    Window OtherWindow = 0;
    TX11HotKeys Keys;
};

// Checks the translation from id to key symbol and modifiers without a server. Plain numbers carry
// no modifier, the cVK_F prefix means Control and aVK_F means Mod1, the usual Alt.
TEST(X11HotKeyIds, EachIdNamesItsKey)
{
    struct TCase {
        const char* Id;
        unsigned long Sym;
        unsigned Modifiers;
    };
    for (const TCase& c : {TCase{"27", XK_Escape, 0}, TCase{"112", XK_F1, 0}, TCase{"123", XK_F12, 0},
                           TCase{"cVK_F1", XK_F1, ControlMask}, TCase{"aVK_F12", XK_F12, Mod1Mask},
                           TCase{"106", XK_KP_Multiply, 0}, TCase{"107", XK_KP_Add, 0}, TCase{"109", XK_KP_Subtract, 0},
                           TCase{"44", XK_Print, 0}, TCase{"145", XK_Scroll_Lock, 0}, TCase{"19", XK_Pause, 0}}) {
        unsigned long sym = 0;
        // Starts at a value no row expects, so a modifier of 0 has to be set by the call.
        unsigned modifiers = 99;
        ASSERT_TRUE(X11KeyOfHotKeyId(QLatin1String(c.Id), sym, modifiers)) << c.Id;
        EXPECT_EQ(sym, c.Sym) << c.Id;
        EXPECT_EQ(modifiers, c.Modifiers) << c.Id;
    }
    unsigned long sym = 0;
    unsigned modifiers = 0;
    // Refused are the empty id, function keys outside 1 to 12, a number with trailing text, and a
    // number that names no hot key.
    for (const char* id : {"", "cVK_F13", "aVK_F0", "113x", "65"})
        EXPECT_FALSE(X11KeyOfHotKeyId(QLatin1String(id), sym, modifiers)) << id;
}

TEST_F(X11HotKeysFixture, GrabbedKeysReachUsWhileAnotherWindowHasTheKeyboardAndGoBackWhenReleased)
{
    QStringList ids = {"27", "106", "107", "109", "44", "145", "19"};
    // 112 to 123 are F1 to F12, so F5 is 116 and F2 is 113 in the checks below.
    for (int code = 112; code <= 123; ++code)
        ids << QString::number(code);
    for (const char* prefix : {"cVK_F", "aVK_F"})
        for (int n = 1; n <= 12; ++n)
            ids << QString::fromLatin1(prefix) + QString::number(n);
    // Grab returns how many ids it took: 7 single keys, 12 function keys and 24 with a modifier,
    // 43 in all.
    EXPECT_EQ(Keys.Grab(Ours, ids), ids.size());
    EXPECT_TRUE(Keys.Active());
    Type("F5");
    Type("ctrl+F3");
    Type("alt+F12");
    Type("Escape");
    Type("KP_Add");
    Type("a");  // not ours
    EXPECT_EQ(OurPresses(500), QStringList({"116", "cVK_F3", "aVK_F12", "27", "107"}));
    // Events wait in each connection's queue, so the second window can be read after the first.
    // Finding just the "a" proves the five hot keys did not reach it as well.
    EXPECT_EQ(OtherPresses(300), QList<KeySym>({XK_a}));
    // With Num Lock on a hot key is still ours.
    Type("Num_Lock");
    // Num Lock adds a modifier bit to the key's state, and a grab matches modifiers exactly, so
    // this fails unless the grab allows for that bit.
    Type("F2");
    EXPECT_EQ(OurPresses(500), QStringList({"113"}));
    // The lock state lives in the server and would stay on for the presses that follow. The drain
    // after it discards what the focused window has queued, so the last check sees F5 alone.
    Type("Num_Lock");
    OtherPresses(200);

    Keys.Release();
    EXPECT_FALSE(Keys.Active());
    Type("F5");
    EXPECT_TRUE(OurPresses(300).isEmpty());
    EXPECT_EQ(OtherPresses(300), QList<KeySym>({XK_F5}));
}

// Feeds hand-made xcb events to the event dispatcher, so the filter's decisions are tested without
// keys being typed. A true result means the event was consumed, false that it goes on to the
// program.
TEST_F(X11HotKeysFixture, TheApplicationFilterHandsAGrabbedKeyToItsReceiverAndKeepsTheRest)
{
    QStringList dispatched;
    InstallX11HotKeyFilter([&](const QString& id) { dispatched << id; });
    // This is the application-wide object, not the fixture's Keys, so TearDown does not release
    // it; the test does so itself while Ours is still open.
    ASSERT_EQ(ApplicationX11HotKeys().Grab(Ours, {"116", "cVK_F1"}), 2);
    auto filter = [&](uint8_t type, KeySym sym, unsigned state, Window window) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        // Events carry key codes, which depend on the server's keyboard map, so the code is looked
        // up on the same connection that made the grab.
        event.detail = XKeysymToKeycode(Ours, sym);
        event.state = uint16_t(state);
        event.event = xcb_window_t(window);
        qintptr result = 0;
        return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
    };
    const Window root = DefaultRootWindow(Ours);
    EXPECT_TRUE(filter(XCB_KEY_PRESS, XK_F5, 0, root));
    // The release is swallowed too but not dispatched, which is why "116" appears once in the list
    // below.
    EXPECT_TRUE(filter(XCB_KEY_RELEASE, XK_F5, 0, root));
    // Mod2Mask, usually Num Lock, is ignored when the id is worked out, so this still yields
    // cVK_F1.
    EXPECT_TRUE(filter(XCB_KEY_PRESS, XK_F1, ControlMask | Mod2Mask, root));
    EXPECT_FALSE(filter(XCB_KEY_PRESS, XK_F1, 0, root));          // plain F1 was not grabbed
    EXPECT_FALSE(filter(XCB_KEY_PRESS, XK_F5, 0, OtherWindow));   // a key of a window: its own
    EXPECT_EQ(dispatched, QStringList({"116", "cVK_F1"}));
    ApplicationX11HotKeys().Release();
    EXPECT_FALSE(filter(XCB_KEY_PRESS, XK_F5, 0, root));
    // The installed receiver refers to the local list, so it has to be removed before the test
    // returns.
    InstallX11HotKeyFilter(nullptr);
}

// Runs a separate Qt program on the test server and reads from its output which keys it took as
// hot keys and which reached its window as ordinary keys.
TEST_F(X11HotKeysFixture, AQtProgramGetsItsHotKeysThroughTheNativeEventFilter)
{
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(FName));
    // The peer needs the real X11 platform plugin, whatever platform the tests themselves were
    // started with.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(KAVRO_HOTKEYS_PEER), {});
    ASSERT_TRUE(peer.waitForStarted(10000));
    QByteArray out;
    // Gathers output until the text appears or ten seconds pass. The whole buffer is searched each
    // time, because a line may arrive in pieces.
    auto readUntil = [&](const QByteArray& text) {
        QDeadlineTimer deadline(10000);
        while (!out.contains(text) && !deadline.hasExpired())
            if (peer.waitForReadyRead(100))
                out += peer.readAllStandardOutput();
        return out.contains(text);
    };
    // Typing must wait for this line, or the first keys could be sent before the peer is ready for
    // them.
    ASSERT_TRUE(readUntil("READY 38\n")) << out.toStdString() << peer.readAllStandardError().toStdString();
    // The other program's window has the keyboard.
    XSetInputFocus(Other, OtherWindow, RevertToParent, CurrentTime);
    XSync(Other, False);
    Type("F1");
    Type("ctrl+F7");
    Type("alt+F9");
    Type("KP_Add");
    // Waits for the last two ids; the next check then compares all four in the order typed.
    EXPECT_TRUE(readUntil("aVK_F9\n107\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("112\ncVK_F7\naVK_F9\n107\n")) << out.toStdString();
    EXPECT_TRUE(OtherPresses(200).isEmpty());
    // Its own window has the keyboard: the keys reach that window as keys
    // (Esc closes a box there), not as hot keys.
    QProcess focus;
    focus.setProcessEnvironment(env);
    // Emptied before the focus is moved, so an older FOCUS IN line cannot satisfy the wait below.
    out.clear();
    focus.start(FXdotool, {"search", "--sync", "--name", "Hot keys", "windowfocus", "--sync"});
    ASSERT_TRUE(focus.waitForFinished(10000));
    ASSERT_EQ(focus.exitCode(), 0) << focus.readAllStandardError().toStdString();
    // The X server has moved the focus; the keys wait until Qt has seen it.
    ASSERT_TRUE(readUntil("FOCUS IN\n")) << out.toStdString();
    out.clear();
    Type("Escape");
    Type("F1");
    Type("ctrl+F7");
    EXPECT_TRUE(readUntil("KEY Ctrl+F7\n")) << out.toStdString();
    // An exact comparison: an id such as 27 or 112 in between would mean a key was also taken as a
    // hot key.
    EXPECT_EQ(out, QByteArray("KEY Esc\nKEY F1\nKEY Ctrl+F7\n"));
    // The focus goes back before the peer ends, so that the final F1 has this window to arrive in.
    XSetInputFocus(Other, OtherWindow, RevertToParent, CurrentTime);
    XSync(Other, False);
    // The end of its standard input is the peer's signal to quit; an exit code of 0 shows that it
    // left normally.
    peer.closeWriteChannel();
    EXPECT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(peer.exitCode(), 0);
    // Its grabs went with it: the key reaches the focused window.
    Type("F1");
    EXPECT_EQ(OtherPresses(300), QList<KeySym>({XK_F1}));
}

}  // namespace
