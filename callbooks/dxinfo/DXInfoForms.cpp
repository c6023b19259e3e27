/*
 * Fetches web pages for six windows and turns the answers into table rows, HTML or a picture. A
 * window registers itself under its progress number, and Download() starts a worker thread that
 * hands the body back through QueueAsyncCall. The search windows go through Search(), a polling
 * timer and StartSearchDownload(), so a new search waits for the running request to end. Order
 * counts on destruction: the worker, the grid's model, the table and the registry entry are let go
 * in steps. The functions at the end build a window by class name and pass a call to the open
 * ones.
 */
#include "DXInfoForms.h"
#include "DXInfoPages.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "callbooks/CallbookHost.h"
#include "callbooks/WebForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/StringGridZr.h"
#include "Utils/db/LogFieldIds.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <map>

// --- Download thread -------------------------------------------------------------------

class TDXInfoGetThread : public TZrThread {
public:
    // The object just stores its arguments; the request begins with start(). The progress number
    // goes along with the request, so that reports can find their window again through
    // DXInfoForm().
    TDXInfoGetThread(const QString& url, int progressForm, int64_t maxBytes, std::function<void(const QByteArray&)> done)
        : FURL(url), FProgressForm(progressForm), FMaxBytes(maxBytes), FDone(std::move(done))
    {
    }
    // Lowers the shared flag first, so an answer that is already queued but not yet run is
    // dropped. The wait has to be here, because Execute() uses the members, and they are destroyed
    // as soon as this body ends.
    ~TDXInfoGetThread() override
    {
        *FAlive = false;
        // FBreak is the flag LookupGet was given, so it can end the request early; Execute() tests
        // it again, together with Terminated(), before it queues anything.
        FBreak = true;
        Terminate();
        wait();
    }

protected:
    void Execute() override
    {
        // The look-up's read time-out, deadline and body cap: a dripping
        // server is given up, a huge page refused.
        const TLookupAnswer a = LookupGet(FURL, &FBreak, true, FMaxBytes, FProgressForm);
        // A stop is the one outcome that is filtered out. After a failed request the callback
        // still gets whatever Body holds, so each callback has to cope with an empty or unexpected
        // answer.
        if (FBreak || Terminated())
            return;
        // The queued call works on copies, because it may run after this thread object is gone.
        // The shared flag outlives the object and tells the call whether the window still wants
        // the answer.
        const auto alive = FAlive;
        const auto done = FDone;
        const QByteArray body = a.Body;
        QueueAsyncCall([alive, done, body](const QVariantList&) {
            if (*alive && done)
                done(body);
        }, {});
    }

private:
    QString FURL;
    int FProgressForm;
    int64_t FMaxBytes;
    std::function<void(const QByteArray&)> FDone;
    std::atomic<bool> FBreak{false};
    // Owned jointly by the thread and its queued call, so whichever goes last frees it.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

namespace {
// The registry of open windows, keyed by progress number. A QPointer turns null when its window is
// destroyed, so a stale entry reads as no window. If two windows use the same number, the one
// built last holds the entry.
std::map<int, QPointer<TDXInfoForm>>& dxinfoForms()
{
    static std::map<int, QPointer<TDXInfoForm>> forms;
    return forms;
}

// Returns null when no hook is set, and passes on a null from the hook. The callers test for it
// and then skip saving and restoring.
TZrIniFile* dxinfoViewFile()
{
    const auto& h = StationHooks().ViewIni;
    return h ? h() : nullptr;
}

// The pages are read as the service sends them: UTF-8.
QString dxinfoText(const QByteArray& body) { return QString::fromUtf8(body); }

// The setting is in KB and is held between 1 and 1048576, so zero or a negative number gives 1 KB
// and the top is 1 GB. The default of 8192 gives 8388608 bytes.
int64_t dxinfoMaxBytes() { return int64_t(qBound(1, CallbookInt(QStringLiteral("MaxWebPageKB"), 8192), 1 << 20)) * 1024; }

QTableView* dxinfoGrid(QWidget* parent, const QString& name)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    return grid;
}

// Labels are matched to the definitions by position, and an empty one leaves the field's own
// label. In the ADXO table the first label is empty, so "Cfm" stays, and the second shows
// "BeginDate" as "Begin". The table is opened before the labels are set, since they go on its
// field objects.
void dxinfoOpenTable(Volga::TVolgaTable& table, std::vector<Volga::TFieldDef> defs, const QStringList& labels = {})
{
    table.FieldDefs = std::move(defs);
    table.Open();
    for (int i = 0; i < labels.size() && i < int(table.FieldDefs.size()); ++i)
        if (!labels[i].isEmpty())
            table.FieldByName(table.FieldDefs[size_t(i)].Name)->DisplayLabel = labels[i];
}
}  // namespace

// A key without an entry has an empty default. "VelmorURL" is such a key, and the Velmor search
// takes an empty result as "not set up". The 425 search address ends in "query=", so its caller
// can append the encoded call directly.
QString DXInfoAddress(const QString& key)
{
    static const std::map<QString, QString> defaults = {
        {QStringLiteral("ADXOURL"), QStringLiteral("https://www.ng3k.com")},
        {QStringLiteral("DX425URL"), QStringLiteral("https://www.425dxn.org")},
        {QStringLiteral("Search425URL"), QStringLiteral("https://www.425dxn.org/index.php?op=wsearch&query=")},
        {QStringLiteral("DXSummitURL"), QStringLiteral("https://www.dxsummit.fi")},
        {QStringLiteral("SolarPictureURL"), QStringLiteral("https://www.hamqsl.com")},
    };
    const auto it = defaults.find(key);
    return ServiceBaseURL(key, it == defaults.end() ? QString() : it->second);
}

