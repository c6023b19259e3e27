/*
 * Keeps a list of lines that several threads can share, optionally sorted and limited to a number
 * of lines. Some methods lock FMonitor directly, others run their body through Guard together with
 * a text describing the call. The helpers ending in Locked, and Trim, take no lock themselves and
 * rely on the caller holding it. Lines are compared through FCollator for searching, sorting and
 * spotting duplicates, so these agree on what counts as equal. Sort locks again while SetSorted,
 * SetText or LoadFromFile already holds the monitor, so the monitor must allow re-entry by the
 * same thread.
 */
#include "ThreadsafeStringList.h"
#include "Utils/core/Utils_Ansi.h"
#include "ZrIniFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>

namespace {
QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Accepts CR, LF and CR LF as line ends. Empty lines inside the text are kept, but a final line
// end adds none: "a\r\n\nb\n" gives "a", "" and "b".
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as an empty line of its
        // own.
        if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// The last line gets a line end too, so SplitLines gives back the same list, a trailing empty line
// included.
QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text.append(line).append(QLatin1String("\r\n"));
    return text;
}
}  // namespace

// Comparison follows the default locale and ignores case, so "cq" and "CQ" are equal for IndexOf,
// AddNew and a sorted Add. A `maxCount` of 0 or less means no limit.
TThreadsafeStringList::TThreadsafeStringList(int maxCount) : FMaxCount(maxCount), FCollator(QLocale())
{
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

template <class Body, class Text>
bool TThreadsafeStringList::Guard(Text&& text, Body&& body)
{
    // `text` is a callable rather than a finished string, which leaves building the message to the
    // monitor.
    return FMonitor.Guard(QStringLiteral("Error in TThreadsafeStringList"), std::forward<Text>(text),
                          std::forward<Body>(body));
}

// Drops lines from the front: with a limit of 3 and 5 lines, the first 2 go. In an unsorted list
// filled by appending these are the oldest, in a sorted one those that sort first.
void TThreadsafeStringList::Trim()
{
    if (FMaxCount > 0 && StrList.size() > FMaxCount)
        StrList.erase(StrList.begin(), StrList.begin() + (StrList.size() - FMaxCount));
}

// Binary search that needs the list in collator order. `index` receives the first line not less
// than `s`, which is the insertion place when nothing equal is found and may be one past the end.
bool TThreadsafeStringList::FindLocked(const QString& s, int& index) const
{
    int lo = 0, hi = static_cast<int>(StrList.size()) - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = FCollator.compare(StrList.at(mid), s);
        if (c < 0)
            lo = mid + 1;
        else {
            // The search goes on to the left even after a match. In "a", "b", "b", "c" a search
            // for "b" hits index 1, then checks index 0 and ends with 1, the first of the equal
            // lines.
            hi = mid - 1;
            if (c == 0)
                found = true;  // the first of equal lines
        }
    }
    index = lo;
    return found;
}

int TThreadsafeStringList::IndexOfLocked(const QString& s) const
{
    if (FSorted) {
        int index = 0;
        return FindLocked(s, index) ? index : -1;
    }
    // Without sorting the binary search can not be used, so lines are compared in turn. Both ways
    // return the first equal line.
    for (int i = 0; i < StrList.size(); ++i)
        if (FCollator.compare(StrList.at(i), s) == 0)
            return i;
    return -1;
}

// A sorted list keeps one of equal lines: adding another gives the index of
// the one it holds.
int TThreadsafeStringList::AddLocked(const QString& s)
{
    if (!FSorted) {
        StrList.append(s);
        return static_cast<int>(StrList.size()) - 1;
    }
    int index = 0;
    // On a miss FindLocked has set `index` to the place that keeps the order, so inserting there
    // needs no new sort.
    if (!FindLocked(s, index))
        StrList.insert(index, s);
    return index;
}

void TThreadsafeStringList::SetMaxCount(int value)
{
    Guard([&] { return QStringLiteral("SetMaxCount(%1)").arg(value); }, [&] {
        // Zero or a negative value lifts the limit and trims nothing. Otherwise surplus lines are
        // dropped at once, not at the next addition.
        const bool trim = value > 0 && value != FMaxCount;
        FMaxCount = value;
        if (trim)
            Trim();
    });
}

int TThreadsafeStringList::MaxCount()
{
    TZrMonitorLock lock(FMonitor);
    return FMaxCount;
}

int TThreadsafeStringList::Count()
{
    TZrMonitorLock lock(FMonitor);
    return static_cast<int>(StrList.size());
}

void TThreadsafeStringList::Clear()
{
    TZrMonitorLock lock(FMonitor);
    StrList.clear();
}

