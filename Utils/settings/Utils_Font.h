#pragma once
#include "Utils_Color.h"
#include <QFlags>
#include <QString>
#include <cstdint>
#include <functional>

class QColor;
class QFont;

enum class TFontStyle : uint8_t { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

enum class TFontPitch : uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// A font as the settings files keep it: what QFont holds plus the colour,
// the pitch and the character set, with a change notification. Setters
// raise OnChange unless an update is open (BeginUpdate/EndUpdate raise it
// once at the end).
class TFont {
public:
    TFont();
    TFont(const TFont& other);
    TFont& operator=(const TFont& other);  // copies the values, not OnChange; raises OnChange

    const QString& Name() const { return FName; }
    int Size() const { return FSize; }  // points
    TFontStyles Style() const { return FStyle; }
    TFontPitch Pitch() const { return FPitch; }
    TColor Color() const { return FColor; }
    int Charset() const { return FCharset; }
    void SetName(const QString& name);
    void SetSize(int size);
    void SetStyle(TFontStyles style);
    void SetPitch(TFontPitch pitch);
    void SetColor(TColor color);
    void SetCharset(int charset);

    void BeginUpdate();
    void EndUpdate();

    QFont ToQFont() const;
    QFont ToQFontOver(const QFont& base) const;  // base's other attributes kept
    void AssignQFont(const QFont& font);  // name, size, style, pitch; keeps colour and character set
    bool operator==(const TFont& other) const;

    std::function<void()> OnChange;

private:
    void changed();
    template <class T>
    void setField(T& field, const T& value)
    {
        field = value;
        changed();
    }
    QString FName;
    int FSize;
    TFontStyles FStyle;
    TFontPitch FPitch;
    TColor FColor;
    int FCharset;
    int FUpdates = 0;
    bool FPending = false;
};

// "B", "I", "U", "S" in that order.
QString FontStyleToText(TFontStyles style);
// Any of the letters anywhere, without regard to case.
TFontStyles TextToFontStyle(const QString& text);
// name,size,style,pitch,colour,charset (e.g. "MS Sans Serif,8,B,0,clBlack,1").
QString FontToText(const TFont& font);
// Fields separated by "," or ";", each trimmed; a number field that is not a
// number and missing trailing fields keep the font's value. An unreadable
// colour raises EConvertError after the fields before it were applied.
// OnChange is raised once at the end.
void TextToFont(const QString& text, TFont& font);
// The same forms for a QFont, whose colour travels beside it.
QString FontToText(const QFont& font, const QColor& color);
void TextToFont(const QString& text, QFont& font, QColor* color);
// Pixel width of `text` in the font.
int GetTextWidthForFont(const TFont& font, const QString& text);
int GetTextWidthForFont(const QFont& font, const QString& text);
