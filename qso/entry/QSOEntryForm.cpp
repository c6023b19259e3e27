/*
 * Runs the QSO entry window: a call edit with a next-call edit, and field lines whose edits are
 * bound to log fields by identifier. A change of the call drives the rest: it resets the fields,
 * colours the call, refreshes the labels and starts a timer, whose tick starts a look-up thread.
 * The result returns through the applier of owner 1 and fills the edits if the call is still the
 * same. Lines are rebuilt and restored from the view settings, keyed by object name. Other modules
 * are reached through hooks that may be empty and are tested before use.
 */
#include "QSOEntryForm.h"
#include "controls/Language.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "Utils/station/ProgramServices.h"
#include "EntryFieldRules.h"
#include "FindDataForCall.h"
#include "SetFieldsForm.h"
#include "qso/call/CallSignKey.h"
#include "qso/call/HintWindow.h"
#include "qso/dialogs/ValueInput.h"
#include "CallsQueueForm.h"
#include "qso/entrytools/KeyboardLayoutSwitch.h"
#include "qso/entrytools/PickListForms.h"
#include "qso/radio/QSOEntryRadio.h"
#include "qso/save/QSOEntrySave.h"
#include "controls/DropDownListForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/db/DataBaseModule.h"
#include "log/CallStatus.h"
#include "log/LogFields.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Sun.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QSpinBox>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("QSOEntryForm");
const QString kWindowClass = QStringLiteral("TQSOEntryForm");
const QString kRotorHint =
    QStringLiteral("Rotor connected!\r\nRight mouse click - Long Path\r\nLeft mouse click - Short Path");
constexpr int kRotorShortPathCommand = 40;
constexpr int kRotorLongPathCommand = 41;
// Base of the spot commands. The target number is added to it, so Telnet2 (target 2) sends 82 and
// the local spot (target 0) sends 80 itself.
constexpr int kSpotViaCommand = 80;
constexpr TColor kDefaultEditColor = 0xC0DCC0;
// Set by the constructor and cleared by the destructor. Callbacks that may outlive the window ask
// for this pointer when they run instead of keeping one of their own.
TQSOEntryForm* gQSOEntryForm = nullptr;

// Identifiers of 0 (no field) and -1 (the next-call edit) have no log field behind them and give
// an empty name, which callers test before they use field sizes or types.
QString LogFieldNameOf(int ident) { return ident > 0 ? GetLogFieldName(ident) : QString(); }

// An unknown name gives 0, the value LogFieldNameOf turns back into an empty name, so an edit with
// a wrong name is simply left unbound.
int LogFieldIdentOf(const QString& name)
{
    const int i = IndexOfLogField(name);
    return i > 0 ? i : 0;
}

// Null when there is no radio object. Callers then go on with an empty band and mode and a
// frequency of 0.
TTrxData* ActiveRadio()
{
    TTrx* trx = Trx();
    return trx ? &trx->Active() : nullptr;
}

// The entries of a section as name and value.
QList<std::pair<QString, QString>> IniEntries(const TZrIniFile& ini, const QString& section)
{
    QStringList lines;
    ini.ReadSection(section, lines);
    QList<std::pair<QString, QString>> entries;
    for (const QString& line : lines) {
        // Only the first equals sign parts name and value, so a caption such as "Pwr=W" stored as
        // "Dop1Label_3_Caption=Pwr=W" keeps its whole text.
        const int eq = line.indexOf(QLatin1Char('='));
        entries.append({line.left(eq), line.mid(eq + 1)});
    }
    return entries;
}

// Tells a stored key from a missing one, which a read with a default value cannot. The comparison
// is exact, upper and lower case included.
bool IniKeyExists(const TZrIniFile& ini, const QString& section, const QString& key)
{
    const auto entries = IniEntries(ini, section);
    return std::any_of(entries.begin(), entries.end(), [&key](const auto& e) { return e.first == key; });
}

// Removes one key of a section (the settings file keeps no other way).
void DeleteIniKey(TZrIniFile& ini, const QString& section, const QString& key)
{
    // The entries must be read before the section is erased. Then the others are written back in
    // their old order, so one deletion costs a rewrite of the whole section.
    const auto entries = IniEntries(ini, section);
    ini.EraseSection(section);
    for (const auto& [k, v] : entries)
        if (k != key)
            ini.WriteString(section, k, v);
}

// The call-sign key filter of an entry edit in `mode`, replacing the one it
// had; keys the window acts on pass it untouched.
void SetEntryKeyFilter(TEntryEdit* edit, uint8_t mode)
{
    // Deleting a QObject also takes it off as an event filter, so an edit has one key filter at
    // most. Deleting null does nothing, which covers the first call.
    delete edit->KeyFilter;
    TCallSignKeyFilter* filter = InstallCallSignKeyFilter(edit, kWindowClass, mode);
    // A plain Space belongs to the window, which uses it to change between the call edits or to go
    // to the next field. With a modifier it is left to the filter.
    filter->HandledByWindow = [](const QKeyEvent& event) {
        return event.key() == Qt::Key_Space && event.modifiers() == Qt::NoModifier;
    };
    edit->KeyFilter = filter;
}

void RemoveEntryKeyFilter(TEntryEdit* edit)
{
    // The pointer has to be cleared as well, because SetEntryKeyFilter deletes whatever it finds
    // there.
    delete edit->KeyFilter;
    edit->KeyFilter = nullptr;
}

const TZrIniFile* MainSettings() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

// Without main settings the default given by the caller counts, so each call site decides how the
// program behaves before the settings exist.
bool MainSetting(const QString& section, const QString& key, bool defaultValue)
{
    const TZrIniFile* ini = MainSettings();
    return ini ? ini->ReadBool(section, key, defaultValue) : defaultValue;
}

// The keyboard layout switch of the Name and QTH edits; a failure is shown.
void SwitchLayout(TKeyboardLayoutSwitch s)
{
    // This runs from focus handlers, and an exception must not travel through Qt's event delivery.
    // It is therefore caught here and shown as a message.
    try {
        ApplyKeyboardLayoutSwitch(s);
    } catch (const std::exception& e) {
        MSG(QStringLiteral("ClassName = ") + QString::fromLatin1(typeid(e).name()) + QStringLiteral("\r\n") +
                QString::fromLocal8Bit(e.what()),
            QStringLiteral("Error!"), MB_ICONERROR);
    }
}

// A font for an entry edit (its own font property) or any other widget.
void ApplyWidgetFont(QWidget* widget, const QFont& font)
{
    if (auto* edit = dynamic_cast<TEntryEdit*>(widget))
        edit->SetFont(font);
    else
        widget->setFont(font);
}

// The current call is told of a changed field (actions 2 to 6).
void TellCurrentCall(int8_t action)
{
    // Without an active call the change is told to nobody; the edit keeps its text all the same.
    if (TActiveCall* current = ActiveCall())
        current->SetAction(action);
}

}  // namespace

// One object for the whole program, made at the first call, so it can be filled before any entry
// window exists. Each member may be empty and may be set later.
TQSOEntryHooks& QSOEntryHooks()
{
    static TQSOEntryHooks hooks;
    return hooks;
}

TQSOEntryForm* QSOEntryForm() { return gQSOEntryForm; }

