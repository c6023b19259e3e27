#pragma once
// The contest window: a contest opened from its folder (Contests/<name>/
// Contest.ini), the call and exchange entry with the status of every call
// typed, the multiplier grid, storing with points and multipliers, the
// band-change rules and the serial number.
#include "ContestQSOFlow.h"
#include "qso/call/ActiveCall.h"
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class TZrIniFile;
class TContestDataModule;

// What the window reaches above contest/ or of windows that do not exist
// yet. Filled by Kavro3 (app/ContestLink.cpp); every member may stay empty:
// nothing happens, a question answers false, a text is empty.
struct TContestWindowHooks {
    // Switches the log database and table (the main window's new-or-open-
    // database action follows). Empty: the log data module is switched directly.
    std::function<void(const QString& databaseFile, const QString& table)> OpenLogDatabase;
    // The spot side (its pause is ProgramServices().SetShowSpotOnWindows):
    // drop the connections and empty the stores; reconnect; a local spot.
    std::function<void()> CloseSpotConnections;
    std::function<void()> RequestToConnect;
    std::function<void(const QString& call, const QString& mode, uint64_t freqHz)> InsertLocalSpot;
    // Commands to the spot server. Empty: SendCommandToSpotServer.
    std::function<void(const QString& command)> SpotServerCommand;
    std::function<void()> CloseQSOEntryForm;
    std::function<void()> StopAutoCQ;
    // The later CW window, digital window and outside-program link.
    std::function<int()> CWSpeed;  // -1: no CW window
    std::function<void(int speed)> SetCWSpeed;
    std::function<void()> ResetCWSendMode;
    std::function<void(const QString& call)> SetDigitalWindowCall;
    std::function<void(const QString& field, const QString& value)> SetExtProgQSOField;
    // The super check partial window.
    std::function<void(bool run)> SuperCheckTimer;
    std::function<void()> SuperCheckSearch;
    // Grab focus from other programs when the radio is tuned (the main
    // window's flag and its timer's interval in milliseconds).
    std::function<void(bool on, int intervalMs)> SetGrabFocus;
    // Refresh of the score window (when open).
    std::function<void()> RepaintScore;
    // The main window's new-or-open-database action ("New Contest").
    std::function<void()> NewDataBaseMenuClick;
    // The folder whose Contests/ holds the plug-ins. Empty: the program's folder.
    std::function<QString()> ProgramFolder;
    // Clock of the band-change rules (local time). Empty: now.
    std::function<TDateTime()> LocalNow;
};
TContestWindowHooks& ContestWindowHooks();

// A contest is open in the contest window (spots are rated by it).
bool IsContestOpen();
// The contest status of a call, safe on any thread: the dupe rule on the
// open contest's log and the plug-in's rating under the contest monitor.
uint32_t GetCountryStatusContest(const QString& call, const QString& band, const QString& mode, QString& expected,
                                 int& points, QStringList& mults);

// Fills what lower libraries ask of the contest window: the spot side's
// contest rating, StationHooks().ContestOpen and RadioHooks().ContestModes.
// Called once at start-up.
void InstallContestWindowHooks();

class TContestMainForm : public QWidget, public TActiveCallOwner {
public:
    explicit TContestMainForm(QWidget* parent = nullptr);
    ~TContestMainForm() override;

    // The program's contest window; null while there is none.
    static TContestMainForm* Instance();

    // The configuration name (the folder under Contests/); empty becomes
    // "Greyvane". A name that would leave Contests/ is refused.
    QString ContestCfgName() const { return FContestCfgName; }
    bool SetContestCfgName(const QString& name);
    TZrIniFile* ContestSetupFile() const { return FContestSetupFile.get(); }
    QString ContestFolder() const;

    bool OpenContest(bool openLast);
    // OpenContest for the window's handlers: an error is reported, never thrown.
    bool OpenContestReported(bool openLast);
    // Saves and closes the open contest; always unloads the plug-in. The
    // files that could not be written are reported and returned.
    QStringList CloseContest();

    int QSONumber() const { return FQSONumber; }
    void SetQSONumber(int number);
    QString SetNumberFormat(const QString& text) const;
    QString GetContestSendNr(const QString& band, const QString& mode) const;
    QString GetSendNrStr() const;
    // The call being worked (the call field, else the call label unless it
    // says "DUPE"), for the worked/confirmed statistics frames.
    QString GetActiveCall() const;

