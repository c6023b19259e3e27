/*
 * Translates the numeric codes of radio modes, back ends and port kinds into text and, for port
 * kinds, back again. The functions share no changing state: each uses a switch or a constant table
 * indexed by the code itself, so the table entries must stay in the order of the header's
 * numbering. A code without an entry gives a fallback text, never a read past the table.
 */
#include "RigParam.h"

QString MainModeNameOfBit(uint32_t bit)
{
    // The whole value is compared, not tested bit by bit, so a mask such as pmCW_U | pmCW_L ends
    // in the default.
    switch (bit) {
    case pmCW_U: case pmCW_L: return QStringLiteral("CW");
    case pmSSB_U: case pmSSB_L: return QStringLiteral("SSB");
    case pmDIG_U: case pmDIG_L: return QStringLiteral("RTTY");
    case pmAM: return QStringLiteral("AM");
    case pmFM: return QStringLiteral("FM");
    default: return QString();
    }
}

QString DetailedModeNameOfBit(uint32_t bit)
{
    switch (bit) {
    case pmCW_U: return QStringLiteral("CW_U");
    case pmCW_L: return QStringLiteral("CW_L");
    case pmSSB_U: return QStringLiteral("SSB_U");
    case pmSSB_L: return QStringLiteral("SSB_L");
    case pmDIG_U: return QStringLiteral("RTTY_U");
    case pmDIG_L: return QStringLiteral("RTTY_L");
    case pmAM: return QStringLiteral("AM");
    case pmFM: return QStringLiteral("FM");
    default: return QString();
    }
}

QString CATTypeToName(int catType)
{
    static const char* const names[] = {"None", "CatZr", "OmniRig", "TCI", "Hamlib", "Flrig"};
    return QLatin1String(catType >= 1 && catType <= 5 ? names[catType] : names[0]);
}

QString CATTypeFileKind(int catType)
{
    static const char* const kinds[] = {"NoRadio", "Rig", "OmniRigSetup", "TCI", "Hamlib", "Flrig"};
    return QLatin1String(catType >= 0 && catType <= 5 ? kinds[catType] : kinds[0]);
}

namespace {
// Kind 3's name is ours: the alternate pin-out of the parallel port.
const char* const PortTypeNames[] = {"None",    "COM",     "LPT",      "LPT (alt. pins 16/17)", "WinKey2",
                                     "RadioPort", "OmniRig", "OmniRig2", "PTT via CAT"};
}

QString CWPTTPortTypeToName(TCWPTTPortType kind)
{
    // The table ends at 8; cwpttTCI (9) and cwpttHamlib (10) would index past it.
    if (kind >= cwpttNone && kind <= cwpttPTTviaCAT)
        return QLatin1String(PortTypeNames[kind]);
    return QString();
}

TCWPTTPortType NameToCWPTTPortType(const QString& name)
{
    for (int k = cwpttNone; k <= cwpttPTTviaCAT; ++k)
        if (name.compare(QLatin1String(PortTypeNames[k]), Qt::CaseInsensitive) == 0)
            return TCWPTTPortType(k);
    return cwpttNone;
}

void FillCWPTTPortTypeNames(QStringList& list, const QList<TCWPTTPortType>& kinds, bool leaveOutLast)
{
    list.clear();
    // An empty list with leaveOutLast gives -1; the signed type lets the loop then run zero times.
    const qsizetype n = leaveOutLast ? kinds.size() - 1 : kinds.size();
    for (qsizetype i = 0; i < n; ++i)
        list << CWPTTPortTypeToName(kinds[i]);
}
