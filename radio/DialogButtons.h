#pragma once
// The OK and "Cancel" row of the radio dialogs (and of the QSO entry
// window's band/mode dialogs): OK runs `ok`, "Cancel" rejects.
#include <QString>
#include <functional>

class QDialog;
class QHBoxLayout;

QHBoxLayout* DialogOkCancelRow(QDialog* dialog, const QString& okName, const QString& okCaption,
                               const std::function<void()>& ok);
