/*
 * Holds the entries of an ini file in memory as one vector sorted by "section/key", and reads,
 * changes and writes them. Loading decodes and parses a file into that vector and swaps it in.
 * Typed reads and writes turn values into text and go through ReadString and WriteString, which
 * find their place by binary search, so the vector has to stay sorted and free of duplicate names.
 * WriteString and the erasing methods call MarkChanged when they alter something, and
 * SaveIfChanged, also run by the destructor, writes the file when FChanged is set. The entries,
 * file name and flags are shared under FMonitor.
 */
#include "ZrIniFile.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils_Color.h"
#include "Utils/core/Utils_Files.h"
#include "Utils_Font.h"
#include "Utils_Props.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QListWidget>
#include <QLocale>
#include <QMetaProperty>
#include <QSaveFile>
#include <QTextCodec>
#include <QWidget>
#include <algorithm>

namespace {

// Begins with ";" so that ParseIniText skips the header lines ToText writes.
const QString kDashLine = QStringLiteral(";") + QString(59, QLatin1Char('-'));
const QLatin1String kCrLf("\r\n");

// Builds the one string that entries are sorted and searched by: section "Main" and key "Port"
// give "Main/Port". Lookups and inserts have to build it the same way or they miss each other's
// entries.
QString EntryName(const QString& section, const QString& ident)
{
    QString name;
    name.reserve(section.size() + 1 + ident.size());
    name.append(section).append(QLatin1Char('/')).append(ident);
    return name;
}

// A line break inside a section, key or value would turn into further lines
// of the file (and further entries on the next load): it is stored as a blank.
QString SingleLine(const QString& text)
{
    // Text without a line break is returned as it is. In the other case each character is replaced
    // on its own, so a CR LF pair becomes two blanks.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString s = text;
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Order used by the binary searches. It has to agree with the sort in ParseIniText, otherwise
// lower_bound lands in the wrong place.
bool NameLess(const TNameValueRec& rec, const QString& name) { return rec.FName < name; }

// Where a save splits an entry name into section and key: at its first "/",
// as the file has always been written, unless the key would then not read
// back as itself (an "=" in it, or a first ";" or "["); then where the
// section name ends.
qsizetype SaveSplit(const TNameValueRec& rec)
{
    // Name "x/y=z/key" with section "x/y=z" has its first "/" at 1 and FSectionEnd 5. Split at 1,
    // the key "y=z/key" would be cut at its "=" on loading, so 5 is returned. A plain "a/b/c" is
    // split at 1 into [a] and "b/c", which joins to the same name again when loaded.
    const QStringView name(rec.FName);
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0 || rec.FSectionEnd <= slash || rec.FSectionEnd >= name.size()
        || name[rec.FSectionEnd] != QLatin1Char('/'))
        return slash;
    const QStringView key = name.mid(slash + 1);
    if (key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))
        return rec.FSectionEnd;
    return slash;
}

// Rectangle and point texts: optional brackets of any of the three kinds.
QString StripBrackets(const QString& text)
{
    // The two ends are tested separately, so "[1,2)" is stripped to "1,2" as well. The size test
    // keeps a lone bracket from counting as both ends.
    if (text.size() >= 2 && QStringLiteral("([{").contains(text.front())
        && QStringLiteral(")]}").contains(text.back()))
        return text.mid(1, text.size() - 2);
    return text;
}

// Leaves the field untouched when the part is not a whole number. Callers fill the field with the
// default first, so each bad part falls back by itself.
void TakeInt(const QString& part, int& field)
{
    bool ok = false;
    const int v = part.trimmed().toInt(&ok);
    if (ok)
        field = v;
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

// --- Text forms ---------------------------------------------------------

QString ColorToIniText(const QColor& color)
{
    return ColorToString(color);
}

bool IniTextToColor(const QString& text, QColor& color)
{
    return TryStringToColor(text, color);
}

QString FontToIniText(const QFont& font, const QColor& fontColor)
{
    return FontToText(font, fontColor);
}

void IniTextToFont(const QString& text, QFont& font, QColor* fontColor)
{
    TextToFont(text, font, fontColor);
}

// Walks the text once with views into it and makes one record per "key=value" line, named by the
// last section header seen. "[Main]" followed by "Port=5" gives FName "Main/Port", FValue "5" and
// section end 4. The result is sorted and without duplicate names, as the binary searches need.
std::vector<TNameValueRec> ParseIniText(const QString& text)
{
    std::vector<TNameValueRec> entries;
    // A rough guess of the number of entries that sets the capacity, not a limit.
    entries.reserve(static_cast<size_t>(text.size() / 24 + 1));
    // Keys ahead of the first section header belong to the empty section and get names such as
    // "/Port".
    QString prefix = QStringLiteral("/");
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && data[end] != QLatin1Char('\r') && data[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line(data + pos, end - pos);
        // CR LF, LF or CR ends the line.
        pos = end;
        // The pos++ inside the condition steps over the break character whichever it is; the line
        // after it steps over the LF of a CR LF pair. The pos < n tests come first so that nothing
        // is read past the end of the text.
        if (pos < n && data[pos++] == QLatin1Char('\r') && pos < n && data[pos] == QLatin1Char('\n'))
            ++pos;

        // Lines are not trimmed, so a ";" counts as a comment mark in the first column only, and
        // blanks around keys and values are kept.
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        // The "]" has to be the last character. "[a]=1" is therefore no header but an entry with
        // the key "[a]".
        if (line.size() >= 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
            prefix = line.mid(1, line.size() - 2).toString();
            prefix.append(QLatin1Char('/'));
            continue;
        }
        // The first "=" separates key and value, so "a=b=c" gives key "a" and value "b=c". A line
        // without "=" is dropped and will be absent from the next save.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString name;
        name.reserve(prefix.size() + eq);
        name.append(prefix).append(line.left(eq));
        // The last argument is the index of the "/" after the section: the prefix "Main/" has size
        // 5, so 4. SaveSplit needs it because a section name may itself contain "/".
        entries.emplace_back(std::move(name), line.mid(eq + 1).toString(), prefix.size() - 1);
    }
    // Sorted once; of equal names the first in file order survives.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TNameValueRec& a, const TNameValueRec& b) { return a.FName < b.FName; });
    // unique compares neighbours and keeps the first of them, which is why the sort must come
    // before it and must be stable.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TNameValueRec& a, const TNameValueRec& b) { return a.FName == b.FName; }),
                  entries.end());
    return entries;
}

