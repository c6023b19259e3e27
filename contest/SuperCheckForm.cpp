/*
 * Finds the known calls that contain the call being typed and shows them coloured by status in up
 * to two windows, which share a single search thread. A 100 ms timer, started through
 * SetSearchTimer, begins a search; the thread works on snapshots of the two call lists and queues
 * its answer back to the window, which drops it if the entry call has changed meanwhile. Painting
 * lays out the boxes that mouse clicks are tested against. Loading, downloading or clearing the
 * stored calls changes the MasterDat table first and then reloads the copy in memory.
 */
#include "SuperCheckForm.h"
#include "Utils/station/ProgramServices.h"
#include "SuperCheckCalls.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "log/CallStatus.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "qso/call/ActiveCall.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "radio/TrxData.h"
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

namespace {
// The one search of both windows. SearchInLogsTimerTimer creates it, and it must be finished or
// waited for before it is deleted or replaced.
TFindInMasterDatThread* GSearchThread = nullptr;
TMasterDatForm* GMasterDatForm = nullptr;
TMasterDatForm* GContestMasterDatForm = nullptr;

// Stands in the place of a call when nothing matches. Its mixed case keeps it apart from real
// calls, which the lists hold in upper case.
const QString UniqueText = QStringLiteral("Unique");

bool IsUniqueArray(const TCallsArray& a) { return a.size() == 1 && a[0].S == UniqueText; }

// Asked again for each search, so a log opened later is picked up without telling the windows.
const TStatistic* SuperCheckLogStore()
{
    const TSuperCheckHooks& hooks = SuperCheckHooks();
    return hooks.LogCallsStore ? hooks.LogCallsStore() : DupeQSOStatistic();
}

TZrIniFile* MasterDatViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// Ends the shared search when it belongs to `form` (or to anyone: null).
void FreeSearchThreadOf(TMasterDatForm* form)
{
    // A search whose window is already gone has a null owner and is ended for whichever form asks.
    // A search that belongs to the other living window is left running.
    if (!GSearchThread)
        return;
    if (form && GSearchThread->FormOwner() && GSearchThread->FormOwner() != form)
        return;
    // The thread object may be deleted only after its run has ended, hence the wait.
    // SearchMasterDatCalls looks at the stop request just once, after matching, so the wait can
    // last for the rest of a search.
    GSearchThread->Terminate();
    GSearchThread->wait();
    delete GSearchThread;
    GSearchThread = nullptr;
}
}  // namespace

TSuperCheckHooks& SuperCheckHooks()
{
    // Created on first use, so other code can fill in the hooks during start-up whatever the order
    // of initialisation. Callers get the object itself and write to it directly.
    static TSuperCheckHooks hooks;
    return hooks;
}

QString MasterScpSite(const TZrIniFile* mainIni)
{
    const QString site = mainIni ? mainIni->ReadString(QStringLiteral("MasterDat"), QStringLiteral("SCPSite"),
                                                       QLatin1String(DefaultMasterScpSite))
                                 : QString::fromLatin1(DefaultMasterScpSite);
    // The default passed to ReadString does not cover a key that is present but blank, so a value
    // of spaces is replaced here as well.
    return site.trimmed().isEmpty() ? QString::fromLatin1(DefaultMasterScpSite) : site.trimmed();
}

QString SuperCheckEntryCall()
{
    TActiveCall* current = ActiveCall();
    return current ? current->GetQSOEntryCall() : QString();
}

// Runs without touching a window or the database connection: the lists come as shared snapshots,
// which stay alive here even if the main thread reloads or clears the calls in the middle of a
// search.
TCallsArray SearchMasterDatCalls(const QString& call, bool isContest, const QString& band, const QString& mode,
                                 const std::function<bool()>& terminated)
{
    const std::shared_ptr<const TCallsBuffer> master = MasterDatCalls().Snapshot();
    const TSuperCheckHooks& hooks = SuperCheckHooks();
    const std::shared_ptr<const TCallsBuffer> log = LogCallsCache().Snapshot(SuperCheckLogStore());
    const QStringList matches = FindCallsContaining(*master, *log, call);
    TCallsArray result;
    // A stopped search also gets the "Unique" answer. Execute asks Terminated() again before
    // handing anything over, so that answer is not shown.
    if (matches.isEmpty() || (terminated && terminated())) {
        result.push_back({UniqueText, {}, 0});
        return result;
    }
    // Sampling comes before the status lookup, so a short text with thousands of matches costs a
    // status for the sampled rows and not for each match.
    const QVector<int> rows = SampleMatchRows(int(matches.size()));
    result.reserve(rows.size());
    // A contest window without an open contest has an empty hook, and calling an empty
    // std::function would throw; the plain country status for band and mode is used then.
    const bool contest = isContest && bool(hooks.ContestCallStatus);
    for (int row : rows) {
        TCallsArrayEntry e;
        e.S = matches[row];
        e.CallStatus = contest ? hooks.ContestCallStatus(e.S) : GetCallCountryStatus(e.S, band, mode);
        result.push_back(e);
    }
    return result;
}

