/*
 * Decides which keyboard layout to use on entering and leaving, and switches to it on X11. The
 * decision functions only return a TKeyboardLayoutSwitch; ApplyKeyboardLayoutSwitch turns that
 * into a layout code, finds the code's position in the server's layout list and locks the XKB
 * group of that number. On platforms other than xcb there is no display and it returns false.
 */
#include "KeyboardLayoutSwitch.h"
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QStringList>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

TKeyboardLayoutSwitch LayoutSwitchOnEnter(const QString& mainPrefix, bool russianInstalled, bool switchToRussian)
{
    static const QStringList prefixes = {QStringLiteral("UA"), QStringLiteral("UA2"), QStringLiteral("UA9"),
                                         QStringLiteral("UR")};
    return prefixes.contains(mainPrefix) && russianInstalled && switchToRussian ? TKeyboardLayoutSwitch::Russian
                                                                                : TKeyboardLayoutSwitch::NoSwitch;
}

TKeyboardLayoutSwitch LayoutSwitchOnExit(bool changeToEnglish)
{
    return changeToEnglish ? TKeyboardLayoutSwitch::English : TKeyboardLayoutSwitch::NoSwitch;
}

int KeyboardGroupOfLayout(const QString& layoutList, const QString& code)
{
    const QStringList layouts = layoutList.split(u',');
    for (int i = 0; i < layouts.size(); ++i) {
        const QString layout = layouts[i].trimmed();
        // A variant in brackets is cut off before comparing: in "us,ru(phonetic)" the code ru
        // gives 1. The empty code is refused because it would equal an empty list entry.
        if (!code.isEmpty() && layout.section(u'(', 0, 0) == code)
            return i;
    }
    return -1;
}

QString LayoutCodeOfSwitch(TKeyboardLayoutSwitch s)
{
    switch (s) {
    case TKeyboardLayoutSwitch::Russian:
        return QStringLiteral("ru");
    case TKeyboardLayoutSwitch::English:
        return QStringLiteral("us");
    case TKeyboardLayoutSwitch::NoSwitch:
        break;
    }
    return QString();
}

namespace {
// The X display of the application; null on other platforms.
Display* x11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The layout list of the server's _XKB_RULES_NAMES: rules, model, layout, ...
QString x11LayoutList(Display* display)
{
    // True means only if it exists: a missing atom comes back as None instead of being created.
    const Atom atom = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (atom == None)
        return QString();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString layouts;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING, &type, &format, &count,
                           &after, &data) == Success && data && format == 8) {
        const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count)).split('\0');
        if (parts.size() > 2)
            layouts = QString::fromLatin1(parts[2]);
    }
    // Xlib allocated the buffer, so it has to be freed even when the format test above failed.
    if (data)
        XFree(data);
    return layouts;
}
}  // namespace

bool IsKeyboardLayoutAvailable(const QString& code)
{
    Display* display = x11Display();
    return display && KeyboardGroupOfLayout(x11LayoutList(display), code) >= 0;
}

bool ApplyKeyboardLayoutSwitch(TKeyboardLayoutSwitch s)
{
    const QString code = LayoutCodeOfSwitch(s);
    Display* display = code.isEmpty() ? nullptr : x11Display();
    if (!display)
        return false;
    const int group = KeyboardGroupOfLayout(x11LayoutList(display), code);
    if (group < 0)
        return false;
    // The position in the list serves as the zero-based group number. XkbLockGroup only queues the
    // request, so ok says it was issued, not that the layout has changed; XFlush sends it without
    // waiting for a reply.
    const bool ok = XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    XFlush(display);
    return ok;
}
