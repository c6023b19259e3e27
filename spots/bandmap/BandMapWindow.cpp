/*
 * The common window behind the band maps, turning radio changes, spot updates, mouse, wheel, keys
 * and menu choices into view state and redrawing the map from it. A drawing goes into the
 * off-screen BitMap through DrawFreq and DrawCall, and the panel's paint callback only copies that
 * image. Wheel and drag handlers leave their wish in Follow and call RequestRepaint, which merges
 * several requests into one drawing. Zoom and starting edge are stored per band, the rest in the
 * map's own settings section, read in the constructor and written back by the destructor.
 */
#include "BandMapWindow.h"
#include "controls/VirtualKeys.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/station/ProgramServices.h"
#include "BandMapHooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/PanelZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/call/HintWindow.h"
#include "qso/dialogs/ValueInput.h"
#include "radio/TrxData.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/store/SpotHints.h"
#include "spots/store/SpotSettings.h"
#include <QActionGroup>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The single instance is created on the first call and shared by all callers, so hooks can be
// filled in before a map exists.
TBandMapHooks& BandMapHooks()
{
    static TBandMapHooks hooks;
    return hooks;
}

// The result tells keyPressEvent whether to stop or to hand the key to its base class.
bool SpotWindowKeyToMainForm(QWidget* sender, int key, Qt::KeyboardModifiers modifiers)
{
    const auto& mainKeyDown = ProgramServices().MainKeyDown;
    if (!mainKeyDown)
        return false;
    uint16_t vk = QtKeyToVirtualKey(key, modifiers);
    const TShiftState shift = ShiftStateFromModifierBits(ModifierBitsFrom(modifiers, Qt::NoButton, false));
    return mainKeyDown(sender, vk, shift);
}

// The order matters: buttons and menus must exist before SaveRestoreForm applies the stored
// properties and before LoadSettings sets the button texts. The paint and resize callbacks and the
// spot listener come last, when the state they use has been loaded.
TBandMapWindow::TBandMapWindow(TNorwickForm* norwick, int trxIndex, const TBandMapKind& kind, QWidget* owner,
                               TBandMapOptions options)
    : TCaptionPanelForm(owner, Qt::Tool), FTrxIndex(trxIndex), FKind(kind), FNorwick(norwick), FOptions(options)
{
    setObjectName(kind.WindowName);
    // Closing destroys the window, which is what brings the destructor's saving of the settings
    // into play.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ButtonPanel = new TBandMapButtonPanel(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    layout->addWidget(ButtonPanel);
    BandMapFormPanel = new TPanelZr(this, QStringLiteral("BandMapFormPanel"));
    BandMapFormPanel->setMouseTracking(true);
    BandMapFormPanel->setFocusPolicy(Qt::NoFocus);
    // Mouse and wheel events of the panel arrive in this window's eventFilter, in the panel's own
    // coordinates.
    BandMapFormPanel->installEventFilter(this);
    layout->addWidget(BandMapFormPanel, 1);
    // Only the vertical maps get a status line, so shared code has to test StatusBar before using
    // it.
    if (!kind.Horizontal) {
        StatusBar = new QLabel(this);
        StatusBar->setObjectName(QStringLiteral("StatusBar"));
        StatusBar->setFrameShape(QFrame::StyledPanel);
        // One line always, so a text coming or going never resizes the map.
        StatusBar->setFixedHeight(StatusBar->fontMetrics().height() + 6);
        layout->addWidget(StatusBar);
    }
    UserGridStepEdit = new QSpinBox(BandMapFormPanel);
    UserGridStepEdit->setObjectName(QStringLiteral("UserGridStepEdit"));
    UserGridStepEdit->setRange(1, 99);
    UserGridStepEdit->setSingleStep(10);
    UserGridStepEdit->setGeometry(0, 0, 49, 21);
    UserGridStepEdit->hide();
    UserGridStepEdit->installEventFilter(this);
    // Each change of the value is stored at once and takes effect with the next wheel turn, which
    // reads UserGridStep.
    connect(UserGridStepEdit, &QSpinBox::valueChanged, this, [this](int v) {
        UserGridStep = v;
        if (TZrIniFile* view = ViewIni())
            view->WriteInteger(FKind.ViewSection, QStringLiteral("UserGridStep"), v);
    });
    for (int n = 1; n <= FreqButtonCount; ++n) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(QStringLiteral("Button%1").arg(n));
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        b->setProperty("Tag", n);
        connect(b, &QToolButton::clicked, this, [this, n, b] {
            // A checkable button toggles itself on a click. This puts the tick back to the button
            // that is really active, since a click alone does not decide that.
            b->setChecked(ActiveFreqButton == n - 1);
            ButtonClick(n, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
        });
        connect(b, &QToolButton::customContextMenuRequested, this, [this, n, b](const QPoint& pos) {
            // One menu serves all the buttons, so the number of the clicked one is kept for
            // SetFreqForButton.
            FMenuButton = n;
            SetFreqButtonPopupMenu->popup(b->mapToGlobal(pos));
        });
        Buttons[size_t(n - 1)] = b;
    }
    BuildMenus();
    resize(kind.Horizontal ? QSize(542, 109) : QSize(183, 369));
    setMinimumSize(kind.Horizontal ? QSize(75, 38) : QSize(41, 122));
    // Must follow BuildMenus, because the stored properties are the menu ticks it creates.
    SaveRestoreForm(this, ViewIni(), srfCreate, [this](QAction* sender) { SwitchFormOnTop(this, sender); },
                    kind.StoredProperties);
    // The menu tick is what shows the panel (a closed window reads its
    // panel as hidden when it saves).
    ButtonPanel->setVisible(Checked(QStringLiteral("ShowButtonsMenu")));
    LoadSettings();
    BandMapFormPanel->OnPaint = [this](QPainter& canvas) {
        // The fill covers whatever BitMap does not, including the whole panel while the image is
        // still empty.
        canvas.fillRect(BandMapFormPanel->rect(), OutBandColor);
        canvas.drawImage(0, 0, BitMap);
    };
    BandMapFormPanel->OnResize = [this] { FormResize(); };

    if (FNorwick) {
        TNorwickListener l;
        // A change in the spot store redraws the map directly instead of waiting for
        // RequestRepaint.
        l.RefreshSpots = [this](bool) { PaintData(); };
        FListener = FNorwick->AddListener(std::move(l));
    }
}

