/*
 * Works out from the time of day which beacon is on the air on a chosen band and shows it as a lit
 * lamp, a red dot on a map and, beside them, a spectrum of the received audio. Free functions do
 * the arithmetic: time gives a slot, and the slot with the band's shift gives a beacon number. The
 * window's timer repeats that chain into FActiveBeacon, and a change repaints the map and the
 * lamps, which also read FActiveBand. Showing the window starts timer and modem and takes over the
 * radio's carrier and mode source; closing stops both and hands the radio back.
 */
#include "BeaconsForm.h"
#include "FFTColors.h"
#include "FFTPanelZr.h"
#include "SelectSoundCardForm.h"
#include "SoundFFTModem.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/ColorButtonZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "spots/norwick/SpotDatagram.h"
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kXplanetEarth = QStringLiteral("/usr/share/xplanet/images/earth.jpg");

// A hook may be unset, so this helper and beaconsViewIni can return null. The window tests its two
// file pointers before it reads or writes a value itself, and falls back to built-in values.
TZrIniFile* beaconsMainIni()
{
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* beaconsViewIni()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

// The result is joined to "Maps/GreenMap.gif" with no separator between them, so a hook has to
// return a folder that ends in a slash.
QString beaconsDataFolder()
{
    return StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
}

// The lamps sit 23 pixels apart. The band captions above the list are placed from the same
// numbers, so a change here moves both together.
constexpr int kLampLeft[5] = {6, 29, 52, 75, 98};
constexpr int kLampSize = 16;
constexpr int kRowHeight = 22;

}  // namespace

// --- Rules --------------------------------------------------------------------------------------

const std::vector<TBeaconRow>& BeaconRows()
{
    // Built once, on the first call, and kept for the life of the program, so callers may hold
    // references to the rows.
    static const std::vector<TBeaconRow> rows = [] {
        struct Place {
            const char *Country, *Place, *Locator;
        };
        static const Place places[18] = {
            {"United Nations", "New York City", "FN30AS"}, {"Canada", "Eureka, Nunavut", "EQ79AX"},
            {"United States", "Mt. Umunhum", "CM97BD"},   {"Hawaii", "Maui", "BL10TS"},
            {"New Zealand", "Masterton", "RE78TW"},       {"Australia", "Rolystone", "OF87AV"},
            {"Japan", "Mt. Asama", "PM84JK"},             {"Russia", "Novosibirsk", "NO14KX"},
            {"Hong Kong", "Hong Kong", "OL72BG"},         {"Sri Lanka", "Colombo", "NJ06CC"},
            {"South Africa", "Pretoria", "KG44DC"},       {"Kenya", "Kariobangi", "KI88KS"},
            {"Israel", "Tel Aviv", "KM72JB"},             {"Finland", "Lohja", "KP20"},
            {"Madeira", "Santo da Serra", "IM12OR"},      {"Argentina", "Buenos Aires", "GF05TJ"},
            {"Peru", "Lima", "FH17MW"},                   {"Venezuela", "Caracas", "FK60NJ"},
        };
        std::vector<TBeaconRow> out;
        for (int i = 0; i < 18; ++i) {
            TBeaconRow r;
            r.Country = QString::fromLatin1(places[i].Country);
            // The call comes from another table by index, so both tables must keep the same order:
            // entry 0 here has to be the place of the call at index 0 there.
            r.Call = BeaconTable().value(i);
            r.Place = QString::fromLatin1(places[i].Place);
            r.Locator = QString::fromLatin1(places[i].Locator);
            // Fills the row's coordinates, which place the dot on the map. "KP20" has four
            // characters and the other locators six, so the conversion is given both lengths.
            LocatorToCoordinates(r.Locator, r.Latitude, r.Longitude, true);
            out.push_back(r);
        }
        return out;
    }();
    return rows;
}

const std::array<TBeaconBand, 5>& BeaconBands()
{
    // The order matters: entry i has slot shift i and lamp i + 1, and the window pairs buttons and
    // captions with entries by index. The shifts make a beacon climb one band per slot: beacon 1
    // is on 14 MHz in slot 1, on 18 MHz in slot 2 and on 28 MHz in slot 5.
    static const std::array<TBeaconBand, 5> bands = {{
        {20, QStringLiteral("14"), 14100000, 0, 1},
        {18, QStringLiteral("18"), 18110000, 1, 2},
        {15, QStringLiteral("21"), 21150000, 2, 3},
        {12, QStringLiteral("24"), 24930000, 3, 4},
        {10, QStringLiteral("28"), 28200000, 4, 5},
    }};
    return bands;
}

