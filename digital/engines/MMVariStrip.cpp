/*
 * Builds the engine's control strip in one constructor: four fixed-width panels, a level meter and
 * the spectrum panel in a row, plus the pop-up menus. The strip mostly holds widgets and their
 * start values. The only behaviour wired here is showing or hiding panels from the strip menu and
 * choosing a menu on a right click; other buttons, lists and actions are reached through the
 * public pointers or their object names. The meter works on its own: Draw stores two figures taken
 * from the modem, and painting uses just those.
 */
#include "MMVariStrip.h"
#include "controls/ColorButtonZr.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/ModemControl.h"
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

TXMMVLvl::TXMMVLvl(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    // The 13 pixels leave an 11 pixel bar, because paintEvent keeps one pixel free on each side.
    setFixedWidth(13);
}

// Takes the figures at the moment of the call and keeps them for paintEvent, which never touches
// the modem. A null modem reads as level 0 and squelch 0, so the meter empties instead of holding
// its last bar.
void TXMMVLvl::Draw(const TModemControl* modem, int channel)
{
    const int level = modem ? std::clamp(modem->wSN(channel), 0, 100) : 0;
    // The squelch figure comes in tenths of the meter's scale: 355 becomes 35, and everything from
    // 1000 up stays at 100.
    const int squelch = modem ? std::clamp(modem->wSQLevel(channel) / 10, 0, 100) : 0;
    // The comparison uses the clamped figures, so frequent calls with a steady signal, or one that
    // moves only beyond the ends of the scale, cause no repaint.
    if (level == FLevel && squelch == FSquelch)
        return;
    FLevel = level;
    FSquelch = squelch;
    update();
}

void TXMMVLvl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int h = height();
    // Whole-number arithmetic, multiplied before dividing so the fraction isn't lost early: height
    // 121 at level 50 gives 6050 / 100 = 60 pixels. The bar grows from the bottom, hence h - bar
    // as its top.
    const int bar = h * FLevel / 100;
    // Bright green means the level has reached the squelch, equality included; the dim green means
    // it is below.
    p.fillRect(QRect(1, h - bar, width() - 2, bar), FLevel >= FSquelch ? QColor(0, 220, 0) : QColor(0, 110, 0));
    // Measured from the top: squelch 100 puts the line at y = 0, squelch 0 at the lower edge.
    const int y = h - h * FSquelch / 100;
    p.setPen(Qt::yellow);
    p.drawLine(0, y, width(), y);
}

namespace {

// The fixed width also resizes the widget at once, so ArrangeSetupPanels can add up width() before
// any layout has run.
QWidget* stripPanel(QWidget* parent, const char* name, int width)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedWidth(width);
    return panel;
}

// Buttons that belong together share a group number: 1 for BPF, 2 for the spectrum widths, 3 for
// FFT and WF. ATC, NET and AFC keep the default 0.
TColorButtonZr* stripButton(QWidget* parent, const QString& name, const QString& caption, int group = 0)
{
    auto* button = new TColorButtonZr(parent, name);
    button->setText(caption);
    button->SetGroupIndex(group);
    button->setFixedHeight(20);
    return button;
}

// The check state is set before the caller can connect to the action, so the start value triggers
// no handler.
QAction* checkItem(QMenu* menu, const char* name, const QString& caption, bool checked)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// The listed frequencies are only suggestions. The list is editable and has no validator, so a
// reader of its text must be ready for anything typed, including text that is no number.
QComboBox* carrierList(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(true);
    for (const int hz : {500, 800, 1000, 1200, 1350, 1500, 1750, 2000, 2210})
        list->addItem(QString::number(hz));
    list->setFixedWidth(62);
    return list;
}

