#pragma once
// The import window "Import": source, options, counters, Abort. A thin
// window over ImportFromADIF (ImportRun.h), the record insert and the
// new-area check; the options live in the main settings file
// (ImportOptions.h).
#include "ImportOptions.h"
#include "ImportRecord.h"
#include <QDialog>
#include <QElapsedTimer>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TImportExcelSetupForm;
class TLogDataModule;
class TZrIniFile;

class TImportForm : public QDialog {
public:
    // `mainIni` may be null (defaults, nothing saved).
    TImportForm(TLogDataModule& module, TZrIniFile* mainIni, TImportType importType, QWidget* parent = nullptr);
    ~TImportForm() override;

    TImportType ImportType;
    TImportWindowState State;  // counters, overrides, period
    TImportOutcome LastOutcome;
    // The rows of the new-areas window of the last import.
    std::vector<TNewAreaRow> NewAreaRows;

    QLineEdit* FilenameEdit = nullptr;
    QRadioButton* ImportTypeButtons[8] = {};
    QCheckBox* NewAreaCheckBoxes[3][3] = {};  // Country, State, County by New, Band, Mode
    QCheckBox *CheckForDoubleQSOCheckBox = nullptr, *AddInfoForDupeQSOCheckBox = nullptr, *IgnoreDXCCCheckBox = nullptr,
              *UseTimestampCheckBox = nullptr, *AddQSOCheckBox = nullptr, *ProfileDataCheckBox = nullptr,
              *SetContestNameCheckBox = nullptr, *SetStationCallsignCheckBox = nullptr, *SetOperatorCheckBox = nullptr;
    QLineEdit *ContestNameEdit = nullptr, *StationCallsignEdit = nullptr, *OperatorEdit = nullptr;
    QDateEdit *FromDateEdit = nullptr, *ToDateEdit = nullptr;
    QLabel *TotalRecordsLabel = nullptr, *ImportRecordsLabel = nullptr, *DupeRecordsLabel = nullptr,
           *ErrorRecordsLabel = nullptr, *AddQSOLabel = nullptr;
    QPushButton *ImportButton = nullptr, *CloseButton = nullptr, *SaveImportSetupButton = nullptr, *AbortButton = nullptr;

    // Runs the Excel mapping window; true for OK. Empty: modal. Tests answer it.
    std::function<bool(TImportExcelSetupForm& setup)> RunExcelSetup;

    // Handlers.
    void ImportTypeRadioGroupChange();
    void SaveImportSetupButtonClick();
    void ImportButtonClick();

private:
    void LoadOptions();
    TImportOptions OptionsFromControls() const;
    void UpdateEnabled();
    void ShowCounters();
    void Refresh(int percent);
    void FinishImport();

    TLogDataModule& FModule;
    TZrIniFile* FMainIni;
    bool FAborted = false;
    bool FRunning = false;
    QElapsedTimer FLastActivity;
};

// The main window's import and synchronisation items: the window modal
// with the source fixed, then the log grid refreshed (the log network
// told) and the country statistic rebuilt. Boxes: the window's.
void ShowImportForm(TLogDataModule& module, TZrIniFile* mainIni, TImportType importType);
// For the confirmation downloads: the file imported with the window shown
// (its file name fixed) or silently under the wait window
// "Synchronization..."; then the grid refreshed and, when asked, the
// country statistic rebuilt.
void ImportFromFile(TLogDataModule& module, TZrIniFile* mainIni, const QString& fileName, TImportType importType,
                    bool showWindow, bool rebuildStatistic);
