/*
 * Runs the window that sends CW for the active radio, from macro buttons, typed text and a
 * repeating CQ. A macro goes through SendText, which carries out its bracketed commands, appends
 * the remaining text to the TX window and keys through SetTxOn, whose steps depend on the radio's
 * port kind. OnContentsChange mirrors the window into FText, and FSentPos divides that into a sent
 * and an unsent part; sending, editing and colouring all rest on this pair. Back in receive,
 * TxOnChangeProc leads to DoAfterRX, which runs the postponed actions in MacrosAfterRX and
 * restarts the timers for automatic CQ and automatic sending.
 */
#include "CWForm.h"
#include "Utils/station/ProgramServices.h"
#include "CWMacroText.h"
#include "MacroWindowKeys.h"
#include "MacrosSetupForm.h"
#include "radio/drivers/Hamlib.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include "radio/cwserver/CWServerLink.h"
#include "radio/keying/CWPTTPorts.h"
#include "cwkey/CWServerCommands.h"
#include "radio/keying/WinKey2.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/CWModeTemplates.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/VirtualKeys.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Set at the end of the constructor and cleared by the destructor. Being a QPointer, it also turns
// null by itself when the form is deleted, so CWForm() gives a live window or null, and its
// callers need to test for null.
QPointer<TCWForm> gCWForm;
int gCWModeState = 0;  // Enter/Space: 0 idle, 1 CQ sent, 2 exchange sent; for the whole run

// Serves both as the form's object name and as the section of the macros file that holds its
// delays, colour and speed. The macro texts and the CQ interval are in the section named on the
// next line.
const QString kCWForm = QStringLiteral("CWForm");
const QString kCWMacros = QStringLiteral("CWMacros");
// Used by AutoCQTimerTick when the file has no text of its own and by EditMacro as the text
// offered for editing, so the operator is shown what would really be sent.
const QString kDefaultAutoCQ =
    QStringLiteral("[TX]CQ CQ CQ DE [MYCALL] CQ CQ CQ DE [MYCALL] PSE K[RXANDCLEAR]");
constexpr uint16_t vkReturn = 0x0D, vkSpace = 0x20;

// The index is the style number: it goes into FNumberStyle, is handed to PrepareCWMacroText and is
// part of the object name under which the view file keeps the tick. Reordering the entries would
// change the meaning of saved settings.
const char* const kNumberStyleTexts[10] = {
    "01234567890",         "T1234567890 (leading T)", "O1234567890 (leading O)", "T123456789T (all T)",
    "O123456789O (all O)", "T12345678NT (NT)",        "O12345678NO (ON)",        "TA2345678NT (TAN)",
    "TA234E678NT (TAEN)",  "TAU34E67DNT"};

// Kinds without a caption hand back `current`, the text the label already shows, so CWView can
// assign the result without testing the kind first.
QString portKindCaption(TCWPTTPortType kind, const QString& current)
{
    switch (kind) {
    case cwpttNone: return QStringLiteral("CW not set!");
    case cwpttCOMPort: return QStringLiteral("CW: COM Port");
    case cwpttLPTPort: return QStringLiteral("CW: LPT Port");
    case cwpttLPTAlt: return QStringLiteral("CW: LPT Port (pin 17, PTT pin 16)");
    case cwpttWinKey2: return QStringLiteral("WinKey2 connected");
    case cwpttRadioPort: return QStringLiteral("CW: Radio port");
    case cwpttOmniRig: return QStringLiteral("CW: OmniRig");
    case cwpttOmniRig_v2: return QStringLiteral("CW: OmniRig v.2");
    case cwpttTCI: return QStringLiteral("CW: TCI");
    case cwpttHamlib: return QStringLiteral("CW: Hamlib");
    default: return current;  // PTT via CAT: unchanged
    }
}

// These three helpers let a hook stay unset: a missing question counts as no, a missing text as
// empty, and a missing action does nothing. Hooks that take arguments are not covered and are
// tested where they are called.
bool call(const std::function<bool()>& f) { return f && f(); }
QString text(const std::function<QString()>& f) { return f ? f() : QString(); }
void run(const std::function<void()>& f)
{
    if (f)
        f();
}

// A command text of the macro words, run as the macro word would run it.
void runMacroCommand(const QString& word)
{
    // ExecuteCatMacroCommand needs these outputs. SendText uses them to go on parsing, but here a
    // single command is run for its effect and they are dropped.
    int pos = 0;
    QString name, args;
    ExecuteCatMacroCommand(word, pos, name, args);
}
}  // namespace

// The static is built on the first call, so the owner can fill in the hooks before a form exists.
// Callers get a reference to the one shared set, and a change to it applies at the next use.
TCWFormHooks& CWFormHooks()
{
    static TCWFormHooks hooks;
    return hooks;
}

TCWForm* CWForm() { return gCWForm.data(); }

int TCWForm::CWModeState() { return gCWModeState; }