int TThreadsafeStringList::Add(const QString& addStr)
{
    int index = -1;
    Guard([&] { return "Add(" + addStr + ")"; }, [&] {
        index = AddLocked(addStr);
        const int before = static_cast<int>(StrList.size());
        Trim();
        // Trimming shifts the lines down: adding to a full unsorted list of 3 gives index 3, one
        // line is dropped, and 2 is returned. In a full sorted list a new line that sorts first is
        // itself dropped, and the result is -1.
        index -= before - static_cast<int>(StrList.size());
    });
    return index;
}

bool TThreadsafeStringList::AddNew(const QString& addStr)
{
    bool added = false;
    Guard([&] { return "AddNew(" + addStr + ")"; }, [&] {
        // Search and addition happen under one lock, so two threads can not both add the same
        // line.
        if (IndexOfLocked(addStr) >= 0)
            return;
        AddLocked(addStr);
        added = true;
        Trim();
    });
    return added;
}

void TThreadsafeStringList::Insert(int index, const QString& s)
{
    Guard([&] { return QStringLiteral("Insert(%1, %2)").arg(index).arg(s); }, [&] {
        // A position chosen by the caller could break the order that FindLocked depends on.
        if (FSorted)
            throw EZrException(QStringLiteral("Operation not allowed on sorted list"));
        // An index equal to the size is allowed and appends.
        if (index < 0 || index > StrList.size())
            throw EZrException(QStringLiteral("List index out of bounds (%1)").arg(index));
        StrList.insert(index, s);
        Trim();
    });
}

void TThreadsafeStringList::AddStrings(const QStringList& strings, bool clear)
{
    const QStringList copy = strings;  // `strings` may be changed by its owner meanwhile
    Guard([&] { return "AddStrings(Strings," + BoolText(clear) + ")"; }, [&] {
        if (clear)
            StrList.clear();
        for (const QString& s : copy)
            AddLocked(s);
        // Trimming once after the loop keeps the last lines of the whole batch.
        Trim();
    });
}

QString TThreadsafeStringList::GetString(int index)
{
    QString result;
    Guard([&] { return QStringLiteral("GetString(%1)").arg(index); }, [&] {
        if (Valid(index))
            result = StrList.at(index);
    });
    return result;
}

int TThreadsafeStringList::IndexOf(const QString& s)
{
    int index = -1;
    Guard([&] { return "IndexOf(" + s + ")"; }, [&] { index = IndexOfLocked(s); });
    return index;
}

// Does not look at FSorted, so the result means something only while the lines are in order.
bool TThreadsafeStringList::Find(const QString& s, int& index)
{
    bool found = false;
    Guard([&] { return QStringLiteral("Find(%1, %2)").arg(s).arg(index); },
          [&] { found = FindLocked(s, index); });
    return found;
}

QString TThreadsafeStringList::GetText()
{
    TZrMonitorLock lock(FMonitor);
    return JoinLines(StrList);
}

// Appends to `strings` without emptying it first. `clear` empties this whole list, not just the
// range that was copied.
void TThreadsafeStringList::GetStrings(QStringList& strings, bool clear, int fromPos, int toPos, int maxOutLines)
{
    Guard(
        [&] {
            return QStringLiteral("GetStrings(Strings, %1, %2, %3, %4)")
                .arg(BoolText(clear))
                .arg(fromPos)
                .arg(toPos)
                .arg(maxOutLines);
        },
        [&] {
            const int last = static_cast<int>(StrList.size()) - 1;
            const int from = fromPos < 0 || fromPos > last ? 0 : fromPos;
            const int to = toPos < 0 || toPos > last ? last : toPos;
            for (int i = from; i <= to; ++i)
                strings.append(StrList.at(i));
            if (clear)
                StrList.clear();
            // The limit counts lines that were in `strings` before the call as well, and the
            // earliest of them go first.
            if (maxOutLines > 0 && strings.size() > maxOutLines)
                strings.erase(strings.begin(), strings.begin() + (strings.size() - maxOutLines));
        });
}

// Reading and removing under one lock means that no two threads receive the same entry. An index
// out of range gives an empty text, as an empty line does.
QString TThreadsafeStringList::GetStringAndDelete(int index)
{
    QString result;
    if (!Guard([&] { return QStringLiteral("GetStringAndDelete(%1)").arg(index); }, [&] {
            if (Valid(index))
                result = StrList.takeAt(index);
        }))
        return QString();
    return result;
}

