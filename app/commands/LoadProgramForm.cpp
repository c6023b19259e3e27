/*
 * Edits a table of external programs (name, path, parameters) in a grid, together with two check
 * boxes kept in the ExternalProgs section of the main settings. The first show loads the settings
 * and then the list file; closing the dialog by way of done() writes both back. Grid keystrokes
 * reach the form through two callbacks, and changes go into the Volga table that the grid's model
 * reads. Methods that move to, add or save records first call PostPendingEdit, so a half-typed
 * cell is not left behind.
 */
#include "LoadProgramForm.h"
#include "StartPrograms.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kExternalProgs = QStringLiteral("ExternalProgs");
// Position of ProgramPath in the field list LoadList creates: ProgramName 0, ProgramPath 1,
// ProgramParametrs 2. Reordering those fields means changing this too.
constexpr int kProgramPathColumn = 1;

// The grid: the ProgramPath cell's ellipsis on a double click or F2 (typing
// still edits the text), a new row on Insert or Down at the end, and an
// open editor committed on request.
class TProgramsGridView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void(int row)> PathButton;
    std::function<void()> Append;

    // The view's own commit and close steps are protected, hence this public way in. The data is
    // committed before the editor closes, and NoHint keeps the view from opening an editor on a
    // neighbouring cell.
    void CommitOpenEditor()
    {
        if (state() != EditingState)
            return;
        QWidget* editor = viewport()->focusWidget();
        if (editor && editor->parentWidget() == viewport()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    // Returning false tells the view that no editor was opened, so the path column shows the file
    // dialog instead. Typing arrives with another trigger and falls through to the normal text
    // editor.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (index.isValid() && index.column() == kProgramPathColumn && (trigger & (DoubleClicked | EditKeyPressed))) {
            if (PathButton)
                PathButton(index.row());
            return false;
        }
        return QTableView::edit(index, trigger, event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // An empty grid has no current index and counts as the end, so Down creates the first row
        // there. With 3 rows, Down appends only from row 2.
        const bool atEnd = !currentIndex().isValid() || currentIndex().row() == model()->rowCount() - 1;
        if (Append && event->modifiers() == Qt::NoModifier &&
            (event->key() == Qt::Key_Insert || (event->key() == Qt::Key_Down && atEnd))) {
            Append();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};
}  // namespace

TLoadProgramForm::TLoadProgramForm(TZrIniFile& mainIni, const QString& programFolder, QWidget* parent)
    : QDialog(parent), FMainIni(mainIni), FProgramFolder(programFolder), FTable(std::make_unique<Volga::TVolgaTable>())
{
    setObjectName(QStringLiteral("LoadProgramForm"));
    setWindowTitle(QStringLiteral("Load program on start"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new TProgramsGridView(this);
    Grid = grid;
    Grid->setObjectName(QStringLiteral("ProgramsGrid"));
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    grid->PathButton = [this](int row) { ProgramPathButtonClick(row); };
    grid->Append = [this] { AppendRow(); };
    layout->addWidget(Grid);
    auto* bottom = new QHBoxLayout;
    LinkToViewCheckBox = new QCheckBox(QStringLiteral("Link to View"), this);
    LinkToViewCheckBox->setObjectName(QStringLiteral("LinkToViewCheckBox"));
    CloseProgramsCheckBox = new QCheckBox(QStringLiteral("Close programs"), this);
    CloseProgramsCheckBox->setObjectName(QStringLiteral("CloseProgramsCheckBox"));
    DeleteButton = new QPushButton(QStringLiteral("Delete"), this);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    bottom->addWidget(LinkToViewCheckBox);
    bottom->addWidget(CloseProgramsCheckBox);
    bottom->addStretch();
    bottom->addWidget(DeleteButton);
    bottom->addWidget(CloseButton);
    layout->addLayout(bottom);
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    resize(640, 300);
}

// The model and grid are children of the dialog and outlive the FTable member, since QObject
// deletes children after the members are gone. Detaching the model first keeps the grid from
// reading a destroyed table.
TLoadProgramForm::~TLoadProgramForm()
{
    if (Grid)
        Grid->setModel(nullptr);
}

void TLoadProgramForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show loads; showing the dialog again keeps the rows already being edited.
    if (!FLoaded)
        LoadList();
}

// The path follows the check box as it stands at the call, so the box must be set before loading,
// and SaveList uses its state at closing.
QString TLoadProgramForm::ListFile() const
{
    return ProgramsListFileFor(LinkToViewCheckBox->isChecked());
}

void TLoadProgramForm::LoadList()
{
    using enum Volga::TFieldType;
    FLoaded = true;
    LinkToViewCheckBox->setChecked(FMainIni.ReadBool(kExternalProgs, QStringLiteral("LinkToViews"), false));
    CloseProgramsCheckBox->setChecked(FMainIni.ReadBool(kExternalProgs, QStringLiteral("CloseOnExit"), false));
    const QString file = ListFile();
    bool fromFile = false;
    if (QFileInfo::exists(file)) {
        try {
            FTable->LoadFromFile(file);
            fromFile = true;
        } catch (const std::exception& e) {
            // Remembered so that SaveList does not overwrite a file that could not be read.
            FUnreadableFile = file;
            MSG(file + QStringLiteral("\r\n") + ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, true);
            // A fresh table drops whatever a failed load left behind. It has to be replaced before
            // the model below takes its raw pointer.
            FTable = std::make_unique<Volga::TVolgaTable>();
        }
    }
    // With no usable file, the fields are defined here so the dialog opens with an empty list.
    if (!fromFile)
        FTable->FieldDefs = {{QStringLiteral("ProgramName"), ftString, 100},
                             {QStringLiteral("ProgramPath"), ftString, 255},
                             {QStringLiteral("ProgramParametrs"), ftString, 200}};
    FTable->Open();
    if (Volga::TZrField* name = FTable->FindField(QStringLiteral("ProgramName")))
        name->DisplayLabel = QStringLiteral("Name");
    FModel = new Volga::TVolgaTableModel(FTable.get(), this);
    Grid->setModel(FModel);
    if (FModel->rowCount() > 0)
        Grid->setCurrentIndex(FModel->index(0, 0));
}

// The open editor is committed first, because its text has to reach the table before the record is
// posted. The cast holds because the constructor creates Grid as a TProgramsGridView.
void TLoadProgramForm::PostPendingEdit()
{
    static_cast<TProgramsGridView*>(Grid)->CommitOpenEditor();
    if (FTable->State() == Volga::TDataSetState::dsEdit || FTable->State() == Volga::TDataSetState::dsInsert)
        FTable->Post();
}

void TLoadProgramForm::AppendRow()
{
    PostPendingEdit();
    FTable->Append();
    // Posted at once, so the blank row is a finished record before the grid moves to it.
    FTable->Post();
    const int row = FModel->rowCount() - 1;
    Grid->setCurrentIndex(FModel->index(row, 0));
}

// Cancelling the file dialog changes neither the path nor the remembered folder. A chosen file's
// folder becomes the next starting point.
void TLoadProgramForm::ProgramPathButtonClick(int row)
{
    PostPendingEdit();
    const QString start = FMainIni.ReadString(QStringLiteral("MainSetup"), QStringLiteral("LastOpenPath"), FProgramFolder);
    const QString chosen = ChooseProgramFile ? ChooseProgramFile(this, start)
                                             : QFileDialog::getOpenFileName(this, QString(), start);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    FMainIni.WriteString(QStringLiteral("MainSetup"), QStringLiteral("LastOpenPath"), info.absolutePath() + u'/');
    if (row >= FModel->rowCount()) {
        FTable->Append();
    } else {
        // Grid rows count from 0 and records from 1: row 2 is record 3.
        FTable->SetRecNo(row + 1);
        FTable->Edit();
    }
    FTable->FieldByName(QStringLiteral("ProgramPath"))->SetAsString(info.absoluteFilePath());
    FTable->Post();
}

void TLoadProgramForm::DeleteButtonClick()
{
    PostPendingEdit();
    const QModelIndex current = Grid->currentIndex();
    if (!current.isValid() || FModel->rowCount() == 0)
        return;
    FTable->SetRecNo(current.row() + 1);
    FTable->Delete();
}

void TLoadProgramForm::SaveList()
{
    if (!FLoaded)
        return;  // never shown: the boxes hold nothing of the settings
    FMainIni.WriteBool(kExternalProgs, QStringLiteral("LinkToViews"), LinkToViewCheckBox->isChecked());
    FMainIni.WriteBool(kExternalProgs, QStringLiteral("CloseOnExit"), CloseProgramsCheckBox->isChecked());
    const QString file = ListFile();
    try {
        // Inside the try, so a failing post is reported like a failing save and the dialog can
        // still close.
        PostPendingEdit();
        if (file == FUnreadableFile)
            return;  // reported when it was read; the user's file stays as it is
        QDir().mkpath(QFileInfo(file).absolutePath());
        FTable->SaveToFile(file);
    } catch (const std::exception& e) {
        MSG(file + QStringLiteral("\r\n") + ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, true);
    }
}

// Escape and the window's close button also arrive here through QDialog::reject, so they save as
// well. FDone limits saving to the first call, even if done() runs again.
void TLoadProgramForm::done(int result)
{
    if (!FDone) {
        FDone = true;
        SaveList();
    }
    QDialog::done(result);
}
