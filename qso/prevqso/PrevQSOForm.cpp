/*
 * Lists earlier QSOs with the active call, one frame per selected log, and in a second window the
 * rows of a ready SQL command. For a call, a frame waits on a short timer and lets a worker thread
 * collect the matching keys over its own connection. The keys return queued to the main thread,
 * where the frame opens its data set on just those rows. A frame owns its data set and at most one
 * thread, and drops results of a thread that is no longer its current one. Frames save their view
 * when removed and read it back when created.
 */
#include "PrevQSOForm.h"
#include "Utils/station/ProgramServices.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogTableModel.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/call/ActiveCall.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/GridSettingsForm.h"
#include "qso/grid/LogGridPaint.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/SqlFilterGuard.h"
#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QHBoxLayout>
#include <algorithm>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace {

// Set by the window's constructor and cleared by its destructor, so each is null while its window
// does not exist.
TPrevQSOForm* GPrevQSOForm = nullptr;
TPrevQSOForm* GQSOForBandModeForm = nullptr;

// Indexed by rule number, not by place in the menu. The names are also the keys under which the
// ticks are saved, so renaming one loses its saved state.
const char* const PrevQSOMaskItems[] = {"UseMaskMenu0", "UseMaskMenu1", "UseMaskMenu2", "UseMaskMenu3", "UseMaskMenu4"};
// Menu order of the rules: "Full compliance", "+ Slashes", "From begin call", "*Call*", "*HomeCall*".
const int PrevQSOMenuOrder[] = {0, 1, 3, 4, 2};
const char* const PrevQSOMaskCaptions[] = {"Full compliance", "Full compliance + Slashes", "Use *HomeCall* mask", "From begin call",
                                           "Use *Call* mask"};
const char* const PrevQSOTickItems[] = {"SelectDupeQSOMenu", "ExactMatchMenu", "EditQSLStatusMenu", "UseFilterMenu"};
const char* const PrevQSOQslFields[] = {"QSLR", "QSLS", "LoTWR", "LoTWS", "eQSLR", "eQSLS", "ClublogR", "ClublogS"};

// Null when the hook is not set; the frames then neither save nor restore their view.
TZrIniFile* PrevQSOViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// Progress callback for SQLite: a result other than zero interrupts the running statement. The
// flag points to the caller's function object, which has to outlive the handler.
int PrevQSOProgress(void* flag)
{
    const auto* terminated = static_cast<const std::function<bool()>*>(flag);
    return (*terminated)() ? 1 : 0;
}

// The frame rows of a list of keys; integers from the database only.
QString PrevQSOKeyCondition(const std::vector<int64_t>& keys)
{
    // An empty search still needs a condition, so that the data set opens with its columns and no
    // rows; this relies on no record having the key -1.
    if (keys.empty())
        return QStringLiteral("KeyField = -1");
    // The keys 5 and 9 give "KeyField IN (5,9)".
    QString s = QStringLiteral("KeyField IN (");
    s.reserve(int(keys.size()) * 8 + 16);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            s += u',';
        s += QString::number(keys[i]);
    }
    return s + u')';
}

// Sorting by date takes the time along in the same direction, so that the QSOs of one day stay in
// sequence. An empty field name counts as the date.
std::vector<TZrOrderKey> PrevQSOOrder(const QString& field, bool ascending)
{
    if (field.compare(QLatin1String("DateQSO"), Qt::CaseInsensitive) == 0 || field.isEmpty())
        return {{QStringLiteral("DateQSO"), ascending}, {QStringLiteral("TimeQSO"), ascending}};
    return {{field, ascending}};
}

}  // namespace

// One set of hooks for the whole program, made on the first call. The hooks used here are tested
// before they are called, so each may stay unset.
TPrevQSOHooks& PrevQSOHooks()
{
    static TPrevQSOHooks hooks;
    return hooks;
}

TPrevQSOForm* PrevQSOForm() { return GPrevQSOForm; }
TPrevQSOForm* QSOForBandModeForm() { return GQSOForBandModeForm; }

// Rule 0, full compliance, overrides the menu when all three flags hold. Otherwise the menu's rule
// stands, and a number out of range falls back to 3: a rule of 2 stays 2, a rule of 7 becomes 3.
uint8_t PrevQSOSearchRule(uint8_t menuRule, bool entryWindowOwnsCall, bool callFromSpot, bool exactIfFromSpot)
{
    if (entryWindowOwnsCall && callFromSpot && exactIfFromSpot)
        return 0;
    return menuRule > 4 ? 3 : menuRule;
}

// The call is trimmed and encoded because it becomes part of the address. An unknown site number
// gives an empty string.
QString PrevQSOWebAddress(int site, const QString& call)
{
    const QString c = EncodeURLParam(call.trimmed());
    switch (site) {
    case 0: return QStringLiteral("https://www.qrz.com/db/") + c;
    case 1: return QStringLiteral("https://www.qrz.ru/db/") + c;
    case 2: return QStringLiteral("https://www.hamqth.com/") + c;
    default: return QString();
    }
}

// Makes the command of one frame from the shared text. The period's placeholders get the frame's
// index, so frame 2 has :BeginDateQSO2, and the parameters are requested with the same suffix so
// that the names match.
TBandModeCommand BandModeCommandText(const QString& commandText, int index, const QString& logName, const TDatePeriod& period)
{
    TBandModeCommand r;
    r.Sql = commandText;
    const QString suffix = QString::number(index);
    // Only a period with both ends in use can be wrong, and equal dates pass.
    r.WrongPeriod = period.UseFrom() && period.UseTo() && period.FromDate() > period.ToDate();
    if (!r.WrongPeriod) {
        if (period.UseFrom())
            r.Sql.replace(QStringLiteral(":BeginDateQSO"), QStringLiteral(":BeginDateQSO") + suffix);
        if (period.UseTo())
            r.Sql.replace(QStringLiteral(":EndDateQSO"), QStringLiteral(":EndDateQSO") + suffix);
        r.Params = period.DatePeriodParameters(suffix);
    }
    // The marker is 9 characters long, and just its first occurrence is replaced.
    const int at = r.Sql.indexOf(QStringLiteral("%LOGNAME%"));
    if (at >= 0)
        r.Sql.replace(at, 9, BracketJetName(logName));
    return r;
}

