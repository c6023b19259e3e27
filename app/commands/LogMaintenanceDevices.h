#pragma once
// The GPS commands (start/stop, the receiver's events) and the label
// program (printing the log or QSL labels, its design window).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TZrIniFile;
struct TCoordinate;
struct TCompassFix;
class QDateTime;

// --- GPS -------------------------------------------------------------------------

// INI/GPS.ini, section GPSSettingForm: the list indexes resolved.
struct TGPSPortSettings {
    QString Port = QStringLiteral("COM1");
    int32_t BaudRate = 4800;
    int32_t DataBits = 8;
    double StopBits = 1;
    int32_t Parity = 0;      // none, odd, even, mark, space
    int32_t DTRControl = 1;  // disable, enable, handshake
    int32_t RTSControl = 1;  // disable, enable, handshake, toggle
    // The dialog's "Timeout": silence after which the receiver counts as
    // lost, in ms (a text that is no number from 1 to 3,600,000: 3000).
    int32_t TimeoutMs = 3000;
};
// Every rate of the dialog's list is passed on (128000 and 256000 too:
// the receiver refuses a rate its port cannot take, with its message).
TGPSPortSettings ReadGPSPortSettings(const TZrIniFile& gpsIni);

// A GPS receiver as the commands use it; the serial-port driver comes with
// the GPS device work and installs its factory in GPSHooks().
class TGPSReceiver {
public:
    virtual ~TGPSReceiver() = default;
    virtual bool ConnectComPort(const TGPSPortSettings& settings) = 0;
    virtual void DisconnectComPort() = 0;
    // Texts of the last fix as the receiver writes them (compass window).
    virtual QString LatitudeText() const { return {}; }
    virtual QString LongitudeText() const { return {}; }
    // The fix's UTC date and time; the receiver's magnetic variation
    // (degrees, east positive) when it sends one; altitude in km.
    virtual QDateTime FixTime() const;
    virtual bool MagneticVariation(double& degrees) const
    {
        (void)degrees;
        return false;
    }
    virtual double AltitudeKm() const { return 0; }
    std::function<void(double lat, double lon, double sog, double cog)> OnFix;
    std::function<void()> OnComLoss;
    std::function<void(const QString& errMsg)> OnErr;
};

struct TGPSHooks {
    // Makes the receiver; empty: "Start GPS" does nothing.
    std::function<std::unique_ptr<TGPSReceiver>()> CreateReceiver;
    // The data folder's INI/GPS.ini; empty: the defaults.
    std::function<const TZrIniFile*()> GPSIni;
    // The QSO entry window's own-locator line (MyLocator); empty: no window.
    std::function<void(const QString& locator)> SetQSOEntryMyLocator;
    // The compass window, when open: its caption and the fix (date, time,
    // the receiver's position texts, locator, course and the variation: the
    // receiver's, else the magnetic model's); empty: not open.
    std::function<void(const QString& caption)> CompassCaption;
    std::function<void(const TCompassFix& fix)> CompassFix;
    // The menu item's caption ("Start GPS" / "Stop GPS"); empty: nothing.
    std::function<void(const QString& caption)> SetMenuCaption;
};
TGPSHooks& GPSHooks();

// True when the fix lies more than 0.02 degrees from home in latitude or
// in longitude.
bool GPSFixMovesHome(double lat, double lon, const TCoordinate& home);
// Starts (creates the receiver when none, opens its port) or stops (closes
// and frees it). True while running afterwards.
bool StartGPSMenuClick();
bool GPSRunning();
void StopGPS();  // shut-down
void GPSValidFix(double lat, double lon, double sog, double cog);
void GPSComLoss();
void GPSError(const QString& errMsg);

// --- Label program -----------------------------------------------------------------

// Section LabelSetup of the main settings: LogForm, QSLForm, TolvanePath,
// defaults under the data folder.
QString LabelFormFile(const TZrIniFile* mainIni, const QString& dataFolder, bool qslForm);
QString LabelProgramPath(const TZrIniFile* mainIni, const QString& dataFolder);
// The label program's arguments: the form file and the exported QSOs, one
// argument each (the program is started with a list, never through a shell).
QStringList LabelProgramArguments(const QString& formFile, const QString& adiFile);
// True when the label program exists, else "Can not find Tolvane!..." ("Error").
bool CheckLabelProgram();
// Print log / QSL labels: the form file checked, the QSOs chosen and
// written to Temp/TmpPrint.adi, the program started on them.
void PrintLabelsMenuClick(bool qslForm);
// The form file of the main settings and the data folder.
QString CurrentLabelFormFile(bool qslForm);
// The label program on a form file and an ADIF file; false, after "Can not
// find file to run:", when it did not start.
bool StartLabelProgramOnFiles(const QString& formFile, const QString& adiFile);
void ShowDesignMenuClick();

struct TLabelHooks {
    // Writes the chosen QSOs to an ADIF file (SelectAndExportToADIF, kind 1);
    // false when cancelled or failed. Empty: nothing is printed.
    std::function<bool(const QString& adiFile)> SelectAndExport;
    // Starts a program with arguments; false when it could not start.
    // Empty: a detached process.
    std::function<bool(const QString& program, const QStringList& arguments)> Start;
};
TLabelHooks& LabelHooks();