// The listener captures this window and must go before the members do. The settings are saved here
// while the menu actions and buttons they are read from still exist.
TBandMapWindow::~TBandMapWindow()
{
    if (FNorwick)
        FNorwick->RemoveListener(FListener);
    HideHintWindow();
    SaveViewSettings();
}

// A settings file given in the options wins over the station's. The result can be null, so callers
// test it; ViewIni works the same way.
TZrIniFile* TBandMapWindow::MainIni() const
{
    if (FOptions.MainIni)
        return FOptions.MainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* TBandMapWindow::ViewIni() const
{
    if (FOptions.ViewIni)
        return FOptions.ViewIni;
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

QAction* TBandMapWindow::Item(const QString& name) const { return FActions.value(name); }

// An unknown name counts as not ticked. That lets shared code ask for items that only the vertical
// maps create.
bool TBandMapWindow::Checked(const QString& name) const
{
    const QAction* a = FActions.value(name);
    return a && a->isChecked();
}

bool TBandMapWindow::ViewIsKavro() const { return Checked(QStringLiteral("KavroViewMenu")); }
bool TBandMapWindow::ViewIsClassic() const { return Checked(QStringLiteral("ClassicViewMenu")); }
bool TBandMapWindow::ViewIsList() const { return !FKind.Horizontal && Checked(QStringLiteral("ListViewMenu")); }

// Registers the action under its name, which is how Item and Checked find it later. A second item
// with the same name would replace the first in that table. The initial tick is set before callers
// connect their handlers, so it triggers nothing.
QAction* TBandMapWindow::AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable,
                                 bool checked)
{
    auto* a = new TBandMapAction(caption, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    a->setChecked(checked);
    menu->addAction(a);
    FActions.insert(name, a);
    return a;
}

// Most toggles only request a repaint, and the drawing code reads their ticks itself. Items for
// the vertical maps are left out of the horizontal one, where Checked then answers false for them.
void TBandMapWindow::BuildMenus()
{
    const bool vertical = !FKind.Horizontal;
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    QAction* del = AddItem(MainPopupMenu, QStringLiteral("DeleteSpotMenu"), QStringLiteral("Delete spot:"));
    connect(del, &QAction::triggered, this, [this] { DeleteSpotMenuClick(); });
    QMenu* views = MainPopupMenu->addMenu(QStringLiteral("Set View"));
    views->menuAction()->setObjectName(QStringLiteral("SetViewMenu"));
    // An action group is exclusive by default, so choosing one view unticks the others.
    auto* group = new QActionGroup(this);
    const std::pair<const char*, const char*> viewItems[] = {{"KavroViewMenu", "Kavro view"},
                                                             {"ClassicViewMenu", "Classic view"},
                                                             {"ClassicViewModifiedMenu", "Classic view (Modified)"},
                                                             {"ListViewMenu", "List view"}};
    for (const auto& [name, caption] : viewItems) {
        if (!vertical && QLatin1String(name) == QLatin1String("ListViewMenu"))
            continue;
        QAction* a = AddItem(views, QString::fromLatin1(name), QString::fromLatin1(caption), true,
                             QLatin1String(name) == QLatin1String("KavroViewMenu"));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this] {
            // Lets the subclass drop data of the old view, such as label lists, before the new
            // view is drawn.
            ViewChanged();
            RequestRepaint();
        });
    }
    const auto refreshToggle = [this](QMenu* menu, const QString& name, const QString& caption, bool checked) {
        QAction* a = AddItem(menu, name, caption, true, checked);
        connect(a, &QAction::triggered, this, [this] { RequestRepaint(); });
        return a;
    };
    if (vertical) {
        QAction* low = AddItem(views, QStringLiteral("LowFreqUpMenu"), QStringLiteral("Low freq Up"), true, true);
        connect(low, &QAction::triggered, this, [this] {
            // An edge of 0 means not set, so the next drawing centres the radio again. The old
            // edge frequency would belong to the opposite end of the turned scale.
            SetFirstFreq(0);
            RequestRepaint();
        });
    }
    refreshToggle(MainPopupMenu, QStringLiteral("ShowOnlyColoredSpotsMenu"), QStringLiteral("Show only Colored spots"),
                  false);
    QAction* showButtons =
        AddItem(MainPopupMenu, QStringLiteral("ShowButtonsMenu"), QStringLiteral("Show buttons panel"), true, true);
    // Uses toggled rather than triggered because it also fires when code sets the tick, not just
    // when the user clicks.
    connect(showButtons, &QAction::toggled, this, [this](bool on) {
        ButtonPanel->setVisible(on);
        FormResize();
    });
    MainPopupMenu->addSeparator();
    // Each connect item acts on the source its caption names.
    connect(AddItem(MainPopupMenu, QStringLiteral("ConnectToTelnetMenu"), QStringLiteral("Connect to Telnet (Ctrl+C)")),
            &QAction::triggered, this, [this] { ConnectSource(1); });
    connect(AddItem(MainPopupMenu, QStringLiteral("ConnectToTelnet2Menu"), QStringLiteral("Connect to Telnet2")),
            &QAction::triggered, this, [this] { ConnectSource(2); });
    connect(AddItem(MainPopupMenu, QStringLiteral("ConnectToWWWClusterMenu"),
                    vertical ? QStringLiteral("Connect to WWW-Cluster (Alt+C)")
                             : QStringLiteral("Connect to WWW-Cluster(Alt+C)")),
            &QAction::triggered, this, [this] { ConnectSource(4); });
    connect(AddItem(MainPopupMenu, QStringLiteral("ClearSpotsMenu"), QStringLiteral("Clear spots (Ctrl+W)")),
            &QAction::triggered, this, [this] {
                if (FNorwick)
                    FNorwick->ClearSpots();
            });
    MainPopupMenu->addSeparator();
    connect(AddItem(MainPopupMenu, QStringLiteral("OutbandColorMenu"), QStringLiteral("Out band Color")),
            &QAction::triggered, this, [this] { ChooseColor(OutBandColor, QStringLiteral("OutBandColor")); });
    connect(AddItem(MainPopupMenu, QStringLiteral("LineColorMenu"), QStringLiteral("Line Color")), &QAction::triggered,
            this, [this] { ChooseColor(LineColor, QStringLiteral("LineColor")); });
    if (vertical) {
        refreshToggle(MainPopupMenu, QStringLiteral("ShowFreqMenu"), QStringLiteral("Show freq for station"), false);
        refreshToggle(MainPopupMenu, QStringLiteral("ShowSpotterMenu"), QStringLiteral("Show spotter for station"),
                      false);
        refreshToggle(MainPopupMenu, QStringLiteral("ShowremarksMenu"), QStringLiteral("Show remarks"), false);
        refreshToggle(MainPopupMenu, QStringLiteral("TuneInfPosMenu"), QStringLiteral("Tune info position for spot "),
                      false);
    }
    refreshToggle(MainPopupMenu, QStringLiteral("TransparentFontMenu"), QStringLiteral("Use transparent font"), false);
    QAction* single = AddItem(MainPopupMenu, QStringLiteral("SingleFontSizeForSpotsMenu"),
                              QStringLiteral("Set single font size for all spots"), true, false);
    connect(single, &QAction::triggered, this, [this] { SingleFontSizeClick(); });
    connect(AddItem(MainPopupMenu, QStringLiteral("SetDefaultFontMenu"), QStringLiteral("Set default font ")),
            &QAction::triggered, this, [this] { SetDefaultFontClick(); });
    MainPopupMenu->addSeparator();
    connect(AddItem(MainPopupMenu, QStringLiteral("SetupMenu"), QStringLiteral("Setup")), &QAction::triggered, this,
            [this] {
                if (BandMapHooks().ShowSetup)
                    BandMapHooks().ShowSetup(this);
            });
    // This tick and the hint tick have no handler; they are looked up at the moment of a click or
    // a hover.
    AddItem(MainPopupMenu, QStringLiteral("DoubleClickMenu"), QStringLiteral("Use double click for insert spots"), true,
            false);
    AddItem(MainPopupMenu, QStringLiteral("ShowHintsMenu"), QStringLiteral("Show hints"), true, true);

    SetFreqButtonPopupMenu = new QMenu(this);
    SetFreqButtonPopupMenu->setObjectName(QStringLiteral("SetFreqButtonPopupMenu"));
    connect(AddItem(SetFreqButtonPopupMenu, QStringLiteral("SetFreqForButtonMenu"), QStringLiteral("Set freq for button")),
            &QAction::triggered, this, [this] { SetFreqForButton(FMenuButton); });
    connect(AddItem(SetFreqButtonPopupMenu, QStringLiteral("SetVisibleButtonMenu"), QStringLiteral("Set visible buttons")),
            &QAction::triggered, this, [this] { SetVisibleButtons(); });
}

