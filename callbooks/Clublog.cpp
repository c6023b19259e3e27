/*
 * Asks Club Log whether a DX station's log holds contacts with the user's call and shows the
 * answer as a table. TGetCallDataFromClublogThread fetches the search page and queues the body to
 * ShowClublogResult, which has ParseClublogPage cut it up and then fills TClublogForm. A search
 * starts either through the registered service or from the window's own Find button.
 * gClublogRequestURL carries the QSL request address from the last result to the window's QSL
 * button, so each new result must reset it.
 */
#include "Clublog.h"
#include "CallbookHost.h"
#include "Utils/core/RunThreadsQueue.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/StringGridZr.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kClublogSection = QStringLiteral("ClublogForm");
const QStringList kClublogSavedProps = {"AutoShowHideMenu.Checked"};
const QString kClublogRequestHint = QStringLiteral("Request QSL Card");
QString gClublogRequestURL;

// Bold, centred; the first row and column grey in black, the others white in red.
class TClublogCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base call fills the option from the model first; the settings below must follow it or
    // they would be overwritten. Row 0 and column 0 are ordinary cells holding headings, so their
    // look is decided here by index.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(true);
        option->displayAlignment = Qt::AlignCenter;
        const bool fixed = index.row() == 0 || index.column() == 0;
        option->backgroundBrush = fixed ? QColor(211, 211, 211) : QColor(Qt::white);
        option->palette.setColor(QPalette::Text, fixed ? QColor(Qt::black) : QColor(Qt::red));
    }
};
}  // namespace

// Paths starting with "/" are appended, so the base is expected without a trailing slash. The
// search address and the charts address that ShowClublogResult looks for share it, so a changed
// base applies to both.
QString ClublogBase() { return ServiceBaseURL(QStringLiteral("ClublogURL"), QStringLiteral("https://clublog.org")); }

// The DX call names the log and the user's call is what is looked for in it: "K1ABC" and "DL1XYZ"
// with iframe give "/logsearch.php?log=K1ABC&call=DL1XYZ&iframe=1" after the base. The look-up
// thread asks for the iframe form, the browser button for the normal page.
QString ClublogSearchURL(const QString& dxCall, const QString& myCall, bool iframe)
{
    return ClublogBase() + QStringLiteral("/logsearch.php?log=") + EncodeURLParam(dxCall) + QStringLiteral("&call=") +
           EncodeURLParam(myCall) + (iframe ? QStringLiteral("&iframe=1") : QString());
}

TClublogPage ParseClublogPage(const QString& answer, const QString& chartsAddress)
{
    TClublogPage page;
    const qsizetype form = answer.indexOf(QLatin1String("</form>"));
    // Without a closing form tag the page is not recognised and goes back with its default
    // outcome.
    if (form < 0)
        return page;
    // 7 is the length of "</form>"; only the text after the search form is examined.
    const QString text = answer.mid(form + 7);
    // The outcome is set ahead of each test, so that an early return already carries the right
    // one.
    page.Outcome = TClublogPage::NotRegistered;
    if (text.contains(QLatin1String(" is not registered in Club Log.")))
        return page;
    page.Outcome = TClublogPage::NotFound;
    const qsizetype charts = text.indexOf(chartsAddress);
    // Searching for an empty string would match at position 0, so an empty address is excluded.
    if (!chartsAddress.isEmpty() && charts >= 0) {
        // The address runs up to the closing single quote of its attribute, or to the end of the
        // text (length -1) when no quote follows.
        const qsizetype quote = text.indexOf(QLatin1Char('\''), charts);
        page.RequestURL = text.mid(charts, quote < 0 ? -1 : quote - charts);
    }
    QString table;
    int next = 0;
    // No table means NotFound, though RequestURL may already be filled: a request can be offered
    // without a listed contact.
    if (!GetTagValueEx(text, QStringLiteral("table"), table, next, false))
        return page;
    QStringList rows;
    GetTagValues(table, QStringLiteral("tr"), rows, false);
    for (int i = 0; i < rows.size(); ++i) {
        QStringList cells;
        // The first row is read from its "th" cells, later ones from "td". Three rows give the
        // Header and two entries in Rows, hence Found; a table with only the heading row stays
        // NotFound.
        GetTagValues(rows[i], i == 0 ? QStringLiteral("th") : QStringLiteral("td"), cells, false);
        if (i == 0)
            page.Header = cells;
        else
            page.Rows << cells;
    }
    if (!page.Rows.isEmpty())
        page.Outcome = TClublogPage::Found;
    return page;
}

// --- Thread ---------------------------------------------------------------------------

TGetCallDataFromClublogThread::TGetCallDataFromClublogThread(const QString& inDXCall, const QString& inMyCall, bool inShowError)
    : FDXCall(inDXCall), FMyCall(inMyCall), FShowError(inShowError)
{
}

