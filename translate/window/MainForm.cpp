/*
 * Builds the window in code and connects its menu, buttons and list to the form's methods. A user
 * action changes or reads the entry store FEntries, and RefreshList then rebuilds the list box
 * from it. The two share one index: row n of the box is entry n of the store, which holds only
 * while each change to the store is followed by RefreshList. Saving goes to the path of the last
 * load request.
 */
#include "MainForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Lisvarn"));
    resize(640, 480);
    // The "::" is needed: inside the class the plain name means the member, which hides the global
    // function.
    ProgramFolder = ::ProgramFolder();
    LanguageFolder = JoinPath(ProgramFolder, QStringLiteral("Language"));

    auto* central = new QWidget(this);
    KeyListBox = new QListWidget(central);
    KeyListBox->setObjectName(QStringLiteral("KeyListBox"));
    // Lets eventFilter see the list's key presses before the list does, without a QListWidget
    // subclass.
    KeyListBox->installEventFilter(this);

    TranslateGroup = new QGroupBox(QStringLiteral("Translate"), central);
    TranslateGroup->setObjectName(QStringLiteral("TranslateGroup"));
    TranslateEdit = new QLineEdit(TranslateGroup);
    TranslateEdit->setObjectName(QStringLiteral("TranslateEdit"));
    ChangeButton = new QPushButton(QStringLiteral("Change"), TranslateGroup);
    ChangeButton->setObjectName(QStringLiteral("ChangeButton"));
    auto* tl = new QHBoxLayout(TranslateGroup);
    tl->addWidget(TranslateEdit);
    tl->addWidget(ChangeButton);

    AddNewGroup = new QGroupBox(QStringLiteral("Add new"), central);
    AddNewGroup->setObjectName(QStringLiteral("AddNewGroup"));
    SourceEdit = new QLineEdit(AddNewGroup);
    SourceEdit->setObjectName(QStringLiteral("SourceEdit"));
    NewTranslateEdit = new QLineEdit(AddNewGroup);
    NewTranslateEdit->setObjectName(QStringLiteral("NewTranslateEdit"));
    AddButton = new QPushButton(QStringLiteral("Add"), AddNewGroup);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    auto* al = new QVBoxLayout(AddNewGroup);
    al->addWidget(new QLabel(QStringLiteral("Source:"), AddNewGroup));
    al->addWidget(SourceEdit);
    al->addWidget(new QLabel(QStringLiteral("Translate:"), AddNewGroup));
    al->addWidget(NewTranslateEdit);
    al->addWidget(AddButton);

    auto* layout = new QVBoxLayout(central);
    // Stretch 1 gives the list the spare height when the window grows; the two groups have none.
    layout->addWidget(KeyListBox, 1);
    layout->addWidget(TranslateGroup);
    layout->addWidget(AddNewGroup);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    LoadAction = file->addAction(QStringLiteral("Load languege file"));
    SaveAction = file->addAction(QStringLiteral("Save languege file"));
    AddFromAction = file->addAction(QStringLiteral("Add from language file"));
    ClearAction = file->addAction(QStringLiteral("Clear"));
    file->addSeparator();
    ExitAction = file->addAction(QStringLiteral("Exit"));

    // The default chooser. An empty string means that the dialog was cancelled, and a replacement
    // must keep to that, since the callers below test for it.
    OnChooseOpenFile = [this](const QString& start) {
        QFileDialog dlg(this, QString(), start, QStringLiteral("Language file (*.lng)"));
        dlg.setDefaultSuffix(QStringLiteral("lng"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    };
    // OnChooseOpenFile is looked up when the action is triggered, so a function assigned after
    // construction is the one used.
    connect(LoadAction, &QAction::triggered, this, [this] {
        const QString f = OnChooseOpenFile(LanguageFolder);
        if (!f.isEmpty())
            LoadLanguageFile(f);
    });
    connect(SaveAction, &QAction::triggered, this, [this] { SaveLanguageFile(); });
    connect(AddFromAction, &QAction::triggered, this, [this] {
        const QString f = OnChooseOpenFile(LanguageFolder);
        if (!f.isEmpty())
            AddFromLanguageFile(f);
    });
    connect(ClearAction, &QAction::triggered, this, [this] { ClearList(); });
    connect(ExitAction, &QAction::triggered, this, &QWidget::close);
    // This signal also comes when code moves the current row, not just on a click; RefreshList and
    // SourceTyped block it for that reason.
    connect(KeyListBox, &QListWidget::currentRowChanged, this, [this](int row) { KeyClicked(row); });
    // textEdited comes from user edits only, so the clear() in AddClick does not start a search.
    connect(SourceEdit, &QLineEdit::textEdited, this, [this](const QString& t) { SourceTyped(t); });
    connect(ChangeButton, &QPushButton::clicked, this, [this] { ChangeClick(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
}

// A failed read is reported, and the list is rebuilt in either case so that it matches what the
// store then holds.
void TMainForm::LoadLanguageFile(const QString& fileName)
{
    LanFileName = fileName;
    if (!FEntries.LoadFile(fileName))
        MSG(QStringLiteral("Can not read ") + fileName, QStringLiteral("Error!"), MB_ICONERROR, true);
    RefreshList();
}

// With no path set it returns silently. The path is the only argument: the store itself keeps the
// encoding found on load.
void TMainForm::SaveLanguageFile()
{
    if (LanFileName.isEmpty())
        return;
    if (!FEntries.SaveFile(LanFileName))
        MSG(QStringLiteral("Can not write ") + LanFileName, QStringLiteral("Error!"), MB_ICONERROR, true);
}

// Leaves LanFileName alone: the merged entries are saved to the file loaded before, not to the one
// they came from.
void TMainForm::AddFromLanguageFile(const QString& fileName)
{
    if (!FEntries.AddFromFile(fileName))
        MSG(QStringLiteral("Can not read ") + fileName, QStringLiteral("Error!"), MB_ICONERROR, true);
    RefreshList();
}

// Empties memory only; the file on disk and LanFileName stay as they are.
void TMainForm::ClearList()
{
    FEntries.Clear();
    RefreshList();
}

void TMainForm::RefreshList()
{
    // Must come before Keys(), so that the box is filled from the refreshed entries.
    FEntries.Refresh();
    // Blocked so that KeyClicked does not run on a half-rebuilt list. Afterwards no row is
    // current, and a caller that wants a selection must set it, as DeleteSelected does.
    KeyListBox->blockSignals(true);
    KeyListBox->clear();
    KeyListBox->addItems(FEntries.Keys());
    KeyListBox->blockSignals(false);
}

void TMainForm::KeyClicked(int row)
{
    // Row -1 means no current row; TranslateEdit then keeps its text.
    if (row >= 0)
        TranslateEdit->setText(FEntries.Translation(row));
}

void TMainForm::SourceTyped(const QString& text)
{
    const int row = FEntries.FindKeyPrefix(text);
    // Keeps KeyClicked from running, so typing a source key moves the selection but does not
    // replace the text in TranslateEdit.
    KeyListBox->blockSignals(true);
    if (row < 0) {
        KeyListBox->setCurrentRow(-1);
        KeyListBox->clearSelection();
    } else {
        KeyListBox->setCurrentRow(row);
    }
    KeyListBox->blockSignals(false);
}

void TMainForm::ChangeClick()
{
    const int row = KeyListBox->currentRow();
    // In Qt a row can be current without being selected, so both are checked.
    if (row < 0 || !KeyListBox->currentItem() || !KeyListBox->currentItem()->isSelected())
        return;  // nothing selected: nothing to change
    // An empty text removes the entry, so the number of rows may change and the list must be
    // rebuilt.
    FEntries.Change(row, TranslateEdit->text());
    RefreshList();
}

void TMainForm::AddClick()
{
    // Joins the two boxes into one line as it stands in a file: "X.Caption" and "Iks" give
    // "X.Caption=Iks".
    FEntries.AddLine(SourceEdit->text() + QLatin1Char('=') + NewTranslateEdit->text());
    RefreshList();
    SourceEdit->clear();
    NewTranslateEdit->clear();
}

void TMainForm::DeleteSelected()
{
    const int row = KeyListBox->currentRow();
    if (row < 0 || row >= FEntries.Count())
        return;
    // Asked before anything is changed; any answer other than IDYES leaves the entry in place.
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete record"), MB_YESNO, true) != IDYES)
        return;
    FEntries.Delete(row);
    RefreshList();
    // With no entries left, next would be -1, which is no valid index for Translation.
    if (FEntries.Count() > 0) {
        // Normally the entry that moved up into the gap: deleting row 0 of three selects row 0
        // again. Deleting the last, row 2, gives min(2, 1) = 1.
        const int next = std::min(row, FEntries.Count() - 1);
        KeyListBox->setCurrentRow(next);
        TranslateEdit->setText(FEntries.Translation(next));
    }
}

// Only Delete pressed in the key list is taken. Returning true ends its handling there; other
// events go to the base class, so Delete still edits text in the line edits.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == KeyListBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
