#include "SelectForm.h"
#include <QListWidget>
#include <QPushButton>

TSelectForm::TSelectForm(QWidget* parent)
    : QDialog(parent), SelectListBox(new QListWidget(this)), OKButton(new QPushButton(this)),
      CancelButton(new QPushButton(this))
{
}
QStringList TSelectForm::Items() const { return {}; }
bool TSelectForm::Checked(int) const { return false; }
void TSelectForm::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
void TSelectForm::FormShow() {}
void TSelectForm::OKButtonClick() {}