// The order of the steps matters. The widgets and menu come first because ReadSettings and the
// view restore write into them, the number style and the button rows are then taken from the
// restored ticks, and the form is made known to the CW sender when it is complete. CWView comes
// last and brings range, label and speed into line with the radio's port.
TCWForm::TCWForm(QWidget* owner, TZrIniFile* viewIni) : TCaptionPanelForm(owner, Qt::Window), FViewIni(viewIni)
{
    setObjectName(kCWForm);
    setWindowTitle(QStringLiteral("CW"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(2);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* grid = new QGridLayout(ButtonPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(QStringLiteral("F%1").arg(i + 1), ButtonPanel);
        b->setObjectName(QStringLiteral("F%1Button").arg(i + 1));
        // Without focus of its own, a clicked button leaves the caret in the TX window, so the
        // operator can go on typing. The buttons of the bottom bar do the same.
        b->setFocusPolicy(Qt::NoFocus);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        b->installEventFilter(this);
        // The modifiers are read at the moment of the click, so Ctrl, Alt or Shift held with the
        // mouse selects the same macro variant as it would with the function key.
        connect(b, &QPushButton::clicked, this, [this, i] { FButtonClick(i + 1, GetModifierKeysState(false)); });
        connect(b, &QWidget::customContextMenuRequested, this, [this, i] { EditMacro(QStringLiteral("F%1").arg(i + 1)); });
        // Three rows of four: F6 has i = 5 and lands in row 1, column 1. ShowButtonRows hides rows
        // by the same index.
        grid->addWidget(b, i / 4, i % 4);
        MacroButtons[i] = b;
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    top->addWidget(ButtonPanel);

    TxWindow = new QTextEdit(this);
    TxWindow->setObjectName(QStringLiteral("TxWindow"));
    // Text colour is what marks the sent part, so pasted text must not bring colours of its own.
    TxWindow->setAcceptRichText(false);
    // An undo step could change text before FSentPos, the part that TxWindowKey keeps from being
    // edited.
    TxWindow->setUndoRedoEnabled(false);
    // Both filters are needed: key presses arrive at the edit itself, while mouse and wheel events
    // arrive at its viewport.
    TxWindow->installEventFilter(this);
    TxWindow->viewport()->installEventFilter(this);
    connect(TxWindow->document(), &QTextDocument::contentsChange, this,
            [this](int pos, int removed, int added) { OnContentsChange(pos, removed, added); });
    top->addWidget(TxWindow, 1);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* bar = new QHBoxLayout(BottomPanel);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    auto button = [this, bar](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), BottomPanel);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        bar->addWidget(b);
        return b;
    };
    WinKeyButton = button("WinKeyButton", "WinKey");
    WinKeyButton->hide();
    SpeedEdit = new QSpinBox(BottomPanel);
    SpeedEdit->setObjectName(QStringLiteral("SpeedEdit"));
    SpeedEdit->setToolTip(QStringLiteral("Speed cpm"));
    SpeedEdit->setRange(30, 800);
    SpeedEdit->setSingleStep(5);
    SpeedEdit->setValue(100);
    bar->addWidget(SpeedEdit);
    auto timing = [this, bar](const char* name, const char* hint, double lo, double hi, double value) {
        auto* e = new QDoubleSpinBox(BottomPanel);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(QLatin1String(hint));
        e->setRange(lo, hi);
        e->setSingleStep(0.1);
        e->setDecimals(2);
        e->setValue(value);
        bar->addWidget(e);
        // Connected after setValue on purpose: SpeedEditChange may read all three timing boxes,
        // and the members for this one and the later ones are not yet assigned while the first box
        // is being built.
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] { SpeedEditChange(); });
        return e;
    };
    DashDotEdit = timing("DashDotEdit", "Dash/Dot", 3.0, 5.0, 3.25);
    DashDotDelayEdit = timing("DashDotDelayEdit", "Dash/Dot Delay", 1.0, 3.0, 1.0);
    LetterDelayEdit = timing("LetterDelayEdit", "Letter Delay", 2.0, 10.0, 3.0);
    PortLabel = new QLabel(BottomPanel);
    PortLabel->setObjectName(QStringLiteral("PortLabel"));
    bar->addWidget(PortLabel, 1);
    TXButton = button("TXButton", "TX");
    TXButton->setCheckable(true);
    CQButton = button("CQButton", "CQ");
    CQButton->setToolTip(QStringLiteral("Start Auto CQ"));
    ESCButton = button("ESCButton", "ESC");
    TuneButton = button("TuneButton", "Tune");
    TuneButton->setCheckable(true);
    top->addWidget(BottomPanel);

    connect(SpeedEdit, &QSpinBox::valueChanged, this, [this] { SpeedEditChange(); });
    connect(TXButton, &QPushButton::clicked, this, [this] {
        const bool on = GetTxOn();
        if (!on)
            SetTxOn(true);
        else if (GetModifierKeysState(false) == mkCtrl)
            TxPause();
        else
            SetTxOn(false);
        // The button is checkable and has already toggled itself by the time this runs. Setting it
        // from the real state corrects it, for example after a Ctrl click that paused, or when no
        // radio was there to key.
        TxOnChangeProc();
    });
    connect(CQButton, &QPushButton::clicked, this, [this] {
        if (AutoCQ())
            SetAutoCQ(false);
        else
            StartAutoCQ();
    });
    connect(ESCButton, &QPushButton::clicked, this, [this] { EscClick(false); });
    connect(TuneButton, &QPushButton::clicked, this, [this] { ButtonTuneClick(); });
    connect(WinKeyButton, &QPushButton::clicked, this, [this] {
        if (TTrxData* trx = ActiveRadio())
            run(CWFormHooks().SetupCWPTT ? std::function<void()>([trx] { CWFormHooks().SetupCWPTT(trx->NumberRadio()); })
                                         : std::function<void()>());
    });
    // Each button is paired with the key of its macro, and the CQ button's key is "AutoCQ".
    // SetButtonCaption holds the same pairs for captions and fonts, so a change here has to be
    // made there too.
    for (auto [b, key] : {std::pair{TXButton, "TX"}, {ESCButton, "ESC"}, {TuneButton, "Tune"}, {CQButton, "AutoCQ"}}) {
        const QString k = QLatin1String(key);
        connect(b, &QWidget::customContextMenuRequested, this, [this, k] { EditMacro(k); });
    }

    AutoCQTimer = new QTimer(this);
    AutoCQTimer->setObjectName(QStringLiteral("AutoCQTimer"));
    // One tick a second, which makes FAutoCQTag a count of seconds.
    AutoCQTimer->setInterval(1000);
    connect(AutoCQTimer, &QTimer::timeout, this, [this] { AutoCQTimerTick(); });
    AutoStartTimer = new QTimer(this);
    AutoStartTimer->setObjectName(QStringLiteral("AutoStartTimer"));
    AutoStartTimer->setInterval(50);
    connect(AutoStartTimer, &QTimer::timeout, this, [this] { AutoStartTick(); });

    BuildMenu();
    ReadSettings();
    resize(520, 260);
    if (FViewIni) {
        SaveRestoreForm(this, FViewIni, srfCreate, {}, ViewProperties());
        // The destructor writes the view file when this is set, so a form that never read its
        // saved state does not overwrite it.
        FRestored = true;
    }
    // Restoring a tick does not emit triggered, the signal that sets FNumberStyle in the menu, so
    // the style has to be read back from the ticks here.
    for (int i = 0; i < 10; ++i)
        if (NumberStyleMenus[i]->isChecked())
            FNumberStyle = i;
    ShowButtonRows();
    SetButtonCaption(0);
    gCWForm = this;
    SetCWSenderWindow(this);
    CWView();
}

TCWForm::~TCWForm()
{
    // The timers stop first so that no tick can start a new transmission during the teardown. The
    // sender is then detached only if it still points at this window: the threads of radios 1 and
    // 2 are stopped before the pointer they work with is cleared.
    AutoCQTimer->stop();
    AutoStartTimer->stop();
    if (CWSenderWindow() == this) {
        if (Trx())
            for (int r = 1; r <= 2; ++r)
                if (CWSenderThread(r))
                    Trx()->TrxData(r).StopTXThread();
        SetCWSenderWindow(nullptr);
    }
    if (FViewIni && FRestored) {
        SaveRestoreForm(this, FViewIni, srfDestroy, {}, ViewProperties());
    }
    // Another form may have registered itself in the meantime, and its pointer must stay.
    if (gCWForm == this)
        gCWForm = nullptr;
}

// What the view file keeps of the window besides its place.
QStringList TCWForm::ViewProperties() const
{
    // Each entry is an object name and a property, so renaming a widget or action loses its saved
    // value. The speed is left out because it comes from the macros file or from the WinKey2
    // keyer.
    QStringList props = {QStringLiteral("DashDotEdit.Value"), QStringLiteral("DashDotDelayEdit.Value"),
                         QStringLiteral("LetterDelayEdit.Value")};
    for (QAction* a : {AutoSendMenu, AfterRXClearMenu, NothingToTransmitMenu, EscOnlyClearMenu, EscCloseMenu,
                       SecondRowMenu, ThirdRowMenu, ShowHintMenu})
        props << a->objectName() + QStringLiteral(".Checked");
    for (QAction* a : NumberStyleMenus)
        props << a->objectName() + QStringLiteral(".Checked");
    return props;
}

