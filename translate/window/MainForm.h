/*
 * Declares the window, which holds the entry store, the widgets showing it and the path used for
 * saving. The store is the data and the list box a view of it, so a change made through Entries()
 * shows only after RefreshList().
 */
#pragma once
// The one window of Lisvarn, the editor of language files.
#include "translate/LanguageEntries.h"
#include <QMainWindow>
#include <functional>

class QAction;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    void LoadLanguageFile(const QString& fileName);
    void SaveLanguageFile();
    void AddFromLanguageFile(const QString& fileName);
    void ClearList();
    void RefreshList();
    void KeyClicked(int row);
    void SourceTyped(const QString& text);
    void ChangeClick();
    void AddClick();
    void DeleteSelected();

    TLanguageEntries& Entries() { return FEntries; }
    // Empty until LoadLanguageFile sets it; until then SaveLanguageFile does nothing.
    QString LanFileName;
    QString ProgramFolder;
    QString LanguageFolder;
    // File choice for the open and save dialogs; tests replace it.
    std::function<QString(const QString& startFolder)> OnChooseOpenFile;

    // Set in the constructor. The Qt parents own these objects and delete them, so the form has no
    // destructor for them.
    QListWidget* KeyListBox;
    QGroupBox* TranslateGroup;
    QLineEdit* TranslateEdit;
    QPushButton* ChangeButton;
    QGroupBox* AddNewGroup;
    QLineEdit* SourceEdit;
    QLineEdit* NewTranslateEdit;
    QPushButton* AddButton;
    QAction* LoadAction;
    QAction* SaveAction;
    QAction* AddFromAction;
    QAction* ClearAction;
    QAction* ExitAction;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TLanguageEntries FEntries;
};
