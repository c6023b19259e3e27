/*
 * Holds a font as a set of plain values with change notification, and converts it to and from
 * QFont and a six-field text line. Every setter ends in changed(), which calls OnChange at once
 * or, inside BeginUpdate/EndUpdate, marks it pending for the outermost EndUpdate. The QFont text
 * overloads work through a temporary TFont, so the text form is written and parsed in one place.
 */
#include "Utils_Font.h"
#include "Utils/core/Utils_String.h"
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>

TFont::TFont()
    : FName(QStringLiteral("MS Sans Serif")), FSize(8), FPitch(TFontPitch::fpDefault), FColor(clWindowText), FCharset(1)
{
}

// Neither OnChange nor an open update is copied: the new object starts without a handler and with
// no update pending.
TFont::TFont(const TFont& other)
    : FName(other.FName), FSize(other.FSize), FStyle(other.FStyle), FPitch(other.FPitch), FColor(other.FColor),
      FCharset(other.FCharset)
{
}

TFont& TFont::operator=(const TFont& other)
{
    // Self-assignment raises nothing. Otherwise the fields are written directly, so changed() runs
    // once and not once per field; this object's own open update still holds it back.
    if (this != &other) {
        FName = other.FName;
        FSize = other.FSize;
        FStyle = other.FStyle;
        FPitch = other.FPitch;
        FColor = other.FColor;
        FCharset = other.FCharset;
        changed();
    }
    return *this;
}

// The setters don't compare with the old value: setting the same name again also counts as a
// change.
void TFont::SetName(const QString& name) { setField(FName, name); }
void TFont::SetSize(int size) { setField(FSize, size); }
void TFont::SetStyle(TFontStyles style) { setField(FStyle, style); }
void TFont::SetPitch(TFontPitch pitch) { setField(FPitch, pitch); }
void TFont::SetColor(TColor color) { setField(FColor, color); }
void TFont::SetCharset(int charset) { setField(FCharset, charset); }

void TFont::BeginUpdate()
{
    ++FUpdates;
}

void TFont::EndUpdate()
{
    // Calls nest, and only the one that brings the count to 0 notifies. An EndUpdate without a
    // BeginUpdate does nothing. FPending is cleared before the call, so a handler that opens its
    // own update starts afresh.
    if (FUpdates > 0 && --FUpdates == 0 && FPending) {
        FPending = false;
        if (OnChange)
            OnChange();
    }
}

void TFont::changed()
{
    if (FUpdates > 0) {
        FPending = true;
        return;
    }
    if (OnChange)
        OnChange();
}

QFont TFont::ToQFont() const
{
    return ToQFontOver(QFont());
}

QFont TFont::ToQFontOver(const QFont& base) const
{
    QFont f(base);
    f.setFamily(FName);
    // A size of 0 or less leaves the base's size in place. Colour and character set have no
    // counterpart here and are not carried over.
    if (FSize > 0)
        f.setPointSize(FSize);
    f.setBold(FStyle.testFlag(TFontStyle::fsBold));
    f.setItalic(FStyle.testFlag(TFontStyle::fsItalic));
    f.setUnderline(FStyle.testFlag(TFontStyle::fsUnderline));
    f.setStrikeOut(FStyle.testFlag(TFontStyle::fsStrikeOut));
    f.setFixedPitch(FPitch == TFontPitch::fpFixed);
    // The hint is only ever added: for the other pitches the base's own hint stays.
    if (FPitch == TFontPitch::fpFixed)
        f.setStyleHint(QFont::TypeWriter);
    return f;
}

void TFont::AssignQFont(const QFont& font)
{
    // Groups the three setters below into a single OnChange.
    BeginUpdate();
    SetName(font.family());
    // QFont reports -1 for the unit it was not set in. Pixels are turned into points at 96 dpi: 16
    // px gives 12, and 13 px gives 9.75, rounded to 10. With neither, the old size stays.
    if (font.pointSize() > 0)
        SetSize(font.pointSize());
    else if (font.pixelSize() > 0)
        SetSize(qRound(font.pixelSize() * 72.0 / 96.0));
    TFontStyles s;
    s.setFlag(TFontStyle::fsBold, font.bold());
    s.setFlag(TFontStyle::fsItalic, font.italic());
    s.setFlag(TFontStyle::fsUnderline, font.underline());
    s.setFlag(TFontStyle::fsStrikeOut, font.strikeOut());
    SetStyle(s);
    // QFont knows only fixed or not, so fpVariable does not survive a trip through it.
    SetPitch(font.fixedPitch() ? TFontPitch::fpFixed : TFontPitch::fpDefault);
    EndUpdate();
}

