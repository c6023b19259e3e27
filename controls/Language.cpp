/*
 * Loads "English=Translation" lines into a sorted list and swaps the captions and tool tips of a
 * tree of Qt objects for what that list holds. TranslateComponent refills the program-wide list,
 * then for each object it visits reads a text, looks it up, writes the result and, if asked, notes
 * the old text under the object's path. RestoreOriginalTexts walks the same way and writes noted
 * texts back, so object names and the order of nameless children must not change between the two
 * calls. The mutex covers the language file path alone; the lists and the cache have no lock and
 * belong to the main thread.
 */
#include "Language.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/ZrException.h"
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <functional>
#include <typeinfo>

namespace {

// The list is sorted and searched with this one order. A lower_bound with another comparison than
// the sort would miss lines that are there.
bool LessNoCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

// --- Lines ---------------------------------------------------------------------

QString LanguageLineSource(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

// Only the first "=" divides the line, so "A=B=C" has the translation "B=C".
QString LanguageLineTranslation(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// For "a\r\nb" the CR at index 1 ends "a", the LF is stepped over and "b" is added after the loop.
// Empty lines between others are kept as empty strings.
QStringList SplitLanguageLines(const QString& text)
{
    QStringList lines;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF is one break; without the skip the LF would add an empty line after each CR LF
            // line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // A text that ends in a break leaves `start` equal to `n`, so no empty line follows it.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool ReadLanguageLines(const QString& fileName, QStringList& lines, TTextEncoding* encoding)
{
    // Cleared before the file is opened, so after a failed read the caller holds an empty list,
    // not the lines of an earlier one.
    lines.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    lines = SplitLanguageLines(DecodeTextBytesOrUtf8(f.readAll(), encoding));
    return true;
}

// --- The sorted list ---------------------------------------------------------

void TLanguageList::Add(const QString& line)
{
    // The search gives both the only place where an equal line can stand and the place where a new
    // one must go to keep the order.
    auto it = std::lower_bound(FLines.begin(), FLines.end(), line, LessNoCase);
    if (it != FLines.end() && QString::compare(*it, line, Qt::CaseInsensitive) == 0)
        return;
    FLines.insert(it, line);
}

void TLanguageList::AddText(const QString& text)
{
    AddLines(SplitLanguageLines(text));
}

// Taken by value, because the quick way sorts the lines in place and then moves them into the
// member.
void TLanguageList::AddLines(QStringList lines)
{
    // Into an empty list: sort once (stable, so the first of lines equal
    // apart from case stays) and drop the later ones.
    if (FLines.isEmpty()) {
        std::stable_sort(lines.begin(), lines.end(), LessNoCase);
        // std::unique only compares neighbours, so it relies on the sort just done with the same
        // disregard for case.
        auto last = std::unique(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) == 0;
        });
        lines.erase(last, lines.end());
        FLines = std::move(lines);
        return;
    }
    // With lines already held each new one is added singly, and a line already there wins over an
    // equal new one.
    for (const QString& line : lines)
        Add(line);
}

bool TLanguageList::AddFile(const QString& fileName)
{
    QStringList lines;
    // Read into a local list first, so that a failure leaves the lines held so far as they are.
    if (!ReadLanguageLines(fileName, lines))
        return false;
    AddLines(std::move(lines));
    return true;
}

int TLanguageList::IndexOfName(const QString& name) const
{
    // Names hold no "=", and every line whose name equals `name` begins
    // with name + "=": those lines sort together from that point on.
    if (name.contains(QLatin1Char('=')))
        return -1;
    // The "=" is part of the key so that "File" finds "File=Datei" but not "Files=Dateien" or
    // "File name=Dateiname".
    const QString key = name + QLatin1Char('=');
    auto it = std::lower_bound(FLines.begin(), FLines.end(), key, LessNoCase);
    if (it != FLines.end() && it->startsWith(key, Qt::CaseInsensitive))
        return int(it - FLines.begin());
    return -1;
}

// An index outside the list, such as the -1 of a failed IndexOfName, gives an empty string.
QString TLanguageList::NameAt(int index) const
{
    return index >= 0 && index < FLines.size() ? LanguageLineSource(FLines[index]) : QString();
}

QString TLanguageList::ValueAt(int index) const
{
    return index >= 0 && index < FLines.size() ? LanguageLineTranslation(FLines[index]) : QString();
}

// --- Look-up -------------------------------------------------------------------

QString NormalizeLookUpText(const QString& text)
{
    // Trimming comes first, then one "&" goes: "  &Open file " becomes "Open file" and "Save &&
    // Close" becomes "Save & Close".
    int b = 0;
    int e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    QString t = text.mid(b, e - b);
    const int amp = t.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        t.remove(amp, 1);
    return t;
}

// With the entry "File=Datei" the text "File: a.txt" has no whole match. The entry's source is 4
// long and character 4 of the text is ":", so the result is "Datei" followed by ": a.txt".
QString LookUpTranslation(const TLanguageList& list, const QString& text)
{
    const QString t = NormalizeLookUpText(text);
    if (t.isEmpty())
        return QString();
    const int whole = list.IndexOfName(t);
    if (whole >= 0)
        return list.ValueAt(whole);
    // The first hit is also the longest source that fits. Blank, ",", "." and ":" all sort before
    // "=", so "Save as=" stands before "Save=" and is tried first for "Save as: x".
    for (const QString& line : list.Lines()) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without "=" or with an empty source is no entry.
        if (eq <= 0 || eq >= t.size())
            continue;
        // Within the text, since sources as long as the text or longer were passed over above.
        const QChar next = t[eq];
        if (next != QLatin1Char(' ') && next != QLatin1Char('.') && next != QLatin1Char(',') &&
            next != QLatin1Char(':'))
            continue;
        if (QStringView(t).left(eq) == QStringView(line).left(eq))
            return line.mid(eq + 1) + t.mid(eq);
    }
    // Even without a match the outer blanks and the first "&" are gone, so the result can differ
    // from the text passed in.
    return t;
}

// --- Program-wide state --------------------------------------------------------

namespace {

// Guards gLanguageFilePath, which is read and set under this lock.
QMutex gPathLock;
QString gLanguageFilePath;

// Used by the window walks on the main thread only.
TLanguageList gLanguageList;
// Filled by TranslateComponent with the texts it replaces and read by RestoreOriginalTexts.
TLanguageList gEnglishCache;
QStringList gCachedWindows;

// A folder of that name does not count as a file.
bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

}  // namespace

void SetLanguageFilePath(const QString& path)
{
    QMutexLocker lock(&gPathLock);
    gLanguageFilePath = path;
}

// Returns a copy made under the lock, so the caller can go on using it after another thread sets a
// new path.
QString LanguageFilePath()
{
    QMutexLocker lock(&gPathLock);
    return gLanguageFilePath;
}

QString LanguageFolder()
{
    return JoinPath(ProgramFolder(), QStringLiteral("Language")) + QLatin1Char('/');
}

QString LanguageFileInFolder(const QString& fileName)
{
    if (fileName.trimmed().isEmpty())
        return QString();
    return ConfineToFolder(LanguageFolder(), fileName);
}

// The list is local and the file is read anew on each call, so gLanguageList is not touched.
// Without a file the text comes back as it was, not even normalised.
QString TranslateStringFromFile(const QString& languageFile, const QString& text)
{
    if (!FileExists(languageFile))
        return text;
    TLanguageList list;
    if (!list.AddFile(languageFile))
        return text;
    return LookUpTranslation(list, text);
}

QString TranslateString(const QString& text)
{
    return TranslateStringFromFile(LanguageFilePath(), text);
}

// A reference to the live cache: its content changes with the next translation or
// ClearTranslationState.
const TLanguageList& EnglishTextCache()
{
    return gEnglishCache;
}

QStringList CachedWindowNames()
{
    return gCachedWindows;
}

// The cache and the window names must be emptied together. A name left behind would keep
// TranslateComponent from caching that window again, and there would be nothing to restore.
void ClearTranslationState()
{
    gLanguageList.Clear();
    gEnglishCache.Clear();
    gCachedWindows.clear();
}

// --- Caption and Hint of a Qt object --------------------------------------------

namespace {

bool IsStringProperty(const QMetaProperty& p)
{
    return p.isValid() && p.metaType().id() == QMetaType::QString;
}

// indexOfProperty knows only properties declared in the class, so one set dynamically on an object
// does not count as published. A missing one gives an invalid QMetaProperty, which
// IsStringProperty turns down.
QMetaProperty PublishedText(const QObject* o, const QString& property)
{
    const QMetaObject* mo = o->metaObject();
    const int i = mo->indexOfProperty(property.toLatin1().constData());
    return i < 0 ? QMetaProperty() : mo->property(i);
}

// The tab widget and index when the widget is one of its pages.
QTabWidget* TabOfPage(const QObject* o, int& index)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. Both levels are checked, as a stacked widget can also stand alone.
    auto w = qobject_cast<const QWidget*>(o);
    if (!w)
        return nullptr;
    auto stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (!stack)
        return nullptr;
    auto tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    index = tabs->indexOf(const_cast<QWidget*>(w));
    return index >= 0 ? tabs : nullptr;
}

// An action's tool tip falls back to its text; only one set on purpose is a Hint.
QString OwnToolTip(const QAction* a)
{
    // A probe action with the same text yields the tip Qt derives by itself. A tip equal to that
    // one reads as empty.
    const QString tip = a->toolTip();
    QAction probe;
    probe.setText(a->text());
    return tip == probe.toolTip() ? QString() : tip;
}

// Where a text lives in an object. Reading and writing both switch on it, so a new kind needs a
// case in each.
enum class TQtText { None, Published, Text, Title, TabText, WindowTitle, ToolTip };

// The order of the tests decides. A menu is itself a window, so it must be recognised before the
// window test, and a label or button used as a tab page gives its own text, not that of the tab.
TQtText CaptionKind(const QObject* o)
{
    if (qobject_cast<const QAction*>(o))
        return TQtText::Text;
    if (qobject_cast<const QMenu*>(o) || qobject_cast<const QGroupBox*>(o))
        return TQtText::Title;
    if (qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLabel*>(o))
        return TQtText::Text;
    int index = 0;
    if (TabOfPage(o, index))
        return TQtText::TabText;
    auto w = qobject_cast<const QWidget*>(o);
    // A docked QDockWidget is not a window but still shows its title, hence the separate test.
    if (w && (w->isWindow() || qobject_cast<const QDockWidget*>(o)))
        return TQtText::WindowTitle;
    return TQtText::None;
}

// A declared string property wins over the Qt text. ToolTip is given only for widgets and actions,
// which the casts in the read and write functions depend on.
TQtText TextKind(const QObject* o, const QString& property)
{
    if (IsStringProperty(PublishedText(o, property)))
        return TQtText::Published;
    if (property == QLatin1String("Caption"))
        return CaptionKind(o);
    if (property == QLatin1String("Hint") && (o->isWidgetType() || qobject_cast<const QAction*>(o)))
        return TQtText::ToolTip;
    return TQtText::None;
}

}  // namespace

