/*
 * Builds and drives the import window for the eight sources and offers two entry points that open
 * it modally or run it unseen. The constructor creates the controls, fixes the source and fills
 * the boxes from the settings. ImportButtonClick turns the boxes into State and hands State to the
 * importer of the source. The importer calls back through State: Refresh shows progress and lets
 * button presses in, and FAborted tells it to stop. FinishImport then reports from State and
 * LastOutcome, so both must be complete before it runs. The entry points destroy the window first
 * and refresh the grid afterwards.
 */
#include "ImportForm.h"
#include "ImportExcel.h"
#include "ImportNewAreas.h"
#include "ImportRun.h"
#include "ImportText.h"
#include "NewImportForm.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Indexed by the number that is cast to TImportType, so the order here must stay that of the
// enumerators; moving a caption would start a different import under it.
const char* const kTypeCaptions[8] = {"ADIF", "Cabrillo", "Excel", "Text", "Synchronize LoTW", "Synchronize Clublog",
                                      "Synchronize eQSL", "Synchronize Hamlog"};
// Rows are Country, State, County and columns New, Band, Mode, the same order as NewAreaCheckBoxes
// and the option arrays. The strings become object names, not captions.
const char* const kNewAreaBoxNames[3][3] = {
    {"CheckNewCountryCheckBox", "CheckNewBandCountryCheckBox", "CheckNewModeCountryCheckBox"},
    {"CheckNewStateCheckBox", "CheckNewBandStateCheckBox", "CheckNewModeStateCheckBox"},
    {"CheckNewCountyCheckBox", "CheckNewBandCountyCheckBox", "CheckNewModeCountyCheckBox"}};

// A child widget with its component name, added to `layout`.
template <class TWidget, class... TArgs>
TWidget* AddNamed(QLayout* layout, QWidget* parent, const char* name, TArgs&&... args)
{
    // The parent goes last because the Qt constructors used here take the text first and the
    // parent after it; a type with another argument order would not fit this helper.
    auto* w = new TWidget(std::forward<TArgs>(args)..., parent);
    w->setObjectName(QLatin1String(name));
    layout->addWidget(w);
    return w;
}

// Counts days from 30 December 1899, the zero day of spreadsheet-style date numbers: 1 January
// 1900 gives 2 and 1 January 2024 gives 45292. The result is a whole number, with no time of day.
double DayNumber(const QDate& date) { return double(QDate(1899, 12, 30).daysTo(date)); }

// Gives null when no ViewIni hook is set, so the form state is then handled without a file.
TZrIniFile* ImportFormStateIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

}  // namespace

