/*
 * Runs the contest entry window: opens and closes a contest, rates the typed call and stores the
 * QSO. Opening switches the log, loads the plug-in, builds the configuration and then sets the
 * open flag that call status depends on; closing saves and undoes this. A change in the call field
 * resets the entry, asks for status and expected exchange, and repaints the multiplier grid; Enter
 * stores what the fields hold. Radio changes arrive through BandChangeProc and ModeChangeProc,
 * while choices in the boxes go out to the radio. Status questions take ContestMonitor before they
 * use plug-in or configuration.
 */
#include "ContestMainForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "Utils/station/ProgramServices.h"
#include "ContestDataModule.h"
#include "ContestDialogs.h"
#include "ContestInfoLine.h"
#include "ContestMacros.h"
#include "ContestMonitor.h"
#include "ContestMults.h"
#include "ContestPluginHost.h"
#include "MultsData.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/ZrTable.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/Statistic.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/dialogs/ValueInput.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "spots/norwick/SpotServerLink.h"
#include "spots/store/SpotStatus.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsColorizeEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QRecursiveMutex>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>

namespace {

// The F-key buttons' captions follow the CQ/S&P mode.
void CaptionFKeys()
{
    // While the window's constructor runs, Instance() is still null, and this call then does
    // nothing. Later the first call creates the macros object, which installs its filter on the
    // buttons.
    if (TContestMacros* m = ContestMacrosOf(TContestMainForm::Instance()))
        m->SetButtonCaption(0);
}

// What the status of a call reads on any thread: whether a contest is
// open and its dupe interval, published by the opening. The log it checks
// is the open log the main thread publishes (PublishedOpenLog), so a log
// the main window switches to meanwhile is followed.
struct TContestLogRef {
    // Guards the two values below. OpenContest and CloseContest write them on the main thread, and
    // the dupe rule reads them on whichever thread asks for a status.
    QMutex Lock;
    bool Open = false;
    int DupeAfter = 0;
};
TContestLogRef& ContestLogRef()
{
    static TContestLogRef ref;
    return ref;
}

// Atomic because the spot and radio hooks read it without a lock. OpenContest sets it when
// plug-in, configuration and tables are ready; CloseContest clears it before they are saved and
// unloaded.
std::atomic<bool> ContestOpenFlag{false};
// A QPointer becomes null by itself when the window is destroyed, so Instance() does not hand out
// a dangling pointer.
QPointer<TContestMainForm> ContestWindow;

const QColor CallPlainColor(240, 251, 255);
const QColor CallErrorColor(255, 0, 0);

// Null without radio data; the two helpers below then give an empty band and mode.
TTrxData* ContestRadio() { return Trx() ? &Trx()->Active() : nullptr; }
QString RadioBandTx() { return ContestRadio() ? ContestRadio()->TrxBandTx() : QString(); }
QString RadioModeName() { return ContestRadio() ? ContestRadio()->TrxModeName() : QString(); }

TDateTime ContestLocalNow()
{
    if (ContestWindowHooks().LocalNow)
        return ContestWindowHooks().LocalNow();
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// Ties the general rating rules to this program's plug-in, configuration and log. The functions
// capture nothing, so a source can be built for a single question on any thread. They reach the
// plug-in and the configuration without locking, which is why callers hold ContestMonitor while
// they use the source.
TContestStatusSource ProgramStatusSource()
{
    TContestStatusSource s;
    s.IsValidCall = [](const QString& call) {
        TCallData data;
        ParseCallSign(call, TodayDayNumber(), true, data);
        return data.Valid;
    };
    s.DupeRule = [](const QString& call, const QString& band, const QString& mode) {
        int dupeAfter;
        {
            // The interval is copied under the lock and the lock released before the log is
            // searched. A slow search then does not hold up the main thread when it opens or
            // closes a contest.
            QMutexLocker l(&ContestLogRef().Lock);
            if (!ContestLogRef().Open)
                return TDupeResult{};
            dupeAfter = ContestLogRef().DupeAfter;
        }
        // Taken anew for each question, so a log switched between two calls is noticed. Without a
        // file or log name there is nothing to search, and the default result is returned.
        const TOpenLogRef log = PublishedOpenLog();
        if (log.DatabaseFile.isEmpty() || log.LogName.isEmpty())
            return TDupeResult{};
        return IsDupeInLog(log.DatabaseFile, log.LogName, call, band, mode, dupeAfter, UTCNowToMinute());
    };
    s.GetFrom_Call = [](const QString& call, const QString& band, const QString& mode, QString& expected, QString& mults) {
        return ContestPlugin().GetFrom_Call(call, band, mode, expected, mults, true);
    };
    s.CheckBand = [](const QString& band) { return ContestCfg().CheckBand(band); };
    s.CheckMode = [](const QString& mode) { return ContestCfg().CheckMode(mode); };
    s.IsNewMult = [](const QString& value, int index, const QString& band, const QString& mode) {
        return IsNewMult(value, index, band, mode);
    };
    return s;
}

void SetCallColours(QLineEdit* edit, const QColor& background)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, background);
    edit->setPalette(p);
}

constexpr int CallWeight = 80, ReportWeight = 30, ExchangeWeight = 50;

// The cell of the band and mode now chosen (a data role of its item).
constexpr int ChosenCellRole = Qt::UserRole + 1;
const QString ContestViewSection = QStringLiteral("ContestMainForm");

// The multiplier grid's cells: their colour, an ellipse one pixel inside the
// chosen cell (black outline), then the band number centred.
class TMultsCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Paired with restore at the end, so that pen, brush and font set for one cell do not
        // carry over to the next one.
        painter->save();
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>())
            painter->fillRect(option.rect, background.value<QBrush>());
        if (index.data(ChosenCellRole).toBool()) {
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(Qt::NoBrush);
            // Qt draws a one-pixel outline one pixel beyond the rectangle on the right and bottom.
            // A cell 30 pixels wide gives a rectangle 27 wide and an outline of 28, which leaves
            // one pixel free on both sides; hence -2 there and not -1.
            painter->drawEllipse(option.rect.adjusted(1, 1, -2, -2));
        }
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// Switches the log data module to `base` (a bare name is in `logFolder`)
// and `table`: the OpenLogDatabase hook or the module itself.
// A file that is not there is reported and the open log kept (opening it
// would close the open log and open nothing); an error of the switch is
// reported. False unless the named table is afterwards the open log.
bool switchContestLog(TLogDataModule& module, QString base, const QString& table, const QString& logFolder)
{
    // A name that contains a slash is used as it is. Joining comes first because the comparison
    // below needs the full path: a bare name would look like another file and reopen the database
    // that is already open.
    if (!base.contains(QLatin1Char('/')))
        base = JoinPath(logFolder, base);
    try {
        // Three cases: another file is opened and its table set; the same file with another table
        // changes the table only; the same file and table touch nothing. Table names are compared
        // without regard to case, file names exactly.
        if (base != module.LogBase.FileName()) {
            if (!QFileInfo(base).isFile()) {
                MSG(QStringLiteral("Log database file not found: ") + base + QStringLiteral("\r\nThe open log is kept."),
                    QStringLiteral("Error"), MB_ICONERROR);
                return false;
            }
            // The hook has to do both steps, open the file and set the table, since the module is
            // not called in this branch.
            if (ContestWindowHooks().OpenLogDatabase) {
                ContestWindowHooks().OpenLogDatabase(base, table);
            } else {
                module.LogBase.OpenDataBase(base);
                module.SetLogName(table);
            }
        } else if (table.compare(module.LogName(), Qt::CaseInsensitive) != 0) {
            module.SetLogName(table);
        }
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error"), MB_ICONERROR);
        return false;
    }
    // The steps above give no result that is read, so the module is asked what is open now. This
    // also catches a hook that returned without switching.
    if (!module.LogBase.FActive || table.compare(module.LogName(), Qt::CaseInsensitive) != 0) {
        MSG(QStringLiteral("Can not open log ") + table + QStringLiteral(" of ") + base, QStringLiteral("Error"), MB_ICONERROR);
        return false;
    }
    return true;
}

}  // namespace

TContestWindowHooks& ContestWindowHooks()
{
    static TContestWindowHooks hooks;
    return hooks;
}

bool IsContestOpen() { return ContestOpenFlag.load(); }

// Holds ContestMonitor for the whole rating, because the rules call the plug-in and the
// configuration. The dupe rule takes the ContestLogRef lock inside it, so the order is
// ContestMonitor first; code that holds the other lock must not wait for ContestMonitor.
uint32_t GetCountryStatusContest(const QString& call, const QString& band, const QString& mode, QString& expected, int& points,
                                 QStringList& mults)
{
    if (!IsContestOpen())
        return CONTEST_STATUS_INVALID;
    const TContestStatusSource source = ProgramStatusSource();
    QMutexLocker lock(&ContestMonitor());
    return GetCountryStatusContest(source, call, band, mode, expected, points, mults);
}

// The functions set here capture no window. They ask the open flag or Instance() at the time of
// the call, so they stay valid while the window is closed and after it has been destroyed.
void InstallContestWindowHooks()
{
    TSpotContestHooks& spots = SpotContestHooks();
    spots.IsContestOpen = [] { return IsContestOpen(); };
    // Spots need the status only; the expected exchange, points and multipliers of the rating are
    // dropped here.
    spots.GetCountryStatusContest = [](const QString& call, const QString& band, const QString& mode) {
        QString expected;
        int points = 0;
        QStringList mults;
        return GetCountryStatusContest(call, band, mode, expected, points, mults);
    };
    spots.ContestWindowExists = [] { return TContestMainForm::Instance() != nullptr; };
    StationHooks().ContestOpen = [] { return IsContestOpen(); };
    RadioHooks().ContestModes = [] {
        QStringList modes;
        if (!IsContestOpen())
            return modes;
        // The names are copied under the lock, so the caller gets a list of its own and does not
        // touch the configuration.
        QMutexLocker lock(&ContestMonitor());
        for (const TModeContest& m : ContestCfg().Mode)
            modes << m.ModeName;
        return modes;
    };
}

TContestMainForm* TContestMainForm::Instance() { return ContestWindow.data(); }

