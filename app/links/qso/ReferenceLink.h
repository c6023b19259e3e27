#pragma once
// Kavro3's wiring of the reference-data windows of the user and reference
// databases: the classes for CreateAndShowForm ("Manager", "ClubsMember",
// "LocatorsBase") and their view saves, "Synchronize User and Log
// databases", the QSL-manager look-up of the log commands, the current
// call handed to the manager window, and the local look-up timer's club and
// user-list checks.
class TMainForm;
void InstallReferenceLink(TMainForm& mainForm);
// The local look-up timer's club and user-list checks (the timers exist).
void InstallLocalLookupTimer(TMainForm& mainForm);
// Frees the look-up query of the log commands (before the databases go).
void UninstallReferenceLink();