// Stops a running search before the object goes. Clearing the alive flag turns a result that is
// queued but not yet shown into a no-op.
TGetCallDataFromClublogThread::~TGetCallDataFromClublogThread()
{
    *FAlive = false;
    // LookupGet watches this flag, so a request in progress ends early and wait() below is short.
    BreakSearch = true;
    Terminate();
    // Execute uses members of this object, so destruction must not go on until it has returned.
    wait();
}

void TGetCallDataFromClublogThread::Execute()
{
    // The queued call may run after this object is gone, so it holds its own copy of the flag's
    // pointer and never reads the member.
    const auto alive = FAlive;
    // The break flag and the look-up's deadline: a call change frees a slow
    // search at once instead of waiting for the service.
    const TLookupAnswer a = LookupGet(ClublogSearchURL(FDXCall, FMyCall, true), &BreakSearch, FShowError);
    // After a break the body may be incomplete or for a call no longer wanted, so nothing is
    // queued.
    if (BreakSearch || Terminated())
        return;
    // Copied into locals for the same reason: the queued call captures values and not `this`.
    const QString answer = QString::fromUtf8(a.Body), dx = FDXCall, my = FMyCall;
    QueueAsyncCall([alive, answer, dx, my](const QVariantList&) {
        if (*alive)
            ShowClublogResult(answer, dx, my);
    }, {});
}

// --- Result procedure -----------------------------------------------------------------

QString ClublogRequestQSLURL() { return gClublogRequestURL; }

void ShowClublogResult(const QString& answer, const QString& dxCall, const QString& myCall)
{
    // Reset before parsing, so that the QSL button cannot open the address of an earlier station.
    gClublogRequestURL.clear();
    const TClublogPage page = ParseClublogPage(answer, ClublogBase() + QStringLiteral("/charts/"));
    // An unregistered call has no table to show: the window is closed or cleared, and the steps
    // below are skipped.
    if (page.Outcome == TClublogPage::NotRegistered) {
        CloseOrClearInternetSearch(skClublog, false, dxCall);
        return;
    }
    gClublogRequestURL = page.RequestURL;
    auto* form = qobject_cast<TClublogForm*>(ShowResultWindow(skClublog));
    if (!form)
        return;
    form->InfoLabel->clear();
    if (!page.Rows.isEmpty()) {
        TStringGridZr* grid = form->QSOGrid;
        grid->SetColCount(int(page.Header.size()));
        // One row more than the contacts, for the headings in row 0: 5 contacts need 6 rows, and
        // contact r goes to row r + 1.
        grid->SetRowCount(int(page.Rows.size()) + 1);
        int widest = 0;
        for (int c = 0; c < page.Header.size(); ++c) {
            grid->setItem(0, c, new QTableWidgetItem(page.Header[c]));
            widest = qMax(widest, form->fontMetrics().horizontalAdvance(page.Header[c]));
        }
        // A row may have more or fewer cells than the heading; surplus ones are left out, as the
        // grid has no column for them.
        for (int r = 0; r < page.Rows.size(); ++r)
            for (int c = 0; c < page.Rows[r].size() && c < page.Header.size(); ++c) {
                // A copy, since the page is const; the page's bold tags are removed because the
                // delegate draws cells bold itself.
                QString cell = page.Rows[r][c];
                cell.remove(QLatin1String("<b>")).remove(QLatin1String("</b>"));
                grid->setItem(r + 1, c, new QTableWidgetItem(cell));
            }
        grid->setColumnWidth(0, widest + 15);
        grid->show();
    } else {
        form->QSOGrid->hide();
        // For an outcome other than NotFound the label stays empty, as cleared above.
        if (page.Outcome == TClublogPage::NotFound)
            form->InfoLabel->setText(QStringLiteral("QSO not found!"));
    }
    form->ShowRequestButton(gClublogRequestURL);
    form->CallEdit->setText(dxCall);
    form->MyCallEdit->setText(myCall);
}

// --- Window ---------------------------------------------------------------------------

