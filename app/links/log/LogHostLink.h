#pragma once
// Kavro3's log host (log/LogHost.h): what the log asks of the program, each
// answer from the link that owns it (radio, digital window, solar indices,
// the log's ADIF writer, the log grid).

// Installs the one host. main(), first of the process links; again is harmless.
void InstallLogHost();
// The default host again (shut-down, tests).
void UninstallLogHost();
