/*
 * Runs the window of the internal callbook: a grid over the Calls table beside seven edits that
 * show and change the current row. A move in the data set fills the edits through LoadEdits;
 * typing goes back through EditChanged into a pending row, which PostPending stores. Bulk loads
 * from a log or an Access table share Fill, which cuts the edits off, writes through FWriter past
 * the data set, and then opens the table anew. Data set and writer work on one connection, so the
 * destructor takes them down in a fixed order before the file is compacted. Errors end in a
 * message box, and the window stays in use.
 */
#include "InternalCallbookForm.h"
#include "DataSetGridPane.h"
#include "SelectBaseAndLogForm.h"
#include "SetupImportForms.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "exchange/StateCountyAreas.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/grid/GridSettingsForm.h"
#include "qso/save/QSOEntrySave.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the window is destroyed, so InternalCallbookForm() cannot
// hand out a dead pointer.
QPointer<TInternalCallbookForm> gCallbookForm;

// The place in this list is the field number used throughout: by the constructor's two arrays, by
// FieldEdits() and by EditChanged. A column added or moved here has to change there as well, along
// with the loops that run to 7.
const char* const CallColumns[] = {"Call", "Name", "QTH", "Via", "State", "County", "WWLoc"};
constexpr int CallbookBatch = 5000;

QString StepText(int added, int edited)
{
    return QStringLiteral("Log QSO: Add/Edit QSO : (%1/%2)").arg(added).arg(edited);
}

// The batches of a fill: one transaction per CallbookBatch rows, the last
// committed at the end or after a failure (the rows stored stay).
class TFillTransaction {
public:
    explicit TFillTransaction(TZrConnection& c) : FConnection(c) { FConnection.BeginTrans(); }
    // Fill declares its batch inside the try block, so on an exception this commit runs before the
    // handler, and the table is opened anew after the rows are stored.
    ~TFillTransaction()
    {
        if (FConnection.InTransaction())
            FConnection.CommitTrans();
    }
    void Row()
    {
        // The count is raised before the test: 12000 rows commit at row 5000 and at row 10000, and
        // the destructor commits the last 2000.
        if (++FRows % CallbookBatch == 0) {
            FConnection.CommitTrans();
            FConnection.BeginTrans();
        }
    }

private:
    TZrConnection& FConnection;
    int64_t FRows = 0;
};

}  // namespace

TInternalCallbookForm* InternalCallbookForm() { return gCallbookForm.data(); }