// --- Life cycle -----------------------------------------------------------

TZrIniFile::TZrIniFile(const QString& fileName)
{
    // With an empty name the object works purely in memory: nothing is loaded, and the constructor
    // does not turn on saving at destruction.
    if (!fileName.isEmpty()) {
        LoadFrom(fileName, true);
        SaveWhenExit = true;
    }
}

TZrIniFile::~TZrIniFile()
{
    if (SaveWhenExit && !FFileName.isEmpty())
        SaveIfChanged();
}

QString TZrIniFile::FileName() const
{
    // Many methods here call others that take the same lock again, for instance SaveIfChanged,
    // SaveToFile and ToText, so FMonitor has to allow repeated locking by one thread.
    TZrMonitorLock lock(FMonitor);
    return FFileName;
}

bool TZrIniFile::Changed() const
{
    TZrMonitorLock lock(FMonitor);
    return FChanged;
}

bool TZrIniFile::LoadFailed() const
{
    TZrMonitorLock lock(FMonitor);
    return FLoadFailed;
}

void TZrIniFile::Report(const QString& text, const QString& caption) const
{
    FMonitor.Report(text, caption);
}

// With takeFileName the file becomes the object's own, so its name and load result are recorded.
// Without it just the entries are taken over and later saves still go to the old name.
void TZrIniFile::LoadFrom(const QString& fileName, bool takeFileName)
{
    // The file is read and parsed before the lock is taken: readers on other
    // threads wait only for the swap.
    // The file routine reports a read failure itself; a file that exists
    // and holds bytes but gave none could not be read.
    const QByteArray bytes = ReadFileToBytes(fileName);
    RemoveStaleSaveTemporaries(fileName);  // copies of killed saves may hold stored secrets
    const QFileInfo info(fileName);
    // A missing file and an empty one are both no failure and give an empty set of entries. A
    // directory, or a file with a size but no bytes read, is one.
    const bool failed = bytes.isEmpty() && info.exists() && (info.isDir() || info.size() > 0);
    std::vector<TNameValueRec> entries;
    if (!failed)
        entries = ParseIniText(DecodeTextBytes(bytes));
    TZrMonitorLock lock(FMonitor);
    // FLoadFailed speaks of the object's own file alone. A failed copy from elsewhere must not set
    // it, because SaveToFile refuses to write the own file while it is set.
    if (takeFileName) {
        FFileName = fileName;
        FLoadFailed = failed;
    }
    // The swap keeps the locked time short. The old entries end up in the local vector, which is
    // declared before the lock and so is destroyed after the lock has been released.
    if (!failed)
        FNameValueRec.swap(entries);
    else if (takeFileName)
        FNameValueRec.clear();  // a copy from another file that fails keeps what the object holds
}

void TZrIniFile::LoadNewIniFile(const QString& fileName, bool saveCurrIniFile)
{
    // Has to come before LoadFrom, which replaces both the file name and the entries that the
    // pending changes belong to.
    if (saveCurrIniFile)
        SaveIfChanged();
    LoadFrom(fileName, true);  // replaces the entries
}

void TZrIniFile::ReloadIniFile()
{
    // FileName() returns a copy and gives the lock back, so the reading itself runs unlocked.
    // Entries in memory are replaced by those of the file, without a save beforehand.
    LoadFrom(FileName(), true);
}

// Replaces the whole set of entries instead of merging, while the object's own file name stays.
void TZrIniFile::CopyFromFile(const QString& fileName)
{
    LoadFrom(fileName, false);
}