// The order matters: the controls must exist before their stored state can be restored, and the
// window registers itself as the instance only after that. The contest itself is opened at the
// first showing, not here.
TContestMainForm::TContestMainForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ContestMainForm"));
    setWindowTitle(QStringLiteral("Contest Window"));
    setMinimumSize(300, 200);
    if (ContestWindowHooks().CloseQSOEntryForm)
        ContestWindowHooks().CloseQSOEntryForm();
    ContestOpenFlag = false;
    BuildControls();
    // Comes after BuildControls because the stored properties name menu items made there. A
    // restored tick that differs from its built value sends toggled, so the handlers connected
    // there already run.
    SaveRestoreForm(this, ViewIni(), srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); }, FormProperties());
    ContestData = std::make_unique<TContestDataModule>();
    SetContestDataModule(ContestData.get());
    ContestWindow = this;
    RegisterActiveCallOwner(this);
    if (ContestWindowHooks().SetGrabFocus)
        ContestWindowHooks().SetGrabFocus(
            GrabFocusMenu->isChecked(),
            ViewIni() ? ViewIni()->ReadInteger(ContestViewSection, QStringLiteral("GrabFocusTimeout_Value"), 100) : 100);
    // Needed although the menu item is connected: toggled is not sent when the restored tick
    // equals the built one, and the fields would then lack the property that eventFilter looks
    // for.
    ApplyShadowFields();
}

TContestMainForm::~TContestMainForm()
{
    // The macros watch the buttons: gone before Qt frees the buttons, which
    // would take their events to a filter reading this half-destroyed form.
    delete findChild<TContestMacros*>(QStringLiteral("ContestMacros"), Qt::FindDirectChildrenOnly);
    SaveRestoreForm(this, ViewIni(), srfDestroy, {}, FormProperties());
    // Saves the score table through ContestData and clears fields' handlers, so it needs both
    // members still alive. The global module pointer is withdrawn afterwards, because ContestData
    // is freed as soon as this body ends.
    CloseContest();
    UnregisterActiveCallOwner(this);
    SetContestDataModule(nullptr);
    // Cleared only when it still points here, so the pointer to another window registered in the
    // meantime would stay.
    if (ContestWindow == this)
        ContestWindow = nullptr;
    // When the program is ending, the log is not switched back and no new connections are asked
    // for.
    if (ProgramState() == psClosing)
        return;
    // Back to the log of the main settings.
    if (TZrIniFile* ini = MainIni()) {
        const QString base = ini->ReadString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"), QString());
        const QString table = ini->ReadString(QStringLiteral("MainSetup"), QStringLiteral("ActiveTableName"), QString());
        TLogDataModule* module = LogModule();
        if (!base.isEmpty() && !table.isEmpty() && module) {
            const TProgramState before = ProgramState();
            // The program counts as busy during the switch. Afterwards the earlier state returns,
            // except that an earlier busy becomes working.
            SetProgramState(psBusy);
            switchContestLog(*module, base, table, LogFolder());  // a failure is reported and keeps the open log
            SetProgramState(before == psBusy ? psWorking : before);
        }
    }
    if (ContestWindowHooks().RequestToConnect)
        ContestWindowHooks().RequestToConnect();
}