TClublogForm::TClublogForm(QWidget* parent) : TSearchInInternetForm(skClublog, parent)
{
    SetCaption(ID());
    resize(560, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* row = new QHBoxLayout(top);
    row->addWidget(new QLabel(QStringLiteral("DX Call"), top));
    CallEdit = NewUpperCaseCallEdit(top, QStringLiteral("DXCallEdit"));
    CallEdit->setFixedWidth(195);
    row->addWidget(CallEdit);
    RequestQSLButton = new QToolButton(top);
    RequestQSLButton->setObjectName(QStringLiteral("RequestQSLButton"));
    RequestQSLButton->setText(QStringLiteral("QSL"));
    RequestQSLButton->setToolTip(kClublogRequestHint);
    RequestQSLButton->hide();
    row->addWidget(RequestQSLButton);
    row->addWidget(new QLabel(QStringLiteral("My Call"), top));
    MyCallEdit = NewUpperCaseCallEdit(top, QStringLiteral("MyCallEdit"));
    row->addWidget(MyCallEdit);
    SearchButton = new QPushButton(QStringLiteral("Find"), top);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    row->addWidget(SearchButton);
    OpenURLButton = new QPushButton(QStringLiteral("Open URL"), top);
    OpenURLButton->setObjectName(QStringLiteral("OpenURLButton"));
    row->addWidget(OpenURLButton);
    InfoLabel = new QLabel(QStringLiteral("QSO not found!"), this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setAlignment(Qt::AlignCenter);
    QSOGrid = new TStringGridZr(this);
    QSOGrid->setObjectName(QStringLiteral("QSOGrid"));
    QSOGrid->SetColCount(4);
    QSOGrid->SetRowCount(2);
    // The view does not own its delegate; the grid is made its parent so that it is deleted with
    // it.
    QSOGrid->setItemDelegate(new TClublogCellDelegate(QSOGrid));
    QSOGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QSOGrid->hide();
    layout->addWidget(top);
    layout->addWidget(InfoLabel, 1);
    layout->addWidget(QSOGrid, 1);
    MainPopupMenu = new QMenu(this);
    AutoShowHideMenu = new TCheckMenuItem(QStringLiteral("AutoShowHideMenu"), QStringLiteral("Automatically show/hide"), false, this);
    MainPopupMenu->addAction(AutoShowHideMenu);
    BindViewKey(AutoShowHideMenu, QStringLiteral("AutoShowHideMenu_Checked"));
    // Qt emits customContextMenuRequested only under this policy.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { MainPopupMenu->popup(mapToGlobal(p)); });
    if (const auto& h = StationHooks().ViewIni; h && h())
        SaveRestoreForm(this, h(), srfCreate, {}, kClublogSavedProps);
    connect(SearchButton, &QPushButton::clicked, this, [this] { FindButtonClick(); });
    connect(OpenURLButton, &QPushButton::clicked, this, [this] { OpenURLButtonClick(); });
    connect(RequestQSLButton, &QToolButton::clicked, this, [this] { RequestQSLButtonClick(); });
}

// The state is saved here because the child controls still exist at this point; QWidget's
// destructor deletes them later.
TClublogForm::~TClublogForm()
{
    if (const auto& h = StationHooks().ViewIni; h && h())
        SaveRestoreForm(this, h(), srfDestroy, {}, kClublogSavedProps);
}

void TClublogForm::ShowRequestButton(const QString& address)
{
    RequestQSLButton->setVisible(!address.isEmpty());
    // The call edit gives up 30 pixels (195 to 165) to make room for the button, and takes them
    // back when it is hidden.
    CallEdit->setFixedWidth(address.isEmpty() ? 195 : 165);
    RequestQSLButton->setToolTip(address.isEmpty() ? kClublogRequestHint : kClublogRequestHint + QStringLiteral("\r\n") + address);
}

// A non-empty outText is taken as the unregistered call: it goes into the call edit and the label
// says so. Empty text blanks both. The "My Call" edit keeps its content.
void TClublogForm::ClearForm(const QString& outText)
{
    CallEdit->setText(outText);
    ShowRequestButton(QString());
    QSOGrid->hide();
    InfoLabel->setText(outText.isEmpty() ? QString() : QStringLiteral("Call not registered on Clublog!"));
    SetCaption(QStringLiteral("Clublog"));
}

// Searches with the two calls typed in the window, so another own call can be tried; the
// registered service uses the station's callsign instead.
void TClublogForm::FindButtonClick()
{
    TRunThreadsQueue* queue = NewLookupQueue();
    queue->Add(new TGetCallDataFromClublogThread(CallEdit->text(), MyCallEdit->text(), ShowErrorInternet()), false);
}

// The browser's own log-in applies: no page with the credentials is written.
void TClublogForm::OpenURLButtonClick() { CallbookHost().OpenURL(ClublogSearchURL(CallEdit->text(), MyCallEdit->text(), false)); }

void TClublogForm::RequestQSLButtonClick()
{
    if (!gClublogRequestURL.isEmpty())
        CallbookHost().OpenURL(gClublogRequestURL);
}

// Plain Return or Enter starts the search. Other keys go to the host's main window handler and not
// to the base class.
void TClublogForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FindButtonClick();
        return;
    }
    CallbookHost().MainFormKeyDown(event);
}

void RegisterClublogService()
{
    TSearchService s;
    s.Kind = skClublog;
    // The first two arguments are not used by this service. The own callsign is read when a thread
    // is created, not at registration, so a later change of it applies to the next look-up.
    s.CreateThread = [](const QString&, const QString&, const QString& call, bool showError) -> QThread* {
        return new TGetCallDataFromClublogThread(call, MyData().FCallsign, showError);
    };
    s.CreateForm = [](QWidget* parent) -> TSearchInInternetForm* { return new TClublogForm(parent); };
    RegisterSearchService(s);
}