// Tickable items without a handler are simply asked with isChecked() at the moment they matter, as
// in DoAfterRX and EscClick. A handler is connected where a change has to show at once or start
// something.
void TCWForm::BuildMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [this](QMenu* menu, const char* name, const char* caption, bool checkable) {
        QAction* a = menu->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        return a;
    };
    QMenu* autoCQ = PopupMenu->addMenu(QStringLiteral("AutoCQ"));
    AutoCQStartMenu = item(autoCQ, "AutoCQStartMenu", "Start Auto CQ", false);
    connect(AutoCQStartMenu, &QAction::triggered, this, [this] {
        if (AutoCQ())
            SetAutoCQ(false);
        else
            StartAutoCQ();
    });
    connect(item(autoCQ, "AutoCQDelayMenu", "Delay...", false), &QAction::triggered, this, [this] { AskAutoCQDelay(); });
    connect(item(autoCQ, "AutoCQTextMenu", "Text...", false), &QAction::triggered, this,
            [this] { EditMacro(QStringLiteral("AutoCQ")); });
    AutoSendMenu = item(PopupMenu, "AutoSendMenu", "Auto send", true);
    // The handler hangs on triggered, not toggled, so a tick restored from the view file does not
    // open the question; in that case showEvent starts the timer. Cancelling the question keeps
    // the old count but leaves automatic sending on.
    connect(AutoSendMenu, &QAction::triggered, this, [this](bool on) {
        if (on)
            AskNumber(QStringLiteral("TX On at keyboard"),
                      QStringLiteral("TX On at keyboard,\r\nif at least\r\nsymbols are entered"), 1, 10, CountSymbolToTx,
                      QStringLiteral("CountSymbolToTx_Value"));
        if (on)
            AutoStartTimer->start();
        else
            AutoStartTimer->stop();
    });
    AfterRXClearMenu = item(PopupMenu, "AfterRXClearMenu", "After switch to RX - clear TX window", true);
    NothingToTransmitMenu = item(PopupMenu, "NothingToTransmitMenu", "Nothing to transmit - clear TX window", true);
    EscOnlyClearMenu = item(PopupMenu, "EscOnlyClearMenu", "ESC - only clear send queue", true);
    EscCloseMenu = item(PopupMenu, "EscCloseMenu", "ESC - close window", true);
    PopupMenu->addSeparator();
    SecondRowMenu = item(PopupMenu, "SecondRowMenu", "Show second buttons line", true);
    SecondRowMenu->setChecked(true);
    ThirdRowMenu = item(PopupMenu, "ThirdRowMenu", "Show thrid buttons line", true);
    ThirdRowMenu->setChecked(true);
    // Connected after both items are ticked: ShowButtonRows reads both actions, and the second
    // row's tick was set while the third action did not exist yet.
    connect(SecondRowMenu, &QAction::toggled, this, [this] { ShowButtonRows(); });
    connect(ThirdRowMenu, &QAction::toggled, this, [this] { ShowButtonRows(); });
    ShowHintMenu = item(PopupMenu, "ShowHintMenu", "Show button hint", true);
    ShowHintMenu->setChecked(true);
    connect(ShowHintMenu, &QAction::toggled, this, [this] {
        // SetButtonCaption returns at once when the modifiers are those already shown. 0xFFFF
        // stands for nothing shown, so the call that follows really redraws the captions and
        // hints. EditMacro and SetMacrosFile use the same trick.
        FCaptionModifiers = 0xFFFF;
        SetButtonCaption(0);
    });
    QMenu* styles = PopupMenu->addMenu(QStringLiteral("Number Style"));
    // An action group is exclusive by default, so ticking one style unticks the previous one.
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 10; ++i) {
        QAction* a = item(styles, "", kNumberStyleTexts[i], true);
        a->setObjectName(QStringLiteral("NumberStyle%1Menu").arg(i));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { FNumberStyle = i; });
        NumberStyleMenus[i] = a;
    }
    NumberStyleMenus[0]->setChecked(true);
    PopupMenu->addSeparator();
    connect(item(PopupMenu, "TXDelayMenu", "TX Delay", false), &QAction::triggered, this, [this] {
        AskNumber(QStringLiteral("TX Delay"), QStringLiteral("TX Delay \r\nin msec."), 0, 1000, TXDelay,
                  QStringLiteral("TXDelay_Value"));
    });
    connect(item(PopupMenu, "RXDelayMenu", "RX Delay", false), &QAction::triggered, this, [this] {
        AskNumber(QStringLiteral("RX Delay"), QStringLiteral("RX Delay \r\nin msec."), 0, 1000, RXDelay,
                  QStringLiteral("RXDelay_Value"));
    });
    connect(item(PopupMenu, "SetupCWPTTMenu", "Setup CW/PTT", false), &QAction::triggered, this, [this] {
        if (TTrxData* trx = ActiveRadio(); trx && CWFormHooks().SetupCWPTT)
            CWFormHooks().SetupCWPTT(trx->NumberRadio());
    });
    connect(item(PopupMenu, "SetMacrosFileMenu", "Set Macros file", false), &QAction::triggered, this, [this] {
        const QString folder = QDir(StationHooks().DataFolder ? StationHooks().DataFolder() : QString())
                                   .filePath(QStringLiteral("INI"));
        const QString current = MacrosFile() ? QFileInfo(MacrosFile()->FileName()).fileName() : QString();
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Current: ") + current, folder,
                                                          QStringLiteral("*.ini"));
        if (!name.isEmpty())
            SetMacrosFile(name);
    });
    PopupMenu->addSeparator();
    connect(item(PopupMenu, "PasteSplitMenu", "Paste (Split into groups)", false), &QAction::triggered, this,
            [this] { PasteSplitIntoGroups(); });
    connect(item(PopupMenu, "InsertRXMenu", "Insert [RX]", false), &QAction::triggered, this,
            [this] { SetTxWindowText(QStringLiteral("[RX]"), 2); });
    connect(item(PopupMenu, "InsertRXClearMenu", "Insert [RXCLEAR]", false), &QAction::triggered, this,
            [this] { SetTxWindowText(QStringLiteral("[RXCLEAR]"), 2); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(mapToGlobal(p)); });
}

// Without a macros file the members keep the values they have. SetMacrosFile calls this again
// after a change of file.
void TCWForm::ReadSettings()
{
    TZrIniFile* file = MacrosFile();
    if (!file)
        return;
    TXDelay = file->ReadInteger(kCWForm, QStringLiteral("TXDelay_Value"), 200);
    RXDelay = file->ReadInteger(kCWForm, QStringLiteral("RXDelay_Value"), 0);
    CountSymbolToTx = file->ReadInteger(kCWForm, QStringLiteral("CountSymbolToTx_Value"), 1);
    const int colour = file->ReadInteger(kCWForm, QStringLiteral("SendTextColor"), 0xC0C0C0);
    // The lowest byte is red: a stored 0x0000FF gives QColor(255, 0, 0).
    FSendTextColor = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);  // stored as BGR
    // Unblocked, the new value would run SpeedEditChange, which sends the speed to the port and
    // writes it back to the file it has just come from. Both callers run CWView later, and that
    // passes the speed on once.
    const QSignalBlocker quiet(SpeedEdit);
    SpeedEdit->setValue(file->ReadInteger(kCWForm, QStringLiteral("SpeedEdit_Value"), SpeedEdit->value()));
}

// Nothing is cached: the hook is asked on each call and may give null. Each caller tests for that
// and falls back to defaults or does nothing.
TZrIniFile* TCWForm::MacrosFile() const
{
    return CatMacroHooks().CWMacrosFile ? CatMacroHooks().CWMacrosFile() : nullptr;
}

TTrxData* TCWForm::ActiveRadio() const { return Trx() ? &Trx()->Active() : nullptr; }

// The text is empty when there is no macros file. Line breaks are written as [LF] in the file, so
// "CQ[LF]TEST" comes back as two lines.
QString TCWForm::MacroText(const QString& key, uint16_t modifiers) const
{
    QString t;
    if (TZrIniFile* file = MacrosFile())
        ReadMacroText(*file, kCWMacros, key, t, modifiers);
    return t.replace(QLatin1String("[LF]"), QLatin1String("\n"));
}

// --- Sending ---------------------------------------------------------------------