// A spin box cut down to its arrows; the number is read in the carrier list next to it. Its range
// still counts: setValue(3000) ends at 2700, so the box can differ from a carrier typed into the
// list.
QSpinBox* carrierUpDown(QWidget* parent, const char* name)
{
    auto* updown = new QSpinBox(parent);
    updown->setObjectName(QString::fromLatin1(name));
    updown->setRange(250, 2700);
    updown->setValue(1500);
    updown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    updown->setFixedWidth(18);  // only the arrows show
    return updown;
}

}

// The order matters near the end: ArrangeSetupPanels uses all four panels and all four view items,
// so it can run only after both sets exist.
TMMVariStrip::TMMVariStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MMVariStrip"));
    setMinimumHeight(121);
    // The strip's many small controls in the smaller type of a tool strip.
    QFont small = font();
    // Takes 1.5 points off with a floor of 7: 9 points become 7.5, and 8 become 7. A font sized in
    // pixels reports -1 points and so also ends at 7. Child controls inherit the result.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1.5));
    setFont(small);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    MMVariSetupPanel = new QWidget(this);
    MMVariSetupPanel->setObjectName(QStringLiteral("MMVariSetupPanel"));
    auto* setupRow = new QHBoxLayout(MMVariSetupPanel);
    setupRow->setContentsMargins(0, 0, 0, 0);
    setupRow->setSpacing(1);

    // RX/TX panel
    RXTXPanel = stripPanel(MMVariSetupPanel, "RXTXPanel", 98);
    {
        auto* g = new QGridLayout(RXTXPanel);
        g->setContentsMargins(2, 2, 2, 2);
        g->setSpacing(2);
        AlignButton = new QPushButton(QStringLiteral("Align"), RXTXPanel);
        AlignButton->setObjectName(QStringLiteral("AlignButton"));
        AlignEdit = new QSpinBox(RXTXPanel);
        AlignEdit->setObjectName(QStringLiteral("AlignEdit"));
        AlignEdit->setRange(0, 3000);
        AlignEdit->setValue(1500);
        // Without arrows the value is typed or stepped by keyboard and wheel; the range 0 to 3000
        // still applies.
        AlignEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        ModeComboBox = new QComboBox(RXTXPanel);
        ModeComboBox->setObjectName(QStringLiteral("ModeComboBox"));
        TXOFFButton = new QPushButton(QStringLiteral("TXOFF"), RXTXPanel);
        TXOFFButton->setObjectName(QStringLiteral("TXOFFButton"));
        TXButton = new QPushButton(QStringLiteral("TX"), RXTXPanel);
        TXButton->setObjectName(QStringLiteral("TXButton"));
        TXButton->setCheckable(true);
        g->addWidget(AlignButton, 0, 0);
        g->addWidget(AlignEdit, 0, 1);
        g->addWidget(ModeComboBox, 1, 0, 1, 2);
        g->addWidget(TXOFFButton, 2, 0);
        g->addWidget(TXButton, 2, 1);
    }
    // BPF panel
    BPFPanel = stripPanel(MMVariSetupPanel, "BPFPanel", 34);
    {
        auto* col = new QVBoxLayout(BPFPanel);
        col->setContentsMargins(1, 2, 1, 2);
        col->setSpacing(1);
        auto* label = new QLabel(QStringLiteral("BPF"), BPFPanel);
        label->setAlignment(Qt::AlignCenter);
        col->addWidget(label);
        for (int i = 0; i < 4; ++i) {
            BPFButtons[size_t(i)] = stripButton(BPFPanel, QStringLiteral("BPF%1Button").arg(i), QString::number(i), 1);
            // The tag carries the button number 0 to 3, the same numbering PressBPF takes, so a
            // handler need not parse the caption.
            BPFButtons[size_t(i)]->setProperty("Tag", i);
            col->addWidget(BPFButtons[size_t(i)]);
        }
    }
    // Carrier panel
    CarrierPanel = stripPanel(MMVariSetupPanel, "CarrierPanel", 150);
    {
        auto* g = new QGridLayout(CarrierPanel);
        g->setContentsMargins(2, 2, 2, 2);
        g->setSpacing(1);
        g->addWidget(new QLabel(QStringLiteral("Timing(ppm)"), CarrierPanel), 0, 0, 1, 2);
        TimingEdit = new QSpinBox(CarrierPanel);
        TimingEdit->setObjectName(QStringLiteral("TimingEdit"));
        TimingEdit->setRange(-100000, 100000);
        g->addWidget(TimingEdit, 0, 2);
        ATCButton = stripButton(CarrierPanel, QStringLiteral("ATCButton"), QStringLiteral("ATC"));
        g->addWidget(ATCButton, 0, 3);
        g->addWidget(new QLabel(QStringLiteral("Speed"), CarrierPanel), 1, 0, 1, 2);
        SpeedComboBox = new QComboBox(CarrierPanel);
        SpeedComboBox->setObjectName(QStringLiteral("SpeedComboBox"));
        g->addWidget(SpeedComboBox, 1, 2, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Carrier (Hz)"), CarrierPanel), 2, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("RX"), CarrierPanel), 3, 0);
        RXCarrierComboBox = carrierList(CarrierPanel, "RXCarrierComboBox");
        RXUpDown = carrierUpDown(CarrierPanel, "RXUpDown");
        g->addWidget(RXCarrierComboBox, 3, 1, 1, 2);
        g->addWidget(RXUpDown, 3, 3);
        g->addWidget(new QLabel(QStringLiteral("TX"), CarrierPanel), 4, 0);
        TXCarrierComboBox = carrierList(CarrierPanel, "TXCarrierComboBox");
        TXUpDown = carrierUpDown(CarrierPanel, "TXUpDown");
        g->addWidget(TXCarrierComboBox, 4, 1, 1, 2);
        g->addWidget(TXUpDown, 4, 3);
        NETButton = stripButton(CarrierPanel, QStringLiteral("NETButton"), QStringLiteral("NET"));
        AFCButton = stripButton(CarrierPanel, QStringLiteral("AFCButton"), QStringLiteral("AFC"));
        g->addWidget(NETButton, 5, 0, 1, 2);
        g->addWidget(AFCButton, 5, 2, 1, 2);
    }
    // Spectrum buttons panel
    FFTButtonsPanel = stripPanel(MMVariSetupPanel, "FFTButtonsPanel", 72);
    {
        auto* g = new QGridLayout(FFTButtonsPanel);
        g->setContentsMargins(1, 2, 1, 2);
        g->setSpacing(1);
        const std::array<int, 4> widths{3000, 2000, 1000, 500};
        for (size_t i = 0; i < widths.size(); ++i) {
            WidthButtons[i] = stripButton(FFTButtonsPanel, QStringLiteral("Width%1Button").arg(widths[i]),
                                          QString::number(widths[i]), 2);
            // Here the tag is the width itself, 3000 down to 500, not the button's index as on the
            // BPF buttons. The index serves only as the grid row.
            WidthButtons[i]->setProperty("Tag", widths[i]);
            g->addWidget(WidthButtons[i], int(i), 0);
        }
        AFCLvl = new TXMMVLvl(FFTButtonsPanel, QStringLiteral("AFCLvl"));
        AFCLvl->setToolTip(QStringLiteral("AFC level"));
        // Spans rows 0 to 3 beside the four width buttons and leaves row 4 to the FFT and WF
        // buttons.
        g->addWidget(AFCLvl, 0, 1, 4, 1);
        BtnFFT0 = stripButton(FFTButtonsPanel, QStringLiteral("BtnFFT0"), QStringLiteral("FFT"), 3);
        BtnFFT1 = stripButton(FFTButtonsPanel, QStringLiteral("BtnFFT1"), QStringLiteral("WF"), 3);
        BtnFFT0->setProperty("Tag", 0);
        BtnFFT1->setProperty("Tag", 1);
        g->addWidget(BtnFFT0, 4, 0);
        g->addWidget(BtnFFT1, 4, 1);
    }
    for (QWidget* panel : {RXTXPanel, BPFPanel, CarrierPanel, FFTButtonsPanel})
        setupRow->addWidget(panel);
    setupRow->addStretch(1);
    row->addWidget(MMVariSetupPanel);

    XMMVLvl = new TXMMVLvl(this, QStringLiteral("XMMVLvl"));
    row->addWidget(XMMVLvl);
    FFTPanelZr = new TFFTPanelZr(this);
    FFTPanelZr->setObjectName(QStringLiteral("FFTPanelZr"));
    FFTPanelZr->setMinimumWidth(200);
    // The spectrum panel alone has a stretch factor, so it takes the extra width when the window
    // grows while the setup panels and the meter keep theirs.
    row->addWidget(FFTPanelZr, 1);

    StripMenu = new QMenu(this);
    StripMenu->setObjectName(QStringLiteral("MMVariSetupPopupMenu"));
    ViewRXTXPanelMenu = checkItem(StripMenu, "ViewRXTXPanelMenu", QStringLiteral("View RX/TX panel"), true);
    ViewBPFPanelMenu = checkItem(StripMenu, "ViewBPFPanelMenu", QStringLiteral("View BPF panel"), true);
    ViewCarrierPanelMenu = checkItem(StripMenu, "ViewCarrierPanelMenu", QStringLiteral("View Carrier panel"), true);
    ViewFFTPanelMenu = checkItem(StripMenu, "ViewFFTPanelMenu", QStringLiteral("View FFT panel"), true);
    // Connected after all four items exist and are checked, because the slot reads every one of
    // them. From here each toggle arranges the whole row again.
    for (QAction* item : {ViewRXTXPanelMenu, ViewBPFPanelMenu, ViewCarrierPanelMenu, ViewFFTPanelMenu})
        QObject::connect(item, &QAction::toggled, this, [this] { ArrangeSetupPanels(); });

    FFTMenu = new QMenu(this);
    FFTMenu->setObjectName(QStringLiteral("FFTPopupMenu"));
    SetTXFreqMenu = menuItem(FFTMenu, "SetTXFreqMenu", QStringLiteral("Set TX Freq here"));
    FFTMenu->addSeparator();
    // An action group is exclusive by default: checking one view unchecks the other two. Squared
    // View starts checked, so one view is always chosen.
    auto* views = new QActionGroup(this);
    SquaredViewMenu = checkItem(FFTMenu, "SquaredViewMenu", QStringLiteral("Squared View"), true);
    LogarifmicViewMenu = checkItem(FFTMenu, "LogarifmicViewMenu", QStringLiteral("Logarifmic View"), false);
    MaxSignalViewMenu = checkItem(FFTMenu, "MaxSignalViewMenu", QStringLiteral("Max Signal View"), false);
    for (QAction* item : {SquaredViewMenu, LogarifmicViewMenu, MaxSignalViewMenu})
        views->addAction(item);
    FFTMenu->addSeparator();
    SetNoteMenu = menuItem(FFTMenu, "SetNoteMenu", QStringLiteral("Set Note"));
    ClearNoteMenu = menuItem(FFTMenu, "ClearNoteMenu", QStringLiteral("Clear Note"));
    FFTMenu->addSeparator();
    SetNotchMenu = menuItem(FFTMenu, "SetNotchMenu", QStringLiteral("Set Notch filter here"));
    ClearAllNotchMenu = menuItem(FFTMenu, "ClearAllNotchMenu", QStringLiteral("Clear all Notch filter"));
    // Starts hidden, as no notch has been set yet; code that adds one has to make the item
    // visible.
    ClearAllNotchMenu->setVisible(false);
    FFTMenu->addSeparator();
    SubChanelMenu = FFTMenu->addMenu(QStringLiteral("Open sub chanel here"));
    SubChanelMenu->setObjectName(QStringLiteral("SubChanelMenu"));
    // The array index is one less than the channel number: index 0 is "Chanel1Menu" with the
    // caption "Chanel 1". These items are in no action group, so several channels can be checked
    // at once.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = QByteArrayLiteral("Chanel") + QByteArray::number(i + 1) + QByteArrayLiteral("Menu");
        ChanelMenus[size_t(i)] = checkItem(SubChanelMenu, name.constData(), QStringLiteral("Chanel %1").arg(i + 1), false);
    }
    CloseAllChanelMenu = menuItem(FFTMenu, "CloseAllChanelMenu", QStringLiteral("Close all chanel"));
    FFTMenu->addSeparator();
    QMenu* setup = SetupMenu = FFTMenu->addMenu(QStringLiteral("Setup..."));
    setup->setObjectName(QStringLiteral("SetupMenu"));
    SetupMMVARIMenu = menuItem(setup, "SetupMMVARIMenu", QStringLiteral("Setup MMVARI"));
    SelectSoundCardMenu = menuItem(setup, "SelectSoundCardMenu", QStringLiteral("Select sound card"));
    ColorFFTMenu = menuItem(setup, "ColorFFTMenu", QStringLiteral("Color FFT"));
    NotShowFreqMenu =
        checkItem(setup, "NotShowFreqMenu", QStringLiteral("No-show the Rig frequency of the sound spectrum"), false);
    NotUseCarrierFreqMenu = checkItem(setup, "NotUseCarrierFreqMenu", QStringLiteral("Not use Carrier freq"), false);
    SetFreqStepMenu = menuItem(setup, "SetFreqStepMenu", QStringLiteral("Set freq step"));
    TXOffsetMenu = menuItem(setup, "TXOffsetMenu", QStringLiteral("TX Offset"));

    // The mode and speed menus are created empty; their entries depend on the modem and the chosen
    // mode.
    ModeMenu = new QMenu(this);
    ModeMenu->setObjectName(QStringLiteral("ModePopupMenu"));
    SpeedMenu = new QMenu(this);
    SpeedMenu->setObjectName(QStringLiteral("SpeedPopupMenu"));
    // The view items were checked before they were connected, so this call does the first sizing
    // of the setup panel.
    ArrangeSetupPanels();
}

