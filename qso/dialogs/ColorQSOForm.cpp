/*
 * Lets the user pick a colour and writes it to the "Color" field. Showing the dialog preselects
 * the current record's colour. OK then either edits that record through the data set or, with
 * "Selected QSO" ticked, passes the colour to the UpdateSelectedField hook. The dialog closes
 * after a successful write and stays open after a reported error.
 */
#include "ColorQSOForm.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// One hook set for the whole program, created on first use, so it can be filled before any dialog
// exists.
TColorQSOHooks& ColorQSOHooks()
{
    static TColorQSOHooks hooks;
    return hooks;
}

namespace {
// The colour box's standard colours.
const TColor kStandardColors[] = {clWhite,  clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal,
                                  clGray,   clSilver, clRed,   clLime,  clYellow, clBlue, clFuchsia, clAqua};

// The item's data holds the colour that is read back and searched for; text and swatch are only
// for display. A colour without a valid QColor gets a white swatch but keeps its own value.
void addColorItem(QComboBox* box, TColor color)
{
    QPixmap swatch(16, 12);
    const QColor shown = ColorToQColor(color);
    swatch.fill(shown.isValid() ? shown : QColor(Qt::white));
    box->addItem(QIcon(swatch), ColorToString(color), QVariant(color));
}
}  // namespace

TColorQSOForm::TColorQSOForm(TZrDataSet& dataSet, QWidget* parent)
    : QDialog(parent), QSOColorComboBox(new QComboBox(this)),
      SelectedQSOCheckBox(new QCheckBox(QStringLiteral("Selected QSO"), this)),
      FDataSet(dataSet)
{
    setObjectName(QStringLiteral("ColorQSOForm"));
    setWindowTitle(QStringLiteral("Color QSO"));
    QSOColorComboBox->setObjectName(QStringLiteral("QSOColorComboBox"));
    SelectedQSOCheckBox->setObjectName(QStringLiteral("SelectedQSOCheckBox"));
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    for (TColor c : kStandardColors)
        addColorItem(QSOColorComboBox, c);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(QSOColorComboBox);
    layout->addWidget(SelectedQSOCheckBox);
    layout->addLayout(buttons.Row);
}

TColor TColorQSOForm::SelectedColor() const
{
    const QVariant v = QSOColorComboBox->currentData();
    return v.isValid() ? TColor(v.toInt()) : clWhite;
}

void TColorQSOForm::SelectColor(TColor color)
{
    // A colour outside the standard ones is appended, so opening the dialog on such a record and
    // pressing OK does not change its colour.
    int index = QSOColorComboBox->findData(QVariant(color));
    if (index < 0) {
        addColorItem(QSOColorComboBox, color);
        index = QSOColorComboBox->count() - 1;
    }
    QSOColorComboBox->setCurrentIndex(index);
}

void TColorQSOForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A closed data set gives a null value here, which selects white just as an empty field does.
    const QVariant current = FDataSet.Active() ? FDataSet.Value(QStringLiteral("Color")) : QVariant();
    SelectColor(current.isNull() ? clWhite : TColor(current.toInt()));
}

void TColorQSOForm::OKButtonClick()
{
    const TColor color = SelectedColor();
    try {
        if (SelectedQSOCheckBox->isChecked()) {
            // Without a hook nothing is written, yet the dialog still closes as accepted.
            if (ColorQSOHooks().UpdateSelectedField)
                ColorQSOHooks().UpdateSelectedField(QStringLiteral("Color"), QString::number(color));
        } else if (FDataSet.Active() && !FDataSet.IsEmpty()) {
            FDataSet.Edit();
            FDataSet.SetValue(QStringLiteral("Color"), color);
            FDataSet.Post();
        }
    } catch (const EZrException& e) {
        // The exception may come from Edit() itself, before the record is in edit state, so
        // Cancel() runs only when there is an edit to drop.
        if (FDataSet.State() == TDataSetState::dsEdit)
            FDataSet.Cancel();
        MSG(e.Message(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // Leaves the dialog open, so the user can choose again or cancel.
        return;
    }
    accept();
}

void ShowColorQSOForm(TZrDataSet& dataSet, QWidget* parent)
{
    TColorQSOForm form(dataSet, parent);
    form.exec();
}
