/*
 * Locates Norwick.ini and turns its stored values into per-source data and into the command
 * strings for Norwick. IdentOf supplies the key prefix both to TSpotSourceData::Init and to the
 * telnet part of InitSpotsDataCommands, so a changed ident moves the stored keys of both. These
 * two work on a settings file the caller has opened; CreateMachineSetupFile opens the one
 * NorwickIniPath names.
 */
#include "NorwickSettings.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"

QString TSpotSourceData::IdentOf(int source)
{
    switch (source) {
    case 1: return QStringLiteral("Telnet");
    case 2: return QStringLiteral("Telnet2");
    case 3: return QStringLiteral("Telnet3");
    case 4: return QStringLiteral("WWWCluster");
    default: return QString();
    }
}

void TSpotSourceData::Init(int source, const TZrIniFile& file)
{
    FIdent = IdentOf(source);
    const int type = file.ReadInteger(kNorwickFormSection, FIdent + QStringLiteral("_GetSpotType"), 0);
    // A value outside the list admits nothing (the reader's "any other value").
    FGetSpotType = static_cast<TGetSpotType>(type);
    FSpotSuffix = file.ReadString(kNorwickFormSection, FIdent + QStringLiteral("_SpotSuffix"), QString());
    // The ident ends the key here, and the section is the other one: source 2 reads
    // ShowSelfSpotFromTelnet2, while its spot type is under Telnet2_GetSpotType.
    FShowSelfSpotOnMap = file.ReadBool(kTelnetSetupSection, QStringLiteral("ShowSelfSpotFrom") + FIdent, false);
}

QString NorwickIniPath(bool linkToViews)
{
    return CurrentView().PathUseView(linkToViews, QStringLiteral("SpotServer")) + QStringLiteral("Norwick.ini");
}

std::unique_ptr<TZrIniFile> CreateMachineSetupFile(bool linkToViews)
{
    return std::make_unique<TZrIniFile>(NorwickIniPath(linkToViews));
}

QString NorwickBool(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QStringList InitSpotsDataCommands(const TZrIniFile& file, bool linkToViews, const QString& viewLocation)
{
    QStringList commands;
    commands << QStringLiteral("INIPATH=") + (linkToViews ? viewLocation : QString());
    for (int n = 1; n <= 3; ++n) {
        const QString prefix = TSpotSourceData::IdentOf(n);
        // Line feeds part the fields. With nothing stored, connection 2 sends 2, -1, an empty
        // field and 0.
        commands << QStringLiteral("SETUP_TELNET=") + QString::number(n) + u'\n' +
                        NorwickBool(file.ReadBool(kNorwickFormSection, prefix + QStringLiteral("_AutoLogin"), true)) +
                        u'\n' + file.ReadString(kNorwickFormSection, prefix + QStringLiteral("_LoginSuffix"), QString()) +
                        u'\n' +
                        NorwickBool(file.ReadBool(kNorwickFormSection, prefix + QStringLiteral("_IsSkimmer"), false));
    }
    // With nothing stored the fields are 0, 0 and 1.
    commands << QStringLiteral("SETUP_WWWCLUSTER=") +
                    NorwickBool(file.ReadBool(kNorwickFormSection, QStringLiteral("WWWCluster_Use"), false)) + u'\n' +
                    NorwickBool(file.ReadBool(kNorwickFormSection, QStringLiteral("WWWCluster_LoadOnce"), false)) +
                    u'\n' +
                    QString::number(file.ReadInteger(kNorwickFormSection, QStringLiteral("WWWCluster_TimeInterval"), 1));
    return commands;
}
