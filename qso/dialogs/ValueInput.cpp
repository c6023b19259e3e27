#include "ValueInput.h"
#include "controls/FloatSpinEditZr.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TFilenameEditZr::TFilenameEditZr(QWidget* parent) : QWidget(parent) {}
QString TFilenameEditZr::FileName() const { return {}; }
void TFilenameEditZr::SetFileName(const QString&) {}
TValueInputForm::TValueInputForm(QWidget* parent)
    : QDialog(parent), InfoLabel(new QLabel(this)), ValueEdit(new TFloatSpinEditZr(this)), StringEdit(new QComboBox(this)),
      FilenameEdit(new TFilenameEditZr(this)), OKButton(new QPushButton(this)), CancelButton(new QPushButton(this))
{
}
TValueInputForm::~TValueInputForm() = default;
void TValueInputForm::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
void TValueInputForm::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }
void TValueInputForm::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }
void TValueInputForm::FormShow() {}
void TValueInputForm::FormResize() {}
TValueInputForm* ValueInputForm() { return nullptr; }
int InputFloatValue(const QString&, const QString&, uint8_t, double, double, double, double, double cancelValue,
                    double& value)
{
    value = cancelValue;
    return QDialog::Rejected;
}
int InputStringValue(const QString&, const QString&, const QString& startText, QString& value, const QStringList&)
{
    value = startText;
    return QDialog::Rejected;
}
int InputFileNameValue(const QString&, const QString&, const QString& startFileName, QString& value)
{
    value = startFileName;
    return QDialog::Rejected;
}
