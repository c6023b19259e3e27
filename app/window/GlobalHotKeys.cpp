/*
 * Grabs the program's hot keys on the X root window and turns the key events that come back into
 * hot-key ids. Grab reads each id with X11KeyOfHotKeyId, asks X for the key and records it; the
 * event filter looks an incoming key code and modifier state up in those records. A press then
 * goes to the receiver set by InstallX11HotKeyFilter, or, while one of our windows has the focus,
 * to that window as a Qt key event. The filter and the installer share one TX11HotKeys object, and
 * the application object must exist before the filter is installed.
 */
#include "GlobalHotKeys.h"
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <xcb/xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's event-type macros would shadow QEvent's (the xcb constants serve here).
#undef KeyPress
#undef KeyRelease

namespace {
// The lock keys do not change a hot key: each grab is made for every mix of them.
constexpr unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The state bits that tell one hot key from another; lock keys and mouse buttons drop out. Ctrl+F1
// with Num Lock on arrives as 4 | 16 = 20, and masking leaves 4, the modifier that was recorded.
constexpr unsigned kHotKeyModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

class TX11HotKeyFilter : public QAbstractNativeEventFilter {
public:
    std::function<void(const QString&)> Dispatch;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // The cast below holds only for this event type, so anything else goes back to Qt
        // untouched.
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, so it is cleared before the
        // types are compared.
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // A key release has the same layout in xcb as a key press, so one cast serves both.
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        TX11HotKeys& keys = ApplicationX11HotKeys();
        // Grabbed keys are reported on the root window; a key event for any other window is
        // ordinary input and is left to Qt.
        if (!keys.Active() || key->event != keys.GrabWindow())
            return false;
        const QString id = keys.IdOfKeyPress(key->detail, key->state);
        if (id.isEmpty())
            return false;
        // While a window of ours has the keyboard the key goes to it as any
        // key would (Esc closes a box, F-keys reach the window's own keys):
        // the grab is only for keys typed into another program.
        if (QWindow* focus = QGuiApplication::focusWindow()) {
            const QEvent::Type qtType = type == XCB_KEY_PRESS ? QEvent::KeyPress : QEvent::KeyRelease;
            // The symbol comes from the grab record, so it is the one the id named, whatever the
            // keyboard map gives for this state.
            const unsigned long sym = keys.KeySymOfKeyPress(key->detail, key->state);
            // The event is posted, not sent: Qt owns it from here and delivers it from the event
            // loop, after this filter has returned.
            QCoreApplication::postEvent(focus, new QKeyEvent(qtType, QtKeyOfKeySym(sym), QtModifiersOf(sym, key->state)));
            return true;
        }
        if (type == XCB_KEY_PRESS && Dispatch)
            Dispatch(id);
        return true;  // the release too: the key was ours
    }

    // Covers the symbols X11KeyOfHotKeyId can give. F1 to F12 run in sequence on both sides, so
    // XK_F3 becomes Key_F1 + 2 = Key_F3.
    static int QtKeyOfKeySym(unsigned long sym)
    {
        if (sym >= XK_F1 && sym <= XK_F12)
            return Qt::Key_F1 + int(sym - XK_F1);
        switch (sym) {
        case XK_Escape: return Qt::Key_Escape;
        case XK_KP_Multiply: return Qt::Key_Asterisk;
        case XK_KP_Add: return Qt::Key_Plus;
        case XK_KP_Subtract: return Qt::Key_Minus;
        case XK_Print: return Qt::Key_Print;
        case XK_Scroll_Lock: return Qt::Key_ScrollLock;
        case XK_Pause: return Qt::Key_Pause;
        default: return Qt::Key_unknown;
        }
    }
    // X has no state bit for the numeric pad, so that flag is worked out from the symbol.
    static Qt::KeyboardModifiers QtModifiersOf(unsigned long sym, unsigned state)
    {
        Qt::KeyboardModifiers m;
        if (sym == XK_KP_Multiply || sym == XK_KP_Add || sym == XK_KP_Subtract)
            m |= Qt::KeypadModifier;
        if (state & ShiftMask)
            m |= Qt::ShiftModifier;
        if (state & ControlMask)
            m |= Qt::ControlModifier;
        if (state & Mod1Mask)
            m |= Qt::AltModifier;
        if (state & Mod4Mask)
            m |= Qt::MetaModifier;
        return m;
    }
};

TX11HotKeyFilter*& hotKeyFilter()
{
    static TX11HotKeyFilter* filter = nullptr;
    return filter;
}
}  // namespace