// Takes copies of everything the search needs, so later typing or a band change on the main thread
// does not reach into a running search.
TFindInMasterDatThread::TFindInMasterDatThread(const QString& call, TMasterDatForm* formOwner, bool isContest,
                                               const QString& band, const QString& mode)
    : FCall(call), FFormOwner(formOwner), FIsContest(isContest), FBand(band), FMode(mode)
{
}

void TFindInMasterDatThread::Execute()
{
    TCallsArray result;
    try {
        result = SearchMasterDatCalls(FCall, FIsContest, FBand, FMode, [this] { return Terminated(); });
    } catch (...) {
        return;  // a failing search ends without a message and without a result
    }
    if (Terminated())
        return;
    // The queued call may run after this thread object has been deleted, so it captures copies and
    // not `this`. The QPointer turns null when the window is destroyed, and the result is then
    // dropped.
    QPointer<TMasterDatForm> form = FFormOwner;
    const QString call = FCall;
    QueueAsyncCall([form, call, result](const QVariantList&) {
        if (form)
            form->TakeResult(call, result);
    }, {});
    // Comes after the answer is queued, so the user does not wait for the renewal. A copy up to
    // five seconds old is accepted while the key count is unchanged.
    LogCallsCache().RenewIfOlder(SuperCheckLogStore(), 5000);
}

// --- Loading ----------------------------------------------------------------

namespace {
// After a failed load the list is emptied, so no search answers from calls that may no longer
// match the table. Clear also counts as loaded, so the next window opened does not repeat the
// failing load.
void ReloadMasterDatCalls(TZrConnection& connection)
{
    try {
        MasterDatCalls().Reload(connection);
    } catch (const std::exception& e) {
        MasterDatCalls().Clear();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
    }
}

// At most this many line errors are listed; the rest are counted.
constexpr int MaxListedErrors = 10;
}  // namespace

int InsertCallsFromFile(const QString& fileName, bool callShapedOnly)
{
    if (!DataBaseModule) {
        MSG(QStringLiteral("MasterDat is not open!"), QStringLiteral("Error!"), MB_ICONERROR);
        return -1;
    }
    TZrConnection& connection = DataBaseModule->MasterDatConnection;
    const QString head = QStringLiteral("Add call from ") + fileName;
    ShowWaitForm(head, true);
    TInsertCallsResult result;
    try {
        // ShowWaitForm returns true when the user breaks off, while the loader expects false to
        // stop, hence the negation.
        result = InsertCallsIntoMasterDat(connection, fileName, callShapedOnly, [&](int read, int added) {
            return !ShowWaitForm(head + QStringLiteral(" (Current call: ") + QString::number(read) +
                                     QStringLiteral(" / Add calls: ") + QString::number(added) + u')',
                                 true);
        });
    } catch (const std::exception& e) {
        // The wait window is closed before a message box appears, here and on the normal path
        // below.
        CloseWaitForm();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
        // Reloading after a failure too keeps the copy in memory equal to whatever the table now
        // holds.
        ReloadMasterDatCalls(connection);
        return -1;
    }
    CloseWaitForm();
    ReloadMasterDatCalls(connection);
    if (!result.Errors.isEmpty()) {
        // With 13 errors the box shows the first 10 and then "... and 3 more errors", which keeps
        // it on the screen.
        QStringList shown = result.Errors.mid(0, MaxListedErrors);
        if (result.Errors.size() > MaxListedErrors)
            shown << QStringLiteral("... and %1 more errors").arg(result.Errors.size() - MaxListedErrors);
        MSG(shown.join(QStringLiteral("\r\n")), QStringLiteral("Error!"), MB_ICONERROR);
    }
    if (result.Rejected > 0)
        MSG(QStringLiteral("Added calls: %1\r\nLines that are no call, not added: %2")
                .arg(result.CallsAdded)
                .arg(result.Rejected),
            QStringLiteral("Warning!"), MB_ICONWARNING);
    return result.CallsAdded;
}

