#pragma once
// Whether a compositor runs on an X display: someone owns the EWMH
// selection "_NET_WM_CM_S<screen>" of its default screen.
struct _XDisplay;
bool X11CompositorRuns(_XDisplay* display);
// The application's X display when it runs on X11, else null.
_XDisplay* ApplicationX11Display();
