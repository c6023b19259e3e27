/*
 * Builds the delete dialog and also runs the duplicate delete, which has no preview. The
 * constructor opens a second data set on the log's connection, on the selected rows or, when there
 * are none, on the current one. That choice, kept in FSelected, later decides which delete the
 * button runs. For selected rows the order matters: the preview closes, a pending edit is posted,
 * the keys of the doomed rows are read, the rows go, the log is re-opened and the after-delete
 * handler runs. The duplicate delete ends with the same re-open and handler.
 */
#include "DeleteQSOForm.h"
#include "GridColumns.h"
#include "GridForm.h"
#include "LogGridPaint.h"
#include "LogGridSql.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogTableModel.h"
#include "log/QSORecordOps.h"
#include "log/StatisticRebuild.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "qso/dialogs/ValueInput.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/MyData.h"
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

QPointer<TDeleteQSOForm> DeleteQSOForm;

namespace {

TZrIniFile* ViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// The after-delete handling of the log data set (statistics question,
// counts, contest), as a delete of the data set runs it.
void RunAfterDelete(TLogDataModule& module)
{
    // The handler is optional, and it needs an open data set: after a re-open that left the log
    // closed it is skipped.
    if (module.DataSetHandlers.LogDataSetAfterDelete && module.LogDataSet->Active())
        module.DataSetHandlers.LogDataSetAfterDelete(*module.LogDataSet);
}

}  // namespace

TDeleteQSOForm::TDeleteQSOForm(TLogDataModule& module, TGridForm& grid, QWidget* parent)
    : QDialog(parent), FModule(module), FGrid(grid), FDataSet(std::make_unique<TZrDataSet>(module.LogConnection()))
{
    setObjectName(QStringLiteral("DeleteQSOForm"));
    setWindowTitle(QStringLiteral("Delete"));
    DeleteQSOForm = this;
    resize(900, 400);
    // Called after resize(), so that 900 x 400 is only the starting size and whatever this call
    // applies comes last.
    SaveRestoreForm(this, ViewIni(), srfCreate);
    ShowWaitForm(QStringLiteral("Please wait!"), false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GridLog = new QTableView(this);
    GridLog->setObjectName(QStringLiteral("GridLog"));  // the log grid's column section
    GridLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridLog->horizontalHeader()->setSectionsMovable(true);
    GridLog->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridLog->verticalHeader()->setDefaultSectionSize(GridLog->fontMetrics().height() + 4);
    GridLog->setWordWrap(false);
    layout->addWidget(GridLog, 1);
    FButtonPanel = new QWidget(this);
    FButtonPanel->setObjectName(QStringLiteral("BottomPanel"));
    FButtonPanel->setFixedHeight(36);
    DeleteButton = new QPushButton(QStringLiteral("Delete"), FButtonPanel);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), FButtonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(FButtonPanel);
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // A failure while the fields or the preview are set up does not leave the constructor: the
    // wait window is closed before the message appears, and the dialog still exists.
    try {
        CreateLogFields(*FDataSet, FModule);
        FDataSet->SetBackgroundIndex(true);
        FModel = new TLogTableModel(*FDataSet, this);
        FColumns = new TGridColumnModel(this);
        FColumns->DataSet = FDataSet.get();
        FColumns->setSourceModel(FModel);
        FColumns->ShowIndicator = true;
        FColumns->CurrentRow = [this] { return FModel->CurrentRow(); };
        GridLog->setModel(FColumns);
        FDelegate = new TLogGridDelegate(*FModel, this);
        GridLog->setItemDelegate(FDelegate);
        // Must come last: it fills FColumns, restores the layout of GridLog and resolves the
        // fields of FDelegate, so all three have to be there and connected.
        OpenPreview();
    } catch (const std::exception& e) {
        CloseWaitForm();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    CloseWaitForm();
}

TDeleteQSOForm::~TDeleteQSOForm()
{
    SaveRestoreForm(this, ViewIni(), srfDestroy);
    if (FDataSet)
        FDataSet->Close();
    // The model (a child) unlinks itself from the data set, a member freed
    // before the children.
    delete FModel;
    FModel = nullptr;
    // Cleared only while it still points here; a dialog made later may have taken the pointer
    // over.
    if (DeleteQSOForm == this)
        DeleteQSOForm = nullptr;
}

// Takes its SELECT text and sort keys from the module, so the preview shows the log's columns in
// the log's order, and only the WHERE differs.
void TDeleteQSOForm::OpenPreview()
{
    TZrConnection& c = FModule.LogConnection();
    // Counted in the table and not in the log's data set, so a filter on the grid does not change
    // which of the two modes is chosen.
    FCount = CountSelectedQSOInLog(c, FModule.LogName());
    FSelected = FCount > 0;
    TZrDataSetParts parts;
    parts.SelectText = FModule.SelectString;
    parts.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
    parts.OrderKeys = FModule.Sort.OrderKeys(GetLogFieldType);
    const TZrDataSet& log = *FModule.LogDataSet;
    if (FSelected) {
        parts.Where = QStringLiteral("SelectField = True");
    } else {
        parts.Where = QStringLiteral("KeyField = :DeleteKey");
        // Without an open log or a current row the parameter is still bound, as -1, and the count
        // is 0.
        const QVariant key = log.Active() ? log.GetBookmark() : QVariant();
        parts.Params = {TZrParam{QStringLiteral("DeleteKey"), TFieldType::ftInteger, key.isValid() ? key : QVariant(-1)}};
        FCount = key.isValid() ? 1 : 0;
    }
    FDataSet->Open(parts);
    std::vector<TGridColumnModel::TField> fields;
    for (int f = 0; f < FDataSet->FieldCount(); ++f)
        fields.push_back({FDataSet->Field(f).FieldName, FDataSet->Field(f).Kind == TZrFieldKind::fkCalculated});
    // The columns must exist before GridRestore can lay them out, and the delegate looks up its
    // fields after that.
    FColumns->SetFields(std::move(fields));
    GridRestore(*GridLog, QString());
    FDelegate->ResolveFields();
    SetSortMarker(*GridLog, FModule.Sort.SortField(GetLogFieldType), FModule.Sort.Ascending, false);
    FDataSet->First();
    setWindowTitle(FSelected ? QStringLiteral("Delete selected QSO (%1 QSO)").arg(FCount) : QStringLiteral("Delete current QSO"));
}

void TDeleteQSOForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RestoreFormStateAndStyle(this, ViewIni());
    // The panel has no layout, so the buttons are placed by hand. This follows the style restore
    // because a new font or style changes their size hints.
    PlaceButtons();
}

void TDeleteQSOForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceButtons();
}

void TDeleteQSOForm::PlaceButtons()
{
    // Both buttons centred on the panel, 3 px apart.
    const int w = DeleteButton->sizeHint().width(), h = DeleteButton->sizeHint().height();
    // With a panel 900 wide and buttons of 80, (900 - 160 - 3) / 2 = 368.5 is rounded to 369. The
    // first button then covers 369 to 448, and the second starts at 448 + 1 + 3 = 452, because
    // right() is the last pixel inside the rectangle.
    DeleteButton->setGeometry(int(std::lround((FButtonPanel->width() - 2 * w - 3) / 2.0)), (FButtonPanel->height() - h) / 2, w, h);
    CancelButton->setGeometry(DeleteButton->geometry().right() + 1 + 3, DeleteButton->y(), w, h);
}

void TDeleteQSOForm::DeleteButtonClick()
{
    // The preview is closed before the grid deletes, so that it no longer reads the table. The
    // dialog is accepted whatever the user answers to the grid's own question.
    if (!FSelected) {
        FDataSet->Close();
        FGrid.DeleteCurrentQSO();
        accept();
        return;
    }
    FDataSet->Close();
    ShowWaitForm(QStringLiteral("Please wait!"), false);
    try {
        TZrConnection& c = FModule.LogConnection();
        TZrDataSet& log = *FModule.LogDataSet;
        // An edit in progress is posted first, so that the key reading and the DELETE below see
        // the row as edited. If Post throws, nothing has been deleted yet.
        if (log.Active() && (log.State() == TDataSetState::dsEdit || log.State() == TDataSetState::dsInsert))
            log.Post();
        // What the stores must drop if they are not rebuilt.
        ReadStatisticKeysOfRows(c, FModule.LogName(), QStringLiteral("SelectField = True"), FModule.BulkDeletedCountryKeys,
                                FModule.BulkDeletedCalls);
        {
            // The inner block ends the cache scope before the log is re-opened.
            const TSqliteCacheScope cache(c.Handle(), 65536);
            c.Execute(QStringLiteral("DELETE FROM ") + BracketJetName(FModule.LogName()) + QStringLiteral(" WHERE SelectField = True"));
        }
        // The sort and the duplicate delete pass true here to stay on the current QSO; in this
        // case that QSO may be among the deleted ones.
        FModule.LogDataSetOpenAndSort(false);
        RunAfterDelete(FModule);
    } catch (const std::exception& e) {
        CloseWaitForm();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Emptied after a failure too, so that a later delete does not take over the keys of this one.
    FModule.BulkDeletedCountryKeys.clear();
    FModule.BulkDeletedCalls.clear();
    CloseWaitForm();
    FGrid.AfterLogOpen();
    accept();
}

void ShowDeleteQSOForm(TLogDataModule& module, TGridForm& grid)
{
    // A local object: its destructor stores the form state and closes the preview before this
    // function returns.
    TDeleteQSOForm form(module, grid, &grid);
    form.exec();
}

bool DeleteDupeQSOMinutes(TLogDataModule& module, int minutes)
{
    TZrDataSet& log = *module.LogDataSet;
    if (!log.Active())
        return false;
    ShowWaitForm(QStringLiteral("Please wait!"), true);
    bool started = false;
    const int deleted = DeleteDupeQSOAndReport(module.LogConnection(), module.LogName(), minutes, [&](int64_t, int64_t rows) {
        if (!started) {
            // The row total is known only inside the callback, so the progress starts at its first
            // call. The total is capped for the 32-bit bar: 3000000000 rows become 2147483647.
            StartWaitProgress(int32_t(std::min<int64_t>(rows, INT32_MAX)));
            started = true;
        }
        return !StepWaitProgress(QStringLiteral("Check for dupe QSO"), true);
    });
    CloseWaitForm();
    try {
        // The log is re-opened whatever the count was, but the after-delete handling below runs
        // only if at least one QSO went. When the re-open fails, it does not run.
        module.LogDataSetOpenAndSort(true);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    if (deleted > 0)
        RunAfterDelete(module);
    return true;
}

bool DeleteDupeQSOCommand(TLogDataModule& module)
{
    double value = 0;
    if (InputFloatValue(QStringLiteral("Difference in minutes for Dupe QSO"), QStringLiteral("Diff. min."), 0, 0, 120, 1, 0, 0, value) !=
        QDialog::Accepted)
        return false;
    // Rounded and not cut off, so a value held as 29.9999 still gives 30 minutes.
    return DeleteDupeQSOMinutes(module, int(std::lround(value)));
}
