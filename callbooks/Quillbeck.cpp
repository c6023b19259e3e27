/*
 * Collects the calls of the selected QSOs, asks a web service for the QSL manager of each and
 * writes the managers found into the log or the user database. The search button lists each call
 * in the grid's table and queues one request thread for it; the thread parses its answer and hands
 * the result back to the window through a queued call. The two insert buttons work from that
 * table, so they write what has been found by then. The parsing and database functions take what
 * they need as arguments and do not touch the window.
 */
#include "Quillbeck.h"
#include "CallbookHost.h"
#include "ManagersTable.h"
#include "SearchInInternet.h"
#include "Utils/core/RunThreadsQueue.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/FndCall.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPointer<TQuillbeckForm> gQuillbeckForm;

// The log table's name as an identifier; empty when it cannot be one.
QString quillbeckTable(const QString& table)
{
    // Brackets quote the name in the SQL text, so "My Log" becomes "[My Log]". A "]" inside the
    // name would end the quoting early, so such a name is refused and the callers then do nothing.
    return table.isEmpty() || table.contains(QLatin1Char(']')) ? QString() : QLatin1Char('[') + table + QLatin1Char(']');
}
}  // namespace

QString QuillbeckBase() { return ServiceBaseURL(QStringLiteral("QuillbeckURL"), QString()); }

QString QuillbeckManagerOfAnswer(const QString& answer)
{
    if (answer.trimmed().isEmpty() || answer.contains(QLatin1String("Nothing found!")))
        return {};
    // "dl1abc: via bureau" becomes "DL1ABC:" after the cut at the blank and "DL1ABC" once the
    // colon is gone.
    QString line = answer.section(QLatin1Char('\n'), 0, 0).trimmed().toUpper();
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        line.truncate(blank);
    if (line.endsWith(QLatin1Char(':')))
        line.chop(1);
    // A call sign: capitals, digits and "/", with a letter and a digit.
    bool letter = false, digit = false;
    for (const QChar c : line) {
        letter = letter || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        digit = digit || c.isDigit();
    }
    // The call reader must accept the whole line, not just its start. "<!DOCTYPE html>" is cut to
    // "<!DOCTYPE", which has no digit, and so gives no manager.
    if (line.size() < 3 || line.size() > 20 || ExtractLeadingCall(line) != line || !letter || !digit)
        return {};
    return line;
}

QStringList SelectedQSOCalls(TZrConnection& log, const QString& table)
{
    QStringList calls;
    const QString t = quillbeckTable(table);
    if (t.isEmpty())
        return calls;
    TZrQuery q(log);
    q.SetSQL(QStringLiteral("SELECT DISTINCT Call FROM ") + t + QStringLiteral(" WHERE SelectField = True ORDER BY Call"));
    q.Exec();
    while (q.Next())
        calls << q.Value(0).toString();
    return calls;
}

int InsertManagersInLog(TZrConnection& log, const QString& table, const QList<QPair<QString, QString>>& managers)
{
    const QString t = quillbeckTable(table);
    if (t.isEmpty())
        return 0;
    // When a call occurs twice in the list, the later manager replaces the earlier one.
    QHash<QString, QString> byCall;
    for (const auto& [call, manager] : managers)
        byCall.insert(call, manager);
    // The changes are gathered first, and the inner block ends the reading query before the
    // updates run on the same connection.
    QList<QPair<QVariant, QString>> changes;
    {
        TZrQuery q(log);
        q.SetSQL(QStringLiteral("SELECT KeyField, Call, Via FROM ") + t + QStringLiteral(" WHERE SelectField = True"));
        q.Exec();
        while (q.Next()) {
            // A call without a manager gives an empty string here, and the Via of its QSO stays as
            // it is.
            const QString manager = byCall.value(q.Value(1).toString());
            if (!manager.isEmpty())
                changes.append({q.Value(0), manager});
        }
    }
    for (const auto& [key, manager] : changes)
        log.Execute(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET Via = :Via WHERE KeyField = :Key"),
                    {{QStringLiteral("Via"), manager}, {QStringLiteral("Key"), key}});
    return int(changes.size());
}