// True with an empty `value` means that the object has such a text but it is empty.
bool ReadTranslatableText(const QObject* o, const QString& property, QString& value)
{
    value.clear();
    if (!o)
        return false;
    switch (TextKind(o, property)) {
    case TQtText::None:
        return false;
    case TQtText::Published:
        value = PublishedText(o, property).read(o).toString();
        return true;
    case TQtText::Text:
        value = o->property("text").toString();
        return true;
    case TQtText::Title:
        value = o->property("title").toString();
        return true;
    case TQtText::TabText: {
        int index = 0;
        // Not null here: TextKind gave TabText because the same look-up had just succeeded.
        value = TabOfPage(o, index)->tabText(index);
        return true;
    }
    case TQtText::WindowTitle:
        value = static_cast<const QWidget*>(o)->windowTitle();
        return true;
    case TQtText::ToolTip:
        if (auto a = qobject_cast<const QAction*>(o))
            value = OwnToolTip(a);
        else
            value = static_cast<const QWidget*>(o)->toolTip();
        return true;
    }
    return false;
}

// Finds the place through TextKind just as reading does, so a text goes back to where it was read.
// A published property without a setter gives false.
bool WriteTranslatableText(QObject* o, const QString& property, const QString& value)
{
    if (!o)
        return false;
    switch (TextKind(o, property)) {
    case TQtText::None:
        return false;
    case TQtText::Published:
        return PublishedText(o, property).write(o, value);
    case TQtText::Text:
        return o->setProperty("text", value);
    case TQtText::Title:
        return o->setProperty("title", value);
    case TQtText::TabText: {
        int index = 0;
        TabOfPage(o, index)->setTabText(index, value);
        return true;
    }
    case TQtText::WindowTitle:
        static_cast<QWidget*>(o)->setWindowTitle(value);
        return true;
    case TQtText::ToolTip:
        if (auto a = qobject_cast<QAction*>(o))
            a->setToolTip(value);
        else
            static_cast<QWidget*>(o)->setToolTip(value);
        return true;
    }
    return false;
}

