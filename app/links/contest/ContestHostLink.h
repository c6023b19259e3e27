#pragma once
// The contest plug-in host's start-up: the host table, its QSO entry
// window entries and the notification list fed by the log and the current
// call; the score window registered by class name. Called once by main()
// before the main window is made.
void InstallContestHostLink();