// Writes the entries in their sorted order, with a new section line whenever the section differs
// from that of the entry before. The views point into FNameValueRec, so the lock must be held
// until the text is complete.
QString TZrIniFile::ToText() const
{
    TZrMonitorLock lock(FMonitor);
    QString text;
    // Room for the header lines; the 3 added per entry below is for "=" and CR LF. Section lines
    // are not counted, which at worst costs a reallocation.
    qsizetype size = 200;
    for (const TNameValueRec& r : FNameValueRec)
        size += r.FName.size() + r.FValue.size() + 3;
    text.reserve(size);
    text.append(kDashLine).append(kCrLf);
    text.append(QStringLiteral("; Created at "))
        .append(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat))
        .append(kCrLf);
    text.append(kDashLine).append(kCrLf);
    QStringView section;  // the empty section needs no section line
    for (const TNameValueRec& r : FNameValueRec) {
        const QStringView name(r.FName);
        const qsizetype slash = SaveSplit(r);
        const QStringView sec = slash < 0 ? QStringView() : name.left(slash);
        // Should a section turn up a second time further down, it gets a second header. That does
        // no harm, since ParseIniText joins entries by name and not by block.
        if (sec != section) {
            text.append(kCrLf).append(QLatin1Char('[')).append(sec).append(QLatin1Char(']')).append(kCrLf);
            section = sec;
        }
        // For a name without "/", slash is -1 and mid(0) takes the whole name as the key.
        text.append(name.mid(slash + 1)).append(QLatin1Char('=')).append(r.FValue).append(kCrLf);
    }
    return text;
}

// Common end of the save methods. With ownFile the load failure guard applies and success clears
// FChanged; a copy to another place does neither.
bool TZrIniFile::SaveToFile(const QString& fileName, bool ownFile)
{
    TZrMonitorLock lock(FMonitor);
    if (fileName.isEmpty())
        return false;
    // After a failed load the object was emptied, so writing now would replace a file whose
    // contents were never seen.
    if (ownFile && FLoadFailed) {
        Report(QStringLiteral("Can not save file %1: it could not be read, so it is kept as it is!").arg(fileName),
               QStringLiteral("Error"));
        return false;
    }
    const QString text = ToText();
    QByteArray bytes;
    // An empty encoding name, or one Qt has no codec for, falls through to StringToAnsi.
    if (QTextCodec* codec = FEncoding.isEmpty() ? nullptr : QTextCodec::codecForName(FEncoding))
        bytes = codec->fromUnicode(text);
    else
        bytes = StringToAnsi(text);

    // Written beside the file and renamed over it: a crash mid-save leaves
    // the old file whole.
    const QFileInfo info(fileName);
    QSaveFile file(fileName);
    // The steps depend on one another and stop at the first failure: folder, open, write, commit.
    // A short write counts as failure too, so commit, which puts the new file in place of the old,
    // is reached with complete data only.
    const bool ok = ForceFolder(info.absolutePath()) != 2 && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        // Makes QSaveFile discard what was written, so the existing file stays as it was.
        file.cancelWriting();
        Report(QStringLiteral("Can not create file ") + fileName, QStringLiteral("Error"));
        return false;
    }
    if (ownFile)
        FChanged = false;
    return true;
}

bool TZrIniFile::SaveIfChanged()
{
    TZrMonitorLock lock(FMonitor);
    // Returns true without touching the disk when nothing has changed, so true does not mean that
    // a file was written.
    return FChanged ? SaveToFile(FFileName, true) : true;
}

bool TZrIniFile::SaveAnyWay()
{
    TZrMonitorLock lock(FMonitor);
    // Writes even without a change, but the guard for a file that could not be loaded still holds.
    return SaveToFile(FFileName, true);
}

bool TZrIniFile::SaveIniFileAs(const QString& fileName)
{
    TZrMonitorLock lock(FMonitor);
    // The flag describes the old file and says nothing about a new one, so it is dropped when the
    // name differs. With the same name it stays, and the save is refused.
    if (fileName != FFileName)
        FLoadFailed = false;
    FFileName = fileName;
    return SaveToFile(FFileName, true);
}

bool TZrIniFile::CopyToFile(const QString& fileName)
{
    // A copy elsewhere is not a save of the object's own file: a pending
    // change stays pending.
    TZrMonitorLock lock(FMonitor);
    // Copying onto the own name is a real save, so it has to pass the load failure guard and clear
    // FChanged.
    if (fileName == FFileName)
        return SaveToFile(fileName, true);
    return SaveToFile(fileName, false);
}

void TZrIniFile::Clear()
{
    TZrMonitorLock lock(FMonitor);
    FNameValueRec.clear();
}

// --- Sections -------------------------------------------------------------

int TZrIniFile::FindSection(const QString& section) const
{
    // Names that begin with the prefix sort directly from the prefix on, so the first name not
    // less than it decides. The "/" is part of the search, otherwise "Main" would also find
    // "Main2/Port". The index returned holds only as long as the caller keeps the lock.
    const QString prefix = section + QLatin1Char('/');
    auto it = std::lower_bound(FNameValueRec.begin(), FNameValueRec.end(), prefix, NameLess);
    if (it != FNameValueRec.end() && it->FName.startsWith(prefix))
        return static_cast<int>(it - FNameValueRec.begin());
    return -1;
}

bool TZrIniFile::SectionExists(const QString& section) const
{
    TZrMonitorLock lock(FMonitor);
    return FindSection(section) >= 0;
}

void TZrIniFile::GetSectionList(QStringList& sections) const
{
    TZrMonitorLock lock(FMonitor);
    sections.clear();
    for (const TNameValueRec& r : FNameValueRec) {
        // Takes the section up to the first "/", so section "a/b" is listed as "a". Names with the
        // same beginning are neighbours in the sorted vector, so comparing with the last one added
        // is enough to avoid duplicates.
        const QString sec = r.FName.left(r.FName.indexOf(QLatin1Char('/')));
        if (sections.isEmpty() || sections.back() != sec)
            sections.append(sec);
    }
}

