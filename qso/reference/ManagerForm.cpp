/*
 * Shows the QSLManagers table of the user database in an editable grid, finds the manager of a
 * call for a given day, and passes it to the QSO entry or the log. Opening the table copies the
 * active call into DXCallEdit, and a change of that text starts the lookup, which moves the grid
 * and fills ManagerEdit. The imports share RunImport, which holds the grid still, runs the import
 * body, opens the table again and reports the counts. Text imports reach it through RunTextImport,
 * the MDB import directly. Export reads from the database, so a pending grid edit is posted first.
 */
#include "ManagerForm.h"
#include "QSLManagers.h"
#include "qso/callbook/DataSetGridPane.h"
#include "qso/grid/GridColumns.h"
#include "qso/callbook/SelectBaseAndLogForm.h"
#include "qso/callbook/SetupImportForms.h"
#include "qso/callbook/SetupImportTXTForm.h"
#include "qso/call/ActiveCall.h"
#include "qso/call/CallSignKey.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "log/LogDataModule.h"
#include "log/LogTableModel.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace {

QPointer<TManagerForm> gManagerForm;

// Asked for again at each use, so a connection closed while the window is open gives null, and the
// commands that test for it return without acting.
TZrConnection* ManagersDataBase()
{
    return DataBaseModule && DataBaseModule->UserDataBaseConnection.Connected() ? &DataBaseModule->UserDataBaseConnection : nullptr;
}

QString TodayText(TDateTime day) { return DateTimeToQDate(day).toString(QStringLiteral("dd.MM.yyyy")); }

// The date as a whole day number; the floor drops any time of day, so it compares evenly with the
// whole days of a period.
int32_t Today() { return int32_t(std::floor(QDateToDateTime(QDate::currentDate()))); }

}  // namespace

QString ManagerListURLSection() { return QStringLiteral("Manager"); }
QString ManagerListURLKey() { return QStringLiteral("QSLManagerListURL"); }

// Read from the settings at each call, so a changed address works without opening the window
// again. Empty when there are no settings or the key is missing.
QString ManagerListURL()
{
    TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    return ini ? ini->ReadString(ManagerListURLSection(), ManagerListURLKey(), QString()).trimmed() : QString();
}

TManagerForm* ManagerForm() { return gManagerForm.data(); }

