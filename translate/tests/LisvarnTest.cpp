/*
 * Checks the entry store and the window over it, mostly with small language files written to a
 * temporary folder. Files go in and come out as raw bytes, so encoding, byte-order mark and line
 * ends are compared exactly. Some tests call the form's methods directly, others send key presses
 * so that the signal connections and the event filter run too. Answers to message boxes are queued
 * before the key press that raises them.
 */
#include "translate/LanguageEntries.h"
#include "translate/window/MainForm.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Opened without QIODevice::Text, so "\r\n" reaches the disk unchanged. WriteOnly truncates, which
// lets the loops below reuse one file name. The QFile closes on return, so the bytes are written
// out before the caller loads the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Also without text translation: a "\r\n" in the file stays two bytes in the result.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
}

TEST(LanguageEntries, LoadDropsCommentsAndBlanksSortsAndSavesWithoutThem)
{
    QTemporaryDir dir;
    // Sorting ignores case too: "b.Caption" must come before "NoEquals", although 'N' (4E) is
    // below 'b' (62) by character code.
    const QString path = WriteFile(dir, QStringLiteral("de.lng"),
                                   "; comment\r\nb.Caption=Zwei\r\n\r\nA.Caption=Eins\r\nNoEquals\r\na.caption=eins\r\n");
    TMainForm form;
    form.LoadLanguageFile(path);
    // "a.caption=eins" equals "A.Caption=Eins" without regard to case: kept once.
    EXPECT_EQ(form.Entries().Lines(), (QStringList{"A.Caption=Eins", "b.Caption=Zwei", "NoEquals"}));
    // ASSERT rather than EXPECT, because item(2) is null in a shorter list and the next check
    // would dereference it.
    ASSERT_EQ(form.KeyListBox->count(), 3);
    EXPECT_EQ(form.KeyListBox->item(2)->text(), QString());  // a line without "=" has an empty key
    form.SaveLanguageFile();
    EXPECT_EQ(ReadFile(path), QByteArray("A.Caption=Eins\r\nb.Caption=Zwei\r\nNoEquals\r\n"));
}

TEST(LanguageEntries, EncodingIsKeptOnSave)
{
    QTemporaryDir dir;
    // One line, already ended by "\r\n", is just what a save writes, so the saved bytes can be
    // compared with the input.
    const QString text = QString::fromUtf8("MainForm.Caption=Главное окно\r\n");
    for (auto enc : {TTextEncoding::Ansi, TTextEncoding::Utf8Bom, TTextEncoding::Utf16LE}) {
        const QString path = WriteFile(dir, QStringLiteral("ru.lng"), EncodeTextBytes(text, enc));
        TLanguageEntries e;
        ASSERT_TRUE(e.LoadFile(path));
        EXPECT_EQ(e.Translation(0), QString::fromUtf8("Главное окно"));
        ASSERT_TRUE(e.SaveFile(path));
        EXPECT_EQ(ReadFile(path), EncodeTextBytes(text, enc));
    }
}

// Real files as an editor writes them: windows-1251 bytes, UTF-8 without a
// mark (the Linux default) and UTF-8 with one. Each reads as Cyrillic, an
// entry added is saved in the encoding the file was read in, and the saved
// file reads back to the same bytes.
TEST(LanguageEntries, Windows1251AndUtf8WithAndWithoutMarkReadAndSaveByteExact)
{
    struct TCase {
        const char* Name;
        // File is the input; Saved is what must be on disk after the entry "File" has been added.
        QByteArray File, Saved;
    };
    // "Выход" takes ten bytes here, two for each letter; in the windows-1251 case below it takes
    // five.
    const QByteArray utf8Exit = "Exit=\xD0\x92\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4\r\n";
    const QByteArray utf8File = "File=\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB\r\n";
    // "File" sorts after "Exit", so the added line is expected last and is read back as entry 1.
    // The mark stands once, at the start of the file.
    const std::vector<TCase> cases = {
        {"windows-1251", "Exit=\xC2\xFB\xF5\xEE\xE4\r\n", "Exit=\xC2\xFB\xF5\xEE\xE4\r\nFile=\xD4\xE0\xE9\xEB\r\n"},
        {"UTF-8", utf8Exit, utf8Exit + utf8File},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8Exit, "\xEF\xBB\xBF" + utf8Exit + utf8File},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        const QString path = WriteFile(dir, QStringLiteral("ru.lng"), c.File);
        TMainForm form;
        form.LoadLanguageFile(path);
        ASSERT_EQ(form.Entries().Count(), 1) << c.Name;
        EXPECT_EQ(form.Entries().Translation(0), QString::fromUtf8("Выход")) << c.Name;
        // A save with no edits must reproduce the input before the added entry is tested.
        form.SaveLanguageFile();
        EXPECT_EQ(ReadFile(path), c.File) << c.Name;
        form.SourceEdit->setText(QStringLiteral("File"));
        form.NewTranslateEdit->setText(QString::fromUtf8("Файл"));
        form.AddClick();
        form.SaveLanguageFile();
        EXPECT_EQ(ReadFile(path), c.Saved) << c.Name;
        // A new form has no memory of the first load, so the encoding must be recognised again
        // from the saved bytes.
        TMainForm again;
        again.LoadLanguageFile(path);
        EXPECT_EQ(again.Entries().Translation(1), QString::fromUtf8("Файл")) << c.Name;
        again.SaveLanguageFile();
        EXPECT_EQ(ReadFile(path), c.Saved) << c.Name;
    }
}

