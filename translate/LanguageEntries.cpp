/*
 * Holds the lines of a language file as whole strings in one sorted list and cuts key and
 * translation out of a line when asked. LoadFile, AddFromFile and Change all insert through
 * AddLine, which keeps the order; Refresh and Delete only remove, so the order holds. An index is
 * a place in that sorted list and may point to another entry after any change. LoadFile also
 * remembers the encoding, which SaveFile uses later.
 */
#include "LanguageEntries.h"
#include "controls/Language.h"
#include <QCollator>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {
const QCollator& collator()
{
    static const QCollator c = [] {
        QCollator col{QLocale::system()};
        col.setCaseSensitivity(Qt::CaseInsensitive);
        return col;
    }();
    return c;
}
}

QString TLanguageEntries::KeyOf(const QString& line)
{
    return LanguageLineSource(line);
}

QString TLanguageEntries::TranslationOf(const QString& line)
{
    return LanguageLineTranslation(line);
}

QStringList TLanguageEntries::ReadLines(const QString& fileName, bool& ok, TTextEncoding* encoding)
{
    QStringList lines;
    ok = ReadLanguageLines(fileName, lines, encoding);
    return lines;
}

bool TLanguageEntries::LoadFile(const QString& fileName)
{
    bool ok = false;
    TTextEncoding enc = TTextEncoding::Ansi;
    const QStringList lines = ReadLines(fileName, ok, &enc);
    // Cleared before the result is checked, so a failed load leaves an empty list. The encoding of
    // the last successful load stays.
    FLines.clear();
    if (!ok)
        return false;
    FEncoding = enc;
    for (const QString& l : lines)
        AddLine(l);
    return true;
}

bool TLanguageEntries::SaveFile(const QString& fileName) const
{
    QString text;
    for (const QString& l : FLines)
        text += l + QStringLiteral("\r\n");
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = EncodeTextBytes(text, FEncoding);
    // Bytes the reading would take for other text (ANSI that begins like a
    // byte-order mark or is valid UTF-8 once lines went, UTF-8 without a
    // mark that begins with U+FEFF, letters the code page lacks): UTF-8 with
    // its mark keeps the lines.
    if (DecodeTextBytesOrUtf8(bytes) != text)
        bytes = EncodeTextBytes(text, TTextEncoding::Utf8Bom);
    // The target is replaced only by commit, so a short write leaves the earlier file as it was.
    return f.write(bytes) == bytes.size() && f.commit();
}

bool TLanguageEntries::AddFromFile(const QString& fileName)
{
    bool ok = false;
    const QStringList lines = ReadLines(fileName, ok, nullptr);
    for (const QString& l : lines) {
        if (l.isEmpty() || l.startsWith(QLatin1Char(';')))
            continue;
        // The list grows during the loop, so of two lines with the same key in the file only the
        // first is added.
        if (!HasKey(KeyOf(l)))
            AddLine(l);
    }
    return ok;
}

void TLanguageEntries::Refresh()
{
    FLines.erase(std::remove_if(FLines.begin(), FLines.end(),
                                [](const QString& l) { return l.isEmpty() || l.startsWith(QLatin1Char(';')); }),
                 FLines.end());
}

// Compares whole lines: "a=b" and "A=B" count as one, but "a=b" and "a=c" both stay. The binary
// search needs a list sorted by this same collator.
void TLanguageEntries::AddLine(const QString& line)
{
    auto it = std::lower_bound(FLines.begin(), FLines.end(), line,
                               [](const QString& a, const QString& b) { return collator().compare(a, b) < 0; });
    if (it != FLines.end() && collator().compare(*it, line) == 0)
        return;
    FLines.insert(it, line);
}

void TLanguageEntries::Change(int index, const QString& translation)
{
    if (index < 0 || index >= Count())
        return;
    // The key is taken before the line goes. The new line may land at another index.
    const QString key = KeyOf(FLines[index]);
    FLines.removeAt(index);
    if (!translation.isEmpty())
        AddLine(key + QLatin1Char('=') + translation);
}

void TLanguageEntries::Delete(int index)
{
    if (index >= 0 && index < Count())
        FLines.removeAt(index);
}

QString TLanguageEntries::Key(int index) const { return index >= 0 && index < Count() ? KeyOf(FLines[index]) : QString(); }

QString TLanguageEntries::Translation(int index) const
{
    return index >= 0 && index < Count() ? TranslationOf(FLines[index]) : QString();
}

QStringList TLanguageEntries::Keys() const
{
    QStringList keys;
    for (const QString& l : FLines)
        keys << KeyOf(l);
    return keys;
}

bool TLanguageEntries::HasKey(const QString& key) const
{
    for (const QString& l : FLines)
        if (KeyOf(l).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An empty text matches the first entry, so it gives 0 unless the list is empty.
int TLanguageEntries::FindKeyPrefix(const QString& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (KeyOf(FLines[i]).startsWith(text, Qt::CaseSensitive))
            return i;
    return -1;
}
