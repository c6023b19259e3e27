#pragma once
// The worked/confirmed window: a stack of statistic frames, one per
// statistic chosen for the current log, in alphabetical order, that follow
// the current call and the radio's band and mode.
#include "controls/CaptionPanelZr.h"
#include <QColor>
#include <QStringList>
#include <memory>
#include <vector>

class QMenu;
class TStatisticCheckAction;
class TWkdCfmFrame;
class TWkdCfmQueryBatch;

class TWorkedConfirmedForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    explicit TWorkedConfirmedForm(QWidget* owner = nullptr);
    ~TWorkedConfirmedForm() override;

    QWidget* FormPanel = nullptr;
    QMenu* MainPopupMenu = nullptr;
    QAction* AddStatisticMenu = nullptr;
    TStatisticCheckAction* HideStatisticIfEmptyMenu = nullptr;

    QStringList StatisticsWindow;  // sorted without regard to case
    std::vector<TWkdCfmFrame*> StatisticFrame;
    int FrameHeight = 50;
    QColor FrameTitleColor;
    QColor FrameColor = Qt::black;

    void CreateStatistic();
    void ClearStatistic();
    // "" every frame; "Call" the six call frames; else the frame of the name.
    void StartStatistic(const QString& statisticName);
    void StopStatistic(const QString& statisticName);
    void AddStatistic();
    void HideStatistic(TWkdCfmFrame* frame);
    void HideStatisticIfEmpty(bool value);
    void SetTimerInterval(int ms);
    void BandModeChangeProc();
    // The view is saved: the window's state and every frame, the window open.
    void SaveState();
    // The frames a statistic name starts (tests read it).
    std::vector<TWkdCfmFrame*> FramesOf(const QString& statisticName) const;
    TWkdCfmFrame* Frame(const QString& awardName) const;
    // Reads of the frames' queries started, several frames a read (tests count them).
    int QueryReadsStarted() const;
    // The key of the current log's list in section Statistics.
    static QString StatisticsKey();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void WriteList();
    void LayoutFrames();
    void FitFrames();
    void FitWidthToFrames();
    void FrameVisibility(TWkdCfmFrame* frame, bool visible);
    void ChooseColour(bool title);
    int PanelHeightFor() const;
    bool FShown = false;
    bool FAdjusting = false;
    std::vector<bool> FCollapsed;
    // The frames' queries of one request read together.
    std::unique_ptr<TWkdCfmQueryBatch> FBatch;
};

// The open window, or null.
TWorkedConfirmedForm* WorkedConfirmedForm();
