#pragma once
// Kavro3's outside-program links: the two menu sets and the tool button,
// the choice, start and stop of one link at a time (a small factory per
// kind), GetExtProgMode for the radio layer and the links' seams.
#include <QString>
#include <Qt>
#include <functional>
#include <memory>

class TMainForm;
class TExtProgData;
class TZrIniFile;

void InstallExtProgLink(TMainForm& form);
void UninstallExtProgLink();

// "" when no link runs; "CW" for CwType and CwGet; "DIGITAL" for the others.
QString GetExtProgMode();
// Starts the chosen program after checking that it is there. TrueTTY,
// CwType, CwGet and (without DDE) MixW cannot be linked here: a message
// says so and the choice and the program's settings stay.
void BeginUseExtProg();
// The menu choice by program name ("WSJT" ... "DM780"; "UseExtProg" for none).
void ExtProgSetButtonAndMenu(const QString& extProgName);
// StartStopUseExtProgMenuClick without Shift.
void StartStopUseExtProg();
// Makes the link of a kind (null for TrueTTY, CwType and CwGet, which
// cannot be linked on this system).
std::unique_ptr<TExtProgData> MakeExtProgLink(uint8_t kind);
// StartStopUseExtProgMenuClick: with Shift the setup dialog on the chosen
// program's page ("WSJT-X", "JTDX", ... "Fldigi"; empty: none chosen).
void StartStopUseExtProgClick(Qt::KeyboardModifiers modifiers);
QString ExtProgSetupPage();
// Opens "Setup for external programs" (TExtProgSetupForm) modally on a
// page; empty: nothing opens.
std::function<void(const QString& page)>& ExtProgSetupDialogHook();
// Section "UseExtProg" of the view file.
void SaveExtPogMenu(TZrIniFile& viewIni);
void RestoreExtPogMenu(const TZrIniFile& viewIni);