// --- Base --------------------------------------------------------------------------------

TDXInfoForm::TDXInfoForm(int progressForm, const QString& name, QWidget* parent)
    : TCaptionPanelForm(parent), FProgressForm(progressForm)
{
    setObjectName(name);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // From here on progress reports and handed-over calls can find the window. The derived
    // constructor has not run yet at this point, so the window's own controls do not exist when
    // the restore below is done.
    dxinfoForms()[progressForm] = this;
    if (TZrIniFile* view = dxinfoViewFile())
        SaveRestoreForm(this, view, srfCreate, {}, {});
}

TDXInfoForm::~TDXInfoForm()
{
    if (TZrIniFile* view = dxinfoViewFile())
        SaveRestoreForm(this, view, srfDestroy, {}, {});
    // Destroying the thread object asks the request to break, waits for it and drops an answer
    // still in the queue. The derived part of the window is already gone here, so a late callback
    // would reach destroyed members.
    FThread.reset();
    auto& forms = dxinfoForms();
    // The entry is removed only if it still points to this window; another one built later under
    // the same number keeps its place.
    if (const auto it = forms.find(FProgressForm); it != forms.end() && it->second == this)
        forms.erase(it);
}

// The total is ignored, so the message is a running byte count and not a percentage.
void TDXInfoForm::HTTPSendDownload(int64_t, int64_t downloaded)
{
    StatusBar->showMessage(QStringLiteral("Download: ") + QString::number(downloaded) + QStringLiteral(" bytes"));
}

// No thread yet and a thread that has ended both count as idle. Idle does not mean delivered: the
// answer of an ended thread may still be waiting in the queue.
bool TDXInfoForm::Downloading() const { return FThread && !FThread->isFinished(); }

// Starts nothing and returns false while a request is running; the new address and callback are
// then forgotten, not queued. A maxBytes of 0 means the configured cap.
bool TDXInfoForm::Download(const QString& url, std::function<void(const QByteArray&)> done, int64_t maxBytes)
{
    if (Downloading())
        return false;
    // The assignment destroys the previous, finished thread, and with it goes that thread's right
    // to deliver: an answer of it that is still queued is dropped in favour of the new request.
    FThread = std::make_unique<TDXInfoGetThread>(url, FProgressForm, maxBytes ? maxBytes : dxinfoMaxBytes(), std::move(done));
    FThread->start();
    return true;
}

// Blocks until the worker has run to its end and keeps the thread object. The break flag is raised
// later, when the base destructor releases FThread.
void TDXInfoForm::StopDownload()
{
    if (FThread)
        FThread->wait();
}

void TDXInfoForm::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    FLock.Shown(this);
}

void TDXInfoForm::moveEvent(QMoveEvent* event)
{
    TCaptionPanelForm::moveEvent(event);
    FLock.Changed(this);
}

void TDXInfoForm::resizeEvent(QResizeEvent* event)
{
    TCaptionPanelForm::resizeEvent(event);
    FLock.Changed(this);
}

// Gives null both for a number that was never registered and for a window that has been destroyed
// since.
TDXInfoForm* DXInfoForm(int progressForm)
{
    const auto& forms = dxinfoForms();
    const auto it = forms.find(progressForm);
    return it == forms.end() ? nullptr : it->second.data();
}

// A report for a window that has closed meanwhile is dropped.
void DXInfoWebWindowDownload(int progressForm, int64_t total, int64_t downloaded)
{
    if (TDXInfoForm* form = DXInfoForm(progressForm))
        form->HTTPSendDownload(total, downloaded);
}

// --- Search windows ------------------------------------------------------------------------

TDXInfoSearchForm::TDXInfoSearchForm(int progressForm, const QString& name, QWidget* parent)
    : TDXInfoForm(progressForm, name, parent)
{
    CallEdit = NewUpperCaseCallEdit(this, QStringLiteral("CallEdit"));
    SearchButton = new QPushButton(QStringLiteral("Search"), this);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    SearchTimer = new QTimer(this);
    SearchTimer->setInterval(10);
    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    // Polls every 10 ms. While an earlier request runs, the tick returns and the timer goes on;
    // the first idle tick stops the timer and starts the download. Without the stop one Search()
    // would send request after request.
    connect(SearchTimer, &QTimer::timeout, this, [this] {
        if (Downloading())
            return;
        SearchTimer->stop();
        StartSearchDownload();
    });
}

// Search() is called directly, because setText() with an unchanged call emits no signal and would
// start nothing.
void TDXInfoSearchForm::SearchCall(const QString& call)
{
    CallEdit->setText(call);
    Search();
}

// Return and the keypad's Enter start the search. Other keys that reach the window go to the main
// window's key handler and not to the base class.
void TDXInfoSearchForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Search();
        return;
    }
    CallbookHost().MainFormKeyDown(event);
}

