/*
 * Shows a list whose items can be ticked and dragged into another order. The caller fills
 * SelectListBox and sets IniSection before showing; the show handler then makes each item
 * checkable and loads its tick from the view file. OK stores the ticks, while the order is not
 * stored and has to be read from Items().
 */
#include "SelectForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Null when no hook is set; the callers then work without stored ticks.
TZrIniFile* selectViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
}

TSelectForm::TSelectForm(QWidget* parent)
    : QDialog(parent), SelectListBox(new QListWidget(this))
{
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(QStringLiteral("Choose"));
    SelectListBox->setObjectName(QStringLiteral("SelectListBox"));
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    // Items move by dragging within the list; drops from elsewhere are refused.
    SelectListBox->setDragDropMode(QAbstractItemView::InternalMove);
    SelectListBox->setDefaultDropAction(Qt::MoveAction);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectListBox, 1);
    layout->addLayout(buttons.Row);
}

QStringList TSelectForm::Items() const
{
    QStringList items;
    for (int i = 0; i < SelectListBox->count(); ++i)
        items << SelectListBox->item(i)->text();
    return items;
}

bool TSelectForm::Checked(int index) const
{
    const QListWidgetItem* item = SelectListBox->item(index);
    // item() returns null for an index outside the list, which counts as not ticked.
    return item && item->checkState() == Qt::Checked;
}

void TSelectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at every show and overwrites the ticks with the stored ones, so ticks set by a caller
// beforehand are lost.
void TSelectForm::FormShow()
{
    TZrIniFile* ini = selectViewIni();
    for (int i = 0; i < SelectListBox->count(); ++i) {
        QListWidgetItem* item = SelectListBox->item(i);
        // Without the drop flag an item cannot be dropped onto another, only between two, so a
        // drag reorders the list and replaces nothing.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
        // The key is the text and not the position, so a tick follows its item through reordering;
        // items with equal texts share one tick.
        const bool ticked = ini ? ini->ReadBool(IniSection, item->text(), true) : true;
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void TSelectForm::OKButtonClick()
{
    // Only OK writes, so Cancel leaves the stored ticks as they were.
    if (TZrIniFile* ini = selectViewIni())
        for (int i = 0; i < SelectListBox->count(); ++i)
            ini->WriteBool(IniSection, SelectListBox->item(i)->text(), Checked(i));
    accept();
}
