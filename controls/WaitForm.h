#pragma once
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>

struct THTTPProgressHooks;
class QLabel;
class QProgressBar;
class QPushButton;
class TPanelZr;

// The wait window shown around long operations on the main thread: a text,
// optionally a progress line with a bar, optionally a Break button that
// sets WaitFormBreak. While it is up the other windows of the program are
// disabled; no modal loop runs, the busy code pumps messages through the
// show calls.

// Set once the operator pressed Break in the wait window; cleared when a
// wait window is created and when it is freed. Long operations poll it
// through the show calls on the main thread; worker threads (the web
// transfers' break hook) read it directly.
extern std::atomic<bool> WaitFormBreak;

// --- Layout and throttling, without a window ---------------------------------
// Progress is shown at most once per this many milliseconds.
constexpr int64_t WaitProgressInterval = 500;
// A progress call is due when more than the interval has passed since the
// last update of the window.
bool WaitProgressDue(int64_t nowMs, int64_t lastUpdateMs);
// The integer part of current / total x 100 (0 for a total of 0 or less).
int WaitProgressPercent(int64_t total, int64_t current);
// "125 of 250 records" with a positive total; else the count with its
// thousands grouped by `groupSeparator` and the unit: "1,234,567 records".
QString WaitProgressLabelText(int64_t total, int64_t current, const QString& unitText, const QString& groupSeparator);
// 333 pixels, or the text width + 10 for a text of 324 pixels or wider.
int WaitFormWidthForText(int textWidth);
// 5 pixels below the start-up window, centred on it.
QPoint WaitFormPosBelow(const QRect& startupWindow, int waitWidth);

// The milliseconds clock of the throttling (a monotonic clock; tests give
// their own). Empty: back to the default.
// Seam.
void SetWaitFormTickSource(std::function<int64_t()> source);

// --- Modal-like state ------------------------------------------------------------
// What a busy window takes from the others while it is up: the active
// window, the focus, the cursor, and the enabled state of every other
// visible top-level window.
class TModalLikeState {
public:
    void Enter(QWidget* self);
    void Leave(QWidget* self);

private:
    QPointer<QWidget> FActiveBefore;
    QPointer<QWidget> FFocusBefore;
    QList<QPointer<QWidget>> FDisabled;
    bool FCursorSet = false;
};
// Hides a busy window, gives the others back what it took and frees it.
void FreeBusyWindow(QWidget* form, TModalLikeState& state);

// --- Boxes above the busy windows -------------------------------------------------
// A busy window (start-up, wait) stays on top of the others; a box or dialog
// shown modally while it is up would sit under it. Once installed, every
// modal window of the program is kept above all others while it is shown,
// and the marked busy windows hide until the last box has gone (then they
// come back without taking the focus). Installing again does nothing.
void InstallBoxesAboveBusyWindows();
// Marks `busy` as a window that steps aside for boxes (and installs the above).
void MarkStepsAsideForBoxes(QWidget* busy);
// True while a modal box or dialog of the program is shown.
bool BoxIsShown();
// True for a window marked by MarkStepsAsideForBoxes (it is up only a while).
bool IsBusyWindow(const QWidget* w);

// --- The window --------------------------------------------------------------------
class TWaitForm : public QWidget {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* parent = nullptr);
    ~TWaitForm() override;

    QString Text() const { return FText; }
    // Stores and shows the text; the window widens for a long one.
    void SetText(const QString& text);
    void ShowBreak(bool show);
    // With a positive total the bar and "current of total unit"; else the
    // count in large blue type without bar.
    void ShowProgress(int64_t total, int64_t current, const QString& unitText);
    void HideProgress();

    TPanelZr* TextPanel = nullptr;
    QWidget* ProgressPanel = nullptr;
    QLabel* ProgressLabel = nullptr;
    QLabel* PercentLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* BreakPanel = nullptr;
    QPushButton* BreakButton = nullptr;
    bool Locked = false;
    TModalLikeState ModalState;

private:
    void PaintText(QPainter& canvas);

    QString FText;
    QFont FTextFont;
    QPixmap FBitmap;
};

// The wait window while it is up, else none.
TWaitForm* WaitForm();

// Shows or updates the wait window ("-" keeps the text); the result is
// WaitFormBreak, false while the window is locked.
bool ShowWaitForm(const QString& text, bool showBreak);
// Progress at most every 500 ms; a call within that time returns false at
// once and changes nothing.
bool ShowWaitProgress(const QString& text, bool showBreak, const QString& unitText, int64_t total, int64_t current);
// A counted wait: the total, the counter reset, "Please wait!" without Break.
void StartWaitProgress(int32_t total);
// One step of the counted wait.
bool StepWaitProgress(const QString& text, bool showBreak);
void CloseWaitForm();
// Closes the window and shows text1 + total + CR LF + text2 + counter.
void CloseWaitFormWithReport(const QString& text1, const QString& text2, const QString& caption);
void LockWaitForm();
void UnlockWaitForm();

// The web transfers' view of the wait window: Break read from the flag,
// and byte progress ("bytes", text kept, Break shown) while a wait window
// is open. The main program adds the web windows' hook and installs them.
THTTPProgressHooks WaitFormHTTPProgressHooks();