// Returns the keys of the rows that meet the query's condition, or an empty list if none do. A
// stop and a failure both end in an exception, so the caller cannot take part of a list for the
// whole.
std::vector<int64_t> SearchPrevQSOKeys(TZrConnection& connection, const TLogQueryText& query, const std::function<bool()>& terminated)
{
    // Only the keys: the Call index answers the condition without the rows.
    const int from = query.Sql.indexOf(QStringLiteral(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        throw EZrException(QStringLiteral("Wrong previous QSO query"));
    TSqliteStatementCache statements(connection);
    std::vector<int64_t> keys;
    sqlite3* db = statements.Handle();
    std::optional<TSqliteProgressStop> stop;
    // The operator's own SQL ("Use filter") runs under its filter's bound,
    // the thread's end its Break.
    std::optional<TSqliteRunGuard> bound;
    if (query.RunBound) {
        // A copy is changed here, so the query keeps its own bound.
        TSqlRunBound b = *query.RunBound;
        b.Break = [&terminated](int64_t) { return terminated && terminated(); };
        b.Ended = nullptr;
        bound.emplace(db, b);
    } else if (terminated) {
        // The callback is polled while a statement runs, so a long scan that yields no row can
        // still be ended. The const is dropped just to pass the void pointer; PrevQSOProgress
        // reads the function as const again.
        stop.emplace(db, 2000, PrevQSOProgress, const_cast<std::function<bool()>*>(&terminated));
    }
    try {
        // Everything from the first FROM on is kept, so "SELECT * FROM Log WHERE x" runs as
        // "SELECT KeyField FROM Log WHERE x". That first FROM has to belong to the outer SELECT.
        TSqliteStatement& s = statements.Get(QStringLiteral("SELECT KeyField") + query.Sql.mid(from));
        s.Bind(query.Params);
        while (s.Step())
            keys.push_back(s.Value(0).toLongLong());
    } catch (...) {
        // The text has to be fetched now, because it comes from the guard that is reset below.
        const QString stopped = bound && bound->TimedOut() ? bound->Failure(SQLITE_INTERRUPT) : QString();
        stop.reset();
        bound.reset();
        statements.Clear();
        // A requested end comes before the other reasons, so an interrupted statement is not
        // reported as a filter or database error.
        if (terminated && terminated())
            throw EZrException(QStringLiteral("terminated"));
        if (!stopped.isEmpty())
            throw EZrException(QStringLiteral("The filter is not used: ") + stopped);
        throw;
    }
    stop.reset();
    bound.reset();
    statements.Clear();
    return keys;
}

// --- Search thread -----------------------------------------------------------

TLogDataThread::TLogDataThread(TPrevQSOFrame* frame, TLogDataModule& module, bool gotoNext, bool useFilter, uint8_t callMaskType,
                               const QString& call, const QString& logName)
    : FFrame(frame), FGotoNext(gotoNext), FCall(call), FFileName(module.LogConnection().FileName())
{
    // The query reads the log module's filter: it is made here, on the main thread.
    if (call.size() > 2)
        FQuery = OpenLogQuery(&module, logName, call, callMaskType, frame ? &frame->DatePeriod : nullptr, useFilter, QString());
}

// The worker's side of a search: it reports the start, collects the keys and hands them over.
// Errors cross to the main thread as text, because an exception must not leave the thread
// function. A call of two characters or fewer is handed over as done, with no keys and without
// opening the file.
void TLogDataThread::Execute()
{
    QPointer<TPrevQSOFrame> frame = FFrame;
    auto handOver = [this, frame](std::function<void(TPrevQSOFrame*)> step) {
        // Queued, never waited for: the frame may end this thread while a hand-over is pending.
        if (!frame)
            return;
        QMetaObject::invokeMethod(
            frame.data(),
            [frame, step = std::move(step)] {
                // Tested again on the main thread, since the frame or the program may have ended
                // between queueing and running.
                if (frame && IsProgramWorking())
                    step(frame.data());
            },
            Qt::QueuedConnection);
    };
    if (FCall.size() <= 2) {
        handOver([this](TPrevQSOFrame* f) { f->SearchDone(this, {}, QString()); });
        return;
    }
    handOver([this](TPrevQSOFrame* f) { f->SearchStarted(this, FCall); });
    std::vector<int64_t> keys;
    QString error;
    try {
        // The thread opens its own connection from the file name, so the log module's connection
        // is not used off the main thread.
        TZrConnection connection;
        connection.Open(FFileName);
        keys = SearchPrevQSOKeys(connection, FQuery, [this] { return Terminated(); });
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // After a request to end, the frame either wants a newer call or is being destroyed, so no
    // result is sent.
    if (Terminated())
        return;
    handOver([this, keys = std::move(keys), error](TPrevQSOFrame* f) { f->SearchDone(this, keys, error); });
}

// --- Frame -------------------------------------------------------------------

TPrevQSOFrame::TPrevQSOFrame(TPrevQSOForm& owner, TLogDataModule& module, const QString& logName, int index)
    : QWidget(owner.FormPanel()), FOwner(owner), FModule(module), FActiveLog(logName), FDataSet(std::make_unique<TZrDataSet>(module.LogConnection()))
{
    // The name, such as PrevQSOForm_0, is also the settings section of the frame. The view is
    // therefore kept by position, not by log.
    setObjectName(owner.objectName() + u'_' + QString::number(index));
    setProperty("Tag", index);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FNamePanel = new QLabel(this);
    FNamePanel->setObjectName(QStringLiteral("PrevQSONamePanel"));
    layout->addWidget(FNamePanel);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("PrevQSOGrid"));
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->verticalHeader()->hide();
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Replaces the grid's own bar, hidden above, and counts in record numbers of the data set.
    FScrollBar = new QScrollBar(Qt::Vertical, this);
    FScrollBar->setObjectName(QStringLiteral("PrevQSOGridScrollBar"));
    row->addWidget(FGrid);
    row->addWidget(FScrollBar);
    layout->addLayout(row);

    // The data runs from the data set through FModel and FColumns to the grid, while the delegate
    // is given FModel directly.
    FModel = new TLogTableModel(*FDataSet, this);
    FColumns = new TGridColumnModel(this);
    FColumns->DataSet = FDataSet.get();
    FColumns->setSourceModel(FModel);
    FGrid->setModel(FColumns);
    FDelegate = new TLogGridDelegate(*FModel, this);
    FGrid->setItemDelegate(FDelegate);
    // The grid follows the data set's current record and keeps its column. With no current cell
    // the column is -1, which max turns into 0. The row test skips a move the grid has already
    // made.
    connect(FModel, &TLogTableModel::currentRowChanged, this, [this](int r) {
        if (r >= 0 && FGrid->currentIndex().row() != r)
            FGrid->setCurrentIndex(FColumns->index(r, std::max(FGrid->currentIndex().column(), 0)));
        SyncScrollBar();
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { SyncScrollBar(); });
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TPrevQSOFrame::TitleClick);
    connect(FScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (!FDataSet->Active())
            return;
        int position = FScrollBar->value();
        // Steps, pages and the two ends have codes of their own; every other action counts as
        // scTrack.
        const TScrollCode code = action == QAbstractSlider::SliderSingleStepAdd ? TScrollCode::scLineDown
                                 : action == QAbstractSlider::SliderSingleStepSub ? TScrollCode::scLineUp
                                 : action == QAbstractSlider::SliderPageStepAdd ? TScrollCode::scPageDown
                                 : action == QAbstractSlider::SliderPageStepSub ? TScrollCode::scPageUp
                                 : action == QAbstractSlider::SliderToMinimum ? TScrollCode::scTop
                                 : action == QAbstractSlider::SliderToMaximum ? TScrollCode::scBottom
                                                                              : TScrollCode::scTrack;
        ScrollDataSetByScrollCode(FScrollBar, *FDataSet, 10, position, code);
    });
    // Both filters are needed: mouse events arrive at the viewport, keys at the grid itself.
    FGrid->viewport()->installEventFilter(this);
    FGrid->installEventFilter(this);
    FSearchTimer = new QTimer(this);
    FSearchTimer->setObjectName(QStringLiteral("SearchTimer"));
    // Each new call restarts these 100 ms, so a call typed quickly is searched once it rests. The
    // timer repeats until SearchTimerTimer stops it.
    FSearchTimer->setInterval(100);
    // Tag 1 asks the next search to step on to the following record. The flag toggles set it and
    // SearchTimerTimer takes it back.
    FSearchTimer->setProperty("Tag", 0);
    connect(FSearchTimer, &QTimer::timeout, this, &TPrevQSOFrame::SearchTimerTimer);
    DatePeriod.OnDatePeriodChanged = [this](TDatePeriod*) { SetCaption(); };
    BuildMenu();
}

TPrevQSOFrame::~TPrevQSOFrame()
{
    // The timer goes first, so that no timeout can start another search while the thread is being
    // ended.
    FSearchTimer->stop();
    if (FThread) {
        // Terminate only asks for the end. The wait has to finish before the delete, because the
        // thread must not be destroyed while it still runs.
        FThread->Terminate();
        FThread->wait();
        delete FThread;
    }
    FDataSet->Close();
    // The model (a child) unlinks itself from the data set, which goes with
    // the members before the children are freed.
    delete FModel;
    FModel = nullptr;
}

QString TPrevQSOFrame::Section() const { return objectName(); }

// Finds an item by its object name, entries of submenus included. An unknown name gives null, and
// callers with a fixed name use the result untested, so names here and in BuildMenu have to agree.
QAction* TPrevQSOFrame::Action(const QString& objectName) const { return FMenu->findChild<QAction*>(objectName); }

// Creates the menu with named items, since the other methods keep no pointers and look up ticks
// through Action. The ticks themselves hold the frame's options.
void TPrevQSOFrame::BuildMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("PrevQSOPopupMenu"));
    auto item = [this](QMenu* menu, const QString& name, const QString& caption, bool checkable, const std::function<void()>& click) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setParent(FMenu);
        a->setCheckable(checkable);
        // The triggered signal comes from a click and not from setChecked, so RestoreView can set
        // ticks without starting a search.
        if (click)
            connect(a, &QAction::triggered, this, click);
        return a;
    };
    item(FMenu, QStringLiteral("OnTopMenu"), QStringLiteral("On Top"), true, [this] {
        // The tick goes through the window, which passes it on to the menus of all its frames.
        FOwner.SetOnTop(Action(QStringLiteral("OnTopMenu"))->isChecked());
    });
    QMenu* mask = FMenu->addMenu(QStringLiteral("Use \"Mask\" for Call"));
    mask->setObjectName(QStringLiteral("UseMaskMenu"));
    // The group is exclusive: ticking one rule unticks the others, which MenuRule and RestoreView
    // rely on.
    auto* group = new QActionGroup(this);
    for (int rule : PrevQSOMenuOrder) {
        QAction* a = item(mask, QString::fromLatin1(PrevQSOMaskItems[rule]), QString::fromLatin1(PrevQSOMaskCaptions[rule]), true, [this] {
            StartPrevQSOSearch();
        });
        group->addAction(a);
        // "From begin call" holds until RestoreView finds a saved choice.
        a->setChecked(rule == 3);
    }
    mask->addSeparator();
    // Needs no click handler, as the tick is read when the next search is prepared.
    item(mask, QStringLiteral("ExactMatchMenu"), QStringLiteral("Full compliance if Call from Spots"), true, nullptr);
    item(mask, QStringLiteral("UseFilterMenu"), QStringLiteral("Use filter"), true, [this] { StartPrevQSOSearch(); });
    item(FMenu, QStringLiteral("SelectTimePeriodMenu"), QStringLiteral("Select time period"), false, [this] {
        if (TZrIniFile* view = PrevQSOViewIni(); view && DatePeriod.SelectDatePeriod(*view, Section()))
            StartPrevQSOSearch();
    });
    item(FMenu, QStringLiteral("SelectDupeQSOMenu"), QStringLiteral("Select dupe QSO"), true, [this] { UpdateGreyOut(); });
    item(FMenu, QStringLiteral("SelectLogsMenu"), QStringLiteral("Select logs"), false, [this] {
        QStringList logs = TPrevQSOForm::LogsForSearch();
        if (!PrevQSOHooks().SelectLogs || !PrevQSOHooks().SelectLogs(QStringLiteral("PrevQSOLogs"), logs))
            return;
        // Has to run before the rebuild below, which asks for the list of logs again.
        if (PrevQSOHooks().ReloadLogsForSearch)
            PrevQSOHooks().ReloadLogsForSearch();
        // The frames go, this one with them: rebuild from the window's event loop.
        QTimer::singleShot(0, &FOwner, [form = QPointer<TPrevQSOForm>(&FOwner)] {
            if (form)
                form->CreatePrevQSOFrames(TPrevQSOForm::LogsForSearch());
        });
    })->setEnabled(bool(PrevQSOHooks().SelectLogs));
    FMenu->addSeparator()->setObjectName(QStringLiteral("WebSeparator"));
    item(FMenu, QStringLiteral("QRZComMenu"), QStringLiteral("Open in QRZ.com"), false, [this] { OpenWebItem(0); });
    item(FMenu, QStringLiteral("QRZRuMenu"), QStringLiteral("Open in QRZ.ru"), false, [this] { OpenWebItem(1); });
    item(FMenu, QStringLiteral("HamQTHMenu"), QStringLiteral("Open in HamQTH"), false, [this] { OpenWebItem(2); });
    QMenu* setup = FMenu->addMenu(QStringLiteral("Setup..."));
    item(setup, QStringLiteral("SetupColumnsMenu"), QStringLiteral("Setup columns"), false, [this] {
        ShowGridSettingsForm(*FGrid, u'_' + FActiveLog);
    });
    item(setup, QStringLiteral("SetFontMenu"), QStringLiteral("Set font"), false, [this] { SelectGridFont(*FGrid); });
    item(setup, QStringLiteral("SetColorMenu"), QStringLiteral("Set color"), false, [this] { SelectGridColor(*FGrid); });
    item(FMenu, QStringLiteral("EditQSLStatusMenu"), QStringLiteral("Allowed edit QSL status"), true, nullptr);
    // A window for a ready command has no use for the call rules, the choice of logs or the QSL
    // flags, so their items are hidden. The QSL tick is cleared as well, because CellClicked tests
    // the tick and not whether the item is visible.
    if (FOwner.IsBandModeList()) {
        for (const char* name : {"SelectDupeQSOMenu", "SelectLogsMenu", "EditQSLStatusMenu", "WebSeparator"})
            if (QAction* a = Action(QString::fromLatin1(name)))
                a->setVisible(false);
        mask->menuAction()->setVisible(false);
        Action(QStringLiteral("EditQSLStatusMenu"))->setChecked(false);
    }
}

