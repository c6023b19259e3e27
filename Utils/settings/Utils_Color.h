#pragma once
#include <QString>
#include <cstdint>

class QColor;

// A colour as the settings files and the table files store it: 0x00BBGGRR,
// a system colour 0xFF000000 + index, or one of the two special values.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnText = clSystemColor | 18;

// The colour's identifier ("clRed", "clBtnFace") when it has one, else "$"
// and 8 hexadecimal digits.
QString ColorToString(TColor color);
// An identifier (without regard to case) or a number ("$00FF8000", "255").
bool TryStringToColor(const QString& text, TColor& color);
// As above; raises EConvertError for anything else.
TColor StringToColor(const QString& text);

// The same forms for a QColor: an invalid QColor is clNone (and clDefault
// reads as one); a system colour shows as its usual Windows appearance, and
// a QColor of such an appearance is written with the first identifier that
// has it (standard colours before system colours).
QString ColorToString(const QColor& color);
bool TryStringToColor(const QString& text, QColor& color);

TColor RGBToColor(int red, int green, int blue);
// False for a system colour index that does not exist.
bool TryColorToQColor(TColor color, QColor& result);
QColor ColorToQColor(TColor color);  // invalid when it cannot be shown
TColor QColorToColor(const QColor& color);  // invalid: clNone
// The colour resolved to RGB (a system colour by its appearance) as
// red * 65536 + green * 256 + blue: red in bits 16-23.
int32_t ColorToRGBValue(TColor color);
