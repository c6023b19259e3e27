#include "ViewProperties.h"
#include "Utils/settings/ZrIniFile.h"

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

const QStringList& ViewCloseOrder()
{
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
    static const QStringList list = {"ContestMasterDat", "ContestScore", "ContestMult", "ContestMain"};
    return list;
}

const QStringList& ViewSaveOrder()
{
    static const QStringList list = {
        "Digital", "RadioSpectrum", "PictureViewer", "Recorder", "UniqueCalls", "MemoOutput", "Beacons",
        "HotKeysSetup", "ShowAward", "WkdCalls", "BandModeStatistic", "NewVersion", "Find", "ClubsMember", "Compas",
        "StateCountyStatistic", "Telnet", "ChangeDataForCall", "Velmor", "Clublog", "Quillbeck", "DXSummit",
        "Search425", "HamQTH", "GroupEdit", "HotKeysHelp", "Clock", "Propagation", "QRZCallbook", "PrevQSO", "Freq",
        "CopyQSLFlags", "QRZCOM", "QRZRU", "eQSLSearch", "Manager", "Globe", "Map", "Azimuth", "WWLocMap", "Cluster",
        "MySpots", "Voice", "CW", "BandMap", "BandMap2", "HorizontalBandMap", "HorizontalBandMap2",
        "QSOManuallyEntry", "Grid", "MyDataForQSO", "EditQSLInfo", "DownloadServiceUsers", "DXCalendar",
        "ADXODXInfo", "QSOForBandMode", "WorkedConfirmed", "CallsQueue", "MasterDat", "QSOEntry", "RICTable",
        "LocatorsBase", "SolarIndexMap", "InternalCallbook", "JTActiveCalls", "ContestMasterDat", "ContestScore",
        "ContestMult", "ContestMain"};
    return list;
}

const QList<std::pair<QString, QString>>& ViewAutoStartPrograms()
{
    static const QList<std::pair<QString, QString>> list = {
        {"UseJTDXMenu", "JTDX"}, {"UseWSJTMenu", "WSJT"},     {"UseFldigiMenu", "Fldigi"},
        {"UseMixWMenu", "MixW"}, {"UseDM780Menu", "DM780"},   {"UseMSHVMenu", "MSHV"},
        {"UseCWTypeMenu", "CWType"}, {"UseTrueTTYMenu", "TrueTTY"}, {"UseCWGetMenu", "CWGet"}};
    return list;
}

TViewDisplayValues ReadViewDisplayValues(const TZrIniFile& viewIni)
{
    using V = TViewDisplayValues;
    struct TFlag {
        const char* Section;
        const char* Key;
        bool V::*Member;
    };
    struct TColorKey {
        const char* Section;
        const char* Key;
        TColor V::*Member;
    };
    static const TFlag flags[] = {
        {"GridForm", "ZebraMenu_Checked", &V::ZebraMenu_Checked},
        {"GridForm", "QSLColorMenu_Checked", &V::QSLColorMenu_Checked},
        {"GridForm", "QSLPictureMenu_Checked", &V::QSLPictureMenu_Checked},
        {"GridForm", "OnlyPaperQSLColorMenu_Checked", &V::OnlyPaperQSLColorMenu_Checked},
        {"GridForm", "UseColorLoTWMenu_Checked", &V::UseColorLoTWMenu_Checked},
        {"GridForm", "UseColoreQSLMenu_Checked", &V::UseColoreQSLMenu_Checked},
        {"GridForm", "UseColorClublogMenu_Checked", &V::UseColorClublogMenu_Checked},
        {"GridForm", "UseColorHamlogMenu_Checked", &V::UseColorHamlogMenu_Checked},
        {"ClusterForm", "HighlightCallMenu_Checked", &V::HighlightCallMenu_Checked},
        {"ClusterForm", "HighlightSpotsOnFreqMenu_Checked", &V::HighlightSpotsOnFreqMenu_Checked},
        {"ClusterForm", "UseGridFontForSpotsMenu_Checked", &V::UseGridFontForSpotsMenu_Checked},
    };
    static const TColorKey colors[] = {
        {"GridForm", "RColor", &V::RColor},
        {"GridForm", "SColor", &V::SColor},
        {"GridForm", "RSColor", &V::RSColor},
        {"GridForm", "SQSLRequestColor", &V::SQSLRequestColor},
        {"GridForm", "NColor", &V::NColor},
        {"GridForm", "R_LoTW_Color", &V::R_LoTW_Color},
        {"GridForm", "R_eQSL_Color", &V::R_eQSL_Color},
        {"GridForm", "R_Clublog_Color", &V::R_Clublog_Color},
        {"GridForm", "R_Hamlog_Color", &V::R_Hamlog_Color},
        {"StatisticForm", "Stat_CfmColor", &V::Stat_CfmColor},
        {"StatisticForm", "Stat_SentColor", &V::Stat_SentColor},
        {"StatisticForm", "Stat_WkdColor", &V::Stat_WkdColor},
        {"StatisticForm", "Stat_NoneQSOColor", &V::Stat_NoneQSOColor},
        {"GridForm", "SelectQSOColor", &V::SelectQSOColor},
    };
    V v;
    for (const TFlag& f : flags)
        v.*f.Member = viewIni.ReadBool(QLatin1String(f.Section), QLatin1String(f.Key), v.*f.Member);
    for (const TColorKey& c : colors) {
        TColor color = 0;
        if (TryStringToColor(viewIni.ReadString(QLatin1String(c.Section), QLatin1String(c.Key), QString()).trimmed(), color))
            v.*c.Member = color;
    }
    return v;
}

TViewDisplayValues& ViewDisplayValues()
{
    static TViewDisplayValues values;
    return values;
}
