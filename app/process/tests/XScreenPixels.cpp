#include "XScreenPixels.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// One GetImage of the root window: xwd's reading of a screen with several
// visuals leaves a window lying wholly inside another one black.
TXScreenPixels GrabXScreen(const QByteArray& display)
{
    TXScreenPixels out;
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return out;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, root, &a) && a.width > 0 && a.height > 0) {
        if (XImage* image = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            out.Width = a.width;
            out.Height = a.height;
            out.Pixels.resize(qsizetype(a.width) * a.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    out.Pixels[qsizetype(y) * a.width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return out;
}