// Fetches the list, checks that it is not a web page, stores it as Master.dat and loads that file.
// Each step that fails returns -1 before the table is touched.
int DownloadMasterScp(const QString& site)
{
    if (!DataBaseModule) {
        MSG(QStringLiteral("MasterDat is not open!"), QStringLiteral("Error!"), MB_ICONERROR);
        return -1;
    }
    QString base = site.trimmed();
    // Drops all trailing slashes, so a site entered with or without them gives one slash before
    // the file name.
    while (base.endsWith(u'/'))
        base.chop(1);
    ShowWaitForm(QStringLiteral("Download calls list: "), true);
    const QByteArray body = HTTPGet(base + QStringLiteral("/MASTER.SCP"));
    CloseWaitForm();
    if (body.isEmpty())
        return -1;  // a failed request was reported by the request routine
    // Latin-1 maps each byte to one character and back, so writing the text out again changes
    // nothing but the removed blanks.
    QString text = QString::fromLatin1(body);
    static const QRegularExpression html(QStringLiteral("<\\s*(html|!doctype|head|body)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A site can answer a missing file with an ordinary page. Finding a tag such as "<html" or
    // "<!DOCTYPE" anywhere, in either case, stops its markup from being read as calls.
    if (html.match(text).hasMatch()) {
        MSG(QStringLiteral("The answer of ") + MaskedURL(base) + QStringLiteral(" is a web page, not a calls list!"),
            QStringLiteral("Error!"), MB_ICONERROR);
        return -1;
    }
    // Line breaks stay, so there is still one call per line, and comment lines keep the "#" by
    // which MasterDatLineCall skips them.
    text.remove(u' ');
    text.remove(u'\t');
    const QString path = DataBaseModule->DataFolder() + QStringLiteral("/DATA/Master.dat");
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed open or
    // write leaves the previous Master.dat as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toLatin1()) < 0 || !out.commit()) {
        MSG(QStringLiteral("Can not write file: ") + path + QStringLiteral("\r\n") + out.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR);
        return -1;
    }
    return InsertCallsFromFile(path, true);
}

void ClearMasterDatCalls()
{
    if (!DataBaseModule)
        return;
    try {
        DataBaseModule->MasterDatConnection.Execute(QStringLiteral("DELETE FROM MasterDat"));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
    }
    // Reads the table again instead of just emptying the memory: if the delete failed, the calls
    // still stored remain searchable.
    ReloadMasterDatCalls(DataBaseModule->MasterDatConnection);
}

// --- Windows ------------------------------------------------------------------

class TMasterDatPanel : public QWidget {
public:
    // The form is the parent and owns the panel, so FForm needs no null check.
    explicit TMasterDatPanel(TMasterDatForm* form) : QWidget(form), FForm(form)
    {
        setObjectName(QStringLiteral("MasterDatPanel"));
        // PaintPanel fills the whole area itself, so Qt need not paint a background first.
        setAutoFillBackground(false);
        setMinimumSize(60, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override { FForm->PaintPanel(this); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            FForm->MasterDatPanelClick(event->position().toPoint());
    }
    void contextMenuEvent(QContextMenuEvent* event) override { FForm->MainPopupMenu->popup(event->globalPos()); }

private:
    TMasterDatForm* FForm;
};

TMasterDatForm::TMasterDatForm(QWidget* parent, bool isContest) : QWidget(parent), IsContest(isContest)
{
    setObjectName(isContest ? QStringLiteral("ContestMasterDatForm") : QStringLiteral("MasterDatForm"));
    setWindowTitle(QStringLiteral("master.dat"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MasterDatPanel = new TMasterDatPanel(this);
    layout->addWidget(MasterDatPanel);
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    InsertCallsMenu = MainPopupMenu->addAction(QStringLiteral("Add calls from Master.DAT file"));
    InsertCallsMenu->setObjectName(QStringLiteral("InsertCallsMenu"));
    InsertCallsInternetMenu = MainPopupMenu->addAction(QStringLiteral("Add calls from MASTER.SCP (Internet)"));
    InsertCallsInternetMenu->setObjectName(QStringLiteral("InsertCallsInternetMenu"));
    ClearCallsMenu = MainPopupMenu->addAction(QStringLiteral("Clear calls"));
    ClearCallsMenu->setObjectName(QStringLiteral("ClearCallsMenu"));
    connect(InsertCallsMenu, &QAction::triggered, this, [this] { InsertCallsMenuClick(); });
    connect(InsertCallsInternetMenu, &QAction::triggered, this, [this] { InsertCallsInternetMenuClick(); });
    connect(ClearCallsMenu, &QAction::triggered, this, [this] { ClearCallsMenuClick(); });
    SearchInLogsTimer = new QTimer(this);
    SearchInLogsTimer->setObjectName(QStringLiteral("SearchInLogsTimer"));
    // The timer is set up but not started; SetSearchTimer does that when the entry call changes.
    SearchInLogsTimer->setInterval(100);
    connect(SearchInLogsTimer, &QTimer::timeout, this, [this] { SearchInLogsTimerTimer(); });
    (isContest ? GContestMasterDatForm : GMasterDatForm) = this;
    // The first window opened loads the calls; the second finds them loaded and skips the read.
    if (DataBaseModule && !MasterDatCalls().Loaded())
        ReloadMasterDatCalls(DataBaseModule->MasterDatConnection);
    resize(320, 120);
}

TMasterDatForm::~TMasterDatForm()
{
    // The timer stops first, so no tick can start a new search for this form once the running one
    // has been ended.
    SearchInLogsTimer->stop();
    FreeSearchThreadOf(this);
    if (TZrIniFile* view = MasterDatViewIni())
        SaveRestoreForm(this, view, srfDestroy);
    CallsArray.clear();
    // Compared before clearing, because a newer window of the same kind may have taken over the
    // pointer.
    if (GMasterDatForm == this)
        GMasterDatForm = nullptr;
    if (GContestMasterDatForm == this)
        GContestMasterDatForm = nullptr;
}

void TMasterDatForm::showEvent(QShowEvent* event)
{
    // The first show restores the place kept in the view file.
    if (TZrIniFile* view = MasterDatViewIni(); view && !FRestored) {
        // Set before the restore, so a show event raised during it does not restore again. Without
        // a view file the flag stays false and a later show tries once more.
        FRestored = true;
        SaveRestoreForm(this, view, srfCreate);
    }
    QWidget::showEvent(event);
}

// Keys typed while this window has the focus go to the main window when it handles keys, so its
// shortcuts keep working here.
void TMasterDatForm::keyPressEvent(QKeyEvent* event)
{
    if (ProgramServices().MainKeyDown)
        ForwardKeyToMainForm(event);
    else
        QWidget::keyPressEvent(event);
}

void TMasterDatForm::Clear()
{
    CallsArray.clear();
    MasterDatPanel->update();
}

// Each call starts the 100 ms afresh, so keys typed 60 ms apart put the search off until typing
// pauses.
void TMasterDatForm::SetSearchTimer(bool enabled)
{
    SearchInLogsTimer->stop();
    if (enabled)
        SearchInLogsTimer->start();
}

void TMasterDatForm::SearchInLogsTimerTimer()
{
    // The thread may be working for the other window; it is asked to stop all the same. The timer
    // is still running on this path, which is what brings the next try.
    if (!FreeFinishedThread(GSearchThread)) {
        GSearchThread->Terminate();  // the next tick tries again
        return;
    }
    // One request gives one search: the timer stays off until SetSearchTimer is called again.
    SearchInLogsTimer->stop();
    const QString call = SuperCheckEntryCall();
    // "DL" empties the panel, "DL1" starts a search. Very short texts would match too many calls
    // to be useful.
    if (call.size() < 3) {
        Clear();
        return;
    }
    QString band, mode;
    // Without a radio, band and mode stay empty and the search still runs.
    if (Trx()) {
        band = Trx()->Active().TrxBandTx();
        mode = Trx()->Active().TrxModeName();
    }
    GSearchThread = new TFindInMasterDatThread(call, this, IsContest, band, mode);
    GSearchThread->start();
}

// If "DL1" was searched and the field now holds "DL1A", this answer is dropped and the old list
// stays on view until the newer search reports.
void TMasterDatForm::TakeResult(const QString& call, const TCallsArray& result)
{
    if (SuperCheckEntryCall() != call)
        return;
    CallsArray = result;
    MasterDatPanel->update();
}

// Fills columns from top to bottom, then moves right. With a line height of 16 and a panel height
// of 50, the first column has rows at y = 1, 17 and 33; the next would end below the panel, so a
// new column starts at y = 0.
int TMasterDatForm::LayoutCalls(const QSize& size)
{
    QFont base = MasterDatPanel->font();
    base.setPointSize(10);
    const int lineHeight = QFontMetrics(base).height();
    int x = 1, y = 1, columnWidth = 0, laid = 0;
    bool first = true;
    // Boxes of an earlier layout are cleared first, otherwise a click could hit a call that no
    // longer fits.
    for (TCallsArrayEntry& e : CallsArray)
        e.R = QRect();
    for (TCallsArrayEntry& e : CallsArray) {
        const int width = QFontMetrics(base).horizontalAdvance(e.S) + 2;
        if (!first) {
            if (y + lineHeight <= size.height() - lineHeight) {
                y += lineHeight;
            } else {
                // The step right is the widest call of the finished column plus a gap of 15
                // pixels.
                x += columnWidth + 15;
                y = 0;
                columnWidth = 0;
            }
        }
        first = false;
        // Stops at the first call too wide for the space left, so the laid-out calls are the first
        // `laid` entries without gaps, which PaintPanel relies on.
        if (x + width > size.width())
            break;
        e.R = QRect(x, y, width, lineHeight);
        columnWidth = std::max(columnWidth, width);
        ++laid;
    }
    return laid;
}

void TMasterDatForm::PaintPanel(QWidget* panel)
{
    QPainter p(panel);
    p.fillRect(panel->rect(), Qt::white);
    // This entry is drawn without a layout, so its box stays empty and a click on it does nothing.
    if (IsUniqueArray(CallsArray)) {
        QFont f = panel->font();
        f.setPointSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::red);
        p.drawText(QPoint(2, 1 + QFontMetrics(f).ascent()), UniqueText);
        return;
    }
    // The layout is redone for each painting, so after a resize the boxes used for clicks match
    // what is drawn.
    const int laid = LayoutCalls(panel->size());
    const QString current = SuperCheckEntryCall();
    QFont base = panel->font();
    base.setPointSize(10);
    TFont defaultFont;
    defaultFont.AssignQFont(base);
    defaultFont.SetColor(QColorToColor(Qt::black));
    for (int i = 0; i < laid; ++i) {
        const TCallsArrayEntry& e = CallsArray[i];
        TFont font = defaultFont;
        TColor back = QColorToColor(Qt::white);
        bool transparent = true;
        if (IsContest)
            GetContestStatusFont(e.CallStatus, font);
        else
            GetStatusHighlight(e.CallStatus, font, defaultFont, back, back, transparent);
        QFont shown = font.ToQFontOver(base);
        // The status font may bring its own size; 10 points is what LayoutCalls measured with.
        shown.setPointSize(10);
        // Underlines the call that equals the entry field in full, as opposed to those that merely
        // contain it.
        if (e.S == current)
            shown.setUnderline(true);
        const QColor background = transparent ? QColor(Qt::white) : ColorToQColor(back);
        p.fillRect(e.R, background.isValid() ? background : QColor(Qt::white));
        const QColor pen = ColorToQColor(font.Color());
        p.setPen(pen.isValid() ? pen : QColor(Qt::black));
        p.setFont(shown);
        p.drawText(e.R, Qt::AlignLeft | Qt::AlignVCenter, e.S);
    }
}

void TMasterDatForm::MasterDatPanelClick(const QPoint& pos)
{
    for (const TCallsArrayEntry& e : CallsArray) {
        // Calls that did not fit have an empty box and cannot be hit.
        if (e.R.isEmpty() || !e.R.contains(pos) || e.S == UniqueText)
            continue;
        // An open contest entry takes the call before the QSO entry does; with neither open the
        // click has no effect.
        if (TActiveCallOwner* contest = ActiveCallOwner(TActiveCallOwnerKind::ContestEntry))
            contest->SetOwnerCall(e.S);
        else if (TActiveCallOwner* entry = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry))
            entry->SetOwnerCall(e.S);
        return;
    }
}

void TMasterDatForm::InsertCallsMenuClick()
{
    const QString folder = DataBaseModule ? DataBaseModule->DataFolder() : QDir::homePath();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("File to convert"), folder);
    // Unlike the download, a file chosen by hand is loaded without the call-shape check, so
    // unusual lines are stored too.
    if (!file.isEmpty())
        InsertCallsFromFile(file);
}

void TMasterDatForm::InsertCallsInternetMenuClick() { DownloadMasterScp(MasterScpSite(SuperCheckHooks().MainIni)); }

void TMasterDatForm::ClearCallsMenuClick()
{
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        ClearMasterDatCalls();
}

// Passing true selects the contest status and fonts, and registers the window under the contest
// pointer.
TContestMasterDatForm::TContestMasterDatForm(QWidget* parent) : TMasterDatForm(parent, true) {}

TMasterDatForm* MasterDatForm() { return GMasterDatForm; }
TMasterDatForm* ContestMasterDatForm() { return GContestMasterDatForm; }
