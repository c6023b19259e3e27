/*
 * Runs the digital-mode window: it hosts one modem engine at a time, shows what the engine
 * receives, feeds it the text to send and keeps both radios' digital mode in step with it.
 * Received characters gather in FReceivedStr, and RXTimer moves them into the receive pane, where
 * changed lines are scanned for callsigns. AddTextToTxWindow expands macros and appends the result
 * to the transmit pane; the engine pulls it out through GetNextTxChar or GetNextTxText, and
 * bracket words run as commands when the sending position reaches them. Engines start and stop
 * through SetActiveDigital, which the first showEvent switches on and closeEvent or the destructor
 * switches off.
 */
#include "DigitalForm.h"
#include "Utils/station/ProgramServices.h"
#include "DigitalStatusBar.h"
#include "digital/macros/DigitalText.h"
#include "contest/ContestMainForm.h"
#include "digital/macros/DigitalAutoCQ.h"
#include "digital/macros/DigitalLevels.h"
#include "digital/macros/DigitalMacroButtons.h"
#include "controls/EditZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/VirtualKeys.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "Utils/db/LogFieldIds.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/TrxData.h"
#include "radio/cw/CWForm.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// A QPointer turns null by itself when the window is deleted, so DigitalForm() cannot hand out a
// dangling pointer even if the destructor's own reset is skipped.
QPointer<TDigitalForm> gDigitalForm;

const QString kDigitalSetup = QStringLiteral("DigitalSetup");
const QString kDigitalForm = QStringLiteral("DigitalForm");
// The receive panes are cut to this many lines from the top, but just while they follow new text.
// A pane that the user has scrolled back or selected in may grow beyond it for a while.
constexpr int kRxMaxLines = 100;

QString engineName(TEngineType type)
{
    switch (type) {
    case etMMVari: return QStringLiteral("MMVARI");
    case etMMTTY: return QStringLiteral("MMTTY");
    case etFldigi: return QStringLiteral("fldigi");
    case etSDC: return QStringLiteral("SDC");
    default: return QStringLiteral("unknown");
    }
}


QString utcDateText(double now) { return DateToStrByMask(QStringLiteral("DD.MM.YYYY"), now); }
QString utcTimeText(double now) { return TimeToStrByMask(QStringLiteral("hh:mm"), now); }
}  // namespace

// The hooks are created at the first call and returned by reference, so the program fills them in
// place. A hook may be left empty; StatusBarClick tests OpenClockWindow before it calls it.
TDigitalFormHooks& DigitalFormHooks()
{
    static TDigitalFormHooks hooks;
    return hooks;
}

// Null before a window has been built and after it is gone. The constructor registers the window
// as its last step, so code that runs during construction does not find the new window here.
TDigitalForm* DigitalForm() { return gDigitalForm.data(); }

// The order of the steps matters. BuildMenus attaches menus to the panes from BuildLayout,
// BuildHelpers adds items to the pop-up menu from BuildMenus, and the restore needs the helpers
// because ViewProperties names the menu items of MacroButtons. The engine is not started here but
// at the first show.
TDigitalForm::TDigitalForm(QWidget* owner, TZrIniFile* viewIni) : TCaptionPanelForm(owner, Qt::Window), FViewIni(viewIni)
{
    setObjectName(kDigitalForm);
    setWindowTitle(QStringLiteral("DigitalZr"));
    BuildLayout();
    BuildMenus();

    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    ClockTimer->setInterval(1000);
    connect(ClockTimer, &QTimer::timeout, this, [this] { ClockTimerTimer(); });
    RXTimer = new QTimer(this);
    RXTimer->setObjectName(QStringLiteral("RXTimer"));
    RXTimer->setInterval(100);
    connect(RXTimer, &QTimer::timeout, this, [this] { RXTimerTimer(); });
    BuildHelpers();
    // Made a one-shot by the stop in its handler. ReturnToReceive starts it for the MMVARI engine,
    // so RX follows 50 ms after the command word; RX_Now and StopEngine stop it so that no late RX
    // follows them.
    MMVari_TXOffTimer = new QTimer(this);
    MMVari_TXOffTimer->setObjectName(QStringLiteral("MMVari_TXOffTimer"));
    MMVari_TXOffTimer->setInterval(50);
    connect(MMVari_TXOffTimer, &QTimer::timeout, this, [this] {
        MMVari_TXOffTimer->stop();
        RX();
    });

    resize(980, 664);
    if (FViewIni) {
        SaveRestoreForm(this, FViewIni, srfCreate, [this](QAction* sender) { SwitchFormOnTop(this, sender); },
                        ViewProperties());
        // Lets the destructor write the view back. Without a view nothing was restored, and
        // nothing is written.
        FRestored = true;
        // The tag holds the macro panel's place: 1 is below the text area, 0 above it. Any other
        // stored number counts as 0. It has to be set before PlaceMacrosPanel runs further down.
        UPDOWNMacrosPanelMenu->setProperty(
            "Tag", FViewIni->ReadInteger(kDigitalForm, QStringLiteral("UPDOWNMacrosPanelMenu_Tag"), 0) == 1 ? 1 : 0);
        FSendTextColor = ColorToQColor(FViewIni->ReadInteger(kDigitalForm, QStringLiteral("SendTextColor"), 0xC0C0C0));
    }
    MacroButtons->MacrosButton_Create();
    PlaceMacrosPanel();
    TxWindow->CursorAftertReadOnlyPos = true;
    SetTxPosition(0);
    gDigitalForm = this;
}

// The macro panel's and the two text windows' heights are splitter sizes
// here; they are kept per view beside the panel's place.
void TDigitalForm::SavePaneHeights()
{
    // The caller makes sure that FViewIni is set; it is not tested here. The heights are read from
    // the live widgets, so this has to run while they still exist.
    FViewIni->WriteInteger(kDigitalForm, QStringLiteral("MacrosPanel_Height"), MacrosPanel->height());
    FViewIni->WriteInteger(kDigitalForm, QStringLiteral("RXWindowMain_Height"), RXWindowMain->height());
    FViewIni->WriteInteger(kDigitalForm, QStringLiteral("TXWindow_Height"), TxWindow->height());
}

void TDigitalForm::RestorePaneHeights()
{
    if (!FViewIni)
        return;
    // A height missing from the view reads as 0 and leaves the splitter with the sizes it got in
    // BuildLayout.
    const int macros = FViewIni->ReadInteger(kDigitalForm, QStringLiteral("MacrosPanel_Height"), 0);
    const int rx = FViewIni->ReadInteger(kDigitalForm, QStringLiteral("RXWindowMain_Height"), 0);
    const int tx = FViewIni->ReadInteger(kDigitalForm, QStringLiteral("TXWindow_Height"), 0);
    if (macros > 0) {
        QList<int> sizes = MacrosSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        const int at = MacrosSplitter->indexOf(MacrosPanel);
        // The saved height goes to the macro panel at whichever index it now has, and the rest
        // goes to the other part. With sizes 100 and 420 and a saved height of 150, the result is
        // 150 and 370 for a panel on top, or 370 and 150 for one below. A saved height that would
        // leave nothing for the other part is ignored.
        if (sizes.size() == 2 && at >= 0 && total > macros) {
            sizes[at] = macros;
            sizes[1 - at] = total - macros;
            MacrosSplitter->setSizes(sizes);
        }
    }
    // Both heights are needed, because QSplitter shares out the space it has in proportion to
    // them: 300 and 100 give three quarters to the receive pane whatever the window's height is
    // now.
    if (rx > 0 && tx > 0)
        TextSplitter->setSizes({rx, tx});
}

// The engine is switched off first, while the status bar, the level bars and the radio it reports
// to are still there. After a normal close FActiveDigital is already false and this step is
// skipped. The view is written next, while the widgets still have their sizes.
TDigitalForm::~TDigitalForm()
{
    ClockTimer->stop();
    if (FActiveDigital)
        SetActiveDigital(false);
    if (FViewIni && FRestored) {
        SaveRestoreForm(this, FViewIni, srfDestroy, {}, ViewProperties());
        FViewIni->WriteInteger(kDigitalForm, QStringLiteral("UPDOWNMacrosPanelMenu_Tag"),
                               UPDOWNMacrosPanelMenu->property("Tag").toInt());
        SavePaneHeights();
    }
    // The flag is still set when an engine had the radio's ports closed through CloseCwPtt and did
    // not give them back through OpenCwPtt. The engine has been stopped above, so the ports are
    // reopened after it has finished with its own.
    if (UseMMVariPort && ActiveRadio())
        ActiveRadio()->OpenCwPtt();
    // Another window may have registered itself since; its pointer must not be wiped by this one.
    if (gDigitalForm == this)
        gDigitalForm = nullptr;
}

// --- Layout ---------------------------------------------------------------------

