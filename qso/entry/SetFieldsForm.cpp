/*
 * Lists the log fields an edit may be bound to, and builds the dialog that asks for the binding.
 * The two do not call each other: the dialog leaves FieldComboBox empty and checks nothing, so its
 * user fills the public widgets beforehand and reads them after it is accepted.
 */
#include "SetFieldsForm.h"
#include "log/LogFields.h"
#include "Utils/db/Utils_Access.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int kFirstSettableField = 8;
}

QStringList SetFieldChoices(const QStringList& carried, const QString& ownField)
{
    QStringList fields;
    for (int i = kFirstSettableField; i < LogFieldCount(); ++i) {
        const QString name = GetLogFieldName(i);
        const TFieldType type = GetLogFieldType(name);
        if ((type == TFieldType::ftString || type == TFieldType::ftWideString) && !carried.contains(name))
            fields << name;
    }
    // An own field that is also in carried was skipped above; this puts it back, without testing
    // its type or position. With NAME and QTH carried and NAME as own field, NAME is offered and
    // QTH is not.
    if (!ownField.isEmpty() && !fields.contains(ownField))
        fields << ownField;
    fields.sort();
    return fields;
}

TSetFieldsForm::TSetFieldsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetFieldsForm"));
    setWindowTitle(QStringLiteral("Set field"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CaptionEdit = new QLineEdit(this);
    CaptionEdit->setObjectName(QStringLiteral("CaptionEdit"));
    FieldComboBox = new QComboBox(this);
    FieldComboBox->setObjectName(QStringLiteral("FieldComboBox"));
    TabOrderEdit = new QSpinBox(this);
    TabOrderEdit->setObjectName(QStringLiteral("TabOrderEdit"));
    // The spin box clamps to this range: setting 0 gives 1, setting 25 gives 20.
    TabOrderEdit->setRange(1, 20);
    TabStopCheckBox = new QCheckBox(QStringLiteral("Tab stop"), this);
    TabStopCheckBox->setObjectName(QStringLiteral("TabStopCheckBox"));
    ClearFieldCheckBox = new QCheckBox(QStringLiteral("Clear field after save QSO"), this);
    ClearFieldCheckBox->setObjectName(QStringLiteral("ClearFieldCheckBox"));
    ClearFieldCheckBox->setChecked(true);
    form->addRow(QStringLiteral("Field caption:"), CaptionEdit);
    form->addRow(QStringLiteral("Field:"), FieldComboBox);
    form->addRow(QStringLiteral("Tab Order:"), TabOrderEdit);
    form->addRow(TabStopCheckBox);
    form->addRow(ClearFieldCheckBox);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // button() is non-null here because both standard buttons were requested on construction.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
