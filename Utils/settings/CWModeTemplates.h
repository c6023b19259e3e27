#pragma once
// The Enter/Space templates of the CW macro file: the one table of their
// sections, keys and the defaults the CW window sends for a missing key,
// read by the CW window and by the DXpedition and DX hunter dialog. The
// contest modes dialog shows defaults of its own (ContestTemplateEntries).
#include <QString>
#include <vector>

struct TCWModeTemplate {
    const char* Section;  // "ContestCQMode", "ContestSPMode", "DXpedtionMode", "DXHunterMode"
    const char* Key;
    const char* Default;  // a check's default is "1" or "0"
    bool IsCheck;
};
// Every template and check in the order the dialogs show them.
const std::vector<TCWModeTemplate>& CWModeTemplates();
// The default of one entry; empty for a section and key not in the table.
QString CWModeTemplateDefault(const QString& section, const QString& key);
