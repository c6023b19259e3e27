#pragma once
// The spot server control settings (Norwick.ini), the per-source data read
// from them, and the set-up commands InitSpotsData sends Norwick.
#include "Utils/station/Spot.h"
#include <QString>
#include <QStringList>
#include <memory>

class TZrIniFile;

// One spot source: 1, 2, 3 the telnet connections, 4 the web cluster.
struct TSpotSourceData {
    QString FIdent;  // "Telnet", "Telnet2", "Telnet3", "WWWCluster"
    TGetSpotType FGetSpotType = gstAll;
    QString FSpotSuffix;
    bool FShowSelfSpotOnMap = false;
    QString Host;  // as last reported by Norwick; empty when disconnected
    int Port = 0;

    // The key prefix of a source number; empty outside 1 to 4.
    static QString IdentOf(int source);
    // Fills the ident and the stored fields from the settings file.
    void Init(int source, const TZrIniFile& file);
};

// INI/SpotServer/Norwick.ini, or with "Link to Views" the SpotServer/
// folder of the current view.
QString NorwickIniPath(bool linkToViews);
// Opens it anew (the caller owns it).
std::unique_ptr<TZrIniFile> CreateMachineSetupFile(bool linkToViews);

// "-1" for true, "0" for false, as Norwick reads them.
QString NorwickBool(bool value);

// The commands of InitSpotsData in their order: "INIPATH=" (the view's
// location below INI/ with "Link to Views", else nothing), three
// "SETUP_TELNET=" and "SETUP_WWWCLUSTER=". A missing Telnet<s>_AutoLogin
// is sent as "-1", as the window shows it.
QStringList InitSpotsDataCommands(const TZrIniFile& file, bool linkToViews, const QString& viewLocation);

// Settings file sections.
inline const QString kNorwickFormSection = QStringLiteral("NorwickForm");
inline const QString kTelnetSetupSection = QStringLiteral("TelnetSetup");
