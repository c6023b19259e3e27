#pragma once
// The quick search of the log ("Search"): the log cursor follows the typed
// text to the first QSO whose chosen field begins with it; Shift+Enter the
// next, Ctrl+Enter the previous. The find condition stays on the log data
// set for the grid's Ctrl+Up/Down.
#include <QDialog>

class QComboBox;
class QLineEdit;
class TLogDataModule;
struct TFindFilter;

// The fields a search item names: "LOC" searches WWLoc, "RDA" State + "-"
// + County, the others the field of that name.
TFindFilter QuickSearchFilter(const QString& item, const QString& text);

class TAdvSForm : public QDialog {
public:
    explicit TAdvSForm(TLogDataModule& module, QWidget* parent = nullptr);
    QComboBox* FieldComboBox() const { return FFields; }
    QLineEdit* StringSearchEdit() const { return FEdit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // 0 first, 1 next, -1 prior; "Record not found!" when none.
    void Find(int direction);
    TLogDataModule& FModule;
    QComboBox* FFields = nullptr;
    QLineEdit* FEdit = nullptr;
};