// The order matters. The menu ticks, panels and labels come first because building the lines reads
// them. The call-change handler is attached only after the lines and the stored settings are in
// place, so nothing set during construction counts as typing.
TQSOEntryForm::TQSOEntryForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QSOEntryForm"));
    setWindowTitle(QStringLiteral("QSO Entry"));
    gQSOEntryForm = this;
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    ColorForCountryMenu = AddCheckItem("ColorForCountryMenu", "Color for country", false);
    DropDownCallMenu = AddCheckItem("DropDownCallMenu", "Drop down callsign", false);
    EnterSaveQSOMenu = AddCheckItem("EnterSaveQSOMenu", "Enter - save QSO", false);
    SpaceNextFieldMenu = AddCheckItem("SpaceNextFieldMenu", "Space - go to next field", false);
    ChangeRSTbyUPDOWNkeysMenu = AddCheckItem("ChangeRSTbyUPDOWNkeysMenu", "Change RST by UP/DOWN keys", false);
    NormalModeMenu = AddCheckItem("NormalModeMenu", "Normal mode", true);
    AutoFontHeightMenu = AddCheckItem("AutoFontHeightMenu", "Auto Font Height", false);
    BigCallFieldMenu = AddCheckItem("BigCallFieldMenu", "Increased height of the Call field", true);
    AutoSetCursorEndCallMenu = AddCheckItem("AutoSetCursorEndCallMenu", "Auto set cursor to end of call after edit", false);
    CheckPortableMenu = AddCheckItem("CheckPortableMenu", "Not insert QTH, State etc. for /P, /M, /MM stations", false);
    CountryInfoMenu = AddCheckItem("CountryInfoMenu", "Show country info", true);
    AzDistLatLonInfoMenu = AddCheckItem("AzDistLatLonInfoMenu", "Show Azimuth/Distance info", true);
    WAZITUSunSetInfoMenu = AddCheckItem("WAZITUSunSetInfoMenu", "Show WAZ/ITU/Sun info", true);
    ShadowFieldsMenu = AddCheckItem("ShadowFieldsMenu", "Shadow not active fields", false);
    ShowFreqPanelMenu = AddCheckItem("ShowFreqPanelMenu", "Show freq panel", true);
    ShowInfoPanelMenu = AddCheckItem("ShowInfoPanelMenu", "Show info panel", true);
    ShowBottomPanelMenu = AddCheckItem("ShowBottomPanelMenu", "Show bottom panel", false);
    ShowButtonPanelMenu = AddCheckItem("ShowButtonPanelMenu", "Show button panel", false);
    ClearOnClickMenu = AddCheckItem("ClearOnClickMenu", "On Click", false);
    ClearOnDblClickMenu = AddCheckItem("ClearOnDblClickMenu", "On Dubble Click", false);
    AutoInsertCallToSpotMenu =
        AddCheckItem("AutoInsertCallToSpotMenu", "Auto insert call to spot (Ctrl+S for manually insert)", false);
    // Read by the radio fan-out: a retune away from the call clears it; a
    // spot under the receive frequency is taken while the call is empty.
    AutoClearCallFieldMenu = AddCheckItem("AutoClearCallFieldMenu", "Auto clear call field", false);
    AutoInsertSpotMenu = AddCheckItem("AutoInsertSpotMenu", "Auto insert spot", false);
    CheckStateCountyMenu = AddCheckItem("CheckStateCountyMenu", "Check for valid State/County", true);
    DXpedtionModeMenu = AddCheckItem("DXpedtionModeMenu", "DXpedtion mode", false);
    DXHunterModeMenu = AddCheckItem("DXHunterModeMenu", "DX hunter mode", false);
    SetDateTimeQSOMenu = AddCheckItem("SetDateTimeQSOMenu", "Set date/time/band/mode before save QSO", false);
    SaveToInternalCallbookWhenSaveMenu =
        AddCheckItem("SaveToInternalCallbookWhenSaveMenu", "Save call data to internal Callbook when save", false);
    GrabFocusMenu = AddCheckItem("GrabFocusMenu", "Grab focus from other Apps when Radio is Tuned", false);
    ShowCWSpeedMenu = AddCheckItem("ShowCWSpeedMenu", "Show CW Speed", false);
    AutoCopyCallToClipboardMenu =
        AddCheckItem("AutoCopyCallToClipboardMenu", "Auto-copying callsign to clipboard after selection", false);
    // The CW modes and the two clear-by-click items exclude each other.
    auto* cwModes = new QActionGroup(this);
    // An action group is exclusive by default, so ticking one mode unticks the other two.
    for (QAction* a : {NormalModeMenu, DXpedtionModeMenu, DXHunterModeMenu})
        cwModes->addAction(a);
    // These two are not put into a group because both may be off. Each one only unticks the other,
    // and unticking has no further effect.
    connect(ClearOnClickMenu, &QAction::toggled, this, [this](bool on) {
        if (on)
            ClearOnDblClickMenu->setChecked(false);
    });
    connect(ClearOnDblClickMenu, &QAction::toggled, this, [this](bool on) {
        if (on)
            ClearOnClickMenu->setChecked(false);
    });
    BuildPopupCommands();

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer->addLayout(layout, 1);
    FInfoPanel = new QWidget(this);
    FInfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    auto* infoLayout = new QVBoxLayout(FInfoPanel);
    infoLayout->setContentsMargins(2, 1, 2, 1);
    infoLayout->setSpacing(0);
    const auto label = [this](QWidget* parentWidget, const char* name) {
        auto* l = new QLabel(parentWidget);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    CountryInfoLabel = label(FInfoPanel, "CountryInfoLabel");
    AzimuthInfoLabel = label(FInfoPanel, "AzimuthInfoLabel");
    ZoneSunInfoLabel = label(FInfoPanel, "ZoneSunInfoLabel");
    infoLayout->addWidget(CountryInfoLabel);
    infoLayout->addWidget(AzimuthInfoLabel);
    infoLayout->addWidget(ZoneSunInfoLabel);
    layout->addWidget(FInfoPanel);

    FFramesPanel = new QWidget(this);
    FFramesPanel->setObjectName(QStringLiteral("FramesPanel"));
    FFramesPanel->setMinimumHeight(120);
    layout->addWidget(FFramesPanel, 1);
    FCallLabelPanel = new QWidget(FFramesPanel);
    FCallLabelPanel->setObjectName(QStringLiteral("CallLabelPanel"));
    CallLabel = label(FCallLabelPanel, "CallLabel");
    CallLabel->setText(QStringLiteral("Call"));
    CallLabel->setProperty("Tag", 1000);
    NextCallLabel = label(FCallLabelPanel, "NextCallLabel");
    NextCallLabel->setText(QStringLiteral("Next Call"));
    NextCallLabel->setProperty("Tag", 1000);
    CallCaptionLabel = label(FCallLabelPanel, "CallCaptionLabel");
    CallCaptionLabel->hide();
    CallsListBox = new QListWidget(FFramesPanel);
    // The object names given here are also the keys under which fonts and colours are stored, so
    // renaming a widget loses its stored look.
    CallsListBox->setObjectName(QStringLiteral("CallsListBox"));
    CallsListBox->hide();
    CallsListBox->installEventFilter(this);
    connect(CallsListBox, &QListWidget::itemClicked, this, [this] { TakeFromCallsList(); });

    auto* statusBar = new QWidget(this);
    StatusBar = statusBar;
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    const int widths[3] = {120, 110, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = label(statusBar, "StatusPanel");
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel") + QString::number(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        statusLayout->addWidget(StatusPanels[i]);
    }
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[0]->setStyleSheet(QStringLiteral("background-color: #00FF00"));
    // Without tracking, a widget gets mouse moves only while a button is held, and the rotor hint
    // would not appear on hovering.
    StatusPanels[0]->setMouseTracking(true);
    StatusPanels[0]->setContextMenuPolicy(Qt::PreventContextMenu);  // the right click turns the rotor
    StatusPanels[0]->installEventFilter(this);
    layout->addWidget(statusBar);
    BuildButtonPanel();
    outer->addWidget(ButtonPanel);
    // The filter on these passive parts is what lets a click beside the edits clear the fields;
    // the edits and field lines get theirs in BuildLines.
    for (QWidget* w : {static_cast<QWidget*>(FInfoPanel), static_cast<QWidget*>(FCallLabelPanel),
                       static_cast<QWidget*>(StatusBar), static_cast<QWidget*>(CountryInfoLabel),
                       static_cast<QWidget*>(AzimuthInfoLabel), static_cast<QWidget*>(ZoneSunInfoLabel),
                       static_cast<QWidget*>(CallLabel), static_cast<QWidget*>(NextCallLabel)})
        w->installEventFilter(this);

    SearchInLocalBaseTimer = new QTimer(this);
    SearchInLocalBaseTimer->setObjectName(QStringLiteral("SearchInLocalBaseTimer"));
    SearchInLocalBaseTimer->setInterval(100);
    // The stored interval is held between 100 and 3000 ms: a stored 20 becomes 100 and a stored
    // 9000 becomes 3000. Without settings the 100 ms set above stay.
    if (TZrIniFile* ini = ViewIni())
        SearchInLocalBaseTimer->setInterval(
            std::clamp(ini->ReadInteger(kSection, QStringLiteral("SearchInLocalBaseTimeout"), 100), 100, 3000));
    if (TZrIniFile* ini = ViewIni())
        SearchInInternetBaseTimeout =
            std::clamp(ini->ReadInteger(kSection, QStringLiteral("SearchInInternetBaseTimeout"), 3000), 100, 3000);
    // The internet search is run elsewhere, so both times are handed over here and again whenever
    // the user changes one of them.
    if (QSOEntryHooks().LookupTimeouts)
        QSOEntryHooks().LookupTimeouts(SearchInInternetBaseTimeout, SearchInLocalBaseTimer->interval());
    connect(SearchInLocalBaseTimer, &QTimer::timeout, this, [this] { SearchInLocalBaseTimerTimer(); });

    // The count is clamped because the stored number can be edited by hand and decides how many
    // frames are created.
    const int stored = ViewIni() ? ViewIni()->ReadInteger(kSection, QStringLiteral("LineEditCount"), 10) : 10;
    BuildLines(ClampLineEditCount(stored));
    // The field lines are laid out by hand over the panel's height: the
    // window's designed size.
    resize(480, 340);
    // The open window is looked up when a result arrives, not captured here, so a late result
    // finds null instead of a deleted window.
    SetFindDataForCallApplier(1, [](const TFindDataForCallDataClass& data) {
        if (TQSOEntryForm* form = QSOEntryForm())
            form->ApplyFindDataForCallResult(data);
    });
    SaveRestoreForm(this, ViewIni(), srfCreate, {}, TickItemProperties());
    // Called once by hand, because the toggles are connected only after the stored ticks have been
    // restored.
    ApplyPanelsVisibility();
    for (QAction* a : {ShowInfoPanelMenu, ShowBottomPanelMenu, ShowButtonPanelMenu})
        connect(a, &QAction::toggled, this, [this] { ApplyPanelsVisibility(); });
    for (QAction* a : {CountryInfoMenu, AzDistLatLonInfoMenu, WAZITUSunSetInfoMenu})
        connect(a, &QAction::toggled, this, [this] { InfoLabelsCaption(); });
    connect(AutoFontHeightMenu, &QAction::toggled, this, [this](bool on) {
        if (!on)
            RestoreLines();  // the stored fonts come back first
        FramesPanelResize();
    });
    RegisterActiveCallOwner(this);
    // From here on a changed call text runs CallEditChange.
    AttachCallChange(true);
    // The hooks are read when a key comes, so a contest window opened later counts.
    TQSOEntryHotKeyHooks keys;
    keys.ContestWindowExists = [] { return QSOEntryHooks().ContestWindowOpen && QSOEntryHooks().ContestWindowOpen(); };
    keys.ContestWindowVisible = [] { return QSOEntryHooks().ContestWindowVisible && QSOEntryHooks().ContestWindowVisible(); };
    keys.ContestKeyDown = [](int) {
        if (QSOEntryHooks().ContestKeyDown)
            QSOEntryHooks().ContestKeyDown(Qt::Key_QuoteLeft, Qt::NoModifier);
    };
    // The system-wide key takes the same way as the key pressed in the window, so the setting that
    // governs clearing in FormKeyDown holds for both.
    keys.EntryKeyDown = [this](int) { FormKeyDown(Qt::Key_QuoteLeft, Qt::NoModifier); };
    keys.SetFocusToQSOEntryForm = [] {
        if (ProgramServices().SetFocusToQSOEntryForm)
            ProgramServices().SetFocusToQSOEntryForm();
    };
    FHotKeys = std::make_unique<TQSOEntryHotKeys>(this, std::move(keys));
    RegisterHotKeys();
    DateTimer = new QTimer(this);
    DateTimer->setInterval(1000);
    connect(DateTimer, &QTimer::timeout, this, [this] { SetDateTimerTimer(); });
    DateTimer->start();
    // Sets the title at once; the first tick would come only a second later.
    SetDateTimerTimer();
    // The window translates its own texts (the main window does not for it).
    TranslateComponent(this, LanguageFilePath(), true);
}

// Runs once a second. In edit mode the title is a fixed warning; otherwise it shows the number of
// the active radio, 1 when there is none, with the UTC date and time.
void TQSOEntryForm::SetDateTimerTimer()
{
    if (EditMode) {
        setWindowTitle(QStringLiteral("Edit mode!"));
        return;
    }
    const TDateTime now = UTCNow();
    setWindowTitle(QStringLiteral("Radio%1 (%2 %3)")
                       .arg(Trx() ? Trx()->ActiveNumber() : 1)
                       .arg(QLocale().toString(DateTimeToQDate(now), QLocale::ShortFormat), TimeToStr24System(now)));
}

// Null is passed on when there are no main settings. The window calls this from the constructor
// and at each showing, as closing has released the keys.
void TQSOEntryForm::RegisterHotKeys()
{
    FHotKeys->RegisterHotKeys(StationHooks().MainIni ? StationHooks().MainIni() : nullptr);
}

void TQSOEntryForm::UnRegisterHotKeys() { FHotKeys->UnRegisterHotKeys(); }

bool TQSOEntryForm::HotKeysRegistered() const { return FHotKeys->Registered(); }

// A closed window is only hidden and may be shown again, so the keys are released here and taken
// back in showEvent.
void TQSOEntryForm::closeEvent(QCloseEvent* e)
{
    UnRegisterHotKeys();
    QWidget::closeEvent(e);
}

// What could still call into the window is cut off step by step, while the state is saved as long
// as the widgets exist. The look-up thread is deleted after its timer has stopped, so no new one
// can be started in between.
TQSOEntryForm::~TQSOEntryForm()
{
    FHotKeys.reset();
    UnregisterActiveCallOwner(this);
    HideHintWindow();
    SaveRestoreForm(this, ViewIni(), srfDestroy, {}, TickItemProperties());
    AttachCallChange(false);
    SearchInLocalBaseTimer->stop();
    DateTimer->stop();
    delete QSOEntryDataThread;  // waits for it
    QSOEntryDataThread = nullptr;
    if (TZrIniFile* ini = ViewIni())
        ini->WriteInteger(kSection, QStringLiteral("SearchInLocalBaseTimeout"), SearchInLocalBaseTimer->interval());
    if (TZrIniFile* ini = ViewIni())
        ini->WriteInteger(kSection, QStringLiteral("SearchInInternetBaseTimeout"), SearchInInternetBaseTimeout);
    // Takes the applier away, so a result that is still queued for the main thread is dropped.
    SetFindDataForCallApplier(1, {});
    if (gQSOEntryForm == this)
        gQSOEntryForm = nullptr;
    // Hidden while whole: closed later by Qt, the edits' focus-out would
    // call back into this half-destroyed form.
    hide();
}

TZrIniFile* TQSOEntryForm::ViewIni() const { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// The stored tick is read under the object name plus "_Checked", and the design default counts
// only when nothing is stored. The item is also remembered in FTickItems, from which the list of
// properties to save is made.
QAction* TQSOEntryForm::AddCheckItem(const QString& name, const QString& caption, bool designDefault)
{
    auto* a = PopupMenu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    const TZrIniFile* ini = ViewIni();
    a->setChecked(ini ? ini->ReadBool(kSection, name + QStringLiteral("_Checked"), designDefault) : designDefault);
    FTickItems << a;
    return a;
}

// The same list has to be given to SaveRestoreForm on creating and on destroying, so it is always
// built from FTickItems. An item made with AddCheckItem is included without further work.
QStringList TQSOEntryForm::TickItemProperties() const
{
    QStringList props;
    for (const QAction* a : FTickItems)
        props << a->objectName() + QStringLiteral(".checked");
    return props;
}

void TQSOEntryForm::ApplyPanelsVisibility()
{
    FInfoPanel->setVisible(ShowInfoPanelMenu->isChecked());
    StatusBar->setVisible(ShowBottomPanelMenu->isChecked());
    ButtonPanel->setVisible(ShowButtonPanelMenu->isChecked());
}

// The call edit does not exist until the first BuildLines, so null is possible here and gives an
// empty call.
QString TQSOEntryForm::OwnerCall() const { return CallEdit ? CallEdit->Text() : QString(); }

// Returns false for a hidden window and leaves the focus alone. Otherwise the window is activated
// and the caret is put behind the call.
bool TQSOEntryForm::FocusCallEdit()
{
    if (!isVisible())
        return false;
    activateWindow();
    FocusEdit(CallEdit, true);
    return true;
}

// --- Field lines -------------------------------------------------------------

void TQSOEntryForm::BuildLines(int lineCount)
{
    // The call edit is deleted and made anew below, and filling it must not count as typing. The
    // handler comes back at the end only if it was on, so the first build in the constructor
    // leaves it off.
    const bool wasAttached = FCallChangeAttached;
    AttachCallChange(false);
    for (TLineEditFrame* f : FLineEditFrames)
        delete f;
    // The tab list holds plain pointers to the deleted edits, so it has to be emptied together
    // with the frames.
    FLineEditFrames.clear();
    FTabOrderList.clear();
    for (int n = 0; n < lineCount; ++n) {
        auto* frame = new TLineEditFrame(FFramesPanel, n, n == 0 ? qefCallFrame : qefEditFrame, this);
        frame->Dop1Edit->Tags = 2 * n;
        frame->Dop2Edit->Tags = 2 * n + 1;
        FTabOrderList << frame->Dop1Edit << frame->Dop2Edit;
        if (n == 0) {
            CallEdit = frame->Dop1Edit;
            NextCallEdit = frame->Dop2Edit;
            SaveButton = frame->SaveButton;
            CallEdit->Tag = lfCall;
            NextCallEdit->Tag = lfNextCall;
            CallEdit->OnKeyDown = [this](int& key, Qt::KeyboardModifiers m) { CallEditKeyDown(key, m); };
            NextCallEdit->OnKeyDown = [this](int& key, Qt::KeyboardModifiers m) { NextCallEditKeyDown(key, m); };
            // The list of calls closes when the call edit loses the focus, except when the focus
            // went into the list itself; otherwise it would vanish as soon as the user stepped
            // into it.
            CallEdit->OnExit = [this] {
                if (!Focused(CallsListBox))
                    CallsListBox->hide();
            };
            SetEntryKeyFilter(CallEdit, cskCall);
            SetEntryKeyFilter(NextCallEdit, cskCall);
            connect(SaveButton, &QToolButton::clicked, this, [] {
                if (QSOEntryHooks().SaveQSO)
                    QSOEntryHooks().SaveQSO();
            });
        } else {
            // The default field names serve as captions too. RestoreLines then replaces both
            // binding and caption by what the user has stored.
            const auto [first, second] = DefaultLineFieldNames(n);
            frame->Dop1Edit->Tag = LogFieldIdentOf(first);
            frame->Dop2Edit->Tag = LogFieldIdentOf(second);
            frame->Dop1Label->setText(first);
            frame->Dop2Label->setText(second);
        }
        for (TEntryEdit* e : {frame->Dop1Edit, frame->Dop2Edit})
            WireEdit(e);
        frame->installEventFilter(this);
        // The call line has no captions of its own, so its two pointers are null.
        for (QLabel* l : {frame->Dop1Label, frame->Dop2Label})
            if (l)
                l->installEventFilter(this);
        frame->show();
        FLineEditFrames.push_back(frame);
    }
    // A stable sort keeps edits with the same number in line order. RestoreLines sorts again once
    // the stored numbers are known.
    std::stable_sort(FTabOrderList.begin(), FTabOrderList.end(), [](auto* a, auto* b) { return a->Tags < b->Tags; });
    for (TEntryEdit* e : FTabOrderList)
        e->SetOverShadowNotActive(ShadowFieldsMenu->isChecked());
    RestoreLines();
    // New frames have no geometry until this runs, and the restored captions and second edits
    // decide the widths.
    FramesPanelResize();
    if (wasAttached)
        AttachCallChange(true);
}

// Holds what is common to all edits whatever their field. AttachFieldBehaviour resets the other
// callbacks when a field changes but does not touch these two, so this is needed only once per
// edit.
void TQSOEntryForm::WireEdit(TEntryEdit* edit)
{
    edit->installEventFilter(this);
    edit->setContextMenuPolicy(Qt::NoContextMenu);  // the window's popup menu
    // The field dialog is modal, so it is opened from the event loop after the mouse press has
    // been handled, not from inside the press. The window is the timer's context, which drops the
    // call if the window goes first.
    edit->OnMouseDown = [this, edit](QMouseEvent* m) {
        if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ControlModifier))
            QTimer::singleShot(0, this, [this, edit] { SetLogField(edit); });
    };
    edit->OnKeyPress = [this](QChar& key) { KeyPressFilter(key); };
}