// Object names are part of the interface: stored settings and findChild look controls up by them.
// The controls in QSOPanelContest, ContestDatatGroupBox and ButtonPanelContest have no layout and
// get their places from FormResize.
void TContestMainForm::BuildControls()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    outer->setMenuBar(menuBar);
    ContestMenu = menuBar->addMenu(QStringLiteral("Contest"));
    ContestMenu->setObjectName(QStringLiteral("ContestMenu"));
    auto item = [this](const QString& name, const QString& text, const std::function<void()>& run) {
        QAction* a = ContestMenu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, run);
    };
    item(QStringLiteral("NewContestMenu"), QStringLiteral("New Contest"), [this] { NewContestMenuClick(); });
    item(QStringLiteral("OpenContestMenu"), QStringLiteral("Open Contest"), [this] { OpenContestMenuClick(); });
    item(QStringLiteral("ContestSetupMenu"), QStringLiteral("Contest setup"), [this] { ContestSetupMenuClick(); });
    item(QStringLiteral("RecalculateContestMenu"), QStringLiteral("Recalculate results current Contest"), [this] { RecalculateContest(); });
    menuBar->addAction(QStringLiteral("Send spot"), this, [] {
        if (ProgramServices().MainHotKey)
            ProgramServices().MainHotKey(nullptr, 81);
    });
    MultsPanel = new QWidget(this);
    MultsPanel->setObjectName(QStringLiteral("MultsPanel"));
    auto* ml = new QVBoxLayout(MultsPanel);
    ml->setContentsMargins(0, 0, 0, 0);
    MultsGrid = new QTableWidget(MultsPanel);
    MultsGrid->setObjectName(QStringLiteral("MultsGrid"));
    MultsGrid->horizontalHeader()->hide();
    MultsGrid->verticalHeader()->hide();
    MultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicks on the grid must not take the keyboard away from the entry fields; the same holds for
    // the CQ/SP button and the F-key buttons below.
    MultsGrid->setFocusPolicy(Qt::NoFocus);
    MultsGrid->setItemDelegate(new TMultsCellDelegate(MultsGrid));
    ml->addWidget(MultsGrid);
    outer->addWidget(MultsPanel);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    outer->addLayout(right, 1);
    QSOPanelContest = new QWidget(this);
    QSOPanelContest->setObjectName(QStringLiteral("QSOPanelContest"));
    QSOPanelContest->setMinimumHeight(110);
    right->addWidget(QSOPanelContest, 1);
    InfoLabel = new QLabel(QSOPanelContest);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    BandBoxContest = new QComboBox(QSOPanelContest);
    BandBoxContest->setObjectName(QStringLiteral("BandBoxContest"));
    BandBoxContest->setFocusPolicy(Qt::ClickFocus);
    ModeBoxContest = new QComboBox(QSOPanelContest);
    ModeBoxContest->setObjectName(QStringLiteral("ModeBoxContest"));
    ModeBoxContest->setFocusPolicy(Qt::ClickFocus);
    NoteEditContest = new QLineEdit(QSOPanelContest);
    NoteEditContest->setObjectName(QStringLiteral("NoteEditContest"));
    ContestDatatGroupBox = new QGroupBox(QSOPanelContest);
    ContestDatatGroupBox->setObjectName(QStringLiteral("ContestDatatGroupBox"));
    // Fields made here get the window as event filter, which sees Space, Enter and the hot keys
    // before the field does. NoteEditContest is made without it, so Space is typed there as a
    // normal character.
    auto edit = [this](const QString& name) {
        auto* e = new QLineEdit(ContestDatatGroupBox);
        e->setObjectName(name);
        e->installEventFilter(this);
        return e;
    };
    auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, ContestDatatGroupBox);
        l->setObjectName(name);
        return l;
    };
    CallContestEdit = edit(QStringLiteral("CallContestEdit"));
    RSTSContestEdit = edit(QStringLiteral("RSTSContestEdit"));
    SendContestNEdit = edit(QStringLiteral("SendContestNEdit"));
    RSTRContestEdit = edit(QStringLiteral("RSTRContestEdit"));
    RcvN1ContestEdit = edit(QStringLiteral("RcvN1ContestEdit"));
    RcvN2ContestEdit = edit(QStringLiteral("RcvN2ContestEdit"));
    CallLabel = label(QStringLiteral("CallLabel"), QStringLiteral("Call"));
    RSTSLabel = label(QStringLiteral("RSTSLabel"), QStringLiteral("Snt"));
    SendNLabel = label(QStringLiteral("SendNLabel"), QString());
    RSTRLabel = label(QStringLiteral("RSTRLabel"), QStringLiteral("Rcv"));
    RcvN1Label = label(QStringLiteral("RcvN1Label"), QString());
    RcvN2Label = label(QStringLiteral("RcvN2Label"), QString());
    CallContestLabel = new QLabel(QSOPanelContest);
    CallContestLabel->setObjectName(QStringLiteral("CallContestLabel"));
    ContestSpeedEdit = new QSpinBox(QSOPanelContest);
    ContestSpeedEdit->setObjectName(QStringLiteral("ContestSpeedEdit"));
    ContestSpeedEdit->setRange(10, 300);
    ContestSpeedEdit->setToolTip(QStringLiteral("Speed cpm"));
    CQModeContestButton = new QPushButton(QStringLiteral("SP"), ContestDatatGroupBox);
    CQModeContestButton->setObjectName(QStringLiteral("CQModeContestButton"));
    CQModeContestButton->setCheckable(true);
    CQModeContestButton->setFocusPolicy(Qt::NoFocus);
    // CQMode is the leading value, and the button's text, check mark and colour are set from it.
    // The captions come after the change because the macro section is chosen by CQMode.
    connect(CQModeContestButton, &QPushButton::clicked, this, [this] {
        CQMode = !CQMode;
        CQModeContestButton->setText(CQMode ? QStringLiteral("CQ") : QStringLiteral("SP"));
        CQModeContestButton->setChecked(CQMode);
        CQModeContestButton->setStyleSheet(CQMode ? QStringLiteral("color: red") : QStringLiteral("color: black"));
        CaptionFKeys();
        if (ContestWindowHooks().ResetCWSendMode)
            ContestWindowHooks().ResetCWSendMode();
    });
    // valueChanged also comes for setValue, so the speed taken over in showEvent passes through
    // here too when it differs from the value shown.
    connect(ContestSpeedEdit, &QSpinBox::valueChanged, this, [](int v) {
        if (ContestWindowHooks().SetCWSpeed)
            ContestWindowHooks().SetCWSpeed(v);
    });

    ButtonPanelContest = new QWidget(this);
    ButtonPanelContest->setObjectName(QStringLiteral("ButtonPanelContest"));
    ButtonPanelContest->setFixedHeight(52);
    for (int i = 0; i < 12; ++i) {
        ContestButtons[i] = new QPushButton(QStringLiteral("F%1").arg(i + 1), ButtonPanelContest);
        ContestButtons[i]->setObjectName(QStringLiteral("ContestButton%1").arg(i + 1));
        ContestButtons[i]->setFocusPolicy(Qt::NoFocus);
    }
    right->addWidget(ButtonPanelContest);
    BottomPanel = new QStatusBar(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setSizeGripEnabled(false);
    // Minimum widths in pixels. The fourth panel alone has a stretch factor and takes the space
    // left over.
    const int widths[4] = {120, 50, 50, 50};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(BottomPanel);
        StatusPanels[i]->setObjectName(QStringLiteral("BottomPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        BottomPanel->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    StatusPanels[1]->installEventFilter(this);  // bearing and distance: the rotor's hot keys
    right->addWidget(BottomPanel);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));  // the form hook adds "Stay on top" to it
    // Sets the default tick before anything is connected, so building the menu runs no handler.
    auto tick = [this](const QString& name, const QString& text, bool checked) {
        QAction* a = PopupMenu->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    QAction* setNumber = PopupMenu->addAction(QStringLiteral("Set QSO \u2116"));
    setNumber->setObjectName(QStringLiteral("SetQSONumberMenu"));
    connect(setNumber, &QAction::triggered, this, [this] { SetQSONumberMenuClick(); });
    GrabFocusMenu = tick(QStringLiteral("GrabFocusMenu"), QStringLiteral("Grab focus from other Apps when Radio is Tuned"), false);
    AutoClearCallFieldMenu = tick(QStringLiteral("AutoClearCallFieldMenu"), QStringLiteral("Auto clear call field"), true);
    AutoInsertCallToSpotMenu = tick(QStringLiteral("AutoInsertCallToSpotMenu"),
                                    QStringLiteral("Auto insert call to spot (Ctrl+S for manually insert)"), true);
    ShadowFieldsMenu = tick(QStringLiteral("ShadowFieldsMenu"), QStringLiteral("Shadow not active fields"), false);
    RSTRVisibleMenu = tick(QStringLiteral("RSTRVisibleMenu"), QStringLiteral("RST Received visible"), true);
    RSTSVisibleMenu = tick(QStringLiteral("RSTSVisibleMenu"), QStringLiteral("RST Send visible"), true);
    ShowButtonHintMenu = tick(QStringLiteral("ShowButtonHintMenu"), QStringLiteral("Show button hint"), true);
    ESModeMenu = tick(QStringLiteral("ESModeMenu"), QStringLiteral("Use Enter/Space mode"), false);
    // This one uses triggered, which comes from the user's choice and not from setChecked;
    // restoring the stored tick therefore does not open the interval question. The three below use
    // toggled so that a restored tick takes effect as well.
    connect(GrabFocusMenu, &QAction::triggered, this, [this] { GrabFocusMenuClick(); });
    connect(ShadowFieldsMenu, &QAction::toggled, this, [this] { ApplyShadowFields(); });
    connect(RSTRVisibleMenu, &QAction::toggled, this, [this] { ApplyRstVisibility(); });
    connect(RSTSVisibleMenu, &QAction::toggled, this, [this] { ApplyRstVisibility(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { PopupMenu->popup(mapToGlobal(p)); });

    // activated is sent for a choice by the user, not for an index set in code. The radio's own
    // changes, shown by BandChangeProc, are therefore not sent back to the radio.
    connect(BandBoxContest, &QComboBox::activated, this, [this] { BandBoxChange(); });
    connect(ModeBoxContest, &QComboBox::activated, this, [this] { ModeBoxChange(); });
    // Columns are modes from 0, while row 0 holds the mode names. A click on row 3, column 1 picks
    // mode index 1 and band index 2; a click in row 0 changes the mode only. The mode is sent to
    // the radio before the band.
    connect(MultsGrid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column >= 0 && column < ModeBoxContest->count()) {
            ModeBoxContest->setCurrentIndex(column);
            ModeBoxChange();
        }
        if (row > 0 && row - 1 < BandBoxContest->count()) {
            BandBoxContest->setCurrentIndex(row - 1);
            BandBoxChange();
        }
    });
}

TZrIniFile* TContestMainForm::MainIni() const { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

TZrIniFile* TContestMainForm::ViewIni() const { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// Each entry is an object name and a property, such as "GrabFocusMenu.checked". The constructor
// restores and the destructor saves with this same list, so a renamed menu item has to be renamed
// here too.
QStringList TContestMainForm::FormProperties()
{
    QStringList props;
    for (const char* item : {"GrabFocusMenu", "ShadowFieldsMenu", "RSTRVisibleMenu", "RSTSVisibleMenu", "ShowButtonHintMenu",
                             "ESModeMenu", "AutoClearCallFieldMenu"})
        props << QString::fromLatin1(item) + QStringLiteral(".checked");
    return props;
}

// Stores the interval under the key that the constructor and GrabFocusMenuClick read, so it is the
// starting value next time.
void TContestMainForm::SetGrabFocus(bool on, int intervalMs)
{
    if (TZrIniFile* view = ViewIni())
        view->WriteInteger(ContestViewSection, QStringLiteral("GrabFocusTimeout_Value"), intervalMs);
    if (ContestWindowHooks().SetGrabFocus)
        ContestWindowHooks().SetGrabFocus(on, intervalMs);
}

// Qt has already changed the tick when this runs. Ticked means switch on, after asking for the
// interval; unticked switches off without a question and leaves the stored interval alone.
void TContestMainForm::GrabFocusMenuClick()
{
    if (!GrabFocusMenu->isChecked()) {
        if (ContestWindowHooks().SetGrabFocus)
            ContestWindowHooks().SetGrabFocus(false, 0);
        return;
    }
    const int stored = ViewIni() ? ViewIni()->ReadInteger(ContestViewSection, QStringLiteral("GrabFocusTimeout_Value"), 100) : 100;
    double value = stored;
    if (InputFloatValue(QStringLiteral("Grab focus timer"), QStringLiteral("Interval"), 0, 10, 3000, 100, stored, stored, value) !=
        QDialog::Accepted) {
        const QSignalBlocker b(GrabFocusMenu);
        GrabFocusMenu->setChecked(false);  // nothing was switched on
        return;
    }
    SetGrabFocus(true, int(std::lround(value)));
}

// A field is shaded while the menu item is ticked and the field lacks the focus. eventFilter calls
// this at each focus change of the fields that carry the property.
void TContestMainForm::ShadowEdit(QWidget* edit)
{
    const bool shadow = ShadowFieldsMenu->isChecked() && !edit->hasFocus();
    if (!shadow) {
        // The widget owns its effect, and setting null deletes it, so no pointer to it may be
        // kept.
        edit->setGraphicsEffect(nullptr);
        return;
    }
    if (!edit->graphicsEffect()) {
        auto* effect = new QGraphicsColorizeEffect(edit);
        effect->setColor(Qt::black);
        effect->setStrength(0.15);
        edit->setGraphicsEffect(effect);
    }
}

void TContestMainForm::ApplyShadowFields()
{
    for (QLineEdit* e : {CallContestEdit, RSTSContestEdit, SendContestNEdit, RSTRContestEdit, RcvN1ContestEdit, RcvN2ContestEdit}) {
        // Set for both states of the tick: eventFilter asks only whether the property exists, and
        // ShadowEdit reads the tick itself.
        e->setProperty("OverShadowNotActive", ShadowFieldsMenu->isChecked());
        ShadowEdit(e);
    }
}

QString TContestMainForm::DataFolder() const
{
    QString d = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    return d.isEmpty() ? GetDataFolderPath() : d;
}

QString TContestMainForm::LogFolder() const { return JoinPath(DataFolder(), QStringLiteral("Log")); }

// A hook that is set replaces the direct link altogether; the command is not sent twice.
void TContestMainForm::SpotServerCommand(const QString& command) const
{
    if (ContestWindowHooks().SpotServerCommand)
        ContestWindowHooks().SpotServerCommand(command);
    else
        SendCommandToSpotServer(command);
}

// Follows FContestCfgName, so after a change of name it points to the new contest's folder.
// CloseContest uses it to save and must run before the name changes.
QString TContestMainForm::ContestFolder() const
{
    return ConfineToFolder(JoinPath(DataFolder(), QStringLiteral("Contests")), FContestCfgName);
}

// Makes the named contest current and opens its settings file. An empty name becomes the built-in
// default. When the name is already current and its file is open, nothing is done, so values held
// by the open file object are kept.
bool TContestMainForm::SetContestCfgName(const QString& name)
{
    const QString n = name.trimmed().isEmpty() ? QStringLiteral("Greyvane") : name.trimmed();
    if (n == FContestCfgName && FContestSetupFile)
        return true;
    const QString folder = ConfineToFolder(JoinPath(DataFolder(), QStringLiteral("Contests")), n);
    // Besides an empty result, the folder "." is refused, since it is the common folder of all
    // contests and the settings file would land there. The test comes before any member changes,
    // so a refused name leaves the current contest as it was.
    if (folder.isEmpty() || folder == ConfineToFolder(JoinPath(DataFolder(), QStringLiteral("Contests")), QStringLiteral("."))) {
        MSG(QStringLiteral("Wrong contest name: ") + n, QStringLiteral("Error"), MB_ICONERROR);
        return false;
    }
    FContestCfgName = n;
    // The old file object goes before the folder is made. If that fails, the name is already the
    // new one but no file is open, and OpenContest tries SetContestCfgName again.
    FContestSetupFile.reset();
    if (!QDir().mkpath(folder)) {
        MSG(QStringLiteral("Can not create directory: ") + folder, QStringLiteral("Error"), MB_ICONERROR);
        return false;
    }
    FContestSetupFile = std::make_unique<TZrIniFile>(JoinPath(folder, QStringLiteral("Contest.ini")));
    return true;
}

// Turns an exception from the opening into a message and a window title, so that menu handlers and
// showEvent need not catch it.
bool TContestMainForm::OpenContestReported(bool openLast)
{
    try {
        return OpenContest(openLast);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error"), MB_ICONERROR);
        setWindowTitle(QStringLiteral("Contest Window - No contest selected"));
        return false;
    }
}

// Starts by closing, so it can be called over an open contest. With openLast the log named in the
// contest's settings is switched to; without it, the log open now becomes the contest's log. Each
// early return leaves the open flag false, and call status then stays invalid.
bool TContestMainForm::OpenContest(bool openLast)
{
    CloseContest();
    if (!FContestSetupFile && !SetContestCfgName(FContestCfgName))
        return false;
    TZrIniFile& ini = *FContestSetupFile;
    const QString cs = QStringLiteral("ContestSetup"), ss = QStringLiteral("StationSetup");
    TLogDataModule* module = LogModule();
    if (openLast && module) {
        const TProgramState before = ProgramState();
        SetProgramState(psBusy);
        // A setting that is missing falls back to the log open now, so a contest opened for the
        // first time stays where the program is.
        const QString base = ini.ReadString(cs, QStringLiteral("DataBaseNameForContest"), module->LogBase.FileName());
        const QString table = ini.ReadString(cs, QStringLiteral("LogNameForContest"), module->LogName());
        // The contest is not opened on another log than its own: its QSOs
        // would go there and its settings would name that log.
        const bool switched = table.isEmpty() || switchContestLog(*module, base.isEmpty() ? module->LogBase.FileName() : base, table, LogFolder());
        SetProgramState(before);
        if (!switched) {
            setWindowTitle(QStringLiteral("Contest Window - No contest selected"));
            return false;
        }
    }
    // Records the log actually in use. For a new contest this is the moment it is tied to a log.
    if (module && module->LogBase.FActive) {
        ini.WriteString(cs, QStringLiteral("DataBaseNameForContest"), module->LogBase.FileName());
        ini.WriteString(cs, QStringLiteral("LogNameForContest"), module->LogName());
        ini.SaveIfChanged();
    }
    const QString programFolder = ContestWindowHooks().ProgramFolder ? ContestWindowHooks().ProgramFolder() : ProgramFolder();
    if (!ContestPlugin().Load(programFolder, ini.ReadString(cs, QStringLiteral("ContestDLL"), QStringLiteral("Greyvane")))) {
        setWindowTitle(QStringLiteral("Contest Window - No contest selected"));
        return false;
    }
    // Sent after the plug-in is loaded, because the failure branch below and CloseContest answer
    // it with CONTEST_OFF under that same condition.
    SpotServerCommand(QStringLiteral("CONTEST_ON"));
    FDupeAfter = ini.ReadInteger(cs, QStringLiteral("DupeAfter"), 0);
    const QString userExchange = ini.ReadString(ss, QStringLiteral("SendNumber"), QString());
    ContestPlugin().SetContestData(DataFolder(), FContestCfgName, userExchange);
    QString error;
    // Calls back with the mode names while it builds. For CW and SSB the command would be
    // "CONTEST_MODES=" followed by both names, each ended by CR LF.
    const bool built = BuildContestCfgFromPlugin(
        ContestPlugin(), userExchange,
        [this](const QStringList& modes) {
            QString text = QStringLiteral("CONTEST_MODES=");
            for (const QString& m : modes)
                text += m + QStringLiteral("\r\n");
            SpotServerCommand(text);
        },
        error);
    // Undoes the steps taken so far, in the manner of CloseContest: the spot server is told, the
    // partly built configuration emptied and the plug-in unloaded.
    if (!built) {
        MSG(error, QStringLiteral("Error"), MB_ICONERROR);
        SpotServerCommand(QStringLiteral("CONTEST_OFF"));
        ContestCfg().Clear();
        ContestPlugin().Unload();
        setWindowTitle(QStringLiteral("Contest Window - No contest selected"));
        return false;
    }
    setWindowTitle(QStringLiteral("Contest Window - ") + ContestCfg().ContestName + QStringLiteral(" (") + FContestCfgName +
                   QStringLiteral(")"));
    FillModeComboBox(ModeBoxContest);
    FillBandComboBox(BandBoxContest);
    QString sent, rcv1, rcv2;
    // An empty caption means the contest does not use that field, and the sent number and the
    // second received field are then hidden. Later code asks isVisibleTo to learn whether a field
    // takes part.
    ContestPlugin().GetLabelsCaption(sent, rcv1, rcv2, true);
    SendNLabel->setText(sent);
    RcvN1Label->setText(rcv1);
    RcvN2Label->setText(rcv2);
    SendContestNEdit->setVisible(!sent.isEmpty());
    SendNLabel->setVisible(!sent.isEmpty());
    RcvN2ContestEdit->setVisible(!rcv2.isEmpty());
    RcvN2Label->setVisible(!rcv2.isEmpty());
    // Lays out the cells from the bands and modes just built, so it must follow
    // BuildContestCfgFromPlugin. The stored multipliers are restored after it and show up at the
    // next refresh.
    InitMultGrid();
    ContestCfg().RestoreMults(ContestFolder());
    ContestData->CreateScoreTable(ScoreTableFileName(ContestFolder()));
    if (ContestWindowHooks().RepaintScore)
        ContestWindowHooks().RepaintScore();
    WorkedMultsCommand(0);
    // Takes the radio's present band and mode as the starting point for the band change rule,
    // before BandChangeProc runs below.
    BandChange.Reset(RadioBandTx(), RadioModeName());
    // The handlers are still detached after CloseContest, so clearing the field starts no rating
    // here.
    CallContestEdit->clear();
    if (module) {
        QMutexLocker l(&ContestLogRef().Lock);
        ContestLogRef().Open = true;
        ContestLogRef().DupeAfter = FDupeAfter;
        // Released by hand, since the calls that follow work on the log and need not hold up a
        // thread asking for the dupe interval.
        l.unlock();
        DupeLogSwitched();
        try {
            // A failure here is reported, but the contest still opens.
            if (!module->LogName().isEmpty())
                EnsureCallIndex(module->LogConnection(), module->LogName());
        } catch (const EZrException& e) {
            MSG(e.Message(), QStringLiteral("Error"), MB_ICONERROR, false);
        }
    }
    // The stored value is the number for the next QSO, not that of the last one: after number 37
    // is stored the counter stands at 38, and 38 is what was saved. It needs the boxes filled and
    // the field's visibility settled.
    SetQSONumber(ini.ReadInteger(cs, QStringLiteral("LastQSO"), 1));
    // Fields were shown or hidden above, and the row has to be divided anew among those that
    // remain.
    FormResize();
    ContestOpenFlag = true;  // the status of the calls below needs it
    BandChangeProc();
    ModeChangeProc();
    // Attached after the band and mode passes, which call the change routine directly. From here
    // on, any change of the call text runs it.
    SetHandlersAttached(true);
    ClearContestEntry();
    if (ContestWindowHooks().RequestToConnect)
        ContestWindowHooks().RequestToConnect();
    return true;
}

// Can be called at any time, also twice in a row: the open flag guards the settings and the loaded
// plug-in guards the files, the server command and the message. Returns the files that could not
// be saved.
QStringList TContestMainForm::CloseContest()
{
    QStringList failed;
    const QString cs = QStringLiteral("ContestSetup");
    // Has to run while the flag is still set. A contest that failed to open never set it, so its
    // half-read settings and the present log are not written over the stored ones.
    if (ContestOpenFlag && FContestSetupFile) {
        FContestSetupFile->WriteInteger(cs, QStringLiteral("LastQSO"), FQSONumber);
        if (TLogDataModule* module = LogModule()) {
            FContestSetupFile->WriteString(cs, QStringLiteral("DataBaseNameForContest"), module->LogBase.FileName());
            FContestSetupFile->WriteString(cs, QStringLiteral("LogNameForContest"), module->LogName());
        }
        if (!FContestSetupFile->SaveIfChanged())
            failed << FContestSetupFile->FileName();
        if (TZrIniFile* main = MainIni())
            main->WriteString(QStringLiteral("ContestModule"), QStringLiteral("LastContest"), FContestCfgName);
    }
    const bool wasLoaded = ContestPlugin().IsLoaded();
    // Cleared before anything is saved or unloaded, so that new status questions are turned away
    // from here on.
    ContestOpenFlag = false;
    {
        QMutexLocker l(&ContestLogRef().Lock);
        ContestLogRef().Open = false;
    }
    DupeLogSwitched();
    if (ContestWindowHooks().CloseSpotConnections)
        ContestWindowHooks().CloseSpotConnections();
    if (wasLoaded)
        SpotServerCommand(QStringLiteral("CONTEST_OFF"));
    SetHandlersAttached(false);
    if (wasLoaded) {
        // The folder can be empty when the contest name does not give one; then no multiplier or
        // score file is written, and the failure is reported with the others.
        const QString folder = ContestFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            MSG(QStringLiteral("Can not create directory: ") + folder, QStringLiteral("Error"), MB_ICONERROR);
            failed << folder;
        } else {
            // Both files are written from data in memory, so this must come before the
            // configuration is emptied and the plug-in unloaded.
            if (ContestData && !ContestData->SaveScoreTable(ScoreTableFileName(folder)))
                failed << ScoreTableFileName(folder);
            failed << ContestCfg().SaveMults(folder);
        }
    }
    ContestCfg().Clear();
    ContestPlugin().Unload();  // always: a next opening must not load a second one over it
    CloseDupeConnectionOfThread();
    if (!failed.isEmpty() && wasLoaded)
        MSG(QStringLiteral("Can not save contest files:\r\n") + failed.join(QStringLiteral("\r\n")), QStringLiteral("Error"),
            MB_ICONERROR);
    return failed;
}

// Zero and negative numbers become 1. Visibility is asked relative to this window, which also
// works before the window is shown; plain isVisible would be false then and the field would stay
// empty.
void TContestMainForm::SetQSONumber(int number)
{
    FQSONumber = number <= 0 ? 1 : number;
    if (SendContestNEdit->isVisibleTo(this))
        SendContestNEdit->setText(GetContestSendNr(BandBoxContest->currentText(), ModeBoxContest->currentText()));
}

// Without a settings file the defaults of TNumberFormat apply. The leading colons reach the free
// function of the same name, which this method hides.
QString TContestMainForm::SetNumberFormat(const QString& text) const
{
    TNumberFormat f;
    if (FContestSetupFile) {
        const QString cs = QStringLiteral("ContestSetup");
        f.SendLeadingZero = FContestSetupFile->ReadBool(cs, QStringLiteral("SendLeadingZero"), true);
        f.Send1As = FContestSetupFile->ReadInteger(cs, QStringLiteral("Send1As"), 0);
        f.Send9As = FContestSetupFile->ReadInteger(cs, QStringLiteral("Send9As"), 0);
        f.Send0As = FContestSetupFile->ReadInteger(cs, QStringLiteral("Send0As"), 0);
    }
    return ::SetNumberFormat(text, RadioModeName(), f);
}

// Builds the exchange to send from the plug-in's text or the station's own settings, with the
// current QSO number. Reads the settings at each call, so a changed value is used for the next
// number shown.
QString TContestMainForm::GetContestSendNr(const QString& band, const QString& mode) const
{
    TContestSendSettings s;
    if (FContestSetupFile) {
        const QString ss = QStringLiteral("StationSetup");
        s.UserExchange = ContestCfg().UserExchange;
        s.UseUserExchange = FContestSetupFile->ReadBool(ss, QStringLiteral("UseUserExchange"), false);
        s.WAZ = FContestSetupFile->ReadString(ss, QStringLiteral("WAZ"), QString());
        s.ITU = FContestSetupFile->ReadString(ss, QStringLiteral("ITU"), QString());
        s.WWLoc = FContestSetupFile->ReadString(ss, QStringLiteral("WWLoc"), QString());
        s.State = FContestSetupFile->ReadString(ss, QStringLiteral("State"), QString());
        s.County = FContestSetupFile->ReadString(ss, QStringLiteral("County"), QString());
    }
    // Needed for the plug-in call below. With the user's own exchange, or without a loaded
    // plug-in, the plug-in text is left empty and ExpandContestSendNr works from the settings
    // alone.
    QMutexLocker lock(&ContestMonitor());
    const QString plugin = s.UseUserExchange || !ContestPlugin().IsLoaded() ? QString()
                                                                             : ContestPlugin().GetSendNr(QString(), band, mode, true);
    return ExpandContestSendNr(plugin, s, FQSONumber);
}

// A visible field wins, so a number corrected by hand is what gets stored. When the field is
// hidden the text is computed afresh.
QString TContestMainForm::GetSendNrStr() const
{
    if (SendContestNEdit->isVisibleTo(this))
        return SendContestNEdit->text();
    return GetContestSendNr(BandBoxContest->currentText(), ModeBoxContest->currentText());
}

// Typed text comes first. The label can hold a call as well, which then counts as active while the
// field is empty; "DUPE" is a status and gives an empty call.
QString TContestMainForm::GetActiveCall() const
{
    if (!CallContestEdit->text().isEmpty())
        return CallContestEdit->text();
    return CallContestLabel->text() == QStringLiteral("DUPE") ? QString() : CallContestLabel->text();
}

QString TContestMainForm::OwnerCall() const { return CallContestEdit->text(); }

// Setting the text runs the change handler while a contest is open, so the call is rated at once.
// Selecting it lets the next key typed replace it.
void TContestMainForm::SetOwnerCall(const QString& call)
{
    CallContestEdit->setText(call.toUpper());
    CallContestEdit->setFocus();
    CallContestEdit->selectAll();
}

void TContestMainForm::SetHandlersAttached(bool attached)
{
    // Guards against connecting twice, which would run the rating twice for each character.
    if (attached == FHandlersAttached)
        return;
    FHandlersAttached = attached;
    if (attached) {
        connect(CallContestEdit, &QLineEdit::textChanged, this, [this] {
            // setText puts the cursor at the end, so the position is kept and restored; otherwise
            // a letter inserted in the middle would throw the cursor out of place. Signals are
            // blocked meanwhile so that the handler does not call itself.
            const int pos = CallContestEdit->cursorPosition();
            const QString upper = CallContestEdit->text().toUpper();
            if (upper != CallContestEdit->text()) {
                const QSignalBlocker b(CallContestEdit);
                CallContestEdit->setText(upper);
                CallContestEdit->setCursorPosition(pos);
            }
            CallContestEditChange();
        });
        connect(RcvN1ContestEdit, &QLineEdit::textChanged, this, [this] { RcvN1ContestEditChange(); });
        connect(RcvN2ContestEdit, &QLineEdit::textChanged, this, [this] { RcvN1ContestEditChange(); });
    } else {
        // A null slot removes every connection of this signal to this window, which is needed
        // because a lambda cannot be named again for disconnecting.
        disconnect(CallContestEdit, &QLineEdit::textChanged, this, nullptr);
        disconnect(RcvN1ContestEdit, &QLineEdit::textChanged, this, nullptr);
        disconnect(RcvN2ContestEdit, &QLineEdit::textChanged, this, nullptr);
    }
}

// Splits at the line break: "14", a line break and "AB" fill both fields, and lines after the
// second are ignored. A second line is dropped when its field is hidden. Signals are blocked, so
// the caller has to start the rating itself, once for both fields.
void TContestMainForm::FillReceivedFields(const QString& text)
{
    const QSignalBlocker b1(RcvN1ContestEdit), b2(RcvN2ContestEdit);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1) {
        RcvN1ContestEdit->setText(lines[0]);
        if (RcvN2ContestEdit->isVisibleTo(this))
            RcvN2ContestEdit->setText(lines[1]);
    } else {
        RcvN1ContestEdit->setText(text);
    }
}

// Runs for each change of the call, typed or set in code, and also after a band or mode change. It
// resets the entry, rates the call, fills the expected exchange and starts the information thread.
// Fewer than three characters clear the display instead of being rated.
void TContestMainForm::CallContestEditChange()
{
    const TContestWindowHooks& h = ContestWindowHooks();
    if (h.SuperCheckTimer)
        h.SuperCheckTimer(false);
    if (h.StopAutoCQ)
        h.StopAutoCQ();
    const bool shift = QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    // Holding Shift keeps the exchange and note already entered, so a call can be corrected
    // without losing them. Otherwise the previous call's values are removed before new ones are
    // asked for.
    if (!shift)
        ClearContestEntry();
    const QString call = CallContestEdit->text();
    if (h.SetDigitalWindowCall)
        h.SetDigitalWindowCall(call);
    if (h.SetExtProgQSOField)
        h.SetExtProgQSOField(QStringLiteral("Call"), call);
    if (call.size() < 3) {
        CallContestLabel->clear();
        SetCallColours(CallContestEdit, CallPlainColor);
        QFont f = CallContestEdit->font();
        f.setBold(true);
        CallContestEdit->setFont(f);
        InfoLabel->clear();
        for (QLabel* p : StatusPanels)
            p->clear();
    } else {
        QString expected;
        // Also writes the points and multipliers members, which the grid and the stored QSO use
        // later.
        const uint32_t status = ::GetCountryStatusContest(call, BandBoxContest->currentText(), ModeBoxContest->currentText(),
                                                          expected, FCurrentQSOPoints, FCurrentQSOMults);
        // With Shift held the text in the fields replaces the plug-in's expectation. It is written
        // back unchanged and rated together with the corrected call.
        if (shift) {
            expected = RcvN1ContestEdit->text();
            if (RcvN2ContestEdit->isVisibleTo(this))
                expected += QLatin1Char('\n') + RcvN2ContestEdit->text();
        }
        if (!expected.isEmpty()) {
            FillReceivedFields(expected);
            // An exact dupe is shown straight away. In other cases the exchange now in the fields
            // may change points and multipliers, so RcvN1ContestEditChange rates again with it.
            if (status == CONTEST_STATUS_DUPE)
                ShowCallStatus(CONTEST_STATUS_DUPE);
            else
                RcvN1ContestEditChange();
        } else {
            ShowCallStatus(status);
        }
        if (h.SuperCheckTimer)
            h.SuperCheckTimer(true);
        // Started last, because ClearContestEntry above emptied the label and panels that the
        // thread's texts will fill.
        StartContestInfo(call);
    }
    CallContestEdit->setFocus();
    if (TActiveCall* a = ActiveCall()) {
        a->SetQSOEntryCallOrigin(ContestRadio() ? ContestRadio()->TrxFreqRx() : 0, false);
        a->SetForm(this);
        a->SetAction(1);
    }
}

// Rates the call together with the received exchange; both received fields lead here. It replaces
// the points and multipliers found from the call alone and then shows the new status.
void TContestMainForm::RcvN1ContestEditChange()
{
    const QString call = CallContestEdit->text();
    const bool second = RcvN2ContestEdit->isVisibleTo(this);
    const QString first = RcvN1ContestEdit->text();
    // The plug-in answers with a mask that tells ReceivedExchangeForMask which fields to use.
    // Without a plug-in the mask is 3, and a hidden second field is passed as empty.
    const int mask = ContestPlugin().IsLoaded()
                         ? ContestPlugin().CheckNr(call, first, second ? RcvN2ContestEdit->text() : QString(), true)
                         : 3;
    const QString exchange = ReceivedExchangeForMask(mask, first, RcvN2ContestEdit->text(), second);
    QString mults;
    FCurrentQSOPoints = ContestPlugin().IsLoaded()
                            ? ContestPlugin().GetFrom_Call_Nr(call, exchange, BandBoxContest->currentText(),
                                                              ModeBoxContest->currentText(), mults, true)
                            : 0;
    FCurrentQSOMults = SplitListText(mults);
    uint32_t status;
    {
        const TContestStatusSource source = ProgramStatusSource();
        // Covers the status rules only; the points were fetched before it.
        QMutexLocker lock(&ContestMonitor());
        status = GetCallStatus(source, call, BandBoxContest->currentText(), ModeBoxContest->currentText(), FCurrentQSOMults);
    }
    ShowCallStatus(status);
}

// Invalid is compared as a whole value, while dupe is tested as a bit and can come together with
// others. The label is set before the grid is refreshed, because RefreshMultGrid reads "DUPE" from
// it.
void TContestMainForm::ShowCallStatus(uint32_t status)
{
    if (status == CONTEST_STATUS_INVALID || (status & CONTEST_STATUS_DUPE)) {
        SetCallColours(CallContestEdit, CallErrorColor);
        CallContestLabel->setText(status == CONTEST_STATUS_INVALID ? QStringLiteral("Error Band/Mode") : QStringLiteral("DUPE"));
    } else {
        CallContestLabel->clear();
        SetCallColours(CallContestEdit, CallPlainColor);
    }
    StatusPanels[0]->setText(StatusPanelText(status, FCurrentQSOMults, StatusPanels[0]->text()));
    const int margins = BottomPanel->contentsMargins().left() + BottomPanel->contentsMargins().right();
    // Grows or shrinks the first panel to its text, so that a list of multipliers is not cut off
    // by the fixed width from BuildControls.
    StatusPanels[0]->setMinimumWidth(QFontMetrics(BottomPanel->font()).horizontalAdvance(StatusPanels[0]->text()) + margins);
    RefreshMultGrid();
}

// Resets everything but the call itself: reports for the mode, the number to send, the received
// fields, note, panels and the computed points and multipliers. It leaves the call alone because
// it runs from that field's own change handler.
void TContestMainForm::ClearContestEntry()
{
    const QString mode = ModeBoxContest->currentText();
    RSTSContestEdit->setText(GetDefaultReport(mode));
    RSTRContestEdit->setText(GetDefaultReport(mode));
    if (SendContestNEdit->isVisibleTo(this))
        SendContestNEdit->setText(GetContestSendNr(BandBoxContest->currentText(), mode));
    {
        // Blocked so that emptying the two fields does not start a rating for each of them.
        const QSignalBlocker b1(RcvN1ContestEdit), b2(RcvN2ContestEdit);
        RcvN1ContestEdit->clear();
        RcvN2ContestEdit->clear();
    }
    NoteEditContest->clear();
    InfoLabel->clear();
    for (QLabel* p : StatusPanels)
        p->clear();
    CallContestEdit->setFocus();
    FCurrentQSOMults.clear();
    FCurrentQSOPoints = 0;
    RefreshMultGrid();
    if (ContestWindowHooks().SuperCheckSearch)
        ContestWindowHooks().SuperCheckSearch();
}

// Rebuilds the grid for the configured contest: one column for each mode and one row for each
// band, below a row of mode names. RefreshMultGrid relies on this offset of one row.
void TContestMainForm::InitMultGrid()
{
    const int modes = int(ContestCfg().Mode.size());
    const int bands = int(ContestCfg().Band.size());
    MultsGrid->clear();
    MultsGrid->setColumnCount(modes);
    MultsGrid->setRowCount(bands + 1);
    int w = 0;
    const QFontMetrics fm(MultsGrid->font());
    for (int c = 0; c < modes; ++c) {
        auto* item = new QTableWidgetItem(ContestCfg().Mode[size_t(c)].ModeName);
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(QColor(192, 220, 192));
        MultsGrid->setItem(0, c, item);
        w = std::max(w, fm.horizontalAdvance(item->text()));
        for (int r = 0; r < bands; ++r) {
            auto* cell = new QTableWidgetItem(BandNumberText(ContestCfg().Band[size_t(r)].BandName));
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setData(Qt::UserRole, QStringLiteral("-"));
            MultsGrid->setItem(r + 1, c, cell);
        }
    }
    // Names narrower than 20 pixels get a column of 30, others their width plus 10. Two modes with
    // a widest name of 25 pixels give columns of 35 and a panel of 2 * 35 + 4 = 74.
    const int columnWidth = w < 20 ? 30 : w + 10;
    for (int c = 0; c < modes; ++c)
        MultsGrid->setColumnWidth(c, columnWidth);
    MultsPanel->setFixedWidth(std::max(columnWidth * modes, 30) + 4);
    // Up to three bands make at most four rows, which keep a fixed height of 24 pixels; from four
    // bands on the rows share the height of the panel.
    MultsGrid->verticalHeader()->setSectionResizeMode(bands + 1 < 5 ? QHeaderView::Fixed : QHeaderView::Stretch);
    if (bands + 1 < 5)
        for (int r = 0; r <= bands; ++r)
            MultsGrid->setRowHeight(r, 24);
    RefreshMultGrid();
}

// Works in three passes: all band cells are set to "-", then the current multipliers are tested
// against each band and mode, then states become colours. The state is kept in the item's user
// role between the passes.
void TContestMainForm::RefreshMultGrid()
{
    const int modes = MultsGrid->columnCount();
    const int bands = MultsGrid->rowCount() - 1;
    for (int r = 1; r <= bands; ++r)
        for (int c = 0; c < modes; ++c)
            if (QTableWidgetItem* cell = MultsGrid->item(r, c))
                cell->setData(Qt::UserRole, QStringLiteral("-"));
    for (int i = 0; i < FCurrentQSOMults.size(); ++i) {
        QString value = FCurrentQSOMults[i];
        // A leading minus is a mark on the value and not part of it, so it is removed before the
        // lookup.
        if (value.startsWith(QLatin1Char('-')))
            value.remove(0, 1);
        // An empty entry is skipped, but i still counts it, because the index tells IsNewMult
        // which kind of multiplier the value belongs to.
        if (value.isEmpty())
            continue;
        for (int c = 0; c < modes && c < int(ContestCfg().Mode.size()); ++c)
            for (int r = 1; r <= bands && r - 1 < int(ContestCfg().Band.size()); ++r) {
                QTableWidgetItem* cell = MultsGrid->item(r, c);
                if (!cell)
                    continue;
                const QString state = cell->data(Qt::UserRole).toString();
                // One new multiplier is enough to make the cell new, and a worked one does not
                // take that back. If the first value is worked and the second new, the state goes
                // from "-" to empty to "+".
                if (IsNewMult(value, i, ContestCfg().Band[size_t(r - 1)].BandName, ContestCfg().Mode[size_t(c)].ModeName))
                    cell->setData(Qt::UserRole, state == QStringLiteral("+") ? QStringLiteral("*") : QStringLiteral("+"));
                else if (state == QStringLiteral("-"))
                    cell->setData(Qt::UserRole, QString());
            }
    }
    const bool dupe = CallContestLabel->text() == QStringLiteral("DUPE");
    for (int r = 1; r <= bands; ++r)
        for (int c = 0; c < modes; ++c)
            if (QTableWidgetItem* cell = MultsGrid->item(r, c)) {
                const QString state = cell->data(Qt::UserRole).toString();
                // Red means something new is to be gained there, light blue that the values are
                // worked already, and grey that there is no multiplier to judge.
                QColor colour = state == QStringLiteral("+") || state == QStringLiteral("*") ? QColor(255, 0, 0)
                                : state == QStringLiteral("-")                               ? QColor(192, 192, 192)
                                                                                             : QColor(166, 202, 240);
                // Grid row 1 is band index 0. When a box has no selection its index is -1, and no
                // cell is marked as chosen.
                const bool chosen = r - 1 == BandBoxContest->currentIndex() && c == ModeBoxContest->currentIndex();
                if (chosen && dupe)
                    colour = QColor(192, 192, 192);
                cell->setBackground(colour);
                cell->setData(ChosenCellRole, chosen);
            }
}

// Stores the QSO with the radio's present band, mode and frequencies, and with the points and
// multipliers of the last rating. When storing fails, the method returns before anything is
// cleared, so the fields and the number remain for another try.
void TContestMainForm::AppendQSOInLog()
{
    TLogDataModule* module = LogModule();
    if (!module || !module->LogDataSet || !module->LogDataSet->Active()) {
        MSG(QStringLiteral("Log is not open!"), QStringLiteral("Warning!"), MB_ICONWARNING);
        return;
    }
    if (BandBoxContest->currentIndex() < 0)
        MSG(QStringLiteral("Band is wrong!"), QStringLiteral("Warning!"), MB_ICONWARNING);
    if (ModeBoxContest->currentIndex() < 0)
        MSG(QStringLiteral("Mode is wrong!"), QStringLiteral("Warning!"), MB_ICONWARNING);
    TTrxData* radio = ContestRadio();
    const QString band = radio ? radio->TrxBandTx() : QString();
    const QString mode = radio ? radio->TrxModeName() : QString();
    const uint64_t txHz = radio ? radio->TrxFreqTx() : 0;
    TQSOValues qso;
    qso.Set(lfCall, CallContestEdit->text());
    qso.Set(lfBandADIF, band);
    // The log keeps megahertz: 14025000 Hz is stored as 14.025.
    qso.Set(lfFreq, double(txHz) / 1000000.0);
    qso.Set(lfBandADIF_Rx, radio ? radio->TrxBandRx() : QString());
    qso.Set(lfFreq_Rx, radio ? double(radio->TrxFreqRx()) / 1000000.0 : 0.0);
    qso.Set(lfMode, mode);
    qso.Set(lfRSTR, RSTRContestEdit->text());
    qso.Set(lfRSTS, RSTSContestEdit->text());
    qso.Set(lfContestName, ContestCfg().ContestName);
    qso.Set(lfContestNrSend, GetSendNrStr());
    qso.Set(lfContestNrReceive,
            ContestNrReceiveText(RcvN1ContestEdit->text(), RcvN2ContestEdit->text(), RcvN2ContestEdit->isVisibleTo(this)));
    qso.Set(lfInfo, NoteEditContest->text());
    // These steps let AppendContestQSO test and record multipliers and scores without knowing the
    // window. They capture local variables by reference, so they must not be kept beyond this
    // call.
    TContestStoreSteps steps;
    steps.MultsCount = [] { return ContestPlugin().GetMultsCount(true); };
    steps.IsNewMult = [&](const QString& v, int j) { return IsNewMult(v, j, band, mode); };
    // AddWkdMult has to answer exactly 1 for the value to count as newly worked.
    steps.AddWkdMult = [&](const QString& v, int j) { return AddWkdMult(v, j, band, mode) == 1; };
    steps.AddToScoreTable = [&](int points, const std::vector<int>& mults) {
        if (ContestData)
            ContestData->AddToScoreTable(band, mode, points, mults);
    };
    try {
        AppendContestQSO(*module, qso, FCurrentQSOMults, FCurrentQSOPoints, steps);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error"), MB_ICONERROR);
        return;
    }
    WorkedMultsCommand(1);
    // Has to come before the field is cleared below, since the call is read from it. A QSO made in
    // CQ mode, or with a call that came from a spot, adds no local spot.
    if (AutoInsertCallToSpotMenu->isChecked() && !CQMode && !FCallFromSpot && ContestWindowHooks().InsertLocalSpot)
        ContestWindowHooks().InsertLocalSpot(CallContestEdit->text(), mode, txHz);
    // Clearing the field runs the change handler, which empties the rest of the entry and the
    // multipliers of the stored QSO. They must therefore have been used by now.
    CallContestEdit->clear();
    CallContestLabel->clear();
    RefreshMultGrid();
    if (ContestWindowHooks().RepaintScore)
        ContestWindowHooks().RepaintScore();
    // Comes last so that the number field shows the new number; the clearing above had filled it
    // with the old one.
    SetQSONumber(FQSONumber + 1);
}

// Newest is decided by date, then time, then key, so of two QSOs in the same minute the one with
// the higher key goes. Answers false when there is no QSO, the user declines or an error is
// reported.
bool TContestMainForm::DeleteNewestQSO()
{
    TLogDataModule* module = LogModule();
    if (!module || !module->LogDataSet || !module->LogDataSet->Active() || module->LogName().isEmpty())
        return false;
    try {
        TSqliteStatement newest(module->LogConnection().Handle(),
                                QStringLiteral("SELECT KeyField, Call, BandADIF, Mode FROM ") + QuotedLogTableName(module->LogName()) +
                                    QStringLiteral(" WHERE Call IS NOT NULL AND Call <> '' "
                                                   "ORDER BY DateQSO DESC, TimeQSO DESC, KeyField DESC LIMIT 1"));
        if (!newest.Step())
            return false;
        const QVariant key = newest.Value(0);
        const QString text = QStringLiteral("Delete QSO %1 %2 %3?")
                                 .arg(newest.Value(1).toString(), newest.Value(2).toString(), newest.Value(3).toString());
        // The query is finished before the question is shown, so it does not stay open on the
        // table while the dialog waits and the record is deleted.
        newest.Reset();
        if (MSG(text, QStringLiteral("Delete QSO"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        // The data set moves to the record by key. If it cannot be found, nothing is deleted,
        // which matters because Delete acts on the current record.
        if (!module->LogDataSet->Locate(key))
            return false;
        module->LogDataSet->Delete();
        return true;
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error"), MB_ICONERROR);
        return false;
    }
}

// Rebuilds worked multipliers, score and the QSOs' multiplier and point values by replaying the
// logs from the oldest QSO on. Tables are emptied first, then each QSO is rated as if it had just
// been made.
void TContestMainForm::RecalculateContest()
{
    TLogDataModule* module = LogModule();
    if (!module || !IsContestOpen())
        return;
    if (MSG(QStringLiteral("Recalculate results?"), QStringLiteral("Recalculate results"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    ShowWaitForm(QStringLiteral("Recalculate log!"), false);
    {
        // Worked multipliers are read by status questions on other threads, so they are emptied
        // under the lock.
        QMutexLocker lock(&ContestMonitor());
        for (auto& table : ContestCfg().WkdMults)
            if (table)
                table->EmptyTable();
    }
    if (ContestData)
        ContestData->RemakeScoreTable(ScoreTableFileName(ContestFolder()));
    if (ProgramServices().SetShowSpotOnWindows)
        ProgramServices().SetShowSpotOnWindows(false);
    // However the pass ends: the log data set back, the wait window closed,
    // the reader running.
    struct TRecalcGuard {
        TLogDataModule* Module;
        // Runs at the end of the method, after the grid and the score are repainted. The exception
        // is caught inside because one leaving a destructor would end the program.
        ~TRecalcGuard()
        {
            CloseWaitForm();
            WorkedMultsCommand(1);
            try {
                Module->LogDataSetOpenAndSort(true);
            } catch (const EZrException& e) {
                MSG(e.Message(), QStringLiteral("Error"), MB_ICONERROR);
            }
            if (ProgramServices().SetShowSpotOnWindows)
                ProgramServices().SetShowSpotOnWindows(true);
        }
    } guard{module};
    // Closed so that the data set does not follow the many updates one by one; the guard above
    // opens and sorts it again.
    if (module->LogDataSet)
        module->LogDataSet->Close();
    QStringList wanted;
    ReadSelectedLogsList(QStringLiteral("CountryStatisticLogs"), wanted);
    // With no logs selected, the open log alone is recalculated.
    if (wanted.isEmpty())
        wanted << module->LogName();
    const int multCount = ContestPlugin().GetMultsCount(true);
    const QString contestName = ContestCfg().ContestName;
    // The QSOs of the statistics' date period only.
    TDatePeriod period;
    if (const TStatistic* statistic = CountryStatistic())
        period = statistic->DatePeriod;
    const QString periodCondition = period.AddDatePeriodSQL(QStringLiteral("WHERE"), QString());
    // The flag stays set once pressed: the logs after the one stopped are
    // not begun either.
    bool stopped = false;
    try {
        for (const QString& table : ExistingLogTables(wanted, module->GetLogTableNames())) {
            if (stopped)
                break;
            const QString quoted = QuotedLogTableName(table);
            // Other selected logs add to multipliers and score, but their records are not changed.
            const bool openLog = table.compare(module->LogName(), Qt::CaseInsensitive) == 0;
            // The oldest QSO comes first because a multiplier counts as new for the first QSO that
            // brings it; in another order the credit would go to the wrong records.
            TSqliteStatement rows(module->LogConnection().Handle(),
                                  QStringLiteral("SELECT KeyField, Call, BandADIF, Mode, ContestName, ContestNrReceive FROM ") + quoted +
                                      periodCondition + QStringLiteral(" ORDER BY DateQSO, TimeQSO, KeyField"));
            rows.Bind(period.DatePeriodParameters(QString()));
            struct TRow {
                QVariant Key;
                QString Call, Band, Mode, Name, Exchange;
            };
            // All rows are read into memory and the query is reset before the first update, so the
            // table is not changed under a running query.
            std::vector<TRow> all;
            while (rows.Step())
                all.push_back({rows.Value(0), rows.Value(1).toString(), rows.Value(2).toString(), rows.Value(3).toString(),
                               rows.Value(4).toString(), rows.Value(5).toString()});
            rows.Reset();
            // A transaction that is already running is left to its owner; one begun here is
            // committed or rolled back here.
            const bool ownTransaction = !module->LogConnection().InTransaction();
            if (ownTransaction)
                module->LogConnection().BeginTrans();
            StartWaitProgress(int32_t(all.size()));
            try {
                for (const TRow& r : all) {
                    QString exchange = r.Exchange;
                    // The log keeps the two parts of an exchange with a space between them, while
                    // the plug-in is given them on separate lines: "14 AB" becomes "14", a line
                    // break and "AB".
                    exchange.replace(QLatin1Char(' '), QLatin1Char('\n'));
                    QString multText;
                    int points;
                    // A QSO of another contest, or one without an exchange, is rated from the call
                    // alone. The marker "<LAST_NR>" can come back in that text and is removed, so
                    // that it is not taken for a multiplier.
                    if (r.Name != contestName || exchange.isEmpty()) {
                        QString expected;
                        points = ContestPlugin().GetFrom_Call(r.Call, r.Band, r.Mode, expected, multText, true);
                        multText.remove(QStringLiteral("<LAST_NR>"));
                        multText = multText.trimmed();
                    } else {
                        points = ContestPlugin().GetFrom_Call_Nr(r.Call, exchange, r.Band, r.Mode, multText, true);
                    }
                    // Adds each value to the worked tables as it decides, so the next QSO already
                    // sees it as worked.
                    const TMultsDecision d = DecideContestMults(SplitListText(multText), multCount, [&](const QString& v, int j) {
                        return AddWkdMult(v, j, r.Band, r.Mode) == 1;
                    });
                    if (openLog)
                        module->LogConnection().Execute(QStringLiteral("UPDATE ") + quoted +
                                                            QStringLiteral(" SET ContestMults = :m, ContestPoints = :p WHERE KeyField = :k"),
                                                        {{QStringLiteral("m"), d.Text}, {QStringLiteral("p"), points}, {QStringLiteral("k"), r.Key}});
                    if (ContestData)
                        ContestData->AddToScoreTable(r.Band, r.Mode, points, d.IsNew);
                    // Break ends the pass; the records done so far stay.
                    if (StepWaitProgress(QStringLiteral("Recalculate QS0:"), true)) {
                        stopped = true;
                        break;
                    }
                }
                // Also reached after a break, which is what keeps the records done so far. An
                // exception goes to the handler below instead, and this log's updates are undone.
                if (ownTransaction)
                    module->LogConnection().CommitTrans();
            } catch (...) {
                if (ownTransaction)
                    module->LogConnection().RollbackTrans();
                throw;
            }
        }
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Recalculate results"), MB_ICONERROR);
    }
    RefreshMultGrid();
    if (ContestWindowHooks().RepaintScore)
        ContestWindowHooks().RepaintScore();
}

// Order matters: the new database is made first, the old contest is closed under its old name, and
// only then does the name change. The contest opens with false, so the log open at that point
// becomes its own, whatever the setup dialog returned.
void TContestMainForm::NewContestMenuClick()
{
    TSelectContestForm chooser(JoinPath(DataFolder(), QStringLiteral("Contests")), this);
    chooser.NewContestOpen();
    if (chooser.exec() != QDialog::Accepted || chooser.ContestName.isEmpty())
        return;
    if (ContestWindowHooks().NewDataBaseMenuClick)
        ContestWindowHooks().NewDataBaseMenuClick();
    CloseContest();
    if (!SetContestCfgName(chooser.ContestName))
        return;
    QStringList prefixes;
    FillMainPrefixList(prefixes, false);
    const QString programFolder = ContestWindowHooks().ProgramFolder ? ContestWindowHooks().ProgramFolder() : ProgramFolder();
    TSetupContestForm setup(*FContestSetupFile, JoinPath(programFolder, QStringLiteral("Contests")), prefixes, this);
    setup.PageControl->setCurrentWidget(setup.ContestPage);
    setup.exec();
    OpenContestReported(false);
}

void TContestMainForm::OpenContestMenuClick()
{
    TSelectContestForm chooser(JoinPath(DataFolder(), QStringLiteral("Contests")), this);
    if (chooser.exec() != QDialog::Accepted || chooser.ContestName.isEmpty())
        return;
    // Closed before the name changes, because CloseContest saves to the settings file and folder
    // of the current name. In the other order the old contest's scores would go to the new folder.
    CloseContest();
    if (SetContestCfgName(chooser.ContestName))
        OpenContestReported(true);
}

void TContestMainForm::ContestSetupMenuClick()
{
    if (!FContestSetupFile)
        return;
    QStringList prefixes;
    FillMainPrefixList(prefixes, false);
    const QString programFolder = ContestWindowHooks().ProgramFolder ? ContestWindowHooks().ProgramFolder() : ProgramFolder();
    TSetupContestForm setup(*FContestSetupFile, JoinPath(programFolder, QStringLiteral("Contests")), prefixes, this);
    setup.ShowPropertiesOnly();
    setup.exec();  // read at the next opening
}

void TContestMainForm::SetQSONumberMenuClick()
{
    double value = FQSONumber;
    if (InputFloatValue(QStringLiteral("QSO Number"), QStringLiteral("QSO Number"), 0, 1, 1e9, 1, FQSONumber, FQSONumber, value) ==
        QDialog::Accepted)
        SetQSONumber(int(std::lround(value)));
}

// The text goes in first, then the focus; with the whole text selected, typing replaces it.
void TContestMainForm::SetReceivedNr(const QString& text)
{
    RcvN1ContestEdit->setText(text);
    if (ProgramServices().SetFocusToQSOEntryForm)
        ProgramServices().SetFocusToQSOEntryForm();
    RcvN1ContestEdit->setFocus();
    RcvN1ContestEdit->selectAll();
}

// Follows the radio: shows its band, applies the band change rule and rates the call again for the
// new band. It does not tune anything.
void TContestMainForm::BandChangeProc()
{
    const QString band = RadioBandTx();
    {
        const QSignalBlocker b(BandBoxContest);
        // The match is exact, including case. A band that is not in the contest gives index -1,
        // the box then shows no choice, and the rule below is skipped with the last band
        // remembered as before.
        BandBoxContest->setCurrentIndex(BandBoxContest->findText(band, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    if (BandBoxContest->currentIndex() >= 0 && band != BandChange.Last.BandName) {
        // The rule is read at each change, with 0 when it is not set.
        const int rule = FContestSetupFile ? FContestSetupFile->ReadInteger(QStringLiteral("ContestSetup"), QStringLiteral("BandChange"), 0) : 0;
        BandChange.Apply(rule, ContestLocalNow(), [](const QString& q) {
            return MSG(q, QStringLiteral("Warning!"), MB_OKCANCEL | MB_ICONWARNING) == IDOK;
        });
        // Updated after the rule has run, because the rule needs the band that was left.
        BandChange.Last.BandName = band;
    }
    CallContestEditChange();
    RefreshMultGrid();
    WorkedMultsCommand(2);
    if (ContestWindowHooks().RepaintScore)
        ContestWindowHooks().RepaintScore();
}

// Counterpart of BandChangeProc for the mode, without a change rule. The F-key captions are
// redrawn when the mode is another contest mode, since the macro section depends on the mode
// group.
void TContestMainForm::ModeChangeProc()
{
    const QString mode = RadioModeName();
    {
        const QSignalBlocker b(ModeBoxContest);
        ModeBoxContest->setCurrentIndex(ModeBoxContest->findText(mode, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    if (ModeBoxContest->currentIndex() >= 0 && mode != BandChange.Last.ModeName) {
        CaptionFKeys();
        BandChange.Last.ModeName = mode;
    }
    CallContestEditChange();
    RefreshMultGrid();
    WorkedMultsCommand(2);
}

// Opposite direction to BandChangeProc: sends the user's choice to the radio, using the last
// frequency stored for the band. A stored frequency of 0 means none is known, and the radio is
// left alone.
void TContestMainForm::BandBoxChange()
{
    TTrxData* radio = ContestRadio();
    if (radio && BandBoxContest->currentIndex() >= 0) {
        uint64_t hz = 0;
        QString mode;
        GetLastFreqMode(BandBoxContest->currentText(), hz, mode, true);
        if (hz)
            radio->SetTrxFreqTx(hz);
        // If the radio has not moved to the chosen band, the box returns to the radio's band, so
        // that it does not show a band the QSO would not be stored with.
        if (radio->TrxBandTx() != BandBoxContest->currentText()) {
            const QSignalBlocker b(BandBoxContest);
            BandBoxContest->setCurrentIndex(BandBoxContest->findText(radio->TrxBandTx()));
        }
    }
    CallContestEdit->setFocus();
}

void TContestMainForm::ModeBoxChange()
{
    TTrxData* radio = ContestRadio();
    if (radio && ModeBoxContest->currentIndex() >= 0) {
        radio->SetModeName(ModeBoxContest->currentText(), radio->TrxFreqTx());
        // The radio may not have taken the mode; the box then goes back to what the radio reports.
        if (radio->TrxModeName() != ModeBoxContest->currentText()) {
            const QSignalBlocker b(ModeBoxContest);
            ModeBoxContest->setCurrentIndex(ModeBoxContest->findText(radio->TrxModeName()));
        }
    }
    CallContestEdit->setFocus();
}

// The report fields stay filled while hidden, and AppendQSOInLog still stores their text. The row
// is divided again because the visible fields have changed.
void TContestMainForm::ApplyRstVisibility()
{
    RSTRContestEdit->setVisible(RSTRVisibleMenu->isChecked());
    RSTRLabel->setVisible(RSTRVisibleMenu->isChecked());
    RSTSContestEdit->setVisible(RSTSVisibleMenu->isChecked());
    RSTSLabel->setVisible(RSTSVisibleMenu->isChecked());
    FormResize();
}

// Places the controls that have no layout. It must run after each change of size or of a field's
// visibility, and the captions above the fields are aligned to the result.
void TContestMainForm::FormResize()
{
    const int panelWidth = QSOPanelContest->width();
    BandBoxContest->setGeometry(5, 4, 70, 22);
    ModeBoxContest->setGeometry(80, 4, 70, 22);
    InfoLabel->setGeometry(155, 4, std::max(0, panelWidth - 160), 22);
    ContestDatatGroupBox->setGeometry(5, 28, std::max(0, panelWidth - 10), 58);
    std::vector<TPosSize> row;
    std::vector<QLabel*> labels;
    const std::pair<QLineEdit*, QLabel*> edits[] = {{CallContestEdit, CallLabel},     {RSTSContestEdit, RSTSLabel},
                                                    {SendContestNEdit, SendNLabel},   {RSTRContestEdit, RSTRLabel},
                                                    {RcvN1ContestEdit, RcvN1Label},   {RcvN2ContestEdit, RcvN2Label}};
    const int weights[] = {CallWeight, ReportWeight, ExchangeWeight, ReportWeight, ExchangeWeight, ExchangeWeight};
    // Collects the fields that take part, with row and labels kept in step by index. A hidden
    // field gets no share of the width, so the others grow. While the window itself is hidden,
    // isHidden alone decides.
    for (size_t i = 0; i < 6; ++i) {
        edits[i].first->setGeometry(edits[i].first->x(), 30, edits[i].first->width(), 22);
        if (edits[i].first->isVisibleTo(this) || !isVisible()) {
            if (!edits[i].first->isHidden()) {
                row.push_back({edits[i].first, weights[i]});
                labels.push_back(edits[i].second);
            }
        }
    }
    const int buttonWidth = 40;
    // The width of the CQ/SP button at the right edge is kept out of the shared space.
    SetProportionalWidths(ContestDatatGroupBox->width() - buttonWidth, row, 3);
    for (size_t i = 0; i < row.size(); ++i)
        labels[i]->setGeometry(row[i].WinControl->x(), 12, row[i].WinControl->width(), 16);
    CQModeContestButton->setGeometry(ContestDatatGroupBox->width() - buttonWidth, 30, buttonWidth - 3, 22);
    CallContestLabel->setGeometry(5, 88, 120, 18);
    NoteEditContest->setGeometry(130, 88, std::max(0, panelWidth - 130 - 60 - 3), 20);
    ContestSpeedEdit->setGeometry(panelWidth - 60, 88, 55, 20);
    const int w = int(std::lround(ButtonPanelContest->width() / 6.0));
    const int h = int(std::lround(ButtonPanelContest->height() / 2.0));
    for (int i = 0; i < 12; ++i) {
        const int col = i % 6, line = i / 6;
        const int x = 1 + col * w;
        // The sixth button takes what is left, which absorbs rounding. At a panel width of 303 the
        // others are 51 wide (50.5 rounded), the sixth starts at 1 + 5 * 51 = 256 and is 47 wide.
        const int width = col == 5 ? ButtonPanelContest->width() - x : w;
        ContestButtons[i]->setGeometry(x, 1 + line * h, width, h);
    }
}

void TContestMainForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

// The captions are redrawn at each showing, because the key watch skips a hidden window. The rest
// runs at the first showing only: stored form state, CW speed and the last contest.
void TContestMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    CaptionFKeys();
    if (FShown)
        return;
    FShown = true;
    RestoreFormStateAndStyle(this, ViewIni());
    CQMode = false;
    if (ContestWindowHooks().CWSpeed) {
        const int speed = ContestWindowHooks().CWSpeed();
        if (speed > 0)
            ContestSpeedEdit->setValue(speed);
    }
    // A contest chosen before the first showing has its settings file open already and is not
    // replaced by the last one used.
    if (!FContestSetupFile) {
        TZrIniFile* main = MainIni();
        SetContestCfgName(main ? main->ReadString(QStringLiteral("ContestModule"), QStringLiteral("LastContest"), QStringLiteral("Greyvane"))
                               : QStringLiteral("Greyvane"));
        OpenContestReported(true);
    }
    ApplyRstVisibility();
    FCurrentQSOPoints = 0;
}

// Common key handling for the window and its fields; true means the key is used up. The main form
// is asked first, so its hot keys take precedence over those below.
bool TContestMainForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (ForwardKeyToMainForm(key, modifiers))
        return true;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        focusNextPrevChild(key == Qt::Key_Tab && !shift);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter stores once an exchange has been entered, and otherwise leads to the received
        // number. Shift with Enter stores without an exchange.
        if (shift || !RcvN1ContestEdit->text().isEmpty())
            AppendQSOInLog();
        else {
            RcvN1ContestEdit->setFocus();
            RcvN1ContestEdit->selectAll();
        }
        return true;
    }
    if (key == Qt::Key_W && (modifiers & Qt::AltModifier)) {
        // The label is cleared as well as the field, since GetActiveCall falls back to the label
        // when the field is empty.
        CallContestLabel->clear();
        CallContestEdit->clear();
        return true;
    }
    if (key == Qt::Key_Y && (modifiers & Qt::ControlModifier)) {
        DeleteNewestQSO();
        return true;
    }
    if (key == Qt::Key_QuoteLeft) {
        TZrIniFile* main = MainIni();
        if (!main || main->ReadBool(QStringLiteral("HotKeys"), QStringLiteral("TildaClearQSOEntry"), true)) {
            CallContestLabel->clear();
            CallContestEdit->clear();
        }
        return true;  // its character is never typed
    }
    return false;
}

// Reached for keys that no field filter consumed, such as those pressed while the note field or a
// box has the focus and does not use them.
void TContestMainForm::keyPressEvent(QKeyEvent* e)
{
    if (FormKeyDown(e->key(), e->modifiers()))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

// Sees events before the fields and the bearing panel do. Focus changes are noted and passed on, a
// click on the panel is turned into a hot key, and of the keys Space is handled here while others
// go to FormKeyDown.
bool TContestMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // The property marks the entry fields set up by ApplyShadowFields, so the cast to a widget
    // holds for what passes this test.
    if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) && watched->property("OverShadowNotActive").isValid())
        ShadowEdit(static_cast<QWidget*>(watched));
    if (watched == StatusPanels[1] && e->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) {
            // An open popup is closed first, so the click does not leave a menu standing.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (ProgramServices().MainHotKey)
                ProgramServices().MainHotKey(nullptr, button == Qt::LeftButton ? 40 : 41);  // rotor: short or long path
            return true;
        }
    }
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // With the Enter/Space mode Space is the CW window's step, never typed.
    if (k->key() == Qt::Key_Space && ESModeMenu->isChecked()) {
        // The result is not needed: the key is consumed either way, with or without modifiers.
        FormKeyDown(k->key(), k->modifiers());
        return true;
    }
    // Plain Space walks from the call to the first received field, then to the second if it is
    // visible, and back to the call. In the report and sent number fields it falls through to
    // FormKeyDown.
    if (k->key() == Qt::Key_Space && k->modifiers() == Qt::NoModifier) {
        if (watched == CallContestEdit) {
            // With an empty field, a call shown in the label is taken over as the active call.
            // "DUPE" is a status text and is left out.
            if (CallContestEdit->text().isEmpty() && !CallContestLabel->text().isEmpty() &&
                CallContestLabel->text() != QStringLiteral("DUPE") && ActiveCall())
                ActiveCall()->SetQSOEntryCallData(CallContestLabel->text(), ContestRadio() ? ContestRadio()->TrxFreqRx() : 0, true,
                                                  false);
            RcvN1ContestEdit->setFocus();
            RcvN1ContestEdit->end(false);
            RcvN1ContestEdit->selectAll();
            return true;
        }
        if (watched == RcvN1ContestEdit) {
            QLineEdit* next = RcvN2ContestEdit->isVisibleTo(this) ? RcvN2ContestEdit : CallContestEdit;
            next->setFocus();
            next->selectAll();
            return true;
        }
        if (watched == RcvN2ContestEdit) {
            CallContestEdit->setFocus();
            CallContestEdit->selectAll();
            return true;
        }
    }
    // Keys that FormKeyDown does not use go on to the field and are typed normally.
    if (FormKeyDown(k->key(), k->modifiers()))
        return true;
    return QWidget::eventFilter(watched, e);
}