void TPrevQSOFrame::contextMenuEvent(QContextMenuEvent* event) { FMenu->popup(event->globalPos()); }

// Gives the index into PrevQSOMaskItems, not the place in the menu: "From begin call" stands third
// there but is rule 3 counted from 0. With nothing ticked the result is 3 as well.
uint8_t TPrevQSOFrame::MenuRule() const
{
    for (uint8_t rule = 0; rule < 5; ++rule)
        if (Action(QString::fromLatin1(PrevQSOMaskItems[rule]))->isChecked())
            return rule;
    return 3;
}

// Prepares a search for the active call and leaves its start to the timer. It does nothing in a
// window with another name, whose rows come from a command. A call shorter than three characters
// empties the list instead.
void TPrevQSOFrame::StartPrevQSOSearch()
{
    if (FOwner.objectName() != QLatin1String("PrevQSOForm"))
        return;
    FSearchTimer->stop();
    TActiveCall* active = ActiveCall();
    const QString call = active ? active->Call() : QString();
    if (call.size() < 3) {
        PrevQSOSearchCall.clear();
        UpdateGreyOut();
        ClearList();
        return;
    }
    // From here on active is not null, since without it the call would have been empty. The
    // grey-out is refreshed now and does not wait for the new rows.
    UpdateGreyOut();
    CallMaskType = PrevQSOSearchRule(MenuRule(), active->IsQSOEntryForm(), active->QSOEntryCallFromSpot(),
                                     Action(QStringLiteral("ExactMatchMenu"))->isChecked());
    PrevQSOSearchCall = call;
    FSearchTimer->start();
}

