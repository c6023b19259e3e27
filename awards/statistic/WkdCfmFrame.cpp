/*
 * Shows one award statistic as a grid of bands against modes, each cell telling whether the
 * current value, such as a country, zone or locator, is worked, sent or confirmed there.
 * PaintStatistic starts a delay that ends in OnTick, which clears the grid, reads the current
 * values and hands them to StartQuery. The query runs on a thread of the frame or, when a batch is
 * set, together with those of other frames, and comes back to the main thread through ApplyResult.
 * A request number lets late answers be recognised and dropped. BuildLayout must run before a
 * query whenever bands, modes or orientation change, because cells are placed by its lists.
 */
#include "WkdCfmFrame.h"
#include "StatisticToolForm.h"
#include "StatisticHooks.h"
#include "StatisticScan.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Utils_TimeZone.h"
#include "awards/SelectLogsForm.h"
#include "contest/ContestMainForm.h"
#include "controls/StringGridZr.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/call/ActiveCall.h"
#include "qso/dialogs/SelectForm.h"
#include "qso/entry/QSOEntryForm.h"
#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// --- The query thread ---------------------------------------------------------------

class TWkdCfmQueryThread : public TZrThread {
public:
    TWkdCfmQueryThread(TWkdCfmFrame* frame, uint64_t requestId, TWkdCfmQueryInput input)
        : FFrame(frame), FRequestId(requestId), FInput(std::move(input))
    {
        // The input carries a pointer to this object's own flag, set only after the input has
        // reached its final place in the member. The thread object must therefore outlive the run,
        // which the destructor sees to by waiting.
        FInput.Cancel = &FCancel;
    }
    // Stopping and waiting have to happen in this class: Execute uses FInput and FCancel, which
    // are already destroyed by the time a base class destructor runs.
    ~TWkdCfmQueryThread() override
    {
        Stop();
        wait();
    }
    // Asks for an end without waiting for it. FCancel is what the running query sees through its
    // input, while Terminate sets what Execute checks afterwards. Relaxed order is enough because
    // the flag announces no other data.
    void Stop()
    {
        FCancel.store(true, std::memory_order_relaxed);
        Terminate();
    }

protected:
    void Execute() override
    {
        TWkdCfmQueryResult result;
        try {
            result = RunWkdCfmQuery(FInput);
        } catch (const std::exception&) {
            return;  // the grid stays cleared; the next recomputation tries again
        }
        // A stopped thread posts nothing, so a cancelled or half-read result never gets as far as
        // the event queue.
        if (Terminated() || result.Cancelled)
            return;
        // The posted call works on copies, not on members, since the thread object may already be
        // freed when the main thread gets round to it.
        QPointer<TWkdCfmFrame> frame = FFrame;
        const uint64_t id = FRequestId;
        // The call is queued to the application object and not to the frame, because the frame may
        // be destroyed at any moment. The guarded pointer is tested only inside the call, in the
        // main thread where widgets live and die, so it can't turn null between test and use.
        QMetaObject::invokeMethod(
            qApp,
            [frame, id, result = std::move(result)] {
                if (frame && IsProgramWorking())
                    frame->ApplyResult(id, result);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<TWkdCfmFrame> FFrame;
    uint64_t FRequestId;
    TWkdCfmQueryInput FInput;
    std::atomic<bool> FCancel{false};
};

// --- The batch of a window's frames ---------------------------------------------------

class TWkdCfmBatchThread : public TZrThread {
public:
    // One frame's claim on the batch: who asked and under which request number. Entry i belongs to
    // input i and to result i, so the two vectors given to the constructor must have the same
    // length and order.
    struct TRead {
        QPointer<TWkdCfmFrame> Frame;
        uint64_t Id;
    };
    TWkdCfmBatchThread(std::vector<TRead> reads, std::vector<TWkdCfmQueryInput> inputs)
        : Reads(std::move(reads)), FInputs(std::move(inputs))
    {
    }
    ~TWkdCfmBatchThread() override
    {
        Stop();
        wait();
    }
    // As in the single query thread, the flag ends the reading and Terminate ends the steps of
    // Execute around it.
    void Stop()
    {
        FCancel.store(true, std::memory_order_relaxed);
        Terminate();
    }
    // Never changed after construction, so the main thread can look through it in DropStale and
    // Running while Execute is still at work.
    const std::vector<TRead> Reads;

protected:
    void Execute() override
    {
        std::vector<TWkdCfmQueryResult> results;
        // Marks the inputs that failed when read alone; their results stay default-made and must
        // not be shown as an empty statistic.
        std::vector<bool> failed(FInputs.size(), false);
        try {
            results = RunWkdCfmQueries(FInputs, &FCancel);
        } catch (const std::exception&) {
            // One frame's error (a log gone) fails only that frame: each is
            // read alone, as without the batch.
            results.assign(FInputs.size(), TWkdCfmQueryResult());
            for (size_t i = 0; i < FInputs.size() && !Terminated(); ++i) {
                // The joint query takes the flag as an argument, but the single one looks for it
                // in its input, so it has to be set here before each separate read.
                FInputs[i].Cancel = &FCancel;
                try {
                    results[i] = RunWkdCfmQuery(FInputs[i]);
                } catch (const std::exception&) {
                    failed[i] = true;  // the grid stays cleared; the next recomputation tries again
                }
            }
        }
        if (Terminated())
            return;
        // Each frame gets a call of its own, so a frame that has gone or has asked anew doesn't
        // hold back the others. Results are moved out one by one, as nothing here needs them
        // afterwards.
        for (size_t i = 0; i < results.size(); ++i) {
            if (failed[i] || results[i].Cancelled)
                continue;
            QPointer<TWkdCfmFrame> frame = Reads[i].Frame;
            const uint64_t id = Reads[i].Id;
            QMetaObject::invokeMethod(
                qApp,
                [frame, id, result = std::move(results[i])] {
                    if (frame && IsProgramWorking())
                        frame->ApplyResult(id, result);
                },
                Qt::QueuedConnection);
        }
    }

private:
    std::vector<TWkdCfmQueryInput> FInputs;
    std::atomic<bool> FCancel{false};
};

// Collects the requests of several frames and reads them in one thread. The callback tells whether
// more frames are still expected to ask; the single-shot timer limits how long the first ones wait
// for them.
TWkdCfmQueryBatch::TWkdCfmQueryBatch(std::function<bool()> framesWaiting, QObject* parent)
    : QObject(parent), FFramesWaiting(std::move(framesWaiting)), FWait(new QTimer(this))
{
    FWait->setSingleShot(true);
    FWait->setInterval(1000);
    connect(FWait, &QTimer::timeout, this, [this] { Flush(); });
}

TWkdCfmQueryBatch::~TWkdCfmQueryBatch()
{
    // All threads are told to stop before the first is destroyed. Clearing waits for each in turn,
    // so they wind down side by side instead of one after another.
    for (auto& t : FThreads)
        t->Stop();
    FThreads.clear();
}

void TWkdCfmQueryBatch::SetWaitInterval(int ms) { FWait->setInterval(ms); }

// Takes over a frame's request. It is read at once when no other frame is expected, otherwise when
// the last expected one has asked or the timer runs out, whichever comes first.
void TWkdCfmQueryBatch::Add(TWkdCfmFrame* frame, uint64_t requestId, TWkdCfmQueryInput input)
{
    // A frame has at most one request pending: a newer one replaces it, so typing quickly doesn't
    // pile up reads.
    std::erase_if(FPending, [frame](const TRequest& r) { return r.Frame == frame; });
    FPending.push_back({frame, requestId, std::move(input)});
    DropStale();
    if (FFramesWaiting && FFramesWaiting()) {
        // A running timer is left alone. If one request comes at 0 ms and another at 600 ms, both
        // are read at about 1000 ms; restarting it would let a steady stream of requests put off
        // the read without end.
        if (!FWait->isActive())
            FWait->start();
        return;
    }
    Flush();
}

// Turns the pending requests into one thread. It is reached from Add and from the timer, so the
// timer is stopped first lest it fire again for requests already taken.
void TWkdCfmQueryBatch::Flush()
{
    FWait->stop();
    std::vector<TWkdCfmBatchThread::TRead> reads;
    std::vector<TWkdCfmQueryInput> inputs;
    // Requests are checked again here because time may have passed since Add: a frame may have
    // been destroyed, or have raised its number without a new request, as PaintDXCCStatistic does
    // for an unknown country.
    for (TRequest& r : FPending)
        if (r.Frame && r.Frame->RequestId() == r.Id) {
            reads.push_back({r.Frame, r.Id});
            inputs.push_back(std::move(r.Input));
        }
    FPending.clear();
    if (inputs.empty())
        return;
    ++FReadsStarted;
    FThreads.push_back(std::make_unique<TWkdCfmBatchThread>(std::move(reads), std::move(inputs)));
    FThreads.back()->start();
}

void TWkdCfmQueryBatch::DropStale()
{
    // A thread every frame of which has asked anew since is cancelled; it
    // is freed once it has ended.
    for (auto& t : FThreads) {
        // One frame still waiting is enough to keep the whole thread. With frames A and B in it, a
        // new request from A changes nothing, and A's old result is later dropped by ApplyResult;
        // only when B has moved on too is the thread stopped.
        bool wanted = false;
        for (const auto& r : t->Reads)
            wanted = wanted || (r.Frame && r.Frame->RequestId() == r.Id);
        if (!wanted)
            t->Stop();
    }
    // Only finished threads are erased. The destructor waits, so erasing one still running would
    // block the window until its scan gives way.
    std::erase_if(FThreads, [](const std::unique_ptr<TWkdCfmBatchThread>& t) { return t->isFinished(); });
}

// True from Add until the thread holding the request has really ended. A stopped thread that is
// still winding down counts as running, even if the frame no longer wants its answer.
bool TWkdCfmQueryBatch::Running(const TWkdCfmFrame* frame) const
{
    for (const TRequest& r : FPending)
        if (r.Frame == frame)
            return true;
    for (const auto& t : FThreads)
        if (!t->isFinished())
            for (const auto& r : t->Reads)
                if (r.Frame == frame)
                    return true;
    return false;
}

namespace {
// The position in this table is the bit number in ReceivedChecked, and captions are matched by the
// same position. The names also form the keys under which SaveFrame stores the check marks, so
// renaming an entry loses its saved state.
const char* const kReceivedItems[AwardReceivedFlagCount] = {
    "PaperRMenu",   "LoTWRMenu",    "eQSLRMenu",    "ClublogRMenu", "HamlogRMenu",  "QSOVerifiedMenu",
    "User11RMenu",  "User12RMenu",  "User13RMenu",  "User14RMenu",  "User15RMenu",  "User16RMenu",
    "User17RMenu",  "User18RMenu",  "User19RMenu",  "User20RMenu"};
const char* const kReceivedCaptions[AwardReceivedFlagCount] = {
    "Paper QSL Received", "LoTW Cfm",   "eQSL Cfm",   "Clublog Cfm", "Hamlog Cfm", "QSO Verified",
    "User11 Cfm",         "User12 Cfm", "User13 Cfm", "User14 Cfm",  "User15 Cfm", "User16 Cfm",
    "User17 Cfm",         "User18 Cfm", "User19 Cfm", "User20 Cfm"};
// Same rule as for the received items: the position is the bit number in SentChecked and the name
// is part of the ini key.
const char* const kSentItems[AwardSentFlagCount] = {"PaperSMenu",   "LoTWSMenu",   "eQSLSMenu",
                                                    "ClublogSMenu", "HamlogSMenu", "QSLRequestMenu"};
const char* const kSentCaptions[AwardSentFlagCount] = {"Paper QSL Send", "LoTW Send",   "eQSL Send",
                                                       "Clublog Send",   "Hamlog Send", "QSL Request"};

// Brings a locator to its four-character square: " JN58TD " becomes "JN58", and "JN58" stays. Any
// other length gives an empty text, which ReadCurrentValues treats as no value, so a locator half
// typed starts no query.
QString CutLocator(const QString& text)
{
    const QString loc = text.trimmed();
    if (loc.size() == 6)
        return loc.left(4);
    return loc.size() == 4 ? loc : QString();
}

// The value of a statistic field for a call resolved for today.
QString ValueOfCall(const QString& field, const QString& call, const TCountryData& data)
{
    if (field == QLatin1String("Country"))
        return data.MainPref;
    if (field == QLatin1String("P150C"))
        return data.P150C;
    if (field == QLatin1String("Call"))
        return call;
    // A zone of zero or below means no zone is known and gives an empty text, so the search isn't
    // made for a zone "0". A field not handled here ends up empty in the same way.
    if (field == QLatin1String("WAZ"))
        return data.WAZ > 0 ? QString::number(data.WAZ) : QString();
    if (field == QLatin1String("ITU"))
        return data.ITU > 0 ? QString::number(data.ITU) : QString();
    if (field == QLatin1String("Prefix"))
        return data.Prefix;
    return {};
}

QColor Colour(TColor c) { return ColorToQColor(c); }
}  // namespace

// --- The frame ----------------------------------------------------------------------

TWkdCfmFrame::TWkdCfmFrame(QWidget* parent, QWidget* ownerForm) : QFrame(parent), OwnerForm(ownerForm)
{
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    StatNameLabel = new QLabel(this);
    StatNameLabel->setObjectName(QStringLiteral("StatNameLabel"));
    StatNameLabel->setFixedHeight(18);
    StatNameLabel->setAlignment(Qt::AlignCenter);
    StatNameLabel->setTextFormat(Qt::RichText);
    StatNameLabel->setAutoFillBackground(true);
    QFont captionFont(QStringLiteral("Tahoma"));
    captionFont.setPixelSize(13);
    StatNameLabel->setFont(captionFont);
    column->addWidget(StatNameLabel);
    WorkedConfirmedGrid = new TStringGridZr(this, QStringLiteral("WorkedConfirmedGrid"));
    WorkedConfirmedGrid->SetFixedCols(1);
    WorkedConfirmedGrid->SetFixedRows(1);
    // The grid paints nothing of its own in the cells: DrawCell fills each one, as its colour
    // depends on the cell's text and on the current band and mode.
    WorkedConfirmedGrid->DefaultDrawing = false;
    WorkedConfirmedGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WorkedConfirmedGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WorkedConfirmedGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WorkedConfirmedGrid->setSelectionMode(QAbstractItemView::NoSelection);
    WorkedConfirmedGrid->setFocusPolicy(Qt::ClickFocus);
    WorkedConfirmedGrid->SetColAutoFit(true);
    WorkedConfirmedGrid->SetRowAutoFit(true);
    WorkedConfirmedGrid->AutoFontHeight = true;
    WorkedConfirmedGrid->SetMaxFontHeightForAutoHeight(10);
    QFont gridFont(QStringLiteral("Tahoma"));
    gridFont.setPixelSize(11);
    WorkedConfirmedGrid->setFont(gridFont);
    WorkedConfirmedGrid->OnDrawCell = [this](int c, int r, const QRect& rect, QPainter& canvas, TGridDrawState) {
        DrawCell(c, r, rect, canvas);
    };
    // Two filters are needed because mouse presses arrive at the viewport of a scrolling widget,
    // while key presses arrive at the widget itself.
    WorkedConfirmedGrid->viewport()->installEventFilter(this);
    WorkedConfirmedGrid->installEventFilter(this);
    column->addWidget(WorkedConfirmedGrid, 1);

    PaintStatisticTimer = new QTimer(this);
    PaintStatisticTimer->setObjectName(QStringLiteral("PaintStatisticTimer"));
    // This is a delay and not a period. The timer isn't single-shot, but OnTick begins with
    // ClearGrid, which stops it.
    PaintStatisticTimer->setInterval(1000);
    connect(PaintStatisticTimer, &QTimer::timeout, this, [this] { OnTick(); });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [this](QMenu* menu, const char* name, const char* caption, bool checkable, bool checked) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    // For the items that change the shape or the labels of the grid: the layout has to be rebuilt
    // before the query, which takes its bands and modes from it.
    auto relayout = [this] {
        BuildLayout();
        PaintStatistic();
    };
    OntopMenu = item(PopupMenu, "OntopMenu", "Stay on top", true, false);
    connect(OntopMenu, &QAction::triggered, this, [this] {
        if (OnOntop)
            OnOntop(this);
    });
    SelectBandModeMenu = item(PopupMenu, "SelectBandModeMenu", "Select band and mode", false, false);
    connect(SelectBandModeMenu, &QAction::triggered, this, [this] { SelectBandMode(); });
    SelectTimePeriodMenu = item(PopupMenu, "SelectTimePeriodMenu", "Select time period", false, false);
    connect(SelectTimePeriodMenu, &QAction::triggered, this, [this] { SelectTimePeriod(); });
    BandModeMenu = item(PopupMenu, "BandModeMenu", "Band <-> Mode", true, false);
    UseDXCCModesMenu = item(PopupMenu, "UseDXCCModesMenu", "Use DXCC Modes", true, false);
    UseADIFBandsMenu = item(PopupMenu, "UseADIFBandsMenu", "Use ADIF Bands", true, false);
    // The triggered signal comes from a user's choice and not from setChecked, so RestoreView can
    // set all the marks without causing a rebuild and a query for each.
    for (QAction* a : {BandModeMenu, UseDXCCModesMenu, UseADIFBandsMenu})
        connect(a, &QAction::triggered, this, relayout);
    SetcolorMenu = PopupMenu->addMenu(QStringLiteral("Set color"));
    SetcolorMenu->setObjectName(QStringLiteral("SetcolorMenu"));
    const char* colourItems[] = {"Worked", "Confirmed", "Send", "None"};
    // The position is the tag passed to the colour hook: 0 worked, 1 confirmed, 2 sent, 3 none.
    // Reordering the captions would change the wrong colour.
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = SetcolorMenu->addAction(QString::fromLatin1(colourItems[tag]));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [tag] {
            if (StatisticHooks().SetColorForStatistic)
                StatisticHooks().SetColorForStatistic(tag);
        });
    }
    connect(SetcolorMenu->addAction(QStringLiteral("Title Color")), &QAction::triggered, this, [this] {
        if (OnTitleColor)
            OnTitleColor(this);
    });
    connect(SetcolorMenu->addAction(QStringLiteral("Frame color")), &QAction::triggered, this, [this] {
        if (OnFrameColor)
            OnFrameColor(this);
    });
    ShowSentQSLMenu = item(PopupMenu, "ShowSentQSLMenu", "Show Sent QSL", true, true);
    SplitCfmTypeMenu = item(PopupMenu, "SplitCfmTypeMenu", "Show Cfm/Send method", true, false);
    SetCfmSendMethodMenu = PopupMenu->addMenu(QStringLiteral("Set Cfm/Send method"));
    SetCfmSendMethodMenu->setObjectName(QStringLiteral("SetCfmSendMethodMenu"));
    QMenu* userMenu = nullptr;
    // The first six flags sit in the menu itself and the rest in a submenu made on reaching index
    // 6. ReceivedMenus still takes all of them in one run, so its index stays the flag's bit
    // number. Only the first is checked until saved marks are restored.
    for (int i = 0; i < AwardReceivedFlagCount; ++i) {
        if (i == 6) {
            userMenu = SetCfmSendMethodMenu->addMenu(QStringLiteral("User11..20 Cfm"));
            userMenu->setObjectName(QStringLiteral("User1120CfmMenu"));
        }
        ReceivedMenus.push_back(item(i < 6 ? SetCfmSendMethodMenu : userMenu, kReceivedItems[i], kReceivedCaptions[i], true, i == 0));
    }
    SetCfmSendMethodMenu->addSeparator();
    for (int i = 0; i < AwardSentFlagCount; ++i)
        SentMenus.push_back(item(SetCfmSendMethodMenu, kSentItems[i], kSentCaptions[i], true, i == 0));
    // The three items left out are already connected to the rebuild above, which ends in
    // PaintStatistic as well. The others leave the grid's shape alone and need only a new query.
    for (QAction* a : ToggleItems())
        if (a != BandModeMenu && a != UseDXCCModesMenu && a != UseADIFBandsMenu)
            connect(a, &QAction::triggered, this, [this] { PaintStatistic(); });
    AddStatisticMenu = item(PopupMenu, "AddStatisticMenu", "Add/Change statistic", false, false);
    connect(AddStatisticMenu, &QAction::triggered, this, [this] {
        if (OnAddStatistic)
            OnAddStatistic(this);
    });
    HideStatisticMenu = item(PopupMenu, "HideStatisticMenu", "Hide statistic", false, false);
    connect(HideStatisticMenu, &QAction::triggered, this, [this] {
        if (OnHideStatistic)
            OnHideStatistic(this);
    });
    SelectLogsMenu = item(PopupMenu, "SelectLogsMenu", "Select logs", false, false);
    connect(SelectLogsMenu, &QAction::triggered, this, [this] { SelectLogs(); });
    HideStatisticIfEmptyMenu = item(PopupMenu, "HideStatisticIfEmptyMenu", "Hide statistic if Empty", true, false);
    connect(HideStatisticIfEmptyMenu, &QAction::triggered, this, [this](bool checked) {
        if (OnHideStatisticIfEmpty)
            OnHideStatisticIfEmpty(this, checked);
    });
    WorkedConfirmedGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(WorkedConfirmedGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(WorkedConfirmedGrid->viewport()->mapToGlobal(pos)); });
    DatePeriod.ClearPeriod();
    // The grid, the label and the timer must exist by now, since clearing touches all three.
    ClearGrid();
}

