/*
 * Holds the fixed name lists that decide which main window settings a view keeps, which windows it
 * reopens and closes, and which programs it may start. Each list is built on the first call, kept
 * in a function static and returned by const reference. The strings name components, windows and
 * view sections, so they must not be translated, and their order carries meaning.
 */
#include "ViewProperties.h"

const QStringList& MainFormViewProperties()
{
    // A lambda called on the spot fills the list once: 56 menu items with ".Checked", the tool bar
    // height, then 12 more menu items, so 56 + 1 + 12 = 69 entries. For example "ClockMenu"
    // becomes "ClockMenu.Checked".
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
        // A size and not a tick; it stands between the two loops to hold its place in the stored
        // order.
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
    // Component names without a property, unlike the list above. ContestMainMenu is reopened from
    // here with the ordinary windows and is not in the contest list.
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
    // None of these names occurs in the other two reopen lists, so going through all three handles
    // each menu item once.
    static const QStringList list = {"PrevQSOMenu", "WorkedConfirmedMenu", "DigitalMenu"};
    return list;
}

const QStringList& ViewCloseOrder()
{
    // These are window names, and they are not always the menu item without "Menu": this list has
    // BandMap where the reopen list has BandmapMenu. Windows that no reopen list mentions, such as
    // PictureViewer and NewVersion, are here too, so that a closing view frees them as well.
    static const QStringList list = {
        "ExtProgTest", "WorkedConfirmed", "PrevQSO", "RadioSpectrum", "PictureViewer", "Recorder", "UniqueCalls",
        "MemoOutput", "Beacons", "HotKeysSetup", "ShowAward", "WkdCalls", "BandModeStatistic", "NewVersion", "Find",
        "ClubsMember", "GPS", "Compas", "StateCountyStatistic", "Telnet", "MySpots", "ChangeDataForCall", "Velmor",
        "Clublog", "eQSLSearch", "Quillbeck", "DXSummit", "Search425", "HamQTH", "GroupEdit", "HotKeysHelp", "Clock",
        "Propagation", "QRZCallbook", "Freq", "CopyQSLFlags", "QRZCOM", "QRZRU", "Manager", "Globe", "Map", "Azimuth",
        "WWLocMap", "Cluster", "Voice", "CW", "BandMap", "BandMap2", "HorizontalBandMap", "HorizontalBandMap2",
        "QSOManuallyEntry", "Grid", "MyDataForQSO", "EditQSLInfo", "DownloadServiceUsers", "DXCalendar", "ADXODXInfo",
        "QSOForBandMode", "CallsQueue", "MasterDat", "QSOEntry", "RICTable", "LocatorsBase", "SolarIndexMap",
        "InternalCallbook", "JTActiveCalls", "SendSpot", "NewAreas"};
    return list;
}

const QStringList& ViewCloseContestOrder()
{
    // The main contest window is freed last, after the other three.
    static const QStringList list = {"ContestMasterDat", "ContestScore", "ContestMult", "ContestMain"};
    return list;
}

const QList<std::pair<QString, QString>>& ViewAutoStartPrograms()
{
    // The section name is the menu item without "Use" and "Menu", but both are written out, so a
    // new program needs both strings.
    static const QList<std::pair<QString, QString>> list = {
        {"UseJTDXMenu", "JTDX"}, {"UseWSJTMenu", "WSJT"},     {"UseFldigiMenu", "Fldigi"},
        {"UseMixWMenu", "MixW"}, {"UseDM780Menu", "DM780"},   {"UseMSHVMenu", "MSHV"},
        {"UseCWTypeMenu", "CWType"}, {"UseTrueTTYMenu", "TrueTTY"}, {"UseCWGetMenu", "CWGet"}};
    return list;
}
