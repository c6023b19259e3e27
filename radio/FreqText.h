#pragma once
// The program's frequency text: how every window shows a frequency and reads
// one back. Pure functions of a format; the overloads without one use the
// program's format (set from the main settings at start and by the "Set
// freq format" menu).
#include <QChar>
#include <QString>
#include <cstdint>

// FreqFormatMult values (the display unit as a multiple of megahertz).
constexpr int32_t kFreqFormatMhz = 1;
constexpr int32_t kFreqFormatKhz = 1000;
constexpr int32_t kFreqFormatHz = 1000000;
constexpr int32_t kFreqFormatDotted = 100000;  // "14.250.10"

struct TFreqFormat {
    int32_t Mult = kFreqFormatMhz;  // MainSetup/FreqFormatMult
    int32_t DigitPlace = 4;         // MainSetup/FreqFormatMult_DigitPlace, 0..4
    QChar DecimalSeparator = QLatin1Char('.');
    QString ThousandSeparator;      // empty: no digit groups
};

// The text shown when a value does not fit the chosen format.
QString FreqOutOfRangeText();  // "Big digit... change freq format"

// `freqMhz` in megahertz. Never raises: a value that does not fit gives
// FreqOutOfRangeText().
QString FromFreqToVisibleStr(double freqMhz, const TFreqFormat& format);
// Megahertz from a text in `format`; raises EConvertError for an empty or
// unreadable text.
double FromVisibleStrToFreq(const QString& text, const TFreqFormat& format);
// "Mhz", "Khz" or "Hz" (the dotted form counts as megahertz).
QString GetFreqMhzKhzHzStr(const TFreqFormat& format);

// The program's format: unit and decimals from SetProgramFreqFormat, the
// separators of the program's number format (Utils_String).
TFreqFormat ProgramFreqFormat();
void SetProgramFreqFormat(int32_t mult, int32_t digitPlace);
QString FromFreqToVisibleStr(double freqMhz);
double FromVisibleStrToFreq(const QString& text);
QString GetFreqMhzKhzHzStr();
// Hertz shown in the program's format.
QString FreqHzToVisibleStr(uint64_t freqHz);
