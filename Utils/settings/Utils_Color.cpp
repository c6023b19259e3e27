/*
 * Converts stored colour values to and from text, QColor and plain RGB numbers. One constant table
 * ties an identifier to its stored value and to the RGB it shows as. Lookups by name or stored
 * value search the whole table, while those by appearance and of system colours stop before its
 * two special entries. The QColor overloads go through the TColor ones, so text is parsed in one
 * place.
 */
#include "Utils_Color.h"
#include "Utils/core/Utils_String.h"
#include <QColor>
#include <iterator>

namespace {
// For standard colours the two numbers hold their bytes in opposite order: clMaroon is stored as
// 0x000080, red in the low byte, and shows as 0x800000.
struct TColorIdent {
    uint32_t Value;  // the stored colour value
    const char* Name;
    QRgb Rgb;        // what it shows as
};
// The platform's colour identifiers. Standard colours come first, so that
// a colour is written with the first name whose appearance it has; the
// system colours follow with their usual appearance.
constexpr TColorIdent kIdents[] = {
    {0x000000, "clBlack", 0x000000}, {0x000080, "clMaroon", 0x800000}, {0x008000, "clGreen", 0x008000},
    {0x008080, "clOlive", 0x808000}, {0x800000, "clNavy", 0x000080}, {0x800080, "clPurple", 0x800080},
    {0x808000, "clTeal", 0x008080}, {0x808080, "clGray", 0x808080}, {0xC0C0C0, "clSilver", 0xC0C0C0},
    {0x0000FF, "clRed", 0xFF0000}, {0x00FF00, "clLime", 0x00FF00}, {0x00FFFF, "clYellow", 0xFFFF00},
    {0xFF0000, "clBlue", 0x0000FF}, {0xFF00FF, "clFuchsia", 0xFF00FF}, {0xFFFF00, "clAqua", 0x00FFFF},
    {0xFFFFFF, "clWhite", 0xFFFFFF}, {0xC0DCC0, "clMoneyGreen", 0xC0DCC0}, {0xF0CAA6, "clSkyBlue", 0xA6CAF0},
    {0xF0FBFF, "clCream", 0xFFFBF0}, {0xA4A0A0, "clMedGray", 0xA0A0A4},
    {0xFF00000F, "clBtnFace", 0xF0F0F0}, {0xFF00000D, "clHighlight", 0x0078D7},
    {0xFF000018, "clInfoBk", 0xFFFFE1}, {0xFF000011, "clGrayText", 0x6D6D6D},
    {0xFF000010, "clBtnShadow", 0xA0A0A0}, {0xFF000000, "clScrollBar", 0xC8C8C8},
    {0xFF000002, "clActiveCaption", 0x99B4D1}, {0xFF000003, "clInactiveCaption", 0xBFCDDB},
    {0xFF000006, "clWindowFrame", 0x646464}, {0xFF00000A, "clActiveBorder", 0xB4B4B4},
    {0xFF00000B, "clInactiveBorder", 0xF4F7FC}, {0xFF00000C, "clAppWorkSpace", 0xABABAB},
    {0xFF000015, "cl3DDkShadow", 0x696969}, {0xFF000016, "cl3DLight", 0xE3E3E3},
    {0xFF00001A, "clHotLight", 0x0066CC}, {0xFF00001B, "clGradientActiveCaption", 0xB9D1EA},
    {0xFF00001C, "clGradientInactiveCaption", 0xD7E4F2}, {0xFF00001D, "clMenuHighlight", 0x3399FF},
    {0xFF000001, "clBackground", 0x000000}, {0xFF000004, "clMenu", 0xF0F0F0},
    {0xFF000005, "clWindow", 0xFFFFFF}, {0xFF000007, "clMenuText", 0x000000},
    {0xFF000008, "clWindowText", 0x000000}, {0xFF000009, "clCaptionText", 0x000000},
    {0xFF00000E, "clHighlightText", 0xFFFFFF}, {0xFF000012, "clBtnText", 0x000000},
    {0xFF000013, "clInactiveCaptionText", 0x000000}, {0xFF000014, "clBtnHighlight", 0xFFFFFF},
    {0xFF000017, "clInfoText", 0x000000}, {0xFF00001E, "clMenuBar", 0xF0F0F0},
    // The two special values have no appearance; they stay last.
    {0x1FFFFFFF, "clNone", 0}, {0x20000000, "clDefault", 0},
};
// Leaves out clNone and clDefault, whose Rgb of 0 is a filler and not black. An entry added after
// them would change which two are left out.
constexpr size_t kShownCount = std::size(kIdents) - 2;
} // namespace