// Starts the prepared search, or, while the previous thread still runs, asks that one to end and
// tries again at the next timeout. The main thread thus does not block, and a frame has no two
// searches at once.
void TPrevQSOFrame::SearchTimerTimer()
{
    if (!FreeFinishedThread(FThread)) {
        // The newest call wins: end the running search and come back.
        FThread->Terminate();
        FSearchTimer->start();
        return;
    }
    FSearchTimer->stop();
    // Read and cleared together, so the step to the next record applies to one search only.
    const bool gotoNext = FSearchTimer->property("Tag").toInt() == 1;
    FSearchTimer->setProperty("Tag", 0);
    if (PrevQSOSearchCall.isEmpty())
        return;
    // A hidden item does not count: RestoreView hides it for logs other than the module's current
    // one.
    const QAction* useFilter = Action(QStringLiteral("UseFilterMenu"));
    FThread = new TLogDataThread(this, FModule, gotoNext, useFilter->isVisible() && useFilter->isChecked(), CallMaskType, PrevQSOSearchCall,
                                 FActiveLog);
    // Stays false until SearchDone accepts this thread's result, be it keys or an error.
    FHandedOver = false;
    FThread->start();
}

// A start reported by a thread already replaced or ended must not overwrite the caption.
void TPrevQSOFrame::SearchStarted(TLogDataThread* thread, const QString& call)
{
    if (thread == FThread && !thread->Terminated())
        FNamePanel->setText(QStringLiteral("Finding QSO for ") + call);
}

