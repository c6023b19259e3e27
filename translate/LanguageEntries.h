#pragma once
// The entry list of a language file being edited: lines "key=translation",
// kept sorted without regard to case in the locale's order, a line equal
// (without regard to case) to one already there not added twice.
#include "Utils/core/Utils_Ansi.h"
#include <QString>
#include <QStringList>

class TLanguageEntries {
public:
    // Empties the list and loads the file's lines; false when it cannot be read.
    bool LoadFile(const QString& fileName);
    // Writes the list, one line per entry with CR LF, in the encoding the
    // last loaded file was read with; in UTF-8 with its mark when those
    // bytes would read back as other text (ANSI that begins like a
    // byte-order mark, letters the code page lacks). False when it cannot
    // be written.
    bool SaveFile(const QString& fileName) const;
    // Adds each line of the file that is not empty, not a comment and whose
    // key is not in the list yet (keys compared without regard to case).
    bool AddFromFile(const QString& fileName);

    void Clear() { FLines.clear(); }
    // Drops empty and comment lines.
    void Refresh();
    void AddLine(const QString& line);
    // Sets an entry's translation; an empty text deletes the entry. The
    // list is sorted again.
    void Change(int index, const QString& translation);
    void Delete(int index);

    int Count() const { return static_cast<int>(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    QString Key(int index) const;
    QString Translation(int index) const;
    QStringList Keys() const;
    bool HasKey(const QString& key) const;
    // The first entry whose key begins with `text` (case-sensitive), or -1.
    int FindKeyPrefix(const QString& text) const;
    TTextEncoding Encoding() const { return FEncoding; }

    static QString KeyOf(const QString& line);
    static QString TranslationOf(const QString& line);

private:
    static QStringList ReadLines(const QString& fileName, bool& ok, TTextEncoding* encoding);
    QStringList FLines;
    TTextEncoding FEncoding = TTextEncoding::Ansi;
};
