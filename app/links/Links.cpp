#include "Links.h"
#include "ActiveCallLink.h"
#include "BandMapLink.h"
#include "BroadcastTargets.h"
#include "CallbooksLink.h"
#include "ClockLink.h"
#include "ClusterLink.h"
#include "SpotWindowsLink.h"
#include "ContestHostLink.h"
#include "ContestLink.h"
#include "ContestToolsLink.h"
#include "CWLink.h"
#include "DigitalHelpersLink.h"
#include "DigitalLink.h"
#include "EntryToolsLink.h"
#include "ExtProgLink.h"
#include "GPSLink.h"
#include "GridLink.h"
#include "KeyingLink.h"
#include "LogEventsLink.h"
#include "LogHostLink.h"
#include "MapsLink.h"
#include "MMTTYLink.h"
#include "AwardsLink.h"
#include "ManualEntryLink.h"
#include "NewVersionLink.h"
#include "PrevQSOLink.h"
#include "ProgramServicesLink.h"
#include "QSLLink.h"
#include "QSOEntryLink.h"
#include "RadioFanOutLink.h"
#include "RadioLink.h"
#include "ReferenceLink.h"
#include "RotorLink.h"
#include "SelectLogLink.h"
#include "SolarIndexLink.h"
#include "SpectrumLink.h"
#include "SpotsLink.h"
#include "StatisticsLink.h"
#include "SuperCheckLink.h"
#include "VoiceLink.h"
#include "app/commands/CountryFileUpdate.h"
#include "app/commands/LogNetwork.h"
#include "app/commands/MapProgramLinks.h"
#include "app/settings/SettingsLink.h"
#include "app/settings/SetupLink.h"
#include "app/settings/SetupStepsLink.h"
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
    InstallCallbooksLink(form);
    InstallReferenceLink(form);
}

void InstallDataBaseLinks()
{
    InstallEntryTools();
}

void InstallLogLinks(TMainForm& form)
{
    InstallLogEventsLink(*form.LogDataModule, form.Timers.get());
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
    if (TCWForm* cw = CWForm()) {
        AddLoadingInfo(QStringLiteral("Stop CW"));
        cw->SetTxOn(false);
    }
    if (TVoiceForm* voice = VoiceForm(); voice && voice->Player->Playing()) {
        AddLoadingInfo(QStringLiteral("Stop Voice"));
        voice->Player->Stop();
    }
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

void UninstallWindowLinks()
{
    UninstallNewVersionLink();
    UninstallSolarIndexLink();
    UninstallClockLink();
    UninstallCallbooksLink();
    UninstallBroadcastReceiver();
}