TWkdCfmFrame::~TWkdCfmFrame()
{
    PaintStatisticTimer->stop();
    // Cancelled first, then waited for: a running scan stops at its next
    // progress check.
    if (FThread)
        FThread->Stop();
    for (auto& t : FRetired)
        t->Stop();
    // Destroying a thread object waits for its end. Requests handed to a batch need no wait,
    // because the batch reaches the frame only through a guarded pointer.
    FThread.reset();
    FRetired.clear();
}

// The items whose check marks SaveFrame writes and RestoreView reads. An item missing here, such
// as "Stay on top", is not remembered by the frame itself.
QList<QAction*> TWkdCfmFrame::ToggleItems() const
{
    QList<QAction*> items{BandModeMenu, UseDXCCModesMenu, UseADIFBandsMenu, ShowSentQSLMenu, SplitCfmTypeMenu};
    for (QAction* a : ReceivedMenus)
        items << a;
    for (QAction* a : SentMenus)
        items << a;
    return items;
}

// Packs the check marks into a mask, item i as bit i. With the first and third items checked the
// result is 1 | 4 = 5.
uint32_t TWkdCfmFrame::SentChecked() const
{
    uint32_t bits = 0;
    for (size_t i = 0; i < SentMenus.size(); ++i)
        if (SentMenus[i]->isChecked())
            bits |= 1u << i;
    return bits;
}

