#pragma once
// One worked/confirmed statistic: a caption line over a band-by-mode grid
// that tells for the current call's value (country, zone, locator, ...)
// whether the chosen logs hold QSOs with it on each band and mode, and
// whether one is confirmed or has a QSL sent. The query runs on a thread
// of its own (TWkdCfmQueryThread); a newer request cancels the one before.
#include "WkdCfmQuery.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/DatePeriod.h"
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TStringGridZr;
class TWkdCfmFrame;
class TZrIniFile;

// The query of one request: the frame's inputs, a cancel flag the frame
// sets when a newer request comes, the result handed to the main thread in
// program state 2 only, where the frame takes it only when it is still the
// newest request.
class TWkdCfmQueryThread;
class TWkdCfmBatchThread;

// The requests of the frames of one window read together: a frame whose
// Batch is set hands its request here instead of starting its own thread.
// The requests wait until no frame of the window still waits for its delay
// (or at the latest one delay), then one thread reads them all at once
// (RunWkdCfmQueries) and hands each frame its result; a thread is cancelled
// once every frame it reads for has a newer request.
class TWkdCfmQueryBatch : public QObject {
public:
    // `framesWaiting`: whether a frame of the window still waits for its delay.
    explicit TWkdCfmQueryBatch(std::function<bool()> framesWaiting, QObject* parent = nullptr);
    ~TWkdCfmQueryBatch() override;  // cancels and waits for every thread

    void Add(TWkdCfmFrame* frame, uint64_t requestId, TWkdCfmQueryInput input);
    // The frame's request waits here or is read by a thread still running.
    bool Running(const TWkdCfmFrame* frame) const;
    void SetWaitInterval(int ms);
    // Starts the thread of the requests waiting (none: nothing).
    void Flush();
    // Number of reads started (tests count them).
    int ReadsStarted() const { return FReadsStarted; }

private:
    struct TRequest {
        QPointer<TWkdCfmFrame> Frame;
        uint64_t Id;
        TWkdCfmQueryInput Input;
    };
    std::function<bool()> FFramesWaiting;
    std::vector<TRequest> FPending;
    std::vector<std::unique_ptr<TWkdCfmBatchThread>> FThreads;
    QTimer* FWait = nullptr;
    int FReadsStarted = 0;
    void DropStale();
};

class TWkdCfmFrame : public QFrame {
    Q_OBJECT
public:
    // `ownerForm`: the window that holds the frame (worked/confirmed window
    // or the DXCC hint).
    TWkdCfmFrame(QWidget* parent, QWidget* ownerForm);
    ~TWkdCfmFrame() override;

    QLabel* StatNameLabel = nullptr;
    TStringGridZr* WorkedConfirmedGrid = nullptr;
    QTimer* PaintStatisticTimer = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction *OntopMenu = nullptr, *SelectBandModeMenu = nullptr, *SelectTimePeriodMenu = nullptr, *BandModeMenu = nullptr,
            *UseDXCCModesMenu = nullptr, *UseADIFBandsMenu = nullptr, *ShowSentQSLMenu = nullptr,
            *SplitCfmTypeMenu = nullptr, *AddStatisticMenu = nullptr, *HideStatisticMenu = nullptr,
            *SelectLogsMenu = nullptr, *HideStatisticIfEmptyMenu = nullptr;
    QMenu *SetcolorMenu = nullptr, *SetCfmSendMethodMenu = nullptr;
    // The 16 received items (bit i of ConfirmationKinds()) and the 6 sent items.
    std::vector<QAction*> ReceivedMenus, SentMenus;

    QStringList BandList;  // ADIF names, band-plan order
    QStringList ModeList;  // log modes or "CW", "PHONE", "DIGITAL" (and the log's modes in no group)
    QStringList BandStr, ModeStr;  // the bands and the log modes queried
    TModeType ModeType = TModeType::mtLog;
    QString AwardName;
    const TWkdCfmStatisticDef* Statistic = nullptr;
    TWkdCfmCondition WhereStr_Current;  // the condition now shown; Valid false while nothing is
    QStringList CurrentValues;
    TDatePeriod DatePeriod;
    QString LastDXCCStat;
    QPointer<QWidget> OwnerForm;
    bool IsEptyStat = true;
    QStringList SelectedLogs;
    // The window's batch the frame's queries go to; null: a thread of its own.
    TWkdCfmQueryBatch* Batch = nullptr;