void TQSOEntryForm::RestoreLines()
{
    // Puts look, binding, behaviour and start value of the edits back to the stored state. It may
    // run at any time, not just after a build, and apart from the call edit it sets the texts anew
    // from the station data.
    TZrIniFile* ini = ViewIni();
    for (TLineEditFrame* frame : FLineEditFrames) {
        for (TEntryEdit* e : {frame->Dop1Edit, frame->Dop2Edit}) {
            const QString name = e->objectName();
            QColor color = ColorToQColor(kDefaultEditColor);
            if (ini) {
                QFont font = e->Font();
                // The present font is the default of the read, so a line without a stored font
                // keeps the one it has.
                ini->ReadFont(font, kSection, name, font);
                e->SetFont(font);
                color = ini->ReadColor(kSection, name + QStringLiteral("_Color"), color);
            }
            e->SetColor(color);
            // The call edit is always the first in the tab order and always bound to the call, so
            // only its font and colour are restored. Both are also kept aside, because the shown
            // ones change with the status of the call.
            if (e == CallEdit) {
                e->Tags = 0;
                e->TabStop = true;
                FStoredCallColor = color;
                FStoredCallFont = e->Font();
                continue;
            }
            if (ini) {
                e->Tags = ini->ReadInteger(kSection, name + QStringLiteral("_TabOrder"), e->Tags);
                e->TabStop = ini->ReadBool(kSection, name + QStringLiteral("_TabStop"), e->TabStop);
                e->ClearField = ini->ReadInteger(kSection, name + QStringLiteral("_ClearField"), e->ClearField);
                const QString oldKey = name + QStringLiteral("_Tag");
                if (IniKeyExists(*ini, kSection, oldKey)) {
                    e->Tag = OldFieldTagToLogFieldIndex(ini->ReadInteger(kSection, oldKey, 0));
                    DeleteIniKey(*ini, kSection, oldKey);
                } else {
                    e->Tag = ini->ReadInteger(kSection, name + QStringLiteral("_FieldIdent"), e->Tag);
                }
            }
            // The text is set before the behaviour is attached. On a fresh edit no change handler
            // exists yet, so nobody is told of the start value.
            RestoreValueForEdit(e);
            if (e != NextCallEdit)
                AttachFieldBehaviour(e);
        }
        // A second edit is shown unless the settings say otherwise. Its caption follows it, which
        // on the call line is the separate "Next Call" label.
        const bool second = ini ? ini->ReadBool(kSection, frame->Dop2Edit->objectName() + QStringLiteral("_Visible"), true) : true;
        frame->Dop2Edit->setVisible(second);
        if (frame->FrameNumber == 0) {
            NextCallLabel->setVisible(second);
        } else {
            for (QLabel* l : {frame->Dop1Label, frame->Dop2Label})
                if (ini)
                    l->setText(ini->ReadString(kSection, l->objectName() + QStringLiteral("_Caption"), l->text()));
            frame->Dop2Label->setVisible(second);
        }
    }
    // The stored tab numbers may differ from the defaults, and SelectNextField relies on the list
    // being in their order.
    std::stable_sort(FTabOrderList.begin(), FTabOrderList.end(), [](auto* a, auto* b) { return a->Tags < b->Tags; });
}

// Writes the same keys that RestoreLines reads, under the object names of the edits and captions.
// Without view settings nothing is kept.
void TQSOEntryForm::SaveLines()
{
    TZrIniFile* ini = ViewIni();
    if (!ini)
        return;
    for (TLineEditFrame* frame : FLineEditFrames) {
        for (TEntryEdit* e : {frame->Dop1Edit, frame->Dop2Edit}) {
            const QString name = e->objectName();
            QFont font = e->Font();
            if (AutoFontHeightMenu->isChecked()) {
                // The chosen size stays; the automatic one is never stored.
                QFont storedFont = font;
                ini->ReadFont(storedFont, kSection, name, font);
                font.setPointSize(storedFont.pointSize());
            }
            ini->WriteFont(kSection, name, font);
            // The call edit may be showing a status or dupe colour at this moment, so the colour
            // chosen by the user is written instead of the visible one.
            ini->WriteColor(kSection, name + QStringLiteral("_Color"), e == CallEdit ? FStoredCallColor : e->Color());
            ini->WriteInteger(kSection, name + QStringLiteral("_FieldIdent"), e->Tag);
            // Tab number, tab stop and clearing are fixed for the call edit and are not read back
            // either.
            if (e == CallEdit)
                continue;
            ini->WriteInteger(kSection, name + QStringLiteral("_TabOrder"), e->Tags);
            ini->WriteBool(kSection, name + QStringLiteral("_TabStop"), e->TabStop);
            ini->WriteInteger(kSection, name + QStringLiteral("_ClearField"), e->ClearField);
        }
        ini->WriteBool(kSection, frame->Dop2Edit->objectName() + QStringLiteral("_Visible"), frame->Dop2Edit->Shown());
        if (frame->FrameNumber > 0)
            for (QLabel* l : {frame->Dop1Label, frame->Dop2Label})
                ini->WriteString(kSection, l->objectName() + QStringLiteral("_Caption"), l->text());
    }
}

// Called when the lines are restored and when the user binds an edit to another field. All
// callbacks, the letter case, the length limit and the key filter are therefore put back to
// neutral first, or the old field's behaviour would remain. The switch then adds what the new
// field needs.
void TQSOEntryForm::AttachFieldBehaviour(TEntryEdit* e)
{
    e->OnEnter = [e] { e->SelectAll(); };
    e->OnExit = nullptr;
    e->OnKeyDown = nullptr;
    e->OnChange = nullptr;
    e->OnDblClick = [this, e] { FieldLastValue(e); };
    e->SetCharCase(TEditCharCase::ecNormal);
    e->SetMaxLength(0);
    RemoveEntryKeyFilter(e);
    // The window's filtered edits all use the state class.
    const auto keyFilter = [e] { SetEntryKeyFilter(e, cskState); };
    const auto upper = [e] { e->SetCharCase(TEditCharCase::ecUpperCase); };
    // Makes the change handler of the Name and QTH edits. The text is capitalised first if asked,
    // and the external programs are then told the final text.
    const auto capitalising = [this, e](const QString& linkField, bool capitalise) {
        e->OnChange = [this, e, linkField, capitalise] {
            const QString text = e->Text();
            if (capitalise && !text.isEmpty()) {
                const QString c = CapitalizeWords(text);
                if (c != text) {
                    const int caret = e->TextPosition();
                    // The handler is moved off the edit while the corrected text is put in, so
                    // SetText cannot start it again. The caret goes back to its old place, which
                    // lets the user go on typing in the middle of a word.
                    auto handler = std::move(e->OnChange);
                    e->SetText(c);
                    e->SetTextPosition(caret);
                    e->OnChange = std::move(handler);
                }
            }
            if (QSOEntryHooks().SetExtProgQSOField)
                QSOEntryHooks().SetExtProgQSOField(linkField, e->Text());
        };
    };
    // Replaces the plain select-all on entering by one that first chooses the keyboard layout for
    // the country of the call, and sets the layout back on leaving. The settings are read at each
    // focus change, so a changed option works at once.
    const auto layoutSwitch = [this, e] {
        e->OnEnter = [this, e] {
            const bool russian = IsKeyboardLayoutAvailable(QStringLiteral("ru"));
            SwitchLayout(LayoutSwitchOnEnter(CountryData().MainPref, russian,
                                             MainSetting(QStringLiteral("Language"), QStringLiteral("SwitchToRussian"), false)));
            e->SelectAll();
        };
        e->OnExit = [] {
            SwitchLayout(LayoutSwitchOnExit(MainSetting(QStringLiteral("Language"), QStringLiteral("ChangeToEnglish"), true)));
        };
    };
    const auto tellOnChange = [e](int8_t action) { e->OnChange = [action] { TellCurrentCall(action); }; };
    // Fields without a case of their own keep the neutral behaviour: everything selected on
    // entering, and the last logged value fetched on a double click.
    switch (e->Tag) {
    case lfVia:
    case lfOperator:
    case lfMyState:
        keyFilter();
        upper();
        break;
    case lfName:
        layoutSwitch();
        capitalising(QStringLiteral("Name"), true);
        break;
    case lfQTH:
        layoutSwitch();
        capitalising(QStringLiteral("QTH"), MainSetting(QStringLiteral("Language"), QStringLiteral("QTHUpperLetter"), true));
        break;
    case lfIOTA:
    case lfMyIOTA:
        keyFilter();
        upper();
        // Checked on leaving and not while typing, since a half-typed number is still invalid. The
        // message does not change the text.
        e->OnExit = [e] {
            if (!IsValidIOTA(e->Text()))
                MSG(e->Text() + QStringLiteral(" is an invalid IOTA number") + QStringLiteral("\r\n") +
                        QStringLiteral("Valid IOTA number as EU-123"),
                    QStringLiteral("Invalid IOTA"), MB_ICONERROR | MB_TOPMOST);
        };
        // Only the other station's island is looked up and told to the current call; the own one
        // has just the filter and the check.
        if (e->Tag == lfIOTA) {
            e->OnChange = [e] {
                const QString iota = e->Text();
                // The description is asked for only when the number is complete and valid and the
                // database module exists, so typing does not cause a look-up at each key.
                if (!iota.isEmpty() && IsValidIOTA(iota) && DataBaseModule) {
                    const QString island = DataBaseModule->GetIOTADescription(iota);
                    e->setToolTip(island);
                    if (!island.isEmpty())
                        ShowHintWindow(e, e->mapToGlobal(QPoint(0, e->height())), island, 3000, 0);
                }
                TellCurrentCall(4);
            };
            // Replaces the last-value look-up by a list of the islands that fit the typed call.
            e->OnDblClick = [this, e] {
                QStringList islands;
                GetIOTAListForCall(CallEdit->Text(), islands);
                ShowDropDown(e, islands);
            };
        }
        break;
    case lfWWLoc:
    case lfMyLocator:
        keyFilter();
        upper();
        e->OnChange = [this, e] {
            // Action 5 refreshes the labels when this window owns the call.
            const TActiveCall* current = ActiveCall();
            if (!current || current->Form() != this)
                InfoLabelsCaption();
            // Sent in either case. The labels are refreshed directly above only if another window
            // owns the call, or no call is active, because the action would not do it then.
            TellCurrentCall(5);
            if (e->Tag == lfWWLoc && QSOEntryHooks().SetExtProgQSOField)
                QSOEntryHooks().SetExtProgQSOField(QStringLiteral("Locator"), e->Text());
        };
        break;
    case lfState:
        keyFilter();
        upper();
        tellOnChange(2);
        // The present code goes into the chooser and is overwritten only when the user has picked
        // one, so cancelling leaves the edit as it is.
        e->OnDblClick = [this, e] {
            QString code = e->Text();
            if (SelectStateOrCounty(CountryData().MainPref, QString(), code, StateCountyKindState))
                e->SetText(code);
        };
        break;
    case lfCounty:
        tellOnChange(3);
        e->OnDblClick = [this, e] {
            QString code = e->Text();
            // The counties on offer depend on the state, which is read from the state edit of this
            // window. It is empty if no shown edit carries that field.
            if (SelectStateOrCounty(CountryData().MainPref, GetTextFromEditForLogField(lfState), code, StateCountyKindCounty))
                e->SetText(code);
        };
        break;
    case lfContestName:
        e->OnDblClick = [this, e] {
            TContestIDForm list(this);
            if (list.exec() == QDialog::Accepted && !ChosenContestID().isEmpty())
                e->SetText(ChosenContestID());
        };
        break;
    case lfPropagationMode:
        upper();
        e->OnDblClick = [this, e] { ShowDropDown(e, PropagationModes()); };
        // Page Down and Ctrl+Down open the list as a double click does. The key is set to 0 first,
        // which marks it as used up for the edit.
        e->OnKeyDown = [this, e](int& key, Qt::KeyboardModifiers m) {
            if (key == Qt::Key_PageDown || (key == Qt::Key_Down && m == Qt::ControlModifier)) {
                key = 0;
                ShowDropDown(e, PropagationModes());
            }
        };
        break;
    case lfEMail:
        e->OnDblClick = [e] {
            if (QSOEntryHooks().EMailWindow)
                QSOEntryHooks().EMailWindow(e->Text());
        };
        break;
    case lfWFF:
        upper();
        tellOnChange(6);
        break;
    case lfContestNrSend:
    case lfContestNrReceive:
        upper();
        break;
    case lfRSTR:
    case lfRSTS:
        // Selects a single character instead of the whole report, so one typed digit changes that
        // place and leaves the rest.
        e->OnEnter = [e] {
            e->SetSelStart(1);
            e->SetSelLength(1);
        };
        e->OnKeyDown = [this, e](int& key, Qt::KeyboardModifiers m) { ReportKey(e, key, m); };
        // One handler serves both reports. The field is looked up in the edit's tag when the
        // change happens.
        e->OnChange = [e] {
            if (QSOEntryHooks().SetExtProgQSOField)
                QSOEntryHooks().SetExtProgQSOField(e->Tag == lfRSTR ? QStringLiteral("RSTR") : QStringLiteral("RSTS"), e->Text());
        };
        break;
    default:
        break;
    }
    // The length limit comes from the log's own field size and is set last, for any field. An edit
    // without a field stays without a limit.
    const QString field = LogFieldNameOf(e->Tag);
    if (!field.isEmpty())
        e->SetMaxLength(GetLogFieldSize(field));
}