void TCWForm::SendText(const QString& source)
{
    TTrxData* trx = ActiveRadio();
    const TCWPTTPortType kind = trx ? trx->CWPortType() : cwpttNone;
    QString rest = PrepareCWMacroText(source, AutoSend(), kind, FNumberStyle, MacrosAfterRX);
    // TX commands are just noted while parsing. Keying waits until the text is in the window,
    // because for TCI and Hamlib SetTxOn hands over whatever is unsent at that moment.
    bool txWanted = false;
    for (;;) {
        int pos = 0;
        QString name, args;
        if (!ExecuteCatMacroCommand(rest, pos, name, args))
            break;
        // Everything up to the end of the command is cut off, so the next pass starts behind it.
        // When no further command is found, what is left is the text to send.
        rest.remove(0, pos);
        if (name == QLatin1String("TX")) {
            // The arguments are searched for letters in either case: C empties the window before
            // the new text is added, F puts the caret there. "cf" does both.
            if (args.contains(u'C', Qt::CaseInsensitive))
                SetTxPosition(0);
            if (args.contains(u'F', Qt::CaseInsensitive))
                TxWindow->setFocus();
            txWanted = true;
        } else if (name == QLatin1String("TXCLEAR") || name == QLatin1String("TXANDCLEAR")) {
            SetTxPosition(0);
            txWanted = true;
        } else if (name == QLatin1String("TXFOCUS")) {
            if (isVisible() && !isActiveWindow()) {
                activateWindow();
                raise();
            }
            TxWindow->setFocus();
            txWanted = true;
        } else if (name == QLatin1String("SETSPEED")) {
            // Only digits count, so "120 cpm" sets 120. Without a digit the conversion fails and
            // the speed stays. The box limits the number to its range and reports the change
            // through SpeedEditChange.
            QString digits;
            for (const QChar c : args)
                if (c.isDigit())
                    digits += c;
            bool ok = false;
            const int speed = digits.toInt(&ok);
            if (ok)
                SpeedEdit->setValue(speed);
        } else if (name == QLatin1String("RX")) {
            SetTxOn(false);
        } else if (name == QLatin1String("RXCLEAR") || name == QLatin1String("RXANDCLEAR")) {
            SetTxOn(false);
            SetTxPosition(0);
        } else if (name == QLatin1String("RXSAVE")) {
            SetTxOn(false);
            StoreQSO();
        } else if (name == QLatin1String("AUTOCQ")) {
            // StartAutoCQ sends the CQ text through a SendText of its own, so the rest of this
            // macro is given up.
            StartAutoCQ();
            return;
        }
    }
    if (!rest.isEmpty()) {
        SetTxWindowText(rest, 2);
        // The port kind can be cwpttWinKey2 only when there is a radio, so trx is not null where
        // the second half uses it. A keyer set to use PTT starts sending as soon as there is text,
        // without a TX command.
        const bool winKeyPTT = kind == cwpttWinKey2 && CWPTTRecord(trx ? trx->NumberRadio() : 1, false).WinKey2 &&
                               CWPTTRecord(trx->NumberRadio(), false).WinKey2->UsePTT;
        const bool on = GetTxOn();
        // SetTxOn is called even when the radio already transmits: WinKey2 is told to fetch again,
        // and TCI and Hamlib get the newly added part. On other ports text without a TX command
        // waits in the window, unless automatic sending is on.
        if ((txWanted && !on) || on || AutoSend() || winKeyPTT || kind == cwpttTCI)
            SetTxOn(true);
    } else if (txWanted) {
        SetTxOn(true);
    }
    TxOnChangeProc();
}

// FKeyed remembers that this form went to transmit, and the radio's own state is asked as well, so
// a transmission begun elsewhere counts too.
bool TCWForm::GetTxOn() const
{
    const TTrxData* trx = ActiveRadio();
    return FKeyed || (trx && trx->TxOn());
}

// May be called repeatedly while on: the switch to transmit and the TX delay happen on the first
// call, later calls just feed the port. Turning off does not run the follow-up actions; those come
// from TxOnChangeProc, which callers run afterwards.
void TCWForm::SetTxOn(bool on)
{
    FPause = false;
    TTrxData* trx = ActiveRadio();
    if (on) {
        // No CQ countdown and no automatic start may run into a transmission. DoAfterRX starts
        // them again after the return to receive.
        AutoCQTimer->stop();
        AutoStartTimer->stop();
        if (!trx)
            return;
        if (!GetTxOn()) {
            trx->SetTxOn(true);
            FKeyed = true;
            // The radio gets TXDelay milliseconds to switch before the first element. The value is
            // read from the file without a check, and a negative one cast to unsigned would become
            // a wait of weeks: -1 turns into 4294967295 ms.
            WaitMilliseconds(uint32_t(std::max(TXDelay, 0)));
        }
        const TCWPTTPortType kind = trx->CWPortType();
        if (IsCWThreadPortKind(kind)) {
            // A running sender thread is left alone. The shared text is emptied before a new one
            // starts, so it cannot begin with remains of an earlier transmission.
            if (!CWSenderThread(trx->NumberRadio())) {
                ClearTXBuffer();
                trx->StartTXThread();
            }
        } else if (kind == cwpttWinKey2) {
            trx->StartTXThread();  // the keyer's sender runs from the port's opening: it fetches again
        } else if (kind == cwpttTCI || kind == cwpttHamlib) {
            // These drivers take a whole text instead of fetching characters. The unsent end goes
            // out in one piece and is then marked as sent, so the next call passes on just what
            // was added: with "CQ CQ TEST" and FSentPos at 6, that is "TEST".
            const QString unsent = FText.mid(FSentPos);
            if (!unsent.isEmpty()) {
                if (kind == cwpttTCI) {
                    if (auto* tci = dynamic_cast<TTCI*>(trx->Driver()))
                        tci->CWMacros(unsent);
                } else if (THamlib* hamlib = trx->Hamlib()) {
                    hamlib->CWMacros(unsent);
                }
                SetTxPosition(int(FText.size()));
            }
            if (AutoSend())
                AutoStartTimer->start();
        }
        return;
    }
    AutoCQTimer->stop();
    if (!trx) {
        FKeyed = false;
        return;
    }
    // The source of the keying is stopped while the radio is still in transmit, and the radio is
    // switched to receive after that.
    const TCWPTTPortType kind = trx->CWPortType();
    if (IsCWThreadPortKind(kind)) {
        trx->StopTXThread();
    } else if (kind == cwpttWinKey2) {
        if (TWinKey2* wk = CWPTTRecord(trx->NumberRadio(), false).WinKey2.get())
            wk->StopSending();
    } else if (kind == cwpttTCI) {
        if (auto* tci = dynamic_cast<TTCI*>(trx->Driver()))
            tci->CWStop();
    }
    trx->SetTxOn(false);
    FKeyed = false;
}

// Brings the buttons into line with the radio, so it has to follow each change of the transmit
// state.
void TCWForm::TxOnChangeProc()
{
    const bool on = GetTxOn();
    TXButton->setChecked(on);
    TXButton->setText(on ? QStringLiteral("RX") : QStringLiteral("TX"));
    QPalette p = TXButton->palette();
    p.setColor(QPalette::ButtonText, on ? Qt::red : Qt::black);
    TXButton->setPalette(p);
    TTrxData* trx = ActiveRadio();
    TuneButton->setChecked(trx && trx->Tune());
    // The follow-up waits while a sender thread is still running. WinKey2 is the exception: its
    // sender lives as long as the port is open, so waiting for its end would put the follow-up off
    // for good.
    if (!on && trx && trx->TrxDXCCMode() == QLatin1String("CW") &&
        (!CWSenderThread(trx->NumberRadio()) || trx->CWPortType() == cwpttWinKey2))
        DoAfterRX();
}

void TCWForm::AfterRX()
{
    // Has to come first: GetTxOn counts FKeyed, and TxOnChangeProc would otherwise take the radio
    // as still transmitting and skip DoAfterRX.
    FKeyed = false;
    TxOnChangeProc();
}

// Holds the sender without giving up the text. While FPause is set, DoAfterRX does nothing and a
// click in the TX window moves the sent position. The CQ button stays pressed as the sign of a
// pause until ESC releases it.
void TCWForm::TxPause()
{
    FPause = true;
    CQButton->setDown(true);
    if (TTrxData* trx = ActiveRadio())
        trx->PauseTXThread();
}

void TCWForm::DoAfterRX()
{
    if (FPause)
        return;
    if (AfterRXClearMenu->isChecked())
        SetTxPosition(0);
    // The flags are taken and cleared before anything acts on them, so if storing the contact
    // leads back here, the actions are not done twice.
    const int flags = MacrosAfterRX;
    MacrosAfterRX = 0;
    if (flags & cwAfterRXClear)
        SetTxPosition(0);
    if (flags & cwAfterRXSave)
        StoreQSO();
    if (flags & cwAfterRXFocus)
        run(CWFormHooks().FocusEntryWindow);
    // The pause between two calls is counted from the end of the transmission. FAutoCQTag was
    // already reloaded when the last call was sent.
    if (AutoCQ())
        AutoCQTimer->start();
    if (AutoSend())
        AutoStartTimer->start();
    else
        AutoStartTimer->stop();
}

void TCWForm::StoreQSO() { runMacroCommand(QStringLiteral("[SAVE]")); }

void TCWForm::ClearTXBuffer() { CWServerWriteToMapFile(QString()); }

void TCWForm::ButtonTuneClick()
{
    if (TTrxData* trx = ActiveRadio())
        trx->SetTune(!trx->Tune());
    TxOnChangeProc();
}