// A spontaneous show comes from the window system, for example after minimising, and must not
// replace the call the user typed. On a show by the program the active call is taken over and,
// unless empty, searched at once.
void TDXInfoSearchForm::showEvent(QShowEvent* event)
{
    TDXInfoForm::showEvent(event);
    if (event->spontaneous())
        return;
    CallEdit->setText(CallbookHost().ActiveCall());
    if (!CallEdit->text().isEmpty())
        Search();
}

// --- Announced DX operations -------------------------------------------------------------------

TADXODXInfoForm::TADXODXInfoForm(QWidget* parent)
    : TDXInfoForm(hpfADXO, QStringLiteral("ADXODXInfoForm"), parent), Table(std::make_unique<Volga::TVolgaTable>())
{
    SetCaption(QStringLiteral("ADXO DX info"));
    resize(760, 360);
    using enum Volga::TFieldType;
    // The table must be open before the model is built on it. Rows are later filled by field name,
    // so the order here settles the columns and has to match the label list below.
    dxinfoOpenTable(*Table,
                    {{"Cfm", ftString, 5}, {"BeginDate", ftString, 20}, {"EndDate", ftString, 20}, {"DXCCName", ftString, 50},
                     {"DXCall", ftString, 20}, {"QSLVia", ftString, 30}, {"ReportedBy", ftString, 50}, {"Info", ftString, 300},
                     {"Link", ftString, 200}},
                    {"", "Begin", "End", "Country", "", "Via", "By", "", "WWW Link"});
    Grid = dxinfoGrid(this, QStringLiteral("ADXOGrid"));
    FModel = new Volga::TVolgaTableModel(Table.get(), this);
    Grid->setModel(FModel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid, 1);
    layout->addWidget(StatusBar);
    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OpenRowLink(index.row()); });
}

// The table is a member and is destroyed before the base class deletes the child widgets, the grid
// and the model among them. Taking the model off the grid here keeps the grid from asking it about
// a table that is gone. The calendar and DX Summit windows do the same.
TADXODXInfoForm::~TADXODXInfoForm()
{
    StopDownload();
    Grid->setModel(nullptr);
}

// The flag is set before the request goes out, so the page is asked for once in the life of the
// window, whatever comes of the request. Later shows keep the rows already loaded.
void TADXODXInfoForm::showEvent(QShowEvent* event)
{
    TDXInfoForm::showEvent(event);
    if (FFetched)
        return;
    FFetched = true;
    Download(DXInfoAddress(QStringLiteral("ADXOURL")) + QStringLiteral("/Misc/adxo.html"),
             [this](const QByteArray& body) { ShowRows(dxinfoText(body)); });
}

// A page in which no table text is found leaves the table as it is.
void TADXODXInfoForm::ShowRows(const QString& page)
{
    const QString text = ADXOTableText(page);
    if (text.isEmpty())
        return;
    for (const TADXORow& r : ParseADXORows(text)) {
        // Each row has its own try block: if a value is refused, Cancel() drops the record that
        // Append() began and the loop goes on with the next row.
        try {
            Table->Append();
            // The pairs point into r and hold for this pass of the loop only. A new field needs a
            // definition of the same name in the constructor.
            const std::pair<const char*, const QString*> values[] = {
                {"BeginDate", &r.BeginDate}, {"EndDate", &r.EndDate}, {"DXCCName", &r.DXCCName}, {"DXCall", &r.DXCall},
                {"Link", &r.Link}, {"QSLVia", &r.QSLVia}, {"ReportedBy", &r.ReportedBy}, {"Info", &r.Info}};
            for (const auto& [field, value] : values)
                Table->FieldByName(QLatin1String(field))->SetAsString(*value);
            // The page does not supply this value; it is worked out from the DX call.
            Table->FieldByName(QStringLiteral("Cfm"))->SetAsString(CfmOfCall(r.DXCall));
            Table->Post();
        } catch (const std::exception&) {
            Table->Cancel();  // that row only
        }
    }
}

void TADXODXInfoForm::OpenRowLink(int row)
{
    // Grid rows count from 0 and record numbers from 1, so grid row 0 is record 1. An invalid
    // index has row -1 and is turned away here.
    if (row < 0 || row >= Table->RecordCount())
        return;
    Table->SetRecNo(row + 1);
    // A page's link opens only as a web address ("javascript:" and the like never).
    const QString link = Table->FieldByName(QStringLiteral("Link"))->AsString();
    const QString scheme = QUrl(link).scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        CallbookHost().OpenURL(link);
}

// --- 425 DX News calendar ---------------------------------------------------------------------

TDXCalendarForm::TDXCalendarForm(QWidget* parent)
    : TDXInfoForm(hpfDX425, QStringLiteral("DXCalendarForm"), parent), Table(std::make_unique<Volga::TVolgaTable>())
{
    SetCaption(QStringLiteral("425 DXN "));
    resize(760, 420);
    using enum Volga::TFieldType;
    dxinfoOpenTable(*Table, {{"Country", ftString, 20}, {"Cfm", ftString, 3}, {"Call", ftString, 255}, {"TimePeriod", ftString, 50},
                             {"Expedition", ftMemo, 0}, {"Ref", ftInteger, 0}});
    Grid = dxinfoGrid(this, QStringLiteral("DXCalendarGrid"));
    Grid->setWordWrap(true);
    // Room for three wrapped lines of text: with a line height of 16 a row is 3 * 16 + 4 = 52
    // pixels high.
    Grid->verticalHeader()->setDefaultSectionSize(3 * fontMetrics().height() + 4);
    FModel = new Volga::TVolgaTableModel(Table.get(), this);
    Grid->setModel(FModel);
    Grid->horizontalHeader()->setSectionsClickable(true);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid, 1);
    layout->addWidget(StatusBar);
}

