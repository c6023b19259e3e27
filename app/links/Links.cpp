/*
 * Sets the order in which the program's links are installed and taken down. Installation runs in
 * stages: process-wide links, those needing the main window, those of the database, then those
 * needing the log data module. Many links only store callbacks that look up their window when
 * called, but some chain onto an existing hook or read settings at once, so moving a call can
 * change behaviour. The remaining functions silence transmitting windows and undo the links in
 * steps around closing the log.
 */
#include "Links.h"
#include "ActiveCallLink.h"
#include "app/links/spots/BandMapLink.h"
#include "app/links/program/BroadcastTargets.h"
#include "app/links/qso/CallbooksLink.h"
#include "app/links/program/ClockLink.h"
#include "app/links/spots/ClusterLink.h"
#include "app/links/spots/SpotWindowsLink.h"
#include "app/links/contest/ContestHostLink.h"
#include "app/links/contest/ContestLink.h"
#include "app/links/contest/ContestToolsLink.h"
#include "app/links/radio/CWLink.h"
#include "app/links/digital/DigitalHelpersLink.h"
#include "app/links/digital/DigitalLink.h"
#include "app/links/qso/EntryToolsLink.h"
#include "app/links/digital/ExtProgLink.h"
#include "app/links/radio/GPSLink.h"
#include "app/links/qso/GridLink.h"
#include "app/links/radio/KeyingLink.h"
#include "app/links/log/LogEventsLink.h"
#include "app/links/log/LogHostLink.h"
#include "app/links/maps/MapsLink.h"
#include "app/links/digital/MMTTYLink.h"
#include "app/links/awards/AwardsLink.h"
#include "app/links/qso/ManualEntryLink.h"
#include "app/links/program/NewVersionLink.h"
#include "app/links/qso/PrevQSOLink.h"
#include "ProgramServicesLink.h"
#include "app/links/log/QSLLink.h"
#include "app/links/qso/QSOEntryLink.h"
#include "RadioFanOutLink.h"
#include "app/links/radio/RadioLink.h"
#include "app/links/qso/ReferenceLink.h"
#include "app/links/radio/RotorLink.h"
#include "app/links/log/SelectLogLink.h"
#include "app/links/program/SolarIndexLink.h"
#include "app/links/digital/SpectrumLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/links/awards/StatisticsLink.h"
#include "app/links/contest/SuperCheckLink.h"
#include "app/links/radio/VoiceLink.h"
#include "app/commands/CountryFileUpdate.h"
#include "app/commands/LogNetwork.h"
#include "app/links/maps/MapProgramLinks.h"
#include "app/settings/SettingsLink.h"
#include "app/settings/SetupLink.h"
#include "SetupStepsLink.h"
#include "app/window/MainForm.h"
#include "qso/save/QSOEntrySave.h"
#include "controls/ZagrForm.h"
#include "digital/window/DigitalForm.h"
#include "radio/cw/CWForm.h"
#include "radio/voice/VoiceForm.h"
#include "Utils/media/WavePlayer.h"

// The steps of main() from settings/ and commands/ keep their places among
// the links.
void InstallProcessLinks()
{
    InstallProgramServices();
    InstallLogHost();
    InstallRadioLink();
    InstallKeyingLink();
    // Can run without a main window because its callbacks look for the window only when they are
    // called.
    InstallActiveCallLink();
    InstallSpotsLink();
    InstallLogNetworkLink();
    InstallSetupDialog();
    InstallSetupSteps();
    InstallSettingsLink();
    InstallCountryFileUpdate();
    InstallContestHostLink();
    InstallSelectLogLink();
}

void InstallWindowLinks(TMainForm& form)
{
    InstallBroadcastReceiver();
    InstallQSOEntryLink();
    InstallRadioWindows(form);
    InstallKeyingWindowLink(form);
    InstallRadioFanOut(form);
    InstallSpectrumLink(form);
    InstallQSOEntrySave();
    InstallExtProgLink(form);
    InstallMMTTYLink();
    InstallMapProgramLinks();
    InstallQSLLink(form);
    InstallGPSLink(form);
    // Wraps whatever SetupStep handler is in the hook at this moment. A plain assignment to that
    // hook after this call would drop the callbook step.
    InstallCallbooksLink(form);
    InstallReferenceLink(form);
}

void InstallDataBaseLinks()
{
    // Needs no form: the registered window makers get their owner when a window is asked for, and
    // the two that edit log data make none while no log is open.
    InstallEntryTools();
}

void InstallLogLinks(TMainForm& form)
{
    // The log data module is dereferenced here, so it must exist before this function is called.
    InstallLogEventsLink(*form.LogDataModule, form.Timers.get());
    // Reads the view settings during the call, through StationHooks().ViewIni; if that hook is not
    // set by now, the grid look is not read.
    InstallGridLink(form);
    InstallMapsLink(form);
    InstallPrevQSOLink(form);
    InstallStatisticsLink(form);
    InstallLocalLookupTimer(form);
    InstallAwardsLink(form);
    InstallManualEntryLink(form);
    InstallClusterLink(form);
    InstallSpotWindowsLink(form);
    InstallBandMapLink(form);
    InstallContestLink(form);
    InstallContestToolsLink(form);
    // Has to follow the contest window's links and come before the radios are made, as CWLink.h
    // states.
    InstallCWLink(form);
    InstallDigitalLink(form);
    InstallVoiceLink(form);
    InstallDigitalHelpersLink();
    InstallSuperCheckLink(form);
    InstallClockLink(form);
    InstallRotorLink(form);
    InstallSolarIndexLink(form);
    InstallNewVersionLink(form);
}

void StopViewTransmitWindows()
{
    // Windows that were not made are skipped. The CW and voice windows are only silenced and stay
    // alive; each progress text is written before the step it names.
    if (TCWForm* cw = CWForm()) {
        AddLoadingInfo(QStringLiteral("Stop CW"));
        cw->SetTxOn(false);
    }
    if (TVoiceForm* voice = VoiceForm(); voice && voice->Player->Playing()) {
        AddLoadingInfo(QStringLiteral("Stop Voice"));
        voice->Player->Stop();
    }
    // Transmission is switched off first, then the digital mode, and only then is the window
    // deleted. Unlike the other two, this window does not outlive the call.
    if (TDigitalForm* digital = DigitalForm()) {
        AddLoadingInfo(QStringLiteral("Stop Digital"));
        digital->SetTxOn(false);
        digital->SetActiveDigital(false);
        AddLoadingInfo(QStringLiteral("Begin close ") + digital->objectName());
        delete digital;
    }
}

void UninstallLinksBeforeLogClose()
{
    UninstallExtProgLink();
    UninstallReferenceLink();  // its query is on the user database
}

void UninstallLogLinks(TLogDataModule& module)
{
    UninstallLogEventsLink(module);
}

// Runs in the reverse of the installation order: the new version link was installed last of these
// five, the broadcast receiver first. Keep that order when adding a link.
void UninstallWindowLinks()
{
    UninstallNewVersionLink();
    UninstallSolarIndexLink();
    UninstallClockLink();
    UninstallCallbooksLink();
    UninstallBroadcastReceiver();
}
