/*
 * Converts a colour number, which keeps red in its lowest byte, to and from text and Qt's QColor.
 * Both text functions search one table, so a name written by ColorToString reads back as the same
 * number. System colours, those with the top bit set, stay symbolic in the number and are looked
 * up in the application palette only when a QColor is asked for. Going back from a QColor gives
 * plain RGB, so a system colour doesn't survive that round trip.
 */
#include "Utils_Color.h"
#include "Utils_String.h"
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace {
struct TColorIdent {
    uint32_t Value;
    const char* Name;
};
// The platform's colour identifiers; system colours are 0x80000000 + index.
constexpr TColorIdent kIdents[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"}, {0x008080, "clOlive"},
    {0x800000, "clNavy"}, {0x800080, "clPurple"}, {0x808000, "clTeal"}, {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"}, {0x00FF00, "clLime"}, {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"}, {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"}, {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
    {0x80000000, "clScrollBar"}, {0x80000001, "clBackground"}, {0x80000002, "clActiveCaption"},
    {0x80000003, "clInactiveCaption"}, {0x80000004, "clMenu"}, {0x80000005, "clWindow"},
    {0x80000006, "clWindowFrame"}, {0x80000007, "clMenuText"}, {0x80000008, "clWindowText"},
    {0x80000009, "clCaptionText"}, {0x8000000A, "clActiveBorder"}, {0x8000000B, "clInactiveBorder"},
    {0x8000000C, "clAppWorkSpace"}, {0x8000000D, "clHighlight"}, {0x8000000E, "clHighlightText"},
    {0x8000000F, "clBtnFace"}, {0x80000010, "clBtnShadow"}, {0x80000011, "clGrayText"},
    {0x80000012, "clBtnText"}, {0x80000013, "clInactiveCaptionText"}, {0x80000014, "clBtnHighlight"},
    {0x80000015, "cl3DDkShadow"}, {0x80000016, "cl3DLight"}, {0x80000017, "clInfoText"},
    {0x80000018, "clInfoBk"}, {0x8000001A, "clHotLight"}, {0x8000001B, "clGradientActiveCaption"},
    {0x8000001C, "clGradientInactiveCaption"}, {0x8000001D, "clMenuHighlight"}, {0x8000001E, "clMenuBar"},
    {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"},
};
} // namespace

QString ColorToString(TColor color)
{
    for (const TColorIdent& c : kIdents)
        if (c.Value == static_cast<uint32_t>(color))
            return QLatin1String(c.Name);
    // Padded to eight digits: 0x123456 has no name and gives "$00123456".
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
    // Numbers as the settings files write them: "$80000005" is a system colour.
    int64_t v;
    // Signed and unsigned spellings of 32 bits both pass: -1 and 4294967295 each end as
    // 0xFFFFFFFF. On failure color keeps its old value.
    if (!TryStrToInt64(t, v) || v < INT32_MIN || v > UINT32_MAX)
        return false;
    color = static_cast<TColor>(static_cast<uint32_t>(v));
    return true;
}

TColor StringToColor(const QString& text)
{
    TColor c;
    if (!TryStringToColor(text, c))
        throw EConvertError(QStringLiteral("'%1' is not a valid colour").arg(text));
    return c;
}

TColor RGBToColor(int red, int green, int blue)
{
    // Channels are cut to their low byte, not clamped, so 256 becomes 0. Red 255, green 128, blue
    // 0 give 0x0080FF.
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

QColor ColorToQColor(TColor color)
{
    // Both special values have the top bit clear, so they must be caught before the RGB step:
    // 0x1FFFFFFF would come out as white there.
    if (color == clNone)
        return QColor(Qt::transparent);
    // An invalid QColor stands for the default, and QColorToColor turns it back into clDefault.
    if (color == clDefault)
        return QColor();
    const uint32_t u = static_cast<uint32_t>(color);
    if (u & 0x80000000u) {
        const QPalette pal = QGuiApplication::palette();
        // The low byte is the system colour's index in decimal: 0x80000005 takes case 5, while
        // 0x8000000F is 15, has no case and gets the Button colour.
        switch (u & 0xFF) {
        case 5: return pal.color(QPalette::Base);
        case 8: case 7: case 18: return pal.color(QPalette::Text);
        case 13: case 29: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 16: return pal.color(QPalette::Mid);
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 20: return pal.color(QPalette::Light);
        case 21: return pal.color(QPalette::Shadow);
        case 22: return pal.color(QPalette::Midlight);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        case 26: return pal.color(QPalette::Link);
        default: return pal.color(QPalette::Button);
        }
    }
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color)
{
    if (!color.isValid())
        return clDefault;
    // Only full transparency becomes clNone; a half transparent colour loses its alpha and is kept
    // as RGB.
    if (color.alpha() == 0)
        return clNone;
    return RGBToColor(color.red(), color.green(), color.blue());
}
