#pragma once
// The contest window's F1..F12 messages: their macro file
// (INI/ContestMacros.ini), the set by mode group and CQ/SP, the captions
// that follow the modifier keys, sending to the CW, voice or digital
// window, the mouse rules and the hint; and the Enter/Space templates
// dialog, which writes the program-wide CW macro file.
#include <QDialog>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QFont;
class QLineEdit;
class QPushButton;
class TContestMainForm;
class TZrIniFile;

// The windows of later issues and the macro editor. Every member may stay
// empty: a sink that is empty means its window is not open (the operator
// gets a warning), an empty editor opens nothing.
struct TContestMacrosHooks {
    // The CW window's SendText; the voice window's PlayFileForMacros; the
    // digital window's AddTextToTxWindow (clear false).
    std::function<void(const QString& text)> CWSendText;
    std::function<void(const QString& text)> VoicePlayFileForMacros;
    std::function<void(const QString& text, bool clear)> DigitalAddTextToTxWindow;
    // The digital-mode window is the active one. Empty: false.
    std::function<bool()> DigitalWindowActive;
    // The active radio's award mode ("CW", "PHONE", "DIGITAL"). Empty: the radio's.
    std::function<QString()> RadioModeGroup;
    // The modifier keys held now (Utils_Macros bits). Empty: GetModifierKeysState.
    std::function<uint16_t()> ModifierKeys;
    // The macro editor, modal, for one key of a section; true on OK.
    std::function<bool(TZrIniFile& file, const QString& section, const QString& key, const QFont& font,
                       const QString& buttonCaption, const QString& title)>
        EditMacro;
    // The program-wide CW macro file (the Enter/Space templates). Empty or null: none.
    std::function<TZrIniFile*()> CWMacrosFile;
};
TContestMacrosHooks& ContestMacrosHooks();

// "CWMacros", "CWMacrosCQ", ... : the mode group + "Macros" (+ "CQ").
QString ContestMacroSection(const QString& modeGroup, bool cqMode);

// The F-key side of one contest window; a child of the window, made on
// first use (ContestMacrosOf), so it lives until the window is destroyed.
class TContestMacros : public QObject {
public:
    explicit TContestMacros(TContestMainForm* window);
    ~TContestMacros() override;

    TZrIniFile* ContestMacrosSetupFile() const { return FFile.get(); }
    // "DIGITAL" while the digital window is active, else the radio's group.
    QString ModeGroup() const;
    QString ActiveSection() const;
    void SetButtonCaption(uint16_t modifiers);
    void F_ButtonClick(int n);
    // The hint of button N for the modifier state; "nil" when empty.
    QString ButtonHint(int n, uint16_t modifiers) const;
    // The macro editor for button N (right or middle release).
    void EditButtonMacro(int n);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int ButtonNumber(QObject* watched) const;
    uint16_t HeldModifiers() const;
    TContestMainForm* FWindow;
    std::unique_ptr<TZrIniFile> FFile;
    uint16_t FCaptionModifiers = 0xFFFF;
};

// The window's F-key side, made when first asked for; null for null.
TContestMacros* ContestMacrosOf(TContestMainForm* window);

// Section, key and the default the templates dialog shows.
struct TContestTemplateEntry {
    const char* Section;
    const char* Key;
    const char* Default;
    bool IsCheck;
};
const std::vector<TContestTemplateEntry>& ContestTemplateEntries();

class TEditCWContestModesForm : public QDialog {
public:
    explicit TEditCWContestModesForm(TZrIniFile& cwMacrosFile, QWidget* parent = nullptr);
    // The edits and check boxes in the order of ContestTemplateEntries().
    std::vector<QLineEdit*> Edits;
    std::vector<QCheckBox*> Checks;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    void OKButtonClick();

private:
    TZrIniFile& FFile;
};

// "Setup Enter/Space mode": the dialog over the CW macro file; a message
// when there is none.
void ShowEditCWContestModes(QWidget* parent);