// The number is passed on as it is: the menu uses 1, 2 and 4, the keyboard shortcuts 1 and 4.
// Without a spot window the request is dropped.
void TBandMapWindow::ConnectSource(int source)
{
    if (FNorwick)
        FNorwick->Connect(source);
}

// Works without any settings file: the buttons then get their default bands, and colours, font and
// scroll step keep the values they already have.
void TBandMapWindow::LoadSettings()
{
    if (TZrIniFile* main = MainIni())
        PositionLineDivision =
            std::clamp(main->ReadInteger(QStringLiteral("BandMapSetup"), QStringLiteral("PositionLineDivision"), 60), 52, 100);
    TZrIniFile* view = ViewIni();
    const QString& s = FKind.ViewSection;
    for (int n = 1; n <= FreqButtonCount; ++n) {
        TFreqButtonData& b = FreqButton[size_t(n - 1)];
        b.ButtonBand = view ? view->ReadString(s, QStringLiteral("BandButton%1").arg(n), DefaultButtonBand(n))
                            : DefaultButtonBand(n);
        b.ButtonFreq = view ? view->ReadUInt64(s, QStringLiteral("BandFreq%1").arg(n), 0, false) : 0;
        b.LastButtonFreq = view ? view->ReadUInt64(s, QStringLiteral("LastFreqButton%1").arg(n), 0, false) : 0;
        Buttons[size_t(n - 1)]->setText(FreqButtonCaption(b));
    }
    const QString band = TxBand();
    FHerzInPoint = uint32_t(ReadHerzInPoint(band, FKind.Prefix));
    // Without a radio or a known band there is no key to read by, so the map starts at the fixed
    // edge of its kind.
    FFirstFreq = band.isEmpty() ? FKind.CreateFirstFreq
                                : ReadLastFreqValue(band, FKind.Prefix + QStringLiteral("_FirstFreq"), FKind.CreateFirstFreq);
    FBandMapDefaultFont = DefaultStatusFont();
    if (view) {
        OutBandColor = view->ReadColor(s, QStringLiteral("OutBandColor"), Qt::white);
        LineColor = view->ReadColor(s, QStringLiteral("LineColor"), QColor(166, 202, 240));
        SingleFontSize = view->ReadInteger(s, QStringLiteral("SingleFontSize"), DefaultStatusFont().Size());
        const QString fontText = view->ReadString(s, QStringLiteral("DefaultFont"), QString());
        if (!fontText.isEmpty()) {
            // An unreadable font text throws and may leave the font half changed, so the handler
            // assigns the default font again.
            try {
                TextToFont(fontText, FBandMapDefaultFont);
            } catch (...) {
                FBandMapDefaultFont = DefaultStatusFont();
            }
        }
        UserGridStep = view->ReadInteger(s, QStringLiteral("UserGridStep"), 1);
        // A value outside the range goes back to 1 rather than to the nearest limit.
        if (UserGridStep < 1 || UserGridStep > 99)
            UserGridStep = 1;
    }
    // Drops any pending scroll or zoom so that it cannot steer the first drawing.
    Follow = {};
}

