#pragma once
// The "Hot keys setup" window: every command of the main hot-key list with
// its id, key and name, a fixed list of key choices that marks the keys in
// use, and Apply, which gives the current command the chosen key, saves the
// list to INI/HotKeys.ini and loads it back.
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTableView;
class THotKeysList;
class TMainForm;
class TZrIniFile;

// The choices: "None", then Ctrl/Alt/Ctrl+Alt with the digits, the
// letters, the named keys of codes 32..46 and of the number pad (96..111)
// plain and with the three prefixes; each key text padded to 20 and
// followed by "(busy)" when a command has that key, else padded to 26.
QStringList HotKeyChoices(const THotKeysList& list);
// The choice of a key text: the first from index 1 on that begins with the
// text and a blank; 0 ("None") for an empty text or when none does.
int HotKeyChoiceIndex(const QStringList& choices, const QString& keysText);
// The key text of a choice: up to its first blank.
QString HotKeyChoiceKeyText(const QString& choice);

class THotKeysSetupForm : public QWidget {
    Q_OBJECT
public:
    // viewIni: the view file (window state); hotKeysFile: INI/HotKeys.ini.
    THotKeysSetupForm(TZrIniFile* viewIni, const QString& hotKeysFile, QWidget* parent = nullptr);
    ~THotKeysSetupForm() override;  // FormDestroy

    void FormShow();
    void HotKeysTableAfterScroll();
    void ApplyButtonClick();
    void CloseButtonClick();
    void ShowHotKeysTable();
    void FillHotKeyChoices();
    int CurrentRow() const;
    void SetCurrentRow(int row);

    QTableView* HotKeysGrid = nullptr;
    QStandardItemModel* HotKeysTable = nullptr;
    QComboBox* HotKeysComboBox = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormClose

private:
    TZrIniFile* FViewIni;
    QString FHotKeysFile;
    bool FShown = false;
};

// Registers the window class "THotKeysSetupForm" and its view save.
void RegisterHotKeysSetupForm(TMainForm& form);