bool TFont::operator==(const TFont& other) const
{
    return FName == other.FName && FSize == other.FSize && FStyle == other.FStyle && FPitch == other.FPitch &&
           FColor == other.FColor && FCharset == other.FCharset;
}

QString FontStyleToText(TFontStyles style)
{
    QString r;
    if (style.testFlag(TFontStyle::fsBold))
        r += QLatin1Char('B');
    if (style.testFlag(TFontStyle::fsItalic))
        r += QLatin1Char('I');
    if (style.testFlag(TFontStyle::fsUnderline))
        r += QLatin1Char('U');
    if (style.testFlag(TFontStyle::fsStrikeOut))
        r += QLatin1Char('S');
    return r;
}

TFontStyles TextToFontStyle(const QString& text)
{
    // Letters missing from the text clear their style, so "sb" gives exactly bold and strike-out,
    // and an empty text gives none.
    const QString t = text.toUpper();
    TFontStyles s;
    s.setFlag(TFontStyle::fsBold, t.contains(QLatin1Char('B')));
    s.setFlag(TFontStyle::fsItalic, t.contains(QLatin1Char('I')));
    s.setFlag(TFontStyle::fsUnderline, t.contains(QLatin1Char('U')));
    s.setFlag(TFontStyle::fsStrikeOut, t.contains(QLatin1Char('S')));
    return s;
}

QString FontToText(const TFont& font)
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(font.Name())
        .arg(font.Size())
        .arg(FontStyleToText(font.Style()))
        .arg(static_cast<int>(font.Pitch()))
        .arg(ColorToString(font.Color()))
        .arg(font.Charset());
}

void TextToFont(const QString& text, TFont& font)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    const QStringList f = text.split(separators);
    font.BeginUpdate();
    // Closes the update on every way out, including the exception from StringToColor; otherwise
    // the font would stay in update mode and never notify again.
    struct EndUpdate {
        TFont& F;
        ~EndUpdate() { F.EndUpdate(); }
    } guard{font};
    auto field = [&](int i) { return i < f.size() ? f[i].trimmed() : QString(); };
    int32_t n;
    if (!field(0).isEmpty())
        font.SetName(field(0));
    if (TryStrToInt(field(1), n))
        font.SetSize(n);
    // An empty third field clears the style, while a missing one keeps it: "Arial,10," sets no
    // style, "Arial,10" leaves it as it was.
    if (f.size() > 2)
        font.SetStyle(TextToFontStyle(field(2)));
    // Checked before the cast so that FPitch only receives one of the three enumerators.
    if (TryStrToInt(field(3), n) && n >= 0 && n <= 2)
        font.SetPitch(static_cast<TFontPitch>(n));
    // May throw; the character set after it is then not read.
    if (f.size() > 4 && !field(4).isEmpty())
        font.SetColor(StringToColor(field(4)));
    if (TryStrToInt(field(5), n))
        font.SetCharset(n);
}

QString FontToText(const QFont& font, const QColor& color)
{
    TFont f;
    // The character set is not taken from the QFont, so this form writes the default 1 as the last
    // field.
    f.AssignQFont(font);
    f.SetColor(QColorToColor(color));
    return FontToText(f);
}

void TextToFont(const QString& text, QFont& font, QColor* color)
{
    TFont f;
    // Seeds f with the caller's values, so fields absent from the text come back unchanged. A size
    // in pixels comes back in points, though: 16 px becomes 12 pt.
    f.AssignQFont(font);
    if (color)
        f.SetColor(QColorToColor(*color));
    // What was read before a failing field is kept, as for TFont.
    struct Apply {
        TFont& F;
        QFont& Font;
        QColor* Color;
        ~Apply()
        {
            // Running in the destructor covers both the normal return and an exception. The
            // caller's font serves as the base, which keeps attributes that TFont does not hold.
            Font = F.ToQFontOver(Font);
            if (Color)
                *Color = ColorToQColor(F.Color());
        }
    } apply{f, font, color};
    TextToFont(text, f);
}

int GetTextWidthForFont(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

int GetTextWidthForFont(const TFont& font, const QString& text)
{
    return GetTextWidthForFont(font.ToQFont(), text);
}