// Buttons are stored under their numbers 1 to 18, while the arrays are indexed from 0.
void TBandMapWindow::SaveButtons()
{
    TZrIniFile* view = ViewIni();
    if (!view)
        return;
    for (int n = 1; n <= FreqButtonCount; ++n) {
        const TFreqButtonData& b = FreqButton[size_t(n - 1)];
        view->WriteString(FKind.ViewSection, QStringLiteral("BandButton%1").arg(n), b.ButtonBand);
        view->WriteUInt64(FKind.ViewSection, QStringLiteral("BandFreq%1").arg(n), b.ButtonFreq);
        view->WriteFloat(FKind.ViewSection, QStringLiteral("LastFreqButton%1").arg(n), double(b.LastButtonFreq));
    }
}

void TBandMapWindow::SaveViewSettings()
{
    TZrIniFile* view = ViewIni();
    SaveRestoreForm(this, view, srfDestroy, {}, FKind.StoredProperties);
    if (view) {
        view->WriteColor(FKind.ViewSection, QStringLiteral("OutBandColor"), OutBandColor);
        // Stored as an integer, in the same form ChooseColor uses for this key. Keep both places
        // alike, since LoadSettings reads the key back.
        view->WriteInteger(FKind.ViewSection, QStringLiteral("LineColor"), QColorToColor(LineColor));
    }
    SaveButtons();
}

// Window state and style are restored on each show, the first selection and drawing are done only
// once.
void TBandMapWindow::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    RestoreFormStateAndStyle(this, ViewIni());
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Runs once control is back in the event loop. The active button has to be selected before
    // GlobalCatProc, which updates that button, and FormResize then creates the bitmap in the
    // panel's actual size. Having this window as context cancels the call if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        SelectActiveFreqButton();
        GlobalCatProc();
        FormResize();
    });
}

void TBandMapWindow::closeEvent(QCloseEvent* event)
{
    // Detaches drawing and resizing first, so events that arrive while the window closes no longer
    // reach its code.
    BandMapFormPanel->OnPaint = nullptr;
    BandMapFormPanel->OnResize = nullptr;
    SyncFormMenuState(this, false);
    TCaptionPanelForm::closeEvent(event);
}

// Null when there is no radio control. RadioRx then gives 0 and TxBand an empty text, and callers
// take the empty band as a sign to skip the per-band settings.
TTrxData* TBandMapWindow::Radio() const { return Trx() ? &Trx()->TrxData(FTrxIndex) : nullptr; }
uint64_t TBandMapWindow::RadioRx() const { return Radio() ? Radio()->TrxFreqRx() : 0; }
QString TBandMapWindow::TxBand() const { return Radio() ? Radio()->TrxBandTx() : QString(); }

// Builds a fresh copy from the current edge, zoom, bitmap size and menu tick. A copy that is kept
// goes stale after a scroll, zoom or resize.
TBandMapScale TBandMapWindow::Scale() const
{
    TBandMapScale s;
    s.FirstFreq = FFirstFreq;
    s.HerzInPoint = FHerzInPoint;
    s.Size = FKind.Horizontal ? BitMap.width() : BitMap.height();
    // The horizontal map has no LowFreqUpMenu item, so its direction is forced here.
    s.LowFreqUp = FKind.Horizontal || Checked(QStringLiteral("LowFreqUpMenu"));
    return s;
}

// Values are normalised before they are stored, so 110 is kept as 120. The flag makes the next
// drawing centre the radio, whatever part of the band was shown before.
void TBandMapWindow::SetHerzInPoint(int64_t value)
{
    FHerzInPoint = NormaliseHerzInPoint(value);
    const QString band = TxBand();
    if (!band.isEmpty())
        WriteHerzInPoint(band, FHerzInPoint, FKind.Prefix);
    Follow.ChangeHerzInPoint = true;
    RequestRepaint();
}

void TBandMapWindow::SetFirstFreq(uint64_t value)
{
    // An unchanged edge returns early, which avoids writing the settings again for nothing.
    if (value == FFirstFreq)
        return;
    FFirstFreq = value;
    const QString band = TxBand();
    if (!band.isEmpty())
        WriteLastFreqValue(band, FKind.Prefix + QStringLiteral("_FirstFreq"), value);
}

// Clearing both flags ends the hold that a wheel turn or drag put on the view, so the drawing
// follows the radio again.
void TBandMapWindow::GlobalCatProc()
{
    Follow.MoveForward = Follow.MoveBack = false;
    PaintData();
    UpdateActiveButton();
}

void TBandMapWindow::BandChangeProc()
{
    const QString band = TxBand();
    SetHerzInPoint(int64_t(ReadHerzInPoint(band, FKind.Prefix)));
    if (!ViewIsKavro() && !ViewIsList() && !band.isEmpty())
        SetFirstFreq(ReadLastFreqValue(band, FKind.Prefix + QStringLiteral("_FirstFreq"), 1));
    // The buttons are matched against the transmit band, so a new band needs a new choice.
    SelectActiveFreqButton();
}

