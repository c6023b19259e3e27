#pragma once
// Where the picture, scanning and e-mail windows are reached from: the log
// grid's items "Send E-mail", "Scan QSL" and "Insert picture for QSO", the
// QSO entry window's and the manual editor's e-mail and picture buttons,
// and the picture window following the grid's current QSO.
#include <QString>
#include <functional>

class TGridForm;
class TZrIniFile;

// The command of a grid item of these three (by caption); empty for any other.
std::function<void()> GridLogToolCommand(const QString& caption, TGridForm& grid);
// Fills the hooks of the entry window and the manual editor and registers
// the picture window's log listener (once, however often this runs);
// `mainIni` (kavro.ini) gives the e-mail settings.
void InstallLogToolWindows(const TZrIniFile* mainIni);