TDXCalendarForm::~TDXCalendarForm()
{
    StopDownload();
    Grid->setModel(nullptr);
}

void TDXCalendarForm::showEvent(QShowEvent* event)
{
    TDXInfoForm::showEvent(event);
    if (FFetched)
        return;
    // Set ahead of the download, as in the ADXO window, so hiding and showing the window while the
    // page is on its way asks for nothing more.
    FFetched = true;
    Download(DXInfoAddress(QStringLiteral("DX425URL")) + QStringLiteral("/index.php?op=wcal"),
             [this](const QByteArray& body) { ShowRows(dxinfoText(body)); });
}

// A page that cannot be parsed leaves the table untouched and shows a message. Otherwise the rows
// that could be read are added, and the status bar tells how many were skipped.
void TDXCalendarForm::ShowRows(const QString& page)
{
    QList<TDX425Row> rows;
    int skipped = 0;
    if (!ParseDX425Calendar(page, rows, &skipped)) {
        StatusBar->showMessage(QStringLiteral("Can not receive data!"));
        return;
    }
    for (const TDX425Row& r : rows) {
        QString country = MainPrefixOfLeadingCall(r.Call);
        if (country.isEmpty())
            country = MainPrefixOfLeadingCall(r.Expedition);
        const QString cfm = CfmOfMainPrefix(country);
        if (country.isEmpty())
            country = QStringLiteral("???");
        Table->Append();
        Table->FieldByName(QStringLiteral("Country"))->SetAsString(country);
        Table->FieldByName(QStringLiteral("Cfm"))->SetAsString(cfm);
        Table->FieldByName(QStringLiteral("Call"))->SetAsString(r.Call);
        Table->FieldByName(QStringLiteral("TimePeriod"))->SetAsString(r.TimePeriod);
        Table->FieldByName(QStringLiteral("Expedition"))->SetAsString(r.Expedition);
        Table->FieldByName(QStringLiteral("Ref"))->SetAsInteger(r.Ref);
        Table->Post();
    }
    if (skipped > 0)
        StatusBar->showMessage(QString::number(skipped) + QStringLiteral(" rows could not be read"));
}

// The model's columns are taken to be in the order of FieldDefs, so a click on column 2 makes
// "Call" the index field. A column outside the list is ignored.
void TDXCalendarForm::SortByColumn(int column)
{
    if (column < 0 || column >= int(Table->FieldDefs.size()))
        return;
    Table->SetIndexFieldNames(Table->FieldDefs[size_t(column)].Name);
}

// --- 425 DX News search ------------------------------------------------------------------------