void TCWForm::EscClick(bool fromKey)
{
    // The ESC macro runs before anything is cancelled, so its commands take effect. Text it adds
    // is cleared again below, unless the radio was tuning.
    const QString escText = MacroText(QStringLiteral("ESC"), GetModifierKeysState(false));
    if (!escText.isEmpty())
        SendText(escText);
    // A cancelled transmission must not store a contact or move the focus later.
    MacrosAfterRX = 0;
    TTrxData* trx = ActiveRadio();
    // While tuning, ESC ends just the tuning. The text, the automatic CQ and the window stay as
    // they are, and a second ESC is needed to cancel those.
    if (trx && trx->Tune()) {
        trx->SetTune(false);
        TxOnChangeProc();
        return;
    }
    FPause = false;
    CQButton->setDown(false);
    SetTxPosition(0);
    SetAutoCQ(false);
    // With the option ticked, the radio stays in transmit with an empty queue and can go on with
    // new text.
    if (!EscOnlyClearMenu->isChecked())
        SetTxOn(false);
    TTrxData* radio = ActiveRadio();
    const TWinKey2* wk = radio && radio->CWPortType() == cwpttWinKey2
                             ? CWPTTRecord(radio->NumberRadio(), false).WinKey2.get()
                             : nullptr;
    {
        // Puts the box back to the keyer's speed or the stored one. The signals are blocked
        // because this is display: the value must not be sent or written again.
        const QSignalBlocker quiet(SpeedEdit);
        if (wk)
            SpeedEdit->setValue(wk->Speed());
        else if (TZrIniFile* file = MacrosFile())
            SpeedEdit->setValue(file->ReadInteger(kCWForm, QStringLiteral("SpeedEdit_Value"), SpeedEdit->value()));
    }
    TxOnChangeProc();
    // A click on the ESC button stops here. The Escape key also closes the window if so set and
    // takes the operator to the call field.
    if (!fromKey)
        return;
    if (EscCloseMenu->isChecked())
        close();
    FocusCallBox();
}

void TCWForm::FocusCallBox()
{
    const TCWFormHooks& h = CWFormHooks();
    if (call(h.ContestWindowExists))
        run(h.FocusContestCall);
    else
        run(h.FocusEntryCall);
}

void TCWForm::FButtonClick(int n, uint16_t modifiers)
{
    if (n < 1 || n > 12)
        return;
    // A macro chosen by hand ends the automatic CQ, so no call follows into the answer. An AUTOCQ
    // command in the macro can still start it again, because it runs after this.
    SetAutoCQ(false);
    SendText(MacroText(QStringLiteral("F%1").arg(n), modifiers));
}

// Returns false for an id it does not know. The speed steps go through the box, which stops at its
// limits: with a maximum of 800, a step up from 798 gives 800.
bool TCWForm::HotKeys(int id)
{
    switch (id) {
    case 1000: AskAutoCQDelay(); return true;
    case 1001: StartAutoCQ(); return true;
    case 1002: SpeedEdit->setValue(SpeedEdit->value() + 5); return true;
    case 1003: SpeedEdit->setValue(SpeedEdit->value() - 5); return true;
    default: return false;
    }
}

// Handles Enter and Space as steps of a contact. `key` is also an output: it becomes 0 when a step
// acted and keeps its value otherwise. A call with key 0 puts the sequence back to idle.
void TCWForm::SendCWMode(uint16_t& key, TShiftState shift)
{
    if (key == 0) {
        gCWModeState = 0;
        return;
    }
    if (key != vkReturn && key != vkSpace)
        return;
    const TCWFormHooks& h = CWFormHooks();
    const TCatMacroHooks& m = CatMacroHooks();
    TCWSendModeInput in;
    const bool contest = call(h.ContestWindowExists);
    if (contest) {
        if (!call(h.ContestUseEnterSpace))
            return;
        in.Mode = call(h.ContestRunsCQ) ? cwmContestCQ : cwmContestSP;
    } else {
        in.Mode = h.EntryMode ? h.EntryMode() : 0;
        if (in.Mode != cwmDXpedition && in.Mode != cwmDXHunter)
            return;
    }
    // These two modes start each key press from idle, so a stage left over from calling CQ cannot
    // influence the choice of the step.
    if (in.Mode == cwmContestSP || in.Mode == cwmDXHunter)
        gCWModeState = 0;
    in.Key = key == vkReturn ? cwkEnter : cwkSpace;
    in.Ctrl = shift.testFlag(TShiftStateItem::ssCtrl);
    in.Alt = shift.testFlag(TShiftStateItem::ssAlt);
    in.Shift = shift.testFlag(TShiftStateItem::ssShift);
    const QString callText = contest ? text(h.ContestCall) : text(m.QSOEntryCall);
    // Read before any action runs. The choices below use this value, so a save that empties the
    // call field does not change them.
    in.HasCall = !callText.trimmed().isEmpty();
    in.State = gCWModeState;
    in.ReceivedNumber = !text(h.ContestReceivedNumber).trimmed().isEmpty();
    in.ContestVisible = call(h.ContestVisible);
    const TCWSendModeStep step = CWSendModeStep(in);
    if (!step.Acted)
        return;
    key = 0;
    if (step.Actions & cwaStoreContest)
        run(m.ContestSave);
    if (step.Actions & cwaStoreQSOEntry)
        run(m.QSOEntrySave);
    if ((step.Actions & cwaFocusNumber) && h.FocusContestNumber)
        h.FocusContestNumber(false);
    if (step.Actions & cwaFocusNumberOrCall) {
        if (in.HasCall && h.FocusContestNumber)
            h.FocusContestNumber(true);
        else
            run(h.FocusContestCall);
    }
    if (step.Actions & cwaFocusEntryCall)
        run(h.FocusEntryCall);
    if (!step.Key.isEmpty()) {
        TZrIniFile* file = MacrosFile();
        // The built-in template stands in both for a missing file and for a missing entry. Section
        // and key come from the step that was chosen.
        const QString templ = file ? file->ReadString(step.Section, step.Key, CWModeTemplateDefault(step.Section, step.Key))
                                   : CWModeTemplateDefault(step.Section, step.Key);
        // The step's own choice holds unless it names a setting and a call is entered. Then the
        // file decides, and without an entry there a built-in "1" means yes.
        bool save = step.SaveAfterRX;
        if (!step.SaveKey.isEmpty() && in.HasCall) {
            const bool byDefault = CWModeTemplateDefault(step.Section, step.SaveKey) == QLatin1String("1");
            save = file ? file->ReadBool(step.Section, step.SaveKey, byDefault) : byDefault;
        }
        SendText(templ);
        // Set after SendText because that ends in TxOnChangeProc: if the radio did not go to
        // transmit, DoAfterRX runs right there and would use the flag up before anything was sent.
        if (save)
            MacrosAfterRX |= cwAfterRXSave;
    }
    gCWModeState = step.NewState;
    if (step.Actions & cwaFocusCallAfter) {
        if (contest ? call(h.ContestVisible) : call(h.EntryVisible))
            FocusCallBox();
    }
}

// --- Automatic CQ -----------------------------------------------------------------

int TCWForm::AutoCQInterval() const
{
    // At least one second, because a count of 0 tells the tick that automatic CQ is off. The
    // dialog allows 3 to 15, but the file may hold anything.
    TZrIniFile* file = MacrosFile();
    return std::max(file ? file->ReadInteger(kCWMacros, QStringLiteral("AutoCQInt"), 10) : 10, 1);
}

