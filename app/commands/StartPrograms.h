#pragma once
// The outside programs that start with the log (Programs.lst, a table file
// with ProgramName, ProgramPath and ProgramParametrs).
#include <QString>

class TZrIniFile;

// ExternalProgs/LinkToViews: each view keeps its own list.
bool StartProgramsLinkedToViews(const TZrIniFile& mainIni);
// Programs.lst of the current view's folder (linked) or of INI/.
QString ProgramsListFile(const TZrIniFile& mainIni);
QString ProgramsListFileFor(bool linkedToViews);
// Starts every row's ProgramPath with its parameters (split like a command
// line, never through a shell) in the program's own folder, without
// waiting. A row that cannot be started is reported by RunProgram and the
// others still start; a list that cannot be read is reported ("Error!").
// Returns how many were started.
int StartProgramsOnLoad(const TZrIniFile& mainIni);
// Only with ExternalProgs/CloseOnExit: closes each row's program, found by
// its full path.
void CloseProgramsOnExit(const TZrIniFile& mainIni);

// Help > "Kavro Help": the operator's help (Kavro_Help.html of the program
// folder) in the desktop's browser; "Unable to open Kavro_Help.chm!" when
// it is missing or nothing opens it.
void OpenProgramHelp(const QString& programFolder);
// Programs > Calculator: the program folder's "Calculator" when there is
// one, else the first desktop calculator found on PATH (kDesktopCalculators);
// none: "Unable to open Calculator.exe" and what to install.
extern const char* const kDesktopCalculators[];
QString CalculatorProgram(const QString& programFolder);
void StartCalculator(const QString& programFolder);
// Programs > "Countrylist editor": Brenlock of the program folder; it is not
// part of this system, so without it the box says what to install there.
void StartCountryListEditor(const QString& programFolder);
