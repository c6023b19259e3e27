/*
 * Keeps a table window and its data set together through show, reload, close and destruction, and
 * gives table loads a transaction frame that keeps partial work. A derived window supplies
 * OpenTable, which showEvent calls and which can hand its query to OpenDataSet. FColumnsSet
 * records that the grid has its columns; until then none are saved.
 */
#include "ReferenceTableForm.h"
#include "DataSetGridPane.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/DataBaseModule.h"
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

void WriteKeepingRows(TZrConnection& db, const std::function<void(bool)>& body)
{
    const bool own = !db.InTransaction();
    if (own)
        db.BeginTrans();
    try {
        body(own);
    } catch (...) {
        // A body that commits in batches may fail between CommitTrans and BeginTrans, when no
        // transaction is open, so this is checked before committing.
        if (own && db.InTransaction())
            db.CommitTrans();
        throw;
    }
    if (own)
        db.CommitTrans();
}

TReferenceTableForm::TReferenceTableForm(QWidget* parent, const QString& name, const QString& caption, TZrConnection* connection,
                                         const QString& gridName)
    : QWidget(parent, Qt::Window)
{
    setObjectName(name);
    setWindowTitle(caption);
    // The data set needs a connection to refer to even when the caller has none; declared before
    // FDataSet, this one outlives it.
    FNoConnection = std::make_unique<TZrConnection>();
    FDataSet = std::make_unique<TZrDataSet>(connection ? *connection : *FNoConnection);
    Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    GridPane = new TDataSetGridPane(*FDataSet, gridName, this);
    Layout->addWidget(GridPane, 1);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
}

TReferenceTableForm::~TReferenceTableForm()
{
    if (FColumnsSet)
        GridPane->SaveColumns();
    SaveRestoreForm(this, CallbookViewIni(), srfDestroy);
    // The grid's model is linked to the data set: it goes first.
    delete GridPane;
    GridPane = nullptr;
    FDataSet->Close();
}

void TReferenceTableForm::SaveState()
{
    SaveFormPos(this, CallbookViewIni());
    if (FColumnsSet)
        GridPane->SaveColumns();
}

bool TReferenceTableForm::PrepareMenu() { return DataBaseModule != nullptr; }

void TReferenceTableForm::OpenDataSet(const TZrDataSetParts& parts, const std::vector<TGridColumnSpec>& columns,
                                      const std::function<void()>& shapeColumns)
{
    FDataSet->Close();
    FDataSet->Open(parts);
    // Later reopenings leave the columns alone, so changes made in the grid survive a reload. The
    // flag is set last: if a step throws, the next call sets them up again.
    if (!FColumnsSet) {
        GridPane->SetColumns(columns);
        if (shapeColumns)
            shapeColumns();
        FColumnsSet = true;
    }
    GridPane->FollowCurrentRow();
}

void TReferenceTableForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, CallbookViewIni());
    OpenTable();
}

void TReferenceTableForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    // Qt tests this attribute after the handler returns, so setting it here is in time to free the
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void TReferenceTableForm::contextMenuEvent(QContextMenuEvent* event)
{
    if (PrepareMenu())
        PopupMenu->popup(event->globalPos());
}
