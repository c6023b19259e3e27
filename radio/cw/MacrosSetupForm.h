#pragma once
// "Macros setup": the editor of one macro button of a macro file (its
// caption, its text for each modifier key, font and colour, and for a
// two-state button the caption and text of its "off" state), with the
// catalogue of macro words.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TZrIniFile;

// The catalogue: categories with their entries ("[TX] - start transmission").
const std::vector<std::pair<QString, QStringList>>& MacroCatalogue();
// The word an entry inserts: the text before the "-" that follows its last
// "]" (before its first "-" when it has no "]"), one blank dropped.
QString MacroCatalogueWord(const QString& entry);

class TMacrosSetupForm : public QDialog {
public:
    // `ident` is the stored key ("F5", "ESC", "AutoCQ"); `showAs` the
    // button kind for the show rules ("ESC", "Tune", "Pause", "TX", "CQ"),
    // `ident` when empty.
    TMacrosSetupForm(QWidget* owner, TZrIniFile& file, const QString& section, const QString& ident,
                     const QString& defCaption, const QString& defMacros, const QFont& defFont,
                     const QString& showAs = QString());

    // Modifier codes of the "with key" choice: None 0, Ctrl 1, Alt 8, Shift 64.
    uint16_t Modifiers() const;
    void ModifierChange();  // loads the chosen variant
    void CategoryChange();
    void InsertWord(const QString& entry);  // at the caret of the text
    void Apply();
    // Callers may hide the modifier choice and the catalogue, and show the
    // two-state box, before the dialog shows; this applies it.
    void ShowOnOffBox(bool show);

    QLabel* CaptionLabel;
    QLineEdit *CaptionEdit, *OffCaptionEdit;
    QComboBox* ModifierBox;
    QPlainTextEdit *MacroMemo, *OffMacroMemo;
    QPushButton *FontButton, *OffFontButton, *OKButton, *ApplyButton, *CancelButton;
    QCheckBox* OnOffCheckBox;
    QGroupBox* OffGroupBox;
    QWidget *RightPanel, *ModifierPanel;
    QListWidget *CategoryList, *EntryList;
    QFont FFont, FOffFont;
    QColor FColor, FFontColor, FOffColor, FOffFontColor;
    bool FontOnly = false;

private:
    void ChooseFont(bool off);
    void ChooseColour(bool off);
    TZrIniFile& FIniFile;
    QString FSection, FIdent, FDefCaption, FDefMacros;
    QFont FDefFont;
};