// An ANSI file whose first line begins with the letters of a byte-order
// mark ("яю" is FF FE in windows-1251) would be read back as UTF-16 or
// UTF-8: it is written in UTF-8 with its mark, the one form that reads back
// to the same lines (fuzz/corpus/LanguageFile/ansi-line-like-a-byte-order-mark.lng).
TEST(LanguageEntries, AnsiTextThatBeginsLikeAByteOrderMarkIsSavedInUtf8)
{
    QTemporaryDir dir;
    // In windows-1251 these begin with "яю", "юя" and "п»ї". Bytes FF FF are no mark, so with "яя"
    // first the file loads as ANSI; sorting then brings the mark-like line to the top, where it
    // matters on save.
    for (const QByteArray& first : {QByteArray("\xFF\xFE=x"), QByteArray("\xFE\xFF=x"), QByteArray("\xEF\xBB\xBF\xF2=x")}) {
        // "яя=y" first in the file, sorted after the other line.
        const QString path = WriteFile(dir, QStringLiteral("ru.lng"), "\xFF\xFF=y\r\n" + first + "\r\n");
        TLanguageEntries e;
        ASSERT_TRUE(e.LoadFile(path));
        ASSERT_EQ(e.Encoding(), TTextEncoding::Ansi);
        // Taken before the save, to compare with what a second, independent load returns.
        const QStringList lines = e.Lines();
        ASSERT_TRUE(e.SaveFile(path));
        TLanguageEntries again;
        ASSERT_TRUE(again.LoadFile(path));
        // The hex form names the failing case, as the raw bytes are not readable text.
        EXPECT_EQ(again.Lines(), lines) << first.toHex().toStdString();
        EXPECT_EQ(again.Encoding(), TTextEncoding::Utf8Bom);
    }
}

TEST(LanguageEntries, ChangeToEmptyRemovesAndAddFromKeepsExisting)
{
    QTemporaryDir dir;
    TMainForm form;
    form.LoadLanguageFile(WriteFile(dir, QStringLiteral("a.lng"), "K1=one\r\nK2=two\r\n"));
    // "k1" matches "K1" without regard to case, so "one" stays and "other" is dropped; only K3 is
    // new. The comment and the blank line are not taken over.
    form.AddFromLanguageFile(WriteFile(dir, QStringLiteral("b.lng"), ";c\r\nk1=other\r\nK3=three\r\n\r\n"));
    EXPECT_EQ(form.Entries().Lines(), (QStringList{"K1=one", "K2=two", "K3=three"}));
    // setCurrentRow emits currentRowChanged, which runs KeyClicked and fills TranslateEdit. It
    // also selects the row, which ChangeClick requires.
    form.KeyListBox->setCurrentRow(1);
    EXPECT_EQ(form.TranslateEdit->text(), QStringLiteral("two"));
    form.TranslateEdit->setText(QStringLiteral("zwei"));
    form.ChangeClick();
    EXPECT_EQ(form.Entries().Lines(), (QStringList{"K1=one", "K2=zwei", "K3=three"}));
    // ChangeClick rebuilt the list and so lost the selection; a row must be chosen again before
    // the next change.
    form.KeyListBox->setCurrentRow(0);
    // Cleared after the row is chosen, since choosing it has just put "one" into the box.
    form.TranslateEdit->clear();
    form.ChangeClick();
    EXPECT_EQ(form.Entries().Lines(), (QStringList{"K2=zwei", "K3=three"}));
}

