/*
 * Holds the fixed table of CW macro templates and checks, and looks up a single default in it.
 * Both functions use the same table, so a list built from CWModeTemplates and a default fetched by
 * section and key cannot disagree.
 */
#include "CWModeTemplates.h"

const std::vector<TCWModeTemplate>& CWModeTemplates()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. Rows are matched by their exact text, which makes a spelling such as
    // DXpedtionMode part of the key.
    static const std::vector<TCWModeTemplate> table = {
        {"ContestCQMode", "MYCALL", "[TX][MYCALL] <<<TEST>>>[RX]", false},
        {"ContestCQMode", "CQ_AND_MYCALL", "[TX]CQ [MYCALL] <<<TEST>>>[RX]", false},
        {"ContestCQMode", "NR", "[TX][CALL] {<<<[RSTS]>>> [NRSEND]}[RX]", false},
        {"ContestCQMode", "TU", "[TX]TU [MYCALL] <<<TEST>>>[RX]", false},
        {"ContestCQMode", "AGN", "[TX]AGN[RX]", false},
        {"ContestCQMode", "CALL", "[TX][CALL] {<<<[RSTS]>>> [NRSEND]}[RX]", false},
        {"ContestSPMode", "QSL", "[TX]TU <<<{[RSTS] [NRSEND]}>>>[RX]", false},
        {"ContestSPMode", "SAVEAFTERENTER", "1", true},
        {"ContestSPMode", "QSL_ALT", "[TX][MYCALL] <<<{[RSTS] [NRSEND]}>>>[RX]", false},
        {"ContestSPMode", "SAVEAFTERENTER_ALT", "0", true},
        {"ContestSPMode", "MYCALL", "[TX][MYCALL][RX]", false},
        {"ContestSPMode", "MYCALL_2", "[TX][MYCALL] [MYCALL][RX]", false},
        {"DXpedtionMode", "MYCALL", "[TX][MYCALL][RX]", false},
        {"DXpedtionMode", "CQ_AND_MYCALL", "[TX]CQ [MYCALL][RX]", false},
        {"DXpedtionMode", "RSTS", "[TX][CALL] {<<<[RSTS]>>>}[RX]", false},
        {"DXpedtionMode", "TU", "[TX]TU[RX]", false},
        {"DXpedtionMode", "CALL", "[TX][CALL][RX]", false},
        {"DXHunterMode", "QSL", "[TX]QSL UR <<<{[RSTS]}>>> TU[RX]", false},
        {"DXHunterMode", "SAVEAFTERENTER", "1", true},
        {"DXHunterMode", "MYCALL", "[TX][MYCALL] [MYCALL][RX]", false},
        {"DXHunterMode", "DE_MYCALL", "[TX]DE [MYCALL] [MYCALL][RX]", false},
    };
    return table;
}

QString CWModeTemplateDefault(const QString& section, const QString& key)
{
    // The first match wins: ContestSPMode with SAVEAFTERENTER_ALT gives "0". The comparison is
    // case-sensitive.
    for (const TCWModeTemplate& t : CWModeTemplates())
        if (section == QLatin1String(t.Section) && key == QLatin1String(t.Key))
            return QLatin1String(t.Default);
    return QString();
}
