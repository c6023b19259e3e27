#pragma once
// The Excel import: worksheet columns mapped to log fields by a small text
// file ("FieldName;column" per line), rows 2 to the last of the first
// worksheet handed to the record insert. TImportExcelSetupForm edits the
// mapping.
#include "ImportRun.h"
#include <QDialog>
#include <QString>
#include <vector>

class QComboBox;
class QPushButton;
class QSpinBox;
class TStringGridZr;
class TZrIniFile;

struct TConvertFromExcelFields {
    QString FieldName;
    int Column = 0;
};

// The mapping file's lines split at ";". False with `error` for a file that
// cannot be read or a column that is not a number; blank lines are skipped.
bool LoadExcelMapping(const QString& fileName, std::vector<TConvertFromExcelFields>& mapping, QString& error);

// The workbook's rows after the first (the titles) into the module's active
// log, as an ADIF import: one transaction, a savepoint per record; a row
// without any value is no record. DateQSO cells give
// "yyyyMMdd", TimeQSO cells "HHmm", any other field the cell as text; a
// field the log does not know is ignored, and of two lines for one field
// the later wins. A workbook that cannot be read ends the import (rolled
// back, with the reason).
TImportOutcome ImportFromExcel(TLogDataModule& module, const QString& workbook,
                               const std::vector<TConvertFromExcelFields>& mapping, TImportWindowState& state);

// ConvertFromExcel/FileName of the main settings file.
QString ExcelMappingFileName(const TZrIniFile* mainIni);

// "Import from Excel": the mapping as a grid of field name and column.
class TImportExcelSetupForm : public QDialog {
public:
    explicit TImportExcelSetupForm(TZrIniFile* mainIni, QWidget* parent = nullptr);

    QComboBox* FieldComboBox = nullptr;
    QSpinBox* NrExcelColumnEdit = nullptr;
    TStringGridZr* FieldsGrid = nullptr;
    QPushButton *AddFieldButton = nullptr, *EditButton = nullptr, *LoadButton = nullptr, *SaveButton = nullptr,
                *OKButton = nullptr, *CancelButton = nullptr;

    void FormShow();
    void AddFieldButtonClick();
    void EditButtonClick();
    void FieldsGridClick();
    void DeleteCurrentRow();  // Ctrl+Delete
    void LoadButtonClick();
    void SaveButtonClick();
    void OKButtonClick();
    bool LoadFormFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RememberFile(const QString& fileName);
    TZrIniFile* FMainIni;
    bool FShown = false;
};