// Appends "key=value" lines to the caller's list without clearing it; a missing section leaves the
// list as it was.
void TZrIniFile::ReadSection(const QString& section, QStringList& toString) const
{
    TZrMonitorLock lock(FMonitor);
    const int first = FindSection(section);
    if (first < 0)
        return;
    const QString prefix = section + QLatin1Char('/');
    for (size_t i = static_cast<size_t>(first); i < FNameValueRec.size() && FNameValueRec[i].FName.startsWith(prefix); ++i)
        toString.append(FNameValueRec[i].FName.mid(prefix.size()) + QLatin1Char('=') + FNameValueRec[i].FValue);
}

void TZrIniFile::EraseSection(const QString& section)
{
    TZrMonitorLock lock(FMonitor);
    const int first = FindSection(section);
    if (first < 0)
        return;
    // The section is one unbroken run in the sorted vector, so it can be erased as a single range
    // from the first hit to the first name without the prefix.
    const QString prefix = section + QLatin1Char('/');
    auto begin = FNameValueRec.begin() + first;
    auto end = std::find_if(begin, FNameValueRec.end(),
                            [&](const TNameValueRec& r) { return !r.FName.startsWith(prefix); });
    FNameValueRec.erase(begin, end);
    MarkChanged();
}

void TZrIniFile::RenameSection(const QString& oldSectionName, const QString& newSectioName)
{
    TZrMonitorLock lock(FMonitor);
    // Cleaned up first so that the comparison below uses the form WriteString would store.
    const QString newName = SingleLine(newSectioName);
    if (oldSectionName == newName)
        return;
    QStringList lines;
    ReadSection(oldSectionName, lines);
    if (lines.isEmpty())
        return;
    // The erase must come before the writing. Renaming "a" to "a/b" creates names that also begin
    // with "a/", and a later erase would remove them again. The entries survive in lines, which
    // holds copies.
    EraseSection(oldSectionName);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Entries already present under the new name are kept, except those with the same key,
        // which get the new value.
        WriteString(newName, line.left(eq), line.mid(eq + 1));
    }
}

void TZrIniFile::CopySection(const TZrIniFile& fromIni, const QString& secFromName, const QString& secToName,
                             bool clearIniSectionBeforeCopy)
{
    // The source is copied out first, so the two locks are never held together.
    QStringList lines;
    fromIni.ReadSection(secFromName, lines);
    TZrMonitorLock lock(FMonitor);
    // Clearing after the source has been read also lets a section be copied onto itself without
    // losing its entries.
    if (clearIniSectionBeforeCopy)
        EraseSection(secToName);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        WriteString(secToName, line.left(eq), line.mid(eq + 1));
    }
}

// --- Entries --------------------------------------------------------------

bool TZrIniFile::GetNameIndex(const QString& section, const QString& ident, int& index) const
{
    const QString name = EntryName(section, ident);
    TZrMonitorLock lock(FMonitor);
    auto it = std::lower_bound(FNameValueRec.begin(), FNameValueRec.end(), name, NameLess);
    // When the name is not found, index is the place where it would be inserted, which can equal
    // Count(). It is a valid entry only if true is returned.
    index = static_cast<int>(it - FNameValueRec.begin());
    return it != FNameValueRec.end() && it->FName == name;
}

int TZrIniFile::Count() const
{
    TZrMonitorLock lock(FMonitor);
    return static_cast<int>(FNameValueRec.size());
}

TNameValueRec TZrIniFile::Entry(int index) const
{
    TZrMonitorLock lock(FMonitor);
    // An index outside the vector gives an empty record. Callers looping up to Count() can get
    // here when another thread removes entries meanwhile.
    if (index < 0 || static_cast<size_t>(index) >= FNameValueRec.size())
        return {};
    return FNameValueRec[static_cast<size_t>(index)];
}

// The comparison is exact, case included, so "Port" and "port" are two entries. An entry stored
// with an empty value returns that empty value, not the default.
QString TZrIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const QString name = EntryName(section, ident);
    TZrMonitorLock lock(FMonitor);
    auto it = std::lower_bound(FNameValueRec.begin(), FNameValueRec.end(), name, NameLess);
    if (it != FNameValueRec.end() && it->FName == name)
        return it->FValue;
    return defaultValue;
}

// The other write methods end here. Section, key and value are made single lines before the
// search, so the stored name is the one the file will hold.
void TZrIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString sec = SingleLine(section);
    QString name = EntryName(sec, SingleLine(ident));
    QString v = SingleLine(value);
    TZrMonitorLock lock(FMonitor);
    auto it = std::lower_bound(FNameValueRec.begin(), FNameValueRec.end(), name, NameLess);
    if (it != FNameValueRec.end() && it->FName == name) {
        // Writing the value an entry already has is no change and therefore causes no save.
        if (it->FValue != v) {
            it->FValue = std::move(v);
            MarkChanged();
        }
        return;
    }
    // lower_bound gave the first name greater than the new one, so inserting there keeps the
    // vector sorted. sec.size() is the index of the "/" in the name.
    FNameValueRec.emplace(it, std::move(name), std::move(v), sec.size());
    MarkChanged();
}

