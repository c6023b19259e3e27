/*
 * Builds the choice texts for the key combo box and runs the window that reassigns keys in the
 * shared HotKeysList(). The grid is a copy of that list, and the combo box follows the grid's
 * current row. Applying a choice writes to the list, saves and reloads it, then rebuilds the
 * choices and the rows, because both depend on which keys are taken. The choice texts are parsed
 * back into key texts, so their padding is part of the format. The last function hooks the window
 * into the main form's registry of window classes.
 */
#include "HotKeysSetupForm.h"
#include "MainForm.h"
#include "controls/HotKeys.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_String.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QStringList& hotKeyPrefixes()
{
    static const QStringList prefixes = {QStringLiteral("CTRL+"), QStringLiteral("ALT+"), QStringLiteral("CTRL+ALT+")};
    return prefixes;
}

// The named keys of a code range, plain and then with each prefix.
void addNamedKeys(QStringList& keys, uint16_t from, uint16_t to)
{
    QStringList names;
    // The counter is 16 bits wide, so `to` must stay below 65535 or the loop would not end. Codes
    // without a name are skipped.
    for (uint16_t code = from; code <= to; ++code)
        if (const QString name = HotKeyToText(code); !name.isEmpty())
            names << name;
    keys << names;
    for (const QString& prefix : hotKeyPrefixes())
        for (const QString& name : names)
            keys << prefix + name;
}
}  // namespace

QStringList HotKeyChoices(const THotKeysList& list)
{
    QStringList keys;
    for (const QString& prefix : hotKeyPrefixes())
        for (char c = '0'; c <= '9'; ++c)
            keys << prefix + QLatin1Char(c);
    for (const QString& prefix : hotKeyPrefixes())
        for (char c = 'A'; c <= 'Z'; ++c)
            keys << prefix + QLatin1Char(c);
    addNamedKeys(keys, 32, 46);
    addNamedKeys(keys, 96, 111);
    QStringList choices = {QStringLiteral("None")};
    // Both forms come out 26 wide: "CTRL+A" gets 14 blanks and then "(busy)", or 20 blanks when
    // free. The lookup functions need at least one blank after the key, so a key text has to be
    // shorter than 20 characters and hold no blank itself.
    for (const QString& key : keys)
        choices << (list.IsHotKeysBusyStr(key) ? key.leftJustified(20) + QStringLiteral("(busy)") : key.leftJustified(26));
    return choices;
}

int HotKeyChoiceIndex(const QStringList& choices, const QString& keysText)
{
    if (keysText.isEmpty())
        return 0;
    // The added blank forces a whole-key match. Without it "CTRL+A" would stop at index 21,
    // "CTRL+ALT+0", instead of its own entry at 31. The comparison is case-sensitive.
    const QString start = keysText + u' ';
    for (int i = 1; i < choices.size(); ++i)
        if (choices[i].startsWith(start))
            return i;
    return 0;
}

QString HotKeyChoiceKeyText(const QString& choice)
{
    const qsizetype blank = choice.indexOf(u' ');
    // "None" carries no padding, so it has no blank and is returned whole.
    return blank < 0 ? choice : choice.left(blank);
}

THotKeysSetupForm::THotKeysSetupForm(TZrIniFile* viewIni, const QString& hotKeysFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FViewIni(viewIni), FHotKeysFile(hotKeysFile)
{
    setObjectName(QStringLiteral("HotKeysSetupForm"));
    setWindowTitle(QStringLiteral("Hot keys setup"));
    HotKeysTable = new QStandardItemModel(0, 3, this);
    HotKeysTable->setObjectName(QStringLiteral("HotKeysTable"));
    HotKeysTable->setHorizontalHeaderLabels({QStringLiteral("IdKeys"), QStringLiteral("HotKeys"), QStringLiteral("Description")});
    HotKeysGrid = new QTableView(this);
    HotKeysGrid->setObjectName(QStringLiteral("HotKeysGrid"));
    HotKeysGrid->setModel(HotKeysTable);
    HotKeysGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    HotKeysGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    HotKeysGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HotKeysGrid->horizontalHeader()->setStretchLastSection(true);
    HotKeysComboBox = new QComboBox(this);
    HotKeysComboBox->setObjectName(QStringLiteral("HotKeysComboBox"));
    // The padded choices line up only in a monospaced font.
    HotKeysComboBox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HotKeysComboBox, 1);
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HotKeysGrid, 1);
    layout->addLayout(buttons);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    resize(560, 480);

    SaveRestoreForm(this, FViewIni, srfCreate);
    // The row-change signal is not connected until FormShow, so selecting the first row here
    // leaves the combo box alone.
    FillHotKeyChoices();
    ShowHotKeysTable();
}

// The view file is used once more here and is not owned by the window, so it must outlive it.
THotKeysSetupForm::~THotKeysSetupForm() { SaveRestoreForm(this, FViewIni, srfDestroy); }

void THotKeysSetupForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event again after a hide, so the flag keeps the set-up in FormShow to the
    // first one.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void THotKeysSetupForm::FormShow()
{
    RestoreFormStateAndStyle(this, FViewIni);
    // The unique connection keeps a repeated FormShow from running the slot twice per row change.
    connect(HotKeysGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &THotKeysSetupForm::HotKeysTableAfterScroll, Qt::UniqueConnection);
    // The first row was selected before the connection existed, so the combo box is matched to it
    // by hand.
    HotKeysTableAfterScroll();
}

void THotKeysSetupForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    // Qt tests this attribute after the close event, so setting it here is early enough: an
    // accepted close deletes the window, and the destructor then does its srfDestroy step.
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget::closeEvent(event);
}

void THotKeysSetupForm::CloseButtonClick() { close(); }

int THotKeysSetupForm::CurrentRow() const
{
    const QModelIndex current = HotKeysGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void THotKeysSetupForm::SetCurrentRow(int row)
{
    // An out-of-range row is ignored, which lets ShowHotKeysTable ask for row 0 even when the list
    // is empty.
    if (row < 0 || row >= HotKeysTable->rowCount())
        return;
    HotKeysGrid->setCurrentIndex(HotKeysTable->index(row, 0));
    HotKeysGrid->selectRow(row);
}

void THotKeysSetupForm::HotKeysTableAfterScroll()
{
    const int row = CurrentRow();
    // With no current row the empty text leads to index 0, "None".
    const QString keys = row < 0 ? QString() : HotKeysTable->item(row, 1)->text();
    QStringList choices;
    for (int i = 0; i < HotKeysComboBox->count(); ++i)
        choices << HotKeysComboBox->itemText(i);
    HotKeysComboBox->setCurrentIndex(HotKeyChoiceIndex(choices, keys));
}

void THotKeysSetupForm::FillHotKeyChoices()
{
    // Refilling drops the current choice, so callers run HotKeysTableAfterScroll afterwards to set
    // it again.
    const QSignalBlocker block(HotKeysComboBox);
    HotKeysComboBox->clear();
    HotKeysComboBox->addItems(HotKeyChoices(HotKeysList()));
}

void THotKeysSetupForm::ShowHotKeysTable()
{
    HotKeysGrid->setUpdatesEnabled(false);
    {
        // Keeps the row-change slot quiet while rows are removed and added. The block ends before
        // SetCurrentRow(0), so that change is reported again.
        const QSignalBlocker block(HotKeysGrid->selectionModel());
        HotKeysTable->removeRows(0, HotKeysTable->rowCount());
        const THotKeysList& list = HotKeysList();
        for (int i = 0; i < list.Count(); ++i) {
            int32_t id = 0;
            QString info, keys;
            list.GetHotKeyData(i, id, info, keys);
            auto* idItem = new QStandardItem;
            // The id is stored as a number, and ApplyButtonClick reads it back from this cell to
            // find the command.
            idItem->setData(id, Qt::DisplayRole);
            HotKeysTable->appendRow({idItem, new QStandardItem(keys), new QStandardItem(info)});
        }
    }
    SetCurrentRow(0);
    HotKeysGrid->setUpdatesEnabled(true);
}

void THotKeysSetupForm::ApplyButtonClick()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const int id = HotKeysTable->item(row, 0)->data(Qt::DisplayRole).toInt();
    THotKeysList& list = HotKeysList();
    // The choice is read before FillHotKeyChoices clears the combo box; padding and any "(busy)"
    // mark are cut off, so "CTRL+A" plus blanks arrives as "CTRL+A".
    list.SetKeysForIdStr(id, HotKeyChoiceKeyText(HotKeysComboBox->currentText()));
    const QString section = QString::fromLatin1(MainHotKeysSection);
    list.SaveToIni(FHotKeysFile, section);
    // Loading back makes the grid and the busy marks show what the file yields, not just what was
    // set in memory.
    list.LoadFromIni(FHotKeysFile, section);
    FillHotKeyChoices();
    ShowHotKeysTable();
    // The rebuild moved to row 0, so the row remembered at the start is selected again.
    SetCurrentRow(row);
    HotKeysTableAfterScroll();
}

void RegisterHotKeysSetupForm(TMainForm& form)
{
    // The callbacks run later and keep this pointer, so the form must outlive their use. The view
    // file is fetched at each call, not at registration.
    TMainForm* main = &form;
    RegisterFormClass(QStringLiteral("THotKeysSetupForm"), [main](QWidget* owner) -> QWidget* {
        return new THotKeysSetupForm(main->ViewIni.get(), main->DataFolder() + QLatin1String(HotKeysFileName), owner);
    });
    // A view save stores the window's place; the window stays open.
    RegisterFormViewSave(QStringLiteral("THotKeysSetupForm"), [main](QWidget* window) {
        if (main->ViewIni)
            SaveFormPos(window, main->ViewIni.get());
    });
}