// Changes the report only for a plain Up or Down with the menu item ticked. FormKeyDown lets these
// keys through to a report edit under the same tick and uses them to change fields otherwise.
void TQSOEntryForm::ReportKey(TEntryEdit* edit, int& key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier || (key != Qt::Key_Up && key != Qt::Key_Down) ||
        !ChangeRSTbyUPDOWNkeysMenu->isChecked())
        return;
    edit->SetText(ChangeReportByKey(edit->Text(), key == Qt::Key_Up));
    edit->SetTextPosition(int(edit->Text().size()));
    // Used up here, so the edit does not move its caret as well.
    key = 0;
}

// Returns the first match in line order, or null. A second edit counts only while it is shown, so
// a hidden binding neither gives nor receives data.
TEntryEdit* TQSOEntryForm::FindEditForLogField(int fieldIdent) const
{
    for (TLineEditFrame* f : FLineEditFrames) {
        if (f->Dop1Edit->Tag == fieldIdent)
            return f->Dop1Edit;
        if (f->Dop2Edit->Tag == fieldIdent && f->Dop2Edit->Shown())
            return f->Dop2Edit;
    }
    return nullptr;
}

// A field carried by no shown edit gives an empty text, just like an empty edit; callers cannot
// tell the two apart.
QString TQSOEntryForm::GetTextFromEditForLogField(int fieldIdent) const
{
    const TEntryEdit* e = FindEditForLogField(fieldIdent);
    return e ? e->Text() : QString();
}

// Sets the text of the edit bound to a field and does nothing if there is none. With onlyIfEmpty a
// text already there is kept, yet it is still fitted to the field and the caret still goes to its
// end.
void TQSOEntryForm::SetTextForEditForLogField(int fieldIdent, const QString& text, bool onlyIfEmpty,
                                              bool notUseOnChangeEvent)
{
    TEntryEdit* e = FindEditForLogField(fieldIdent);
    if (!e)
        return;
    // The change handler is taken off for the whole method, because both the new text and its
    // shortened form would trigger it.
    std::function<void()> handler;
    if (notUseOnChangeEvent)
        handler = std::exchange(e->OnChange, nullptr);
    if (!onlyIfEmpty || e->Text().isEmpty())
        e->SetText(text);
    const QString field = LogFieldNameOf(fieldIdent);
    if (!field.isEmpty() && LogFieldTable()) {
        // The text is cut to what the log field can hold. SetText is called again only if that
        // changed something, which saves a second run of the change handler.
        TZrFieldDef def{field, GetLogFieldType(field), GetLogFieldSize(field)};
        const QString cut = FitTextToField(def, e->Text());
        if (cut != e->Text())
            e->SetText(cut);
    }
    e->SetTextPosition(int(e->Text().size()));
    if (notUseOnChangeEvent)
        e->OnChange = std::move(handler);
}

// Lists the fields in line order without the call line. Unbound edits add an empty name, so the
// list can hold blanks.
void TQSOEntryForm::GetVisibleLogFields(QStringList& fields) const
{
    fields.clear();
    for (TLineEditFrame* f : FLineEditFrames) {
        if (f->FrameNumber == 0)
            continue;
        fields << LogFieldNameOf(f->Dop1Edit->Tag);
        if (f->Dop2Edit->Shown())
            fields << LogFieldNameOf(f->Dop2Edit->Tag);
    }
}

QString TQSOEntryForm::FindFieldNameForEdit(const TEntryEdit* edit) const { return edit ? LogFieldNameOf(edit->Tag) : QString(); }

// Gives the start value of a field: the station's own data for the fields listed, an empty text
// for all others. Used on restoring the lines and, at each new call, for edits whose ClearField is
// 0.
void TQSOEntryForm::RestoreValueForEdit(TEntryEdit* edit)
{
    const TMyData& d = MyData();
    QString value;
    switch (edit->Tag) {
    case lfUser1: value = d.GetUser1(); break;
    case lfUser2: value = d.GetUser2(); break;
    case lfUser3: value = d.GetUser3(); break;
    case lfOperator: value = d.GetOperator(); break;
    case lfMyState: value = d.GetState(); break;
    case lfMyCounty: value = d.GetCounty(); break;
    case lfMyIOTA: value = d.GetIOTA(); break;
    case lfMyLocator: value = d.GetLocator(); break;
    case lfMyWFF: value = d.GetWFF(); break;
    case lfMyRIG: value = d.GetTrcvr(); break;
    case lfMyPower: value = d.GetPower(); break;
    case lfMyAnt: value = d.GetAntenna(); break;
    default: break;
    }
    edit->SetText(value);
}

QStringList TQSOEntryForm::DuplicateBindingWarnings() const
{
    QStringList names;
    GetVisibleLogFields(names);
    return DuplicateFieldWarnings(names);
}

// Fetches what was last logged for this call in the field of the edit. Call, field, log name and
// database file must all be known, otherwise nothing happens.
void TQSOEntryForm::FieldLastValue(TEntryEdit* edit)
{
    const QString call = CallEdit->Text();
    const QString field = FindFieldNameForEdit(edit);
    const QString log = StationHooks().CurrentLogName ? StationHooks().CurrentLogName() : QString();
    const QString file = StationHooks().LogDatabaseFileName ? StationHooks().LogDatabaseFileName() : QString();
    if (call.isEmpty() || field.isEmpty() || log.isEmpty() || file.isEmpty())
        return;
    // A connection local to this block is used. Database errors are shown as a message here, since
    // the method runs from a double-click handler.
    try {
        TZrConnection c;
        c.Open(file);
        // The leading colons call the free function of the same name, which this method would
        // otherwise hide. An empty value is not put in, so text already typed survives.
        const QString value = ::FieldLastValue(c, log, field, call);
        if (!value.isEmpty())
            edit->SetText(value);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
    }
}

// Moves the focus along the sorted tab list. Entries are passed on with two flags, shown and tab
// stop, and NextNavIndex picks the target; a negative answer leaves the focus where it is.
void TQSOEntryForm::SelectNextField(bool forward)
{
    std::vector<TNavEntry> nav;
    int current = -1;
    for (int i = 0; i < FTabOrderList.size(); ++i) {
        TEntryEdit* e = FTabOrderList[i];
        // Visibility is asked relative to this window, so the answer is the same while the window
        // itself is hidden.
        nav.push_back({e->Shown() && e->parentWidget()->isVisibleTo(this), e->TabStop});
        if (Focused(e))
            current = i;
    }
    const int next = NextNavIndex(nav, current, forward);
    if (next >= 0)
        FTabOrderList[next]->setFocus(Qt::TabFocusReason);
}

// Lays out the field lines by hand from the height of the panel. Anything that changes captions,
// fonts, the number of lines or the shown second edits has to call it afterwards.
void TQSOEntryForm::FramesPanelResize()
{
    if (FLineEditFrames.empty())
        return;
    const int lines = int(FLineEditFrames.size());
    const TFieldLinesGeometry g =
        FieldLinesGeometry(FFramesPanel->height(), lines, AutoFontHeightMenu->isChecked(), BigCallFieldMenu->isChecked(),
                           CallLabel->sizeHint().height(), std::max(logicalDpiY(), 1));
    // The widest caption of each column sets the width for all lines, so that the edits stand
    // under one another. The call line has no captions and is left out.
    int label1 = 0, label2 = 0;
    for (TLineEditFrame* f : FLineEditFrames)
        if (f->FrameNumber > 0) {
            label1 = std::max(label1, f->Dop1Label->sizeHint().width());
            label2 = std::max(label2, f->Dop2Label->sizeHint().width());
        }
    FCallLabelPanel->setGeometry(0, 0, FFramesPanel->width(), g.LabelPanelHeight);
    int top = g.LabelPanelHeight;
    for (TLineEditFrame* f : FLineEditFrames) {
        f->Label1Width = label1;
        f->Label2Width = label2;
        const int h = f->FrameNumber == 0 ? g.CallLineHeight : g.LineHeight;
        f->setGeometry(0, top, FFramesPanel->width(), h);
        // Called explicitly because Qt sends no resize event when only the caption widths have
        // changed.
        f->DoResize();
        top += h;
    }
    // The two call captions lie in a panel of their own above the lines, so they are moved to the
    // left edges of their edits only after those have been placed.
    CallLabel->move(CallEdit->x(), 1);
    CallLabel->adjustSize();
    CallCaptionLabel->move(CallLabel->geometry().right() + 3, 1);
    NextCallLabel->move(NextCallEdit->x(), 1);
    NextCallLabel->adjustSize();
    const QRect line0 = FLineEditFrames[0]->geometry();
    // The list fills the space under the call line. With a panel 300 high and the line ending at
    // 49, it starts at 50 and is 300 - 3 - 49 - 1 = 247 high, which leaves 3 pixels free. It never
    // gets lower than 20.
    CallsListBox->setGeometry(CallEdit->x(), line0.bottom() + 1, CallEdit->width(),
                              std::max(20, FFramesPanel->height() - 3 - line0.bottom() - 1));
}

void TQSOEntryForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FramesPanelResize();
}

// The warnings about a field bound to more than one edit come at each showing. The hot keys are
// registered again because closing released them, and the layout is redone with the final sizes.
void TQSOEntryForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    for (const QString& w : DuplicateBindingWarnings())
        MSG(w, QStringLiteral("Warning!"), MB_ICONERROR | MB_TOPMOST);
    FramesPanelResize();
    InfoLabelsCaption();
    RegisterHotKeys();
}

// --- Call typing ----------------------------------------------------------------

void TQSOEntryForm::AttachCallChange(bool on)
{
    // The wish is remembered even when there is no edit yet, because BuildLines asks this flag to
    // decide whether the new edit gets the handler.
    FCallChangeAttached = on;
    if (!CallEdit)
        return;
    if (on)
        CallEdit->OnChange = [this] { CallEditChange(CallEdit); };
    else
        CallEdit->OnChange = nullptr;
}

// The underlined "Call" caption is the only sign that automatic filling is off. In that state
// CallEditChange leaves the fields alone and starts no look-up.
void TQSOEntryForm::SetAutoInsertData(bool value)
{
    if (value == FAutoInsertData)
        return;
    FAutoInsertData = value;
    QFont f = CallLabel->font();
    f.setUnderline(!value);
    CallLabel->setFont(f);
}

