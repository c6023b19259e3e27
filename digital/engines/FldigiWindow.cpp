/*
 * Finds fldigi's waterfall window on the X display and either places it or reads where it is. Both
 * public calls open a connection of their own, search the window tree anew and close the
 * connection on return, so no window id is kept between calls. The search matches class and title,
 * and the title change made when placing keeps the words the search looks for. Sizes belong to the
 * window itself, while positions are those of its outermost frame.
 */
#include "FldigiWindow.h"
#include <QByteArray>
#include <QString>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace {
const QString kTitlePrefix = QStringLiteral("Kavro ");

// Our own connection for one task; X errors (a window gone meanwhile) are
// collected instead of ending the program.
class TFldigiDisplay {
public:
    TFldigiDisplay() : FDisplay(XOpenDisplay(nullptr))
    {
        // Xlib has one error handler for the whole process, so the former one is kept for the
        // destructor to put back. Without a display nothing is installed and the destructor has
        // nothing to undo.
        if (FDisplay)
            FOldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TFldigiDisplay()
    {
        if (!FDisplay)
            return;
        // Requests are buffered and their errors arrive later. The sync brings them in while the
        // quiet handler is still set; otherwise a late one would reach the former handler.
        XSync(FDisplay, False);
        XSetErrorHandler(FOldHandler);
        XCloseDisplay(FDisplay);
    }
    TFldigiDisplay(const TFldigiDisplay&) = delete;
    TFldigiDisplay& operator=(const TFldigiDisplay&) = delete;
    Display* operator()() const { return FDisplay; }

private:
    Display* FDisplay;
    int (*FOldHandler)(Display*, XErrorEvent*) = nullptr;
};

QString windowTitle(Display* d, Window w)
{
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length 1024 counts 32-bit units, so up to 4096 bytes are read. A property of another
    // type also returns Success, hence the checks of type and format.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && type == utf8 && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    if (!title.isEmpty())
        return title;
    char* name = nullptr;
    // Windows without a usable _NET_WM_NAME are read by their older WM_NAME, which is in the local
    // encoding.
    if (XFetchName(d, w, &name) && name) {
        title = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return title;
}

void setWindowTitle(Display* d, Window w, const QString& title)
{
    // Both title properties are written, because windowTitle prefers _NET_WM_NAME and other
    // readers may know only WM_NAME.
    const QByteArray utf8 = title.toUtf8();
    XStoreName(d, w, title.toLocal8Bit().constData());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
}

bool fldigiClass(Display* d, Window w)
{
    XClassHint hint {};
    if (!XGetClassHint(d, w, &hint))
        return false;
    // Either half of the class hint is enough, in any letter case. Both strings are ours to free,
    // whatever the answer.
    const bool yes = (hint.res_name && qstricmp(hint.res_name, "fldigi") == 0) ||
                     (hint.res_class && qstricmp(hint.res_class, "fldigi") == 0);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return yes;
}

// Client windows sit below the root, or below a window manager's frame.
Window findWaterfall(Display* d, Window parent, int depth)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    // The whole level is checked before any child is entered. With depth 3 the search reaches the
    // root's children, their children and one level more.
    for (unsigned int i = 0; i < count && !found; ++i)
        if (fldigiClass(d, children[i]) && windowTitle(d, children[i]).contains(QLatin1String("waterfall")))
            found = children[i];
    for (unsigned int i = 0; i < count && !found && depth > 1; ++i)
        found = findWaterfall(d, children[i], depth - 1);
    if (children)
        XFree(children);
    return found;
}

// The window's ancestor that is a child of the root: the frame, or itself.
Window outerWindow(Display* d, Window w)
{
    // The climb is limited to 8 steps; a tree that deep returns the ancestor reached by then.
    for (int i = 0; i < 8; ++i) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
    return w;
}

void keepAbove(Display* d, Window w)
{
    // A mapped window's state belongs to the window manager, so the change is asked for with a
    // message to the root instead of writing the property.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
    e.xclient.data.l[2] = 0;
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}
}  // namespace

TFldigiWindowResult PlaceFldigiWindow(const QRect& rect)
{
    TFldigiDisplay display;
    Display* d = display();
    if (!d)
        return TFldigiWindowResult::NoDisplay;
    const Window w = findWaterfall(d, DefaultRootWindow(d), 3);
    if (!w)
        return TFldigiWindowResult::NotFound;
    const QString title = windowTitle(d, w);
    // The prefix is tested first, so placing the window again does not give "Kavro Kavro ...".
    if (!title.startsWith(kTitlePrefix))
        setWindowTitle(d, w, kTitlePrefix + title);
    keepAbove(d, w);
    XMapRaised(d, w);  // an iconified window comes back
    // X refuses a width or height of zero, so an empty rectangle becomes 1 by 1.
    XMoveResizeWindow(d, w, rect.left(), rect.top(), unsigned(std::max(1, rect.width())),
                      unsigned(std::max(1, rect.height())));
    XSync(d, False);
    return TFldigiWindowResult::Done;
}

TFldigiWindowResult ReadFldigiWindowRect(QRect& rect)
{
    TFldigiDisplay display;
    Display* d = display();
    if (!d)
        return TFldigiWindowResult::NoDisplay;
    const Window w = findWaterfall(d, DefaultRootWindow(d), 3);
    Window root = 0;
    int x = 0, y = 0, ox = 0, oy = 0;
    unsigned int width = 0, height = 0, ow = 0, oh = 0, border = 0, depth = 0;
    // When the window is not found or vanishes during the reading, `rect` keeps what the caller
    // had in it.
    if (!w || !XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth) ||
        !XGetGeometry(d, outerWindow(d, w), &root, &ox, &oy, &ow, &oh, &border, &depth))
        return TFldigiWindowResult::NotFound;
    // The window's own x and y are relative to its parent, under a frame perhaps 4,24, so the
    // position comes from the outer window: a frame at 100,50 around a 600 by 200 window gives
    // 100,50,600,200.
    rect = QRect(ox, oy, int(width), int(height));
    return TFldigiWindowResult::Done;
}