// The order matters: all controls come first, then the State callbacks, then the choice of source,
// whose handler writes to nearly every control. FormCreate comes last, when the layout to be
// restored is complete.
TImportForm::TImportForm(TLogDataModule& module, TZrIniFile* mainIni, TImportType importType, QWidget* parent)
    : QDialog(parent), ImportType(importType), FModule(module), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Import"));
    auto* layout = new QVBoxLayout(this);

    auto* types = new QGroupBox(QStringLiteral("Import from:"), this);
    types->setObjectName(QStringLiteral("ImportTypeRadioGroup"));
    auto* typesLayout = new QGridLayout(types);
    for (int i = 0; i < 8; ++i) {
        ImportTypeButtons[i] = new QRadioButton(QLatin1String(kTypeCaptions[i]), types);
        // Fills two columns of four from top to bottom: index 5, Synchronize Clublog, lands in row
        // 1, column 1.
        typesLayout->addWidget(ImportTypeButtons[i], i % 4, i / 4);
        // The signal also fires for the button being switched off; the test on `on` keeps one
        // change of source from running the handler twice.
        connect(ImportTypeButtons[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) {
                ImportType = TImportType(i);
                ImportTypeRadioGroupChange();
            }
        });
    }
    layout->addWidget(types);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Select file:"), this));
    FilenameEdit = new QLineEdit(this);
    FilenameEdit->setObjectName(QStringLiteral("FilenameEdit"));
    fileRow->addWidget(FilenameEdit);
    SelectFileButton = new QPushButton(QStringLiteral("..."), this);
    SelectFileButton->setObjectName(QStringLiteral("SelectFileButton"));
    fileRow->addWidget(SelectFileButton);
    connect(SelectFileButton, &QPushButton::clicked, this, [this] { SelectFileButtonClick(); });
    layout->addLayout(fileRow);

    auto* newBox = new QGroupBox(QStringLiteral("Check for new..."), this);
    auto* grid = new QGridLayout(newBox);
    const char* rows[3] = {"Country", "State", "County"};
    const char* columns[3] = {"New", "Band", "Mode"};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(QLatin1String(columns[c]), newBox), 0, c + 1);
    // Grid row 0 and column 0 hold the titles, hence the +1 for both indexes: State by Mode,
    // [1][2], sits in row 2, column 3.
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QLatin1String(rows[r]), newBox), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            NewAreaCheckBoxes[r][c] = new QCheckBox(newBox);
            NewAreaCheckBoxes[r][c]->setObjectName(QLatin1String(kNewAreaBoxNames[r][c]));
            grid->addWidget(NewAreaCheckBoxes[r][c], r + 1, c + 1);
        }
    }
    layout->addWidget(newBox);

    // Each box made here re-evaluates the enabled state of the whole window when toggled, so a new
    // box that governs another control needs only a line in UpdateEnabled.
    auto box = [this, layout](QCheckBox*& target, const char* name, const char* caption) {
        target = AddNamed<QCheckBox>(layout, this, name, QLatin1String(caption));
        connect(target, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    };
    auto edit = [this, layout](QLineEdit*& target, const char* name) { target = AddNamed<QLineEdit>(layout, this, name); };
    box(CheckForDoubleQSOCheckBox, "CheckForDoubleQSOCheckBox", "Check dupes");
    box(AddInfoForDupeQSOCheckBox, "AddInfoForDupeQSOCheckBox", "Add info if QSO exists");
    box(IgnoreDXCCCheckBox, "IgnoreDXCCCheckBox", "Ignore DXCC ADIF index");
    box(UseTimestampCheckBox, "UseTimestampCheckBox", "Use timestamp");
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("From"), this));
    FromDateEdit = new QDateEdit(QDate::currentDate(), this);
    FromDateEdit->setObjectName(QStringLiteral("FromDateEdit"));
    dates->addWidget(FromDateEdit);
    dates->addWidget(new QLabel(QStringLiteral("To"), this));
    ToDateEdit = new QDateEdit(QDate::currentDate(), this);
    ToDateEdit->setObjectName(QStringLiteral("ToDateEdit"));
    dates->addWidget(ToDateEdit);
    layout->addLayout(dates);
    box(AddQSOCheckBox, "AddQSOCheckBox", "Add non-existent QSO in log");
    box(ProfileDataCheckBox, "ProfileDataCheckBox", "Insert data from profile");
    box(SetContestNameCheckBox, "SetContestNameCheckBox", "Set <CONTEST_ID>");
    edit(ContestNameEdit, "ContestNameEdit");
    box(SetStationCallsignCheckBox, "SetStationCallsignCheckBox", "Set <STATION_CALLSIGN>");
    edit(StationCallsignEdit, "StationCallsignEdit");
    box(SetOperatorCheckBox, "SetOperatorCheckBox", "Set <OPERATOR>");
    edit(OperatorEdit, "OperatorEdit");

    auto* counters = new QGridLayout;
    auto counter = [this, counters](QLabel*& target, const char* name, const char* caption, int row) {
        counters->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        target = new QLabel(QStringLiteral("0"), this);
        target->setObjectName(QLatin1String(name));
        counters->addWidget(target, row, 1);
    };
    counter(TotalRecordsLabel, "TotalRecordsLabel", "Total records:", 0);
    // The caption is chosen once, from the constructor argument. That is enough because the source
    // buttons are disabled below and the source cannot change afterwards.
    counter(ImportRecordsLabel, "ImportRecordsLabel", IsSynchronization(importType) ? "Synch. records:" : "Import records:", 1);
    counter(DupeRecordsLabel, "DupeRecordsLabel", "Dupe records:", 2);
    counter(ErrorRecordsLabel, "ErrorRecordsLabel", "Error records:", 3);
    counter(AddQSOLabel, "AddQSOLabel", "Add QSO", 4);
    layout->addLayout(counters);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](QPushButton*& target, const char* name, const char* caption) {
        target = AddNamed<QPushButton>(buttons, this, name, QLatin1String(caption));
    };
    button(ImportButton, "ImportButton", "Import");
    button(CloseButton, "CloseButton", "Close");
    button(SaveImportSetupButton, "SaveImportSetupButton", "Save import setup");
    button(AbortButton, "AbortButton", "Abort");
    layout->addLayout(buttons);
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(SaveImportSetupButton, &QPushButton::clicked, this, [this] { SaveImportSetupButtonClick(); });
    // Only sets the flag. The import runs in this same thread, so the click arrives while Refresh
    // processes events, and the importer learns of it through State.AbortPressed.
    connect(AbortButton, &QPushButton::clicked, this, [this] { FAborted = true; });
    AbortButton->setEnabled(false);

    // Both callbacks hold `this`, so State must not be copied to anything that outlives the
    // window.
    State.AbortPressed = [this] { return FAborted; };
    State.Refresh = [this](int percent) { Refresh(percent); };

    // Checking the button fires toggled, which runs ImportTypeRadioGroupChange at once and through
    // it LoadOptions and UpdateEnabled. Every control those two touch must therefore exist by now.
    ImportTypeButtons[int(importType)]->setChecked(true);
    for (QRadioButton* b : ImportTypeButtons)
        b->setEnabled(false);  // the type is chosen by the caller
    ImportTypeRadioGroupChange();
    FormCreate();
}