const TBeaconBand& BeaconBandOf(const QString& band)
{
    // The comparison is exact: "15M" finds tag 15, while "15", "15m" and an empty text fall
    // through to the first entry. Callers therefore need no check for an unset band.
    for (const TBeaconBand& b : BeaconBands())
        if (band == QString::number(b.Tag) + u'M')
            return b;
    return BeaconBands()[0];
}

int CurrentTimeSlot(const QTime& time)
{
    // The cycle lasts three minutes, or 18 slots of ten seconds. At 12:04:25 the minute leaves 1,
    // so 60 + 25 = 85 seconds have passed and the slot is 85 / 10 + 1 = 9; the last second, 179,
    // gives 18.
    return ((time.minute() % 3) * 60 + time.second()) / 10 + 1;
}

int BeaconOfSlot(int slot, int shift)
{
    // Slots up to the shift belong to beacons from the end of the list, so 18 is added to stay in
    // 1..18. Slot 9 with shift 2 gives beacon 7; slot 2 with shift 4 gives 2 - 4 + 18 = 16.
    return slot <= shift ? slot - shift + 18 : slot - shift;
}

QRect BeaconMapRect(const QSize& area, double widthToHeight)
{
    // No map or an area without pixels ends here, which also keeps the two divisions below from
    // dividing by zero.
    if (widthToHeight <= 0 || area.isEmpty())
        return {};
    // For a map ratio of 2, an area of 400 x 100 has ratio 4, so height decides: the map is 200
    // wide and starts at x = 100. An area of 300 x 200 has ratio 1.5, so width decides: the map is
    // 150 high and starts at y = 25.
    const double areaRatio = double(area.width()) / area.height();
    if (areaRatio > widthToHeight) {
        // Wider than the map: bands left and right.
        const int w = int(std::lround(area.height() * widthToHeight));
        return QRect(int(std::lround((area.width() - w) / 2.0)), 0, w, area.height());
    }
    const int h = int(std::lround(area.width() / widthToHeight));
    return QRect(0, int(std::lround((area.height() - h) / 2.0)), area.width(), h);
}

QPoint BeaconMapPoint(const QRect& map, double latitude, double longitude)
{
    // The far edges are left + width and top + height because QRect::right() and bottom() are one
    // pixel less. On a 360 x 180 map at the origin, latitude 40 and longitude -74 land on x = 106,
    // y = 50.
    const int x0 = map.left(), y0 = map.top(), x1 = map.left() + map.width(), y1 = map.top() + map.height();
    return QPoint(x0 + int(std::lround((x1 - x0) / 360.0 * (longitude + 180))),
                  y0 + int(std::lround((y1 - y0) / 180.0 * (90 - latitude))));
}

// --- A list row ---------------------------------------------------------------------------------

TBeaconsFrame::TBeaconsFrame(QWidget* parent, const QString& call) : QWidget(parent)
{
    resize(200, kRowHeight - 2);
    for (int i = 0; i < 5; ++i) {
        auto* lamp = new QFrame(this);
        lamp->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        lamp->setGeometry(kLampLeft[i], 2, kLampSize, kLampSize);
        lamp->setFrameShape(QFrame::Box);
        // SetLamp colours a lamp through the Window role of its palette, and a plain child frame
        // paints that role only when it fills its own background.
        lamp->setAutoFillBackground(true);
        Shapes[size_t(i)] = lamp;
    }
    CallPanel = new QLabel(call, this);
    CallPanel->setObjectName(QStringLiteral("CallPanel"));
    CallPanel->setGeometry(122, 0, 76, kRowHeight - 2);
    SetLamp(0);
}

void TBeaconsFrame::SetLamp(int shape)
{
    for (int i = 0; i < 5; ++i) {
        QPalette pal = Shapes[size_t(i)]->palette();
        pal.setColor(QPalette::Window, QColor::fromRgb(i + 1 == shape ? BeaconLampOn : BeaconLampOff));
        Shapes[size_t(i)]->setPalette(pal);
    }
}

