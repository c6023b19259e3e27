#pragma once
// The one window of Dunmere: pick a zip backup, tick its entries, restore.
#include "restore/BackupArchive.h"
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QStandardItemModel;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Reads the archive named in the file name edit (its change event).
    void ReadArchive(const QString& fileName);
    // Extracts the ticked entries into the restore folder; true when all were.
    bool RestoreTicked();
    void SetTicked(int row, bool ticked);
    int RowCount() const;
    QString RowName(int row) const;

    QString WorkDir;
    QString LogDir;
    // "Open" asks for a file through this (a dialog by default); tests set it.
    std::function<QString(const QString& startFolder)> OnChooseFile;

    QLineEdit* FileNameEdit;
    QPushButton* OpenButton;
    QTableView* ArchivFilesGrid;
    QLineEdit* RestorePathEdit;
    QPushButton* ChangeButton;
    QPushButton* RestoreButton;
    QPushButton* ExitButton;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OpenButtonClick();
    void ChangeButtonClick();
    std::unique_ptr<TBackupArchive> ZipArchiv;
    QStandardItemModel* ArchivFilesTable;
    bool FShownOnce = false;
};