// Switching on sets the looks and the count but does not start the timer; AutoCQTimerTick or
// DoAfterRX does that. Switching off zeroes the count, which also stops a tick that still arrives.
void TCWForm::SetAutoCQ(bool on)
{
    QPalette p = CQButton->palette();
    p.setColor(QPalette::ButtonText, on ? Qt::red : Qt::black);
    CQButton->setPalette(p);
    if (on) {
        setWindowTitle(QStringLiteral("CW (AutoCQ)"));
        CQButton->setToolTip(QStringLiteral("Stop Auto CQ"));
        AutoCQStartMenu->setText(QStringLiteral("Stop Auto CQ"));
        FAutoCQTag = AutoCQInterval();
    } else {
        setWindowTitle(QStringLiteral("CW"));
        CQButton->setToolTip(QStringLiteral("Start Auto CQ"));
        AutoCQStartMenu->setText(QStringLiteral("Start Auto CQ"));
        FAutoCQTag = 0;
        AutoCQTimer->stop();
    }
}

void TCWForm::StartAutoCQ()
{
    // Must come before the next line, because it loads the full interval into FAutoCQTag.
    SetAutoCQ(true);
    FAutoCQTag = 1;  // the first tick calls at once
    AutoCQTimerTick();
}

// With an interval of 10, nine ticks show 9 down to 1 in the title and the tenth sends the call.
// The timer then stands still until the transmission is over.
void TCWForm::AutoCQTimerTick()
{
    if (FAutoCQTag <= 0) {
        AutoCQTimer->stop();
        return;
    }
    --FAutoCQTag;
    if (FAutoCQTag > 0) {
        setWindowTitle(QStringLiteral("CW (AutoCQ %1)").arg(FAutoCQTag));
        return;
    }
    AutoCQTimer->stop();
    // Reloaded before sending, because the transmission may end, and DoAfterRX restart the timer,
    // before SendText returns.
    FAutoCQTag = AutoCQInterval();
    setWindowTitle(QStringLiteral("CW (AutoCQ)"));
    SetTxPosition(0);
    // The timer stays stopped here; DoAfterRX starts it again when the radio is back in receive.
    if (GetTxOn())
        return;
    TZrIniFile* file = MacrosFile();
    QString t = file ? file->ReadString(kCWMacros, QStringLiteral("AutoCQ"), kDefaultAutoCQ) : kDefaultAutoCQ;
    SendText(t.replace(QLatin1String("[LF]"), QLatin1String("\n")));
    // Nothing keyed (no radio, an empty text): the pause starts again now.
    if (!GetTxOn() && AutoCQ() && !AutoCQTimer->isActive())
        AutoCQTimer->start();
}

void TCWForm::AskAutoCQDelay()
{
    int value = AutoCQInterval();
    // The empty key keeps AskNumber from storing the value in the form's section, since the
    // interval belongs with the CQ text. After a cancel `value` is unchanged and the same number
    // is written. A countdown already running keeps its old length.
    AskNumber(QStringLiteral("AutoCQ delay"), QStringLiteral("Enter AutoCQ \r\ndelay in sec."), 3, 15, value, QString());
    if (TZrIniFile* file = MacrosFile()) {
        file->WriteInteger(kCWMacros, QStringLiteral("AutoCQInt"), value);
        file->SaveIfChanged();
    }
}

// `value` is both the suggestion and the result. It changes only after an accepted number within
// the limits, and it is written to the file when a key is given.
void TCWForm::AskNumber(const QString& caption, const QString& prompt, int minValue, int maxValue, int& value,
                        const QString& key)
{
    int chosen = value;
    bool ok = false;
    if (ProgramServices().InputNumber)
        ok = ProgramServices().InputNumber(caption, prompt, minValue, maxValue, chosen);
    else
        chosen = QInputDialog::getInt(this, caption, prompt, value, minValue, maxValue, 1, &ok);
    // The range is tested again because the InputNumber hook may answer in place of the Qt dialog,
    // which enforces its limits itself.
    if (!ok || chosen < minValue || chosen > maxValue)
        return;
    value = chosen;
    if (!key.isEmpty())
        if (TZrIniFile* file = MacrosFile()) {
            file->WriteInteger(kCWForm, key, value);
            file->SaveIfChanged();
        }
}

void TCWForm::AutoStartTick()
{
    TTrxData* trx = ActiveRadio();
    // The timer keeps running here, so automatic sending resumes by itself once the radio is back
    // in CW.
    if (!AutoSend() || !trx || trx->TrxDXCCMode() != QLatin1String("CW"))
        return;
    // Counts the unsent characters: with CountSymbolToTx at 3, a text of 8 with 6 sent has 2
    // waiting and stays in receive, and the next character typed starts the transmission.
    if (FText.size() - FSentPos >= CountSymbolToTx && !GetTxOn()) {
        SetTxOn(true);
        TxOnChangeProc();
    }
}

// --- The bar ------------------------------------------------------------------------

void TCWForm::CWView()
{
    TTrxData* trx = ActiveRadio();
    const TCWPTTPortType kind = trx ? trx->CWPortType() : cwpttNone;
    const TWinKey2* wk = kind == cwpttWinKey2 ? CWPTTRecord(trx->NumberRadio(), false).WinKey2.get() : nullptr;
    {
        // Changing the range can cut the value and signal a change. With signals blocked, the
        // speed goes out once, through SpeedEditChange at the end. The range comes before the
        // value, since a stored speed would otherwise be cut to the limits of the previous port.
        const QSignalBlocker quiet(SpeedEdit);
        if (wk) {
            SpeedEdit->setRange(wk->MinSpeed, wk->MaxSpeed);
            SpeedEdit->setSingleStep(1);
            SpeedEdit->setValue(wk->Speed());
        } else {
            SpeedEdit->setRange(30, 800);
            SpeedEdit->setSingleStep(5);
            if (TZrIniFile* file = MacrosFile())
                SpeedEdit->setValue(file->ReadInteger(kCWForm, QStringLiteral("SpeedEdit_Value"), SpeedEdit->value()));
        }
    }
    // With the keyer's analogue speed control in use, the box is display: it is disabled here, and
    // SpeedEditChange returns early in that case.
    const bool analogue = wk && wk->AnalogSpeedControl;
    SpeedEdit->setEnabled(!analogue);
    WinKeyButton->setVisible(wk != nullptr);
    // The element timings go to the CW server with the speed and have no use with WinKey2, so the
    // boxes make way for its button.
    for (QWidget* w : {static_cast<QWidget*>(DashDotEdit), static_cast<QWidget*>(DashDotDelayEdit),
                       static_cast<QWidget*>(LetterDelayEdit)})
        w->setVisible(!wk);
    PortLabel->setText(portKindCaption(kind, PortLabel->text()));
    SpeedEditChange();
}

// Passes the speed to whatever keys the active radio. fromContest is set when the contest window
// made the change, and keeps the value from being echoed back to it.
void TCWForm::SpeedEditChange(bool fromContest)
{
    TTrxData* trx = ActiveRadio();
    const TCWPTTPortType kind = trx ? trx->CWPortType() : cwpttNone;
    TWinKey2* wk = kind == cwpttWinKey2 ? CWPTTRecord(trx->NumberRadio(), false).WinKey2.get() : nullptr;
    if (wk && wk->AnalogSpeedControl)
        return;
    const int speed = SpeedEdit->value();
    if (speed >= SpeedEdit->minimum() && speed <= SpeedEdit->maximum() && trx) {
        if (IsCWThreadPortKind(kind))
            CWServerSetSpeed(trx->NumberRadio(), speed, TimingHundredths(DashLength()),
                             TimingHundredths(DashDotDelay()), TimingHundredths(LetterDelay()));
        else if (wk)
            wk->SetSpeed(uint16_t(speed));
        else if (kind == cwpttTCI)
            if (auto* tci = dynamic_cast<TTCI*>(trx->Driver()))
                tci->CWSpeed(speed);
        // The file's speed belongs to the other port kinds. A WinKey2 speed has a range of its own
        // and is read from the keyer, so storing it here would spoil the value for those ports.
        if (!wk)
            if (TZrIniFile* file = MacrosFile())
                file->WriteInteger(kCWForm, QStringLiteral("SpeedEdit_Value"), speed);
    }
    run(CWFormHooks().EntrySpeedLabel);
    if (!fromContest && CWFormHooks().ContestShowSpeed)
        CWFormHooks().ContestShowSpeed(speed);
}

