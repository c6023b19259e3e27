// The macro button editor: the catalogue's inserted words, the modifier
// variants stored apart, the default text stored by Apply, the show rules
// of the bar buttons.
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "radio/cw/MacrosSetupForm.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// MacroCatalogueWord cuts an entry at the " -" before its description. Brackets, commas and spaces
// inside the word survive, so "[RX:SC], [RX:FC] - usable combination S,C,F" gives both macros.
TEST(MacroCatalogue, InsertedWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"SH/FILTER - show the contents of all the filters you have set", "SH/FILTER"},
        {"DX [KHZ] [CALL] - send spot", "DX [KHZ] [CALL]"},
        {"< - increase CW speed 20 cpm", "<"},
        {"[SETFREQ:set_freq_in_kHz] - set freq for CAT in kHz", "[SETFREQ:set_freq_in_kHz]"},
        {"[RX:SC], [RX:FC] - usable combination S,C,F", "[RX:SC], [RX:FC]"},
        {"REJECT/ANNOUNCE - Set a filter line for announce", "REJECT/ANNOUNCE"},
    };
    for (const auto& [entry, word] : cases)
        EXPECT_EQ(MacroCatalogueWord(QString::fromLatin1(entry)), QString::fromLatin1(word)) << entry;
    // Every entry of the catalogue gives a word without its description.
    for (const auto& [category, entries] : MacroCatalogue())
        for (const QString& e : entries) {
            const QString w = MacroCatalogueWord(e);
            EXPECT_FALSE(w.isEmpty()) << e.toStdString();
            EXPECT_FALSE(w.endsWith(u' ')) << e.toStdString();
            // Ties the word to the start of the entry and the cut to the separator, so a new
            // catalogue entry without " -" after its word fails here.
            EXPECT_TRUE(e.startsWith(w + QStringLiteral(" -"))) << e.toStdString();
        }
}

// File takes its path from Dir, so Dir must stay declared first: members are built in this order
// and destroyed in reverse.
struct MacrosSetup : ::testing::Test {
    QTemporaryDir Dir;
    TZrIniFile File{Dir.path() + "/CWMachine.ini"};
};

