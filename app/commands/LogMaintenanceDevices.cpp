/*
 * Starts and stops a GPS receiver from one menu item, and launches a separate label program on
 * exported QSOs. One receiver and one running flag, held as function-local statics, carry the GPS
 * state; StartGPSMenuClick wires the receiver's events to the handlers here, and StopGPS clears
 * both together. A valid fix flows from the receiver into the station's own data, then through
 * optional hooks to the compass and QSO entry windows. On the label side the form file is checked
 * first, then the QSOs are exported, then the program is started with both paths. Hooks that are
 * not set are skipped or replaced by a default.
 */
#include "LogMaintenanceDevices.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "app/compass/CompasForm.h"
#include "app/compass/MagneticModel.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cmath>

// --- GPS -------------------------------------------------------------------------

namespace {

// Owns the receiver; null while GPS is stopped, because StopGPS frees it, so each start builds a
// fresh one.
std::unique_ptr<TGPSReceiver>& Receiver()
{
    static std::unique_ptr<TGPSReceiver> r;
    return r;
}

bool& Running()
{
    static bool running = false;
    return running;
}

// Turns a stored list index into its value. The sign is tested before the cast to size_t, since a
// negative index would become a huge unsigned number. With the baud list, 5 gives 4800 and 14
// gives 256000, while 15 or -1 gives the fallback.
template <typename T, size_t N>
T Pick(const T (&list)[N], int32_t index, T fallback)
{
    return index >= 0 && size_t(index) < N ? list[index] : fallback;
}

}  // namespace

QDateTime TGPSReceiver::FixTime() const { return {}; }

TGPSHooks& GPSHooks()
{
    static TGPSHooks hooks;
    return hooks;
}

TGPSPortSettings ReadGPSPortSettings(const TZrIniFile& ini)
{
    static const int32_t bauds[] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 256000};
    static const int32_t dataBits[] = {5, 6, 7, 8};
    static const double stopBits[] = {1, 1.5, 2};
    const QString s = QStringLiteral("GPSSettingForm");
    TGPSPortSettings p;
    p.Port = ini.ReadString(s, QStringLiteral("PortComboBox_Text"), QStringLiteral("COM1"));
    p.BaudRate = Pick(bauds, ini.ReadInteger(s, QStringLiteral("BaudRateComboBox_ItemIndex"), 5), 4800);
    p.DataBits = Pick(dataBits, ini.ReadInteger(s, QStringLiteral("DataBitsComboBox_ItemIndex"), 3), 8);
    p.StopBits = Pick(stopBits, ini.ReadInteger(s, QStringLiteral("StopBitsComboBox_ItemIndex"), 0), 1.0);
    // The clamped settings keep the index itself as the value, so an index out of range moves to
    // the nearest end: a parity of 7 becomes 4, and -1 becomes 0.
    p.Parity = std::clamp(ini.ReadInteger(s, QStringLiteral("ParityComboBox_ItemIndex"), 0), 0, 4);
    p.DTRControl = std::clamp(ini.ReadInteger(s, QStringLiteral("DTRControlComboBox_ItemIndex"), 1), 0, 2);
    p.RTSControl = std::clamp(ini.ReadInteger(s, QStringLiteral("RTSControlComboBox_ItemIndex"), 1), 0, 3);
    bool ok = false;
    const int timeout = ini.ReadString(s, QStringLiteral("TimeOutEdit_Text"), QStringLiteral("3000")).trimmed().toInt(&ok);
    // A text that is not a number leaves ok false, and the 3000 already in the struct stays.
    if (ok && timeout >= 1 && timeout <= 3600000)
        p.TimeoutMs = timeout;
    return p;
}

bool GPSFixMovesHome(double lat, double lon, const TCoordinate& home)
{
    return std::fabs(lat - home.Lat) > 0.02 || std::fabs(lon - home.Lon) > 0.02;
}

bool GPSRunning() { return Running(); }

