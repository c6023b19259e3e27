/*
 * Builds the restore window in code and runs its flow from file choice to extraction. A file name
 * reaches ReadArchive through the name edit's textChanged signal, so a typed name and one chosen
 * in the dialog take the same route. ReadArchive fills the table model and the paths that
 * RestoreTicked later works from. The table's ticks and the restore path edit are therefore the
 * live input of a restore, and the user may change both after the archive was read.
 */
#include "MainForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The archive object exists from the start because ReadArchive calls Close on it before its first
// Open.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent), ZipArchiv(std::make_unique<TBackupArchive>())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kavro: Restore backup"));
    resize(520, 420);

    auto* fileLabel = new QLabel(QStringLiteral("Select Backup file name:"), this);
    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    OpenButton = new QPushButton(QStringLiteral("Open"), this);
    OpenButton->setObjectName(QStringLiteral("OpenButton"));

    // Column 0 holds the tick and column 1 the entry name; RowName, SetTicked and RestoreTicked
    // rely on this order.
    ArchivFilesTable = new QStandardItemModel(0, 2, this);
    ArchivFilesTable->setHorizontalHeaderLabels({QStringLiteral("Restore"), QStringLiteral("Archiv file name")});
    ArchivFilesGrid = new QTableView(this);
    ArchivFilesGrid->setObjectName(QStringLiteral("ArchivFilesGrid"));
    ArchivFilesGrid->setModel(ArchivFilesTable);
    ArchivFilesGrid->horizontalHeader()->setStretchLastSection(true);
    ArchivFilesGrid->verticalHeader()->hide();

    auto* pathLabel = new QLabel(QStringLiteral("Restore path:"), this);
    RestorePathEdit = new QLineEdit(this);
    RestorePathEdit->setObjectName(QStringLiteral("RestorePathEdit"));
    ChangeButton = new QPushButton(QStringLiteral("Change"), this);
    ChangeButton->setObjectName(QStringLiteral("ChangeButton"));
    RestoreButton = new QPushButton(QStringLiteral("Restore"), this);
    RestoreButton->setObjectName(QStringLiteral("RestoreButton"));
    // Stays off until ReadArchive finds a WorkDir in an archive.
    RestoreButton->setEnabled(false);
    ExitButton = new QPushButton(QStringLiteral("Exit"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(fileLabel, 0, 0, 1, 2);
    grid->addWidget(FileNameEdit, 1, 0);
    grid->addWidget(OpenButton, 1, 1);
    grid->addWidget(ArchivFilesGrid, 2, 0, 1, 2);
    grid->addWidget(pathLabel, 3, 0, 1, 2);
    grid->addWidget(RestorePathEdit, 4, 0);
    grid->addWidget(ChangeButton, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RestoreButton);
    buttons->addWidget(ExitButton);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // Fires on typing too, so half-typed paths pass through ReadArchive, which drops them silently
    // at its isFile test.
    connect(FileNameEdit, &QLineEdit::textChanged, this, [this](const QString& t) { ReadArchive(t); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButtonClick(); });
    connect(ChangeButton, &QPushButton::clicked, this, [this] { ChangeButtonClick(); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] { RestoreTicked(); });
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);

    // An empty result stands for a cancelled dialog; OpenButtonClick then leaves the current
    // archive as it is.
    OnChooseFile = [this](const QString& start) {
        QFileDialog dlg(this, QStringLiteral("Select Backup filename"), start, QStringLiteral("Backup (*.zip *.ZIP)"));
        dlg.setDefaultSuffix(QStringLiteral("zip"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    };
}

TMainForm::~TMainForm() = default;

void TMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The zero timer opens the file dialog from the event loop, after this show event has
    // returned. The flag keeps a later hide and show from asking again.
    if (!FShownOnce) {
        FShownOnce = true;
        QTimer::singleShot(0, this, [this] { OpenButtonClick(); });
    }
}

void TMainForm::OpenButtonClick()
{
    // The folder Kavro3 writes its zip backups to, from the settings of the
    // data folder last read; before any archive, of Kavro3's own data folder
    // (its option D, else the default one).
    const QString dataFolder = WorkDir.isEmpty() ? GetDataFolderPath() : WorkDir;
    const QString iniDir = DefaultBackupFolder(dataFolder);
    QString start = iniDir;
    {
        // The inner block ends the life of the ini object before the file dialog opens.
        TZrIniFile ini(JoinPath(iniDir, QStringLiteral("kavro.ini")));
        ini.SaveWhenExit = false;
        // Without a DirDatabaseArchive entry the dialog starts in iniDir.
        start = ExpandEnvPaths(ini.ReadString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), iniDir));
    }
    const QString chosen = OnChooseFile ? OnChooseFile(start) : QString();
    if (!chosen.isEmpty())
        FileNameEdit->setText(chosen);
}