// Draws at once, while update only schedules the copy to the screen. Use RequestRepaint where
// several changes may come together.
void TBandMapWindow::PaintData()
{
    PaintDataToMemory();
    BandMapFormPanel->update();
}

void TBandMapWindow::PaintDataToMemory()
{
    // Painting needs a real image; before the first layout, or in a panel without area, there is
    // none.
    if (BitMap.isNull() || (FKind.Horizontal ? BitMap.width() : BitMap.height()) <= 0)
        return;
    // Status styles are looked up once per drawing (the settings may change between drawings).
    FStyles.clear();
    FTransparentOption = Checked(QStringLiteral("TransparentFontMenu"));
    QPainter p(&BitMap);
    // The scale goes first so that the labels are painted on top of it.
    DrawFreq(p);
    DrawCall(p);
    ++PaintCount;
}

// Several calls within one pass of the event loop, as from a fast drag, lead to a single drawing.
void TBandMapWindow::RequestRepaint()
{
    if (FRepaintPending)
        return;
    FRepaintPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so that a request made during the drawing is not lost but
        // schedules another one.
        FRepaintPending = false;
        PaintData();
    });
}

// Also called when the button panel or the line division changes, as the layout may need redoing
// although the size stayed the same.
void TBandMapWindow::FormResize()
{
    const QSize size = BandMapFormPanel->size();
    // The image is replaced only on a new size. Its pixels are undefined at first, so the repaint
    // requested below is needed to fill it.
    if (size != BitMap.size())
        BitMap = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB32);
    LayoutButtons();
    RequestRepaint();
}

void TBandMapWindow::SetPositionLineDivision(int value)
{
    PositionLineDivision = std::clamp(value, 52, 100);
    // Goes through the full layout so that the drawing uses the new division.
    FormResize();
}

QFont TBandMapWindow::ScaleFont() const
{
    // The scale's face is the program's default spot face; size, colour and
    // style are fixed.
    QFont f(DefaultStatusFont().Name());
    f.setPointSize(8);
    return f;
}

// --- Buttons -------------------------------------------------------------------------

void TBandMapWindow::SetButtonActive(int index, bool active)
{
    // The index counts from 0 here, whereas ButtonClick and the object names count from 1.
    QToolButton* b = Buttons[size_t(index)];
    b->setChecked(active);
    QFont f = b->font();
    f.setBold(active);
    b->setFont(f);
    b->setStyleSheet(active ? QStringLiteral("color: red;") : QString());
}

// All buttons are switched off first, so at most one stays marked. ActiveFreqButton becomes -1
// when none fits the radio's band.
void TBandMapWindow::SelectActiveFreqButton()
{
    for (int i = 0; i < FreqButtonCount; ++i)
        SetButtonActive(i, false);
    std::vector<TFreqButtonData> buttons(FreqButton.begin(), FreqButton.end());
    // The leading colons select the free function; without them the member of the same name would
    // hide it.
    ActiveFreqButton = ::SelectActiveFreqButton(buttons, TxBand(), RadioRx());
    if (ActiveFreqButton >= 0)
        SetButtonActive(ActiveFreqButton, true);
}

// Runs on radio changes and lets the active button remember where the radio is, which is how a
// later click on it returns there.
void TBandMapWindow::UpdateActiveButton()
{
    if (ActiveFreqButton < 0)
        return;
    TFreqButtonData& b = FreqButton[size_t(ActiveFreqButton)];
    // After a band change the old button can still be active for a moment. Leaving here keeps it
    // from remembering a frequency of the other band.
    if (b.ButtonBand.compare(TxBand(), Qt::CaseInsensitive) != 0)
        return;
    b.LastButtonFreq = RadioRx();
    // A button with a fixed frequency keeps showing that one, although its remembered frequency
    // still follows the radio.
    const QString caption = FollowingButtonCaption(b.ButtonFreq ? b.ButtonFreq : b.LastButtonFreq);
    if (Buttons[size_t(ActiveFreqButton)]->text() != caption)  // a button repaints on every new text
        Buttons[size_t(ActiveFreqButton)]->setText(caption);
}

// Takes the button number from 1 to 18. A button without a band yields target 0 and does nothing.
void TBandMapWindow::ButtonClick(int number, bool control)
{
    if (number < 1 || number > FreqButtonCount)
        return;
    const uint64_t target = ButtonClickTarget(FreqButton[size_t(number - 1)]);
    if (target == 0)
        return;
    if (control) {
        // The view jumps there and stays until the next radio change.
        SetFirstFreq(target);
        // A forward move of 0 leaves the edge exactly at the target. Without the flag the next
        // drawing would apply the centring or margin rule and could pull the view back to the
        // radio. An older MoveBack does not interfere, because MoveForward is tested first.
        Follow.GridStepUp = 0;
        Follow.MoveForward = true;
        RequestRepaint();
    } else if (TTrxData* radio = Radio()) {
        radio->SetTrxFreqRx(target);
    }
}

// --- Labels ----------------------------------------------------------------------------

std::vector<TSpot> TBandMapWindow::SpotsInRange(uint64_t low, uint64_t high)
{
    if (!FNorwick)
        return {};
    TGlobalThreadSaveVariable* settings = GlobalThreadSaveVariable();
    // The lifetime is a fraction of a day: 30 / 1440 stands for 30 minutes when no settings object
    // exists.
    const double lifetime = settings ? settings->BandMapTimeLifeSpot() : 30.0 / 1440;
    return FNorwick->SpotsData.RangeSpots(low, high, lifetime, Checked(QStringLiteral("ShowOnlyColoredSpotsMenu")));
}