uint32_t TWkdCfmFrame::ReceivedChecked() const
{
    uint32_t bits = 0;
    for (size_t i = 0; i < ReceivedMenus.size(); ++i)
        if (ReceivedMenus[i]->isChecked())
            bits |= 1u << i;
    return bits;
}

void TWkdCfmFrame::InitAwardData(const QString& awardName)
{
    // An unknown name changes nothing, so the name and the definition always stay a matching pair.
    const TWkdCfmStatisticDef* def = FindWkdCfmStatistic(awardName);
    if (!def)
        return;
    AwardName = awardName;
    Statistic = def;
}

// The band and mode choice is kept per frame and apart for plain modes and DXCC modes, so
// switching the mode kind brings back the choice made for it. The object name is part of the
// section and must be set before the layout is read.
QString TWkdCfmFrame::BandModeSection() const
{
    return QStringLiteral("WkdCfmGrid_") + objectName() + (UseDXCCModesMenu->isChecked() ? QStringLiteral("_DXCCModes") : QString());
}

void TWkdCfmFrame::RestoreView()
{
    ReadSelectedLogsList(Section(), SelectedLogs);
    if (TZrIniFile* ini = StatisticViewIni()) {
        DatePeriod.ReadDatePeriod(*ini, Section());
        // The present state is the default, so an item never saved keeps the mark given at
        // construction. The marks have to be read before BuildLayout, which depends on three of
        // them.
        for (QAction* a : ToggleItems())
            a->setChecked(ini->ReadBool(Section(), a->objectName() + QStringLiteral("_Checked"), a->isChecked()));
    }
    BuildLayout();
}