void TDigitalForm::BuildLayout()
{
    // Three rows fill the window: the spectrum strip, the splitter with the macro panel and
    // everything below it, and the status bar. The Qt parents own the widgets made here, so the
    // member pointers are not deleted by hand.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    // The MMVARI strip: setup panel, level meter, spectrum.
    MMVariFFTPanel = new QWidget(this);
    MMVariFFTPanel->setObjectName(QStringLiteral("MMVariFFTPanel"));
    MMVariFFTPanel->setFixedHeight(121);
    auto* strip = new QHBoxLayout(MMVariFFTPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    MMVariSetupPanel = new QWidget(MMVariFFTPanel);
    MMVariSetupPanel->setObjectName(QStringLiteral("MMVariSetupPanel"));
    MMVariSetupPanel->setFixedWidth(309);
    auto* setup = new QHBoxLayout(MMVariSetupPanel);
    setup->setContentsMargins(2, 2, 2, 2);
    setup->setSpacing(2);
    // The buttons take no keyboard focus, so a click on one leaves the cursor in the pane or box
    // where the operator was typing.
    auto button = [this](QWidget* parent, const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), parent);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    ActiveButton = button(MMVariSetupPanel, "ActiveButton", "Active");
    ActiveButton->setCheckable(true);
    TXButton = button(MMVariSetupPanel, "TXButton", "TX");
    TXOFFButton = button(MMVariSetupPanel, "TXOFFButton", "TXOFF");
    AFCButton = button(MMVariSetupPanel, "AFCButton", "AFC");
    NETButton = button(MMVariSetupPanel, "NETButton", "NET");
    ATCButton = button(MMVariSetupPanel, "ATCButton", "ATC");
    for (QPushButton* b : {ActiveButton, TXButton, TXOFFButton, AFCButton, NETButton, ATCButton})
        setup->addWidget(b, 0, Qt::AlignTop);
    XMMVLvl = new QWidget(MMVariFFTPanel);
    XMMVLvl->setObjectName(QStringLiteral("XMMVLvl"));
    XMMVLvl->setFixedWidth(13);
    FFTPanelZr = new QWidget(MMVariFFTPanel);
    FFTPanelZr->setObjectName(QStringLiteral("FFTPanelZr"));
    strip->addWidget(MMVariSetupPanel);
    strip->addWidget(XMMVLvl);
    strip->addWidget(FFTPanelZr, 1);
    top->addWidget(MMVariFFTPanel);
    MMVariFFTPanel->hide();  // shown for an engine with a spectrum
    // A checkable button flips its own check mark on a click. SetActiveDigital ends in
    // ShowActiveState, which sets the mark again from FActiveDigital, so a failed start leaves the
    // button unchecked.
    connect(ActiveButton, &QPushButton::clicked, this, [this] { SetActiveDigital(!FActiveDigital); });
    // The strip buttons act as left clicks on the status panels of the same function. The engine
    // is thus asked first through StatusPanelClick, and both ways of clicking share one path.
    connect(TXButton, &QPushButton::clicked, this, [this] { StatusBarClick(6, Qt::LeftButton); });
    connect(AFCButton, &QPushButton::clicked, this, [this] { StatusBarClick(7, Qt::LeftButton); });
    connect(NETButton, &QPushButton::clicked, this, [this] { StatusBarClick(8, Qt::LeftButton); });
    connect(ATCButton, &QPushButton::clicked, this, [this] { StatusBarClick(9, Qt::LeftButton); });
    connect(TXOFFButton, &QPushButton::clicked, this, [this] { RX_Now(); });

    // Macro panel (the macro buttons' container), splitter, the rest.
    MacrosSplitter = new QSplitter(Qt::Vertical, this);
    MacrosSplitter->setObjectName(QStringLiteral("MacrosSplitter"));
    MacrosSplitter->setHandleWidth(5);
    MacrosSplitter->setChildrenCollapsible(false);
    MacrosPanel = new QWidget(MacrosSplitter);
    MacrosPanel->setObjectName(QStringLiteral("MacrosPanel"));
    MacrosPanel->setMinimumHeight(20);
    auto* lower = new QWidget(MacrosSplitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    MacrosSplitter->addWidget(MacrosPanel);
    MacrosSplitter->addWidget(lower);
    MacrosSplitter->setSizes({100, 420});
    top->addWidget(MacrosSplitter, 1);

    // The QSO box row.
    Panel2 = new QWidget(lower);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(30);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    const char* labels[5] = {"Callsign:", "Name:", "QTH:", "RST-S:", "RST-R:"};
    QLabel** labelFields[5] = {&Panel2Control1, &Panel2Control3, &Panel2Control5, &Panel2Control7, &Panel2Control9};
    QLineEdit** boxFields[5] = {&Panel2Control2, &Panel2Control4, &Panel2Control6, &Panel2Control8, &Panel2Control10};
    const int boxWidths[5] = {110, 110, 140, 50, 50};
    // Labels take the odd numbers and boxes the even ones: for i = 2 the label is Panel2Control5
    // and the box Panel2Control6, which becomes QTHBox below. The three arrays must keep the same
    // order.
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QLatin1String(labels[i]), Panel2);
        label->setObjectName(QStringLiteral("Panel2Control%1").arg(2 * i + 1));
        *labelFields[i] = label;
        auto* box = new QLineEdit(Panel2);
        box->setObjectName(QStringLiteral("Panel2Control%1").arg(2 * i + 2));
        // A box may shrink to a third of its design width, 110 to 36 for the callsign, so that the
        // row still fits a narrow window.
        box->setMinimumWidth(boxWidths[i] / 3);
        // The event filter gives the box the window's keys, clearing by double click and filling
        // from the clipboard by Ctrl+click.
        box->installEventFilter(this);
        *boxFields[i] = box;
        row->addWidget(label);
        row->addWidget(box, boxWidths[i]);  // the boxes share the row as their design widths do
    }
    CallBox = Panel2Control2;
    NameBox = Panel2Control4;
    QTHBox = Panel2Control6;
    RSTSBox = Panel2Control8;
    RSTRBox = Panel2Control10;
    Panel2Control11 = button(Panel2, "Panel2Control11", "QSO");
    Panel2Control12 = button(Panel2, "Panel2Control12", "Clear");
    Panel2Control13 = button(Panel2, "Panel2Control13", "Clear RX");
    Panel2Control13->setToolTip(QStringLiteral("Clear RX window"));
    Panel2Control14 = button(Panel2, "Panel2Control14", "Clear TX");
    Panel2Control14->setToolTip(QStringLiteral("Clear TX window"));
    for (QPushButton* b : {Panel2Control11, Panel2Control12, Panel2Control13, Panel2Control14})
        row->addWidget(b);
    lowerLayout->addWidget(Panel2);
    // The callsign has a handler of its own, since a new call has effects beyond the box. The
    // other four share OtherBoxChange, which copies them to the entry form.
    connect(CallBox, &QLineEdit::textChanged, this, [this] { Panel2Control2Change(); });
    for (QLineEdit* box : {NameBox, QTHBox, RSTSBox, RSTRBox})
        connect(box, &QLineEdit::textChanged, this, [this, box] { OtherBoxChange(box); });
    connect(Panel2Control11, &QPushButton::clicked, this, [this] { QSOButtonClick(); });
    connect(Panel2Control12, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
    connect(Panel2Control13, &QPushButton::clicked, this, [this] { ClearRXWindow(); });
    connect(Panel2Control14, &QPushButton::clicked, this, [this] { ClearTxWindow(); });

    // The text area: receive level, receive window over the TX window, transmit level.
    auto* area = new QWidget(lower);
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    RXLevelTrackBar = new QSlider(Qt::Vertical, area);
    RXLevelTrackBar->setObjectName(QStringLiteral("RXLevelTrackBar"));
    RXLevelTrackBar->setFixedWidth(25);
    RXLevelTrackBar->setEnabled(false);
    TXLevelTrackBar = new QSlider(Qt::Vertical, area);
    TXLevelTrackBar->setObjectName(QStringLiteral("TXLevelTrackBar"));
    TXLevelTrackBar->setFixedWidth(25);
    TXLevelTrackBar->setEnabled(false);
    TextSplitter = new QSplitter(Qt::Vertical, area);
    TextSplitter->setObjectName(QStringLiteral("TextSplitter"));
    TextSplitter->setChildrenCollapsible(false);
    RXWindowMain = new TEditZr(TextSplitter, QStringLiteral("RXWindowMain"));
    RXWindowMain->SetReadOnly(true);
    RXWindowMain->SetWordWrap(true);
    RXWindowMain->SetScrollBars(TZrScrollStyle::ssVertical);
    RXWindowMain->SetShowCaret(false);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(17);
    courier.setStyleHint(QFont::Monospace);
    RXWindowMain->SetFont(courier);
    RXWindowMain->SetColor(Qt::white);
    // Three objects are watched because their events arrive separately: keys at the pane, mouse
    // buttons at its viewport, and the mouse entering or leaving at the scroll bar.
    RXWindowMain->installEventFilter(this);
    RXWindowMain->viewport()->installEventFilter(this);
    RXWindowMain->verticalScrollBar()->installEventFilter(this);
    TxWindow = new TEditZr(TextSplitter, QStringLiteral("TxWindow"));
    TxWindow->SetWordWrap(true);
    TxWindow->SetScrollBars(TZrScrollStyle::ssVertical);
    TxWindow->SetFont(courier);
    TxWindow->installEventFilter(this);
    // Text from the clipboard takes the way through PasteToTxWindow, so that brackets in it are
    // not run as commands and nothing is inserted before the sending position.
    TxWindow->OnPasteFromClipboard = [this](const QString& s) { PasteToTxWindow(s); };
    TextSplitter->addWidget(RXWindowMain);
    TextSplitter->addWidget(TxWindow);
    TextSplitter->setSizes({280, 143});
    areaLayout->addWidget(RXLevelTrackBar);
    areaLayout->addWidget(TextSplitter, 1);
    areaLayout->addWidget(TXLevelTrackBar);
    lowerLayout->addWidget(area, 1);
    RXWindowMain->OnChangeLine = [this](int line) { RXWindowMainChangeLine(line); };
    RXWindowMain->OnFirstVisibleLineChange = [this] { RxFirstVisibleLineChange(); };
    // Remembers the last selection that was not empty. The selection may be cleared before the
    // copy-to menu is answered, and CopyTo then still has its text.
    RXWindowMain->OnChangeSelect = [this] {
        const QString sel = RXWindowMain->SelText();
        if (!sel.isEmpty())
            LastSelText = sel;
    };

    // A child of the receive pane outside any layout, so it floats over the text.
    // RxFirstVisibleLineChange places it and shows it when the pane is scrolled back.
    ScrollTelnetButton = new QPushButton(QStringLiteral("Continue scroll"), RXWindowMain);
    ScrollTelnetButton->setObjectName(QStringLiteral("ScrollTelnetButton"));
    ScrollTelnetButton->hide();
    connect(ScrollTelnetButton, &QPushButton::clicked, this, [this] { ContinueScroll(); });

    StatusBar = new TDigitalStatusBar(this);
    StatusBar->setFixedHeight(25);
    StatusBar->OnPanelClick = [this](int panel, Qt::MouseButton b) { StatusBarClick(panel, b); };
    top->addWidget(StatusBar);
    // Has to wait until both the "Active" button and the status bar exist, as it writes to the two
    // of them.
    ShowActiveState();
}

