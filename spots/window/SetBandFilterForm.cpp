/*
 * Shows a checklist of bands and modes whose ticks live in a settings file. BandFilterItems builds
 * the names, FormShow turns them into rows with the stored ticks, and done writes the rows back
 * under the same names. Between those two steps the list widget alone holds the user's edits, so
 * CheckedItems reports what is on screen, stored or not.
 */
#include "SetBandFilterForm.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QStringList BandFilterItems()
{
    QStringList items;
    FillADIFBandList(items, true);
    QStringList modes;
    FillModeList(modes, true);
    // Drops repeated bands; the loop below tests each mode against the growing list, so repeated
    // modes are skipped too. Each name is also a settings key, so two equal rows would compete for
    // one value.
    items.removeDuplicates();
    for (const QString& m : modes)
        if (!items.contains(m))
            items << m;
    return items;
}

TSetBandFilterForm::TSetBandFilterForm(QWidget* owner, TZrIniFile* mainIni)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("SetBandFilterForm"));
    setWindowTitle(QStringLiteral("Select visible Bands"));
    auto* layout = new QVBoxLayout(this);
    BandBox = new QListWidget(this);
    BandBox->setObjectName(QStringLiteral("BandBox"));
    layout->addWidget(BandBox);
    layout->addLayout(
        OkCancelRow(this, {.OkName = QStringLiteral("OkButton"), .OkCaption = QStringLiteral("Ok"), .OkDefault = false, .Stretch = false})
            .Row);
    // Fills the list at once, so CheckedItems also works on a dialog that was never shown.
    FormShow();
}

TZrIniFile* TSetBandFilterForm::Ini() const
{
    if (FMainIni)
        return FMainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

void TSetBandFilterForm::FormShow()
{
    BandBox->clear();
    const TZrIniFile* ini = Ini();
    for (const QString& item : BandFilterItems()) {
        auto* row = new QListWidgetItem(item, BandBox);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        const bool ticked = ini && ini->ReadBool(Section(), item, false);
        row->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TSetBandFilterForm::CheckedItems() const
{
    QStringList items;
    for (int i = 0; i < BandBox->count(); ++i)
        if (BandBox->item(i)->checkState() == Qt::Checked)
            items << BandBox->item(i)->text();
    return items;
}

void TSetBandFilterForm::showEvent(QShowEvent* event)
{
    // Reloading on each show throws away ticks left over from a cancelled run.
    FormShow();
    QDialog::showEvent(event);
}

void TSetBandFilterForm::done(int result)
{
    // Only OK stores the ticks: a cancelled dialog leaves the filter as it was.
    if (result == QDialog::Accepted)
        if (TZrIniFile* ini = Ini())
            for (int i = 0; i < BandBox->count(); ++i)
                ini->WriteBool(Section(), BandBox->item(i)->text(), BandBox->item(i)->checkState() == Qt::Checked);
    QDialog::done(result);
}