TEST_F(MacrosSetup, DoubleClickInsertsTheWordAtTheCaret)
{
    TMacrosSetupForm form(nullptr, File, "CWMacros", "F1", "F1", QString(), QFont());
    form.MacroMemo->setPlainText("TU ");
    // setPlainText leaves the caret at the start, where the word would be inserted in front of "TU
    // ".
    form.MacroMemo->moveCursor(QTextCursor::End);
    const auto& telnet = MacroCatalogue().back();
    ASSERT_EQ(telnet.first, "Telnet");
    // The category rows follow the order of the catalogue, so the last row is "Telnet". Selecting
    // it fills the entry list searched below.
    form.CategoryList->setCurrentRow(int(MacroCatalogue().size()) - 1);
    const QList<QListWidgetItem*> items =
        form.EntryList->findItems("SH/FILTER - show the contents of all the filters you have set", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    // The signal is emitted by hand, which runs the form's insertion without a shown window or
    // mouse events.
    emit form.EntryList->itemDoubleClicked(items[0]);
    EXPECT_EQ(form.MacroMemo->toPlainText(), "TU SH/FILTER");
}

TEST_F(MacrosSetup, DefaultTextShownAndStoredByApply)
{
    TMacrosSetupForm form(nullptr, File, "CWMacros", "AutoCQ", "CQ", "[TX]CQ DE [MYCALL][RX]", QFont(), "CQ");
    EXPECT_EQ(form.MacroMemo->toPlainText(), "[TX]CQ DE [MYCALL][RX]");
    EXPECT_EQ(form.CaptionEdit->text(), "CQ");
    EXPECT_FALSE(form.CaptionEdit->isEnabled());
    EXPECT_TRUE(form.ModifierPanel->isHidden());
    // The default text is in the editor but not in the file: the read still returns its fallback
    // "none" until Apply is clicked.
    EXPECT_EQ(File.ReadString("CWMacros", "AutoCQ", "none"), "none");
    form.ApplyButton->click();
    QString stored;
    ReadMacroText(File, "CWMacros", "AutoCQ", stored, 0);
    EXPECT_EQ(stored, "[TX]CQ DE [MYCALL][RX]");
    // Saved at once.
    TZrIniFile again(File.FileName());
    // A second object reads the file from disk, so this would fail if Apply had left the text in
    // the memory of the first.
    EXPECT_EQ(again.ReadString("CWMacros", "AutoCQ", QString()), "[TX]CQ DE [MYCALL][RX]");
}

// Plain, Ctrl and Alt texts share the key name "F5" and differ by the modifier argument. Storing
// one must leave the other texts and the plain caption as they were.
TEST_F(MacrosSetup, AltVariantStoredAlone)
{
    QStringList plain = {"[TX]PLAIN[RX]"}, ctrl = {"[TX]CTRL[RX]"};
    WriteMacroText(File, "CWMacros", "F5", plain, 0);
    WriteMacroText(File, "CWMacros", "F5", ctrl, mkCtrl);
    WriteMacroCaption(File, "CWMacros", "F5", "Plain", 0);
    TMacrosSetupForm form(nullptr, File, "CWMacros", "F5", "F5", QString(), QFont());
    EXPECT_EQ(form.MacroMemo->toPlainText(), "[TX]PLAIN[RX]");
    form.ModifierBox->setCurrentIndex(2);  // Alt
    EXPECT_EQ(form.Modifiers(), mkAlt);
    // Nothing is stored for Alt yet, and the editor stays empty instead of falling back to the
    // plain text.
    EXPECT_TRUE(form.MacroMemo->toPlainText().isEmpty());
    form.MacroMemo->setPlainText("[TX]ALT\n[RX]");
    form.CaptionEdit->setText("Alt 5");
    form.OKButton->click();
    QString text;
    ReadMacroText(File, "CWMacros", "F5", text, mkAlt);
    // A line break in the editor is stored as "[LF]", which keeps the macro on one line of the ini
    // file.
    EXPECT_EQ(text, "[TX]ALT[LF][RX]");
    ReadMacroText(File, "CWMacros", "F5", text, 0);
    EXPECT_EQ(text, "[TX]PLAIN[RX]");
    ReadMacroText(File, "CWMacros", "F5", text, mkCtrl);
    EXPECT_EQ(text, "[TX]CTRL[RX]");
    QString caption;
    ReadMacroCaption(File, "CWMacros", "F5", caption, "F5", 0);
    EXPECT_EQ(caption, "Plain");
    ReadMacroCaption(File, "CWMacros", "F5", caption, "F5", mkAlt);
    EXPECT_EQ(caption, "Alt 5");
}

// "TX" and "Tune" open with the text locked and the right panel hidden, leaving the font to
// choose. "ESC" keeps its text editable but has no modifier variants.
TEST_F(MacrosSetup, BarButtonsShowRules)
{
    TMacrosSetupForm tx(nullptr, File, "CWMacros", "TX", "TX", QString(), QFont());
    EXPECT_EQ(tx.CaptionEdit->text(), "TX");
    EXPECT_FALSE(tx.CaptionEdit->isEnabled());
    EXPECT_FALSE(tx.MacroMemo->isEnabled());
    EXPECT_TRUE(tx.RightPanel->isHidden());
    EXPECT_EQ(tx.FontButton->text(), "Font");
    TMacrosSetupForm tune(nullptr, File, "CWMacros", "Tune", "Tune", QString(), QFont());
    EXPECT_TRUE(tune.RightPanel->isHidden());
    EXPECT_FALSE(tune.MacroMemo->isEnabled());
    TMacrosSetupForm esc(nullptr, File, "CWMacros", "ESC", "ESC", QString(), QFont());
    EXPECT_TRUE(esc.ModifierPanel->isHidden());
    EXPECT_FALSE(esc.RightPanel->isHidden());
    // Text after "[RX]" is cut when stored (with the storage's warning).
    esc.MacroMemo->setPlainText("[RX] more");
    esc.Apply();
    QString text;
    ReadMacroText(File, "CWMacros", "ESC", text, 0);
    EXPECT_EQ(text, "[RX]");
}

}  // namespace
