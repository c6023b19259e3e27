#pragma once
// Kavro3's log chooser: "New/Open log in database", the start-up call when
// the log asked for is not in the database, and the call after a new
// database file was opened. Installed before the main window is made, so
// its menu item has a handler.
void InstallSelectLogLink();