// Adds one pixel of spacing for each shown panel. With all four that is 98 + 34 + 150 + 72 + 4 =
// 358; without the BPF panel it is 323.
void TMMVariStrip::ArrangeSetupPanels()
{
    const std::array<std::pair<QWidget*, QAction*>, 4> panels{{{RXTXPanel, ViewRXTXPanelMenu},
                                                               {BPFPanel, ViewBPFPanelMenu},
                                                               {CarrierPanel, ViewCarrierPanelMenu},
                                                               {FFTButtonsPanel, ViewFFTPanelMenu}}};
    int width = 0;
    for (const auto& [panel, item] : panels) {
        panel->setVisible(item->isChecked());
        // Asks the menu item and not the panel, because isVisible() is false for every panel until
        // the strip itself is on screen.
        if (item->isChecked())
            width += panel->width() + 1;
    }
    // With all panels off, 4 pixels remain, so there is still a spot to right-click for the menu
    // that brings them back.
    MMVariSetupPanel->setFixedWidth(std::max(width, 4));
}

// Both geometries are in strip coordinates, as is the event position, since the two panels are
// direct children of the strip. A right click on the meter between them opens nothing. Controls
// that handle the click themselves, such as spin boxes, show their own menu.
void TMMVariStrip::contextMenuEvent(QContextMenuEvent* event)
{
    if (FFTPanelZr->geometry().contains(event->pos()))
        FFTMenu->popup(event->globalPos());
    else if (MMVariSetupPanel->geometry().contains(event->pos()))
        StripMenu->popup(event->globalPos());
}
