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