// Saves the window state while the child widgets still exist; they are deleted later, by the base
// class destructor.
TImportForm::~TImportForm()
{
    FormDestroy();
}

void TImportForm::FormCreate()
{
    SaveRestoreForm(this, ImportFormStateIni(), srfCreate);
    // Refresh measures from this timer, and QElapsedTimer gives no defined value before it is
    // started.
    FLastActivity.start();
}

void TImportForm::FormDestroy()
{
    // The handler is public and the destructor calls it too; the flag makes sure the state is
    // written once, by whichever call comes first.
    if (FStateSaved)
        return;
    FStateSaved = true;
    SaveRestoreForm(this, ImportFormStateIni(), srfDestroy);
}

// The synchronisation sources have no case of their own and fall to the ADIF filter, as they are
// read by ImportFromADIF.
QString TImportForm::FileFilter(TImportType importType)
{
    switch (importType) {
    case TImportType::importCabrillo: return QStringLiteral("Cabrillo (*.cbr *.log *.txt);;All files (*)");
    case TImportType::importExcel: return QStringLiteral("Excel workbook (*.xlsx);;All files (*)");
    case TImportType::importText: return QStringLiteral("Text (*.txt);;All files (*)");
    default: return QStringLiteral("ADIF (*.adi *.adif);;All files (*)");
    }
}

// The dialog opens in the folder of the file already entered, or without a proposal when the field
// is empty. Cancel gives an empty name, which leaves the field as it was.
void TImportForm::SelectFileButtonClick()
{
    const QString proposed = FilenameEdit->text();
    const QString filter = FileFilter(ImportType);
    const QString chosen = OpenFileDialog ? OpenFileDialog(proposed, filter)
                                          : QFileDialog::getOpenFileName(this, QStringLiteral("Select file:"),
                                                                         proposed.isEmpty() ? QString() : QFileInfo(proposed).absolutePath(),
                                                                         filter);
    if (!chosen.isEmpty())
        FilenameEdit->setText(chosen);
}