    // Called by the owner: the worked/confirmed window's handlers.
    std::function<void(TWkdCfmFrame*)> OnAddStatistic, OnHideStatistic;
    std::function<void(TWkdCfmFrame*, bool checked)> OnHideStatisticIfEmpty;
    std::function<void(TWkdCfmFrame*)> OnOntop;
    std::function<void(TWkdCfmFrame*, bool visible)> OnSetVisibleForGrid;
    std::function<void(TWkdCfmFrame*)> OnTitleColor, OnFrameColor;
    // After a result was shown (the hint widens itself).
    std::function<void(TWkdCfmFrame*)> OnResultShown;
    // The colours of the owner: header background and current cell frame.
    std::function<QColor()> TitleColor, FrameColor;

    void InitAwardData(const QString& awardName);
    // Logs, period, menu checks from the frame's section; then the layout.
    void RestoreView();
    void SaveFrame();
    // Starts (restarts) the delay before a recomputation.
    void PaintStatistic();
    // Recomputes for a value given directly; nothing when it is the one
    // shown last. A query still running is cancelled, never waited for.
    void PaintDXCCStatistic(const QString& value);
    void ClearGrid();
    void SetVisibleForGrid(bool visible);
    void SetStatCaption(const QString& statName, const QString& statValue, const TDatePeriod& period);
    // Column 0 as wide as its widest label; the other columns share the
    // grid's width, or, where that would cut their texts, keep the widest
    // text's width and the grid scrolls.
    void SetGridWidth();
    // The width the grid needs to show every text whole: column 0 and each
    // other column as wide as the widest text of them (bold, as drawn).
    int NeededGridWidth() const;
    // Layout of bands and modes by the menu checks (after RestoreView, the
    // band and mode choice and the three layout items).
    void BuildLayout();
    void SetTimerInterval(int ms);

    // The values of the statistic from where the current call is worked;
    // empty when a value the statistic needs is empty.
    QStringList ReadCurrentValues() const;
    // Grid position of band b and mode m.
    QPoint CellOf(int band, int mode) const;
    // The QSO list query of a pressed cell (SelectAllLogFields + condition);
    // false when nothing is to be listed.
    bool QSOListQuery(int col, int row, QString& sql, QVariantMap& params) const;
    // Band label of an ADIF band by the UseADIFBands check.
    QString BandLabel(const QString& adifBand) const;
    uint32_t SentChecked() const;
    uint32_t ReceivedChecked() const;

    // Number of queries started (tests and the benchmark count them).
    int QueriesStarted() const { return FQueriesStarted; }
    // The id of the newest request; a result of an older one is not shown.
    uint64_t RequestId() const { return FRequestId; }
    bool QueryRunning() const;
    // The result of the newest request (main thread).
    void ApplyResult(uint64_t requestId, const TWkdCfmQueryResult& result);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTick();
    void StartQuery(const QStringList& values);
    void DrawCell(int col, int row, const QRect& rect, QPainter& canvas);
    void SelectBandMode();
    void SelectTimePeriod();
    void SelectLogs();
    void GridMousePress(const QPoint& pos);
    QString Section() const { return objectName(); }
    QString BandModeSection() const;
    QList<QAction*> ToggleItems() const;

    std::unique_ptr<TWkdCfmQueryThread> FThread;
    std::vector<std::unique_ptr<TWkdCfmQueryThread>> FRetired;  // cancelled, not yet finished
    uint64_t FRequestId = 0;
    int FQueriesStarted = 0;
    bool FBandsInRows = false;
    bool FLayoutBuilt = false;
    // The log modes each entry of ModeList counts, made with the layout.
    std::vector<QStringList> FColumnModes;
    const QStringList& ModesOfColumn(int m) const;
    int WidestDataText() const;
};
