#pragma once
// The log grid window: the open log of the log data module in a QTableView
// over the windowed model (pages only, never the whole log), its own scroll
// bar over record numbers, the information panel, the status bar with the
// "QSO № n / Total QSO: m" panel and the selection counts, selection of
// QSOs (toggle, Shift range, all and none), title sort, in-place editing,
// file attachments and the bulk field update of the selected QSOs.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QKeyEvent;
class QFont;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QTableView;
class QColor;
class QDateTime;
class TActiveCallOwner;
class TGridSearchPanel;
class TGridColumnModel;
class TLogDataModule;
class TLogGridDelegate;
class TLogTableModel;

// What the grid needs of the windows above it; each may stay empty: the
// command is not there and its menu item is disabled.
struct TGridFormHooks {
    // Copy to another log: the base-and-log dialog (file and table; false
    // when cancelled) and the export options window (the SQL of the QSOs to
    // copy and its values; false when cancelled).
    // Empty: "Copy QSOs to another log" stays disabled.
    std::function<bool(QString& file, QString& table)> SelectBaseAndLog;
    std::function<bool(QString& sql, QVariantMap& params)> ShowExportWindow;
    // The delete dialog (Ctrl+Shift+Del). Empty: the grid's own
    // TDeleteQSOForm, modal (tests replace it).
    std::function<void()> ShowDeleteQSOForm;
    // A main-window menu item of that name runs as if clicked
    // ("ChangeCountryCurrentQSOMenu", "ChangeCountrySelectedQSOMenu",
    // "FindQRZCOMMenu", ...); false when the item is not there (the grid's
    // item is then disabled).
    std::function<bool(const QString& item)> RunMainMenuItem;
    // Opens a window of the main window by name ("EditQSLInfo"), translated,
    // with its own caption bar.
    std::function<void(const QString& name)> ShowWindow;
    // The QSL label program: the label form file, whether the program is
    // there (false after its message), and its start on the form and an
    // ADIF file (false, after its message, when it did not start).
    std::function<QString()> QSLLabelFormFile;
    std::function<bool()> CheckLabelProgram;
    std::function<bool(const QString& formFile, const QString& adiFile)> StartLabelProgram;
    // The main window's last used folder of the file dialogs.
    std::function<QString()> LastOpenPath;
    // "Show selected QSOs on maps" ticked (the selected QSOs onto the maps)
    // or unticked (taken off them).
    std::function<void(bool show)> ShowSelectedQSOsOnMaps;
    // Shows the manual QSO editor on the log data set's current (possibly
    // unposted) row and focuses its call edit, creating the editor when it
    // does not exist. Empty: no editor is shown; the row stays as it is.
    std::function<void()> ShowManualEditor;
};
TGridFormHooks& GridFormHooks();

class TGridForm : public QWidget {
    Q_OBJECT
public:
    explicit TGridForm(TLogDataModule& module, QWidget* parent = nullptr);
    ~TGridForm() override;

    void AfterLogOpen();
    // The view read again, on the current QSO. Never throws: when the view
    // cannot be read again (its filter fails on the log as it is now) the
    // log opens anew, which drops a failing filter with "Set filter error!";
    // any other failure is shown. A refresh that stopped at its filter's
    // bound keeps the QSOs it showed, and the messages window says so.
    void UpdateLogDataSet();
    int64_t CountSelectedQSO();
    void ShowCountSelectedQSO();
    void TotalQSOWrite();
    void SetInfoPanel();
    void ClearInfoPanel();
    // Group 1 the captions, 2 the values but the country name, 3 the country
    // name; with repaint the panel takes the captions' height + 8.
    void SetInfoPanelFont(int group, const QFont& font, bool repaint);
    // Each caption and value as wide as its text: the first caption at x 8,
    // a value 3 px after its caption, the next caption 10 px after it; what
    // does not fit is cut at the panel's right edge.
    void SetInfoPanelLabelPos();
    std::vector<QLabel*> InfoPanelLabels(int group) const;
    // UTC now minus the country's offset (hours), as "HH:mm:ss".
    static QString LocalTimeText(double utcOffsetHours);
    // One field over the selected QSOs (one statement; see LogGridSql.h),
    // then the statistics rules. Failures are shown; false then.
    bool UpdateSelectedField(const QString& fieldName, const QString& fieldValue, bool addValue, bool quoteStr);
    void HotKeys(int idKey);