void TWkdCfmFrame::SaveFrame()
{
    if (TZrIniFile* ini = StatisticViewIni())
        for (QAction* a : ToggleItems())
            ini->WriteBool(Section(), a->objectName() + QStringLiteral("_Checked"), a->isChecked());
}

// The text of a band header only; queries and results go on using the ADIF name. DrawCell turns
// the label back into a band, so a change of format here must be matched there.
QString TWkdCfmFrame::BandLabel(const QString& adifBand) const
{
    if (UseADIFBandsMenu->isChecked())
        return adifBand;
    return QString::number(GetBandFromADIFBand(adifBand));
}

void TWkdCfmFrame::BuildLayout()
{
    const bool groups = UseDXCCModesMenu->isChecked();
    ModeType = groups ? TModeType::mtLogModeFromDXCCMode : TModeType::mtLog;
    QStringList logModes;
    ReadStatisticBandModes(BandModeSection(), groups, BandList, ModeList, &logModes);
    // One list of log modes for each entry of ModeList, in the same order. For a group the entry
    // holds the log modes counted in it, so one column or row can stand for several modes of the
    // log.
    FColumnModes.clear();
    for (const QString& m : ModeList)
        FColumnModes.push_back(CountedLogModes({m}, groups, logModes));
    FBandsInRows = BandModeMenu->isChecked();
    TStringGridZr* g = WorkedConfirmedGrid;
    if (!BandList.isEmpty() && !ModeList.isEmpty()) {
        // One more than the list, for the labels in column 0 and row 0. Three modes and ten bands
        // with bands in rows make 4 columns and 11 rows.
        const int cols = int(FBandsInRows ? ModeList.size() : BandList.size()) + 1;
        const int rows = int(FBandsInRows ? BandList.size() : ModeList.size()) + 1;
        g->SetColCount(cols);
        g->SetRowCount(rows);
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                g->SetCells(c, r, QString());
        for (int b = 0; b < BandList.size(); ++b) {
            const QString label = BandLabel(BandList[b]);
            FBandsInRows ? g->SetCells(0, b + 1, label) : g->SetCells(b + 1, 0, label);
        }
        for (int m = 0; m < ModeList.size(); ++m)
            FBandsInRows ? g->SetCells(m + 1, 0, ModeList[m]) : g->SetCells(0, m + 1, ModeList[m]);
    }
    // From now on resizeEvent may compute widths; before this point there are no labels to
    // measure.
    FLayoutBuilt = true;
    SetGridWidth();
}