QColor TBeaconsFrame::LampColor(int shape) const
{
    // `shape` counts from 1 and is not checked; 0, which SetLamp accepts for "no lamp", is outside
    // the array here.
    return Shapes[size_t(shape - 1)]->palette().color(QPalette::Window);
}

// --- The window ---------------------------------------------------------------------------------

TBeaconsForm::TBeaconsForm(QWidget* parent, TZrIniFile* mainIni, TZrIniFile* viewIni, std::unique_ptr<TModemControl> modem)
    : QWidget(parent, Qt::Window), FMainIni(mainIni ? mainIni : beaconsMainIni()),
      FViewIni(viewIni ? viewIni : beaconsViewIni()), FModem(modem ? std::move(modem) : std::make_unique<TSoundFFTModem>())
{
    // The settings files are borrowed while the modem is owned. The destructor still saves through
    // FViewIni, so that file has to outlive the window.
    setObjectName(QStringLiteral("BeaconsForm"));
    setWindowTitle(QStringLiteral("Beacon"));

    // Band buttons: one group, 14 MHz down at first.
    auto* bands = new QHBoxLayout;
    for (size_t i = 0; i < 5; ++i) {
        const TBeaconBand& b = BeaconBands()[i];
        auto* button = new TColorButtonZr(this, QStringLiteral("Button") + b.Caption);
        button->setText(b.Caption);
        button->SetGroupIndex(1);
        button->setProperty("Tag", b.Tag);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, tag = b.Tag] { SetActiveBand(QString::number(tag) + u'M'); });
        BandButtons[i] = button;
        bands->addWidget(button);
    }
    BandButtons[0]->SetDown(true);
    bands->addStretch();

    // The list: a row per beacon.
    auto* beaconPanel = new QWidget(this);
    beaconPanel->setObjectName(QStringLiteral("BeaconPanel"));
    // 30 pixels of captions and 18 rows of 22 make a height of 426. Rows start at x = 8 and are
    // 200 wide, which fits the width of 210.
    beaconPanel->setFixedSize(210, 30 + kRowHeight * 18);
    for (int i = 0; i < 5; ++i) {
        auto* header = new QLabel(BeaconBands()[size_t(i)].Caption, beaconPanel);
        header->setGeometry(8 + kLampLeft[i] - 2, 8, 22, 18);
    }
    for (int n = 1; n <= 18; ++n) {
        auto* row = new TBeaconsFrame(beaconPanel, BeaconRows()[size_t(n - 1)].Call);
        row->setObjectName(QStringLiteral("BeaconFrame_%1").arg(n));
        row->move(8, 30 + kRowHeight * (n - 1));
        row->setToolTip(BeaconRows()[size_t(n - 1)].Country + QStringLiteral(", ") + BeaconRows()[size_t(n - 1)].Place);
        BeaconFrame.push_back(row);
    }

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    BeaconFFTPanel = new TFFTPanelZr;
    BeaconFFTPanel->setObjectName(QStringLiteral("BeaconFFTPanel"));
    PanelZr = new QWidget;
    PanelZr->setObjectName(QStringLiteral("PanelZr"));
    // Qt does not erase this widget before painting, which avoids flicker but requires that every
    // pixel be drawn. The event filter does so with an image of the panel's full size.
    PanelZr->setAttribute(Qt::WA_OpaquePaintEvent);
    PanelZr->installEventFilter(this);
    PageControl->addTab(BeaconFFTPanel, QStringLiteral("Spectr"));
    PageControl->addTab(PanelZr, QStringLiteral("Map"));
    PageControl->setMinimumSize(360, 240);

    auto* body = new QHBoxLayout;
    body->addWidget(beaconPanel, 0, Qt::AlignTop);
    body->addWidget(PageControl, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bands);
    layout->addLayout(body, 1);
    resize(640, 520);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = PopupMenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    SelectMapMenu = item("SelectMapMenu", QStringLiteral("Select map"));
    UseCATMenu = item("UseCATMenu", QStringLiteral("Use CAT"));
    UseCATMenu->setCheckable(true);
    SelectSoundCardMenu = item("SelectSoundCardMenu", QStringLiteral("Select soundcard"));
    ColorFFTMenu = item("ColorFFTMenu", QStringLiteral("Setup Color FFT"));
    connect(SelectMapMenu, &QAction::triggered, this, [this] { SelectMapClick(); });
    connect(SelectSoundCardMenu, &QAction::triggered, this, [this] { SelectSoundCardClick(); });
    connect(ColorFFTMenu, &QAction::triggered, this, [this] { ColorFFTClick(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the widget that sends the signal, so the window
    // and the spectrum panel each map it with their own mapToGlobal.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
    BeaconFFTPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BeaconFFTPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(BeaconFFTPanel->mapToGlobal(at)); });

    BeaconTimer.setInterval(100);
    connect(&BeaconTimer, &QTimer::timeout, this, [this] { BeaconTimerTick(); });
    BeaconFFTPanel->SetViewType(vtWATER);
    // The panel gets a plain pointer; ownership stays with FModem, and the destructor takes the
    // pointer back.
    BeaconFFTPanel->SetMMVARI(FModem.get());

    // Runs after the menu is built because the property list names UseCATMenu, which has to exist
    // by then. The destructor passes the same list.
    SaveRestoreForm(this, FViewIni, srfCreate, {}, {QStringLiteral("UseCATMenu.Checked")});
    bool chosen = false;
    const QString map = StoredMapFile(chosen);
    // A map picked by the user is reported when it is missing. A default map is reported only if
    // it exists but cannot be read, so a system without one opens the window silently.
    LoadBeaconMap(map, chosen || QFileInfo::exists(map));
    RefreshLamps();
}