void TZrIniFile::DeleteString(const QString& section, const QString& ident)
{
    const QString name = EntryName(section, ident);
    TZrMonitorLock lock(FMonitor);
    auto it = std::lower_bound(FNameValueRec.begin(), FNameValueRec.end(), name, NameLess);
    // Deleting an entry that does not exist leaves the change flag alone.
    if (it != FNameValueRec.end() && it->FName == name) {
        FNameValueRec.erase(it);
        MarkChanged();
    }
}

namespace {
// Shared path of the integer reads. An empty or missing value gives the default silently; a value
// that parse rejects gives the default too and, if wanted, a report such as "Main,Port = abc".
template <class T, class Parse>
T ReadNumber(const TZrIniFile& ini, const QString& section, const QString& ident, T defaultValue, bool report,
             Parse parse, const std::function<void(const QString&)>& reportFn)
{
    const QString s = ini.ReadString(section, ident, QString());
    if (s.isEmpty())
        return defaultValue;
    bool ok = false;
    const T v = parse(s, ok);
    if (ok)
        return v;
    if (report)
        reportFn(section + QLatin1Char(',') + ident + QStringLiteral(" = ") + s);
    return defaultValue;
}
}  // namespace

// Text that is no number or does not fit 32 bits, such as "3000000000", counts as failed and gives
// the default.
int32_t TZrIniFile::ReadInteger(const QString& section, const QString& ident, int32_t defaultValue,
                                bool outExceptInfo) const
{
    return ReadNumber<int32_t>(
        *this, section, ident, defaultValue, outExceptInfo, [](const QString& s, bool& ok) { return s.toInt(&ok); },
        [this](const QString& t) { Report(t, QStringLiteral("Error!")); });
}

void TZrIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value)
{
    WriteString(section, ident, QString::number(value));
}

int64_t TZrIniFile::ReadInt64(const QString& section, const QString& ident, int64_t defaultValue,
                              bool outExceptInfo) const
{
    return ReadNumber<int64_t>(
        *this, section, ident, defaultValue, outExceptInfo,
        [](const QString& s, bool& ok) { return static_cast<int64_t>(s.toLongLong(&ok)); },
        [this](const QString& t) { Report(t, QStringLiteral("Error!")); });
}

void TZrIniFile::WriteInt64(const QString& section, const QString& ident, int64_t value)
{
    WriteString(section, ident, QString::number(value));
}

uint64_t TZrIniFile::ReadUInt64(const QString& section, const QString& ident, uint64_t defaultValue,
                                bool outExceptInfo) const
{
    return ReadNumber<uint64_t>(
        *this, section, ident, defaultValue, outExceptInfo,
        [](const QString& s, bool& ok) {
            // A minus sign is refused before the conversion, so "-1" gives the default. Both this
            // test and the conversion have to succeed.
            ok = !s.trimmed().startsWith(QLatin1Char('-'));
            bool parsed = false;
            const uint64_t v = s.toULongLong(&parsed);
            ok = ok && parsed;
            return v;
        },
        [this](const QString& t) { Report(t, QStringLiteral("Error!")); });
}

void TZrIniFile::WriteUInt64(const QString& section, const QString& ident, uint64_t value)
{
    WriteString(section, ident, QString::number(value));
}

int32_t TZrIniFile::ReadIntegerHex(const QString& section, const QString& ident, int32_t defaultValue) const
{
    return ReadNumber<int32_t>(
        *this, section, ident, defaultValue, true,
        [](const QString& s, bool& ok) {
            const QString t = s.trimmed();
            // Accepts bare hex digits: "FF" gives 255, while "0xFF", "+FF" and "-FF" are reported
            // and give the default.
            ok = !t.startsWith(QLatin1Char('-')) && !t.startsWith(QLatin1Char('+'))
                && !t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
            bool parsed = false;
            // Parsed as unsigned so that the full 32 bits can be used; the cast below keeps the
            // bits, and "FFFFFFFF" becomes -1.
            const uint32_t v = t.toUInt(&parsed, 16);
            ok = ok && parsed;
            return static_cast<int32_t>(v);
        },
        [this](const QString& t) { Report(t, QStringLiteral("Error!")); });
}

bool TZrIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    const QString s = ReadString(section, ident, QString());
    if (s.isEmpty())
        return defaultValue;
    if (s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("0"))
        return false;
    // Other numbers are true unless zero, so "2" and "-1" are true and "00" is false. Text that is
    // neither a number nor true or false, such as "yes", gives the default without a report.
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    if (ok)
        return n != 0;
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

void TZrIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, BoolText(value));
}

QChar TZrIniFile::ReadChar(const QString& section, const QString& ident, QChar defaultValue) const
{
    const QString s = ReadString(section, ident, QString());
    return s.isEmpty() ? defaultValue : s.at(0);
}

void TZrIniFile::WriteChar(const QString& section, const QString& ident, QChar value)
{
    // A null character is stored as empty text, which ReadChar answers with its default.
    WriteString(section, ident, value.isNull() ? QString() : QString(value));
}

double TZrIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    return StrToFloatAnySeparator(ReadString(section, ident, QString()), defaultValue);
}

void TZrIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // Written with the separator in force at this moment, so the text in the file depends on it.
    WriteString(section, ident, FloatToStrWithSeparator(value, ProgramDecimalSeparator()));
}

QColor TZrIniFile::ReadColor(const QString& section, const QString& ident, const QColor& defaultValue) const
{
    const QString s = ReadString(section, ident, QString());
    QColor c;
    // The converted colour counts only if the conversion succeeded; missing or unreadable text
    // gives the default.
    return !s.isEmpty() && IniTextToColor(s, c) ? c : defaultValue;
}

void TZrIniFile::WriteColor(const QString& section, const QString& ident, const QColor& value)
{
    WriteString(section, ident, ColorToIniText(value));
}

void TZrIniFile::ReadFont(QFont& setFont, const QString& section, const QString& ident, const QFont& defFont,
                          QColor* fontColor, const QColor& defColor) const
{
    QString s = ReadString(section, ident, QString());
    // The default is turned into text as well, so the font and its colour are set by the same
    // conversion whether or not an entry exists.
    if (s.isEmpty())
        s = FontToIniText(defFont, defColor);
    IniTextToFont(s, setFont, fontColor);
}

void TZrIniFile::WriteFont(const QString& section, const QString& ident, const QFont& font, const QColor& fontColor)
{
    WriteString(section, ident, FontToIniText(font, fontColor));
}

// The text holds left, top, right and bottom, with right meaning left plus width. QRect::right()
// is one less, so it must not be used here. "[10,20,110,70]" gives a rectangle at 10,20 that is
// 100 wide and 50 high.
QRect TZrIniFile::ReadRect(const QString& section, const QString& ident, const QRect& defaultValue) const
{
    const QString s = StripBrackets(ReadString(section, ident, QString()));
    int left = defaultValue.left(), top = defaultValue.top();
    int right = defaultValue.left() + defaultValue.width(), bottom = defaultValue.top() + defaultValue.height();
    const QStringList parts = s.split(QLatin1Char(','));
    // The first three numbers count only when a comma follows. With the default 0,0 sized 100 by
    // 50, "5,6" sets left to 5 and ignores the 6; the right edge stays at 100, so the width
    // becomes 95. Empty text splits into one part and leaves the default.
    if (parts.size() >= 2)
        TakeInt(parts[0], left);
    if (parts.size() >= 3)
        TakeInt(parts[1], top);
    if (parts.size() >= 4) {
        TakeInt(parts[2], right);
        // Whatever follows the third comma is taken as one number, so "1,2,3,4,5" tries "4,5",
        // fails, and keeps the default bottom.
        TakeInt(parts.mid(3).join(QLatin1Char(',')), bottom);
    }
    return QRect(left, top, right - left, bottom - top);
}

void TZrIniFile::WriteRect(const QString& section, const QString& ident, const QRect& value)
{
    WriteString(section, ident,
                QStringLiteral("[%1,%2,%3,%4]")
                    .arg(value.left())
                    .arg(value.top())
                    .arg(value.left() + value.width())
                    .arg(value.top() + value.height()));
}

QPoint TZrIniFile::ReadPoint(const QString& section, const QString& ident, const QPoint& defaultValue) const
{
    const QString s = StripBrackets(ReadString(section, ident, QString()));
    int x = defaultValue.x(), y = defaultValue.y();
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    // Each half falls back by itself: "[3,x]" gives x 3 and the default y. Without a comma the
    // whole default is kept.
    if (comma >= 0) {
        TakeInt(s.left(comma), x);
        TakeInt(s.mid(comma + 1), y);
    }
    return QPoint(x, y);
}

void TZrIniFile::WritePoint(const QString& section, const QString& ident, const QPoint& value)
{
    WriteString(section, ident, QStringLiteral("[%1,%2]").arg(value.x()).arg(value.y()));
}

QString TZrIniFile::ReadStringWithoutMarks(const QString& section, const QString& ident,
                                           const QString& defaultValue) const
{
    QString s = ReadString(section, ident, defaultValue);
    // Removes one pair of quotes, from a default value as well. The size test keeps a lone quote
    // from being taken for both ends.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    return s;
}

void TZrIniFile::ReadStringToStrings(QStringList& strings, const QString& section, const QString& ident,
                                     const QString& defaultValue, const QString& delim) const
{
    const QString s = ReadString(section, ident, defaultValue);
    strings.clear();
    // Splitting empty text would give a list with one empty item, so it is left out and the list
    // stays empty. Without a delimiter the whole text is the single item.
    if (!s.isEmpty())
        strings = delim.isEmpty() ? QStringList{s} : s.split(delim);
}

void TZrIniFile::WriteStringsToString(QStringList& strings, const QString& section, const QString& ident,
                                      const QString& delim)
{
    const QString joined = SingleLine(strings.join(delim));
    // The caller's list is replaced by the one joined line, in the form that is stored.
    strings = QStringList{joined};
    WriteString(section, ident, joined);
}

// --- Lists ----------------------------------------------------------------

