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