void TDigitalForm::BuildMenus()
{
    // The object name is more than a label: ViewProperties builds the stored setting names from
    // it, so a renamed item loses its saved check mark.
    auto item = [this](QMenu* menu, const char* name, const char* caption, bool checkable = false,
                       bool checked = false) {
        auto* a = menu->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    NotShowFreqMenu = item(PopupMenu, "NotShowFreqMenu", "No-show the Rig frequency of the sound spectrum", true);
    NotUseCarrierFreqMenu = item(PopupMenu, "NotUseCarrierFreqMenu", "Not use Carrier freq", true);
    // A change of either item runs the frequency update again, which rebuilds the caption and
    // hands the engine the current frequency without waiting for the radio to be tuned.
    for (QAction* a : {NotShowFreqMenu, NotUseCarrierFreqMenu})
        connect(a, &QAction::triggered, this, [this] { RxFreqChangeProc(); });
    PopupMenu->addSeparator();
    ColorSelectForCallMenu = item(PopupMenu, "ColorSelectForCallMenu", "Color select for calls", true, true);
    DefBkColorForCallMenu = item(PopupMenu, "DefBkColorForCallMenu", "Use default background color for calls", true);
    UnderlineSelectForCallMenu = item(PopupMenu, "UnderlineSelectForCallMenu", "Underline calls", true);
    SelectOwnCallMenu = item(PopupMenu, "SelectOwnCallMenu", "Select own Call", true, true);
    ClearSelDblClickMenu = item(PopupMenu, "ClearSelDblClickMenu", "Clear word selection after DblClick", true, true);
    PopupMenu->addSeparator();
    ClearRXWindowMenu = item(PopupMenu, "ClearRXWindowMenu", "Clear RX window");
    connect(ClearRXWindowMenu, &QAction::triggered, this, [this] { ClearRXWindow(); });
    PopupMenu->addSeparator();
    connect(item(PopupMenu, "FontRXWindowMenu", "Font RX window"), &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, RXWindowMain->Font(), this);
        if (ok)
            RXWindowMain->SetFont(f);
    });
    connect(item(PopupMenu, "ColorRXWindowMenu", "Color RX window"), &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(RXWindowMain->Color(), this);
        if (c.isValid())
            RXWindowMain->SetColor(c);
    });
    connect(item(PopupMenu, "FontTXWindowMenu", "Font TX window"), &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, TxWindow->Font(), this);
        if (ok)
            SetTxFont(f);
    });
    connect(item(PopupMenu, "ColorTXWindowMenu", "Color TX window"), &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(TxWindow->Color(), this);
        if (c.isValid())
            TxWindow->SetColor(c);
    });
    connect(item(PopupMenu, "ColorForSendTextMenu", "Color for send text"), &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(FSendTextColor, this);
        if (c.isValid())
            SetSendTextColor(c);
    });

    // The copy-to menu of a selection in the receive window.
    CopyToMenu = new QMenu(this);
    CopyToMenu->setObjectName(QStringLiteral("CopyToMenu"));
    // The first string does two jobs: with "_CopyToMenu" added it is the action's object name, and
    // alone it is the key passed to CopyTo. A new target therefore needs the same spelling there.
    const std::pair<const char*, const char*> targets[] = {
        {"Call", "Call"},       {"ReceiveNr", "Receive Nr"}, {"Name", "Name"},     {"QTH", "QTH"},
        {"RSTR", "RSTR"},       {"State", "State"},          {"County", "County"}, {"Via", "Via"},
        {"Locator", "Locator"}, {"IOTA", "IOTA"},            {"Info", "Info"},
        {"NextCall", "Next call (QSOEntry window)"},         {"CopyToClipboard", "Copy to Clipboard"},
        {"PasteFromClipboard", "Paste from Clipboard"}};
    for (const auto& [target, caption] : targets) {
        QAction* a = item(CopyToMenu, (QByteArray(target) + "_CopyToMenu").constData(), caption);
        const QString t = QLatin1String(target);
        connect(a, &QAction::triggered, this, [this, t] { CopyTo(t); });
    }
    ReceiveNr_CopyToMenu = CopyToMenu->findChild<QAction*>(QStringLiteral("ReceiveNr_CopyToMenu"));
    Name_CopyToMenu = CopyToMenu->findChild<QAction*>(QStringLiteral("Name_CopyToMenu"));
    QTH_CopyToMenu = CopyToMenu->findChild<QAction*>(QStringLiteral("QTH_CopyToMenu"));
    // Decided at each opening, because the contest window may have come or gone since the last
    // one. With a contest the received number is offered in place of name and QTH.
    connect(CopyToMenu, &QMenu::aboutToShow, this, [this] {
        const bool contest = TContestMainForm::Instance() != nullptr;
        ReceiveNr_CopyToMenu->setVisible(contest);
        Name_CopyToMenu->setVisible(!contest);
        QTH_CopyToMenu->setVisible(!contest);
    });

    // The TX window's own menu.
    TxPopupMenu = new QMenu(this);
    TxPopupMenu->setObjectName(QStringLiteral("TxPopupMenu"));
    connect(item(TxPopupMenu, "ClearTXWindowMenu", "Clear TX window"), &QAction::triggered, this,
            [this] { ClearTxWindow(); });
    connect(item(TxPopupMenu, "CopyTXMenu", "Copy"), &QAction::triggered, this, [this] { TxWindow->CopyToClipboard(); });
    connect(item(TxPopupMenu, "PasteTXMenu", "Paste"), &QAction::triggered, this,
            [this] { PasteToTxWindow(QApplication::clipboard()->text()); });
    connect(item(TxPopupMenu, "PasteSplitMenu", "Paste (Split into groups)"), &QAction::triggered, this,
            [this] { PasteSplitIntoGroups(); });
    connect(item(TxPopupMenu, "InsertRXMenu", "Insert [RX]"), &QAction::triggered, this, [this] {
        // Start and end are the same position, so the word is inserted without replacing anything.
        // Its bracket stays live, unlike in pasted text, and the command runs when sending gets
        // there.
        TxWindow->InsertStringPos(QStringLiteral("[RX]"), TxWindow->TextPosition(), TxWindow->TextPosition(), true, true);
    });
    connect(item(TxPopupMenu, "InsertRXClearMenu", "Insert [RXCLEAR]"), &QAction::triggered, this, [this] {
        TxWindow->InsertStringPos(QStringLiteral("[RXCLEAR]"), TxWindow->TextPosition(), TxWindow->TextPosition(), true,
                                  true);
    });

    // Status bar menus: volume (mixer dialog), mode and speed (engines fill them).
    VolumeMenu = new QMenu(this);
    VolumeMenu->setObjectName(QStringLiteral("VolumeMenu"));
    ReceiveLevelMenu = item(VolumeMenu, "ReceiveLevelMenu", "Receive Level");
    TransmitLevelMenu = item(VolumeMenu, "TransmitLevelMenu", "Transmit Level");
    // The sound server's levels, through the mixer dialog of that side.
    connect(ReceiveLevelMenu, &QAction::triggered, this, [this] { Levels->SetupMixers(true, false); });
    connect(TransmitLevelMenu, &QAction::triggered, this, [this] { Levels->SetupMixers(false, true); });
    // These two stay empty until an engine adds items; StatusBarClick does not open an empty one.
    ModeMenu = new QMenu(this);
    ModeMenu->setObjectName(QStringLiteral("ModeMenu"));
    SpeedMenu = new QMenu(this);
    SpeedMenu->setObjectName(QStringLiteral("SpeedMenu"));

    RXWindowMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RXWindowMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(RXWindowMain->mapToGlobal(p)); });
    TxWindow->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TxWindow, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { TxPopupMenu->popup(TxWindow->mapToGlobal(p)); });
}

// One list serves the restore in the constructor and the saves in SaveToView and the destructor,
// so what is written and what is read cannot drift apart. It reads actions of MacroButtons and may
// not be called before BuildHelpers.
QStringList TDigitalForm::ViewProperties() const
{
    QStringList props;
    for (QAction* a : {NotShowFreqMenu, NotUseCarrierFreqMenu, ColorSelectForCallMenu, DefBkColorForCallMenu,
                       UnderlineSelectForCallMenu, SelectOwnCallMenu, ClearSelDblClickMenu, MacroButtons->Buttons12_Menu,
                       MacroButtons->Buttons36_Menu, MacroButtons->Buttons120_3_Menu, MacroButtons->Buttons120_4_Menu,
                       MacroButtons->Buttons120_5_Menu, MacroButtons->ShowButtonHintMenu})
        props << a->objectName() + QStringLiteral(".Checked");
    // The receive window by its component name (RXWindowMain): the hook
    // matches names exactly, so "RxWindowMain" would never be kept.
    props << QStringLiteral("RXWindowMain.Font") << QStringLiteral("TxWindow.Font") << QStringLiteral("RXWindowMain.Color")
          << QStringLiteral("TxWindow.Color");
    return props;
}

// Null when there is no radio object. Callers test the result and go on with frequency 0 or an
// empty mode, so the window also works without a radio.
TTrxData* TDigitalForm::ActiveRadio() const { return Trx() ? &Trx()->Active() : nullptr; }

// --- Frame: engine switch ----------------------------------------------------------

void TDigitalForm::SendCustomCommand(const QString& key)
{
    // The command is sent just when there is a radio, a view, a text under the key and a CATType
    // above 0 in that view. Otherwise the call ends quietly, and switching the engine goes on
    // without it.
    TTrxData* trx = ActiveRadio();
    if (!trx || !FViewIni)
        return;
    const QString command = FViewIni->ReadString(kDigitalSetup, key, QString());
    if (command.isEmpty() || FViewIni->ReadInteger(CATSection, QStringLiteral("CATType"), 0) <= 0)
        return;
    const QString deliver = FViewIni->ReadString(kDigitalSetup, QStringLiteral("CommandDeliver"), QString());
    trx->SendCustomCommand(StringToAnsi(command), StringToAnsi(deliver));
}

void TDigitalForm::ShowActiveState()
{
    ActiveButton->setText(FActiveDigital ? QStringLiteral("Active") : QStringLiteral("not Active"));
    ActiveButton->setChecked(FActiveDigital);
    QFont f = ActiveButton->font();
    f.setBold(FActiveDigital);
    ActiveButton->setFont(f);
    QPalette pal = ActiveButton->palette();
    pal.setColor(QPalette::ButtonText, FActiveDigital ? Qt::red : Qt::black);
    ActiveButton->setPalette(pal);
    StatusBar->SetPanelText(10, FActiveDigital ? QStringLiteral("Active") : QStringLiteral("not Active"));
    StatusBar->SetPanelLook(10, FActiveDigital, FActiveDigital ? QColor(Qt::red) : QColor(0x80, 0x80, 0x80));
    // The transmit panel's colour is taken from the panel's own text. Whoever changes the state
    // must write "TX" or "RX" there first and call this afterwards, as SetTxOn and SetStatusText
    // do.
    const bool tx = StatusBar->PanelText(6) == QLatin1String("TX");
    StatusBar->SetPanelLook(6, true, tx ? QColor(Qt::red) : QColor());
}

// Switches the engine on or off together with the radio. On: the BeforeOpen command, the engine,
// then carrier, caption and mode. Off: the engine, carrier 0, the AfterClose command, then both
// radios' digital mode cleared. It calls itself with false after a failed start, so the off branch
// must also work without an engine.
void TDigitalForm::SetActiveDigital(bool on)
{
    TTrxData* trx = ActiveRadio();
    // Kept to undo a shift of the receive frequency that the change of mode or carrier may bring.
    // 0 stands for unknown and is not written back.
    const uint64_t rxFreq = trx ? trx->TrxFreqRx() : 0;
    FActiveDigital = on;
    if (on) {
        // Switched on again while running: the running engine stops first,
        // so that two never hold the modem.
        if (FEngine)
            StopEngine();
        // Messages of an earlier start go before the new one begins, since AddStartNote adds to
        // the same list while the engine starts.
        StatusBar->SetNotice(QString());
        FStartNotes.clear();
        ShowActiveState();
        // Goes out before the engine starts, as AfterClose goes out after it has stopped, so the
        // two commands enclose the engine's whole run.
        SendCustomCommand(QStringLiteral("BeforeOpen"));
        QString why;
        if (StartEngine(why)) {
            // Carrier and mode are asked from the running engine, so these steps belong after a
            // successful start.
            SetRadioCarrierFreq(FEngine->Carrier());
            RxFreqChangeProc();
            SetTrxDigitalMode();
        } else {
            // A failed start leaves the window inactive: the radio keeps no
            // dead engine's mode and carrier; the reason stays in the bar.
            SetActiveDigital(false);
            StatusBar->SetNotice(why);
            return;
        }
    } else {
        StopEngine();
        ShowActiveState();
        SetRadioCarrierFreq(0);
        SendCustomCommand(QStringLiteral("AfterClose"));
        // SetTrxDigitalMode marks both radios, so both are cleared. The data is read again after
        // the fields are set; done the other way round, the radio object would still work with the
        // old digital mode.
        if (Trx())
            for (int r = 1; r <= 2; ++r) {
                TTrxData& radio = Trx()->TrxData(r);
                radio.ModeNameDigitalWindow.clear();
                radio.SubModeNameDigitalWindow.clear();
                radio.ModeTrxDigitalWindow = pmNone;
                radio.ReGetDataFromCAT();
            }
    }
    // The frequency is set again just when it was known and has really changed, for example from
    // 14080000 to 14081500 Hz, which spares the radio a needless command.
    if (trx && rxFreq > 0 && trx->TrxFreqRx() != rxFreq)
        trx->SetTrxFreqRx(rxFreq);
    StatusBar->update();
}

