#pragma once
#include <QByteArray>
#include <QString>

// The program's ANSI code page: fixed-length text fields of binary formats
// and settings files written "in the system's ANSI code page" go through
// these two routines. Default windows-1251; a setting may change it.
void SetAnsiCodePage(const QByteArray& codecName);   // e.g. "windows-1252"; unknown names are refused
QByteArray AnsiCodePage();
QString AnsiToString(const QByteArray& bytes);
QString AnsiToString(const char* bytes, int length);  // stops at the first NUL within length
QByteArray StringToAnsi(const QString& text);
// The ANSI code page holds every character of the text: StringToAnsi loses
// none of them to "?".
bool AnsiCanHold(const QString& text);
// Text that other programs send without naming its encoding: UTF-8 when the
// bytes are valid UTF-8 (plain ASCII is), else the ANSI code page.
QString Utf8OrAnsiToString(const QByteArray& bytes);

// Decodes a text file's bytes: by byte-order mark (UTF-8, UTF-16 LE/BE),
// else in the ANSI code page. The mark is not part of the result.
enum class TTextEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE, Utf8 };
QString DecodeTextBytes(const QByteArray& bytes, TTextEncoding* found = nullptr);
// As DecodeTextBytes, but bytes without a mark that are valid UTF-8 and not
// plain ASCII are UTF-8 (Utf8, no mark): Linux editors write files so, and
// windows-1251 text is hardly ever valid UTF-8. Plain ASCII stays Ansi.
QString DecodeTextBytesOrUtf8(const QByteArray& bytes, TTextEncoding* found = nullptr);
QByteArray EncodeTextBytes(const QString& text, TTextEncoding encoding);