// Takes a search result on the main thread, opens the rows of its keys and returns to the record
// that was current before. FCompleted counts just the searches whose rows were opened without an
// exception.
void TPrevQSOFrame::SearchDone(TLogDataThread* thread, const std::vector<int64_t>& keys, const QString& error)
{
    // The comparison comes first, since a queued hand-over may arrive after its thread was
    // replaced.
    if (thread != FThread || thread->Terminated())
        return;
    FHandedOver = true;
    if (thread->Call().size() <= 2) {
        ClearList();
        return;
    }
    // The rows of the last good search stay on screen; SetCaption removes the "Finding QSO" text.
    if (!error.isEmpty()) {
        SetCaption();
        MSG(error, QStringLiteral("PrevQSO window error!"), MB_ICONERROR, true);
        return;
    }
    // The bookmark has to be taken before OpenRows closes the data set. It is not valid if the
    // list was closed.
    const QVariant back = FDataSet->Active() ? FDataSet->GetBookmark() : QVariant();
    try {
        OpenRows(PrevQSOKeyCondition(keys), {});
        if (back.isValid() && FDataSet->RecordCount() > 0)
            FDataSet->Locate(back);
        // After Locate the toggled record is current again, so Next moves on to the one below it.
        if (thread->GotoNext() && FDataSet->RecordCount() > 0) {
            FDataSet->Next();
            if (TGridForm* grid = GridForm())
                grid->ShowCountSelectedQSO();
        }
        ++FCompleted;
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("PrevQSO window error!"), MB_ICONERROR, true);
    }
    // Also reached after a failed open, so the caption then shows the list as it really stands.
    SetCaption();
}

// Reopens the data set on this frame's log with the given condition and the frame's sort order.
// The first successful call also builds the grid's columns. Failures are thrown, and callers have
// to catch and show them.
void TPrevQSOFrame::OpenRows(const QString& where, const QVariantMap& params)
{
    TZrDataSetParts parts;
    parts.SelectText = QString(LogSelectText()).replace(QStringLiteral("%LOGNAME%"), BracketJetName(FActiveLog));
    parts.Where = where;
    // The period's dates are numbers; a caller's values keep their own kind.
    for (auto p = params.cbegin(); p != params.cend(); ++p) {
        const int type = p.value().typeId();
        // A QString is passed as ftWideString and an int as ftLargeint; a type not listed, such as
        // a double, goes as ftFloat.
        const TFieldType kind = type == QMetaType::QString                              ? TFieldType::ftWideString
                                : type == QMetaType::LongLong || type == QMetaType::Int ? TFieldType::ftLargeint
                                : type == QMetaType::Bool                               ? TFieldType::ftBoolean
                                                                                        : TFieldType::ftFloat;
        parts.Params.push_back({p.key(), kind, p.value()});
    }
    parts.OrderKeys = PrevQSOOrder(PrevQSOSortFieldName, PrevQSOTableSortASC);
    parts.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
    FDataSet->Close();
    // The order matters on the first open: the fields are created before it, the columns are read
    // from the open data set, and the saved layout is applied once the columns exist. The flag is
    // set last, so a first open that throws leaves this work to the next call.
    if (!FColumnsBuilt) {
        CreateLogFields(*FDataSet, FModule);
        FDataSet->Open(parts);
        std::vector<TGridColumnModel::TField> fields;
        for (int f = 0; f < FDataSet->FieldCount(); ++f)
            fields.push_back({FDataSet->Field(f).FieldName, FDataSet->Field(f).Kind == TZrFieldKind::fkCalculated});
        FColumns->SetFields(std::move(fields));
        GridRestore(*FGrid, u'_' + FActiveLog);
        FDelegate->ResolveFields();
        FColumnsBuilt = true;
    } else {
        FDataSet->Open(parts);
    }
    SetSortMarker(*FGrid, PrevQSOSortFieldName, PrevQSOTableSortASC, false);
    SyncScrollBar();
}

void TPrevQSOFrame::OpenCommand(const TBandModeCommand& command)
{
    // A ready "SELECT ... FROM <log> [WHERE ...] [ORDER BY ...]": the condition is kept, the frame sorts.
    QString sql = command.Sql;
    // Cut off before the condition is taken, which otherwise would carry the old order along.
    const int order = sql.lastIndexOf(QStringLiteral(" ORDER BY "), -1, Qt::CaseInsensitive);
    if (order >= 0)
        sql.truncate(order);
    const int where = sql.indexOf(QStringLiteral(" WHERE "), 0, Qt::CaseInsensitive);
    // The 7 is the length of " WHERE ": "SELECT * FROM Log WHERE Mode = 'CW'" leaves "Mode =
    // 'CW'". Without a WHERE the condition is empty.
    OpenRows(where >= 0 ? sql.mid(where + 7) : QString(), command.Params);
    SetCaption();
}

// Closing also drops the count from the caption, as SetCaption adds it for an active data set
// only.
void TPrevQSOFrame::ClearList()
{
    if (FDataSet->Active())
        FDataSet->Close();
    SetCaption();
}

// Sets the bar to the current record: 25 rows on record 3 give the range 1 to 25 and the value 3,
// while an empty or closed list gives 0 to 0 and a disabled bar. Signals are blocked so that the
// update is not announced as a scroll.
void TPrevQSOFrame::SyncScrollBar()
{
    const int64_t count = FDataSet->Active() ? FDataSet->RecordCount() : 0;
    const QSignalBlocker block(FScrollBar);
    FScrollBar->setEnabled(count > 0);
    FScrollBar->setRange(count > 0 ? 1 : 0, int(count));
    FScrollBar->setValue(count > 0 ? int(FDataSet->RecNo()) : 0);
}