// Builds the engine chosen in the view, fits the window to it and starts it. Returns false with a
// reason in `why` and no engine left; SetActiveDigital then runs StopEngine, which also ends what
// Levels->EngineStarted began.
bool TDigitalForm::StartEngine(QString& why)
{
    const int value = FViewIni ? FViewIni->ReadInteger(kDigitalSetup, QStringLiteral("DigitalEngine"), 0) : 0;
    // Values 0 to 3 name an engine. Others become etNill, so a stored 7 ends with "Digital engine
    // 7 is unknown!" instead of an enum value out of range.
    const TEngineType type = value >= etMMVari && value <= etSDC ? TEngineType(value) : etNill;
    EngineType = etNill;
    // The factory may be unset or may return null for an engine it does not have. Both give the
    // "not available" text with the engine's name.
    FEngine = type == etNill || !EngineFactory ? nullptr : EngineFactory(type, *this);
    if (!FEngine) {
        why = type == etNill ? QStringLiteral("Digital engine %1 is unknown!").arg(value)
                             : QStringLiteral("The %1 engine is not available in this version!").arg(engineName(type));
        return false;
    }
    const bool spectrum = FEngine->ShowsSpectrum();
    MMVariFFTPanel->setVisible(spectrum);
    // An engine's own strip takes the placeholders' place; "Active" stays.
    QWidget* engineStrip = spectrum ? FEngine->SpectrumStrip(MMVariFFTPanel) : nullptr;
    // The cast relies on BuildLayout having given this panel a QHBoxLayout; another kind of layout
    // there would break it.
    if (engineStrip)
        static_cast<QHBoxLayout*>(MMVariFFTPanel->layout())->addWidget(engineStrip, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{XMMVLvl, FFTPanelZr, TXButton, TXOFFButton, AFCButton, NETButton, ATCButton})
        w->setVisible(!engineStrip);
    // With a strip of the engine's own, "Active" is the one button left here, so the panel shrinks
    // to that button plus the 2 pixels of margin on either side. Without one it has the 309 pixels
    // set in BuildLayout.
    MMVariSetupPanel->setFixedWidth(engineStrip ? ActiveButton->sizeHint().width() + 4 : 309);
    RXLevelTrackBar->setVisible(FEngine->UsesMixers());
    TXLevelTrackBar->setVisible(FEngine->UsesMixers());
    Levels->EngineStarted(FEngine->UsesMixers());
    // Emptied so that an engine that fails without giving a reason can be told apart; it gets the
    // general text below.
    why.clear();
    if (!FEngine->Start(why)) {
        if (why.isEmpty())
            why = QStringLiteral("The %1 engine did not start!").arg(engineName(type));
        FEngine.reset();
        return false;
    }
    // Type and receive timer are set after a successful start, so RxTick does not reach an engine
    // that is not running.
    EngineType = type;
    RXTimer->start();
    return true;
}

void TDigitalForm::StopEngine()
{
    // Both timers stop first, so no receive tick and no delayed RX can reach an engine that is
    // shutting down. The engine is stopped before it is destroyed. With no engine, as after a
    // failed start, the rest still runs and resets the state.
    RXTimer->stop();
    MMVari_TXOffTimer->stop();
    if (FEngine)
        FEngine->Stop();
    FEngine.reset();
    EngineType = etNill;
    Levels->EngineStopped();
}

// --- Frame: dispatch -------------------------------------------------------------------

void TDigitalForm::TX()
{
    AutoCQHelper->TxStarted();  // the automatic-CQ countdown ends with any transmission
    if (FEngine)
        FEngine->TX();
}

void TDigitalForm::RX()
{
    if (FEngine)
        FEngine->RX();
}

void TDigitalForm::RX_Now()
{
    // Drops an RX that ReturnToReceive has put off; the transmission ends here, and a second stop
    // 50 ms later would hit whatever runs by then.
    MMVari_TXOffTimer->stop();
    if (FEngine)
        FEngine->RX_Now();
}

void TDigitalForm::TX_Tone(int timeMs)
{
    if (FEngine)
        FEngine->TX_Tone(timeMs);
}

void TDigitalForm::DoAfterRX()
{
    // The bits were gathered from the command words of the text just sent: 1 empties the transmit
    // pane, 2 presses QSO, 4 puts the focus on the entry form. A value of 3 empties the pane and
    // then stores the contact. They go back to 0 so that the next transmission starts without
    // them.
    const int bits = MacrosAfterRX;
    if (bits & 1)
        SetTxPosition(0);
    if (bits & 2)
        QSOButtonClick();
    if ((bits & 4) && ProgramServices().SetFocusToQSOEntryForm)
        ProgramServices().SetFocusToQSOEntryForm();
    MacrosAfterRX = 0;
    AutoCQHelper->AfterRX();
}

void TDigitalForm::SetTrxDigitalMode()
{
    // The mode names come from the engine, with plain RTTY when there is none. The radio's own
    // mode is worked out once, from the active radio's transmit frequency, and given to both
    // radios. The fields must be set before the data is read again.
    QString mode = QStringLiteral("RTTY"), subMode;
    if (FEngine)
        FEngine->ModeSubMode(mode, subMode);
    if (!Trx())
        return;
    const uint32_t modeTrx = GetDigitModeTrx(FViewIni, Trx()->Active().TrxFreqTx());
    for (int r = 1; r <= 2; ++r) {
        TTrxData& radio = Trx()->TrxData(r);
        radio.ModeNameDigitalWindow = mode;
        radio.SubModeNameDigitalWindow = subMode;
        radio.ModeTrxDigitalWindow = modeTrx;
        radio.ReGetDataFromCAT();
    }
}

void TDigitalForm::RxFreqChangeProc()
{
    // Without a radio, the caption and the engine get frequency 0. The caption also depends on
    // whether automatic CQ is on.
    TTrxData* trx = ActiveRadio();
    const QString caption = DigitalCaption(trx ? trx->TrxFreqRx() : 0, AutoCQ());
    SetCaption(caption);
    setWindowTitle(caption);
    if (FEngine)
        FEngine->RxFreqChanged(trx ? trx->TrxFreqRx() : 0);
}

void TDigitalForm::ModeChangeProc()
{
    if (FEngine)
        FEngine->SidebandChanged(RadioLSB());
}

// --- Frame: host services ---------------------------------------------------------------

void TDigitalForm::SetTxOn(bool on)
{
    if (TTrxData* trx = ActiveRadio())
        trx->SetTxOn(on);
    // The panel follows the request even when there is no radio. Its text is written before
    // ShowActiveState, which picks the colour from it.
    StatusBar->SetPanelText(6, on ? QStringLiteral("TX") : QStringLiteral("RX"));
    ShowActiveState();
}

bool TDigitalForm::RadioTransmits() const
{
    const TTrxData* trx = ActiveRadio();
    return trx && trx->TxOn();
}

void TDigitalForm::SetRadioCarrierFreq(int hz)
{
    // Negative values become 0 before the cast; -1 would otherwise turn into 4294967295 as an
    // unsigned number. With 0 the panel shows "dFreq" in place of a frequency.
    if (TTrxData* trx = ActiveRadio())
        trx->SetCarrierFreq(uint32_t(std::max(0, hz)));
    StatusBar->SetPanelText(5, hz > 0 ? QString::number(hz) + QStringLiteral("Hz") : QStringLiteral("dFreq"));
}

bool TDigitalForm::RadioLSB() const
{
    const TTrxData* trx = ActiveRadio();
    return trx && trx->LSB();
}

int TDigitalForm::TxDelayMs() const
{
    // The open CW window has the current delay. When it is closed, the value it stored in its file
    // is used, and 200 ms when there is no file or no entry. A negative value becomes 0, which
    // WaitTxDelay takes as no wait.
    int delay = 200;
    if (TCWForm* cw = CWForm())
        delay = cw->TXDelay;
    else if (CatMacroHooks().CWMacrosFile)
        if (TZrIniFile* file = CatMacroHooks().CWMacrosFile())
            delay = file->ReadInteger(QStringLiteral("CWForm"), QStringLiteral("TXDelay_Value"), 200);
    return std::max(delay, 0);
}

void TDigitalForm::WaitTxDelay()
{
    if (const int delay = TxDelayMs(); delay > 0)
        WaitMilliseconds(uint32_t(delay));
}

// The ports back from an engine whose program keyed the radio (MMTTY):
// nothing is left to reopen when the window goes.
void TDigitalForm::OpenCwPtt()
{
    UseMMVariPort = false;
    if (TTrxData* trx = ActiveRadio())
        trx->OpenCwPtt();
}

void TDigitalForm::SetStatusText(int panel, const QString& text)
{
    StatusBar->SetPanelText(panel, text);
    if (panel == 6)
        ShowActiveState();
}

void TDigitalForm::AddStartNote(const QString& text)
{
    // Notes of one start add up in FStartNotes until the next switch-on clears them. The status
    // bar shows them joined into one line, hence the line breaks turned into spaces, and the
    // tooltip shows them one a line.
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    FStartNotes << line;
    // Both sides without a mixer are one note.
    QStringList shown = FStartNotes;
    // Both texts must equal the notes of the failing side character for character, or the two are
    // no longer recognised and merged.
    const QString rx = QStringLiteral("Can not create RX Mixer! Mixer not found!");
    const QString tx = QStringLiteral("Can not create TX Mixer! Mixer not found!");
    if (shown.contains(rx) && shown.contains(tx)) {
        // The transmit note is taken out first and the receive note's index looked up afterwards,
        // as the removal can shift it. Just the shown copy is merged; the tooltip keeps both
        // notes.
        shown.removeAll(tx);
        shown.replace(shown.indexOf(rx), QStringLiteral("Mixer not found: the level bars are off."));
    }
    StatusBar->SetNotice(shown.join(QLatin1Char(' ')));
    StatusBar->setToolTip(FStartNotes.join(QLatin1Char('\n')));
    // The engine's own panels come back after a while.
    const QString notice = StatusBar->Notice();
    // The notice goes only if it is still the one this timer was started for. If a second note
    // follows after 5 seconds, the first timer finds a longer text and leaves it, and the second
    // clears it 20 seconds after the last note.
    QTimer::singleShot(20000, this, [this, notice] {
        if (StatusBar->Notice() == notice)
            StatusBar->SetNotice(QString());
    });
}