    // --- QSL, print queue and sends ---
    // The current QSO: the fields set through an edit and post of the log
    // data set (its handlers write the QSL dates and keep the statistics).
    bool SetCurrentQSOFields(const std::vector<std::pair<QString, QVariant>>& values);
    // QSLR and QSLS of every QSO with the current QSO's call.
    void QSLForAllWithCurrentStation();
    // The "Selected QSO..." items: `kind` 0 sent, 1 received, 2 received and
    // queued (with `via` "Buro" or "Direct"); the print states through
    // SetSelectedPrintQueue.
    void SetSelectedQSL(int kind, const QString& via);
    void SetSelectedPrintQueue(const QString& state);
    // The queue to an ADIF file; true when written (the written QSOs are
    // then printed, "P"). `keys` gets them.
    bool ExportPrintQueue(const QString& fileName, std::vector<int64_t>* keys = nullptr);
    void ExportPrintQueueToADIFCommand();
    void SendPrintQueueToTolvane();
    void SetPrintedQSLAsSent();
    // Real-time send of the current QSO (8 eQSL, 16 Club Log, 64 HRDlog,
    // 128 the QRZ logbook).
    void SendCurrentQSOToService(uint64_t service);
    // --- Search panel, look and bookmarks ---
    TGridSearchPanel* SearchPanel() const { return FSearchPanel; }
    bool SearchPanelVisible() const;
    // The find-QSO command's part here: the panel shown above the status
    // bar, its call text selected and focused.
    void ShowSearchPanel();
    // The search for one call, exactly, and with valid times in that UTC
    // window: the panel shown, filled and searched at once (other windows
    // start a search this way).
    void SearchFor(const QString& call, const QDateTime& fromUtc, const QDateTime& toUtc);
    // The log's date edit format on the search panel's date edits.
    void SetDateTimeFormat();
    // Bookmark n (0..9) on the current QSO: its KeyField with the log
    // database and table (main settings, section "BookMarks").
    void SetBookMark(int n);
    // To bookmark n: false, after "Wrong BookMark!", when it was never set,
    // belongs to another log, or its QSO is not in the view.
    bool GoToBookMark(int n);
    // The colour dialog of the look items (tests replace it); false when cancelled.
    std::function<bool(QColor& color)> PickColor;

    // The save dialog of the queue export (title, filter, folder, default
    // suffix); empty when cancelled. Tests replace it.
    std::function<QString(const QString& title, const QString& filter, const QString& folder, const QString& suffix)> AskSaveFileName;
    void SetSelectionForAll(bool select);
    // "Are you sure?" (OK/Cancel), then the log data set deletes its current
    // QSO (its handlers follow). True when deleted.
    bool DeleteCurrentQSO();
    // The delete dialog of the selected QSOs (or the current one).
    void ShowDeleteDialog();
    void ToggleSelection();
    // Marks every QSO between the range start and end, both included.
    void SelectRange(int64_t fromRecNo, int64_t toRecNo);
    void TitleClick(int modelColumn);
    void ApplyEditPermissions();
    // The pick lists of BandADIF(_Rx) (ADIF bands), Freq(_Rx) (the bands'
    // frequencies in MHz) and Mode (the mode table).
    void CreateFieldsPickupList();
    bool LoadFileForQSO(const QString& filePath);
    bool SaveFileFromQSO(const QString& filePath);
    void DeleteFileFromQSO();
    // Copy to another log through the two hooks.
    void CopyQSOsToAnotherLogCommand();
    void SaveState();
    // Freq and Freq_Rx take the digits and the locale's decimal separator.
    void SetDecimalSeparatorForFloatFields();
    // The view items' ticks to the grid (numbers, indicator, lines,
    // selection, country names).
    void ApplyViewOptions();
    bool ShowsCountryNames() const { return FShowCountryNames; }
    // Menu captions of items with a hot key: caption, a blank, the key text.
    void SetHotKeyCaptions();
    struct TViewItem {
        const char* Name;
        const char* Caption;
        bool Checked;  // the default
    };
    static const std::vector<TViewItem>& ViewItems();

    QTableView* GridLog() const { return FGrid; }
    QScrollBar* GridLogVScrollBar() const { return FScrollBar; }
    TLogTableModel* Model() const { return FModel; }
    TGridColumnModel* Columns() const { return FColumns; }
    TLogGridDelegate* Delegate() const { return FDelegate; }
    QString StatusText(int panel) const;
    QMenu* PopupMenu() const { return FMenu; }
    QAction* Action(const QString& objectName) const;
    // The Shift range works only while the window is active; tests say so.
    std::function<bool()> IsActive;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenu();
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable, const std::function<void()>& click);
    void BuildQSLMenus();
    void BuildLookMenu(QMenu* setup);
    void BuildBookMarkMenu();
    void ReportError(const std::exception& e);
    void CurrentRowChanged(int row);
    void ScrollAction(int action);
    void CellPressed(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    void RebuildStatistic(const QString& name);
    bool GridKey(QKeyEvent* event);
    bool SearchPanelKey(QKeyEvent* event);
    void ReOpenKeepingPosition();
    // After `failure` to read the view or the QSOs under its filter: the log
    // opens anew (a filter that fails goes with "Set filter error!");
    // `failure` is shown when the log opened with its filter all the same.
    void ReOpenAfterFailure(const std::exception& failure);
    void MouseMoveHint(const QPoint& pos);
    bool ForwardKeyToMain(QKeyEvent* event);
    QStringList StateProperties() const;
    bool ViewChecked(const char* name) const;
    bool CurrentQSOHasFile() const;

    TLogDataModule& FModule;
    TLogTableModel* FModel = nullptr;
    TGridColumnModel* FColumns = nullptr;
    TLogGridDelegate* FDelegate = nullptr;
    QTableView* FGrid = nullptr;
    QScrollBar* FScrollBar = nullptr;
    QWidget* FInfoPanel = nullptr;
    QLabel* FInfo[8] = {};
    QLabel* FCaptions[8] = {};
    QLabel* FPanel[2] = {};
    QMenu* FMenu = nullptr;
    // Its two edit permissions, asked for every cell's flags.
    QAction* FEditInTable = nullptr;
    QAction* FEditQSLStatus = nullptr;
    TGridSearchPanel* FSearchPanel = nullptr;
    bool FSyncing = false;
    bool FShowCountryNames = false;
    int FFieldsOf = -1;  // field count the columns were built for
    std::unique_ptr<TActiveCallOwner> FCallOwner;
};

// The open log grid window; null while none.
TGridForm* GridForm();
