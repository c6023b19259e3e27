#pragma once
// The column settings dialog of a data grid ("Grid settings (Use
// Drag-and-Drop)"): visibility, order by dragging, caption, alignment, font
// and colour of each listed column, each change applied to the grid and
// written to the grid's layout section of the view file at once; saving and
// loading layouts under INI/Saved (section with the empty name); the width
// fit over each column's longest texts.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableView;
struct TGridColumn;
class TZrIniFile;

// Fits the widths: every column with texts (TGridColumnModel::ColumnTexts)
// needs its title width + 5 and each text's width + 5 (6 right-aligned or
// centred), capped at maxWidth; a column keeps a larger width. `step` is
// asked once per column; false (Break) stops and nothing changes. True
// when applied.
bool AutoFitColumnWidths(QTableView& grid, int maxWidth, const std::function<bool()>& step);

class TGridSettingsForm : public QDialog {
public:
    TGridSettingsForm(QTableView& grid, const QString& suffix, QWidget* parent = nullptr);
    QListWidget* FieldsListBox() const { return FList; }
    // The list's item n is the listed column at position n.
    void SelectItem(int n);
    void SetCaption(const QString& caption);
    void SetAlignment(int alignment);
    void SetColumnFont(const QFont& font);
    void SetColumnColor(const QColor& color);
    void SetAllVisible(bool visible);
    // The list item `from` dropped at `to`: the grid column follows.
    void MoveItem(int from, int to);
    void SaveToFile(const QString& filePath);
    void LoadFromFile(const QString& filePath);
    void AutoSetColumnsWidth();
    QSpinBox* MaxWidth() const { return FMaxWidth; }
    QString Section() const;

private:
    void FillList();
    void ShowItem();
    // The selected item's column (its position and model column); null without one.
    TGridColumn* CurrentColumn(int& n, int& modelColumn) const;
    TZrIniFile* View() const;
    QTableView& FGrid;
    QString FSuffix;
    QListWidget* FList = nullptr;
    QLineEdit* FCaption = nullptr;
    QComboBox* FAlignment = nullptr;
    QSpinBox* FMaxWidth = nullptr;
    bool FFilling = false;
};

// Opens the dialog modally; afterwards the layout is saved into the view
// file (written at once). Gives SaveColumns' result (0 without a view file).
int ShowGridSettingsForm(QTableView& grid, const QString& suffix);