TInternalCallbookForm::TInternalCallbookForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("InternalCallbookForm"));
    setWindowTitle(QStringLiteral("Internal Callbook"));
    // The window made last is the one InternalCallbookForm() returns.
    gCallbookForm = this;
    FConnection = std::make_unique<TZrConnection>();
    FDataSet = std::make_unique<TZrDataSet>(*FConnection);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    const char* const editNames[] = {"CallEdit", "NameEdit", "QTHEdit", "ViaEdit", "StateEdit", "CountyEdit", "WWLocEdit"};
    QLineEdit** const edits[] = {&CallEdit, &NameEdit, &QTHEdit, &ViaEdit, &StateEdit, &CountyEdit, &WWLocEdit};
    for (int i = 0; i < 7; ++i) {
        *edits[i] = new QLineEdit(this);
        (*edits[i])->setObjectName(QLatin1String(editNames[i]));
        form->addRow(QLatin1String(CallColumns[i]), *edits[i]);
        // Call, Via, State and WWLoc are kept in capitals; Name, QTH and County stay as typed.
        const bool capitals = i == 0 || i == 3 || i == 4 || i == 6;
        // textEdited comes from typing and not from setText, so neither the change to capitals
        // below nor LoadEdits sets this off again.
        connect(*edits[i], &QLineEdit::textEdited, this, [this, i, capitals](const QString& text) {
            QLineEdit* e = FieldEdits()[size_t(i)];
            if (capitals && text != text.toUpper()) {
                // setText moves the cursor to the end. Typing "b" between "A" and "C" leaves it at
                // 2, and it has to go back to 2 for the next letter to land in the same place.
                const int at = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(at);
            }
            // The edit is read again because its text may have been turned into capitals since the
            // signal.
            EditChanged(i, e->text());
        });
    }
    left->addLayout(form);
    auto* buttons = new QGridLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* caption, int row, int column, void (TInternalCallbookForm::*click)()) {
        b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b, row, column);
        connect(b, &QPushButton::clicked, this, click);
    };
    button(DeleteButton, "DeleteButton", "Delete", 0, 0, &TInternalCallbookForm::DeleteButtonClick);
    button(AddButton, "AddButton", "Add", 0, 1, &TInternalCallbookForm::AddButtonClick);
    button(SaveButton, "SaveButton", "Save", 1, 0, &TInternalCallbookForm::SaveButtonClick);
    button(ClearFieldsButton, "ClearFieldsButton", "Clear fields", 1, 1, &TInternalCallbookForm::ClearFieldsButtonClick);
    left->addLayout(buttons);
    auto* find = new QFormLayout;
    FindCallEdit = new QLineEdit(this);
    FindCallEdit->setObjectName(QStringLiteral("FindCallEdit"));
    connect(FindCallEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != text.toUpper())
            FindCallEdit->setText(text.toUpper());
        FindCallChanged(FindCallEdit->text());
    });
    find->addRow(QStringLiteral("Find call:"), FindCallEdit);
    left->addLayout(find);
    left->addStretch();
    layout->addLayout(left);

    GridPane = new TDataSetGridPane(*FDataSet, QStringLiteral("CallsGrid"), this);
    layout->addWidget(GridPane, 1);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [this](const char* name, const char* caption, void (TInternalCallbookForm::*click)()) {
        QAction* a = PopupMenu->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, click);
    };
    item("SetupColumnsMenu", "Setup columns", &TInternalCallbookForm::SetupColumnsMenuClick);
    PopupMenu->addSeparator();
    item("AddAllCallsMenu", "Add all calls from Log to internal Callbook", &TInternalCallbookForm::AddAllCallsMenuClick);
    item("DeleteAllCallsMenu", "Delete all calls from internal Callbook", &TInternalCallbookForm::DeleteAllCallsMenuClick);
    item("LoadFromMdbMenu", "Load from *.mdb file", &TInternalCallbookForm::LoadFromMdbMenuClick);
    GridPane->Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the menu position in viewport coordinates, so the viewport maps it and
    // not the grid, whose header would shift the menu.
    connect(GridPane->Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(GridPane->Grid->viewport()->mapToGlobal(at)); });
    resize(860, 460);

    // Comes after resize, which would otherwise overwrite a restored size.
    SaveRestoreForm(this, CallbookViewIni(), srfCreate);
    FFileName = InternalCallbookFile();
    // A failure here is reported, and the file is still tried below.
    try {
        EnsureInternalCallbook(FFileName);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    if (OpenADOConnection(*FConnection, FFileName)) {
        try {
            // If the writer cannot be made, FWriter stays null: the grid and the edits still work
            // on the table, while Fill returns at once and AddOrUpdateCall throws.
            FWriter = std::make_unique<TInternalCallbookWriter>(*FConnection);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
        FDataSet->AfterScroll = [this](TZrDataSet&) { LoadEdits(); };
        OpenCallsTable();
    } else {
        // The edits stay enabled without a connection, but the data set was not opened, so
        // EditChanged and FindCallChanged return at once.
        for (QWidget* w : {static_cast<QWidget*>(GridPane), static_cast<QWidget*>(DeleteButton), static_cast<QWidget*>(AddButton),
                           static_cast<QWidget*>(SaveButton)})
            w->setEnabled(false);
    }
}

TInternalCallbookForm::~TInternalCallbookForm()
{
    // The wait window below lets events run: a deletion posted by an
    // earlier close must not destroy this window a second time.
    QCoreApplication::removePostedEvents(this, QEvent::DeferredDelete);
    SaveRestoreForm(this, CallbookViewIni(), srfDestroy);
    // Until SetColumns has run, the grid has no layout worth keeping, and saving it would replace
    // the stored one.
    if (FColumnsSet)
        GridPane->SaveColumns();
    // The grid's model is linked to the data set: it goes first.
    delete GridPane;
    GridPane = nullptr;
    // Taken off first, so that closing the data set can no longer call LoadEdits.
    FDataSet->AfterScroll = nullptr;
    FDataSet->Close();
    // The writer refers to the connection, so it goes before the file is compacted and before the
    // connection itself is freed.
    FWriter.reset();
    if (FConnection->Connected()) {
        ShowWaitForm(QStringLiteral("Compact Callbook database..."), false);
        CompactDatabase(FFileName, FConnection.get(), false);
        CloseWaitForm();
    }
    // A newer window may have registered itself meanwhile; its pointer has to stay.
    if (gCallbookForm == this)
        gCallbookForm = nullptr;
}

// Stores the position and the columns while the window lives on. As in the destructor, the columns
// count once SetColumns has run.
void TInternalCallbookForm::SaveState()
{
    SaveFormPos(this, CallbookViewIni());
    if (FColumnsSet)
        GridPane->SaveColumns();
}

void TInternalCallbookForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, CallbookViewIni());
}

void TInternalCallbookForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    // Qt looks at this attribute after the handler returns, so setting it here is early enough:
    // the window is deleted later from the event loop, and the destructor then saves the layout
    // and compacts the file.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

// Serves the first opening as well as the reopening after a fill or after the deletion of all
// calls, both of which change the table behind the data set's back.
void TInternalCallbookForm::OpenCallsTable()
{
    if (!FConnection->Connected())
        return;
    try {
        TZrDataSetParts parts;
        parts.SelectText = QStringLiteral("SELECT * FROM Calls");
        // FindCallChanged counts on this order when it looks for the first call with a prefix.
        parts.OrderKeys = {{QStringLiteral("Call"), true}};
        parts.KeyField = QStringLiteral("Key");
        FDataSet->Close();
        FDataSet->Open(parts);
        // Done at the first successful opening, because the fields are known from then on. Later
        // openings leave the columns as the user has arranged them.
        if (!FColumnsSet) {
            std::vector<TGridColumnSpec> columns;
            for (const char* c : CallColumns)
                columns.push_back({c, QString(), 0});
            GridPane->SetColumns(columns);
            FColumnsSet = true;
            // A text longer than its column is refused by the data set:
            // the edits take no more.
            for (int i = 0; i < 7; ++i) {
                const int f = FDataSet->FieldIndex(QLatin1String(CallColumns[i]));
                // A column without a size puts no limit on its edit.
                if (f >= 0 && FDataSet->Field(f).Size > 0)
                    FieldEdits()[size_t(i)]->setMaxLength(FDataSet->Field(f).Size);
            }
        }
        GridPane->FollowCurrentRow();
        // Also empties the edits when the table has no rows.
        LoadEdits();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TInternalCallbookForm::Refresh()
{
    // Called after every save of the QSO entry window: a failure is shown here.
    try {
        // A row in the middle of an edit or insert is left alone, since a refresh could lose what
        // has been typed into it.
        if (FDataSet->Active() && FDataSet->State() == TDataSetState::dsBrowse)
            FDataSet->Refresh();
        GridPane->FollowCurrentRow();
        LoadEdits();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// While FLoading is set, EditChanged returns at once, so showing a row cannot start an edit of it.
// Without a current row the edits are emptied.
void TInternalCallbookForm::LoadEdits()
{
    FLoading = true;
    const bool row = FDataSet->Active() && !FDataSet->IsEmpty() && FDataSet->RecNo() > 0;
    for (int i = 0; i < 7; ++i)
        FieldEdits()[size_t(i)]->setText(row ? FDataSet->Value(QLatin1String(CallColumns[i])).toString() : QString());
    FLoading = false;
}

// The first change after browsing opens the current row for editing, or a new row when the table
// is empty. Further changes go into the same pending row until PostPending stores it.
void TInternalCallbookForm::EditChanged(int field, const QString& text)
{
    if (FLoading || !FDataSet->Active())
        return;
    try {
        if (FDataSet->State() == TDataSetState::dsBrowse) {
            if (FDataSet->IsEmpty())
                FDataSet->Insert();
            else
                FDataSet->Edit();
        }
        FDataSet->SetValue(QLatin1String(CallColumns[field]), text);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// Does nothing while browsing. An error of the post goes on to the caller, and the row is not
// cancelled here, so the user can correct it and save again.
void TInternalCallbookForm::PostPending()
{
    if (FDataSet->State() == TDataSetState::dsEdit || FDataSet->State() == TDataSetState::dsInsert)
        FDataSet->Post();
}

// Raises the caller's counters by the writer's answer; icNone counts as neither added nor edited.
// Fill tests the writer beforehand, so the throw is met by callers that come here without it.
void TInternalCallbookForm::AddOrUpdateCall(const QString& call, const QString& name, const QString& qth, const QString& via,
                                            const QString& state, const QString& county, const QString& wwloc, int& added, int& edited)
{
    if (!FWriter)
        throw EZrException(QStringLiteral("Can not open internal Callbook!"));
    switch (FWriter->AddOrUpdate(call, name, qth, via, state, county, wwloc)) {
    case TInternalCallbookWriter::icAdded: ++added; break;
    case TInternalCallbookWriter::icEdited: ++edited; break;
    case TInternalCallbookWriter::icNone: break;
    }
}

// Has to be paired with EndFill on each way out, or the pane stays disabled and the edits no
// longer follow the data set.
void TInternalCallbookForm::BeginFill()
{
    LastAdded = LastEdited = 0;
    // A half-typed row is given up, because EndFill closes the data set and opens it again.
    if (FDataSet->Active() && FDataSet->State() != TDataSetState::dsBrowse)
        FDataSet->Cancel();
    FDataSet->AfterScroll = nullptr;
    FDataSet->DisableControls();
    GridPane->setEnabled(false);
}

// Undoes BeginFill. Controls and AfterScroll come back before the table is opened, so that the
// opening reaches the grid and the edits. It also closes the progress window that Fill started,
// after a failure too.
void TInternalCallbookForm::EndFill()
{
    FDataSet->EnableControls();
    FDataSet->AfterScroll = [this](TZrDataSet&) { LoadEdits(); };
    GridPane->setEnabled(true);
    OpenCallsTable();
    CloseWaitForm();
}

void TInternalCallbookForm::AddAllCallsMenuClick()
{
    TSelectBaseAndLogForm select(this);
    select.StartFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    if (select.exec() != QDialog::Accepted || select.SelectBaseName.isEmpty() || select.SelectLogName.isEmpty())
        return;
    AddAllCallsFromLog(select.SelectBaseName, select.SelectLogName);
}

void TInternalCallbookForm::AddAllCallsFromLog(const QString& fileName, const QString& tableName)
{
    Fill(fileName, tableName, [this](TZrConnection& source, const QString& from, const std::function<bool()>& stored) {
        // The order of the columns has to match the arguments of AddOrUpdateCall, because the
        // values go over by number.
        TSqliteStatement rows(source.Handle(), QStringLiteral("SELECT Call, Name, QTH, Via, State, County, WWLoc") + from);
        while (rows.Step()) {
            QString v[7];
            for (int i = 0; i < 7; ++i)
                v[i] = rows.Value(i).toString();
            AddOrUpdateCall(v[0], v[1], v[2], v[3], v[4], v[5], v[6], LastAdded, LastEdited);
            // Called after the row is written, so that the batch counts it. A true answer ends the
            // reading; the rows stored so far are kept.
            if (stored())
                break;
        }
    });
}

// The frame of both bulk loads: it opens the source, counts its rows for the progress, and lets
// `rows` read them. That callback gets the source, the finished FROM clause and a function to call
// after each row. Returns false without a writer or after an error, and true when the reading was
// stopped early.
bool TInternalCallbookForm::Fill(const QString& fileName, const QString& tableName,
                                 const std::function<void(TZrConnection&, const QString&, const std::function<bool()>&)>& rows)
{
    if (!FWriter)
        return false;
    BeginFill();
    try {
        std::unique_ptr<TZrConnection> source = CreateADOConnection(fileName);
        if (source) {
            const QString from = QStringLiteral(" FROM ") + BracketJetName(tableName);
            StartWaitProgress(int32_t(source->ExecuteScalar(QStringLiteral("SELECT COUNT(*)") + from).toLongLong()));
            // Declared after the source, so the last batch is committed while the source is still
            // open.
            TFillTransaction batch(*FConnection);
            rows(*source, from, [this, &batch] {
                batch.Row();
                return StepWaitProgress(StepText(LastAdded, LastEdited), true);
            });
        }
    } catch (const std::exception& e) {
        // The window is put back in order before the message, which would otherwise wait behind a
        // progress window and a disabled grid.
        EndFill();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    EndFill();
    return true;
}

void TInternalCallbookForm::LoadFromMdbMenuClick()
{
    TSelectBaseAndLogForm select(this);
    select.StartFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    select.Filter = QStringLiteral("MS Access files|*.mdb");
    select.setWindowTitle(QStringLiteral("Select Database and Table"));
    select.SetGroupTitle(QStringLiteral("Tables in Database"));
    if (select.exec() != QDialog::Accepted || select.SelectBaseName.isEmpty() || select.SelectLogName.isEmpty())
        return;
    TSetupImportInternalCallbookDBForm mapping(this);
    mapping.SelectBaseName = select.SelectBaseName;
    mapping.SelectTableName = select.SelectLogName;
    if (mapping.exec() != QDialog::Accepted)
        return;
    TInternalCallbookImportColumns c;
    // The two arrays pair each import column with its list by place, so both have to keep the same
    // order.
    QString* const targets[] = {&c.Call, &c.Name, &c.QTH, &c.Via, &c.State, &c.County, &c.WWLoc};
    QComboBox* const lists[] = {mapping.CallComboBox, mapping.NameComboBox, mapping.QTHComboBox, mapping.ViaComboBox,
                                mapping.StateComboBox, mapping.CountyComboBox, mapping.WWLocComboBox};
    for (int i = 0; i < 7; ++i)
        *targets[i] = TSetupImportFieldsForm::ChosenColumn(lists[i]);
    c.CountyFromState = mapping.CountyFromStateCheckBox->isChecked();
    LoadFromMdb(select.SelectBaseName, select.SelectLogName, c);
}

void TInternalCallbookForm::LoadFromMdb(const QString& fileName, const QString& tableName, const TInternalCallbookImportColumns& c)
{
    // Set to zero here as well as in BeginFill, because the way out without a call column shows
    // the summary before any fill has begun.
    LastAdded = LastEdited = 0;
    auto summary = [this] {
        MSG(QStringLiteral("Convert:\r\nNew Rec  - %1\r\nEdit Rec - %2").arg(LastAdded).arg(LastEdited), QStringLiteral("Convert from text file"),
            MB_OK | MB_ICONINFORMATION);
    };
    if (c.Call.isEmpty()) {
        MSG(QStringLiteral("Field for call not set!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        summary();
        return;
    }
    const bool done = Fill(fileName, tableName, [this, &c](TZrConnection& source, const QString& from, const std::function<bool()>& stored) {
        TZrQuery rows(source);
        // Has to be set before Exec. The rows are read once from top to bottom, so the driver need
        // not keep those already passed.
        rows.Query().setForwardOnly(true);
        rows.SetSQL(QStringLiteral("SELECT *") + from);
        rows.Exec();
        // Read once, so that one run judges its calls by the same day, even past midnight.
        const int32_t today = TodayDayNumber();
        while (rows.Next()) {
            const QString call = GetImportFieldText(rows, c.Call);
            QString state = GetImportFieldText(rows, c.State);
            QString county = GetImportFieldText(rows, c.County);
            // With this option the state column holds both parts, and the separator depends on the
            // country found for the call. The county from the split replaces the one read above.
            // An empty state leaves both values as read.
            if (c.CountyFromState && !state.isEmpty()) {
                TCountryData country;
                GetCountryDataForCall(call, today, country);
                const TStateCounty split = SplitStateCounty(GetAreaSeparator(country.MainPref), state, QString(), QString());
                state = split.State;
                county = split.County;
            }
            AddOrUpdateCall(call, GetImportFieldText(rows, c.Name), GetImportFieldText(rows, c.QTH), GetImportFieldText(rows, c.Via),
                            state, county, GetImportFieldText(rows, c.WWLoc), LastAdded, LastEdited);
            if (stored())
                break;
        }
    });
    // After a failure Fill has already shown its error or had no writer, so no counts are given. A
    // run stopped early does show them.
    if (done)
        summary();
}

void TInternalCallbookForm::DeleteAllCallsMenuClick()
{
    if (!FConnection->Connected())
        return;
    // Both questions need a yes; a no to the first skips the second.
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) != IDYES ||
        MSG(QStringLiteral("All record will be delete!\r\nAre you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    try {
        // The statement below goes past the data set, so a pending row is dropped first; it could
        // otherwise be posted into the emptied table.
        if (FDataSet->Active() && FDataSet->State() != TDataSetState::dsBrowse)
            FDataSet->Cancel();
        FConnection->Execute(QStringLiteral("DELETE FROM Calls"));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Done after a failure too, so that the grid shows what the table really holds.
    OpenCallsTable();
}

void TInternalCallbookForm::SetupColumnsMenuClick()
{
    ShowGridSettingsForm(*GridPane->Grid, QString());
}

void TInternalCallbookForm::DeleteButtonClick()
{
    if (!FDataSet->Active() || FDataSet->IsEmpty())
        return;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Warning!"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    try {
        // A row still being inserted is not in the table yet, so giving it up takes the place of a
        // deletion.
        if (FDataSet->State() == TDataSetState::dsInsert)
            FDataSet->Cancel();
        else
            FDataSet->Delete();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    LoadEdits();
}

void TInternalCallbookForm::AddButtonClick()
{
    if (!FDataSet->Active())
        return;
    try {
        // The row being typed is stored before a new one begins. If that post is refused, the
        // insert is skipped and the old row remains the one to correct.
        PostPending();
        FDataSet->Insert();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    LoadEdits();
    CallEdit->setFocus();
}

void TInternalCallbookForm::SaveButtonClick()
{
    try {
        PostPending();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Runs after a refused post as well, and puts the bar and the grid's cursor on the data set's
    // current row.
    GridPane->FollowCurrentRow();
}

// clear() does not send textEdited, so each change is passed on by hand. The row is not deleted:
// its fields become empty in a pending edit, which still has to be saved.
void TInternalCallbookForm::ClearFieldsButtonClick()
{
    for (int i = 0; i < 7; ++i) {
        FieldEdits()[size_t(i)]->clear();
        EditChanged(i, QString());
    }
}

void TInternalCallbookForm::FindCallChanged(const QString& text)
{
    if (!FDataSet->Active())
        return;
    try {
        // The search leaves the current row, so a pending one is stored first. If the post is
        // refused, the search does not take place.
        PostPending();
        // An emptied search field goes back to the first call.
        if (text.isEmpty()) {
            FDataSet->First();
            return;
        }
        // The first row in call order that begins with the text; "%" and
        // "_" are the text's own characters, not wildcards.
        QString prefix;
        for (QChar ch : text) {
            // The text "A_1%" becomes "A!_1!%", and the closing "%" added below is the one
            // wildcard. "!" is escaped too, since it is the escape character itself.
            if (ch == u'%' || ch == u'_' || ch == u'!')
                prefix += u'!';
            prefix += ch;
        }
        // The two conditions work together: for "K2" a call "K3A" passes the comparison, as it
        // sorts later, but fails the LIKE.
        FDataSet->Find(QStringLiteral("Call >= :FindFrom AND Call LIKE :FindPrefix ESCAPE '!'"),
                       {{QStringLiteral("FindFrom"), TFieldType::ftWideString, text},
                        {QStringLiteral("FindPrefix"), TFieldType::ftWideString, prefix + u'%'}},
                       false);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}