TManagerForm::TManagerForm(QWidget* parent)
    : TReferenceTableForm(parent, QStringLiteral("ManagerForm"), QStringLiteral("Managers"), ManagersDataBase(), QStringLiteral("ManagerGrid"))
{
    gManagerForm = this;
    Layout->setContentsMargins(2, 2, 2, 2);
    GridPane->SetEditable();
    // Both call columns of the grid get call sign editors under the same form name and key kind as
    // DXCallEdit below.
    GridPane->SetCallSignEditors({QStringLiteral("DXCall"), QStringLiteral("Manager")}, QStringLiteral("TManagerForm"), cskCall);
    GridPane->Columns->ShowRecordNumbers = true;
    GridPane->Grid->verticalHeader()->show();
    // The grid has the focus while the user moves through rows, so its keys are caught here before
    // it handles them.
    GridPane->Grid->installEventFilter(this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("DX Call:"), this));
    DXCallEdit = new QLineEdit(this);
    DXCallEdit->setObjectName(QStringLiteral("DXCallEdit"));
    InstallCallSignKeyFilter(DXCallEdit, QStringLiteral("TManagerForm"), cskCall);
    UpperCaseAsTyped(DXCallEdit);
    bottom->addWidget(DXCallEdit);
    bottom->addWidget(new QLabel(QStringLiteral("Manager:"), this));
    ManagerEdit = new QLineEdit(this);
    ManagerEdit->setObjectName(QStringLiteral("ManagerEdit"));
    bottom->addWidget(ManagerEdit);
    InsertManagerButton = new QPushButton(QStringLiteral("Insert manager"), this);
    InsertManagerButton->setObjectName(QStringLiteral("InsertManagerButton"));
    bottom->addWidget(InsertManagerButton);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    bottom->addWidget(CloseButton);
    Layout->addLayout(bottom);
    // textChanged also fires when code sets the text, and OpenManagerTable relies on that to start
    // the lookup.
    connect(DXCallEdit, &QLineEdit::textChanged, this, [this] { DXCallEditChange(); });
    connect(InsertManagerButton, &QPushButton::clicked, this, &TManagerForm::InsertManagerButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    // The two address items are made without a caption; RefreshMenuCaptions writes it, and must
    // run after both exist.
    LoadFromQSLMngTxtMenu = PopupMenu->addAction(QString());
    LoadFromQSLMngTxtMenu->setObjectName(QStringLiteral("LoadFromQSLMngTxtMenu"));
    connect(LoadFromQSLMngTxtMenu, &QAction::triggered, this, &TManagerForm::LoadFromQSLMngTxtMenuClick);
    OpenQSLMngURLMenu = PopupMenu->addAction(QString());
    OpenQSLMngURLMenu->setObjectName(QStringLiteral("OpenQSLMngURLMenu"));
    connect(OpenQSLMngURLMenu, &QAction::triggered, this, [] {
        // The address is read again at the click, so the page opened is the one set at that
        // moment.
        const QString url = ManagerListURL();
        if (!url.isEmpty())
            OpenURLInDefaultBrowser(url);
    });
    PopupMenu->addSeparator();
    auto add = [this](const char* name, const char* caption, void (TManagerForm::*slot)()) {
        QAction* a = PopupMenu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add("LoadFromMdbMenu", "Load from *.mdb file", &TManagerForm::LoadFromMdbMenuClick);
    add("LoadFromTxtMenu", "Load from *.txt file", &TManagerForm::LoadFromTxtMenuClick);
    PopupMenu->addSeparator();
    add("SaveToTxtMenu", "Save to txt file", &TManagerForm::SaveToTxtMenuClick);
    add("ClearManagerDatabaseMenu", "Clear Manager database", &TManagerForm::ClearManagerDatabaseMenuClick);
    RefreshMenuCaptions();

    resize(520, 420);
    SaveRestoreForm(this, CallbookViewIni(), srfCreate, [this](QAction* sender) { SwitchFormOnTop(this, sender); });
}

TManagerForm::~TManagerForm()
{
    // Leaves the pointer alone if a later window has already replaced this one in it.
    if (gManagerForm == this)
        gManagerForm = nullptr;
}

TZrConnection* TManagerForm::Connection() const { return ManagersDataBase(); }

void TManagerForm::RefreshMenuCaptions()
{
    const QString url = ManagerListURL();
    // Without an address the items say which setting is missing.
    const QString where = url.isEmpty() ? QStringLiteral("no address: set ") + ManagerListURLKey() + QStringLiteral(" in [") +
                                              ManagerListURLSection() + QStringLiteral("] of kavro.ini")
                                        : url;
    LoadFromQSLMngTxtMenu->setText(QStringLiteral("Load from qslmanager.txt file (") + where + u')');
    OpenQSLMngURLMenu->setText(QStringLiteral("Open ") + where);
    OpenQSLMngURLMenu->setEnabled(!url.isEmpty());
}

// The captions are renewed even without a database; the result only tells whether the user
// database is connected.
bool TManagerForm::PrepareMenu()
{
    RefreshMenuCaptions();
    return Connection() != nullptr;
}

void TManagerForm::keyPressEvent(QKeyEvent* event)
{
    // The main form gets the key first. Only a key it leaves unaccepted goes on, straight to
    // QWidget's handler.
    ForwardKeyToMainForm(event);
    if (!event->isAccepted())
        QWidget::keyPressEvent(event);
}

// Ctrl+Enter inserts the manager, Ctrl+Delete deletes the row and Insert alone adds one. Returning
// true keeps these keys from the grid, which would otherwise also act on them; other keys pass
// through.
bool TManagerForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GridPane->Grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (ctrl && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            InsertManagerButtonClick();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Delete) {
            DeleteCurrentRow();
            return true;
        }
        // The modifiers must be exactly none, so Shift+Insert and Ctrl+Insert go on to the grid.
        // Insert on the numeric keypad does too, since Qt marks it with the keypad modifier.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            InsertNewRow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TManagerForm::OpenList()
{
    TZrDataSetParts parts;
    parts.SelectText = QStringLiteral("SELECT * FROM QSLManagers");
    // Sorting by FromDate within a call puts the periods of one call next to each other, oldest
    // first.
    parts.OrderKeys = {{QStringLiteral("DXCall"), true}, {QStringLiteral("FromDate"), true}};
    // Id is the key that DXCallEditChange passes to Locate to find a row.
    parts.KeyField = QStringLiteral("Id");
    OpenDataSet(parts, {{"DXCall", QString(), 80},
                        {"Manager", QString(), 70},
                        {"FromDate", QStringLiteral("From"), 80},
                        {"ToDate", QStringLiteral("To"), 80},
                        {"Info", QString(), 100}});
}

void TManagerForm::OpenManagerTable()
{
    TZrConnection* db = Connection();
    if (!db)
        return;
    try {
        // Must come before OpenList, whose column list names Info.
        EnsureQSLManagersInfoColumn(*db);
        // Max gives null on an empty table, and the title then ends in "(Last Date: )" with no
        // date.
        const QVariant last = db->ExecuteScalar(QStringLiteral("SELECT Max(ToDate) FROM QSLManagers"));
        // The suffix is made from the base caption each time: never two.
        setWindowTitle(BaseCaption + QStringLiteral(" (Last Date: ") + (last.isNull() ? QString() : TodayText(last.toDouble())) +
                       u')');
        OpenList();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    const QString call = ActiveCall() ? ActiveCall()->Call() : QString();
    // setText with an unchanged text sends no textChanged, so the lookup is called directly in
    // that case; otherwise the reopened grid would stay off the call's row.
    if (DXCallEdit->text() == call)
        DXCallEditChange();
    else
        DXCallEdit->setText(call);
}

// Picks the day whose manager is wanted, since a call can have different managers in different
// periods. A contact being entered counts as today; otherwise the current log row gives its own
// date, and with no open log or an empty one it is today again.
int32_t TManagerForm::LookupDay() const
{
    TActiveCallOwner* owner = ActiveCall() ? ActiveCall()->Form() : nullptr;
    if (owner) {
        if (owner->OwnerKind() == TActiveCallOwnerKind::ContestEntry)
            return Today();
        // A hidden entry window does not count as entering a contact, so the log row decides then.
        if (owner->OwnerKind() == TActiveCallOwnerKind::QSOEntry && owner->OwnerWindow() && owner->OwnerWindow()->isVisible())
            return Today();
    }
    TLogDataModule* log = LogModule();
    if (log && log->LogDataSet && log->LogDataSet->Active() && !log->LogDataSet->IsEmpty()) {
        const QVariant d = log->LogDataSet->Value(QStringLiteral("DateQSO"));
        // The time is cut off: 45000.75 becomes 45000. A row without a date gives day 0.
        return d.isNull() ? 0 : int32_t(std::floor(d.toDouble()));
    }
    return Today();
}

// Runs at each change of the text, so also for half-typed calls. It moves the grid to the period
// found and shows its manager.
void TManagerForm::DXCallEditChange()
{
    if (!DataSet()->Active())
        return;
    try {
        // A row still being edited is posted before the cursor moves away from it. If the post
        // fails, the error is shown and the lookup does not run.
        if (DataSet()->State() == TDataSetState::dsEdit || DataSet()->State() == TDataSetState::dsInsert)
            DataSet()->Post();
        const QString call = DXCallEdit->text().trimmed();
        if (call.isEmpty()) {
            // With an empty call only the grid moves; ManagerEdit keeps its text.
            DataSet()->First();
            return;
        }
        std::unique_ptr<TQSLManagersQuery> query = CreateQSLManagersQuery(*Connection());
        QString manager;
        const int64_t key = FindQSLManager(*query, call, manager, LookupDay());
        // A negative key means that no manager was found. The old name is cleared, so that
        // InsertManagerButtonClick cannot write it for another call.
        if (key < 0) {
            DataSet()->First();
            ManagerEdit->clear();
            return;
        }
        DataSet()->Locate(qint64(key));
        ManagerEdit->setText(manager);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// Has two targets: the visible QSO entry window when it owns the active call, else the Via field
// of the current log row. An empty manager changes nothing, so this cannot be used to clear Via.
void TManagerForm::InsertManagerButtonClick()
{
    const QString manager = ManagerEdit->text().trimmed();
    if (manager.isEmpty())
        return;
    TActiveCallOwner* owner = ActiveCall() ? ActiveCall()->Form() : nullptr;
    TQSOEntryForm* entry = QSOEntryForm();
    if (owner && owner->OwnerKind() == TActiveCallOwnerKind::QSOEntry && entry && entry->isVisible()) {
        entry->SetTextForEditForLogField(14, manager, false, false);
        return;
    }
    TLogDataModule* log = LogModule();
    if (!log || !log->LogDataSet || !log->LogDataSet->Active() || log->LogDataSet->IsEmpty())
        return;
    TZrDataSet& ds = *log->LogDataSet;
    try {
        // An edit already open on the log row is kept and posted together with the new Via, since
        // Edit is called only when none is running.
        if (ds.State() != TDataSetState::dsEdit && ds.State() != TDataSetState::dsInsert)
            ds.Edit();
        ds.SetValue(QStringLiteral("Via"), manager);
        ds.Post();
    } catch (const std::exception& e) {
        // Leaves edit mode after a failure, so the log row does not stay half changed. This drops
        // the other unposted changes of that row too. A row being inserted is not cancelled and
        // stays open for the user.
        if (ds.State() == TDataSetState::dsEdit)
            ds.Cancel();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// Asks twice, because this empties the whole table. Either refusal returns before anything is
// touched.
void TManagerForm::ClearManagerDatabaseMenuClick()
{
    TZrConnection* db = Connection();
    if (!db)
        return;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    if (MSG(QStringLiteral("All record will be delete!\r\nAre you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) !=
        IDYES)
        return;
    try {
        // The grid's data set is closed before its rows go. OpenManagerTable below opens it again,
        // also after an error, so the window does not remain without a table.
        DataSet()->Close();
        db->Execute(QStringLiteral("DELETE FROM QSLManagers"));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    OpenManagerTable();
}

void TManagerForm::DeleteCurrentRow()
{
    if (!DataSet()->Active() || DataSet()->IsEmpty())
        return;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete manager"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    try {
        DataSet()->Delete();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Called after a failed delete as well, to bring the grid back in line with the data set's
    // current row.
    GridPane->FollowCurrentRow();
}

// Adds a row for the call and manager in the edits and opens its Manager cell for typing. The row
// is posted before the cell opens, so it stays in the table even if the user leaves the cell
// unchanged.
void TManagerForm::InsertNewRow()
{
    if (!DataSet()->Active())
        return;
    try {
        // The new row starts as the call and manager of the edits, for today;
        // the grid then edits it in place.
        const double today = Today();
        DataSet()->Insert();
        DataSet()->SetValue(QStringLiteral("DXCall"), DXCallEdit->text().trimmed());
        DataSet()->SetValue(QStringLiteral("Manager"), ManagerEdit->text().trimmed());
        // Both ends get the same day, so the new period starts as one day long and the user widens
        // it in the grid.
        DataSet()->SetValue(QStringLiteral("FromDate"), today);
        DataSet()->SetValue(QStringLiteral("ToDate"), today);
        DataSet()->Post();
    } catch (const std::exception& e) {
        // Drops the unposted row, or the data set would stay in insert mode after the message.
        if (DataSet()->State() == TDataSetState::dsInsert)
            DataSet()->Cancel();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    GridPane->FollowCurrentRow();
    const int row = GridPane->Model->CurrentRow();
    const int column = DataSet()->FieldIndex(QStringLiteral("Manager"));
    // The model needs a valid row and column; a negative value for either leaves the new row
    // without an open editor.
    if (row >= 0 && column >= 0)
        GridPane->Grid->edit(GridPane->Columns->index(row, column));
}

// Common frame of the imports; the body does the work and returns its counts. The table is opened
// again whatever the outcome, since a failed or stopped import may already have written rows. With
// reportError the text of the error follows the counts; without it a general message comes before
// them.
void TManagerForm::RunImport(const QString& caption, const std::function<TManagerImportResult()>& body, bool reportError)
{
    DataSet()->DisableControls();
    ShowWaitForm(QStringLiteral("Please wait!"), true);
    TManagerImportResult result;
    try {
        result = body();
    } catch (const std::exception& e) {
        // An exception that gets this far leaves the counts as they were before the body ran. A
        // body that wants its partial counts shown must catch the error itself and return it in
        // Error, as LoadFromMdb does.
        result.Error = ExceptionMessage(e);
    }
    DataSet()->EnableControls();
    OpenManagerTable();
    CloseWaitForm();
    if (!reportError && !result.Error.isEmpty())
        MSG(QStringLiteral("Error conver managers from MDB-file"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    // Shown after an error too. With 12 added and 3 edited it reads "New Rec  - 12" and "Edit Rec
    // - 3".
    MSG(QStringLiteral("Convert:\r\nNew Rec  - ") + QString::number(result.Added) + QStringLiteral("\r\n") +
            QStringLiteral("Edit Rec - ") + QString::number(result.Edited),
        caption);
    if (reportError && !result.Error.isEmpty())
        MSG(result.Error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

// Reads the file inside the frame of RunImport, so a read error is reported the same way as an
// import error. The import gets the lines and a step function that gives true to go on.
void TManagerForm::RunTextImport(const QString& fileName,
                                 const std::function<TManagerImportResult(const QStringList&, const std::function<bool()>&)>& import)
{
    RunImport(QStringLiteral("Convert from text file"), [&]() {
        TManagerImportResult r;
        const QStringList lines = ReadAnsiLines(fileName, &r.Error);
        // Returns before the progress starts, so an unreadable file changes no row and shows zero
        // counts with the error.
        if (!r.Error.isEmpty())
            return r;
        StartWaitProgress(int32_t(lines.size()));
        // StepWaitProgress gives true when the user stops, so the result is turned round for the
        // import.
        return import(lines, [] { return !StepWaitProgress(QStringLiteral("Please wait!"), true); });
    }, true);
}

namespace {
// Gives an empty name when the dialog is cancelled; both text imports take that as nothing to do.
QString AskOpenFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Import from file:"),
                       StationHooks().DataFolder ? StationHooks().DataFolder() : QString(), QtFileFilter(QStringLiteral("Text file|*.*")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
}  // namespace

void TManagerForm::LoadFromQSLMngTxtMenuClick()
{
    const QString file = AskOpenFile(this);
    if (!file.isEmpty())
        LoadFromQSLMngTxt(file);
}

void TManagerForm::LoadFromQSLMngTxt(const QString& fileName)
{
    TZrConnection* db = Connection();
    if (!db)
        return;
    TQSLMngTxtReader reader;
    // Lets the reader ask the user for a corrected text in the middle of the import. The value
    // starts empty, and whatever InputStringValue puts into it is returned.
    reader.Correct = [](const QString& caption, const QString& prompt, const QString& start) {
        QString value;
        InputStringValue(caption, prompt, start, value);
        return value;
    };
    // The database and the reader are captured by reference; both outlive the import, because
    // RunTextImport returns only when it is finished.
    RunTextImport(fileName, [&](const QStringList& lines, const std::function<bool()>& step) {
        return ImportQSLMngTxt(*db, lines, reader, step);
    });
}

void TManagerForm::LoadFromTxtMenuClick()
{
    const QString file = AskOpenFile(this);
    if (file.isEmpty())
        return;
    TSetupImportTXTForm mask(this);
    // The mask dialog gets the file name before it is shown. Once accepted, the same object
    // carries its settings into LoadFromTxt, so it must live until the import ends.
    mask.FileName = file;
    if (mask.exec() != QDialog::Accepted)
        return;
    LoadFromTxt(file, mask);
}

void TManagerForm::LoadFromTxt(const QString& fileName, TSetupImportTXTForm& mask)
{
    TZrConnection* db = Connection();
    if (!db)
        return;
    RunTextImport(fileName, [&](const QStringList& lines, const std::function<bool()>& step) {
        return ImportQSLManagersByMask(*db, lines, mask, step);
    });
}

// Two dialogs in turn: the first picks the database and a table, the second matches that table's
// columns to the manager fields. Cancelling either, or choosing no table, ends without an import.
void TManagerForm::LoadFromMdbMenuClick()
{
    TSelectBaseAndLogForm select(this);
    select.StartFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    select.Filter = QStringLiteral("MS Access files|*.mdb");
    select.DialogTitle = QStringLiteral("Select Database and Table");
    select.SetGroupTitle(QStringLiteral("Tables in Database"));
    if (select.exec() != QDialog::Accepted || select.SelectBaseName.isEmpty() || select.SelectLogName.isEmpty())
        return;
    TSetupImportMDBForm columns(this);
    columns.SelectBaseName = select.SelectBaseName;
    columns.SelectTableName = select.SelectLogName;
    if (columns.exec() != QDialog::Accepted)
        return;
    LoadFromMdb(columns);
}

void TManagerForm::LoadFromMdb(TSetupImportMDBForm& form)
{
    TZrConnection* db = Connection();
    // The form may already have opened its source while the user chose columns; it is opened here
    // only if not, and a failure to open ends the import before the wait window appears.
    if (!db || (!form.ImportDataSet() && !form.OpenImportDataSet()))
        return;
    TManagerMdbColumns columns;
    columns.DXCall = TSetupImportFieldsForm::ChosenColumn(form.DXCallComboBox);
    columns.Manager = TSetupImportFieldsForm::ChosenColumn(form.ManagerComboBox);
    columns.StartDate = TSetupImportFieldsForm::ChosenColumn(form.StartDateComboBox);
    columns.EndDate = TSetupImportFieldsForm::ChosenColumn(form.EndDateComboBox);
    columns.Info = TSetupImportFieldsForm::ChosenColumn(form.InfoComboBox);
    columns.StartPattern = form.StartDateFormatEdit->text();
    columns.EndPattern = form.EndDateFormatEdit->text();
    RunImport(QStringLiteral("Convert from MDB file"), [&]() {
        // The date columns' types, from the source's own definition.
        bool startIsDate = false, endIsDate = false;
        int total = 0;
        {
            // A second connection, used only to learn the column types and the row count. It ends
            // with this block, and the rows themselves come from the form's own data set.
            TZrConnection source;
            source.Open(form.SelectBaseName);
            auto isDate = [&](const QString& column) {
                // An empty name is a column the user did not choose, so there is no definition to
                // look up.
                if (column.isEmpty())
                    return false;
                const TFieldType t = GetFieldDef(source, form.SelectTableName, column).DataType;
                return t == TFieldType::ftDate || t == TFieldType::ftDateTime;
            };
            startIsDate = isDate(columns.StartDate);
            endIsDate = isDate(columns.EndDate);
            // The brackets let the table name contain spaces. The count only sets the length of
            // the progress.
            total = source.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM [") + form.SelectTableName + u']').toInt();
        }
        StartWaitProgress(total);
        TManagerImportResult result;
        EnsureQSLManagersInfoColumn(*db);
        // Caught here and not left to RunImport, so the counts reached before the error are still
        // returned and shown.
        try {
            // One transaction around the whole loop. It keeps the rows written before a stop or an
            // error, so the counts shown match the table.
            WriteKeepingRows(*db, [&](bool) {
                TManagerPeriodWriter writer(*db);
                TZrQuery& rows = *form.ImportDataSet();
                while (rows.Next()) {
                    const TManagerMdbRow row = ManagerMdbRow(rows, columns, startIsDate, endIsDate);
                    // Raises Added or Edited in the result, which the progress text below shows as
                    // it goes, for example "(12/3)".
                    writer.AddManagerPeriod(row.DXCall, row.Manager, row.Info, row.From, row.To, result.Added, result.Edited);
                    if (StepWaitProgress(QStringLiteral("Base record: Add/Edit QSO : (") + QString::number(result.Added) + u'/' +
                                             QString::number(result.Edited) + u')',
                                         true))
                        break;
                }
            });
        } catch (const std::exception& e) {
            result.Error = ExceptionMessage(e);
        }
        return result;
    }, false);
}

void TManagerForm::SaveToTxtMenuClick()
{
    QFileDialog dialog(this, QStringLiteral("Convert to text file"), StationHooks().DataFolder ? StationHooks().DataFolder() : QString(),
                       QtFileFilter(QStringLiteral("Text file|*.*")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveToTxt(dialog.selectedFiles().first());
}

// Gives the number of records written, or -1 without a database or after an error, so 0 still
// means a finished export of an empty table.
int TManagerForm::SaveToTxt(const QString& fileName)
{
    TZrConnection* db = Connection();
    if (!db)
        return -1;
    // The export reads the table and not the grid, so an unposted row would be missing from the
    // file or written with its old values.
    if (DataSet()->Active() && (DataSet()->State() == TDataSetState::dsEdit || DataSet()->State() == TDataSetState::dsInsert))
        DataSet()->Post();
    ShowWaitForm(QStringLiteral("Save record № "), true);
    int written = -1;
    try {
        written = ExportQSLManagers(*db, fileName, QStringLiteral("dd.MM.yyyy"), [](int done, int total) {
            // Turned round as in the imports: the progress gives true to stop, the export expects
            // true to go on.
            return !ShowWaitProgress(QStringLiteral("Save record № "), true, QStringLiteral("records"), total, done);
        });
    } catch (const std::exception& e) {
        // The wait window closes before the message opens, on this path as on the normal one.
        CloseWaitForm();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return -1;
    }
    CloseWaitForm();
    MSG(QStringLiteral("Save records: ") + QString::number(written), QStringLiteral("Save to file: ") + fileName);
    return written;
}