// Can be called when nothing runs: the disconnect is skipped and the flag and caption are simply
// set again. The port is closed before the receiver is freed.
void StopGPS()
{
    if (Receiver())
        Receiver()->DisconnectComPort();
    Receiver().reset();
    Running() = false;
    if (GPSHooks().SetMenuCaption)
        GPSHooks().SetMenuCaption(QStringLiteral("Start GPS"));
}

bool StartGPSMenuClick()
{
    if (Running()) {
        StopGPS();
        return false;
    }
    TGPSHooks& h = GPSHooks();
    if (!Receiver()) {
        if (!h.CreateReceiver)
            return false;
        Receiver() = h.CreateReceiver();
        if (!Receiver())
            return false;
        // The events are connected before the port is opened, so a fix or loss reported while it
        // opens already finds its handler.
        Receiver()->OnFix = GPSValidFix;
        Receiver()->OnErr = GPSError;
        Receiver()->OnComLoss = GPSComLoss;
    }
    const TZrIniFile* ini = h.GPSIni ? h.GPSIni() : nullptr;
    if (!Receiver()->ConnectComPort(ini ? ReadGPSPortSettings(*ini) : TGPSPortSettings())) {
        // A port that does not open leaves GPS stopped, and the menu saying so.
        StopGPS();
        return false;
    }
    // Set only after the port has opened, so GPSRunning is still false during ConnectComPort.
    Running() = true;
    if (h.SetMenuCaption)
        h.SetMenuCaption(QStringLiteral("Stop GPS"));
    return true;
}

void GPSValidFix(double lat, double lon, double /*sog*/, double cog)
{
    QString locator;
    CoordinatesToLocator(6, locator, lat, lon);
    // Small differences leave the station's locator as it is, so the scatter of fixes at a fixed
    // place does not keep rewriting it.
    if (GPSFixMovesHome(lat, lon, MyData().HomeCoordinate))
        MyData().SetLocator(locator);
    TGPSHooks& h = GPSHooks();
    if (h.CompassFix) {
        if (h.CompassCaption)
            h.CompassCaption(QStringLiteral("GPS Connected"));
        TCompassFix fix;
        // The handler can be called without a receiver; the date, time and position texts are then
        // empty and the altitude is 0.
        const TGPSReceiver* r = Receiver().get();
        const QDateTime time = r ? r->FixTime() : QDateTime();
        fix.Date = time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy")) : QString();
        fix.Time = time.isValid() ? time.toString(QStringLiteral("hh:mm:ss")) : QString();
        fix.Lat = r ? r->LatitudeText() : QString();
        fix.Lon = r ? r->LongitudeText() : QString();
        fix.Locator = locator;
        fix.Course = cog;
        // The receiver's own variation wins: the magnetic model is asked only when the receiver
        // gives none. Both write to the same field, and HasMagVar stays false when neither has a
        // value.
        fix.HasMagVar = (r && r->MagneticVariation(fix.MagVar)) ||
                        MagneticVariationForFix(r ? r->AltitudeKm() : 0, lat, lon, fix.MagVar);
        h.CompassFix(fix);
    }
    // Passes on the station's locator, not the one just computed, so within the 0.02 degree limit
    // the entry window shows the locator that was kept.
    if (h.SetQSOEntryMyLocator)
        h.SetQSOEntryMyLocator(MyData().GetLocator());
}