// Copies the spot's data and adds look and size from two caches. FStyles is keyed by country
// status and emptied for each drawing; FExtentCache is keyed by callsign and style and survives
// between drawings, since its key changes whenever font or colour does.
void TBandMapWindow::FillLabel(TCall& label, const TSpot& spot)
{
    label.Callsign = spot.GetDXCall();
    label.Freq = spot.Freq;
    label.Mode = spot.GetMode();
    label.SpotterCall = spot.GetSpotterCall();
    label.DateTimeSpot = spot.DateTimeSpot;
    label.Info = spot.GetInfo();
    label.IOTA = spot.GetIOTA();
    label.LoTWUser = spot.LoTWUser;
    label.eQSLUser = spot.eQSLUser;
    label.HamlogUser = spot.HamlogUser;
    label.DateTimeOfGet = spot.DateTimeOfGet;
    label.CountryStatus = spot.CountryStatus;
    auto style = FStyles.constFind(spot.CountryStatus);
    if (style == FStyles.constEnd()) {
        TFont font;
        TColor color = 0;
        bool transparent = true;
        GetStatusHighlight(spot.CountryStatus, font, FBandMapDefaultFont, 0, color, transparent);
        if (Checked(QStringLiteral("SingleFontSizeForSpotsMenu")))
            font.SetSize(SingleFontSize);
        TLabelStyle s;
        s.Font = font.ToQFont();
        s.FontColor = ColorToQColor(font.Color());
        if (!s.FontColor.isValid())
            s.FontColor = Qt::black;
        s.Color = ColorToQColor(color);
        // Without a valid background colour there is nothing to fill, so the label counts as
        // transparent.
        s.Transparent = transparent || !s.Color.isValid();
        // The colour belongs in the key because the cached image contains the coloured text. The
        // null character keeps the parts from running together.
        s.FontKey = s.Font.key() + QChar(0) + QString::number(s.FontColor.rgb());
        style = FStyles.insert(spot.CountryStatus, s);
    }
    label.Font = style->Font;
    label.FontColor = style->FontColor;
    label.Color = style->Color;
    label.TransparentFont = style->Transparent;
    const QString key = label.Callsign + QChar(0) + style->FontKey;
    auto it = FExtentCache.constFind(key);
    if (it == FExtentCache.constEnd()) {
        // The whole cache is dropped above 4096 entries, which bounds its memory. Images are
        // shared, so labels filled earlier keep theirs.
        if (FExtentCache.size() > 4096)
            FExtentCache.clear();
        // Measured and drawn once per call and style: a drawing then only
        // copies the image (text layout per label costs more than the map).
        const QFontMetrics m(label.Font);
        // At least one pixel each way, so an empty callsign still gives a valid image.
        const QSize size(std::max(m.horizontalAdvance(label.Callsign), 1), std::max(m.height(), 1));
        // The image is two pixels wider than the measured text, leaving room for glyphs that reach
        // past their advance width. The label's Width stays at the measured size.
        auto text = std::make_shared<QImage>(size + QSize(2, 0), QImage::Format_ARGB32_Premultiplied);
        text->fill(Qt::transparent);
        QPainter q(text.get());
        q.setFont(label.Font);
        q.setPen(label.FontColor);
        q.drawText(0, m.ascent(), label.Callsign);
        // Painting must be finished before the image is handed to the cache, because the painter
        // itself lives on to the end of this block.
        q.end();
        it = FExtentCache.insert(key, {size, std::move(text)});
    }
    label.Width = it->Size.width();
    label.Height = it->Size.height();
    label.Text = it->Text;
    // The placement rules only ever set Visible to true, so each label has to start hidden and
    // without a row.
    label.Visible = false;
    label.Rect = QRect();
    label.LineNr = -1;
}

// The background is filled only when neither the label's status nor the menu option asks for
// transparency. The position comes from the caller, who has done the placing.
void TBandMapWindow::DrawLabelBox(QPainter& p, const TCall& label, int x, int top) const
{
    if (!label.TransparentFont && !FTransparentOption)
        p.fillRect(QRect(x, top, label.Width, label.Height), label.Color);
    p.setFont(label.Font);
    p.setPen(label.FontColor);
    if (label.Text)
        p.drawImage(x, top, *label.Text);
    else
        p.drawText(QRect(x, top, label.Width + 2, label.Height), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                   label.Callsign);
}

void TBandMapWindow::DrawSegments(QPainter& p, const TBandMapScale& scale, const QRect& area, bool horizontal)
{
    QPen dotted(Qt::red);
    dotted.setStyle(Qt::DotLine);
    for (const TBand& band : BandTableCopy()) {
        // Band limits are in megahertz. Rounding instead of truncating keeps a product that lands
        // just below a whole hertz from losing one.
        const uint64_t lo = uint64_t(std::llround(band.Low * 1e6)), hi = uint64_t(std::llround(band.High * 1e6));
        const TSegmentRows s = SegmentRows(scale, lo, hi);
        if (!s.Fill)
            continue;
        // With high frequencies up, From is the larger row, so the two are sorted to give a proper
        // rectangle.
        const int a = std::min(s.From, s.To), b = std::max(s.From, s.To);
        const QColor c = ColorToQColor(band.Color);
        if (horizontal)
            p.fillRect(QRect(QPoint(a, area.top()), QPoint(b, area.bottom())), c);
        else
            p.fillRect(QRect(QPoint(area.left(), a), QPoint(area.right(), b)), c);
        p.setPen(dotted);
        for (int edge : {s.EdgeLow, s.EdgeHigh}) {
            // An end that lies outside the view is -1 and has no line.
            if (edge < 0)
                continue;
            if (horizontal)
                p.drawLine(edge, area.top(), edge, area.bottom());
            else
                p.drawLine(area.left(), edge, area.right(), edge);
        }
    }
}

