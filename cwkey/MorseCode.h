#pragma once
// Topics: the Morse elements of a character; Cyrillic letters as the Latin
//         letters of the same code (the WinKeyer's table, which Brantor
//         keys by too).
#include <QChar>
#include <QString>

// Joins the two letters after it into one sign (the WinKeyer's merge code).
constexpr char16_t MorseMergeCode = 0x1B;

// A Cyrillic letter (either case) as the Latin letter of its Morse code,
// or MorseMergeCode and the two letters that make its sign; "Ъ" has none
// (empty). Any other character is returned as it is.
QString CyrillicAsLatin(QChar c);

// The elements of a character, '.' and '-', after upper-casing (Cyrillic
// by the table above); empty for a space and for a character without a
// code.
QString MorseElements(QChar c);