TEST(LanguageEntries, SaveBeforeLoadDoesNothingEvenAfterAdd)
{
    QTemporaryDir dir;
    TMainForm form;
    form.SourceEdit->setText(QStringLiteral("X.Caption"));
    form.NewTranslateEdit->setText(QStringLiteral("Iks"));
    // Adding needs no loaded file; the entry lives only in memory.
    form.AddClick();
    EXPECT_EQ(form.Entries().Lines(), QStringList{QStringLiteral("X.Caption=Iks")});
    EXPECT_TRUE(form.SourceEdit->text().isEmpty());
    // AddClick does not set LanFileName, so the save returns at once, without a message.
    form.SaveLanguageFile();
    EXPECT_TRUE(form.LanFileName.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(LanguageEntries, SourceTypingSelectsFirstMatchingKeyCaseSensitive)
{
    TMainForm form;
    form.Entries().AddLine(QStringLiteral("Alpha=1"));
    form.Entries().AddLine(QStringLiteral("Beta=2"));
    // AddLine on the store does not touch the list box; the rows appear only after this call.
    form.RefreshList();
    // Real key presses are needed: setText does not emit textEdited, the signal that starts the
    // search. The search runs after each letter, first for "B", then for "Be".
    QTest::keyClicks(form.SourceEdit, QStringLiteral("Be"));
    EXPECT_EQ(form.KeyListBox->currentRow(), 1);
    form.SourceEdit->clear();
    QTest::keyClicks(form.SourceEdit, QStringLiteral("be"));
    // "be" does not match "Beta", so the row found earlier must be deselected, not left standing.
    EXPECT_EQ(form.KeyListBox->currentRow(), -1);
}

TEST(LanguageEntries, DeleteKeyAsksAndSelectsTheNextEntry)
{
    // The recorded messages outlive a single test; without this the count of 1 below could include
    // earlier ones.
    ClearRecordedMessages();
    TMainForm form;
    for (const char* l : {"A=1", "B=2", "C=3"})
        form.Entries().AddLine(QString::fromLatin1(l));
    form.RefreshList();
    form.KeyListBox->setCurrentRow(2);
    // Queued first, because the question is asked and answered while the key press is still being
    // handled.
    QueueMsgAnswer(IDNO);
    QTest::keyClick(form.KeyListBox, Qt::Key_Delete);
    EXPECT_EQ(form.Entries().Count(), 3);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Are you sure?")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Delete record"));
    QueueMsgAnswer(IDYES);
    QTest::keyClick(form.KeyListBox, Qt::Key_Delete);  // the last one: the new last is selected
    EXPECT_EQ(form.Entries().Lines(), (QStringList{"A=1", "B=2"}));
    // Row 2 was deleted and two entries remain, so the selection moves to min(2, 1) = 1, which is
    // "B=2".
    EXPECT_EQ(form.KeyListBox->currentRow(), 1);
    EXPECT_EQ(form.TranslateEdit->text(), QStringLiteral("2"));
}

TEST(LanguageEntries, WindowShowsItsCaptions)
{
    TMainForm form;
    form.show();
    // grab() renders the window into a pixmap, so painting is exercised as well as construction.
    EXPECT_FALSE(form.grab().toImage().isNull());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Lisvarn"));
    EXPECT_EQ(form.TranslateGroup->title(), QStringLiteral("Translate"));
    EXPECT_EQ(form.AddNewGroup->title(), QStringLiteral("Add new"));
    // Captions are compared character for character with the texts set in the constructor.
    EXPECT_EQ(form.LoadAction->text(), QStringLiteral("Load languege file"));
    EXPECT_EQ(form.SaveAction->text(), QStringLiteral("Save languege file"));
    EXPECT_EQ(form.AddFromAction->text(), QStringLiteral("Add from language file"));
    EXPECT_EQ(form.ChangeButton->text(), QStringLiteral("Change"));
}