TBeaconsForm::~TBeaconsForm()
{
    BeaconTimer.stop();
    // The registry holds plain pointers, and a later colour or speed change would otherwise reach
    // a deleted panel.
    LeaveFFTPanelRegistry(BeaconFFTPanel);
    SaveRestoreForm(this, FViewIni, srfDestroy, {}, {QStringLiteral("UseCATMenu.Checked")});
    // Members are destroyed before the QWidget base deletes its children, so the panel outlives
    // FModem and must drop its pointer to it first.
    BeaconFFTPanel->SetMMVARI(nullptr);
}

void TBeaconsForm::SaveViewSettings()
{
    if (!FViewIni)
        return;
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, {QStringLiteral("UseCATMenu.Checked")});
}

QString TBeaconsForm::StoredMapFile(bool& chosen) const
{
    // `chosen` tells the caller whether the path comes from the settings. Such a path is returned
    // without a look at the disk; LoadBeaconMap finds out whether it is there.
    const QString stored =
        FMainIni ? FMainIni->ReadString(QStringLiteral("Beacons"), QStringLiteral("MapFile"), QString()) : QString();
    chosen = !stored.isEmpty();
    if (chosen)
        return stored;
    // The default map, else the world map of the Debian package.
    const QString own = beaconsDataFolder() + QStringLiteral("Maps/GreenMap.gif");
    return QFileInfo::exists(own) ? own : kXplanetEarth;
}

bool TBeaconsForm::LoadBeaconMap(const QString& fileName, bool report)
{
    // The old map is dropped before anything can fail. A ratio of 0 is the mark for "no map", on
    // which PanelZrPaint leaves the panel plain grey.
    FSrcMapWtoH = 0;
    FSrcMapBmp = QImage();
    if (!QFileInfo(fileName).isFile()) {
        if (report)
            MSG(QStringLiteral("File ") + fileName + QStringLiteral(" not exists!"), QStringLiteral("Error!"),
                MB_OK | MB_ICONERROR);
        PanelZr->update();
        return false;
    }
    QImageReader reader(fileName);
    QImage picture = reader.read();
    if (picture.isNull() || picture.height() <= 0) {
        if (report)
            MSG(QStringLiteral("Error load file ") + fileName, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        PanelZr->update();
        return false;
    }
    FSrcMapBmp = picture.convertToFormat(QImage::Format_RGB32);
    FSrcMapWtoH = double(FSrcMapBmp.width()) / FSrcMapBmp.height();
    PanelZr->update();
    return true;
}

void TBeaconsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, FViewIni);
    BeaconTimer.start();
    ApplyFFTColors(BeaconFFTPanel, FViewIni);
    JoinFFTPanelRegistry(BeaconFFTPanel);
    BeaconFFTPanel->SetWaterfallSpeed(
        FViewIni ? FViewIni->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 7) : 7);
    BeaconFFTPanel->SetWidthFreq(1500);
    BeaconFFTPanel->SetBaseFreq(0);
    BeaconFFTPanel->LockMouse = true;
    FModem->SetstrSoundID(FMainIni ? FMainIni->ReadString(QStringLiteral("BeaconsSetup"), QStringLiteral("SoundCards"),
                                                          QStringLiteral("0,0"))
                                   : QStringLiteral("0,0"));
    FModem->SetwCollectType(0);
    FModem->SetwRxCarrier(0, 700);
    FModem->SetbAFC(0, false);
    FModem->SetbNET(true);
    FModem->SetwSQLevel(0, 0);
    FModem->SetbActive(true);
    // The window can be shown again without being closed, so the flag lets the mode source be
    // saved only once. It must be saved before SetActiveBand below, which may switch the source to
    // mfRadio and would make that the value to restore.
    if (Trx() && !FRadioTaken) {
        TTrxData& radio = Trx()->Active();
        radio.SetCarrierFreq(uint32_t(FModem->wRxCarrier(0)));
        FSavedModeFrom = int(radio.ModeFrom());
        FRadioTaken = true;
    }
    // An unset band is passed on as an empty text, which BeaconBandOf treats as 14 MHz.
    SetActiveBand(FViewIni ? FViewIni->ReadString(QStringLiteral("BeaconForm"), QStringLiteral("ActiveBand"), QString())
                           : QString());
    GlobalCatProc();
}