// Runs on key presses and releases, so it returns at once when the modifiers are unchanged. That
// saves reading twelve macros from the file each time a key repeats.
void TCWForm::SetButtonCaption(uint16_t modifiers)
{
    if (modifiers == FCaptionModifiers)
        return;
    FCaptionModifiers = modifiers;
    TZrIniFile* file = MacrosFile();
    for (int i = 0; i < 12; ++i) {
        QPushButton* b = MacroButtons[i];
        const QString key = QStringLiteral("F%1").arg(i + 1);
        QString caption = key, macro;
        QFont font = b->font();
        QColor fontColour(Qt::black);
        QColor colour;
        if (file) {
            ReadMacroCaption(*file, kCWMacros, key, caption, key, modifiers);
            ReadMacroText(*file, kCWMacros, key, macro, modifiers);
            ReadMacroFont(*file, kCWMacros, key, font, modifiers, &fontColour);
            colour = ReadMacroColor(*file, kCWMacros, key, modifiers);
        }
        // An empty caption in the file would leave a blank button, so the key name is shown
        // instead.
        b->setText(caption.isEmpty() ? key : caption);
        b->setFont(font);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, fontColour);
        if (colour.isValid())
            p.setColor(QPalette::Button, colour);
        b->setPalette(p);
        // A hint of the macro text, aqua, at most 200 pixels wide.
        b->setToolTip(ShowHintMenu->isChecked()
                          ? QStringLiteral("<div style='background:aqua; width:200px'>%1</div>")
                                .arg((macro.isEmpty() ? QStringLiteral("nil") : macro).toHtmlEscaped())
                          : QString());
    }
    // The bar's buttons take caption and font; TX and CQ keep their font colour.
    if (file)
        for (auto [b, key] : {std::pair{TXButton, "TX"}, {ESCButton, "ESC"}, {TuneButton, "Tune"}, {CQButton, "AutoCQ"}}) {
            const QString k = QLatin1String(key);
            QString caption = b->text();
            ReadMacroCaption(*file, kCWMacros, k, caption, k, 0);
            QFont font = b->font();
            ReadMacroFont(*file, kCWMacros, k, font, 0);
            b->setFont(font);
            if (b != TXButton && b != CQButton && !caption.isEmpty())
                b->setText(caption);
        }
}

void TCWForm::ShowButtonRows()
{
    // The third row only while the second shows; the second can go only
    // while the third is hidden.
    ThirdRowMenu->setEnabled(SecondRowMenu->isChecked());
    SecondRowMenu->setEnabled(!ThirdRowMenu->isChecked());
    const bool second = SecondRowMenu->isChecked();
    const bool third = second && ThirdRowMenu->isChecked();
    // F1 to F4 stay visible. Indexes 4 to 7 are the second row, F5 to F8, and 8 to 11 the third,
    // F9 to F12.
    for (int i = 4; i < 12; ++i)
        MacroButtons[i]->setVisible(i < 8 ? second : third);
}

void TCWForm::EditMacro(const QString& key)
{
    TZrIniFile* file = MacrosFile();
    if (!file)
        return;
    QString caption = key;
    QFont font = DefaultMacroFont();
    // Among the keys passed in, the function keys alone begin with F. "F12" gives 12 - 1, the last
    // index of MacroButtons; a new key starting with F would break this.
    if (key.startsWith(u'F') && key.size() <= 3)
        font = MacroButtons[key.mid(1).toInt() - 1]->font();
    QString defaultText;
    if (key == QLatin1String("AutoCQ")) {
        caption = QStringLiteral("CQ");
        defaultText = kDefaultAutoCQ;
    }
    // "AutoCQ" shows as the CQ button: its caption fixed, no modifier choice.
    TMacrosSetupForm form(this, *file, kCWMacros, key, caption, defaultText, font,
                          key == QLatin1String("AutoCQ") ? QStringLiteral("CQ") : QString());
    form.exec();
    file->SaveIfChanged();
    FCaptionModifiers = 0xFFFF;
    SetButtonCaption(GetModifierKeysState(false));
}

// --- The TX window ---------------------------------------------------------------

QColor TCWForm::NormalTextColor() const { return TxWindow->palette().color(QPalette::Text); }

void TCWForm::OnContentsChange(int position, int removed, int added)
{
    // Keep the plain text: a format change reports the same count removed
    // and added, so only the changed stretch is read again.
    QTextCursor c(TxWindow->document());
    c.setPosition(position);
    // characterCount() includes the end mark of the last paragraph, and Qt may count that mark in
    // `added`. Typing "A" into an empty window gives position 0, added 1 and a count of 2, so the
    // end is 1.
    const int end = std::min(position + added, TxWindow->document()->characterCount() - 1);
    c.setPosition(std::max(end, position), QTextCursor::KeepAnchor);
    QString part = c.selectedText();
    // Qt marks line ends in a selection with its own separators. Each is replaced by a single
    // '\n', so positions in FText and in the document stay the same.
    part.replace(QChar::ParagraphSeparator, u'\n');
    part.replace(QChar::LineSeparator, u'\n');
    FText.replace(position, removed, part);
    if (FText.size() > TxWindow->document()->characterCount() - 1)
        FText.truncate(TxWindow->document()->characterCount() - 1);
    // A deletion before the mark pulls it back, but not past the place of the change: with
    // FSentPos 10, removing 3 characters at 2 gives 7, and removing 5 at 8 gives 8. Recolouring
    // reports equal counts and leaves the mark alone.
    if (removed > added && position < FSentPos)
        FSentPos = std::max(position, FSentPos - (removed - added));
}