// A log named Main with 12 rows reads "Log Main - QSOs (12 QSOs)". A closed list has no count, and
// a period in use follows after a space.
void TPrevQSOFrame::SetCaption()
{
    QString text = QStringLiteral("Log ") + FActiveLog;
    if (FDataSet->Active())
        text += QStringLiteral(" - QSOs (") + QString::number(FDataSet->RecordCount()) + QStringLiteral(" QSOs)");
    const QString period = DatePeriod.GetString();
    FNamePanel->setText(period.isEmpty() ? text : text + u' ' + period);
}

// Stores the ticks, sort order and period in the section named after the frame, and the columns
// under the grid's name with the log's. Column layouts thus follow the log, the rest follows the
// frame's position.
void TPrevQSOFrame::SaveFrame()
{
    TZrIniFile* view = PrevQSOViewIni();
    if (!view)
        return;
    const QString s = Section();
    view->WriteBool(s, QStringLiteral("PrevQSOTableSortASC"), PrevQSOTableSortASC);
    view->WriteString(s, QStringLiteral("PrevQSOSortFieldName"), PrevQSOSortFieldName);
    DatePeriod.WriteDatePeriod(*view, s);
    for (const char* name : PrevQSOMaskItems)
        view->WriteBool(s, QString::fromLatin1(name) + QStringLiteral(".Checked"), Action(QString::fromLatin1(name))->isChecked());
    for (const char* name : PrevQSOTickItems)
        view->WriteBool(s, QString::fromLatin1(name) + QStringLiteral(".Checked"), Action(QString::fromLatin1(name))->isChecked());
    // Until the first rows were opened the grid has no columns, and saving then would replace the
    // stored layout with nothing.
    if (FColumnsBuilt)
        SaveColumns(*FGrid, *view, FGrid->objectName() + u'_' + FActiveLog);
}

// Reads back what SaveFrame wrote, puts right what does not fit this frame and leaves the list
// closed. No search starts here.
void TPrevQSOFrame::RestoreView()
{
    if (TZrIniFile* view = PrevQSOViewIni()) {
        const QString s = Section();
        for (const char* name : PrevQSOMaskItems) {
            QAction* a = Action(QString::fromLatin1(name));
            // Applying just the saved true is enough, as the exclusive group then unticks the
            // default rule.
            if (view->ReadBool(s, QString::fromLatin1(name) + QStringLiteral(".Checked"), a->isChecked()))
                a->setChecked(true);
        }
        for (const char* name : PrevQSOTickItems) {
            QAction* a = Action(QString::fromLatin1(name));
            a->setChecked(view->ReadBool(s, QString::fromLatin1(name) + QStringLiteral(".Checked"), a->isChecked()));
        }
        DatePeriod.ReadDatePeriod(*view, s);
        PrevQSOTableSortASC = view->ReadBool(s, QStringLiteral("PrevQSOTableSortASC"), true);
        PrevQSOSortFieldName = view->ReadString(s, QStringLiteral("PrevQSOSortFieldName"), QStringLiteral("DateQSO"));
    }
    // A saved sort field counts only at index 1 or above; otherwise DateQSO takes its place before
    // the name can reach an ORDER BY.
    if (IndexOfLogField(PrevQSOSortFieldName) < 1)
        PrevQSOSortFieldName = QStringLiteral("DateQSO");
    QAction* useFilter = Action(QStringLiteral("UseFilterMenu"));
    // The filter belongs to the log module's current log, so frames of other logs neither offer
    // nor use it.
    if (FActiveLog.compare(FModule.LogName(), Qt::CaseInsensitive) != 0) {
        useFilter->setVisible(false);
        useFilter->setChecked(false);
    }
    // The loop above may have read a saved tick, which must not take effect where the item is
    // hidden.
    if (FOwner.IsBandModeList())
        Action(QStringLiteral("EditQSLStatusMenu"))->setChecked(false);
    PrevQSOSearchCall.clear();
    ClearList();
}

// Hands the delegate the active call with its band and mode, or a default value if the item is
// unticked or the call is shorter than three characters. The repaint has to be requested, because
// setting the delegate's member does not cause one.
void TPrevQSOFrame::UpdateGreyOut()
{
    TActiveCall* active = ActiveCall();
    const QString call = active ? active->Call() : QString();
    TCellGreyOut greyOut;
    if (Action(QStringLiteral("SelectDupeQSOMenu"))->isChecked() && call.size() >= 3)
        greyOut = {call, active->BandADIF(), active->Mode()};
    FDelegate->GreyOut = greyOut;
    FGrid->viewport()->update();
}

const TCellGreyOut& TPrevQSOFrame::GreyOut() const { return FDelegate->GreyOut; }