// --- The walk ---------------------------------------------------------------------

namespace {

// These names also end the keys of the English cache, so translating and restoring must use the
// same ones.
const QString kTextProperties[] = {QStringLiteral("Caption"), QStringLiteral("Hint")};

bool IsExcluded(const QObject* o)
{
    // Models (data sets), combo boxes, memos and every item view (list
    // boxes and grids) keep their texts; what they own is still walked.
    return qobject_cast<const QAbstractItemModel*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QAbstractItemView*>(o) || qobject_cast<const QTextEdit*>(o) ||
           qobject_cast<const QPlainTextEdit*>(o);
}

// An object without the property gives an invalid variant, which does not convert, and is walked
// as usual.
bool IsSkipped(const QObject* o)
{
    bool ok = false;
    const int tag = o->property("Tag").toInt(&ok);
    return ok && tag == NoTranslateTag;
}

// A nameless child is addressed by its position among its parent's children.
QString PathStep(const QObject* o)
{
    if (!o->objectName().isEmpty())
        return o->objectName();
    // The position counts all children, named ones too, so adding or removing an earlier sibling
    // changes the path of a nameless object.
    const QObject* parent = o->parent();
    const int index = parent ? int(parent->children().indexOf(const_cast<QObject*>(o))) : 0;
    return QLatin1Char('#') + QString::number(index);
}

// typeid on the reference gives the class actually thrown. __cxa_demangle returns memory from
// malloc, hence std::free; when it fails the raw name is used.
QString ExceptionClassName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

using TVisit = std::function<void(QObject* o, const QString& path)>;
using TReport = std::function<void(const QString& className, const QString& message)>;

// Visits an object before its children and builds paths such as "MainForm.Panel1.#3". A skipped
// object ends the branch, an excluded one only misses its own visit.
void Walk(QObject* o, const QString& parentPath, const TVisit& visit, const TReport& report)
{
    if (IsSkipped(o))
        return;
    const QString path = parentPath.isEmpty() ? PathStep(o) : parentPath + QLatin1Char('.') + PathStep(o);
    if (!IsExcluded(o)) {
        // Caught per object, so one that throws is reported and the walk goes on with its children
        // and siblings.
        try {
            visit(o, path);
        } catch (const std::exception& e) {
            report(ExceptionClassName(e), ExceptionMessage(e));
        } catch (...) {
            report(QStringLiteral("unknown"), QStringLiteral("Unknown exception"));
        }
    }
    // Setting a text may add or remove children (tab bars, tool tips): walk
    // the list as it was, skipping those gone since.
    QList<QPointer<QObject>> children;
    for (QObject* child : o->children())
        children.append(child);
    for (const QPointer<QObject>& child : children)
        if (child)
            Walk(child, path, visit, report);
}

}  // namespace

