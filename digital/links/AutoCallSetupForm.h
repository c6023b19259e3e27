#pragma once
// The auto-call conditions and the two call lists of the decodes window,
// kept in section "AutoCallSetup" of the view file.
#include <QDialog>
#include <QStringList>
#include <map>

class QCheckBox;
class QListWidget;
class QMenu;
class QSpinBox;

class TAutoCallSetupForm : public QDialog {
public:
    explicit TAutoCallSetupForm(QWidget* parent = nullptr);
    // Every box, the spin edit and both lists from the view file.
    void LoadSettings();
    // "Save": everything written, the view file saved, the open decodes
    // window's mask reloaded.
    void SaveSettings();
    QCheckBox* CheckBox(const QString& key) const;
    // The list entries with the pop-up menu's rules: "Add call" inserts the
    // upper-cased call before the selected entry (at the top when the first
    // or none is selected).
    static void InsertCall(QListWidget* list, const QString& call);
    static void AddLines(QListWidget* list, const QStringList& lines, bool replace);

    QCheckBox* TryCallCheckBox = nullptr;
    QSpinBox* TryCallCountSpinEdit = nullptr;
    QListWidget* CallsListBox = nullptr;
    QListWidget* HideCallsListBox = nullptr;

private:
    void ListMenu(QListWidget* list, const QPoint& pos);
    std::map<QString, QCheckBox*> FBoxes;
    QMenu* FListMenu = nullptr;
};
