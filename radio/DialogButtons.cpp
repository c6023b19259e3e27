/*
 * Builds the button row for a dialog: the accepting button only runs the caller's callback, which
 * has to close the dialog itself, while the other one rejects directly.
 */
#include "DialogButtons.h"
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* DialogOkCancelRow(QDialog* dialog, const QString& okName, const QString& okCaption,
                               const std::function<void()>& ok)
{
    auto* row = new QHBoxLayout;
    auto* okButton = new QPushButton(okCaption, dialog);
    okButton->setObjectName(okName);
    okButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // With `dialog` as the context object, the connection ends when the dialog is destroyed.
    QObject::connect(okButton, &QPushButton::clicked, dialog, ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancel);
    return row;
}
