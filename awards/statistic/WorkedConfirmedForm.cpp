/*
 * Runs a tool window that stacks one worked/confirmed frame per name in the statistics list stored
 * for the open log. CreateStatistic rebuilds the frames from that stored list, so a change to the
 * list goes through WriteList, then CreateStatistic, then StartStatistic to fill the new frames.
 * Open frames share one FrameHeight and frames without data can shrink to a title strip;
 * FCollapsed records which, index for index with StatisticFrame. FAdjusting tells resizeEvent
 * whether the window is resizing itself or is being resized from outside. The frames also share
 * FBatch, which has to outlive them.
 */
#include "WorkedConfirmedForm.h"
#include "StatisticCheckAction.h"
#include "StatisticHooks.h"
#include "StatisticToolForm.h"
#include "WkdCfmFrame.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "awards/SelectLogsForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/StringGridZr.h"
#include "log/LogDataModule.h"
#include "qso/entry/QSOEntryForm.h"
#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The form deletes itself on close, so the guarded pointer turns null then; callers have to fetch
// it anew and test it instead of keeping a copy.
QPointer<TWorkedConfirmedForm> gWorkedConfirmedForm;
const QString kWindowSection = QStringLiteral("WorkedConfirmedForm");
constexpr int kCollapsedHeight = 17;
constexpr int kLeastFrameHeight = 37;

// The constructor, the destructor and SaveState pass this same list, so that what is saved is also
// what is restored.
const QStringList& WindowProperties()
{
    static const QStringList props{QStringLiteral("HideStatisticIfEmptyMenu.Checked")};
    return props;
}
}  // namespace

TWorkedConfirmedForm* WorkedConfirmedForm() { return gWorkedConfirmedForm.data(); }

// Gives each log its own list: base "Main" with log "Home" yields "Stat_Main_Home". Without a log
// module both parts are empty and the key is "Stat__". It is computed at each call, so reads and
// writes follow the log open at that moment.
QString TWorkedConfirmedForm::StatisticsKey()
{
    TLogDataModule* log = LogModule();
    const QString base = log ? log->LogBase.GetBaseName() : QString();
    const QString name = log ? log->LogName() : QString();
    return QStringLiteral("Stat_") + base + u'_' + name;
}