int MergeFoundManagers(TZrConnection& db, const QList<QPair<QString, QString>>& managers, const QDate& today)
{
    int written = 0;
    TZrQuery last(db);
    // The latest ToDate comes first and, among equal dates, the highest Id, so only the first row
    // is read. The one query is bound anew for each call.
    last.SetSQL(QStringLiteral("SELECT Id, Manager FROM QSLManagers WHERE DXCall = :DXCall ORDER BY ToDate DESC, Id DESC"));
    for (const auto& [call, manager] : managers) {
        last.Bind(QStringLiteral("DXCall"), call);
        last.Exec();
        const bool any = last.Next();
        const QVariant id = any ? last.Value(0) : QVariant();
        const QString lastManager = any ? last.Value(1).toString() : QString();
        // Id and manager are already copied out, so the query can be closed before the write and
        // executed again for the next call.
        last.Close();
        // If the latest row names manager A and A is found again, only its ToDate moves. If B is
        // found, a new row starts and the row of A keeps its dates, even when an older row already
        // names B.
        if (any && lastManager == manager)
            db.Execute(QStringLiteral("UPDATE QSLManagers SET ToDate = :D WHERE Id = :Id"),
                       {{QStringLiteral("D"), ToJetValue(today)}, {QStringLiteral("Id"), id}});
        else
            db.Execute(QStringLiteral("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) VALUES (:C, :M, :D, :D)"),
                       {{QStringLiteral("C"), call}, {QStringLiteral("M"), manager}, {QStringLiteral("D"), ToJetValue(today)}});
        ++written;
    }
    return written;
}

// --- Thread ----------------------------------------------------------------------------

TQuillbeckForm::TGetThread::TGetThread(const QString& inCall) : Call(inCall) {}

// FAlive falls first, so a result that is already queued is dropped. FBreak then ends a running
// request, and wait() keeps Call and FBreak in existence until Execute has returned.
TQuillbeckForm::TGetThread::~TGetThread()
{
    *FAlive = false;
    FBreak = true;
    Terminate();
    wait();
}

void TQuillbeckForm::TGetThread::Execute()
{
    // FBreak goes along so that the destructor can end the request. Errors are shown here whatever
    // the ShowErrorInternet setting says.
    const TLookupAnswer a = LookupGet(QuillbeckBase() + QStringLiteral("/directsearch/directsearch.aspx?call=") + EncodeURLParam(Call),
                                      &FBreak, true);
    // Only a stopped thread ends here. A failed request goes on with an empty body, which gives an
    // empty manager.
    if (FBreak || Terminated())
        return;
    const QString manager = QuillbeckManagerOfAnswer(QString::fromUtf8(a.Body));
    // The queued call may run after this thread object is gone, so it holds copies and shares the
    // flag instead of using "this".
    const auto alive = FAlive;
    const QString call = Call;
    QueueAsyncCall([alive, call, manager](const QVariantList&) {
        if (*alive && gQuillbeckForm)
            gQuillbeckForm->SetFoundManager(call, manager);
    }, {});
}

// --- Window ----------------------------------------------------------------------------

