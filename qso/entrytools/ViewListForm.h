#pragma once
// The view templates list ("Select view template:"), the hot-keys help
// ("Hot keys help") and the about box ("About Kavro").
#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TZrIniFile;

// A template name that stays a folder of INI/Views/GeneralViews: not empty
// and without "/", "\" or "..".
bool IsValidViewTemplateName(const QString& name);
// The data folder's INI/Views/GeneralViews/ + name + "/kavro_view.ini".
QString ViewTemplateFileName(const QString& name);
// Saves the current view as template `name`: MainSetup/ViewSetupFile
// becomes it, the view is saved (EntryToolsHooks().SaveCurrentView) and its
// file copied to the template's file, then the view is switched. A name
// that is not valid is refused with a box and nothing changes; any other
// failure empties ViewSetupFile and switches to the default view. True
// when the template was written.
bool SaveViewAsTemplate(TZrIniFile& mainIni, const QString& name);
// "Load view template from list" of an item: ViewSetupFile becomes the
// name ("<Default view>", the first item, empties it); the outside-program
// link forgets its view name; the view is switched unless the program
// state is 0.
void LoadViewTemplate(TZrIniFile& mainIni, const QString& item);
// Deletes the template's folder; false for a name that is not valid.
bool DeleteViewTemplate(const QString& name);
// The templates dialog captioned "Select view template:", modal.
void SelectViewTemplate(TZrIniFile& mainIni, QWidget* parent);

class TEditViewListForm : public QDialog {
public:
    explicit TEditViewListForm(TZrIniFile& mainIni, QWidget* parent = nullptr);

    void LoadButtonClick();
    void LoadFromFileButtonClick();
    void SaveAsTemplateButtonClick();
    void DeleteButtonClick();
    void FillList();

    QListWidget* ViewsListBox = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* LoadFromFileButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QCheckBox* ShowAtStartupCheckBox = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TZrIniFile& FMainIni;
};

// The program folder's help.zr.
QString HotKeysHelpFileName();

class THotKeysHelpForm : public QWidget {
public:
    explicit THotKeysHelpForm(QWidget* parent = nullptr, const QString& fileName = HotKeysHelpFileName());
    ~THotKeysHelpForm() override;
    // Loads the file into the memo; a missing or unreadable file is
    // reported with its path and the memo stays empty. False then.
    bool LoadHelp();
    QPlainTextEdit* HelpMemo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FFileName;
};
extern QPointer<THotKeysHelpForm> HotKeysHelpForm;

// The computer's physical memory as the about box shows it:
// "1,234,567 KB" (thousands separated by ",").
QString PhysicalMemoryText(uint64_t kilobytes);
uint64_t PhysicalMemoryKB();

class TAboutForm : public QDialog {
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    void MailLabelClick();
    void WebLabelClick();
    void HandleLabelClick();  // copies the handle number to the clipboard

    QLabel* OSVersionLabel = nullptr;
    QLabel* MemoryLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* MailLabel = nullptr;
    QLabel* WebLabel = nullptr;
    QLabel* HandleLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