void TImportForm::LoadOptions()
{
    // Without a settings file an empty one is read instead, so ReadImportOptions supplies its
    // defaults. It is static and const, shared by all windows and never written.
    static const TZrIniFile empty;
    const TImportOptions o = ReadImportOptions(FMainIni ? *FMainIni : empty, ImportType, MyData().GetCallsign(),
                                               MyData().GetOperator());
    // The pointers follow the row order of NewAreaCheckBoxes. OptionsFromControls uses the same
    // order, so the two must be changed together.
    const bool* rows[3] = {o.NewAreas.Country, o.NewAreas.State, o.NewAreas.County};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            NewAreaCheckBoxes[r][c]->setChecked(rows[r][c]);
    CheckForDoubleQSOCheckBox->setChecked(o.DoubleCheck);
    AddInfoForDupeQSOCheckBox->setChecked(o.AddInfoForDupeQSO);
    IgnoreDXCCCheckBox->setChecked(o.IgnoreDXCC);
    ProfileDataCheckBox->setChecked(o.InsertProfile);
    AddQSOCheckBox->setChecked(o.AddNonExistentQSO);
    SetStationCallsignCheckBox->setChecked(o.SetStationCallsign);
    SetOperatorCheckBox->setChecked(o.SetOperator);
    StationCallsignEdit->setText(o.StationCallsign);
    OperatorEdit->setText(o.Operator);
}

// The reverse of LoadOptions. The callsign and operator texts are taken even when their boxes are
// off, so saving the setup keeps them; ImportButtonClick is what blanks them for the run. The
// contest name and the period are not part of these options.
TImportOptions TImportForm::OptionsFromControls() const
{
    TImportOptions o;
    bool* rows[3] = {o.NewAreas.Country, o.NewAreas.State, o.NewAreas.County};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] = NewAreaCheckBoxes[r][c]->isChecked();
    o.DoubleCheck = CheckForDoubleQSOCheckBox->isChecked();
    o.AddInfoForDupeQSO = AddInfoForDupeQSOCheckBox->isChecked();
    o.IgnoreDXCC = IgnoreDXCCCheckBox->isChecked();
    o.InsertProfile = ProfileDataCheckBox->isChecked();
    o.AddNonExistentQSO = AddQSOCheckBox->isChecked();
    o.SetStationCallsign = SetStationCallsignCheckBox->isChecked();
    o.SetOperator = SetOperatorCheckBox->isChecked();
    o.StationCallsign = StationCallsignEdit->text();
    o.Operator = OperatorEdit->text();
    return o;
}

void TImportForm::ImportTypeRadioGroupChange()
{
    // Must come before the forced settings below, since it sets the same boxes from the file and
    // would undo them.
    LoadOptions();
    const bool synch = IsSynchronization(ImportType);
    if (synch) {
        CheckForDoubleQSOCheckBox->setChecked(false);
        SetContestNameCheckBox->setChecked(false);
        ProfileDataCheckBox->setChecked(false);
    } else {
        // The box is checked but disabled for a plain import. It has no effect there, because
        // ImportButtonClick passes AddNonExistentQSO on only for a synchronisation.
        AddQSOCheckBox->setChecked(true);
    }
    UpdateEnabled();
}

