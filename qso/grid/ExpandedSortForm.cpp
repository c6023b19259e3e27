/*
 * Lets the user build a sort of several fields by moving names between two lists, then hands the
 * order to the log module and re-opens the log. A name sits in one list at a time, because a move
 * takes the item out of one and puts it in the other. The order of the right list is the order of
 * the sort keys, its top entry being the first.
 */
#include "ExpandedSortForm.h"
#include "GridColumns.h"
#include "GridForm.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

TExpandedSortForm::TExpandedSortForm(TLogDataModule& module, QTableView* grid, QWidget* parent) : QDialog(parent), FModule(module)
{
    setObjectName(QStringLiteral("ExpandedSortForm"));
    setWindowTitle(QStringLiteral("Expanded sort"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* l = new QGridLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Available fields:"), this), 0, 0);
    l->addWidget(new QLabel(QStringLiteral("Sort order:"), this), 0, 2);
    FAvailable = new QListWidget(this);
    FAvailable->setObjectName(QStringLiteral("AvailableFieldsList"));
    FOrder = new QListWidget(this);
    FOrder->setObjectName(QStringLiteral("SortOrderList"));
    l->addWidget(FAvailable, 1, 0, 4, 1);
    l->addWidget(FOrder, 1, 2, 4, 1);
    auto button = [&](const char* text, int row, int col, const std::function<void()>& click) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        connect(b, &QPushButton::clicked, this, click);
        l->addWidget(b, row, col);
    };
    button("->", 1, 1, [this] { MoveToOrder(); });
    button("<-", 2, 1, [this] { MoveBack(); });
    // The dialog closes only after a successful sort; after a message it stays open with both
    // lists as they were.
    button("Sort", 5, 0, [this] {
        if (Sort())
            accept();
    });
    button("Cancel", 5, 2, [this] { reject(); });
    auto* forward = new QCheckBox(QStringLiteral("Forward order"), this);
    forward->setObjectName(QStringLiteral("ForwardOrderCheckBox"));
    l->addWidget(forward, 5, 1);
    connect(FAvailable, &QListWidget::itemDoubleClicked, this, [this] { MoveToOrder(); });
    connect(FOrder, &QListWidget::itemDoubleClicked, this, [this] { MoveBack(); });
    // Without a grid both lists stay empty, so Sort() can only answer with its message.
    if (grid) {
        const TGridColumnModel& m = GridColumnModel(*grid);
        // The values are indexes into Columns(), given in the order of the listed columns.
        for (int c : ListedColumnsInOrder(*grid))
            FAvailable->addItem(m.Columns()[size_t(c)].FieldName);
        FAvailable->setCurrentRow(0);
    }
}

static void MoveSelected(QListWidget* from, QListWidget* to)
{
    // No current row gives -1, and nothing moves.
    const int row = from->currentRow();
    if (row < 0)
        return;
    to->addItem(from->takeItem(row));  // the item itself: taken, it is ours to place or free
    // Keeps a row current, so repeated clicks move one field after another. Taking row 2 of 3
    // leaves two items and selects min(2, 1) = 1; taking the last item gives -1, no current row.
    from->setCurrentRow(std::min(row, from->count() - 1));
}

void TExpandedSortForm::MoveToOrder() { MoveSelected(FAvailable, FOrder); }
void TExpandedSortForm::MoveBack() { MoveSelected(FOrder, FAvailable); }

bool TExpandedSortForm::Sort()
{
    if (FOrder->count() == 0) {
        MSG(QStringLiteral("Sort fields not selected!"), QStringLiteral("Error"));
        return false;
    }
    FModule.Sort.Clear();
    // The old keys were cleared above, so this order replaces the former sort and does not extend
    // it.
    for (int i = 0; i < FOrder->count(); ++i)
        FModule.Sort.AddSortField(FOrder->item(i)->text());
    try {
        FModule.LogDataSetOpenAndSort(true);
        // The grid window may be closed while the log is sorted.
        if (GridForm())
            GridForm()->AfterLogOpen();
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
        return false;
    }
    return true;
}
