#pragma once
#include <QString>
#include <functional>

class TZrIniFile;

// The one reader and the one writer of the settings that are kept protected
// (service passwords, upload codes and keys). The decoder turns a stored
// value into the clear value, the encoder a clear value into the text the
// file keeps (Kavro3 installs both at start-up: a reference into the secret
// store, SecretStore.h). Without a decoder, and for values an older version
// stored unprotected, the stored text is the value; without an encoder the
// value is stored as it is (programs and tests that keep no secret). The
// clear value is never logged or shown.
using TProtectedValueDecoder = std::function<QString(const QString& stored)>;
// `previous` is what the file held before, so that a reference is reused.
using TProtectedValueEncoder = std::function<QString(const QString& clear, const QString& previous)>;
// Seam. Empty: the stored text is the value.
void SetProtectedValueDecoder(TProtectedValueDecoder decoder);  // empty: stored text as it is
// Seam. Empty: a value is stored as it is.
void SetProtectedValueEncoder(TProtectedValueEncoder encoder);  // empty: value stored as it is
QString ReadProtectedIniString(const TZrIniFile& file, const QString& section, const QString& ident);
void WriteProtectedIniString(TZrIniFile& file, const QString& section, const QString& ident, const QString& value);
// True when the stored text is in protected form (not a plain older value).
bool IsProtectedIniValue(const QString& stored);