void TImportForm::UpdateEnabled()
{
    // During an import every control but Abort is disabled; without this return a toggled box
    // would bring some of them back to life.
    if (FRunning)
        return;
    const bool synch = IsSynchronization(ImportType);
    CheckForDoubleQSOCheckBox->setEnabled(!synch);
    SetContestNameCheckBox->setEnabled(!synch);
    ProfileDataCheckBox->setEnabled(!synch);
    AddQSOCheckBox->setEnabled(synch);
    // Extra data can be added only to a QSO that was looked up. A synchronisation leaves this open
    // at once, a plain import only with the dupe check on.
    AddInfoForDupeQSOCheckBox->setEnabled(synch || CheckForDoubleQSOCheckBox->isChecked());
    ContestNameEdit->setEnabled(!synch && SetContestNameCheckBox->isChecked());
    StationCallsignEdit->setEnabled(SetStationCallsignCheckBox->isChecked());
    OperatorEdit->setEnabled(SetOperatorCheckBox->isChecked());
    FromDateEdit->setEnabled(UseTimestampCheckBox->isChecked());
    ToDateEdit->setEnabled(UseTimestampCheckBox->isChecked());
}

void TImportForm::SaveImportSetupButtonClick()
{
    if (FMainIni)
        SaveImportOptions(*FMainIni, ImportType, OptionsFromControls());
}

void TImportForm::ShowCounters()
{
    TotalRecordsLabel->setText(QString::number(State.TotalRecords));
    ImportRecordsLabel->setText(QString::number(State.ImportRecords));
    DupeRecordsLabel->setText(QString::number(State.DupeRecords));
    ErrorRecordsLabel->setText(QString::number(State.BadRecords));
    AddQSOLabel->setText(QString::number(State.AddRecords));
}

void TImportForm::Refresh(int percent)
{
    // Called by the importer as it reads, so the work is limited to about twice a second: a call
    // 480 ms after the last update returns at once, one at 510 ms goes through. Button presses are
    // also handled only at that pace.
    if (FLastActivity.elapsed() <= 500)
        return;
    if (!isVisible()) {
        // A silent synchronisation: its progress in the wait window, whose
        // Break stops the reading.
        if (IsSynchronization(ImportType) && WaitForm()) {
            ShowWaitForm(QStringLiteral("Total/Synchronize records: ") + QString::number(State.TotalRecords) +
                             QStringLiteral("/") + QString::number(State.ImportRecords),
                         true);
            QCoreApplication::processEvents();  // so Break can be pressed
            if (WaitFormBreak)
                FAborted = true;
        }
        FLastActivity.restart();
        return;
    }
    // A percent of 0 leaves the title alone, so the window keeps "Import" or the last figure
    // shown.
    if (percent != 0)
        setWindowTitle(QString::number(percent) + QStringLiteral(" %"));
    ShowCounters();
    FLastActivity.restart();
    QCoreApplication::processEvents();  // so Abort can be pressed
}