void TBandMapWindow::TakeSpot(const TCall& label)
{
    // This map's radio is made active first because InsertSpot receives no radio number.
    if (Trx())
        Trx()->SetActive(FTrxIndex);
    if (ProgramServices().InsertSpot)
        ProgramServices().InsertSpot(label.Callsign, label.Info, label.Freq, label.Mode, true);
}

void TBandMapWindow::HoverLabel(const TCall& label)
{
    BandMapFormPanel->setCursor(Qt::PointingHandCursor);
    // The hint is anchored at the label's top left corner, converted from panel to screen
    // coordinates.
    if (Checked(QStringLiteral("ShowHintsMenu")))
        ShowSpotCallHint(this, BandMapFormPanel->mapToGlobal(label.Rect.topLeft()), 0, label.Callsign, label.IOTA,
                         label.Info, TimeToStr24System(label.DateTimeSpot),
                         label.SpotterCall, label.Freq, label.LoTWUser, label.eQSLUser, label.HamlogUser);
    ShowLabelStatus(label);
}

// --- Mouse, wheel, keys ------------------------------------------------------------------

void TBandMapWindow::PanelMouseMove(const QPoint& pos, Qt::MouseButtons buttons)
{
    // The tests below run in order of priority: scroll step field, drag, label, scale strip, empty
    // map. The list view takes part in none of them.
    if (ViewIsList())
        return;
    // A small area in the top left corner brings up the field for the wheel step.
    if (pos.x() >= 1 && pos.x() <= 10 && pos.y() >= 1 && pos.y() <= 10) {
        UserGridStepEdit->setValue(UserGridStep);
        UserGridStepEdit->show();
        return;
    }
    // The field stays open while it has the focus, so moving the mouse does not interrupt typing.
    if (!UserGridStepEdit->hasFocus())
        UserGridStepEdit->hide();
    // A drag is handled before the label test, so moving across a spot keeps scrolling. OldPos
    // moves along, which makes each step relative to the last one.
    if ((buttons & Qt::LeftButton) && pos != OldPos) {
        DragScale(pos);
        OldPos = pos;
        return;
    }
    TCall label;
    if (CheckCallRect(pos, label)) {
        HoverLabel(label);
        return;
    }
    if (OverScaleStrip(pos)) {
        BandMapFormPanel->setCursor(Qt::CrossCursor);
        ScaleStatus(pos);
        return;
    }
    BandMapFormPanel->setCursor(Qt::ArrowCursor);
    if (StatusBar)
        StatusBar->clear();
    HideHintWindow();
}

void TBandMapWindow::PanelMouseDown(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                    bool doubleClick)
{
    // Gives a drag its starting point; without it the first move would be measured from an older
    // position.
    OldPos = pos;
    if (button == Qt::LeftButton) {
        const bool wantDouble = Checked(QStringLiteral("DoubleClickMenu"));
        // With the tick off, the single press acts and the double click is ignored; with the tick
        // on it is the other way round.
        if (wantDouble == doubleClick)
            ClickOnMap(pos, modifiers);
    } else if (button == Qt::RightButton) {
        // Prepares the delete entry for the label under the mouse before the menu opens.
        MainPopupMenuPopup(pos);
        MainPopupMenu->popup(BandMapFormPanel->mapToGlobal(pos));
    }
}

// Returns true when the turn was used. The list view scrolls its rows, Ctrl zooms, and a plain
// turn scrolls the scale by a share of the range shown last.
bool TBandMapWindow::WheelTurn(bool down, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
{
    // Wheel events can reach a focused window while the mouse is elsewhere, so the position is
    // checked.
    if (!frameGeometry().contains(globalPos))
        return false;
    if (ViewIsList())
        return ListWheel(down);
    if (modifiers & Qt::ControlModifier) {
        if (down)
            ZoomOut();
        else
            ZoomIn();
        return true;
    }
    const uint64_t step = WheelScrollStep(FFirstFreq, LastFreq, UserGridStep);
    if (down) {
        // The step replaces an unused earlier one and the opposite flag is cleared, since
        // ChooseFirstFreq looks at MoveForward first.
        Follow.GridStepUp = step;
        Follow.MoveForward = true;
        Follow.MoveBack = false;
    } else {
        Follow.GridStepDown = step;
        Follow.MoveBack = true;
        Follow.MoveForward = false;
    }
    RequestRepaint();
    return true;
}

void TBandMapWindow::wheelEvent(QWheelEvent* event)
{
    // A purely sideways turn has a vertical delta of 0 and is left to others, as is a turn that
    // WheelTurn did not use.
    if (event->angleDelta().y() != 0 &&
        WheelTurn(event->angleDelta().y() < 0, event->modifiers(), event->globalPosition().toPoint()))
        event->accept();
    else
        event->ignore();
}

// The map's own shortcuts come first, then the main window gets the key, and the base class sees
// it only if the main window did not take it.
void TBandMapWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    if (ctrl && event->key() == Qt::Key_C)
        return ConnectSource(1);
    if (alt && event->key() == Qt::Key_C)
        return ConnectSource(4);
    if (ctrl && event->key() == Qt::Key_W) {
        if (FNorwick)
            FNorwick->ClearSpots();
        return;
    }
    // Only plus and minus on the numeric pad zoom; the same keys on the main keyboard go on to the
    // main window.
    if (mods & Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Plus)
            return ZoomIn();
        if (event->key() == Qt::Key_Minus)
            return ZoomOut();
    }
    if (SpotWindowKeyToMainForm(this, event->key(), mods))
        return;
    TCaptionPanelForm::keyPressEvent(event);
}

