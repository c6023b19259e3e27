#pragma once
// Windows that snap to the screen's edges (MainSetup/StickyWindows): a
// window moved to within a few pixels of an edge of its screen's work area
// lands on that edge.
class QWidget;

constexpr int StickyWindowsDistance = 15;  // pixels

// Switches the snapping of one top-level window on or off.
void SetStickyWindow(QWidget* window, bool sticky);
bool IsStickyWindow(const QWidget* window);
