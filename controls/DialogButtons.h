#pragma once
// The OK / "Cancel" row at the foot of a dialog: a stretch, the OK button
// (by default "OK", object name "OKButton", the dialog's default button)
// and "Cancel" (object name "CancelButton").
#include <QString>
#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

struct TOkCancelSpec {
    QString OkName = QStringLiteral("OKButton");
    QString OkCaption = QStringLiteral("OK");
    std::function<void()> Ok = {};      // empty: the dialog is accepted
    std::function<void()> Cancel = {};  // empty: the dialog is rejected
    // (a window that is no QDialog gives both)
    bool OkDefault = true;         // OK is the default button
    bool Stretch = true;           // the buttons sit at the right
};

struct TOkCancelRow {
    QHBoxLayout* Row = nullptr;  // the caller places it
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};

// The buttons are children of `window`.
TOkCancelRow OkCancelRow(QWidget* window, const TOkCancelSpec& spec = {});

// The row alone: OK named `okName` with `okCaption` runs `ok`; "Cancel" rejects.
QHBoxLayout* DialogOkCancelRow(QDialog* dialog, const QString& okName, const QString& okCaption,
                               const std::function<void()>& ok);