// True only with the menu item ticked. It is used to keep a home QTH, state, county and locator
// away from a station that is not at home.
bool TQSOEntryForm::IsPortableCall() const
{
    return CheckPortableMenu->isChecked() && IsPortableOrMobileCall(CallEdit->Text());
}

// Asks for the focus widget of this window, which Qt keeps while another window is active, so the
// answer does not depend on activation.
bool TQSOEntryForm::Focused(const QWidget* widget) const { return widget && focusWidget() == widget; }

void TQSOEntryForm::FocusEdit(TEntryEdit* edit, bool caretToEnd)
{
    edit->setFocus();
    if (caretToEnd)
        edit->SetTextPosition(int(edit->Text().size()));
}

// The centre of the window: runs at each change of the call text. With automatic filling on, it
// resets the fields, colours the call and starts the search delay; in either case it then tells
// the active call and the rotor.
void TQSOEntryForm::CallEditChange(QObject* sender)
{
    // Setting the call edit from within this method starts its handler again. The flag makes that
    // inner call return at once, and the outer one goes on with the new text.
    if (ProgramState() != psWorking || FInCallChange)
        return;
    FInCallChange = true;
    TQSOEntryHooks& h = QSOEntryHooks();
    TTrxData* radio = ActiveRadio();
    // Each change stops the running delay, so the search starts only when the user has paused for
    // the full interval.
    SearchInLocalBaseTimer->stop();
    StopAutoCQ();
    CallCaptionLabel->hide();
    CallCaptionLabel->clear();
    if (FAutoInsertData) {
        if (CallEdit->Text().isEmpty()) {
            // An emptied call is replaced at once by the next-call text or, failing that, by one
            // from the queue. The rest of the method then treats it as a newly typed call, so
            // clearing after a saved QSO moves on to the next station.
            if (NextCallEdit->Shown() && !NextCallEdit->Text().isEmpty()) {
                CallEdit->SetText(NextCallEdit->Text());
                NextCallEdit->SetText(QString());
            } else if (CallsQueueForm) {
                CallEdit->SetText(TakeCallFromQueue(CallEdit->Text()));
            }
            if (h.CWModeStartOver)
                h.CWModeStartOver();
        }
        CallsListBox->hide();
        for (TLineEditFrame* f : FLineEditFrames) {
            if (f->FrameNumber == 0)
                continue;
            // Edits marked as kept hold their value over several calls. Hidden second edits are
            // left alone.
            if (f->Dop1Edit->ClearField == 0)
                RestoreValueForEdit(f->Dop1Edit);
            if (f->Dop2Edit->Shown() && f->Dop2Edit->ClearField == 0)
                RestoreValueForEdit(f->Dop2Edit);
        }
        // The default report depends on the mode of the radio and replaces whatever the edits
        // held. It comes after the reset, which has just blanked them.
        const QString report = GetDefaultReport(radio ? radio->TrxModeName() : QString());
        SetTextForEditForLogField(lfRSTS, report, false, false);
        SetTextForEditForLogField(lfRSTR, report, false, false);
        // The focus is moved only if the window is active, so a call set from elsewhere does not
        // take the keyboard away from another window.
        if (isActiveWindow())
            FocusEdit(CallEdit, AutoSetCursorEndCallMenu->isChecked());
        const QString call = CallEdit->Text();
        if (!call.isEmpty()) {
            // The stored font goes back in before the colouring, as the previous call may have
            // left its own font style.
            CallEdit->SetFont(FStoredCallFont);
            ApplyCallColour(call);
            SearchInLocalBaseTimer->start();
        } else {
            CallEdit->SetColor(FStoredCallColor);
            CallEdit->SetFont(FStoredCallFont);
        }
        if (h.SetExtProgQSOField)
            h.SetExtProgQSOField(QStringLiteral("Call"), call);
        InfoLabelsCaption();
    }
    // A null sender skips this part, so the fields can be updated without telling the active call
    // or the rotor.
    if (sender) {
        if (TActiveCall* current = ActiveCall()) {
            // The frequency and the owner are entered before the action is sent, so those who
            // react to it find them already set.
            current->SetQSOEntryCallOrigin(radio ? radio->TrxFreqRx() : 0, false);
            current->SetForm(this);
            current->SetAction(1);
        }
        if (!CallEdit->Text().isEmpty() && h.RotorTurnToCall) {
            const TCountryData d = CountryData();
            // An unknown call gives an empty prefix and zero coordinates. The rotor stays where it
            // is then, instead of turning towards 0/0.
            if (!d.MainPref.isEmpty() || d.Lat != 0 || d.Lon != 0) {
                // The bearing runs from the home position to the station and is rounded to whole
                // degrees, so 44.6 is sent as 45.
                const TCoordinate home = MyData().HomeCoordinate;
                h.RotorTurnToCall(CallEdit->Text(), int(std::lround(GetAzimuth(home.Lat, home.Lon, d.Lat, d.Lon))));
            }
        }
    }
    CallEdit->update();
    FInCallChange = false;
}

// Shows by font and colour what working this call would bring. With the item off only the chosen
// colour is set, and a dupe is marked later by the look-up result.
void TQSOEntryForm::ApplyCallColour(const QString& call)
{
    if (!ColorForCountryMenu->isChecked()) {
        CallEdit->SetColor(FStoredCallColor);
        return;
    }
    TTrxData* radio = ActiveRadio();
    // Without a radio the status is asked for with an empty band and mode.
    const uint32_t status =
        GetCallCountryStatus(call, radio ? radio->TrxBandTx() : QString(), radio ? radio->TrxModeName() : QString());
    TFont font, defaultFont;
    defaultFont.AssignQFont(FStoredCallFont);
    TColor color = QColorToColor(FStoredCallColor);
    bool transparent = false;
    GetStatusHighlight(status, font, defaultFont, QColorToColor(FStoredCallColor), color, transparent);
    // Only the styles are added to a copy of the chosen font, so family and size remain those of
    // the user. The copy also keeps one call's style from passing to the next.
    QFont shown = FStoredCallFont;
    const TFontStyles style = font.Style();
    if (style & TFontStyle::fsBold)
        shown.setBold(true);
    if (style & TFontStyle::fsItalic)
        shown.setItalic(true);
    if (style & TFontStyle::fsUnderline)
        shown.setUnderline(true);
    if (style & TFontStyle::fsStrikeOut)
        shown.setStrikeOut(true);
    CallEdit->SetFont(shown);
    CallEdit->SetFontColor(font.Color());
    // A transparent highlight has no background of its own, so the chosen colour stays.
    CallEdit->SetColor(transparent ? FStoredCallColor : ColorToQColor(color));
}

// Country data of the typed call as of today. A valid locator in its edit replaces the country's
// coordinates, because it is the more exact position.
TCountryData TQSOEntryForm::CountryData() const
{
    TCountryData d;
    GetCountryDataForCall(CallEdit->Text(), TodayDayNumber(), d);
    const QString locator = GetTextFromEditForLogField(lfWWLoc);
    double lat = 0, lon = 0;
    if (IsValidLocator(locator) && LocatorToCoordinates(locator, lat, lon, true)) {
        d.Lat = lat;
        d.Lon = lon;
    }
    return d;
}

// Panels and labels are emptied together, since InfoLabelsCaption may return early and must not
// leave data of the previous call.
void TQSOEntryForm::ClearInfoLabes()
{
    CountryInfoLabel->clear();
    AzimuthInfoLabel->clear();
    ZoneSunInfoLabel->clear();
    for (QLabel* p : StatusPanels)
        p->clear();
}

namespace {
QString PositionNumber(double value)
{
    // Rounds to one decimal, half away from zero: 55.75 becomes 55.8. The test for 0 also catches
    // a negative zero, which would be shown with a minus sign.
    const double rounded = value == 0 ? 0 : std::round(value * 10) / 10;  // 4 significant digits fit the range
    return QLocale().toString(rounded, 'f', 1);
}
}  // namespace

// Builds the texts of the info panel and the status bar from the country data, the locator and the
// home position. It must run after each change of the call or the locator, and it starts from
// empty labels each time.
void TQSOEntryForm::InfoLabelsCaption()
{
    ClearInfoLabes();
    const QString call = CallEdit->Text();
    TCountryData d;
    GetCountryDataForCall(call, TodayDayNumber(), d);
    // The statistic setting decides which prefix is shown. It can be empty although the main
    // prefix is known, which is why both are tested below.
    const QString prefixText = StatisticP150C() ? d.P150C : d.MainPref;
    const QString locator = GetTextFromEditForLogField(lfWWLoc);
    // The country's position is the start value and a valid locator overwrites it.
    double lat = d.Lat, lon = d.Lon;
    const bool locatorValid = IsValidLocator(locator) && LocatorToCoordinates(locator, lat, lon, true);
    TQSOEntryHooks& h = QSOEntryHooks();
    const TCoordinate home = MyData().HomeCoordinate;
    // Neither country nor locator is known, so there is nothing to show. The maps get the home
    // position with the call.
    if (d.MainPref.isEmpty() && !locatorValid) {
        if (h.ShowDXCallOnMaps)
            h.ShowDXCallOnMaps(call, home.Lat, home.Lon);
        return;
    }
    QString zoneText;
    if (!prefixText.isEmpty()) {
        CountryInfoLabel->setText(QLatin1Char('[') + d.Continent + QStringLiteral("] ") + prefixText + QStringLiteral(": ") + d.Country);
        zoneText = QStringLiteral("WAZ:") + QString::number(d.WAZ) + QStringLiteral("/ITU:") + QString::number(d.ITU) +
                   QStringLiteral("/UTC:") + QString::number(d.UTC) + QLatin1Char('/');
    }
    // Without a prefix to show, the rest is worked out only if the locator gives a real position.
    if (prefixText.isEmpty() && !locatorValid)
        return;
    const double azimuth = GetAzimuth(home.Lat, home.Lon, lat, lon);
    // The text holds the short-path bearing, the long-path bearing and the distance, all rounded
    // to whole numbers. It is used again for the first status panel.
    const QString bearing = QString::number(std::lround(azimuth)) + QStringLiteral("°/") +
                            QString::number(std::lround(LongPathAzimuth(azimuth))) + QStringLiteral("°, ") +
                            QString::number(std::lround(GetDistanceKm(home.Lat, home.Lon, lat, lon))) + QStringLiteral(" km.");
    const QString position = PositionNumber(lat) + QStringLiteral("°N  ") + PositionNumber(lon) + QStringLiteral("°O");
    QString sunText;
    {
        // Whole degrees and whole hours, so the times are the computer's clock.
        const int utcHours = int(std::trunc(UTCOffsetAt(QDateTime::currentDateTime()) * 24));
        TSunriseSunsetResult sun;
        CalcSunriseSunset(int(std::round(lat)), int(std::round(lon)), utcHours, QDateToDateTime(QDate::currentDate()), sun);
        // The status tells three cases apart: below 0 the sun does not rise, above 0 it does not
        // set, and only at 0 are there two times to show.
        if (sun.Status < 0)
            sunText = QStringLiteral("Sun down all day");
        else if (sun.Status == 0)
            sunText = QLocale().toString(DateTimeToQTime(sun.SunriseTime), QLocale::ShortFormat) + QLatin1Char('-') +
                      QLocale().toString(DateTimeToQTime(sun.SunsetTime), QLocale::ShortFormat);
        else
            sunText = QStringLiteral("Sun up all day");
    }
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // The country's UTC value counts with the opposite sign: -2 adds 7200 seconds, so 10:00 UTC
    // becomes 12:00. Without a prefix the time comes from the longitude, 15 degrees to the hour
    // with the fraction cut off: 40 / 15 gives 2 hours, -40 gives -2.
    const QDateTime local = !prefixText.isEmpty() ? utc.addSecs(qint64(std::llround(-d.UTC * 3600)))
                                                  : utc.addSecs(qint64(std::trunc(lon / 15)) * 3600);
    const QString timeText = QLocale().toString(local.time(), QLocale::ShortFormat);
    QString zoneLine = zoneText;
    if (!sunText.isEmpty())
        zoneLine += QStringLiteral("Sun ") + sunText;
    zoneLine += (!prefixText.isEmpty() && !sunText.isEmpty() ? QStringLiteral("/Time: ") : QStringLiteral("Time: ")) + timeText;
    AzimuthInfoLabel->setText(QStringLiteral("SP/LP: ") + bearing + QStringLiteral(", ") + position);
    ZoneSunInfoLabel->setText(zoneLine);
    // The ticks only hide single lines; the texts are set regardless. Toggling a tick runs this
    // method again.
    CountryInfoLabel->setVisible(CountryInfoMenu->isChecked());
    AzimuthInfoLabel->setVisible(AzDistLatLonInfoMenu->isChecked());
    ZoneSunInfoLabel->setVisible(WAZITUSunSetInfoMenu->isChecked());
    // The mark "R:" before the bearing shows that a rotor is connected and a click on the panel
    // can turn it.
    StatusPanels[0]->setText(h.RotorConnected && h.RotorConnected() ? QStringLiteral("R:") + bearing : bearing);
    StatusPanels[1]->setText(position);
    StatusPanels[2]->setText(sunText);
    // The maps follow the position used for the bearing, so a typed locator moves the mark as
    // well.
    if (h.ShowDXCallOnMaps)
        h.ShowDXCallOnMaps(call, lat, lon);
}