bool TBandMapWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the field still process the event itself.
    if (watched == UserGridStepEdit && event->type() == QEvent::Leave) {
        UserGridStepEdit->hide();
        return false;
    }
    if (watched != BandMapFormPanel)
        return TCaptionPanelForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        PanelMouseMove(e->position().toPoint(), e->buttons());
        // True ends the event here, so the panel's own mouse handling does not run.
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        PanelMouseDown(e->position().toPoint(), e->button(), e->modifiers(),
                       event->type() == QEvent::MouseButtonDblClick);
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        if (e->angleDelta().y() != 0 &&
            WheelTurn(e->angleDelta().y() < 0, e->modifiers(), e->globalPosition().toPoint()))
            return true;
        return false;
    }
    case QEvent::MouseButtonRelease:
        BandMapFormPanel->setCursor(Qt::ArrowCursor);
        return true;
    default:
        return TCaptionPanelForm::eventFilter(watched, event);
    }
}

// Fills the label only on a hit and returns the first match in list order. Labels that found no
// room are not Visible and cannot be hit, even if they are still in the list.
bool TBandMapWindow::CheckCallRect(const QPoint& pos, TCall& label) const
{
    for (const std::vector<TCall>* list : LabelLists())
        for (const TCall& c : *list)
            if (c.Visible && c.Rect.contains(pos)) {
                label = c;
                return true;
            }
    return false;
}

void TBandMapWindow::DragScale(const QPoint& pos)
{
    const bool horizontal = FKind.Horizontal;
    BandMapFormPanel->setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    const int now = horizontal ? pos.x() : pos.y(), old = horizontal ? OldPos.x() : OldPos.y();
    if (now == old)
        return;
    // The scale moves with the mouse: dragging from row 120 to row 115 at 100 Hz per pixel moves
    // the edge 500 Hz forward.
    if (now < old) {
        Follow.MoveForward = true;
        Follow.MoveBack = false;
        Follow.GridStepUp = uint64_t(FHerzInPoint) * uint64_t(old - now);
    } else {
        Follow.MoveBack = true;
        Follow.MoveForward = false;
        Follow.GridStepDown = uint64_t(now - old) * FHerzInPoint;
    }
    RequestRepaint();
}

// Ctrl sets the transmit frequency, otherwise the receive frequency is set.
void TBandMapWindow::TuneTo(uint64_t freq, Qt::KeyboardModifiers modifiers)
{
    TTrxData* radio = Radio();
    if (!radio)
        return;
    if (modifiers & Qt::ControlModifier)
        radio->SetTrxFreqTx(freq);
    else
        radio->SetTrxFreqRx(freq);
}

void TBandMapWindow::MainPopupMenuPopup(const QPoint& pos)
{
    TCall label;
    QAction* del = Item(QStringLiteral("DeleteSpotMenu"));
    if (CheckCallRect(pos, label)) {
        // The spot is remembered by its values, because the label lists can be rebuilt by a
        // drawing while the menu is open.
        DeleteSpot_Call = label.Callsign;
        DeleteSpot_Freq = label.Freq;
        DeleteSpot_DateTimeSpot = label.DateTimeSpot;
        del->setEnabled(true);
        del->setText(QStringLiteral("Delete spot: ") + label.Callsign + QStringLiteral(" on ") +
                     FreqHzToKHzStr(label.Freq));
    } else {
        DeleteSpot_Call.clear();
        DeleteSpot_Freq = 0;
        DeleteSpot_DateTimeSpot = -1.0;
        del->setEnabled(false);
        del->setText(QStringLiteral("Delete spot: "));
    }
}

void TBandMapWindow::DeleteSpotMenuClick()
{
    // An empty call means the menu was opened away from any label.
    if (FNorwick && !DeleteSpot_Call.isEmpty())
        FNorwick->DeleteFromSpots(DeleteSpot_Call, DeleteSpot_Freq, DeleteSpot_DateTimeSpot);
}

// --- Menu actions ----------------------------------------------------------------------

void TBandMapWindow::ChooseColor(QColor& color, const QString& key)
{
    // Cancelling returns an invalid colour. The parameter refers to the window's own member, so
    // the assignment below changes the map directly.
    const QColor chosen = QColorDialog::getColor(color, this);
    if (!chosen.isValid())
        return;
    color = chosen;
    if (TZrIniFile* view = ViewIni()) {
        if (key == QLatin1String("LineColor"))
            view->WriteInteger(FKind.ViewSection, key, QColorToColor(chosen));
        else
            view->WriteColor(FKind.ViewSection, key, chosen);
    }
    RequestRepaint();
}

void TBandMapWindow::SingleFontSizeClick()
{
    // The handler runs after the tick has changed, so the size is asked for only when the option
    // was just switched on.
    if (Checked(QStringLiteral("SingleFontSizeForSpotsMenu"))) {
        TZrIniFile* view = ViewIni();
        SingleFontSize = view ? view->ReadInteger(FKind.ViewSection, QStringLiteral("SingleFontSize"), 8) : 8;
        double value = 8;
        // The size can be set from 8 to 24. Cancelling leaves both the size and the tick as they
        // are.
        if (InputFloatValue(QStringLiteral("Set font size"), QStringLiteral("Set font size"), 0, 8, 24, 1,
                            SingleFontSize, 8, value) == QDialog::Accepted) {
            SingleFontSize = int(std::lround(value));
            if (view)
                view->WriteInteger(FKind.ViewSection, QStringLiteral("SingleFontSize"), SingleFontSize);
        }
    }
    // Needed for switching off as well. The drawing looks the styles up afresh, so the new size
    // reaches all labels.
    RequestRepaint();
}

// The chosen font is the base for status styles and is stored as text, which LoadSettings turns
// back into a font.
void TBandMapWindow::SetDefaultFontClick()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FBandMapDefaultFont.ToQFont(), this);
    if (ok) {
        FBandMapDefaultFont.AssignQFont(chosen);
        if (TZrIniFile* view = ViewIni())
            view->WriteString(FKind.ViewSection, QStringLiteral("DefaultFont"), FontToText(FBandMapDefaultFont));
    }
    RequestRepaint();
}
