#pragma once
#include "Utils/core/Utils_Path.h"
// The main window: the whole start-up (FormCreate), views (load, save,
// change), the windows opened on demand and the shut-down in its fixed
// order. Steps owned elsewhere go through MainFormHooks().
#include <QAction>
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QToolBar>
#include <functional>
#include <memory>

class TCaptionPanelZr;
class TDataBaseModule;
class TKeepAwake;
class TLogDataModule;
class TTimersKavro;
class TZrIniFile;

// A menu item whose tick a view keeps ("Checked").
class TViewAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TViewAction(const QString& name, QObject* parent);
};

// The main tool bar; a view keeps its height ("Height").
class TMainToolBar : public QToolBar {
    Q_OBJECT
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TMainToolBar(QWidget* parent);
    int Height() const { return height(); }
    void SetHeight(int value);
};

// What the command line gives the start-up: option D (data folder), Base
// (log database), Debug, and the log table (the second entry of the
// argument list, when it is not an option).
struct TStartOptions {
    QString DataFolder;  // absolute, ends in "/"; from D, else the default
    bool DataFolderGiven = false;
    QString Base;
    QString Debug;
    QString Table;
    QString ProgramFolder;  // ends in "/"; empty: the folder of the program file
    static TStartOptions FromArguments(const QStringList& arguments);
};

// Makes the data folder tree; false as soon as one folder cannot be made.
// Moves the loose *.ini of a folder without INI/kavro.ini into INI/ and
// the loose *.frm into Forms/; copies the program folder's default files
// into a new data folder.
bool CreateDataFolders(const QString& dataFolder, const QString& programFolder);
// Process priority from MainSetup/SetPriorityClass (0 realtime .. 5 idle):
// a nice value; realtime is never used (0 asks for the highest nice value
// allowed). False when the value is outside 0..5 or the system refused.
bool SetProcessPriorityClass(int priorityClass);
// The creation flags of CreateAndShowForm.
enum TFormCreateParam : unsigned { fcpModal = 1, fcpTranslate = 2, fcpCaptionPanel = 4, fcpOnlyCreate = 8, fcpNoFocus = 16 };
using TFormCreateParams = unsigned;
// Close actions of CreateAndShowForm.
constexpr int caNone = 0, caHide = 1, caFree = 2;
// Makes the window of a class name ("TGridForm"); the registry of the
// windows CreateAndShowForm opens.
using TFormFactory = std::function<QWidget*(QWidget* owner)>;
// An empty factory takes the class away.
void RegisterFormClass(const QString& className, TFormFactory factory);
bool IsFormClassRegistered(const QString& className);
// The save a window of that class runs when a view is saved: its settings
// into the view file, the window staying open. None: nothing is written.
using TFormViewSave = std::function<void(QWidget* form)>;
void RegisterFormViewSave(const QString& className, TFormViewSave save);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(const TStartOptions& options, QWidget* parent = nullptr);
    ~TMainForm() override;  // FormDestroy

    // --- Start-up ---
    void FormCreate();
    void TerminateWithError(const QString& text);
    bool Terminated() const { return FTerminated; }
    void SelectOrCreateDataBase(QString& dataBaseName);
    void OpenDebugFile(const QString& fileName);
    void CloseDebugFile();
    void WriteToDebugFile(const QString& text);
    void ReadNumberAndDateFormats();
    // The country-file menu's caption: "CTY.DAT (" + the date of the loaded
    // cty.dat as "DD MMM YYYY" + ")".
    void SetCountryFileCaption();
    void ApplyDateEditFormat();

    // --- Views ---
    bool ChangeView(bool reopenView, bool stopExtProg);
    void LoadCurrentView();
    // The windows the first start opens after its setup.
    void OpenFirstView();
    void SaveCurrentView();
    void CloseCurrentView(bool stopExtProg);
    void RestoreRadio(int radio);
    // The key ids of a view (plain keys by code, then the "cVK_F1".."aVK_F12"
    // names of Ctrl and Alt F1..F12), grabbed on X11.
    void RegisterGlobalHotKeys();
    void UnregisterGlobalHotKeys();

    // --- Windows on demand ---
    int CreateAndShowForm(QPointer<QWidget>& form, const QString& name, TFormCreateParams params, int closeAction);
    // Waits a moment (at most a second) until a window just shown
    // is the active one, under a window manager while the program works.
    static void WaitUntilActive(QWidget* w);
    // A menu item's handler that reopens its window at a view load.
    void SetMenuHandler(const QString& itemName, std::function<void()> handler);

    // --- Backup on demand ---
    // The zip backup of the data folder into BackupSetup/DirDatabaseArchive
    // (the menu's "Create Backup" and the settings dialog); the archive's
    // path, empty when none was written (the reason was shown).
    QString CreateBackup();

    // --- The parts ---
    TViewAction* Action(const QString& name) const;
    // The action of that name, made when there is none yet (the menus).
    TViewAction* EnsureAction(const QString& name);
    TMainToolBar* MainToolBar = nullptr;
    TCaptionPanelZr* CaptionPanel = nullptr;
    std::unique_ptr<TZrIniFile> MainIni, ProfileIni, LastFreqIni, CWMacrosIni, DigitalMacrosIni, VoiceMacrosIni,
        DxccIotaIni, ViewIni;
    std::unique_ptr<TDataBaseModule> DataBaseModuleOwned;
    std::unique_ptr<TLogDataModule> LogDataModule;
    std::unique_ptr<TTimersKavro> Timers;
    const QString& DataFolder() const { return FDataFolder; }
    const QString& ProgramFolder() const { return FProgramFolder; }
    bool FirstRun() const { return FFirstRun; }
    int SkinMode() const { return FSkinMode; }
    int ActiveTrx() const { return FActiveTrx; }

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose

private:
    void Trace(const QString& step);
    void MakeActions();
    bool SettleDataFolder();
    void MoveOlderLayouts();
    void CreateSettingsObjects();
    bool LoadCountryFilesStep();
    void OpenLogDataBase();
    void FillSeams();
    void FormDestroy();
    void BackupsAndCompaction();
    QStringList ResolvedViewProperties() const;
    void TakeViewStartValues();
    void RestoreViewStartValues();
    void SaveSettingsFiles();
    void BackupTimerTimer();
    void StartIdleCopy();
    void WaitIdleCopy();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TStartOptions FOptions;
    QString FDataFolder, FProgramFolder;
    bool FFirstRun = false;
    bool FTerminated = false;
    bool FDestroyed = false;
    int FSkinMode = 0;
    int FActiveTrx = 1;
    QFile FDebugFile;
    bool FDebugMode = false;
    QHash<QString, TViewAction*> FActions;
    QHash<QString, std::function<void()>> FMenuHandlers;
    QList<std::pair<QString, QString>> FViewStartValues;
    QHash<QString, QPointer<QWidget>> FFormReferences;  // the last window made of each name
    QStringList FFormOrder;
    std::unique_ptr<QThread> FIdleCopyThread;
    QPointer<QWidget> FMessagesForm;
    std::unique_ptr<TKeepAwake> FKeepAwake;  // the idle "_bkp" copy, while it runs
};

// Where backups go when BackupSetup names no folder: DefaultBackupFolder
// of Utils/core/Utils_Path.h (one place for every reader and Dunmere).
// The target of the interval backup: folder + the database's base name +
// ".kvr2"; empty when that is the database file itself (canonical paths).
QString IntervalBackupTarget(const QString& folder, const QString& databaseFile);

// The main window as TMainForm: MainWindow() of the main block, null before
// its making begins and once it is gone. The links reach it only here.
TMainForm* MainFormWindow();