void TDigitalForm::RefreshEngineState()
{
    ShowActiveState();
    if (FEngine && FEngine->Type() == etMMVari) {
        // AFC, NET and ATC drawn from the engine's state: bold on their colours while on.
        const TColor looks[3] = {0xF0CAA6, 0x808000, 0xC0DCC0};
        for (int p = 7; p <= 9; ++p) {
            const bool on = FEngine->StatePanelOn(p);
            StatusBar->SetPanelLook(p, on, on ? ColorToQColor(looks[p - 7]) : QColor());
        }
    }
    StatusBar->update();
}

const QFont* TDigitalForm::RxWindowFont() const
{
    // The caller gets a pointer, so the font is copied into a member that outlives the call. The
    // next call overwrites it, and a caller who needs the old font must copy it.
    FRxFont = RXWindowMain->Font();
    return &FRxFont;
}

void TDigitalForm::CloseCwPtt()
{
    // The engine keys a port of its own: the radio's ports open again when the window goes.
    UseMMVariPort = true;
    if (TTrxData* trx = ActiveRadio())
        trx->CloseCwPtt();
}

QString TDigitalForm::CATFileName() const
{
    const TTrxData* trx = ActiveRadio();
    return trx && trx->CATSetupFile() ? trx->CATSetupFile()->FileName() : QString();
}

QMenu* TDigitalForm::AutoCQMenu()
{
    // Built at the first request and then reused, so an engine that asks again gets the same menu
    // and not a second set of items.
    if (!FSpectrumAutoCQMenu)
        FSpectrumAutoCQMenu = AutoCQHelper->AddAutoCQMenu(new QMenu(this), QStringLiteral("Spectrum"));
    return FSpectrumAutoCQMenu;
}

uint64_t TDigitalForm::RadioRxFreq() const
{
    const TTrxData* trx = ActiveRadio();
    return trx ? trx->TrxFreqRx() : 0;
}

void TDigitalForm::SetRadioRxFreq(uint64_t hz)
{
    if (TTrxData* trx = ActiveRadio())
        trx->SetTrxFreqRx(hz);
}

bool TDigitalForm::StripButtonClick(int panel)
{
    // A negative number is the strip's "TXOFF" and stops at once. Others run through
    // StatusBarClick, which offers the click to the engine's StatusPanelClick before it acts
    // itself. True tells the engine that the window has dealt with the button.
    if (panel < 0)
        RX_Now();
    else
        StatusBarClick(panel, Qt::LeftButton);
    return true;
}

QString TDigitalForm::ViewFileName() const { return FViewIni ? FViewIni->FileName() : QString(); }

// --- Frame: status bar, keys, hot keys, clock -------------------------------------------

void TDigitalForm::StatusBarClick(int panel, Qt::MouseButton button)
{
    // The right button has a meaning on the transmit panel alone: it cuts a running transmission,
    // or sends a 200 ms tone while receiving. It is handled before the engine is asked.
    if (button == Qt::RightButton) {
        if (panel == 6) {
            if (RadioTransmits())
                RX_Now();
            else
                TX_Tone(200);
        }
        RefreshEngineState();
        return;
    }
    // The engine comes first and may claim a panel, for example to show a mode menu of its own.
    // The switch below is for the clicks it returns false for.
    if (FEngine && FEngine->StatusPanelClick(panel, QCursor::pos())) {
        RefreshEngineState();
        return;
    }
    switch (panel) {
    case 0:
        if (DigitalFormHooks().OpenClockWindow)
            DigitalFormHooks().OpenClockWindow();
        break;
    case 1:
        if ((EngineType == etMMVari || EngineType == etSDC) && !ModeMenu->isEmpty())
            ModeMenu->popup(QCursor::pos());
        break;
    case 2:
        if (EngineType == etMMVari && !SpeedMenu->isEmpty())
            SpeedMenu->popup(QCursor::pos());
        break;
    case 4: VolumeMenu->popup(QCursor::pos()); break;
    case 6:
        // RX lets the text already handed over go out before receiving, while the right button
        // above stops at once with RX_Now.
        if (RadioTransmits())
            RX();
        else
            TX();
        break;
    case 10: SetActiveDigital(!FActiveDigital); break;
    default: break;  // 7 to 9: the MMVARI engine's AFC, NET and ATC
    }
    // Also reached after panel 10 has switched the engine off; RefreshEngineState tests for an
    // engine before it asks for the panel states.
    RefreshEngineState();
}

// True means that the key is used up and must not reach the focused widget. The event filter and
// keyPressEvent both ask here, so a shortcut works in the panes and boxes as well as on the window
// itself.
bool TDigitalForm::PreviewKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool fkey = key >= Qt::Key_F1 && key <= Qt::Key_F12;
    if (fkey) {
        // A contest window takes over the function keys. Without one they send macros, numbered
        // from 1: F3 gives 3.
        if (TContestMainForm* contest = TContestMainForm::Instance()) {
            contest->FormKeyDown(key, modifiers);
            return true;
        }
        FKeyMacro(key - Qt::Key_F1 + 1);
        return true;
    }
    // In one of the five boxes these keys are handed to the entry form. Elsewhere false is
    // returned, so that Return still makes a new line in the transmit pane.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_QuoteLeft) {
        QWidget* focus = QApplication::focusWidget();
        const bool inBox = focus == CallBox || focus == NameBox || focus == QTHBox || focus == RSTSBox || focus == RSTRBox;
        if (inBox && QSOEntryForm()) {
            QSOEntryForm()->FormKeyDown(key, modifiers);
            CallBox->setFocus();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Escape) {
        // The pending after-receive actions go first, so that breaking off a transmission does not
        // store a contact or empty the pane as if it had ended normally. Automatic CQ is switched
        // off so that it does not start sending again.
        MacrosAfterRX = 0;
        SetAutoCQ(false);
        ClearTxWindow();
        RX_Now();
        return true;
    }
    // Ctrl+W empties the transmit pane and Alt+W the receive pane. A plain W must come back as
    // false, or the letter could not be typed.
    if (key == Qt::Key_W) {
        if (modifiers & Qt::ControlModifier) {
            ClearTxWindow();
            return true;
        }
        if (modifiers & Qt::AltModifier) {
            ClearRXWindow();
            return true;
        }
        return false;
    }
    // Keys without a meaning here are offered to the program-wide handler. A key with no virtual
    // key code is not offered and stays with the widget.
    if (const auto& mainKeyDown = ProgramServices().MainKeyDown) {
        uint16_t vk = QtKeyToVirtualKey(key, modifiers);
        if (vk) {
            if (mainKeyDown(this, vk, QtModifiersToShiftState(modifiers)))
                vk = 0;
            return vk == 0;
        }
    }
    return false;
}

void TDigitalForm::FKeyMacro(int n) { MacroButtons->FunctionKey(n); }

bool TDigitalForm::HotKeys(int idKey)
{
    // Puts the last callsign found in the received text into the box, which runs the same steps as
    // typing it. The hot key counts as handled even when no call has been found yet.
    if (idKey == 200) {
        if (!LastDecodeCall.isEmpty())
            CallBox->setText(LastDecodeCall);
        return true;
    }
    return AutoCQHelper->HotKeys(idKey);  // 1000 and 1001
}

void TDigitalForm::SaveToView()
{
    // Saves the window's position and the listed properties into the view while the window stays
    // open. The pane heights and the macro panel's place are left to the destructor.
    if (!FViewIni)
        return;
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, ViewProperties());
}

void TDigitalForm::ClockTimerTimer()
{
    StatusBar->SetPanelText(0, TimeToStrByMask(QStringLiteral("hh:mm:ss"), NowUTCDateTime()));
}

bool TDigitalForm::AutoCQ() const { return AutoCQHelper->AutoCQ(); }

void TDigitalForm::SetAutoCQ(bool on) { AutoCQHelper->SetAutoCQ(on); }

void TDigitalForm::AutoCQTimerTimer() { AutoCQHelper->AutoCQTimerTimer(); }

uint64_t TDigitalForm::RxFreqHz() const
{
    const TTrxData* trx = ActiveRadio();
    return trx ? trx->TrxFreqRx() : 0;
}

void TDigitalForm::SetWindowCaption(const QString& caption)
{
    SetCaption(caption);
    setWindowTitle(caption);
}

void TDigitalForm::BuildHelpers()
{
    // AutoCQHelper is made first because the macro buttons take a reference to it. The level bars
    // report a missing mixer through OnFailure, so such failures end up among the start notes
    // instead of in a box.
    AutoCQHelper = new TDigitalAutoCQ(*this);
    AutoCQTimer = AutoCQHelper->AutoCQTimer;
    MacroButtons = new TDigitalMacroButtons(*this, MacrosPanel, *AutoCQHelper);
    Levels = new TDigitalLevels(this, RXLevelTrackBar, TXLevelTrackBar);
    Levels->OnFailure = [this](const QString& text) { AddStartNote(text); };
    // The main pop-up menu's items of the helpers.
    PopupMenu->addSeparator();
    AutoCQHelper->AddAutoCQMenu(PopupMenu);
    SetMacrosFileMenu = PopupMenu->addAction(QStringLiteral("Set Macros file"));
    SetMacrosFileMenu->setObjectName(QStringLiteral("SetMacrosFileMenu"));
    connect(SetMacrosFileMenu, &QAction::triggered, this, [this] { MacroButtons->SetMacrosFileMenuClick(); });
    UPDOWNMacrosPanelMenu = PopupMenu->addAction(QStringLiteral("UP/DOWN macros panel"));
    UPDOWNMacrosPanelMenu->setObjectName(QStringLiteral("UPDOWNMacrosPanelMenu"));
    UPDOWNMacrosPanelMenu->setProperty("Tag", 0);
    connect(UPDOWNMacrosPanelMenu, &QAction::triggered, this, [this] {
        UPDOWNMacrosPanelMenu->setProperty("Tag", UPDOWNMacrosPanelMenu->property("Tag").toInt() == 1 ? 0 : 1);
        PlaceMacrosPanel();
    });
    SetupVolumeMenu = PopupMenu->addAction(QStringLiteral("Setup RX/TX volume control"));
    SetupVolumeMenu->setObjectName(QStringLiteral("SetupVolumeMenu"));
    connect(SetupVolumeMenu, &QAction::triggered, this, [this] { Levels->SetupMixers(true, true); });
}