void TZrIniFile::WriteList(const QString& section, const QString& ident, const QStringList& list, QWidget* form)
{
    const QStringList items = list;  // the caller's list may be changed while the form processes events
    TZrMonitorLock lock(FMonitor);
    const int count = static_cast<int>(items.size());
    if (SectionExists(section)) {
        // A list cannot hold more items than the file has entries: a corrupt
        // count never makes this loop run for ever.
        const int stored = std::min(ReadInteger(section, ident, 0, false), static_cast<int>(FNameValueRec.size()));
        // The key ident holds the count, and ident0, ident1 and so on hold the items. If 5 were
        // stored and 2 are written, ident2 to ident4 would stay behind without this removal. With
        // equal counts each item is simply overwritten, and equal values cause no save.
        if (stored != count) {
            DeleteString(section, ident);
            for (int i = 0; i < stored; ++i)
                DeleteString(section, ident + QString::number(i));
        }
    }
    WriteInteger(section, ident, count);
    // Widgets may be used on the main thread only, so a call from another thread writes without
    // showing progress.
    const bool showProgress = form && IsMainThread();
    for (int i = 0; i < count; ++i) {
        WriteString(section, ident + QString::number(i), items[i]);
        if (showProgress) {
            form->setWindowTitle(QStringLiteral("Write rec.: %1/ Total rec.: %2").arg(i).arg(count));
            QCoreApplication::processEvents();
        }
    }
}

void TZrIniFile::ReadListParam(const QString& section, const QString& ident, bool append, QStringList& list,
                               const QStringList* defaultList, bool useDefaultIfEmpty) const
{
    const QStringList def = defaultList ? *defaultList : QStringList();  // may be `list` itself
    TZrMonitorLock lock(FMonitor);
    if (!append)
        list.clear();
    // A missing section gives the default list whatever useDefaultIfEmpty says. That flag matters
    // below, where the section exists but holds no items for this list.
    if (!SectionExists(section)) {
        if (defaultList)
            list.append(def);
        return;
    }
    // A corrupt count larger than the file's entries is cut to them, so it
    // cannot exhaust memory; the missing items read as empty as before.
    const int count = std::min(ReadInteger(section, ident, 0, true), static_cast<int>(FNameValueRec.size()));
    for (int i = 0; i < count; ++i)
        list.append(ReadString(section, ident + QString::number(i), QString()));
    // When appending to a list that already has items, the default is not added.
    if (count <= 0 && useDefaultIfEmpty && defaultList && list.isEmpty())
        list.append(def);
}

void TZrIniFile::ReadClearList(const QString& section, const QString& ident, QStringList& list,
                               const QStringList* defaultList, bool useDefaultIfEmpty) const
{
    ReadListParam(section, ident, false, list, defaultList, useDefaultIfEmpty);
}

void TZrIniFile::ReadList(const QString& section, const QString& ident, QStringList& list,
                          const QStringList* defaultList, bool useDefaultIfEmpty) const
{
    ReadListParam(section, ident, true, list, defaultList, useDefaultIfEmpty);
}

// --- Window controls ------------------------------------------------------

namespace {
// If the text is not found and firstIfNotFound is false, the current selection stays.
void SelectComboText(QComboBox* combo, const QString& text, bool firstIfNotFound)
{
    const int index = combo->findText(text, Qt::MatchFixedString);  // whole text, case ignored
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (firstIfNotFound && combo->count() > 0)
        combo->setCurrentIndex(0);
}
}  // namespace

QString TZrIniFile::ReadComboBox(const QString& section, const QString& ident, const QString& defaultValue,
                                 QComboBox* comboBox, bool firstIfNotFound) const
{
    const QString text = ReadString(section, ident, defaultValue);
    if (!comboBox)
        return text;
    if (!comboBox->isEditable())
        SelectComboText(comboBox, text, firstIfNotFound);
    else
        comboBox->setEditText(text);
    // The text is returned even if the list has no such item, so it can differ from what the box
    // shows.
    return text;
}

int TZrIniFile::WriteCheckListBox(const QString& section, const QString& ident, const QListWidget* checkList)
{
    QStringList checked;
    // Items are stored by their text and not by position, so a list whose order changes can still
    // be restored. A null list widget stores an empty list.
    for (int i = 0; checkList && i < checkList->count(); ++i)
        if (checkList->item(i)->checkState() == Qt::Checked)
            checked.append(checkList->item(i)->text());
    WriteList(section, ident, checked);
    return static_cast<int>(checked.size());
}

int TZrIniFile::ReadCheckListBox(const QString& section, const QString& ident, QListWidget* checkList) const
{
    QStringList stored;
    ReadClearList(section, ident, stored);
    int checkedCount = 0;
    // Sets check marks but does not remove them: an item checked before and not stored stays
    // checked. Callers wanting the exact stored state have to uncheck the items first.
    for (int i = 0; checkList && i < checkList->count(); ++i)
        if (stored.contains(checkList->item(i)->text(), Qt::CaseInsensitive)) {
            checkList->item(i)->setCheckState(Qt::Checked);
            ++checkedCount;
        }
    return checkedCount;
}

void TZrIniFile::ReadFloatCheckListBox(const QString& section, const QString& ident, QListWidget* checkList,
                                       QChar sourceDecimalSeparator) const
{
    QStringList stored;
    ReadClearList(section, ident, stored);
    const QChar separator = ProgramDecimalSeparator();
    // Each text is a copy because its separator is changed: with "," as source and "." in the
    // program, "7,5" is looked up as "7.5". The match is exact, and the first matching item is
    // checked.
    for (QString text : stored) {
        const qsizetype p = text.indexOf(sourceDecimalSeparator);
        if (p >= 0)
            text[p] = separator;
        for (int i = 0; checkList && i < checkList->count(); ++i)
            if (checkList->item(i)->text() == text) {
                checkList->item(i)->setCheckState(Qt::Checked);
                break;
            }
    }
}

