/*
 * Connects the GPS commands to a serial receiver, and their results to the QSO entry window, the
 * compass and the menu. The commands ask GPSHooks for a receiver and its settings file; the
 * receiver turns the events of TGPS into the callbacks of TGPSReceiver, and the other hooks carry
 * locator, captions and fixes to whichever windows are open. InstallGPSLink has to run before the
 * commands use these hooks.
 */
#include "GPSLink.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "app/compass/CompasForm.h"
#include "radio/RadioFailure.h"
#include "radio/gps/GPS.h"
#include "radio/gps/GPSSettingForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QDateTime>
#include <cmath>

namespace {
QString gpsIniFile()
{
    // Adds the slash if the folder lacks one: "/data" and "/data/" both give "/data/INI/GPS.ini".
    // Without a folder the path is relative to the working directory.
    const auto& folder = StationHooks().DataFolder;
    QString f = folder ? folder() : QString();
    if (!f.isEmpty() && !f.endsWith(u'/'))
        f += u'/';
    return f + QStringLiteral("INI/GPS.ini");
}

// TGPS as the GPS commands use a receiver.
class TSerialGPSReceiver : public TGPSReceiver {
public:
    TSerialGPSReceiver()
    {
        FGPS.OnFailure = ShowingFailuresOf(TBackEndSource::GPS);
        // The handlers capture `this`, so the receiver must stay at one address; it is handed out
        // by unique_ptr. The callbacks are tested when an event arrives, so they may be set after
        // construction.
        FGPS.OnValidFix = [this](TNmeaReader*, double lat, double lon, double sog, double cog) {
            if (OnFix)
                OnFix(lat, lon, sog, cog);
        };
        FGPS.OnComLoss = [this](TGPS*) {
            if (OnComLoss)
                OnComLoss();
        };
        FGPS.OnError = [this](TNmeaReader*, const QString& e) {
            if (OnErr)
                OnErr(e);
        };
    }
    bool ConnectComPort(const TGPSPortSettings& s) override
    {
        // The port takes a code, not the number itself: 2 gives 2, 1.5 gives 1, and anything else
        // gives 0. Comparing with 1.5 is exact, as a double holds it without rounding.
        const int stopBits = s.StopBits == 2 ? 2 : s.StopBits == 1.5 ? 1 : 0;
        if (!FGPS.ConnectComPort(s.Port, s.BaudRate, s.DataBits, stopBits, s.Parity, s.DTRControl, s.RTSControl))
            return false;
        FGPS.SetComTimeOut(s.TimeoutMs);  // the dialog's timeout, not the port's 5000 ms
        return true;
    }
    void DisconnectComPort() override { FGPS.DisconnectComPort(); }
    QString LatitudeText() const override { return FGPS.LatAsStr(); }
    QString LongitudeText() const override { return FGPS.LonAsStr(); }
    QDateTime FixTime() const override { return FGPS.UTCTime(); }
    bool MagneticVariation(double& degrees) const override
    {
        // `degrees` is left untouched when the receiver has sent no variation.
        if (!FGPS.HasMagVar())
            return false;
        degrees = FGPS.MagVar();
        return true;
    }
    double AltitudeKm() const override
    {
        // Metres (feet when the receiver says so) to kilometres.
        const double alt = FGPS.Altitude();  // in Nautical units: feet
        return FGPS.AltUnits() == u'M' ? alt / 3.2808 / 1000 : alt / 3280.8;
    }

private:
    TGPS FGPS;
};
}  // namespace

void InstallGPSLink(TMainForm& mainForm)
{
    TGPSHooks& h = GPSHooks();
    // The caller owns the new receiver.
    h.CreateReceiver = [] { return std::make_unique<TSerialGPSReceiver>(); };
    h.GPSIni = []() -> const TZrIniFile* {
        // The static keeps the file alive after the return, but the next call destroys it, so the
        // returned pointer must not be kept across calls.
        static std::unique_ptr<TZrIniFile> ini;
        ini = std::make_unique<TZrIniFile>(gpsIniFile());  // read afresh at every start of the receiver
        return ini.get();
    };
    h.SetQSOEntryMyLocator = [](const QString& locator) {
        if (TQSOEntryForm* entry = QSOEntryForm())
            entry->SetTextForEditForLogField(42, locator, false, false);  // MyLocator
    };
    // A lost connection stops the receiver: the item says "Start GPS" again.
    h.SetMenuCaption = [](const QString& caption) {
        if (QAction* item = MainMenu() ? MainMenu()->Item(QStringLiteral("StartGPSMenu")) : nullptr)
            item->setText(caption);
    };
    h.CompassCaption = [](const QString& caption) {
        if (TCompasForm* f = CompasForm())
            f->setWindowTitle(caption);
    };
    h.CompassFix = [](const TCompassFix& fix) {
        if (TCompasForm* f = CompasForm())
            f->SetFix(fix);
    };
    RegisterFormClass(QStringLiteral("TCompasForm"), [](QWidget* owner) -> QWidget* {
        // An open compass is reused, not doubled.
        if (TCompasForm* f = CompasForm())
            return f;
        auto* form = new TCompasForm(owner, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
        // Keys pressed in the compass go on to the main window, so they keep working while the
        // compass has the focus.
        form->OnKeyDown = [](QKeyEvent* key) { ForwardKeyToMainForm(key); };
        return form;
    });
    RegisterMainMenuCommand(QStringLiteral("GPSSetupMenu"), [&mainForm](QAction*) {
        // This is the same path GPSIni reads, so settings saved here count from the next start of
        // the receiver. `mainForm` is captured by reference and must outlive the menu command.
        TGPSSettingForm dialog(&mainForm, gpsIniFile());
        dialog.exec();
    });
}