// Inserting a widget that is already in a QSplitter moves it, so this both places the panel at the
// start and moves it after a click on the menu item.
void TDigitalForm::PlaceMacrosPanel()
{
    // The splitter holds the macro panel and everything below it down to
    // the status bar, which stays last outside it.
    MacrosSplitter->insertWidget(UPDOWNMacrosPanelMenu->property("Tag").toInt() == 1 ? 1 : 0, MacrosPanel);
}

// --- Transmit window ------------------------------------------------------------------------

QString TDigitalForm::TxText() const { return TxWindow->Text(); }

// The pane's read-only position serves as the sending position: what lies before it has been
// handed over and can no longer be edited, what lies after it waits and can still be changed.
int TDigitalForm::TxPosition() const { return TxWindow->ReadOnlyPos(); }

void TDigitalForm::PaintSent(int from, int to)
{
    // `to` is the first position not painted: from 3 to 5 the characters 3 and 4 are marked. An
    // empty range has to return here, since its last character would lie before its first.
    if (to <= from)
        return;
    const TCaretCoord a = TxWindow->Strings().TextPosToXY(from);
    const TCaretCoord b = TxWindow->Strings().TextPosToXY(to - 1);
    const QColor c = FSendTextColor;
    TxWindow->SetFontXY(a.Char, a.Line, b.Char, b.Line, QColorToColor(c), TxWindow->BackgroundColor(),
                        TFontStyles(TFontStyle::fsUnderline));
}

// Moves the sending position and marks the text passed over as sent. A value of 0 or less empties
// the whole pane, unsent text included. Values beyond the end are cut to the text length: 12 with
// ten characters in the pane gives 10.
void TDigitalForm::SetTxPosition(int value)
{
    const int old = TxPosition();
    // The test for a value above 0 matters: at position 0 a call with 0 must still go on and clear
    // text that has not been sent yet.
    if (value > 0 && value == old)
        return;
    if (value <= 0) {
        TxWindow->ClearAll();
        return;
    }
    const int v = std::min(value, TxWindow->Strings().TextLength());
    TxWindow->BeginUpdate();
    if (v > old)
        PaintSent(old, v);
    TxWindow->SetReadOnlyPos(v);
    TxWindow->EndUpdate();
}

void TDigitalForm::SetTxFont(const QFont& font)
{
    QFont f = font;
    f.setUnderline(false);  // underline marks sent text
    TxWindow->SetFont(f);
}

void TDigitalForm::SetSendTextColor(const QColor& color)
{
    // Stored in the view at once. Text already marked as sent keeps its colour, as PaintSent
    // paints just the part newly passed over.
    FSendTextColor = color;
    if (FViewIni)
        FViewIni->WriteInteger(kDigitalForm, QStringLiteral("SendTextColor"), QColorToColor(color));
}

void TDigitalForm::PasteToTxWindow(const QString& text)
{
    if (text.isEmpty())
        return;
    // Keeps the paste behind the sending position. With position 5, a selection from 2 to 8 is
    // replaced from 5 on, and a selection from 1 to 3 is left alone and the text goes in at 5. The
    // brackets are made inert so that a pasted "[RX]" is sent as text and does not end the
    // transmission.
    const int start = std::max(TxWindow->SelStart(), TxPosition());
    const int end = std::max(TxWindow->SelEnd(), start);
    TxWindow->InsertStringPos(MakeBracketsInert(text), start, end, true, true);
}

void TDigitalForm::PasteSplitIntoGroups()
{
    // Spaces and line ends are taken out first, so the groups are cut from one unbroken run and do
    // not depend on how the copied text was laid out.
    QString clip = QApplication::clipboard()->text();
    clip.remove(u' ');
    clip.remove(u'\r');
    clip.remove(u'\n');
    if (!clip.isEmpty())
        PasteToTxWindow(FormatInGroups(clip, 5, 10));
}

QString TDigitalForm::MacroFieldValue(const QString& word) const
{
    QString text = word;
    ExpandMacroFields(text);
    return text;
}

// Takes a macro or typed text to the transmit pane: files are inserted, words replaced by their
// values, leading commands run at once, and the rest is appended. A command that follows ordinary
// text stays in the pane and runs when sending reaches it. With `clear`, unsent text already in
// the pane is dropped.
void TDigitalForm::AddTextToTxWindow(const QString& source, bool clear)
{
    QString text = source;
    QString error;
    const QString dataFolder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    // A file that cannot be inserted ends the whole call: nothing is added and no transmission
    // starts, so half a macro is not sent.
    if (!InsertMacroFiles(text, dataFolder, error)) {
        MSG(error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR, false);
        return;
    }
    TTrxData* trx = ActiveRadio();
    TDigitalMacroValues v;
    v.Call = CallBox->text();
    v.Name = NameBox->text();
    v.QTH = QTHBox->text();
    v.RSTS = RSTSBox->text();
    v.RSTR = RSTRBox->text();
    if (trx) {
        v.RxFreqHz = trx->TrxFreqRx();
        v.Mode = trx->TrxModeName();
        v.Band = trx->TrxBandTx();
    }
    // Date and time come from one reading of the clock, so they fit together even when a macro is
    // expanded at midnight.
    const double now = NowUTCDateTime();
    v.Date = utcDateText(now);
    v.Time = utcTimeText(now);
    // Greeting and last contact are handed over as functions, so the lookup is left to the moment
    // when the expansion asks for it.
    v.Greeting = [this] {
        QString greeting;
        GetGreetingForCall(CallBox->text(), greeting);
        return greeting;
    };
    v.LastQSO = [this]() -> QString {
        TLogDataModule* log = LogModule();
        if (!log || CallBox->text().isEmpty())
            return QString();
        // A failing log query is shown in a box and gives an empty text. The exception does not
        // leave the expansion, and the rest of the macro is still used.
        try {
            return LastQSOText(log->LogConnection(), log->LogName(), CallBox->text());
        } catch (const std::exception& e) {
            MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, false);
            return QString();
        }
    };
    v.AutoCQText = AutoCQHelper->AutoCQText();
    v.FieldValue = [this](const QString& word) { return MacroFieldValue(word); };
    bool autoCQ = false;
    text = ExpandDigitalMacroWords(text, v, autoCQ);
    if (autoCQ)
        SetAutoCQ(true);

    // Leading command words act now and leave the text.
    bool transmit = false;
    // For "[TX]CQ TEST [RX]" the first pass runs and removes the four characters of "[TX]"; the
    // next finds a C and ends the loop, so "[RX]" stays in the text for later. Each pass shortens
    // the text by the word it has run, which brings the loop to an end.
    for (;;) {
        int length = 0;
        QString name, args;
        if (!ParseBracketWord(text, 0, length, name, args) || CatMacroCommandIndex(name) <= 0)
            break;
        int pos = 0;
        ExecuteCatMacroCommand(text, pos, name, args);
        text.remove(0, length);
        if (name == QLatin1String("TX"))
            transmit = true;
        else if (name == QLatin1String("TXCLEAR") || name == QLatin1String("TXANDCLEAR")) {
            ClearRXWindow();
            transmit = true;
        }
    }
    // A lone "[TX]" leaves an empty text but still comes in here, so that `clear` has its effect
    // before the transmission starts.
    if (!text.isEmpty() || transmit) {
        TxWindow->BeginUpdate();
        if (clear)
            SetTxPosition(0);
        // Read after the clearing, which changes the length. The text is appended at the end of
        // the pane and not at the cursor, so macros queue up behind what still waits to be sent.
        const int end = TxWindow->Strings().TextLength();
        if (end < TxPosition())
            SetTxPosition(end);
        TxWindow->InsertStringPos(text, end, end, false, true);
        TxWindow->EndUpdate();
    }
    // Comes after the text is in the pane, so an engine that asks for characters straight away
    // finds them.
    if (transmit)
        TX();
}

QChar TDigitalForm::GetNextTxChar()
{
    // Commands at the sending position run before a character is taken, so a character engine does
    // not transmit the command words themselves.
    ProcessTxCommands();
    for (;;) {
        // Text and position are read after the commands, which may have emptied the pane or
        // replaced a word. The position moves on before the character is returned, so it shows as
        // sent. Inert marks are passed over and not handed to the engine.
        const QString text = TxText();
        const int pos = TxPosition();
        if (pos >= text.size())
            return QChar(0);
        SetTxPosition(pos + 1);
        if (text.at(pos) != QChar(kInertMark))
            return text.at(pos);
    }
}

QString TDigitalForm::GetNextTxText()
{
    // Runs no commands, unlike GetNextTxChar; the engine calls ProcessTxCommands after the run.
    // For "CQ [RX]" the first call returns "CQ " and leaves the position at 3, and the next
    // returns an empty text because a command word starts there.
    const QString text = TxText();
    const int pos = TxPosition();
    if (pos >= text.size() || OpensStreamWord(text, pos))
        return QString();
    // A "[" that opens no word goes as text (else a run engine would hand
    // over empty runs and never leave TX); the run ends before the next word.
    int end = pos + 1;
    while (end < text.size() && !(text.at(end) == u'[' && OpensStreamWord(text, end)))
        ++end;
    // The position counts the inert marks while the returned text leaves them out, so it can move
    // further than the length of the result.
    SetTxPosition(end);
    return WithoutInertMarks(text.mid(pos, end - pos));
}

void TDigitalForm::ProcessTxCommands()
{
    // Stops at ordinary text, at the end, or at a "[" for which ExecuteTxCommand ran nothing.
    // Without that last stop, a bracket that is no command would keep the loop going for ever.
    while (TxPosition() < TxText().size() && TxText().at(TxPosition()) == u'[') {
        if (!ExecuteTxCommand())
            break;
    }
}

void TDigitalForm::ReturnToReceive()
{
    // The MMVARI engine gets its RX from the timer's handler, after the request for the next
    // character in which the command ran has returned. Other engines are told directly.
    if (EngineType == etMMVari)
        MMVari_TXOffTimer->start();
    else
        RX();
}