TWorkedConfirmedForm::TWorkedConfirmedForm(QWidget* owner) : TCaptionPanelForm(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("WorkedConfirmedForm"));
    setWindowTitle(QStringLiteral("Worked/Confirmed"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FormPanel = new QWidget(this);
    FormPanel->setObjectName(QStringLiteral("FormPanel"));
    layout->addWidget(FormPanel, 1);
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    AddStatisticMenu = MainPopupMenu->addAction(QStringLiteral("Add/Change statistic"));
    AddStatisticMenu->setObjectName(QStringLiteral("AddStatisticMenu"));
    connect(AddStatisticMenu, &QAction::triggered, this, [this] { AddStatistic(); });
    // Has to exist before SaveRestoreForm below, which restores its checked state, and before
    // CreateStatistic, which copies that state into the frames.
    HideStatisticIfEmptyMenu = new TStatisticCheckAction(QStringLiteral("HideStatisticIfEmptyMenu"),
                                                         QStringLiteral("Hide statistic if Empty"), this);
    MainPopupMenu->addAction(HideStatisticIfEmptyMenu);
    connect(HideStatisticIfEmptyMenu, &QAction::triggered, this, [this](bool checked) { HideStatisticIfEmpty(checked); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { MainPopupMenu->popup(mapToGlobal(p)); });
    FrameTitleColor = palette().color(QPalette::Button);
    resize(403, 320);
    gWorkedConfirmedForm = this;
    // Must be created before CreateStatistic, which hands the raw pointer to the frames. The
    // predicate looks at StatisticFrame when called, so it also covers frames rebuilt later; it is
    // true while at least one frame's paint timer is running.
    FBatch = std::make_unique<TWkdCfmQueryBatch>([this] {
        return std::any_of(StatisticFrame.begin(), StatisticFrame.end(),
                           [](const TWkdCfmFrame* f) { return f->PaintStatisticTimer->isActive(); });
    });

    TZrIniFile* view = StatisticViewIni();
    // The handler keeps the frames' own on-top items in step with the window's; a null item counts
    // as unchecked.
    SaveRestoreForm(this, view, srfCreate, [this](QAction* item) {
        SwitchFormOnTop(this, item);
        for (TWkdCfmFrame* f : StatisticFrame)
            f->OntopMenu->setChecked(item && item->isChecked());
    }, WindowProperties());
    CreateStatistic();
    if (view) {
        // Read after the frames exist, which is harmless because they fetch both colours through
        // callbacks. Without a settings file the palette's button colour stays as the title
        // colour.
        FrameTitleColor = ColorToQColor(view->ReadInteger(kWindowSection, QStringLiteral("FrameTitleColor"),
                                                          QColorToColor(FrameTitleColor)));
        FrameColor = ColorToQColor(view->ReadInteger(kWindowSection, QStringLiteral("FrameColor"), 0));
        FrameHeight = view->ReadInteger(kWindowSection, QStringLiteral("FrameHeight"), 50);
    }
    // With hiding on, the frames start collapsed, before it is known whether they have data.
    // CreateStatistic has just set FCollapsed to false throughout, so flags and grids are switched
    // together here.
    if (!StatisticFrame.empty() && HideStatisticIfEmptyMenu->isChecked()) {
        FCollapsed.assign(StatisticFrame.size(), true);
        for (TWkdCfmFrame* f : StatisticFrame) {
            f->IsEptyStat = true;
            f->WorkedConfirmedGrid->hide();
        }
        resize(width(), int(StatisticFrame.size()) * 15);
    }
}

// The order matters: the window state is saved while the frames still exist, then the frames go,
// and FBatch last, because each frame holds a plain pointer to it.
TWorkedConfirmedForm::~TWorkedConfirmedForm()
{
    SaveRestoreForm(this, StatisticViewIni(), srfDestroy, {}, WindowProperties());
    ClearStatistic();
    FBatch.reset();  // cancels and waits for its reads
    // Cleared only if it still points here, so that a form created in the meantime stays
    // reachable.
    if (gWorkedConfirmedForm == this)
        gWorkedConfirmedForm = nullptr;
}

// Saves the same state as closing does, but leaves the window and its frames running.
void TWorkedConfirmedForm::SaveState()
{
    if (TZrIniFile* view = StatisticViewIni()) {
        SaveFormPos(this, view);
        view->SaveCompProp(this, WindowProperties());
    }
    for (TWkdCfmFrame* f : StatisticFrame)
        f->SaveFrame();
}

void TWorkedConfirmedForm::WriteList()
{
    if (TZrIniFile* view = StatisticViewIni())
        view->WriteList(QStringLiteral("Statistics"), StatisticsKey(), StatisticsWindow);
}

// Each frame saves itself before it is deleted. Both vectors are emptied together because they are
// indexed in parallel; pointers to the old frames are invalid afterwards.
void TWorkedConfirmedForm::ClearStatistic()
{
    for (TWkdCfmFrame* f : StatisticFrame) {
        f->SaveFrame();
        delete f;  // waits for its cancelled query
    }
    StatisticFrame.clear();
    FCollapsed.clear();
}

// Discards all frames and builds new ones from the stored list, not from StatisticsWindow, so a
// changed list has to be written first or the change is lost.
void TWorkedConfirmedForm::CreateStatistic()
{
    QStringList names;
    if (TZrIniFile* view = StatisticViewIni())
        view->ReadClearList(QStringLiteral("Statistics"), StatisticsKey(), names);
    // Blank and repeated entries would give nameless or duplicate frames. If nothing remains, or
    // there is no settings file, DXCC alone is shown.
    names.removeAll(QString());
    names.removeDuplicates();
    if (names.isEmpty())
        names << QStringLiteral("DXCC");
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Takes the cleaned and sorted names, so that index i means the same statistic here and in
    // StatisticFrame; HideStatistic relies on this.
    StatisticsWindow = names;
    ClearStatistic();
    const int count = int(names.size());
    for (int i = 0; i < count; ++i) {
        auto* f = new TWkdCfmFrame(FormPanel, this);
        f->setObjectName(WkdCfmFrameName(names[i]));
        f->setProperty("Tag", i);
        // Callbacks rather than copies: a colour chosen later reaches the frames with the next
        // repaint.
        f->TitleColor = [this] { return FrameTitleColor; };
        f->FrameColor = [this] { return FrameColor; };
        f->OnAddStatistic = [this](TWkdCfmFrame*) { AddStatistic(); };
        // Deferred to the event loop because HideStatistic deletes all frames, including the one
        // whose handler is still running. HideStatistic looks the pointer up before using it, in
        // case the frame is gone by then.
        f->OnHideStatistic = [this](TWkdCfmFrame* frame) { QTimer::singleShot(0, this, [this, frame] { HideStatistic(frame); }); };
        f->OnHideStatisticIfEmpty = [this](TWkdCfmFrame*, bool checked) {
            HideStatisticIfEmptyMenu->setChecked(checked);
            HideStatisticIfEmpty(checked);
        };
        f->OnOntop = [this](TWkdCfmFrame* frame) {
            if (QAction* onTop = findChild<QAction*>(QStringLiteral("OntopMenu"), Qt::FindDirectChildrenOnly)) {
                onTop->setChecked(frame->OntopMenu->isChecked());
                onTop->trigger();
                onTop->setChecked(!onTop->isChecked());
            }
        };
        f->OnSetVisibleForGrid = [this](TWkdCfmFrame* frame, bool visible) { FrameVisibility(frame, visible); };
        f->OnTitleColor = [this](TWkdCfmFrame*) { ChooseColour(true); };
        f->OnFrameColor = [this](TWkdCfmFrame*) { ChooseColour(false); };
        f->Batch = FBatch.get();
        f->RestoreView();
        f->InitAwardData(names[i]);
        f->ClearGrid();
        f->HideStatisticIfEmptyMenu->setChecked(HideStatisticIfEmptyMenu->isChecked());
        f->show();
        StatisticFrame.push_back(f);
    }
    FCollapsed.assign(StatisticFrame.size(), false);
    if (QAction* onTop = findChild<QAction*>(QStringLiteral("OntopMenu"), Qt::FindDirectChildrenOnly))
        for (TWkdCfmFrame* f : StatisticFrame)
            f->OntopMenu->setChecked(onTop->isChecked());
    // New frames and the batch take over the interval of the entry form's search timer; without
    // that form or timer they keep their defaults.
    if (TQSOEntryForm* entry = QSOEntryForm())
        if (QTimer* t = entry->findChild<QTimer*>(QStringLiteral("SearchInLocalBaseTimer")))
            SetTimerInterval(t->interval());
    FitFrames();
    // Before the first show this is left to showEvent, which fits the width itself.
    if (FShown)
        FitWidthToFrames();
}

// Maps a name to open frames: an empty one means all, "Call" means the six listed statistics as
// far as they are open, another at most one frame. Only the prefix is added here, so the name must
// already have the form used in the frames' object names.
std::vector<TWkdCfmFrame*> TWorkedConfirmedForm::FramesOf(const QString& statisticName) const
{
    std::vector<TWkdCfmFrame*> out;
    if (statisticName.isEmpty())
        return StatisticFrame;
    QStringList names;
    if (statisticName == QLatin1String("Call"))
        for (const char* n : {"DXCC", "P150C", "WAZ", "ITU", "CallWorked", "WPX"})
            names << QStringLiteral("StatisticFrame_") + QLatin1String(n);
    else
        names << QStringLiteral("StatisticFrame_") + statisticName;
    for (TWkdCfmFrame* f : StatisticFrame)
        if (names.contains(f->objectName())) {
            out.push_back(f);
            if (statisticName != QLatin1String("Call"))
                break;
        }
    return out;
}

TWkdCfmFrame* TWorkedConfirmedForm::Frame(const QString& awardName) const
{
    for (TWkdCfmFrame* f : StatisticFrame)
        if (f->AwardName == awardName)
            return f;
    return nullptr;
}

int TWorkedConfirmedForm::QueryReadsStarted() const { return FBatch->ReadsStarted(); }

void TWorkedConfirmedForm::StartStatistic(const QString& statisticName)
{
    if (!IsProgramWorking())
        return;
    // Painting may collapse or open frames and so resize the window; with the flag set,
    // resizeEvent only places the frames again and does not derive a new FrameHeight.
    FAdjusting = true;
    for (TWkdCfmFrame* f : FramesOf(statisticName))
        f->PaintStatistic();
    FAdjusting = false;
}

void TWorkedConfirmedForm::StopStatistic(const QString& statisticName)
{
    if (!IsProgramWorking())
        return;
    FAdjusting = true;
    for (TWkdCfmFrame* f : FramesOf(statisticName)) {
        f->ClearGrid();
        // Only a stop of all statistics also asks the frames to hide their grids; a stop by name
        // just clears the cells.
        if (statisticName.isEmpty())
            f->SetVisibleForGrid(false);
    }
    FAdjusting = false;
}

void TWorkedConfirmedForm::AddStatistic()
{
    TSelectLog_AwardForm dialog(this);
    for (const QString& name : WkdCfmStatisticNames()) {
        auto* item = new QListWidgetItem(name, dialog.CheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(StatisticsWindow.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (dialog.exec() == QDialog::Accepted) {
        QStringList chosen;
        for (int i = 0; i < dialog.CheckListBox->count(); ++i)
            if (dialog.CheckListBox->item(i)->checkState() == Qt::Checked)
                chosen << dialog.CheckListBox->item(i)->text();
        // An empty choice is still carried out after the warning: the empty list is stored and
        // CreateStatistic falls back to DXCC.
        if (chosen.isEmpty())
            MSG(QStringLiteral("No statistic selected!"), QStringLiteral("Warning!"), MB_ICONWARNING);
        StatisticsWindow = chosen;
        WriteList();
        CreateStatistic();
        StartStatistic(QString());
    }
    // CreateStatistic may have sorted the list or put in DXCC, so the list really shown is stored
    // once more. After a cancel this writes the unchanged list.
    WriteList();
}

// The last remaining statistic cannot be hidden. The frame's position in StatisticFrame serves as
// index into StatisticsWindow, which holds the names in the same order.
void TWorkedConfirmedForm::HideStatistic(TWkdCfmFrame* frame)
{
    if (StatisticsWindow.size() <= 1 || !frame)
        return;
    const auto it = std::find(StatisticFrame.begin(), StatisticFrame.end(), frame);
    if (it == StatisticFrame.end())
        return;
    StatisticsWindow.removeAt(int(it - StatisticFrame.begin()));
    WriteList();
    CreateStatistic();
    StartStatistic(QString());
}

void TWorkedConfirmedForm::HideStatisticIfEmpty(bool value)
{
    HideStatisticIfEmptyMenu->setChecked(value);
    for (TWkdCfmFrame* f : StatisticFrame)
        f->HideStatisticIfEmptyMenu->setChecked(value);
    // Switching the option off reopens the collapsed frames before FitFrames, which then divides
    // the height among all of them. Switching it on collapses nothing here; that comes through
    // FrameVisibility.
    if (!value)
        for (size_t i = 0; i < StatisticFrame.size(); ++i)
            if (FCollapsed[i]) {
                FCollapsed[i] = false;
                StatisticFrame[i]->WorkedConfirmedGrid->show();
            }
    FitFrames();
    StartStatistic(QString());
}

void TWorkedConfirmedForm::SetTimerInterval(int ms)
{
    for (TWkdCfmFrame* f : StatisticFrame)
        f->SetTimerInterval(ms);
    FBatch->SetWaitInterval(ms);
}

// Only repaints the grids; no statistic is read again.
void TWorkedConfirmedForm::BandModeChangeProc()
{
    for (TWkdCfmFrame* f : StatisticFrame)
        f->WorkedConfirmedGrid->viewport()->update();
}

void TWorkedConfirmedForm::FrameVisibility(TWkdCfmFrame* frame, bool visible)
{
    const auto it = std::find(StatisticFrame.begin(), StatisticFrame.end(), frame);
    if (it == StatisticFrame.end())
        return;
    const size_t i = size_t(it - StatisticFrame.begin());
    if (visible == !FCollapsed[i])
        return;  // shown already, or hidden already
    // Collapsing is allowed only while the hide option is on; opening is always allowed.
    if (!visible && !HideStatisticIfEmptyMenu->isChecked())
        return;
    FCollapsed[i] = !visible;
    frame->WorkedConfirmedGrid->setVisible(visible);
    // The window grows or shrinks by the frame's change of height.
    const int before = FormPanel->height();
    // For three open frames of 50 in a panel of 150, collapsing one gives 50 + 50 + 17 = 117, so
    // the window loses 33 and the other two keep their height.
    const int after = PanelHeightFor();
    FAdjusting = true;
    resize(width(), std::max(1, height() + after - before));
    FAdjusting = false;
    // Needed besides the resize, since resizeEvent does nothing before the first show and does not
    // come when the size stays the same.
    LayoutFrames();
}

int TWorkedConfirmedForm::PanelHeightFor() const
{
    int h = 0;
    for (size_t i = 0; i < StatisticFrame.size(); ++i)
        h += FCollapsed[i] ? kCollapsedHeight : std::max(FrameHeight, kLeastFrameHeight);
    return h;
}

void TWorkedConfirmedForm::LayoutFrames()
{
    int y = 0;
    for (size_t i = 0; i < StatisticFrame.size(); ++i) {
        const int h = FCollapsed[i] ? kCollapsedHeight : std::max(FrameHeight, kLeastFrameHeight);
        StatisticFrame[i]->setGeometry(0, y, FormPanel->width(), h);
        y += h;
    }
    // The least height the rules allow: 37 a frame, 17 a collapsed one;
    // with "Hide statistic if Empty" and no data anywhere, no other height.
    const int n = int(StatisticFrame.size());
    const bool hide = HideStatisticIfEmptyMenu->isChecked();
    const bool anyData = std::find(FCollapsed.begin(), FCollapsed.end(), false) != FCollapsed.end();
    // Three collapsed frames fix the panel at 51, so the window cannot be stretched over empty
    // space.
    if (hide && !anyData && n > 0)
        FormPanel->setFixedHeight(kCollapsedHeight * n);
    else {
        // Both limits are set again because setFixedHeight above had set both; otherwise a panel
        // once fixed could never grow.
        FormPanel->setMinimumHeight(hide ? kCollapsedHeight * n : kLeastFrameHeight * n);
        FormPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Derives FrameHeight from the panel's present height, the reverse of FrameVisibility, which keeps
// FrameHeight and changes the window. The result is stored for the next start.
void TWorkedConfirmedForm::FitFrames()
{
    const int n = int(StatisticFrame.size());
    if (n == 0)
        return;
    const int panel = FormPanel->height();
    // A panel of 200 with four frames gives 50 each; one of 100 would give 25, which is raised to
    // 37.
    if (!HideStatisticIfEmptyMenu->isChecked())
        FrameHeight = std::max(kLeastFrameHeight, panel / n);
    else {
        const int empty = int(std::count(FCollapsed.begin(), FCollapsed.end(), true));
        // With a panel of 200 and one of four frames collapsed, the other three get (200 - 17) / 3
        // = 61. When all are collapsed the old FrameHeight is kept for the first one that opens,
        // which also avoids a division by zero.
        if (empty < n)
            FrameHeight = std::max(kLeastFrameHeight, int(std::lround(double(panel - kCollapsedHeight * empty) / (n - empty))));
    }
    LayoutFrames();
    if (TZrIniFile* view = StatisticViewIni())
        view->WriteInteger(kWindowSection, QStringLiteral("FrameHeight"), FrameHeight);
}

void TWorkedConfirmedForm::showEvent(QShowEvent* e)
{
    TCaptionPanelForm::showEvent(e);
    if (FShown)
        return;
    // Set before the restore, so that a resize caused by it is already handled by resizeEvent.
    FShown = true;
    RestoreFormStateAndStyle(this, StatisticViewIni());
    FitFrames();
    // Put off until the event loop runs again, so the widths are measured once the window has been
    // shown and laid out.
    QTimer::singleShot(0, this, [this] { FitWidthToFrames(); });
}

void TWorkedConfirmedForm::FitWidthToFrames()
{
    // As wide as the widest frame's table needs (every band label whole),
    // within the screen; a narrower window scrolls the frames' tables.
    if (StatisticFrame.empty() || WindowWidthKept(this))
        return;
    int needed = 0;
    for (const TWkdCfmFrame* f : StatisticFrame)
        needed = std::max(needed, f->NeededGridWidth());
    const QWidget* grid = StatisticFrame.front()->WorkedConfirmedGrid;
    const int wanted = WindowSizeFor(this, grid, QSize(needed, grid->height())).width();
    // The window is only ever widened here, so a larger width is left alone.
    if (wanted <= width())
        return;
    resize(wanted, height());
    // Wider, it stays on its screen.
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        const QRect frame = frameGeometry();
        // If the frame ends at 2000 and the screen at 1919, the window moves 81 to the left, but
        // not beyond the screen's left edge.
        if (frame.right() > area.right())
            move(std::max(area.left(), pos().x() - (frame.right() - area.right())), pos().y());
    }
}

// Before the first show there is nothing to fit, as showEvent does it. Later a resize from outside
// sets a new FrameHeight, while one made under FAdjusting only places the frames.
void TWorkedConfirmedForm::resizeEvent(QResizeEvent* e)
{
    TCaptionPanelForm::resizeEvent(e);
    if (!FShown)
        return;
    if (FAdjusting)
        LayoutFrames();
    else
        FitFrames();
}

void TWorkedConfirmedForm::keyPressEvent(QKeyEvent* e) { StatisticKeyToMainForm(e); }

void TWorkedConfirmedForm::ChooseColour(bool title)
{
    const QColor start = title ? FrameTitleColor : FrameColor;
    const QColor chosen = QColorDialog::getColor(start, this);
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (!chosen.isValid())
        return;
    (title ? FrameTitleColor : FrameColor) = chosen;
    if (TZrIniFile* view = StatisticViewIni())
        view->WriteInteger(kWindowSection, title ? QStringLiteral("FrameTitleColor") : QStringLiteral("FrameColor"),
                           QColorToColor(chosen));
    for (QWidget* w : QApplication::topLevelWidgets())
        w->update();
    for (TWkdCfmFrame* f : StatisticFrame)
        f->WorkedConfirmedGrid->viewport()->update();
}
