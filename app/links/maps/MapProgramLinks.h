#pragma once
// The links to DX Atlas, Band Master and HamCAP. Their automation servers
// belong to another platform, so this system makes none: ticking an item
// says so and leaves it unticked, a view that arrives with one ticked shows
// that program's "... not found!" once, and their settings stay as they
// are. What the links would pass is computed here and goes through one
// interface (tests give it a fake).
#include <QPoint>
#include <QString>
#include <QStringList>

// DX Atlas's path layer and its two labels, [longitude, latitude(, text)].
struct TDXAtlasPath {
    double HomeLat = 0, HomeLon = 0, Lat = 0, Lon = 0;
    QString HomeLabel, TargetLabel;
};
// Own call + ", Distance : " + km + "km. Azimuth : " + degrees + " angle." at
// home, the call at the target (distance and azimuth rounded).
TDXAtlasPath DXAtlasPathFor(const QString& myCall, double homeLat, double homeLon, const QString& call, double lat,
                            double lon);
// "80M" 0 ... "10M" 7; -1 for any other band.
int HamCAPBandIndex(const QString& band);

class TMapProgramServers {
public:
    virtual ~TMapProgramServers() = default;
    virtual bool DXAtlasRunning() const = 0;
    virtual bool HamCAPRunning() const = 0;
    virtual void DXAtlasShow(const TDXAtlasPath& path) = 0;
    virtual void HamCAPChangeCall(double homeLat, double homeLon, double lat, double lon) = 0;
    virtual void HamCAPSetBand(int index) = 0;
    virtual void HamCAPSetTxPower(int watts) = 0;
    virtual bool HamCAPWindowPos(QPoint& topLeft) const = 0;
};
// None by default (no server exists here); the caller keeps ownership.
void SetMapProgramServers(TMapProgramServers* servers);

// The calls of the map windows, the band change and the power change; each
// does nothing unless its item is ticked and its program runs.
void DXAtlasShow(const QString& call, double lon, double lat);
void HamCAP_ChangeCall(const QString& call, double lon, double lat);
void HamCAP_ChangeBand();
void HamCAP_SetTxPower(int watts);

// The menu commands, "... not found!" at a view load, and the hooks
// (RadioWindowSlots().HamCAPChangeBand, MainFormHooks().HamCAPWindowPos,
// StationHooks().HamCAPPower).
void InstallMapProgramLinks();