TSearch425Form::TSearch425Form(QWidget* parent) : TDXInfoSearchForm(hpfSearch425, QStringLiteral("Search425Form"), parent)
{
    SetCaption(QStringLiteral("425dxn search"));
    resize(620, 440);
    HtmlView = new TWebView(this);
    HtmlView->setObjectName(QStringLiteral("HtmlView"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Callsign:"), this));
    top->addWidget(CallEdit);
    top->addWidget(SearchButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(HtmlView, 1);
    layout->addWidget(StatusBar);
}

// Stopping the timer first cancels a search that is still waiting for its turn. A text of fewer
// than three characters then hides the view, so the result for an earlier call does not stay
// beside the new text.
void TSearch425Form::Search()
{
    SearchTimer->stop();
    if (CallEdit->text().size() < 3) {
        HtmlView->hide();
        return;
    }
    HtmlView->show();
    SearchTimer->start();
}

void TSearch425Form::StartSearchDownload()
{
    // The call is read when the request starts, not when Search() was called; if the text changed
    // while an earlier request was running, the newer text is the one sent.
    const QString call = CallEdit->text().trimmed();
    Download(DXInfoAddress(QStringLiteral("Search425URL")) + EncodeURLParam(call),
             [this](const QByteArray& body) { ShowResult(dxinfoText(body), CallEdit->text()); });
}

void TSearch425Form::ShowResult(const QString& page, const QString& call)
{
    const QString result = DX425SearchResult(page);
    // The message holds text typed by the user, so it is set as plain text and any markup in it is
    // shown as it was typed. Only a found result is set as HTML.
    if (result.isEmpty())
        HtmlView->setPlainText(QStringLiteral("No results for: ") + call);
    else
        HtmlView->setHtml(result);  // the view fetches nothing the page names
}

// --- DX Summit -------------------------------------------------------------------------------------

TDXSummitForm::TDXSummitForm(QWidget* parent)
    : TDXInfoSearchForm(hpfDXSummit, QStringLiteral("DXSummitForm"), parent), Table(std::make_unique<Volga::TVolgaTable>())
{
    SetCaption(QStringLiteral("DX Summit search"));
    resize(760, 460);
    using enum Volga::TFieldType;
    dxinfoOpenTable(*Table, {{"SpotterCall", ftString, 10}, {"Freq", ftFloat, 0}, {"DXCall", ftString, 15}, {"Info", ftString, 50},
                             {"Time", ftString, 8}, {"Date", ftDate, 0}});
    BandsList = new QListWidget(this);
    BandsList->setObjectName(QStringLiteral("BandsList"));
    // The captions are also the query values: Search() copies the text of the ticked items into
    // the request. Changing the spelling of one changes what is asked for.
    for (const char* band : {"HF", "VHF", "UHF", "WARC", "LF", "137kHz", "1.8Mhz", "3.5Mhz", "5Mhz", "7Mhz", "10Mhz", "14Mhz", "18Mhz",
                             "21Mhz", "24Mhz", "28Mhz", "50Mhz", "70Mhz", "144Mhz", "220Mhz", "430Mhz", "1.2GHZ", "10GHz"}) {
        auto* item = new QListWidgetItem(QLatin1String(band), BandsList);
        // An item has no check box until its check state is set, so even "unchecked" has to be set
        // explicitly.
        item->setCheckState(Qt::Unchecked);
    }
    ModesList = new QListWidget(this);
    ModesList->setObjectName(QStringLiteral("ModesList"));
    for (const char* mode : {"CW", "PHONE", "DIGI"}) {
        auto* item = new QListWidgetItem(QLatin1String(mode), ModesList);
        item->setCheckState(Qt::Unchecked);
    }
    ModesList->setMaximumHeight(4 * fontMetrics().height() + 8);
    CountCombo = new QComboBox(this);
    CountCombo->setObjectName(QStringLiteral("CountCombo"));
    CountCombo->addItems({"10", "20", "30", "40", "50", "100", "500", "1000"});
    auto* callGroup = new QGroupBox(QStringLiteral("Call"), this);
    DXRadio = new QRadioButton(QStringLiteral("DX"), callGroup);
    DERadio = new QRadioButton(QStringLiteral("DE"), callGroup);
    DXRadio->setChecked(true);
    auto* radios = new QHBoxLayout(callGroup);
    radios->addWidget(DXRadio);
    radios->addWidget(DERadio);
    FromDate = new QDateEdit(this);
    ToDate = new QDateEdit(this);
    for (QDateEdit* d : {FromDate, ToDate})
        d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    Grid = dxinfoGrid(this, QStringLiteral("DXSummitGrid"));
    FModel = new Volga::TVolgaTableModel(Table.get(), this);
    Grid->setModel(FModel);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Bands:"), this));
    left->addWidget(BandsList, 1);
    left->addWidget(new QLabel(QStringLiteral("Modes:"), this));
    left->addWidget(ModesList);
    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{new QLabel(QStringLiteral("Count:"), this), CountCombo,
                                                       new QLabel(QStringLiteral("Call:"), this), CallEdit, callGroup,
                                                       new QLabel(QStringLiteral("From:"), this), FromDate,
                                                       new QLabel(QStringLiteral("To:"), this), ToDate, SearchButton})
        top->addWidget(w);
    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(Grid, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar);
}

TDXSummitForm::~TDXSummitForm()
{
    StopDownload();
    Grid->setModel(nullptr);
}

// The filters are reset before the base class is called, since that may run Search() at once, and
// Search() reads them. A spontaneous show keeps what the user has chosen.
void TDXSummitForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        CountCombo->setCurrentIndex(0);
        FromDate->setDate(QDate(1995, 12, 31));
        ToDate->setDate(CallbookUTCNow().date());
    }
    TDXInfoSearchForm::showEvent(event);
}

// The table is emptied even when the call is too short to search for, so old spots do not stand
// under a new call. Three characters are the least that start a request.
void TDXSummitForm::Search()
{
    SearchTimer->stop();
    Table->EmptyTable();
    if (CallEdit->text().size() <= 2)
        return;
    TDXSummitQuery q;
    q.Call = CallEdit->text();
    q.DE = DERadio->isChecked();
    // Both lists go through the same loop, and the list decides where the text lands. With "HF",
    // "14Mhz" and "CW" ticked, Bands is HF, 14Mhz and Modes is CW; with nothing ticked both stay
    // empty.
    for (QListWidget* list : {BandsList, ModesList})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                (list == BandsList ? q.Bands : q.Modes) << list->item(i)->text();
    q.Count = CountCombo->currentText();
    q.From = FromDate->date();
    q.To = ToDate->date();
    // The address is built now and kept until the timer fires, so a filter changed during the wait
    // has no effect on this request.
    FRequestURL = DXSummitURL(DXInfoAddress(QStringLiteral("DXSummitURL")), q);
    SearchTimer->start();
}

void TDXSummitForm::StartSearchDownload()
{
    Download(FRequestURL, [this](const QByteArray& body) { ShowSpots(body); });
}