// The end of the typing pause, or Page Down in the call edit. Starts one look-up thread for the
// present call.
void TQSOEntryForm::SearchInLocalBaseTimerTimer()
{
    if (ProgramState() != psWorking) {
        SearchInLocalBaseTimer->stop();
        return;
    }
    // Only one look-up runs at a time. The timer is stopped after this test and not before, so it
    // keeps ticking until the old thread has ended.
    if (!FreeFinishedThread(QSOEntryDataThread)) {
        QSOEntryDataThread->Terminate();  // the next tick tries again
        return;
    }
    SearchInLocalBaseTimer->stop();
    const QString call = CallEdit->Text();
    // Calls of one or two characters would match too much: "K1" only hides the list and the
    // caption, "K1A" is searched for.
    if (call.size() < 3) {
        CallCaptionLabel->hide();
        CallCaptionLabel->clear();
        CallsListBox->hide();
        return;
    }
    // The flag is false for one look-up after a call was taken from the list, so the list does not
    // open again at once. It is set back to true below for the next typing.
    IsShowDropDownCall = IsShowDropDownCall && DropDownCallMenu->isChecked();
    TTrxData* radio = ActiveRadio();
    // Band, mode and the sources are gathered here on the main thread and handed over as values,
    // so the thread need not touch the window or the radio.
    QSOEntryDataThread = new TFindDataForCallThread(1, call, radio ? radio->TrxBandTx() : QString(),
                                                   radio ? radio->TrxModeName() : QString(), IsShowDropDownCall,
                                                   CurrentFindDataForCallSources());
    QSOEntryDataThread->start();
    IsShowDropDownCall = true;
}

// Runs on the main thread with the finished look-up. The result is used only if the call edit
// still holds the very call it was made for.
void TQSOEntryForm::ApplyFindDataForCallResult(const TFindDataForCallDataClass& data)
{
    if (CallEdit->Text() != data.FCall)
        return;  // the call changed meanwhile
    // The dupe colour is set only when the country colours are off; otherwise it would cover the
    // status colour set by ApplyCallColour.
    if (data.FIsDupeQSO && !ColorForCountryMenu->isChecked())
        CallEdit->SetColor(QColor(255, 134, 126));
    // Most values fill an edit only if it is empty, so what the user typed while the search ran is
    // kept. The e-mail address is the exception and is always set.
    SetTextForEditForLogField(lfName, data.FName, true, false);
    SetTextForEditForLogField(lfVia, data.FVia, true, false);
    SetTextForEditForLogField(lfEMail, data.FEMail, false, false);
    // A portable or mobile station is not at its usual place, so with the option on, the location
    // fields are left for the user to fill.
    if (!IsPortableCall()) {
        SetTextForEditForLogField(lfQTH, data.FQTH, true, false);
        SetTextForEditForLogField(lfState, data.FState, true, false);
        SetTextForEditForLogField(lfCounty, data.FCounty, true, false);
        SetTextForEditForLogField(lfWWLoc, data.FWWLoc, true, false);
    }
    // The flag says whether a list was asked for and made, which an empty list alone would not
    // show. The list box is raised because it lies over the field lines.
    if (data.FHasCallsList) {
        CallsListBox->clear();
        CallsListBox->addItems(data.FCallsList);
        CallsListBox->show();
        CallsListBox->raise();
    } else {
        CallsListBox->hide();
        CallsListBox->clear();
    }
    // Shows which QSL services the station uses, in brackets beside the call caption. The label is
    // resized because the text changes its width.
    CallCaptionLabel->setText(QLatin1Char('(') + data.FUserOf + QLatin1Char(')'));
    CallCaptionLabel->setVisible(!data.FUserOf.isEmpty());
    CallCaptionLabel->adjustSize();
}

// Automatic filling is switched on first, so the fields are reset and searched for even if the
// user had turned it off with Alt+D.
void TQSOEntryForm::SetQSOEntryCall(const QString& call)
{
    SetAutoInsertData(true);
    CallEdit->SetText(QString());
    CallEdit->SetText(call);
}

// Clearing the call is also the way to clear the whole entry: the change handler resets the fields
// and may bring in the next call.
void TQSOEntryForm::EmptyCallEdit() { CallEdit->SetText(QString()); }

// --- Keyboard ---------------------------------------------------------------------

void TQSOEntryForm::TakeFromCallsList()
{
    // Null when no row is chosen, for instance after the list was emptied.
    QListWidgetItem* item = CallsListBox->currentItem();
    if (!item)
        return;
    // Has to be set before the text, since the changed text starts the search delay and the coming
    // look-up reads this flag.
    IsShowDropDownCall = false;
    CallEdit->SetText(item->text());
    CallsListBox->hide();
    FocusEdit(CallEdit, true);
}

// Returns true for keys the list uses itself. The others go back to Qt, so the arrow keys still
// move the selection.
bool TQSOEntryForm::ListKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        TakeFromCallsList();
        return true;
    case Qt::Key_Escape:
        CallsListBox->hide();
        FocusEdit(CallEdit, false);
        return true;
    default:
        return false;
    }
}

// Takes the plain keys left over by FormKeyDown. Setting the key to 0 tells the edit that it is
// used up.
void TQSOEntryForm::CallEditKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier)
        return;
    switch (key) {
    case Qt::Key_Escape:
        CallsListBox->hide();
        break;
    case Qt::Key_Space:
        // Space jumps to the next-call edit if that is shown, and NextCallEditKeyDown brings it
        // back. If Space is set to change fields, FormKeyDown has already taken it as Tab.
        if (NextCallEdit->Shown()) {
            FocusEdit(NextCallEdit, true);
            key = 0;
        }
        break;
    case Qt::Key_PageDown:
        // Page Down searches at once, without waiting for the delay.
        SearchInLocalBaseTimerTimer();
        key = 0;
        break;
    case Qt::Key_Down:
        // FormKeyDown leaves Down alone while the list is open, so that it arrives here and moves
        // the focus to the first row.
        if (CallsListBox->count() > 0 && !CallsListBox->isHidden()) {
            CallsListBox->setFocus();
            CallsListBox->setCurrentRow(0);
            key = 0;
        }
        break;
    default:
        break;
    }
}

void TQSOEntryForm::NextCallEditKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers == Qt::NoModifier && key == Qt::Key_Space) {
        FocusEdit(CallEdit, true);
        key = 0;
    }
}

// Removes characters that have been used as commands; a null character means that nothing is
// inserted. While the list has the focus, the characters are left as they are.
void TQSOEntryForm::KeyPressFilter(QChar& key)
{
    if (Focused(CallsListBox))
        return;
    if (key == QLatin1Char('\r') || key == QLatin1Char('\n')) {
        // Outside normal mode Enter and Space work as keys for the CW modes and must not leave a
        // character in the edit. In normal mode Space is dropped only if it changes fields.
        if (!NormalModeMenu->isChecked())
            key = QChar();
    } else if (key == QLatin1Char(' ')) {
        if (!NormalModeMenu->isChecked() || SpaceNextFieldMenu->isChecked())
            key = QChar();
    } else if (key == QLatin1Char('`')) {
        key = QChar();  // the key left of 1 without Shift
    }
}

