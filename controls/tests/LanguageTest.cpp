/*
 * Checks how interface texts are looked up in lists of "English=translation" lines, how a language
 * file is decoded, and how a whole widget tree is translated, cached and turned back to English.
 * The lookup tests work on lists held in memory, the file tests write small files into a temporary
 * folder, and the window tests run TranslateComponent and RestoreOriginalTexts over a form of
 * typical widgets. The language file path, the cached English texts and the recorded messages are
 * state shared between calls, so the window fixture clears them first and takes its path back at
 * the end.
 */
#include "ControlsTestHelpers.h"
#include "controls/Language.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/ZrException.h"
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>


namespace {

// The whole text goes through AddText in one piece, so splitting it into lines is tested too: the
// texts passed in end their lines with "\r\n" or "\n".
TLanguageList ListOf(const QString& text)
{
    TLanguageList list;
    list.AddText(text);
    return list;
}

}  // namespace

TEST(LanguageLookUp, WholeAndPrefixMatches)
{
    // The third translation holds an "&" of its own, which has to come through: normalising
    // applies to the text looked up, not to the result.
    const TLanguageList list = ListOf(QStringLiteral("Save=Sichern\r\nError=Fehler\nOpen file=Datei &öffnen\r\n"));
    // Example of the prefix rule: "Error: no file" has no entry as a whole, but "Error" has one
    // and a delimiter follows it, so "Fehler" replaces that part and ": no file" is kept as it
    // stands.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"&Save", "Sichern"},
        {"  Save \t", "Sichern"},
        {"save", "Sichern"},               // whole match ignores case
        {"SAVE", "Sichern"},
        {"Error: no file", "Fehler: no file"},
        {"Error. Again", "Fehler. Again"},
        {"Error,x", "Fehler,x"},
        {"Errors found", "Errors found"},  // no delimiter after the prefix
        {"error: x", "error: x"},          // the prefix rule keeps case
        {"&Open", "Open"},                 // no entry: normalised
        {"O&pen &file", "Open &file"},     // only the first "&" goes
        {"&Open file", "Datei &öffnen"},
        {"Open file: a.adi", "Datei &öffnen: a.adi"},
        {"   ", ""},
        {"Save=x", "Save=x"},              // a source text holds no "="
    };
    // The table holds UTF-8 bytes; fromUtf8 on both sides makes "ö" one character before
    // comparing.
    for (const Case& c : cases)
        EXPECT_EQ(LookUpTranslation(list, QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(LanguageLookUp, SortedListKeepsFirstOfCaseEqualLinesAndFirstSortedTranslation)
{
    // Six lines go in. Whole lines are compared for duplicates, so "SAVE=Speichern" stays beside
    // "save=sichern" although their source texts are equal, which leaves five. The "=Leer" line is
    // there for the ".5 MHz" check: if an empty source text counted as a prefix, the "." would
    // pass as its delimiter and the result would be "Leer.5 MHz".
    const TLanguageList list =
        ListOf(QStringLiteral("save=sichern\nSave=Sichern\nSAVE=Speichern\nSave As=Sichern unter\n=Leer\n;note\n"));
    // "save=sichern" and "Save=Sichern" are equal apart from case: one stays.
    EXPECT_EQ(list.Count(), 5);
    // Of two translations the line sorting first wins ("sichern" < "speichern").
    EXPECT_EQ(LookUpTranslation(list, QStringLiteral("Save")), QStringLiteral("sichern"));
    // The longer entry answers here by a whole match without case; the "Save" entries must not
    // take over the first word.
    EXPECT_EQ(LookUpTranslation(list, QStringLiteral("Save as")), QStringLiteral("Sichern unter"));
    // A line with an empty source text or without "=" matches nothing.
    EXPECT_EQ(LookUpTranslation(list, QStringLiteral(".5 MHz")), QStringLiteral(".5 MHz"));
    EXPECT_EQ(LookUpTranslation(list, QStringLiteral(";note")), QStringLiteral(";note"));
}

TEST(LanguageFile, DecodesByMarkElseAnsiAndLeavesTextWithoutFile)
{
    QTemporaryDir dir;
    // Cyrillic letters make a wrong decoding visible; plain ASCII would read the same as UTF-8 and
    // as ANSI.
    const QString de = QStringLiteral("Cancel=Отмена\r\n");
    const QString utf16 = WriteTestFile(dir, QStringLiteral("u16.lng"), EncodeTextBytes(de, TTextEncoding::Utf16LE));
    const QString utf8 = WriteTestFile(dir, QStringLiteral("u8.lng"), EncodeTextBytes(de, TTextEncoding::Utf8Bom));
    // Works when StringToAnsi and the file reader agree on a code page that has Cyrillic letters.
    const QString ansi = WriteTestFile(dir, QStringLiteral("ansi.lng"), StringToAnsi(de));
    // UTF-8 without a mark, as Linux editors write it: UTF-8, not the ANSI code page.
    const QString bare = WriteTestFile(dir, QStringLiteral("bare.lng"), "Exit=\xD0\x92\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4\r\n");
    // The "&" is dropped before the lookup even inside a word, so "E&xit" finds "Exit".
    EXPECT_EQ(TranslateStringFromFile(bare, QStringLiteral("E&xit")), QString::fromUtf8("Выход"));
    for (const QString& file : {utf16, utf8, ansi})
        EXPECT_EQ(TranslateStringFromFile(file, QStringLiteral("&Cancel")), QStringLiteral("Отмена")) << file.toStdString();

    // Without a file the text comes back as given, not normalised.
    EXPECT_EQ(TranslateStringFromFile(dir.filePath(QStringLiteral("none.lng")), QStringLiteral(" &Cancel")),
              QStringLiteral(" &Cancel"));
    // TranslateString takes no file argument; it depends on the path set here.
    SetLanguageFilePath(utf8);
    EXPECT_EQ(TranslateString(QStringLiteral("Cancel")), QStringLiteral("Отмена"));
    // An empty path turns translation off, so the "&" stays. It also keeps the shared path from
    // pointing into dir, which is deleted when the test returns.
    SetLanguageFilePath(QString());
    EXPECT_EQ(TranslateString(QStringLiteral("&Cancel")), QStringLiteral("&Cancel"));
}

// A plain file name becomes a path below LanguageFolder(). A name that climbs out with "..", an
// absolute path and a null name all give an empty path, and an empty path means no translation.
TEST(LanguageFile, SettingNamesAFileInsideTheLanguageFolder)
{
    EXPECT_TRUE(LanguageFileInFolder(QStringLiteral("Deutsch.lng")).startsWith(LanguageFolder()));
    EXPECT_TRUE(LanguageFileInFolder(QStringLiteral("../kavro.ini")).isEmpty());
    EXPECT_TRUE(LanguageFileInFolder(QStringLiteral("/etc/passwd")).isEmpty());
    EXPECT_TRUE(LanguageFileInFolder(QString()).isEmpty());
}

namespace {

// A window of the usual parts.
struct TTestWindow {
    // The form is held by value and is the direct or indirect Qt parent of everything the pointers
    // below refer to, so they need no delete and are valid as long as this struct lives.
    QWidget form;
    QPushButton* save;
    QLabel* label;
    QGroupBox* group;
    QMenu* menu;
    QAction* openItem;
    QAction* separator;
    QTabWidget* tabs;
    QWidget* page;
    QWidget* keep;
    QPushButton* keptButton;
    QListWidget* list;
    QComboBox* combo;

    // The object names matter: the cache builds its keys from them, as in
    // "MainForm.SaveButton.Caption". The texts are chosen to match the entries of the fixture's
    // language files.
    TTestWindow()
    {
        form.setObjectName(QStringLiteral("MainForm"));
        form.setWindowTitle(QStringLiteral("Log"));
        save = new QPushButton(QStringLiteral("&Save"), &form);
        save->setObjectName(QStringLiteral("SaveButton"));
        save->setToolTip(QStringLiteral("Save the log"));
        label = new QLabel(QStringLiteral("Error: no file"), &form);
        label->setObjectName(QStringLiteral("StatusLabel"));
        group = new QGroupBox(QStringLiteral("Options"), &form);
        group->setObjectName(QStringLiteral("OptionsGroup"));
        menu = new QMenu(QStringLiteral("File"), &form);
        menu->setObjectName(QStringLiteral("FileMenu"));
        // Neither language file has an entry for "Open", so this item shows what happens to a text
        // without a translation.
        openItem = menu->addAction(QStringLiteral("&Open"));
        openItem->setObjectName(QStringLiteral("OpenItem"));
        separator = menu->addSeparator();
        // The German file has the line "-=Strich", so a separator that was looked up by mistake
        // would show "Strich".
        separator->setText(QStringLiteral("-"));
        tabs = new QTabWidget(&form);
        tabs->setObjectName(QStringLiteral("Pages"));
        page = new QWidget;
        page->setObjectName(QStringLiteral("GeneralPage"));
        // addTab makes the tab widget the owner of page, which was created without a parent.
        tabs->addTab(page, QStringLiteral("Options"));
        keep = new QWidget(&form);
        keep->setObjectName(QStringLiteral("KeepPanel"));
        // This tag takes the widget and what lies below it out of the translation; keptButton is
        // there to show that the exclusion reaches the children.
        keep->setProperty("Tag", NoTranslateTag);
        keep->setToolTip(QStringLiteral("Save"));
        keptButton = new QPushButton(QStringLiteral("Save"), keep);
        keptButton->setObjectName(QStringLiteral("KeptButton"));
        list = new QListWidget(&form);
        list->setObjectName(QStringLiteral("CallList"));
        // "Save" has an entry, so an unchanged hint proves that the class was skipped, not that
        // the lookup failed.
        list->setToolTip(QStringLiteral("Save"));
        combo = new QComboBox(&form);
        combo->setObjectName(QStringLiteral("ModeCombo"));
        combo->setToolTip(QStringLiteral("Save"));
    }
};

class LanguageWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Texts cached under "MainForm" by an earlier test would stop this one from caching its
        // own, since a window name is cached once.
        ClearTranslationState();
        ClearRecordedMessages();
        german = WriteTestFile(dir, QStringLiteral("Deutsch.lng"),
                           EncodeTextBytes(QStringLiteral("Save=&Sichern\r\nSave the log=Log sichern\r\nError=Fehler\r\n"
                                                          "Log=Logbuch\r\nOptions=Optionen\r\nFile=Datei\r\n-=Strich\r\n"),
                                           TTextEncoding::Utf8Bom));
        // The French file covers just "Save" and "Log", so the other captions show how a gap in a
        // translation is handled.
        french = WriteTestFile(dir, QStringLiteral("Francais.lng"),
                           EncodeTextBytes(QStringLiteral("Save=&Enregistrer\r\nLog=Journal\r\n"), TTextEncoding::Utf8Bom));
        SetLanguageFilePath(german);
    }
    void TearDown() override
    {
        // The path must not outlive the files: dir is deleted with the fixture object, shortly
        // after this.
        SetLanguageFilePath(QString());
        ClearTranslationState();
    }
    QTemporaryDir dir;
    QString german;
    QString french;
};

}  // namespace