// An answer that cannot be parsed and one without spots get the same message. Search() has already
// emptied the table, so no older spots are left behind it.
void TDXSummitForm::ShowSpots(const QByteArray& answer)
{
    QList<TDXSummitSpot> spots;
    if (!ParseDXSummitSpots(answer, spots) || spots.isEmpty()) {
        StatusBar->showMessage(QStringLiteral("CALL NOT FOUND!"));
        return;
    }
    for (const TDXSummitSpot& s : spots) {
        try {
            Table->Append();
            Table->FieldByName(QStringLiteral("SpotterCall"))->SetAsString(s.SpotterCall);
            // A spot without a frequency gets a cleared field, which can be told from a real 0.
            if (s.HasFreq)
                Table->FieldByName(QStringLiteral("Freq"))->SetAsFloat(s.FreqKHz);
            else
                Table->FieldByName(QStringLiteral("Freq"))->Clear();
            Table->FieldByName(QStringLiteral("DXCall"))->SetAsString(s.DXCall);
            Table->FieldByName(QStringLiteral("Info"))->SetAsString(s.Info);
            // A negative number stands for a missing time, and the field is then left unset. 3725
            // seconds become 01:02:05.
            if (s.SecondsOfDay >= 0)
                Table->FieldByName(QStringLiteral("Time"))->SetAsString(QTime(0, 0).addSecs(s.SecondsOfDay).toString(QStringLiteral("hh:mm:ss")));
            if (s.Date.isValid())
                Table->FieldByName(QStringLiteral("Date"))->SetAsDateTime(QDateToDateTime(s.Date));
            Table->Post();
        } catch (const std::exception&) {
            Table->Cancel();
        }
    }
    // Counts the records in the table and not the parsed spots, so a row dropped by Cancel() is
    // left out.
    StatusBar->showMessage(QString::number(Table->RecordCount()) + QStringLiteral(" spots"));
}

// --- Velmor --------------------------------------------------------------------------------------