// Runs in stages: options into State, checks that can still return with the log untouched,
// controls locked, the import itself, then cleanup and report. A new check that may refuse the
// import belongs before the locking, as nothing here enables the controls again.
void TImportForm::ImportButtonClick()
{
    const TImportOptions o = OptionsFromControls();
    // An unchecked box gives an empty string whatever its field holds, and a checked one the text
    // without outer blanks.
    auto textOf = [](QCheckBox* box, QLineEdit* edit) { return box->isChecked() ? edit->text().trimmed() : QString(); };
    State.CheckDupes = o.DoubleCheck;
    State.AddInfoForDupeQSO = o.AddInfoForDupeQSO;
    State.IgnoreDXCC = o.IgnoreDXCC;
    State.InsertProfile = o.InsertProfile;
    State.AddNonExistentQSO = IsSynchronization(ImportType) && o.AddNonExistentQSO;
    State.SetContestName = textOf(SetContestNameCheckBox, ContestNameEdit);
    State.SetStationCallsign = textOf(SetStationCallsignCheckBox, StationCallsignEdit);
    State.SetOperator = textOf(SetOperatorCheckBox, OperatorEdit);
    // Both bounds are -1 while the timestamp box is off; otherwise they are day numbers, for
    // example 45292 for 1 January 2024.
    State.SetDateFrom = UseTimestampCheckBox->isChecked() ? DayNumber(FromDateEdit->date()) : -1;
    State.SetDateTo = UseTimestampCheckBox->isChecked() ? DayNumber(ToDateEdit->date()) : -1;

    if (IsSynchronization(ImportType) && !SynchronizeRecordRegistered()) {
        MSG(QStringLiteral("This import source is not available yet!"), QStringLiteral("Import"), MB_ICONINFORMATION);
        return;
    }
    std::vector<TConvertFromExcelFields> excelMapping;
    if (ImportType == TImportType::importExcel) {
        // The mapping first; Cancel ends the import before anything is read.
        hide();
        // Takes the parent of this window rather than the window itself, which is hidden while the
        // mapping is edited.
        TImportExcelSetupForm setup(FMainIni, parentWidget());
        const bool go = RunExcelSetup ? RunExcelSetup(setup) : setup.exec() == QDialog::Accepted;
        show();
        if (!go) {
            // The counters are public and may hold figures of an earlier run, so a cancelled
            // import shows zeros.
            State.TotalRecords = State.AddRecords = State.ImportRecords = State.DupeRecords = State.BadRecords = 0;
            ShowCounters();
            return;
        }
        QString error;
        // The mapping is read from the file named in the settings, not from the grid of the setup
        // window, so what counts is what that file holds now.
        if (!LoadExcelMapping(ExcelMappingFileName(FMainIni), excelMapping, error)) {
            MSG(error, QStringLiteral("Import from Excel"), MB_ICONERROR);
            return;
        }
    }
    const bool lineFormat = ImportType == TImportType::importCabrillo || ImportType == TImportType::importText;
    // A trial opening: the temporary QFile closes again at the end of the condition. It lets a
    // wrong name for Cabrillo or text be reported before the window is locked.
    if (lineFormat && !QFile(FilenameEdit->text()).open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Error open file!\r\n") + FilenameEdit->text(),
            ImportType == TImportType::importCabrillo ? QStringLiteral("Error import from Cabrillo")
                                                      : QStringLiteral("Error import from text file"),
            MB_ICONERROR);
        return;
    }
    // findChildren goes down through the group boxes too. Abort can stay usable because its parent
    // is the window itself, which is not disabled; inside a disabled group box it would be dead.
    // Child windows are left alone.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != AbortButton && !w->isWindow())
            w->setEnabled(w == AbortButton);
    AbortButton->setEnabled(true);
    FRunning = true;
    NewAreaRows.clear();
    std::unique_ptr<TNewAreaCheck> areas;
    if (o.NewAreas.Any()) {
        if (!NewImportForm)
            NewImportForm = new TNewImportForm(parentWidget());  // outlives this window
        // Clears rows of an earlier import when the window already existed.
        NewImportForm->EmptyTable();
        areas = std::make_unique<TNewAreaCheck>(FModule.LogConnection(), FModule.LogName(), o.NewAreas,
                                                NewAreaConfirmedSuffix(ImportType));
        TNewImportForm* window = NewImportForm;
        areas->AddEntry = [window](const TNewAreaRow& candidate) { window->AddNewAreaEntry(candidate); };
        // These callbacks hold the local `areas` by reference, so they must be removed from State
        // before this method returns.
        State.CheckForNew = [&](const TNewAreaQSO& q) { areas->CheckForNew(q); };
        State.Inserted = [&](const TNewAreaQSO& q) { areas->Inserted(q); };
        State.Changed = [&](qint64 key) { areas->Changed(key); };
        // After a rollback the listed areas would belong to records that are not in the log, so
        // the list is emptied.
        State.RolledBack = [window] { window->EmptyTable(); };
    }
    // An exception derived from std::exception becomes a rolled-back outcome with its text as the
    // reason, so the cleanup and the report below still run.
    try {
        if (ImportType == TImportType::importExcel)
            LastOutcome = ImportFromExcel(FModule, FilenameEdit->text(), excelMapping, State);
        else if (ImportType == TImportType::importCabrillo)
            LastOutcome = ImportFromCabrillo(FModule, FilenameEdit->text(), State);
        else if (ImportType == TImportType::importText)
            LastOutcome = ImportFromText(FModule, FilenameEdit->text(), State);
        else
            LastOutcome = ImportFromADIF(FModule, FilenameEdit->text(), State, ImportType);
    } catch (const std::exception& e) {
        LastOutcome = TImportOutcome();
        LastOutcome.RolledBack = true;
        LastOutcome.Reason = QString::fromUtf8(e.what());
    }
    // Copied now because FinishImport may delete the window, and the caller still reads the rows
    // afterwards.
    if (areas && NewImportForm)
        NewAreaRows = NewImportForm->Rows();
    // State lives on as a member, while `areas` ends with this method.
    State.CheckForNew = State.Inserted = nullptr;
    State.Changed = nullptr;
    State.RolledBack = nullptr;
    FRunning = false;
    FinishImport();
    accept();
}