// Works with a cursor of its own, so the operator's caret and selection stay. Merging changes the
// colour and keeps the rest of the format.
void TCWForm::ColourRange(int from, int to, const QColor& colour)
{
    if (from >= to)
        return;
    QTextCursor c(TxWindow->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(colour);
    c.mergeCharFormat(f);
}

// Moves the border between sent and unsent text. Position 0 is special: it empties the whole
// window, and other methods use it for just that.
void TCWForm::SetTxPosition(int pos)
{
    pos = std::clamp(pos, 0, int(FText.size()));
    if (pos == 0) {
        // Zeroed before clear(), because that calls OnContentsChange, which would otherwise still
        // adjust the old mark.
        FSentPos = 0;
        TxWindow->clear();
        FText.clear();
        TxWindow->setTextColor(NormalTextColor());
        return;
    }
    // Only the stretch between the old and new mark is recoloured: 4 to 9 paints those five
    // characters as sent, and going back to 6 gives the last three their normal colour again.
    if (pos > FSentPos)
        ColourRange(FSentPos, pos, FSendTextColor);
    else if (pos < FSentPos)
        ColourRange(pos, FSentPos, NormalTextColor());
    FSentPos = pos;
    // The nested call ends in the branch for position 0, so it goes no deeper.
    if (NothingToTransmitMenu->isChecked() && FSentPos >= FText.size())
        SetTxPosition(0);
}

void TCWForm::SetTxWindowText(const QString& t, int how)
{
    // Given explicitly, because text inserted right behind the sent part would otherwise take over
    // its colour and look sent.
    QTextCharFormat normal;
    normal.setForeground(NormalTextColor());
    if (how == 0) {
        const int keep = FSentPos;
        FSentPos = 0;
        TxWindow->setPlainText(t);
        SetTxPosition(std::min(keep, int(FText.size())));
        return;
    }
    // With `how` 1 the text goes in at the caret, with 2 at the end, and the caret follows it
    // there. A caret within the sent part is moved to the end too, since text put there would not
    // be keyed.
    QTextCursor c = TxWindow->textCursor();
    if (how == 2 || c.position() < FSentPos)
        c.movePosition(QTextCursor::End);
    c.insertText(t, normal);
    if (how == 2)
        TxWindow->setTextCursor(c);
}

void TCWForm::ReplaceTxText(int from, int count, const QString& t)
{
    QTextCursor caret = TxWindow->textCursor();
    const int caretPos = caret.position();
    QTextCursor c(TxWindow->document());
    c.setPosition(std::clamp(from, 0, int(FText.size())));
    c.setPosition(std::clamp(from + count, 0, int(FText.size())), QTextCursor::KeepAnchor);
    QTextCharFormat normal;
    normal.setForeground(NormalTextColor());
    c.insertText(t, normal);
    // The caret keeps its place in the text.
    int moved = caretPos;
    // With from 5, count 3 and a new text of 4 characters, a caret at 10 moves to 11, one at 6,
    // inside the replaced stretch, goes to 5, and one at 3 stays.
    if (caretPos >= from + count)
        moved = caretPos - count + int(t.size());
    else if (caretPos > from)
        moved = from;
    // FText already has its new length here, as OnContentsChange ran during the insertion.
    caret.setPosition(std::clamp(moved, 0, int(FText.size())));
    TxWindow->setTextCursor(caret);
}

// Calls may be nested: painting stops at the first one and resumes at the matching last
// EndTxUpdate. An EndTxUpdate without a begin is ignored.
void TCWForm::BeginTxUpdate()
{
    if (FUpdateDepth++ == 0)
        TxWindow->setUpdatesEnabled(false);
}

void TCWForm::EndTxUpdate()
{
    if (FUpdateDepth > 0 && --FUpdateDepth == 0)
        TxWindow->setUpdatesEnabled(true);
}

bool TCWForm::SetMacrosFile(const QString& fileName)
{
    const QString folder =
        QDir(QDir(StationHooks().DataFolder ? StationHooks().DataFolder() : QString()).filePath(QStringLiteral("INI")))
            .absolutePath();
    // A file in the INI folder gives its bare name, such as "my.ini". One elsewhere gives a path
    // with a slash, such as "../my.ini", and is refused.
    const QString relative = QDir(folder).relativeFilePath(QFileInfo(fileName).absoluteFilePath());
    // Only a file of the INI folder itself: the settings keep its bare name.
    if (relative.isEmpty() || relative.contains(u'/') || !CWFormHooks().SetMacrosFile) {
        MSG(QStringLiteral("Select a file in the folder ") + folder + QStringLiteral("!"), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR);
        return false;
    }
    if (!CWFormHooks().SetMacrosFile(relative))
        return false;
    // The new file's delays and speed are read first, then the captions are redrawn, and CWView
    // finally passes the speed to the port.
    ReadSettings();
    FCaptionModifiers = 0xFFFF;
    SetButtonCaption(0);
    CWView();
    return true;
}

void TCWForm::PasteSplitIntoGroups()
{
    const QString clip = QApplication::clipboard()->text();
    if (!clip.isEmpty())
        SetTxWindowText(FormatInGroups(clip, 5, 10), 1);
}

// Typing, deleting and pasting change only the part not yet sent.
bool TCWForm::TxWindowKey(QKeyEvent* key)
{
    // Returns true when the key is used up or refused; with false the edit handles it as usual.
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    if ((ctrl && (key->key() == Qt::Key_C || key->key() == Qt::Key_Insert)))
        return false;  // copy
    // Pasting goes through SetTxWindowText instead of the edit, which puts the text in its normal
    // colour and keeps it out of the sent part.
    if ((ctrl && key->key() == Qt::Key_V) || (shift && key->key() == Qt::Key_Insert)) {
        SetTxWindowText(QApplication::clipboard()->text(), 1);
        return true;
    }
    // Arrow and other navigation keys carry no text and pass, so the caret may still move through
    // the sent part.
    const bool edits = !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                       (ctrl && key->key() == Qt::Key_X);
    if (!edits)
        return false;
    QTextCursor c = TxWindow->textCursor();
    if (c.selectionStart() < FSentPos) {
        // A selection across the border is cut down to its unsent end: with FSentPos at 5, a
        // selection from 3 to 9 becomes 5 to 9. Deletions entirely within the sent part are
        // refused, and typing there moves to the first unsent position.
        if (c.hasSelection() && c.selectionEnd() > FSentPos) {
            const int end = c.selectionEnd();
            c.setPosition(FSentPos);
            c.setPosition(end, QTextCursor::KeepAnchor);
        } else if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || (ctrl && key->key() == Qt::Key_X)) {
            return true;
        } else {
            c.setPosition(std::max(c.position(), FSentPos));
            if (c.position() < FSentPos)
                c.setPosition(FSentPos);
        }
        TxWindow->setTextCursor(c);
    }
    // Backspace right at the border would delete the last sent character.
    if (key->key() == Qt::Key_Backspace && !c.hasSelection() && c.position() <= FSentPos)
        return true;
    // Without this, a character typed behind sent text would take on the sent colour.
    QTextCharFormat normal;
    normal.setForeground(NormalTextColor());
    TxWindow->setCurrentCharFormat(normal);
    return false;
}

bool TCWForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxWindow && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        uint16_t vk = 0;
        TShiftState shift;
        KeyEventToVirtualKey(k, vk, shift);
        // The edit has the focus while the operator types, so the macro keys and Escape are handed
        // to the form here before the edit can use them.
        if ((vk >= vkF1 && vk <= vkF12) || vk == vkEscape) {
            keyPressEvent(k);
            return true;
        }
        return TxWindowKey(k);
    }
    if (watched == TxWindow->viewport() && event->type() == QEvent::MouseButtonRelease && FPause) {
        // While paused a click moves the sent position to it.
        auto* m = static_cast<QMouseEvent*>(event);
        SetTxPosition(TxWindow->cursorForPosition(m->position().toPoint()).position());
        return false;
    }
    // With the hook set, the wheel over the text goes to the entry window and no longer scrolls;
    // without it the edit scrolls as usual.
    if (watched == TxWindow->viewport() && event->type() == QEvent::Wheel && CWFormHooks().EntryWheel) {
        CWFormHooks().EntryWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}

void TCWForm::keyPressEvent(QKeyEvent* event)
{
    TMacroWindowKeys keys;
    keys.ShowCaptions = [this](uint16_t modifiers) { SetButtonCaption(modifiers); };
    keys.ContestWindowExists = CWFormHooks().ContestWindowExists;
    // Goes through FButtonClick, so a function key ends an automatic CQ just as a click on the
    // button does.
    keys.MacroKey = [this](int n, uint16_t modifiers) { FButtonClick(n, modifiers); };
    keys.Escape = [this](uint16_t) { EscClick(true); };
    if (!MacroWindowKeyPress(this, event, keys))
        TCaptionPanelForm::keyPressEvent(event);
}

void TCWForm::keyReleaseEvent(QKeyEvent* event)
{
    SetButtonCaption(ModifierBitsFrom(event->modifiers(), Qt::NoButton, false));
    TCaptionPanelForm::keyReleaseEvent(event);
}

void TCWForm::closeEvent(QCloseEvent* event)
{
    // Stopped so that a hidden window cannot start transmitting by itself; showEvent starts it
    // again. The automatic CQ timer is left running.
    AutoStartTimer->stop();
    hide();
    event->ignore();  // closing hides; the view destroys it
}

void TCWForm::showEvent(QShowEvent* event)
{
    if (FViewIni)
        RestoreFormStateAndStyle(this, FViewIni);
    if (AutoSend())
        AutoStartTimer->start();
    TCaptionPanelForm::showEvent(event);
}

int TCWForm::Speed() const { return SpeedEdit->value(); }

// Shows a speed that was set elsewhere. With the box's signal blocked, it is neither sent to the
// port nor written to the file, but the entry and contest windows are still told.
void TCWForm::ShowSpeed(int speed)
{
    {
        const QSignalBlocker quiet(SpeedEdit);
        SpeedEdit->setValue(speed);
    }
    run(CWFormHooks().EntrySpeedLabel);
    if (CWFormHooks().ContestShowSpeed)
        CWFormHooks().ContestShowSpeed(speed);
}

double TCWForm::DashLength() const { return DashDotEdit->value(); }
double TCWForm::DashDotDelay() const { return DashDotDelayEdit->value(); }
double TCWForm::LetterDelay() const { return LetterDelayEdit->value(); }
bool TCWForm::AutoSend() const { return AutoSendMenu->isChecked(); }