    void BandChangeProc();
    void ModeChangeProc();
    void GlobalCatProc() {}
    void CallContestEditChange();
    void RcvN1ContestEditChange();
    void ShowCallStatus(uint32_t status);
    void ClearContestEntry();
    void AppendQSOInLog();
    // Ctrl+Y: the newest QSO of the open log, after one question naming it.
    bool DeleteNewestQSO();
    void RecalculateContest();
    // Main menu "Contest".
    void NewContestMenuClick();
    void OpenContestMenuClick();
    void ContestSetupMenuClick();
    void SetQSONumberMenuClick();
    // A received number taken by the digital window: into the first
    // received field, the window activated (the program services' SetFocusToQSOEntryForm),
    // that field focused with its text selected.
    void SetReceivedNr(const QString& text);
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormResize();
    // "Grab focus from other Apps when Radio is Tuned": the tick, the interval
    // asked when ticked, the main window's flag.
    void GrabFocusMenuClick();
    void SetGrabFocus(bool on, int intervalMs);
    // Every entry edit shows shadowed while it has no focus when "Shadow not
    // active fields" is ticked.
    void ApplyShadowFields();
    // The menu ticks the form hook keeps in the view file.
    static QStringList FormProperties();

    // TActiveCallOwner
    TActiveCallOwnerKind OwnerKind() const override { return TActiveCallOwnerKind::ContestEntry; }
    QWidget* OwnerWindow() override { return this; }
    QString OwnerCall() const override;
    void SetOwnerCall(const QString& call) override;

    // Controls, by their component names.
    QWidget* MultsPanel = nullptr;
    QTableWidget* MultsGrid = nullptr;
    QStatusBar* BottomPanel = nullptr;
    QLabel* StatusPanels[4] = {};
    QWidget* QSOPanelContest = nullptr;
    QLabel* InfoLabel = nullptr;
    QComboBox* BandBoxContest = nullptr;
    QComboBox* ModeBoxContest = nullptr;
    QLineEdit* NoteEditContest = nullptr;
    QGroupBox* ContestDatatGroupBox = nullptr;
    QLineEdit* CallContestEdit = nullptr;
    QLineEdit* RSTSContestEdit = nullptr;
    QLineEdit* SendContestNEdit = nullptr;
    QLineEdit* RSTRContestEdit = nullptr;
    QLineEdit* RcvN1ContestEdit = nullptr;
    QLineEdit* RcvN2ContestEdit = nullptr;
    QLabel* CallLabel = nullptr;
    QLabel* RSTSLabel = nullptr;
    QLabel* SendNLabel = nullptr;
    QLabel* RSTRLabel = nullptr;
    QLabel* RcvN1Label = nullptr;
    QLabel* RcvN2Label = nullptr;
    QLabel* CallContestLabel = nullptr;
    QSpinBox* ContestSpeedEdit = nullptr;
    QPushButton* CQModeContestButton = nullptr;
    QWidget* ButtonPanelContest = nullptr;
    QPushButton* ContestButtons[12] = {};
    QMenu* PopupMenu = nullptr;
    QMenu* ContestMenu = nullptr;
    QAction* AutoInsertCallToSpotMenu = nullptr;
    QAction* RSTRVisibleMenu = nullptr;
    QAction* RSTSVisibleMenu = nullptr;
    QAction* ESModeMenu = nullptr;
    QAction* GrabFocusMenu = nullptr;
    QAction* ShadowFieldsMenu = nullptr;
    QAction* AutoClearCallFieldMenu = nullptr;
    QAction* ShowButtonHintMenu = nullptr;

    bool CQMode = false;
    QStringList FCurrentQSOMults;
    int FCurrentQSOPoints = 0;
    int FDupeAfter = 0;
    TBandChangeRule BandChange;
    std::unique_ptr<TContestDataModule> ContestData;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    void InitMultGrid();
    void RefreshMultGrid();
    void SetHandlersAttached(bool attached);
    void FillReceivedFields(const QString& text);
    void BandBoxChange();
    void ModeBoxChange();
    void ApplyRstVisibility();
    TZrIniFile* MainIni() const;
    TZrIniFile* ViewIni() const;
    void ShadowEdit(QWidget* edit);
    QString DataFolder() const;
    QString LogFolder() const;  // where a bare log file name is
    void SpotServerCommand(const QString& command) const;
    bool FHandlersAttached = false;
    bool FShown = false;
    QString FContestCfgName;
    std::unique_ptr<TZrIniFile> FContestSetupFile;
    int FQSONumber = 1;
    bool FCallFromSpot = false;
};
