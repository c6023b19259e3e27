#pragma once
// The "Set field" dialog of the QSO entry window: caption, bound log field,
// tab order, tab stop and clear flag of one edit or label.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// Pure: the fields a line edit may carry: every text-typed log field from
// position 8 on that no line edit carries yet (`carried`), plus the edit's
// own field, sorted.
QStringList SetFieldChoices(const QStringList& carried, const QString& ownField);

class TSetFieldsForm : public QDialog {
public:
    explicit TSetFieldsForm(QWidget* parent = nullptr);

    QLineEdit* CaptionEdit = nullptr;
    QComboBox* FieldComboBox = nullptr;
    QSpinBox* TabOrderEdit = nullptr;
    QCheckBox* TabStopCheckBox = nullptr;
    QCheckBox* ClearFieldCheckBox = nullptr;
};