QString TThreadsafeStringList::GetTextAndDelete()
{
    QString result;
    if (!Guard([] { return QStringLiteral("GetTextAndDelete"); }, [&] {
            // Text and clearing share one lock, so a line added by another thread is either in the
            // result or still in the list.
            result = JoinLines(StrList);
            StrList.clear();
        }))
        return QString();
    return result;
}

void TThreadsafeStringList::SetString(int index, const QString& s)
{
    Guard([&] { return QStringLiteral("SetString(%1, %2)").arg(index).arg(s); }, [&] {
        if (!Valid(index))
            return;
        // Reached only for a valid index; a wrong one is ignored even on a sorted list.
        if (FSorted)
            throw EZrException(QStringLiteral("Operation not allowed on sorted list"));
        StrList[index] = s;
    });
}

void TThreadsafeStringList::Delete(int index)
{
    Guard([&] { return QStringLiteral("Delete(%1)").arg(index); }, [&] {
        if (Valid(index))
            StrList.removeAt(index);
    });
}

void TThreadsafeStringList::SetText(const QString& value)
{
    TZrMonitorLock lock(FMonitor);
    StrList = SplitLines(value);
    if (FSorted)
        Sort();
}

void TThreadsafeStringList::SetSorted(bool value)
{
    Guard([&] { return "SetSorted(" + BoolText(value) + ")"; }, [&] {
        if (value && !FSorted) {
            FSorted = true;
            // Puts the existing lines in order, since from now on searches are binary. Switching
            // sorting off later leaves the lines as they stand.
            Sort();
        }
        FSorted = value;
    });
}

bool TThreadsafeStringList::GetSorted()
{
    bool sorted = false;
    Guard([] { return QStringLiteral("GetSorted"); }, [&] { sorted = FSorted; });
    return sorted;
}

// Equal lines keep their relative order. Calling this on an unsorted list orders it once without
// setting FSorted, so later additions are appended again.
void TThreadsafeStringList::Sort()
{
    Guard([] { return QStringLiteral("Sort"); }, [&] {
        std::stable_sort(StrList.begin(), StrList.end(),
                         [this](const QString& a, const QString& b) { return FCollator.compare(a, b) < 0; });
    });
}

int TThreadsafeStringList::GetTag()
{
    TZrMonitorLock lock(FMonitor);
    return FTag;
}

void TThreadsafeStringList::SetTag(int value)
{
    TZrMonitorLock lock(FMonitor);
    FTag = value;
}

void TThreadsafeStringList::LoadFromFile(const QString& fileName)
{
    Guard([&] { return "LoadFromFile(" + fileName + ")"; }, [&] {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EZrException(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw EZrException(file.errorString());
        // The list is replaced only after the whole file was read, so a failed open or read leaves
        // the old lines.
        StrList = SplitLines(DecodeTextBytes(bytes));
        if (FSorted)
            Sort();
    });
}

void TThreadsafeStringList::SaveToFile(const QString& fileName)
{
    Guard([&] { return "SaveToFile(" + fileName + ")"; }, [&] {
        const QByteArray bytes = StringToAnsi(JoinLines(StrList));
        // The target is replaced only by commit, so a failed write keeps the earlier file.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EZrException(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    });
}

void TThreadsafeStringList::ReadFromINIFile(const TZrIniFile* iniFile, const QString& section, const QString& ident)
{
    // The settings object is read before this list is locked: the two locks
    // are never held together.
    QStringList lines;
    if (iniFile)
        iniFile->ReadList(section, ident, lines);
    Guard([&] { return "ReadFromINIFile: " + (iniFile ? iniFile->FileName() : QString()); }, [&] {
        // The missing object is reported from inside Guard, so it takes the same error path as
        // other failures. The lines read are added to those already held.
        if (!iniFile)
            throw EZrException(QStringLiteral("No settings file"));
        for (const QString& s : lines)
            AddLocked(s);
    });
}

void TThreadsafeStringList::WriteToINIFile(TZrIniFile* iniFile, const QString& section, const QString& ident)
{
    QStringList lines;
    if (!Guard([&] { return "WriteToINIFile: " + (iniFile ? iniFile->FileName() : QString()); }, [&] {
            if (!iniFile)
                throw EZrException(QStringLiteral("No settings file"));
            // Only the copy is made under the lock; the settings object is written after its
            // release.
            lines = StrList;
        }))
        return;
    iniFile->WriteList(section, ident, lines);
}

// The answer holds only at the moment of the call, as another thread may shorten the list right
// after. GetString and Delete check the index again under their own lock.
bool TThreadsafeStringList::ValidIndex(int index)
{
    TZrMonitorLock lock(FMonitor);
    return Valid(index);
}