TVelmorForm::TVelmorForm(QWidget* parent) : TDXInfoSearchForm(hpfVelmor, QStringLiteral("VelmorForm"), parent)
{
    SetCaption(QStringLiteral("Velmor search"));
    resize(460, 320);
    SearchButton->setText(QStringLiteral("Find"));
    Grid = new TStringGridZr(this);
    Grid->setObjectName(QStringLiteral("VelmorGrid"));
    Grid->SetColCount(3);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->horizontalHeader()->setStretchLastSection(true);
    InsertButton = new QPushButton(QStringLiteral("Insert selected manager to log"), this);
    InsertButton->setObjectName(QStringLiteral("InsertButton"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Call:"), this));
    top->addWidget(CallEdit);
    top->addWidget(SearchButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    layout->addWidget(InsertButton);
    layout->addWidget(StatusBar);
    // The listed managers belong to the call that was searched. Any edit of the call clears them,
    // since the insert below pairs the selected manager with the text now in the field.
    connect(CallEdit, &QLineEdit::textChanged, this, [this] { ResetGrid(); });
    connect(InsertButton, &QPushButton::clicked, this, [this] { InsertButtonClick(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { InsertButtonClick(); });
    ResetGrid();
}

// Row 0 holds the titles and row 1 the "not found" text, which stays if the search brings nothing.
// setItem() hands the item to the grid, which deletes the one it replaces.
void TVelmorForm::ResetGrid()
{
    Grid->SetRowCount(2);
    const char* titles[] = {"Manager", "Year", "Info by"};
    for (int c = 0; c < 3; ++c) {
        Grid->setItem(0, c, new QTableWidgetItem(QLatin1String(titles[c])));
        Grid->setItem(1, c, new QTableWidgetItem(c == 0 ? VelmorNotFoundText() : QString()));
    }
    Grid->setCurrentCell(1, 0);
}

void TVelmorForm::showEvent(QShowEvent* event)
{
    // Needed because textChanged is not emitted when the window opens again with the same call. It
    // has to come before the base class, which may start a search.
    if (!event->spontaneous())
        ResetGrid();
    TDXInfoSearchForm::showEvent(event);
}

// The grid is cleared before the tests, so a short call or a missing address also leaves just the
// "not found" row. The timer starts when both tests are passed.
void TVelmorForm::Search()
{
    SearchTimer->stop();
    ResetGrid();
    if (CallEdit->text().size() < 3)
        return;
    // No public address is known: the operator sets it.
    if (DXInfoAddress(QStringLiteral("VelmorURL")).isEmpty()) {
        StatusBar->showMessage(QStringLiteral("Set the Velmor address (CallBook/VelmorURL) first!"));
        return;
    }
    SearchTimer->start();
}

void TVelmorForm::StartSearchDownload()
{
    const QString call = CallEdit->text();
    QString url = DXInfoAddress(QStringLiteral("VelmorURL"));
    // The address may be a full template with the call placeholder or just a base. A base gets the
    // default path, which ends in the placeholder, so the replacement below serves both forms.
    if (!url.contains(QLatin1String("<call>")))
        url += QStringLiteral("/manager/man_result.php?call=<call>");
    url.replace(QLatin1String("<call>"), EncodeURLParam(call));
    // The call is captured, so the parser gets the one that was asked for even if the field has
    // been edited since. Character references are decoded before the parser sees the page.
    Download(url, [this, call](const QByteArray& body) { ShowPage(DecodeWebCharacterReferences(dxinfoText(body)), call); });
}

// A page the parser rejects shows up in the caption, which the next readable page sets back. An
// empty row list leaves the "not found" row from ResetGrid() in place.
void TVelmorForm::ShowPage(const QString& page, const QString& call)
{
    QList<TVelmorRow> rows;
    if (!ParseVelmorPage(page, call, rows)) {
        SetCaption(QStringLiteral("Wrong answer!"));
        return;
    }
    SetCaption(QStringLiteral("Velmor search"));
    if (rows.isEmpty())
        return;
    Grid->setUpdatesEnabled(false);
    // One more row than managers, for the titles. Three managers make four rows, fill rows 1 to 3,
    // and leave the cursor on row 3, so the last one is what the insert button takes by default.
    Grid->SetRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) {
        Grid->setItem(r + 1, 0, new QTableWidgetItem(rows[r].Manager));
        Grid->setItem(r + 1, 1, new QTableWidgetItem(rows[r].Year));
        Grid->setItem(r + 1, 2, new QTableWidgetItem(rows[r].InfoBy));
    }
    Grid->setCurrentCell(int(rows.size()), 0);
    Grid->setUpdatesEnabled(true);
}

void TVelmorForm::InsertButtonClick()
{
    const int row = Grid->currentRow();
    // Covers both the title row, 0, and -1 for no current cell.
    if (row < 1)
        return;
    const QTableWidgetItem* cell = Grid->item(row, 0);
    const QString manager = cell ? cell->text().trimmed() : QString();
    // The reset row is no manager: it would land in Via.
    if (!VelmorManagerInsertable(manager))
        return;
    const QString call = CallEdit->text();
    TCallbookHost& host = CallbookHost();
    // The entry window gets the manager only when it exists and holds the very same call. The
    // current log record is addressed in either case, with the call passed along.
    if (host.QSOEntryExists() && host.QSOEntryCall() == call)
        host.SetQSOEntryFieldText(lfVia, manager);
    host.SetCurrentLogRecordField(call, QStringLiteral("Via"), manager);
}

// --- Solar index picture -------------------------------------------------------------------------

QStringList TSolarIndexMapForm::PicturePaths()
{
    // The position in this list gives a picture its menu name, N1 to N21, and those names are
    // saved in the settings. Add new paths at the end: after a reordering a saved choice would
    // mean another picture.
    return {"/solarpic.php",       "/solarvhf.php",    "/solar.php",         "/solarsmall.php",  "/solarbc.php",
            "/solar100sc.php",     "/solar2.php",      "/solarpich.php",     "/solar101pic.php", "/solar101vhf.php",
            "/solar101vhfper.php", "/solar101vhfpic.php", "/solar101sc.php", "/solarsun.php",    "/solargraph.php",
            "/marston.php",        "/solarmuf.php",    "/solarmap.php",      "/solarglobe.php",  "/moonglobe.php",
            "/solarsystem.php"};
}

TSolarIndexMapForm::TSolarIndexMapForm(QWidget* parent)
    : TDXInfoForm(hpfSolarIndex, QStringLiteral("SolarIndexMapForm"), parent)
{
    SetCaption(QStringLiteral("Solar index map"));
    PictureLabel = new QLabel(this);
    PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
    PictureLabel->setScaledContents(true);
    // An explicit minimum overrides the label's own, which follows the pixmap, so the window can
    // be made smaller than the picture; scaled contents then shrink it to fit.
    PictureLabel->setMinimumSize(1, 1);
    PictureLabel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PictureLabel, 1);
    layout->addWidget(StatusBar);
    PopupMenu = new QMenu(this);
    AutoSetWindowSizeMenu = new TCheckMenuItem(QStringLiteral("AutoSetWindowSizeMenu"),
                                               QStringLiteral("Auto set window size as in stock image"), false, this);
    PopupMenu->addAction(AutoSetWindowSizeMenu);
    PopupMenu->addSeparator();
    // An action group is exclusive by default, so ticking one picture clears the tick of the
    // previous one.
    auto* group = new QActionGroup(this);
    const QString base = DXInfoAddress(QStringLiteral("SolarPictureURL"));
    const QStringList paths = PicturePaths();
    QStringList saved;
    for (int i = 0; i < paths.size(); ++i) {
        // The caption shows the address; the item's data holds it, since a
        // "&" in a caption is an accelerator mark.
        auto* item = new TCheckMenuItem(QStringLiteral("N%1").arg(i + 1), base + paths[i], paths[i] == QLatin1String("/solarmuf.php"), this);
        item->setData(base + paths[i]);
        group->addAction(item);
        PopupMenu->addAction(item);
        PictureItems << item;
        saved << QStringLiteral("N%1.Checked").arg(i + 1);
        connect(item, &QAction::triggered, this, [this, item] { ChoosePicture(item); });
    }
    saved << QStringLiteral("AutoSetWindowSizeMenu.Checked");
    resize(480, 400);
    // The base constructor restored the window before these menu items existed, so it is done
    // again with their names. This comes after the ticks and the size have their defaults; a
    // missing width or height falls back to the current one.
    if (TZrIniFile* view = dxinfoViewFile()) {
        SaveRestoreForm(this, view, srfCreate, {}, saved);
        resize(view->ReadInteger(QStringLiteral("SolarIndexMapForm"), QStringLiteral("Width"), width()),
               view->ReadInteger(QStringLiteral("SolarIndexMapForm"), QStringLiteral("Height"), height()));
    }
    // Kept on the object so that the destructor saves the same properties that were restored here.
    setProperty("KavroSavedProperties", saved);
}

// Saves the ticks and the size itself, since the base destructor passes no property names.
TSolarIndexMapForm::~TSolarIndexMapForm()
{
    StopDownload();
    if (TZrIniFile* view = dxinfoViewFile()) {
        SaveRestoreForm(this, view, srfDestroy, {}, property("KavroSavedProperties").toStringList());
        view->WriteInteger(QStringLiteral("SolarIndexMapForm"), QStringLiteral("Width"), width());
        view->WriteInteger(QStringLiteral("SolarIndexMapForm"), QStringLiteral("Height"), height());
    }
}

// Fetches the ticked picture anew each time the program shows the window, but not on a spontaneous
// show such as a return from minimised.
void TSolarIndexMapForm::showEvent(QShowEvent* event)
{
    TDXInfoForm::showEvent(event);
    if (event->spontaneous())
        return;
    for (QAction* item : PictureItems)
        if (item->isChecked()) {
            ChoosePicture(item);
            return;
        }
}

void TSolarIndexMapForm::contextMenuEvent(QContextMenuEvent* event) { PopupMenu->popup(event->globalPos()); }

// The tick is set here because showEvent() calls this too. During a download the choice is refused
// with a message but stays ticked, so it is the picture fetched the next time the window is shown.
void TSolarIndexMapForm::ChoosePicture(QAction* item)
{
    item->setChecked(true);
    if (Downloading()) {
        MSG(QStringLiteral("Wait for the download to finish!"), QStringLiteral("Error!"), MB_ICONERROR);
        return;
    }
    Download(item->data().toString(), [this](const QByteArray& body) { ShowPicture(body); });
}

// The old picture is dropped first, so an answer that cannot be decoded leaves a hidden, empty
// label and not an outdated image.
void TSolarIndexMapForm::ShowPicture(const QByteArray& stream)
{
    Picture = QImage();
    PictureLabel->clear();
    // Decoded by what the bytes are (GIF, PNG, JPEG), under the look-ups' size caps.
    QBuffer buffer;
    // The data must be set before open(), because an open QBuffer does not accept new data. The
    // reader just names the format from the bytes; the decoding is left to DecodeLookupPicture,
    // which is skipped when no format is found, as with an empty answer.
    buffer.setData(stream);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    QImage image;
    if (format.isEmpty() || !DecodeLookupPicture(stream, QString::fromLatin1(format), image)) {
        PictureLabel->hide();
        StatusBar->showMessage(QStringLiteral("The answer is not a picture!"));
        return;
    }
    Picture = image;
    PictureLabel->setPixmap(QPixmap::fromImage(image));
    if (AutoSetWindowSizeMenu->isChecked()) {
        // The window's height has to hold the caption and the status bar as well. A 480 x 360
        // picture with a caption of 20 and a status bar of 22 makes the window 480 x 402.
        const int caption = CaptionPanel ? CaptionPanel->height() : 0;
        resize(image.width(), image.height() + caption + StatusBar->sizeHint().height());
    }
    PictureLabel->show();
    StatusBar->clearMessage();
}

// --- Registry and hand-overs ----------------------------------------------------------------------

QStringList DXInfoFormClassNames()
{
    // These names must match the keys in CreateDXInfoForm(), which returns null for a name it does
    // not know.
    return {"TADXODXInfoForm", "TDXCalendarForm", "TSearch425Form", "TDXSummitForm", "TVelmorForm", "TSolarIndexMapForm"};
}

// There is one window of a kind at a time: if it is already open, that one is returned and the
// parent is ignored. A new window registers itself in its base constructor, so the next call finds
// it.
QWidget* CreateDXInfoForm(const QString& className, QWidget* parent)
{
    static const std::map<QString, int> kinds = {{"TADXODXInfoForm", hpfADXO},    {"TDXCalendarForm", hpfDX425},
                                                 {"TSearch425Form", hpfSearch425}, {"TDXSummitForm", hpfDXSummit},
                                                 {"TVelmorForm", hpfVelmor},      {"TSolarIndexMapForm", hpfSolarIndex}};
    const auto it = kinds.find(className);
    if (it == kinds.end())
        return nullptr;
    if (TDXInfoForm* open = DXInfoForm(it->second))
        return open;
    switch (it->second) {
    case hpfADXO: return new TADXODXInfoForm(parent);
    case hpfDX425: return new TDXCalendarForm(parent);
    case hpfSearch425: return new TSearch425Form(parent);
    case hpfDXSummit: return new TDXSummitForm(parent);
    case hpfVelmor: return new TVelmorForm(parent);
    case hpfSolarIndex: return new TSolarIndexMapForm(parent);
    default: return nullptr;
    }
}

// Passes the call to the search windows that exist; for one that does not, the null goes through
// qobject_cast and the step is skipped. The 425 search is left alone if it already has this call,
// while DX Summit and Velmor search again.
void HandCallToDXInfoWindows(const QString& call)
{
    if (auto* f = qobject_cast<TSearch425Form*>(DXInfoForm(hpfSearch425)); f && f->CallEdit->text() != call)
        f->SearchCall(call);
    if (auto* f = qobject_cast<TDXSummitForm*>(DXInfoForm(hpfDXSummit)))
        f->SearchCall(call);
    if (auto* f = qobject_cast<TVelmorForm*>(DXInfoForm(hpfVelmor)))
        f->SearchCall(call);
}

// Repeats the search with the text already in the window. The QRZCOM window is not in this
// registry, so it is handled apart and returns early, whether or not it is open.
void LookUpSearchInWindow(const QString& window)
{
    if (window == QLatin1String("QRZCOM")) {
        if (TSearchInInternetForm* f = GetInternetSearchForm(skQRZCOM))
            f->StartSearch();
        return;
    }
    const int kind = window == QLatin1String("Search425") ? hpfSearch425 : window == QLatin1String("DXSummit") ? hpfDXSummit : -1;
    if (auto* f = qobject_cast<TDXInfoSearchForm*>(DXInfoForm(kind)))
        f->Search();
}
