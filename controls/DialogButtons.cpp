/*
 * Builds a row with an OK and a Cancel button and connects each to the given handler or, if there
 * is none, to the dialog's accept or reject.
 */
#include "DialogButtons.h"
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

TOkCancelRow OkCancelRow(QWidget* window, const TOkCancelSpec& spec)
{
    auto* dialog = qobject_cast<QDialog*>(window);
    // A plain window has no accept or reject to fall back on, so it must bring both handlers.
    Q_ASSERT(dialog || (spec.Ok && spec.Cancel));
    TOkCancelRow row;
    // The layout has no parent yet; the caller owns it until it is placed.
    row.Row = new QHBoxLayout;
    row.Ok = new QPushButton(spec.OkCaption, window);
    row.Ok->setObjectName(spec.OkName);
    if (spec.OkDefault)
        row.Ok->setDefault(true);
    row.Cancel = new QPushButton(QStringLiteral("Cancel"), window);
    row.Cancel->setObjectName(QStringLiteral("CancelButton"));
    if (spec.Ok)
        QObject::connect(row.Ok, &QPushButton::clicked, window, spec.Ok);
    else if (dialog)
        QObject::connect(row.Ok, &QPushButton::clicked, dialog, &QDialog::accept);
    if (spec.Cancel)
        QObject::connect(row.Cancel, &QPushButton::clicked, window, spec.Cancel);
    else if (dialog)
        QObject::connect(row.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (spec.Stretch)
        row.Row->addStretch();
    row.Row->addWidget(row.Ok);
    row.Row->addWidget(row.Cancel);
    return row;
}

QHBoxLayout* DialogOkCancelRow(QDialog* dialog, const QString& okName, const QString& okCaption,
                               const std::function<void()>& ok)
{
    TOkCancelSpec spec;
    spec.OkName = okName;
    spec.OkCaption = okCaption;
    spec.Ok = ok;
    // An empty ok leaves spec.Ok empty, so OK then accepts the dialog.
    return OkCancelRow(dialog, spec).Row;
}
