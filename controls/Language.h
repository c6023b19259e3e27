#pragma once
#include "Utils/core/Utils_Ansi.h"
#include <QString>
#include <QStringList>

class QObject;

// Language files and the translation of windows.
//
// A language file holds one "English=Translation" line per text; the English
// source is everything before the first "=". Windows are translated by
// walking an object and everything it owns (its Qt children, in order) and
// replacing the texts of their "Caption" and "Hint" properties. Caption and
// Hint are the properties of that name where a control publishes them, else
// the Qt text of the control: the text of buttons, labels and actions, the
// title of menus and group boxes, the tab text of a tab page and the window
// title of a window; Hint is the tool tip.

// An object whose dynamic property "Tag" is 555 keeps its texts, and so does
// everything it owns.
constexpr int NoTranslateTag = 555;

// The English source (everything before the first "=") and the
// translation of one line; both empty for a line without "=".
QString LanguageLineSource(const QString& line);
QString LanguageLineTranslation(const QString& line);
// The lines of a text, split at CR, LF or CR LF (no empty last line).
QStringList SplitLanguageLines(const QString& text);
// A language file's lines, decoded by byte-order mark, else as UTF-8 when
// the bytes are valid UTF-8, else in the ANSI code page (Kavro3 and Lisvarn
// alike); `encoding` the one found. False when the file cannot be read.
bool ReadLanguageLines(const QString& fileName, QStringList& lines, TTextEncoding* encoding = nullptr);

// Lines of "Name=Value", held sorted by the whole line without regard to
// letter case; of lines equal apart from case only the first added stays.
class TLanguageList {
public:
    void Clear() { FLines.clear(); }
    int Count() const { return int(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    // The lines of a text (split at CR, LF or CR LF) added to the list.
    void AddText(const QString& text);
    void AddLines(QStringList lines);
    // Reads a file whole: by byte-order mark, else the ANSI code page.
    // False (the list unchanged) when it cannot be read.
    bool AddFile(const QString& fileName);
    void Add(const QString& line);
    // The first line in list order whose name equals `name` without regard
    // to case; -1 when none.
    int IndexOfName(const QString& name) const;
    QString NameAt(int index) const;
    QString ValueAt(int index) const;

private:
    QStringList FLines;
};

// Trimmed of characters up to code 32 and without its first "&".
QString NormalizeLookUpText(const QString& text);
// The text through the list: a whole match of the normalised text (any
// case), else the first entry that is a proper prefix of it (exact case)
// followed by a blank, ".", "," or ":" with the rest of the text kept, else
// the normalised text.
QString LookUpTranslation(const TLanguageList& list, const QString& text);

// The current language file: one program-wide path, empty until set.
// Seam. Empty: nothing is translated.
void SetLanguageFilePath(const QString& path);
QString LanguageFilePath();
// The program's Language/ folder and the file a setting names inside it
// (empty when the name is empty or would leave the folder).
QString LanguageFolder();
QString LanguageFileInFolder(const QString& fileName);

QString TranslateString(const QString& text);
// The text unchanged when the file does not exist.
QString TranslateStringFromFile(const QString& languageFile, const QString& text);

// Translates the object and everything it owns (main thread). With
// `cacheEnglishTexts` the English texts it replaces are kept, once per
// window name, so that RestoreOriginalTexts can put them back.
void TranslateComponent(QObject* component, const QString& languageFile, bool cacheEnglishTexts);
void RestoreOriginalTexts(QObject* window);

// The English-text cache ("Window.Path.Caption=English" lines) and the
// windows cached so far, for inspection.
const TLanguageList& EnglishTextCache();
QStringList CachedWindowNames();
// Empties the cache, the cached-window names and the language list.
void ClearTranslationState();

// Caption and Hint of one object as described above. Read gives false when
// the object has no such text.
bool ReadTranslatableText(const QObject* object, const QString& property, QString& value);
bool WriteTranslatableText(QObject* object, const QString& property, const QString& value);
