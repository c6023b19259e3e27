/*
 * Collects the areas an import found to be new in an in-memory table and shows them in a grid. The
 * table works in two stages: while AddNewAreaEntry fills it, FillIndex keeps the rows of one area
 * together for the search; ShowAreas then switches to ShowIndex for display. Fields are reached by
 * position, so the field list in the constructor, the row reader and the append loop must keep the
 * same order.
 */
#include "NewImportForm.h"
#include "ImportNewAreas.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

// The first three columns are the ones AddNewAreaEntry searches by; the flags after them order the
// rows within one area.
const char* const TNewImportForm::FillIndex = "ADIFCode;NewAreaIdent;NewAreaName;NewOne;NewBand;NewMode";
const char* const TNewImportForm::ShowIndex = "NewAreaIdent;NewAreaName;NewOne;NewBand;NewMode";

namespace {

// Reads the row the table stands on, so a caller must have positioned it first. The numbers follow
// the order of FieldDefs.
TNewAreaRow NewAreaRowOfCurrent(const Volga::TVolgaTable& t)
{
    TNewAreaRow r;
    r.ADIFCode = t.Fields(0)->AsInteger();
    r.Call = t.Fields(1)->AsString();
    r.Date = t.Fields(2)->AsDateTime();
    r.Time = t.Fields(3)->AsDateTime();
    r.Band = t.Fields(4)->AsString();
    r.Mode = t.Fields(5)->AsString();
    r.NewAreaIdent = t.Fields(6)->AsString();
    r.NewAreaName = t.Fields(7)->AsString();
    r.NewOne = t.Fields(8)->AsBoolean();
    r.NewBand = t.Fields(9)->AsBoolean();
    r.NewMode = t.Fields(10)->AsBoolean();
    return r;
}

}  // namespace

TNewImportForm::TNewImportForm(QWidget* parent)
    : QWidget(parent, Qt::Window), FTable(std::make_unique<Volga::TVolgaTable>())
{
    using enum Volga::TFieldType;
    setObjectName(QStringLiteral("NewImportForm"));
    // Qt deletes the window when it closes, so it must be created with new, and pointers to it are
    // no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("New Country/State/County"));
    FTable->Name = QStringLiteral("NewAreaTable");
    FTable->FieldDefs = {{"ADIFCode", ftInteger, 0},      {"Call", ftString, 255},        {"Date", ftDate, 0},
                         {"Time", ftTime, 0},             {"Band", ftString, 255},        {"Mode", ftString, 255},
                         {"NewAreaIdent", ftString, 255}, {"NewAreaName", ftString, 255}, {"NewOne", ftBoolean, 0},
                         {"NewBand", ftBoolean, 0},       {"NewMode", ftBoolean, 0}};
    FTable->IndexFieldNames = QLatin1String(FillIndex);
    FTable->SortOptions = Volga::TVolgaSortOption::vsoInsertInOrder;
    FTable->Open();

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("NewAreaGrid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    FModel = new Volga::TVolgaTableModel(FTable.get(), this);
    Grid->setModel(FModel);
    Grid->setColumnHidden(0, true);  // the grid shows Call to NewMode
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    resize(720, 300);
}

TNewImportForm::~TNewImportForm()
{
    // The model works on FTable, which is destroyed right after this body, while child objects
    // live on until the QWidget base is destroyed. The model is therefore detached and deleted
    // here first.
    Grid->setModel(nullptr);
    delete FModel;
}

void TNewImportForm::AddNewAreaEntry(const TNewAreaRow& candidate)
{
    TNewAreaRow row = candidate;
    TNewAreaRow first;
    // The fill index puts the area's rows together, flags false before true:
    // the search lands on the first of them.
    const bool hasRows = FTable->Find(QStringLiteral("ADIFCode;NewAreaIdent;NewAreaName"),
                                      {candidate.ADIFCode, candidate.NewAreaIdent, candidate.NewAreaName}, true);
    // Copied out now, because the append below moves the table away from this row.
    if (hasRows)
        first = NewAreaRowOfCurrent(*FTable);
    if (!NewAreaEntryToAppend(hasRows ? &first : nullptr, row))
        return;
    FTable->Append();
    const QVariant values[] = {row.ADIFCode, row.Call, QVariant(), QVariant(), row.Band, row.Mode,
                               row.NewAreaIdent, row.NewAreaName, row.NewOne, row.NewBand, row.NewMode};
    // Date and time are set through SetAsDateTime; the two empty entries in values keep the other
    // entries aligned with their field positions.
    for (int i = 0; i < FTable->FieldCount(); ++i)
        if (i == 2 || i == 3)
            FTable->Fields(i)->SetAsDateTime(i == 2 ? row.Date : row.Time);
        else
            FTable->Fields(i)->SetValue(values[i]);
    FTable->Post();
}

void TNewImportForm::EmptyTable()
{
    FTable->EmptyTable();
}

int TNewImportForm::RecordCount() const
{
    return FTable->RecordCount();
}

std::vector<TNewAreaRow> TNewImportForm::Rows() const
{
    std::vector<TNewAreaRow> rows;
    // The walk moves the cursor of the same table the grid shows, so the bookmark puts it back
    // afterwards.
    const Volga::TBookmark keep = FTable->GetBookmark();
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        rows.push_back(NewAreaRowOfCurrent(*FTable));
    if (keep && FTable->BookmarkValid(keep))
        FTable->GotoBookmark(keep);
    return rows;
}

void TNewImportForm::ShowAreas()
{
    // This leaves the fill index that AddNewAreaEntry relies on, so it belongs after the last
    // entry has been added.
    FTable->SetIndexFieldNames(QLatin1String(ShowIndex));
    FTable->First();
    setWindowTitle(QStringLiteral("Fount records = ") + QString::number(FTable->RecordCount()));
}