// On false, keysym is left as it was but modifiers is already 0, so callers must look at the
// result first. "cVK_F5" gives XK_F1 + 4 = XK_F5 with ControlMask, "115" gives XK_F1 + 3 = XK_F4
// with no modifier, and "cVK_F13" fails.
bool X11KeyOfHotKeyId(const QString& id, unsigned long& keysym, unsigned& modifiers)
{
    modifiers = 0;
    for (const auto& [prefix, mask] : {std::pair{"cVK_F", unsigned(ControlMask)}, std::pair{"aVK_F", unsigned(Mod1Mask)}}) {
        const QString p = QString::fromLatin1(prefix);
        if (!id.startsWith(p))
            continue;
        bool ok = false;
        const int n = id.mid(p.size()).toInt(&ok);
        if (!ok || n < 1 || n > 12)
            return false;
        keysym = XK_F1 + unsigned(n - 1);
        modifiers = mask;
        return true;
    }
    bool ok = false;
    const int code = id.toInt(&ok);
    if (!ok)
        return false;
    if (code >= 112 && code <= 123) {
        keysym = XK_F1 + unsigned(code - 112);
        return true;
    }
    static const std::pair<int, unsigned long> keys[] = {{27, XK_Escape},      {106, XK_KP_Multiply}, {107, XK_KP_Add},
                                                         {109, XK_KP_Subtract}, {44, XK_Print},        {145, XK_Scroll_Lock},
                                                         {19, XK_Pause}};
    for (const auto& [c, sym] : keys)
        if (c == code) {
            keysym = sym;
            return true;
        }
    return false;
}

int TX11HotKeys::Grab(_XDisplay* display, const QStringList& ids)
{
    // Must come before FDisplay and FRoot change, since the old grabs can only be given up on the
    // display and window they were made on.
    Release();
    if (!display)
        return 0;
    FDisplay = display;
    FRoot = DefaultRootWindow(display);
    int grabbed = 0;
    for (const QString& id : ids) {
        unsigned long keysym = 0;
        unsigned modifiers = 0;
        if (!X11KeyOfHotKeyId(id, keysym, modifiers))
            continue;
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0)
            continue;  // no such key on this keyboard
        for (unsigned locks : kLockMasks)
            XGrabKey(display, keycode, modifiers | locks, FRoot, False, GrabModeAsync, GrabModeAsync);
        FGrabs.push_back({keycode, modifiers, keysym, id});
        ++grabbed;
    }
    // Xlib buffers requests; without the flush the grabs could wait there until some later call
    // sends them.
    XFlush(display);
    return grabbed;
}

// A second call finds FDisplay null and sends nothing. FRoot keeps its old value, which is why the
// filter asks Active() before it compares windows.
void TX11HotKeys::Release()
{
    if (FDisplay) {
        for (const TGrab& g : FGrabs)
            for (unsigned locks : kLockMasks)
                XUngrabKey(FDisplay, g.Keycode, g.Modifiers | locks, FRoot);
        XFlush(FDisplay);
    }
    FGrabs.clear();
    FDisplay = nullptr;
}

// The pointer leads into FGrabs and is good only until the next Grab or Release. If two records
// share a key and modifiers, the first one wins.
const TX11HotKeys::TGrab* TX11HotKeys::GrabOfKeyPress(unsigned keycode, unsigned state) const
{
    const unsigned modifiers = state & kHotKeyModifiers;
    for (const TGrab& g : FGrabs)
        if (g.Keycode == keycode && g.Modifiers == modifiers)
            return &g;
    return nullptr;
}

QString TX11HotKeys::IdOfKeyPress(unsigned keycode, unsigned state) const
{
    const TGrab* g = GrabOfKeyPress(keycode, state);
    return g ? g->Id : QString();
}

unsigned long TX11HotKeys::KeySymOfKeyPress(unsigned keycode, unsigned state) const
{
    const TGrab* g = GrabOfKeyPress(keycode, state);
    return g ? g->KeySym : 0;
}

TX11HotKeys& ApplicationX11HotKeys()
{
    // Never destroyed: at exit the display it grabbed on is gone already
    // (the grabs end with the application's loop, below, or with the connection).
    static TX11HotKeys* keys = new TX11HotKeys;
    return *keys;
}

// The first call creates and installs the filter and ties the release of the grabs to the
// application's quit; later calls only swap the receiver.
void InstallX11HotKeyFilter(std::function<void(const QString& id)> dispatch)
{
    if (!hotKeyFilter()) {
        hotKeyFilter() = new TX11HotKeyFilter;
        QCoreApplication::instance()->installNativeEventFilter(hotKeyFilter());
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { ApplicationX11HotKeys().Release(); });
    }
    hotKeyFilter()->Dispatch = std::move(dispatch);
}
