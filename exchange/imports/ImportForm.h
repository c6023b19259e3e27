#pragma once
// The import window "Import": source, options, counters, Abort. A thin
// window over ImportFromADIF (ImportRun.h), the record insert and the
// new-area check; the options live in the main settings file
// (ImportOptions.h).
#include "ImportOptions.h"
#include "ImportRecord.h"
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TImportExcelSetupForm;
class TLogDataModule;
class TNewImportForm;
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
    // The new-areas window: made for an import with a "Check for new..."
    // box, shown afterwards when it has rows (else freed); it frees itself
    // when closed.
    QPointer<TNewImportForm> NewImportForm;

    QLineEdit* FilenameEdit = nullptr;
    QPushButton* SelectFileButton = nullptr;  // "..."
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
    // The open dialog of "..." (the proposed file, the file filter); gives
    // the chosen file or empty. Empty: the system's dialog. Tests answer it.
    std::function<QString(const QString& proposed, const QString& filter)> OpenFileDialog;

    // The filter of the open dialog for a source.
    static QString FileFilter(TImportType importType);

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void SelectFileButtonClick();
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
    bool FStateSaved = false;
    QElapsedTimer FLastActivity;
};

// The window's position and size are kept in the view file
// (StationHooks().ViewIni), section "ImportForm"; no view file: not kept.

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