bool TPrevQSOFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGrid && event->type() == QEvent::KeyPress) {
        // Moving in the list stays with the grid; other keys are the main window's.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_PageUp:
        case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Tab: case Qt::Key_Backtab:
            return QWidget::eventFilter(watched, event);
        default:
            // With no main window handler to take the key, the grid keeps it.
            if (!ProgramServices().MainKeyDown)
                return QWidget::eventFilter(watched, event);
            ForwardKeyToMainForm(key);
            // True ends the event here; otherwise the grid would act on the forwarded key as well.
            return true;
        }
    }
    if (watched == FGrid->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* m = static_cast<QMouseEvent*>(event);
        // The event comes from the viewport, whose coordinates indexAt expects.
        const QModelIndex index = FGrid->indexAt(m->position().toPoint());
        if (index.isValid() && m->button() == Qt::LeftButton) {
            // The event is not consumed, so the grid still gets its press after the click has been
            // served.
            FModel->SetCurrentRow(index.row());
            CellClicked(index.row(), index.column(), m->modifiers(), event->type() == QEvent::MouseButtonDblClick);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// With "Allowed edit QSL status" ticked, a click on one of the QSL columns toggles that flag and
// does nothing else. Any other click looks up the QSO in the log grid, with the last argument true
// for a double click or Ctrl+click.
void TPrevQSOFrame::CellClicked(int row, int column, Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    if (!FDataSet->Active() || row < 0 || column >= FDataSet->FieldCount())
        return;
    // Both actions below work on the data set's current record, so the clicked row has to become
    // current first.
    FModel->SetCurrentRow(row);
    const QString field = FDataSet->Field(column).FieldName;
    try {
        if (Action(QStringLiteral("EditQSLStatusMenu"))->isChecked() &&
            std::any_of(std::begin(PrevQSOQslFields), std::end(PrevQSOQslFields),
                        [&](const char* f) { return field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0; })) {
            // The callback reloads the rows by way of the timer, so that they show the changed
            // flag. A true selectField makes that search move on to the next record.
            ToggleQSOFlagInLog(FModule, FActiveLog, *FDataSet, field, [this](bool selectField) {
                FSearchTimer->setProperty("Tag", selectField ? 1 : 0);
                FSearchTimer->start();
            });
            return;
        }
        GotoQSOInLogGrid(FModule, FActiveLog, *FDataSet, doubleClick || (modifiers & Qt::ControlModifier));
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
}

// Serves the id 111, which toggles SelectField on the current record, and refuses every other id
// with false.
bool TPrevQSOFrame::HotKeys(int idKey)
{
    if (idKey != 111)
        return false;
    // With no record to toggle the key still counts as taken, so the caller does not pass it on.
    if (!FDataSet->Active() || FDataSet->IsEmpty() || FModel->CurrentRow() < 0)
        return true;
    // Not through the cell click: SelectField is no QSL flag and needs no
    // "Allowed edit QSL status".
    try {
        ToggleQSOFlagInLog(FModule, FActiveLog, *FDataSet, QStringLiteral("SelectField"), [this](bool selectField) {
            FSearchTimer->setProperty("Tag", selectField ? 1 : 0);
            FSearchTimer->start();
        });
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"));
    }
    return true;
}

// Climbs from the sender through its parents until it meets one of this window's frames. A sender
// that lies elsewhere gives null, even if a frame holds the focus.
TPrevQSOFrame* TPrevQSOForm::FrameOf(const QObject* sender) const
{
    auto frameAbove = [this](const QObject* from) -> TPrevQSOFrame* {
        for (const QObject* o = from; o; o = o->parent())
            for (TPrevQSOFrame* f : FFrames)
                if (o == f)
                    return f;
        return nullptr;
    };
    if (TPrevQSOFrame* f = frameAbove(sender))
        return f;
    // No sender, or this window itself: the frame holding the focus.
    if (!sender || sender == this)
        return frameAbove(QApplication::focusWidget());
    return nullptr;
}

// False when no frame belongs to the sender or the frame does not serve the id.
bool TPrevQSOForm::HotKeys(int idKey, const QObject* sender)
{
    TPrevQSOFrame* frame = FrameOf(sender);
    return frame && frame->HotKeys(idKey);
}

bool PrevQSOHotKeys(const QObject* sender, int idKey)
{
    // A frame that takes the key serves it, whatever the id does there.
    for (TPrevQSOForm* form : {QSOForBandModeForm(), PrevQSOForm()})
        if (form && form->isActiveWindow() && form->FrameOf(sender)) {
            form->HotKeys(idKey, sender);
            return true;
        }
    return false;
}

// Sorts by the clicked column. A second click on the same column reverses the direction, while a
// new column keeps the current one.
void TPrevQSOFrame::TitleClick(int modelColumn)
{
    if (!FDataSet->Active() || modelColumn >= FDataSet->FieldCount())
        return;
    // The column number serves as the field index because OpenRows makes one column per field in
    // the same order. The header reports its logical number, which stays the same when columns are
    // moved.
    const TZrDataSetField& f = FDataSet->Field(modelColumn);
    // A calculated field is filled in by the program, so the query has no column to order by.
    if (f.Kind == TZrFieldKind::fkCalculated) {
        MSG(QStringLiteral("Can not sort by Calculate field!"), QStringLiteral("Error!"));
        return;
    }
    if (f.FieldName.compare(PrevQSOSortFieldName, Qt::CaseInsensitive) == 0)
        PrevQSOTableSortASC = !PrevQSOTableSortASC;
    else
        PrevQSOSortFieldName = f.FieldName;
    // Copied before the close and changed in the order only, so the condition and its parameters
    // stay in force.
    TZrDataSetParts parts = FDataSet->Parts();
    parts.OrderKeys = PrevQSOOrder(PrevQSOSortFieldName, PrevQSOTableSortASC);
    try {
        FDataSet->Close();
        FDataSet->Open(parts);
        // In date order this puts the newest QSO in view whichever way the list runs.
        if (PrevQSOTableSortASC)
            FDataSet->Last();
        else
            FDataSet->First();
    } catch (const std::exception& e) {
        // A title click is a boundary: the list stays closed, the failure is shown.
        FDataSet->Close();
        MSG(ExceptionMessage(e), QStringLiteral("PrevQSO window error!"), MB_ICONERROR, true);
    }
    SetSortMarker(*FGrid, PrevQSOSortFieldName, PrevQSOTableSortASC, false);
    SetCaption();
}

// Uses the call of the current record; without a row nothing is opened.
void TPrevQSOFrame::OpenWebItem(int site)
{
    if (FDataSet->Active() && !FDataSet->IsEmpty())
        OpenURLInDefaultBrowser(PrevQSOWebAddress(site, FDataSet->Value(QStringLiteral("Call")).toString()));
}

// --- Window ------------------------------------------------------------------

TPrevQSOForm::TPrevQSOForm(TLogDataModule& module, QWidget* parent)
    : TPrevQSOForm(module, parent, QStringLiteral("PrevQSOForm"), QStringLiteral("Previous QSOs (Ctrl+click or Double click -> Edit QSO)"))
{
}

// Shared by both windows. It creates no frames: those come with the first show or with a command.
TPrevQSOForm::TPrevQSOForm(TLogDataModule& module, QWidget* parent, const QString& name, const QString& caption)
    : QWidget(parent), FModule(module)
{
    setObjectName(name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("FormPanel"));
    layout->addWidget(FPanel);
    // The frames are laid out by hand, so the window has no size of its own
    // until they exist: its designed size.
    resize(640, 240);
    FOntop = new QAction(QStringLiteral("On Top"), this);
    FOntop->setObjectName(QStringLiteral("OntopMenu"));
    FOntop->setCheckable(true);
    // Copies the tick into every frame's menu. Those setChecked calls raise no triggered signal
    // there, so they do not lead back here.
    connect(FOntop, &QAction::toggled, this, [this](bool on) {
        for (TPrevQSOFrame* f : FFrames)
            f->Action(QStringLiteral("OnTopMenu"))->setChecked(on);
        // Read beforehand, because changing a window flag hides the window in Qt; it is shown
        // again only if it was visible.
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible)
            show();
    });
    (IsBandModeList() ? GQSOForBandModeForm : GPrevQSOForm) = this;
    SaveRestoreForm(this, PrevQSOViewIni(), srfCreate);
}

// The frames are removed explicitly, since Qt's deletion of child widgets would free them without
// SaveFrame. The global pointer is cleared last.
TPrevQSOForm::~TPrevQSOForm()
{
    SaveRestoreForm(this, PrevQSOViewIni(), srfDestroy);
    RemoveFrames();
    if (GPrevQSOForm == this)
        GPrevQSOForm = nullptr;
    if (GQSOForBandModeForm == this)
        GQSOForBandModeForm = nullptr;
}

TQSOForBandModeForm::TQSOForBandModeForm(TLogDataModule& module, QWidget* parent)
    : TPrevQSOForm(module, parent, QStringLiteral("QSOForBandModeForm"), QStringLiteral("Alt+Click->Edit QSO | Space->Select QSO"))
{
}

// A hook supplies the list if set; otherwise it is read from the saved choice of logs.
QStringList TPrevQSOForm::LogsForSearch()
{
    if (PrevQSOHooks().LogsForSearch)
        return PrevQSOHooks().LogsForSearch();
    QStringList logs;
    ReadSelectedLogsList(QStringLiteral("PrevQSOLogs"), logs);
    return logs;
}

// The action signals only a real change, so setting the same state again does nothing.
void TPrevQSOForm::SetOnTop(bool onTop) { FOntop->setChecked(onTop); }

void TPrevQSOForm::SaveFrames()
{
    for (TPrevQSOFrame* f : FFrames)
        f->SaveFrame();
}

// Saves each view before its frame is deleted. Deleting a frame waits for a search still running
// in it.
void TPrevQSOForm::RemoveFrames()
{
    for (TPrevQSOFrame* f : FFrames) {
        f->SaveFrame();
        delete f;
    }
    FFrames.clear();
}

// Replaces all frames by one per log. The old ones are saved first, so a new frame at the same
// position reads their settings back in RestoreView.
void TPrevQSOForm::CreatePrevQSOFrames(const QStringList& logsForSearch)
{
    RemoveFrames();
    for (int i = 0; i < logsForSearch.size(); ++i) {
        auto* frame = new TPrevQSOFrame(*this, FModule, logsForSearch[i], i);
        // A new frame's menu starts unticked and has to take over the window's state.
        frame->Action(QStringLiteral("OnTopMenu"))->setChecked(FOntop->isChecked());
        FFrames.push_back(frame);
        frame->RestoreView();
        // A child added to a window that is already visible stays hidden until it is shown itself.
        frame->show();
    }
    LayoutFrames();
}

void TPrevQSOForm::StartPrevQSOSearch()
{
    if (!IsProgramWorking())
        return;
    for (TPrevQSOFrame* f : FFrames)
        f->StartPrevQSOSearch();
}

// Runs one command text against every listed log, each in its own frame. A failure in one log is
// shown and the remaining frames are still filled.
void TPrevQSOForm::CreateQSOForBandModeFrames(const QStringList& logsForSearch, const QString& commandText, const TDatePeriod& datePeriod,
                                              const QVariantMap& params)
{
    ShowWaitForm(QStringLiteral("Please wait!"), false);
    // Closes the wait window on every way out, also when creating the frames throws.
    struct TCloseWait {
        ~TCloseWait() { CloseWaitForm(); }
    } closeWait;
    show();
    CreatePrevQSOFrames(logsForSearch);
    for (int i = 0; i < int(FFrames.size()); ++i) {
        TBandModeCommand command = BandModeCommandText(commandText, i, FFrames[size_t(i)]->ActiveLog(), datePeriod);
        // The caller's values join those of the period; for an equal name the insert replaces the
        // period's value.
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            command.Params.insert(it.key(), it.value());
        if (command.WrongPeriod)
            MSG(QStringLiteral("FromDate > ToDate! Wrong time period!"), QStringLiteral("PrevQSO window error!"), MB_ICONERROR);
        try {
            FFrames[size_t(i)]->OpenCommand(command);
        } catch (const std::exception& e) {
            MSG(QString::fromUtf8(e.what()), QStringLiteral("PrevQSO window error!"), MB_ICONERROR);
        }
    }
}

// Gives the frames equal heights from top to bottom. The division drops the remainder: three
// frames in 200 pixels get 66 each and leave 2 free. The early return also avoids dividing by
// zero.
void TPrevQSOForm::LayoutFrames()
{
    if (FFrames.empty())
        return;
    const int h = FPanel->height() / int(FFrames.size());
    for (size_t i = 0; i < FFrames.size(); ++i)
        FFrames[i]->setGeometry(0, int(i) * h, FPanel->width(), h);
}

void TPrevQSOForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, PrevQSOViewIni());
    // The search window builds its frames on the first show and keeps them on later ones. The
    // other window gets its frames from CreateQSOForBandModeFrames.
    if (!FShownOnce && !IsBandModeList()) {
        FShownOnce = true;
        CreatePrevQSOFrames(LogsForSearch());
    }
}

void TPrevQSOForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutFrames();
}
