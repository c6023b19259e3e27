#pragma once
#include <QString>

// Joins folder and name with exactly one "/" between them.
QString JoinPath(const QString& folder, const QString& name);

// A file name that comes from outside input, confined to its folder: the
// result lies inside `folder`, or is empty when `name` is absolute, holds
// "..", a NUL, or otherwise would leave the folder. "\" separators are
// taken as "/".
QString ConfineToFolder(const QString& folder, const QString& name);

// The program's own full path (the running executable).
QString ProgramFilePath();
// The folder of the running executable.
QString ProgramFolder();

// The default folder of every backup (database copy, zip archive, ADIF
// copy) when BackupSetup names none: the data folder's "INI/".
QString DefaultBackupFolder(const QString& dataFolder);
// The same folder for two texts: both made canonical when they exist
// (links resolved), else cleaned; a trailing "/" does not count.
bool SameFolder(const QString& a, const QString& b);
