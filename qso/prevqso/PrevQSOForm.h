#pragma once
// The previous-QSOs window: one frame per log to search, each with its own
// grid, sort, call-matching rule and date period. A frame's search runs on
// its own thread with its own connection and finds the QSOs' keys only; the
// frame's list then shows those rows from the log connection. A newer call
// ends the running search, so only the last one fills the list. The same
// window, under the name "QSOForBandModeForm", is the band/mode QSO list of
// the award and statistics windows (ready SQL per log).
#include "qso/grid/LogGridSql.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/DatePeriod.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QTableView;
class QTimer;
class TGridColumnModel;
class TLogDataModule;
class TLogGridDelegate;
struct TCellGreyOut;
class TLogTableModel;
class TPrevQSOForm;
class TZrConnection;
class TZrDataSet;

// What the window needs of the windows above it; each may stay empty.
struct TPrevQSOHooks {
    // The logs to search (the spot machinery's list). Empty:
    // ReadSelectedLogsList("PrevQSOLogs").
    std::function<QStringList()> LogsForSearch;
    // The log selection dialog of the award windows on list `listName` with
    // `logs` ticked; true on OK, `logs` then the new choice (stored by the
    // dialog). Empty: "Select logs" is disabled.
    std::function<bool(const QString& listName, QStringList& logs)> SelectLogs;
    // Re-reads the logs to search after "Select logs" (the spot machinery's
    // list). Empty: nothing.
    std::function<void()> ReloadLogsForSearch;
};
TPrevQSOHooks& PrevQSOHooks();

// The matching rule of a search: rule 0 for a spot's call in an entry
// window with "Full compliance if Call from Spots", else the menu's.
uint8_t PrevQSOSearchRule(uint8_t menuRule, bool entryWindowOwnsCall, bool callFromSpot, bool exactIfFromSpot);

// The call pages of the web items: 0 the QRZ XML callbook, 1 the Russian
// QRZ callbook, 2 HamQTH; the call URL-encoded.
QString PrevQSOWebAddress(int site, const QString& call);

// The command of log `index` of a band/mode list: with a usable period its
// parameters renamed with the index, then the first "%LOGNAME%" replaced.
// A period whose start lies after its end keeps the names (WrongPeriod).
struct TBandModeCommand {
    QString Sql;
    QVariantMap Params;
    bool WrongPeriod = false;
};
TBandModeCommand BandModeCommandText(const QString& commandText, int index, const QString& logName, const TDatePeriod& period);

// The search of a frame: the KeyField of every QSO the query finds, through
// the query's call condition on its own connection. `terminated` is asked
// while the database works; true stops the search (EZrException "terminated").
std::vector<int64_t> SearchPrevQSOKeys(TZrConnection& connection, const TLogQueryText& query, const std::function<bool()>& terminated);

class TPrevQSOFrame;

// One search: the query is made on the main thread when it starts; the rows'
// keys go back to the frame through its event loop.
class TLogDataThread : public TZrThread {
public:
    TLogDataThread(TPrevQSOFrame* frame, TLogDataModule& module, bool gotoNext, bool useFilter, uint8_t callMaskType, const QString& call, const QString& logName);
    const QString& Call() const { return FCall; }
    bool GotoNext() const { return FGotoNext; }

protected:
    void Execute() override;

private:
    QPointer<TPrevQSOFrame> FFrame;
    bool FGotoNext;
    QString FCall, FFileName;
    TLogQueryText FQuery;
};

class TPrevQSOFrame : public QWidget {
    Q_OBJECT
public:
    TPrevQSOFrame(TPrevQSOForm& owner, TLogDataModule& module, const QString& logName, int index);
    ~TPrevQSOFrame() override;

    const QString& ActiveLog() const { return FActiveLog; }
    TPrevQSOForm& OwnerForm() const { return FOwner; }
    TZrDataSet& PrevQSODataSet() const { return *FDataSet; }
    QTableView* PrevQSOGrid() const { return FGrid; }
    QLabel* PrevQSONamePanel() const { return FNamePanel; }
    QScrollBar* PrevQSOGridScrollBar() const { return FScrollBar; }
    QTimer* SearchTimer() const { return FSearchTimer; }
    QAction* Action(const QString& objectName) const;
    TDatePeriod DatePeriod;
    bool PrevQSOTableSortASC = true;
    QString PrevQSOSortFieldName = QStringLiteral("DateQSO");
    QString PrevQSOSearchCall;
    uint8_t CallMaskType = 3;
    // The number of searches that ran to the end and filled the list.
    int CompletedSearches() const { return FCompleted; }
    // A search started whose result has not been handed over yet.
    bool Searching() const { return FThread != nullptr && !FHandedOver; }