// Runs the command words that stand one behind the other at the sending position and returns true
// when at least one ran. Text and position are read again in each pass, because a command may have
// changed both.
bool TDigitalForm::ExecuteTxCommand()
{
    bool result = false;
    for (;;) {
        const QString text = TxText();
        const int pos = TxPosition();
        if (pos >= text.size() || text.at(pos) != u'[')
            break;
        int length = 0;
        QString name, args;
        if (!ParseBracketWord(text, pos, length, name, args))
            break;
        if (CatMacroCommandIndex(name) > 0) {
            int end = 0;
            ExecuteCatMacroCommand(text.mid(pos, length), end, name, args);
            result = true;
            // The position moves past the word before its effect is carried out, so it cannot run
            // twice: "[RX]" at position 10 leaves the position at 14.
            SetTxPosition(pos + length);
            if (name == QLatin1String("RX")) {
                // Bits are added and not assigned, so the wishes of several words in one text add
                // up until DoAfterRX uses them. A plain "[RX]" adds none.
                if (!args.isEmpty())
                    MacrosAfterRX |= RxWordBits(args);
                ReturnToReceive();
            } else if (name == QLatin1String("RXCLEAR") || name == QLatin1String("RXANDCLEAR")) {
                MacrosAfterRX |= 1;
                ReturnToReceive();
            } else if (name == QLatin1String("RXSAVE")) {
                MacrosAfterRX |= 2;
                ReturnToReceive();
            } else if (name == QLatin1String("CLEARRX")) {
                ClearRXWindow();
            } else if (name == QLatin1String("CLEARTX")) {
                ClearTxWindow();
                // The pane has just been emptied, so there is no following word to look for.
                break;
            }
            // "SAVE" was stored by the command itself: the QSO button is not pressed again.
            continue;
        }
        // The word is replaced by its value in place and the position stays before it, so the
        // value goes out as ordinary characters. The time is taken at the moment of sending, not
        // when the macro was put into the pane. Such a word does not count as a command for the
        // return value.
        if (name == QLatin1String("DATE") || name == QLatin1String("TIME")) {
            const bool date = name == QLatin1String("DATE");
            const double now = NowUTCDateTime();
            const QString value = StreamDateTimeText(date, args, now, date ? utcDateText(now) : utcTimeText(now));
            TxWindow->BeginUpdate();
            TxWindow->InsertStringPos(value, pos, pos + length, false, false);
            TxWindow->EndUpdate();
        }
        break;
    }
    return result;
}

// --- Receive window ------------------------------------------------------------------------------

void TDigitalForm::AddCharToRXWindow(QChar c, int channel)
{
    // The main channel's characters just go into the buffer and are shown at the next receive
    // tick. The extra channels below write straight into a pane, so those calls belong on the main
    // thread.
    if (channel <= 0) {
        FReceivedStr.Add(QString(c));
        return;
    }
    // An extra channel's pane follows its text unless something is selected in it.
    if (TEditZr* pane = FEngine ? FEngine->ChannelRxWindow(channel) : nullptr) {
        pane->BeginUpdate();
        const bool follow = !pane->HasSelection();
        pane->AddString(QString(c), follow);
        // Lines are removed from the top just while the pane follows, as removing them would shift
        // the text under the user's selection.
        if (follow) {
            while (pane->LineCount() > kRxMaxLines)
                pane->DeleteLine(0);
            pane->ScrollToBottom();
        }
        pane->EndUpdate();
    }
    // Called for the extra channels whether or not their window is open.
    if (OnChannelChar)
        OnChannelChar(c, channel);
}

void TDigitalForm::RXTimerTimer()
{
    // The engine's tick comes first, so that characters it adds to the buffer are shown in this
    // same round and not 100 ms later.
    if (FEngine)
        FEngine->RxTick();
    AddTextToRXWindow(FReceivedStr.GetStrAndClear(), false, KeyMouseDown);
}

// Adds received text and, while the pane follows, cuts old lines and scrolls down. An empty text
// with `refresh` does just the cutting and scrolling, which the pane needs after it was held. If
// 130 lines have piled up meanwhile, the 30 oldest go.
void TDigitalForm::AddTextToRXWindow(const QString& text, bool refresh, bool keyMouseDown)
{
    if (text.isEmpty() && !refresh)
        return;
    // Tells RxFirstVisibleLineChange that the scrolling comes from here and not from the user, who
    // would otherwise seem to have scrolled away.
    FInsideRXAdd = true;
    TEditZr& w = *RXWindowMain;
    w.BeginUpdate();
    // Three things hold the view still: the user has scrolled back, something is selected, or the
    // mouse is held in the pane or rests on the scroll bar. The text is added in each case.
    const bool follow = FRxTag == 0 && !w.HasSelection() && !keyMouseDown;
    if (!text.isEmpty())
        w.AddString(text, follow);
    if (follow) {
        while (w.LineCount() > kRxMaxLines)
            w.DeleteLine(0);
        w.ScrollToBottom();
    }
    w.EndUpdate();
    FInsideRXAdd = false;
}

void TDigitalForm::RxFirstVisibleLineChange()
{
    if (FInsideRXAdd)
        return;
    TEditZr& w = *RXWindowMain;
    // With 100 lines and 20 visible, a first line of 40 gives 60, so the end is hidden, following
    // stops and the button appears. At a first line of 80 the end is in view and following starts
    // again.
    const bool lastHidden = w.FirstVisibleLine() + w.VisibleLineCount() < w.LineCount();
    if (w.LineCount() > w.VisibleLineCount() && lastHidden) {
        FRxTag = -1;
        ScrollTelnetButton->move(std::max(0, w.width() - ScrollTelnetButton->sizeHint().width() - 20), 2);
        ScrollTelnetButton->show();
    } else {
        FRxTag = 0;
        // FRxTag is 0 by now, so this call can cut the lines that gathered while the view was
        // held.
        AddTextToRXWindow(QString(), true, false);
        ScrollTelnetButton->hide();
    }
}

void TDigitalForm::ContinueScroll()
{
    // The tag and the selection are reset before the refresh, since AddTextToRXWindow checks both
    // and would not scroll otherwise.
    FRxTag = 0;
    RXWindowMain->ClearSelection();
    AddTextToRXWindow(QString(), true, false);
    RXWindowMain->ScrollToBottom();
    RXWindowMain->ScrollToLeft();
    ScrollTelnetButton->hide();
}

void TDigitalForm::ClearRXWindow() { RXWindowMain->ClearAll(); }

void TDigitalForm::RXWindowMainChangeLine(int line)
{
    RxWindowChangeLine(RXWindowMain, line);
}

void TDigitalForm::RxWindowChangeLine(TEditZr* pane, int line)
{
    // Painting a line changes it again: the handler does not follow itself.
    if (FHighlighting || !pane)
        return;
    TEditZr& w = *pane;
    const QString text = w.GetStrings(line);
    if (text.isEmpty())
        return;
    // The guard puts the flag back on leaving the scope, also when an exception is thrown; a flag
    // left set would end the highlighting for good.
    const QScopedValueRollback<bool> guard(FHighlighting, true);
    w.BeginUpdate();
    // The whole line gets its plain look before the calls are painted. Text arrives in pieces, and
    // a word that was a valid call a moment ago may have grown into something else and must lose
    // its colours.
    w.SetFontForLine(line, w.NewFontColor(), w.BackgroundColor(), w.NewFontStyles());
    for (const TWordSpan& word : CallWordsOfLine(text))
        HighlightCall(w, line, word.First, word.Last, word.Text);
    w.EndUpdate();
}

void TDigitalForm::HighlightCall(TEditZr& w, int line, int first, int last, const QString& word)
{
    if (!IsValidCallSign(word))
        return;
    // Kept for hot key 200, whichever of the menu's colour options are on. Own calls are stored
    // too.
    LastDecodeCall = word;
    const TColor background = w.BackgroundColor();
    if (SelectOwnCallMenu->isChecked() && word == MyData().GetCallsign()) {
        w.SetFontXY(first, line, last, line, TColor(0x0000FF), background,
                    TFontStyles(TFontStyle::fsBold) | TFontStyle::fsUnderline);
    } else {
        // Stays false when neither colouring nor underlining is chosen; the word then keeps the
        // plain look given to the line.
        bool paint = false;
        TColor fontColor = w.NewFontColor(), bk = background;
        TFontStyles styles = w.NewFontStyles();
        if (ColorSelectForCallMenu->isChecked()) {
            TTrxData* trx = ActiveRadio();
            // The status is asked for the active radio's band and mode, since the same call may be
            // new on one band and worked on another. Without a radio both are empty.
            const uint32_t status =
                GetCallCountryStatus(word, trx ? trx->TrxBandTx() : QString(), trx ? trx->TrxModeName() : QString());
            TFont defaultFont, font;
            defaultFont.AssignQFont(w.Font());
            defaultFont.SetColor(w.NewFontColor());
            bool transparent = true;
            TColor color = background;
            GetStatusHighlight(status, font, defaultFont, background, color, transparent);
            fontColor = font.Color();
            styles = font.Style();
            // The status colour is used as background just when the status has one and the menu
            // does not ask for the default background.
            bk = (transparent || DefBkColorForCallMenu->isChecked()) ? background : color;
            paint = true;
        }
        if (UnderlineSelectForCallMenu->isChecked()) {
            // Added to the styles of the status, so a bold call stays bold when it is underlined.
            styles |= TFontStyle::fsUnderline;
            paint = true;
        }
        if (paint)
            w.SetFontXY(first, line, last, line, fontColor, bk, styles);
    }
    // Automatic CQ hears of each valid call, painted or not. A line is scanned again whenever it
    // changes, so the same call can be reported several times while the line grows.
    AutoCQHelper->CallDecoded(word);
}

void TDigitalForm::RxDoubleClick(const QString& rawSelection, bool ctrl, bool alt)
{
    const QString sel = rawSelection.trimmed();
    if (sel.isEmpty())
        return;
    TQSOEntryForm* entry = QSOEntryForm();
    TContestMainForm* contest = TContestMainForm::Instance();
    const bool nextCallVisible = entry && entry->NextCallEdit && entry->NextCallEdit->isVisible();
    // The choice is made from the word, the Ctrl and Alt keys and the open windows. The cases use
    // `entry` and `contest` without a test, so the chooser must pick NextCall just with that box
    // visible, and the contest cases just with a contest open.
    switch (RxDoubleClickAction(IsValidCallSign(sel), ctrl, alt, nextCallVisible, contest != nullptr)) {
    case TRxDoubleClick::NextCall: entry->NextCallEdit->SetText(sel); break;
    case TRxDoubleClick::Call:
    case TRxDoubleClick::CallAnyway:
        CallBox->setText(sel);
        CallBox->end(false);
        break;
    case TRxDoubleClick::ContestCall: {
        // The received numbers are saved and put back around the new call, so that whatever
        // setting the call does to these fields has no effect on what was already entered.
        const QString n1 = contest->RcvN1ContestEdit->text(), n2 = contest->RcvN2ContestEdit->text();
        contest->CallContestEdit->setText(sel);
        contest->RcvN1ContestEdit->setText(n1);
        contest->RcvN2ContestEdit->setText(n2);
        break;
    }
    case TRxDoubleClick::QTH: QTHBox->setText(sel); break;
    case TRxDoubleClick::ReceivedNr: contest->SetReceivedNr(ReceivedNrOfSelection(sel)); break;
    case TRxDoubleClick::CopyMenu:
        // The untrimmed selection is stored because CopyTo trims by target. popup() returns at
        // once, so the selection may be cleared below before the user has chosen an item.
        LastSelText = rawSelection;
        CopyToMenu->popup(QCursor::pos());
        break;
    }
    if (ClearSelDblClickMenu->isChecked())
        RXWindowMain->ClearSelection();
    FWasDblClick = true;
}

