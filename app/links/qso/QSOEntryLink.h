#pragma once
// Kavro3's wiring of the QSO entry window: its seams in the lower
// libraries, the broadcast receiver's entry members and the window class.
void InstallQSOEntryLink();