// Handles the keys of the whole window, from the event filter and from the hot key. True means the
// key is used up; false lets it go on to the edit, whose own handlers depend on that for the
// arrows and Space.
bool TQSOEntryForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    TQSOEntryHooks& h = QSOEntryHooks();
    // An open list with the focus keeps its keys, or Enter would save a QSO instead of taking the
    // chosen call.
    if (Focused(CallsListBox) && !CallsListBox->isHidden())
        return false;
    // Turned into Tab before anything else looks at it, so Space follows the Tab rules in all that
    // comes after.
    if (key == Qt::Key_Space && modifiers == Qt::NoModifier && SpaceNextFieldMenu->isChecked())
        key = Qt::Key_Tab;
    // The edit mode of an open log gets the key first, then the main window, and only what both
    // refuse is treated as an entry key.
    if (QSOEntryEditModeKeyOfOpenLog(key, modifiers))
        return true;
    if (ForwardKeyToMainForm(key, modifiers))
        return true;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && modifiers == Qt::AltModifier) {
        AddQSOEntryToInternalCallbook();
        return true;
    }
    // The keypad flag is removed so that the Enter key of the number pad works like the main one
    // with Ctrl and Shift too.
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (m == Qt::ControlModifier) {
            if (CallsQueueForm && CallsQueueForm->isVisible()) {
                CallsQueueForm->activateWindow();
                CallsQueueForm->CallEdit->setFocus();
            }
        } else {
            // Goes back for Shift or for Backtab, as Qt reports Shift+Tab as a key of its own.
            SelectNextField(!(m == Qt::ShiftModifier || key == Qt::Key_Backtab));
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m == Qt::ControlModifier) {
            if (h.SaveQSO)
                h.SaveQSO();
        } else if (m == Qt::ShiftModifier) {
            // The window closes only if the save returned more than 0, so a QSO that was not saved
            // stays on screen.
            if (h.SaveQSO && h.SaveQSO() > 0)
                close();
        } else {
            // The text of the call edit may be a command instead of a call. If the hook takes it,
            // nothing is saved and the focus stays.
            if (Focused(CallEdit) && h.CallEditCommand && h.CallEditCommand(CallEdit->Text()))
                return true;
            // Enter saves only with a call present and the menu item ticked; in all other cases it
            // goes to the next field.
            if (!CallEdit->Text().isEmpty() && EnterSaveQSOMenu->isChecked()) {
                if (h.SaveQSO)
                    h.SaveQSO();
            } else {
                SelectNextField(true);
            }
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // With the list open the arrows must reach CallEditKeyDown, which moves the focus into it.
        if (m != Qt::NoModifier || !CallsListBox->isHidden())
            return false;
        // In a report edit the arrows may be meant to change the report. With the item ticked they
        // are left to ReportKey.
        const bool reportEdit = (FindEditForLogField(lfRSTR) && Focused(FindEditForLogField(lfRSTR))) ||
                                (FindEditForLogField(lfRSTS) && Focused(FindEditForLogField(lfRSTS)));
        if (ChangeRSTbyUPDOWNkeysMenu->isChecked() && reportEdit)
            return false;
        SelectNextField(key == Qt::Key_Down);
        return true;
    }
    case Qt::Key_Delete:
        if (m == Qt::ControlModifier) {
            EmptyCallEdit();
            return true;
        }
        return false;
    case Qt::Key_D:
        if (m == Qt::AltModifier) {
            // Alt+D switches the automatic filling; the underlined caption shows that it is off.
            SetAutoInsertData(!FAutoInsertData);
            return true;
        }
        return false;
    case Qt::Key_W:
        if (m == Qt::AltModifier) {
            EmptyCallEdit();
            return true;
        }
        return false;
    case Qt::Key_S:
        if (m == Qt::ControlModifier) {
            if (h.LocalSpot)
                h.LocalSpot(CallEdit->Text());
            return true;
        }
        if (m == Qt::AltModifier) {
            if (h.MainHotKeyCommand)
                h.MainHotKeyCommand(-1);  // the main window's state and county statistic
            return true;
        }
        return false;
    case Qt::Key_QuoteLeft: {
        const TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        // The key clears the entry unless the setting forbids it; without main settings it counts
        // as allowed.
        if (mainIni ? mainIni->ReadBool(QStringLiteral("HotKeys"), QStringLiteral("TildaClearQSOEntry"), true) : true) {
            EmptyCallEdit();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Sees the events of the edits, frames, captions and passive panels before they do. Mouse clicks
// may clear the entry or open the field dialog, and key presses go to the list or to FormKeyDown.
bool TQSOEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StatusPanels[0]) {
        if (event->type() == QEvent::MouseMove)
            StatusPanelMouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        else if (event->type() == QEvent::Leave)
            HideHintWindow();
        else if (event->type() == QEvent::MouseButtonPress)
            StatusPanelClick(static_cast<QMouseEvent*>(event)->button());
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(event);
        if (w && me->button() == Qt::LeftButton) {
            // Ctrl with the left button on a field line opens the field dialog. For the edits
            // themselves this is done by the callback set in WireEdit.
            if (event->type() == QEvent::MouseButtonPress && (me->modifiers() & Qt::ControlModifier) &&
                (dynamic_cast<TLineEditFrame*>(w))) {
                SetLogField(w);
                return true;
            }
            // Clicks in an edit, in the call list or on the rotor panel have a meaning of their
            // own and must not clear the fields.
            if (!dynamic_cast<TEntryEdit*>(w) && watched != CallsListBox && watched != StatusPanels[0])
                ClickClear(event->type() == QEvent::MouseButtonDblClick);
        }
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    // The list is asked separately, because Enter and Escape mean something else there than in the
    // edits.
    if (watched == CallsListBox) {
        if (ListKey(ke->key()))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (FormKeyDown(ke->key(), ke->modifiers()))
        return true;
    return QWidget::eventFilter(watched, event);
}

// --- Popup commands, button panel, status panel ------------------------------------

void TQSOEntryForm::BuildPopupCommands()
{
    PopupMenu->addSeparator();
    // Adds an item with an object name and a handler that lives as long as the window. The items
    // act on FPopupComponent, the widget under the last right click, which contextMenuEvent sets
    // before the menu opens.
    const auto command = [this](const char* name, const QString& caption, auto&& handler) {
        QAction* a = PopupMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    SetLogFieldMenu = command("SetLogFieldMenu", QStringLiteral("Set log field"), [this] { SetLogField(FPopupComponent); });
    SetCountLinesMenu =
        command("SetCountLinesMenu", QStringLiteral("Set count visible edit lines"), [this] { SetLineEditCountMenuClick(); });
    VisibleSecondFieldMenu = command("VisibleSecondFieldMenu", QStringLiteral("Visible second field in line"),
                                     [this] { ToggleSecondField(FPopupComponent); });
    VisibleSecondFieldMenu->setCheckable(true);
    FontMenu = command("FontMenu", QStringLiteral("Font"), [this] {
        // The widget may be missing, for example when the menu was opened on an empty spot of the
        // window.
        if (!FPopupComponent)
            return;
        auto* edit = dynamic_cast<TEntryEdit*>(FPopupComponent.data());
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, edit ? edit->Font() : FPopupComponent->font(), this);
        if (ok)
            SetComponentFont(FPopupComponent, font);
    });
    SetAllFontsMenu = command("SetAllFontsMenu", QStringLiteral("Set all fonts"), [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, CallEdit->Font(), this);
        if (ok)
            SetAllFonts(font);
    });
    ColorMenu = command("ColorMenu", QStringLiteral("Color"), [this] {
        if (!FPopupComponent)
            return;
        auto* edit = dynamic_cast<TEntryEdit*>(FPopupComponent.data());
        const QColor color =
            QColorDialog::getColor(edit ? edit->Color() : FPopupComponent->palette().color(QPalette::Window), this);
        if (color.isValid())
            SetComponentColor(FPopupComponent, color);
    });
    RestoreDefaultColorMenu =
        command("RestoreDefaultColorMenu", QStringLiteral("Restore Default Color"), [this] { RestoreDefaultColors(); });
    RestoreDefaultFontMenu =
        command("RestoreDefaultFontMenu", QStringLiteral("Restore Default Font"), [this] { RestoreDefaultFonts(); });
    // The items were first added to the main menu and are moved here. removeAction only takes an
    // item out and does not delete it, so the stored pointers stay good.
    const auto subMenu = [this](const char* name, const QString& caption, std::initializer_list<QAction*> items) {
        QMenu* m = PopupMenu->addMenu(caption);
        m->menuAction()->setObjectName(QLatin1String(name));
        for (QAction* a : items) {
            PopupMenu->removeAction(a);
            m->addAction(a);
        }
        return m;
    };
    FontSetupMenu = subMenu("FontSetupMenu", QStringLiteral("Font setup..."),
                            {FontMenu, SetAllFontsMenu, ColorMenu, RestoreDefaultColorMenu, RestoreDefaultFontMenu});
    ClearFieldsByMenu = subMenu("ClearFieldsByMenu", QStringLiteral("Mouse click - clear fields by..."),
                                {ClearOnClickMenu, ClearOnDblClickMenu});
    PopupMenu->addSeparator();
    // The clipboard, on the edit the pop-up was opened on.
    const auto clickedEdit = [this] { return dynamic_cast<TEntryEdit*>(FPopupComponent.data()); };
    PasteMenu = command("PasteMenu", QStringLiteral("Paste"), [clickedEdit] {
        if (TEntryEdit* e = clickedEdit()) {
            e->PasteFromClipboard();
            e->SetTextPosition(int(e->Text().size()));
        }
    });
    CopyMenu = command("CopyMenu", QStringLiteral("Copy"), [clickedEdit] {
        TEntryEdit* e = clickedEdit();
        if (!e)
            return;
        // Without a selection the whole text is copied, so a field can be copied with a single
        // click in the menu.
        if (e->HasSelection()) {
            e->CopyToClipboard();
            return;
        }
        QGuiApplication::clipboard()->setText(e->Text());
        e->SetTextPosition(int(e->Text().size()));
    });
    CutMenu = command("CutMenu", QStringLiteral("Cut"), [clickedEdit] {
        if (TEntryEdit* e = clickedEdit()) {
            // Puts the selection, or the whole text if there is none, on the clipboard and empties
            // the edit.
            QGuiApplication::clipboard()->setText(e->HasSelection() ? e->SelText() : e->Text());
            e->SetText(QString());
        }
    });
    DeleteMenu = command("DeleteMenu", QStringLiteral("Delete"), [clickedEdit] {
        if (TEntryEdit* e = clickedEdit())
            e->SetText(QString());
    });
    PopupMenu->addSeparator();
    // "Find...": the search button's services without eQSL.
    QMenu* find = PopupMenu->addMenu(QStringLiteral("Find..."));
    find->menuAction()->setObjectName(QStringLiteral("FindMenu"));
    for (const char* service : {"QRZ.com", "QRZ.ru", "425 DX News", "DX Summit", "Velmor", "HamQTH", "Club Log"})
        connect(find->addAction(QLatin1String(service)), &QAction::triggered, this, [this, service] {
            if (QSOEntryHooks().WebLookup)
                QSOEntryHooks().WebLookup(QLatin1String(service), CallEdit->Text());
        });
    QMenu* spotVia = PopupMenu->addMenu(QStringLiteral("Spot via..."));
    spotVia->menuAction()->setObjectName(QStringLiteral("SpotViaMenu"));
    // The number is the telnet target added to the spot command, and 0 means the local spot.
    const std::pair<const char*, int> targets[] = {
        {"Spot via Telnet", 1}, {"Spot via Telnet2", 2}, {"Spot via Telnet3", 3}, {"Local Spot", 0}};
    for (const auto& [caption, target] : targets) {
        QAction* a = spotVia->addAction(QLatin1String(caption));
        a->setObjectName(QStringLiteral("SpotVia%1Menu").arg(target));
        connect(a, &QAction::triggered, this, [target = target] {
            if (QSOEntryHooks().MainHotKeyCommand)
                QSOEntryHooks().MainHotKeyCommand(kSpotViaCommand + target);
        });
    }
    SearchTimeoutMenu = PopupMenu->addMenu(QStringLiteral("Set search timeout..."));
    SearchTimeoutMenu->menuAction()->setObjectName(QStringLiteral("SearchTimeoutMenu"));
    QAction* internet = SearchTimeoutMenu->addAction(QStringLiteral("In internet"));
    internet->setObjectName(QStringLiteral("InternetTimeoutMenu"));
    connect(internet, &QAction::triggered, this, [this] { SetSearchTimeoutMenuClick(true); });
    QAction* local = SearchTimeoutMenu->addAction(QStringLiteral("In local base"));
    local->setObjectName(QStringLiteral("LocalBaseTimeoutMenu"));
    connect(local, &QAction::triggered, this, [this] { SetSearchTimeoutMenuClick(false); });
    PopupMenu->addSeparator();
    // These items only pass the name of a main-menu item on, so the work stays with the main
    // window.
    const auto mainMenuCommand = [](const char* item) {
        if (QSOEntryHooks().MainMenuCommand)
            QSOEntryHooks().MainMenuCommand(QLatin1String(item));
    };
    command("ChangeOperatorMenu", QStringLiteral("Change operator"), [mainMenuCommand] { mainMenuCommand("ChangeOperatorMenu"); });
    command("CreateEditProfileMenu", QStringLiteral("Create/edit profile"),
            [mainMenuCommand] { mainMenuCommand("CreateEditProfileMenu"); });
    PopupMenu->addSeparator();
    command("CloseMenu", QStringLiteral("Close"), [this] { close(); });
}

void TQSOEntryForm::BuildButtonPanel()
{
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* layout = new QVBoxLayout(ButtonPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    const auto button = [this, layout](const char* name, const QString& caption, const QString& hint, auto&& handler) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, handler);
        layout->addWidget(b);
        return b;
    };
    // The same command numbers as in the "Spot via..." menu: target 1 sends 81, target 2 sends 82.
    const auto spotVia = [](int target) {
        if (QSOEntryHooks().MainHotKeyCommand)
            QSOEntryHooks().MainHotKeyCommand(kSpotViaCommand + target);
    };
    FavoriteSpotButton = button("FavoriteSpotButton", QStringLiteral("F"), QStringLiteral("Add call to favorite spots"), [this] {
        if (!CallEdit->Text().isEmpty() && QSOEntryHooks().FavoriteSpot)
            QSOEntryHooks().FavoriteSpot(CallEdit->Text());
    });
    SpotTelnetButton = button("SpotTelnetButton", QStringLiteral("S T"), QStringLiteral("Spot via Telnet"), [spotVia] { spotVia(1); });
    SpotTelnet2Button = button("SpotTelnet2Button", QStringLiteral("S C"), QStringLiteral("Spot via Telnet2"), [spotVia] { spotVia(2); });
    // The handler is empty because the button opens its menu at once; the search itself is started
    // by the menu items.
    SearchButton = button("SearchButton", QStringLiteral("?"), QStringLiteral("Search"), [] {});
    auto* searchMenu = new QMenu(SearchButton);
    searchMenu->setObjectName(QStringLiteral("SearchPopupMenu"));
    for (const char* service : {"QRZ.com", "QRZ.ru", "425 DX News", "DX Summit", "Velmor", "HamQTH", "Club Log", "eQSL"})
        connect(searchMenu->addAction(QLatin1String(service)), &QAction::triggered, this, [this, service] {
            if (QSOEntryHooks().WebLookup)
                QSOEntryHooks().WebLookup(QLatin1String(service), CallEdit->Text());
        });
    SearchButton->setMenu(searchMenu);
    SearchButton->setPopupMode(QToolButton::InstantPopup);
    AddToCallbookButton = button("AddToCallbookButton", QStringLiteral("CB"), QStringLiteral("Add call data to internal Callbook"), [] {
        AddQSOEntryToInternalCallbook();
    });
    SavePrintQueueButton = button("SavePrintQueueButton", QStringLiteral("P"), QStringLiteral("Save and Send to Print Queue"), [] {
        SaveAndPrintQueueOfQSOEntry();
    });
    ClearQSOButton = button("ClearQSOButton", QStringLiteral("X"), QStringLiteral("Clear QSO data (Alt+W)"), [this] { EmptyCallEdit(); });
    layout->addStretch(1);
}

// Built once and shared by the double click and the key of the propagation edit. The order here is
// the order in the list.
const QStringList& TQSOEntryForm::PropagationModes()
{
    static const QStringList modes{"AUR", "AUE", "BS", "ECH", "EME", "ES", "FAI", "F2", "INTERNET",
                                   "ION", "IRL", "MS", "RPT", "RS", "SAT", "TEP", "TR", "AS"};
    return modes;
}

// Opens under the edit in screen coordinates, starting from the present text. The edit changes
// only if something was chosen.
void TQSOEntryForm::ShowDropDown(TEntryEdit* edit, const QStringList& items)
{
    QString chosen;
    const QRect rect(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    if (ShowDropDownList(rect, 100, edit->Text(), chosen, &items))
        edit->SetText(chosen);
}

// The hint on how to click is shown only while a rotor is connected, asked anew at each move
// because the connection can change.
void TQSOEntryForm::StatusPanelMouseMove(const QPoint& globalPos)
{
    const TQSOEntryHooks& h = QSOEntryHooks();
    if (h.RotorConnected && h.RotorConnected())
        ShowHintWindow(StatusPanels[0], globalPos, kRotorHint, 0, 0);
    else
        HideHintWindow();
}

// The left button turns the rotor by the short path, the right one by the long path; other buttons
// do nothing. The panel's context menu is switched off so that the right click arrives here.
void TQSOEntryForm::StatusPanelClick(Qt::MouseButton button)
{
    const auto& command = QSOEntryHooks().MainHotKeyCommand;
    if (!command)
        return;
    if (button == Qt::LeftButton)
        command(kRotorShortPathCommand);
    else if (button == Qt::RightButton)
        command(kRotorLongPathCommand);
}

// A single and a double click each have their own tick, and at most one of the two is set.
void TQSOEntryForm::ClickClear(bool doubleClick)
{
    if ((doubleClick && ClearOnDblClickMenu->isChecked()) || (!doubleClick && ClearOnClickMenu->isChecked()))
        EmptyCallEdit();
}

// When the window becomes active it takes over the current call and sends action 0, so others
// follow the window the user is working in. Nothing is sent while the program is starting or
// closing.
void TQSOEntryForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && ProgramState() == psWorking) {
        if (TActiveCall* current = ActiveCall()) {
            current->SetForm(this);
            current->SetAction(0);
        }
    }
}

// Climbs from the widget through its parents, since a click may land on a caption or on the inner
// part of an edit. Null means the widget is not in a field line.
TLineEditFrame* TQSOEntryForm::FrameOf(const QWidget* component) const
{
    for (const QWidget* w = component; w && w != this; w = w->parentWidget())
        for (TLineEditFrame* f : FLineEditFrames)
            if (f == w)
                return f;
    return nullptr;
}

