/*
 * Lets the user replace the country data of the current QSO, either by hand or by picking a row in
 * a table of countries. The grid and the edits follow each other: a new row fills the edits, and
 * typing a DXCC or P150C value looks up a row. FCopying breaks that circle, so code that fills the
 * edits sets it first. Each time the dialog is shown it loads the current QSO, and OK turns the
 * edits into one set of values, keeps it for later use, writes it to the QSO and offers to rebuild
 * the statistic.
 */
#include "ChangeDataForCallForm.h"
#include "CountryCorrection.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/station/FndCall.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Column numbers of FCountries. The order has to match both the header labels and the items
// appended for each country, since rows are read back by these numbers.
enum { ColName, ColDXCC, ColP150C, ColWAZ, ColITU, ColContinent };

// An editable list that turns typed text into capitals. textEdited is emitted for the user's
// typing and not for setText, so the correction does not call itself. setText puts the cursor at
// the end, hence the saved position: a letter typed in the middle of a word leaves the cursor
// there.
QComboBox* UpperCaseCombo(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->addItems(items);
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c](const QString& text) {
        if (text != text.toUpper()) {
            const int pos = c->lineEdit()->cursorPosition();
            c->lineEdit()->setText(text.toUpper());
            c->lineEdit()->setCursorPosition(pos);
        }
    });
    return c;
}

// The same correction for a plain edit; the widget is also the connection's context, so the
// handler ends with it.
QLineEdit* UpperCaseEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
        if (text != text.toUpper()) {
            const int pos = e->cursorPosition();
            e->setText(text.toUpper());
            e->setCursorPosition(pos);
        }
    });
    return e;
}

}  // namespace

TChangeDataForCallForm::TChangeDataForCallForm(TLogDataModule& logDataModule, QWidget* parent)
    : QDialog(parent), FLogDataModule(logDataModule)
{
    setObjectName(QStringLiteral("ChangeDataForCallForm"));
    setWindowTitle(QStringLiteral("Change country for QSO(s)"));

    FCountries = new QStandardItemModel(0, 6, this);
    FCountries->setHorizontalHeaderLabels({QStringLiteral("Country Name"), QStringLiteral("DXCC"), QStringLiteral("P150C"),
                                           QStringLiteral("WAZ"), QStringLiteral("ITU"), QStringLiteral("Continent")});
    // Called back once for each country; the model takes ownership of the items.
    FillCountriesTable([this](const TCountriesTableRow& r) {
        FCountries->appendRow({new QStandardItem(r.CountryName), new QStandardItem(r.DXCC), new QStandardItem(r.P150C),
                               new QStandardItem(QString::number(r.WAZ)), new QStandardItem(QString::number(r.ITU)),
                               new QStandardItem(r.Continent)});
    });
    CountriesGrid = new QTableView(this);
    CountriesGrid->setObjectName(QStringLiteral("CountriesGrid"));
    CountriesGrid->setModel(FCountries);
    // Hidden from the user, but its text is still read when a row is copied into the edits.
    CountriesGrid->setColumnHidden(ColContinent, true);
    CountriesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CountriesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    CountriesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CountriesGrid->verticalHeader()->hide();

    QStringList mainPrefixes, p150c;
    FillMainPrefixList(mainPrefixes, true, QString());
    FillP150CList(p150c, QString());
    DXCCEdit = UpperCaseCombo(this, QStringLiteral("DXCCEdit"), mainPrefixes);
    P150CEdit = UpperCaseCombo(this, QStringLiteral("P150CEdit"), p150c);
    WAZEdit = new QLineEdit(this);
    WAZEdit->setObjectName(QStringLiteral("WAZEdit"));
    ITUEdit = UpperCaseEdit(this, QStringLiteral("ITUEdit"));
    PrefixEdit = UpperCaseEdit(this, QStringLiteral("PrefixEdit"));
    ContinentComboBox = new QComboBox(this);
    ContinentComboBox->setObjectName(QStringLiteral("ContinentComboBox"));
    ContinentComboBox->addItems({"EU", "AS", "AF", "NA", "SA", "OC", "AN"});
    SpecCheckBox = new QCheckBox(QStringLiteral("Manually call data"), this);
    SpecCheckBox->setObjectName(QStringLiteral("SpecCheckBox"));
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("DXCC"), DXCCEdit);
    form->addRow(QStringLiteral("P-150-C"), P150CEdit);
    form->addRow(QStringLiteral("WAZ"), WAZEdit);
    form->addRow(QStringLiteral("ITU"), ITUEdit);
    form->addRow(QStringLiteral("Prefix"), PrefixEdit);
    form->addRow(QStringLiteral("Continent"), ContinentComboBox);
    form->addRow(SpecCheckBox);
    auto* top = new QHBoxLayout;
    top->addWidget(CountriesGrid, 1);
    top->addLayout(form);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons.Row);

    // clicked reports the user's clicks and not setChecked, so code that ticks the box has to call
    // EnableEdits itself.
    connect(SpecCheckBox, &QCheckBox::clicked, this, [this] { SpecCheckBoxClick(); });
    // Has to come after setModel, which gives the grid a new selection model; a connection to an
    // earlier one would be lost.
    connect(CountriesGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { CountriesGridRowChanged(current.row()); });
    // Connected after the lists are filled, because filling an empty combo box can set its text
    // and would already move the grid.
    connect(DXCCEdit, &QComboBox::editTextChanged, this, [this] { DXCCEditChange(); });
    connect(P150CEdit, &QComboBox::editTextChanged, this, [this] { P150CEditChange(); });
}

void TChangeDataForCallForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TChangeDataForCallForm::FormShow()
{
    const TZrDataSet* ds = FLogDataModule.LogDataSet.get();
    // Without an open data set or a current record the edits stay as they are.
    if (!ds || !ds->Active() || ds->RecNo() == 0)
        return;
    // Without the flag, setting DXCC would find a row, tick the box and overwrite the remaining
    // edits with the table's data instead of the QSO's own.
    FCopying = true;
    SpecCheckBox->setChecked(ds->Value(QStringLiteral("Spec")).toBool());
    DXCCEdit->setEditText(ds->Value(QStringLiteral("Country")).toString());
    P150CEdit->setEditText(ds->Value(QStringLiteral("P150C")).toString());
    WAZEdit->setText(ds->Value(QStringLiteral("WAZ")).toString());
    ITUEdit->setText(ds->Value(QStringLiteral("ITU")).toString());
    PrefixEdit->setText(ds->Value(QStringLiteral("Prefix")).toString());
    ContinentComboBox->setCurrentText(ds->Value(QStringLiteral("Continent")).toString());
    // Moves without copying: the QSO may hold a WAZ or ITU that differs from its country's row,
    // and the stored values must stay visible. If no row matches, the grid keeps its place.
    MoveGridTo(FindRow(ColDXCC, DXCCEdit->currentText(), ColP150C, P150CEdit->currentText()), false);
    FCopying = false;
    EnableEdits();
}

void TChangeDataForCallForm::EnableEdits()
{
    const bool on = SpecCheckBox->isChecked();
    // With the box unticked, OK takes the data from the call, so the edits just show what is
    // stored.
    for (QWidget* w : std::initializer_list<QWidget*>{DXCCEdit, P150CEdit, WAZEdit, ITUEdit, PrefixEdit, ContinentComboBox})
        w->setEnabled(on);
}

void TChangeDataForCallForm::SpecCheckBoxClick() { EnableEdits(); }

// A row matching both columns wins at once, while the first partial match is held back until all
// rows are tested. With rows (A, 1) and (A, 2), looking for A and 2 returns row 1, and A and 3
// returns row 0. The texts must be equal in full, so a half-typed prefix finds a row only if it is
// itself an entry.
int TChangeDataForCallForm::FindRow(int first, const QString& a, int second, const QString& b) const
{
    int loose = -1;
    for (int r = 0; r < FCountries->rowCount(); ++r) {
        if (FCountries->item(r, first)->text() != a)
            continue;
        if (FCountries->item(r, second)->text() == b)
            return r;
        if (loose < 0)
            loose = r;
    }
    return loose;
}

void TChangeDataForCallForm::MoveGridTo(int row, bool copy)
{
    // The current row is left alone, so its data are not copied a second time over values the user
    // has changed since.
    if (row < 0 || row == CountriesGrid->currentIndex().row())
        return;
    const bool copying = FCopying;
    // setCurrentIndex runs CountriesGridRowChanged before it returns, and the flag decides whether
    // that handler copies.
    FCopying = !copy;
    CountriesGrid->setCurrentIndex(FCountries->index(row, ColName));
    // Puts back the earlier value and not false, because FormShow calls this while its own copying
    // is still going on.
    FCopying = copying;
}

// Runs for a row chosen by the user and for one found from typed text. Choosing a country means
// entering the data by hand, so the box is ticked. PrefixEdit keeps its text, as the table has no
// prefix column.
void TChangeDataForCallForm::CountriesGridRowChanged(int row)
{
    if (FCopying || row < 0)
        return;
    // While DXCC is already new and P150C still old, a lookup could land on another row, so the
    // edits' handlers must stay quiet until both are set.
    FCopying = true;
    SpecCheckBox->setChecked(true);
    DXCCEdit->setEditText(FCountries->item(row, ColDXCC)->text());
    P150CEdit->setEditText(FCountries->item(row, ColP150C)->text());
    WAZEdit->setText(FCountries->item(row, ColWAZ)->text());
    ITUEdit->setText(FCountries->item(row, ColITU)->text());
    ContinentComboBox->setCurrentText(FCountries->item(row, ColContinent)->text());
    FCopying = false;
    // setChecked above does not emit clicked, so the edits are enabled here.
    EnableEdits();
}

void TChangeDataForCallForm::DXCCEditChange()
{
    // Text that fits no row gives -1, and both the grid and the other edits stay as they are while
    // the user types on.
    if (!FCopying)
        MoveGridTo(FindRow(ColDXCC, DXCCEdit->currentText(), ColP150C, P150CEdit->currentText()), true);
}

void TChangeDataForCallForm::P150CEditChange()
{
    // The same lookup with the columns swapped: P150C has to match, and DXCC merely decides
    // between several rows.
    if (!FCopying)
        MoveGridTo(FindRow(ColP150C, P150CEdit->currentText(), ColDXCC, DXCCEdit->currentText()), true);
}

void TChangeDataForCallForm::OKButtonClick()
{
    TZrDataSet* ds = FLogDataModule.LogDataSet.get();
    try {
        // Converted before anything is stored, so a WAZ or ITU that fails leaves both the kept
        // values and the QSO untouched.
        const TChangeDataForCallValues values =
            ChangeDataForCallValuesFromEdits(SpecCheckBox->isChecked(), DXCCEdit->currentText(), P150CEdit->currentText(), WAZEdit->text(),
                                             ITUEdit->text(), PrefixEdit->text(), ContinentComboBox->currentText());
        // Kept even when there is no current QSO to change, since the overload of
        // SetCountryDataForQSO without values reads them from here.
        ChangeDataForCallValues() = values;
        if (ds && ds->Active() && ds->RecNo() != 0)
            SetCountryDataForQSO(*ds, values);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // Answering No skips just the rebuild; the QSO is already changed, and the dialog closes with
    // OK either way.
    if (MSG(QStringLiteral("Recalculate country statistic?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        RebuildCountryStatistic();
    accept();
}
