#pragma once
// The worked multipliers window ("Worked Mults"): one panel per multiplier
// of the open contest listing the values already worked on the panel's
// band and mode, rebuilt by a worker thread after each stored QSO.
#include "Utils/core/Utils_Thread.h"
#include <QPoint>
#include <QPointer>
#include <QRecursiveMutex>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class TContestMultForm;

// The values of multiplier `multIndex` worked on the band and mode by the
// multiplier's counting kind; empty when the band or the mode is not one
// of the contest's. Takes ContestMonitor(); any thread.
QStringList WorkedMultsList(int multIndex, const QString& bandName, const QString& modeName);

// Where MultPanelPaint writes each value: left to right from (2, 2), 10
// pixels apart, a new line when a value would reach the right edge, none
// once a line would not fit. Values not placed are not shown.
std::vector<QPoint> MultPanelPlaces(const std::vector<int>& widths, int lineHeight, int panelWidth, int panelHeight);

class TContestMultFrame : public QWidget {
public:
    TContestMultFrame(TContestMultForm* owner, QWidget* parent);
    TContestMultForm* OwnerForm = nullptr;
    QWidget* TopPanel = nullptr;
    QLabel* MultNameLabel = nullptr;
    QComboBox* BandComboBox = nullptr;
    QComboBox* ModeComboBox = nullptr;
    QWidget* MultPanel = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* OntopMenu = nullptr;
    int Tag = 0;  // the multiplier's index

    // Under the owner's lock (any thread): rebuilds MultsStr from the band
    // and mode chosen when the choice was last taken (TakeChoice).
    void GetMultsList();
    // Main thread: the band and mode the lists are read for.
    void TakeChoice();
    void BandComboBoxChange();
    QStringList MultsStrCopy() const;

private:
    friend class TContestMultPanel;
    QStringList MultsStr;
    QString FBand, FMode;
};

// What the window and its list threads share; outlives the window while a
// thread still holds it.
struct TContestMultShared {
    QRecursiveMutex Lock;
    std::vector<TContestMultFrame*> Frames;
};

class TContestMultForm : public QWidget {
public:
    explicit TContestMultForm(QWidget* parent = nullptr);
    ~TContestMultForm() override;
    static TContestMultForm* Instance();

    QWidget* FormPanel = nullptr;
    QMenu* MainPopupMenu = nullptr;
    QAction* OntopMenu = nullptr;
    const std::vector<TContestMultFrame*>& ContestMultFrames() const { return FShared->Frames; }
    QRecursiveMutex& Lock() { return FShared->Lock; }

    void CreateFrames();
    void ClearFrames();
    void BandModeChangeProc();
    // Starts one list thread and returns at once.
    void GetMultsList();
    void SetOnTopForFrames();
    void OntopMenuClick();
    void FormResize();
    // The list threads still running (tests wait for them).
    int RunningListThreads() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::shared_ptr<TContestMultShared> FShared;
    bool FRestored = false;  // the place was taken from the view file
};

class TGetMultsListThread : public TZrThread {
public:
    TGetMultsListThread(std::shared_ptr<TContestMultShared> shared, TContestMultForm* form);

protected:
    void Execute() override;

private:
    std::shared_ptr<TContestMultShared> FShared;
    QPointer<TContestMultForm> FForm;
};

// The contest window's "worked multipliers" hook: 0 rebuild the panels and
// lists, 1 rebuild the lists, 2 follow the radio's band and mode; nothing
// while the window is not open.
void WorkedMultsCommand(int what);
