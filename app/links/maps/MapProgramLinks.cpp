/*
 * Computes what DX Atlas and HamCAP would be given and passes it through one server pointer, which
 * is null until SetMapProgramServers is called. The map, band and power calls test their
 * conditions first and return silently when one fails, so callers need no checks.
 * InstallMapProgramLinks puts the band, power and window-position calls in the hooks and adds the
 * menu commands that take a tick back. The map calls take longitude before latitude, while the
 * server interface and DXAtlasPathFor take latitude first.
 */
#include "MapProgramLinks.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <cmath>

namespace {
TMapProgramServers* gServers = nullptr;

// A missing menu or item counts as unticked, so this can be asked before the main menu exists.
bool ticked(const char* item)
{
    const QAction* a = MainMenu() ? MainMenu()->Item(QString::fromLatin1(item)) : nullptr;
    return a && a->isChecked();
}

QString myCall()
{
    TZrIniFile* main = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    return main ? main->ReadString(QStringLiteral("MainSetup"), QStringLiteral("Call"), QString()) : QString();
}
}  // namespace

// For call0 "AB1C", 1234.6 km and an azimuth of 87.4 the home label reads "AB1C, Distance :
// 1235km. Azimuth : 87 angle."
TDXAtlasPath DXAtlasPathFor(const QString& call0, double homeLat, double homeLon, const QString& call, double lat,
                            double lon)
{
    TDXAtlasPath p;
    p.HomeLat = homeLat;
    p.HomeLon = homeLon;
    p.Lat = lat;
    p.Lon = lon;
    p.HomeLabel = call0 + QStringLiteral(", Distance : ") +
                  QString::number(std::lround(GetDistanceKm(homeLat, homeLon, lat, lon))) +
                  QStringLiteral("km. Azimuth : ") + QString::number(std::lround(GetAzimuth(homeLat, homeLon, lat, lon))) +
                  QStringLiteral(" angle.");
    p.TargetLabel = call;
    return p;
}

int HamCAPBandIndex(const QString& band)
{
    // The position in this list is the index sent, so the order must stay: "20M" gives 3. The
    // match is exact, so "20m", "160M" and an empty band give -1.
    static const QStringList bands = {"80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M"};
    return int(bands.indexOf(band));
}

// Only the plain pointer is kept, so pass null here before the servers are destroyed.
void SetMapProgramServers(TMapProgramServers* servers) { gServers = servers; }

void DXAtlasShow(const QString& call, double lon, double lat)
{
    if (!gServers || !gServers->DXAtlasRunning())
        return;
    const TCoordinate& home = MyData().HomeCoordinate;
    gServers->DXAtlasShow(DXAtlasPathFor(myCall(), home.Lat, home.Lon, call, lat, lon));
}

void HamCAP_ChangeCall(const QString& call, double lon, double lat)
{
    if (call.isEmpty() || !ticked("UseHamCAPMenu") || !gServers || !gServers->HamCAPRunning())
        return;
    const TCoordinate& home = MyData().HomeCoordinate;
    gServers->HamCAPChangeCall(home.Lat, home.Lon, lat, lon);
}

void HamCAP_ChangeBand()
{
    if (!ticked("UseHamCAPMenu") || !gServers || !gServers->HamCAPRunning())
        return;
    // Without a radio the band is empty, and the index passed on is -1.
    gServers->HamCAPSetBand(HamCAPBandIndex(Trx() ? Trx()->Active().TrxBandRx() : QString()));
}

void HamCAP_SetTxPower(int watts)
{
    if (watts <= 0 || !ticked("UseHamCAPMenu") || !gServers || !gServers->HamCAPRunning())
        return;
    gServers->HamCAPSetTxPower(watts);
}

void InstallMapProgramLinks()
{
    // Ticking says the program cannot be linked here; the item stays unticked.
    const struct {
        const char* Item;
        const char* Name;
    } programs[] = {{"UseDXAtlasMenu", "DX Atlas"}, {"UseBandMasterMenu", "Band Master"}};
    for (const auto& p : programs) {
        const QString name = QString::fromLatin1(p.Name);
        RegisterMainMenuCommand(QString::fromLatin1(p.Item), [name](QAction* item) {
            if (!item->isChecked())
                return;
            item->setChecked(false);
            MSG(name + QStringLiteral(" is a Windows program linked through COM automation; it cannot be linked here."),
                name, MB_OK | MB_ICONINFORMATION);
        });
    }
    // A view that arrives with an item ticked: the program's message, once
    // per view load; the item and its settings stay as the view has them.
    auto previous = MainFormHooks().RestoreExtProgMenu;
    // The handler already in the hook is kept and runs first. Installing twice would chain this
    // one to itself and give each message twice.
    MainFormHooks().RestoreExtProgMenu = [previous] {
        if (previous)
            previous();
        const struct {
            const char* Item;
            const char* Message;
        } views[] = {{"UseDXAtlasMenu", "DXAtlas not found!"},
                     {"UseBandMasterMenu", "BandMaster not found!"},
                     {"UseHamCAPMenu", "HamCAP not found!"}};
        for (const auto& v : views)
            if (ticked(v.Item))
                MSG(QString::fromLatin1(v.Message), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, false);
    };
    RadioWindowSlots().HamCAPChangeBand = HamCAP_ChangeBand;
    // False means that no position is known; with no server or no running HamCAP topLeft is left
    // as it was.
    MainFormHooks().HamCAPWindowPos = [](QPoint& topLeft) {
        return gServers && gServers->HamCAPRunning() && gServers->HamCAPWindowPos(topLeft);
    };
    StationHooks().HamCAPPower = HamCAP_SetTxPower;
}