    void StartPrevQSOSearch();
    // "Select dupe QSO": with the item ticked and a current call of 3
    // characters or more, the rows that call's QSO on the current band and
    // mode would duplicate are greyed; otherwise nothing is.
    void UpdateGreyOut();
    const TCellGreyOut& GreyOut() const;
    void SaveFrame();
    void RestoreView();
    void SetCaption();
    // Hot keys 100-199 on this frame: 111 toggles SelectField of the current
    // row's QSO in the frame's log and moves one row down. True when the id
    // was served.
    bool HotKeys(int idKey);
    // Opens the list on a ready command (band/mode list).
    void OpenCommand(const TBandModeCommand& command);
    void ClearList();
    // The menu's matching rule (0..4).
    uint8_t MenuRule() const;
    void TitleClick(int modelColumn);
    void CellClicked(int row, int column, Qt::KeyboardModifiers modifiers, bool doubleClick);
    void OpenWebItem(int site);
    void SearchTimerTimer();

    // The hand-over of a finished search (main thread).
    void SearchDone(TLogDataThread* thread, const std::vector<int64_t>& keys, const QString& error);
    void SearchStarted(TLogDataThread* thread, const QString& call);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildMenu();
    void OpenRows(const QString& where, const QVariantMap& params);
    void SyncScrollBar();
    QString Section() const;
    TPrevQSOForm& FOwner;
    TLogDataModule& FModule;
    QString FActiveLog;
    std::unique_ptr<TZrDataSet> FDataSet;
    TLogTableModel* FModel = nullptr;
    TGridColumnModel* FColumns = nullptr;
    TLogGridDelegate* FDelegate = nullptr;
    QTableView* FGrid = nullptr;
    QScrollBar* FScrollBar = nullptr;
    QLabel* FNamePanel = nullptr;
    QMenu* FMenu = nullptr;
    QTimer* FSearchTimer = nullptr;
    TLogDataThread* FThread = nullptr;
    int FCompleted = 0;
    bool FHandedOver = true;
    bool FColumnsBuilt = false;
};

class TPrevQSOForm : public QWidget {
    Q_OBJECT
public:
    explicit TPrevQSOForm(TLogDataModule& module, QWidget* parent = nullptr);
    ~TPrevQSOForm() override;

    bool IsBandModeList() const { return objectName() == QLatin1String("QSOForBandModeForm"); }
    QWidget* FormPanel() const { return FPanel; }
    const std::vector<TPrevQSOFrame*>& Frames() const { return FFrames; }
    QAction* OntopMenu() const { return FOntop; }

    void CreatePrevQSOFrames(const QStringList& logsForSearch);
    void StartPrevQSOSearch();
    // Opens one list per log on `commandText` (ready SQL with "%LOGNAME%"),
    // its named values bound from `params` (the same for every log).
    void CreateQSOForBandModeFrames(const QStringList& logsForSearch, const QString& commandText, const TDatePeriod& datePeriod,
                                    const QVariantMap& params = {});
    void SaveFrames();
    void RemoveFrames();
    // The frame that holds `sender` (the widget the key was pressed in; null:
    // the focus widget); null when none of this window's does.
    TPrevQSOFrame* FrameOf(const QObject* sender) const;
    // Hot keys 100-199 for that frame; false without one.
    bool HotKeys(int idKey, const QObject* sender = nullptr);
    void SetOnTop(bool onTop);
    // The logs to search (PrevQSOHooks().LogsForSearch, else "PrevQSOLogs").
    static QStringList LogsForSearch();

protected:
    TPrevQSOForm(TLogDataModule& module, QWidget* parent, const QString& name, const QString& caption);
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutFrames();
    TLogDataModule& FModule;
    QWidget* FPanel = nullptr;
    QAction* FOntop = nullptr;
    std::vector<TPrevQSOFrame*> FFrames;
    bool FShownOnce = false;
};

class TQSOForBandModeForm : public TPrevQSOForm {
    Q_OBJECT
public:
    explicit TQSOForBandModeForm(TLogDataModule& module, QWidget* parent = nullptr);
};

// The open windows of the two names; null while none.
TPrevQSOForm* PrevQSOForm();
TPrevQSOForm* QSOForBandModeForm();

// The main window's route for hot keys 100-199 from a previous-QSO frame:
// the band/mode list when it is open and active and `sender` lies in one of
// its frames, else the previous-QSOs window under the same conditions. False
// when neither serves the key.
bool PrevQSOHotKeys(const QObject* sender, int idKey);