// Returns a reference, so an index out of range needs a list that outlives the call, which is why
// the empty one is static.
const QStringList& TWkdCfmFrame::ModesOfColumn(int m) const
{
    static const QStringList none;
    return m >= 0 && m < int(FColumnModes.size()) ? FColumnModes[size_t(m)] : none;
}

void TWkdCfmFrame::SetTimerInterval(int ms) { PaintStatisticTimer->setInterval(ms); }

// The cell, as column and row, for a position in BandList and ModeList, past the label column and
// row. Band 2 and mode 0 give column 1, row 3 with bands in rows and column 3, row 1 otherwise.
// DrawCell and QSOListQuery do the reverse, so all three must agree.
QPoint TWkdCfmFrame::CellOf(int band, int mode) const
{
    return FBandsInRows ? QPoint(mode + 1, band + 1) : QPoint(band + 1, mode + 1);
}

void TWkdCfmFrame::SetGridWidth()
{
    TStringGridZr* g = WorkedConfirmedGrid;
    if (g->ColCount() == 0)
        return;
    // Measured in bold, the widest form in which DrawCell paints a text, so that a label doesn't
    // outgrow its column when it becomes the current one.
    QFont bold = g->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int widest = 0;
    for (int r = 0; r < g->RowCount(); ++r)
        widest = std::max(widest, fm.horizontalAdvance(g->Cells(0, r)));
    // The label column is set first because NeededGridWidth below includes its real width.
    g->SetColWidths(0, widest + g->GridLineWidth() + 4);
    // Squeezed below their texts the labels would overlap: then the columns
    // keep their width and the grid scrolls.
    const bool scroll = g->width() < NeededGridWidth();
    if (scroll) {
        g->SetColAutoFit(false);
        const int each = WidestDataText() + 4;
        // With automatic fitting off, each data column gets the same width, that of the widest
        // text plus 4. Fitting is turned on again in the other branch once the frame is wide
        // enough.
        for (int c = 1; c < g->ColCount(); ++c)
            g->SetColWidths(c, each);
    } else if (!g->ColAutoFit())
        g->SetColAutoFit(true);
    g->setHorizontalScrollBarPolicy(scroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    g->FitToClient();
    g->viewport()->update();
}

// The header row is measured too, since a band or mode name is often wider than the marks below
// it.
int TWkdCfmFrame::WidestDataText() const
{
    const TStringGridZr* g = WorkedConfirmedGrid;
    QFont bold = g->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int widest = 0;
    for (int c = 1; c < g->ColCount(); ++c)
        for (int r = 0; r < g->RowCount(); ++r)
            widest = std::max(widest, fm.horizontalAdvance(g->Cells(c, r)));
    return widest;
}

int TWkdCfmFrame::NeededGridWidth() const
{
    const TStringGridZr* g = WorkedConfirmedGrid;
    const int columns = g->ColCount();
    if (columns == 0)
        return 0;
    // The least width at which no text is squeezed. With a label column of 40, two data columns, a
    // widest text of 30 and a frame of 1 it is 40 + 60 + 12 + 2 = 114.
    return g->RealGetColWidths(0) + (columns - 1) * WidestDataText() + 4 * columns + 2 * g->frameWidth();
}

// Empties the marks but keeps the band and mode labels. Dropping the condition as well makes
// QSOListQuery refuse clicks until the next StartQuery, so no list opens for the value shown
// before.
void TWkdCfmFrame::ClearGrid()
{
    PaintStatisticTimer->stop();
    StatNameLabel->setText(AwardName.toHtmlEscaped());
    WhereStr_Current = {};
    CurrentValues.clear();
    BandStr.clear();
    ModeStr.clear();
    TStringGridZr* g = WorkedConfirmedGrid;
    for (int c = 1; c < g->ColCount(); ++c)
        for (int r = 1; r < g->RowCount(); ++r)
            g->SetCells(c, r, QString());
    IsEptyStat = true;
    g->viewport()->update();
}

// Passes the wish to show or hide to the owner, if one listens. Hiding also marks the statistic as
// empty; showing leaves that flag to the caller.
void TWkdCfmFrame::SetVisibleForGrid(bool visible)
{
    if (!visible)
        IsEptyStat = true;
    if (OnSetVisibleForGrid)
        OnSetVisibleForGrid(this, visible);
}

// The label shows rich text, so the name, the value and the period are escaped; otherwise a
// character such as < in them would be taken as markup. An empty value or period leaves out its
// part.
void TWkdCfmFrame::SetStatCaption(const QString& statName, const QString& statValue, const TDatePeriod& period)
{
    QString text = statName.toHtmlEscaped();
    if (!statValue.isEmpty())
        text += QStringLiteral(" (<b><span style=\"color:#000000\">") + statValue.toHtmlEscaped() + QStringLiteral("</span></b>)");
    const QString periodText = period.GetString();
    if (!periodText.isEmpty())
        text += QStringLiteral(" <span style=\"color:#808080\">") + periodText.toHtmlEscaped() + QStringLiteral("</span>");
    StatNameLabel->setText(text);
}

void TWkdCfmFrame::PaintStatistic()
{
    // Every new request restarts the delay: typing a call queries once.
    PaintStatisticTimer->start();
}

bool TWkdCfmFrame::QueryRunning() const { return (FThread && !FThread->isFinished()) || (Batch && Batch->Running(this)); }

// The values of the statistic's fields for what the user is looking at: the current log record,
// the contest call or the entry form, tried in that order. It is all or nothing, so a single empty
// value gives an empty list and no query.
QStringList TWkdCfmFrame::ReadCurrentValues() const
{
    if (!Statistic)
        return {};
    const QString fields[3] = {QLatin1String(Statistic->FirstField), QLatin1String(Statistic->SecondField),
                               QLatin1String(Statistic->ThirdField)};
    // The number of fields in use: with only the first named it is 1, with a second 2, with a
    // third 3.
    const int count = fields[2].isEmpty() ? (fields[1].isEmpty() ? 1 : 2) : 3;
    QStringList values;
    TActiveCall* active = ActiveCall();
    TActiveCallOwner* owner = active ? active->Form() : nullptr;
    TLogDataModule* log = LogModule();
    if (owner && owner->OwnerKind() == TActiveCallOwnerKind::Grid) {
        if (!log || !log->LogDataSet || !log->LogDataSet->Active())
            return {};
        for (int i = 0; i < count; ++i) {
            QString v = log->LogDataSet->Value(fields[i]).toString();
            if (fields[i] == QLatin1String("WWLoc"))
                v = CutLocator(v);
            values << v.trimmed();
        }
    } else if (TContestMainForm* contest = TContestMainForm::Instance()) {
        const QString first = fields[0];
        // The contest window supplies only a call, so statistics of several fields, or of ones
        // that can't be derived from a call, have no value here.
        if (count > 1 || first == QLatin1String("WWLoc") || first == QLatin1String("IOTA") || first == QLatin1String("WFF"))
            return {};
        const QString call = contest->GetActiveCall().trimmed();
        TCountryData data;
        GetCountryDataForCall(call, TodayDayNumber(), data);
        values << ValueOfCall(first, call, data);
    } else if (TQSOEntryForm* entry = QSOEntryForm()) {
        auto edit = [entry](const QString& field) { return entry->GetTextFromEditForLogField(IndexOfLogField(field)).trimmed(); };
        const QString first = fields[0];
        // Locator, IOTA and WFF are read as entered. The other first fields are worked out from
        // the call, as of today, and the entry's own fields are not consulted for them.
        if (first == QLatin1String("WWLoc"))
            values << CutLocator(edit(first));
        else if (first == QLatin1String("IOTA") || first == QLatin1String("WFF"))
            values << edit(first);
        else {
            const QString call = active ? active->GetQSOEntryCall().trimmed() : edit(QStringLiteral("Call"));
            TCountryData data;
            GetCountryDataForCall(call, TodayDayNumber(), data);
            values << ValueOfCall(first, call, data);
        }
        // Second and third fields come straight from the entry's edits and must follow the first,
        // since the condition matches values to fields by position.
        for (int i = 1; i < count; ++i)
            values << edit(fields[i]);
    } else
        return {};
    for (const QString& v : values)
        if (v.isEmpty())
            return {};
    return values;
}

void TWkdCfmFrame::OnTick()
{
    // Comes first because it stops the timer and resets the caption; the caption with the value is
    // therefore set further down.
    ClearGrid();
    const QStringList values = ReadCurrentValues();
    // Without a statistic or values the condition is a default one, which counts as not valid and
    // takes the same way out as values that make no condition.
    const TWkdCfmCondition condition = values.isEmpty() || !Statistic ? TWkdCfmCondition() : WkdCfmCondition(*Statistic, values);
    if (!condition.Valid) {
        SetVisibleForGrid(false);
        return;
    }
    SetStatCaption(AwardName, values.join(u'/'), DatePeriod);
    StartQuery(values);
    SetGridWidth();
}

// Expects a statistic to be set and values that make a valid condition, as both callers check. It
// notes what is being asked, for the later click on a cell, cancels the former thread and starts
// the new request.
void TWkdCfmFrame::StartQuery(const QStringList& values)
{
    // The bands and the log modes queried (a group by its modes).
    BandStr = BandList;
    ModeStr.clear();
    // Groups are spread into their log modes here, so the query knows nothing of groups;
    // ApplyResult gathers them again.
    for (int m = 0; m < ModeList.size(); ++m)
        ModeStr << ModesOfColumn(m);
    CurrentValues = values;
    WhereStr_Current = WkdCfmCondition(*Statistic, values);

    // A request still running is cancelled, not waited for; it is freed
    // once it has ended.
    if (FThread) {
        FThread->Stop();
        FRetired.push_back(std::move(FThread));
    }
    std::erase_if(FRetired, [](const std::unique_ptr<TWkdCfmQueryThread>& t) { return t->isFinished(); });

    TWkdCfmQueryInput input;
    TLogDataModule* log = LogModule();
    // With no log module at hand the file comes from the published open log. In that case the
    // frame needs its own selection of logs, as only the module can supply the name of the open
    // one.
    input.LogDatabaseFile = log ? log->LogBase.FileName() : PublishedOpenLog().DatabaseFile;
    input.SelectedLogs = SelectedLogs;
    if (input.SelectedLogs.isEmpty() && log)
        input.SelectedLogs << log->LogName();
    input.Statistic = Statistic;
    input.Values = values;
    input.DatePeriod = DatePeriod;
    input.Bands = BandStr;
    input.Modes = ModeStr;
    WkdCfmReadFlags(SplitCfmTypeMenu->isChecked(), ShowSentQSLMenu->isChecked(), SentChecked(), ReceivedChecked(), input.SentFlags,
                    input.ReceivedFlags);
    if (input.LogDatabaseFile.isEmpty() || input.SelectedLogs.isEmpty())
        return;
    ++FQueriesStarted;
    if (Batch) {
        // The number is raised before the batch sees the request, so its check for stale threads
        // already finds this frame's earlier reads outdated.
        Batch->Add(this, ++FRequestId, std::move(input));
        return;
    }
    FThread = std::make_unique<TWkdCfmQueryThread>(this, ++FRequestId, std::move(input));
    FThread->start();
}

void TWkdCfmFrame::ApplyResult(uint64_t requestId, const TWkdCfmQueryResult& result)
{
    // Only the answer to the latest request counts. If request 7 is still under way when 8 is
    // made, the answer to 7 is dropped here even when it arrives last.
    if (requestId != FRequestId)
        return;
    std::erase_if(FRetired, [](const std::unique_ptr<TWkdCfmQueryThread>& t) { return t->isFinished(); });
    TStringGridZr* g = WorkedConfirmedGrid;
    if (!result.Any) {
        for (int c = 1; c < g->ColCount(); ++c)
            for (int r = 1; r < g->RowCount(); ++r)
                g->SetCells(c, r, QString());
        IsEptyStat = true;
        SetVisibleForGrid(false);
    } else {
        IsEptyStat = false;
        SetVisibleForGrid(true);
        const bool split = SplitCfmTypeMenu->isChecked(), sent = ShowSentQSLMenu->isChecked();
        const uint32_t sentBits = SentChecked(), receivedBits = ReceivedChecked();
        for (int b = 0; b < BandList.size(); ++b) {
            // The result has its own order of bands and modes, so both are looked up by name. A
            // band missing from it leaves an empty cell, which overwrites whatever the grid held.
            const int rb = int(result.Bands.indexOf(BandList[b]));
            for (int m = 0; m < ModeList.size(); ++m) {
                TAwardCell cell;
                const QStringList& modes = ModesOfColumn(m);
                // Adds up all result cells that belong to one grid cell. If a column stands for
                // SSB and FM, both modes of the band are merged before the text is made, so one
                // confirmed mode is enough to be seen by WkdCfmCellText.
                if (rb >= 0)
                    for (const QString& mode : modes)
                        for (int rm = 0; rm < result.Modes.size(); ++rm)
                            if (result.Modes[rm].compare(mode, Qt::CaseInsensitive) == 0)
                                AddCell(cell, result.Cell(rb, rm));
                const QPoint p = CellOf(b, m);
                g->SetCells(p.x(), p.y(), WkdCfmCellText(cell, split, sent, sentBits, receivedBits));
            }
        }
    }
    g->viewport()->update();
    if (OnResultShown)
        OnResultShown(this);
}

// Shows the statistic for a value given by the caller, at once and without the timer. The same
// value as last time returns early, so repeated calls neither clear the grid nor query again.
void TWkdCfmFrame::PaintDXCCStatistic(const QString& value)
{
    if (value == LastDXCCStat)
        return;
    LastDXCCStat = value;
    ClearGrid();
    if (!Statistic)
        return;
    const TWkdCfmCondition condition = WkdCfmCondition(*Statistic, {value});
    if (!condition.Valid) {
        // An unknown country: an empty grid, and no answer of a query before.
        ++FRequestId;
        if (FThread)
            FThread->Stop();
        return;
    }
    StartQuery({value});
}

void TWkdCfmFrame::DrawCell(int col, int row, const QRect& rect, QPainter& canvas)
{
    TStringGridZr* g = WorkedConfirmedGrid;
    const QString text = g->Cells(col, row);
    QFont font = g->font();
    font.setBold(false);
    QColor pen = Qt::black;
    QColor fill;
    TActiveCall* active = ActiveCall();
    const QString currentBand = active ? active->BandADIF() : QString();
    QString currentMode = active ? active->Mode() : QString();
    // With groups the labels are group names, so the current mode must be turned into its group
    // before it can match one.
    if (UseDXCCModesMenu->isChecked())
        currentMode = StatisticModeColumn(currentMode, true);
    const bool inHint = !OnSetVisibleForGrid;  // the hint's frame has no window to size
    const TStatisticColors colours = StatisticColors();
    // The reverse of BandLabel, needed to compare a header with the current band's ADIF name.
    auto bandOfLabel = [this](const QString& label) {
        return UseADIFBandsMenu->isChecked() ? label : GetADIFBandFromBand(label.toDouble());
    };
    if (col == 0 && row == 0 && inHint) {
        font.setBold(true);
        pen = QColor(0x00, 0x00, 0xFF);
        fill = QColor(0xC0, 0xC0, 0xC0);
    } else if (col == 0 || row == 0) {
        fill = TitleColor ? TitleColor() : QColor(0xC0, 0xC0, 0xC0);
        // Bands are in the first column or the first row depending on orientation; the other
        // header holds modes. The header of the current band or mode is set in bold.
        const bool bandHeader = FBandsInRows ? col == 0 : row == 0;
        const bool current = bandHeader ? (!text.isEmpty() && bandOfLabel(text).compare(currentBand, Qt::CaseInsensitive) == 0)
                                        : (!text.isEmpty() && text.compare(currentMode, Qt::CaseInsensitive) == 0);
        font.setBold(current);
    } else {
        font.setBold(true);
        QString shown = text;
        // With the method shown, the first letter of the text gives the colour and is not drawn
        // for S and C: "CX" is painted in the confirmed colour and reads "X". A plain "W" is drawn
        // as it is.
        if (SplitCfmTypeMenu->isChecked()) {
            if (text.isEmpty())
                fill = Colour(colours.NoneQSO);
            else if (text == QLatin1String("W"))
                fill = Colour(colours.Wkd);
            else if (text.startsWith(u'S')) {
                fill = Colour(colours.Sent);
                shown = text.mid(1);
            } else if (text.startsWith(u'C')) {
                fill = Colour(colours.Cfm);
                shown = text.mid(1);
            } else
                fill = Colour(colours.NoneQSO);
        } else
            fill = Colour(text == QLatin1String("Wkd")   ? colours.Wkd
                          : text == QLatin1String("Snt") ? colours.Sent
                          : text == QLatin1String("Cfm") ? colours.Cfm
                                                         : colours.NoneQSO);
        canvas.fillRect(rect, fill);
        canvas.setFont(font);
        canvas.setPen(pen);
        canvas.drawText(rect, Qt::AlignCenter | Qt::TextDontClip, shown);
        // The frame around the current band and mode.
        const int b = FBandsInRows ? row - 1 : col - 1;
        const int m = FBandsInRows ? col - 1 : row - 1;
        // Headers have been dealt with above, so both positions are at least 0 here and only the
        // upper limit needs a test. It matters when the grid has more cells than the lists have
        // entries.
        if (b < BandList.size() && m < ModeList.size() && BandList[b].compare(currentBand, Qt::CaseInsensitive) == 0 &&
            ModeList[m].compare(currentMode, Qt::CaseInsensitive) == 0) {
            QColor frame = FrameColor ? FrameColor() : QColor(Qt::black);
            if (!FrameColor)
                if (TZrIniFile* ini = StatisticViewIni())
                    frame = ColorToQColor(ini->ReadInteger(QStringLiteral("WorkedConfirmedForm"), QStringLiteral("FrameColor"), 0));
            canvas.setPen(QPen(frame, 3));
            canvas.setBrush(Qt::NoBrush);
            // The pen is 3 wide and centred on its line, so the outline is drawn in by one pixel.
            // In a cell 40 wide the lines run at 1 and 38 and cover 0 to 2 and 37 to 39, which
            // keeps the frame out of the neighbouring cells.
            canvas.drawRect(rect.adjusted(1, 1, -2, -2));
        }
        return;
    }
    canvas.fillRect(rect, fill);
    canvas.setFont(font);
    canvas.setPen(pen);
    canvas.drawText(rect, Qt::AlignCenter | Qt::TextDontClip, text);
}

// Builds the query for the contacts behind a click: the corner takes all queried bands and modes,
// a label its band or mode, a cell both. False means there is nothing to list: no valid condition,
// a position outside the grid or an empty cell.
bool TWkdCfmFrame::QSOListQuery(int col, int row, QString& sql, QVariantMap& params) const
{
    if (!WhereStr_Current.Valid)
        return false;
    const TStringGridZr* g = WorkedConfirmedGrid;
    if (col < 0 || row < 0 || col >= g->ColCount() || row >= g->RowCount())
        return false;
    params = WhereStr_Current.Params;
    QString where = WhereStr_Current.Sql + DatePeriod.AddDatePeriodSQL(QStringLiteral("AND"), QString());
    // Makes one named parameter per value, so values are bound and not written into the text. SSB
    // and FM with the prefix StatMode give " AND Mode IN (:StatMode0,:StatMode1)".
    auto inList = [&params](const QString& field, const QStringList& values, const QString& prefix) {
        QStringList names;
        for (int i = 0; i < values.size(); ++i) {
            names << u':' + prefix + QString::number(i);
            params.insert(prefix + QString::number(i), values[i]);
        }
        return QStringLiteral(" AND ") + field + QStringLiteral(" IN (") + names.join(u',') + u')';
    };
    auto modesOf = [this](int m) { return ModesOfColumn(m); };
    // The plain name StatBand doesn't clash with the list's names, which carry a number.
    auto bandIs = [&params](const QString& band) {
        params.insert(QStringLiteral("StatBand"), band);
        return QStringLiteral(" AND BandADIF = :StatBand");
    };
    const int b = FBandsInRows ? row - 1 : col - 1;
    const int m = FBandsInRows ? col - 1 : row - 1;
    // In the corner both positions are -1, so it has to be handled before the test for labels,
    // which would otherwise find neither a band nor a mode.
    if (col == 0 && row == 0)
        where += inList(QStringLiteral("BandADIF"), BandStr, QStringLiteral("StatBand")) +
                 inList(QStringLiteral("Mode"), ModeStr, QStringLiteral("StatMode"));
    else if (b < 0 || m < 0) {
        // A label: its band, or its mode's log modes.
        if (b >= 0 && b < BandList.size())
            where += bandIs(BandList[b]);
        else if (m >= 0 && m < ModeList.size())
            where += inList(QStringLiteral("Mode"), modesOf(m), QStringLiteral("StatMode"));
        else
            return false;
    } else {
        if (b >= BandList.size() || m >= ModeList.size() || g->Cells(col, row).isEmpty())
            return false;
        where += FBandsInRows ? bandIs(BandList[b]) + inList(QStringLiteral("Mode"), modesOf(m), QStringLiteral("StatMode"))
                              : inList(QStringLiteral("Mode"), modesOf(m), QStringLiteral("StatMode")) + bandIs(BandList[b]);
    }
    sql = LogSelectText() + QStringLiteral(" WHERE ") + where;
    return true;
}

// A press that yields no query, on an empty cell or beside the grid's cells, closes the list
// opened by an earlier one.
void TWkdCfmFrame::GridMousePress(const QPoint& pos)
{
    const QModelIndex index = WorkedConfirmedGrid->indexAt(pos);
    QString sql;
    QVariantMap params;
    if (index.isValid() && QSOListQuery(index.column(), index.row(), sql, params)) {
        if (StatisticHooks().ShowQSOList)
            StatisticHooks().ShowQSOList(SelectedLogs, sql, params, DatePeriod);
    } else if (StatisticHooks().CloseQSOList)
        StatisticHooks().CloseQSOList();
}

bool TWkdCfmFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only noticed here and then goes on to the grid, so focus by click and other
    // handling still work.
    if (watched == WorkedConfirmedGrid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
            GridMousePress(me->position().toPoint());
    } else if (watched == WorkedConfirmedGrid && event->type() == QEvent::KeyPress) {
        // Keys are passed to the main form and end here, so the grid doesn't act on them as well
        // and typing can go on after a click into it.
        StatisticKeyToMainForm(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TWkdCfmFrame::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    if (FLayoutBuilt)
        SetGridWidth();
}

void TWkdCfmFrame::SelectBandMode()
{
    TSelectForm dialog(this);
    // The dialog gets the same section that BuildLayout reads, and that is how the choice gets
    // back. The section depends on the DXCC mode item, so the two must be taken from the same
    // state.
    dialog.IniSection = BandModeSection();
    QStringList bands, modes;
    FillADIFBandList(bands, true);
    FillStatisticModeList(modes, UseDXCCModesMenu->isChecked(), ModesInOpenLog());
    for (const QString& s : bands + modes) {
        auto* entry = new QListWidgetItem(s, dialog.SelectListBox);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Checked);
    }
    dialog.exec();
    // Done whatever way the dialog was closed; with nothing changed it only rebuilds the same
    // layout and asks again.
    BuildLayout();
    PaintStatistic();
}

void TWkdCfmFrame::SelectTimePeriod()
{
    if (TZrIniFile* ini = StatisticViewIni())
        if (DatePeriod.SelectDatePeriod(*ini, Section()))
            PaintStatistic();
}

void TWkdCfmFrame::SelectLogs()
{
    TLogDataModule* log = LogModule();
    if (!log)
        return;
    TSelectLogsForm dialog(log->LogConnection(), this);
    dialog.IniSection = Section();
    dialog.SetCheckedLogs(SelectedLogs);
    if (dialog.exec() == QDialog::Accepted) {
        // The choice is read back from the ini section given to the dialog, the same way as in
        // RestoreView. If the list is empty, StartQuery falls back to the open log.
        ReadSelectedLogsList(Section(), SelectedLogs);
        PaintStatistic();
    }
}
