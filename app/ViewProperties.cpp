#include "ViewProperties.h"

const QStringList& MainFormViewProperties()
{
    static const QStringList list = [] {
        QStringList l;
        for (const char* item :
             {"WorkedConfirmedMenu", "ClockMenu", "PropagationMenu", "GridMenu", "QSOEntryMenu", "ManagerMenu",
              "PrevQSOMenu", "AzimuthMenu", "MapMenu", "WWLocMapMenu", "GlobeMenu", "ClusterMenu", "TelnetMenu",
              "MySpotsMenu", "CWMenu", "DigitalMenu", "BandmapMenu", "Bandmap2Menu", "HorizontalBandmapMenu",
              "HorizontalBandmap2Menu", "VoiceMenu", "FREQMenu", "QSOManuallyEntryMenu", "BeaconsMenu",
              "MasterDatMenu", "RecorderMenu", "JTActiveCallsMenu", "ShowAwardMenu", "RadioSpectrumMenu",
              "SendSpotMenu", "ContestMainMenu", "ContestMasterDatMenu", "ContestScoreMenu", "ContestMultMenu",
              "LoTWUsersMenu", "CallsQueueMenu", "RICTableMenu", "QRZCallbookMenu", "ClubsMemberMenu", "QRZCOMMenu",
              "QRZRUMenu", "Search425Menu", "DXSummitMenu", "VelmorMenu", "ClublogMenu", "eQSLSearchMenu",
              "QuillbeckMenu", "HAMQTHMenu", "SolarIndexMapMenu", "UniqueCallsMenu", "WkdCallsMenu",
              "BandModeStatisticMenu", "ShowButtonPanelMemu", "LockWindowsMenu", "CompasMenu", "LocatorsBaseMenu"})
            l << QString::fromLatin1(item) + QStringLiteral(".Checked");
        l << QStringLiteral("MainToolBar.Height");
        for (const char* item :
             {"UploadBeforeCloseLoTWMenu", "UploadBeforeCloseeQSLMenu", "UploadBeforeCloseClublogMenu",
              "CombinedUploadLoTWMenu", "CombinedDownloadLoTWMenu", "CombinedUploadeQSLMenu",
              "CombinedDownloadeQSLMenu", "CombinedUploadClublogMenu", "CombinedDownloadClublogMenu",
              "UseDXAtlasMenu", "UseBandMasterMenu", "UseHamCAPMenu"})
            l << QString::fromLatin1(item) + QStringLiteral(".Checked");
        return l;
    }();
    return list;
}

const QStringList& ViewReopenItems()
{
    static const QStringList list = {
        "CWMenu", "QSOEntryMenu", "ContestMainMenu", "GridMenu", "QSOManuallyEntryMenu", "ClockMenu",
        "PropagationMenu", "AzimuthMenu", "MapMenu", "WWLocMapMenu", "ManagerMenu", "BandmapMenu", "Bandmap2Menu",
        "HorizontalBandmapMenu", "HorizontalBandmap2Menu", "ClusterMenu", "VoiceMenu", "FreqMenu",
        "JTActiveCallsMenu", "GlobeMenu", "LoTWUsersMenu", "CallsQueueMenu", "TelnetMenu", "MySpotsMenu",
        "RICTableMenu", "QRZCallbookMenu", "CompasMenu", "LocatorsBaseMenu", "ClubsMemberMenu", "QRZCOMMenu",
        "QRZRUMenu", "Search425Menu", "DXSummitMenu", "SolarIndexMapMenu", "VelmorMenu", "ClublogMenu",
        "eQSLSearchMenu", "QuillbeckMenu", "HamQTHMenu", "BeaconsMenu", "UniqueCallsMenu", "MasterDatMenu",
        "ShowAwardMenu", "WkdCallsMenu", "BandModeStatisticMenu", "RadioSpectrumMenu", "SendSpotMenu"};
    return list;
}

const QStringList& ViewReopenContestItems()
{
    static const QStringList list = {"ContestMasterDatMenu", "ContestScoreMenu", "ContestMultMenu"};
    return list;
}

const QStringList& ViewReopenLateItems()
{
    static const QStringList list = {"PrevQSOMenu", "WorkedConfirmedMenu", "DigitalMenu"};
    return list;
}
