/*
 * Asks the X server who owns a selection to detect a compositor, and exposes the X connection Qt
 * already holds.
 */
#include "X11Compositor.h"
#include <QByteArray>
#include <QGuiApplication>
#include <X11/Xlib.h>

bool X11CompositorRuns(Display* display)
{
    if (!display)
        return false;
    // The selection is per screen: default screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    // False creates a missing atom, so with no compositor it is the owner query that yields None.
    const Atom selection = XInternAtom(display, name.constData(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

Display* ApplicationX11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
