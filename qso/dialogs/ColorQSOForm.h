#pragma once
// "Color QSO": the background colour of the current QSO, or of all selected
// QSOs, written through the log data set (its follow-up runs) or the grid's
// bulk update.
#include "Utils/settings/Utils_Color.h"
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class TZrDataSet;

// The grid's UpdateSelectedField (qso/grid): field and the value as SQL
// text on every QSO with SelectField = True. Filled by the log grid; empty:
// "Selected QSO" changes nothing.
struct TColorQSOHooks {
    std::function<void(const QString& field, const QString& value)> UpdateSelectedField;
};
TColorQSOHooks& ColorQSOHooks();

class TColorQSOForm : public QDialog {
public:
    explicit TColorQSOForm(TZrDataSet& dataSet, QWidget* parent = nullptr);

    QComboBox* QSOColorComboBox;
    QCheckBox* SelectedQSOCheckBox;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    TColor SelectedColor() const;
    void SelectColor(TColor color);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKButtonClick();
    TZrDataSet& FDataSet;
};

// The grid's "QSO color" item: the dialog, modal, freed afterwards.
void ShowColorQSOForm(TZrDataSet& dataSet, QWidget* parent = nullptr);