TQuillbeckForm::TQuillbeckForm(QWidget* parent)
    : TCaptionPanelForm(parent), ManagersTable(std::make_unique<TManagersTable>()), FQueue(std::make_unique<TRunThreadsQueue>())
{
    setObjectName(QStringLiteral("QuillbeckForm"));
    gQuillbeckForm = this;
    SetCaption(NormalCaption());
    resize(480, 380);
    ManagersGrid = new QTableView(this);
    ManagersGrid->setObjectName(QStringLiteral("ManagersGrid"));
    // The model keeps a pointer to the table inside ManagersTable, so that object must outlive the
    // model's use by the grid.
    FModel = new Volga::TVolgaTableModel(&ManagersTable->Table(), this);
    ManagersGrid->setModel(FModel);
    ManagersGrid->horizontalHeader()->setStretchLastSection(true);
    // Lets eventFilter see the grid's keys before the grid handles them.
    ManagersGrid->installEventFilter(this);
    SearchButton = new QPushButton(QStringLiteral("Search manager for selected QSO"), this);
    InsertInDatabaseButton = new QPushButton(QStringLiteral("Insert managers in local Database"), this);
    InsertInLogButton = new QPushButton(QStringLiteral("Insert managers in log for selected QSO"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {SearchButton, InsertInDatabaseButton, InsertInLogButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ManagersGrid, 1);
    layout->addLayout(buttons);
    connect(SearchButton, &QPushButton::clicked, this, [this] { SearchButtonClick(); });
    connect(InsertInDatabaseButton, &QPushButton::clicked, this, [this] { InsertInDatabaseButtonClick(); });
    connect(InsertInLogButton, &QPushButton::clicked, this, [this] { InsertInLogButtonClick(); });
    // Each start of a thread shows the queue's thread count; the normal caption returns when a
    // thread ends and the count is 0.
    FQueue->OnStartNextThread = [this](TRunThreadsQueue* q) {
        SetCaption(QStringLiteral("Waiting for search calls: ") + QString::number(q->ThreadsCount()));
    };
    FQueue->OnEndWorkedThread = [this](TRunThreadsQueue* q) {
        if (q->ThreadsCount() == 0)
            SetCaption(NormalCaption());
    };
}

TQuillbeckForm::~TQuillbeckForm()
{
    // The queue goes while the window's members still exist, because its callbacks set the caption
    // of this window.
    FQueue.reset();  // stops its threads
    // ManagersTable is destroyed with the members, before Qt deletes the child grid. Detached
    // here, the grid no longer reads the table through the model.
    ManagersGrid->setModel(nullptr);
}

QString TQuillbeckForm::NormalCaption() const
{
    const QString base = QuillbeckBase();
    return base.isEmpty() ? QStringLiteral("Quillbeck") : base;
}

bool TQuillbeckForm::CheckAddress() const
{
    if (!QuillbeckBase().isEmpty())
        return true;
    MSG(QStringLiteral("Set the Quillbeck address (CallBook/QuillbeckURL) first!"), QStringLiteral("Quillbeck"),
        MB_OK | MB_ICONWARNING);
    return false;
}

void TQuillbeckForm::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    SetCaption(NormalCaption());
    // Once the window stands, so that the box shows above it.
    if (QuillbeckBase().isEmpty() && !FAddressAsked) {
        // Set before the box opens, so the same window asks once however often it is shown again.
        FAddressAsked = true;
        QTimer::singleShot(0, this, [this] { CheckAddress(); });
    }
}

TQuillbeckForm* QuillbeckForm() { return gQuillbeckForm.data(); }

void TQuillbeckForm::SearchButtonClick()
{
    TZrConnection* log = CallbookHost().LogConnection();
    // The address is checked first, so its box appears even when no log is open.
    if (!CheckAddress() || !log)
        return;
    for (const QString& call : SelectedQSOCalls(*log, CallbookHost().ActiveLogTable())) {
        // The call enters the table before its thread is queued, so an answer cannot arrive ahead
        // of it.
        ManagersTable->Add(call);
        FQueue->Add(new TGetThread(call), true);
    }
}

void TQuillbeckForm::SetFoundManager(const QString& call, const QString& manager) { ManagersTable->SetFoundManager(call, manager); }

void TQuillbeckForm::InsertInLogButtonClick()
{
    TCallbookHost& host = CallbookHost();
    if (TZrConnection* log = host.LogConnection()) {
        InsertManagersInLog(*log, host.ActiveLogTable(), ManagersTable->FoundManagers());
        // The updates go straight to the connection, so the log's data set is opened again to show
        // them.
        host.LogDataSetOpenAndSort();
    }
}

void TQuillbeckForm::InsertInDatabaseButtonClick()
{
    if (!DataBaseModule || !DataBaseModule->UserDataBaseConnection.Connected())
        return;
    // The dates written are UTC dates, which can differ from the local day around midnight.
    MergeFoundManagers(DataBaseModule->UserDataBaseConnection, ManagersTable->FoundManagers(), CallbookUTCNow().date());
}

bool TQuillbeckForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ManagersGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Delete alone is swallowed without effect. With Ctrl the question is asked, and only OK
        // deletes the current row.
        if (key->key() == Qt::Key_Delete) {
            if ((key->modifiers() & Qt::ControlModifier) &&
                MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete"), MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
                ManagersTable->DeleteRow(ManagersGrid->currentIndex().row());
            return true;
        }
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}