TEST_F(LanguageWindow, TranslatesCaptionsAndHintsOfTheWholeTree)
{
    TTestWindow w;
    // The walk starts with the form itself, so the window title changes along with the child
    // widgets, the menu actions and the tab captions.
    TranslateComponent(&w.form, german, false);
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Logbuch"));
    EXPECT_EQ(w.save->text(), QStringLiteral("&Sichern"));
    EXPECT_EQ(w.save->toolTip(), QStringLiteral("Log sichern"));
    EXPECT_EQ(w.label->text(), QStringLiteral("Fehler: no file"));
    EXPECT_EQ(w.group->title(), QStringLiteral("Optionen"));
    EXPECT_EQ(w.menu->title(), QStringLiteral("Datei"));
    EXPECT_EQ(w.openItem->text(), QStringLiteral("Open"));  // no entry: loses its "&"
    EXPECT_EQ(w.separator->text(), QStringLiteral("-"));    // never looked up
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Optionen"));
    // Excluded subtree and classes keep their texts.
    EXPECT_EQ(w.keep->toolTip(), QStringLiteral("Save"));
    EXPECT_EQ(w.keptButton->text(), QStringLiteral("Save"));
    EXPECT_EQ(w.list->toolTip(), QStringLiteral("Save"));
    EXPECT_EQ(w.combo->toolTip(), QStringLiteral("Save"));
    // Without the cache flag nothing is cached.
    EXPECT_EQ(EnglishTextCache().Count(), 0);
    // A component that throws is reported as a message, so an empty list means the walk met no
    // failure.
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(LanguageWindow, MissingFileLeavesEnglish)
{
    TTestWindow w;
    // Caching is asked for, yet no window name is recorded. The texts are not normalised either:
    // "&Open" keeps its "&", which a readable file without that entry would have removed.
    TranslateComponent(&w.form, dir.filePath(QStringLiteral("none.lng")), true);
    EXPECT_EQ(w.save->text(), QStringLiteral("&Save"));
    EXPECT_EQ(w.openItem->text(), QStringLiteral("&Open"));
    EXPECT_TRUE(CachedWindowNames().isEmpty());
}

TEST_F(LanguageWindow, CachesOnceAndRoundTripsBackToEnglish)
{
    TTestWindow w;
    TranslateComponent(&w.form, german, true);
    // A copy to compare with after the second walk. A line is the path of object names, then
    // "Caption" or "Hint", then the English text; for the window itself the path is just its own
    // name.
    const QStringList cached = EnglishTextCache().Lines();
    EXPECT_TRUE(cached.contains(QStringLiteral("MainForm.SaveButton.Caption=&Save")));
    EXPECT_TRUE(cached.contains(QStringLiteral("MainForm.SaveButton.Hint=Save the log")));
    EXPECT_TRUE(cached.contains(QStringLiteral("MainForm.FileMenu.OpenItem.Caption=&Open")));
    EXPECT_TRUE(cached.contains(QStringLiteral("MainForm.Caption=Log")));

    // A second translation of the same window name caches nothing more,
    // though its texts are now German.
    TranslateComponent(&w.form, french, true);
    EXPECT_EQ(EnglishTextCache().Lines(), cached);
    EXPECT_EQ(CachedWindowNames(), QStringList{QStringLiteral("MainForm")});

    // Both walks have changed the texts by now: the button went from "&Save" to "&Sichern", for
    // which the French list has no entry. The cache brings back the exact English, with the "&"
    // that normalising drops.
    RestoreOriginalTexts(&w.form);
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Log"));
    EXPECT_EQ(w.save->text(), QStringLiteral("&Save"));
    EXPECT_EQ(w.save->toolTip(), QStringLiteral("Save the log"));
    EXPECT_EQ(w.label->text(), QStringLiteral("Error: no file"));
    EXPECT_EQ(w.openItem->text(), QStringLiteral("&Open"));
    EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Options"));

    // Re-applied from the English texts, not from the German ones.
    SetLanguageFilePath(french);
    // The restore had to come first, because the list matches English source texts: "Logbuch"
    // would find nothing, while "Log" gives "Journal".
    TranslateComponent(&w.form, french, true);
    EXPECT_EQ(w.save->text(), QStringLiteral("&Enregistrer"));
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Journal"));
    EXPECT_EQ(w.group->title(), QStringLiteral("Options"));
}

TEST_F(LanguageWindow, RestoreDoesNothingWithoutLanguageFile)
{
    TTestWindow w;
    TranslateComponent(&w.form, german, true);
    // The English texts are still cached, but the restore leaves the window alone when the path is
    // empty. Code that switches back to English therefore has to restore before it clears the
    // path.
    SetLanguageFilePath(QString());
    RestoreOriginalTexts(&w.form);
    EXPECT_EQ(w.save->text(), QStringLiteral("&Sichern"));
}

namespace {

// A component whose caption can be read but not written: "Save" has a German entry, so the walk
// tries to store the translation through the property and the setter throws.
class TFailingCaption : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    using QObject::QObject;
    QString Caption() const { return QStringLiteral("Save"); }
    void SetCaption(const QString&) { throw EZrException(QStringLiteral("Caption is fixed")); }
};

}  // namespace