// --- Component properties -------------------------------------------------

namespace {

// What one "Component.Property" entry refers to. PropName keeps the spelling of the entry because
// the key in the file is built from it, while Prop may have been found under another name.
struct TPropTarget {
    QObject* Component = nullptr;
    QString ComponentName;
    QString PropName;
    QMetaProperty Prop;
    bool ComboText = false;  // "Text" of a drop-down list: selects an item
};

// false: the entry is skipped (no such component or property).
bool FindPropTarget(QObject* form, const QString& entry, TPropTarget& target)
{
    // "CheckBox1.Checked" is split at the first dot; the property is tried as "Checked" and then
    // as "checked".
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    target.ComponentName = entry.left(dot);
    target.PropName = entry.mid(dot + 1);
    target.Component = FindComponentZr(form, target.ComponentName);
    if (!target.Component)
        return false;
    QString propName = target.PropName;
    auto* combo = qobject_cast<QComboBox*>(target.Component);
    if (propName == QLatin1String("Text") && combo) {
        // Only the local name is changed, so the key still ends in "_Text".
        propName = QStringLiteral("currentText");
        target.ComboText = !combo->isEditable();
    }
    target.Prop = GetPropInfoByName(target.Component, propName);
    // The designed names are capitalised ("Checked"), Qt's own are not.
    if (!target.Prop.isValid() && !propName.isEmpty() && propName[0].isUpper())
        target.Prop = GetPropInfoByName(target.Component, propName[0].toLower() + propName.mid(1));
    return target.Prop.isValid();
}

}  // namespace

// Runs `step` for each entry of propList whose component and property exist,
// until a property of a kind without a text form ends the run.
template <class Step>
static void ForEachCompProp(QObject* formOwner, const QStringList& propList, QObject*& current, Step step)
{
    for (const QString& entry : propList) {
        TPropTarget t;
        if (!FindPropTarget(formOwner, entry, t))
            continue;
        // Ends the whole run, whereas an entry that is not found is merely skipped. The order of
        // propList therefore decides which properties are still handled.
        if (!PropertyKindSupported(t.Prop))
            break;
        // Callers pass FComponent here, so during a step it names the component being worked on;
        // it is null again once the run ends.
        current = t.Component;
        step(t, t.ComponentName + QLatin1Char('_') + t.PropName);
    }
    current = nullptr;
}

void TZrIniFile::SaveCompProp(QObject* formOwner, const QStringList& propList)
{
    if (!formOwner)
        return;
    TZrMonitorLock lock(FMonitor);
    // The object name of the form is the section, and keys look like "CheckBox1_Checked". Renaming
    // the form or a component cuts the link to values already stored.
    const QString section = formOwner->objectName();
    ForEachCompProp(formOwner, propList, FComponent, [&](const TPropTarget& t, const QString& key) {
        QString text;
        GetPropertyText(t.Component, t.Prop, text);
        WriteString(section, key, text);
    });
}

void TZrIniFile::RestoreCompProp(QObject* formOwner, const QStringList& propList)
{
    if (!formOwner)
        return;
    TZrMonitorLock lock(FMonitor);
    const QString section = formOwner->objectName();
    ForEachCompProp(formOwner, propList, FComponent, [&](const TPropTarget& t, const QString& key) {
        // Caught for each entry, so that one failing value does not keep the remaining properties
        // from being restored.
        try {
            QString current;
            GetPropertyText(t.Component, t.Prop, current);
            // The present text serves as default, so a missing entry puts back what the property
            // already has.
            const QString text = ReadString(section, key, current);
            // ComboText is set only after qobject_cast found a QComboBox, which makes the
            // static_cast below valid. A stored text that the list does not have selects its first
            // item.
            if (t.ComboText)
                SelectComboText(static_cast<QComboBox*>(t.Component), text, true);
            else
                SetPropertyText(t.Component, t.Prop, text);  // a value it cannot read leaves the property
        } catch (const std::exception&) {
            // A value that cannot be converted leaves the property as it is.
        }
    });
}

// --- One-shot routines ----------------------------------------------------

QString IniReadStringOnce(const QString& fileName, const QString& section, const QString& ident,
                          const QString& defaultValue)
{
    // The constructor loads the file, and as reading changes no entry the destructor writes
    // nothing. Each call reads the file anew, so for several values one TZrIniFile object is
    // cheaper.
    TZrIniFile ini(fileName);
    return ini.ReadString(section, ident, defaultValue);
}

bool IniReadBoolOnce(const QString& fileName, const QString& section, const QString& ident, bool defaultValue)
{
    TZrIniFile ini(fileName);
    return ini.ReadBool(section, ident, defaultValue);
}

void IniWriteBoolOnce(const QString& fileName, const QString& section, const QString& ident, bool value)
{
    // The file is written by the destructor when the function ends, and only if the value differs
    // from the stored one. A failed save is reported there, not returned to the caller.
    TZrIniFile ini(fileName);
    ini.WriteBool(section, ident, value);
}