void TBeaconsForm::closeEvent(QCloseEvent* event)
{
    // Undoes what showEvent did to the radio. Clearing the flag lets the next show save the mode
    // source afresh.
    if (Trx() && FRadioTaken) {
        TTrxData& radio = Trx()->Active();
        radio.SetCarrierFreq(0);
        radio.SetModeFrom(TModeFrom(FSavedModeFrom));
        FRadioTaken = false;
    }
    FModem->SetbActive(false);
    BeaconTimer.stop();
    QWidget::closeEvent(event);
}

void TBeaconsForm::keyPressEvent(QKeyEvent* event)
{
    ForwardKeyToMainForm(event);
}

void TBeaconsForm::SetActiveBand(const QString& band)
{
    const TBeaconBand& b = BeaconBandOf(band);
    FActiveBand = band;
    // Recomputes the beacon at once, since the new band has another slot shift. FActiveBand has to
    // be set first, because the tick reads it.
    BeaconTimerTick();
    // With "Use CAT" off or no radio the pointer stays null: the window switches its display and
    // leaves the radio's mode and frequency alone.
    TTrxData* radio = Trx() && UseCATMenu->isChecked() ? &Trx()->Active() : nullptr;
    if (radio) {
        radio->SetTrxMode(pmSSB_U);
        radio->SetModeFrom(TModeFrom::mfRadio);
    }
    for (TColorButtonZr* button : BandButtons)
        if (button->property("Tag").toInt() == b.Tag)
            button->SetDown(true);
    if (radio)
        radio->SetTrxFreqRx(b.FreqHz);
    if (FViewIni)
        FViewIni->WriteString(QStringLiteral("BeaconForm"), QStringLiteral("ActiveBand"), band);
    // SetActiveBeacon returns early when the number is unchanged, yet the lit lamp must still move
    // to the new band's column.
    RefreshLamps();
}

void TBeaconsForm::SetActiveBeacon(int beacon)
{
    // The timer calls this ten times a second while a slot lasts ten seconds, so nearly all calls
    // end here without a repaint.
    if (beacon == FActiveBeacon)
        return;
    FActiveBeacon = beacon;
    PanelZr->update();
    RefreshLamps();
}

void TBeaconsForm::BeaconTimerTick()
{
    // The slots follow UTC, so a replacement Clock has to return UTC too. With a tick every 100 ms
    // a new slot shows up about a tenth of a second after it begins.
    const QTime now = Clock ? Clock() : DateTimeToQDateTime(UTCNow()).time();
    SetActiveBeacon(BeaconOfSlot(CurrentTimeSlot(now), BeaconBandOf(FActiveBand).SlotShift));
}

void TBeaconsForm::RefreshLamps()
{
    const int shape = BeaconBandOf(FActiveBand).Shape;
    for (size_t i = 0; i < BeaconFrame.size(); ++i)
        BeaconFrame[i]->SetLamp(int(i) + 1 == FActiveBeacon ? shape : 0);
}

