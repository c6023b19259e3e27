#pragma once
// Fills the program services (Utils/station/ProgramServices.h) once, first
// of the process links: each service reaches the main window's part that
// serves it when it is called, so the order of the later links does not
// matter to them.
void InstallProgramServices();