void TranslateComponent(QObject* component, const QString& languageFile, bool cacheEnglishTexts)
{
    if (!component || !FileExists(languageFile))
        return;
    // Only the first translation of a window sees its English texts. A later one would read
    // translated texts and store those as the originals. This must be settled before the lambda
    // below copies the flag.
    if (cacheEnglishTexts) {
        const QString name = component->objectName();
        if (gCachedWindows.contains(name, Qt::CaseInsensitive))
            cacheEnglishTexts = false;
        else
            gCachedWindows.append(name);
    }
    gLanguageList.Clear();
    gLanguageList.AddFile(languageFile);

    const auto visit = [cacheEnglishTexts](QObject* o, const QString& path) {
        for (const QString& prop : kTextProperties) {
            QString v;
            // An empty text or a lone "-" is left alone.
            if (!ReadTranslatableText(o, prop, v) || v.isEmpty() || v == QLatin1String("-"))
                continue;
            const QString t = LookUpTranslation(gLanguageList, v);
            if (t == v)
                continue;
            WriteTranslatableText(o, prop, t);
            // Stores the text as it was read, not the normalised one, so that restoring brings
            // back its "&" and blanks.
            if (cacheEnglishTexts)
                gEnglishCache.Add(path + QLatin1Char('.') + prop + QLatin1Char('=') + v);
        }
    };
    const auto report = [](const QString& className, const QString& message) {
        MSG(QStringLiteral("ClassName = ") + className + QStringLiteral("\r\n") + message, QStringLiteral("Error!"),
            MB_ICONERROR);
    };
    Walk(component, QString(), visit, report);
}

// The cache and the window's name stay in place afterwards, so the window can be translated and
// restored again without caching anew.
void RestoreOriginalTexts(QObject* window)
{
    if (!window || gEnglishCache.Count() == 0 || LanguageFilePath().isEmpty())
        return;
    const auto visit = [](QObject* o, const QString& path) {
        for (const QString& prop : kTextProperties) {
            QString v;
            // Empty texts are not passed over here: an entry such as "Open=" translates to
            // nothing, and its English text must still come back.
            if (!ReadTranslatableText(o, prop, v))
                continue;
            const int i = gEnglishCache.IndexOfName(path + QLatin1Char('.') + prop);
            if (i >= 0)
                WriteTranslatableText(o, prop, gEnglishCache.ValueAt(i));
        }
    };
    const auto report = [](const QString&, const QString& message) {
        MSG(message, QStringLiteral("Error!"), MB_ICONERROR);
    };
    Walk(window, QString(), visit, report);
}