void TDigitalForm::CopyTo(const QString& target)
{
    // Works from the remembered text, not from the selection, which may be gone by now. Targets in
    // the entry form or the contest window do nothing when that window does not exist.
    const QString sel = LastSelText;
    TQSOEntryForm* entry = QSOEntryForm();
    auto entryField = [&](int field, const QString& text) {
        if (entry)
            entry->SetTextForEditForLogField(field, text, false, false);
    };
    if (target == QLatin1String("Call")) {
        CallBox->setText(sel.trimmed().toUpper());
        CallBox->end(false);
    } else if (target == QLatin1String("ReceiveNr")) {
        if (TContestMainForm* contest = TContestMainForm::Instance())
            contest->SetReceivedNr(sel.trimmed().toUpper());
    } else if (target == QLatin1String("Name")) {
        NameBox->setText(CapitalizedWord(sel));
    } else if (target == QLatin1String("QTH")) {
        QTHBox->setText(CapitalizedWord(sel));
    } else if (target == QLatin1String("RSTR")) {
        RSTRBox->setText(sel.trimmed());
    } else if (target == QLatin1String("State")) {
        entryField(lfState, sel.trimmed());
    } else if (target == QLatin1String("County")) {
        entryField(lfCounty, sel.trimmed());
    } else if (target == QLatin1String("Via")) {
        entryField(lfVia, sel.trimmed());
    } else if (target == QLatin1String("Locator")) {
        entryField(lfWWLoc, sel.trimmed());
    } else if (target == QLatin1String("IOTA")) {
        entryField(lfIOTA, sel.trimmed());
    } else if (target == QLatin1String("Info")) {
        // Appends the selection as it is to what the field already holds, while the other entry
        // fields are overwritten with trimmed text. Several pieces can thus be collected.
        if (entry)
            entry->SetTextForEditForLogField(13, entry->GetTextFromEditForLogField(13) + sel, false, false);
    } else if (target == QLatin1String("NextCall")) {
        if (entry && entry->NextCallEdit && entry->NextCallEdit->isVisible())
            entry->NextCallEdit->SetText(sel.trimmed());
    } else if (target == QLatin1String("CopyToClipboard")) {
        RXWindowMain->CopyToClipboard();
    }
    // Besides removing the mark, this lets the receive pane follow new text again, as a selection
    // holds it.
    RXWindowMain->ClearSelection();
}

// --- QSO boxes -----------------------------------------------------------------------------------

void TDigitalForm::Panel2Control2Change()
{
    // Runs at each change of the callsign: automatic CQ ends, the active call learns the new call,
    // the focus moves on and empty reports are filled.
    SetAutoCQ(false);
    const QString call = CallBox->text();
    if (call.isEmpty())
        CallBox->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    TTrxData* trx = ActiveRadio();
    // The comparison stops a call that came from the active call from being sent back to it, which
    // could go round in circles.
    if (TActiveCall* active = ActiveCall(); active && active->GetQSOEntryCall() != call)
        active->SetQSOEntryCallData(call, trx ? trx->TrxFreqRx() : 0, false, false);
    if (TContestMainForm* contest = TContestMainForm::Instance(); contest && contest->isVisible()) {
        contest->CallContestEdit->setFocus();
    } else if (ProgramServices().SetFocusToQSOEntryForm) {
        ProgramServices().SetFocusToQSOEntryForm();
    }
    const QString report = GetDefaultReport(trx ? trx->TrxModeName() : QString());
    // Signals are held back so that the default reports do not run OtherBoxChange and write the
    // boxes into the entry form. A report already entered is kept.
    const QSignalBlocker quietS(RSTSBox), quietR(RSTRBox);
    if (RSTSBox->text().isEmpty())
        RSTSBox->setText(report);
    if (RSTRBox->text().isEmpty())
        RSTRBox->setText(report);
}

void TDigitalForm::OtherBoxChange(QLineEdit* box)
{
    // Writes the four fields again whichever box has changed; `box` just tells where to put the
    // cursor at the end.
    if (TQSOEntryForm* entry = QSOEntryForm()) {
        entry->SetTextForEditForLogField(lfName, NameBox->text(), false, false);
        entry->SetTextForEditForLogField(lfQTH, QTHBox->text(), false, false);
        entry->SetTextForEditForLogField(lfRSTS, RSTSBox->text(), false, false);
        entry->SetTextForEditForLogField(lfRSTR, RSTRBox->text(), false, false);
    }
    if (box)
        box->end(false);
}

void TDigitalForm::SetCallBoxText(const QString& call, const QString& defaultReport)
{
    // An unchanged call returns here, so the name, QTH and reports already entered for it stay.
    if (CallBox->text() == call)
        return;
    {
        // The signal is blocked and the handler called by hand below, so it runs exactly once. The
        // name and QTH boxes are cleared without signals as well, so the clearing does not empty
        // these fields in the entry form.
        const QSignalBlocker quiet(CallBox);
        CallBox->setText(call);
    }
    Panel2Control2Change();
    const QSignalBlocker quietS(RSTSBox), quietR(RSTRBox), quietN(NameBox), quietQ(QTHBox);
    if (!defaultReport.isEmpty()) {
        RSTSBox->setText(defaultReport);
        RSTRBox->setText(defaultReport);
    }
    NameBox->clear();
    QTHBox->clear();
}

void TDigitalForm::QSOButtonClick()
{
    // In a contest the button acts as Shift+Return in the contest window and then clears the
    // boxes. Otherwise the contact is saved through the hook, if both the entry form and the hook
    // exist, and the boxes are left as they are.
    if (TContestMainForm* contest = TContestMainForm::Instance()) {
        contest->FormKeyDown(Qt::Key_Return, Qt::ShiftModifier);
        ClearButtonClick();
        return;
    }
    if (QSOEntryForm() && QSOEntryHooks().SaveQSO)
        QSOEntryHooks().SaveQSO();
}

void TDigitalForm::ClearButtonClick()
{
    for (QLineEdit* box : {CallBox, NameBox, QTHBox, RSTSBox, RSTRBox})
        box->clear();
    // Comes last, because clearing the callsign runs Panel2Control2Change, which moves the focus
    // to another window.
    CallBox->setFocus();
}

// --- Events ----------------------------------------------------------------------------------------

bool TDigitalForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach the window's shortcuts before the pane or box sees them. A key that PreviewKey
    // does not use goes on to the widget.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (PreviewKey(key->key(), key->modifiers()))
            return true;
    }
    if (watched == RXWindowMain->verticalScrollBar()) {
        // Over the scroll bar the view does not follow new text.
        if (event->type() == QEvent::Enter)
            KeyMouseDown = true;
        else if (event->type() == QEvent::Leave)
            KeyMouseDown = false;
        return false;
    }
    if (watched == RXWindowMain->viewport() || watched == RXWindowMain) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                KeyMouseDown = true;
            break;
        case QEvent::MouseButtonDblClick: {
            // The control selects the word under the mouse first; its text is taken then.
            const Qt::KeyboardModifiers mods = static_cast<QMouseEvent*>(event)->modifiers();
            // The release that ends the double click must not open the copy-to menu as the end of
            // a drag does; this flag tells it so.
            FWasDblClick = true;
            // Runs after the pane has handled the double click itself. The modifier keys are
            // copied now, since they may be released by then.
            QTimer::singleShot(0, this, [this, mods] {
                RxDoubleClick(RXWindowMain->SelText(), mods & Qt::ControlModifier, mods & Qt::AltModifier);
            });
            break;
        }
        case QEvent::MouseButtonRelease: {
            KeyMouseDown = false;
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton)
                break;
            if (FWasDblClick) {
                FWasDblClick = false;
            } else if (RXWindowMain->HasSelection()) {
                // Opened from the event loop and not inside the filter, as exec() blocks until the
                // menu closes. The tip that follows takes the remembered text, because the chosen
                // item has cleared the selection.
                QTimer::singleShot(0, this, [this] {
                    CopyToMenu->exec(QCursor::pos());
                    QToolTip::showText(QCursor::pos(), LastSelText.trimmed(), RXWindowMain, QRect(), 1000);
                });
            }
            break;
        }
        default: break;
        }
        // False lets the pane handle the mouse itself too; without that, selecting would stop
        // working.
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            box->clear();  // a double click empties a box
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        // Ctrl with a click replaces the box's content with the clipboard text. True keeps the
        // click from the box, which would otherwise move the cursor.
        if (auto* box = qobject_cast<QLineEdit*>(watched); box && (m->modifiers() & Qt::ControlModifier)) {
            box->setText(QApplication::clipboard()->text());
            box->end(false);
            return true;
        }
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}

void TDigitalForm::keyPressEvent(QKeyEvent* event)
{
    // Serves keys pressed with the focus on the window itself, or passed up by a child that did
    // not take them.
    if (PreviewKey(event->key(), event->modifiers()))
        return;
    TCaptionPanelForm::keyPressEvent(event);
}

void TDigitalForm::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    // What follows is done at the first show alone, when the window is about to be laid out; a
    // later show returns here.
    if (FShown)
        return;
    FShown = true;
    if (FViewIni)
        RestoreFormStateAndStyle(this, FViewIni);
    // The splitters' sizes count once the window is laid out.
    QTimer::singleShot(0, this, [this] { RestorePaneHeights(); });
    {
        // The signal is blocked because an empty box here is no change by the operator: the active
        // call must not be emptied and the focus must not move.
        const QSignalBlocker quiet(CallBox);
        CallBox->clear();
    }
    TTrxData* trx = ActiveRadio();
    const QString report = GetDefaultReport(trx ? trx->TrxModeName() : QString());
    {
        // Name and QTH come from the entry form, so with the signals blocked they are not written
        // straight back to it.
        const QSignalBlocker quietS(RSTSBox), quietR(RSTRBox), quietN(NameBox), quietQ(QTHBox);
        RSTSBox->setText(report);
        RSTRBox->setText(report);
        if (TQSOEntryForm* entry = QSOEntryForm()) {
            NameBox->setText(entry->GetTextFromEditForLogField(lfName));
            QTHBox->setText(entry->GetTextFromEditForLogField(lfQTH));
        }
    }
    ClockTimer->start();
    ClockTimerTimer();
    // Comes after the boxes and the clock are set up. A failed start returns here with the window
    // inactive and the reason in the status bar, and the window stays usable.
    SetActiveDigital(true);
    if (Trx())
        for (int r = 1; r <= 2; ++r)
            Trx()->TrxData(r).ReGetDataFromCAT();
}

void TDigitalForm::closeEvent(QCloseEvent* event)
{
    // The engine is switched off at closing and not left to the destructor, which may run later.
    // The destructor then finds FActiveDigital false and does not repeat it.
    ClockTimer->stop();
    if (FActiveDigital)
        SetActiveDigital(false);
    TCaptionPanelForm::closeEvent(event);
}

void TDigitalForm::resizeEvent(QResizeEvent* event)
{
    TCaptionPanelForm::resizeEvent(event);
    StatusBar->update();
}