QString ColorToString(TColor color)
{
    for (const TColorIdent& c : kIdents)
        if (c.Value == static_cast<uint32_t>(color))
            return QLatin1String(c.Name);
    // The cast to unsigned makes a negative TColor print as its bit pattern: 0xFF000019 has no
    // entry and becomes "$FF000019".
    return QLatin1Char('$') + QString::number(static_cast<uint32_t>(color), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

bool TryStringToColor(const QString& text, TColor& color)
{
    const QString t = text.trimmed();
    for (const TColorIdent& c : kIdents)
        if (t.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            color = static_cast<TColor>(c.Value);
            return true;
        }
    // Numbers as the settings files write them: "$FF00000F" is a system colour.
    int64_t v;
    // The range admits the signed and the unsigned spelling of a 32-bit value: -16777201 and
    // 4278190095 both end as 0xFF00000F. On failure color keeps what it had.
    if (!TryStrToInt64(t, v) || v < INT32_MIN || v > UINT32_MAX)
        return false;
    color = static_cast<TColor>(static_cast<uint32_t>(v));
    return true;
}

TColor StringToColor(const QString& text)
{
    TColor c;
    if (!TryStringToColor(text, c))
        throw EConvertError(QStringLiteral("'%1' is not a valid colour value").arg(text));
    return c;
}

QString ColorToString(const QColor& color)
{
    if (!color.isValid())
        return ColorToString(clNone);
    // rgb() carries alpha in its top byte where the table has 0, so without the mask an opaque
    // colour would match no entry.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    // The first entry wins: white gives clWhite although clWindow shows the same, so a system
    // colour read into a QColor can be written back under another name.
    for (size_t i = 0; i < kShownCount; ++i)
        if (kIdents[i].Rgb == rgb)
            return QLatin1String(kIdents[i].Name);
    // No identifier shows this way, so the number is written: QColor(0, 128, 255) gives
    // "$00FF8000".
    return ColorToString(QColorToColor(color));
}

bool TryStringToColor(const QString& text, QColor& color)
{
    TColor c;
    // Also fails for a number that parses but is a system index without an entry, such as
    // "$FF000019"; color is then left alone.
    return TryStringToColor(text, c) && TryColorToQColor(c, color);
}

TColor RGBToColor(int red, int green, int blue)
{
    // Only the low byte of each part counts, so 256 acts as 0. The top byte stays 0, and the
    // result can't be taken for a system colour.
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

bool TryColorToQColor(TColor color, QColor& result)
{
    const uint32_t u = static_cast<uint32_t>(color);
    // Must come before the byte split below, which would turn clNone into white and clDefault into
    // black.
    if (color == clNone || color == clDefault) {
        result = QColor();
        return true;
    }
    // A top byte of exactly 0xFF marks a system colour, found by its full value. Other top bytes
    // are ignored further down.
    if ((u & 0xFF000000u) == 0xFF000000u) {
        for (size_t i = 0; i < kShownCount; ++i)
            if (kIdents[i].Value == u) {
                result = QColor::fromRgb(kIdents[i].Rgb);
                return true;
            }
        return false;
    }
    result = QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
    return true;
}

QColor ColorToQColor(TColor color)
{
    QColor c;
    return TryColorToQColor(color, c) ? c : QColor();
}

TColor QColorToColor(const QColor& color)
{
    if (!color.isValid())
        return clNone;
    return RGBToColor(color.red(), color.green(), color.blue());
}

int32_t ColorToRGBValue(TColor color)
{
    const QColor c = ColorToQColor(color);
    // clNone, clDefault and unlisted system indexes have no appearance, so their raw low bytes are
    // swapped instead: clNone gives 0xFFFFFF and clDefault 0.
    if (!c.isValid())
        return (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
    return c.red() << 16 | c.green() << 8 | c.blue();
}
