#pragma once
// The digital-mode window's macro buttons: a matrix of 12 columns in groups
// of 4 on the window's MacrosPanel (12, 36 or 120 buttons, chosen in the
// panel's pop-up menu), labelled from the digital macro file for the
// modifier keys held, pressed by mouse or F1..F12, edited by a right press;
// their hints; and the choice of another macro file.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QDialog;
class QActionGroup;
class QEvent;
class QMenu;
class QMouseEvent;
class QWidget;
class TColorButtonZr;
class TColorButtonsZr;
class TDigitalAutoCQ;
class TDigitalMacrosHost;
class TZrIniFile;

// The key of button `index` (0-based, row by row, 12 a row): "F1".."F12"
// for the first row, else "F" + row + "_" + column (both from 1). The
// button's name is "MacrosButton_" + the same number or row_column.
QString DigitalMacroKey(int index);
QString DigitalMacroButtonName(int index);

class TDigitalMacroButtons : public QObject {
public:
    TDigitalMacroButtons(TDigitalMacrosHost& host, QWidget* macrosPanel, TDigitalAutoCQ& autoCQ);
    ~TDigitalMacroButtons() override;

    // (Re)builds the matrix for the checked layout and labels it for the plain keys.
    void MacrosButton_Create();
    // Labels every button for a modifier state (Utils_Macros bits).
    void SetButtonCaption(uint16_t modifiers);
    // A press: the automatic CQ stops, the button's text for the modifiers
    // held goes to the transmit window.
    void MacrosButtonClick(TColorButtonZr* button);
    // F1..F12 press buttons 1..12; false for another n.
    bool FunctionKey(int n);
    // The macro editor for a button; the file is saved after it.
    void EditButton(TColorButtonZr* button);
    // The control is a button of the matrix.
    bool IsMacrosButton(const QObject* control) const;
    // The hint of a control: false (no hint) unless it is a button and
    // "Show button hint" is checked; the text is its macro for the
    // modifiers held, "nil" when it has none.
    bool DoShowHint(QString& hintStr, const QObject* control) const;
    // "Set Macros file": the open dialog, then SetMacrosFile.
    void SetMacrosFileMenuClick();
    // Makes `fileName` the digital macro file: stored in [MacrosFiles]
    // DigitalMacros of the main settings (the bare name for a file of the
    // data folder's INI folder, else the full path), loaded, labelled.
    bool SetMacrosFile(const QString& fileName);

    TColorButtonsZr* MacrosButtons() const { return FButtons; }
    QWidget* MacrosPanel() const { return FPanel; }
    QMenu* PopupMenu;  // the panel's: the layouts and "Show button hint"
    QAction *Buttons12_Menu, *Buttons36_Menu, *Buttons120_3_Menu, *Buttons120_4_Menu, *Buttons120_5_Menu;
    QAction* ShowButtonHintMenu;

    // The digital macro file. Empty: CatMacroHooks().DigitalMacrosFile.
    std::function<TZrIniFile*()> MacrosFile;
    // The modifier keys held now. Empty: GetModifierKeysState.
    std::function<uint16_t()> ModifierKeys;
    // Runs the editor modally; true on OK. Empty: exec().
    std::function<bool(QDialog& editor)> ExecEditor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZrIniFile* File() const;
    void CreateForLayout(const QAction* layout);
    uint16_t HeldModifiers() const;
    int IndexOf(const QObject* control) const;
    TDigitalMacrosHost& FHost;
    QWidget* FPanel;
    TDigitalAutoCQ& FAutoCQ;
    TColorButtonsZr* FButtons;
    QActionGroup* FLayouts;
    uint16_t FCaptionModifiers = 0xFFFF;
};