void TImportForm::FinishImport()
{
    // Shows the final figures, as the last Refresh may have been skipped by its time limit.
    ShowCounters();
    // A file read to its end says so; one stopped early keeps where it stopped.
    if (LastOutcome.FileRead && !LastOutcome.RolledBack && !FAborted)
        setWindowTitle(QStringLiteral("100 %"));
    // A window with rows is left open for the user and is no longer this form's concern; one
    // without rows is deleted, which also sets the QPointer to null.
    if (NewImportForm) {
        if (NewImportForm->RecordCount() > 0) {
            NewImportForm->ShowAreas();
            NewImportForm->show();
        } else {
            delete NewImportForm;
        }
    }
    // A synchronisation ends without a message box, so a silent run does not wait for an answer;
    // the counters and LastOutcome still hold its result. The same applies when the program is
    // shutting down.
    if (IsSynchronization(ImportType) || !IsProgramWorking())
        return;
    QString text = ImportReportText(State);
    if (!LastOutcome.NotStored.isEmpty())
        text += QStringLiteral("\r\n") + ImportNotStoredText(LastOutcome);
    // The reason goes in front, so that the counts after it are not taken for records now in the
    // log.
    if (LastOutcome.RolledBack)
        text = QStringLiteral("The import was rolled back, the log is as before: ") + LastOutcome.Reason +
               QStringLiteral("\r\n") + text;
    MSG(text, QStringLiteral("Import result:"), LastOutcome.RolledBack ? MB_ICONERROR : MB_ICONINFORMATION);
}

void ShowImportForm(TLogDataModule& module, TZrIniFile* mainIni, TImportType importType)
{
    {
        // The inner block destroys the form, and so saves its position, before the grid is
        // refreshed.
        TImportForm form(module, mainIni, importType);
        form.exec();
    }
    // Closed by a shut-down (a signal): the program has stopped beneath the
    // window, and nothing is left to refresh.
    if (!IsProgramWorking())
        return;
    // Runs however the window was closed, even when nothing was imported.
    module.RefreshGridForm(true);
    RebuildCountryStatistic();
}

void ImportFromFile(TLogDataModule& module, TZrIniFile* mainIni, const QString& fileName, TImportType importType,
                    bool showWindow, bool rebuildStatistic)
{
    {
        TImportForm form(module, mainIni, importType);
        form.FilenameEdit->setText(fileName);
        // With the window shown the user still has to press Import; only the file is fixed.
        // Without it the click handler is called directly on a form that was never shown, which
        // sends Refresh down its hidden branch.
        if (showWindow) {
            form.FilenameEdit->setEnabled(false);
            form.SelectFileButton->setEnabled(false);
            form.exec();
        } else {
            // Must precede the import: Refresh reports progress and looks for Break only while
            // WaitForm() gives a window.
            ShowWaitForm(QStringLiteral("Synchronization..."), false);
            form.ImportButtonClick();
            CloseWaitForm();
        }
    }
    module.RefreshGridForm(true);
    if (rebuildStatistic)
        RebuildCountryStatistic();
}