TEST_F(LanguageWindow, AFailingComponentIsReportedAndTheWalkGoesOn)
{
    QWidget form;
    form.setObjectName(QStringLiteral("SomeForm"));
    auto failing = new TFailingCaption(&form);
    failing->setObjectName(QStringLiteral("Broken"));
    auto child = new QPushButton(QStringLiteral("Save"));
    child->setParent(&form);
    child->setObjectName(QStringLiteral("AfterBroken"));
    // The two buttons of proof lie on different routes: child is a later sibling of the failing
    // object, inner is its own child. Both must be reached after the exception.
    auto inner = new QAction(QStringLiteral("Save"), failing);
    inner->setObjectName(QStringLiteral("InsideBroken"));

    TranslateComponent(&form, german, false);
    const auto messages = RecordedMessages();
    // An ASSERT, because the lines below index messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Caption, QStringLiteral("Error!"));
    // Just the end is compared: the exception's class name, then its message on a line of its own.
    EXPECT_TRUE(messages[0].Text.endsWith(QStringLiteral("ClassName = EZrException\r\nCaption is fixed")))
        << messages[0].Text.toStdString();
    EXPECT_EQ(child->text(), QStringLiteral("&Sichern"));
    EXPECT_EQ(inner->text(), QStringLiteral("&Sichern"));
}

#include "LanguageTest.moc"