void TMainForm::ChangeButtonClick()
{
    // Before an archive is read both the edit and WorkDir can be empty; the dialog then gets an
    // empty start folder.
    const QString start = RestorePathEdit->text().isEmpty() ? WorkDir : RestorePathEdit->text();
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Restore path:"), start);
    if (!dir.isEmpty())
        RestorePathEdit->setText(dir);
}

void TMainForm::ReadArchive(const QString& fileName)
{
    // Rows, paths and the open archive are dropped before the new name is looked at, so a name
    // that can't be read leaves no entries of the previous archive in the table.
    ArchivFilesTable->removeRows(0, ArchivFilesTable->rowCount());
    WorkDir.clear();
    LogDir.clear();
    RestorePathEdit->clear();
    ZipArchiv->Close();
    // No message here: this is the normal case while a name is being typed.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    if (!ZipArchiv->Open(fileName)) {
        MSG(QStringLiteral("Error open archiv:\r\n") + fileName, QStringLiteral("Error!"), MB_ICONERROR, true);
        return;
    }
    // Every entry starts ticked, so restoring without touching the table takes the whole archive.
    // The model owns the items once appendRow has taken them.
    for (const QString& name : ZipArchiv->Entries()) {
        auto* tick = new QStandardItem;
        tick->setCheckable(true);
        tick->setCheckState(Qt::Checked);
        tick->setEditable(false);
        auto* item = new QStandardItem(name);
        item->setEditable(false);
        ArchivFilesTable->appendRow({tick, item});
    }
    if (ArchivFilesTable->rowCount() > 0)
        ArchivFilesGrid->setCurrentIndex(ArchivFilesTable->index(0, 0));
    const TPathInfo& info = ZipArchiv->PathInfo();
    WorkDir = info.WorkDir;
    LogDir = info.LogDir;
    // LogDir wins over WorkDir: with "D:/Log" and "D:/Data" the edit shows "D:/Log", and WorkDir
    // fills in when LogDir is empty.
    RestorePathEdit->setText(!LogDir.isEmpty() ? LogDir : WorkDir);
    // The button depends on WorkDir alone. An archive that gives just a LogDir fills the path edit
    // but still ends in the message below.
    if (!WorkDir.isEmpty()) {
        RestoreButton->setEnabled(true);
    } else {
        MSG(QStringLiteral("PathInfo not found in archiv!\r\nCan not auto-restore backup!"), QStringLiteral("Error!"),
            MB_ICONERROR, true);
        RestoreButton->setEnabled(false);
    }
}

int TMainForm::RowCount() const { return ArchivFilesTable->rowCount(); }
// Rows count from 0 and must be below RowCount(), since the model returns a null item for others.
QString TMainForm::RowName(int row) const { return ArchivFilesTable->item(row, 1)->text(); }
void TMainForm::SetTicked(int row, bool ticked) { ArchivFilesTable->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked); }

bool TMainForm::RestoreTicked()
{
    // The target is the text in the edit at this moment, not WorkDir or LogDir.
    const QString folder = RestorePathEdit->text();
    QStringList ticked;
    for (int row = 0; row < ArchivFilesTable->rowCount(); ++row)
        if (ArchivFilesTable->item(row, 0)->checkState() == Qt::Checked)
            ticked << RowName(row);
    QString error;
    // Refused as a whole before anything is written.
    if (!ZipArchiv->CheckFreeSpace(ticked, folder, error)) {
        MSG(error, QStringLiteral("Error!"), MB_ICONERROR, true);
        return false;
    }
    // Stops at the first entry that fails; entries extracted before it stay in the folder. With
    // nothing ticked the loop does not run and success is reported once the space check has
    // passed.
    for (const QString& name : ticked) {
        if (!ZipArchiv->Extract(name, folder, error)) {
            MSG(QStringLiteral("Error restore file:\r\n") + name, QStringLiteral("Error!"), MB_ICONERROR, true);
            return false;
        }
    }
    MSG(QStringLiteral("Archiv successfully restored"), QStringLiteral("Successfully!"), MB_OK, true);
    return true;
}
