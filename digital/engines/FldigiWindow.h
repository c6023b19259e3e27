#pragma once
// fldigi's waterfall window on the X11 display of $DISPLAY: the first
// top-level window of class "fldigi" whose title contains "waterfall".
// Rectangles are the outer window's top-left (its frame, under a window
// manager) and the window's own size, so that placing what was read back
// puts the window where it was.
#include <QRect>

enum class TFldigiWindowResult { NoDisplay, NotFound, Done };

// Retitles the window "Kavro " + its title (once), keeps it above the
// others, restores it and moves and sizes it to `rect`.
TFldigiWindowResult PlaceFldigiWindow(const QRect& rect);
// The window's rectangle, as PlaceFldigiWindow takes it.
TFldigiWindowResult ReadFldigiWindowRect(QRect& rect);