void TBeaconsForm::GlobalCatProc()
{
    if (!Trx())
        return;
    const TTrxData& radio = Trx()->Active();
    BeaconFFTPanel->SetLSB(radio.LSB());
    // The carrier is added on LSB and subtracted otherwise. For a receive frequency of 14100000
    // and a carrier of 700 the panel gets 14100700 on LSB and 14099300 on the other side.
    BeaconFFTPanel->SetFreqHz(radio.LSB() ? radio.TrxFreqRx() + radio.CarrierFreq() : radio.TrxFreqRx() - radio.CarrierFreq());
    setWindowTitle(QStringLiteral("Beacon / Rx freq: ") + QString::number(radio.TrxFreqRx() / 1000.0, 'f', 1) +
                   QStringLiteral(" kHz"));
    BeaconFFTPanel->update();
}

bool TBeaconsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Painting another widget from a filter works because its paint event is being delivered at
    // this moment. Returning true keeps the widget's own paint handler from running afterwards.
    if (watched == PanelZr && event->type() == QEvent::Paint) {
        PanelZrPaint();
        QPainter p(PanelZr);
        p.drawImage(0, 0, FDrawMapBmp);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TBeaconsForm::PanelZrPaint()
{
    // A collapsed panel still gets a 1 x 1 image, because a QImage of size zero is null and cannot
    // be painted on.
    const QSize area = PanelZr->size().expandedTo(QSize(1, 1));
    if (FDrawMapBmp.size() != area)
        FDrawMapBmp = QImage(area, QImage::Format_RGB32);
    // The image is reused while the size stays the same, so the fill also removes the previous
    // dots and calls.
    FDrawMapBmp.fill(QColor(128, 128, 128));
    if (FSrcMapWtoH <= 0)
        return;
    QPainter p(&FDrawMapBmp);
    const QRect map = BeaconMapRect(area, FSrcMapWtoH);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(map, FSrcMapBmp);
    QFont bold = font();
    bold.setPointSize(8);
    bold.setBold(true);
    p.setFont(bold);
    const int textHeight = QFontMetrics(bold).height();
    for (size_t i = 0; i < BeaconRows().size(); ++i) {
        const TBeaconRow& row = BeaconRows()[i];
        const QPoint at = BeaconMapPoint(map, row.Latitude, row.Longitude);
        const QColor color = int(i) + 1 == FActiveBeacon ? QColor(255, 0, 0) : QColor(0, 0, 0);
        p.setPen(color);
        p.setBrush(color);
        p.drawEllipse(at, 3, 3);
        const int w = QFontMetrics(bold).horizontalAdvance(row.Call);
        // The call is centred under its dot: the box starts 4 pixels below the centre, just past
        // the radius of 3, and has one spare pixel on either side of the text.
        p.drawText(QRect(at.x() - w / 2 - 1, at.y() + 1 + 3, w + 2, textHeight), Qt::AlignCenter, row.Call);
    }
}

int TBeaconsForm::ExecDialog(QDialog& dialog)
{
    return RunDialog ? RunDialog(dialog) : dialog.exec();
}

void TBeaconsForm::SelectMapClick()
{
    const QString folder = ProgramFolder() + QStringLiteral("Maps");
    const QString file = ChooseMapFile
                             ? ChooseMapFile(folder)
                             : QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("Map files (*.jpg *.gif)"));
    if (file.isEmpty())
        return;
    // The path is stored only after a successful load, so an unreadable file does not replace the
    // setting that the next window starts with.
    if (LoadBeaconMap(file) && FMainIni)
        FMainIni->WriteString(QStringLiteral("Beacons"), QStringLiteral("MapFile"), file);
}

void TBeaconsForm::SelectSoundCardClick()
{
    TSelectSoundCardForm dialog(this, FMainIni);
    dialog.INISection = QStringLiteral("BeaconsSetup");
    // The choice is read back from the main file, in the section handed to the dialog, so without
    // that file there is nothing to apply.
    if (ExecDialog(dialog) != QDialog::Accepted || !FMainIni)
        return;
    // The new device opens at once.
    FModem->SetbActive(false);
    FModem->SetstrSoundID(FMainIni->ReadString(QStringLiteral("BeaconsSetup"), QStringLiteral("SoundCards"), QStringLiteral("0,0")));
    FModem->SetbActive(true);
}

void TBeaconsForm::ColorFFTClick()
{
    TColorFFTForm colors(this, FViewIni);
    // The result is not needed: the dialog saves by itself and recolours the panels in the
    // registry, which this window's panel joined in showEvent.
    ExecDialog(colors);
}
