/*
 * Keeps one wait window up during long work on the main thread, without a modal loop. The show
 * routines create it when needed, disable the other windows, update the text or progress and pump
 * events, so that Break can be clicked; their result tells the caller about it. CloseWaitForm ends
 * the wait and enables the others again. Separately, an application-wide event filter hides marked
 * busy windows while a modal box is up. The shared state sits in globals, of which only the Break
 * flag is atomic.
 */
#include "WaitForm.h"
#include "Utils/net/HTTPSendThread.h"
#include "PanelZr.h"
#include "Utils/core/Utils_Msg.h"
#include "ZagrForm.h"
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

std::atomic<bool> WaitFormBreak{false};

namespace {
// Cleared by the destructor, so it does not dangle however the window is deleted.
TWaitForm* gWaitForm = nullptr;
// Far enough in the past that the first progress call is due at once, yet halved so that now minus
// this value does not overflow.
int64_t gLastUpdate = std::numeric_limits<int64_t>::min() / 2;
// Total and counter outlive the window, because the closing report reads them after it is freed.
int32_t gCountedTotal = 0;
int32_t gCountedCounter = 0;
std::function<int64_t()> gTickSource;

int64_t tickCount()
{
    if (gTickSource)
        return gTickSource();
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set, which would stall or flood the
    // progress.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kWaitWidth = 333;
constexpr int kWaitHeight = 117;

// Inserts from the right, so positions still to come stay valid: 1234567 becomes 1234,567 and then
// 1,234,567.
QString groupedNumber(int64_t value, const QString& separator)
{
    // The sign is taken off the text first, or -123 would become "-,123". Working on the text also
    // avoids negating the smallest int64_t, which has no positive counterpart.
    const bool negative = value < 0;
    QString digits = QString::number(value).remove(QLatin1Char('-'));
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return negative ? QLatin1Char('-') + digits : digits;
}

// Creates the window on the first show call: unlocked, Break cleared, placed
// below the start-up window or centred on the screen, the others disabled.
TWaitForm* ensureWaitForm()
{
    // A window already up is returned as it is; its place and the Break flag are kept.
    if (gWaitForm)
        return gWaitForm;
    WaitFormBreak = false;
    gWaitForm = new TWaitForm;
    // Marked before show(), because the watcher reads the mark when the Show event arrives.
    MarkStepsAsideForBoxes(gWaitForm);
    if (TZagrForm* startup = ZagrForm()) {
        gWaitForm->move(WaitFormPosBelow(startup->frameGeometry(), gWaitForm->width()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        gWaitForm->move(area.center() - QPoint(gWaitForm->width() / 2, gWaitForm->height() / 2));
    }
    // Must come before show(), while the old active window and focus can still be recorded.
    gWaitForm->ModalState.Enter(gWaitForm);
    gWaitForm->setAttribute(Qt::WA_ShowWithoutActivating);
    gWaitForm->show();
    gWaitForm->raise();
    return gWaitForm;
}

// Delivers pending paints and clicks. Handlers of other events run here as well, so the wait
// window may be gone afterwards; callers touch only globals after it.
void processMessages()
{
    QCoreApplication::processEvents();
}

const char* const kStepsAside = "KavroStepsAsideForBoxes";

// A box is a modal top-level window without the busy mark. Popups and tooltips do not count, so a
// menu does not send the busy windows away.
bool isBox(const QWidget* w)
{
    // By the window's type: Qt::Tool's bits hold Qt::Popup's, so testing
    // the flag would skip a modal tool window.
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && w->isModal() && !w->property(kStepsAside).toBool() && type != Qt::Popup &&
           type != Qt::ToolTip;
}

// Watches the show and hide of every window of the program.
class TBoxWatcher : public QObject {
public:
    using QObject::QObject;
    // The list may still hold hidden or destroyed boxes until ComeBack prunes it, hence the test
    // of each entry.
    bool BoxShown() const
    {
        return std::any_of(FBoxes.cbegin(), FBoxes.cend(), [](const QPointer<QWidget>& w) { return w && w->isVisible(); });
    }

protected:
    // Installed on the application, it sees the events of its objects and returns false
    // throughout, so they still reach their receivers.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow())
            return false;
        if (type == QEvent::Show && isBox(w)) {
            // Sent before the window is mapped: the hint goes out with it.
            if (QWindow* handle = w->windowHandle())
                handle->setFlag(Qt::WindowStaysOnTopHint, true);
            // A box shown again before the pruning is kept once.
            if (!FBoxes.contains(w))
                FBoxes.append(w);
            StepAside();
        } else if (type == QEvent::Show && w->property(kStepsAside).toBool() && BoxShown()) {
            // A busy window shown while a box asks waits for it.
            QMetaObject::invokeMethod(this, [this] { StepAside(); }, Qt::QueuedConnection);
        } else if (type == QEvent::Hide && FBoxes.contains(w)) {
            // Checked once the event loop runs: a box that follows at once
            // keeps the busy windows aside.
            QMetaObject::invokeMethod(this, [this] { ComeBack(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // Only windows visible now are hidden and remembered; one its own code had already hidden is
    // not brought back later. Their Hide events do not start ComeBack, as they are not in FBoxes.
    void StepAside()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->property(kStepsAside).toBool() && w->isVisible() && !isBox(w)) {
                w->hide();
                if (!FAside.contains(w))
                    FAside.append(w);
            }
    }
    void ComeBack()
    {
        // If box A closes and box B opens before this queued call runs, B is still in the list and
        // the busy windows stay hidden.
        FBoxes.removeIf([](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
        if (!FBoxes.isEmpty())
            return;
        // Taken out before the loop, because show() runs the event filter again and the list could
        // change under the iteration.
        const QList<QPointer<QWidget>> aside = std::exchange(FAside, {});
        for (const QPointer<QWidget>& w : aside)
            if (w) {
                // Without this the returning window would take the focus from the one in use.
                w->setAttribute(Qt::WA_ShowWithoutActivating);
                w->show();
                w->raise();
            }
    }

    QList<QPointer<QWidget>> FBoxes;
    QList<QPointer<QWidget>> FAside;
};

// The application owns the watcher; the pointer turns null with it, so a later application object
// gets a new one.
QPointer<TBoxWatcher> gBoxWatcher;
}  // namespace

bool WaitProgressDue(int64_t nowMs, int64_t lastUpdateMs)
{
    // Strictly more: exactly 500 ms after the last update is not yet due, 501 ms is.
    return nowMs - lastUpdateMs > WaitProgressInterval;
}

int WaitProgressPercent(int64_t total, int64_t current)
{
    if (total <= 0)
        return 0;
    // Truncated, not rounded: 199 of 200 is 99.5 and shows 99, so 100 is not shown early. The
    // division in double avoids an overflow of current times 100.
    return int(std::trunc(double(current) / double(total) * 100.0));
}

QString WaitProgressLabelText(int64_t total, int64_t current, const QString& unitText, const QString& groupSeparator)
{
    if (total > 0)
        return QString::number(current) + QStringLiteral(" of ") + QString::number(total) + QLatin1Char(' ') + unitText;
    return groupedNumber(current, groupSeparator) + QLatin1Char(' ') + unitText;
}

int WaitFormWidthForText(int textWidth)
{
    // The two cases meet without a jump: 323 gives 333 and 324 gives 334.
    return textWidth < 324 ? kWaitWidth : textWidth + 10;
}

QPoint WaitFormPosBelow(const QRect& startupWindow, int waitWidth)
{
    // Halves round to even, as the platform's rounding does.
    const int offset = int(std::nearbyint((startupWindow.width() - waitWidth) / 2.0));
    // Top plus height, since QRect::bottom() is one pixel less.
    return {startupWindow.left() + offset, startupWindow.top() + startupWindow.height() + 5};
}

void SetWaitFormTickSource(std::function<int64_t()> source)
{
    gTickSource = std::move(source);
}

// --- Modal-like state ----------------------------------------------------------

void TModalLikeState::Enter(QWidget* self)
{
    FActiveBefore = QApplication::activeWindow();
    FFocusBefore = QApplication::focusWidget();
    // Qt stacks override cursors. This one covers a busy cursor set earlier, and Leave takes off
    // just this one.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    FCursorSet = true;
    FDisabled.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows already disabled are skipped, so Leave does not enable what other code had
        // disabled. Windows shown later are not touched.
        if (w == self || !w->isVisible() || !w->isEnabled())
            continue;
        w->setEnabled(false);
        FDisabled.append(w);
    }
}

void TModalLikeState::Leave(QWidget*)
{
    // Windows destroyed during the wait have become null pointers.
    for (const QPointer<QWidget>& w : std::as_const(FDisabled))
        if (w)
            w->setEnabled(true);
    FDisabled.clear();
    if (FCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        FCursorSet = false;
    }
    // Comes after the enabling, because a disabled window cannot take the focus.
    if (FActiveBefore)
        FActiveBefore->activateWindow();
    if (FFocusBefore)
        FFocusBefore->setFocus();
}

void InstallBoxesAboveBusyWindows()
{
    // Without a QApplication there are no widgets to watch.
    if (gBoxWatcher || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    gBoxWatcher = new TBoxWatcher(qApp);
    qApp->installEventFilter(gBoxWatcher);
}

void MarkStepsAsideForBoxes(QWidget* busy)
{
    busy->setProperty(kStepsAside, true);
    InstallBoxesAboveBusyWindows();
}

bool IsBusyWindow(const QWidget* w)
{
    return w && w->property(kStepsAside).toBool();
}

bool BoxIsShown()
{
    return gBoxWatcher && gBoxWatcher->BoxShown();
}

// Here `state` is a member of the form itself, so Leave has to run before the delete, and the
// reference is dead afterwards. The delete is immediate: WaitForm() or ZagrForm() gives null as
// soon as this returns.
void FreeBusyWindow(QWidget* form, TModalLikeState& state)
{
    form->hide();
    state.Leave(form);
    delete form;
}

// --- The window --------------------------------------------------------------------

TWaitForm::TWaitForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitForm"));
    setFixedSize(kWaitWidth, kWaitHeight);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Kept as a member because SetText measures with it and PaintText draws with it; the two must
    // agree.
    FTextFont = QFont(QStringLiteral("Tahoma"));
    FTextFont.setPointSize(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TextPanel = new TPanelZr(this, QStringLiteral("TextPanel"));
    TextPanel->OnPaint = [this](QPainter& canvas) { PaintText(canvas); };
    // The text panel takes the height the other panels leave: 117 alone, 82 with progress, 53 with
    // progress and Break.
    layout->addWidget(TextPanel, 1);

    ProgressPanel = new QWidget(this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setFixedHeight(35);
    auto* progressLayout = new QVBoxLayout(ProgressPanel);
    progressLayout->setContentsMargins(4, 0, 4, 2);
    progressLayout->setSpacing(0);
    auto* labels = new QHBoxLayout;
    ProgressLabel = new QLabel(ProgressPanel);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    PercentLabel = new QLabel(ProgressPanel);
    PercentLabel->setObjectName(QStringLiteral("PercentLabel"));
    PercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(ProgressLabel, 1);
    labels->addWidget(PercentLabel);
    progressLayout->addLayout(labels, 1);
    ProgressBar = new QProgressBar(ProgressPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(12);
    progressLayout->addWidget(ProgressBar);
    ProgressPanel->hide();
    layout->addWidget(ProgressPanel);

    BreakPanel = new QWidget(this);
    BreakPanel->setObjectName(QStringLiteral("BreakPanel"));
    BreakPanel->setFixedHeight(29);
    auto* breakLayout = new QHBoxLayout(BreakPanel);
    breakLayout->setContentsMargins(0, 2, 0, 2);
    BreakButton = new QPushButton(QStringLiteral("Break"), BreakPanel);
    BreakButton->setObjectName(QStringLiteral("BreakButton"));
    // The button is centred by the stretches on both sides.
    breakLayout->addStretch(1);
    breakLayout->addWidget(BreakButton);
    breakLayout->addStretch(1);
    // Only sets the flag. The work goes on until its code reads it, and the window stays up until
    // it is closed.
    connect(BreakButton, &QPushButton::clicked, this, [] { WaitFormBreak = true; });
    BreakPanel->hide();
    layout->addWidget(BreakPanel);
}

TWaitForm::~TWaitForm()
{
    // A worker or a later wait must not see an old Break, so a caller has to keep the result of
    // the show calls before closing.
    WaitFormBreak = false;
    if (gWaitForm == this)
        gWaitForm = nullptr;
}

void TWaitForm::SetText(const QString& text)
{
    // Returns without pumping events; ShowWaitProgress handles this case with a pump of its own.
    if (text == FText)
        return;
    FText = text;
    // Only the width changes and the position stays, so the window grows to the right. A shorter
    // text brings it back to 333.
    setFixedWidth(WaitFormWidthForText(QFontMetrics(FTextFont).horizontalAdvance(text)));
    TextPanel->repaint();
    // Stays the last statement: a handler run here may free this window.
    processMessages();
}

void TWaitForm::ShowBreak(bool show)
{
    BreakPanel->setVisible(show);
}

void TWaitForm::ShowProgress(int64_t total, int64_t current, const QString& unitText)
{
    const QString text = WaitProgressLabelText(total, current, unitText, QLocale::system().groupSeparator());
    if (total > 0) {
        const int percent = WaitProgressPercent(total, current);
        // Saves redrawing while the percentage stands still, so the count in the label moves only
        // with it. isHidden() looks at the panel's own state, which also holds while the whole
        // window steps aside.
        if (percent == ProgressBar->value() && !ProgressPanel->isHidden())
            return;
        ProgressPanel->show();
        // Font, colour and alignment are set each time, as the mode without a total uses the same
        // label with others.
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSize(8);
        ProgressLabel->setFont(f);
        ProgressLabel->setStyleSheet(QStringLiteral("color: black"));
        ProgressLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ProgressLabel->setText(text);
        ProgressBar->setValue(percent);
        ProgressBar->show();
        PercentLabel->setText(QString::number(percent) + QStringLiteral(" %"));
        PercentLabel->show();
        return;
    }
    ProgressPanel->show();
    ProgressBar->hide();
    PercentLabel->hide();
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSize(16);
    ProgressLabel->setFont(f);
    ProgressLabel->setStyleSheet(QStringLiteral("color: blue"));
    ProgressLabel->setAlignment(Qt::AlignCenter);
    ProgressLabel->setText(text);
}

void TWaitForm::HideProgress()
{
    ProgressPanel->hide();
}

void TWaitForm::PaintText(QPainter& canvas)
{
    // Drawn whole into one bitmap and copied, so repeated updates do not flicker.
    const QSize size = TextPanel->size();
    if (FBitmap.size() != size)
        FBitmap = QPixmap(size);
    // The bitmap keeps the previous drawing, so it is cleared first.
    FBitmap.fill(TextPanel->palette().color(QPalette::Window));
    {
        // The block ends this painter before the bitmap is drawn onto the canvas.
        QPainter p(&FBitmap);
        p.setFont(FTextFont);
        p.setPen(Qt::red);
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextSingleLine, FText);
    }
    canvas.drawPixmap(0, 0, FBitmap);
}

// --- The routines --------------------------------------------------------------------

TWaitForm* WaitForm()
{
    return gWaitForm;
}

bool ShowWaitForm(const QString& text, bool showBreak)
{
    TWaitForm* form = ensureWaitForm();
    // The window may have just been created, but a new one starts unlocked.
    if (form->Locked)
        return false;
    form->HideProgress();
    form->ShowBreak(showBreak);
    if (text != QLatin1String("-"))
        form->SetText(text);
    // Starts the interval, so the first progress after this call shows no sooner than 500 ms
    // later.
    gLastUpdate = tickCount();
    return WaitFormBreak;
}

bool ShowWaitProgress(const QString& text, bool showBreak, const QString& unitText, int64_t total, int64_t current)
{
    // Checked before the window is created. False from here says nothing about Break: the flag
    // stays set and the next due call returns it.
    if (!WaitProgressDue(tickCount(), gLastUpdate))
        return false;
    TWaitForm* form = ensureWaitForm();
    if (form->Locked)
        return false;
    form->ShowBreak(showBreak);
    form->ShowProgress(total, current, unitText);
    // SetText pumps events itself, so one update pumps once on either path.
    if (text != QLatin1String("-") && text != form->Text())
        form->SetText(text);
    else
        processMessages();
    // Read again after drawing and pumping, so slow handlers do not use up the next interval.
    gLastUpdate = tickCount();
    return WaitFormBreak;
}

void StartWaitProgress(int32_t total)
{
    gCountedTotal = total;
    gCountedCounter = 0;
    ShowWaitForm(QStringLiteral("Please wait!"), false);
}

bool StepWaitProgress(const QString& text, bool showBreak)
{
    // Counted before the throttling, so steps that are not shown still enter the total of the
    // report.
    ++gCountedCounter;
    return ShowWaitProgress(text, showBreak, QString(), gCountedTotal, gCountedCounter);
}

void CloseWaitForm()
{
    if (gWaitForm)
        FreeBusyWindow(gWaitForm, gWaitForm->ModalState);
}

void CloseWaitFormWithReport(const QString& text1, const QString& text2, const QString& caption)
{
    // Closed first, so the other windows are enabled again when the box appears.
    CloseWaitForm();
    MSG(text1 + QString::number(gCountedTotal) + QStringLiteral("\r\n") + text2 + QString::number(gCountedCounter),
        caption, MB_OK, true);
}

// Without a window this does nothing. The lock belongs to the window and goes with it.
void LockWaitForm()
{
    if (gWaitForm)
        gWaitForm->Locked = true;
}

void UnlockWaitForm()
{
    if (gWaitForm)
        gWaitForm->Locked = false;
}

THTTPProgressHooks WaitFormHTTPProgressHooks()
{
    THTTPProgressHooks hooks;
    hooks.BreakPressed = [] { return WaitFormBreak.load(); };
    hooks.ShowWaitProgress = [](int64_t done, int64_t total, bool) {
        // The hook gets done before total, while ShowWaitProgress takes the total first. The test
        // of WaitForm() keeps a transfer from opening a window of its own.
        return WaitForm() && ShowWaitProgress(QStringLiteral("-"), true, QStringLiteral("bytes"), total, done);
    };
    return hooks;
}