// Finds the widget under the mouse, keeps it for the menu handlers and enables the items that suit
// it before the menu is shown.
void TQSOEntryForm::contextMenuEvent(QContextMenuEvent* e)
{
    QWidget* component = childAt(e->pos());
    for (QWidget* w = component; w && w != this; w = w->parentWidget())
        if (dynamic_cast<TEntryEdit*>(w)) {
            component = w;  // the edit, not its viewport
            break;
        }
    FPopupComponent = component;
    const bool isEdit = dynamic_cast<TEntryEdit*>(component) != nullptr;
    SetLogFieldMenu->setEnabled(CanSetLogField(component));
    FontMenu->setEnabled(isEdit || qobject_cast<QLabel*>(component));
    FontSetupMenu->menuAction()->setEnabled(isEdit || qobject_cast<QLabel*>(component));
    PasteMenu->setEnabled(isEdit);
    // The second-field item only makes sense on a field line, so it is hidden elsewhere. Its tick
    // is set from the real state each time, as lines can differ.
    TLineEditFrame* frame = FrameOf(component);
    VisibleSecondFieldMenu->setVisible(frame != nullptr);
    if (frame)
        VisibleSecondFieldMenu->setChecked(frame->Dop2Edit->Shown());
    PopupMenu->exec(e->globalPos());
}

// Decides whether the field dialog is offered. The tag 1000 marks the two call captions, which lie
// outside the field lines and would not be found by FrameOf.
bool TQSOEntryForm::CanSetLogField(const QWidget* component) const
{
    if (!component)
        return false;
    if (const auto* edit = dynamic_cast<const TEntryEdit*>(component))
        return edit->Tag > 7 || edit->Tag == lfNextCall || edit == CallEdit;
    if (const auto* label = qobject_cast<const QLabel*>(component)) {
        const int tag = label->property("Tag").toInt();
        return tag == 1000 || FrameOf(label) != nullptr;
    }
    return FrameOf(component) != nullptr;
}

// Opens the dialog for an edit, a caption or a field line and stores what was accepted at once.
// Returns false when nothing can be set there or the user cancelled.
bool TQSOEntryForm::SetLogField(QWidget* component)
{
    if (!component)
        return false;
    TZrIniFile* ini = ViewIni();
    TSetFieldsForm dialog(this);
    auto* label = qobject_cast<QLabel*>(component);
    if (label && label->property("Tag").toInt() == 1000) {
        // The "Call" and "Next Call" labels: only the caption.
        dialog.FieldComboBox->setEnabled(false);
        dialog.TabOrderEdit->setEnabled(false);
        dialog.TabStopCheckBox->setEnabled(false);
        dialog.ClearFieldCheckBox->setEnabled(false);
        dialog.CaptionEdit->setText(label->text());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        label->setText(dialog.CaptionEdit->text());
        if (ini)
            ini->WriteString(kSection, label->objectName() + QStringLiteral("_Caption"), label->text());
        FramesPanelResize();
        return true;
    }
    auto* edit = dynamic_cast<TEntryEdit*>(component);
    if (!edit) {
        TLineEditFrame* frame = FrameOf(component);
        if (!frame)
            return false;
        edit = frame->Dop1Edit;
        if (label == frame->Dop2Label)
            edit = frame->Dop2Edit;
    }
    TLineEditFrame* frame = FrameOf(edit);
    // The call and next-call edits are fixed to their fields. For them the dialog changes only the
    // caption, the tab number and the tab stop, and the caption lies in the panel above the lines.
    const bool callLine = edit == CallEdit || edit == NextCallEdit;
    QLabel* caption = callLine ? (edit == CallEdit ? CallLabel : NextCallLabel)
                               : (edit == frame->Dop1Edit ? frame->Dop1Label : frame->Dop2Label);
    dialog.CaptionEdit->setText(caption->text());
    dialog.TabOrderEdit->setValue(edit->Tags);
    dialog.TabStopCheckBox->setChecked(edit->TabStop);
    if (callLine) {
        dialog.FieldComboBox->addItem(edit == CallEdit ? QStringLiteral("Call") : QStringLiteral("NextCall"));
        dialog.FieldComboBox->setEnabled(false);
        dialog.ClearFieldCheckBox->setEnabled(false);
    } else {
        // The fields already on other edits are passed along with the own one, so the choice can
        // take account of what the window carries.
        QStringList carried;
        GetVisibleLogFields(carried);
        const QString own = FindFieldNameForEdit(edit);
        dialog.FieldComboBox->addItems(SetFieldChoices(carried, own));
        dialog.FieldComboBox->setCurrentText(own);
        // The box means "clear at a new call", while ClearField stores 0 for cleared and 1 for
        // kept, hence the reversed test here and below.
        dialog.ClearFieldCheckBox->setChecked(edit->ClearField == 0);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    caption->setText(dialog.CaptionEdit->text());
    edit->Tags = dialog.TabOrderEdit->value();
    edit->TabStop = dialog.TabStopCheckBox->isChecked();
    if (!callLine) {
        // The tag has to change before AttachFieldBehaviour, which chooses the handlers by it.
        edit->Tag = LogFieldIdentOf(dialog.FieldComboBox->currentText());
        edit->ClearField = dialog.ClearFieldCheckBox->isChecked() ? 0 : 1;
        AttachFieldBehaviour(edit);
    }
    // Written under the same keys as in SaveLines, but only for this one edit.
    if (ini) {
        ini->WriteString(kSection, caption->objectName() + QStringLiteral("_Caption"), caption->text());
        ini->WriteInteger(kSection, edit->objectName() + QStringLiteral("_TabOrder"), edit->Tags);
        ini->WriteBool(kSection, edit->objectName() + QStringLiteral("_TabStop"), edit->TabStop);
        if (!callLine) {
            ini->WriteInteger(kSection, edit->objectName() + QStringLiteral("_ClearField"), edit->ClearField);
            ini->WriteInteger(kSection, edit->objectName() + QStringLiteral("_FieldIdent"), edit->Tag);
        }
    }
    // A changed tab number takes effect only after sorting, and a changed caption may need a new
    // column width.
    std::stable_sort(FTabOrderList.begin(), FTabOrderList.end(), [](auto* a, auto* b) { return a->Tags < b->Tags; });
    FramesPanelResize();
    return true;
}

// An unchanged count returns early, because a rebuild deletes the edits together with their texts.
// The count is stored first and then used for the new lines.
void TQSOEntryForm::SetLineEditCount(int count)
{
    count = ClampLineEditCount(count);
    if (count == LineCount())
        return;
    if (TZrIniFile* ini = ViewIni())
        ini->WriteInteger(kSection, QStringLiteral("LineEditCount"), count);
    BuildLines(count);
}

// Serves both search times; the flag chooses which one is asked for and set. Cancelling leaves
// both unchanged.
void TQSOEntryForm::SetSearchTimeoutMenuClick(bool internet)
{
    const double start = internet ? SearchInInternetBaseTimeout : SearchInLocalBaseTimer->interval();
    double value = start;
    if (InputFloatValue(internet ? QStringLiteral("Seatch in inet timeout") : QStringLiteral("Seatch in local base timeout"),
                        QStringLiteral("Enter timeout\r\nin msec."), 0, 100, 3000, 100, start, start, value) != QDialog::Accepted)
        return;
    // The input is a floating-point number, so it is rounded to whole milliseconds and held in the
    // range that also applies on loading.
    const int ms = std::clamp(int(std::lround(value)), 100, 3000);
    if (internet)
        SearchInInternetBaseTimeout = ms;
    else
        SearchInLocalBaseTimer->setInterval(ms);
    if (QSOEntryHooks().LookupTimeouts)
        QSOEntryHooks().LookupTimeouts(SearchInInternetBaseTimeout, SearchInLocalBaseTimer->interval());
}

void TQSOEntryForm::SetLineEditCountMenuClick()
{
    // The input box works with floating-point numbers, so the count goes in as one and is rounded
    // on the way back.
    double value = LineCount();
    if (InputFloatValue(QStringLiteral("Set count visible edit lines"), QStringLiteral("Lines count"), 0, 1, 10, 1, value,
                        value, value) == QDialog::Accepted)
        SetLineEditCount(int(std::lround(value)));
}

// The widgets that take part in setting all fonts and in restoring the defaults. Captions are
// added only where the line has them, so the list holds no null pointers.
QList<QWidget*> TQSOEntryForm::StyledComponents() const
{
    QList<QWidget*> list{FInfoPanel, FCallLabelPanel, StatusBar, CountryInfoLabel, AzimuthInfoLabel, ZoneSunInfoLabel,
                         CallLabel,  NextCallLabel,   CallCaptionLabel};
    for (TLineEditFrame* f : FLineEditFrames) {
        list << f << f->Dop1Edit << f->Dop2Edit;
        if (f->Dop1Label)
            list << f->Dop1Label << f->Dop2Label;
    }
    return list;
}

void TQSOEntryForm::SetComponentFont(QWidget* component, const QFont& font)
{
    if (!component)
        return;
    ApplyWidgetFont(component, font);
    // The call edit's font is kept aside too, or the next typed call would bring the old one back.
    if (component == CallEdit)
        FStoredCallFont = font;
    if (TZrIniFile* ini = ViewIni())
        ini->WriteFont(kSection, component->objectName(), font);
    FramesPanelResize();
}

// Sets and stores the colour of one widget. Edits have a background property of their own, while
// other widgets are coloured through their palette.
void TQSOEntryForm::SetComponentColor(QWidget* component, const QColor& color)
{
    if (!component)
        return;
    if (auto* edit = dynamic_cast<TEntryEdit*>(component)) {
        edit->SetColor(color);
        if (edit == CallEdit)
            FStoredCallColor = color;
    } else {
        // A plain widget does not paint the window colour of its palette by itself, so filling has
        // to be switched on.
        component->setAutoFillBackground(true);
        QPalette p = component->palette();
        p.setColor(QPalette::Window, color);
        component->setPalette(p);
    }
    if (TZrIniFile* ini = ViewIni())
        ini->WriteColor(kSection, component->objectName() + QStringLiteral("_Color"), color);
}

void TQSOEntryForm::SetAllFonts(const QFont& font)
{
    for (QWidget* w : StyledComponents())
        ApplyWidgetFont(w, font);
    FStoredCallFont = font;
    // SaveLines stores the fonts of the edits; the loop after it writes those of the other
    // widgets.
    SaveLines();
    if (TZrIniFile* ini = ViewIni())
        for (QWidget* w : StyledComponents())
            if (!dynamic_cast<TEntryEdit*>(w))
                ini->WriteFont(kSection, w->objectName(), font);
    FramesPanelResize();
}

// Deletes the stored colours, so that RestoreLines finds none and gives the edits the default
// colour. Other widgets lose their own palette and take that of their surroundings.
void TQSOEntryForm::RestoreDefaultColors()
{
    if (TZrIniFile* ini = ViewIni())
        for (QWidget* w : StyledComponents()) {
            DeleteIniKey(*ini, kSection, w->objectName() + QStringLiteral("_Color"));
            if (!dynamic_cast<TEntryEdit*>(w)) {
                w->setAutoFillBackground(false);
                w->setPalette(QPalette());
            }
        }
    StatusPanels[0]->setStyleSheet(QStringLiteral("background-color: #00FF00"));
    RestoreLines();
}

// Deletes the stored fonts and sets the application's default font. RestoreLines must follow,
// because it also renews the copy of the call edit's font.
void TQSOEntryForm::RestoreDefaultFonts()
{
    if (TZrIniFile* ini = ViewIni())
        for (QWidget* w : StyledComponents()) {
            DeleteIniKey(*ini, kSection, w->objectName());
            ApplyWidgetFont(w, QFont());
        }
    RestoreLines();
    FramesPanelResize();
}

// Shows or hides the second edit of the line under the mouse together with its caption, which for
// the call line is the "Next Call" label.
void TQSOEntryForm::ToggleSecondField(QWidget* component)
{
    TLineEditFrame* frame = FrameOf(component);
    if (!frame)
        return;
    const bool show = !frame->Dop2Edit->Shown();
    frame->Dop2Edit->setVisible(show);
    if (frame->FrameNumber == 0)
        NextCallLabel->setVisible(show);
    else
        frame->Dop2Label->setVisible(show);
    FramesPanelResize();
    // Stored at once, so the line looks the same after a rebuild or a new start.
    SaveLines();
}

// Connects the rest of the program to the entry window. The functions ask for the open window each
// time they run, so they can be installed before it exists and stay valid after it is gone.
void InstallQSOEntryHooks(const std::function<void(std::function<bool()>, std::function<void(const QString&)>)>& setTargets)
{
    StationHooks().QSOEntryFieldText = [](int field) {
        TQSOEntryForm* form = QSOEntryForm();
        return form ? form->GetTextFromEditForLogField(field) : QString();
    };
    // The first function tells whether an entry window is open, the second one puts a call into it
    // and does nothing without a window.
    if (setTargets)
        setTargets([] { return QSOEntryForm() != nullptr; },
                   [](const QString& call) {
                       if (TQSOEntryForm* form = QSOEntryForm())
                           form->SetQSOEntryCall(call);
                   });
}