// Only reports the loss. The receiver and the running flag stay, so the menu still offers "Stop
// GPS", and the next fix sets the compass caption back to "GPS Connected".
void GPSComLoss()
{
    MSG(QStringLiteral("No GPS Connection"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, false);
    if (GPSHooks().CompassCaption)
        GPSHooks().CompassCaption(QStringLiteral("No GPS Connection"));
}

void GPSError(const QString&) {}

// --- Label program -----------------------------------------------------------------

TLabelHooks& LabelHooks()
{
    static TLabelHooks hooks;
    return hooks;
}

namespace {

// Callers append relative names directly, so a missing slash is added: "C:/Log" becomes "C:/Log/".
// An empty folder stays empty, because a lone slash would point to the root.
QString DataFolder()
{
    const TStationHooks& h = StationHooks();
    QString f = h.DataFolder ? h.DataFolder() : QString();
    if (!f.isEmpty() && !f.endsWith(u'/'))
        f += u'/';
    return f;
}

TZrIniFile* MainIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

bool StartLabelProgram(const QString& program, const QStringList& arguments)
{
    if (LabelHooks().Start)
        return LabelHooks().Start(program, arguments);
    // Runs detached, in the program's own folder, so it outlives this application. The result says
    // only whether it started, not how it ended.
    return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

}  // namespace

QString LabelFormFile(const TZrIniFile* mainIni, const QString& dataFolder, bool qslForm)
{
    const QString key = qslForm ? QStringLiteral("QSLForm") : QStringLiteral("LogForm");
    const QString def = dataFolder + (qslForm ? QStringLiteral("Labels/QSL_form.lxq") : QStringLiteral("Labels/Log_form.lxq"));
    return mainIni ? mainIni->ReadString(QStringLiteral("LabelSetup"), key, def) : def;
}

QString LabelProgramPath(const TZrIniFile* mainIni, const QString& dataFolder)
{
    const QString def = dataFolder + QStringLiteral("Tolvane.exe");
    return mainIni ? mainIni->ReadString(QStringLiteral("LabelSetup"), QStringLiteral("TolvanePath"), def) : def;
}

QStringList LabelProgramArguments(const QString& formFile, const QString& adiFile) { return {formFile, adiFile}; }

bool CheckLabelProgram()
{
    if (QFileInfo::exists(LabelProgramPath(MainIni(), DataFolder())))
        return true;
    MSG(QStringLiteral("Can not find Tolvane!\r\nInstall the label program and set its path in the label setup."),
        QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    return false;
}

// The form file is checked before the QSO selection, so nobody picks QSOs for a print that cannot
// run.
void PrintLabelsMenuClick(bool qslForm)
{
    const QString folder = DataFolder();
    const QString form = CurrentLabelFormFile(qslForm);
    if (!QFileInfo::exists(form)) {
        // The label program and its print forms come apart from Kavro: on a
        // fresh install say what to install, not only which file is missing.
        const bool installed = QFileInfo::exists(LabelProgramPath(MainIni(), folder));
        MSG(QStringLiteral("File not found:\r\n") + form +
                (installed ? QStringLiteral("\r\nGoto setup and check file name!")
                           : QStringLiteral("\r\nThe label program Tolvane and its print forms are not part of Kavro: install them "
                                            "and set their paths in the label setup.")),
            QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    const QString adi = folder + QStringLiteral("Temp/TmpPrint.adi");
    // Removed before the selection, so the QSOs of an earlier print are not left under this name
    // when the user cancels.
    QFile::remove(adi);
    if (!LabelHooks().SelectAndExport || !LabelHooks().SelectAndExport(adi))
        return;
    StartLabelProgramOnFiles(form, adi);
}

QString CurrentLabelFormFile(bool qslForm) { return LabelFormFile(MainIni(), DataFolder(), qslForm); }

bool StartLabelProgramOnFiles(const QString& formFile, const QString& adiFile)
{
    // The start is tried first and the file looked up only after a failure, to choose the message:
    // a missing program gets the install hint, one that exists but did not start gets its path.
    // Both ways return false.
    const QString program = LabelProgramPath(MainIni(), DataFolder());
    if (StartLabelProgram(program, LabelProgramArguments(formFile, adiFile)))
        return true;
    // The label program is not part of this system: name it when it is missing.
    if (!QFileInfo::exists(program))
        return CheckLabelProgram();
    MSG(QStringLiteral("Can not find file to run:\r\n") + program, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    return false;
}

void ShowDesignMenuClick()
{
    if (!CheckLabelProgram())
        return;
    const QString program = LabelProgramPath(MainIni(), DataFolder());
    // Started without arguments, unlike printing, which passes a form and an ADIF file.
    if (!StartLabelProgram(program, {}))
        MSG(QStringLiteral("Can not find file to run:\r\n") + program, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}
