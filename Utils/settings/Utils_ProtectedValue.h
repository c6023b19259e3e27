#pragma once
#include <QString>
#include <functional>

class TZrIniFile;

// The one reader of the settings that are kept protected (service
// passwords, upload codes and keys). The decoder turns a stored value into
// the clear value; until the settings dialog installs its decoder, and for
// values an older version stored unprotected, the stored text is the value.
// The clear value is never logged or shown.
using TProtectedValueDecoder = std::function<QString(const QString& stored)>;
void SetProtectedValueDecoder(TProtectedValueDecoder decoder);  // empty: stored text as it is
QString ReadProtectedIniString(const TZrIniFile& file, const QString& section, const QString& ident);
