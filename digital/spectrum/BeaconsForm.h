#pragma once
// Topics: the beacon monitor's rules (the eighteen beacons of the
// international beacon project in slot order, the five bands, the time
// slot and the beacon on the air, the map geometry) and the "Beacon"
// window: which beacon transmits now on the chosen band, in a list with
// band lamps and on a world map, and the receiver's audio as a waterfall.
//
// Settings: main file [Beacons] MapFile (default the data folder's
// Maps/GreenMap.gif; without it the Debian world map of xplanet-images),
// [BeaconsSetup] SoundCards ("0,0"); view file [DigitalSetup]
// WaterfallSpeed (7), [BeaconForm] ActiveBand (empty: "20M").
#include "ModemControl.h"
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QTabWidget;
class TColorButtonZr;
class TFFTPanelZr;
class TZrIniFile;

struct TBeaconRow {
    QString Country, Call, Place, Locator;
    double Latitude = 0, Longitude = 0;  // centre of the locator's square
};
// The eighteen beacons, slot 1 first.
const std::vector<TBeaconRow>& BeaconRows();

struct TBeaconBand {
    int Tag = 20;             // the button's tag; the band text is Tag + "M"
    QString Caption;          // "14"
    uint64_t FreqHz = 14100000;
    int SlotShift = 0;
    int Shape = 1;            // lamp 1..5
};
const std::array<TBeaconBand, 5>& BeaconBands();
// The band of a band text; any text not listed is 14 MHz ("20M").
const TBeaconBand& BeaconBandOf(const QString& band);
// 1..18 from the clock's minute and second: ((m mod 3) * 60 + s) div 10 + 1.
int CurrentTimeSlot(const QTime& time);
// The beacon on the air in a slot on a band of that slot shift.
int BeaconOfSlot(int slot, int shift);
// The largest rectangle of the map's proportions (width / height) centred
// in an area; an empty rectangle without a map.
QRect BeaconMapRect(const QSize& area, double widthToHeight);
// A position on that map (equirectangular).
QPoint BeaconMapPoint(const QRect& map, double latitude, double longitude);
// Lamp colours.
constexpr QRgb BeaconLampOn = 0xff008000;
constexpr QRgb BeaconLampOff = 0xffc0c0c0;

// One row of the beacon list: the call and five band lamps.
class TBeaconsFrame : public QWidget {
    Q_OBJECT
public:
    explicit TBeaconsFrame(QWidget* parent, const QString& call);
    QLabel* CallPanel = nullptr;
    std::array<QFrame*, 5> Shapes{};  // Shape1..Shape5: 14, 18, 21, 24, 28 MHz
    // Lamp `shape` (1..5) green, the others silver; 0: all silver.
    void SetLamp(int shape);
    QColor LampColor(int shape) const;
};

class TBeaconsForm : public QWidget {
    Q_OBJECT
public:
    // `mainIni`, `viewIni` none: the program's files. `modem` none: the
    // sound card's FFT source.
    explicit TBeaconsForm(QWidget* parent = nullptr, TZrIniFile* mainIni = nullptr, TZrIniFile* viewIni = nullptr,
                          std::unique_ptr<TModemControl> modem = nullptr);
    ~TBeaconsForm() override;

    QString ActiveBand() const { return FActiveBand; }
    void SetActiveBand(const QString& band);
    int ActiveBeacon() const { return FActiveBeacon; }
    void SetActiveBeacon(int beacon);
    // The panel follows the active radio; the caption shows its frequency.
    void GlobalCatProc();
    // A map file: "not exists!" / "Error load file" (when `report`); true when loaded.
    bool LoadBeaconMap(const QString& fileName, bool report = true);
    // The map surface as drawn last.
    const QImage& DrawMapBmp() const { return FDrawMapBmp; }
    double SrcMapWtoH() const { return FSrcMapWtoH; }
    void BeaconTimerTick();
    // A view save: position and "Use CAT" into the view file, the window open.
    void SaveViewSettings();

    TModemControl* BeaconMMVARI() const { return FModem.get(); }
    TFFTPanelZr* BeaconFFTPanel = nullptr;
    QWidget* PanelZr = nullptr;
    QTabWidget* PageControl = nullptr;
    std::array<TColorButtonZr*, 5> BandButtons{};
    std::vector<TBeaconsFrame*> BeaconFrame;
    QTimer BeaconTimer;
    QMenu* PopupMenu = nullptr;
    QAction *SelectMapMenu = nullptr, *UseCATMenu = nullptr, *SelectSoundCardMenu = nullptr, *ColorFFTMenu = nullptr;

    // The clock of the slots; empty: UTCNow.
    std::function<QTime()> Clock;
    // The open dialog of "Select map"; empty: the system's file dialog.
    std::function<QString(const QString& folder)> ChooseMapFile;
    // Modal dialogs ("Select soundcard", "Setup Color FFT"); empty: exec.
    std::function<int(QDialog& dialog)> RunDialog;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PanelZrPaint();
    void RefreshLamps();
    void SelectMapClick();
    void SelectSoundCardClick();
    void ColorFFTClick();
    int ExecDialog(QDialog& dialog);
    QString StoredMapFile(bool& chosen) const;

    TZrIniFile* FMainIni;
    TZrIniFile* FViewIni;
    std::unique_ptr<TModemControl> FModem;
    QImage FSrcMapBmp, FDrawMapBmp;
    double FSrcMapWtoH = 0;
    int FActiveBeacon = 1;
    QString FActiveBand;
    int FSavedModeFrom = -1;
    bool FRadioTaken = false;
};
